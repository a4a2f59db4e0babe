#include "tools/CabinetToolFormUnit.h"

#include <string>

#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "tools/BulkRunUnit.h"

namespace {
std::string german(const char *text) { return translateText(text, lngGerman).text; }
}  // namespace

bool assignKeysToCabinetAllowed() { return !bulkRunRefused(bfAssignCabinet); }

int32_t assignKeysOfSystemToCabinet(int64_t keysystemCode, int64_t cabinet, bool onlyOrphans) {
  TBulkRun run(bfAssignCabinet);
  if (!run.allowed()) return -1;
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", german("Alle Datensätze jetzt unwiderruflich ändern?"),
                            {mrYes, mrCancel}, mrCancel) != mrYes)
    return -1;
  if (!run.start(UnitVT100::phraseText(147))) return -1;
  TItemList keys;
  DB->getIdsOfClass(4, &keys);
  int32_t count = 0;
  int64_t position = 0;
  for (int64_t key : keys) {
    if (!run.next(position++, keys.count())) break;
    if (DB->getKeysystemCodeIfPositive(key) != keysystemCode) continue;
    if (onlyOrphans && DB->hasLinks(key, 8)) continue;
    if (DB->setSingleLink(key, cabinet, 4, 8, run.token())) ++count;
  }
  run.finish();
  std::string text;
  if (count == 0) {
    text = german("Es wurde kein Datensatz mit dieser Schließanlage gefunden.");
  } else {
    text = german("%1 Datensätze wurde geändert.");
    text.replace(text.find("%1"), 2, std::to_string(count));
  }
  uiHooks().showMessage(TMsgKind::Information, "", run.resultText(text, count));
  return count;
}

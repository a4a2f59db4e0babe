#include "tools/CabinetToolFormUnit.h"

#include <string>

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
  if (!askChangeAllRecords() || !run.start(UnitVT100::phraseText(147))) return -1;
  // Inactive keys of the system go into the cabinet too.
  const int32_t count = run.forEach(bulkRunIds(4, false), [&](int64_t key) -> int32_t {
    if (DB->getKeysystemCodeIfPositive(key) != keysystemCode) return 0;
    if (onlyOrphans && DB->hasLinks(key, 8)) return 0;
    return DB->setSingleLink(key, cabinet, 4, 8, run.token()) ? 1 : 0;
  });
  run.finish();
  std::string text;
  if (count == 0) {
    text = german("Es wurde kein Datensatz mit dieser Schließanlage gefunden.");
  } else {
    text = recordsChangedText(count);
  }
  uiHooks().showMessage(TMsgKind::Information, "", run.resultText(text, count));
  return count;
}

#include "tools/KsToolFormUnit.h"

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

bool changeKeysystemAssignmentsAllowed() { return !bulkRunRefused(bfChangeKeysystems); }

int32_t changeKeysystemOfRecords(int64_t oldCode, int64_t newCode) {
  if (oldCode == newCode) return -1;
  TBulkRun run(bfChangeKeysystems);
  if (!run.allowed()) return -1;
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", german("Alle Datensätze jetzt unwiderruflich ändern?"),
                            {mrYes, mrCancel}, mrCancel) != mrYes)
    return -1;
  if (!run.start(UnitVT100::phraseText(147))) return -1;
  const std::string newText = newCode == 0 ? std::string() : std::to_string(newCode);
  TItemList all;
  DB->getAllIds(&all, true);
  int32_t count = 0;
  int64_t position = 0;
  for (int64_t id : all) {
    if (!run.next(position++, all.count())) break;
    const uint8_t recordClass = DB->getRecordClass(id);
    if (recordClass != 2 && recordClass != 3 && recordClass != 4 && recordClass != 6 && recordClass != 7) continue;
    if (DB->getKeysystemCodeIfPositive(id) != oldCode) continue;
    if (newText.empty()) DB->deleteValue(id, "ks");
    else DB->setValue(id, "ks", newText);
    ++count;
  }
  run.finish();
  std::string text;
  if (count == 0) {
    text = german("Es wurde kein Datensatz mit der alten Anlage gefunden.");
  } else {
    text = german("%1 Datensätze wurde geändert.");
    text.replace(text.find("%1"), 2, std::to_string(count));
    text += "\r" + german("Bitte führen Sie ggf. die Änderung an den Gebäuden von Hand durch!");
  }
  uiHooks().showMessage(TMsgKind::Information, "", run.resultText(text, count));
  return count;
}

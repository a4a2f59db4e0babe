/*
 * Moves records from one locking system to another in one guarded bulk run: rights, question,
 * changes record by record, then a message with the result.
 */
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
  if (!askChangeAllRecords() || !run.start(UnitVT100::phraseText(147))) return -1;
  // Code 0 becomes the empty text, which makes the loop delete "ks" instead of storing "0".
  const std::string newText = newCode == 0 ? std::string() : std::to_string(newCode);
  TItemList all;
  DB->getAllIds(&all, true);
  // The callback returns 1 for a record it changed and 0 for one it passed over; the ids are
  // copied into a vector before the first change.
  const int32_t count = run.forEach(std::vector<int64_t>(all.begin(), all.end()), [&](int64_t id) -> int32_t {
    const uint8_t recordClass = DB->getRecordClass(id);
    if (recordClass != 2 && recordClass != 3 && recordClass != 4 && recordClass != 6 && recordClass != 7) return 0;
    if (DB->getKeysystemCodeIfPositive(id) != oldCode) return 0;
    if (newText.empty()) DB->deleteValue(id, "ks");
    else DB->setValue(id, "ks", newText);
    return 1;
  });
  // The run is finished before the message, so it is not held open while the user reads.
  run.finish();
  std::string text;
  if (count == 0) {
    text = german("Es wurde kein Datensatz mit der alten Anlage gefunden.");
  } else {
    text = recordsChangedText(count) + "\r" + german("Bitte führen Sie ggf. die Änderung an den Gebäuden von Hand durch!");
  }
  uiHooks().showMessage(TMsgKind::Information, "", run.resultText(text, count));
  return count;
}

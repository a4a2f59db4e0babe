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
    // A key already in the chosen cabinet stays as it is: replacing its
    // first link by the same cabinet would drop and remake the link, and
    // with it the key's hooks and counts there.
    const int64_t first = DB->getFirstLinkedId(key, 8);
    if (cabinet != 0 && first == cabinet) return 1;
    if (!DB->setSingleLink(key, cabinet, 4, 8, run.token())) return 0;
    // The older hook text "cabpos" names a hook of the one cabinet the key
    // lay in; in another cabinet (or in none) it would name a wrong hook.
    if (first != cabinet) DB->deleteValue(key, "cabpos");
    return 1;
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

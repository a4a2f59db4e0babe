/*
 * Turns the category records into tickable list entries, reads the ticks back into a selection and
 * creates categories by name. categoryEntries and takeCategorySelection are two halves of one
 * round trip, with the record id carried in each entry. createCategory finishes its checks before
 * it takes the file lock.
 */
#include "pages/CategFormUnit.h"

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/UnitVT100Win.h"

namespace {
TMLStringList *phrases = nullptr;
TMLStringList &table() {
  return pagePhraseTable(phrases, "CategForm",
                         {{1, "Klassifizierung / Kategorisierung"},
                          {2, "Bitte geben Sie einen Namen ein"},
                          {3, "Auswahl übernehmen"},
                          {4, "Bezeichnung"}});
}
}  // namespace

std::string categFormPhrase(int32_t number) { return phraseOf(table(), number); }

TListEntries categoryEntries(const TItemList *selection) {
  TListEntries entries;
  if (!DB) return entries;
  TItemList ids;
  DB->getActiveIdsOfClass(17, &ids);
  for (int64_t id : ids) {
    std::string text;
    DB->getDisplayText(text, id);
    entries.push_back({text, id, selection && selection->indexOf(id) >= 0});
  }
  return entries;
}

void takeCategorySelection(const TListEntries &entries, TItemList &selection) {
  // Cleared first, so an id that is not among the entries, such as a category no longer active,
  // drops out of the selection.
  selection.clear();
  for (const TListEntry &entry : entries)
    if (entry.checked) selection.add(entry.id);
}

int64_t createCategory(const std::string &typed) {
  const std::string name = trimStr(typed);
  if (name.empty()) {
    uiHooks().showMessage(TMsgKind::Information, "", phraseOf(table(), 2));
    return 0;
  }
  if (!openDatabaseIfNeeded()) {
    showCannotCreateDatabase();
    return 0;
  }
  if (userAuth->isForbidden(rightChangeDoors)) return 0;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return 0;
  }
  // Reloaded under the lock, so the record is added to the file's present state and the save does
  // not write back an older one.
  DB->reloadDB();
  const int64_t id = DB->newNamedRecord(17, name, "");
  DB->flushCacheAndSaveDB();
  DB->unlockDatabaseFile(token);
  return id;
}

/*
 * Brackets record changes with locks so that workstations sharing a data folder do not overwrite
 * each other. The order is data-folder lock, reload, record lock or a check for foreign ones,
 * change, save, unlock. When a save does not reach the file, record locks and journal lines are
 * left with the store, which settles them with a later save. The token filled when the data-folder
 * lock is taken must reach the call that gives it back.
 */
#include "data/LockedChangeUnit.h"

#include <string>

#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

bool lockForChange(TMiniDB &store, int32_t &token) {
  if (!store.lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return false;
  }
  // The result is not looked at, so true means only that the lock is held; lockForChangeIfReadable
  // also refuses when the reload fails.
  store.reloadDB();
  return true;
}

bool lockForChangeIfReadable(TMiniDB &store, int32_t &token, void (*showRefusal)()) {
  if (!store.lockDatabaseFile(nullptr, token)) {
    if (showRefusal) showRefusal();
    return false;
  }
  // Results of 3 and above count as unreadable: 2 goes on with the lock held, 3 gives it back.
  if (store.reloadDB() >= 3) {
    store.unlockDatabaseFile(token);
    return false;
  }
  return true;
}

TLockedChange changeRecordLocked(TMiniDB &store, int64_t id, const std::function<void()> &change) {
  int32_t token = 0;
  if (!store.lockDatabaseFile(nullptr, token)) return lcFileLockRefused;
  store.reloadDB();
  // A refusal gives the data-folder lock back.
  if (!store.lockRecordForEdit(id, true, token, false)) return lcRecordLockRefused;
  change();
  // The store then still holds the record's edit lock: handed to the store,
  // it is given back by whichever later save writes the change.
  const bool saved = store.saveAndUnlockRecord(id);
  if (!saved) {
    TQStringList items;
    items.Add(std::to_string(id));
    store.unlockOnceSaved(false, &items);
  }
  // Given back after a failed save too, so only the one record stays barred to others, not the
  // whole folder.
  store.unlockDatabaseFile(token);
  return saved ? lcChanged : lcNotSaved;
}

bool noForeignRecordLock(TMiniDB &store, int32_t token) {
  std::string other;
  // Without an itemsLock, other stays empty and the check passes.
  if (store.itemsLock) store.itemsLock->findOtherUsersLock(other);
  if (other.empty()) return true;
  store.unlockDatabaseFile(token);
  showNoExclusiveAccessMsg(lockIdentityForDisplay(other));
  return false;
}

void handRecordLocksToStore(TMiniDB &store, int64_t id, int32_t count) {
  if (id == 0 || count <= 0) return;
  TQStringList items;
  // One entry per lock held: id 42 with count 3 hands over "42" three times.
  for (int32_t i = 0; i < count; ++i) items.Add(std::to_string(id));
  store.unlockOnceSaved(false, &items);
}

bool saveAndUnlockOnceSaved(TMiniDB &store, int64_t id) {
  if (store.saveAndUnlockRecord(id)) return true;
  handRecordLocksToStore(store, id, 1);
  return false;
}

void unlockAfterChange(TMiniDB &store, int64_t id) {
  if (changesWaitForSave(store))
    handRecordLocksToStore(store, id, 1);
  else
    saveAndUnlockOnceSaved(store, id);
}

void keepRecordsLockedUntilSaved(TMiniDB &store) {
  if (!store.hasUnsavedChanges() || !store.itemsLock) return;
  // Nobody else holds a record: the caller checked that under the
  // data-folder lock it still holds.
  std::string blocker;
  // If another holder turns up after all, blocker is filled and nothing is handed to the store.
  store.itemsLock->lockAll(blocker);
  if (blocker.empty()) store.unlockOnceSaved(true, nullptr);
}

bool changesWaitForSave(const TMiniDB &store) {
  // Inside a change block (updateDepth above 0) unsaved changes are normal, so they do not count
  // as a failed save.
  return store.updateDepth == 0 && !store.holdsGeneratedDemoData() && store.hasUnsavedChanges();
}

std::function<void()> journalLineOf(uint8_t recordClass, int64_t id, bool asNew, const std::string &oldName,
                                    const std::string &name) {
  // Captured by value, because the line may run at a later save, when the caller's strings are
  // gone. An unchanged name writes nothing.
  return [recordClass, id, asNew, oldName, name] {
    if (asNew)
      journalLogNew(recordClass, id, name, "");
    else if (oldName != name)
      journalLogRename(recordClass, id, oldName, name);
  };
}

bool journalWaitsIn(const TMiniDB &store, const void *owner, int64_t id) { return store.journalWaits(owner, id); }

void journalOnceSavedIn(TMiniDB &store, const void *owner, int64_t id, std::function<void()> line) {
  store.journalOnceSaved(owner, id, std::move(line));
}

void journalDeleteOnceSaved(TMiniDB &store, uint8_t recordClass, int64_t id, const std::string &name) {
  store.journalOnceSaved(nullptr, id, [recordClass, id, name] { journalLogDelete(recordClass, id, name); });
}

namespace {

void tellRecordWasDeleted() {
  uiHooks().showMessage(TMsgKind::Warning, "", translateText("Dieser Datensatz war bereits gelöscht.", lngGerman).text);
}

}  // namespace

bool refuseGoneRecord(TMiniDB &store, int64_t id) {
  if (!store.isGone(id)) return false;
  tellRecordWasDeleted();
  return true;
}

bool refuseDeletedRecord(TMiniDB &store, int64_t id) {
  if (store.isActive(id)) return false;
  tellRecordWasDeleted();
  return true;
}

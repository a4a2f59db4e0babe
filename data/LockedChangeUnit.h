#pragma once
// The locks around a change, as the store's edit cycle takes them.
//
// One record changed by itself: the data-folder lock, a reload (so the
// change applies to what other workstations saved), the record's edit lock,
// the change, the save and both unlocks.
//
// A change of many records at once (a rename across all persons, a field
// edit of a whole class) needs, besides the data-folder lock, that no other
// workstation is inside an input: its record lock would let it save its own
// copy over the change.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

class TMiniDB;

// The data-folder lock of store for a change, with the store reloaded under
// it so the change starts from what other workstations saved; false (the
// refusal shown) when another program holds the lock.
bool lockForChange(TMiniDB &store, int32_t &token);

// The data-folder lock of store with the store reloaded under it, for a change
// that is computed on the records as they stand. False when the lock is
// refused (showRefusal, when given, shows it) or when the database cannot be
// read now: a change worked out on what this workstation read before would
// overwrite what others saved. On false no lock stays held.
bool lockForChangeIfReadable(TMiniDB &store, int32_t &token, void (*showRefusal)());

// Which lock a locked change was refused, if any; lcNotSaved when the change
// was made but its save failed (the save told the person).
enum TLockedChange : uint8_t { lcChanged, lcFileLockRefused, lcRecordLockRefused, lcNotSaved };

// Runs change on record id of store inside that cycle. The record lock's
// refusal is shown (the store says who holds it); the data-folder lock's is
// left to the caller. Nothing changes on a refusal, and no lock stays held.
// A change whose save failed waits in memory: its record stays locked until
// a later save of the store writes it.
TLockedChange changeRecordLocked(TMiniDB &store, int64_t id, const std::function<void()> &change);

// With the data-folder lock of store held (token): true while no other
// workstation holds a record lock. Otherwise the data-folder lock is given
// back and the refusal shown, naming the workstation.
bool noForeignRecordLock(TMiniDB &store, int32_t token);

// After a change of many records made under the data-folder lock without
// record locks (the lock still held), once the store was told to save: when
// the save did not reach the file, the change waits in memory and every
// record stays locked until a later save writes it (the store gives the lock
// back then). Otherwise another workstation could change a record, be told
// it was saved, and lose it to this workstation's next save. Nothing is
// locked when the change was saved.
void keepRecordsLockedUntilSaved(TMiniDB &store);

// After a save, outside any change block: true when changes wait in memory
// because the save did not reach the file. Generated demo data is never
// saved, by design: its changes count as saved.
bool changesWaitForSave(const TMiniDB &store);

// Whether a line given to the store's journalOnceSaved under (owner, id)
// still waits for the save that writes its change.
bool journalWaitsIn(const TMiniDB &store, const void *owner, int64_t id);
void journalOnceSavedIn(TMiniDB &store, const void *owner, int64_t id, std::function<void()> line);

// A page's records whose change waits in memory after a save that did not
// reach the file, each as the file still holds it (TFiled: isNew, name and
// whatever else the page compares with). Their journal lines wait with the
// store, which writes each once, with the save that writes the change,
// whichever page or window saves. A later save of the record journals
// against the file, not against the record in memory, which holds the new
// values already; its line then takes the place of the waiting one.
template <class TFiled>
class TRecordsNotSaved {
 public:
  // Before a save's change: the record as the file holds it, the values
  // read now (asRead) unless an earlier change of it still waits.
  TFiled inFile(const TMiniDB &store, int64_t id, const TFiled &asRead) {
    std::erase_if(records_, [&](const auto &entry) { return !journalWaitsIn(store, this, entry.first); });
    return records_.try_emplace(id, asRead).first->second;
  }
  // The save's journal line of the record: written by the save that writes
  // the change (at once when nothing waits for a save).
  void journalOnceSaved(TMiniDB &store, int64_t id, std::function<void()> line) {
    journalOnceSavedIn(store, this, id, std::move(line));
  }

 private:
  std::map<int64_t, TFiled> records_;
};

// A record as the file holds it, for a page that journals new records and
// renames: not at all (isNew) or under name.
struct TNamedAsFiled {
  bool isNew = false;
  std::string name;
};

// A record page's line for a record saved under name: "New", or "Ren" from
// the name it had when that differs.
std::function<void()> journalLineOf(uint8_t recordClass, int64_t id, bool asNew, const std::string &oldName,
                                    const std::string &name);

// The "Del" line of a record deleted in memory, written by the save that
// writes the deletion (at once when nothing waits for a save).
void journalDeleteOnceSaved(TMiniDB &store, uint8_t recordClass, int64_t id, const std::string &name);

// True, the person told that the record was deleted already, when it is
// missing or removed for good (at another workstation, meanwhile).
bool refuseGoneRecord(TMiniDB &store, int64_t id);
// The same for a record that is deleted (deactivated) too: what must not
// be booked on once the user deleted it.
bool refuseDeletedRecord(TMiniDB &store, int64_t id);

// Record locks that could not be given back because the record's change did
// not reach the file: the store gives them back with the save that writes
// the change (at once when nothing waits for a save). Kept by their holder
// instead (a page leaving the record, a dialog closing), they would outlive
// the edit and bar every other workstation from the record until this one
// closed the data folder.
void handRecordLocksToStore(TMiniDB &store, int64_t id, int32_t count);

// Saves and gives the record's lock back; when the change did not reach the
// file, the lock goes to the store as above. Whether it was saved.
bool saveAndUnlockOnceSaved(TMiniDB &store, int64_t id);

// The lock of a record whose change was made: saved and given back as
// above, or, when the change waits in memory already (the store has told
// why), handed to the store without another save that would tell again.
void unlockAfterChange(TMiniDB &store, int64_t id);

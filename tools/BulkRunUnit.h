#pragma once
// The one guard of every mass change of the tools (special functions,
// locking-system moves, cabinet assignment, mass renaming).
//
// Order of a run, and why:
//   1. allowed(): the rights of the function (table below) and whether the
//      database can be saved at all, before anything is asked, so nobody
//      answers a question for a run that is then refused.
//   2. The caller asks its question (no lock is held while it waits).
//   3. start(): input check, data-folder lock, whole-database record lock,
//      reload, change block with the journal deferred, automatic saving off,
//      wait panel. The whole-database lock (not a look at the record locks
//      once at the start) keeps other workstations from opening a record the
//      run changes and undoing the change by their later save.
//   4. The loop calls next() between records: the cancel request is looked
//      at there, so a record is never left half done (a key's returns and
//      its deactivation are one step); progress and pending messages at
//      most every 100 ms.
//   5. finish() (also run by the destructor, so every path gets it): the
//      change block ends with one save, the journal lines are written, the
//      locks are released, automatic saving is as before, the pages are
//      refreshed.
// A cancelled run keeps what it finished; resultText() says so with the count.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The mass changes; each names the edit rights of the classes it creates,
// changes or unlinks, plus the right to take keys back where it returns keys.
enum TBulkFunction : int32_t {
  bfDeletePersonsWithoutKeys,
  bfDeleteAllPersons,
  bfDeleteAllKeys,
  bfDeleteAllKeyIssuances,
  bfDeleteAllDoors,
  bfDeleteAllCylinders,
  bfChangeKeysystems,
  bfAssignCabinet,
  bfMoveDoors,
  bfNewKeys,
  bfNewCylinders,
  bfSingleKeysToCylinders,
  bfRepairLinks,
  bfMergeKeys,
  bfMergeCylinders,
  bfMergeSimilarKeys,
  bfCylindersForDoors,
  bfCylindersFromDoorFields,
  bfConvertKeyDoorLinks,
  bfRemoveRedundantLinks,
  bfRenamePersons,
  bfRenameKeys,
  bfRenameCylinders,
  bfCutNames,
  bfBulkFunctionCount
};

// The edit right of a record class as its page checks it: persons 0, keys
// and bunches 1, doors 2, cylinders, groups, cabinets, buildings and locking
// systems 3; -1 for others.
int32_t editRightOfClass(uint8_t recordClass);
// The rights the function needs (indexes of TUserAuth). cutClass is the
// record class of the page whose names are cut (bfCutNames only).
std::vector<int32_t> bulkRunRights(TBulkFunction function, uint8_t cutClass = 0);
// True (shown) when the database cannot be saved, a right is missing, or a
// right is granted only for the user's own cabinets, which cannot cover a
// change of every record.
bool bulkRunRefused(TBulkFunction function, uint8_t cutClass = 0);

// The question of the locking-system tools, "Alle Datensätze jetzt
// unwiderruflich ändern?" (Yes and Cancel): true for Yes.
bool askChangeAllRecords();
// "%1 Datensätze wurde geändert." with the count, in the language in force
// (English: "1 record was changed." for one).
std::string recordsChangedText(int64_t count);

// The records a run goes through, in ascending id order (the order of the
// store, so a cancelled run has done a predictable front part): the active
// ones of the class, or every one with activeOnly off; with a locking-system
// code other than 0 only the active ones of that system.
std::vector<int64_t> bulkRunIds(uint8_t recordClass, bool activeOnly = true, int64_t keysystemCode = 0);

class TBulkRun {
 public:
  explicit TBulkRun(TBulkFunction function, uint8_t cutClass = 0);
  ~TBulkRun();
  TBulkRun(const TBulkRun &) = delete;
  TBulkRun &operator=(const TBulkRun &) = delete;

  // Step 1 (see the file comment); false when refused (shown).
  bool allowed() const { return !bulkRunRefused(function_, cutClass_); }
  // Step 3; false (shown, nothing held) when the input check, the data-folder
  // lock or the record locks refuse. inputCheck false skips the input check
  // (quiet callers that made it themselves). waitText '' shows no panel.
  bool start(const std::string &waitText, bool inputCheck = true);
  // Step 4: false when the person asked to cancel (the loop stops before
  // the next record).
  bool next(int64_t position, int64_t maximum);
  // Steps 3 and 4 over a list: step(id) for each id in turn, next() asked
  // before each; step gives what the record adds to the count (0 passes it
  // by), or -1 to stop the run there (a record that could not be made).
  template <class Step>
  int32_t forEach(const std::vector<int64_t> &ids, Step step) {
    int32_t count = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!next(int64_t(i), int64_t(ids.size()))) break;
      const int32_t added = step(ids[i]);
      if (added < 0) break;
      count += added;
    }
    return count;
  }
  // Step 5.
  void finish();

  bool running() const { return running_; }
  bool cancelled() const { return cancelled_; }
  // The result text; when cancelled, a line before it says the run was
  // cancelled after count records and that these were saved.
  std::string resultText(const std::string &text, int64_t count) const;
  // The data-folder lock token of the run (for routines that take it again).
  int32_t token() const { return token_; }

 private:
  TBulkFunction function_;
  uint8_t cutClass_;
  int32_t token_ = 0;
  bool running_ = false;
  bool cancelled_ = false;
  bool waitShown_ = false;
  bool oldAutoSave_ = true;
  int64_t oldSuppressed_ = 0;
  std::chrono::steady_clock::time_point lastPump_{};
};

#pragma once
// Time travel: the monthly change journal of the record store, and reading it
// back.
//
// Every record line that a flush writes back is also appended to the month's
// journal "<TimeTravel>/<yyyy>/<yyyy-mm>.tbl" (month of the current UTC time),
// and at the first journalled change of each month a copy of the whole
// snapshot file is kept beside it as "<yyyy-mm>.qda" (written after that
// change was applied, so it already holds it). A past moment is shown by a
// second, read-only instance of the program that opens the month's copy and
// replays the month's journal up to the moment.
//
// Journal file (written through the journal files of LogFilesUnit, never
// scrambled): line 1 is the single character 1; every further line is
//   <moment as base-32 text of its 64 bits>;<record id>;<user id>TAB<record line>
// as 7-bit entity text (TAB and the marker byte 30 stay as they are); the
// entries a save writes at once share one moment, that of the save. An
// option line of the file set through TMiniDB::setHeaderValue (such as the
// names of the locking systems) is journalled the same way under the id 0,
// its "name=value" in place of the record line.
// Several workstations append to the same file under the data-folder lock,
// so lines never interleave; their order is the order of writing, which may
// differ slightly from the order of the moments (replay tolerates 100 lines).
//
// The time-travel instance is started with an argument vector. The logged-in
// user's sealed record never goes on its command line: it is handed over in a
// one-time file (platform/Process.h) whose bare name is passed as
// "autoLoginFile=<name>"; the file holds what the "autoLogin" switch would
// hold ("<user id>;;<sealed record line>"). The instance reads and deletes it
// at its start; a file it never takes is removed by the starter once the
// file's lifetime is over.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/OwnedObjectUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"

class TAccessProtection;
class TStrings;

// Process-wide time-travel mode: set by the program block from the
// "timetravel" switch; read by everyone who must not write in that mode.
extern bool timeTravelActive;
extern double timeTravelMoment;  // the past moment shown (UTC date-time)

// The name of the switch that carries the one-time file of the automatic
// login of a time-travel instance.
inline constexpr const char *kAutoLoginFileParam = "autoLoginFile";

// One entry of a difference list (the change log of records).
class TJournalChange : public TObject {
 public:
  int64_t id = 0;
  int64_t keysystemCode = 0;  // "ks" of the journal line
  int64_t userId = 0;
  uint8_t recordClass = 0;    // "c" of the journal line
  double moment = 0;          // UTC date-time of the entry
};

class TTimebackLog : public TLogFilesList, public TRecordJournal {
 public:
  // A journal on the time-travel folder (no name prefix, ".tbl", one
  // sub-folder per year). protection: the lock-file object the entries are
  // appended under (normally the store's); none means the process's default.
  explicit TTimebackLog(const std::string &timeTravelFolder, TAccessProtection *protection = nullptr);
  // Writes what is pending; a gap it closes that way is noted closed.
  ~TTimebackLog() override;

  // The month key ("yyyy-mm") for which a monthly snapshot is known to exist.
  std::string lastSnapshotKey;

  // Appends the entry of a record line; returns the full name of the
  // monthly snapshot file the store must now write, or ''.
  std::string writeJournalLine(int64_t id, std::string_view recordLine) override;
  double lateSnapshotFrom() const override { return lateSnapshotFrom_; }
  // The month key of the current UTC time.
  std::string currentPeriod() const override;
  void beginDefer() override { TLogFilesList::beginDefer(); }
  void endDefer() override;
  void beginBatch() override;
  void endBatch() override;
  bool batchAsksForNoCopy() override;
  void writeJournalLines(const std::vector<std::pair<int64_t, std::string_view>> &entries) override;
  void afterSave(bool saved) override;

 private:
  // Entries that could not be written (or synced) stay pending (or marked)
  // and are tried again; the person is told once that changes are not
  // journalled meanwhile.
  bool failureTold_ = false;
  double lateSnapshotFrom_ = 0;
  // The moment of the open batch's entries (batches may nest: the outer one
  // gives it); 0 outside a batch.
  double batchMoment_ = 0;
  int32_t batchDepth_ = 0;
  void tellIfNotWritten(TLogFile *file);
  // The moment of the first entry not yet written (0 while all are), and
  // whether a gap was noted for it (see noteJournalGap).
  double unwrittenFrom_ = 0;
  bool gapNoted_ = false;
  void noteGapState();
  // The month key of the last entry and the days (day numbers, end
  // exclusive) for which it holds; none kept while the end is not past the
  // first day.
  std::string keptMonthKey_;
  int64_t keptMonthFirst_ = 0;
  int64_t keptMonthEnd_ = 0;
  // The moment (its bits) keptMonthKey_ was last asked for: the clock read
  // at each entry mostly gives the millisecond of the one before.
  uint64_t keptMomentBits_ = 0;
  bool keptMomentValid_ = false;
  const std::string &monthKeyFor(double moment);
  // The base-32 text of the last entry's moment and that moment's bits.
  uint64_t lastMomentBits_ = 0;
  uint8_t lastMomentSize_ = 0;  // 0: none yet
  char lastMomentText_[13] = {};
  // Makes lastMomentText_ that moment's text (entries written within one
  // millisecond share it).
  void useMomentText(double moment);
  // Appends "<moment>;<id>;<user>TAB<record line>" CR LF to the pending
  // text, encoded straight in (its start is plain ASCII and stays as it is).
  void appendEntry(std::string &pending, int64_t id, std::string_view recordLine) const;
};

// A journal that could not be written while saves went on has a gap: those
// saves are in the snapshot (and its ".bak") but not in the journal. The
// workstation notes it in "<time-travel folder>.gap" beside the folder, one
// appended line "<moment>;<workstation>;open" when its entries from that
// moment on could not be written, and "<moment>;<workstation>;closed" once
// they are written after all. A gap still open when the workstation ends is
// a known gap of the journal for good.
std::string journalGapFile(const std::string &timeTravelFolder);
void noteJournalGap(const std::string &timeTravelFolder, double from, bool open);
// The moments from which the journal beside the folder has gaps still open,
// ascending.
std::vector<double> openJournalGaps(const std::string &timeTravelFolder);

// Gives the store a time-travel journal on the folder, appending under the
// store's own lock-file object; returns it (owned by the store).
TTimebackLog *attachTimebackLog(TMiniDB *db, const std::string &timeTravelFolder);

// "yyyy-mm" of a date-time.
std::string monthKeyOf(double moment);
// The monthly snapshot path for the moment's month ('' without journal or
// folder).
void monthlySnapshotName(const TTimebackLog *journal, std::string &name, double moment);
// For the global store's journal: 0 the month's snapshot exists (its path in
// name), 1 no journal attached or no folder, 2 the snapshot does not exist
// (name ''), 3 the moment lies before a month copy that was made again
// after it was lost: that part of the month cannot be shown (name '').
int32_t snapshotFileForTime(double moment, std::string &name);
// The option line of a month copy made again after it was lost: the moment
// (base-32) from which the copy is valid.
inline constexpr const char *kMonthCopyValidFrom = "TimeTravelFrom";
// That moment of a month copy (UTC); 0 for a copy made at the month's first
// change, as normal.
double monthCopyValidFrom(const std::string &copyFile);
// True when the journal file holds any entry.
bool journalHasEntries(const std::string &journalFile);

// Reads every entry of a journal file in file order and hands its moment
// (UTC), record id and record line (as the journal holds it) to visit;
// lines with an unreadable moment or without a record line are skipped.
// False when the file cannot be read.
bool forEachJournalEntry(const std::string &journalFile,
                         const std::function<void(double moment, int64_t id, const std::string &recordLine)> &visit);

// The entries of a journal file that are saved states, in file order, as
// forEachJournalEntry hands them over. A line without its line end (an
// append cut by a crash) or one that does not read whole (a byte that the
// journal never writes, a head other than "<moment>;<id>;<user>", a record
// line that is not the comma text of that id with a class) is no saved
// state and is left out. heldIds (when given) gets the ids such lines still
// show in a head that reads whole: those ids were handed out. False when the
// file cannot be read.
bool forEachSavedJournalEntry(const std::string &journalFile,
                              const std::function<void(double moment, int64_t id, const std::string &recordLine)> &visit,
                              std::vector<int64_t> *heldIds = nullptr);

// The time-travel instance's rebuild of its moment, under one wait panel
// with the text and no cancel button from its making to its end: the month
// copy is opened, then its journal replayed up to the moment
// (TMiniDB::replayOwnJournal, applying). The bar runs once through both,
// each taking its part by the size of its file, and the window is kept
// alive meanwhile.
class TTimeTravelRebuild {
 public:
  TTimeTravelRebuild(const std::string &copyFile, const std::string &waitText);
  ~TTimeTravelRebuild();
  TTimeTravelRebuild(const TTimeTravelRebuild &) = delete;
  TTimeTravelRebuild &operator=(const TTimeTravelRebuild &) = delete;

  // TMiniDB::openFile of the copy.
  bool open(TMiniDB &db, const std::string &applicationName);
  // The replay of the opened store's journal up to the moment.
  bool replay(TMiniDB &db, double moment);

 private:
  std::string copyFile_;
  long long openPart_ = 0, whole_ = 0;
};

// Adds one change record for a journal line to a difference list: the
// item is the comma text of the fields that differ from the record's current
// fields (removed ones as "(entfernt)", old values as "<key>_old").
void addJournalDiff(TMiniDB *db, TStrings *list, double moment, int64_t id, const std::string &recordLine,
                    int64_t userId);
// Frees every change record of the list and empties it.
void freeJournalDiffList(TStrings *list);

// "Lng=<code>" of the language in force, for the start line of another
// instance of the program: it takes its language from the program settings,
// which need not hold the one in force (a program without a settings file
// keeps no choice), and a setting on its command line wins. Empty while no
// language is in force.
std::string languageInForceArgument();
// The arguments of a time-travel instance for the moment (without the
// program itself), and the one-time file of its automatic login. Returns
// snapshotFileForTime's answer; args stay empty unless it is 0.
int32_t buildTimeTravelArguments(double moment, const std::string &currentItems, std::vector<std::string> &args);
// The same, and starts the instance when the answer is 0; for 3 the person
// is told from when time travel in that month is possible; 4 when the
// program could not be started.
int32_t buildTimeTravelStartLine(double moment, const std::string &currentItems);
// When the global store's month copy for the moment was made again after it
// was lost and the moment lies before it: the moment (UTC) from which it is
// valid; 0 otherwise.
double monthCopyMadeAgainAfter(double moment);
// What the person is told when time travel to the moment (UTC) cannot be
// shown because the month copy is valid only from validFrom (UTC) on.
std::string timeTravelNotPossibleText(double moment, double validFrom);

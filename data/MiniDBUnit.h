#pragma once
// TMiniDB: the program's record store.
//
// Every item of the program is one record in one text file (the snapshot
// file, "*.qda"), held whole in memory as a list of lines, one line per
// record. A record line is the comma text of "key=value" fields; a record has
// a positive id (field "i") and a class from 1 to 255 (field "c"; 99 marks a
// deleted record, a tombstone). Changes are made in one edit buffer (the
// current record), written back into its line by a flush and saved as a
// whole file.
//
// Several workstations share the file. The edit cycle of every change:
//   1. lockDatabaseFile (the ".wpf" lock file),
//   2. reloadDB (take in what others saved),
//   3. lock the records in the ".wpi" file (lockRecordForEdit, setDBAccess
//      through itemsLock, or the whole-database lock),
//   4. beginUpdate, change through the setters,
//   5. endUpdate / saveAndUnlockRecord / flushCacheAndSaveDB + unlock,
//   6. unlockDatabaseFile.
// Reading needs no lock. A store object keeps no process-wide state of its
// own, so several stores can live in one process (each on its own file, or
// two on the same file, which then behave like two workstations except that
// they share the process's lock-file object).
//
// Values set through the value setters are coded (entity text with marker
// byte 30, then the position shift); "i", "c", "v", the link lists "l<n>" and
// the tombstone fields are plain. See MiniDBUnit.cpp for the invariants.

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/ErrorUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/SLUnit.h"
#include "data/DatabasesUnit.h"
#include "platform/Memory.h"

class TAccessProtection;
class TItemsLock;
class TMiniDB;

// The logged-in user's record id (0 = none). Set by the login and the logout;
// the store writes it into "cu" of new records, "ui" of tombstones and the
// journal entries.
extern int64_t currentUserId;

// A record's display text (id, field lines "key=value", class) and
// description (id, field lines, variant). The routines of a class are
// installed by the application core; none means the record's name (display)
// or the display text (description).
using TDisplayFunction = void (*)(std::string &out, int64_t id, TQStringList *fields, uint8_t recordClass);
using TDescriptionFunction = void (*)(std::string &out, int64_t id, TQStringList *fields, uint8_t variant);

// What the store asks of the time-travel journal. The journal proper
// (TTimebackLog) implements it; until one is attached, timebackLog is null and
// nothing is journalled.
class TRecordJournal {
 public:
  virtual ~TRecordJournal() = default;
  // Appends the entry of a record line written back by a flush (the line is
  // UTF-8, as the store holds it). Returns the full name of a monthly
  // snapshot file that the store must now write, or ''.
  virtual std::string writeJournalLine(int64_t id, std::string_view recordLine) = 0;
  // Change blocks of the store: lines are collected and written at the end.
  virtual void beginDefer() = 0;
  virtual void endDefer() = 0;
  // The entries written between these calls are the lines one save writes
  // at once: they carry one moment, that of the batch's start (a save of an
  // import journals tens of thousands of records, and each reading of the
  // clock costs more than its entry's other fields).
  virtual void beginBatch() {}
  virtual void endBatch() {}
  // Inside a batch: whether writeJournalLine would now return '' for every
  // entry (the month copy of the batch's period is known to exist), so that
  // the batch's other lines may be given at once to writeJournalLines.
  virtual bool batchAsksForNoCopy() { return false; }
  // The entries of those lines, in turn, as writeJournalLine writes each
  // (the record lines stay as they are until the call returns).
  virtual void writeJournalLines(const std::vector<std::pair<int64_t, std::string_view>> &entries) {
    for (const auto &[id, line] : entries) writeJournalLine(id, line);
  }
  // When the monthly snapshot last asked for is made again after it was
  // lost (the month's journal already held entries): the moment (UTC) from
  // which it is valid; 0 otherwise.
  virtual double lateSnapshotFrom() const { return 0; }
  // The period (month) whose journal file an entry written now goes to; ''
  // when the journal has one file only.
  virtual std::string currentPeriod() const { return std::string(); }
  // A journal attached to a store holds its entries until the store's save
  // writes them, ahead of the snapshot. After the save: saved, the person
  // is told once when they could not be written; not saved (failed or
  // refused), the entries held are dropped: they record no saved state.
  virtual void afterSave(bool saved) { (void)saved; }
};

// Called by every store's destructor, so that the data-set representatives
// forget the store; null until their unit installs it.
extern void (*miniDBDestroyHook)(TMiniDB *db);

// Class numbers the store treats specially.
constexpr uint8_t classSettings = 12;
constexpr uint8_t classDeleted = 99;
constexpr int64_t journalSuppressAll = 2147483647;

// What a look at a snapshot file (or its ".bak") found. The format itself
// tells when a file is damaged: every line of a written file ends with a line
// end; every line is a record line, an option line "name=value" or the
// header mark; no record id lies above the file's own "LastID" (rewritten
// before every save); and a file without records and header is no database
// when earlier data of this database lies beside it.
struct TSnapshotCheck {
  bool empty = false;         // no records and no header, while earlier data lies beside
  bool noHeader = false;      // no "LastID" line, while a ".bak" with records lies beside
  bool cut = false;           // the last line has no line end
  bool zeroBytes = false;     // the file holds a zero byte
  bool folder = false;        // a folder stands where the file should be
  int32_t unreadable = 0;     // lines that are none of the three kinds
  std::string unreadableAt;   // their line numbers, as ranges ("12-14, 90")
  std::string lostIds;        // ids that have no line next to them, as ranges
  bool hasHeader = false;
  int64_t headerLastId = 0;   // the file's "LastID"
  int64_t highestId = 0;      // the highest record id
  int32_t records = 0;        // record lines
  int32_t reencoded = 0;      // lines with bytes that were not UTF-8, read as Windows-1252
  std::string reencodedAt;
  // Record ids above a positive "LastID": the header and the records come
  // from different states of the file.
  bool idsAboveLastId() const { return hasHeader && headerLastId > 0 && highestId > headerLastId; }
  bool damaged() const {
    return empty || noHeader || cut || zeroBytes || folder || unreadable > 0 || idsAboveLastId();
  }
};

// Appends to a ';'-list of linked ids each of the others it does not hold yet
// (not 0, not selfId); true when the list changed. The list is known by the
// values of its elements written as plain ids, so a long list does not cost
// its length per id. What it appends is the ids in decimal, each behind a
// ';' (none before the first when the list is empty or ends in one).
bool appendNewLinkedIds(std::string &list, int64_t selfId, const std::vector<int64_t> &others);

class TMiniDB : public TQuelmDatabaseBasis {
 public:
  TMiniDB();
  ~TMiniDB() override;

  // ---- state (fileName is the base class's) ----
  TAccessProtection *accessProtection = nullptr;  // shared, reference-counted
  std::unique_ptr<TItemsLock> itemsLock;
  std::unique_ptr<TQStringList> lines;       // the file's lines; none while closed
  std::unique_ptr<TQStringList> editRecord;  // fields of the current record
  int32_t lastId = 0;
  int64_t currentId = 0;
  bool editDirty = false;
  TFileStamp fileStamp;  // size -1 forces the next load
  std::string appName;
  bool isOpen = false;
  // 0 saving allowed; 1 set by parts that must not write; 2 file could not be
  // read; 3 file held a zero byte; 4 read-only copy; 5 demo data. Never reset,
  // except by the end of a demo set laid over a sound database.
  int32_t saveState = 0;
  int32_t saveMethod = 0;  // 0 unknown, 1 through a temporary file, 2 direct
  std::string folder;      // with a trailing "/"
  std::string baseName;
  std::string extension = ".qda";
  std::unique_ptr<TRecordJournal> timebackLog;
  int64_t journalSuppressedId = 0;  // an id, or journalSuppressAll
  int64_t settingsId = 0;
  std::array<TDisplayFunction, 256> displayFunctions{};
  std::array<TDescriptionFunction, 256> descriptionFunctions{};
  std::array<int32_t, 256> classCountHints{};
  bool fileWasMissing = false;
  bool modified = false;
  int32_t changeCount = 0;
  // Drawn from one process-wide counter at every opening, closing, load and
  // save, so a value never repeats: equal values mean the same opening of
  // the same database with the same saved content. Caches keep it, not
  // changeCount, which starts again at 0 with every closing.
  uint64_t contentGeneration = 0;
  // The contentGeneration drawn when the database was opened (0 while
  // closed): tells one opening from the next, also of the same file.
  uint64_t openGeneration = 0;
  int32_t updateDepth = 0;
  bool autoSave = true;
  // The snapshot file was loaded once and has since vanished: saving is
  // refused until it is back (an absent file is never taken for an empty
  // database after the first load).
  bool fileVanished = false;
  // Since the file vanished, the highest id of its copies and the journal
  // has been read into lastId.
  bool idsReadSinceVanished_ = false;
  // The snapshot file (or its absence) is damage the person has been told
  // about and has not resolved: saving stays refused (saveState 2 or 3)
  // until the file is restored or read sound again.
  bool damaged = false;
  // The person answered "Nein" to the question about a damaged or missing
  // snapshot: the database is open for reading only until it is closed.
  // Nothing is written to any file of the folder (saving refused, no
  // journal entry, no record lock), and no id is handed out.
  bool readOnlyByAnswer = false;

  // ---- the index of ids (rebuilt by every load) ----
  // The index of the id's line in lines (-1: none), its class byte (0: no
  // record, 99 a tombstone) and its active flag (isActive, below).
  int32_t lineOfId(int64_t id) const;
  uint8_t classOfId(int64_t id) const;
  void setActiveOfId(int64_t id, bool active);
  // The lowest id above `after` that has a record (class byte not 0); 0 when
  // there is none. Walking with it stays right while the index is rebuilt
  // between two steps (a reload inside the walk).
  int64_t nextRecordId(int64_t after) const;
  // The number of ids the index keeps an entry for: about the number of
  // lines, whatever the largest id.
  size_t indexEntries() const;

  // ---- record lines (MiniDBUnit.cpp) ----
  bool getRecordLine(int64_t id, std::string &line);
  bool getRecordText(int64_t id, bool readable, std::string &text);
  // Replaces a record by a journal line; returns false in all cases.
  bool setRecordFromLine(int64_t id, const std::string &line);
  void setDisplayFunction(uint8_t recordClass, TDisplayFunction function);
  void setDescriptionFunction(uint8_t recordClass, TDescriptionFunction function);
  TDescriptionFunction swapDescriptionFunction(uint8_t recordClass, TDescriptionFunction function);

  // ---- file and edit cycle ----
  // A copy of a database shown for reading (the time-travel view of a month
  // copy) is read under that database's own lock file, named here before it
  // is opened; nothing is then created beside the copy. '' = the lock file
  // beside the opened file.
  std::string lockFileOfCopy;
  // Set while a large file is opened under a wait panel: each load of the
  // snapshot file tells the progress hook how far it is, on a scale of
  // kLoadProgressScale (reading the lines, indexing them, describing the
  // records).
  bool loadShowsProgress = false;
  static constexpr int32_t kLoadProgressScale = 1000;
  bool openFile(const std::string &fullFileName, const std::string &applicationName);
  bool openDatabase(const std::string &dataFolder, const std::string &name, const std::string &applicationName);
  void closeDatabase();
  TStandardResult loadFromQDA();
  // 0 unchanged, 1 loaded, 2 no file (new database), 3 lock or folder not
  // available, 4 load error (or the file vanished), 5 no file open.
  int32_t reloadDB();
  bool saveToQDA(const std::string &targetName, TResultRec &rec, TFileStamp *stamp);
  void saveDB();
  bool saveCopyAs(const std::string &targetName);
  void flushCache();
  void flushCacheAndSaveDB();
  void unselectRecord();
  void flushRecord(int64_t id);
  void beginUpdate();
  void endUpdate();
  bool lockDatabaseFile(void *waitForm, int32_t &token);
  void unlockDatabaseFile(int32_t token);
  bool hasWriteLock() const;
  bool lockRecordForEdit(int64_t id, bool showMessage, int32_t databaseLockToken, bool endUpdateOnRefusal);
  // False when the data-folder lock could not be taken or the save failed:
  // the record's edit lock is then still held (the change waits in memory
  // for a later save, which a later call tries again).
  bool saveAndUnlockRecord(int64_t id);
  // Changes that have not reached the file: a flush or save that failed or
  // was refused leaves them (the edit record, or lines not yet saved).
  bool hasUnsavedChanges() const { return editDirty || modified; }
  // Gives back record locks a change took (the whole-database lock when all,
  // else the items) once the change is in the file: at once when nothing
  // waits for a save, otherwise with the next save that succeeds. Another
  // workstation could else change the records meanwhile and have that later
  // save write this workstation's older lines over its change.
  void unlockOnceSaved(bool all, TStrings *items);
  // A journal line of a change made in memory, written by the save that
  // writes the change: at once when nothing waits for a save, else by the
  // next save that reaches the file, in the order given. A line given under
  // the key (owner, id) of one still waiting takes its place (a record saved
  // again before its change reached the file); owner null: never replaced.
  void journalOnceSaved(const void *owner, int64_t id, std::function<void()> line);
  // Whether a line given under (owner, id) still waits for its save.
  bool journalWaits(const void *owner, int64_t id) const;
  void getStateErrorText(std::string &text) const;
  bool getDirectSaveMethod();
  void setDirectSaveMethod(bool direct);
  void getHeaderValue(std::string &value, const std::string &name) const;
  void setHeaderValue(const std::string &name, const std::string &value);
  void reserveCapacity(int32_t n);
  void rebuildDescriptionCache();
  void refreshCachedDisplayText(int64_t id, uint8_t recordClass, TQStringList *fields);
  void refreshCachedDescription(int64_t id);
  void refreshCurrentRecordCaches();
  void refreshDescriptionsOfClass(uint8_t recordClass);

  // ---- queries and changes ----
  bool selectRecord(int64_t id);
  void getValue(std::string &out, int64_t id, const std::string &key);
  void getValueW(std::u16string &out, int64_t id, const std::string &key);
  void getValueByChar(std::string &out, int64_t id, char letter);
  bool hasValue(int64_t id, const std::string &key);
  // The stored (still coded) text of a field, read from the record's line
  // without making the record the current one (the current record with
  // changes not yet written back is read from the edit buffer); '' when the
  // field is absent. For loops over many records (list sort keys).
  void peekPlain(std::string &out, int64_t id, const std::string &key) const;
  // The same for several fields in one reading of the line: values[i] gets
  // the field keys[i].
  void peekPlainFields(int64_t id, const std::string *keys, std::string *values, size_t count) const;
  // peekPlainFields without copies, for readers of many thousand lines:
  // values[i] views the stored value of keys[i] in the record's line (empty
  // when absent), valid until the store's lines change. At most 64 keys,
  // none holding "=". False when a value cannot be viewed in place (the
  // current record with changes not yet written back, or a quoted value
  // with doubled quotes): peekPlainFields reads it then.
  bool peekPlainFieldViews(int64_t id, const std::string_view *keys, std::string_view *values, size_t count) const;
  // The keys of peekPlainFieldViews made ready once, for readers that ask
  // every record for the same fields (at most 64 keys, none holding "=").
  struct TPeekKeys {
    TPeekKeys(const std::string_view *keys, size_t count);
    std::vector<std::string> keys;
    std::vector<uint64_t> packed;  // a key's first eight letters in lower case, a byte each
    uint64_t firstLetters[4] = {};  // the keys' first letters in lower case, a bit per byte value
  };
  // peekPlainFieldViews with keys made ready: the same answers.
  bool peekPlainFieldViews(int64_t id, const TPeekKeys &keys, std::string_view *values) const;
  // A hint that peekPlainFieldViews will soon read the line of id: its
  // first bytes are fetched into the processor's cache ahead, so that a
  // reader of thousands of lines scattered in memory waits less for each.
  // Changes nothing and answers nothing.
  void prefetchLineForViews(int64_t id) const;
  int32_t getIntValue(int64_t id, const std::string &key);
  int32_t getKeysystemCode(int64_t id);
  int64_t getKeysystemCodeIfPositive(int64_t id);
  void setKeysystemCode(int64_t id, int64_t code);
  void getName(std::string &out, int64_t id);
  void getNameIfActive(std::string &out, int64_t id);
  void getRemark(std::string &out, int64_t id);
  uint8_t getRecordClass(int64_t id);
  // Missing, or removed for good (only its tombstone is left): nothing may
  // be booked onto such a record or linked to it any more.
  bool isGone(int64_t id);
  bool isActive(int64_t id) const;
  void getDisplayText(std::string &out, int64_t id) const;
  // getDisplayText without a copy: valid until the store changes.
  std::string_view displayTextView(int64_t id) const;
  void getDisplayTextIfActive(std::string &out, int64_t id) const;
  void getDescription(std::string &out, int64_t id, bool onlyActive, uint8_t variant);
  void getCachedDescription(std::string &out, int64_t id, bool onlyActive) const;
  bool copyFieldsTo(int64_t id, TStrings *list);

  void setValueW(int64_t id, const std::string &key, const std::u16string &text);
  void setValue(int64_t id, const std::string &key, const std::string &text);
  void setIntValue(int64_t id, const std::string &key, int64_t number);
  void setValueIfEmpty(int64_t id, const std::string &key, const std::string &text);
  void setValueIfNotEmpty(int64_t id, const std::string &key, const std::string &text);
  void setValueIfChanged(int64_t id, const std::string &key, const std::string &text);
  void deleteValue(int64_t id, const std::string &key);
  void getIniValue(std::string &out, int64_t id, const std::string &key);
  void getUserIniValue(std::string &out, const std::string &key);
  bool setIniValue(int64_t id, const std::string &key, const std::string &value);
  bool setIniValueLocked(int64_t id, const std::string &key, const std::string &value);

  bool getIdsOfClass(uint8_t recordClass, TItemList *list);
  TItemList *newIdListOfClass(uint8_t recordClass);
  bool getActiveIdsOfClass(uint8_t recordClass, TItemList *list);
  // getActiveIdsOfClass for several different classes in one walk over the
  // index: lists[i] gets the active ids of classes[i].
  void getActiveIdsOfClasses(const uint8_t *classes, TItemList *const *lists, size_t count);
  void getAllIds(TItemList *list, bool onlyActive);
  int64_t firstActiveIdOfClass(uint8_t recordClass) const;
  int32_t countActiveOfClass(uint8_t recordClass) const;
  int32_t countActiveInList(const TItemList *list) const;
  void fillStringsWithClass(TStrings *strings, uint8_t recordClass);
  void displayTextsOfList(std::string &out, const TItemList *list, int32_t maxCount) const;

  int64_t newRecord(uint8_t recordClass);
  int64_t newNamedRecord(uint8_t recordClass, const std::string &name, const std::string &secondName);
  bool createRecordWithId(int64_t id, uint8_t recordClass);
  int64_t copyRecord(int64_t id, bool markAsCopy, bool withClass3LinksOfClass6);
  void ensureGUID(std::string &out, int64_t id, const std::string &identifier);
  int64_t importRecordByGUID(uint8_t recordClass, const std::string &identifier, TStrings *fields);
  // True when the fields were replaced and saved (a refusal gives false).
  bool overwriteRecordFields(TStrings *fields, int64_t id);

  bool deactivateRecord(int64_t id);
  bool deactivateRecordLocked(int64_t id);
  bool deleteRecord(int64_t id);
  int32_t deleteInactiveRecords(bool silent);

  int64_t findByName(const std::string &name, uint8_t recordClass, int64_t exceptId);
  int64_t findByValue(uint8_t recordClass, const std::string &key, const std::string &value, bool exact);
  int64_t findInListByValue(const TItemList *list, const std::string &key, const std::string &value);
  int64_t findByGUID(const std::string &identifier, uint8_t recordClass);
  void reportDuplicateExtIDs(std::string &out);

  int64_t getSettingsRecordId(bool create);
  bool setSetting(const std::string &key, const std::string &value);
  using TQuelmDatabaseBasis::setSetting;  // the wide form of the base class stays callable
  bool takeOverFrom(int64_t sourceId, int64_t targetId);

  // ---- links (lists "l<n>" and attributes "o<id>") ----
  void addLinkedId(int64_t id, int64_t otherId, uint8_t n);
  // addLinkedId for many ids in one change of the record: the list is read
  // and written once, so a long list does not cost its length per id.
  void addLinkedIds(int64_t id, const std::vector<int64_t> &others, uint8_t n);
  void removeLinkedId(int64_t id, int64_t otherId, uint8_t n);
  void link(int64_t id, int64_t otherId, uint8_t classOfThis, uint8_t classOfOther);
  void unlink(int64_t id, int64_t otherId, uint8_t classOfThis, uint8_t classOfOther);
  void getLinkedIds(int64_t id, uint8_t n, TItemList *list);
  bool hasLinks(int64_t id, uint8_t n);
  bool hasAnyLinks(int64_t id);
  bool isLinked(int64_t id, uint8_t n, int64_t otherId);
  int32_t countLinks(int64_t id, uint8_t n);
  int64_t getFirstLinkedId(int64_t id, uint8_t n);
  int64_t getOnlyLinkedId(int64_t id, uint8_t n);
  bool haveSameLinks(int64_t idA, int64_t idB, uint8_t n);
  int64_t getParentId(int64_t id);
  // The first id of a link list as peekPlain reads it.
  static int64_t firstIdOfList(const std::string &list);
  // Appends the ids of a link list as peekPlain reads it, as getLinkedIds
  // gives them.
  static void appendIdsOfList(const std::string &list, std::vector<int64_t> &ids);
  void unlinkCopy(int64_t parentId, int64_t copyId);
  void setParentId(int64_t id, int64_t newParent);
  void getParentAndCopies(int64_t id, TItemList *list);
  void getLinkValue(std::string &out, int64_t id, int64_t otherId, const std::string &key);
  bool setLinkValue(int64_t id, int64_t otherId, const std::string &key, const std::string &value);
  void removeLinkValues(int64_t id, int64_t otherId, bool bothWays);
  void setLinks(std::string &refusal, int64_t id, uint8_t classOfThis, uint8_t n, const TItemList *ids, bool oneWay);
  // Takes the record out of every record its link lists name, and out of
  // the list there that names it: the list of the record's class, or for
  // the copy relation the other copy list ("l10" and "l11" name each other).
  bool removeAllLinks(int64_t id, bool includeClass66);
  bool setSingleLink(int64_t id, int64_t newOtherId, uint8_t classOfThis, uint8_t n, int32_t databaseLockToken);

  // ---- time travel (defined with the journal, data/TimeBackUnit.cpp) ----
  void saveMonthlySnapshotIfMissing();
  bool replayJournalFile(const std::string &journalFile, double moment, bool apply, int64_t *userId,
                         TStrings *diffList);
  bool replayOwnJournal(double moment, bool apply, int64_t *userId, TStrings *diffList);
  // An option line "name=value" the journal holds (under the id 0) set as
  // it stands there; any other line changes nothing.
  void setOptionLineFromJournal(std::string_view line);
  bool rebuildFromMonthlyJournals(const std::string &journalFolder, int32_t firstYear, int32_t firstMonth,
                                  int32_t lastYear, int32_t lastMonth);

  // ---- which records changed (for caches built from the store) ----
  // Every record line the store writes back, adds or takes in by a reload
  // is noted under a sequence number drawn from the process-wide counter of
  // generations. A cache keeps recordChangeSequence() with what it made and
  // later asks which records changed since: own changes (saved or not),
  // deletions, deactivations and new records, and whatever a reload took in
  // from another workstation's save. A sequence belongs to the store object
  // that gave it; the caller keeps the store (and its openGeneration) with it.
  // The store notes changes from the first call on (a store nobody follows
  // spends nothing on it), so the caller takes the sequence before it reads.
  uint64_t recordChangeSequence() const {
    changesFollowed_ = true;
    return changeSequence_;
  }
  // The ids whose lines changed after the sequence, ascending, each once
  // (an id may be told although its line came out the same). False when
  // that cannot be told: the sequence lies before the store's last
  // wholesale change (its making, an opening or closing, a load that was
  // not compared line by line, more changes since than are kept) or after
  // its last change.
  bool changedRecordsSince(uint64_t sequence, std::vector<int64_t> &ids) const;

  // What the last load found in the snapshot file.
  const TSnapshotCheck &lastCheck() const { return check_; }
  // Restores the snapshot file from the newest sound copy (its ".bak" or the
  // newest month copy of time travel) with every change of the time-travel
  // journal replayed over it (the damaged file is kept as a copy beside it)
  // and loads it; false when there is no sound copy or the file could not be
  // written (the person is told).
  bool restoreFromBackup();

  // Writes the whole line list to a file with the direct method (monthly
  // snapshots); false when it could not be written.
  bool saveDirectTo(const std::string &targetName);
  // Writes a monthly snapshot; one made again after it was lost carries the
  // moment from which it is valid, and the person is told that the month
  // before that moment cannot be rebuilt.
  bool saveMonthCopy(const std::string &targetName, double validFrom);

  // ---- a generated demo set laid over the database for a while ----
  // Saves what was changed so far, then makes the store a generated demo
  // database (save state 5) with automatic saving and the time-travel
  // journal off: nothing changed from now on reaches the file. The changes
  // made until markDemoDataMade are the demo set itself and are never
  // reported as unsaved. False when the store cannot save (or holds demo
  // data already): nothing is changed then.
  bool beginGeneratedDemoData();
  void markDemoDataMade();
  // Ends it: every line changed since beginGeneratedDemoData is dropped and
  // the file read again; saving, automatic saving and the time-travel
  // journal are as they were before.
  void endGeneratedDemoData();
  bool holdsGeneratedDemoData() const { return demoHeld_; }

  // ---- records a long import builds outside the edit buffer ----
  // An import that makes thousands of records keeps their fields itself and
  // writes each line once; these calls do the store's part of each step as
  // the edit cycle would, so file, index and journal come out the same.
  // A new record as newRecord makes it (its line, index entry and pending
  // mark), but the current record is flushed and left unselected instead of
  // the new one becoming current: `fields` gets the fields newRecord gives
  // the edit buffer. 0 when no record can be made.
  int64_t newRecordOutside(uint8_t recordClass, std::vector<std::string> &fields);
  // The same with the four fields as views, valid until the next new
  // record (a run that keeps its records as lines copies them into the line).
  int64_t newRecordOutside(uint8_t recordClass, std::array<std::string_view, 4> &fields);
  // Makes room for about n more records at once (lines, index, pending marks).
  void reserveForNewRecords(int32_t n);
  // A flush of that record with that line would be journalled.
  bool journalsRecordOutside(int64_t id) const { return journalsFlushOf(id); }
  // The time-travel journal entry of a flush of the record as that line
  // (only the entry); the name of the month copy the store must now write
  // (writeMonthCopyOutside, once every line stands as at that flush), or ''.
  std::string journalRecordOutside(int64_t id, std::string_view line);
  void writeMonthCopyOutside(const std::string &snapshot);
  // One time-travel journal entry for every record changed since the last
  // save, with its line as it stands now (the current record written back
  // first). For a run that kept each single change out of the journal (a
  // record written back hundreds of times, each time longer): time travel
  // still finds every record as the run saved it.
  void journalUnsavedRecords();
  // Called right before a month copy is taken from the lines (on every
  // path that makes one): a run that keeps records outside the edit buffer
  // writes their changed lines first, so that the copy holds every line as
  // the edit cycle would have left it. Empty when no run keeps records.
  std::function<void()> beforeMonthCopyOutside;
  // Puts the line in place of the record's line, as the flush of a change
  // writes it back (without a journal entry), with the pending mark and,
  // unless another write follows before anything reads them, the record's
  // cached texts; false when the id has no line.
  bool writeRecordLineOutside(int64_t id, std::string &line, bool isNew, bool refreshTexts = true);
  // writeRecordLineOutside without refreshing the texts, of a line whose
  // first "n" item is, byte for byte, the one of the line it replaces: a
  // display text still to be decoded from the line is left so (it decodes
  // the same), instead of being decoded from the old line first.
  bool writeRecordLineSameNameOutside(int64_t id, std::string &line, bool isNew);
  // The same with the record's stored name given as the line's first "n"
  // item holds it ('' without one): a class without display or description
  // function gets its texts from it, without reading the line again.
  bool writeRecordLineWithNameOutside(int64_t id, std::string &line, bool isNew, const std::string &storedName);
  // The same with the name decoded (as the getter gives it).
  bool writeRecordLineWithDisplayOutside(int64_t id, std::string &line, bool isNew, std::string_view name);
  // The same with the line the record has (written before without its
  // texts): nothing needs to be put together again.
  bool rewriteRecordLineOutside(int64_t id);
  // The same with the record's line followed by those fields ("key=value"),
  // each as fieldsToRecordLine writes a field of a record of several.
  bool appendToRecordLineOutside(int64_t id, const std::string *fields, size_t count, bool refreshTexts);
  // Makes the record current with the fields its line holds, as changed and
  // not yet written back: the next flush writes and journals it.
  bool selectRecordAsChanged(int64_t id);

 private:
  // The line the field views of id are read from. Null where there is none
  // to read, with the views' answer: true (no such line: every value is
  // empty) or false (the edit buffer holds the record's newer fields).
  const std::string *lineForViews(int64_t id, bool &answer) const;
  // Adds the line "i=<id>,c=<class>" of a new record with its index entry,
  // marked unsaved; the new id, or 0 (closed store, class 0, ids used up).
  // The line is also kept in newLine_ (for newRecordOutside's fields).
  int64_t appendNewRecordLine(uint8_t recordClass);
  // The line appendNewRecordLine wrote last, its size and where its comma
  // stands.
  struct TNewLine {
    char text[48] = {};
    uint8_t size = 0, comma = 0;
  } newLine_;
  // newRecordOutside's coded stamp field of the second last asked for and
  // user field of the user last asked for: a long import makes thousands
  // of records a second, all by one user.
  struct TOutsideFields {  // empty texts: not made yet
    int64_t second = 0, user = 0;
    double moment = 0;  // the clock's reading of that stamp, last asked for
    std::string stamp, userField;
  } outsideFields_;
  void buildIndex();
  // Of the lines last loaded into this list, one entry per line, seen as it
  // was read: the id of a line that begins with it plainly, and for a line
  // that also begins with its class and holds no active flag, that class
  // (packed into one number, see probeLine in the source); taken by the
  // check and the index walk, which then read no more of such a line. The
  // index build gives its memory back.
  const TQStringList *probedLines_ = nullptr;
  std::vector<int64_t> probed_;
  int32_t reloadInternal(bool tellBusy);
  // Asks the person what to do about a damaged or missing snapshot file and
  // does it; the result of reloadInternal after that.
  int32_t resolveDamage(bool keptOldLines, bool tellBusy);
  bool acceptDamagedFile();
  // A sound ".bak" of the snapshot file: its name and record count ('' and 0
  // when there is none, or it is damaged too).
  std::string soundBackup(int32_t &records) const;
  // The folder of the time-travel month copies and journals of this
  // database ('' when it has none).
  std::string timeTravelFolderBeside() const;
  // What a restore after damage brings back: the newest sound copy (the
  // lines in memory, the ".bak" or the newest month copy) with the journal's
  // saved states newer than it replayed over it, record by record, and the
  // whole record lines the damaged file still holds where nothing newer
  // follows them; made in memory before the person is asked.
  struct TRestorePlan {
    enum TBase : uint8_t { rbNone, rbMemory, rbBackup, rbMonthCopy };
    TBase base = rbNone;
    std::string baseFile;            // the copy started from ('' for memory)
    int32_t baseRecords = 0;
    bool journalContinues = false;   // the journal holds every change since the copy
    int32_t entries = 0;             // journal entries replayed (one per record, its newest)
    int32_t newerRecords = 0;        // records the journal brought to a newer state
    int32_t fromDamaged = 0;         // records that come back as the damaged file holds them
    int32_t records = 0;             // records after the restore
    double newestEntry = 0;          // UTC moment of the newest entry replayed; 0 none
    double gapFrom = 0;              // the journal has a known gap from this UTC moment on; 0 none
    int64_t highestUsedId = 0;       // the highest id any copy, the journal or the file used
    std::unique_ptr<TQStringList> lines;  // the restored file
  };
  // memory: the sound lines this store held before the file went bad (none
  // when it has none), with the nanosecond write time of the file they came
  // from. False when there is no sound copy to start from.
  bool planRestore(TRestorePlan &plan, const TQStringList *memory, int64_t memoryWrittenNs) const;
  bool writeRestored(const TRestorePlan &plan);
  // Files of earlier data of this database beside a missing or empty
  // snapshot: its ".bak", the month copies and journal of time travel.
  std::vector<std::string> earlierDataBeside() const;
  void checkLoadedLines(TStandardResult loadResult);
  bool lockQuietly(int32_t &token);
  struct TPendingLine {
    int64_t id;
    std::string text;
    bool isNew;
  };
  bool reapplyPending(std::vector<TPendingLine> &pending);
  void markPending(int64_t id, bool isNew);
  void clearPending();
  void reapplyPendingHeaders();
  // The index. Ids up to about twice the number of lines (every id the store
  // hands out gets a line that stays, so a sound file's ids are dense) live
  // in an array; ids far beyond that, which only a damaged or made-up file
  // has, in an ordered map. Its memory therefore follows the number of
  // lines, never the largest id.
  // A text that takes the room of a pointer while it is empty: a record of
  // a class without a description routine never has a description of its
  // own, and an import makes tens of thousands of them.
  class TOwnText {
   public:
    TOwnText &operator=(std::string &&text) {
      if (text.empty()) text_.reset();
      else if (text_) *text_ = std::move(text);
      else text_ = std::make_unique<std::string>(std::move(text));
      return *this;
    }
    TOwnText &operator=(const std::string &text) { return *this = std::string(text); }
    void clear() { text_.reset(); }
    const std::string &str() const { return text_ ? *text_ : none(); }

   private:
    static const std::string &none() {
      static const std::string empty;
      return empty;
    }
    std::unique_ptr<std::string> text_;
  };
  struct TIdSlot {
    int32_t line = -1;
    uint8_t recordClass = 0;
    uint8_t active = 0;
    // The description is the display text (a class without a description
    // routine): kept once, in display.
    uint8_t descriptionIsDisplay = 0;
    // The display text is the decoded name ("n" item) of the slot's line,
    // not decoded yet: display is taken as empty until displayOf decodes
    // it. Opening a store and replaying a journal touch far more records
    // than are ever shown. Whatever changes such a line first has the text
    // decoded from it, so the answer is the one the line gave when the
    // slot was filled.
    mutable uint8_t displayFromLine = 0;
    mutable std::string display;
    // The display text to be written anew: from now on it is its own, not
    // its line's.
    std::string &newDisplay() {
      displayFromLine = 0;
      return display;
    }
    TOwnText description;
  };
  std::vector<TIdSlot, THugePageAllocator<TIdSlot>> dense_;
  std::map<int64_t, TIdSlot> sparse_;  // only ids at or above dense_.size()
  int64_t denseLimit() const;
  const TIdSlot *findSlot(int64_t id) const;
  TIdSlot *findSlot(int64_t id);
  // The id's slot, made when missing (id >= 0).
  TIdSlot &slotFor(int64_t id);
  // Empties the index; the array is made ready for ids up to highestId.
  void resetIndex(int64_t highestId);
  template <class F>
  void forEachRecordSlot(F &&f) const;
  void computeDisplayText(int64_t id, uint8_t recordClass, const std::string &line);
  // The slot's display text, decoded from its line first when it was left
  // to be (displayFromLine).
  const std::string &displayOf(const TIdSlot &slot) const;
  // The display text of the id's slot decoded now where it was left to be:
  // called before the record's line changes other than by a write of the
  // texts.
  void settleDisplayOf(int64_t id);
  // The line put in place of the record's line at index (which stands); the
  // texts and the pending mark are the caller's.
  void placeRecordLine(int64_t id, int32_t index, std::string &line);
  // placeRecordLine with the record's pending mark.
  void putRecordLineOutside(int64_t id, int32_t index, std::string &line, bool isNew);
  // Every display text left to be decoded is decoded now: before the lines
  // the slots point into are read anew.
  void settleAllDisplays();
  // Some slot may have displayFromLine set.
  bool displaysFromLines_ = false;
  void decodedValueOfEdit(std::string &out, const std::string &key) const;
  // Flushes the current record and makes the id's record the current one,
  // its fields read from its line unless readLine is false (the caller then
  // fills them); false when the id has no line.
  bool makeCurrent(int64_t id, bool readLine);
  // No record is current and nothing is known of one: makeCurrent(0, false)
  // would change nothing.
  bool nothingCurrent() const;
  bool setFieldPlain(int64_t id, const std::string &key, const std::string &value);
  // Sets a coded value in the current record (selected by the caller).
  void setCodedField(const std::string &key, const std::string &coded);
  // Scratch text for reading a record's line into the edit record.
  std::string fieldScratch_;
  // Scratch text for a field that a value setter writes.
  std::string fieldLine_;
  // setRecordFromLine for a read-only copy, which never saves, journals or
  // looks at its file before a write-back (a time-travel replay writes back
  // tens of thousands of records in a row): the record's new line is made
  // from the given line in one pass and put in place at once, leaving the
  // lines, the index and the caches as the plain way leaves them once its
  // edit record is written back. False, with nothing changed, when the
  // store or the line needs the plain way.
  bool replaceRecordInPlace(int64_t id, std::string_view line);
  struct TReplaySpan {
    size_t begin, end;
    bool doubled;
  };
  std::vector<TReplaySpan> replaySpans_;
  // Where a replayed line's quotes and item stops stand, a bit each.
  std::vector<uint64_t> replayQuotes_, replayStops_;
  std::vector<std::string_view> replayFields_;
  std::vector<std::string> replayOwned_;
  std::string replayLine_;
  std::string replayName_;
  std::unique_ptr<TQStringList> replayList_;
  // The rooms (memory) of lines that a read-only copy's replay outgrew,
  // kept while it runs for later lines that outgrow theirs, by capacity in
  // steps of kRoomStep bytes, at most kRoomsPerClass of each. Its classes
  // exist only while such a replay runs: empty, no room is kept or taken.
  static constexpr size_t kRoomStep = 16;
  static constexpr size_t kRoomClasses = 256;  // rooms below 4 KiB
  static constexpr size_t kRoomsPerClass = 32;
  std::vector<std::vector<std::string>> replayRooms_;
  // Swaps a kept room of at least `size` bytes and less than four room
  // steps more into `room` (an empty text); false when there is none. The
  // room still holds the text it had: the caller writes over it.
  bool takeReplayRoom(std::string &room, size_t size);
  // The room takeReplayRoom would take now; null when none.
  const std::string *replayRoomFor(size_t size) const;
  // Keeps the room (a line's old text, as it is: its memory is not touched)
  // for takeReplayRoom where there is place for it; otherwise leaves it to
  // the caller, to be freed.
  void keepReplayRoom(std::string &room);
  void getPlain(std::string &out, int64_t id, const std::string &key);
  bool lockItems(std::string &refusal, TStrings *items);
  void unlockItems(TStrings *items);
  // Takes the whole database when no other workstation holds anything, else
  // just the items; false (with the refusal) when the items are held.
  bool lockAllOrItems(std::string &refusal, TStrings *items, bool &haveAll);
  // Gives back what unlockOnceSaved kept, its changes being saved.
  void releaseLocksOfSavedChanges();
  // Journals nothing for the id until resumeJournal gets the returned value.
  int64_t suppressJournalFor(int64_t id);
  void resumeJournal(int64_t oldSuppressed);
  void writeJournalFor(const std::string &lineText);
  void writeJournalEntry(int64_t id, const std::string &lineText);
  // The journal period of the first line journalled since the last
  // successful save ('' none): lines journalled in one month and saved in a
  // later one are journalled again in that one (journalPendingAgain).
  std::string pendingJournalPeriod_;
  void journalPendingAgain();
  // One time-travel entry for each pending id's line as it stands now.
  void journalPendingLines();
  // One time-travel entry (id 0, as setHeaderValue writes it) for each
  // option line changed since the last save, as it stands now.
  void journalPendingHeaders();

  // Ids whose lines were written back since the last successful save; a
  // reload puts them back on top of what it read, so an unsaved change is
  // never lost by taking in another workstation's save.
  std::vector<int64_t> pendingIds_;
  // Their marks: 1 changed, 2 new record. Ids up to the index's limit in an
  // array (a replay marks tens of thousands), others in a map.
  std::vector<uint8_t> pendingDense_;
  std::unordered_map<int64_t, uint8_t> pendingMark_;
  uint8_t &pendingMarkOf(int64_t id);
  // pendingMarkOf for an id beyond the array.
  [[gnu::noinline]] uint8_t &pendingMarkBeyond(int64_t id);
  // Option lines set since the last successful save (name, value), put back
  // by a reload in the same way.
  std::vector<std::pair<std::string, std::string>> pendingHeaders_;
  // The file this object loaded last; its absence later is an error even
  // after the database was closed and opened again.
  std::string loadedFile_;
  // Device and inode of the file as last loaded or saved: every save
  // replaces the file by a new one, so a new inode tells a change even when
  // size and time stamp look the same (coarse time stamps on a share).
  uint64_t fileDevice_ = 0;
  uint64_t fileInode_ = 0;
  void rememberFileIdentity();
  bool sameFileIdentity() const;
  // Size, last write and identity of the file are those of the last load or
  // save (false also when that cannot be told with one look).
  bool fileStampUnchanged() const;
  // The file was last found unchanged, loaded or saved while the data-folder
  // lock was held, in this hold and with no write by another store of the
  // process since: then it cannot have changed, and a reload need not look
  // at it (every flush of a change block asks).
  uint64_t verifiedHoldId_ = 0;
  uint64_t verifiedWrites_ = 0;
  TFileStamp verifiedStamp_;  // fileStamp then: setting it forces a look
  void noteFileVerified();
  bool fileVerifiedUnderLock() const;
  // Every write of the own file tells the other stores of the process; the
  // journal bytes written without a sync are synced first.
  void noteOwnFileWritten(bool syncJournals = true);
  // The lines were read again since the edit record was filled.
  bool editStale_ = true;

  // What the store knows of a record's field list beyond its fields, so that
  // a record that many others link to costs little per link instead of its
  // whole line: that its line reads as these fields, that its line is these
  // fields as written (up to a tail appended to one link list and not yet
  // written), and the ids of that link list. Valid only while the edit
  // record has not changed in another way since (changes == editChanges_).
  struct TFieldsState {
    int64_t id = 0;       // 0: nothing known
    uint64_t changes = 0;
    int32_t line = -1;    // the record's line
    bool parsed = false;  // the line reads as exactly these fields
    bool written = false; // the line is fieldsToRecordLine of the fields, but for tail
    std::string tail;     // appended to the list's field and not yet in the line
    // The link list last appended to.
    int32_t listField = -1;                // its field's index; -1: none known
    uint8_t listNumber = 0;
    std::unordered_set<int64_t> listIds;   // its elements that are ids in plain decimal
    size_t bytesAfterList = std::string::npos;  // of the written line, behind the field
  };
  TFieldsState current_;
  // Records whose fields are kept after another record was selected, as
  // they were written or read, most recently left last: selecting one again
  // takes its fields back instead of reading its line again.
  struct TParkedRecord {
    std::unique_ptr<TQStringList> fields;
    TFieldsState state;
  };
  std::list<TParkedRecord> parked_;
  // A bit for the lines of the kept records (bit line % 64), and perhaps of
  // some no longer kept: a line whose bit is off is none of theirs.
  uint64_t parkedLines_ = 0;
  static uint64_t parkedLineBit(int32_t line) { return uint64_t(1) << (uint32_t(line) & 63); }
  std::unique_ptr<TQStringList> spareFields_;
  // Raised by every change of the edit record's field list.
  uint64_t editChanges_ = 0;
  std::unique_ptr<TQStringList> newFieldList();
  // The line at the index (-1: every line) was replaced by other means than
  // writing back the current record: what was known of it is forgotten.
  void lineChanged(int32_t index);
  void setHeaderLine(const std::string &name, const std::string &value);
  void parkCurrent();
  bool unpark(int64_t id, int32_t line);
  // addLinkedId by the list's ids and an append in place; false when the
  // list's state cannot be known cheaply (the caller then goes the long way).
  bool appendLinkInPlace(int64_t id, int64_t otherId, uint8_t n);
  // The current record's line when the changed fields can be written back by
  // splicing the tail into it; -1 when the line must be written whole.
  int32_t lineForSplice() const;
  bool journalsFlushOf(int64_t id) const;
  // What the last index build found: the file's own "LastID" and the
  // highest id of its record lines.
  int64_t headerLastId_ = 0;
  int64_t highestId_ = 0;
  TSnapshotCheck check_;
  // The damaged file as found (size, time, inode), so that reloads do not
  // read and report it again until it changes.
  TFileStamp damagedStamp_;
  uint64_t damagedInode_ = 0;
  bool resolvingDamage_ = false;
  // saveState was set by damage (not by the other reasons), so that a
  // restored or sound file lifts it.
  bool saveStateFromDamage_ = false;
  // The hold of the data-folder lock in which a save failed (and was told):
  // the rest of that edit cycle does not try again.
  uint64_t failedSaveHold_ = 0;
  // True once per hold of the data-folder lock (and always outside one): a
  // failed or refused save is told once per edit cycle.
  bool firstFailureOfCycle();
  // A save did not reach the file: the journal entries held for it go.
  void journalNotSaved();
  // Entries were dropped with a save that did not reach the file: the next
  // one journals the unsaved lines again.
  bool journalAgainOnSave_ = false;
  // Record locks (items, and levels of the whole-database lock) kept for
  // changes that wait for a save.
  std::vector<std::string> itemsUntilSaved_;
  int32_t allUntilSaved_ = 0;
  // Journal lines kept for changes that wait for a save (journalOnceSaved).
  struct TLineUntilSaved {
    const void *owner;
    int64_t id;
    std::function<void()> line;
  };
  std::vector<TLineUntilSaved> linesUntilSaved_;
  // Once the changes in memory are saved: the lines kept for them.
  void journalSavedChanges();
  // Demo data refuses every save by design; that is said once per opening.
  bool demoRefusalShown_ = false;
  // A demo set laid over the database (beginGeneratedDemoData) and what it
  // switched off.
  bool demoHeld_ = false;
  bool demoAutoSave_ = true;
  int64_t demoJournalSuppressedId_ = 0;
  // Abandoned temporary files of interrupted saves were looked for.
  bool tempsCleaned_ = false;

  // The notes behind changedRecordsSince: (sequence, id) in ascending
  // sequence; nothing before changeFloor_ can be told.
  uint64_t changeSequence_ = 0;
  uint64_t changeFloor_ = 0;
  std::vector<std::pair<uint64_t, int64_t>> changeNotes_;
  mutable bool changesFollowed_ = false;
  // The running load is compared line by line with the lines it replaces
  // (noteReloadedLines), so it is no wholesale change.
  bool comparingLoad_ = false;
  void noteRecordChanged(int64_t id);
  void noteAllRecordsChanged();
  // Notes the records of every line position where before and the lines
  // now differ.
  void noteReloadedLines(const TQStringList &before);
};

// The code-page step of the value getters: text marked with byte 30 or
// holding an entity is decoded; other text that is not valid UTF-8 is read
// as Windows-1252.
void codePageToUtf8(std::string &out, const std::string &text);
void codePageToUtf8InPlace(std::string &text);
// A value as the value setters store it (entity text with "&" and the
// marker, then the position shift), and back.
std::string codeStoredValue(const std::u16string &text);
std::string decodeStoredValue(const std::string &stored);
// decodeStoredValue into out, its room reused; plain ASCII (the usual value)
// is taken over as it is.
void decodeStoredValueOf(std::string &out, std::string_view stored);
std::u16string decodeStoredValueW(const std::string &stored);
// A record's field lines as one record line, and back.
std::string fieldsToRecordLine(const TStrings *fields);
void recordLineToFields(const std::string &line, TStrings *fields);
// recordLineToFields into a list filled again and again: its lines' memory
// is used again (a field list kept from record to record).
void recordLineToFieldsReusing(const std::string &line, TQStringList &fields);
// Every "=&#30;" in a journal field back to "=" and the marker byte.
void restoreMarker(std::string &field);

void getMultiItemsDBText(std::string &out, int32_t number);
void getMultiItemsDBTextWith(std::string &out, int32_t number, const std::string &argument);
// A journal moment (UTC) as the person reads it: local "dd.mm.yyyy hh:nn:ss".
std::string localMomentText(double utc);
void showDbErrorBox(const std::string &text);
void showEditRefusedMsg(const std::string &holder, bool isSave);
void showNoExclusiveAccessMsg(const std::string &workstation);
void showSaveFailedMsg(const TMiniDB *db);
void unselectRecord(TMiniDB *db);
void flushRecord(TMiniDB *db, int64_t id);
void getNameIfActive(std::string &out, int64_t id, TMiniDB *db);
void getLinkListText(std::string &out, TMiniDB *db, int64_t id, uint8_t n);
// The ';'-separated elements of a link list's text (views into it) and the
// id each stands for: -1 where the element is not an id's own text (digits
// without a leading zero), which no id removal ever takes out.
void splitLinkList(std::string_view list, std::vector<std::string_view> &elements, std::vector<int64_t> &ids);
void linkCopy(TMiniDB *db, int64_t parentId, int64_t copyId);
// The list of a linked record that names a record of the class listing it
// in its list n: "l11" for "l10" and back (a copy and its parent), else the
// list named after the record's class.
uint8_t reverseLinkList(uint8_t n, uint8_t recordClass);

// ---- for records built outside the edit buffer ----
// A value as the value setters store a UTF-8 text (raw bytes taken as
// Windows-1252).
std::string codeStoredTextOutside(const std::string &text);
// The same into out, its room reused (text may stand in it).
void codeStoredTextOutside(std::string &out, std::string_view text);
// An element of a link list written as plain decimal, the way idText writes
// an id (no sign but "-", no leading zero, at most 18 digits): its value.
bool plainDecimalId(std::string_view text, int64_t &value);
// A field list ("key=value" items) as one record line, as fieldsToRecordLine
// writes it.
std::string fieldsToRecordLine(const std::vector<std::string> &fields);
// One field appended as fieldsToRecordLine writes it into a line (only: it
// is the line's only field); the comma before it is the caller's.
void appendRecordFieldOutside(std::string &out, std::string_view field, bool only);
// Whether fieldsToRecordLine puts the text of a field (or of a part of one:
// the answer holds byte by byte) in quotes.
bool recordFieldNeedsQuotesOutside(std::string_view text);


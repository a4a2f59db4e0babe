#pragma once
// What every importer shares: the per-class create flags, the rights of the
// record classes an import writes, the one lock guard each run holds, the
// stop request a forced logout leaves for a running import, the message pump
// of long runs, the change entries of counted keys and cylinders with the
// import journal made from them, and the matching and creation of the
// records a table row names.
//
// The lock guard (TImportLock) takes, in this order: the data-folder lock,
// the whole-database record lock (or, for importers that only read other
// workstations' locks, the test that nobody else holds one), the reload of
// the store, the deferral of the action journal and one change block of the
// store. It gives them back in the opposite order on every path, so the
// store is saved once, before the deferred journal lines are written, and
// nothing stays held after a failure or an early return. A store that cannot
// save (time travel, read-only mode, generated demo data) is refused before
// anything is taken.
//
// Matching (TImportMatcher) answers what the import's matching rules answer
// by walking the records in store order, but from indexes built once per run
// per record class: external ids, exact, upper-cased and normalised names,
// the name variants of persons, doors by building, keys, cylinders and
// groups by locking system. Each index keeps, per key, the ids in ascending
// order, so the first one is the first in store order. Every record the run
// creates or renames is indexed again at once, so later rows see it as the
// store would. The run holds the data-folder lock, so no other workstation
// can change records meanwhile.
//
// Every routine works on the global store DB.

#include <algorithm>
#include <array>
#include <map>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/DateUnit.h"
#include "platform/Memory.h"

class TField;
class TMiniDB;
class TQStringList;
class TStringList;
class TStrings;

// ---- Record classes the importers name ------------------------------------------------------

inline constexpr uint8_t kClassUser = 1;
inline constexpr uint8_t kClassBuilding = 2;
inline constexpr uint8_t kClassDoor = 3;
inline constexpr uint8_t kClassKey = 4;
inline constexpr uint8_t kClassPerson = 5;
inline constexpr uint8_t kClassCylinder = 6;
inline constexpr uint8_t kClassGroup = 7;
inline constexpr uint8_t kClassCabinet = 8;
inline constexpr uint8_t kClassKeysystem = 9;
inline constexpr uint8_t kClassBunch = 14;

// ---- Phrases ---------------------------------------------------------------------------------

// The table import's phrase table (section "ImportUnit"), shared by the
// importers: the text in the current language, "#13#" a line break.
std::string importPhrase(int32_t number);
// The same with every "%1" replaced by the value.
std::string importPhraseArg(int32_t number, const std::string &value);
// The same with "%1" and "%2" replaced (neither value read for the other).
std::string importPhraseArgs(int32_t number, const std::string &first, const std::string &second);

// ---- Text files ------------------------------------------------------------------------------

// The lines of a text file in UTF-8: by its byte-order mark, else as UTF-8
// when the bytes are valid UTF-8, else as Windows-1252. Line ends CR LF, LF
// or CR. False when the file cannot be read.
bool loadTextLinesAsUtf8(const std::string &fileName, std::vector<std::string> &lines);
// The same text whole, for readers that take its lines one at a time.
bool loadTextAsUtf8(const std::string &fileName, std::string &text);
// Hands the text's lines to `take` in order, as loadTextLinesAsUtf8 splits
// them (no line after a final line end); `take` returns false to stop.
void forEachTextLine(const std::string &text, const std::function<bool(std::string_view line)> &take);

// ---- Create flags ----------------------------------------------------------------------------

// Whether a missing record of the class may be created by a table import.
// On at start for doors, keys, persons, cylinders, groups, cabinets and key
// bunches; each run sets keys, persons, buildings, doors, cylinders and
// locking systems from its options.
extern std::array<bool, 256> importCreateFlags;
void resetImportCreateFlags();

// ---- Rights ----------------------------------------------------------------------------------

// The right that guards changing records of the class: persons 0, keys and
// key bunches 1, doors 2, buildings, cylinders, groups, cabinets and locking
// systems 3, users 4; -1 for classes no right guards.
int32_t importRightOfClass(uint8_t recordClass);
// The logged-in user holds the right (no message). -1 is always held.
bool holdsImportRight(int32_t right);
// A record of the class may be created: its create flag is on and the user
// holds its class's right.
bool mayCreateImportClass(uint8_t recordClass);
// Checks the rights before a run: every right of the list must be held. A
// refusal is shown (quiet: written to the error log); false then.
bool checkImportRights(const std::set<int32_t> &rights, bool quiet);

// ---- Stop request ----------------------------------------------------------------------------

// A forced logout or the closing main window asks a running import to stop
// after its current row; the run closes its change block, saves and tells
// the person. Cleared when the next run starts.
void requestImportStop();
bool importStopRequested();
void clearImportStop();
// True while an import holds its lock guard.
bool importRunning();

// ---- The lock guard --------------------------------------------------------------------------

class TImportLock {
 public:
  explicit TImportLock(TMiniDB *db);
  ~TImportLock();
  TImportLock(const TImportLock &) = delete;
  TImportLock &operator=(const TImportLock &) = delete;

  // Takes everything (see the file comment). allRecords: the whole-database
  // record lock; else only the test that no other workstation holds a record
  // lock. False with nothing held when a step is refused; the refusal is
  // shown unless quiet (then written to the error log). journalOnce: the
  // time-travel journal gets each record the run changed once, as it stands
  // at the run's end, instead of at each of its write-backs (a run writes a
  // record back each time it moves between a cylinder, its door and a key).
  bool acquire(bool allRecords, bool quiet, bool journalOnce = false);
  // Gives everything back; true when the store saved whatever the run
  // changed. Safe to call more than once and without acquire.
  bool release();
  bool held() const { return held_; }
  // The data-folder lock token (for store routines that give it back on a
  // refusal: pass them a nested token, see takeNestedToken).
  int32_t token() const { return token_; }
  // Why the store cannot save now ('' when it can).
  static std::string cannotSaveReason(const TMiniDB *db);

 private:
  TMiniDB *db_;
  bool held_ = false;
  bool allRecords_ = false;
  bool journalOnce_ = false;
  int64_t oldSuppressed_ = 0;  // the store's journal suppression before a journalOnce run
  int32_t token_ = 0;
};

// ---- Long runs -------------------------------------------------------------------------------

// Lets the window process its events about every 100 ms of a long run.
class TImportPump {
 public:
  TImportPump();
  // Processes pending events when 100 ms have passed since the last time;
  // true when it did.
  bool poll();

 private:
  std::chrono::steady_clock::time_point last_;
};

// Keeps the program's date order for the lifetime of the object: an import
// reads its date cells in the order chosen in its window and puts the
// program's order back on every path.
class TDateOrderGuard {
 public:
  TDateOrderGuard();
  ~TDateOrderGuard();
  TDateOrderGuard(const TDateOrderGuard &) = delete;
  TDateOrderGuard &operator=(const TDateOrderGuard &) = delete;

 private:
  char order_;
  char separator_;
  std::string displayFormat_;
  TPackedDateFormatter formatter_;
};

class TImportRecords;

// ---- Change entries and the import journal ---------------------------------------------------

// The unit's own current change entry (made on first use by beginChangeEntry).
extern TQStringList *importChangeEntry;
// One line per committed important entry (comma text of its name=value
// pairs); made by the first commit. The importer that starts a run empties it.
extern TQStringList *importChangeLines;
void clearImportChangeLines();

// Empties the entry (making it when missing), then "Class=Key" (class 4) or
// "Class=Cyl" (class 6), "k205=" and "Name=" when given.
void beginChangeEntry(TQStringList *&entry, uint8_t recordClass, const std::string &name, const std::string &k205);
// "New" = the count ("Neu" when empty), "AbsCnt" = the count, "Important" = "1".
void markNewItem(TQStringList *entry, const std::string &count);
// Stores the new count under the key and adds the difference to the second
// key's count when given; the entry (when given) gets "AbsCnt" and, when the
// count changed, "CntDiff" and "Important". Missing record, key or count:
// "Internal Error: changeCount()" and nothing changes.
void changeCount(int64_t record, const std::string &newCount, const std::string &key, const std::string &secondKey,
                 TQStringList *entry);
// The same for a record of a run's records (or the store's, through them).
void changeCount(TImportRecords &records, int64_t record, const std::string &newCount, const std::string &key,
                 const std::string &secondKey, TQStringList *entry);
// An important entry goes to the change lines (its "Important" line left
// out). An entry other than the unit's own is freed and the variable cleared.
void commitChangeEntry(TQStringList *&entry);
// "imptotal" of every key becomes "total" (plus the present total when
// adding) and "cnt" (total minus the copies handed out).
// With a run's held records: those it holds are changed there (a key is
// given to the store for the count of its copies handed out).
void applyImportedKeyTotals(bool addToExisting, TImportRecords *held = nullptr);
// "imptotal" of every cylinder becomes "ccnt" (plus the present count when
// adding); "total" is removed.
void applyImportedCylinderTotals(bool addToExisting, TImportRecords *held = nullptr);
// A text of a change entry kept as values: where its bytes stand in the
// pool all such texts share (tens of thousands of entries in a run, each
// without strings of its own). Assigning appends the text to the pool; the
// pool is emptied with the change lines.
struct TImportChangeText {
  uint32_t at = 0, size = 0;
  TImportChangeText &operator=(std::string_view text);
  std::string_view view() const;
};
// A change entry kept as its values: what the journal reads of an entry,
// without making and parsing its comma text. It gives the journal the same
// line as the comma-text entry with the same calls.
struct TImportChange {
  TImportChangeText k205, name, newItem, absCount, countDiff;
  uint8_t recordClass = 0;  // a key's "Key", a cylinder's "Cyl", no text for another class
  bool important = false;
};
// The committed important entries kept as values (an importer makes the
// entry at hand at their end and takes it off again when it is not
// important: what it wrote into the pool goes with it).
class TImportChanges {
 public:
  TImportChange &emplace_back();
  void push_back(const TImportChange &entry);
  void pop_back();
  // Room for n entries and their usual texts.
  void reserve(size_t n);
  void clear();
  size_t size() const { return entries_.size(); }
  std::vector<TImportChange>::const_iterator begin() const { return entries_.begin(); }
  std::vector<TImportChange>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<TImportChange> entries_;
};
// The committed important entries; emptied with the change lines.
extern TImportChanges importChanges;
void beginChangeEntry(TImportChange &entry, uint8_t recordClass, const std::string &name, const std::string &k205);
void markNewItem(TImportChange &entry, const std::string &count);
// (noCountsYet: the record has neither count, as one the run has just
// made; they are not read.)
void changeCount(TImportRecords &records, int64_t record, const std::string &newCount, const std::string &key,
                 const std::string &secondKey, TImportChange &entry, bool noCountsYet = false);
// An important entry goes to importChanges.
void commitChangeEntry(TImportChange &entry);
// The journal table: the heading line, then one tab-separated line per
// change line and per entry of importChanges, sorted, kept in one text (no
// string per line: a list is made only for a window that shows them).
class TImportJournal {
 public:
  // The heading first.
  const std::vector<std::string_view> &lines() const { return lines_; }

 private:
  friend std::unique_ptr<TImportJournal> buildImportJournal();
  std::unique_ptr<char[]> text_;
  std::vector<std::string_view> lines_;
};
std::unique_ptr<TImportJournal> buildImportJournal();
// The same lines as a list; the caller owns it.
TStringList *buildImportJournalLines();
// The first line of every import journal.
inline constexpr const char *kImportJournalHeading = "Typ\tPosition\tBezeichnung\tNeu\tBuchung\tGesamt";
// Writes a journal as a whole file (Windows-1252 when every character fits,
// else UTF-8 with a byte-order mark); false when it could not be written.
bool saveImportJournalFile(const TStrings &lines, const std::string &fileName);
bool saveImportJournalFile(const TImportJournal &journal, const std::string &fileName);
// Shows the journal's lines as showImportJournalLines shows a list (making
// the list only when a window is there to take it).
void showImportJournalLines(const TImportJournal &journal);

// ---- Matching and creating the records of a row ----------------------------------------------

// What a row says about one record class.
struct TImportSlot {
  uint8_t recordClass = 0;
  int64_t keysystem = 0;  // locking-system code; 0 none
  int64_t building = 0;   // building id; 0 none
  std::string name;       // "n"
  std::string secondName; // "n2"
  int32_t dbId = 0;       // from a "(DbID)" column; 0 none or not a number
  std::string extId;      // from an "extID" column
  int64_t record = 0;     // the found or created record; 0 until known
};
using TImportSlots = std::array<TImportSlot, 256>;

bool isSlotGiven(const TImportSlot &slot);
// Upper case without blanks, "-", "." and "/".
std::string normalizeNameForMatch(const std::string &text);
// Both names in upper case with runs of blanks made one; equal, or equal
// after turning "Müller, Hans" into "Hans Müller" on either side, or after
// swapping the stored name's two parts around its first blank.
bool samePersonName(const std::string &storedName, const std::string &importedName);
// A new record of the class named name; 0 without class or name.
int64_t createNamedRecord(uint8_t recordClass, const std::string &name);

class TImportMatcher {
 public:
  explicit TImportMatcher(TMiniDB *db);
  ~TImportMatcher();
  TImportMatcher(const TImportMatcher &) = delete;
  TImportMatcher &operator=(const TImportMatcher &) = delete;

  // A check run only looks: a door found among the doors without building
  // is not moved into the slot's building.
  bool checkOnly = false;
  // "vorhandene Türen überschreiben, die keinem Gebäude zugeordnet sind".
  bool overwriteDoors = false;
  // The data-folder lock token of the run (see TImportLock::token).
  int32_t lockToken = 0;
  // How many records of one class the run may add (its rows): the index of
  // the class is made large enough for them at once, instead of growing
  // half-way through.
  uint8_t expectedClass = 0;
  size_t expectedNew = 0;
  // A run's held records: a new person without building is made there, and
  // the index reads the held records' names from them.
  TImportRecords *held = nullptr;

  // Keys named without a locking system, where neither the window nor the
  // table names one: when no key without locking system has the name, the
  // keys of every locking system are looked at. Found in one, that key is
  // the slot's; found in several, none is (keysystemsWithKey names them).
  bool keysInAnyKeysystem = false;

  // The record of the slot (see the matching rules in the .cpp); stored in
  // the slot; 0 when none. Finds, never changes a record.
  int64_t findSlotRecord(TImportSlot &slot);
  // The locking systems (codes, ascending) that hold a key matching the
  // slot, for a key slot without locking system; empty otherwise.
  std::vector<int64_t> keysystemsWithKey(TImportSlot &slot);
  // With the door overwrite flag: the slot's door, found among the doors
  // without building, becomes the slot's building's. A real run calls it
  // once the row has passed its checks.
  void takeDoorIntoBuilding(TImportSlot &slot);
  // The external id the record holds ('' none), a phantom record's as noted.
  std::string extIdOf(int64_t id);
  // A check run makes no record: what the real run would make (on the
  // conditions of createSlotRecord), it indexes under an id of its own
  // above the store's ids, so that the rows after it find it as they will
  // find the made record. The id (0 when none would be made).
  int64_t createPhantomRecord(TImportSlot &slot);
  // Stands for a building or locking system that a row names and the run
  // has not made yet: a negative number that no record is found under.
  int64_t placeholder() { return --lastPlaceholder_; }
  // A check run takes a building or locking-system name it would make as
  // known from now on, under its placeholder.
  void adoptPhantomBuilding(const std::string &name, int64_t id);
  void adoptPhantomKeysystem(const std::string &name, int64_t code);
  // Creates the slot's record when it has a class and a name and none was
  // found; the record (0 when none).
  int64_t createSlotRecord(TImportSlot &slot);
  // Indexes the record again after the run changed its name, external id,
  // active flag, building or locking system.
  void recordChanged(int64_t id);
  // An active building whose upper-cased display text is the upper-cased
  // trimmed name; 0 when none.
  int64_t findBuildingByName(const std::string &name);
  // The locking-system code of a name (named codes and buildings with their
  // own system, letter case ignored); 0 when unknown.
  int64_t findKeysystemByName(const std::string &name);
  // The code of a name, registering an unknown name as a new locking system.
  int64_t keysystemCodeForName(const std::string &name);

 private:
  struct TClassIndex;
  struct TKeySpec;
  TClassIndex &indexOf(uint8_t recordClass);
  // `made`: the slot the record was just made from, with its names and
  // external id as the record holds them (they are not read back then).
  void addRecord(TClassIndex &index, int64_t id, const TImportSlot *made = nullptr);
  // Puts the texts the index holds for the record (n, n2, ext) under their
  // keys in the scope.
  void putRecordKeys(TClassIndex &index, int64_t id, int64_t scope, bool active);
  // The external id of a check run's phantom record; null for any other id.
  const std::string *phantomExtId(int64_t id) const;
  void removeRecord(TClassIndex &index, int64_t id);
  int64_t scopeOf(uint8_t recordClass, int64_t id) const;
  int64_t scopeOfSlot(const TImportSlot &slot, int64_t building) const;
  int64_t matchByName(TClassIndex &index, const TImportSlot &slot, int64_t scope);
  void buildKeysystemNames();

  TMiniDB *db_;
  std::unordered_map<uint8_t, std::unique_ptr<TClassIndex>> indexes_;
  // Reused by addRecord and matchByName: the keys of one record.
  std::vector<TKeySpec> keySpecs_;
  std::vector<int64_t> foundIds_;
  bool buildingsBuilt_ = false;
  std::unordered_map<std::string, std::vector<int64_t>> buildings_;
  std::unordered_map<int64_t, std::string> buildingKeys_;
  bool keysystemsBuilt_ = false;
  std::unordered_map<std::string, int64_t> keysystems_;
  int64_t lastPlaceholder_ = 0;
  // A check run's phantom records: the first id, the next one, and their
  // external ids (from firstPhantom_ on).
  int64_t firstPhantom_ = 0, nextPhantom_ = 0;
  std::vector<std::string> phantomExtIds_;
};

// One field's value as the store's getter gives it, read from the record's
// line without making it the store's current record (peekDecodedFields for
// several); '' for an absent field or id 0.
std::string peekRecordValue(int64_t id, const std::string &key);
// The records of the class whose locking-system code is `code` (only the
// active ones when asked), in store order, as itemsOfClassWithKeysystem and
// activeItemsOfClassWithKeysystem give them, each with the decoded values of
// the keys as peekRecordValue reads them after that call (values[i *
// keyCount + k] for ids[i]); a run's held records are read from their
// fields. The store's current record ends where that call leaves it: its
// walk selects each record in turn, so the record edited before is written
// back at the first other one and the last one stays current. Here only
// those selections are made; the other records are read from their lines.
// A held record the store selects gets its line written first. A run that
// knows what a record's line holds gives `known`: true with the decoded
// values and the record's code, as they would be read.
class TImportRecords;
using TKnownRecordValues = std::function<bool(int64_t id, std::string *values, int64_t &code)>;
void peekItemsOfClassWithKeysystem(uint8_t recordClass, int64_t code, bool onlyActive, const std::string *keys,
                                   size_t keyCount, std::vector<int64_t> &ids, std::vector<std::string> &values,
                                   TImportRecords *held = nullptr, const TKnownRecordValues *known = nullptr);

// Writes one column value into the record (see writeImportValue in the
// .cpp); false when nothing was written. totalAndStock: the row gives the
// record its total and its stock, so each of the two columns sets only its
// own count instead of deriving the other.
bool writeImportValue(int64_t record, const TField *field, const std::string &text, TImportSlots &slots,
                      TImportMatcher *matcher, bool totalAndStock = false);
// setSingleLink under a data-folder lock level of its own (the store gives
// the level back when a record lock is refused).
bool setSingleLinkNested(int64_t id, int64_t other, uint8_t classOfId, uint8_t classOfOther);

// ---- Links of a long run ---------------------------------------------------------------------

// Collects the links a run makes and writes them record by record at flush:
// each record's list is read and written once, however many ids it gets (a
// master key that opens 20,000 doors would otherwise rewrite its growing
// list for every door). Both directions, as TMiniDB::link; an id already in
// a list is not added again. Until flush the links are not in the store.
class TImportLinkBatch {
 public:
  void link(int64_t id, int64_t otherId, uint8_t classOfThis, uint8_t classOfOther);
  // Only id's side: otherId into id's list of classOfOther (the caller
  // writes the other side itself, as TMiniDB::addLinkedId).
  void linkOneWay(int64_t id, int64_t otherId, uint8_t classOfOther);
  // linkOneWay for each of the others in turn (their entry found once).
  void linkOneWayAll(int64_t id, const std::vector<int64_t> &others, uint8_t classOfOther);
  // Where the entries of a list of ids stand in the batch, kept by the
  // caller for further links of the same ids (until the next flush).
  struct TPlaces {
    uint64_t flush = 0;
    std::vector<uint32_t> at;
  };
  // linkOneWay(id, otherId, classOfOther) for each id of ids in turn; the
  // places of their entries are taken from `places` when they were noted
  // there for these ids since the last flush, else found and noted (a plan
  // links the same cylinders to each key of a group).
  void linkEachOneWay(const std::vector<int64_t> &ids, int64_t otherId, uint8_t classOfOther, TPlaces &places);
  // Writes what was collected into the global store DB (a run's held
  // records through them); the batch is empty afterwards.
  void flush(TImportRecords *held = nullptr);
  bool empty() const { return entries_ == 0; }
  // Room for about that many (record, link list) entries before the next
  // flush: the look-up table is made once at its size instead of growing
  // step by step.
  void reserve(size_t entries);
  // The ids collected for that record's list, in order (none: empty); valid
  // until the batch is used again.
  const std::vector<int64_t> &pendingIds(int64_t id, uint8_t list) const;

 private:
  void add(int64_t id, uint8_t list, int64_t otherId) { append(entry(id, list), otherId); }
  // The index of the (record, list) entry, made when new (ids are never 0).
  uint32_t entry(int64_t id, uint8_t list) {
    return id == last_.id && list == last_.list ? last_.at : entryOtherThanLast(id, list);
  }
  uint32_t entryOtherThanLast(int64_t id, uint8_t list);
  // The place of the entry in slots_: its own, or the free one it would take.
  size_t slotOf(int64_t id, uint8_t list) const;
  // Every entry in its place of a table of twice the room.
  void growSlots();
  // One per (record, link list), in order of first use. Most lists get one
  // or two ids (a cylinder its groups, a key its group): those stand in the
  // entry itself; the ids after them in chunks taken from shared blocks
  // (some lists get thousands: no list of its own per entry to make, grow
  // and free). Entries and chunks lie in blocks of the size the heap
  // reuses, never moved. A chunk holds 4-byte words: an id below
  // kWideMark in one word (the store's ids), any other as kWideMark and
  // its low and high halves (a chunk of 8-byte ids would take twice the
  // fresh memory for the ids a run links).
  static constexpr uint32_t kInlineIds = 2, kChunkWords = 15, kBlockBits = 9;
  static constexpr uint32_t kWideMark = UINT32_MAX;
  struct TEntry {
    int64_t id;
    int64_t first[kInlineIds];  // its first ids
    uint32_t count;             // its ids
    uint32_t head, tail;        // its first and last chunk (count > kInlineIds)
    uint8_t list;
    uint8_t fill;               // the words in its last chunk
  };
  struct TChunk {
    uint32_t words[kChunkWords];
    uint32_t next;  // the entry's next chunk (when it has more ids)
  };
  static constexpr uint32_t kBlockMask = (1u << kBlockBits) - 1;
  TEntry &entryAt(uint32_t at) { return entryBlocks_[at >> kBlockBits][at & kBlockMask]; }
  const TEntry &entryAt(uint32_t at) const { return entryBlocks_[at >> kBlockBits][at & kBlockMask]; }
  TChunk &chunk(uint32_t at) { return blocks_[at >> kBlockBits][at & kBlockMask]; }
  const TChunk &chunk(uint32_t at) const { return blocks_[at >> kBlockBits][at & kBlockMask]; }
  [[gnu::always_inline]] void append(uint32_t at, int64_t otherId) {
    TEntry &e = entryAt(at);
    if (e.count < kInlineIds) {
      e.first[e.count++] = otherId;
      return;
    }
    if (uint64_t(otherId) < kWideMark) putWord(e, uint32_t(otherId));
    else putWide(e, otherId);
    ++e.count;
  }
  // A word after the entry's last one. (A new entry's last chunk counts as
  // full: its first chunk is taken with the first word.)
  [[gnu::always_inline]] void putWord(TEntry &e, uint32_t word) {
    if (e.fill == kChunkWords) takeChunk(e);
    chunk(e.tail).words[e.fill++] = word;
  }
  // An id of three words.
  void putWide(TEntry &e, int64_t otherId);
  // A new last chunk for the entry.
  void takeChunk(TEntry &e);
  // The entry's ids in order, into gathered_.
  const std::vector<int64_t> &gather(uint32_t at) const;
  std::vector<std::unique_ptr<TEntry[]>> entryBlocks_;
  uint32_t entries_ = 0;  // entries made
  // 1 + the index of an entry (0: a free place), in one table of open
  // addressing (a run links tens of thousands of records), hashed by the id
  // and the list.
  std::vector<uint32_t> slots_;
  std::vector<std::unique_ptr<TChunk[]>> blocks_;
  uint32_t chunks_ = 0;  // chunks taken
  mutable std::vector<int64_t> gathered_;
  // The entries of the last two adds (a run links one record to many
  // others in a row, both ways: its entry is taken again without a
  // look-up); an id of 0 is none.
  struct TRecent {
    int64_t id = 0;
    uint8_t list = 0;
    uint32_t at = 0;
  };
  TRecent last_, before_;
  uint64_t flushes_ = 1;  // counts the flushes (places noted before one are void)
};

// ---- Records a long run makes -----------------------------------------------------------

// On: runs hold their new records (TImportRecords) until they end. Off:
// every step goes to the store as it comes, the plain path the held one
// must match (the tests compare them).
extern bool importHoldsNewRecords;

// The new records of a run (a plan of 20,000 doors makes 40,000), held with
// their fields until the run ends, then each written into its line once:
// the store would otherwise write a record back and read it again whenever
// the run moves between a cylinder, its door and a key. Every call does to
// its record what the store's call of that name does; a record the run did
// not make here goes to the store itself. The store's current record is
// followed as the plain calls would move it, so each flush they would make
// gives the same time-travel journal entry at the same place. A caller that
// selects a record through the store directly calls leave() first; one that
// makes a record of the store's own calls newStoreRecord instead.
class TImportRecords {
 public:
  explicit TImportRecords(TMiniDB &store);
  ~TImportRecords();
  TImportRecords(const TImportRecords &) = delete;
  TImportRecords &operator=(const TImportRecords &) = delete;

  int64_t newRecord(uint8_t recordClass);
  // Room for that many new records.
  void reserve(size_t records) {
    reserveAdvised(records_, records);
    reserveAdvised(byId_, records);
  }
  bool holds(int64_t id) const { return record(id) != nullptr; }
  // Asks the processor to fetch the held record (line: also its line's
  // first bytes, once the record itself has come) for a use soon after.
  void prefetch(int64_t id, bool line) const;
  // What setting a field needs to know of its key: the bits of its text
  // up to a first "=" (see keyBits in the .cpp: ASCII letters without
  // case, two bits of a hash of its bytes), and whether it is plain (holds
  // neither "=" nor a byte the line writer quotes: codes 0 to 32, a double
  // quote, a comma).
  struct TKeyFacts {
    uint64_t bits = 0;
    bool plain = true;
    static constexpr uint32_t hashStart = 2166136261u;
    static constexpr uint32_t hashStep(uint32_t h, char c) { return (h ^ (uint8_t(c) | 0x20u)) * 16777619u; }
    static constexpr uint64_t bitsOf(uint32_t h) {
      return (uint64_t(1) << (h & 63)) | (uint64_t(1) << ((h >> 16) & 63));
    }
    [[gnu::always_inline]] constexpr explicit TKeyFacts(std::string_view key) {
      uint32_t h = hashStart;
      // (Unrolled, the walk over a literal key is worked out when compiling.)
#pragma GCC unroll 8
      for (const char c : key) {
        if (c == '=') {
          plain = false;
          break;
        }
        if (uint8_t(c) <= 32 || c == '"' || c == ',') plain = false;
        h = hashStep(h, c);
      }
      bits = bitsOf(h);
    }
  };
  // (Keys as views: the importers name them as literals, tens of thousands
  // of times a run; what a field's setting needs to know of its key is
  // then worked out where the call is made.)
  // (The text as a view: an importer gives the fields of its file where
  // they stand, without a string made for each.)
  [[gnu::always_inline]] void setValue(int64_t id, std::string_view key, std::string_view text) {
    setValue(id, key, TKeyFacts(key), text);
  }
  void setIntValue(int64_t id, std::string_view key, int64_t number) { setValue(id, key, std::to_string(number)); }
  void deleteValue(int64_t id, std::string_view key);
  // For a held record whose field holds a value: that value decoded, as
  // peek reads it, and the field taken out, as deleteValue takes it, with
  // one look-up. False, with nothing done, for a record not held and a
  // field absent or empty.
  bool takeValue(int64_t id, std::string_view key, std::string &value);
  void setKeysystemCode(int64_t id, int64_t code);
  void addLinkedId(int64_t id, int64_t otherId, uint8_t list);
  void addLinkedIds(int64_t id, const std::vector<int64_t> &others, uint8_t list);
  // The value as the store's getter gives it.
  std::string getValue(int64_t id, const std::string &key);
  // Decoded values as peekDecodedFields reads them, never moving the
  // current record.
  void peek(int64_t id, const std::string *keys, std::string *values, size_t count) const;
  std::string peek(int64_t id, const std::string &key) const;
  // The stored (coded) text, as TMiniDB::peekPlain reads it.
  std::string peekStored(int64_t id, const std::string &key) const;
  // The store is about to select a record of its own.
  void leave();
  // A record the store makes as its own (TMiniDB::newRecord), in the
  // store's order: its line is added before the record that waits for its
  // flush is written back, so a month copy made at that flush holds it.
  // The new record is the store's current one.
  int64_t newStoreRecord(uint8_t recordClass);
  // The held record the store's steps would have as the current one; 0
  // when that is the store's own.
  int64_t current() const { return storeSelected_ ? 0 : current_; }
  // Writes every changed record into its line for readers of the lines (a
  // later write of the record follows); the records stay held.
  void writeLines();
  // The same for that record only (nothing when it is not held).
  void writeLineFor(int64_t id);
  // Gives the record to the store as it stands: written into its line and,
  // when it is the current one, the store's current record (changed when
  // not yet written back). Later calls for it go to the store.
  void handOver(int64_t id);
  // Writes every changed record into its line; the current one stays the
  // store's current record, changed, for the flush that ends the edit. The
  // records are then the store's own.
  void writeAll();

 private:
  // One field of a held record's line: how many bytes its item takes there
  // (with its quotes when quoted). A line is its items with one comma
  // between each two, so where an item starts follows from those before it.
  struct TItem {
    uint32_t bits = 0;  // size << 1 | quoted
    static TItem of(size_t size, bool quoted) { return TItem{uint32_t(size) << 1 | uint32_t(quoted)}; }
    uint32_t size() const { return bits >> 1; }
    bool quoted() const { return (bits & 1) != 0; }
  };
  // A field found in a record: its item's index (-1: none) and where the
  // item starts in the line.
  struct TFound {
    int32_t index = -1;
    uint32_t start = 0;
    explicit operator bool() const { return index >= 0; }
  };
  // The room that held lines are cut from: blocks, each line's bytes in
  // one place of them (a line that outgrows its place moves to a larger
  // one, the old place left unused). Tens of thousands of records would
  // otherwise each take and give back blocks of their own as their lines
  // grow, and the lines a run makes one after another lie apart.
  // (Blocks are small enough to come from the heap: given back while the
  // last pass turns the lines into the store's strings, they hold those
  // strings instead of fresh memory.)
  class TLineRoom {
   public:
    // n bytes (a multiple of 8), valid until clear; block gets the number
    // of the block they lie in.
    char *take(size_t n, uint32_t &block) {
      if (n > left_ || n > kBlock / 4) return takeMore(n, block);
      char *at = next_;
      next_ += n;
      left_ -= n;
      block = last_;
      return at;
    }
    // True when the place of `room` bytes at `at` is the last one taken
    // and the block has n bytes more behind it, which it then takes.
    bool extendLast(const char *at, size_t room, size_t n);
    // For a last pass over the lines: each block is given back once every
    // place counted in it has been let go. Places are counted first (with
    // the blocks no place is counted in given back then), then let go.
    void countPlace(uint32_t block) { ++blocks_[block].places; }
    void releaseUncounted();
    void letGo(uint32_t block) {
      if (--blocks_[block].places == 0) blocks_[block].bytes.reset();
    }
    void clear();

   private:
    static constexpr size_t kBlock = size_t(1) << 16;
    // take() beyond the last block's free part, or a long line.
    char *takeMore(size_t n, uint32_t &block);
    struct TBlock {
      std::unique_ptr<char[]> bytes;
      size_t places = 0;  // (counted for the last pass)
    };
    std::vector<TBlock> blocks_;
    char *next_ = nullptr;  // the free part of the last block
    size_t left_ = 0;
    uint32_t last_ = 0;  // that block's number
  };
  // A line's bytes and its items in one place of the shared room: the
  // bytes from its start, the items from its end backwards (the last item
  // first). A field is added with two copies, where a string's appends
  // each ask about room and size; take() gives the line as a string of
  // its own.
  class TLine {
   public:
    std::string_view view() const { return {bytes_, size_}; }
    size_t size() const { return size_; }
    // The first n bytes of a line that has none yet (and no room), to be
    // written by the caller, in a place of `room` bytes (a multiple of 8,
    // room for the fields that follow and their items).
    char *start(TLineRoom &lineRoom, size_t n, size_t room) {
      room_ = uint32_t(std::max(room, roomFor(n, 0)));
      bytes_ = lineRoom.take(room_, block_);
      size_ = uint32_t(n);
      return bytes_;
    }
    // n more bytes at the end, to be written by the caller, with room for
    // newItems more items (addItem: for a field whose item is added next).
    char *grow(TLineRoom &room, size_t n, size_t newItems = 0) {
      if (size_ + n + kItem * (size_t(items_) + newItems) > room_) makeRoom(room, n, newItems);
      char *at = bytes_ + size_;
      size_ += uint32_t(n);
      return at;
    }
    void append(TLineRoom &room, std::string_view text) {
      if (!text.empty()) std::memcpy(grow(room, text.size()), text.data(), text.size());
    }
    // The n bytes at `at` become the text.
    void replace(TLineRoom &room, size_t at, size_t n, std::string_view text) {
      const size_t tail = size_ - at - n;
      if (text.size() > n) grow(room, text.size() - n);
      else size_ -= uint32_t(n - text.size());
      char *p = bytes_;
      std::memmove(p + at + text.size(), p + at + n, tail);
      if (!text.empty()) std::memcpy(p + at, text.data(), text.size());
    }
    // The bytes from n on are dropped (n at most the size).
    void cut(size_t n) { size_ = uint32_t(n); }
    // The line and its items emptied (the place stays).
    void clear() { size_ = items_ = 0; }
    // The line, emptied here. (The store keeps it while the file is open:
    // a string of the line's own length.)
    std::string take() {
      std::string line(view());
      size_ = 0;
      return line;
    }

    size_t items() const { return items_; }
    TItem item(size_t i) const {
      TItem t;
      std::memcpy(&t, itemAt(i), kItem);
      return t;
    }
    void setItem(size_t i, TItem t) { std::memcpy(itemAt(i), &t, kItem); }
    void pushItem(TLineRoom &room, TItem t) {
      if (size_ + kItem * (size_t(items_) + 1) > room_) makeRoom(room, 0, 1);
      setItem(items_++, t);
    }
    void addItem(TItem t) { setItem(items_++, t); }
    // The items after the i-th take its place.
    void eraseItem(size_t i) {
      if (i + 1 < items_) std::memmove(itemAt(items_ - 2), itemAt(items_ - 1), kItem * (items_ - 1 - i));
      --items_;
    }
    // What the place holds now: line and items.
    size_t need() const { return size_ + kItem * size_t(items_); }
    // The room for n bytes and that many items (a multiple of 8).
    static size_t roomFor(size_t n, size_t items) { return (n + kItem * items + 7) & ~size_t(7); }
    // Where the line and its items end: the first bytes a field added
    // next is written to, the last item.
    const char *end() const { return bytes_ + size_; }
    const char *lastItem() const { return items_ ? itemAt(items_ - 1) : bytes_ + room_ - kItem; }
    uint32_t block() const { return block_; }

   private:
    static constexpr size_t kItem = sizeof(TItem);
    char *itemAt(size_t i) const { return bytes_ + room_ - kItem * (i + 1); }
    // (Apart from grow, which every field added passes through.) Room for
    // n more bytes and that many more items.
    void makeRoom(TLineRoom &room, size_t n, size_t items);
    char *bytes_ = nullptr;
    uint32_t size_ = 0, room_ = 0;
    uint32_t items_ = 0;
    uint32_t block_ = 0;  // the room's block holding the place
  };
  struct TRecord {
    int64_t id = 0;
    uint64_t keyBits = 0;      // the bits of their keys (see keyBits in the .cpp)
    // The record's line as the store writes it from the fields the edit
    // buffer would hold, kept as it changes, with its fields in order (the
    // items): giving it to the store needs nothing put together.
    TLine line;
    bool changed = false;
    bool textsStale = false;  // written without its cached texts
    bool lineWritten = false; // the store's line is this line (since the last change)
    // The name as the getter reads it from the first "n" item, when known
    // without decoding that item (set as plain text): the bytes of names_
    // from nameAt on.
    bool nameKnown = false;
    // A key holding "=" was set: it adds a field each time, which a plain
    // key's look-up may meet besides that key's own.
    bool keySigned = false;
    uint32_t nameAt = 0, nameSize = 0;
  };
  TRecord *record(int64_t id) { return const_cast<TRecord *>(static_cast<const TImportRecords *>(this)->record(id)); }
  // (In place: every step looks its record up.)
  const TRecord *record(int64_t id) const {
    if (id != 0 && id == lastId_) return &records_[lastIndex_];
    const int32_t index = indexOf(id);
    if (index < 0) return nullptr;
    lastId_ = id;
    lastIndex_ = size_t(index);
    return &records_[size_t(index)];
  }
  // Moves the current record to a held one, as selecting it would.
  TRecord &touch(int64_t id);
  // What the store's flush of the current record would add to the
  // time-travel journal (and the month copy it may make), once per change.
  void flushCurrent() {
    if (current_ != 0 && currentDirty_) journalCurrent();
  }
  void journalCurrent();
  // Writes every changed record whose line is behind it, with its texts,
  // before a month copy is taken from the lines.
  void writeLinesForMonthCopy();
  // last: the records are not kept afterwards.
  void writeChanged(bool refreshTexts, bool last = false);
  bool setField(TRecord &r, std::string_view key, std::string_view value);
  // The record's line changed: written back at its flush, and again before
  // a month copy.
  void markChanged(TRecord &r) {
    r.changed = true;
    r.lineWritten = false;
    currentDirty_ = true;
  }
  // setValue with what it needs of the key.
  void setValue(int64_t id, std::string_view key, const TKeyFacts &facts, std::string_view text);
  // setField of the coded text for a field of a plain key that the record
  // cannot hold yet (as its key bits tell): nothing for an empty text; text
  // of plain bytes coded and checked in one pass at the line's end (and
  // quoted there as the line writer quotes it). False, with nothing done,
  // for any other (setField's way then).
  [[gnu::always_inline]] inline bool setAbsentField(TRecord &r, std::string_view key, const TKeyFacts &facts, std::string_view text);
  // The field just put at the line's end from `start` on (without quotes)
  // quoted there, its item added.
  void quoteLastField(TRecord &r, size_t start, size_t size, size_t keySize);
  // A field the record does not hold, whose key (bits: its bits) and value
  // the line writer does not quote, put at the line's end as it stands.
  void appendPlainField(TRecord &r, std::string_view key, std::string_view value, uint64_t bits);
  // The link list "l<list>" of that one id put at the line's end, for a
  // record without it.
  void appendLinkField(TRecord &r, uint8_t list, int64_t otherId);
  // The text of a new link list of the record id: the ids but 0 and id
  // itself, each once, in their order ("" for none); valid until the next
  // (and until scratch_ is used again).
  std::string_view newLinkList(int64_t id, const std::vector<int64_t> &others);
  // setValue's other ways: for a record not held, and through setField.
  [[gnu::noinline]] void setStoreValue(int64_t id, std::string_view key, std::string_view text);
  [[gnu::noinline]] void setCodedField(TRecord &r, std::string_view key, std::string_view text);
  // A key that may stand for the first "n" item (keys are short: looked
  // through byte by byte).
  static bool mayBeName(std::string_view key) {
    if (key.size() == 1) return (key[0] | 0x20) == 'n';
    for (const char c : key)
      if (c == '=') return true;
    return false;
  }
  // The field "key=...", none when absent; bits gets the key's.
  TFound fieldIndex(const TRecord &r, std::string_view key, uint64_t &bits) const;
  TFound fieldIndex(const TRecord &r, std::string_view key) const;
  // The same field, looked for from the line's last item back (a field
  // that stands near the end: the same answer, fewer items read).
  TFound fieldIndexFromEnd(const TRecord &r, std::string_view key, uint64_t &bits) const;
  TFound fieldIndexFromEnd(const TRecord &r, std::string_view key) const;
  // The field's text as the edit buffer holds it ("key=value"): a view of
  // the line, or of `temp` for a quoted one.
  std::string_view fieldText(const TRecord &r, TFound field, std::string &temp) const;
  // The item's bytes in the line become those of the field text (quoted as
  // the line writer quotes it); items after it move.
  void replaceItem(TRecord &r, TFound field, std::string_view text);
  void appendItem(TRecord &r, std::string_view field);
  // The item goes from the line with the comma before it (the first one:
  // after it); the record is changed.
  void eraseItem(TRecord &r, TFound field);
  // An item without quotes whose field's value gets text added at its end
  // that needs no quotes either (a link list extended).
  void extendItem(TRecord &r, TFound field, std::string_view key, std::string_view added);
  // Writes the record's line (with its cached texts when asked); `last`:
  // the record is not kept afterwards (its line is handed over).
  void writeLine(TRecord &r, bool refreshTexts, bool last = false);
  TMiniDB &store_;
  bool hold_ = true;  // false: every call goes straight to the store
  // The store's hook before month copies as it was before this run.
  std::function<void()> outerBeforeMonthCopy_;
  TLineRoom lineRoom_;  // the held lines' bytes
  std::vector<TRecord> records_;
  // The names of the records that know theirs, one after another.
  std::string names_;
  // The name kept for the record (false when there is no room for it:
  // whatever the run's names come to, they are counted in 32 bits).
  bool keepName(TRecord &r, std::string_view name) {
    if (names_.size() + name.size() > UINT32_MAX) return false;
    r.nameAt = uint32_t(names_.size());
    r.nameSize = uint32_t(name.size());
    names_.append(name);
    return true;
  }
  // The room a new record of each class takes: what the last one made
  // before it held (the fields of its kind an importer sets), with some to
  // spare; the index of that record (-1: none yet).
  std::array<uint32_t, 256> classRoom_;
  std::array<int32_t, 256> lastOfClass_;
  // (Before one of the class is made: what a short record needs.)
  static constexpr uint32_t kDefaultRoom = 192;
  // (One record of a long list makes the next of its class no larger.)
  static constexpr size_t kLearnedRoomAtMost = 1024;
  // The index into records_ of each id from firstId_ on (-1: none held).
  // The store gives a run's new records ids one after another, so the ids
  // held lie close together.
  std::vector<int32_t> byId_;
  int64_t firstId_ = 0;
  // The index into records_ of that id (-1: not held).
  int32_t indexOf(int64_t id) const {
    if (id < firstId_ || firstId_ == 0 || uint64_t(id - firstId_) >= byId_.size()) return -1;
    return byId_[size_t(id - firstId_)];
  }
  // The record last looked up (a run works on one record for several calls).
  mutable int64_t lastId_ = 0;
  mutable size_t lastIndex_ = 0;
  int64_t current_ = 0;         // the held record the store would have current; 0 none
  bool currentDirty_ = false;
  bool storeSelected_ = true;   // the store's own current record may be set
  // A coded value or link list being made, its room kept from call to call
  // (setValue and addLinkedIds with its newLinkList, neither calling the
  // other).
  std::string scratch_;
  // The text newLinkList makes of few or rising ids, its room kept from
  // call to call.
  std::unique_ptr<char[]> listText_;
  size_t listTextRoom_ = 0;
  // The digits of the locking-system code last set (setKeysystemCode).
  int64_t codeOfText_ = 0;
  std::string codeText_;
  // A field being made (setField, addLinkedId) or a stored name given to
  // the store (writeLine); a field quoted (appendItem, replaceItem).
  std::string keyValue_, field_;
  // The stamp and user fields of the last new record, and their part of its
  // line ("cd=...,cu=...") with its items and key bits.
  std::string newStamp_, newUser_;
  std::string newTail_;
  std::vector<TItem> newTailItems_;
  uint64_t newTailBits_ = 0;
  // A quoted item's field text read back (fieldText).
  mutable std::string quotedField_;
};

// Takes records out of everything they are linked with, as
// TMiniDB::deactivateRecord and TMiniDB::deleteRecord do, on a store of many
// links. Those routines edit the record, then the other record, then both
// again for the link values, link by link: 50,000 persons linked to a few
// hundred buildings make the store switch its current record (writing the
// edited one back) half a million times. Here the record's own side is done
// at once and the other records' side is collected and applied to each of
// them in one go: before the record itself is deactivated, deleted or read
// through this batch (settle), and for all of them at the end (settleAll).
// Each record gets the same edits as before in the same order; they only
// remove list entries and link values, so edits of different records do not
// depend on each other. Link lists whose entries are not plain ids, and
// links of a record to itself, are left to the store's own routine.
// Until settled, other records still list the removed ones: a caller that
// reads other records' link lists of the removed records' class (or their
// copy lists), or their link values, settles those records (or all) first.
class TLinkRemovalBatch {
 public:
  explicit TLinkRemovalBatch(TMiniDB &store) : store_(store) {}
  bool deactivateRecord(int64_t id);
  bool deleteRecord(int64_t id);
  // Applies what the removals of other records left for this one.
  void settle(int64_t id);
  void settleAll();

 private:
  void takeOwnSide(int64_t id, bool includeClass66);
  struct TEdit {
    int64_t removed;  // the record taken out
    uint8_t list;     // the link list it stands in
  };
  // What removeLinkedId and removeLinkValues (one way) would do for each
  // edit in turn, with each link list of the record rewritten once.
  void applyRemovals(int64_t id, const std::vector<TEdit> &edits);
  TMiniDB &store_;
  std::unordered_map<int64_t, std::vector<TEdit>> pending_;
};

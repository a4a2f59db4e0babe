#include "exchange/ImportKwd2015Unit.h"

#include <algorithm>
#include <cstring>
#include <deque>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <unordered_map>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "exchange/BookingUnit.h"
#include "exchange/FileBudgetUnit.h"
#include "exchange/ImportCommon.h"
#include "handover/RecordPeekUnit.h"
#include "exchange/ImportUnit.h"
#include "platform/Codepages.h"
#include "platform/RtlDate.h"

namespace {

TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("ImportKwdUnit", 0);
  table->addPhrase("Unbekannte Satzart \"%1\" gefunden.", 1);
  table->addPhrase("Bitte senden Sie Ihre KWD-Datei zur Prüfung an Quelm.", 2);
  table->addPhrase("Der Import wird trotzdem fortgesetzt.", 3);
  table->addPhrase("Die KWD-Datei wird geprüft.", 5);
  table->addPhrase("Gebäude werden nicht importiert", 6);
  table->addPhrase("Ladefehler!#13#Der Importvorgang konnte nicht gestartet werden.", 7);
  table->addPhrase("Die KWD-Datei wird importiert.", 8);
  table->addPhrase("Die KWD-Datei wurde unvollständig importiert.", 9);
  table->addPhrase("Die KWD-Datei wurde nicht importiert.", 10);
  table->addPhrase("Anlage ohne ID", 11);
  table->addPhrase("Schließgruppe ohne Namen", 12);
  table->addPhrase("Datensatzlänge übersteigt Feldanzahl", 13);
  table->addPhrase("Unbenannt", 14);
  table->addPhrase("uneindeutige Zylinder:", 15);
  table->addPhrase("Aufträge werden nicht importiert", 16);
  table->addPhrase("%1 Zylinder mit unbekannter Schließgruppe werden nicht importiert, Positionen:", 18);
  table->addPhrase("%1 Schlüssel ohne bekannte Schließgruppe werden nicht importiert:", 19);
  table->addPhrase("%1 Datensätze werden nicht importiert, weil ihre Anzahl keine ganze Zahl von 0 bis 1000000 ist:", 20);
  return table;
}

constexpr size_t kNamedAtMost = 10;
constexpr int32_t kMaxFields = 60;

std::string text(int32_t number) { return phrases()->getLngStr(number).text; }
std::string textCR(int32_t number) {
  std::string t = text(number);
  replaceLineBreakMarks(t, "\r");
  return t;
}

// A count of pieces is a whole number from 0 to kMaxImportedCount.
bool isPieceCount(std::string_view t) {
  int64_t v = 0;
  return parseWholeNumber(t, v) && v >= 0 && v <= kMaxImportedCount;
}

int64_t intOr0(const std::string &t) { return wholeNumberOr(t, 0); }

// A position of digits alone (nearly every one) gives kwdPositionDigits
// from its first digit that is no leading zero: digits gets that part of
// it. False for any other text.
bool digitsAloneOf(std::string_view text, std::string_view &digits) {
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  size_t zeros = 0;
  while (zeros + 1 < text.size() && text[zeros] == '0') ++zeros;
  digits = text.substr(zeros);
  return true;
}

using TIdList = std::vector<int64_t>;

void addSorted(TIdList &ids, int64_t id) {
  auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at == ids.end() || *at != id) ids.insert(at, id);
}

// Ids in ascending order, the first held without a list of its own: most
// names of a plan name one door or cylinder.
struct TNamedIds {
  int64_t first = 0;
  TIdList rest;
  void add(int64_t id) {
    if (first == 0 || id == first) {
      first = id;
    } else if (id < first) {
      rest.insert(rest.begin(), first);
      first = id;
    } else {
      addSorted(rest, id);
    }
  }
  template <class Take>
  int64_t findFirst(Take take) const {
    if (first && take(first)) return first;
    for (int64_t id : rest)
      if (take(id)) return id;
    return 0;
  }
};

// A text's hash, eight bytes at a time, the last up to eight read as two
// overlapping halves (or three bytes of a shorter rest, which cover it),
// with the length and the seed; mixed so that both the low bits (a table's
// slot) and the upper half (kept in the slot) depend on every byte.
inline uint64_t hashOfText(std::string_view key, uint64_t seed = 0) {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xFF51AFD7ED558CCDull, k3 = 0xC4CEB9FE1A85EC53ull;
  const char *p = key.data();
  size_t n = key.size();
  uint64_t h = (k1 ^ seed) ^ (uint64_t(n) * k2);
  for (; n > 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * k2;
    h ^= h >> 32;
  }
  uint64_t w = 0;
  if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    w = (uint64_t(first) << 32) | last;
  } else if (n > 0) {
    w = (uint64_t(uint8_t(p[0])) << 16) | (uint64_t(uint8_t(p[n / 2])) << 8) | uint8_t(p[n - 1]);
  }
  h = (h ^ w) * k2;
  h ^= h >> 33;
  h *= k3;
  return h ^ (h >> 33);
}

// Texts (views the owner keeps) to values, found through one table of open
// addressing: a plan's tens of thousands of positions and names are each
// found with a probe or two in a small block of memory, not by a walk through
// nodes spread over it. The table holds the upper half of each text's hash
// and its entry's number; the entries stand one after another as added.
// Nothing walks the table, so where a text stands shows nowhere.
template <class V>
class TViewTable {
 public:
  // Room for that many texts; an empty table takes it when its first text
  // is added (one that stays empty takes none).
  void reserve(size_t count) {
    if (slots_.empty()) {
      planned_ = count;
      return;
    }
    entries_.reserve(count);
    if (count * 2 > slots_.size()) rehash(count * 2);
  }
  const V *find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const uint64_t slot = slots_[slotOf(key, hashOf(key))];
    return slot ? &entries_[uint32_t(slot) - 1].value : nullptr;
  }
  V *find(std::string_view key) { return const_cast<V *>(static_cast<const TViewTable *>(this)->find(key)); }
  // Adds a text not in the table.
  V &add(std::string_view key, V value) {
    roomForOneMore();
    const uint64_t hash = hashOf(key);
    slots_[slotOf(key, hash)] = (hash & kHigh) | uint64_t(entries_.size() + 1);
    entries_.push_back(TEntry{key, std::move(value)});
    return entries_.back().value;
  }
  // The text's value, or a new one added with the text keep(key) gives
  // (looked for once).
  template <class Keep>
  V &findOrAdd(std::string_view key, Keep keep) {
    return entries_[entryOf(key, keep)].value;
  }
  // The same, giving the number of the text's entry (it keeps its number
  // while others are added).
  template <class Keep>
  uint32_t entryOf(std::string_view key, Keep keep) {
    roomForOneMore();
    const uint64_t hash = hashOf(key);
    uint64_t &slot = slots_[slotOf(key, hash)];
    if (slot) return uint32_t(slot) - 1;
    slot = (hash & kHigh) | uint64_t(entries_.size() + 1);
    entries_.push_back(TEntry{keep(key), V()});
    return uint32_t(entries_.size() - 1);
  }
  V &valueAt(uint32_t entry) { return entries_[entry].value; }
  bool empty() const { return entries_.empty(); }

 private:
  static constexpr uint64_t kHigh = 0xffffffff00000000ull;
  struct TEntry {
    std::string_view key;
    V value;
  };
  static uint64_t hashOf(std::string_view key) { return hashOfText(key); }
  void roomForOneMore() {
    if ((entries_.size() + 1) * 2 <= slots_.size()) return;
    if (slots_.empty()) entries_.reserve(planned_);
    rehash(std::max<size_t>({16, slots_.size() * 2, planned_ * 2}));
  }
  // The text's slot, or the free one it would take.
  size_t slotOf(std::string_view key, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots_[at];
      if (slot == 0) return at;
      if ((slot & kHigh) == (hash & kHigh) && entries_[uint32_t(slot) - 1].key == key) return at;
    }
  }
  void rehash(size_t wanted) {
    size_t size = 16;
    while (size < wanted) size *= 2;
    if (size <= slots_.size()) return;
    slots_.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const uint64_t hash = hashOf(entries_[i].key);
      size_t at = size_t(hash) & mask;
      while (slots_[at]) at = (at + 1) & mask;
      slots_[at] = (hash & kHigh) | uint64_t(i + 1);
    }
  }
  std::vector<uint64_t> slots_;  // a power of two of them, at most half used; 0: free
  std::vector<TEntry> entries_;
  size_t planned_ = 0;  // texts an empty table makes room for with its first
};

// Copies of texts, kept until the pool ends: cut one after another from
// large blocks (a plan's tens of thousands of names are given back at once,
// not one by one).
class TTextPool {
 public:
  TTextPool() = default;
  TTextPool(const TTextPool &) = delete;
  TTextPool &operator=(const TTextPool &) = delete;
  // A copy of the text ('' for an empty one: no room taken).
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > left_) moreRoom(text.size());
    char *at = next_;
    std::memcpy(at, text.data(), text.size());
    next_ += text.size();
    left_ -= text.size();
    return std::string_view(at, text.size());
  }

 private:
  void moreRoom(size_t n) {
    const size_t size = std::max<size_t>(n, size_t(64) << 10);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  std::vector<std::unique_ptr<char[]>> blocks_;
  char *next_ = nullptr;
  size_t left_ = 0;
};

// Doors or cylinders by position ("k205", the first record of each) and by
// name. The texts live in the index's own memory pool: a plan's tens of
// thousands of names are given back at once, not one by one.
class TPositionIndex {
 public:
  TPositionIndex() = default;
  TPositionIndex(const TPositionIndex &) = delete;
  TPositionIndex &operator=(const TPositionIndex &) = delete;
  // Room for that many records, taken by each table when its first text
  // is added: a plan whose positions all differ files no position of a
  // record the import makes, and most of the time no name either.
  void reserve(size_t count) {
    byK205_.reserve(count);
    byName_.reserve(count);
  }
  // Where the look-ups for a record left its position and name: the
  // entry of each text looked for, made (without records) when it was new,
  // so that adding the record after them looks for neither again.
  struct TPlace {
    static constexpr uint32_t kNone = 0xffffffffu;
    uint32_t position = kNone, name = kNone;
    std::string_view positionText, nameText;
  };
  // (place: the look-ups for the record before it, or null; a text is
  // taken from there when given as the very view looked for.)
  void add(std::string_view position, std::string_view name, int64_t id, const TPlace *place = nullptr) {
    auto same = [](std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); };
    if (!position.empty()) {
      // (The first record of a position keeps it.)
      int64_t &first = place && place->position != TPlace::kNone && same(place->positionText, position)
                           ? byK205_.valueAt(place->position)
                           : byK205_.findOrAdd(position, kept());
      if (first == 0) first = id;
    }
    (place && place->name != TPlace::kNone && same(place->nameText, name) ? byName_.valueAt(place->name)
                                                                           : byName_.findOrAdd(name, kept()))
        .add(id);
  }
  // The first record of the position (0 none; an entry without records
  // reads as none).
  int64_t atPosition(std::string_view position, TPlace &place) {
    // (No position known: nothing to look for, or to note.)
    if (byK205_.empty()) return 0;
    place.position = byK205_.entryOf(position, kept());
    place.positionText = position;
    return byK205_.valueAt(place.position);
  }
  // The records of the name (none: first is 0).
  const TNamedIds &named(std::string_view name, TPlace &place) {
    // (No name known: nothing to look for, or to note.)
    static const TNamedIds none;
    if (byName_.empty()) return none;
    place.name = byName_.entryOf(name, kept());
    place.nameText = name;
    return byName_.valueAt(place.name);
  }

 private:
  struct TKept {
    TTextPool *pool;
    std::string_view operator()(std::string_view text) const { return pool->keep(text); }
  };
  TKept kept() { return TKept{&pool_}; }
  TTextPool pool_;  // before the tables: it outlives them
  TViewTable<int64_t> byK205_;
  TViewTable<TNamedIds> byName_;
};

// Texts to values, the texts kept in the table's own pool and the values
// where they were put (a value found stays where it is while others are
// added).
template <class V>
class TKeptTextTable {
 public:
  const V *find(std::string_view key) const {
    const uint32_t *at = table_->find(key);
    return at ? &values_[*at] : nullptr;
  }
  // Adds a text not in the table.
  V &add(std::string_view key, V value) {
    values_.push_back(std::move(value));
    table_->add(pool_->keep(key), uint32_t(values_.size() - 1));
    return values_.back();
  }
  // Room for that many texts, taken when the first is added (a table that
  // stays empty takes none).
  void reserve(size_t count) { table_->reserve(count); }
  bool empty() const { return values_.empty(); }
  void clear() {
    table_ = std::make_unique<TViewTable<uint32_t>>();
    values_.clear();
    pool_ = std::make_unique<TTextPool>();
  }

 private:
  std::unique_ptr<TTextPool> pool_ = std::make_unique<TTextPool>();
  std::unique_ptr<TViewTable<uint32_t>> table_ = std::make_unique<TViewTable<uint32_t>>();
  std::deque<V> values_;
};

// The group information of a reference.
using TGroupInfo = TKwdGroupInfo;

// Where field `index` of the record starts in its text (fieldCount: the
// text's end), from the starts kept in 4 or 1 bytes each.
[[gnu::always_inline]] inline uint32_t startOf(const TKwdRecord &r, size_t index) {
  return r.wide ? static_cast<const uint32_t *>(r.starts)[index] : static_cast<const uint8_t *>(r.starts)[index];
}

// Field `index` of the record (0 the kind letter); '' past the last.
// (Read for every field a pass looks at: always inlined.)
// (A record of no table has no fields: its starts are never read.)
[[gnu::always_inline]] inline std::string_view fieldView(const TKwdRecord &r, size_t index) {
  if (index >= r.fieldCount) return {};
  const uint32_t from = startOf(r, index);
  return std::string_view(r.data + from, startOf(r, index + 1) - from - 1);
}
// Field `number` by the record's base; '' outside the record.
[[gnu::always_inline]] inline std::string_view fieldOf(const TKwdRecord &r, int32_t number) {
  const int64_t index = int64_t(number) - r.fieldBase;
  return index < 0 ? std::string_view() : fieldView(r, size_t(index));
}

// TKwdFile::readKwdKeyFields for a "K" record (its own fields), read in
// place: the name, number, reference and count as they stand.
int32_t keyFieldViews(const TKwdRecord &r, std::string_view &name, std::string_view &number,
                      std::string_view &reference, std::string_view &count) {
  // (Blank: nothing left once trimmed.)
  auto blank = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
  };
  name = fieldOf(r, 301);
  if (blank(name)) name = fieldOf(r, 307);
  if (fieldOf(r, 314) == "30") return 1;
  if (blank(name)) return 2;
  number = fieldOf(r, 304);
  reference = fieldOf(r, 317);
  count = fieldOf(r, 312);
  return 0;
}

// One import: the run state and the indexes of the current pass.
struct TKwdRun {
  TKwdFile file;
  std::vector<TKwdRecord> &records = file.records;
  bool checkPass = true;
  std::optional<bool> positionsUnique;  // checked once, before the first pass
  // The last cylinder record without position (-1 none; with it).
  int64_t lastPositionless = -1;
  char lastReportedKind = 0;
  int32_t unnamed = 0;
  int64_t keysystem = 1;
  std::map<std::string, int64_t, std::less<>> buildings;  // building code -> id
  TKwdImportReport &report;
  TImportLinkBatch links;  // the linking steps' links, written at their end
  // The import pass's new cylinders, doors and keys, written at its end.
  std::unique_ptr<TImportRecords> held;
  TImportRecords &rec() { return *held; }
  // A run that holds its records keeps its change entries as values and
  // indexes the records it makes by the values it gave them; the plain path
  // makes comma-text entries and reads the records back (the tests compare
  // the files and journals of both).
  bool valueEntries = importHoldsNewRecords;
  std::vector<std::string> unknownGroupPositions, unknownReferenceKeys, refusedCounts;
  int32_t refusedCountRecords = 0;

  explicit TKwdRun(TKwdImportReport &r) : report(r) {}

  // ---- indexes of the store ----
  std::unordered_map<std::string, int64_t> groupsByK701;
  std::unordered_map<std::string, TIdList> groupsByName;  // candidates without k701
  std::unique_ptr<TPositionIndex> cylinders = std::make_unique<TPositionIndex>(),
                                  doors = std::make_unique<TPositionIndex>();
  // Keys by name and reference (the first record of each pair).
  TKeptTextTable<int64_t> keysByK301;
  std::string keyPair_;
  // The one text of a name and reference: the name's length first.
  std::string_view keyPairText(std::string_view name, std::string_view reference) {
    keyPair_.assign(std::to_string(name.size())).append(1, ':').append(name).append(reference);
    return keyPair_;
  }
  void learnKeyPair(std::string_view name, std::string_view reference, int64_t id) {
    const std::string_view pair = keyPairText(name, reference);
    if (!keysByK301.find(pair)) keysByK301.add(pair, id);
  }

  // GetKwdField, read straight from the table for a number of the
  // record's own fields (the others go to it for its message).
  static std::string field(const TKwdRecord &r, int32_t number) {
    const int64_t index = int64_t(number) - r.fieldBase;
    if (index < 0 || index >= kMaxFields) return GetKwdField(r, number);
    return std::string(fieldView(r, size_t(index)));
  }
  static std::string first(const TKwdRecord &r) { return field(r, r.fieldBase + 1); }
  // The group information of each reference, looked up in the file once:
  // both passes read the one table, and thousands of records name a group.
  TKeptTextTable<TGroupInfo> groupInfos;
  const TGroupInfo &lookupKwdGroupInfo(std::string_view reference) {
    if (const TGroupInfo *info = groupInfos.find(reference)) return *info;
    return groupInfos.add(reference, file.lookupKwdGroupInfo(std::string(reference)));
  }
  // The same for the reference of a record of the table, kept per record
  // for the pass after (null: not looked up yet).
  std::vector<const TGroupInfo *> infoOfRecord;
  const TGroupInfo &groupInfoOf(const TKwdRecord &r, std::string_view reference) {
    const size_t at = size_t(&r - records.data());
    if (infoOfRecord.size() != records.size()) infoOfRecord.assign(records.size(), nullptr);
    const TGroupInfo *&info = infoOfRecord[at];
    if (!info) info = &lookupKwdGroupInfo(reference);
    return *info;
  }

  // ---- store indexes ----
  // Values are read from the records' lines (peekDecodedFields): building an
  // index must not make every record in turn the store's current one.
  void peekFields(int64_t id, const std::string *keys, std::string *values, size_t count) const {
    if (held) held->peek(id, keys, values, count);
    else peekDecodedFields(id, keys, values, count);
  }
  std::string peekField(int64_t id, const std::string &key) const {
    std::string value;
    peekFields(id, &key, &value, 1);
    return value;
  }

  static constexpr const char *kGroupKeys[2] = {"k701", "n"};
  inline static const std::string kPositionKey = "k205";
  void learnGroup(int64_t id) {
    static const std::string keys[2] = {kGroupKeys[0], kGroupKeys[1]};
    std::string values[2];
    peekFields(id, keys, values, 2);
    learnGroup(id, values[0], values[1]);
  }
  void learnGroup(int64_t id, const std::string &number, const std::string &name) {
    if (!number.empty()) {
      groupsByK701.emplace(number, id);
      return;
    }
    addSorted(groupsByName[name], id);
    everNamed.insert(id);
  }
  // The groups ever learned by name: no other stands in groupsByName.
  std::unordered_set<int64_t> everNamed;
  void forgetGroupName(int64_t id, const std::string &name) {
    auto it = groupsByName.find(name);
    if (it != groupsByName.end()) std::erase(it->second, id);
  }
  void learnPositioned(TPositionIndex &index, int64_t id) {
    static const std::string keys[2] = {"k205", "n"};
    std::string values[2];
    peekFields(id, keys, values, 2);
    index.add(values[0], values[1], id);
  }
  // The same for a record the run has just made with that position and
  // name: its fields read back as they were given.
  // (place: where findPositioned left them; r: the cylinder record that made
  // it.) When no two cylinder records of the file share a position, no later
  // record of the run looks for the position of one it made (nor of its
  // door): only the name is kept. A record with a position finds by name
  // only records without one, so a record made with a position is found by
  // a later record only when one without position follows.
  void learnNewPositioned(TPositionIndex &index, int64_t id, std::string_view position, std::string_view name,
                          const TPositionIndex::TPlace &place, const TKwdRecord &r) {
    if (!valueEntries) return learnPositioned(index, id);
    if (positionsUnique.value_or(false)) {
      if (!position.empty() && int64_t(&r - records.data()) > lastPositionless) return;
      position = {};
    }
    index.add(position, name, id, &place);
  }
  // The same for a key the run has just made with that name and reference.
  // Text of printable ASCII without "&" reads back as it was given, and no
  // later record of the pass looks for that pair (the key merge took every
  // record of it): such a key is left out. Another is learned from its
  // record, whose pair may be that of a later record.
  void learnNewKey(int64_t id, const std::string &name, const std::string &reference) {
    if (!valueEntries || !readsBackAsGiven(name) || !readsBackAsGiven(reference)) return learnKey(id);
  }
  void learnKey(int64_t id) {
    static const std::string keys[2] = {"k301", "k317"};
    std::string values[2];
    peekFields(id, keys, values, 2);
    learnKeyPair(values[0], values[1], id);
  }

  // The records of a class in the run's locking system with the values of
  // the keys (see peekItemsOfClassWithKeysystem; the plain path walks the
  // store and reads each record back).
  std::vector<int64_t> systemIds;
  std::vector<std::string> systemValues;
  // The reference the pass gave each record it made (k217 of a cylinder,
  // k317 of a key) and the locking-system code it gave it, as their lines
  // read them back: the linking steps take them from here instead of
  // reading tens of thousands of held records. Per id from knownFirst: the
  // table record's field that the reference is, where it stands in the
  // table's text (until the pass ends: taken from there while the record
  // is at hand, not looked up again through the table for each record
  // linked), none for a record whose values are read. The
  // code is the pass's locking system (knownCode), which no record of the
  // pass changes.
  int64_t knownFirst = 0, knownCode = 0;
  struct TKnownReference {
    const char *text = nullptr;  // null: none known
    uint32_t size = 0;
    std::string_view view() const { return std::string_view(text, size); }
  };
  std::vector<TKnownReference> knownAt;
  static bool readsBackAsGiven(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127 && c != '&'; });
  }
  void forgetKnownReferences() {
    knownFirst = 0;
    knownCode = 0;
    knownAt.clear();
  }
  // The reference a known record was given: field 217 of a cylinder's
  // record, 317 of a key's.
  static std::string_view knownReference(const TKwdRecord &r) { return fieldOf(r, r.kind == 'D' ? 217 : 317); }
  // After the run set the reference of a record it holds to the reference
  // field of the table's record r (isNew: made with the run's
  // locking-system code just now; fresh: also held, as the caller knows).
  void noteReference(int64_t id, bool isNew, bool fresh, const TKwdRecord &r) {
    if (!valueEntries || !held || !(fresh || held->holds(id))) return;
    if (knownFirst == 0) knownFirst = id;
    if (id < knownFirst) return;
    const size_t at = size_t(id - knownFirst);
    if (at >= knownAt.size()) {
      // (Ids far apart are not expected; such a record is simply read.)
      if (at > 4 * (knownAt.size() + 1024)) return;
      // (Mostly one more: the run's records come in id order.)
      while (knownAt.size() <= at) knownAt.emplace_back();
    }
    // Digits of a positive code read back as that code.
    const bool codeKnown = keysystem > 0 && keysystem < 1000000000 && (knownCode == 0 || knownCode == keysystem);
    const std::string_view reference = knownReference(r);
    const bool kept = readsBackAsGiven(reference);
    // (An empty field is known too: it stands nowhere.)
    const TKnownReference known{reference.data() ? reference.data() : "", uint32_t(reference.size())};
    if (isNew && codeKnown && kept) {
      knownCode = keysystem;
      knownAt[at] = known;
    } else if (knownAt[at].text && kept) {
      knownAt[at] = known;
    } else {
      knownAt[at] = TKnownReference();
    }
  }
  void recordsOfSystem(uint8_t recordClass, const std::string *keys, size_t keyCount) {
    if (valueEntries) {
      // Only the reference of a cylinder or key is known.
      const bool byReference = keyCount == 1 && ((recordClass == kClassCylinder && keys[0] == "k217") ||
                                                 (recordClass == kClassKey && keys[0] == "k317"));
      const TKnownRecordValues known = [this](int64_t id, std::string *values, int64_t &code) {
        if (id < knownFirst || knownFirst == 0 || size_t(id - knownFirst) >= knownAt.size()) return false;
        const TKnownReference &at = knownAt[size_t(id - knownFirst)];
        if (!at.text) return false;
        values[0].assign(at.view());
        code = knownCode;
        return true;
      };
      peekItemsOfClassWithKeysystem(recordClass, keysystem, false, keys, keyCount, systemIds, systemValues,
                                    held.get(), byReference ? &known : nullptr);
      return;
    }
    TItemList ids;
    itemsOfClassWithKeysystem(recordClass, keysystem, &ids);
    systemIds.assign(ids.begin(), ids.end());
    systemValues.assign(systemIds.size() * keyCount, std::string());
    for (size_t i = 0; i < systemIds.size(); ++i) peekFields(systemIds[i], keys, &systemValues[i * keyCount], keyCount);
  }

  void buildStoreIndexes() {
    groupsByK701.clear();
    groupsByName.clear();
    everNamed.clear();
    // A cylinder of the file may bring its door.
    size_t expected = 0, keys = 0;
    for (const TKwdRecord &r : records) {
      expected += r.kind == 'D';
      keys += r.kind == 'K';
    }
    cylinders = std::make_unique<TPositionIndex>();
    doors = std::make_unique<TPositionIndex>();
    keysByK301.clear();
    static const std::string groupKeys[2] = {kGroupKeys[0], kGroupKeys[1]}, positionKeys[2] = {"k205", "n"},
                             keyKeys[2] = {"k301", "k317"};
    recordsOfSystem(kClassGroup, groupKeys, 2);
    for (size_t i = 0; i < systemIds.size(); ++i)
      learnGroup(systemIds[i], systemValues[2 * i], systemValues[2 * i + 1]);
    recordsOfSystem(kClassCylinder, positionKeys, 2);
    cylinders->reserve(systemIds.size() + expected);
    for (size_t i = 0; i < systemIds.size(); ++i)
      cylinders->add(systemValues[2 * i], systemValues[2 * i + 1], systemIds[i]);
    recordsOfSystem(kClassDoor, positionKeys, 2);
    doors->reserve(systemIds.size() + expected);
    for (size_t i = 0; i < systemIds.size(); ++i)
      doors->add(systemValues[2 * i], systemValues[2 * i + 1], systemIds[i]);
    recordsOfSystem(kClassKey, keyKeys, 2);
    keysByK301.reserve(systemIds.size() + keys);
    for (size_t i = 0; i < systemIds.size(); ++i)
      learnKeyPair(systemValues[2 * i], systemValues[2 * i + 1], systemIds[i]);
  }

  int64_t findKwdGroup(const std::string &number, bool namePass) {
    if (auto it = groupsByK701.find(number); it != groupsByK701.end()) return it->second;
    return namePass ? findKwdGroupByName(number) : 0;
  }
  // The first active group without number of that name.
  int64_t findKwdGroupByName(const std::string &name) {
    auto it = groupsByName.find(name);
    if (it == groupsByName.end()) return 0;
    for (int64_t id : it->second)
      if (DB->isActive(id)) return id;
    return 0;
  }
  // (place: where the look-ups left the texts, for adding a record after
  // them.)
  int64_t findPositioned(TPositionIndex &index, std::string_view position, std::string_view name,
                         TPositionIndex::TPlace &place) {
    if (!position.empty())
      if (const int64_t id = index.atPosition(position, place)) return id;
    if (name.empty()) return 0;
    const TNamedIds &named = index.named(name, place);
    // With a position, records that carry another number are dropped.
    return named.findFirst(
        [&](int64_t id) { return (position.empty() || peekField(id, kPositionKey).empty()) && DB->isActive(id); });
  }
  int64_t findKwdKey(std::string_view name, std::string_view ref) {
    if (keysByK301.empty()) return 0;
    const int64_t *id = keysByK301.find(keyPairText(name, ref));
    return id ? *id : 0;
  }

  // ---- handlers ----
  bool importKwdLockingSystem(const TKwdRecord &r) {
    const std::string name = field(r, 103);
    if (name.empty()) {
      uiHooks().showMessage(TMsgKind::Error, "", text(11));
      return false;
    }
    const int64_t system = findOrCreateLockingSystem(name);
    keysystem = system && DB ? DB->getKeysystemCodeIfPositive(system) : 0;
    if (keysystem == 0) {
      uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(149));
      return false;
    }
    return true;
  }

  void importKwdBuilding(const TKwdRecord &r) {
    const std::string name = field(r, 2), code = field(r, 3);
    if (name.empty() || code.empty()) return;
    // A building may come with several codes (one "B" record each): every
    // code finds it. A code stands for the first building it was given.
    int64_t building = findBuildingByName(name);
    if (!building) {
      building = DB->newNamedRecord(kClassBuilding, name, "");
      if (!building) return;
    }
    buildings.emplace(code, building);
  }

  void importKwdGroup(const std::string &number, const std::string &name, const std::string &groupText,
                      const std::string &type) {
    // A group without number (an "A" record may have none) is found again
    // by the name it was made with: the name pass compares the names with
    // the number, which would make such a group anew at every import.
    // The run holds the groups it makes, as its cylinders and keys: a plan
    // names its groups again and again (the members of a master group), and
    // the store would write the group it left back and read the next each
    // time.
    int64_t group = number.empty() ? findKwdGroupByName(name) : findKwdGroup(number, true);
    if (!group) {
      group = rec().newRecord(kClassGroup);
      if (!group) return;
      rec().setValue(group, "n", name);
      rec().setKeysystemCode(group, keysystem);
    } else if (everNamed.count(group)) {
      if (held->holds(group)) {
        forgetGroupName(group, held->peek(group, "n"));
      } else {
        held->leave();
        forgetGroupName(group, nameOfRecord(group));
      }
    }
    rec().deleteValue(group, "v");
    rec().setValue(group, "k701", number);
    rec().setValue(group, "k702", name);
    rec().setValue(group, "k603", groupText);
    rec().setValue(group, "k605", type);
    // (A number that reads back as given is all the index takes of a group
    // that has one.)
    if (!number.empty() && readsBackAsGiven(number)) learnGroup(group, number, std::string());
    else learnGroup(group);
  }

  bool importKwdGroupRecord(const TKwdRecord &r) {
    std::string number, name, groupText, type;
    if (r.kind == 'A') {
      number = field(r, 701);
      name = !number.empty() ? trimStr(number + " " + field(r, 702)) : field(r, 702);
      if (trimStr(name).empty()) {
        uiHooks().showMessage(TMsgKind::Error, "", text(12));
        return false;
      }
      groupText = field(r, 703);
      type = field(r, 705);
    } else {
      number = first(r);
      const TGroupInfo &info = lookupKwdGroupInfo(number);
      if (!info.found || info.type != "M") return true;
      name = number;
      groupText = info.text;
      type = info.type;
    }
    if (!checkPass) importKwdGroup(number, name, groupText, type);
    return true;
  }

  void importKwdCRecordGroup(const TKwdRecord &r) {
    if (field(r, 610) != "6" || checkPass) return;
    const std::string number = field(r, 603);
    importKwdGroup(number, number, number, number == "GHS" ? "GHS" : "GS");
  }

  void kwdCylinderNames(std::string_view designation, std::string_view second, const std::string &groupText,
                        std::string &name, std::string &secondName) {
    name.assign(designation);
    secondName.assign(second);
    if (name == secondName) secondName.clear();
    if (name.empty()) {
      name = secondName;
      secondName.clear();
    }
    if (name.empty()) {
      ++unnamed;
      name = text(14) + std::to_string(unnamed);
      if (!groupText.empty()) name += " " + groupText;
    }
  }

  // The texts of the cylinder at hand (kept between cylinders, so that
  // their room is reused).
  std::string name_, secondName_, display_, doorName_, length_, offset_, type_, digits_;
  // kwdPositionDigits of the position: digits alone without leading zero
  // (nearly every position) as they stand in the table.
  std::string_view positionDigits(std::string_view position) {
    if (std::string_view digits; digitsAloneOf(position, digits)) return digits;
    digits_ = kwdPositionDigits(position);
    return digits_;
  }

  void createKwdDoorForCylinder(const TKwdRecord &r, int64_t cyl, const std::string &display,
                                std::string_view doorText, const std::string &position,
                                std::string_view buildingCode) {
    std::string &doorName = doorName_;
    doorName.assign(doorText).append(1, ' ').append(display);
    trimInPlace(doorName);
    TPositionIndex::TPlace place;
    if (findPositioned(*doors, position, doorName, place)) return;
    const int64_t door = rec().newRecord(kClassDoor);
    if (!door) return;
    rec().setValue(door, "n", doorName);
    setValueOf(door, held->holds(door), "k205", position);
    // The door's links while it is the current record, then the cylinder's
    // side, where the import goes on; each record gets its fields in the
    // same order as linking both ways at once. The building's side waits in
    // the batch: a building may hold thousands of doors.
    rec().addLinkedId(door, cyl, kClassCylinder);
    if (!buildingCode.empty())
      if (auto it = buildings.find(buildingCode); it != buildings.end()) {
        rec().addLinkedId(door, it->second, kClassBuilding);
        links.linkOneWay(it->second, door, kClassDoor);
      }
    learnNewPositioned(*doors, door, position, doorName, place, r);
    rec().addLinkedId(cyl, door, kClassDoor);
  }

  // The change entry of the record at hand (values, or comma text on the
  // plain path). Kept as values, it is made where the committed entries
  // stand, and taken out again at its commit when it is not important: an
  // important one is not copied there.
  TImportChange *change = nullptr;
  void beginEntry(uint8_t recordClass, const std::string &name, const std::string &k205) {
    if (valueEntries) {
      change = &importChanges.emplace_back();
      beginChangeEntry(*change, recordClass, name, k205);
    } else {
      beginChangeEntry(importChangeEntry, recordClass, name, k205);
    }
  }
  void markNew(const std::string &count) {
    if (valueEntries) markNewItem(*change, count);
    else markNewItem(importChangeEntry, count);
  }
  // (fresh: a record made just now, which has no count yet.)
  void countChange(int64_t id, const std::string &count, const std::string &key, const std::string &secondKey,
                   bool fresh) {
    if (valueEntries) changeCount(rec(), id, count, key, secondKey, *change, fresh);
    else changeCount(rec(), id, count, key, secondKey, importChangeEntry);
  }
  void commitEntry() {
    if (valueEntries) {
      if (!change->important) importChanges.pop_back();
      change = nullptr;
    } else {
      commitChangeEntry(importChangeEntry);
    }
  }

  // A field of a record made just now, held by the run and its current
  // record: an empty value sets nothing (the record has no such field yet;
  // the key is no name), so the setting is left out. Any other record is
  // set as given.
  // (Inlined where it is called, so that what setting a field needs to know
  // of the literal key is worked out when compiling.)
  [[gnu::always_inline]] void setValueOf(int64_t id, bool fresh, std::string_view key, std::string_view value) {
    if (fresh && value.empty()) return;
    rec().setValue(id, key, value);
  }
  void writeType(int64_t id, const std::string &type, bool fresh = false) {
    if (type.compare(" ") > 0) rec().setValue(id, "k605", type);
    else if (!fresh) rec().deleteValue(id, "k605");
  }

  // (Both passes read the fields where they stand; the import pass copies
  // those it writes.)
  bool importKwdCylinder(const TKwdRecord &r) {
    if (fieldOf(r, 215) == "30") return true;
    const std::string_view countText = fieldOf(r, 212), designation = fieldOf(r, 201),
                           second = fieldOf(r, 202);
    if (designation.empty() && second.empty() && wholeNumberOr(countText, 0) == 0) return true;
    const std::string_view position = fieldOf(r, 205);
    if (!countText.empty() && !isPieceCount(countText))
      return refuseCount(std::string(position).append(1, ' ').append(designation), std::string(countText));
    const std::string_view reference = fieldOf(r, 217);
    const TGroupInfo &info = groupInfoOf(r, reference);
    if (!info.found) {
      if (checkPass) {
        ++report.unknownGroupCylinders;
        if (unknownGroupPositions.size() < kNamedAtMost) unknownGroupPositions.emplace_back(position);
      }
      return true;
    }
    // (The check pass makes nothing: it looks nothing up.)
    if (checkPass) return true;
    TPositionIndex::TPlace place;
    int64_t cyl = positionsUnique.value_or(true) ? findPositioned(*cylinders, position, designation, place) : 0;
    std::string &name = name_, &secondName = secondName_, &display = display_;
    kwdCylinderNames(designation, second, info.text, name, secondName);
    joinBracketSuffix(display, name, secondName);
    const std::string positionText(position);
    const bool isNew = cyl == 0;
    if (isNew) {
      cyl = rec().newRecord(kClassCylinder);
      if (!cyl) return false;
      rec().setValue(cyl, "n", name);
      if (!secondName.empty()) rec().setValue(cyl, "n2", secondName);
      rec().setKeysystemCode(cyl, keysystem);
      if (!(designation.empty() && second.empty()))
        createKwdDoorForCylinder(r, cyl, display, fieldOf(r, 203), positionText, fieldOf(r, 218));
    }
    beginEntry(kClassCylinder, display, positionText);
    const std::string countString(countText);
    if (isNew) markNew(countString);
    // A record made just now is active and has no "v" yet: taking it out
    // changes nothing. (From here on the cylinder is the current record.)
    const bool fresh = isNew && held->holds(cyl);
    if (!fresh) rec().deleteValue(cyl, "v");
    setValueOf(cyl, fresh, "k201", designation);
    setValueOf(cyl, fresh, "k202", second);
    setValueOf(cyl, fresh, "k205", position);
    rec().setValue(cyl, "k217", reference);
    noteReference(cyl, isNew, fresh, r);
    setValueOf(cyl, fresh, "k603", info.text);
    writeType(cyl, info.type, fresh);
    setValueOf(cyl, fresh, "pos", positionDigits(position));
    std::string_view lengths = fieldOf(r, 206);
    if (lengths.empty()) lengths = fieldOf(r, 258);
    std::string &length = length_, &offset = offset_, &type = type_;
    parseKwdLengthList(lengths, length, offset, type);
    setValueOf(cyl, fresh, "len", length);
    setValueOf(cyl, fresh, "ofl", offset);
    setValueOf(cyl, fresh, "ctyp", type);
    static const std::string countKey = "ccnt", noKey;
    if (!countText.empty()) countChange(cyl, countString, countKey, noKey, fresh);
    commitEntry();
    // (A designation is the name: the view looked for is given.)
    if (isNew)
      learnNewPositioned(*cylinders, cyl, position, designation.empty() ? std::string_view(name) : designation, place,
                         r);
    return true;
  }

  bool importKwdKey(const TKwdRecord &r) {
    // (The fields as readKwdKeyFields takes them, read where they stand.)
    std::string_view nameText, numberText, referenceText, countText;
    if (keyFieldViews(r, nameText, numberText, referenceText, countText) != 0) return true;
    std::string numbers;
    int64_t total = 0;
    file.mergeKwdKeyRecords(nameText, referenceText, numbers, total, !checkPass);
    if (total < 0) return refuseCount(std::string(nameText), std::string(countText));
    const TGroupInfo &info = groupInfoOf(r, referenceText);
    if (!info.found) {
      ++report.unknownReferenceKeys;
      if (unknownReferenceKeys.size() < kNamedAtMost)
        unknownReferenceKeys.push_back(std::string("Key \"").append(nameText).append("\" ohne bekannte SPos: ").append(
            referenceText));
      return true;
    }
    if (checkPass) return true;
    const std::string name(nameText), reference(referenceText);
    int64_t key = positionsUnique.value_or(true) ? findKwdKey(name, reference) : 0;
    const bool isNew = key == 0;
    if (isNew) {
      key = rec().newRecord(kClassKey);
      if (!key) return false;
      rec().setValue(key, "n", name);
      rec().setKeysystemCode(key, keysystem);
    }
    // (As for a cylinder. From here on the key is the current record.)
    const bool fresh = isNew && held->holds(key);
    if (!fresh) rec().deleteValue(key, "v");
    rec().setValue(key, "k301", name);
    rec().setValue(key, "k304", numbers);
    rec().setValue(key, "k317", reference);
    noteReference(key, isNew, fresh, r);
    setValueOf(key, fresh, "k603", info.text);
    writeType(key, info.type, fresh);
    const int32_t keyType = kwdKeyTypeCode(info.type);
    if (keyType > 0) rec().setIntValue(key, "kt", keyType);
    beginEntry(kClassKey, name, numbers);
    const std::string totalText = std::to_string(total);
    if (isNew) markNew(totalText);
    static const std::string totalKey = "total", countKey = "cnt";
    countChange(key, totalText, totalKey, countKey, fresh);
    commitEntry();
    if (isNew) learnNewKey(key, name, reference);
    return true;
  }

  // ---- the linking steps ----
  // (The linking steps read the held records themselves; each is written
  // into its line once, when the pass ends.)
  // The cylinders of the locking system by the reference (k217) they
  // hold, each list in the order of their ids. The table's texts are those
  // of cylinderReferences, kept as long as it is used: a plan's tens of
  // thousands of cylinders name a few hundred references, each found with
  // a probe or two instead of a text made and hashed for it.
  using TCylindersByReference = TViewTable<TIdList>;
  std::vector<std::string> cylinderReferences;
  void cylindersByReference(TCylindersByReference &map) {
    static const std::string key = "k217";
    recordsOfSystem(kClassCylinder, &key, 1);
    cylinderReferences = std::move(systemValues);
    systemValues.clear();
    const auto same = [](std::string_view text) { return text; };
    for (size_t i = 0; i < systemIds.size(); ++i)
      if (!cylinderReferences[i].empty()) map.findOrAdd(cylinderReferences[i], same).push_back(systemIds[i]);
  }

  void linkKwdGroupsToCylinders(const TCylindersByReference &byReference) {
    static const std::string key = "k701";
    recordsOfSystem(kClassGroup, &key, 1);
    const std::vector<int64_t> groups = std::move(systemIds);
    const std::vector<std::string> numbers = std::move(systemValues);
    TImportPump pump;
    std::vector<std::string> members;
    int32_t index = 0;
    for (int64_t group : groups) {
      const std::string &number = numbers[size_t(index)];
      if (!number.empty()) {
        file.collectKwdGroupMembers(number, members);
        for (const std::string &member : members)
          if (const TIdList *cylinders = byReference.find(member))
            for (int64_t cyl : *cylinders) links.link(group, cyl, kClassGroup, kClassCylinder);
      }
      if (pump.poll()) uiHooks().progress("", index, int64_t(groups.size()));
      ++index;
    }
  }

  void linkKwdKeys(const TCylindersByReference &byReference) {
    static const std::string field = "k317";
    recordsOfSystem(kClassKey, &field, 1);
    const std::vector<int64_t> keys = std::move(systemIds);
    const std::vector<std::string> references = std::move(systemValues);
    TImportPump pump;
    int32_t index = 0;
    for (int64_t key : keys) {
      const std::string &ref = references[size_t(index)];
      if (!ref.empty()) {
        int64_t group = findKwdGroup(ref, false);
        if (!group) {
          const std::string master = file.resolveKwdMasterGroup(ref);
          if (!master.empty()) group = findKwdGroup(master, false);
        }
        if (group) {
          links.link(key, group, kClassKey, kClassGroup);
        } else if (const TIdList *cylinders = byReference.find(ref)) {
          for (int64_t cyl : *cylinders) links.link(key, cyl, kClassKey, kClassCylinder);
        }
      }
      if (pump.poll()) uiHooks().progress("", index, int64_t(keys.size()));
      ++index;
    }
  }

  void reportUnknownKwdKind(char kind) {
    if (kind == 'G' || kind == 'R' || !checkPass || kind == lastReportedKind) return;
    lastReportedKind = kind;
    ++report.messagesOfUnknownKinds;
    if (kind == 'S')
      uiHooks().showMessage(TMsgKind::Information, "", text(16));
    else
      uiHooks().showMessage(TMsgKind::Information, "",
                            phrases()->getText1(1, std::string(1, kind)) + "\r" + text(2) + "\r" + text(3));
    uiHooks().processMessages();
  }

  // A record whose count is refused: named in the check pass, skipped in
  // both.
  bool refuseCount(const std::string &name, const std::string &countText) {
    if (checkPass) {
      ++refusedCountRecords;
      if (refusedCounts.size() < kNamedAtMost) refusedCounts.push_back(trimStr(name) + ": " + countText);
    }
    return true;
  }

  // The keys without known group that tellCollected names.
  int32_t unknownReferenceKeysToTell() const {
    return std::max(int32_t(unknownReferenceKeys.size()), report.unknownReferenceKeys);
  }
  // Whether tellCollected has a message to show after this pass.
  bool somethingToTell() const {
    return (checkPass && (report.unknownGroupCylinders > 0 || refusedCountRecords > 0)) ||
           unknownReferenceKeysToTell() > 0;
  }

  void tellCollected() {
    auto tell = [](int32_t phrase, int32_t count, const std::vector<std::string> &names) {
      if (count <= 0) return;
      std::string message = phrases()->getText1(phrase, std::to_string(count));
      for (const std::string &name : names) message += "\r" + name;
      if (count > int32_t(names.size())) message += "\r...";
      uiHooks().showMessage(TMsgKind::Warning, "", message);
    };
    if (checkPass) tell(18, report.unknownGroupCylinders, unknownGroupPositions);
    if (checkPass) {
      report.refusedCounts = refusedCountRecords;
      tell(20, refusedCountRecords, refusedCounts);
    }
    tell(19, unknownReferenceKeysToTell(), unknownReferenceKeys);
  }

  // The lock a check pass that passed hands to the import pass (see the
  // end of runKwdImportPass); null between runs.
  std::unique_ptr<TImportLock> passLock;

  // One pass (check or import by checkPass).
  bool runKwdImportPass() {
    unnamed = 0;
    clearImportChangeLines();
    buildings.clear();
    unknownGroupPositions.clear();
    unknownReferenceKeys.clear();
    report.unknownReferenceKeys = 0;
    refusedCounts.clear();
    refusedCountRecords = 0;
    // Both passes read the one table read from the file, each without the
    // merge marks of the pass before.
    if (!file.headerFound || records.empty()) return false;
    file.clearMergeMarks();
    // The file's records are the same in both passes.
    if (!positionsUnique) {
      positionsUnique = file.checkKwdPositionsUnique();
      for (size_t i = 0; i < records.size(); ++i)
        if (records[i].kind == 'D' && fieldOf(records[i], 205).empty()) lastPositionless = int64_t(i);
    }
    // The locking system and the buildings are made under the pass's lock
    // too: the store saves once, at its release, instead of at each step of
    // making them. (The time-travel journal gets each record the pass
    // changed once, as saved, not at each of its write-backs.) The import
    // pass goes on under the lock of a check that passed without a word.
    std::unique_ptr<TImportLock> lock = std::move(passLock);
    if (!lock) {
      lock = std::make_unique<TImportLock>(DB);
      if (!lock->acquire(true, false, true)) {
        records.clear();
        return false;
      }
    }
    for (const TKwdRecord &r : records)
      if (r.kind == 'L' && !importKwdLockingSystem(r)) {
        records.clear();
        return false;
      }
    for (const TKwdRecord &r : records)
      if (r.kind == 'B') importKwdBuilding(r);
    held = std::make_unique<TImportRecords>(*DB);
    forgetKnownReferences();
    // A cylinder may bring its door.
    if (!checkPass) {
      const size_t expected = std::min<size_t>(records.size() * 2, 4000000);
      DB->reserveForNewRecords(int32_t(expected));
      held->reserve(expected);
      knownAt.reserve(expected);
      // A change entry per cylinder and key record at most (room for a
      // large plan's first ones: the entries are not moved as they come).
      if (valueEntries) importChanges.reserve(std::min<size_t>(records.size(), size_t(1) << 16));
    }
    // (The check pass looks nothing up in the store.)
    if (!checkPass) buildStoreIndexes();
    uiHooks().progress("", 0, int64_t(records.size()));
    uiHooks().processMessages();
    TImportPump pump;
    bool aborted = false;
    for (size_t i = 0; i < records.size() && !aborted; ++i) {
      TKwdRecord &r = records[i];
      if (!r.done) {
        switch (r.kind) {
          case 'A': case 'E': case 'F': aborted = !importKwdGroupRecord(r); break;
          case 'D': aborted = !importKwdCylinder(r); break;
          case 'K': aborted = !importKwdKey(r); break;
          case 'B': case 'C': case 'L': case 'O': case 0: break;
          default: reportUnknownKwdKind(r.kind); break;
        }
      }
      if (i % 8 == 0) {
        if (checkPass && uiHooks().cancelRequested()) aborted = true;
        if (pump.poll()) uiHooks().progress("", int64_t(i), int64_t(records.size()));
      }
      if (importStopRequested()) aborted = true;
    }
    if (!aborted) {
      if (!file.hasARecords)
        for (const TKwdRecord &r : records)
          if (r.kind == 'C') importKwdCRecordGroup(r);
      if (!checkPass) {
        // About an entry per cylinder and key linked, two per group.
        size_t linked = 0;
        for (const TKwdRecord &r : records) {
          if (r.kind == 'D' || r.kind == 'K') linked += 1;
          else if (r.kind == 'A' || r.kind == 'C' || r.kind == 'E' || r.kind == 'F') linked += 2;
        }
        links.reserve(linked);
        TCylindersByReference byReference;
        cylindersByReference(byReference);
        linkKwdGroupsToCylinders(byReference);
        linkKwdKeys(byReference);
      }
    }
    links.flush(held.get());  // also after an abort: the buildings' sides of the doors written so far
    held->writeAll();
    held.reset();
    if (!checkPass || aborted) records.clear();
    // A check that passed and has nothing to tell keeps the store locked for
    // the import pass that follows at once: the locking system and the
    // buildings it made are saved with the import, in one save instead of
    // two. A check that is cancelled or fails saves them now, and so does
    // one with messages to show: no message waits on the person while the
    // store is locked.
    if (checkPass && !aborted && !importStopRequested() && !somethingToTell()) {
      passLock = std::move(lock);
      return true;
    }
    const bool saved = lock->release();
    if (!checkPass) report.saved = saved;
    tellCollected();
    if (!saved) {
      uiHooks().showMessage(TMsgKind::Error, "", importPhrase(38));
      return false;
    }
    if (importStopRequested()) uiHooks().showMessage(TMsgKind::Warning, "", text(checkPass ? 10 : 9));
    return !aborted;
  }
};

}  // namespace

// ---- The record table ------------------------------------------------------------------------

namespace {

std::string_view firstField(const TKwdRecord &r) { return fieldView(r, 1); }
std::string_view secondField(const TKwdRecord &r) { return fieldView(r, 2); }

std::string typeFrom610(const TKwdRecord &r) {
  const std::string f = GetKwdField(r, 610);
  int64_t v = 0;
  if (!parseWholeNumber(f, v)) return "";
  if (v == 1) return "E";
  if (v == 2) return "I";
  if (v == 6) return GetKwdField(r, 603) == "GHS" ? "GHS" : "GS";
  return "";
}
}  // namespace

namespace {

std::string_view trimBlanks(std::string_view line) {
  size_t a = 0, b = line.size();
  while (a < b && static_cast<unsigned char>(line[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(line[b - 1]) <= ' ') --b;
  return line.substr(a, b - a);
}

// The bytes from 128 on and the bytes equal to c, eight at a time: in each
// word the high bits, and the bytes whose difference from c is zero (a byte
// is zero when adding 0x7F to its low seven bits leaves its high bit clear,
// and its own high bit is clear too).
void countHighAndEqualBytes(std::string_view bytes, char c, size_t &high, size_t &equal) {
  constexpr uint64_t highs = 0x8080808080808080ull, lows = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = 0x0101010101010101ull * uint8_t(c);
  high = equal = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen at a time: each lane counts its bytes (a marked lane is -1,
  // taken away), and the lanes are added up before a count could pass 255.
  const __m128i zero = _mm_setzero_si128(), wanted = _mm_set1_epi8(c);
  const auto addUp = [&zero](__m128i counts) {
    const __m128i sums = _mm_sad_epu8(counts, zero);
    return size_t(_mm_cvtsi128_si64(sums)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  };
  while (bytes.size() - i >= 16) {
    const size_t stop = i + 16 * std::min<size_t>((bytes.size() - i) / 16, 255);
    __m128i highs16 = zero, equal16 = zero;
    for (; i < stop; i += 16) {
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data() + i));
      highs16 = _mm_sub_epi8(highs16, _mm_cmplt_epi8(w, zero));
      equal16 = _mm_sub_epi8(equal16, _mm_cmpeq_epi8(w, wanted));
    }
    high += addUp(highs16);
    equal += addUp(equal16);
  }
#endif
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    // (Each byte's mark moved to its lowest bit and the eight added up by
    // one multiplication: the build has no popcount instruction to count on.)
    constexpr uint64_t ones = 0x0101010101010101ull;
    high += size_t((((w & highs) >> 7) * ones) >> 56);
    const uint64_t x = w ^ pattern;
    equal += size_t((((~(((x & lows) + lows) | x) & highs) >> 7) * ones) >> 56);
  }
  for (; i < bytes.size(); ++i) {
    high += uint8_t(bytes[i]) >= 0x80;
    equal += bytes[i] == c;
  }
}

#if defined(__SSE2__)
// Sixteen bytes from `at`: bit i set where byte i equals the pattern's.
inline uint32_t equalBits16(const char *at, __m128i pattern) {
  return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), pattern)));
}

// Whether a quote of either kind stands anywhere in the text.
bool hasQuote(std::string_view text) {
  const size_t n = text.size();
  const char *const s = text.data();
  if (n < 16) return std::any_of(text.begin(), text.end(), [](char c) { return c == '"' || c == '\''; });
  const __m128i doubleQuote = _mm_set1_epi8('"'), singleQuote = _mm_set1_epi8('\'');
  auto any = [&](const char *at) { return (equalBits16(at, doubleQuote) | equalBits16(at, singleQuote)) != 0; };
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    if (any(s + i)) return true;
  return i < n && any(s + n - 16);
}

// The separators among the 16 bytes of the text from `at` on (fewer at its
// end): bit i for byte at + i. Nothing outside the text is read.
inline uint32_t separatorBits16(std::string_view text, size_t at, char separator, __m128i pattern) {
  const size_t n = text.size();
  if (at + 16 <= n) return equalBits16(text.data() + at, pattern);
  // The text's last 16 bytes, those before `at` shifted out.
  if (n >= 16) return equalBits16(text.data() + n - 16, pattern) >> (16 - (n - at));
  uint32_t bits = 0;
  for (size_t i = at; i < n; ++i) bits |= uint32_t(text[i] == separator) << (i - at);
  return bits;
}
#endif

bool isKwdHeader(std::string_view line) {
  line = trimBlanks(line);
  return line.size() >= 5 && line[0] == 'O' && line.compare(2, 3, "KWD") == 0;
}

}  // namespace

// Two walks over the lines: the first finds the header (and with it the
// separator), the second stores every line that is not blank. The text is
// made its largest size first and written through a pointer, so it grows
// without being copied or asked for room at each step; each record notes
// where its fields start, then keeps them in blocks that never move (a byte
// each for a record shorter than 256 bytes, as nearly all are), and learns
// where its text stands once the text is complete.
template <class ForEachLine>
bool TKwdFile::parseFrom(ForEachLine forEachLine, size_t textBytes, size_t lineCount) {
  records.clear();
  text_.clear();
  starts_.clear();
  separator = 0;
  forEachLine([this](std::string_view line) {
    if (!isKwdHeader(line)) return true;
    separator = trimBlanks(line)[1];
    return false;
  });
  headerFound = separator != 0;
  if (headerFound) {
    // A field's text is never longer than its line; each field adds a zero
    // byte and the kind letter's field two bytes.
    text_.resize(textBytes + 3 * lineCount + 1);
    size_t used = 0;  // the text's bytes written
    records.reserve(lineCount);
    // A record has a start per field and one more, at most kMaxFields + 1;
    // each field after the kind letter's takes at least a byte of its line,
    // and a record of four-byte starts has 256 bytes or more. (A block's
    // starts are not set before: each is written once, as its record is
    // stored.)
    constexpr size_t kMostStartBytes = 4 * (kMaxFields + 1) + 3;  // with the padding before four-byte starts
    const size_t blockWords = std::clamp<size_t>(textBytes + 2 * lineCount + 2, 64, size_t(1) << 14);
    uint8_t *next = nullptr;
    size_t room = 0;  // bytes left in the block from next on
    // (Room for whole groups of sixteen starts, all of them set: a group is
    // copied at once.)
    uint32_t lineStarts[64] = {};
    forEachLine([&](std::string_view raw) {
      const std::string_view line = trimBlanks(raw);
      if (line.empty()) return true;
      TKwdRecord r;
      r.kind = line[0];
      r.fieldBase = kwdFieldBase(r.kind);
      // (A line never takes more than its bytes and three: the size above
      // holds every line, which this only checks.)
      if (text_.size() - used < line.size() + 3) text_.resize(used + line.size() + 3 + text_.size() / 2);
      char *const out = text_.data();
      const size_t record = used;
      out[used++] = r.kind;
      out[used++] = '\0';
      uint32_t *const first = lineStarts, *start = first;
      *start++ = 0;
      *start++ = 2;
      int32_t count = 1, kept = 1;  // fields so far; up to the last one that is not empty
      bool quoted = false;
      const size_t cut = line.find(separator);
      if (cut != std::string_view::npos) {
        // No field is quoted (the usual line): the rest of the line is
        // taken at once, each separator made the zero byte that ends a
        // field, as the loop below would give it field by field. A field
        // that begins with a quote sends the line to that loop.
        const std::string_view rest = line.substr(cut + 1);
        const size_t base = used, n = rest.size();
        if (n) std::memcpy(out + base, rest.data(), n);
        used += n;
        char *const p = out + base;
        const char sep = separator;
        const uint32_t offset = uint32_t(base - record) + 1;  // where the field after p[i] starts: offset + i
#if defined(__SSE2__)
        // A line without any quote (nearly every one): the separators are
        // found 16 bytes at a time, one field after another from their bits,
        // with what the loop below gives.
        if (!hasQuote(rest)) {
          const __m128i pattern = _mm_set1_epi8(sep);
          size_t from = 0, at = 0;
          bool ended = false;
          // Sixteen bytes short of the line's last one, while they cannot
          // reach the last field: their separators made zero bytes at once,
          // then each one's field start noted.
          for (; at + 16 < n && count + 16 < kMaxFields; at += 16) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
            const __m128i separators = _mm_cmpeq_epi8(w, pattern);
            uint32_t bits = uint32_t(_mm_movemask_epi8(separators));
            if (!bits) continue;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + at), _mm_andnot_si128(separators, w));
            from = at + size_t(32 - __builtin_clz(bits));
            const uint32_t base = offset + uint32_t(at);
            uint32_t *const before = start;
            do {
              *start++ = base + uint32_t(__builtin_ctz(bits));
              bits &= bits - 1;
            } while (bits);
            count += int32_t(start - before);
          }
          // The rest one separator at a time, up to the line's end or the
          // last field.
          for (; at < n && !ended; at += 16) {
            for (uint32_t bits = separatorBits16(rest, at, sep, pattern); bits; bits &= bits - 1) {
              const size_t end = at + size_t(__builtin_ctz(bits));
              ++count;
              *start++ = offset + uint32_t(end);
              p[end] = '\0';
              from = end + 1;
              if (from == n || count >= kMaxFields) {
                ended = true;
                break;
              }
            }
          }
          // The last field runs to the end of the line.
          if (!ended) {
            ++count;
            *start++ = offset + uint32_t(n);
            out[used++] = '\0';
          }
          // Up to the last field that is not empty (the kind letter's never is).
          kept = count;
          while (first[kept] - first[kept - 1] == 1) --kept;
        } else
#endif
        for (size_t from = 0;;) {
          if (from < n && (p[from] == '"' || p[from] == '\'')) {
            quoted = true;
            break;
          }
          // (Fields are short, most of them empty: looked for byte by byte.)
          size_t end = from;
          while (end < n && p[end] != sep) ++end;
          ++count;
          *start++ = offset + uint32_t(end);
          if (end > from) kept = count;
          if (end == n) {
            out[used++] = '\0';
            break;
          }
          p[end] = '\0';
          from = end + 1;
          // A separator that ends the line ends the last field.
          if (from == n || count >= kMaxFields) break;
        }
      }
      if (quoted) {
        // A field without quotes is taken from the line as it stands; a
        // quoted one by takeQuotedField from a copy of the rest.
        used = record + 2;
        start = first + 2;
        count = kept = 1;
        std::string_view rest = line.substr(cut + 1);
        std::string quotedText;
        while (count < kMaxFields) {
          std::string_view field;
          if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
            std::string tail(rest);
            quotedText = takeQuotedField(tail, separator);
            field = quotedText;
            rest = rest.substr(rest.size() - tail.size());
          } else {
            const size_t end = rest.find(separator);
            field = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
          }
          if (!field.empty()) std::memcpy(out + used, field.data(), field.size());
          used += field.size();
          out[used++] = '\0';
          ++count;
          *start++ = uint32_t(used - record);
          if (!field.empty()) kept = count;
          if (rest.empty()) break;
        }
      }
      // Trailing empty fields are not kept.
      r.fieldCount = uint8_t(kept);
      const size_t startCount = size_t(kept) + 1;
      if (room < kMostStartBytes) {
        starts_.push_back(std::make_unique_for_overwrite<uint32_t[]>(blockWords));
        next = reinterpret_cast<uint8_t *>(starts_.back().get());
        room = blockWords * 4;
      }
      r.wide = first[kept] > 0xff;
      if (r.wide) {
        // (Four-byte starts from a multiple of four bytes of the block.)
        const size_t padding = (4 - (reinterpret_cast<uintptr_t>(next) & 3)) & 3;
        uint32_t *const starts = reinterpret_cast<uint32_t *>(next + padding);
        std::memcpy(starts, first, 4 * startCount);
        r.starts = starts;
        next += padding + 4 * startCount;
        room -= padding + 4 * startCount;
      } else {
#if defined(__SSE2__)
        // Sixteen at a time (the block has room for a whole last group; the
        // bytes past the record's are taken by the next).
        for (size_t i = 0; i < startCount; i += 16) {
          const __m128i *const from = reinterpret_cast<const __m128i *>(first + i);
          const __m128i low = _mm_packs_epi32(_mm_loadu_si128(from), _mm_loadu_si128(from + 1)),
                        high = _mm_packs_epi32(_mm_loadu_si128(from + 2), _mm_loadu_si128(from + 3));
          _mm_storeu_si128(reinterpret_cast<__m128i *>(next + i), _mm_packus_epi16(low, high));
        }
#else
        for (size_t i = 0; i < startCount; ++i) next[i] = uint8_t(first[i]);
#endif
        r.starts = next;
        next += startCount;
        room -= startCount;
      }
      used = record + first[kept];
      records.push_back(r);
      return true;
    });
    text_.resize(used);
    // Each record's text follows that of the record before.
    const char *text = text_.data();
    for (TKwdRecord &r : records) {
      r.data = text;
      text += startOf(r, r.fieldCount);
    }
  }
  buildIndexes();
  return headerFound;
}

bool TKwdFile::parse(const std::vector<std::string> &lines) {
  size_t bytes = 0;
  for (const std::string &line : lines) bytes += line.size();
  return parseFrom(
      [&lines](auto take) {
        for (const std::string &line : lines)
          if (!take(std::string_view(line))) return;
      },
      bytes, lines.size());
}

bool TKwdFile::parseBytes(const std::string &bytes) {
  if (bytes.find('\0') != std::string::npos) {
    records.clear();
    text_.clear();
    headerFound = false;
    separator = 0;
    buildIndexes();
    return false;
  }
  const char end = bytes.find('\r') != std::string::npos ? '\r' : '\n';
  // Windows-1252 takes at most three bytes per character in UTF-8.
  size_t high = 0, ends = 0;
  countHighAndEqualBytes(bytes, end, high, ends);
  const size_t lineCount = ends + 1;
  return parseFrom(
      [&bytes, end, high](auto take) {
        size_t start = 0;
        while (start < bytes.size()) {
          size_t stop = bytes.find(end, start);
          if (stop == std::string::npos) stop = bytes.size();
          const std::string_view raw = std::string_view(bytes).substr(start, stop - start);
          start = stop + 1;
          if (end == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
          // ASCII reads the same in Windows-1252 and UTF-8.
          const bool ascii = high == 0 || std::all_of(raw.begin(), raw.end(), [](char c) {
                               return static_cast<unsigned char>(c) < 0x80;
                             });
          const bool more = ascii ? take(raw) : take(std::string_view(ansiToUtf8(raw)));
          if (!more) return;
        }
      },
      bytes.size() + 2 * high, lineCount);
}

void TKwdFile::clearMergeMarks() {
  for (TKwdRecord &r : records) r.done = false;
}

void TKwdFile::buildIndexes() {
  acByFirst_.clear();
  cBy603_.clear();
  efByFirst_.clear();
  fBySecond_.clear();
  keyGroups_.clear();
  keySlots_.clear();
  keyNext_.assign(records.size(), kNoRecord);
  hasARecords = false;
  size_t keyRecords = 0;
  for (const TKwdRecord &r : records) keyRecords += r.kind == 'K';
  if (keyRecords) {
    size_t slots = 16;
    while (slots < 2 * keyRecords) slots *= 2;
    keySlots_.assign(slots, 0);
    // (At most a key per record: the groups never move.)
    keyGroups_.reserve(keyRecords);
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const TKwdRecord &r = records[i];
    switch (r.kind) {
      case 'A':
        hasARecords = true;
        acByFirst_.emplace(firstField(r), i);
        break;
      case 'C':
        acByFirst_.emplace(firstField(r), i);
        if (fieldOf(r, 601).empty() || fieldOf(r, 610) == "6") cBy603_.emplace(fieldOf(r, 603), i);
        break;
      case 'E': case 'F':
        efByFirst_[firstField(r)].push_back(i);
        if (r.kind == 'F') fBySecond_[secondField(r)].push_back(i);
        break;
      case 'K': {
        std::string_view n, number, f, count;
        if (keyFieldViews(r, n, number, f, count) == 0) {
          auto at = [this](std::string_view v) { return uint32_t(v.empty() ? 0 : v.data() - text_.data()); };
          const uint64_t hash = keyHash(n, f);
          uint64_t &slot = keySlots_[keySlot(n, f, hash)];
          if (slot == 0) {
            keyGroups_.push_back({at(n), uint32_t(n.size()), at(f), uint32_t(f.size()), uint32_t(i), uint32_t(i)});
            slot = (hash & 0xffffffff00000000ull) | uint64_t(keyGroups_.size());
          } else {
            TKeyGroup &group = keyGroups_[uint32_t(slot) - 1];
            keyNext_[group.last] = uint32_t(i);
            group.last = uint32_t(i);
          }
        }
        break;
      }
      default: break;
    }
  }
}

uint64_t TKwdFile::keyHash(std::string_view name, std::string_view reference) {
  // (The name's hash seeds the reference's: "ab" and "c" differ from "a"
  // and "bc".)
  return hashOfText(reference, hashOfText(name));
}

size_t TKwdFile::keySlot(std::string_view name, std::string_view reference, uint64_t hash) const {
  const size_t mask = keySlots_.size() - 1;
  for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
    const uint64_t slot = keySlots_[at];
    if (slot == 0) return at;
    if ((slot >> 32) != (hash >> 32)) continue;
    const TKeyGroup &group = keyGroups_[uint32_t(slot) - 1];
    if (view(group.name, group.nameLength) == name && view(group.reference, group.referenceLength) == reference)
      return at;
  }
}

TKwdGroupInfo TKwdFile::lookupKwdGroupInfo(const std::string &reference) const {
  TKwdGroupInfo info;
  if (reference.empty()) return info;
  if (auto it = acByFirst_.find(reference); it != acByFirst_.end()) {
    const TKwdRecord &r = records[it->second];
    info.found = true;
    info.text = GetKwdField(r, r.kind == 'A' ? 703 : 603);
    info.type = GetKwdField(r, r.kind == 'A' ? 705 : 605);
    return info;
  }
  if (auto it = cBy603_.find(reference); it != cBy603_.end()) {
    const TKwdRecord &r = records[it->second];
    info.found = true;
    info.text = GetKwdField(r, 603);
    info.type = GetKwdField(r, 605);
    if (info.type.empty()) info.type = typeFrom610(r);
  }
  return info;
}

std::string TKwdFile::resolveKwdMasterGroup(const std::string &reference) const {
  const TKwdGroupInfo info = lookupKwdGroupInfo(reference);
  if (!info.found || info.type != "I") return "";
  auto it = efByFirst_.find(reference);
  if (it == efByFirst_.end()) return "";
  for (size_t i : it->second) {
    const std::string other(secondField(records[i]));
    const TKwdGroupInfo otherInfo = lookupKwdGroupInfo(other);
    if (otherInfo.found && otherInfo.type == "M") return other;
  }
  return "";
}

void TKwdFile::collectKwdGroupPartners(const std::string &number, std::vector<std::string> &list) const {
  auto it = fBySecond_.find(number);
  if (it == fBySecond_.end()) return;
  for (size_t i : it->second)
    if (!firstField(records[i]).empty()) list.push_back(std::string(firstField(records[i])));
}

void TKwdFile::collectKwdGroupMembers(const std::string &number, std::vector<std::string> &list) const {
  list.clear();
  if (number.empty()) return;
  auto it = efByFirst_.find(number);
  if (it == efByFirst_.end()) return;
  for (size_t i : it->second) {
    const std::string other(secondField(records[i]));
    if (other.empty()) continue;
    if (other != number) list.push_back(other);
    else collectKwdGroupPartners(number, list);
  }
}

int32_t TKwdFile::readKwdKeyFields(const TKwdRecord &r, std::string &name, std::string &number, std::string &ref,
                                   int64_t &count) {
  if (r.fieldBase != kwdFieldBase('K')) {
    name = GetKwdField(r, 301);
    if (!hasNonBlank(name)) name = GetKwdField(r, 307);
    if (GetKwdField(r, 314) == "30") return 1;
    if (trimStr(name).empty()) return 2;
    number = GetKwdField(r, 304);
    ref = GetKwdField(r, 317);
    count = intOr0(GetKwdField(r, 312));
    return 0;
  }
  std::string_view n, numberText, refText, countText;
  const int32_t usable = keyFieldViews(r, n, numberText, refText, countText);
  name.assign(n);
  if (usable != 0) return usable;
  number.assign(numberText);
  ref.assign(refText);
  count = wholeNumberOr(countText, 0);
  return 0;
}

void TKwdFile::mergeKwdKeyRecords(std::string_view name, std::string_view ref, std::string &numbers,
                                  int64_t &total, bool withNumbers) {
  numbers.clear();
  total = 0;
  if (keySlots_.empty()) return;
  const uint64_t slot = keySlots_[keySlot(name, ref, keyHash(name, ref))];
  if (slot == 0) return;
  // The numbers taken so far (a key has few records: looked through in
  // turn where they stand, a set only for one of many).
  constexpr size_t kFew = 16;
  std::string_view seen[kFew];
  size_t seenCount = 0;
  std::unordered_set<std::string_view> manySeen;
  auto firstTime = [&](std::string_view number) {
    if (!manySeen.empty()) return manySeen.insert(number).second;
    if (std::find(seen, seen + seenCount, number) != seen + seenCount) return false;
    if (seenCount == kFew) {
      manySeen.insert(seen, seen + seenCount);
      return manySeen.insert(number).second;
    }
    seen[seenCount++] = number;
    return true;
  };
  for (uint32_t at = keyGroups_[uint32_t(slot) - 1].first; at != kNoRecord; at = keyNext_[at]) {
    TKwdRecord &r = records[at];
    if (r.done) continue;
    // The count and number readKwdKeyFields gives (every record indexed
    // here is one it takes).
    const std::string_view countText = fieldOf(r, 312);
    // Every count a piece count, and so their sum: else -1 (refused).
    if (total >= 0) {
      const int64_t count = wholeNumberOr(countText, 0);
      if (!countText.empty() && !isPieceCount(countText)) total = -1;
      else total = total + count > kMaxImportedCount ? -1 : total + count;
    }
    if (withNumbers) {
      const std::string_view number = fieldOf(r, 304);
      if (firstTime(number)) numbers.append(number).append(1, ';');
    }
    r.done = true;
  }
}

bool TKwdFile::checkKwdPositionsUnique() const {
  size_t count = 0;
  for (const TKwdRecord &r : records) count += r.kind == 'D';
  if (count < 2) return true;
  // The positions met so far, in one table of open addressing that holds
  // only the upper half of each position's hash and its record's number
  // (the text is read in the record): a plan's tens of thousands of
  // positions take eight bytes each, at most two thirds of the slots used.
  size_t size = 16;
  while (size < count + count / 2) size *= 2;
  std::vector<uint64_t> slots(size, 0);
  const size_t mask = size - 1;
  for (size_t i = 0; i < records.size(); ++i) {
    const TKwdRecord &r = records[i];
    if (r.kind != 'D') continue;
    // The field itself (not a copy): '' for a record without field 205.
    const std::string_view value = fieldOf(r, 205);
    const uint64_t hash = hashOfText(value);
    for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
      const uint64_t slot = slots[at];
      if (slot == 0) {
        slots[at] = (hash & 0xffffffff00000000ull) | uint64_t(i + 1);
        break;
      }
      if ((slot >> 32) == (hash >> 32) && fieldOf(records[uint32_t(slot) - 1], 205) == value) return false;
    }
  }
  return true;
}

std::string kwdPhrase(int32_t number) { return text(number); }
std::string kwdPhraseWithArg(int32_t number, const std::string &value) {
  return phrases()->getText1(number, value);
}

int32_t kwdFieldBase(char kind) {
  switch (kind) {
    case 'A': return 700;
    case 'C': return 600;
    case 'D': return 200;
    case 'E': return 140000;
    case 'F': return 1200;
    case 'K': return 300;
    case 'L': return 100;
    default: return 0;
  }
}

std::string GetKwdField(const TKwdRecord &record, int32_t number) {
  const int64_t index = int64_t(number) - record.fieldBase;
  if (index < 0 || index >= kMaxFields) {
    uiHooks().showMessage(TMsgKind::Error, "", "internal Error in GetKwdField-Method");
    return "";
  }
  return std::string(fieldView(record, size_t(index)));
}

bool splitKwdLines(const std::string &bytes, std::vector<std::string> &lines) {
  lines.clear();
  if (bytes.find('\0') != std::string::npos) return false;
  const char end = bytes.find('\r') != std::string::npos ? '\r' : '\n';
  lines.reserve(size_t(std::count(bytes.begin(), bytes.end(), end)) + 1);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t stop = bytes.find(end, start);
    if (stop == std::string::npos) stop = bytes.size();
    lines.push_back(ansiToUtf8(std::string_view(bytes).substr(start, stop - start)));
    start = stop + 1;
    if (end == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return true;
}

std::string kwdPositionDigits(std::string_view text) {
  if (std::string_view digits; digitsAloneOf(text, digits)) return std::string(digits);
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  size_t zeros = 0;
  while (zeros + 1 < digits.size() && digits[zeros] == '0') ++zeros;
  digits.erase(0, zeros);
  return digits;
}

void parseKwdLengthList(std::string_view text, std::string &length, std::string &offsetLength,
                        std::string &cylinderType) {
  offsetLength.clear();
  cylinderType.clear();
  // A length alone, without blanks ("L=30/30", as most plans give it), is
  // taken at once.
  if (text.size() >= 2 && (text[0] | 0x20) == 'l' && text[1] == '=' &&
      std::none_of(text.begin() + 2, text.end(), [](char c) { return c == ',' || static_cast<unsigned char>(c) <= 32; })) {
    length.assign(text.data() + 2, text.size() - 2);
    return;
  }
  length.clear();
  // Each part read where it stands (a plan has a list on every cylinder).
  const std::string_view all(text);
  size_t start = 0;
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string_view::npos) comma = all.size();
    const std::string_view part = trimView(all.substr(start, comma - start));
    start = comma + 1;
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    // The name before "=" without blanks, in any case.
    const std::string_view name = eq == std::string_view::npos ? std::string_view() : trimView(part.substr(0, eq));
    auto named = [name](std::string_view upper) {
      if (name.size() != upper.size()) return false;
      for (size_t i = 0; i < name.size(); ++i)
        if ((name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 32) : name[i]) != upper[i]) return false;
      return true;
    };
    if (named("L")) {
      length = trimView(part.substr(eq + 1));
    } else if (named("OF")) {
      offsetLength = trimView(part.substr(eq + 1));
    } else {
      if (!cylinderType.empty()) cylinderType += ',';
      cylinderType += part;
    }
  }
}

int32_t kwdKeyTypeCode(const std::string &type) {
  if (type == "M") return 9;
  if (type == "I") return 8;
  if (type == "GHS") return 5;
  if (type == "GS") return 2;
  if (type == "E") return 1;
  return 0;
}

std::string kwdJournalFileName(const std::string &folder, double localTime) {
  int year, month, day, hour, minute, second, msec;
  decodeDate(localTime, year, month, day);
  decodeTime(localTime, hour, minute, second, msec);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d.%02d.%02d", year, month, day, hour, minute, second);
  std::string base = folder;
  if (!base.empty() && base.back() != '/') base += '/';
  base += stamp;
  std::string name = base + ".csv";
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(name, ec); ++n) name = base + " (" + std::to_string(n) + ").csv";
  return name;
}

bool readKwdFile(const std::string &fileName, TKwdFile &file, std::string &error) {
  error.clear();
  file.records.clear();
  file.headerFound = false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(fileName, ec);
  if (!ec && int64_t(size) > kMaxKwdFileBytes) {
    error = fileRefusalText(fileName, rfFileTooLarge, kMaxKwdFileBytes);
    return false;
  }
  std::string bytes;
  if (ec || loadFileToStringMax(fileName, bytes, kMaxKwdFileBytes) != rOk || bytes.find('\0') != std::string::npos) {
    error = textCR(7) + "\r" + fileName;
    return false;
  }
  file.parseBytes(bytes);
  return true;
}

bool importKwdFile(const std::string &fileName, TKwdImportReport *reportOut) {
  TKwdImportReport localReport;
  TKwdImportReport &report = reportOut ? *reportOut : localReport;
  report = TKwdImportReport();
  if (!checkImportRights({3, 1}, false)) return false;
  if (!openDatabaseIfNeeded() || !DB) return false;
  if (const std::string reason = TImportLock::cannotSaveReason(DB); !reason.empty()) {
    uiHooks().showMessage(TMsgKind::Error, "", reason);
    return false;
  }
  TKwdRun run(report);
  uiHooks().beginWait(text(5), true);
  uiHooks().processMessages();
  std::string error;
  if (!readKwdFile(fileName, run.file, error)) {
    uiHooks().endWait();
    uiHooks().showMessage(TMsgKind::Error, "", error);
    return false;
  }
  clearImportStop();
  // Every import starts in locking system 1: a file without "L" record
  // never lands in the system of an earlier import.
  run.keysystem = 1;
  run.checkPass = true;
  report.checkPassed = run.runKwdImportPass();
  uiHooks().endWait();
  std::unique_ptr<TImportJournal> journal;
  if (!report.checkPassed) {
    uiHooks().showMessage(TMsgKind::Error, "", text(10));
  } else {
    uiHooks().beginWait(text(8), false);
    uiHooks().processMessages();
    run.checkPass = false;
    run.keysystem = 1;
    report.importPassed = run.runKwdImportPass();
    uiHooks().endWait();
    if (!report.importPassed) uiHooks().showMessage(TMsgKind::Error, "", text(9));
    DB->rebuildDescriptionCache();
    journal = buildImportJournal();
    if (report.saved) showImportSummary();
  }
  clearImportChangeLines();
  if (journal) {
    // The journal file is where the person looks the import up later: one
    // that cannot be written is told.
    const std::string folder = importJournalFolder();
    if (ensureFolder(folder)) {
      const std::string name = kwdJournalFileName(folder, sysNow());
      if (saveImportJournalFile(*journal, name))
        report.journalFile = name;
      else
        uiHooks().showMessage(TMsgKind::Error, "", getResultText(rFileWriteErr) + "\r" + name);
    } else if (!folder.empty()) {
      uiHooks().showMessage(TMsgKind::Error, "", getResultText(rCannotCreateFolder) + "\r" + folder);
    }
    showImportJournalLines(*journal);
  }
  return report.checkPassed;
}

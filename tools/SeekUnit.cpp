#include "tools/SeekUnit.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"

bool seekIgnoreBlanks = false;
bool seekIgnoreSeparators = false;

bool isSeekSeparator(char c) {
  switch (c) {
    case '\'':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '\\':
    case '|':
    case '~': return true;
    default: return false;
  }
}

std::string stripSeekText(const std::string &text, bool blanks, bool separators) {
  if (!blanks && !separators) return text;
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (blanks && c == ' ') continue;
    if (separators && isSeekSeparator(c)) continue;
    out += c;
  }
  return out;
}

std::string prepareSeekText(const std::string &text, bool blanks, bool separators) {
  return upperStr(stripSeekText(text, blanks, separators));
}

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t charCount(const std::string &s, size_t bytes) {
  size_t n = 0;
  for (size_t i = 0; i < bytes && i < s.size(); ++i)
    if (!isContinuation(s[i])) ++n;
  return n;
}

// The byte offset of the character with the index (the size when beyond).
size_t byteOfChar(const std::string &s, size_t index) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (isContinuation(s[i])) continue;
    if (n == index) return i;
    ++n;
  }
  return s.size();
}

// Code 30, which ends each value of a searched text, shown as a blank.
std::string shownText(std::string_view text) {
  std::string shown(text);
  for (char &c : shown)
    if (c == '\x1e') c = ' ';
  return shown;
}

// The passage runs to the end of the text: a cut after a fixed number of
// characters left names and remarks ending mid-word, and the rest could not
// be seen anywhere.
void makePassage(std::string &passage, const std::string &text, const std::string &upper, size_t hitByte) {
  const size_t hitChar = charCount(upper, hitByte);
  const size_t first = hitChar > 15 ? hitChar - 15 : 0;
  passage = shownText(std::string_view(text).substr(byteOfChar(text, first)));
}

}  // namespace

bool seekHit(const std::string &recordText, const std::string &prepared, std::string &passage) {
  passage.clear();
  if (prepared.empty() || recordText.empty()) return false;
  std::string upper = upperStr(recordText);
  size_t at = upper.find(prepared);
  if (at != std::string::npos) {
    makePassage(passage, recordText, upper, at);
    return true;
  }
  if (!seekIgnoreBlanks && !seekIgnoreSeparators) return false;
  const std::string stripped = stripSeekText(recordText, seekIgnoreBlanks, seekIgnoreSeparators);
  upper = upperStr(stripped);
  at = upper.find(prepared);
  if (at == std::string::npos) return false;
  makePassage(passage, stripped, upper, at);
  return true;
}

namespace {

// The searched texts, kept between searches: a search history runs many
// searches on an unchanged database, and reading and decoding the fields of
// every record is what a search costs.
//
// A record's entry (name, search text, and for a key its holdings) comes
// from its own line only: its fields, its cached display text (made from
// the same line) and the description routine of its class, which at the
// variant the search asks for reads only the record's fields. So when the
// store changed, only the records it reports as changed since the entries
// were made are read again. The routines in force and the key type names
// are part of the kept state: when they change, every entry is made again.
struct TSeekRecord {
  uint8_t kind = 0;  // 1 building ... 5 person
  uint8_t recordClass = 0;
  int64_t id = 0;
  std::string name;
  std::string text;  // the search text as stored
};
struct TSeekHolding {
  int64_t key = 0;
  int64_t holderId = 0;
  std::string documentNumber;
  std::string text;  // remark and copy id
};

// Texts joined into one buffer, each ended by a zero byte, so that one scan
// finds every text that holds the search text; a zero byte in the search
// text (which no scan of the buffer could tell apart) is looked for text by
// text.
struct TJoinedTexts {
  std::string all;
  std::vector<size_t> starts{0};  // text i lies from starts[i] to starts[i + 1] - 1
  // Every stripped text was whole UTF-8. Stripping then removes whole
  // characters only and upper-casing maps each character alone, so a text
  // whose upper-cased form holds the search text (which holds no blank or
  // separator the options drop) holds it stripped too.
  bool wholeUtf8 = true;

  size_t count() const { return starts.size() - 1; }
  std::string_view text(size_t i) const { return {all.data() + starts[i], starts[i + 1] - starts[i] - 1}; }
  void clear() {
    all.clear();
    starts.assign(1, 0);
    wholeUtf8 = true;
  }
  void endText() {
    all += '\0';
    starts.push_back(all.size());
  }
  void addUpper(const std::string &text) {
    appendUpperStr(all, text);
    endText();
  }
  // The text stripped as the options say, then upper-cased.
  void addStrippedUpper(const std::string &text, bool blanks, bool separators) {
    const size_t at = all.size();
    for (const char c : text) {
      if (static_cast<unsigned char>(c) >= 128) {
        all.resize(at);
        appendUpperStr(all, stripSeekText(text, blanks, separators));
        endText();
        if (!isValidUtf8(text.data(), static_cast<int64_t>(text.size()))) wholeUtf8 = false;
        return;
      }
      if ((blanks && c == ' ') || (separators && isSeekSeparator(c))) continue;
      all += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    endText();
  }
  // Appends the indexes of the texts that hold the needle, ascending.
  void findAll(const std::string &needle, std::vector<uint32_t> &hits) const {
    if (needle.find('\0') != std::string::npos) {
      for (size_t i = 0; i < count(); ++i)
        if (text(i).find(needle) != std::string_view::npos) hits.push_back(static_cast<uint32_t>(i));
      return;
    }
    const char *base = all.data();
    size_t from = 0;
    while (from < all.size()) {
      const void *found = memmem(base + from, all.size() - from, needle.data(), needle.size());
      if (!found) return;
      const size_t at = static_cast<size_t>(static_cast<const char *>(found) - base);
      const size_t i = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
      hits.push_back(static_cast<uint32_t>(i));
      from = starts[i + 1];
    }
  }
};

// The joined texts of one segment for one option set (0 none, 1 blanks, 2
// separators, 3 both), made on first use.
struct TSeekOptionTexts {
  bool made = false;
  TJoinedTexts texts;  // stripped and upper-cased (option set 0: only upper-cased)
  // Holdings: their document numbers prepared as the search text is.
  bool documentsMade = false;
  TJoinedTexts documents;
};

// Entries in search order, cut into segments of about kSegmentEntries. Each
// segment joins its own texts, so a changed record costs the texts of its
// segment, not of all records; a search scans the segments in order. Each
// entry has an order key (ascending; entries of one key, a key's holdings,
// keep the order they were put in).
constexpr size_t kSegmentEntries = 1024;

struct TSeekSegment {
  std::vector<uint64_t> keys;
  std::vector<uint32_t> entries;  // places in the pool
  TSeekOptionTexts options[4];
  void changed() {
    for (TSeekOptionTexts &o : options) o.made = o.documentsMade = false;
  }
};

template <class Entry>
struct TSeekRun {
  std::vector<Entry> pool;
  std::vector<uint32_t> freePlaces;
  std::vector<TSeekSegment> segments;

  const Entry &entry(size_t segment, uint32_t i) const { return pool[segments[segment].entries[i]]; }

  uint32_t put(Entry &&e) {
    if (freePlaces.empty()) {
      pool.push_back(std::move(e));
      return static_cast<uint32_t>(pool.size() - 1);
    }
    const uint32_t place = freePlaces.back();
    freePlaces.pop_back();
    pool[place] = std::move(e);
    return place;
  }
  // Adds behind every entry (building in order).
  void append(uint64_t key, Entry &&e) {
    if (segments.empty() || segments.back().keys.size() >= kSegmentEntries) segments.emplace_back();
    segments.back().keys.push_back(key);
    segments.back().entries.push_back(put(std::move(e)));
  }
  // The first place whose key is not below key: (segment, index).
  std::pair<size_t, size_t> locate(uint64_t key) const {
    const auto s = std::partition_point(segments.begin(), segments.end(),
                                        [&](const TSeekSegment &seg) { return seg.keys.back() < key; });
    if (s == segments.end()) return {segments.empty() ? 0 : segments.size() - 1, segments.empty() ? 0 : s[-1].keys.size()};
    return {static_cast<size_t>(s - segments.begin()),
            static_cast<size_t>(std::lower_bound(s->keys.begin(), s->keys.end(), key) - s->keys.begin())};
  }
  // Removes the entries of the key; false when there were none.
  bool remove(uint64_t key) {
    auto [s, i] = locate(key);
    bool any = false;
    while (s < segments.size()) {
      TSeekSegment &seg = segments[s];
      size_t j = i;
      while (j < seg.keys.size() && seg.keys[j] == key) {
        pool[seg.entries[j]] = Entry();
        freePlaces.push_back(seg.entries[j]);
        ++j;
      }
      if (j == i) break;
      any = true;
      seg.keys.erase(seg.keys.begin() + static_cast<std::ptrdiff_t>(i), seg.keys.begin() + static_cast<std::ptrdiff_t>(j));
      seg.entries.erase(seg.entries.begin() + static_cast<std::ptrdiff_t>(i),
                        seg.entries.begin() + static_cast<std::ptrdiff_t>(j));
      seg.changed();
      const bool more = i == seg.keys.size();  // the key may go on in the next segment
      if (seg.keys.empty()) {
        segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(s));
      } else {
        ++s;
      }
      if (!more) break;
      i = 0;
    }
    return any;
  }
  // Adds the entries under the key, behind those it has already.
  void insert(uint64_t key, std::vector<Entry> &entries) {
    if (entries.empty()) return;
    size_t s = 0, i = 0;
    if (segments.empty()) {
      segments.emplace_back();
    } else {
      std::tie(s, i) = locate(key + 1);
    }
    TSeekSegment &seg = segments[s];
    std::vector<uint32_t> places;
    places.reserve(entries.size());
    for (Entry &e : entries) places.push_back(put(std::move(e)));
    seg.keys.insert(seg.keys.begin() + static_cast<std::ptrdiff_t>(i), places.size(), key);
    seg.entries.insert(seg.entries.begin() + static_cast<std::ptrdiff_t>(i), places.begin(), places.end());
    seg.changed();
    if (seg.keys.size() <= 2 * kSegmentEntries) return;
    // A segment grown to twice its size is cut into segments of the usual size.
    TSeekSegment whole = std::move(seg);
    std::vector<TSeekSegment> parts;
    for (size_t from = 0; from < whole.keys.size(); from += kSegmentEntries) {
      const size_t to = std::min(from + kSegmentEntries, whole.keys.size());
      TSeekSegment part;
      part.keys.assign(whole.keys.begin() + static_cast<std::ptrdiff_t>(from),
                       whole.keys.begin() + static_cast<std::ptrdiff_t>(to));
      part.entries.assign(whole.entries.begin() + static_cast<std::ptrdiff_t>(from),
                          whole.entries.begin() + static_cast<std::ptrdiff_t>(to));
      parts.push_back(std::move(part));
    }
    segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(s));
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(s), std::make_move_iterator(parts.begin()),
                    std::make_move_iterator(parts.end()));
  }
  // The segment's searched texts for an option set.
  const TJoinedTexts &texts(size_t segment, int32_t mask) {
    TSeekSegment &seg = segments[segment];
    TSeekOptionTexts &o = seg.options[mask];
    if (!o.made) {
      o.texts.clear();
      for (const uint32_t e : seg.entries) {
        if (mask == 0)
          o.texts.addUpper(pool[e].text);
        else
          o.texts.addStrippedUpper(pool[e].text, mask & 1, mask & 2);
      }
      o.made = true;
    }
    return o.texts;
  }
  // The segment's document numbers for an option set (holdings).
  const TJoinedTexts &documents(size_t segment, int32_t mask) {
    TSeekSegment &seg = segments[segment];
    TSeekOptionTexts &o = seg.options[mask];
    if (!o.documentsMade) {
      o.documents.clear();
      for (const uint32_t e : seg.entries) o.documents.addStrippedUpper(pool[e].documentNumber, mask & 1, mask & 2);
      o.documentsMade = true;
    }
    return o.documents;
  }
};

// What else the entries were made from.
struct TSeekContext {
  std::array<TDisplayFunction, 6> display{};
  std::array<TDescriptionFunction, 6> description{};
  std::array<std::string, 10> keyTypes;
  bool operator==(const TSeekContext &) const = default;
};
// The searched classes in the order of their kinds (keys before bunches).
constexpr uint8_t kSearchedClasses[6] = {2, 3, 6, 4, 14, 5};
constexpr uint8_t kKindOfClass[6] = {1, 2, 3, 4, 4, 5};

TSeekContext currentContext() {
  TSeekContext context;
  for (size_t i = 0; i < 6; ++i) {
    context.display[i] = DB->displayFunctions[kSearchedClasses[i]];
    context.description[i] = DB->descriptionFunctions[kSearchedClasses[i]];
  }
  context.keyTypes = keyTypeAbbreviations;
  return context;
}

// Records in search order: by the place of their class, then by id.
uint64_t recordOrder(size_t classPlace, int64_t id) {
  return (static_cast<uint64_t>(classPlace) << 40) | static_cast<uint64_t>(id);
}

struct TSeekCache {
  TStoreContentStamp stamp;
  bool valid = false;
  uint64_t openGeneration = 0;
  uint64_t sequence = 0;  // the store's change sequence the entries stand at
  TSeekContext context;
  TSeekRun<TSeekRecord> records;
  TSeekRun<TSeekHolding> holdings;  // ordered by key id
};

TSeekCache &seekCache() {
  static TSeekCache cache;
  return cache;
}

void add(std::string &text, const std::string &value) {
  if (value.empty()) return;
  text += value;
  text += "\x1e\x1e";
}

void addFields(std::string &text, int64_t id, std::initializer_list<const char *> keys) {
  std::string value;
  for (const char *key : keys) {
    DB->getValue(value, id, key);
    add(text, value);
  }
}

// A remark holds either lines as a comma text (the lines added by the
// program) or a memo's text as typed. Only a remark that is its own lines'
// comma text is taken as lines: read as a comma text, a typed remark falls
// apart at every blank, comma and quote, and no phrase of it is found.
void addRemark(std::string &text, int64_t id) {
  std::string remark;
  DB->getRemark(remark, id);
  if (remark.empty()) return;
  TQStringList lines;
  if (!remarkAsCommaText(remark, lines)) {
    add(text, remark);
    return;
  }
  std::string multiLine = lines.Text();
  while (!multiLine.empty() && (multiLine.back() == '\n' || multiLine.back() == '\r')) multiLine.pop_back();
  add(text, multiLine);
}

// A record's name and search text read from the store; false for a
// building without a description (not searched).
bool readRecord(TSeekRecord &r) {
  std::string value;
  const int64_t id = r.id;
  r.name.clear();
  r.text.clear();
  switch (r.recordClass) {
    case 2:
      DB->getDescription(r.name, id, false, 0);
      if (r.name.empty()) return false;
      add(r.text, r.name);
      addFields(r.text, id, {"Adr"});
      keyTypeNameOfItem(value, id);
      add(r.text, value);
      break;
    case 3:
      DB->getName(r.name, id);
      add(r.text, r.name);
      addFields(r.text, id, {"flr", "romn", "rom", "cyl", "len", "pos"});
      break;
    case 6:
      DB->getName(r.name, id);
      DB->getValue(value, id, "n2");
      if (!value.empty()) r.name += " " + value;
      add(r.text, r.name);
      addFields(r.text, id, {"pos", "len", "k603"});
      break;
    case 4:
    case 14:
      DB->getDescription(r.name, id, false, 0);
      add(r.text, r.name);
      keyTypeNameOfItem(value, id);
      add(r.text, value);
      break;
    default:
      DB->getName(r.name, id);
      add(r.text, r.name);
      addFields(r.text, id, {"Abt", "Nr", "Firm", "Room", "Adr", "Tel", "eMail"});
      break;
  }
  addRemark(r.text, id);
  return true;
}

void readHoldings(std::vector<TSeekHolding> &holdings, int64_t key) {
  holdings.clear();
  if (!DB->hasValue(key, "own")) return;
  TOwnersInfoList list;
  if (!TOwnersInfoList::loadAllFromItem(&list, key)) return;
  for (int32_t i = 0; i < list.count(); ++i) {
    const TOwnerInfo *entry = list.entry(i);
    TSeekHolding h;
    h.key = key;
    h.holderId = entry->holderId;
    h.documentNumber = entry->documentNumber;
    add(h.text, entry->remark);
    add(h.text, entry->copyId);
    holdings.push_back(std::move(h));
  }
}

void poll(int32_t &polls) {
  if (++polls % 512 == 0) uiHooks().processMessages();
}

// The entry of an active record of the searched class at place k, and for
// a key its holdings (held); false when the record is not searched.
bool readEntry(size_t k, int64_t id, TSeekRecord &r, std::vector<TSeekHolding> &held) {
  r = TSeekRecord();
  r.kind = kKindOfClass[k];
  r.recordClass = kSearchedClasses[k];
  r.id = id;
  held.clear();
  if (!readRecord(r)) return false;
  if (r.recordClass == 4) readHoldings(held, id);
  return true;
}

// Reads every searched record.
void buildSeekCache(TSeekCache &cache) {
  cache.records = TSeekRun<TSeekRecord>();
  cache.holdings = TSeekRun<TSeekHolding>();
  int32_t polls = 0;
  TItemList ids;
  TSeekRecord r;
  std::vector<TSeekHolding> held;
  for (size_t k = 0; k < 6; ++k) {
    DB->getActiveIdsOfClass(kSearchedClasses[k], &ids);
    for (const int64_t id : ids) {
      poll(polls);
      if (!readEntry(k, id, r, held)) continue;
      for (TSeekHolding &h : held) cache.holdings.append(static_cast<uint64_t>(id), std::move(h));
      cache.records.append(recordOrder(k, id), std::move(r));
    }
  }
}

// Reads the changed records again: each one's entry and holdings go, and
// come back where the record still is an active searched one.
void patchSeekCache(TSeekCache &cache, const std::vector<int64_t> &changed) {
  int32_t polls = 0;
  std::vector<TSeekRecord> one(1);
  std::vector<TSeekHolding> held;
  for (const int64_t id : changed) {
    poll(polls);
    for (size_t k = 0; k < 6; ++k)
      if (cache.records.remove(recordOrder(k, id))) break;
    cache.holdings.remove(static_cast<uint64_t>(id));
    const uint8_t recordClass = DB->classOfId(id);
    const size_t k = static_cast<size_t>(std::find(std::begin(kSearchedClasses), std::end(kSearchedClasses), recordClass) -
                                         std::begin(kSearchedClasses));
    if (k == 6 || !DB->isActive(id) || !readEntry(k, id, one[0], held)) continue;
    cache.holdings.insert(static_cast<uint64_t>(id), held);
    cache.records.insert(recordOrder(k, id), one);
  }
}

TSeekCache &currentSeekCache() {
  TSeekCache &cache = seekCache();
  TStoreContentStamp now;
  const bool stamped = takeStoreContentStamp(DB, now);
  const TSeekContext context = currentContext();
  const bool same = cache.valid && stamped && cache.context == context && cache.stamp.store == DB &&
                    cache.openGeneration == DB->openGeneration;
  if (same && cache.stamp == now) return cache;
  // Taken before reading: a change made meanwhile is read again next time.
  const uint64_t sequence = DB->recordChangeSequence();
  std::vector<int64_t> changed;
  // Entries are patched only when they were made from saved lines (no
  // unsaved change then) and the store can tell what changed since.
  if (same && DB->changedRecordsSince(cache.sequence, changed))
    patchSeekCache(cache, changed);
  else
    buildSeekCache(cache);
  cache.context = context;
  cache.stamp = now;
  cache.stamp.store = DB;
  cache.openGeneration = DB->openGeneration;
  cache.sequence = sequence;
  cache.valid = stamped;
  return cache;
}

// The texts that may hold the prepared search text, ascending: those whose
// upper-cased text holds it, and with an option set those whose stripped
// text does (when every text was whole UTF-8, those are all). The hit test
// itself (seekHit) decides.
template <class Entry>
std::vector<uint32_t> candidates(TSeekRun<Entry> &run, size_t segment, int32_t mask, const std::string &prepared) {
  std::vector<uint32_t> found;
  const TJoinedTexts *stripped = mask != 0 ? &run.texts(segment, mask) : nullptr;
  if (stripped && stripped->wholeUtf8) {
    stripped->findAll(prepared, found);
    return found;
  }
  run.texts(segment, 0).findAll(prepared, found);
  if (!stripped) return found;
  std::vector<uint32_t> more, both;
  stripped->findAll(prepared, more);
  std::set_union(found.begin(), found.end(), more.begin(), more.end(), std::back_inserter(both));
  return both;
}

TSeekRow makeRow(const std::string &kind, const std::string &name, const std::string &passage,
                 const std::string &text, TSeekResultRec result) {
  TSeekRow row;
  row.kind = kind;
  row.name = " " + name;
  row.passage = " " + passage;
  row.text = " " + shownText(text);
  while (row.text.size() > 1 && row.text.back() == ' ') row.text.pop_back();
  row.result = std::move(result);
  return row;
}

}  // namespace

void forgetSeekTexts() { seekCache() = TSeekCache(); }

int32_t runSeek(const std::string &text, bool ignoreBlanks, bool ignoreSeparators, std::vector<TSeekRow> &rows) {
  rows.clear();
  if (!DB || !DB->isOpen) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(152));
    return -1;
  }
  bool printable = false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) > 32) printable = true;
  if (!printable) return 0;
  seekIgnoreBlanks = ignoreBlanks;
  seekIgnoreSeparators = ignoreSeparators;
  // A text of separators alone with the option set leaves nothing to look
  // for; it would otherwise be found in every record.
  const std::string prepared = prepareSeekText(text, ignoreBlanks, ignoreSeparators);
  if (prepared.empty()) return 0;
  uiHooks().processMessages();
  DB->reloadDB();
  TSeekCache &cache = currentSeekCache();
  const int32_t mask = (ignoreBlanks ? 1 : 0) | (ignoreSeparators ? 2 : 0);
  const std::string kinds[6] = {std::string(),
                                " " + termBuilding().text,
                                " " + UnitVT100::phraseText(3),
                                " " + termCylinder().text,
                                " " + termKey().text,
                                " " + personsTerm.text};
  // The records the user may not see (hidden key systems and buildings)
  // are not found, nor the handovers of such keys or with such holders.
  std::unordered_map<int64_t, bool> visibility;
  const auto visible = [&visibility](int64_t id) {
    const auto found = visibility.find(id);
    if (found != visibility.end()) return found->second;
    return visibility.emplace(id, recordVisibleToUser(id)).first->second;
  };
  std::string passage;
  for (size_t s = 0; s < cache.records.segments.size(); ++s)
    for (const uint32_t i : candidates(cache.records, s, mask, prepared)) {
      const TSeekRecord &r = cache.records.entry(s, i);
      if (!visible(r.id)) continue;
      if (seekHit(r.text, prepared, passage))
        rows.push_back(makeRow(kinds[r.kind], r.name, passage, r.text, TSeekResultRec{r.id, 0, {}}));
    }
  TSeekRun<TSeekHolding> &holdings = cache.holdings;
  const std::string handoverKind = " " + getPhraseByID(6);
  std::string name;
  // Document numbers: an equal number, prepared as the search text is.
  std::vector<uint32_t> numbered;
  int64_t doneKey = 0;
  for (size_t s = 0; s < holdings.segments.size(); ++s) {
    const TJoinedTexts &documents = holdings.documents(s, mask);
    numbered.clear();
    documents.findAll(prepared, numbered);
    for (const uint32_t i : numbered) {
      const TSeekHolding &h = holdings.entry(s, i);
      if (h.key == doneKey || h.documentNumber.empty() || documents.text(i) != prepared) continue;
      if (!visible(h.key) || !visible(h.holderId)) continue;
      doneKey = h.key;
      DB->getDescription(name, h.holderId, false, 0);
      rows.push_back(makeRow(handoverKind, name, h.documentNumber, h.documentNumber, TSeekResultRec{h.holderId, 0, {}}));
    }
  }
  // Remarks and copy ids: the first hit of each key.
  doneKey = 0;
  for (size_t s = 0; s < holdings.segments.size(); ++s)
    for (const uint32_t i : candidates(holdings, s, mask, prepared)) {
      const TSeekHolding &h = holdings.entry(s, i);
      if (h.key == doneKey || !visible(h.key) || !visible(h.holderId) || !seekHit(h.text, prepared, passage)) continue;
      doneKey = h.key;
      DB->getDescription(name, h.key, false, 0);
      rows.push_back(makeRow(handoverKind, name, passage, h.text, TSeekResultRec{h.key, h.holderId, h.documentNumber}));
    }
  return 1;
}

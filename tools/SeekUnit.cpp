#include "tools/SeekUnit.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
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

void makePassage(std::string &passage, const std::string &text, const std::string &upper, size_t hitByte,
                 const std::string &prepared) {
  const size_t hitChar = charCount(upper, hitByte);
  const size_t first = hitChar > 15 ? hitChar - 15 : 0;
  const size_t length = charCount(prepared, prepared.size()) + 30;
  const size_t from = byteOfChar(text, first);
  const size_t to = byteOfChar(text, first + length);
  passage = text.substr(from, to - from);
  for (char &c : passage)
    if (c == '\x1e') c = ' ';
}

}  // namespace

bool seekHit(const std::string &recordText, const std::string &prepared, std::string &passage) {
  passage.clear();
  if (prepared.empty() || recordText.empty()) return false;
  std::string upper = upperStr(recordText);
  size_t at = upper.find(prepared);
  if (at != std::string::npos) {
    makePassage(passage, recordText, upper, at, prepared);
    return true;
  }
  if (!seekIgnoreBlanks && !seekIgnoreSeparators) return false;
  const std::string stripped = stripSeekText(recordText, seekIgnoreBlanks, seekIgnoreSeparators);
  upper = upperStr(stripped);
  at = upper.find(prepared);
  if (at == std::string::npos) return false;
  makePassage(passage, stripped, upper, at, prepared);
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
// store changed, an entry whose line is the same as when it was made is
// kept, and only the records whose lines differ are decoded again. The
// routines in force and the key type names are part of the kept state: when
// they change, every entry is made again.
struct TSeekRecord {
  uint8_t kind = 0;  // 1 building ... 5 person
  uint8_t recordClass = 0;
  int64_t id = 0;
  std::string name;
  std::string text;  // the search text as stored
  std::string line;  // the record line it was made from
  // A key's holdings: their range in the holdings list.
  uint32_t firstHolding = 0;
  uint32_t holdings = 0;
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
  void add(std::string_view text) {
    all.append(text);
    endText();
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

// What else the entries were made from.
struct TSeekContext {
  std::array<TDisplayFunction, 6> display{};
  std::array<TDescriptionFunction, 6> description{};
  std::array<std::string, 10> keyTypes;
  bool operator==(const TSeekContext &) const = default;
};
constexpr uint8_t kSearchedClasses[6] = {2, 3, 6, 4, 14, 5};

TSeekContext currentContext() {
  TSeekContext context;
  for (size_t i = 0; i < 6; ++i) {
    context.display[i] = DB->displayFunctions[kSearchedClasses[i]];
    context.description[i] = DB->descriptionFunctions[kSearchedClasses[i]];
  }
  context.keyTypes = keyTypeAbbreviations;
  return context;
}

// The texts of one option set (0 none, 1 blanks, 2 separators, 3 both).
struct TSeekOptionTexts {
  bool made = false;
  TJoinedTexts records;   // stripped and upper-cased (option set 0: only upper-cased)
  TJoinedTexts holdings;
  // The holdings' document numbers prepared as the search text is.
  bool documentsMade = false;
  TJoinedTexts documents;
};

struct TSeekCache {
  TStoreContentStamp stamp;
  bool valid = false;
  TSeekContext context;
  std::vector<TSeekRecord> records;
  std::vector<TSeekHolding> holdings;
  TSeekOptionTexts options[4];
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

void addRemark(std::string &text, int64_t id) {
  std::string remark;
  DB->getRemark(remark, id);
  if (remark.empty()) return;
  TQStringList lines;
  lines.SetCommaText(remark);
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

// The record line of an id as the store holds it; null when it has none.
const std::string *storedLine(int64_t id) {
  const int32_t index = DB->lineOfId(id);
  if (!DB->lines || index < 0 || index >= DB->lines->Count()) return nullptr;
  return &DB->lines->items()[static_cast<size_t>(index)].text;
}

// Brings the kept texts up to the store's state. With reuse, the entries of
// records whose lines did not change since they were made are taken over;
// withLines (the store holds no unsaved change) keeps each entry's line.
void updateSeekCache(TSeekCache &cache, bool reuse, bool withLines) {
  std::vector<TSeekRecord> old = std::move(cache.records);
  std::vector<TSeekHolding> oldHoldings = std::move(cache.holdings);
  TJoinedTexts oldUpper = std::move(cache.options[0].records);
  TJoinedTexts oldHoldingsUpper = std::move(cache.options[0].holdings);
  for (TSeekOptionTexts &texts : cache.options) texts = TSeekOptionTexts();
  if (!reuse || oldUpper.count() != old.size() || oldHoldingsUpper.count() != oldHoldings.size()) {
    old.clear();
    oldHoldings.clear();
  }
  // Where each id's entry was (ids are dense: one slot per id).
  std::vector<int32_t> oldAt;
  int64_t highest = -1;
  for (const TSeekRecord &r : old) highest = std::max(highest, r.id);
  oldAt.assign(static_cast<size_t>(highest + 1), -1);
  for (size_t i = 0; i < old.size(); ++i) oldAt[static_cast<size_t>(old[i].id)] = static_cast<int32_t>(i);
  std::vector<TSeekRecord> &records = cache.records;
  std::vector<TSeekHolding> &holdings = cache.holdings;
  size_t total = 0;
  for (const uint8_t recordClass : kSearchedClasses) total += static_cast<size_t>(DB->countActiveOfClass(recordClass));
  records.reserve(total);
  holdings.reserve(oldHoldings.size());
  TJoinedTexts &upper = cache.options[0].records;
  TJoinedTexts &holdingsUpper = cache.options[0].holdings;
  upper.all.reserve(oldUpper.all.size());
  upper.starts.reserve(total + 1);
  holdingsUpper.all.reserve(oldHoldingsUpper.all.size());
  holdingsUpper.starts.reserve(oldHoldings.size() + 1);
  int32_t polls = 0;
  const uint8_t kinds[6] = {1, 2, 3, 4, 4, 5};
  TItemList ids;
  for (size_t k = 0; k < 6; ++k) {
    const uint8_t recordClass = kSearchedClasses[k];
    DB->getActiveIdsOfClass(recordClass, &ids);
    for (const int64_t id : ids) {
      poll(polls);
      const std::string *line = withLines ? storedLine(id) : nullptr;
      const int32_t was = id >= 0 && static_cast<size_t>(id) < oldAt.size() ? oldAt[static_cast<size_t>(id)] : -1;
      if (reuse && line && was >= 0 && old[static_cast<size_t>(was)].recordClass == recordClass &&
          old[static_cast<size_t>(was)].line == *line) {
        TSeekRecord &r = old[static_cast<size_t>(was)];
        upper.add(oldUpper.text(static_cast<size_t>(was)));
        const uint32_t first = r.firstHolding;
        r.firstHolding = static_cast<uint32_t>(holdings.size());
        for (uint32_t h = first; h < first + r.holdings; ++h) {
          holdingsUpper.add(oldHoldingsUpper.text(h));
          holdings.push_back(std::move(oldHoldings[h]));
        }
        records.push_back(std::move(r));
        continue;
      }
      TSeekRecord r;
      r.kind = kinds[k];
      r.recordClass = recordClass;
      r.id = id;
      if (line) r.line = *line;
      if (!readRecord(r)) continue;
      upper.addUpper(r.text);
      if (recordClass == 4) {
        r.firstHolding = static_cast<uint32_t>(holdings.size());
        readHoldings(holdings, id);
        r.holdings = static_cast<uint32_t>(holdings.size() - r.firstHolding);
        for (uint32_t h = r.firstHolding; h < holdings.size(); ++h) holdingsUpper.addUpper(holdings[h].text);
      }
      records.push_back(std::move(r));
    }
  }
  cache.options[0].made = true;
}

TSeekCache &currentSeekCache() {
  TSeekCache &cache = seekCache();
  TStoreContentStamp now;
  const bool stamped = takeStoreContentStamp(DB, now);
  const TSeekContext context = currentContext();
  const bool sameContext = cache.context == context && cache.stamp.store == DB;
  if (cache.valid && stamped && sameContext && cache.stamp == now) return cache;
  // Kept entries are taken over only when they were made from the lines (no
  // unsaved change then) and the lines are what counts now.
  updateSeekCache(cache, cache.valid && stamped && sameContext, stamped);
  cache.context = context;
  cache.stamp = now;
  cache.stamp.store = DB;
  cache.valid = stamped;
  return cache;
}

// The texts of an option set, made on first use.
TSeekOptionTexts &optionTexts(TSeekCache &cache, int32_t mask) {
  TSeekOptionTexts &texts = cache.options[mask];
  if (!texts.made) {
    texts.records.clear();
    texts.holdings.clear();
    for (const TSeekRecord &r : cache.records) texts.records.addStrippedUpper(r.text, mask & 1, mask & 2);
    for (const TSeekHolding &h : cache.holdings) texts.holdings.addStrippedUpper(h.text, mask & 1, mask & 2);
    texts.made = true;
  }
  if (!texts.documentsMade) {
    texts.documents.clear();
    for (const TSeekHolding &h : cache.holdings)
      texts.documents.addStrippedUpper(h.documentNumber, mask & 1, mask & 2);
    texts.documentsMade = true;
  }
  return texts;
}

// The texts that may hold the prepared search text, ascending: those whose
// upper-cased text holds it, and with an option set those whose stripped
// text does (when every text was whole UTF-8, those are all). The hit test
// itself (seekHit) decides.
std::vector<uint32_t> candidates(const TJoinedTexts &upper, const TJoinedTexts *stripped,
                                 const std::string &prepared) {
  std::vector<uint32_t> found;
  if (stripped && stripped->wholeUtf8) {
    stripped->findAll(prepared, found);
    return found;
  }
  upper.findAll(prepared, found);
  if (!stripped) return found;
  std::vector<uint32_t> more, both;
  stripped->findAll(prepared, more);
  std::set_union(found.begin(), found.end(), more.begin(), more.end(), std::back_inserter(both));
  return both;
}

TSeekRow makeRow(const std::string &kind, const std::string &name, const std::string &passage,
                 TSeekResultRec result) {
  TSeekRow row;
  row.kind = kind;
  row.name = " " + name;
  row.passage = " " + passage;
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
  TSeekOptionTexts &plain = cache.options[0];
  TSeekOptionTexts &texts = optionTexts(cache, mask);
  const TJoinedTexts *stripped = mask != 0 ? &texts.records : nullptr;
  const TJoinedTexts *strippedHoldings = mask != 0 ? &texts.holdings : nullptr;
  const std::string kinds[6] = {std::string(),
                                " " + termBuilding().text,
                                " " + UnitVT100::phraseText(3),
                                " " + termCylinder().text,
                                " " + termKey().text,
                                " " + personsTerm.text};
  std::string passage;
  for (const uint32_t i : candidates(plain.records, stripped, prepared)) {
    const TSeekRecord &r = cache.records[i];
    if (seekHit(r.text, prepared, passage))
      rows.push_back(makeRow(kinds[r.kind], r.name, passage, TSeekResultRec{r.id, 0, {}}));
  }
  const std::string handoverKind = " " + getPhraseByID(6);
  std::string name;
  // Document numbers: an equal number, prepared as the search text is.
  std::vector<uint32_t> numbered;
  texts.documents.findAll(prepared, numbered);
  int64_t doneKey = 0;
  for (const uint32_t i : numbered) {
    const TSeekHolding &h = cache.holdings[i];
    if (h.key == doneKey || h.documentNumber.empty() || texts.documents.text(i) != prepared) continue;
    doneKey = h.key;
    DB->getDescription(name, h.holderId, false, 0);
    rows.push_back(makeRow(handoverKind, name, h.documentNumber, TSeekResultRec{h.holderId, 0, {}}));
  }
  // Remarks and copy ids: the first hit of each key.
  doneKey = 0;
  for (const uint32_t i : candidates(plain.holdings, strippedHoldings, prepared)) {
    const TSeekHolding &h = cache.holdings[i];
    if (h.key == doneKey || !seekHit(h.text, prepared, passage)) continue;
    doneKey = h.key;
    DB->getDescription(name, h.key, false, 0);
    rows.push_back(makeRow(handoverKind, name, passage, TSeekResultRec{h.key, h.holderId, h.documentNumber}));
  }
  return 1;
}

#include "tools/SeekUnit.h"

#include <functional>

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

// The searched texts of one state of the store, kept between searches: a
// search history runs many searches on an unchanged database, and reading
// and decoding the fields of every record is what a search costs. The
// store's content stamp tells when they must be read again.
struct TSeekRecord {
  uint8_t kind = 0;  // 1 building ... 5 person
  int64_t id = 0;
  std::string name;
  std::string text;   // the search text as stored
  std::string upper;  // and upper-cased
};
struct TSeekHolding {
  int64_t key = 0;
  int64_t holderId = 0;
  std::string documentNumber;
  std::string text;  // remark and copy id
  std::string upper;
};
struct TSeekCache {
  TStoreContentStamp stamp;
  bool valid = false;
  std::vector<TSeekRecord> records;
  std::vector<TSeekHolding> holdings;
  // Stripped and upper-cased texts per option set (1 blanks, 2 separators,
  // 3 both), made on first use.
  std::vector<std::string> stripped[4];
  std::vector<std::string> strippedHoldings[4];
  // The holdings' document numbers prepared as the search text is, per
  // option set.
  std::vector<std::string> preparedDocuments[4];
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

void poll(int32_t &polls) {
  if (++polls % 512 == 0) uiHooks().processMessages();
}

void readClass(TSeekCache &cache, uint8_t kind, uint8_t recordClass, int32_t &polls) {
  TItemList ids;
  DB->getActiveIdsOfClass(recordClass, &ids);
  std::string value;
  for (const int64_t id : ids) {
    poll(polls);
    TSeekRecord r;
    r.kind = kind;
    r.id = id;
    switch (recordClass) {
      case 2:
        DB->getDescription(r.name, id, false, 0);
        if (r.name.empty()) continue;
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
    r.upper = upperStr(r.text);
    cache.records.push_back(std::move(r));
  }
}

void readHoldings(TSeekCache &cache, int32_t &polls) {
  TItemList keys;
  DB->getActiveIdsOfClass(4, &keys);
  TOwnersInfoList list;
  for (const int64_t key : keys) {
    poll(polls);
    if (!DB->hasValue(key, "own") || !TOwnersInfoList::loadAllFromItem(&list, key)) continue;
    for (int32_t i = 0; i < list.count(); ++i) {
      const TOwnerInfo *entry = list.entry(i);
      TSeekHolding h;
      h.key = key;
      h.holderId = entry->holderId;
      h.documentNumber = entry->documentNumber;
      add(h.text, entry->remark);
      add(h.text, entry->copyId);
      h.upper = upperStr(h.text);
      cache.holdings.push_back(std::move(h));
    }
    list.clear();
  }
}

TSeekCache &currentSeekCache() {
  TSeekCache &cache = seekCache();
  TStoreContentStamp now;
  const bool stamped = takeStoreContentStamp(DB, now);
  if (cache.valid && stamped && cache.stamp == now) return cache;
  cache = TSeekCache();
  int32_t polls = 0;
  readClass(cache, 1, 2, polls);
  readClass(cache, 2, 3, polls);
  readClass(cache, 3, 6, polls);
  readClass(cache, 4, 4, polls);
  readClass(cache, 4, 14, polls);
  readClass(cache, 5, 5, polls);
  readHoldings(cache, polls);
  cache.stamp = now;
  cache.valid = stamped;
  return cache;
}

const std::vector<std::string> &strippedTexts(std::vector<std::string> &slot, size_t count,
                                              const std::function<const std::string &(size_t)> &textAt) {
  if (slot.size() != count) {
    slot.clear();
    slot.reserve(count);
    for (size_t i = 0; i < count; ++i)
      slot.push_back(upperStr(stripSeekText(textAt(i), seekIgnoreBlanks, seekIgnoreSeparators)));
  }
  return slot;
}

// The hit test on cached texts: the upper-cased text first, then (with an
// option set) the stripped one; the passage only for a hit.
bool cachedHit(const std::string &text, const std::string &upper, const std::string *strippedUpper,
               const std::string &prepared, std::string &passage) {
  if (upper.find(prepared) != std::string::npos) return seekHit(text, prepared, passage);
  if (!strippedUpper || strippedUpper->find(prepared) == std::string::npos) return false;
  return seekHit(text, prepared, passage);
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
  const std::vector<std::string> *stripped = nullptr, *strippedHoldings = nullptr;
  std::vector<std::string> &documents = cache.preparedDocuments[mask];
  if (documents.size() != cache.holdings.size()) {
    documents.clear();
    documents.reserve(cache.holdings.size());
    for (const TSeekHolding &h : cache.holdings)
      documents.push_back(prepareSeekText(h.documentNumber, ignoreBlanks, ignoreSeparators));
  }
  if (mask != 0) {
    stripped = &strippedTexts(cache.stripped[mask], cache.records.size(),
                              [&](size_t i) -> const std::string & { return cache.records[i].text; });
    strippedHoldings = &strippedTexts(cache.strippedHoldings[mask], cache.holdings.size(),
                                      [&](size_t i) -> const std::string & { return cache.holdings[i].text; });
  }
  const std::string kinds[6] = {std::string(),
                                " " + termBuilding().text,
                                " " + UnitVT100::phraseText(3),
                                " " + termCylinder().text,
                                " " + termKey().text,
                                " " + personsTerm.text};
  std::string passage;
  for (size_t i = 0; i < cache.records.size(); ++i) {
    const TSeekRecord &r = cache.records[i];
    if (cachedHit(r.text, r.upper, stripped ? &(*stripped)[i] : nullptr, prepared, passage))
      rows.push_back(makeRow(kinds[r.kind], r.name, passage, TSeekResultRec{r.id, 0, {}}));
  }
  const std::string handoverKind = " " + getPhraseByID(6);
  std::string name;
  // Document numbers: an equal number, prepared as the search text is.
  int64_t doneKey = 0;
  for (size_t i = 0; i < cache.holdings.size(); ++i) {
    const TSeekHolding &h = cache.holdings[i];
    if (h.key == doneKey || h.documentNumber.empty() || documents[i] != prepared) continue;
    doneKey = h.key;
    DB->getDescription(name, h.holderId, false, 0);
    rows.push_back(makeRow(handoverKind, name, h.documentNumber, TSeekResultRec{h.holderId, 0, {}}));
  }
  // Remarks and copy ids: the first hit of each key.
  doneKey = 0;
  for (size_t i = 0; i < cache.holdings.size(); ++i) {
    const TSeekHolding &h = cache.holdings[i];
    if (h.key == doneKey) continue;
    if (!cachedHit(h.text, h.upper, strippedHoldings ? &(*strippedHoldings)[i] : nullptr, prepared, passage))
      continue;
    doneKey = h.key;
    DB->getDescription(name, h.key, false, 0);
    rows.push_back(makeRow(handoverKind, name, passage, TSeekResultRec{h.key, h.holderId, h.documentNumber}));
  }
  return 1;
}

#include "exchange/ImportXmlUnit.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/UiHooks.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "exchange/FileBudgetUnit.h"
#include "exchange/ImportCommon.h"
#include "handover/RecordPeekUnit.h"
#include "exchange/ImportUnit.h"
#include "exchange/XmlUnit.h"
#include "platform/Codepages.h"

namespace {

TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("ImportXmlUnit", 0);
  table->addPhrase("Unbekannte Satzart \"%1\" gefunden.", 1);
  table->addPhrase("Bitte senden Sie Ihre XML-Datei zur Prüfung an Quelm.", 2);
  table->addPhrase("Der Import wird trotzdem fortgesetzt.", 3);
  table->addPhrase("Keine neue Schließanlage erzeugbar.", 4);
  table->addPhrase("Die XML-Datei wird geprüft.", 5);
  table->addPhrase("Ladefehler!#13#Der Importvorgang konnte nicht gestartet werden.", 7);
  table->addPhrase("Die XML-Datei wird importiert.", 8);
  table->addPhrase("Die XML-Datei wurde unvollständig importiert.", 9);
  table->addPhrase("Die XML-Datei wurde nicht importiert.", 10);
  table->addPhrase("Anlage ohne ID", 11);
  table->addPhrase("Schließgruppe ohne Namen", 12);
  table->addPhrase("Datensatzlänge übersteigt Feldanzahl", 13);
  table->addPhrase("Unbenannt", 14);
  table->addPhrase("%1 Elemente ohne Namen, Anzahl oder Zylinder wurden übersprungen.", 16);
  table->addPhrase("Diese Elemente wurden nicht übernommen, weil ihre Anzahl nicht zwischen 0 und %1 liegt:", 17);
  return table;
}

std::string text(int32_t number) { return phrases()->getLngStr(number).text; }
std::string textCR(int32_t number) {
  std::string t = text(number);
  replaceLineBreakMarks(t, "\r");
  return t;
}

std::string safeName(const std::string &t) {
  std::u16string out;
  safeNameCharacters(out, utf8ToUtf16(t));
  return utf16ToUtf8(out);
}
// The same, plain ASCII kept in UTF-8 (blanks and controls dropped,
// anything but letters and digits a dot, as safeNameCharacters does).
std::string quickSafeName(const std::string &t) {
  bool ascii = true;
  for (const char c : t) ascii = ascii && uint8_t(c) < 0x80;
  if (ascii) {
    std::string out;
    out.reserve(t.size());
    for (const char c : t) {
      if (uint8_t(c) <= 32) continue;
      out += (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '.';
    }
    return out;
  }
  return safeName(t);
}

using TIdList = std::vector<int64_t>;

std::string child(const TXmlPlanElement &node, const std::u16string &name) {
  return name.empty() ? std::string() : utf16ToUtf8(node.childText(name));
}

// A count of pieces: the text read as a number is (a text that is no number
// counts as 0), but not cut to 32 bits; refused when it is a number below 0
// or above kMaxImportedCount.
int32_t pieceCountOf(const TXmlPlanElement &node, const std::u16string &name, std::string childText, std::string &text,
                     bool &refused) {
  refused = false;
  text = std::move(childText);
  const std::string trimmed = trimStr(text);
  int64_t value = 0;
  if (!parseWholeNumber(trimmed, value, true)) {
    // Digits that no 64-bit number holds are still a number, and too large.
    if (trimmed.find_first_of("0123456789") != std::string::npos &&
        trimmed.find_first_not_of("+-0123456789") == std::string::npos) {
      refused = true;
      return 0;
    }
    value = name.empty() ? 0 : wStrToIntOr0(node.childText(name));
  }
  if (value < 0 || value > kMaxImportedCount) {
    refused = true;
    return 0;
  }
  return int32_t(value);
}

// The names of the values of each kind of element, in the order they are
// read; with a compact document the run finds them by their indexes there,
// resolved once per pass.
constexpr size_t kCylinderValues = 9, kKeyValues = 2, kLockValues = 2;
void cylinderValueNames(const TXmlDialectNames &n, const std::u16string *(&out)[kCylinderValues]) {
  const std::u16string *const names[kCylinderValues] = {&n.cylinderName, &n.cylinderCount, &n.articleNumber,
                                                        &n.outerLength,  &n.innerLength,   &n.cylinderKey,
                                                        &n.room,         &n.door,          &n.cylinderPosition};
  std::copy(std::begin(names), std::end(names), out);
}
void keyValueNames(const TXmlDialectNames &n, const std::u16string *(&out)[kKeyValues]) {
  out[0] = &n.keyName;
  out[1] = &n.keyCount;
}
void lockValueNames(const TXmlDialectNames &n, const std::u16string *(&out)[kLockValues]) {
  out[0] = &n.lockKey;
  out[1] = &n.lockCylinder;
}
template <size_t N>
void resolveValueNames(const TXmlCompactDocument &document, const std::u16string *const (&names)[N], int32_t (&indexes)[N]) {
  for (size_t k = 0; k < N; ++k) indexes[k] = names[k]->empty() ? -1 : document.nameIndexOf(*names[k]);
}

// The texts of the first children of those names (by the resolved indexes
// when given and the element lies in a compact document).
void readValueTexts(const TXmlPlanElement &el, const std::u16string *const *names, const int32_t *indexes,
                    size_t count, std::string *texts) {
  if (indexes && el.compactDocument()) el.childTextsAt(indexes, count, texts);
  else el.childTexts(names, count, texts);
}

// wStrToIntOr0 of the UTF-16 text the UTF-8 one came from (any character
// outside ASCII makes it 0 there), plain digits read at once.
int32_t numberOfUtf8(const std::string &text) {
  if (text.empty()) return 0;
  if (text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos) {
    int32_t value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
  }
  std::u16string wide;
  wide.reserve(text.size());
  for (const char c : text) {
    if (uint8_t(c) >= 0x80) return 0;
    wide += char16_t(c);
  }
  return wStrToIntOr0(wide);
}

bool readCylinderValues(const TXmlPlanElement &el, const TXmlDialectNames &names, const int32_t *indexes,
                        TXmlCylinderValues &v) {
  v = TXmlCylinderValues();
  const std::u16string *wanted[kCylinderValues];
  cylinderValueNames(names, wanted);
  std::string texts[kCylinderValues];
  readValueTexts(el, wanted, indexes, kCylinderValues, texts);
  v.name = std::move(texts[0]);
  v.count = pieceCountOf(el, names.cylinderCount, std::move(texts[1]), v.countText, v.countRefused);
  if (v.name.empty() || v.count == 0) return false;
  v.article = std::move(texts[2]);
  const std::string &outer = texts[3], &inner = texts[4];
  if (!outer.empty() && !inner.empty()) v.length = outer + "/" + inner;
  else v.length = outer.empty() ? inner : outer;
  v.key = std::move(texts[5]);
  v.room = std::move(texts[6]);
  v.door = std::move(texts[7]);
  if (v.door.empty()) v.door = v.room;
  // (Resolved names are the compact reader's quicker way; the node tree's
  // run takes the plain one, and the tests hold them against each other.)
  v.position = indexes ? numberOfUtf8(texts[8]) : wStrToIntOr0(utf8ToUtf16(texts[8]));
  return true;
}

bool readKeyValues(const TXmlPlanElement &el, const TXmlDialectNames &names, const int32_t *indexes,
                   TXmlKeyValues &v) {
  v = TXmlKeyValues();
  const std::u16string *wanted[kKeyValues];
  keyValueNames(names, wanted);
  std::string texts[kKeyValues];
  readValueTexts(el, wanted, indexes, kKeyValues, texts);
  v.name = std::move(texts[0]);
  v.count = pieceCountOf(el, names.keyCount, std::move(texts[1]), v.countText, v.countRefused);
  return !v.name.empty() && v.count != 0;
}

bool readLockValues(const TXmlPlanElement &el, const TXmlDialectNames &names, const int32_t *indexes,
                    std::string &keyReference, std::string &cylinderReference) {
  const std::u16string *wanted[kLockValues];
  lockValueNames(names, wanted);
  std::string texts[kLockValues];
  readValueTexts(el, wanted, indexes, kLockValues, texts);
  keyReference = std::move(texts[0]);
  cylinderReference = std::move(texts[1]);
  return !keyReference.empty() && !cylinderReference.empty();
}

// Values by text in one table of open addressing over a list of the
// entries in the order added: a plan's tens of thousands of cylinders and
// doors are looked up and learnt one by one, and a node of a hash map per
// entry costs a block of memory each (and the freeing of all of them at
// the end of the run). The texts stand one after another in one string
// (an entry of a string of its own would take 32 bytes besides the value).
template <class V>
class TTextIndex {
 public:
  void clear() {
    slots_.clear();
    entries_.clear();
    texts_.clear();
  }
  // Room for that many entries in all.
  void reserve(size_t entries) {
    entries_.reserve(entries);
    if (2 * entries > slots_.size()) rehash(2 * entries);
  }
  size_t size() const { return entries_.size(); }
  // Asks the processor to fetch the key's first place for a look-up soon
  // after (a table of tens of thousands of entries is met at random).
  void prefetch(std::string_view key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hashOf(key) & (slots_.size() - 1)]);
  }
  // The value of the key; none when missing.
  V *find(std::string_view key) {
    if (entries_.empty()) return nullptr;
    const uint32_t hash = hashOf(key);
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const TSlot &slot = slots_[at];
      if (slot.entry == 0) return nullptr;
      if (slot.hash == hash && textOf(entries_[slot.entry - 1]) == key) return &entries_[slot.entry - 1].value;
    }
  }
  // The value of the key, made as V() when missing (added); valid until
  // the next key is added.
  V &findOrAdd(std::string_view key, bool &added) {
    if (2 * (entries_.size() + 1) > slots_.size()) rehash(2 * (entries_.size() + 1));
    const uint32_t hash = hashOf(key);
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at].entry != 0; at = (at + 1) & mask)
      if (slots_[at].hash == hash && textOf(entries_[slots_[at].entry - 1]) == key) {
        added = false;
        return entries_[slots_[at].entry - 1].value;
      }
    added = true;
    entries_.push_back(TEntry{texts_.size(), key.size(), V()});
    texts_.append(key);
    slots_[at] = TSlot{hash, uint32_t(entries_.size())};
    return entries_.back().value;
  }

 private:
  // (Eight bytes a slot: a table sized for tens of thousands of entries is
  // touched whole when made. The hash's high half places the entry and
  // tells most keys apart before their texts are compared; a table never
  // has more places than it can tell.)
  struct TSlot {
    uint32_t hash = 0;
    uint32_t entry = 0;  // 1 + the index into entries_; 0: free
  };
  static uint32_t hashOf(std::string_view key) { return uint32_t(std::hash<std::string_view>()(key) >> 32); }
  struct TEntry {
    size_t at, size;  // its text in texts_
    V value;
  };
  std::string_view textOf(const TEntry &e) const { return std::string_view(texts_).substr(e.at, e.size); }
  // A power of two of at least that many slots, every entry to its place.
  void rehash(size_t atLeast) {
    size_t size = 64;
    while (size < atLeast) size *= 2;
    if (size <= slots_.size()) return;
    std::vector<TSlot> old(size);
    old.swap(slots_);
    const size_t mask = size - 1;
    for (const TSlot &slot : old)
      if (slot.entry != 0) {
        size_t at = slot.hash & mask;
        while (slots_[at].entry != 0) at = (at + 1) & mask;
        slots_[at] = slot;
      }
  }
  std::vector<TSlot> slots_;
  std::vector<TEntry> entries_;
  std::string texts_;
};

// The keys of the fields the run writes, made once.
const std::string kName = "n", kK603 = "k603", kLength = "len", kArticle = "ctyp", kRoom = "rom", kPosition = "pos",
                  kImported = "imptotal";

struct TXmlRun {
  TXmlDialectNames names;
  TXmlImportReport &report;
  bool checkPass = true;
  TImportLinkBatch links;  // the functions' links, written at the end of their walk
  TImportLinkBatch cylinderLinks;  // keys' and buildings' sides of the cylinder walk
  int64_t building = 0;
  int64_t keysystem = 1;
  // The pass's new records and their changes, written at the end of the
  // walks (none outside a pass).
  std::unique_ptr<TImportRecords> held;

  // Active cylinders of the locking system by "k603", in store order, and
  // the first of them per "k603" and length (after safeNameCharacters, so
  // "30/35" and "30.35" are one length): a file names the same cylinder
  // key for many cylinders, and each element would otherwise compare the
  // lengths of all of them.
  // (The key of the second: see cylinderKeyOf.)
  TTextIndex<TIdList> cylindersByK603;
  TTextIndex<int64_t> cylinderByK603AndLength;
  std::string cylinderKey;  // kept for cylinderKeyOf
  std::string upperName;    // kept for upper
  TTextIndex<int64_t> keysByName;
  // Doors by upper-cased name in the order learnt: the first and last place
  // of each name in a chain through doorChain (a plan names most doors
  // once, and a list per name would cost one more block per door).
  struct TDoorLink {
    int64_t id;
    int32_t next;  // -1: the last
  };
  std::vector<TDoorLink> doorChain;
  TTextIndex<std::pair<int32_t, int32_t>> doorsByName;
  // The run of the compact reader takes the quicker form of its steps: the
  // values found by the name indexes of each kind of element, resolved once
  // per pass (see readValueTexts), names and numbers kept in UTF-8, the
  // functions' cylinder keys' lists read once, the check pass only walking.
  // The node tree's run takes the plain form, which the tests hold the
  // quick one against.
  bool quick = false;
  int32_t cylinderIndexes[kCylinderValues] = {}, keyIndexes[kKeyValues] = {}, lockIndexes[kLockValues] = {};
  // The cylinders of a cylinder key as its stored link list gives them, read
  // once per walk of the functions (nothing in that walk writes those lists),
  // with the places of their entries in the functions' link batch.
  struct TStoredCylinders {
    TIdList ids;
    TImportLinkBatch::TPlaces places;
  };
  std::unordered_map<int64_t, TStoredCylinders> storedCylindersOfKey;

  explicit TXmlRun(TXmlImportReport &r) : report(r) {}

  void resolveNames(const TXmlPlanElement &doc) {
    quick = doc.compactDocument() != nullptr;
    if (!quick) return;
    const TXmlCompactDocument &document = *doc.compactDocument();
    const std::u16string *cylinderNames[kCylinderValues], *keyNames[kKeyValues], *lockNames[kLockValues];
    cylinderValueNames(names, cylinderNames);
    keyValueNames(names, keyNames);
    lockValueNames(names, lockNames);
    resolveValueNames(document, cylinderNames, cylinderIndexes);
    resolveValueNames(document, keyNames, keyIndexes);
    resolveValueNames(document, lockNames, lockIndexes);
  }

  // The run learns what it creates from the values it wrote (the length
  // given after safeName).
  // upperStr of the name, in a string kept for it.
  const std::string &upper(const std::string &name) {
    upperName.clear();
    appendUpperStr(upperName, name);
    return upperName;
  }
  // "k603" and the length in one text: the length of "k603" in four bytes,
  // then both.
  const std::string &cylinderKeyOf(const std::string &k603, const std::string &safeLength) {
    const uint32_t size = uint32_t(k603.size());
    cylinderKey.assign(reinterpret_cast<const char *>(&size), sizeof size);
    cylinderKey += k603;
    cylinderKey += safeLength;
    return cylinderKey;
  }
  void learnCylinderOfSafeLength(int64_t id, const std::string &k603, const std::string &safeLength) {
    bool added = false;
    cylindersByK603.findOrAdd(k603, added).push_back(id);
    int64_t &first = cylinderByK603AndLength.findOrAdd(cylinderKeyOf(k603, safeLength), added);
    if (added) first = id;
  }
  void learnCylinder(int64_t id, const std::string &k603, const std::string &length) {
    learnCylinderOfSafeLength(id, k603, quick ? quickSafeName(length) : safeName(length));
  }
  void learnKey(int64_t id, const std::string &name) {
    bool added = false;
    int64_t &first = keysByName.findOrAdd(upper(name), added);
    if (added) first = id;
  }
  void learnDoor(int64_t id, const std::string &name) { chainDoor(doorPlacesOf(name), id); }
  // The chain of a door name; an empty one (first place -1) for a name not
  // known yet.
  std::pair<int32_t, int32_t> &doorPlacesOf(const std::string &name) { return doorPlacesOfUpper(upper(name)); }
  // The same for a name upper-cased already.
  std::pair<int32_t, int32_t> &doorPlacesOfUpper(const std::string &upperName) {
    bool added = false;
    std::pair<int32_t, int32_t> &places = doorsByName.findOrAdd(upperName, added);
    if (added) places = {-1, -1};
    return places;
  }
  // The door goes to the end of the chain of its name (first place -1:
  // none yet).
  void chainDoor(std::pair<int32_t, int32_t> &places, int64_t id) {
    const int32_t at = int32_t(doorChain.size());
    doorChain.push_back(TDoorLink{id, -1});
    if (places.first < 0) places.first = at;
    else doorChain[size_t(places.second)].next = at;
    places.second = at;
  }

  void buildIndexes() {
    cylindersByK603.clear();
    cylinderByK603AndLength.clear();
    keysByName.clear();
    doorsByName.clear();
    doorChain.clear();
    static const std::string cylinderKeys[2] = {"k603", "len"}, nameKey = "n";
    std::string values[2];
    TItemList ids;
    activeItemsOfClassWithKeysystem(kClassCylinder, keysystem, &ids);
    for (int64_t id : ids) {
      peekDecodedFields(id, cylinderKeys, values, 2);
      learnCylinder(id, values[0], values[1]);
    }
    activeItemsOfClassWithKeysystem(kClassKey, keysystem, &ids);
    for (int64_t id : ids) learnKey(id, peekRecordValue(id, nameKey));
    DB->getActiveIdsOfClass(kClassDoor, &ids);
    for (int64_t id : ids) learnDoor(id, peekRecordValue(id, nameKey));
  }

  int64_t findXmlCylinderOfSafeLength(const std::string &name, const std::string &safeLength) {
    const int64_t *id = cylinderByK603AndLength.find(cylinderKeyOf(name, safeLength));
    return id ? *id : 0;
  }
  TIdList findXmlCylindersByName(const std::string &name) {
    const TIdList *ids = cylindersByK603.find(name);
    return ids ? *ids : TIdList{};
  }
  int64_t findXmlKey(const std::string &name) {
    if (name.empty()) return 0;
    return findXmlKeyOfUpper(upper(name));
  }
  // The same for a name upper-cased already.
  int64_t findXmlKeyOfUpper(const std::string &upperName) {
    const int64_t *id = keysByName.find(upperName);
    return id ? *id : 0;
  }
  // A door's locking-system code: that of its first linked cylinder, or its
  // own "ks" without cylinder. Read from the lines, so the cylinder being
  // imported stays the store's current record.
  int64_t positiveCode(int64_t id) {
    const std::string text = held->peek(id, "ks");
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
      // Anything but plain digits the store's way.
      if (!held->holds(id)) {
        held->leave();
        return DB->getKeysystemCodeIfPositive(id);
      }
      // A run writes plain digits: its record's "ks" is empty here.
      held->getValue(id, "ks");
      return 0;
    }
    const int64_t code = std::stoll(text);
    return code >= 1 ? code : 0;
  }
  int64_t findXmlDoor(const std::string &name, int64_t code) {
    const std::pair<int32_t, int32_t> *places = doorsByName.find(upper(name));
    return places ? doorOfChain(*places, code) : 0;
  }
  // The door of the chain of a name whose locking system is the code, else
  // the last one without a code; 0 when none.
  int64_t doorOfChain(const std::pair<int32_t, int32_t> &places, int64_t code) {
    static const std::string cylinderList = "l" + std::to_string(kClassCylinder);
    int64_t withoutCode = 0;
    for (int32_t at = places.first; at >= 0; at = doorChain[size_t(at)].next) {
      const int64_t door = doorChain[size_t(at)].id;
      const std::string list = held->peekStored(door, cylinderList);
      const int64_t cyl = TMiniDB::firstIdOfList(list);
      const int64_t doorCode = positiveCode(cyl ? cyl : door);
      if (doorCode == code) return door;
      if (doorCode == 0) withoutCode = door;
    }
    return withoutCode;
  }

  // A record's link list as TMiniDB::getLinkedIds gives it, read from its
  // line without making the record current; a list holding anything but
  // ids and empty places is left to the store.
  // True when read from the line (false: the store read it).
  bool linkedIdsOf(int64_t id, uint8_t list, TIdList &ids) {
    ids.clear();
    const std::string text = held->peekStored(id, "l" + std::to_string(list));
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view element = std::string_view(text).substr(start, end - start);
      start = end + 1;
      if (element.empty()) continue;
      if (element.size() > 18 || element.find_first_not_of("0123456789") != std::string_view::npos) {
        // (A run's own records hold only ids.)
        TItemList linked;
        held->leave();
        DB->getLinkedIds(id, list, &linked);
        ids.assign(linked.begin(), linked.end());
        return false;
      }
      int64_t value = 0;
      for (const char c : element) value = value * 10 + (c - '0');
      if (value > 0) ids.push_back(value);
    }
    return true;
  }

  int64_t newKey(const std::string &name) {
    const int64_t key = held->newRecord(kClassKey);
    if (!key) return 0;
    held->setValue(key, kName, name);
    held->setKeysystemCode(key, keysystem);
    learnKey(key, name);
    return key;
  }

  int64_t importedSoFar(int64_t id) {
    if (!id) return 0;
    const std::string text = held->getValue(id, kImported);
    return quick ? numberOfUtf8(text) : wStrToIntOr0(utf8ToUtf16(text));
  }
  // soFar: what importedSoFar gave for the record at its check (a new
  // record nothing); the plain run reads it again.
  void addImported(int64_t id, int64_t count, int64_t soFar) {
    held->setValue(id, kImported, std::to_string((quick ? soFar : importedSoFar(id)) + count));
  }
  // Notes an element whose count is refused; true, so that the walk does
  // not count it among the elements skipped for want of a value.
  bool refuseCount(const std::string &name, const std::string &countText) {
    if (!checkPass) report.refusedCounts.push_back(name + ": " + countText);
    return true;
  }

  bool importXmlCylinder(const TXmlPlanElement &el) {
    // What an element holds matters to the import pass alone: the check
    // pass may only walk.
    if (checkPass && quick) return true;
    TXmlCylinderValues v;
    if (!readCylinderValues(el, names, quick ? cylinderIndexes : nullptr, v))
      return v.countRefused && !v.name.empty() && refuseCount(v.name, v.countText);
    const std::string &name = v.name, &length = v.length;
    const std::string safeLength = quick ? quickSafeName(length) : safeName(length);
    // The quick run looks a cylinder up where it will note a new one (the
    // entry of one not made holds 0, which finds none).
    int64_t *place = nullptr;
    std::string keyUpper, doorUpper;  // (the quick run's, for the look-ups)
    if (quick) {
      // A plan's cylinders and doors are met at random in their indexes:
      // the places of this element's cylinder, key and door are asked for
      // first, and the look-ups come after (the key's and the door's once
      // the cylinder is made).
      const std::string &cylinder = cylinderKeyOf(name, safeLength);
      cylinderByK603AndLength.prefetch(cylinder);
      if (!v.key.empty()) keysByName.prefetch(keyUpper = upper(v.key));
      if (!v.door.empty()) doorsByName.prefetch(doorUpper = upper(v.door));
      bool added = false;
      place = &cylinderByK603AndLength.findOrAdd(cylinder, added);
    }
    int64_t cyl = place ? *place : findXmlCylinderOfSafeLength(name, safeLength);
    if (checkPass) return true;
    const int64_t soFar = cyl ? importedSoFar(cyl) : 0;
    if (cyl && soFar + v.count > kMaxImportedCount) return refuseCount(name, v.countText);
    if (!cyl) {
      cyl = held->newRecord(kClassCylinder);
      if (!cyl) return true;
      held->setValue(cyl, kName, length.empty() ? name : name + "  " + length);
      held->setKeysystemCode(cyl, keysystem);
      held->setValue(cyl, kK603, name);
      held->setValue(cyl, kLength, length);
      if (place) {
        // (Nothing since the look-up added to that index.)
        bool added = false;
        cylindersByK603.findOrAdd(name, added).push_back(cyl);
        *place = cyl;
      } else {
        learnCylinderOfSafeLength(cyl, name, safeLength);
      }
    }
    if (!v.article.empty()) held->setValue(cyl, kArticle, v.article);
    addImported(cyl, v.count, soFar);
    // Each record gets its fields and links in the same order as linking
    // both ways at once would give them, with fewer changes of the store's
    // current record: the cylinder's own side first, while it is current;
    // the key's and the building's sides wait in the batch (written after
    // this walk, before anything else touches those records), as a key or a
    // building may be linked to thousands of cylinders or doors.
    const std::string &keyName = v.key;
    if (!keyName.empty()) {
      int64_t key = quick ? findXmlKeyOfUpper(keyUpper) : findXmlKey(keyName);
      if (!key) key = newKey(keyName);
      if (key) {
        held->addLinkedId(cyl, key, kClassKey);
        cylinderLinks.linkOneWay(key, cyl, kClassCylinder);
      }
    }
    const std::string &room = v.room, &doorName = v.door;
    if (doorName.empty()) return true;
    const int32_t position = v.position;
    // (The quick run's door: looked up where a new one is chained.)
    std::pair<int32_t, int32_t> *const doorPlaces = quick ? &doorPlacesOfUpper(doorUpper) : nullptr;
    int64_t door = doorPlaces ? doorOfChain(*doorPlaces, keysystem) : findXmlDoor(doorName, keysystem);
    if (!door) {
      door = held->newRecord(kClassDoor);
      if (!door) return true;
      held->setValue(door, kName, doorName);
      held->setValue(door, kRoom, room);
      if (position > 0) held->setValue(door, kPosition, std::to_string(position));
      if (building) {
        held->addLinkedId(door, building, kClassBuilding);
        cylinderLinks.linkOneWay(building, door, kClassDoor);
      }
      if (doorPlaces) chainDoor(*doorPlaces, door);
      else learnDoor(door, doorName);
    }
    held->addLinkedId(door, cyl, kClassCylinder);
    held->addLinkedId(cyl, door, kClassDoor);
    return true;
  }

  bool importXmlKey(const TXmlPlanElement &el, int32_t keyType) {
    if (checkPass && quick) return true;
    TXmlKeyValues v;
    if (!readKeyValues(el, names, quick ? keyIndexes : nullptr, v))
      return v.countRefused && !v.name.empty() && refuseCount(v.name, v.countText);
    const std::string &name = v.name;
    const int32_t count = v.count;
    int64_t key = findXmlKey(name);
    if (checkPass) return true;
    const int64_t soFar = key ? importedSoFar(key) : 0;
    if (key && soFar + count > kMaxImportedCount) return refuseCount(name, v.countText);
    if (!key) key = newKey(name);
    if (!key) return true;
    if (keyType > 0) held->setIntValue(key, "kt", keyType);
    addImported(key, count, soFar);
    return true;
  }

  bool importXmlLock(const TXmlPlanElement &el) {
    std::string keyRef, cylRef;
    if (!readLockValues(el, names, quick ? lockIndexes : nullptr, keyRef, cylRef)) return false;
    TIdList found;
    const TIdList *list = &found;
    // The stored list's places in the batch (none for a list made here).
    TImportLinkBatch::TPlaces ownPlaces, *places = &ownPlaces;
    if (names.german) {
      const int64_t cylinderKey = findXmlKey(cylRef);
      if (!cylinderKey) return false;
      if (const auto known = storedCylindersOfKey.find(cylinderKey); quick && known != storedCylindersOfKey.end()) {
        list = &known->second.ids;
        places = &known->second.places;
      } else if (linkedIdsOf(cylinderKey, kClassCylinder, found) && quick) {
        TStoredCylinders &stored = storedCylindersOfKey[cylinderKey];
        stored.ids = found;
        list = &stored.ids;
        places = &stored.places;
      }
      // Links of earlier functions of this pass are still in the batch.
      const std::vector<int64_t> &pending = links.pendingIds(cylinderKey, kClassCylinder);
      if (!pending.empty()) {
        if (list != &found) found = *list;
        list = &found;
        places = &ownPlaces;
        std::unordered_set<int64_t> known(found.begin(), found.end());
        for (int64_t cyl : pending)
          if (known.insert(cyl).second) found.push_back(cyl);
      }
    } else {
      // The key and cylinder references of this dialect are position
      // numbers, yet they are matched against key names and the cylinders'
      // "k603" as the format's rules say.
      found = findXmlCylindersByName(cylRef);
    }
    const TIdList &cylinders = *list;
    if (cylinders.empty()) return false;
    if (checkPass) return true;
    int64_t key = findXmlKey(keyRef);
    if (!key) key = newKey(keyRef);
    if (!key) return true;
    if (quick) {
      // The key's side for all its cylinders in a row (the batch finds its
      // entry once), then each cylinder's: the same entries in the same
      // order as linking both ways one cylinder after the other.
      links.linkOneWayAll(key, cylinders, kClassCylinder);
      links.linkEachOneWay(cylinders, key, kClassKey, *places);
    } else {
      for (int64_t cyl : cylinders) links.link(key, cyl, kClassKey, kClassCylinder);
    }
    return true;
  }

  // Walks the children of one list; false when cancelled.
  template <class F>
  bool walk(const TXmlPlanElement &list, const std::u16string &name, F importElement, int32_t &index,
            TImportPump &pump) {
    if (!list || name.empty()) return true;
    return list.eachChildNamed(name, [&](const TXmlPlanElement &node) {
      if (!importElement(node) && !checkPass) ++report.skippedElements;
      if (++index % 64 == 0) {
        if (pump.poll()) uiHooks().progress("", index, 0);
        if (checkPass && uiHooks().cancelRequested()) return false;
        if (importStopRequested()) return false;
      }
      return true;
    });
  }

  bool runXmlImportPass(const TXmlPlanElement &doc) {
    std::string buildingName = trimStr(utf16ToUtf8(doc.findChild(u"Gebaeude").childText(u"Bezeichnung")));
    const TXmlPlanElement plant = doc.findChild(u"Anlage");
    const std::string systemName = trimStr(utf16ToUtf8(plant.childText(u"Schliessanlage")));
    if (buildingName.empty()) buildingName = trimStr(utf16ToUtf8(plant.childText(u"Bezeichnung")));
    building = findBuildingByName(buildingName);
    if (!building && !buildingName.empty()) {
      const int answer = uiHooks().askQuestion(
          TMsgKind::Confirmation, "",
          UnitVT100::phraseTextWithArg(13, buildingName) + "\r" + UnitVT100::phraseText(118), {mrYes, mrNo, mrCancel},
          mrCancel);
      if (answer == mrNo) buildingName.clear();
      else if (answer != mrYes) return false;
    }
    clearImportChangeLines();
    TImportLock lock(DB);
    if (!lock.acquire(true, false, true)) return false;
    uiHooks().progress("", 0, 0);
    uiHooks().processMessages();
    if (!building && !buildingName.empty()) building = DB->newNamedRecord(kClassBuilding, buildingName, "");
    held = std::make_unique<TImportRecords>(*DB);
    keysystem = 1;
    std::string error;
    bool ok = true;
    if (!systemName.empty()) {
      const int64_t system = findOrCreateLockingSystem(systemName);
      keysystem = system ? DB->getKeysystemCodeIfPositive(system) : 0;
      if (keysystem == 0) error = UnitVT100::phraseText(149);
    }
    if (error.empty()) {
      resolveNames(doc);
      buildIndexes();
      TImportPump pump;
      int32_t index = 0;
      using E = const TXmlPlanElement &;
      const TXmlPlanElement cylinderList = doc.findChild(names.cylinderList);
      const TXmlPlanElement keyList = doc.findChild(names.keyList);
      const TXmlPlanElement lockList = names.lockList.empty() ? TXmlPlanElement() : doc.findChild(names.lockList);
      if (!checkPass) {
        // Room for the new records: a cylinder may bring its door.
        size_t expected = 0;
        auto count = [&](const TXmlPlanElement &list, const std::u16string &name, size_t each) {
          if (list && !name.empty()) list.eachChildNamed(name, [&](E) { return (expected += each) != 0; });
        };
        count(cylinderList, names.cylinder, 2);
        const size_t cylinderRecords = expected;
        count(keyList, names.singleKey, 1);
        count(keyList, names.groupKey, 1);
        const size_t keyElements = std::min<size_t>(expected - cylinderRecords, 4000000);
        expected = std::min<size_t>(expected, 4000000);
        const size_t records = expected;
        DB->reserveForNewRecords(int32_t(records));
        // The run's records are large and moved whole when their room
        // grows: room also for the key each cylinder and each function may
        // bring (room not used is never touched).
        count(cylinderList, names.cylinder, 1);
        count(lockList, names.lock, 1);
        held->reserve(std::min<size_t>(expected, 4000000));
        // (Each cylinder may add its door. The keys index takes room for
        // the key list's elements: a table for a key per element of every
        // list would be many times the keys a plan has, and the table is
        // touched whole when made; keys of cylinders and functions grow it
        // as they come.)
        cylinderByK603AndLength.reserve(cylinderByK603AndLength.size() + records / 2);
        doorsByName.reserve(doorsByName.size() + records / 2);
        doorChain.reserve(doorChain.size() + records / 2);
        keysByName.reserve(keysByName.size() + keyElements);
      }
      ok = walk(cylinderList, names.cylinder, [&](E n) { return importXmlCylinder(n); }, index, pump);
      cylinderLinks.flush(held.get());
      storedCylindersOfKey.clear();
      ok = ok && walk(keyList, names.singleKey, [&](E n) { return importXmlKey(n, 1); }, index, pump) &&
           walk(keyList, names.groupKey, [&](E n) { return importXmlKey(n, names.groupKeyType); }, index, pump) &&
           walk(lockList, names.lock, [&](E n) { return importXmlLock(n); }, index, pump);
      links.flush(held.get());
      if (!checkPass) {
        applyImportedKeyTotals(false, held.get());
        applyImportedCylinderTotals(false, held.get());
      }
    }
    held->writeAll();
    held.reset();
    const bool saved = lock.release();
    if (!checkPass) report.saved = saved;
    if (!error.empty()) {
      uiHooks().showMessage(TMsgKind::Error, "", error);
      return false;
    }
    if (!saved) {
      uiHooks().showMessage(TMsgKind::Error, "", importPhrase(38));
      return false;
    }
    return ok;
  }
};

}  // namespace

std::string xmlImportPhrase(int32_t number) { return text(number); }

std::u16string TXmlPlanElement::name() const {
  if (compact_) return compact_->name(index_);
  return TQuelmXmlNode::getName(node_);
}

TXmlPlanElement TXmlPlanElement::findChild(const std::u16string &name) const {
  if (compact_) return TXmlPlanElement(*compact_, compact_->findChild(index_, name));
  return TXmlPlanElement(TQuelmXmlNode::findChild(node_, name));
}

std::u16string TXmlPlanElement::childText(const std::u16string &name) const {
  if (compact_) return compact_->childText(index_, name);
  return TQuelmXmlNode::childText(node_, name);
}

namespace {

// utf16ToUtf8 into a kept string (plain ASCII copied as it stands).
void assignUtf8(std::string &out, std::u16string_view text) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0x80) {
      out = utf16ToUtf8(text);
      return;
    }
    out[i] = char(text[i]);
  }
}

}  // namespace

void TXmlPlanElement::childTextsAt(const int32_t *indexes, size_t count, std::string *texts) const {
  count = std::min<size_t>(count, 16);
  int32_t open[16];
  size_t left = 0;
  for (size_t k = 0; k < count; ++k) {
    texts[k].clear();
    open[k] = compact_ ? indexes[k] : -1;
    if (open[k] >= 0) ++left;
  }
  for (int32_t c = compact_ ? compact_->firstChild(index_) : -1; c >= 0 && left > 0;
       c = compact_->nextChild(index_, c)) {
    const int32_t name = compact_->nameIndexOfElement(c);
    for (size_t k = 0; k < count; ++k)
      if (open[k] == name) {
        // The first child of the name counts; later ones are passed by.
        assignUtf8(texts[k], compact_->textView(c));
        open[k] = -1;
        --left;
      }
  }
}

void TXmlPlanElement::childTexts(const std::u16string *const *names, size_t count, std::string *texts) const {
  count = std::min<size_t>(count, 16);
  if (!compact_) {
    for (size_t k = 0; k < count; ++k) texts[k] = child(*this, *names[k]);
    return;
  }
  int32_t indexes[16];
  for (size_t k = 0; k < count; ++k) indexes[k] = names[k]->empty() ? -1 : compact_->nameIndexOf(*names[k]);
  childTextsAt(indexes, count, texts);
}

bool readXmlCylinder(const TXmlPlanElement &el, const TXmlDialectNames &names, TXmlCylinderValues &v) {
  return readCylinderValues(el, names, nullptr, v);
}

bool readXmlKey(const TXmlPlanElement &el, const TXmlDialectNames &names, TXmlKeyValues &v) {
  return readKeyValues(el, names, nullptr, v);
}

bool readXmlLock(const TXmlPlanElement &el, const TXmlDialectNames &names, std::string &keyReference,
                 std::string &cylinderReference) {
  return readLockValues(el, names, nullptr, keyReference, cylinderReference);
}

int32_t detectXmlDialect(const TXmlPlanElement &doc) {
  if (!doc) return 1;
  const std::u16string name = doc.name();
  if (name == u"portier") return 2;
  if (name == u"Portier") return 3;
  if (name == u"ExportByKeyPlanner") return 4;
  return 1;
}

bool loadXmlDialectNames(int32_t dialect, TXmlDialectNames &n) {
  n = TXmlDialectNames();
  if (dialect == 2 || dialect == 3) {
    const bool lower = dialect == 2;
    n.document = lower ? u"portier" : u"Portier";
    n.cylinderList = u"Zylinder";
    n.cylinder = u"Schliessung";
    n.cylinderPosition = u"Sortierung";
    n.cylinderName = lower ? u"SchluesselNummer" : u"Schluesselnummer";
    n.cylinderCount = u"Zylinderanzahl";
    n.articleNumber = lower ? u"ArtikelNummer" : u"Artikelnummer";
    n.outerLength = u"aAussen";
    n.innerLength = u"bInnen";
    n.cylinderKey = n.cylinderName;
    n.door = lower ? u"TuerNr" : u"Tuernr";
    n.room = u"Raumbezeichnung";
    n.keyList = u"Schluessel";
    n.groupKey = u"Gruppenschluessel";
    n.singleKey = u"Einzelschluessel";
    n.groupKeyType = 2;
    n.keyName = n.cylinderName;
    n.keyCount = u"Anzahl";
    n.lockList = u"Funktion";
    n.lock = u"Funktion";
    n.lockKey = lower ? u"SchluesselNummer_Aus" : u"Schluesselnummer_Aus";
    n.lockCylinder = lower ? u"SchluesselNummer_In" : u"Schluesselnummer_In";
    n.german = true;
    return true;
  }
  if (dialect == 4) {
    n.document = u"ExportByKeyPlanner";
    n.cylinderList = u"Cylinders";
    n.cylinder = u"Cylinder";
    n.cylinderPosition = u"PositionNumber";
    n.cylinderName = u"ShortDescription";
    n.cylinderCount = u"Pieces";
    n.door = u"DoorDescription";
    n.room = u"RoomDescription";
    n.keyList = u"Keys";
    n.groupKey = u"Key";
    n.keyName = u"ShortDescription";
    n.keyCount = u"Pieces";
    n.lockList = u"Locks";
    n.lock = u"Lock";
    n.lockKey = u"KeyPositionNumber";
    n.lockCylinder = u"CylinderPositionNumber";
    return true;
  }
  return false;
}

namespace {

// The file's text as the import reads it and the number of its start tags;
// false with the message when it cannot be read, is too large or is no XML.
bool loadXmlPlanText(const std::string &fileName, std::u16string &content, int64_t &elements, std::string &error) {
  error.clear();
  std::error_code ec;
  const auto size = std::filesystem::file_size(fileName, ec);
  if (!ec && int64_t(size) > kMaxXmlFileBytes) {
    error = fileRefusalText(fileName, rfFileTooLarge, kMaxXmlFileBytes);
    return false;
  }
  {
    std::string bytes;
    if (!ec && loadFileToStringMax(fileName, bytes, kMaxXmlFileBytes) == rOk)
      content = decodeTextToWide(bytes);
  }
  const size_t declaration = content.find(u"<?xml");
  if (ec || declaration == std::u16string::npos || declaration > 7) {
    error = textCR(7) + "\r" + fileName;
    return false;
  }
  // Count the start tags first (a few more than the reader keeps) and
  // refuse before anything is built.
  elements = 0;
  const char16_t *const end = content.data() + content.size();
  const char16_t *at = content.data();
#if defined(__SSE2__)
  // Eight characters at a time, each with the one after it; each of the
  // eight places counts its starts (a start's lane is -1, taken away) and
  // the places are added up before a count could pass 32,767.
  const __m128i open = _mm_set1_epi16(u'<'), slash = _mm_set1_epi16(u'/'), bang = _mm_set1_epi16(u'!'),
                question = _mm_set1_epi16(u'?');
  const auto addUp = [](__m128i counts) {
    counts = _mm_madd_epi16(counts, _mm_set1_epi16(1));
    counts = _mm_add_epi32(counts, _mm_shuffle_epi32(counts, 0x4E));
    counts = _mm_add_epi32(counts, _mm_shuffle_epi32(counts, 0xB1));
    return int64_t(_mm_cvtsi128_si32(counts));
  };
  __m128i counts = _mm_setzero_si128();
  for (int32_t blocks = 0; end - at >= 9; at += 8) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 1));
    const __m128i notStart =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(next, slash), _mm_cmpeq_epi16(next, bang)), _mm_cmpeq_epi16(next, question));
    counts = _mm_sub_epi16(counts, _mm_andnot_si128(notStart, _mm_cmpeq_epi16(here, open)));
    if (++blocks == 32767) {
      elements += addUp(counts);
      counts = _mm_setzero_si128();
      blocks = 0;
    }
  }
  elements += addUp(counts);
  if (elements > kMaxXmlPlanElements) {
    error = fileRefusalText(fileName, frTooManyElements, kMaxXmlPlanElements);
    return false;
  }
#endif
  for (; at != end; ++at) {
    if (*at != u'<') continue;
    const char16_t next = at + 1 != end ? at[1] : u'/';
    if (next != u'/' && next != u'!' && next != u'?' && ++elements > kMaxXmlPlanElements) {
      error = fileRefusalText(fileName, frTooManyElements, kMaxXmlPlanElements);
      return false;
    }
  }
  return true;
}

}  // namespace

bool readXmlPlanFile(const std::string &fileName, TXmlCompactDocument &document, std::string &error) {
  std::u16string content;
  int64_t elements = 0;
  if (!loadXmlPlanText(fileName, content, elements, error)) return false;
  document.parse(std::move(content), size_t(elements));
  return true;
}

bool readXmlPlanFile(const std::string &fileName, TQuelmXmlFile &document, std::string &error) {
  std::u16string content;
  int64_t elements = 0;
  if (!loadXmlPlanText(fileName, content, elements, error)) return false;
  document.parseText(content);
  return true;
}

bool importXmlFile(const std::string &fileName, TXmlImportReport *reportOut, TXmlPlanReader reader) {
  TXmlImportReport localReport;
  TXmlImportReport &report = reportOut ? *reportOut : localReport;
  report = TXmlImportReport();
  if (!checkImportRights({3, 1}, false)) return false;
  uiHooks().beginWait(text(5), true);
  uiHooks().processMessages();
  TXmlCompactDocument compact;
  std::unique_ptr<TQuelmXmlFile> nodeTree;
  std::string error;
  bool read = false;
  TXmlPlanElement doc;
  if (reader == TXmlPlanReader::nodeTree) {
    nodeTree = std::make_unique<TQuelmXmlFile>();
    read = readXmlPlanFile(fileName, *nodeTree, error);
    doc = TXmlPlanElement(nodeTree->documentElement());
  } else {
    read = readXmlPlanFile(fileName, compact, error);
    doc = TXmlPlanElement(compact, compact.documentElement());
  }
  if (!read) {
    uiHooks().endWait();
    uiHooks().showMessage(TMsgKind::Error, "", error);
    return false;
  }
  TXmlRun run(report);
  report.dialect = detectXmlDialect(doc);
  if (!loadXmlDialectNames(report.dialect, run.names)) {
    uiHooks().endWait();
    uiHooks().showMessage(TMsgKind::Error, "", text(2));
    return false;
  }
  if (!openDatabaseIfNeeded() || !DB) {
    uiHooks().endWait();
    return false;
  }
  if (const std::string reason = TImportLock::cannotSaveReason(DB); !reason.empty()) {
    uiHooks().endWait();
    uiHooks().showMessage(TMsgKind::Error, "", reason);
    return false;
  }
  clearImportStop();
  run.checkPass = true;
  report.checkPassed = run.runXmlImportPass(doc);
  uiHooks().endWait();
  if (!report.checkPassed) {
    uiHooks().showMessage(TMsgKind::Error, "", text(10));
  } else {
    uiHooks().beginWait(text(8), false);
    uiHooks().processMessages();
    run.checkPass = false;
    report.importPassed = run.runXmlImportPass(doc);
    uiHooks().endWait();
    if (!report.importPassed) uiHooks().showMessage(TMsgKind::Error, "", text(9));
    DB->rebuildDescriptionCache();
    if (report.skippedElements > 0)
      uiHooks().showMessage(TMsgKind::Information, "",
                            phrases()->getText1(16, std::to_string(report.skippedElements)));
    if (!report.refusedCounts.empty()) {
      // One line per element, the first twenty of them.
      std::string list;
      for (size_t i = 0; i < report.refusedCounts.size() && i < 20; ++i) list += "\r" + report.refusedCounts[i];
      if (report.refusedCounts.size() > 20) list += "\r...";
      uiHooks().showMessage(TMsgKind::Warning, "",
                            phrases()->getText1(17, std::to_string(kMaxImportedCount)) + list);
    }
    if (report.saved) showImportSummary();
  }
  clearImportChangeLines();
  return report.checkPassed;
}

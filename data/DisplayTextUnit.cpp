/*
 * Builds the texts under which records are shown and the byte strings by which lists of them are
 * ordered. At start-up the display and description routines are registered with the store; they
 * work from a record's field list, fetch base texts from the store's cache and hand additions to
 * shared joiners. Sorting runs on shared state: loadViewSortSettings fills the flags and modes per
 * class, selectSortKeyRoutine then picks the global routine, and that routine makes the key, which
 * sortLikeRecordList lowers before comparing. Load the settings and select the routine before
 * making keys for a class.
 */
#include "data/DisplayTextUnit.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdio>

#include "base/BasicsUnit.h"
#include "base/SLUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

namespace {

// Serves both as a variant value, asking for a tab before the addition, and as the separator of
// entries in the "ViewSort" setting.
constexpr char kTab = '\t';

// A field of a record's field list, decoded as the store decodes values.
std::string fieldValue(TQStringList *fields, const char *key) {
  // A missing field list counts as a record without values.
  if (!fields) return std::string();
  std::string stored;
  fields->getValue(stored, key);
  return stored.empty() ? stored : decodeStoredValue(stored);
}

// The first id of a link list in a field list.
int64_t firstLinkOfFields(TQStringList *fields, uint8_t n) {
  if (!fields) return 0;
  std::string list;
  // Link lists are stored under "l" plus their number, ids separated by ";": for n = 2 and "l2" =
  // "15;22" the result is 15. Without a ";" the whole text is taken as the one id.
  fields->getValue(list, "l" + std::to_string(n));
  const std::string first = list.substr(0, list.find(';'));
  int64_t id = 0;
  for (char c : first) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + (c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow; an id above the 32-bit signed
    // range counts as no link, as does one with a non-digit.
    if (id > 2147483647) return 0;
  }
  return id;
}

// A value of another record, read from its line without making it the
// store's current record: description routines run while the store is in
// the middle of refreshing its caches and must not move its edit buffer.
std::string peekValue(TMiniDB *store, int64_t id, const char *key) {
  if (!store || id < 1) return std::string();
  std::string stored;
  // The current record is read from its edit buffer, others from their stored line, so a value
  // changed in the buffer is the one seen here.
  if (id == store->currentId && store->editRecord) {
    store->editRecord->getValue(stored, key);
  } else {
    if (!store->lines) return std::string();
    const int32_t index = store->lineOfId(id);
    // An id without a line gives an empty text, just as a record without the field does.
    if (index < 0 || index >= store->lines->Count()) return std::string();
    TQStringList fields;
    recordLineToFields(store->lines->items()[static_cast<size_t>(index)].text, &fields);
    fields.getValue(stored, key);
  }
  return stored.empty() ? stored : decodeStoredValue(stored);
}

// Reads an unsigned decimal with an optional leading "+"; anything else gives 0, so "12a" is 0 and
// not 12. The limit of 18 characters keeps the value within 64 bits without a check in the loop.
int64_t positiveInt(const std::string &text) {
  if (text.empty() || text.size() > 18) return 0;
  int64_t v = 0;
  size_t i = text[0] == '+' ? 1 : 0;
  if (i >= text.size()) return 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// The integer value of a text, 0 when it is not a number.
int64_t intOr0(const std::string &text) {
  if (!text.empty() && text[0] == '-') return -positiveInt(text.substr(1));
  return positiveInt(text);
}

// Appends " " + char 1 + the id in upper-case hexadecimal: the tail of every
// sort key, which keeps keys of equal texts apart. Appended in place, as a
// list fill makes one key per record.
void appendIdTail(std::string &key, int64_t id) {
  // Sixteen hexadecimal digits are the most a 64-bit id needs, so the conversion cannot run out of
  // room.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned long long>(id), 16).ptr;
  // The blank and char 1 sort below printable characters, so a text comes before its own
  // extensions: "Key" precedes "Key 2" because char 1 is less than "2". Id 255 adds blank, char 1,
  // "FF".
  key += ' ';
  key += '\x01';
  for (const char *c = digits; c < end; ++c) key += *c >= 'a' ? char(*c - 'a' + 'A') : *c;
}

// key := head + text + the id's tail.
void assembleSortKey(std::string &key, const std::string &head, const std::string &text, int64_t id) {
  key.clear();
  // The 20 covers the tail: two marker bytes and up to 16 digits.
  key.reserve(head.size() + text.size() + 20);
  key += head;
  key += text;
  appendIdTail(key, id);
}

// The field "ks" holds a numeric code, not the name; a missing, zero or non-numeric code leaves
// the name empty, and the joiners then add nothing.
std::string keysystemNameOfFields(TQStringList *fields) {
  std::string name;
  const int64_t code = positiveInt(fieldValue(fields, "ks"));
  if (code > 0) keysystemNameByCode(name, code);
  return name;
}

// Gives the plain display text the description routines extend; empty while no store is set.
std::string cachedDisplayText(int64_t id) {
  std::string text;
  if (DB) DB->getDisplayText(text, id);
  return text;
}

std::string cachedDescription(int64_t id) {
  std::string text;
  if (DB) DB->getCachedDescription(text, id, false);
  return text;
}

// Cut to a short text of at most 31 bytes.
void cutShort(std::string &text) {
  if (text.size() > 31) text.resize(31);
}

// A person's addition behind the name: after a tab, or in brackets.
void appendPersonAddition(std::string &out, const std::string &addition, uint8_t variant) {
  if (addition.empty()) return;
  // With the addition "Sales/12" a tab variant gives name, tab, "Sales/12"; any other value, 0
  // included, gives "name (Sales/12)". This differs from joinWithSuffix, where 0 drops the
  // addition.
  if (variant == kTab)
    out += kTab + addition;
  else
    out += " (" + addition + ")";
}

// "prefix: name (suffix)", either field left out when empty; '' without a
// name.
void personNameBetween(std::string &out, TQStringList *fields, const char *prefixKey, const char *suffixKey) {
  out.clear();
  const std::string name = fieldValue(fields, "n");
  if (name.empty()) return;
  // The two callers swap the keys: with department "Sales" and number "12" one gives "Sales: name
  // (12)", the other "12: name (Sales)".
  const std::string prefix = fieldValue(fields, prefixKey);
  const std::string suffix = fieldValue(fields, suffixKey);
  out = prefix.empty() ? name : prefix + ": " + name;
  if (!suffix.empty()) out += " (" + suffix + ")";
}

}  // namespace

// ---- start-up ------------------------------------------------------------------------------------

void installDisplayRoutines(TMiniDB *store) {
  // With no store nothing is registered, so at start-up DB has to be set before
  // startUpDisplayTextUnit runs.
  if (!store) return;
  for (uint8_t recordClass : {uint8_t(2), uint8_t(4), uint8_t(6), uint8_t(14)})
    store->setDisplayFunction(recordClass, nameWithSecondName);
  store->setDescriptionFunction(3, doorDescription);
  store->setDescriptionFunction(4, keyDescriptionWithKeysystem);
  store->setDescriptionFunction(5, personDescriptionWithDepartmentAndNumber);
  store->setDescriptionFunction(6, descriptionWithKeysystem);
  store->setDescriptionFunction(7, descriptionWithKeysystem);
}

void startUpDisplayTextUnit() {
  installDisplayRoutines(DB);
  sortKeyRoutine = defaultSortKey;
}

// ---- joiners -------------------------------------------------------------------------------------

void joinWithSuffix(std::string &out, const std::string &base, const std::string &addition, uint8_t variant) {
  // The variant is itself the separator character: "(" and "[" select brackets after two blanks, 0
  // asks for the base alone, and any other value is put between base and addition as it is. Base
  // "D1" with addition "North" and "(" gives "D1  (North)".
  if (addition.empty() || variant == 0) {
    out = base;
  } else if (variant == '(') {
    out = base + "  (" + addition + ")";
  } else if (variant == '[') {
    out = base + "  [" + addition + "]";
  } else {
    out = base + static_cast<char>(variant) + addition;
  }
}

// A suffix without a base is dropped, so the result never consists of a bracket alone.
// splitTrailingBracket takes this form apart again.
void joinBracketSuffix(std::string &out, const std::string &base, const std::string &suffix) {
  if (!base.empty() && !suffix.empty())
    out = base + " [" + suffix + "]";
  else
    out = base;
}

// Undoes joinBracketSuffix: "Key A [Main]" becomes "Key A" and "Main". The text stays whole and
// the suffix empty unless it ends in "]" and holds a blank followed by "[".
void splitTrailingBracket(std::string &text, std::string &suffix) {
  suffix.clear();
  if (text.empty() || text.back() != ']') return;
  const size_t open = text.rfind(" [");
  if (open == std::string::npos) return;
  // Leaves out the two opening characters and the closing one: for "Key A [Main]", 12 bytes with
  // the opening at 5, that is 12 - 5 - 3 = 4 bytes from position 7.
  suffix = text.substr(open + 2, text.size() - open - 3);
  size_t end = open;
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  text.resize(end);
}

// ---- display routine -----------------------------------------------------------------------------

void nameWithSecondName(std::string &out, int64_t, TQStringList *fields, uint8_t) {
  out = fieldValue(fields, "n");
  // A second name is not shown without a first one, so an empty result means the record has no
  // name.
  if (out.empty()) return;
  const std::string second = fieldValue(fields, "n2");
  if (!second.empty()) out += " [" + second + "]";
}

// ---- description routines ------------------------------------------------------------------------

void doorDescription(std::string &out, int64_t id, TQStringList *fields, uint8_t variant) {
  const std::string base = cachedDisplayText(id);
  const std::string floor = fieldValue(fields, "flr");
  // The building is the first id in link list 2; floor "2" and building "North" give the addition
  // "2 / North", and with one of them missing the other stands without the slash.
  const int64_t building = firstLinkOfFields(fields, 2);
  const std::string buildingText = building ? cachedDisplayText(building) : std::string();
  std::string addition;
  if (buildingText.empty())
    addition = floor;
  else if (floor.empty())
    addition = buildingText;
  else
    addition = floor + " / " + buildingText;
  joinWithSuffix(out, base, addition, variant);
}

void keyDescriptionWithKeysystem(std::string &out, int64_t id, TQStringList *fields, uint8_t variant) {
  std::string base;
  // The base is made from the fields passed in rather than taken from the cache.
  // nameWithSecondName ignores its last argument, so the 4 has no effect on the text.
  nameWithSecondName(base, id, fields, 4);
  joinWithSuffix(out, base, keysystemNameOfFields(fields), variant);
}

void personDescriptionWithDepartmentAndNumber(std::string &out, int64_t, TQStringList *fields, uint8_t variant) {
  out = fieldValue(fields, "n");
  // Department "Sales" and number "12" make "Sales/12"; the slash appears only when both are
  // filled.
  const std::string department = fieldValue(fields, "Abt");
  const std::string number = fieldValue(fields, "Nr");
  std::string addition;
  if (department.empty())
    addition = number;
  else if (number.empty())
    addition = department;
  else
    addition = department + "/" + number;
  appendPersonAddition(out, addition, variant);
}

void descriptionWithKeysystem(std::string &out, int64_t id, TQStringList *fields, uint8_t variant) {
  joinWithSuffix(out, cachedDisplayText(id), keysystemNameOfFields(fields), variant);
}

void personDescriptionDepartmentFirst(std::string &out, int64_t, TQStringList *fields, uint8_t) {
  personNameBetween(out, fields, "Abt", "Nr");
}

void personDescriptionNumberFirst(std::string &out, int64_t, TQStringList *fields, uint8_t) {
  personNameBetween(out, fields, "Nr", "Abt");
}

void personDescriptionWithCompany(std::string &out, int64_t, TQStringList *fields, uint8_t variant) {
  out = fieldValue(fields, "n");
  appendPersonAddition(out, fieldValue(fields, "Firm"), variant);
}

void descriptionWithLockId(std::string &out, int64_t id, TQStringList *fields, uint8_t variant) {
  joinWithSuffix(out, cachedDisplayText(id), fieldValue(fields, "k603"), variant);
}

void doorDescriptionWithCylinder(std::string &out, int64_t id, TQStringList *fields, uint8_t variant) {
  const std::string base = cachedDisplayText(id);
  // A door shows the first cylinder of link list 6; without one it keeps its plain text.
  const int64_t cylinder = firstLinkOfFields(fields, 6);
  if (cylinder == 0) {
    out = base;
    return;
  }
  std::string name;
  // The fields at hand belong to the door, so the cylinder's code has to come from its own record,
  // and through peekValue to leave the store's current record alone.
  const int64_t code = positiveInt(peekValue(DB, cylinder, "ks"));
  if (code > 0) keysystemNameByCode(name, code);
  joinWithSuffix(out, base, cachedDisplayText(cylinder) + " : " + name, variant);
}

void keyDescriptionWithLockId(std::string &out, int64_t id, TQStringList *fields, uint8_t variant) {
  std::string base;
  nameWithSecondName(base, id, fields, 4);
  joinWithSuffix(out, base, fieldValue(fields, "k603"), variant);
}

void keyDescriptionWithArea(std::string &out, int64_t id, TQStringList *fields, uint8_t variant) {
  std::string base;
  nameWithSecondName(base, id, fields, 4);
  joinWithSuffix(out, base, fieldValue(fields, "area"), variant);
}

// ---- sort keys -----------------------------------------------------------------------------------

void loadViewSortSettings() {
  // Cleared before anything is read, so classes the setting does not mention, and all of them when
  // there is no store, fall back to plain text order.
  naturalSortFlags.fill(0);
  sortModes.fill(0);
  if (!DB) return;
  std::string value;
  // Tab-separated entries of the form class=flags, the class in hexadecimal: "A=12" switches
  // natural sorting on for class 10 and sets its mode to 2, while "3=01" gives class 3 mode 1
  // without natural sorting.
  DB->getIniValue(value, currentUserId, "ViewSort");
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(kTab, start);
    if (end == std::string::npos) end = value.size();
    const std::string entry = value.substr(start, end - start);
    // After the last entry this passes the end of the text and stops the loop; empty entries have
    // no "=" and are skipped.
    start = end + 1;
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string classText = entry.substr(0, equals);
    const std::string flags = entry.substr(equals + 1);
    // Eight hexadecimal digits are the most that fit the 32-bit value built below.
    if (classText.empty() || classText.size() > 8) continue;
    uint32_t recordClass = 0;
    bool valid = true;
    for (char c : classText) {
      const int digit = std::isxdigit(static_cast<unsigned char>(c))
                            ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10))
                            : -1;
      if (digit < 0) {
        valid = false;
        break;
      }
      recordClass = recordClass * 16 + static_cast<uint32_t>(digit);
    }
    // The class becomes an index into the two tables, so malformed and out-of-range numbers must
    // be dropped here. One bad entry does not affect the others.
    if (!valid || recordClass < 1 || recordClass > 255) continue;
    if (!flags.empty() && flags[0] == '1') naturalSortFlags[recordClass] = 1;
    // A missing second flag, or one outside 1 to 9, leaves the mode unchanged.
    if (flags.size() >= 2 && flags[1] >= '1' && flags[1] <= '9') sortModes[recordClass] = flags[1] - '0';
  }
}

void naturalSortKeyInPlace(uint8_t recordClass, std::string &text) {
  if (naturalSortFlags[recordClass] != 0) text = padDigitRuns(text);
}

namespace {

// Letters with accents sort with their base letters, as the languages of
// the program's lists do: "ö" as "o", "ß" as "ss", "æ" as "ae". The Latin-1
// letters U+00C0..U+00FF, then U+0100..U+017F; nullptr keeps the character.
const char *const kLatin1Base[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o",
    "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "ss", "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e",
    "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o", "o", nullptr, "o", "u", "u", "u", "u", "y", "th", "y"};
// Indexed by code point minus 0x100, so the order and number of entries must not change.
const char *const kLatinExtendedABase[128] = {
    "a", "a", "a", "a", "a", "a", "c", "c", "c", "c", "c", "c", "c", "c", "d", "d", "d", "d", "e", "e", "e", "e",
    "e", "e", "e", "e", "e", "e", "g", "g", "g", "g", "g", "g", "g", "g", "h", "h", "h", "h", "i", "i", "i", "i",
    "i", "i", "i", "i", "i", "i", "ij", "ij", "j", "j", "k", "k", "k", "l", "l", "l", "l", "l", "l", "l", "l", "l",
    "l", "n", "n", "n", "n", "n", "n", "n", "n", "n", "o", "o", "o", "o", "o", "o", "oe", "oe", "r", "r", "r", "r",
    "r", "r", "s", "s", "s", "s", "s", "s", "s", "s", "t", "t", "t", "t", "t", "t", "u", "u", "u", "u", "u", "u",
    "u", "u", "u", "u", "u", "u", "w", "w", "y", "y", "y", "z", "z", "z", "z", "z", "z", "s"};

// Replaces each such letter of a lowered UTF-8 key by its base letters.
void foldAccents(std::string &key) {
  std::string out;
  out.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    // These three lead bytes cover exactly U+00C0 to U+017F, the range of the two tables.
    if ((c == 0xC3 || c == 0xC4 || c == 0xC5) && i + 1 < key.size()) {
      const unsigned char next = static_cast<unsigned char>(key[i + 1]);
      if (next >= 0x80 && next <= 0xBF) {
        // "ö" is C3 B6: 3 shifted left by 6 is C0, and with the low bits 36 the code is F6, so
        // entry 54 of the first table gives "o".
        const uint32_t code = uint32_t(c & 0x1F) << 6 | (next & 0x3F);
        const char *base = nullptr;
        if (code >= 0xC0 && code <= 0xFF) base = kLatin1Base[code - 0xC0];
        else if (code >= 0x100 && code <= 0x17F) base = kLatinExtendedABase[code - 0x100];
        if (base) {
          out += base;
          // Steps over the second byte, as the loop advances past just one. Characters without a
          // base are copied byte by byte and stay as they were.
          ++i;
          continue;
        }
      }
    }
    out += char(c);
  }
  key = std::move(out);
}

}  // namespace

// lowerStr's result with accents folded; texts without multi-byte
// characters (a sort key's marker bytes are single bytes) are lowered in
// place, without the Unicode mapping.
void lowerSortKey(std::string &key) {
  // C2 to F4 are the lead bytes of multi-byte UTF-8 characters. The markers FF and 01 lie outside
  // that range, so they alone do not send a key down the slower path.
  for (unsigned char c : key)
    if (c >= 0xC2 && c <= 0xF4) {
      key = lowerStr(key);
      foldAccents(key);
      return;
    }
  lowerStrInPlace(key);
}


void sortLikeRecordList(uint8_t recordClass, std::vector<std::pair<std::string, int64_t>> &entries) {
  // Changes the global routine, and the choice remains in force after the sort.
  selectSortKeyRoutine(recordClass);
  const TSortKeyRoutine sortKey = sortKeyRoutine ? sortKeyRoutine : defaultSortKey;
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(entries.size());
  std::string key, parentText, parentKey;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Class 0 makes the routine look up each entry's own class; the recordClass argument only
    // decides which routine runs.
    uint8_t itemClass = 0;
    int64_t parentId = 0;
    // A copy, because the routine fills in an empty text from the cache and the caller's entry
    // should keep what it had.
    std::string text = entries[i].first;
    sortKey(key, entries[i].second, itemClass, text, false, parentId, parentText, parentKey);
    lowerSortKey(key);
    keys.emplace_back(key, i);
  }
  // The strings compare by unsigned bytes, so a marker FF sorts last. Entries with the same key
  // keep their given order.
  std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<std::pair<std::string, int64_t>> sorted;
  sorted.reserve(entries.size());
  // Each index occurs once in keys, so every entry is moved exactly once.
  for (const auto &k : keys) sorted.push_back(std::move(entries[k.second]));
  entries = std::move(sorted);
}

void naturalSortKey(std::string &out, uint8_t recordClass, const std::string &text) {
  out = naturalSortFlags[recordClass] != 0 ? padDigitRuns(text) : text;
}

void selectSortKeyRoutine(uint8_t recordClass) {
  // Mode 1 means position order for classes 3 and 6 alone; elsewhere it has no effect here. Mode 2
  // needs no routine of its own, as defaultSortKey handles it.
  if ((recordClass == 3 || recordClass == 6) && sortModes[recordClass] == 1)
    sortKeyRoutine = positionSortKey;
  else
    sortKeyRoutine = defaultSortKey;
}

namespace {

void fillInClassAndText(int64_t id, uint8_t &recordClass, std::string &text) {
  if (!DB) return;
  // Class 0 and an empty text mean "not known yet". Both are references, so the caller gets the
  // values looked up and can pass them on.
  if (recordClass == 0) recordClass = DB->getRecordClass(id);
  if (text.empty()) DB->getCachedDescription(text, id, false);
}

std::string paddedPosition(int64_t id) {
  std::string pos;
  if (DB && id != 0) DB->getValue(pos, id, "pos");
  // Positions are padded whatever the natural-sort flag of the class says; no record or no
  // position gives an empty text.
  return pos.empty() ? pos : padDigitRuns(pos);
}

}  // namespace

void defaultSortKey(std::string &key, int64_t id, uint8_t &recordClass, std::string &text, bool withParent,
                    int64_t &parentId, std::string &parentText, std::string &parentKey) {
  // The key is prefix, text and id tail. In mode 2, lock id "A7", text "Main" and id 255, with no
  // natural sorting, give "A7 Main", then blank, char 1 and "FF".
  fillInClassAndText(id, recordClass, text);
  std::string prefix;
  std::string part;
  if (sortModes[recordClass] == 2) {
    std::string lockId;
    if (DB) DB->getValue(lockId, id, "k603");
    naturalSortKey(part, recordClass, lockId);
    prefix = part + " ";
  }
  // The key type and the parent, read in one pass over the record's line.
  static const std::string fieldKeys[2] = {"kt", "l10"};
  std::string fields[2];
  const bool isKey = recordClass == 4, needParent = withParent && parentId == 0;
  // Picks the slice of fieldKeys to read: both fields for a key with parent wanted, "kt" alone, or
  // "l10" alone from offset 1. As fields is shifted equally, fields[0] is always the key type and
  // fields[1] the parent list.
  const size_t first = isKey ? 0 : 1, count = (isKey ? 1 : 0) + (needParent ? 1 : 0);
  if (DB && count > 0) DB->peekPlainFields(id, fieldKeys + first, fields + first, count);
  if (isKey) {
    const int64_t value = intOr0(decodeStoredValue(fields[0]));
    // FF is greater than any byte of UTF-8 text, so these key types sort behind the others; a
    // missing type counts as 0 and goes with them. In mode 2 the marker follows the lock id and so
    // separates only keys sharing one.
    if (value == 0 || value == 1 || value == 8 || value == 9) prefix += '\xFF';
  }
  // Only the prefix is shortened; text and id tail stay complete.
  cutShort(prefix);
  parentKey.clear();
  if (withParent) {
    if (needParent) parentId = TMiniDB::firstIdOfList(fields[1]);
    // A parent text supplied by the caller is enough for a parent key, even with id 0. With
    // neither, parentKey stays empty.
    if (parentId != 0 || !parentText.empty()) {
      if (parentText.empty()) parentText = cachedDescription(parentId);
      // Uses the natural-sort flag of the record's class, not the parent's, and the record's own
      // prefix heads the parent key as well.
      naturalSortKey(part, recordClass, parentText);
      assembleSortKey(parentKey, prefix, part, parentId);
    }
  }
  naturalSortKey(part, recordClass, text);
  assembleSortKey(key, prefix, part, id);
}

void positionSortKey(std::string &key, int64_t id, uint8_t &recordClass, std::string &text, bool withParent,
                     int64_t &parentId, std::string &parentText, std::string &parentKey) {
  fillInClassAndText(id, recordClass, text);
  int64_t door = 0, cylinder = 0;
  std::string doorText, cylinderText, doorPos, cylinderPos;
  if (recordClass == 3) {
    door = id;
    // A door is paired with its first linked cylinder, while a cylinder is keyed without looking
    // for its door.
    cylinder = DB ? DB->getFirstLinkedId(id, 6) : 0;
    doorText = text;
  } else if (recordClass == 6) {
    cylinder = id;
    cylinderText = text;
  } else {
    // Other classes have neither door nor cylinder id, so their key becomes FF, the text and the
    // id tail.
    cylinderText = text;
  }
  if (cylinder != 0) {
    cylinderPos = paddedPosition(cylinder);
    if (cylinderText.empty()) cylinderText = cachedDescription(cylinder);
    naturalSortKeyInPlace(6, cylinderText);
  }
  if (door != 0) {
    doorPos = paddedPosition(door);
    if (doorText.empty()) doorText = cachedDescription(door);
    naturalSortKeyInPlace(3, doorText);
  }
  // Stands in for a missing cylinder position, so a door at position P without one gets "PP" and
  // keeps its place among doors with both.
  if (cylinderPos.empty()) cylinderPos = doorPos;
  const bool isCylinder = recordClass == 6;
  key = isCylinder ? cylinderPos + doorPos : doorPos + cylinderPos;
  // Without any position the record sorts behind those that have one, and there by text.
  if (key.empty()) key = "\xFF";
  key += isCylinder ? cylinderText + doorText : doorText + cylinderText;
  appendIdTail(key, id);
  parentKey.clear();
  if (withParent) {
    if (parentId == 0 && DB) parentId = DB->getParentId(id);
    if (parentId != 0 || !parentText.empty()) {
      const std::string t = paddedPosition(parentId);
      // Doubled to match the shape of a door key whose cylinder has no position, so parents and
      // doors compare alike.
      parentKey = t + t;
      if (parentKey.empty()) parentKey = "\xFF";
      if (parentText.empty()) parentText = cachedDescription(parentId);
      std::string part;
      naturalSortKey(part, 6, parentText);
      parentKey += part;
      appendIdTail(parentKey, parentId);
    }
  }
}

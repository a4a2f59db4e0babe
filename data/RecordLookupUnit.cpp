/*
 * Finds records in the global store DB by typed text, collects distinct field values for lists,
 * and converts the text forms that fields hold: remarks, "<BR>" text, id lists and dates. Door,
 * item, cylinder and person lookups ask idsWithComparedText for the matching ids and then test the
 * remaining conditions record by record. That routine keeps a static cache between calls and
 * answers from an index only while the store's content stamp is unchanged. Remarks are split by
 * remarkLines both for display and before a line is added, so both sides work on the same lines.
 */
#include "data/RecordLookupUnit.h"

#include <unordered_map>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/ItemListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "platform/RtlDate.h"

namespace {

enum TNameKind : uint8_t { nkDisplayText = 0, nkNameField = 1, nkNumberField = 2 };

// The text a lookup compares: the normalised display text or name field, or
// the upper-cased number field (not trimmed).
void comparedText(std::string &out, int64_t id, TNameKind kind) {
  std::string text;
  switch (kind) {
    case nkDisplayText:
      DB->getDisplayText(text, id);
      normalizeNameForCompare(out, text);
      break;
    case nkNameField:
      DB->getValue(text, id, "n");
      normalizeNameForCompare(out, text);
      break;
    case nkNumberField:
      DB->getValue(text, id, "Nr");
      out = upperStr(text);
      break;
  }
}

// The active records of a class by compared text, each with its ids in
// ascending order, for one state of the store.
struct TNameIndex {
  // The ids below are valid for this stamp alone. A new entry holds a default stamp, which must
  // compare unequal to a taken one for its first fill to happen.
  TStoreContentStamp stamp;
  uint8_t recordClass = 0;
  TNameKind kind = nkDisplayText;
  std::unordered_map<std::string, std::vector<int64_t>> ids;
};

// The ids (ascending) of the active records of the class whose compared text
// is the given one. Uses an index while the store is unchanged; a store with
// unsaved changes is scanned directly.
std::vector<int64_t> idsWithComparedText(uint8_t recordClass, TNameKind kind, const std::string &wanted) {
  static std::vector<TNameIndex> cache;
  TItemList ids;
  std::string text;
  TStoreContentStamp stamp;
  if (!takeStoreContentStamp(DB, stamp)) {
    std::vector<int64_t> found;
    DB->getActiveIdsOfClass(recordClass, &ids);
    for (int64_t id : ids) {
      comparedText(text, id, kind);
      if (text == wanted) found.push_back(id);
    }
    return found;
  }
  TNameIndex *index = nullptr;
  for (auto &entry : cache)
    if (entry.recordClass == recordClass && entry.kind == kind) index = &entry;
  if (!index) {
    // The entry created first makes room, however recently it was used: with 16 entries, a
    // seventeenth pair drops entry 0. Erasing and adding can both move the elements, so the
    // pointer is taken only afterwards.
    if (cache.size() >= 16) cache.erase(cache.begin());
    cache.emplace_back();
    index = &cache.back();
    index->recordClass = recordClass;
    index->kind = kind;
  }
  if (!(index->stamp == stamp)) {
    index->ids.clear();
    DB->getActiveIdsOfClass(recordClass, &ids);
    for (int64_t id : ids) {
      comparedText(text, id, kind);
      index->ids[text].push_back(id);
    }
    // Set only after the fill. Stamping first would mark a half-built index as current if reading
    // a record threw.
    index->stamp = stamp;
  }
  // find, unlike operator[], adds no empty entry for a name that is missing. The ids go back as a
  // copy, so a caller's loop survives a later call that refills or drops this index.
  const auto it = index->ids.find(wanted);
  return it == index->ids.end() ? std::vector<int64_t>() : it->second;
}

void itemsInBuilding(uint8_t recordClass, int64_t building, TItemList *list, bool onlyActive) {
  itemsOfClassWhere(recordClass, onlyActive, list,
                    [building](int64_t id) { return DB->getFirstLinkedId(id, 2) == building; });
}

void addDistinctValues(TStringList *strings, uint8_t recordClass, const char *key) {
  TItemList ids;
  DB->getActiveIdsOfClass(recordClass, &ids);
  std::string value;
  for (int64_t id : ids) {
    DB->getValue(value, id, key);
    if (!value.empty()) strings->Add(value);
  }
}

// Must run before addDistinctValues, which does no duplicate check itself: ignoring duplicates
// relies on sorted order. Letter case is set ahead of sorting, so entries already present are
// ordered by the rule later comparisons use; ignoreCase false leaves the list's own setting alone.
void prepareValueList(TStringList *strings, bool ignoreCase) {
  strings->duplicates = dupIgnore;
  if (ignoreCase) strings->setCaseSensitive(false);
  strings->setSorted(true);
}

void addRemarkLineLocked(int64_t id, const std::string &line);

std::string twoDigitsOf(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

}  // namespace

void normalizeNameForCompare(std::string &out, const std::string &text) {
  std::string upper;
  normalizeNameForCompareInto(out, upper, text);
}

// upper must be a different string from text, since it is cleared before text is read, and from
// out, since out is written while upper is read. Traced: "  main   Door " is trimmed and
// upper-cased to "MAIN   DOOR", then reduced to "MAIN DOOR".
void normalizeNameForCompareInto(std::string &out, std::string &upper, const std::string &text) {
  upper.clear();
  appendUpperStr(upper, trimView(text));
  reduceBlankRunsInto(out, upper);
}

void reduceBlankRunsInto(std::string &out, std::string_view upperTrimmed) {
  out.clear();
  out.reserve(upperTrimmed.size());
  bool lastBlank = false;
  for (const char c : upperTrimmed) {
    if (c == ' ') {
      if (lastBlank) continue;
      lastBlank = true;
    } else {
      lastBlank = false;
    }
    out += c;
  }
}

namespace {
// The first record of the class, other than exceptId, whose compared text
// equals the normalised name and that `accept` takes; 0 when none or when the
// name is blank.
template <class Accept>
int64_t firstWithComparedName(const std::string &name, uint8_t recordClass, TNameKind kind, int64_t exceptId,
                              Accept accept) {
  if (!DB) return 0;
  std::string normal;
  normalizeNameForCompare(normal, name);
  // The index may hold records without text under the empty key; a blank name must not find those.
  if (normal.empty()) return 0;
  for (int64_t id : idsWithComparedText(recordClass, kind, normal))
    if (id != exceptId && accept(id)) return id;
  return 0;
}
}  // namespace

// Compares on its own because the index holds texts with blank runs reduced: "Main  House" typed
// with two blanks does not find "Main House" here.
int64_t findBuildingByName(const std::string &name) {
  if (!DB) return 0;
  const std::string trimmed = trimStr(name);
  if (trimmed.empty()) return 0;
  const std::string wanted = upperStr(trimmed);
  TItemList ids;
  DB->getActiveIdsOfClass(2, &ids);
  std::string text;
  for (int64_t id : ids) {
    DB->getDisplayText(text, id);
    if (upperStr(text) == wanted) return id;
  }
  return 0;
}

int64_t findItemByDisplayName(const std::string &name, uint8_t recordClass, int64_t exceptId) {
  return firstWithComparedName(name, recordClass, nkDisplayText, exceptId, [](int64_t) { return true; });
}

int64_t findItemByNameAndKeysystem(const std::string &name, uint8_t recordClass, int64_t code, int64_t exceptId) {
  return firstWithComparedName(name, recordClass, nkNameField, exceptId,
                               [code](int64_t id) { return DB->getKeysystemCodeIfPositive(id) == code; });
}

int64_t findItemByDisplayNameAndKeysystem(const std::string &name, uint8_t recordClass, int64_t code,
                                          int64_t exceptId) {
  return firstWithComparedName(name, recordClass, nkDisplayText, exceptId,
                               [code](int64_t id) { return DB->getKeysystemCodeIfPositive(id) == code; });
}

int64_t findDoorByName(const std::string &name, int64_t building, int64_t exceptId) {
  return firstWithComparedName(name, 3, nkNameField, exceptId, [building](int64_t id) {
    return building == 0 || DB->getFirstLinkedId(id, 2) == building;
  });
}

int64_t findCylinderByNameAndLength(const std::string &name, int64_t code, const std::string &length) {
  if (!DB) return 0;
  std::string normalName, normalLength, text, other;
  normalizeNameForCompare(normalName, name);
  normalizeNameForCompare(normalLength, length);
  for (int64_t id : idsWithComparedText(6, nkDisplayText, normalName)) {
    if (DB->getKeysystemCodeIfPositive(id) != code) continue;
    DB->getValue(text, id, "len");
    normalizeNameForCompare(other, text);
    if (other == normalLength) return id;
  }
  return 0;
}

int64_t findPersonByNumber(const std::string &number, int64_t exceptId) {
  if (!DB) return 0;
  for (int64_t id : idsWithComparedText(5, nkNumberField, upperStr(number)))
    if (id != exceptId) return id;
  return 0;
}

int64_t buildingOfItem(int64_t id) { return DB ? DB->getFirstLinkedId(id, 2) : 0; }

void itemsOfClassWhere(uint8_t recordClass, bool onlyActive, TItemList *list,
                       const std::function<bool(int64_t)> &keep) {
  if (!list) return;
  list->clear();
  if (!DB) return;
  TItemList ids;
  if (onlyActive)
    DB->getActiveIdsOfClass(recordClass, &ids);
  else
    DB->getIdsOfClass(recordClass, &ids);
  for (int64_t id : ids)
    if (keep(id)) list->add(id);
}

void itemsOfClassInBuilding(uint8_t recordClass, int64_t building, TItemList *list) {
  itemsInBuilding(recordClass, building, list, false);
}

void activeItemsOfClassInBuilding(uint8_t recordClass, int64_t building, TItemList *list) {
  itemsInBuilding(recordClass, building, list, true);
}

void roomNumberAndName(std::string &out, int64_t door) {
  out.clear();
  if (!DB) return;
  std::string number, room;
  DB->getValue(number, door, "romn");
  DB->getValue(room, door, "rom");
  // Trimming also removes the joining blank when one part is missing: an empty number and "Office"
  // give "Office", not " Office".
  out = trimStr(number + " " + room);
}

// Reads the text as comma text and writes it out again; only an exact round trip counts. "A,B"
// gives A and B and comes back as "A,B", while "A B" also splits in two but comes back as "A,B"
// and fails. lines is overwritten either way, so a caller must clear it after false.
bool remarkAsCommaText(const std::string &remark, TStrings &lines) {
  lines.SetCommaText(remark);
  return lines.CommaText() == remark;
}

void remarkLines(const std::string &remark, TStrings &lines) {
  if (remarkAsCommaText(remark, lines)) return;
  // Read as a comma text, a typed remark would fall apart at every blank,
  // comma and quote.
  lines.Clear();
  size_t start = 0;
  while (start < remark.size()) {
    size_t end = remark.find_first_of("\r\n", start);
    if (end == std::string::npos) end = remark.size();
    lines.Add(remark.substr(start, end - start));
    // A carriage return with a line feed is one break: in "a\r\nb" end moves from 1 to 2 and the
    // next line starts at 3. Without this step an empty line would appear between them.
    if (end + 1 < remark.size() && remark[end] == '\r' && remark[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

std::string remarkAsOneLine(const std::string &remark) {
  TStringList lines;
  remarkLines(remark, lines);
  std::string out;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const std::string line = trimStr(lines.Strings(i));
    if (line.empty()) continue;
    if (!out.empty()) out += ' ';
    out += line;
  }
  return out;
}

void getRemarkText(std::string &out, int64_t id) {
  out.clear();
  if (!DB) return;
  std::string remark;
  DB->getRemark(remark, id);
  out = remarkAsOneLine(remark);
}

void addRemarkLine(int64_t id, const std::string &line) {
  if (line.empty() || !DB) return;
  // Read and written under the data-folder lock, on the record as last
  // saved, so that a line another workstation added is kept.
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    TStatusMsgList::addStatus(globalStatusList, 3, rErr, "addRemarkLine()", "(Data folder locked; not added)", line);
    return;
  }
  DB->reloadDB();
  addRemarkLineLocked(id, line);
  DB->unlockDatabaseFile(token);
}

namespace {
void addRemarkLineLocked(int64_t id, const std::string &line) {
  std::string remark;
  DB->getRemark(remark, id);
  TStringList items;
  remarkLines(remark, items);
  // The comparison is exact, letter case included. Leaving here opens no update, so adding a line
  // twice writes nothing the second time.
  for (int32_t i = 0; i < items.Count(); ++i)
    if (items.Strings(i) == line) return;
  items.Add(line);
  DB->beginUpdate();
  // A typed remark turns into comma text at this point: the remark Lost key plus the line Returned
  // is stored as "Lost key",Returned with the quotes, which remarkAsCommaText then recognises.
  DB->setValue(id, "r", items.CommaText());
  DB->endUpdate();
}
}  // namespace

namespace {
// The pieces of the text between its "<BR>" marks (any letter case); a
// text ending with "<BR>" gives no empty last piece.
std::vector<std::string> brPieces(const std::string &text, bool dropTrailingBlankLines) {
  std::vector<std::string> pieces;
  // Changes only ASCII letters, byte for byte, so a position found in the copy is valid in text. A
  // locale-aware conversion could change the length and shift the cuts.
  const std::string upper = [&text] {
    std::string u = text;
    for (char &c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
  }();
  size_t start = 0;
  while (true) {
    const size_t at = upper.find("<BR>", start);
    if (at == std::string::npos) {
      // "a<BR><BR>b" gives a, an empty piece and b. In "a<br>" start reaches 5, the text's size,
      // so nothing follows the a.
      if (start < text.size()) pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 4;
  }
  if (dropTrailingBlankLines) {
    while (!pieces.empty()) {
      bool blank = true;
      for (char c : pieces.back())
        if (static_cast<unsigned char>(c) > 32) blank = false;
      if (!blank) break;
      pieces.pop_back();
    }
  }
  return pieces;
}
}  // namespace

void brTextToCommaText(std::string &out, const std::string &text, bool dropTrailingBlankLines) {
  out.clear();
  const std::vector<std::string> pieces = brPieces(text, dropTrailingBlankLines);
  if (pieces.empty()) return;
  TStringList items;
  for (auto &piece : pieces) items.Add(piece);
  out = items.CommaText();
}

void brTextToLines(std::string &out, const std::string &text, bool dropTrailingBlankLines) {
  out.clear();
  const std::vector<std::string> pieces = brPieces(text, dropTrailingBlankLines);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '\n';
    out += pieces[i];
  }
}

void parseIdList(const std::string &text, TItemList *list) {
  if (!list) return;
  list->clear();
  // An id needs at least one digit and a separator, so this does not fall short: "1;2;3" has 5
  // characters and gets room for 3.
  list->setCapacity(static_cast<int32_t>(text.size() / 2 + 1));
  std::string rest = text;
  while (!rest.empty()) {
    const std::string item = nextSemicolonItem(rest);
    int64_t value = 0;
    // Pieces that are no whole number, or are below 1, are passed over without ending the list:
    // "3;x;0;7" gives 3 and 7.
    if (parseWholeNumber(item, value, true) && value >= 1) list->add(value);
  }
  list->setCapacity(list->count());
}

void normalizeDateTimeText(std::string &out, const std::string &text) {
  const size_t blank = text.find(' ');
  const std::string datePart = blank == std::string::npos ? text : text.substr(0, blank);
  const std::string timePart = blank == std::string::npos ? std::string() : trimStr(text.substr(blank + 1, 20));
  const TPackedDate date = strToPackedDate(datePart, true, false);
  if (date == 0) {
    out = text;
    return;
  }
  const std::string dateText = formatPackedDate ? formatPackedDate(date) : packedDateToIsoStr(date);
  if (timePart.empty()) {
    out = dateText;
    return;
  }
  int hour = 0, minute = 0;
  if (!strToHourMinute(timePart, hour, minute)) {
    out = text;
    return;
  }
  out = dateText + " " + twoDigitsOf(hour) + ":" + twoDigitsOf(minute);
}

void safeNameCharacters(std::u16string &out, const std::u16string &text) {
  out.clear();
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c <= 32) continue;
    // UTF-16 units from 128 up pass unchanged, so both halves of a surrogate pair stay together.
    // "Key 1/A" becomes "Key1.A": the blank is dropped, the slash turns into a dot.
    if (c >= 128 || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
      out += c;
    else
      out += u'.';
  }
}

void replaceAllText(std::string &text, const std::string &search, const std::string &replacement) {
  // A replacement containing the search text would create a new match each time and the loop would
  // not end, as with "a" replaced by "aa".
  if (search.empty() || replacement.find(search) != std::string::npos) return;
  // Searching again from the start finds nothing before the last place
  // minus the search length: nothing before it changed.
  size_t from = 0;
  while (true) {
    const size_t at = text.find(search, from);
    if (at == std::string::npos) return;
    text.replace(at, search.size(), replacement);
    // Steps back because the replacement can complete a match with the text before it: removing
    // "ab" from "aabb" finds it at 1, leaves "ab", and restarts at 0 to remove that too.
    from = at >= search.size() - 1 ? at - (search.size() - 1) : 0;
  }
}

int32_t secondsOfDayUtc() {
  int hour = 0, minute = 0, second = 0, msec = 0;
  decodeTime(sysNowUTC(), hour, minute, second, msec);
  // Ranges from 0 to 86399, milliseconds dropped: 01:02:03 gives 3600 + 120 + 3 = 3723.
  return hour * 3600 + minute * 60 + second;
}

bool canTransferItem(int64_t) { return true; }

void listFloorsOfBuilding(int64_t building, TStringList *strings) {
  if (!strings || !DB) return;
  prepareValueList(strings, false);
  TItemList doors;
  itemsInBuilding(3, building, &doors, true);
  std::string value;
  for (int64_t door : doors) {
    DB->getValue(value, door, "flr");
    if (!value.empty()) strings->Add(value);
  }
}

void listKeyAreas(TStringList *strings) {
  if (!strings || !DB) return;
  prepareValueList(strings, true);
  addDistinctValues(strings, 4, "area");
  addDistinctValues(strings, 14, "area");
}

void listPersonDepartments(TStringList *strings) {
  if (!strings || !DB) return;
  prepareValueList(strings, true);
  addDistinctValues(strings, 5, "Abt");
}

void listPersonCompanies(TStringList *strings) {
  if (!strings || !DB) return;
  prepareValueList(strings, true);
  addDistinctValues(strings, 5, "Firm");
}

int64_t buildingAndFloorOfDoor(int64_t door, int64_t &building, std::string &floor) {
  building = 0;
  floor.clear();
  if (!DB) return 0;
  const int64_t floorRecord = DB->getFirstLinkedId(door, 18);
  // One record supplies both values: once a door has a floor record, the door's own "flr" text and
  // building link are not consulted.
  const int64_t source = floorRecord != 0 ? floorRecord : door;
  building = DB->getFirstLinkedId(source, 2);
  DB->getValue(floor, source, "flr");
  return floorRecord;
}

std::string fieldOfRecord(int64_t id, const char *key) {
  std::string out;
  if (DB && id != 0) DB->getValue(out, id, key);
  return out;
}

std::string nameOfRecord(int64_t id) {
  std::string out;
  if (DB && id != 0) DB->getName(out, id);
  return out;
}

std::string displayTextOfRecord(int64_t id) {
  std::string out;
  if (DB && id != 0) DB->getDisplayText(out, id);
  return out;
}

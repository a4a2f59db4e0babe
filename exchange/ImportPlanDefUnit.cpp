/*
 * Holds which cells of a plan table carry the title and the data of each kind of information, and
 * stores these definitions as tab-separated text lines. A definition is found by its kind class
 * (column or row) and its index within that class, and the same pair selects its caption and
 * phrase number from two constant tables. defineTitle and defineData first release the cell from
 * earlier definitions, then fill the entry of the pair; the queries scan the entries in list
 * order. toLines and fromLines are counterparts and must agree on tags and field order. One list
 * is shared through manualPlanDefinitions.
 */
#include "exchange/ImportPlanDefUnit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "platform/Codepages.h"

namespace {

// Built on the first call and kept for the rest of the run; later calls return the same table.
TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("ImportPlanDefUnit", 0);
  table->addPhrase("Bitte wählen Sie für welche Daten die Definition gilt", 1);
  table->addPhrase("manuelle Definition: Daten", 2);
  table->addPhrase("manuelle Definition: Überschrift", 3);
  return table;
}

// The phrase numbers are not those of phrases(): 1 stands for "Position" here, but for the prompt
// there.
struct TKindInfo {
  const char *caption;  // German; the two lengths get " A" / " B"
  const char *suffix;
  int32_t phrase;
};

// The place in this table is the index that definitions carry and that toLines writes, so moving
// an entry changes the meaning of stored files: index 10 is the length " A", index 11 the length "
// B".
constexpr TKindInfo kColumnKinds[kPlanColumnKindCount] = {
    {"Position", "", 1},
    {"Schließung", "", 10},
    {"Tür", "", 3},
    {"Raum", "", 4},
    {"Raum-Nr.", "", 5},
    {"Einzelschlüssel", "", 6},
    {"Schlüssel-Anzahl", "", 7},
    {"Zylinder", "", 2},
    {"Zylinder-Anzahl", "", 8},
    {"Zylinder-Typ", "", 9},
    {"Zylinder-Länge", " A", 11},
    {"Zylinder-Länge", " B", 12},
    {"Oberfläche", "", 13},
    {"Gebäude", "", 14},
    {"Stockwerk", "", 18},
    {"Bemerkung zum Schlüssel", "", 15},
    {"Bemerkung zum Zylinder", "", 16},
    {"Bemerkung zur Tür", "", 17},
};

constexpr TKindInfo kRowKinds[kPlanRowKindCount] = {
    {"Gruppenschlüssel", "", 19},
    {"Schlüssel-Typ", "", 20},
    {"Anzahl Gruppenschlüssel", "", 21},
    {"Gruppe", "", 22},
};

// Null for an unknown class or an index outside its table; planKindPhrase turns that into 0 and
// planKindCaption into an empty text.
const TKindInfo *kindInfo(uint8_t kindClass, int32_t index) {
  if (kindClass == kPlanColumnKind && index >= 0 && index < kPlanColumnKindCount) return &kColumnKinds[index];
  if (kindClass == kPlanRowKind && index >= 0 && index < kPlanRowKindCount) return &kRowKinds[index];
  return nullptr;
}

// A numeric field that is no integer reads 0.
int32_t fieldInt(const std::vector<std::string> &fields, size_t i) {
  // A line with too few fields is accepted, each missing number reading 0.
  if (i >= fields.size()) return 0;
  int32_t value = 0;
  parseWholeNumber(trimStr(fields[i]), value);
  return value;
}

// Empty fields are kept, so places stay fixed: n tabs give n + 1 fields, "a", tab, tab, "b" gives
// three, and an empty text gives one empty field.
std::vector<std::string> splitTabs(const std::string &text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = text.find('\t', start);
    fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

}  // namespace

std::string planDefPhrase(int32_t number) { return phrases()->getLngStr(number).text; }

int32_t planKindPhrase(uint8_t kindClass, int32_t index) {
  const TKindInfo *info = kindInfo(kindClass, index);
  return info ? info->phrase : 0;
}

std::string planKindCaption(uint8_t kindClass, int32_t index) {
  const TKindInfo *info = kindInfo(kindClass, index);
  if (!info) return "";
  // The suffix is added after the translation, so both lengths share one translatable caption.
  return translateText(info->caption, lngGerman).text + info->suffix;
}

// ---- Queries ---------------------------------------------------------------------------------

int32_t TIndiDefList::dataColumnOfKind(uint8_t kind, int32_t index) const {
  // Only columns above 0 count as set, so an entry that has just a title is passed over and a
  // later one of the same kind and index can still answer.
  for (const auto &d : items)
    if (d->kind == kind && d->index == index && d->dataCol > 0) return d->dataCol;
  return -1;
}

int32_t TIndiDefList::dataRowOfKind(uint8_t kind, int32_t index) const {
  for (const auto &d : items)
    if (d->kind == kind && d->index == index && d->dataRow > 0) return d->dataRow;
  return -1;
}

std::string TIndiDefList::titleTextOfKind(uint8_t kind, int32_t index) const {
  for (const auto &d : items)
    if (d->kind == kind && d->index == index && !d->text.empty()) return d->text;
  return "";
}

// The lowest title row of the column kinds: titles in rows 2 and 3 give 3. Without such entries
// the result is -1.
int32_t TIndiDefList::headingRow() const {
  int32_t row = -1;
  for (const auto &d : items)
    if (d->kind == kPlanColumnKind) row = std::max(row, d->titleRow);
  return row;
}

int32_t TIndiDefList::keyHeadingColumn() const {
  int32_t col = -1;
  for (const auto &d : items)
    if (d->kind == kPlanRowKind && d->titleCol > 0) col = std::max(col, d->titleCol);
  return col;
}

// The topmost data row of the column kinds. The row < 0 test lets the first row found replace the
// starting -1; after that only smaller rows do, so 5 and then 4 give 4.
int32_t TIndiDefList::firstDataRow() const {
  int32_t row = -1;
  for (const auto &d : items)
    if (d->kind == kPlanColumnKind && d->dataRow > 0 && (row < 0 || d->dataRow < row)) row = d->dataRow;
  return row;
}

int32_t TIndiDefList::firstKeyColumn() const {
  int32_t col = -1;
  for (const auto &d : items)
    if (d->kind == kPlanRowKind && d->dataCol > 0 && (col < 0 || d->dataCol < col)) col = d->dataCol;
  return col;
}

uint8_t TIndiDefList::kindAtCell(int32_t col, int32_t row) const {
  for (const auto &d : items)
    if ((d->dataCol == col && d->dataRow == row) || (d->titleCol == col && d->titleRow == row)) return d->kind;
  return 0;
}

// Each match adds its own line ending in CR, so a cell that is both data and title gets both
// lines.
std::string TIndiDefList::hintAtCell(int32_t col, int32_t row) const {
  std::string hint;
  for (const auto &d : items) {
    if (d->dataCol == col && d->dataRow == row) hint += planDefPhrase(2) + "\r";
    if (d->titleCol == col && d->titleRow == row) hint += planDefPhrase(3) + "\r";
  }
  return hint;
}

// ---- Changes ---------------------------------------------------------------------------------

void TIndiDefList::addRecognisedTitle(uint8_t kind, int32_t col, int32_t row) {
  // Appends without looking for an equal entry and sets neither index nor text, so titleTextOfKind
  // does not answer from this entry.
  auto d = std::make_unique<TIndiDefRec>();
  d->kind = kind;
  d->titleCol = col;
  d->titleRow = row;
  items.push_back(std::move(d));
  modified = true;
}

void TIndiDefList::clearAll() {
  if (!items.empty()) modified = true;
  items.clear();
}

// The reference stays valid while the list grows, because the items are held by pointer; it ends
// when removeAtCell erases the entry.
TIndiDefRec &TIndiDefList::findOrAdd(uint8_t kind, int32_t index) {
  for (auto &d : items)
    if (d->kind == kind && d->index == index) return *d;
  auto d = std::make_unique<TIndiDefRec>();
  d->kind = kind;
  d->index = index;
  items.push_back(std::move(d));
  modified = true;
  return *items.back();
}

void TIndiDefList::removeAtCell(int32_t col, int32_t row) {
  // Runs from the back, so that erasing an entry does not shift those still to be visited.
  for (size_t i = items.size(); i-- > 0;) {
    TIndiDefRec &d = *items[i];
    bool changed = false;
    if (d.dataCol == col && d.dataRow == row) {
      d.dataCol = d.dataRow = -1;
      changed = true;
    }
    if (d.titleCol == col && d.titleRow == row) {
      d.titleCol = d.titleRow = -1;
      d.text.clear();
      changed = true;
    }
    if (!changed) continue;
    modified = true;
    // The text, not titleCol, decides whether a title is left. An entry with a titled cell and a
    // data cell survives losing one of them and is erased with the second.
    if (d.text.empty() && d.dataCol < 0) items.erase(items.begin() + std::ptrdiff_t(i));
  }
}

void TIndiDefList::defineTitle(uint8_t kind, int32_t index, const std::string &cellText, int32_t col, int32_t row) {
  // Must come before findOrAdd, since it may erase the very entry that is about to be filled. It
  // also runs for a blank cell, which thereby only loses its earlier definitions.
  removeAtCell(col, row);
  const std::string text = trimStr(cellText);
  if (text.empty()) return;
  TIndiDefRec &d = findOrAdd(kind, index);
  d.text = text;
  d.titleCol = col;
  d.titleRow = row;
  modified = true;
}

void TIndiDefList::defineData(uint8_t kind, int32_t index, int32_t col, int32_t row) {
  // Releases the cell first, as in defineTitle; the title of the entry stays unless it stood in
  // this same cell.
  removeAtCell(col, row);
  TIndiDefRec &d = findOrAdd(kind, index);
  d.dataCol = col;
  d.dataRow = row;
  modified = true;
}

// ---- The settings file -----------------------------------------------------------------------

std::vector<std::string> TIndiDefList::toLines() const {
  std::vector<std::string> lines{"A\tLPIS"};
  if (!pisFileName.empty()) lines.push_back("P\t" + pisFileName);
  if (!tableFileName.empty()) lines.push_back("E\t" + tableFileName);
  for (const auto &d : items) {
    // "&" is escaped as well: a heading that itself reads like a code
    // ("&#65;") would otherwise come back decoded as another text.
    const std::string text = wideToEntityTextAmp(utf8ToUtf16(d->text));
    // std::to_string writes the uint8_t kind as digits, not as a character. The seven fields after
    // the tag are read by position in fromLines.
    lines.push_back("C\t" + std::to_string(d->kind) + "\t" + std::to_string(d->index) + "\t" + text + "\t" +
                    std::to_string(d->dataCol) + "\t" + std::to_string(d->dataRow) + "\t" +
                    std::to_string(d->titleCol) + "\t" + std::to_string(d->titleRow));
  }
  return lines;
}

// Replaces the entries, while a file name without its own line keeps its previous value. Lines
// with a tag not exactly one character long, blank ones included, and unknown tags are skipped.
bool TIndiDefList::fromLines(const std::vector<std::string> &lines) {
  items.clear();
  modified = true;
  std::string fileType;
  for (const std::string &raw : lines) {
    const std::string line = trimStr(raw);
    const size_t tab = line.find('\t');
    // Without a tab, find gives npos and the whole line becomes the tag; the line then has no
    // fields.
    const std::string tag = line.substr(0, tab);
    if (tag.size() != 1) continue;
    const std::vector<std::string> fields =
        tab == std::string::npos ? std::vector<std::string>{} : splitTabs(line.substr(tab + 1));
    const std::string first = fields.empty() ? "" : fields[0];
    switch (tag[0]) {
      case 'A': fileType = first; break;
      // Trimmed like the line: a name followed by further fields could
      // otherwise keep blanks that the next reading of the line drops.
      case 'P': pisFileName = trimStr(first); break;
      case 'E': tableFileName = trimStr(first); break;
      case 'C': {
        auto d = std::make_unique<TIndiDefRec>();
        d->kind = uint8_t(fieldInt(fields, 0));
        d->index = fieldInt(fields, 1);
        if (fields.size() > 2) {
          std::u16string wide;
          // Text that cannot be decoded is taken over as it stands in the line.
          d->text = entityTextToWide(fields[2], wide) ? utf16ToUtf8(wide) : fields[2];
        }
        d->dataCol = fieldInt(fields, 3);
        d->dataRow = fieldInt(fields, 4);
        d->titleCol = fieldInt(fields, 5);
        d->titleRow = fieldInt(fields, 6);
        items.push_back(std::move(d));
        break;
      }
      default: break;
    }
  }
  // Checked after the loop, so the "A" line may stand anywhere; with several, the last one counts.
  if (fileType != "LPIS") {
    items.clear();
    return false;
  }
  return true;
}

bool TIndiDefList::loadFromFile(const std::string &fileName) {
  TStringList list;
  // Read back with byte-order-mark detection: a name that does not fit the
  // 8-bit code page is written as UTF-8 with a mark.
  if (loadFileToStringlist(fileName, &list, true, true, 0) != rOk) {
    items.clear();
    return false;
  }
  std::vector<std::string> lines;
  lines.reserve(size_t(list.Count()));
  for (const auto &item : list.items()) lines.push_back(item.text);
  return fromLines(lines);
}

// Leaves modified as it is, so a caller that tracks unsaved changes has to reset it.
bool TIndiDefList::saveToFile(const std::string &fileName) const {
  TStringList list;
  for (const std::string &line : toLines()) list.Add(line);
  return saveToFile_asAnsi(&list, fileName);
}

// Returned by reference: a change made through one caller is seen by the others.
TIndiDefList &manualPlanDefinitions() {
  static TIndiDefList list;
  return list;
}

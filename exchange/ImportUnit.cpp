#include "exchange/ImportUnit.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/BasicsUnit.h"
#include "base/CsvRecordsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/DisplayTextUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HistoryUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/FileBudgetUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportHandoverUnit.h"
#include "handover/TransferUnit.h"
#include "handover/UniquePiecesUnit.h"
#include "platform/Spreadsheet.h"

using namespace std::string_view_literals;

namespace {

// The return-date column of handovers: chosen, it must hold the date of a return.
constexpr int32_t kReturnDateFieldId = 182;

TObject takenMarkObject;

std::string tr(const char *german) { return translateText(german, lngGerman).text; }

std::string lowerExtension(const std::string &file) {
  const size_t slash = file.find_last_of("/\\");
  const size_t dot = file.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return lowerStr(file.substr(dot));
}

std::string folderOf(const std::string &file) {
  const std::string path = toSystemPath(file);
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int64_t numberOr0(const std::string &text) { return wholeNumberOr(trimStr(text), 0); }

// A whole number of 0 or more; -1 otherwise.
int64_t countOrMinus1(const std::string &text) {
  const int64_t n = wholeNumberOr(trimStr(text), -1);
  return n >= 0 ? n : -1;
}

std::string valueOf(const TQStringList &list, const char *name) {
  std::string value;
  list.getValue(value, name);
  return value;
}

void sortByText(std::vector<TImportChoice> &list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TImportChoice &a, const TImportChoice &b) { return upperStr(a.text) < upperStr(b.text); });
}

int32_t indexOfId(const std::vector<TImportChoice> &list, int64_t id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return int32_t(i);
  return -1;
}

// Shown, or in a quiet run written to the error log.
void reportError(const std::string &text, bool quiet) {
  if (quiet) writeErrorLogLine(text, "");
  else uiHooks().showMessage(TMsgKind::Error, "", text);
}

// The message of a file that was not loaded: why, when the reader said so.
void reportUnreadable(const std::string &file, bool quiet, int32_t fault = rfNone, int64_t limit = 0) {
  const std::string detail = fault == rfNone ? file : file + "\r" + fileRefusalText("", fault, limit);
  if (quiet) writeErrorLogLine(UnitVT100::phraseText(91), detail);
  else uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(91) + "\r" + detail);
}

// Reads a CSV file into the grid from row 1 on, each text after a blank,
// as the table's CSV reading gives it. The file's size is checked before a
// byte is read; the cells the grid would have (rows by its widest row) and
// their text are counted record by record before the grid is made, so a
// file beyond the limits costs no grid. The lines are taken from the
// decoded text one at a time, never all at once. False with the fault and
// its limit.
bool loadCsvIntoGrid(const std::string &file, TStringGridModel &grid, int32_t &fault, int64_t &limit) {
  const TSpreadsheetReadOptions budget;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    fault = rfUnreadable;
    return false;
  }
  if (int64_t(size) > kMaxTableFileBytes) {
    fault = rfFileTooLarge;
    limit = kMaxTableFileBytes;
    return false;
  }
  std::string text;
  int64_t lines = 0;
  if (loadTextAsUtf8(file, text)) forEachTextLine(text, [&lines](std::string_view) { return ++lines <= INT32_MAX; });
  else lines = -1;
  if (lines < 0 || lines > INT32_MAX) {
    fault = rfUnreadable;
    return false;
  }
  const int32_t lineCount = int32_t(lines);
  // The lines in order, one at a time (the reader asks for them in order).
  struct TCursor {
    const std::string &text;
    size_t start = 0;
    std::string next() {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
      start = end + 1;
      return line;
    }
  };
  // First pass: only count, field by field without splitting a record
  // into cells, so that a record of millions of separators is refused at
  // the cell limit with nothing made of it (what the reader has to say
  // about a record, it says in the second pass).
  TTable table;
  TTableRow row(&table);
  int64_t records = 0, columns = 1, textBytes = 0;
  TCursor counting{text};
  readCsvRecords(
      lineCount, [&](int32_t) { return counting.next(); },
      [&](const std::string &record, char &separator) {
        columns = std::max<int64_t>(columns, countCsvLineFields(record, separator, budget.maxCells, textBytes));
        ++records;
        if ((records + 1) * columns > budget.maxCells) {
          fault = rfTooManyCells;
          limit = budget.maxCells;
        } else if (textBytes > budget.maxTextBytes) {
          fault = rfTooMuchText;
          limit = budget.maxTextBytes;
        }
        return fault == rfNone;
      });
  if (fault != rfNone) return false;
  // Second pass: the grid, made once at its size.
  grid.beginUpdate();
  if (grid.colCount() < columns) grid.setColCount(int32_t(columns));
  grid.setRowCount(std::max<int32_t>(int32_t(records) + 1, grid.fixedRows + 1));
  for (int32_t r = 1; r < grid.rowCount(); ++r)
    for (int32_t c = 0; c < grid.colCount(); ++c) grid.setCell(c, r, std::string());
  int32_t gridRow = 1;
  TCursor filling{text};
  readCsvRecords(
      lineCount, [&](int32_t) { return filling.next(); },
      [&](const std::string &record, char &separator) {
        row.clear();
        row.readCsvLine(record, separator);
        for (int32_t c = 0; c < row.count(); ++c) {
          const std::string cell = row.getCellText(c);
          if (!cell.empty()) grid.setCell(c, gridRow, " " + cell);
        }
        ++gridRow;
        return true;
      });
  grid.endUpdate();
  return true;
}

bool isIdentifyingKey(const std::string &key) {
  return key == "(DbID)"sv || key == "extID"sv || key == "(ks)"sv || key == "n"sv || key == "n2"sv || key == "(n12)"sv;
}

// Columns that take a count of pieces: a text there would be stored as the
// count (or silently dropped for the cabinet values).
bool isCountKey(const std::string &key) {
  return key == "(total)"sv || key == "(cnt)"sv || key == "CabQty"sv || key == "CabMax"sv;
}

// Why a count column's cell cannot be taken, for the row's message; '' when
// it can. A count is a whole number of pieces from 0 to kMaxImportedCount
// ("*" for a cabinet's maximum: no limit); a number outside that range is
// named with the range, anything else as no number. The check run and the
// real run both apply it to every count of a row before anything is written.
std::string countProblem(const TField &field, const std::string &text) {
  if (field.dbField == "CabMax"sv && text == "*"sv) return std::string();
  const std::string what = importFieldCaption(&field) + " \"" + text + "\"";
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  if (digits >= text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
    return importPhraseArg(51, what);
  int64_t count = 0;
  if (parseWholeNumber(text, count) && count >= 0 && count <= kMaxImportedCount) return std::string();
  std::string message = importPhraseArg(53, what);
  replaceAllText(message, "%2", std::to_string(kMaxImportedCount));
  return message;
}

// A person's name as the matching takes it for one person: upper case,
// single blanks, "Last, First" turned into "First Last".
std::string personNameForm(const std::string &name) {
  std::string form;
  for (char c : upperStr(trimStr(name))) {
    if (c == ' ' && (form.empty() || form.back() == ' ')) continue;
    form += c;
  }
  while (!form.empty() && form.back() == ' ') form.pop_back();
  const size_t comma = form.find(',');
  if (comma == std::string::npos) return form;
  return trimStr(form.substr(comma + 1)) + " " + trimStr(form.substr(0, comma));
}

// Who a slot's record is to the run: its id once found or made; else (a
// check run, or a record the row is about to create) what a later row of
// the run would find it by.
std::string slotIdentity(const TImportSlot &slot) {
  if (slot.record != 0) return "#" + std::to_string(slot.record);
  int64_t scope = 0;
  if (slot.recordClass == 3) scope = slot.building;
  else if (slot.recordClass == kClassKey || slot.recordClass == kClassCylinder || slot.recordClass == 7)
    scope = slot.keysystem;
  const std::string where = std::to_string(slot.recordClass) + "|" + std::to_string(scope) + "|";
  if (!slot.extId.empty()) return where + "x|" + slot.extId;
  if (slot.dbId > 0) return where + "d|" + std::to_string(slot.dbId);
  if (slot.recordClass == kClassPerson) return where + "p|" + personNameForm(slot.name);
  return where + "n|" + upperStr(slot.name) + "|" + upperStr(slot.secondName);
}

}  // namespace

TObject *const takenCellMark = &takenMarkObject;
std::string importDefaultFolder;
void (*importRefreshPagesHook)(bool withDeadlines) = nullptr;

int32_t TImportColumn::profileId() const {
  if (repeatMarker) return kRepeatMarkerId;
  return field ? field->id : 0;
}

std::string defaultImportFields(int32_t contentType) {
  switch (contentType) {
    case kClassKey:
      return "147;151;149;152;155";
    case kClassPerson:
      return "166;169;170;171;172";
    case 3:
      return "135;136;137;139;144;145;141";
    case kContentHandover:
      return "191;195;1002;184;188;187;181;182;196";
    default:
      return std::string();
  }
}

std::string importFieldCaption(const TField *field) {
  if (!field) return std::string();
  // A column that names a linked record shows that record's class.
  if (field->refClass != 0 && lowerStr(field->fieldName).rfind("name:", 0) == 0)
    return className(field->refClass, false).text;
  // The name of a linked record ("Schlüssel" of a handover, "Schlüsselschrank"
  // of a key) is captioned as its definition says: the caption of a name
  // field is otherwise the name of the field's own class, which a handover
  // (a row kind, no record class) does not have.
  if (field->refClass != 0 && field->refClass != field->classId) return translateText(field->caption, lngGerman).text;
  std::string text;
  getFieldCaption(field, text, false);
  return text;
}

// ---- The unit's import -----------------------------------------------------------------------

TTableImport &tableImport() {
  static TTableImport instance;
  return instance;
}

TTableImport::TTableImport() {
  grid.setColCount(1);
  grid.setRowCount(3);
  grid.fixedRows = 2;
}

void TTableImport::notify() {
  if (onChanged) onChanged();
}

void TTableImport::selectRow(int32_t row) {
  selectedRow = row;
  if (onRowSelected) onRowSelected(row);
}

int32_t TTableImport::contentType() const {
  if (contentIndex < 0 || contentIndex >= int32_t(contentTypes.size())) return 0;
  return std::max<int32_t>(0, int32_t(contentTypes[size_t(contentIndex)].id));
}

int32_t TTableImport::recordType() const {
  if (recordTypeIndex < 0 || recordTypeIndex >= int32_t(recordTypes.size())) return 0;
  return int32_t(recordTypes[size_t(recordTypeIndex)].id);
}

int64_t TTableImport::selectedKeysystem() const {
  if (keysystemIndex < 0 || keysystemIndex >= int32_t(keysystems.size())) return 0;
  return keysystems[size_t(keysystemIndex)].id;
}

int64_t TTableImport::selectedBuilding() const {
  if (buildingIndex < 0 || buildingIndex >= int32_t(buildings.size())) return 0;
  return buildings[size_t(buildingIndex)].id;
}

void TTableImport::refillChoices() {
  const int32_t previousContent = contentIndex;
  contentTypes = {
      {UnitVT100::phraseText(90), -1},
      {termKeys().text, kClassKey},
      {UnitVT100::phraseText(133), kClassPerson},
      {termDoors().text, 3},
      {termBuildings().text, kClassBuilding},
      {termCylinders().text, kClassCylinder},
      {UnitVT100::phraseText(131), 7},
      {UnitVT100::phraseText(92), kContentHandover},
      {termUsers().text, kClassUser},
      {importPhrase(25), kContentRenaming},
      {importPhrase(32), kContentLockingFunctions},
  };
  contentIndex = std::clamp(previousContent, 0, int32_t(contentTypes.size()) - 1);

  const int64_t keysystem = selectedKeysystem();
  keysystems.clear();
  if (DB && DB->isOpen) {
    TStringList names;
    addKeysystemTableNames(&names, false);
    addBuildingKeysystems(&names, false);
    for (int32_t i = 0; i < names.Count(); ++i)
      keysystems.push_back({names.Strings(i), static_cast<int64_t>(reinterpret_cast<intptr_t>(names.Objects(i)))});
    sortByText(keysystems);
  }
  keysystems.insert(keysystems.begin(), {UnitVT100::phraseText(89), 0});
  keysystemIndex = std::max(0, indexOfId(keysystems, keysystem));

  const int64_t building = selectedBuilding();
  buildings.clear();
  if (DB && DB->isOpen) {
    TItemList ids;
    DB->getActiveIdsOfClass(kClassBuilding, &ids);
    std::string text;
    for (int64_t id : ids) {
      DB->getDisplayText(text, id);
      buildings.push_back({text, id});
    }
    sortByText(buildings);
  }
  buildings.insert(buildings.begin(), {UnitVT100::phraseText(89), 0});
  buildingIndex = std::max(0, indexOfId(buildings, building));

  if (recordTypes.empty())
    recordTypes = {{termKeys().text, kClassKey},           {termLockCylinders().text, kClassCylinder},
                   {termDoors().text, 3},                  {UnitVT100::phraseText(133), kClassPerson},
                   {termCabinets().text, kClassCabinet},   {termBuildings().text, kClassBuilding}};
}

bool TTableImport::prepare(bool quiet) {
  const bool loaded = TFields::loadFromCsv(fieldDefinitions, quiet);
  refillChoices();
  refreshGridHeadings();
  if (dateFormats.empty()) {
    fillDateFormatList(dateFormats);
    const bool usEnglish = lngEnvironment && lngEnvironment->languageInForce() == lngEnglish && userSubLanguage == 1;
    dateFormatIndex = usEnglish ? 1 : 0;
  }
  checkEnabled = false;
  importEnabled = false;
  nextStep = isOpenFile;
  if (profileFolder.empty()) profileFolder = importDefaultFolder;
  notify();
  return loaded && fieldDefinitions && fieldDefinitions->count() > 1;
}

bool TTableImport::prepareShow(int32_t type) {
  if (!prepare(false)) return false;
  if (type == kClassKey || type == kClassPerson || type == 3 || type == kContentHandover)
    selectContentType(type, defaultImportFields(type));
  else if (type == 0)
    chooseContentIndex(0);
  cancelEnabled = true;
  notify();
  return true;
}

void TTableImport::afterShow() {
  clearData();
  importEnabled = false;
  cancelEnabled = false;
  notify();
}

TImportColumn TTableImport::columnOfField(TField *field) const {
  TImportColumn column;
  column.field = field;
  column.caption = importFieldCaption(field);
  return column;
}

void TTableImport::fillAvailable() {
  available.clear();
  const int32_t type = contentType();
  if (type <= 0) return;
  TStringList fields;
  TFields::listFieldsOfClass(fieldDefinitions, uint8_t(type), false, true, true, true, &fields);
  for (int32_t i = 0; i < fields.Count(); ++i) available.push_back(columnOfField(static_cast<TField *>(fields.Objects(i))));
  available.push_back({importPhrase(6), nullptr, false});
  if (type == kContentHandover) available.push_back({importPhrase(8), nullptr, true});
}

void TTableImport::selectContentType(int32_t type, const std::string &fieldIds) {
  const int32_t index = indexOfId(contentTypes, type);
  if (index >= 0) contentIndex = index;
  chosen.clear();
  fillAvailable();
  setChosenFieldsFromIds(fieldIds);
  refreshGridHeadings();
  notify();
}

void TTableImport::chooseContentIndex(int32_t index) {
  if (index < 0 || index >= int32_t(contentTypes.size())) index = 0;
  contentIndex = index;
  chosen.clear();
  fillAvailable();
  importEnabled = false;
  checkEnabled = false;
  if (contentType() != kContentRenaming) recordTypeIndex = -1;
  refreshGridHeadings();
  notify();
}

void TTableImport::chooseRecordTypeIndex(int32_t index) {
  recordTypeIndex = index >= 0 && index < int32_t(recordTypes.size()) ? index : -1;
  notify();
}

void TTableImport::chooseKeysystemIndex(int32_t index) {
  keysystemIndex = index >= 0 && index < int32_t(keysystems.size()) ? index : 0;
  // The building choice is filled again (without locking-system filter).
  refillChoices();
  notify();
}

void TTableImport::setChosenFieldsFromIds(const std::string &fieldIds) {
  std::string rest = fieldIds;
  while (!rest.empty()) {
    const size_t semicolon = rest.find(';');
    const std::string part = rest.substr(0, semicolon);
    rest = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
    if (trimStr(part).empty() && semicolon == std::string::npos) break;
    const int64_t id = numberOr0(part);
    if (id == kRepeatMarkerId) {
      chosen.push_back({importPhrase(8), nullptr, true});
      continue;
    }
    TField *field = id > 0 && id < 65536 ? TFields::findById(fieldDefinitions, int32_t(id)) : nullptr;
    if (field) chosen.push_back(columnOfField(field));
    else chosen.push_back({importPhrase(6), nullptr, false});
  }
}

std::string TTableImport::chosenFieldIds() const {
  std::string text;
  for (const auto &column : chosen) text += std::to_string(column.profileId()) + ";";
  return text;
}

void TTableImport::refreshGridHeadings() {
  int32_t marker = -1;
  int32_t visible = 0;
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (chosen[i].repeatMarker) {
      if (marker < 0) marker = int32_t(i);
    } else {
      ++visible;
    }
  }
  grid.beginUpdate();
  if (fileName.empty() && grid.colCount() < std::max(1, visible)) grid.setColCount(std::max(1, visible));
  grid.fixedRows = headlines ? 2 : 1;
  if (grid.rowCount() < grid.fixedRows + 1) grid.setRowCount(grid.fixedRows + 1);
  // Grid columns take the entries in order, the marker itself skipped; once
  // they run out, the entries after the marker repeat.
  size_t next = 0;
  for (int32_t col = 0; col < grid.colCount(); ++col) {
    while (next < chosen.size() && chosen[next].repeatMarker) ++next;
    if (next >= chosen.size() && marker >= 0 && size_t(marker) + 1 < chosen.size()) {
      next = size_t(marker) + 1;
      while (next < chosen.size() && chosen[next].repeatMarker) ++next;
    }
    if (next < chosen.size()) {
      grid.setCell(col, 0, " " + chosen[next].caption);
      grid.setTag(col, 0, chosen[next].field);
      ++next;
    } else {
      grid.setCell(col, 0, " " + importPhrase(7));
      grid.setTag(col, 0, nullptr);
    }
  }
  grid.endUpdate();
}

void TTableImport::addColumn(int32_t availableIndex) {
  if (availableIndex < 0 || availableIndex >= int32_t(available.size())) return;
  chosen.push_back(available[size_t(availableIndex)]);
  refreshGridHeadings();
  if (!fileName.empty()) checkEnabled = true;
  importEnabled = false;
  notify();
}

void TTableImport::removeColumn(int32_t chosenIndex) {
  if (chosenIndex < 0 || chosenIndex >= int32_t(chosen.size())) return;
  chosen.erase(chosen.begin() + chosenIndex);
  if (chosen.empty()) {
    checkEnabled = false;
    importEnabled = false;
  }
  refreshGridHeadings();
  notify();
}

bool TTableImport::moveColumn(int32_t chosenIndex, int32_t delta) {
  const int32_t target = chosenIndex + delta;
  if (chosenIndex < 0 || chosenIndex >= int32_t(chosen.size()) || target < 0 || target >= int32_t(chosen.size()))
    return false;
  std::swap(chosen[size_t(chosenIndex)], chosen[size_t(target)]);
  refreshGridHeadings();
  notify();
  return true;
}

void TTableImport::setHeadlines(bool on) {
  headlines = on;
  refreshGridHeadings();
  notify();
}

void TTableImport::clearData() {
  fileName.clear();
  fileNameShown.clear();
  grid.beginUpdate();
  grid.clearCells();
  grid.setColCount(1);
  grid.setRowCount(grid.fixedRows + 1);
  grid.endUpdate();
  refreshGridHeadings();
  checkEnabled = false;
  notify();
}

bool TTableImport::loadImportData(const std::string &file, bool quiet) {
  grid.beginUpdate();
  grid.clearCells();
  grid.setColCount(1);
  grid.setRowCount(2);
  grid.endUpdate();
  fileName.clear();
  fileNameShown.clear();
  uiHooks().beginWait(UnitVT100::phraseText(45), false);
  bool loaded = false;
  int32_t fault = rfNone;
  int64_t limit = 0;
  const TSpreadsheetFormat format = spreadsheetFormatByExtension(file);
  if (format == sfOOXML || format == sfOpenDocument) {
    TReadExcel reader;
    reader.limits.maxTotalBytes = kMaxTableFileBytes;
    loaded = reader.readFile(toSystemPath(file)) && reader.sheetToGrid(&grid, 0, 1, true);
    if (!loaded) {
      fault = reader.lastFault;
      limit = reader.lastFaultLimit;
    }
  } else if (format == sfCSV) {
    loaded = loadCsvIntoGrid(toSystemPath(file), grid, fault, limit);
  }
  uiHooks().endWait();
  if (!loaded) {
    refreshGridHeadings();
    reportUnreadable(file, quiet, fault, limit);
    notify();
    return false;
  }
  fileName = file;
  fileNameShown = file;
  refreshGridHeadings();
  selectRow(grid.fixedRows);
  importEnabled = false;
  checkEnabled = !chosen.empty();
  nextStep = isCheck;
  notify();
  return true;
}

bool TTableImport::loadImportProfile(const std::string &file, bool noQuestions, bool quiet) {
  std::vector<std::string> lines;
  if (lowerExtension(file) != ".ipo" || !loadTextLinesAsUtf8(toSystemPath(file), lines)) {
    reportUnreadable(file, quiet);
    return false;
  }
  TQStringList values;
  for (auto &line : lines) values.Add(line);
  chosen.clear();
  const int32_t content = int32_t(std::max<int64_t>(0, numberOr0(valueOf(values, "PrimaryContentClass"))));
  chooseContentIndex(std::max(0, indexOfId(contentTypes, content)));
  if (values.IndexOfName("KeySystemID") >= 0)
    keysystemIndex = std::max(0, indexOfId(keysystems, std::max<int64_t>(0, numberOr0(valueOf(values, "KeySystemID")))));
  if (values.IndexOfName("BuildingID") >= 0)
    buildingIndex = std::max(0, indexOfId(buildings, std::max<int64_t>(0, numberOr0(valueOf(values, "BuildingID")))));
  if (values.IndexOfName("BuildingName") >= 0) {
    const std::string name = valueOf(values, "BuildingName");
    buildingIndex = 0;
    for (size_t i = 1; i < buildings.size(); ++i)
      if (buildings[i].text == name) {
        buildingIndex = int32_t(i);
        break;
      }
  }
  setChosenFieldsFromIds(valueOf(values, "Fields"));
  if (values.IndexOfName("DateFormat") >= 0) {
    const std::string format = valueOf(values, "DateFormat");
    auto found = std::find(dateFormats.begin(), dateFormats.end(), format);
    if (found != dateFormats.end()) dateFormatIndex = int32_t(found - dateFormats.begin());
  }
  recordTypeIndex = -1;
  options.removeUnlistedPersons = valueOf(values, "RemoveUnlistedPersons") == "1";
  bool result = true;
  std::string dataFile = valueOf(values, "DataFileName");
  if (!dataFile.empty()) {
    bool load = noQuestions;
    if (!load)
      load = uiHooks().askQuestion(TMsgKind::Confirmation, "", importPhrase(26) + "\r" + dataFile, {mrYes, mrNo},
                                   mrNo) == mrYes;
    if (load) {
      dataFile = toSystemPath(dataFile);
      makePathAbsolute(folderOf(file), dataFile);
      if (values.IndexOfName("ContainsColumnHeader") >= 0)
        headlines = numberOr0(valueOf(values, "ContainsColumnHeader")) > 0;
      result = loadImportData(dataFile, quiet);
    }
  }
  refreshGridHeadings();
  checkEnabled = !chosen.empty() && !fileNameShown.empty();
  importEnabled = false;
  nextStep = checkEnabled ? isCheck : isOpenFile;
  profileFolder = folderOf(file);
  notify();
  return result;
}

std::string TTableImport::profileText() const {
  std::string text;
  bool highBytes = false;
  if (!fileName.empty() && fileNameShown != "(" + importPhrase(21) + ")") {
    text += "DataFileName=" + fileName + "\r\n";
    for (unsigned char c : fileName) highBytes = highBytes || c >= 128;
  }
  text += std::string("ContainsColumnHeader=") + (headlines ? "1" : "0") + "\r\n";
  if (dateFormatIndex >= 0 && dateFormatIndex < int32_t(dateFormats.size()))
    text += "DateFormat=" + dateFormats[size_t(dateFormatIndex)] + "\r\n";
  text += "PrimaryContentClass=" + std::to_string(contentType()) + "\r\n";
  if (contentType() == kClassPerson && options.removeUnlistedPersons) text += "RemoveUnlistedPersons=1\r\n";
  text += "KeySystemID=" + std::to_string(selectedKeysystem()) + "\r\n";
  text += "BuildingID=" + std::to_string(selectedBuilding()) + "\r\n";
  text += "Fields=" + chosenFieldIds() + "\r\n";
  return highBytes ? "\xEF\xBB\xBF" + text : text;
}

bool TTableImport::canSaveProfile() const { return contentType() > 0 && !chosen.empty(); }

bool TTableImport::saveImportProfile(const std::string &file) {
  if (!canSaveProfile()) {
    uiHooks().showMessage(TMsgKind::Error, "", importPhrase(24));
    return false;
  }
  if (saveStringToFile(toSystemPath(file), profileText()) > rOk) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(134) + "\r" + file);
    return false;
  }
  profileFolder = folderOf(file);
  return true;
}

bool TTableImport::openChosenFile(const std::string &file) {
  uiHooks().processMessages();
  if (lowerExtension(file) == ".ipo") return loadImportProfile(file, false, false);
  return loadImportData(file, false);
}

// ---- The run ---------------------------------------------------------------------------------

struct TTableImport::TRun {
  bool checkOnly = false;
  bool quiet = false;
  int32_t contentType = 0;
  int32_t recordType = 0;
  bool removeUnlisted = false;
  int64_t keysystem = 0;
  int64_t building = 0;
  int32_t row = 0;
  // Columns of the groups before the current one (skipped), and the last
  // column of the pass.
  int32_t skipFirst = 0;
  int32_t skipLast = -1;
  int32_t lastCol = 0;
  TImportSlots slots;
  // A real run of persons holds the persons it makes until its rows are
  // done (see TImportRecords); null otherwise.
  std::unique_ptr<TImportRecords> held;
  // Before the store itself works on a record (or selects one): the record
  // is given to the store, the held current one written back as the store
  // would have done it.
  void settle(int64_t id = 0) {
    if (!held) return;
    if (id != 0 && held->holds(id)) held->handOver(id);
    held->leave();
  }
  void setValue(int64_t id, const std::string &key, const std::string &text) {
    if (held) held->setValue(id, key, text);
    else DB->setValue(id, key, text);
  }
  // The slots a row wrote besides the scopes (in the order first written),
  // and whether it set a scope of every slot: the next row empties only
  // those (all 256 when unknown), a long file would otherwise rewrite 256
  // slots per row.
  std::vector<uint8_t> touched;
  std::array<bool, 256> isTouched{};
  bool allTouched = true;
  TImportSlot &touch(uint8_t recordClass) {
    if (!isTouched[recordClass]) {
      isTouched[recordClass] = true;
      touched.push_back(recordClass);
    }
    return slots[recordClass];
  }
  std::array<TQStringList, 256> extra;
  std::vector<uint8_t> usedExtra;
  std::unique_ptr<TImportMatcher> matcher;
  THandoverImportRun handover;
  int32_t usersCreated = 0;
  // Why the row's first pass refused it ('' none).
  std::string reason;
  // What the row's first pass named that the run makes only once the row
  // has passed its rules: a locking-system name to register or a building
  // to create, in column order, each with the placeholder that stands for
  // it in the slots until then.
  struct TPending {
    bool building;
    std::string name;
    int64_t placeholder;
  };
  std::vector<TPending> pending;
  int64_t pendingFor(bool building, const std::string &name) {
    for (const TPending &p : pending)
      if (p.building == building && upperStr(trimStr(p.name)) == upperStr(trimStr(name))) return p.placeholder;
    pending.push_back({building, name, matcher->placeholder()});
    return pending.back().placeholder;
  }
  // The account: the rows skipped, the records made and changed; whether
  // the row at hand was read, and whether a pass over it went through.
  std::vector<TTableImport::TSkippedRow> skips;
  // Persons named by skipped rows: listed in the file all the same.
  std::set<int64_t> keptPersons;
  std::unordered_set<int64_t> made, changed;
  bool rowRead = false, rowWritten = false;
  int32_t rowsRead = 0, rowsWritten = 0;
  // The name the row gives its record where a later step renames the
  // record to it (compared like a value with the rows before).
  std::string rowName;
  // The texts of those names given by earlier rows (see TGivenValue).
  std::vector<std::string> givenNames;
  // Where the rows of the run gave each record's fields a value (identity
  // of the record, then the storage key): a later row never writes another
  // value over it unnoticed. The value itself stays in the grid's cell.
  // A record's values are a list through next in givenPool, which starts
  // at givenById for a record found or made, else at givenByText under the
  // names a later row would find it by (see slotIdentity).
  struct TGivenValue {
    const std::string *key;  // the storage key (see keyText)
    // The cell of the value; a negative col: a name, givenNames[-2 - col].
    int32_t col = 0, row = 0;
    int32_t next = -1;
  };
  std::vector<TGivenValue> givenPool;
  std::vector<int32_t> givenById;
  std::unordered_map<std::string, int32_t> givenByText;
  TGivenValue *givenValue(int32_t head, const std::string &key) {
    for (int32_t at = head; at >= 0; at = givenPool[size_t(at)].next)
      if (*givenPool[size_t(at)].key == key) return &givenPool[size_t(at)];
    return nullptr;
  }
  // The storage keys that are no field's own (a field's stays in its
  // definition for the run), each kept once.
  std::unordered_set<std::string> composedKeys;
  const std::string *keyText(std::string key) { return &*composedKeys.insert(std::move(key)).first; }
  // The values the row gives its records (texts as they stand in the grid)
  // and each record's identity once per row (see importRow); kept from row
  // to row so that a long file does not make the lists anew for each.
  struct TRowValue {
    uint8_t slotClass;
    int32_t col;
    const std::string *key;
    std::string_view text;
    const TField *field;
  };
  std::vector<TRowValue> rowValues;
  struct TIdentity {
    uint8_t slotClass;
    int64_t record;    // the record, 0 while not found or made (its values by id)
    std::string text;  // else its identity
    int32_t head;      // its first given value; -1 none
  };
  std::vector<TIdentity> identities;
  // Until a row's records are made (or, in a check run, noted), an identity
  // only looks up earlier values (it is made again afterwards): with no
  // value given under a name yet, its text is not needed.
  bool lookUpOnly = true;
  // The slot's identity, once per row, with what earlier rows gave it.
  TIdentity &identityOf(uint8_t slotClass, std::array<bool, 256> &notFound) {
    for (auto &known : identities)
      if (known.slotClass == slotClass) return known;
    TImportSlot &slot = slots[slotClass];
    if (matcher->findSlotRecord(slot) == 0) notFound[slotClass] = true;
    TIdentity identity{slotClass, slot.record > 0 ? slot.record : 0, std::string(), -1};
    if (identity.record != 0) {
      if (size_t(identity.record) < givenById.size()) identity.head = givenById[size_t(identity.record)];
    } else if (!lookUpOnly || !givenByText.empty()) {
      identity.text = slotIdentity(slot);
      const auto found = givenByText.find(identity.text);
      if (found != givenByText.end()) identity.head = found->second;
    }
    identities.push_back(std::move(identity));
    return identities.back();
  }
  // The records whose fields the run wrote (their shown texts are renewed
  // at the end).
  std::vector<int64_t> written;
  // A check run: the keys and persons the rows name that the real run will
  // create (besides the records of the content type), each with the row
  // that makes it.
  std::vector<std::string> toBeCreated;
  bool skipped(int32_t col) const { return col >= skipFirst && col <= skipLast; }
  TQStringList &extraOf(uint8_t recordClass) {
    if (extra[recordClass].Count() == 0 &&
        std::find(usedExtra.begin(), usedExtra.end(), recordClass) == usedExtra.end())
      usedExtra.push_back(recordClass);
    return extra[recordClass];
  }
};

bool TTableImport::skipRow(TRun &run, const std::string &reason) {
  selectRow(run.row);
  // The pass's cells are not taken.
  for (int32_t col = 0; col <= run.lastCol && col < grid.colCount(); ++col)
    if (!run.skipped(col)) grid.setTag(col, run.row, nullptr);
  if (run.checkOnly) {
    const std::string text = importPhraseArg(22, std::to_string(run.row)) + "\r" + reason;
    if (run.quiet) writeErrorLogLine(text, "");
    if (uiHooks().askQuestion(TMsgKind::Error, "", text, {mrOk, mrCancel}, mrCancel) != mrOk) return false;
  }
  // A person the file lists is not taken for unlisted because the row
  // naming it was skipped.
  if (run.removeUnlisted && !run.checkOnly && run.matcher) {
    TImportSlot &person = run.slots[kClassPerson];
    if (isSlotGiven(person) && run.matcher->findSlotRecord(person) > 0) run.keptPersons.insert(person.record);
  }
  run.skips.push_back({run.row, reason});
  return true;
}

int32_t TTableImport::TAccount::rowsSkipped() const {
  std::set<int32_t> rows;
  for (const TSkippedRow &skip : skipped) rows.insert(skip.row);
  return int32_t(rows.size());
}

namespace {

uint8_t slotClassOf(const TField *field) { return field->refClass != 0 ? field->refClass : field->classId; }

}  // namespace

int32_t TTableImport::firstPass(TRun &run) {
  const int32_t row = run.row;
  // 1. A blank row is passed over.
  bool anything = false;
  for (int32_t col = 0; col < grid.colCount() && !anything; ++col) anything = hasNonBlank(grid.cellText(col, row));
  if (!anything) return 0;
  // 3. Fresh slots and extra values.
  for (uint8_t c : run.usedExtra) run.extra[c].Clear();
  run.usedExtra.clear();
  // Emptied in place: a row of a long file would otherwise free and make
  // the texts of all 256 slots again.
  auto empty = [&run](int32_t c) {
    TImportSlot &slot = run.slots[size_t(c)];
    slot.recordClass = uint8_t(c);
    slot.keysystem = run.keysystem;
    slot.building = run.building;
    slot.name.clear();
    slot.secondName.clear();
    slot.dbId = 0;
    slot.extId.clear();
    slot.record = 0;
  };
  if (run.allTouched) {
    for (int32_t c = 0; c < 256; ++c) empty(c);
  } else {
    for (uint8_t c : run.touched) empty(c);
  }
  for (uint8_t c : run.touched) run.isTouched[c] = false;
  run.touched.clear();
  run.allTouched = false;
  run.pending.clear();
  run.reason.clear();
  TImportMatcher &matcher = *run.matcher;

  // 4. First pass: what identifies the records, and the extra values.
  for (int32_t col = 0; col <= run.lastCol && col < grid.colCount(); ++col) {
    if (run.skipped(col)) continue;
    grid.setTag(col, row, nullptr);
    const TField *field = static_cast<const TField *>(grid.tag(col, 0));
    if (!field) continue;
    const std::string text(trimView(grid.cellText(col, row)));
    const std::string &key = field->dbField;
    const uint8_t slotClass = slotClassOf(field);
    TImportSlot &slot = run.touch(slotClass);
    if (key == "(DbID)"sv) {
      grid.setTag(col, row, takenCellMark);
      const int64_t id = numberOr0(text);
      slot.dbId = id >= -2147483647 - 1 && id <= 2147483647 ? int32_t(id) : 0;
    } else if (key == "extID"sv) {
      grid.setTag(col, row, takenCellMark);
      slot.extId = text;
    } else if (key == "(ks)"sv) {
      grid.setTag(col, row, takenCellMark);
      if (text.empty()) continue;
      run.settle();
      // An unknown name is registered once the row has passed its rules.
      int64_t code = matcher.findKeysystemByName(text);
      if (code == 0 && mayCreateImportClass(kClassKeysystem)) code = run.pendingFor(false, text);
      if (code == 0) {
        // (The rest of the row is read still: the records it names.)
        if (run.reason.empty()) run.reason = importPhraseArg(19, text);
        continue;
      }
      run.allTouched = true;
      for (auto &s : run.slots) s.keysystem = code;
    } else if (field->refClass == kClassBuilding) {
      grid.setTag(col, row, takenCellMark);
      if (text.empty()) continue;
      // (The look-up reads the store's index and texts only.) An unknown
      // building is made once the row has passed its rules.
      int64_t id = matcher.findBuildingByName(text);
      if (id == 0 && mayCreateImportClass(kClassBuilding)) id = run.pendingFor(true, text);
      else run.settle();
      if (id == 0) {
        if (run.reason.empty()) run.reason = importPhraseArg(20, text);
        continue;
      }
      run.allTouched = true;
      for (auto &s : run.slots) s.building = id;
    } else {
      if (field->refClass != 0 && lowerStr(field->fieldName).rfind("name:", 0) == 0) {
        const std::string what = field->fieldName.substr(5);
        if (what == "n"sv) {
          slot.name = text;
        } else if (what == "(n12)"sv) {
          slot.name = text;
          splitTrailingBracket(slot.name, slot.secondName);
        }
      }
      if (field->isVirtual) {
        // A handover column counts even when its cell is empty: a row with a
        // key and a person but no date is a row without date, not a row
        // without handover.
        if (!text.empty() || slotClass == kContentHandover) run.extraOf(slotClass).Add(key + "=" + text);
        grid.setTag(col, row, takenCellMark);
        continue;
      }
      if (key == "n"sv) {
        slot.name = text;
        grid.setTag(col, row, takenCellMark);
      } else if (key == "n2"sv) {
        slot.secondName = text;
        grid.setTag(col, row, takenCellMark);
      } else if (key == "(n12)"sv) {
        slot.name = text;
        splitTrailingBracket(slot.name, slot.secondName);
        grid.setTag(col, row, takenCellMark);
      }
    }
  }

  // 5. Persons named by first and last name.
  {
    TQStringList &persons = run.extraOf(kClassPerson);
    const std::string first = valueOf(persons, "persname1");
    const std::string last = valueOf(persons, "persname2");
    if (!first.empty() || !last.empty())
      run.touch(kClassPerson).name = first.empty() ? last : last + ", " + first;
  }
  return run.reason.empty() ? 1 : -1;
}

bool TTableImport::checkRowValues(int32_t row) {
  TRun run;
  run.checkOnly = true;
  run.quiet = true;
  run.contentType = contentType();
  run.row = row;
  run.lastCol = grid.colCount() - 1;
  run.matcher = std::make_unique<TImportMatcher>(DB);
  run.matcher->checkOnly = true;
  return firstPass(run) >= 0;
}

// writeImportValue with a run's held records: a plain value goes to them
// (a record the run does not hold goes to the store through them), anything
// else to the store once the records it touches are the store's.
bool TTableImport::writeRowValue(TRun &run, int64_t record, const TField *field, const std::string &text,
                                 bool totalAndStock) {
  TImportMatcher &matcher = *run.matcher;
  if (run.held && record != 0 && field && !field->dbField.empty() && !text.empty() && DB) {
    const std::string &key = field->dbField;
    const bool special = (key.size() >= 2 && key.front() == '(' && key.back() == ')') ||
                         equalsNoCaseAscii(field->fieldName, "date");
    if (!special) {
      run.held->setValue(record, key, text);
      if (key == "n"sv || key == "n2"sv || key == "extID"sv) matcher.recordChanged(record);
      return true;
    }
    run.settle(record);
    run.settle(run.slots[field->classId].record);
  }
  return writeImportValue(record, field, text, run.slots, &matcher, totalAndStock);
}

namespace {

// A record as it stands now, field by field (the edit buffer of the record
// being edited, else its line): two such texts differ when the record was
// changed in between.
std::string recordFingerprint(int64_t id) {
  std::string text;
  if (!DB || id <= 0) return text;
  if (id == DB->currentId && DB->editDirty && DB->editRecord) {
    for (int32_t i = 0; i < DB->editRecord->Count(); ++i) text.append(DB->editRecord->Strings(i)).push_back('\n');
    return text;
  }
  const int32_t at = DB->lineOfId(id);
  if (at < 0 || !DB->lines || at >= DB->lines->Count()) return text;
  TQStringList fields;
  recordLineToFieldsReusing(DB->lines->items()[size_t(at)].text, fields);
  for (int32_t i = 0; i < fields.Count(); ++i) text.append(fields.Strings(i)).push_back('\n');
  return text;
}

// The id a row gives a slot's record, as the person wrote it.
std::string slotIdText(const TImportSlot &slot) {
  if (!slot.extId.empty()) return slot.extId;
  return slot.dbId != 0 ? std::to_string(slot.dbId) : std::string();
}

}  // namespace

std::string TTableImport::rowVerdict(TRun &run, const uint8_t *given, size_t givenCount,
                                     std::array<bool, 256> &notFound) {
  const int32_t row = run.row;
  TImportMatcher &matcher = *run.matcher;
  // Why a given slot will end without a record ('' when the run finds or
  // makes one).
  auto missing = [&](uint8_t c, TImportSlot &slot) -> std::string {
    if (matcher.findSlotRecord(slot) != 0) return std::string();
    notFound[c] = true;
    if (c == kClassKey) {
      const std::vector<int64_t> codes = matcher.keysystemsWithKey(slot);
      if (codes.size() > 1) {
        std::string names, name;
        for (const int64_t code : codes) {
          keysystemNameByCode(name, code);
          names += (names.empty() ? "" : ", ") + (name.empty() ? std::to_string(code) : name);
        }
        return importPhraseArgs(57, slot.name.empty() ? slot.extId : slot.name, names);
      }
    }
    if (!mayCreateImportClass(c)) return importPhraseArg(23, defaultClassName(c, false).text);
    if (slot.name.empty()) {
      if (c == run.contentType) return importPhraseArg(74, slotIdText(slot));
      return importPhraseArgs(54, className(c, false).text, slotIdText(slot));
    }
    return std::string();
  };
  // A row of a record type that names no record of it: nothing of the row
  // would arrive.
  const bool recordRows = run.contentType < 64 && run.contentType != kContentHandover;
  if (recordRows) {
    TImportSlot &own = run.slots[size_t(run.contentType)];
    if (!isSlotGiven(own)) {
      bool anything = false;
      for (int32_t col = run.skipLast + 1; col <= run.lastCol && col < grid.colCount() && !anything; ++col)
        anything = !run.skipped(col) && hasNonBlank(grid.cellText(col, row));
      if (anything) return importPhrase(52);
    } else if (std::string why = missing(uint8_t(run.contentType), own); !why.empty()) {
      return why;
    }
  }
  // A record of another class that is missing and will not be made.
  for (size_t g = 0; g < givenCount; ++g) {
    const uint8_t c = given[g];
    if (c == run.contentType) continue;
    if (std::string why = missing(c, run.slots[c]); !why.empty()) return why;
  }
  // The values the row gives its records: a count that is no number, and a
  // value another row of this run already gave the same record differently.
  using TRowValue = TRun::TRowValue;
  std::vector<TRowValue> &rowValues = run.rowValues;
  rowValues.clear();
  run.identities.clear();
  run.lookUpOnly = true;
  for (int32_t col = 0; col <= run.lastCol && col < grid.colCount(); ++col) {
    if (run.skipped(col)) continue;
    const TField *field = static_cast<const TField *>(grid.tag(col, 0));
    if (!field || field->isReadOnly) continue;
    const std::string_view text = trimView(grid.cellText(col, row));
    if (text.empty()) continue;
    if (isCountKey(field->dbField))
      if (std::string problem = countProblem(*field, std::string(text)); !problem.empty()) return problem;
    if (grid.tag(col, row) || field->isVirtual || field->dbField == "(MultiRef)"sv) continue;
    const bool lonely = field->dbField == "(LonelyRef)"sv;
    const uint8_t slotClass = lonely ? field->classId : slotClassOf(field);
    if (!isSlotGiven(run.slots[slotClass])) continue;
    rowValues.push_back(
        {slotClass, col, lonely ? run.keyText(field->dbField + std::to_string(field->refClass)) : &field->dbField, text,
         field});
  }
  // A record known by its id gets the row's name (see importRow): the name
  // is compared as a value.
  run.rowName.clear();
  if (recordRows) {
    const TImportSlot &own = run.slots[size_t(run.contentType)];
    if (!own.name.empty() && (own.dbId >= 1 || !own.extId.empty())) {
      run.rowName = own.secondName.empty() ? own.name : own.name + " [" + own.secondName + "]";
      rowValues.insert(rowValues.begin(), {uint8_t(run.contentType), -1, run.keyText("\x01n"), run.rowName, nullptr});
    }
  }
  std::string overwritten;
  int32_t earlierRow = 0;
  uint8_t earlierClass = 0;
  for (const TRowValue &v : rowValues) {
    const TRun::TGivenValue *earlier = run.givenValue(run.identityOf(v.slotClass, notFound).head, *v.key);
    if (!earlier || earlier->row == row) continue;
    const std::string before = earlier->col >= 0 ? trimStr(grid.cell(earlier->col, earlier->row))
                                                 : run.givenNames[size_t(-2 - earlier->col)];
    if (before == v.text) continue;
    if (earlierRow == 0) {
      earlierRow = earlier->row;
      earlierClass = v.slotClass;
    }
    const std::string caption = v.field ? importFieldCaption(v.field) : importPhrase(59);
    overwritten += "\r" + caption + ": \"" + before + "\" / \"" + std::string(v.text) + "\"";
  }
  if (!overwritten.empty()) {
    // Which record both rows name, and what ties them to it.
    const TImportSlot &slot = run.slots[earlierClass];
    std::string what;
    const char *idKey = !slot.extId.empty() && matcher.extIdOf(slot.record) == slot.extId ? "extID"
                        : slot.dbId > 0 && slot.record == slot.dbId                       ? "(DbID)"
                                                                                           : nullptr;
    if (idKey) {
      for (int32_t col = 0; col <= run.lastCol && col < grid.colCount() && what.empty(); ++col) {
        const TField *field = static_cast<const TField *>(grid.tag(col, 0));
        if (!run.skipped(col) && field && field->dbField == idKey && slotClassOf(field) == earlierClass)
          what = importFieldCaption(field);
      }
      what += " \"" + slotIdText(slot) + "\"";
    } else {
      what = importPhrase(59) + " \"" + slot.name + "\"";
    }
    return importPhraseArgs(58, std::to_string(earlierRow), what) + overwritten;
  }
  // Key cabinets: a hook or count needs the cabinet.
  if (run.contentType == kClassKey) {
    TQStringList &values = run.extraOf(kClassKey);
    if ((!valueOf(values, "Hook").empty() || !valueOf(values, "CabQty").empty() ||
         !valueOf(values, "CabMax").empty()) &&
        !isSlotGiven(run.slots[kClassCabinet]))
      return importPhrase(30);
  }
  // Handovers (the stock last: a check run notes what the row leaves).
  if (run.extra[kContentHandover].Count() > 0) {
    std::string why;
    if (!checkHandoverRights(why, run.extra[kContentHandover], run.slots, run.handover) ||
        !checkHandoverRow(why, run.extra[kContentHandover], run.slots, run.handover))
      return why;
  }
  return std::string();
}

bool TTableImport::importRow(TRun &run) {
  const int32_t row = run.row;
  const int32_t first = firstPass(run);
  if (first == 0) return true;
  run.rowRead = true;
  if (first < 0) return skipRow(run, run.reason);
  TImportMatcher &matcher = *run.matcher;
  // 6. Users copy the rights of a template user.
  int64_t templateUser = 0;
  if (run.contentType == kClassUser) {
    const std::string name = valueOf(run.extraOf(kClassUser), "template");
    if (!name.empty()) {
      run.settle();
      templateUser = DB->findByName(name, kClassUser, 0);
      if (templateUser == 0) uiHooks().showMessage(TMsgKind::Warning, "", "User not found: " + name);
    }
  }
  // The given slots in class order; matching and creating records changes
  // no slot's names, external id or database id.
  // (Only a slot the row wrote can be given.)
  std::array<uint8_t, 256> given;
  size_t givenCount = 0;
  for (uint8_t c : run.touched)
    if (c != 0 && isSlotGiven(run.slots[c])) given[givenCount++] = c;
  std::sort(given.begin(), given.begin() + std::ptrdiff_t(givenCount));
  // The slots whose record was looked for in this row and not found: until
  // the row creates records, a second look finds nothing either.
  std::array<bool, 256> notFound{};
  // 7. The rules, before anything of the row is written.
  if (const std::string reason = rowVerdict(run, given.data(), givenCount, notFound); !reason.empty())
    return skipRow(run, reason);

  if (run.checkOnly) {
    // What the real run makes, the check only notes: the rows after this
    // one find it as they will find the made record.
    for (const TRun::TPending &p : run.pending) {
      if (p.building) matcher.adoptPhantomBuilding(p.name, p.placeholder);
      else matcher.adoptPhantomKeysystem(p.name, p.placeholder);
    }
    for (size_t g = 0; g < givenCount; ++g) {
      const uint8_t c = given[g];
      TImportSlot &slot = run.slots[c];
      if ((!notFound[c] && matcher.findSlotRecord(slot) != 0) || !mayCreateImportClass(c)) continue;
      const int64_t id = matcher.createPhantomRecord(slot);
      if (id == 0) continue;
      noteCheckedNewRecord(run.handover, c, slot.name, id);
      if (c != run.contentType && (c == kClassKey || c == kClassPerson))
        run.toBeCreated.push_back(importPhraseArgs(70, std::to_string(row), className(c, false).text + ": " + slot.name));
    }
  }

  // 8. Real run: the missing records are made, the locking systems and
  // buildings the row named first. The records the row finds are noted as
  // they stand, to tell afterwards which of them it changed.
  std::vector<std::pair<int64_t, std::string>> before;
  if (!run.checkOnly) {
    for (size_t g = 0; g < givenCount; ++g) {
      const int64_t id = run.slots[given[g]].record;
      if (id > 0 && !run.made.count(id)) before.emplace_back(id, recordFingerprint(id));
    }
    for (const TRun::TPending &p : run.pending) {
      int64_t made = 0;
      if (p.building) {
        TImportSlot building;
        building.recordClass = kClassBuilding;
        building.name = p.name;
        // Made before the person waiting for its flush is written back, as
        // the store makes it: a month copy made at that flush holds it.
        made = matcher.createSlotRecord(building);
        if (made != 0) run.made.insert(made);
        run.settle();
      } else {
        made = matcher.keysystemCodeForName(p.name);
      }
      for (auto &s : run.slots) {
        if (p.building && s.building == p.placeholder) s.building = made;
        if (!p.building && s.keysystem == p.placeholder) s.keysystem = made;
      }
    }
    matcher.takeDoorIntoBuilding(run.slots[kClassDoor]);
    for (size_t g = 0; g < givenCount; ++g) {
      const uint8_t c = given[g];
      TImportSlot &slot = run.slots[c];
      if ((!notFound[c] && matcher.findSlotRecord(slot) != 0) || !mayCreateImportClass(c)) continue;
      const int64_t id = matcher.createSlotRecord(slot);
      if (id == 0) continue;
      run.made.insert(id);
      if (c == kClassUser) ++run.usersCreated;
    }
  }

  // 9. Real run: what the row changes beyond the names.
  if (!run.checkOnly) {
    if (run.recordType != 0) {
      TImportSlot &slot = run.touch(uint8_t(run.recordType));
      TQStringList &values = run.extraOf(uint8_t(run.recordType));
      const std::string newName = valueOf(values, "newName");
      if (!newName.empty()) {
        slot.name = newName;
        slot.secondName.clear();
      }
      const std::string newSystem = valueOf(values, "newSystem");
      if (!newSystem.empty()) {
        const int64_t code = matcher.keysystemCodeForName(newSystem);
        if (code != 0 && code != slot.keysystem) {
          slot.keysystem = code;
          if (slot.record != 0) {
            DB->setKeysystemCode(slot.record, code);
            matcher.recordChanged(slot.record);
          }
        }
      }
    }
    if (run.contentType == kContentLockingFunctions) {
      TQStringList &values = run.extraOf(kContentLockingFunctions);
      const std::string keyLocking = valueOf(values, "KeyLocking");
      const std::string cylLocking = valueOf(values, "CylLocking");
      if (!keyLocking.empty() && !cylLocking.empty()) {
        TItemList keys;
        activeItemsOfClassWithKeysystem(kClassKey, run.slots[kContentLockingFunctions].keysystem, &keys);
        std::string lockId;
        for (int64_t key : keys) {
          DB->getValue(lockId, key, "k603");
          if (lockId == keyLocking) linkKeyToCylindersByLockId(key, cylLocking);
        }
      }
    }
    // Second pass: the values. A record the row gives a total and a stock
    // takes both as they stand, whichever column comes first.
    std::array<uint8_t, 256> countsGiven{};
    for (const TRun::TRowValue &v : run.rowValues)
      if (*v.key == "(total)"sv) countsGiven[v.slotClass] |= 1;
      else if (*v.key == "(cnt)"sv) countsGiven[v.slotClass] |= 2;
    int32_t lastWritten = -1, lastWithField = -1;
    for (int32_t col = 0; col <= run.lastCol && col < grid.colCount(); ++col) {
      if (run.skipped(col)) continue;
      const TField *field = static_cast<const TField *>(grid.tag(col, 0));
      if (!field) continue;
      lastWithField = col;
      if (grid.tag(col, row) || field->isReadOnly || field->isVirtual) continue;
      const uint8_t slotClass = slotClassOf(field);
      TImportSlot &slot = run.slots[slotClass];
      if (writeRowValue(run, slot.record, field, std::string(trimView(grid.cellText(col, row))),
                        countsGiven[slotClass] == 3))
        lastWritten = col;
    }
    const int32_t lastCol = lastWritten >= 0 ? lastWritten : lastWithField;
    if (lastCol >= 0) {
      const TField *field = static_cast<const TField *>(grid.tag(lastCol, 0));
      TImportSlot &slot = run.slots[slotClassOf(field)];
      if (slot.record != 0 && (slot.dbId >= 1 || !slot.extId.empty() || run.contentType == kContentRenaming)) {
        if (!DB->isActive(slot.record)) {
          if (run.held) run.held->deleteValue(slot.record, "v");
          else DB->deleteValue(slot.record, "v");
        }
        if (!slot.name.empty()) run.setValue(slot.record, "n", slot.name);
        if (!slot.secondName.empty()) run.setValue(slot.record, "n2", slot.secondName);
        matcher.recordChanged(slot.record);
      }
    }
    if (run.contentType == kClassPerson) {
      const TImportSlot &person = run.slots[kClassPerson];
      if (person.record != 0) {
        if (run.building == 0 && person.building != 0) {
          run.settle(person.record);
          setSingleLinkNested(person.record, person.building, kClassPerson, kClassBuilding);
        }
        if (run.removeUnlisted) run.setValue(person.record, "fromImport", "1");
      }
    }
    if (run.contentType == kClassBuilding) {
      const TImportSlot &building = run.slots[kClassBuilding];
      if (run.keysystem == 0 && building.keysystem != 0 && building.record != 0)
        DB->setKeysystemCode(building.record, building.keysystem);
    }
    if (run.contentType == kClassUser && templateUser != 0 && run.slots[kClassUser].record != 0) {
      const int64_t user = run.slots[kClassUser].record;
      std::string value;
      for (const char *key : {"rg", "cnvks", "cnvb"}) {
        DB->getValue(value, templateUser, key);
        if (value.empty()) DB->deleteValue(user, key);
        else DB->setValue(user, key, value);
      }
    }
  }

  // What the row gave its records, for the rows after it (a record made by
  // the row, or in a check run noted, is known by its id now).
  run.identities.clear();
  run.lookUpOnly = false;
  for (const TRun::TRowValue &v : run.rowValues) {
    TRun::TIdentity &identity = run.identityOf(v.slotClass, notFound);
    // (A name is kept as its text: no cell holds it as it stands.)
    int32_t col = v.col;
    if (col < 0) {
      col = -2 - int32_t(run.givenNames.size());
      run.givenNames.emplace_back(v.text);
    }
    if (TRun::TGivenValue *earlier = run.givenValue(identity.head, *v.key)) {
      earlier->col = col;
      earlier->row = row;
    } else {
      identity.head = int32_t(run.givenPool.size());
      run.givenPool.push_back({v.key, col, row, -1});
      if (identity.record != 0) {
        if (size_t(identity.record) >= run.givenById.size())
          run.givenById.resize(size_t(identity.record) + 1 + run.givenById.size() / 2, -1);
        run.givenPool.back().next = run.givenById[size_t(identity.record)];
        run.givenById[size_t(identity.record)] = identity.head;
      } else {
        int32_t &head = run.givenByText.try_emplace(identity.text, -1).first->second;
        run.givenPool.back().next = head;
        head = identity.head;
      }
    }
    if (!run.checkOnly && run.slots[v.slotClass].record != 0) run.written.push_back(run.slots[v.slotClass].record);
  }

  // 10. Keys in cabinets.
  if (run.contentType == kClassKey) {
    run.settle();
    TQStringList &values = run.extraOf(kClassKey);
    const std::string hook = valueOf(values, "Hook");
    const std::string quantity = valueOf(values, "CabQty");
    const std::string maximum = valueOf(values, "CabMax");
    const int64_t cabinet = run.slots[kClassCabinet].record;
    const int64_t key = run.slots[kClassKey].record;
    if (!run.checkOnly && cabinet != 0 && key != 0) {
      if (!DB->isLinked(key, kClassCabinet, cabinet)) DB->link(key, cabinet, kClassKey, kClassCabinet);
      if (!hook.empty()) DB->setLinkValue(key, cabinet, "po", hook);
      if (countOrMinus1(quantity) >= 0) DB->setLinkValue(key, cabinet, "ct", std::to_string(countOrMinus1(quantity)));
      if (trimStr(maximum) == "*") DB->setLinkValue(key, cabinet, "tl", "");
      else if (countOrMinus1(maximum) >= 0) DB->setLinkValue(key, cabinet, "tl", std::to_string(countOrMinus1(maximum)));
      const std::string engraving = valueOf(values, "keyemboss");
      if (!engraving.empty()) {
        const int64_t piece = createOrGetPiece(key, engraving);
        int64_t pieceCabinet = 0;
        std::string pieceHook;
        if (piece != 0 && (!getPieceHook(piece, pieceCabinet, pieceHook) || pieceCabinet == 0))
          setPieceHook(piece, cabinet, hook);
      }
    }
  }

  // 11. Real run: the handovers (a row without handover values has none).
  // What the orders refuse that the rules could not tell before the row's
  // records were made is the row's failure, after what the row wrote.
  std::string failure;
  if (!run.checkOnly && run.extra[kContentHandover].Count() > 0) {
    for (uint8_t c : run.touched) run.settle(run.slots[c].record);
    run.settle();
    importHandoverRow(failure, run.extra[kContentHandover], run.slots, run.handover);
  }
  for (const auto &[id, text] : before)
    if (!run.made.count(id) && recordFingerprint(id) != text) run.changed.insert(id);
  if (!failure.empty()) return skipRow(run, failure);

  // 12. The cells of the pass are taken.
  for (int32_t col = 0; col <= run.lastCol && col < grid.colCount(); ++col)
    grid.setTag(col, row, run.skipped(col) ? nullptr : takenCellMark);
  run.rowWritten = true;
  return true;
}

bool TTableImport::importTable(bool checkOnly, bool quiet) {
  // 1. A database.
  if (!openDatabaseIfNeeded()) {
    reportError(UnitVT100::phraseText(151) + "\r" + getPgmSet().dataFolder, quiet);
    return false;
  }
  // 2. Counters, messages and marks.
  TRun run;
  run.checkOnly = checkOnly;
  run.quiet = quiet;
  usersCreated = 0;
  grid.beginUpdate();
  for (int32_t r = grid.fixedRows; r < grid.rowCount(); ++r)
    for (int32_t c = 0; c < grid.colCount(); ++c) grid.setTag(c, r, nullptr);
  grid.endUpdate();

  // 3. A content type and columns.
  run.contentType = contentType();
  if (run.contentType <= 0) return false;
  int32_t visible = 0;
  for (const auto &column : chosen) visible += column.repeatMarker ? 0 : 1;
  if (chosen.empty()) {
    if (!quiet) uiHooks().showMessage(TMsgKind::Error, "", tr("Spalte hinzufügen"));
    return false;
  }
  if (grid.colCount() < visible) {
    if (!quiet) uiHooks().showMessage(TMsgKind::Error, "", tr("Spalte entfernen"));
    return false;
  }
  // 4. Renaming needs the record type.
  if (run.contentType == kContentRenaming) {
    run.recordType = recordType();
    if (run.recordType == 0) {
      if (!quiet) uiHooks().showMessage(TMsgKind::Warning, "", importPhrase(27));
      return false;
    }
    for (int32_t i = 1; i < fieldDefinitions->count(); ++i) {
      TField *field = fieldDefinitions->field(i);
      if (field && field->classId == kContentRenaming) field->refClass = uint8_t(run.recordType);
    }
  }
  // The rights of the content type and of every class the columns write.
  std::set<int32_t> rights;
  auto needClass = [&rights](int32_t recordClass) {
    const int32_t right = importRightOfClass(uint8_t(recordClass));
    if (right >= 0) rights.insert(right);
  };
  if (run.contentType == kContentRenaming) {
    needClass(run.recordType);
  } else if (run.contentType == kContentLockingFunctions) {
    needClass(kClassKey);
    needClass(kClassCylinder);
  } else {
    needClass(run.contentType);
  }
  for (const auto &column : chosen) {
    const TField *field = column.field;
    if (!field || field->isVirtual || field->isReadOnly || field->refClass == kClassBuilding ||
        isIdentifyingKey(field->dbField))
      continue;
    needClass(slotClassOf(field));
    if (field->dbField == "(LonelyRef)" || field->dbField == "(MultiRef)")
      needClass(field->classId == kContentRenaming ? run.recordType : field->classId);
  }
  if (!checkImportRights(rights, quiet)) return false;

  // 5. Options, choices and the date order of the cells.
  importCreateFlags[kClassKey] = options.canCreateKeys;
  importCreateFlags[kClassPerson] = options.canCreatePersons;
  importCreateFlags[kClassBuilding] = options.canCreateHouses;
  importCreateFlags[3] = options.canCreateDoors;
  importCreateFlags[kClassCylinder] = options.canCreateCyls;
  importCreateFlags[kClassKeysystem] = options.canCreateKS;
  run.keysystem = selectedKeysystem();
  run.building = selectedBuilding();
  run.removeUnlisted = run.contentType == kClassPerson && options.removeUnlistedPersons;
  run.handover.checkOnly = checkOnly;
  run.handover.fictitiousDate = options.fictitiousDate;
  for (const auto &column : chosen)
    if (column.field && column.field->id == kReturnDateFieldId) run.handover.returnDateColumnChosen = true;
  TDateOrderGuard dateOrderGuard;
  if (dateFormatIndex >= 0 && dateFormatIndex < int32_t(dateFormats.size()))
    setDateOrderFromFormat(dateFormats[size_t(dateFormatIndex)]);
  uiHooks().processMessages();

  // 6. and 7. The locks, the change block, the wait panel.
  clearImportStop();
  TImportLock lock(DB);
  if (!lock.acquire(true, quiet)) return false;
  run.matcher = std::make_unique<TImportMatcher>(DB);
  run.matcher->checkOnly = checkOnly;
  run.matcher->overwriteDoors = options.overwriteDoors;
  run.matcher->lockToken = lock.token();
  // Keys are found in any locking system where neither the window nor a
  // column names one.
  run.matcher->keysInAnyKeysystem =
      run.keysystem == 0 && std::none_of(chosen.begin(), chosen.end(), [](const TImportColumn &column) {
        return column.field && column.field->dbField == "(ks)";
      });
  // (A check run notes what the real run makes.)
  if (run.contentType > 0 && run.contentType < 256) {
    run.matcher->expectedClass = uint8_t(run.contentType);
    run.matcher->expectedNew = size_t(std::max(0, grid.rowCount() - grid.fixedRows));
  }
  if (!checkOnly && importHoldsNewRecords && run.contentType == kClassPerson) {
    run.held = std::make_unique<TImportRecords>(*DB);
    run.matcher->held = run.held.get();
    // Room for a new person per row, made at once instead of growing.
    const size_t rows = size_t(std::max(0, grid.rowCount() - grid.fixedRows));
    run.held->reserve(rows);
    DB->reserveForNewRecords(int32_t(std::min<size_t>(rows, 4000000)));
  }
  {
    // Room for a given value per row and column (within a bound), made at
    // once instead of growing.
    const size_t rows = size_t(std::max(0, grid.rowCount() - grid.fixedRows));
    run.givenPool.reserve(std::min(rows * chosen.size(), size_t(1) << 20));
  }
  busy = true;
  notify();
  uiHooks().beginWait(UnitVT100::phraseText(15), false);
  selectRow(grid.fixedRows);

  // 8. The rows, once per repeat group.
  int32_t c = int32_t(chosen.size());
  int32_t marker = -1;
  for (int32_t i = 0; i < c; ++i)
    if (chosen[size_t(i)].repeatMarker) {
      marker = i;
      break;
    }
  if (marker == c - 1) {
    marker = -1;
    --c;
  }
  int32_t groupSize = 0, groups = 1;
  if (marker >= 0) {
    groupSize = c - marker - 1;
    groups = groupSize > 0 ? (grid.colCount() - marker) / groupSize : 1;
  }
  TImportPump pump;
  bool ok = true;
  bool stopped = false;
  int32_t lastRowDone = grid.fixedRows - 1;
  for (int32_t row = grid.fixedRows; row < grid.rowCount() && ok; ++row) {
    run.row = row;
    run.rowRead = run.rowWritten = false;
    const size_t skipsBefore = run.skips.size();
    if (pump.poll()) {
      selectRow(row);
      uiHooks().progress("", row, grid.rowCount());
    }
    if (groupSize > 0) {
      for (int32_t k = 0; k < groups && ok; ++k) {
        run.skipFirst = marker;
        run.skipLast = marker + k * groupSize - 1;
        run.lastCol = marker + (k + 1) * groupSize - 1;
        ok = importRow(run);
      }
      if (ok && run.skips.size() == skipsBefore)
        for (int32_t col = 0; col < grid.colCount(); ++col) grid.setTag(col, row, takenCellMark);
    } else {
      run.skipFirst = 0;
      run.skipLast = -1;
      run.lastCol = grid.colCount() - 1;
      ok = importRow(run);
    }
    if (!ok) break;
    run.rowsRead += run.rowRead ? 1 : 0;
    run.rowsWritten += run.rowWritten ? 1 : 0;
    lastRowDone = row;
    if (ok && importStopRequested() && row + 1 < grid.rowCount()) {
      stopped = true;
      break;
    }
  }
  const bool allRows = ok && !stopped;
  if (run.held) {
    run.matcher->held = nullptr;
    run.held->writeAll();
    run.held.reset();
  }

  // 9. Persons not in the file.
  if (!checkOnly && run.removeUnlisted) {
    TItemList persons;
    DB->getIdsOfClass(kClassPerson, &persons);
    std::set<int64_t> listed = run.keptPersons;
    for (int64_t person : persons)
      if (DB->hasValue(person, "fromImport")) {
        DB->deleteValue(person, "fromImport");
        listed.insert(person);
      }
    // A stopped run never reached the rest of the file: nobody is taken
    // for unlisted then.
    if (listed.empty()) {
      writeErrorLogLine("Import file contains no data", fileName);
    } else if (allRows) {
      for (int64_t person : persons)
        if (!listed.count(person) && DB->isActive(person) && !DB->hasLinks(person, kClassKey))
          DB->deactivateRecord(person);
    }
  }
  // 10. New external ids after all rows were matched by the old ones.
  if (!checkOnly && run.contentType == kContentRenaming) {
    TItemList ids;
    DB->getIdsOfClass(uint8_t(run.recordType), &ids);
    std::string value;
    for (int64_t id : ids) {
      if (!DB->hasValue(id, "newExtID")) continue;
      DB->getValue(value, id, "newExtID");
      DB->deleteValue(id, "newExtID");
      DB->setValue(id, "extID", value);
    }
  }
  // The lists show the records' texts as the run left them (a department
  // or number is part of a person's text).
  std::sort(run.written.begin(), run.written.end());
  run.written.erase(std::unique(run.written.begin(), run.written.end()), run.written.end());
  for (int64_t id : run.written) DB->refreshCachedDescription(id);
  // 11. The block closes (one save) and the locks go.
  const bool saved = lock.release();
  selectRow(grid.fixedRows);
  // 12. The pages show what the run wrote.
  if (!checkOnly) {
    recordTypeIndex = -1;
    if (importRefreshPagesHook) importRefreshPagesHook(false);
    if (run.contentType == kContentHandover) reloadActionJournal();
  }
  uiHooks().endWait();
  busy = false;
  notify();

  // 13. What the run has to say: its account (a check the person ended has
  // none, and a run that could not save made nothing).
  bool result = ok && !stopped;
  account = TAccount();
  account.rowsRead = run.rowsRead;
  account.rowsWritten = run.rowsWritten;
  account.skipped = run.skips;
  if (!checkOnly && saved) {
    account.recordsMade = int32_t(run.made.size());
    account.recordsChanged = int32_t(run.changed.size());
    account.handoversBooked = run.handover.ordersDone;
  }
  if (ok && (checkOnly || saved)) showAccount(run, stopped, lastRowDone);
  if (!saved) {
    reportError(importPhrase(38), quiet);
    result = false;
  }
  usersCreated = run.usersCreated;
  if (!checkOnly && run.usersCreated > 0) uiHooks().showMessage(TMsgKind::Information, "", importPhrase(35));
  if (result && checkOnly) {
    importEnabled = true;
    nextStep = isImport;
    notify();
  }
  return result;
}

namespace {

// Row numbers as the person reads them: "12, 40-45, 51".
std::string rowRanges(std::vector<int32_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::string text;
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(rows[i]);
    if (j > i) text += "-" + std::to_string(rows[j]);
    i = j + 1;
  }
  return text;
}

// The first line of a reason, without the colon that leads to its details.
std::string reasonLine(const std::string &reason) {
  std::string line = reason.substr(0, reason.find_first_of("\r\n"));
  while (!line.empty() && (line.back() == ':' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

void TTableImport::showAccount(TRun &run, bool stopped, int32_t lastRowDone) {
  // The skipped rows by their reasons; beyond that many reasons, the rows
  // only.
  constexpr size_t kReasonsListed = 20;
  constexpr size_t kCreatedListed = 30;
  std::string text;
  auto line = [&text](const std::string &more) { text += (text.empty() ? "" : "\r") + more; };
  if (run.checkOnly) {
    line(importPhraseArg(60, std::to_string(account.rowsRead)));
    line(importPhraseArg(61, std::to_string(account.rowsWritten)));
    line(importPhraseArg(62, std::to_string(account.rowsSkipped())));
  } else {
    line(importPhrase(63));
    line(importPhraseArg(64, std::to_string(account.rowsRead)));
    line(importPhraseArg(65, std::to_string(account.rowsWritten)));
    line(importPhraseArg(66, std::to_string(account.rowsSkipped())));
  }
  // The rows of one reason together, the reasons in the order met.
  std::vector<std::pair<std::string, std::vector<int32_t>>> reasons;
  std::unordered_map<std::string, size_t> reasonAt;
  for (const TSkippedRow &skip : account.skipped) {
    const std::string reason = reasonLine(skip.reason);
    const auto [at, added] = reasonAt.try_emplace(reason, reasons.size());
    if (added) reasons.push_back({reason, {}});
    reasons[at->second].second.push_back(skip.row);
  }
  std::vector<int32_t> more;
  for (size_t i = 0; i < reasons.size(); ++i) {
    const auto &[reason, rows] = reasons[i];
    if (i >= kReasonsListed) {
      more.insert(more.end(), rows.begin(), rows.end());
      continue;
    }
    line(importPhraseArgs(rows.size() == 1 ? 70 : 73, rowRanges(rows), reason));
  }
  if (!more.empty()) line(importPhraseArgs(71, std::to_string(more.size()), rowRanges(more)));
  if (run.checkOnly) {
    if (!run.toBeCreated.empty()) {
      line("");
      line(importPhrase(46));
      for (size_t i = 0; i < run.toBeCreated.size() && i < kCreatedListed; ++i) line(run.toBeCreated[i]);
      if (run.toBeCreated.size() > kCreatedListed) line("...");
    }
  } else {
    line(importPhraseArg(67, std::to_string(account.recordsMade)));
    line(importPhraseArg(68, std::to_string(account.recordsChanged)));
    if (run.contentType == kContentHandover) line(importPhraseArg(69, std::to_string(account.handoversBooked)));
  }
  if (stopped) {
    line("");
    line(importPhraseArg(36, std::to_string(lastRowDone)));
  }
  const bool whole = account.skipped.empty() && !stopped;
  if (!run.quiet) {
    uiHooks().showMessage(whole ? TMsgKind::Information : TMsgKind::Warning, "", text);
  } else if (!whole) {
    for (char &c : text)
      if (c == '\r') c = ' ';
    writeErrorLogLine(text, fileName);
  }
}

// ---- The window-less run ---------------------------------------------------------------------

namespace {

// While an automatic import runs: every message into the error log, every
// question answered with its cautious default, nothing shown.
class TAutoImportHooks : public TUiHooks {
 public:
  explicit TAutoImportHooks(TUiHooks *previous) : previous_(previous) {}
  std::string lastError;

  void showMessage(TMsgKind kind, const std::string &, const std::string &text) override {
    log(text);
    if (kind == TMsgKind::Error || kind == TMsgKind::Warning) lastError = text;
  }
  int askQuestion(TMsgKind, const std::string &, const std::string &text, const std::vector<int> &buttons,
                  int defaultResult) override {
    log(text);
    lastError = text;
    for (int cautious : {int(mrCancel), int(mrNo)})
      if (std::find(buttons.begin(), buttons.end(), cautious) != buttons.end()) return cautious;
    return defaultResult;
  }
  bool inputQuery(const std::string &, const std::string &prompt, std::string &) override {
    log(prompt);
    return false;
  }
  void showText(const std::string &, const std::string &text) override { log(text); }
  void processMessages() override {
    if (previous_) previous_->processMessages();
  }
  void beginWait(const std::string &, bool) override {}
  void endWait() override {}
  void progress(const std::string &, long long, long long) override {}
  bool cancelRequested() override { return false; }

 private:
  static void log(const std::string &text) {
    std::string line = text;
    for (char &ch : line)
      if (ch == '\r' || ch == '\n') ch = ' ';
    writeErrorLogLine(line, "");
  }
  TUiHooks *previous_;
};

}  // namespace

bool runAutoImport(const std::string &profileFile, bool quiet) {
  TTableImport &import = tableImport();
  TAutoImportHooks hooks(&uiHooks());
  TUiHooks *previous = setUiHooks(&hooks);
  bool result = false;
  std::string reason;
  if (!import.prepare(quiet)) {
    reason = "Field definitions missing";
  } else if (!loggedIn || currentUserId == 0) {
    writeErrorLogLine("Login missing", "");
    setUiHooks(previous);
    return false;
  } else {
    std::string file = toSystemPath(trimStr(profileFile));
    makePathAbsolute(importDefaultFolder, file);
    if (!import.loadImportProfile(file, true, quiet)) reason = "Profile or data file could not be loaded: " + file;
    else result = import.importTable(false, quiet);
    if (!result && reason.empty()) reason = hooks.lastError;
  }
  import.clearData();
  setUiHooks(previous);
  const int32_t skipped = result ? import.account.rowsSkipped() : 0;
  if (skipped > 0) {
    // The rows it could write are written; those it skipped are in the
    // account above.
    writeErrorLogLine("Import incomplete: " + std::to_string(skipped) + " rows skipped", profileFile);
    result = false;
  } else if (result) {
    writeSuccessLogLine("Import successful", profileFile);
  } else {
    for (char &ch : reason)
      if (ch == '\r' || ch == '\n') ch = ' ';
    writeErrorLogLine("Import failed" + (reason.empty() ? std::string() : ": " + reason), profileFile);
  }
  return result;
}

void showImportSummary() {
  uiHooks().showMessage(TMsgKind::Information, "",
                        importPhrase(2) + "\r\r" + importPhrase(3) + "\r\r" + importPhrase(4));
}

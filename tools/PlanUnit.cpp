#include "tools/PlanUnit.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/NumberTextUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "platform/Spreadsheet.h"
#include "base/LngUnit.h"

TPlanView planView;

namespace {

constexpr const char kLetters[] = "ABMLCDEFGHIJ";
// "ÿ": sorts a row without the value after the rows with one.
const std::string kLast = "\xC3\xBF";

int64_t numberOf(const std::string &text) { return wholeNumberOr(trimStr(text), 0); }

}  // namespace

char planColumnLetter(TPlanColumn column) { return kLetters[column]; }

const char *planColumnMenuText(TPlanColumn column) {
  static const char *texts[] = {"Position", "Tür", "Raum-Nr.", "Raum", "Zylinder", "Schließung", "Zylinderanzahl (ZYA)",
                                "Typ", "Färbung", "Zylinderlänge", "Einzelschlüssel", "Schlüsselanzahl (SLA)"};
  return texts[column];
}

void TPlanView::normalize() {
  if (!shown[pcSingleKey]) shown[pcSingleCount] = false;
  if (std::none_of(shown.begin(), shown.end(), [](bool b) { return b; })) shown[pcCyl] = true;
}

std::string TPlanView::letters() const {
  std::string out;
  for (char letter : std::string("ABCDEFGHIJLM")) {
    const size_t column = std::string(kLetters).find(letter);
    if (shown[column]) out += letter;
  }
  if (sort == psDoor) out += 'K';
  return out;
}

void TPlanView::toggle(TPlanColumn column) {
  shown[column] = !shown[column];
  normalize();
}

void TPlanView::setSort(TPlanSort value) {
  sort = value;
  if (value == psDoor) shown[pcDoor] = true;
  if (value == psRoomNr) shown[pcRoomNr] = true;
  normalize();
}

void readPlanViewSetting(std::string &inMemory, TPlanView &view) {
  if (inMemory.empty()) return;
  const size_t semicolon = inMemory.find(';');
  const std::string letters = inMemory.substr(0, semicolon);
  inMemory = semicolon == std::string::npos ? std::string() : inMemory.substr(semicolon + 1);
  for (int32_t c = 0; c < pcColumnCount; ++c) view.shown[size_t(c)] = letters.find(kLetters[c]) != std::string::npos;
  view.sort = letters.find('K') != std::string::npos ? psDoor : psPosition;
  view.normalize();
}

bool storePlanViewSetting(std::string &inMemory, const TPlanView &view, int64_t userId) {
  const std::string letters = view.letters();
  if (letters == inMemory) return false;
  inMemory = letters;
  if (!DB || userId == 0) return false;
  if (DB->setIniValueLocked(userId, "PlanView", letters)) return true;
  TStatusMsgList::addStatus(globalStatusList, 3, rErr, "storePlanViewSetting()", "(PlanView not stored)", letters);
  return false;
}

int planCompareNoCase(const std::string &a, const std::string &b) { return upperStr(a).compare(upperStr(b)); }

// ---- building -----------------------------------------------------------------------------------

void TPlanMatrix::clear() {
  columns_.clear();
  rows_.clear();
  rowTexts_.clear();
  rowMarks_.clear();
  keys_.clear();
  keyColumns_.clear();
  marks_.clear();
  keyUsed_.clear();
  titles_.clear();
}

void TPlanMatrix::build() {
  clear();
  view.normalize();
  for (int32_t c = 0; c < pcColumnCount; ++c)
    if (view.shown[size_t(c)]) columns_.push_back(TPlanColumn(c));
  fillTitles();
  if (keysystem <= 0 || !DB) return;
  DB->reloadDB();
  std::vector<int64_t> filter;
  if (building != 0) {
    std::unique_ptr<TItemList> daughters = getDaughterItems(DB, building, true);
    filter.assign(daughters->begin(), daughters->end());
  }
  const bool singleBuilding = filter.size() == 1;
  collectRows(singleBuilding, filter);
  fillRowTexts(singleBuilding);
  collectKeys();
  markCells();
  if (!unusedKeys) removeUnusedKeyColumns();
}

void TPlanMatrix::collectRows(bool singleBuilding, const std::vector<int64_t> &filter) {
  (void)singleBuilding;
  const std::unordered_set<int64_t> inFilter(filter.begin(), filter.end());
  TItemList doors;
  DB->getActiveIdsOfClass(3, &doors);
  std::vector<int64_t> doorIds(doors.begin(), doors.end());
  std::sort(doorIds.begin(), doorIds.end());
  std::unordered_set<int64_t> cylindersTaken;
  std::vector<TPlanRow> rows;
  for (int64_t door : doorIds) {
    if (!inFilter.empty() && !inFilter.count(DB->getFirstLinkedId(door, 2))) continue;
    TItemList cylinders;
    DB->getLinkedIds(door, 6, &cylinders);
    int64_t cylinder = 0;
    for (int64_t c : cylinders)
      if (DB->getKeysystemCode(c) == keysystem) {
        cylinder = c;
        break;
      }
    if (cylinder == 0 && DB->getKeysystemCode(door) != keysystem) continue;
    rows.push_back({cylinder, door, true});
    if (cylinder) cylindersTaken.insert(cylinder);
    if (pump && rows.size() % 256 == 0) pump();
  }
  if (filter.empty()) {
    TItemList cylinders;
    activeItemsOfClassWithKeysystem(6, keysystem, &cylinders);
    std::vector<int64_t> ids(cylinders.begin(), cylinders.end());
    std::sort(ids.begin(), ids.end());
    for (int64_t cylinder : ids)
      if (DB->getKeysystemCode(cylinder) == keysystem && !cylindersTaken.count(cylinder))
        rows.push_back({cylinder, DB->getFirstLinkedId(cylinder, 3), false});
  }
  // The sort keys of the rows.
  std::vector<std::string> keys(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const TPlanRow &r = rows[i];
    std::string doorKey, cylKey;
    if (r.doorId) naturalSortKey(doorKey, 3, displayTextOfRecord(r.doorId));
    if (r.cylinderId) naturalSortKey(cylKey, 6, displayTextOfRecord(r.cylinderId));
    switch (view.sort) {
      case psDoor: keys[i] = (doorKey.empty() ? kLast : doorKey) + " " + cylKey; break;
      case psRoomNr: {
        const std::string room = padDigitRuns(fieldOfRecord(r.doorId, "romn"));
        keys[i] = (room.empty() ? kLast : room) + " " + doorKey + cylKey;
        break;
      }
      default: {
        const std::string doorPos = padDigitRuns(fieldOfRecord(r.doorId, "pos"));
        const std::string cylPos = padDigitRuns(fieldOfRecord(r.cylinderId, "pos"));
        const std::string both = view.shown[pcDoor] ? doorPos + cylPos : cylPos + doorPos;
        keys[i] = (both.empty() ? kLast : both) + (view.shown[pcDoor] ? doorKey + cylKey : cylKey + doorKey);
      }
    }
  }
  std::vector<size_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return compare(keys[a], keys[b]) < 0; });
  rows_.reserve(rows.size());
  for (size_t i : order) rows_.push_back(rows[i]);
}

void TPlanMatrix::fillTitles() {
  titles_.clear();
  for (TPlanColumn c : columns_) {
    switch (c) {
      case pcPos: titles_.push_back("Pos"); break;
      case pcDoor: titles_.push_back("Tür"); break;
      case pcRoomNr: titles_.push_back("Raum-Nr."); break;
      case pcRoom: titles_.push_back("Raum"); break;
      case pcCyl: titles_.push_back(termCylinder().text); break;
      case pcLock: titles_.push_back("Schließung"); break;
      case pcCount: titles_.push_back("ZYA"); break;
      case pcType: titles_.push_back("Typ"); break;
      case pcColour: titles_.push_back("Färbung"); break;
      case pcLength: titles_.push_back("Länge"); break;
      case pcSingleKey: titles_.push_back(termKey().text); break;
      default: titles_.push_back("SLA"); break;
    }
  }
}

void TPlanMatrix::fillRowTexts(bool singleBuilding) {
  rowTexts_.assign(rows_.size(), {});
  for (size_t i = 0; i < rows_.size(); ++i) {
    const TPlanRow &r = rows_[i];
    std::vector<std::string> &texts = rowTexts_[i];
    texts.reserve(columns_.size());
    int32_t singles = -1;
    int64_t single = 0;
    auto singleKey = [&] {
      if (singles < 0) {
        singles = 0;
        if (r.cylinderId) single = singleKeyOfItem(r.cylinderId, singles);
      }
    };
    for (TPlanColumn c : columns_) {
      std::string t;
      switch (c) {
        case pcPos:
          t = r.doorId && view.shown[pcDoor] ? fieldOfRecord(r.doorId, "pos")
                                             : fieldOfRecord(r.cylinderId ? r.cylinderId : r.doorId, "pos");
          break;
        case pcDoor:
          if (r.doorId) {
            if (singleBuilding) DB->getDisplayText(t, r.doorId);
            else DB->getDescription(t, r.doorId, false, 40);
          }
          break;
        case pcRoomNr: t = fieldOfRecord(r.doorId, "romn"); break;
        case pcRoom:
          if (r.doorId) roomNumberAndName(t, r.doorId);
          break;
        case pcCyl: t = r.cylinderId ? displayTextOfRecord(r.cylinderId) : fieldOfRecord(r.doorId, "cyl"); break;
        case pcLock: t = fieldOfRecord(r.cylinderId, "k603"); break;
        case pcCount:
          if (r.cylinderId) totalText(t, r.cylinderId);
          break;
        case pcType: t = fieldOfRecord(r.cylinderId, "ctyp"); break;
        case pcColour: t = fieldOfRecord(r.cylinderId, "ofl"); break;
        case pcLength: t = fieldOfRecord(r.cylinderId ? r.cylinderId : r.doorId, "len"); break;
        case pcSingleKey:
          singleKey();
          if (single) {
            DB->getDisplayTextIfActive(t, single);
            if (singles > 1) t += ", ...";
          }
          break;
        default:
          singleKey();
          if (singles == 1) t = fieldOfRecord(single, "total");
          break;
      }
      texts.push_back(blankAndTrimRight(t));
    }
    if (pump && i % 256 == 255) pump();
  }
}

void TPlanMatrix::collectKeys() {
  TItemList ids;
  activeItemsOfClassWithKeysystem(4, keysystem, &ids);
  struct TSorted {
    std::string sortText;
    TKey key;
  };
  std::vector<TSorted> first, second;
  for (int64_t id : ids) {
    if (DB->getKeysystemCode(id) != keysystem) continue;
    TSorted s;
    s.key.id = id;
    s.key.text = displayTextOfRecord(id);
    s.sortText = s.key.text;
    naturalSortKeyInPlace(4, s.sortText);
    s.key.total = fieldOfRecord(id, "total");
    const std::string type = fieldOfRecord(id, "kt");
    s.key.masterOfAll = type == "5";
    s.key.coLocking = fieldOfRecord(id, "k605") == "I";
    const int64_t kind = numberOf(type);
    if (kind >= 2 && kind <= 6) first.push_back(std::move(s));
    else if (singleKeys) second.push_back(std::move(s));
  }
  auto bySortText = [&](const TSorted &a, const TSorted &b) { return compare(a.sortText, b.sortText) < 0; };
  std::stable_sort(first.begin(), first.end(), bySortText);
  std::stable_sort(second.begin(), second.end(), bySortText);
  keys_.reserve(first.size() + second.size());
  for (auto *list : {&first, &second})
    for (TSorted &s : *list) keys_.push_back(std::move(s.key));
  keyColumns_.resize(keys_.size());
  std::iota(keyColumns_.begin(), keyColumns_.end(), 0u);
}

void TPlanMatrix::markCells() {
  const size_t width = keys_.size();
  marks_.assign(rows_.size() * width, 0);
  rowMarks_.assign(rows_.size(), 'X');
  keyUsed_.assign(width, 0);
  std::unordered_map<int64_t, uint32_t> column;
  column.reserve(width * 2);
  // The few keys of type 5 are found once, not looked for among every key
  // of the system in every row.
  std::vector<uint32_t> mastersOfAll;
  for (uint32_t k = 0; k < width; ++k) {
    column.emplace(keys_[k].id, k);
    if (keys_[k].masterOfAll) mastersOfAll.push_back(k);
  }
  for (size_t r = 0; r < rows_.size(); ++r) {
    char *cells = marks_.data() + r * width;
    for (uint32_t k : mastersOfAll) {
      cells[k] = 'X';
      keyUsed_[k] = 1;
    }
    const TPlanRow &row = rows_[r];
    char rowMark = 'X';
    if (row.cylinderId) {
      const std::string kind = fieldOfRecord(row.cylinderId, "k605");
      if (kind == "I" || kind == "M" || kind == "Z") rowMark = kind[0];
    }
    rowMarks_[r] = rowMark;
    std::unique_ptr<TItemList> fitting =
        row.fromDoor ? keysFittingItem(row.doorId, false, false) : keysOfCylinderWithGroups(row.cylinderId);
    for (int64_t key : *fitting) {
      const auto it = column.find(key);
      if (it == column.end()) continue;
      if (rowMark == 'X' || rowMark == 'Z') cells[it->second] = rowMark;
      else cells[it->second] = keys_[it->second].coLocking ? rowMark : 'X';
      keyUsed_[it->second] = 1;
    }
    if (pump && r % 256 == 255) pump();
  }
}

void TPlanMatrix::removeUnusedKeyColumns() {
  // Whether a key has a mark was noted while marking: no walk down every
  // row of each column.
  std::vector<uint32_t> kept;
  kept.reserve(keyColumns_.size());
  for (uint32_t k : keyColumns_)
    if (k < keyUsed_.size() && keyUsed_[k]) kept.push_back(k);
  keyColumns_.swap(kept);
}

// ---- the grid -----------------------------------------------------------------------------------

int32_t TPlanMatrix::gridColumnCount() const {
  return firstKeyColumn() + std::max<int32_t>(1, int32_t(keyColumns_.size()));
}

int32_t TPlanMatrix::gridRowCount() const { return 3 + std::max<int32_t>(1, int32_t(rows_.size())); }

int64_t TPlanMatrix::keyOfColumn(int32_t column) const {
  const int32_t k = column - firstKeyColumn();
  return k >= 0 && size_t(k) < keyColumns_.size() ? keys_[keyColumns_[size_t(k)]].id : 0;
}

const TPlanRow *TPlanMatrix::rowOfGrid(int32_t row) const {
  return row >= 3 && size_t(row - 3) < rows_.size() ? &rows_[size_t(row - 3)] : nullptr;
}

char TPlanMatrix::mark(int32_t row, int32_t column) const {
  const int32_t k = column - firstKeyColumn();
  if (row < 3 || size_t(row - 3) >= rows_.size() || k < 0 || size_t(k) >= keyColumns_.size()) return 0;
  return marks_[size_t(row - 3) * keys_.size() + keyColumns_[size_t(k)]];
}

std::string TPlanMatrix::cellText(int32_t row, int32_t column) const {
  const int32_t label = labelColumn();
  if (column < label) {
    if (row == 2) return titles_.empty() ? std::string() : titles_[size_t(column)];
    if (row < 2 || size_t(row - 3) >= rowTexts_.size()) return std::string();
    return rowTexts_[size_t(row - 3)][size_t(column)];
  }
  if (column == label) {
    if (row == 0) return "Stk";
    if (row == 1) return termKey().text;
    return std::string();
  }
  const int32_t k = column - firstKeyColumn();
  if (k < 0 || size_t(k) >= keyColumns_.size()) return std::string();
  const TKey &key = keys_[keyColumns_[size_t(k)]];
  if (row == 0) return blankAndTrimRight(key.total);
  if (row == 1) return blankAndTrimRight(key.text);
  const char m = mark(row, column);
  return m ? std::string(1, m) : std::string();
}

int32_t TPlanMatrix::columnOfKey(int64_t key) const {
  for (size_t k = 0; k < keyColumns_.size(); ++k)
    if (keys_[keyColumns_[k]].id == key) return firstKeyColumn() + int32_t(k);
  return -1;
}

int32_t TPlanMatrix::rowOfDoor(int64_t door) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].fromDoor && rows_[r].doorId == door) return int32_t(r) + 3;
  return -1;
}

int32_t TPlanMatrix::rowOfCylinder(int64_t cylinder) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].cylinderId == cylinder && cylinder != 0) return int32_t(r) + 3;
  return -1;
}

bool TPlanMatrix::findCoLocking(int32_t &row, int32_t &column) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    for (size_t k = 0; k < keyColumns_.size(); ++k)
      if (marks_[r * keys_.size() + keyColumns_[k]] == 'I') {
        row = int32_t(r) + 3;
        column = firstKeyColumn() + int32_t(k);
        return true;
      }
  return false;
}

int32_t TPlanMatrix::findCentralCylinder() const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].cylinderId && rowMarks_[r] == 'Z') return int32_t(r) + 3;
  return -1;
}

bool writePlanSpreadsheet(const TPlanMatrix &matrix, const std::string &fileName) {
  TSpreadsheetWorkbook book;
  TSpreadsheetSheet *sheet = book.addSheet(translateText("Table1", lngEnglish).text);
  const int32_t rows = matrix.gridRowCount(), columns = matrix.gridColumnCount();
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      if (r >= 3 && c >= matrix.firstKeyColumn()) {
        const char m = matrix.mark(r, c);
        if (m) sheet->setCell(uint32_t(r), uint32_t(c), std::string(1, m));
        continue;
      }
      const std::string text = matrix.cellText(r, c);
      if (!text.empty()) sheet->setCell(uint32_t(r), uint32_t(c), text);
    }
  return book.writeFile(fileName, sfByExtension);
}

#pragma once
// The locking plan of one locking system as a matrix, without the window
// (tools/ui/PlanUnitUi): the keys of the system are the columns, its doors
// and cylinders the rows, and a cell holds the mark of a key that opens the
// row.
//
// Storage, for 5,000 keys and 20,000 rows: the marks are sparse, per row
// only the keys that open it (a key index and its mark, ascending), since a
// row is opened by a handful of the system's keys; the general master keys
// (type 5), which hold "X" in every row, are not stored per row at all. The
// shown key columns are a list of indexes into the keys, so dropping unused
// columns moves no marks; the descriptive texts are kept per row only for
// the shown columns. Texts are put in order through an injected sort (the
// window gives a locale-aware one without regard to letter case).
//
// A build reads each door, cylinder and key once, straight from its line
// in the store, instead of making it the store's current record for every
// field and link list asked.
//
// The matrix writes nothing; only the view letters "PlanView" of the user
// are stored, and only when they changed.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The twelve descriptive columns, in their left-to-right order.
enum TPlanColumn : int32_t { pcPos, pcDoor, pcRoomNr, pcRoom, pcCyl, pcLock, pcCount, pcType, pcColour, pcLength,
                             pcSingleKey, pcSingleCount, pcColumnCount };
// The letter of each column ("ABMLCDEFGHIJ").
char planColumnLetter(TPlanColumn column);
// The German menu item of the column under "Spalten".
const char *planColumnMenuText(TPlanColumn column);

enum TPlanSort : int32_t { psPosition = 0, psDoor = 1, psRoomNr = 2 };

// Which columns are shown and how rows sort; lives as long as the program.
struct TPlanView {
  std::array<bool, pcColumnCount> shown{true, false, false, false, true, false, false, false, false, false, true, false};
  TPlanSort sort = psPosition;
  // I hidden hides J; nothing shown brings C back.
  void normalize();
  // The letters in the order A B C D E F G H I J L M, then K when sorted by door.
  std::string letters() const;
  // Toggles a column; "Tür-Bezeichnung" shows B, "Raum-Nr." shows M.
  void toggle(TPlanColumn column);
  void setSort(TPlanSort sort);
};
extern TPlanView planView;
// Applies the in-memory "PlanView" text: its part before the first ";" is
// taken (the text keeps the part after it); an empty text changes nothing.
void readPlanViewSetting(std::string &inMemory, TPlanView &view);
// The letters, when they differ from the in-memory text, become it and are
// stored in the user's "ini" (the settings record's for user 0, before any
// user exists) under the data-folder lock; a refused store
// leaves a status entry. True when stored.
bool storePlanViewSetting(std::string &inMemory, const TPlanView &view, int64_t userId);

// The ids of a stored link list made of plain ids (up to 18 digits each,
// separated by ";"), positive ones in stored order, as the store reads
// them; false for a list holding anything else.
bool plainIdsOfLinkList(std::string_view stored, std::vector<int64_t> &out);
// The first id of a stored link list (0 when there is none), as the store
// reads it.
int64_t firstIdOfLinkList(std::string_view stored);

class TItemList;
class TPlanMatrix;
// Writes every non-empty cell of the grid (fixed rows and columns included)
// as text into a one-sheet workbook, cell by cell from the mark store; the
// format by the file's extension. False when it could not be written.
bool writePlanSpreadsheet(const TPlanMatrix &matrix, const std::string &fileName);

struct TPlanRow {
  int64_t cylinderId = 0;
  int64_t doorId = 0;
  bool fromDoor = false;
};

// Puts order (the indexes of texts, ascending on entry) into the ascending
// order of their texts; equal texts keep their order. The texts are views
// into one buffer of the build's.
using TPlanOrder = std::function<void(const std::vector<std::string_view> &texts, std::vector<size_t> &order)>;
// The default: upper-cased byte order.
void planOrderNoCase(const std::vector<std::string_view> &texts, std::vector<size_t> &order);
// A stable sort of order by less. Doors and keys are often entered in the
// order they sort in: a sequence already in order is left as it is after
// one look at each neighbour.
template <class Less>
void planStableOrder(std::vector<size_t> &order, Less less) {
  if (!std::is_sorted(order.begin(), order.end(), less)) std::stable_sort(order.begin(), order.end(), less);
}

class TPlanMatrix {
 public:
  // Inputs of a build.
  int64_t keysystem = 0;
  int64_t building = 0;
  bool singleKeys = false;  // "Einzelschlüssel"
  bool unusedKeys = true;   // "unbenutzte Schlüssel"
  TPlanView view;
  TPlanOrder order = planOrderNoCase;
  // Called between rows while building, about every 100 ms (the window
  // keeps alive).
  std::function<void()> pump;

  // Builds from the global store (re-read first).
  void build();
  // Lists the store's active records of otherClass (not 3, 4 or 6) into
  // other, and its active doors, keys and cylinders in the same walk over
  // the index: the next build takes those while the store is unchanged
  // since, instead of walking the index again.
  void listAhead(uint8_t otherClass, TItemList &other);
  void clear();
  // clear(), and the memory a build keeps for the next one given back: a
  // closed window holds nothing of a large plan.
  void release();
  // Drops the key columns without any mark (a type-5 key has one in every
  // row, so it stays while there are rows).
  void removeUnusedKeyColumns();

  // ---- the grid as the plan shows it ----
  // Shown descriptive columns, in order; the label column follows them.
  const std::vector<TPlanColumn> &columns() const { return columns_; }
  int32_t labelColumn() const { return int32_t(columns_.size()); }
  int32_t firstKeyColumn() const { return labelColumn() + 1; }
  int32_t gridColumnCount() const;  // at least labelColumn() + 2
  int32_t gridRowCount() const;     // 3 + rows, at least 4
  // The text of a cell (what the grid and the export show).
  std::string cellText(int32_t row, int32_t column) const;
  // cellText of a descriptive cell of a data row (grid row 3 on, a column
  // before the label column), without a copy.
  std::string_view rowText(int32_t row, int32_t column) const {
    const size_t at = size_t(row - 3) * columns_.size() + size_t(column);
    const size_t begin = at == 0 ? 0 : rowTextEnds_[at - 1];
    return std::string_view(rowChars_).substr(begin, rowTextEnds_[at] - begin);
  }
  // cellText of a key column's top rows (grid row 0 or 1, a shown key's
  // column), without a copy.
  const std::string &keyText(int32_t row, int32_t column) const {
    const TKey &key = keys_[keyColumns_[size_t(column - firstKeyColumn())]];
    return row == 0 ? key.total : key.text;
  }
  // The mark of a data cell (0 none, 'X', 'I', 'M', 'Z').
  char mark(int32_t row, int32_t column) const;
  bool empty() const { return rows_.empty() && keys_.empty(); }

  const std::vector<TPlanRow> &rows() const { return rows_; }
  size_t shownKeyCount() const { return keyColumns_.size(); }
  int64_t keyOfColumn(int32_t column) const;       // 0 for other columns
  const TPlanRow *rowOfGrid(int32_t row) const;    // nullptr above row 3
  int32_t columnOfKey(int64_t key) const;          // -1 when not shown
  // The row made from that door, or from that cylinder; -1 when none.
  int32_t rowOfDoor(int64_t door) const;
  int32_t rowOfCylinder(int64_t cylinder) const;
  // "Mitschließung": the first cell exactly "I" (rows, then columns); false
  // when none.
  bool findCoLocking(int32_t &row, int32_t &column) const;
  // "Zentralzylinder": the first row whose cylinder has "k605" "Z"; -1 none.
  int32_t findCentralCylinder() const;
  // The marks of a data row as (grid column, mark), left to right; empty
  // for other rows.
  void marksOfRow(int32_t row, std::vector<std::pair<int32_t, char>> &out) const;
  // Bytes the marks take.
  size_t markBytes() const;

 private:
  struct TKey {
    int64_t id;
    std::string total, text;  // as the two top rows show them
    bool masterOfAll;  // "kt" "5"
    bool coLocking;    // "k605" "I"
  };
  class TRecords;
  struct TListedAhead;
  std::shared_ptr<TListedAhead> listedAhead_;
  // What a build read, kept with its memory for the next build (release()
  // gives it back).
  std::shared_ptr<TRecords> reading_;
  void collectRows(TRecords &records, const std::vector<int64_t> &filter, const TItemList &doors,
                   const TItemList &cylinders);
  void fillTitles();
  void fillRowTexts(TRecords &records, bool singleBuilding);
  void collectKeys(TRecords &records, const TItemList &keys);
  void markCells(TRecords &records);
  void setKeyColumns(std::vector<uint32_t> kept);
  void pumpNowAndThen();
  std::chrono::steady_clock::time_point lastPump_;
  // The mark the row holds for the key (by key index), 0 when none.
  char markOfKey(size_t row, uint32_t key) const;
  std::vector<TPlanColumn> columns_;
  std::vector<TPlanRow> rows_;
  // The descriptive texts row by row, per shown column, one after the other
  // in one buffer (thousands of rows without a memory block per text):
  // each text ends where rowTextEnds_ tells.
  std::string rowChars_;
  std::vector<size_t> rowTextEnds_;
  std::vector<char> rowMarks_;                      // per row: 'X', 'I', 'M' or 'Z'
  std::vector<TKey> keys_;
  std::vector<uint32_t> keyColumns_;   // shown keys: indexes into keys_, ascending
  std::vector<int32_t> columnOfKey_;   // per key: its place among the shown keys, -1 hidden
  std::vector<uint32_t> mastersOfAll_; // keys of type 5, ascending
  // The marks: row r's entries are markKey_/markOf_[markStart_[r] .. markStart_[r + 1]),
  // ascending by key index.
  std::vector<uint32_t> markStart_;
  std::vector<uint32_t> markKey_;
  std::vector<char> markOf_;
  std::vector<char> keyUsed_;  // per key: 1 when any row marks it
  std::vector<std::string> titles_;
};

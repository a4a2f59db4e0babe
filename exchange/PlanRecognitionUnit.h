#pragma once
// Recognition of a locking plan loaded into the grid model: which column
// holds which kind of door-row data, which row holds which kind of key data,
// the first door row and key column, and the locking matrix (the cross table
// of marks between door rows and key columns).
//
// The grid has one heading row (column letters) and one heading column (row
// numbers): data cells start at grid column 1 and grid row 1. Every routine
// here is a function of the grid, the person's cell definitions and the
// heading words; nothing is shown.
//
// The heading words are not built in: they come from the locking-plan
// language file beside the program, so plans of other suppliers and in other
// languages are recognised by extending that file.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/ImportPlanDefUnit.h"

class TLngEnvironment;
class TStringGridModel;

// ---- Marks -----------------------------------------------------------------------------------

inline constexpr uint8_t kPlanNoMark = 0;     // an empty cell of the matrix
inline constexpr uint8_t kPlanLocks = 1;      // a plain cross
inline constexpr uint8_t kPlanNotMark = 255;  // ends a matrix

// The mark byte of a cell text (leading characters up to the blank are
// ignored; a trailing blank counts, so "X " is no mark).
uint8_t classifyPlanMark(const std::string &text);
inline bool isPlanMark(uint8_t mark) { return mark >= 1 && mark <= 254; }
// The text as the import reads it: trimmed, vertical tabs made blanks, runs
// of blanks made one.
std::string normalisePlanCell(const std::string &text);

// ---- Heading words ---------------------------------------------------------------------------

struct TPlanWords {
  // Accepted headings of the kind phrases 1 to 22, upper-cased (index 0 unused).
  std::array<std::vector<std::string>, 23> headings;
  // Probe words of the heading-row and key-heading detection, upper-cased;
  // pos, sla and zya with a blank before and after. Each holds the word in
  // the language in force and, when that differs, the German word: a German
  // plan is still found under a program in another language.
  std::vector<std::string> door, cylinder, roomName, floor, pos, sla, zya, groupKey;
};

// Loads the locking-plan language file (System/Languages/LockingPlan.lng in
// the program folder) on first use into an environment of its own and takes
// over the program's current language. False, after "Datei nicht gefunden:"
// with the path, when the file cannot be loaded.
bool loadLockingPlanWords();
// The heading-word text of a phrase: "|" turned into line breaks, trimmed;
// '' when the file is not loaded.
std::string lockingPlanWords(int32_t phrase);
// The words in force (empty before loadLockingPlanWords).
const TPlanWords &planWords();
// The words of a language environment (the shipped file or a test's).
TPlanWords planWordsFrom(TLngEnvironment &lockingPlanLanguage);
std::string lockingPlanFilePath();

// ---- The recognition result ------------------------------------------------------------------

struct TPlanRecognition {
  std::array<int32_t, kPlanColumnKindCount> kindColumns;
  std::array<int32_t, kPlanRowKindCount> kindRows;
  int32_t headingRow = -1;
  int32_t keyHeadingColumn = -1;
  int32_t firstDataRow = -1;
  int32_t firstKeyColumn = -1;
  int32_t matrixLeft = -1, matrixTop = -1, matrixRight = -1, matrixBottom = -1;
  // Per grid column one mark byte per grid row.
  std::vector<std::vector<uint8_t>> markMap;
  // The heading cells recognised (kind class, title cell).
  TIndiDefList titles;
  // The table turned at its first cell would be recognised better: its
  // keys stand in rows and its doors in columns (see planTurnedReadsBetter).
  bool turnedReadsBetter = false;

  TPlanRecognition() { reset(); }
  void reset();
  bool hasMatrix() const { return matrixLeft > 0; }
  bool inMatrix(int32_t col, int32_t row) const {
    return hasMatrix() && col >= matrixLeft && col <= matrixRight && row >= matrixTop && row <= matrixBottom;
  }
  int32_t col(int32_t kind) const { return kindColumns[size_t(kind)]; }
  int32_t row(int32_t kind) const { return kindRows[size_t(kind)]; }
  uint8_t mark(int32_t col, int32_t row) const;
};

// Rebuilds the mark map and searches the matrix (the result's matrix edges
// are set, or -1 when there is none).
void buildMarkMap(const TStringGridModel &grid, TPlanRecognition &result);
void findLockingMatrix(const TStringGridModel &grid, TPlanRecognition &result);

// Whether the table turned at its first cell would be recognised better,
// judged by the heading words above and left of the matrix the search found
// (false without one): in a plan the words over door data (door, room,
// cylinder, lengths ...) stand side by side in a heading row and those of
// key data (key, count of keys, key type, group) one above the other in the
// column left of the keys; in a plan with its keys as rows it is the other
// way round. Words that head both kinds of data (position, individual key)
// tell nothing. True only when the turned reading wins.
bool planTurnedReadsBetter(const TStringGridModel &grid, const TPlanRecognition &matrixFound,
                           const TPlanWords &words);

int32_t detectHeadingRow(const TStringGridModel &grid, const TPlanRecognition &result, const TPlanWords &words);
int32_t detectKeyHeadingColumn(const TStringGridModel &grid, const TPlanRecognition &result,
                               const TPlanWords &words);
// Every non-empty cell of the row in the columns, after one leading "A", is
// an integer of at least 1, and at least one had the "A".
bool isGroupRow(const TStringGridModel &grid, int32_t row, int32_t firstCol, int32_t lastCol);

// The headings step of the analysis; true when a heading row or first data
// row was found.
bool recognisePlanHeadings(const TStringGridModel &grid, const TIndiDefList &manual, const TPlanWords &words,
                           TPlanRecognition &result);

// The whole analysis: the matrix search, the headings, the cut of trailing
// rows that hold nothing but a position (the grid's row count shrinks), and
// the matrix from the first key column and door row when both are known.
// True when a heading row or first data row was found.
bool analysePlanTable(TStringGridModel &grid, const TIndiDefList &manual, const TPlanWords &words,
                      TPlanRecognition &result);

// ---- Grid tools ------------------------------------------------------------------------------

// Mirrors the grid's data at the diagonal through the cell: columns (or rows)
// are inserted at the cell until it lies as far from the first data column as
// from the first data row; then every cell but those above and left of the
// cell trades places with its mirror cell. The grid is sized to the mirrored
// data (no padding of empty cells). Nothing for a cell in the fixed area, or
// when the result would exceed maxCells (false then).
bool transposeGridAtCell(TStringGridModel &grid, int32_t col, int32_t row, int64_t maxCells);
// In the column, every cell holding a comma-separated list (after trimming
// and dropping a leading "ES ") gives one row per item, copies of its row;
// an item "n-m" of integers (n at most m, fewer than 100,000 numbers) stands
// for n to m. False, with nothing changed, when the grid would grow beyond
// maxCells.
bool splitCellListsToRows(TStringGridModel &grid, int32_t col, int64_t maxCells);

// Fuzz target of the locking-plan recognition: any bytes as CSV, xlsx and
// ods through the spreadsheet reader into the plan grid, then the whole
// analysis, the cell roles and hints, turning the table and splitting cell
// lists. The reader's limits are lowered so that each run stays short.
#include <cstddef>
#include <cstdint>
#include <string>

#include "exchange/ExcelUnit.h"
#include "exchange/ImportPlanUnit.h"
#include "exchange/PlanRecognitionUnit.h"
#include "exchange/StringGridUnit.h"
#include "tests/support/FuzzSupport.h"

namespace {

// Heading words as the shipped file gives them (the replay runs without it).
TPlanWords fuzzWords() {
  TPlanWords words;
  const char *const headings[23] = {"",          "POS",      "ZYLINDER", "TÜR",     "RAUM",      "RAUM-NR.",
                                    "ES",        "ANZAHL",   "STÜCK",    "TYP",     "SCHLIESSUNG", "LÄNGE A",
                                    "LÄNGE B",   "OFL.",     "GEBÄUDE",  "BEM. S",  "BEM. Z",    "BEM. T",
                                    "ETAGE",     "GS",       "SCHLÜSSEL-TYP", "ANZAHL GS", "GRUPPE"};
  for (int i = 1; i < 23; ++i) words.headings[size_t(i)] = {headings[i]};
  words.door = {"TÜR", "DOOR"};
  words.cylinder = {"ZYLINDER"};
  words.roomName = {"RAUMBEZEICHNUNG"};
  words.floor = {"STOCKWERK"};
  words.pos = {" POS "};
  words.sla = {" SLA "};
  words.zya = {" ZYA "};
  words.groupKey = {"GRUPPENSCHLÜSSEL"};
  return words;
}

void analyse(TStringGridModel &grid) {
  static const TPlanWords words = fuzzWords();
  TIndiDefList manual;
  TPlanRecognition rec;
  analysePlanTable(grid, manual, words, rec);
  for (int32_t col = 0; col < std::min(grid.colCount(), 40); ++col)
    for (int32_t row = 0; row < std::min(grid.rowCount(), 40); ++row) {
      planCellRole(rec, manual, col, row, false);
      planCellHint(rec, manual, col, row);
    }
  planNamingColumnsPresent(rec, pcnLockingAndLength);
  TStringGridModel turned;
  turned.fixedCols = turned.fixedRows = 1;
  turned.setColCount(grid.colCount());
  turned.setRowCount(grid.rowCount());
  for (int32_t row = 0; row < grid.rowCount(); ++row)
    for (int32_t col = 0; col < grid.colCount(); ++col) turned.setCell(col, row, grid.cell(col, row));
  if (transposeGridAtCell(turned, 1 + grid.rowCount() % 3, 1 + grid.colCount() % 3, 200000))
    findLockingMatrix(turned, rec);
  splitCellListsToRows(grid, 1 + grid.colCount() % 4, 200000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  for (const char *name : {"plan.csv", "plan.xlsx", "plan.ods"}) {
    TReadExcel reader;
    reader.limits.maxCells = 20000;
    reader.limits.maxTextBytes = 1 << 20;
    reader.limits.maxPartBytes = 8 << 20;
    reader.limits.maxTotalBytes = 16 << 20;
    if (!reader.readFile(fuzzInputFile(data, size, name))) continue;
    TStringGridModel grid;
    grid.fixedCols = grid.fixedRows = 1;
    if (reader.sheetToGrid(&grid, 1, 1, false)) analyse(grid);
  }
  return 0;
}

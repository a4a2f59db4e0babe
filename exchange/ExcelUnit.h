#pragma once
// The program's contact with spreadsheet files: a reader that gives the
// active sheet of a workbook or CSV file as a TTable, a grid or tab-separated
// lines, the export of a grid or a table as a one-sheet workbook, and the
// small routines the import and export windows share.
//
// No routine here shows a message: failures come back as false. The reader
// keeps the reason of a failed read in lastError (a damaged, truncated or
// password-protected file, a refused zip container) for the caller to show,
// and notes it in the status list.
//
// A cell's text is its display text as the spreadsheet program shows it
// (numbers and dates formatted as in the file); exports write every value as
// a text cell.

#include <cstdint>
#include <memory>
#include <string>

#include "base/OwnedObjectUnit.h"
#include "platform/Spreadsheet.h"

class TReadExcel;
class TStringGridModel;
class TStrings;
class TTable;

// The workbook a reader reads into.
class TsWorkbook_Quelm : public TSpreadsheetWorkbook {
 public:
  TReadExcel *reader = nullptr;
};

class TReadExcel : public TObject {
 public:
  TReadExcel() = default;
  ~TReadExcel() override { clear(); }
  TReadExcel(const TReadExcel &) = delete;
  TReadExcel &operator=(const TReadExcel &) = delete;

  std::unique_ptr<TsWorkbook_Quelm> workbook;
  TSpreadsheetSheet *worksheet = nullptr;  // the active sheet; not owned
  std::string fileName;                    // the file last read successfully
  int32_t maxCol = 0, maxRow = 0;
  bool trackMaximum = false;
  std::string lastError;                   // why the last read or sheet step failed
  TSpreadsheetFault lastFault = rfNone;     // the same as a kind, for the person's message
  int64_t lastFaultLimit = 0;               // the limit of a size fault
  // The cell and text limits of reading (the short date is the user's). They
  // hold again for what a sheet step builds: a small file whose last cell
  // lies far out must not make a table, grid or lines of millions of cells.
  TSpreadsheetReadOptions limits;

  // False for a path that is no valid absolute file path or a file that
  // cannot be read (the reader is cleared then).
  bool readFile(const std::string &name);
  void clear();
  bool setCell(int32_t col, int32_t row, const std::string &text);
  // Appends one row per sheet row 0..last, each with one text cell per
  // column 0..last (an empty sheet gives one row with one empty cell).
  // False, with lastError, when those cells would exceed the limits.
  bool sheetToTable(TTable *table);
  // False, with lastError, when the grid would grow beyond the limits.
  bool sheetToGrid(TStringGridModel *grid, int32_t colOffset, int32_t rowOffset, bool indent);
  // Appends one line per sheet row: every column's text followed by a tab.
  // Appends nothing, with lastError, when the lines would exceed the limits.
  void sheetToLines(TStrings *list);

 private:
  // Whether a step may build so many cells and bytes of text; sets
  // lastError and notes it in the status list when not.
  bool fitsLimits(int64_t cells, int64_t textBytes);
};

// Exports cells from the first column and row on as text cells of a new
// one-sheet workbook ("Table1", translated). format: a TSpreadsheetFormat
// (sfByExtension takes it from the name, xlsx when the name tells none).
// Grid texts are trimmed, table texts written as they are; empty ones are
// skipped. False for no grid or table, a path that is not a valid absolute
// file path, or a file that could not be written.
bool exportGridToSpreadsheet(const TStringGridModel *grid, int32_t firstCol, int32_t firstRow,
                             const std::string &fileName, int32_t format);
bool exportTableToSpreadsheet(const TTable *table, int32_t firstCol, int32_t firstRow, const std::string &fileName,
                              int32_t format);
// True for the extensions "XLS..." and "ODS..." (the first three characters
// after the dot, upper-cased); CSV and TXT files are plain text to callers.
bool isSpreadsheetFileName(const std::string &fileName);
// "A".."Z", "AA".."ZZ" for 1..702; '' below 1.
std::string columnLetters(int32_t column);
void spreadsheetOpenFilter(std::string &filter, const std::string &caption, const std::string &extraDescription,
                           const std::string &extraPattern);
// Appends the active sheet of the file as tab-separated lines; false for no
// list, a missing file or a file that cannot be read.
bool loadSpreadsheetLines(const std::string &fileName, TStrings *list);
bool readSpreadsheetToStrings(const std::string &fileName, TStrings *strings);
// Control characters become blanks; a CR or LF that is not part of a CR LF
// (or LF CR) pair becomes the replacement. The length stays.
void cleanCellText(std::string &text, char replacement);

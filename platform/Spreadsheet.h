#pragma once
// Spreadsheet files: reading xlsx, ods, legacy xls and CSV into a workbook of
// display texts, and writing one-sheet workbooks as xlsx, ods or CSV.
//
// What a reader gives for a cell is the text a person sees in the
// spreadsheet program: numbers and dates formatted by the cell's number
// format (built-in and custom codes), booleans as TRUE/FALSE, shared, inline
// and rich-text strings joined, formulas by their cached value, the covered
// cells of a merged range empty. The workbook keeps every sheet and which of
// them was active when the file was saved.
//
// Libraries: libxlsxwriter writes xlsx; libzip and pugixml read xlsx and ods
// and write ods; CSV is our own code. Legacy xls of Excel 97 and later
// (BIFF8) is read by our own record reader, which also sees number formats,
// formula results and the active sheet; FreeXL reads the older BIFF5 files.
// FreeXL is not given BIFF8 files because it reads out of bounds on some
// damaged ones.
//
// This header is the one face of the spreadsheet code; inside, each format
// has its own unit below platform/spreadsheet/ (XlsReader, Xlsx, Ods, Csv,
// NumberFormats, with the zip package and what all share beside them).
//
// Outside input is never trusted:
//  - a zip container is read into memory part by part; nothing is ever
//    unpacked to disk, entry names with ".." or a leading "/" are ignored, and
//    relationship targets that leave the package are refused;
//  - every part is limited in its unpacked size, checked against the declared
//    size first and then while unpacking (a zip bomb is refused with a clear
//    message); while a part unpacks, its character data (all that is not
//    markup) is counted against the text limit, so a small file whose one
//    text would unpack to gigabytes stops at that limit, not after it;
//  - the number of cells and the text of all cells together are limited
//    (TSpreadsheetBudget), counted on the cells really stored, so ods row and
//    column repetitions and strings shared by many cells cannot blow up
//    memory; empty cells are never stored. What callers build from a sheet
//    afterwards (tables, grids, lines) is counted against the same limits;
//  - numbers are read and written without the process locale: a German
//    desktop reads and writes "7.5" in files as everywhere else;
//  - damaged, truncated and password-protected files give a message in
//    `error`, never a crash.
//
// Written files are whole-file replacements: the workbook goes into a
// temporary file beside the target, which is flushed and renamed over it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFsReplaceWriter;

// Format numbers as the callers pass and store them.
enum TSpreadsheetFormat : int32_t {
  sfUnknown = 0,
  sfExcel8 = 1,          // legacy xls (BIFF), read only
  sfOOXML = 4,           // Office Open XML (xlsx)
  sfOpenDocument = 5,    // OpenDocument spreadsheet (ods)
  sfCSV = 6,
  sfByExtension = 10,    // "take the format from the file name"
};

// Why reading failed, for the message a caller shows in the person's
// language (`error` keeps the detail in English for the logs); the limits
// come with it.
enum TSpreadsheetFault : int32_t {
  rfNone = 0,
  rfUnreadable = 1,    // cannot be opened or read, or is no file
  rfDamaged = 2,       // damaged, truncated, or no spreadsheet at all
  rfPassword = 3,      // password-protected
  rfFileTooLarge = 4,  // the file is larger than faultLimit bytes
  rfPartTooLarge = 5,  // a part of the zip container unpacks to more than faultLimit bytes
  rfTooManyCells = 6,  // more than faultLimit cells
  rfTooMuchText = 7,   // more than faultLimit bytes of text
};

struct TSheetCell {
  uint32_t col = 0;
  std::string text;      // display text (UTF-8)
  // Only for writing: a formula ("=A1+1" or "A1+1") whose computed value is
  // `text` (a number when it reads as one, else a string).
  std::string formula;
};

struct TSheetRow {
  uint32_t row = 0;
  std::vector<TSheetCell> cells;  // ascending by column
};

class TSpreadsheetSheet {
 public:
  std::string name;

  // Sets a cell's text (appending is fast when rows and columns come in
  // order). An empty text still makes the cell.
  TSheetCell &setCell(uint32_t row, uint32_t col, const std::string &text);
  // nullptr when absent.
  const TSheetCell *cell(uint32_t row, uint32_t col) const;
  // '' for a missing cell.
  std::string cellText(uint32_t row, uint32_t col) const;
  void removeCell(uint32_t row, uint32_t col);
  // Largest row and column index holding a cell; 0 for a sheet without cells.
  uint32_t lastRow() const;
  uint32_t lastCol() const;
  bool empty() const { return rows_.empty(); }
  int64_t cellCount() const { return cellCount_; }
  // Bytes of the texts of all cells together.
  int64_t textBytes() const { return textBytes_; }
  const std::vector<TSheetRow> &rows() const { return rows_; }

 private:
  TSheetRow *rowFor(uint32_t row);
  std::vector<TSheetRow> rows_;  // ascending by row
  int64_t cellCount_ = 0;
  int64_t textBytes_ = 0;
  uint32_t lastCol_ = 0;
};

// Limits and locale of reading.
//
// The cell and text limits hold for what is built from one file: the cells
// a reader stores, and again the table, grid or lines a caller makes of a
// sheet. A stored cell takes about 100 bytes besides its text, a table cell
// about as much, so two million cells and 128 MiB of text keep every step
// below a few hundred megabytes, while lists of a hundred thousand keys or
// persons with twenty columns read easily.
struct TSpreadsheetReadOptions {
  int64_t maxPartBytes = 512ll << 20;    // one unpacked part of a zip container
  int64_t maxTotalBytes = 1024ll << 20;  // all parts read from one container
  int64_t maxCells = 2'000'000;          // cells of all sheets together
  // Text of all cells together: a shared string or a repeated cell can make
  // a small file unpack into far more text than its parts hold.
  int64_t maxTextBytes = 128ll << 20;
  // Shown for the built-in short date format and for legacy xls date cells,
  // whose number format the xls reader does not see.
  std::string shortDateFormat = "m/d/yyyy";
  char decimalSeparator = '.';
  char thousandSeparator = ',';
};

// What may still be built from one file: cells and bytes of text. Readers
// take every cell they store; callers take what they build of a sheet. Once
// over a limit, take gives false and the message the person sees.
class TSpreadsheetBudget {
 public:
  explicit TSpreadsheetBudget(const TSpreadsheetReadOptions &options) : options_(options) {}
  bool take(int64_t cellCount, int64_t bytes, std::string &error);
  // rfNone, or the limit that refused (rfTooManyCells, rfTooMuchText).
  TSpreadsheetFault fault() const { return fault_; }
  int64_t faultLimit() const { return fault_ == rfTooManyCells ? options_.maxCells : options_.maxTextBytes; }

 private:
  TSpreadsheetReadOptions options_;
  int64_t cells_ = 0, textBytes_ = 0;
  TSpreadsheetFault fault_ = rfNone;
};

class TSpreadsheetWorkbook {
 public:
  std::vector<std::unique_ptr<TSpreadsheetSheet>> sheets;
  int32_t activeSheet = 0;             // index into sheets
  TSpreadsheetFormat format = sfUnknown;  // of the file last read
  std::string error;                   // why the last read or write failed
  TSpreadsheetFault fault = rfNone;    // why the last read failed
  int64_t faultLimit = 0;              // the limit of a size fault

  TSpreadsheetSheet *addSheet(const std::string &name);
  // The active sheet; the first when the index is out of range; nullptr
  // without sheets.
  TSpreadsheetSheet *active() const;
  void clear();

  // Reads a file; the format is found from the content, not the name (a
  // "list.xls" that holds xlsx content is read as xlsx; an unknown content
  // is read as CSV). False with `error` set on failure; the workbook is then
  // empty.
  bool readFile(const std::string &fileName, const TSpreadsheetReadOptions &options = {});
  // The same from bytes in memory.
  bool readBytes(const std::string &bytes, const TSpreadsheetReadOptions &options = {});
  // Writes every sheet (xlsx, ods) or the active one (CSV) in the format;
  // sfByExtension is taken from the name and falls back to xlsx. False with
  // `error` set on failure; an existing file then stays as it was.
  bool writeFile(const std::string &fileName, TSpreadsheetFormat format);
};

// CSV as TSpreadsheetWorkbook::writeFile writes a sheet, made row by row by
// a caller that holds its cells elsewhere, so that no sheet of them has to
// be built first: UTF-8 with a byte-order mark, ";" between cells, lines
// ending in CR LF, every row as wide as the widest, a row without cells an
// empty line, nothing after the last row with a cell.
class TSpreadsheetCsvWriter {
 public:
  // The file is replaced as a whole when `commit` succeeds; until then the
  // text goes block by block into a temporary file beside it. `lastCol`: the
  // largest column holding a cell in any row.
  TSpreadsheetCsvWriter(const std::string &fileName, uint32_t lastCol);
  ~TSpreadsheetCsvWriter();  // without commit the file stays as it was
  TSpreadsheetCsvWriter(const TSpreadsheetCsvWriter &) = delete;
  TSpreadsheetCsvWriter &operator=(const TSpreadsheetCsvWriter &) = delete;
  // Rows come ascending, each with at least one cell, their cells ascending
  // by column; empty texts are no cells.
  void beginRow(uint32_t row);
  void addCell(uint32_t col, std::string_view text);
  void endRow();
  // False with `error` set when the file could not be written.
  bool commit(std::string &error);

 private:
  // Room for n more bytes at the end of the text; where they go.
  char *room(size_t n);
  std::unique_ptr<TFsReplaceWriter> file_;
  // The text not yet handed to the file: its first used_ bytes.
  std::vector<char> out_;
  size_t used_ = 0;
  uint32_t lastCol_;
  uint32_t nextRow_ = 0, nextCol_ = 0;
};

// The format by a file name's extension: its first three characters after
// the dot, upper-cased: "CSV" and "TXT" CSV, "XLS" Office Open XML, "ODS"
// OpenDocument, anything else sfByExtension.
TSpreadsheetFormat spreadsheetFormatByExtension(const std::string &fileName);

// A number formatted by a spreadsheet number-format code ("General", "0.00",
// "#,##0", "0%", "dd.mm.yyyy", "[h]:mm", "0.00E+00", ...). Dates are serial
// day numbers (1899-12-30 is 0).
std::string formatSpreadsheetNumber(double value, const std::string &formatCode,
                                    const TSpreadsheetReadOptions &options = {});
// "General": up to 15 significant digits, no trailing zeros; scientific for
// very large and very small magnitudes.
std::string formatGeneralNumber(double value, char decimalSeparator = '.');

// "A".."Z", "AA".. for a 0-based column index (no limit).
std::string spreadsheetColumnName(uint32_t col);

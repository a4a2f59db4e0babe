/*
 * Carries cell text between spreadsheet files and the program's tables, grids and line lists. On
 * the way in, TReadExcel::readFile must succeed first: it loads a workbook and points worksheet at
 * its active sheet, and a sheet step then checks its output size with fitsLimits before it builds
 * anything. On the way out, texts are copied into a fresh one-sheet workbook, except that a table
 * bound for CSV is streamed row by row through a writer. Failed reads and writes are noted in the
 * global status list and come back as false or, from sheetToLines, through lastError.
 */
#include "exchange/ExcelUnit.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/TableUnit.h"
#include "exchange/StringGridUnit.h"
#include "platform/Codepages.h"

namespace {

// The limits with the user's short date as a number-format code
// ("dd.MM.yyyy" -> "dd.mm.yyyy").
TSpreadsheetReadOptions readOptions(const TSpreadsheetReadOptions &limits) {
  TSpreadsheetReadOptions options = limits;
  std::string format = sysEnv().shortDateFormat();
  // An empty system format leaves the shortDateFormat that came in with the limits.
  if (!format.empty()) {
    lowerStrInPlace(format);
    options.shortDateFormat = format;
  }
  return options;
}

// The CSV path reads cells through tableCellView instead, so a change to the text chosen here has
// to be made there too, or the two export routes will differ.
std::string tableCellText(const TTableCell *cell) {
  if (!cell) return {};
  // dates as "yyyy-mm-dd", whatever the user's display order is
  if (cell->type == ctDate) return cell->getSortText();
  return cell->getText();
}

bool writeWorkbook(TSpreadsheetWorkbook &book, const std::string &fileName, int32_t format) {
  if (!book.writeFile(fileName, TSpreadsheetFormat(format))) {
    TStatusMsgList::addStatus(globalStatusList, 3, rFileWriteErr, "Spreadsheet export", book.error, fileName);
    return false;
  }
  return true;
}

std::string sheetName() { return translateText("Table1", lngEnglish).text; }

}  // namespace

// ---------------------------------------------------------------------------

bool TReadExcel::readFile(const std::string &name) {
  // The old error is wiped before anything can fail, so whatever stands in lastError afterwards
  // belongs to this read. loadSpreadsheetLines relies on that.
  lastError.clear();
  lastFault = rfNone;
  lastFaultLimit = 0;
  if (!isValidFilePathA(name)) {
    lastError = "No valid file path: " + name;
    lastFault = rfUnreadable;
    clear();
    fileName.clear();
    return false;
  }
  if (!workbook) {
    workbook = std::make_unique<TsWorkbook_Quelm>();
    workbook->reader = this;
  }
  // The workbook object is reused from one read to the next, so the sheet pointer of the previous
  // read is dropped before the workbook loads other content.
  worksheet = nullptr;
  bool ok = workbook->readFile(name, readOptions(limits));
  if (!ok) {
    // The reason has to be copied out before clear(), which destroys the workbook that holds it.
    lastError = workbook->error;
    lastFault = workbook->fault;
    lastFaultLimit = workbook->faultLimit;
    TStatusMsgList::addStatus(globalStatusList, 3, rFileReadErr, "Spreadsheet", lastError, name);
    clear();
    fileName.clear();
    return false;
  }
  worksheet = workbook->active();
  fileName = name;
  trackMaximum = false;
  return worksheet != nullptr;
}

// Drops the sheet pointer together with the workbook that owns the sheet, so it cannot dangle.
// lastError and the fault fields stay, because readFile calls this after filling them.
void TReadExcel::clear() {
  worksheet = nullptr;
  workbook.reset();
  trackMaximum = false;
}

// Column and row count from 0 and come in the opposite order to the sheet's own setCell. maxCol
// and maxRow grow just while trackMaximum is set, and readFile and clear switch it off, so a
// caller that wants them sets it after reading.
bool TReadExcel::setCell(int32_t col, int32_t row, const std::string &text) {
  if (!worksheet || col < 0 || row < 0) return false;
  worksheet->setCell(uint32_t(row), uint32_t(col), text);
  if (trackMaximum) {
    maxCol = std::max(maxCol, col);
    maxRow = std::max(maxRow, row);
  }
  return true;
}

// The sheet steps walk the whole rectangle from A1 to the last cell, so one
// stray cell far out would make them build millions of cells: what they
// build is counted against the reading limits first.
bool TReadExcel::fitsLimits(int64_t cells, int64_t textBytes) {
  // A fresh budget for each call: several steps on one sheet are measured separately and do not
  // add up against the limits.
  TSpreadsheetBudget budget(limits);
  std::string error;
  if (budget.take(cells, textBytes, error)) {
    lastError.clear();
    return true;
  }
  lastError = error;
  lastFault = budget.fault();
  lastFaultLimit = budget.faultLimit();
  TStatusMsgList::addStatus(globalStatusList, 3, rFileReadErr, "Spreadsheet", lastError, fileName);
  return false;
}

bool TReadExcel::sheetToTable(TTable *table) {
  if (!worksheet || !table) return false;
  uint32_t lastRow = worksheet->lastRow(), lastCol = worksheet->lastCol();
  // Widened to 64 bits before multiplying: a sheet of 1,048,576 rows by 16,384 columns has
  // 17,179,869,184 cells, which would wrap in 32 bits and could pass the check.
  if (!fitsLimits((int64_t(lastRow) + 1) * (int64_t(lastCol) + 1), worksheet->textBytes())) return false;
  table->setCapacity(table->count() + int32_t(lastRow) + 1);
  const auto &rows = worksheet->rows();
  size_t ri = 0;
  for (uint32_t r = 0; r <= lastRow; ++r) {
    TTableRow *row = table->addRow();
    row->setCapacity(int32_t(lastCol) + 1);
    // The sheet stores just the rows it has, so ri moves on only when the stored row number
    // matches r. With stored rows 0 and 3, r = 1 and 2 get no sheet row and yield empty cells.
    // This needs rows, and the cells within them, in ascending order.
    const TSheetRow *sheetRow = (ri < rows.size() && rows[ri].row == r) ? &rows[ri++] : nullptr;
    size_t ci = 0;
    for (uint32_t c = 0; c <= lastCol; ++c) {
      TTableCell *cell = row->addCell();
      cell->type = ctText;
      if (sheetRow && ci < sheetRow->cells.size() && sheetRow->cells[ci].col == c) cell->text = sheetRow->cells[ci++].text;
    }
  }
  return true;
}

bool TReadExcel::sheetToGrid(TStringGridModel *grid, int32_t colOffset, int32_t rowOffset, bool indent) {
  if (!worksheet || !grid) return false;
  colOffset = std::max(0, colOffset);
  rowOffset = std::max(0, rowOffset);
  int64_t lastCol = worksheet->lastCol(), lastRow = worksheet->lastRow();
  // The final grid size is the larger of the present size and what the sheet needs: last column 4
  // at offset 2 needs 7 columns. The whole grid is counted, including cells it already has, and in
  // 64 bits so the sum cannot overflow before the INT32_MAX test.
  const int64_t cols = std::max<int64_t>(grid->colCount(), lastCol + colOffset + 1);
  const int64_t rows = std::max<int64_t>(grid->rowCount(), lastRow + rowOffset + 1);
  if (cols > INT32_MAX || rows > INT32_MAX || !fitsLimits(cols * rows, worksheet->textBytes())) return false;
  // Comes after the last early return, so each beginUpdate meets its endUpdate.
  grid->beginUpdate();
  if (lastCol + colOffset >= grid->colCount()) grid->setColCount(int32_t(lastCol + colOffset + 1));
  if (lastRow + rowOffset >= grid->rowCount()) grid->setRowCount(int32_t(lastRow + rowOffset + 1));
  // Empties everything from the offset to the grid's end, so a smaller sheet leaves no old text
  // behind. Cells left of or above the offset keep theirs.
  for (int32_t r = rowOffset; r < grid->rowCount(); ++r)
    for (int32_t c = colOffset; c < grid->colCount(); ++c) grid->setCell(c, r, std::string());
  for (const TSheetRow &row : worksheet->rows()) {
    for (const TSheetCell &cell : row.cells) {
      if (cell.text.empty()) continue;
      std::string text = cell.text;
      cleanCellText(text, ' ');
      if (indent) text = blankAndTrimRight(text);
      grid->setCell(colOffset + int32_t(cell.col), rowOffset + int32_t(row.row), text);
    }
  }
  grid->endUpdate();
  return true;
}

void TReadExcel::sheetToLines(TStrings *list) {
  if (!worksheet || !list) return;
  uint32_t lastRow = worksheet->lastRow(), lastCol = worksheet->lastCol();
  // a line per row; every column adds a tab to the text
  const int64_t tabs = (int64_t(lastRow) + 1) * (int64_t(lastCol) + 1);
  if (!fitsLimits(int64_t(lastRow) + 1, worksheet->textBytes() + tabs)) return;
  const auto &rows = worksheet->rows();
  list->BeginUpdate();
  size_t ri = 0;
  std::string line;
  for (uint32_t r = 0; r <= lastRow; ++r) {
    const TSheetRow *sheetRow = (ri < rows.size() && rows[ri].row == r) ? &rows[ri++] : nullptr;
    line.clear();
    size_t ci = 0;
    for (uint32_t c = 0; c <= lastCol; ++c) {
      if (sheetRow && ci < sheetRow->cells.size() && sheetRow->cells[ci].col == c) line += sheetRow->cells[ci++].text;
      // The tab follows the last column as well, so a sheet of 3 columns gives 3 tabs in each
      // line, even for a row without text.
      line += '\t';
    }
    list->Add(line);
  }
  list->EndUpdate();
}

// ---------------------------------------------------------------------------

bool exportGridToSpreadsheet(const TStringGridModel *grid, int32_t firstCol, int32_t firstRow,
                             const std::string &fileName, int32_t format) {
  if (!grid || !isValidFilePathA(fileName)) return false;
  firstCol = std::max(0, firstCol);
  firstRow = std::max(0, firstRow);
  TSpreadsheetWorkbook book;
  TSpreadsheetSheet *sheet = book.addSheet(sheetName());
  for (int32_t r = firstRow; r < grid->rowCount(); ++r) {
    for (int32_t c = firstCol; c < grid->colCount(); ++c) {
      std::string text = trimStr(grid->cell(c, r));
      // Positions are relative to the first exported cell: with firstRow 2, grid row 5 becomes
      // sheet row 3. Skipped empty cells leave gaps and do not shift their neighbours.
      if (!text.empty()) sheet->setCell(uint32_t(r - firstRow), uint32_t(c - firstCol), text);
    }
  }
  return writeWorkbook(book, fileName, format);
}

namespace {

// The texts of the dates an export met, by the cell's stored value: a list
// holds the same few thousand days in row after row, and a date's text costs
// a calendar computation each time.
class TDateTexts {
 public:
  // Looks the date up in a fixed table with one entry per slot; a different value in the same slot
  // overwrites it. Small values 0 and 4096 both fall on slot 0, for example. The returned view
  // points into the entry, so it must be used before the next call. The key is the value alone, so
  // the text may depend on nothing else in the cell.
  std::string_view text(const TTableCell *cell) {
    const uint64_t bits = uint64_t(cell->value);
    // The mask works as a remainder because kSize is a power of two. The shifts fold high bits
    // into the index, so values that differ just up there can still spread over the slots.
    TEntry &entry = entries_[(bits ^ bits >> 32 ^ bits >> 45) & (kSize - 1)];
    // Without the used flag, a value of 0 would match an untouched entry and return its empty
    // text.
    if (!entry.used || entry.bits != bits) {
      entry.text = tableCellText(cell);
      entry.bits = bits;
      entry.used = true;
    }
    return entry.text;
  }

 private:
  static constexpr size_t kSize = 4096;
  struct TEntry {
    uint64_t bits = 0;
    bool used = false;
    std::string text;
  };
  std::vector<TEntry> entries_ = std::vector<TEntry>(kSize);
};

// A table cell's export text (as tableCellText gives it) without a copy
// where the cell holds it as it stands; a number is written into `digits`.
std::string_view tableCellView(const TTableCell *cell, char (&digits)[24], TDateTexts &dates) {
  if (!cell) return {};
  if (cell->type == ctDate) return dates.text(cell);
  if (cell->type == ctInteger || cell->type == ctInt64) {
    const auto end = std::to_chars(digits, digits + sizeof digits, cell->value).ptr;
    return std::string_view(digits, size_t(end - digits));
  }
  return cell->text;
}

// CSV straight from the table, the same bytes as through a workbook.
bool exportTableToCsv(const TTable *table, int32_t firstCol, int32_t firstRow, const std::string &fileName) {
  // firstCol and firstRow must not be negative here; exportTableToSpreadsheet clamps them before
  // calling.
  char digits[24];
  TDateTexts dates;
  // The widest row: rows mostly end in a cell with text, so this looks at
  // about one cell a row.
  int64_t lastCol = -1;
  for (int32_t r = firstRow; r < table->count(); ++r) {
    const TTableRow *row = table->row(r);
    if (!row) continue;
    // Walks from the right and stops at columns that could not widen the result. Once lastCol is
    // 5, a row whose last cell is also at 5 is not looked at.
    for (int32_t c = row->count() - 1; c >= firstCol && c - firstCol > lastCol; --c)
      if (!tableCellView(row->cell(c), digits, dates).empty()) {
        lastCol = c - firstCol;
        break;
      }
  }
  TSpreadsheetCsvWriter writer(fileName, lastCol < 0 ? 0 : uint32_t(lastCol));
  const int32_t rows = table->count();
  for (int32_t r = firstRow; r < rows; ++r) {
    const TTableRow *row = table->row(r);
    if (!row) continue;
    bool begun = false;
    int32_t c = 0;
    for (auto it = row->begin(); it != row->end(); ++it, ++c) {
      if (c < firstCol) continue;
      const std::string_view text = tableCellView(static_cast<const TTableCell *>(*it), digits, dates);
      if (text.empty()) continue;
      // A row is begun at its first non-empty text, so rows without text are never passed to the
      // writer. The row number tells it where the next one belongs.
      if (!begun) writer.beginRow(uint32_t(r - firstRow));
      begun = true;
      writer.addCell(uint32_t(c - firstCol), text);
    }
    if (begun) writer.endRow();
  }
  std::string error;
  if (!writer.commit(error)) {
    TStatusMsgList::addStatus(globalStatusList, 3, rFileWriteErr, "Spreadsheet export", error, fileName);
    return false;
  }
  return true;
}

}  // namespace

bool exportTableToSpreadsheet(const TTable *table, int32_t firstCol, int32_t firstRow, const std::string &fileName,
                              int32_t format) {
  if (!table || !isValidFilePathA(fileName)) return false;
  firstCol = std::max(0, firstCol);
  firstRow = std::max(0, firstRow);
  // The resolved format serves just to pick out CSV; a workbook is still written with the format
  // as it was passed.
  const int32_t written = format == sfByExtension ? spreadsheetFormatByExtension(fileName) : format;
  if (written == sfCSV) return exportTableToCsv(table, firstCol, firstRow, fileName);
  TSpreadsheetWorkbook book;
  TSpreadsheetSheet *sheet = book.addSheet(sheetName());
  for (int32_t r = firstRow; r < table->count(); ++r) {
    const TTableRow *row = table->row(r);
    if (!row) continue;
    for (int32_t c = firstCol; c < row->count(); ++c) {
      std::string text = tableCellText(row->cell(c));
      if (!text.empty()) sheet->setCell(uint32_t(r - firstRow), uint32_t(c - firstCol), text);
    }
  }
  return writeWorkbook(book, fileName, format);
}

bool isSpreadsheetFileName(const std::string &fileName) {
  const TSpreadsheetFormat fmt = spreadsheetFormatByExtension(fileName);
  return fmt == sfOOXML || fmt == sfOpenDocument;
}

std::string columnLetters(int32_t column) {
  if (column < 1) return {};
  // Counting from 0 keeps "Z" a single letter: 26 gives q 0 and r 25, 27 gives q 1 and r 0, thus
  // "AA", and 702 gives 26 and 25, thus "ZZ".
  int32_t q = (column - 1) / 26, r = (column - 1) % 26;
  std::string out;
  if (q > 0) {
    // beyond "ZZ" the first character runs on in character codes
    std::u16string first(1, char16_t(64 + q));
    out = utf16ToUtf8(first);
  }
  out += char('A' + r);
  return out;
}

// Overwrites filter with pairs of description and pattern separated by "|". The extra pattern
// joins the combined first entry in any case, but gets an entry of its own just when it has a
// description.
void spreadsheetOpenFilter(std::string &filter, const std::string &caption, const std::string &extraDescription,
                           const std::string &extraPattern) {
  filter = caption + " (.xls .ods .dbf .csv .txt)|*.xls;*.xlsx;*.ods;*.csv;*.txt;" + extraPattern +
           "|Excel (.xls/x)|*.xls;*.xlsx|OpenOffice (.ods)|*.ods|CSV (.csv .txt)|*.csv;*.txt";
  if (!extraDescription.empty()) filter += "|" + extraDescription + "|" + extraPattern;
}

bool loadSpreadsheetLines(const std::string &fileName, TStrings *list) {
  if (!list || !fileExistsA(fileName)) return false;
  TReadExcel reader;
  if (!reader.readFile(fileName)) return false;
  reader.sheetToLines(list);
  // sheetToLines returns nothing, so a refusal for size shows only in lastError.
  return reader.lastError.empty();
}

bool readSpreadsheetToStrings(const std::string &fileName, TStrings *strings) {
  if (fileName.empty()) return false;
  return loadSpreadsheetLines(fileName, strings);
}

void cleanCellText(std::string &text, char replacement) {
  const size_t n = text.size();
  // Neighbours are judged on the untouched text. With LF as the replacement, two CRs in a row both
  // become LF; judged in place, the second would see the new LF as its partner and stay.
  std::string original = text;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(original[i]);
    // Tabs stay. The unsigned comparison also lets bytes from 128 up pass, so UTF-8 sequences are
    // not broken.
    if (c == 9 || c >= 32) continue;
    if (c == 13 || c == 10) {
      unsigned char partner = c == 13 ? 10 : 13;
      bool paired = (i > 0 && static_cast<unsigned char>(original[i - 1]) == partner) ||
                    (i + 1 < n && static_cast<unsigned char>(original[i + 1]) == partner);
      if (!paired) text[i] = replacement;
      continue;
    }
    text[i] = ' ';
  }
}

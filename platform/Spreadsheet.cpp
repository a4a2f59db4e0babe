/*
 * Holds sheets as sparse rows of cells, and loads or saves whole workbooks through the reader or
 * writer of one format. Reading judges by the content, writing by the requested format or the
 * file's extension. A budget accompanies each read, and setReadFault turns its refusal, or the zip
 * container's, into the workbook's fault. Rows are sorted by number and cells by column; the
 * binary searches depend on that order, so insertions must preserve it.
 */
#include "platform/Spreadsheet.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/Files.h"
#include "platform/spreadsheet/Csv.h"
#include "platform/spreadsheet/Ods.h"
#include "platform/spreadsheet/SheetCommon.h"
#include "platform/spreadsheet/XlsReader.h"
#include "platform/spreadsheet/Xlsx.h"
#include "platform/spreadsheet/ZipPackage.h"

// Each format has its own unit in platform/spreadsheet/ (XlsReader, Xlsx, Ods,
// Csv, NumberFormats); this file holds the sheet model and picks the format.

using namespace spreadsheet_detail;

// ===========================================================================
// Sheet model
// ===========================================================================

TSheetRow *TSpreadsheetSheet::rowFor(uint32_t row) {
  if (rows_.empty() || rows_.back().row < row) {
    // Rows mostly come in order and are not touched again: the spare room
    // a row's cells grew into is given back, which is a third of a large
    // sheet's memory.
    if (!rows_.empty()) rows_.back().cells.shrink_to_fit();
    rows_.push_back(TSheetRow{row, {}});
    return &rows_.back();
  }
  // lower_bound gives the first row not below the wanted one, which is also the place to insert:
  // with rows 2, 5 and 9, asking for 7 lands on 9 and inserts before it. Later rows move, so a
  // pointer from an earlier call must not be kept.
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const TSheetRow &r, uint32_t value) { return r.row < value; });
  if (it != rows_.end() && it->row == row) return &*it;
  it = rows_.insert(it, TSheetRow{row, {}});
  return &*it;
}

TSheetCell &TSpreadsheetSheet::setCell(uint32_t row, uint32_t col, const std::string &text) {
  TSheetRow *r = rowFor(row);
  lastCol_ = std::max(lastCol_, col);
  auto &cells = r->cells;
  // The new text is counted before it is known whether the cell exists; a replacement then takes
  // the old length off. Replacing "abc" by "hello" adds 5 and subtracts 3, and cellCount_ stays as
  // it was.
  textBytes_ += int64_t(text.size());
  if (cells.empty() || cells.back().col < col) {
    cells.push_back(TSheetCell{col, text, {}});
    ++cellCount_;
    return cells.back();
  }
  auto it = std::lower_bound(cells.begin(), cells.end(), col,
                             [](const TSheetCell &c, uint32_t value) { return c.col < value; });
  if (it != cells.end() && it->col == col) {
    textBytes_ -= int64_t(it->text.size());
    it->text = text;
    // The old formula belonged to the old text, so a caller that wants one sets it through the
    // returned reference after this call.
    it->formula.clear();
    return *it;
  }
  ++cellCount_;
  return *cells.insert(it, TSheetCell{col, text, {}});
}

const TSheetCell *TSpreadsheetSheet::cell(uint32_t row, uint32_t col) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const TSheetRow &r, uint32_t value) { return r.row < value; });
  if (it == rows_.end() || it->row != row) return nullptr;
  auto c = std::lower_bound(it->cells.begin(), it->cells.end(), col,
                            [](const TSheetCell &x, uint32_t value) { return x.col < value; });
  if (c == it->cells.end() || c->col != col) return nullptr;
  return &*c;
}

std::string TSpreadsheetSheet::cellText(uint32_t row, uint32_t col) const {
  const TSheetCell *c = cell(row, col);
  return c ? c->text : std::string();
}

void TSpreadsheetSheet::removeCell(uint32_t row, uint32_t col) {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const TSheetRow &r, uint32_t value) { return r.row < value; });
  if (it == rows_.end() || it->row != row) return;
  auto c = std::lower_bound(it->cells.begin(), it->cells.end(), col,
                            [](const TSheetCell &x, uint32_t value) { return x.col < value; });
  if (c == it->cells.end() || c->col != col) return;
  textBytes_ -= int64_t(c->text.size());
  it->cells.erase(c);
  --cellCount_;
  // A row left without cells is dropped, because lastRow() takes the last stored row as the
  // sheet's end.
  if (it->cells.empty()) rows_.erase(it);
  // The maximum can shrink only when the removed cell stood in the last column. Each row's last
  // cell is its highest column, so the search looks at one cell per row.
  if (col == lastCol_) {
    lastCol_ = 0;
    for (const TSheetRow &r : rows_)
      if (!r.cells.empty()) lastCol_ = std::max(lastCol_, r.cells.back().col);
  }
}

// 0 stands both for an empty sheet and for one whose only row is row 0.
uint32_t TSpreadsheetSheet::lastRow() const { return rows_.empty() ? 0 : rows_.back().row; }
uint32_t TSpreadsheetSheet::lastCol() const { return rows_.empty() ? 0 : lastCol_; }

// The amounts are added before the test, so a refused request stays counted. Reaching a limit
// exactly is allowed: with maxCells at 100 the 100th cell passes and the 101st is refused.
bool TSpreadsheetBudget::take(int64_t cellCount, int64_t bytes, std::string &error) {
  cells_ += cellCount;
  textBytes_ += bytes;
  if (cells_ > options_.maxCells) {
    fault_ = rfTooManyCells;
    error = "The spreadsheet file holds more cells than can be read (" + std::to_string(options_.maxCells) + ").";
    return false;
  }
  if (textBytes_ > options_.maxTextBytes) {
    fault_ = rfTooMuchText;
    error = "The spreadsheet file is refused: its cells would hold more than " +
            std::to_string(options_.maxTextBytes) + " bytes of text.";
    return false;
  }
  return true;
}

// The workbook owns each sheet through its own heap object, so the returned pointer survives
// further addSheet calls and ends with clear().
TSpreadsheetSheet *TSpreadsheetWorkbook::addSheet(const std::string &name) {
  sheets.push_back(std::make_unique<TSpreadsheetSheet>());
  sheets.back()->name = name;
  return sheets.back().get();
}

TSpreadsheetSheet *TSpreadsheetWorkbook::active() const {
  if (sheets.empty()) return nullptr;
  // An index outside the list falls back to the first sheet, so the result is null only for a
  // workbook without sheets.
  if (activeSheet < 0 || activeSheet >= int32_t(sheets.size())) return sheets.front().get();
  return sheets[size_t(activeSheet)].get();
}

// error, fault and faultLimit are left alone; the read methods reset or carry them over
// themselves.
void TSpreadsheetWorkbook::clear() {
  sheets.clear();
  activeSheet = 0;
  format = sfUnknown;
}

namespace {

// The fault of a failed read: a refusing limit first, then what the zip
// container said, else a damaged file.
void setReadFault(TSpreadsheetWorkbook &book, const TSpreadsheetBudget &budget, const TZipReader *zip) {
  // The last branch only fills a gap: a fault set earlier, such as rfPassword in readBytes, is
  // kept.
  if (budget.fault() != rfNone) {
    book.fault = budget.fault();
    book.faultLimit = budget.faultLimit();
  } else if (zip && zip->fault() != rfNone) {
    book.fault = zip->fault();
    book.faultLimit = zip->faultLimit();
  } else if (book.fault == rfNone) {
    book.fault = rfDamaged;
  }
}

}  // namespace

std::string spreadsheetColumnName(uint32_t col) {
  std::string name;
  // The letters have no zero digit, hence the subtraction in each round: column 27 starts as 28,
  // gives 27 % 26 = 1, "B", then 1 becomes 0, "A", together "AB". In 64 bits the highest column
  // number plus one does not wrap to 0.
  uint64_t n = uint64_t(col) + 1;
  while (n > 0) {
    n -= 1;
    name.insert(name.begin(), char('A' + n % 26));
    n /= 26;
  }
  return name;
}

TSpreadsheetFormat spreadsheetFormatByExtension(const std::string &fileName) {
  size_t slash = fileName.find_last_of("/\\");
  size_t dot = fileName.rfind('.');
  // A dot before the last separator belongs to a folder, so "/a.b/file" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return sfByExtension;
  // Only three characters are compared, so "xlsx" and "xlsm" are recognised as "XLS" and lead to
  // sfOOXML, as "xls" itself does.
  std::string ext = fileName.substr(dot + 1, 3);
  for (char &c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "CSV" || ext == "TXT") return sfCSV;
  if (ext == "XLS") return sfOOXML;
  if (ext == "ODS") return sfOpenDocument;
  return sfByExtension;
}

// ===========================================================================
// Reading and writing: the format from the content or the name
// ===========================================================================

bool TSpreadsheetWorkbook::readBytes(const std::string &bytes, const TSpreadsheetReadOptions &options) {
  clear();
  error.clear();
  fault = rfNone;
  faultLimit = 0;
  TSpreadsheetBudget budget(options);
  TZipReader zip;
  bool ok = false;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "PK", 2) == 0) {
    if (zip.open(bytes, options, error)) {
      // content.xml alone is not enough: a package that also has xl/workbook.xml goes to readXlsx.
      if (zip.has("content.xml") && !zip.has("xl/workbook.xml")) {
        format = sfOpenDocument;
        ok = readOds(zip, *this, options, budget, error);
      } else if (zip.has("xl/workbook.xml") || zip.has("_rels/.rels")) {
        format = sfOOXML;
        ok = readXlsx(zip, *this, options, budget, error);
      } else {
        error = "The zip file holds no spreadsheet.";
      }
    }
  } else if (isCompoundFile(bytes)) {
    if (isEncryptedOoxml(bytes)) {
      error = "The spreadsheet file is password-protected and cannot be read.";
      fault = rfPassword;
    } else {
      error = "A legacy xls workbook can only be read from a file.";
    }
  } else {
    // Whatever is neither a zip nor a compound file is read as CSV, empty input included.
    format = sfCSV;
    ok = readCsv(bytes, *this, options, budget, error);
  }
  if (!ok) {
    // A failed read leaves an empty workbook instead of the sheets read so far, while its message
    // and fault outlive the reset.
    std::string keep = error;
    const TSpreadsheetFault kept = fault;
    clear();
    fault = kept;
    setReadFault(*this, budget, &zip);
    error = keep.empty() ? "The spreadsheet file cannot be read." : keep;
  }
  return ok;
}

bool TSpreadsheetWorkbook::readFile(const std::string &fileName, const TSpreadsheetReadOptions &options) {
  clear();
  error.clear();
  // This is the presumed fault for the early exits below: a failed open, a name that is not a
  // file, or a failed read leaves it standing, and only the size limit replaces it.
  fault = rfUnreadable;
  faultLimit = 0;
  TFsError ferr;
  int fd = fsOpen(fileName, O_RDONLY, 0, &ferr);
  if (fd < 0) {
    error = "The file cannot be opened: " + ferr.text();
    return false;
  }
  struct stat st;
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) {
    error = "The name is not that of a file: " + fileName;
  } else if (st.st_size > options.maxTotalBytes) {
    ok = false;
    error = "The file is too large to be read as a spreadsheet: " + fileName;
    fault = rfFileTooLarge;
    faultLimit = options.maxTotalBytes;
  } else {
    bytes.resize(size_t(st.st_size));
    int64_t n = fsReadAll(fd, bytes.data(), bytes.size(), fileName, &ferr);
    if (n < 0) {
      ok = false;
      error = "The file cannot be read: " + ferr.text();
    } else {
      // The file may have shrunk since fstat, so the buffer is cut to the count actually read.
      bytes.resize(size_t(n));
    }
  }
  // The branches above set ok instead of returning, so that the descriptor is closed here on each
  // of those paths.
  fsClose(fd, fileName, nullptr);
  if (!ok) return false;
  // An encrypted OOXML file is a compound file too; it is left to readBytes, which reports the
  // password.
  if (isCompoundFile(bytes) && !isEncryptedOoxml(bytes)) {
    TSpreadsheetBudget budget(options);
    format = sfExcel8;
    if (!readXls(fileName, bytes, *this, options, budget, error)) {
      std::string keep = error;
      clear();
      // The presumed rfUnreadable must go first, or setReadFault would keep it where rfDamaged is
      // meant.
      fault = rfNone;
      setReadFault(*this, budget, nullptr);
      error = keep;
      return false;
    }
    fault = rfNone;
    return true;
  }
  return readBytes(bytes, options);
}

bool TSpreadsheetWorkbook::writeFile(const std::string &fileName, TSpreadsheetFormat fmt) {
  error.clear();
  // The format is settled in two steps: "list.ods" gives sfOpenDocument, while "list.dat" stays
  // undecided and becomes sfOOXML. The workbook's own format field plays no part in this choice.
  if (fmt == sfByExtension) fmt = spreadsheetFormatByExtension(fileName);
  if (fmt == sfByExtension) fmt = sfOOXML;
  switch (fmt) {
    case sfOOXML: return writeXlsx(*this, fileName, error);
    case sfOpenDocument: return writeOds(*this, fileName, error);
    case sfCSV: return writeCsv(*this, fileName, error);
    default: error = "This spreadsheet format cannot be written."; return false;
  }
}

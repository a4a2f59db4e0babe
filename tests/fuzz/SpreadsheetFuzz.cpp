// Fuzz target of the spreadsheet readers: any bytes as xlsx, ods or CSV from
// memory, and as a file (legacy xls is read from files only) through the
// program's reader with its sheet steps (table, grid, lines). The limits are
// lowered so that each run stays short; only crashes, sanitizer reports,
// hangs and memory beyond the limits count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/StringGridUnit.h"
#include "platform/Spreadsheet.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TSpreadsheetReadOptions options;
  options.maxCells = 100000;
  options.maxTextBytes = 4 << 20;
  options.maxPartBytes = 16 << 20;
  options.maxTotalBytes = 32 << 20;
  {
    TSpreadsheetWorkbook book;
    book.readBytes(std::string(reinterpret_cast<const char *>(data), size), options);
  }
  TReadExcel reader;
  reader.limits = options;
  if (reader.readFile(fuzzInputFile(data, size, "sheet.xls"))) {
    TTable table;
    reader.sheetToTable(&table);
    TStringGridModel grid;
    reader.sheetToGrid(&grid, 1, 1, true);
    TStringList lines;
    reader.sheetToLines(&lines);
  }
  return 0;
}

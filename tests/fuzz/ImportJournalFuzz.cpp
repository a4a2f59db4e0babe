// Fuzz target of import journal files: any bytes are read as a journal and
// put into the journal list's grid.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/SLUnit.h"
#include "exchange/BookingUnit.h"
#include "exchange/StringGridUnit.h"
#include "tests/fuzz/ImportFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string file = writeFuzzFile(std::string(reinterpret_cast<const char *>(data), size), ".csv");
  if (file.empty()) return 0;
  TStringList lines;
  if (loadImportJournalFile(file, lines) && lines.Count() > 0) {
    TStringGridModel grid;
    fillImportJournalGrid(lines, grid);
    if (grid.rowCount() < 2 || grid.colCount() < 8) __builtin_trap();
  }
  std::remove(file.c_str());
  return 0;
}

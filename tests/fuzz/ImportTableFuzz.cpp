// Fuzz target of table data for the import: any bytes are loaded as an xlsx,
// ods, xls and CSV file into the import grid, the headings are made and
// every row goes through the first column pass of a run (no store open).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "exchange/ImportUnit.h"
#include "tests/fuzz/ImportFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  loadFuzzFieldDictionary();
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  for (const char *extension : {".xlsx", ".ods", ".xls", ".csv"}) {
    const std::string file = writeFuzzFile(bytes, extension);
    if (file.empty()) continue;
    TTableImport import;
    import.prepare(true);
    import.selectContentType(5, "166;179;167;168;177;178;2147483647;169;");
    if (import.loadImportData(file, true)) {
      import.setHeadlines(false);
      for (int32_t row = import.grid.fixedRows; row < import.grid.rowCount() && row < 2000; ++row)
        import.checkRowValues(row);
      import.selectContentType(4, "147;149;165;160;");
      for (int32_t row = import.grid.fixedRows; row < import.grid.rowCount() && row < 2000; ++row)
        import.checkRowValues(row);
    }
    std::remove(file.c_str());
  }
  return 0;
}

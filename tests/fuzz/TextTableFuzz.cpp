// Fuzz target of the text table's CSV readers: any bytes split into lines
// and read into a table (separator found from the first lines, quoted fields
// running over line ends), each line split on its own, then sorted and
// written as HTML. Only crashes, sanitizer reports and hangs count.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/TableUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  TTable table;
  table.readCsvLines(lines);
  for (const std::string &line : lines) {
    char separator = 0;
    std::vector<std::string> fields;
    splitCsvLine(line, separator, fields);
    TCsvCol col;
    col.line = line;
    for (int guard = 0; guard < 10000 && col.position <= int64_t(line.size()) + 1 && !col.error; ++guard)
      readNextField(col);
  }
  table.buildSortKeys(0, true, false);
  table.sortRows();
  std::string html;
  table.writeHtmlTable("", html);
  return 0;
}

// Fuzz target of import journal files: any bytes are read as a journal and
// put into the journal list's grid. The file is read once more with the
// reader's plain searches instead of its one pass over each block (line
// ends, zero bytes, bytes beyond ASCII), with and without a byte-order
// mark: the result, the lines and what a probe sees of them must be the
// same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/SLUnit.h"
#include "exchange/BookingUnit.h"
#include "exchange/StringGridUnit.h"
#include "tests/fuzz/ImportFuzzSupport.h"

namespace {

struct TRead {
  TStandardResult result = rOk;
  std::vector<std::string> lines, probed;
};

TRead readLines(const std::string &file, bool onePass) {
  TRead read;
  slMarkBlocksInOnePass = onePass;
  TStringList list;
  read.result = loadFileToStringlist(file, &list, true, true, 0,
                                     [&](std::string_view seen) { read.probed.emplace_back(seen); });
  slMarkBlocksInOnePass = true;
  for (int32_t i = 0; i < list.Count(); ++i) read.lines.push_back(list.Strings(i));
  return read;
}

void compareReadings(const std::string &file) {
  const TRead plain = readLines(file, false), onePass = readLines(file, true);
  if (plain.result != onePass.result || plain.lines != onePass.lines || plain.probed != onePass.probed) {
    std::fprintf(stderr, "one pass over the blocks reads otherwise than the plain searches: result %d / %d, %zu / %zu lines\n",
                 int(plain.result), int(onePass.result), plain.lines.size(), onePass.lines.size());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::string file = writeFuzzFile(bytes, ".csv");
  if (file.empty()) return 0;
  TStringList lines;
  if (loadImportJournalFile(file, lines) && lines.Count() > 0) {
    TStringGridModel grid;
    fillImportJournalGrid(lines, grid);
    if (grid.rowCount() < 2 || grid.colCount() < 8) __builtin_trap();
  }
  compareReadings(file);
  std::remove(file.c_str());
  // The same bytes marked UTF-8.
  const std::string marked = writeFuzzFile("\xEF\xBB\xBF" + bytes, ".csv");
  if (marked.empty()) return 0;
  compareReadings(marked);
  std::remove(marked.c_str());
  return 0;
}

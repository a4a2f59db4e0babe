// Fuzz target of import profiles (".ipo"): any bytes are read as a profile,
// written again and read back, which must give the same profile. Lines that
// name a data file are left out, so no other file is ever read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "exchange/ImportUnit.h"
#include "tests/fuzz/ImportFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  loadFuzzFieldDictionary();
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string kept;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    if (line.find("DataFileName") == std::string::npos) kept += line + "\r\n";
    start = end + 1;
  }
  const std::string first = writeFuzzFile(kept, ".ipo");
  if (first.empty()) return 0;
  TTableImport import;
  import.prepare(true);
  import.loadImportProfile(first, true, true);
  const std::string written = import.profileText();
  std::remove(first.c_str());
  const std::string second = writeFuzzFile(written, ".ipo");
  if (second.empty()) return 0;
  TTableImport again;
  again.prepare(true);
  again.loadImportProfile(second, true, true);
  std::remove(second.c_str());
  if (again.profileText() != written) __builtin_trap();
  return 0;
}

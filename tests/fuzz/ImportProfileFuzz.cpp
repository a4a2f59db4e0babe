// Fuzz target of import profiles (".ipo"): any bytes are read as a profile,
// written again and read back, which must give the same profile. Lines that
// name a data file are left out, so no other file is ever read; they are
// found as the profile reader finds names (ignoring case), or a data file
// named "datafilename" would still be opened.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/SLUnit.h"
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
    TQStringList one;
    one.Add(line);
    if (one.IndexOfName("DataFileName") < 0) kept += line + "\r\n";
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
  if (again.profileText() != written) {
    // Both texts, so that a report shows what changed.
    std::fprintf(stderr, "written:\n%s\nread back:\n%s\n", written.c_str(), again.profileText().c_str());
    __builtin_trap();
  }
  return 0;
}

// Fuzz target of the sections appended to the program file: any bytes as
// such a file, its sections looked up and unpacked, and a file list read
// from each. Only crashes, sanitizer reports, hangs and unpacking beyond its
// bounds count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ErrorUnit.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TFileSections sections;
  sections.fileName = fuzzInputFile(data, size, "vaultra");
  if (!sections.isLoaded()) return 0;
  for (const char *name : {"FileList", "Setup", "Data", "x"}) {
    sections.hasSection(name);
    for (bool unpack : {false, true}) {
      TResultRec result;
      std::string out;
      if (sections.extractSection(result, name, unpack, out)) {
        std::string file;
        getFileFromCommandStr(out, "System/Fields.csv", file);
        getFileFromCommandStr(out, "x", file);
      }
    }
  }
  std::string rest;
  sections.getFileWithoutSections(rest);
  return 0;
}

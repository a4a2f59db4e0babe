// Fuzz target of the phrase files (".lng"): any bytes read as a language file
// (byte-order mark, UTF-16, Windows-1252), its blocks parsed and looked up by
// id, text and core. Only crashes, sanitizer reports and hangs count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/LngFileUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TLngFile file;
  file.loadFromFile(fuzzInputFile(data, size, "Vaultra.lng"));
  const std::string probe(reinterpret_cast<const char *>(data), size < 40 ? size : 40);
  std::string head, tail;
  for (uint8_t language : {uint8_t(7), uint8_t(9)}) {
    file.findGroupByText(language, probe, true, true, true, head, tail);
    file.findGroupByText(language, "Gebäude:", false, true, true, head, tail);
  }
  for (int32_t id : {0, 1, 12, 127}) file.findGroupByID(id);
  return 0;
}

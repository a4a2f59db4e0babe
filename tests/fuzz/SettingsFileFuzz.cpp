// Fuzz target of settings files: any bytes loaded as a program settings file
// (encoding detection, line ends of either system) and its values looked up.
// Only crashes, sanitizer reports and hangs count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/SettingsUnit.h"
#include "tests/support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  TQuietHooksScope quiet;
  TIniFileStore store;
  store.load(fuzzInputFile(data, size, "Vaultra.ini"));
  for (const char *key : {"DataPath", "Language", "DateFormat", "", "="}) store.lines.Values(key);
  for (int32_t i = 0; i < store.lines.Count() && i < 1000; ++i) store.lines.ValueFromIndex(i);
  return 0;
}

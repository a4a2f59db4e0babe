// Fuzz target of spreadsheet number formats: a value (the first eight bytes
// as a double, so NaN, infinities and extremes come up) shown by a format
// code (the rest), with both separator settings. Only crashes, sanitizer
// reports (an integer conversion out of range among them) and hangs count.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Spreadsheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  double value = 0;
  if (size >= sizeof value) {
    std::memcpy(&value, data, sizeof value);
    data += sizeof value;
    size -= sizeof value;
  }
  // Format codes of files are short; a long one only makes the run long.
  const std::string code(reinterpret_cast<const char *>(data), size < 256 ? size : 256);
  TSpreadsheetReadOptions options;
  formatSpreadsheetNumber(value, code, options);
  options.decimalSeparator = ',';
  options.thousandSeparator = '.';
  options.shortDateFormat = "dd.mm.yyyy";
  formatSpreadsheetNumber(value, code, options);
  formatSpreadsheetNumber(-value, code, options);
  formatGeneralNumber(value, ',');
  return 0;
}

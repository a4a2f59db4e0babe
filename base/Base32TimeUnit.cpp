#include "base/Base32TimeUnit.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace {

const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// Writes the unsigned pattern in `places` digits, then drops leading zeros
// but keeps the last digit, so zero becomes "0".
std::string unsignedToBase32(uint64_t value, int places, bool negative) {
  std::string field(places, '0');
  for (int pos = places - 1; pos >= 0 && value != 0; --pos) {
    field[pos] = kDigits[value & 31];
    value >>= 5;
  }
  size_t first = field.find_first_not_of('0');
  if (first == std::string::npos) first = field.size() - 1;
  field.erase(0, first);
  if (negative) field.insert(field.begin(), '-');
  return field;
}

// The value of every byte as a digit, -1 for a byte that is none.
constexpr std::array<int8_t, 256> kDigitValues = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c)
    values[size_t(c)] = c >= '0' && c <= '9' ? int8_t(c - '0') : c >= 'A' && c <= 'V' ? int8_t(c - 'A' + 10) : int8_t(-1);
  return values;
}();

int digitValue(char c) { return kDigitValues[static_cast<unsigned char>(c)]; }

// Accumulates in an unsigned register of the reader's width (bits shifted out
// at the top are lost) and negates in that width when a sign was given.
template <typename UInt>
UInt base32ToUnsigned(std::string_view text, size_t maxDigits) {
  size_t start = 0;
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    start = 1;
  }
  if (text.size() - start > maxDigits) return 0;
  UInt value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    int digit = digitValue(text[i]);
    if (digit < 0) return 0;
    value = static_cast<UInt>((value << 5) | static_cast<UInt>(digit));
  }
  if (negative) value = static_cast<UInt>(0) - value;
  return value;
}

}  // namespace

std::string intToBase32Str(int32_t value, bool signedForm) {
  bool negative = signedForm && value < 0 && value != std::numeric_limits<int32_t>::min();
  uint32_t pattern = negative ? static_cast<uint32_t>(-value) : static_cast<uint32_t>(value);
  return unsignedToBase32(pattern, 7, negative);
}

int32_t base32StrToInt(const std::string &text) {
  return static_cast<int32_t>(base32ToUnsigned<uint32_t>(text, 7));
}

std::string int64ToBase32Str(int64_t value, bool signedForm) {
  bool negative = signedForm && value < 0 && value != std::numeric_limits<int64_t>::min();
  uint64_t pattern = negative ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
  return unsignedToBase32(pattern, 13, negative);
}

int64_t base32StrToInt64(const std::string &text) {
  return static_cast<int64_t>(base32ToUnsigned<uint64_t>(text, 13));
}

std::string doubleToBase32Str(double value) {
  char text[13];
  return std::string(text, writeDoubleBase32(text, value));
}

char *writeDoubleBase32(char *to, double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  char field[13];
  int first = 13;
  do {
    field[--first] = kDigits[bits & 31];
    bits >>= 5;
  } while (bits != 0);
  const size_t n = size_t(13 - first);
  std::memcpy(to, field + first, n);
  return to + n;
}

double base32StrToDouble(const std::string &text) { return base32TextToDouble(text); }

double base32TextToDouble(std::string_view text) {
  return std::bit_cast<double>(static_cast<int64_t>(base32ToUnsigned<uint64_t>(text, 13)));
}

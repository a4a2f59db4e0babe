/*
 * Parses decimal text with std::from_chars, through one template shared by the 32-bit and 64-bit
 * forms.
 */
#include "base/NumberTextUnit.h"

#include <charconv>

namespace {

template <class T>
bool parseWholeNumberOf(std::string_view text, T &value, bool allowPlus) {
  const char *first = text.data(), *last = text.data() + text.size();
  if (allowPlus && first != last && *first == '+') {
    ++first;
    // from_chars would take the "-" of "+-5".
    if (first != last && *first == '-') return false;
  }
  T v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  // An empty text or one out of range sets ec, such as 2147483648 for int32_t; "12a" parses but
  // stops before last.
  if (ec != std::errc() || end != last) return false;
  value = v;
  return true;
}

}  // namespace

bool parseWholeNumber(std::string_view text, int64_t &value, bool allowPlus) {
  return parseWholeNumberOf(text, value, allowPlus);
}

bool parseWholeNumber(std::string_view text, int32_t &value, bool allowPlus) {
  return parseWholeNumberOf(text, value, allowPlus);
}

int64_t wholeNumberOr(std::string_view text, int64_t fallback, bool allowPlus) {
  // Preset, because a failed parse leaves value untouched.
  int64_t value = fallback;
  parseWholeNumber(text, value, allowPlus);
  return value;
}

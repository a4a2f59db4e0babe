/*
 * Reads CSS value texts into enums, sizes and colours, and converts sizes to pixels or points.
 * Keywords are looked up in tables whose positions become the enum values. A size is read in two
 * steps, unitOf cutting off the unit and readNumber taking the rest, and readSize remembers the
 * answers for each thread. The conversions then need a TCssSizeContext for units that depend on
 * resolution, font size or a reference length.
 */
#include "documents/CssTypesUnit.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/BasicsUnit.h"

namespace {

std::string lowerTrimmed(const std::string &text) {
  std::string s = trimStr(text);
  lowerStrInPlace(s);
  return s;
}

// Gives the position of the text in the table, or -1. The text is lowered and the entries are not,
// so entries have to be in lower case.
template <size_t N>
int32_t keywordIndex(const char *const (&table)[N], const std::string &text) {
  std::string s = lowerTrimmed(text);
  for (size_t i = 0; i < N; ++i)
    if (s == table[i]) return static_cast<int32_t>(i);
  return -1;
}

// The position is cast straight to the enum, here and in the two tables below, so a new word must
// go where the enum has its value; inserting one elsewhere shifts the meaning of those behind it.
const char *const sizeKeywords[] = {"none",        "inherit",     "initial",
                                    "unset",       "revert",      "min-content",
                                    "max-content", "fit-content", "intrinsic"};
const char *const borderStyles[] = {"initial", "inherit", "none",   "hidden", "solid", "dotted",
                                    "dashed",  "double",  "groove", "ridge",  "inset", "outset"};
const char *const displayKinds[] = {"initial",
                                    "inherit",
                                    "none",
                                    "inline",
                                    "block",
                                    "contents",
                                    "list-item",
                                    "inline-block",
                                    "inline-table",
                                    "table",
                                    "table-cell",
                                    "table-column",
                                    "table-column-group",
                                    "table-footer-group",
                                    "table-header-group",
                                    "table-row",
                                    "table-row-group"};
// Here the result is the position plus 1, which leaves 0 for an empty or unknown word: "center"
// gives 3.
const char *const textAligns[] = {"left", "right", "center", "justify"};
const char *const verticalAligns[] = {"baseline", "top", "bottom", "middle"};

struct TNamedColor {
  const char *name;
  const char *value;
};
const TNamedColor namedColors[] = {
    {"black", "#0"},       {"white", "#FFFFFF"},     {"gray", "#808080"},
    {"darkgray", "#A9A9A9"}, {"lightgray", "#D3D3D3"}, {"red", "#FF0000"},
    {"green", "#008000"},  {"blue", "#0000FF"},      {"yellow", "#FFFF00"},
    {"magenta", "#FF00FF"}, {"cyan", "#00FFFF"},
};

char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A whole text as a decimal number with "." as separator; an optional sign.
bool readNumber(const std::string &text, double &number) {
  if (text.empty()) return false;
  const char *first = text.data();
  const char *last = first + text.size();
  bool negative = false;
  // The sign is taken by hand because from_chars does not accept a plus.
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  // from_chars would still read a minus here, so without this test "+-5" would pass as a number.
  if (first == last || *first == '+' || *first == '-') return false;
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // The whole text has to be used up, so "12a" fails; "inf" and "nan", which from_chars can read,
  // fail as well. On failure number is left alone.
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return false;
  number = negative ? -value : value;
  return true;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool parseSizeKeyword(const std::string &text, TCssSizeType &sizeType) {
  // Set before any test, so the caller has a defined value even on false. An empty text counts as
  // a good "initial".
  sizeType = TCssSizeType::initial;
  if (trimStr(text).empty()) return true;
  int32_t i = keywordIndex(sizeKeywords, text);
  if (i < 0) return false;
  sizeType = static_cast<TCssSizeType>(i);
  return true;
}

int32_t parseTextAlign(const std::string &text) { return keywordIndex(textAligns, text) + 1; }

int32_t parseVerticalAlign(const std::string &text) {
  return keywordIndex(verticalAligns, text) + 1;
}

bool parseBorderStyle(const std::string &text, TCssBorderStyle &style) {
  style = bInitial;
  if (trimStr(text).empty()) return true;
  int32_t i = keywordIndex(borderStyles, text);
  if (i < 0) return false;
  style = static_cast<TCssBorderStyle>(i);
  return true;
}

bool parseDisplay(const std::string &text, TCssDisplay &display) {
  display = dInitial;
  if (trimStr(text).empty()) return true;
  int32_t i = keywordIndex(displayKinds, text);
  if (i < 0) return false;
  display = static_cast<TCssDisplay>(i);
  return true;
}

// Gives the unit and, when it finds one, cuts it from text together with blanks and semicolons
// behind it: "12 pt;" becomes "12" with cuPt. An empty text or a last digit means a plain number,
// and text stays as it was.
int32_t unitOf(std::string &text) {
  size_t n = text.size();
  while (n > 0) {
    unsigned char c = static_cast<unsigned char>(text[n - 1]);
    if (c > 32 && c != ';') break;
    --n;
  }
  if (n == 0) return cuNumber;
  char c = text[n - 1];
  if (c == '%') {
    text = trimStr(text.substr(0, n - 1));
    return cuPercent;
  }
  if (c >= '0' && c <= '9') return cuNumber;
  if (n < 2) return cuInvalid;
  char last = lowerChar(c);
  char before = lowerChar(text[n - 2]);
  int32_t unit = cuInvalid;
  if (last == 'm') {
    if (before == 'c') unit = cuCm;
    else if (before == 'e') unit = cuEm;
    else if (before == 'm') unit = cuMm;
  } else if (last == 'n' && before == 'i') {
    unit = cuIn;
  } else if (last == 't' && before == 'p') {
    unit = cuPt;
  } else if (last == 'x' && before == 'p') {
    unit = cuPx;
  }
  // Just the last two letters are looked at: "1rem" is taken as em and leaves "1r", which
  // readNumber then refuses.
  if (unit != cuInvalid) text = trimStr(text.substr(0, n - 2));
  return unit;
}

namespace {
bool readSizeUncached(const std::string &text, double &number, int32_t &unit) {
  std::string rest = text;
  unit = unitOf(rest);
  // A failed read gives 0 as the number, while unit keeps what unitOf found.
  number = 0;
  if (unit == cuInvalid) return false;
  double value = 0;
  if (!readNumber(trimStr(rest), value)) return false;
  number = value;
  return true;
}

struct TReadSizeResult {
  bool ok;
  double number;
  int32_t unit;
};
}  // namespace

bool readSize(const std::string &text, double &number, int32_t &unit) {
  // The same few values ("2px", "100%") are read for every cell of a long
  // table: remember the answers. The memo is dropped whole when it grows
  // large, so odd documents cannot make it grow without end.
  thread_local std::unordered_map<std::string, TReadSizeResult> memo;
  // Failures are remembered as well. The key is the exact text, so "2px" and " 2px" are separate
  // entries.
  auto it = memo.find(text);
  if (it == memo.end()) {
    // Emptying has to come before the new entry goes in, because it would invalidate the iterator
    // read below.
    if (memo.size() >= 4096) memo.clear();
    TReadSizeResult result{};
    result.ok = readSizeUncached(text, result.number, result.unit);
    it = memo.emplace(text, result).first;
  }
  number = it->second.number;
  unit = it->second.unit;
  return it->second.ok;
}

// The tests go from least to most needed: numbers and pixels work without a context, a percentage
// needs its reference length but no resolution, and the rest need a positive dpi. On false, pixels
// is unchanged.
bool toPixels(double number, int32_t unit, const TCssSizeContext *context, double &pixels) {
  if (unit == cuNumber || unit == cuPx) {
    pixels = number;
    return true;
  }
  if (context == nullptr) return false;
  if (unit == cuPercent) {
    pixels = context->referenceLength * number / 100.0;
    return true;
  }
  if (context->dpi <= 0) return false;
  double dpi = context->dpi;
  switch (unit) {
    case cuCm: pixels = number * dpi / 2.54; return true;
    case cuMm: pixels = number * dpi / 25.4; return true;
    case cuIn: pixels = number * dpi; return true;
    // 12 points at 96 dpi are 16 pixels.
    case cuPt: pixels = number * dpi / 72.0; return true;
    // The font size counts in points: 1.5 em of a 10 point font at 96 dpi is 20 pixels.
    case cuEm: pixels = number * dpi * context->fontSize / 72.0; return true;
    default: return false;
  }
}

double pixelsToPoints(double pixels, const TCssSizeContext &context) {
  // Without a usable resolution the pixels are handed back as they are, which also avoids a
  // division by zero.
  if (context.dpi <= 0) return pixels;
  return pixels / context.dpi * 72.0;
}

// Rounds to a 32-bit integer, clamping what lies outside the range.
static int32_t roundClamped(double v) {
  // The comparisons are negated so that a NaN, which fails every comparison, ends here as
  // INT32_MIN and never reaches the cast. Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(std::lround(v));
}

bool toWholePoints(double number, int32_t unit, const TCssSizeContext *context, int32_t &points) {
  // A plain number means points here, though toPixels takes it as pixels; neither of these two
  // units needs a context.
  if (unit == cuNumber || unit == cuPt) {
    points = roundClamped(number);
    return true;
  }
  double pixels = 0;
  if (!toPixels(number, unit, context, pixels)) return false;
  // Only units 0 and 3 convert without a context; take 72 dpi for them, where
  // a pixel is a point.
  points = roundClamped(context ? pixelsToPoints(pixels, *context) : pixels);
  return true;
}

bool parseColor(TCssColor &color, const std::string &text) {
  std::string s = trimStr(text);
  if (s.empty()) return false;
  if (s[0] != '#') {
    lowerStrInPlace(s);
    if (s == "transparent") {
      // Just the kind changes; rgb and set keep their former values.
      color.colorKind = colorKindTransparent;
      return true;
    }
    // A name is swapped for its hex text, so both spellings go through the same checks. An unknown
    // name keeps its letters and fails at the "#" test below.
    for (const TNamedColor &nc : namedColors)
      if (s == nc.name) {
        s = nc.value;
        break;
      }
  }
  if (s[0] != '#') return false;
  std::string digits = s.substr(1);
  if (digits.empty() || digits.size() > 8) return false;
  // Checked first because stoul would stop quietly at a bad character, or throw when there is no
  // digit to read.
  for (char c : digits)
    if (!isHexDigit(c)) return false;
  // The short form #rgb stands for #rrggbb: #fff is white.
  if (digits.size() == 3)
    digits = std::string{digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
  unsigned long value = std::stoul(digits, nullptr, 16);
  // Up to eight digits are read, but the value must fit in 24 bits: "#00FF0000" passes as red,
  // "#FF000080" does not. Red sits in the highest byte, so "#ff8000" is stored as 16744448.
  if (value >= 16777216UL) return false;
  color.rgb = static_cast<int32_t>(value);
  color.set = 0;
  color.colorKind = colorKindRgb;
  return true;
}

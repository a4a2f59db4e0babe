/*
 * Cuts, trims, searches, parses, re-cases and converts byte strings and UTF-16 strings, and keeps
 * lists of status messages. Integer texts with base marks go through valInteger, case mapping
 * beyond ASCII through mapCase, and comma texts through splitCommaText, so a change there reaches
 * several public functions. Search positions count from 1, with 0 for "not found", and lengths
 * count bytes or UTF-16 units, not characters. A guarded allocation that fails is recorded in the
 * program environment and reported as false. A status message enters through addStatus, which
 * takes its entry from nextEntry and, for a forwarding list, fills a second one in the global
 * list, a ring of limited size.
 */
#include "base/BasicsUnit.h"

#include <locale.h>
#include <wctype.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

#include "base/PgmSetUnit.h"
#include "base/SysEnvUnit.h"
#include "platform/Codepages.h"
#include "platform/Memory.h"

uint16_t systemAnsiCodePage = 1252;

namespace {

// All codes from 0 to 32 count as blank, so trimming also removes tabs, line ends and other
// control characters, NUL included. A no-break space is kept.
inline bool isBlank(unsigned char c) { return c <= 32; }
inline bool isBlankW(char16_t c) { return c <= 32; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is no hexadecimal digit. valInteger uses it for the smaller bases
// too and then rejects digits that are not below its base.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A guarded allocation failed: the program environment remembers it.
bool noteMemoryError() {
  getPgmSet().memoryError = true;
  return false;
}

// Clamps instead of wrapping: a size above INT32_MAX would otherwise turn into a negative or small
// position.
int32_t len32(size_t n) { return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)); }

// --- UTF-8 / UTF-16 / Windows-1252 ---------------------------------------

// Length of the UTF-8 sequence starting at p[i], 0 when it is no complete
// sequence (overlong forms and surrogates are accepted).
size_t utf8SequenceLength(const unsigned char *p, size_t length, size_t i) {
  const unsigned char lead = p[i];
  size_t n;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) n = 2;
  else if ((lead & 0xF0) == 0xE0) n = 3;
  else if ((lead & 0xF8) == 0xF0) n = 4;
  else return 0;
  // The length is tested before the continuation bytes are read, so a sequence cut off at the end
  // of the text gives 0 and nothing past the end is touched.
  if (i + n > length) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((p[i + k] & 0xC0) != 0x80) return 0;
  return n;
}

char32_t decodeUtf8Sequence(const unsigned char *p, size_t n) {
  if (n == 1) return p[0];
  // Needs an n that utf8SequenceLength returned, not 0. The shift leaves the payload bits of the
  // lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four. E2 82 AC starts with 2, becomes
  // 0x82 and ends as 0x20AC.
  char32_t cp = p[0] & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  return cp;
}

// --- Case mapping ---------------------------------------------------------

locale_t unicodeLocale() {
  // Made once, on the first call, and kept for the life of the process. It is handed to the _l
  // functions explicitly, so the locale the process itself has set plays no part. Null when
  // neither name is installed, which sends mapCase to its own rules.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

char32_t mapCase(char32_t c, bool upper) {
  if (locale_t loc = unicodeLocale())
    return static_cast<char32_t>(upper ? towupper_l(static_cast<wint_t>(c), loc)
                                       : towlower_l(static_cast<wint_t>(c), loc));
  // Without a Unicode locale: ASCII and Latin-1 letters.
  if (upper) {
    // Lower and upper case lie 32 apart in both ranges. 0xF7 and 0xD7 are the division and
    // multiplication signs, not letters; 0xFF is left out because its upper case lies outside
    // Latin-1.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  } else {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  }
  return c;
}

// Appends s mapped character by character: ASCII letters directly (the
// Unicode mapping gives them the same), other UTF-8 sequences through
// mapCase; bytes that are not UTF-8 stay.
void appendMappedCase(std::string &out, std::string_view s, bool upper) {
  // The result can differ in length from s, since a mapped character may need more or fewer bytes.
  // s must not be a view into out, because appending can move out's buffer.
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (upper && c >= 'a' && c <= 'z')
        out += static_cast<char>(c - 32);
      else if (!upper && c >= 'A' && c <= 'Z')
        out += static_cast<char>(c + 32);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t n = utf8SequenceLength(p, s.size(), i);
    if (n == 0) {  // not UTF-8: keep the byte
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    appendUtf8(out, mapCase(decodeUtf8Sequence(p + i, n), upper));
    i += n;
  }
}

std::string unicodeCase(const std::string &s, bool upper) {
  std::string out;
  out.reserve(s.size());
  appendMappedCase(out, s, upper);
  return out;
}

std::string asciiCase(const std::string &s, bool upper) {
  // One pass decides among three ways: a byte from 128 up hands the whole text to unicodeCase, a
  // text without a letter to change is returned as it is, and otherwise the change starts at the
  // first such letter. The two ASCII cases differ only in bit 0x20, so the same XOR serves both
  // directions: 0x61 ^ 0x20 = 0x41.
  const char from = upper ? 'a' : 'A';
  size_t firstLetter = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 128) return unicodeCase(s, upper);
    if (firstLetter == std::string::npos && c >= static_cast<unsigned char>(from) &&
        c <= static_cast<unsigned char>(from + 25))
      firstLetter = i;
  }
  if (firstLetter == std::string::npos) return s;
  std::string out = s;
  for (size_t i = firstLetter; i < out.size(); ++i)
    if (out[i] >= from && out[i] <= from + 25) out[i] = static_cast<char>(out[i] ^ 0x20);
  return out;
}

// --- Integer texts ----------------------------------------------------------

// Reads an integer text as the run-time library's Val does. Decimal values
// must fit the signed range of `bits`; other bases may use the unsigned range
// and wrap into it.
bool valInteger(std::string_view s, int bits, int64_t &out) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size()) {
    if (s[i] == '$') base = 16, ++i;
    else if (s[i] == '&') base = 8, ++i;
    else if (s[i] == '%') base = 2, ++i;
    else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) base = 16, i += 2;
  }
  // Nothing after the sign or the base mark is no number: "", "-", "$" and "0x" all end here.
  if (i >= s.size()) return false;
  const uint64_t signedMax = bits == 64 ? static_cast<uint64_t>(INT64_MAX) : static_cast<uint64_t>(INT32_MAX);
  const uint64_t unsignedMax = bits == 64 ? UINT64_MAX : static_cast<uint64_t>(UINT32_MAX);
  // A negative decimal may go one further than a positive one, to reach the lowest value of the
  // signed range: 2147483648 after "-" with 32 bits, but only 2147483647 without it.
  const uint64_t limit = base == 10 ? signedMax + (negative ? 1 : 0) : unsignedMax;
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const int d = hexDigitValue(s[i]);
    if (d < 0 || d >= base) return false;
    // Tested before multiplying, so value cannot overflow even with 64 bits. With limit 2147483647
    // and value 214748364, a next digit 7 passes (2147483640 / 10 = 214748364), while 8 fails
    // (2147483639 / 10 = 214748363).
    if (value > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (bits == 32) {
    // The sign is applied in unsigned arithmetic, where wrapping is defined. "$FFFFFFFF" therefore
    // reads as -1 with 32 bits but as 4294967295 with 64.
    const auto v32 = static_cast<uint32_t>(value);
    int32_t r = static_cast<int32_t>(negative ? 0u - v32 : v32);
    out = r;
  } else {
    out = static_cast<int64_t>(negative ? 0 - value : value);
  }
  return true;
}

// --- Comma texts ----------------------------------------------------------

// Splits a comma text as the general string list does: items are separated
// by commas or blanks; a double-quoted item may hold both, with "" for ".
std::vector<std::string> splitCommaText(const std::string &s) {
  std::vector<std::string> items;
  const size_t n = s.size();
  size_t i = 0;
  bool notFirst = false;
  auto skipBlanks = [&] {
    while (i < n && isBlank(static_cast<unsigned char>(s[i]))) ++i;
  };
  skipBlanks();
  while (i < n) {
    // The comma before an item is taken here and not after the previous item. So "a,,b" gives "a",
    // an empty item and "b", and a leading comma gives an empty first item. notFirst also ensures
    // progress: an empty item moves i by nothing, and the next round then steps over its comma.
    if (notFirst && i < n && s[i] == ',') ++i;
    skipBlanks();
    if (i < n) {
      if (s[i] == '"') {
        std::string item;
        size_t j = i + 1;
        while (j < n) {
          if (s[j] == '"') {
            if (j + 1 < n && s[j + 1] == '"') {
              item += '"';
              j += 2;
              continue;
            }
            break;
          }
          item += s[j++];
        }
        items.push_back(std::move(item));
        // Steps over the closing quote. When that quote is absent, j is n and i becomes n + 1,
        // which ends the outer loop just as well.
        i = j + 1;
      } else {
        size_t j = i;
        while (j < n && !isBlank(static_cast<unsigned char>(s[j])) && s[j] != ',') ++j;
        items.push_back(s.substr(i, j - i));
        i = j;
      }
    } else if (notFirst) {
      // Reached when a comma was the last thing in the text: "a," has two items, the second one
      // empty.
      items.emplace_back();
    }
    skipBlanks();
    notFirst = true;
  }
  return items;
}

// Name of a "name=value" line and whether it has one.
bool lineHasName(const std::string &line, const std::string &upperName) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  // The caller passes upperName already in upper case; only the line's side is converted here. The
  // name ends at the first "=", so a value may contain further ones.
  return upperStr(line.substr(0, eq)) == upperName;
}

// Counts the addStatus calls that had a list. An entry and its copy in the global list carry the
// same number, which ties them together.
int32_t statusSequence = 0;

// The destructor of a union does not destroy its members, so wrapping the list in one keeps it
// alive through the end of the process.
union GlobalListHolder {
  TStatusMsgList list;
  constexpr GlobalListHolder() : list() {}
  ~GlobalListHolder() {}  // never destroyed: status may still be added at exit
};
// constinit demands initialization at compile time, so the list can take messages from
// constructors of other global objects, whatever order those run in.
constinit GlobalListHolder globalListHolder;

std::string twoDigits(int v) {
  std::string r(2, '0');
  r[0] = static_cast<char>('0' + (v / 10) % 10);
  r[1] = static_cast<char>('0' + v % 10);
  return r;
}

// Gives texts such as "2024-03-05 14.07,09", with every field at a fixed width for years up to
// 9999. Milliseconds are decoded but not shown.
std::string formatStatusTime(TDateTime t) {
  int y, mo, d, h, mi, s, ms;
  decodeDate(t, y, mo, d);
  decodeTime(t, h, mi, s, ms);
  std::string year = std::to_string(y);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return year + "-" + twoDigits(mo) + "-" + twoDigits(d) + " " + twoDigits(h) + "." + twoDigits(mi) + "," +
         twoDigits(s);
}

}  // namespace

TStatusMsgList *const globalStatusList = &globalListHolder.list;

// --- Cutting and trimming -------------------------------------------------

std::string leftStr(const std::string &s, int32_t n) {
  // Counts below 1 are answered before the cast: -1 as size_t would be huge and would return the
  // whole text. The count is in bytes, so the cut may fall inside a UTF-8 sequence; cutUtf8ToBytes
  // is the one that avoids this.
  if (n <= 0) return std::string();
  if (static_cast<size_t>(n) >= s.size()) return s;
  return s.substr(0, static_cast<size_t>(n));
}

std::u16string leftStrW(const std::u16string &s, int32_t n) {
  if (n <= 0) return std::u16string();
  if (static_cast<size_t>(n) >= s.size()) return s;
  return s.substr(0, static_cast<size_t>(n));
}

std::string leftStr4(const std::string &s) { return leftStr(s, 4); }

std::string dropFirstChars(const std::string &s, int32_t n) {
  if (n <= 0) return s;
  if (static_cast<size_t>(n) >= s.size()) return std::string();
  return s.substr(static_cast<size_t>(n));
}

std::u16string dropFirstCharsW(const std::u16string &s, int32_t n) {
  if (n <= 0) return s;
  if (static_cast<size_t>(n) >= s.size()) return std::u16string();
  return s.substr(static_cast<size_t>(n));
}

void dropFirstCharsInPlace(std::string &s, int32_t n) {
  if (n < 1) return;
  if (static_cast<size_t>(n) >= s.size()) s.clear();
  else s.erase(0, static_cast<size_t>(n));
}

std::string dropFirstChar(const std::string &s) { return dropFirstChars(s, 1); }
std::u16string dropFirstCharW(const std::u16string &s) { return dropFirstCharsW(s, 1); }

// pos counts from 1, so position 3 of "abcd" gives "cd". Positions below 1 give the whole text,
// and positions past the end give an empty one.
std::string copyFromPos(const std::string &s, int32_t pos) {
  if (pos <= 1) return s;
  if (static_cast<size_t>(pos) > s.size()) return std::string();
  return s.substr(static_cast<size_t>(pos) - 1);
}

std::string_view trimView(std::string_view s) {
  size_t first = 0, last = s.size();
  while (first < last && isBlank(static_cast<unsigned char>(s[first]))) ++first;
  while (last > first && isBlank(static_cast<unsigned char>(s[last - 1]))) --last;
  return s.substr(first, last - first);
}

std::string trimStr(const std::string &s) {
  const std::string_view trimmed = trimView(s);
  if (trimmed.size() == s.size()) return s;
  return std::string(trimmed);
}

// The end is cut first, so that erasing at the front has fewer bytes to move.
void trimInPlace(std::string &s) {
  size_t last = s.size();
  while (last > 0 && isBlank(static_cast<unsigned char>(s[last - 1]))) --last;
  s.resize(last);
  size_t first = 0;
  while (first < s.size() && isBlank(static_cast<unsigned char>(s[first]))) ++first;
  s.erase(0, first);
}

std::u16string trimRightW(const std::u16string &ws) {
  size_t last = ws.size();
  while (last > 0 && isBlankW(ws[last - 1])) --last;
  return ws.substr(0, last);
}

bool hasNonBlank(const std::string &s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return !isBlank(static_cast<unsigned char>(c)); });
}

std::string blankAndTrimRight(const std::string &s) {
  std::string out;
  blankAndTrimRightInto(out, s);
  return out;
}

// A text of blanks only gives an empty result, not a single blank. text must not be a view into
// out, since out is cleared before text is copied.
void blankAndTrimRightInto(std::string &out, std::string_view text) {
  size_t last = text.size();
  while (last > 0 && isBlank(static_cast<unsigned char>(text[last - 1]))) --last;
  out.clear();
  if (last == 0) return;
  out.reserve(last + 1);
  out += ' ';
  out.append(text.data(), last);
}

std::string blankWrap(const std::string &s) { return " " + s + " "; }

// The prefix is the first argument. An empty prefix gives false, unlike std::string::starts_with.
bool startsWith(const std::string &prefix, const std::string &s) {
  return !prefix.empty() && s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// --- Case ------------------------------------------------------------------

std::string upperStr(const std::string &s) { return asciiCase(s, true); }
void appendUpperStr(std::string &out, std::string_view s) { appendMappedCase(out, s, true); }
std::string lowerStr(const std::string &s) { return asciiCase(s, false); }

// Changes ASCII letters only and so keeps every byte in its place; upperStr also maps letters
// beyond ASCII, which can change the length.
void upperStrInPlace(std::string &s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

void lowerStrInPlace(std::string &s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

// Bytes from 128 up must be identical, so two spellings that differ in the case of a non-ASCII
// letter are not equal here.
bool equalsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// --- Searching -------------------------------------------------------------

int32_t lastCharPos(char ch, const std::string &s, int32_t fromPos) {
  // A fromPos past the end starts at the last character; 0 or less skips the loop and gives 0.
  int32_t pos = std::min(fromPos, len32(s.size()));
  for (; pos >= 1; --pos)
    if (s[static_cast<size_t>(pos) - 1] == ch) return pos;
  return 0;
}

int32_t lastCharPosW(char16_t ch, const std::u16string &s, int32_t fromPos) {
  int32_t pos = std::min(fromPos, len32(s.size()));
  for (; pos >= 1; --pos)
    if (s[static_cast<size_t>(pos) - 1] == ch) return pos;
  return 0;
}

int32_t lastPos(const std::string &sub, const std::string &s, int32_t fromPos) {
  if (sub.empty() || sub.size() > s.size()) return 0;
  if (sub.size() == 1) return lastCharPos(sub[0], s, fromPos);
  // The last place where sub still fits: for "ab" in "abcab" that is 5 - 2 + 1 = 4, which matches
  // at once. With fromPos 3 the search goes down to 1. A match only has to start at or before
  // fromPos, it may end after it.
  int32_t pos = std::min(fromPos, len32(s.size() - sub.size() + 1));
  for (; pos >= 1; --pos)
    if (s.compare(static_cast<size_t>(pos) - 1, sub.size(), sub) == 0) return pos;
  return 0;
}

std::string padDigitRuns(const std::string &s) {
  std::string out;
  out.reserve(s.size() + 8);
  appendPaddedDigitRuns(out, s);
  return out;
}

// Brings each run of digits to at least seven places, so that comparing the results as text orders
// the numbers by value: "a2" becomes "a0000002" and sorts before "a0000010". Zeros already present
// count towards the seven, and longer runs stay as they are.
void appendPaddedDigitRuns(std::string &out, std::string_view s) {
  constexpr size_t width = 7;
  for (size_t i = 0; i < s.size();) {
    if (!isDigit(s[i])) {
      out += s[i++];
      continue;
    }
    size_t j = i;
    while (j < s.size() && isDigit(s[j])) ++j;
    if (j - i < width) out.append(width - (j - i), '0');
    out.append(s.substr(i, j - i));
    i = j;
  }
}

// --- Lengths ---------------------------------------------------------------

bool trySetLength(std::string &s, int64_t n) {
  // A negative length is refused without recording a memory error; only a size that cannot be had
  // sets that flag.
  if (n < 0) return false;
  try {
    // Compared in 64 bits before the cast to size_t, which could cut the number where size_t is
    // narrower.
    if (static_cast<uint64_t>(n) > s.max_size()) return noteMemoryError();
    s.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return noteMemoryError();
  } catch (const std::length_error &) {
    return noteMemoryError();
  }
  return true;
}

bool trySetLengthUtf8(std::string &s, int64_t n) { return trySetLength(s, n); }

void cutUtf8ToBytes(std::string &s, size_t maxBytes) {
  if (s.size() <= maxBytes) return;
  // s[cut] is the first byte to be dropped. While it is a continuation byte, the cut lies inside a
  // sequence and moves back to its lead byte: "a" followed by C3 A9, cut to 2 bytes, keeps only
  // "a".
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  s.resize(cut);
}

// --- Numbers ---------------------------------------------------------------

int64_t strToInt64OrMinus1(const std::string &s) {
  int64_t v;
  // A result of -1 does not tell failure from a text that really reads -1. The base marks of
  // valInteger work here too: "$10" gives 16.
  return valInteger(s, 64, v) ? v : -1;
}

uint8_t strToByteOr0(const std::string &s) {
  int64_t v;
  if (!valInteger(s, 64, v) || v < 0 || v > 255) return 0;
  return static_cast<uint8_t>(v);
}

int32_t wStrToIntOr0(const std::u16string &ws) {
  std::string narrow;
  narrow.reserve(ws.size());
  for (char16_t c : ws) {
    if (c >= 128) return 0;  // no digit or sign is outside ASCII
    narrow += static_cast<char>(c);
  }
  int64_t v;
  return valInteger(narrow, 32, v) ? static_cast<int32_t>(v) : 0;
}

int64_t strToInt64Strict(const char *p, int32_t length, bool &failed) {
  // Set first, so that each early return reports failure. Reading stops at the first character
  // that is no digit without failing, so "12ab" gives 12; blanks, "+" or a base mark in front do
  // fail.
  failed = true;
  if (p == nullptr || length < 1) return 0;
  int32_t i = 0;
  const bool negative = p[0] == '-';
  if (negative) ++i;
  const int32_t firstDigit = i;
  uint64_t value = 0;
  while (i < length && isDigit(p[i])) {
    // Nineteen digits fit an unsigned 64-bit number, so value cannot wrap before it is compared
    // with the limit below. Leading zeros count as digits too.
    if (i - firstDigit >= 19) return 0;  // 20 or more digits
    value = value * 10 + static_cast<uint64_t>(p[i] - '0');
    ++i;
  }
  if (i == firstDigit) return 0;
  const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
  if (value > limit) return 0;
  failed = false;
  // Negated while still unsigned, since the lowest 64-bit value has no positive counterpart in
  // int64_t.
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

// Trimmed text of digits and "-": a "-" at position 1 is a sign, one further
// "-" separates the first and the last number. No digit, another character
// or a second separator gives false. A part that is no number reads -1
// ("5-" gives 5 and -1).
bool parseNumberRange(const std::string &s, int64_t &first, int64_t &last, int32_t &firstLength) {
  first = 0;
  last = 0;
  firstLength = 0;
  const std::string t = trimStr(s);
  size_t separator = std::string::npos;
  bool anyDigit = false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (isDigit(t[i])) {
      anyDigit = true;
    } else if (t[i] == '-') {
      if (i == 0) continue;
      if (separator != std::string::npos) return false;
      separator = i;
    } else {
      return false;
    }
  }
  if (!anyDigit) return false;
  // Without a separator both parts are the whole text, so "5" gives 5 and 5. "-5-7" gives -5 and 7
  // with firstLength 2, as the sign belongs to the first part.
  std::string firstPart = t, lastPart = t;
  if (separator != std::string::npos) {
    firstPart = trimStr(t.substr(0, separator));
    lastPart = trimStr(t.substr(separator + 1));
  }
  firstLength = len32(firstPart.size());
  first = strToInt64OrMinus1(firstPart);
  last = strToInt64OrMinus1(lastPart);
  return true;
}

uint32_t hexToIntN(const char *p, int32_t n) {
  if (n < 1) return 0;
  // Eight digits of four bits fill the 32-bit result, so more are refused. The error value is also
  // what the valid text "FFFFFFFF" gives; a caller cannot tell the two apart.
  if (p == nullptr || n > 8) return 0xFFFFFFFFu;
  uint32_t value = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int d = hexDigitValue(p[i]);
    if (d < 0) return 0xFFFFFFFFu;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return value;
}

int32_t hexByteToInt(const char *p) {
  if (p == nullptr) return -1;
  // The second character is read only after the first proved to be a digit, so an empty
  // NUL-terminated text is not read past its end. "1F" gives 1 * 16 + 15 = 31.
  const int hi = hexDigitValue(p[0]);
  if (hi < 0) return -1;
  const int lo = hexDigitValue(p[1]);
  if (lo < 0) return -1;
  return hi * 16 + lo;
}

// --- UTF-8 and UTF-16 ------------------------------------------------------

bool isAscii(std::string_view s) {
  // The high bits of 64 bytes gathered before one test (sixteen bytes at a
  // time where the processor has it, else eight): asked of every line a
  // text file loads or saves.
  const char *p = s.data();
  const size_t n = s.size();
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= n; i += 64) {
    const auto *q = reinterpret_cast<const __m128i *>(p + i);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                     _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
    if (_mm_movemask_epi8(any) != 0) return false;
  }
#endif
  // After the SSE2 loop fewer than 64 bytes are left, so this loop does work only where that one
  // is not compiled in.
  for (; i + 64 <= n; i += 64) {
    uint64_t words[8];
    std::memcpy(words, p + i, 64);
    uint64_t any = 0;
    for (const uint64_t word : words) any |= word;
    if (any & 0x8080808080808080ull) return false;
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

bool isValidUtf8(const char *p, int64_t length) { return getUtf8Kind(p, length) != 2; }

int32_t getUtf8Kind(const char *p, int64_t length) {
  if (p == nullptr || length <= 0) return 0;
  const auto *b = reinterpret_cast<const unsigned char *>(p);
  const auto n = static_cast<size_t>(length);
  // 0 is plain ASCII or no text, 1 is valid UTF-8 with at least one longer sequence, 2 is not
  // UTF-8. The first bad byte settles the answer, while 0 and 1 need the whole text read.
  int32_t kind = 0;
  for (size_t i = 0; i < n;) {
    if (b[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t len = utf8SequenceLength(b, n, i);
    if (len == 0) return 2;
    kind = 1;
    i += len;
  }
  return kind;
}

int32_t getUtf8Kind(std::string_view s) { return getUtf8Kind(s.data(), static_cast<int64_t>(s.size())); }

std::u16string widenBytes(const std::string &s) {
  std::u16string ws(s.size(), u'\0');
  // Each byte becomes the unit of the same number, with no decoding of UTF-8. The cast keeps 0xE4
  // at 0x00E4 where char is signed; without it the sign would spread to 0xFFE4.
  for (size_t i = 0; i < s.size(); ++i) ws[i] = static_cast<unsigned char>(s[i]);
  return ws;
}

void wideToAscii(std::string &s, const char16_t *p, int32_t n) {
  s.clear();
  if (p == nullptr || n < 1) return;
  // Built apart from s, so that a unit outside ASCII leaves s empty rather than half filled.
  std::string out(static_cast<size_t>(n), '\0');
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] >= 128) return;
    out[static_cast<size_t>(i)] = static_cast<char>(p[i]);
  }
  s = std::move(out);
}

bool bytesToWide(const std::string &bytes, std::u16string &ws) {
  ws.clear();
  if (bytes.size() % 2 != 0) return false;
  if (bytes.size() < 2) return true;
  try {
    ws.resize(bytes.size() / 2);
  } catch (const std::bad_alloc &) {
    ws.clear();
    return noteMemoryError();
  }
  // The low byte comes first, whatever the byte order of the machine: 41 00 becomes 0x0041.
  for (size_t i = 0; i < ws.size(); ++i)
    ws[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                  (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return true;
}

bool utf16BytesToUtf8(std::string &s) {
  std::u16string ws;
  if (!bytesToWide(s, ws)) {
    s.clear();
    return false;
  }
  s = utf16ToUtf8(ws);
  return true;
}

std::string toUtf8Str(const std::string &s) {
  // One bad byte hands the whole text to ansiToUtf8, valid sequences included. toValidUtf8
  // converts only the bytes that do not fit.
  if (getUtf8Kind(s) != 2) return s;
  return ansiToUtf8(s);
}

std::string toValidUtf8(const std::string &s) {
  if (isValidUtf8(std::string_view(s))) return s;
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    // nextUtf8CodePoint moves i itself, and the loop depends on it doing so after a bad byte too.
    // start keeps the place, so a valid sequence is copied unchanged and a bad byte is converted
    // alone.
    if (nextUtf8CodePoint(s, i) >= 0)
      out.append(s, start, i - start);
    else
      appendUtf8(out, ansiByteToUtf16(static_cast<unsigned char>(s[start])));
  }
  return out;
}

std::u16string xmlEscapeW(const std::u16string &ws) {
  // The first pass adds up the final length, so the second fills the text without growing it:
  // "a<b" needs 1 + 4 + 1 = 6. A new escape has to be entered in both switches.
  size_t length = 0;
  for (char16_t c : ws) {
    switch (c) {
      case u'\'': length += 6; break;
      case u'>': length += 4; break;
      case u'<': length += 4; break;
      case u'&': length += 5; break;
      case u'"': length += 6; break;
      default: length += 1;
    }
  }
  std::u16string out;
  out.reserve(length);
  for (char16_t c : ws) {
    switch (c) {
      case u'\'': out += u"&apos;"; break;
      case u'>': out += u"&gt;"; break;
      case u'<': out += u"&lt;"; break;
      case u'&': out += u"&amp;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// --- Comma texts and name=value lines --------------------------------------

std::string commaQuote(const std::string &s) {
  if (s.empty()) return std::string();
  // Converted before the test for quotes, so the test sees the bytes that are written. A quote
  // inside is doubled, which splitCommaText undoes: a"b becomes "a""b".
  const std::string item = toUtf8Str(s);
  const bool quote = std::any_of(item.begin(), item.end(), [](char c) {
    return isBlank(static_cast<unsigned char>(c)) || c == '"' || c == ',';
  });
  if (!quote) return item;
  std::string out = "\"";
  for (char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string commaTextToBlanks(const std::string &s) {
  std::string out;
  for (const std::string &item : splitCommaText(s)) {
    const std::string t = trimStr(item);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

std::string commaTextToLines(const std::string &s) {
  const std::vector<std::string> items = splitCommaText(s);
  // A single item comes back without a line end, while two or more each get one: "a" stays "a",
  // and "a,b" becomes two ended lines.
  if (items.size() == 1) return items[0];
  std::string out;
  for (const std::string &item : items) {
    out += item;
    out += '\n';
  }
  return out;
}

void setValueOrDelete(std::vector<std::string> *strings, const std::string &name, const std::string &value) {
  if (strings == nullptr) return;
  const std::string upperName = upperStr(name);
  // Finds the first line with this name, ignoring case; later lines of the same name stay
  // untouched. A replaced line takes the name as it is spelled in this call.
  auto it = std::find_if(strings->begin(), strings->end(),
                         [&](const std::string &line) { return lineHasName(line, upperName); });
  if (!value.empty()) {
    if (it == strings->end()) strings->push_back(name + "=" + value);
    else *it = name + "=" + value;
  } else if (it != strings->end()) {
    strings->erase(it);
  }
}

bool markUtf8Lines(const std::vector<std::string> *strings) {
  if (strings == nullptr) return false;
  // True needs two things: no line that fails as UTF-8, and at least one with a multi-byte
  // sequence. Lines of pure ASCII alone give false.
  bool multiByte = false;
  for (const std::string &line : *strings) {
    if (line.empty()) continue;
    const int32_t kind = getUtf8Kind(line);
    if (kind == 2) return false;
    if (kind == 1) multiByte = true;
  }
  return multiByte;
}

void convertLinesToUtf8(std::vector<std::string> *strings) {
  if (strings == nullptr) return;
  for (std::string &line : *strings)
    if (getUtf8Kind(line) == 2) line = ansiToUtf8(line);
}

// --- Growing UTF-16 text ---------------------------------------------------

void TLongUnicodeString::add(const std::u16string &ws) {
  if (ws.empty()) return;
  const auto length = len32(ws.size());
  // used counts the units that hold text, capacity the size of buffer. The sum is formed in 64
  // bits so that it cannot overflow, and growStep adds spare room, so that short additions do not
  // each resize the buffer.
  if (static_cast<int64_t>(used) + length > capacity) {
    capacity = capacity + length + growStep;
    buffer.resize(static_cast<size_t>(capacity));
  }
  std::copy(ws.begin(), ws.end(), buffer.begin() + used);
  used += length;
}

void TLongUnicodeString::addBytes(const void *p, int32_t byteCount) {
  if (p == nullptr || byteCount < 2) return;
  // An odd last byte is ignored. The bytes are joined low byte first below, so p needs no
  // particular alignment.
  const int32_t units = byteCount / 2;
  if (static_cast<int64_t>(used) + units > capacity) {
    capacity = capacity + units + growStep;
    buffer.resize(static_cast<size_t>(capacity));
  }
  const auto *b = static_cast<const unsigned char *>(p);
  for (int32_t i = 0; i < units; ++i)
    buffer[static_cast<size_t>(used + i)] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  used += units;
}

void TLongUnicodeString::dropLast(int32_t n) {
  // Only the count moves back, not below 0; the dropped units stay in buffer until later text
  // overwrites them or getText cuts them off.
  if (n > 0) used = std::max(0, used - n);
}

std::u16string TLongUnicodeString::getText() {
  // Cuts off the spare room so that buffer is exactly the text. capacity has to follow, or the
  // next add would write past the shortened buffer.
  buffer.resize(static_cast<size_t>(used));
  capacity = used;
  return buffer;
}

void TLongUnicodeString::clear() {
  buffer.clear();
  buffer.shrink_to_fit();
  used = 0;
  capacity = 0;
}

// --- Status messages -------------------------------------------------------

const TStatusEntry *TStatusMsgList::get(int32_t index) const {
  if (index < 0 || index >= count()) return nullptr;
  // Index 0 is the oldest entry. In a full ring of 5 slots with head_ at 2, index 4 is slot (2 +
  // 4) % 5 = 1, the newest.
  return entries_[(head_ + static_cast<size_t>(index)) % entries_.size()].get();
}

void TStatusMsgList::addStatus(TStatusMsgList *list, int32_t level, TStandardResult code, const std::string &where,
                               const std::string &message, const std::string &data) {
  if (list == nullptr) return;
  const int32_t sequence = ++statusSequence;
  const TDateTime time = sysNow();
  // Sets the fields anew each time, because an entry of the full global list still holds the
  // message it carried before.
  auto fill = [&](TStatusEntry &entry, TStatusMsgList *owner) {
    entry.list = owner;
    entry.sequence = sequence;
    entry.time = time;
    entry.where = where;
    entry.message = message;
    entry.data = data;
    entry.level = level;
    entry.code = code;
  };
  // The second test keeps the global list from forwarding to itself, which would enter the message
  // twice.
  if (list->forwardToGlobal && list != globalStatusList) {
    fill(globalStatusList->nextEntry(), globalStatusList);
    globalStatusList->maxLevel = std::max(globalStatusList->maxLevel, level);
  }
  fill(list->nextEntry(), list);
  // maxLevel only rises here; it keeps the highest level even after the entry that caused it has
  // been overwritten in the ring.
  list->maxLevel = std::max(list->maxLevel, level);
}

namespace {

// The block of the global list's entries, room for all of them; null until
// its first entry, or when the system gave no room.
TStatusEntry *globalEntryBlock = nullptr;

}  // namespace

// Entries built inside the block were made with placement new, so only their destructor may run;
// delete would hand the allocator an address it never gave out. Entries outside the block came
// from plain new and are deleted.
void TStatusMsgList::TEntryRelease::operator()(TStatusEntry *entry) const {
  // (std::less: an order defined for pointers into different blocks too.)
  const std::less<const TStatusEntry *> before;
  if (globalEntryBlock && !before(entry, globalEntryBlock) && before(entry, globalEntryBlock + kMaxGlobalEntries))
    entry->~TStatusEntry();
  else
    delete entry;
}

TStatusEntry &TStatusMsgList::nextEntry() {
  if (this != globalStatusList) {
    entries_.emplace_back(new TStatusEntry());
    return *entries_.back();
  }
  const size_t count = entries_.size();
  if (count < static_cast<size_t>(kMaxGlobalEntries)) {
    // Every flush and save adds an entry, so the global list fills to its
    // limit within a long run (a time-travel replay adds tens of thousands
    // in a row). Its entries are placed side by side in one block taken
    // at the first, on huge pages where the system gives them: filling it
    // then costs a few page faults instead of one per 4 KB, which on a
    // virtual machine costs tens of microseconds each.
    if (count == 0) {
      // A block taken earlier is used again if the list has become empty in between; it is not
      // given back here.
      if (!globalEntryBlock)
        globalEntryBlock = static_cast<TStatusEntry *>(takeLastingRoom(sizeof(TStatusEntry) * kMaxGlobalEntries));
      entries_.reserve(static_cast<size_t>(kMaxGlobalEntries));
    }
    // The entry is built in the slot with the same number as its place in entries_, so each slot
    // is used once while the list fills. Without a block the entry is allocated by itself.
    entries_.emplace_back(globalEntryBlock ? new (globalEntryBlock + count) TStatusEntry() : new TStatusEntry());
    return *entries_.back();
  }
  // The oldest entry is filled again in place: a full list adds one on
  // every flush and save, so this spares an allocation each time.
  TStatusEntry &entry = *entries_[head_];
  // The slot after the one just reused now holds the oldest entry, which keeps get in order of
  // age. The caller has to fill the returned entry, as it still holds the old message.
  head_ = (head_ + 1) % entries_.size();
  // The entry filled next is needed at the next flush, which may come after
  // much other work (and, where the block was refused, it lies far from
  // this one): it is asked for from memory now.
  const char *next = reinterpret_cast<const char *>(entries_[head_].get());
  // One request per 64 bytes covers the whole entry; the argument 1 announces a write.
  for (size_t at = 0; at < sizeof(TStatusEntry); at += 64) __builtin_prefetch(next + at, 1);
  return entry;
}

void TStatusMsgList::addResult(TStatusMsgList *list, int32_t level, TStandardResult code, const std::string &where) {
  addStatus(list, level, code, where, std::string(), std::string());
}

int32_t TStatusMsgList::dumpTo(const TStatusMsgList *list, std::vector<std::string> *strings,
                               std::vector<const TStatusEntry *> *objects) {
  if (list == nullptr || strings == nullptr) return 0;
  // The pointers put into objects still belong to the list. One that points into the full global
  // list shows a different message once its entry is filled again.
  strings->reserve(strings->size() + list->entries_.size());
  if (objects) objects->reserve(objects->size() + list->entries_.size());
  for (int32_t i = 0; i < list->count(); ++i) {
    const TStatusEntry *entry = list->get(i);
    strings->push_back(formatStatusTime(entry->time) + "  " + entry->where + ": " + getResultText(entry->code) +
                       " " + entry->message + " " + entry->data);
    if (objects) objects->push_back(entry);
  }
  return list->count();
}

char *writeWideDecimal(char *to, int64_t value) {
  // (Through a buffer of its own: the caller's room may be shorter than the
  // widest number's.)
  char text[20];
  // The widest number, -9223372036854775808, has exactly 20 characters, so to_chars cannot run out
  // of room. No NUL is written; the returned end marks where the text stops.
  const size_t n = size_t(std::to_chars(text, text + sizeof text, value).ptr - text);
  std::memcpy(to, text, n);
  return to + n;
}

#pragma once
// Small text routines used throughout the program, a growing UTF-16 text
// buffer, UTF-8 and number tests, and the status-message list.
//
// 8-bit strings are std::string holding UTF-8 (raw bytes where a routine says
// so); wide strings are std::u16string. Positions are 1-based and count bytes
// of an 8-bit string and UTF-16 units of a wide string. A blank is any
// character with a code of 32 or less. No routine throws.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorUnit.h"
#include "base/OwnedObjectUnit.h"
#include "platform/RtlDate.h"

// The "system ANSI code page": Windows-1252 on every machine.
extern uint16_t systemAnsiCodePage;

// --- Cutting and trimming -------------------------------------------------

std::string leftStr(const std::string &s, int32_t n);        // n <= 0: ""; n >= length: s
std::u16string leftStrW(const std::u16string &s, int32_t n);
std::string leftStr4(const std::string &s);                  // the year part of "yyyy-mm"
std::string dropFirstChars(const std::string &s, int32_t n); // n <= 0: s; n >= length: ""
std::u16string dropFirstCharsW(const std::u16string &s, int32_t n);
void dropFirstCharsInPlace(std::string &s, int32_t n);
std::string dropFirstChar(const std::string &s);
std::u16string dropFirstCharW(const std::u16string &s);
std::string copyFromPos(const std::string &s, int32_t pos);  // pos <= 1: s; pos > length: ""

std::string trimStr(const std::string &s);
std::string_view trimView(std::string_view s);  // blanks and control characters off both ends
void trimInPlace(std::string &s);
std::u16string trimRightW(const std::u16string &ws);
bool hasNonBlank(const std::string &s);
std::string blankAndTrimRight(const std::string &s);  // " " + s without trailing blanks; "" when all blank
// blankAndTrimRight of text written into out (its memory kept), for loops
// that fill many cells.
void blankAndTrimRightInto(std::string &out, std::string_view text);
std::string blankWrap(const std::string &s);          // " " + s + " "
bool startsWith(const std::string &prefix, const std::string &s);  // false for an empty prefix

// --- Case ------------------------------------------------------------------

// ASCII letters directly; a text with any byte of 128 or above goes whole
// through the Unicode case mapping (bytes that are not valid UTF-8 stay).
std::string upperStr(const std::string &s);
// upperStr(s) appended to out, without a string of its own (for loops that
// make many keys).
void appendUpperStr(std::string &out, std::string_view s);
std::string lowerStr(const std::string &s);
// ASCII letters only; bytes of 128 and above stay as they are.
void upperStrInPlace(std::string &s);
void lowerStrInPlace(std::string &s);
// Same length and the same bytes but for the case of ASCII letters; bytes of
// 128 and above must match exactly.
bool equalsNoCaseAscii(std::string_view a, std::string_view b);

// --- Searching -------------------------------------------------------------

// Last position at or before fromPos (cut to the length) holding ch; 0 when none.
int32_t lastCharPos(char ch, const std::string &s, int32_t fromPos);
int32_t lastCharPosW(char16_t ch, const std::u16string &s, int32_t fromPos);
// Last position at or before fromPos at which sub stands in s; 0 when none.
int32_t lastPos(const std::string &sub, const std::string &s, int32_t fromPos);

// Every run of decimal digits padded on the left with "0" to 7 digits
// (longer runs stay): the key that sorts "Door 5" before "Door 12".
std::string padDigitRuns(const std::string &s);
// padDigitRuns(s) appended to out.
void appendPaddedDigitRuns(std::string &out, std::string_view s);

// --- Lengths ---------------------------------------------------------------

// Sets the length (new bytes are 0); false for n < 0 or when memory runs out.
bool trySetLength(std::string &s, int64_t n);
bool trySetLengthUtf8(std::string &s, int64_t n);
// Cuts UTF-8 text to at most maxBytes bytes, never inside a character.
void cutUtf8ToBytes(std::string &s, size_t maxBytes);

// --- Numbers ---------------------------------------------------------------

// Integer texts as the run-time library reads them: optional leading blanks,
// an optional sign, decimal digits, or "$"/"0x" hexadecimal, "&" octal and
// "%" binary digits; nothing may follow.
int64_t strToInt64OrMinus1(const std::string &s);   // -1 when not a valid number
uint8_t strToByteOr0(const std::string &s);         // 0 unless a valid number 0..255
int32_t wStrToIntOr0(const std::u16string &ws);     // 0 unless a valid 32-bit number
// Optional "-" and 1 to 19 digits; reading stops at the first non-digit.
// failed (and 0) for a null pointer, length < 1, no digit, 20 or more digits
// or an overflow.
int64_t strToInt64Strict(const char *p, int32_t length, bool &failed);
// "3-7", "-5", "5-": see the source for the exact rules.
bool parseNumberRange(const std::string &s, int64_t &first, int64_t &last, int32_t &firstLength);
// Exactly n hexadecimal digits (n <= 8); 0 for n < 1; 0xFFFFFFFF for a null
// pointer, n > 8 or a character that is no hexadecimal digit.
uint32_t hexToIntN(const char *p, int32_t n);
int32_t hexByteToInt(const char *p);  // two hex digits: 0..255, else -1

#if defined(__x86_64__) && defined(__GNUC__)
// Whether the processor has the 512-bit byte instructions, asked once for
// every scanner that takes them.
inline bool cpuHasWideByteOps() {
  static const bool wide = __builtin_cpu_supports("avx512bw") != 0;
  return wide;
}
#endif

// A text of 1 to 18 plain digits (which cannot overflow) as its number:
// the usual id, class and count, read at once; false for any other text,
// which the caller reads the general way.
inline bool plainDigits(std::string_view text, int64_t &value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// Decimal texts written in place, where tens of thousands of ids a run are
// written into lines: two digits at a time from a table.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of v (below 10000) at `to`, without leading zeros; their end.
[[gnu::always_inline]] inline char *writeUpTo4Digits(char *to, uint32_t v) {
  if (v < 10) {
    *to = char('0' + v);
    return to + 1;
  }
  if (v < 100) {
    std::memcpy(to, kDigitPairs + 2 * v, 2);
    return to + 2;
  }
  const uint32_t high = v / 100, low = v - 100 * high;
  if (v < 1000) {
    *to++ = char('0' + high);
  } else {
    std::memcpy(to, kDigitPairs + 2 * high, 2);
    to += 2;
  }
  std::memcpy(to, kDigitPairs + 2 * low, 2);
  return to + 2;
}

// writeDecimal of a negative number or one of more than eight digits.
char *writeWideDecimal(char *to, int64_t value);

// The decimal text of value at `to` (room for 20 bytes); its end. A number
// of up to eight digits, as ids are, is written four digits at a time.
[[gnu::always_inline]] inline char *writeDecimal(char *to, int64_t value) {
  // (Other numbers in a call of their own: the usual one needs no room on
  // the stack.)
  if (value < 0 || value > 99999999) [[unlikely]] return writeWideDecimal(to, value);
  const auto v = uint32_t(value);
  if (v < 10000) return writeUpTo4Digits(to, v);
  const uint32_t high = v / 10000, low = v - 10000 * high, lowHigh = low / 100;
  to = writeUpTo4Digits(to, high);
  std::memcpy(to, kDigitPairs + 2 * lowHigh, 2);
  std::memcpy(to + 2, kDigitPairs + 2 * (low - 100 * lowHigh), 2);
  return to + 4;
}

// Scanners that mark bytes of a line in 64-bit words (a bit per byte): the
// first marked place at or after `from`, or n when there is none before n.
inline size_t nextMarkedPlace(const uint64_t *marks, size_t words, size_t from, size_t n) {
  size_t word = from / 64;
  if (word >= words) return n;
  uint64_t bits = marks[word] & (~uint64_t(0) << (from % 64));
  while (bits == 0) {
    if (++word >= words) return n;
    bits = marks[word];
  }
  const size_t at = word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
  return at < n ? at : n;
}

// --- UTF-8 and UTF-16 ------------------------------------------------------

bool isAscii(std::string_view s);
// Complete sequences of 1 to 4 bytes (overlong forms and surrogates accepted).
bool isValidUtf8(const char *p, int64_t length);
// 0 pure ASCII, 1 valid UTF-8 with a multi-byte sequence, 2 not valid UTF-8.
int32_t getUtf8Kind(const char *p, int64_t length);
int32_t getUtf8Kind(std::string_view s);

std::u16string widenBytes(const std::string &s);  // byte b -> character b
// n UTF-16 units copied as bytes; "" when any is 128 or above, p is null or n < 1.
void wideToAscii(std::string &s, const char16_t *p, int32_t n);
// The bytes as UTF-16 little-endian. Odd count: false and "". Fewer than 2: true and "".
bool bytesToWide(const std::string &bytes, std::u16string &ws);
// s read as UTF-16 little-endian, replaced by UTF-8; odd count: false and "".
bool utf16BytesToUtf8(std::string &s);
// s when it is valid UTF-8; otherwise its bytes read as Windows-1252.
std::string toUtf8Str(const std::string &s);
// s as well-formed UTF-8: its well-formed sequences stay, every other byte
// is read as Windows-1252 (raw text of older files and other programs).
std::string toValidUtf8(const std::string &s);
// Apostrophe, ">", "<", "&", double quote as "&apos;", "&gt;", "&lt;", "&amp;", "&quot;".
std::u16string xmlEscapeW(const std::u16string &ws);

// --- Comma texts and name=value lines --------------------------------------

// s as one item of a comma text (quoted when it holds a blank, a comma or a
// double quote); "" for "".
std::string commaQuote(const std::string &s);
// Items of a comma text, trimmed; the non-empty ones joined with one blank.
std::string commaTextToBlanks(const std::string &s);
// The single item itself, or every item followed by "\n".
std::string commaTextToLines(const std::string &s);
// Lines "name=value" (names compared ignoring case): a non-empty value sets
// the line of that name (appended when missing), an empty value deletes it.
void setValueOrDelete(std::vector<std::string> *strings, const std::string &name, const std::string &value);
// Lines carry no code-page mark here: this answers whether the non-empty
// lines would all be taken as UTF-8 (all valid, at least one multi-byte).
bool markUtf8Lines(const std::vector<std::string> *strings);
// Every line that is not valid UTF-8 is converted from Windows-1252.
void convertLinesToUtf8(std::vector<std::string> *strings);

// --- Growing UTF-16 text ---------------------------------------------------

class TLongUnicodeString {
 public:
  std::u16string buffer;   // storage; only the first `used` units count
  int32_t used = 0;
  int32_t capacity = 0;
  int32_t growStep = 30000;

  void add(const std::u16string &ws);
  // The bytes taken as UTF-16 units (an odd last byte is dropped).
  void addBytes(const void *p, int32_t byteCount);
  void dropLast(int32_t n);  // used lowered by n, not below 0
  std::u16string getText();  // cuts the buffer to `used` and returns it
  void clear();
};

// --- Status messages -------------------------------------------------------

class TStatusMsgList;

class TStatusEntry : public TObject {
 public:
  TStatusMsgList *list = nullptr;  // the list it was added to
  int32_t sequence = 0;            // running number over all lists since start
  TDateTime time = 0;              // local time when added
  std::string where;
  std::string message;
  std::string data;
  int32_t level = 0;               // higher is more severe
  TStandardResult code = rOk;
};

// An owning list of status entries.
class TStatusMsgList {
 public:
  // globalStatusList keeps at most this many entries: every flush and save
  // adds one, so a long run would otherwise grow without end. Beyond the
  // limit the oldest entries are dropped; maxLevel and the running numbers
  // are unaffected.
  static constexpr int32_t kMaxGlobalEntries = 10000;

  int32_t maxLevel = 0;          // highest level added so far
  bool forwardToGlobal = true;   // every entry is also added to globalStatusList

  constexpr TStatusMsgList() = default;
  TStatusMsgList(const TStatusMsgList &) = delete;
  TStatusMsgList &operator=(const TStatusMsgList &) = delete;

  int32_t count() const { return static_cast<int32_t>(entries_.size()); }
  // The entry at index, nullptr out of range.
  const TStatusEntry *get(int32_t index) const;

  // Adds an entry (and its copy to globalStatusList); nothing for a null list.
  static void addStatus(TStatusMsgList *list, int32_t level, TStandardResult code, const std::string &where,
                        const std::string &message, const std::string &data);
  static void addResult(TStatusMsgList *list, int32_t level, TStandardResult code, const std::string &where);
  // Appends one line per entry, "yyyy-mm-dd hh.nn,ss  where: code-text message data",
  // and, when objects is given, the entry beside it. Returns the number of
  // entries; 0 for a null list or null strings.
  static int32_t dumpTo(const TStatusMsgList *list, std::vector<std::string> *strings,
                        std::vector<const TStatusEntry *> *objects = nullptr);

 private:
  // The entry to fill for the next message: a new one at the end, or, when
  // the global list is full, its oldest one.
  TStatusEntry &nextEntry();
  // The entries of the global list stand side by side in one block made
  // at its first entry (never given back); they are destroyed in place.
  // Any other entry has memory of its own.
  struct TEntryRelease {
    void operator()(TStatusEntry *entry) const;
  };
  // Once the global list is full, entries_ is a ring: a new entry replaces
  // the oldest one, at head_, which then moves on. Entry index i is at
  // (head_ + i) mod size; head_ stays 0 until the list is full.
  std::vector<std::unique_ptr<TStatusEntry, TEntryRelease>> entries_;
  size_t head_ = 0;
};

// The program-wide status list; exists for the whole run.
extern TStatusMsgList *const globalStatusList;

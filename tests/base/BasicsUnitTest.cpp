/*
 * Runs the basic string, number, encoding and line-list helpers, the growing UTF-16 buffer and the
 * status lists against tables of inputs and expected results. Variants of one operation, such as
 * copying, in-place, appending and wide-character forms, share a table where they must agree.
 * Output variables often start with leftover content, so a helper that fails to overwrite them is
 * noticed. The status list tests share the global list and a settable clock, and therefore count
 * global entries relative to what is already there or fill the list beyond its limit.
 */
#include <cstring>

#include "base/BasicsUnit.h"
#include "base/PgmSetUnit.h"
#include "tests/support/TestSupport.h"

namespace {
struct StrCase {
  std::string input;
  std::string expected;
};
}  // namespace

// leftStr and dropFirstChars take a count, copyFromPos a position counted from 1: with 2, "abc"
// gives "ab", "c" and "bc". Zero and negative numbers cut nothing off for the latter two and give
// an empty left part; numbers past the end are allowed.
TEST(BasicsCut, LeftDropAndCopyFromPos) {
  struct Case {
    const char *s;
    int32_t n;
    const char *left, *dropped, *fromPos;
  };
  const Case cases[] = {
      {"abc", 0, "", "abc", "abc"}, {"abc", -2, "", "abc", "abc"}, {"abc", 1, "a", "bc", "abc"},
      {"abc", 2, "ab", "c", "bc"},  {"abc", 3, "abc", "", "c"},    {"abc", 5, "abc", "", ""},
      {"", 1, "", "", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(leftStr(c.s, c.n), c.left) << c.s << " " << c.n;
    EXPECT_EQ(dropFirstChars(c.s, c.n), c.dropped) << c.s << " " << c.n;
    EXPECT_EQ(copyFromPos(c.s, c.n), c.fromPos) << c.s << " " << c.n;
    std::string inPlace = c.s;
    dropFirstCharsInPlace(inPlace, c.n);
    EXPECT_EQ(inPlace, c.dropped);
    EXPECT_EQ(leftStrW(widenBytes(c.s), c.n), widenBytes(c.left));
    EXPECT_EQ(dropFirstCharsW(widenBytes(c.s), c.n), widenBytes(c.dropped));
  }
  EXPECT_EQ(leftStr4("2024-03"), "2024");
  EXPECT_EQ(leftStr4("202"), "202");
  EXPECT_EQ(dropFirstChar("x"), "");
  EXPECT_EQ(dropFirstChar("xy"), "y");
  // The escape takes exactly four hex digits, so the text is ä followed by b, and one UTF-16 unit
  // is dropped.
  EXPECT_EQ(dropFirstCharW(u"\u00e4b"), u"b");
}

// The zero character counts as blank as well, which is why that input is built with an explicit
// length: a plain literal would end at its first zero.
TEST(BasicsTrim, BlanksAreAllCodesUpTo32) {
  const StrCase cases[] = {
      {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta\r\n", "a"}, {std::string("\0x\x1f", 3), "x"}, {"ab", "ab"},
  };
  for (const StrCase &c : cases) {
    EXPECT_EQ(trimStr(c.input), c.expected);
    std::string s = c.input;
    trimInPlace(s);
    EXPECT_EQ(s, c.expected);
    // A text has a non-blank exactly when trimming leaves something.
    EXPECT_EQ(hasNonBlank(c.input), !c.expected.empty());
  }
  EXPECT_EQ(trimRightW(u" a \t "), u" a");
  EXPECT_EQ(trimRightW(u"  "), u"");
  // Trailing blanks and control characters go, one blank comes in front;
  // the "Into" form overwrites what out held.
  const std::pair<std::string, std::string> trimmed[] = {
      {"x  ", " x"}, {" \t", ""}, {"", ""}, {" a b\r\n", "  a b"}, {"\x01", ""}, {"\x7F", " \x7F"},
      {"T\xC3\xBCr\x1F", " T\xC3\xBCr"}, {std::string(40, 'k') + " ", " " + std::string(40, 'k')}};
  // An input of blanks alone stays empty and gets no leading blank. Code 127 lies above 32, so it
  // is kept.
  for (const auto &[input, expected] : trimmed) {
    EXPECT_EQ(blankAndTrimRight(input), expected) << input;
    std::string into = "left over";
    blankAndTrimRightInto(into, input);
    EXPECT_EQ(into, expected) << input;
  }
  // blankWrap makes no exception for empty text: one blank on either side gives two.
  EXPECT_EQ(blankWrap(""), "  ");
  EXPECT_EQ(blankWrap("a"), " a ");
}

// The first argument is the beginning looked for and the second the text it is looked for in. Case
// counts, and an empty beginning matches nothing here.
TEST(BasicsCompare, StartsWith) {
  EXPECT_TRUE(startsWith("Do", "Door"));
  EXPECT_FALSE(startsWith("do", "Door"));
  EXPECT_FALSE(startsWith("", "Door"));
  EXPECT_FALSE(startsWith("Doors", "Door"));
}

TEST(BasicsCase, AsciiDirectUnicodeWhole) {
  // Some literals are split because a hex escape swallows each hex digit that follows: without the
  // split, the e after \x9f would become part of the escape.
  const StrCase upper[] = {
      {"door 12", "DOOR 12"},
      {"DOOR", "DOOR"},
      {"t\xc3\xbcr \xc3\xa4", "T\xc3\x9cR \xc3\x84"},   // tür ä
      {"stra\xc3\x9f" "e", "STRA\xc3\x9f" "E"},          // ß has no single upper-case letter
      {"caf\xc3\xa9 \xce\xb1", "CAF\xc3\x89 \xce\x91"},  // é, Greek alpha
      {"a\xff" "b", "A\xff" "B"},                        // a stray byte stays
  };
  for (const StrCase &c : upper) {
    EXPECT_EQ(upperStr(c.input), c.expected) << c.input;
    // The append form leaves what stands before it and adds the same text.
    std::string out = "x";
    appendUpperStr(out, c.input);
    EXPECT_EQ(out, "x" + c.expected) << c.input;
  }
  EXPECT_EQ(lowerStr("T\xc3\x9cR Ab"), "t\xc3\xbcr ab");
  EXPECT_EQ(lowerStr("DOOR 12"), "door 12");

  std::string s = "m\xc3\xa4x a";
  // Unlike upperStr, which turns ä (C3 A4) into Ä (C3 84), the in-place form leaves the bytes of ä
  // alone, so the length can't change.
  upperStrInPlace(s);
  EXPECT_EQ(s, "M\xc3\xa4X A");  // only ASCII letters
  lowerStrInPlace(s);
  EXPECT_EQ(s, "m\xc3\xa4x a");
}

TEST(BasicsCase, EqualsNoCaseAsciiFoldsOnlyAsciiLetters) {
  EXPECT_TRUE(equalsNoCaseAscii("Door 12@Host", "dOOR 12@hOST"));
  EXPECT_TRUE(equalsNoCaseAscii("", ""));
  EXPECT_FALSE(equalsNoCaseAscii("Door", "Doors"));
  EXPECT_FALSE(equalsNoCaseAscii("@[", "`{"));                        // one bit apart, but no letters
  EXPECT_FALSE(equalsNoCaseAscii("T\xc3\xbcr", "T\xc3\x9cR"));  // tür, TÜR: bytes above 127 must match
}

// Positions count from 1, and 0 means not found. fromPos limits where a match may start, not where
// it ends: "bc" in "abc" is found at 2 with fromPos 2, while "ab" in "abxab" with fromPos 3 falls
// back from 4 to 1. An empty search text is never found here.
TEST(BasicsSearch, LastCharPosAndLastPos) {
  struct Case {
    const char *sub, *s;
    int32_t fromPos, expected;
  };
  const Case cases[] = {
      {"/", "a/b/c", 100, 4}, {"/", "a/b/c", 3, 2},   {"/", "a/b/c", 1, 0},     {"x", "abc", 3, 0},
      {"ab", "abxab", 99, 4}, {"ab", "abxab", 4, 4},  {"ab", "abxab", 3, 1},    {"ab", "abxab", 0, 0},
      {"", "abc", 3, 0},      {"abcd", "abc", 9, 0},  {"bc", "abc", 2, 2},
  };
  for (const Case &c : cases) EXPECT_EQ(lastPos(c.sub, c.s, c.fromPos), c.expected) << c.sub << " in " << c.s;
  EXPECT_EQ(lastCharPos('.', "a.b.c", 99), 4);
  EXPECT_EQ(lastCharPosW(u'.', u"a.b.c", 3), 2);
  EXPECT_EQ(lastCharPosW(u'.', u"abc", 3), 0);
}

// Digit runs are filled with zeros to seven places so that text order follows number order. 12
// becomes 0000012, while runs of seven or more digits stay as they are.
TEST(BasicsSortKey, PadDigitRuns) {
  const StrCase cases[] = {
      {"Key 12a3", "Key 0000012a0000003"},
      {"123456789", "123456789"},
      {"1234567", "1234567"},
      {"Door", "Door"},
      {"", ""},
      {"7", "0000007"},
  };
  for (const StrCase &c : cases) {
    EXPECT_EQ(padDigitRuns(c.input), c.expected);
    std::string out = "9";
    appendPaddedDigitRuns(out, c.input);
    EXPECT_EQ(out, "9" + c.expected) << "a digit before the appended text starts no run of it";
  }
  // Unpadded, "Door 12" would sort before "Door 5", because 1 is less than 5.
  EXPECT_LT(padDigitRuns("Door 5"), padDigitRuns("Door 12"));
}

// These readers take the whole text or nothing: leading blanks, a sign and the hex prefixes $ and
// 0x are accepted, a trailing blank or letter is not. The byte reader also gives 0 for values
// outside 0 to 255, such as 256 and -3.
TEST(BasicsNumbers, RunTimeLibraryIntegerTexts) {
  struct Case {
    const char *s;
    int64_t asInt64;
    int asByte;
  };
  const Case cases[] = {
      {"42", 42, 42},      {" 7", 7, 7},        {"-3", -3, 0},        {"+8", 8, 8},      {"255", 255, 255},
      {"256", 256, 0},     {"$ff", 255, 255},   {"0x10", 16, 16},     {"12a", -1, 0},    {"", -1, 0},
      {"-", -1, 0},        {"7 ", -1, 0},       {"9223372036854775807", INT64_MAX, 0},
      {"9223372036854775808", -1, 0},           {"-9223372036854775808", INT64_MIN, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(strToInt64OrMinus1(c.s), c.asInt64) << c.s;
    EXPECT_EQ(strToByteOr0(c.s), c.asByte) << c.s;
  }
  EXPECT_EQ(wStrToIntOr0(u"-2147483648"), INT32_MIN);
  // One above the largest 32-bit value: it gives 0 instead of wrapping to a negative number.
  EXPECT_EQ(wStrToIntOr0(u"2147483648"), 0);
  EXPECT_EQ(wStrToIntOr0(u"\uff11"), 0);  // a full-width digit is no digit
  EXPECT_EQ(wStrToIntOr0(u"123"), 123);
}

// This reader stops at the first character that is no digit, so "12ab" gives 12, but it needs at
// least one digit. The digit count is limited too: twenty digits fail even when the value is 1.
TEST(BasicsNumbers, StrToInt64Strict) {
  struct Case {
    const char *s;
    int64_t value;
    bool failed;
  };
  const Case cases[] = {
      {"12ab", 12, false},
      {"-", 0, true},
      {"", 0, true},
      {"x1", 0, true},
      {"-42", -42, false},
      {"9223372036854775807", INT64_MAX, false},
      {"-9223372036854775808", INT64_MIN, false},
      {"9223372036854775808", 0, true},
      {"12345678901234567890", 0, true},  // 20 digits
      {"00000000000000000001", 0, true},  // 20 digits even with leading zeros
  };
  for (const Case &c : cases) {
    bool failed = false;
    EXPECT_EQ(strToInt64Strict(c.s, static_cast<int32_t>(std::strlen(c.s)), failed), c.value) << c.s;
    EXPECT_EQ(failed, c.failed) << c.s;
  }
  bool failed = false;
  EXPECT_EQ(strToInt64Strict(nullptr, 3, failed), 0);
  EXPECT_TRUE(failed);
  // failed is still true from the null call, so success must reset it.
  EXPECT_EQ(strToInt64Strict("1234", 2, failed), 12);  // only the given length is read
  EXPECT_FALSE(failed);
}

// "5-" is an open range, reported with last = -1. A leading minus is a sign, so "-5" is the single
// number -5, and "-5-7" runs from -5 to 7. firstLength counts the characters of the first number
// with its sign but without blanks: 2 for "-5" and for " 12 ".
TEST(BasicsNumbers, ParseNumberRange) {
  struct Case {
    const char *s;
    bool ok;
    int64_t first, last;
    int32_t firstLength;
  };
  const Case cases[] = {
      {"3-7", true, 3, 7, 1},      {"-5", true, -5, -5, 2},   {"5-", true, 5, -1, 1},
      {" 12 ", true, 12, 12, 2},   {"10-200", true, 10, 200, 2},
      {"1-2-3", false, 0, 0, 0},   {"1 2", false, 0, 0, 0},   {"a", false, 0, 0, 0},
      {"-", false, 0, 0, 0},       {"", false, 0, 0, 0},      {"-5-7", true, -5, 7, 2},
  };
  for (const Case &c : cases) {
    // The outputs start at 99 to show that a refused text sets them to 0.
    int64_t first = 99, last = 99;
    int32_t firstLength = 99;
    EXPECT_EQ(parseNumberRange(c.s, first, last, firstLength), c.ok) << c.s;
    EXPECT_EQ(first, c.first) << c.s;
    EXPECT_EQ(last, c.last) << c.s;
    EXPECT_EQ(firstLength, c.firstLength) << c.s;
  }
}

// hexToIntN reports failure as FFFFFFFF, for a bad digit, a null pointer or more than eight
// digits; zero digits give 0. hexByteToInt can use -1, which no byte value reaches.
TEST(BasicsNumbers, HexDigits) {
  EXPECT_EQ(hexToIntN("1A", 2), 26u);
  EXPECT_EQ(hexToIntN("ff", 2), 255u);
  EXPECT_EQ(hexToIntN("1G", 2), 0xFFFFFFFFu);
  EXPECT_EQ(hexToIntN("123456789", 9), 0xFFFFFFFFu);
  EXPECT_EQ(hexToIntN(nullptr, 2), 0xFFFFFFFFu);
  EXPECT_EQ(hexToIntN("1A", 0), 0u);
  EXPECT_EQ(hexToIntN("DEADBEEF", 8), 0xDEADBEEFu);
  EXPECT_EQ(hexToIntN("1AZZ", 2), 26u);  // exactly n digits are read
  EXPECT_EQ(hexByteToInt("7f"), 127);
  EXPECT_EQ(hexByteToInt("7g"), -1);
  EXPECT_EQ(hexByteToInt("g7"), -1);
}

// Kind 0 is pure ASCII, including empty text, 1 is UTF-8 with at least one multi-byte character,
// and 2 is malformed. The test looks at lead and continuation bytes, not at the character they
// encode, so overlong forms and surrogates count as 1.
TEST(BasicsUtf8, Classification) {
  struct Case {
    std::string bytes;
    int kind;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"\xc3\xa4", 1},
      {"\xc3", 2},
      {"\x80", 2},
      {"a\xe2\x82\xac", 1},        // euro sign
      {"\xf0\x9f\x94\x91", 1},      // four bytes
      {"\xe2\x82", 2},              // cut short
      {"\xe2\x28\xa1", 2},          // bad continuation
      {"\xf8\x88\x80\x80\x80", 2},  // five-byte lead
      {"\xc0\xaf", 1},              // overlong form accepted
      {"\xed\xa0\x80", 1},          // surrogate accepted
  };
  for (const Case &c : cases) {
    EXPECT_EQ(getUtf8Kind(c.bytes), c.kind) << testing::PrintToString(c.bytes);
    EXPECT_EQ(isValidUtf8(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), c.kind != 2);
    EXPECT_EQ(isAscii(c.bytes), c.kind == 0);
  }
}

// Long texts are looked at in blocks: a byte from 128 up is found wherever
// it stands, also in the last bytes behind the blocks.
TEST(BasicsUtf8, AsciiTestFindsAHighByteAtEveryPlace) {
  // The lengths lie close to 8 and 64, where a block loop hands over to its remainder; 150 is two
  // times 64 plus 22.
  for (const size_t length : {1u, 7u, 8u, 63u, 64u, 65u, 150u}) {
    const std::string plain(length, 'a');
    EXPECT_TRUE(isAscii(plain)) << length;
    for (size_t at = 0; at < length; ++at) {
      std::string text = plain;
      // 0x80 is the lowest byte outside ASCII, with just the top bit set.
      text[at] = '\x80';
      EXPECT_FALSE(isAscii(text)) << length << " " << at;
    }
  }
}

TEST(BasicsUtf16, WideningAndUtf16Bytes) {
  // Each byte becomes the UTF-16 unit of the same number, so E4 gives U+00E4.
  EXPECT_EQ(widenBytes("a\xe4"), std::u16string(u"a\u00e4"));
  EXPECT_EQ(widenBytes(""), u"");

  std::string ascii = "keep";
  wideToAscii(ascii, u"abc", 3);
  EXPECT_EQ(ascii, "abc");
  // One character outside ASCII empties the whole result; the "a" before it is not kept.
  wideToAscii(ascii, u"a\u00e4", 2);
  EXPECT_EQ(ascii, "");
  wideToAscii(ascii, nullptr, 2);
  EXPECT_EQ(ascii, "");

  std::u16string ws = u"x";
  // Three bytes can't form whole UTF-16 units, so the call fails and the old "x" is cleared. Empty
  // input succeeds.
  EXPECT_FALSE(bytesToWide("abc", ws));
  EXPECT_EQ(ws, u"");
  EXPECT_TRUE(bytesToWide("", ws));
  EXPECT_EQ(ws, u"");
  // The low byte comes first: AC 20 is read as 20AC, the euro sign.
  EXPECT_TRUE(bytesToWide(std::string("A\0\xe4\0\xac\x20", 6), ws));
  EXPECT_EQ(ws, u"A\u00e4\u20ac");

  // The last four bytes are 3D D8 11 DD, that is the units D83D and DD11: 10000 + 3D * 400 + 111 =
  // 1F511 in hex.
  std::string s("A\0\xe4\0=\xd8\x11\xdd", 8);  // A ä and a surrogate pair (U+1F511)
  EXPECT_TRUE(utf16BytesToUtf8(s));
  EXPECT_EQ(s, "A\xc3\xa4\xf0\x9f\x94\x91");
  std::string lone("\x00\xd8", 2);
  // Half a surrogate pair is no failure: it becomes the replacement character U+FFFD. An odd byte
  // count is one, and empties the text.
  EXPECT_TRUE(utf16BytesToUtf8(lone));
  EXPECT_EQ(lone, "\xef\xbf\xbd");
  std::string odd = "abc";
  EXPECT_FALSE(utf16BytesToUtf8(odd));
  EXPECT_EQ(odd, "");
}

// The choice is made for the whole text: valid UTF-8 stays, anything else is converted byte by
// byte. 80 is the euro sign in Windows-1252, whereas Latin-1 has a control character there.
TEST(BasicsUtf8, ToUtf8StrReadsNonUtf8AsWindows1252) {
  const StrCase cases[] = {
      {"T\xc3\xbcr", "T\xc3\xbcr"},                      // already UTF-8
      {"T\xfcr", "T\xc3\xbcr"},                          // ü in Windows-1252
      {"\x80 5", "\xe2\x82\xac 5"},                      // euro sign
      {"\xa0", "\xc2\xa0"},                              // no-break space
      {"plain", "plain"},
  };
  for (const StrCase &c : cases) EXPECT_EQ(toUtf8Str(c.input), c.expected);
}

// The ampersands of the inserted entities must not be escaped again, so "<" gives "&lt;" and not
// "&amp;lt;". Letters outside ASCII stay as they are.
TEST(BasicsXml, EscapesTheFiveCharacters) {
  EXPECT_EQ(xmlEscapeW(u"O'Neil & <Co> \"x\" \u00e4"), u"O&apos;Neil &amp; &lt;Co&gt; &quot;x&quot; \u00e4");
  EXPECT_EQ(xmlEscapeW(u""), u"");
}

TEST(BasicsCommaText, QuoteAndSplit) {
  const StrCase quoted[] = {
      {"", ""},
      {"plain", "plain"},
      {"two words", "\"two words\""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line1\r\nline2", "\"line1\r\nline2\""},
      {"T\xfcr", "T\xc3\xbcr"},
  };
  // Quotes are put around a text only when a blank, comma, quote or line break calls for them, and
  // inner quotes are doubled. Windows-1252 input also comes out as UTF-8.
  for (const StrCase &c : quoted) EXPECT_EQ(commaQuote(c.input), c.expected) << c.input;

  const StrCase blanks[] = {
      {"", ""},
      {"\"  first  \",second,,\"\", third", "first second third"},
      {"\"a \"\"b\"\"\"", "a \"b\""},
      {"one two", "one two"},
  };
  // Items are trimmed and joined with one blank, and empty items vanish, so ",," and the quoted
  // empty item leave no double blank.
  for (const StrCase &c : blanks) EXPECT_EQ(commaTextToBlanks(c.input), c.expected) << c.input;

  const StrCase lines[] = {
      {"", ""},
      {"\"only one\"", "only one"},
      {"a,\"b c\"", "a\nb c\n"},
      {"a,,b", "a\n\nb\n"},
      {"a b", "a\nb\n"},  // blanks separate unquoted items
  };
  // A single item comes back without a line end; with several, each one gets a line end and empty
  // items keep their line.
  for (const StrCase &c : lines) EXPECT_EQ(commaTextToLines(c.input), c.expected) << c.input;

  // What commaQuote writes reads back as the same single item.
  for (const char *text : {"x y", "a,\"b\"", "  padded", "plain"})
    EXPECT_EQ(commaTextToLines(commaQuote(text)), text);
}

// Names match without regard to case. "COLOR" replaces the "color" line in its place and with the
// new spelling, "Size" is new and goes to the end, and an empty value removes the "Name" line or,
// for "missing", adds nothing. A line without "=" is left alone.
TEST(BasicsLines, SetValueOrDelete) {
  std::vector<std::string> lines = {"Name=A", "color=red", "note"};
  setValueOrDelete(&lines, "COLOR", "blue");
  setValueOrDelete(&lines, "Size", "3");
  setValueOrDelete(&lines, "name", "");
  setValueOrDelete(&lines, "missing", "");
  EXPECT_EQ(lines, (std::vector<std::string>{"COLOR=blue", "note", "Size=3"}));
  setValueOrDelete(nullptr, "a", "b");
}

TEST(BasicsLines, MarkAndConvertLines) {
  std::vector<std::string> utf8 = {"", "plain", "T\xc3\xbcr"};
  std::vector<std::string> mixed = {"T\xc3\xbcr", "Gr\xfc\xdf"};
  std::vector<std::string> ascii = {"a", "b"};
  // True needs at least one line with multi-byte UTF-8 and no malformed line. One Windows-1252
  // line spoils the mixed list, and pure ASCII has nothing to mark.
  EXPECT_TRUE(markUtf8Lines(&utf8));
  EXPECT_FALSE(markUtf8Lines(&mixed));
  EXPECT_FALSE(markUtf8Lines(&ascii));
  EXPECT_FALSE(markUtf8Lines(nullptr));

  // Conversion is decided line by line: the first line is UTF-8 already and must not be encoded
  // twice, while the second is converted.
  convertLinesToUtf8(&mixed);
  EXPECT_EQ(mixed, (std::vector<std::string>{"T\xc3\xbcr", "Gr\xc3\xbc\xc3\x9f"}));
  convertLinesToUtf8(nullptr);
}

TEST(BasicsLengths, TrySetLength) {
  std::string s = "abc";
  EXPECT_TRUE(trySetLength(s, 5));
  // Growing fills the new places with zero characters.
  EXPECT_EQ(s, std::string("abc\0\0", 5));
  EXPECT_TRUE(trySetLengthUtf8(s, 1));
  EXPECT_EQ(s, "a");
  // The flag belongs to the program-wide settings, so it is cleared before the checks and again at
  // the end, or later tests would see the error.
  getPgmSet().memoryError = false;
  // A negative length is refused without counting as a memory error; only the failed allocation
  // below sets the flag. Either way the text stays unchanged.
  EXPECT_FALSE(trySetLength(s, -1));
  EXPECT_FALSE(getPgmSet().memoryError);
  EXPECT_FALSE(trySetLength(s, INT64_MAX));  // cannot be allocated
  EXPECT_TRUE(getPgmSet().memoryError);
  EXPECT_EQ(s, "a");
  getPgmSet().memoryError = false;
}

// Growth reserves the needed length plus growStep: the first three characters give 3 + 30000 =
// 30003. Adding empty text reserves nothing.
TEST(LongUnicodeString, GrowsInStepsAndCutsOnGetText) {
  TLongUnicodeString text;
  EXPECT_EQ(text.growStep, 30000);
  text.add(u"");
  EXPECT_EQ(text.capacity, 0);
  text.add(u"abc");
  EXPECT_EQ(text.used, 3);
  EXPECT_EQ(text.capacity, 30003);
  text.add(u"de");
  EXPECT_EQ(text.capacity, 30003);  // fits, no growth

  const char bytes[] = {'F', 0, '\xe4', 0, 'x'};
  // Five bytes make two units, F and ä, so used goes from 5 to 7. The single byte and the null
  // pointer in the next two calls add nothing.
  text.addBytes(bytes, 5);  // odd count: last byte lost
  text.addBytes(bytes, 1);
  text.addBytes(nullptr, 4);
  EXPECT_EQ(text.used, 7);

  // Removes the ä, which leaves six characters; dropping 0 changes nothing.
  text.dropLast(1);
  text.dropLast(0);
  EXPECT_EQ(text.getText(), u"abcdeF");
  // getText cuts the reserve down to the text, from 30003 to 6, so a later add has to reserve
  // again.
  EXPECT_EQ(text.capacity, 6);
  // Dropping more than there is empties the buffer instead of going below zero.
  text.dropLast(100);
  EXPECT_EQ(text.used, 0);
  text.add(u"z");
  EXPECT_EQ(text.getText(), u"z");

  // Many small adds keep every character in order.
  TLongUnicodeString big;
  std::u16string expected;
  for (int i = 0; i < 20000; ++i) {
    // Pieces of one and two units alternate, so a unit lost or swapped at a joint shows up in the
    // comparison.
    std::u16string piece = (i % 2) ? u"ab" : u"\u20ac";
    big.add(piece);
    expected += piece;
  }
  EXPECT_EQ(big.getText(), expected);
  big.clear();
  EXPECT_EQ(big.used, 0);
  EXPECT_EQ(big.capacity, 0);
  EXPECT_EQ(big.getText(), u"");
}

// The tests set env.localNow, the time that new entries are stamped with.
class StatusListTest : public VaultraTest {};

TEST_F(StatusListTest, EntriesAreForwardedToTheGlobalListWithTheSameNumber) {
  env.localNow = encodeDateTime(2024, 3, 1, 10, 15, 2, 0);
  TStatusMsgList own;
  EXPECT_TRUE(own.forwardToGlobal);
  // The global list may hold entries from before, so later checks count from here.
  const int32_t globalBefore = globalStatusList->count();

  TStatusMsgList::addStatus(&own, 3, rFileNotFound, "SLUnit.loadFileToStringlist()", "FileOpen() failed", "/d/a.ini");
  ASSERT_EQ(own.count(), 1);
  ASSERT_EQ(globalStatusList->count(), globalBefore + 1);
  const TStatusEntry *mine = own.get(0);
  const TStatusEntry *global = globalStatusList->get(globalBefore);
  EXPECT_EQ(mine->sequence, global->sequence);
  EXPECT_EQ(mine->list, &own);
  EXPECT_EQ(global->list, globalStatusList);
  EXPECT_EQ(global->where, "SLUnit.loadFileToStringlist()");
  EXPECT_EQ(global->data, "/d/a.ini");
  EXPECT_EQ(global->code, rFileNotFound);
  EXPECT_DOUBLE_EQ(global->time, env.localNow);
  EXPECT_EQ(own.maxLevel, 3);
  EXPECT_GE(globalStatusList->maxLevel, 3);

  // Straight into the global list: one entry, the next number.
  TStatusMsgList::addResult(globalStatusList, 0, rOk, "DB.saveDB()");
  ASSERT_EQ(globalStatusList->count(), globalBefore + 2);
  EXPECT_EQ(globalStatusList->get(globalBefore + 1)->sequence, mine->sequence + 1);

  // A list that does not forward, a lower level, and a missing list.
  TStatusMsgList quiet;
  quiet.forwardToGlobal = false;
  TStatusMsgList::addResult(&quiet, 4, rErr, "x()");
  TStatusMsgList::addResult(&own, 1, rErr, "y()");
  TStatusMsgList::addResult(nullptr, 4, rErr, "z()");
  // Of the three calls only the one on own reaches the global list. The quiet entry still draws
  // the next number from the shared sequence, two after the first entry, and the call without a
  // list does nothing.
  EXPECT_EQ(globalStatusList->count(), globalBefore + 3);
  // maxLevel only rises: the later entry of level 1 leaves it at 3.
  EXPECT_EQ(own.maxLevel, 3);
  EXPECT_EQ(quiet.get(0)->sequence, mine->sequence + 2);
  EXPECT_EQ(own.get(5), nullptr);
  EXPECT_EQ(own.get(-1), nullptr);
}

TEST_F(StatusListTest, TheGlobalListKeepsOnlyTheNewestEntries) {
  const int32_t limit = TStatusMsgList::kMaxGlobalEntries;
  TStatusMsgList own;
  for (int32_t i = 0; i < limit + 5; ++i)
    TStatusMsgList::addStatus(&own, i == 0 ? 4 : 0, rFctCall, "DB.flushCache()", std::to_string(i), "");
  TStatusMsgList::addResult(globalStatusList, 0, rOk, "DB.saveDB()");
  // limit + 5 forwarded entries and one direct one exceed the limit by six, so messages "0" to "5"
  // are gone, along with anything older, and "6" comes first.
  ASSERT_EQ(globalStatusList->count(), limit);
  EXPECT_EQ(own.count(), limit + 5) << "only the global list is cut";
  // The oldest went; the rest keep their order and numbers.
  EXPECT_EQ(globalStatusList->get(0)->message, "6");
  EXPECT_EQ(globalStatusList->get(0)->sequence, own.get(6)->sequence);
  EXPECT_EQ(globalStatusList->get(limit - 2)->sequence, own.get(limit + 4)->sequence);
  EXPECT_EQ(globalStatusList->get(limit - 1)->where, "DB.saveDB()");
  // The only level 4 entry was message "0", which has already been dropped.
  EXPECT_EQ(globalStatusList->maxLevel, 4) << "the highest level stays known";
  // The place of the oldest entry is taken by the newest, wholly.
  TStatusMsgList::addStatus(globalStatusList, 2, rFileNotFound, "w()", "", "/d/file");
  const TStatusEntry *newest = globalStatusList->get(limit - 1);
  EXPECT_EQ(newest->where, "w()");
  // The empty message matters: text left from the entry that was replaced would show here.
  EXPECT_EQ(newest->message, "");
  EXPECT_EQ(newest->data, "/d/file");
  EXPECT_EQ(newest->level, 2);
  EXPECT_EQ(newest->code, rFileNotFound);
  EXPECT_EQ(newest->list, globalStatusList);
  EXPECT_EQ(newest->sequence, globalStatusList->get(limit - 2)->sequence + 1);
  EXPECT_EQ(globalStatusList->get(0)->message, "7");
  EXPECT_EQ(globalStatusList->count(), limit);
  std::vector<std::string> lines;
  EXPECT_EQ(TStatusMsgList::dumpTo(globalStatusList, &lines), limit);
  EXPECT_EQ(lines.size(), static_cast<size_t>(limit));
  EXPECT_NE(lines[0].find("  DB.flushCache(): "), std::string::npos);
}

// A line holds the time, the place, the result text, the message and the data, with one blank
// before each of the last two. Empty ones keep their blank, which gives the first line its two
// trailing blanks. Milliseconds are not written.
TEST_F(StatusListTest, DumpWritesOneTimeStampedLinePerEntry) {
  env.localNow = encodeDateTime(2024, 3, 1, 10, 15, 2, 0);
  TStatusMsgList list;
  TStatusMsgList::addStatus(&list, 4, rFileWriteErr, "DB.saveDB()", "", "");
  env.localNow = encodeDateTime(2025, 12, 31, 23, 59, 59, 400);
  TStatusMsgList::addStatus(&list, 0, rOk, "SLUnit.saveToFile_asAnsi()", "File saved: Ok", "/d/Vaultra.ini");

  std::vector<std::string> lines = {"kept"};
  std::vector<const TStatusEntry *> objects;
  // The lines are appended after "kept", while objects starts empty, so objects[0] belongs to
  // lines[1]. The result counts the entries written, not the lines in the target.
  EXPECT_EQ(TStatusMsgList::dumpTo(&list, &lines, &objects), 2);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "kept",
                       "2024-03-01 10.15,02  DB.saveDB(): File write error  ",
                       "2025-12-31 23.59,59  SLUnit.saveToFile_asAnsi(): Ok File saved: Ok /d/Vaultra.ini",
                   }));
  EXPECT_EQ(objects, (std::vector<const TStatusEntry *>{list.get(0), list.get(1)}));
  // Without a list or without a target the result is 0 and the lines stay as they were.
  EXPECT_EQ(TStatusMsgList::dumpTo(nullptr, &lines), 0);
  EXPECT_EQ(TStatusMsgList::dumpTo(&list, nullptr), 0);
  EXPECT_EQ(lines.size(), 3u);
}

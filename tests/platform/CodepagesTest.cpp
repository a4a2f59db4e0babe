#include "platform/Codepages.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

TEST(Codepages, AnsiIsWindows1252InBothDirections) {
  EXPECT_EQ(ansiToUtf8("\x80\x9F\xA0\xE4"), "\xE2\x82\xAC\xC5\xB8\xC2\xA0\xC3\xA4");
  // the five bytes Windows-1252 leaves unassigned read as C1 controls
  EXPECT_EQ(codePageToUtf16("\x81\x8D\x8F\x90\x9D", CP_ACP), u"\u0081\u008D\u008F\u0090\u009D");
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  EXPECT_TRUE(utf8ToAnsi(ansiToUtf8(all), back));
  EXPECT_EQ(back, all);
  EXPECT_EQ(ansiByteToUtf16(0x80), u'\u20AC');

  EXPECT_FALSE(utf8ToAnsi("a\xE2\x82\xAC\xCE\xA9\xF0\x9F\x98\x80z", back));  // Omega and an emoji do not fit
  EXPECT_EQ(back, "a\x80??z");
}

TEST(Codepages, OtherCodePagesGoThroughIconv) {
  EXPECT_EQ(oemToUtf8("\x84\x94\x81\xE1"), "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F");
  std::string oem;
  EXPECT_TRUE(utf8ToOem("\xC3\xA4", oem));
  EXPECT_EQ(oem, "\x84");
  EXPECT_EQ(codePageToUtf16("\xA4", 28605), u"\u20AC");
  EXPECT_EQ(codePageToUtf16("\x82\xA0", 932), u"\u3042");
  EXPECT_EQ(codePageToUtf16("\x82", 932), u"\uFFFD");  // truncated double-byte character
  EXPECT_EQ(codePageToUtf16("+AKQ-", CP_UTF7), u"\u00A4");
  std::string out;
  EXPECT_TRUE(utf16ToCodePage(u"\u0160", 1250, out));
  EXPECT_EQ(out, "\x8A");
  EXPECT_FALSE(utf16ToCodePage(u"a\u20ACb", 28591, out));
  EXPECT_EQ(out, "a?b");
  // a long text crosses the conversion buffer
  const std::string longText(10000, '\x84');
  EXPECT_EQ(codePageToUtf16(longText, 850), std::u16string(10000, u'\u00E4'));
}

TEST(Codepages, UnknownCodePagesConvertNothing) {
  EXPECT_FALSE(isCodePageSupported(4711));
  EXPECT_EQ(codePageIconvName(4711), nullptr);
  EXPECT_EQ(codePageToUtf16("abc", 4711), u"");
  std::string out = "x";
  EXPECT_FALSE(utf16ToCodePage(u"abc", 4711, out));
  EXPECT_EQ(out, "");
  for (int cp : {0, 1, 850, 932, 1200, 1252, 28591, 28605, 65000, 65001}) EXPECT_TRUE(isCodePageSupported(cp)) << cp;
}

TEST(Codepages, Utf8AndUtf16) {
  const std::u16string withPair = u"a\u00E4\u20AC\U0001F600";
  EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(withPair)), withPair);
  EXPECT_EQ(utf16ToUtf8(withPair), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  // unpaired surrogates become U+FFFD
  EXPECT_EQ(utf16ToUtf8(std::u16string{char16_t(0xD800), u'x', char16_t(0xDC00)}), "\xEF\xBF\xBDx\xEF\xBF\xBD");
  struct Case {
    std::string bytes;
    std::u16string text;
    bool valid;
  };
  const Case cases[] = {
      {"abc", u"abc", true},
      {"\xC3", u"\uFFFD", false},                        // truncated
      {"\xC0\xAF", u"\uFFFD\uFFFD", false},              // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},    // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // above U+10FFFF
      {"\xE4x", u"\uFFFDx", false},
      {"\xEF\xBF\xBF", u"\uFFFF", true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(utf8ToUtf16(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
  }
}

// The decoder takes plain ASCII many bytes at a time; it must give what
// decoding one code point after the other gives, also where UTF-8 breaks
// off or is no UTF-8, in runs of plain ASCII of every length around other
// bytes and across the edges of those steps.
TEST(Codepages, Utf8DecodedInRunsAsCodePointByCodePoint) {
  using namespace std::string_literals;
  const auto plain = [](std::string_view bytes) {
    std::u16string text;
    for (size_t i = 0; i < bytes.size();) {
      const long cp = nextUtf8CodePoint(bytes, i);
      if (cp < 0) {
        text += u'\uFFFD';
      } else if (cp < 0x10000) {
        text += char16_t(cp);
      } else {
        text += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        text += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
    }
    return text;
  };
  std::vector<std::string> cases = {"", "<", "\0"s, "a\0b\0"s, "\xEF\xBB\xBF<a>T\xC3\xBCr</a>", "\xEF\xBB", "\xFF\xFE<\0a\0>\0"s,
                                    "<?xml encoding=\"ISO-8859-1\"?><a>T\xFCr \xC3\xBC</a>", "\x7F\x80\xBF\xC1\xF8\xFF"};
  // Sequences whole, cut off, overlong, surrogates, beyond U+10FFFF, a mark
  // and a NUL byte where a sequence goes on.
  const std::string odd[] = {"\xC3\xBC",     "\x80",         "\xC3",         "\xC0\x80",     "\xED\xA0\x80",
                             "\xED\xB0\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xF5\x80\x80\x80", "\xE2\x82",
                             "\xE2\x82\xAC\xFF", "\xF0\x9F\x98", "\xEF\xBB\xBF", "\xC3\0"s};
  for (const char *const before : {"", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<x>\xC3\xBC</x>"})
    for (const size_t run : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 40})
      for (const std::string &bytes : odd) {
        const std::string ascii(run, 'a');
        cases.push_back(before + ascii + bytes + ascii + bytes + "<" + ascii);
        cases.push_back(before + bytes + ascii);
        cases.push_back(ascii + bytes.substr(0, 1) + ascii + bytes.substr(1));
      }
  // Random bytes, from plain ASCII to three in four above it.
  std::mt19937 random(42);
  for (int k = 0; k < 2000; ++k) {
    std::string bytes(random() % 80, '\0');
    const unsigned share = random() % 4;
    for (char &b : bytes) b = char(random() % 4 < share ? 0x80 + random() % 128 : random() % 128);
    cases.push_back(bytes);
  }
  // Appended after a text, and taken only when made of ASCII and two-byte
  // sequences alone.
  const auto onlyOneAndTwoBytes = [](std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
      const size_t at = i;
      if (nextUtf8CodePoint(bytes, i) < 0 || i - at > 2) return false;
    }
    return true;
  };
  for (const std::string &bytes : cases) {
    EXPECT_EQ(utf8ToUtf16(bytes), plain(bytes)) << bytes;
    std::u16string appended = u"T\u00FCr", taken = u"T\u00FCr";
    appendUtf8ToUtf16(appended, bytes);
    EXPECT_EQ(appended, u"T\u00FCr" + plain(bytes)) << bytes;
    const bool plainOnly = onlyOneAndTwoBytes(bytes);
    EXPECT_EQ(appendPlainUtf8ToUtf16(taken, bytes), plainOnly) << bytes;
    EXPECT_EQ(taken, plainOnly ? appended : u"T\u00FCr") << bytes;
  }
}

// Callers re-encode what they decoded, so values that are no character are
// written as they are; only a value with no byte form at all is replaced.
TEST(Codepages, AppendUtf8WritesEachLengthAtItsLimits) {
  const struct {
    char32_t cp;
    std::string bytes;
  } cases[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},  // a surrogate half stays as it was read
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xEF\xBF\xBD"},
  };
  for (const auto &c : cases) {
    std::string out = "a";
    appendUtf8(out, c.cp);
    EXPECT_EQ(out, "a" + c.bytes) << std::hex << static_cast<uint32_t>(c.cp);
  }
}

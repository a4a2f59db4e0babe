/*
 * Encodes and decodes byte strings with one to three bytes in the last group, then feeds the
 * decoder surrounding blanks and broken texts.
 */
#include "base/Base64Unit.h"

#include <gtest/gtest.h>

TEST(Base64Unit, RoundTripsAndRefusesBrokenText) {
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {{"", ""},          {"f", "Zg=="},          {"fo", "Zm8="},
                        {"foo", "Zm9v"},   {"foob", "Zm9vYg=="},   {std::string("\0\xff\x10", 3), "AP8Q"},
                        {"\xc3\xa4 \xe2\x82\xac", "w6Qg4oKs"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(encodeBase64(c.bytes), c.text);
    std::string back;
    // Empty text is the exception in the round trip: decoding reports false although the empty
    // result matches.
    EXPECT_EQ(decodeBase64(c.text, back), !c.text.empty());
    EXPECT_EQ(back, c.bytes);
  }
  std::string out;
  EXPECT_TRUE(decodeBase64("  Zm9v\r\n", out));
  EXPECT_EQ(out, "foo");
  for (const char *bad : {"!!!", "Zm9", "Zm=v", "Z===", "Zm9v!A==", "Zg==Zg==", "   "}) {
    // out still holds "foo" at the first bad text, so a refusal must also empty it.
    EXPECT_FALSE(decodeBase64(bad, out)) << bad;
    EXPECT_TRUE(out.empty());
  }
}

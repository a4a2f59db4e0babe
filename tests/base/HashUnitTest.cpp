/*
 * Checks SHA-1 hashing, random bytes and random codes, and the filter for unwanted words. Hashes
 * are compared with published values. Random output can't be predicted, so those tests draw many
 * samples and check length, alphabet and the words found.
 */
#include "base/HashUnit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::string sha1Hex(const std::string &bytes) {
  TSha1Digest digest{};
  sha1OfString(bytes, digest);
  std::string hex;
  sha1DigestToHex(digest, hex);
  return hex;
}

bool onlyAlphabet(const std::string &text) {
  // An empty text passes too, so callers check the length separately.
  return text.find_first_not_of(kRandomCodeAlphabet) == std::string::npos;
}

}  // namespace

TEST(HashUnit, Sha1MatchesPublishedVectors) {
  struct Case {
    std::string input;
    const char *hex;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case &c : cases) EXPECT_EQ(sha1Hex(c.input), c.hex) << c.input.size();
}

TEST(HashUnit, Sha1HashesBytesAsTheyAreIncludingZeroBytes) {
  // The explicit length keeps the zero byte; without it the string would end after the "a".
  std::string withZero("a\0b", 3);
  TSha1Digest fromString{}, fromBuffer{};
  sha1OfString(withZero, fromString);
  sha1OfBuffer(withZero.data(), withZero.size(), fromBuffer);
  EXPECT_EQ(fromString, fromBuffer);
  EXPECT_NE(sha1Hex(withZero), sha1Hex("ab"));
  // A null range is the empty text.
  sha1OfBuffer(nullptr, 5, fromBuffer);
  std::string hex;
  sha1DigestToHex(fromBuffer, hex);
  EXPECT_EQ(hex, "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(HashUnit, CryptRandomBytesRefusesEmptyRequests) {
  char buffer[4];
  EXPECT_FALSE(cryptRandomBytes(buffer, 0));
  EXPECT_FALSE(cryptRandomBytes(buffer, -1));
  EXPECT_FALSE(cryptRandomBytes(nullptr, 4));
  EXPECT_TRUE(cryptRandomBytes(buffer, 4));
  std::string bytes = "old";
  // Asking for no bytes still clears what the string held before.
  randomBytes(bytes, 0);
  EXPECT_EQ(bytes, "");
  randomBytes(bytes, 33);
  EXPECT_EQ(bytes.size(), 33u);
}

TEST(HashUnit, RandomCodeLengthsStayInTheirRange) {
  struct Case {
    // The length varies by a quarter, rounded down, to either side: 30 / 4 = 7 gives 23 to 37. The
    // requests 0 and 3 are treated like 8, which gives 6 to 10.
    int asked, low, high;
  } cases[] = {{30, 23, 37}, {3, 6, 10}, {8, 6, 10}, {0, 6, 10}, {100, 75, 125}};
  for (const Case &c : cases) {
    std::set<size_t> seen;
    for (int i = 0; i < 400; ++i) {
      std::string code;
      randomCode(code, c.asked);
      ASSERT_GE(static_cast<int>(code.size()), c.low) << c.asked;
      ASSERT_LE(static_cast<int>(code.size()), c.high) << c.asked;
      ASSERT_TRUE(onlyAlphabet(code)) << code;
      seen.insert(code.size());
    }
    // Both ends of the range are reached.
    EXPECT_TRUE(seen.count(c.low) && seen.count(c.high)) << c.asked;
  }
}

TEST(HashUnit, RandomAlnumUsesTheWholeAlphabet) {
  std::string text;
  randomAlnum(text, 20000);
  ASSERT_EQ(text.size(), 20000u);
  // 26 capitals, 26 small letters and 10 digits make 62. With 20000 draws each is expected about
  // 322 times.
  EXPECT_EQ(std::set<char>(text.begin(), text.end()).size(), 62u);
}

TEST(HashUnit, UnwantedWordsAreFoundInAnySpelling) {
  struct Case {
    const char *text;
    bool unwanted;
  } cases[] = {
      {"xxSHITxx", true},   {"abFUCK", true},   {"xKi11er", true},  {"HIT1ER", true},
      {"n4z1", false},      {"s1ut", true},     {"m0rd", true},    {"Xy7Qp2Lk9Tz", false},
      {"", false},          {"a666b", true},    {"merde", true},   {"Pr0Gramm", false},
  };
  for (const Case &c : cases) EXPECT_EQ(containsUnwantedWord(c.text), c.unwanted) << c.text;
}

TEST(HashUnit, NewRandomCodeNeverContainsAnUnwantedWord) {
  for (int i = 0; i < 2000; ++i) {
    std::string code;
    newRandomCode(code, 30);
    ASSERT_FALSE(containsUnwantedWord(code)) << code;
    // 23 is the shortest length for a request of 30, so a code may not be made acceptable by
    // cutting a word out.
    ASSERT_GE(code.size(), 23u);
  }
}

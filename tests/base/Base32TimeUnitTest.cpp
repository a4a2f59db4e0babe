/*
 * Checks the base-32 text form of 32-bit integers, 64-bit integers and doubles with fixed pairs,
 * round trips and malformed input. The digits are 0 to 9 and then A to V, five bits each, so seven
 * digits cover 32 bits and thirteen cover 64. A double is written as its 64-bit pattern, and its
 * checks mostly compare patterns rather than values.
 */
#include "base/Base32TimeUnit.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

struct IntCase {
  int32_t value;
  bool signedForm;
  const char *text;
};

// The unsigned form writes the two's complement pattern: -1 is 2^32 - 1, a top digit 3 followed by
// six V. The smallest value has no positive counterpart, so both forms give its pattern 2^31 = 2 *
// 32^6, "2000000", without a sign.
TEST(Base32TimeTest, WritesIntegersExactlyAndReadsThemBack) {
  const std::vector<IntCase> cases = {
      {0, false, "0"},
      {0, true, "0"},
      {31, false, "V"},
      {32, false, "10"},
      {1024, false, "100"},
      {(1 << 30) + 1, false, "1000001"},
      {-1, true, "-1"},
      {-1, false, "3VVVVVV"},
      {std::numeric_limits<int32_t>::min(), false, "2000000"},
      {std::numeric_limits<int32_t>::min(), true, "2000000"},
      {std::numeric_limits<int32_t>::max(), true, "1VVVVVV"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(intToBase32Str(c.value, c.signedForm), c.text);
    // The reader is not told which form was written: "3VVVVVV" and "-1" must both come back as -1.
    EXPECT_EQ(base32StrToInt(c.text), c.value);
  }
}

struct Int64Case {
  int64_t value;
  bool signedForm;
  const char *text;
};

// Twelve digits hold 60 bits, which leaves four for the thirteenth: 2^63 is 8 * 2^60, hence an 8
// and twelve zeros.
TEST(Base32TimeTest, WritesSixtyFourBitValuesExactlyAndReadsThemBack) {
  const std::vector<Int64Case> cases = {
      {0, true, "0"},
      {-1, false, "FVVVVVVVVVVVV"},  // 2^64 - 1 as unsigned pattern
      {-1, true, "-1"},
      {std::numeric_limits<int64_t>::min(), false, "8000000000000"},
      {std::numeric_limits<int64_t>::min(), true, "8000000000000"},
      {-31, true, "-V"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(int64ToBase32Str(c.value, c.signedForm), c.text);
    EXPECT_EQ(base32StrToInt64(c.text), c.value);
  }
}

struct DoubleCase {
  double value;
  const char *text;
};

// 1.0 has the pattern 3FF0000000000000 in hex. Its top four bits give 3, the next five are 11111 =
// V, the next five 11100 = 28 = S, and the rest is zero.
TEST(Base32TimeTest, WritesDateTimesAsTheirBitPattern) {
  const std::vector<DoubleCase> cases = {
      {0.0, "0"},
      {1.0, "3VS0000000000"},
      {2.0, "4000000000000"},
      {44197.0, "41PCKK0000000"},
      {45292.5, "41PGTI0000000"},
      {-1.0, "BVS0000000000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(doubleToBase32Str(c.value), c.text);
    EXPECT_EQ(std::bit_cast<uint64_t>(base32StrToDouble(c.text)), std::bit_cast<uint64_t>(c.value));
  }
}

TEST(Base32TimeTest, MalformedTextsReadAsZero) {
  // Lower case, out-of-range letters, blanks, a second sign and over-long
  // texts are no numbers at all; they never read as part of a value.
  const std::vector<std::string> zeroFor32 = {
      "", "-", "-0", "41pckk0000000", "W", "1 2", "--1", "12345678", "-12345678", "1-"};
  for (const auto &text : zeroFor32) {
    SCOPED_TRACE(text);
    EXPECT_EQ(base32StrToInt(text), 0);
  }
  // Thirteen digits is the limit for 64 bits, so fourteen read as 0, with or without a sign; for
  // 32 bits the limit is seven.
  const std::vector<std::string> zeroFor64 = {
      "", "-", "41pckk0000000", "Z", "12345678901234", "-12345678901234"};
  for (const auto &text : zeroFor64) {
    SCOPED_TRACE(text);
    EXPECT_EQ(base32StrToInt64(text), 0);
  }
  EXPECT_EQ(base32StrToDouble("41pckk0000000"), 0.0);
}

TEST(Base32TimeTest, SignedDigitAndTopDigitOverflow) {
  EXPECT_EQ(base32StrToInt("-V"), -31);
  EXPECT_EQ(base32StrToInt64("-V"), -31);
  // A seventh digit contributes only its low bits: 'V' at the top is 3 (binary 11).
  EXPECT_EQ(base32StrToInt("V000000"), static_cast<int32_t>(0xC0000000u));
  // The thirteenth digit keeps four bits: V is 31 = 11111 in binary, of which 1111 = F remains.
  EXPECT_EQ(base32StrToInt64("V000000000000"), static_cast<int64_t>(0xF000000000000000ull));
}

TEST(Base32TimeTest, EveryDoubleBitPatternSurvivesARoundTrip) {
  const std::vector<double> values = {
      -0.0,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
      std::bit_cast<double>(uint64_t{0xFFF8000000000123ull}),
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::max(),
      -45292.123456789,
      2958465.99999999,  // last moment of 9999
  };
  for (double v : values) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    SCOPED_TRACE(bits);
    // NaN is unequal to itself and -0.0 equals 0.0, so a comparison of the doubles would fail for
    // the first and miss a lost sign in the second.
    EXPECT_EQ(std::bit_cast<uint64_t>(base32StrToDouble(doubleToBase32Str(v))), bits);
    // The writer into a buffer gives the same text.
    char text[16];
    // The writer returns the length of the text. It runs before the string constructor reads the
    // buffer, since arguments are evaluated first, and no terminating zero is needed.
    EXPECT_EQ(std::string(text, writeDoubleBase32(text, v)), doubleToBase32Str(v));
  }
  char zero[16];
  EXPECT_EQ(std::string(zero, writeDoubleBase32(zero, 0.0)), doubleToBase32Str(0.0));
  for (int64_t v : {int64_t{1}, int64_t{-2}, int64_t{123456789012345}, std::numeric_limits<int64_t>::max()}) {
    EXPECT_EQ(base32StrToInt64(int64ToBase32Str(v, true)), v);
    EXPECT_EQ(base32StrToInt64(int64ToBase32Str(v, false)), v);
  }
}

// For positive doubles a larger value has a larger bit pattern, and in ASCII the digits stand
// before the letters, so equal-length texts sort like the values. From 2.0 on the pattern starts
// with hex 4, which gives the fixed first digit here.
TEST(Base32TimeTest, DateTimeTextsHaveThirteenDigitsAndSortLikeTheDates) {
  const std::vector<double> ascending = {2.0, 2.5, 36526.0, 44197.0, 45292.5, 45292.500001, 2958465.99999};
  std::string previous;
  for (double v : ascending) {
    std::string text = doubleToBase32Str(v);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.size(), 13u);
    EXPECT_EQ(text[0], '4');
    // previous starts empty, and an empty string is less than any text, so the first date needs no
    // special case.
    EXPECT_LT(previous, text);
    previous = text;
  }
}

}  // namespace

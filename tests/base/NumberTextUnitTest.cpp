/*
 * Sends one table of strings through parseWholeNumber in 64 and 32 bits and through wholeNumberOr,
 * so all three must agree on what a whole number is.
 */
#include "base/NumberTextUnit.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"

namespace {

TEST(NumberText, WholeDecimalNumbers) {
  // The same reading whatever the locale's decimal separator.
  const TCommaLocale comma;
  // Without a comma locale in force the rows "1.5" and "1,5" would not test independence from the
  // separator, so the test stops here.
  ASSERT_TRUE(comma.active());
  struct Case {
    const char *s;
    bool allowPlus;
    bool ok64;  // read as a 64-bit number
    int64_t value;
    bool ok32;  // read as a 32-bit number (the same value)
  };
  // The limits are tried one step apart: 2147483648 fits 64 bits but not 32, and
  // 9223372036854775808 fits neither.
  const Case cases[] = {
      {"42", false, true, 42, true},
      {"-7", false, true, -7, true},
      {"007", false, true, 7, true},
      {"+8", false, false, 0, false},
      {"+8", true, true, 8, true},
      {"+-8", true, false, 0, false},
      {"+", true, false, 0, false},
      {" 5", false, false, 0, false},
      {"5 ", false, false, 0, false},
      {"", false, false, 0, false},
      {"-", false, false, 0, false},
      {"1.5", false, false, 0, false},
      {"1,5", false, false, 0, false},
      {"0x10", false, false, 0, false},
      {"$10", false, false, 0, false},
      {"2147483648", false, true, 2147483648, false},
      {"-2147483648", false, true, INT32_MIN, true},
      {"9223372036854775807", false, true, INT64_MAX, false},
      {"9223372036854775808", false, false, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.s) + (c.allowPlus ? " with +" : ""));
    // 99 appears in no row, so it shows whether a failed read touched the variable.
    int64_t v64 = 99;
    EXPECT_EQ(parseWholeNumber(c.s, v64, c.allowPlus), c.ok64);
    EXPECT_EQ(v64, c.ok64 ? c.value : 99) << "a failed read keeps the value";
    EXPECT_EQ(wholeNumberOr(c.s, -1, c.allowPlus), c.ok64 ? c.value : -1);
    int32_t v32 = 99;
    EXPECT_EQ(parseWholeNumber(c.s, v32, c.allowPlus), c.ok32);
    EXPECT_EQ(v32, c.ok32 ? c.value : 99);
  }
}

}  // namespace

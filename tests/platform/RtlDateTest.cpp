#include <gtest/gtest.h>

#include <chrono>

#include "platform/RtlDate.h"

TEST(RtlDate, EncodeDecodeRoundTripsKnownDays) {
  struct Case { int y, m, d; double value; } cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2}, {1970, 1, 1, 25569}, {2000, 2, 29, 36585}, {2026, 5, 14, 46156},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(encodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    decodeDate(c.value + 0.75, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(RtlDate, RejectsImpossibleDatesAndTimes) {
  TDateTime r = 7;
  EXPECT_FALSE(tryEncodeDate(2023, 2, 29, r));
  EXPECT_FALSE(tryEncodeDate(2024, 13, 1, r));
  EXPECT_FALSE(tryEncodeDate(0, 1, 1, r));
  EXPECT_FALSE(tryEncodeTime(24, 0, 0, 0, r));
  EXPECT_EQ(r, 7);
  EXPECT_TRUE(tryEncodeDate(2024, 2, 29, r));
}

TEST(RtlDate, TimeOfDayKeepsMilliseconds) {
  TDateTime v = encodeDateTime(2026, 12, 31, 23, 59, 59, 999);
  int h, n, s, ms;
  decodeTime(v, h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 23 * 10000000 + 59 * 100000 + 59 * 1000 + 999);
  int y, m, d;
  decodeDate(v, y, m, d);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(dayOfWeek(encodeDate(2026, 12, 12)), 7);  // a Saturday
}

// Before the epoch a moment's days count down while its time of day still
// counts forward from the day's start; the weekday must be that of the day
// decodeDate reads, whatever the time of day.
TEST(RtlDate, DayOfWeekIsThatOfTheDecodedDay) {
  struct Case { int y, m, d, weekday; } cases[] = {
      {1, 1, 1, 2},   {1582, 10, 15, 6}, {1815, 6, 18, 1}, {1899, 12, 29, 6},
      {1899, 12, 30, 7}, {1899, 12, 31, 1}, {2026, 12, 12, 7},
  };
  for (const auto &c : cases)
    for (int hour : {0, 6, 12, 23}) {
      const TDateTime v = encodeDateTime(c.y, c.m, c.d, hour, hour == 23 ? 59 : 0, 0, 0);
      int y, m, d;
      decodeDate(v, y, m, d);
      ASSERT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
      EXPECT_EQ(dayOfWeek(v), c.weekday) << c.y << "-" << c.m << "-" << c.d << " " << hour << ":00";
    }
}

// Every day of the years 1 to 9999 against the standard library's calendar:
// the day number, the day read back at any time of day, and the weekday.
TEST(RtlDate, EveryDayAgreesWithTheStandardCalendar) {
  using namespace std::chrono;
  const sys_days epoch = year{1899} / December / 30;
  int failures = 0;
  for (sys_days day = year{1} / January / 1; day <= year{9999} / December / 31 && failures < 10; day += days{1}) {
    const year_month_day ymd{day};
    const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
    const double number = double((day - epoch).count());
    ASSERT_TRUE(isValidDate(y, m, d));
    if (encodeDate(y, m, d) != number) ++failures, ADD_FAILURE() << y << "-" << m << "-" << d;
    const int dayNumberOfWeek = int(weekday{day}.c_encoding()) + 1;  // 1 = Sunday
    for (int ms : {0, 1, 43200000, 86399999}) {
      const TDateTime v = joinDateAndTime(number, encodeTime(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000));
      int yy, mm, dd, h, n, s, z;
      decodeDate(v, yy, mm, dd);
      decodeTime(v, h, n, s, z);
      if (yy != y || mm != m || dd != d || ((h * 60 + n) * 60 + s) * 1000 + z != ms || dayOfWeek(v) != dayNumberOfWeek)
        ++failures, ADD_FAILURE() << y << "-" << m << "-" << d << " +" << ms << " ms";
    }
  }
  for (int y : {1, 4, 100, 400, 1900, 2000, 2023, 2024, 2100, 9999})
    for (int m = 1; m <= 12; ++m)
      EXPECT_EQ(daysInMonth(y, m), int(unsigned((year{y} / month(unsigned(m)) / last).day()))) << y << "-" << m;
}

/*
 * Covers dates packed into one integer: reading them from typed text, showing them, stepping
 * through the calendar and converting them to date-time values and between local time and UTC.
 * Parts missing from a text come from the environment's clock, which the tests hold still. The
 * display order is shared state set by setDateOrderFromFormat, and parsing and formatting both
 * follow it, so a test sets the order before it compares texts. A packed date may lack its day, or
 * its month and day, and 0 means no date.
 */
#include "base/DateUnit.h"

#include <chrono>

#include "base/Base32TimeUnit.h"
#include "tests/support/TestSupport.h"

namespace {
class DateUnitTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    // The base SetUp must run before this. Friday's clock stands at 15 March 2024, which the parse
    // cases below rely on whenever a text leaves out its month or year.
    env.localNow = encodeDateTime(2024, 3, 15, 10, 20, 30, 400);
    env.dateFormat = "dd.mm.yyyy";
    setDateOrderFromFormat("dd.mm.yyyy");
  }
  void TearDown() override {
    // The display order outlives the fixture, so a test that switched it would change the results
    // of those after it.
    setDateOrderFromFormat("dd.mm.yyyy");
    VaultraTest::TearDown();
  }
};

struct ParseCase {
  const char *text;
  bool dayRequired;
  bool anyYear;
  int year, month, day;  // all 0: no date
};

void expectParses(const std::vector<ParseCase> &cases) {
  for (const auto &c : cases) {
    // An expected date of all zeros means that the text must be refused, which the parser reports
    // as 0.
    TPackedDate expected = (c.year || c.month || c.day) ? packDate(c.year, c.month, c.day) : 0;
    EXPECT_EQ(strToPackedDate(c.text, c.dayRequired, c.anyYear), expected)
        << "text \"" << c.text << "\" dayRequired " << c.dayRequired << " anyYear " << c.anyYear;
  }
}
}  // namespace

TEST_F(DateUnitTest, PackingOrdersAsIntegers) {
  // The year sits above the low 16 bits, the month in the next byte and the day in the lowest. A
  // missing day or month is 0 and so sorts ahead of the real ones in the same month or year.
  EXPECT_EQ(packDate(2024, 3, 5), (2024 << 16) | (3 << 8) | 5);
  EXPECT_LT(packDate(2024, 3, 0), packDate(2024, 3, 1));
  EXPECT_LT(packDate(2023, 12, 31), packDate(2024, 0, 0));
  EXPECT_LT(packDate(-500, 1, 1), packDate(33, 0, 0));
  // For years below zero the low 16 bits still hold month and day as positive numbers: -500 *
  // 65,536 + 7 * 256 + 9 = -32,766,199, from which all three parts come back.
  TPackedDate neg = packDate(-500, 7, 9);
  EXPECT_EQ(packedYear(neg), -500);
  EXPECT_EQ(packedMonth(neg), 7);
  EXPECT_EQ(packedDay(neg), 9);
}

TEST_F(DateUnitTest, DayFirstTexts) {
  // Two-digit years turn over between 80 and 81: 80 becomes 2080 and 81 becomes 1981. "05.04" is 5
  // April of the clock's year, but with anyYear it reads as month 5 of year 4. The day is held
  // against 31 and not against its month, so 31.02.2024 passes while 32.01.2024 does not. Without
  // anyYear the year has to lie between 1000 and 2100.
  expectParses({
      {"5.3.2024", false, false, 2024, 3, 5},
      {"05.03.2024", false, false, 2024, 3, 5},
      {"5-3-2024", false, false, 2024, 3, 5},
      {"5/3/2024", false, false, 2024, 3, 5},
      {"5,3,2024", false, false, 2024, 3, 5},
      {"  05.03.2024  ", false, false, 2024, 3, 5},
      {"05.03.24", false, false, 2024, 3, 5},
      {"05.03.81", false, false, 1981, 3, 5},
      {"05.03.80", false, false, 2080, 3, 5},
      {"05.03.", false, false, 2024, 3, 5},
      {"05.", false, false, 2024, 3, 5},
      {"05.04", false, false, 2024, 4, 5},
      {"5.4", false, false, 2024, 4, 5},
      {"05.04", false, true, 4, 5, 0},
      {"03.2024", false, false, 2024, 3, 0},
      {"3/2024", false, false, 2024, 3, 0},
      {"03.2024", true, false, 0, 0, 0},
      {"05.03.2024 14:30", false, false, 2024, 3, 5},
      {"31.02.2024", false, false, 2024, 2, 31},
      {"32.01.2024", false, false, 0, 0, 0},
      {"05.13.2024", false, false, 0, 0, 0},
      {"00.03.2024", true, false, 0, 0, 0},
      {"05.03.2101", false, false, 0, 0, 0},
      {"05.03.999", false, false, 0, 0, 0},
      {"05.03.2024.1", false, false, 0, 0, 0},
  });
}

TEST_F(DateUnitTest, YearFirstTexts) {
  // Four digits in front mark the year, so these texts do not depend on the display order. A month
  // may stand without a day unless dayRequired is set, but a separator with nothing behind it
  // gives no date.
  expectParses({
      {"2024-03-05", false, false, 2024, 3, 5},
      {"2024.3.5", false, false, 2024, 3, 5},
      {"2024/03/5", false, false, 2024, 3, 5},
      {"2024.03", false, false, 2024, 3, 0},
      {"2024-3", false, false, 2024, 3, 0},
      {"2024.03", true, false, 0, 0, 0},
      {"2024.", false, false, 0, 0, 0},
      {"2024.123", false, false, 0, 0, 0},
  });
}

TEST_F(DateUnitTest, BareNumbersAndYears) {
  // A number alone is a year, unless dayRequired turns a small one into a day of the clock's
  // month: "7" gives 7 March 2024. Year 0 comes back as 1 January, because year 0 without month
  // and day would pack to 0, the value for no date. A negative year behind a day and month needs
  // four digits, as "-0500" has.
  expectParses({
      {"2024", false, false, 2024, 0, 0},
      {"999", false, false, 0, 0, 0},
      {"2101", false, false, 0, 0, 0},
      {"999", false, true, 999, 0, 0},
      {"7", false, false, 0, 0, 0},
      {"7", true, false, 2024, 3, 7},
      {"32", true, false, 0, 0, 0},
      {"0", false, false, 0, 0, 0},
      {"0", false, true, 0, 1, 1},
      {"0000", false, true, 0, 1, 1},
      {"-500", false, false, 0, 0, 0},
      {"-500", false, true, -500, 0, 0},
      {"01.01.-0500", false, true, -500, 1, 1},
      {"1.1.-500", false, true, 0, 0, 0},
      {"40000", false, true, 0, 0, 0},
      {"999999999999999", false, true, 0, 0, 0},
  });
  // "#" stands for today and takes the clock's date.
  EXPECT_EQ(strToPackedDate("#", false, false), packDate(2024, 3, 15));
}

TEST_F(DateUnitTest, MalformedTextsGiveNoDate) {
  for (const char *text : {"", "   ", "-", ".", "...", "abc", "x05.03.2024", "05..2024", "..2024",
                           "2024--03", "1.2.3.4.5.6.7.8", "/", "12345678901234567890", "05.03.1", "5.3.123",
                           "\xff\xfe", "2024.03.05.", ",,,", "-.-"}) {
    EXPECT_EQ(strToPackedDate(text, false, false), 0) << text;
    // Both flag settings are tried, since anyYear admits more years and dayRequired gives a lone
    // number another meaning; neither may turn these texts into a date.
    EXPECT_EQ(strToPackedDate(text, true, true), 0) << text;
  }
  // Only the first 15 characters count.
  EXPECT_EQ(strToPackedDate("05.03.2024     99", false, false), packDate(2024, 3, 5));
  EXPECT_EQ(strToPackedDate("0000000005.03.2024", false, false), 0);
}

TEST_F(DateUnitTest, MonthFirstOrder) {
  setDateOrderFromFormat("mm/dd/yyyy");
  expectParses({
      {"03.05.2024", false, false, 2024, 3, 5},
      {"3/5/24", false, false, 2024, 3, 5},
      {"05.", false, false, 0, 0, 0},
      {"2024-03-05", false, false, 2024, 3, 5},
      // A month with its year keeps its month in this order too.
      {"03/2024", false, false, 2024, 3, 0},
      {"12.2024", false, false, 2024, 12, 0},
  });
}

TEST_F(DateUnitTest, DisplayStateFollowsTheFormat) {
  struct Case {
    const char *format;
    char order, separator;
    const char *display;
    const char *shown;  // 5 March 2024 as displayed
  } cases[] = {
      {"dd.mm.yyyy", 'D', '.', "dd.mm.yyyy", "05.03.2024"},
      {"dd-MM-yyyy", 'D', '-', "dd.mm.yyyy", "05-03-2024"},
      {"dd/mm/yyyy", 'D', '/', "dd/mm/yyyy", "05/03/2024"},
      {"MM/dd/yyyy", 'M', '/', "mm/dd/yyyy", "03/05/2024"},
      {"mm.dd.yyyy", 'M', '.', "mm.dd.yyyy", "03.05.2024"},
      {"yyyy-mm-dd", 'Y', '-', "yyyy-mm-dd", "2024-03-05"},
      {"yyyy/mm/dd", 'Y', '/', "yyyy-mm-dd", "2024-03-05"},
  };
  for (const auto &c : cases) {
    setDateOrderFromFormat(c.format);
    EXPECT_EQ(dateOrder, c.order) << c.format;
    EXPECT_EQ(dateSeparator, c.separator) << c.format;
    EXPECT_EQ(dateDisplayFormat, c.display) << c.format;
    EXPECT_EQ(formatPackedDate(packDate(2024, 3, 5)), c.shown) << c.format;
    EXPECT_EQ(formatPackedDate(0), "") << c.format;
  }
  setDateOrderFromFormat("dd-mm-yyyy");
  // The old entry has to vanish, as the list is replaced and not extended. The choices use the
  // separator now in force.
  std::vector<std::string> choices{"old"};
  fillDateFormatList(choices);
  EXPECT_EQ(choices, (std::vector<std::string>{"DD-MM-YYYY", "MM-DD-YYYY", "YYYY-MM-DD"}));
}

TEST_F(DateUnitTest, DateTexts) {
  // Years are padded to four digits with any minus sign in front, and missing parts are left out
  // rather than shown as zeros.
  EXPECT_EQ(packedDateToIsoStr(packDate(33, 0, 0)), "0033");
  EXPECT_EQ(packedDateToIsoStr(packDate(2024, 3, 0)), "2024-03");
  EXPECT_EQ(packedDateToIsoStr(packDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(packedDateToIsoStr(packDate(-500, 1, 1)), "-0500-01-01");
  EXPECT_EQ(packedDateToIsoStr(0), "");

  setDateOrderFromFormat("dd-mm-yyyy");
  EXPECT_EQ(packedDateToStrDMY(packDate(2024, 3, 5)), "05-03-2024");
  // A month with its year is joined by a slash whatever the separator of full dates is.
  EXPECT_EQ(packedDateToStrDMY(packDate(2024, 3, 0)), "03/2024");
  EXPECT_EQ(packedDateToStrDMY(packDate(2024, 0, 0)), "2024");
  EXPECT_EQ(packedDateToStrMDY(packDate(2024, 3, 5)), "03-05-2024");
  EXPECT_EQ(packedDateToStrMDY(packDate(2024, 3, 0)), "03/2024");

  EXPECT_EQ(twoDigits(7), "07");
  EXPECT_EQ(twoDigits(42), "42");
  // More than two digits do not widen the text, so only 0 to 99 come out as their own value.
  EXPECT_EQ(twoDigits(123), "93");
}

TEST_F(DateUnitTest, IsoTextsInDisplayOrderWithSystemSeparator) {
  env.dateFormat = "dd.mm.yyyy";
  setDateOrderFromFormat("dd.mm.yyyy");
  // The order comes from setDateOrderFromFormat but the separator from the environment's format.
  // That is why the month-first text below still has dots until the environment itself changes. A
  // time behind the date is dropped, and a date without a day gives an empty text.
  EXPECT_EQ(isoDateTextToLocal("2024-03-05 14:30"), "05.03.2024");
  EXPECT_EQ(isoDateTextToLocal("2024-03"), "");
  setDateOrderFromFormat("mm/dd/yyyy");
  EXPECT_EQ(isoDateTextToLocal("2024-03-05"), "03.05.2024");
  env.dateFormat = "mm/dd/yyyy";
  setSysEnv(&env);  // a changed environment is installed anew
  EXPECT_EQ(isoDateTextToLocal("2024-03-05"), "03/05/2024");
  setDateOrderFromFormat("yyyy-mm-dd");
  EXPECT_EQ(isoDateTextToLocal("2024-03-05T10"), "2024-03-05");
}

// A table shows thousands of dates: the system's date format is read once,
// not for every date, and again only when the format is set anew or another
// environment is installed.
TEST_F(DateUnitTest, TheSystemDateFormatIsReadOnceForManyDates) {
  struct TCountingEnv : TFixedSysEnv {
    int reads = 0;
    std::string shortDateFormat() override {
      ++reads;
      return dateFormat;
    }
  } counting;
  counting.dateFormat = "dd/mm/yyyy";
  // The former environment is kept so that it can be put back at the end, because counting lives
  // only as long as this test.
  TSysEnv *before = setSysEnv(&counting);
  setDateOrderFromFormat("dd.mm.yyyy");
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(isoDateTextToLocal("2024-03-05"), "05/03/2024");
  // At most one read is allowed rather than exactly one, so it does not matter whether setting the
  // format or the first date causes it.
  EXPECT_LE(counting.reads, 1);
  counting.dateFormat = "dd-mm-yyyy";
  // The format passed is the same as before, yet setting it must still discard the remembered
  // separator.
  setDateOrderFromFormat("dd.mm.yyyy");  // the format is set: read again
  EXPECT_EQ(isoDateTextToLocal("2024-03-05"), "05-03-2024");
  EXPECT_LE(counting.reads, 2);
  setSysEnv(before);
}

TEST_F(DateUnitTest, CalendarSteps) {
  struct Case {
    TPackedDate from, next;
  } steps[] = {
      {packDate(2023, 2, 28), packDate(2023, 3, 1)},
      {packDate(2024, 2, 28), packDate(2024, 2, 29)},
      {packDate(2024, 2, 29), packDate(2024, 3, 1)},
      {packDate(1900, 2, 28), packDate(1900, 3, 1)},
      {packDate(2000, 2, 28), packDate(2000, 2, 29)},
      {packDate(2024, 4, 30), packDate(2024, 5, 1)},
      {packDate(2024, 12, 31), packDate(2025, 1, 1)},
  };
  for (const auto &s : steps) {
    EXPECT_EQ(nextDayPacked(s.from), s.next) << packedDateToIsoStr(s.from);
    EXPECT_EQ(prevDayPacked(s.next), s.from) << packedDateToIsoStr(s.next);
  }
  // A date without a day or month has no neighbour and comes back unchanged.
  EXPECT_EQ(nextDayPacked(packDate(2024, 3, 0)), packDate(2024, 3, 0));
  EXPECT_EQ(prevDayPacked(packDate(2024, 0, 0)), packDate(2024, 0, 0));
  EXPECT_EQ(nextDayPacked(packDate(2024, 2, 31)), packDate(2024, 3, 1));
  // A day past the end of its month is first taken as the last real day and then stepped: 31
  // February 2024 counts as the 29th, so the day before is the 28th. Going forward it leads to 1
  // March.
  EXPECT_EQ(prevDayPacked(packDate(2024, 2, 31)), packDate(2024, 2, 28));
  EXPECT_EQ(prevDayPacked(packDate(2026, 4, 31)), packDate(2026, 4, 29));
  // Only the year changes, so the result may be a day that the new year does not have.
  EXPECT_EQ(nextYearPacked(packDate(2024, 2, 29)), packDate(2025, 2, 29));
  EXPECT_EQ(daysInMonth(packDate(2024, 0, 0)), 31);
  EXPECT_EQ(daysInMonth(packDate(2100, 2, 1)), 28);
  EXPECT_EQ(daysInMonth(packDate(2024, 11, 1)), 30);
}

TEST_F(DateUnitTest, Conversions) {
  EXPECT_EQ(dateTimeToPacked(encodeDateTime(2024, 3, 5, 23, 59, 0, 0)), packDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(packedToDateTime(packDate(2024, 3, 5)), encodeDate(2024, 3, 5));
  // Date-time values need a real and complete day. A partial date, a day its month lacks and 31
  // December 1899 all give 0, so a caller must test for 0 before using the result.
  for (TPackedDate bad : {packDate(2024, 3, 0), packDate(2024, 0, 0), packDate(1899, 12, 31), packDate(2023, 2, 29),
                          packDate(2024, 2, 31), 0}) {
    EXPECT_EQ(packedToDateTime(bad), 0) << packedDateToIsoStr(bad);
  }
  // The date is changed in place. Years 1900 and 1915 move up by a century while 1916 stays, and
  // month and day are kept even where they are 0.
  TPackedDate d = packDate(1915, 6, 1);
  fixPackedDateCentury(d);
  EXPECT_EQ(d, packDate(2015, 6, 1));
  d = packDate(1916, 6, 1);
  fixPackedDateCentury(d);
  EXPECT_EQ(d, packDate(1916, 6, 1));
  d = packDate(1900, 0, 0);
  fixPackedDateCentury(d);
  EXPECT_EQ(d, packDate(2000, 0, 0));
}

TEST_F(DateUnitTest, ClockHelpers) {
  env.utcOffsetHours = 2;
  // One o'clock local time at two hours ahead is 23:00 UTC on the day before, so the two dates
  // differ in day, month and year.
  env.localNow = encodeDateTime(2024, 1, 1, 1, 0, 0, 250);  // still 2023 in UTC
  EXPECT_EQ(getTodayPacked(), packDate(2024, 1, 1));
  EXPECT_EQ(getTodayPackedUtc(), packDate(2023, 12, 31));
  EXPECT_EQ(getCurrentYearChecked(), 2024);
  EXPECT_EQ(secondsOfDay(), 3600);
  EXPECT_EQ(millisecondsOfDay(), 3600250);
  EXPECT_NEAR(nowUtc(), encodeDateTime(2023, 12, 31, 23, 0, 0, 250), 1e-9);
  EXPECT_NEAR(utcToLocalDateTime(encodeDateTime(2024, 6, 1, 12, 0, 0, 0)), encodeDateTime(2024, 6, 1, 14, 0, 0, 0),
              1e-9);
  EXPECT_TRUE(hooks.texts().empty());

  env.localNow = encodeDateTime(2019, 5, 1, 12, 0, 0, 0);
  // A clock that shows 2019 is not believed: the function returns 2022 and reports the odd year
  // through the hooks. Up to this point no message may have appeared.
  EXPECT_EQ(getCurrentYearChecked(), 2022);
  EXPECT_TRUE(hooks.saw("Date error: Year 2019"));
}

// A moment of the past is shown with the offset its zone had then, not the
// one of today: a summer change seen in winter keeps its hour, and both
// passes of the hour repeated when summer time ends are told apart. Back
// from local time, the repeated hour is taken at its second pass and a time
// of the skipped hour at the jump.
TEST_F(DateUnitTest, PastMomentsUseTheOffsetOfTheirOwnTime) {
  struct Case {
    const char *zone;
    double offsetNow;  // hours, local minus UTC, on 16 December 2026
    TDateTime utc, local;
  };
  const auto at = [](int y, int mo, int d, int h, int mi, int s = 0) { return encodeDateTime(y, mo, d, h, mi, s, 0); };
  const Case cases[] = {
      {"Europe/Berlin", 1, at(2026, 7, 1, 12, 0), at(2026, 7, 1, 14, 0)},
      {"Europe/Berlin", 1, at(2026, 12, 1, 12, 0), at(2026, 12, 1, 13, 0)},
      {"Europe/Berlin", 1, at(2026, 10, 25, 0, 30), at(2026, 10, 25, 2, 30)},  // first pass, summer time
      {"Europe/Berlin", 1, at(2026, 10, 25, 1, 30), at(2026, 10, 25, 2, 30)},  // second pass
      {"Europe/Berlin", 1, at(2026, 3, 29, 0, 59, 59), at(2026, 3, 29, 1, 59, 59)},
      {"Europe/Berlin", 1, at(2026, 3, 29, 1, 0), at(2026, 3, 29, 3, 0)},
      {"America/New_York", -5, at(2026, 7, 4, 16, 0), at(2026, 7, 4, 12, 0)},
      {"America/New_York", -5, at(2026, 11, 1, 5, 30), at(2026, 11, 1, 1, 30)},
      {"America/New_York", -5, at(2026, 11, 1, 6, 30), at(2026, 11, 1, 1, 30)},
      {"America/New_York", -5, at(2027, 1, 1, 4, 30), at(2026, 12, 31, 23, 30)},
      {"Pacific/Auckland", 13, at(2026, 6, 30, 12, 0), at(2026, 7, 1, 0, 0)},
      {"Pacific/Auckland", 13, at(2026, 12, 31, 10, 30), at(2026, 12, 31, 23, 30)},
      {"Asia/Kolkata", 5.5, at(2026, 12, 31, 18, 30), at(2027, 1, 1, 0, 0)},
      {"Asia/Kolkata", 5.5, at(2026, 7, 1, 18, 0), at(2026, 7, 1, 23, 30)},
      {"UTC", 0, at(2026, 7, 1, 12, 0), at(2026, 7, 1, 12, 0)},
  };
  for (const Case &c : cases) {
    TTimeZone zone(c.zone);
    // The zone and the environment's present offset are set separately and must describe the same
    // place. Date-time values count days, so hours are divided by 24; the tolerance of 1e-7 days
    // is about 9 milliseconds.
    env.utcOffsetHours = c.offsetNow;
    env.localNow = at(2026, 12, 16, 10, 0) + c.offsetNow / 24.0;
    EXPECT_NEAR(utcToLocalDateTime(c.utc), c.local, 1e-7) << c.zone << " " << c.utc;
  }

  // Back to UTC: every quarter hour of the days the clocks are turned, also
  // when today is in summer time; the first pass of a repeated hour comes
  // back as its second, a local time the jump skipped as the jump.
  struct Day {
    const char *zone;
    double offsetNow;
    TDateTime nowUtc;
    TDateTime from;                   // UTC
    TDateTime repeatFrom, repeatTo;   // UTC moments of the first pass (to exclusive)
  };
  const Day days[] = {
      {"Europe/Berlin", 1, at(2026, 12, 16, 10, 0), at(2026, 10, 24, 12, 0), at(2026, 10, 25, 0, 0),
       at(2026, 10, 25, 1, 0)},
      {"Europe/Berlin", 2, at(2026, 7, 1, 10, 0), at(2026, 3, 28, 12, 0), 0, 0},
      {"America/New_York", -4, at(2026, 7, 1, 10, 0), at(2026, 10, 31, 18, 0), at(2026, 11, 1, 5, 0),
       at(2026, 11, 1, 6, 0)},
      {"Pacific/Auckland", 13, at(2026, 12, 16, 10, 0), at(2026, 4, 4, 0, 0), at(2026, 4, 4, 13, 0),
       at(2026, 4, 4, 14, 0)},
      {"Asia/Kolkata", 5.5, at(2026, 12, 16, 10, 0), at(2026, 12, 31, 6, 0), 0, 0},
  };
  for (const Day &d : days) {
    TTimeZone zone(d.zone);
    env.utcOffsetHours = d.offsetNow;
    env.localNow = d.nowUtc + d.offsetNow / 24.0;
    for (int quarter = 0; quarter < 4 * 24; ++quarter) {
      const TDateTime utc = d.from + quarter / 96.0;
      // Adding 96ths of a day leaves small rounding errors, so both borders are moved down by 1e-9
      // to keep a quarter that falls on a border on the right side of it.
      const bool firstPass = utc >= d.repeatFrom - 1e-9 && utc < d.repeatTo - 1e-9;
      // In Berlin 00:30 UTC on 25 October shows as 02:30, and so does 01:30 UTC. The way back
      // picks 01:30, one hour after the start.
      EXPECT_NEAR(localToUtcDateTime(utcToLocalDateTime(utc)), firstPass ? utc + 1 / 24.0 : utc, 1e-7)
          << d.zone << " quarter " << quarter;
    }
  }
  TTimeZone berlin("Europe/Berlin");
  env.utcOffsetHours = 1;
  env.localNow = at(2026, 12, 16, 11, 0);
  // Clocks in Berlin go from 02:00 straight to 03:00 on this day, so 02:30 never occurs and
  // becomes the moment of the jump, 01:00 UTC.
  EXPECT_NEAR(localToUtcDateTime(at(2026, 3, 29, 2, 30)), at(2026, 3, 29, 1, 0), 1e-7);
  TTimeZone newYork("America/New_York");
  env.utcOffsetHours = -5;
  env.localNow = at(2026, 12, 16, 5, 0);
  EXPECT_NEAR(localToUtcDateTime(at(2026, 3, 8, 2, 15)), at(2026, 3, 8, 7, 0), 1e-7);
}

TEST_F(DateUnitTest, HourAndMinute) {
  struct Case {
    const char *text;
    bool ok;
    int hour, minute;
  } cases[] = {
      {"8:05", true, 8, 5},   {"08.30", true, 8, 30}, {"23,59", true, 23, 59}, {" 7 : 00 ", true, 7, 0},
      {"08.5", false, 0, 0},  {"24:00", false, 0, 0}, {"12:60", false, 0, 0},  {"1200", false, 0, 0},
      {":30", false, 0, 0},   {"123:30", false, 0, 0}, {"ab:cd", false, 0, 0}, {"", false, 0, 0},
  };
  for (const auto &c : cases) {
    // Starting at -1 shows that a refused text sets both values to 0 instead of leaving them as
    // they were. Minutes need two digits while the hour may have one, so "8:05" passes and "08.5"
    // does not.
    int h = -1, m = -1;
    EXPECT_EQ(strToHourMinute(c.text, h, m), c.ok) << c.text;
    EXPECT_EQ(h, c.hour) << c.text;
    EXPECT_EQ(m, c.minute) << c.text;
  }
}

// Dates pass through numbers as texts and as date-time values; a German
// desktop's decimal comma must change none of them.
TEST_F(DateUnitTest, DatesIgnoreACommaLocale) {
  TCommaLocale commaLocale;
  expectParses({
      {"5.3.2024", false, false, 2024, 3, 5},
      {"5,3,2024", false, false, 2024, 3, 5},
      {"05.03.", false, false, 2024, 3, 5},
      {"2024-03-05", false, false, 2024, 3, 5},
  });
  EXPECT_EQ(packedDateToIsoStr(packDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(isoDateTextToLocal("2024-03-05 14:30"), "05.03.2024");
  int hour = -1, minute = -1;
  EXPECT_TRUE(strToHourMinute("13:28", hour, minute));
  EXPECT_EQ(hour * 100 + minute, 1328);
  const TDateTime moment = encodeDateTime(2024, 3, 5, 13, 28, 9, 500);
  // The comparison is exact on purpose: the text form has to bring back the same double, not one
  // merely close to it.
  EXPECT_EQ(base32StrToDouble(doubleToBase32Str(moment)), moment);
  EXPECT_EQ(dateTimeToPacked(moment), packDate(2024, 3, 5));
}

TEST_F(DateUnitTest, RandomTextsGiveValidDatesOrNone) {
  const std::string alphabet = "0123456789.,-/# :a";
  uint32_t seed = 12345;
  // A small generator with a fixed seed gives the same texts in each run. The upper bits are used
  // because the low bits of such a generator repeat after short periods.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (const char *format : {"dd.mm.yyyy", "mm/dd/yyyy", "yyyy-mm-dd"}) {
    setDateOrderFromFormat(format);
    for (int i = 0; i < 20000; ++i) {
      std::string text;
      // Lengths run from 0 to 17, which goes past the 15 characters that the parser looks at.
      for (uint32_t n = next() % 18; n > 0; --n) text += alphabet[next() % alphabet.size()];
      // The two bits of flags stand for dayRequired and anyYear, so each text is read in all four
      // combinations.
      for (int flags = 0; flags < 4; ++flags) {
        bool dayRequired = flags & 1, anyYear = flags & 2;
        TPackedDate d = strToPackedDate(text, dayRequired, anyYear);
        if (d == 0) continue;
        int y = packedYear(d), m = packedMonth(d), day = packedDay(d);
        // Any result other than 0 must be well formed: a day never comes without a month, and a
        // year beyond 1000 to 2100 only appears with anyYear.
        ASSERT_TRUE((m >= 1 && m <= 12 && day >= 0 && day <= 31) || (m == 0 && day == 0)) << text;
        ASSERT_TRUE(anyYear || (y >= 1000 && y <= 2100)) << text;
        ASSERT_TRUE(!dayRequired || day > 0) << text;
      }
    }
  }
}

// Every day of the years 1 to 9999, and every month and year without day,
// reads back from its text in each display order; packed dates order as the
// days do, and the calendar steps agree with the standard library's calendar.
TEST_F(DateUnitTest, EveryDayReadsBackFromItsTextInEveryOrder) {
  using namespace std::chrono;
  int failures = 0;
  for (const char *format : {"dd.mm.yyyy", "MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy"}) {
    setDateOrderFromFormat(format);
    TPackedDate previous = 0;
    // The count of failures runs on across the formats, so ten of them end the whole test instead
    // of filling the log with millions of dates.
    for (sys_days day = year{1} / January / 1; day <= year{9999} / December / 31 && failures < 10; day += days{1}) {
      const year_month_day ymd{day};
      const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
      const TPackedDate date = packDate(y, m, d);
      const std::string text = formatPackedDate(date);
      const bool inRange = y >= 1000 && y <= 2100;
      // Comparing with the previous day proves that the packed integers rise with the calendar,
      // also across months and years. Years from 1000 to 2100 must read back without anyYear too.
      if (date <= previous || strToPackedDate(text, true, true) != date ||
          (inRange && strToPackedDate(text, true, false) != date))
        ++failures, ADD_FAILURE() << format << " " << text;
      // Partial dates are tried once for each month, on its first day, and the year alone only in
      // January, as it would otherwise be repeated twelve times.
      if (d == 1) {
        for (const TPackedDate partial : {packDate(y, m, 0), packDate(y, 0, 0)}) {
          if (m != 1 && packedMonth(partial) == 0) continue;
          const std::string partialText = formatPackedDate(partial);
          if (strToPackedDate(partialText, false, true) != partial ||
              (inRange && strToPackedDate(partialText, false, false) != partial))
            ++failures, ADD_FAILURE() << format << " " << partialText;
        }
      }
      // The last day is left out because its successor would lie in year 10000, beyond the range
      // tested here.
      if (y < 9999 || m < 12 || d < 31) {
        const year_month_day next{day + days{1}};
        const TPackedDate nextDate = packDate(int(next.year()), int(unsigned(next.month())), int(unsigned(next.day())));
        if (nextDayPacked(date) != nextDate || prevDayPacked(nextDate) != date)
          ++failures, ADD_FAILURE() << "steps from " << packedDateToIsoStr(date);
      }
      previous = date;
    }
  }
}

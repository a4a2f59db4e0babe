#include "base/SysEnvUnit.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "base/DateUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// The real environment, not the fixed one of the fixture, with the locale
// variables of each case; they are put back afterwards.
class SysEnvTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    for (const char *name : kNames) {
      const char *v = std::getenv(name);
      saved.emplace_back(v != nullptr, v ? v : "");
    }
    fixed = setSysEnv(&real);
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved[i].first) setenv(kNames[i], saved[i].second.c_str(), 1);
      else unsetenv(kNames[i]);
    }
    setSysEnv(fixed);
    setDateOrderFromFormat("dd.mm.yyyy");
    VaultraTest::TearDown();
  }
  static constexpr const char *kNames[] = {"LC_ALL", "LC_TIME", "LANG"};
  std::vector<std::pair<bool, std::string>> saved;
  TSysEnv real;
  TSysEnv *fixed = nullptr;
};

// A C locale with a character set ("C.UTF-8", "C.utf8": the default of
// containers and minimal installations) names no country, like "C": dates
// are day first. Read month first, a typed 05.03.2024 would be stored as
// 3 May and shown back as 05/03/2024, and nobody would notice.
TEST_F(SysEnvTest, CLocalesWithACharacterSetGiveDayFirstDates) {
  struct Case {
    const char *all, *time, *lang;
  } cases[] = {
      {"C.UTF-8", "", ""}, {"C.utf8", "", ""},   {"", "C.UTF-8", "de_DE.UTF-8"}, {"", "", "C.UTF-8"},
      {"C", "", ""},       {"POSIX", "", ""},    {"", "", ""},
  };
  for (const Case &c : cases) {
    const char *values[] = {c.all, c.time, c.lang};
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (*values[i]) setenv(kNames[i], values[i], 1);
      else unsetenv(kNames[i]);
    }
    const std::string where = std::string(c.all) + "|" + c.time + "|" + c.lang;
    EXPECT_EQ(real.shortDateFormat(), "dd.mm.yyyy") << where;
    setDateOrderFromFormat(real.shortDateFormat());
    EXPECT_EQ(strToPackedDate("05.03.2024", true, false), packDate(2024, 3, 5)) << where;
    EXPECT_EQ(formatPackedDate(packDate(2024, 3, 5)), "05.03.2024") << where;
  }
}

}  // namespace

// The clock's local time follows a time zone set anew while the program
// runs, also within the same second; the UTC time does not move with it.
TEST_F(SysEnvTest, LocalTimeFollowsATimeZoneSetAnew) {
  const char *old = std::getenv("TZ");
  const std::string oldZone = old ? old : "";
  struct TCase {
    const char *zone;
    double hoursAheadOfUtc;
  };
  for (const TCase &c : {TCase{"UTC0", 0}, TCase{"EST5", -5}, TCase{"XYZ-3", 3}, TCase{"UTC0", 0}}) {
    setenv("TZ", c.zone, 1);
    tzset();
    for (int i = 0; i < 3; ++i) {
      const double utc = real.nowUTC();
      const double local = real.now();
      EXPECT_NEAR((local - utc) * 24.0, c.hoursAheadOfUtc, 1.0 / 3600.0) << c.zone;
    }
  }
  if (old) setenv("TZ", oldZone.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

namespace {

// The clock's UTC reading, whose day is encoded once per second (and whose
// moment is kept for its millisecond), is the moment encodeDateTime gives the
// reading's own date and time, read many times in a row (within one second
// and across the next), and it is the millisecond the clock shows then.
TEST_F(SysEnvTest, UtcReadingsAreTheEncodedDateAndTime) {
  const auto unixMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Readings until the second has turned once, however fast the machine reads.
  int seconds = 0, lastSecond = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int i = 0; seconds < 2 && std::chrono::steady_clock::now() < deadline; ++i) {
    const int64_t before = unixMs();
    const double utc = real.nowUTC();
    const int64_t after = unixMs();
    // (Days since 30 December 1899; the Unix epoch is day 25569.)
    const int64_t at = std::llround((utc - 25569.0) * 86400000.0);
    ASSERT_TRUE(at >= before && at <= after) << i << ": " << at << " not in " << before << ".." << after;
    int year, month, day, hour, minute, second, msec;
    decodeDate(utc, year, month, day);
    decodeTime(utc, hour, minute, second, msec);
    ASSERT_EQ(utc, encodeDateTime(year, month, day, hour, minute, second, msec)) << i;
    if (second != lastSecond) ++seconds;
    lastSecond = second;
  }
  EXPECT_EQ(seconds, 2);
}

}  // namespace

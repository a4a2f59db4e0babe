#include "base/DateUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "base/BasicsUnit.h"
#include "base/DebugFlagUnit.h"
#include "base/SettingsUnit.h"
#include "base/SysEnvUnit.h"

char dateOrder = 'Y';
char dateSeparator = '-';
std::string dateDisplayFormat = "yyyy-mm-dd";
TPackedDateFormatter formatPackedDate = packedDateToIsoStr;

namespace {
// The "DateFormat" setting last applied; '' stands for the system's short
// date format, which is in force from the start.
std::string appliedDateFormatSetting;

// The setting "DateFormat" of the program store decides the display order
// whenever it changes: when the settings file is read and when it is stored.
void followDateFormatSetting(int32_t storeKind, const std::string &key) {
  if (storeKind != skProgram || (!key.empty() && !equalsNoCaseAscii(key, "DateFormat"))) return;
  const std::string value = trimStr(readSetting(skProgram, "DateFormat"));
  if (value == appliedDateFormatSetting) return;
  appliedDateFormatSetting = value;
  setDateOrderFromFormat(value.empty() ? sysEnv().shortDateFormat() : value);
}

// The display state follows the system's short date format from the start.
struct TDateUnitStart {
  TDateUnitStart() {
    formatPackedDate = packedDateToIsoStr;
    setDateOrderFromFormat(sysEnv().shortDateFormat());
    addSettingObserver(followDateFormatSetting);
  }
} dateUnitStart;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of decimal digits (at most 15, so no overflow) as a number.
bool readNumber(const std::string &s, int64_t &value) {
  if (s.empty() || s.size() > 15) return false;
  value = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// The number at 0-based position pos of length len, or fallback when it is none.
int64_t numberAt(const std::string &s, size_t pos, size_t len, int64_t fallback) {
  int64_t v = 0;
  return readNumber(s.substr(pos, len), v) ? v : fallback;
}

bool yearAllowed(int64_t year, bool anyYear) {
  if (anyYear) return year >= -32768 && year <= 32767;
  return year >= 1000 && year <= 2100;
}

std::string yearText(int year) {
  std::string digits = std::to_string(std::abs(year));
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return year < 0 ? "-" + digits : digits;
}

// The separator of the system's own short date format. Asking the locale
// for it costs microseconds, and a table shows thousands of dates: it is
// read once, and again when the date format is set (setDateOrderFromFormat)
// or another environment is installed.
struct TSystemSeparator {
  bool valid = false;
  uint64_t envGeneration = 0;
  char separator = '.';
} systemSeparator;

char readSystemDateSeparator() {
  for (char c : sysEnv().shortDateFormat()) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return c;
  }
  return '.';
}

char systemDateSeparator() {
  if (!systemSeparator.valid || systemSeparator.envGeneration != sysEnvGeneration()) {
    systemSeparator.separator = readSystemDateSeparator();
    systemSeparator.envGeneration = sysEnvGeneration();
    systemSeparator.valid = true;
  }
  return systemSeparator.separator;
}

void todayParts(int &year, int &month) {
  int day = 0;
  decodeDate(sysNow(), year, month, day);
}
}  // namespace

// --- Display state ---------------------------------------------------------

void setDateOrderFromFormat(const std::string &shortDateFormat) {
  systemSeparator.valid = false;
  if (shortDateFormat.find('/') != std::string::npos)
    dateSeparator = '/';
  else if (shortDateFormat.find('-') != std::string::npos)
    dateSeparator = '-';
  else
    dateSeparator = '.';
  char first = shortDateFormat.empty() ? '\0' : shortDateFormat[0];
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  dateOrder = first;
  if (dateOrder == 'D') {
    formatPackedDate = packedDateToStrDMY;
    dateDisplayFormat = "dd.mm.yyyy";
  } else if (dateOrder == 'M') {
    formatPackedDate = packedDateToStrMDY;
    dateDisplayFormat = "mm.dd.yyyy";
  } else {
    formatPackedDate = packedDateToIsoStr;
    dateDisplayFormat = "yyyy-mm-dd";
  }
  if (dateSeparator == '/' && (dateOrder == 'D' || dateOrder == 'M')) dateDisplayFormat[2] = dateDisplayFormat[5] = '/';
}

void fillDateFormatList(std::vector<std::string> &list) {
  const std::string sep(1, dateSeparator);
  list.clear();
  list.push_back("DD" + sep + "MM" + sep + "YYYY");
  list.push_back("MM" + sep + "DD" + sep + "YYYY");
  list.push_back("YYYY-MM-DD");
}

// --- Packing ---------------------------------------------------------------

TPackedDate packDate(int year, int month, int day) {
  uint32_t v = (static_cast<uint32_t>(static_cast<uint16_t>(year)) << 16) |
               (static_cast<uint32_t>(month & 0xFF) << 8) | static_cast<uint32_t>(day & 0xFF);
  return static_cast<TPackedDate>(v);
}

int packedYear(TPackedDate date) { return static_cast<int16_t>(static_cast<uint32_t>(date) >> 16); }
int packedMonth(TPackedDate date) { return (static_cast<uint32_t>(date) >> 8) & 0xFF; }
int packedDay(TPackedDate date) { return static_cast<uint32_t>(date) & 0xFF; }

// --- Clock -----------------------------------------------------------------

TPackedDate getTodayPacked() { return dateTimeToPacked(sysNow()); }
TPackedDate getTodayPackedUtc() { return dateTimeToPacked(sysNowUTC()); }
TDateTime nowUtc() { return sysNowUTC(); }

namespace {
// The offset of the machine's zone from UTC at a UTC moment, in days, as the
// zone's rules give it (summer time or not at that moment).
double zoneRuleOffsetAt(TDateTime utc) {
  // To the millisecond first: a whole second held as a day fraction may lie
  // a hair below itself.
  const double ms = std::round((utc - 25569.0) * 86400000.0);
  if (!(ms > -1e15 && ms < 1e15)) return 0;
  const std::time_t t = static_cast<std::time_t>(std::floor(ms / 1000.0));
  std::tm parts{};
  if (!localtime_r(&t, &parts)) return 0;
  return static_cast<double>(parts.tm_gmtoff) / 86400.0;
}

// The clock's offset as it stands now, in whole minutes.
double clockOffsetNow() { return std::round((sysNow() - sysNowUTC()) * 1440.0) / 1440.0; }

// The offset in force at a UTC moment: the clock's present offset, moved by
// the change the zone's rules make between now and then (summer time).
double offsetAt(TDateTime utc, double offsetNow, double ruleOffsetNow) {
  return offsetNow + zoneRuleOffsetAt(utc) - ruleOffsetNow;
}
}  // namespace

TDateTime utcToLocalDateTime(TDateTime utc) {
  return utc + offsetAt(utc, clockOffsetNow(), zoneRuleOffsetAt(sysNowUTC()));
}

TDateTime localToUtcDateTime(TDateTime local) {
  const double offsetNow = clockOffsetNow();
  const double ruleNow = zoneRuleOffsetAt(sysNowUTC());
  // The offsets in force half a day before and after: one of them, or both
  // when the clock was turned in between.
  const double early = offsetAt(local - offsetNow - 0.5, offsetNow, ruleNow);
  const double late = offsetAt(local - offsetNow + 0.5, offsetNow, ruleNow);
  const auto fits = [&](double offset) {
    return std::fabs(offsetAt(local - offset, offsetNow, ruleNow) - offset) < 0.5 / 86400.0;
  };
  const bool earlyFits = fits(early), lateFits = fits(late);
  // The hour that repeated when the clock was turned back: its second pass.
  if (earlyFits && lateFits) return std::max(local - early, local - late);
  if (earlyFits) return local - early;
  if (lateFits) return local - late;
  // The hour skipped when the clock was turned forward: the moment of the
  // jump, between the last moment before it and the first after.
  double before = std::min(local - early, local - late), after = std::max(local - early, local - late);
  while ((after - before) * 86400.0 > 0.5) {
    const double middle = (before + after) / 2;
    if (std::fabs(offsetAt(middle, offsetNow, ruleNow) - early) < 0.5 / 86400.0)
      before = middle;
    else
      after = middle;
  }
  return std::round(after * 86400.0) / 86400.0;
}

namespace {
int largerYearNow() {
  int localYear = 0, utcYear = 0, month = 0, day = 0;
  decodeDate(sysNow(), localYear, month, day);
  decodeDate(sysNowUTC(), utcYear, month, day);
  return localYear > utcYear ? localYear : utcYear;
}
}  // namespace

int getCurrentYearChecked() {
  const int year = largerYearNow();
  if (year < 2022) {
    showDebugMessage("Date error: Year " + std::to_string(year));
    return 2022;
  }
  return year;
}

int getCurrentYearSilent() {
  const int year = largerYearNow();
  return year < 2022 ? 2022 : year;
}

int secondsOfDay() {
  int h = 0, m = 0, s = 0, ms = 0;
  decodeTime(sysNow(), h, m, s, ms);
  return h * 3600 + m * 60 + s;
}

int millisecondsOfDay() {
  int h = 0, m = 0, s = 0, ms = 0;
  decodeTime(sysNow(), h, m, s, ms);
  return (h * 3600 + m * 60 + s) * 1000 + ms;
}

// --- Conversions -----------------------------------------------------------

TPackedDate dateTimeToPacked(TDateTime value) {
  int y = 0, m = 0, d = 0;
  decodeDate(value, y, m, d);
  if (m == 0) return 0;  // outside the calendar
  return packDate(y, m, d);
}

TDateTime packedToDateTime(TPackedDate date) {
  int y = packedYear(date), m = packedMonth(date), d = packedDay(date);
  if (d == 0 || m == 0 || y < 1900) return 0;
  TDateTime result = 0;
  return tryEncodeDate(y, m, d, result) ? result : 0;
}

void fixPackedDateCentury(TPackedDate &date) {
  int y = packedYear(date);
  if (y >= 1900 && y <= 1915) date = packDate(y + 100, packedMonth(date), packedDay(date));
}

int daysInMonth(TPackedDate date) {
  switch (packedMonth(date)) {
    case 2: {
      int y = packedYear(date);
      return (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 29 : 28;
    }
    case 4: case 6: case 9: case 11:
      return 30;
    default:
      return 31;
  }
}

TPackedDate nextDayPacked(TPackedDate date) {
  int y = packedYear(date), m = packedMonth(date), d = packedDay(date);
  if (d == 0 || m == 0) return date;
  if (d < daysInMonth(date)) return packDate(y, m, d + 1);
  if (m < 12) return packDate(y, m + 1, 1);
  return packDate(y + 1, 1, 1);
}

TPackedDate prevDayPacked(TPackedDate date) {
  int y = packedYear(date), m = packedMonth(date), d = packedDay(date);
  if (d == 0 || m == 0) return date;
  // A day past its month's end (the date texts let 31.02. through) counts
  // as the month's last, as in nextDayPacked: a step back gives a real day.
  if (d > 1) return packDate(y, m, std::min(d, daysInMonth(date)) - 1);
  if (m > 1) return packDate(y, m - 1, daysInMonth(packDate(y, m - 1, 1)));
  return packDate(y - 1, 12, 31);
}

TPackedDate nextYearPacked(TPackedDate date) {
  return static_cast<TPackedDate>(static_cast<uint32_t>(date) + (1u << 16));
}

// --- Texts -----------------------------------------------------------------

TPackedDate strToPackedDate(const std::string &text, bool dayRequired, bool anyYear) {
  std::string s = trimStr(text);
  if (s.size() > 15) s.resize(15);
  if (s.empty()) return 0;
  if (s == "#") return getTodayPacked();

  // Keep the date part: digits and separators up to the first other character.
  int separators = 0, minusSigns = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ',' || c == '.' || c == '/') {
      ++separators;
    } else if (c == '-') {
      ++minusSigns;
    } else if (!isDigit(c)) {
      s.resize(i);
      break;
    }
  }

  // A leading minus, or the one minus among one or two other separators,
  // marks a negative year.
  bool negative = false;
  if (!s.empty() && s[0] == '-') {
    s.erase(0, 1);
    negative = true;
  } else if ((separators == 1 || separators == 2) && minusSigns == 1) {
    s.erase(s.find('-'), 1);
    negative = true;
  }
  if (negative && !anyYear) return 0;

  int dots = 0;
  for (char &c : s) {
    if (c == ',' || c == '-' || c == '/') c = '.';
    if (c == '.') ++dots;
  }

  int todayYear = 0, todayMonth = 0;
  todayParts(todayYear, todayMonth);

  if (dots == 0) {
    int64_t n = 0;
    if (!readNumber(s, n)) return 0;
    if (dayRequired) {
      if (n < 1 || n > 31) return 0;
      return packDate(todayYear, todayMonth, static_cast<int>(n));
    }
    if (s == "0" || s == "0000") return anyYear ? packDate(0, 1, 1) : 0;
    int64_t year = negative ? -n : n;
    if (!yearAllowed(year, anyYear)) return 0;
    return packDate(static_cast<int>(year), 0, 0);
  }

  bool monthAndYearOnly = false;  // built as "00.mm.yyyy"
  size_t firstDot = s.find('.');
  if (firstDot == 4) {
    // Year first: yyyy.m[m][.d[d]]
    if (dots == 1) {
      if (s.size() == 6) s.insert(5, "0");
      if (s.size() == 7) s += ".00";
    }
    if (s.size() > 6 && s[6] == '.') s.insert(5, "0");
    if (s.size() < 8 || s[7] != '.') return 0;
    if (s.size() == 9) s.insert(8, "0");
    if (s.size() != 10) return 0;
  } else {
    // Day or month first.
    if (firstDot == 1) {
      s.insert(0, "0");
      firstDot = 2;
    }
    if (firstDot == 2) {
      if (dots == 1) {
        size_t len = s.size();
        if (len == 3) {
          // "dd." is a day of the current month; meaningless with month first.
          if (dateOrder == 'M') return 0;
          s += twoDigits(todayMonth) + "." + yearText(todayYear);
        } else if ((len == 4 || len == 5) && !anyYear) {
          if (len == 4) s.insert(3, "0");
          s += "." + yearText(todayYear);
        } else if (len >= 4 && len <= 7) {
          std::string year = s.substr(3);
          year.insert(0, 4 - year.size(), '0');
          s = "00." + s.substr(0, 3) + year;
          monthAndYearOnly = true;
        } else {
          return 0;
        }
      } else if (dots == 2) {
        if (s.size() > 4 && s[4] == '.') s.insert(3, "0");
        if (s.size() < 6 || s[5] != '.') return 0;
        if (s.size() == 6) {
          s += yearText(todayYear);
        } else if (s.size() == 8) {
          s.insert(6, numberAt(s, 6, 2, 0) < 81 ? "20" : "19");
        }
      }
    }
  }

  if (s.size() != 10) return 0;
  int64_t year = 0, month = 0, day = -1;
  if (s[2] == '.' && s[5] == '.') {
    day = numberAt(s, 0, 2, -1);
    month = numberAt(s, 3, 2, 0);
    year = numberAt(s, 6, 4, 0);
    // Month first swaps the first two parts; a month-and-year text already
    // stands as "00.mm.yyyy" and keeps its month.
    if (dateOrder == 'M' && !monthAndYearOnly) std::swap(day, month);
  } else if (s[4] == '.' && s[7] == '.') {
    year = numberAt(s, 0, 4, 0);
    month = numberAt(s, 5, 2, 0);
    day = numberAt(s, 8, 2, -1);
  } else {
    return 0;
  }

  if (negative) year = -year;
  if (!yearAllowed(year, anyYear)) return 0;
  if (month < 1 || month > 12) return 0;
  if (day < 0 || day > 31 || (day == 0 && dayRequired)) return 0;
  return packDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

std::string packedDateToIsoStr(TPackedDate date) {
  if (date == 0) return "";
  std::string out = yearText(packedYear(date));
  int m = packedMonth(date), d = packedDay(date);
  if (m == 0) return out;
  out += "-" + twoDigits(m);
  if (d == 0) return out;
  return out + "-" + twoDigits(d);
}

namespace {
// Day-less and month-less forms shared by the two display orders.
bool shortForm(TPackedDate date, std::string &out) {
  if (date == 0) {
    out.clear();
    return true;
  }
  int m = packedMonth(date), d = packedDay(date);
  if (m == 0) {
    out = yearText(packedYear(date));
    return true;
  }
  if (d == 0) {
    out = twoDigits(m) + "/" + yearText(packedYear(date));
    return true;
  }
  return false;
}
}  // namespace

std::string packedDateToStrDMY(TPackedDate date) {
  std::string out;
  if (shortForm(date, out)) return out;
  return twoDigits(packedDay(date)) + dateSeparator + twoDigits(packedMonth(date)) + dateSeparator +
         yearText(packedYear(date));
}

std::string packedDateToStrMDY(TPackedDate date) {
  std::string out;
  if (shortForm(date, out)) return out;
  return twoDigits(packedMonth(date)) + dateSeparator + twoDigits(packedDay(date)) + dateSeparator +
         yearText(packedYear(date));
}

std::string isoDateTextToLocal(const std::string &text) {
  if (text.size() < 10) return "";
  std::string iso = text.substr(0, 10);
  if (dateOrder != 'D' && dateOrder != 'M') return iso;
  const char sep = systemDateSeparator();
  std::string year = iso.substr(0, 4), month = iso.substr(5, 2), day = iso.substr(8, 2);
  if (dateOrder == 'D') return day + sep + month + sep + year;
  return month + sep + day + sep + year;
}

bool strToHourMinute(const std::string &text, int &hour, int &minute) {
  hour = 0;
  minute = 0;
  size_t cut = text.find_first_of(",.:");
  if (cut == std::string::npos) return false;
  std::string h = trimStr(text.substr(0, cut));
  std::string m = trimStr(text.substr(cut + 1));
  int64_t hv = 0, mv = 0;
  if (h.empty() || h.size() > 2 || m.size() != 2) return false;
  if (!readNumber(h, hv) || !readNumber(m, mv)) return false;
  if (hv > 23 || mv > 59) return false;
  hour = static_cast<int>(hv);
  minute = static_cast<int>(mv);
  return true;
}

std::string twoDigits(int number) {
  int n = number & 0xFF;
  int tens = n / 10;
  if (tens > 9) tens = 9;
  return std::string{static_cast<char>('0' + tens), static_cast<char>('0' + n % 10)};
}

/*
 * Converts between calendar fields and a TDateTime, a double whose whole part counts days from
 * 1899-12-30 and whose fraction is the time of day. Encoding checks the fields and joins the two
 * parts; decoding first goes through dateTimeToMs, so date, time and weekday are taken from the
 * same rounded milliseconds.
 */
#include "platform/RtlDate.h"

#include <cmath>

bool isLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return days[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

bool isValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

bool isValidTime(int hour, int minute, int second, int msec) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 &&
         msec < 1000;
}

// On failure result is left untouched.
bool tryEncodeDate(int year, int month, int day, TDateTime &result) {
  if (!isValidDate(year, month, day)) return false;
  int y = year - 1;
  long days = day;
  for (int m = 1; m < month; ++m) days += daysInMonth(year, m);
  // Adds the whole years before this one with their leap days. For 2000-03-01, 61 days plus 730119
  // make 730180, which is day 36586 from the epoch.
  days += 365L * y + y / 4 - y / 100 + y / 400;
  result = static_cast<double>(days - kDateDelta);
  return true;
}

bool tryEncodeTime(int hour, int minute, int second, int msec, TDateTime &result) {
  if (!isValidTime(hour, minute, second, msec)) return false;
  result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
  return true;
}

// The 0 returned for invalid fields is also the valid date 1899-12-30; tryEncodeDate tells them
// apart.
TDateTime encodeDate(int year, int month, int day) {
  TDateTime r = 0;
  return tryEncodeDate(year, month, day, r) ? r : 0;
}

TDateTime encodeTime(int hour, int minute, int second, int msec) {
  TDateTime r = 0;
  return tryEncodeTime(hour, minute, second, msec, r) ? r : 0;
}

TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  TDateTime d = 0, t = 0;
  if (!tryEncodeDate(year, month, day, d) || !tryEncodeTime(hour, minute, second, msec, t)) return 0;
  return joinDateAndTime(d, t);
}

// Before the epoch the time is subtracted, since the fraction counts away from zero: day -1 at
// 06:00 is -1.25.
TDateTime joinDateAndTime(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

int64_t dateTimeToMs(TDateTime value) {
  // Milliseconds of the whole days plus the time of day. Before the epoch the
  // time of day is still the positive fraction: -1.25 is 1899-12-29 06:00,
  // stored here as day -1 plus 6 hours.
  double days = std::trunc(value);
  // Rounding may give a full 86400000, which carries into the next day.
  int64_t timeMs = std::llround(std::fabs(value - days) * kMsPerDay);
  return static_cast<int64_t>(days) * 86400000LL + timeMs;
}

void decodeDate(TDateTime value, int &year, int &month, int &day) {
  int64_t ms = dateTimeToMs(value);
  int64_t dayNumber = ms / 86400000LL;
  // Division truncates towards zero, so negative remainders need one day less: -1.25 is -64800000
  // ms, which is day -1 and not 0.
  if (ms % 86400000LL < 0) dayNumber -= 1;
  long d = static_cast<long>(dayNumber) + kDateDelta;  // days since 0001-01-01, 1-based
  if (d <= 0) {
    year = month = day = 0;
    return;
  }
  // Civil-from-days on the proleptic Gregorian calendar.
  long t = d - 1;
  long y400 = t / 146097;
  t %= 146097;
  long y100 = t / 36524;
  // The last day of a 400-year cycle would give a fifth century, and the last day of a leap year a
  // fifth year below. For 2000-12-31 both are held at 3, leaving t at 365.
  if (y100 == 4) y100 = 3;
  t -= y100 * 36524;
  long y4 = t / 1461;
  t %= 1461;
  long y1 = t / 365;
  if (y1 == 4) y1 = 3;
  t -= y1 * 365;
  year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  month = 1;
  while (t >= daysInMonth(year, month)) {
    t -= daysInMonth(year, month);
    ++month;
  }
  day = static_cast<int>(t) + 1;
}

void decodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec) {
  int64_t ms = dateTimeToMs(value) % 86400000LL;
  // Brings moments before the epoch back into the day: -64800000 becomes 21600000, 06:00.
  if (ms < 0) ms += 86400000LL;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

int dayOfWeek(TDateTime value) {
  // Whole days rounded down, as decodeDate counts them: before the epoch a
  // time of day must not carry the moment into the following day.
  const int64_t ms = dateTimeToMs(value);
  int64_t days = ms / 86400000LL;
  if (ms % 86400000LL < 0) days -= 1;
  // 1899-12-30 was a Saturday (7).
  int64_t w = (days + 6) % 7;
  // Keeps the result within 1 (Sunday) to 7 (Saturday): day -8 gives -2, then 5, and so 6, a
  // Friday.
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

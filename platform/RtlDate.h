#pragma once
// The date-time value the stored formats use: days since 1899-12-30 as a
// double, the fraction being the time of day. These are the calendar routines
// that the rest of the program builds its date texts on.

#include <cstdint>

using TDateTime = double;

// Days between 0001-01-01 (proleptic Gregorian) and the TDateTime epoch.
constexpr int kDateDelta = 693594;
constexpr double kMsPerDay = 86400000.0;

bool isLeapYear(int year);
int daysInMonth(int year, int month);  // 0 for a month out of 1..12
bool isValidDate(int year, int month, int day);
bool isValidTime(int hour, int minute, int second, int msec);

// False (and result untouched) when the parts are out of range.
bool tryEncodeDate(int year, int month, int day, TDateTime &result);
bool tryEncodeTime(int hour, int minute, int second, int msec, TDateTime &result);
// 0 for invalid parts.
TDateTime encodeDate(int year, int month, int day);
TDateTime encodeTime(int hour, int minute, int second, int msec);
TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
// The moment of an encoded date and time of day (before the epoch the time
// of day still counts forward from the day's start).
TDateTime joinDateAndTime(TDateTime date, TDateTime time);

void decodeDate(TDateTime value, int &year, int &month, int &day);
void decodeTime(TDateTime value, int &hour, int &minute, int &second, int &msec);
// 1 = Sunday ... 7 = Saturday.
int dayOfWeek(TDateTime value);

// Whole milliseconds since the epoch of TDateTime; rounding as the stored
// formats expect, so that encode/decode round-trips to the millisecond.
int64_t dateTimeToMs(TDateTime value);

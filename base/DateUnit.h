#pragma once
// Packed dates of the data model and the date texts users type and see.
//
// A TPackedDate is year << 16 | month << 8 | day in one 32-bit integer:
//   bits 16..31  the year as a signed 16-bit number,
//   bits  8..11  the month 1..12, or 0 when the date has no month,
//   bits  0..4   the day 1..31, or 0 when the date has no day.
// 0 means "no date". A date may lack its day (March 2024) or its day and
// month (2024), and packed dates sort correctly as plain integers; a date
// without day sorts before the first of its month.
//
// The display order (dateOrder, dateSeparator, dateDisplayFormat and the
// formatter formatPackedDate) is set from the system short date format when
// the program starts and changes only through setDateOrderFromFormat.
// The clock comes from sysEnv(), so tests can fix it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/RtlDate.h"

using TPackedDate = int32_t;

// --- Display state ---------------------------------------------------------

// 'D' day first, 'M' month first, anything else year first (ISO).
extern char dateOrder;
// '/' when the short date format holds "/", else '-' when it holds "-", else '.'.
extern char dateSeparator;
// Shown next to date fields: "dd.mm.yyyy", "mm.dd.yyyy" or "yyyy-mm-dd"
// (dots turned into "/" when the separator is "/").
extern std::string dateDisplayFormat;
// The formatter of the current order; every display of a packed date uses it.
using TPackedDateFormatter = std::string (*)(TPackedDate);
extern TPackedDateFormatter formatPackedDate;

// Sets the display state from a short date format such as "dd.mm.yyyy",
// "MM/dd/yyyy" or "yyyy-MM-dd" (the order is its first letter).
void setDateOrderFromFormat(const std::string &shortDateFormat);
// Fills (after emptying) a choice list with the three format choices.
void fillDateFormatList(std::vector<std::string> &list);

// --- Packing ---------------------------------------------------------------

TPackedDate packDate(int year, int month, int day);
int packedYear(TPackedDate date);   // signed
int packedMonth(TPackedDate date);  // 0 when none
int packedDay(TPackedDate date);    // 0 when none

// --- Clock -----------------------------------------------------------------

TPackedDate getTodayPacked();     // today's local date
TPackedDate getTodayPackedUtc();  // today's UTC date
TDateTime nowUtc();
// A UTC date-time in local time, with the offset in force at that moment
// (the clock's present offset, moved by the zone's summer-time rules).
TDateTime utcToLocalDateTime(TDateTime utc);
// The reverse: the UTC moment of a local date-time. A local time that came
// twice (the clock turned back) is taken at its second pass; one that never
// came (the clock turned forward) is the moment of the jump.
TDateTime localToUtcDateTime(TDateTime local);
// The larger of the local and the UTC year; a year below 2022 (a wrong system
// clock) is reported as "Date error: Year <year>" and 2022 is returned.
int getCurrentYearChecked();
// The same year without the report, for asking again and again whether the
// year has turned.
int getCurrentYearSilent();
int secondsOfDay();       // local time since midnight
int millisecondsOfDay();

// --- Conversions -----------------------------------------------------------

TPackedDate dateTimeToPacked(TDateTime value);
// Midnight of the date; 0 when day or month is 0, the year is below 1900 or
// the date does not exist.
TDateTime packedToDateTime(TPackedDate date);
// Moves years 1900..1915 forward by 100 (two-digit years read as 19xx).
void fixPackedDateCentury(TPackedDate &date);
// 28/29 for February, 30 for April, June, September, November, else 31
// (also for month 0).
int daysInMonth(TPackedDate date);
// The next / previous calendar day; a date without day or month unchanged.
TPackedDate nextDayPacked(TPackedDate date);
TPackedDate prevDayPacked(TPackedDate date);
// The same day and month one year later.
TPackedDate nextYearPacked(TPackedDate date);

// --- Texts -----------------------------------------------------------------

// Reads a date as users type it; 0 when the text is no valid date.
// dayRequired: the date must have a day (a bare number is a day of the
// current month). anyYear: years outside 1000..2100 and negative years pass.
// "#" is today. Separators "," "." "/" "-"; a time after the date is ignored.
TPackedDate strToPackedDate(const std::string &text, bool dayRequired, bool anyYear);

// "yyyy-mm-dd", "yyyy-mm" without day, "yyyy" without month, "" for 0; the
// year has at least 4 digits and "-" in front when negative.
std::string packedDateToIsoStr(TPackedDate date);
// Day, month, year with dateSeparator; "mm/yyyy" without day; the year alone
// without month; "" for 0.
std::string packedDateToStrDMY(TPackedDate date);
// Month, day, year with dateSeparator; otherwise as packedDateToStrDMY.
std::string packedDateToStrMDY(TPackedDate date);
// The first ten characters of a "yyyy-mm-dd" text in the display order with
// the system date separator; "" for a shorter text. No validation.
std::string isoDateTextToLocal(const std::string &text);
// "h:mm", "hh.mm" or "hh,mm": hour 0..23 and two minute digits 0..59.
// False (both 0) otherwise.
bool strToHourMinute(const std::string &text, int &hour, int &minute);
// Two digits of a number 0..255 (the tens digit at most 9).
std::string twoDigits(int number);

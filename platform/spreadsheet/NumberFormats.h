#pragma once
// Spreadsheet number formats: a number shown through a format code as the
// spreadsheet programs show it (formatSpreadsheetNumber and
// formatGeneralNumber of platform/Spreadsheet.h live here), and the built-in
// format codes of the Office formats.

#include <string>

namespace spreadsheet_detail {

// The code of a built-in number format id of xlsx and xls; nullptr for the
// locale's short date (id 14), "General" for ids without a code.
const char *builtinFormat(int id);
// Whether the first section of a format code shows a point in time: a date
// or a time of day, but no elapsed time ("[h]:mm", "[mm]:ss"), which is a
// length of time whatever day the serial numbers count from.
bool isPointInTimeFormatCode(const std::string &code);
// The number a cell of an Excel workbook (xlsx, xls) holds, as the serial
// counted from 1899-12-30 that formatSpreadsheetNumber shows, under the
// cell's format code: a point in time of the 1904 date system moves by 1462
// days; one of the 1900 system before 1900-03-01 moves by a day, since
// that system counts 1900-01-01 as day 1 and has a 29th of February 1900
// (day 60, which stays as it is, there being no such day to show).
double excelSerialToShown(double value, bool date1904, const std::string &code);

}  // namespace spreadsheet_detail

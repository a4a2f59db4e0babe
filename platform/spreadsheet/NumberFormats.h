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
// Whether the first section of a format code shows a point in time, so that a serial number of the 1904
// date system moves to the serial of 1899-12-30 as every date does: a date
// or a time of day, but no elapsed time ("[h]:mm", "[mm]:ss"), which is a
// length of time in either system.
bool isPointInTimeFormatCode(const std::string &code);

}  // namespace spreadsheet_detail

#pragma once
// What the readers and writers of every spreadsheet format share: number
// and date texts of files (never by the process locale),
// merged ranges, and the temporary file a writer fills before it replaces the
// target.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Spreadsheet.h"

namespace spreadsheet_detail {

std::string lowerAscii(std::string s);

// Number texts of files are read and written in one form whatever the
// process locale says ("7.5" on a German desktop too).

// A double as printf's "%.<precision>e", "%.<precision>f" or
// "%.<precision>g" would write it in the "C" locale.
std::string formatDouble(double value, std::chars_format format, int precision);
// Reads the numbers of a text by a pattern, as sscanf would in the "C"
// locale: 'i' an integer, 'r' a real number (blanks before either are
// skipped), any other character itself. Returns how many numbers were read
// before the first mismatch; out gets them in order.
int scanNumbers(std::string_view text, std::string_view pattern, double *out, int maxOut);

// Serial day number of an ISO date-time text ("2024-03-05T10:20:30").
bool isoToSerial(const std::string &text, double &serial);
// A whole text as a number (blanks may stand before and after it).
bool parseDouble(const char *text, double &value);
// A cell text a writer stores as a number.
bool looksNumeric(const std::string &text, double &value);

// Empties the cells a merged range covers; its first cell keeps its text.
void clearMergedRange(TSpreadsheetSheet &sheet, uint32_t r1, uint32_t r2, uint32_t c1, uint32_t c2);

// A temporary file beside the target, renamed over it once complete by
// commitTemp. '' when no such file can be made.
std::string tempNameBeside(const std::string &target);
bool commitTemp(const std::string &temp, const std::string &target, std::string &error);

}  // namespace spreadsheet_detail

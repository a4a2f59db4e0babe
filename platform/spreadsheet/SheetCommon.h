#pragma once
// What the readers and writers of every spreadsheet format share: the budget
// of cells and text a read may still store, number and date texts of files,
// merged ranges, and the temporary file a writer fills before it replaces the
// target.

#include <cstdint>
#include <string>

#include "platform/Spreadsheet.h"

namespace spreadsheet_detail {

std::string lowerAscii(std::string s);

// What a read may still store: cells and the bytes of their texts. Counted
// per stored cell, so that one shared string or one repeated cell cannot
// unpack into more memory than the limits allow.
struct TReadBudget {
  const TSpreadsheetReadOptions &options;
  int64_t cells = 0, textBytes = 0;

  bool take(int64_t cellCount, int64_t bytes, std::string &error);
};

// Serial day number of an ISO date-time text ("2024-03-05T10:20:30").
bool isoToSerial(const std::string &text, double &serial);
// A whole text as a number (blanks may follow).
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

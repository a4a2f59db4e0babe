#pragma once
// Office Open XML workbooks (xlsx): reading with our own code over the zip
// package, writing through libxlsxwriter.

#include <string>

#include "platform/Spreadsheet.h"

namespace spreadsheet_detail {

class TZipReader;

// How sheet parts are read: piece by piece as they unpack, falling back to
// the whole part when that way cannot read one (what the program does), or
// only one of the two ways, so that tests can set them side by side.
enum class TXlsxSheetReading { streamedOrWhole, wholeOnly, streamedOnly };

bool readXlsx(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options,
              TSpreadsheetBudget &budget, std::string &error,
              TXlsxSheetReading reading = TXlsxSheetReading::streamedOrWhole);
bool writeXlsx(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error);

}  // namespace spreadsheet_detail

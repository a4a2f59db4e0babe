#pragma once
// Office Open XML workbooks (xlsx): reading with our own code over the zip
// package, writing through libxlsxwriter.

#include <string>

#include "platform/Spreadsheet.h"

namespace spreadsheet_detail {

class TZipReader;

bool readXlsx(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options,
              TSpreadsheetBudget &budget, std::string &error);
bool writeXlsx(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error);

}  // namespace spreadsheet_detail

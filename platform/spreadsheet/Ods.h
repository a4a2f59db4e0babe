#pragma once
// OpenDocument spreadsheets (ods): reading and writing with our own code over
// libzip and pugixml.

#include <string>

#include "platform/Spreadsheet.h"

namespace spreadsheet_detail {

class TZipReader;

bool readOds(TZipReader &zip, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options, TSpreadsheetBudget &budget,
             std::string &error);
bool writeOds(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error);

}  // namespace spreadsheet_detail

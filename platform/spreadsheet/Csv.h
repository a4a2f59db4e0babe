#pragma once
// CSV: reading text files of any usual encoding with the separator guessed
// from the first line, writing UTF-8 with ";" between cells.

#include <string>

#include "platform/Spreadsheet.h"

namespace spreadsheet_detail {


bool readCsv(const std::string &bytes, TSpreadsheetWorkbook &book, const TSpreadsheetReadOptions &options,
             TSpreadsheetBudget &budget, std::string &error);
bool writeCsv(const TSpreadsheetWorkbook &book, const std::string &fileName, std::string &error);

}  // namespace spreadsheet_detail

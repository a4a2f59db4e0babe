#pragma once
// Legacy xls workbooks, read only: Excel 97 and later (BIFF8) by our own
// reader of the compound file and its records, the older BIFF5 files through
// FreeXL with the extras of our record reader.

#include <string>

#include "platform/Spreadsheet.h"

namespace spreadsheet_detail {


// A compound file (the container of xls and of encrypted Office files).
bool isCompoundFile(const std::string &bytes);
// An encrypted Office Open XML file is a compound file with these streams.
bool isEncryptedOoxml(const std::string &bytes);
bool readXls(const std::string &fileName, const std::string &fileBytes, TSpreadsheetWorkbook &book,
             const TSpreadsheetReadOptions &options, TSpreadsheetBudget &budget, std::string &error);

}  // namespace spreadsheet_detail

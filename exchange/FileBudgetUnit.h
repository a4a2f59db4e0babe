#pragma once
// The budgets of files that other programs made: what the importers and the
// Word template filling read at most, and the one message that tells the
// person why a file was refused, naming the file and the limit.
//
// Each reader checks its limits while it reads, before the cost: the size
// of the file before a byte is read, elements, records, cells and text as
// they come. Why these numbers: the largest real locking plans and lists
// have a few hundred thousand elements or rows, so each limit holds ten
// times that; at the limits the memory a read takes stays below about one
// gigabyte:
//  - an XML plan keeps about 180 bytes per element and two bytes per
//    character while it is parsed: 2,000,000 elements and 64 MB of file;
//  - a KWD file keeps its text and a few bytes per record and field:
//    64 MB of file;
//  - the table import keeps about 60 bytes per cell of its grid besides the
//    text: 2,000,000 cells, 128 MB of text and 256 MB of file (the cell and
//    text limits are the spreadsheet readers' own);
//  - counts of pieces are whole numbers from 0 to 1,000,000.

#include <cstdint>
#include <string>

#include "platform/Spreadsheet.h"

// The file sizes of the plans are kMaxXmlFileBytes and kMaxKwdFileBytes of
// their import units.
inline constexpr int64_t kMaxXmlPlanElements = 2'000'000;
inline constexpr int64_t kMaxTableFileBytes = int64_t(256) << 20;
inline constexpr int64_t kMaxImportedCount = 1'000'000;

// Why a file is refused, beyond the faults of the spreadsheet readers.
enum TFileRefusal : int32_t {
  frTooManyElements = 100,  // more than the limit of XML elements
};

// The message of a refused file: the reason with its limit, then the file.
// `fault` is a TSpreadsheetFault or a TFileRefusal; byte limits are shown
// in MB.
std::string fileRefusalText(const std::string &fileName, int32_t fault, int64_t limit);

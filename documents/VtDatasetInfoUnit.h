#pragma once
// Printing a list of records: the records a page selected (keys, persons,
// doors, cylinders) kept as a TDsInfoList, turned into a table whose cells
// come from the field dictionary, and handed to the spreadsheet writer or to
// the document output of the print order.
//
// Rights: writing or printing a list needs the right to print and export
// lists, checked when the output runs.

#include <cstdint>
#include <memory>

#include "base/ListUnit.h"
#include "documents/PrintSettingsUnit.h"

class TItemList;
class TTable;
class TTableCols;

class TDsInfo : public TObject {
 public:
  explicit TDsInfo(int64_t id) : id(id) {}
  int64_t id = 0;
  bool selected = false;
  std::unique_ptr<TObject> object;  // freed with the entry
};

class TDsInfoList : public TObjectOwnerList {
 public:
  TDsInfo *info(int32_t index) const { return static_cast<TDsInfo *>(get(index)); }
  // One entry (not selected) per record of the list; false for no list.
  bool addFromItemList(const TItemList *ids);
};

// A new table: a header row with the captions of the visible columns, then
// one row per entry with each visible column's value; nullptr when an
// argument is missing. The caller frees it. With reportProgress the progress
// hook hears how many of the rows are made, every few hundred rows.
TTable *createRecordTable(const TDsInfoList *list, const TTableCols *columns, bool reportProgress = false);
// Writes the table to the order's spreadsheet file, else makes the order's
// document from it (opened afterwards when asked); true on success. The
// caller keeps the table.
bool outputTableForPrintOrder(TTable *table, TPrintOrder *order, bool openAfter);
// createRecordTable, outputTableForPrintOrder, free; false without order or
// table. A printed list (not an export) reports its progress throughout, on
// one scale: the making of the table takes the front of the bar, the
// document the rest.
bool printDatasetList(const TDsInfoList *list, const TTableCols *columns, TPrintOrder *order, bool openAfter);

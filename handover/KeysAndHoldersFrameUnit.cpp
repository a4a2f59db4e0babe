/*
 * Builds the key and holder table in the order the window shows and exports it to a spreadsheet.
 * makeKeysAndHoldersTable fills a new table, lets pending events run and then arranges it;
 * arranging has to follow the build because it works on the row ids and texts the build leaves.
 * Grouping hides repeated cells and leaves their rows in place. The export writes a table the
 * caller passes in.
 */
#include "handover/KeysAndHoldersFrameUnit.h"

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ExcelUnit.h"
#include "handover/KeysAndHoldersTable.h"

void arrangeKeysAndHoldersTable(TTable *table, bool byHolders, bool cabinetChosen) {
  if (!table) return;
  const int32_t first = table->headerRowCount();
  if (!byHolders) {
    if (cabinetChosen) {
      table->buildSortKeys(khHooks, false, false);
      table->sortRows();
      return;
    }
    for (int32_t i = first; i < table->count(); ++i) {
      TTableRow *row = table->row(i);
      // Looks only at the row above, which is enough because the build adds all rows of one key or
      // bunch together; reordering the rows first could split the groups.
      const bool continued = i > first && table->row(i - 1)->idA == row->idA;
      row->getCell(khKey)->hidden = continued;
      row->getCell(khKeysystem)->hidden = continued;
      row->getCell(khKey)->bold = !continued;
    }
    return;
  }
  // Holder, department, number, handover date, key, copy id, key type,
  // action, quantity, stock, total, locking system, remark, door, building,
  // cabinet, hooks.
  for (auto [a, b] : {std::pair{0, 9}, {1, 10}, {2, 11}, {3, 6}, {4, 9}, {5, 10}}) table->exchangeColumns(a, b, true);
  // After the swaps the kh constants no longer name this table's columns: 0 is now the holder, 1
  // the department and 2 the number.
  table->buildSortKeys(0, false, true);
  table->sortRows();
  for (int32_t i = first; i < table->count(); ++i) {
    TTableRow *row = table->row(i);
    // Rows without a holder record (the cabinet's stock, defect copies) all
    // carry id 0; their holder text tells them apart.
    const TTableRow *previous = i > first ? table->row(i - 1) : nullptr;
    const bool continued = previous && previous->idB == row->idB &&
                           (row->idB != 0 || previous->getCellText(0) == row->getCellText(0));
    for (int32_t c : {0, 1, 2}) row->getCell(c)->hidden = continued;
    row->getCell(0)->bold = !continued;
  }
}

std::unique_ptr<TTable> makeKeysAndHoldersTable(const TKeysAndHoldersOptions &o) {
  auto table = std::make_unique<TTable>();
  buildKeysAndHoldersTable(table.get(), o.keysystem, o.showLostAndDefect, o.departmentFilterOn, o.department,
                           o.cabinet, o.stockRows);
  uiHooks().processMessages();
  arrangeKeysAndHoldersTable(table.get(), o.byHolders, o.cabinet != 0);
  return table;
}

std::string keysAndHoldersExportName() {
  std::string date = formatPackedDate ? formatPackedDate(getTodayPacked()) : packedDateToIsoStr(getTodayPacked());
  // A slash left in the date would read as a folder in the file name.
  for (char &c : date)
    if (c == '/') c = '-';
  return translateText("Tabelle", lngGerman).text + " " + date + ".xlsx";
}

bool exportKeysAndHoldersTable(const TTable *table, const std::string &fileName) {
  // A missing right returns false silently; a failed write also shows a message.
  if (userAuth && userAuth->isForbidden(11)) return false;
  if (exportTableToSpreadsheet(table, 0, 0, fileName, sfByExtension)) return true;
  uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(74));
  return false;
}

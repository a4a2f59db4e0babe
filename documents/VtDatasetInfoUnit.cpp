#include "documents/VtDatasetInfoUnit.h"

#include "base/ItemListUnit.h"
#include "base/TableUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/UserAuthUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "exchange/ExcelUnit.h"
#include "platform/Spreadsheet.h"

bool TDsInfoList::addFromItemList(const TItemList *ids) {
  if (!ids) return false;
  setCapacity(count() + ids->count());
  for (int32_t i = 0; i < ids->count(); ++i) add(new TDsInfo(ids->get(i)));
  return true;
}

TTable *createRecordTable(const TDsInfoList *list, const TTableCols *columns) {
  if (!list || !columns) return nullptr;
  auto *table = new TTable();
  TTableRow *header = table->addRow();
  header->kind = rkHeader;
  for (int32_t c = 0; c < columns->count(); ++c) {
    const TTableCol *col = columns->col(c);
    if (!col || col->hidden) continue;
    TTableCell *cell = header->addCell();
    cell->text = col->caption;
    cell->rightAlign = col->rightAlign;
  }
  table->setCapacity(list->count() + 1);
  std::string value;
  for (int32_t i = 0; i < list->count(); ++i) {
    const TDsInfo *info = list->info(i);
    TTableRow *row = table->addRow();
    for (int32_t c = 0; c < columns->count(); ++c) {
      const TTableCol *col = columns->col(c);
      if (!col || col->hidden) continue;
      getColumnValue(value, col, info ? info->id : 0);
      TTableCell *cell = row->addCell();
      cell->text = value;
      cell->rightAlign = col->rightAlign;
    }
  }
  return table;
}

bool outputTableForPrintOrder(TTable *table, TPrintOrder *order, bool openAfter) {
  if (!table || !order || userAuth->isForbidden(rightPrintAndExport)) return false;
  if (!order->exportFile.empty()) return exportTableToSpreadsheet(table, 0, 0, order->exportFile, sfByExtension);
  setSamplerData(order, table, false);
  const bool ok = printOrderDocument(order);
  if (ok && openAfter) {
    order->outputResult = orPdfOpened;
    documentsShell().openDocument(order->pdfFile);
  }
  releaseSamplerData(order);
  return ok;
}

bool printDatasetList(const TDsInfoList *list, const TTableCols *columns, TPrintOrder *order, bool openAfter) {
  if (!order) return false;
  std::unique_ptr<TTable> table(createRecordTable(list, columns));
  if (!table) return false;
  return outputTableForPrintOrder(table.get(), order, openAfter);
}

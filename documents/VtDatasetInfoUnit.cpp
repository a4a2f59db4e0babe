/*
 * Turns the records a page has selected into a table of texts and passes it on to a spreadsheet
 * file or a printed document. printDatasetList drives the path: createRecordTable fetches the
 * value for each cell, then outputTableForPrintOrder picks the way out by the order's export file
 * name. For a printed list, each of the two stages runs inside its own share of one progress bar.
 */
#include "documents/VtDatasetInfoUnit.h"

#include <algorithm>
#include <optional>

#include "base/ItemListUnit.h"
#include "base/ProgressShareUnit.h"
#include "base/TableUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/UserAuthUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "exchange/ExcelUnit.h"
#include "platform/Spreadsheet.h"

namespace {

// A printed list's bar, in thousandths: the part the making of its record
// table takes, the document's making the rest.
constexpr long long kListProgressScale = 1000;
// The table covers 0 to 300 of 1000, which is 30 percent; the document goes on from 300 to 1000.
constexpr long long kRecordTableShare = 300;

}  // namespace

bool TDsInfoList::addFromItemList(const TItemList *ids) {
  if (!ids) return false;
  // Entries already in the list stay, so room is made for both: 3 present and 5 new ask for 8.
  setCapacity(count() + ids->count());
  for (int32_t i = 0; i < ids->count(); ++i) add(new TDsInfo(ids->get(i)));
  return true;
}

TTable *createRecordTable(const TDsInfoList *list, const TTableCols *columns, bool reportProgress) {
  if (!list || !columns) return nullptr;
  auto *table = new TTable();
  TTableRow *header = table->addRow();
  header->kind = rkHeader;
  for (int32_t c = 0; c < columns->count(); ++c) {
    const TTableCol *col = columns->col(c);
    // The row loop below makes the same test; the two must agree, or values would slide under the
    // wrong captions.
    if (!col || col->hidden) continue;
    TTableCell *cell = header->addCell();
    cell->text = col->caption;
    cell->rightAlign = col->rightAlign;
  }
  table->setCapacity(list->count() + 1);
  std::string value;
  const int32_t rows = list->count();
  // An empty list reports 0 of 1, so the hook gets no total of 0.
  if (reportProgress) uiHooks().progress(std::string(), 0, std::max(rows, 1));
  for (int32_t i = 0; i < rows; ++i) {
    // True for i = 511, 1023, 1535 and so on, one report for every 512 rows.
    if (reportProgress && (i & 511) == 511) uiHooks().progress(std::string(), i, rows);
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
  if (reportProgress) uiHooks().progress(std::string(), std::max(rows, 1), std::max(rows, 1));
  return table;
}

bool outputTableForPrintOrder(TTable *table, TPrintOrder *order, bool openAfter) {
  if (!table || !order || userAuth->isForbidden(rightPrintAndExport)) return false;
  // An export returns here, before any sampler data is set, so it has none to release.
  if (!order->exportFile.empty()) return exportTableToSpreadsheet(table, 0, 0, order->exportFile, sfByExtension);
  setSamplerData(order, table, false);
  const bool ok = printOrderDocument(order);
  if (ok && openAfter) {
    order->outputResult = orPdfOpened;
    documentsShell().openDocument(order->pdfFile);
  }
  // Runs after a failed document as well as a good one, to match setSamplerData above.
  releaseSamplerData(order);
  return ok;
}

bool printDatasetList(const TDsInfoList *list, const TTableCols *columns, TPrintOrder *order, bool openAfter) {
  if (!order) return false;
  // A list of many thousand records takes seconds to be read before its
  // document is begun: the bar moves from the start.
  const bool showsProgress = order->transType == ttList && order->exportFile.empty();
  std::unique_ptr<TTable> table;
  {
    // The block ends this share before the second one begins below.
    std::optional<TProgressShare> share;
    if (showsProgress) share.emplace(0, kRecordTableShare, kListProgressScale);
    table.reset(createRecordTable(list, columns, showsProgress));
  }
  if (!table) return false;
  std::optional<TProgressShare> share;
  if (showsProgress) share.emplace(kRecordTableShare, kListProgressScale, kListProgressScale);
  return outputTableForPrintOrder(table.get(), order, openAfter);
}

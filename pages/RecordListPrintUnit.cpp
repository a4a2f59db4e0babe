/*
 * Prints or exports the shown record or the listed records of a page as one table. print makes an
 * order whose handler is runPrintOrder, lets the user choose in the print window and then calls
 * that handler, which collects the ids and passes them to printDatasetList. The two share page_,
 * kind_ and printed_, which print sets before the window opens, so runPrintOrder depends on an
 * earlier print. A result of rOk does not mean that a document exists; only printed_ tells that.
 */
#include "pages/RecordListPrintUnit.h"

#include "base/DateUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/PrintSelectUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "documents/VtDatasetInfoUnit.h"
#include "pages/FrameMotherUnit.h"
#include "shell/UnitVT100Win.h"

namespace {

// A page without a view counts as one with an empty listing.
std::vector<int64_t> listedOf(const TFrameMotherCore &page) {
  return page.view ? page.view->listedIdsOfView() : std::vector<int64_t>();
}

// The one message for a print that has no record to show.
void showNothingToPrint() {
  uiHooks().showMessage(TMsgKind::Information, "", translateText("keine Einträge gefunden", lngGerman).text);
}

}  // namespace

std::vector<int64_t> recordsForPrintChoice(int32_t what, int64_t shown, const std::vector<int64_t> &listed) {
  if (what == 0) return shown != 0 ? std::vector<int64_t>{shown} : std::vector<int64_t>();
  if (what == 1) return listed;
  return {};
}

std::string recordListPrintTitle(uint8_t recordClass, bool plural) {
  return formatPackedDate(getTodayPacked()) + " " + className(recordClass, plural).text;
}

TRecordListPrinter::TRecordListPrinter() = default;
TRecordListPrinter::~TRecordListPrinter() = default;

bool TRecordListPrinter::print(const TFrameMotherCore &page, const TRecordListPrintKind &kind, bool exportFlag) {
  if (userAuth->isForbidden(rightPrintAndExport)) return false;
  if (!DB || !DB->isOpen) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(152));
    return false;
  }
  const int64_t shown = page.currentId();
  // Either one is enough to go on: with no shown record but a filled listing, the window still
  // opens.
  if (shown == 0 && listedOf(page).empty()) {
    showNothingToPrint();
    return false;
  }
  // The print holds its own order until its after-PDF window is gone: a
  // print started again while that window is still open replaces the
  // page's last order, never the document the window deletes or keeps.
  const std::shared_ptr<TPrintOrder> held = std::make_shared<TPrintOrder>();
  order_ = held;
  TPrintOrder &order = *held;
  order.guid = newGuid();
  order.dsKind = kind.recordClass;
  order.transType = ttList;
  // Only the address is kept, and the handler reads the page through it later, so the page must
  // still exist whenever the handler runs.
  page_ = &page;
  kind_ = kind;
  printed_ = false;
  // The handler captures this printer and writes to its printed_, so it must not be called once
  // the printer is gone.
  order.printHandler = [this](TPrintOrder *o) { return runPrintOrder(o, printed_); };
  std::unique_ptr<TPrintSelectFrame> frame = createPrintSelectWindow(&order, false);
  if (!frame) return false;
  frame->clearWhatOptions();
  frame->addWhatOption(kind.shownOption, 0, shown != 0, true, false);
  frame->addWhatOption(kind.listedOption, 1, true, true, true);
  frame->setColumns(kind.columns);
  if (exportFlag) frame->preselectListExport();
  frame->fillTemplateCombo(lastTemplate);
  frame->finishLayout();
  if (runPrintSelectWindow(*frame) != mrOk) return false;
  // Kept before the output runs, so the next print preselects this template even if the present
  // one fails.
  lastTemplate = order.templ.ds.id;
  const TStandardResult result = order.printHandler(&order);
  if (result != rOk) {
    uiHooks().showMessage(TMsgKind::Error, "", kind.errorText);
    return false;
  }
  // A failed or empty print was said already; there is no file to show.
  if (!printed_) return false;
  showAfterPdfFrame(&order);
  return true;
}

TStandardResult TRecordListPrinter::runPrintOrder(TPrintOrder *order, bool &printed) {
  printed = false;
  if (!order || !page_ || (order->what != 0 && order->what != 1)) return rErr;
  order->getValuesSampler()->title = recordListPrintTitle(kind_.recordClass, order->what == 1);
  // The ids are read afresh and not taken over from print, so a listing that changed while the
  // window was open goes out as it stands now, and it may be empty.
  const std::vector<int64_t> ids = recordsForPrintChoice(order->what, page_->currentId(), listedOf(*page_));
  if (ids.empty()) {
    showNothingToPrint();
    // The user has been told already; rErr would make print show kind.errorText as a second
    // message.
    return rOk;
  }
  // A column set with nothing chosen to show makes no document.
  if (!kind_.columns || kind_.columns->visibleCount() == 0) return rOk;
  TItemList items;
  for (int64_t id : ids) items.add(id);
  TDsInfoList list;
  list.addFromItemList(&items);
  order->getValuesSampler()->values.Add(kind_.firstValue);
  showPrintOrExportWait(!order->exportFile.empty());
  printed = printDatasetList(&list, kind_.columns, order, true);
  hideMainWaitPanel();
  if (!printed) showPrintError();
  return rOk;
}

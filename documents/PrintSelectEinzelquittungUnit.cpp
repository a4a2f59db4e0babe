/*
 * Prints the receipt for one handover entry. A fresh order takes its kind and values from the
 * entry, takes over what the caller hands over, and goes through the print window. On OK the
 * order's own handler makes the document, and the after-PDF window opens only after a success. A
 * service object, which must be installed first, lets the handover side reach this print and the
 * protocol print.
 */
#include "documents/PrintSelectEinzelquittungUnit.h"

#include <filesystem>

#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "documents/PrintSelectHandoverProtocolUnit.h"
#include "documents/PrintSelectUnit.h"
#include "documents/SignPadUnit.h"
#include "handover/DoneTransfersUnit.h"

namespace {

std::string phrase(int32_t n) {
  // Built on the first call and kept from then on; later calls only look up the number.
  static TMLStringList *phrases = nullptr;
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("PrintSelectEinzelquittungUnit", 0);
    phrases->addPhrase("Schlüsselquittung", 10);
    phrases->addPhrase("Quittung zur Ausgabe an", 15);
    phrases->addPhrase("Quittung zur Rücknahme von", 16);
    phrases->addPhrase("Quittung zur Defektmeldung von", 17);
    phrases->addPhrase("Quittung zur Verlustmeldung von", 18);
    phrases->addPhrase("Quittung zum Fund, verloren von", 19);
    phrases->addPhrase("Schlüsselquittung für", 20);
  }
  return phrases->getLngStr(n).text;
}

// The receipt's option names what happened, before the holder's name.
std::string receiptCaptionOfTransferKind(int32_t kind) {
  switch (kind) {
    case ttIssue: return phrase(15);
    case ttReturn: return phrase(16);
    case ttDefect: return phrase(17);
    case ttLoss: return phrase(18);
    case 6: return phrase(19);  // found again
    default: return phrase(20);
  }
}

// The receipt's run: the holder and the order of this receipt.
struct TSelWin_Einzelquittung {
  int64_t person = 0;
  std::unique_ptr<TPrintOrder> order;
};

}  // namespace

TPrintWhat_forEinzelquittung *singleReceiptPrintWhat() {
  static TPrintWhat_forEinzelquittung instance;
  return &instance;
}

TStandardResult TPrintWhat_forEinzelquittung::printWhatHandler(TPrintOrder *order) {
  if (!order) {
    uiHooks().showMessage(TMsgKind::Error, "", "Err #57a");
    return rErr_Handled;
  }
  if (order->what != whatSingleReceipt) {
    uiHooks().showMessage(TMsgKind::Error, "", "Err #57b");
    return rErr;
  }
  // Both checks above return before the wait display starts, so beginWait and endWait stay paired
  // whether the print succeeds or fails.
  uiHooks().beginWait(translateText("Ausdruck läuft ...", lngGerman).text, false);
  order->baseName = makeDocumentBaseName(order);
  const bool ok = printOrderDocument(order);
  if (ok) afterOutput(order);
  uiHooks().endWait();
  return ok ? rOk : rErr;
}

bool printEinzelquittung(TOwnerInfo *entry, bool ownEntry, TDoneTransfersList *doneTransfers, bool ownTransfers) {
  // Guarded before the first return, so an entry or list handed over is freed even when the print
  // is refused. Without the own flags the guards stay empty and the caller remains the owner.
  std::unique_ptr<TOwnerInfo> ownedEntry(ownEntry ? entry : nullptr);
  std::unique_ptr<TDoneTransfersList> ownedTransfers(ownTransfers ? doneTransfers : nullptr);
  if (!entry || userAuth->isForbidden(rightPrintAndExport)) return false;
  TSelWin_Einzelquittung run;
  run.person = entry->holderId;
  run.order = std::make_unique<TPrintOrder>();
  TPrintOrder &order = *run.order;
  // The raw entry pointer is still read below, so it relies on the order keeping the adopted entry
  // alive.
  if (ownedEntry) order.adopt(ownedEntry.release());
  order.setAttached(doneTransfers, ownedTransfers != nullptr);
  // The order was told just above that it owns the list, so the guard must let go without
  // deleting, or the list would be freed twice.
  ownedTransfers.release();
  order.guid = newGuid();
  order.dsKind = DB ? DB->getRecordClass(entry->itemId) : 0;
  // A transfer kind of 0 means the entry names none; the kind is then derived from the owner
  // state.
  order.transType = entry->transferKind != 0 ? entry->transferKind : transferKindOfOwnerState(entry->ownerType);
  TValuesSampler *sampler = order.getValuesSampler();
  sampler->mainItem = entry->itemId;
  TOwnerInfo::fillReceiptValues(entry, false, &sampler->values, sampler->itemsByClass);
  TPrintWhat_forEinzelquittung *what = singleReceiptPrintWhat();
  order.printHandler = [what](TPrintOrder *o) { return what->printWhatHandler(o); };

  auto frame = createPrintSelectWindow(&order, true);
  if (!frame) return false;
  std::string holderName;
  if (DB && run.person > 0) DB->getName(holderName, run.person);
  frame->clearWhatOptions();
  // For a return by a holder named "Lager" the German option reads "Quittung zur Rücknahme von
  // Lager"; without a name the plain caption stands alone.
  if (!holderName.empty())
    frame->addWhatOption(receiptCaptionOfTransferKind(order.transType) + " " + holderName, whatSingleReceipt, true,
                         false, true);
  else
    frame->addWhatOption(phrase(10), whatSingleReceipt, false, false, true);
  frame->pdfChecked = true;
  frame->excelEnabled = false;
  frame->fieldsVisible = false;
  frame->fillTemplateCombo(0);
  frame->finishLayout();
  if (runPrintSelectWindow(*frame) != mrOk) return false;
  // The file is looked for again here, so a Word template that has turned up since the solution
  // was settled does not stop the print.
  if (order.templ.solution == tsWordMissing && !fileExistsW(order.templ.wordFile)) {
    uiHooks().showMessage(TMsgKind::Error, "",
                          translateText("Druckvorlage nicht gefunden:", lngGerman).text + "\r" + order.templ.wordFile);
    return false;
  }
  // Any other result ends here, so the after-PDF window is not opened for a failed print.
  if (order.printHandler(&order) != rOk) return false;
  showAfterPdfFrame(&order);
  return true;
}

bool TDocumentsReceiptServices::printOrderReceiptInfo(TObject *sender, std::string &documentNumber,
                                                      TDateTime &documentDateTime, TGUID &pdfGuid,
                                                      int32_t &transferType) {
  // A null sender or an object of another class gives a null pointer; the output values are then
  // left untouched.
  auto *order = dynamic_cast<TPrintOrder *>(sender);
  if (!order) return false;
  documentNumber = documentNumberText(order->sampler());
  documentDateTime = order->createdAt;
  pdfGuid = order->guid;
  transferType = order->transType;
  return true;
}

bool TDocumentsReceiptServices::printEinzelquittung(TOwnerInfo *entry, bool ownEntry,
                                                    TDoneTransfersList *doneTransfers, bool ownTransfers) {
  // The leading :: picks the free function; without it the name would mean this method, which
  // would call itself without end.
  return ::printEinzelquittung(entry, ownEntry, doneTransfers, ownTransfers);
}

bool TDocumentsReceiptServices::printHandoverProtocol(int64_t person, TDoneTransfersList *transfers,
                                                      bool ownTransfers, bool listHeldItems) {
  return ::printHandoverProtocol(person, transfers, ownTransfers, listHeldItems);
}

bool TDocumentsReceiptServices::signaturePadInstalled() { return isSignaturePadInstalled(); }

void installDocumentsReceiptServices() {
  // Static, because receiptServices keeps the bare address; a second call sets the same object
  // again.
  static TDocumentsReceiptServices services;
  receiptServices = &services;
}

/*
 * Produces handover protocols for one person or, in a batch, for the listed persons. The window
 * call builds a new order and passes the chosen option to one shared instance, which routes it to
 * a single protocol or to the batch loop. Both use the same print step, which fills the key table
 * from the transfers behind the order or from the person's holdings and then outputs it. The
 * result codes tell the window call whether there is a document to show, an error was already
 * told, or the batch is finished.
 */
#include "documents/PrintSelectHandoverProtocolUnit.h"

#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "documents/PrintSelectUnit.h"
#include "documents/VtDatasetInfoUnit.h"
#include "documents/WordDocOLEUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/ItemTableOfAPersonUnit.h"

namespace fs = std::filesystem;

namespace {

std::string german(const std::string &text) { return translateText(text, lngGerman).text; }

void showError(const std::string &text) {
  if (!documentsShell().isTerminating()) uiHooks().showMessage(TMsgKind::Error, "", text);
}

// A part of a batch file name: trimmed, control and file-name characters to
// "_", at most 50 characters.
std::string cleanNamePart(const std::string &text) {
  std::string out;
  for (unsigned char c : trimStr(text))
    out += (c < 32 || std::string("/\\*?\"<>|:").find(char(c)) != std::string::npos) ? '_' : char(c);
  // Cut at a character boundary of UTF-8.
  size_t cut = 0, characters = 0;
  // Each round takes one lead byte and then its continuation bytes, so 50 counts characters, not
  // bytes: fifty "ü" stay whole at 100 bytes.
  while (cut < out.size() && characters < 50) {
    ++cut;
    while (cut < out.size() && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) ++cut;
    ++characters;
  }
  return out.substr(0, cut);
}

}  // namespace

std::string protocolFileNameOfPerson(int64_t person) {
  std::string number, name;
  if (DB) {
    DB->getValue(number, person, "Nr");
    DB->getDisplayText(name, person);
  }
  number = cleanNamePart(number);
  if (number.empty()) number = "-";
  // Number "12/3" and text "Lager" give "12_3 Lager"; the outer trim drops the blank when the text
  // is empty.
  return trimStr(number + " " + cleanNamePart(name));
}

TSelWin_HandoverProtocol *handoverProtocolSelWin() {
  static TSelWin_HandoverProtocol instance;
  return &instance;
}

bool TSelWin_HandoverProtocol::printProtocolFor(int64_t forPerson, TPrintOrder *order, bool withWait,
                                                bool withAfterOutput, bool ownHoldings) {
  if (!order) return false;
  auto *transfers = dynamic_cast<TDoneTransfersList *>(order->attached);
  // A return overview lists transfers, so it cannot do without them. Only a preview with nothing
  // attached goes on, turned into a handover overview; this changes the caller's order itself.
  if (order->transType == ttReturnOverview) {
    if (!order->attached) {
      if (order->outputKind != okPreview) {
        showError("Err #45a");
        return false;
      }
      order->transType = ttHandoverOverview;
    } else if (!transfers) {
      showError("Err #45b");
      return false;
    }
  }
  if (withWait)
    uiHooks().beginWait(german(order->exportFile.empty() ? "Ausdruck läuft ..." : "Export läuft ..."), false);
  TValuesSampler *sampler = order->getValuesSampler();
  sampler->itemsByClass[5] = forPerson;
  sampler->itemsByClass[1] = currentUserId;
  TItemTableOfAPerson table;
  // A return overview reads the transfers, and so does a handover overview unless listHeldItems is
  // set. ownHoldings overrides both, so a batch order with listHeldItems false still lists what
  // each person holds.
  const bool fromTransfers =
      !ownHoldings && (order->transType == ttReturnOverview || !order->listHeldItems);
  if (fromTransfers) {
    table.fillFromTransfers(transfers, true, false, true);
  } else {
    std::string fields;
    getHandoverProtocolFields(fields);
    table.fill(forPerson, fields, true, false, false, true);
  }
  // Built only now because the name contains the transfer kind, which may have changed above.
  order->baseName = makeDocumentBaseName(order);
  const bool ok = outputTableForPrintOrder(&table, order, false);
  if (ok && withAfterOutput) afterOutput(order);
  // The wait display ends before the error box opens. The earlier returns all lie before
  // beginWait, so the pair stays matched.
  if (withWait) uiHooks().endWait();
  if (!ok) showError(german("Fehler beim Drucken"));
  return ok;
}

void TSelWin_HandoverProtocol::printBatch(TPrintOrder *order) {
  std::unique_ptr<TItemList> persons(documentsShell().listedPersons());
  if (!persons || persons->count() == 0) return;
  // The batch gives its files the ending ".pdf", so another file type is overruled with a notice
  // rather than refused.
  if (order->fileType != ftPdf) {
    order->fileType = ftPdf;
    uiHooks().showMessage(TMsgKind::Information, "", "Excel/Word will be ignored");
  }
  if (order->signWithPad) {
    order->signWithPad = false;
    uiHooks().showMessage(TMsgKind::Information, "", "The signature pad will be ignored");
  }
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByID1(223, std::to_string(persons->count())),
                            {mrOk, mrCancel}, mrCancel) != mrOk)
    return;
  std::string folder;
  std::error_code ec;
  if (!documentsShell().selectFolder(german("Ordner auswählen"), folder) || !fs::is_directory(folder, ec)) return;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  uiHooks().beginWait(german("Ausdruck läuft ..."), true);
  uiHooks().progress(std::string(), 0, persons->count());
  setKeepWordRunning(true);
  // Read once, so all files of a batch carry the same date even when it runs past midnight.
  const std::string today = packedDateToIsoStr(getTodayPacked());
  for (int32_t i = 0; i < persons->count(); ++i) {
    const int64_t p = persons->get(i);
    // Every protocol goes straight into the folder; a name that is taken
    // (two persons of equal number and name) gets a number of its own.
    order->pdfFile = freeFileName(folder + "/" + today + " " + protocolFileNameOfPerson(p) + ".pdf");
    order->pdfIsTemporary = false;
    // Each person's own keys, not the transfers of the person the window
    // was opened for.
    printProtocolFor(p, order, false, false, true);
    // The print's result is not looked at: a failed protocol shows its own error and the run moves
    // on to the next person.
    uiHooks().progress(std::string(), i + 1, persons->count());
    // Checked after each person, so a cancel lets the current protocol finish and still goes
    // through the closing steps below.
    if (uiHooks().cancelRequested() || documentsShell().isTerminating()) break;
  }
  setKeepWordRunning(false);
  documentsShell().exploreFolder(folder);
  uiHooks().endWait();
}

TStandardResult TSelWin_HandoverProtocol::protocolWhatHandler(TPrintOrder *forOrder) {
  if (!forOrder) {
    showError("Err #58");
    return rErr_Handled;
  }
  switch (forOrder->what) {
    case whatOneProtocol:
      // A failed print was told already; there is no document to go on with.
      return printProtocolFor(person, forOrder, true, true) ? rOk : rErr_Handled;
    case whatProtocolBatch:
      printBatch(forOrder);
      // A batch has no single document to show, so this result keeps the after-PDF window closed.
      return rOk_Finished;
    default:
      return rErr;
  }
}

bool printHandoverProtocol(int64_t person, TDoneTransfersList *transfers, bool ownTransfers, bool listHeldItems) {
  std::unique_ptr<TDoneTransfersList> owned(ownTransfers ? transfers : nullptr);
  // A refused call still frees transfers that were handed over, as the guard above already holds
  // them.
  if (person <= 0 || !DB || DB->getRecordClass(person) != 5 || userAuth->isForbidden(rightPrintAndExport))
    return false;
  TSelWin_HandoverProtocol *win = handoverProtocolSelWin();
  // Read before the reset below drops the last order; 0 on the first print.
  const int64_t rememberedTemplate = win->order ? win->order->templ.ds.id : 0;
  win->order.reset();
  win->person = person;
  // The print holds its own order until its after-PDF window is gone: a
  // print started again while that window is still open replaces the last
  // order, never the document the window deletes or keeps.
  const std::shared_ptr<TPrintOrder> held = std::make_shared<TPrintOrder>();
  win->order = held;
  TPrintOrder &order = *held;
  order.guid = newGuid();
  order.dsKind = 4;
  order.transType = transfers && transfers->action == 8 ? ttReturnOverview : ttHandoverOverview;
  order.listHeldItems = listHeldItems;
  // The captured instance is static, so it stays valid for as long as an order can call this
  // handler.
  order.printHandler = [win](TPrintOrder *o) { return win->protocolWhatHandler(o); };
  order.setAttached(transfers, owned != nullptr);
  owned.release();

  auto frame = createPrintSelectWindow(&order, true);
  if (!frame) return false;
  std::string display;
  DB->getDisplayText(display, person);
  std::unique_ptr<TItemList> listed(documentsShell().listedPersons());
  frame->clearWhatOptions();
  frame->addWhatOption(getPhraseByID1(224, display), whatOneProtocol, true, false, true);
  // The flag is true only for a handover overview with at least one listed person; a return
  // overview rests on the transfers of one person.
  frame->addWhatOption(getPhraseByIDCR(225), whatProtocolBatch,
                       order.transType == ttHandoverOverview && listed && listed->count() > 0, false, false);
  frame->fieldsVisible = false;
  frame->fillTemplateCombo(rememberedTemplate);
  frame->finishLayout();
  if (runPrintSelectWindow(*frame) != mrOk) return false;
  if (order.templ.solution == tsWordMissing && !fileExistsW(order.templ.wordFile)) {
    showError(german("Druckvorlage nicht gefunden:") + "\r" + order.templ.wordFile);
    return false;
  }
  const TStandardResult result = order.printHandler(&order);
  if (result == rOk) {
    showAfterPdfFrame(&order);
    // True only if the order still names a PDF once the after-PDF call has returned.
    return !order.pdfFile.empty();
  }
  // rErr comes only from an unknown option; a failed protocol arrives as rErr_Handled and gets no
  // second box.
  if (result == rErr) showError("Err #54b");
  return result == rOk_Finished;
}

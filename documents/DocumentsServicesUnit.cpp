/*
 * Turns a record kind and a transfer kind into a print order that the template editor can preview.
 * The record kind is range-checked first, then the order gets its sampler values, and the transfer
 * kind picks one of two print paths: the handover protocol or the single receipt. Each path ends
 * in a handler that calls back into a selection object. editTemplateOfFamily joins the steps and
 * owns the order while the editor runs.
 */
#include "documents/DocumentsServicesUnit.h"

#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "documents/HtmlEditorFrameUnit.h"
#include "documents/PrintSelectEinzelquittungUnit.h"
#include "documents/PrintSelectHandoverProtocolUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "handover/DoneTransfersUnit.h"

// The kind is stored in one byte, so anything outside 0 to 255 gives an empty list. A plain cast
// would wrap instead: 260 would ask for the templates of kind 4.
std::vector<TTemplateListItem> listPrintTemplates(int32_t dsKind, int32_t transType) {
  if (dsKind < 0 || dsKind > 255) return {};
  return listTemplates(static_cast<uint8_t>(dsKind), transType);
}

bool prepareTemplateFamilyOrder(TPrintOrder &order, int32_t dsKind, int32_t transType, int64_t samplePerson,
                                int64_t sampleRecord) {
  if (dsKind < 0 || dsKind > 255) return false;
  order.dsKind = static_cast<uint8_t>(dsKind);
  order.transType = transType;
  order.fileType = ftPdf;
  order.guid = newGuid();
  TValuesSampler *sampler = order.getValuesSampler();
  sampler->preview = true;
  sampler->itemsByClass[5] = samplePerson;
  sampler->itemsByClass[1] = currentUserId;
  if (transType == ttHandoverOverview || transType == ttReturnOverview) {
    // The sample is the handover list of the person's own keys; a person
    // without keys still heads the document.
    TSelWin_HandoverProtocol *win = handoverProtocolSelWin();
    win->person = samplePerson;
    auto *transfers = doneTransfersOfOwner(samplePerson, false);
    if (!transfers) transfers = new TDoneTransfersList();
    transfers->holderId = samplePerson;
    if (transType == ttReturnOverview) transfers->action = 8;
    order.setAttached(transfers, true);
    order.listHeldItems = transType == ttHandoverOverview;
    order.what = whatOneProtocol;
    // The handler keeps a plain pointer, so the selection object must live as long as the order
    // can still print.
    order.printHandler = [win](TPrintOrder *o) { return win->protocolWhatHandler(o); };
  } else {
    sampler->mainItem = sampleRecord;
    // A record of class 5 or 1 replaces the sample person or the logged-in user entered above.
    // Without a positive record and kind, the class entries stay as they are.
    if (sampleRecord > 0 && dsKind > 0) sampler->itemsByClass[dsKind] = sampleRecord;
    TPrintWhat_forEinzelquittung *what = singleReceiptPrintWhat();
    order.what = whatSingleReceipt;
    order.printHandler = [what](TPrintOrder *o) { return what->printWhatHandler(o); };
  }
  return true;
}

int editTemplateOfFamily(int32_t dsKind, int32_t transType, int64_t templateId, int64_t samplePerson,
                         int64_t sampleRecord, const std::string &title) {
  TPrintOrder order;
  // A refused kind gives the same result as a closed window, so callers need no separate error
  // case.
  if (!prepareTemplateFamilyOrder(order, dsKind, transType, samplePerson, sampleRecord)) return mrClose;
  return runTemplateEditor(templateId, &order, title);
}

/*
 * Lets the user choose the columns of the loan overview in a modal window on the content form.
 * showLoanOverviewFieldsWindow loads the stored choice, hosts the frame's controls and waits in
 * showModal; saveBtnClick stores the choice and asks that window to close, which ends the wait.
 */
#include "handover/ui/HandoverProtocolFieldsUi.h"

#include <QListWidget>
#include <QPointer>

#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/StockCountUnit.h"
#include "documents/ui/PrintFieldsFrameUnitUi.h"
#include "handover/HandoverProtocolFieldsUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

void THandoverProtocolFieldsFrame::loadFields() {
  std::string stored;
  getHandoverProtocolFields(stored);
  setFields(true, listHandoverProtocolFields(), stored);
}

void THandoverProtocolFieldsFrame::saveBtnClick() {
  saveEnabled = false;
  // Pending events run here, so the disabled button can be painted before the save.
  uiHooks().processMessages();
  std::vector<int64_t> codes;
  std::string text;
  getFields(codes, true, text);
  saveHandoverProtocolFields(text);
  if (window) window->requestClose(11);
}

void showLoanOverviewFieldsWindow(THandoverProtocolFieldsFrame *frame, QWidget *parentForm) {
  auto *form = dynamic_cast<TContentForm *>(parentForm);
  if (!frame || frame->window || !form) return;
  frame->loadFields();
  TWindowFrame *w = form->newWindowFrame(true);
  if (!w) return;
  frame->window = w;
  QPointer<TWindowFrame> guard(w);
  w->setObjectName("LoanOverviewFieldsWindow");
  auto *ui = new TPrintFieldsFrameUi(*frame, w);
  ui->resize(zoomX(350), zoomY(380));
  w->FootPanel->hide();
  w->setContentFrame(ui, true);
  w->setTitle("Ausleihübersicht", lngGerman);
  w->centerInParent();
  w->show();
  w->showModal(ui->Box);
  // The guard is nullptr if closing has already destroyed the window, and deleting nullptr does
  // nothing.
  delete guard.data();
  frame->window = nullptr;
}

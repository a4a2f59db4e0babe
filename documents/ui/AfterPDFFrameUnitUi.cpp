/*
 * Builds the window shown for a stored PDF and ties it to the TAfterPDFFrame that holds its state.
 * A click calls a method of that frame; the rename, keep and delete handlers then have showState
 * copy the frame's fields back into captions, edits and visibility. The frame's modalResult
 * decides about closing: 0 leaves the window open, another value is passed to the host window by
 * finish. runAfterPdfFrame creates the host window, sets its close rule, places it and returns the
 * outcome once the modal loop has ended.
 */
#include "documents/ui/AfterPDFFrameUnitUi.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GraphicsHelpersQt.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"

namespace {

// The Qt parent owns the button, so nothing here deletes it.
QPushButton *button(const char *name, const char *caption, QWidget *parent) {
  auto *b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}
}  // namespace

TAfterPDFFrameUi::TAfterPDFFrameUi(TAfterPDFFrame &frame, QWidget *owner) : TContentFrame(owner), frame(frame) {
  setObjectName("AfterPDFFrame");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  TopPanel = new QWidget(this);
  TopPanel->setObjectName("TopPanel");
  auto *top = new QVBoxLayout(TopPanel);
  top->setContentsMargins(40, 20, 40, 30);
  MessageLabel = new QLabel(TopPanel);
  MessageLabel->setObjectName("MessageLabel");
  MessageLabel->setWordWrap(true);
  MessageLabel->setMinimumWidth(420);
  top->addWidget(MessageLabel);
  layout->addWidget(TopPanel);

  NamePanel = new QWidget(this);
  NamePanel->setObjectName("NamePanel");
  auto *names = new QGridLayout(NamePanel);
  names->setContentsMargins(40, 10, 40, 10);
  FnEd = new QLineEdit(NamePanel);
  FnEd->setObjectName("FnEd");
  FnEd->setReadOnly(true);
  RenameBtn = button("RenameBtn", "Umbenennen ...", NamePanel);
  RenameCancelBtn = button("RenameCancelBtn", "Abbrechen", NamePanel);
  RenameCancelBtn->hide();
  FolderEd = new QLineEdit(NamePanel);
  FolderEd->setObjectName("FolderEd");
  FolderEd->setReadOnly(true);
  OpenFolderBtn = button("OpenFolderBtn", "Ordner öffnen", NamePanel);
  names->addWidget(FnEd, 0, 0);
  names->addWidget(RenameBtn, 0, 1);
  names->addWidget(RenameCancelBtn, 0, 2);
  names->addWidget(FolderEd, 1, 0);
  names->addWidget(OpenFolderBtn, 1, 1);
  layout->addWidget(NamePanel);

  ActionPanel = new QWidget(this);
  ActionPanel->setObjectName("ActionPanel");
  auto *actions = new QHBoxLayout(ActionPanel);
  actions->setContentsMargins(40, 10, 40, 16);
  OpenFileBtn = button("OpenFileBtn", "PDF nochmal öffnen", ActionPanel);
  CopyToBtn = button("CopyToBtn", "Speichern unter ...", ActionPanel);
  KeepBtn = button("KeepBtn", "PDF behalten", ActionPanel);
  DeleteBtn = button("DeleteBtn", "PDF löschen", ActionPanel);
  KeepBtn->setDefault(true);
  for (QPushButton *b : {OpenFileBtn, CopyToBtn, KeepBtn, DeleteBtn}) actions->addWidget(b);
  layout->addWidget(ActionPanel);

  // this->frame is the member. A plain frame would mean the constructor's parameter, which the
  // lambda does not capture.
  connect(OpenFileBtn, &QPushButton::clicked, this, [this] { this->frame.openFileClick(); });
  connect(OpenFolderBtn, &QPushButton::clicked, this, [this] { this->frame.openFolderClick(); });
  connect(CopyToBtn, &QPushButton::clicked, this, [this] { this->frame.copyToClick(); });
  connect(RenameBtn, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
  connect(RenameCancelBtn, &QPushButton::clicked, this, [this] { RenameCancelBtnClick(); });
  // Ignored while a name is being edited. The whole frame is disabled while keepClick runs, so a
  // further click cannot start it again; finish comes after the enabling because its showState has
  // the last word through controlsEnabled.
  connect(KeepBtn, &QPushButton::clicked, this, [this] {
    if (this->frame.renaming) return;
    setEnabled(false);
    this->frame.keepClick();
    setEnabled(true);
    finish();
  });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] {
    this->frame.deleteClick();
    finish();
  });
  // Translation comes before showState, so the captions that depend on the state are set last. The
  // gradients follow both, since the panels' size hints depend on the final texts.
  translateForm(this);
  showState();
  // The three panels lie on the program's light blue gradient.
  for (QWidget *panel : {TopPanel, NamePanel, ActionPanel}) {
    panel->ensurePolished();
    QLabel *gradient = createGradientImage(panel, panel->sizeHint().height(), gradientTop, gradientBottom);
    // Puts the picture beneath the panel's labels, edits and buttons, which it would otherwise
    // cover.
    if (gradient) gradient->lower();
  }
}

void TAfterPDFFrameUi::showMessage() {
  setLngCaption(MessageLabel, frame.message, 176);
  // The window is sized from its content's minimum: the wrapped message
  // asks for the height its lines need at the narrowest it may become.
  MessageLabel->setMinimumHeight(MessageLabel->heightForWidth(MessageLabel->minimumWidth()));
}

void TAfterPDFFrameUi::applyLanguage() {
  // The message is phrases put together in the language in force; the
  // buttons and the title follow through the form's translator. A name
  // being edited stays as typed.
  frame.writeMessage();
  // Not showState: that would write fnText over a name being typed.
  showMessage();
  if (!hostWindow) return;
  // The window only grows. With a frame of 500 x 300 and a hint of 620 x 280, need is 620 x 300
  // and the window becomes 120 wider.
  const QSize have = size(), need = sizeHint().expandedTo(have);
  if (need != have) hostWindow->resize(hostWindow->size() + (need - have));
}

// Overwrites FnEd with the frame's fnText, so it must not run while a typed name is still wanted.
void TAfterPDFFrameUi::showState() {
  showMessage();
  NamePanel->setVisible(frame.namePanelVisible);
  FnEd->setText(toQ(frame.fnText));
  FolderEd->setText(toQ(frame.folderText));
  setLngCaption(CopyToBtn, frame.copyToCaption, lngGerman);
  KeepBtn->setVisible(frame.keepVisible);
  FnEd->setReadOnly(!frame.renaming);
  FnEd->setStyleSheet(frame.renaming ? "background-color: #FFFFE0;" : "");
  setLngCaption(RenameBtn, frame.renaming ? "Übernehmen" : "Umbenennen ...", lngGerman);
  RenameCancelBtn->setVisible(frame.renaming);
  KeepBtn->setDefault(!frame.renaming);
  setEnabled(frame.controlsEnabled);
}

// One button with two roles: the first click opens the name for editing, the second applies it.
// When renameApply refuses, showState is left out, so the typed text stays in the field for
// another try.
void TAfterPDFFrameUi::RenameBtnClick() {
  if (!frame.renaming) {
    frame.renameBegin();
    showState();
    FnEd->setFocus();
    return;
  }
  if (!frame.renameApply(FnEd->text().toStdString())) {
    FnEd->setFocus();
    return;
  }
  showState();
  KeepBtn->setFocus();
}

// Here showState is what throws the typed name away, by writing fnText back.
void TAfterPDFFrameUi::RenameCancelBtnClick() {
  frame.renameCancel();
  showState();
  KeepBtn->setFocus();
}

// A modalResult still at 0 after the click, as when the frame did not go through with it, leaves
// the window open with its refreshed state.
void TAfterPDFFrameUi::finish() {
  showState();
  if (frame.modalResult != 0 && hostWindow) hostWindow->closeWindow(frame.modalResult);
}

// Without a form or a window nothing is shown and the answer is 11, the same as for a deleted or
// closed document.
int runAfterPdfFrame(TContentForm *form, TAfterPDFFrame &frame) {
  if (!form) return 11;
  TWindowFrame *window = form->newWindowFrame(false);
  if (!window) return 11;
  // Turns null if the window is destroyed during the modal loop; the delete at the end is then
  // skipped.
  QPointer<TWindowFrame> guard(window);
  auto *ui = new TAfterPDFFrameUi(frame, window);
  window->FootPanel->hide();
  window->setContentFrame(ui, true);
  window->setTitle("Dokument speichern?", lngGerman);
  // Escape and the window's own close both go through "PDF löschen", which
  // asks first for a kept or changed document.
  window->escapeButton = ui->DeleteBtn;
  // A set modalResult lets the close pass. Otherwise the close is refused, and for 11 or 2 the
  // delete button is clicked instead; if that sets a result, finish asks for the close again. Qt
  // ignores click() on a disabled button, so a disabled frame just stays open.
  window->OnCloseQuery = [ui](TWindowFrame *, int result, bool &canClose) {
    if (ui->frame.modalResult != 0) return;
    canClose = false;
    if (result == 11 || result == 2) ui->DeleteBtn->click();
  };
  zoomFormOrFrame(window, 1);
  window->fitToContent();
  window->centerInParent();
  // Printing again while a document's window is open opens a second one:
  // it stands off by a title bar's height below and to the right of the
  // last one, which would otherwise lie hidden exactly beneath it.
  for (auto it = form->frameStack.rbegin(); it != form->frameStack.rend(); ++it) {
    TWindowFrame *open = *it;
    // Passes over the new window itself, hidden windows and windows with other content. The search
    // runs from the end of the stack and stops at the first match.
    if (open == window || !open->isVisible() || !qobject_cast<TAfterPDFFrameUi *>(open->contentFrame)) continue;
    const int step = std::max(open->WindowBar->height(), 20);
    window->placementMode = 0;
    window->move(open->pos() + QPoint(step, step));
    window->keepInParent(true);
    zoomEnvironment().storeOriginalBounds(window, true);
    break;
  }
  const int result = window->showModal(frame.keepVisible ? static_cast<QWidget *>(ui->KeepBtn) : ui->DeleteBtn);
  // The frame's own result goes before that of the modal loop: 1 in the frame and 11 from the loop
  // gives 1. The frame belongs to the caller and stays readable after the window is deleted.
  const int outcome = frame.modalResult != 0 ? frame.modalResult : result;
  if (guard) delete guard.data();
  return outcome;
}

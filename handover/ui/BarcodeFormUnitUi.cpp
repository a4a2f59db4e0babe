/*
 * Runs one reusable barcode dialog and leaves its decisions to the state member. Typed text and
 * the edit button go to the state, and showState then copies its texts and flags back into the
 * widgets. The installed runner loads a record, runs the dialog modally and returns a record id
 * only after accept, which the goto button calls; saving and cancelling end in reject and give 0.
 */
#include "handover/ui/BarcodeFormUnitUi.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "handover/ui/HandoverWidgetsUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

namespace {


QWidget *dialogParent() { return QApplication::activeWindow(); }

// Turns null when Qt deletes the form together with its parent window, so the runner makes a new
// one instead of using a dead pointer.
QPointer<TBarcodeForm> codeForm;

}  // namespace

TBarcodeForm::TBarcodeForm(QWidget *parent) : QDialog(parent) {
  setObjectName("BarcodeForm");
  setWindowTitle("Barcode");
  auto *grid = new QGridLayout(this);
  StatusLabel = namedLabel(this, "StatusLabel");
  BarcodeEd = namedEdit(this, "BarcodeEd");
  ObjEd = namedEdit(this, "ObjEd");
  ObjEd->setReadOnly(true);
  grid->addWidget(StatusLabel, 0, 1);
  grid->addWidget(namedLabel(this, "BarcodeCaption", "Barcode Ziffernfolge"), 1, 0);
  grid->addWidget(BarcodeEd, 1, 1);
  grid->addWidget(namedLabel(this, "ObjCaption", "Verknüpfter Datensatz"), 2, 0);
  grid->addWidget(ObjEd, 2, 1);
  auto *buttons = new QHBoxLayout();
  // No button is the default: a scanner ends its code with Enter, which must
  // not close the window or save.
  GotoBtn = namedButton(this, "GotoBtn", "Gehe zu ...");
  EditBtn = namedButton(this, "EditBtn", "Bearbeiten");
  SaveBtn = namedButton(this, "SaveBtn", "Speichern");
  EscBtn = namedButton(this, "EscBtn", "Abbrechen");
  for (QPushButton *b : {GotoBtn, EditBtn, SaveBtn, EscBtn}) buttons->addWidget(b);
  grid->addLayout(buttons, 3, 0, 1, 2);
  setMinimumWidth(420);
  connect(BarcodeEd, &QLineEdit::textChanged, this, [this] { BarcodeEdChange(); });
  connect(GotoBtn, &QPushButton::clicked, this, [this] { GotoBtnClick(); });
  connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(EscBtn, &QPushButton::clicked, this, [this] { reject(); });
  // German captions, shown in the language in force: the form is kept for
  // the run, so its translator also follows a later language switch.
  translateForm(this);
}

TBarcodeForm::~TBarcodeForm() { removeFormTranslator(this); }

void TBarcodeForm::showState() {
  ObjEd->setText(toQ(state.objText));
  // Written only when it differs, because setText would move the cursor to the end during typing.
  // Signals are blocked because textChanged would call BarcodeEdChange, and through it showState,
  // again.
  if (BarcodeEd->text() != toQ(state.code)) {
    BarcodeEd->blockSignals(true);
    BarcodeEd->setText(toQ(state.code));
    BarcodeEd->blockSignals(false);
  }
  BarcodeEd->setReadOnly(state.codeReadOnly);
  StatusLabel->setText(toQ(state.status));
  GotoBtn->setEnabled(state.gotoEnabled);
  EditBtn->setEnabled(state.editEnabled);
  SaveBtn->setEnabled(state.saveEnabled);
}

void TBarcodeForm::loadRecord(int64_t id, bool editable) {
  state.loadRecord(id, editable);
  // Comes before the focus is set, since a disabled button cannot take it.
  showState();
  if (state.focusGoto) GotoBtn->setFocus();
  else BarcodeEd->setFocus();
}

void TBarcodeForm::BarcodeEdChange() {
  state.codeChanged(fromQ(BarcodeEd->text()));
  showState();
}

void TBarcodeForm::EditBtnClick() {
  state.editClicked();
  showState();
  BarcodeEd->setFocus();
}

void TBarcodeForm::SaveBtnClick() {
  // When saveBarcode returns false the window stays open with the typed code.
  if (saveBarcode(state.recordId, fromQ(BarcodeEd->text()))) reject();
}

void TBarcodeForm::GotoBtnClick() {
  // Without a record the click does nothing, so an accepted dialog has a nonzero id to return.
  if (state.recordId != 0) accept();
}

TBarcodeForm *barcodeForm() { return codeForm; }

void installBarcodeWindow() {
  barcodeWindowRunner = [](int64_t recordId) -> int64_t {
    if (!codeForm) codeForm = new TBarcodeForm(dialogParent());
    codeForm->loadRecord(recordId, recordId != 0);
    // The id comes from the state, not from the argument: a call with 0 can still end at the
    // record of a typed code.
    return codeForm->exec() == QDialog::Accepted ? codeForm->state.recordId : 0;
  };
}

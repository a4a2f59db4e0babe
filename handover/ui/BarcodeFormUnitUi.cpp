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

namespace {

QString q(const std::string &text) { return QString::fromStdString(text); }
std::string s(const QString &text) { return text.toStdString(); }
std::string german(const char *text) { return translateText(text, lngGerman).text; }

QWidget *dialogParent() { return QApplication::activeWindow(); }

QLineEdit *edit(QWidget *owner, const char *name) {
  auto *e = new QLineEdit(owner);
  e->setObjectName(name);
  return e;
}

QLabel *label(QWidget *owner, const char *name, const std::string &text = "") {
  auto *l = new QLabel(q(text), owner);
  l->setObjectName(name);
  return l;
}

QPushButton *button(QWidget *owner, const char *name, const std::string &text) {
  auto *b = new QPushButton(q(text), owner);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

QPointer<TBarcodeForm> codeForm;

}  // namespace

TBarcodeForm::TBarcodeForm(QWidget *parent) : QDialog(parent) {
  setObjectName("BarcodeForm");
  setWindowTitle(q(german("Barcode")));
  auto *grid = new QGridLayout(this);
  StatusLabel = label(this, "StatusLabel");
  BarcodeEd = edit(this, "BarcodeEd");
  ObjEd = edit(this, "ObjEd");
  ObjEd->setReadOnly(true);
  grid->addWidget(StatusLabel, 0, 1);
  grid->addWidget(label(this, "BarcodeCaption", german("Barcode Ziffernfolge")), 1, 0);
  grid->addWidget(BarcodeEd, 1, 1);
  grid->addWidget(label(this, "ObjCaption", german("Verknüpfter Datensatz")), 2, 0);
  grid->addWidget(ObjEd, 2, 1);
  auto *buttons = new QHBoxLayout();
  // No button is the default: a scanner ends its code with Enter, which must
  // not close the window or save.
  GotoBtn = button(this, "GotoBtn", german("Gehe zu ..."));
  EditBtn = button(this, "EditBtn", german("Bearbeiten"));
  SaveBtn = button(this, "SaveBtn", german("Speichern"));
  EscBtn = button(this, "EscBtn", german("Abbrechen"));
  for (QPushButton *b : {GotoBtn, EditBtn, SaveBtn, EscBtn}) buttons->addWidget(b);
  grid->addLayout(buttons, 3, 0, 1, 2);
  setMinimumWidth(420);
  connect(BarcodeEd, &QLineEdit::textChanged, this, [this] { BarcodeEdChange(); });
  connect(GotoBtn, &QPushButton::clicked, this, [this] { GotoBtnClick(); });
  connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(EscBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TBarcodeForm::showState() {
  ObjEd->setText(q(state.objText));
  if (BarcodeEd->text() != q(state.code)) {
    BarcodeEd->blockSignals(true);
    BarcodeEd->setText(q(state.code));
    BarcodeEd->blockSignals(false);
  }
  BarcodeEd->setReadOnly(state.codeReadOnly);
  StatusLabel->setText(q(state.status));
  GotoBtn->setEnabled(state.gotoEnabled);
  EditBtn->setEnabled(state.editEnabled);
  SaveBtn->setEnabled(state.saveEnabled);
}

void TBarcodeForm::loadRecord(int64_t id, bool editable) {
  state.loadRecord(id, editable);
  showState();
  if (state.focusGoto) GotoBtn->setFocus();
  else BarcodeEd->setFocus();
}

void TBarcodeForm::BarcodeEdChange() {
  state.codeChanged(s(BarcodeEd->text()));
  showState();
}

void TBarcodeForm::EditBtnClick() {
  state.editClicked();
  showState();
  BarcodeEd->setFocus();
}

void TBarcodeForm::SaveBtnClick() {
  if (saveBarcode(state.recordId, s(BarcodeEd->text()))) reject();
}

void TBarcodeForm::GotoBtnClick() {
  if (state.recordId != 0) accept();
}

TBarcodeForm *barcodeForm() { return codeForm; }

void installBarcodeWindow() {
  barcodeWindowRunner = [](int64_t recordId) -> int64_t {
    if (!codeForm) codeForm = new TBarcodeForm(dialogParent());
    codeForm->loadRecord(recordId, recordId != 0);
    return codeForm->exec() == QDialog::Accepted ? codeForm->state.recordId : 0;
  };
}

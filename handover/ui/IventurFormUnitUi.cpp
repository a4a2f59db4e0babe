#include "handover/ui/IventurFormUnitUi.h"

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

QPointer<TIventurForm> countForm;
const char *kLightRed = "background-color: #FFA0A0;";

}  // namespace

TIventurForm::TIventurForm(QWidget *parent) : QDialog(parent) {
  setObjectName("IventurForm");
  setWindowTitle(q(german("verfügbarer Bestand laut Inventur")));
  auto *grid = new QGridLayout(this);
  KeyLabel = label(this, "KeyLabel");
  TotalLabel = label(this, "TotalLabel");
  CntEd = edit(this, "CntEd");
  CntEd->setMaxLength(9);
  RemEd = edit(this, "RemEd");
  RemEd->setMaxLength(63);
  grid->addWidget(label(this, "KeyCaption", german("Schlüssel:")), 0, 0);
  grid->addWidget(KeyLabel, 0, 1, 1, 2);
  grid->addWidget(label(this, "CntCaption", german("Verfügbare Menge:")), 1, 0);
  grid->addWidget(CntEd, 1, 1);
  grid->addWidget(label(this, "CntUnit", german("Stück")), 1, 2);
  grid->addWidget(label(this, "TotalCaption", german("von insgesamt ...")), 2, 0);
  grid->addWidget(TotalLabel, 2, 1);
  grid->addWidget(label(this, "TotalUnit", german("Stück")), 2, 2);
  grid->addWidget(label(this, "RemCaption", german("Bemerkung (für das Protokoll)")), 3, 0, 1, 3);
  grid->addWidget(RemEd, 4, 0, 1, 3);
  auto *buttons = new QHBoxLayout();
  SaveBtn = button(this, "SaveBtn", german("Übernehmen"));
  SaveBtn->setDefault(true);
  CancelBtn = button(this, "CancelBtn", german("Abbrechen"));
  buttons->addStretch(1);
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 5, 0, 1, 3);
  setMinimumWidth(380);
  connect(CntEd, &QLineEdit::textEdited, this, [this] {
    SaveBtn->setEnabled(true);
    CntEd->setStyleSheet(QString());
  });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
}

void TIventurForm::load(int64_t id, const std::string &keyText, const std::string &count, const std::string &total) {
  keyId = id;
  KeyLabel->setText(q(keyText));
  CntEd->setText(q(count));
  CntEd->setStyleSheet(QString());
  TotalLabel->setText(q(total));
  RemEd->clear();
  CntEd->setFocus();
  SaveBtn->setEnabled(false);
}

void TIventurForm::SaveBtnClick() {
  const TStockCountSaveResult result = saveStockCount(keyId, s(CntEd->text()), s(RemEd->text()));
  if (result == scInvalid) {
    CntEd->setStyleSheet(kLightRed);
    CntEd->setFocus();
    return;
  }
  if (result == scSaved) accept();
}

TIventurForm *iventurForm() { return countForm; }

void installIventurDialog() {
  stockCountDialogRunner = [](int64_t keyId, const TStockCountFields &fields) {
    if (!countForm) countForm = new TIventurForm(dialogParent());
    countForm->load(keyId, fields.keyText, fields.count, fields.total);
    return countForm->exec() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
  };
}

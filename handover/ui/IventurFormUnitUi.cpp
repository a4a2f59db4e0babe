/*
 * Takes the counted stock of one key and a remark in a modal dialog and passes both to
 * saveStockCount. The function set into stockCountDialogRunner makes the form when there is none,
 * loads and executes it, and returns mrOk after a save and mrCancel otherwise. SaveBtn starts
 * disabled and is released by typing in CntEd; a count refused as invalid colours that field and
 * keeps the dialog open.
 */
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
#include "handover/ui/HandoverWidgetsUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

namespace {


QWidget *dialogParent() { return QApplication::activeWindow(); }

// Follows the life of the form: if its parent window takes it along, this is nullptr again and the
// next count makes a new one.
QPointer<TIventurForm> countForm;
const char *kLightRed = "background-color: #FFA0A0;";

}  // namespace

TIventurForm::TIventurForm(QWidget *parent) : QDialog(parent) {
  setObjectName("IventurForm");
  setWindowTitle(QString::fromUtf8("verfügbarer Bestand laut Inventur"));
  auto *grid = new QGridLayout(this);
  KeyLabel = namedLabel(this, "KeyLabel");
  TotalLabel = namedLabel(this, "TotalLabel");
  CntEd = namedEdit(this, "CntEd");
  // Nine digits give 999999999 at most, which still fits a signed 32-bit integer.
  CntEd->setMaxLength(9);
  RemEd = namedEdit(this, "RemEd");
  RemEd->setMaxLength(63);
  grid->addWidget(namedLabel(this, "KeyCaption", "Schlüssel:"), 0, 0);
  grid->addWidget(KeyLabel, 0, 1, 1, 2);
  grid->addWidget(namedLabel(this, "CntCaption", "Verfügbare Menge:"), 1, 0);
  grid->addWidget(CntEd, 1, 1);
  grid->addWidget(namedLabel(this, "CntUnit", "Stück"), 1, 2);
  grid->addWidget(namedLabel(this, "TotalCaption", "von insgesamt ..."), 2, 0);
  grid->addWidget(TotalLabel, 2, 1);
  grid->addWidget(namedLabel(this, "TotalUnit", "Stück"), 2, 2);
  grid->addWidget(namedLabel(this, "RemCaption", "Bemerkung (für das Protokoll)"), 3, 0, 1, 3);
  grid->addWidget(RemEd, 4, 0, 1, 3);
  auto *buttons = new QHBoxLayout();
  SaveBtn = namedButton(this, "SaveBtn", "Übernehmen");
  SaveBtn->setDefault(true);
  CancelBtn = namedButton(this, "CancelBtn", "Abbrechen");
  buttons->addStretch(1);
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 5, 0, 1, 3);
  setMinimumWidth(380);
  // textEdited comes from the user's typing and not from setText, so load can fill in the count
  // without enabling SaveBtn. A remark alone does not enable it either. Typing also takes away the
  // red of a refused count.
  connect(CntEd, &QLineEdit::textEdited, this, [this] {
    SaveBtn->setEnabled(true);
    CntEd->setStyleSheet(QString());
  });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  // German captions, shown in the language in force: the form is kept for
  // the run, so its translator also follows a later language switch.
  translateForm(this);
}

TIventurForm::~TIventurForm() { removeFormTranslator(this); }

// The form is reused, so the red mark and the remark of an earlier run are cleared here along with
// the new texts.
void TIventurForm::load(int64_t id, const std::string &keyText, const std::string &count, const std::string &total) {
  keyId = id;
  KeyLabel->setText(toQ(keyText));
  CntEd->setText(toQ(count));
  CntEd->setStyleSheet(QString());
  TotalLabel->setText(toQ(total));
  RemEd->clear();
  CntEd->setFocus();
  SaveBtn->setEnabled(false);
}

// scInvalid sends the user back to the count, scSaved closes the dialog. A result other than these
// two leaves it open and unchanged, so the entries are not lost.
void TIventurForm::SaveBtnClick() {
  const TStockCountSaveResult result = saveStockCount(keyId, fromQ(CntEd->text()), fromQ(RemEd->text()));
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

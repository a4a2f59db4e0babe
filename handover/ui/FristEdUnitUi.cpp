/*
 * Shows one holding's mark, deadline and remark in a modal dialog and hands the edited texts to
 * saveKeyPossession. installFristEdDialog sets the function behind fristEdDialogRunner: each run
 * makes the form if there is none, loads it, executes it and turns the outcome into mrOk or
 * mrCancel. The form borrows the holding by pointer from load until exec has returned. Typing in
 * the deadline, leaving the field and the two step buttons pass its text through the fristEd
 * functions, so the form holds no date rules itself.
 */
#include "handover/ui/FristEdUnitUi.h"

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
#include "data/HolderUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

namespace {


// Taken at the moment the form is made, and nullptr when no window of the program is active. The
// form is kept, so it stays with the parent of that first run.
QWidget *dialogParent() { return QApplication::activeWindow(); }

// Turns to nullptr by itself when the form is destroyed, for instance together with its parent
// window; the next run then makes a new form instead of using a dangling pointer.
QPointer<TFristEdForm> fristForm;
const char *kWhite = "background-color: #FFFFFF;";
const char *kLightRed = "background-color: #FFA0A0;";

}  // namespace

TFristEdForm::TFristEdForm(QWidget *parent) : QDialog(parent) {
  setObjectName("FristEdForm");
  setWindowTitle(QString::fromUtf8("Eigenschaften Schlüsselbesitz"));
  auto *grid = new QGridLayout(this);
  KeyLabel = namedLabel(this, "KeyLabel");
  EmbossLabel = namedLabel(this, "EmbossLabel", "Kennung:");
  EmbossLabel->setToolTip(QString::fromUtf8("individuelle Kennung des einzelnen Schlüssels, z.B. Gravur"));
  HolderLabel = namedLabel(this, "HolderLabel");
  FristLabel = namedLabel(this, "FristLabel", "Frist:");
  FristLabel->setToolTip(QString::fromUtf8("Rückgabefrist / Erinnerungstermin"));
  EmbossEd = namedEdit(this, "EmbossEd");
  FristEd = namedEdit(this, "FristEd");
  RemEd = namedEdit(this, "RemEd");
  EmbossEd->setToolTip(EmbossLabel->toolTip());
  FristEd->setToolTip(FristLabel->toolTip());
  auto *updown = new QWidget(this);
  updown->setObjectName("LimitUpDown");
  auto *arrows = new QVBoxLayout(updown);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  LimitUp = new QToolButton(updown);
  LimitUp->setArrowType(Qt::UpArrow);
  LimitUp->setObjectName("LimitUp");
  LimitDown = new QToolButton(updown);
  LimitDown->setArrowType(Qt::DownArrow);
  LimitDown->setObjectName("LimitDown");
  arrows->addWidget(LimitUp);
  arrows->addWidget(LimitDown);
  grid->addWidget(namedLabel(this, "KeyCaption", "Schlüssel:"), 0, 0);
  grid->addWidget(KeyLabel, 0, 1, 1, 2);
  grid->addWidget(EmbossLabel, 1, 0);
  grid->addWidget(EmbossEd, 1, 1, 1, 2);
  grid->addWidget(namedLabel(this, "HolderCaption", "Besitzer:"), 2, 0);
  grid->addWidget(HolderLabel, 2, 1, 1, 2);
  grid->addWidget(FristLabel, 3, 0);
  grid->addWidget(FristEd, 3, 1);
  grid->addWidget(updown, 3, 2);
  grid->addWidget(namedLabel(this, "RemCaption", "Bemerkung:"), 4, 0);
  grid->addWidget(RemEd, 4, 1, 1, 2);
  auto *buttons = new QHBoxLayout();
  SaveBtn = namedButton(this, "SaveBtn", "Übernehmen");
  SaveBtn->setDefault(true);
  CancelBtn = namedButton(this, "CancelBtn", "Abbrechen");
  buttons->addStretch(1);
  buttons->addWidget(SaveBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, 5, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  setMinimumWidth(420);
  // textChanged also comes from setText, so loading, normalizing and stepping recolour the field
  // without a call of their own.
  connect(FristEd, &QLineEdit::textChanged, this, [this] { FristEdChange(); });
  // Return ends the editing as well as a loss of focus does, so the deadline is put into its
  // normal form before the default button is clicked.
  connect(FristEd, &QLineEdit::editingFinished, this, [this] { FristEdExit(); });
  connect(LimitUp, &QToolButton::clicked, this, [this] { LimitUpDownClick(true); });
  connect(LimitDown, &QToolButton::clicked, this, [this] { LimitUpDownClick(false); });
  stepWithArrowKeys(FristEd, LimitUp, LimitDown);
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  // German captions and hints, shown in the language in force: the form is
  // kept for the run, so its translator also follows a later language switch.
  translateForm(this);
}

TFristEdForm::~TFristEdForm() { removeFormTranslator(this); }

// Keeps the address of the holding and no copy: the object has to live until the dialog has
// closed. The fields are overwritten completely, because the form still carries the texts of its
// last run.
void TFristEdForm::load(const TOwnerInfo &h, const TFristEdFields &fields) {
  holding = &h;
  KeyLabel->setText(toQ(fields.keyText));
  EmbossEd->setText(toQ(fields.copyId));
  HolderLabel->setText(toQ(fields.holderText));
  FristEd->setText(toQ(fields.deadline));
  RemEd->setText(toQ(fields.remark));
  SaveBtn->setEnabled(true);
  CancelBtn->setEnabled(true);
  EmbossEd->setFocus();
}

// The colour is a hint while typing and blocks nothing; whether the dialog closes depends on the
// result of saveKeyPossession.
void TFristEdForm::FristEdChange() { FristEd->setStyleSheet(fristEdDeadlineAcceptable(fromQ(FristEd->text())) ? kWhite : kLightRed); }

void TFristEdForm::FristEdExit() { FristEd->setText(toQ(fristEdNormalizedDeadline(fromQ(FristEd->text())))); }

void TFristEdForm::LimitUpDownClick(bool up) { FristEd->setText(toQ(fristEdSteppedDeadline(fromQ(FristEd->text()), up))); }

// Closes the form on two results: fsSaved accepts, fsGone rejects, which the caller sees as
// mrCancel. With another result the form stays open with the texts as typed.
void TFristEdForm::SaveBtnClick() {
  if (!holding) return;
  // Both buttons are off during the save, so a click handled meanwhile can neither start a second
  // save nor close the form.
  SaveBtn->setEnabled(false);
  CancelBtn->setEnabled(false);
  const TFristEdSaveResult result =
      saveKeyPossession(*holding, fromQ(EmbossEd->text()), fromQ(FristEd->text()), fromQ(RemEd->text()));
  SaveBtn->setEnabled(true);
  CancelBtn->setEnabled(true);
  if (result == fsSaved) accept();
  else if (result == fsGone) reject();
}

TFristEdForm *fristEdForm() { return fristForm; }

void installFristEdDialog() {
  fristEdDialogRunner = [](const TOwnerInfo &holding, const TFristEdFields &fields) {
    if (!fristForm) fristForm = new TFristEdForm(dialogParent());
    fristForm->load(holding, fields);
    const int result = fristForm->exec() == QDialog::Accepted ? mrOk : mrCancel;
    // The holding belongs to the caller and may end after this call; without the pointer a later
    // SaveBtnClick returns at once.
    fristForm->holding = nullptr;
    return result;
  };
}

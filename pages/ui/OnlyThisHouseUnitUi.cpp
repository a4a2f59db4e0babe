/*
 * Asks the user, in a modal dialog of check boxes, which choices to apply, and hands the answer
 * back through a TOnlyThisHouseState. One dialog is built on the first call and kept for later
 * ones; each call loads the state into it, runs it and stores the ticks only when it was accepted.
 */
#include "pages/ui/OnlyThisHouseUnitUi.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/PagePhrasesUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

namespace {
// The pointer turns null when the dialog is destroyed along with its parent window, and the next
// call then builds a new one.
QPointer<TOnlyThisHouseForm> form;
QCheckBox *check(QWidget *parent, const char *name, int32_t phrase) {
  auto *box = new QCheckBox(toQ(onlyThisHousePhrase(phrase)), parent);
  box->setObjectName(name);
  return box;
}
}  // namespace

TOnlyThisHouseForm::TOnlyThisHouseForm(QWidget *parent) : QDialog(parent) {
  setObjectName("OnlyThisHouseForm");
  setWindowTitle(toQ(onlyThisHousePhrase(1)));
  DoorsCheck = check(this, "DoorsCheck", 2);
  KeysystemCheck = check(this, "KeysystemCheck", 3);
  Keys2Check = check(this, "Keys2Check", 4);
  PersonsCheck = check(this, "PersonsCheck", 5);
  DontAskAgainCheck = check(this, "DontAskAgainCheck", 6);
  OkBtn = new QPushButton("OK", this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  EscBtn = new QPushButton(this);
  EscBtn->setObjectName("EscBtn");
  setBitBtnCaptionByKind(EscBtn, 2);
  auto *layout = new QVBoxLayout(this);
  for (QCheckBox *box : {DoorsCheck, KeysystemCheck, Keys2Check, PersonsCheck}) layout->addWidget(box);
  layout->addSpacing(8);
  layout->addWidget(DontAskAgainCheck);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(EscBtn);
  layout->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TOnlyThisHouseForm::load(const TOnlyThisHouseState &state) {
  DoorsCheck->setChecked(state.doors);
  KeysystemCheck->setChecked(state.keysystem);
  // Disabling the box leaves its tick as loaded, so store() returns that value unchanged.
  KeysystemCheck->setEnabled(state.keysystemEnabled);
  Keys2Check->setChecked(state.keysOfBuilding);
  PersonsCheck->setChecked(state.persons);
  DontAskAgainCheck->setChecked(state.dontAskAgain);
}

// Writes back the ticks only; keysystemEnabled is input and stays as the caller set it.
void TOnlyThisHouseForm::store(TOnlyThisHouseState &state) const {
  state.doors = DoorsCheck->isChecked();
  state.keysystem = KeysystemCheck->isChecked();
  state.keysOfBuilding = Keys2Check->isChecked();
  state.persons = PersonsCheck->isChecked();
  state.dontAskAgain = DontAskAgainCheck->isChecked();
}

bool askOnlyThisHouseDialog(QWidget *parent, TOnlyThisHouseState &state) {
  if (!form) {
    TDesignedTextsScope designing;
    // The parent counts only when the dialog is built; later calls reuse it under the first
    // window.
    form = new TOnlyThisHouseForm(parent ? parent->window() : nullptr);
    designing.end();
    translateForm(form);
  }
  // Needed on each call, because the kept dialog still shows the ticks of the last one, even a
  // cancelled one.
  form->load(state);
  // On cancel the caller's state stays untouched.
  if (form->exec() != QDialog::Accepted) return false;
  form->store(state);
  return true;
}

// Null before the first call and after the dialog has been destroyed.
TOnlyThisHouseForm *onlyThisHouseForm() { return form; }

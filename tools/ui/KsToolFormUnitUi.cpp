/*
 * Moves records from one locking system to another, both chosen in a modal window.
 * changeKeysystemAssignments() checks the permission before it creates anything, refills both
 * combos and runs the window. A click on the change button passes the two codes to
 * changeKeysystemOfRecords(), and its count decides whether the window closes.
 */
#include "tools/ui/KsToolFormUnitUi.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "tools/KsToolFormUnit.h"
#include "tools/ui/KsSelFormUnit.h"

namespace {
// The window belongs to the main window and is reused; the pointer clears itself when the window
// is deleted.
QPointer<TKsToolForm> ksForm;
}  // namespace

TKsToolForm::TKsToolForm(QWidget *parent) : QDialog(parent) {
  setObjectName("KsToolForm");
  setWindowTitle(QString::fromUtf8("Schließanlagen-Zuordnungen ändern"));
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout();
  KsOldCombo = newToolCombo(this, "KsOldCombo");
  KsNewCombo = newToolCombo(this, "KsNewCombo");
  grid->addWidget(new QLabel("bisher", this), 0, 0);
  grid->addWidget(KsOldCombo, 0, 1);
  grid->addWidget(new QLabel("Ziel", this), 1, 0);
  grid->addWidget(KsNewCombo, 1, 1);
  layout->addLayout(grid);
  auto *box = new QDialogButtonBox(this);
  // Its click reaches ChangeBtnClick(), which alone decides whether to close.
  ChangeBtn = addToolButton(box, "ChangeBtn", "Umstellen", QDialogButtonBox::ActionRole);
  CancelBtn = addToolButton(box, "CancelBtn", "Abbrechen", QDialogButtonBox::RejectRole);
  layout->addWidget(box);
  connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  translateForm(this);
}

TKsToolForm::~TKsToolForm() { removeFormTranslator(this); }

void TKsToolForm::ChangeBtnClick() {
  const int64_t oldCode = KsOldCombo->currentData().toLongLong(), newCode = KsNewCombo->currentData().toLongLong();
  int32_t count = 0;
  // Controls are disabled meanwhile, so a second click cannot start another change.
  runWithControlsDisabled(this, [&] { count = changeKeysystemOfRecords(oldCode, newCode); });
  // With no record changed the window stays open for another choice.
  if (count > 0) accept();
}

TKsToolForm *ksToolForm() {
  if (!ksForm) ksForm = new TKsToolForm(appMainWindow.data());
  return ksForm;
}

bool changeKeysystemAssignments() {
  if (!changeKeysystemAssignmentsAllowed()) return false;
  TKsToolForm *form = ksToolForm();
  // Refilled at each opening, which also puts both choices back to the first entry.
  fillGlobalKeysystemCombo(form->KsOldCombo);
  fillGlobalKeysystemCombo(form->KsNewCombo);
  return form->exec() == QDialog::Accepted;
}

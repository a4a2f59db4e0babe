#include "tools/ui/KsToolFormUnitUi.h"

#include <QCheckBox>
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
#include "shell/ui/WaitPanelUnit.h"
#include "tools/CabinetToolFormUnit.h"
#include "tools/KsToolFormUnit.h"

namespace {

QPointer<TKsToolForm> ksForm;
QPointer<TCabinetToolForm> cabForm;

QComboBox *combo(QWidget *parent, const char *name) {
  auto *c = new QComboBox(parent);
  c->setObjectName(name);
  c->setMinimumWidth(240);
  return c;
}

QPushButton *button(QDialogButtonBox *box, const char *name, const char *text, QDialogButtonBox::ButtonRole role) {
  QPushButton *b = box->addButton(QString::fromUtf8(text), role);
  b->setObjectName(name);
  return b;
}

void fillSystems(QComboBox *box) {
  if (globalKeysystemList().size() <= 1) refillKeysystemCombos();
  box->clear();
  for (const auto &entry : globalKeysystemList()) box->addItem(QString::fromStdString(entry.text), qlonglong(entry.id));
  box->setCurrentIndex(0);
}

// Runs the change with the window's controls disabled while events pump.
template <class Run>
void runDisabled(QDialog *form, Run run) {
  TControlList disabled;
  disableEnabledControls(form, disabled);
  const int32_t count = run();
  reenableControls(form, disabled, true);
  if (count > 0) form->accept();
}

}  // namespace

TKsToolForm::TKsToolForm(QWidget *parent) : QDialog(parent) {
  setObjectName("KsToolForm");
  setWindowTitle(QString::fromUtf8("Schließanlagen-Zuordnungen ändern"));
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout();
  KsOldCombo = combo(this, "KsOldCombo");
  KsNewCombo = combo(this, "KsNewCombo");
  grid->addWidget(new QLabel("bisher", this), 0, 0);
  grid->addWidget(KsOldCombo, 0, 1);
  grid->addWidget(new QLabel("Ziel", this), 1, 0);
  grid->addWidget(KsNewCombo, 1, 1);
  layout->addLayout(grid);
  auto *box = new QDialogButtonBox(this);
  ChangeBtn = button(box, "ChangeBtn", "Umstellen", QDialogButtonBox::ActionRole);
  CancelBtn = button(box, "CancelBtn", "Abbrechen", QDialogButtonBox::RejectRole);
  layout->addWidget(box);
  connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  translateForm(this);
}

TKsToolForm::~TKsToolForm() { removeFormTranslator(this); }

void TKsToolForm::ChangeBtnClick() {
  const int64_t oldCode = KsOldCombo->currentData().toLongLong(), newCode = KsNewCombo->currentData().toLongLong();
  runDisabled(this, [&] { return changeKeysystemOfRecords(oldCode, newCode); });
}

TCabinetToolForm::TCabinetToolForm(QWidget *parent) : QDialog(parent) {
  setObjectName("CabinetToolForm");
  setWindowTitle(QString::fromUtf8("Schlüssel und Schlüsselschränke"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Alle Schlüssel einer Schließanlage zu einem Schlüsselschrank zuordnen."),
                               this));
  auto *grid = new QGridLayout();
  KsCombo = combo(this, "KsCombo");
  CabCombo = combo(this, "CabCombo");
  grid->addWidget(new QLabel(QString::fromUtf8("Schließanlage"), this), 0, 0);
  grid->addWidget(KsCombo, 0, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Schlüsselschrank"), this), 1, 0);
  grid->addWidget(CabCombo, 1, 1);
  layout->addLayout(grid);
  OnlyOrphansCheck = new QCheckBox(QString::fromUtf8("nur Schlüssel, die noch keinem Schrank angehören"), this);
  OnlyOrphansCheck->setObjectName("OnlyOrphansCheck");
  OnlyOrphansCheck->setChecked(true);
  layout->addWidget(OnlyOrphansCheck);
  auto *box = new QDialogButtonBox(this);
  ChangeBtn = button(box, "ChangeBtn", "Ausführen", QDialogButtonBox::ActionRole);
  CancelBtn = button(box, "CancelBtn", "Abbrechen", QDialogButtonBox::RejectRole);
  layout->addWidget(box);
  connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  translateForm(this);
}

TCabinetToolForm::~TCabinetToolForm() { removeFormTranslator(this); }

void TCabinetToolForm::ChangeBtnClick() {
  const int64_t code = KsCombo->currentData().toLongLong(), cabinet = CabCombo->currentData().toLongLong();
  const bool orphans = OnlyOrphansCheck->isChecked();
  runDisabled(this, [&] { return assignKeysOfSystemToCabinet(code, cabinet, orphans); });
}

TKsToolForm *ksToolForm() {
  if (!ksForm) ksForm = new TKsToolForm(appMainWindow.data());
  return ksForm;
}

TCabinetToolForm *cabinetToolForm() {
  if (!cabForm) cabForm = new TCabinetToolForm(appMainWindow.data());
  return cabForm;
}

bool changeKeysystemAssignments() {
  if (!changeKeysystemAssignmentsAllowed()) return false;
  TKsToolForm *form = ksToolForm();
  fillSystems(form->KsOldCombo);
  fillSystems(form->KsNewCombo);
  return form->exec() == QDialog::Accepted;
}

bool assignKeysToCabinet() {
  if (!assignKeysToCabinetAllowed()) return false;
  TCabinetToolForm *form = cabinetToolForm();
  fillSystems(form->KsCombo);
  TComboChoiceBox cabinets(form->CabCombo);
  fillComboWithClass(&cabinets, 8, 0);
  form->CabCombo->setCurrentIndex(0);
  return form->exec() == QDialog::Accepted;
}

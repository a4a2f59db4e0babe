/*
 * Lets the user put the keys of one locking system into one cabinet, through a modal window that
 * is made once and reused. assignKeysToCabinet checks the rights, refills both combos and runs the
 * window; the combos carry record ids as item data, which ChangeBtnClick reads and hands to
 * assignKeysOfSystemToCabinet. The number it returns decides whether the window closes with OK.
 */
#include "tools/ui/CabinetToolFormUnitUi.h"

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
#include "tools/CabinetToolFormUnit.h"
#include "tools/ui/KsSelFormUnit.h"

namespace {
// Becomes null by itself when the main window deletes its child, so cabinetToolForm then makes a
// new form instead of returning a dead pointer.
QPointer<TCabinetToolForm> cabForm;
}  // namespace

TCabinetToolForm::TCabinetToolForm(QWidget *parent) : QDialog(parent) {
  setObjectName("CabinetToolForm");
  setWindowTitle(QString::fromUtf8("Schlüssel und Schlüsselschränke"));
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QString::fromUtf8("Alle Schlüssel einer Schließanlage zu einem Schlüsselschrank zuordnen."),
                               this));
  auto *grid = new QGridLayout();
  KsCombo = newToolCombo(this, "KsCombo");
  CabCombo = newToolCombo(this, "CabCombo");
  grid->addWidget(new QLabel(QString::fromUtf8("Schließanlage"), this), 0, 0);
  grid->addWidget(KsCombo, 0, 1);
  grid->addWidget(new QLabel(QString::fromUtf8("Schlüsselschrank"), this), 1, 0);
  grid->addWidget(CabCombo, 1, 1);
  layout->addLayout(grid);
  OnlyOrphansCheck = new QCheckBox(QString::fromUtf8("nur Schlüssel, die noch keinem Schrank angehören"), this);
  OnlyOrphansCheck->setObjectName("OnlyOrphansCheck");
  // Set once here and not in assignKeysToCabinet, so a later showing keeps the tick as the user
  // left it.
  OnlyOrphansCheck->setChecked(true);
  layout->addWidget(OnlyOrphansCheck);
  auto *box = new QDialogButtonBox(this);
  ChangeBtn = addToolButton(box, "ChangeBtn", "Ausführen", QDialogButtonBox::ActionRole);
  CancelBtn = addToolButton(box, "CancelBtn", "Abbrechen", QDialogButtonBox::RejectRole);
  layout->addWidget(box);
  connect(ChangeBtn, &QPushButton::clicked, this, [this] { ChangeBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  translateForm(this);
}

TCabinetToolForm::~TCabinetToolForm() { removeFormTranslator(this); }

void TCabinetToolForm::ChangeBtnClick() {
  // An empty combo has no current data, and toLongLong then gives 0.
  const int64_t code = KsCombo->currentData().toLongLong(), cabinet = CabCombo->currentData().toLongLong();
  const bool orphans = OnlyOrphansCheck->isChecked();
  int32_t count = 0;
  runWithControlsDisabled(this, [&] { count = assignKeysOfSystemToCabinet(code, cabinet, orphans); });
  // With a count of 0 the window stays open and another choice can be tried.
  if (count > 0) accept();
}

TCabinetToolForm *cabinetToolForm() {
  if (!cabForm) cabForm = new TCabinetToolForm(appMainWindow.data());
  return cabForm;
}

bool assignKeysToCabinet() {
  if (!assignKeysToCabinetAllowed()) return false;
  TCabinetToolForm *form = cabinetToolForm();
  fillGlobalKeysystemCombo(form->KsCombo);
  TComboChoiceBox cabinets(form->CabCombo);
  fillComboWithClass(&cabinets, 8, 0);
  form->CabCombo->setCurrentIndex(0);
  return form->exec() == QDialog::Accepted;
}

/*
 * Collects one bulk field operation from the user and runs it. showFieldEditor keeps a single
 * dialog, renews its class list and runs it modally; order() turns the inputs into a
 * TFieldEditOrder, and OkBtnClick passes that to runFieldEdit. The dialog closes with OK when the
 * operation ran. Apart from the class list the inputs are not reset, so they are still there at
 * the next showing.
 */
#include "tools/ui/DBAdminUnitUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "data/UnitVT100.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ZoomUnit.h"
#include "tools/DBAdminUnit.h"

QPointer<TDBAdminForm> dbAdminForm;

namespace {

// Editable, because order() takes the text of the combo and not an item: a field name may be typed
// freely. NoInsert keeps typed names out of the list.
QComboBox *fieldCombo(QWidget *parent, const char *name) {
  auto *combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

// Only recolours: an unused input gets the window colour but can still be typed into, and order()
// passes its text on regardless.
void setBase(QWidget *w, bool used) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, used ? w->style()->standardPalette().color(QPalette::Base)
                                  : w->style()->standardPalette().color(QPalette::Window));
  w->setPalette(p);
}

}  // namespace

TDBAdminForm::TDBAdminForm(QWidget *parent) : QDialog(parent) {
  setObjectName("DBAdminForm");
  setWindowTitle(QString::fromUtf8("Database Admin"));
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout();
  ClassCombo = new QComboBox(this);
  ClassCombo->setObjectName("ClassCombo");
  fillClassCombo();
  grid->addWidget(new QLabel(QString::fromUtf8("Tabelle (Datensatzart)"), this), 0, 0);
  grid->addWidget(ClassCombo, 0, 1, 1, 2);
  IfCheck = new QCheckBox(QString::fromUtf8("Wenn Feld ... ist"), this);
  IfCheck->setObjectName("IfCheck");
  IfNotCheck = new QCheckBox(QString::fromUtf8("Wenn Feld nicht ... ist"), this);
  IfNotCheck->setObjectName("IfNotCheck");
  IfFieldCombo = fieldCombo(this, "IfFieldCombo");
  IfValueEd = new QLineEdit(this);
  IfValueEd->setObjectName("IfValueEd");
  grid->addWidget(IfCheck, 1, 0);
  grid->addWidget(IfNotCheck, 2, 0);
  grid->addWidget(IfFieldCombo, 1, 1, 2, 1);
  grid->addWidget(IfValueEd, 1, 2, 2, 1);
  SourceCombo = fieldCombo(this, "SourceCombo");
  TargetCombo = fieldCombo(this, "TargetCombo");
  grid->addWidget(new QLabel(QString::fromUtf8("Feldbezeichnung Quelle"), this), 3, 0);
  grid->addWidget(SourceCombo, 3, 1, 1, 2);
  grid->addWidget(new QLabel(QString::fromUtf8("Feldbezeichnung Ziel"), this), 4, 0);
  grid->addWidget(TargetCombo, 4, 1, 1, 2);
  layout->addLayout(grid);
  // Radio buttons with the same parent exclude each other, so this box is what makes the four
  // operations one choice.
  auto *ops = new QGroupBox(this);
  auto *opsLayout = new QGridLayout(ops);
  CopyRadio = new QRadioButton(QString::fromUtf8("kopieren"), ops);
  CopyRadio->setObjectName("CopyRadio");
  MoveRadio = new QRadioButton(QString::fromUtf8("verschieben"), ops);
  MoveRadio->setObjectName("MoveRadio");
  MoveRadio->setChecked(true);
  RemoveRadio = new QRadioButton(QString::fromUtf8("entfernen (Quelle)"), ops);
  RemoveRadio->setObjectName("RemoveRadio");
  AssignRadio = new QRadioButton(QString::fromUtf8("Wert zuweisen"), ops);
  AssignRadio->setObjectName("AssignRadio");
  ValueEd = new QLineEdit(ops);
  ValueEd->setObjectName("ValueEd");
  opsLayout->addWidget(CopyRadio, 0, 0);
  opsLayout->addWidget(MoveRadio, 1, 0);
  opsLayout->addWidget(RemoveRadio, 2, 0);
  opsLayout->addWidget(AssignRadio, 3, 0);
  opsLayout->addWidget(ValueEd, 3, 1);
  layout->addWidget(ops);
  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  OkBtn = new QPushButton(toQ(getBitBtnKindCaption(1)), this);
  OkBtn->setObjectName("OkBtn");
  CancelBtn = new QPushButton(toQ(getBitBtnKindCaption(2)), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  // A change fires toggled for the button going off and for the one going on; RadioClick works
  // from the present state, so the double call does no harm.
  for (QRadioButton *r : {CopyRadio, MoveRadio, RemoveRadio, AssignRadio})
    connect(r, &QRadioButton::toggled, this, [this] { RadioClick(); });
  // clicked comes from the user alone. The setChecked(false) in the handlers does not emit it, so
  // the two boxes cannot trigger each other.
  connect(IfCheck, &QCheckBox::clicked, this, &TDBAdminForm::IfCheckClick);
  connect(IfNotCheck, &QCheckBox::clicked, this, &TDBAdminForm::IfNotCheckClick);
  connect(OkBtn, &QPushButton::clicked, this, &TDBAdminForm::OkBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // MoveRadio was checked before the signals were connected, so the first colouring has to be done
  // by hand.
  RadioClick();
  translateForm(this);
  zoomFormOrFrame(this, 1);
}

void TDBAdminForm::fillClassCombo() {
  // The class names are terms of the language in force; the dialog is kept
  // across language switches, so the list is made again at each showing,
  // keeping the class chosen (persons the first time).
  const QVariant chosen = ClassCombo->currentData();
  ClassCombo->clear();
  for (int c = 1; c <= 22; ++c)
    ClassCombo->addItem(toQ(defaultClassName(uint8_t(c), false).text + " (" + std::to_string(c) + ")"), c);
  // Class c stands at index c - 1. In the constructor nothing is chosen yet, so 5 is looked up and
  // index 4 selected; with class 8 chosen before the refill, index 7 comes back.
  const int at = ClassCombo->findData(chosen.isValid() ? chosen : QVariant(5));
  ClassCombo->setCurrentIndex(at >= 0 ? at : 0);
}

// Copying and moving use source and target, removing uses the source alone, and assigning uses
// target and value.
void TDBAdminForm::RadioClick() {
  setBase(TargetCombo, !RemoveRadio->isChecked());
  setBase(ValueEd, AssignRadio->isChecked());
  setBase(SourceCombo, !AssignRadio->isChecked());
}

// Together with IfNotCheckClick this keeps at most one of the two ticked; both may be off, which
// order() reads as no condition.
void TDBAdminForm::IfCheckClick() {
  if (IfCheck->isChecked()) IfNotCheck->setChecked(false);
}

void TDBAdminForm::IfNotCheckClick() {
  if (IfNotCheck->isChecked()) IfCheck->setChecked(false);
}

// Field names are trimmed, but the condition value and the new value are taken as typed, because
// blanks may be part of the data. Moving is the result when none of the other three buttons is on.
TFieldEditOrder TDBAdminForm::order() const {
  TFieldEditOrder o;
  o.recordClass = uint8_t(ClassCombo->currentData().toInt());
  o.condition = IfCheck->isChecked() ? fecEquals : IfNotCheck->isChecked() ? fecNotEquals : fecNone;
  o.conditionField = trimStr(fromQ(IfFieldCombo->currentText()));
  o.conditionValue = fromQ(IfValueEd->text());
  o.source = trimStr(fromQ(SourceCombo->currentText()));
  o.target = trimStr(fromQ(TargetCombo->currentText()));
  o.value = fromQ(ValueEd->text());
  o.operation = CopyRadio->isChecked()     ? feoCopy
                : RemoveRadio->isChecked() ? feoRemove
                : AssignRadio->isChecked() ? feoAssign
                                           : feoMove;
  return o;
}

void TDBAdminForm::OkBtnClick() {
  // Locked during the run so that a second click cannot start the same operation again.
  OkBtn->setEnabled(false);
  const bool ran = runFieldEdit(order());
  OkBtn->setEnabled(true);
  // If nothing ran, the dialog stays open with the inputs as they were.
  if (ran) accept();
}

bool showFieldEditor() {
  if (!dbAdminForm) dbAdminForm = new TDBAdminForm(appMainWindow.data());
  dbAdminForm->fillClassCombo();
  return dbAdminForm->exec() == QDialog::Accepted;
}

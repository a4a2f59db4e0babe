/*
 * Asks for quantity, action, date and remark for one lock cylinder and hands them to
 * bookDefectCylinder. retireCylinder is the way in: it creates the dialog once, has prepare reset
 * it for the cylinder and runs it modally. OkBtnClick passes the raw texts on and closes with
 * result 1 after a successful booking; with another outcome the dialog stays open with its inputs
 * intact. The Cancel button closes with 2, so retireCylinder has to compare with 1 and not just
 * test for non-zero.
 */
#include "handover/ui/DefectCylUnitUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/DefectCylUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ZoomUnit.h"

namespace {
// A QPointer turns null when the main window deletes the dialog as its child, so retireCylinder
// then builds a new one instead of using a dangling pointer.
QPointer<TDefectCylForm> form;

QLabel *label(const char *name, const char *text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}
}  // namespace

TDefectCylForm::TDefectCylForm(QWidget *parent) : QDialog(parent) {
  setObjectName("DefectCylForm");
  setWindowTitle("Zylinder ausmustern");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout();
  CylLabel = label("CylLabel", "Zylinder", this);
  NameLabel = new QLabel(this);
  NameLabel->setObjectName("NameLabel");
  // A name holding characters such as < or & is shown literally; the label would otherwise guess
  // whether the text is markup.
  NameLabel->setTextFormat(Qt::PlainText);
  QFont bold = NameLabel->font();
  bold.setBold(true);
  NameLabel->setFont(bold);
  CntLabel = label("CntLabel", "Anzahl", this);
  CntEd = new QLineEdit(this);
  CntEd->setObjectName("CntEd");
  CntEd->setMaximumWidth(80);
  ActionLabel = label("ActionLabel", "Aktion", this);
  ActionCombo = new QComboBox(this);
  ActionCombo->setObjectName("ActionCombo");
  ActionCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  DateLabel = label("DateLabel", "Datum", this);
  DateEd = new QLineEdit(this);
  DateEd->setObjectName("DateEd");
  DateEd->setMaxLength(17);
  DateUpDown = new QWidget(this);
  DateUpDown->setObjectName("DateUpDown");
  auto *arrows = new QVBoxLayout(DateUpDown);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  DateUpBtn = new QToolButton(DateUpDown);
  DateUpBtn->setObjectName("DateUpBtn");
  DateUpBtn->setArrowType(Qt::UpArrow);
  DateDownBtn = new QToolButton(DateUpDown);
  DateDownBtn->setObjectName("DateDownBtn");
  DateDownBtn->setArrowType(Qt::DownArrow);
  for (QToolButton *b : {DateUpBtn, DateDownBtn}) {
    b->setFixedHeight(12);
    arrows->addWidget(b);
  }
  auto *dateRow = new QHBoxLayout();
  dateRow->addWidget(DateEd);
  dateRow->addWidget(DateUpDown);
  RemLabel = label("RemLabel", "Bemerkung", this);
  RemEd = new QLineEdit(this);
  RemEd->setObjectName("RemEd");
  RemEd->setMinimumWidth(260);
  PrintCheck = new QCheckBox("Beleg drucken", this);
  PrintCheck->setObjectName("PrintCheck");
  PrintCheck->setEnabled(false);
  grid->addWidget(CylLabel, 0, 0);
  grid->addWidget(NameLabel, 0, 1);
  grid->addWidget(CntLabel, 1, 0);
  grid->addWidget(CntEd, 1, 1);
  grid->addWidget(ActionLabel, 2, 0);
  grid->addWidget(ActionCombo, 2, 1);
  grid->addWidget(DateLabel, 3, 0);
  grid->addLayout(dateRow, 3, 1);
  grid->addWidget(RemLabel, 4, 0);
  grid->addWidget(RemEd, 4, 1);
  grid->addWidget(PrintCheck, 5, 1);
  layout->addLayout(grid);
  auto *box = new QDialogButtonBox(this);
  OkBtn = box->addButton("Übernehmen", QDialogButtonBox::AcceptRole);
  OkBtn->setObjectName("OkBtn");
  CancelBtn = box->addButton(getBitBtnKindCaption(2).c_str(), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName("CancelBtn");
  layout->addWidget(box);
  // The dialog follows the size its contents need and cannot be resized by hand, so a long
  // cylinder name or a wider translated action widens it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  OkBtn->setAutoDefault(false);
  CancelBtn->setAutoDefault(false);
  // The clicked signals are connected, not the box's accepted and rejected, so pressing OkBtn does
  // not close the dialog by itself. OkBtnClick decides that after the booking.
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
  connect(DateUpBtn, &QToolButton::clicked, this, [this] { DateUpDownClick(true); });
  connect(DateDownBtn, &QToolButton::clicked, this, [this] { DateUpDownClick(false); });
  translateForm(this);
}

TDefectCylForm::~TDefectCylForm() { removeFormTranslator(this); }

// Must run before each exec, because the dialog object is reused and would still show the inputs
// and document number of the previous cylinder. Without a database the name stays empty.
void TDefectCylForm::prepare(int64_t cylinder) {
  cylinder_ = cylinder;
  documentNumber.clear();
  std::string name;
  if (DB) DB->getDisplayText(name, cylinder);
  NameLabel->setText(QString::fromStdString(name));
  CntEd->setText("1");
  // The actions in the language in force; their order is their meaning.
  ActionCombo->clear();
  for (const char *action : {"Defekt/Vernichtung", "Verlust"})
    ActionCombo->addItem(QString::fromStdString(translateText(action, lngGerman).text));
  // Adding the first item to an empty combo box selects it. Going back to -1 forces a deliberate
  // choice, and OkBtnClick reports an untouched combo as dcaNone.
  ActionCombo->setCurrentIndex(-1);
  DateEd->setText(QString::fromStdString(todayDisplayText()));
  RemEd->clear();
  PrintCheck->setChecked(false);
  CntEd->setFocus();
}

void TDefectCylForm::DateUpDownClick(bool up) {
  DateEd->setText(QString::fromStdString(stepDefectCylDate(DateEd->text().toStdString(), up)));
}

void TDefectCylForm::OkBtnClick() {
  TDefectCylInput input;
  input.quantityText = CntEd->text().toStdString();
  const int index = ActionCombo->currentIndex();
  // The position decides, not the translated text: index 1 ("Verlust") gives dcaLoss and -1 gives
  // dcaNone. A change to the list in prepare must be matched here.
  input.action = index == 0 ? dcaDefect : index == 1 ? dcaLoss : dcaNone;
  input.dateText = DateEd->text().toStdString();
  input.remark = RemEd->text().toStdString();
  if (bookDefectCylinder(cylinder_, input, documentNumber) == dcrBooked) done(1);
}

TDefectCylForm *defectCylForm() { return form.data(); }

bool retireCylinder(int64_t cylinder) {
  if (!form) {
    form = new TDefectCylForm(appMainWindow.data());
    // Zooming belongs to the creation and is not repeated for a dialog that already exists.
    zoomFormOrFrame(form.data(), 1);
  }
  form->prepare(cylinder);
  return form->exec() == 1;
}

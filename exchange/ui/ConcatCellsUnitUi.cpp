/*
 * Asks for a column and a joining style and has two neighbouring columns of the table import's
 * grid joined. The dialog itself changes no data: showConcatCells runs it, reads the radio buttons
 * and the combo box after it has closed, and hands both to joinSheetColumns. Because the form is
 * kept, a later opening starts with the column and style chosen last.
 */
#include "exchange/ui/ConcatCellsUnitUi.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "exchange/ConcatCellsUnit.h"
#include "exchange/ImportUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

QPointer<TConcatCellsForm> concatCellsForm;

TConcatCellsForm::TConcatCellsForm(QWidget *parent) : QDialog(parent) {
  setObjectName("ConcatCellsForm");
  setWindowTitle(QString::fromUtf8("Tabellenzellen verbinden"));
  auto *layout = new QVBoxLayout(this);
  auto *row = new QHBoxLayout();
  auto *column = new QLabel(QString::fromUtf8("Spalte"), this);
  column->setObjectName("ColumnLabel");
  CellCombo = new QComboBox(this);
  CellCombo->setObjectName("CellCombo");
  // The position of an entry, not its letter, is what later names the column, so the order of the
  // letters matters.
  for (const auto &letter : concatColumnLetters()) CellCombo->addItem(toQ(letter));
  CellCombo->setCurrentIndex(0);
  auto *following = new QLabel(QString::fromUtf8("und folgende"), this);
  following->setObjectName("FollowingLabel");
  row->addWidget(column);
  row->addWidget(CellCombo);
  row->addWidget(following);
  row->addStretch(1);
  layout->addLayout(row);
  Radio1 = new QRadioButton(QString::fromUtf8("Spalte1 Spalte2"), this);
  Radio1->setObjectName("Radio1");
  Radio2 = new QRadioButton(QString::fromUtf8("Spalte1, Spalte2"), this);
  Radio2->setObjectName("Radio2");
  Radio3 = new QRadioButton(QString::fromUtf8("Spalte1 [Spalte2]"), this);
  Radio3->setObjectName("Radio3");
  // The three buttons share one parent and so exclude each other; ticking one here means that a
  // style is chosen from the start.
  Radio3->setChecked(true);
  for (QRadioButton *r : {Radio1, Radio2, Radio3}) layout->addWidget(r);
  auto *box = new QDialogButtonBox(this);
  box->setObjectName("ButtonBox");
  OkBtn = box->addButton(QString::fromUtf8("Verbinden"), QDialogButtonBox::AcceptRole);
  OkBtn->setObjectName("OkBtn");
  CancelBtn = box->addButton(toQ(getBitBtnKindCaption(2)), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName("CancelBtn");
  layout->addWidget(box);
  connect(OkBtn, &QPushButton::clicked, this, [this] { accept(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  translateForm(this);
}

int showConcatCells() {
  // The form belongs to the dialog that was modal at its creation and is deleted with it. The
  // QPointer then turns null, and the next call builds a new form.
  if (!concatCellsForm) concatCellsForm = new TConcatCellsForm(QApplication::activeModalWidget());
  if (concatCellsForm->exec() != QDialog::Accepted) return -1;
  const TConcatStyle style = concatCellsForm->Radio1->isChecked()   ? csBlank
                             : concatCellsForm->Radio2->isChecked() ? csComma
                                                                    : csBrackets;
  // The combo index counts from 0: choosing the third letter passes 2.
  return joinSheetColumns(tableImport(), concatCellsForm->CellCombo->currentIndex(), style);
}

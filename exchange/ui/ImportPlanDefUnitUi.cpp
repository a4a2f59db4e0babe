/*
 * Lets the user say what one cell of an import table means: the title or first data cell of a
 * column or row kind, or nothing. showCellDefinitionDialog passes the cell and the shared
 * definitions to prepare and runs the dialog. The two lists act as one choice, since a click in
 * one clears the other, and OkBtnClick writes the result into the definitions. Cancelling leaves
 * them unchanged.
 */
#include "exchange/ui/ImportPlanDefUnitUi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "exchange/ImportPlanDefUnit.h"
#include "exchange/StringGridUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"

namespace {
// Turns null by itself when the main window deletes the form, so a later call builds a new one.
QPointer<TImportPlanDefForm> form;
}

TImportPlanDefForm::TImportPlanDefForm(QWidget *parent) : QDialog(parent) {
  setObjectName("ImportPlanDefForm");
  setWindowTitle(QString::fromUtf8("Tabellenbereich definieren"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto *layout = new QVBoxLayout(this);
  CellLabel = new QLabel(QString::fromUtf8("Die aktuelle Zelle ist/enthält ..."), this);
  CellLabel->setObjectName("Label1");
  layout->addWidget(CellLabel);
  TitleRadio = new QRadioButton(QString::fromUtf8("die Überschrift ..."), this);
  TitleRadio->setObjectName("TitleRadio");
  TitleRadio->setChecked(true);
  DataRadio = new QRadioButton(QString::fromUtf8("die erste Daten-Zelle ..."), this);
  DataRadio->setObjectName("DataRadio");
  NothingRadio = new QRadioButton(QString::fromUtf8("nichts wichtiges"), this);
  NothingRadio->setObjectName("NothingRadio");
  for (QRadioButton *radio : {TitleRadio, DataRadio, NothingRadio}) {
    layout->addWidget(radio);
    // clicked comes from the user and not from setChecked, which is why prepare() calls RadioClick
    // itself.
    connect(radio, &QRadioButton::clicked, this, [this] { RadioClick(); });
  }
  auto *forLabel = new QLabel(QString::fromUtf8("für ..."), this);
  forLabel->setObjectName("Label2");
  layout->addWidget(forLabel);
  auto *lists = new QHBoxLayout();
  Box1 = new QListWidget(this);
  Box1->setObjectName("Box1");
  Box2 = new QListWidget(this);
  Box2->setObjectName("Box2");
  Box1->setMinimumHeight(320);
  lists->addWidget(Box1);
  lists->addWidget(Box2, 0, Qt::AlignTop);
  layout->addLayout(lists);
  connect(Box1, &QListWidget::itemClicked, this, [this] { Box1Click(); });
  connect(Box2, &QListWidget::itemClicked, this, [this] { Box2Click(); });
  auto *buttons = new QHBoxLayout();
  OkBtn = new QPushButton(QString::fromUtf8("Übernehmen"), this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  EscBtn = new QPushButton(QString::fromUtf8("Abbrechen"), this);
  EscBtn->setObjectName("EscBtn");
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addWidget(EscBtn);
  layout->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
  translateForm(this);
}

// Loads the form for one cell. The definitions stay the caller's and must outlive the dialog. The
// radio buttons keep the last choice, so the closing RadioClick brings the lists in line with it.
void TImportPlanDefForm::prepare(TIndiDefList *definitions, const std::string &cellText, int32_t col, int32_t row) {
  definitions_ = definitions;
  cellText_ = cellText;
  col_ = col;
  row_ = row;
  Box1->clear();
  Box2->clear();
  for (int32_t i = 0; i < kPlanColumnKindCount; ++i) {
    auto *item = new QListWidgetItem(toQ(planKindCaption(kPlanColumnKind, i)), Box1);
    // The item carries its kind index, which OkBtnClick reads back, so the result does not depend
    // on the translated caption.
    item->setData(Qt::UserRole, i);
  }
  for (int32_t i = 0; i < kPlanRowKindCount; ++i) {
    auto *item = new QListWidgetItem(toQ(planKindCaption(kPlanRowKind, i)), Box2);
    item->setData(Qt::UserRole, i);
  }
  // Needs the items in place, as the row height is taken from the first one. With a frame of 1
  // pixel, 2 * 1 + 4 = 6 pixels are added to the rows.
  Box2->setFixedHeight(Box2->sizeHintForRow(0) * kPlanRowKindCount + 2 * Box2->frameWidth() + 4);
  RadioClick();
}

// Both calls are needed: one drops the current item, the other the highlight. At most one list
// then holds a choice after a click.
void TImportPlanDefForm::Box1Click() { Box2->setCurrentRow(-1), Box2->clearSelection(); }
void TImportPlanDefForm::Box2Click() { Box1->setCurrentRow(-1), Box1->clearSelection(); }

void TImportPlanDefForm::RadioClick() {
  const bool nothing = NothingRadio->isChecked();
  if (nothing) {
    Box1->clearSelection();
    Box2->clearSelection();
    Box1->setCurrentRow(-1);
    Box2->setCurrentRow(-1);
  }
  // Taken from the dialog's palette, because the lists' own Base colour is overwritten below and
  // could not give back the normal one. With "nichts wichtiges" the lists take the window colour
  // and look inactive, though they stay enabled.
  const QColor colour = palette().color(nothing ? QPalette::Window : QPalette::Base);
  for (QListWidget *box : {Box1, Box2}) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
  }
}

void TImportPlanDefForm::OkBtnClick() {
  if (!definitions_) return reject();
  if (NothingRadio->isChecked()) {
    definitions_->removeAtCell(col_, row_);
    return accept();
  }
  uint8_t kind = 0;
  int32_t index = -1;
  // A current item need not be selected, so both are tested. The kind tells which list the index
  // belongs to, as both lists count from 0.
  if (Box1->currentItem() && Box1->currentItem()->isSelected()) {
    kind = kPlanColumnKind;
    index = Box1->currentItem()->data(Qt::UserRole).toInt();
  } else if (Box2->currentItem() && Box2->currentItem()->isSelected()) {
    kind = kPlanRowKind;
    index = Box2->currentItem()->data(Qt::UserRole).toInt();
  }
  // Kind 0 means that neither list has a selection; the dialog stays open after the message.
  if (!kind) {
    uiHooks().showMessage(TMsgKind::Error, "", planDefPhrase(1));
    return;
  }
  // A title is stored together with the cell's text, a data cell by its position alone.
  if (TitleRadio->isChecked()) definitions_->defineTitle(kind, index, cellText_, col_, row_);
  else definitions_->defineData(kind, index, col_, row_);
  definitions_->modified = true;
  accept();
}

bool showCellDefinitionDialog(const TStringGridModel &grid, int32_t col, int32_t row) {
  // Column 0 and row 0 cannot be defined: a call with column 0 and row 5 returns false without
  // opening the dialog.
  if (col < 1 || row < 1) return false;
  if (!form) form = new TImportPlanDefForm(appMainWindow);
  form->prepare(&manualPlanDefinitions(), grid.cell(col, row), col, row);
  return form->exec() == QDialog::Accepted;
}

// Null until showCellDefinitionDialog has built the form, so callers have to test the result.
TImportPlanDefForm *importPlanDefForm() { return form; }

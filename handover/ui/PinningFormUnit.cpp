/*
 * Edits the pins of one cylinder in a modal dialog, with one single-character cell for each
 * chamber and layer, a sum above each chamber and a list of the resulting key cuts. The model
 * holds the values and the cells only mirror it: typing goes through cellChange into the model,
 * and showModel writes the model back to the cells. The editing_ flag keeps that writing back from
 * counting as typing. editPinning keeps one form for repeated use, loads it anew each time and
 * returns a text only when the dialog ends with OK.
 */
#include "handover/ui/PinningFormUnit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/SLUnit.h"
#include "handover/ui/PinningFrameUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ZoomUnit.h"

namespace {
// Turns null by itself when the main window deletes the form as its child; editPinning then makes
// a new one.
QPointer<TPinningForm> form;
}

TPinningForm::TPinningForm(QWidget *parent) : QDialog(parent) {
  setObjectName("PinningForm");
  setWindowTitle("Zylinderfüllung");
  auto *layout = new QVBoxLayout(this);

  auto *pins = new QGridLayout();
  pins->setHorizontalSpacing(2);
  pins->setVerticalSpacing(2);
  SumLabel = new QLabel("Summe", this);
  SumLabel->setObjectName("SumLabel");
  RotorLabel = new QLabel("Rotorstifte", this);
  RotorLabel->setObjectName("RotorLabel");
  BuildUpLabel = new QLabel("Aufbaustifte", this);
  BuildUpLabel->setObjectName("BuildUpLabel");
  pins->addWidget(SumLabel, 0, 0);
  pins->addWidget(RotorLabel, 1, 0);
  pins->addWidget(BuildUpLabel, 2, 0, Qt::AlignTop);
  const QFont font = pinningFont(11);
  // One width for cells and sums, taken from a wide letter plus 10 pixels, keeps each sum exactly
  // above its chamber.
  const int cellWidth = QFontMetrics(font).horizontalAdvance('W') + 10;
  for (int32_t chamber = 0; chamber < pinChambers; ++chamber) {
    auto *sum = new QLabel(this);
    sum->setObjectName(QString("SumLabel%1").arg(chamber + 1));
    sum->setFont(font);
    sum->setAlignment(Qt::AlignCenter);
    sum->setFixedWidth(cellWidth);
    pins->addWidget(sum, 0, chamber + 1);
    sumLabels[static_cast<size_t>(chamber)] = sum;
    for (int32_t layer = 0; layer < pinLayers; ++layer) {
      auto *cell = new QLineEdit(this);
      cell->setObjectName(QString("Cell%1_%2").arg(chamber + 1).arg(layer));
      cell->setMaxLength(1);
      cell->setFont(font);
      cell->setAlignment(Qt::AlignCenter);
      cell->setFixedWidth(cellWidth);
      // Packs the position into one number, with the chamber counted from 1 and the layer from 0:
      // the third chamber in layer 1 gets 3 + 256 = 259.
      cell->setProperty("tag", chamber + 1 + 256 * layer);
      // A hidden cell keeps its place, so the chambers stay in their columns.
      QSizePolicy policy = cell->sizePolicy();
      policy.setRetainSizeWhenHidden(true);
      cell->setSizePolicy(policy);
      // Grid row 0 holds the sums and column 0 the captions, so both indexes move by one: layer 0
      // stands beside RotorLabel, layer 1 beside BuildUpLabel and further layers below.
      pins->addWidget(cell, 1 + layer, chamber + 1);
      cells[static_cast<size_t>(chamber)][static_cast<size_t>(layer)] = cell;
      // textChanged is also sent when the program sets a text, which is why cellChange checks
      // editing_.
      connect(cell, &QLineEdit::textChanged, this, [this, chamber, layer] { cellChange(chamber, layer); });
    }
  }
  layout->addLayout(pins);

  auto *cuts = new QGroupBox("Schlüsseleinschnitte", this);
  cuts->setObjectName("CutsPanel");
  auto *cutsLayout = new QVBoxLayout(cuts);
  CutsMemo = new QPlainTextEdit(cuts);
  CutsMemo->setObjectName("CutsMemo");
  CutsMemo->setReadOnly(true);
  CutsMemo->setFont(font);
  CutsMemo->setMinimumHeight(120);
  RefreshBtn = new QPushButton("Aktualisieren", cuts);
  RefreshBtn->setObjectName("RefreshBtn");
  cutsLayout->addWidget(CutsMemo);
  cutsLayout->addWidget(RefreshBtn, 0, Qt::AlignRight);
  layout->addWidget(cuts);

  auto *box = new QDialogButtonBox(this);
  SaveBtn = box->addButton("OK", QDialogButtonBox::AcceptRole);
  SaveBtn->setObjectName("SaveBtn");
  CancelBtn = box->addButton("Abbrechen", QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName("CancelBtn");
  layout->addWidget(box);
  // The number given to done is what exec returns in editPinning, where only 1 counts as OK.
  // Closing with the Esc key returns 0 and so acts like Cancel.
  connect(SaveBtn, &QPushButton::clicked, this, [this] { done(1); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
  connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });
  translateForm(this);
}

TPinningForm::~TPinningForm() { removeFormTranslator(this); }

// Refreshes every cell and not just the edited one, since sums, contents and visibility all come
// from the model and one entry may alter several of them.
void TPinningForm::showModel() {
  editing_ = false;
  for (int32_t chamber = 0; chamber < pinChambers; ++chamber) {
    sumLabels[static_cast<size_t>(chamber)]->setText(QString::fromStdString(model.sumText(chamber)));
    for (int32_t layer = 0; layer < pinLayers; ++layer) {
      QLineEdit *cell = cells[static_cast<size_t>(chamber)][static_cast<size_t>(layer)];
      const QString text = QString::fromStdString(model.cell(chamber, layer));
      // setText moves the cursor and clears the undo history, so cells that already show the right
      // text are left alone.
      if (cell->text() != text) cell->setText(text);
      cell->setVisible(model.cellVisible(chamber, layer));
    }
  }
  editing_ = true;
}

// The model must be loaded before the cells are shown and the cuts worked out, as both read from
// it. Refreshing the cuts here also replaces those of the cylinder edited before.
void TPinningForm::loadPinning(int64_t cylinder, const std::string &text) {
  cylinder_ = cylinder;
  model.load(text);
  showModel();
  RefreshBtnClick();
}

// Passes the typed text, or an empty one after deletion, to the model, then shows what the model
// made of it. The cuts list is emptied because it no longer matches the pins; it stays empty until
// RefreshBtn is pressed.
void TPinningForm::cellChange(int32_t chamber, int32_t layer) {
  if (!editing_) return;
  QLineEdit *cell = cells[static_cast<size_t>(chamber)][static_cast<size_t>(layer)];
  const int32_t next = model.setCell(chamber, layer, cell->text().toStdString());
  CutsMemo->clear();
  showModel();
  // The model names the chamber to go on with, or a negative number to leave the focus where it
  // is. A result of 3 while typing in layer 0 moves to cells[3][0]. This follows showModel,
  // because a cell must be visible to take the focus.
  if (next >= 0) cells[static_cast<size_t>(next)][static_cast<size_t>(layer)]->setFocus();
}

// Works the cuts out from the model, one line each, and replaces the whole list.
void TPinningForm::RefreshBtnClick() {
  TStringList lines;
  model.keyCuts(&lines);
  QStringList out;
  for (int32_t i = 0; i < lines.Count(); ++i) out << QString::fromStdString(lines.Strings(i));
  CutsMemo->setPlainText(out.join('\n'));
}

// Null until editPinning has run for the first time.
TPinningForm *pinningForm() { return form.data(); }

void editPinning(std::string &result, int64_t cylinder, const std::string &text) {
  // Cleared first, so any ending other than OK returns an empty string. The caller must not pass
  // the same string as result and text, or the pinning would be emptied before it is loaded.
  result.clear();
  if (!form) {
    form = new TPinningForm(appMainWindow.data());
    // Zoomed only when the form is made; doing it on each call would scale the kept form again.
    zoomFormOrFrame(form.data(), 1);
  }
  form->loadPinning(cylinder, text);
  // The kept form would otherwise open with the focus where the last use left it.
  form->cells[0][0]->setFocus();
  if (form->exec() == 1) result = form->pinningText();
}

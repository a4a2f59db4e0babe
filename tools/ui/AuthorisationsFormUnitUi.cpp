/*
 * Shows one user's rights as a modal dialog with a label and a combo box for each entry of the
 * rights table, and hands the edited choices back. The installed callback creates the form on
 * first use and keeps it for later calls; each call runs load, then exec, then store, the last
 * only after OK. Rows count from 1 and the arrays from 0, and a choice code is the combo index
 * plus 1.
 */
#include "tools/ui/AuthorisationsFormUnitUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/UnitVT100.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "tools/DisallowFormUnit.h"

namespace {
// Turns null by itself when the parent window destroys the form, so the next call builds a new
// one.
QPointer<TAuthorisationsForm> form;

// Points after the label up to 200 pixels; a label already that wide keeps none.
void addDotLeader(QLabel *label) {
  // The form is reused, so the leader of an earlier load is cut off first; otherwise the points
  // would pile up.
  QString text = label->text();
  const int earlier = text.indexOf("  .");
  if (earlier >= 0) text = text.left(earlier);
  const QFontMetrics metrics(label->font());
  if (metrics.horizontalAdvance(text + "  .") >= 200) {
    label->setText(text);
    return;
  }
  text += "  .";
  while (metrics.horizontalAdvance(text) <= 199) text += '.';
  label->setText(text);
}

// Colours are written blue-green-red: no selection gives grey, index 0 a pale red (0xF0F0FF), any
// later index a pale green.
void colour(QComboBox *combo) {
  const int index = combo->currentIndex();
  const uint32_t bgr = index < 0 ? 0xF0F0F0 : index == 0 ? 0xF0F0FF : 0xF0FFF0;
  combo->setStyleSheet(colouredComboStyle(bgrColor(bgr)));
}
}  // namespace

TAuthorisationsForm::TAuthorisationsForm(QWidget *parent) : QDialog(parent) {
  setObjectName("AuthorisationsForm");
  auto *layout = new QVBoxLayout(this);
  QGroupBox *group = nullptr;
  QGridLayout *grid = nullptr;
  std::string groupName;
  for (int32_t row = 1; row <= kDialogRightCount; ++row) {
    const TDialogRight &right = dialogRights()[size_t(row - 1)];
    // A new box starts whenever the group differs from the row before, so rights of one group must
    // stand together in the table, and the first needs a group name that is not empty.
    if (right.group != groupName) {
      groupName = right.group;
      group = new QGroupBox(toQ(groupName), this);
      grid = new QGridLayout(group);
      layout->addWidget(group);
    }
    auto *label = new QLabel(toQ(right.label), group);
    label->setObjectName(QString("RightLabel%1").arg(row));
    label->setProperty("Tag", row);
    auto *combo = new QComboBox(group);
    combo->setObjectName(QString("RightCombo%1").arg(row));
    combo->setProperty("Tag", row);
    // An empty grid already reports one row: the first label goes to row 1, the count becomes 2,
    // and the combo joins it at 2 - 1.
    grid->addWidget(label, grid->rowCount(), 0);
    grid->addWidget(combo, grid->rowCount() - 1, 1);
    labels[size_t(row - 1)] = label;
    combos[size_t(row - 1)] = combo;
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { ComboChange(combo); });
  }
  OnlyAssignedCheck = new QCheckBox(toQ(authorisationsPhrase(4)), this);
  OnlyAssignedCheck->setObjectName("OnlyAssignedCheck");
  layout->addWidget(OnlyAssignedCheck);
  AllYesBtn = new QPushButton(toQ("Alle \"Ja\""), this);
  AllYesBtn->setObjectName("AllYesBtn");
  AllNoBtn = new QPushButton(toQ("Alle \"Nein\""), this);
  AllNoBtn->setObjectName("AllNoBtn");
  ViewBtn = new QPushButton(toQ(authorisationsPhrase(5)), this);
  ViewBtn->setObjectName("ViewBtn");
  OkBtn = new QPushButton("OK", this);
  OkBtn->setObjectName("OkBtn");
  CancelBtn = new QPushButton(this);
  CancelBtn->setObjectName("CancelBtn");
  setBitBtnCaptionByKind(CancelBtn, 2);
  auto *buttons = new QHBoxLayout;
  for (QPushButton *b : {AllYesBtn, AllNoBtn, ViewBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(AllYesBtn, &QPushButton::clicked, this, [this] {
    for (int32_t row = 1; row <= kDialogRightCount; ++row) setCode(row, rightYes);
  });
  connect(AllNoBtn, &QPushButton::clicked, this, [this] {
    for (int32_t row = 1; row <= kDialogRightCount; ++row) setCode(row, rightNo);
  });
  connect(ViewBtn, &QPushButton::clicked, this, [this] {
    if (showRestrictionsDialog) showRestrictionsDialog(userId_);
  });
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Refills the list because the texts offered depend on the code. Signals are blocked so that
// clearing and filling don't run ComboChange, hence the colouring by hand at the end. With three
// texts, code 2 selects index 1, while 0 or 4 selects nothing.
void TAuthorisationsForm::setCode(int32_t row, int32_t code) {
  QComboBox *combo = combos[size_t(row - 1)];
  combo->blockSignals(true);
  combo->clear();
  for (const std::string &text : choiceTextsOf(row, code)) combo->addItem(toQ(text));
  combo->setCurrentIndex(code >= 1 && code <= combo->count() ? code - 1 : -1);
  combo->blockSignals(false);
  colour(combo);
}

void TAuthorisationsForm::ComboChange(QComboBox *combo) { colour(combo); }

void TAuthorisationsForm::load(const TAuthorisationsState &state) {
  userId_ = state.userId;
  std::string caption = authorisationsPhrase(3);
  const size_t at = caption.find("%1");
  if (at != std::string::npos) caption.replace(at, 2, state.userName);
  setWindowTitle(toQ(caption));
  // Must come before the leaders are added, as it replaces the whole text of the second row.
  labels[1]->setText(toQ(termKey().text));
  for (QLabel *label : labels) addDotLeader(label);
  for (int32_t row = 1; row <= kDialogRightCount; ++row) setCode(row, state.choices[size_t(row - 1)]);
  OnlyAssignedCheck->setChecked(state.onlyAssignedCabinets);
  CancelBtn->setFocus();
}

// A combo without selection has index -1 and is stored as 0.
void TAuthorisationsForm::store(TAuthorisationsState &state) const {
  for (int32_t row = 1; row <= kDialogRightCount; ++row)
    state.choices[size_t(row - 1)] = combos[size_t(row - 1)]->currentIndex() + 1;
  state.onlyAssignedCabinets = OnlyAssignedCheck->isChecked();
}

void installAuthorisationsDialog() {
  setAuthorisationsDialog([](TAuthorisationsState &state) {
    if (!form) {
      form = new TAuthorisationsForm(QApplication::activeWindow());
      // Translated once, before load sets the caption and texts that depend on the user.
      translateForm(form);
    }
    form->load(state);
    // On cancel the caller's state stays untouched.
    if (form->exec() != QDialog::Accepted) return false;
    form->store(state);
    return true;
  });
}

// Null until the dialog was first opened.
TAuthorisationsForm *authorisationsForm() { return form; }

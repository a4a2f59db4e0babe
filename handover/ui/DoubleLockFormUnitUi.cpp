/*
 * Lists the partners that form a double lock with one key and lets the user add, remove or
 * annotate them. showDoubleLocks creates the window once, loads the key through fillDoubleLocks
 * and runs it modally. The button handlers take key_ and the partner id stored in the selected
 * row, call the matching command and rebuild the grid when it reports a change. A partner id of 0
 * stands for "no partner" and keeps the remark and remove buttons disabled.
 */
#include "handover/ui/DoubleLockFormUnitUi.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "handover/BasketUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/ui/BasketWinUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/ZoomUnit.h"

namespace {
// Becomes null when the main window deletes the dialog with its other children; showDoubleLocks
// then creates it again.
QPointer<TDoubleLockForm> form;
}

TDoubleLockForm::TDoubleLockForm(QWidget *parent) : QDialog(parent) {
  setObjectName("DoubleLockForm");
  setWindowTitle("Doppelschließung");
  auto *layout = new QVBoxLayout(this);
  KeyLabel = new QLabel(this);
  KeyLabel->setObjectName("KeyLabel");
  KeyLabel->setTextFormat(Qt::PlainText);
  StaticText = new QLabel(this);
  StaticText->setObjectName("StaticText");
  StaticText->setWordWrap(true);
  Grid = new QTableWidget(this);
  Grid->setObjectName("Grid");
  Grid->setColumnCount(2);
  Grid->horizontalHeader()->hide();
  Grid->verticalHeader()->hide();
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->horizontalHeader()->setStretchLastSection(true);
  Grid->setMinimumSize(520, 200);
  auto *buttons = new QHBoxLayout();
  AddKeyBtn = new QPushButton("aus Merkliste hinzufügen", this);
  AddKeyBtn->setObjectName("AddKeyBtn");
  RemBtn = new QPushButton("Bemerkung", this);
  RemBtn->setObjectName("RemBtn");
  DelKeyBtn = new QPushButton("Schlüssel entfernen", this);
  DelKeyBtn->setObjectName("DelKeyBtn");
  buttons->addWidget(AddKeyBtn);
  buttons->addWidget(RemBtn);
  buttons->addWidget(DelKeyBtn);
  buttons->addStretch();
  auto *box = new QDialogButtonBox(this);
  CloseBtn = box->addButton(getBitBtnKindCaption(6).c_str(), QDialogButtonBox::RejectRole);
  CloseBtn->setObjectName("CloseBtn");
  buttons->addWidget(box);
  layout->addWidget(KeyLabel);
  layout->addWidget(StaticText);
  layout->addWidget(Grid, 1);
  layout->addLayout(buttons);
  for (QPushButton *b : {AddKeyBtn, RemBtn, DelKeyBtn, CloseBtn}) b->setAutoDefault(false);
  connect(AddKeyBtn, &QPushButton::clicked, this, [this] { AddKeyBtnClick(); });
  connect(RemBtn, &QPushButton::clicked, this, [this] { RemBtnClick(); });
  connect(DelKeyBtn, &QPushButton::clicked, this, [this] { DelKeyBtnClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { done(11); });
  // The selection signal covers mouse and keyboard alike, so the two partner buttons also follow
  // the arrow keys.
  connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { GridClick(); });
  translateForm(this);
}

TDoubleLockForm::~TDoubleLockForm() { removeFormTranslator(this); }

// Also the refresh after a change: the handlers call it again with key_. Rebuilding from
// doubleLockRows keeps the grid in step with the stored pairs, at the price of the selection.
void TDoubleLockForm::fillDoubleLocks(int64_t key) {
  key_ = key;
  KeyLabel->setText(QString::fromStdString(doubleLockKeyLabel(key)));
  const std::vector<TDoubleLockRow> rows = doubleLockRows(key);
  Grid->clearContents();
  // With no partner the grid keeps one empty row.
  Grid->setRowCount(rows.empty() ? 1 : static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    auto *description = new QTableWidgetItem(QString::fromStdString(rows[i].description));
    // The id travels with the first cell, so selectedPartner needs no list of its own that could
    // drift from the rows shown. The placeholder row gets no items and therefore yields no
    // partner.
    description->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(rows[i].partner));
    Grid->setItem(static_cast<int>(i), 0, description);
    Grid->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(rows[i].remark)));
  }
  Grid->resizeColumnToContents(0);
  // A row that stayed selected could now stand for a different partner. The buttons are switched
  // off directly because no selection signal comes when nothing was selected before.
  Grid->clearSelection();
  Grid->setCurrentItem(nullptr);
  RemBtn->setEnabled(false);
  DelKeyBtn->setEnabled(false);
}

// Selecting a row selects the items of both columns, so the search goes from any selected item
// back to column 0 of its row, where the id is kept.
int64_t TDoubleLockForm::selectedPartner() const {
  const QList<QTableWidgetItem *> selected = Grid->selectedItems();
  for (QTableWidgetItem *item : selected) {
    QTableWidgetItem *first = Grid->item(item->row(), 0);
    if (first && first->data(Qt::UserRole).isValid()) return first->data(Qt::UserRole).toLongLong();
  }
  return 0;
}

void TDoubleLockForm::GridClick() {
  const bool partner = selectedPartner() != 0;
  RemBtn->setEnabled(partner);
  DelKeyBtn->setEnabled(partner);
}

void TDoubleLockForm::AddKeyBtnClick() {
  if (key_ == 0) return;
  // Without a basket window there is nothing to take: show it.
  if (!basketForm()) {
    showBasket();
    return;
  }
  // The grid is rebuilt only if at least one pair was added; otherwise the rows shown are still
  // right.
  if (addDoubleLocksFromBasket(key_, basketTable()) > 0) fillDoubleLocks(key_);
  clearBasket();
}

void TDoubleLockForm::DelKeyBtnClick() {
  const int64_t partner = selectedPartner();
  // The check for 0 comes first, so the command is not called without a partner. After a removal
  // the refill drops the selection, and another removal needs a new choice.
  if (partner != 0 && removeDoubleLockCommand(key_, partner)) fillDoubleLocks(key_);
}

void TDoubleLockForm::RemBtnClick() {
  const int64_t partner = selectedPartner();
  // The refill happens only when the edit reports success, so a call that returns false leaves the
  // row selected.
  if (partner != 0 && editDoubleLockRemark(key_, partner)) fillDoubleLocks(key_);
}

TDoubleLockForm *doubleLockForm() { return form.data(); }

void showDoubleLocks(int64_t key) {
  if (key == 0) return;
  if (!form) {
    form = new TDoubleLockForm(appMainWindow.data());
    zoomFormOrFrame(form.data(), 1);
  }
  // The text has to be in place before adjustSize, which measures the wrapped label together with
  // the filled grid.
  form->StaticText->setText(QString::fromStdString(getPhraseByIDCR(48)));
  form->fillDoubleLocks(key);
  // The wrapped text's height depends on the width: the window grows to fit
  // it instead of pushing the list over the buttons.
  form->adjustSize();
  form->exec();
}

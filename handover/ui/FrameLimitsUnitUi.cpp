/*
 * Builds the page that lists holdings past their return period and leads from a row to its key or
 * holder. A search turns the period text and the department into a filter, lets list_ collect the
 * matches and copies their texts into the grid, where each row keeps a reference back to its
 * holding. The current row then decides which goto commands are enabled. Grid and list_ have to
 * change together, because currentEntry() looks up in list_ what the grid row refers to. A
 * language switch rewrites captions, headings and period entries without running the search again.
 */
#include "handover/ui/FrameLimitsUnitUi.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/PrintSelectUnit.h"
#include "handover/ui/DropDownComboUnit.h"
#include "handover/ui/HandoverWidgetsUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {


}  // namespace

TFrameLimits::TFrameLimits(QWidget *owner) : QFrame(owner) {
  setObjectName("FrameLimits");
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);

  auto *seek = new QHBoxLayout();
  SeekLabel = new QLabel(this);
  SeekLabel->setObjectName("SeekLabel");
  LimitsDaysCombo = new QComboBox(this);
  LimitsDaysCombo->setObjectName("LimitsDaysCombo");
  LimitsDaysCombo->setEditable(true);
  // Keeps a typed date from becoming an entry of its own, so the indexes 0 to 3 that the code
  // tests keep their meaning.
  LimitsDaysCombo->setInsertPolicy(QComboBox::NoInsert);
  LimitsDaysCombo->setMinimumWidth(220);
  // As wide as its longest entry in the language in force: the entries are
  // written anew on a language switch.
  LimitsDaysCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  DeptLabel = new QLabel(this);
  DeptLabel->setObjectName("DeptLabel");
  auto *dept = new TDropDownCombo(this);
  dept->onDropDown = [this] { DeptComboDropDown(); };
  DeptCombo = dept;
  DeptCombo->setObjectName("DeptCombo");
  DeptCombo->setMinimumWidth(180);
  SeekBtn = namedButton(this, "SeekBtn");
  SeekBtn->setDefault(true);
  for (QWidget *w : std::initializer_list<QWidget *>{SeekLabel, LimitsDaysCombo, DeptLabel, DeptCombo, SeekBtn})
    seek->addWidget(w);
  clickOnEnter(SeekBtn, {LimitsDaysCombo, DeptCombo});
  seek->addStretch(1);
  outer->addLayout(seek);

  LimitsGrid = new TStringGrid(this);
  LimitsGrid->setObjectName("LimitsGrid");
  LimitsGrid->setColSizing(true);
  LimitsGrid->setColCount(6);
  // Row 0 carries the headings as ordinary cells, so an empty list still has one row and holdings
  // start at row 1.
  LimitsGrid->setRowCount(1);
  LimitsGrid->setFixedRows(1);
  LimitsGrid->setFixedCols(0);
  LimitsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  LimitsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LimitsGrid->verticalHeader()->setDefaultSectionSize(22);
  LimitsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  outer->addWidget(LimitsGrid, 1);

  // Both panels are children of the grid and belong to no layout: they lie over it and take no
  // space from it.
  LimitsInfoPanel = new QLabel(LimitsGrid);
  LimitsInfoPanel->setObjectName("LimitsInfoPanel");
  LimitsInfoPanel->hide();
  LimitsNoResultsPanel = new QLabel(LimitsGrid);
  LimitsNoResultsPanel->setObjectName("LimitsNoResultsPanel");
  LimitsNoResultsPanel->hide();

  auto *foot = new QHBoxLayout();
  LimitsGotoKeyBtn = namedButton(this, "LimitsGotoKeyBtn");
  LimitsGotoMaBtn = namedButton(this, "LimitsGotoMaBtn");
  ExportBtn = namedButton(this, "ExportBtn");
  LimitsPrintBtn = namedButton(this, "LimitsPrintBtn");
  foot->addWidget(LimitsGotoKeyBtn);
  foot->addWidget(LimitsGotoMaBtn);
  foot->addStretch(1);
  foot->addWidget(ExportBtn);
  foot->addWidget(LimitsPrintBtn);
  outer->addLayout(foot);

  LimitsPopup = new QMenu(this);
  LimitsPopup->setObjectName("LimitsPopup");
  LimitsGotoKey1 = LimitsPopup->addAction(QString());
  LimitsGotoKey1->setObjectName("LimitsGotoKey1");
  LimitsGotoMa1 = LimitsPopup->addAction(QString());
  LimitsGotoMa1->setObjectName("LimitsGotoMa1");

  connect(SeekBtn, &QPushButton::clicked, this, [this] { SeekBtnClick(); });
  // activated comes from a user's choice only, so the index changes made in setupTexts() and
  // fillLimitsGrid() do not put today's date into the field.
  connect(LimitsDaysCombo, qOverload<int>(&QComboBox::activated), this, [this](int i) { LimitsDaysComboSelect(i); });
  connect(LimitsGrid, &QTableWidget::currentCellChanged, this, [this] { LimitsGridClick(); });
  connect(LimitsGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (row >= 1) LimitsGridDblClick();
  });
  connect(LimitsGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    // The row under the mouse becomes current before the menu opens, so its commands act on that
    // row. The states are then set directly, as no change signal comes when the row was current
    // already.
    selectRowUnderMouse(LimitsGrid, pos.x(), pos.y());
    LimitsGridClick();
    LimitsPopup->popup(LimitsGrid->viewport()->mapToGlobal(pos));
  });
  connect(LimitsGotoKey1, &QAction::triggered, this, [this] { LimitsGotoKey1Click(); });
  connect(LimitsGotoMa1, &QAction::triggered, this, [this] { LimitsGotoMa1Click(); });
  connect(LimitsGotoKeyBtn, &QPushButton::clicked, this, [this] { LimitsGotoKey1Click(); });
  connect(LimitsGotoMaBtn, &QPushButton::clicked, this, [this] { LimitsGotoMa1Click(); });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
  connect(LimitsPrintBtn, &QPushButton::clicked, this, [this] { printList(); });
  // Needs all widgets above to exist, since it writes to the labels, the menu actions, the grid
  // and both combos.
  setupTexts();
  LimitsGridClick();
  LimitsPrintBtn->setEnabled(false);
}

void TFrameLimits::setupPage() { setupTexts(); }

void TFrameLimits::setupTexts() {
  SeekLabel->setText(toQ(germanText("zeige abgelaufene Rückgabefristen")));
  DeptLabel->setText(toQ(germanText("in Abteilung")));
  SeekBtn->setText(toQ(germanText("Suchen")));
  LimitsGotoKeyBtn->setText(toQ(germanText("zum Schlüssel wechseln")));
  LimitsGotoMaBtn->setText(toQ(germanText("zum Besitzer wechseln")));
  ExportBtn->setText(toQ(germanText("Exportieren")));
  ExportBtn->setToolTip(toQ(germanText("Exportieren als Excel- oder CSV-Datei")));
  LimitsPrintBtn->setText(toQ(germanText("PDF/Drucken")));
  LimitsGotoKey1->setText(toQ(germanText("zum Schlüssel wechseln")));
  LimitsGotoMa1->setText(toQ(germanText("zum Mitarbeiter wechseln")));
  const auto headers = limitsColumnHeaders();
  for (int c = 0; c < 6; ++c) LimitsGrid->setCells(c, 0, headers[size_t(c)]);
  // The period entries; a chosen entry 0 to 2 stays chosen, a typed date stays.
  const int selected = LimitsDaysCombo->currentIndex();
  const QString typed = LimitsDaysCombo->currentText();
  LimitsDaysCombo->blockSignals(true);
  // Clearing also drops the index and the edit text, which is why both were read beforehand.
  LimitsDaysCombo->clear();
  for (const std::string &entry : limitsPeriodEntries()) LimitsDaysCombo->addItem(toQ(entry));
  if (selected >= 0 && selected <= 2) LimitsDaysCombo->setCurrentIndex(selected);
  else if (selected == 3) LimitsDaysCombo->setEditText(typed);
  else LimitsDaysCombo->setCurrentIndex(0);
  LimitsDaysCombo->blockSignals(false);
  // The department filter's "all" entry and a shown empty-list text are
  // phrases too.
  DeptComboDropDown();
  if (LimitsNoResultsPanel->isVisibleTo(LimitsGrid))
    showCenteredInfoLabel(LimitsNoResultsPanel,
                          limitsPeriodOf(LimitsDaysCombo->currentText().toStdString(), LimitsDaysCombo->currentIndex())
                              .emptyText,
                          LimitsGrid);
  layoutColumns();
}

// Dates and column 1 get the width their text needs; columns 0, 2 and 5 share the rest. With room
// 700, dates of 90 and column 1 at 150, each gets 370 / 3 = 123; the sum is 699, and column 5
// grows to 124. With room 300 the share would be negative, so the minimum of 60 applies and the
// columns run wider than the room.
void TFrameLimits::layoutColumns() {
  const int dateWidth = fontMetrics().horizontalAdvance("2003-99-99X") + 12;
  const std::string header1 = LimitsGrid->Cells(1, 0);
  LimitsGrid->setColumnWidth(3, dateWidth);
  LimitsGrid->setColumnWidth(4, dateWidth);
  LimitsGrid->setColumnWidth(1, fontMetrics().horizontalAdvance(toQ(header1)) + 18);
  const int room = widthLeftBesideColumns(LimitsGrid, 0);
  const int rest = std::max(60, (room - 2 * dateWidth - LimitsGrid->columnWidth(1)) / 3);
  for (int c : {0, 2, 5}) LimitsGrid->setColumnWidth(c, rest);
  // The last column takes what the division leaves, up to the right edge.
  int sum = 0;
  for (int c = 0; c < LimitsGrid->ColCount(); ++c) sum += LimitsGrid->columnWidth(c);
  if (room > sum) LimitsGrid->setColumnWidth(5, LimitsGrid->columnWidth(5) + room - sum);
}

void TFrameLimits::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  layoutColumns();
}

void TFrameLimits::showEvent(QShowEvent *event) {
  QFrame::showEvent(event);
  layoutColumns();
}

int32_t TFrameLimits::fillLimitsGrid() {
  // Without an open database the old rows stay as they are and 0 is returned.
  if (!DB || !DB->isOpen) return 0;
  clearGrid(LimitsGrid);
  LimitsGrid->setRowCount(1);
  // Released after the rows are gone: removing rows can signal a new current cell, and that
  // handler still reads list_.
  list_.holdings.reset();
  LimitsNoResultsPanel->hide();
  if (pageControl && pageControl->activeTab() == tabDeadlines) {
    showCenteredInfoLabel(LimitsInfoPanel, UnitVT100::phraseText(54), LimitsGrid);
    // Lets the waiting text be painted before the search occupies the thread.
    uiHooks().processMessages();
  }
  const TLimitsPeriod period = limitsPeriodOf(LimitsDaysCombo->currentText().toStdString(),
                                              LimitsDaysCombo->currentIndex());
  LimitsDaysCombo->blockSignals(true);
  if (period.selectedIndex != LimitsDaysCombo->currentIndex() && period.limitDate == 0)
    LimitsDaysCombo->setCurrentIndex(period.selectedIndex);
  // Comes after the index change, which would overwrite the edit text with the entry's own.
  LimitsDaysCombo->setEditText(toQ(period.comboText));
  LimitsDaysCombo->blockSignals(false);
  // Index 0 is the entry for all departments; it and an index of -1 pass an empty name to the
  // search.
  const std::string department = DeptCombo->currentIndex() > 0 ? DeptCombo->currentText().toStdString() : "";
  const int32_t n = list_.fill(period, department);
  LimitsGrid->setUpdatesEnabled(false);
  LimitsGrid->setRowCount(n + 1);
  for (int32_t i = 0; i < n; ++i) {
    const auto cells = list_.rowTexts(i);
    for (int c = 0; c < 6; ++c) LimitsGrid->setCells(c, i + 1, cells[size_t(c)]);
    LimitsGrid->setObjects(0, i + 1, i + 1);  // the holding's position + 1
  }
  LimitsGrid->setUpdatesEnabled(true);
  layoutColumns();
  LimitsInfoPanel->hide();
  LimitsPrintBtn->setEnabled(n > 0);
  if (n == 0) showCenteredInfoLabel(LimitsNoResultsPanel, period.emptyText, LimitsGrid);
  clearGridSelection(LimitsGrid);
  LimitsGridClick();
  return n;
}

void TFrameLimits::setInfoPanelVisible(bool visible) { LimitsInfoPanel->setVisible(visible); }

TOwnerInfo *TFrameLimits::currentEntry() const {
  const int row = LimitsGrid->currentRow();
  if (row < 1) return nullptr;
  // The position comes from the number stored in column 0, not from the row itself: a stored 3
  // means position 2 in list_.
  return list_.entry(int32_t(LimitsGrid->Objects(0, row)) - 1);
}

// Sets menu actions and buttons from the same state. It also runs with no current row, when
// limitsGotoState() receives nullptr.
void TFrameLimits::LimitsGridClick() {
  const TLimitsGotoState s = limitsGotoState(currentEntry());
  LimitsGotoKey1->setEnabled(s.key);
  LimitsGotoKeyBtn->setEnabled(s.key);
  LimitsGotoMa1->setEnabled(s.holder);
  LimitsGotoMaBtn->setEnabled(s.holder);
}

void TFrameLimits::LimitsGridDblClick() {
  // Relies on the state LimitsGridClick() set for the current row, so a double click does no more
  // than the menu would allow.
  if (LimitsGotoKey1->isEnabled()) LimitsGotoKey1Click();
}

void TFrameLimits::LimitsGotoKey1Click() {
  if (const TOwnerInfo *e = currentEntry()) gotoKeyOfEntry(e, 0);
}

void TFrameLimits::LimitsGotoMa1Click() {
  if (const TOwnerInfo *e = currentEntry()) gotoRecord(e->holderId, true);
}

void TFrameLimits::LimitsDaysComboSelect(int index) {
  // Entry 3 stands for a date of the user's own: today is offered as a start and selected, so
  // typing replaces it. No search starts here.
  if (index != 3) return;
  const TPackedDate today = getTodayPacked();
  LimitsDaysCombo->setEditText(toQ(formatPackedDate ? formatPackedDate(today) : packedDateToIsoStr(today)));
  if (QLineEdit *edit = LimitsDaysCombo->lineEdit()) edit->selectAll();
}

// Refills the departments while keeping the choice by name, as positions may shift: a department
// moved from index 4 to 6 is found at 6. One that has vanished gives -1 and falls back to 0, all
// departments. Entry 0 is not searched by text, because a language switch rewrites it.
void TFrameLimits::DeptComboDropDown() {
  TComboChoiceBox box(DeptCombo);
  const int keep = DeptCombo->currentIndex();
  const QString text = DeptCombo->currentText();
  fillDepartmentCombo(&box, true);
  if (DeptCombo->count() > 0) {
    const int found = keep > 0 ? DeptCombo->findText(text) : 0;
    DeptCombo->setCurrentIndex(found >= 0 ? found : 0);
  }
}

void TFrameLimits::ExportBtnClick() {
  exportGridList(LimitsGrid, this);
}

void TFrameLimits::printList() {
  printGridList(LimitsGrid);
}

// The owner, as Qt parent, deletes the page; with a null owner that is left to the caller.
QWidget *createFrameLimits(QWidget *owner) { return new TFrameLimits(owner); }

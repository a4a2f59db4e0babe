/*
 * Shows journal entries in a grid, filtered by record, kind of action and engraving, and offers
 * commands for the current line. A search passes through showHistory, which reads into a local
 * THistoryFill, moves it into fill_ and lets showRows display it. The grid's model reads
 * fill_.rows in place, so the grid has to be emptied before fill_ is replaced or cleared.
 * generation_ tells a search that a newer one has taken over. The line commands start from
 * currentTag, where 0 means that no journal line is current.
 */
#include "handover/ui/FrameHistoryUnitUi.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <string_view>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/SysEnvUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/HolderUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "documents/PrintSelectUnit.h"
#include "platform/RtlDate.h"
#include "handover/ui/DropDownComboUnit.h"
#include "handover/ui/HandoverWidgetsUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/ObjectSelUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {

std::string own(int32_t n) { return FrameHistoryUnit::phraseText(n); }

void info(const std::string &text) { uiHooks().showMessage(TMsgKind::Information, "", text); }

// The row under a point of the grid's viewport becomes the current one,
// unless the selection spans several rows (a command is meant for them).
void selectRowUnderMouse(THistoryGrid *grid, int x, int y) {
  // Works out the span of the selected rows. With rows 3 and 7 selected the span is 3 to 7 and the
  // function returns, so the menu applies to both; with row 3 alone, or nothing selected (bottom
  // stays -1), the row under the mouse is taken.
  int top = INT_MAX, bottom = -1;
  for (const QItemSelectionRange &range : grid->selectionModel()->selection()) {
    top = std::min(top, range.top());
    bottom = std::max(bottom, range.bottom());
  }
  if (bottom >= 0 && bottom > top) return;
  int col = -1, row = -1;
  grid->MouseToCell(x, y, col, row);
  // A click on the header row, or beside the cells where row stays -1, leaves the current row as
  // it is.
  if (row >= grid->FixedRows) grid->setRow(row);
}

}  // namespace

// The rows belong to the frame. It assigns new contents to the same vector and then announces just
// the new count, so that vector has to stay in place while the model is in use.
THistoryGridModel::THistoryGridModel(const std::vector<THistoryRow> &rows, QObject *parent)
    : QAbstractTableModel(parent), rows_(rows) {}

// The table has no child rows, hence 0 for a valid parent, as Qt expects of a flat model.
int THistoryGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rowCount_; }

int THistoryGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 9; }

// Row 0 is the header, so grid row 3 shows rows_[2]. The count can exceed the rows held: an empty
// result has rowCount_ 2 and no rows, and row 1 then gives an empty text. The view points into the
// stored strings and is valid only until they change.
std::string_view THistoryGridModel::cellText(int col, int row) const {
  if (col < 0 || col >= 9 || row < 0 || row >= rowCount_) return {};
  if (row == 0) return headers_[size_t(col)];
  return size_t(row) <= rows_.size() ? rows_[size_t(row) - 1].cells[size_t(col)] : std::string_view();
}

// The tag identifies the journal line behind a row. The header, the blank row of an empty result
// and rows out of range give 0.
int32_t THistoryGridModel::tagOf(int row) const {
  return row >= 1 && row < rowCount_ && size_t(row) <= rows_.size() ? rows_[size_t(row) - 1].tag : 0;
}

QVariant THistoryGridModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return QVariant();
  const int row = index.row();
  // The empty rows below the journal's hold nothing at all, not even an
  // empty text (a copy of one of their cells copies nothing).
  const bool held = row == 0 || size_t(row) <= rows_.size();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    {
      if (!held) return QVariant();
      const std::string_view text = cellText(index.column(), row);
      // A string_view need not end in a zero byte, so its length is passed along.
      return QVariant(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    case Qt::UserRole:
      // The tag is attached to column 0, the column the frame asks for with Objects(0, row).
      return row > 0 && index.column() == 0 && held ? QVariant::fromValue<qlonglong>(tagOf(row)) : QVariant();
    case Qt::BackgroundRole:
      return row == 0 ? QVariant(headerBackground_) : QVariant();
    default:
      return QVariant();
  }
}

Qt::ItemFlags THistoryGridModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The header row is shown, never selected.
  return index.row() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// Announced as a change of row 0 and not as a reset, so new header texts leave the selection and
// the current row alone.
void THistoryGridModel::setHeaders(const std::array<std::string, 9> &headers, const QBrush &background) {
  headers_ = headers;
  headerBackground_ = background;
  emit dataChanged(index(0, 0), index(0, 8));
}

// Opens a reset that endRowsChange must close. Until then the count is 1, so a query in between
// reaches the header and no journal row.
void THistoryGridModel::beginRowsChange() {
  beginResetModel();
  rowCount_ = 1;
}

// The count includes the header row, which is why it does not fall below 1.
void THistoryGridModel::endRowsChange(int rowCount) {
  rowCount_ = std::max(1, rowCount);
  endResetModel();
}

// Repaints one row whose contents were changed in place, as Delete1Click does with the lines it
// empties.
void THistoryGridModel::rowChanged(int row) {
  if (row >= 0 && row < rowCount_) emit dataChanged(index(row, 0), index(row, 8));
}

THistoryGrid::THistoryGrid(const std::vector<THistoryRow> &rows, QWidget *parent)
    : TFixedCellsView<QTableView>(parent), model_(new THistoryGridModel(rows, this)) {
  // The model's row 0 acts as the header, so the grid treats it as fixed and journal lines start
  // at row 1.
  FixedRows = 1;
  FixedCols = 0;
  setModel(model_);
  setUpGridLook();
}

// Keeps the current column. Without a current cell the column is -1 and becomes 0. A row outside
// the grid is ignored.
void THistoryGrid::setRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  setCurrentIndex(model_->index(row, std::max(FixedCols, std::max(0, currentIndex().column()))));
}

TFrameHistory::TFrameHistory(QWidget *owner) : QFrame(owner) {
  setObjectName("FrameHistory");
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);

  SeekPanel = new QFrame(this);
  SeekPanel->setObjectName("SeekPanel");
  auto *seek = new QHBoxLayout(SeekPanel);
  seek->setContentsMargins(0, 0, 0, 0);
  auto *showLabel = new QLabel(SeekPanel);
  showLabel->setObjectName("ShowLabel");
  ClassCombo = new QComboBox(SeekPanel);
  ClassCombo->setObjectName("ClassCombo");
  auto *namesLabel = new QLabel(SeekPanel);
  namesLabel->setObjectName("NamesLabel");
  auto *names = new TDropDownCombo(SeekPanel);
  names->onDropDown = [this] { HistNameComboDropDown(); };
  HistNameCombo = names;
  HistNameCombo->setObjectName("HistNameCombo");
  HistNameCombo->setEditable(true);
  // Text typed into the field stays out of the list, which HistNameComboDropDown rebuilds from the
  // database.
  HistNameCombo->setInsertPolicy(QComboBox::NoInsert);
  HistNameCombo->setMinimumWidth(260);
  SeekBtn = namedButton(SeekPanel, "SeekBtn");
  SeekBtn->setDefault(true);
  for (QWidget *w : std::initializer_list<QWidget *>{showLabel, ClassCombo, namesLabel, HistNameCombo, SeekBtn})
    seek->addWidget(w);
  clickOnEnter(SeekBtn, {ClassCombo, HistNameCombo});
  seek->addStretch(1);
  outer->addWidget(SeekPanel);

  OptionsPanel = new QFrame(this);
  OptionsPanel->setObjectName("OptionsPanel");
  auto *options = new QHBoxLayout(OptionsPanel);
  options->setContentsMargins(0, 0, 0, 0);
  ShowHandoverCheck = namedCheck(OptionsPanel, "ShowHandoverCheck", "", true);
  ShowNewCheck = namedCheck(OptionsPanel, "ShowNewCheck", "", true);
  ShowRenamedCheck = namedCheck(OptionsPanel, "ShowRenamedCheck", "", true);
  ShowDeletedCheck = namedCheck(OptionsPanel, "ShowDeletedCheck", "", true);
  ShowQtyCheck = namedCheck(OptionsPanel, "ShowQtyCheck", "", true);
  KennLabel = new QLabel(OptionsPanel);
  KennLabel->setObjectName("KennLabel");
  auto *kenn = new TDropDownCombo(OptionsPanel);
  kenn->onDropDown = [this] { KennComboDropDown(); };
  KennCombo = kenn;
  KennCombo->setObjectName("KennCombo");
  KennCombo->setEditable(true);
  KennCombo->setInsertPolicy(QComboBox::NoInsert);
  KennCombo->setMinimumWidth(120);
  for (QWidget *w : std::initializer_list<QWidget *>{ShowHandoverCheck, ShowNewCheck, ShowRenamedCheck,
                                                     ShowDeletedCheck, ShowQtyCheck, KennLabel, KennCombo})
    options->addWidget(w);
  options->addStretch(1);
  outer->addWidget(OptionsPanel);

  // Hands over the member's vector itself. Later searches assign to fill_ and do not need to tell
  // the grid about new rows.
  HistoryGrid = new THistoryGrid(fill_.rows, this);
  HistoryGrid->setObjectName("HistoryGrid");
  HistoryGrid->setColSizing(true);
  HistoryGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  HistoryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HistoryGrid->verticalHeader()->setDefaultSectionSize(22);
  HistoryGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  outer->addWidget(HistoryGrid, 1);

  // The two message labels and the tip are children of the grid, outside any layout, so they lie
  // over the rows and have to be placed by hand.
  HistoryInfoPanel = new QLabel(HistoryGrid);
  HistoryInfoPanel->setObjectName("HistoryInfoPanel");
  HistoryInfoPanel->hide();
  HistoryNoResultsPanel = new QLabel(HistoryGrid);
  HistoryNoResultsPanel->setObjectName("HistoryNoResultsPanel");
  HistoryNoResultsPanel->hide();
  TipPanel = new QFrame(HistoryGrid);
  TipPanel->setObjectName("TipPanel");
  TipPanel->setFrameShape(QFrame::Box);
  TipPanel->setAutoFillBackground(true);
  auto *tip = new QVBoxLayout(TipPanel);
  TipStaticText = new QLabel(TipPanel);
  TipStaticText->setObjectName("TipStaticText");
  TipStaticText->setWordWrap(true);
  tip->addWidget(TipStaticText);
  TipPanel->installEventFilter(this);

  FootPanel = new QFrame(this);
  FootPanel->setObjectName("FootPanel");
  auto *foot = new QHBoxLayout(FootPanel);
  foot->setContentsMargins(0, 0, 0, 0);
  ExportBtn = namedButton(FootPanel, "ExportBtn");
  HistoryPrintBtn = namedButton(FootPanel, "HistoryPrintBtn");
  ReturnBtn = namedButton(FootPanel, "ReturnBtn");
  GotoKeyBtn = namedButton(FootPanel, "GotoKeyBtn");
  GotoPersonBtn = namedButton(FootPanel, "GotoPersonBtn");
  TimeBackBtn = namedButton(FootPanel, "TimeBackBtn");
  for (QWidget *w : std::initializer_list<QWidget *>{ExportBtn, HistoryPrintBtn, TimeBackBtn}) foot->addWidget(w);
  foot->addStretch(1);
  for (QWidget *w : std::initializer_list<QWidget *>{ReturnBtn, GotoKeyBtn, GotoPersonBtn}) foot->addWidget(w);
  outer->addWidget(FootPanel);
  // The buttons start disabled because no line is current yet; HistoryGridClick and showRows
  // enable them later.
  ReturnBtn->setEnabled(false);
  GotoKeyBtn->setEnabled(false);
  GotoPersonBtn->setEnabled(false);
  HistoryPrintBtn->setEnabled(false);

  GridPopup = new QMenu(this);
  GridPopup->setObjectName("GridPopup");
  ShowBeleg1 = GridPopup->addAction(QString());
  ShowBeleg1->setObjectName("ShowBeleg1");
  ShowSig1 = GridPopup->addAction(QString());
  ShowSig1->setObjectName("ShowSig1");
  ShowSig1->setVisible(false);
  ShowDetails1 = GridPopup->addAction(QString());
  ShowDetails1->setObjectName("ShowDetails1");
  TimeBack1 = GridPopup->addAction(QString());
  TimeBack1->setObjectName("TimeBack1");
  Delete1 = GridPopup->addAction(QString());
  Delete1->setObjectName("Delete1");
  Delete1->setShortcut(QKeySequence::Delete);
  Delete1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The action also belongs to the grid, so the Delete key works while the focus is there and
  // keeps its usual meaning in the edit fields.
  HistoryGrid->addAction(Delete1);

  connect(SeekBtn, &QPushButton::clicked, this, [this] { SeekBtnClick(); });
  // The selection model is created when the view gets its model, which the THistoryGrid
  // constructor has already done. A model reset sends no currentChanged, so code that resets the
  // rows calls HistoryGridClick itself.
  connect(HistoryGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { HistoryGridClick(); });
  // The order matters: the row under the mouse becomes current first, then buttons and menu
  // entries are set for that row, and the menu opens last.
  connect(HistoryGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    selectRowUnderMouse(HistoryGrid, pos.x(), pos.y());
    HistoryGridClick();
    GridPopupPopup();
    GridPopup->popup(HistoryGrid->viewport()->mapToGlobal(pos));
  });
  connect(ShowBeleg1, &QAction::triggered, this, [this] { ShowBeleg1Click(); });
  connect(ShowSig1, &QAction::triggered, this, [this] { ShowSig1Click(); });
  connect(ShowDetails1, &QAction::triggered, this, [this] { ShowDetails1Click(); });
  connect(TimeBack1, &QAction::triggered, this, [this] { TimeBack1Click(); });
  connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
  connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { GotoKeyBtnClick(); });
  connect(ReturnBtn, &QPushButton::clicked, this, [this] { ReturnBtnClick(); });
  connect(GotoPersonBtn, &QPushButton::clicked, this, [this] { GotoPersonBtnClick(); });
  connect(ExportBtn, &QPushButton::clicked, this, [this] { ExportBtnClick(); });
  connect(HistoryPrintBtn, &QPushButton::clicked, this, [this] { printList(); });
  connect(TimeBackBtn, &QPushButton::clicked, this, [this] { TimeBackBtnClick(); });
  fillClassCombo();
  layoutColumns();
}

void TFrameHistory::setupPage() { layoutColumns(); }

// Keeps the chosen position while the texts are renewed. On the first call that position is -1, so
// the combo starts without a choice. selectedClass goes by position and not by the numbers stored
// with the items, so the order must agree with historyClassOfIndex.
void TFrameHistory::fillClassCombo() {
  const int keep = ClassCombo->currentIndex();
  ClassCombo->clear();
  ClassCombo->addItem(toQ(termKey().text), 4);
  ClassCombo->addItem(toQ(personsTerm.text.empty() ? UnitVT100::phraseText(63) : personsTerm.text), 5);
  ClassCombo->addItem(toQ(termUser().text), 1);
  ClassCombo->setCurrentIndex(keep);
}

// Sets the texts and places the tip. It runs from the constructor, setupPage and each resize, so
// it must stay repeatable and must not disturb the rows or the widths fitted to them.
void TFrameHistory::layoutColumns() {
  if (auto *l = SeekPanel->findChild<QLabel *>("ShowLabel")) l->setText(toQ(germanText("zeige Journal für")));
  if (auto *l = SeekPanel->findChild<QLabel *>("NamesLabel")) l->setText(toQ(germanText("namens")));
  ClassCombo->setToolTip(toQ(germanText("Typ auswählen")));
  HistNameCombo->setToolTip(toQ(germanText("Name eingeben oder auswählen")));
  SeekBtn->setText(toQ(germanText("Suchen")));
  SeekBtn->setToolTip(toQ(germanText("Logdatei durchsuchen")));
  ShowHandoverCheck->setText(toQ(germanText("Ausgabe/Rücknahme ")));
  ShowNewCheck->setText(toQ(germanText("Neu ")));
  ShowRenamedCheck->setText(toQ(germanText("Umbenannt ")));
  ShowDeletedCheck->setText(toQ(germanText("Löschung ")));
  ShowQtyCheck->setText(toQ(germanText("Anzahl ")));
  KennLabel->setText(toQ(germanText("Kennung")));
  KennLabel->setToolTip(toQ(germanText("Schlüsselkennung")));
  ExportBtn->setText(toQ(germanText("Exportieren")));
  ExportBtn->setToolTip(toQ(germanText("Exportieren als Excel- oder CSV-Datei")));
  HistoryPrintBtn->setText(toQ(germanText("PDF/Drucken")));
  ReturnBtn->setText(toQ(germanText("Rückgabe")));
  GotoKeyBtn->setText(toQ(germanText("Schlüssel aufrufen")));
  GotoPersonBtn->setText(toQ(germanText("Person aufrufen")));
  ShowBeleg1->setText(toQ(germanText("Beleg anzeigen ...")));
  ShowSig1->setText(toQ(germanText("Unterschrift anzeigen ...")));
  ShowDetails1->setText(toQ(germanText("Details anzeigen ...")));
  TimeBack1->setText(toQ(own(31)));
  TimeBackBtn->setText(toQ(own(32)));
  TimeBackBtn->setToolTip(toQ(own(33)));
  Delete1->setText(toQ(own(16)));
  TipStaticText->setText(toQ(getPhraseRecByID(296).text));
  const auto headers = historyColumnHeaders();
  HistoryGrid->rowsModel()->setHeaders(headers, HistoryGrid->palette().button());
  // Columns sized to the rows shown keep their widths when the page is
  // shown again or resized; only an empty grid gets the even split.
  if (!columnsSized_) spreadColumns();
  // As high as the hint needs at that width, in every language and font.
  const int tipWidth = std::min(520, std::max(200, HistoryGrid->width() - 40));
  // The width is the grid's less 40, held between 200 and 520: a grid of 400 gives 360, one of 800
  // gives 520. The wrapped text then decides the height, with 90 as the minimum.
  const QSize tipSize(tipWidth, std::max(90, TipPanel->layout()->totalHeightForWidth(tipWidth)));
  TipPanel->resize(tipSize);
  TipPanel->move((HistoryGrid->width() - tipSize.width()) / 2, (HistoryGrid->height() - tipSize.height()) / 2);
}

// The date columns are measured with a sample text in the present font, and column 6 gets extra
// room for a short word before the date. The remaining columns share one width, which does not
// fall below 60 in a narrow window.
void TFrameHistory::spreadColumns() {
  const int dateWidth = fontMetrics().horizontalAdvance("2003-99-99 00:00X") + 8;
  HistoryGrid->setColumnWidth(0, dateWidth);
  HistoryGrid->setColumnWidth(6, dateWidth + fontMetrics().horizontalAdvance("Ausg. "));
  const int rest = std::max(60, (HistoryGrid->viewport()->width() - 24 - 2 * dateWidth) / 6);
  for (int c : {1, 2, 3, 4, 5, 7, 8}) HistoryGrid->setColumnWidth(c, rest);
}

uint8_t TFrameHistory::selectedClass() const { return historyClassOfIndex(ClassCombo->currentIndex()); }

bool TFrameHistory::eventFilter(QObject *watched, QEvent *event) {
  // A click on the tip closes it. The event still goes on to the base class and is not swallowed
  // here.
  if (watched == TipPanel && event->type() == QEvent::MouseButtonPress) TipPanel->hide();
  return QFrame::eventFilter(watched, event);
}

void TFrameHistory::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  // The tip's centred place and the even column split both depend on the new size.
  layoutColumns();
}

// Takes the rows off the grid but leaves fill_ alone, so callers can replace fill_ afterwards
// while the model claims nothing but the header. The even column split applies again.
void TFrameHistory::emptyGrid() {
  HistoryGrid->rowsModel()->beginRowsChange();
  HistoryGrid->rowsModel()->endRowsChange(1);
  columnsSized_ = false;
  spreadColumns();
  HistoryGrid->horizontalScrollBar()->setValue(0);
}

void TFrameHistory::clearHistoryGrid() {
  // A search still waiting inside showHistory finds its number outdated and gives up instead of
  // filling the grid that was just cleared.
  ++generation_;
  emptyGrid();
  // Comes after emptyGrid, so the model no longer counts rows that vanish here.
  fill_.clear();
  HistoryPrintBtn->setEnabled(false);
  HistoryGridClick();
}

void TFrameHistory::clearIfShowing(int64_t id1, int64_t id2) {
  // The checks for 0 are needed because a search without a particular record keeps id 0; an unused
  // argument would otherwise match it and clear the grid.
  if ((id1 != 0 && id1 == fill_.id) || (id2 != 0 && id2 == fill_.id)) clearHistoryGrid();
}

void TFrameHistory::showItemJournal(int32_t kind, int64_t itemId, const std::string &name, const std::string &) {
  // The empty engraving also removes a filter left in KennCombo by an earlier search.
  showJournalOf(uint8_t(kind), itemId, name, "");
}

void TFrameHistory::showJournalOf(uint8_t recordClass, int64_t id, const std::string &name,
                                  const std::string &engraving) {
  // showHistory reads the engraving filter from this field, so it has to be set before the call.
  KennCombo->setEditText(toQ(engraving));
  showHistory(recordClass, id, name);
}

// Turns the typed name and class into a search. If the class is missing, the user is asked for it
// and the present list stays. If the name is unknown, the list has already been cleared, so no old
// result stands beneath the new name.
void TFrameHistory::SeekBtnClick() {
  const THistorySearch search = resolveHistorySearch(fromQ(HistNameCombo->currentText()), ClassCombo->currentIndex());
  if (search.kind == THistorySearch::whole) {
    showHistory(0, 0, "");
    return;
  }
  if (search.kind == THistorySearch::needClass) {
    info(own(11));
    ClassCombo->setFocus();
    ClassCombo->showPopup();
    return;
  }
  clearHistoryGrid();
  TipPanel->hide();
  HistoryNoResultsPanel->hide();
  if (search.kind == THistorySearch::notFound) {
    info(own(12));
    return;
  }
  int64_t id = search.items.front().second;
  if (search.items.size() > 1) {
    // With several matches the user picks one. 0 means nothing was picked and ends the search; a
    // negative answer is turned into id 0, so the search goes on with the class and no particular
    // record.
    id = selectFromList(search.items, true);
    if (id == 0) return;
    if (id < 0) id = 0;
  }
  std::string name;
  // Without a particular record or a database the name stays empty.
  if (id != 0 && DB) DB->getName(name, id);
  showHistory(search.recordClass, id, name);
}

// Runs a search from start to display. The check boxes and KennCombo supply the filter, the
// arguments supply the record. The read goes into a local fill, so a run that is given up never
// leaves half a result in fill_.
void TFrameHistory::showHistory(uint8_t recordClass, int64_t id, const std::string &name) {
  clearHistoryGrid();
  TipPanel->hide();
  HistoryNoResultsPanel->hide();
  // Taken after clearHistoryGrid, which raises the counter too; a number taken earlier would make
  // this search look outdated at once.
  const int32_t generation = ++generation_;
  THistoryFilter filter;
  filter.handover = ShowHandoverCheck->isChecked();
  filter.created = ShowNewCheck->isChecked();
  filter.renamed = ShowRenamedCheck->isChecked();
  filter.deleted = ShowDeletedCheck->isChecked();
  filter.quantity = ShowQtyCheck->isChecked();
  filter.engraving = upperStr(trimStr(fromQ(KennCombo->currentText())));
  const int32_t index = historyIndexOfClass(recordClass);
  // A class without an entry in the combo leaves the present choice standing.
  if (index >= 0) ClassCombo->setCurrentIndex(index);
  HistNameCombo->setEditText(toQ(name));
  showCenteredInfoLabel(HistoryInfoPanel, UnitVT100::phraseText(54), HistoryGrid);
  showPage(tabHistory, true);
  // Lets the waiting message appear before the read. Events handled here can start another search
  // or clear the grid, hence the check that follows.
  uiHooks().processMessages();
  if (generation != generation_) return;  // a newer search started meanwhile
  THistoryFill fill;
  if (!fill.fill(recordClass, id, name, filter, &generation_)) return;
  fill_ = std::move(fill);
  // Kept for showRowsAgain, which must repeat the search with the filter it was made with, even if
  // the check boxes have been changed since.
  filter_ = filter;
  HistoryInfoPanel->hide();
  showRows();
}

void TFrameHistory::showRowsAgain() {
  // The action texts, "(deleted)" and the like are phrases written into the
  // cells when the lines are read.
  if (fill_.linesRead == 0) return;
  // The line is remembered by its tag and not by its row, since the new read may place it
  // elsewhere.
  const int32_t tag = currentTag();
  const int scrolled = HistoryGrid->verticalScrollBar()->value();
  THistoryFill fill;
  if (!fill.fill(fill_.recordClass, fill_.id, fill_.name, filter_, &generation_)) return;
  // The new fill is complete at this point. The grid drops its rows before fill_ is exchanged
  // beneath the model.
  emptyGrid();
  fill_ = std::move(fill);
  HistoryNoResultsPanel->hide();
  showRows();
  if (tag == 0) return;
  for (int row = 1; row < HistoryGrid->RowCount(); ++row)
    if (int32_t(HistoryGrid->Objects(0, row)) == tag) {
      // showRows has moved to the last line, and setting the row may scroll as well, so the old
      // scroll position is put back after both.
      HistoryGrid->setRow(row);
      HistoryGrid->verticalScrollBar()->setValue(scrolled);
      HistoryGridClick();
      break;
    }
}

// Expects fill_ to be in place. With no lines read there is no search to show and the grid stays
// as it was.
void TFrameHistory::showRows() {
  if (fill_.linesRead == 0) return;
  const int32_t n = int32_t(fill_.rows.size());
  // An empty result still shows one empty row beneath the header.
  HistoryGrid->rowsModel()->beginRowsChange();
  // Header plus lines: 5 lines give 6 rows, none gives 2.
  HistoryGrid->rowsModel()->endRowsChange(std::max(2, n + 1));
  HistoryPrintBtn->setEnabled(n > 0);
  if (n == 0) {
    columnsSized_ = false;
    spreadColumns();
    HistoryGrid->horizontalScrollBar()->setValue(0);
    showCenteredInfoLabel(HistoryNoResultsPanel, own(7), HistoryGrid);
    return;
  }
  const THistoryGridModel *rows = HistoryGrid->rowsModel();
  autoSizeViewColumns(HistoryGrid, rows->rowCount(),
                      [rows](int col, int row) { return rows->cellText(col, row); }, true, 300);
  // From here on layoutColumns keeps these widths until emptyGrid or an empty result returns to
  // the even split.
  columnsSized_ = true;
  // With the header in row 0, n is both the number of lines and the row of the last one.
  HistoryGrid->setRow(n);
  HistoryGrid->scrollToBottom();
  HistoryGridClick();
}

// No current row (-1), the header and emptied rows all give 0, so callers need to test just this
// one value.
int32_t TFrameHistory::currentTag() const {
  const int row = HistoryGrid->currentRow();
  return row >= 1 ? int32_t(HistoryGrid->Objects(0, row)) : 0;
}

void TFrameHistory::HistoryGridClick() {
  const THistoryLineCommands c = historyLineCommands(currentTag());
  GotoKeyBtn->setEnabled(c.gotoKey);
  ReturnBtn->setEnabled(c.ret);
  GotoPersonBtn->setEnabled(c.gotoPerson);
}

// Called just before the menu opens, when the current row is settled. Entries that do not suit the
// line are hidden, not greyed out.
void TFrameHistory::GridPopupPopup() {
  const THistoryLineCommands c = historyLineCommands(currentTag());
  ShowSig1->setVisible(c.showSignature);
  ShowBeleg1->setVisible(c.showReceipt);
  TimeBack1->setVisible(historyLineMoment(currentTag()) > 0);
  Delete1->setText(toQ(own(16)));
}

void TFrameHistory::HistNameComboDropDown() {
  const uint8_t cls = selectedClass();
  // Clearing the combo also wipes its edit field, so the typed text is saved first and put back at
  // the end.
  const QString typed = HistNameCombo->currentText();
  HistNameCombo->clear();
  if (cls == 0 || !DB) return;
  // The caller owns the list returned here; the unique_ptr frees it.
  std::unique_ptr<TItemList> ids(DB->newIdListOfClass(cls));
  std::vector<std::string> names;
  std::string text;
  for (int64_t id : *ids) {
    DB->getDisplayText(text, id);
    names.push_back(text);
  }
  std::sort(names.begin(), names.end());
  // unique removes only neighbouring duplicates and relies on the sort above. Records sharing a
  // name appear once here; SeekBtnClick asks which one is meant if the search finds several.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string &n : names) HistNameCombo->addItem(toQ(n));
  // If the typed text is in the list, its entry is selected. Otherwise findText gives -1 and the
  // text goes back into the field as free input.
  HistNameCombo->setCurrentIndex(HistNameCombo->findText(typed));
  if (HistNameCombo->currentIndex() < 0) HistNameCombo->setEditText(typed);
}

void TFrameHistory::KennComboDropDown() {
  const QString typed = KennCombo->currentText();
  KennCombo->clear();
  const std::string name = trimStr(fromQ(HistNameCombo->currentText()));
  if (selectedClass() == 4 && !name.empty()) {
    TStringList found;
    collectJournalItemNames(4, name, &found);
    // Engravings are offered only when the name leads to exactly one key. With none or several
    // matches the list stays empty, but an engraving can still be typed.
    if (found.Count() == 1) {
      // The list carries the key's id in the slot meant for an object pointer, so it is converted
      // back and never dereferenced.
      const int64_t key = int64_t(reinterpret_cast<intptr_t>(found.Objects(0)));
      TStringList engravings;
      listKeyEngravings(key, &engravings);
      collectCopyIds(key, &engravings);
      QStringList items;
      for (int32_t i = 0; i < engravings.Count(); ++i) items << toQ(engravings.Strings(i));
      items.sort();
      KennCombo->addItems(items);
    }
  }
  KennCombo->setEditText(typed);
}

// Reads the journal line afresh by its tag and takes the ids from it, not from the texts in the
// cells. Without a current line the tag is 0, the line stays empty and the error message appears.
// ReturnBtnClick comes here with mode 3, GotoKeyBtnClick with 0.
void TFrameHistory::gotoKey(int32_t mode) {
  const int32_t tag = currentTag();
  std::string line;
  if (tag > 0) getActionJournalLine(line, tag);
  TJournalLineRec lineInfo;
  if (line.empty() || !readHistoryLineInfo(line, lineInfo)) {
    uiHooks().showMessage(TMsgKind::Error, "", own(20));
    return;
  }
  if (lineInfo.item.recordClass != 4) return;
  const int32_t result = gotoKeyAndHolderRow(lineInfo.item.id, lineInfo.partner.id, "", mode);
  // Result 2 has its own message when returning. In other cases the keys page is asked whether it
  // now shows the wanted key, and the user is told if it does not.
  if (mode == 3 && result == 2) info(own(26));
  else if (!FrameKeys || FrameKeys->currentKeyId() != lineInfo.item.id) info(own(25));
}

void TFrameHistory::GotoKeyBtnClick() { gotoKey(0); }
void TFrameHistory::ReturnBtnClick() { gotoKey(3); }

void TFrameHistory::GotoPersonBtnClick() {
  const int32_t tag = currentTag();
  std::string line;
  if (tag > 0) getActionJournalLine(line, tag);
  TJournalLineRec lineInfo;
  if (line.empty() || !readHistoryLineInfo(line, lineInfo)) {
    uiHooks().showMessage(TMsgKind::Error, "", own(20));
    return;
  }
  // The person can stand on either side of the entry. A line with a key (class 4) as item and a
  // person (class 5) as partner leads to the partner; if neither side is a person, nothing
  // happens.
  const int64_t id = lineInfo.item.recordClass == 5 ? lineInfo.item.id
                     : lineInfo.partner.recordClass == 5 ? lineInfo.partner.id
                                                         : 0;
  if (id != 0) gotoRecord(id, true);
}

void TFrameHistory::ShowBeleg1Click() { openHistoryReceipt(currentTag()); }

void TFrameHistory::ShowSig1Click() {
  const std::string text = historySignatureText(currentTag());
  if (!text.empty()) info(text);
}

void TFrameHistory::ShowDetails1Click() {
  const std::string text = historyDocumentNumberText(currentTag());
  if (!text.empty()) info(text);
}

void TFrameHistory::Delete1Click() {
  std::vector<int32_t> marked;
  const QModelIndexList rows = HistoryGrid->selectionModel()->selectedRows();
  std::vector<int> indexes;
  for (const QModelIndex &index : rows)
    if (index.row() >= 1) indexes.push_back(index.row());
  // Without a selected line the current row is taken; the header is left out in both cases.
  if (indexes.empty() && HistoryGrid->currentRow() >= 1) indexes.push_back(HistoryGrid->currentRow());
  std::sort(indexes.begin(), indexes.end());
  for (int row : indexes) marked.push_back(int32_t(HistoryGrid->Objects(0, row)));
  THistoryDeletion result;
  // When the deletion returns false, the rows shown stay untouched.
  if (!deleteHistoryRows(marked, result)) return;
  // The emptied lines stay in the grid as empty rows.
  for (int row : indexes) {
    const int32_t tag = int32_t(HistoryGrid->Objects(0, row));
    // Only rows whose tags came back in the result are blanked; other marked rows keep their
    // contents. As no row is removed, the collected row numbers stay valid throughout the loop.
    if (tag == 0 || std::find(result.tags.begin(), result.tags.end(), tag) == result.tags.end()) continue;
    // Grid row 1 is fill_.rows[0]. The model reads this same entry, so changing it and announcing
    // the row is enough.
    THistoryRow &emptied = fill_.rows[size_t(row) - 1];
    emptied.cells = {};
    emptied.tag = 0;
    HistoryGrid->rowsModel()->rowChanged(row);
  }
  // An emptied row offers no command of a line.
  HistoryGridClick();
}

// Travels straight to the moment of the current line; a line without one is ignored.
// TimeBackBtnClick asks for the moment first and also works without a line.
void TFrameHistory::TimeBack1Click() {
  const int32_t tag = currentTag();
  const double moment = historyLineMoment(tag);
  if (moment <= 0) return;
  startHistoryTimeTravel(moment, historyLineItems(tag), historyLineUtcMoment(tag));
}

void TFrameHistory::TimeBackBtnClick() {
  const int32_t tag = currentTag();
  double moment = historyLineMoment(tag);
  if (!chooseTimeTravelMoment(this, moment)) return;
  startHistoryTimeTravel(moment, historyLineItems(tag), historyLineUtcMoment(tag));
}

// localMoment serves as suggestion and result. It is changed only when the dialog is accepted, so
// a caller that gets false still has its old value.
bool chooseTimeTravelMoment(QWidget *parent, double &localMoment) {
  QDialog dialog(parent);
  dialog.setObjectName("TimeBackForm");
  dialog.setWindowTitle(toQ(UnitVT100::phraseText(108)));
  auto *layout = new QVBoxLayout(&dialog);
  auto *row = new QHBoxLayout();
  auto *label = new QLabel(toQ(own(34)), &dialog);
  label->setObjectName("TimeBackLabel");
  auto *edit = new QDateTimeEdit(&dialog);
  edit->setObjectName("TimeBackEdit");
  edit->setCalendarPopup(true);
  // The program's date order and separator, as in every other date field
  // (not the toolkit's locale, which may name the month in another
  // language), with the whole year and the seconds.
  const QString separator(QChar::fromLatin1(dateSeparator));
  // With order 'D' and a dot as separator this gives "dd.MM.yyyy". Orders other than 'D' and 'M'
  // use the fixed form with hyphens.
  const QString dateFormat = dateOrder == 'D'   ? "dd" + separator + "MM" + separator + "yyyy"
                             : dateOrder == 'M' ? "MM" + separator + "dd" + separator + "yyyy"
                                                : QString("yyyy-MM-dd");
  edit->setDisplayFormat(dateFormat + " HH:mm:ss");
  // Its calendar names months and days in the program's language, as the
  // rest of the window speaks it, not in the system's.
  const QLocale locale = toolkitLocale(getCurrentLanguage());
  edit->setLocale(locale);
  // The calendar exists only because setCalendarPopup(true) was called before; without it
  // calendarWidget() returns null.
  edit->calendarWidget()->setLocale(locale);
  label->setBuddy(edit);
  auto toQt = [](double moment) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    decodeDate(moment, y, mo, d);
    decodeTime(moment, h, mi, sec, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, sec));
  };
  // Read once, so the upper limit and the suggested value rest on the same instant.
  const double now = sysNow();
  edit->setMaximumDateTime(toQt(now));
  // A moment of 0 (no line chosen) or one in the future is replaced by the present.
  edit->setDateTime(toQt(localMoment > 0 && localMoment <= now ? localMoment : now));
  row->addWidget(label);
  row->addWidget(edit, 1);
  layout->addLayout(row);
  auto *buttons = new QDialogButtonBox(&dialog);
  buttons->setObjectName("TimeBackButtons");
  // The buttons speak the language in force, as the title does.
  const auto caption = [](int32_t kind) { return toQ(translateText(getBitBtnKindCaption(kind), lngGerman).text); };
  QPushButton *ok = buttons->addButton(caption(1), QDialogButtonBox::AcceptRole);
  ok->setObjectName("OkBtn");
  ok->setDefault(true);
  buttons->addButton(caption(2), QDialogButtonBox::RejectRole)->setObjectName("CancelBtn");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QDateTime chosen = edit->dateTime();
  const QDate date = chosen.date();
  const QTime time = chosen.time();
  // The field ends at whole seconds. With 999 milliseconds added, choosing 14:30:05 means
  // 14:30:05.999, so what happened within that second still lies before the moment.
  localMoment = encodeDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), 999);
  return true;
}

void TFrameHistory::ExportBtnClick() {
  // A user without this right gets neither a file nor a message.
  if (userAuth && userAuth->isForbidden(11)) return;
  exportGridList(HistoryGrid->model(), this);
}

void TFrameHistory::printList() {
  printGridList(HistoryGrid->model());
}

QWidget *createFrameHistory(QWidget *owner) { return new TFrameHistory(owner); }

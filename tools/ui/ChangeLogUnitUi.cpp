/*
 * Shows one month of logged changes in a grid and returns the record the user wants to jump to.
 * The form and its model both borrow the caller's TChangeLog for the length of one
 * runChangeLogWindow call: prepare sets the two pointers, and they are cleared after exec.
 * Buttons, check box and popup change the month, filters or line mode in the log, and fillGrid
 * then has the log rebuild its rows and resets the model. Since the model reads the log's rows
 * directly, a reset must follow each rebuild.
 */
#include "tools/ui/ChangeLogUnitUi.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "tools/ChangeLogUnit.h"

QPointer<TChangeLogForm> changeLogForm;

// A valid parent means a cell is asked for children, and a flat table has none. Without a log,
// before prepare and after runChangeLogWindow, the model is empty as well.
int TChangeLogModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() || !log ? 0 : int(log->rows.size());
}

int TChangeLogModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() || !log ? 0 : log->columnCount;
}

QVariant TChangeLogModel::data(const QModelIndex &index, int role) const {
  if (!log || !index.isValid() || size_t(index.row()) >= log->rows.size()) return QVariant();
  const TChangeLogRow &row = log->rows[size_t(index.row())];
  if (role == Qt::DisplayRole) {
    // A row may hold fewer cells than the log has columns; a missing one shows as empty text.
    return size_t(index.column()) < row.cells.size() ? toQ(row.cells[size_t(index.column())]) : QString();
  }
  if (role == Qt::BackgroundRole) {
    const uint32_t rgb = changeLogCellColour(row.band, index.column());
    // For white no colour is given at all, so the view paints its own background there.
    if (rgb == 0xFFFFFF) return QVariant();
    return QColor(QRgb(rgb));
  }
  return QVariant();
}

QVariant TChangeLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !log || section < 0 ||
      size_t(section) >= log->titles.size())
    return QVariant();
  return toQ(log->titles[size_t(section)]);
}

TChangeLogForm::TChangeLogForm(QWidget *parent) : QDialog(parent) {
  setObjectName("ChangeLogForm");
  setWindowTitle(QString::fromUtf8(" Detailliertes Bearbeitungsprotokoll"));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QHBoxLayout();
  MonthDownBtn = new QPushButton(QString::fromUtf8("<"), this);
  MonthDownBtn->setObjectName("MonthDownBtn");
  MonthUpBtn = new QPushButton(QString::fromUtf8(">"), this);
  MonthUpBtn->setObjectName("MonthUpBtn");
  MonthLabel = new QLabel(this);
  MonthLabel->setObjectName("MonthLabel");
  SeekBtn = new QPushButton(QString::fromUtf8("Suchen"), this);
  SeekBtn->setObjectName("SeekBtn");
  TwoLinesCheck = new QCheckBox(QString::fromUtf8("vorherige Werte anzeigen (zweizeilig)"), this);
  TwoLinesCheck->setObjectName("TwoLinesCheck");
  top->addWidget(MonthDownBtn);
  top->addWidget(MonthLabel);
  top->addWidget(MonthUpBtn);
  top->addWidget(SeekBtn);
  top->addSpacing(20);
  top->addWidget(TwoLinesCheck);
  top->addStretch(1);
  layout->addLayout(top);
  NoticeLabel = new QLabel(this);
  NoticeLabel->setObjectName("NoticeLabel");
  NoticeLabel->setWordWrap(true);
  NoticeLabel->hide();
  layout->addWidget(NoticeLabel);
  Grid = new QTableView(this);
  Grid->setObjectName("Grid");
  model = new TChangeLogModel(this);
  Grid->setModel(model);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->verticalHeader()->hide();
  Grid->verticalHeader()->setDefaultSectionSize(20);
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(Grid, 1);
  // Belongs to no layout: it lies over the grid as a banner, and placeBanner has to position it by
  // hand.
  NoResultsLabel = new QLabel(this);
  NoResultsLabel->setObjectName("NoResultsLabel");
  NoResultsLabel->setAlignment(Qt::AlignCenter);
  NoResultsLabel->setAutoFillBackground(true);
  NoResultsLabel->hide();
  auto *foot = new QHBoxLayout();
  ExportBtn = new QPushButton(QString::fromUtf8("Exportieren"), this);
  ExportBtn->setObjectName("ExportBtn");
  ExportBtn->setToolTip(QString::fromUtf8("Exportieren als CSV"));
  GotoBtn = new QPushButton(QString::fromUtf8("Datensatz aufrufen"), this);
  GotoBtn->setObjectName("GotoBtn");
  // Stays disabled until a row with a record is current, because its click accepts the dialog and
  // so returns that record.
  GotoBtn->setEnabled(false);
  CloseBtn = new QPushButton(QString::fromUtf8("Schließen"), this);
  CloseBtn->setObjectName("CloseBtn");
  foot->addWidget(ExportBtn);
  foot->addStretch(1);
  foot->addWidget(GotoBtn);
  foot->addWidget(CloseBtn);
  layout->addLayout(foot);
  GridPopup = new QMenu(this);
  GridPopup->setObjectName("GridPopup");
  OnlyThisUser1 = GridPopup->addAction(QString::fromUtf8("nur dieser Benutzer"));
  OnlyThisUser1->setObjectName("OnlyThisUser1");
  AllUsers1 = GridPopup->addAction(QString::fromUtf8("alle Benutzer"));
  AllUsers1->setObjectName("AllUsers1");
  GridPopup->addSeparator();
  OnlyThisDataset1 = GridPopup->addAction(QString::fromUtf8("nur dieser Datensatz"));
  OnlyThisDataset1->setObjectName("OnlyThisDataset1");
  AllDatasets1 = GridPopup->addAction(QString::fromUtf8("alle Datensätze"));
  AllDatasets1->setObjectName("AllDatasets1");

  connect(MonthDownBtn, &QPushButton::clicked, this, [this] { MonthUpDownClick(-1); });
  connect(MonthUpBtn, &QPushButton::clicked, this, [this] { MonthUpDownClick(+1); });
  connect(SeekBtn, &QPushButton::clicked, this, &TChangeLogForm::SeekBtnClick);
  // toggled also fires when code sets the box, which is why prepare blocks the signals around its
  // setChecked.
  connect(TwoLinesCheck, &QCheckBox::toggled, this, [this] { fillGrid(); });
  connect(ExportBtn, &QPushButton::clicked, this, &TChangeLogForm::ExportBtnClick);
  connect(GotoBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Grid, &QTableView::clicked, this, [this] { GridClick(); });
  connect(Grid, &QTableView::doubleClicked, this, [this] { GridDblClick(); });
  connect(Grid, &QTableView::customContextMenuRequested, this, [this](const QPoint &pos) {
    const int row = Grid->rowAt(pos.y());
    // selectRow also moves the current index, which the popup captions and the filter actions
    // read. Below the last row rowAt gives -1 and the current row stays as it was.
    if (row >= 0) Grid->selectRow(row);
    GridPopupPopup();
    GridPopup->exec(Grid->viewport()->mapToGlobal(pos));
  });
  connect(OnlyThisUser1, &QAction::triggered, this, [this] {
    const int row = Grid->currentIndex().row();
    // The id has to be taken before fillGrid, which rebuilds the rows this index points into.
    if (log && row >= 0) log->userFilter = log->rows[size_t(row)].userId;
    fillGrid();
  });
  connect(AllUsers1, &QAction::triggered, this, [this] {
    // 0 stands for no filter, here and in recordFilter.
    if (log) log->userFilter = 0;
    fillGrid();
  });
  connect(OnlyThisDataset1, &QAction::triggered, this, [this] {
    const int row = Grid->currentIndex().row();
    if (log && row >= 0) log->recordFilter = log->rows[size_t(row)].recordId;
    fillGrid();
  });
  connect(AllDatasets1, &QAction::triggered, this, [this] {
    if (log) log->recordFilter = 0;
    fillGrid();
  });
  resize(980, 560);
  translateForm(this);
}

void TChangeLogForm::prepare(TChangeLog &changeLog) {
  log = &changeLog;
  model->log = log;
  // Otherwise a changed tick would run fillGrid at once, before the month label and the model are
  // up to date, and a second time below.
  TwoLinesCheck->blockSignals(true);
  TwoLinesCheck->setChecked(log->twoLines);
  TwoLinesCheck->blockSignals(false);
  MonthLabel->setText(toQ(log->monthLabel()));
  // The reset drops the current index of the last showing. fillGrid then remembers no record and
  // cannot reselect one by a row number that belonged to another log.
  model->reset();
  fillGrid();
}

void TChangeLogForm::MonthUpDownClick(int delta) {
  if (!log) return;
  // Only the month and its label move here; the grid keeps the old rows until SeekBtnClick loads
  // the new month, so several steps cost one load.
  log->stepMonth(delta);
  MonthLabel->setText(toQ(log->monthLabel()));
}

void TChangeLogForm::SeekBtnClick() {
  if (!log) return;
  // Disabled for the whole load, so that a click handled while messages are processed cannot start
  // a second one.
  SeekBtn->setEnabled(false);
  processMessagesCounted();
  log->loadMonth();
  MonthLabel->setText(toQ(log->monthLabel()));
  fillGrid();
  SeekBtn->setEnabled(true);
}

// Returns 0 when there is no log, no current row or a row outside the log's list; callers treat 0
// as "no record". It reads the log, so it must be called while the pointer is still set.
int64_t TChangeLogForm::currentRecordId() const {
  const int row = Grid->currentIndex().row();
  if (!log || row < 0 || size_t(row) >= log->rows.size()) return 0;
  return log->rows[size_t(row)].recordId;
}

void TChangeLogForm::fillGrid() {
  if (!log) return;
  // Read before log->fill() rebuilds the rows, since afterwards the same row number may mean
  // another record.
  const int64_t remembered = currentRecordId();
  GotoBtn->setEnabled(false);
  NoResultsLabel->hide();
  // Painting is held back until the rows, widths and selection fit together again.
  Grid->setUpdatesEnabled(false);
  log->twoLines = TwoLinesCheck->isChecked();
  log->fill();
  // Set from the log, already in the person's language.
  NoticeLabel->setText(toQ(log->notice()));
  NoticeLabel->setVisible(!log->notice().empty());
  model->reset();
  Grid->resizeColumnsToContents();
  // One long value would push the other columns out of view, so a column of 420 pixels is cut to
  // 300 while one of 120 keeps its width.
  for (int c = 0; c < model->columnCount(); ++c)
    if (Grid->columnWidth(c) > 300) Grid->setColumnWidth(c, 300);
  // A first row with record id 0 counts as no result, just like an empty list; the banner then
  // covers the grid.
  if (!log->rows.empty() && log->rows[0].recordId != 0) {
    int select = -1;
    // Stops at the first match: with 57 remembered and rows for the records 12, 57, 57, row 1 is
    // selected. A record that the filters have removed leaves select at -1.
    for (size_t r = 0; r < log->rows.size() && select < 0; ++r)
      if (remembered != 0 && log->rows[r].recordId == remembered) select = int(r);
    // A single row is selected even if nothing was remembered, so the jump is ready at once.
    if (select < 0 && log->rows.size() == 1) select = 0;
    if (select >= 0) {
      Grid->selectRow(select);
      GotoBtn->setEnabled(true);
    }
  } else {
    NoResultsLabel->setText(toQ(translateText("Keine entsprechenden Informationen gefunden", lngGerman).text));
    placeBanner();
    NoResultsLabel->show();
    NoResultsLabel->raise();
  }
  Grid->setUpdatesEnabled(true);
}

void TChangeLogForm::placeBanner() {
  const QRect g = Grid->geometry();
  // The height is the text's plus 16. With the grid at top 40, 400 high, and a text height of 20,
  // h is 36 and the banner starts at 40 + 182 = 222.
  const int h = NoResultsLabel->sizeHint().height() + 16;
  NoResultsLabel->setGeometry(g.left() + 2, g.top() + (g.height() - h) / 2, g.width() - 4, h);
}

void TChangeLogForm::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  if (NoResultsLabel->isVisible()) placeBanner();
}

void TChangeLogForm::GridClick() { GotoBtn->setEnabled(currentRecordId() != 0); }

void TChangeLogForm::GridDblClick() {
  // The first click of the double click has already run GridClick, so the button's state tells
  // whether this row has a record to jump to.
  if (GotoBtn->isEnabled()) accept();
}

// Runs before the menu is shown. The two "only this" actions need exactly one selected row, and
// their captions name the user and the record of the current row.
void TChangeLogForm::GridPopupPopup() {
  const int row = Grid->currentIndex().row();
  const bool one = log && row >= 0 && Grid->selectionModel()->selectedRows().size() == 1;
  OnlyThisUser1->setEnabled(one);
  OnlyThisDataset1->setEnabled(one);
  auto caption = [](QAction *action, const std::string &shown) {
    QString text = action->text();
    const int paren = text.indexOf('(');
    // Cuts off the bracket of the last showing, so names do not pile up: "nur dieser Benutzer
    // (A)" goes back to "nur dieser Benutzer" before "  (B)" is added. An empty name leaves the
    // bare caption.
    if (paren >= 0) text = text.left(paren);
    while (text.endsWith(' ')) text.chop(1);
    if (!shown.empty()) text += "  (" + toQ(shown) + ")";
    action->setText(text);
  };
  std::string user, record;
  if (log && row >= 0 && DB) {
    DB->getName(user, log->rows[size_t(row)].userId);
    DB->getDisplayText(record, log->rows[size_t(row)].recordId);
  }
  caption(OnlyThisUser1, row >= 0 ? user : std::string());
  caption(OnlyThisDataset1, row >= 0 ? record : std::string());
}

// Exports the log's current rows, thus with the filters and line mode of the last fill, below one
// header row made from the titles.
void TChangeLogForm::ExportBtnClick() {
  if (!log) return;
  TTable table;
  TTableRow *title = table.addRow();
  title->kind = rkHeader;
  for (size_t c = 0; c < log->titles.size(); ++c) title->setCellText(int32_t(c), log->titles[c]);
  for (const TChangeLogRow &row : log->rows) {
    TTableRow *r = table.addRow();
    for (size_t c = 0; c < row.cells.size(); ++c) r->setCellText(int32_t(c), row.cells[c]);
  }
  exportTableToFile(&table, 0, 0, this);
}

void TChangeLogForm::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // Minimising the window minimises the whole program instead.
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && appMainWindow &&
      appMainWindow.data() != this) {
    // This raises another state change event, but with the minimised bit cleared it fails the test
    // above and the recursion ends there.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    appMainWindow->showMinimized();
  }
}

int64_t runChangeLogWindow(TChangeLog &log) {
  if (!changeLogForm) changeLogForm = new TChangeLogForm(appMainWindow.data());
  changeLogForm->prepare(log);
  const int result = changeLogForm->exec();
  // The id must be fetched before the log pointer is cleared below, or it would be 0 for an
  // accepted row too.
  const int64_t id = result == QDialog::Accepted ? changeLogForm->currentRecordId() : 0;
  // The log belongs to the caller and may be gone after the return, while the form lives on; the
  // reset makes the grid forget its rows.
  changeLogForm->log = nullptr;
  changeLogForm->model->log = nullptr;
  changeLogForm->model->reset();
  return id;
}

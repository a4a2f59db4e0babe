/*
 * Shows a TTable in a Qt table view, with its leading fixed rows as the header, and adds row
 * marking and sorting. Two row counts meet here: the grid's methods use table rows, which include
 * the fixed rows, while Qt's indexes start after them, so fixedRows is added or subtracted at each
 * crossing. Marks live in markedRows, or, without that list, in selState, where 1 means that the
 * current row counts as marked. After a change to the table's rows refreshFromTable has to run,
 * and after a change to markedRows marksChanged, or the view and the mark bits are out of date.
 */
#include "shell/ui/TableGridUnit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/ZoomUnit.h"

// --- Model -------------------------------------------------------------------

int TTableModel::rowCount(const QModelIndex &parent) const {
  // A valid parent is a cell, and cells have no children in a table.
  if (parent.isValid()) return 0;
  // Ten table rows with one fixed row give nine. An empty table counts as one row in
  // rowCountTotal, so the view then has one blank row.
  return std::max(0, grid_->rowCountTotal() - grid_->fixedRows);
}

int TTableModel::columnCount(const QModelIndex &parent) const {
  if (parent.isValid()) return 0;
  return std::max(1, grid_->table ? grid_->table->columnCount() : 1);
}

// Takes table coordinates, fixed rows included. The callers test for null, which they get when
// there is no table.
static const TTableCell *cellOf(const TTableGrid *grid, int col, int row) {
  return grid->table ? grid->table->cellAt(col, row) : nullptr;
}

QVariant TTableModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return {};
  // From here on row is a table row: with one fixed row the first row of the view is table row 1.
  int row = index.row() + grid_->fixedRows;
  const TTableCell *cell = cellOf(grid_, index.column(), row);
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return cell && !cell->hidden ? toQ(cell->getText()) : QString();
  if (role == Qt::TextAlignmentRole && cell && (cell->type == ctInteger || cell->type == ctInt64))
    return int(Qt::AlignRight | Qt::AlignVCenter);
  // A text its column cuts (columns are sized to at most a maximum width)
  // shows whole as the cell's tip.
  if (role == Qt::ToolTipRole && cell && !cell->hidden) {
    // Measured in the same weight as it is drawn. A text of 95 in a column of 100 gets the tip,
    // since 95 + 12 is more than 100.
    const QString text = toQ(cell->getText());
    QFont font = grid_->font();
    font.setBold(cell->bold);
    if (QFontMetrics(font).horizontalAdvance(text) + 12 > grid_->columnWidth(index.column())) return text;
  }
  return {};
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // The row numbers match those of the table: with one fixed row the first section is 1.
  if (orientation == Qt::Vertical) return section + grid_->fixedRows;
  // The fixed rows form the header; several are joined line by line.
  QStringList lines;
  // A hidden or missing cell adds an empty line, so the lines of neighbouring columns stay level.
  for (int r = 0; r < grid_->fixedRows; ++r) {
    const TTableCell *cell = cellOf(grid_, section, r);
    lines << (cell && !cell->hidden ? toQ(cell->getText()) : QString());
  }
  return lines.join('\n');
}

// Cells become editable as soon as edit triggers are set on the grid; the constructor turns them
// off.
Qt::ItemFlags TTableModel::flags(const QModelIndex &index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (grid_->editTriggers() != QAbstractItemView::NoEditTriggers) f |= Qt::ItemIsEditable;
  return f;
}

// The handler is asked before the table is touched. If it clears accept, the old text stays and
// false is returned; without a handler the edit is taken.
bool TTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (role != Qt::EditRole || !grid_->table) return false;
  std::string text = fromQ(value.toString());
  int row = index.row() + grid_->fixedRows;
  bool accept = true;
  if (grid_->OnCellEdited) grid_->OnCellEdited(grid_, index.column(), row, text, accept);
  if (!accept) return false;
  grid_->table->setCellTextAt(index.column(), row, text);
  // Tells the view to show the stored text.
  emit dataChanged(index, index);
  return true;
}

// --- Drawing -----------------------------------------------------------------

QColor gridRowBackground(int32_t row, bool marked) {
  // A mark wins over the stripes.
  if (marked) return bgrColor(0xC56A31);
  // Counts table rows: with one fixed row the first row of data is row 1 and white, the next one
  // tinted.
  return row % 2 == 1 ? QColor(Qt::white) : bgrColor(0xF0FFE8);
}

// Draws the whole cell itself and ignores the selection state in the option. What looks selected
// is decided by isRowMarked alone, so Qt's own selection and the marks can differ without showing
// it.
void TTableGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const {
  int row = index.row() + grid_->fixedRows;
  int col = index.column();
  painter->save();
  QColor foreground = Qt::black;
  if (col >= grid_->fixedCols) {
    const bool marked = grid_->isRowMarked(row);
    if (marked) foreground = Qt::white;
    painter->fillRect(option.rect, gridRowBackground(row, marked));
  } else {
    painter->fillRect(option.rect, option.palette.button());
  }
  const TTableCell *cell = cellOf(grid_, col, row);
  if (cell && !cell->hidden) {
    // Text keeps 6 pixels from the left and 4 from the top; numbers are moved in by 6 on the right
    // as well, so they don't touch the next column.
    QRect r = option.rect.adjusted(6, 4, 0, 0);
    int align = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    if (cell->type == ctInteger || cell->type == ctInt64) {
      align = Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine;
      r.setRight(r.right() - 6);
    }
    QFont f = option.font;
    f.setBold(cell->bold);
    painter->setFont(f);
    painter->setPen(foreground);
    drawTabbedText(painter, r, align, toQ(cell->getText()));
  }
  painter->restore();
}

// --- Grid --------------------------------------------------------------------

TTableModel::TTableModel(TTableGrid *grid) : QAbstractTableModel(grid), grid_(grid) {}

// Starts with an empty table of its own, which setTable can replace later.
TTableGrid::TTableGrid(QWidget *parent) : QTableView(parent) {
  table = new TTable();
  ownsTable = true;
  model_ = new TTableModel(this);
  setModel(model_);
  setItemDelegate(new TTableGridDelegate(this));
  // A view doesn't take ownership of its delegate, so the parent is what gets it deleted with the
  // grid.
  itemDelegate()->setParent(this);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize() + 4);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setSectionsClickable(true);
  // Stays hidden until refreshFromTable finds fixed rows to show in it.
  horizontalHeader()->hide();
  setWordWrap(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) { sortByColumn(col, true); });
}

TTableGrid::~TTableGrid() {
  markedRows.reset();
  // A table set without ownership is left to its owner.
  if (ownsTable) delete table;
  table = nullptr;
}

int32_t TTableGrid::rowCountTotal() const { return std::max(1, table ? table->count() : 0); }

int32_t TTableGrid::currentRow() const {
  QModelIndex i = currentIndex();
  return i.isValid() ? i.row() + fixedRows : -1;
}

void TTableGrid::setCurrentRow(int32_t row) {
  // Rows outside the data, fixed rows included, are ignored and the current row stays.
  if (row < fixedRows || row >= rowCountTotal()) return;
  // Keeps the current column; without a current cell the column is -1 and becomes 0.
  QModelIndex i = model_->index(row - fixedRows, std::max(0, currentIndex().column()));
  setCurrentIndex(i);
  selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Gives a table row, or -1 beside the rows. Just the height of the point counts.
int32_t TTableGrid::rowAt(const QPoint &pos) const {
  int r = QTableView::rowAt(pos.y());
  return r < 0 ? -1 : r + fixedRows;
}

void TTableGrid::setTable(TTable *newTable, bool owns, bool freeOld) {
  // For the same table just the ownership changes. Going on would free the very table that was
  // passed in.
  if (newTable == table) {
    ownsTable = owns;
    return;
  }
  // The marks are row numbers of the old table and mean nothing in the new one.
  markedRows.reset();
  selState = 0;
  if (freeOld && ownsTable) delete table;
  table = newTable;
  ownsTable = owns;
  refreshFromTable(false);
}

void TTableGrid::clearTable(bool alsoTitle) {
  markedRows.reset();
  selState = 0;
  if (table) table->clear(alsoTitle);
  refreshFromTable(false);
}

// Brings the grid in line with the table after its rows or columns have changed.
void TTableGrid::refreshFromTable(bool autoSize) {
  int rows = rowCountTotal();
  int cols = std::max(1, table ? table->columnCount() : 1);
  // A table may ask for more fixed rows than it has: two fixed rows with a single row present give
  // one.
  fixedRows = std::min(table ? table->fixedRowCount : 0, rows);
  fixedCols = std::min(table ? table->fixedColCount : 0, cols);
  // The mark bits take on the new row count before the model reset makes the view ask for rows.
  marksChanged();
  model_->reset();
  horizontalHeader()->setVisible(fixedRows > 0);
  // Comes after the reset, because the header must know the new columns before their widths can be
  // set.
  if (autoSize) autoSizeColumns(true, 300);
  viewport()->update();
}

namespace {
// Text widths for column sizing, fast enough for every row of a large table:
// texts of Latin, Greek and Cyrillic characters add up cached character advances (kerning only
// narrows them, and the column keeps its padding); other texts are measured
// whole.
class TWidthMeter {
 public:
  // One slot for each character below 0x590; -1 means not measured yet.
  explicit TWidthMeter(const QFont &font) : fm_(font), advance_(0x590, -1) {}
  int width(const std::string &utf8) {
    QString text = toQ(utf8);
    int w = 0;
    for (QChar ch : text) {
      char16_t c = ch.unicode();
      // Combining marks and the scripts from Hebrew on need shaping.
      if (c >= 0x590 || (c >= 0x300 && c < 0x370)) return fm_.horizontalAdvance(text);
      if (advance_[c] < 0) advance_[c] = fm_.horizontalAdvance(ch);
      w += advance_[c];
    }
    return w;
  }

 private:
  QFontMetrics fm_;
  std::vector<int> advance_;
};
}  // namespace

// Fits the columns to their widest text, header rows included. Without a parent widget or a table
// nothing is sized.
void TTableGrid::autoSizeColumns(bool fitToWidth, int maxWidth) {
  if (!parentWidget() || !table) return;
  QFont boldFont = font();
  boldFont.setBold(true);
  TWidthMeter plain(font()), bold(boldFont);
  int padding = zoomX(12), limit = zoomX(maxWidth);
  int cols = model_->columnCount();
  int sum = 0;
  std::string text;
  for (int c = 0; c < cols; ++c) {
    int width = 0;
    // Stops reading a column once the limit is reached, since further rows couldn't change the
    // result.
    for (int r = 0; r < table->count() && width < limit; ++r) {
      const TTableCell *cell = table->cellAt(c, r);
      if (!cell || cell->hidden) continue;
      cell->getText(text);
      int w = cell->bold ? bold.width(text) : plain.width(text);
      // Bold text gets an eighth more: 80 becomes 90.
      if (cell->bold) w += w / 8;
      width = std::max(width, w);
    }
    if (width > limit) width = limit;
    // The padding comes on top of the limit: with a limit of 300 and a padding of 12 a text of 400
    // gets a column of 312.
    setColumnWidth(c, width + padding);
    sum += columnWidth(c);  // the header may hold a column to its smallest width
  }
  if (fitToWidth) {
    // Space left over goes to the last column; if there is none the widths stay as they are.
    const int extra = widthLeftBesideColumns(this, sum);
    if (extra >= 1) setColumnWidth(cols - 1, columnWidth(cols - 1) + extra);
  }
}

// Rebuilds one flag per table row from markedRows, so painting a cell needs no search through the
// list. Row numbers outside the table are skipped.
void TTableGrid::marksChanged() {
  markBits_.assign(static_cast<size_t>(rowCountTotal()), 0);
  if (markedRows)
    for (int i = 0; i < markedRows->count(); ++i) {
      int r = markedRows->get(i);
      if (r >= 0 && r < static_cast<int>(markBits_.size())) markBits_[static_cast<size_t>(r)] = 1;
    }
  viewport()->update();
}

// Marks the rows after the fixed ones: 1 to 9 for ten rows with one fixed.
void TTableGrid::markAllRows() {
  markedRows = std::make_unique<TIntegerList>();
  markedRows->setCapacity(std::max(0, rowCountTotal() - fixedRows));
  for (int r = fixedRows; r < rowCountTotal(); ++r) markedRows->add(r);
  selState = 1;
  marksChanged();
}

void TTableGrid::clearMarks() {
  // With nothing marked there is no need to rebuild the flags or repaint.
  if (selState == 0 && !(markedRows && markedRows->count() > 0)) return;
  selState = 0;
  markedRows.reset();
  marksChanged();
}

bool TTableGrid::isRowMarked(int32_t row) const {
  // Where a list exists it alone decides, even an empty one; the current row counts just without
  // it.
  if (markedRows) return row >= 0 && row < static_cast<int>(markBits_.size()) && markBits_[static_cast<size_t>(row)];
  if (selState == 1) return row == currentRow();
  return false;
}

int32_t TTableGrid::currentMarkedRow() const { return selState == 1 ? currentRow() : -1; }

// Returns table rows, or null when nothing is marked. The caller gets its own copy, which later
// clicks don't change.
std::unique_ptr<TIntegerList> TTableGrid::getSelectedRows() const {
  if (markedRows) {
    if (markedRows->count() == 0) return nullptr;
    auto copy = std::make_unique<TIntegerList>();
    copy->addList(markedRows.get());
    return copy;
  }
  int r = currentMarkedRow();
  if (r < 0) return nullptr;
  auto one = std::make_unique<TIntegerList>();
  one->add(r);
  return one;
}

void TTableGrid::deleteRows(const TIntegerList *rows) {
  if (!rows || rows->count() == 0 || !table) return;
  // This frees markedRows, so the list passed in must not be the grid's own; a copy from
  // getSelectedRows will do.
  clearMarks();
  table->deleteRowsAt(rows);
  refreshFromTable(false);
}

// Replaces the earlier marks with the rows between both ends, in either order: 7 and 3 mark 3 to
// 7. Ends in the fixed rows move to the first data row.
void TTableGrid::markRange(int32_t from, int32_t to) {
  if (!markedRows) markedRows = std::make_unique<TIntegerList>();
  markedRows->clear();
  from = std::max(from, fixedRows);
  to = std::max(to, fixedRows);
  if (from > to) std::swap(from, to);
  for (int r = from; r <= to; ++r) markedRows->add(r);
  marksChanged();
}

void TTableGrid::toggleMark(int32_t row) {
  if (!markedRows) markedRows = std::make_unique<TIntegerList>();
  // The first row marked this way joins the current one: with row 3 current, a click on 5 marks 3
  // and 5, while a click on 3 adds and removes it and leaves nothing.
  if (markedRows->count() == 0 && currentRow() >= 0) markedRows->add(currentRow());
  if (markedRows->indexOf(row) >= 0) markedRows->remove(row);
  else markedRows->add(row);
  if (markedRows->count() == 0) {
    markedRows.reset();
    // The value 2 lasts until the mouse is released, where it becomes 0; with 0 here the release
    // would mark the current row again.
    selState = 2;
  }
  marksChanged();
}

// Makes the row current but leaves selState at 0. It shows as marked when mouseReleaseEvent sets
// the state to 1.
void TTableGrid::selectSingleRow(int32_t row) {
  clearMarks();
  if (row >= fixedRows && row < rowCountTotal()) setCurrentRow(row);
}

void TTableGrid::mousePressEvent(QMouseEvent *event) {
  int row = rowAt(event->position().toPoint());
  // Remembered for the release, which may happen elsewhere. Beside the rows the value is -1 and
  // this is false.
  pressedOnData_ = row >= fixedRows;
  if (row < 0 || row < fixedRows) return QTableView::mousePressEvent(event);
  Qt::KeyboardModifiers mods = event->modifiers();
  if (rangeSelect && (mods & Qt::ShiftModifier)) {
    // Starts at the current row, or at the clicked one if there is none. The base class isn't
    // called, so the current row stays and a further Shift click extends from the same start.
    markRange(currentRow() < 0 ? row : currentRow(), row);
    event->accept();
    return;
  }
  if (rangeSelect && (mods & Qt::ControlModifier)) {
    toggleMark(row);
    event->accept();
    return;
  }
  selectSingleRow(row);
  QTableView::mousePressEvent(event);
  // Repaints the whole view, as the rows that have just lost their marks lie anywhere in it.
  viewport()->update();
}

void TTableGrid::mouseReleaseEvent(QMouseEvent *event) {
  QTableView::mouseReleaseEvent(event);
  // The click on a row: nothing marked becomes the current row; a
  // just-removed last mark becomes nothing. A click beside the rows marks
  // nothing.
  if (!pressedOnData_) return;
  pressedOnData_ = false;
  if (selState == 0) selState = 1;
  else if (selState == 2) selState = 0;
  viewport()->update();
  // Sent after the state is settled, so a receiver that asks for the selected rows gets the new
  // ones.
  emit rowClicked();
}

// Sorts the data rows by a column, or reverses them if they are already in ascending order and
// allowReverse is set. Repeated clicks on a header so switch between both directions.
void TTableGrid::sortByColumn(int32_t column, bool allowReverse) {
  if (!table || column < 0 || column >= model_->columnCount()) return;
  // Header and footer rows keep their places; first is the first row compared and last the one
  // after the end.
  int32_t first = std::max(table->headerRowCount(), fixedRows);
  int32_t last = table->count() - table->footerRowCount();  // exclusive
  table->buildSortKeys(column, false, false);
  bool ascending = true;
  // Compares neighbours and stops at the first step down. The keys 1, 2, 2 count as ascending, and
  // so does a single row.
  for (int32_t r = first + 1; r < last && ascending; ++r)
    if (table->row(r)->sortKey < table->row(r - 1)->sortKey) ascending = false;
  bool reverse = allowReverse && ascending;
  if (!ascending) table->sortRows();
  if (reverse) {
    // Equal keys keep their relative order reversed as a whole, like a
    // second click on the same header in a plain grid.
    for (int32_t a = first, b = last - 1; a < b; ++a, --b) table->exchange(a, b);
  }
  // The marks are row numbers, which now stand for other rows.
  markedRows.reset();
  selState = 0;
  marksChanged();
  model_->reset();
}

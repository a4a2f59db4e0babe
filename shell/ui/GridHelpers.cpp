/*
 * Backs the program's grids: a table view whose leading rows and columns stay put while the body
 * scrolls, a string grid built on it, and routines that size, sort, reshape and fill such grids.
 * Fixed cells are ordinary model cells; painting, hit testing, scrolling and mouse handling
 * correct the base view for them, using the unscrolled header positions. The string grid keeps a
 * text and a 64-bit object per cell, and the row helpers take the object in column 0 as the row's.
 * Measuring, dragging and refitting share the last column's measured width through a property on
 * the grid.
 */
#include "shell/ui/GridHelpers.h"

#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/NumberTextUnit.h"
#include "base/TableUnit.h"
#include "base/ValueCodingUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ZoomUnit.h"

// Runs between begin-update and end-update.
namespace {
// The width autoSizeGridColumns measured for a grid's last column, before
// the column took the width left beside the others.
constexpr const char *kMeasuredLastColumn = "measuredLastColumnWidth";

// Painting is held back for the life of the object, so leaving the scope by an early return turns
// it on again too. The widget must not be null and must outlive the block.
struct TUpdateBlock {
  explicit TUpdateBlock(QWidget *w) : w_(w) { w_->setUpdatesEnabled(false); }
  ~TUpdateBlock() {
    w_->setUpdatesEnabled(true);
    w_->update();
  }
  QWidget *w_;
};
}  // namespace

TStringGrid::TStringGrid(QWidget *parent) : TFixedCellsView<QTableWidget>(parent) {
  setUpGridLook();
  setColumnCount(5);
  // This is the grid's own setRowCount, which also styles the fixed cells, so it comes after the
  // column count is set.
  setRowCount(5);
}

// --- Fixed rows and columns ------------------------------------------------------
//
// The fixed rows are the model's rows 0 .. FixedRows-1 and stay there; the
// view scrolls them away with the body like any row, so they are painted
// again at their unscrolled place (sectionPosition) over whatever body rows
// lie beneath, and every position below the band counts as the body's.

template <class TView>
int TFixedCellsView<TView>::fixedRowsHeight() const {
  // The band ends where its last row ends: two fixed rows of 22 pixels give 22 + 22 = 44.
  // FixedRows may exceed the rows of the model, hence the smaller of the two.
  const int rows = std::min(FixedRows, modelRows());
  return rows > 0 ? this->verticalHeader()->sectionPosition(rows - 1) + this->rowHeight(rows - 1) : 0;
}

template <class TView>
int TFixedCellsView<TView>::fixedColsWidth() const {
  const int cols = std::min(FixedCols, modelCols());
  return cols > 0 ? this->horizontalHeader()->sectionPosition(cols - 1) + this->columnWidth(cols - 1) : 0;
}

// Finds column and row independently of each other, each staying -1 where there is none. Inside a
// band the unscrolled positions decide, because rowAt and columnAt would name the body row or
// column that has scrolled beneath it.
template <class TView>
void TFixedCellsView<TView>::MouseToCell(int x, int y, int &col, int &row) const {
  col = -1;
  row = -1;
  if (y >= 0 && y < fixedRowsHeight()) {
    for (int r = 0; r < std::min(FixedRows, modelRows()) && row < 0; ++r) {
      const int top = this->verticalHeader()->sectionPosition(r);
      if (!this->isRowHidden(r) && y >= top && y < top + this->rowHeight(r)) row = r;
    }
  } else {
    row = this->rowAt(y);
  }
  if (x >= 0 && x < fixedColsWidth()) {
    for (int c = 0; c < std::min(FixedCols, modelCols()) && col < 0; ++c) {
      const int left = this->horizontalHeader()->sectionPosition(c);
      if (!this->isColumnHidden(c) && x >= left && x < left + this->columnWidth(c)) col = c;
    }
  } else {
    col = this->columnAt(x);
  }
}

// A position above or left of the viewport, as a drag can deliver, does not count as fixed.
template <class TView>
bool TFixedCellsView<TView>::inFixedArea(const QPoint &pos) const {
  return (pos.y() >= 0 && pos.y() < fixedRowsHeight()) || (pos.x() >= 0 && pos.x() < fixedColsWidth());
}

// Keeps whatever the view derives from a position, such as the cell under the mouse, in line with
// what is painted there.
template <class TView>
QModelIndex TFixedCellsView<TView>::indexAt(const QPoint &pos) const {
  if (!inFixedArea(pos)) return TView::indexAt(pos);
  int col = -1, row = -1;
  MouseToCell(pos.x(), pos.y(), col, row);
  return col >= 0 && row >= 0 ? this->model()->index(row, col) : QModelIndex();
}

// Only the scrolled coordinate is replaced: a fixed row still moves sideways with its column, and
// a cell in the corner has both coordinates pinned. An empty rectangle is passed on as it is.
template <class TView>
QRect TFixedCellsView<TView>::visualRect(const QModelIndex &index) const {
  QRect rect = TView::visualRect(index);
  if (!index.isValid() || rect.isEmpty()) return rect;
  if (index.row() < FixedRows) rect.moveTop(this->verticalHeader()->sectionPosition(index.row()));
  if (index.column() < FixedCols) rect.moveLeft(this->horizontalHeader()->sectionPosition(index.column()));
  return rect;
}

template <class TView>
void TFixedCellsView<TView>::scrollTo(const QModelIndex &index, QAbstractItemView::ScrollHint hint) {
  TView::scrollTo(index, hint);
  if (!index.isValid()) return;
  // The view brought the cell into its viewport; it must also come out from
  // under the fixed rows and columns (one scroll step is one row or column).
  const int height = fixedRowsHeight(), width = fixedColsWidth();
  // Fixed rows need no correction, as they are always in place. For a body row the bar goes back
  // step by step until the row's top clears the band: with a band of 22 pixels and the row at 0,
  // one step over a 22 pixel row is enough. The minimum ends the loop when there is nothing left
  // to scroll.
  if (index.row() >= FixedRows && height > 0) {
    QScrollBar *bar = this->verticalScrollBar();
    while (bar->value() > bar->minimum() && this->rowViewportPosition(index.row()) < height)
      bar->setValue(bar->value() - 1);
  }
  if (index.column() >= FixedCols && width > 0) {
    QScrollBar *bar = this->horizontalScrollBar();
    while (bar->value() > bar->minimum() && this->columnViewportPosition(index.column()) < width)
      bar->setValue(bar->value() - 1);
  }
}

template <class TView>
QModelIndex TFixedCellsView<TView>::moveCursor(QAbstractItemView::CursorAction cursorAction,
                                               Qt::KeyboardModifiers modifiers) {
  QModelIndex next = TView::moveCursor(cursorAction, modifiers);
  if (!next.isValid()) return next;
  // The keyboard moves among the data cells only (when there are any).
  int row = next.row(), col = next.column();
  // With one fixed row, a key that leads to row 0 ends on row 1. In a grid with fixed rows only,
  // the index is left alone, since clamping would point behind the last row.
  if (row < FixedRows && modelRows() > FixedRows) row = FixedRows;
  if (col < FixedCols && modelCols() > FixedCols) col = FixedCols;
  return this->model()->index(row, col);
}

template <class TView>
void TFixedCellsView<TView>::scrollContentsBy(int dx, int dy) {
  TView::scrollContentsBy(dx, dy);
  // The view moves the painted pixels and repaints only the strip uncovered;
  // the fixed cells moved with them and must be painted in place again.
  if (FixedRows > 0 || FixedCols > 0) this->viewport()->update();
}

// Draws one fixed cell through its delegate, so that it looks like any other cell, at a place the
// view itself would not give it.
template <class TView>
void TFixedCellsView<TView>::paintFixedCell(QPainter &painter, int col, int row, const QRect &rect) {
  const int gridSize = this->showGrid() ? 1 : 0;
  const QModelIndex index = this->model()->index(row, col);
  QStyleOptionViewItem option;
  this->initViewItemOption(&option);
  // The last pixel on the right and at the bottom belongs to the grid line drawn below, so the
  // delegate must not cover it.
  option.rect = rect.adjusted(0, 0, -gridSize, -gridSize);
  // A header cell shows no selection, focus or hover, whatever state the view's option carries.
  option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
  if (!(index.flags() & Qt::ItemIsEnabled)) option.state &= ~QStyle::State_Enabled;
  painter.fillRect(rect, this->palette().brush(QPalette::Base));  // hides the body scrolled beneath
  this->itemDelegateForIndex(index)->paint(&painter, option, index);
  if (gridSize) {
    const QColor color = static_cast<QRgb>(this->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
    painter.setPen(QPen(color, 0, this->gridStyle()));
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
  }
}

// The base class paints the scrolled table first, then the fixed cells go over it in three areas:
// the corner, the row band to its right and the column band below it. This order lets them cover
// the body cells beneath.
template <class TView>
void TFixedCellsView<TView>::paintEvent(QPaintEvent *event) {
  TView::paintEvent(event);
  const int rows = std::min(FixedRows, modelRows()), cols = std::min(FixedCols, modelCols());
  if (rows <= 0 && cols <= 0) return;
  const int height = fixedRowsHeight(), width = fixedColsWidth();
  const QRect area = this->viewport()->rect();
  const QRegion dirty = event->region();
  QPainter painter(this->viewport());
  auto paintIn = [&](const QRect &band, int col, int row, const QRect &cell) {
    // Clipping to the band keeps a half scrolled body column from painting into the corner, and
    // clipping to the dirty region skips cells that need no repaint.
    const QRegion clip = dirty.intersected(band.intersected(cell));
    if (clip.isEmpty()) return;
    painter.save();
    painter.setClipRegion(clip);
    paintFixedCell(painter, col, row, cell);
    painter.restore();
  };
  const QRect rowBand(width, 0, area.width() - width, height);  // fixed rows over scrolled columns
  const QRect colBand(0, height, width, area.height() - height);  // fixed columns beside scrolled rows
  const QRect corner(0, 0, width, height);
  // Starts at the first body column and row showing beyond the bands instead of walking over those
  // scrolled away. With one fixed column and column 7 now beside it, firstCol is 7; where columnAt
  // finds nothing and gives -1, it is 1.
  const int firstCol = std::max(cols, this->columnAt(width)), firstRow = std::max(rows, this->rowAt(height));
  for (int r = 0; r < rows; ++r) {
    if (this->isRowHidden(r)) continue;
    const int y = this->verticalHeader()->sectionPosition(r), h = this->rowHeight(r);
    for (int c = 0; c < cols; ++c)
      if (!this->isColumnHidden(c))
        paintIn(corner, c, r, QRect(this->horizontalHeader()->sectionPosition(c), y, this->columnWidth(c), h));
    for (int c = firstCol; c < modelCols(); ++c) {
      const int x = this->columnViewportPosition(c);
      if (x >= area.width()) break;
      if (!this->isColumnHidden(c)) paintIn(rowBand, c, r, QRect(x, y, this->columnWidth(c), h));
    }
  }
  for (int r = firstRow; r < modelRows(); ++r) {
    const int y = this->rowViewportPosition(r);
    // Rows follow each other downwards, so the first one starting below the viewport ends the
    // walk.
    if (y >= area.height()) break;
    if (this->isRowHidden(r)) continue;
    for (int c = 0; c < cols; ++c)
      if (!this->isColumnHidden(c))
        paintIn(colBand, c, r,
                QRect(this->horizontalHeader()->sectionPosition(c), y, this->columnWidth(c), this->rowHeight(r)));
  }
}

// Tells whether the mouse is on a fixed column beside a data row in a grid that selects whole
// rows, and if so gives the matching point at the left edge of the body. inBody is written only
// when the answer is true.
template <class TView>
bool TFixedCellsView<TView>::rowPointOf(const QPoint &pos, QPoint &inBody) const {
  if (this->selectionBehavior() != QAbstractItemView::SelectRows || modelCols() <= FixedCols) return false;
  const int width = fixedColsWidth();
  if (pos.x() < 0 || pos.x() >= width || pos.y() < fixedRowsHeight()) return false;
  // Below the last row or right of the last column the lookups give -1, which fails here as well,
  // so empty space is not taken for a row.
  if (this->rowAt(pos.y()) < FixedRows || this->columnAt(width) < FixedCols) return false;
  inBody = QPoint(width, pos.y());
  return true;
}

// The mouse event at the same place of the row in the first body column.
static void passOnInBody(QMouseEvent *event, const QPoint &inBody,
                         const std::function<void(QMouseEvent *)> &handle) {
  // Only the local position changes; the global one stays that of the real mouse.
  QMouseEvent moved(event->type(), QPointF(inBody), event->globalPosition(), event->button(), event->buttons(),
                    event->modifiers(), event->pointingDevice());
  handle(&moved);
  // Qt looks at the original event to decide whether the parent gets it, so the outcome for the
  // copy is carried over.
  event->setAccepted(moved.isAccepted());
}

// --- Column sizing --------------------------------------------------------------
//
// The view's own header, which would size the columns, stays hidden; the
// fixed rows take its part. A border is the first pixel right of a column
// (its grid line is the column's last pixel); the grip reaches kSizingGrip
// pixels to either side, and where two grips meet (a narrow column) the
// nearer border wins. The columns are found where the fixed rows paint
// them: the fixed columns at their unscrolled place, the body columns at
// their viewport place right of the fixed ones.

namespace {
constexpr int kSizingGrip = 4;
}  // namespace

template <class TView>
void TFixedCellsView<TView>::setColSizing(bool on) {
  colSizing_ = on;
  // The cursor changes over a border before any button is pressed.
  if (on) this->viewport()->setMouseTracking(true);
  // Switching off in the middle of a drag also ends the drag and gives the normal cursor back.
  if (!on) {
    sizedCol_ = -1;
    showSizingCursor(false);
  }
}

// Returns the column whose right border is within reach of the position, or -1. Only the fixed
// rows offer borders, so a grid without them cannot be sized with the mouse.
template <class TView>
int TFixedCellsView<TView>::colSizingBorderAt(const QPoint &pos) const {
  if (!colSizing_ || pos.y() < 0 || pos.y() >= fixedRowsHeight()) return -1;
  const QHeaderView *header = this->horizontalHeader();
  int best = -1, bestDistance = kSizingGrip;
  auto consider = [&](int c, int left) {
    // A column sized by its header's rule (the stretched last one) is not
    // the user's to size.
    if (this->isColumnHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive) return;
    const int border = left + this->columnWidth(c);
    // The two pixels touching the border both have distance 1. For a border at 50 the positions 46
    // to 53 are within the grip of 4.
    const int distance = pos.x() < border ? border - pos.x() : pos.x() - border + 1;
    // On a tie the column further right wins: with borders at 50 and 53, position 51 is 2 away
    // from both and sizes the second column.
    if (distance <= bestDistance) {
      best = c;
      bestDistance = distance;
    }
  };
  const int cols = modelCols(), fixedWidth = fixedColsWidth();
  for (int c = 0; c < std::min(FixedCols, cols); ++c) consider(c, header->sectionPosition(c));
  const int first = this->columnAt(fixedWidth);
  // No column lies right of the fixed ones, so only their borders can have matched.
  if (first < 0) return best;
  for (int c = std::max(first, FixedCols); c < cols; ++c) {
    const int left = this->columnViewportPosition(c);
    // A border is never left of its column's start, so this column and those after it are out of
    // reach.
    if (left - kSizingGrip > pos.x()) break;
    // A body column scrolled beneath the fixed ones shows no border.
    if (left + this->columnWidth(c) > fixedWidth) consider(c, left);
  }
  return best;
}

template <class TView>
int TFixedCellsView<TView>::smallestSizedColumnWidth() const {
  // Respecting the header's minimum too makes the width computed in a drag the one the column
  // really gets, which matters because mouseMoveEvent also stores it.
  return std::max(minSizedColumnWidth, this->horizontalHeader()->minimumSectionSize());
}

template <class TView>
void TFixedCellsView<TView>::showSizingCursor(bool on) {
  // Mouse moves call this all the time; the flag lets the cursor be set only when it changes.
  if (on == sizingCursor_) return;
  sizingCursor_ = on;
  if (on) this->viewport()->setCursor(Qt::SplitHCursor);
  else this->viewport()->unsetCursor();
}

// Begins a column drag if the left button went down on a border. True means the event is used up
// and the caller must do nothing more with it.
template <class TView>
bool TFixedCellsView<TView>::startColSizing(QMouseEvent *event) {
  sizedCol_ = -1;  // a drag whose release never came (a popup took the mouse) is over
  if (event->button() != Qt::LeftButton) return false;
  const QPoint pos = event->position().toPoint();
  const int col = colSizingBorderAt(pos);
  if (col < 0) return false;
  sizedCol_ = col;
  // The drag is measured from the start, not from move to move, so grabbing a border a few pixels
  // off does not make the column jump and rounding cannot add up.
  sizingFromX_ = pos.x();
  sizingFromWidth_ = this->columnWidth(col);
  // Drops an earlier press on a fixed cell, which must not turn into a click when this drag ends.
  pressedFixed_ = QPersistentModelIndex();
  fixedPress_ = false;
  showSizingCursor(true);
  event->accept();
  return true;
}

// A press, click or double click on a fixed cell never reaches the view's
// own handling (which would make the fixed row current or select the body
// row scrolled beneath it); it is told as a click on that cell. In a grid
// that selects whole rows, the fixed column beside a data row is part of
// that row: the mouse there acts as on the row's first body cell.
template <class TView>
void TFixedCellsView<TView>::mousePressEvent(QMouseEvent *event) {
  // Sizing comes first, because a border also lies within a fixed cell. The row point comes before
  // the test for the fixed area, which would otherwise swallow it.
  if (startColSizing(event)) return;
  const QPoint pos = event->position().toPoint();
  QPoint inBody;
  if (rowPointOf(pos, inBody)) {
    pressedFixed_ = QPersistentModelIndex();
    fixedPress_ = false;
    passOnInBody(event, inBody, [this](QMouseEvent *e) { TView::mousePressEvent(e); });
    return;
  }
  if (!inFixedArea(pos)) {
    pressedFixed_ = QPersistentModelIndex();
    TView::mousePressEvent(event);
    return;
  }
  pressedFixed_ = indexAt(pos);
  // Until the release, moves and the release itself are kept from the view, which never saw this
  // press.
  fixedPress_ = true;
  if (pressedFixed_.isValid()) emit this->pressed(pressedFixed_);
  event->accept();
}

template <class TView>
void TFixedCellsView<TView>::mouseMoveEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  // The button is up although no release arrived, so the drag is over and the move is handled as a
  // normal one.
  if (sizedCol_ >= 0 && !(event->buttons() & Qt::LeftButton)) sizedCol_ = -1;
  if (sizedCol_ >= 0) {
    if (sizedCol_ < modelCols()) {
      // Pressed at x 100 on a column 80 wide and moved to 130, the width becomes 80 + 130 - 100 =
      // 110. Moving far to the left stops at the smallest width.
      const int width = std::max(smallestSizedColumnWidth(), sizingFromWidth_ + pos.x() - sizingFromX_);
      this->setColumnWidth(sizedCol_, width);
      // A grid fitted to its width refits its last column from the width
      // measured for it; a width the user gave it takes that place, so a
      // resize of the window keeps it.
      if (sizedCol_ == modelCols() - 1 && this->property(kMeasuredLastColumn).isValid())
        this->setProperty(kMeasuredLastColumn, width);
    }
    event->accept();
    return;
  }
  if (colSizing_ && event->buttons() == Qt::NoButton) showSizingCursor(colSizingBorderAt(pos) >= 0);
  if (fixedPress_) {
    event->accept();
    return;
  }
  if (event->buttons() != Qt::NoButton && inFixedArea(pos)) {
    // Dragging a selection into the fixed area extends it to the first
    // body row or column there.
    const QPointF inside(std::max(pos.x(), fixedColsWidth()), std::max(pos.y(), fixedRowsHeight()));
    QMouseEvent moved(event->type(), inside, event->globalPosition(), event->button(), event->buttons(),
                      event->modifiers(), event->pointingDevice());
    TView::mouseMoveEvent(&moved);
    return;
  }
  TView::mouseMoveEvent(event);
}

template <class TView>
void TFixedCellsView<TView>::mouseReleaseEvent(QMouseEvent *event) {
  if (sizedCol_ >= 0) {
    // Another button let go during the drag is swallowed and the drag goes on.
    if (event->button() == Qt::LeftButton) {
      sizedCol_ = -1;
      // The pointer may have left the border, for example when the column stopped at its smallest
      // width, so the cursor is decided anew.
      showSizingCursor(colSizingBorderAt(event->position().toPoint()) >= 0);
    }
    event->accept();
    return;
  }
  // The release takes the same detour into the body as the press did, so the view sees both on
  // matching cells.
  if (!fixedPress_) {
    QPoint inBody;
    if (rowPointOf(event->position().toPoint(), inBody))
      passOnInBody(event, inBody, [this](QMouseEvent *e) { TView::mouseReleaseEvent(e); });
    else
      TView::mouseReleaseEvent(event);
    return;
  }
  fixedPress_ = false;
  const QModelIndex index = indexAt(event->position().toPoint());
  // As with a button, a click counts only if the left button is let go on the cell where it was
  // pressed.
  if (index.isValid() && index == pressedFixed_ && event->button() == Qt::LeftButton) emit this->clicked(index);
  pressedFixed_ = QPersistentModelIndex();
  event->accept();
}

template <class TView>
void TFixedCellsView<TView>::mouseDoubleClickEvent(QMouseEvent *event) {
  // The second press of a double click on a border sizes as the first did.
  if (startColSizing(event)) return;
  const QPoint pos = event->position().toPoint();
  QPoint inBody;
  if (rowPointOf(pos, inBody)) {
    passOnInBody(event, inBody, [this](QMouseEvent *e) { TView::mouseDoubleClickEvent(e); });
    return;
  }
  if (!inFixedArea(pos)) {
    TView::mouseDoubleClickEvent(event);
    return;
  }
  pressedFixed_ = indexAt(pos);
  // The release that follows is handled as after a single press, so on the same cell clicked comes
  // after doubleClicked.
  fixedPress_ = true;
  if (pressedFixed_.isValid() && event->button() == Qt::LeftButton) emit this->doubleClicked(pressedFixed_);
  event->accept();
}

template <class TView>
void TFixedCellsView<TView>::setUpGridLook() {
  this->horizontalHeader()->hide();
  // The hidden headers still keep the sizes and positions of the sections, which all the code for
  // fixed cells reads.
  this->verticalHeader()->hide();
  this->verticalHeader()->setDefaultSectionSize(22);
  this->setSelectionBehavior(QAbstractItemView::SelectRows);
  this->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // scrollTo relies on scrolling by item: it moves the bar by 1 and expects that to be one row or
  // column.
  this->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  this->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
}

// The members are defined in this source file, not in the header, so each base view in use must be
// instantiated here. Another base needs its own line, or linking fails.
template class TFixedCellsView<QTableWidget>;
template class TFixedCellsView<QTableView>;

void TStringGrid::setColCount(int n) {
  // A negative count is taken as 0. New columns come without the fixed look, so the styling runs
  // again after the change.
  setColumnCount(std::max(0, n));
  styleFixedCells();
}
void TStringGrid::setRowCount(int n) {
  QTableWidget::setRowCount(std::max(0, n));
  styleFixedCells();
}
void TStringGrid::setFixedRows(int n) {
  FixedRows = std::max(0, n);
  styleFixedCells();
}
void TStringGrid::setFixedCols(int n) {
  FixedCols = std::max(0, n);
  styleFixedCells();
}

// A QTableWidget has no item for a cell until one is set. This one makes it when needed and hands
// it to the grid, which owns it from then on.
static QTableWidgetItem *ensureItem(TStringGrid *g, int col, int row) {
  QTableWidgetItem *it = g->item(row, col);
  if (!it) {
    it = new QTableWidgetItem;
    g->setItem(row, col, it);
  }
  return it;
}

// A cell without an item, or outside the grid, reads as empty text.
std::string TStringGrid::Cells(int col, int row) const {
  QTableWidgetItem *it = item(row, col);
  return it ? fromQ(it->text()) : std::string();
}

void TStringGrid::setCells(int col, int row, const std::string &text) {
  if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return;
  if (QTableWidgetItem *it = item(row, col)) it->setText(toQ(text));
  // A new cell takes its text before it joins the grid: the grid hears of
  // one change, not of two.
  else setItem(row, col, new QTableWidgetItem(toQ(text)));
}

int64_t TStringGrid::Objects(int col, int row) const {
  QTableWidgetItem *it = item(row, col);
  return it ? it->data(Qt::UserRole).toLongLong() : 0;
}

void TStringGrid::setObjects(int col, int row, int64_t object) {
  if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return;
  // Stored as qlonglong under Qt::UserRole, beside the text, which is how Objects reads it back.
  ensureItem(this, col, row)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(object));
}

void TStringGrid::setRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  // Keeps the current column, but never one of the fixed ones: without a current cell, -1 becomes
  // 0 and with one fixed column 1.
  setCurrentCell(row, std::max(FixedCols, std::max(0, currentColumn())));
}

// The box around all selected ranges, columns as x and rows as y, with right and bottom inclusive.
// Separate ranges are joined, so rows between them count as inside. Without a selection all four
// sides are -1.
QRect TStringGrid::Selection() const {
  QList<QTableWidgetSelectionRange> ranges = selectedRanges();
  if (ranges.isEmpty()) return QRect(QPoint(-1, -1), QPoint(-1, -1));
  int l = INT_MAX, t = INT_MAX, r = -1, b = -1;
  for (const auto &range : ranges) {
    l = std::min(l, range.leftColumn());
    t = std::min(t, range.topRow());
    r = std::max(r, range.rightColumn());
    b = std::max(b, range.bottomRow());
  }
  return QRect(QPoint(l, t), QPoint(r, b));
}

void TStringGrid::setSelection(int left, int top, int right, int bottom) {
  clearSelection();
  // A negative left or top means select nothing; clearGridSelection uses it that way.
  if (left < 0 || top < 0) return;
  setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
}

// A cell styled as fixed carries this mark, so that it becomes a data cell
// again (selectable, without the header colour) when the fixed rows or
// columns are lowered; a page that sets no fixed column after the grid was
// made would otherwise keep a first column that a click does not select.
static constexpr int kFixedLookRole = Qt::UserRole + 1;

// Brings the look of all cells in line with FixedRows and FixedCols. First the cells that were
// fixed at the last call and are so no longer lose the look, then the present fixed cells get it;
// the setters call this after each change of counts.
void TStringGrid::styleFixedCells() {
  QBrush header = palette().button();
  auto style = [&](int c, int r) {
    QTableWidgetItem *it = ensureItem(this, c, r);
    it->setBackground(header);
    // Enabled but not selectable or editable, so a fixed cell never joins a selection.
    it->setFlags(Qt::ItemIsEnabled);
    it->setData(kFixedLookRole, true);
  };
  auto unstyle = [&](int c, int r) {
    QTableWidgetItem *it = item(r, c);
    if (!it || !it->data(kFixedLookRole).toBool()) return;
    // A fresh item supplies Qt's default flags.
    it->setFlags(QTableWidgetItem().flags());
    it->setData(Qt::BackgroundRole, QVariant());
    it->setData(kFixedLookRole, QVariant());
  };
  const int rows = rowCount(), cols = columnCount();
  // Going from two fixed rows to one clears row 1 across all columns. Cells there that still
  // belong to a fixed column get their look back in the last loop.
  for (int r = FixedRows; r < std::min(styledRows_, rows); ++r)
    for (int c = 0; c < cols; ++c) unstyle(c, r);
  for (int c = FixedCols; c < std::min(styledCols_, cols); ++c)
    for (int r = FixedRows; r < rows; ++r) unstyle(c, r);
  styledRows_ = FixedRows;
  styledCols_ = FixedCols;
  for (int r = 0; r < std::min(FixedRows, rows); ++r)
    for (int c = 0; c < cols; ++c) style(c, r);
  for (int r = FixedRows; r < rows; ++r)
    for (int c = 0; c < std::min(FixedCols, cols); ++c) style(c, r);
}

// --- Helpers -----------------------------------------------------------------

void clearGrid(TStringGrid *grid) {
  if (!grid) return;
  TUpdateBlock block(grid);
  grid->clearSelection();
  // Texts in the fixed rows and columns survive. One empty data row remains, and its row object is
  // reset separately, since column 0 may be a fixed column.
  for (int r = grid->FixedRows; r < grid->RowCount(); ++r)
    for (int c = grid->FixedCols; c < grid->ColCount(); ++c)
      if (QTableWidgetItem *it = grid->item(r, c)) it->setText(QString());
  grid->setRowCount(grid->FixedRows + 1);
  grid->setObjects(0, grid->FixedRows, 0);
}

// 0 means that no data row is current, or that the current row has no object; the caller cannot
// tell the two apart.
int64_t getSelectedRowObject(TStringGrid *grid) {
  if (!grid || grid->Row() < grid->FixedRows || grid->Row() >= grid->RowCount()) return 0;
  return grid->Objects(0, grid->Row());
}

int findGridRowOfObject(TStringGrid *grid, int64_t object) {
  if (!grid) return -1;
  // The search includes the fixed rows and returns the first match. Looking for 0 therefore finds
  // the first row without an object, which may be a header.
  for (int r = 0; r < grid->RowCount(); ++r)
    if (grid->Objects(0, r) == object) return r;
  return -1;
}

void clearGridSelection(TStringGrid *grid) {
  if (grid) grid->setSelection(-1, -1, -1, -1);
}

bool selectGridRow(TStringGrid *grid, int row) {
  if (!grid || row < grid->FixedRows || row >= grid->RowCount()) return false;
  // Making the row current changes the selection by itself, so the wanted selection is set
  // afterwards.
  grid->setRow(row);
  grid->setSelection(grid->FixedCols, row, grid->ColCount() - 1, row);
  return true;
}

// Copies counts, texts and objects only. Colours, fonts and column widths are not taken over, so
// the copy serves as a store and not for display.
void cloneGrid(TStringGrid *grid, TStringGrid &copy) {
  if (!grid) return;
  copy.setColCount(grid->ColCount());
  copy.setRowCount(grid->RowCount());
  copy.FixedRows = grid->FixedRows;
  copy.FixedCols = grid->FixedCols;
  for (int r = 0; r < grid->RowCount(); ++r)
    for (int c = 0; c < grid->ColCount(); ++c) {
      copy.setCells(c, r, grid->Cells(c, r));
      copy.setObjects(c, r, grid->Objects(c, r));
    }
}

// Sorts the data rows by the text of one column and moves texts and objects of whole rows along;
// the fixed rows stay. With allowReverse, a column already in order is turned round, so repeated
// calls switch between the two directions.
void sortGridByColumn(TStringGrid *grid, int column, bool allowReverse) {
  if (!grid || column < 0 || column >= grid->ColCount()) return;
  // Keys compared case-insensitively by the user's locale; equal keys keep
  // their order (a stable sort in place of the sorted list with duplicates).
  struct TKey {
    QString key;
    int row;
  };
  std::vector<TKey> keys;
  for (int r = grid->FixedRows; r < grid->RowCount(); ++r) {
    std::string text = grid->Cells(column, r);
    // An empty cell gets the character U+00FF as its key, since an empty key would come before
    // every text.
    keys.push_back({text.empty() ? QString(QChar(0xFF)) : toQ(padDigitRuns(text)), r});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const TKey &a, const TKey &b) {
    return QString::localeAwareCompare(a.key.toCaseFolded(), b.key.toCaseFolded()) < 0;
  });
  bool ascending = true;
  // If the stable sort left every row in its place, the grid was sorted before. Rows 1, 2, 3 with
  // B, A, C come out as 2, 1, 3 and thus count as not yet sorted.
  for (size_t i = 1; i < keys.size() && ascending; ++i)
    if (keys[i].row < keys[i - 1].row) ascending = false;
  bool reverse = allowReverse && ascending;
  // Rows are overwritten in the order of the sorted keys, so the old contents must be read from a
  // copy.
  TStringGrid copy;
  cloneGrid(grid, copy);
  TUpdateBlock block(grid);
  for (size_t i = 0; i < keys.size(); ++i) {
    // With 4 rows, one of them fixed, the first key goes to row 1, or in reverse to row 4 - 0 - 1
    // = 3.
    int target = reverse ? grid->RowCount() - static_cast<int>(i) - 1 : grid->FixedRows + static_cast<int>(i);
    for (int c = 0; c < grid->ColCount(); ++c) {
      grid->setCells(c, target, copy.Cells(c, keys[i].row));
      grid->setObjects(c, target, copy.Objects(c, keys[i].row));
    }
  }
}

static bool multiRowSelection(TStringGrid *grid) {
  QRect s = grid->Selection();
  return s.top() >= 0 && s.bottom() > s.top();
}

void selectRowUnderMouse(TStringGrid *grid, int x, int y) {
  // Setting the row would reduce a selection of several rows to one, so such a selection is left
  // alone.
  if (!grid || multiRowSelection(grid)) return;
  int col = -1, row = -1;
  grid->MouseToCell(x, y, col, row);
  if (row >= grid->FixedRows) grid->setRow(row);
}

// Mode 1 selects the data row under the mouse, mode 0 sorts when row 0 was hit; a hit on a further
// fixed row does nothing in either mode.
void gridMouseSelectOrSort(TStringGrid *grid, int mode, int x, int y) {
  if (!grid || multiRowSelection(grid)) return;
  int col = -1, row = -1;
  grid->MouseToCell(x, y, col, row);
  if (mode == 1 && row >= grid->FixedRows) grid->setRow(row);
  else if (mode == 0 && row == 0 && col >= 0) sortGridByColumn(grid, col, true);
}

int widthLeftBesideColumns(const QTableView *view, int columnsWidth) {
  // This is the size the viewport would have without scroll bars, so it does not depend on whether
  // one shows at the moment. The bar is then deducted by the view's policy: 400 of room, a bar of
  // 16 and columns of 350 leave 34. The result may be negative.
  const QSize room = view->maximumViewportSize();
  const Qt::ScrollBarPolicy policy = view->verticalScrollBarPolicy();
  const bool barNeeded = policy == Qt::ScrollBarAlwaysOn ||
                         (policy == Qt::ScrollBarAsNeeded && view->verticalHeader()->length() > room.height());
  return room.width() - (barNeeded ? view->verticalScrollBar()->sizeHint().width() : 0) - columnsWidth;
}

namespace {

void fitLastColumnToWidth(QTableView *view, int columnsWidth) {
  const int last = view->model()->columnCount() - 1;
  const int extra = widthLeftBesideColumns(view, columnsWidth);
  // The last column is only ever widened here; columns wider than the view are left to scroll.
  // columnsWidth must include the last column as it is now.
  if (extra > 0) view->setColumnWidth(last, view->columnWidth(last) + extra);
}

// Sets each column of the view to the width of its widest text (at most
// maxWidth), cell(c, r) giving the texts of rows 0 .. rows - 1.
template <class TText, class TCell>
void autoSizeColumns(QTableView *view, int rows, const TCell &cell, bool fitToWidth, int maxWidth) {
  if (!view || !view->parentWidget() || !view->model()) return;
  QFont font = effectiveFontOf(view);
  QFontMetrics fm(font);
  const int cols = view->model()->columnCount();
  int sum = 0;
  // Long lists repeat their texts (dates, kinds, names): each different text
  // of a column is measured once.
  std::unordered_set<TText> measured;
  for (int c = 0; c < cols; ++c) {
    int width = 0;
    measured.clear();
    // Once a text exceeds maxWidth the result is settled, so the rest of a long list is not
    // measured.
    for (int r = 0; r < rows && width <= maxWidth; ++r) {
      // With string_view as TText the set holds views, not copies, so the characters behind them
      // must stay valid until the column is done.
      TText text = cell(c, r);
      if (measured.count(text)) continue;
      width = std::max(width, fm.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size()))));
      measured.insert(std::move(text));
    }
    width = std::min(width, maxWidth);
    // The margin grows with the font: 60 pixels of text in 10 point type give 10 + 60 + 4 = 74.
    // pointSize is -1 for a font set in pixels, hence the lower limit of 1.
    int w = std::max(1, font.pointSize()) + width + 4;
    view->setColumnWidth(c, w);
    sum += view->columnWidth(c);  // the header may hold a column to its smallest width
  }
  if (fitToWidth && cols > 0) {
    // Stored before the stretching, so that refitGridToWidth can start again from the measured
    // width.
    view->setProperty(kMeasuredLastColumn, view->columnWidth(cols - 1));
    fitLastColumnToWidth(view, sum);
  }
}

}  // namespace

void autoSizeGridColumns(TStringGrid *grid, bool fitToWidth, int maxWidth) {
  if (!grid) return;
  autoSizeColumns<std::string>(grid, grid->RowCount(), [grid](int c, int r) { return grid->Cells(c, r); },
                               fitToWidth, maxWidth);
}

void autoSizeViewColumns(QTableView *view, int rowCount, const std::function<std::string_view(int col, int row)> &cell,
                         bool fitToWidth, int maxWidth) {
  autoSizeColumns<std::string_view>(view, rowCount, cell, fitToWidth, maxWidth);
}

void refitGridToWidth(TStringGrid *grid) {
  if (!grid || grid->ColCount() == 0) return;
  const QVariant measured = grid->property(kMeasuredLastColumn);
  // The grid was never fitted to its width, so its columns stay as they are.
  if (!measured.isValid()) return;
  // Takes back the earlier stretching first. Otherwise the stretched width would count as needed,
  // and the column could grow with the window but never shrink with it.
  grid->setColumnWidth(grid->ColCount() - 1, measured.toInt());
  int sum = 0;
  for (int c = 0; c < grid->ColCount(); ++c) sum += grid->columnWidth(c);
  fitLastColumnToWidth(grid, sum);
}

// The flag is only raised, never lowered, so results of several calls can be gathered in it; the
// caller sets it to false beforehand.
void checkMultiRowSelection(TStringGrid *grid, bool &flag) {
  if (grid && multiRowSelection(grid)) flag = true;
}

bool isMouseOverGridHeader(TStringGrid *grid) {
  if (!grid) return false;
  // Uses the mouse position of this moment, not that of an event, so it can be asked from
  // anywhere.
  const QPoint p = grid->viewport()->mapFromGlobal(QCursor::pos());
  int col = -1, row = -1;
  grid->MouseToCell(p.x(), p.y(), col, row);
  return row == 0;
}

static void moveCell(TStringGrid *g, int fromCol, int fromRow, int toCol, int toRow) {
  g->setCells(toCol, toRow, g->Cells(fromCol, fromRow));
  g->setObjects(toCol, toRow, g->Objects(fromCol, fromRow));
}

static void emptyCell(TStringGrid *g, int col, int row) {
  g->setCells(col, row, "");
  g->setObjects(col, row, 0);
}

// Makes room for count empty rows before row at by growing the grid and shifting contents down.
// With keepFixedCols the fixed columns stay as they are, including the objects held in them.
void insertGridRows(TStringGrid *grid, int at, int count, bool keepFixedCols) {
  if (!grid || count <= 0) return;
  TUpdateBlock block(grid);
  int firstCol = keepFixedCols ? grid->FixedCols : 0;
  int oldLast = grid->RowCount() - 1;
  grid->setRowCount(grid->RowCount() + count);
  // From the bottom up, so that no row is overwritten before it has moved. For at 2, count 3 and
  // old last row 5, the rows go 5 to 8, 4 to 7, 3 to 6 and 2 to 5; rows 2 to 4 are then emptied.
  for (int r = oldLast; r >= at; --r)
    for (int c = firstCol; c < grid->ColCount(); ++c) moveCell(grid, c, r, c, r + count);
  for (int r = at; r < at + count; ++r)
    for (int c = firstCol; c < grid->ColCount(); ++c) emptyCell(grid, c, r);
}

void insertGridCols(TStringGrid *grid, int at, int count, bool keepFixedRows) {
  if (!grid || count <= 0) return;
  TUpdateBlock block(grid);
  int firstRow = keepFixedRows ? grid->FixedRows : 0;
  int oldLast = grid->ColCount() - 1;
  grid->setColCount(grid->ColCount() + count);
  // From right to left for the same reason as in insertGridRows.
  for (int c = oldLast; c >= at; --c)
    for (int r = firstRow; r < grid->RowCount(); ++r) moveCell(grid, c, r, c + count, r);
  for (int c = at; c < at + count; ++c)
    for (int r = firstRow; r < grid->RowCount(); ++r) emptyCell(grid, c, r);
}

void appendGridCols(TStringGrid *grid, int count) {
  if (!grid || count <= 0) return;
  int old = grid->ColCount();
  grid->setColCount(old + count);
  for (int c = old; c < grid->ColCount(); ++c)
    for (int r = 0; r < grid->RowCount(); ++r) emptyCell(grid, c, r);
}

void appendGridRows(TStringGrid *grid, int count) {
  if (!grid || count <= 0) return;
  int old = grid->RowCount();
  grid->setRowCount(old + count);
  for (int r = old; r < grid->RowCount(); ++r)
    for (int c = 0; c < grid->ColCount(); ++c) emptyCell(grid, c, r);
}

void appendGridCol(TStringGrid *grid) { appendGridCols(grid, 1); }

// Mirrors the texts from the given cell onwards, so that rows become columns. The cell is first
// brought onto the diagonal of the body and the body made square; then each pair of mirrored cells
// is swapped. Objects are not exchanged.
void transposeGrid(TStringGrid *grid, int column, int row) {
  if (!grid || column < grid->FixedCols || row < grid->FixedRows) return;
  TUpdateBlock block(grid);
  // How far the cell is off the diagonal. With one fixed row and column, column 2 and row 4 give 3
  // - 1 = 2, so two columns are inserted and the start moves to column 4.
  int d = (row - grid->FixedRows) - (column - grid->FixedCols);
  if (d > 0) {
    insertGridCols(grid, column, d, true);
    column += d;
  } else if (d < 0) {
    insertGridRows(grid, row, -d, true);
    row += -d;
  }
  // Every cell needs a partner, so the shorter side is extended until body rows and columns are
  // equal in number.
  int e = (grid->RowCount() - grid->FixedRows) - (grid->ColCount() - grid->FixedCols);
  if (e > 0) appendGridCols(grid, e);
  else if (e < 0) appendGridRows(grid, -e);
  while (column < grid->ColCount()) {
    // Only cells left of the diagonal are visited, so each pair is swapped once and not back
    // again. At column 4 and row 4 with one fixed each, i = 2 exchanges column 2 of row 4 with
    // column 4 of row 2.
    for (int i = grid->FixedCols; i < column; ++i) {
      int otherRow = i - grid->FixedCols + grid->FixedRows;
      std::string a = grid->Cells(i, row), b = grid->Cells(column, otherRow);
      grid->setCells(i, row, b);
      grid->setCells(column, otherRow, a);
    }
    ++column;
    ++row;
  }
}

static std::string trimmed(const std::string &s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Appends the numbers of a range such as "3-5" as 3, 4 and 5. Text without a dash, or with nothing
// on one side of it, is appended unchanged, so the list grows by at least one entry.
void expandNumberRange(const std::string &text, std::vector<std::string> &list) {
  size_t dash = text.find('-');
  if (dash != std::string::npos) {
    std::string before = trimmed(text.substr(0, dash)), after = trimmed(text.substr(dash + 1));
    if (!before.empty() && !after.empty()) {
      int64_t a = wholeNumberOr(before, -1), b = wholeNumberOr(after, -1);
      // A side that is no number, a falling range such as "5-3" and a range too long are kept as
      // text. The limit allows at most maxExpandedRange entries from one range.
      if (a < 0 || b < a || b - a >= maxExpandedRange) {
        list.push_back(text);
        return;
      }
      for (int64_t v = a; v <= b; ++v) list.push_back(std::to_string(v));
      return;
    }
  }
  list.push_back(text);
}

void expandRangeColumn(TStringGrid *grid, int column) {
  if (!grid) return;
  TUpdateBlock block(grid);
  std::vector<std::string> entries;
  // From the bottom up, because rows inserted below the current one then do not shift those still
  // to be visited.
  for (int row = grid->RowCount() - 1; row >= grid->FixedRows; --row) {
    std::string text = trimmed(grid->Cells(column, row));
    if (text.compare(0, 3, "ES ") == 0) text = trimmed(text.substr(3));
    grid->setCells(column, row, text);
    entries.clear();
    std::string rest = text;
    bool more = !rest.empty();
    while (more) {
      // Asked before the split takes the comma out of rest, so the piece after the last comma is
      // handled too.
      more = rest.find(',') != std::string::npos;
      std::string piece = splitAtChar(rest, ',');
      expandNumberRange(trimmed(piece), entries);
    }
    if (entries.size() < 2) continue;
    int n = static_cast<int>(entries.size());
    // The text "1-3,7" gives the entries 1, 2, 3 and 7, so three rows are added below. They first
    // receive all texts of the row, but not its objects, and then one entry each in the column.
    insertGridRows(grid, row + 1, n - 1, true);
    for (int i = 1; i < n; ++i)
      for (int c = 0; c < grid->ColCount(); ++c) grid->setCells(c, row + i, grid->Cells(c, row));
    for (int i = 0; i < n; ++i) grid->setCells(column, row + i, entries[static_cast<size_t>(i)]);
  }
}

void fillGridFromTable(TTable *table, TStringGrid *grid, int startCol, int startRow, bool blankPrefix,
                       bool trimCols) {
  if (!table || !grid) return;
  TUpdateBlock block(grid);
  if (startCol >= grid->ColCount()) grid->setColCount(startCol + 1);
  int needed = table->count() + startRow;
  // At least one row remains below the fixed ones, even for an empty table: one fixed row and
  // startRow 1 need 1, which becomes 2.
  if (grid->FixedRows >= needed) needed = grid->FixedRows + 1;
  if (grid->RowCount() < needed) grid->setRowCount(needed);
  // Old contents go before the filling, since empty table cells are skipped below and would let
  // them show through.
  for (int r = startRow; r < grid->RowCount(); ++r)
    for (int c = startCol; c < grid->ColCount(); ++c) emptyCell(grid, c, r);
  grid->setRowCount(needed);
  int highest = -1;
  for (int k = 0; k < table->count(); ++k) {
    TTableRow *tr = table->row(k);
    int gr = startRow + k;
    for (int i = 0; i < tr->count(); ++i) {
      int c = startCol + i;
      if (c >= grid->ColCount()) appendGridCol(grid);
      std::string text = tr->getCellText(i);
      if (text.empty()) continue;
      grid->setCells(c, gr, blankPrefix ? " " + text : text);
      highest = std::max(highest, c);
    }
    // The row object is the address of the table row, kept in column 0 whatever startCol is. The
    // grid does not own it, so it may be used only as long as the table keeps that row.
    grid->setObjects(0, gr, static_cast<int64_t>(reinterpret_cast<intptr_t>(tr)));
  }
  // Columns without text at the right end are dropped: if the last text is in column 3, four
  // columns remain.
  if (trimCols && grid->ColCount() > highest + 1) grid->setColCount(highest + 1);
}

bool copyGridToTable(TStringGrid *grid, TTable *table, int startCol, int startRow, bool onlySelected) {
  if (!grid || !table) return false;
  QRect s = grid->Selection();
  // No selection, or one within the fixed rows only, counts as everything, even with onlySelected.
  bool selectionInFixed = s.top() < 0 || s.bottom() < grid->FixedRows;
  for (int r = startRow; r < grid->RowCount(); ++r) {
    // Fixed rows from startRow on are taken along in any case, so the headings accompany a partial
    // copy. Rows are added behind those the table already has.
    bool take = r < grid->FixedRows || !onlySelected || selectionInFixed || (r >= s.top() && r <= s.bottom());
    if (!take) continue;
    TTableRow *row = table->addRow();
    for (int c = startCol; c < grid->ColCount(); ++c) row->addCell()->text = trimmed(grid->Cells(c, r));
  }
  return true;
}

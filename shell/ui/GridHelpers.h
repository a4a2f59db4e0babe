#pragma once
// Helpers for plain string grids: clearing, row objects, row selection,
// mouse helpers, sorting by a column, column widths, inserting and appending
// rows and columns, transposing, expanding number ranges into rows, and
// filling a grid from a TTable or copying it back.
//
// TStringGrid is a QTableWidget with the vocabulary of a string grid: its
// leading FixedRows rows and FixedCols columns are rows and columns of the
// widget's own model drawn as headers (the widget's own headers stay
// hidden), so row 0 is the header row and data rows run from FixedRows to
// RowCount - 1. A cell's object is a 64-bit value (a record id, or a
// TTableRow address for fillGridFromTable) kept as the item's Qt::UserRole
// data.
//
// The fixed rows stay at the top and the fixed columns at the left while the
// body scrolls (one row or column per step) beneath them: the view paints
// them over the scrolled body, and every position (indexAt, visualRect,
// MouseToCell, the mouse handlers, scrollTo) counts them at their fixed
// place. A click on a fixed row never changes the current row; it emits
// pressed, clicked and doubleClicked (and with them cellClicked ...) for
// that cell, so a header click can sort. In a grid that selects whole rows
// a click on the fixed column beside a data row selects that row, as a
// click on its first body cell does; elsewhere it is told like a header's.
//
// A grid with column sizing on lets the user size its columns as a header
// would: over the fixed rows, within a few pixels of a column's right
// border, the cursor becomes the split cursor, and a press there drags that
// border (the column never narrower than smallestSizedColumnWidth) until
// the release. Such a press is no click on the fixed cell: it emits none of its
// signals.

#include <QPersistentModelIndex>
#include <QRect>
#include <QTableWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class TTable;

// The fixed rows and columns of a table view, whatever its model: the
// leading FixedRows rows and FixedCols columns of the model stay at the top
// and the left while the body scrolls beneath them (see TStringGrid).
template <class TView>
class TFixedCellsView : public TView {
 public:
  using TView::TView;

  // The cell under a point of the viewport (the coordinates of the grid's
  // mouse events); -1 for a column or row outside the cells.
  void MouseToCell(int x, int y, int &col, int &row) const;
  // Height of the fixed rows and width of the fixed columns, in pixels.
  int fixedRowsHeight() const;
  int fixedColsWidth() const;

  QModelIndex indexAt(const QPoint &pos) const override;
  QRect visualRect(const QModelIndex &index) const override;
  // Also keeps a data cell out from under the fixed rows and columns.
  void scrollTo(const QModelIndex &index,
                QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible) override;

  int FixedRows = 1;
  int FixedCols = 1;

  // Column sizing by dragging a border in the fixed rows; off by default.
  void setColSizing(bool on);
  bool colSizing() const { return colSizing_; }
  // The column whose right border lies within the grip of a point of the
  // viewport in the fixed rows, -1 for none (always -1 without sizing).
  int colSizingBorderAt(const QPoint &pos) const;
  // The narrowest a drag makes a column: the header's smallest section,
  // which holds any width set in code as well, yet never so narrow that
  // the column could not be found again.
  static constexpr int minSizedColumnWidth = 8;
  int smallestSizedColumnWidth() const;

 protected:
  // The look both grids share: no headers of the view's own (the fixed
  // cells are the headers), rows 22 high, whole rows selected, nothing
  // edited in place, the body scrolled by whole rows and columns.
  void setUpGridLook();
  void paintEvent(QPaintEvent *event) override;
  void scrollContentsBy(int dx, int dy) override;
  QModelIndex moveCursor(QAbstractItemView::CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  int modelRows() const { return this->model() ? this->model()->rowCount(this->rootIndex()) : 0; }
  int modelCols() const { return this->model() ? this->model()->columnCount(this->rootIndex()) : 0; }

 private:
  bool inFixedArea(const QPoint &pos) const;
  // In a grid that selects whole rows, a point in the fixed columns beside a
  // data row stands for that row: inBody is the same height at the first
  // body column.
  bool rowPointOf(const QPoint &pos, QPoint &inBody) const;
  void paintFixedCell(QPainter &painter, int col, int row, const QRect &rect);
  // Starts sizing a column when a left press lands on a border; true then.
  bool startColSizing(QMouseEvent *event);
  void showSizingCursor(bool on);
  QPersistentModelIndex pressedFixed_;  // the fixed cell pressed
  bool fixedPress_ = false;              // a press on the fixed area is not yet released
  bool colSizing_ = false;
  bool sizingCursor_ = false;  // the split cursor is the viewport's, set here
  int sizedCol_ = -1;          // the column a press on its border is sizing
  int sizingFromX_ = 0, sizingFromWidth_ = 0;
};

extern template class TFixedCellsView<QTableWidget>;
extern template class TFixedCellsView<QTableView>;

class TStringGrid : public TFixedCellsView<QTableWidget> {
  Q_OBJECT
 public:
  explicit TStringGrid(QWidget *parent = nullptr);

  int ColCount() const { return columnCount(); }
  int RowCount() const { return rowCount(); }
  void setColCount(int n);
  void setRowCount(int n);
  void setFixedRows(int n);
  void setFixedCols(int n);

  std::string Cells(int col, int row) const;
  void setCells(int col, int row, const std::string &text);
  int64_t Objects(int col, int row) const;
  void setObjects(int col, int row, int64_t object);
  int Row() const { return currentRow(); }
  void setRow(int row);
  // Left, top, right, bottom in cells; (-1,-1,-1,-1) when nothing is selected.
  QRect Selection() const;
  void setSelection(int left, int top, int right, int bottom);

  // Paints the fixed rows and columns as headers; cells no longer fixed
  // become data cells again.
  void styleFixedCells();

 private:
  int styledRows_ = 0, styledCols_ = 0;  // the fixed counts the cells were last styled for
};

void clearGrid(TStringGrid *grid);
int64_t getSelectedRowObject(TStringGrid *grid);
int findGridRowOfObject(TStringGrid *grid, int64_t object);
void clearGridSelection(TStringGrid *grid);
bool selectGridRow(TStringGrid *grid, int row);
// Copies column and row counts, fixed counts, texts and objects.
void cloneGrid(TStringGrid *grid, TStringGrid &copy);
void sortGridByColumn(TStringGrid *grid, int column, bool allowReverse);
void selectRowUnderMouse(TStringGrid *grid, int x, int y);
void gridMouseSelectOrSort(TStringGrid *grid, int mode, int x, int y);
void autoSizeGridColumns(TStringGrid *grid, bool fitToWidth, int maxWidth);
// The same for a table view whose texts are kept outside its model (which
// must hold no other texts): cell gives the text of a column and row, for
// rowCount rows and the model's columns.
void autoSizeViewColumns(QTableView *view, int rowCount, const std::function<std::string_view(int col, int row)> &cell,
                         bool fitToWidth, int maxWidth);
// After a grid fitted to its width by autoSizeGridColumns took another
// width: its last column takes the width now left, at least what its texts
// were measured to need. The texts are not measured again (a long list
// would be on every step of a resize).
void refitGridToWidth(TStringGrid *grid);
// The width a view's columns leave free up to its right edge, or up to the
// vertical scroll bar when the rows need one (whether it shows yet or not):
// what the last column takes when the columns are fitted to the width. The
// grid lines lie inside the columns.
int widthLeftBesideColumns(const QTableView *view, int columnsWidth);
void checkMultiRowSelection(TStringGrid *grid, bool &flag);
bool isMouseOverGridHeader(TStringGrid *grid);
void insertGridRows(TStringGrid *grid, int at, int count, bool keepFixedCols);
void insertGridCols(TStringGrid *grid, int at, int count, bool keepFixedRows);
void appendGridCols(TStringGrid *grid, int count);
void appendGridRows(TStringGrid *grid, int count);
void appendGridCol(TStringGrid *grid);
void transposeGrid(TStringGrid *grid, int column, int row);
// "1-3" gives 1, 2, 3; a reversed or invalid range, or no range, the text
// itself. Ranges above maxExpandedRange numbers are kept as text.
constexpr int64_t maxExpandedRange = 100000;
void expandNumberRange(const std::string &text, std::vector<std::string> &list);
void expandRangeColumn(TStringGrid *grid, int column);
void fillGridFromTable(TTable *table, TStringGrid *grid, int startCol, int startRow, bool blankPrefix, bool trimCols);
bool copyGridToTable(TStringGrid *grid, TTable *table, int startCol, int startRow, bool onlySelected);

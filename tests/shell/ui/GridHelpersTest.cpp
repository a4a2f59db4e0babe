// The plain string grid: fixed rows and columns that stay in place while the
// body scrolls, and the window grid beside the import's grid model in one
// program.
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "exchange/ExcelUnit.h"
#include "exchange/StringGridUnit.h"
#include "shell/ui/GridHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kRows = 200;  // data rows
constexpr int kCols = 12;   // columns, the fixed one included

// One fixed row of captions and one fixed column of row numbers around 200
// data rows, scrolled to the last row and column. Column 11 counts down, so
// sorting by it reverses the rows.
class FixedCellsTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    host.resize(500, 300);
    grid = new TStringGrid(&host);
    grid->setGeometry(0, 0, 500, 300);
    grid->setColCount(kCols);
    grid->setRowCount(kRows + 1);
    grid->setFixedRows(1);
    grid->setFixedCols(1);
    for (int c = 0; c < kCols; ++c) grid->setCells(c, 0, "H" + std::to_string(c));
    for (int r = 1; r <= kRows; ++r) {
      grid->setCells(0, r, std::to_string(r));
      for (int c = 1; c < kCols; ++c) grid->setCells(c, r, "v" + std::to_string(c == kCols - 1 ? 1000 - r : r));
      grid->setObjects(0, r, r);
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    ASSERT_GT(grid->verticalScrollBar()->value(), 100);
    ASSERT_GT(grid->horizontalScrollBar()->value(), 0);
    ASSERT_GT(grid->columnViewportPosition(kCols - 1), grid->fixedColsWidth());
  }
  // A point inside the fixed row over the (scrolled) last column.
  QPoint headerPoint() const { return QPoint(grid->columnViewportPosition(kCols - 1) + 5, 5); }
  // A point inside the fixed column beside a data row in view.
  QPoint rowNumberPoint(int row) const { return QPoint(5, grid->rowViewportPosition(row) + 5); }
  QPoint bodyPoint(int row) const {
    return QPoint(grid->columnViewportPosition(kCols - 1) + 5, grid->rowViewportPosition(row) + 5);
  }

  QWidget host;
  TStringGrid *grid = nullptr;
};

TEST_F(FixedCellsTest, PositionsCountTheFixedCellsAtTheirPlace) {
  const int lastRow = grid->rowAt(grid->viewport()->height() - 5);
  ASSERT_GT(lastRow, 150);
  struct Case {
    QPoint point;
    int col, row;
  } cases[] = {
      {headerPoint(), kCols - 1, 0},
      {QPoint(5, 5), 0, 0},
      {rowNumberPoint(lastRow), 0, lastRow},
      {bodyPoint(lastRow), kCols - 1, lastRow},
  };
  for (const Case &c : cases) {
    int col = -2, row = -2;
    grid->MouseToCell(c.point.x(), c.point.y(), col, row);
    EXPECT_EQ(col, c.col) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(row, c.row) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(grid->indexAt(c.point), grid->model()->index(c.row, c.col));
    EXPECT_TRUE(grid->visualRect(grid->model()->index(c.row, c.col)).contains(c.point));
  }

  QCursor::setPos(grid->viewport()->mapToGlobal(headerPoint()));
  EXPECT_TRUE(isMouseOverGridHeader(grid));
  QCursor::setPos(grid->viewport()->mapToGlobal(bodyPoint(lastRow)));
  EXPECT_FALSE(isMouseOverGridHeader(grid));

  selectRowUnderMouse(grid, headerPoint().x(), headerPoint().y());
  EXPECT_NE(grid->Row(), 0) << "a fixed row never becomes the current row";
  selectRowUnderMouse(grid, bodyPoint(lastRow).x(), bodyPoint(lastRow).y());
  EXPECT_EQ(grid->Row(), lastRow);
}

TEST_F(FixedCellsTest, HeaderClickSortsAfterScrolling) {
  gridMouseSelectOrSort(grid, 0, headerPoint().x(), headerPoint().y());
  EXPECT_EQ(grid->Cells(kCols - 1, 1), "v800") << "sorted ascending by the clicked column";
  EXPECT_EQ(grid->Cells(0, 1), "200");
  EXPECT_EQ(grid->Objects(0, kRows), 1);
  EXPECT_EQ(grid->Cells(0, 0), "H0") << "the fixed row stays";

  // A real click on the same header: the grid tells it as a click on the
  // fixed cell, and the current row stays where it was.
  grid->setRow(150);
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  QSignalSpy clicks(grid, &QTableWidget::cellClicked);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, headerPoint());
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks.at(0).at(0).toInt(), 0);
  EXPECT_EQ(clicks.at(0).at(1).toInt(), kCols - 1);
  EXPECT_EQ(grid->Row(), 150);

  // The second header click reverses the order, as before scrolling.
  grid->clearSelection();
  gridMouseSelectOrSort(grid, 0, headerPoint().x(), headerPoint().y());
  EXPECT_EQ(grid->Cells(kCols - 1, 1), "v999");
}

// The fixed column beside a data row: in a grid that selects whole rows it
// belongs to the row, and a click there selects it (a double click is the
// row's); a grid of single cells tells it as a click on the fixed cell and
// keeps its current cell.
TEST_F(FixedCellsTest, AClickOnTheFixedColumnSelectsTheRowOfARowGrid) {
  struct Case {
    QAbstractItemView::SelectionBehavior behaviour;
    bool selects;
  } cases[] = {{QAbstractItemView::SelectRows, true}, {QAbstractItemView::SelectItems, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.selects ? "rows" : "cells");
    grid->setSelectionBehavior(c.behaviour);
    grid->setRow(150);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    const int lastRow = grid->rowAt(grid->viewport()->height() - 5);
    ASSERT_NE(lastRow, 150);
    QSignalSpy clicks(grid, &QTableWidget::cellClicked);
    QSignalSpy doubles(grid, &QTableWidget::cellDoubleClicked);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rowNumberPoint(lastRow));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), lastRow);
    if (c.selects) {
      EXPECT_EQ(grid->Row(), lastRow);
      EXPECT_GE(clicks.at(0).at(1).toInt(), 1) << "the row's first body cell";
      EXPECT_TRUE(grid->item(lastRow, kCols - 1)->isSelected());
      EXPECT_EQ(getSelectedRowObject(grid), lastRow);
      QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rowNumberPoint(lastRow));
      ASSERT_EQ(doubles.count(), 1);
      EXPECT_EQ(doubles.at(0).at(0).toInt(), lastRow);
    } else {
      EXPECT_EQ(clicks.at(0).at(1).toInt(), 0);
      EXPECT_EQ(grid->Row(), 150) << "the fixed cell is no data cell";
    }
  }
}

// A grid with column sizing: a press on a column's right border in the fixed
// row drags that border, live, for the fixed column and for a scrolled body
// column alike, never below the smallest width, and is no click on the
// heading (a click there would sort); a press in the middle of a heading
// still is one. A grid without sizing takes a press on a border as a click.
TEST_F(FixedCellsTest, ColumnBordersInTheFixedRowSizeTheColumns) {
  constexpr int kLast = kCols - 1;
  enum TWidth { kUnchanged, kMoved, kSmallest };
  struct Case {
    const char *what;
    bool sizing;
    int col;
    bool onBorder;  // else the middle of the heading
    int offset;     // from the border (or the middle)
    int dx;
    TWidth width;
    bool splitCursor, clicked;
  } cases[] = {
      {"fixed column, left of its border", true, 0, true, -2, 30, kMoved, true, false},
      {"scrolled body column, right of its border", true, kLast - 1, true, 2, -25, kMoved, true, false},
      {"dragged past the smallest width", true, kLast, true, 0, -1000, kSmallest, true, false},
      {"middle of a heading", true, kLast, false, 0, 0, kUnchanged, false, true},
      {"beside the grip", true, kLast - 1, true, -6, 30, kUnchanged, false, false},
      {"a grid without sizing", false, kLast - 1, true, -1, 0, kUnchanged, false, true},
  };
  QSignalSpy pressed(grid, &QAbstractItemView::pressed);
  QSignalSpy clicked(grid, &QAbstractItemView::clicked);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    grid->setColSizing(c.sizing);
    pressed.clear();
    clicked.clear();
    const int left = c.col < grid->FixedCols ? grid->horizontalHeader()->sectionPosition(c.col)
                                             : grid->columnViewportPosition(c.col);
    const int before = grid->columnWidth(c.col);
    ASSERT_GT(before, 40);
    ASSERT_LT(grid->smallestSizedColumnWidth(), 40);
    ASSERT_GE(grid->smallestSizedColumnWidth(), TStringGrid::minSizedColumnWidth);
    ASSERT_GE(left + before, grid->fixedColsWidth()) << "a border in view";
    const QPoint at(c.onBorder ? left + before + c.offset : left + before / 2, 5);
    QTest::mouseMove(grid->viewport(), at);
    EXPECT_EQ(grid->viewport()->cursor().shape() == Qt::SplitHCursor, c.splitCursor);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Live: the width follows the mouse before the release.
    QTest::mouseMove(grid->viewport(), at + QPoint(c.dx / 2, 0));
    if (c.width == kMoved) {
      EXPECT_EQ(grid->columnWidth(c.col), before + c.dx / 2);
    }
    QTest::mouseMove(grid->viewport(), at + QPoint(c.dx, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(c.dx, 0));
    const int expected = c.width == kMoved      ? before + c.dx
                         : c.width == kSmallest ? grid->smallestSizedColumnWidth()
                                                : before;
    EXPECT_EQ(grid->columnWidth(c.col), expected);
    EXPECT_EQ(pressed.count(), c.splitCursor ? 0 : 1);
    EXPECT_EQ(clicked.count(), c.clicked ? 1 : 0);
    if (c.clicked && clicked.count() == 1) {
      EXPECT_EQ(clicked.at(0).at(0).toModelIndex(), grid->indexAt(at));
    }
    grid->setColumnWidth(c.col, before);
  }
}

TEST_F(FixedCellsTest, FixedCellsArePaintedInPlace) {
  const QImage shot = grid->viewport()->grab().toImage();
  const QColor header = grid->palette().button().color(), base = grid->palette().base().color();
  ASSERT_NE(header, base);
  const QPoint inHeader = headerPoint() + QPoint(grid->columnWidth(kCols - 1) - 12, 0);
  EXPECT_EQ(QColor(shot.pixel(inHeader)), header) << "the fixed row over the scrolled columns";
  EXPECT_EQ(QColor(shot.pixel(2, grid->viewport()->height() - 8)), header) << "the fixed column beside the rows";
  EXPECT_EQ(QColor(shot.pixel(2, 2)), header) << "the corner";
  // The caption "H11" is drawn in the header cell: dark pixels there.
  int dark = 0;
  const QRect cell = grid->visualRect(grid->model()->index(0, kCols - 1));
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x)
      if (qGray(shot.pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 10);
}

TEST_F(FixedCellsTest, CurrentCellNeverHidesBeneathTheFixedCells) {
  grid->setCurrentCell(100, kCols - 1);
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  grid->setRow(1);
  const int top = grid->visualRect(grid->model()->index(1, kCols - 1)).top();
  EXPECT_GE(top, grid->fixedRowsHeight()) << "the first data row shows below the fixed row";
  grid->setCurrentCell(1, 1);
  EXPECT_GE(grid->columnViewportPosition(1), grid->fixedColsWidth()) << "the first data column beside the fixed one";

  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Up);
  EXPECT_EQ(grid->Row(), 1) << "the keyboard stays among the data rows";
  QTest::keyClick(grid, Qt::Key_Left);
  EXPECT_EQ(grid->currentColumn(), 1);
}

// A grid whose page lowers the fixed rows or columns after the grid was
// made (the pages' grids without a fixed column): the cells that were fixed
// are data cells again, so a click on any cell of a data row selects the
// whole row, its first cell included, and tells the page so.
TEST(StringGridRowSelectTest, CellsNoLongerFixedSelectTheirRow) {
  struct Case {
    const char *name;
    int fixedRowsFirst, fixedColsFirst, fixedRows, fixedCols;
    int clickCol;
  } cases[] = {
      {"no fixed column, click on the first", 1, 1, 1, 0, 0},
      {"one fixed row less, click on its former row", 2, 0, 1, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget host;
    host.resize(400, 200);
    auto *grid = new TStringGrid(&host);
    grid->setGeometry(0, 0, 400, 200);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setFixedRows(c.fixedRowsFirst);
    grid->setFixedCols(c.fixedColsFirst);
    grid->setFixedCols(c.fixedCols);
    grid->setFixedRows(c.fixedRows);
    grid->setColCount(3);
    grid->setRowCount(4);
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 3; ++col) grid->setCells(col, r, "c" + std::to_string(col) + "r" + std::to_string(r));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy changed(grid, &QTableWidget::itemSelectionChanged);
    const int row = 1;
    const QPoint at = grid->visualRect(grid->model()->index(row, c.clickCol)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(grid->Row(), row);
    EXPECT_GE(changed.count(), 1);
    for (int col = 0; col < 3; ++col) EXPECT_TRUE(grid->item(row, col)->isSelected()) << "column " << col;
    EXPECT_NE(grid->item(row, 0)->background().color(), grid->palette().button().color())
        << "no header colour on a data cell";
  }
}

// Fitted to the width, the columns reach the grid's right edge, or the
// vertical scroll bar when the rows need one; no horizontal scroll bar.
TEST(StringGridFitTest, FittedColumnsReachTheEdgeOrTheScrollBar) {
  struct Case {
    const char *name;
    int rows;
    bool bar;
  } cases[] = {{"a few rows", 3, false}, {"more rows than fit", 60, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget host;
    host.resize(500, 300);
    auto *grid = new TStringGrid(&host);
    grid->setGeometry(0, 0, 500, 300);
    grid->setFixedCols(0);
    grid->setColCount(3);
    grid->setRowCount(c.rows + 1);
    for (int col = 0; col < 3; ++col) grid->setCells(col, 0, "Title " + std::to_string(col));
    for (int r = 1; r <= c.rows; ++r)
      for (int col = 0; col < 3; ++col) grid->setCells(col, r, "Name " + std::to_string(r));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    autoSizeGridColumns(grid, true, 300);
    QApplication::processEvents();
    ASSERT_EQ(grid->verticalScrollBar()->isVisible(), c.bar);
    EXPECT_EQ(grid->horizontalHeader()->length(), grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
  }
}

// The window's string grid and the import's grid model are two classes of
// one program: a sheet read into the model shows in the window's grid.
// A grid fitted to its width and refitted when it takes another (the held
// keys on the persons page) keeps the widths the user dragged: the last
// column widened past the edge stays as wide, a narrowed one still reaches
// the edge, and another column keeps its width.
TEST(StringGridFitTest, ARefitKeepsTheWidthsTheUserDragged) {
  QWidget host;
  host.resize(500, 300);
  auto *grid = new TStringGrid(&host);
  grid->setGeometry(0, 0, 500, 300);
  grid->setFixedCols(0);
  grid->setColSizing(true);
  grid->setColCount(3);
  grid->setRowCount(4);
  for (int col = 0; col < 3; ++col) grid->setCells(col, 0, "Title " + std::to_string(col));
  for (int r = 1; r < 4; ++r)
    for (int col = 0; col < 3; ++col) grid->setCells(col, r, "Name " + std::to_string(r));
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  struct Case {
    const char *what;
    int col, dx;
    bool reachesTheEdge;
  } cases[] = {
      {"the last column widened past the edge", 2, 200, false},
      {"the last column narrowed", 2, -100, true},
      {"a middle column widened", 1, 60, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    grid->setGeometry(0, 0, 500, 300);
    autoSizeGridColumns(grid, true, 300);
    QApplication::processEvents();
    const QPoint border(grid->columnViewportPosition(c.col) + grid->columnWidth(c.col) - 1, 5);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, border);
    QTest::mouseMove(grid->viewport(), border + QPoint(c.dx, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, border + QPoint(c.dx, 0));
    const int dragged = grid->columnWidth(c.col);
    grid->setGeometry(0, 0, 520, 300);
    refitGridToWidth(grid);
    QApplication::processEvents();
    if (c.reachesTheEdge) {
      EXPECT_EQ(grid->horizontalHeader()->length(), grid->viewport()->width());
      EXPECT_GE(grid->columnWidth(c.col), dragged);
    } else {
      EXPECT_EQ(grid->columnWidth(c.col), dragged);
    }
    if (c.col != 2) {
      EXPECT_EQ(grid->columnWidth(c.col), dragged);
    }
  }
}

TEST(GridClassesTest, ImportModelAndWindowGridLiveInOneProgram) {
  const std::filesystem::path dir = makeTempDir();
  const std::string file = (dir / "sheet.csv").string();
  {
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet *sheet = book.addSheet("S");
    sheet->setCell(0, 0, "Name");
    sheet->setCell(0, 1, "Nr");
    sheet->setCell(1, 0, "Haus A");
    sheet->setCell(1, 1, "7");
    ASSERT_TRUE(book.writeFile(file, sfByExtension)) << book.error;
  }
  TReadExcel reader;
  ASSERT_TRUE(reader.readFile(file)) << reader.lastError;
  auto model = std::make_unique<TStringGridModel>();
  int changes = 0;
  model->onChanged = [&](TStringGridModel &) { ++changes; };
  ASSERT_TRUE(reader.sheetToGrid(model.get(), 1, 1, false));
  EXPECT_GT(changes, 0);

  auto shown = std::make_unique<TStringGrid>();
  shown->setColCount(model->colCount());
  shown->setRowCount(model->rowCount());
  for (int r = 0; r < model->rowCount(); ++r)
    for (int c = 0; c < model->colCount(); ++c) shown->setCells(c, r, model->cell(c, r));
  EXPECT_EQ(shown->ColCount(), 3);
  EXPECT_EQ(shown->RowCount(), 3);
  EXPECT_EQ(shown->Cells(1, 1), "Name");
  EXPECT_EQ(shown->Cells(2, 2), "7");
  model.reset();
  shown.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace

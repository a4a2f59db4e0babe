// The table grid over a text table, the plain string-grid helpers and the
// object selection window.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/ObjectSelUnit.h"
#include "shell/ui/TableGridUnit.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Drives real Qt widgets with simulated mouse events, then checks the data behind them and, for
// drawing, the pixels of a grabbed image. The first group of tests shares one grid inside a shown
// host: a test builds a TTable, hands it over with setTable and reads results back through
// grid->table. Two row numberings meet here: table rows count the header as row 0, while the Qt
// model and view count only the rows below the fixed ones. The later tests work on a plain string
// grid, and on a modal window whose handler must be registered before the call that opens it.
class TableGridTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    host.resize(600, 400);
    grid = new TTableGrid(&host);
    grid->setGeometry(0, 0, 600, 400);
    host.show();
  }
  // A header row and the given names with their numbers.
  TTable *makeTable(const std::vector<std::string> &names) {
    auto *t = new TTable();
    t->fixedRowCount = 1;
    TTableRow *h = t->addRow();
    h->kind = rkHeader;
    h->setCellText(0, "Name");
    h->setCellText(1, "Nummer");
    for (size_t i = 0; i < names.size(); ++i) {
      TTableRow *r = t->addRow();
      r->setCellText(0, names[i]);
      // The number records the starting position, so after a sort it tells rows with equal names
      // apart.
      r->getCell(1)->setInteger(static_cast<int64_t>(i) + 1);
    }
    return t;
  }
  std::string text(int col, int row) { return grid->table->cellAt(col, row)->getText(); }
  // Takes a table row and subtracts the fixed rows to get the view row: with one header, table row
  // 3 is view row 2. The height of view row 0 stands for every row, so rows must be equally high
  // for the point to fall in the middle.
  QPoint rowPoint(int row) {
    return QPoint(20, grid->rowViewportPosition(row - grid->fixedRows) + grid->rowHeight(0) / 2);
  }
  QWidget host;
  // Not deleted by the tests: the grid is a child of host, which destroys it.
  TTableGrid *grid = nullptr;
};

TEST_F(TableGridTest, ShapesFollowTheTable) {
  EXPECT_EQ(grid->rowCountTotal(), 1);  // an empty table shows one row and one column
  EXPECT_EQ(grid->model()->columnCount(), 1);
  TTable *t = makeTable({"a", "b"});
  t->fixedRowCount = 5;  // more fixed rows than rows: lowered
  grid->setTable(t, true, true);
  // The header and two names make three rows, so 5 is cut to 3.
  EXPECT_EQ(grid->fixedRows, 3);
  // The change is made on the table the grid already holds; refreshFromTable carries it over
  // without another setTable.
  t->fixedRowCount = 1;
  grid->refreshFromTable(false);
  EXPECT_EQ(grid->fixedRows, 1);
  EXPECT_EQ(grid->model()->rowCount(), 2);
  EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Nummer");
  // The mask picks out the horizontal flag, so a vertical alignment in the same value does not
  // disturb the comparison.
  EXPECT_EQ(grid->model()->data(grid->model()->index(1, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
            Qt::AlignRight);
}

// Every page and window makes its grids anew: a grid takes its model along
// when it goes.
TEST_F(TableGridTest, AGridTakesItsModelAlongWhenItGoes) {
  auto *other = new TTableGrid(&host);
  // A QPointer turns null when its object is destroyed, which lets the test see the model's end
  // without touching freed memory.
  const QPointer<QAbstractItemModel> model = other->model();
  ASSERT_FALSE(model.isNull());
  delete other;
  EXPECT_TRUE(model.isNull());
}

TEST_F(TableGridTest, ACellItsColumnCutsShowsWholeAsItsTip) {
  const std::string longName = "Maximiliane Friederike von Hohenzollern-Sigmaringen, Verwaltung Nordflügel";
  grid->setTable(makeTable({"Anna", longName}), true, true);
  ASSERT_LE(grid->columnWidth(0), 300) << "columns are sized to at most 300 pixels";
  // Model row 1 is table row 2, the long name; the header is not counted.
  EXPECT_EQ(grid->model()->index(1, 0).data(Qt::ToolTipRole).toString().toStdString(), longName);
  EXPECT_FALSE(grid->model()->index(0, 0).data(Qt::ToolTipRole).isValid()) << "a text that fits needs no tip";
}

TEST_F(TableGridTest, MarkedRowsAreDrawnAndDeleted) {
  std::vector<std::string> names;
  // Counting from 1 makes "Name 5" stand in table row 5, so the expected lists below can be read
  // as row numbers.
  for (int i = 1; i <= 9; ++i) names.push_back("Name " + std::to_string(i));
  grid->setTable(makeTable(names), true, true);
  grid->rangeSelect = true;

  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, rowPoint(3));
  auto rows = grid->getSelectedRows();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->count(), 1);
  EXPECT_EQ(rows->get(0), 3);

  grid->clearMarks();
  // A click below the last row marks nothing, not even the current row.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, grid->viewport()->height() - 2));
  // With nothing marked the result is a null pointer, not an empty list, so callers must check it
  // before use.
  EXPECT_EQ(grid->getSelectedRows(), nullptr);
  grid->selectionModel()->clear();
  grid->setCurrentIndex(QModelIndex());
  EXPECT_EQ(grid->getSelectedRows(), nullptr);
  // Marked out of order on purpose: deleting must remove the rows meant, although each removal
  // moves the rows below it up.
  for (int row : {5, 2, 8}) QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(row));

  // Marked rows white on $C56A31; others alternate white (odd) and $F0FFE8 (even).
  QImage shot = grid->viewport()->grab().toImage();
  // Samples two pixels from the left edge, ahead of the text, so the colour read is the row's
  // background and not a letter.
  auto colourAt = [&](int row) { return QColor(shot.pixel(2, rowPoint(row).y())); };
  EXPECT_EQ(colourAt(5), bgrColor(0xC56A31));
  EXPECT_EQ(colourAt(2), bgrColor(0xC56A31));
  EXPECT_EQ(colourAt(3), QColor(Qt::white));
  EXPECT_EQ(colourAt(4), bgrColor(0xF0FFE8));

  // The temporary returned by getSelectedRows lives until the end of this statement, so the raw
  // pointer stays valid during the call. Ten rows less three leave seven, header included.
  grid->deleteRows(grid->getSelectedRows().get());
  ASSERT_EQ(grid->table->count(), 7);
  std::vector<std::string> left;
  for (int r = 1; r < grid->table->count(); ++r) left.push_back(text(0, r));
  EXPECT_EQ(left, (std::vector<std::string>{"Name 1", "Name 3", "Name 4", "Name 6", "Name 7", "Name 9"}));
}

// A name, a tab and a number in one cell: the number is drawn right-aligned
// at the cell's right edge; a name and a bare tab draw only the name.
TEST_F(TableGridTest, TabSplitsACellIntoALeftAndARightAlignedPart) {
  auto *t = new TTable();
  // No header row is set up here, so table rows and view rows have the same numbers and inkColumns
  // can use them directly.
  for (const char *text : {"Gebäude\t7", "Gebäude\t", "Gebäude"}) t->addRow()->setCellText(0, text);
  grid->setTable(t, true, true);
  grid->setColumnWidth(0, 200);
  QImage shot = grid->viewport()->grab().toImage();
  // Finds the first and last pixel column holding dark ink in a row, or -1 for both when there is
  // none. The outermost lines of the row and the column's last pixel are left out, so that borders
  // do not count as text.
  auto inkColumns = [&](int row) {
    int top = grid->rowViewportPosition(row), bottom = top + grid->rowHeight(row) - 2;
    int leftmost = -1, rightmost = -1;
    for (int x = 0; x < 199; ++x)
      for (int y = top + 1; y < bottom; ++y)
        if (qGray(shot.pixel(x, y)) < 128) {
          if (leftmost < 0) leftmost = x;
          rightmost = x;
          break;
        }
    return std::make_pair(leftmost, rightmost);
  };
  auto split = inkColumns(0), bareTab = inkColumns(1), plain = inkColumns(2);
  EXPECT_EQ(split.first, plain.first);
  // The digit must end between x = 193 and x = 197, close to the right edge of the 200 pixel
  // column without touching it.
  EXPECT_GE(split.second, 199 - 2 - 4);
  EXPECT_LE(split.second, 199 - 2);
  EXPECT_EQ(bareTab, plain);
}

// A column narrower than a tabbed cell: the right part shows its first
// letters in the room after the name (two systems that begin alike look alike
// there), and no text passes the column's right edge.
TEST_F(TableGridTest, ANarrowColumnShortensTheRightPartOfATabbedCell) {
  const QString name = "Verwaltung Nord";
  auto *t = new TTable();
  // Rows 0 and 2 differ only after "Anlage Süd-". The plain name between them keeps both on even
  // rows, which share a background colour; on neighbouring rows the image comparison would fail on
  // the stripe alone. The last row has a left part longer than the column.
  for (const QString &text : {name + "\tAnlage Süd-Öst", name, name + "\tAnlage Süd-West Nebenhaus",
                               QString("Generalhauptschlüssel Verwaltung Gebäude Nord\tSystem1")})
    t->addRow()->setCellText(0, text.toStdString());
  grid->setTable(t, true, true);
  const QFontMetrics metrics(grid->font());
  // Left margin, name, gap, room for "Anlage" and a right margin: the column ends before the point
  // where the two right parts begin to differ.
  const int width = 6 + metrics.horizontalAdvance(name) + 8 + metrics.horizontalAdvance("Anlage") + 2;
  grid->setColumnWidth(0, width);
  QImage shot = grid->viewport()->grab().toImage();
  auto rowImage = [&](int row) {
    return shot.copy(0, grid->rowViewportPosition(row), shot.width(), grid->rowHeight(row));
  };
  EXPECT_TRUE(rowImage(0) == rowImage(2)) << "the right part shows its end, not its first letters";
  // Counts dark pixels from one x up to, but not including, the other, stopping at the image's
  // edge.
  auto inkBetween = [&](int row, int from, int to) {
    const QImage image = rowImage(row);
    int ink = 0;
    for (int x = from; x < std::min(to, image.width()); ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 128) ++ink;
    return ink;
  };
  EXPECT_GT(inkBetween(0, 6 + metrics.horizontalAdvance(name) + 8, width), 0) << "the right part is not drawn";
  // The table has one column, so ink to the right of its width can only be text that ran over.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(inkBetween(row, width, shot.width()), 0) << "row " << row;
}

TEST_F(TableGridTest, HeaderClicksSortAndReverse) {
  grid->setTable(makeTable({"Tür 10", "Tür 2", "Tür 1", "Tür 2"}), true, true);
  auto column = [&] {
    std::vector<std::string> v;
    for (int r = 1; r < grid->table->count(); ++r) v.push_back(text(0, r) + "/" + text(1, r));
    return v;
  };
  int x = grid->horizontalHeader()->sectionViewportPosition(0) + 5;
  QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
  // Digits compare as numbers, so 2 comes before 10. The two equal names keep their order, 2
  // before 4.
  EXPECT_EQ(column(), (std::vector<std::string>{"Tür 1/3", "Tür 2/2", "Tür 2/4", "Tür 10/1"}));
  // The column is already ascending, so the same call reverses it, equal names included: 4 now
  // stands before 2. The next sort starts from that order and keeps it.
  grid->sortByColumn(0, true);
  EXPECT_EQ(column(), (std::vector<std::string>{"Tür 10/1", "Tür 2/4", "Tür 2/2", "Tür 1/3"}));
  grid->sortByColumn(0, true);  // ascending again; equal keys keep their order (stable)
  EXPECT_EQ(column(), (std::vector<std::string>{"Tür 1/3", "Tür 2/4", "Tür 2/2", "Tür 10/1"}));
  EXPECT_EQ(text(0, 0), "Name");  // the header row stays

  // The header's borders size the columns; a drag there sorts nothing.
  const std::vector<std::string> sorted = column();
  QWidget *header = grid->horizontalHeader()->viewport();
  const int before = grid->columnWidth(0);
  // The last pixel of the first section, where a press takes hold of the border instead of the
  // column title.
  const QPoint border(grid->horizontalHeader()->sectionViewportPosition(0) + before - 1, 5);
  QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, border);
  QTest::mouseMove(header, border + QPoint(30, 0));
  QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, border + QPoint(30, 0));
  EXPECT_EQ(grid->columnWidth(0), before + 30);
  EXPECT_EQ(column(), sorted);
}

// Fitted to the width, the columns reach the grid's right edge, or the
// vertical scroll bar when the rows need one; no horizontal scroll bar.
TEST_F(TableGridTest, FittedColumnsReachTheEdgeOrTheScrollBar) {
  struct Case {
    const char *name;
    int rows;
    bool bar;
  } cases[] = {{"a few rows", 3, false}, {"more rows than fit", 60, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (int i = 0; i < c.rows; ++i) names.push_back("Name " + std::to_string(i));
    grid->setTable(makeTable(names), true, true);
    grid->autoSizeColumns(true, 300);
    // Layout and scroll bar visibility settle in the event loop; reading them earlier could give
    // the old sizes.
    QApplication::processEvents();
    ASSERT_EQ(grid->verticalScrollBar()->isVisible(), c.bar);
    // The viewport's width already leaves out the vertical scroll bar, so one comparison serves
    // both cases.
    EXPECT_EQ(grid->horizontalHeader()->length(), grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
  }
}

TEST_F(TableGridTest, FiftyThousandRowsFillSortAndScroll) {
  auto *t = new TTable();
  t->fixedRowCount = 1;
  t->addRow()->setCellText(0, "Schlüssel");
  for (int i = 0; i < 50000; ++i) {
    TTableRow *r = t->addRow();
    // 7919 and 50000 have no common factor, so every number from 0 to 49999 comes up exactly once,
    // in scattered order: i = 1 gives 7919, i = 7 gives 5433. The largest product, about 396
    // million, fits an int.
    r->setCellText(0, "Schlüssel " + std::to_string((i * 7919) % 50000));
    r->getCell(1)->setInteger(i);
    r->setCellText(2, "Gebäude\t" + std::to_string(i % 97));
  }
  // How long this takes is what the grid benchmark measures; here the work
  // must simply complete with the right result.
  grid->setTable(t, true, true);
  grid->autoSizeColumns(true, 300);
  grid->sortByColumn(0, true);
  grid->scrollToBottom();
  // Grabbing forces the rows at the bottom to be painted, which scrolling alone does not
  // guarantee.
  grid->viewport()->grab();
  QApplication::processEvents();
  EXPECT_EQ(grid->model()->rowCount(), 50000);
  EXPECT_EQ(text(0, 1), "Schlüssel 0");
  EXPECT_EQ(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
}

// Holds a string grid whose row 0 is the fixed header; column() returns only what stands below it.
class StringGridTest : public VaultraTest {
 protected:
  // The first row sets the column count, so rows must not be empty and no later row may be longer
  // than the first.
  void fill(const std::vector<std::vector<std::string>> &rows) {
    g.setRowCount(static_cast<int>(rows.size()));
    g.setColCount(static_cast<int>(rows[0].size()));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) g.setCells(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
  }
  std::vector<std::string> column(int col) {
    std::vector<std::string> v;
    for (int r = g.FixedRows; r < g.RowCount(); ++r) v.push_back(g.Cells(col, r));
    return v;
  }
  TStringGrid g;
};

TEST_F(StringGridTest, RangeColumnExpandsIntoRows) {
  g.setFixedCols(0);
  fill({{"Nr", "Tür"}, {"1-3, 7", "A"}, {"5-4", "B"}, {"ES 4-5", "C"}});
  expandRangeColumn(&g, 0);
  // "1-3, 7" becomes four rows, each repeating the other column's "A". The falling range "5-4"
  // stays as text, and "ES 4-5" loses its prefix.
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3", "7", "5-4", "4", "5"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"A", "A", "A", "A", "B", "C", "C"}));

  std::vector<std::string> list;
  expandNumberRange("1-1000000", list);  // too many rows: kept as text
  EXPECT_EQ(list, (std::vector<std::string>{"1-1000000"}));
}

TEST_F(StringGridTest, SortTransposeAndInsert) {
  g.setFixedCols(0);
  fill({{"H"}, {"b"}, {"a10"}, {""}, {"a9"}});
  g.setObjects(0, 1, 42);
  sortGridByColumn(&g, 0, true);
  // Empty cells sort last when ascending, and so come first after the reversal below.
  EXPECT_EQ(column(0), (std::vector<std::string>{"a9", "a10", "b", ""}));
  EXPECT_EQ(findGridRowOfObject(&g, 42), 3);  // objects travel with their rows
  sortGridByColumn(&g, 0, true);              // already ascending: reversed
  EXPECT_EQ(column(0), (std::vector<std::string>{"", "b", "a10", "a9"}));

  TStringGrid t;
  t.setFixedRows(1);
  t.setFixedCols(1);
  t.setRowCount(4);  // 3 data rows
  t.setColCount(3);  // 2 data columns
  for (int r = 1; r < 4; ++r)
    for (int c = 1; c < 3; ++c) t.setCells(c, r, std::to_string(r) + std::to_string(c));
  transposeGrid(&t, 1, 1);
  // Three rows by two columns turn into two rows by three columns of data, yet the row count stays
  // at 3. The grid's size therefore does not tell how many rows the transposed data fills.
  EXPECT_EQ(t.RowCount() - 1, 3);
  EXPECT_EQ(t.ColCount() - 1, 3);
  EXPECT_EQ(t.Cells(1, 1), "11");
  EXPECT_EQ(t.Cells(2, 1), "21");
  EXPECT_EQ(t.Cells(3, 1), "31");
  EXPECT_EQ(t.Cells(1, 2), "12");
  EXPECT_EQ(t.Cells(3, 2), "32");

  insertGridRows(&g, 2, 2, false);
  // The new rows go in at row 2, moving "b" from row 2 to row 4.
  EXPECT_EQ(column(0), (std::vector<std::string>{"", "", "", "b", "a10", "a9"}));
  EXPECT_TRUE(selectGridRow(&g, 4));
  EXPECT_EQ(g.Row(), 4);
  // Row 0 is the header and cannot be selected.
  EXPECT_FALSE(selectGridRow(&g, 0));
}

TEST_F(StringGridTest, ObjectSelectionWindow) {
  // An empty list returns at once; no modal handler is registered here to close a window.
  EXPECT_EQ(selectFromList({}, true), 0);
  EXPECT_EQ(paddedIdText(7), "      7");  // six blanks: lines up with three digits
  EXPECT_EQ(paddedIdText(42), "  42");
  EXPECT_EQ(paddedIdText(123), "123");

  TNamedIds names = {{"Haus A  ", 7}, {"Haus B", 42}, {"Haus C", 123}};
  // Registered first because selectFromList does not return until the window closes; the handler
  // runs while it is open.
  onModal([](QWidget *w) {
    auto *win = static_cast<TObjectSelWin *>(w);
    EXPECT_FALSE(win->OkBtn->isEnabled());
    EXPECT_FALSE(win->AllBtn->isEnabled());
    EXPECT_EQ(win->Grid->Cells(0, 0), " ID");
    // The name's trailing blanks are trimmed and one leading blank is added.
    EXPECT_EQ(win->Grid->Cells(1, 1), " Haus A");
    // Qt's item() takes row before column, the reverse of Cells().
    QTest::mouseDClick(win->Grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                       win->Grid->visualItemRect(win->Grid->item(0, 1)).center());
    EXPECT_TRUE(win->isVisible());  // a double click on the header does nothing
    QTest::mouseClick(win->Grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      win->Grid->visualItemRect(win->Grid->item(2, 1)).center());
    EXPECT_TRUE(win->OkBtn->isEnabled());
    win->OkBtn->click();
  });
  // Row 2 holds "Haus B", whose id is 42.
  EXPECT_EQ(selectFromList(names, false), 42);

  onModal([](QWidget *w) { static_cast<TObjectSelWin *>(w)->AllBtn->click(); });
  // -1 means all entries and 0 means none chosen, so callers must not take either for a record's
  // id.
  EXPECT_EQ(selectFromList(names, true), -1);
  onModal([](QWidget *w) { static_cast<TObjectSelWin *>(w)->ESCBtn->click(); });
  EXPECT_EQ(selectFromList(names, true), 0);
  // The window object outlives its closing and is used again; two rows are the header and one
  // blank row.
  EXPECT_EQ(objectSelWin->Grid->RowCount(), 2);  // emptied again
}

}  // namespace

// The grid model under the import and export windows.

#include "exchange/StringGridUnit.h"

#include "tests/support/TestSupport.h"

namespace {

// Each test builds its own grid, so no size, tag or handler carries over from one test to the
// next.
class StringGridTest : public VaultraTest {};

TEST_F(StringGridTest, ResizingKeepsTheCellsThatStayInside) {
  TStringGridModel grid;
  grid.setColCount(3);
  grid.setRowCount(2);
  TObject tag;
  grid.setCell(1, 1, "b");
  grid.setTag(1, 1, &tag);
  grid.setCell(2, 0, "c");
  grid.setColCount(5);  // columns added to rows that exist
  grid.setRowCount(4);  // rows made with the present column count
  EXPECT_EQ(grid.cell(1, 1), "b");
  EXPECT_EQ(grid.tag(1, 1), &tag);
  grid.setCell(4, 3, "corner");
  EXPECT_EQ(grid.cell(4, 3), "corner");
  grid.setColCount(2);
  EXPECT_EQ(grid.cell(2, 0), "");
  grid.setColCount(3);  // a dropped cell does not come back
  EXPECT_EQ(grid.cell(2, 0), "");
  EXPECT_EQ(grid.cell(1, 1), "b");
  // A negative count is taken as zero rows. The column count is kept on its own and stays 3, so
  // rows added later would have their columns again.
  grid.setRowCount(-1);
  EXPECT_EQ(grid.rowCount(), 0);
  EXPECT_EQ(grid.colCount(), 3);
}

TEST_F(StringGridTest, OutsideTheGridReadsNothingAndWritesNothing) {
  TStringGridModel grid;
  grid.setColCount(2);
  grid.setRowCount(2);
  TObject tag;
  int changes = 0;
  grid.onChanged = [&](TStringGridModel &) { ++changes; };
  // The first four cases lie one step past each edge of the 2 x 2 grid. The extreme ones would
  // overflow if an index were computed before the range check.
  struct Case {
    int32_t col, row;
  } outside[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 1}};
  for (const Case &c : outside) {
    grid.setCell(c.col, c.row, "x");
    grid.setTag(c.col, c.row, &tag);
    EXPECT_EQ(grid.cell(c.col, c.row), "") << c.col << "," << c.row;
    EXPECT_EQ(grid.tag(c.col, c.row), nullptr) << c.col << "," << c.row;
  }
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(grid.colCount(), 2);
  EXPECT_EQ(grid.rowCount(), 2);
}

TEST_F(StringGridTest, ChangesInNestedUpdatesAreAnnouncedOnce) {
  TStringGridModel grid;
  grid.setColCount(2);
  grid.setRowCount(2);
  TObject tag;
  grid.setCell(0, 0, "a");
  grid.setTag(0, 0, &tag);
  int changes = 0;
  // The handler is set after the first cells are filled, so those changes are not in the count.
  grid.onChanged = [&](TStringGridModel &) { ++changes; };
  grid.beginUpdate();
  grid.beginUpdate();
  grid.setCell(1, 1, "x");
  grid.setRowCount(3);
  grid.endUpdate();
  // The inner end only lowers the depth from 2 to 1, so the cell and the row change stay pending
  // until the outer end announces both as one.
  EXPECT_EQ(changes, 0);
  grid.endUpdate();
  EXPECT_EQ(changes, 1);
  grid.endUpdate();  // one end too many changes nothing
  EXPECT_EQ(grid.updateCount(), 0);
  grid.beginUpdate();
  grid.endUpdate();  // nothing changed: nothing announced
  EXPECT_EQ(changes, 1);
  // With no update open the change is announced at once. Texts and tags go, while the size stays
  // at the 3 rows set above.
  grid.clearCells();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(grid.cell(0, 0), "");
  EXPECT_EQ(grid.tag(0, 0), nullptr);
  EXPECT_EQ(grid.rowCount(), 3);
}

}  // namespace

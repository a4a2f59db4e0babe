// The deadlines and journal pages, the stock window and the keys-and-holders
// frame offscreen through their widgets, on the handover tests' data folder.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "base/TableUnit.h"
#include "handover/ui/FrameHistoryUnitUi.h"
#include "handover/ui/FrameLimitsUnitUi.h"
#include "handover/ui/HandoverWidgetsUnit.h"
#include "handover/ui/KeyBoxUnitUi.h"
#include "handover/ui/KeysAndHoldersFrameUnitUi.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/TableGridUnit.h"
#include "tests/handover/HandoverPageTestSupport.h"
#include "tests/support/ui/PopupContrast.h"
#include "tests/support/ui/WindowGrab.h"

namespace {

class ListWindowsTest : public HandoverPageTest {
 protected:
  void issueUntil(int64_t item, int64_t holder, TPackedDate deadline, const std::string &copy = "") {
    std::string guid;
    ASSERT_TRUE(changeHolderQuantity(guid, item, false, TOwnerRef{owAPerson, holder}, 1, packDate(2026, 5, 2),
                                     deadline, "", "", copy, "", "", cabinet, ""));
  }
  template <class TGrid>
  static std::vector<std::string> gridColumn(TGrid *grid, int column) {
    std::vector<std::string> out;
    for (int r = 1; r < grid->RowCount(); ++r) out.push_back(grid->Cells(column, r));
    return out;
  }
};

}  // namespace

TEST_F(ListWindowsTest, DeadlinesPageListsWhatIsDueAndOffersTheGoTos) {
  issueUntil(key, person, packDate(2026, 6, 14), "A1");  // yesterday
  issueUntil(key2, person, packDate(2026, 6, 20));       // within 7 days
  TFrameLimits page;
  page.resize(900, 500);
  page.show();
  EXPECT_EQ(page.fillLimitsGrid(), 1);
  EXPECT_EQ(gridColumn(page.LimitsGrid, 0), (std::vector<std::string>{"Haupt (A1)"}));
  EXPECT_TRUE(page.LimitsPrintBtn->isEnabled());
  EXPECT_FALSE(page.LimitsGotoKeyBtn->isEnabled());  // no row chosen after a fill
  page.LimitsGrid->setRow(1);
  EXPECT_TRUE(page.LimitsGotoKeyBtn->isEnabled());
  EXPECT_TRUE(page.LimitsGotoMaBtn->isEnabled());
  grabTo(&page, "handover-deadlines-page");

  page.LimitsDaysCombo->setCurrentIndex(1);
  QTest::mouseClick(page.SeekBtn, Qt::LeftButton);
  EXPECT_EQ(page.LimitsGrid->RowCount(), 3);

  // A typed date with nothing due names the date over the empty grid.
  page.LimitsDaysCombo->setCurrentIndex(3);
  page.LimitsDaysCombo->setEditText("1.1.2026");
  QTest::mouseClick(page.SeekBtn, Qt::LeftButton);
  EXPECT_EQ(page.LimitsGrid->RowCount(), 1);
  EXPECT_TRUE(page.LimitsNoResultsPanel->isVisible());
  EXPECT_NE(page.LimitsNoResultsPanel->text().toStdString().find("2026"), std::string::npos);
  EXPECT_FALSE(page.LimitsPrintBtn->isEnabled());
}

// The deadlines are fitted to the grid's width: the last column reaches the
// grid's right edge, or the vertical scroll bar when the rows need one, when
// the list is filled and after the page takes another size.
TEST_F(ListWindowsTest, DeadlinesReachTheRightEdgeOfTheirGrid) {
  issueUntil(key, person, packDate(2026, 6, 14), "A1");
  issueUntil(key2, person, packDate(2026, 6, 10));
  issueUntil(key3, person, packDate(2026, 6, 12));
  TFrameLimits page;
  page.resize(900, 500);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  ASSERT_EQ(page.fillLimitsGrid(), 3);
  TStringGrid *grid = page.LimitsGrid;
  const struct {
    const char *name;
    QSize size;
    bool bar;
  } cases[] = {{"as filled", {900, 500}, false},
               {"wider", {1300, 600}, false},
               {"too low for the rows", {1000, 150}, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    page.resize(c.size);
    QApplication::processEvents();
    ASSERT_EQ(grid->verticalScrollBar()->isVisible(), c.bar);
    EXPECT_EQ(grid->horizontalHeader()->length(), grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
  }
}

// The period box is as wide as its longest entry in the language in force,
// after a language switch and at other zoom fonts: no entry is cut off.
TEST_F(ListWindowsTest, DeadlinesPeriodBoxFitsItsEntries) {
  TFrameLimits page;
  page.resize(1400, 500);
  const int base = page.font().pointSize() > 0 ? page.font().pointSize() : 10;
  const auto setFontSize = [&page](int size) {
    QFont font = page.font();
    font.setPointSize(size);
    page.setFont(font);
  };
  // Made and shown in English at a font where the German entries are wider
  // than the box's smallest width and the English ones are not.
  setFontSize(base + 4);
  lng.setLanguage(lngEnglish, lngGerman);
  page.applyTexts();
  page.show();
  QApplication::processEvents();
  const struct {
    const char *name;
    uint8_t language;
    int fontSize;
  } cases[] = {{"German", lngGerman, base + 4},
               {"German, zoomed", lngGerman, base + 8},
               {"English, zoomed", lngEnglish, base + 8},
               {"German at the first font", lngGerman, base}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    lng.setLanguage(c.language, lngGerman);
    page.applyTexts();
    setFontSize(c.fontSize);
    QApplication::processEvents();
    QComboBox *box = page.LimitsDaysCombo;
    QLineEdit *edit = box->lineEdit();
    ASSERT_NE(edit, nullptr);
    // The field keeps two pixels inside each side and one for the cursor.
    const QMargins margins = edit->textMargins();
    const int room = edit->contentsRect().width() - margins.left() - margins.right() - 4 - 1;
    for (int i = 0; i < box->count(); ++i)
      EXPECT_LE(edit->fontMetrics().horizontalAdvance(box->itemText(i)), room) << box->itemText(i).toStdString();
  }
}

// The deadlines and journal grids have no fixed column: their first column
// holds the key or the date like any other, and a click on it selects the
// row (and enables what a chosen row enables) as a click on another cell does.
TEST_F(ListWindowsTest, AClickOnTheFirstColumnSelectsTheRow) {
  TTransferOrder issue = order(2, 1);
  issue.deadline = packDate(2026, 6, 14);  // due (the tests' today is the 15th)
  ASSERT_TRUE(issue.execute());
  actionJournal().files()->flushAll(true, false);
  TFrameLimits limits;
  limits.resize(900, 500);
  limits.show();
  ASSERT_EQ(limits.fillLimitsGrid(), 1);
  TFrameHistory journal;
  journal.resize(1100, 500);
  journal.show();
  journal.showJournalOf(4, key, "Haupt", "");
  ASSERT_GE(journal.HistoryGrid->RowCount(), 2);
  journal.HistoryGrid->clearSelection();
  for (QTableView *grid : std::initializer_list<QTableView *>{limits.LimitsGrid, journal.HistoryGrid}) {
    SCOPED_TRACE(grid->objectName().toStdString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid->window()));
    const QPoint first = grid->visualRect(grid->model()->index(1, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, first);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    for (int column = 0; column < grid->model()->columnCount(); ++column)
      EXPECT_TRUE(grid->selectionModel()->isSelected(grid->model()->index(1, column))) << "column " << column;
  }
  EXPECT_TRUE(limits.LimitsGotoKeyBtn->isEnabled());
  EXPECT_TRUE(limits.LimitsGotoMaBtn->isEnabled());
}

TEST_F(ListWindowsTest, JournalPageShowsARecordsLinesAndTheCommandsOfALine) {
  TTransferOrder issue = order(2, 1);
  issue.copyId = "A1";
  ASSERT_TRUE(issue.execute());
  actionJournal().files()->flushAll(true, false);
  TFrameHistory page;
  page.resize(1100, 500);
  page.show();
  EXPECT_TRUE(page.TipPanel->isVisible());
  page.showJournalOf(4, key, "Haupt", "");
  EXPECT_FALSE(page.TipPanel->isVisible());
  ASSERT_EQ(page.HistoryGrid->RowCount(), 2);
  EXPECT_EQ(page.HistoryGrid->Cells(1, 1), "Ausgabe");
  EXPECT_EQ(page.HistoryGrid->Cells(4, 1), "Anna");
  EXPECT_EQ(page.HistoryGrid->currentRow(), 1);  // the newest line is the current one
  EXPECT_TRUE(page.GotoKeyBtn->isEnabled());
  EXPECT_TRUE(page.ReturnBtn->isEnabled());
  EXPECT_TRUE(page.GotoPersonBtn->isEnabled());
  EXPECT_EQ(page.ClassCombo->currentIndex(), 0);
  grabTo(&page, "handover-journal-page");
  // A column cut at the widest a search sizes it to is the user's to widen,
  // by its border in the heading row.
  ASSERT_TRUE(page.HistoryGrid->colSizing());
  QWidget *cells = page.HistoryGrid->viewport();
  const int userSized = page.HistoryGrid->columnWidth(1) + 40;
  const QPoint border(page.HistoryGrid->columnViewportPosition(1) + page.HistoryGrid->columnWidth(1) - 1, 5);
  QTest::mousePress(cells, Qt::LeftButton, Qt::NoModifier, border);
  QTest::mouseMove(cells, border + QPoint(40, 0));
  QTest::mouseRelease(cells, Qt::LeftButton, Qt::NoModifier, border + QPoint(40, 0));
  EXPECT_EQ(page.HistoryGrid->columnWidth(1), userSized);
  // Columns sized to the rows, or by the user, keep their widths when the
  // page is shown again or resized.
  std::vector<int> sized;
  for (int col = 0; col < 9; ++col) sized.push_back(page.HistoryGrid->columnWidth(col));
  page.setupPage();
  page.resize(1000, 480);
  for (int col = 0; col < 9; ++col) EXPECT_EQ(page.HistoryGrid->columnWidth(col), sized[size_t(col)]) << col;

  // "*alle" shows everything whatever class is chosen; "Anzahl " unchecked hides no issue.
  page.ShowQtyCheck->setChecked(false);
  page.HistNameCombo->setEditText("*alle");
  QTest::mouseClick(page.SeekBtn, Qt::LeftButton);
  EXPECT_EQ(page.shown().recordClass, 0);
  EXPECT_GE(page.HistoryGrid->RowCount(), 2);
  page.clearHistoryGrid();
  EXPECT_EQ(page.HistoryGrid->RowCount(), 1);
  EXPECT_FALSE(page.GotoKeyBtn->isEnabled());
}

// The journal's rows are written from phrases: a language switch shows
// them in the new language at once, and the current line stays current.
TEST_F(ListWindowsTest, JournalRowsFollowALanguageSwitch) {
  TTransferOrder issue = order(2, 1);
  issue.copyId = "A1";
  ASSERT_TRUE(issue.execute());
  TTransferOrder giveBack = order(3, 1);
  giveBack.copyId = "A1";
  ASSERT_TRUE(giveBack.execute());
  actionJournal().files()->flushAll(true, false);
  TFrameHistory page;
  page.resize(1100, 500);
  page.show();
  page.showJournalOf(4, key, "Haupt", "");
  ASSERT_EQ(page.HistoryGrid->RowCount(), 3);
  EXPECT_EQ(gridColumn(page.HistoryGrid, 1), (std::vector<std::string>{"Ausgabe", "Rücknahme"}));
  page.HistoryGrid->setRow(1);
  const int32_t tag = page.currentTag();
  const struct {
    uint8_t language;
    std::vector<std::string> actions;
  } cases[] = {{lngEnglish, {"Issue", "Return"}}, {lngGerman, {"Ausgabe", "Rücknahme"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.actions.front());
    lng.setLanguage(c.language, lngGerman);
    page.applyTexts();
    EXPECT_EQ(gridColumn(page.HistoryGrid, 1), c.actions);
    EXPECT_EQ(page.currentTag(), tag);
  }
}

// The journal grid reads the rows where the page keeps them. It holds and
// shows what a string grid filled cell by cell with the same rows held and
// showed (the header row, also over rows scrolled beneath it, the rows with
// their tags, one empty row under the header when nothing is found), and
// exports and prints the same table.
TEST_F(ListWindowsTest, JournalGridHoldsWhatAStringGridOfItsRowsHeld) {
  TFrameHistory page;
  page.resize(1100, 500);
  page.show();
  const struct {
    const char *name;
    int32_t handoversBefore;  // an issue and a return each
    bool handovers;
    size_t rows;
  } cases[] = {{"two lines", 1, true, 2}, {"more lines than the grid shows", 19, true, 40},
               {"nothing found", 0, false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t i = 0; i < c.handoversBefore; ++i) {
      TTransferOrder issue = order(2, 1);
      issue.copyId = "A" + std::to_string(i);
      ASSERT_TRUE(issue.execute());
      TTransferOrder giveBack = order(3, 1);
      giveBack.copyId = issue.copyId;
      ASSERT_TRUE(giveBack.execute());
    }
    actionJournal().files()->flushAll(true, false);
    page.ShowHandoverCheck->setChecked(c.handovers);
    page.showJournalOf(4, key, "Haupt", "");
    const std::vector<THistoryRow> &rows = page.shown().rows;
    ASSERT_EQ(rows.size(), c.rows);
    // The grid as a string grid beside it, sized and scrolled as the page
    // does its own.
    TStringGrid reference(&page);
    reference.setColCount(9);
    reference.setFixedCols(0);
    reference.setSelectionMode(QAbstractItemView::ExtendedSelection);
    reference.setRowCount(std::max(2, int(rows.size()) + 1));
    const auto headers = historyColumnHeaders();
    for (int col = 0; col < 9; ++col) reference.setCells(col, 0, headers[size_t(col)]);
    for (size_t r = 0; r < rows.size(); ++r) {
      for (int col = 0; col < 9; ++col) reference.setCells(col, int(r) + 1, std::string(rows[r].cells[size_t(col)]));
      reference.setObjects(0, int(r) + 1, rows[r].tag);
    }
    reference.setGeometry(page.HistoryGrid->geometry());
    reference.show();
    for (int col = 0; col < 9; ++col) reference.setColumnWidth(col, page.HistoryGrid->columnWidth(col));
    if (!rows.empty()) {
      autoSizeGridColumns(&reference, true, 300);
      reference.setRow(int(rows.size()));
      reference.scrollToBottom();
    }
    page.HistoryNoResultsPanel->hide();  // a label over the grid, not the grid
    // The grids lay out their scroll bars, which then show or hide.
    for (int round = 0; round < 2; ++round) QApplication::processEvents();
    EXPECT_TRUE(page.HistoryGrid->grab().toImage() == reference.grab().toImage());
    ASSERT_EQ(page.HistoryGrid->RowCount(), reference.RowCount());
    for (int r = 0; r < reference.RowCount(); ++r) {
      EXPECT_EQ(page.HistoryGrid->Objects(0, r), reference.Objects(0, r)) << "row " << r;
      for (int col = 0; col < 9; ++col)
        EXPECT_EQ(page.HistoryGrid->Cells(col, r), reference.Cells(col, r)) << "row " << r << " column " << col;
    }
    const auto shown = gridListTable(page.HistoryGrid->model()), expected = gridListTable(&reference);
    ASSERT_EQ(shown->count(), expected->count());
    for (int32_t r = 0; r < expected->count(); ++r) {
      EXPECT_EQ(shown->row(r)->kind, expected->row(r)->kind) << "row " << r;
      ASSERT_EQ(shown->row(r)->count(), expected->row(r)->count()) << "row " << r;
      for (int32_t col = 0; col < expected->row(r)->count(); ++col)
        EXPECT_EQ(shown->row(r)->getCellText(col), expected->row(r)->getCellText(col))
            << "row " << r << " column " << col;
    }
  }
}

// Ctrl+C copies the current cell of the journal grid; deleting a line
// leaves its row in the grid, empty and without its tag, and the other rows
// as they were.
TEST_F(ListWindowsTest, JournalGridCopiesACellAndEmptiesADeletedLine) {
  TTransferOrder issue = order(2, 1);
  issue.copyId = "A1";
  ASSERT_TRUE(issue.execute());
  TTransferOrder giveBack = order(3, 1);
  giveBack.copyId = "A1";
  ASSERT_TRUE(giveBack.execute());
  actionJournal().files()->flushAll(true, false);
  TFrameHistory page;
  page.resize(1100, 500);
  page.show();
  page.showJournalOf(4, key, "Haupt", "");
  ASSERT_EQ(page.HistoryGrid->RowCount(), 3);
  page.HistoryGrid->setCurrentIndex(page.HistoryGrid->model()->index(1, 1));
  QGuiApplication::clipboard()->clear();
  QTest::keyClick(page.HistoryGrid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Ausgabe");

  const int32_t kept = int32_t(page.HistoryGrid->Objects(0, 2));
  const std::vector<std::string> keptCells = {page.HistoryGrid->Cells(1, 2), page.HistoryGrid->Cells(4, 2)};
  ui.answers.push_back(mrYes);
  page.Delete1Click();
  for (int col = 0; col < 9; ++col) EXPECT_EQ(page.HistoryGrid->Cells(col, 1), "") << "column " << col;
  EXPECT_EQ(page.HistoryGrid->Objects(0, 1), 0);
  EXPECT_EQ(page.currentTag(), 0);
  EXPECT_FALSE(page.ReturnBtn->isEnabled());  // the emptied row offers no command
  EXPECT_FALSE(page.GotoKeyBtn->isEnabled());
  EXPECT_EQ(page.HistoryGrid->Objects(0, 2), kept);
  EXPECT_EQ((std::vector<std::string>{page.HistoryGrid->Cells(1, 2), page.HistoryGrid->Cells(4, 2)}), keptCells);
}

TEST_F(ListWindowsTest, StockWindowShowsViewsWithColouredStock) {
  change([&] {
    DB->setValue(key, "cnt", "3");
    DB->setValue(key2, "cnt", "-1");
  });
  TKeyBoxForm *form = keyBoxForm();
  form->WhatBox->setCurrentIndex(form->WhatBox->findData(1));
  form->withBunchesCheck->setChecked(false);
  form->show();
  form->fillGrid();
  ASSERT_EQ(form->Grid->RowCount(), 4);
  EXPECT_EQ(gridColumn(form->Grid, 0), (std::vector<std::string>{" Dritter", " Haupt", " Neben"}));
  EXPECT_EQ(form->Grid->item(2, 4)->background().color(), QColor(0xE0, 0xFF, 0xE0));
  EXPECT_EQ(form->Grid->item(3, 4)->background().color(), QColor(0xFF, 0xE0, 0xE0));
  EXPECT_NE(form->SumLabel->text().indexOf("3 Einträge"), -1);
  form->SeekEd->setText("haupt");
  EXPECT_EQ(form->Grid->RowCount(), 2);
  EXPECT_NE(form->SeekEd->styleSheet().indexOf("#FFFF00"), -1);
  EXPECT_TRUE(form->GotoKeyBtn->isEnabled());  // the only row is chosen
  grabTo(form, "handover-stock-window");
  form->CabsMultiLineCheck->setChecked(true);
  form->HoldersMultiLineCheck->setChecked(true);
  EXPECT_FALSE(form->CabsMultiLineCheck->isChecked());
  form->SeekEd->clear();
  form->hide();
}

// Switching the list to cylinders, where the chosen key is not listed,
// leaves no row chosen: "Zylinder aufrufen" and "Person aufrufen" are off,
// and the window has no record or holder to return from a row left current.
TEST_F(ListWindowsTest, StockWindowGoTosFollowTheChosenRowWhenTheListIsSwitched) {
  addKeys2And3();
  hold(key, owAPerson, person, 1);
  hold(key2, owAPerson, person, 1);
  change([&] {
    for (const char *name : {"Z1", "Z2"}) DB->setValue(named(6, name), "ccnt", "2");
  });
  TKeyBoxForm *form = keyBoxForm();
  form->WhatBox->setCurrentIndex(form->WhatBox->findData(4));  // issued keys: Haupt, Neben
  form->show();
  form->fillGrid();
  ASSERT_EQ(form->Grid->RowCount(), 3);
  form->Grid->setRow(2);
  ASSERT_TRUE(form->GotoKeyBtn->isEnabled());
  ASSERT_TRUE(form->GotoPersonBtn->isEnabled());

  form->WhatBox->setCurrentIndex(form->WhatBox->findData(10));
  form->seekChange();
  ASSERT_EQ(form->Grid->RowCount(), 3);
  EXPECT_TRUE(form->Grid->selectedItems().isEmpty());
  EXPECT_FALSE(form->GotoKeyBtn->isEnabled());
  EXPECT_FALSE(form->GotoPersonBtn->isEnabled());
  EXPECT_EQ(form->rowRecord(), 0);
  EXPECT_EQ(form->rowHolder(), 0);
  // The focus coming to the grid makes a row current without choosing it.
  form->Grid->selectionModel()->setCurrentIndex(form->Grid->model()->index(1, 1), QItemSelectionModel::NoUpdate);
  EXPECT_FALSE(form->GotoKeyBtn->isEnabled());
  form->Grid->setRow(2);
  EXPECT_TRUE(form->GotoKeyBtn->isEnabled());
  form->Grid->clearSelection();  // a click that deselects the row
  EXPECT_FALSE(form->GotoKeyBtn->isEnabled());

  // Back to the keys, the one still chosen before is gone: nothing chosen
  // again; a click on a row turns the buttons on.
  form->WhatBox->setCurrentIndex(form->WhatBox->findData(4));
  form->seekChange();
  EXPECT_FALSE(form->GotoKeyBtn->isEnabled());
  form->Grid->setRow(1);
  EXPECT_TRUE(form->GotoKeyBtn->isEnabled());
  EXPECT_TRUE(form->GotoPersonBtn->isEnabled());
  form->hide();
}

// The window fills its list before it first shows: the columns are fitted
// to the grid's width in the shown window, and again when it takes another
// size.
TEST_F(ListWindowsTest, StockColumnsReachTheRightEdgeFromTheFirstOpening) {
  TKeyBoxForm form;
  form.WhatBox->setCurrentIndex(form.WhatBox->findData(1));
  form.fillGrid();
  ASSERT_GE(form.Grid->RowCount(), 2);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const struct {
    const char *name;
    int wider;
  } cases[] = {{"first shown", 0}, {"made wider", 200}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    form.resize(form.width() + c.wider, form.height());
    QApplication::processEvents();
    EXPECT_EQ(form.Grid->horizontalHeader()->length(), form.Grid->viewport()->width());
  }
  form.hide();
}

// A chosen group marks its box yellow; the chosen entry of the box's open
// list still stands out from that colour.
TEST_F(ListWindowsTest, TheChosenGroupInTheOpenStockListIsReadable) {
  TKeyBoxForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.GroupCombo->addItem("Gruppe A", qlonglong(1));
  form.GroupCombo->setCurrentIndex(1);
  form.seekChange();
  ASSERT_FALSE(form.GroupCombo->styleSheet().isEmpty());
  expectChosenEntryReadable(form.GroupCombo, 1);
  form.hide();
}

TEST_F(ListWindowsTest, KeysAndHoldersFrameRebuildsOnEveryFilter) {
  hold(key, owAPerson, person, 1, "7");
  hold(key, owLost, person, 1);
  TKeysAndHoldersFrame frame;
  frame.fillCombos();
  frame.show();
  frame.refreshTable();
  ASSERT_NE(frame.grid->table, nullptr);
  EXPECT_EQ(frame.grid->table->count(), 3);
  grabTo(&frame, "handover-keys-and-holders");
  frame.ShowDefectCheck->setChecked(false);
  EXPECT_EQ(frame.grid->table->count(), 2);
  frame.SortByHolders->setChecked(true);
  EXPECT_EQ(frame.grid->table->row(1)->getCellText(0), "Anna");
  // "Schlüssel aufrufen" on the header row does nothing.
  frame.grid->setCurrentRow(0);
  frame.GotoKeyBtnClick();
  EXPECT_EQ(frame.chosenKeyId, 0);
  frame.grid->setCurrentRow(1);
  frame.GotoKeyBtnClick();
  EXPECT_EQ(frame.chosenKeyId, key);
}

// "Suchen" is the default button of the deadlines and journal pages: Enter
// in a search field runs the search, as the button does.
TEST_F(ListWindowsTest, EnterInASearchFieldRunsTheSearch) {
  issueUntil(key2, person, packDate(2026, 6, 20));  // within 7 days
  TFrameLimits limits;
  limits.resize(900, 500);
  limits.show();
  EXPECT_EQ(limits.fillLimitsGrid(), 0);
  limits.LimitsDaysCombo->setCurrentIndex(1);
  QTest::keyClick(limits.LimitsDaysCombo->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(limits.LimitsGrid->RowCount(), 2);
  limits.LimitsDaysCombo->setCurrentIndex(0);
  QTest::keyClick(limits.DeptCombo, Qt::Key_Enter);
  EXPECT_TRUE(limits.LimitsNoResultsPanel->isVisible());

  TTransferOrder issue = order(2, 1);
  ASSERT_TRUE(issue.execute());
  actionJournal().files()->flushAll(true, false);
  TFrameHistory journal;
  journal.resize(1100, 500);
  journal.show();
  journal.HistNameCombo->setEditText("*alle");
  QTest::keyClick(journal.HistNameCombo->lineEdit(), Qt::Key_Return);
  EXPECT_GE(journal.HistoryGrid->RowCount(), 2);
}

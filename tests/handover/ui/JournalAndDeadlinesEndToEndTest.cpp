// The deadlines and journal pages, the deadline editor, the inventory and
// the barcode look-up in the real main window on a fresh data folder: a key
// issued with yesterday's deadline is listed after the next login, leaves
// the list once its deadline is cleared, its journal shows the issue and the
// inventory, and the barcode look-up finds it.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <filesystem>

#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "exchange/ExcelUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/InventoryTakingUnit.h"
#include "handover/TransferUnit.h"
#include "handover/ui/FrameHistoryUnitUi.h"
#include "handover/ui/FrameLimitsUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/Unit1.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/WindowGrab.h"

namespace fs = std::filesystem;

TEST(JournalAndDeadlinesEndToEndTest, DueKeyListedEditedJournaledCountedAndFoundByBarcode) {
  TProgramWindowRun run("vaultra-e2e-journal-");
  const fs::path &home = run.home;
  installHandoverWindows();
  {
    ASSERT_TRUE(run.open());
    TVaultraWindow &window = *run.window;
    auto *tabs = window.findChild<QTabBar *>("PageControl");
    auto login = [&] {
      run.login();
      ASSERT_TRUE(loggedIn);
    };
    login();

    // A key issued to a person with yesterday's deadline.
    int64_t key = 0, cabinet = 0, person = 0;
    changeUnderFolderLock(*DB, [&] {
      key = DB->newNamedRecord(4, "Haupt", "");
      cabinet = DB->newNamedRecord(8, "Schrank A", "");
      person = DB->newNamedRecord(5, "Anna", "");
      DB->setValue(key, "cnt", "10");
      DB->setValue(key, "total", "10");
      DB->link(key, cabinet, 4, 8);
      DB->setLinkValue(key, cabinet, "ct", "10");
    });
    TTransferOrder issue;
    issue.action = 2;
    issue.keyId = key;
    issue.quantity = 1;
    issue.cabinetId = cabinet;
    issue.source = {owStandardStorage, cabinet};
    issue.destination = {owAPerson, person};
    issue.sign = -1;
    issue.issueDate = prevDayPacked(getTodayPacked());
    issue.deadline = prevDayPacked(getTodayPacked());
    ASSERT_TRUE(issue.execute());

    // The next login lists it on the deadlines page, which comes to the front.
    QTest::keyClick(window.form, Qt::Key_F10);
    QApplication::processEvents();
    ASSERT_FALSE(loggedIn);
    login();
    EXPECT_EQ(tabs->currentIndex(), tabDeadlines);
    auto *limits = dynamic_cast<TFrameLimits *>(FrameLimits);
    ASSERT_NE(limits, nullptr);
    ASSERT_EQ(limits->LimitsGrid->RowCount(), 2);
    EXPECT_EQ(limits->LimitsGrid->Cells(2, 1), "Anna");
    grabTo(&window, "handover-e2e-deadlines");

    // "Details bearbeiten ...": the deadline cleared, the row leaves.
    limits->LimitsGrid->setRow(1);
    onModal([](QWidget *w) {
      w->findChild<QLineEdit *>("FristEd")->clear();
      clickButton(w, "SaveBtn");
    });
    ASSERT_TRUE(editKeyPossession(limits->currentEntry()));
    EXPECT_EQ(limits->fillLimitsGrid(), 0);

    // The key's journal lists the issue.
    showItemHistory(4, key, "Haupt");
    auto *journal = dynamic_cast<TFrameHistory *>(FrameHistory);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(tabs->currentIndex(), tabHistory);
    ASSERT_EQ(journal->HistoryGrid->RowCount(), 2);
    EXPECT_EQ(journal->HistoryGrid->Cells(1, 1), translateText("Ausgabe", lngGerman).text);
    EXPECT_TRUE(journal->GotoKeyBtn->isEnabled());

    // The inventory list exported, column D filled by code, imported.
    const std::string list = (home / "Inventur.xlsx").string();
    ASSERT_TRUE(writeInventoryFile(list));
    TTable table;
    {
      TReadExcel reader;
      ASSERT_TRUE(reader.readFile(list));
      ASSERT_TRUE(reader.sheetToTable(&table));
    }
    ASSERT_EQ(table.row(1)->getCellText(1), "Haupt");
    EXPECT_EQ(table.row(1)->getCellText(2), "9");
    table.row(1)->setCellText(3, "7");
    ASSERT_TRUE(exportTableToSpreadsheet(&table, 0, 0, list, sfByExtension));
    run.hooks.answers = {mrYes};
    ASSERT_TRUE(importInventoryFile(list));
    std::string cnt;
    DB->getValue(cnt, key, "cnt");
    EXPECT_EQ(cnt, "7");
    journal->showJournalOf(4, key, "Haupt", "");
    ASSERT_EQ(journal->HistoryGrid->RowCount(), 3);
    EXPECT_EQ(journal->HistoryGrid->Cells(1, 2), FrameHistoryUnit::phraseText(22));
    grabTo(&window, "handover-e2e-journal");

    // A barcode assigned, then looked up from the menu.
    ASSERT_TRUE(saveBarcode(key, "4711001"));
    std::string found;
    onModal([&found](QWidget *w) {
      QTest::keyClicks(w->findChild<QLineEdit *>("BarcodeEd"), "4711001");
      found = w->findChild<QLineEdit *>("ObjEd")->text().toStdString();
      clickButton(w, "GotoBtn");
    });
    window.findChild<QAction *>("Barcode1")->trigger();
    EXPECT_EQ(found, "Haupt");

    QTest::keyClick(window.form, Qt::Key_F10);
    QApplication::processEvents();
    EXPECT_TRUE(window.close());
  }
}

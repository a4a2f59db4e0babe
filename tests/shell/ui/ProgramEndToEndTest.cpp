// The program's main window end to end on a fresh data folder: started as
// the program block starts it, logged in through the login page, its tabs,
// menus and caption, the persons term renamed in the settings, the login in
// the action journal, a building made on its record page and the other record
// pages opened, the logout with F10, and the window state stored when it closes.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/HistoryUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "handover/ReceiptServices.h"
#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/FrameCabinetUnitUi.h"
#include "pages/ui/FrameGroupsUnitUi.h"
#include "pages/ui/FrameHelpUnitUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "pages/ui/FrameUsersUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/RecordPagesUi.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/SettingsUnitUi.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "tests/pages/LoginTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tests/support/ui/TopFrameRunner.h"

namespace fs = std::filesystem;

TEST(ProgramEndToEndTest, FreshDataFolderLoginTabsMenusJournalLogoutAndClose) {
  TProgramWindowRun run("vaultra-e2e-");
  const fs::path &home = run.home;
  installRecordPages();
  mainWindowInstallers = {installDocuments};
  {
    ASSERT_TRUE(run.open());
    TVaultraWindow &window = *run.window;
    auto *tabs = window.findChild<QTabBar *>("PageControl");

    // What lives on the main window is installed with it.
    EXPECT_NE(receiptServices, nullptr);

    // The first opening made the database; anybody logs in.
    EXPECT_TRUE(fs::exists(home / "Daten/Data.qda"));
    window.findChild<QPushButton *>("LoginOkBtn")->click();
    QApplication::processEvents();
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(tabs->currentIndex(), tabKeys);
    EXPECT_TRUE(tabs->isTabVisible(tabPersons));
    EXPECT_FALSE(tabs->isTabVisible(tabLogin));
    EXPECT_EQ(window.findChild<QMenuBar *>("MainMenu1")->actions().size(), 9);
    EXPECT_NE(window.windowTitle().toStdString().find("Vaultra"), std::string::npos);
    EXPECT_NE(window.findChild<QAction *>("Logout1"), nullptr);

    EXPECT_EQ(loginJournalLines().size(), 1u);

    // A building made on its page, as a user makes it: the tab, New, a name, Save.
    tabs->setCurrentIndex(tabBuildings);
    QApplication::processEvents();
    auto *buildings = window.findChild<TFrameBuildings2 *>();
    ASSERT_NE(buildings, nullptr);
    ASSERT_TRUE(buildings->isVisible());
    QAbstractItemModel *listed = buildings->ListingFrame->ListBox->model();
    const int rowsBefore = listed->rowCount();
    QTest::mouseClick(buildings->NewBtn, Qt::LeftButton);
    QTest::keyClicks(buildings->BuildingNameEd, "Verwaltung");
    QTest::mouseClick(buildings->SaveBtn, Qt::LeftButton);
    EXPECT_EQ(buildings->editState(), 0);
    ASSERT_EQ(listed->rowCount(), rowsBefore + 1);
    QStringList names;
    for (int row = 0; row < listed->rowCount(); ++row) names << listed->index(row, 0).data().toString();
    EXPECT_TRUE(names.contains("Verwaltung")) << names.join(", ").toStdString();
    EXPECT_EQ(buildings->ListingFrame->ListBox->currentIndex().data().toString(), "Verwaltung");
    // The other record pages open on their tabs.
    for (int tab : {tabGroups, tabCabinets, tabUsers, tabHelp}) {
      tabs->setCurrentIndex(tab);
      QApplication::processEvents();
      EXPECT_EQ(tabs->currentIndex(), tab);
    }
    EXPECT_NE(window.findChild<TFrameGroups *>(), nullptr);
    EXPECT_NE(window.findChild<TFrameCabinet *>(), nullptr);
    EXPECT_NE(window.findChild<TFrameUsers *>(), nullptr);
    EXPECT_NE(window.findChild<TFrameHelp *>(), nullptr);

    // The persons term renamed in the settings: the Persons tab follows, in
    // the language in force.
    const QString personsBefore = tabs->tabText(tabPersons);
    onTopFrame(window.form, [](TWindowFrame *top) {
      auto *settings = top->findChild<TSettingsFrame *>();
      if (!settings) {
        ADD_FAILURE() << "no settings dialog";
        top->requestClose(11);
        return;
      }
      settings->PersonsTermCombo->setCurrentText("Mieter");
      settings->PersonsTermTakeBtn->click();
      settings->SettingsHidePanelBtn->click();
    });
    window.findChild<QAction *>("Settings1")->trigger();
    EXPECT_EQ(window.form->topWindowFrame(), nullptr);
    EXPECT_NE(tabs->tabText(tabPersons), personsBefore);
    EXPECT_EQ(tabs->tabText(tabPersons).trimmed().toStdString(), className(5, true).text);

    // F10 logs out: back on the login page.
    QTest::keyClick(window.form, Qt::Key_F10);
    QApplication::processEvents();
    EXPECT_FALSE(loggedIn);
    EXPECT_TRUE(tabs->isTabVisible(tabLogin));

    window.showNormal();
    window.setGeometry(30, 40, 1000, 700);
    QApplication::processEvents();
    const std::string state = window.form->windowStateText();
    EXPECT_TRUE(window.close());
    std::string stored;
    readUserRegistrySetting(stored, "WindowState");
    EXPECT_EQ(stored, state);
  }
  run.window.reset();
  EXPECT_EQ(receiptServices, nullptr);
}

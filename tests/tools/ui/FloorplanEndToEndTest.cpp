// Floor plans, demo data, the tour and the contact window end to end in the
// program's main window on a fresh data folder: logged in, the tour ended,
// 30 demo doors made from the menu, a plan picture added for a door's floor
// in the F8 window and a symbol placed for the door, which a second store
// sees; F2 counts the doors; the logout closes the tools' windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "base/ItemListUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/ui/ProgramWindowRun.h"
#include "tools/DemoDataFormUnit.h"
#include "tools/FloorplanDoorsUnit.h"
#include "tools/ui/DemoDataFormUnitUi.h"
#include "tools/ui/FloorplanFrameUnitUi.h"
#include "tools/ui/ToolsWindowsUi.h"

namespace fs = std::filesystem;

namespace {

TEST(FloorplanEndToEndTest, DemoDoorsAPlanWithASymbolAndTheContactWindowFromTheMainWindow) {
  TProgramWindowRun run("vaultra-floor-e2e-");
  installToolsWindows(nullptr);
  ASSERT_TRUE(run.open());
  run.login();
  ASSERT_TRUE(loggedIn);

  // The first login of a new database starts the tour; it ends on its button.
  QApplication::processEvents();
  auto *endTour = run.window->findChild<QPushButton *>("EndBtn");
  ASSERT_NE(endTour, nullptr);
  ASSERT_TRUE(endTour->isVisible());
  endTour->click();
  QApplication::processEvents();
  EXPECT_FALSE(endTour->isVisible());
  EXPECT_EQ(DB->countActiveOfClass(3), 0) << "the ended tour made no demo set";

  // 30 doors in the main building from "Daten automatisiert erzeugen ...".
  run.action("RandomData1")->trigger();
  TDemoDataForm *demo = demoDataForm();
  ASSERT_NE(demo, nullptr);
  ASSERT_TRUE(demo->isVisible());
  demo->ClassBox->setCurrentIndex(demoClassIndexOf(3));
  demo->ClassBoxClick();
  // The main building the new database was made with.
  TItemList buildings;
  DB->getActiveIdsOfClass(2, &buildings);
  const int64_t house = buildings.get(0);
  ASSERT_NE(house, 0);
  demo->HouseCombo->setCurrentIndex(demo->HouseCombo->findData(QVariant::fromValue<qlonglong>(house)));
  ASSERT_EQ(demo->HouseCombo->currentData().toLongLong(), house);
  const std::string prefix = demo->NameEd->text().toStdString();
  demo->CntEd->setText("30");
  const fs::path dataFile = run.home / "Daten" / "Data.qda";
  const auto savedBefore = fs::last_write_time(dataFile);
  demo->OkBtn->click();
  EXPECT_EQ(DB->countActiveOfClass(3), 30);
  EXPECT_NE(fs::last_write_time(dataFile), savedBefore);
  actionJournal().files()->flushAll(true, false);
  TStringList lines;
  readActionJournalAllYears(3, 0, &lines);
  int32_t created = 0;
  for (int32_t i = 0; i < lines.Count(); ++i)
    if (journalLineValue(lines.Strings(i), "a") == "New") ++created;
  EXPECT_EQ(created, 30);
  const int64_t door = DB->findByName(prefix + " 7", 3, 0);
  ASSERT_NE(door, 0) << prefix;
  changeUnderFolderLock(*DB, [&] { DB->setValue(door, "flr", "1. OG"); });

  // F8: the floor plan window; a picture for the door's floor and a symbol.
  QImage picture(600, 400, QImage::Format_RGB888);
  picture.fill(Qt::white);
  const std::string png = (run.home / "grundriss.png").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(png)));
  bool placed = false;
  onModal([&](QWidget *w) {
    auto *frame = w->findChild<TFloorPlanFrame *>();
    ASSERT_NE(frame, nullptr);
    frame->showPlan(house, "1. OG", 0);
    answerFileDialog(png);
    frame->AddPlan1Click();
    QApplication::processEvents();
    if (!frame->TheDisplayImage->isVisible()) {
      ADD_FAILURE() << "no picture shown";
      QTest::keyClick(w, Qt::Key_Escape);
      return;
    }
    int32_t x = 200, y = 150;
    frame->logic.visual->planToView(x, y);
    frame->imageMenu(QPoint(x, y), frame->TheDisplayImage->mapToGlobal(QPoint(x, y)));
    frame->ImagePopup->hide();
    frame->InsertDoorSymbol1->trigger();
    frame->logic.visual->selectedPlacement.door = door;
    frame->EdSaveBtn->click();
    placed = !frame->EdPanel->isVisible();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  QTest::keyClick(run.window.get(), Qt::Key_F8);
  QTRY_VERIFY_WITH_TIMEOUT(placed, 5000);
  QApplication::processEvents();

  // Another workstation sees the plan and the door's symbol on it.
  {
    TMiniDB other;
    ASSERT_TRUE(other.openDatabase((run.home / "Daten").string() + "/", "Data", "Vaultra"));
    TMiniDB *mine = DB;
    DB = &other;
    const int64_t plan = findFloorplanRecord(house, "1. OG");
    const int64_t ofDoor = planOfDoor(door);
    DB = mine;
    EXPECT_NE(plan, 0);
    EXPECT_EQ(ofDoor, plan);
  }

  // F2 counts the doors (the shortcut works in the active main window).
  run.window->activateWindow();
  QApplication::processEvents();
  std::string doors;
  onModal([&](QWidget *w) {
    auto *count = w->findChild<QLabel *>("DoorsCountLabel");
    if (count) doors = count->text().toStdString();
    w->close();
  });
  QTest::keyClick(run.window.get(), Qt::Key_F2);
  EXPECT_EQ(doors, "30");

  // The logout hides the demo data window.
  demo->show();
  run.window->activateWindow();
  QApplication::processEvents();
  QTest::keyClick(run.window->form, Qt::Key_F10);
  QApplication::processEvents();
  EXPECT_FALSE(loggedIn);
  EXPECT_FALSE(demo->isVisible());
}

}  // namespace

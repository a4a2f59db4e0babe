// The doors and cylinders pages in the real main window: logged in on a
// data folder with a building that has its own locking system, a new door
// on "am Gebäude" with a typed cylinder, saved and listed; on the
// cylinders tab two pieces retired as lost, the cylinder edited and saved
// unchanged, the loss revoked, and everything read back from disk.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/HolderUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "handover/ui/DefectCylUnitUi.h"
#include "pages/ui/FrameCylsUnitUi.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

bool statusHas(const std::string &text) {
  for (int32_t i = 0; i < globalStatusList->count(); ++i)
    if (globalStatusList->get(i)->message == text) return true;
  return false;
}

QStringList listTexts(TListingFrame *listing) {
  QStringList out;
  auto *model = listing->ListBox->model();
  for (int row = 0; row < model->rowCount(); ++row) out << model->index(row, 0).data().toString();
  return out;
}

}  // namespace

TEST(DoorsCylsEndToEndTest, NewDoorOnTheBuildingsSystemThenRetireAndRevokeItsCylinder) {
  TRecordingUiHooks hooks;
  TUiHooks *previousHooks = setUiHooks(&hooks);
  const std::vector<std::string> savedParams = getPgmParams().items();
  getPgmParams().Clear();
  const TPgmSet savedSet = getPgmSet();
  const fs::path home = makeTempDir("vaultra-doors-e2e-");
  const char *config = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = config ? config : "";
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  resetSettingsStores();
  getPgmSet().programFolder = fs::path(VAULTRA_FIXTURES "/../../resources/").lexically_normal().string();
  getPgmSet().systemFolder = getPgmSet().programFolder;
  getPgmSet().dataFolder = (home / "Daten").string() + "/";
  programDataFolder = getPgmSet().dataFolder;
  tenants.clear();
  applicationTerminating = false;

  startProgramUnits();
  installQtShellWindow();
  setUiHooks(&hooks);
  pageFactories.fill(nullptr);
  pageFactories[tabLogin] = createFrameLogin;
  pageFactories[tabDoors] = createFrameDoors2;
  pageFactories[tabCylinders] = createFrameCyls;
  {
    TVaultraWindow window;
    window.form->afterFormCreate1();
    ASSERT_TRUE(ensureLanguageLoaded());
    window.form->afterFormCreate2();
    QApplication::processEvents();
    window.findChild<QPushButton *>("LoginOkBtn")->click();
    QApplication::processEvents();
    ASSERT_TRUE(loggedIn);

    // The data folder's building with a locking system of its own.
    int64_t house = 0;
    {
      int32_t token = 0;
      ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
      DB->reloadDB();
      house = DB->newRecord(2);
      DB->setValue(house, "n", "Verwaltung");
      DB->setValue(house, "ks", "1001");
      DB->flushCacheAndSaveDB();
      DB->unlockDatabaseFile(token);
    }
    refillKeysystemCombos();

    auto *tabs = window.findChild<QTabBar *>("PageControl");
    tabs->setCurrentIndex(tabDoors);
    QApplication::processEvents();
    auto *doors = window.findChild<TFrameDoors2 *>();
    ASSERT_NE(doors, nullptr);
    QTest::mouseClick(doors->NewBtn, Qt::LeftButton);
    ASSERT_EQ(doors->editState(), 2);
    QTest::keyClicks(doors->DoorNameEd, "Haupteingang");
    doors->BuildingCombo->setCurrentIndex(doors->BuildingCombo->findText("Verwaltung"));
    doors->KeysystemCombo->setCurrentIndex(doors->KeysystemCombo->findData(QVariant::fromValue<qlonglong>(1001)));
    ASSERT_GT(doors->KeysystemCombo->currentIndex(), 0);
    doors->CylCombo->setEditText("Z-100");
    QTest::mouseClick(doors->SaveBtn, Qt::LeftButton);
    ASSERT_EQ(doors->editState(), 0);
    const int64_t door = doors->currentId();
    EXPECT_TRUE(statusHas("User clicked SAVE Door"));
    ASSERT_EQ(listTexts(doors->ListingFrame).size(), 1);
    EXPECT_TRUE(listTexts(doors->ListingFrame)[0].startsWith("Haupteingang"));
    const int64_t cylinder = DB->getFirstLinkedId(door, 6);
    ASSERT_NE(cylinder, 0);
    EXPECT_EQ(DB->getKeysystemCodeIfPositive(cylinder), house + 1001);

    tabs->setCurrentIndex(tabCylinders);
    QApplication::processEvents();
    auto *cyls = window.findChild<TFrameCyls *>();
    ASSERT_NE(cyls, nullptr);
    ASSERT_TRUE(cyls->selectItem(cylinder));
    // Five pieces in all; the cylinder sits in one door.
    QTest::mouseClick(cyls->EdBtn, Qt::LeftButton);
    ASSERT_EQ(cyls->editState(), 1);
    cyls->TotalEd->setText("5");
    QTest::mouseClick(cyls->SaveBtn, Qt::LeftButton);
    ASSERT_EQ(cyls->editState(), 0);
    const std::string before = fromQ(cyls->CountEd->text());

    onModal([](QWidget *w) {
      auto *form = qobject_cast<TDefectCylForm *>(w);
      ASSERT_NE(form, nullptr);
      form->CntEd->setText("2");
      form->ActionCombo->setCurrentIndex(form->ActionCombo->findText("Verlust"));
      form->OkBtn->click();
    });
    cyls->defectCyls1->trigger();
    EXPECT_EQ(std::stoi(fromQ(cyls->CountEd->text())), std::stoi(before) - 2);
    {
      std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(cylinder, 0, true));
      ASSERT_EQ(list->count(), 1);
      EXPECT_EQ(list->entry(0)->documentNumber, "0001");
      EXPECT_EQ(list->entry(0)->ownerType, owLost);
    }

    // Edited and saved unchanged: the building's system stays.
    QTest::mouseClick(cyls->EdBtn, Qt::LeftButton);
    QTest::mouseClick(cyls->SaveBtn, Qt::LeftButton);
    EXPECT_EQ(DB->getKeysystemCodeIfPositive(cylinder), house + 1001);

    cyls->OwnersGrid->selectRow(0);
    hooks.answers.push_back(mrYes);
    cyls->NotDamaged1->trigger();
    EXPECT_EQ(fromQ(cyls->CountEd->text()), before);

    // Read back from disk.
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDatabase(programDataFolder, "Data", "Vaultra"));
    std::string value;
    fresh.getValue(value, cylinder, "ks");
    EXPECT_EQ(value, std::to_string(house + 1001));
    fresh.getValue(value, cylinder, "own");
    EXPECT_EQ(value, "");
    fresh.getValue(value, cylinder, "ccnt");
    EXPECT_EQ(value, "5");
    fresh.getValue(value, door, "n");
    EXPECT_EQ(value, "Haupteingang");
    EXPECT_TRUE(fresh.isLinked(door, 6, cylinder));
    EXPECT_TRUE(fresh.isLinked(door, 2, house));
    window.grab().save("/tmp/doors-e2e.png");

    QTest::keyClick(window.form, Qt::Key_F10);
    QApplication::processEvents();
    EXPECT_TRUE(window.close());
  }
  pageFactories.fill(nullptr);
  setShellWindow(nullptr);
  finishProgramUnits();
  applicationTerminating = false;
  setUiHooks(previousHooks);
  getPgmSet() = savedSet;
  getPgmParams().setItems(savedParams);
  setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  resetSettingsStores();
  fs::remove_all(home);
}

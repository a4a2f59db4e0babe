// The commands that cross between the keys and doors pages, in the program's
// main window on a fresh data folder: a door made from a key and a key made
// from a door (each linked to the other on save), an issue started from the
// doors page's keys grid, the double locks window and the stock window from
// the keys page, and what refuses them (the other page editing, rights).
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>

#include "data/MiniDBUnit.h"
#include "data/UserAuthUnit.h"
#include "documents/ui/DocumentsServicesUi.h"
#include "handover/FrameTransferUnit.h"
#include "handover/ui/DoubleLockFormUnitUi.h"
#include "handover/ui/HandoverShellUi.h"
#include "handover/ui/KeyBoxUnitUi.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "pages/ui/RecordPagesUi.h"
#include "shell/ui/TableGridUnit.h"
#include "tests/shell/ui/ModalTestSupport.h"
#include "tests/support/ui/ProgramWindowRun.h"

namespace {

class KeysDoorsCommandsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run = std::make_unique<TProgramWindowRun>("vaultra-keysdoors-e2e-");
    installRecordPages();
    installHandoverWindows();
    mainWindowInstallers = {installDocuments};
    ASSERT_TRUE(run->open());
    run->login();
    ASSERT_TRUE(loggedIn);
    int32_t token = 0;
    ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
    DB->beginUpdate();
    house = DB->newRecord(2);
    DB->setValue(house, "n", "Haus A");
    DB->setValue(house, "ks", "1001");
    key = DB->newRecord(4);
    DB->setValue(key, "n", "S 12");
    DB->setValue(key, "n2", "Nord");
    DB->setValue(key, "ks", std::to_string(house + 1001));
    DB->setValue(key, "k603", "A 5");
    DB->setValue(key, "cnt", "2");
    DB->setValue(key, "total", "2");
    DB->refreshCachedDescription(key);
    DB->endUpdate();
    DB->unlockDatabaseFile(token);
    refillKeysystemCombos();
    refreshAllPages(false);
    showPage(tabKeys, true);
    keys = dynamic_cast<TFrameKeys *>(FrameKeys);
    showPage(tabDoors, true);
    doors = dynamic_cast<TFrameDoors2 *>(FrameDoors2);
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(doors, nullptr);
  }
  void TearDown() override {
    transferPage().resetTransferPage();
    run.reset();
  }

  // Opens the list menu of the keys page on the key shown.
  void openKeysMenu() {
    emit keys->ListingFrame->ListBox->customContextMenuRequested(QPoint(4, 4));
    keys->KeysPopup->close();
  }
  void openDoorsMenu() {
    emit doors->ListingFrame->ListBox->customContextMenuRequested(QPoint(4, 4));
    doors->ListPopup->close();
  }
  // The menu of the doors page's keys grid on its first key.
  void openDoorKeysMenu() {
    doors->KeysGrid->setCurrentRow(1);
    emit doors->KeysGrid->customContextMenuRequested(QPoint(4, 30));
    doors->KeysPopup->close();
  }
  // A door "Tor" that the key opens.
  int64_t doorOfTheKey() {
    int32_t token = 0;
    if (!DB->lockDatabaseFile(nullptr, token)) return 0;
    const int64_t door = DB->newRecord(3);
    DB->setValue(door, "n", "Tor");
    DB->link(door, key, 3, 4);
    DB->flushCacheAndSaveDB();
    DB->unlockDatabaseFile(token);
    refreshAllPages(false);
    return door;
  }
  int32_t activeTab() const { return pageControl ? pageControl->activeTab() : -1; }
  // VAULTRA_PICTURES names a folder that keeps pictures of the windows for a look.
  static void picture(QWidget *w, const char *name) {
    const char *keep = std::getenv("VAULTRA_PICTURES");
    if (keep) w->grab().save(QString::fromStdString((std::filesystem::path(keep) / name).string()));
  }

  std::unique_ptr<TProgramWindowRun> run;
  int64_t house = 0, key = 0;
  TFrameKeys *keys = nullptr;
  TFrameDoors2 *doors = nullptr;
};

}  // namespace

TEST_F(KeysDoorsCommandsEndToEndTest, DoorFromAKeyAndKeyFromADoorAreLinkedOnSave) {
  // "gleichnamige Tür erstellen ...": the doors page starts the door.
  showPage(tabKeys, true);
  ASSERT_TRUE(keys->showKeyById(key));
  openKeysMenu();
  ASSERT_TRUE(keys->createAsDoor1->isEnabled());
  keys->createAsDoor1->trigger();
  QApplication::processEvents();
  EXPECT_EQ(activeTab(), tabDoors);
  ASSERT_EQ(doors->editState(), 2);
  EXPECT_EQ(doors->DoorNameEd->text(), "S 12 Nord");
  EXPECT_EQ(doors->BuildingCombo->currentText(), "Haus A") << "the key's system is the building's own";
  EXPECT_EQ(doors->KeysystemCombo->currentData().toLongLong(), 1001);
  EXPECT_TRUE(doors->KeysystemCombo->isEnabled()) << "the door's system can still be chosen";
  ASSERT_EQ(doors->KeysGrid->table->count(), 2);
  EXPECT_EQ(doors->KeysGrid->table->row(1)->idA, key);
  picture(run->window.get(), "door-from-key.png");
  QTest::mouseClick(doors->SaveBtn, Qt::LeftButton);
  ASSERT_EQ(doors->editState(), 0);
  const int64_t door = doors->currentId();
  ASSERT_NE(door, 0);
  EXPECT_TRUE(DB->isLinked(door, 4, key));
  EXPECT_TRUE(DB->isLinked(key, 3, door));

  // "gleichnamigen Schlüssel anlegen ...": the keys page starts the key, the
  // door ticked among its door links.
  ASSERT_TRUE(doors->selectItem(door));
  openDoorsMenu();
  ASSERT_TRUE(doors->createAsKey1->isEnabled());
  doors->createAsKey1->trigger();
  QApplication::processEvents();
  EXPECT_EQ(activeTab(), tabKeys);
  ASSERT_EQ(keyEditState, 2);
  EXPECT_EQ(keys->KeyNameEd->text(), "S 12 Nord");
  EXPECT_EQ(keys->KeyKeysystemCombo->currentData().toLongLong(), house + 1001);
  EXPECT_TRUE(keys->LinkDoorsFrame->checkListShowing());
  picture(run->window.get(), "key-from-door.png");
  QTest::mouseClick(keys->KeySaveBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 0) << (run->hooks.entries.empty() ? "" : run->hooks.entries.back().text);
  const int64_t newKey = currentKeyId;
  ASSERT_NE(newKey, key);
  EXPECT_TRUE(DB->isLinked(newKey, 3, door));
  EXPECT_EQ(DB->getKeysystemCodeIfPositive(newKey), house + 1001);

  // Both keys now open the door.
  ASSERT_TRUE(doors->selectItem(door));
  EXPECT_EQ(doors->KeysGrid->table->count(), 3);
}

TEST_F(KeysDoorsCommandsEndToEndTest, RefusedWhileTheOtherPageEditsOrWithoutTheRight) {
  const int64_t door = doorOfTheKey();
  ASSERT_NE(door, 0);

  // The doors page edits: a door of the key's name is not started over it.
  showPage(tabDoors, true);
  QTest::mouseClick(doors->NewBtn, Qt::LeftButton);
  ASSERT_EQ(doors->editState(), 2);
  doors->DoorNameEd->setText("Halb fertig");
  ASSERT_TRUE(keys->showKeyById(key));
  EXPECT_FALSE(keys->createAsDoor1Click());
  EXPECT_EQ(doors->DoorNameEd->text(), "Halb fertig");
  doors->CancelBtnClick();

  // The keys page edits: no key of the door's name, no issue from the grid.
  showPage(tabKeys, true);
  QTest::mouseClick(keys->KeyEdBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 1);
  ASSERT_TRUE(doors->selectItem(door));
  openDoorKeysMenu();
  EXPECT_FALSE(doors->IssueKey1->isEnabled());
  EXPECT_FALSE(issueKeyOnKeysPage(key));
  EXPECT_FALSE(doors->createAsKey1Click());
  EXPECT_EQ(keys->KeyNameEd->text(), "S 12") << "the key's own edit stays";
  keys->KeyCancelBtnClick();
  ASSERT_EQ(keyEditState, 0);

  // While the keys page edits, its own commands do nothing either.
  QTest::mouseClick(keys->KeyEdBtn, Qt::LeftButton);
  EXPECT_FALSE(keys->createAsDoor1Click());
  EXPECT_EQ(doors->editState(), 0);
  keys->KeyCancelBtnClick();

  // Without the right to change doors, no door is started.
  userAuth->values[rightChangeDoors] = rightNo;
  run->hooks.entries.clear();
  EXPECT_FALSE(keys->createAsDoor1Click());
  EXPECT_EQ(doors->editState(), 0);
  EXPECT_FALSE(run->hooks.entries.empty()) << "the refusal is shown";
  // Without the right to change keys, no key is started.
  userAuth->values[rightChangeKeys] = rightNo;
  ASSERT_TRUE(doors->selectItem(door));
  EXPECT_FALSE(doors->createAsKey1Click());
  EXPECT_EQ(keyEditState, 0);
}

TEST_F(KeysDoorsCommandsEndToEndTest, IssueDoubleLocksAndStockWindowFromThePages) {
  const int64_t door = doorOfTheKey();
  ASSERT_NE(door, 0);

  // "Schlüssel ausgeben ..." of the doors page's keys grid: the key shown on
  // the keys page, its issue open on the handover page.
  showPage(tabDoors, true);
  ASSERT_TRUE(doors->selectItem(door));
  openDoorKeysMenu();
  ASSERT_TRUE(doors->IssueKey1->isEnabled());
  doors->IssueKey1->trigger();
  QApplication::processEvents();
  EXPECT_EQ(currentKeyId, key);
  EXPECT_EQ(activeTab(), tabTransfer);
  ASSERT_TRUE(transferPage().isOpen());
  EXPECT_EQ(transferPage().action(), 2);
  EXPECT_EQ(transferPage().keys.count(), 1);
  EXPECT_EQ(transferPage().keys.get(0), key);
  transferPage().resetTransferPage();

  // "Doppelverschluss ...": the double locks window of the key shown.
  showPage(tabKeys, true);
  openKeysMenu();
  ASSERT_TRUE(keys->DoubleLock1->isEnabled());
  QString shownFor;
  onModal([&shownFor](QWidget *w) {
    auto *form = qobject_cast<TDoubleLockForm *>(w);
    ASSERT_NE(form, nullptr) << "the double locks window";
    shownFor = form->KeyLabel->text();
    picture(form, "double-locks.png");
    form->reject();
  });
  keys->DoubleLock1->trigger();
  EXPECT_TRUE(shownFor.contains("S 12")) << shownFor.toStdString();

  // The lock label: the stock window on the key's lock number and system.
  QString lockSearch;
  qlonglong system = -1;
  onModal([&lockSearch, &system](QWidget *w) {
    auto *form = qobject_cast<TKeyBoxForm *>(w);
    ASSERT_NE(form, nullptr) << "the stock window";
    lockSearch = form->SeekLockEd->text();
    system = form->KSCombo->currentData().toLongLong();
    picture(form, "stock-window.png");
    form->reject();
  });
  QTest::mouseClick(keys->LockLabel, Qt::LeftButton);
  EXPECT_EQ(lockSearch, "\"A 5\"");
  EXPECT_EQ(system, house + 1001);
}

// The keys page offscreen, through its widgets: a new key with its cabinet
// row saved and listed, a changed total, the holders grid with its foot
// buttons, the bunch tab, and the commands whose windows come later.

#include <cstdlib>
#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "data/HolderUnit.h"
#include "pages/OnlyThisHouseUnit.h"
#include "pages/ui/CabInFrameUnitUi.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "platform/RtlDate.h"
#include "tests/pages/PagesTestSupport.h"

namespace {

class KeysWindowTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
    cabinet = make(8, {{"n", "Schrank A"}});
    DB->flushCacheAndSaveDB();
    page = std::make_unique<TFrameKeys>();
    setPageFrame(tabKeys, page.get());
    page->resize(1200, 760);
    page->setupPage();
    page->show();
    page->refreshList();
    QApplication::processEvents();
  }
  void TearDown() override {
    page.reset();
    PagesTest::TearDown();
  }
  QStringList listTexts() {
    QStringList out;
    auto *model = page->ListingFrame->ListBox->model();
    for (int row = 0; row < model->rowCount(); ++row) out << model->index(row, 0).data().toString();
    return out;
  }
  void picture(const char *name) {
    QApplication::processEvents();
    // VAULTRA_PICTURES names a folder that keeps the pictures for a look.
    const char *keep = std::getenv("VAULTRA_PICTURES");
    const std::filesystem::path folder = keep ? std::filesystem::path(keep) : tempDir;
    EXPECT_TRUE(page->grab().save(QString::fromStdString((folder / name).string())));
  }
  std::unique_ptr<TFrameKeys> page;
  int64_t cabinet = 0;
};

TEST_F(KeysWindowTest, NewKeyWithItsCabinetRowThenAChangedTotal) {
  EXPECT_TRUE(page->KeyNameEd->isReadOnly());
  QTest::mouseClick(page->KeyNewBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 2);
  EXPECT_TRUE(page->KeySaveBtn->isVisible());
  EXPECT_FALSE(page->ListingFrame->ListBox->isEnabled());
  page->KeyNameEd->setText(QString::fromUtf8("GS Büro"));
  page->KeyNameEd->clearFocus();
  emit page->KeyNameEd->editingFinished();
  EXPECT_EQ(page->KeyTypeCombo->currentIndex(), 2);
  page->KeyTotalEd->setText("3");
  auto &row = page->CabInFrame->rowControls.at(0);
  ASSERT_GE(row.CabinetCombo->count(), 2);
  row.CabinetCombo->setCurrentIndex(row.CabinetCombo->findText("Schrank A"));
  row.PosEd->setText("12");
  picture("keys-new.png");
  QTest::mouseClick(page->KeySaveBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 0);
  const int64_t id = currentKeyId;
  ASSERT_NE(id, 0);
  EXPECT_TRUE(listTexts().join("|").contains(QString::fromUtf8("GS Büro")));
  std::string hooks12;
  DB->getLinkValue(hooks12, id, cabinet, "po");
  EXPECT_EQ(hooks12, "12");
  EXPECT_EQ(journalActions(4, id), (std::vector<std::string>{"New"}));
  EXPECT_EQ(page->KeyInventoryEd->text(), "3");

  QTest::mouseClick(page->KeyEdBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 1);
  EXPECT_TRUE(page->KeyInventoryEd->isReadOnly()) << "the available count follows the total";
  page->KeyTotalEd->setText("5");
  QTest::mouseClick(page->KeySaveBtn, Qt::LeftButton);
  EXPECT_EQ(page->KeyInventoryEd->text(), "5");
  EXPECT_EQ(journalActions(4, id), (std::vector<std::string>{"New", "Total"}));
  EXPECT_EQ(heldCount(id), 0);
  picture("keys-saved.png");
}

TEST_F(KeysWindowTest, HoldersGridDrivesTheFootButtons) {
  const int64_t key = make(4, {{"n", "Haupt"}, {"cnt", "8"}, {"total", "10"}});
  const int64_t person = make(5, {{"n", "Anna"}});
  DB->flushCacheAndSaveDB();
  std::string guid;
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, packDate(2026, 5, 2), 0, "",
                                   "", "K1", "", "", cabinet, ""));
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owDamaged, 0}, 1, packDate(2026, 5, 3), 0, "", "",
                                   "K2", "", "", cabinet, ""));
  page->refreshList();
  page->showKey(key);
  QApplication::processEvents();
  auto *model = page->OwnersGrid->model();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->index(0, 2).data().toString(), "K1");
  page->setHolderRow(0);
  page->OwnersGrid->selectRow(0);
  emit page->OwnersGrid->clicked(model->index(0, 0));
  EXPECT_TRUE(page->KeyReturnBtn->isEnabled());
  EXPECT_TRUE(page->KeyGotoMaBtn->isEnabled());
  EXPECT_FALSE(page->KeyFoundBtn->isEnabled());
  emit page->OwnersGrid->clicked(model->index(1, 0));
  EXPECT_FALSE(page->KeyReturnBtn->isEnabled()) << "a defect copy";
  QTest::keyClicks(page->OwnerSeekEd, "k1");
  EXPECT_EQ(model->rowCount(), 1);
  page->OwnerSeekEd->clear();
  EXPECT_EQ(model->rowCount(), 2);
  picture("keys-holders.png");

  // Commands whose windows come later are greyed and say so.
  // Without the handover windows "Kennungen" has nothing to open either.
  for (QWidget *w : std::initializer_list<QWidget *>{page->KeyStampBtn, page->KeyPrintBtn, page->KeyHistoryBtn}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(w->toolTip().isEmpty());
  }
  for (QAction *a : {page->Frist1, page->createAsDoor1, page->EditBarcode1, page->DoubleLock1, page->Inventur1}) {
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(a->toolTip().isEmpty());
  }
}

TEST_F(KeysWindowTest, BunchShowsItsKeysWithTheirCopies) {
  const int64_t key = make(4, {{"n", "Haupt"}, {"cnt", "7"}, {"total", "10"}});
  const int64_t bunch = make(14, {{"n", "Bund 1"}});
  link(bunch, 14, key, 4);
  DB->flushCacheAndSaveDB();
  for (const char *copy : {"A1", "A2", "A3"}) {
    std::string guid;
    ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owBunch, bunch}, 1, packDate(2026, 5, 2), 0, "", "",
                                     copy, "", "", cabinet, ""));
  }
  page->refreshList();
  page->showKey(bunch);
  QApplication::processEvents();
  EXPECT_TRUE(page->LinkPageControl->isTabVisible(page->LinkPageControl->indexOf(page->LinkKeysSheet)));
  auto *model = page->LinkKeysListBox->model();
  ASSERT_EQ(model->rowCount(), 1);
  const QString line = model->index(0, 0).data().toString();
  EXPECT_TRUE(line.contains("A1, A2, A3")) << line.toStdString();
  EXPECT_TRUE(line.contains("3")) << line.toStdString();
  picture("keys-bunch.png");
}

}  // namespace

namespace {

TEST_F(KeysWindowTest, BuildingRestrictionActsOnTheKeysList) {
  const int64_t building = make(2, {{"n", "Haus A"}, {"ks", "2"}});
  const int64_t door = make(3, {{"n", "Tür 1"}});
  link(door, 3, building, 2);
  const int64_t inHouse = make(4, {{"n", "Im Haus"}, {"ks", "3"}});
  link(inHouse, 4, door, 3);
  const int64_t ofSystem = make(4, {{"n", "Der Anlage"}, {"ks", "2"}});
  make(4, {{"n", "Anderer"}, {"ks", "3"}});
  DB->flushCacheAndSaveDB();
  DB->rebuildDescriptionCache();
  refillBuildingFilterCombos();
  refillKeysystemCombos();
  page->refreshList();
  ASSERT_EQ(page->listedIds().size(), 3u);

  TOnlyThisHouseState keysOfBuilding;
  keysOfBuilding.doors = false;
  applyOnlyThisHouse(keysOfBuilding, building);
  EXPECT_EQ(page->listedIds(), std::vector<int64_t>{inHouse});

  page->ListingFrame->HouseCombo->setCurrentIndex(0);
  TOnlyThisHouseState keysOfSystem;
  keysOfSystem.doors = keysOfSystem.keysOfBuilding = false;
  keysOfSystem.keysystem = true;
  applyOnlyThisHouse(keysOfSystem, building);
  EXPECT_EQ(page->listedIds(), std::vector<int64_t>{ofSystem});
}

}  // namespace

namespace {

TEST_F(KeysWindowTest, RefreshWhileEditingKeepsTheTypedCabinetRows) {
  QTest::mouseClick(page->KeyNewBtn, Qt::LeftButton);
  make(8, {{"n", "Schrank B"}});
  DB->flushCacheAndSaveDB();
  auto &row = page->CabInFrame->rowControls.at(0);
  row.CabinetCombo->setCurrentIndex(row.CabinetCombo->findText("Schrank A"));
  row.PosEd->setText("7");
  refreshAllPages(false);  // another page saved meanwhile
  EXPECT_EQ(row.CabinetCombo->currentText(), "Schrank A");
  EXPECT_EQ(row.PosEd->text(), "7");
  EXPECT_NE(row.CabinetCombo->findText("Schrank B"), -1) << "the new cabinet is offered";
  page->KeyCancelBtnClick();
}

}  // namespace

namespace {

TEST_F(KeysWindowTest, LinkEditingOfAMasterKeyOnlyExplains) {
  const int64_t door = make(3, {{"n", "Tür 1"}});
  DB->flushCacheAndSaveDB();
  QTest::mouseClick(page->KeyNewBtn, Qt::LeftButton);
  page->KeyTypeCombo->setCurrentIndex(5);
  page->LinkFrameEdBtnClick(page->LinkDoorsFrame);
  EXPECT_TRUE(hooks.saw(frameKeysPhrase(16).substr(0, 30)));
  EXPECT_FALSE(page->LinkDoorsFrame->checkListShowing());
  EXPECT_FALSE(page->KeyKeysystemCombo->isEnabled()) << "the system stays for the rest of the edit";

  page->KeyTypeCombo->setCurrentIndex(2);
  page->LinkFrameEdBtnClick(page->LinkDoorsFrame);
  ASSERT_TRUE(page->LinkDoorsFrame->checkListShowing());
  auto *checks = page->LinkDoorsFrame->CheckListBox->recordModel();
  for (int row = 0; row < checks->rowCount(); ++row)
    if (checks->entries()[size_t(row)].id == door) checks->setData(checks->index(row, 0), Qt::Checked, Qt::CheckStateRole);
  page->KeyNameEd->setText("GS 1");
  QTest::mouseClick(page->KeySaveBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 0);
  EXPECT_TRUE(DB->isLinked(currentKeyId, 3, door));
  EXPECT_TRUE(DB->isLinked(door, 4, currentKeyId));
}

}  // namespace

TEST_F(KeysWindowTest, KennungenOpensTheStampedKeysOfTheShownKey) {
  static std::vector<int64_t> opened;
  opened.clear();
  showStampedKeysHook = [](int64_t key) {
    opened.push_back(key);
    return true;
  };
  auto withWindows = std::make_unique<TFrameKeys>();
  const int64_t key = make(4, {{"n", "GS 1"}});
  DB->flushCacheAndSaveDB();
  withWindows->setupPage();
  withWindows->show();
  withWindows->showKey(key);
  QApplication::processEvents();
  ASSERT_TRUE(withWindows->KeyStampBtn->isVisible());
  EXPECT_TRUE(withWindows->KeyStampBtn->isEnabled());
  QTest::mouseClick(withWindows->KeyStampBtn, Qt::LeftButton);
  showStampedKeysHook = nullptr;
  EXPECT_EQ(opened, std::vector<int64_t>{key});
}

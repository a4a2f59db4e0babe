// The keys page offscreen, through its widgets: a new key with its cabinet
// row saved and listed, a changed total, the holders grid with its foot
// buttons, the bunch tab, the commands whose windows come later, the key and
// holders lists through the real print-or-export window, and the zoom.

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QAbstractButton>

#include "base/LngUnit.h"
#include "data/HolderUnit.h"
#include "pages/OnlyThisHouseUnit.h"
#include "pages/ui/CabInFrameUnitUi.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "platform/RtlDate.h"
#include "documents/ui/DocumentsShellUi.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/ContentFormUnit.h"
#include "shell/ui/WindowFrameUnit.h"
#include "shell/ui/ZoomUnit.h"
#include "exchange/ExcelUnit.h"
#include "handover/ReceiptServices.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/ShippedFieldsScope.h"
#include "tests/support/ui/TopFrameRunner.h"
#include "shell/MainMenuUnit.h"
#include "tests/pages/ui/KeyBoxRecorder.h"
#include "tests/pages/ui/PageWindowTestSupport.h"

namespace {

class KeysWindowTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
    cabinet = make(8, {{"n", "Schrank A"}});
    DB->flushCacheAndSaveDB();
    page = std::make_unique<TFrameKeys>();
    showPageAlone(page.get(), tabKeys, 1200, 760);
  }
  void TearDown() override {
    page.reset();
    PagesTest::TearDown();
  }
  QStringList listTexts() { return listedTexts(page->ListingFrame); }
  // The page's texts in the language, with the key shown (the list filled
  // again first where the list's texts matter).
  void showKeyIn(uint8_t language, int64_t key, bool refillList = true) {
    lng.setLanguage(language, lngEnglish);
    updateCoreLanguageTexts();
    page->applyTexts();
    if (refillList) page->refreshList();
    page->showKey(key);
  }
  void picture(const char *name, QWidget *window = nullptr) {
    QApplication::processEvents();
    // VAULTRA_PICTURES names a folder that keeps the pictures for a look.
    const char *keep = std::getenv("VAULTRA_PICTURES");
    const std::filesystem::path folder = keep ? std::filesystem::path(keep) : tempDir;
    EXPECT_TRUE((window ? window : page.get())->grab().save(QString::fromStdString((folder / name).string())));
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
  for (QWidget *w : std::initializer_list<QWidget *>{page->KeyStampBtn, page->KeyHistoryBtn}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(w->toolTip().isEmpty());
  }
  for (QAction *a : {page->Frist1, page->EditBarcode1, page->Inventur1}) {
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(a->toolTip().isEmpty());
  }
  // The door of the same name and the double locks have their windows: the
  // list menu offers them for the record shown, with no "later" tip.
  page->ListingFrame->ListBox->selectId(key);
  emit page->ListingFrame->ListBox->customContextMenuRequested(QPoint(4, 4));
  page->KeysPopup->close();
  for (QAction *a : {page->createAsDoor1, page->DoubleLock1}) {
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_NE(a->toolTip().toStdString(), comesLaterHint());
    EXPECT_FALSE(a->property("comesLater").toBool());
  }
}

TEST_F(KeysWindowTest, AClearedEditorLeavesNoKeyHighlightedAfterTheListIsFilledAgain) {
  // The login screen clears every page; the next login fills the list again.
  const int64_t key = make(4, {{"n", "Haupt"}, {"cnt", "1"}, {"total", "1"}});
  DB->flushCacheAndSaveDB();
  page->refreshList();
  page->showKey(key);
  ASSERT_EQ(page->ListingFrame->ListBox->selectedId(), key);
  page->clearEditor();
  page->refreshList();
  EXPECT_TRUE(page->KeyNameEd->text().isEmpty());
  EXPECT_EQ(page->ListingFrame->ListBox->selectedId(), 0) << "a key highlighted beside an empty editor";
}

// The page shows the key the list highlights. A click with Ctrl held on the
// highlighted key leaves it highlighted, so the list never shows no key chosen
// beside a key whose buttons still act on it; with Ctrl on another key that
// key is chosen as with a plain click.
TEST_F(KeysWindowTest, ACtrlClickOnTheChosenKeyKeepsItChosen) {
  const int64_t first = make(4, {{"n", "Haupt"}, {"cnt", "1"}, {"total", "1"}});
  const int64_t second = make(4, {{"n", "Neben"}, {"cnt", "1"}, {"total", "1"}});
  DB->flushCacheAndSaveDB();
  page->refreshList();
  QApplication::processEvents();
  TRecordListBox *list = page->ListingFrame->ListBox;
  const auto rowOf = [list](int64_t id) {
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (list->model()->index(r, 0).data(TRecordListModel::IdRole).toLongLong() == id) return r;
    return -1;
  };
  const auto click = [&](int64_t id, Qt::KeyboardModifiers modifiers) {
    const QRect at = list->visualRect(list->model()->index(rowOf(id), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at.center());
    QApplication::processEvents();
  };
  const struct {
    const char *name;
    int64_t key;
    Qt::KeyboardModifiers modifiers;
  } steps[] = {{"a click chooses a key", first, Qt::NoModifier},
               {"Ctrl on the chosen key", first, Qt::ControlModifier},
               {"Ctrl on another key", second, Qt::ControlModifier},
               {"Ctrl on that key again", second, Qt::ControlModifier}};
  for (const auto &s : steps) {
    SCOPED_TRACE(s.name);
    click(s.key, s.modifiers);
    EXPECT_EQ(list->selectedId(), s.key);
    EXPECT_EQ(currentKeyId, s.key);
  }
}

TEST_F(KeysWindowTest, LockLabelOpensTheStockWindowOnTheLockNumber) {
  const int64_t house = make(2, {{"n", "Haus A"}, {"ks", "1001"}});
  const int64_t key = make(4, {{"n", "S1"}, {"k603", " A 5 "}, {"ks", std::to_string(house + 1001)}});
  DB->flushCacheAndSaveDB();
  refillKeysystemCombos();
  TKeyBoxRecorder box;
  page->refreshList();
  page->showKey(key);
  QTest::mouseClick(page->LockLabel, Qt::LeftButton);
  ASSERT_EQ(box.seen.runs, 1);
  EXPECT_EQ(box.seen.view, 1) << "all keys";
  EXPECT_EQ(box.seen.keysystem, house + 1001);
  EXPECT_EQ(box.seen.lock, "\"A 5\"");
  EXPECT_EQ(box.seen.length, "");

  // While a new key is typed: no system chosen and no record shown means
  // every system; the lock number typed so far is searched.
  QTest::mouseClick(page->KeyNewBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 2);
  page->KeyKeysystemCombo->setCurrentIndex(0);
  QTest::mouseClick(page->LockLabel, Qt::LeftButton);
  ASSERT_EQ(box.seen.runs, 2);
  EXPECT_EQ(box.seen.keysystem, kKeyBoxAll);
  EXPECT_EQ(box.seen.lock, "") << "two quotes alone search nothing";
  page->LockNrEd->setText("B7");
  QTest::mouseClick(page->LockLabel, Qt::LeftButton);
  EXPECT_EQ(box.seen.lock, "\"B7\"");
  page->KeyCancelBtnClick();

  // A key on a system the person's list leaves out: its stored code is not
  // taken for "no system", so the window does not hide the key.
  const int64_t hiddenHouse = make(2, {{"n", "Haus B"}, {"ks", "1001"}});
  const int64_t hiddenKey = make(4, {{"n", "S2"}, {"k603", "C 1"}, {"ks", std::to_string(hiddenHouse + 1001)}});
  DB->flushCacheAndSaveDB();
  if (!userAuth->restrictedKeysystems) userAuth->restrictedKeysystems = std::make_unique<TItemList>();
  userAuth->restrictedKeysystems->add(hiddenHouse + 1001);
  refillKeysystemCombos();
  page->showKey(hiddenKey);
  QTest::mouseClick(page->LockLabel, Qt::LeftButton);
  ASSERT_EQ(box.seen.runs, 4);
  EXPECT_NE(box.seen.keysystem, 0) << "not the records without a system";
  EXPECT_EQ(box.seen.lock, "\"C 1\"");
  userAuth->restrictedKeysystems->clear();

  // Without the right to print and export the window stays shut.
  userAuth->values[rightPrintAndExport] = rightNo;
  page->showKey(key);
  QTest::mouseClick(page->LockLabel, Qt::LeftButton);
  EXPECT_EQ(box.seen.runs, 4) << "no run without the right";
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

// Doors ticked while the key had another type: made a system master key
// before the save, it is saved without door links, new or already stored.
TEST_F(KeysWindowTest, AMasterKeyIsSavedWithoutTheDoorsTickedBeforeItsType) {
  const int64_t door = make(3, {{"n", "Tür 1"}});
  const int64_t stored = make(4, {{"n", "Büro"}, {"kt", "2"}});
  page->refreshList();
  for (const bool isNew : {true, false}) {
    SCOPED_TRACE(isNew ? "new key" : "stored key");
    if (isNew) {
      QTest::mouseClick(page->KeyNewBtn, Qt::LeftButton);
      page->KeyNameEd->setText("GHS 1");
    } else {
      ASSERT_TRUE(page->showKeyById(stored));
      QTest::mouseClick(page->KeyEdBtn, Qt::LeftButton);
    }
    page->KeyTypeCombo->setCurrentIndex(2);
    page->LinkFrameEdBtnClick(page->LinkDoorsFrame);
    ASSERT_TRUE(page->LinkDoorsFrame->checkListShowing());
    auto *checks = page->LinkDoorsFrame->CheckListBox->recordModel();
    for (int row = 0; row < checks->rowCount(); ++row)
      if (checks->entries()[size_t(row)].id == door) checks->setData(checks->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    page->KeyTypeCombo->setCurrentIndex(5);
    QTest::mouseClick(page->KeySaveBtn, Qt::LeftButton);
    ASSERT_EQ(keyEditState, 0);
    const int64_t key = currentKeyId;
    std::string type;
    DB->getValue(type, key, "kt");
    EXPECT_EQ(type, "5");
    EXPECT_FALSE(DB->isLinked(key, 3, door));
    EXPECT_FALSE(DB->isLinked(door, 4, key));
    EXPECT_EQ(page->LinkDoorsFrame->Listbox->recordModel()->rowCount(), 0) << "the doors list shows a link that is not stored";
  }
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

namespace {

// The documents' real windows on a form of their own; the file chosen in the
// save dialog and what the desktop would show are the test's.
class TExportingQtShell : public TDocumentsShellQt {
 public:
  std::string exportFile;
  std::vector<std::string> shown;
  bool exportSaveDialog(std::string &file) override {
    file = exportFile;
    return true;
  }
  void showFileInExplorer(const std::string &file) override { shown.push_back(file); }
  bool openDocument(const std::string &) override { return true; }
};

// Receipts as the documents side is asked for them.
class TCountingReceipts : public TReceiptServices {
 public:
  int32_t receipts = 0;
  bool printOrderReceiptInfo(TObject *, std::string &, TDateTime &, TGUID &, int32_t &) override { return false; }
  bool printEinzelquittung(TOwnerInfo *entry, bool, TDoneTransfersList *done, bool) override;
};

}  // namespace

#include "handover/DoneTransfersUnit.h"

bool TCountingReceipts::printEinzelquittung(TOwnerInfo *entry, bool, TDoneTransfersList *done, bool) {
  delete entry;
  delete done;
  ++receipts;
  return true;
}

TEST_F(KeysWindowTest, ListsPrintThroughThePrintWindow) {
  TShippedFieldsScope fields(tempDir);
  TContentForm form;
  form.resize(1280, 900);
  form.show();
  TExportingQtShell shell;
  shell.exportFile = (tempDir / "Schluessel.xlsx").string();
  installDocumentWindows(&form, &shell);
  TCountingReceipts receipts;
  receiptServices = &receipts;
  const int64_t key = make(4, {{"n", "Haupt"}, {"cnt", "8"}, {"total", "10"}});
  make(4, {{"n", "Keller"}});
  const int64_t anna = make(5, {{"n", "Anna"}});
  const int64_t bert = make(5, {{"n", "Bert"}});
  DB->flushCacheAndSaveDB();
  std::string guid;
  for (const auto &[person, copy] : {std::pair{anna, "K1"}, std::pair{bert, "K2"}})
    ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, packDate(2026, 5, 2), 0, "",
                                     "", copy, "", "", cabinet, ""));
  page->refreshList();
  page->showKey(key);
  QApplication::processEvents();

  // The print button's menu: every entry offered once a holding is chosen.
  EXPECT_TRUE(page->KeyPrintBtn->isEnabled());
  EXPECT_FALSE(page->KeyPrintBtn->property("comesLater").toBool());
  page->setHolderRow(-1);
  QTest::mouseClick(page->KeyPrintBtn, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(page->PrintPopup->isVisible());
  EXPECT_TRUE(page->PrintKeyListsMenu->isEnabled());
  EXPECT_TRUE(page->PrintHoldersList->isEnabled());
  EXPECT_FALSE(page->PrintEinzelquittungsMenu->isEnabled()) << "no holding chosen";
  page->PrintPopup->close();

  // The key list: the listed keys, exported as a spreadsheet.
  bool seen = false;
  onTopFrame(&form, [&](TWindowFrame *w) {
    seen = true;
    picture("keys-print.png", w);
    auto *shownOnly = w->findChild<QRadioButton *>("WhatOption10");
    auto *listed = w->findChild<QRadioButton *>("WhatOption11");
    auto *onBunch = w->findChild<QRadioButton *>("WhatOption14");
    ASSERT_TRUE(shownOnly && listed && onBunch);
    EXPECT_TRUE(shownOnly->isEnabled());
    EXPECT_TRUE(listed->isChecked());
    EXPECT_FALSE(onBunch->isEnabled()) << "a key, not a bunch";
    EXPECT_TRUE(w->findChild<QWidget *>("FieldsBox")->isVisible());
    w->findChild<QRadioButton *>("ExcelRadio")->click();
    w->findChild<QPushButton *>("OkBtn")->click();
  });
  page->PrintKeyListsMenu->trigger();
  ASSERT_TRUE(seen);
  TStringList lines;
  ASSERT_TRUE(readSpreadsheetToStrings(shell.exportFile, &lines));
  ASSERT_EQ(lines.Count(), 3) << "the heading and both keys";
  EXPECT_TRUE(QString::fromStdString(lines.Strings(1) + lines.Strings(2)).contains("Keller"));
  EXPECT_EQ(shell.shown, std::vector<std::string>{shell.exportFile});

  // The holders list from the grid's menu, as the search leaves it.
  QTest::keyClicks(page->OwnerSeekEd, "k2");
  ASSERT_EQ(page->OwnersGrid->model()->rowCount(), 1);
  page->OwnersGrid->selectRow(0);
  emit page->OwnersGrid->clicked(page->OwnersGrid->model()->index(0, 0));
  EXPECT_TRUE(page->KeyPrintOwners1->isEnabled());
  EXPECT_TRUE(page->PrintReceipt1->isEnabled());
  std::filesystem::remove(shell.exportFile);
  seen = false;
  onTopFrame(&form, [&](TWindowFrame *w) {
    seen = true;
    auto *holders = w->findChild<QRadioButton *>("WhatOption12");
    ASSERT_NE(holders, nullptr);
    EXPECT_TRUE(holders->isChecked());
    EXPECT_TRUE(holders->text().endsWith("Haupt"));
    EXPECT_FALSE(w->findChild<QWidget *>("FieldsBox")->isVisible());
    picture("keys-print-holders.png", w);
    w->findChild<QRadioButton *>("ExcelRadio")->click();
    w->findChild<QPushButton *>("OkBtn")->click();
  });
  page->KeyPrintOwners1->trigger();
  ASSERT_TRUE(seen);
  lines.Clear();
  ASSERT_TRUE(readSpreadsheetToStrings(shell.exportFile, &lines));
  ASSERT_EQ(lines.Count(), 2) << "the heading and Bert's copy";
  EXPECT_TRUE(QString::fromStdString(lines.Strings(1)).contains("Bert"));

  // The single receipt of the chosen holding from the print button's menu.
  QTest::mouseClick(page->KeyPrintBtn, Qt::LeftButton);
  EXPECT_TRUE(page->PrintEinzelquittungsMenu->isEnabled());
  page->PrintPopup->close();
  page->PrintEinzelquittungsMenu->trigger();
  EXPECT_EQ(receipts.receipts, 1);
  receiptServices = nullptr;
  installDocumentWindows(nullptr);
}

// A long holder name and every column title show whole in both languages:
// the columns take the width of their texts, not only their starting widths.
TEST_F(KeysWindowTest, HoldersGridColumnsFitTheirTextsInBothLanguages) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  const int64_t key =
      make(4, {{"n", "Generalschlüssel Hauptgebäude Nordflügel Verwaltung Erdgeschoss"}, {"cnt", "8"}, {"total", "10"}});
  const int64_t person = make(5, {{"n", "Maximiliane Friederike von Hohenzollern-Sigmaringen"}});
  DB->flushCacheAndSaveDB();
  std::string guid;
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, packDate(2026, 5, 2), 0, "",
                                   "", "K1", "", "", cabinet, ""));
  page->resize(1580, 900);  // the page in the program's window on a 1600 x 1000 screen
  for (const uint8_t language : {lngEnglish, lngGerman}) {
    SCOPED_TRACE(language == lngGerman ? "German" : "English");
    showKeyIn(language, key);
    QApplication::processEvents();
    QTableView *grid = page->OwnersGrid;
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const QFontMetrics cells(grid->font());
    const QFontMetrics titles(grid->horizontalHeader()->font());
    for (int column = 0; column < 5; ++column) {
      const QString text = grid->model()->index(0, column).data().toString();
      const QString title = grid->model()->headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(grid->columnWidth(column), cells.horizontalAdvance(text)) << text.toStdString();
      EXPECT_GE(grid->columnWidth(column), titles.horizontalAdvance(title)) << title.toStdString();
    }
    EXPECT_TRUE(grid->model()->index(0, 0).data().toString().contains("Hohenzollern-Sigmaringen"));
    EXPECT_EQ(page->KeyNameEd->cursorPosition(), 0) << "a long key name shows its start";
    EXPECT_LE(grid->columnViewportPosition(4) + grid->columnWidth(4), grid->viewport()->width())
        << "at the default size every column but the remark shows whole";
    picture(language == lngGerman ? "keys-long-holder-de.png" : "keys-long-holder-en.png");
  }
  // A name longer than the page has room for gives way to the counts and dates.
  const int64_t longer = make(5, {{"n", std::string(12, 'W') + " Maximiliane Friederike von Hohenzollern-Sigmaringen"}});
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, longer}, 1, packDate(2026, 5, 2), 0, "",
                                   "", "K2", "", "", cabinet, ""));
  page->showKey(key);
  QApplication::processEvents();
  ASSERT_EQ(page->OwnersGrid->model()->rowCount(), 2);
  EXPECT_LE(page->OwnersGrid->columnViewportPosition(4) + page->OwnersGrid->columnWidth(4),
            page->OwnersGrid->viewport()->width());
  EXPECT_EQ(page->OwnersGrid->horizontalScrollBar()->maximum(), 0) << "the remark's start shows too";
  EXPECT_GE(page->OwnersGrid->columnWidth(5),
            QFontMetrics(page->OwnersGrid->horizontalHeader()->font())
                .horizontalAdvance(page->OwnersGrid->model()->headerData(5, Qt::Horizontal).toString()));
}

// Squeezed to its smallest size, the page still shows every button's text
// and the whole search hint, in both languages.
TEST_F(KeysWindowTest, AtItsSmallestSizeButtonsAndSearchHintShowTheirWholeText) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  const int64_t key = make(4, {{"n", "Hauptschlüssel"}, {"cnt", "1"}, {"total", "1"}});
  DB->flushCacheAndSaveDB();
  for (const uint8_t language : {lngEnglish, lngGerman}) {
    SCOPED_TRACE(language == lngGerman ? "German" : "English");
    showKeyIn(language, key);
    page->ListingFrame->SeekCombo->setEditText(QString());
    QApplication::processEvents();
    page->resize(page->minimumSizeHint());
    QApplication::processEvents();
    int buttons = 0;
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
      if (!button->isVisibleTo(page.get()) || button->text().isEmpty()) continue;
      ++buttons;
      EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->contentsRect().width())
          << button->objectName().toStdString() << " " << button->text().toStdString();
    }
    EXPECT_GT(buttons, 5);
    auto *hint = page->ListingFrame->findChild<QLabel *>("hintLabel");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisibleTo(page.get()));
    EXPECT_LE(hint->fontMetrics().horizontalAdvance(hint->text()), hint->contentsRect().width())
        << hint->text().toStdString();
    picture(language == lngGerman ? "keys-smallest-de.png" : "keys-smallest-en.png");
  }
}

// The quantity line reads as one sentence with its two numbers, in both
// languages, when a key is viewed and while it is edited.
TEST_F(KeysWindowTest, QuantityLineReadsWithItsNumbersInBothLanguages) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  const int64_t key = make(4, {{"n", "Haupt"}, {"cnt", "2"}, {"total", "3"}});
  DB->flushCacheAndSaveDB();
  // The visible labels and fields of the line, left to right.
  auto line = [this] {
    std::vector<QWidget *> parts;
    for (QWidget *w : std::initializer_list<QWidget *>{page->KeyInventoryEd, page->AvailableLabel, page->MinLabel,
                                                        page->MinStockEd, page->MaxLabel, page->KeyTotalEd,
                                                        page->PiecesLabel})
      if (w->isVisible()) parts.push_back(w);
    std::sort(parts.begin(), parts.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QStringList texts;
    for (QWidget *w : parts) {
      if (auto *label = qobject_cast<QLabel *>(w)) texts << label->text();
      if (auto *edit = qobject_cast<QLineEdit *>(w)) texts << edit->text();
    }
    return texts.join(' ').toStdString();
  };
  const struct {
    uint8_t language;
    const char *expected;
  } cases[] = {{lngEnglish, "2 available of a total of 3 pcs."}, {lngGerman, "2 verfügbar von insgesamt 3 Stück"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    showKeyIn(c.language, key, false);
    QApplication::processEvents();
    EXPECT_EQ(line(), c.expected) << "view";
    QTest::mouseClick(page->KeyEdBtn, Qt::LeftButton);
    ASSERT_EQ(keyEditState, 1);
    QApplication::processEvents();
    EXPECT_EQ(line(), c.expected) << "edit";
    QTest::mouseClick(page->KeyCancelBtn, Qt::LeftButton);
    ASSERT_EQ(keyEditState, 0);
  }
}

TEST_F(KeysWindowTest, FontsAndGridFollowTheZoom) {
  // The page in the program's window on a 1600 x 1000 screen: room for the
  // holder column's zoomed starting width.
  page->resize(1580, 900);
  QApplication::processEvents();
  const int base = currentZoomSize();
  const int rowHeight = page->OwnersGrid->verticalHeader()->defaultSectionSize();
  const int holderColumn = page->OwnersGrid->columnWidth(0);
  zoomTo(base + 6, false);
  QApplication::processEvents();
  EXPECT_EQ(page->KeyNameEd->font().pointSize(), base + 6);
  EXPECT_EQ(page->OwnerSeekEd->font().pointSize(), base + 6);
  EXPECT_GT(page->OwnersGrid->verticalHeader()->defaultSectionSize(), rowHeight);
  EXPECT_GT(page->OwnersGrid->columnWidth(0), holderColumn);
  EXPECT_GT(page->KeyBtnPanel->sizeHint().height(), 0);
  picture("keys-zoomed.png");

  // A page made after the zoom step starts zoomed as well.
  QWidget owner;
  owner.setFont(page->font());
  auto *later = new TFrameKeys(&owner);
  later->setupPage();
  EXPECT_GT(later->OwnersGrid->verticalHeader()->defaultSectionSize(), rowHeight);
  zoomTo(base, false);
  QApplication::processEvents();
  EXPECT_EQ(page->KeyNameEd->font().pointSize(), base);
  EXPECT_EQ(page->OwnersGrid->columnWidth(0), holderColumn);
  EXPECT_EQ(later->OwnersGrid->verticalHeader()->defaultSectionSize(), rowHeight);
}

// On the page a 1280 x 720 screen leaves, a zoom step to a larger font keeps
// every holder column and the remark's title in view: the holder column
// gives way first.
TEST_F(KeysWindowTest, HolderColumnsStayInViewOnASmallScreenAtALargerFont) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  const int base = currentZoomSize();
  page->resize(1258, 590);
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    SCOPED_TRACE(language == lngGerman ? "German" : "English");
    lng.setLanguage(language, lngEnglish);
    updateCoreLanguageTexts();
    page->applyTexts();
    for (const int size : {base + 2, base + 4}) {
      SCOPED_TRACE(size);
      zoomTo(size, false);
      QApplication::processEvents();
      QTableView *grid = page->OwnersGrid;
      const QFontMetrics titles(grid->horizontalHeader()->font());
      EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
      EXPECT_LE(grid->columnViewportPosition(5) +
                    titles.horizontalAdvance(grid->model()->headerData(5, Qt::Horizontal).toString()),
                grid->viewport()->width());
      EXPECT_GE(grid->columnWidth(0),
                titles.horizontalAdvance(grid->model()->headerData(0, Qt::Horizontal).toString()));
    }
    zoomTo(base, false);
  }
}

// More holders after a refresh (a handover from the basket) bring the grid
// a scroll bar, which narrows it: on the page a 1280 x 720 screen leaves, at
// a larger font, the holder column gives way again and the remark's title
// stays in view.
TEST_F(KeysWindowTest, HolderColumnsStayInViewWhenMoreHoldersBringAScrollBar) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  const int base = currentZoomSize();
  const int64_t key = make(4, {{"n", "Haupt"}, {"cnt", "80"}, {"total", "100"}});
  auto issue = [&](int number) {
    const int64_t person = make(5, {{"n", "Maximiliane Friederike von Hohenzollern-Sigmaringen " + std::to_string(number)}});
    std::string guid;
    ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, packDate(2026, 5, 2), 0, "",
                                     "", "K" + std::to_string(number), "", "", cabinet, ""));
  };
  issue(0);
  page->resize(1258, 590);
  page->refreshList();
  page->showKey(key);
  zoomTo(base + 2, false);
  QApplication::processEvents();
  QTableView *grid = page->OwnersGrid;
  ASSERT_FALSE(grid->verticalScrollBar()->isVisible());
  for (int number = 1; number < 12; ++number) issue(number);
  page->refreshList();
  QApplication::processEvents();
  ASSERT_TRUE(grid->verticalScrollBar()->isVisible()) << "too few holders for the test";
  EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
  EXPECT_LE(grid->columnViewportPosition(5) +
                QFontMetrics(grid->horizontalHeader()->font())
                    .horizontalAdvance(grid->model()->headerData(5, Qt::Horizontal).toString()),
            grid->viewport()->width());
  zoomTo(base, false);
}

// The holder search field shows its whole prompt at every zoom step the
// menu reaches, in both languages, and is no wider than before at normal.
TEST_F(KeysWindowTest, HolderSearchShowsItsWholePromptAtEveryZoomStep) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  const int base = currentZoomSize();
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    lng.setLanguage(language, lngEnglish);
    page->applyTexts();
    for (const int size : {base, base + 2, base + 4, base + 6, base - 2}) {
      SCOPED_TRACE((language == lngGerman ? "German " : "English ") + std::to_string(size));
      zoomTo(size, false);
      QApplication::processEvents();
      QLineEdit *edit = page->OwnerSeekEd;
      const QFontMetrics metrics(edit->font());
      // Room for text: the width less what the line edit's size hint adds
      // to its 17 "x" (frame, margins, clear button).
      const int room = edit->width() - (edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')));
      EXPECT_LE(metrics.horizontalAdvance(edit->placeholderText()), room) << edit->placeholderText().toStdString();
    }
    zoomTo(base, false);
  }
  QApplication::processEvents();
  EXPECT_LE(page->OwnerSeekEd->width(), std::max(zoomX(260), page->OwnerSeekEd->minimumWidth()));
}

TEST_F(KeysWindowTest, LinkedListKeepsThePageFontAfterTheCheckList) {
  const int64_t door = make(3, {{"n", "Tür 1"}});
  DB->flushCacheAndSaveDB();
  const int base = currentZoomSize();
  zoomTo(base + 4, false);
  QApplication::processEvents();
  TLinkingFrame *doors = page->LinkDoorsFrame;
  const int pageSize = page->KeyNameEd->font().pointSize();
  EXPECT_EQ(doors->Listbox->font().pointSize(), pageSize);

  QTest::mouseClick(page->KeyNewBtn, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(doors->Listbox->font().pointSize(), pageSize) << "the list behind the edit button";
  EXPECT_EQ(doors->EdBtn->font().pointSize(), pageSize) << "the edit button";
  page->LinkFrameEdBtnClick(doors);
  ASSERT_TRUE(doors->checkListShowing());
  auto *checks = doors->CheckListBox->recordModel();
  for (int row = 0; row < checks->rowCount(); ++row)
    if (checks->entries()[size_t(row)].id == door) checks->setData(checks->index(row, 0), Qt::Checked, Qt::CheckStateRole);
  page->KeyNameEd->setText("GS 1");
  QTest::mouseClick(page->KeySaveBtn, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(keyEditState, 0);
  EXPECT_EQ(doors->Listbox->font().pointSize(), pageSize) << "the saved links are listed at the page's font";
  zoomTo(base, false);
}

TEST_F(KeysWindowTest, AMarkedHolderSearchKeepsThePageFont) {
  const int base = currentZoomSize();
  zoomTo(base + 4, false);
  QApplication::processEvents();
  const int pageSize = page->KeyNameEd->font().pointSize();
  page->OwnerSeekEd->setText("Anna");
  QApplication::processEvents();
  EXPECT_EQ(page->OwnerSeekEd->palette().color(QPalette::Base), bgrColor(0x00FFFF)) << "a search in force is marked";
  EXPECT_EQ(page->OwnerSeekEd->font().pointSize(), pageSize);
  page->OwnerSeekEd->clear();
  QApplication::processEvents();
  EXPECT_NE(page->OwnerSeekEd->palette().color(QPalette::Base), bgrColor(0x00FFFF));
  EXPECT_EQ(page->OwnerSeekEd->font().pointSize(), pageSize);
  zoomTo(base, false);
}

// Grown back from its smallest size, the lower tab row shows every tab's
// whole caption again, the last one chosen included.
TEST_F(KeysWindowTest, GrownBackTheLowerTabsShowTheirWholeCaptions) {
  lng.loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
  const int64_t key = make(4, {{"n", "Haupt"}, {"cnt", "1"}, {"total", "1"}});
  DB->flushCacheAndSaveDB();
  showKeyIn(lngEnglish, key);
  QTabBar *tabs = page->LinkPageControl->tabBar();
  const int last = tabs->count() - 1;
  page->resize(page->minimumSizeHint());
  QApplication::processEvents();
  page->LinkPageControl->setCurrentIndex(last);
  QApplication::processEvents();
  page->resize(1400, 800);
  QApplication::processEvents();
  picture("keys-tabs-grown.png");
  for (int i = 0; i <= last; ++i) {
    if (!tabs->isTabVisible(i)) continue;
    SCOPED_TRACE(tabs->tabText(i).toStdString());
    EXPECT_GE(tabs->tabRect(i).left(), 0);
    EXPECT_LE(tabs->tabRect(i).right(), tabs->width());
  }
}

// The cabinet row stands in the editor's columns like the rows above and
// below it, after a key was shown or a new one begun: sized by its own
// texts it came out shorter than the editor, or, with a long cabinet name,
// wider, its last fields cut off at the editor's edge.
TEST_F(KeysWindowTest, CabinetRowKeepsTheEditorsWidth) {
  const int64_t longCabinet = make(8, {{"n", "Schlüsselschrank Empfang Süd im Erdgeschoss hinter der Pforte"}});
  const int64_t inShort = make(4, {{"n", "GS"}, {"cnt", "1"}, {"total", "1"}});
  const int64_t inLong = make(4, {{"n", "HS"}, {"cnt", "1"}, {"total", "1"}});
  DB->link(inShort, cabinet, 4, 8);
  DB->link(inLong, longCabinet, 4, 8);
  DB->flushCacheAndSaveDB();
  page->refreshList();
  const struct {
    const char *what;
    std::function<void()> act;
  } cases[] = {
      {"a key in a cabinet of a short name", [&] { page->showKey(inShort); }},
      {"a key in a cabinet of a long name", [&] { page->showKey(inLong); }},
      {"a new key", [&] { QTest::mouseClick(page->KeyNewBtn, Qt::LeftButton); }},
  };
  for (const int width : {1200, 900}) {
    page->resize(width, 760);
    QApplication::processEvents();
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width));
      c.act();
      QApplication::processEvents();
      const QRect row = page->CabInFrame->geometry();
      const QRect remark = page->KeyRemMemo->geometry();
      EXPECT_EQ(row.left(), remark.left());
      EXPECT_EQ(row.right(), remark.right()) << "the row ends where the editor's fields end";
      const auto &controls = page->CabInFrame->rowControls.at(0);
      EXPECT_LE(controls.TotalEd->mapTo(page->CabInFrame, QPoint(controls.TotalEd->width(), 0)).x(), row.width())
          << "the last field stands whole in the row";
    }
    if (keyEditState != 0) QTest::mouseClick(page->KeyCancelBtn, Qt::LeftButton);
  }
}

// Choosing a key brings up "Ändern", "Löschen", "Journal" and "Kennungen";
// the buttons already there stay where they stand, or a click meant for
// "Ausgeben" lands on "Löschen". Editing still gathers "Speichern" and
// "Abbruch" at the row's start.
TEST_F(KeysWindowTest, ChoosingAKeyLeavesTheButtonsInPlace) {
  const int64_t key = make(4, {{"n", "Key 1"}, {"cnt", "1"}, {"total", "1"}});
  DB->flushCacheAndSaveDB();
  page->refreshList();
  page->showKey(0);
  ASSERT_EQ(currentKeyId, 0);
  ASSERT_FALSE(page->KeyKillBtn->isVisible());
  auto places = [&] {
    QApplication::processEvents();
    std::vector<QRect> at;
    for (QWidget *w : std::initializer_list<QWidget *>{page->KeyNewBtn, page->KeyPrintBtn, page->KeyTransferBtn})
      at.push_back(w->geometry());
    return at;
  };
  const std::vector<QRect> without = places();
  page->showKey(key);
  ASSERT_EQ(currentKeyId, key);
  ASSERT_TRUE(page->KeyKillBtn->isVisible());
  EXPECT_EQ(places(), without);

  QTest::mouseClick(page->KeyEdBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 1);
  QApplication::processEvents();
  EXPECT_EQ(page->KeySaveBtn->geometry().left(), without.front().left());
  QTest::mouseClick(page->KeyCancelBtn, Qt::LeftButton);
  ASSERT_EQ(keyEditState, 0);
  EXPECT_EQ(places(), without);
}

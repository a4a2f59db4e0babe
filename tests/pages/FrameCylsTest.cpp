// The cylinders page without a window: the display text unique within a
// locking system, the count fields, a building's own system kept through a
// save, the import's "no keys" mark, the links saved with the cylinder, and
// the edits the doors page and this page refuse each other.

#include "pages/FrameCylsUnit.h"
#include "data/HolderUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "exchange/ExcelUnit.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/ShippedFieldsScope.h"

namespace {

class TTestCyls : public TFrameCylsCore {
 public:
  TTestMotherView motherView;
  TTestLinking doors, groups, keys;
  TCylInput input;
  bool choiceUnchanged = true;
  std::vector<TCylHolderRow> holderRows;
  std::string pinningShown;
  std::string pinningAnswer;
  int32_t retireCalls = 0;

  TTestCyls() {
    view = &motherView;
    motherView.list.setKinds(6, 0);
    doors.linkClass = 3;
    groups.linkClass = 7;
    keys.linkClass = 4;
  }
  void applyLanguage() override {}

 protected:
  TLinkingCore *linkPane(int32_t pane) override { return pane == 0 ? &doors : pane == 1 ? &groups : &keys; }
  TCylInput readInput() const override { return input; }
  bool keysystemChoiceUnchanged() const override { return choiceUnchanged; }
  void showInput(const TCylInput &shown) override {
    input = shown;
    choiceUnchanged = true;
  }
  void showHolderRows(const std::vector<TCylHolderRow> &rows) override { holderRows = rows; }
  void showPinning(const std::string &text) override { pinningShown = text; }
  void setViewEditable(bool) override {}
  void showPaneCheckList(int32_t pane) override { static_cast<TTestLinking *>(linkPane(pane))->showCheckList(); }
  void showPaneList(int32_t, bool) override {}
  void fixKeysystemChoice() override {}
  std::string editPinningText(const std::string &) override { return pinningAnswer; }
  bool retireCylinderDialog(int64_t) override {
    ++retireCalls;
    return true;
  }
};

}  // namespace

class CylsPageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    page = std::make_unique<TTestCyls>();
    setPageFrame(tabCylinders, page.get());
  }
  void TearDown() override {
    page.reset();
    PagesTest::TearDown();
  }
  std::string value(int64_t id, const char *key) {
    std::string v;
    DB->reloadDB();
    DB->getValue(v, id, key);
    return v;
  }
  int64_t saveNew(const std::string &name, const std::string &name2, int64_t keysystem) {
    page->NewBtnClick();
    page->input.name = name;
    page->input.name2 = name2;
    page->input.keysystem = keysystem;
    page->choiceUnchanged = false;
    page->SaveBtnClick();
    return page->editState() == 0 ? page->currentId() : 0;
  }
  std::unique_ptr<TTestCyls> page;
};

TEST_F(CylsPageTest, DisplayTextIsUniqueWithinItsSystem) {
  ASSERT_NE(saveNew("Z1", "", 3), 0);
  EXPECT_NE(saveNew("Z1", "", 4), 0);    // another system
  EXPECT_NE(saveNew("Z1", "B", 3), 0);   // another additional name
  EXPECT_EQ(saveNew("Z1", " B ", 3), 0);
  EXPECT_TRUE(hooks.saw("Es gibt bereits einen Zylinder mit diesem Namen."));
  EXPECT_FALSE(DB->hasWriteLock());
  page->CancelBtnClick();
  EXPECT_EQ(DB->countActiveOfClass(6), 3);
}

TEST_F(CylsPageTest, SaveWritesTheCountAndKeepsABuildingsOwnSystem) {
  const int64_t house = make(2, {{"n", "Haus"}, {"ks", "1001"}});
  const int64_t cyl = make(6, {{"n", "Z"}, {"ks", std::to_string(house + 1001)}, {"total", "4"}});
  page->showItem(cyl);
  EXPECT_EQ(page->input.total, "4");      // the older field is shown
  EXPECT_EQ(page->input.available, "4");
  ASSERT_TRUE(page->startEditing());
  // The box may not list the building's system: what it shows is the entry
  // the page selected, so the stored code stays.
  page->input.keysystem = 0;
  page->SaveBtnClick();
  EXPECT_EQ(value(cyl, "ks"), std::to_string(house + 1001));
  EXPECT_EQ(value(cyl, "ccnt"), "4");
  EXPECT_FALSE(DB->hasValue(cyl, "total"));
  // A choice the person made counts.
  ASSERT_TRUE(page->startEditing());
  page->input.keysystem = 9;
  page->choiceUnchanged = false;
  page->SaveBtnClick();
  EXPECT_EQ(value(cyl, "ks"), "9");
  // The available count is not clamped.
  std::string guid;
  ASSERT_TRUE(changeHolderQuantity(guid, cyl, false, TOwnerRef{owLost, 0}, 6, 0, 0, "", "", "", "", "", 0, ""));
  page->showItem(cyl);
  EXPECT_EQ(page->input.available, "-2");
  ASSERT_EQ(page->holderRows.size(), 1u);
  EXPECT_EQ(page->holderRows[0].quantity, "6");
}

// The next new cylinder's box preselects the system of the last one saved:
// left so, that system is saved with it.
TEST_F(CylsPageTest, ANewCylinderKeepsThePreselectedSystem) {
  ASSERT_NE(saveNew("Z1", "", 3), 0);
  page->NewBtnClick();
  EXPECT_EQ(page->input.keysystem, 3);
  page->input.name = "Z2";
  page->SaveBtnClick();
  ASSERT_EQ(page->editState(), 0);
  EXPECT_EQ(value(page->currentId(), "ks"), "3");
}

TEST_F(CylsPageTest, TheKeysMarkTogglesOnlyTheElement4) {
  struct Case {
    std::string before;
    std::string after;
    bool on;
  } cases[] = {{"", "4", true}, {"4", "", false}, {"14", "14;4", true}, {"14;4", "14", false}, {"3;4;5", "3;5", false}};
  for (const Case &c : cases) {
    std::string dnl = c.before;
    EXPECT_EQ(toggleKeysElement(dnl), c.on) << c.before;
    EXPECT_EQ(dnl, c.after) << c.before;
  }
  const int64_t cyl = make(6, {{"n", "Z"}, {"dnl", "14"}});
  EXPECT_FALSE(cylinderRefusesKeys(cyl));  // what the locking-plan import asks
  page->showItem(cyl);
  page->CylCannotKeys1Click();
  EXPECT_TRUE(cylinderRefusesKeys(cyl));
  EXPECT_EQ(heldCount(cyl), 0);
  page->CylCannotKeys1Click();
  EXPECT_EQ(value(cyl, "dnl"), "14");
  // Without right 3 nothing changes.
  userAuth->values[rightChangeBuildings] = rightNo;
  page->CylCannotKeys1Click();
  EXPECT_EQ(value(cyl, "dnl"), "14");
}

// The keys mark whose save does not reach the file is not reported
// changed (the store said why); the cylinder stays locked until the save
// that writes the mark, and is free then.
TEST_F(CylsPageTest, AKeysMarkThatDidNotReachTheFileIsNotReportedChanged) {
  const int64_t cyl = make(6, {{"n", "Z"}});
  page->showItem(cyl);
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  hooks.entries.clear();
  page->CylCannotKeys1Click();
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert."));
  EXPECT_FALSE(hooks.saw("Der Status wurde ge\u00e4ndert.")) << "reported done";
  DB->flushCacheAndSaveDB();
  ASSERT_FALSE(DB->hasUnsavedChanges());
  EXPECT_EQ(heldCount(cyl), 0) << "still locked after the save that wrote the mark";
  TMiniDB other;
  ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
  std::string dnl;
  other.getValue(dnl, cyl, "dnl");
  EXPECT_EQ(dnl, "4");
}

TEST_F(CylsPageTest, LinksAreSavedWithTheCylinderInOneWrite) {
  const int64_t door = make(3, {{"n", "T"}});
  const int64_t key = make(4, {{"n", "S"}});
  const int64_t group = make(7, {{"n", "G"}});
  const int64_t cyl = make(6, {{"n", "Z"}});
  page->showItem(cyl);
  ASSERT_TRUE(page->startEditing());
  for (int32_t pane = 0; pane < 3; ++pane) page->openLinksForEditing(pane);
  page->doors.tick(door, true);
  page->groups.tick(group, true);
  page->keys.tick(key, true);
  const int32_t writes = DB->changeCount;
  page->SaveBtnClick();
  EXPECT_EQ(page->editState(), 0);
  EXPECT_EQ(DB->changeCount, writes + 1);
  EXPECT_TRUE(DB->isLinked(cyl, 3, door));
  EXPECT_TRUE(DB->isLinked(cyl, 7, group));
  EXPECT_TRUE(DB->isLinked(cyl, 4, key));
  // Nothing of the save is left in the lock file.
  EXPECT_EQ(DB->itemsLock->allDepth, 0);
  EXPECT_EQ(DB->itemsLock->ownEntry, "");

  // Another workstation starts editing the key meanwhile: the doors are
  // written, the key's link is refused and said, the edit stays open, and
  // the locks the save took are given back.
  const int64_t otherKey = make(4, {{"n", "S2"}});
  const int64_t otherDoor = make(3, {{"n", "T2"}});
  ASSERT_TRUE(page->startEditing());
  for (int32_t pane = 0; pane < 3; ++pane) page->openLinksForEditing(pane);
  page->doors.tick(otherDoor, true);
  page->keys.tick(otherKey, true);
  lockElsewhere({otherKey});
  hooks.entries.clear();
  page->SaveBtnClick();
  EXPECT_NE(page->editState(), 0);
  EXPECT_TRUE(DB->isLinked(cyl, 3, otherDoor));
  EXPECT_FALSE(DB->isLinked(cyl, 4, otherKey));
  EXPECT_TRUE(hooks.saw("Bert"));
  EXPECT_EQ(DB->itemsLock->allDepth, 0);
  EXPECT_EQ(heldCount(otherDoor), 0);
  EXPECT_EQ(heldCount(otherKey), 0);
  page->CancelBtnClick();
  EXPECT_EQ(heldCount(cyl), 0);
}

TEST_F(CylsPageTest, EachPageRefusesToEditWhatTheOtherEdits) {
  const int64_t door = make(3, {{"n", "T"}});
  const int64_t cyl = make(6, {{"n", "Z"}});
  DB->link(cyl, door, 6, 3);
  DB->flushCacheAndSaveDB();
  pages = std::make_unique<TStubPages>();
  pages->doors.current = door;
  pages->doors.state = 1;
  setPageFrame(tabDoors, &pages->doors);
  page->showItem(cyl);
  EXPECT_FALSE(page->startEditing());
  EXPECT_TRUE(hooks.saw("Bitte schließen Sie zuvor die Änderungen an der zugehörigen Tür ab."));
  EXPECT_EQ(heldCount(cyl), 0);
  pages->doors.state = 0;
  EXPECT_TRUE(page->startEditing());
  page->CancelBtnClick();
  forgetPageFrame(&pages->doors);
}

TEST_F(CylsPageTest, PinningRetireAndRevokeFromThePage) {
  const int64_t cyl = make(6, {{"n", "Z"}, {"ccnt", "3"}});
  page->showItem(cyl);
  // Without the locksmith database the pinning is not offered.
  page->PinsLabelClick();
  EXPECT_TRUE(hooks.saw("Die Bestiftung ist eine Spezialfunktion"));
  EXPECT_EQ(page->editState(), 0);

  // Retiring is refused while editing.
  ASSERT_TRUE(page->startEditing());
  page->defectCyls1Click();
  EXPECT_EQ(page->retireCalls, 0);
  page->CancelBtnClick();
  page->defectCyls1Click();
  EXPECT_EQ(page->retireCalls, 1);

  std::string guid;
  ASSERT_TRUE(changeHolderQuantity(guid, cyl, false, TOwnerRef{owDamaged, 0}, 2, 0, 0, "", "0001", "", "", "", 0, ""));
  page->showItem(cyl);
  ASSERT_EQ(page->holderRows.size(), 1u);
  hooks.answers.push_back(mrYes);
  page->NotDamaged1Click(0);
  EXPECT_TRUE(page->holderRows.empty());
  EXPECT_EQ(cylinderStockCount(cyl, false), 3);
}

TEST_F(CylsPageTest, RightThreeIsCheckedWhenTheCommandRuns) {
  const int64_t cyl = make(6, {{"n", "Z"}});
  page->showItem(cyl);
  ASSERT_TRUE(page->startEditing());
  page->input.name = "Y";
  userAuth->values[rightChangeBuildings] = rightNo;
  page->SaveBtnClick();  // the right was taken away while editing
  EXPECT_EQ(value(cyl, "n"), "Z");
  page->CancelBtnClick();
  page->defectCyls1Click();
  EXPECT_EQ(page->retireCalls, 0);
  EXPECT_FALSE(page->startEditing());
  page->NewBtnClick();
  EXPECT_EQ(page->editState(), 0);
  EXPECT_EQ(heldCount(cyl), 0);
}

TEST_F(CylsPageTest, ListPrintExportsTheListedCylindersWithTheirColumns) {
  TShippedFieldsScope fields(tempDir);
  TScriptedShell shell;
  setDocumentsShell(&shell);
  const int64_t first = make(6, {{"n", "Z-10"}, {"k603", "4711"}});
  const int64_t second = make(6, {{"n", "Z-20"}, {"k603", "4712"}});
  const std::string file = tempPath("cylinders.xlsx").string();
  shell.saveDialogAnswers = {file};
  page->showItem(first);
  page->motherView.list.shown = {second, first};
  ASSERT_TRUE(page->doPrintItem(true));
  TStringList lines;
  ASSERT_TRUE(readSpreadsheetToStrings(file, &lines));
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_NE(lines.Strings(0).find(termCylinder().text), std::string::npos);
  EXPECT_EQ(lines.Strings(1).rfind("Z-20", 0), 0u);
  EXPECT_NE(lines.Strings(1).find("4712"), std::string::npos);
  EXPECT_EQ(lines.Strings(2).rfind("Z-10", 0), 0u);
  TPrintOrder *order = page->printer.printOrder();
  EXPECT_EQ(order->dsKind, 6);
  EXPECT_EQ(order->sampler()->values.Strings(0), termCylinders().text);
  EXPECT_NE(order->sampler()->title.find(className(6, true).text), std::string::npos);
  setDocumentsShell(nullptr);
}

// The after-PDF window does not keep the page from printing again. Each
// window stays with its own document: "PDF löschen" in the first one,
// pressed after the second print, deletes the first document at once.
TEST_F(CylsPageTest, APrintWhileTheAfterPdfWindowIsOpenLeavesTheWindowItsDocument) {
  TShippedFieldsScope fields(tempDir);
  copyShippedSystemFiles(tempDir / "program");
  TScriptedShell shell;
  setDocumentsShell(&shell);
  const int64_t cyl = make(6, {{"n", "Z-10"}});
  page->showItem(cyl);
  page->motherView.list.shown = {cyl};
  expectEachAfterPdfWindowDeletesItsOwnDocument(shell, [&] { EXPECT_TRUE(page->doPrintItem(false)); });
  setDocumentsShell(nullptr);
}

// A save whose file write fails is no save: the page stays editing with the
// input. Cancelled then, it leaves the cylinder, whose lock goes with the
// later save that writes the change; another workstation then reads the
// cylinder as entered.
TEST_F(CylsPageTest, ASaveThatDidNotReachTheFileKeepsEditingAndLocksUntilWritten) {
  for (const bool isNew : {true, false}) {
    SCOPED_TRACE(isNew ? "a new cylinder" : "an edited cylinder");
    const std::string name = isNew ? "Neu" : "Umbenannt";
    if (isNew) {
      page->NewBtnClick();
    } else {
      page->showItem(make(6, {{"n", "Alt"}}));
      ASSERT_TRUE(page->startEditing());
    }
    page->input.name = name;
    TFsFaultPlan plan = everySnapshotSaveFails();
    fsSetFaultPlan(&plan);
    hooks.entries.clear();
    page->SaveBtnClick();
    const int64_t id = page->currentId();
    const int32_t editState = page->editState();
    page->CancelBtnClick();
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert."));
    EXPECT_NE(editState, 0) << "the edit ended as if saved";
    EXPECT_EQ(page->editLockCount(), 0);
    DB->flushCacheAndSaveDB();
    ASSERT_FALSE(DB->hasUnsavedChanges());
    EXPECT_EQ(heldCount(id), 0) << "still locked after the save that wrote the change";
    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    EXPECT_EQ(other.findByName(name, 6, 0), id);
  }
}

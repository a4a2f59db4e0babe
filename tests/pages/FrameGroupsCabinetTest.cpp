// The groups and cabinets pages without windows: group names per locking
// system, a link refused by another workstation, the cabinet's count cells,
// deleting a cabinet that still holds keys, and who may link its users.

#include <filesystem>
#include <set>

#include "base/TableUnit.h"
#include "data/LinkClosureUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/PrintSelectUnit.h"
#include "exchange/ExcelUnit.h"
#include "pages/FrameCabinetUnit.h"
#include "pages/FrameGroupsUnit.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/ShippedFieldsScope.h"
#include "tests/support/DataFolderFixture.h"

namespace {

class TTestGroups : public TFrameGroupsCore {
 public:
  TTestMotherView motherView;
  TTestLinking panes[3];
  TGroupInput input;
  bool keysystemFixed = false;
  // Codes the locking-system box does not offer: it shows "-" for them.
  std::set<int64_t> unlisted;
  int64_t shownKeysystem = 0;
  TTestGroups() {
    view = &motherView;
    motherView.list.setKinds(7, 0);
    panes[0].linkClass = 7;
    panes[0].oneWay = true;
    panes[1].linkClass = 6;
    panes[2].linkClass = 4;
  }
  void applyLanguage() override {}

 protected:
  TLinkingCore *linkPane(int32_t pane) override { return &panes[pane]; }
  TGroupInput readInput() const override { return input; }
  void showInput(const TGroupInput &shown) override {
    input = shown;
    if (unlisted.count(input.keysystem)) input.keysystem = 0;
    shownKeysystem = input.keysystem;
  }
  bool keysystemChoiceUnchanged() const override { return input.keysystem == shownKeysystem; }
  void setViewEditable(bool editing) override {
    if (!editing) keysystemFixed = false;
  }
  void showPaneCheckList(int32_t pane) override { panes[pane].showCheckList(); }
  void showPaneList(int32_t, bool) override {}
  void fixKeysystemChoice() override { keysystemFixed = true; }
};

class TTestCabinet : public TFrameCabinetCore {
 public:
  TTestMotherView motherView;
  TCabinetInput input;
  TListEntries users;
  bool usersEditable = false;
  int64_t keysShownFor = -1;
  TTestCabinet() {
    view = &motherView;
    motherView.list.setKinds(8, 0);
  }
  void applyLanguage() override {}
  void tickUser(int64_t id) {
    for (TListEntry &entry : users)
      if (entry.id == id) entry.checked = true;
  }

 protected:
  TCabinetInput readInput() const override { return input; }
  void showInput(const TCabinetInput &shown) override { input = shown; }
  void showUsers(const TListEntries &list, bool editable) override {
    users = list;
    usersEditable = editable;
  }
  TListEntries usersEntries() const override { return users; }
  void setViewEditable(bool) override {}
  void showCabinetKeys(int64_t cabinet) override { keysShownFor = cabinet; }
  // The grid as the window fills it: a heading row, then the key rows.
  std::unique_ptr<TTable> keyGridTable() const override {
    auto table = std::make_unique<TTable>();
    TTableRow *header = table->addRow();
    header->kind = rkHeader;
    header->setCellText(0, "Haken");
    header->setCellText(1, "Schlüssel");
    TListEntries names;
    TItemList ids;
    cabinetKeySource(keysShownFor, ids);
    for (int32_t i = 0; i < ids.count(); ++i) {
      std::string name;
      DB->getDisplayText(name, ids.get(i));
      names.push_back({name, ids.get(i), false});
    }
    for (const TCabinetKeyRow &row : cabinetKeyRows(keysShownFor, names)) {
      TTableRow *line = table->addRow();
      line->setCellText(0, trimStr(row.hooks));
      line->setCellText(1, trimStr(row.name));
    }
    return table;
  }
};

// The print-or-export window confirmed as it stands, the export file named
// in the save dialog; the file made is shown in the file manager.
class TConfirmingShell : public TDocumentsShell {
 public:
  std::string exportFile;
  int printSelectRuns = 0;
  std::vector<std::string> shown;
  bool haveWindows() override { return true; }
  int runPrintSelect(TPrintSelectFrame &frame) override {
    ++printSelectRuns;
    return frame.closeQuery(1) ? 1 : 2;
  }
  void showFileInExplorer(const std::string &file) override { shown.push_back(file); }
  bool exportSaveDialog(std::string &file) override {
    file = exportFile;
    return true;
  }
  bool openDocument(const std::string &) override { return true; }
};

}  // namespace

class GroupsCabinetTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
  }
};

TEST_F(GroupsCabinetTest, GroupNamesAreUniquePerLockingSystem) {
  TTestGroups page;
  auto save = [&](const char *name, int64_t system) {
    page.NewBtnClick();
    page.input.name = name;
    page.input.keysystem = system;
    page.SaveBtnClick();
    return page.editState() == 0;
  };
  EXPECT_TRUE(save("Büro", 1));
  EXPECT_TRUE(save("Büro", 2));
  EXPECT_FALSE(save("  büro ", 1));
  EXPECT_TRUE(hooks.saw("Bitte den Namen ändern!"));
  page.CancelBtnClick();
  // No locking system: the links cannot be opened.
  EXPECT_TRUE(save("Ohne", 0));
  ASSERT_TRUE(page.startEditing());
  hooks.entries.clear();
  page.openLinksForEditing(1);
  EXPECT_TRUE(hooks.saw("Bitte wählen Sie zunächst eine Schließanlage"));
  EXPECT_FALSE(page.panes[1].checkListShowing());
  page.CancelBtnClick();
  // No journal lines for groups.
  EXPECT_TRUE(journalActions(7, page.currentId()).empty());
}

// A group in a building's own system, after the building gave up that
// system: the box cannot list it and shows "-". A save of another field
// keeps the stored system; a system the person chooses counts.
TEST_F(GroupsCabinetTest, ASaveKeepsAStoredSystemTheBoxDoesNotList) {
  TTestGroups page;
  const int64_t house = make(2, {{"n", "Haus B"}, {"ks", "1001"}});
  const std::string own = std::to_string(house + 1001);
  const int64_t group = make(7, {{"n", "G"}, {"ks", own}, {"r", "alt"}});
  DB->deleteValue(house, "ks");
  DB->flushCacheAndSaveDB();
  page.unlisted.insert(house + 1001);
  const auto stored = [&](const char *key) {
    std::string v;
    DB->reloadDB();
    DB->getValue(v, group, key);
    return v;
  };
  page.showItem(group);
  EXPECT_EQ(page.input.keysystem, 0) << "the box shows an unlisted system";
  ASSERT_TRUE(page.startEditing());
  page.input.remark = "neu";
  page.SaveBtnClick();
  ASSERT_EQ(page.editState(), 0);
  EXPECT_EQ(stored("r"), "neu");
  EXPECT_EQ(stored("ks"), own);
  // Its links are still edited within that system.
  ASSERT_TRUE(page.startEditing());
  hooks.entries.clear();
  page.openLinksForEditing(1);
  EXPECT_TRUE(page.panes[1].checkListShowing());
  EXPECT_FALSE(hooks.saw("Bitte wählen Sie zunächst eine Schließanlage"));
  page.CancelBtnClick();
  // A choice the person made counts.
  ASSERT_TRUE(page.startEditing());
  page.input.keysystem = 4;
  page.SaveBtnClick();
  EXPECT_EQ(stored("ks"), "4");
}

TEST_F(GroupsCabinetTest, RefusedLinkKeepsTheEditAndItsLock) {
  TTestGroups page;
  const int64_t group = make(7, {{"n", "G"}, {"ks", "1"}});
  const int64_t cylinder = make(6, {{"n", "Z1"}, {"ks", "1"}});
  make(6, {{"n", "Z2"}, {"ks", "2"}});  // another system: no candidate
  page.showItem(group);
  ASSERT_TRUE(page.startEditing());
  page.openLinksForEditing(1);
  EXPECT_TRUE(page.keysystemFixed);
  ASSERT_EQ(page.panes[1].candidates.size(), 1u);
  page.panes[1].tick(cylinder, true);
  page.input.remark = "neu";
  lockElsewhere({cylinder});
  page.SaveBtnClick();
  EXPECT_EQ(page.editState(), 1);
  EXPECT_EQ(heldCount(group), 1);
  EXPECT_TRUE(hooks.saw("Bert"));
  std::string remark;
  DB->getValue(remark, group, "r");
  EXPECT_EQ(remark, "neu");  // the rest is written
  releaseElsewhere();
  page.SaveBtnClick();
  EXPECT_EQ(page.editState(), 0);
  EXPECT_EQ(heldCount(group), 0);
  EXPECT_TRUE(DB->isLinked(group, 6, cylinder));
  EXPECT_TRUE(DB->isLinked(cylinder, 7, group));
}

TEST_F(GroupsCabinetTest, ADeletedGroupLeavesTheGroupsAboveIt) {
  // A lists B as sub-group (stored on A only), K closes A and B; B lists
  // C, and in the second case A as well (a cycle).
  for (const bool cycle : {false, true}) {
    SCOPED_TRACE(cycle);
    const int64_t a = make(7, {{"n", "A"}, {"ks", "1"}});
    const int64_t b = make(7, {{"n", "B"}, {"ks", "1"}});
    const int64_t c = make(7, {{"n", "C"}, {"ks", "1"}});
    const int64_t key = make(4, {{"n", "K"}, {"ks", "1"}});
    changeUnderFolderLock(*DB, [&] {
      std::string refusal;
      TItemList subOfA, subOfB, groupsOfKey;
      subOfA.add(b);
      subOfB.add(c);
      if (cycle) subOfB.add(a);
      groupsOfKey.add(a);
      groupsOfKey.add(b);
      DB->setLinks(refusal, a, 7, 7, &subOfA, true);
      DB->setLinks(refusal, b, 7, 7, &subOfB, true);
      DB->setLinks(refusal, key, 4, 7, &groupsOfKey, false);
    });
    TTestGroups page;
    page.showItem(b);
    hooks.answers = {mrYes};
    page.KillBtnClick();
    ASSERT_FALSE(DB->isActive(b));
    // Neither A's sub-groups nor the key's groups name B any more.
    EXPECT_FALSE(DB->isLinked(a, 7, b));
    page.showItem(a);
    EXPECT_TRUE(page.panes[0].linkedIds().empty());
    TItemList groups;
    DB->getLinkedIds(key, 7, &groups);
    addLinkedGroupsClosure(&groups);
    EXPECT_EQ(std::vector<int64_t>(groups.begin(), groups.end()), std::vector<int64_t>{a});
    EXPECT_TRUE(DB->isLinked(a, 4, key));
    EXPECT_EQ(heldCount(a), 0);
    // Deleted for good, B leaves no id behind either.
    ASSERT_GE(DB->deleteInactiveRecords(true), 1);
    for (int64_t other : {a, c, key}) {
      TItemList left;
      DB->getLinkedIds(other, 7, &left);
      EXPECT_LT(left.indexOf(b), 0) << other;
    }
  }
}

TEST_F(GroupsCabinetTest, CabinetCountCells) {
  const int64_t cabinet = make(8, {{"n", "Schrank"}}), other = make(8, {{"n", "Anderer"}});
  struct Case {
    std::vector<std::pair<const char *, const char *>> link;  // values on the link
    std::vector<std::pair<const char *, std::string>> own;    // the key's fields
    bool inCabinet, inOther;
    const char *cell;
  };
  const std::vector<Case> cases{
      {{{"ct", "3"}, {"tl", "12"}}, {}, true, false, "\t3 / 12 "},
      {{{"ct", "3"}, {"tl", "5"}}, {}, true, false, "\t3 /   5 "},
      {{{"ct", "3"}}, {}, true, false, "\t3 /   ? "},
      {{}, {{"cnt", "2"}, {"total", "4"}}, true, false, "\t2 /   4 "},
      {{}, {{"cnt", "2"}, {"total", "4"}}, true, true, ""},
      {{}, {}, true, false, ""},
      // A key listed without lying in the cabinet (the original of a copy
      // that does) has no count here, also when it lies in one other.
      {{}, {{"cnt", "2"}, {"total", "4"}}, false, true, ""},
  };
  for (const Case &c : cases) {
    const int64_t key = make(4, {{"n", "K"}});
    for (const auto &[k, v] : c.own) DB->setValue(key, k, v);
    if (c.inCabinet) link(key, 4, cabinet, 8);
    if (c.inOther) link(key, 4, other, 8);
    for (const auto &[k, v] : c.link) DB->setLinkValue(key, cabinet, k, v);
    DB->flushCacheAndSaveDB();
    EXPECT_EQ(cabinetCountCell(key, cabinet), c.cell);
  }
  // Rows sorted by padded hook numbers, empty ones last.
  const int64_t a = make(4, {{"n", "A"}}), b = make(4, {{"n", "B"}}), n = make(4, {{"n", "N"}});
  for (int64_t key : {a, b, n}) link(key, 4, other, 8);
  DB->setLinkValue(a, other, "po", "10");
  DB->setLinkValue(b, other, "po", "9");
  auto rows = cabinetKeyRows(other, {{"A", a, false}, {"N", n, false}, {"B", b, false}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, b);
  EXPECT_EQ(rows[1].id, a);
  EXPECT_EQ(rows[2].id, n);
}

TEST_F(GroupsCabinetTest, CabinetDeleteAndUserLinks) {
  TTestCabinet page;
  const int64_t cabinet = make(8, {{"n", "Schrank"}});
  const int64_t key = make(4, {{"n", "K"}});
  link(key, 4, cabinet, 8);
  DB->flushCacheAndSaveDB();
  page.showItem(cabinet);
  hooks.answers.push_back(mrYes);
  page.KillBtnClick();
  EXPECT_TRUE(DB->isActive(cabinet));
  EXPECT_TRUE(hooks.saw("noch mit Schlüsseln verknüpft"));
  // A key deleted meanwhile at another workstation: the check under the lock
  // sees it, and only deleted keys remain.
  changeFromOtherWorkstation([&](TMiniDB &other) {
    other.deactivateRecord(key);
    other.flushCacheAndSaveDB();
  });
  DB->reloadDB();
  const int64_t bunch = make(14, {{"n", "Bund"}});
  DB->deactivateRecord(bunch);
  DB->flushCacheAndSaveDB();
  hooks.answers.push_back(mrYes);
  page.KillBtnClick();
  EXPECT_FALSE(DB->isActive(cabinet));
  EXPECT_EQ(journalActions(8, cabinet), (std::vector<std::string>{"Del"}));

  // The users of a cabinet are linked only by whoever has the right for users.
  const int64_t bert = make(1, {{"n", "Bert"}});
  const int64_t second = make(8, {{"n", "Zweiter"}});
  page.showItem(second);
  userAuth->values[rightManageUsers] = rightNo;
  ASSERT_TRUE(page.startEditing());
  EXPECT_FALSE(page.usersEditable);
  page.tickUser(bert);
  page.SaveBtnClick();
  EXPECT_FALSE(DB->isLinked(second, 1, bert));
  userAuth->values[rightManageUsers] = rightYes;
  ASSERT_TRUE(page.startEditing());
  EXPECT_TRUE(page.usersEditable);
  page.tickUser(bert);
  page.SaveBtnClick();
  EXPECT_TRUE(DB->isLinked(second, 1, bert));
  EXPECT_TRUE(DB->isLinked(bert, 8, second));
  // A user with "saco" who is not a user of the cabinet sees no keys.
  const int64_t cora = make(1, {{"n", "Cora"}, {"saco", "y"}});
  currentUserId = cora;
  page.showItem(second);
  EXPECT_EQ(page.keysShownFor, 0);
  currentUserId = bert;
  page.showItem(second);
  EXPECT_EQ(page.keysShownFor, second);
}

// The after-PDF window does not keep the page from printing again. Each
// window stays with its own document: "PDF löschen" in the first one,
// pressed after the second print, deletes the first document at once.
TEST_F(GroupsCabinetTest, APrintWhileTheAfterPdfWindowIsOpenLeavesTheWindowItsDocument) {
  TShippedFieldsScope fields(tempDir);
  copyShippedSystemFiles(tempDir / "program");
  TScriptedShell shell;
  setDocumentsShell(&shell);
  TTestCabinet page;
  const int64_t cabinet = make(8, {{"n", "Flurschrank"}});
  const int64_t key = make(4, {{"n", "Haupteingang"}});
  link(key, 4, cabinet, 8);
  DB->flushCacheAndSaveDB();
  page.showItem(cabinet);
  expectEachAfterPdfWindowDeletesItsOwnDocument(shell, [&] { EXPECT_TRUE(page.doPrintItem(false)); });
  setDocumentsShell(nullptr);
}

TEST_F(GroupsCabinetTest, CabinetKeysPrintedOrExported) {
  TConfirmingShell shell;
  shell.exportFile = (tempDir / "Schrank.xlsx").string();
  setDocumentsShell(&shell);
  TTestCabinet page;
  const int64_t cabinet = make(8, {{"n", "Flurschrank"}});
  const int64_t key = make(4, {{"n", "Haupteingang"}});
  link(key, 4, cabinet, 8);
  DB->setLinkValue(key, cabinet, "po", "7");
  DB->flushCacheAndSaveDB();

  // Nothing shown: the hint, and no window.
  EXPECT_FALSE(page.doPrintItem(true));
  EXPECT_EQ(shell.printSelectRuns, 0);
  EXPECT_FALSE(hooks.entries.empty());

  // Without the right for lists nothing opens either.
  page.showItem(cabinet);
  userAuth->values[rightPrintAndExport] = rightNo;
  EXPECT_FALSE(page.doPrintItem(true));
  EXPECT_EQ(shell.printSelectRuns, 0);
  userAuth->values[rightPrintAndExport] = rightYes;

  // Exported: the grid with its heading row; the order names the cabinet.
  ASSERT_TRUE(page.doPrintItem(true));
  EXPECT_EQ(shell.printSelectRuns, 1);
  EXPECT_EQ(shell.shown, std::vector<std::string>{shell.exportFile});
  TStringList lines;
  ASSERT_TRUE(readSpreadsheetToStrings(shell.exportFile, &lines));
  ASSERT_GE(lines.Count(), 2);
  EXPECT_NE(lines.Strings(0).find("Haken"), std::string::npos);
  EXPECT_NE(lines.Strings(1).find("Haupteingang"), std::string::npos);
  EXPECT_NE(lines.Strings(1).find("7"), std::string::npos);
  ASSERT_NE(page.printOrder(), nullptr);
  ASSERT_NE(page.printOrder()->sampler(), nullptr);
  EXPECT_EQ(page.printOrder()->sampler()->values.Strings(0), "Flurschrank");
  setDocumentsShell(nullptr);
}


// A save whose file write fails is no save: the page stays editing with the
// input, as the other record pages do. Cancelled then, it leaves the record,
// whose lock goes with the later save that writes the change; another
// workstation then reads the record as entered.
TEST_F(GroupsCabinetTest, ASaveThatDidNotReachTheFileKeepsEditingAndLocksUntilWritten) {
  TTestGroups groups;
  TTestCabinet cabinets;
  const struct {
    const char *what;
    TFrameMotherCore *page;
    uint8_t recordClass;
    bool isNew;
  } cases[] = {
      {"a new group", &groups, 7, true},
      {"an edited group", &groups, 7, false},
      {"a new cabinet", &cabinets, 8, true},
      {"an edited cabinet", &cabinets, 8, false},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Neu " + std::to_string(++n);
    TFrameMotherCore &page = *c.page;
    if (c.isNew) {
      page.NewBtnClick();
    } else {
      page.showItem(make(c.recordClass, {{"n", "Alt " + std::to_string(n)}}));
      ASSERT_TRUE(page.startEditing());
    }
    if (c.page == &groups)
      groups.input.name = name;
    else
      cabinets.input.name = name;
    TFsFaultPlan plan = everySnapshotSaveFails();
    fsSetFaultPlan(&plan);
    hooks.entries.clear();
    page.SaveBtnClick();
    const int64_t id = page.currentId();
    const int32_t editState = page.editState();
    page.CancelBtnClick();
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert."));
    EXPECT_NE(editState, 0) << "the edit ended as if saved";
    EXPECT_EQ(page.editState(), 0);
    EXPECT_EQ(page.editLockCount(), 0);
    DB->flushCacheAndSaveDB();
    ASSERT_FALSE(DB->hasUnsavedChanges());
    EXPECT_EQ(heldCount(id), 0) << "still locked after the save that wrote the change";
    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    EXPECT_EQ(other.findByName(name, c.recordClass, 0), id);
  }
}

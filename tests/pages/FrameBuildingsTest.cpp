// The buildings page's edit cycle without a window: each command with the
// right refused, the record locked by another workstation and the record
// deleted by another workstation; the journal lines; the mother choices.

#include "base/BasicsUnit.h"
#include "pages/FrameBuildings2Unit.h"
#include "platform/Files.h"
#include "shell/MainMenuUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tools/DemoDataGenerator.h"
#include "tools/SpecialDeleteUnit.h"

namespace {

class TTestBuildings : public TFrameBuildings2Core {
 public:
  TTestMotherView motherView;
  TTestLinking doors, persons;
  TBuildingInput input;
  TListEntries parents;
  bool editable = false;
  int32_t restrictAsked = 0;

  void applyLanguage() override {}
  TTestBuildings() {
    view = &motherView;
    motherView.list.setKinds(2, 0);
    doors.linkClass = 3;
    persons.linkClass = 5;
    doors.withTabBullet = persons.withTabBullet = false;
  }

 protected:
  TLinkingCore *doorsLinks() override { return &doors; }
  TLinkingCore *personsLinks() override { return &persons; }
  TBuildingInput readInput() const override { return input; }
  void showInput(const TBuildingInput &shown, const TListEntries &choices) override {
    input = shown;
    parents = choices;
  }
  void setParentChoices(const TListEntries &choices, int64_t selected) override {
    parents = choices;
    input.parentId = selected;
  }
  void setViewEditable(bool editing) override { editable = editing; }
  void focusName() override {}
  bool askOnlyThisHouse(TOnlyThisHouseState &) override {
    ++restrictAsked;
    return true;
  }
};

}  // namespace

class BuildingsPageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
    page = std::make_unique<TTestBuildings>();
    setPageFrame(tabBuildings, page.get());
  }
  void TearDown() override {
    page.reset();
    PagesTest::TearDown();
  }
  std::string nameOf(int64_t id) {
    std::string name;
    DB->getValue(name, id, "n");
    return name;
  }
  std::unique_ptr<TTestBuildings> page;
};

TEST_F(BuildingsPageTest, NewEditRenameDeleteReactivate) {
  page->NewBtnClick();
  EXPECT_EQ(page->editState(), 2);
  EXPECT_EQ(page->currentId(), 0);
  page->input.name = "Haus A";
  page->input.name2 = "Nord";
  page->SaveBtnClick();
  const int64_t id = page->currentId();
  ASSERT_NE(id, 0);
  EXPECT_EQ(page->editState(), 0);
  std::string text;
  DB->getDisplayText(text, id);
  EXPECT_EQ(text, "Haus A [Nord]");
  EXPECT_EQ(heldCount(id), 0);

  // Renaming to the same full name writes no rename line; the second name does.
  ASSERT_TRUE(page->startEditing());
  EXPECT_EQ(heldCount(id), 1);
  page->SaveBtnClick();
  EXPECT_EQ(heldCount(id), 0);
  ASSERT_TRUE(page->startEditing());
  page->input.name2 = "  ";
  page->SaveBtnClick();
  DB->getDisplayText(text, id);
  EXPECT_EQ(text, "Haus A");
  EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{"New", "Ren"}));

  hooks.answers.push_back(mrYes);
  page->showItem(id);
  page->KillBtnClick();
  EXPECT_FALSE(DB->isActive(id));
  EXPECT_EQ(page->currentId(), 0);
  EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{"New", "Ren", "Del"}));
  EXPECT_EQ(heldCount(id), 0);

  page->showItem(id);
  page->ReactivateEntry1Click();
  EXPECT_TRUE(DB->isActive(id));
  EXPECT_EQ(journalActions(2, id).size(), 3u);  // no line for a reactivation
  EXPECT_EQ(heldCount(id), 0);
}

// Each command against a refused right, a lock held elsewhere and a record
// deleted elsewhere: the record stays as it was, no lock is left, and no
// journal line is written.
TEST_F(BuildingsPageTest, CommandsAgainstRefusals) {
  enum Refusal { RightRefused, LockedElsewhere, DeletedElsewhere };
  enum Command { Edit, Delete, Reactivate, Duplicate };
  const std::vector<std::pair<Refusal, std::vector<Command>>> cases{
      {RightRefused, {Edit, Delete, Reactivate, Duplicate}},
      {LockedElsewhere, {Edit, Delete, Reactivate}},  // a copy needs no lock of its original
      {DeletedElsewhere, {Edit, Delete}}};
  for (const auto &[refusal, commands] : cases) {
    for (Command command : commands) {
      SCOPED_TRACE(std::to_string(refusal) + "/" + std::to_string(command));
      const int64_t id = make(2, {{"n", "Bau " + std::to_string(refusal * 10 + command)}});
      if (command == Reactivate) {
        DB->deactivateRecord(id);
        DB->flushCacheAndSaveDB();
      }
      page->showItem(id);
      const int32_t buildingsBefore = DB->countActiveOfClass(2);
      hooks.entries.clear();
      userAuth->setAll(rightYes);
      if (refusal == RightRefused) userAuth->values[rightChangeBuildings] = rightNo;
      if (refusal == LockedElsewhere) lockElsewhere({id});
      if (refusal == DeletedElsewhere && command != Reactivate)
        changeFromOtherWorkstation([&](TMiniDB &other) {
          other.deactivateRecord(id);
          other.flushCacheAndSaveDB();
        });
      hooks.answers.push_back(mrYes);
      switch (command) {
        case Edit: EXPECT_FALSE(page->startEditing()); break;
        case Delete: page->KillBtnClick(); break;
        case Reactivate: page->ReactivateEntry1Click(); break;
        case Duplicate: page->duplicateRecord(); break;
      }
      releaseElsewhere();
      DB->reloadDB();
      EXPECT_EQ(page->editState(), 0);
      EXPECT_EQ(heldCount(id), 0);
      EXPECT_FALSE(hooks.texts("message").empty());
      EXPECT_TRUE(journalActions(2, id).empty());
      const bool activeExpected = command != Reactivate && refusal != DeletedElsewhere;
      EXPECT_EQ(page->currentId() == 0 || page->currentId() == id, true);
      EXPECT_EQ(DB->isActive(id), activeExpected);
      // A refused duplicate leaves no copy behind (a copy of a deleted record
      // may be made: it is edited at once).
      if (command == Duplicate && refusal == RightRefused) {
        EXPECT_EQ(DB->countActiveOfClass(2), buildingsBefore);
      }
      if (refusal == LockedElsewhere) {
        EXPECT_TRUE(hooks.saw("Bert"));
      }
      if (page->editState() != 0) page->CancelBtnClick();
    }
  }
}

TEST_F(BuildingsPageTest, SaveRefusalsKeepTheEditOpen) {
  make(2, {{"n", "Haus A"}, {"n2", "Nord"}});
  // A duplicate full name (normalised) is refused and the edit stays open.
  page->NewBtnClick();
  page->input.name = " haus  a ";
  page->input.name2 = "NORD";
  page->SaveBtnClick();
  EXPECT_EQ(page->editState(), 2);
  EXPECT_TRUE(hooks.saw("Bitte den Namen ändern!"));
  EXPECT_EQ(DB->countActiveOfClass(2), 1);

  // An edit whose save is refused keeps the lock it took, and cancel gives
  // it back.
  const int64_t b = make(2, {{"n", "Haus B"}});
  page->CancelBtnClick();
  page->showItem(b);
  ASSERT_TRUE(page->startEditing());
  page->input.name = "Haus A";
  page->input.name2 = "Nord";
  page->SaveBtnClick();
  EXPECT_EQ(page->editState(), 1);
  EXPECT_EQ(heldCount(b), 1);
  page->CancelBtnClick();
  EXPECT_EQ(heldCount(b), 0);
  EXPECT_EQ(page->input.name, "Haus B");
  EXPECT_FALSE(hooks.saw("Err"));
}

TEST_F(BuildingsPageTest, DeleteChecksDoorsInTheStoreAndUnlinksPersons) {
  const int64_t house = make(2, {{"n", "Haus"}});
  const int64_t person = make(5, {{"n", "Anna"}});
  link(person, 5, house, 2);
  DB->flushCacheAndSaveDB();
  page->showItem(house);
  // A door linked at another workstation after the page showed the building.
  changeFromOtherWorkstation([&](TMiniDB &other) {
    const int64_t door = other.newRecord(3);
    other.setValue(door, "n", "Tür");
    other.link(door, house, 3, 2);
    other.flushCacheAndSaveDB();
  });
  hooks.answers.push_back(mrYes);
  page->KillBtnClick();
  EXPECT_TRUE(DB->isActive(house));
  EXPECT_TRUE(hooks.saw("solange Türen zugeordnet sind"));

  const int64_t other = make(2, {{"n", "Anderes"}});
  link(person, 5, other, 2);
  DB->flushCacheAndSaveDB();
  page->showItem(other);
  hooks.answers.push_back(mrYes);
  DB->unlink(person, house, 5, 2);
  DB->flushCacheAndSaveDB();
  // The person's first building is now the one deleted: the link goes.
  page->KillBtnClick();
  EXPECT_FALSE(DB->isActive(other));
  EXPECT_FALSE(DB->isLinked(person, 2, other));
  // No question, no lock: nothing happens on No.
  hooks.answers.push_back(mrNo);
  page->showItem(house);
  page->KillBtnClick();
  EXPECT_TRUE(DB->isActive(house));
}

TEST_F(BuildingsPageTest, PartsNestOneLevel) {
  const int64_t a = make(2, {{"n", "A"}}), b = make(2, {{"n", "B"}}), part = make(2, {{"n", "A-Teil"}});
  DB->setParentId(part, a);
  DB->flushCacheAndSaveDB();
  auto idsOf = [](const TListEntries &list) {
    std::vector<int64_t> out;
    for (const TListEntry &e : list) out.push_back(e.id);
    return out;
  };
  EXPECT_EQ(idsOf(buildingParentChoices(a)), (std::vector<int64_t>{0}));          // has parts
  EXPECT_EQ(idsOf(buildingParentChoices(part)), (std::vector<int64_t>{0, a}));    // is a part
  EXPECT_EQ(idsOf(buildingParentChoices(b)), (std::vector<int64_t>{0, a}));       // not itself, no parts
  EXPECT_EQ(buildingFullName(" A ", " "), "A");

  markBuildingForExport(a, true);
  markBuildingForExport(b, true);
  markBuildingForExport(a, false);
  EXPECT_TRUE(isBuildingMarked(b));
  markBuildingForExport(b, false);
  EXPECT_EQ(markedBuildings(), nullptr);

  // The restriction dialog's locking-system box follows the building.
  TOnlyThisHouseState state;
  state.keysystem = true;
  state.prepareFor(false);
  EXPECT_FALSE(state.keysystem);
  EXPECT_FALSE(state.keysystemEnabled);
  state.prepareFor(true);
  EXPECT_TRUE(state.keysystem);
  state.dontAskAgain = true;
  state.reset();
  EXPECT_FALSE(state.dontAskAgain);
}

// A deleted building is no mother: deleted through the page, its part loses
// the link, also while another workstation holds a lock; a part that still
// points at a deleted building (as a file written before may hold it) is
// shown and edited without it, and its save writes none.
TEST_F(BuildingsPageTest, ADeletedBuildingIsNoMother) {
  auto idsOf = [](const TListEntries &list) {
    std::vector<int64_t> out;
    for (const TListEntry &e : list) out.push_back(e.id);
    return out;
  };
  for (const bool lockedElsewhere : {false, true}) {
    SCOPED_TRACE(lockedElsewhere ? "a lock held elsewhere during the delete, the link put back" : "deleted through the page");
    const int64_t a = make(2, {{"n", lockedElsewhere ? "A2" : "A"}});
    const int64_t part = make(2, {{"n", lockedElsewhere ? "A2-Teil" : "A-Teil"}});
    const int64_t b = make(2, {{"n", lockedElsewhere ? "B2" : "B"}});
    DB->setParentId(part, a);
    DB->flushCacheAndSaveDB();
    page->showItem(a);
    if (lockedElsewhere) lockElsewhere({b});
    hooks.answers.push_back(mrYes);
    page->KillBtnClick();
    releaseElsewhere();
    ASSERT_FALSE(DB->isActive(a));
    EXPECT_EQ(DB->getParentId(part), 0);
    if (lockedElsewhere) {
      DB->addLinkedId(part, a, 10);
      DB->flushCacheAndSaveDB();
      ASSERT_EQ(DB->getParentId(part), a);
    }

    const std::vector<int64_t> choices = idsOf(buildingParentChoices(part));
    EXPECT_EQ(std::count(choices.begin(), choices.end(), a), 0) << "the deleted building is offered";
    EXPECT_EQ(std::count(choices.begin(), choices.end(), b), 1) << "a building of its own may become a part";
    page->showItem(part);
    EXPECT_EQ(page->input.parentId, 0);
    ASSERT_TRUE(page->startEditing());
    EXPECT_EQ(page->input.parentId, 0);
    page->input.remark = "neu";
    page->SaveBtnClick();
    ASSERT_EQ(page->editState(), 0);
    DB->reloadDB();
    EXPECT_EQ(DB->getParentId(part), 0);
  }
}

TEST_F(BuildingsPageTest, LinksToDeletedBuildingsGoOnlyWhenNobodyElseLocks) {
  const int64_t house = make(2, {{"n", "Haus"}}), door = make(3, {{"n", "Tür"}});
  link(door, 3, house, 2);
  DB->deactivateRecord(house);
  DB->flushCacheAndSaveDB();
  // deactivateRecord took the links; put the door's back as an old file would hold it.
  DB->addLinkedId(door, house, 2);
  DB->flushCacheAndSaveDB();
  lockElsewhere({12345});
  EXPECT_EQ(removeLinksToInactiveBuildings(3), -1);
  releaseElsewhere();
  EXPECT_EQ(removeLinksToInactiveBuildings(3), 1);
  EXPECT_FALSE(DB->hasLinks(door, 2));
  EXPECT_EQ(removeLinksToInactiveBuildings(3), 0);
}

// A save that did not reach the file, then Cancel while saving still fails:
// the page leaves the record, whose lock stays while its change waits, and
// goes with the later save that writes the change, not only when the data
// folder is closed.
TEST_F(BuildingsPageTest, CancelAfterAFailedSaveFreesTheRecordWithTheSaveThatWritesIt) {
  page->NewBtnClick();
  page->input.name = "Haus A";
  page->SaveBtnClick();
  const int64_t id = page->currentId();
  ASSERT_NE(id, 0);
  ASSERT_TRUE(page->startEditing());
  page->input.name = "Haus B";
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  page->SaveBtnClick();
  page->CancelBtnClick();
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  EXPECT_EQ(page->editState(), 0);
  EXPECT_EQ(page->editLockCount(), 0);
  EXPECT_GE(heldCount(id), 1) << "free while its change waits for a save";
  DB->flushCacheAndSaveDB();
  EXPECT_FALSE(DB->hasUnsavedChanges());
  EXPECT_EQ(heldCount(id), 0) << "still locked after the save that wrote the change";
}

// A deletion whose save does not reach the file writes no "Del" line: the
// save that writes the deletion does, once. Should the program end before,
// the journal holds no deletion of a building the file still holds.
TEST_F(BuildingsPageTest, ADeletionIsJournalledByTheSaveThatWritesIt) {
  const int64_t id = make(2, {{"n", "Haus A"}});
  page->showItem(id);
  hooks.answers.push_back(mrYes);
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  page->KillBtnClick();
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  EXPECT_FALSE(DB->isActive(id));
  EXPECT_TRUE(journalActions(2, id).empty()) << "a deletion journalled that no file holds";

  page->NewBtnClick();
  page->input.name = "Haus B";
  page->SaveBtnClick();
  ASSERT_EQ(page->editState(), 0);
  ASSERT_FALSE(DB->hasUnsavedChanges());
  EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{"Del"}));
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{"Del"})) << "journalled twice";
}

// A save whose file write fails leaves the page editing with what was
// entered and writes no journal line claiming it; the next save, once the
// folder takes writes again, saves the building and journals it once, as
// new or as renamed.
TEST_F(BuildingsPageTest, ASaveThatDidNotReachTheFileKeepsEditingAndClaimsNothing) {
  const struct {
    const char *what;
    bool isNew;
    const char *action;
  } cases[] = {{"a new building", true, "New"}, {"a renamed building", false, "Ren"}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Haus " + std::to_string(++n);
    if (c.isNew) {
      page->NewBtnClick();
    } else {
      page->showItem(make(2, {{"n", "Alt " + std::to_string(n)}}));
      ASSERT_TRUE(page->startEditing());
    }
    page->input.name = name;
    TFsFaultPlan plan = everySnapshotSaveFails();
    fsSetFaultPlan(&plan);
    hooks.entries.clear();
    page->SaveBtnClick();
    fsSetFaultPlan(nullptr);
    const int64_t id = page->currentId();
    ASSERT_NE(id, 0);
    EXPECT_GE(plan.hits, 1);
    EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert."));
    EXPECT_NE(page->editState(), 0);
    EXPECT_TRUE(page->editable);
    EXPECT_EQ(page->input.name, name);
    EXPECT_TRUE(journalActions(2, id).empty());

    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), 0);
    EXPECT_EQ(page->currentId(), id);
    EXPECT_EQ(heldCount(id), 0);
    EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{c.action}));
    if (!c.isNew) EXPECT_EQ(journalValues(2, id, "oldName"), (std::vector<std::string>{"Alt " + std::to_string(n)}));
    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    EXPECT_EQ(other.findByName(name, 2, 0), id);
    EXPECT_EQ(other.findByName(name, 2, id), 0);  // one building, not two
  }
}

// Two buildings whose saves did not reach the file, one after the other:
// both changes wait in memory, and the save that writes them journals each
// once, against the name the file held.
TEST_F(BuildingsPageTest, EveryWaitingBuildingIsJournalledByTheSaveThatWritesIt) {
  const int64_t first = make(2, {{"n", "Alt 1"}});
  const int64_t second = make(2, {{"n", "Alt 2"}});
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  for (const int64_t id : {first, second}) {
    page->showItem(id);
    ASSERT_TRUE(page->startEditing());
    page->input.name = nameOf(id) == "Alt 1" ? "Neu 1" : "Neu 2";
    page->SaveBtnClick();
    page->CancelBtnClick();
  }
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 2);
  EXPECT_TRUE(journalActions(2, first).empty());
  EXPECT_TRUE(journalActions(2, second).empty());

  page->NewBtnClick();
  page->input.name = "Haus C";
  page->SaveBtnClick();
  ASSERT_EQ(page->editState(), 0);
  ASSERT_FALSE(DB->hasUnsavedChanges());
  EXPECT_EQ(journalValues(2, first, "oldName"), (std::vector<std::string>{"Alt 1"}));
  EXPECT_EQ(journalValues(2, second, "oldName"), (std::vector<std::string>{"Alt 2"}));
}

// What is typed is what another workstation reads: umlauts, the separators
// of the record line, long texts; names and the address are trimmed, the
// remark is kept as typed.
TEST_F(BuildingsPageTest, TypedValuesReachAnotherWorkstationAsTyped) {
  const std::string typed[] = {"Müßiggang Äöü", "  Rand  ", std::string(1000, 'x') + "ä", "a=b;c|d", "n=1;r=2",
                               "\"zitiert\" %1 #13# \\ /", "Tab\tTab"};
  int n = 0;
  for (const std::string &text : typed) {
    SCOPED_TRACE(text.substr(0, 40));
    page->NewBtnClick();
    page->input.name = text + " " + std::to_string(++n);
    page->input.name2 = text;
    page->input.address = text;
    page->input.remark = text;
    page->SaveBtnClick();
    const int64_t id = page->currentId();
    ASSERT_NE(id, 0);
    ASSERT_EQ(page->editState(), 0);
    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    std::string name, name2, address, remark;
    other.getValue(name, id, "n");
    other.getValue(name2, id, "n2");
    other.getValue(address, id, "Adr");
    other.getValue(remark, id, "r");
    EXPECT_EQ(name, trimStr(text + " " + std::to_string(n)));
    EXPECT_EQ(name2, trimStr(text));
    EXPECT_EQ(address, trimStr(text));
    EXPECT_EQ(remark, text);
    page->showItem(id);
    EXPECT_EQ(page->input.remark, text);
    EXPECT_EQ(page->input.name2, trimStr(text));
  }
}

// A list click that reaches the page while it edits (the list selects an
// entry of its own, as the demo tour does) neither drops what was typed nor
// moves the edit, and its lock, to another record.
TEST_F(BuildingsPageTest, AListClickWhileEditingKeepsTheEdit) {
  const int64_t other = make(2, {{"n", "Anderes"}});
  const int64_t edited = make(2, {{"n", "Altes"}});
  for (const bool isNew : {true, false}) {
    SCOPED_TRACE(isNew ? "new" : "edited");
    if (isNew) {
      page->NewBtnClick();
    } else {
      page->showItem(edited);
      ASSERT_TRUE(page->startEditing());
    }
    page->input.name = "Getippt";
    page->motherView.selected = other;
    page->ListingFrameListBoxClick();
    EXPECT_NE(page->editState(), 0);
    EXPECT_EQ(page->currentId(), isNew ? 0 : edited);
    EXPECT_EQ(page->input.name, "Getippt");
    page->CancelBtnClick();
    EXPECT_EQ(heldCount(edited), 0);
    EXPECT_EQ(heldCount(other), 0);
  }
}

// Generated demo data is never saved, by design: a save there of an input
// begun before it ends the edit as any save does, and does not wait for a
// write that never comes; no new input begins among the demo records.
TEST_F(BuildingsPageTest, ASaveInGeneratedDemoDataEndsTheEdit) {
  page->NewBtnClick();
  ASSERT_TRUE(DB->beginGeneratedDemoData());
  DB->markDemoDataMade();
  page->input.name = "Demo-Haus";
  page->SaveBtnClick();
  EXPECT_EQ(page->editState(), 0);
  const int64_t id = page->currentId();
  ASSERT_NE(id, 0);
  EXPECT_FALSE(page->startEditing());
  EXPECT_EQ(page->editState(), 0);
  EXPECT_EQ(heldCount(id), 0);
  DB->endGeneratedDemoData();
}

// A save that did not reach the file, then Cancel: the change waits in
// memory and reaches the file with the next save, here of another
// building. Its journal line is written then, once, and a later save of the
// building adds none for the same change.
TEST_F(BuildingsPageTest, ACancelledSaveIsJournalledWhenAnotherSaveWritesIt) {
  const struct {
    const char *what;
    bool isNew;
    const char *action;
  } cases[] = {{"a new building", true, "New"}, {"a renamed building", false, "Ren"}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string suffix = std::to_string(++n);
    const std::string name = "Haus " + suffix;
    if (c.isNew) {
      page->NewBtnClick();
    } else {
      page->showItem(make(2, {{"n", "Alt " + suffix}}));
      ASSERT_TRUE(page->startEditing());
    }
    page->input.name = name;
    TFsFaultPlan plan = everySnapshotSaveFails();
    fsSetFaultPlan(&plan);
    page->SaveBtnClick();
    const int64_t id = page->currentId();
    page->CancelBtnClick();
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(journalActions(2, id).empty());

    page->NewBtnClick();
    page->input.name = "Anderes " + suffix;
    page->SaveBtnClick();
    ASSERT_EQ(page->editState(), 0);
    ASSERT_FALSE(DB->hasUnsavedChanges());
    EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{c.action}));
    if (!c.isNew) EXPECT_EQ(journalValues(2, id, "oldName"), (std::vector<std::string>{"Alt " + suffix}));

    page->showItem(id);
    ASSERT_TRUE(page->startEditing());
    page->SaveBtnClick();
    EXPECT_EQ(journalActions(2, id), (std::vector<std::string>{c.action})) << "journalled twice";
    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    EXPECT_EQ(other.findByName(name, 2, 0), id);
  }
}

// While the demo tour's records are there nothing is saved: "Neu" says so
// before anything is typed and asks whether to end the tour. No leaves the
// page as it was (nothing to list as saved that is not); Yes ends the tour,
// and the building then typed is saved to the file as always. Editing a
// demo record that goes with the tour begins no input either.
TEST_F(BuildingsPageTest, DuringTheToursDemoRecordsInputBeginsOnlyAfterTheTourEnded) {
  struct TTourEnd : TDemoTourServices {
    int ends = 0;
    void start() override {}
    void end() override {
      ++ends;
      endTourDemoSet();
    }
    void placeOverlay() override {}
    void applyTexts() override {}
  } tour;
  TDemoTourServices *savedTour = demoTourServices;
  demoTourServices = &tour;
  ASSERT_TRUE(createTourDemoSet());
  const int32_t buildings = DB->countActiveOfClass(2);

  hooks.answers = {mrNo};
  page->NewBtnClick();
  EXPECT_EQ(page->editState(), 0);
  EXPECT_FALSE(page->editable);
  ASSERT_EQ(hooks.texts("question").size(), 1u);
  EXPECT_NE(hooks.texts("question")[0].find("Demo-Tour"), std::string::npos);
  EXPECT_EQ(tour.ends, 0);
  EXPECT_TRUE(DB->holdsGeneratedDemoData());
  EXPECT_EQ(DB->countActiveOfClass(2), buildings);

  // A demo building to edit: No begins nothing; Yes ends the tour, and the
  // building went with it.
  TItemList demoBuildings;
  DB->getActiveIdsOfClass(2, &demoBuildings);
  ASSERT_GT(demoBuildings.count(), 0);
  page->showItem(demoBuildings.get(0));
  hooks.answers = {mrNo};
  page->EdBtnClick();
  EXPECT_EQ(page->editState(), 0);
  hooks.answers = {mrYes};
  page->EdBtnClick();
  EXPECT_EQ(page->editState(), 0);
  EXPECT_EQ(tour.ends, 1);
  EXPECT_FALSE(DB->holdsGeneratedDemoData());

  // After the tour "Neu" asks nothing, and the building reaches the file.
  hooks.entries.clear();
  page->NewBtnClick();
  EXPECT_EQ(page->editState(), 2);
  EXPECT_TRUE(hooks.texts("question").empty());
  page->input.name = "Lager Sued";
  page->SaveBtnClick();
  EXPECT_EQ(page->editState(), 0);
  const int64_t id = page->currentId();
  ASSERT_NE(id, 0);
  TMiniDB other;
  ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
  std::string name;
  other.getValue(name, id, "n");
  EXPECT_EQ(name, "Lager Sued");
  demoTourServices = savedTour;
}

// The doors page's save without a window: the locking-system rules of a
// door and its building, the names per building, the cylinder made, linked
// or kept, and what a save leaves behind when another workstation holds a
// record it needs.

#include "pages/FrameDoors2Unit.h"
#include "pages/FrameBuildings2Unit.h"
#include "base/DateUnit.h"
#include "data/UserAuthUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "exchange/ExcelUnit.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/pages/PagesTestSupport.h"
#include "tests/pages/ShippedFieldsScope.h"
#include "tests/support/DataFolderFixture.h"

namespace {

// Stands in for the window. The page reads what was entered through readInput, which hands it a
// copy of input, and writes back through showInput. A test therefore plays the person by changing
// page->input before SaveBtnClick, and reads the other fields to see what the page would have
// shown.
class TTestDoors : public TFrameDoors2Core {
 public:
  TTestMotherView motherView;
  TDoorInput input;
  std::vector<TDoorKeyRow> keyRows;
  std::vector<TDoorCylinderRow> cylinderRows;
  bool editable = false, keysystemEditable = true;
  std::string floorPlanCaption;

  // The list is set up for class 3, the class number under which these tests count doors. The page
  // gets a pointer to its own member here, so view stays valid as long as the page exists.
  TTestDoors() {
    view = &motherView;
    motherView.list.setKinds(3, 0);
  }
  void applyLanguage() override {}
  void FloorPlanBtnClick() override {}
  void handleKeyDown(int32_t &, int32_t) override {}
  bool floorPlanVisible() const override { return false; }

 protected:
  TDoorInput readInput() const override { return input; }
  // Replaces the whole input, so anything a test enters has to be set after the calls that display
  // a door. The held-cylinder test relies on this when it takes page->input as the starting point
  // after showItem and startEditing.
  void showInput(const TDoorInput &shown) override { input = shown; }
  void showKeyRows(const std::vector<TDoorKeyRow> &rows) override { keyRows = rows; }
  void showCylinderRows(const std::vector<TDoorCylinderRow> &rows) override { cylinderRows = rows; }
  void setViewEditable(bool editing) override { editable = editing; }
  void setKeysystemEditable(bool on) override { keysystemEditable = on; }
  void setFloorPlanCaption(const std::string &caption) override { floorPlanCaption = caption; }
  void hideFloorPlanView() override {}
  void refillBuildingCombo() override {}
  void focusName() override {}
  void focusKeysystem() override {}
  // Changes these three fields and leaves the rest of the input as entered, as a cylinder's
  // details appearing beside an otherwise untouched form.
  void showCylinderFields(const std::string &position, const std::string &length,
                          const std::string &lockNumber) override {
    input.cylinderPosition = position;
    input.length = length;
    input.lockNumber = lockNumber;
  }
};

// Runs a step when a question is asked (the person still looking at it).
class TQuestionHooks : public TRecordingUiHooks {
 public:
  std::function<void()> duringQuestion;
  int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text, const std::vector<int> &buttons,
                  int defaultResult) override {
    // The step runs before the base class hands out the prepared answer, so the code that asked is
    // still waiting inside askQuestion while the step looks at the database.
    if (duringQuestion) duringQuestion();
    return TRecordingUiHooks::askQuestion(kind, caption, text, buttons, defaultResult);
  }
};

}  // namespace

class DoorsPageTest : public PagesTest {
 protected:
  // The base set-up comes first because the page and the buildings need its database. The three
  // buildings cover the cases a door can meet: a locking system of its own (ks 1001), none at all,
  // and a named one (ks 5).
  void SetUp() override {
    PagesTest::SetUp();
    page = std::make_unique<TTestDoors>();
    setPageFrame(tabDoors, page.get());
    ownHouse = make(2, {{"n", "Haus A"}, {"ks", "1001"}});
    plainHouse = make(2, {{"n", "Haus B"}});
    namedSystemHouse = make(2, {{"n", "Haus C"}, {"ks", "5"}});
  }
  // The page goes before the base class takes its environment down, the reverse of the order in
  // SetUp.
  void TearDown() override {
    page.reset();
    PagesTest::TearDown();
  }
  // Reads the records as DB holds them now, without reloading the file. A test that wants to know
  // what was stored on disk has to reload first. A field that is not there is expected to read as
  // an empty string.
  std::string value(int64_t id, const char *key) {
    std::string v;
    DB->getValue(v, id, key);
    return v;
  }
  // A new door saved with the input; its id (0 when the save stopped).
  int64_t saveNew(const TDoorInput &input) {
    // The input is assigned after newDoor, so it replaces as a whole whatever the page put there
    // for a fresh door.
    EXPECT_TRUE(page->newDoor("", 0, 0));
    page->input = input;
    page->SaveBtnClick();
    // An edit state of 0 means the save ended the edit. After any other state the page is still
    // editing, and the caller has to cancel or retry before it starts another door.
    return page->editState() == 0 ? page->currentId() : 0;
  }
  // Fields not named here keep the defaults of TDoorInput. An empty cylinder text is the default,
  // so a test about buildings or names brings no cylinder into play.
  TDoorInput door(const std::string &name, int64_t building, int64_t keysystem, const std::string &cylinder = "") {
    TDoorInput in;
    in.name = name;
    in.building = building;
    in.keysystem = keysystem;
    in.cylinderText = cylinder;
    return in;
  }
  // Writes to the database directly, past the page. The reload comes after the file lock is taken,
  // so the body works on the current state and nobody can write in between. The body is a callable
  // without arguments. A failed lock ends this helper but not the test that called it, since
  // ASSERT returns from the function it stands in.
  template <class F>
  void change(F body) {
    int32_t token = 0;
    ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
    DB->reloadDB();
    DB->beginUpdate();
    body();
    DB->endUpdate();
    DB->unlockDatabaseFile(token);
  }
  std::unique_ptr<TTestDoors> page;
  int64_t ownHouse = 0, plainHouse = 0, namedSystemHouse = 0;
};

TEST_F(DoorsPageTest, LockingSystemOfTheBuilding) {
  // A building's own system is chosen as 1001 but stored on the door as the building's id plus
  // 1001, so that two buildings with own systems stay apart. For a building with id 12 the door
  // would store 1013.
  const int64_t own = ownHouse + 1001;
  // An answer of 0 means that no question may be asked, and a stored value of 0 means the door has
  // no system. Choosing 1001 for the building with system 5 stores 5, and for the building without
  // any stores 0. Both are saved, but with a message, since the door gets something other than
  // what was chosen.
  const struct {
    const char *what;
    int64_t building;
    int64_t keysystem;
    int answer;
    bool saved;
    int64_t stored;
    bool message;  // an error or notice is shown
  } cases[] = {
      {"own system without a building", 0, 1001, 0, false, 0, true},
      {"own system of a building that has one", ownHouse, 1001, 0, true, own, false},
      {"no system, building with own: yes", ownHouse, 0, mrYes, true, own, false},
      {"no system, building with own: no", ownHouse, 0, mrNo, true, 0, false},
      {"own system, building with a named one", namedSystemHouse, 1001, 0, true, 5, true},
      {"own system, building without any", plainHouse, 1001, 0, true, 0, true},
      {"a named system", plainHouse, 7, 0, true, 7, false},
  };
  int n = 0;
  for (const auto &c : cases) {
    hooks.entries.clear();
    // An answer is queued just for the cases that expect a question, so none is left over to
    // answer a question in a later case.
    if (c.answer) hooks.answers.push_back(c.answer);
    // The running number gives each door its own name. Several cases share a building, and the
    // rule of unique names would otherwise refuse them.
    const int64_t id = saveNew(door("Tür " + std::to_string(++n), c.building, c.keysystem));
    EXPECT_EQ(id != 0, c.saved) << c.what;
    EXPECT_EQ(hooks.texts("question").size(), c.answer ? 1u : 0u) << c.what;
    EXPECT_EQ(!hooks.texts("message").empty(), c.message) << c.what;
    if (id != 0) {
      EXPECT_EQ(DB->getKeysystemCodeIfPositive(id), c.stored) << c.what;
      EXPECT_EQ(DB->getFirstLinkedId(id, 2), c.building) << c.what;
      EXPECT_EQ(heldCount(id), 0) << c.what;
    } else {
      // The refused save leaves the page editing. Cancelling closes that edit so that the next
      // case can start a new door.
      page->CancelBtnClick();
    }
    EXPECT_FALSE(DB->hasWriteLock()) << c.what;
  }
  // Seven cases ran and the first, an own system without a building, was refused, which leaves six
  // doors.
  EXPECT_EQ(DB->countActiveOfClass(3), 6);
}

TEST_F(DoorsPageTest, TheQuestionWaitsWithoutTheDataFolderLock) {
  TQuestionHooks ask;
  // The hooks are a local object, so the previous ones are put back before the test ends.
  TUiHooks *previous = setUiHooks(&ask);
  bool otherGotTheLock = false;
  // A second database object on the same folder plays another workstation while the question is
  // open. If the save kept the folder lock while asking, everybody else would be blocked until the
  // person answered. The flag starts as false, so the test also fails when no question is asked or
  // the folder cannot be opened.
  ask.duringQuestion = [&] {
    TMiniDB other;
    ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
    int32_t token = 0;
    otherGotTheLock = other.lockDatabaseFile(nullptr, token);
    if (otherGotTheLock) other.unlockDatabaseFile(token);
  };
  ask.answers.push_back(mrYes);
  const int64_t id = saveNew(door("Eingang", ownHouse, 0));
  setUiHooks(previous);
  EXPECT_TRUE(otherGotTheLock);
  EXPECT_EQ(DB->getKeysystemCodeIfPositive(id), ownHouse + 1001);
}

TEST_F(DoorsPageTest, NamesAreUniquePerBuilding) {
  const int64_t first = saveNew(door("Eingang", plainHouse, 0));
  ASSERT_NE(first, 0);
  EXPECT_EQ(saveNew(door("  eingang ", plainHouse, 0)), 0);  // compared trimmed, without case
  EXPECT_TRUE(hooks.saw("Es gibt bereits eine Tür mit diesem Namen."));
  EXPECT_FALSE(DB->hasWriteLock());
  page->CancelBtnClick();
  const int64_t other = saveNew(door("Eingang", namedSystemHouse, 0));
  EXPECT_NE(other, 0);  // another building
  // Keeping the name but moving to a building where it exists is refused.
  page->showItem(other);
  ASSERT_TRUE(page->startEditing());
  page->input.building = plainHouse;
  page->SaveBtnClick();
  // State 1 is the edit of an existing door; a new door would show 2. The refused move leaves the
  // edit open and the stored building link as it was.
  EXPECT_EQ(page->editState(), 1);
  EXPECT_EQ(DB->getFirstLinkedId(other, 2), namedSystemHouse);
  page->CancelBtnClick();
  EXPECT_EQ(heldCount(other), 0);
  // Saving unchanged is no clash with itself.
  ASSERT_TRUE(page->startEditing());
  page->SaveBtnClick();
  EXPECT_EQ(page->editState(), 0);
}

// A user from whom a building is hidden puts no door into it: the save is
// refused when it runs, and nothing is made.
TEST_F(DoorsPageTest, NoDoorGoesIntoABuildingHiddenFromTheUser) {
  // The set holds the ids of the buildings hidden from the user. The whole list of texts is
  // compared further down, so a second message about the same refusal would fail the test as well.
  userAuth->restrictedBuildings->add(plainHouse);
  EXPECT_EQ(saveNew(door("Tür B", plainHouse, 0)), 0);
  EXPECT_NE(page->editState(), 0) << "the edit stays open for another building";
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{UnitVT100::phraseText(145)});
  EXPECT_EQ(DB->countActiveOfClass(3), 0);
  EXPECT_FALSE(DB->hasWriteLock());
  page->CancelBtnClick();
  EXPECT_NE(saveNew(door("Tür A", ownHouse, 0)), 0) << "a building the user sees takes it";
  userAuth->restrictedBuildings->clear();
}

// A building deleted at another workstation after the editor listed it
// takes no door: a door in a deleted building is what deleting a building
// with doors refuses. The edit stays open for another building.
TEST_F(DoorsPageTest, NoDoorGoesIntoABuildingDeletedElsewhereMeanwhile) {
  // The steps of saveNew are spelled out here because the building has to disappear between
  // opening the new door and saving it.
  ASSERT_TRUE(page->newDoor("", 0, 0));
  page->input = door("Tür Ost", plainHouse, 0);
  asOtherWorkstation(env, [&] {
    changeFromOtherWorkstation([&](TMiniDB &other) {
      // The other side follows the usual order: lock the record, change it within an update, then
      // save and unlock. With the lock given back, the refusal that follows comes from the
      // deletion and not from a record held elsewhere.
      ASSERT_TRUE(other.lockRecordForEdit(plainHouse, false, -1, false));
      other.beginUpdate();
      other.deleteRecord(plainHouse);
      other.endUpdate();
      other.saveAndUnlockRecord(plainHouse);
    });
  });
  page->SaveBtnClick();
  EXPECT_NE(page->editState(), 0);
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{frameBuildingsPhrase(4)});
  EXPECT_EQ(DB->countActiveOfClass(3), 0);
  EXPECT_FALSE(DB->hasWriteLock());
  EXPECT_EQ(heldCount(plainHouse), 0);

  // Only the building is changed for the second attempt. The rest of the input is still there,
  // which is the use of keeping the edit open.
  page->input.building = ownHouse;
  page->SaveBtnClick();
  EXPECT_EQ(page->editState(), 0);
  EXPECT_EQ(DB->getFirstLinkedId(page->currentId(), 2), ownHouse);
}

TEST_F(DoorsPageTest, TheCylinderIsMadeLinkedOrKeptOnTheDoor) {
  // A typed name without a system makes a cylinder and says it has none.
  TDoorInput in = door("Büro", plainHouse, 0, " Z-100 ");
  in.length = "30/30";
  in.cylinderPosition = "4";
  const int64_t office = saveNew(in);
  ASSERT_NE(office, 0);
  const int64_t cylinder = DB->getFirstLinkedId(office, 6);
  ASSERT_NE(cylinder, 0);
  EXPECT_EQ(value(cylinder, "n"), "Z-100");
  EXPECT_EQ(value(cylinder, "len"), "30/30");
  EXPECT_EQ(value(cylinder, "pos"), "4");
  EXPECT_TRUE(hooks.saw("Der neue Zylinder ist keiner Schließanlage zugeordnet."));
  // The three values are joined so that one comparison shows that each is empty. Once a cylinder
  // record exists, its name, length and system belong to that record and are not repeated on the
  // door.
  EXPECT_EQ(value(office, "cyl") + value(office, "len") + value(office, "ks"), "");

  // The same name, system and length links the existing cylinder.
  in.name = "Büro 2";
  // The input still holds the name with its surrounding blanks and the length 30/30. It finds the
  // cylinder stored as Z-100, so the name is compared trimmed, and the cylinder count stays at 1.
  const int64_t office2 = saveNew(in);
  EXPECT_EQ(DB->getFirstLinkedId(office2, 6), cylinder);
  EXPECT_EQ(DB->countActiveOfClass(6), 1);

  // Another length makes a further cylinder of that name.
  in.name = "Büro 3";
  in.length = "35/30";
  const int64_t office3 = saveNew(in);
  EXPECT_NE(DB->getFirstLinkedId(office3, 6), cylinder);
  EXPECT_EQ(DB->countActiveOfClass(6), 2);

  // "-" keeps the door without cylinder record; its own fields hold the rest.
  TDoorInput plain = door("Lager", plainHouse, 7, "-");
  plain.length = " 40 ";
  const int64_t store = saveNew(plain);
  EXPECT_FALSE(DB->hasLinks(store, 6));
  EXPECT_EQ(value(store, "cyl"), "");
  EXPECT_EQ(value(store, "len"), "40");
  EXPECT_EQ(value(store, "ks"), "7");

  // A door with several cylinders keeps its links on save.
  change([&] { DB->link(office, DB->getFirstLinkedId(office3, 6), 3, 6); });
  page->showItem(office);
  EXPECT_EQ(page->cylinderRows.size(), 2u);
  ASSERT_TRUE(page->startEditing());
  // With one cylinder this text would name another cylinder. With two links the field cannot say
  // which one is meant, so the save leaves both links alone and makes no cylinder, and the counts
  // stay at 2.
  page->input.cylinderText = "anderer";
  page->SaveBtnClick();
  EXPECT_EQ(DB->countLinks(office, 6), 2);
  EXPECT_EQ(DB->countActiveOfClass(6), 2);

  // "nii": unchecked stores "2", checked deletes it.
  page->showItem(store);
  ASSERT_TRUE(page->startEditing());
  page->input.listWithKeys = false;
  page->SaveBtnClick();
  EXPECT_EQ(value(store, "nii"), "2");
  ASSERT_TRUE(page->startEditing());
  page->input.listWithKeys = true;
  page->SaveBtnClick();
  EXPECT_FALSE(DB->hasValue(store, "nii"));
}

// A save refused because another workstation holds a record it needs
// stores nothing of the attempt, makes no door or cylinder that stays
// behind, and keeps the edit open with the door's one lock, so nobody can
// change the door before the retry writes it.
TEST_F(DoorsPageTest, ACylinderHeldElsewhereStaysAsItIs) {
  enum THeld { heldCylinder, heldNewBuilding, heldBuilding };
  // Each case has one record held elsewhere that the save cannot do without. The second case
  // enters Z-neu2 and is refused although that cylinder would be new, because the door's present
  // cylinder is held.
  const struct {
    const char *what;
    bool newDoor;
    THeld held;
    std::string cylinderText;  // '' keeps the door's cylinder
    int64_t building;          // 0 keeps plainHouse
    int newCylinders;          // made by the retry
  } cases[] = {
      {"the cylinder's length and position", false, heldCylinder, "", 0, 0},
      {"a new cylinder in place of a held one", false, heldCylinder, "Z-neu", 0, 1},
      {"the building the door moves to", false, heldNewBuilding, "", namedSystemHouse, 0},
      {"a new door with a new cylinder in a held building", true, heldBuilding, "Z-neu", 0, 1},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string number = std::to_string(++n);
    TDoorInput in = door("Büro " + number, plainHouse, 7, "Z-" + number);
    in.length = "30";
    // A new door has no id yet, so office is 0, which is also what currentId is expected to return
    // after the refused save.
    const int64_t office = c.newDoor ? 0 : saveNew(in);
    const int64_t cylinder = office ? DB->getFirstLinkedId(office, 6) : 0;
    ASSERT_TRUE(c.newDoor || cylinder != 0);
    if (c.newDoor) {
      ASSERT_TRUE(page->newDoor("", 0, 0));
      in.name = "Neu " + number;
    } else {
      page->showItem(office);
      ASSERT_TRUE(page->startEditing());
      in = page->input;
    }
    // Room and position are empty before the attempt, so either one found in the database
    // afterwards would show that part of the refused save was stored.
    in.room = "Raum " + number;
    in.cylinderPosition = "9";
    if (!c.cylinderText.empty()) in.cylinderText = c.cylinderText + number;
    if (c.building) in.building = c.building;
    page->input = in;
    // Counted after the case has made its own door and cylinder, so the later comparisons show
    // just what the attempt and its retry add.
    const int32_t doors = DB->countActiveOfClass(3), cylinders = DB->countActiveOfClass(6);
    lockElsewhere({c.held == heldCylinder ? cylinder : c.held == heldNewBuilding ? namedSystemHouse : plainHouse});

    page->SaveBtnClick();
    EXPECT_EQ(page->editState(), c.newDoor ? 2 : 1);
    EXPECT_EQ(page->currentId(), office);
    // The edited door keeps exactly one lock: the failed save neither gives it up nor takes a
    // second one. The locks on the cylinder and the buildings are back at 0, and the other
    // workstation's hold does not count here.
    EXPECT_EQ(heldCount(office), c.newDoor ? 0 : 1);
    for (int64_t other : {cylinder, plainHouse, namedSystemHouse}) EXPECT_EQ(heldCount(other), 0);
    EXPECT_FALSE(DB->hasWriteLock());
    // The reload brings in what the file holds, so the checks that follow are not answered from
    // changes that exist in memory alone.
    DB->reloadDB();
    EXPECT_EQ(DB->countActiveOfClass(3), doors);
    EXPECT_EQ(DB->countActiveOfClass(6), cylinders);
    if (!c.newDoor) {
      EXPECT_EQ(value(office, "rom"), "");
      EXPECT_EQ(value(cylinder, "pos"), "");
      EXPECT_EQ(DB->getFirstLinkedId(office, 2), plainHouse);
      EXPECT_EQ(DB->getFirstLinkedId(office, 6), cylinder);
      // Another workstation wants to change the door meanwhile, as every
      // workstation does: under the door's edit lock, which is still held.
      bool changedElsewhere = false;
      asOtherWorkstation(env, [&] {
        changeFromOtherWorkstation([&](TMiniDB &other) {
          // Leaving here without a change is the expected outcome. If the lock were granted, the
          // other workstation's room would be written and the retry below would overwrite it
          // unseen.
          if (!other.lockRecordForEdit(office, false, -1, false)) return;
          other.beginUpdate();
          other.setValue(office, "rom", "Lager (WS2)");
          other.endUpdate();
          other.saveAndUnlockRecord(office);
          changedElsewhere = true;
        });
      });
      EXPECT_FALSE(changedElsewhere);
    }

    releaseElsewhere();
    // The input is not set again, so this also shows that the page kept what was entered through
    // the refusal.
    page->SaveBtnClick();
    ASSERT_EQ(page->editState(), 0);
    const int64_t saved = page->currentId();
    // An edited door keeps its id, while a new one gets an id other than the 0 that office holds.
    EXPECT_EQ(saved == office, !c.newDoor);
    EXPECT_EQ(value(saved, "rom"), "Raum " + number);
    EXPECT_EQ(DB->getFirstLinkedId(saved, 2), c.building ? c.building : plainHouse);
    EXPECT_EQ(value(DB->getFirstLinkedId(saved, 6), "pos"), "9");
    EXPECT_EQ(DB->countActiveOfClass(3), doors + (c.newDoor ? 1 : 0));
    EXPECT_EQ(DB->countActiveOfClass(6), cylinders + c.newCylinders);
    EXPECT_EQ(heldCount(saved), 0);
    EXPECT_FALSE(DB->hasWriteLock());
  }
}

TEST_F(DoorsPageTest, KeysGridAndPersonsText) {
  const int64_t office = saveNew(door("Büro", plainHouse, 0));
  const int64_t key = make(4, {{"n", "S1"}, {"cnt", "3"}, {"total", "5"}});
  change([&] {
    DB->link(key, office, 4, 3);
    // Twelve names of 15 or 16 characters come to 182 characters even without separators, well
    // over the length at which the text is cut.
    for (int i = 0; i < 12; ++i) {
      const int64_t person = DB->newRecord(5);
      DB->setValue(person, "n", "Person Nummer " + std::to_string(i));
      DB->link(key, person, 4, 5);
    }
  });
  page->showItem(office);
  ASSERT_EQ(page->keyRows.size(), 1u);
  EXPECT_EQ(page->keyRows[0].text, " S1");
  EXPECT_EQ(page->keyRows[0].stock, "3 /  5");
  const std::string persons = page->keyRows[0].persons;
  EXPECT_EQ(persons.substr(persons.size() - 4), " ...");
  // The bounds leave room for where the cut falls: at least 101 characters including the closing
  // dots, and fewer than 140, so the full list cannot have been shown.
  EXPECT_GE(persons.size(), 101u);
  EXPECT_LT(persons.size(), 140u);
}

TEST_F(DoorsPageTest, EditingIsRefusedWhileTheCylindersPageEditsTheDoorsCylinder) {
  const int64_t office = saveNew(door("Büro", plainHouse, 0, "Z-1"));
  const int64_t cylinder = DB->getFirstLinkedId(office, 6);
  pages = std::make_unique<TStubPages>();
  pages->cyls.current = cylinder;
  pages->cyls.state = 1;
  // The doors page finds the cylinders page through this registration, so changing the stub's
  // state is enough to switch the refusal on and off.
  setPageFrame(tabCylinders, &pages->cyls);
  page->showItem(office);
  EXPECT_FALSE(page->startEditing());
  EXPECT_TRUE(hooks.saw("Bitte schließen Sie zuvor die Änderungen am zugehörigen Zylinder ab."));
  EXPECT_EQ(heldCount(office), 0);
  pages->cyls.state = 0;
  EXPECT_TRUE(page->startEditing());
  page->CancelBtnClick();
  // Without right 2 neither a new door nor a save.
  userAuth->values[rightChangeDoors] = rightNo;
  EXPECT_FALSE(page->newDoor("X", 0, 0));
  EXPECT_FALSE(page->startEditing());
  // The registration points at a stub that this test made, so it is withdrawn before the test
  // ends.
  forgetPageFrame(&pages->cyls);
}

// The list print: what the choice stands for goes out as rows (exported
// here); refusals come before the window and each says one thing.
TEST_F(DoorsPageTest, ListPrintExportsTheShownOrTheListedDoors) {
  TShippedFieldsScope fields(tempDir);
  TScriptedShell shell;
  setDocumentsShell(&shell);
  const int64_t office = saveNew(door("Büro", plainHouse, 0));
  const int64_t hall = saveNew(door("Halle", ownHouse, 0));
  const int64_t store = saveNew(door("Lager", plainHouse, 0));
  const std::string today = formatPackedDate(getTodayPacked());
  // Choice 0 prints the door shown on the page and ignores the list, so three listed doors still
  // give one row and the title in the singular. With -1 the window's preset stays, which prints
  // the listed doors in list order under the plural title.
  const struct {
    const char *what;
    int64_t shown;
    std::vector<int64_t> listed;
    int32_t choice;  // -1: the window's preset
    std::vector<std::string> rows;
    std::string title;
  } cases[] = {
      {"the shown door", hall, {office, hall, store}, 0, {"Halle"}, today + " Tür"},
      {"the listed doors in list order", hall, {store, office}, -1, {"Lager", "Büro"}, today + " Türen"},
      {"the listed doors without a shown one", 0, {office}, -1, {"Büro"}, today + " Türen"},
  };
  for (const auto &c : cases) {
    hooks.entries.clear();
    shell.shownInExplorer.clear();
    // Row count and first row make the file name differ between cases, such as doors-1Halle.xlsx
    // and doors-2Lager.xlsx, so no case can read the export of an earlier one.
    const std::string file = tempPath(std::string("doors-") + std::to_string(c.rows.size()) + c.rows[0] + ".xlsx");
    shell.saveDialogAnswers = {file};
    bool shownOptionEnabled = false;
    // Plays the person in the print window: notes whether the shown door can be chosen, makes the
    // choice, and returns 1 when the window agrees to close with it, otherwise 2. The option has
    // to be off when no door is shown.
    shell.onPrintSelect = [&](TPrintSelectFrame &frame) {
      shownOptionEnabled = frame.whatOptions.at(0).enabled;
      if (c.choice >= 0) frame.checkWhatOption(c.choice);
      return frame.closeQuery(1) ? 1 : 2;
    };
    page->showItem(c.shown);
    page->motherView.list.shown = c.listed;
    ASSERT_TRUE(page->doPrintItem(true)) << c.what;
    EXPECT_EQ(shownOptionEnabled, c.shown != 0) << c.what;
    EXPECT_EQ(shell.shownInExplorer, std::vector<std::string>{file}) << c.what;
    EXPECT_TRUE(hooks.texts("message").empty()) << c.what;
    TStringList lines;
    ASSERT_TRUE(readSpreadsheetToStrings(file, &lines)) << c.what;
    // The first line holds the column headings, hence one line more than there are doors.
    ASSERT_EQ(lines.Count(), static_cast<int32_t>(c.rows.size()) + 1) << c.what;
    EXPECT_NE(lines.Strings(0).find("Tür"), std::string::npos) << c.what;
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(lines.Strings(static_cast<int32_t>(i) + 1).rfind(c.rows[i], 0), 0u) << c.what << " row " << i;
    TValuesSampler *sampler = page->printer.printOrder()->sampler();
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->title, c.title) << c.what;
    EXPECT_EQ(sampler->values.Strings(0), "Türen") << c.what;
    EXPECT_EQ(page->printer.printOrder()->dsKind, 3) << c.what;
  }
  setDocumentsShell(nullptr);
}

TEST_F(DoorsPageTest, ListPrintRefusalsSayOneThingAndMakeNoFile) {
  TShippedFieldsScope fields(tempDir);
  TScriptedShell shell;
  setDocumentsShell(&shell);
  const int64_t office = saveNew(door("Büro", plainHouse, 0));
  // The folder in this path does not exist, so writing the export fails after the dialog has
  // accepted the name.
  const std::string blocked = tempPath("no-such-folder/doors.xlsx").string();
  // The windows column tells when a refusal comes: 0 means before the print window opens, 1 means
  // after the person has been through it. Cancelling the save dialog is the person's own decision
  // and so brings no message.
  const struct {
    const char *what;
    bool right;
    int64_t shown;
    std::vector<int64_t> listed;
    std::string answer;  // the export file; "" cancels the save dialog
    int windows;
    std::string message;  // the one message, "" for none
  } cases[] = {
      {"no right to print lists", false, office, {office}, blocked, 0, ""},
      {"nothing shown, nothing listed", true, 0, {}, blocked, 0, "keine Einträge gefunden"},
      {"the save dialog cancelled", true, office, {office}, "", 1, ""},
      {"the export file cannot be written", true, office, {office}, blocked, 1, UnitVT100::phraseText(29)},
  };
  for (const auto &c : cases) {
    hooks.entries.clear();
    shell.printSelectRuns = 0;
    shell.shownInExplorer.clear();
    shell.saveDialogAnswers = {c.answer};
    userAuth->values[rightPrintAndExport] = c.right ? rightYes : rightNo;
    page->showItem(c.shown);
    page->motherView.list.shown = c.listed;
    EXPECT_FALSE(page->doPrintItem(true)) << c.what;
    EXPECT_EQ(shell.printSelectRuns, c.windows) << c.what;
    EXPECT_TRUE(shell.shownInExplorer.empty()) << c.what;
    std::vector<std::string> said;
    if (!c.message.empty()) said.push_back(c.message);
    // Without the right, the case checks that no window opened and no file was made, and leaves
    // the messages uncompared.
    if (c.right) {
      EXPECT_EQ(hooks.texts("message"), said) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(blocked)) << c.what;
  }
  userAuth->values[rightPrintAndExport] = rightYes;
  setDocumentsShell(nullptr);
}

// A save whose file write fails is no save: the page stays editing with the
// input. The door's cylinder, whose fields the save wrote under its lock,
// is not left locked: the store gives its lock back with the later save
// that writes the change, as the door's once the edit is cancelled. Another
// workstation then reads the door and the cylinder as entered.
TEST_F(DoorsPageTest, ASaveThatDidNotReachTheFileKeepsEditingAndLeavesNothingLocked) {
  const struct {
    const char *what;
    bool isNew;
  } cases[] = {{"a new door", true}, {"an edited door", false}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string suffix = std::to_string(++n);
    const std::string cylinderName = "Z-" + suffix;
    TDoorInput in = door("Tür " + suffix, plainHouse, 7, cylinderName);
    in.length = "30/30";
    if (c.isNew) {
      ASSERT_TRUE(page->newDoor("", 0, 0));
    } else {
      // The door starts with the same cylinder name but no length. The save under test then has to
      // write 30/30 into a cylinder that already exists, which brings the cylinder's lock into
      // play.
      const int64_t id = saveNew(door("Alt " + suffix, plainHouse, 7, cylinderName));
      ASSERT_NE(id, 0);
      page->showItem(id);
      ASSERT_TRUE(page->startEditing());
    }
    page->input = in;
    page->input.lengthEditable = true;
    TFsFaultPlan plan = everySnapshotSaveFails();
    // The plan is a local object handed over by pointer, so it has to be withdrawn within the same
    // pass. It stays in force through the cancel, so the cancel cannot write the change to the
    // file either.
    fsSetFaultPlan(&plan);
    hooks.entries.clear();
    page->SaveBtnClick();
    // Id, state and cylinder are noted before the cancel, which ends the edit. The id is not 0
    // even for a new door: the record already exists in memory, and just the write to the file
    // failed.
    const int64_t id = page->currentId();
    const int32_t editState = page->editState();
    const int64_t cylinder = id ? DB->getFirstLinkedId(id, 6) : 0;
    page->CancelBtnClick();
    fsSetFaultPlan(nullptr);
    // Shows that the save really ran into the planned fault. Without a hit, the checks below would
    // say nothing about a failed write.
    ASSERT_GE(plan.hits, 1);
    ASSERT_NE(id, 0);
    ASSERT_NE(cylinder, 0);
    EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert."));
    EXPECT_NE(editState, 0) << "the edit ended as if saved";
    EXPECT_EQ(page->editLockCount(), 0);
    // With the fault withdrawn, this save writes the pending change, and the locks on door and
    // cylinder have to go with it.
    DB->flushCacheAndSaveDB();
    ASSERT_FALSE(DB->hasUnsavedChanges());
    EXPECT_EQ(heldCount(id), 0) << "the door is still locked";
    EXPECT_EQ(heldCount(cylinder), 0) << "the cylinder is still locked";
    // A separate database object opens the file itself, so the values come from disk and not from
    // the memory of the workstation that entered them.
    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    std::string name, length;
    other.getValue(name, id, "n");
    other.getValue(length, cylinder, "len");
    EXPECT_EQ(name, in.name);
    EXPECT_EQ(length, "30/30");
  }
}

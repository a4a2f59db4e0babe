// The keys page's logic: the stock rule and journal lines of a save, names
// per locking system, the type from the name, delete refusals and the copy's
// stock, locks between two workstations, the holders and their actions, and
// the key list, holders list, receipts and loan overview printed from it.

#include "pages/FrameKeysUnit.h"

#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/TableUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/PrintSelectUnit.h"
#include "exchange/ExcelUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/ReceiptServices.h"
#include "data/DocumentsFolderUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/IventurFormUnit.h"
#include "data/LinkQueries.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "pages/FrameCabinetUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/pages/KeysPageTestSupport.h"
#include "tests/pages/ShippedFieldsScope.h"
#include "tests/support/FailureSweep.h"

namespace {

// A new key has no copies out, so its stock equals its total: "3" gives cnt 3, total 3 and the
// journal text "3 / 3". An unreadable or negative total does not refuse the save. The key still
// gets an id, but cnt and total stay empty and the journal text shrinks to " / ".
TEST_F(KeysPageTest, NewKeysTakeTheirTotalAsStock) {
  struct Case {
    const char *total;
    const char *cnt;
  };
  for (const Case &c : {Case{"3", "3"}, Case{"abc", ""}, Case{"-1", ""}}) {
    const int64_t id = saveNewKey(std::string("Neu ") + c.total, c.total);
    ASSERT_NE(id, 0) << c.total;
    EXPECT_EQ(value(id, "cnt"), c.cnt) << c.total;
    EXPECT_EQ(value(id, "total"), c.cnt) << c.total;
    const auto line = lastLine(4, id, "New");
    EXPECT_EQ(item(line, "stock"), std::string(c.cnt) + " / " + c.cnt) << c.total;
    EXPECT_EQ(page->editLockCount(), 0);
    EXPECT_TRUE(freeElsewhere(id)) << "the new key is free after its save";
  }
}

// A changed total shifts the stock by the same difference, so the number of copies out stays what
// it was. Here 2 of 5 are in stock, so 3 are out; a total of 7 adds 2 and gives 4 of 7, still with
// 3 out.
TEST_F(KeysPageTest, ChangedTotalMovesTheStockAndIsJournalled) {
  change([&] {
    DB->setValue(key, "cnt", "2");
    DB->setValue(key, "total", "5");
  });
  page->showKey(key);
  ASSERT_TRUE(page->startEditing());
  page->editor.total = "7";
  ASSERT_TRUE(page->KeySaveBtnClick());
  EXPECT_EQ(value(key, "cnt"), "4");
  EXPECT_EQ(value(key, "total"), "7");
  const auto line = lastLine(4, key, "Total");
  EXPECT_EQ(item(line, "cnt"), "2");
  EXPECT_EQ(item(line, "stock"), "4 / 7");

  // An invalid total keeps the stored one and writes no line; so does a
  // number too long to read, which moved the stock as a total of 0.
  for (const char *typed : {"sieben", "99999999999999999999"}) {
    // The line count is taken afresh for each typed text, so the comparison below covers just this
    // save. The save itself returns true: a total that cannot be used is dropped, and the rest of
    // the edit goes through and ends normally.
    const size_t lines = journal(4, key).size();
    ASSERT_TRUE(page->startEditing());
    page->editor.total = typed;
    ASSERT_TRUE(page->KeySaveBtnClick());
    EXPECT_EQ(value(key, "total"), "7") << typed;
    EXPECT_EQ(value(key, "cnt"), "4") << typed;
    EXPECT_EQ(journal(4, key).size(), lines) << typed;
  }
}

// A save that did not reach the file, then Cancel while saving still fails:
// the page leaves the key, whose lock stays while its change waits and goes
// with the later save that writes it, not only when the data folder is
// closed: other workstations could otherwise never change the key again.
TEST_F(KeysPageTest, CancelAfterAFailedSaveFreesTheKeyWithTheSaveThatWritesIt) {
  page->showKey(key);
  ASSERT_TRUE(page->startEditing());
  page->editor.remark = "neu";
  // The plan makes the file writes of a save fail while it is installed and counts how often it
  // struck. The hits check further down proves that the save really met the failure; without it
  // the test could pass although nothing went wrong.
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  page->KeySaveBtnClick();
  page->KeyCancelBtnClick();
  // The plan lives on this function's stack and is installed by its address, so it is taken out
  // before the first ASSERT. A failing ASSERT returns at once and would leave the file layer
  // pointing at a dead object.
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  // These two checks ask different things. The page's own count of edit locks is back to 0, yet
  // another workstation still finds the key locked: the lock now belongs to the waiting change, no
  // longer to the page.
  EXPECT_EQ(page->editLockCount(), 0);
  EXPECT_FALSE(freeElsewhere(key)) << "free while its change waits for a save";
  DB->flushCacheAndSaveDB();
  EXPECT_FALSE(DB->hasUnsavedChanges());
  EXPECT_TRUE(freeElsewhere(key)) << "still locked after the save that wrote the change";
}

// A save whose file write fails is no save: the edit stays open with what
// was typed and no journal line claims it. The next save writes the key as
// the file held it before, so the stock moves once and the journal names
// the key as new, renamed from its stored name or with its total changed.
TEST_F(KeysPageTest, ASaveThatDidNotReachTheFileKeepsEditingAndClaimsNothing) {
  change([&] {
    DB->setValue(key, "cnt", "2");
    DB->setValue(key, "total", "5");
  });
  // The edited cases run one after the other on the same key. The third uses the name the second
  // has stored, so nothing but its total differs: 2 of 5 becomes 4 of 7. The rename leaves the
  // total at 5 and therefore the stock at 2.
  const struct {
    const char *what;
    bool isNew;
    std::string name, total, action, cnt;
  } cases[] = {
      {"a new key", true, "Neu", "3", "New", "3"},
      {"a renamed key", false, "Umbenannt", "5", "Ren", "2"},
      {"a key with a new total", false, "Umbenannt", "7", "Total", "4"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.isNew) {
      ASSERT_TRUE(page->newKey(4, c.name, 0, 0));
    } else {
      page->showKey(key);
      ASSERT_TRUE(page->startEditing());
      page->editor.name = c.name;
    }
    // Read before either save. Afterwards the record carries the new name, and the oldName check
    // below would compare the journal with the wrong text.
    const std::string nameBefore = c.isNew ? std::string() : value(key, "n");
    const size_t linesBefore = c.isNew ? 0 : journal(4, key).size();
    page->editor.total = c.total;
    TFsFaultPlan plan = everySnapshotSaveFails();
    fsSetFaultPlan(&plan);
    hooks.entries.clear();
    EXPECT_FALSE(page->KeySaveBtnClick());
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    // The id exists although the save reported failure, because the new record is already in
    // memory. The second save has to go on with this id; a different one would mean that the key
    // was created twice.
    const int64_t id = currentKeyId;
    ASSERT_NE(id, 0);
    EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert."));
    EXPECT_NE(keyEditState, 0);
    EXPECT_EQ(page->editor.name, c.name);
    EXPECT_EQ(journal(4, id).size(), linesBefore);

    // The faults are off now, so this is the person pressing Save again on the edit that stayed
    // open. It must bring exactly one journal line, worked out against the state before the failed
    // attempt and not against the values already in memory.
    EXPECT_TRUE(page->KeySaveBtnClick());
    EXPECT_EQ(keyEditState, 0);
    EXPECT_EQ(currentKeyId, id);
    EXPECT_EQ(page->editLockCount(), 0);
    EXPECT_TRUE(freeElsewhere(id));
    const auto lines = journal(4, id);
    ASSERT_EQ(lines.size(), linesBefore + 1);
    EXPECT_EQ(item(lines.back(), "a"), c.action);
    // A "Ren" line is checked by the former name, the other two by their stock text: "3 / 3" for
    // the new key and "4 / 7" for the changed total.
    if (c.action == "Ren")
      EXPECT_EQ(item(lines.back(), "oldName"), nameBefore);
    else
      EXPECT_EQ(item(lines.back(), "stock"), c.cnt + " / " + c.total);
    // A second store opened on the same file reads what is on disk. DB would also give the right
    // values from memory if the write had not happened.
    TMiniDB other;
    ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
    std::string cnt, total;
    other.getValue(cnt, id, "cnt");
    other.getValue(total, id, "total");
    EXPECT_EQ(cnt, c.cnt);
    EXPECT_EQ(total, c.total);
  }
}

// A total changed in a save that did not reach the file, then cancelled:
// the change waits in memory and a later save writes it. The next edit of
// the key counts from the key as it stands then, so the stock moves once.
TEST_F(KeysPageTest, AnEditAfterACancelledFailedSaveCountsFromTheKeyAsItStands) {
  change([&] {
    DB->setValue(key, "cnt", "2");
    DB->setValue(key, "total", "5");
  });
  page->showKey(key);
  ASSERT_TRUE(page->startEditing());
  page->editor.total = "7";
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  EXPECT_FALSE(page->KeySaveBtnClick());
  page->KeyCancelBtnClick();
  fsSetFaultPlan(nullptr);
  DB->flushCacheAndSaveDB();
  ASSERT_FALSE(DB->hasUnsavedChanges());
  ASSERT_EQ(value(key, "cnt"), "4");

  page->showKey(key);
  ASSERT_TRUE(page->startEditing());
  // Nothing was typed in this edit, so the stock must stay at 4. If the page still counted from
  // the old total of 5, the save would add the difference of 2 a second time and store 6.
  EXPECT_TRUE(page->KeySaveBtnClick());
  EXPECT_EQ(value(key, "cnt"), "4");
  EXPECT_EQ(value(key, "total"), "7");
}

// A save that did not reach the file, then Cancel: the change waits in
// memory and reaches the file with a later save, of the same key, of
// another one or on another page. Its journal line is written once, by the
// save that writes it, against the key as the file held it before; a later
// save of the key adds none for the same change.
TEST_F(KeysPageTest, ACancelledFailedSaveIsJournalledOnceItReachesTheFile) {
  // The three kinds of later save are crossed with the three cases below. In the first the key's
  // own page does the writing; in the other two the waiting change goes out with a save that has
  // nothing to do with this key, and must still be journalled.
  enum TLaterSave { SameKey, AnotherKey, AnotherPage };
  const struct {
    const char *what;
    bool isNew;
    std::string name, total, action, cnt;
  } cases[] = {
      {"a new key", true, "Neu", "3", "New", "3"},
      {"a renamed key", false, "Umbenannt", "5", "Ren", "2"},
      {"a key with a new total", false, "Alt", "7", "Total", "4"},
  };
  // The running number goes into the names of each round. Two keys of one locking system may not
  // share a name, so without it a later round would be refused for its name before reaching what
  // is tested.
  int n = 0;
  for (const TLaterSave later : {SameKey, AnotherKey, AnotherPage}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (later == SameKey      ? ", saved again"
                                          : later == AnotherKey ? ", another key saved"
                                                                : ", another page saved"));
      const std::string suffix = " " + std::to_string(++n);
      const std::string name = c.name + suffix;
      if (c.isNew) {
        ASSERT_TRUE(page->newKey(4, name, 0, 0));
      } else {
        // Edited cases start from a fresh key of total 5 with its stock then set to 2. It is named
        // "Alt" plus the suffix, which is also the name typed in the changed-total case, so that
        // case is not a rename.
        const int64_t old = saveNewKey("Alt" + suffix, "5");
        ASSERT_NE(old, 0);
        change([&] { DB->setValue(old, "cnt", "2"); });
        page->showKey(old);
        ASSERT_TRUE(page->startEditing());
        page->editor.name = name;
      }
      page->editor.total = c.total;
      TFsFaultPlan plan = everySnapshotSaveFails();
      fsSetFaultPlan(&plan);
      EXPECT_FALSE(page->KeySaveBtnClick());
      page->KeyCancelBtnClick();
      fsSetFaultPlan(nullptr);
      ASSERT_GE(plan.hits, 1);
      const int64_t id = currentKeyId;
      ASSERT_NE(id, 0);
      // Counted after the failed save and its cancel. An edited key has lines from its own
      // creation by then, which is why the next check looks for the action of this case and not
      // for an empty journal.
      const size_t linesBefore = c.isNew ? 0 : journal(4, id).size();
      EXPECT_TRUE(lastLine(4, id, c.action).empty()) << "no line yet";

      if (later == SameKey) {
        page->showKey(id);
        ASSERT_TRUE(page->startEditing());
        EXPECT_TRUE(page->KeySaveBtnClick());
      } else if (later == AnotherKey) {
        EXPECT_NE(saveNewKey("Anderer" + suffix, "1"), 0);
      } else {
        // Storing an unrelated record of another class is enough: the save writes the whole
        // waiting state, the key's change included, which the check for unsaved changes below
        // confirms.
        change([&] { named(2, "Haus" + suffix); });
      }
      EXPECT_FALSE(DB->hasUnsavedChanges());
      auto lines = journal(4, id);
      ASSERT_EQ(lines.size(), linesBefore + 1) << "one line for the change";
      // When something else wrote the change, the key is now opened and saved unchanged. The page
      // must see that the file already holds these values and add no second line. In the SameKey
      // round the key's own save has just done the writing.
      if (later != SameKey) {
        page->showKey(id);
        ASSERT_TRUE(page->startEditing());
        EXPECT_TRUE(page->KeySaveBtnClick());
        lines = journal(4, id);
        ASSERT_EQ(lines.size(), linesBefore + 1) << "journalled twice";
      }
      EXPECT_EQ(item(lines.back(), "a"), c.action);
      // The former name comes from the file's state. At the time of the later save the record in
      // memory had long carried the new name, so a comparison with memory would find no rename at
      // all.
      if (c.action == "Ren") EXPECT_EQ(item(lines.back(), "oldName"), "Alt" + suffix);
      if (c.action == "Total") EXPECT_EQ(item(lines.back(), "cnt"), "2");
      if (c.action != "Ren") EXPECT_EQ(item(lines.back(), "stock"), c.cnt + " / " + c.total);
      TMiniDB other;
      ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
      std::string cnt, total, stored;
      other.getValue(cnt, id, "cnt");
      other.getValue(total, id, "total");
      other.getValue(stored, id, "n");
      EXPECT_EQ(cnt, c.cnt);
      EXPECT_EQ(total, c.total);
      EXPECT_EQ(stored, name);
      EXPECT_TRUE(freeElsewhere(id));
    }
  }
}

// Generated demo data is never saved, by design: a save there of an input
// begun before it ends the edit as any save does; no new input begins
// among the demo records.
TEST_F(KeysPageTest, ASaveInGeneratedDemoDataEndsTheEdit) {
  ASSERT_TRUE(page->newKey(4, "Demo", 0, 0));
  ASSERT_TRUE(DB->beginGeneratedDemoData());
  DB->markDemoDataMade();
  page->editor.total = "2";
  // The save returns true and the key has an id although nothing goes to a file. That sets it
  // apart from a write that failed, which returns false and keeps the edit open.
  EXPECT_TRUE(page->KeySaveBtnClick());
  EXPECT_NE(currentKeyId, 0);
  EXPECT_EQ(keyEditState, 0);
  EXPECT_EQ(page->editLockCount(), 0);
  EXPECT_FALSE(page->newKey(4, "Demo 2", 0, 0));
  EXPECT_FALSE(page->startEditing());
  EXPECT_EQ(keyEditState, 0);
  DB->endGeneratedDemoData();
}

TEST_F(KeysPageTest, LoweringTheTotalBelowWhatIsOutAsksFirst) {
  hold(key, owAPerson, person, 3);  // 10 in all, 7 available
  // Sets the stock to match the holding made above: of the total of 10 three copies are out, so 7
  // are left. The rule under test compares the new total of 2 with those 3 copies.
  change([&] { DB->setValue(key, "cnt", "7"); });
  page->showKey(key);
  for (int answer : {mrCancel, mrYes}) {
    ASSERT_TRUE(page->startEditing());
    page->editor.total = "2";
    // Answers are queued before the click that asks. On Cancel the save returns false with nothing
    // stored and the edit still open, so that round has to cancel the edit before the next one can
    // start.
    hooks.answers = {answer};
    EXPECT_EQ(page->KeySaveBtnClick(), answer == mrYes);
    EXPECT_TRUE(hooks.saw(UnitVT100::phraseText(111).substr(0, 20)));
    if (answer == mrCancel) {
      EXPECT_EQ(value(key, "total"), "10") << "nothing stored";
      page->KeyCancelBtnClick();
    }
  }
  // The difference is applied in full once the person has agreed: 7 + (2 - 10) = -1. A negative
  // stock is a permitted result here and says that one copy more is out than the total allows.
  EXPECT_EQ(value(key, "cnt"), "-1");
  EXPECT_EQ(value(key, "total"), "2");
}

TEST_F(KeysPageTest, NamesAreUniquePerLockingSystemAndBunchesAmongBunches) {
  change([&] {
    DB->setValue(key, "n", "Büro");
    DB->setKeysystemCode(key, 2);
    DB->refreshCachedDescription(key);
  });
  struct Case {
    uint8_t cls;
    const char *name;
    int64_t ks;
    bool accepted;
  };
  // Names are compared without outer spaces and without regard to case, so " büro " meets "Büro"
  // in system 2. The same name is free in system 3. Bunches are compared among themselves: "Büro"
  // is free although a key has it, while "Bund" is taken by the bunch the tests start with.
  const Case cases[] = {{4, " büro ", 2, false}, {4, "Büro", 3, true}, {14, "Büro", 0, true}, {14, "Bund", 0, false}};
  for (const Case &c : cases) {
    hooks.entries.clear();
    ASSERT_TRUE(page->newKey(c.cls, c.name, c.ks, 0));
    page->editor.name = c.name;
    EXPECT_EQ(page->KeySaveBtnClick(), c.accepted) << c.name << " " << c.ks;
    EXPECT_EQ(hooks.saw(frameKeysPhrase(2)), !c.accepted) << c.name;
    // A name refused by the save leaves the edit open with its input. It has to be cancelled here,
    // or the next case would begin in the middle of this one.
    if (!c.accepted) page->KeyCancelBtnClick();
  }
}

TEST_F(KeysPageTest, TypeComesFromTheNameAndAMasterKeyDropsItsDoors) {
  ASSERT_TRUE(page->newKey(4, "", 0, 0));
  // Leaving the name box derives the type from the start of the name, but just while no type is
  // set. "GS" gives 2, and the later "HS" does not replace it, so a choice is not overwritten when
  // someone corrects the name.
  page->editor.name = "GS Büro";
  page->KeyNameEdExit();
  EXPECT_EQ(page->editor.type, 2);
  page->editor.name = "HS Flur";
  page->KeyNameEdExit();
  EXPECT_EQ(page->editor.type, 2) << "a chosen type stays";
  page->KeyCancelBtnClick();
  EXPECT_EQ(keyTypeFromName("Tür 5"), 0);

  int64_t door = 0;
  change([&] {
    door = named(3, "Tür 1");
    DB->link(key, door, 4, 3);
  });
  page->showKey(key);
  ASSERT_TRUE(page->startEditing());
  // Type 5 is the master key, which opens the doors of its locking system without being linked to
  // them. Saving with this type therefore removes the door links the key had before.
  page->editor.type = 5;
  ASSERT_TRUE(page->KeySaveBtnClick());
  // The link is asked for from both ends, the key's and the door's. Dropping it on one side alone
  // would leave a door that still names this key.
  EXPECT_FALSE(DB->hasLinks(key, 3));
  EXPECT_FALSE(DB->isLinked(door, 4, key));
  EXPECT_EQ(value(key, "kt"), "5");
}

TEST_F(KeysPageTest, MasterKeyShowsItsSystemOrEveryDoorOfIt) {
  int64_t d1 = 0, d2 = 0, d3 = 0;
  change([&] {
    DB->setValue(key, "kt", "5");
    DB->setKeysystemCode(key, 2);
    d1 = named(3, "Tür A");
    d2 = named(3, "Tür B");
    d3 = named(3, "Tür C");
    for (int64_t d : {d1, d2, d3}) DB->setKeysystemCode(d, 2);
    // This value is the one thing that sets the second door apart. It belongs to the same locking
    // system as the others, yet the detailed list leaves it out, so the expected ids below are the
    // first and third door.
    DB->setValue(d2, "nii", "2");
  });
  page->showKey(key);
  EXPECT_TRUE(page->tabs.ghsVisible);
  ASSERT_EQ(page->tabs.doors.size(), 1u);
  EXPECT_EQ(page->tabs.doors[0].text.rfind(UnitVT100::phraseText(19) + " ", 0), 0u);
  // Without this option the tab holds a single row that stands for the whole system. With it the
  // rows are the system's doors, found through the shared system code: no door was linked to the
  // key in this test.
  page->GhsDoorsDetailedCheckClick(true);
  std::vector<int64_t> shown;
  for (const auto &e : page->tabs.doors) shown.push_back(e.id);
  EXPECT_EQ(shown, (std::vector<int64_t>{d1, d3}));
}

// The tab lists of a key and of a bunch stand in the order of the pages that
// list those records, not in the order the links were made: a key just hung
// on a bunch does not stand at the end of the bunch's keys.
TEST_F(KeysPageTest, TheTabListsStandInTheOrderOfTheRecordLists) {
  naturalSortFlags.fill(1);
  std::vector<int64_t> doors, groups, keys;
  change([&] {
    // The records are made in the reverse of the expected order, so a list in link order would
    // fail. The names also tell natural sorting from plain text sorting, in which "Tür 10" would
    // stand before "Tür 9".
    for (const char *name : {"Tür 10", "Tür 9", "Anbau"}) doors.push_back(named(3, name));
    for (const char *name : {"Gruppe 2", "gruppe 1"}) groups.push_back(named(7, name));
    // "Öffner" must come first, sorted as a letter near O. Compared by bytes it would fall behind
    // the "Zeta" names. The groups above check in the same way that upper and lower case do not
    // matter.
    for (const char *name : {"Zeta 10", "Zeta 9", "Öffner"}) keys.push_back(named(4, name));
    for (int64_t d : doors) DB->link(key, d, 4, 3);
    for (int64_t g : groups) DB->link(key, g, 4, 7);
    for (int64_t k : keys) DB->link(bunch, k, 14, 4);
  });
  const auto ids = [](const TListEntries &list) {
    std::vector<int64_t> out;
    for (const TListEntry &e : list) out.push_back(e.id);
    return out;
  };
  page->showKey(key);
  EXPECT_EQ(ids(page->tabs.doors), (std::vector<int64_t>{doors[2], doors[1], doors[0]}));
  EXPECT_EQ(ids(page->tabs.groups), (std::vector<int64_t>{groups[1], groups[0]}));
  page->showKey(bunch);
  EXPECT_EQ(ids(page->tabs.bunchKeys), (std::vector<int64_t>{keys[2], keys[1], keys[0]}));
  naturalSortFlags.fill(0);
}

TEST_F(KeysPageTest, DeleteRefusalsAndTheBunchLine) {
  int64_t copy = 0, held = 0;
  change([&] {
    copy = named(4, "Kopie");
    linkCopy(DB, key, copy);
    held = named(4, "Gehalten");
    DB->link(held, person, 4, 5);
    // The assignment inside the call is deliberate: key2 is needed again further down, where it is
    // taken off the bunch so that the bunch can be deleted.
    DB->link(bunch, key2 = named(4, "Am Bund"), 14, 4);
  });
  struct Case {
    int64_t id;
    std::string text;
  };
  // Each record has its own reason to be refused: the first has a copy, the second is linked to a
  // person and the bunch still carries a key. The texts differ, so a refusal for the wrong reason
  // is noticed.
  const Case cases[] = {{key, UnitVT100::phraseText(76)}, {held, frameKeysPhrase(5)}, {bunch, frameKeysPhrase(17)}};
  for (const Case &c : cases) {
    hooks.entries.clear();
    page->showKey(c.id);
    page->KeyKillBtnClick();
    EXPECT_TRUE(DB->isActive(c.id));
    EXPECT_TRUE(hooks.saw(c.text.substr(0, 30))) << c.id;
    // The reasons are checked before the person is asked, so nobody confirms a deletion that is
    // then turned down.
    EXPECT_TRUE(hooks.texts("question").empty()) << "refused before the question";
  }
  change([&] { DB->unlink(bunch, key2, 14, 4); });
  page->showKey(bunch);
  hooks.answers = {mrYes};
  page->KeyKillBtnClick();
  EXPECT_FALSE(DB->isActive(bunch));
  // The search from position 0 with a result of 0 means "starts with". The line keeps the deleted
  // record's content in "o", beginning with its class, here 14 for a bunch.
  EXPECT_EQ(item(lastLine(14, bunch, "Del"), "o").rfind("c=14;", 0), 0u);
  EXPECT_EQ(currentKeyId, 0);
}

// Copies on a bunch are held there as by a person: the key is refused while
// it has them, so none drops out of the bunch with it; a key that is only on
// the bunch's key list goes.
TEST_F(KeysPageTest, AKeyWithCopiesOnABunchIsNotDeleted) {
  addKeys2And3();
  change([&] {
    DB->setValue(bunch, "cnt", "1");
    DB->setValue(bunch, "total", "1");
    // key3 is merely on the bunch's key list, while key2 below is held by the bunch with two
    // copies. That difference decides: the holding blocks the deletion, the list entry does not.
    DB->link(bunch, key3, 14, 4);
  });
  const std::string guid = hold(key2, owBunch, bunch, 2);
  ASSERT_TRUE(DB->hasLinks(key2, 14));
  const std::string ownBefore = value(key2, "own");
  hooks.entries.clear();
  // A Yes is queued although no question is expected. If the page did ask, the deletion would go
  // through and the checks below would fail, instead of the test passing on a default answer.
  hooks.answers = {mrYes};
  page->showKey(key2);
  page->KeyKillBtnClick();
  // The answer was not used up by the refused deletion, so it is cleared before the next question
  // can pick it up.
  hooks.answers.clear();
  EXPECT_TRUE(DB->isActive(key2));
  EXPECT_TRUE(hooks.saw(frameKeysPhrase(5).substr(0, 30)));
  EXPECT_TRUE(hooks.texts("question").empty());
  EXPECT_EQ(value(key2, "own"), ownBefore);
  EXPECT_TRUE(DB->hasLinks(key2, 14));

  hooks.entries.clear();
  hooks.answers = {mrYes};
  page->showKey(key3);
  page->KeyKillBtnClick();
  EXPECT_FALSE(DB->isActive(key3));
  EXPECT_TRUE(hooks.texts().empty());
}

TEST_F(KeysPageTest, CopyGoesBackToItsParentOnlyWhenAllItsStockCan) {
  int64_t copy = 0;
  change([&] {
    copy = named(4, "Kopie");
    linkCopy(DB, key, copy);
    DB->setValue(key, "cnt", "7");
    DB->setValue(copy, "cnt", "3");
    DB->setValue(copy, "total", "3");
  });
  page->showKey(copy);
  hooks.answers = {mrNo};
  page->KeyKillBtnClick();
  EXPECT_EQ(value(key, "cnt"), "7") << "No moves nothing";
  EXPECT_EQ(value(copy, "cnt"), "3");
  EXPECT_TRUE(DB->isActive(copy));

  // With 2 of 3 in stock one copy is still out. The stock can then not be given back in full, so
  // the deletion is refused before the question and the parent keeps its 7.
  change([&] { DB->setValue(copy, "cnt", "2"); });  // one copy handed out
  hooks.entries.clear();
  page->showKey(copy);
  page->KeyKillBtnClick();
  EXPECT_TRUE(hooks.saw(UnitVT100::phraseText(77).substr(0, 30)));
  EXPECT_TRUE(hooks.texts("question").empty());
  EXPECT_EQ(value(key, "cnt"), "7");

  change([&] { DB->setValue(copy, "cnt", "3"); });
  page->showKey(copy);
  hooks.answers = {mrYes};
  page->KeyKillBtnClick();
  EXPECT_FALSE(DB->isActive(copy));
  // The copy's whole stock moves back to the parent: 7 + 3 = 10. The link from parent to copy goes
  // as well, and both records are unlocked, since the deletion had to change both.
  EXPECT_EQ(value(key, "cnt"), "10");
  EXPECT_FALSE(DB->hasLinks(key, 11));
  EXPECT_TRUE(freeElsewhere(key));
  EXPECT_TRUE(freeElsewhere(copy));
}

// A deletion or a paste of links whose save does not reach the file waits
// in memory: the key, and the parent a copy gives its stock back to, stay
// locked until the save that writes the change, and are free then. A
// deletion's "Del" line is written by that save, once.
TEST_F(KeysPageTest, AChangeThatDidNotReachTheFileLocksTheKeysUntilWritten) {
  int64_t door = 0;
  change([&] {
    door = named(3, "T\u00fcr");
    DB->link(key, door, 4, 3);
  });
  // In the copy case the shared key is the parent that gets the stock back, in the paste case it
  // is the source of the links. That is why its lock is checked in each round beside that of the
  // record being changed.
  const struct {
    const char *what;
    bool aCopy;
    bool paste;
  } cases[] = {{"a key deleted", false, false}, {"a copy deleted", true, false}, {"links pasted", false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int64_t changed = 0;
    change([&] {
      changed = named(4, c.what);
      if (c.aCopy) {
        linkCopy(DB, key, changed);
        DB->setValue(changed, "cnt", "1");
        DB->setValue(changed, "total", "1");
      }
    });
    // Copying takes the links of the key shown at that moment, so the source is shown and copied
    // first and the target is shown afterwards. It also happens before the faults are installed,
    // so the failure meets the paste.
    if (c.paste) {
      page->showKey(key);
      page->CopyLinksMenuClick();
      ASSERT_EQ(page->copiedLinksSource, key);
    }
    page->showKey(changed);
    hooks.answers = {mrYes};
    hooks.entries.clear();
    TFsFaultPlan plan = everySnapshotSaveFails();
    fsSetFaultPlan(&plan);
    if (c.paste)
      page->PasteLinksMenuClick();
    else
      page->KeyKillBtnClick();
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    // The change already counts in memory although the file does not have it: a deleted record is
    // inactive, a paste target stays active.
    EXPECT_EQ(DB->isActive(changed), c.paste);
    const auto messages = hooks.texts();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string &m) { return m.find("nicht gespeichert") != std::string::npos; }),
              1)
        << "the failed save is told once";
    EXPECT_TRUE(journal(4, changed).empty()) << "a deletion journalled that no file holds";
    DB->flushCacheAndSaveDB();
    ASSERT_FALSE(DB->hasUnsavedChanges());
    // The second flush has nothing left to write. It is there to show that the "Del" line is not
    // written again by a save that follows the one which stored the deletion.
    DB->flushCacheAndSaveDB();
    const auto lines = journal(4, changed);
    ASSERT_EQ(lines.size(), c.paste ? 0u : 1u);
    if (!c.paste) {
      EXPECT_EQ(item(lines.back(), "a"), "Del");
    }
    EXPECT_TRUE(freeElsewhere(changed)) << "still locked after the save that wrote the change";
    EXPECT_TRUE(freeElsewhere(key)) << "the parent or source is still locked";
    // Pasting also changes the door at the other end of the link, so its lock has to be released
    // together with that of the key.
    if (c.paste) EXPECT_TRUE(freeElsewhere(door));
  }
}

TEST_F(KeysPageTest, TwoWorkstationsShareTheKeysEditLock) {
  page->showKey(key);
  lockElsewhere(key);
  EXPECT_FALSE(page->startEditing());
  EXPECT_TRUE(hooks.saw("other")) << "the holder is named";
  releaseElsewhere(key);

  ASSERT_TRUE(page->startEditing());
  EXPECT_FALSE(freeElsewhere(key));
  page->KeyCancelBtnClick();
  EXPECT_TRUE(freeElsewhere(key)) << "free after cancel";
  ASSERT_TRUE(page->startEditing());
  ASSERT_TRUE(page->KeySaveBtnClick());
  EXPECT_TRUE(freeElsewhere(key)) << "free after save";

  // A refused link save leaves the editor open with its one lock.
  ASSERT_TRUE(page->startEditing());
  // Makes the page's view report that the links could not be saved, as when a linked record is
  // held at another workstation. The save then has to fail as a whole and must not close the edit.
  view.linksSaved = false;
  EXPECT_FALSE(page->KeySaveBtnClick());
  EXPECT_EQ(keyEditState, 1);
  // Exactly one lock: the failed save neither gave up the edit's lock nor took a second one. With
  // two, the cancel below would leave one behind and the key would stay locked for others.
  EXPECT_EQ(page->editLockCount(), 1);
  EXPECT_FALSE(freeElsewhere(key));
  page->KeyCancelBtnClick();
  EXPECT_TRUE(freeElsewhere(key));
}

// A key another workstation changed after it was shown here: the edit
// starts from the stored values, so that its save keeps that change.
TEST_F(KeysPageTest, AnEditStartsFromWhatAnotherWorkstationSavedMeanwhile) {
  page->showKey(key);
  // The other workstation changes the key under its own lock and gives that back before the edit
  // starts here. With the lock still held, startEditing would be refused and nothing would be
  // loaded.
  TMiniDB *other = lockElsewhere(key);
  other->beginUpdate();
  other->setValue(key, "n", "Haupteingang West");
  other->endUpdate();
  releaseElsewhere(key);

  ASSERT_TRUE(page->startEditing());
  // startEditing has replaced what showKey had loaded. If the editor kept the values shown
  // earlier, saving a remark would also write the old name back over the one just stored
  // elsewhere.
  EXPECT_EQ(page->editor.name, "Haupteingang West");
  page->editor.remark = "am Empfang";
  ASSERT_TRUE(page->KeySaveBtnClick());
  EXPECT_EQ(value(key, "n"), "Haupteingang West");
  EXPECT_EQ(value(key, "r"), "am Empfang");
}

TEST_F(KeysPageTest, PastingLinksNeedsTheRightAndTheKeysLock) {
  int64_t door = 0;
  change([&] {
    door = named(3, "Tür");
    key2 = named(4, "Ziel");
    DB->link(key, door, 4, 3);
  });
  page->showKey(key);
  page->CopyLinksMenuClick();
  ASSERT_EQ(page->copiedLinksSource, key);
  // The source stays remembered through this attempt and the two refused ones below, so the person
  // can paste once the obstacle is gone. It is set back to 0 by the paste that succeeds.
  page->PasteLinksMenuClick();
  EXPECT_EQ(page->copiedLinksSource, key) << "not onto the source itself";

  page->showKey(key2);
  userAuth->values[rightChangeKeys] = rightNo;
  page->PasteLinksMenuClick();
  EXPECT_FALSE(DB->hasLinks(key2, 3)) << "without right 1";
  userAuth->values[rightChangeKeys] = rightYes;
  lockElsewhere(key2);
  page->PasteLinksMenuClick();
  EXPECT_FALSE(DB->hasLinks(key2, 3)) << "while edited elsewhere";
  releaseElsewhere(key2);
  page->PasteLinksMenuClick();
  EXPECT_TRUE(DB->isLinked(key2, 3, door));
  EXPECT_EQ(page->copiedLinksSource, 0);
  EXPECT_TRUE(freeElsewhere(key2));

  int64_t bare = 0;
  // A key without links has nothing to copy. The page gives a hint and remembers no source, so a
  // later paste cannot start from it.
  change([&] { bare = named(4, "Ohne"); });
  page->showKey(bare);
  page->CopyLinksMenuClick();
  EXPECT_EQ(page->copiedLinksSource, 0);
  EXPECT_TRUE(hooks.saw(getPhraseByIDCR(286)));
}

TEST_F(KeysPageTest, UntouchedSystemOfAHiddenSystemIsKept) {
  setKs(key, 7);
  page->showKey(key);
  ASSERT_TRUE(page->startEditing());
  page->editor.keysystem = 0;  // the window could not show system 7
  page->editor.remark = "neu";
  ASSERT_TRUE(page->KeySaveBtnClick());
  EXPECT_EQ(value(key, "ks"), "7");
  ASSERT_TRUE(page->startEditing());
  page->editor.keysystem = 0;
  // The same 0 as in the save before, but now marked as touched. The mark decides whether 0 means
  // "could not be shown", which keeps system 7, or "none chosen", which empties the field.
  page->editor.keysystemTouched = true;
  ASSERT_TRUE(page->KeySaveBtnClick());
  EXPECT_EQ(value(key, "ks"), "");
}

// A cabinet deleted at another workstation after the rows listed it takes
// no key: deleting a cabinet that holds keys is refused. Nothing is written
// and the edit stays open for another cabinet.
TEST_F(KeysPageTest, NoKeyGoesIntoACabinetDeletedElsewhereMeanwhile) {
  int64_t cabinet2 = 0;
  change([&] { cabinet2 = named(8, "Schrank B"); });
  page->showKey(key);
  ASSERT_TRUE(page->startEditing());
  // The last cabinet row is the one being filled in: a cabinet id followed by the text that ends
  // up as "po" on the link. Emptying this row again, as done at the end of the test, withdraws the
  // entry.
  page->cabRows.rows.back() = {cabinet2, "12", "", ""};
  page->editor.remark = "geändert";
  TMiniDB *other = lockElsewhere(cabinet2);
  other->beginUpdate();
  other->deleteRecord(cabinet2);
  other->endUpdate();
  // The cabinet is deleted and unlocked by now, so no lock stands in the way of the save. It has
  // to notice the deletion itself, from the stored state and not from the rows on the page.
  releaseElsewhere(cabinet2);

  EXPECT_FALSE(page->KeySaveBtnClick());
  EXPECT_TRUE(hooks.saw(frameCabinetPhrase(1).substr(0, 30)));
  EXPECT_EQ(keyEditState, 1);
  EXPECT_EQ(value(key, "r"), "") << "nothing written";
  EXPECT_FALSE(DB->isLinked(key, 8, cabinet2));
  EXPECT_TRUE(DB->isLinked(key, 8, cabinet)) << "the key stays where it was";

  // The remark typed before is still in the open edit. With the cabinet row emptied the same edit
  // saves, so the refusal cost the person nothing but that row.
  page->cabRows.rows.back() = {};
  ASSERT_TRUE(page->KeySaveBtnClick());
  EXPECT_EQ(value(key, "r"), "geändert");
}

TEST_F(KeysPageTest, SavingWithACabinetHeldElsewhereFails) {
  int64_t cabinet2 = 0;
  change([&] { cabinet2 = named(8, "Schrank B"); });
  page->showKey(key);
  ASSERT_TRUE(page->startEditing());
  page->cabRows.rows.back() = {cabinet2, "12", "", ""};
  page->editor.remark = "geändert";
  // Putting a key into a cabinet changes the cabinet's record too, so the save needs its lock as
  // well. It must get that lock before writing anything: the remark, which has nothing to do with
  // the cabinet, may not be stored on its own.
  lockElsewhere(cabinet2);
  EXPECT_FALSE(page->KeySaveBtnClick());
  EXPECT_EQ(keyEditState, 1);
  EXPECT_EQ(value(key, "r"), "") << "nothing written";
  EXPECT_FALSE(DB->isLinked(key, 8, cabinet2));
  releaseElsewhere(cabinet2);
  ASSERT_TRUE(page->KeySaveBtnClick());
  EXPECT_EQ(link(key, cabinet2, "po"), "12");
  EXPECT_EQ(value(key, "r"), "geändert");
}

// Gives one key five holdings: copies K1 and K5 with the same person, K2 on the bunch, K3 lost by
// a second person and K4 damaged with no holder. The second person is named "Bert K1", so a search
// for "k1" meets a copy in one row and a holder's name in another.
class HoldersTest : public KeysPageTest {
 protected:
  int64_t person2 = 0;
  std::string guidPerson, guidBunch, guidLost, guidDefect;
  void SetUp() override {
    KeysPageTest::SetUp();
    change([&] { person2 = named(5, "Bert K1"); });
    guidPerson = hold(key, owAPerson, person, 1, "K1");
    guidBunch = hold(key, owBunch, bunch, 1, "K2");
    guidLost = hold(key, owLost, person2, 1, "K3");
    guidDefect = hold(key, owDamaged, 0, 1, "K4");
    hold(key, owAPerson, person, 1, "K5");
  }
  // Finds the row by its GUID among the rows shown at present. Row numbers shift with the search
  // and the lost-and-defect option, so a test asks again after such a change. It returns -1 when
  // the holding is not listed, which would leave no row selected.
  int32_t rowOf(const std::string &guid) {
    for (int32_t r = 0; r < int32_t(page->holderRows.size()); ++r)
      if (page->holdingOfRow(r)->guid == guid) return r;
    return -1;
  }
};

TEST_F(HoldersTest, ActionsFollowTheHolderKindAndNothingWhileEditing) {
  page->showKey(key);
  // The local person hides the fixture's member of that name, so within this test it means a set
  // of actions and not a record id.
  THolderActions person, bunchA, lost, defect;
  person.gotoHolder = person.returnKey = person.lost = person.printReceipt = person.printLendControl = true;
  person.details = person.printOwners = true;
  bunchA = person;
  // A holding on a bunch offers what a person's does, except going to the holder. A lost copy can
  // be found but not returned or lost again. A damaged one has no holder, hence neither going
  // there nor a loan overview.
  bunchA.gotoHolder = false;
  lost.gotoHolder = lost.found = lost.printReceipt = lost.printLendControl = lost.details = lost.printOwners = true;
  defect.printReceipt = defect.details = defect.printOwners = true;
  const std::pair<std::string, THolderActions> cases[] = {
      {guidPerson, person}, {guidBunch, bunchA}, {guidLost, lost}, {guidDefect, defect}};
  for (const auto &[guid, expected] : cases) {
    page->setHolderRow(rowOf(guid));
    EXPECT_EQ(page->holderActions(), expected) << guid;
  }
  ASSERT_TRUE(page->startEditing());
  EXPECT_EQ(page->holderActions(), THolderActions{});
  page->KeyCancelBtnClick();
}

TEST_F(HoldersTest, SearchAndTheLostAndDefectOption) {
  page->showKey(key);
  EXPECT_EQ(page->holderRows.size(), 5u);
  EXPECT_TRUE(page->allEntriesShown());
  page->setHolderSearch("k1");
  std::vector<std::string> found;
  for (int32_t r = 0; r < int32_t(page->holderRows.size()); ++r) found.push_back(page->holdingOfRow(r)->copyId);
  EXPECT_EQ(found, (std::vector<std::string>{"K1", "K3"})) << "copy K1 and the holder named with k1";
  EXPECT_FALSE(page->allEntriesShown());
  // The search for "k1" still applies when lost and damaged copies are switched off. Of K1 and K3
  // the second is a lost one, so a single row is left.
  page->ShowDefectAndLostKeysClick(false);
  EXPECT_EQ(page->holderRows.size(), 1u);
  // Undoes both restrictions in one step, the search text and the hidden lost and damaged copies,
  // and so brings back the five rows.
  page->ShowAllOwners1Click();
  EXPECT_EQ(page->holderRows.size(), 5u);
  EXPECT_TRUE(page->showDefectAndLost);
  EXPECT_EQ(page->holderSearch, "");
}

TEST_F(HoldersTest, GotoCountsTheHoldersRows) {
  page->showKey(key);
  // The result is the number of rows that fit the holder, and the first of them becomes the
  // selected row. With no fitting row, as for the clerk below, the selection is cleared to -1.
  EXPECT_EQ(page->gotoKeyHolderRowOf(key, person2, "", "", 0), 1);
  EXPECT_EQ(page->holdingOfRow(page->holderRow)->guid, guidLost);
  EXPECT_EQ(page->gotoKeyHolderRowOf(key, clerk, "", "", 0), 0);
  EXPECT_EQ(page->holderRow, -1);
  // The last argument 3 asks for a return to be started, the same number the handover page gets
  // for one. With K1 and K5 both at this person it is not clear which copy is meant, so the rows
  // are filtered by the holder's name and the choice is left open.
  EXPECT_EQ(page->gotoKeyHolderRowOf(key, person, "", "", 3), 2) << "two rows: no return starts";
  std::string name;
  DB->getDisplayText(name, person);
  EXPECT_EQ(page->holderSearch, name);
  EXPECT_EQ(page->holdingOfRow(page->holderRow)->guid, guidPerson);
  EXPECT_EQ(page->gotoKeyHolderRowOf(key, 0, "", "", 0), 2);
  EXPECT_TRUE(page->gotoKeyHolding(key, guidDefect));
  EXPECT_EQ(page->holdingOfRow(page->holderRow)->guid, guidDefect);
  EXPECT_FALSE(page->gotoKeyHolding(key, "nicht da"));
}

TEST_F(HoldersTest, HoldingWithoutGuidGetsOneAndStaysSelected) {
  // An old entry without GUID: the bunch's.
  std::string own = value(key, "own");
  // Cuts the GUID out of the stored text, so the entry reads back with an empty one. The row is
  // then looked up by its copy number K2, since rowOf needs a GUID to search for.
  const size_t at = own.find(guidBunch);
  ASSERT_NE(at, std::string::npos);
  own.erase(at, guidBunch.size());
  change([&] { DB->setValue(key, "own", own); });
  page->showKey(key);
  int32_t row = -1;
  for (int32_t r = 0; r < int32_t(page->holderRows.size()); ++r)
    if (page->holdingOfRow(r)->copyId == "K2") row = r;
  ASSERT_GE(row, 0);
  ASSERT_TRUE(page->holdingOfRow(row)->guid.empty());
  page->setHolderRow(row);
  // With true the holding gets a GUID if it has none, and the key's field is stored with it. Later
  // steps find a holding by its GUID, so it must have one before they start.
  TOwnerInfo *h = page->selectedHolding(true);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(h->guid.empty());
  EXPECT_EQ(h->copyId, "K2");
  EXPECT_EQ(page->holdingOfRow(page->holderRow), h);
  EXPECT_NE(value(key, "own").find(h->guid), std::string::npos) << "stored";
}

TEST_F(HoldersTest, RevokingADefectNeedsTheRightForDefects) {
  page->showKey(key);
  page->setHolderRow(rowOf(guidDefect));
  userAuth->values[rightDefectsAndOrders] = rightNo;
  page->NotDamaged1Click();
  EXPECT_TRUE(hooks.texts("question").empty());
  EXPECT_NE(value(key, "own").find(guidDefect), std::string::npos);
  userAuth->values[rightDefectsAndOrders] = rightYes;
  // The rights are swapped: the one for defects is given and the one for taking keys back is
  // withdrawn. The revocation still has to work, which shows that the first alone decides.
  userAuth->values[rightTakeKeysBack] = rightNo;
  hooks.answers = {mrYes};
  page->setHolderRow(rowOf(guidDefect));
  page->NotDamaged1Click();
  EXPECT_EQ(value(key, "own").find(guidDefect), std::string::npos) << "right 6 is not asked";
}

TEST_F(KeysPageTest, ShowKeyByIdRefusesWhileEditingAndClearsAHidingSearch) {
  // The list holds the key but not the bunch, and the search text stands for what hides it.
  // Showing the bunch therefore has to clear the search, or the page would show a record its list
  // does not contain.
  view.list = {key};
  view.search = "xyz";
  EXPECT_TRUE(page->showKeyById(bunch));
  EXPECT_EQ(view.search, "");
  ASSERT_TRUE(page->startEditing());
  EXPECT_FALSE(page->showKeyById(key));
  EXPECT_EQ(currentKeyId, bunch);
  page->KeyCancelBtnClick();
  EXPECT_TRUE(page->execCommandLetter('D')) << "always handled";
  EXPECT_FALSE(page->execCommandLetter('S'));
}

TEST_F(KeysPageTest, IssueAsksWhenNothingIsAvailable) {
  change([&] { DB->setValue(key, "cnt", "0"); });
  page->showKey(key);
  hooks.answers = {mrCancel};
  page->KeyTransferBtnClick();
  EXPECT_TRUE(hooks.saw(UnitVT100::phraseText(111).substr(0, 20)));
  // An empty count is not the same as 0. With 0 the page asks before it issues a copy; with
  // nothing entered it goes on without a question.
  change([&] { DB->setValue(key, "cnt", ""); });
  page->showKey(key);
  hooks.entries.clear();
  page->KeyTransferBtnClick();
  EXPECT_TRUE(hooks.texts("question").empty()) << "an empty count does not ask";
}

TEST_F(KeysPageTest, PrintSelectionsAndTitles) {
  view.list = {key, bunch};
  // The choices are, in order, the shown record, the records of the list and the keys of the shown
  // bunch. printSelection takes them by tag, here 11 for the list and 14 for the bunch.
  auto options = page->keyListOptions();
  ASSERT_EQ(options.size(), 3u);
  EXPECT_FALSE(options[0].enabled) << "no record shown";
  EXPECT_TRUE(options[1].chosen);
  EXPECT_EQ(page->printSelection(11)->count(), 2);
  change([&] { DB->link(bunch, key, 14, 4); });
  page->showKey(bunch);
  // The options are asked for again because they depend on the record shown: the vector above was
  // filled before the bunch was on the page. The third choice is open now that a bunch with a key
  // is shown.
  EXPECT_TRUE(page->keyListOptions()[2].enabled);
  ASSERT_EQ(page->printSelection(14)->count(), 1);
  EXPECT_EQ(page->printSelection(14)->get(0), key);
  EXPECT_EQ(page->holdersListCaption(), frameKeysPhrase(14) + " Bund");
  EXPECT_EQ(page->printTitle(11, " 2026-06-15"), className(4, true).text + " 2026-06-15");
}

}  // namespace

namespace {

// The handover page as the keys page reaches it: what it was asked to open.
class TRecordingTransferPage : public TFrameTransferPage {
 public:
  struct Call {
    int32_t action;
    int64_t key;
    THoldingValues values;
  };
  std::vector<Call> calls;
  // Notes what was asked for and opens nothing, so a test can read the action, the key and the
  // values that the keys page handed over.
  int32_t prepareTransfer(int32_t action, int64_t keyId, const THoldingValues &values) override {
    calls.push_back({action, keyId, values});
    return 1;
  }
  void resetTransfer(int32_t) override {}
  void closeIfKeyDeleted() override {}
  void createHelpBrowser() override {}
  bool hasHelpBrowser() const override { return false; }
  void showHelpFile(const std::string &) override {}
  std::string helpFileShown() const override { return std::string(); }
};

TEST_F(HoldersTest, HandoversStartOnTheHandoverPageFromTheHolding) {
  TRecordingTransferPage transfer;
  // The keys page reaches the handover page through this registration. It has to be withdrawn at
  // the end of the test, because the object is a local one and the registration would outlive it.
  ASSERT_TRUE(setPageFrame(tabTransfer, &transfer));
  page->showKey(key);
  page->KeyTransferBtnClick();
  ASSERT_EQ(transfer.calls.size(), 1u);
  EXPECT_EQ(transfer.calls[0].action, 2);
  EXPECT_EQ(transfer.calls[0].key, key);
  EXPECT_EQ(transfer.calls[0].values.cabinetId, cabinet) << "the key's only cabinet";
  EXPECT_EQ(transfer.calls[0].values.holderId, 0);

  // The numbers are those the handover page gets: 3 for a return, 5 for a loss and 6 for a found
  // copy, after the 2 for the issue above. With that first call these three make the four calls
  // counted below.
  const std::pair<std::string, int32_t> starts[] = {{guidBunch, 3}, {guidPerson, 5}, {guidLost, 6}};
  for (const auto &[guid, action] : starts) {
    page->setHolderRow(rowOf(guid));
    if (action == 3) page->startReturn();
    if (action == 5) page->startLoss();
    if (action == 6) page->startFind();
    ASSERT_FALSE(transfer.calls.empty());
    EXPECT_EQ(transfer.calls.back().action, action);
    EXPECT_EQ(transfer.calls.back().values.guid, guid);
  }
  EXPECT_EQ(transfer.calls.size(), 4u);
  userAuth->values[rightTakeKeysBack] = rightNo;
  page->setHolderRow(rowOf(guidPerson));
  page->startReturn();
  EXPECT_EQ(transfer.calls.size(), 4u) << "a return needs right 6";
  forgetPageFrame(&transfer);
}

}  // namespace

namespace {

// The desktop as the page reaches it: what it was asked to open.
class TRecordingShellWindow : public TShellWindow {
 public:
  std::vector<std::string> opened;
  bool openDocument(const std::string &target) override {
    opened.push_back(target);
    return true;
  }
};

TEST_F(HoldersTest, StoredReceiptOpensOnlyAsAPlainFileOfTheDocumentsFolder) {
  TRecordingShellWindow desktop;
  TShellWindow *previous = setShellWindow(&desktop);
  documentsPathSetting = folder + "Documents/";
  // Gives the person's first holding a receipt number by reading the whole list, changing one
  // entry and writing the list back as text. The other holdings are kept that way, and the page is
  // shown anew because it still has the former list.
  const auto holdingWithNumber = [&](const std::string &number) {
    change([&] {
      std::string own = value(key, "own");
      // The person's first holding gets the receipt number.
      std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(key, 0, true));
      for (int32_t i = 0; i < list->count(); ++i)
        if (list->entry(i)->guid == guidPerson) list->entry(i)->documentNumber = number;
      TOwnersInfoList::toText(list.get(), own);
      DB->setValue(key, "own", own);
    });
    page->showKey(key);
    page->setHolderRow(rowOf(guidPerson));
  };
  const std::filesystem::path year = std::filesystem::path(folder) / "Documents" / "2026";
  std::filesystem::create_directories(year);
  writeFileBytes(year / "2026-05-02 10.00 #0007.pdf", "%PDF");
  // The name fits number 0008 just as the file above fits 0007, but it is a link that leads out of
  // the documents folder. The page must treat it like number 0009, for which there is no file, and
  // show the same hint.
  std::filesystem::create_symlink("/etc/hostname", year / "2026-05-02 10.00 #0008.pdf");

  holdingWithNumber("0007");
  page->ShowReceipt1Click();
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_NE(desktop.opened[0].find("#0007.pdf"), std::string::npos);

  for (const char *number : {"0008", "0009"}) {
    hooks.entries.clear();
    holdingWithNumber(number);
    page->ShowReceipt1Click();
    EXPECT_EQ(desktop.opened.size(), 1u) << number << ": nothing more opened";
    EXPECT_TRUE(hooks.saw(getPhraseByIDCR(97))) << number;
  }
  documentsPathSetting.clear();
  setShellWindow(previous);
}

TEST_F(KeysPageTest, ListViewModeFollowsTheUser) {
  change([&] { currentUserId = named(1, "Clerk 2"); });
  // The second argument says whether the choice is stored for the user. The call with false
  // further down changes the page alone, which is why loading brings back 1 and not 0.
  page->setListViewMode(1, true, false);
  std::string stored;
  DB->getUserIniValue(stored, "KeyName");
  EXPECT_EQ(stored, "1");
  page->setListViewMode(0, false, false);
  page->loadListViewMode();
  EXPECT_EQ(page->listViewMode, 1) << "restored at the next login";
  // A stored value that is not a number falls back to mode 0 and does not leave the page in the
  // mode it had, which was 1.
  ASSERT_TRUE(DB->setIniValueLocked(currentUserId, "KeyName", "x"));
  page->loadListViewMode();
  EXPECT_EQ(page->listViewMode, 0);
  currentUserId = 0;
}

TEST_F(KeysPageTest, OwnCabinetsAndBunchesOnlyFiltersBothApply) {
  int64_t user = 0, own = 0, bunch2 = 0;
  change([&] {
    user = named(1, "Schrankwart");
    // With this field set the user is limited to keys and bunches in cabinets linked to that user.
    // The user therefore needs the link to the cabinet made below, or nothing would pass.
    DB->setValue(user, "saco", "1");
    own = named(8, "Eigener Schrank");
    DB->link(user, own, 1, 8);
    key2 = named(4, "Im eigenen");
    DB->link(key2, own, 4, 8);
    bunch2 = named(14, "Bund im eigenen");
    DB->link(bunch2, own, 14, 8);
  });
  currentUserId = user;
  EXPECT_TRUE(page->userHasOwnCabinetsFilter());
  struct Case {
    int64_t id;
    bool ownCabinets, bunchesOnly;
  };
  // The four records cover the combinations of the two filters: a key and a bunch outside the
  // user's cabinet, and a key and a bunch inside it. Each filter judges by itself, so a list using
  // both keeps bunch2 and drops the other three.
  for (const Case &c : {Case{key, false, false}, Case{key2, true, false}, Case{bunch, false, true},
                        Case{bunch2, true, true}}) {
    EXPECT_EQ(TFrameKeysCore::ownCabinetsFilter(c.id), c.ownCabinets) << c.id;
    EXPECT_EQ(TFrameKeysCore::onlyBunchesFilter(c.id), c.bunchesOnly) << c.id;
  }
  currentUserId = 0;
  EXPECT_FALSE(page->userHasOwnCabinetsFilter());
}


}  // namespace

namespace {

TEST_F(KeysPageTest, StoredTypeOutsideTheListShowsNoType) {
  // Text that is no number, a negative number and one beyond the list show as type 0, so the page
  // does not point at an entry that does not exist. The 9 shows that a high but valid type is
  // still accepted.
  for (const char *kt : {"12", "-1", "x", "0", "9"}) {
    change([&] { DB->setValue(key, "kt", kt); });
    page->showKey(key);
    EXPECT_EQ(page->editor.type, std::string(kt) == "9" ? 9 : 0) << kt;
  }
}

}  // namespace

namespace {

// A key deleted by a bulk run (or at another workstation) while the page
// shows it: the refresh after the run shows it no more, so its Edit,
// Delete and Issue are not offered, unless the list shows deleted entries.
TEST_F(KeysPageTest, ARefreshDropsAKeyDeletedMeanwhile) {
  for (bool deletedListed : {false, true}) {
    SCOPED_TRACE(deletedListed);
    int64_t spare = 0;
    change([&] { spare = named(4, deletedListed ? "Ersatz 2" : "Ersatz 1"); });
    page->showDeleted = deletedListed;
    page->showKey(spare);
    // The record is deleted directly in the store, so the page learns nothing of it until the
    // refresh. An ASSERT inside the lambda leaves just the lambda, but it still marks the test as
    // failed.
    change([&] { ASSERT_TRUE(DB->deactivateRecord(spare)); });
    page->refreshList();
    EXPECT_EQ(page->currentKeyId(), deletedListed ? spare : 0);
  }
}

TEST_F(KeysPageTest, DeletedKeyIsReactivatedWithTheRight) {
  int64_t spare = 0;
  change([&] { spare = named(4, "Ersatz"); });
  page->showKey(spare);
  hooks.answers = {mrYes};
  page->KeyKillBtnClick();
  ASSERT_FALSE(DB->isActive(spare));
  // The deletion has cleared the page, so the deleted key is shown again first: reactivating works
  // on the record shown.
  page->showKey(spare);
  userAuth->values[rightChangeKeys] = rightNo;
  page->ReactivateEntry1Click();
  EXPECT_FALSE(DB->isActive(spare));
  userAuth->values[rightChangeKeys] = rightYes;
  page->ReactivateEntry1Click();
  EXPECT_TRUE(DB->isActive(spare));
  EXPECT_TRUE(freeElsewhere(spare));
}

}  // namespace

namespace {

// The windows of the holding's details, the stock count and the barcode, as
// the handover windows install them: here they book what a person would type.
TEST_F(HoldersTest, DetailsStockCountAndBarcodeOpenTheirWindows) {
  // The three runners are shared function variables. The lambdas set below refer to local
  // variables of this test, so the former runners are put back at the end; a later call would
  // otherwise reach variables that are gone.
  const auto savedDetails = fristEdDialogRunner;
  const auto savedCount = stockCountDialogRunner;
  const auto savedBarcode = barcodeWindowRunner;
  int32_t detailsRuns = 0;
  // Plays the window: it books the new remark through the same function a real window would use
  // and returns OK only if that was saved. The run counter shows whether the window was opened at
  // all.
  fristEdDialogRunner = [&](const TOwnerInfo &holding, const TFristEdFields &) {
    ++detailsRuns;
    return saveKeyPossession(holding, holding.copyId, "", "neu") == fsSaved ? mrOk : mrCancel;
  };
  stockCountDialogRunner = [&](int64_t id, const TStockCountFields &) {
    return saveStockCount(id, "4", "gezählt") == scSaved ? mrOk : mrCancel;
  };
  std::vector<int64_t> barcodes;
  barcodeWindowRunner = [&](int64_t id) -> int64_t {
    barcodes.push_back(id);
    return 0;
  };

  page->showKey(key);
  page->setHolderRow(rowOf(guidPerson));
  userAuth->values[rightIssueKeys] = rightNo;
  page->Frist1Click();
  EXPECT_EQ(detailsRuns, 0) << "needs the right to issue";
  userAuth->values[rightIssueKeys] = rightYes;
  page->Frist1Click();
  EXPECT_EQ(detailsRuns, 1);
  EXPECT_EQ(entryOf(key, guidPerson)->remark, "neu");

  // The stock count starts an edit of the key to hold its lock, books the count of 4 through the
  // runner and ends the edit. The new count must be in the store and on the page, and the lock
  // must be gone.
  page->Inventur1Click();
  EXPECT_EQ(value(key, "cnt"), "4");
  EXPECT_EQ(page->editor.count, "4");
  EXPECT_EQ(keyEditState, 0) << "the edit it started is ended";
  EXPECT_TRUE(freeElsewhere(key));

  userAuth->values[rightChangeKeys] = rightNo;
  page->EditBarcode1Click();
  EXPECT_TRUE(barcodes.empty());
  userAuth->values[rightChangeKeys] = rightYes;
  page->EditBarcode1Click();
  EXPECT_EQ(barcodes, std::vector<int64_t>{key});

  fristEdDialogRunner = savedDetails;
  stockCountDialogRunner = savedCount;
  barcodeWindowRunner = savedBarcode;
}

}  // namespace

namespace {

// The print-or-export window as the person confirms it: the option with the
// wanted tag chosen (when it is enabled) and a spreadsheet written to the
// named file.
class TChoosingShell : public TDocumentsShell {
 public:
  // The tag of the option to choose. No option carries 0, so with that value the choice the window
  // opened with stays as it is.
  int32_t chooseTag = 0;
  std::string exportFile;
  int runs = 0;
  std::vector<TWhatOption> options;
  bool exportPreselected = false;
  bool fieldsShown = false;
  std::vector<std::string> shown;
  bool haveWindows() override { return true; }
  int runPrintSelect(TPrintSelectFrame &frame) override {
    ++runs;
    // What the window offers is copied before anything is changed. Tests can so check the
    // preselection, for example whether the spreadsheet was already ticked, although it is ticked
    // further down in any case.
    options = frame.whatOptions;
    fieldsShown = frame.fieldsVisible;
    exportPreselected = frame.excelChecked;
    for (size_t i = 0; i < frame.whatOptions.size(); ++i)
      if ((frame.whatOptions[i].tag & 0xFF) == chooseTag && frame.whatOptions[i].enabled)
        frame.checkWhatOption(static_cast<int32_t>(i));
    // Turns the run into an export without a PDF. The result is 1 if the window agrees to close
    // with these settings and 2 if it refuses, so a refused choice produces no file.
    frame.excelChecked = true;
    frame.pdfChecked = false;
    return frame.closeQuery(1) ? 1 : 2;
  }
  std::string proposed;  // the file the export's save dialog opened with
  bool exportSaveDialog(std::string &file) override {
    // The path the dialog was opened with is kept before it is replaced by the test's own file.
    // This is how a test learns which folder was proposed.
    proposed = file;
    file = exportFile;
    return true;
  }
  void showFileInExplorer(const std::string &file) override { shown.push_back(file); }
  bool openDocument(const std::string &) override { return true; }
};

// The documents side as the keys page reaches it: what it was asked to make.
class TRecordingReceipts : public TReceiptServices {
 public:
  struct Receipt {
    int64_t item;
    std::string guid;
    int32_t transfers;
    std::string transferGuid;
  };
  std::vector<Receipt> receipts;
  std::vector<std::pair<int64_t, bool>> overviews;  // person, with the held keys
  bool printOrderReceiptInfo(TObject *, std::string &, TDateTime &, TGUID &, int32_t &) override { return false; }
  // The caller hands over both objects, which the check of the two flags confirms. They are freed
  // when this function returns, so what a test wants to see later is copied into the Receipt. The
  // list of transfers may be null and then counts as 0.
  bool printEinzelquittung(TOwnerInfo *entry, bool ownEntry, TDoneTransfersList *done, bool ownTransfers) override {
    EXPECT_TRUE(ownEntry && ownTransfers);
    std::unique_ptr<TOwnerInfo> e(entry);
    std::unique_ptr<TDoneTransfersList> list(done);
    Receipt r{e->itemId, e->guid, list ? list->count() : 0, ""};
    if (list && list->count() > 0) r.transferGuid = guidToText(list->transfer(0)->guid);
    receipts.push_back(r);
    return true;
  }
  bool printHandoverProtocol(int64_t person, TDoneTransfersList *transfers, bool ownTransfers,
                             bool listHeldItems) override {
    if (ownTransfers) delete transfers;
    overviews.push_back({person, listHeldItems});
    return true;
  }
};

class KeysPrintTest : public HoldersTest {
 protected:
  void SetUp() override {
    HoldersTest::SetUp();
    // The shipped field definitions give the key list its columns.
    fields = std::make_unique<TShippedFieldsScope>(tempDir);
    shell.exportFile = tempPath("Liste.xlsx").string();
    setDocumentsShell(&shell);
  }
  // The shell and the receipt services are set by address, and the latter are local objects of the
  // single tests. Both are cleared here, before the field definitions and the base class are taken
  // down.
  void TearDown() override {
    setDocumentsShell(nullptr);
    receiptServices = nullptr;
    fields.reset();
    HoldersTest::TearDown();
  }
  std::unique_ptr<TShippedFieldsScope> fields;
  // The rows of the exported file, one text per row.
  std::vector<std::string> exportedRows() {
    // A file that cannot be read gives no rows. A test that expects a heading then fails on the
    // number of rows and does not reach into an empty list.
    TStringList lines;
    if (!readSpreadsheetToStrings(shell.exportFile, &lines)) return {};
    std::vector<std::string> out;
    for (int32_t i = 0; i < lines.Count(); ++i) out.push_back(lines.Strings(i));
    return out;
  }
  static bool rowHas(const std::string &row, const std::string &text) { return row.find(text) != std::string::npos; }
  TChoosingShell shell;
};

TEST_F(KeysPrintTest, KeyListExportsTheChosenRecords) {
  change([&] {
    key2 = named(4, "Nebeneingang");
    DB->link(bunch, key2, 14, 4);
  });
  view.list = {key, key2};
  struct Case {
    int32_t tag;
    int64_t shown;
    std::vector<std::string> names;  // the data rows, in order
  };
  // The bunch holds a copy of "Haupt" and carries "Nebeneingang".
  for (const Case &c : {Case{11, 0, {"Haupt", "Nebeneingang"}}, Case{10, key2, {"Nebeneingang"}},
                        Case{14, bunch, {"Haupt", "Nebeneingang"}}}) {
    // Removes the file of the case before. If this export wrote nothing, the old rows would
    // otherwise be read and could pass for the new ones.
    std::filesystem::remove(shell.exportFile);
    page->showKey(c.shown);
    shell.chooseTag = c.tag;
    hooks.entries.clear();
    page->printKeyList(false);
    EXPECT_TRUE(hooks.texts().empty()) << c.tag;
    const auto rows = exportedRows();
    ASSERT_EQ(rows.size(), c.names.size() + 1) << c.tag;
    EXPECT_FALSE(rowHas(rows[0], "Haupt")) << "a heading row first";
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_TRUE(rowHas(rows[i + 1], c.names[i])) << c.tag << " " << i;
    ASSERT_NE(page->keyListOrder, nullptr);
    EXPECT_EQ(page->keyListOrder->what, c.tag);
    EXPECT_EQ(page->keyListOrder->dsKind, 4);
    EXPECT_EQ(page->keyListOrder->transType, ttList);
    // The first value names what was printed: the bunch when its keys were chosen, otherwise just
    // the general word for keys.
    const std::string subtitle = page->keyListOrder->sampler()->values.Strings(0);
    EXPECT_EQ(subtitle, c.tag == 14 ? frameKeysPhrase(25) + " Bund" : termKeys().text) << c.tag;
    EXPECT_EQ(shell.shown.back(), shell.exportFile) << "the after-output step shows the file";
  }
  // Nothing shown: the shown-key option is off and the listed keys are chosen.
  page->showKey(0);
  shell.chooseTag = 0;
  page->printKeyList(true);
  ASSERT_EQ(shell.options.size(), 3u);
  EXPECT_FALSE(shell.options[0].enabled);
  EXPECT_TRUE(shell.options[1].checked);
  EXPECT_FALSE(shell.options[2].enabled) << "no bunch shown";
  EXPECT_TRUE(shell.exportPreselected) << "the main menu's export";
  EXPECT_TRUE(shell.fieldsShown) << "the key columns to choose from";
}

// The after-PDF window does not keep the page from printing again. Each
// window stays with its own document: "PDF löschen" in the first one,
// pressed after the second print, deletes the first document at once.
TEST_F(KeysPrintTest, APrintWhileTheAfterPdfWindowIsOpenLeavesTheWindowItsDocument) {
  copyShippedSystemFiles(tempDir / "program");
  TScriptedShell scripted;
  setDocumentsShell(&scripted);
  view.list = {key};
  page->showKey(key);
  expectEachAfterPdfWindowDeletesItsOwnDocument(scripted, [&] { page->printKeyList(false); });
}

TEST_F(KeysPrintTest, ListsNeedTheRightAndAnOpenStore) {
  userAuth->values[rightPrintAndExport] = rightNo;
  page->printKeyList(false);
  page->printHoldersList();
  EXPECT_EQ(shell.runs, 0);
  userAuth->values[rightPrintAndExport] = rightYes;
  // The flag is switched by hand while the store stays as it is, and it is set back before the
  // checks. Each of the two lists must give its own hint, hence the same text twice, and neither
  // may open the window.
  DB->isOpen = false;
  hooks.entries.clear();
  page->printKeyList(false);
  page->printHoldersList();
  DB->isOpen = true;
  EXPECT_EQ(shell.runs, 0);
  EXPECT_EQ(hooks.texts(), (std::vector<std::string>{UnitVT100::phraseText(152), UnitVT100::phraseText(152)}));
}

// The main menu's export of keys runs the same key list, the spreadsheet
// chosen beforehand, its file proposed in the data folder that the message
// before it names.
TEST_F(KeysPrintTest, MainMenuExportRunsTheKeyList) {
  // The menu command looks for the keys page among the registered frames, and the test also sets
  // the login flag for it. Both, like the data folder, are shared state and are put back before
  // the checks.
  ASSERT_TRUE(setPageFrame(tabKeys, page.get()));
  const bool wasLoggedIn = loggedIn;
  loggedIn = true;
  view.list = {key};
  shell.chooseTag = 11;
  hooks.entries.clear();
  const std::string dataFolderBefore = getPgmSet().dataFolder;
  const std::string dataFolder = (tempDir / "Data").string() + "/";
  getPgmSet().dataFolder = dataFolder;
  EXPECT_TRUE(runMenuCommand(mcExportKeys1));
  getPgmSet().dataFolder = dataFolderBefore;
  loggedIn = wasLoggedIn;
  forgetPageFrame(page.get());
  EXPECT_EQ(shell.runs, 1);
  EXPECT_TRUE(shell.exportPreselected);
  EXPECT_EQ(exportedRows().size(), 2u);
  EXPECT_EQ(shell.proposed, dataFolder);
  ASSERT_FALSE(hooks.texts().empty());
  EXPECT_EQ(hooks.texts().front(), getPhraseByIDCR(4) + "\r" + dataFolder);
}

// A bunch without keys makes no document and says so once.
TEST_F(KeysPrintTest, EmptyBunchGivesOnePrintMessage) {
  int64_t empty = 0;
  change([&] { empty = named(14, "Leerer Bund"); });
  page->showKey(empty);
  shell.chooseTag = 14;
  // The number of status entries before the run. The last entry counts as this run's error only
  // because the number has grown since.
  const int32_t logged = globalStatusList->count();
  page->printKeyList(false);
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{UnitVT100::phraseText(29)});
  EXPECT_FALSE(std::filesystem::exists(shell.exportFile));
  EXPECT_TRUE(shell.shown.empty()) << "no after-output step";
  ASSERT_GT(globalStatusList->count(), logged);
  EXPECT_EQ(globalStatusList->get(globalStatusList->count() - 1)->message, "Err #54v1");
}

TEST_F(KeysPrintTest, HoldersListIsTheGridAsFiltered) {
  page->showKey(key);
  // The search matches copy K5 alone, though the key has five holdings. The list printed must
  // follow the rows on the page and not the key's stored holdings.
  page->setHolderSearch("k5");
  ASSERT_EQ(page->holderRows.size(), 1u);
  shell.chooseTag = 12;
  page->printHoldersList();
  ASSERT_EQ(shell.options.size(), 1u);
  EXPECT_EQ(shell.options[0].caption, frameKeysPhrase(14) + " Haupt");
  EXPECT_TRUE(shell.options[0].enabled);
  EXPECT_FALSE(shell.fieldsShown) << "the grid's columns are printed, there are none to choose";
  const auto rows = exportedRows();
  ASSERT_EQ(rows.size(), 2u) << "the heading and the one row the search leaves";
  EXPECT_TRUE(rowHas(rows[0], UnitVT100::phraseText(114)));
  EXPECT_TRUE(rowHas(rows[1], "Anna"));
  EXPECT_TRUE(rowHas(rows[1], "K5"));
  ASSERT_NE(page->holdersListOrder, nullptr);
  EXPECT_EQ(page->holdersListOrder->dsKind, 5);
  EXPECT_EQ(page->holdersListOrder->sampler()->title.rfind(translateText("Besitzer-Liste", lngGerman).text, 0), 0u);
  EXPECT_EQ(page->holdersTable()->title, frameKeysPhrase1(9, "Haupt"));

  // The key gone from the page before the output: the one hint, no document.
  std::filesystem::remove(shell.exportFile);
  hooks.entries.clear();
  // The finished order is run once more directly, without the window, after the key has left the
  // page. The output has to check for a shown key itself and end with an error before it creates
  // the file.
  page->holdersListOrder->what = 12;
  currentKeyId = 0;
  EXPECT_EQ(page->runPrintOrder(page->holdersListOrder.get()), rErr);
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{frameKeysPhrase(8)});
  EXPECT_FALSE(std::filesystem::exists(shell.exportFile));
}

TEST_F(KeysPrintTest, ReceiptOfTheSelectedHolding) {
  TRecordingReceipts receipts;
  receiptServices = &receipts;
  // No key shown, then no holding chosen: a hint each, nothing printed.
  page->PrintEinzelquittungsMenuClick();
  EXPECT_TRUE(hooks.saw(translateText("Bitte wählen Sie erst einen Schlüssel.", lngGerman).text));
  page->showKey(key);
  // With the key shown but no row selected the hint is a different one, about the holding. Both
  // conditions are checked before anything reaches the receipt services.
  page->setHolderRow(-1);
  hooks.entries.clear();
  page->PrintEinzelquittungsMenuClick();
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{getPhraseByIDCR(55)});
  EXPECT_TRUE(receipts.receipts.empty());

  page->setHolderRow(rowOf(guidPerson));
  page->PrintEinzelquittungsMenuClick();
  ASSERT_EQ(receipts.receipts.size(), 1u);
  EXPECT_EQ(receipts.receipts[0].item, key);
  EXPECT_EQ(receipts.receipts[0].guid, guidPerson);
  // The receipt is built from a done transfer, so the page makes a list with a single one out of
  // the selected holding and gives it the holding's GUID.
  EXPECT_EQ(receipts.receipts[0].transfers, 1);
  EXPECT_EQ(receipts.receipts[0].transferGuid, guidPerson) << "the done transfer names the holding";

  // No stored receipt: "Quittung/Beleg anzeigen" offers a new one.
  hooks.entries.clear();
  // This holding has no receipt number yet, so the page offers to make a receipt and does not
  // report a file that cannot be found. Cancel leaves the count at 1, Yes brings it to 2.
  hooks.answers = {mrCancel};
  page->ShowReceipt1Click();
  EXPECT_EQ(hooks.texts("question").size(), 1u);
  EXPECT_TRUE(hooks.saw(UnitVT100::phraseText(153)));
  EXPECT_EQ(receipts.receipts.size(), 1u);
  hooks.answers = {mrYes};
  page->ShowReceipt1Click();
  EXPECT_EQ(receipts.receipts.size(), 2u);
}

// A stored receipt is found whether its file ends with the number or is
// named as the program keeps a receipt (number and GUID, in the year
// folder of the receipt's date).
TEST_F(KeysPrintTest, NewReceiptAsksWhenOneIsStored) {
  // In the first case the number at the end of the file name is enough. In the second the name
  // ends with the GUID, so the holding also carries the GUID and the date; that date leads to the
  // folder 2027, not 2026.
  const struct {
    const char *what;
    std::string pdfGuid, pdfDate, file;
  } cases[] = {
      {"ending with its number", "", "", "2026/2026-05-02 10.00 #0007.pdf"},
      {"kept by the program", "{6578CEF2-F7D1-4E0A-BBDC-2FCFB30AC206}", "2027-01-04",
       "2027/2027-01-04 10.00 #0007 {6578CEF2-F7D1-4E0A-BBDC-2FCFB30AC206}.pdf"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TRecordingReceipts receipts;
    receiptServices = &receipts;
    hooks.entries.clear();
    documentsPathSetting = folder + "Documents/";
    change([&] {
      std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(key, 0, true));
      for (int32_t i = 0; i < list->count(); ++i)
        if (list->entry(i)->guid == guidPerson) {
          list->entry(i)->documentNumber = "0007";
          list->entry(i)->pdfGuid = c.pdfGuid;
          list->entry(i)->pdfDate = c.pdfDate;
        }
      std::string own;
      TOwnersInfoList::toText(list.get(), own);
      DB->setValue(key, "own", own);
    });
    const std::filesystem::path documents = std::filesystem::path(folder) / "Documents";
    // Clears the folder so that the file of the first case, which has the same number, cannot be
    // found in the second.
    std::filesystem::remove_all(documents);
    std::filesystem::create_directories((documents / c.file).parent_path());
    writeFileBytes(documents / c.file, "%PDF");
    page->showKey(key);
    page->setHolderRow(rowOf(guidPerson));
    // The question comes for both clicks because a receipt is already stored. No makes nothing,
    // Yes makes one, so two questions stand against one receipt.
    for (const int answer : {mrNo, mrYes}) {
      hooks.answers = {answer};
      page->PrintReceipt1Click();
    }
    EXPECT_EQ(hooks.texts("question").size(), 2u);
    EXPECT_TRUE(hooks.saw(getPhraseByIDCR(90)));
    EXPECT_EQ(receipts.receipts.size(), 1u) << "only after Yes";
    documentsPathSetting.clear();
  }
}

TEST_F(KeysPrintTest, LoanOverviewOnlyForAPersonsHolding) {
  TRecordingReceipts receipts;
  receiptServices = &receipts;
  page->showKey(key);
  // The damaged copy has no holder and the bunch is not a person, so these two clicks add nothing.
  // The calls that remain stand in the order of the clicks, and both ask for the list of held
  // keys.
  for (const std::string &guid : {guidDefect, guidBunch, guidPerson, guidLost}) {
    page->setHolderRow(rowOf(guid));
    page->PrintLendControl1Click();
  }
  const std::vector<std::pair<int64_t, bool>> expected{{person, true}, {person2, true}};
  EXPECT_EQ(receipts.overviews, expected) << "the person's, and the person who lost the copy";
}

}  // namespace

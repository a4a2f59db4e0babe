// Moving records between locking systems, keys into a cabinet, and mass
// renaming.
#include <gtest/gtest.h>

#include <functional>

#include "base/LngUnit.h"
#include "data/StockCountUnit.h"
#include "tools/BulkRunUnit.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/CabinetToolFormUnit.h"
#include "tools/KsToolFormUnit.h"
#include "tools/RenameFormUnit.h"

namespace {

// Runs the record tools against a test database and checks both what they return and what they
// leave stored. A fixture test creates its records inside change, queues in hooks.answers the
// replies the tool's questions will get, calls the tool, then reads fields and links back. The
// answers have to be queued before the call that asks for them. In these tests a tool returns -1
// when it was refused or cancelled, and otherwise the number of records it changed, so 0 means
// that it ran and found nothing to change.
class ToolFormsTest : public ToolsDataTest {};

// The closing note of the locking-system tools counts in the language in
// force; English says one record in the singular.
TEST(RecordsChangedTextTest, TheCountReadsAsTheLanguageSaysIt) {
  TLngEnvironment lng;
  // This must come before the global is swapped: a failed ASSERT leaves the test at once and would
  // skip the restore at the end.
  ASSERT_NE(lng.loadLngFile(fixturePath("../../resources/System/Languages/Vaultra.lng").string(), false), nullptr);
  TLngEnvironment *saved = lngEnvironment;
  // The global now points at a local object, so it has to be set back before lng goes out of
  // scope. The loop uses EXPECT, which does not return on failure, so the restore is still
  // reached.
  lngEnvironment = &lng;
  const struct {
    uint8_t language;
    int64_t count;
    const char *text;
  } cases[] = {
      {lngEnglish, 1, "1 record was changed."},
      {lngEnglish, 3, "3 records were changed."},
      {lngEnglish, 0, "0 records were changed."},
      {lngGerman, 3, "3 Datensätze wurde geändert."},
  };
  for (const auto &c : cases) {
    lng.setLanguage(c.language, lngEnglish);
    // The language is a uint8_t, which a stream would print as a character; the cast makes it a
    // readable number.
    EXPECT_EQ(recordsChangedText(c.count), c.text) << int(c.language) << " " << c.count;
  }
  lngEnvironment = saved;
}

TEST_F(ToolFormsTest, MovingBetweenLockingSystems) {
  int64_t house = 0, own = 0, door = 0, k = 0, none = 0, other = 0;
  change([&](TMiniDB &db) {
    house = named(2, "H");
    db.setValue(house, "ks", "1");
    // "1001" begins and ends with the "1" that is moved below. It must stay as it is, which shows
    // that the whole value is compared and not a part of it.
    own = named(2, "Own");
    db.setValue(own, "ks", "1001");
    door = named(3, "D");
    db.setValue(door, "ks", "1");
    k = named(4, "K");
    db.setValue(k, "ks", "1");
    none = named(6, "Z");
    other = named(4, "Other");
    db.setValue(other, "ks", "2");
  });
  EXPECT_EQ(changeKeysystemOfRecords(0, 0), -1);
  EXPECT_TRUE(hooks.entries.empty());  // equal systems: nothing asked, nothing shown
  hooks.answers = {mrYes};
  // House, door and key carry "1", which makes 3; the record class plays no part in the choice.
  EXPECT_EQ(changeKeysystemOfRecords(1, 3), 3);
  // Joined in the order house, door, k, other: three moved records give "333", and the untouched
  // one adds its "2".
  EXPECT_EQ(value(house, "ks") + value(door, "ks") + value(k, "ks") + value(other, "ks"), "3332");
  EXPECT_EQ(value(own, "ks"), "1001");
  EXPECT_TRUE(hooks.saw("3 Datensätze wurde geändert."));
  hooks.answers = {mrYes};
  EXPECT_EQ(changeKeysystemOfRecords(0, 2), 1);  // "-": the cylinder without system
  EXPECT_EQ(value(none, "ks"), "2");
  hooks.answers = {mrYes};
  // Two records are in system 2 by now: the key that started there and the cylinder moved there by
  // the call before.
  EXPECT_EQ(changeKeysystemOfRecords(2, 0), 2);  // target "-" removes the system
  EXPECT_EQ(value(other, "ks"), "");
  hooks.answers = {mrYes};
  EXPECT_EQ(changeKeysystemOfRecords(9, 1), 0);
  EXPECT_TRUE(hooks.saw("kein Datensatz mit der alten Anlage"));

  // The move takes the same locks as every mass change.
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    ASSERT_TRUE(db.lockRecordForEdit(door, false, token, false));
    // The file lock is given back but the record lock on the door stays, so that lock alone is
    // what stops the move below.
    db.unlockDatabaseFile(token);
  });
  hooks.answers = {mrYes};
  // One locked record refuses the whole move with -1, although two more records are in system 3.
  EXPECT_EQ(changeKeysystemOfRecords(3, 1), -1);
  EXPECT_EQ(value(door, "ks"), "3");
}

TEST_F(ToolFormsTest, KeysIntoACabinet) {
  int64_t cab = 0, cab2 = 0, loose = 0, placed = 0, inactive = 0, foreign = 0;
  change([&](TMiniDB &db) {
    cab = named(8, "S1");
    cab2 = named(8, "S2");
    loose = named(4, "Loose");
    placed = named(4, "Placed");
    inactive = named(4, "Old");
    foreign = named(4, "Foreign");
    for (int64_t k : {loose, placed, inactive}) db.setValue(k, "ks", "4");
    db.setValue(foreign, "ks", "5");
    // The last two arguments are the record classes of the linked pair, 4 for the key and 8 for
    // the cabinet.
    db.link(placed, cab2, 4, 8);
  });
  change([&](TMiniDB &db) { db.deactivateRecord(inactive); });
  hooks.answers = {mrYes};
  // With true, keys that already lie in a cabinet are left alone: the loose and the inactive key
  // make 2, and the placed one stays in the second cabinet. Being inactive does not exclude a key.
  EXPECT_EQ(assignKeysOfSystemToCabinet(4, cab, true), 2);
  EXPECT_EQ(linked(loose, 8), std::vector<int64_t>{cab});
  EXPECT_EQ(linked(inactive, 8), std::vector<int64_t>{cab});
  EXPECT_EQ(linked(placed, 8), std::vector<int64_t>{cab2});
  EXPECT_TRUE(linked(foreign, 8).empty());
  hooks.answers = {mrYes};
  // With false, keys already in a cabinet are handled too, so all three keys of system 4 count.
  EXPECT_EQ(assignKeysOfSystemToCabinet(4, 0, false), 3);  // "-" takes them out
  EXPECT_TRUE(linked(placed, 8).empty());
  EXPECT_TRUE(linked(loose, 8).empty());
}

// A key in two cabinets that the tool puts into one of them keeps its hooks
// and counts in that one, whichever of the two it was linked to first. Only
// the first cabinet is replaced: a key already there keeps its other one.
TEST_F(ToolFormsTest, AKeyInTwoCabinetsKeepsItsHooksAndCountsInTheChosenOne) {
  for (const bool chosenFirst : {true, false}) {
    int64_t chosen = 0, other = 0, k = 0;
    change([&](TMiniDB &db) {
      chosen = named(8, chosenFirst ? "Chosen first" : "Chosen second");
      other = named(8, chosenFirst ? "Other second" : "Other first");
      k = named(4, chosenFirst ? "K first" : "K second");
      db.setValue(k, "ks", "6");
      // The order of the two link calls is what the rounds differ in, as it decides which cabinet
      // is the key's first.
      if (chosenFirst) db.link(k, chosen, 4, 8);
      db.link(k, other, 4, 8);
      if (!chosenFirst) db.link(k, chosen, 4, 8);
      db.setLinkValue(k, chosen, "po", "A3");
      db.setLinkValue(k, chosen, "ct", "3");
      db.setLinkValue(k, other, "ct", "2");
    });
    hooks.answers = {mrYes};
    EXPECT_EQ(assignKeysOfSystemToCabinet(6, chosen, false), 1) << chosenFirst;
    // If the chosen cabinet is first, it replaces itself and the other link stays. If the other is
    // first, it gives way to the chosen one, which the key already had, so a single link remains.
    const std::vector<int64_t> expected = chosenFirst ? std::vector<int64_t>{chosen, other} : std::vector<int64_t>{chosen};
    EXPECT_EQ(linked(k, 8), expected) << chosenFirst;
    EXPECT_EQ(linked(other, 4).empty(), !chosenFirst) << chosenFirst;
    std::string po, ct;
    DB->getLinkValue(po, k, chosen, "po");
    DB->getLinkValue(ct, k, chosen, "ct");
    // The count "2" stored for the other cabinet must not overwrite the "3" of the chosen one.
    EXPECT_EQ(po + " " + ct, "A3 3") << chosenFirst;
    // Takes the key out of system 6; otherwise the next round would find two keys and not the
    // expected 1.
    change([&](TMiniDB &db) { db.setValue(k, "ks", ""); });
  }
}

// The older hook text "cabpos" names a hook of the one cabinet a key lies
// in: a key the tool moves elsewhere must not show it as its hook there.
TEST_F(ToolFormsTest, AKeyMovedToAnotherCabinetLeavesItsOldHookBehind) {
  struct Case {
    const char *name;
    bool inChosen, inOther, chooseNone;
    // hookInChosen is what the lookup reports for the chosen cabinet, cabpos the text left in the
    // field. They differ for a key in two cabinets: the text "12" is kept but not reported, since
    // it can't be tied to one of them.
    const char *hookInChosen, *cabpos;
  };
  const Case cases[] = {
      {"from the other cabinet", false, true, false, "", ""},
      {"already first of two", true, true, false, "", "12"},
      {"from no cabinet", false, false, false, "", ""},
      {"already only there", true, false, false, "12", "12"},
      {"out of its cabinet", false, true, true, "", ""},
  };
  for (const Case &c : cases) {
    int64_t chosen = 0, other = 0, k = 0;
    change([&](TMiniDB &db) {
      chosen = named(8, std::string("Chosen ") + c.name);
      other = named(8, std::string("Other ") + c.name);
      k = named(4, c.name);
      db.setValue(k, "ks", "6");
      db.setValue(k, "cabpos", "12");
      if (c.inChosen) db.link(k, chosen, 4, 8);
      if (c.inOther) db.link(k, other, 4, 8);
    });
    hooks.answers = {mrYes};
    // The count is 1 in every row, even where the key already lies in the chosen cabinet alone.
    EXPECT_EQ(assignKeysOfSystemToCabinet(6, c.chooseNone ? 0 : chosen, false), 1) << c.name;
    std::string hook;
    hookNumbersInCabinet(hook, k, chosen);
    EXPECT_EQ(hook, c.hookInChosen) << c.name;
    EXPECT_EQ(value(k, "cabpos"), c.cabpos) << c.name;
    change([&](TMiniDB &db) { db.setValue(k, "ks", ""); });
  }
}

TEST_F(ToolFormsTest, RenamingRules) {
  struct Case {
    const char *name, *expected;
  };
  // An empty result means that the name is left as it is: it has a comma already, has no space, or
  // has nothing before or after the first space. Otherwise the split is at the first space, so
  // "Hans Peter Müller" keeps "Peter Müller" together.
  for (const Case &c : {Case{"Müller, Hans", ""}, Case{"Hans", ""}, Case{" Hans Müller", ""}, Case{"Hans ", ""},
                        Case{"Hans  ", ""}, Case{"Hans Müller", "Müller, Hans"},
                        Case{"Hans Peter Müller", "Peter Müller, Hans"}})
    EXPECT_EQ(personNameLastFirst(c.name), c.expected) << c.name;
  EXPECT_EQ(keyNameByLockNumber("A7", "Haupteingang", 2), "Haupteingang A7");
  EXPECT_EQ(keyNameByLockNumber("A7", "Haupteingang", 1), "A7 Haupteingang");
  EXPECT_EQ(keyNameByLockNumber("A7", "Haupteingang", 0), "A7");
  // The space before the word goes as well, so no trailing blank is left.
  EXPECT_EQ(nameCutAtWord("Tür 1 (alt)", "("), "Tür 1");
  EXPECT_EQ(nameCutAtWord("(alt)", "("), "");

  int64_t person = 0, cyl = 0, k = 0, door = 0, door2 = 0;
  change([&](TMiniDB &db) {
    person = named(5, "Hans Müller");
    cyl = named(6, "Z");
    db.setValue(cyl, "n2", "zweit");
    db.setValue(cyl, "k603", "12");
    db.setValue(cyl, "len", "30/35");
    k = named(4, "Haupteingang");
    // The blanks around the number are dropped before the name is built, giving "Haupteingang A7".
    db.setValue(k, "k603", " A7 ");
    door = named(3, "Tür 1 (alt)");
    door2 = named(3, "(alt) Tür");
  });
  hooks.answers = {mrYes, mrYes, mrYes};
  EXPECT_EQ(renamePersonsLastFirst(false), 1);
  EXPECT_EQ(renameCylindersByLockNumber(false), 1);
  EXPECT_EQ(renameKeysByLockNumber(2, false), 1);
  EXPECT_EQ(value(person, "n"), "Müller, Hans");
  // Number and length are joined with two spaces, and the second name is emptied.
  EXPECT_EQ(value(cyl, "n") + "|" + value(cyl, "n2"), "12  30/35|");
  EXPECT_EQ(value(k, "n"), "Haupteingang A7");
  TItemList listed;
  listed.add(door);
  listed.add(door2);
  listed.add(door);
  // The door is listed twice but counts once. The other record would be left with an empty name,
  // so it is skipped and keeps its own.
  EXPECT_EQ(cutNamesAtWord(&listed, "(", 3), 1);
  EXPECT_EQ(value(door, "n"), "Tür 1");
  EXPECT_EQ(value(door2, "n"), "(alt) Tür");
  EXPECT_EQ(cutNamesAtWord(&listed, "", 3), -1);
  userAuth->values[rightChangeDoors] = rightNo;
  EXPECT_EQ(cutNamesAtWord(&listed, "T", 3), -1);
  hooks.answers = {mrCancel};
  EXPECT_EQ(renamePersonsLastFirst(false), -1);
}

// A record that already bears the name it would get is not renamed: the
// count (which decides whether the window closes with OK and is shown
// when cancelled) tells only the records that changed.
TEST_F(ToolFormsTest, RenamingToTheSameNameCountsNothing) {
  int64_t key = 0, keyToRename = 0, cyl = 0, cylWithSecond = 0;
  change([&](TMiniDB &db) {
    key = named(4, "A7");
    db.setValue(key, "k603", "A7");
    keyToRename = named(4, "Haupt");
    db.setValue(keyToRename, "k603", "B2");
    cyl = named(6, "12  30/35");
    db.setValue(cyl, "k603", "12");
    db.setValue(cyl, "len", "30/35");
    // The name already equals the number here, but the second name still has to be cleared, so
    // this record is the one the first cylinder run counts.
    cylWithSecond = named(6, "13");
    db.setValue(cylWithSecond, "k603", "13");
    db.setValue(cylWithSecond, "n2", "zweit");
  });
  struct Case {
    const char *what;
    std::function<int32_t()> run;
    int32_t first, second;
  } cases[] = {
      {"keys", [] { return renameKeysByLockNumber(0, true); }, 1, 0},
      {"cylinders", [] { return renameCylindersByLockNumber(true); }, 1, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.run(), c.first) << c.what;
    // The same call again finds every name in its final form and must return 0.
    EXPECT_EQ(c.run(), c.second) << c.what;
  }
  EXPECT_EQ(value(key, "n"), "A7");
  EXPECT_EQ(value(keyToRename, "n"), "B2");
  EXPECT_EQ(value(cyl, "n"), "12  30/35");
  EXPECT_EQ(value(cylWithSecond, "n") + "|" + value(cylWithSecond, "n2"), "13|");
}

// The cut of the listed names needs the edit right that the page of the
// records checks itself, and nothing else.
TEST_F(ToolFormsTest, CuttingListedNamesNeedsTheEditRightOfThePage) {
  struct Case {
    uint8_t recordClass;
    int32_t right;
  };
  // Cylinders (6) and cabinets (8) have no right of their own here; both depend on the one for
  // buildings.
  for (const Case &c : {Case{5, rightChangePersons}, Case{4, rightChangeKeys}, Case{3, rightChangeDoors},
                        Case{6, rightChangeBuildings}, Case{8, rightChangeBuildings}}) {
    SCOPED_TRACE(int(c.recordClass));
    int64_t id = 0;
    change([&](TMiniDB &) { id = named(c.recordClass, "Eintrag " + std::to_string(c.recordClass) + " (alt)"); });
    TItemList listed;
    listed.add(id);
    // First every right but the page's own is granted and the cut must fail, then that right alone
    // is granted and it must work. The refused call must leave the name whole, or the second could
    // not count 1.
    userAuth->setAll(rightYes);
    userAuth->values[c.right] = rightNo;
    EXPECT_EQ(cutNamesAtWord(&listed, " (", c.recordClass), -1);
    EXPECT_EQ(value(id, "n"), "Eintrag " + std::to_string(c.recordClass) + " (alt)");
    userAuth->setAll(rightNo);
    userAuth->values[c.right] = rightYes;
    EXPECT_EQ(cutNamesAtWord(&listed, " (", c.recordClass), 1);
    EXPECT_EQ(value(id, "n"), "Eintrag " + std::to_string(c.recordClass));
  }
}

}  // namespace

/*
 * Checks how texts are normalised for comparison and how records are found by name, number, length
 * and building, together with the remark and value-list routines on the same records. The first
 * two tests call text functions alone; the record tests fill the global DB through the fixture's
 * make() and link() and then query it. A lookup returns a record id, or 0 when nothing matches,
 * and several take an id to leave out, which lets a caller look for a second match. Where two
 * workstations matter, a further TMiniDB on the same folder plays the other one.
 */
#include "data/RecordLookupUnit.h"

#include "base/DateUnit.h"
#include "base/SLUnit.h"
#include "tests/data/CoreDataFixture.h"

namespace {

using V = std::vector<int64_t>;
using RecordLookupTest = CoreDataTest;

// Outer blanks go, inner runs of blanks shrink to one and letters become upper case beyond ASCII
// too. A tab is not treated as a blank, so it survives inside the name.
TEST(RecordLookupText, NormalisedNames) {
  struct Case {
    const char *text, *normal;
  } cases[] = {{"  haus   nord ", "HAUS NORD"}, {"tür\t1", "TÜR\t1"}, {"", ""}, {"   ", ""}, {"a  b  c", "A B C"}};
  std::string out;
  for (const Case &c : cases) {
    normalizeNameForCompare(out, c.text);
    EXPECT_EQ(out, c.normal) << c.text;
  }
}

TEST(RecordLookupText, BrTextsIdListsAndReplacing) {
  struct Br {
    const char *text;
    bool drop;
    const char *result;
    const char *lines;
  } brs[] = {{"a<br>b<BR>", false, "a,b", "a\nb"},
             {"a<BR><BR>  ", true, "a", "a"},
             {"a<BR><BR>  ", false, "a,,\"  \"", "a\n\n  "},
             {"<Br>", true, "", ""},
             {"", false, "", ""},
             {"eins, zwei<bR>drei", false, "\"eins, zwei\",drei", "eins, zwei\ndrei"},
             {"Vertretung für \"Abt. 3\"", false, "\"Vertretung für \"\"Abt. 3\"\"\"", "Vertretung für \"Abt. 3\""}};
  std::string out;
  // The drop flag strips what is empty at the end: "a<BR><BR>  " gives just "a" with it, but three
  // lines (a, an empty one, two blanks) without it. The break tag is matched in any letter case,
  // and a piece that holds a comma, blank or quote is quoted in the comma text only.
  for (const Br &c : brs) {
    brTextToCommaText(out, c.text, c.drop);
    EXPECT_EQ(out, c.result) << c.text;
    brTextToLines(out, c.text, c.drop);
    EXPECT_EQ(out, c.lines) << c.text;
  }

  struct Ids {
    const char *text;
    V ids;
  } lists[] = {{"3;x;0;12;", {3, 12}}, {"", {}}, {"-4;+5;7", {5, 7}}, {";;9", {9}}};
  TItemList list;
  for (const Ids &c : lists) {
    // The leftover 77 proves that parsing replaces the list's content instead of appending. Pieces
    // that are no number, zero or negative are skipped, while "+5" counts as 5.
    list.add(77);
    parseIdList(c.text, &list);
    EXPECT_EQ(CoreDataTest::ids(&list), c.ids) << c.text;
    EXPECT_EQ(list.capacity(), list.count());
  }

  struct Replace {
    const char *text, *search, *replacement, *result;
  } replaces[] = {{"abab", "ab", "xaby", "abab"},   // the replacement holds the search text
                  {"aabb", "ab", "", ""},           // searched again from the start
                  {"a.b.c", ".", "/", "a/b/c"},
                  {"abc", "", "x", "abc"},
                  {"xxxx", "xx", "x", "x"}};
  // Replacing repeats until the search text is gone: "aabb" loses its inner "ab", which leaves a
  // new "ab" that goes too, and "xxxx" shrinks over "xxx" and "xx" to "x". That would never end if
  // the replacement held the search text, so such a call leaves the text as it is, as does an
  // empty search text.
  for (const Replace &c : replaces) {
    std::string text = c.text;
    replaceAllText(text, c.search, c.replacement);
    EXPECT_EQ(text, c.result) << c.text << " " << c.search;
  }

  std::u16string safe;
  // The blank vanishes, while the slash and the colon each turn into a dot. Of the three
  // characters between é and z only two leave a dot.
  safeNameCharacters(safe, u"Tür 1/2:\u00e9\x7f\t?z");
  EXPECT_EQ(safe, u"Tür1.2.\u00e9..z");
  EXPECT_TRUE(canTransferItem(5));
}

TEST_F(RecordLookupTest, DateTimeTexts) {
  setDateOrderFromFormat("dd.mm.yyyy");
  struct Case {
    const char *text, *result;
  } cases[] = {{"3.4.2026", "03.04.2026"},
               {"3.4.2026 7:05", "03.04.2026 07:05"},
               {"3.4.2026 7:5", "3.4.2026 7:5"},  // minutes need two digits
               {"3.4.2026 abends", "3.4.2026 abends"},
               {"kein Datum 7:05", "kein Datum 7:05"},
               {"3.4.2026   ", "03.04.2026"}};
  std::string out;
  // A text that does not parse as a whole comes back unchanged, so free text in a date field is
  // not damaged.
  for (const Case &c : cases) {
    normalizeDateTimeText(out, c.text);
    EXPECT_EQ(out, c.result) << c.text;
  }
  setDateOrderFromFormat("yyyy-mm-dd");
  env.localNow = encodeDateTime(2026, 5, 14, 10, 30, 15, 0);
  env.utcOffsetHours = 2;
  // Local 10:30:15 at two hours ahead of UTC is 08:30:15, which is 30615 seconds.
  EXPECT_EQ(secondsOfDayUtc(), 8 * 3600 + 30 * 60 + 15);
}

TEST_F(RecordLookupTest, NameLookupsFollowTheirOwnNormalisation) {
  const int64_t building = make(2, {{"n", "Haus Nord"}});
  // The second name becomes part of the display text in square brackets, so this record is found
  // as "haus [süd]".
  const int64_t other = make(2, {{"n", "Haus"}, {"n2", "Süd"}});
  EXPECT_EQ(findBuildingByName(" haus nord "), building);
  EXPECT_EQ(findBuildingByName("haus   nord"), 0);  // inner blanks are not reduced
  EXPECT_EQ(findBuildingByName("haus [süd]"), other);
  EXPECT_EQ(findBuildingByName("   "), 0);
  EXPECT_EQ(findItemByDisplayName("  haus   NORD ", 2, 0), building);
  // The only match is the id to leave out, so nothing is found.
  EXPECT_EQ(findItemByDisplayName("haus nord", 2, building), 0);
  EXPECT_EQ(findItemByDisplayName("  ", 2, 0), 0);

  const int64_t k1 = make(4, {{"n", "K 1"}, {"n2", "Ersatz"}, {"ks", "5"}});
  const int64_t k2 = make(4, {{"n", "k 1"}, {"ks", "6"}});
  EXPECT_EQ(findItemByNameAndKeysystem("k  1", 4, 5, 0), k1);  // the name field, not the display text
  EXPECT_EQ(findItemByNameAndKeysystem("k 1", 4, 6, 0), k2);
  EXPECT_EQ(findItemByNameAndKeysystem("k 1", 4, 7, 0), 0);
  EXPECT_EQ(findItemByDisplayNameAndKeysystem("K 1 [ersatz]", 4, 5, 0), k1);
  // The display text is "K 1 [Ersatz]", so the bare name misses here although the name-field
  // lookup above finds the same record.
  EXPECT_EQ(findItemByDisplayNameAndKeysystem("K 1", 4, 5, 0), 0);

  const int64_t d1 = make(3, {{"n", "Tür 1"}});
  const int64_t d2 = make(3, {{"n", "Tür 1"}});
  // Only the second of two doors with equal names is in the building. Building 0 means no
  // restriction: with d1 left out, the search still finds d2 there.
  link(d2, 3, building, 2);
  EXPECT_EQ(findDoorByName("tür 1", 0, 0), d1);
  EXPECT_EQ(findDoorByName("tür 1", building, 0), d2);
  EXPECT_EQ(findDoorByName("tür 1", 0, d1), d2);
  // An inactive door no longer counts as a match, so the same search moves on to d2.
  DB->deactivateRecord(d1);
  EXPECT_EQ(findDoorByName("tür 1", 0, 0), d2);

  const int64_t c1 = make(6, {{"n", "Z"}, {"ks", "5"}, {"len", "30 / 30"}});
  const int64_t c2 = make(6, {{"n", "Z"}, {"ks", "5"}});
  EXPECT_EQ(findCylinderByNameAndLength("z", 5, " 30  /  30"), c1);
  EXPECT_EQ(findCylinderByNameAndLength("z", 5, ""), c2);  // an empty length is compared like any other
  EXPECT_EQ(findCylinderByNameAndLength("z", 6, ""), 0);
}

TEST_F(RecordLookupTest, LookupsSeeRenamesAndUnsavedChanges) {
  const int64_t person = make(5, {{"n", "Meier"}});
  EXPECT_EQ(findItemByDisplayName("meier", 5, 0), person);
  DB->setValue(person, "n", "Müller");
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(findItemByDisplayName("meier", 5, 0), 0);
  EXPECT_EQ(findItemByDisplayName("MÜLLER", 5, 0), person);
  // Lookups have to follow the records in memory, not the last saved file: the new record and the
  // changed name are found at once, and the old name stops matching before the block ends.
  DB->beginUpdate();  // inside a change block nothing is saved yet
  const int64_t added = DB->newNamedRecord(5, "Schmidt", "");
  DB->setValue(person, "n", "Schulz");
  EXPECT_EQ(findItemByDisplayName("schmidt", 5, 0), added);
  EXPECT_EQ(findItemByDisplayName("müller", 5, 0), 0);
  DB->endUpdate();
  EXPECT_EQ(findItemByDisplayName("schulz", 5, 0), person);

  // Another workstation renames the person.
  changeFromOtherWorkstation([&](TMiniDB &other) {
    other.setValue(person, "n", "Weber");
    other.flushCacheAndSaveDB();
  });
  DB->reloadDB();
  EXPECT_EQ(findItemByDisplayName("weber", 5, 0), person);
}

TEST_F(RecordLookupTest, PersonsByNumber) {
  const int64_t withNumber = make(5, {{"n", "A"}, {"Nr", "ab12"}});
  const int64_t withoutNumber = make(5, {{"n", "B"}});
  const int64_t second = make(5, {{"n", "C"}, {"Nr", "AB12"}});
  // Letter case is ignored, so both "ab12" and "AB12" match; leaving out the first reaches the
  // second.
  EXPECT_EQ(findPersonByNumber("AB12", 0), withNumber);
  EXPECT_EQ(findPersonByNumber("AB12", withNumber), second);
  EXPECT_EQ(findPersonByNumber(" AB12", 0), 0);  // no trimming
  // An empty number matches a person without one, so a caller that wants no match for empty input
  // has to test for it first.
  EXPECT_EQ(findPersonByNumber("", 0), withoutNumber);
}

TEST_F(RecordLookupTest, RecordRoutines) {
  const int64_t building = make(2, {{"n", "Haus"}});
  const int64_t door = make(3, {{"n", "T"}, {"romn", " 1.01"}, {"rom", "Büro "}, {"flr", "EG"}});
  const int64_t gone = make(3, {{"n", "T2"}, {"flr", "KG"}});
  const int64_t upstairs = make(3, {{"n", "T3"}});
  const int64_t floor = make(18, {{"flr", "OG"}});
  link(door, 3, building, 2);
  link(gone, 3, building, 2);
  link(floor, 18, building, 2);
  // This door has no building link of its own; its building is reached only through the floor
  // record.
  link(upstairs, 3, floor, 18);
  DB->deactivateRecord(gone);  // drops its links: give it back its building
  DB->addLinkedId(gone, building, 2);
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(buildingOfItem(door), building);
  TItemList list;
  itemsOfClassInBuilding(3, building, &list);
  // The plain list includes the inactive door, the active list below does not.
  EXPECT_EQ(ids(&list), (V{door, gone}));
  activeItemsOfClassInBuilding(3, building, &list);
  EXPECT_EQ(ids(&list), V{door});
  std::string text;
  roomNumberAndName(text, door);
  EXPECT_EQ(text, "1.01 Büro");

  int64_t b = 0;
  std::string f;
  // The result is the floor record's id, with building and floor name taken through it. A door
  // linked straight to a building yields 0 and the text of its own floor field.
  EXPECT_EQ(buildingAndFloorOfDoor(upstairs, b, f), floor);
  EXPECT_EQ(b, building);
  EXPECT_EQ(f, "OG");
  EXPECT_EQ(buildingAndFloorOfDoor(door, b, f), 0);
  EXPECT_EQ(f, "EG");

  addRemarkLine(door, "erste Zeile");
  addRemarkLine(door, "zweite, mit Komma");
  addRemarkLine(door, "");
  std::string remark;
  DB->getRemark(remark, door);
  EXPECT_EQ(remark, "\"erste Zeile\",\"zweite, mit Komma\"");
  DB->flushCacheAndSaveDB();
  // Saved before counting, so that the lines added above cannot raise the count later.
  const int32_t saves = DB->changeCount;
  addRemarkLine(door, "erste Zeile");
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(DB->changeCount, saves);  // nothing written for a line already there
  getRemarkText(text, door);
  EXPECT_EQ(text, "erste Zeile zweite, mit Komma");
}

// A remark typed into a record page is stored as typed: its lines are the
// lines as typed, not the pieces a comma text would make of it. Shown on one
// line and with a line added (a plan import's), it keeps every blank, comma
// and quote; a remark the program wrote as a comma text stays one.
TEST_F(RecordLookupTest, TypedRemarksKeepTheirTextWhenShownOrAddedTo) {
  const struct {
    const char *stored, *oneLine, *afterAdding;
  } cases[] = {
      {"Tür klemmt, bitte ölen", "Tür klemmt, bitte ölen", "\"Tür klemmt, bitte ölen\",neu"},
      {"Länge \"30 mm", "Länge \"30 mm", "\"Länge \"\"30 mm\",neu"},
      {"Schlüssel \"A\" fehlt\r\n  zweite Zeile \n\ndritte", "Schlüssel \"A\" fehlt zweite Zeile dritte",
       "\"Schlüssel \"\"A\"\" fehlt\",\"  zweite Zeile \",,dritte,neu"},
      {"neu\nalt", "neu alt", "neu\nalt"},  // the line is there already
      {"Kiste", "Kiste", "Kiste,neu"},
      {"\"erste Zeile\",zweite", "erste Zeile zweite", "\"erste Zeile\",zweite,neu"},
  };
  for (const auto &c : cases) {
    const int64_t door = make(3, {{"r", c.stored}});
    std::string text;
    getRemarkText(text, door);
    EXPECT_EQ(text, c.oneLine) << c.stored;
    // Adding a line turns typed text into comma text: each typed line becomes one quoted piece, an
    // empty line an empty piece. If the line is already there, the stored form stays untouched.
    addRemarkLine(door, "neu");
    DB->getRemark(text, door);
    EXPECT_EQ(text, c.afterAdding) << c.stored;
  }
}

TEST_F(RecordLookupTest, RemarkLinesOfTwoWorkstationsAreBothKept) {
  const int64_t door = make(3, {{"r", "alt"}});
  changeFromOtherWorkstation([&](TMiniDB &other) {
    other.setValue(door, "r", "alt,\"von B\"");
    other.flushCacheAndSaveDB();
  });
  // DB has not reloaded since the other workstation saved, so adding the line must take in the
  // newer remark first or "von B" would be lost.
  addRemarkLine(door, "von A");
  std::string text;
  getRemarkText(text, door);
  EXPECT_EQ(text, "alt von B von A");
  // A fresh store reads the file itself, without a flush before it, so the added line must already
  // have been saved.
  TMiniDB check;
  ASSERT_TRUE(check.openDatabase(dataFolder, "Data", "Vaultra"));
  check.getRemark(text, door);
  EXPECT_EQ(text, "alt,\"von B\",\"von A\"");
}

TEST_F(RecordLookupTest, DistinctValueLists) {
  const int64_t building = make(2, {{"n", "Haus"}});
  for (const char *floor : {"EG", "OG", "EG", ""}) link(make(3, {{"flr", floor}}), 3, building, 2);
  make(3, {{"flr", "KG"}});  // another building
  TStringList floors;
  // An entry already in the list stays, because the values are added to it; empty and repeated
  // floors are left out.
  floors.Add("1. OG");
  listFloorsOfBuilding(building, &floors);
  EXPECT_EQ(floors.CommaText(), "\"1. OG\",EG,OG");

  make(4, {{"area", "Lager"}});
  make(4, {{"area", "lager"}});
  make(14, {{"area", "Büro"}});
  TStringList areas;
  // Areas come from classes 4 and 14 together. Spellings that differ only in case count as one,
  // and the first one met, "Lager", is kept.
  listKeyAreas(&areas);
  EXPECT_EQ(areas.CommaText(), "Büro,Lager");
  EXPECT_FALSE(areas.caseSensitive());

  make(5, {{"Abt", "IT"}, {"Firm", "Quelm"}});
  make(5, {{"Abt", "it"}, {"Firm", "Andere"}});
  TStringList departments, companies;
  listPersonDepartments(&departments);
  listPersonCompanies(&companies);
  EXPECT_EQ(departments.CommaText(), "IT");
  EXPECT_EQ(companies.CommaText(), "Andere,Quelm");
}

}  // namespace

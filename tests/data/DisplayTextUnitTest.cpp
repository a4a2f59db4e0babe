/*
 * Turns records into display texts, descriptions and sort keys and compares each result as an
 * exact string. The tests create records through the fixture, set globals such as keysystemNames,
 * sortModes and naturalSortFlags, or plug a description function into a class, and then ask for
 * the text. Display texts and descriptions are fetched through DB, while the sort key routines are
 * called directly. Because the settings are globals, a test has to set them before the call that
 * depends on them.
 */
#include "data/DisplayTextUnit.h"

#include "tests/data/CoreDataFixture.h"

namespace {

using DisplayTextTest = CoreDataTest;

// The variant decides how the addition is attached to the name: an opening bracket encloses it,
// ';' or a tab merely separates it, and with 0 most descriptions show the bare name.
std::string description(int64_t id, uint8_t variant) {
  std::string out;
  DB->getDescription(out, id, false, variant);
  return out;
}

std::string display(int64_t id) {
  std::string out;
  DB->getDisplayText(out, id);
  return out;
}

// The bracket variants put two blanks before the bracket and close it with the matching one. An
// empty addition leaves no trace, but an empty base is kept as it is: "" and "Nord" give "
// (Nord)".
TEST(DisplayTextJoiners, JoinAndSplit) {
  struct Case {
    const char *base, *addition;
    uint8_t variant;
    const char *result;
  } joins[] = {{"K1", "Nord", '(', "K1  (Nord)"}, {"K1", "Nord", '[', "K1  [Nord]"}, {"K1", "Nord", ';', "K1;Nord"},
               {"K1", "Nord", 0, "K1"},           {"K1", "", '(', "K1"},           {"", "Nord", '(', "  (Nord)"}};
  // The same string serves for each case, so a join must replace the old content; appending would
  // already fail at the second row.
  std::string out;
  for (const Case &c : joins) {
    joinWithSuffix(out, c.base, c.addition, c.variant);
    EXPECT_EQ(out, c.result) << c.base << "|" << c.addition << "|" << int(c.variant);
  }
  joinBracketSuffix(out, "Haus", "Nord");
  EXPECT_EQ(out, "Haus [Nord]");
  // Unlike joinWithSuffix, an empty base drops the suffix too: "" and "Nord" give "" here.
  joinBracketSuffix(out, "", "Nord");
  EXPECT_EQ(out, "");
  joinBracketSuffix(out, "Haus", "");
  EXPECT_EQ(out, "Haus");

  // A bracket counts when it ends the text and has a blank before it, so "Haus[Nord]" and "Haus
  // [Nord] x" stay whole. Of several, just the last is taken off: "A [B] [C]" becomes "A [B]" and
  // "C". Blanks and tabs before the bracket go with it.
  struct Split {
    const char *text, *rest, *suffix;
  } splits[] = {{"Haus [Nord]", "Haus", "Nord"},
                {"Haus[Nord]", "Haus[Nord]", ""},
                {"A [B] [C]", "A [B]", "C"},
                {"Haus \t [Nord]", "Haus", "Nord"},
                {"Haus [Nord] x", "Haus [Nord] x", ""},
                {" []", "", ""},
                {"", "", ""}};
  for (const Split &c : splits) {
    // The suffix starts as "old" to prove that a text without a trailing bracket clears it instead
    // of leaving an earlier result.
    std::string text = c.text, suffix = "old";
    splitTrailingBracket(text, suffix);
    EXPECT_EQ(text, c.rest) << c.text;
    EXPECT_EQ(suffix, c.suffix) << c.text;
  }
}

TEST_F(DisplayTextTest, DisplayTextsWithSecondNames) {
  EXPECT_EQ(sortKeyRoutine, &defaultSortKey);
  const int64_t building = make(2, {{"n", "Haus"}, {"n2", "Nord"}});
  // A second name without a first one gives an empty text, not "[Nord]", which matches
  // joinBracketSuffix with an empty base.
  const int64_t unnamed = make(2, {{"n2", "Nord"}});
  const int64_t bunch = make(14, {{"n", "Bund"}, {"n2", "Süd, \"West\""}});
  const int64_t door = make(3, {{"n", "Tür"}, {"n2", "x"}});  // doors show their name only
  EXPECT_EQ(display(building), "Haus [Nord]");
  EXPECT_EQ(display(unnamed), "");
  EXPECT_EQ(display(bunch), "Bund [Süd, \"West\"]");
  EXPECT_EQ(display(door), "Tür");
}

TEST_F(DisplayTextTest, KeyAndCylinderDescriptionsNameTheKeySystem) {
  // The index is the number stored under "ks": a record with ks "5" is described with "Nord".
  keysystemNames[5] = "Nord";
  const int64_t key = make(4, {{"n", "K1"}, {"ks", "5"}});
  const int64_t cylinder = make(6, {{"n", "Z1"}, {"ks", "5"}, {"k603", "L-7"}});
  // A negative number names no key system, so the group's description stays the bare name.
  const int64_t group = make(7, {{"n", "G1"}, {"ks", "-5"}});
  EXPECT_EQ(description(key, '('), "K1  (Nord)");
  EXPECT_EQ(description(key, 0), "K1");
  EXPECT_EQ(description(key, ';'), "K1;Nord");
  EXPECT_EQ(description(cylinder, '['), "Z1  [Nord]");
  EXPECT_EQ(description(group, '('), "G1");
  // This replaces the function for class 6 as a whole: the same cylinder now shows its k603 value
  // "L-7" and no longer "Nord".
  DB->setDescriptionFunction(6, descriptionWithLockId);
  EXPECT_EQ(description(cylinder, '('), "Z1  (L-7)");
  DB->setDescriptionFunction(4, keyDescriptionWithArea);
  DB->setValue(key, "area", "Lager");
  EXPECT_EQ(description(key, '('), "K1  (Lager)");
  // This key has no lock id to show, and the function does not fall back on the area "Lager" or
  // the key system "Nord".
  DB->setDescriptionFunction(4, keyDescriptionWithLockId);
  EXPECT_EQ(description(key, '('), "K1");
}

TEST_F(DisplayTextTest, DoorDescriptions) {
  keysystemNames[5] = "Nord";
  const int64_t building = make(2, {{"n", "Haus"}});
  const int64_t both = make(3, {{"n", "T1"}, {"flr", "EG"}});
  const int64_t floorOnly = make(3, {{"n", "T2"}, {"flr", "OG"}});
  const int64_t buildingOnly = make(3, {{"n", "T3"}});
  link(both, 3, building, 2);
  link(buildingOnly, 3, building, 2);
  // Floor and building are joined by " / " when both exist; either one alone stands without the
  // separator.
  EXPECT_EQ(description(both, '('), "T1  (EG / Haus)");
  EXPECT_EQ(description(floorOnly, '('), "T2  (OG)");
  EXPECT_EQ(description(buildingOnly, '('), "T3  (Haus)");
  std::string cached;
  DB->rebuildDescriptionCache();  // links do not refresh the cache by themselves
  DB->getCachedDescription(cached, both, false);
  EXPECT_EQ(cached, "T1\tEG / Haus");  // the cache is built with the tab variant

  DB->setDescriptionFunction(3, doorDescriptionWithCylinder);
  // Without a linked cylinder the door shows its name alone, although floor and building are still
  // there.
  EXPECT_EQ(description(both, '('), "T1");
  const int64_t cylinder = make(6, {{"n", "Z1"}, {"ks", "5"}});
  link(both, 3, cylinder, 6);
  // The addition is the cylinder's name followed by the name of the cylinder's own key system,
  // looked up through its ks value 5.
  EXPECT_EQ(description(both, '('), "T1  (Z1 : Nord)");
}

// Person descriptions follow rules of their own: one blank before the bracket instead of two, and
// brackets even for variant 0. The tab variant drops them.
TEST_F(DisplayTextTest, PersonDescriptions) {
  const int64_t meier = make(5, {{"n", "Meier"}, {"Abt", "IT"}, {"Nr", "12"}, {"Firm", "Quelm"}});
  const int64_t nameless = make(5, {{"Abt", "IT"}, {"Nr", "12"}});
  const int64_t numberOnly = make(5, {{"n", "Kurz"}, {"Nr", "7"}});
  EXPECT_EQ(description(meier, '('), "Meier (IT/12)");
  EXPECT_EQ(description(meier, 0), "Meier (IT/12)");
  EXPECT_EQ(description(meier, '\t'), "Meier\tIT/12");
  EXPECT_EQ(description(nameless, '('), " (IT/12)");
  EXPECT_EQ(description(numberOnly, '('), "Kurz (7)");

  // Missing parts change the layout, not just the content. Department first gives nothing without
  // a name and falls back to "Kurz (7)" without a department; number first then gives "7: Kurz"
  // with no empty brackets.
  struct Case {
    TDescriptionFunction function;
    int64_t id;
    uint8_t variant;
    const char *result;
  } cases[] = {
      {personDescriptionDepartmentFirst, meier, '(', "IT: Meier (12)"},
      {personDescriptionDepartmentFirst, nameless, '(', ""},
      {personDescriptionDepartmentFirst, numberOnly, '(', "Kurz (7)"},
      {personDescriptionNumberFirst, meier, '(', "12: Meier (IT)"},
      {personDescriptionNumberFirst, numberOnly, '(', "7: Kurz"},
      {personDescriptionWithCompany, meier, '(', "Meier (Quelm)"},
      {personDescriptionWithCompany, meier, '\t', "Meier\tQuelm"},
      {personDescriptionWithCompany, numberOnly, '(', "Kurz"},
  };
  for (const Case &c : cases) {
    DB->setDescriptionFunction(5, c.function);
    EXPECT_EQ(description(c.id, c.variant), c.result) << c.result;
  }
}

TEST_F(DisplayTextTest, ViewSortSettings) {
  // The value is a tab-separated list of class=digits, with the class in hex, so FF is 255 and 100
  // is out of range. The first digit switches natural sorting, the second is the mode: "6=12"
  // gives class 6 natural sorting and mode 2, "4=01" just mode 1. Class 0, a class that is no
  // number and an entry without '=' are skipped.
  struct Case {
    const char *value;
    std::vector<int> natural;
    std::vector<std::pair<int, int>> modes;
  } cases[] = {
      {"3=1\t6=12", {3, 6}, {{6, 2}}},
      {"FF=1", {255}, {}},
      {"100=1\t0=1\tx=1\t4", {}, {}},
      {"4=01\t7=1x", {7}, {{4, 1}}},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(DB->setIniValueLocked(0, "ViewSort", c.value));
    // No row mentions class 9, so this flag shows that loading resets the whole table before
    // applying the value.
    naturalSortFlags[9] = 1;
    loadViewSortSettings();
    for (int cls = 0; cls < 256; ++cls) {
      const bool expected = std::find(c.natural.begin(), c.natural.end(), cls) != c.natural.end();
      EXPECT_EQ(naturalSortFlags[cls] != 0, expected) << c.value << " class " << cls;
      int mode = 0;
      for (auto [modeClass, modeValue] : c.modes)
        if (modeClass == cls) mode = modeValue;
      EXPECT_EQ(sortModes[cls], mode) << c.value << " class " << cls;
    }
  }
  // The logged-in user's own value wins over the settings record.
  const int64_t user = make(1, {{"n", "admin"}});
  ASSERT_TRUE(DB->setIniValueLocked(user, "ViewSort", "2=1"));
  // The user has to be known before loading, since this id decides whose value is looked up first.
  currentUserId = user;
  loadViewSortSettings();
  EXPECT_EQ(naturalSortFlags[2], 1);
  EXPECT_EQ(naturalSortFlags[3], 0);
}

TEST_F(DisplayTextTest, DefaultSortKeys) {
  // Natural sorting pads numbers to seven digits, so "Tür 2" becomes "Tür 0000002" and precedes
  // "Tür 0000010". Compared as plain text, "Tür 10" would come first.
  naturalSortFlags[3] = 1;
  const int64_t door2 = make(3, {{"n", "Tür 2"}});
  const int64_t door10 = make(3, {{"n", "Tür 10"}});
  // The class is passed as 0 and the text may be empty; defaultSortKey then finds both from the
  // record itself, as the key for door2 shows.
  auto keyOf = [](int64_t id, std::string text = std::string()) {
    std::string key, parentText, parentKey;
    uint8_t cls = 0;
    int64_t parent = 0;
    defaultSortKey(key, id, cls, text, false, parent, parentText, parentKey);
    return key;
  };
  EXPECT_LT(keyOf(door2), keyOf(door10));
  // After the text come a blank, the byte 1 and the id in upper-case hex, which keeps the keys of
  // records with equal texts apart.
  EXPECT_EQ(keyOf(door2), "Tür 0000002 \x01" + [&] {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(door2));
    return std::string(hex);
  }());

  // Type 5 sorts before type 1. The keys of type 1 and of a type that is no number start with
  // 0xFF, the highest byte, and so go to the end.
  const int64_t single = make(4, {{"n", "K"}, {"kt", "1"}});
  const int64_t master = make(4, {{"n", "K"}, {"kt", "5"}});
  const int64_t untyped = make(4, {{"n", "K"}, {"kt", "x"}});
  EXPECT_LT(keyOf(master), keyOf(single));
  EXPECT_EQ(keyOf(single)[0], '\xFF');
  EXPECT_EQ(keyOf(untyped)[0], '\xFF');

  // With mode 2 the k603 value leads the key: "A7" is padded to "A0000007", then come a blank, the
  // text "Z" and another blank, 11 bytes in all.
  sortModes[6] = 2;
  naturalSortFlags[6] = 1;
  const int64_t cylinder = make(6, {{"n", "Z"}, {"k603", "A7"}});
  EXPECT_EQ(keyOf(cylinder, "Z").substr(0, 11), "A0000007 Z ");

  // A copy sorts under its parent.
  const int64_t parent = make(4, {{"n", "P"}, {"kt", "2"}});
  const int64_t copy = make(4, {{"n", "P *Kopie*"}, {"kt", "2"}});
  DB->setParentId(copy, parent);
  DB->flushCacheAndSaveDB();
  std::string key, text, parentText, parentKey;
  uint8_t cls = 0;
  int64_t parentId = 0;
  // With the flag set, the routine also fills in the parent's id, text and sort key, which lets a
  // copy be placed under its original.
  defaultSortKey(key, copy, cls, text, true, parentId, parentText, parentKey);
  EXPECT_EQ(cls, 4);
  EXPECT_EQ(parentId, parent);
  EXPECT_EQ(parentText, "P");
  EXPECT_EQ(parentKey.rfind("P \x01", 0), 0u) << parentKey;
  // parentKey is deliberately not cleared here: it still holds the copy's result, so the routine
  // itself must empty it for a record without a parent.
  parentId = 0;
  parentText.clear();
  defaultSortKey(key, parent, cls, text, true, parentId, parentText, parentKey);
  EXPECT_EQ(parentKey, "");
}

TEST_F(DisplayTextTest, PositionSortKeys) {
  // The mode has to be set before the routine is selected, because the selection depends on the
  // class's mode: 1 for class 3 picks positionSortKey, class 4 keeps the default.
  sortModes[3] = 1;
  selectSortKeyRoutine(3);
  EXPECT_EQ(sortKeyRoutine, &positionSortKey);
  selectSortKeyRoutine(4);
  EXPECT_EQ(sortKeyRoutine, &defaultSortKey);

  const int64_t door = make(3, {{"n", "T"}, {"pos", "3"}});
  const int64_t cylinder = make(6, {{"n", "Z"}, {"pos", "12"}});
  const int64_t loose = make(3, {{"n", "L"}});
  link(door, 3, cylinder, 6);
  auto keyOf = [](int64_t id) {
    std::string key, text, parentText, parentKey;
    uint8_t cls = 0;
    int64_t parent = 0;
    positionSortKey(key, id, cls, text, false, parent, parentText, parentKey);
    return key;
  };
  // Door position, cylinder position, door text, cylinder text.
  EXPECT_EQ(keyOf(door).substr(0, 18), "00000030000012TZ \x01");
  EXPECT_EQ(keyOf(cylinder).substr(0, 10), "0000012Z \x01");
  // A door without a position starts with 0xFF instead of digits and thus sorts behind those that
  // have one.
  EXPECT_EQ(keyOf(loose).substr(0, 4), "\xFFL \x01");
  // The flag belongs to class 6, so it pads the number within the cylinder's part of the door's
  // key: "Z 5" becomes "Z 0000005".
  naturalSortFlags[6] = 1;
  DB->setValue(cylinder, "n", "Z 5");
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(keyOf(door).substr(0, 26), "00000030000012TZ 0000005 \x01");
}

}  // namespace

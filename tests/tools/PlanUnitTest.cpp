// The locking plan matrix on a small fixture built in code: rows per
// filter, key columns by type, marks by the I/M/Z rule, sorting and the
// view letters.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/BasicsUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "platform/Codepages.h"
#include "platform/Spreadsheet.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/PlanUnit.h"

namespace {

class PlanTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    change([&](TMiniDB &db) {
      auto sys = [&](int64_t id, const char *ks) { db.setValue(id, "ks", ks); };
      house = named(2, "H");
      daughter = named(2, "HD");
      db.link(house, daughter, 10, 11);
      d1 = named(3, "D1");
      db.setValue(d1, "pos", "2");
      db.link(d1, house, 3, 2);
      d2 = named(3, "D2");
      db.setValue(d2, "pos", "1");
      db.setValue(d2, "cyl", "PZ-alt");
      sys(d2, "1");
      db.link(d2, daughter, 3, 2);
      d3 = named(3, "D3");
      sys(d3, "2");
      db.link(d3, house, 3, 2);
      d4 = named(3, "D4");
      z1 = named(6, "Z1");
      z2 = named(6, "Z2");
      z3 = named(6, "Z3");
      z4 = named(6, "Z4");
      for (int64_t z : {z1, z2, z4}) sys(z, "1");
      sys(z3, "2");
      db.setValue(z1, "k605", "I");
      db.setValue(z2, "k605", "M");
      db.setValue(z4, "k605", "Z");
      db.setValue(z4, "pos", "3");
      db.link(d1, z1, 3, 6);
      db.link(d1, z2, 3, 6);
      db.link(d2, z3, 3, 6);
      db.link(d4, z4, 3, 6);
      const int64_t group = named(7, "G"), sub = named(7, "SG");
      db.link(sub, group, 7, 7);
      db.link(z4, group, 6, 7);
      auto key = [&](const char *name, const char *kt) {
        const int64_t k = named(4, name);
        sys(k, "1");
        db.setValue(k, "kt", kt);
        return k;
      };
      const int64_t k2 = key("Gruppe A", "2");
      db.setValue(k2, "k605", "I");
      db.link(k2, z1, 4, 6);
      db.link(k2, z2, 4, 6);
      key("General", "5");
      const int64_t k1 = key("Einzel", "1");
      db.link(k1, z2, 4, 6);
      key("Sieben", "7");
      const int64_t kx = key("Ix", "x");
      db.link(kx, d2, 4, 3);
      const int64_t kg = key("GrpKey", "3");
      db.link(kg, sub, 4, 7);
      const int64_t kb = key("Zweit", "2");
      db.link(kb, z2, 4, 6);
      const int64_t other = named(4, "Fremd");
      sys(other, "2");
      db.setValue(other, "kt", "2");
    });
  }
  // The matrix as text: a line of key names, then per row the cylinder
  // column and the marks ("." for none).
  static std::string asText(const TPlanMatrix &m) {
    std::string out;
    for (int32_t c = m.firstKeyColumn(); c < m.gridColumnCount(); ++c) out += m.cellText(1, c) + ";";
    out += "\n";
    int32_t cylColumn = 0;
    for (size_t i = 0; i < m.columns().size(); ++i)
      if (m.columns()[i] == pcCyl) cylColumn = int32_t(i);
    for (int32_t r = 3; r < m.gridRowCount() && m.rowOfGrid(r); ++r) {
      out += m.cellText(r, cylColumn) + "|";
      for (int32_t c = m.firstKeyColumn(); c < m.gridColumnCount(); ++c) out += m.mark(r, c) ? m.mark(r, c) : '.';
      out += "\n";
    }
    return out;
  }
  TPlanMatrix matrix(int64_t building, bool singles, bool unused) {
    TPlanMatrix m;
    m.keysystem = 1;
    m.building = building;
    m.singleKeys = singles;
    m.unusedKeys = unused;
    m.build();
    return m;
  }
  int64_t house = 0, daughter = 0, d1 = 0, d2 = 0, d3 = 0, d4 = 0, z1 = 0, z2 = 0, z3 = 0, z4 = 0;
};

TEST_F(PlanTest, MatricesPerFilter) {
  struct Case {
    const char *what;
    int64_t building;
    bool singles, unused;
    const char *expected;
  };
  const Case cases[] = {
      {"whole system", 0, false, true,
       " General; GrpKey; Gruppe A; Zweit;\n PZ-alt|X...\n Z1|X.IX\n Z2|X.MX\n Z4|XZ..\n"},
      {"with single keys", 0, true, true,
       " General; GrpKey; Gruppe A; Zweit; Einzel; Ix; Sieben;\n PZ-alt|X....X.\n Z1|X.IXX..\n Z2|X.MXX..\n"
       " Z4|XZ.....\n"},
      {"unused keys off", 0, true, false,
       " General; GrpKey; Gruppe A; Zweit; Einzel; Ix;\n PZ-alt|X....X\n Z1|X.IXX.\n Z2|X.MXX.\n Z4|XZ....\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(asText(matrix(c.building, c.singles, c.unused)), c.expected);
  }
  // One matrix built again and again, for each filter and view in turn,
  // reads into the memory of the build before (or, once released, into new
  // memory): every cell must be what a fresh matrix gives.
  TPlanMatrix kept;
  kept.keysystem = 1;
  const struct {
    int64_t building;
    bool singles, unused;
    std::vector<TPlanColumn> shown;
    bool releasedBefore = false;
  } builds[] = {
      {0, true, true, {pcPos, pcCyl, pcLock, pcType, pcLength, pcSingleKey, pcSingleCount}},
      {house, false, true, {pcDoor, pcRoomNr, pcCyl}},
      {0, false, true, {pcCyl}},
      {daughter, false, false, {pcPos, pcDoor, pcRoom, pcCyl, pcCount, pcColour}},
      {0, true, false, {pcPos, pcCyl, pcSingleKey}},
      {0, true, true, {pcPos, pcCyl, pcLock, pcType, pcLength, pcSingleKey, pcSingleCount}},
      {house, false, true, {pcDoor, pcRoomNr, pcCyl}, true},
      {0, true, true, {pcPos, pcCyl, pcLock, pcType, pcLength, pcSingleKey, pcSingleCount}},
  };
  for (const auto &b : builds) {
    if (b.releasedBefore) {
      kept.release();
      EXPECT_TRUE(kept.rows().empty());
    }
    TPlanMatrix fresh;
    for (TPlanMatrix *m : {&kept, &fresh}) {
      m->keysystem = 1;
      m->building = b.building;
      m->singleKeys = b.singles;
      m->unusedKeys = b.unused;
      m->view.shown.fill(false);
      for (TPlanColumn c : b.shown) m->view.shown[c] = true;
      m->build();
    }
    SCOPED_TRACE(asText(fresh));
    ASSERT_EQ(kept.gridRowCount(), fresh.gridRowCount());
    ASSERT_EQ(kept.gridColumnCount(), fresh.gridColumnCount());
    for (int32_t r = 0; r < fresh.gridRowCount(); ++r)
      for (int32_t c = 0; c < fresh.gridColumnCount(); ++c)
        EXPECT_EQ(kept.cellText(r, c), fresh.cellText(r, c)) << "row " << r << " column " << c;
  }

  // A building with a daughter: its doors only, no rows made from cylinders.
  TPlanMatrix filtered = matrix(house, false, true);
  EXPECT_EQ(asText(filtered), " General; GrpKey; Gruppe A; Zweit;\n PZ-alt|X...\n Z1|X.IX\n");
  TPlanMatrix single = matrix(daughter, false, false);
  EXPECT_EQ(asText(single), " General;\n PZ-alt|X\n");

  TPlanMatrix m = matrix(0, false, true);
  int32_t row = 0, column = 0;
  ASSERT_TRUE(m.findCoLocking(row, column));
  EXPECT_EQ(m.rowOfGrid(row)->cylinderId, z1);
  EXPECT_EQ(m.cellText(1, column), " Gruppe A");
  EXPECT_EQ(m.rowOfGrid(m.findCentralCylinder())->cylinderId, z4);
  EXPECT_EQ(m.rowOfDoor(d1), m.rowOfCylinder(z1));
  EXPECT_FALSE(m.rowOfGrid(m.rowOfCylinder(z2))->fromDoor);
  EXPECT_EQ(m.rowOfGrid(m.rowOfCylinder(z2))->doorId, d1);
  EXPECT_EQ(m.rowOfDoor(d3), -1);
  EXPECT_EQ(filtered.findCentralCylinder(), -1);
  EXPECT_FALSE(single.findCoLocking(row, column));

  // No system: only the titles.
  TPlanMatrix none;
  none.build();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.gridRowCount(), 4);
  EXPECT_EQ(none.cellText(2, 0), "Pos");
  EXPECT_EQ(none.cellText(0, none.labelColumn()), "Stk");
  // The program in English heads the pieces in English.
  addBlocks({{"DE=Stk", "EN=Pcs"}});
  lng.setLanguage(lngEnglish, lngGerman);
  EXPECT_EQ(none.cellText(0, none.labelColumn()), "Pcs");
  lng.setLanguage(lngGerman, lngEnglish);

  // A key being edited while another workstation saves: the build's reload
  // leaves its line without the changes not yet written back, which the
  // plan shows as it does once they are written.
  TPlanMatrix singles = matrix(0, true, true);
  int64_t einzel = 0;
  for (int32_t c = singles.firstKeyColumn(); c < singles.gridColumnCount(); ++c)
    if (singles.cellText(1, c) == " Einzel") einzel = singles.keyOfColumn(c);
  ASSERT_NE(einzel, 0);
  asOther([&](TMiniDB &db) { changeUnderFolderLock(db, [&] { db.setValue(z3, "ofl", "anderswo"); }); });
  DB->setValue(einzel, "kt", "2");
  DB->setValue(einzel, "k605", "I");
  ASSERT_TRUE(DB->editDirty);
  const std::string edited = asText(matrix(0, false, true));
  change([](TMiniDB &db) { db.flushCache(); });
  EXPECT_EQ(edited, asText(matrix(0, false, true)));
  EXPECT_NE(edited.find(" Einzel;"), std::string::npos) << edited;
}

TEST_F(PlanTest, ColumnsSortingAndViewLetters) {
  TPlanMatrix m;
  m.keysystem = 1;
  m.view.toggle(pcSingleKey);  // I off: J cannot stay
  m.view.shown[pcSingleCount] = true;
  m.view.normalize();
  EXPECT_EQ(m.view.letters(), "AC");
  m.view.setSort(psDoor);
  EXPECT_EQ(m.view.letters(), "ABCK");
  m.view.shown[pcRoomNr] = true;
  m.build();
  EXPECT_EQ(m.cellText(2, 0) + "," + m.cellText(2, 1) + "," + m.cellText(2, 2), "Pos,Tür,Raum-Nr.");
  // by door designation: D1, D1 (its second cylinder), D2, D4
  std::vector<int64_t> doors;
  for (const TPlanRow &r : m.rows()) doors.push_back(r.doorId);
  EXPECT_EQ(doors, (std::vector<int64_t>{d1, d1, d2, d4}));

  for (TPlanColumn c : {pcPos, pcDoor, pcCyl, pcRoomNr}) m.view.toggle(c);
  EXPECT_EQ(m.view.letters(), "CK");  // nothing shown brings C back

  std::string memory = "ABK;more";
  TPlanView view;
  readPlanViewSetting(memory, view);
  EXPECT_EQ(view.letters(), "ABK");
  EXPECT_EQ(memory, "more");
  int64_t user = 0;
  change([&](TMiniDB &db) { user = named(1, "U"); (void)db; });
  memory = "ABK";
  EXPECT_FALSE(storePlanViewSetting(memory, view, user));  // unchanged: not written
  view.toggle(pcLength);
  EXPECT_TRUE(storePlanViewSetting(memory, view, user));
  EXPECT_EQ(memory, "ABHK");
  std::string stored;
  DB->getIniValue(stored, user, "PlanView");
  EXPECT_EQ(stored, "ABHK");
  // Without a user (user 0) the settings record keeps it.
  view.toggle(pcLength);
  EXPECT_TRUE(storePlanViewSetting(memory, view, 0));
  DB->getIniValue(stored, 0, "PlanView");
  EXPECT_EQ(stored, "ABK");

  // By position: D2 ("1"), D1 with Z1 and Z2's row ("2"), D4 by Z4's "3".
  TPlanMatrix byPos;
  byPos.keysystem = 1;
  byPos.build();
  doors.clear();
  for (const TPlanRow &r : byPos.rows()) doors.push_back(r.doorId);
  EXPECT_EQ(doors, (std::vector<int64_t>{d2, d1, d1, d4}));
}

// The "Pos" cell shows the door's position when the door column is shown,
// else the cylinder's, and the door's only in a row without a cylinder: a
// door with a position whose cylinder (here without keys) has none shows no
// position while the door column is hidden, though the row sorts by the
// door's position.
TEST_F(PlanTest, ThePosCellIsTheDoorsWithTheDoorColumnElseTheCylinders) {
  struct Case {
    const char *what, *doorPos, *cylinderPos;
    bool withDoor, withCylinder;
    const char *shownWithoutDoorColumn, *shownWithDoorColumn;
  };
  const Case cases[] = {
      {"door with a position, cylinder without", "5", "", true, true, "", " 5"},
      {"both with positions", "5", "7", true, true, " 7", " 5"},
      {"door without, cylinder with", "", "7", true, true, " 7", ""},
      {"door of the system without a cylinder", "5", "", true, false, " 5", " 5"},
      {"cylinder without a door", "", "7", false, true, " 7", " 7"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int64_t door = 0, cylinder = 0;
    change([&](TMiniDB &db) {
      if (c.withDoor) {
        door = named(3, std::string("Tür ") + c.what);
        db.setValue(door, "pos", c.doorPos);
        if (!c.withCylinder) db.setValue(door, "ks", "3");
      }
      if (c.withCylinder) {
        cylinder = named(6, std::string("Zyl ") + c.what);
        db.setValue(cylinder, "ks", "3");
        db.setValue(cylinder, "pos", c.cylinderPos);
        if (door) db.link(door, cylinder, 3, 6);
      }
    });
    for (const bool doorColumn : {false, true}) {
      TPlanMatrix m;
      m.keysystem = 3;
      m.view.shown[pcDoor] = doorColumn;
      m.build();
      const int32_t row = door ? m.rowOfDoor(door) : m.rowOfCylinder(cylinder);
      ASSERT_GE(row, 3);
      EXPECT_EQ(m.rowOfGrid(row)->cylinderId, cylinder);
      EXPECT_EQ(m.cellText(row, 0), doorColumn ? c.shownWithDoorColumn : c.shownWithoutDoorColumn)
          << (doorColumn ? "with" : "without") << " the door column";
    }
    change([&](TMiniDB &db) {
      for (const int64_t id : {door, cylinder})
        if (id) db.setValue(id, "ks", "4");
    });
  }
}

// Every column's title in row 2, in the window and in the export, is the
// shipped phrase of its German text in the language in force; where the
// title is the column's name it reads as the "Spalten" menu item does.
TEST_F(PlanTest, ColumnTitlesFollowTheLanguageInGridAndExport) {
  ASSERT_NE(lng.loadLngFile(fixturePath("../../resources/System/Languages/Vaultra.lng").string(), false), nullptr);
  struct Case {
    TPlanColumn column;
    const char *german, *english;
    bool titleIsMenuItem;
  };
  const Case cases[] = {
      {pcPos, "Pos", "Pos", false},
      {pcDoor, "Tür", "Door", true},
      {pcRoomNr, "Raum-Nr.", "Room no.", true},
      {pcRoom, "Raum", "Room", true},
      {pcCyl, "Zylinder", "Cylinder", true},
      {pcLock, "Schließung", "Lock number", true},
      {pcCount, "ZYA", "ZYA", false},
      {pcType, "Typ", "Type", true},
      {pcColour, "Färbung", "Colouring", true},
      {pcLength, "Länge", "Length", false},
      {pcSingleKey, "Schlüssel", "Key", false},
      {pcSingleCount, "SLA", "SLA", false},
  };
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    const bool english = language == lngEnglish;
    SCOPED_TRACE(english ? "English" : "German");
    lng.setLanguage(language, english ? lngGerman : lngEnglish);
    TPlanMatrix m;
    m.keysystem = 1;
    m.view.shown.fill(true);
    m.build();
    ASSERT_EQ(m.columns().size(), std::size(cases));
    for (const char *extension : {".csv", ".xlsx"}) {
      const std::string file = tempPath(std::string("titles") + extension).string();
      ASSERT_TRUE(writePlanSpreadsheet(m, file));
      TSpreadsheetWorkbook book;
      ASSERT_TRUE(book.readFile(file));
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.german) + extension);
        ASSERT_EQ(m.columns()[i], c.column);
        const std::string expected = english ? c.english : c.german;
        EXPECT_EQ(m.cellText(2, int32_t(i)), expected);
        EXPECT_EQ(book.active()->cellText(2, uint32_t(i)), expected);
        if (c.titleIsMenuItem) {
          EXPECT_EQ(translateText(planColumnMenuText(c.column), lngGerman).text, expected);
        }
      }
    }
  }
  lng.setLanguage(lngGerman, lngEnglish);
}

// The default order: without regard to letter case, equal texts in their
// order, whether or not the texts already stand in order.
TEST_F(PlanTest, TextsOrderWithoutCaseAndKeepEqualOnesInPlace) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<size_t> expected;
  };
  const Case cases[] = {
      {{"a", "B", "c"}, {0, 1, 2}},
      {{"c", "B", "a"}, {2, 1, 0}},
      {{"b", "A", "a", "B"}, {1, 2, 0, 3}},
      {{"x", "X", "x"}, {0, 1, 2}},
      {{}, {}},
  };
  for (const Case &c : cases) {
    std::vector<size_t> order(c.texts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    planOrderNoCase(std::vector<std::string_view>(c.texts.begin(), c.texts.end()), order);
    EXPECT_EQ(order, c.expected);
  }
}

// A larger system built by rule: doors with one, two or no cylinders of
// the system (one inactive), cylinders of every kind reached directly and
// through groups with sub-groups, keys of several types. Every cell must
// hold what the store's own link walks give for its row, the export must
// hold every cell as the grid shows it, and a refill must see a change.
TEST_F(PlanTest, MarksExportAndRefillFollowTheStore) {
  std::vector<int64_t> keys, cylinders, groups, doors;
  int64_t lateKey = 0, lateCylinder = 0;
  change([&](TMiniDB &db) {
    for (int i = 0; i < 24; ++i) {
      const int64_t k = named(4, "K" + std::to_string(i));
      db.setValue(k, "ks", i % 11 == 10 ? "2" : "1");
      db.setValue(k, "kt", i % 12 == 0 ? "5" : i % 5 == 0 ? "1" : i % 2 ? "2" : "3");
      if (i % 4 == 1) db.setValue(k, "k605", "I");
      db.setValue(k, "total", std::to_string(i + 1));
      keys.push_back(k);
    }
    for (int g = 0; g < 4; ++g) {
      groups.push_back(named(7, "G" + std::to_string(g)));
      db.link(keys[size_t(3 + g * 5)], groups.back(), 4, 7);
      db.link(keys[size_t(4 + g * 5)], groups.back(), 4, 7);
    }
    db.link(groups[1], groups[0], 7, 7);  // a sub-group: its keys reach G0's cylinders
    db.link(groups[3], groups[2], 7, 7);
    const char *kinds[] = {"", "I", "M", "Z", "X"};
    for (int c = 0; c < 30; ++c) {
      const int64_t z = named(6, "Z" + std::to_string(c));
      db.setValue(z, "ks", c % 9 == 8 ? "2" : "1");
      db.setValue(z, "k605", kinds[c % 5]);
      db.setValue(z, "pos", std::to_string(30 - c));
      for (int j = 0; j < c % 4; ++j) db.link(keys[size_t((c * 7 + j * 5) % 24)], z, 4, 6);
      if (c % 3 == 0) db.link(z, groups[size_t(c % 4)], 6, 7);
      cylinders.push_back(z);
    }
    for (int d = 0; d < 26; ++d) {
      const int64_t door = named(3, "T" + std::to_string(d));
      doors.push_back(door);
      if (d % 6 == 5) db.setValue(door, "ks", "1");
      if (d % 7 == 3) db.link(keys[size_t(d % 24)], door, 4, 3);
      if (d < 24) db.link(door, cylinders[size_t(d)], 3, 6);
      if (d % 5 == 0 && d + 1 < 30) db.link(door, cylinders[size_t(d + 1)], 3, 6);
    }
    // The descriptive fields: plain, coded, quoted with doubled quotes,
    // blank, and absent.
    const char *texts[] = {"", "PZ 30/35", "a&b", "\"quoted\", x", "   ", "Tür 12 ", "&amp;"};
    // Each field takes the texts in turn, starting at its own offset.
    const struct {
      const std::vector<int64_t> *records;
      const char *field;
      size_t offset;
    } fields[] = {{&cylinders, "k603", 0}, {&cylinders, "ctyp", 1}, {&cylinders, "ofl", 2}, {&cylinders, "len", 3},
                  {&doors, "romn", 0},     {&doors, "rom", 2},      {&doors, "cyl", 4},     {&doors, "len", 5}};
    for (const auto &f : fields)
      for (size_t i = 0; i < f.records->size(); ++i) db.setValue((*f.records)[i], f.field, texts[(i + f.offset) % 7]);
    for (int c = 0; c < 30; ++c) {
      const int64_t z = cylinders[size_t(c)];
      if (c % 4 != 1) db.setValue(z, "total", c % 4 == 2 ? "" : std::to_string(c));
      if (c % 4 != 0) db.setValue(z, "ccnt", std::to_string(40 + c));
    }
    db.deactivateRecord(cylinders[7]);
    // A door gone: its cylinders' rows still name it, and its fields are
    // read apart from the doors of the build.
    db.deactivateRecord(doors[20]);
    // A code that is no plain number and link lists with a stray entry (a
    // cylinder's keys or groups, a door's cylinders) are read the store's
    // own way.
    db.setValue(cylinders[2], "ks", "+1");
    for (const auto &[id, list] : {std::pair(cylinders[5], ",l4="), std::pair(cylinders[9], ",l7="),
                                   std::pair(cylinders[13], ",l4="), std::pair(doors[0], ",l6=")}) {
      std::string line;
      ASSERT_TRUE(db.getRecordLine(id, line));
      ASSERT_NE(line.find(list), std::string::npos) << line;
      line.insert(line.find(list) + 4, "x;");
      db.setRecordFromLine(id, line);
    }
    // A stray entry after plain ids: those read before it do not count twice.
    {
      std::string line;
      ASSERT_TRUE(db.getRecordLine(cylinders[18], line));
      const size_t list = line.find(",l4=");
      ASSERT_NE(list, std::string::npos) << line;
      ASSERT_NE(line.find(';', list), std::string::npos) << line;
      line.insert(std::min(line.find(',', list + 1), line.size()), ";x");
      db.setRecordFromLine(cylinders[18], line);
    }
    // Cylinders with very many ids in their lists (a key again and again,
    // written with leading zeros, and ids of 0): in all just below, at and
    // above what a build keeps among the others, others enough to fill
    // several of its blocks, and a long list of few ids.
    const struct {
      size_t cylinder, key;
      const char *form;  // the key's id written into it
      size_t ids;        // of the cylinder's lists together; 0: "0;" only
    } padded[] = {{1, 2, "%", 16383}, {3, 7, "0%", 16384}, {6, 9, "%", 16385}, {10, 11, "00%", 10000},
                  {11, 0, "%", 10900}, {14, 13, "%", 10000}, {15, 4, "%", 10000}, {17, 20, "000%", 10000},
                  {19, 1, "%", 0}};
    for (const auto &p : padded) {
      const size_t c = p.cylinder, kept = c % 4 + (c % 3 == 0 ? 1 : 0);
      std::string id = p.form;
      id.replace(id.find('%'), 1, std::to_string(keys[p.key]));
      std::string ids;
      for (size_t i = kept; i < p.ids; ++i) ids += id + ";";
      for (size_t i = 0; p.ids == 0 && i < 20000; ++i) ids += "0;";
      std::string line;
      ASSERT_TRUE(db.getRecordLine(cylinders[c], line));
      ASSERT_NE(line.find(",l4="), std::string::npos) << line;
      line.insert(line.find(",l4=") + 4, ids);
      db.setRecordFromLine(cylinders[c], line);
    }
    lateKey = keys[5];
    lateCylinder = cylinders[28];
  });
  auto expected = [&](const TPlanMatrix &m, int32_t row, int32_t column) -> char {
    const TPlanRow *r = m.rowOfGrid(row);
    const int64_t key = m.keyOfColumn(column);
    const auto fitting = r->fromDoor ? keysFittingItem(r->doorId, false, false) : keysOfCylinderWithGroups(r->cylinderId);
    std::string type, kind, keyKind;
    DB->getValue(type, key, "kt");
    if (r->cylinderId) DB->getValue(kind, r->cylinderId, "k605");
    DB->getValue(keyKind, key, "k605");
    const char rowMark = kind == "I" || kind == "M" || kind == "Z" ? kind[0] : 'X';
    if (fitting->indexOf(key) >= 0) return rowMark == 'X' || rowMark == 'Z' || keyKind == "I" ? rowMark : 'X';
    return type == "5" ? 'X' : 0;
  };
  auto check = [&](const TPlanMatrix &m, const std::string &what) {
    SCOPED_TRACE(what);
    int32_t marks = 0;
    for (int32_t r = 3; r < m.gridRowCount(); ++r)
      for (int32_t c = m.firstKeyColumn(); c < m.gridColumnCount(); ++c) {
        ASSERT_EQ(m.mark(r, c), expected(m, r, c)) << "row " << r << " column " << c;
        marks += m.mark(r, c) != 0;
      }
    EXPECT_GT(marks, 40);
    // The single-key column as the store names a cylinder's first single key.
    const auto singleColumn = std::find(m.columns().begin(), m.columns().end(), pcSingleKey) - m.columns().begin();
    for (int32_t r = 3; r < m.gridRowCount(); ++r) {
      const TPlanRow *row = m.rowOfGrid(r);
      int32_t count = 0;
      const int64_t single = row->cylinderId ? singleKeyOfItem(row->cylinderId, count) : 0;
      std::string text;
      if (single) DB->getDisplayTextIfActive(text, single);
      if (count > 1) text += ", ...";
      EXPECT_EQ(m.cellText(r, int32_t(singleColumn)), text.empty() ? text : " " + text) << "row " << r;
    }
    const std::string file = tempPath("plan.csv").string();
    ASSERT_TRUE(writePlanSpreadsheet(m, file));
    TSpreadsheetWorkbook book;
    ASSERT_TRUE(book.readFile(file));
    const TSpreadsheetSheet *sheet = book.active();
    for (int32_t r = 0; r < m.gridRowCount(); ++r)
      for (int32_t c = 0; c < m.gridColumnCount(); ++c)
        ASSERT_EQ(sheet->cellText(uint32_t(r), uint32_t(c)), m.cellText(r, c)) << "row " << r << " column " << c;
  };
  TPlanMatrix m = matrix(0, true, true);
  ASSERT_EQ(m.rows().size(), 31u);
  check(m, "every key");
  m.removeUnusedKeyColumns();
  check(m, "unused keys dropped");
  TPlanMatrix filtered = matrix(0, false, false);
  check(filtered, "types 2 to 6, unused keys off");

  // The first door read being edited while another workstation saves: the
  // build's reload leaves its line without the changes not yet written
  // back, which the store's routines read from its edit buffer.
  asOther([&](TMiniDB &db) { changeUnderFolderLock(db, [&] { db.setValue(cylinders[4], "ofl", "anderswo"); }); });
  DB->setValue(doors[0], "romn", "ungespeichert");
  DB->setValue(doors[0], "rom", "Raum 1");
  ASSERT_TRUE(DB->editDirty);

  // Every descriptive column as the common routines read the records.
  TPlanMatrix all;
  all.keysystem = 1;
  all.singleKeys = true;
  all.view.shown.fill(true);
  all.build();
  ASSERT_EQ(all.columns().size(), size_t(pcColumnCount));
  check(all, "every column, a door being edited");
  for (int32_t r = 3; r < all.gridRowCount(); ++r) {
    const TPlanRow *row = all.rowOfGrid(r);
    const int64_t cyl = row->cylinderId, door = row->doorId;
    int32_t singles = 0;
    const int64_t single = cyl ? singleKeyOfItem(cyl, singles) : 0;
    for (int32_t c = 0; c < all.labelColumn(); ++c) {
      std::string text;
      switch (all.columns()[size_t(c)]) {
        case pcRoomNr: text = fieldOfRecord(door, "romn"); break;
        case pcRoom: if (door) roomNumberAndName(text, door); break;
        case pcCyl: text = cyl ? displayTextOfRecord(cyl) : fieldOfRecord(door, "cyl"); break;
        case pcLock: text = fieldOfRecord(cyl, "k603"); break;
        case pcCount: if (cyl) totalText(text, cyl); break;
        case pcType: text = fieldOfRecord(cyl, "ctyp"); break;
        case pcColour: text = fieldOfRecord(cyl, "ofl"); break;
        case pcLength: text = fieldOfRecord(cyl ? cyl : door, "len"); break;
        case pcSingleCount: if (singles == 1) text = fieldOfRecord(single, "total"); break;
        default: continue;
      }
      EXPECT_EQ(all.cellText(r, c), blankAndTrimRight(text)) << "row " << r << " column " << c;
    }
  }

  // A key linked after the build: the refill reads the store anew.
  const int32_t row = m.rowOfCylinder(lateCylinder);
  ASSERT_GE(row, 3);
  const int32_t before = m.mark(row, m.columnOfKey(lateKey));
  change([&](TMiniDB &db) { db.link(lateKey, lateCylinder, 4, 6); });
  m.build();
  EXPECT_EQ(before, 0);
  EXPECT_EQ(m.mark(row, m.columnOfKey(lateKey)), 'Z');  // a central cylinder's mark
  check(m, "after a new link");
}

// A build decodes the stored values itself; they must be what the store's
// decoding gives, for plain ASCII and everything that is not.
TEST(PlanStoredValues, DecodedAsTheStoreDecodes) {
  const std::vector<std::string> texts = {
      "", "1", "0012", " Z 1 ", "Tür", "a&b", "&amp;", "&#228;x", "&", "\x1e" "abc", "x\x80y", "\xC3\xA4",
      "\x7F", "\x01\t", "Schlüssel 12", std::string(40, 'k') + " ", "\"quoted\", x", "a \t\r\n", "\xFF",
      "Z", "abcXYZ0189", "amp", "x1e", std::string(33, '9'), "A&#65;", "9&"};
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    std::vector<std::string> stored = {text, shiftScramble(text)};
    const std::u16string wide = utf8ToUtf16(toValidUtf8(text));
    stored.push_back(codeStoredValue(wide));
    for (const std::string &value : stored) {
      std::string out = "left over";
      decodeStoredValueOf(out, value);
      EXPECT_EQ(out, decodeStoredValue(value));
    }
  }
}

// A build reads the link lists of plain ids itself; they must give the ids
// the store gives for the same text.
TEST(PlanLinkLists, PlainIdsAreThoseTheStoreReads) {
  const char *plain[] = {"", "1", "1;2;3", "0;5;;007", "0;3", "007;1", ";4;", "12;", "123456789012345678", "9;0;0;9",
                         "999999999999999999", "000000000000000007", "7;;", ";", "0"};
  for (const char *text : plain) {
    SCOPED_TRACE(text);
    std::vector<int64_t> fast, store;
    EXPECT_TRUE(plainIdsOfLinkList(text, fast));
    TMiniDB::appendIdsOfList(text, store);
    EXPECT_EQ(fast, store);
    EXPECT_EQ(firstIdOfLinkList(text), TMiniDB::firstIdOfList(text));
  }
  std::vector<int64_t> ids;
  for (const char *other : {"1234567890123456789", "0000000000000000007", "1;a", "-3;4", "-0", " 5", "5 ", "5; 6", "7;+8", "+8;7", "x"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(plainIdsOfLinkList(other, ids));
    EXPECT_EQ(firstIdOfLinkList(other), TMiniDB::firstIdOfList(other));
  }
}

}  // namespace

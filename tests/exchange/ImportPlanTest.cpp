// The locking-plan import on a fresh data folder: hand-made plans through
// the recognition into the records.

#include "exchange/ImportPlanUnit.h"

#include "base/LngUnit.h"
#include "tests/exchange/ImportTestSupport.h"
#include "tests/exchange/PlanTestSupport.h"

namespace {

class ImportPlanTest : public ImportTest {
 protected:
  TPlanWords words = shippedPlanWords();
  TIndiDefList manual;
  TStringGridModel grid;
  TPlanRecognition rec;
  TPlanImportOptions options;
  TPlanImportReport report;

  bool run(const std::vector<std::string> &rows) {
    fillPlanGrid(grid, rows);
    rec.reset();
    EXPECT_TRUE(analysePlanTable(grid, manual, words, rec));
    return importLockingPlan(grid, rec, options, &report);
  }
  // A plan as a CSV file in the test's folder, through the window's loading.
  bool runFile(const std::string &name, const std::vector<std::string> &rows) {
    std::string text;
    for (const std::string &row : rows) text += row + "\r\n";
    std::string error;
    EXPECT_TRUE(loadPlanTableIntoGrid(writeText(name, text), grid, error)) << error;
    rec.reset();
    EXPECT_TRUE(analysePlanTable(grid, manual, words, rec));
    return importLockingPlan(grid, rec, options, &report);
  }
  int64_t one(uint8_t cls, const std::string &name) {
    const auto ids = withName(cls, name);
    EXPECT_EQ(ids.size(), 1u) << name;
    return ids.empty() ? 0 : ids[0];
  }
  bool linked(int64_t a, uint8_t classOfB, int64_t b) { return DB->isLinked(a, classOfB, b); }
};

const std::vector<std::string> kPlan = {
    "\t\t\t\t\t\t\t\tGruppenschlüssel\tHS\tGS 1\tGS 2",
    "Pos\tGebäude\tTür\tRaum\tSchließung\tLänge A\tLänge B\tZylinder-Anzahl",
    "1\tHaus A\t1.01\tBüro\t12\t30\t35\t2\t\tX\tX\t",
    "2\t\t1.02\tLager\t12\t30\t35\t3\t\tX\t\tX",
    "3\t-\t1.03\tFlur\t12\t30\t35\t1\t\tX\tX\tX",
    "4\t\tHof\t\t14\t30\t\t1\t\tX\t\tnie",
};

TEST_F(ImportPlanTest, PlanBecomesDoorsCylindersKeysGroupsAndLinks) {
  ASSERT_TRUE(run(kPlan));
  EXPECT_TRUE(report.saved);
  EXPECT_EQ(activeCount(kClassDoor), 4);
  EXPECT_EQ(activeCount(kClassBuilding), 1);
  EXPECT_EQ(activeCount(kClassCylinder), 2);
  EXPECT_EQ(activeCount(kClassKey), 3);
  EXPECT_EQ(activeCount(kClassGroup), 3);
  // The building is carried down until "-"; after it the default (none).
  const int64_t house = one(kClassBuilding, "Haus A");
  const int64_t d1 = one(kClassDoor, "1.01"), d2 = one(kClassDoor, "1.02"), d3 = one(kClassDoor, "1.03"),
                hof = one(kClassDoor, "Hof");
  EXPECT_TRUE(linked(d1, kClassBuilding, house));
  EXPECT_TRUE(linked(d2, kClassBuilding, house));
  EXPECT_FALSE(DB->hasLinks(d3, kClassBuilding));
  EXPECT_FALSE(DB->hasLinks(hof, kClassBuilding));
  EXPECT_EQ(value(d2, "pos"), "2");
  EXPECT_EQ(value(d2, "rom"), "Lager");
  // Locking number, two blanks, the lengths; counts of equal cylinders added.
  const int64_t c12 = one(kClassCylinder, "12  30 / 35"), c14 = one(kClassCylinder, "14  30 / -");
  EXPECT_EQ(value(c12, "ccnt"), "6");
  EXPECT_EQ(value(c12, "imptotal"), "");
  EXPECT_EQ(value(c12, "k603"), "12");
  EXPECT_EQ(value(c12, "pos"), "1");
  EXPECT_EQ(value(c12, "ks"), "1");
  EXPECT_TRUE(linked(hof, kClassCylinder, c14));
  EXPECT_TRUE(linked(d3, kClassCylinder, c12));
  // A group key without group row gets a group of its own name.
  const int64_t hs = one(kClassKey, "HS"), gs2 = one(kClassKey, "GS 2");
  EXPECT_EQ(value(hs, "kt"), "2");
  const int64_t groupHs = one(kClassGroup, "HS"), groupGs2 = one(kClassGroup, "GS 2");
  EXPECT_TRUE(linked(hs, kClassGroup, groupHs));
  EXPECT_TRUE(linked(groupHs, kClassCylinder, c14));
  EXPECT_TRUE(linked(groupGs2, kClassCylinder, c12));
  EXPECT_FALSE(linked(groupGs2, kClassCylinder, c14));
  EXPECT_TRUE(linked(gs2, kClassGroup, groupGs2));
  // The cell that is no mark is counted and named, and the summary follows.
  EXPECT_EQ(report.oddCells, 1);
  ASSERT_EQ(report.oddCellNames.size(), 1u);
  EXPECT_EQ(report.oddCellNames[0], "L6: nie");
  EXPECT_TRUE(hooks.saw("weder Markierung noch leer"));
  EXPECT_TRUE(hooks.saw("Die Datei wurde verarbeitet."));

  // Importing the same plan again finds everything.
  const int32_t records = int32_t(DB->indexEntries());
  ASSERT_TRUE(run(kPlan));
  EXPECT_EQ(int32_t(DB->indexEntries()), records);
  EXPECT_EQ(report.doorsCreated + report.cylindersCreated + report.keysCreated + report.groupsCreated +
                report.buildingsCreated,
            0);
  EXPECT_EQ(value(c12, "ccnt"), "6");
  options.addToStock = true;
  ASSERT_TRUE(run(kPlan));
  EXPECT_EQ(value(c12, "ccnt"), "12");
}

TEST_F(ImportPlanTest, CountsOfEqualCylindersReplaceEachOtherWithoutAdding) {
  options.addKeyCounts = false;
  ASSERT_TRUE(run(kPlan));
  EXPECT_EQ(value(one(kClassCylinder, "12  30 / 35"), "ccnt"), "1");
}

TEST_F(ImportPlanTest, EdgeCasesOfRowsAndColumns) {
  options.cylinderNaming = pcnDoorName;
  ASSERT_TRUE(run({
      "\t\t\t\tGruppenschlüssel\tGS 3\tIM\tGZ",
      "\t\t\t\t\tA1\t\t",
      "Pos\tGebäude\tTür\tEinzelschlüssel\tZylinder-Anzahl",
      "1\tHaus B\tHaus B",
      "2\t\t1.01\tE1\t1\tX\tI\tX",
      "3\t\t1.02\tE2\t1\t\tM\t",
      "4\t\t1.03\tE3\t1\tX\t\tZ",
      "5\t\t1.04\t\t1\t\tZ\t",
  }));
  // The row that repeats its building's name without a count is no door.
  EXPECT_TRUE(withName(kClassDoor, "Haus B").empty());
  EXPECT_EQ(activeCount(kClassDoor), 4);
  // The group row names the group; the key is "A1 - GS 3" of type 2.
  const int64_t gs3 = one(kClassKey, "A1 - GS 3"), groupA1 = one(kClassGroup, "A1");
  EXPECT_EQ(value(gs3, "kt"), "2");
  EXPECT_TRUE(linked(gs3, kClassGroup, groupA1));
  const int64_t c1 = one(kClassCylinder, "1.01"), c2 = one(kClassCylinder, "1.02"),
                c3 = one(kClassCylinder, "1.03"), c4 = one(kClassCylinder, "1.04");
  EXPECT_TRUE(linked(groupA1, kClassCylinder, c1));
  EXPECT_TRUE(linked(groupA1, kClassCylinder, c3));
  // The I/M/Z column links the "I" row's key with the "M" and "Z" cylinders
  // and is no key of its own.
  EXPECT_TRUE(withName(kClassKey, "IM").empty());
  const int64_t e1 = one(kClassKey, "E1");
  EXPECT_EQ(value(e1, "kt"), "1");
  EXPECT_TRUE(linked(e1, kClassCylinder, c1));  // its own row
  EXPECT_TRUE(linked(e1, kClassCylinder, c2));
  EXPECT_TRUE(linked(e1, kClassCylinder, c4));
  EXPECT_EQ(value(c2, "k605"), "M");
  EXPECT_EQ(value(c4, "k605"), "Z");
  // A column with crosses and one "Z" is an ordinary key column.
  const int64_t groupGz = one(kClassGroup, "GZ");
  EXPECT_TRUE(linked(groupGz, kClassCylinder, c1));
  EXPECT_TRUE(linked(groupGz, kClassCylinder, c3));
  EXPECT_EQ(report.oddCells, 0);
}

// A cell that is no mark is named whatever the kind of its column: in an
// I/M/Z column it may stand for an "M" that would link a cylinder.
TEST_F(ImportPlanTest, CellsThatAreNoMarkAreNamedInEveryKindOfColumn) {
  options.cylinderNaming = pcnDoorName;
  ASSERT_TRUE(run({
      "\t\t\tGruppenschlüssel\tIM\tGS",
      "Pos\tTür\tEinzelschlüssel",
      "1\t1.01\tE1\t\tI\tX",
      "2\t1.02\t\t\tM\tX",
      "3\t1.03\t\t\tMx\tnie",
  }));
  EXPECT_EQ(report.oddCells, 2);
  EXPECT_EQ(report.oddCellNames, (std::vector<std::string>{"E5: Mx", "F5: nie"}));
  EXPECT_TRUE(hooks.saw("2 Zellen der Schließmatrix sind weder Markierung noch leer:\rE5: Mx\rF5: nie"));
  // The column is an I/M/Z column all the same: its "M" row is linked.
  EXPECT_TRUE(linked(one(kClassKey, "E1"), kClassCylinder, one(kClassCylinder, "1.02")));
  EXPECT_TRUE(withName(kClassKey, "IM").empty());
}

TEST_F(ImportPlanTest, NamesAndLengthsOfCylinders) {
  struct Case {
    const char *a, *b;
    const char *name;
  } cases[] = {{"30", "35", "12  30 / 35"}, {"30", "", "12  30 / -"}, {"0", "0", "12"}, {"", "", "12"}};
  for (const Case &c : cases) {
    const std::string row = std::string("1\tT\t12\t") + c.a + "\t" + c.b + "\t1";
    run({"Pos\tTür\tSchließung\tLänge A\tLänge B\tZylinder-Anzahl", row});
    EXPECT_EQ(withName(kClassCylinder, c.name).size(), 1u) << c.a << "/" << c.b;
  }
  // Without the columns the naming needs, nothing is imported.
  options.cylinderNaming = pcnCylinderColumn;
  EXPECT_FALSE(run({"Pos\tTür", "1\tNeu"}));
  EXPECT_TRUE(hooks.saw("Es fehlt eine Spalte"));
  EXPECT_TRUE(withName(kClassDoor, "Neu").empty());
}

// A row of key counts labelled as a count of keys gives the keys their
// counts; its label, standing in the row above the door headings, makes no
// column of individual keys. Under a heading of two lines it stays a column
// heading when its row holds no counts.
TEST_F(ImportPlanTest, ACountRowGivesTheKeysTheirCounts) {
  options.cylinderNaming = pcnDoorName;
  for (const char *label : {"Anzahl Schlüssel", "Anzahl Gruppenschlüssel", "Stk"}) {
    SCOPED_TRACE(label);
    startOnEmptyFolder(false, [] {});
    ASSERT_TRUE(runFile("anzahl.csv", {
                                          "Gruppenschlüssel;;;HS;GS 1;GS 2",
                                          std::string(label) + ";;;3;2;1",
                                          "Pos;Tür;Zylinder-Anzahl",
                                          "1;1.01;1;X;X;",
                                          "2;1.02;1;X;;X",
                                      }));
    EXPECT_EQ(rec.row(prkGroupKeyCount), 2);
    EXPECT_EQ(value(one(kClassKey, "HS"), "total"), "3");
    EXPECT_EQ(value(one(kClassKey, "GS 1"), "total"), "2");
    EXPECT_EQ(value(one(kClassKey, "GS 2"), "total"), "1");
    EXPECT_EQ(activeCount(kClassKey), 3) << "no individual keys named as the doors";
  }
  // The same words over a column of individual key counts.
  startOnEmptyFolder(false, [] {});
  ASSERT_TRUE(runFile("zweizeilig.csv", {
                                            ";;Anzahl Schlüssel;Gruppenschlüssel;HS",
                                            "Pos;Tür;;Einzelschlüssel",
                                            "1;1.01;2;E1;X",
                                            "2;1.02;3;E2;X",
                                        }));
  EXPECT_EQ(rec.col(pckKeyCount), 3);
  EXPECT_EQ(rec.row(prkGroupKeyCount), -1);
  EXPECT_EQ(value(one(kClassKey, "E1"), "total"), "2");
  EXPECT_EQ(value(one(kClassKey, "E2"), "total"), "3");
}

// A naming whose columns the sheet lacks is refused naming the columns it
// lacks and the namings that work with the sheet; nothing is imported.
TEST_F(ImportPlanTest, ARefusedNamingNamesTheMissingColumnsAndTheNamingsThatWork) {
  struct Case {
    int32_t naming;
    std::vector<std::string> rows;
    const char *missing;
    std::vector<const char *> working;
  } cases[] = {
      {pcnLockingAndLength,
       {";;;Gruppenschlüssel;HS", "Pos;Tür;Zylinder", "1;1.01;Z1;;X", "2;1.02;Z2;;X"},
       "\"Schließung\", \"Zylinder-Länge A\" oder \"Zylinder-Länge B\"",
       {"wie die Türbezeichnung", "wie Spalte \"Zylinder\"", "ohne Zylinder"}},
      {pcnCylinderColumnAndLength,
       {"Pos;Raumbezeichnung;Schließung;Länge B", "1;Büro;12;35", "2;Lager;12;40"},
       "\"Zylinder\"",
       {"Schließnummer + Länge  (empfohlen)", "wie die Türbezeichnung", "ohne Zylinder"}},
      {pcnDoorName,
       {"Pos;Schließung;Tür-Bemerkung", "1;12;x", "2;13;y"},
       "\"Tür\" oder \"Raum\" oder \"Raum-Nr.\"",
       {"ohne Zylinder"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.missing);
    hooks.entries.clear();
    options.cylinderNaming = c.naming;
    EXPECT_FALSE(runFile("benennung.csv", c.rows));
    std::string expected = "Es fehlt eine Spalte, die für die gewünschte Benennung der Zylinder erforderlich ist.\r\r"
                           "Es fehlt: " + std::string(c.missing) + "\r\rMit dieser Tabelle möglich:";
    for (const char *naming : c.working) expected += std::string("\r- ") + naming;
    EXPECT_EQ(hooks.texts(), std::vector<std::string>{expected});
    EXPECT_EQ(activeCount(kClassDoor), 0);
  }
}

TEST_F(ImportPlanTest, DoorsOfTheSameNameAtOtherPositionsAreCreatedTwiceWithOneNotice) {
  ASSERT_NE(lngEnvironment->loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false),
            nullptr);
  lngEnvironment->setLanguage(lngGerman, lngEnglish);
  options.cylinderNaming = pcnNoCylinders;
  ASSERT_TRUE(run({"Pos\tTür", "1\tA", "2\tA", "3\tA"}));
  EXPECT_EQ(withName(kClassDoor, "A").size(), 3u);
  EXPECT_EQ(hooks.texts().size() - 1, 1u);  // the notice and the summary
  EXPECT_TRUE(hooks.saw("doppelt angelegt"));
  options.wantDoubleDoors = false;
  make(kClassDoor, "B");
  ASSERT_TRUE(run({"Pos\tTür", "1\tB", "2\tB"}));
  EXPECT_EQ(withName(kClassDoor, "B").size(), 1u);
}

TEST_F(ImportPlanTest, DuplicatePositionStopsTheLoopsButSavesAndSummarises) {
  make(kClassDoor, "Alt 1", {{"pos", "5"}});
  make(kClassDoor, "Alt 2", {{"pos", "5"}});
  options.seekByPosition = true;
  options.cylinderNaming = pcnNoCylinders;
  run({"\t\tGruppenschlüssel\tGS", "Pos\tTür", "4\tVorher\t\tX", "5\tDoppelt\t\tX", "6\tNachher\t\tX"});
  EXPECT_TRUE(report.duplicatePosition);
  EXPECT_TRUE(report.saved);
  EXPECT_TRUE(hooks.saw("Mehrere bereits vorhandene Türen mit gleicher Position 5 gefunden."));
  EXPECT_TRUE(hooks.saw("Die Datei wurde verarbeitet."));
  EXPECT_EQ(withName(kClassDoor, "Vorher").size(), 1u);
  EXPECT_TRUE(withName(kClassDoor, "Nachher").empty());
  EXPECT_TRUE(withName(kClassKey, "GS").empty());  // the matrix loop is skipped too
  // What was imported is on disk.
  auto other = openStore();
  TItemList doors;
  other->getActiveIdsOfClass(kClassDoor, &doors);
  EXPECT_EQ(doors.count(), 3);
}

TEST_F(ImportPlanTest, RefusedBeforeItStartsWithoutRightsOrWhenTheStoreCannotSave) {
  userAuth->values[3] = rightNo;
  EXPECT_FALSE(run(kPlan));
  EXPECT_EQ(activeCount(kClassDoor), 0);
  userAuth->setAll(rightYes);
  readOnlyMode = true;
  EXPECT_FALSE(run(kPlan));
  readOnlyMode = false;
  EXPECT_EQ(activeCount(kClassDoor), 0);
  EXPECT_FALSE(hooks.saw("Die Datei wurde verarbeitet."));
}

TEST_F(ImportPlanTest, WindowRolesAndHints) {
  fillPlanGrid(grid, kPlan);
  analysePlanTable(grid, manual, words, rec);
  manual.defineData(kPlanColumnKind, pckFloor, 11, 4);  // inside the matrix
  EXPECT_EQ(planCellRole(rec, manual, 3, 2, false), TPlanCellRole::Title);
  EXPECT_EQ(planCellRole(rec, manual, 3, 3, false), TPlanCellRole::Data);
  EXPECT_EQ(planCellRole(rec, manual, 11, 1, false), TPlanCellRole::Data);
  EXPECT_EQ(planCellRole(rec, manual, 10, 3, false), TPlanCellRole::Matrix);
  EXPECT_EQ(planCellRole(rec, manual, 11, 4, false), TPlanCellRole::ManualColumnKind);
  EXPECT_EQ(planCellRole(rec, manual, 11, 4, true), TPlanCellRole::Selected);
  EXPECT_EQ(planCellRole(rec, manual, 1, 1, false), TPlanCellRole::White);
  EXPECT_EQ(planCellRgb(TPlanCellRole::Matrix), 0xE0E0FFu);
  EXPECT_EQ(planCellHint(rec, manual, 11, 4), "manuelle Definition: Daten\r= Matrix");
  EXPECT_EQ(planCellHint(rec, manual, 3, 4), "= Tür");
  EXPECT_EQ(planImportStep(0).info, "Bitte laden Sie eine Tabellendatei.");
  EXPECT_TRUE(planImportStep(1).continueVisible);
  EXPECT_FALSE(planImportStep(2).optionsCollapsed);
}

// The building choice after a refill: the person's choice while the list
// holds it, else "laut Tabelle" with a building column, else the first
// building.
TEST(PlanBuildingChoice, ThePersonsChoiceOutlastsARefill) {
  const std::vector<int64_t> ids = {0, 11, 12, 13};
  struct Case {
    std::vector<int64_t> ids;
    bool buildingColumn, personChose;
    int64_t chosen;
    int32_t entry;
  } cases[] = {
      {ids, false, false, 0, 1},  {ids, true, false, 0, 0},   {ids, false, true, 13, 3}, {ids, false, true, 0, 0},
      {ids, true, true, 12, 2},   {ids, false, true, 99, 1},  {{0}, false, false, 0, 0}, {{}, false, true, 11, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(planBuildingEntryAfterRefill(c.ids, c.buildingColumn, c.personChose, c.chosen), c.entry)
        << c.buildingColumn << c.personChose << " " << c.chosen;
}

// A plan sheet the reader refuses is named with the reason and its limit in
// the person's language.
TEST_F(ImportPlanTest, RefusedPlanFilesSayWhy) {
  std::string wide;
  for (int i = 0; i < 30; ++i) wide += std::string(70000, ';') + "x\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {writeText("breit.csv", wide), "2000000 Zellen"},
      {writeText("kaputt.xlsx", "PK\x03\x04 kein zip"), "beschädigt"},
  };
  for (const auto &[file, reason] : cases) {
    TStringGridModel grid;
    std::string error;
    EXPECT_FALSE(loadPlanTableIntoGrid(file, grid, error)) << file;
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

}  // namespace

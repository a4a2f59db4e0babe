// The table import's runs on a real data folder: matching, creating,
// writing, rights, refusals and the options that change records.
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/NumberTextUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/TimeBackUnit.h"
#include "data/PasswordUnit.h"
#include "handover/UniquePiecesUnit.h"
#include "exchange/ImportUnit.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

class ImportRunTest : public ImportTest {
 protected:
  // Imports the CSV text with the columns; the run's result.
  bool run(int32_t type, const std::string &fields, const std::string &csv, bool checkOnly = false,
           TTableImport *use = nullptr) {
    TTableImport local;
    TTableImport &imp = use ? *use : local;
    setUpImport(imp, type, fields, writeText("rows.csv", csv));
    return imp.importTable(checkOnly, false);
  }
  std::string errors() {
    std::string all;
    for (const auto &t : hooks.texts("message")) all += t + "\n";
    for (const auto &t : hooks.texts("question")) all += t + "\n";
    return all;
  }
};

TEST_F(ImportRunTest, PersonNamesMatchBothWays) {
  const int64_t comma = make(5, "Müller, Hans");
  ASSERT_TRUE(run(5, "166;170;", "Hans Müller;11\r\n")) << errors();
  EXPECT_EQ(value(comma, "Nr"), "11");
  ASSERT_TRUE(run(5, "166;170;", "HANS  MÜLLER;12\r\n")) << errors();
  EXPECT_EQ(value(comma, "Nr"), "12");
  EXPECT_EQ(activeCount(5), 1);

  const int64_t plain = make(5, "Anna Berg");
  ASSERT_TRUE(run(5, "166;170;", "\"Berg, Anna\";21\r\n")) << errors();
  EXPECT_EQ(value(plain, "Nr"), "21");
  EXPECT_EQ(activeCount(5), 2);
}

// What a file says that the import would lose or hide: a row giving a
// record another value than an earlier row of the file, a count that is no
// number, a row without a name. The check run names each; the real run
// skips such a row, writing nothing of it, goes on with the rows after it
// and names the row in its account.
TEST_F(ImportRunTest, RowsThatWouldLoseOrHideValuesAreNamed) {
  make(5, "Bert Alt", {{"Abt", "Einkauf"}});
  struct Case {
    const char *what;
    int32_t type;
    const char *fields, *csv, *reason;
    int32_t row;
  };
  const Case cases[] = {
      {"a new person twice, other number", 5, "166;169;170;", "Hans Müller;Einkauf;11\r\nMüller, Hans;Einkauf;12\r\n",
       "Fehler in Zeile 2\rDiese Zeile und Zeile 1 nennen denselben Datensatz (Name \"Müller, Hans\"), geben ihm aber "
       "andere Werte:\rNr.: \"11\" / \"12\"",
       2},
      {"a stored person twice, other department", 5, "166;169;", "Bert Alt;Lager\r\nBert Alt;Versand\r\n",
       "Fehler in Zeile 2\rDiese Zeile und Zeile 1 nennen denselben Datensatz (Name \"Bert Alt\")", 2},
      {"a key count in words", 4, "147;152;", "K1;zwei\r\n", "Fehler in Zeile 1\rGesamtanzahl \"zwei\" ist keine Zahl.",
       1},
      {"a stock count in words", 4, "147;153;", "K2;3\r\nK3;drei\r\n", "Fehler in Zeile 2\r", 2},
      {"a row without a name", 5, "166;169;", "Anna;Einkauf\r\n;Lager\r\n",
       "Fehler in Zeile 2\rDie Zeile nennt keinen Namen", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    hooks.entries.clear();
    hooks.answers = {mrOk};
    TTableImport imp;
    EXPECT_TRUE(run(c.type, c.fields, c.csv, true, &imp)) << "OK goes on";
    ASSERT_EQ(hooks.texts("question").size(), 1u) << errors();
    EXPECT_EQ(hooks.texts("question")[0].rfind(c.reason, 0), 0u) << errors();
    hooks.entries.clear();
    hooks.answers = {mrCancel};
    EXPECT_FALSE(imp.importTable(true, false)) << "Cancel ends the check";
    hooks.entries.clear();
    EXPECT_TRUE(imp.importTable(false, false)) << errors();
    EXPECT_TRUE(hooks.texts("question").empty()) << errors();
    ASSERT_EQ(imp.account.skipped.size(), 1u);
    EXPECT_EQ(imp.account.skipped[0].row, c.row);
    EXPECT_EQ(("Fehler in Zeile " + std::to_string(c.row) + "\r" + imp.account.skipped[0].reason).rfind(c.reason, 0),
              0u);
    EXPECT_TRUE(hooks.saw("Zeile " + std::to_string(c.row) + ": ")) << errors();
  }
  // The skipped rows wrote nothing; the rows around them did.
  ASSERT_EQ(withName(5, "Hans Müller").size(), 1u);
  EXPECT_EQ(value(withName(5, "Hans Müller")[0], "Nr"), "11");
  EXPECT_EQ(value(withName(5, "Bert Alt")[0], "Abt"), "Lager");
  EXPECT_TRUE(withName(4, "K1").empty()) << "the failing row wrote nothing";
  EXPECT_EQ(value(withName(4, "K2")[0], "cnt"), "3");
  EXPECT_TRUE(withName(4, "K3").empty());
  EXPECT_EQ(withName(5, "Anna").size(), 1u);
  // Rows agreeing with each other, or each naming its own record, pass.
  hooks.entries.clear();
  EXPECT_TRUE(run(5, "166;169;170;", "Hans Müller;Einkauf;11\r\nHans Müller;;11\r\nHans Muller;Lager;12\r\n"))
      << errors();
  EXPECT_TRUE(hooks.texts("question").empty()) << errors();
}

// Remarks are stored as the text of the cell, its "<BR>" marks made line
// breaks; and the lists show the imported department and number at once.
TEST_F(ImportRunTest, RemarksAsWrittenAndTextsShownAtOnce) {
  installDisplayRoutines(DB);  // as the program does: a person's text shows department and number
  const int64_t anna = make(5, "Anna");
  ASSERT_TRUE(run(5, "166;169;170;176;",
                  "Anna;Einkauf;11;\"Vertretung für \"\"Abt. 3\"\"\"\r\n"
                  "Bert;;;Ersatz im Tresor\r\n"
                  "Carl;Lager;;erste Zeile<br>zweite Zeile\r\n"))
      << errors();
  EXPECT_EQ(value(anna, "r"), "Vertretung für \"Abt. 3\"");
  EXPECT_EQ(value(withName(5, "Bert").at(0), "r"), "Ersatz im Tresor");
  EXPECT_EQ(value(withName(5, "Carl").at(0), "r"), "erste Zeile\nzweite Zeile");
  std::string shown;
  DB->getCachedDescription(shown, anna, false);
  EXPECT_EQ(shown, "Anna\tEinkauf/11");
  DB->getCachedDescription(shown, withName(5, "Carl").at(0), false);
  EXPECT_EQ(shown, "Carl\tLager");
}

TEST_F(ImportRunTest, DatabaseIdsExternalIdsAndNames) {
  const int64_t key = make(4, "Anna");
  const int64_t anna = make(5, "Anna", {{"extID", "E1"}});
  // A "(DbID)" of another class is matched by name instead.
  ASSERT_TRUE(run(5, "178;166;170;", std::to_string(key) + ";Anna;1\r\n")) << errors();
  EXPECT_EQ(value(anna, "Nr"), "1");
  EXPECT_EQ(value(key, "Nr"), "");
  // A name whose record carries another external id is a new person.
  ASSERT_TRUE(run(5, "177;166;", "E2;Anna\r\n")) << errors();
  ASSERT_EQ(withName(5, "Anna").size(), 2u);
  EXPECT_EQ(value(withName(5, "Anna")[1], "extID"), "E2");
  // An external id wins over the name, and renames its record.
  ASSERT_TRUE(run(5, "177;166;", "E1;Bertha\r\n")) << errors();
  EXPECT_EQ(value(anna, "n"), "Bertha");
}

// A row's locking system or building holds for that row only: the rows
// after it without one, or with another one, get theirs. And a record the
// row looked for in vain is made once, and found by the rows after it.
TEST_F(ImportRunTest, ScopesAndLookupsOfARowEndWithTheRow) {
  const int64_t house = make(2, "Haus A");
  ASSERT_TRUE(run(5, "166;179;170;", "P1;Haus A;1\r\nP2;;2\r\nP1;;1\r\nP3;Haus A;4\r\nP4;;5\r\n")) << errors();
  ASSERT_EQ(withName(5, "P1").size(), 1u);
  EXPECT_EQ(value(withName(5, "P1")[0], "Nr"), "1");
  EXPECT_EQ(DB->getFirstLinkedId(withName(5, "P1")[0], 2), house);
  EXPECT_EQ(DB->getFirstLinkedId(withName(5, "P2")[0], 2), 0);
  EXPECT_EQ(DB->getFirstLinkedId(withName(5, "P3")[0], 2), house);
  EXPECT_EQ(DB->getFirstLinkedId(withName(5, "P4")[0], 2), 0);

  TTableImport imp;
  imp.options.canCreateKS = true;
  ASSERT_TRUE(run(4, "147;149;", "K1;Anlage A\r\nK2;\r\nK3;Anlage B\r\nK4;\r\nK1;Anlage A\r\n", false, &imp))
      << errors();
  const int64_t a = DB->getKeysystemCodeIfPositive(withName(4, "K1")[0]);
  const int64_t b = DB->getKeysystemCodeIfPositive(withName(4, "K3")[0]);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(DB->getKeysystemCodeIfPositive(withName(4, "K2")[0]), 0);
  EXPECT_EQ(DB->getKeysystemCodeIfPositive(withName(4, "K4")[0]), 0);
  EXPECT_EQ(withName(4, "K1").size(), 1u);
  EXPECT_EQ(activeCount(4), 4);
}

TEST_F(ImportRunTest, UnassignedDoorsAreTakenOnlyWithTheOption) {
  const int64_t house = make(2, "Haus A");
  const int64_t loose = make(3, "Raum 1");
  TTableImport imp;
  ASSERT_TRUE(run(3, "135;136;", "Raum 1;Haus A\r\n", false, &imp)) << errors();
  EXPECT_EQ(DB->getFirstLinkedId(loose, 2), 0);
  ASSERT_EQ(withName(3, "Raum 1").size(), 2u);
  EXPECT_EQ(DB->getFirstLinkedId(withName(3, "Raum 1")[1], 2), house);

  const int64_t other = make(3, "Raum 2");
  TTableImport withOption;
  withOption.options.overwriteDoors = true;
  // A check run finds the door but leaves it where it is.
  ASSERT_TRUE(run(3, "135;136;", "Raum 2;Haus A\r\n", true, &withOption)) << errors();
  EXPECT_EQ(DB->getFirstLinkedId(other, 2), 0);
  ASSERT_TRUE(withOption.importTable(false, false)) << errors();
  EXPECT_EQ(DB->getFirstLinkedId(other, 2), house);
  EXPECT_EQ(withName(3, "Raum 2").size(), 1u);
}

TEST_F(ImportRunTest, KeyCabinetsHooksAndPieces) {
  const int64_t cabinet = make(8, "Schrank A");
  // A hook without cabinet: the real run skips the row with the reason.
  EXPECT_TRUE(run(4, "147;160;", "K1;H3\r\n"));
  EXPECT_TRUE(hooks.saw("Zeile 1: Die Angabe des Schlüsselschranks fehlt"));
  EXPECT_TRUE(withName(4, "K1").empty());
  // A check run asks and goes on with OK.
  hooks.entries.clear();
  hooks.answers = {mrOk, mrOk};
  EXPECT_TRUE(run(4, "147;160;", "K2;H3\r\nK3;H4\r\n", true));
  EXPECT_EQ(hooks.texts("question").size(), 2u);

  ASSERT_TRUE(run(4, "147;163;160;161;162;164;", "K4;Schrank A;H7;2;5;017\r\n")) << errors();
  const int64_t key = withName(4, "K4").at(0);
  std::string v;
  DB->getLinkValue(v, key, cabinet, "po");
  EXPECT_EQ(v, "H7");
  DB->getLinkValue(v, key, cabinet, "ct");
  EXPECT_EQ(v, "2");
  DB->getLinkValue(v, key, cabinet, "tl");
  EXPECT_EQ(v, "5");
  int64_t pieceCabinet = 0;
  std::string hook;
  ASSERT_TRUE(getPieceHook(findPieceByEngraving(key, "017"), pieceCabinet, hook));
  EXPECT_EQ(pieceCabinet, cabinet);
  EXPECT_EQ(hook, "H7");
}

TEST_F(ImportRunTest, RenamingSwapsExternalIdsAfterAllRows) {
  const int64_t a = make(4, "K1", {{"extID", "A"}});
  const int64_t b = make(4, "K2", {{"extID", "B"}});
  TTableImport imp;
  ASSERT_TRUE(imp.prepare(true));
  imp.selectContentType(kContentRenaming, "652;657;655;");
  imp.setHeadlines(false);
  ASSERT_TRUE(imp.loadImportData(writeText("ren.csv", "A;B;Erster\r\nB;A;Zweiter\r\n"), false));
  EXPECT_FALSE(imp.importTable(false, false)) << "a record type must be chosen";
  EXPECT_TRUE(hooks.saw("Bitte wählen Sie eine Datensatzart."));
  imp.chooseRecordTypeIndex(0);
  ASSERT_EQ(imp.recordType(), 4);
  ASSERT_TRUE(imp.importTable(false, false)) << errors();
  EXPECT_EQ(value(a, "extID"), "B");
  EXPECT_EQ(value(b, "extID"), "A");
  EXPECT_EQ(value(a, "n"), "Erster");
  EXPECT_EQ(value(b, "n"), "Zweiter");
  EXPECT_FALSE(DB->hasValue(a, "newExtID"));
}

TEST_F(ImportRunTest, ACheckRunWritesNothingAndARealRunSavesOnce) {
  make(5, "Alt");
  const std::string before = readFileBytes(dataFile());
  TTableImport imp;
  ASSERT_TRUE(run(5, "166;179;", "Neu;Haus Neu\r\nAlt;Haus Neu\r\n", true, &imp)) << errors();
  EXPECT_EQ(readFileBytes(dataFile()), before);
  EXPECT_TRUE(imp.importEnabled);
  EXPECT_EQ(imp.nextStep, isImport);
  const int32_t saves = DB->changeCount;
  ASSERT_TRUE(imp.importTable(false, false)) << errors();
  EXPECT_EQ(DB->changeCount - saves, 1) << "one whole-file save";
  EXPECT_EQ(activeCount(5), 2);
  EXPECT_EQ(activeCount(2), 1);
  EXPECT_EQ(DB->getFirstLinkedId(withName(5, "Neu").at(0), 2), withName(2, "Haus Neu").at(0));
  EXPECT_EQ(imp.grid.tag(0, 1), takenCellMark);
}

TEST_F(ImportRunTest, RemovingUnlistedPersonsOnlyAfterAWholeRun) {
  const int64_t gone = make(5, "Gone");
  const int64_t keeps = make(5, "Keeps");
  const int64_t other = make(5, "Other");
  const int64_t key = make(4, "K");
  change([&] { DB->link(keeps, key, 5, 4); });
  // A stop request (a forced logout) ends the run after its current row.
  TTableImport stopped;
  stopped.options.removeUnlistedPersons = true;
  stopped.onRowSelected = [](int32_t) { requestImportStop(); };
  EXPECT_FALSE(run(5, "166;", "Listed;\r\nLast;\r\n", false, &stopped));
  EXPECT_TRUE(hooks.saw("Der Import wurde nach Zeile 1 beendet."));
  EXPECT_TRUE(withName(5, "Last").empty());
  EXPECT_TRUE(DB->isActive(gone)) << "a stopped run deactivates nobody";
  EXPECT_FALSE(DB->hasValue(withName(5, "Listed").at(0), "fromImport"));

  // The second row names an unknown building: it is skipped, and the
  // person it names is listed in the file all the same.
  TTableImport imp;
  imp.options.removeUnlistedPersons = true;
  imp.options.canCreateHouses = false;
  hooks.entries.clear();
  ASSERT_TRUE(run(5, "166;179;", "Listed;\r\nOther;Nowhere\r\nLast;\r\n", false, &imp)) << errors();
  EXPECT_TRUE(hooks.saw("Zeile 2: Gebäude \"Nowhere\" unbekannt")) << errors();
  EXPECT_FALSE(DB->isActive(gone));
  EXPECT_TRUE(DB->isActive(other)) << "named by a skipped row";
  EXPECT_TRUE(DB->isActive(keeps)) << "a person with keys stays";
  EXPECT_TRUE(DB->isActive(withName(5, "Last").at(0)));
}

TEST_F(ImportRunTest, EachContentTypeNeedsItsRight) {
  make(4, "K");
  make(6, "Z");
  struct Case {
    int32_t type;
    const char *fields;
    const char *row;
    int32_t right;
  } cases[] = {
      {5, "166;", "P", rightChangePersons},    {4, "147;", "K", rightChangeKeys},
      {3, "135;", "D", rightChangeDoors},      {2, "100;", "B", rightChangeBuildings},
      {6, "120;", "Z", rightChangeBuildings},  {7, "110;", "G", rightChangeBuildings},
      {1, "1;", "U", rightManageUsers},        {68, "681;682;", "1;2", rightChangeBuildings},
      {15, "191;195;1002;181;", "K;P;Dept;1.2.2024", rightChangePersons},
  };
  const std::string before = readFileBytes(dataFile());
  for (const auto &c : cases) {
    userAuth->setAll(rightYes);
    userAuth->values[size_t(c.right)] = rightNo;
    hooks.entries.clear();
    EXPECT_FALSE(run(c.type, c.fields, std::string(c.row) + "\r\n")) << c.type;
    EXPECT_TRUE(hooks.saw("Sie haben keine Befugnis")) << c.type;
    EXPECT_EQ(readFileBytes(dataFile()), before) << c.type;
  }
  // Creating a record of another class needs that class's right.
  userAuth->setAll(rightYes);
  userAuth->values[rightChangeBuildings] = rightNo;
  EXPECT_TRUE(run(4, "147;163;", "K9;Neuer Schrank\r\n"));
  EXPECT_TRUE(hooks.saw("Zeile 1: " + defaultClassName(8, false).text + " kann nicht angelegt werden.")) << errors();
  EXPECT_EQ(readFileBytes(dataFile()), before);
}

// The import's create flags never allow users; wherever a user record is
// made by an import, it gets a password nobody knows.
TEST_F(ImportRunTest, ImportedUsersCannotLogInWithoutAPasswordSet) {
  EXPECT_FALSE(importCreateFlags[1]);
  importCreateFlags[1] = true;
  const int64_t model = make(1, "Vorlage", {{"rg", encodeUserRights(TUserAuthValues{2, 2, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1})}});
  ASSERT_TRUE(run(1, "1;4;", "neu;Vorlage\r\nanders;Niemand\r\n")) << errors();
  ASSERT_EQ(withName(1, "neu").size(), 1u) << errors();
  EXPECT_TRUE(hooks.saw("User not found: Niemand"));
  const int64_t user = withName(1, "neu").at(0);
  EXPECT_FALSE(verifyUserPasswordIn(DB, user, "", false));
  EXPECT_TRUE(isCurrentPasswordHash(value(user, "pw2")));
  EXPECT_EQ(value(user, "rg"), value(model, "rg"));
  EXPECT_TRUE(hooks.saw("zufälliges Passwort"));
}

TEST_F(ImportRunTest, StoresThatCannotSaveAndFailedSaves) {
  DB->saveState = 4;
  EXPECT_FALSE(run(5, "166;", "P\r\n"));
  DB->saveState = 0;
  EXPECT_EQ(activeCount(5), 0);
  // The data file vanishes during the run: the save is refused and said so.
  TTableImport imp;
  imp.onRowSelected = [&](int32_t) { std::filesystem::remove(dataFile()); };
  EXPECT_FALSE(run(5, "166;", "P\r\n", false, &imp));
  EXPECT_TRUE(hooks.saw("Die Datenbank konnte nicht gespeichert werden."));
}

TEST_F(ImportRunTest, CountsUnderACommaLocale) {
  TCommaLocale comma;
  ASSERT_TRUE(comma.active());
  make(4, "K", {{"cnt", "5"}, {"total", "5"}});
  make(5, "P");
  // Rows without a person and rows without a date are named and counted.
  hooks.answers = {mrOk, mrOk, mrOk};
  EXPECT_TRUE(run(kContentHandover, "191;195;182;181;184;",
                  "K;;;1.2.2024;Ausgabe\r\nK;;;;Ausgabe\r\nK;P;;;Ausgabe\r\nK;P;;3.4.2024;Ausgabe\r\n", true));
  EXPECT_EQ(hooks.texts("question"), (std::vector<std::string>{
                                         "Fehler in Zeile 1\rIn der Zeile ist keine Person angegeben.",
                                         "Fehler in Zeile 2\rIn der Zeile ist keine Person angegeben.",
                                         "Fehler in Zeile 3\rIn der Zeile ist kein Datum angegeben.",
                                     }));
  EXPECT_TRUE(hooks.saw("Geprüfte Zeilen: 4\rZeilen, die importiert werden: 1\rZeilen, die übersprungen werden: 3"))
      << errors();
  ASSERT_TRUE(run(4, "147;152;", "K2;1500\r\n")) << errors();
  EXPECT_EQ(value(withName(4, "K2").at(0), "total"), "1500");
  EXPECT_EQ(value(withName(4, "K2").at(0), "cnt"), "1500");
}


// A table import into a fresh data folder with a time-travel journal, with
// the new persons held until the rows are done or written one by one: every
// file of the folder and what was shown, for comparing the two.
class HeldTableRunsTest : public ImportRunTest {
 protected:
  struct TStep {
    int32_t type;
    const char *fields, *fixture;
    bool checkOnly = false;
    std::deque<int> answers = {};
    bool removeUnlisted = false, canCreateHouses = true;
  };
  void TearDown() override {
    importHoldsNewRecords = true;
    ImportRunTest::TearDown();
  }
  TRunTrace trace(const std::vector<TStep> &steps, bool held, bool monthCopyInRun) {
    startOnEmptyFolder(monthCopyInRun, [&] { DB->setValue(named(5, "Alt, Bert"), "Abt", "Alt"); });
    importHoldsNewRecords = held;
    for (const TStep &step : steps) {
      TTableImport imp;
      imp.options.removeUnlistedPersons = step.removeUnlisted;
      imp.options.canCreateHouses = step.canCreateHouses;
      hooks.answers = step.answers;
      setUpImport(imp, step.type, step.fields, std::string(VAULTRA_FIXTURES) + "/exchange/" + step.fixture);
      imp.importTable(step.checkOnly, false);
    }
    importHoldsNewRecords = true;
    return runTrace();
  }
  void expectSameRuns(const std::vector<TStep> &steps, bool monthCopyInRun = false) {
    expectSameTraces(trace(steps, false, monthCopyInRun), trace(steps, true, monthCopyInRun));
  }
};

// Holding the new persons until the rows are done changes nothing a person
// or another workstation can see: the same data file, backup, time-travel
// journal and month copy, action journal, error log and messages as writing
// each at once. The persons' file finds its new persons again by name
// variants and external id (plain ones and ones the store codes, with
// umlauts or "&"), changes a stored person between them, links
// buildings and takes unlisted persons out; runs stop at an unknown
// building and at a question; keys, doors and handovers run beside them.
TEST_F(HeldTableRunsTest, HeldPersonsGiveTheBytesOfThePlainPath) {
  const TStep persons{5, "166;170;169;177;179;", "persons.csv"};
  TStep check = persons;
  check.checkOnly = true;
  check.answers = {mrOk, mrOk, mrOk};
  TStep unlisted = persons;
  unlisted.removeUnlisted = true;
  TStep stopped{5, "166;170;169;177;179;", "persons-stop.csv"};
  stopped.canCreateHouses = false;
  const TStep keys{4, "147;149;", "keys.csv"};
  const TStep doors{3, "135;136;", "doors.csv"};
  TStep handovers{kContentHandover, "191;195;181;", "handovers.csv"};
  handovers.answers = {mrCancel};
  // Rows of Windows-1252 and UTF-8, entities and lone "&", CR, LF and CR LF
  // line ends, an empty row, quotes, zero bytes, very long values, one
  // external id thrice, values that look like record fields, a header row.
  const TStep awkward{5, "166;170;169;177;179;", "persons-awkward.csv"};
  const struct {
    const char *what;
    std::vector<TStep> steps;
  } cases[] = {
      {"persons", {persons}},
      {"check, then the real run", {check, persons}},
      {"again over the first run", {persons, persons}},
      {"unlisted persons taken out", {unlisted}},
      {"stopped at an unknown building", {stopped, persons}},
      {"stopped by a question", {persons, handovers, persons}},
      {"keys and doors between", {keys, persons, doors, persons}},
      {"awkward rows", {awkward}},
      {"awkward rows again and over other persons", {persons, awkward, awkward}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    expectSameRuns(c.steps);
  }
  // The month copy made at the flush of a held person holds every record as
  // the flushes so far left it.
  expectSameRuns({persons}, true);
  expectSameRuns({keys, persons}, true);
  // A building made for a row while the person of the row before waits for
  // its flush: the copy made at that flush holds the building's line.
  TStep housed = stopped;
  housed.canCreateHouses = true;
  expectSameRuns({housed}, true);
}

}  // namespace

namespace {

// Counts of pieces are whole numbers from 0 to a million. A key row with
// another count in its total or stock is a row error that the check run
// names with the range (a text that is no number as such), and the real run
// stores no such count.
TEST_F(ImportRunTest, KeyCountsOutsideTheirRangeAreRowErrors) {
  struct Case {
    const char *row;
    const char *reason;  // '' for a row that imports
  } cases[] = {
      {"K-ok;5;5;1", ""},
      {"K-max;5;9223372036854775807;-3", "Bestand \"9223372036854775807\" liegt nicht zwischen 0 und 1000000."},
      {"K-10g;5;9999999999;99999999999", "Bestand \"9999999999\" liegt nicht zwischen 0 und 1000000."},
      {"K-neg;5;-3;0", "Bestand \"-3\" liegt nicht zwischen 0 und 1000000."},
      {"K-big;1000001;;", "Gesamtanzahl \"1000001\" liegt nicht zwischen 0 und 1000000."},
      {"K-huge;99999999999999999999;;", "Gesamtanzahl \"99999999999999999999\" liegt nicht zwischen 0 und 1000000."},
      {"K-word;zwei;;", "Gesamtanzahl \"zwei\" ist keine Zahl."},
      {"K-plus;+5;;", "Gesamtanzahl \"+5\" ist keine Zahl."},
      {"K-edge;1000000;0;0", ""},
  };
  std::string csv;
  for (const Case &c : cases) csv += std::string(c.row) + "\r\n";
  TTableImport imp;
  hooks.answers.assign(20, mrOk);
  EXPECT_TRUE(run(4, "147;152;153;154;", csv, true, &imp)) << errors();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string row = "Fehler in Zeile " + std::to_string(i + 1) + "\r";
    if (*cases[i].reason) EXPECT_TRUE(hooks.saw(row + cases[i].reason)) << cases[i].row << "\n" << errors();
    else EXPECT_FALSE(hooks.saw(row)) << cases[i].row << "\n" << errors();
  }
  EXPECT_EQ(activeCount(4), 0) << "the check run writes nothing";

  // The real run stores no count outside the range, whatever it does with
  // the rows the check run named.
  hooks.entries.clear();
  hooks.answers.assign(20, mrOk);
  imp.importTable(false, false);
  const int64_t ok = withName(4, "K-ok").at(0);
  EXPECT_EQ(value(ok, "total"), "5");
  EXPECT_EQ(value(ok, "cnt"), "5");
  EXPECT_EQ(value(ok, "min"), "1");
  TItemList keys;
  DB->getActiveIdsOfClass(4, &keys);
  for (int64_t key : keys)
    for (const char *field : {"total", "cnt"}) {
      const std::string text = value(key, field);
      int64_t count = 0;
      EXPECT_TRUE(text.empty() || (parseWholeNumber(text, count) && count >= 0 && count <= 1000000))
          << value(key, "n") << " " << field << " " << text;
    }
}

// A row giving a key its total and its stock keeps both as their columns
// say, in either order; one of them alone gives the other.
TEST_F(ImportRunTest, TotalAndStockOfOneRowKeepTheirColumns) {
  ASSERT_TRUE(run(4, "147;152;153;", "K;5;3\r\n")) << errors();
  const int64_t key = withName(4, "K").at(0);
  EXPECT_EQ(value(key, "total"), "5");
  EXPECT_EQ(value(key, "cnt"), "3");
  ASSERT_TRUE(run(4, "147;153;152;", "K-rev;2;7\r\n")) << errors();
  const int64_t reversed = withName(4, "K-rev").at(0);
  EXPECT_EQ(value(reversed, "total"), "7");
  EXPECT_EQ(value(reversed, "cnt"), "2");
  // One of them alone gives the other, as before.
  ASSERT_TRUE(run(4, "147;152;", "K-rev;9\r\n")) << errors();
  EXPECT_EQ(value(reversed, "cnt"), "9");
  ASSERT_TRUE(run(4, "147;153;", "K-rev;4\r\n")) << errors();
  EXPECT_EQ(value(reversed, "total"), "4");
}

}  // namespace

// Crashes at every file step of the imports that change the store: the XML
// and KWD locking plans and the persons' table, each into a folder whose
// month copy the run makes.

#include <filesystem>
#include <functional>
#include <vector>

#include "data/MandantUnit.h"
#include "exchange/BookingUnit.h"
#include "exchange/ImportKwd2015Unit.h"
#include "exchange/ImportXmlUnit.h"
#include "tests/exchange/ImportTestSupport.h"
#include "tests/support/CrashSweep.h"

namespace {

class ImportCrashSweepTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    env.utcOffsetHours = 0;
    savedDataFolder = programDataFolder;
    programDataFolder = folder;
    showImportJournalWindowHook = [](const TStrings &) {};
  }
  void TearDown() override {
    showImportJournalWindowHook = nullptr;
    programDataFolder = savedDataFolder;
    ImportTest::TearDown();
  }
  std::string savedDataFolder;
};

const char kXmlPlan[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<portier><Gebaeude><Bezeichnung>Haus X</Bezeichnung></Gebaeude>"
    "<Zylinder><Schliessung><SchluesselNummer>4711</SchluesselNummer><Zylinderanzahl>3</Zylinderanzahl>"
    "<aAussen>30</aAussen><bInnen>35</bInnen><TuerNr>Tür 1.01</TuerNr></Schliessung></Zylinder>"
    "<Schluessel><Einzelschluessel><SchluesselNummer>E1</SchluesselNummer><Anzahl>2</Anzahl></Einzelschluessel>"
    "</Schluessel><Funktion><Funktion><SchluesselNummer_Aus>E1</SchluesselNummer_Aus>"
    "<SchluesselNummer_In>4711</SchluesselNummer_In></Funktion></Funktion></portier>";

const char kKwdPlan[] =
    "O;KWD;2015\r\nL;;;Süd\r\nB;Haus 2;H2\r\nA;7;Tor;;;GS\r\nD;Z7;;T;;P-1;L=30/30;;;;;;2;;;;;7;H2\r\n"
    "D;Z9;;;;P-2;;;;;;;1;;;;;7\r\nK;K1;;;1;;;;;;;;2;;;;;7\r\n";

}  // namespace

// After a crash at any file step of an import the store's file holds no
// change without its time-travel entry, and a restart opens the folder
// without a damage report, finds the month's copy whole (and not lost) and
// shows the store as one of the import's saves left it: the persons' table
// saves once; a plan saves after its check pass (which makes the building
// or the locking system; a KWD plan's locking system is saved by itself
// first) and after its import pass. Once a later state shows, an earlier
// one never shows again.
TEST_F(ImportCrashSweepTest, ACrashAtAnyFileStepOfAnImportLeavesTheOldOrTheNewStoreWhole) {
  const std::string root = folder;
  const struct {
    const char *name, *file, *bytes;
    size_t saves;
    std::function<void(const std::string &)> run;
  } cases[] = {
      {"xml", "plan.xml", kXmlPlan, 2, [](const std::string &file) { importXmlFile(file); }},
      {"kwd", "plan.kwd", kKwdPlan, 3, [](const std::string &file) { importKwdFile(file); }},
      {"persons", "persons.csv", nullptr, 1,
       [&](const std::string &file) {
         TTableImport imp;
         setUpImport(imp, 5, "166;170;169;177;179;", file);
         imp.importTable(false, false);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TRecordLines before;
    std::string input;
    std::vector<std::pair<TRecordLines, TRestartView>> runs;  // the state before, the restart
    sweepCrashPoints(
        root + "restart/",
        [&](int) {
          startOnEmptyFolder(true, [&] { DB->setValue(named(5, "Alt, Bert"), "Abt", "Alt"); });
          before = recordLinesOfStoreBytes(readFileBytes(dataFile()));
          input = c.bytes ? writeText(c.file, c.bytes)
                          : writeText(c.file, readFileBytes(std::string(VAULTRA_FIXTURES) + "/exchange/persons.csv"));
          hooks.answers = {mrYes, mrYes, mrYes};
          return root;
        },
        [&] { c.run(input); },
        [&](const std::string &copy, bool) { runs.emplace_back(before, restartOn(copy, hooks, "Vaultra")); });
    ASSERT_FALSE(runs.empty());
    const TRestartView &after = runs.back().second;
    EXPECT_FALSE(after.damaged);
    EXPECT_NE(after.shown, runs.back().first) << "the import changed nothing";
    std::vector<TRecordLines> states;  // as they showed, in order
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("crash at counted file step " + std::to_string(i + 1));
      const auto &[was, v] = runs[i];
      EXPECT_TRUE(v.opened);
      EXPECT_FALSE(v.damaged) << "the restart reports damage";
      EXPECT_TRUE(savedWithoutJournal(was, v).empty()) << "a change saved without its time-travel entry";
      EXPECT_TRUE(v.badMonthCopies.empty()) << "a month copy is not whole";
      EXPECT_FALSE(v.monthCopyMadeAgain) << "the restart took the month's copy for lost";
      if (states.empty()) {
        EXPECT_EQ(v.shown, was) << "a crash at the first step changed the store";
      }
      if (states.empty() || states.back() != v.shown) {
        EXPECT_EQ(std::count(states.begin(), states.end(), v.shown), 0) << "an earlier state shows again";
        states.push_back(v.shown);
      }
    }
    EXPECT_EQ(states.back(), after.shown);
    EXPECT_LE(states.size(), c.saves + 1) << "more states than saves";
  }
}

// Crashes at every file step of the imports that change the store: the XML
// and KWD locking plans and the tables of persons and of handovers, each
// into a folder whose month copy the run makes.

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
// one never shows again. A handover the store's file holds has its line in
// the action journal.
TEST_F(ImportCrashSweepTest, ACrashAtAnyFileStepOfAnImportLeavesTheOldOrTheNewStoreWhole) {
  const std::string root = folder;
  int64_t key = 0;
  const auto person = [&] { DB->setValue(named(5, "Alt, Bert"), "Abt", "Alt"); };
  const auto keyInCabinet = [&] {
    key = named(4, "K");
    DB->setValue(key, "cnt", "5");
    DB->setValue(key, "total", "5");
    const int64_t cabinet = named(8, "Schrank A");
    DB->link(key, cabinet, 4, 8);
    DB->setLinkValue(key, cabinet, "ct", "5");
    named(5, "Anna");
  };
  const struct {
    const char *name, *file, *bytes;
    size_t saves;  // 0: a state of its own each run (a handover's GUID)
    std::function<void()> make;
    std::function<void(const std::string &)> run;
  } cases[] = {
      {"xml", "plan.xml", kXmlPlan, 2, person, [](const std::string &file) { importXmlFile(file); }},
      {"kwd", "plan.kwd", kKwdPlan, 3, person, [](const std::string &file) { importKwdFile(file); }},
      {"persons", "persons.csv", nullptr, 1, person,
       [&](const std::string &file) {
         TTableImport imp;
         setUpImport(imp, 5, "166;170;169;177;179;", file);
         imp.importTable(false, false);
       }},
      {"handovers", "h.csv", "K;Anna;2;15.03.2026;;30.06.2026;mit Bund\r\n", 0, keyInCabinet,
       [&](const std::string &file) {
         TTableImport imp;
         setUpImport(imp, kContentHandover, "191;195;196;181;182;183;187;", file);
         imp.importTable(false, false);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TRecordLines before;
    std::string input;
    struct TRun {
      TRecordLines before;
      TRestartView view;
      std::string actions;  // the action journal as it lay
    };
    std::vector<TRun> runs;
    std::string actionFile;
    sweepCrashPoints(
        root + "restart/",
        [&](int) {
          key = 0;
          startOnEmptyFolder(true, c.make);
          before = recordLinesOfStoreBytes(readFileBytes(dataFile()));
          actionJournal().files()->fileNameOf(actionFile, "2026");
          input = c.bytes ? writeText(c.file, c.bytes)
                          : writeText(c.file, readFileBytes(std::string(VAULTRA_FIXTURES) + "/exchange/persons.csv"));
          hooks.answers = {mrYes, mrYes, mrYes};
          return root;
        },
        [&] { c.run(input); },
        [&](const std::string &copy, bool) {
          std::error_code ec;
          const std::string lying = copy + actionFile.substr(root.size());
          runs.push_back({before, restartOn(copy, hooks, "Vaultra"),
                          std::filesystem::exists(lying, ec) ? readFileBytes(lying) : std::string()});
        });
    ASSERT_FALSE(runs.empty());
    const TRestartView &after = runs.back().view;
    EXPECT_FALSE(after.damaged);
    EXPECT_NE(after.shown, runs.back().before) << "the import changed nothing";
    std::vector<TRecordLines> states;  // as they showed, in order
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("crash at counted file step " + std::to_string(i + 1));
      const TRecordLines &was = runs[i].before;
      const TRestartView &v = runs[i].view;
      expectSoundRestart(was, v);
      if (i == 0) {
        EXPECT_EQ(v.shown, was) << "a crash at the first step changed the store";
      }
      if (key && v.stored.at(key) != was.at(key)) {
        EXPECT_TRUE(actionJournalHolds(runs[i].actions, "Trans2", key))
            << "the handover saved without its line in the action journal";
      }
      if (c.saves == 0) continue;
      if (states.empty() || states.back() != v.shown) {
        EXPECT_EQ(std::count(states.begin(), states.end(), v.shown), 0) << "an earlier state shows again";
        states.push_back(v.shown);
      }
    }
    if (c.saves == 0) continue;
    EXPECT_EQ(states.back(), after.shown);
    EXPECT_LE(states.size(), c.saves + 1) << "more states than saves";
  }
}

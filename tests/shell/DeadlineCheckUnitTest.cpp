/*
 * Runs the deadline check against real databases in a temp data folder, with a fixed date and a
 * recorder in place of the program starter. Without a register the check reads the single database
 * "Data"; with one it goes through the listed tenants. The tests look at the collected lines, the
 * question asked, whether a start was requested, and that checking changes no data file.
 */
#include "shell/DeadlineCheckUnit.h"

#include <filesystem>
#include <map>

#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "platform/RtlDate.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Filled by recordStart, which reports success without starting a process. Only the flag is reset
// in SetUp, so the arguments mean something only once the flag is set.
std::vector<std::string> startedArgs;
bool startedProgram = false;
bool recordStart(const std::string &, const std::vector<std::string> &args, const std::string &, bool) {
  startedProgram = true;
  startedArgs = args;
  return true;
}

// A program data folder with hand-made tenant folders; today is 15 June 2026.
class DeadlineCheckTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    // The fixed date lies between the two return dates used by makeDatabase, so the tests do not
    // depend on the day they run.
    env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
    savedParams = getPgmParams().items();
    getPgmParams().Clear();
    savedSet = getPgmSet();
    resetSettingsStores();
    startUpUnitVT100();
    lngEnvironment->loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
    data = tempDir / "data";
    fs::create_directories(data);
    programDataFolder = data.string() + "/";
    getPgmSet().dataFolder = programDataFolder;
    // The register is shared, so entries read by an earlier test would otherwise be found again
    // here.
    sharedTenantRegister.clear();
    previousStarter = setProgramStarter(recordStart);
    startedProgram = false;
  }
  void TearDown() override {
    setProgramStarter(previousStarter);
    finishUnitVT100();
    tenants.clear();
    currentTenant = nullptr;
    programDataFolder.clear();
    getPgmSet() = savedSet;
    getPgmParams().setItems(savedParams);
    resetSettingsStores();
    VaultraTest::TearDown();
  }

  // A database with one key held by a person; the return is due when the
  // deadline lies before today.
  void makeDatabase(const fs::path &folder, const std::string &name, bool due) {
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder.string() + "/", name, "Vaultra"));
    changeUnderFolderLock(db, [&] {
      const int64_t person = db.newNamedRecord(5, "Anna", "");
      const int64_t key = db.newNamedRecord(4, "Haupt", "");
      // Only the last date differs: for a person with number 7 the value is
      // "E7=1|2026-01-01|2026-06-01" when due, and ends in 2026-12-01 when not.
      db.setValue(key, "own", "E" + std::to_string(person) + "=1|2026-01-01|" + (due ? "2026-06-01" : "2026-12-01"));
    });
    // Closed again, so the check has to open the database from disk by itself.
    db.closeDatabase();
  }
  void writeRegister(const std::vector<std::string> &lines) {
    // Each line has six fields split by tabs, with the folder in the fifth and the sandbox mark in
    // the sixth: "T1\t\t\t\tT1\t0" is an ordinary tenant T1 in folder T1.
    std::string text = "\r\nName\tTitel\t\t\tOrdner\t\r\n";
    for (const auto &line : lines) text += line + "\r\n";
    writeFileBytes(data / kTenantRegisterName, text);
  }
  std::map<std::string, fs::file_time_type> dataFiles() {
    std::map<std::string, fs::file_time_type> files;
    // Comparing two of these maps shows a data file that was added, removed or written in between.
    for (const auto &e : fs::recursive_directory_iterator(data))
      if (e.path().extension() == ".qda") files[e.path().string()] = fs::last_write_time(e.path());
    return files;
  }

  fs::path data;
  TPgmSet savedSet;
  std::vector<std::string> savedParams;
  TProgramStarter previousStarter = nullptr;
};

}  // namespace

TEST_F(DeadlineCheckTest, SingleDatabaseWithDueReturnsAsksAndStartsTheProgramOnYes) {
  makeDatabase(data, "Data", true);
  std::vector<std::string> lines;
  ASSERT_TRUE(collectDeadlineLines(lines));
  ASSERT_EQ(lines.size(), 1u);
  // With a single database the line begins directly with the number of due returns and has no
  // tenant name in front.
  EXPECT_EQ(lines[0].find("1 "), 0u) << lines[0];

  hooks.answers = {mrNo};
  runDeadlineCheck();
  EXPECT_EQ(hooks.texts("question").size(), 1u);
  EXPECT_FALSE(startedProgram);
  hooks.answers = {mrYes};
  runDeadlineCheck();
  EXPECT_TRUE(startedProgram);
  EXPECT_TRUE(startedArgs.empty());
}

TEST_F(DeadlineCheckTest, NothingDueAsksNothing) {
  makeDatabase(data, "Data", false);
  runDeadlineCheck();
  EXPECT_TRUE(hooks.entries.empty());
  EXPECT_FALSE(startedProgram);
}

TEST_F(DeadlineCheckTest, TenFirstDueTenantsAreListedSandboxAndMissingFoldersSkippedAndNothingWritten) {
  std::vector<std::string> registerLines;
  // Twelve due tenants exceed the limit of ten, so the result is ten lines and "...", eleven in
  // all.
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "T" + std::to_string(i);
    makeDatabase(data / name, "Data-" + name, true);
    registerLines.push_back(name + "\t\t\t\t" + name + "\t0");
  }
  makeDatabase(data / "Box", "Data-Box", true);
  // Box and Gone go to the top of the register. If either used up one of the ten places, T10 would
  // no longer be the tenth line.
  registerLines.insert(registerLines.begin(), "Box\t\t\t\tBox\t1");
  registerLines.insert(registerLines.begin() + 1, "Gone\t\t\t\tGone\t0");
  writeRegister(registerLines);
  const auto before = dataFiles();

  std::vector<std::string> lines;
  ASSERT_TRUE(collectDeadlineLines(lines));
  ASSERT_EQ(lines.size(), 11u);
  // The colon belongs to the comparison, since "T1" alone would also match T10 to T12.
  EXPECT_EQ(lines[0].rfind("T1: ", 0), 0u);
  EXPECT_EQ(lines[9].rfind("T10: ", 0), 0u);
  EXPECT_EQ(lines[10], "...");
  for (const auto &line : lines) EXPECT_EQ(line.find("Box"), std::string::npos);

  // Looking for a tenant whose folder is missing must not create that folder.
  EXPECT_FALSE(fs::exists(data / "Gone"));
  EXPECT_EQ(dataFiles(), before);
  EXPECT_FALSE(fs::exists(data / "Data.qda"));  // the heading entry's database is not looked at
}

/*
 * Checks how settings are looked up, cached and saved across ini files, the user's registry text
 * and command-line parameters. The fixture points the program folder, configuration folder and
 * clock at values of its own. A typical test writes raw bytes to disk, calls the read or store
 * functions and compares the answer and the bytes left behind. Loaded stores stay in memory
 * between calls, so resetSettingsStores stands for a program restart, and leaving it out tests
 * what the cache does. Fault plans are installed just around the call under test and taken out
 * before the results are read.
 */
#include "base/SettingsUnit.h"

#include <cstdlib>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/support/FailureSweep.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Kept at namespace scope because sandboxActive is handed over as a plain function with no state
// of its own. SetUp sets it back to false, so a test that stops early cannot leave the next one in
// sandbox mode.
bool sandboxOn = false;
bool sandboxActive() { return sandboxOn; }

// A program folder, a private configuration folder and no command line of
// its own; every store is forgotten before and after the test.
class SettingsUnitTest : public VaultraTest {
 protected:
  // The base class goes first because tempDir and env are used right after it. The stores are
  // reset last, once all folders, parameters and mode queries are in place, so nothing loaded
  // under the earlier surroundings is seen by the test.
  void SetUp() override {
    VaultraTest::SetUp();
    // The text is copied before setenv runs, since the pointer from getenv may no longer be valid
    // afterwards. An unset variable is remembered as empty text, and the XDG rules treat the two
    // alike.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    savedConfig = config ? config : "";
    setenv("XDG_CONFIG_HOME", (tempDir / "cfg").c_str(), 1);
    saved = getPgmSet();
    program = tempDir.string() + "/prog/";
    fs::create_directories(program);
    getPgmSet().programFolder = program;
    getPgmSet().registryKey = "\\Software\\Quelm\\Vaultra";
    getPgmSet().dataFolder = "";
    savedParams = getPgmParams().items();
    // A parameter named like a setting wins over the file, so the test runner's own arguments must
    // not stay in the list.
    getPgmParams().Clear();
    // The clock is fixed because the user registry store decides by time whether to read again.
    // Tests move env.localNow instead of waiting.
    env.localNow = encodeDateTime(2026, 5, 4, 10, 0, 0, 0);
    sandboxOn = false;
    setSettingsModeQueries(sandboxActive, nullptr);
    resetSettingsStores();
  }
  // The stores are forgotten while the test's folders are still set, then the process-wide state
  // is put back. The base class comes last, mirroring SetUp.
  void TearDown() override {
    resetSettingsStores();
    setSettingsModeQueries(nullptr, nullptr);
    getPgmParams().setItems(savedParams);
    getPgmSet() = saved;
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    VaultraTest::TearDown();
  }

  // Lies below the XDG_CONFIG_HOME folder chosen in SetUp. A settings file here, with none beside
  // the program, makes the installation a non-portable one.
  std::string appDataIni() const { return (tempDir / "cfg/Quelm/Vaultra/Vaultra.ini").string(); }
  // Writes the bytes exactly as given, so a test controls line ends and code page. A store already
  // in memory is not told about it, which is why some tests reset the stores afterwards and others
  // deliberately do not.
  void writeIni(const std::string &path, const std::string &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    writeFileBytes(path, bytes);
  }
  // A registry key is kept as a file here, so a test can prove that nothing was written by
  // checking that this file does not exist.
  std::string userRegistryFile() const {
    return registryKeyFile(rhCurrentUser, "\\Software\\Quelm\\Vaultra").string();
  }

  TPgmSet saved;
  std::vector<std::string> savedParams;
  std::string savedConfig;
  std::string program;
};

}  // namespace

TEST_F(SettingsUnitTest, ParameterOfTheSameNameWinsAndRelativePathsHaveTheirOwnBase) {
  // Blanks are dropped both outside and inside the quotes, and the backslash becomes a slash: the
  // DataPath line yields rel/sub below the folder of the ini file. The absolute DocPath is left as
  // it is.
  writeIni(appDataIni(), "Lng=DE\r\nDataPath=  \" rel\\sub \" \r\nDocPath=/abs/docs\r\n");
  std::string iniFolder = (tempDir / "cfg/Quelm/Vaultra/").string();
  EXPECT_EQ(readSetting(skProgram, "lng"), "DE");
  EXPECT_EQ(readSetting(skProgram, "DataPath"), iniFolder + "rel/sub");
  EXPECT_EQ(readSetting(skProgram, "DocPath"), "/abs/docs");

  // Both prefixes, / and -, are accepted and names match without regard to case. A relative path
  // given as a parameter starts at the program folder, not at the ini file's folder, so "rel" now
  // becomes prog/rel.
  getPgmParams().setItems({"/Lng=EN", "-datapath=rel", "DocPath"});
  EXPECT_EQ(readSetting(skProgram, "Lng"), "EN");
  EXPECT_EQ(readSetting(skProgram, "DataPath"), program + "rel");
  EXPECT_EQ(readSetting(skProgram, "DocPath"), "/abs/docs") << "a bare switch does not count";
  EXPECT_EQ(readSetting(skProgram, ""), "");
}

TEST_F(SettingsUnitTest, UserNamePlaceholderInAQuotedDataPath) {
  env.user = "anna";
  writeIni(program + "Vaultra.ini", "DataPath= \"/srv/*UserName*\" \r\n");
  EXPECT_EQ(readSetting(skDataFolder, "DATAPATH"), "/srv/anna");
  // The placeholder is matched without regard to case and leaves the relative path "anna", which
  // is then based on the ini file's folder, here the program folder. The reset is needed because
  // the first read has already loaded the old line.
  writeIni(program + "Vaultra.ini", "DataPath=\"*username*\"\r\n");
  resetSettingsStores();
  EXPECT_EQ(readSetting(skProgram, "DataPath"), program + "anna");
}

TEST_F(SettingsUnitTest, StoredValuesSurviveARestartInTheirCodePage) {
  writeIni(program + "Vaultra.ini", "Lng=DE\r\n");
  // Values are UTF-8 in memory: the two bytes C3 BC for the u with umlaut become the single byte
  // FC in the file. The new key is added after the existing line.
  EXPECT_TRUE(storeSetting(skProgram, "PersonsTerm", "Schl\xC3\xBCsselinhaber"));
  EXPECT_EQ(readFileBytes(program + "Vaultra.ini"), "Lng=DE\r\nPersonsTerm=Schl\xFCsselinhaber\r\n")
      << "Windows-1252 when every character fits";
  // One character outside Windows-1252 switches the whole file to UTF-8, marked by EF BB BF at its
  // start. The literal is split before the "d" because d is a hex digit and would otherwise be
  // taken into the \xB3 escape.
  EXPECT_TRUE(storeSetting(skProgram, "PersonsDeptTerm", "\xC5\x81\xC3\xB3""d\xC5\xBA"));  // Polish, outside 1252
  EXPECT_EQ(readFileBytes(program + "Vaultra.ini").substr(0, 3), "\xEF\xBB\xBF") << "UTF-8 with its mark";
  EXPECT_TRUE(storeSetting(skProgram, "Lng", ""));

  // From here the values must come from the file. PersonsTerm was first saved as one byte and
  // later rewritten in UTF-8, and has to read the same after both.
  resetSettingsStores();
  EXPECT_EQ(readSetting(skProgram, "PersonsTerm"), "Schl\xC3\xBCsselinhaber");
  EXPECT_EQ(readSetting(skProgram, "PersonsDeptTerm"), "\xC5\x81\xC3\xB3""d\xC5\xBA");
  EXPECT_EQ(readSetting(skProgram, "Lng"), "") << "an empty value removes the line";
}

TEST_F(SettingsUnitTest, StoringTheSameValueWritesNothing) {
  writeIni(program + "Vaultra.ini", "Lng=DE\r\n");
  EXPECT_EQ(readSetting(skProgram, "Lng"), "DE");
  // With the file gone, any write would bring it back and be noticed. The store still holds Lng=DE
  // in memory, so storing DE again counts as done, even with the key in another case.
  fs::remove(program + "Vaultra.ini");
  EXPECT_TRUE(storeSetting(skProgram, "lng", "DE"));
  EXPECT_FALSE(fs::exists(program + "Vaultra.ini"));
}

TEST_F(SettingsUnitTest, DataPathAlwaysGoesToTheProgramStore) {
  // The empty program file has to exist, because a program setting is refused when no settings
  // file is found. The data folder's file needs no such start and is created by the first save.
  writeIni(program + "Vaultra.ini", "");
  fs::create_directories(tempDir / "data");
  getPgmSet().dataFolder = tempDir.string() + "/data/";
  // DataPath tells where the data folder is, so it has to be readable before that folder is known.
  // It therefore goes to the program's file although the caller asked for the data folder's store.
  EXPECT_TRUE(storeSetting(skDataFolder, "DataPath", "/keys/data"));
  EXPECT_TRUE(storeSetting(skDataFolder, "WebLinks", "0"));
  EXPECT_EQ(readFileBytes(program + "Vaultra.ini"), "DataPath=/keys/data\r\n");
  EXPECT_EQ(readFileBytes(tempDir / "data/Vaultra.ini"), "WebLinks=0\r\n");
}

TEST_F(SettingsUnitTest, FailedWriteKeepsTheOldFileAndReportsIt) {
  writeIni(program + "Vaultra.ini", "Lng=DE\r\nDataPath=/keys\r\n");
  const std::string before = readFileBytes(program + "Vaultra.ini");
  EXPECT_EQ(readSetting(skProgram, "Lng"), "DE");
  for (int step = 1; step <= 3; ++step) {  // the first steps of the replacement
    TFsFaultPlan plan;
    plan.failAt = step;
    TFsFaultPlan *previous = fsSetFaultPlan(&plan);
    int32_t entriesBefore = globalStatusList->count();
    // Each round stores a different value, so none of them is skipped as unchanged. A failed value
    // stays in memory, so after the third round the store holds NL while the file still says DE.
    bool ok = storeSetting(skProgram, "Lng", step == 1 ? "EN" : step == 2 ? "FR" : "NL");
    fsSetFaultPlan(previous);
    EXPECT_FALSE(ok) << step;
    EXPECT_EQ(readFileBytes(program + "Vaultra.ini"), before) << step;
    ASSERT_GT(globalStatusList->count(), entriesBefore);
    const TStatusEntry *entry = globalStatusList->get(globalStatusList->count() - 1);
    EXPECT_GE(entry->level, 3);
    EXPECT_GE(entry->code, rErr) << "a failure, not a success";
  }
  EXPECT_TRUE(storeSetting(skProgram, "DataPath", "/other")) << "the next save writes all lines";
  // Storing DataPath also writes the NL left over from the last failed round. The lines keep their
  // order, because a changed value replaces its line in place.
  EXPECT_EQ(readFileBytes(program + "Vaultra.ini"), "Lng=NL\r\nDataPath=/other\r\n");
}

// A failure at any step of the save, once or from then on: the file is the old
// one or the new one, never half, and a "stored" answer means the file holds
// the value. A value whose save failed is only in memory, so storing it once
// more must write it, not answer that it is already there.
TEST_F(SettingsUnitTest, FailureAtAnyStepNeverAnswersStoredForAValueNotInTheFile) {
  const std::string name = program + "Vaultra.ini";
  const std::string before = "Lng=DE\r\nDataPath=/keys\r\n", after = "Lng=EN\r\nDataPath=/keys\r\n";
  // The first pass fails a single step and lets later ones succeed, which exercises clean-up after
  // an error. The second keeps failing from that step on, so clean-up fails too.
  for (const bool persist : {false, true}) {
    bool metNoFailure = false;
    // The failing step moves forward until a save finishes without reaching it. The limit of 40
    // merely stops a runaway loop, and the check after the loop makes sure the sweep ended by
    // itself.
    for (int step = 1; step < 40 && !metNoFailure; ++step) {
      resetSettingsStores();
      writeIni(name, before);
      // Loads the store before the plan is installed, so this first load is not among the steps
      // that can fail.
      ASSERT_EQ(readSetting(skProgram, "Lng"), "DE");
      TFsFaultPlan plan;
      plan.failAt = step;
      plan.persist = persist;
      plan.err = step % 2 ? EIO : ENOSPC;
      const int32_t entriesBefore = globalStatusList->count();
      TFsFaultPlan *previous = fsSetFaultPlan(&plan);
      const bool ok = storeSetting(skProgram, "Lng", "EN");
      fsSetFaultPlan(previous);
      // No hit means the save took fewer steps than failAt, so every step has had its turn and
      // this round was an undisturbed save.
      metNoFailure = plan.hits == 0;
      const std::string now = readFileBytes(name);
      if (ok) {
        EXPECT_EQ(now, after) << step << " persist " << persist;
      } else {
        // (A failed flush of the folder comes after the switch: the new file
        // is whole then, only its durability is in doubt.)
        EXPECT_TRUE(now == before || now == after) << step << " persist " << persist << ": " << now;
        ASSERT_GT(globalStatusList->count(), entriesBefore);
        const TStatusEntry *entry = globalStatusList->get(globalStatusList->count() - 1);
        EXPECT_GE(entry->code, rErr) << step;
        EXPECT_EQ(entry->data, name) << step;
      }
      // The same value once more, nothing failing now.
      EXPECT_TRUE(storeSetting(skProgram, "Lng", "EN")) << step << " persist " << persist;
      EXPECT_EQ(readFileBytes(name), after) << step << " persist " << persist;
      // New content is prepared under a temporary name starting with ".~". Searching from position
      // 0 matches that prefix alone, so a result other than npos means a temporary file was left
      // behind.
      for (const auto &entry : fs::directory_iterator(program))
        EXPECT_EQ(entry.path().filename().string().rfind(".~", 0), std::string::npos)
            << entry.path() << " left after step " << step;
    }
    EXPECT_TRUE(metNoFailure) << "persist " << persist;
  }
}

TEST_F(SettingsUnitTest, UnreadableFileIsNotOverwritten) {
  writeIni(program + "Vaultra.ini", "Lng=DE\r\n");
  TFsFaultPlan plan;
  plan.failAt = 1;
  // The fault is limited to opening files, so the load itself fails with a permission error.
  plan.steps = fsStepOpen;
  plan.err = EACCES;
  TFsFaultPlan *previous = fsSetFaultPlan(&plan);
  EXPECT_EQ(readSetting(skProgram, "Lng"), "");
  fsSetFaultPlan(previous);
  // A failed load must not pass for an empty file: a store marked as loaded with no lines would
  // lose Lng at the next save. Asking for the store again repeats the load.
  EXPECT_EQ(getIniStore(false)->state, ssLoaded) << "the next use loads it again";
  EXPECT_EQ(readSetting(skProgram, "Lng"), "DE");
}

TEST_F(SettingsUnitTest, NoSettingsFileAnywhereStoresNothing) {
  // Without a settings file in any of the places searched, a program setting is refused and no
  // file is created on the quiet.
  EXPECT_FALSE(storeSetting(skProgram, "Lng", "EN"));
  EXPECT_FALSE(storeSetting(skProgram, "DataPath", "/x"));
  EXPECT_FALSE(fs::exists(program + "Vaultra.ini"));
  // Starting from leftover text shows that the out parameter is cleared when nothing is found.
  // With the first flag false the file need not exist, and the name beside the program is
  // returned.
  std::string name = "stale";
  getIniFileName(name, true, true);
  EXPECT_EQ(name, "");
  getIniFileName(name, false, false);
  EXPECT_EQ(name, program + "Vaultra.ini");
}

TEST_F(SettingsUnitTest, DataFolderValuesSurviveLookUpsWithoutAProgramSettingsFile) {
  fs::create_directories(tempDir / "data");
  getPgmSet().dataFolder = tempDir.string() + "/data/";
  // The data folder's file cannot be written: the value stays in memory only.
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.persist = true;
  TFsFaultPlan *previous = fsSetFaultPlan(&plan);
  // The answer is false because the file does not hold the value, yet the value is kept in memory
  // for this session and for the next save.
  EXPECT_FALSE(storeSetting(skDataFolder, "WebLinks", "0"));
  fsSetFaultPlan(previous);
  ASSERT_FALSE(fs::exists(tempDir / "data/Vaultra.ini"));

  // These look-ups find no program file. They must not disturb the data folder's store, which
  // holds the one copy of WebLinks.
  EXPECT_EQ(readSetting(skProgram, "Lng"), "") << "no program settings file anywhere";
  EXPECT_EQ(readSetting(skProgram, "SigPad"), "");
  EXPECT_EQ(readSetting(skDataFolder, "WebLinks"), "0") << "the unsaved value is still there";
  EXPECT_TRUE(storeSetting(skDataFolder, "AltBlocking", "1"));
  EXPECT_EQ(readFileBytes(tempDir / "data/Vaultra.ini"), "WebLinks=0\r\nAltBlocking=1\r\n")
      << "the next save writes it too";
}

TEST_F(SettingsUnitTest, SandboxAndTimeTravelWriteNothing) {
  writeIni(program + "Vaultra.ini", "Lng=DE\r\n");
  sandboxOn = true;
  // In sandbox mode the store call answers true without writing, so callers see no error.
  EXPECT_TRUE(storeSetting(skProgram, "Lng", "EN"));
  storeUserRegistrySetting("WindowState", "max");
  sandboxOn = false;
  // The sandbox is off now, so the second query alone has to stop the write. Reading still gives
  // DE afterwards, which shows that neither EN nor FR got into the store in memory.
  setSettingsModeQueries(nullptr, [] { return true; });
  EXPECT_TRUE(storeSetting(skProgram, "Lng", "FR"));
  EXPECT_EQ(readFileBytes(program + "Vaultra.ini"), "Lng=DE\r\n");
  EXPECT_EQ(readSetting(skProgram, "Lng"), "DE");
  EXPECT_FALSE(fs::exists(userRegistryFile()));
}

TEST_F(SettingsUnitTest, SettingsFileIsFoundBesideTheProgramInAppDataOrThroughExec) {
  std::string name;
  // The places are filled from the weakest to the strongest: the folder named by Exec, then the
  // configuration folder, then the program folder. Earlier files stay where they are, so each new
  // result proves precedence.
  fs::create_directories(tempDir / "inst");
  writeFileBytes(tempDir / "inst/vaultra.ini", "Lng=IT\r\n");
  ASSERT_TRUE(regWriteStr(false, "Exec", (tempDir / "inst/vaultra").string()));
  getIniFileName(name, true, true);
  EXPECT_EQ(name, (tempDir / "inst/vaultra.ini").string());
  // With the last flag false the Exec entry is not consulted, so the file that was just found is
  // no longer reported.
  getIniFileName(name, true, false);
  EXPECT_EQ(name, "");

  writeIni(appDataIni(), "Lng=EN\r\n");
  getIniFileName(name, true, true);
  EXPECT_EQ(name, appDataIni());
  EXPECT_FALSE(iniBesideProgram());

  writeIni(program + "VAULTRA.INI", "Lng=DE\r\n");
  getIniFileName(name, true, true);
  // The name comes back as spelled on disk, which matters on a file system that tells upper from
  // lower case.
  EXPECT_EQ(name, program + "VAULTRA.INI") << "found without regard to case";
  EXPECT_TRUE(iniBesideProgram());
  std::string folder;
  getIniFolder(folder);
  EXPECT_EQ(folder, program);
}

TEST_F(SettingsUnitTest, RegistryValuesAndTypes) {
  std::string value;
  // The first argument picks the hive: true is a different one from the user's, which false
  // selects. A value written to one must not show up in the other.
  EXPECT_TRUE(regWriteStr(true, "Exec", "/opt/vaultra"));
  regReadStr(value, true, "Exec");
  EXPECT_EQ(value, "/opt/vaultra");
  regReadStr(value, false, "Exec");
  EXPECT_EQ(value, "") << "the hives are apart";
  TRegistry reg;
  ASSERT_TRUE(reg.openKey("\\Software\\Quelm\\Vaultra", true));
  reg.writeBinaryData("Bin", "\x01\x02");
  reg.writeInteger("Num", 5);
  EXPECT_EQ(regReadValue(false, "Bin", value), uint32_t(rdBinary));
  EXPECT_EQ(value, "\x01\x02");
  // For a number the type is reported but the text stays empty. Likewise regReadStr gives an empty
  // string for binary data instead of its raw bytes.
  EXPECT_EQ(regReadValue(false, "Num", value), uint32_t(rdInteger));
  EXPECT_EQ(value, "");
  regReadStr(value, false, "Bin");
  EXPECT_EQ(value, "");
  // Without a registry key there is nowhere to read or write: the write answers false and the read
  // reports type 0.
  getPgmSet().registryKey = "";
  EXPECT_FALSE(regWriteStr(false, "Exec", "x"));
  EXPECT_EQ(regReadValue(true, "Exec", value), 0u);
}

TEST_F(SettingsUnitTest, UserRegistryStoreIsReadAgainAfterFiveSeconds) {
  ASSERT_TRUE(regWriteStr(false, "ini", "WindowState=normal\r\nZoom=100\r\n"));
  std::string value;
  readUserRegistrySetting(value, "WindowState");
  EXPECT_EQ(value, "normal");
  ASSERT_TRUE(regWriteStr(false, "ini", "WindowState=max\r\n"));  // another instance
  // Times are counted in days, so 4.0 / 86400 is four seconds. The later step of two more makes
  // six since the load, past the limit of five.
  env.localNow += 4.0 / 86400;
  readUserRegistrySetting(value, "windowstate");
  EXPECT_EQ(value, "normal") << "read once within 5 seconds";
  env.localNow += 2.0 / 86400;
  readUserRegistrySetting(value, "WindowState");
  EXPECT_EQ(value, "max");

  // Loaded just before midnight, asked just after: read again, not kept for a day.
  env.localNow = encodeDateTime(2026, 5, 4, 23, 59, 58, 0);
  readUserRegistrySetting(value, "WindowState");
  ASSERT_TRUE(regWriteStr(false, "ini", "WindowState=min\r\n"));
  // Just three seconds after the last load, which is within the limit, but the date has changed.
  // The store must be read again, so "min" is expected and not the cached "max".
  env.localNow = encodeDateTime(2026, 5, 5, 0, 0, 1, 0);
  readUserRegistrySetting(value, "WindowState");
  EXPECT_EQ(value, "min");
}

TEST_F(SettingsUnitTest, StoringAUserRegistrySettingWritesTheWholeText) {
  ASSERT_TRUE(regWriteStr(false, "ini", "Zoom=100\r\n"));
  // All user settings share the single registry text "ini", so a save has to carry the other lines
  // along. Zoom was never read by this test and must still be there.
  storeUserRegistrySetting("WindowState", "0,0,800,600");
  std::string text;
  regReadStr(text, false, "ini");
  EXPECT_EQ(text, "Zoom=100\r\nWindowState=0,0,800,600\r\n");
  resetSettingsStores();
  readUserRegistrySetting(text, "WindowState");
  EXPECT_EQ(text, "0,0,800,600");
}

// A registry setting whose save failed at any step is only in memory:
// storing the same value again must write it, not take it for stored.
TEST_F(SettingsUnitTest, UserRegistrySettingWhoseSaveFailedIsWrittenWhenStoredAgain) {
  const std::string before = "WindowState=normal\r\n", after = "WindowState=max\r\n";
  const auto registryText = [] {
    std::string text;
    regReadStr(text, false, "ini");
    return text;
  };
  sweepFileFailures(
      fsStepWrite | fsStepFsync | fsStepRename, 20,
      [&](int) {
        // Every round starts afresh: without the reset the store could still hold "max" from the
        // round before, and the call under test would have nothing to write.
        resetSettingsStores();
        ASSERT_TRUE(regWriteStr(false, "ini", before));
        std::string value;
        readUserRegistrySetting(value, "WindowState");
        ASSERT_EQ(value, "normal");
      },
      [&] { storeUserRegistrySetting("WindowState", "max"); },
      [&] {
        const std::string now = registryText();
        // Whichever step fails, the registry holds the complete old text or the complete new one.
        EXPECT_TRUE(now == before || now == after) << now;
        // The same value once more, nothing failing now (within the five
        // seconds in which the store is not read again).
        storeUserRegistrySetting("WindowState", "max");
        EXPECT_EQ(registryText(), after);
      });
}

TEST_F(SettingsUnitTest, DataFolderIsCreatedOnlyInAPortableInstallation) {
  std::string folder;
  getDataFolder(folder, true);
  EXPECT_EQ(folder, "") << "no DataPath";

  // The settings file lies in the configuration folder, so this counts as installed. The temporary
  // folder's name makes the path one that does not exist on the machine.
  writeIni(appDataIni(), "DataPath=/nowhere/" + tempDir.filename().string() + "/data\r\n");
  getDataFolder(folder, false);
  EXPECT_EQ(folder, "/nowhere/" + tempDir.filename().string() + "/data/");
  // With false the folder is just named, with a slash added at its end. With true it has to exist,
  // and since it may not be created here the result is empty.
  getDataFolder(folder, true);
  EXPECT_EQ(folder, "") << "an installed program does not create a configured folder";

  resetSettingsStores();
  // The file beside the program takes precedence over the one still in the configuration folder
  // and makes the installation portable, so the missing Data folder is created without a message.
  writeIni(program + "Vaultra.ini", "DataPath=Data\r\n");
  getDataFolder(folder, true);
  EXPECT_EQ(folder, program + "Data/");
  EXPECT_TRUE(fs::is_directory(program + "Data"));
  EXPECT_TRUE(hooks.texts().empty());

  resetSettingsStores();
  // A plain file where a parent folder is needed makes creation fail whatever rights the test runs
  // with. The user then gets a message and the result is empty.
  writeFileBytes(tempDir / "blocker", "x");
  writeIni(program + "Vaultra.ini", "DataPath=" + (tempDir / "blocker/data").string() + "\r\n");
  getDataFolder(folder, true);
  EXPECT_EQ(folder, "");
  EXPECT_TRUE(hooks.saw("Cannot create DATA folder\r" + (tempDir / "blocker/data/").string()));
}

TEST_F(SettingsUnitTest, WindowsDriveDataPathIsReportedNotUsed) {
  // A drive path means nothing on this platform. It must not be taken for a relative name and end
  // up as an odd folder below the program.
  writeIni(program + "Vaultra.ini", "DataPath=C:\\Keys\\Data\r\n");
  std::string folder = "stale";
  getDataFolder(folder, true);
  EXPECT_EQ(folder, "");
  const TStatusEntry *entry = globalStatusList->get(globalStatusList->count() - 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->code, rInvalidPath);
  // The status entry keeps the path as the user wrote it, with its backslashes.
  EXPECT_EQ(entry->data, "C:\\Keys\\Data");
}

TEST_F(SettingsUnitTest, DefaultDataFolderHoldsTheDatabase) {
  writeIni(program + "Vaultra.ini", "");
  std::string folder = "stale";
  getDefaultDataFolder(folder);
  EXPECT_EQ(folder, "");
  // A folder qualifies by containing Data.qda, even an empty one. DemoData serves until Data holds
  // the file too, and from then on Data wins.
  fs::create_directories(program + "DemoData");
  writeFileBytes(program + "DemoData/Data.qda", "");
  getDefaultDataFolder(folder);
  EXPECT_EQ(folder, program + "DemoData/");
  fs::create_directories(program + "Data");
  writeFileBytes(program + "Data/Data.qda", "");
  getDefaultDataFolder(folder);
  EXPECT_EQ(folder, program + "Data/");
}

TEST_F(SettingsUnitTest, DataFolderStoreFollowsTheDataFolderInUse) {
  fs::create_directories(tempDir / "a");
  fs::create_directories(tempDir / "b");
  writeFileBytes(tempDir / "a/Vaultra.ini", "AltBlocking=1\r\n");
  getPgmSet().dataFolder = (tempDir / "a/").string();
  EXPECT_EQ(readSetting(skDataFolder, "AltBlocking"), "1");
  // No reset here on purpose: the store has to notice that the data folder changed and drop the
  // lines of the old one. Otherwise AltBlocking=1 would be saved into the file in b.
  getPgmSet().dataFolder = (tempDir / "b/").string();
  EXPECT_EQ(readSetting(skDataFolder, "AltBlocking"), "");
  EXPECT_TRUE(storeSetting(skDataFolder, "SomeViews", "ab"));
  EXPECT_EQ(readFileBytes(tempDir / "b/Vaultra.ini"), "SomeViews=ab\r\n");
  EXPECT_EQ(readFileBytes(tempDir / "a/Vaultra.ini"), "AltBlocking=1\r\n");
  // With no data folder in use the store is empty and refuses to save, instead of falling back to
  // the folder used last.
  getPgmSet().dataFolder = "";
  EXPECT_EQ(readSetting(skDataFolder, "SomeViews"), "");
  EXPECT_FALSE(storeSetting(skDataFolder, "SomeViews", "c"));
}

// Two instances of the program share a settings file. Each saves it whole
// from its lines, so a save must start from what the other one wrote since
// this instance read the file, not from its own older copy.
TEST_F(SettingsUnitTest, AStoreDoesNotTakeBackWhatAnotherInstanceStored) {
  fs::create_directories(tempDir / "data");
  const std::string programIni = program + "Vaultra.ini", dataIni = (tempDir / "data/Vaultra.ini").string();
  struct Case {
    const char *what;
    int32_t kind;
    const char *before, *other;  // the file when read, and after the other instance's save
    const char *key, *value;
    const char *after;
  } cases[] = {
      {"the other stored another key", skProgram, "Lng=DE\r\n", "Lng=DE\r\nDateFormat=DD.MM.YYYY\r\n", "SigPad",
       "0", "Lng=DE\r\nDateFormat=DD.MM.YYYY\r\nSigPad=0\r\n"},
      {"the other changed the key stored now back to the value this one read", skProgram, "Lng=DE\r\n",
       "Lng=EN\r\n", "Lng", "DE", "Lng=DE\r\n"},
      {"the file was empty when read", skProgram, "", "Lng=EN\r\n", "SigPad", "0", "Lng=EN\r\nSigPad=0\r\n"},
      {"the data folder's file", skDataFolder, "WebLinks=0\r\n", "WebLinks=0\r\nAltBlocking=1\r\n", "SomeViews",
       "ab", "WebLinks=0\r\nAltBlocking=1\r\nSomeViews=ab\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    resetSettingsStores();
    getPgmSet().dataFolder = c.kind == skDataFolder ? (tempDir / "data/").string() : "";
    const std::string &where = c.kind == skDataFolder ? dataIni : programIni;
    // Provides the program's file in each case. When that is the file under test, the next line
    // overwrites it at once.
    writeIni(programIni, "");
    writeIni(where, c.before);
    // The result does not matter; the call is there to load the store before the other instance
    // changes the file.
    readSetting(c.kind, "Lng");  // this instance reads the file
    writeIni(where, c.other);
    // In the second case the cached value is already DE, so comparing with memory alone would skip
    // the write and leave the other instance's EN in the file.
    EXPECT_TRUE(storeSetting(c.kind, c.key, c.value));
    EXPECT_EQ(readFileBytes(where), c.after);
    EXPECT_EQ(readSetting(c.kind, c.key), c.value);
  }
}

TEST_F(SettingsUnitTest, FileWithBareLineFeedsReadsLineByLine) {
  // Also covers an empty line in the middle, a key containing a dot, and a last line with no line
  // end.
  writeIni(program + "Vaultra.ini", "Lng=DE\nSigPad=0\n\nMenu.Install=0");
  EXPECT_EQ(readSetting(skProgram, "Lng"), "DE");
  EXPECT_EQ(readSetting(skProgram, "SigPad"), "0");
  EXPECT_EQ(readSetting(skProgram, "Menu.Install"), "0");
}

// The date display order follows the setting "DateFormat" whenever it
// changes: when the settings file is read and when the setting is stored;
// without it, the system's short date format decides.
TEST_F(SettingsUnitTest, TheDateFormatSettingTakesEffectWhenItChanges) {
  env.dateFormat = "yyyy-mm-dd";
  setSysEnv(&env);
  setDateOrderFromFormat(env.dateFormat);
  writeIni(appDataIni(), "DateFormat=MM/DD/YYYY\r\n");
  // Reading any setting loads the file, and the load applies DateFormat. With the month first,
  // 03/05/2024 is 5 March; read day first it would be 3 May.
  EXPECT_EQ(readSetting(skProgram, "Lng"), "");  // the file is read
  EXPECT_EQ(dateOrder, 'M');
  EXPECT_EQ(strToPackedDate("03/05/2024", true, false), packDate(2024, 3, 5));

  ASSERT_TRUE(storeSetting(skProgram, "DateFormat", "DD.MM.YYYY"));
  EXPECT_EQ(dateOrder, 'D');
  EXPECT_EQ(strToPackedDate("05.03.2024", true, false), packDate(2024, 3, 5));
  EXPECT_EQ(formatPackedDate(packDate(2024, 3, 5)), "05.03.2024");

  // An empty value removes the setting, so the order has to go back to the system's yyyy-mm-dd at
  // once, without a restart.
  ASSERT_TRUE(storeSetting(skProgram, "DateFormat", ""));
  EXPECT_EQ(dateOrder, 'Y');  // the system's format again
  EXPECT_EQ(formatPackedDate(packDate(2024, 3, 5)), "2024-03-05");
  // The date order is global, so the test ends by setting it from a day-first format and does not
  // leave year first to later tests.
  env.dateFormat = "dd.mm.yyyy";
  setSysEnv(&env);
  setDateOrderFromFormat(env.dateFormat);
}

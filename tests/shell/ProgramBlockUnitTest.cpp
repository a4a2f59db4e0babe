#include "shell/ProgramBlockUnit.h"

#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "platform/Files.h"
#include "setup/SetupServices.h"
#include "tests/support/TestSupport.h"

TEST(ProgramBlockTest, JobChoiceFollowsTheOrderOfTheSwitches) {
  // Rows with several conditions fix the precedence: making a setup and uninstalling come before
  // the look for a running instance, and the deadline check comes before an install order. A
  // switch set to 0 counts as absent. The uninstall action is accepted in capitals, while
  // "Install.cs" is not taken for "install.cs", and an install order without its data starts the
  // program normally.
  struct Case {
    std::vector<std::string> params;
    bool remind;
    bool instance;
    TStartJob job;
  } cases[] = {
      {{}, false, false, sjInteractive},
      {{"MakeSetup"}, false, false, sjMakeSetup},
      {{"MakeSetup=1"}, false, true, sjMakeSetup},
      {{"MakeSetup=0"}, false, false, sjInteractive},
      {{"action=UNINSTALL"}, false, true, sjUninstall},
      {{}, false, true, sjHandOver},
      {{}, true, true, sjEndSilently},
      {{"multistart"}, false, true, sjInteractive},
      {{"remind", "DeadlineCheck"}, true, false, sjDeadlineCheck},
      {{"DeadlineCheck", "action=install.cs", "install.cs=QUJD"}, false, false, sjDeadlineCheck},
      {{"DeadlineCheck=0"}, false, false, sjInteractive},
      {{"action=install.cs", "install.cs=QUJD"}, false, false, sjInstallOrder},
      {{"action=Install.cs", "install.cs=QUJD"}, false, false, sjInteractive},
      {{"action=install.cs"}, false, false, sjInteractive},
      {{"remind"}, true, false, sjRemindEnd},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const auto &p : c.params) trace += p + " ";
    SCOPED_TRACE(trace + (c.remind ? "(remind) " : "") + (c.instance ? "(running)" : ""));
    int asked = 0;
    // The running instance is passed as a question and not as a value, so that it is asked only
    // when the choice depends on it.
    const TStartJob job = chooseStartJob(TPgmParams(c.params), c.remind, [&] {
      ++asked;
      return c.instance;
    });
    EXPECT_EQ(job, c.job) << startJobName(job);
  }
  int asked = 0;
  chooseStartJob(TPgmParams({"multistart"}), false, [&] { return ++asked > 0; });
  EXPECT_EQ(asked, 0);  // "multistart" does not even look for another instance
}

TEST(ProgramBlockTest, TimeTravelSwitchTurnsOnReadOnlyEvenWithAnUnreadableMoment) {
  timeTravelActive = false;
  readOnlyMode = false;
  // Without a value the switch has no effect; any text after "=" is enough, so a mistyped moment
  // cannot end in a writable session.
  readTimeTravelSwitch(TPgmParams({"timetravel"}));
  EXPECT_FALSE(timeTravelActive);
  readTimeTravelSwitch(TPgmParams({"timetravel=!!not base 32"}));
  EXPECT_TRUE(timeTravelActive);
  EXPECT_TRUE(readOnlyMode);
  timeTravelActive = false;
  readOnlyMode = false;
}

class ProgramBlockFilesTest : public VaultraTest {
 protected:
  // The temporary folder exists only after the base class has set up. Both folders end in a slash
  // because file names are appended to them directly, and they start out equal, so a test wanting
  // a second folder sets it itself.
  void SetUp() override {
    VaultraTest::SetUp();
    saved = getPgmSet();
    getPgmSet().programFolder = tempDir.string() + "/program/";
    getPgmSet().systemFolder = getPgmSet().programFolder;
  }
  void TearDown() override {
    getPgmSet() = saved;
    buildSetupFileHook = nullptr;
    runUninstallJobHook = nullptr;
    doInstallByCommandLineHook = nullptr;
    VaultraTest::TearDown();
  }
  void writeLanguageFile(const std::string &folder, const std::string &english) {
    writeFileBytes(std::filesystem::path(folder) / "System/Languages/Vaultra.lng",
                   "\xEF\xBB\xBF// test\r\nDE=Hallo\r\nEN=" + english + "\r\n");
  }
  TPgmSet saved;
};

TEST_F(ProgramBlockFilesTest, LanguageFileComesFromTheProgramFolderElseTheSecondFolder) {
  // The global pointer is aimed at local objects, so it has to be set back before they go out of
  // scope.
  TLngEnvironment *savedEnvironment = lngEnvironment;
  TLngEnvironment fresh;
  lngEnvironment = &fresh;
  EXPECT_FALSE(loadProgramLanguageFile());
  const std::string second = tempDir.string() + "/second/";
  getPgmSet().systemFolder = second;
  writeLanguageFile(second, "from the second folder");
  EXPECT_TRUE(loadProgramLanguageFile());
  EXPECT_EQ(fresh.translateTo("Hallo", lngGerman, lngEnglish, lngEnglish).text, "from the second folder");

  // An empty environment makes sure the text found next comes from this load and not from the one
  // before. The file in the second folder still exists, so the result shows that the program
  // folder wins.
  TLngEnvironment other;
  lngEnvironment = &other;
  writeLanguageFile(getPgmSet().programFolder, "from the program folder");
  EXPECT_TRUE(loadProgramLanguageFile());
  EXPECT_TRUE(getPgmSet().lngFileBesideProgram);
  EXPECT_EQ(other.translateTo("Hallo", lngGerman, lngEnglish, lngEnglish).text, "from the program folder");
  lngEnvironment = savedEnvironment;
}

// A language chosen in the menu that cannot be written to the program's
// settings file is told with the file's name; it holds for this run, and
// choosing it again once the disk takes it writes it without a word.
TEST_F(ProgramBlockFilesTest, ChosenLanguageThatCannotBeStoredIsToldWithTheFile) {
  TLngEnvironment *savedEnvironment = lngEnvironment;
  TLngEnvironment fresh;
  lngEnvironment = &fresh;
  writeLanguageFile(getPgmSet().programFolder, "Hello");
  ASSERT_TRUE(loadProgramLanguageFile());
  const std::string ini = getPgmSet().programFolder + "Vaultra.ini";
  writeFileBytes(ini, "Lng=DE\r\n");
  // Drops what the settings store has already read, so that the line just written to the file
  // counts; the assertion after it confirms this.
  resetSettingsStores();
  ASSERT_EQ(readSetting(skProgram, "Lng"), "DE");

  // Lets writing, syncing, renaming and linking fail from the first such step on. The plan is
  // local and must be taken out again before it goes out of scope; its hit count proves that the
  // failure was really met.
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.persist = true;
  plan.steps = fsStepWrite | fsStepFsync | fsStepRename | fsStepLink;
  fsSetFaultPlan(&plan);
  // Succeeds although nothing was stored: the result tells that the language was switched, while
  // the failed write is reported only by the message.
  EXPECT_TRUE(chooseLanguageByCode("US"));
  fsSetFaultPlan(nullptr);
  EXPECT_GT(plan.hits, 0);
  EXPECT_EQ(getCurrentLanguage(), lngEnglish);
  EXPECT_EQ(readFileBytes(ini), "Lng=DE\r\n");
  ASSERT_EQ(hooks.texts().size(), 1u);
  EXPECT_EQ(hooks.texts()[0], getResultText(rFileWriteErr) + "\r" + ini);

  hooks.entries.clear();
  // The language is already English here, so choosing the current language again must still write
  // the file.
  EXPECT_TRUE(chooseLanguageByCode("US"));
  EXPECT_EQ(readFileBytes(ini), "Lng=US\r\n");
  EXPECT_TRUE(hooks.texts().empty());

  resetSettingsStores();
  lngEnvironment = savedEnvironment;
}

TEST_F(ProgramBlockFilesTest, SetupJobsSayTheyAreMissingAndFail) {
  EXPECT_FALSE(runMakeSetup());
  EXPECT_FALSE(runUninstall());
  bool ok = true;
  // The return value tells that the switches held an install order, the second argument how it
  // went. The order without its data therefore returns false further down and shows no message.
  EXPECT_TRUE(installByCommandLine(TPgmParams({"action=install.cs", "install.cs=QUJD"}), ok));
  EXPECT_FALSE(ok);
  ASSERT_EQ(hooks.texts().size(), 3u);
  for (const std::string &text : hooks.texts()) EXPECT_NE(text.find("cannot do this yet"), std::string::npos);
  EXPECT_FALSE(installByCommandLine(TPgmParams({"action=install.cs"}), ok));
}

TEST_F(ProgramBlockFilesTest, UninstallAsksOnlyWithAnInstallLogAndRunsOnYes) {
  // Static because a lambda without captures can use it; set to 0 separately so that a repeated
  // run starts from nothing.
  static int jobs = 0;
  jobs = 0;
  runUninstallJobHook = [] {
    ++jobs;
    return true;
  };
  writeLanguageFile(getPgmSet().programFolder, "Hello");
  EXPECT_TRUE(runUninstall());  // no install log: nothing asked, nothing done
  EXPECT_TRUE(hooks.texts("question").empty());
  writeFileBytes(std::filesystem::path(getPgmSet().systemFolder) / "System/install.log", "x");
  // The two answers are used up in order: after the cancel the call still returns true but no job
  // runs, and after the yes exactly one does.
  hooks.answers = {mrCancel, mrYes};
  EXPECT_TRUE(runUninstall());
  EXPECT_EQ(jobs, 0);
  EXPECT_TRUE(runUninstall());
  EXPECT_EQ(jobs, 1);
  EXPECT_EQ(hooks.texts("question").size(), 2u);
}

TEST_F(ProgramBlockFilesTest, InstallOrderReportsItsOutcome) {
  writeLanguageFile(getPgmSet().programFolder, "Hello");
  static TStandardResult code;
  static bool restarted;
  // Returns true in every row, so the outcome checked below comes from the result code alone. When
  // the program was restarted, success is left unsaid: the second row expects no entry at all.
  doInstallByCommandLineHook = [](TResultRec &result, bool &again) {
    result.code = code;
    again = restarted;
    return true;
  };
  const TPgmParams order({"action=install.cs", "install.cs=QUJD"});
  struct Case {
    TStandardResult code;
    bool restarted;
    bool ok;
    const char *shown;  // '' nothing
  } cases[] = {
      {rOk, false, true, "successfully installed"},
      {rOk, true, true, ""},
      {rCannotCreateFolder, false, false, "not successful"},
  };
  for (const Case &c : cases) {
    // Messages of the row before would otherwise satisfy or spoil the checks of this one.
    hooks.entries.clear();
    code = c.code;
    restarted = c.restarted;
    bool ok = false;
    EXPECT_TRUE(installByCommandLine(order, ok));
    EXPECT_EQ(ok, c.ok);
    if (*c.shown) {
      EXPECT_TRUE(hooks.saw(c.shown));
    } else {
      EXPECT_TRUE(hooks.entries.empty());
    }
  }
}

#include "setup/SetupHooksUnit.h"

#include "base/PgmSetUnit.h"
#include "data/ListFieldsUnit.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "tests/support/TestSupport.h"

namespace {

using SetupHooksTest = VaultraTest;

// The record layer reads the program file's own system files only through
// the hook; without the setup start-up it never looks at the sections.
TEST_F(SetupHooksTest, StartUpInstallsTheSectionReaderAndFinishRemovesIt) {
  ASSERT_EQ(sysFileSectionReader, nullptr);
  startUpSetupHooks();
  EXPECT_EQ(sysFileSectionReader, &extractSysFileFromSection);
  // A program file without sections answers nothing, so the shipped file is read.
  std::string text = "x";
  sysFileSectionReader(text, "MiscSysFiles", "System/Fields.csv");
  EXPECT_EQ(text, "");
  finishSetupHooks();
  EXPECT_EQ(sysFileSectionReader, nullptr);
}

TEST_F(SetupHooksTest, StartUpFillsTheProgramsSetupServices) {
  startUpSetupHooks();
  EXPECT_EQ(buildSetupFileHook, &makeSetup);
  EXPECT_EQ(runUninstallJobHook, &runUninstallJob);
  EXPECT_EQ(doInstallByCommandLineHook, &runInstallByCommandLine);
  EXPECT_NE(installVtTEMPHook, nullptr);
  EXPECT_NE(installFilesExtractor, nullptr);
  // A program without sections extracts nothing and keeps its folders.
  const std::string before = getPgmSet().systemFolder;
  TResultRec result;
  installVtTEMPHook(result);
  EXPECT_GT(result.code, rOk);
  EXPECT_EQ(getPgmSet().systemFolder, before);
  // No install order on the command line.
  bool restarted = true;
  EXPECT_TRUE(doInstallByCommandLineHook(result, restarted));
  EXPECT_EQ(result.code, rParametersErr);
  EXPECT_FALSE(restarted);
  finishSetupHooks();
  EXPECT_EQ(buildSetupFileHook, nullptr);
  EXPECT_EQ(installFilesExtractor, nullptr);
}

}  // namespace

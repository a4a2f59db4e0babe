#include "setup/SetupHooksUnit.h"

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

}  // namespace

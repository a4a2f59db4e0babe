#include <QApplication>

#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/ui/ProgramStartUnit.h"
#include "tests/support/TestSupport.h"

#ifndef VAULTRA_SOURCE_DIR
#define VAULTRA_SOURCE_DIR VAULTRA_FIXTURES "/../.."
#endif

class ProgramStartTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    savedSystemFolder = getPgmSet().systemFolder;
  }
  void TearDown() override {
    getPgmSet().systemFolder = savedSystemFolder;
    VaultraTest::TearDown();
  }
  std::string savedSystemFolder;
};

TEST_F(ProgramStartTest, ShippedLanguageFileLoadsFromTheSystemFolderAndEnglishIsChosenForOtherUsers) {
  getPgmSet().systemFolder = std::string(VAULTRA_SOURCE_DIR) + "/resources/";
  env.language = "fr_FR";
  ASSERT_TRUE(loadProgramLanguageFile());
  chooseProgramLanguage();
  EXPECT_EQ(lngEnvironment->languageInForce(), lngEnglish);
}

TEST_F(ProgramStartTest, MissingLanguageFileIsReportedNotFatal) {
  getPgmSet().systemFolder = tempDir.string() + "/";
  EXPECT_FALSE(loadProgramLanguageFile());
}

#include "shell/FileDialogFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/EnvironmentScope.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A home folder of the test's own, with or without a documents folder.
class FileDialogFolderTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    home = tempPath("home").string();
    fs::create_directories(home + "/Documents");
    fs::create_directories(home + "/Daten/Export");
    std::ofstream(home + "/Daten/Liste.xlsx") << "x";
    set("HOME", home);
    set("XDG_CONFIG_HOME", "");
  }
  void set(const char *name, const std::string &value) { variables.set(name, value); }
  TEnvironmentScope variables;
  std::string home;
};

}  // namespace

TEST_F(FileDialogFolderTest, TheProposedFolderElseTheDocumentsFolderNeverTheWorkingFolder) {
  const struct {
    std::string path, folder;
  } cases[] = {
      {home + "/Daten/Export", home + "/Daten/Export"},             // a folder
      {home + "/Daten/Export/", home + "/Daten/Export"},            // with its separator
      {home + "/Daten/Liste.xlsx", home + "/Daten"},                // an existing file
      {home + "/Daten/Neu.pdf", home + "/Daten"},                   // a file still to be made
      {home + "\\Daten\\Neu.pdf", home + "/Daten"},                 // the other separator
      {"/Neu.pdf", "/"},                                            // in the root folder
      {home + "/fehlt/Neu.pdf", home + "/Documents"},               // a folder that is gone
      {"Export.xlsx", home + "/Documents"},                         // a bare name
      {"Daten/Neu.pdf", home + "/Documents"},                       // relative: no working folder
      {"K:\\Listen\\Export.xlsx", home + "/Documents"},             // a drive letter
      {"", home + "/Documents"},                                    // nothing proposed
  };
  for (const auto &c : cases) EXPECT_EQ(fileDialogStartFolder(c.path), c.folder) << c.path;
}

TEST_F(FileDialogFolderTest, WithoutADocumentsFolderTheHomeFolder) {
  fs::remove(home + "/Documents");
  EXPECT_EQ(fileDialogStartFolder(""), home);
  EXPECT_EQ(fileDialogStartFolder(home + "/Daten/Neu.pdf"), home + "/Daten");
  set("HOME", home + "/fehlt");
  EXPECT_EQ(fileDialogStartFolder("Export.xlsx"), "");
}

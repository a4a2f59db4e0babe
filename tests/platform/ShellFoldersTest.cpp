/*
 * Checks where the application looks for its standard folders. Each test sets the XDG variables
 * and HOME first, then asks getShellFolder, whose answer comes from a variable, the user-dirs.dirs
 * file or a default below HOME.
 */
#include "platform/ShellFolders.h"

#include <cstdlib>

#include "tests/support/EnvironmentScope.h"
#include "tests/support/TestSupport.h"

namespace {

// Sets environment variables for one test and restores them afterwards.
class ShellFoldersTest : public VaultraTest {
 protected:
  // Changes go through the scope object, which belongs to the fixture and so lasts for one test.
  void set(const char *name, const std::string &value) { variables.set(name, value); }
  TEnvironmentScope variables;
};

}  // namespace

TEST_F(ShellFoldersTest, FoldersFollowTheXdgVariablesAndDefaults) {
  std::string home = tempDir.string() + "/home";
  set("HOME", home + "/");
  set("XDG_CONFIG_HOME", "");
  set("XDG_DATA_HOME", "relative/ignored");
  set("XDG_CONFIG_DIRS", "");
  set("XDG_DOCUMENTS_DIR", "");
  set("XDG_DESKTOP_DIR", "");
  struct Case {
    TShellFolder folder;
    std::string expected;
  } cases[] = {
      {sfAppData, home + "/.config"},
      {sfCommonAppData, "/etc/xdg"},
      {sfLocalAppData, home + "/.local/share"},
      {sfDocuments, home + "/Documents"},
      {sfDesktop, home + "/Desktop"},
      {sfStartup, home + "/.config/autostart"},
      {sfPrograms, home + "/.local/share/applications"},
  };
  // HOME was set with a closing slash, yet no expected path has a double one. The relative
  // XDG_DATA_HOME is ignored, so the default .local/share applies.
  for (const Case &c : cases) EXPECT_EQ(getShellFolder(c.folder), c.expected) << int(c.folder);
  EXPECT_EQ(getShellFolderWithDelimiter(sfAppData), home + "/.config/");
}

TEST_F(ShellFoldersTest, UserDirsFileNamesDocumentsAndDesktop) {
  std::string home = tempDir.string();
  set("HOME", home);
  set("XDG_CONFIG_HOME", home + "/cfg");
  set("XDG_DOCUMENTS_DIR", "");
  set("XDG_DESKTOP_DIR", "");
  set("XDG_CONFIG_DIRS", "/opt/a/xdg:/etc/xdg");
  std::filesystem::create_directories(home + "/cfg");
  writeFileBytes(home + "/cfg/user-dirs.dirs",
                 "# written by xdg-user-dirs-update\n"
                 "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                 "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  // $HOME inside the file's quoted value is expanded, while an absolute path is taken as it
  // stands.
  EXPECT_EQ(getShellFolder(sfDesktop), home + "/Schreibtisch");
  EXPECT_EQ(getShellFolder(sfDocuments), "/srv/docs");
  EXPECT_EQ(getShellFolder(sfStartup), home + "/cfg/autostart");
  // Of the colon-separated list the first folder is used.
  EXPECT_EQ(getShellFolder(sfCommonAppData), "/opt/a/xdg");
  set("XDG_DOCUMENTS_DIR", "/env/docs");
  // A variable that is set wins over the entry in the file.
  EXPECT_EQ(getShellFolder(sfDocuments), "/env/docs");
}

// The setup from end to end with the real programs: built from a copy of
// the build tree, installed for this user from an install order, started
// through the installed loader, uninstalled; afterwards the home folder is
// as it was, but for the program's own settings and the data.
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "base/Base64Unit.h"
#include "base/PgmSetUnit.h"
#include "base/UiHooks.h"
#include "loader/LoaderRules.h"
#include "platform/Ipc.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "setup/InstallUnit.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> treeOf(const fs::path &root) {
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    out.push_back(it->path().lexically_relative(root).string() + (it->is_directory() && !it->is_symlink() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

class SetupEndToEndTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QT_QPA_PLATFORM"}) {
      const char *old = std::getenv(name);
      saved[name] = old ? old : "";
    }
    home = tempPath("home");
    fs::create_directories(home / "Desktop");
    fs::create_directories(home / "data");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  void TearDown() override {
    for (const auto &[name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    VaultraTest::TearDown();
  }
  int run(const fs::path &program, const std::vector<std::string> &args, int limitMs = 120000) {
    TProcessResult r = startProcess(program.string(), args, std::string(), limitMs);
    EXPECT_TRUE(r.started) << program;
    EXPECT_TRUE(r.exited) << program << " did not end";
    return r.exitCode;
  }
  // A setup file as scripts/make-setup builds it: the build tree's program
  // folder copied (the builder deletes its base copy), with the extra files
  // added; moved from the desktop to its own name. Building and installing
  // run without a display, as on a build machine or over ssh: their messages
  // then go to the terminal instead of waiting for a click.
  fs::path buildSetup(const std::string &name, const std::vector<std::pair<std::string, std::string>> &extra = {}) {
    const fs::path built = fs::path(VAULTRA_MAIN_PROGRAM).parent_path();
    const fs::path tree = tempPath("build-" + name);
    fs::create_directories(tree);
    for (const char *file : {"vaultra-start", "ReadMe.txt"}) fs::copy_file(built / file, tree / file);
    fs::copy(built / "System", tree / "System", fs::copy_options::recursive);
    for (const auto &[file, bytes] : extra) writeFileBytes(tree / file, bytes);
    EXPECT_EQ(run("strip", {"--strip-debug", "-o", (tree / "vaultra").string(), VAULTRA_MAIN_PROGRAM}), 0);
    EXPECT_EQ(run("strip", {"--strip-all", "-o", (tree / "Vaultra - Kopie").string(), VAULTRA_MAIN_PROGRAM}), 0);
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const std::string savedPlatform = platform ? platform : "";
    unsetenv("QT_QPA_PLATFORM");
    const int code = run(tree / "vaultra", {"MakeSetup"});
    setenv("QT_QPA_PLATFORM", savedPlatform.c_str(), 1);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(fs::exists(tree / "Vaultra - Kopie"));
    const fs::path setup = tempPath(name);
    fs::rename(home / "Desktop/Vaultra_v2026-05", setup);
    fs::remove_all(tree);
    return setup;
  }
  // Installs for this user from an install order on the setup's command
  // line, window-less, with the menu and desktop entries and the uninstall
  // entry; the setup's exit code.
  int installWith(const fs::path &setup, const std::string &folder) {
    TInstallOrderRec order;
    order.desktopIcon = order.startMenuEntry = order.uninstallEntry = true;
    order.DestPath8 = folder;
    const std::vector<std::string> args = elevatedInstallArguments(order);
    EXPECT_EQ(args.size(), 4u);
    unsetenv("QT_QPA_PLATFORM");
    const int code = run(setup, args);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return code;
  }
  // The uninstall of "action=uninstall" for the folder, answered Yes.
  bool uninstall(const std::string &folder) {
    const std::string savedFolder = getPgmSet().systemFolder;
    getPgmSet().systemFolder = folder;
    const bool ran = runUninstallJob();
    getPgmSet().systemFolder = savedFolder;
    return ran;
  }

  fs::path home;
  std::map<std::string, std::string> saved;
};

}  // namespace

TEST_F(SetupEndToEndTest, BuildInstallStartAndUninstallLeaveTheHomeFolderAsItWas) {
  const std::vector<std::string> before = treeOf(home);
  const fs::path setup = buildSetup("setup");
  ASSERT_TRUE(fs::exists(setup));

  // The setup installs for this user from an order on its command line.
  const std::string folder = thisUserProgramFolder("Vaultra");
  ASSERT_EQ(installWith(setup, folder), 0);
  for (const char *file : {"vaultra", "vaultra-start", "ReadMe.txt", "System/install.log", "System/Vaultra.png",
                           "System/Languages/Vaultra.lng"})
    EXPECT_TRUE(fs::exists(folder + file)) << file;
  EXPECT_TRUE(fs::exists(home / "Desktop/Vaultra.desktop"));
  EXPECT_TRUE(fs::exists(home / ".local/share/applications/Vaultra/Vaultra.desktop"));

  // The installed loader starts the installed program without a window; it
  // ends, and so does the loader.
  EXPECT_EQ(run(folder + "vaultra-start", {"DeadlineCheck", "datapath=" + (home / "data").string()}), 0);
  EXPECT_FALSE(ipcEndpointExists(kLoaderEndpoint));

  // The uninstall of "action=uninstall", answered Yes here.
  EXPECT_TRUE(uninstall(folder));

  // Only the program's own settings and the data folder's files are new.
  std::vector<std::string> added;
  const std::vector<std::string> after = treeOf(home);
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  for (const std::string &path : added) {
    const bool allowed = path.rfind(".config/", 0) == 0 || path.rfind(".cache/", 0) == 0 || path.rfind("data/", 0) == 0;
    EXPECT_TRUE(allowed) << path;
  }
  std::vector<std::string> removed;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  EXPECT_TRUE(removed.empty()) << removed.front();
}

// The person's folder with files of its own: the install keeps them all,
// and the uninstall takes only what the install made, leaving the folder and
// the home folder as they were.
TEST_F(SetupEndToEndTest, InstallingIntoAFolderWithOtherFilesKeepsThemAndTheUninstallLeavesItAsFound) {
  const fs::path setup = buildSetup("setup");
  const fs::path folder = home / "Arbeit";
  writeFileBytes(folder / "Help/meine-notizen.txt", "meine Notizen");
  writeFileBytes(folder / "Help/2025/bericht.odt", "Bericht");
  const std::vector<std::string> before = treeOf(home);

  ASSERT_EQ(installWith(setup, folder.string() + "/"), 0);
  EXPECT_TRUE(fs::exists(folder / "vaultra"));
  EXPECT_EQ(readFileBytes(folder / "Help/meine-notizen.txt"), "meine Notizen");
  EXPECT_EQ(readFileBytes(folder / "Help/2025/bericht.odt"), "Bericht");

  EXPECT_TRUE(uninstall(folder.string() + "/"));
  EXPECT_EQ(treeOf(home), before);
}

// An update: the second version no longer ships some files of the first;
// the uninstall after it removes what either install made, the first one's
// menu folder, settings file and uninstall key included.
TEST_F(SetupEndToEndTest, AnUpdateThenAnUninstallLeaveTheHomeFolderAsFound) {
  const fs::path first = buildSetup("setup-v1", {{"System/Alt.txt", "only in the first version"},
                                                 {"System/Languages/de/Alt/Seite.html", "only in the first version"}});
  const fs::path second = buildSetup("setup-v2");
  const std::vector<std::string> before = treeOf(home);
  const std::string folder = thisUserProgramFolder("Vaultra");

  ASSERT_EQ(installWith(first, folder), 0);
  ASSERT_TRUE(fs::exists(folder + "System/Languages/de/Alt/Seite.html"));
  ASSERT_EQ(installWith(second, folder), 0);
  EXPECT_TRUE(fs::exists(folder + "System/Alt.txt"));  // the update leaves them for the uninstall

  EXPECT_TRUE(uninstall(folder));
  EXPECT_EQ(treeOf(home), before);
  EXPECT_FALSE(fs::exists(registryRootFolder()));
}

namespace {

// Runs an action when a question comes, then answers as the hooks before.
class TActOnQuestion : public TPassingUiHooks {
 public:
  std::function<void()> action;
  int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text, const std::vector<int> &buttons,
                  int defaultResult) override {
    if (action) action();
    return TPassingUiHooks::askQuestion(kind, caption, text, buttons, defaultResult);
  }
};

}  // namespace

// The installed program, started from its menu entry, runs while it is
// uninstalled: the person is warned and nothing goes; once the program has
// ended, "OK" removes everything but the data it made, the settings it
// keeps for the person included.
TEST_F(SetupEndToEndTest, UninstallingWhileTheProgramRunsWarnsAndLeavesNothingBehindOnceItHasEnded) {
  const fs::path setup = buildSetup("setup");
  const std::vector<std::string> before = treeOf(home);
  const std::string folder = thisUserProgramFolder("Vaultra");
  ASSERT_EQ(installWith(setup, folder), 0);

  const std::string entry = readFileBytes(home / ".local/share/applications/Vaultra/Vaultra.desktop");
  const size_t exec = entry.find("\nExec=");
  ASSERT_NE(exec, std::string::npos);
  const std::vector<std::string> command =
      splitCommandLine(entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6));
  ASSERT_EQ(command, std::vector<std::string>{folder + "vaultra"});
  const TProcessResult started = startProcess(command[0], {});
  ASSERT_TRUE(started.started);
  pid_t pid = started.pid;
  auto endProgram = [&pid] {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int code = 0;
    waitForProcess(pid, 10000, code);
    pid = -1;
  };
  struct TEnd {
    std::function<void()> end;
    ~TEnd() { end(); }
  } endAtLast{endProgram};
  // What its login keeps for the person.
  TRegistry settings(rhCurrentUser);
  ASSERT_TRUE(settings.openKey("\\Software\\Quelm\\Vaultra", true));
  settings.writeString("Exec", folder + "vaultra");
  settings.writeString("LastUser", "Schmidt");
  settings.closeKey();

  hooks.answers = {mrCancel};
  EXPECT_TRUE(uninstall(folder));
  ASSERT_EQ(hooks.texts("question").size(), 1u);
  EXPECT_NE(hooks.texts("question")[0].find(fs::path(folder).parent_path().string()), std::string::npos);
  EXPECT_TRUE(fs::exists(folder + "System/install.log"));
  EXPECT_TRUE(fs::exists(registryKeyFile(rhCurrentUser, "\\Software\\Quelm\\Vaultra")));

  TActOnQuestion endFirst;
  endFirst.action = endProgram;
  hooks.answers = {mrOk};
  EXPECT_TRUE(uninstall(folder));
  EXPECT_EQ(hooks.texts("question").size(), 2u);

  // What stays is the data the program made in its folder, and the folders
  // on the way to it.
  const std::string data = fs::path(folder).lexically_relative(home).string() + "Data/";
  std::vector<std::string> added;
  const std::vector<std::string> after = treeOf(home);
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  for (const std::string &path : added)
    EXPECT_TRUE(path.rfind(data, 0) == 0 || data.rfind(path, 0) == 0) << path;
  std::vector<std::string> removed;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  EXPECT_TRUE(removed.empty()) << removed.front();
}

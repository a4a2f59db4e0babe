// The setup from end to end with the real programs: built from a copy of
// the build tree, installed for this user from an install order, started
// through the installed loader, uninstalled; afterwards the home folder is
// as it was, but for the program's own settings and the data.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "base/Base64Unit.h"
#include "base/PgmSetUnit.h"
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

  fs::path home;
  std::map<std::string, std::string> saved;
};

}  // namespace

TEST_F(SetupEndToEndTest, BuildInstallStartAndUninstallLeaveTheHomeFolderAsItWas) {
  // The build tree's program folder, copied: the builder deletes its base copy.
  const fs::path built = fs::path(VAULTRA_MAIN_PROGRAM).parent_path();
  const fs::path tree = tempPath("build");
  fs::create_directories(tree);
  for (const char *file : {"vaultra-start", "ReadMe.txt"}) fs::copy_file(built / file, tree / file);
  fs::copy(built / "System", tree / "System", fs::copy_options::recursive);
  ASSERT_EQ(run("strip", {"--strip-debug", "-o", (tree / "vaultra").string(), VAULTRA_MAIN_PROGRAM}), 0);
  ASSERT_EQ(run("strip", {"--strip-all", "-o", (tree / "Vaultra - Kopie").string(), VAULTRA_MAIN_PROGRAM}), 0);
  const std::vector<std::string> before = treeOf(home);

  // Building and installing run without a display, as on a build machine or
  // over ssh: their messages then go to the terminal instead of waiting for
  // a click. The loader below gets the offscreen display back.
  unsetenv("QT_QPA_PLATFORM");
  TProcessResult make = startProcess((tree / "vaultra").string(), {"MakeSetup"}, std::string(), 120000);
  ASSERT_TRUE(make.started);
  ASSERT_TRUE(make.exited) << "MakeSetup did not end";
  ASSERT_EQ(make.exitCode, 0);
  const fs::path setup = home / "Desktop/Vaultra_v2026-05";
  ASSERT_TRUE(fs::exists(setup));
  EXPECT_FALSE(fs::exists(tree / "Vaultra - Kopie"));

  // The setup installs for this user from an order on its command line.
  const std::string folder = thisUserProgramFolder("Vaultra");
  TInstallOrderRec order;
  order.desktopIcon = order.startMenuEntry = order.uninstallEntry = true;
  order.DestPath8 = folder;
  const std::vector<std::string> args = elevatedInstallArguments(order);
  ASSERT_EQ(args.size(), 4u);
  ASSERT_EQ(run(setup, args), 0);
  fs::remove(setup);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
  const std::string savedFolder = getPgmSet().systemFolder;
  getPgmSet().systemFolder = folder;
  const bool ran = runUninstallJob();
  getPgmSet().systemFolder = savedFolder;
  EXPECT_TRUE(ran);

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

// The program as a process: the jobs of the start-up switches, the window-
// less ones without a display, and the hand-over of a second start to a
// running program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Ipc.h"
#include "shell/wmCopyDataUnit.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Runs the program with the environment of a fresh user: its own home and
// settings, the test's runtime folder, with or without a display.
class ProgramStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = makeTempDir("vaultra-home-");
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      if (const char *v = std::getenv(name)) saved.emplace_back(name, v);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    withoutDisplay();
  }
  void TearDown() override {
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      unsetenv(name);
    for (const auto &[name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(home);
  }
  void withoutDisplay() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
  }
  int run(const std::vector<std::string> &args) {
    TChildProcess program;
    if (!program.start("../vaultra", args)) return -1;
    return program.finish();
  }
  fs::path home;
  std::vector<std::pair<std::string, std::string>> saved;
};

}  // namespace

TEST_F(ProgramStartTest, WindowLessJobsRunWithoutADisplayAndJobsThatDidNotRunFail) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{"DeadlineCheck"}, 0},                             // nothing to check on a fresh machine
      {{"remind"}, 0},                                    // a reminder start with nothing running
      {{"MakeSetup"}, 1},                                 // no base copy beside the build
      {{"action=uninstall"}, 0},                          // no install log: nothing to remove
      {{"action=install.cs", "install.cs=QUJD"}, 1},      // not an install order
      {{}, 1},                                            // the window needs a display
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const auto &a : c.args) trace += a + " ";
    EXPECT_EQ(run(c.args), c.exitCode) << trace;
  }
  // The deadline check made no data folder.
  EXPECT_FALSE(fs::exists(home / ".local/share/Quelm/Vaultra/Data"));
}

TEST_F(ProgramStartTest, SecondStartHandsOverToTheRunningProgramAndEnds) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TChildProcess first;
  ASSERT_TRUE(first.start("../vaultra", {}));
  // The running program listens once its loader timer has fired.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ipcEndpointExists(kCommWindowEndpoint) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(ipcEndpointExists(kCommWindowEndpoint));
  EXPECT_EQ(run({}), 0);          // handed over and ended
  EXPECT_EQ(run({"remind"}), 0);  // a reminder ends silently
  EXPECT_TRUE(ipcEndpointExists(kCommWindowEndpoint));  // the first one runs on
  first.kill();
}

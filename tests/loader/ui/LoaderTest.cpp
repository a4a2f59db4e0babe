#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/ParamsUnit.h"
#include "loader/LoaderRules.h"
#include "loader/Unit1.h"
#include "platform/Ipc.h"
#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A loader in a folder of its own, with the stand-in main program beside it
// (or without one).
class LoaderTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    // The blank in the folder name makes the starts cope with a path that must not be split.
    folder = tempPath("pgm dir");
    fs::create_directories(folder);
    fs::copy_file(VAULTRA_LOADER_PROGRAM, folder / "vaultra-start");
    record = tempPath("record.txt").string();
    setenv("FAKE_VAULTRA_RECORD", record.c_str(), 1);
  }
  void TearDown() override {
    // The variables belong to the whole test process, so a delay left set would be inherited by
    // the loaders of later tests.
    for (const char *name : {"FAKE_VAULTRA_RECORD", "FAKE_VAULTRA_SIGNAL_MS", "FAKE_VAULTRA_STAY_MS"})
      unsetenv(name);
    VaultraTest::TearDown();
  }
  void withMainProgram() { fs::copy_file(VAULTRA_FAKE_MAIN, folder / "vaultra"); }

  struct Run {
    int exitCode = -1;
    int64_t started = 0, ended = 0;
  };
  Run runLoader(const std::vector<std::string> &args, int limitMs = 20000) {
    Run run;
    // Taken before the start, so the measured span includes the launch and cannot come out shorter
    // than the splash itself.
    run.started = monotonicMs();
    TProcessResult r = startProcess((folder / "vaultra-start").string(), args);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(waitForProcess(r.pid, limitMs, run.exitCode)) << "the loader did not end";
    run.ended = monotonicMs();
    return run;
  }
  std::vector<std::string> recorded() const {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int64_t signalTime() const {
    for (const std::string &line : recorded())
      if (line.rfind("signal ", 0) == 0) return std::stoll(line.substr(7));
    return -1;
  }

  fs::path folder;
  std::string record;
};

}  // namespace

TEST_F(LoaderTest, StartsTheMainProgramWithItsItemsWholeAndEndsOnItsSignal) {
  withMainProgram();
  setenv("FAKE_VAULTRA_SIGNAL_MS", "200", 1);
  setenv("FAKE_VAULTRA_STAY_MS", "9000", 1);
  const Run run = runLoader({"wait=0", "multistart", "datapath=/data/with blank", "", "fn=x"});
  EXPECT_EQ(run.exitCode, 0);
  const std::vector<std::string> lines = recorded();
  ASSERT_GE(lines.size(), 5u);
  // Neither wait=0 nor the empty item may arrive, so the signal line follows directly as the
  // fifth.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
            (std::vector<std::string>{"args", "multistart", "datapath=/data/with blank", "fn=x"}));
  EXPECT_NE(lines[4].find(" 0 1"), std::string::npos) << lines[4];  // sent, answered 1
  // An early signal keeps the splash up to its 1200 ms, and it is the
  // signal that ends the loader: the main program stays 9 s longer (the
  // margin leaves room for a machine under load).
  EXPECT_GE(run.ended - run.started, kMinSplashMs);
  EXPECT_GE(run.ended, signalTime());
  EXPECT_LT(run.ended - signalTime(), 6000);
}

TEST_F(LoaderTest, ALateSignalEndsTheLoaderAtOnce) {
  withMainProgram();
  // At 1500 ms the splash has had its 1200 ms, so no rest of it can delay the end.
  setenv("FAKE_VAULTRA_SIGNAL_MS", "1500", 1);
  setenv("FAKE_VAULTRA_STAY_MS", "5000", 1);
  const Run run = runLoader({});
  EXPECT_EQ(run.exitCode, 0);
  // A missing signal reads as -1, which would make the difference below meaningless.
  ASSERT_GT(signalTime(), 0);
  EXPECT_LT(run.ended - signalTime(), 3000);  // long before the main program's end, 5 s later
}

TEST_F(LoaderTest, AMainProgramEndingWithoutItsSignalEndsTheLoader) {
  withMainProgram();
  const Run run = runLoader({});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_GE(run.ended - run.started, kMinSplashMs);
  EXPECT_EQ(recorded(), std::vector<std::string>{"args"});
}

TEST_F(LoaderTest, ASecondLoaderEndsAtOnceWithoutStartingAnything) {
  withMainProgram();
  // Without a signal the first loader lasts as long as its main program, and these 4 s leave time
  // for the second to meet it.
  setenv("FAKE_VAULTRA_STAY_MS", "4000", 1);
  TProcessResult first = startProcess((folder / "vaultra-start").string(), {});
  ASSERT_TRUE(first.started);
  // Waits up to 100 * 50 ms = 5 s for the endpoint; a second loader started earlier could become
  // the first.
  for (int i = 0; i < 100 && !ipcEndpointExists(kLoaderEndpoint); ++i) QTest::qWait(50);
  ASSERT_TRUE(ipcEndpointExists(kLoaderEndpoint));
  const Run second = runLoader({"multistart"});
  EXPECT_EQ(second.exitCode, 0);
  int exitCode = -1;
  EXPECT_TRUE(waitForProcess(first.pid, 20000, exitCode));
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(recorded(), std::vector<std::string>{"args"});  // one main program only
}

TEST_F(LoaderTest, WithoutTheMainProgramThePanelWaitsForAClick) {
  TVaultraLoaderForm form((folder / "vaultra-start").string(), TPgmParams({"wait=abc"}));
  ASSERT_TRUE(form.listen());
  form.show();
  EXPECT_EQ(form.size(), QSize(320, 320));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.palette().color(QPalette::Window), QColor(232, 232, 232));
  QTest::mouseClick(&form, Qt::LeftButton);  // within the first 100 ms: nothing
  EXPECT_TRUE(form.isVisible());
  // Runs the event loop until the timer has stopped, so the checks below see the outcome of the
  // failed start.
  QTRY_VERIFY(!form.ExecTimer->isActive());
  EXPECT_EQ(form.waitSteps(), 0);
  EXPECT_TRUE(form.ErrPanel->isVisible());
  EXPECT_EQ(form.ErrPanel->text(), "File not found");
  EXPECT_FALSE(form.started());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // Any message is answered 1; only code 1 ends the loader.
  EXPECT_EQ(form.WMCopyData(7), 1);
  EXPECT_FALSE(form.terminating());
  EXPECT_TRUE(ipcEndpointExists(kLoaderEndpoint));
  const QImage picture = form.grab().toImage();
  if (const char *out = std::getenv("VAULTRA_GRAB_DIR"))
    picture.save(QString::fromStdString(std::string(out) + "/Loader.png"));
  // The same click that did nothing in the first 100 ms now closes the panel.
  QTest::mouseClick(&form, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

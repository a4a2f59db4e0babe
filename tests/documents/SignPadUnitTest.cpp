/*
 * Checks how an installed signing program is found through the registry and started with the right
 * arguments. Shell scripts stand in for the real programs and write down what they were called
 * with, so the tests register a script, call signPdf and read the script's notes. The environment
 * points into the temporary folder, which keeps settings, signature sets and job files there.
 * Programs are started without waiting for them, so reading their notes has to poll.
 */
#include "documents/SignPadUnit.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/FileCtrl2.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class SignPadTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME", "XDG_DOCUMENTS_DIR"}) {
      const char *old = std::getenv(name);
      saved_.emplace_back(name, old ? old : "");
    }
    setenv("XDG_CONFIG_HOME", (tempDir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (tempDir / "data").c_str(), 1);
    setenv("HOME", tempDir.c_str(), 1);
    // Done after the variables change, and in TearDown before they are restored, so that programs
    // found under one set of folders are not carried over to another.
    forgetSignaturePadPrograms();
  }
  void TearDown() override {
    forgetSignaturePadPrograms();
    for (auto &[name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    VaultraTest::TearDown();
  }
  // A fake signing program that writes its arguments, one per line.
  std::string program(const std::string &name) {
    const auto file = tempPath(name);
    writeFileBytes(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                             tempPath(name + ".args").string() + "'\n");
    chmod(file.c_str(), 0700);
    return file.string();
  }
  void registerValue(const std::string &key, const std::string &name, const std::string &value) {
    TRegistry reg(rhLocalMachine);
    ASSERT_TRUE(reg.openKey(key, true));
    ASSERT_TRUE(reg.writeString(name, value));
  }
  // Waits up to 250 times 20 ms, about five seconds, for the file to appear. The shell creates it
  // before the loop has written anything, hence the extra pause before reading.
  std::string argsOf(const std::string &name) {
    const auto file = tempPath(name + ".args");
    for (int i = 0; i < 250 && !fs::exists(file); ++i) pauseMs(20);
    pauseMs(20);
    return readFileBytes(file);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SignPadTest, NothingInstalledMeansNoPad) {
  EXPECT_FALSE(isSignaturePadInstalled());
  EXPECT_FALSE(signPdf("/tmp/x.pdf", "Issuance", true));
  // A registered file that does not exist does not count.
  registerValue("\\SOFTWARE\\signotec\\signoSign2", "", tempPath("fehlt").string());
  EXPECT_FALSE(isSignaturePadInstalled());
}

TEST_F(SignPadTest, StepOverComesFirstWithItsSignatureSet) {
  const std::string stepOver = program("stepover");
  registerValue("\\SOFTWARE\\StepOver\\Andere Software", "Path", "/nichts");
  registerValue("\\SOFTWARE\\StepOver\\eSignatureOffice 4", "Path", stepOver);
  registerValue("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WacomGSS_signpro.exe", "",
                program("wacom"));
  // Both programs are registered, but the number passed in decides which are reported: 9 gives
  // both, 2 only spWacom, 5 neither.
  EXPECT_EQ(signaturePadFlags(9), spStepOver | spWacom);
  EXPECT_EQ(signaturePadFlags(2), spWacom);
  EXPECT_EQ(signaturePadFlags(5), 0);
  // With a set named after the reason, that one; the general one otherwise.
  const fs::path sets = tempDir / "Documents" / "StepOver" / "SignatureSets";
  fs::create_directories(sets);
  // The name is built from a fixed prefix and the reason given to signPdf, here "Return".
  writeFileBytes(sets / "Vaultra Return.sss", "set");
  ASSERT_TRUE(signPdf("/daten/Beleg 1.pdf", "Return", true));
  EXPECT_EQ(argsOf("stepover"),
            "-pdf=/daten/Beleg 1.pdf\n-sss=" + (sets / "Vaultra Return.sss").string() + "\n-autosave\n-autostartsig\n");
  // Without this, argsOf would find the old file at once and return the arguments of the first
  // call.
  fs::remove(tempPath("stepover.args"));
  // No general set and no file to make it from: the PDF alone.
  ASSERT_TRUE(signPdf("/daten/b.pdf", "Issuance", false));
  EXPECT_EQ(argsOf("stepover"), "-pdf=/daten/b.pdf\n");
  EXPECT_EQ(signReasonOfTransferKind(7), "NotDamaged");
  EXPECT_EQ(signReasonOfTransferKind(9), "");
}

TEST_F(SignPadTest, WacomGetsItsJobFile) {
  registerValue("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WacomGSS_signpro.exe", "",
                program("wacom"));
  // Backslashes and quotes in the path show that the job file escapes them. The output is the
  // input path plus ".out.pdf", the name under which currentDocumentFile looks for a signed copy.
  const std::string pdf = "C:\\Belege\\\"x\".pdf";
  ASSERT_TRUE(signPdf(pdf, "", false));
  const std::string job = (tempDir / "data" / "Wacom" / "Vaultra.json").string();
  EXPECT_EQ(argsOf("wacom"), "-apiFile\n" + job + "\n");
  EXPECT_EQ(readFileBytes(job),
            "{ \"file\": {\r\n\"input\": {\r\n\"filesystem\": \"C:\\\\Belege\\\\\\\"x\\\".pdf\",\r\n"
            "\"http_get\": null\r\n},\r\n\"output\": {\r\n"
            "\"filesystem\": \"C:\\\\Belege\\\\\\\"x\\\".pdf.out.pdf\",\r\n\"http_post\": null\r\n},\r\n"
            "\"authentication\": {\r\n\"pdf_user_password\": null,\r\n\"http_user\": null,\r\n"
            "\"http_password\": null\r\n}\r\n},\r\n\"configuration\": {\r\n\"show_annotate\": true,\r\n"
            "\"show_manual_signature\": true,\r\n\"error_handler_url\": null,\r\n\"process_text_tags\": false\r\n"
            "},\r\n\"initials\": null }");
  EXPECT_EQ(jsonStringLiteral("a/b\tc\x01"), "\"a/b\\tc\\u0001\"");
}

// A StepOver program that still runs must be closed first; the question
// repeats, and Cancel gives up.
TEST_F(SignPadTest, ARunningStepOverBlocksTheStart) {
  const std::string stepOver = program("stepover");
  registerValue("\\SOFTWARE\\WOW6432Node\\StepOver\\eSignatureSuite", "Path", stepOver);
  // Static because the replacement scan is stored in a function pointer, and a lambda that
  // captures a local variable cannot be converted to one. The reset below keeps repeated runs in
  // one process correct.
  static int scans = 0;
  scans = 0;
  auto *saved = runningStepOverPrograms;
  runningStepOverPrograms = [] {
    ++scans;
    return std::vector<std::string>{"eSignatureSuite"};
  };
  // The first answer leads to a new scan, which finds the program again; the second gives up. That
  // makes two scans, two questions and no start.
  hooks.answers = {mrOk, mrCancel};
  EXPECT_FALSE(signPdf("/daten/c.pdf", "", false));
  // The pointer is global, so it is put back before the checks; otherwise later tests would see
  // the fake scan.
  runningStepOverPrograms = saved;
  EXPECT_EQ(scans, 2);
  EXPECT_EQ(hooks.texts("question").size(), 2u);
  EXPECT_FALSE(fs::exists(tempPath("stepover.args")));
}

// The scan finds a process of the user by its name.
TEST_F(SignPadTest, RunningProgramsAreFoundByName) {
  // Ten letters and at most five digits fit the 15 characters that Linux keeps as a process's
  // short name, and the pid keeps parallel runs apart.
  const std::string name = "vaultraSig" + std::to_string(getpid() % 100000);
  const auto running = tempPath(name);
  fs::copy_file("/bin/sleep", running);
  chmod(running.c_str(), 0700);
  TProcessResult started = startProcess(running.string(), {"30"}, std::string(), kNoWait);
  ASSERT_TRUE(started.started);
  // Gives the child time to become the copied program, since its name changes only then.
  pauseMs(100);
  const auto found = runningProcessesWith({name});
  // The process is ended and collected before the checks, so a failed one leaves nothing running.
  kill(started.pid, SIGKILL);
  int code = 0;
  waitForProcess(started.pid, 5000, code);
  EXPECT_EQ(found, std::vector<std::string>{name});
  EXPECT_TRUE(runningProcessesWith({"vaultraNoSuchProgram"}).empty());
}

}  // namespace

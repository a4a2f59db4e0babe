/*
 * Runs real programs such as /bin/sh and /bin/sleep to check starting, waiting, time limits and
 * reaping, then covers the command-line splitter and the one-time files that hand a secret to
 * another process. startProcess returns a result whose pid stays usable after a wait that ran out,
 * so a later waitForProcess can still collect the exit code. One-time files are written, watched
 * by a child from removeOneTimeFileLater and read once by their bare name. Tests that change the
 * file lifetime set it back to 30 at their end, because the setting outlives the test.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <unistd.h>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

class ProcessTest : public VaultraTest {};

TEST_F(ProcessTest, WaitedProgramReportsItsExitCode) {
  TProcessResult r = startProcess("/bin/sh", {"-c", "exit 3"}, "", kWaitForever);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 3);
  r = startProcess("/bin/sh", {"-c", "exit 0"}, "", 5000);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ProcessTest, ArgumentsReachTheProgramVerbatim) {
  // The arguments are full of shell syntax; had a shell seen them, "pwned"
  // would exist and the output would differ.
  fs::path out = tempPath("out.txt"), pwned = tempPath("pwned");
  std::string nasty = "a b; touch " + pwned.string() + " $(touch " + pwned.string() + ") `id` * \"q\" 'x' |&>";
  // After the script, sh -c assigns its first extra argument to $0, so "sh" fills that slot, nasty
  // becomes $1 and the output path $2. printf '%s' adds no newline, which allows a byte-for-byte
  // comparison.
  TProcessResult r = startProcess("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", nasty, out.string()}, "",
                                  kWaitForever);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(readFileBytes(out), nasty);
  EXPECT_FALSE(fs::exists(pwned));
  // A program "name" with shell syntax is just a file that does not exist.
  r = startProcess("/bin/true; touch " + pwned.string(), {}, "", kWaitForever);
  EXPECT_FALSE(r.started);
  // The whole text is looked up as one path, and the failed start comes back as an errno value
  // instead of an exit code.
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_FALSE(fs::exists(pwned));
}

TEST_F(ProcessTest, StartsInTheWorkingFolder) {
  TProcessResult r = startProcess("/bin/sh", {"-c", "pwd > where.txt"}, tempDir.string(), kWaitForever);
  ASSERT_TRUE(r.exited);
  // Inherited PWD names another folder, so sh prints the physical path. canonical resolves links
  // in tempDir to match it, and the newline comes from pwd.
  EXPECT_EQ(readFileBytes(tempPath("where.txt")), fs::canonical(tempDir).string() + "\n");
}

TEST_F(ProcessTest, FailedStartsReportNoProcess) {
  TProcessResult r = startProcess("", {});
  EXPECT_FALSE(r.started);
  r = startProcess(tempPath("missing").string(), {});
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.error, ENOENT);
  // /bin/sh exists here, so the refusal can come only from the folder: a program must not run
  // somewhere other than where it was asked to.
  r = startProcess("/bin/sh", {"-c", "exit 0"}, tempPath("no-such-folder").string(), kWaitForever);
  EXPECT_FALSE(r.started);
}

TEST_F(ProcessTest, WaitWithTimeLimitReturnsAndTheProcessCanBeWaitedForLater) {
  // The sleep far outlasts the limit. Running out of time neither kills nor reaps the child, so
  // its pid is still ours to signal and wait for.
  TProcessResult r = startProcess("/bin/sleep", {"10"}, "", 50);
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.exited);
  ::kill(r.pid, SIGTERM);
  int code = 0;
  EXPECT_TRUE(waitForProcess(r.pid, 5000, code));
  // Death by a signal is reported the way shells do it: SIGTERM is 15, so the code is 143.
  EXPECT_EQ(code, 128 + SIGTERM);
}

TEST_F(ProcessTest, AWaitThatPumpsEndsWithTheProcessOrKillsItAtTheLimit) {
  int pumps = 0;
  TProcessResult r = startProcess("/bin/sh", {"-c", "sleep 0.2; exit 3"});
  r = waitForProcessPumping(r.pid, 5000, [&pumps] { ++pumps; });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 3);
  // The shell sleeps for 0.2 seconds, so the callback has to run repeatedly during the wait; two
  // is a lower bound that leaves the exact interval open.
  EXPECT_GE(pumps, 2);
  // exec replaces the shell by sleep, so the pid killed at the limit is the sleep itself and no
  // grandchild runs on for 30 seconds.
  r = startProcess("/bin/sh", {"-c", "exec sleep 30"});
  const pid_t pid = r.pid;
  r = waitForProcessPumping(pid, 150, nullptr);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.exited);
  // Signal 0 only probes, and it succeeds for a zombie too, so a failure here shows that the child
  // was collected as well as killed.
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
  EXPECT_FALSE(waitForProcessPumping(-1, 10, nullptr).started);
}

// A program started without waiting leaves no zombie once it has ended and
// the program reaps, without another start being needed.
TEST_F(ProcessTest, ProgramsStartedWithoutWaitingAreReapedWhenTheyEnd) {
  // Collects ended children of earlier tests first, so that they do not lower the count while this
  // test watches it.
  reapEndedChildren();
  const size_t before = childrenStartedWithoutWait();
  TProcessResult r = startProcess("true", {});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(childrenStartedWithoutWait(), before + 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline turns a child that is never reaped into a failed expectation below instead of an
  // endless loop.
  while (childrenStartedWithoutWait() > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reapEndedChildren();
  }
  EXPECT_EQ(childrenStartedWithoutWait(), before);
  errno = 0;
  // waitpid would return 0 for a running child and its pid for a zombie; -1 with ECHILD means it
  // is no longer our child. errno is cleared first so that an older value cannot pass the check.
  EXPECT_EQ(::waitpid(r.pid, nullptr, WNOHANG), -1) << "already reaped";
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProcessTest, ProgramsAreFoundInThePathOrAsGiven) {
  writeFileBytes(tempPath("plain"), "x");
  EXPECT_EQ(findProgramInPath("sh").substr(findProgramInPath("sh").rfind('/')), "/sh");
  EXPECT_EQ(findProgramInPath("/bin/sh"), "/bin/sh");
  // The file "plain" exists, so its rejection shows that existence alone does not make a program.
  for (const std::string &none : {std::string(), std::string("no-such-program-here"), tempPath("plain").string()})
    EXPECT_EQ(findProgramInPath(none), "") << none;
}

TEST_F(ProcessTest, StartedProgramInheritsNoOpenFile) {
  // Even a descriptor opened without close-on-exec must not reach the child:
  // it could keep one of our locks alive.
  int fd = ::open(tempPath("held").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // dup2 leaves close-on-exec off on the copy, so descriptor 200 would pass into the child unless
  // startProcess closes it.
  ASSERT_EQ(::dup2(fd, 200), 200);
  ::close(fd);
  TProcessResult r = startProcess("/bin/sh", {"-c", "[ -e /proc/self/fd/200 ] && exit 1; exit 0"}, "", kWaitForever);
  ::close(200);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ProcessTest, CommandLineTextSplitsLikeAProgramsCommandLine) {
  // Backslashes count only before a quote: two of them give one and the quote still opens, while
  // one makes the quote literal. Inside quotes a doubled quote stands for one. An empty line gives
  // no argument, but a pair of quotes gives one empty argument.
  struct Case {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  /x   multistart ", {"/x", "multistart"}},
      {"\"C:\\My Files\\a.txt\" b", {"C:\\My Files\\a.txt", "b"}},
      {"\"/ShowMsg=a b\" /multistart", {"/ShowMsg=a b", "/multistart"}},
      {"a\\\\\"b c\" d", {"a\\b c", "d"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\b\\\\c", {"a\\b\\\\c"}},
      {"\"a \"\"q\"\" b\"", {"a \"q\" b"}},
      {"\"\"", {""}},
      {"$(id) `x` ; *", {"$(id)", "`x`", ";", "*"}},
  };
  for (const Case &c : cases) EXPECT_EQ(splitCommandLine(c.line), c.args) << c.line;
}

TEST_F(ProcessTest, OwnProgramFileIsThisTest) {
  std::string exe = getOwnExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], '/');
  EXPECT_NE(exe.find("ProcessTest"), std::string::npos);
}

TEST_F(ProcessTest, OneTimeFileIsPrivateAndReadOnce) {
  std::string name, secret;
  ASSERT_TRUE(writeOneTimeFile("user=anna\nsealed=XYZ", name));
  EXPECT_EQ(name.find('/'), std::string::npos) << "only a name goes on the command line";
  struct stat st {};
  std::string path = oneTimeFileFolder() + name;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(readOneTimeFile(name, secret));
  EXPECT_EQ(secret, "user=anna\nsealed=XYZ");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(readOneTimeFile(name, secret)) << "a second read finds nothing";
  // The failed read must also clear the output, which still held the text of the first read.
  EXPECT_EQ(secret, "");
}

TEST_F(ProcessTest, OneTimeFileRefusesStaleOpenAndForeignPaths) {
  std::string name, secret;
  // Older than 30 seconds.
  ASSERT_TRUE(writeOneTimeFile("old", name));
  std::string path = oneTimeFileFolder() + name;
  // Sets both the access and the modification time 60 seconds back, past the 30 second lifetime.
  struct timespec times[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_FALSE(readOneTimeFile(name, secret));
  EXPECT_FALSE(fs::exists(path)) << "a refused file is gone as well";
  // Readable by others.
  ASSERT_TRUE(writeOneTimeFile("open", name));
  path = oneTimeFileFolder() + name;
  ::chmod(path.c_str(), 0644);
  EXPECT_FALSE(readOneTimeFile(name, secret));
  // A link to another file, and names with a folder part.
  writeFileBytes(tempPath("target"), "not a secret");
  fs::create_symlink(tempPath("target"), oneTimeFileFolder() + "vaultra-link");
  EXPECT_FALSE(readOneTimeFile("vaultra-link", secret));
  // fs::remove accepts a missing file, so this cleans up whether or not the refusal already took
  // the link away.
  fs::remove(oneTimeFileFolder() + "vaultra-link");
  for (const std::string &bad : {std::string(""), tempPath("target").string(), std::string("../target"),
                                std::string("..")})
    EXPECT_FALSE(readOneTimeFile(bad, secret)) << bad;
  EXPECT_EQ(secret, "");
}

// The started program takes the file at its start: the waiting child then
// has nothing left to do and ends, rather than staying for the rest of the
// lifetime as a stray process of the program after the other window closed.
TEST_F(ProcessTest, TheWaitForAOneTimeFileEndsWhenTheReceiverTookIt) {
  // With a lifetime of an hour, the child can end within the wait below only by noticing that the
  // file is gone.
  setOneTimeFileLifetime(3600);
  std::string name, secret;
  ASSERT_TRUE(writeOneTimeFile("sealed", name));
  const pid_t waiter = removeOneTimeFileLater(name);
  ASSERT_GT(waiter, 0);
  EXPECT_TRUE(readOneTimeFile(name, secret));
  int exitCode = -1;
  const bool ended = waitForProcess(waiter, 10000, exitCode);
  EXPECT_TRUE(ended) << "the child waits out the lifetime of a file that is gone";
  // On failure the child is killed and reaped here, or it would linger for the rest of the hour.
  if (!ended) {
    ::kill(waiter, SIGKILL);
    waitForProcess(waiter, -1, exitCode);
  }
  setOneTimeFileLifetime(30);
}

TEST_F(ProcessTest, UntakenOneTimeFileGoesWhenItsLifetimeIsOver) {
  setOneTimeFileLifetime(1);
  std::string name, taken, secret;
  ASSERT_TRUE(writeOneTimeFile("sealed", name));
  ASSERT_TRUE(writeOneTimeFile("taken in time", taken));
  // A descriptor of ours, such as a lock file's, must not live on in the
  // waiting child.
  const int held = ::open(tempPath("held.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  // Close-on-exec does nothing in a child that forks without exec. A number of at least 3 makes
  // this descriptor count beyond the standard three below.
  ASSERT_GE(held, 3);
  const pid_t waiter = removeOneTimeFileLater(name);
  const pid_t other = removeOneTimeFileLater(taken);
  ::close(held);
  ASSERT_GT(waiter, 0);
  ASSERT_GT(other, 0);
  auto descriptorsOf = [](pid_t pid) {
    int n = 0;
    for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
      (void)entry;
      ++n;
    }
    return n;
  };
  int descriptors = descriptorsOf(waiter);
  for (int i = 0; i < 100 && descriptors > 3; ++i) {  // the child lets them go as soon as it runs
    usleep(10000);
    descriptors = descriptorsOf(waiter);
  }
  EXPECT_LE(descriptors, 3) << "only standard input, output and error";
  EXPECT_TRUE(fs::exists(oneTimeFileFolder() + name)) << "the receiver has the whole lifetime";
  EXPECT_TRUE(readOneTimeFile(taken, secret));

  int exitCode = -1;
  EXPECT_TRUE(waitForProcess(waiter, 10000, exitCode));
  EXPECT_TRUE(waitForProcess(other, 10000, exitCode));
  setOneTimeFileLifetime(30);
  EXPECT_FALSE(fs::exists(oneTimeFileFolder() + name)) << "nothing secret stays on disk";
  // A name with a folder part starts no child and gives -1 instead of a pid.
  EXPECT_EQ(removeOneTimeFileLater("../escape"), -1);
}

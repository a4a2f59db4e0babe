#include "platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

class FilesTest : public VaultraTest {
 protected:
  void TearDown() override {
    fsSetFaultPlan(nullptr);
    VaultraTest::TearDown();
  }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (auto &e : fs::directory_iterator(tempDir)) names.insert(e.path().filename().string());
    return names;
  }
  std::string p(const std::string &name) const { return tempPath(name).string(); }
};

TEST_F(FilesTest, ReplaceCreatesOrReplacesWholeFileAndKeepsMode) {
  std::string target = p("Data.qda");
  TFsError err;
  TFsStamp stamp;
  ASSERT_TRUE(fsReplaceFile(target, "one", 3, {}, &err, &stamp)) << err.text();
  EXPECT_EQ(readFileBytes(target), "one");
  EXPECT_EQ(stamp.size, 3);
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(fsReplaceFile(target, "second", 6, {}, &err)) << err.text();
  EXPECT_EQ(readFileBytes(target), "second");
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(), std::set<std::string>{"Data.qda"});
}

TEST_F(FilesTest, ReplaceKeepsBackupAndFollowsLinks) {
  std::string real = p("real.ini"), link = p("link.ini");
  writeFileBytes(real, "old");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  TFsReplaceOptions options;
  options.keepBak = true;
  TFsError err;
  ASSERT_TRUE(fsReplaceFile(link, "new", 3, options, &err)) << err.text();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFileBytes(real), "new");
  EXPECT_EQ(readFileBytes(real + ".bak"), "old");
  // A second save replaces the old backup.
  ASSERT_TRUE(fsReplaceFile(real, "newer", 5, options, &err)) << err.text();
  EXPECT_EQ(readFileBytes(real + ".bak"), "new");
}

TEST_F(FilesTest, ReplaceRefusesFolderAndMissingFolder) {
  TFsError err;
  EXPECT_FALSE(fsReplaceFile(tempDir.string(), "x", 1, {}, &err));
  EXPECT_EQ(err.err, EISDIR);
  err.clear();
  EXPECT_FALSE(fsReplaceFile(p("no/such/file"), "x", 1, {}, &err));
  EXPECT_EQ(err.call, "open");
  EXPECT_EQ(err.err, ENOENT);
  EXPECT_NE(err.text().find("no/such/"), std::string::npos);
}

// Every counted call of a save may fail; each time the target must hold the
// whole old or the whole new text, a backup only the old one, and no
// temporary file may be left.
TEST_F(FilesTest, ReplaceFailingAtEveryStepLeavesOldOrNewFile) {
  const std::string target = p("Vaultra.ini");
  const std::string oldText(5000, 'o'), newText(9000, 'n');
  TFsReplaceOptions options;
  options.keepBak = true;
  for (int errNo : {EIO, ENOSPC, -1}) {
    // The last round: without the flushes.
    options.flush = errNo != -1;
    if (errNo == -1) errNo = EIO;
    for (int step = 1;; ++step) {
      ASSERT_LT(step, 50) << "save never completed";
      fs::remove(target + ".bak");
      writeFileBytes(target, oldText);
      TFsFaultPlan plan;
      plan.failAt = step;
      plan.err = errNo;
      fsSetFaultPlan(&plan);
      TFsError err;
      bool ok = fsReplaceFile(target, newText.data(), newText.size(), options, &err);
      fsSetFaultPlan(nullptr);
      std::string now = readFileBytes(target);
      EXPECT_TRUE(now == oldText || now == newText) << "step " << step;
      for (auto &name : entries())
        EXPECT_TRUE(name == "Vaultra.ini" || name == "Vaultra.ini.bak") << "step " << step << " left " << name;
      if (fs::exists(target + ".bak")) {
        EXPECT_TRUE(readFileBytes(target + ".bak") == oldText);
      }
      if (plan.hits == 0) {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(now == newText);
        break;
      }
      EXPECT_FALSE(ok) << "step " << step << " failed silently";
      EXPECT_EQ(err.err, errNo) << "step " << step;
      EXPECT_FALSE(err.call.empty());
    }
  }
}

// A replacement flushes the temporary file and the folder, one without the
// flushes neither; one whose writes start their disk writes as they come
// still flushes both at the end. Each leaves the whole new file under the
// target's name.
TEST_F(FilesTest, ReplaceFlushesFileAndFolderUnlessToldNot) {
  const std::string target = p("Data.wpi");
  const struct {
    bool flush, writeBehind;
    const char *text;
  } cases[] = {{true, false, "flushed"}, {false, false, "not flushed"}, {true, true, "written behind, then flushed"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    TFsReplaceOptions options;
    options.flush = c.flush;
    options.writeBehind = c.writeBehind;
    TFsFaultPlan count;
    count.steps = fsStepFsync;
    fsSetFaultPlan(&count);
    const std::string text = c.text;
    TFsReplaceWriter writer;
    // in two writes, as a file made block by block
    EXPECT_TRUE(writer.begin(target, options) && writer.write(text.data(), 7) &&
                writer.write(text.data() + 7, text.size() - 7) && writer.commit())
        << writer.error().text();
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(count.count, c.flush ? 2 : 0);
    EXPECT_EQ(readFileBytes(target), text);
    EXPECT_EQ(entries(), std::set<std::string>{"Data.wpi"});
  }
}

TEST_F(FilesTest, InterruptedCallsAreRepeated) {
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.persist = false;
  plan.err = EINTR;
  for (unsigned step : {unsigned(fsStepOpen), unsigned(fsStepWrite), unsigned(fsStepFsync), unsigned(fsStepRename)}) {
    plan.count = plan.hits = 0;
    plan.steps = step;
    fsSetFaultPlan(&plan);
    TFsError err;
    EXPECT_TRUE(fsReplaceFile(p("a.txt"), "abc", 3, {}, &err)) << err.text();
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(plan.hits, 1);
    EXPECT_EQ(readFileBytes(p("a.txt")), "abc");
  }
}

TEST_F(FilesTest, DescriptorsAreCloseOnExecAndCreateIsExclusive) {
  TFsError err;
  int fd = fsCreateExclusive(p("x.lock"), 0600, &err);
  ASSERT_GE(fd, 3);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(fsClose(fd, p("x.lock"), &err));
  EXPECT_EQ(fsCreateExclusive(p("x.lock"), 0600, &err), -1);
  EXPECT_EQ(err.err, EEXIST);
  EXPECT_EQ(err.call, "open");

  TFsLockFile lock;
  ASSERT_TRUE(lock.open(p("y.wpf"), &err));
  EXPECT_TRUE(::fcntl(lock.fd(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(FilesTest, StandardStreamNumbersAreNeverHandedOut) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(0);
    TFsError err;
    int fd = fsOpen(p("z.txt"), O_RDWR | O_CREAT, 0600, &err);
    ::_exit(fd > 2 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(FilesTest, StampsCarryNanoseconds) {
  std::string name = p("s.txt");
  writeFileBytes(name, "12345");
  const int64_t when = int64_t(1767225600) * 1000000000 + 123456789;
  TFsError err;
  ASSERT_TRUE(fsSetLastWrite(name, when, &err)) << err.text();
  TFsStamp stamp;
  ASSERT_TRUE(fsGetStamp(name, stamp, true, &err));
  EXPECT_EQ(stamp.size, 5);
  EXPECT_EQ(stamp.lastWriteNs, when);
  EXPECT_FALSE(fsGetStamp(p("missing"), stamp, false, &err));
  EXPECT_EQ(err.err, ENOENT);
  EXPECT_EQ(stamp.size, -1);
}

TEST_F(FilesTest, RemoveTellsAlreadyGoneApart) {
  writeFileBytes(p("r.txt"), "x");
  TFsError err;
  EXPECT_EQ(fsRemove(p("r.txt"), &err), fsRemoved);
  EXPECT_EQ(fsRemove(p("r.txt"), &err), fsAlreadyGone);
  EXPECT_FALSE(err.failed());
}

TEST_F(FilesTest, LocksExcludeOtherHoldersAndEndWithTheirProcess) {
  const std::string name = p("Data.wpf");
  TFsError err;
  TFsLockFile a, b;
  ASSERT_TRUE(a.open(name, &err));
  ASSERT_TRUE(b.open(name, &err));
  EXPECT_EQ(a.tryLock(true, &err), fsLocked);
  EXPECT_EQ(b.tryLock(true, &err), fsLockBusy);
  EXPECT_EQ(b.tryLock(false, &err), fsLockBusy);
  // Another descriptor of the same file closing must not drop a's lock.
  int other = fsOpen(name, O_RDONLY, 0, &err);
  ASSERT_GE(other, 0);
  fsClose(other, name, &err);
  EXPECT_EQ(b.tryLock(true, &err), fsLockBusy);
  EXPECT_TRUE(a.unlock(&err));
  EXPECT_EQ(a.state(), TFsLockFile::lsOpen);
  EXPECT_EQ(a.tryLock(false, &err), fsLocked);
  EXPECT_EQ(b.tryLock(false, &err), fsLocked);  // readers share
  EXPECT_EQ(b.tryLock(true, &err), fsLockBusy);
  a.close();
  EXPECT_EQ(b.tryLock(true, &err), fsLocked);
  b.close();
  EXPECT_TRUE(fs::exists(name));  // never deleted

  // A holder that dies without unlocking leaves no lock behind.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFsLockFile held;
    TFsError e;
    bool ok = held.open(name, &e) && held.tryLock(true, &e) == fsLocked;
    char c = ok ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  ASSERT_TRUE(a.open(name, &err));
  EXPECT_EQ(a.tryLock(true, &err), fsLockBusy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(a.tryLock(true, &err), fsLocked);
  EXPECT_TRUE(a.writeContent("token", &err));
  EXPECT_EQ(readFileBytes(name), "token");
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(FilesTest, FailedLockCallIsReported) {
  TFsLockFile lock;
  TFsError err;
  EXPECT_EQ(lock.tryLock(true, &err), fsLockError);  // not open
  ASSERT_TRUE(lock.open(p("l.wpf"), &err));
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.err = ENOLCK;
  fsSetFaultPlan(&plan);
  EXPECT_EQ(lock.tryLock(true, &err), fsLockError);
  fsSetFaultPlan(nullptr);
  EXPECT_EQ(err.call, "fcntl");
  EXPECT_EQ(err.err, ENOLCK);
  EXPECT_EQ(lock.state(), TFsLockFile::lsOpen);
}

// A wait on the lock ends as soon as the holder frees it, or at its deadline.
TEST_F(FilesTest, LockWaitEndsWhenTheHolderFreesItOrAtTheDeadline) {
  const std::string name = p("Data.wpf");
  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Holds the lock until told, frees it, then takes it again for good.
    TFsLockFile held;
    TFsError e;
    if (!held.open(name, &e) || held.tryLock(true, &e) != fsLocked) ::_exit(1);
    char c = '1';
    (void)!::write(done[1], &c, 1);
    (void)!::read(go[0], &c, 1);
    held.close();
    struct timespec pause{0, 50000000};
    nanosleep(&pause, nullptr);
    TFsLockFile again;
    if (!again.open(name, &e) || again.lockWithin(true, 5000, &e) != fsLocked) ::_exit(2);
    (void)!::write(done[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(done[0], &c, 1), 1);
  TFsLockFile lock;
  TFsError err;
  ASSERT_TRUE(lock.open(name, &err));
  EXPECT_EQ(lock.lockWithin(true, 100, &err), fsLockBusy);  // the deadline passes
  EXPECT_FALSE(err.failed());
  // The holder frees the lock while we wait: the wait gets it.
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  EXPECT_EQ(lock.lockWithin(true, 5000, &err), fsLocked);
  EXPECT_EQ(lock.state(), TFsLockFile::lsExclusive);
  // The child now waits for us in turn.
  lock.close();
  ASSERT_EQ(::read(done[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status)) << "child failed with " << WEXITSTATUS(status);
  // No signal of the wait is left to interrupt a later call.
  struct timespec pause{0, 20000000};
  EXPECT_EQ(::nanosleep(&pause, nullptr), 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
}

// Temporary files of saves that died half-way are removed; those of a save
// still being written, and anything that is not a file of ours, stay.
TEST_F(FilesTest, AbandonedTemporaryFilesOfTheTargetAreRemoved) {
  const std::string target = p("Data.qda");
  writeFileBytes(target, "data");
  for (const char *name : {".~Data.qda.abc1.tmp", ".~Data.qda.x.tmp", ".~Data.qda.zz99.tmp"})
    writeFileBytes(p(name), std::string(1000, 'x'));
  // Not ours: another target, another pattern, a folder, a link.
  writeFileBytes(p(".~Other.qda.abc1.tmp"), "o");
  writeFileBytes(p("~Data.qda.abc1.tmp"), "o");
  fs::create_directory(p(".~Data.qda.dir.tmp"));
  ASSERT_EQ(::symlink(target.c_str(), p(".~Data.qda.link.tmp").c_str()), 0);
  // A save in the middle of writing.
  TFsReplaceWriter writer;
  ASSERT_TRUE(writer.begin(target));
  ASSERT_TRUE(writer.write("new", 3));
  const std::string live = fs::path(writer.tempName()).filename().string();

  TFsError err;
  EXPECT_EQ(fsRemoveAbandonedTemps(target, &err), 3) << err.text();
  EXPECT_EQ(entries(), (std::set<std::string>{"Data.qda", live, ".~Other.qda.abc1.tmp", "~Data.qda.abc1.tmp",
                                              ".~Data.qda.dir.tmp", ".~Data.qda.link.tmp"}));
  ASSERT_TRUE(writer.commit());
  EXPECT_EQ(readFileBytes(target), "new");
  EXPECT_EQ(fsRemoveAbandonedTemps(target, &err), 0);
}

// Locks taken in turn: a freed lock goes to the waiter at the gate, never to
// one that asks just then; a waiter that runs out of time keeps its place.
TEST_F(FilesTest, LocksTakenInTurnGoToTheWaiterFirst) {
  const std::string name = p("Data.wpf");
  TFsError err;
  TFsLockFile holder, first, late, probe;
  for (TFsLockFile *f : {&holder, &first, &late, &probe}) ASSERT_TRUE(f->open(name, &err));
  EXPECT_EQ(holder.lockInTurn(0, &err), fsLocked);
  EXPECT_EQ(probe.tryLock(true, &err), fsLockBusy);  // whole-file locks are excluded too
  EXPECT_EQ(first.lockInTurn(50, &err), fsLockBusy);  // waits at the gate, keeps its place
  EXPECT_EQ(late.lockInTurn(0, &err), fsLockBusy);
  holder.unlock(&err);
  EXPECT_EQ(late.lockInTurn(0, &err), fsLockBusy) << "the freed lock is the waiter's";
  EXPECT_EQ(first.lockInTurn(100, &err), fsLocked);
  EXPECT_EQ(first.state(), TFsLockFile::lsExclusive);
  EXPECT_EQ(late.lockInTurn(0, &err), fsLockBusy);  // now first at the gate
  EXPECT_EQ(holder.lockInTurn(0, &err), fsLockBusy);
  first.close();
  EXPECT_EQ(holder.lockInTurn(0, &err), fsLockBusy) << "late is next";
  EXPECT_EQ(late.lockInTurn(0, &err), fsLocked);
  late.unlock(&err);
  EXPECT_EQ(holder.lockInTurn(0, &err), fsLocked);
  holder.unlock(&err);
  EXPECT_EQ(probe.tryLock(true, &err), fsLocked);
  EXPECT_FALSE(err.failed());
}

// Waiters get the lock in the order they came, whoever asks first after a
// release; one that gives up lets the one behind it move up.
TEST_F(FilesTest, LocksTakenInTurnGoFirstComeFirstServed) {
  const std::string name = p("Data.wpf");
  TFsError err;
  TFsLockFile holder, a, b, c, d;
  for (TFsLockFile *f : {&holder, &a, &b, &c, &d}) ASSERT_TRUE(f->open(name, &err));
  ASSERT_EQ(holder.lockInTurn(0, &err), fsLocked);
  for (TFsLockFile *f : {&a, &b, &c, &d}) EXPECT_EQ(f->lockInTurn(0, &err), fsLockBusy);
  holder.unlock(&err);
  EXPECT_EQ(holder.lockInTurn(0, &err), fsLockBusy) << "a holder coming back goes to the end";
  for (TFsLockFile *f : {&d, &c, &b}) EXPECT_EQ(f->lockInTurn(0, &err), fsLockBusy);
  EXPECT_EQ(a.lockInTurn(0, &err), fsLocked);
  a.unlock(&err);
  EXPECT_EQ(c.lockInTurn(20, &err), fsLockBusy) << "b is next";
  b.close();  // gives up its place
  EXPECT_EQ(d.lockInTurn(0, &err), fsLockBusy);
  EXPECT_EQ(c.lockInTurn(0, &err), fsLocked);
  c.unlock(&err);
  EXPECT_EQ(holder.lockInTurn(0, &err), fsLockBusy) << "d came before";
  EXPECT_EQ(d.lockInTurn(0, &err), fsLocked);
  d.unlock(&err);
  EXPECT_EQ(holder.lockInTurn(0, &err), fsLocked);
  EXPECT_FALSE(err.failed());
}

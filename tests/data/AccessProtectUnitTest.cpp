#include "data/AccessProtectUnit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "data/MiniDBUnit.h"
#include "tests/data/LockTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Whether someone holds the lock of the file, seen from a description of our
// own (an OFD lock conflicts with every other description, in this process too).
bool lockedBySomeone(const std::string &path) {
  TFsLockFile probe;
  if (!probe.open(path, nullptr)) return false;
  return probe.tryLock(true, nullptr) == fsLockBusy;
}

class AccessProtectTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    lockPath = (tempDir / "Data.wpf").string();
  }
  void TearDown() override {
    releaseAccessProtection(lock);
    VaultraTest::TearDown();
  }
  std::string lockPath;
  TAccessProtection *lock = nullptr;
};

TEST_F(AccessProtectTest, TokensMakeTheLockReentrantUntilTheLastIsGivenBack) {
  attachAccessProtection(lockPath, lock);
  for (const bool firstBackFirst : {true, false}) {
    int32_t a = 0, b = 0;
    ASSERT_TRUE(TAccessProtection::Start(lock, nullptr, a));
    ASSERT_TRUE(TAccessProtection::Start(lock, nullptr, b));
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(lock->held);
    EXPECT_TRUE(lockedBySomeone(lockPath));
    TAccessProtection::Stop(lock, firstBackFirst ? a : b);
    TAccessProtection::Stop(lock, firstBackFirst ? a : b);  // twice: ignored
    TAccessProtection::Stop(lock, -5);                       // below 0: ignored
    EXPECT_TRUE(lockedBySomeone(lockPath));
    TAccessProtection::Stop(lock, firstBackFirst ? b : a);
    EXPECT_FALSE(lock->held);
    EXPECT_EQ(lock->handle, -1);
    EXPECT_FALSE(lockedBySomeone(lockPath));
    // The lock file stays, empty.
    EXPECT_TRUE(fs::exists(lockPath));
    EXPECT_EQ(fs::file_size(lockPath), 0u);
  }
}

TEST_F(AccessProtectTest, OneObjectPerExactPath) {
  TAccessProtection *same = nullptr;
  attachAccessProtection(lockPath, lock);
  attachAccessProtection(lockPath, same);
  EXPECT_EQ(lock, same);
  // Attaching the same path again changes nothing.
  const int32_t count = lock->refCount;
  attachAccessProtection(lockPath, lock);
  EXPECT_EQ(lock->refCount, count);
  releaseAccessProtection(same);
  EXPECT_TRUE(isAccessProtection(lock));

  // An object that is not the default one is freed with its last user.
  TAccessProtection *single = nullptr;
  attachAccessProtection((tempDir / "Other.wpf").string(), single);
  TAccessProtection *const kept = single;
  ASSERT_NE(kept, defaultAccessProtection());
  releaseAccessProtection(single);
  EXPECT_EQ(single, nullptr);
  EXPECT_FALSE(isAccessProtection(kept));
}

// Two spellings of a name are two files on this system. Were they one object
// here, holding it would lock only the first file, and another process could
// lock the second and work on that database at the same time.
TEST_F(AccessProtectTest, TwoSpellingsOfANameAreTwoLocks) {
  std::string upper = lockPath;
  upper.replace(upper.size() - 8, 8, "DATA.WPF");
  TAccessProtection *other = nullptr;
  attachAccessProtection(lockPath, lock);
  attachAccessProtection(upper, other);
  EXPECT_NE(lock, other);
  int32_t a = 0, b = 0;
  ASSERT_TRUE(TAccessProtection::Start(lock, nullptr, a));
  ASSERT_TRUE(TAccessProtection::Start(other, nullptr, b));
  EXPECT_TRUE(lockedBySomeone(lockPath));
  EXPECT_TRUE(lockedBySomeone(upper));
  TAccessProtection::Stop(other, b);
  TAccessProtection::Stop(lock, a);
  releaseAccessProtection(other);
}

// A database opened under another spelling of its file's name is that file:
// its lock is the lock file of the name found, shared with everyone who
// opens the database by its own spelling.
TEST_F(AccessProtectTest, ADatabaseOpenedUnderAnotherSpellingTakesTheLockOfTheNameFound) {
  const std::string folder = tempDir.string() + "/";
  {
    TMiniDB store;
    ASSERT_TRUE(store.openDatabase(folder, "Data-Nord", "Vaultra"));
    store.setValue(store.newRecord(3), "n", "Tor");
    store.flushCacheAndSaveDB();
  }
  TMiniDB store;
  ASSERT_TRUE(store.openDatabase(folder, "Data-NORD", "Vaultra"));
  EXPECT_EQ(store.fileName, folder + "Data-Nord.qda");
  ASSERT_NE(store.accessProtection, nullptr);
  EXPECT_EQ(store.accessProtection->path, folder + "Data-Nord.wpf");
  std::string name;
  store.getName(name, 1);
  EXPECT_EQ(name, "Tor");
  store.setValue(1, "n", "Tür");
  store.flushCacheAndSaveDB();
  EXPECT_FALSE(fs::exists(folder + "Data-NORD.qda"));
  EXPECT_FALSE(fs::exists(folder + "Data-NORD.wpf"));
}

TEST_F(AccessProtectTest, AnObjectWithoutPathSucceedsWithoutAnyFile) {
  TAccessProtection bare;
  int32_t token = 7;
  EXPECT_TRUE(TAccessProtection::Start(&bare, nullptr, token));
  EXPECT_EQ(token, 0);
  EXPECT_FALSE(bare.held);
  EXPECT_TRUE(fs::is_empty(tempDir));
  EXPECT_FALSE(TAccessProtection::Start(nullptr, nullptr, token));
  EXPECT_TRUE(hooks.saw("TAccessProtection=nil"));
}

TEST_F(AccessProtectTest, ALeftOverLockFileDoesNotBlock) {
  writeFileBytes(lockPath, "");
  attachAccessProtection(lockPath, lock);
  int32_t token = 0;
  ASSERT_TRUE(TAccessProtection::Start(lock, nullptr, token));
  EXPECT_EQ(hooks.processMessagesCalls, 0);  // the first try got it
  TAccessProtection::Stop(lock, token);
}

TEST_F(AccessProtectTest, WaitsForAnotherProcessAndGetsTheLockWhenItStops) {
  TLockHelper holder;
  ASSERT_TRUE(holder.start({"hold", lockPath}));
  ASSERT_EQ(holder.readLine(), "locked");
  attachAccessProtection(lockPath, lock);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    holder.finish();
  });
  int32_t token = 0;
  const bool got = TAccessProtection::Start(lock, &hooks, token);
  releaser.join();
  ASSERT_TRUE(got);
  EXPECT_GT(hooks.processMessagesCalls, 0);
  EXPECT_FALSE(hooks.texts("wait").empty());  // the wait panel was shown
  TAccessProtection::Stop(lock, token);
}

// A folder that another workstation keeps busy, freeing the lock only for
// a moment between its saves: a waiter gets the lock in such a moment. (One
// that looked only every 300 ms would nearly always miss it.)
TEST_F(AccessProtectTest, GetsTheLockInTheShortMomentsABusyHolderFreesIt) {
  const std::string stop = (tempDir / "stop").string();
  TLockHelper busy;
  ASSERT_TRUE(busy.start({"busy", lockPath, stop}));
  ASSERT_EQ(busy.readLine(), "ready");
  attachAccessProtection(lockPath, lock);
  int got = 0;
  for (int round = 0; round < 8; ++round) {
    // Let the holder take the lock again before asking.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    int32_t token = 0;
    if (!TAccessProtection::Start(lock, nullptr, token)) continue;
    ++got;
    TAccessProtection::Stop(lock, token);
  }
  writeFileBytes(stop, "");
  EXPECT_EQ(got, 8);
  EXPECT_FALSE(hooks.saw("Cannot write file"));
  EXPECT_EQ(busy.readLine(), "done");
  EXPECT_EQ(busy.finish(), 0);
}

TEST_F(AccessProtectTest, GivesUpAfterTenTriesWithAMessage) {
  TLockHelper holder;
  ASSERT_TRUE(holder.start({"hold", lockPath}));
  ASSERT_EQ(holder.readLine(), "locked");
  attachAccessProtection(lockPath, lock);
  int32_t token = 0;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(TAccessProtection::Start(lock, nullptr, token));
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(2500));
  EXPECT_EQ(token, 0);
  EXPECT_FALSE(lock->held);
  EXPECT_TRUE(hooks.saw("Cannot write file\r" + lockPath));
  // A caller that gives its own message is left to give it.
  hooks.entries.clear();
  EXPECT_FALSE(TAccessProtection::Start(lock, nullptr, token, true));
  EXPECT_TRUE(hooks.entries.empty());
  EXPECT_EQ(holder.finish(), 0);
}

// A waiter waits as long as the lock passes from holder to holder, however
// long that takes all told; it gives up only when one holder keeps the lock
// past the limit, and then names that workstation.
TEST_F(AccessProtectTest, WaitsWhileTheHolderChangesAndNamesOneThatKeepsTheLock) {
  TLockHelper first, second;
  ASSERT_TRUE(first.start({"hold", lockPath, "erste", "platz1"}));
  ASSERT_EQ(first.readLine(), "locked");
  ASSERT_TRUE(second.start({"hold", lockPath, "zweite", "platz2", "announce"}));
  // In line behind the first. A loaded machine can take longer than the
  // pause to start the helper, so the pause counts from its first word.
  ASSERT_EQ(second.readLine(), "asking");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  attachAccessProtection(lockPath, lock);
  std::thread relay([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    close(first.toChild);
    first.toChild = -1;
    EXPECT_EQ(second.readLine(), "locked");
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    second.finish();
  });
  int32_t token = 0;
  const auto begin = std::chrono::steady_clock::now();
  const bool got = TAccessProtection::Start(lock, nullptr, token);
  const auto waited = std::chrono::steady_clock::now() - begin;
  relay.join();
  EXPECT_TRUE(got);
  EXPECT_GE(waited, std::chrono::milliseconds(3500));
  EXPECT_FALSE(hooks.saw("Cannot write file"));
  TAccessProtection::Stop(lock, token);
  EXPECT_EQ(first.finish(), 0);

  // One holder that keeps it: the waiter gives up after the limit and says who.
  TLockHelper hung;
  ASSERT_TRUE(hung.start({"hold", lockPath, "haengt", "platz3"}));
  ASSERT_EQ(hung.readLine(), "locked");
  hooks.entries.clear();
  const auto again = std::chrono::steady_clock::now();
  EXPECT_FALSE(TAccessProtection::Start(lock, nullptr, token));
  const auto gaveUp = std::chrono::steady_clock::now() - again;
  EXPECT_GE(gaveUp, std::chrono::milliseconds(2500));
  EXPECT_LT(gaveUp, std::chrono::milliseconds(6000));
  EXPECT_EQ(lock->lastHolder, "haengt@platz3");
  EXPECT_TRUE(hooks.saw("Cannot write file\r" + lockPath));
  EXPECT_TRUE(hooks.saw("am Arbeitsplatz haengt@platz3 beendet"));
  EXPECT_EQ(hung.finish(), 0);
  EXPECT_EQ(fs::file_size(lockPath), 0u);  // the lock file stays empty
}

// Workstations that are copies of one program made after it used the lock
// (forked) take the lock in turn: each hold is told apart from the one
// before, so none of them gives up while the line moves, however long it is.
TEST_F(AccessProtectTest, CopiesOfOneProgramTakingTurnsAreSeenToChangeHands) {
  attachAccessProtection(lockPath, lock);
  int32_t token = 0;
  ASSERT_TRUE(TAccessProtection::Start(lock, nullptr, token));
  TAccessProtection::Stop(lock, token);
  // Seven holds of 600 ms one after the other: the last in line waits well
  // past the limit of one holder.
  constexpr int kCopies = 7;
  std::vector<pid_t> copies;
  for (int i = 0; i < kCopies; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      int32_t own = 0;
      const bool got = TAccessProtection::Start(lock, nullptr, own, true);
      if (got) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        TAccessProtection::Stop(lock, own);
      }
      _exit(got ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    copies.push_back(child);
  }
  int gaveUp = 0;
  for (pid_t child : copies) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    gaveUp += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
  }
  EXPECT_EQ(gaveUp, 0) << "a copy gave up while the others took their turns";
}

TEST_F(AccessProtectTest, AKilledHoldersLockEndsWithItsProcess) {
  TLockHelper holder;
  ASSERT_TRUE(holder.start({"hold", lockPath}));
  ASSERT_EQ(holder.readLine(), "locked");
  EXPECT_TRUE(lockedBySomeone(lockPath));
  holder.kill();
  attachAccessProtection(lockPath, lock);
  int32_t token = 0;
  ASSERT_TRUE(TAccessProtection::Start(lock, nullptr, token));
  EXPECT_EQ(hooks.processMessagesCalls, 0);
  TAccessProtection::Stop(lock, token);
  EXPECT_TRUE(fs::exists(lockPath));
}

TEST_F(AccessProtectTest, TwoProcessesSerialiseTheirChanges) {
  const std::string counter = (tempDir / "counter.txt").string();
  writeFileBytes(counter, "0");
  constexpr int kRounds = 400;
  TLockHelper a, b;
  ASSERT_TRUE(a.start({"count", lockPath, counter, std::to_string(kRounds)}));
  ASSERT_TRUE(b.start({"count", lockPath, counter, std::to_string(kRounds)}));
  ASSERT_NO_FATAL_FAILURE(runBothAtOnce(a, b));
  EXPECT_EQ(readFileBytes(counter), std::to_string(2 * kRounds));
}

TEST_F(AccessProtectTest, AStartedProgramDoesNotInheritTheLock) {
  attachAccessProtection(lockPath, lock);
  int32_t token = 0;
  ASSERT_TRUE(TAccessProtection::Start(lock, nullptr, token));
  // A program started while we hold the lock must not keep it alive.
  TLockHelper child;
  ASSERT_TRUE(child.start({"hold", (tempDir / "unrelated.wpf").string()}));
  ASSERT_EQ(child.readLine(), "locked");
  TAccessProtection::Stop(lock, token);
  EXPECT_FALSE(lockedBySomeone(lockPath));
  child.finish();
}

}  // namespace

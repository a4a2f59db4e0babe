#include "data/ItemLockUnit.h"

#include <memory>
#include <set>
#include <vector>

#include "base/SLUnit.h"
#include "data/AccessProtectUnit.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "tests/data/LockTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::unique_ptr<TStringList> listOf(std::initializer_list<const char *> items) {
  auto list = std::make_unique<TStringList>();
  for (const char *item : items) list->Add(item);
  return list;
}

class ItemLockTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    env.user = "tester";
    env.computer = "testhost";
    setLockIdentity(false);
    wpi = (tempDir / "Data.wpi").string();
    attachAccessProtection((tempDir / "Data.wpf").string(), protection);
    // The holder the tests write lines of runs, as a workstation whose
    // line stands in the file does.
    runningElsewhere("other@pc");
  }
  void TearDown() override {
    running.clear();
    releaseAccessProtection(protection);
    VaultraTest::TearDown();
  }
  // Marks the identity as running, as its workstation's program does.
  void runningElsewhere(const std::string &identity) {
    running.push_back(std::make_unique<TLockPresence>());
    ASSERT_TRUE(running.back()->hold(wpi, identity)) << identity;
  }
  std::unique_ptr<TItemsLock> make() { return std::make_unique<TItemsLock>(wpi, protection); }
  // Locks or unlocks; returns the message.
  std::string access(TItemsLock &items, int32_t action, std::initializer_list<const char *> ids) {
    auto list = listOf(ids);
    std::string message;
    items.setDBAccess(message, action, list.get());
    return message;
  }
  std::string file() { return fs::exists(wpi) ? readFileBytes(wpi) : std::string("<none>"); }

  std::string wpi;
  TAccessProtection *protection = nullptr;
  std::vector<std::unique_ptr<TLockPresence>> running;
};

TEST_F(ItemLockTest, IdentityFromUserAndComputer) {
  struct Case {
    std::string user, computer, identity;
  } cases[] = {
      {"tester", "testhost", "tester@testhost"},
      {"Anna", "ANNA", "Anna"},                       // equal ignoring case: the user alone
      {"M&M", " pc-1 ", "M&#38;M@pc-1"},              // "&" escaped, computer trimmed
      {"Jörg", "Büro", "J&#246;rg@B&#252;ro"},        // non-ASCII escaped
      {"", "testhost", "NoName@testhost"},            // empty user
      {std::string(256, 'u'), "testhost", "NoName@testhost"},
      {"tester", "x", "tester@NoName"},               // computer name too short
  };
  for (const auto &c : cases) {
    env.user = c.user;
    env.computer = c.computer;
    setLockIdentity(false);
    EXPECT_EQ(getLockIdentity(), c.identity) << c.user << " / " << c.computer;
  }
  env.user = "tester";
  env.computer = "testhost";
  setLockIdentity(true);
  char tag[16];
  std::snprintf(tag, sizeof tag, "%X", unsigned(getLockTimeStamp()));
  EXPECT_EQ(getLockIdentity(), std::string("tester@testhost@@") + tag);
  EXPECT_EQ(lockIdentityForDisplay(getLockIdentity()), "tester@testhost");
}

TEST_F(ItemLockTest, OwnLineGrowsInOrderAndIsRemovedWithItsLastItem) {
  writeFileBytes(wpi, "other@pc=12\r\nfree text without a separator\n");
  auto items = make();
  EXPECT_FALSE(items->hadEntry);
  EXPECT_EQ(access(*items, dbaLock, {"5", "7"}), "");
  EXPECT_EQ(access(*items, dbaLock, {"7", "9"}), "");
  EXPECT_EQ(file(), "other@pc=12\r\nfree text without a separator\r\ntester@testhost=5,7,9\r\n");
  EXPECT_EQ(items->ownEntry, "5,7,9");
  EXPECT_EQ(access(*items, dbaUnlock, {"5", "9"}), "");
  EXPECT_EQ(access(*items, dbaUnlock, {"7"}), "");  // 7 was taken twice: still held once
  EXPECT_EQ(file(), "other@pc=12\r\nfree text without a separator\r\ntester@testhost=7\r\n");
  EXPECT_EQ(access(*items, dbaUnlock, {"7"}), "");
  EXPECT_EQ(file(), "other@pc=12\r\nfree text without a separator\r\n");
  EXPECT_EQ(items->ownEntry, "");
}

TEST_F(ItemLockTest, UnlockingTheLastItemCanLeaveAnEmptyFile) {
  auto items = make();
  EXPECT_EQ(access(*items, dbaLock, {"5"}), "");
  EXPECT_EQ(file(), "tester@testhost=5\r\n");
  EXPECT_EQ(access(*items, dbaUnlock, {"5"}), "");
  EXPECT_EQ(file(), "");
}

TEST_F(ItemLockTest, OtherHoldersRefuseOrNot) {
  struct Case {
    const char *otherLine;
    const char *id;
    const char *message;  // '' = granted
  } cases[] = {
      {"other@pc=all", "5", "other@pc"},
      {"other@pc=3,5", "5", "other@pc"},
      {"other@pc=125", "12", ""},         // part of a longer number only
      {"other@pc=attend", "5", ""},       // presence only
      {"TESTER@TESTHOST=5", "5", ""},     // our own line, spelled otherwise
  };
  for (const auto &c : cases) {
    const std::string before = std::string(c.otherLine) + "\r\n";
    writeFileBytes(wpi, before);
    auto items = make();
    auto list = listOf({c.id});
    std::string message;
    items->setDBAccess(message, dbaLock, list.get());
    EXPECT_EQ(message, c.message) << c.otherLine;
    if (*c.message) {
      EXPECT_EQ(file(), before);              // unchanged
      EXPECT_EQ(list->Count(), 0);            // nothing taken, nothing to give back
      EXPECT_EQ(items->heldCount(c.id), 0);
    } else {
      EXPECT_EQ(items->heldCount(c.id), 1);
    }
  }
}

TEST_F(ItemLockTest, AnInnerUnlockNeverFreesWhatAnOuterCallerHolds) {
  auto items = make();
  auto outer = listOf({"5", "7"});
  std::string message;
  items->setDBAccess(message, dbaLock, outer.get());
  ASSERT_EQ(message, "");
  EXPECT_EQ(outer->Count(), 2);  // the caller gives back exactly what it took
  {
    auto inner = listOf({"5"});
    items->setDBAccess(message, dbaLock, inner.get());
    ASSERT_EQ(message, "");
    items->setDBAccess(message, dbaUnlock, inner.get());
    ASSERT_EQ(message, "");
  }
  EXPECT_EQ(file(), "tester@testhost=5,7\r\n");
  // Giving back what was never taken changes nothing and empties the list.
  auto foreign = listOf({"8"});
  items->setDBAccess(message, dbaUnlock, foreign.get());
  EXPECT_EQ(message, "");
  EXPECT_EQ(foreign->Count(), 0);
  items->setDBAccess(message, dbaUnlock, outer.get());
  EXPECT_EQ(file(), "");

  auto bad = listOf({"5"});
  items->setDBAccess(message, 3, bad.get());
  EXPECT_EQ(message, "[invalid action for setDBAccess]");
  EXPECT_EQ(bad->Count(), 0);
  items->setDBAccess(message, dbaLock, nullptr);
  EXPECT_EQ(message, "");
}

TEST_F(ItemLockTest, WholeDatabaseLockNestsAndIgnoresPresence) {
  writeFileBytes(wpi, "other@pc=attend\r\n");
  auto items = make();
  std::string blocker;
  items->lockAll(blocker);
  EXPECT_EQ(blocker, "");
  items->lockAll(blocker);
  EXPECT_EQ(items->allDepth, 2);
  EXPECT_EQ(file(), "other@pc=attend\r\ntester@testhost=all\r\n");
  // A holder of "all" takes single records without touching the file.
  EXPECT_EQ(access(*items, dbaLock, {"5"}), "");
  EXPECT_EQ(file(), "other@pc=attend\r\ntester@testhost=all\r\n");
  items->unlockAll();
  EXPECT_EQ(file(), "other@pc=attend\r\ntester@testhost=all\r\n");
  items->unlockAll();
  EXPECT_EQ(items->allDepth, 0);
  EXPECT_EQ(file(), "other@pc=attend\r\n");

  writeFileBytes(wpi, "other@pc=77\r\n");
  items->lockAll(blocker);
  EXPECT_EQ(blocker, "other@pc");
  EXPECT_EQ(items->allDepth, 0);
  std::string other;
  items->findOtherUsersLock(other);
  EXPECT_EQ(other, "other@pc");
}

TEST_F(ItemLockTest, StaleItemsOfTheOwnIdentityAreReleasedOnOpening) {
  writeFileBytes(wpi, "tester@testhost=5,8\r\nother@pc=9\r\n");
  auto items = make();
  EXPECT_TRUE(items->hadEntry);
  EXPECT_EQ(items->ownEntry, "5,8");
  EXPECT_TRUE(items->releaseAllLocks());
  EXPECT_EQ(file(), "other@pc=9\r\n");
}

// Taking and giving back a record lock replaces the file without flushing
// it: other workstations read it without, and a power loss ends every holder.
TEST_F(ItemLockTest, LockAndReleaseReplaceTheFileWithoutFlushing) {
  writeFileBytes(wpi, "other@pc=9\r\n");
  auto items = make();
  TFsFaultPlan count;
  count.steps = fsStepFsync;
  fsSetFaultPlan(&count);
  EXPECT_EQ(access(*items, dbaLock, {"5"}), "");
  EXPECT_EQ(file(), "other@pc=9\r\ntester@testhost=5\r\n");
  EXPECT_EQ(access(*items, dbaUnlock, {"5"}), "");
  fsSetFaultPlan(nullptr);
  EXPECT_EQ(count.count, 0);
  EXPECT_EQ(file(), "other@pc=9\r\n");
}

// What a power loss can leave of the unflushed file: the version before the
// last change (with the ended holder's items), an empty file, or the new
// length filled with zero bytes. Each is read; the own stale items are
// released on opening, and records that no live holder named can be locked.
TEST_F(ItemLockTest, WhatAPowerLossLeavesOfTheFileIsRead) {
  const struct {
    std::string left, afterOpening;
  } cases[] = {
      {"tester@testhost=5,8\r\n", ""},
      {"", ""},
      {std::string(24, '\0'), std::string(24, '\0')},  // no holder's line: left as it is
  };
  for (const auto &c : cases) {
    writeFileBytes(wpi, c.left);
    auto items = make();
    EXPECT_TRUE(items->releaseAllLocks());
    EXPECT_EQ(file(), c.afterOpening) << testing::PrintToString(c.left);
    EXPECT_EQ(access(*items, dbaLock, {"5"}), "") << testing::PrintToString(c.left);
    EXPECT_EQ(items->heldCount("5"), 1);
    items.reset();
    fs::remove(wpi);
  }
}

TEST_F(ItemLockTest, InstancesOfOneIdentityKeepEachOthersLiveLocks) {
  auto first = make();
  EXPECT_EQ(access(*first, dbaLock, {"5"}), "");
  // A second instance opens the database: 5 belongs to a running instance.
  auto second = make();
  EXPECT_FALSE(second->hadEntry);
  EXPECT_TRUE(second->releaseAllLocks());
  EXPECT_EQ(file(), "tester@testhost=5\r\n");
  // The same identity is never refused; giving back its own 5 keeps the first's.
  EXPECT_EQ(access(*second, dbaLock, {"5", "9"}), "");
  EXPECT_EQ(file(), "tester@testhost=5,9\r\n");
  EXPECT_EQ(access(*second, dbaUnlock, {"5"}), "");
  EXPECT_EQ(file(), "tester@testhost=5,9\r\n");
  first.reset();  // closing the first releases 5; 9 is the second's
  EXPECT_EQ(file(), "tester@testhost=9\r\n");
  second.reset();
  EXPECT_EQ(file(), "");
}

TEST_F(ItemLockTest, WithStartTagsTwoInstancesRefuseEachOther) {
  writeFileBytes(wpi, "tester@testhost@@ABC=5\r\n");
  runningElsewhere("tester@testhost@@ABC");
  setLockIdentity(true);
  auto items = make();
  EXPECT_EQ(access(*items, dbaLock, {"5"}), "tester@testhost@@ABC");
  EXPECT_EQ(access(*items, dbaLock, {"6"}), "");
}

TEST_F(ItemLockTest, AnotherProcessOfTheSameIdentityKeepsItsLocksUntilItEnds) {
  TLockHelper other;
  ASSERT_TRUE(other.start({"items", wpi, "tester", "testhost", "5", "6"}));
  ASSERT_EQ(other.readLine(), "locked");
  EXPECT_EQ(file(), "tester@testhost=5,6\r\n");
  {
    auto items = make();
    EXPECT_FALSE(items->hadEntry);
    EXPECT_TRUE(items->releaseAllLocks());
    EXPECT_EQ(file(), "tester@testhost=5,6\r\n");
  }
  EXPECT_EQ(file(), "tester@testhost=5,6\r\n");
  other.kill();  // a crash: the line stays behind
  EXPECT_EQ(file(), "tester@testhost=5,6\r\n");
  auto items = make();
  EXPECT_TRUE(items->hadEntry);
  EXPECT_TRUE(items->releaseAllLocks());
  EXPECT_EQ(file(), "");
}

TEST_F(ItemLockTest, AnotherWorkstationsLocksRefuseAndEndWithItsRelease) {
  TLockHelper other;
  ASSERT_TRUE(other.start({"items", wpi, "anna", "pc2", "5"}));
  ASSERT_EQ(other.readLine(), "locked");
  auto items = make();
  EXPECT_EQ(access(*items, dbaLock, {"5"}), "anna@pc2");
  EXPECT_EQ(other.finish(), 0);
  EXPECT_EQ(access(*items, dbaLock, {"5"}), "");
  EXPECT_EQ(file(), "tester@testhost=5\r\n");
}

// A workstation killed while it holds records (no clean-up of its own) holds
// them no longer: its process ended, and with it its presence.
TEST_F(ItemLockTest, AnotherWorkstationsLocksEndWithItsProcess) {
  TLockHelper other;
  ASSERT_TRUE(other.start({"items", wpi, "anna", "pc2", "5", "all"}));
  ASSERT_EQ(other.readLine(), "locked");
  auto items = make();
  EXPECT_EQ(access(*items, dbaLock, {"6"}), "anna@pc2");
  other.kill();
  EXPECT_EQ(file(), "anna@pc2=5,all\r\n");
  std::string blocker;
  items->findOtherUsersLock(blocker);
  EXPECT_EQ(blocker, "");
  EXPECT_EQ(access(*items, dbaLock, {"5"}), "");
  EXPECT_EQ(file(), "tester@testhost=5\r\n");
}

// The line of a holder that no longer runs refuses nobody and is not
// counted as another holder's; it stays until the file is next rewritten,
// which leaves it out. Lines that hold no lock stay as they are.
TEST_F(ItemLockTest, TheLinesOfEndedHoldersRefuseNobodyAndGoWithTheNextRewrite) {
  const struct {
    const char *before, *after;
  } cases[] = {
      {"gone@pc=5\r\n", "tester@testhost=5\r\n"},
      {"gone@pc=all\r\nother@pc=9\r\n", "other@pc=9\r\ntester@testhost=5\r\n"},
      {"GONE@PC=7\r\ngone@pc=attend\r\nno separator\r\nx=\r\n",
       "gone@pc=attend\r\nno separator\r\nx=\r\ntester@testhost=5\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.before);
    writeFileBytes(wpi, c.before);
    auto items = make();
    std::string other;
    items->findOtherUsersLock(other);
    EXPECT_EQ(other, std::string(c.before).find("other@pc") == std::string::npos ? "" : "other@pc");
    EXPECT_EQ(file(), c.before);
    EXPECT_EQ(access(*items, dbaLock, {"5"}), "");
    EXPECT_EQ(file(), c.after);
    items.reset();
  }
}

// A holder whose presence cannot be marked takes no record lock: the others
// would take its records for free.
TEST_F(ItemLockTest, AHolderThatCannotMarkItsPresenceTakesNoRecordLock) {
  running.clear();
  fs::remove(TLockPresence::presencePath(wpi));
  fs::create_directory(TLockPresence::presencePath(wpi));
  auto items = make();
  EXPECT_EQ(access(*items, dbaLock, {"5"}), "*");
  EXPECT_EQ(items->heldCount("5"), 0);
  EXPECT_EQ(file(), "<none>");
}

// The runtime folders of the instance registry are shared by every instance
// of the user: the program takes away only the ones it made, once their last
// holder has closed, and never one in which another instance still holds.
TEST_F(ItemLockTest, TheRegistryFoldersAProgramMadeGoWithItsLastHolder) {
  const fs::path base = fs::path(oneTimeFileFolder()) / ("vaultra-record-locks-" + std::to_string(getuid()));
  auto folders = [&] {
    std::set<std::string> names;
    std::error_code ec;
    for (auto &entry : fs::directory_iterator(base, ec)) names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> before = folders();
  {
    auto first = make();
    auto second = make();
    EXPECT_EQ(folders().size(), before.size() + 1);
    first.reset();  // the second's file is still in the folder
    EXPECT_EQ(folders().size(), before.size() + 1);
  }
  EXPECT_EQ(folders(), before);
  if (before.empty()) {
    EXPECT_FALSE(fs::exists(base));
  }

  // Made by another running instance: it stays while that one holds.
  TLockHelper other;
  ASSERT_TRUE(other.start({"items", wpi, "tester", "testhost", "5"}));
  ASSERT_EQ(other.readLine(), "locked");
  make().reset();
  EXPECT_EQ(folders().size(), before.size() + 1);
  EXPECT_EQ(other.finish(), 0);
  EXPECT_EQ(folders(), before);
}

TEST_F(ItemLockTest, LockFilesThatCannotBeUsedRefuseWithAStar) {
  TLockHelper holder;
  ASSERT_TRUE(holder.start({"hold", (tempDir / "Data.wpf").string()}));
  ASSERT_EQ(holder.readLine(), "locked");
  std::unique_ptr<TItemsLock> items;
  items = make();  // reads without the lock when it cannot be had
  auto list = listOf({"5"});
  std::string message;
  items->setDBAccess(message, dbaLock, list.get());
  EXPECT_EQ(message, "*");
  EXPECT_EQ(list->Count(), 0);
  holder.finish();
}

TEST_F(ItemLockTest, CrLfLfAndCrLineEndsAreRead) {
  writeFileBytes(wpi, "a@b=1\rc@d=2\ntester@testhost=3\r\n");
  runningElsewhere("a@b");
  runningElsewhere("c@d");
  auto items = make();
  EXPECT_EQ(items->ownEntry, "3");
  EXPECT_EQ(access(*items, dbaLock, {"4"}), "");
  EXPECT_EQ(file(), "a@b=1\r\nc@d=2\r\ntester@testhost=3,4\r\n");
}

}  // namespace

namespace {

class ItemLockFaultTest : public ItemLockTest {
 protected:
  void TearDown() override {
    fsSetFaultPlan(nullptr);
    ItemLockTest::TearDown();
  }
};

// Every step of a change of the lock file may fail: the result is then a
// refusal with the file as it was, otherwise the new file; never a half file
// or a temporary file left behind.
TEST_F(ItemLockFaultTest, AFailingStepLeavesTheOldFileOrTheNewOne) {
  const std::string before = "other@pc=1\r\n";
  for (int failAt = 1;; ++failAt) {
    writeFileBytes(wpi, before);
    auto items = make();
    TFsFaultPlan plan;
    plan.failAt = failAt;
    plan.steps = fsStepOpen | fsStepRead | fsStepWrite | fsStepFsync | fsStepRename;
    fsSetFaultPlan(&plan);
    auto list = listOf({"5"});
    std::string message;
    items->setDBAccess(message, dbaLock, list.get());
    fsSetFaultPlan(nullptr);
    if (message.empty()) {
      EXPECT_EQ(file(), before + "tester@testhost=5\r\n") << "step " << failAt;
      EXPECT_EQ(items->heldCount("5"), 1);
    } else {
      EXPECT_EQ(message, "*") << "step " << failAt;
      EXPECT_EQ(file(), before) << "step " << failAt;
      EXPECT_EQ(list->Count(), 0);
      EXPECT_EQ(items->heldCount("5"), 0);
    }
    int entries = 0;
    for (const auto &entry : fs::directory_iterator(tempDir)) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 3) << "step " << failAt;  // Data.wpi, Data.wpf and Data.wpl only
    items.reset();
    EXPECT_EQ(file(), before);
    if (plan.hits == 0) break;
    ASSERT_LT(failAt, 30);
  }
}

}  // namespace

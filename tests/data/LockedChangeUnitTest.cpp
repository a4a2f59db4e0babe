/*
 * Tests changes made under the data-folder lock when another workstation has saved meanwhile,
 * holds the record, or holds the lock itself. Each test makes a record through the fixture's DB,
 * plays the other workstation inside the same process, then calls the function under test and
 * checks its result, the lock state and the messages shown. The order matters: the outside change
 * or hold must come after DB has the record, or no reload or refusal would be exercised.
 */
#include "data/LockedChangeUnit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/ItemLockUnit.h"
#include "platform/Files.h"
#include "tests/data/CoreDataFixture.h"

namespace {

class LockedChangeTest : public CoreDataTest {
 protected:
  // Another workstation, started with a start tag, holding the record in an
  // input.
  void holdElsewhere(int64_t id) {
    // The entry names the holder and the record; otherRuns must hold exactly the same tagged name,
    // so that the entry belongs to a program still running.
    writeFileBytes(dataFolder + "Data.wpi", "other@pc@@1F=" + std::to_string(id) + "\r\n");
    ASSERT_TRUE(otherRuns.hold(dataFolder + "Data.wpi", "other@pc@@1F"));
  }
  // Opens a second database on the same folder, so the result is what was saved to disk and not
  // what DB holds in memory.
  std::string savedName(int64_t id) {
    TMiniDB second;
    EXPECT_TRUE(second.openDatabase(dataFolder, "Data", "Vaultra"));
    std::string name;
    second.getValue(name, id, "n");
    return name;
  }
  TLockPresence otherRuns;  // the other workstation's program runs
};

TEST_F(LockedChangeTest, OneRecordChangedOnWhatOthersSavedOrNotAtAll) {
  const int64_t id = make(2, {{"n", "Haus"}});
  changeFromOtherWorkstation([&](TMiniDB &other) {
    other.setValue(id, "r", "von nebenan");
    other.flushCacheAndSaveDB();
  });
  EXPECT_EQ(changeRecordLocked(*DB, id, [&] { DB->setValue(id, "n", "Haus 2"); }), lcChanged);
  EXPECT_FALSE(DB->hasWriteLock());
  EXPECT_EQ(savedName(id), "Haus 2");
  std::string remark;
  DB->getValue(remark, id, "r");
  EXPECT_EQ(remark, "von nebenan") << "the change is made on the reloaded record";

  holdElsewhere(id);
  bool ran = false;
  EXPECT_EQ(changeRecordLocked(*DB, id, [&] { ran = true; }), lcRecordLockRefused);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(DB->hasWriteLock()) << "the refusal gives the data-folder lock back";
  EXPECT_TRUE(hooks.saw("other@pc"));
  EXPECT_EQ(savedName(id), "Haus 2");
}

TEST_F(LockedChangeTest, ForeignRecordLockRefusesAndNamesTheWorkstationWithoutItsTag) {
  const int64_t id = make(2, {{"n", "Haus"}});
  int32_t token = 0;
  ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
  EXPECT_TRUE(noForeignRecordLock(*DB, token));
  EXPECT_TRUE(DB->hasWriteLock()) << "the lock stays with the caller";
  DB->unlockDatabaseFile(token);

  holdElsewhere(id);
  ASSERT_TRUE(DB->lockDatabaseFile(nullptr, token));
  // No unlockDatabaseFile follows here: on a refusal the call itself gives the caller's lock back,
  // while on success above the caller still had to do it.
  EXPECT_FALSE(noForeignRecordLock(*DB, token));
  EXPECT_FALSE(DB->hasWriteLock());
  ASSERT_EQ(hooks.texts("message").size(), 1u);
  // "beendet" directly after "other@pc" proves that the tag "@@1F" was left out.
  EXPECT_NE(hooks.texts("message")[0].find("Arbeitsplatz other@pc beendet"), std::string::npos)
      << hooks.texts("message")[0];
}

// The callback is passed as a plain function, so its count lives outside the tests and is set to 0
// before each use.
int refusalsShown = 0;
void countRefusal() { ++refusalsShown; }

// The lock for a change on what every workstation saved: given only on a
// readable database, and on either refusal no lock is left held and only the
// caller's own message is shown.
TEST_F(LockedChangeTest, LockForChangeOnlyOnAReadableDatabaseAndNothingHeldOnARefusal) {
  const int64_t id = make(2, {{"n", "Haus"}});
  changeFromOtherWorkstation([&](TMiniDB &other) {
    other.setValue(id, "n", "Haus 2");
    other.flushCacheAndSaveDB();
  });
  refusalsShown = 0;
  int32_t token = 0;
  ASSERT_TRUE(lockForChangeIfReadable(*DB, token, countRefusal));
  EXPECT_TRUE(DB->hasWriteLock());
  std::string name;
  DB->getValue(name, id, "n");
  EXPECT_EQ(name, "Haus 2") << "reloaded under the lock";
  DB->unlockDatabaseFile(token);
  EXPECT_EQ(refusalsShown, 0);

  struct TCase {
    const char *what;
    bool heldElsewhere;
    bool withRefusal;
    int refusals;
  };
  // The last case passes countRefusal yet expects 0 calls: the lock was free and only the file is
  // missing, so there is no holder to report.
  const TCase cases[] = {
      {"held elsewhere, refusal shown", true, true, 1},
      {"held elsewhere, silent", true, false, 0},
      {"file gone, nothing to show", false, true, 0},
  };
  const std::string file = dataFolder + "Data.qda";
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    refusalsShown = 0;
    TFsLockFile elsewhere;
    if (c.heldElsewhere) {
      ASSERT_TRUE(elsewhere.open(dataFolder + "Data.wpf", nullptr));
      ASSERT_EQ(elsewhere.tryLock(true, nullptr), fsLocked);
    } else {
      // Moved away, not deleted, so that the same database can be put back and locked again below.
      std::filesystem::rename(file, dataFolder + "away.qda");
    }
    EXPECT_FALSE(lockForChangeIfReadable(*DB, token, c.withRefusal ? countRefusal : nullptr));
    EXPECT_FALSE(DB->hasWriteLock());
    EXPECT_EQ(refusalsShown, c.refusals);
    if (!c.heldElsewhere) {
      std::filesystem::rename(dataFolder + "away.qda", file);
      // The lock was given back: the next change gets it.
      ASSERT_TRUE(lockForChangeIfReadable(*DB, token, countRefusal));
      DB->unlockDatabaseFile(token);
    }
  }
}

}  // namespace

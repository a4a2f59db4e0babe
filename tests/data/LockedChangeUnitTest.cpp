#include "data/LockedChangeUnit.h"

#include <gtest/gtest.h>

#include "tests/data/CoreDataFixture.h"

namespace {

class LockedChangeTest : public CoreDataTest {
 protected:
  // Another workstation, started with a start tag, holding the record in an
  // input.
  void holdElsewhere(int64_t id) {
    writeFileBytes(dataFolder + "Data.wpi", "other@pc@@1F=" + std::to_string(id) + "\r\n");
  }
  std::string savedName(int64_t id) {
    TMiniDB second;
    EXPECT_TRUE(second.openDatabase(dataFolder, "Data", "Vaultra"));
    std::string name;
    second.getValue(name, id, "n");
    return name;
  }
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
  EXPECT_FALSE(noForeignRecordLock(*DB, token));
  EXPECT_FALSE(DB->hasWriteLock());
  ASSERT_EQ(hooks.texts("message").size(), 1u);
  EXPECT_NE(hooks.texts("message")[0].find("Arbeitsplatz other@pc beendet"), std::string::npos)
      << hooks.texts("message")[0];
}

}  // namespace

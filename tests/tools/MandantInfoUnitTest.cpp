/*
 * Checks loading and saving the tenant's data together with the number of the next printed form.
 * The database holds the last number used and the dialog shows the one after it, so a stored 41
 * appears as 0042. saveTenantInfo gets both the values as loaded and as edited, and the difference
 * decides whether the number is written at all. Results are read back after a reload, often
 * through a second workstation, so they come from the file.
 */
#include "tools/MandantInfoUnit.h"

#include "data/LockedChangeUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Files.h"
#include "tests/tools/ToolsTestSupport.h"

namespace {

class MandantInfoTest : public ToolsDataTest {
 protected:
  // Without a database given, the number goes into this workstation's own, DB.
  void storeSeqNo(const std::string &n, TMiniDB *db = nullptr) {
    change([&](TMiniDB &d) { d.setValue(d.getSettingsRecordId(true), "FormSeqNo", n); }, db ? db : DB);
  }
  std::string stored(const std::string &key, TMiniDB *db) {
    db->reloadDB();
    return value(db->getSettingsRecordId(false), key, db);
  }
};

TEST_F(MandantInfoTest, NextNumberShownAndTakenBack) {
  storeSeqNo("41");
  TTenantInfo loaded;
  ASSERT_TRUE(loadTenantInfo(loaded));
  EXPECT_EQ(loaded.nextNumber, "0042");
  TTenantInfo edited = loaded;
  edited.name = "  Stadtwerke ";
  edited.branch = " 7 ";
  ASSERT_TRUE(saveTenantInfo(loaded, edited));
  TMiniDB *other = otherWorkstation();
  EXPECT_EQ(stored("FormSeqNo", other), "41");
  EXPECT_EQ(stored("MandantName", other), "Stadtwerke");
  EXPECT_EQ(stored("MandantBranch", other), "7");

  // This differs from the loaded 0042 and therefore counts as an edit; 1 - 1 = 0 is stored.
  edited.nextNumber = "1";
  ASSERT_TRUE(saveTenantInfo(loaded, edited));
  EXPECT_EQ(stored("FormSeqNo", other), "0") << "the next printed form gets number 1";
}

TEST_F(MandantInfoTest, NumbersThatAreRefused) {
  storeSeqNo("41");
  TTenantInfo loaded;
  ASSERT_TRUE(loadTenantInfo(loaded));
  // 2147483648 is one more than a signed 32-bit number holds, and 12a starts with digits but does
  // not end with them.
  for (const char *text : {"0", "-3", "abc", "2147483648", "", "12a"}) {
    hooks.entries.clear();
    TTenantInfo edited = loaded;
    edited.nextNumber = text;
    EXPECT_FALSE(saveTenantInfo(loaded, edited)) << text;
    EXPECT_TRUE(hooks.saw("ab 1 aufwärts")) << text;
  }
  EXPECT_EQ(stored("FormSeqNo", DB), "41");
  EXPECT_EQ(parseNextFormNumber(" 2147483647 "), 2147483647);
  // Zero has no text, and padding to four digits leaves longer numbers uncut.
  EXPECT_EQ(formatNextFormNumber(0), "");
  EXPECT_EQ(formatNextFormNumber(12345), "12345");
}

// Another workstation printed forms while the dialog stood open.
TEST_F(MandantInfoTest, NumberMovedMeanwhile) {
  storeSeqNo("41");
  TTenantInfo loaded;
  ASSERT_TRUE(loadTenantInfo(loaded));
  asOther([&](TMiniDB &db) { storeSeqNo("50", &db); });

  TTenantInfo edited = loaded;
  edited.name = "Neu";
  ASSERT_TRUE(saveTenantInfo(loaded, edited));
  EXPECT_EQ(stored("FormSeqNo", DB), "50") << "an unchanged number is never written back";
  EXPECT_EQ(stored("MandantName", DB), "Neu");

  // Now the number is an edit, but the stored 50 no longer matches the loaded 41, so the user is
  // asked and shown 0051 as the current next number. No stores nothing; Yes stores 100 - 1 = 99.
  edited.nextNumber = "0100";
  hooks.answers.push_back(mrNo);
  EXPECT_FALSE(saveTenantInfo(loaded, edited));
  EXPECT_TRUE(hooks.saw("0051"));
  EXPECT_EQ(stored("FormSeqNo", DB), "50");
  hooks.answers.push_back(mrYes);
  EXPECT_TRUE(saveTenantInfo(loaded, edited));
  EXPECT_EQ(stored("FormSeqNo", DB), "99");
}

TEST_F(MandantInfoTest, RightNineAndTimeTravel) {
  TTenantInfo loaded;
  ASSERT_TRUE(loadTenantInfo(loaded));
  // With no number stored yet, counting starts at 1.
  EXPECT_EQ(loaded.nextNumber, "0001");
  TTenantInfo edited = loaded;
  edited.name = "X";
  userAuth->values[rightChangeSettings] = rightNo;
  EXPECT_FALSE(saveTenantInfo(loaded, edited));
  userAuth->values[rightChangeSettings] = rightYes;
  timeTravelActive = true;
  EXPECT_FALSE(saveTenantInfo(loaded, edited));
  // The flag is global and would make saves in later tests fail too.
  timeTravelActive = false;
  EXPECT_EQ(stored("MandantName", DB), "");
}

// The file could not be replaced: the dialog must not close as if the values
// were stored, and the settings record is free again once a later save wrote
// them.
TEST_F(MandantInfoTest, ASaveThatFailsIsNoSuccessAndFreesTheSettingsOnceSaved) {
  TTenantInfo loaded;
  ASSERT_TRUE(loadTenantInfo(loaded));
  TTenantInfo edited = loaded;
  edited.name = "Stadtwerke";
  TFsFaultPlan plan;
  // Only the first rename fails, as persist is not set, so the flush further down can succeed.
  plan.failAt = 1;
  plan.steps = fsStepRename;
  fsSetFaultPlan(&plan);
  const bool reported = saveTenantInfo(loaded, edited);
  fsSetFaultPlan(nullptr);
  ASSERT_EQ(plan.hits, 1);
  EXPECT_FALSE(reported) << "a change that did not reach the file was reported as stored";
  ASSERT_TRUE(DB->hasUnsavedChanges());

  DB->flushCacheAndSaveDB();
  ASSERT_FALSE(DB->hasUnsavedChanges());
  TMiniDB *other = otherWorkstation();
  EXPECT_EQ(stored("MandantName", other), "Stadtwerke");
  bool freed = false;
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(lockForChange(db, token));
    const int64_t settings = db.getSettingsRecordId(false);
    // The lock is granted to the other workstation only if the first one has given up its own.
    freed = db.lockRecordForEdit(settings, false, token, false);
    if (freed) {
      db.saveAndUnlockRecord(settings);
      db.unlockDatabaseFile(token);
    }
  });
  EXPECT_TRUE(freed) << "the settings record stayed locked after its change was saved";
}

}  // namespace

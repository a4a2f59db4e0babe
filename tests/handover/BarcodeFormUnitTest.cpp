#include "handover/BarcodeFormUnit.h"

#include <algorithm>
#include <cerrno>

#include "platform/Files.h"

#include "base/LngUnit.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

class BarcodeTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    change([&] { DB->setValue(person, "bc", "4711000"); });
  }
};

}  // namespace

TEST_F(BarcodeTest, TypingSearchesFromTheSeventhCharacterOn) {
  TBarcodeState s;
  s.loadRecord(0, false);  // look-up
  EXPECT_FALSE(s.gotoEnabled);
  s.codeChanged("471100");
  EXPECT_EQ(s.status, BarcodeFormUnit::phraseText(1));
  EXPECT_EQ(s.recordId, 0);
  s.codeChanged("4711999");
  EXPECT_EQ(s.status, BarcodeFormUnit::phraseText(2));
  EXPECT_FALSE(s.gotoEnabled);
  s.codeChanged(" 4711000 ");
  EXPECT_EQ(s.recordId, person);
  EXPECT_EQ(s.objText, "Anna");
  EXPECT_TRUE(s.gotoEnabled);
  EXPECT_FALSE(s.saveEnabled);
  EXPECT_EQ(findRecordByBarcode("4711000", 0), person);
  EXPECT_EQ(findRecordByBarcode("4711000", person), 0);
}

TEST_F(BarcodeTest, AssignmentStatesFollowTheCodesTyped) {
  TBarcodeState s;
  s.loadRecord(person, true);  // a record with a code: read-only until "Bearbeiten"
  EXPECT_TRUE(s.codeReadOnly);
  EXPECT_TRUE(s.focusGoto);
  EXPECT_TRUE(s.saveEnabled);
  s.codeChanged("4711000");  // its own code: nothing changes
  EXPECT_TRUE(s.saveEnabled);
  EXPECT_EQ(s.recordId, person);

  s.loadRecord(key, true);
  EXPECT_FALSE(s.codeReadOnly);
  s.codeChanged("4711000");  // another record's code
  EXPECT_EQ(s.status, BarcodeFormUnit::phraseText(3));
  EXPECT_FALSE(s.saveEnabled);
  s.codeChanged("1234567");  // unknown now, but save stays off until "Bearbeiten"
  EXPECT_FALSE(s.saveEnabled);
  s.editClicked();
  EXPECT_TRUE(s.saveEnabled);
  EXPECT_EQ(s.recordId, key);
}

TEST_F(BarcodeTest, SavingChecksUniquenessRightsAndLocks) {
  change([&] { DB->setValue(bunch, "bc", "ab12"); });
  struct Case {
    int64_t record;
    std::string code;
    bool saved;
    std::string stored;
  } cases[] = {
      {key, " 9990001 ", true, "9990001"},
      {key, "AB12", false, "9990001"},     // a short duplicate, other letter case
      {key, "4711000", false, "9990001"},  // the person's code
      {key, "", true, ""},                 // clears
      {person, "4711000", true, "4711000"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(saveBarcode(c.record, c.code), c.saved) << c.code;
    EXPECT_EQ(value(c.record, "bc"), c.stored) << c.code;
  }
  EXPECT_TRUE(hooks.saw(BarcodeFormUnit::phraseText(3)));

  userAuth->values[1] = 0;  // no right for keys: keys refused, persons still allowed
  EXPECT_FALSE(saveBarcode(key, "5550001"));
  EXPECT_TRUE(saveBarcode(person, "5550002"));
  userAuth->values[0] = 0;
  EXPECT_FALSE(saveBarcode(person, "5550003"));
  EXPECT_EQ(value(person, "bc"), "5550002");
}

TEST_F(BarcodeTest, ARecordEditedAtAnotherWorkstationKeepsItsCode) {
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(key, false, token, false));
  other->unlockDatabaseFile(token);
  EXPECT_FALSE(saveBarcode(key, "1112223"));
  EXPECT_EQ(value(key, "bc"), "");
  other->saveAndUnlockRecord(key);
  EXPECT_TRUE(saveBarcode(key, "1112223"));
}

// A record deleted at another workstation while its window was open gets
// no code: the save says so and writes nothing into the deleted record.
TEST_F(BarcodeTest, ARecordDeletedElsewhereGetsNoCode) {
  TMiniDB *other = otherWorkstation();
  changeUnderFolderLock(*other, [&] { ASSERT_TRUE(other->deleteRecord(key)); });
  std::string deleted;
  ASSERT_TRUE(other->getRecordLine(key, deleted));
  EXPECT_FALSE(saveBarcode(key, "7770001"));
  EXPECT_TRUE(hooks.saw(translateText("Dieser Datensatz war bereits gelöscht.", lngGerman).text));
  DB->reloadDB();
  std::string line;
  ASSERT_TRUE(DB->getRecordLine(key, line));
  EXPECT_EQ(line, deleted);
  EXPECT_FALSE(DB->hasWriteLock());
}

// A code whose save does not reach the file is not reported saved (the
// window stays open), and the store said so once. The record stays locked
// until the save that writes the code, and is free then; another
// workstation then reads the code.
TEST_F(BarcodeTest, ACodeThatDidNotReachTheFileIsNotReportedSaved) {
  const struct {
    const char *what;
    unsigned steps;
  } cases[] = {{"every fsync fails", fsStepFsync}, {"every backup fails", fsStepLink}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string code = "888000" + std::to_string(++n);
    TFsFaultPlan plan;
    plan.steps = c.steps;
    plan.failAt = 1;
    plan.persist = true;
    plan.err = EIO;
    hooks.entries.clear();
    fsSetFaultPlan(&plan);
    const bool saved = saveBarcode(key, code);
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    EXPECT_FALSE(saved);
    const auto messages = hooks.texts();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string &m) { return m.find("nicht gespeichert") != std::string::npos; }),
              1);
    DB->flushCacheAndSaveDB();
    ASSERT_FALSE(DB->hasUnsavedChanges());
    EXPECT_TRUE(freeElsewhere(key)) << "still locked after the save that wrote it";
    TMiniDB *other = ws2.get();
    std::string stored;
    other->getValue(stored, key, "bc");
    EXPECT_EQ(stored, code);
  }
}

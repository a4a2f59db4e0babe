#include "handover/DoubleLockFormUnit.h"

#include "data/LinkClosureUnit.h"
#include "handover/BasketUnit.h"
#include "platform/Files.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

class DoubleLockTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    addKeys2And3();
    basketTable()->clearDataRows();
  }
  void TearDown() override {
    basketTable()->clearDataRows();
    HandoverTest::TearDown();
  }
  std::vector<int64_t> partners(int64_t k) {
    std::vector<int64_t> out;
    for (const TDoubleLockRow &r : doubleLockRows(k)) out.push_back(r.partner);
    return out;
  }
  std::vector<std::string> idsOf(int64_t id, uint8_t n) {
    TItemList list;
    DB->getLinkedIds(id, n, &list);
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i) out.push_back(std::to_string(list.get(i)));
    return out;
  }
};

}  // namespace

TEST_F(DoubleLockTest, AddAndRemoveKeepBothSidesOfThePairInStep) {
  EXPECT_EQ(addDoubleLock(key, key, ""), dlBadKeys);
  EXPECT_EQ(addDoubleLock(key, 0, ""), dlBadKeys);
  EXPECT_EQ(addDoubleLock(key, 999999, ""), dlBadKeys);
  EXPECT_EQ(removeDoubleLock(key, key2), dlExists);

  ASSERT_EQ(addDoubleLock(key, key2, "Tresor"), dlDone);
  EXPECT_EQ(addDoubleLock(key2, key, ""), dlExists);
  const int64_t record = findDoubleLockOf(key, key2);
  ASSERT_NE(record, 0);
  EXPECT_EQ(findDoubleLockOf(key2, key), record);
  EXPECT_EQ(idsOf(record, 16), (std::vector<std::string>{std::to_string(key), std::to_string(key2)}));
  EXPECT_EQ(value(record, "n"), "Tresor");
  EXPECT_EQ(partners(key), std::vector<int64_t>{key2});
  EXPECT_EQ(doubleLockRows(key)[0].remark, "Tresor");
  EXPECT_EQ(partners(key2), std::vector<int64_t>{key});

  // The handover sees the pair.
  TItemList both;
  both.add(key);
  both.add(key2);
  EXPECT_EQ(findDoubleLockConflict(&both, 0), record);

  // A second pair with the same partner shows a second row; remove takes the first.
  change([&] {
    const int64_t extra = DB->newRecord(classDoubleLock);
    DB->addLinkedId(extra, key, 16);
    DB->addLinkedId(key, extra, classDoubleLock);
    DB->addLinkedId(extra, key2, 16);
    DB->addLinkedId(key2, extra, classDoubleLock);
  });
  EXPECT_EQ(partners(key), (std::vector<int64_t>{key2, key2}));
  ASSERT_EQ(removeDoubleLock(key, key2), dlDone);
  EXPECT_EQ(partners(key), std::vector<int64_t>{key2});
  EXPECT_NE(findDoubleLockOf(key, key2), record);
  // The removed record stays, without members.
  EXPECT_TRUE(DB->isActive(record));
  EXPECT_TRUE(idsOf(record, 16).empty());
}

// Adding or removing a pair whose save does not reach the file is not
// done (the store said why); both keys stay locked until the save that
// writes the change, and are free then, with the change in the file.
TEST_F(DoubleLockTest, APairChangeThatDidNotReachTheFileLocksTheKeysUntilWritten) {
  for (const bool adding : {true, false}) {
    SCOPED_TRACE(adding ? "added" : "removed");
    TFsFaultPlan plan;
    plan.steps = fsStepLink;
    plan.failAt = 1;
    plan.persist = true;
    plan.err = EIO;
    fsSetFaultPlan(&plan);
    const TDoubleLockResult result = adding ? addDoubleLock(key, key2, "") : removeDoubleLock(key, key2);
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    EXPECT_EQ(result, dlNotDone);
    DB->flushCacheAndSaveDB();
    ASSERT_FALSE(DB->hasUnsavedChanges());
    EXPECT_TRUE(freeElsewhere(key)) << "still locked after the save that wrote the change";
    EXPECT_TRUE(freeElsewhere(key2)) << "still locked after the save that wrote the change";
    DB = otherWorkstation();
    EXPECT_EQ(findDoubleLockOf(key, key2) != 0, adding);
    DB = ws1.get();
  }
}

TEST_F(DoubleLockTest, AHeldLockChangesNothingAndReleasesTheFirstKey) {
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(key2, false, token, false));
  other->unlockDatabaseFile(token);

  EXPECT_EQ(addDoubleLock(key, key2, ""), dlNotDone);
  EXPECT_EQ(findDoubleLockOf(key, key2), 0);
  EXPECT_FALSE(hooks.entries.empty());
  // Key a is free again: the other workstation can take it.
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  EXPECT_TRUE(other->lockRecordForEdit(key, false, token, false));
  other->unlockDatabaseFile(token);
  other->saveAndUnlockRecord(key);
  other->saveAndUnlockRecord(key2);
  EXPECT_EQ(addDoubleLock(key, key2, ""), dlDone);
}

TEST_F(DoubleLockTest, BasketAddsKeysAndBunchesOnceAndSkipsTheRest) {
  TBasketTable *basket = basketTable();
  basket->writeHeader();
  for (int64_t item : {key2, key, key2, bunch, person, cabinet, key3}) basket->addRecord(item, "", 0, false, 0);
  EXPECT_EQ(addDoubleLocksFromBasket(key, basket), 3);
  EXPECT_EQ(partners(key), (std::vector<int64_t>{key2, bunch, key3}));
  EXPECT_EQ(DB->countActiveOfClass(classDoubleLock), 3);

  // Without right 1 nothing is added, removed or remarked.
  userAuth->values[rightChangeKeys] = rightNo;
  basket->clearDataRows();
  basket->addRecord(clerk, "", 0, false, 0);
  int64_t key4 = 0;
  change([&] { key4 = named(4, "Vierter"); });
  basket->addRecord(key4, "", 0, false, 0);
  EXPECT_EQ(addDoubleLocksFromBasket(key, basket), -1);
  hooks.answers.push_back(mrYes);
  EXPECT_FALSE(removeDoubleLockCommand(key, key2));
  hooks.inputs.push_back("neu");
  EXPECT_FALSE(editDoubleLockRemark(key, key2));
  EXPECT_EQ(partners(key).size(), 3u);
  EXPECT_TRUE(hooks.texts("question").empty());
  userAuth->values[rightChangeKeys] = rightYes;
  hooks.answers.clear();
  hooks.inputs.clear();

  // With it: the question first, then the removal; the remark is stored.
  hooks.answers.push_back(mrCancel);
  EXPECT_FALSE(removeDoubleLockCommand(key, key2));
  hooks.answers.push_back(mrYes);
  EXPECT_TRUE(removeDoubleLockCommand(key, key2));
  EXPECT_EQ(partners(key), (std::vector<int64_t>{bunch, key3}));
  hooks.inputs.push_back("nur mit Aufsicht");
  EXPECT_TRUE(editDoubleLockRemark(key, key3));
  EXPECT_EQ(value(findDoubleLockOf(key, key3), "n"), "nur mit Aufsicht");
  EXPECT_FALSE(editDoubleLockRemark(key, key2));  // no pair any more
}

// What another workstation did after this one last loaded the store counts:
// a pair it made is not made twice, and a key it deleted gets no pair.
TEST_F(DoubleLockTest, AnotherWorkstationsPairOrDeletionCountsWhenAdding) {
  TMiniDB *other = otherWorkstation();
  TMiniDB *mine = DB;
  auto asOther = [&](const std::function<void()> &body) {
    DB = other;
    other->reloadDB();
    body();
    DB = mine;
  };
  asOther([&] { EXPECT_EQ(addDoubleLock(key, key2, ""), dlDone); });
  EXPECT_EQ(addDoubleLock(key2, key, "zweimal"), dlExists);
  EXPECT_EQ(DB->countActiveOfClass(classDoubleLock), 1);
  EXPECT_EQ(partners(key), std::vector<int64_t>{key2});

  std::string deleted;
  asOther([&] {
    changeUnderFolderLock(*DB, [&] { ASSERT_TRUE(DB->deleteRecord(key3)); });
    ASSERT_TRUE(DB->getRecordLine(key3, deleted));
  });
  EXPECT_EQ(addDoubleLock(key, key3, ""), dlBadKeys);
  DB->reloadDB();
  std::string line;
  ASSERT_TRUE(DB->getRecordLine(key3, line));
  EXPECT_EQ(line, deleted);
  EXPECT_EQ(partners(key), std::vector<int64_t>{key2});
}

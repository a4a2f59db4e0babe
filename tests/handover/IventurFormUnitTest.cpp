#include "handover/IventurFormUnit.h"

#include "tests/handover/HandoverTestSupport.h"

namespace {

using StockCountTest = HandoverTest;

}  // namespace

TEST_F(StockCountTest, ACountIsBookedWithAnInventoryLineAndTheTotalStays) {
  EXPECT_EQ(saveStockCount(key, " 0 ", " gezählt "), scSaved);
  EXPECT_EQ(value(key, "cnt"), "0");
  EXPECT_EQ(value(key, "total"), "10");
  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(item(lines[0], "a"), "Inv");
  EXPECT_EQ(item(lines[0], "stock"), "0 / 10");
  EXPECT_EQ(item(lines[0], "r"), "gezählt");

  EXPECT_EQ(saveStockCount(key, "12", ""), scSaved);  // above the total: the total is not touched
  EXPECT_EQ(value(key, "cnt"), "12");
  EXPECT_EQ(value(key, "total"), "10");
}

TEST_F(StockCountTest, TextsThatAreNoCountWriteNothing) {
  for (const char *text : {"-1", "abc", "1O", "", "2.5", "1234567890"}) {
    EXPECT_FALSE(stockCountTextValid(text)) << text;
    EXPECT_EQ(saveStockCount(key, text, ""), scInvalid) << text;
  }
  EXPECT_EQ(value(key, "cnt"), "10");
  EXPECT_TRUE(journal(4, key).empty());
  EXPECT_TRUE(stockCountTextValid(" 7 "));
}

TEST_F(StockCountTest, AKeyEditedAtAnotherWorkstationIsNotCounted) {
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(key, false, token, false));
  other->unlockDatabaseFile(token);
  EXPECT_EQ(saveStockCount(key, "3", ""), scBlocked);
  EXPECT_EQ(value(key, "cnt"), "10");
  other->saveAndUnlockRecord(key);
}

TEST_F(StockCountTest, TheDialogNeedsTheRightForTheKey) {
  int calls = 0;
  stockCountDialogRunner = [&](int64_t, const TStockCountFields &fields) {
    ++calls;
    EXPECT_EQ(fields.count, "10");
    EXPECT_EQ(fields.total, "10");
    return int(mrCancel);
  };
  EXPECT_FALSE(showStockCountDialog(key));
  userAuth->values[1] = 0;
  EXPECT_FALSE(showStockCountDialog(key));
  EXPECT_EQ(calls, 1);
  stockCountDialogRunner = nullptr;
}

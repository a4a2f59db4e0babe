/*
 * Checks how a typed stock count is booked on the fixture's key: which texts are accepted, what
 * lands in the record and its journal, and when the booking or the dialog is refused. The booking
 * tests call saveStockCount directly and read the effect back through value and journal. The
 * permission test puts a runner function in place of the dialog.
 */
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
  // The text "1O" ends in the letter O, and 1234567890 is refused although it would fit a 32-bit
  // integer.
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
  // The folder lock is given back while the edit lock on the key stays, so scBlocked comes from
  // the record lock alone.
  other->unlockDatabaseFile(token);
  EXPECT_EQ(saveStockCount(key, "3", ""), scBlocked);
  EXPECT_EQ(value(key, "cnt"), "10");
  other->saveAndUnlockRecord(key);
}

// The dialog was filled from what this workstation read; the count is booked
// on what another workstation saved meanwhile, and the journal line shows
// the stock as then stored.
TEST_F(StockCountTest, ACountIsBookedOnWhatAnotherWorkstationSavedMeanwhile) {
  TMiniDB *other = otherWorkstation();
  changeUnderFolderLock(*other, [&] {
    other->setValue(key, "total", "14");
    other->setValue(key, "cnt", "9");
    other->setValue(key, "r", "neu beschafft");
  });
  EXPECT_EQ(value(key, "total"), "10");  // not yet read here
  EXPECT_EQ(saveStockCount(key, "6", ""), scSaved);
  EXPECT_EQ(value(key, "cnt") + "/" + value(key, "total") + " " + value(key, "r"), "6/14 neu beschafft");
  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(item(lines[0], "stock"), "6 / 14");
  other->reloadDB();
  std::string seen;
  other->getValue(seen, key, "cnt");
  EXPECT_EQ(seen, "6");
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
  // The first call reached the runner and returned false because of mrCancel; the next one has to
  // be refused before the runner, so calls stays at 1.
  userAuth->values[1] = 0;
  EXPECT_FALSE(showStockCountDialog(key));
  EXPECT_EQ(calls, 1);
  // The runner variable outlives this test and its lambda holds calls by reference, so it is
  // cleared before that local goes away.
  stockCountDialogRunner = nullptr;
}

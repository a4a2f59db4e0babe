/*
 * Exercises booking a cylinder as lost or defective, stepping the booking date, and revoking such
 * an entry against a real store. A booking turns the typed texts into one more entry in the
 * cylinder's "own" field and draws the next form number; the tests read both back from the store.
 * Message boxes go to recording hooks, which also supply queued answers to questions. A second
 * workstation on the same data supplies the lock conflict. Refusals are checked for what they
 * leave untouched as much as for their result code.
 */
#include "handover/DefectCylUnit.h"

#include "data/StockCountUnit.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

class DefectCylTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    // Dates are compared as ISO text below, so the display format is fixed here.
    formatPackedDate = packedDateToIsoStr;
    change([&] {
      // The count of 5 is what the bookings draw on: 5 - 2 - 4 gives the -1 expected later.
      cylinder = named(6, "Z1");
      DB->setValue(cylinder, "ccnt", "5");
    });
  }
  // Reloads first, so the number comes from the stored data and not from an older copy in memory.
  // An empty result means that no number has been drawn yet.
  std::string formSeq() {
    std::string v;
    DB->reloadDB();
    DB->getValue(v, DB->getSettingsRecordId(false), "FormSeqNo");
    return v;
  }
  // The remark carries blanks at both ends so that a booking shows whether they are trimmed.
  TDefectCylInput input(const std::string &quantity, TDefectCylAction action, const std::string &date) {
    TDefectCylInput in;
    in.quantityText = quantity;
    in.action = action;
    in.dateText = date;
    in.remark = "  zerbrochen ";
    return in;
  }
  int64_t cylinder = 0;
};

}  // namespace

TEST_F(DefectCylTest, RefusedInputsKeepTheDialogOpenAndDrawNoNumber) {
  struct Case {
    std::string quantity;
    TDefectCylAction action;
    std::string date;
    TDefectCylResult result;
    TMsgKind kind;
  } cases[] = {
      {"1", dcaNone, "2026-06-15", dcrNoAction, TMsgKind::Information},
      {"0", dcaLoss, "2026-06-15", dcrBadQuantity, TMsgKind::Error},
      {"-2", dcaLoss, "2026-06-15", dcrBadQuantity, TMsgKind::Error},
      {"zwei", dcaDefect, "2026-06-15", dcrBadQuantity, TMsgKind::Error},
      {"2", dcaDefect, "2026-02-31", dcrBadDate, TMsgKind::Error},
      {"2", dcaDefect, "", dcrBadDate, TMsgKind::Error},
  };
  for (const Case &c : cases) {
    // Cleared for each case, so the single entry expected below is this case's own message.
    hooks.entries.clear();
    // Starts non-empty to prove that a refusal clears the caller's number.
    std::string number = "x";
    EXPECT_EQ(bookDefectCylinder(cylinder, input(c.quantity, c.action, c.date), number), c.result) << c.quantity;
    EXPECT_EQ(number, "");
    ASSERT_EQ(hooks.entries.size(), 1u) << c.quantity;
    EXPECT_EQ(hooks.entries[0].kind, c.kind) << c.quantity;
  }
  EXPECT_EQ(formSeq(), "");
  EXPECT_EQ(value(cylinder, "own"), "");
}

TEST_F(DefectCylTest, BookingAddsAnEntryWithAFourDigitNumberAndLowersTheCount) {
  EXPECT_EQ(cylinderStockCount(cylinder, false), 5);
  std::string number;
  // Blanks around the quantity are accepted; the entry stores plain "2".
  ASSERT_EQ(bookDefectCylinder(cylinder, input(" 2 ", dcaLoss, "2026-06-10"), number), dcrBooked);
  EXPECT_EQ(number, "0001");
  ASSERT_EQ(bookDefectCylinder(cylinder, input("4", dcaDefect, "2026-06-11"), number), dcrBooked);
  EXPECT_EQ(number, "0002");
  auto list = holdings(cylinder);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->entry(0)->ownerType, owLost);
  EXPECT_EQ(list->entry(0)->quantity, "2");
  EXPECT_EQ(list->entry(0)->date, "2026-06-10");
  EXPECT_EQ(list->entry(0)->remark, "zerbrochen");
  EXPECT_EQ(list->entry(0)->documentNumber, "0001");
  EXPECT_EQ(list->entry(1)->ownerType, owDamaged);
  // Not checked against the stock: the count may go below zero.
  EXPECT_EQ(cylinderStockCount(cylinder, false), -1);
}

// Refused by another workstation's lock: nothing booked, and no form number
// used up; the booking that goes through gets the first one.
TEST_F(DefectCylTest, ABookingRefusedByALockReportsItAndIsNotDone) {
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(cylinder, false, token, false));
  // Only the record lock stays, so the refusal comes from the cylinder being edited and not from a
  // held data file.
  other->unlockDatabaseFile(token);
  std::string number = "x";
  EXPECT_EQ(bookDefectCylinder(cylinder, input("1", dcaLoss, "2026-06-10"), number), dcrRefused);
  EXPECT_FALSE(hooks.entries.empty());
  EXPECT_EQ(number, "");
  EXPECT_EQ(value(cylinder, "own"), "");
  EXPECT_EQ(formSeq(), "") << "a refused booking used up a form number";
  EXPECT_FALSE(DB->hasWriteLock());
  other->saveAndUnlockRecord(cylinder);
  EXPECT_EQ(bookDefectCylinder(cylinder, input("1", dcaLoss, "2026-06-10"), number), dcrBooked);
  EXPECT_EQ(number, "0001");
  // The sequence is stored without padding: "1" here is the number handed out as "0001".
  EXPECT_EQ(formSeq(), "1");
  EXPECT_TRUE(freeElsewhere(cylinder)) << "the booking kept the cylinder locked";
}

TEST_F(DefectCylTest, DateStepsFromTheTextUpToItsFirstBlank) {
  struct Case {
    std::string text;
    bool up;
    std::string result;
  } cases[] = {
      {"2026-12-31", true, "2027-01-01"},
      {"2026-03-01", false, "2026-02-28"},
      {" 2026-06-01 Montag", true, "2026-06-02"},
      {"", true, "2026-06-16"},       // today is 15 June
      {"kein Datum", false, "2026-06-14"},
  };
  // Leading blanks are skipped and text after the date is ignored. Without a readable date the
  // step starts from today, so 15 June becomes the 16th going up and the 14th going down.
  for (const Case &c : cases) EXPECT_EQ(stepDefectCylDate(c.text, c.up), c.result) << c.text;
  EXPECT_EQ(todayDisplayText(), "2026-06-15");
}

TEST_F(DefectCylTest, RevokeTakesOffOnlyTheChosenEntryAndNeedsTheRight) {
  // Two lost entries with the same document number; the older one was
  // written without GUID.
  std::string guid;
  ASSERT_TRUE(changeHolderQuantity(guid, cylinder, false, TOwnerRef{owLost, 0}, 1, packDate(2026, 6, 1), 0, "", "0007",
                                   "", "", "", 0, ""));
  ASSERT_TRUE(changeHolderQuantity(guid, cylinder, false, TOwnerRef{owLost, 0}, 3, packDate(2026, 6, 2), 0, "", "0007",
                                   "", "", "", 0, ""));
  {
    // Entries are separated by ';' and their fields by '|'. Cutting from the last '|' before the
    // first ';' drops the first entry's GUID: "a|b|{G};c" becomes "a|b;c". This needs two entries,
    // since without a ';' the second substr would throw.
    std::string own = value(cylinder, "own");
    const size_t first = own.find(';');
    const size_t pipe = own.rfind('|', first);
    change([&] { DB->setValue(cylinder, "own", own.substr(0, pipe) + own.substr(first)); });
  }
  auto list = holdings(cylinder);
  ASSERT_EQ(list->count(), 2);
  ASSERT_EQ(list->entry(0)->guid, "");
  // A copy, because the list is replaced further down while the chosen entry is still needed.
  std::unique_ptr<TOwnerInfo> chosen(TOwnerInfo::clone(list->entry(1)));

  // Without right 3 nothing is asked and nothing changes.
  userAuth->values[rightChangeBuildings] = rightNo;
  EXPECT_FALSE(revokeCylinderEntry(cylinder, chosen.get()));
  EXPECT_EQ(holdings(cylinder)->count(), 2);
  userAuth->values[rightChangeBuildings] = rightYes;

  // Cancelled: nothing changes.
  hooks.answers.push_back(mrCancel);
  EXPECT_FALSE(revokeCylinderEntry(cylinder, chosen.get()));
  EXPECT_EQ(holdings(cylinder)->count(), 2);

  hooks.answers.push_back(mrYes);
  EXPECT_TRUE(revokeCylinderEntry(cylinder, chosen.get()));
  list = holdings(cylinder);
  ASSERT_EQ(list->count(), 1);
  // Both entries are lost ones numbered "0007", so kind and document number cannot tell them
  // apart; the one with quantity 3 had to go.
  EXPECT_EQ(list->entry(0)->quantity, "1");
  EXPECT_EQ(list->entry(0)->date, "2026-06-01");
  EXPECT_NE(list->entry(0)->guid, "");  // given one on the way

  // The same entry a second time: it is gone, nothing else shrinks.
  hooks.answers.push_back(mrYes);
  // Yes is queued again, so the false result does not stem from a cancelled question.
  EXPECT_FALSE(revokeCylinderEntry(cylinder, chosen.get()));
  EXPECT_EQ(holdings(cylinder)->entry(0)->quantity, "1");

  // Only defect and lost entries are revoked.
  std::string personGuid;
  ASSERT_TRUE(changeHolderQuantity(personGuid, cylinder, false, TOwnerRef{owAPerson, person}, 1, packDate(2026, 6, 3),
                                   0, "", "", "", "", "", 0, ""));
  // The GUID handed back by the change finds the new entry again, wherever it stands in the list.
  std::unique_ptr<TOwnerInfo> issued(TOwnerInfo::clone(TOwnersInfoList::findByGuid(holdings(cylinder).get(), personGuid)));
  EXPECT_FALSE(revokeCylinderEntry(cylinder, issued.get()));
  EXPECT_EQ(holdings(cylinder)->count(), 2);
}

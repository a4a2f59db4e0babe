#include "handover/StampedKeysFrameUnit.h"

#include "handover/FrameTransferUnit.h"
#include "tests/handover/HandoverPageTestSupport.h"

namespace {

class StampedKeysTest : public HandoverPageTest {
 protected:
  std::vector<std::string> engravings() {
    frame.fill(key);
    std::vector<std::string> out;
    for (int32_t i = 0; i < frame.rowCount(); ++i) out.push_back(frame.line(i)->engraving);
    return out;
  }
  TStampedKeys frame;
};

TEST_F(StampedKeysTest, RangesAreTestedAndAskedFor) {
  struct Case {
    std::string text;
    bool valid;
    int64_t first, last;
    int32_t width;
  };
  for (const Case &c : std::vector<Case>{{"001-005", true, 1, 5, 3},
                                         {"7-107", true, 7, 107, 1},
                                         {"7-108", false, 0, 0, 0},
                                         {"9-10", true, 9, 10, 1},
                                         {"5-3", false, 0, 0, 0},
                                         {"0-3", false, 0, 0, 0},
                                         {"-3", false, 0, 0, 0},
                                         {"1-2-3", false, 0, 0, 0},
                                         {"A1-5", false, 0, 0, 0}}) {
    int64_t first = 0, last = 0;
    int32_t width = 0;
    EXPECT_EQ(parseEngravingRange(c.text, first, last, width), c.valid) << c.text;
    if (c.valid) EXPECT_EQ(std::make_tuple(first, last, width), std::make_tuple(c.first, c.last, c.width)) << c.text;
  }
  frame.fill(key);
  ui.answers = {mrNo};
  ASSERT_TRUE(frame.saveEditor("001-005", cabinet, "H1", nullptr));
  EXPECT_EQ(engravings(), std::vector<std::string>{"001-005"});
  ui.answers = {mrYes};
  ASSERT_TRUE(frame.saveEditor("001-005", cabinet, "H1", nullptr));
  EXPECT_EQ(engravings(), (std::vector<std::string>{"001", "001-005", "002", "003", "004", "005"}));
  ui.answers = {mrYes};
  ASSERT_TRUE(frame.saveEditor("9-10", 0, "", nullptr));
  EXPECT_EQ(frame.rowCount(), 8);
  ASSERT_TRUE(frame.saveEditor("5-3", 0, "", nullptr));  // no question: one engraving
  EXPECT_EQ(frame.rowCount(), 9);
  EXPECT_EQ(ui.texts("question").size(), 3u);
  ui.answers = {mrYes};
  ASSERT_TRUE(frame.saveEditor("7-107", 0, "", nullptr));
  EXPECT_EQ(frame.rowCount(), 9 + 101 - 2);  // 9 and 10 were there already
  // An empty engraving keeps the editor open.
  EXPECT_FALSE(frame.saveEditor("  ", 0, "", nullptr));
  EXPECT_TRUE(said(175));
  // Editing keeps the engraving and changes cabinet and hook.
  frame.fill(key);
  TUniquePieces_LineInfo *first = frame.line(0);
  ASSERT_TRUE(frame.saveEditor("anything", cabinet, "H9", first));
  frame.fill(key);
  EXPECT_EQ(frame.rowTexts(0)[0], " 001");
  EXPECT_EQ(frame.rowTexts(0)[2], " H9");
  EXPECT_EQ(frame.rowTexts(0)[1], " Schrank A");
}

TEST_F(StampedKeysTest, PopupOffersByHolderKindAndDeletionOnlyInStock) {
  hold(key, owAPerson, person, 1, "1");
  hold(key, owBunch, bunch, 1, "2");
  hold(key, owLost, person, 1, "3");
  hold(key, owDamaged, 0, 1, "4");
  EXPECT_FALSE(frame.saveEditor("5", 0, "", nullptr));  // no key shown yet
  frame.fill(key);
  ASSERT_TRUE(frame.saveEditor("5", 0, "", nullptr));
  auto menu = [&](const std::string &engraving) {
    for (int32_t i = 0; i < frame.rowCount(); ++i)
      if (frame.line(i)->engraving == engraving) return stampedMenuState(frame.line(i));
    return TStampedMenuState{};
  };
  auto flags = [](const TStampedMenuState &s) {
    return std::string(s.issue ? "I" : "") + (s.ret ? "R" : "") + (s.lost ? "L" : "") + (s.found ? "F" : "") +
           (s.defect ? "D" : "") + (s.notDefect ? "N" : "") + (s.showPerson ? "P" : "") + (s.remove ? "x" : "");
  };
  EXPECT_EQ(flags(menu("1")), "RLP");
  EXPECT_EQ(flags(menu("2")), "R");
  EXPECT_EQ(flags(menu("3")), "FP");
  EXPECT_EQ(flags(menu("4")), "N");
  EXPECT_EQ(flags(menu("5")), "IDx");
  EXPECT_EQ(flags(stampedMenuState(nullptr)), "");

  // A handed-out copy is not deleted.
  int32_t held = -1, inStock = -1;
  for (int32_t i = 0; i < frame.rowCount(); ++i) {
    if (frame.line(i)->engraving == "1") held = i;
    if (frame.line(i)->engraving == "5") inStock = i;
  }
  EXPECT_FALSE(frame.deleteCopy(held));
  EXPECT_TRUE(said(290));
  // Without the right to change the key nothing is created or deleted.
  userAuth->values[rightChangeKeys] = rightNo;
  EXPECT_FALSE(frame.saveEditor("6", 0, "", nullptr));
  EXPECT_FALSE(frame.deleteCopy(inStock));
  userAuth->setAll(rightYes);
  EXPECT_TRUE(frame.deleteCopy(inStock));
  frame.fill(key);
  for (int32_t i = 0; i < frame.rowCount(); ++i) EXPECT_NE(frame.line(i)->engraving, "5");

  // Choosing an action hands the copy over; one that does not apply does nothing.
  frame.fill(key);
  EXPECT_FALSE(frame.choose(6, held));
  EXPECT_TRUE(frame.choose(3, held));
  EXPECT_EQ(frame.chosenAction, 3);
  ASSERT_NE(frame.chosenLine, nullptr);
  ASSERT_NE(frame.chosenLine->holderInfo, nullptr);
  EXPECT_EQ(frame.chosenLine->holderInfo->holderId, person);
}

// The keys page starts what the codes ask for, also the loss, find and
// revoked defect of a copy.
TEST_F(StampedKeysTest, ChosenCopiesStartTheirHandover) {
  hold(key, owAPerson, person, 1, "1");
  hold(key, owDamaged, 0, 1, "4");
  frame.fill(key);
  TTransferPage &page = transferPage();
  page.resetTransferPage();
  for (int32_t code : {3, 5}) {
    frame.fill(key);
    for (int32_t i = 0; i < frame.rowCount(); ++i)
      if (frame.line(i)->engraving == "1") ASSERT_TRUE(frame.choose(code, i));
    ASSERT_TRUE(startStampedKeyAction(code, frame.chosenLine.get())) << code;
    EXPECT_EQ(page.action(), code);
    EXPECT_EQ(page.order->source.id, person);
    EXPECT_FALSE(page.order->prevGuid.empty());
    page.resetTransferPage();
  }
  frame.fill(key);
  for (int32_t i = 0; i < frame.rowCount(); ++i)
    if (frame.line(i)->engraving == "4") ASSERT_TRUE(frame.choose(7, i));
  EXPECT_TRUE(startStampedKeyAction(7, frame.chosenLine.get()));
  EXPECT_EQ(value(key, "cnt"), "11");
}

}  // namespace

// A key deleted at another workstation while its copies were shown gets no
// new copy: no piece linked to the deleted record, and the user is told.
TEST_F(StampedKeysTest, AKeyDeletedElsewhereGetsNoNewCopy) {
  frame.fill(key);
  const int32_t piecesBefore = DB->countActiveOfClass(classUniquePiece);
  std::string deleted;
  asOtherWorkstation([&] {
    changeUnderFolderLock(*DB, [&] { ASSERT_TRUE(DB->deleteRecord(key)); });
    ASSERT_TRUE(DB->getRecordLine(key, deleted));
  });
  ui.answers = {mrYes};
  frame.saveEditor("1-3", cabinet, "H1", nullptr);
  EXPECT_TRUE(said(176));
  DB->reloadDB();
  std::string line;
  ASSERT_TRUE(DB->getRecordLine(key, line));
  EXPECT_EQ(line, deleted);
  EXPECT_EQ(DB->countActiveOfClass(classUniquePiece), piecesBefore);
  EXPECT_EQ(createOrGetPiece(key, "9"), 0);
  EXPECT_FALSE(DB->hasWriteLock());
}

// A copy shown in stock that another workstation has handed out since is
// not deleted: the handed-out copy keeps its piece.
TEST_F(StampedKeysTest, ACopyHandedOutElsewhereMeanwhileIsNotDeleted) {
  frame.fill(key);
  ASSERT_TRUE(frame.saveEditor("5", 0, "", nullptr));
  frame.fill(key);
  ASSERT_EQ(frame.rowCount(), 1);
  ASSERT_EQ(frame.line(0)->holderInfo, nullptr);
  const int64_t piece = frame.line(0)->pieceId;
  asOtherWorkstation([&] { hold(key, owAPerson, person, 1, "5"); });
  EXPECT_FALSE(frame.deleteCopy(0));
  EXPECT_TRUE(said(290));
  EXPECT_TRUE(isPieceActive(piece));
  ASSERT_EQ(frame.rowCount(), 1);
  EXPECT_NE(frame.line(0)->holderInfo, nullptr);  // shown as handed out now
}

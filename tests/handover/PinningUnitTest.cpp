#include "handover/PinningUnit.h"

#include <gtest/gtest.h>

#include "base/SLUnit.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<std::string> rowsOf(const std::string &text) {
  std::vector<std::string> out;
  for (const TPinningRow &r : pinningFrameRows(text)) out.push_back(r.caption + "|" + r.value);
  return out;
}

std::vector<std::string> cutsOf(const TPinningModel &model) {
  TStringList lines;
  model.keyCuts(&lines);
  std::vector<std::string> out;
  for (int32_t i = 0; i < lines.Count(); ++i) out.push_back(lines.Strings(i));
  return out;
}

std::string sumsOf(const TPinningModel &model) {
  std::string out;
  for (int32_t c = 0; c < pinChambers; ++c) out += model.sumText(c).empty() ? "_" : model.sumText(c);
  return out;
}

}  // namespace

TEST(PinningFrameRows, ShowSumsThenBuildUpLayersTopDownThenRotorPins) {
  struct Case {
    std::string text;
    std::vector<std::string> rows;
  } cases[] = {
      {"x\t5555\t3333;2222;", {"Summe|5555", "Aufbaustifte|2222", "Rotorstifte|3333"}},
      {"\t55\t33;11;11;", {"Summe|55", "Aufbaustifte|11", "Aufbaustifte|11", "Rotorstifte|33"}},
      {"\t3\t3;", {"Summe|3", "Rotorstifte|3"}},
      // Missing tabs or an empty part show the empty frame.
      {"", {"-|"}},
      {"no tabs at all", {"-|"}},
      {"a\t5555", {"-|"}},
      {"a\t\t3333;", {"-|"}},
      {"a\t5\t;;", {"-|"}},
      // What follows a third tab is not part of the pinning.
      {"a\t4\t4;\tjunk;9;", {"Summe|4", "Rotorstifte|4"}},
  };
  for (const Case &c : cases) EXPECT_EQ(rowsOf(c.text), c.rows) << c.text;
}

TEST(PinningModel, SumsFollowTheDigitPinsOfEachChamber) {
  struct Case {
    std::string layers;
    std::string sums;  // "_" for an empty sum label
  } cases[] = {
      {"3333;2222;", "5555___"},
      {"4;7;", "?______"},        // 11 is too large
      {"5;5;", "0______"},        // 10 shows its last digit
      {"X;3;", "3______"},        // X is no pin
      {"-/x;123;", "123____"},    // nor are - / x
      {"?;3;", "_______"},        // invalid before any digit: no sum
      {"3;A;", "?______"},        // a letter after a digit ends the chamber invalid
      {"  5;", "__5____"},        // blanks leave cells empty
  };
  for (const Case &c : cases) {
    TPinningModel model;
    model.load("\t\t" + c.layers);
    EXPECT_EQ(sumsOf(model), c.sums) << c.layers;
  }
}

TEST(PinningModel, KeyCutsAreEveryCombinationOfRunningSums) {
  TPinningModel model;
  model.load("keep\t0000\t3333;2222;");
  EXPECT_EQ(model.sumsLine(), "5555");
  const std::vector<std::string> cuts = cutsOf(model);
  ASSERT_EQ(cuts.size(), 16u);
  EXPECT_EQ(cuts[0], "3333");
  EXPECT_EQ(cuts[1], "3335");
  EXPECT_EQ(cuts[2], "3353");
  EXPECT_EQ(cuts[15], "5555");
  // The carried part survives; the sums are written as recomputed.
  EXPECT_EQ(model.pinningText(), "keep\t5555\t3333;2222;");

  // A chamber without a digit rotor pin gives no cut at all.
  model.load("\t\t3X;");
  EXPECT_TRUE(cutsOf(model).empty());
}

TEST(PinningModel, OversizedAndDamagedTextsLoadCut) {
  TPinningModel model;
  // Ten layers, a line of nine chambers, empty lines between.
  model.load("p\t\t123456789;;1;1;1;1;1;1;1;1;7;");
  EXPECT_EQ(model.cell(6, 0), "7");
  EXPECT_EQ(model.layersText(), "1234567;1;1;1;1;1;1;1;1;");
  // No tabs at all: empty cells, the text becomes the carried part.
  model.load("only text");
  EXPECT_EQ(model.pinningText(), "only text\t\t");
}

TEST(PinningModel, TypingNormalisesCellsAndMovesOnToOfferedCells) {
  struct Case {
    std::string typed;
    std::string kept;
  } cases[] = {{"a", "A"}, {"z", "Z"}, {"+", ""}, {" ", ""}, {"5", "5"}, {"-", "-"}, {"?", "?"}, {"/", "/"},
               {"X", "X"}, {"x", "X"}, {"ä", ""}};
  for (const Case &c : cases) EXPECT_EQ(TPinningModel::normalisedCellText(c.typed), c.kept) << c.typed;

  TPinningModel model;
  EXPECT_FALSE(model.cellVisible(0, 1));
  EXPECT_EQ(model.setCell(0, 0, "3"), 1);   // focus moves to chamber 2
  EXPECT_TRUE(model.cellVisible(0, 1));     // one empty cell above the highest pin
  EXPECT_FALSE(model.cellVisible(0, 2));
  EXPECT_EQ(model.setCell(0, 1, "2"), -1);  // chamber 2 offers no build-up cell yet
  EXPECT_EQ(model.setCell(1, 0, "+"), -1);  // emptied: the focus stays
  EXPECT_EQ(model.setCell(6, 0, "1"), -1);  // the last chamber
  EXPECT_EQ(model.sumText(0), "5");
}

TEST(PinningModel, AGapBetweenLayersClosesUpOnWriteBack) {
  TPinningModel model;
  model.load("\t\t33;11;");
  model.setCell(0, 1, "");
  model.setCell(1, 1, "");
  model.setCell(0, 2, "4");
  EXPECT_EQ(model.layersText(), "33;4;");
  EXPECT_EQ(model.sumsLine(), "73");
}

/*
 * Checks how a list of printable fields is built from a stored choice, rearranged by the user and
 * written back as text. Loading must leave saveEnabled false; only a move that really happens
 * turns it on.
 */
#include "documents/PrintFieldsFrameUnit.h"

#include "tests/support/TestSupport.h"

namespace {

using TFields = std::vector<std::pair<std::string, int64_t>>;

// Each value is a field number, with fieldShownFlag added when ticked. In the text, digits go on
// with letters, so 13 is D.
const TFields kFields = {{"Schlüssel", 1 | fieldShownFlag}, {"Schließung", 9}, {"Kennung", 2 | fieldShownFlag},
                         {"Bereich", 13}};

std::vector<std::string> captions(const TPrintFieldsFrame &f) {
  std::vector<std::string> out;
  for (const auto &item : f.items) out.push_back(item.caption + (item.checked ? "+" : "-"));
  return out;
}

TEST(PrintFieldsFrameTest, TheStoredChoiceOrdersAndTicks) {
  struct Case {
    const char *stored;
    std::vector<std::string> shown;
    std::string written;
  };
  // An empty text keeps the fields' own order and ticks. Otherwise the stored fields come first
  // and the rest follow unticked, even those flagged in kFields.
  const std::vector<Case> cases = {
      {"", {"Schlüssel+", "Schließung-", "Kennung+", "Bereich-"}, "1000001;9;1000002;D"},
      {"1000002;1", {"Kennung+", "Schlüssel-", "Schließung-", "Bereich-"}, "1000002;1;9;D"},
      {"100000I;D;;xyz!", {"Bereich-", "Schlüssel-", "Schließung-", "Kennung-"}, "D;1;9;2"},  // 18 is gone
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    TPrintFieldsFrame frame;
    frame.setFields(true, kFields, c.stored);
    EXPECT_EQ(captions(frame), c.shown);
    EXPECT_FALSE(frame.saveEnabled);
    std::vector<int64_t> list;
    std::string written;
    frame.getFields(list, true, written);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(list.size(), 4u);
  }
}

TEST(PrintFieldsFrameTest, MovingAndTicking) {
  TPrintFieldsFrame frame;
  frame.setFields(false, kFields, "");
  frame.selected = 0;
  frame.upDownClick(true);  // the first cannot go up
  EXPECT_FALSE(frame.saveEnabled);
  frame.selected = 3;
  frame.upDownClick(false);  // the last cannot go down
  EXPECT_FALSE(frame.saveEnabled);
  // The selection moves along with the row, so the double click ticks Bereich.
  frame.upDownClick(true);
  EXPECT_EQ(frame.selected, 2);
  EXPECT_TRUE(frame.saveEnabled);
  frame.boxDblClick();
  std::vector<int64_t> ticked;
  std::string text;
  // With false the list holds the three ticked fields, while the text still names all four.
  frame.getFields(ticked, false, text);
  EXPECT_EQ(ticked, (std::vector<int64_t>{1 | fieldShownFlag, 13 | fieldShownFlag, 2 | fieldShownFlag}));
  EXPECT_EQ(text, "1000001;9;100000D;1000002");
}

}  // namespace

// The letters the program gives menu items: each item its own, chosen so that
// the underlined letter reads as the item's key.
#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "shell/ui/MenuHelpers.h"

namespace {

struct TLetterCase {
  const char *name;
  std::vector<const char *> captions;
  std::vector<const char *> marked;
};

class MenuLetterTest : public testing::TestWithParam<TLetterCase> {};

TEST_P(MenuLetterTest, EachItemGetsTheLetterThatReadsAsItsKey) {
  const TLetterCase &c = GetParam();
  QMenu menu;
  for (const char *caption : c.captions) addNamedMenuItem(&menu, nullptr, caption);
  assignMenuMnemonics(&menu);
  std::vector<std::string> marked;
  for (QAction *a : menu.actions()) marked.push_back(a->text().toStdString());
  EXPECT_EQ(marked, std::vector<std::string>(c.marked.begin(), c.marked.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuLetterTest,
    testing::Values(
        // The sort menu: with "n" and "Z" taken, the last item takes a letter
        // of its words, not the "1" of its example.
        TLetterCase{"sortMenu",
                    {"nach Bezeichnung", "nach Schließung", "nach Position", "nach Ziffernfolge  1, 10, 11, 2, 3",
                     "nach Zahlenwert   1, 2, 3, 10, 11"},
                    {"&nach Bezeichnung", "nach &Schließung", "nach &Position", "nach &Ziffernfolge  1, 10, 11, 2, 3",
                     "n&ach Zahlenwert   1, 2, 3, 10, 11"}},
        TLetterCase{"laterWordBeforeInnerLetter", {"Datei", "Datei speichern"}, {"&Datei", "Datei &speichern"}},
        // A digit only when every letter of the caption is taken.
        TLetterCase{"digitAsLastResort", {"ab", "ba", "ab 1"}, {"&ab", "&ba", "ab &1"}},
        // A caption that starts with its number keeps it as its initial.
        TLetterCase{"numberAsInitial", {"1 Tag", "2 Tage"}, {"&1 Tag", "&2 Tage"}},
        // Taking another item's letter moves that item on to a letter, not
        // to a digit, while it has one left.
        TLetterCase{"movedItemPrefersLetters", {"x 7 y", "x"}, {"x 7 &y", "&x"}}),
    [](const testing::TestParamInfo<TLetterCase> &info) { return std::string(info.param.name); });

}  // namespace

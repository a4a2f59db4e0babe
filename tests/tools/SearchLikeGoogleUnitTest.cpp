#include "tools/SearchLikeGoogleUnit.h"

#include <algorithm>

#include "tests/support/TestSupport.h"

namespace {

bool match(const std::string &expression, const std::string &text) {
  TSearchLikeGoogle search;
  search.setExpression(expression);
  return search.matches(text);
}

}  // namespace

TEST(SearchLikeGoogleTest, ExpressionsMatchAsTheSyntaxSays) {
  struct Case {
    const char *expression, *text;
    bool matches;
  } cases[] = {
      {"main door", "Door of the main hall", true},
      {"main door", "Main hall", false},
      {"\"main door\"", "Main door, east", true},
      {"\"main door\"", "Main doorway", false},
      {"*\"main door\"", "Main doorway", true},
      {"*\"main door\"", "Main-door", false},
      {"^mai", "Main hall", true},
      {"^mai", "The main hall", false},
      {"\"10\"", "Room 10-A", true},
      {"\"10\"", "Room 101", false},
      {"\"10\"", "Room_10", false},  // the underscore belongs to the word
      {"\"10\"", "Room/10", true},
      {"müller", "Müller", true},
      {"müller", "MÜLLER", true},
      {"müller", "Mueller", false},
      {"MÜLLER", "müller", true},
      {"\" main\"", "the main hall", true},  // a leading blank is kept: plain substring
      {"\" main\"", "main hall", false},
      {"^\"main\"", "mainly", true},          // the caret clears the whole-word flag
      {"^\"main\"", "a main", false},
      {"hall ^main", "the main hall", true},  // a later caret anchors nothing
      {"\"main hall", "the main hall", true}, // an open quote takes the rest, blanks included
      {"\"main hall", "the main hallway", false},
      {"a*b", "xa*by", true},                 // a star inside a term is a plain character
      {"\"a\"", "b a c", true},
      {"\" \"", "ab", false},                 // a one-character phrase keeps the whole-word flag
  };
  for (const Case &c : cases) EXPECT_EQ(match(c.expression, c.text), c.matches) << c.expression << " / " << c.text;
}

TEST(SearchLikeGoogleTest, TermCountAndEmptyExpressions) {
  TSearchLikeGoogle search;
  for (const char *blank : {"", "   ", "\t \n"}) {
    search.setExpression(blank);
    EXPECT_EQ(search.termCount, 0);
    EXPECT_TRUE(search.matches("anything"));
    EXPECT_FALSE(search.matches(""));
  }
  search.setExpression("one two three four five");
  EXPECT_EQ(search.termCount, 4);
  EXPECT_EQ(search.terms[3], "four");
  EXPECT_TRUE(search.matches("four three two one"));  // any order; the fifth word is ignored
  // A new expression forgets the old one.
  search.setExpression("^x");
  EXPECT_EQ(search.termCount, 1);
  EXPECT_TRUE(search.anchored);
  search.setExpression("y");
  EXPECT_FALSE(search.anchored);
  EXPECT_FALSE(search.wholeWord[0]);
}

TEST(SearchLikeGoogleTest, WordModesTransformDictionaryAndExclusions) {
  TSearchLikeGoogle search;
  search.wordMode = 1;
  search.setExpression("ain");
  EXPECT_FALSE(search.matches("maintained"));
  EXPECT_TRUE(search.matches("maintain"));  // one boundary is enough
  search.wordMode = 2;
  search.setExpression("door");
  EXPECT_FALSE(search.matches("doorway"));
  EXPECT_TRUE(search.matches("doorway, door"));  // the search goes on after a failed occurrence

  TSearchLikeGoogle dotted;
  dotted.textTransform = [](const std::string &text) {
    std::string out;
    for (char c : text) out += c == ' ' ? '\0' : c == '-' ? '.' : c;
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
  };
  dotted.setExpression("ab-12");
  EXPECT_EQ(dotted.terms[0], "ab.12");
  EXPECT_TRUE(dotted.matches("Key AB - 12"));  // blanks dropped, "-" made "."
  EXPECT_FALSE(dotted.matches("Key AB 12"));

  TSearchDictionary dictionary;
  auto entry = std::make_unique<TSearchDictionaryEntry>();
  entry->name = "car";
  entry->alternatives = "auto, vehicle";
  entry->exclusions = " toy ";
  dictionary.wordIndex["automobile"] = entry.get();
  dictionary.entries.push_back(std::move(entry));
  TSearchLikeGoogle synonyms;
  synonyms.dictionary = &dictionary;
  synonyms.setExpression("automobile", [](const std::string &term, bool) { return term == "car" ? "RED" : ""; });
  EXPECT_EQ(synonyms.terms[0], "car");
  EXPECT_EQ(synonyms.excludingTexts[0], "red");
  EXPECT_TRUE(synonyms.matches("My car"));
  EXPECT_TRUE(synonyms.matches("A Vehicle"));       // an alternative
  EXPECT_FALSE(synonyms.matches("toy car"));        // an exclusion of the entry
  EXPECT_FALSE(synonyms.matches("red car"));        // an excluding text of the provider
  EXPECT_FALSE(synonyms.matches("bicycle"));
}

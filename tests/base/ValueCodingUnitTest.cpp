/*
 * Checks the coding of stored values and the handling of separated text, mostly by tables of
 * inputs and expected results. The codings build on each other: sealText joins a tag, the hex of
 * the text and a check value and can shift the whole, and unsealText undoes this in reverse order.
 * The shift functions are compared with codeByRule, a plain second implementation, and with each
 * other. Functions that cut or change the string they are given get a copy of each case, and what
 * remains in it is checked too.
 */
#include "base/ValueCodingUnit.h"

#include <gtest/gtest.h>

#include <random>

#include "base/EncodingUnit.h"
#include "base/SLUnit.h"

// ---- Position shift -------------------------------------------------------------

// The coding rule written out step by step, to check every byte at every
// position class against.
static unsigned char codeByRule(unsigned char b, size_t p) {
  // Positions count from 1. Each class wraps within itself, and one subtraction is enough because
  // the shift (at most 7 or 15) is smaller than the class. A byte thus never leaves its class,
  // which makes the shift reversible: '9' at position 7 gives 57 + 7 = 64, less 10 is 54, the
  // digit '6'.
  int c = b;
  if (c >= 32 && c <= 47) {
    c += p % 8;
    if (c > 47) c -= 16;
  } else if (c >= 48 && c <= 57) {
    c += p % 8;
    if (c > 57) c -= 10;
  } else if (c >= 65 && c <= 90) {
    c += p % 16;
    if (c > 90) c -= 26;
  } else if (c >= 97 && c <= 122) {
    c += p % 16;
    if (c > 122) c -= 26;
  }
  return static_cast<unsigned char>(c);
}

TEST(PositionShift, WorkedExamples) {
  EXPECT_EQ(shiftScramble("Ab1"), "Bd4");
  EXPECT_EQ(shiftScramble("xyz"), "yac");  // y and z wrap: z at position 3 becomes c
  EXPECT_EQ(shiftScramble("aaaaaaa "), "bcdefgh ");  // a blank at position 8 stays
  EXPECT_EQ(shiftScramble(""), "");
  // a stored value: the store's entity text with marker, then the shift
  std::string stored;
  wideToEntityText(u"a&b", u"&", u"", stored, true);
  // The stored text is the marker, then a&#38;b. The marker takes position 1 and is not shifted
  // itself, so 'a' moves by 2 to 'c'. The '8' at position 6 wraps to '4', and ';' belongs to no
  // class and stays.
  EXPECT_EQ(shiftScramble(stored), "\x1e" "c)'84;j");
  EXPECT_EQ(entityOrPlainToWide(shiftUnscramble("\x1e" "c)'84;j")), u"a&b");
}

TEST(PositionShift, EveryByteAtEveryPositionFollowsTheRule) {
  // The shifts repeat after 8 or 16 positions, so 32 positions cover each cycle at least twice.
  for (size_t p = 1; p <= 32; ++p) {
    for (int b = 0; b < 256; ++b) {
      // The filler only brings the tested byte to position p. Being a letter, it stays a letter
      // when coded and cannot set off the quoting check below.
      std::string text(p, 'Q');
      text[p - 1] = static_cast<char>(b);
      const std::string coded = shiftScramble(text);
      ASSERT_EQ(static_cast<unsigned char>(coded[p - 1]), codeByRule(static_cast<unsigned char>(b), p))
          << "byte " << b << " position " << p;
      ASSERT_EQ(shiftUnscramble(coded), text) << "byte " << b << " position " << p;
      // Shifting in the pass that checks gives the same bytes, for text of
      // bytes 32 to 127 without "&" only.
      std::string into = "left from before";
      const bool plain = b >= 32 && b <= 127 && b != '&';
      ASSERT_EQ(shiftScramblePlainInto(into, text), plain) << "byte " << b << " position " << p;
      if (plain) {
        ASSERT_EQ(into, coded) << "byte " << b << " position " << p;
      }
      // Coded into place, telling whether the coded text holds what a
      // record line quotes (the bytes after it untouched).
      std::string place(p + 1, '#');
      const unsigned met = shiftScramblePlainTo(place.data(), text);
      ASSERT_EQ((met & kShiftNotPlain) != 0, !plain) << "byte " << b << " position " << p;
      ASSERT_EQ(place[p], '#');
      if (p < 16) {
        // The same where it is called, for short texts.
        std::string shortPlace(p + 1, '#');
        ASSERT_EQ(shiftScramblePlainShortTo(shortPlace.data(), text, plainShiftTable()), met);
        if (plain) {
          ASSERT_EQ(shortPlace, place) << "byte " << b << " position " << p;
        }
      }
      if (!plain) continue;
      ASSERT_EQ(place.substr(0, p), coded) << "byte " << b << " position " << p;
      // The flag concerns the coded text, not the source: '!' at position 1 becomes a double
      // quote, and so the coded value needs quoting though the source did not.
      const bool quotes = coded.find_first_of(" \",") != std::string::npos;
      ASSERT_EQ((met & kShiftCodedQuotes) != 0, quotes) << "byte " << b << " position " << p;
    }
  }
}

TEST(PositionShift, RandomBytesRoundTrip) {
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::string text(random() % 100, '\0');
    for (char &c : text) c = static_cast<char>(random() % 256);
    const std::string coded = shiftScramble(text);
    ASSERT_EQ(coded.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      // Bytes from 128 on are in no class, so multi-byte characters pass through unchanged.
      if (static_cast<unsigned char>(text[i]) >= 128) {
        ASSERT_EQ(coded[i], text[i]);
      }
    }
    std::string inPlace = coded;
    shiftUnscrambleInPlace(inPlace);
    ASSERT_EQ(inPlace, text);
  }
}

// ---- Hex, check value, sealing --------------------------------------------------------

TEST(HexAndCheck, HexText) {
  // The literal is split because a hex escape takes all hex digits that follow, so the 'A' would
  // become part of it. The length 4 is needed because of the zero byte at the start.
  EXPECT_EQ(strToHex(std::string("\0\xFF\x10" "A", 4)), "00FF1041");
  std::string bytes = "junk";
  EXPECT_TRUE(hexToStr(bytes, "00ff1041"));
  EXPECT_EQ(bytes, std::string("\0\xFF\x10" "A", 4));
  for (const char *bad : {"", "A", "ABC", "zz", "0G"}) {
    bytes = "junk";
    // A failed conversion empties the target, so the old "junk" cannot be taken for a result. The
    // empty text fails as well.
    EXPECT_FALSE(hexToStr(bytes, bad)) << bad;
    EXPECT_EQ(bytes, "") << bad;
  }
}

TEST(HexAndCheck, CheckValue) {
  // start value 0x6B plus 'A' and 'B' is 0xEE; with the mask 0xB4 that is 0x5A
  EXPECT_EQ(appendCheckHex("AB"), "AB5A");
  EXPECT_EQ(appendCheckHex(""), "");
  struct Case {
    std::string text;
    bool result;
    std::string after;
  };
  // A wrong check value is still cut off if it is hex ("AB5B" leaves "AB"), while a text that is
  // too short or ends in other characters stays whole. The result, not the length, tells whether
  // the check held.
  const Case cases[] = {
      {"", true, ""},        {"A", false, "A"},   {"AB5A", true, "AB"}, {"AB5a", true, "AB"},
      {"AB5B", false, "AB"}, {"ABxy", false, "ABxy"}, {"5A", false, ""},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(stripCheckHex(text), c.result) << c.text;
    EXPECT_EQ(text, c.after) << c.text;
  }
}

TEST(Sealing, SealedFormAndUnsealing) {
  // tag 5 ^ 0x5E3A91C7, the hex of "rg", the check value; then the shift
  EXPECT_EQ(sealText(5, "rg", false), "5E3A91C27267BA");
  // The shift covers the check value too: 'B' at position 13 and 'A' at 14 both become 'O'.
  // Unsealing must therefore shift back before it checks.
  EXPECT_EQ(sealText(5, "rg", true), "6G6E47J28491OO");
  EXPECT_EQ(sealText(5, "", true), "");

  struct Case {
    uint32_t id;
    std::string text;
    bool unscramble;
    bool result;
  };
  const Case cases[] = {
      {5, "5E3A91C27267BA", false, true},
      {0, "5E3A91C27267BA", false, true},   // id 0: any tag
      {6, "5E3A91C27267BA", false, false},  // another id
      {5, "6G6E47J28491OO", true, true},
      {5, "5E3A91C27268BA", false, false},  // a changed body byte fails the check
      {5, "5E3A91C2726", false, false},     // odd: check over the wrong part
      {5, "5E3A91C2", false, false},        // 9 characters or fewer
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(unsealText(c.id, text, c.unscramble), c.result) << c.id << " " << c.text;
    // The text is unsealed in place, so its content is compared only after success.
    if (c.result) {
      EXPECT_EQ(text, "rg");
    }
  }
  std::string empty;
  EXPECT_TRUE(unsealText(5, empty, true));
  EXPECT_EQ(empty, "");

  // only the tag left: accepted as the empty text
  std::string tagOnly = appendCheckHex("5E3A91C2");
  EXPECT_TRUE(unsealText(5, tagOnly, false));
  EXPECT_EQ(tagOnly, "");
  // a tag that is no hex number reads as FFFFFFFF
  const uint32_t idOfBadTag = 0xFFFFFFFFu ^ 0x5E3A91C7u;
  std::string badTag = appendCheckHex("XXXXXXXX7267");
  EXPECT_TRUE(unsealText(idOfBadTag, badTag, false));
  EXPECT_EQ(badTag, "rg");
  // odd-length hex body: false
  std::string oddBody = appendCheckHex("5E3A91C2726");
  EXPECT_FALSE(unsealText(5, oddBody, false));

  std::mt19937 random(3);
  for (int round = 0; round < 200; ++round) {
    // At least one byte, since the empty text seals to the empty text and has its own check above.
    std::string text(1 + random() % 40, '\0');
    for (char &c : text) c = static_cast<char>(random() % 256);
    const uint32_t id = random();
    std::string sealed = sealText(id, text, round % 2 == 0);
    ASSERT_TRUE(unsealText(id, sealed, round % 2 == 0));
    ASSERT_EQ(sealed, text);
  }
}

// ---- Lists and fields ---------------------------------------------------------------

TEST(SemicolonLists, MembershipAppendAndRemove) {
  EXPECT_TRUE(inSemicolonList("b", "a;b;c"));
  EXPECT_TRUE(inSemicolonList("a", "a"));
  EXPECT_FALSE(inSemicolonList("B", "a;b;c"));
  EXPECT_FALSE(inSemicolonList("b", "a;bb;c"));

  struct AppendCase {
    std::string list, item, after;
  };
  // A separator is added only if the list does not already end in one. Of the item, only the first
  // part that is not empty is taken: ";;x;y" adds "x", and ";;" adds nothing.
  const AppendCase appends[] = {
      {"", "x", "x"}, {"a", "x", "a;x"}, {"a;", "x", "a;x"}, {"a", ";;x;y", "a;x"}, {"a", ";;", "a"}, {"a", "", "a"},
  };
  for (const auto &c : appends) {
    std::string list = c.list;
    appendToSemicolonList(list, c.item);
    EXPECT_EQ(list, c.after) << c.list << " + " << c.item;
  }
  std::string list = "a;b";
  // Unlike a plain append, this refuses an item already in the list, and the result tells whether
  // the list changed.
  EXPECT_FALSE(addToSemicolonList(list, "b"));
  EXPECT_FALSE(addToSemicolonList(list, ""));
  EXPECT_TRUE(addToSemicolonList(list, "c"));
  EXPECT_EQ(list, "a;b;c");

  struct RemoveCase {
    std::string list, item, after;
  };
  // Every occurrence goes, together with one separator, but empty items stay: "a;;b" without "b"
  // is "a;". Semicolons around the item are ignored, and an item of semicolons alone removes
  // nothing.
  const RemoveCase removes[] = {
      {"a;b;c;b", "b", "a;c"}, {"b", "b", ""},       {"b;b;b", "b", ""},  {"a;;b", "b", "a;"},
      {"bb;b", "b", "bb"},     {"a;b;", "x", "a;b;"}, {";a;b", "a", ";b"}, {"a;b", ";b;", "a"},
      {"a;b", ";", "a;b"},     {"", "a", ""},
  };
  for (const auto &c : removes) {
    std::string text = c.list;
    removeFromSemicolonList(text, c.item);
    EXPECT_EQ(text, c.after) << c.list << " - " << c.item;
  }
}

TEST(FieldSplitting, TakingFields) {
  std::string text = "a;b;;c";
  EXPECT_EQ(nextSemicolonItem(text), "a");
  EXPECT_EQ(text, "b;;c");
  text = "single";
  EXPECT_EQ(nextSemicolonItem(text), "single");
  EXPECT_EQ(text, "");
  text = "1.2.3";
  EXPECT_EQ(splitAtDot(text), "1");
  // Without the separator the whole text is the field and nothing remains, so a loop can run until
  // the text is empty.
  EXPECT_EQ(splitAtChar(text, ','), "2.3");
  EXPECT_EQ(text, "");
  std::u16string wide = u"x\u00E4|y";
  EXPECT_EQ(takeTokenW(wide, u'|'), u"x\u00E4");
  EXPECT_EQ(wide, u"y");

  EXPECT_EQ(nthField("a,b,,d", 0, ','), "a");
  EXPECT_EQ(nthField("a,b,,d", 2, ','), "");
  EXPECT_EQ(nthField("a,b,,d", 3, ','), "d");
  // An index out of range gives "", the same as an empty field, so the result alone does not tell
  // them apart.
  EXPECT_EQ(nthField("a,b,,d", 4, ','), "");
  EXPECT_EQ(nthField("a,b,,d", -1, ','), "");
}

TEST(FieldSplitting, QuotedFields) {
  struct Case {
    std::string text;
    char separator;
    std::string field, rest;
  };
  // Single and double quotes both enclose a field, and the same quote doubled inside stands for
  // one. The separator after the field is taken away with it.
  const Case cases[] = {
      {"\"a;b\";c", ';', "a;b", "c"},
      {"'it''s';x", ';', "it's", "x"},
      {"\"say \"\"hi\"\";\";next", ';', "say \"hi\";", "next"},  // doubled quotes before the separator
      {"\"\";x", ';', "", "x"},
      {"\"open;end", ';', "open;end", ""},  // no closing quote: the whole text
      {"plain;rest;more", ';', "plain", "rest;more"},
      {"last", ';', "last", ""},
      {"\"a\"\tb", '\t', "a", "b"},
      {"", ';', "", ""},
  };
  for (const auto &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(takeQuotedField(text, c.separator), c.field) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(SemicolonLists, ToAndFromStringLists) {
  TStringList lines;
  lines.Add("old");
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A separator ends an item and does not start another, so "a;;" has two items and not three. The
  // list is refilled each time, which the line "old" put in before shows.
  const Case cases[] = {
      {"a;;b", {"a", "", "b"}}, {"a;b;", {"a", "b"}}, {"a;;", {"a", ""}}, {";", {""}}, {"", {}},
  };
  for (const auto &c : cases) {
    semicolonListToStrings(c.text, &lines);
    ASSERT_EQ(lines.Count(), int32_t(c.lines.size())) << c.text;
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines.Strings(int32_t(i)), c.lines[i]) << c.text;
  }
  semicolonListToStrings("x;y;;z", &lines);
  EXPECT_EQ(stringsToSemicolonList(&lines), "x;y;;z");
  EXPECT_EQ(stringsToSemicolonList(nullptr), "");
}

TEST(FieldSplitting, TabSeparatedLines) {
  TStringList lines;
  lines.Add("\"Name; first\";'x''y';plain");
  lines.Add("a;;b");
  toTabSeparatedLines(&lines);
  EXPECT_EQ(lines.Strings(0), "Name; first\tx'y\tplain");
  EXPECT_EQ(lines.Strings(1), "a\t\tb");

  // one line with a TAB makes TAB the separator for all lines
  lines.Clear();
  lines.Add("a;b");
  lines.Add("\"c\"\td");
  toTabSeparatedLines(&lines);
  // With TAB as the separator, the semicolon is ordinary text and the line stays as it is.
  EXPECT_EQ(lines.Strings(0), "a;b");
  EXPECT_EQ(lines.Strings(1), "c\td");
}

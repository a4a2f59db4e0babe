/*
 * Pins how a growing byte buffer, and a text buffer with a code page, manage their bytes, by
 * comparing used and free counts after single calls. When an append does not fit, the room grows
 * by the needed length plus a step, and getString returns the content and cuts the spare room
 * away. The text buffer converts what it is given into its own code page before storing it. Counts
 * carry over from call to call within a test, so a moved line changes the numbers after it.
 */
#include "base/CacheUnit.h"

#include <gtest/gtest.h>

TEST(GrowingMemTest, CollectsPiecesAndCutsSpareBytesOnGetString) {
  TGrowingMem mem(10);
  EXPECT_EQ(mem.codePage(), cpRawBytes);
  EXPECT_EQ(mem.getString(), "");
  EXPECT_TRUE(mem.addBytesOf("Hallo "));
  EXPECT_EQ(mem.used(), 6);
  EXPECT_EQ(mem.free(), 10);  // grown by length plus growStep
  EXPECT_TRUE(mem.addBytesOf("Welt"));
  EXPECT_EQ(mem.free(), 6);
  EXPECT_EQ(mem.getString(), "Hallo Welt");
  EXPECT_EQ(mem.free(), 0);
  EXPECT_TRUE(mem.addByte('!'));
  // getString left no room, so the single byte makes the buffer ask for 4 plus the step of 10 and
  // then uses 1 of these 14.
  EXPECT_EQ(mem.free(), 10 + 4 - 1);
  EXPECT_TRUE(mem.addTwo("a", "b"));
  EXPECT_TRUE(mem.addThree("c", std::string("\0d", 2), ""));
  EXPECT_EQ(mem.getString(), std::string("Hallo Welt!abc\0d", 16));
}

TEST(GrowingMemTest, DefaultStepAndBadArguments) {
  TGrowingMem mem(0);
  EXPECT_EQ(mem.growStep(), 1000);
  EXPECT_FALSE(mem.addBytes(nullptr, 3));
  EXPECT_FALSE(mem.addBytes("x", -1));
  EXPECT_TRUE(mem.addBytes("x", 0));
  EXPECT_EQ(mem.used(), 0);
  EXPECT_NE(mem.getBuffer(), nullptr);  // an empty text, never null
  EXPECT_EQ(mem.getBytePtr(1), nullptr);
  EXPECT_TRUE(mem.grow(0));
  EXPECT_TRUE(mem.grow(-5));
}

TEST(GrowingMemTest, ResetKeepsTheBufferClearDropsIt) {
  TGrowingMem mem(4);
  mem.addBytesOf("abcdef");
  mem.reset();
  EXPECT_EQ(mem.used(), 0);
  EXPECT_EQ(mem.free(), 10);
  mem.addBytesOf("xy");
  EXPECT_EQ(mem.free(), 8);
  EXPECT_EQ(*mem.getBytePtr(2), 'y');
  // The room is 6 + 4 = 10 bytes and positions count from 1, so 11 lies outside it.
  EXPECT_EQ(mem.getBytePtr(11), nullptr);
  EXPECT_EQ(mem.getString(), "xy");
  mem.clear();
  EXPECT_EQ(mem.used(), 0);
  EXPECT_EQ(mem.free(), 0);
  EXPECT_EQ(mem.getString(), "");
}

TEST(GrowingMemTest, ReserveAndSetString) {
  TGrowingMem mem(5);
  mem.addBytesOf("abc");
  EXPECT_TRUE(mem.reserve(20));
  EXPECT_EQ(mem.free(), 17);
  EXPECT_TRUE(mem.reserve(2));  // never shorter
  EXPECT_EQ(mem.free(), 17);
  EXPECT_TRUE(mem.setString("hello"));
  EXPECT_EQ(mem.used(), 5);
  EXPECT_EQ(mem.free(), 15);
  EXPECT_TRUE(mem.setString(std::string(30, 'z')));
  EXPECT_EQ(mem.used(), 30);
  EXPECT_EQ(mem.free(), 5);
  EXPECT_TRUE(mem.setString(""));
  EXPECT_EQ(mem.used(), 0);
  EXPECT_EQ(mem.getString(), "");
}

TEST(GrowingMemTest, AppendingFromItsOwnBufferSurvivesGrowth) {
  TGrowingMem mem(1);
  mem.addBytesOf("abcd");
  // The source is the buffer that has to grow, so its bytes must be copied before the old block
  // goes. Six doublings turn 4 bytes into 256.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(mem.addBytes(mem.getBuffer(), mem.used()));
  std::string expected = "abcd";
  for (int i = 0; i < 6; ++i) expected += expected;
  EXPECT_EQ(mem.getString(), expected);
}

TEST(GrowingStringTest, ConvertsIntoItsCodePage) {
  TGrowingString ansi(16, 1252);
  EXPECT_TRUE(ansi.add("Gr\xc3\xbc\xc3\x9f"));            // UTF-8 "Grüß"
  EXPECT_TRUE(ansi.add("\xe9", 1252));                    // already in the buffer's code page
  EXPECT_TRUE(ansi.add("\xff\xfe", cpRawBytes));          // raw: copied as is
  EXPECT_TRUE(ansi.addWide(u"\u20ac\u4e2d"));             // euro fits, the CJK sign does not
  EXPECT_EQ(ansi.getString(), "Gr\xfc\xdf\xe9\xff\xfe\x80?");

  TGrowingString utf8(16, 0);
  EXPECT_EQ(utf8.codePage(), 65001);
  EXPECT_TRUE(utf8.add("\xfc", 1252));
  EXPECT_TRUE(utf8.add("\xc3\xa4"));
  EXPECT_TRUE(utf8.addWide(u"\u00df"));
  EXPECT_EQ(utf8.getString(), "\xc3\xbc\xc3\xa4\xc3\x9f");

  TGrowingString raw(16, cpRawBytes);
  EXPECT_TRUE(raw.add("\xfc", 1252));  // a raw buffer converts nothing
  EXPECT_TRUE(raw.addWide(u"\u00e4"));  // wide text goes in as UTF-8
  EXPECT_EQ(raw.getString(), "\xfc\xc3\xa4");
}

TEST(GrowingStringTest, AddCopyTakesASubstring) {
  TGrowingString s(8, 0);
  struct Case {
    int64_t index, count;
    const char *out;
  } cases[] = {{2, 3, "bcd"}, {5, 10, "ef"}, {7, 1, ""}, {0, 3, "ab"}, {1, 0, ""}, {-1, 4, "ab"}};
  for (const auto &c : cases) {
    s.reset();
    EXPECT_TRUE(s.addCopy("abcdef", c.index, c.count));
    EXPECT_EQ(s.getString(), c.out) << c.index << "," << c.count;
  }
}

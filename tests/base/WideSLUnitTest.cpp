/*
 * Exercises a string list that holds UTF-16 items and can also be filled, read and searched
 * through UTF-8 calls. Text enters as whole buffers, single items or other lists, and is read back
 * by index, by search or through the items helper, which copies the list so that content and order
 * are compared at once. Sorting, case sensitivity and the duplicates setting act together: they
 * decide where an added text lands and whether it is added.
 */
#include "base/WideSLUnit.h"

#include "tests/support/TestSupport.h"

namespace {

std::vector<std::u16string> items(const TWStringList &list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.getW(i));
  return out;
}

using W = std::vector<std::u16string>;

}  // namespace

TEST(WideSLUnit, SetTextByByteOrderMark) {
  struct Case {
    // UTF-16 cases need an explicit byte length, because a plain literal would end at its first
    // zero byte. The 14 bytes are the 2-byte mark plus six 2-byte units.
    std::string text;
    W items;
  } cases[] = {
      {std::string("\xFF\xFEx\0\r\0\n\0\r\0\n\0y\0", 14), {u"x", u"", u"y"}},
      {std::string("\xFF\xFEx\0\n\0\r\0y\0\n\0", 12), {u"x", u"y"}},
      {std::string("\xFF\xFE\x3A\xD8\x11\xDD", 6), {u"\xD83A\xDD11"}},  // a pair stays as it is
      {"\xEF\xBB\xBFk\xC3\xA4y\r\n\r\nz", {u"k\u00E4y", u"", u"z"}},
      {"\xEF\xBB\xBF", {}},
      {"a\r\nb\n", {u"a", u"b"}},
      {std::string("\xFE\xFF\0x", 4), {}},
      {"", {}},
  };
  for (const auto &c : cases) {
    TWStringList list;
    // An item already present shows that SetTextStr replaces the content, even where the expected
    // list is empty.
    list.addW(u"before");
    list.SetTextStr(c.text);
    EXPECT_EQ(items(list), c.items) << c.text;
  }
}

TEST(WideSLUnit, IndexesOutOfRangeAreIgnored) {
  TWStringList list;
  TObject marker;
  // The marker is destroyed before the list, so the list must neither own nor touch its objects on
  // destruction.
  list.addObjectW(u"a", &marker);
  list.Delete(5);
  list.Delete(-1);
  list.Exchange(0, 3);
  list.PutObject(2, &marker);
  list.Insert(4, "x");
  list.Insert(-1, "x");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(1), "");
  EXPECT_EQ(list.getW(-1), u"");
  EXPECT_EQ(list.GetObject(7), nullptr);
  EXPECT_EQ(list.GetObject(0), &marker);
  // An index equal to Count is still valid for Insert and appends, while 4 was past the end.
  list.Insert(1, "\xC3\xA4");
  EXPECT_EQ(list.getW(1), u"\u00E4");
  list.Put(0, "b");  // replaced through delete and insert: the object stays
  EXPECT_EQ(list.Get(0), "b");
  EXPECT_EQ(list.GetObject(0), &marker);
  list.Move(0, 1);
  EXPECT_EQ(items(list), (W{u"\u00E4", u"b"}));
  EXPECT_EQ(list.GetObject(1), &marker);
}

TEST(WideSLUnit, CapacityGrowsInSteps) {
  TWStringList list;
  std::vector<int32_t> seen;
  for (int i = 0; i < 100; ++i) {
    list.addW(u"x");
    if (seen.empty() || seen.back() != list.GetCapacity()) seen.push_back(list.GetCapacity());
  }
  // Steps are 4 up to 8, then 16 up to 76, then a quarter rounded down: 76 + 19 = 95, 95 + 23 =
  // 118, which holds all 100 items.
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
}

TEST(WideSLUnit, ComparisonIgnoresCaseUntilSwitched) {
  TWStringList list;
  list.addW(u"\u00C4rger");
  list.addW(u"apfel");
  list.addW(u"\u0414\u043E\u043C");
  EXPECT_EQ(list.indexOfW(u"\u00E4RGER"), 0);
  EXPECT_EQ(list.indexOfW(u"APFEL"), 1);
  EXPECT_EQ(list.indexOfW(u"\u0434\u043E\u043C"), 2);
  EXPECT_EQ(list.IndexOf("Apfel"), 1);
  list.setCaseSensitive(true);
  EXPECT_EQ(list.indexOfW(u"APFEL"), -1);

  list.setCaseSensitive(false);
  list.sort();
  EXPECT_EQ(items(list), (W{u"apfel", u"\u00C4rger", u"\u0414\u043E\u043C"}));

  TWStringList sorted;
  sorted.setSorted(true);
  EXPECT_EQ(sorted.addW(u"b"), 0);
  EXPECT_EQ(sorted.addW(u"a"), 0);
  EXPECT_EQ(sorted.addW(u"B"), 1);  // already there: its index, nothing added
  sorted.Insert(0, "z");            // a sorted list takes no insert
  EXPECT_EQ(items(sorted), (W{u"a", u"b"}));
  int32_t at = -1;
  EXPECT_FALSE(sorted.findW(u"c", at));
  // On a miss, findW leaves the insert position, here behind "a" and "b".
  EXPECT_EQ(at, 2);
  // Dropped as a duplicate of "b"; only the add after dupAccept brings Count to 3.
  sorted.addW(u"B");
  sorted.duplicates = dupAccept;
  sorted.addW(u"B");
  EXPECT_EQ(sorted.Count(), 3);
  sorted.setCaseSensitive(true);  // sorted again: upper case first
  EXPECT_EQ(items(sorted), (W{u"B", u"a", u"b"}));
}

TEST(WideSLUnit, SortsByTheLocale) {
  TCommaLocale german;  // a German desktop: umlauts sort with their base letters
  TWStringList list;
  for (const char16_t *s : {u"Zebra", u"\u00C4pfel", u"apfel", u"Birne", u"\u00D6l", u"Ofen"}) list.addW(s);
  list.sort();
  EXPECT_EQ(items(list), (W{u"apfel", u"\u00C4pfel", u"Birne", u"Ofen", u"\u00D6l", u"Zebra"}));
  EXPECT_EQ(list.indexOfW(u"\u00E4PFEL"), 1) << "case still ignored";
  EXPECT_EQ(list.indexOfW(u"Apfel"), 0) << "texts the collation ties stay apart";

  TWStringList sorted;
  sorted.setSorted(true);
  for (const char16_t *s : {u"\u00DCbergabe", u"Ursache", u"Zylinder", u"\u00FCbergabe"}) sorted.addW(s);
  // The last text differs from the first only in case, so it is dropped.
  EXPECT_EQ(items(sorted), (W{u"\u00DCbergabe", u"Ursache", u"Zylinder"}));
  int32_t at = -1;
  EXPECT_TRUE(sorted.findW(u"\u00FCBERGABE", at));
  EXPECT_EQ(at, 0);
}

TEST(WideSLUnit, AddStringsAndChangeEvents) {
  TWStringList a, b;
  TObject marker;
  b.addObjectW(u"\u20AC", &marker);
  b.addW(u"y");
  int changes = 0, changings = 0;
  a.OnChange = [&](TWStringList &) { ++changes; };
  a.OnChanging = [&](TWStringList &) { ++changings; };
  a.AddStrings(b);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(changings, 1);
  EXPECT_EQ(items(a), (W{u"\u20AC", u"y"}));
  EXPECT_EQ(a.GetObject(0), &marker);
  // Adding a list to itself must stop at the original two items, although Count grows meanwhile.
  a.AddStrings(a);
  EXPECT_EQ(a.Count(), 4);

  TStringList narrow;
  narrow.Add("n=\xC3\xBC");
  a.AddStrings(narrow);
  EXPECT_EQ(a.getW(4), u"n=\u00FC");
  EXPECT_EQ(a.Values("N"), "\xC3\xBC");
  a.addW(u"single");
  // One event per call, not per item: three AddStrings and one addW.
  EXPECT_EQ(changes, 4);
}

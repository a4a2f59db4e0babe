#include "handover/FrameLimitsUnit.h"

#include "tests/handover/HandoverTestSupport.h"

namespace {

class DeadlinesTest : public HandoverTest {
 protected:
  // A holding of the key with a deadline ("" none).
  std::string holdUntil(int64_t item, OwnerType kind, int64_t holder, TPackedDate deadline,
                        const std::string &copy = "") {
    std::string guid;
    EXPECT_TRUE(changeHolderQuantity(guid, item, false, TOwnerRef{kind, holder}, 1, packDate(2026, 5, 2), deadline,
                                     "", "", copy, "", "", cabinet, ""));
    return guid;
  }
  std::vector<std::string> keyColumn(const TLimitsList &list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i) out.push_back(list.rowTexts(i)[0] + "|" + list.rowTexts(i)[2]);
    return out;
  }
};

}  // namespace

TEST_F(DeadlinesTest, PeriodsListWhatIsDueByTheirLimit) {
  // Today is 2026-06-15.
  const int64_t bert = named(5, "Bert");
  change([&] { DB->setValue(bert, "Out", "2026-06-20"); });
  holdUntil(key, owAPerson, person, packDate(2026, 6, 15), "A1");  // due today
  holdUntil(key, owAPerson, person, packDate(2026, 6, 16));        // due tomorrow
  holdUntil(key, owAPerson, person, packDate(2026, 7, 10));        // within 30 days
  holdUntil(key, owAPerson, bert, 0);                              // Bert leaves on the 20th
  holdUntil(key, owLost, bert, 0);                                 // lost: leaving does not make it due

  struct Case {
    std::string typed;
    int32_t index;
    int32_t expected;
  } cases[] = {
      {"", 0, 1}, {"", 1, 3}, {"", 2, 4}, {"", -1, 1}, {"#", 3, 1}, {"2026-06-16", 3, 2}, {"Unsinn", 1, 3},
  };
  for (const Case &c : cases) {
    const TLimitsPeriod period = limitsPeriodOf(c.typed, c.index);
    TLimitsList list;
    EXPECT_EQ(list.fill(period, ""), c.expected) << "typed '" << c.typed << "' entry " << c.index;
  }
  EXPECT_EQ(countDueDeadlines(), 1);

  // "#" is today, rewritten in the date format; a typed period with nothing
  // due names its date.
  const TLimitsPeriod hash = limitsPeriodOf("#", 3);
  EXPECT_EQ(hash.limitDate, packDate(2026, 6, 15));
  EXPECT_EQ(hash.comboText, formatPackedDate(packDate(2026, 6, 15)));
  EXPECT_NE(hash.emptyText.find(hash.comboText), std::string::npos);
  EXPECT_EQ(limitsPeriodOf("", -1).selectedIndex, 0);
}

TEST_F(DeadlinesTest, RowsAreSortedStablyUndatedFirstAndPersonsShowDepartmentAndNumber) {
  addKeys2And3();
  const int64_t bert = named(5, "Bert");
  change([&] {
    DB->setValue(person, "Abt", "Technik");
    DB->setValue(person, "Nr", "17");
    DB->setValue(bert, "Nr", "4");
    DB->setValue(bert, "Out", "2026-06-01");
  });
  holdUntil(key2, owAPerson, person, packDate(2026, 6, 10));
  holdUntil(key, owAPerson, person, packDate(2026, 6, 10), "A7");
  holdUntil(key3, owAPerson, bert, 0);
  holdUntil(key, owBunch, bunch, packDate(2026, 6, 1));

  TLimitsList list;
  ASSERT_EQ(list.fill(limitsPeriodOf("", 0), ""), 4);
  // Keys are listed in id order first (key, key2, key3), then sorted.
  EXPECT_EQ(keyColumn(list), (std::vector<std::string>{"Dritter|Bert (4)", "Haupt|Bund", "Haupt (A7)|Anna (Technik/17)",
                                                        "Neben|Anna (Technik/17)"}));
  const auto cells = list.rowTexts(2);
  EXPECT_EQ(cells[1], "1");
  EXPECT_EQ(cells[3], isoDateTextToLocal("2026-05-02"));
  EXPECT_EQ(cells[4], isoDateTextToLocal("2026-06-10"));

  // The department filters persons, never bunches.
  EXPECT_EQ(keyColumn(list).size(), 4u);
  ASSERT_EQ(list.fill(limitsPeriodOf("", 0), "Technik"), 3);
  ASSERT_EQ(list.fill(limitsPeriodOf("", 0), "Verwaltung"), 1);
  EXPECT_EQ(list.rowTexts(0)[2], "Bund");

  EXPECT_FALSE(limitsGotoState(nullptr).key);
  EXPECT_FALSE(limitsGotoState(list.entry(0)).holder);  // a bunch is no person
  ASSERT_EQ(list.fill(limitsPeriodOf("", 0), ""), 4);
  EXPECT_TRUE(limitsGotoState(list.entry(0)).holder);
}

TEST_F(DeadlinesTest, NothingWithoutAnOpenDatabase) {
  holdUntil(key, owAPerson, person, packDate(2026, 6, 1));
  TMiniDB *open = DB;
  DB = nullptr;
  TLimitsList list;
  EXPECT_EQ(list.fill(limitsPeriodOf("", 0), ""), 0);
  DB = open;
  EXPECT_EQ(list.fill(limitsPeriodOf("", 0), ""), 1);
}

// The limit of a period counts calendar days from today's local date: a
// deadline on the last day of the period is listed, one the day after is
// not, across month ends, leap days, year ends and the nights the clocks
// are switched; a deadline of today stays listed until local midnight.
TEST_F(DeadlinesTest, PeriodLimitsCountCalendarDaysFromTheLocalDate) {
  struct Case {
    TDateTime now;
    double utcOffsetHours;
    int32_t entry;  // 0 today, 1 seven days, 2 thirty days
    TPackedDate lastDue;
  } cases[] = {
      {encodeDateTime(2026, 1, 25, 12, 0, 0, 0), 1, 1, packDate(2026, 2, 1)},
      {encodeDateTime(2028, 2, 22, 12, 0, 0, 0), 1, 1, packDate(2028, 2, 29)},
      {encodeDateTime(2027, 2, 22, 12, 0, 0, 0), 1, 1, packDate(2027, 3, 1)},
      {encodeDateTime(2026, 12, 28, 12, 0, 0, 0), 1, 1, packDate(2027, 1, 4)},
      {encodeDateTime(2026, 12, 31, 23, 59, 59, 999), 1, 0, packDate(2026, 12, 31)},
      {encodeDateTime(2027, 1, 1, 0, 0, 0, 0), 1, 0, packDate(2027, 1, 1)},
      {encodeDateTime(2026, 3, 28, 23, 30, 0, 0), 1, 1, packDate(2026, 4, 4)},
      {encodeDateTime(2026, 3, 29, 0, 30, 0, 0), 1, 1, packDate(2026, 4, 5)},
      {encodeDateTime(2026, 3, 29, 3, 30, 0, 0), 2, 1, packDate(2026, 4, 5)},
      {encodeDateTime(2026, 10, 25, 0, 30, 0, 0), 2, 2, packDate(2026, 11, 24)},
      {encodeDateTime(2026, 10, 25, 23, 59, 0, 0), 1, 0, packDate(2026, 10, 25)},
      {encodeDateTime(2026, 1, 31, 8, 0, 0, 0), 1, 2, packDate(2026, 3, 2)},
  };
  for (const Case &c : cases) {
    env.localNow = c.now;
    env.utcOffsetHours = c.utcOffsetHours;
    change([&] { DB->setValue(key, "own", ""); });
    holdUntil(key, owAPerson, person, c.lastDue, "last");
    holdUntil(key, owAPerson, person, nextDayPacked(c.lastDue), "after");
    TLimitsList list;
    ASSERT_EQ(list.fill(limitsPeriodOf("", c.entry), ""), 1) << packedDateToIsoStr(c.lastDue);
    EXPECT_EQ(list.entry(0)->copyId, "last") << packedDateToIsoStr(c.lastDue);
    if (c.entry == 0) EXPECT_EQ(countDueDeadlines(), 1) << packedDateToIsoStr(c.lastDue);
  }
}

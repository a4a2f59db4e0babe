#include "handover/FrameLimitsUnit.h"

#include <algorithm>
#include <chrono>

#include "handover/FristEdUnit.h"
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

namespace {

// Days from a packed date by the calendar of the standard library, apart
// from the date helpers the page uses.
TPackedDate daysFrom(TPackedDate date, int days) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{year_month_day{year{packedYear(date)}, month{unsigned(packedMonth(date))},
                                                   day{unsigned(packedDay(date))}}} +
                           std::chrono::days{days}};
  return packDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
}

TPackedDate lastOfMonth(TPackedDate date) {
  using namespace std::chrono;
  const year_month_day_last last{year{packedYear(date)} / month{unsigned(packedMonth(date))} / std::chrono::last};
  return packDate(packedYear(date), packedMonth(date), int(unsigned(last.day())));
}

}  // namespace

// Holdings across the awkward dates, made afresh for each moment below (an
// hour ahead of UTC, several just after local midnight): which rows each
// period lists, in which order, what the deadline check run counts, and what
// the page lists after the deadline editor moved or cleared a deadline, all
// against a reference worked out here from the bookings alone.
TEST_F(DeadlinesTest, DueHoldingsAcrossAwkwardDatesMatchAReference) {
  addKeys2And3();
  int64_t bert = 0, carl = 0;
  change([&] {
    bert = named(5, "Bert");
    carl = named(5, "Carl");
    DB->setValue(bert, "Abt", "Technik");
  });
  change([&] { ASSERT_TRUE(DB->deactivateRecord(carl)); });

  struct Holding {
    std::string copy;
    int64_t item;
    OwnerType kind;
    int64_t holder;
    TPackedDate deadline;  // 0: none
    std::string guid;
  };
  const TDateTime moments[] = {
      encodeDateTime(2028, 2, 29, 0, 30, 0, 0),   // a leap day, UTC still on the 28th
      encodeDateTime(2026, 12, 31, 23, 59, 0, 0),  // the last minute of a year
      encodeDateTime(2027, 1, 1, 0, 5, 0, 0),      // the first minutes of a year, UTC still in the old one
      encodeDateTime(2026, 6, 30, 0, 10, 0, 0),    // a month's last day just after midnight
  };
  for (const TDateTime now : moments) {
    env.localNow = now;
    env.utcOffsetHours = 1;
    const TPackedDate today = dateTimeToPacked(now);
    SCOPED_TRACE(packedDateToIsoStr(today));
    change([&] {
      for (int64_t item : {key, key2, key3}) DB->setValue(item, "own", "");
      DB->setValue(bert, "Out", packedDateToIsoStr(daysFrom(today, 3)));
    });

    std::vector<Holding> made = {
        {"yesterday", key, owAPerson, person, daysFrom(today, -1)},
        {"today", key, owAPerson, person, today},
        {"tomorrow", key, owAPerson, person, daysFrom(today, 1)},
        {"leap", key, owAPerson, person, packDate(2028, 2, 29)},
        {"pastYear", key, owAPerson, carl, packDate(2019, 3, 1)},  // Carl is deactivated
        {"none", key, owAPerson, person, 0},
        {"in7", key2, owAPerson, person, daysFrom(today, 7)},
        {"in8", key2, owAPerson, person, daysFrom(today, 8)},
        {"in30", key2, owAPerson, person, daysFrom(today, 30)},
        {"outSoon", key2, owAPerson, bert, 0},                      // Bert leaves in three days
        {"in31", key3, owAPerson, person, daysFrom(today, 31)},
        {"monthEnd", key3, owStandardStorage, cabinet, lastOfMonth(today)},
        {"yearEnd", key3, owBunch, bunch, packDate(packedYear(today), 12, 31)},
        {"copyA", key3, owAPerson, bert, today},                    // two copies of one key, their own deadlines
        {"copyB", key3, owAPerson, bert, daysFrom(today, 20)},
        {"copyC", key3, owAPerson, bert, today},                    // the same deadline as copyA, found after it
    };
    // Each holding its own handover date, in the order made: the order in
    // which the page finds them is item, then handover date.
    int32_t n = 0;
    for (Holding &h : made) {
      ASSERT_TRUE(changeHolderQuantity(h.guid, h.item, false, TOwnerRef{h.kind, h.holder}, 1,
                                       daysFrom(packDate(2018, 1, 1), n++), h.deadline, "", "", h.copy, "", "",
                                       cabinet, ""));
    }
    // Returned and lost after their deadline: gone from the page.
    for (const int32_t action : {3, 5}) {
      std::string g;
      ASSERT_TRUE(changeHolderQuantity(g, key, false, TOwnerRef{owAPerson, bert}, 1, daysFrom(packDate(2018, 1, 1), n++),
                                       daysFrom(today, -10), "", "", action == 3 ? "returned" : "lost", "", "",
                                       cabinet, ""));
      TTransferOrder o = order(action, 1);
      o.source = {owAPerson, bert};
      if (action == 5) o.destination = {owLost, bert};
      o.issueDate = today;
      from(o, entryOf(key, g).get());
      ASSERT_TRUE(o.execute());
    }

    auto expected = [&](TPackedDate limit, const std::string &department) {
      std::vector<const Holding *> due;
      for (const Holding &h : made) {
        const std::string holderDepartment = h.holder == bert ? "Technik" : "";
        if (h.kind == owAPerson && !department.empty() && holderDepartment != department) continue;
        const bool leaves = h.holder == bert && daysFrom(today, 3) <= limit;
        if ((h.deadline != 0 && h.deadline <= limit) || leaves) due.push_back(&h);
      }
      // Sorted by the deadline's text, undated first, ties in the order found.
      auto foundAt = [&](const Holding *h) { return std::make_pair(h->item, h - made.data()); };
      std::stable_sort(due.begin(), due.end(), [&](const Holding *a, const Holding *b) {
        return std::make_pair(packedDateToIsoStr(a->deadline), foundAt(a)) <
               std::make_pair(packedDateToIsoStr(b->deadline), foundAt(b));
      });
      std::vector<std::string> copies;
      for (const Holding *h : due) copies.push_back(h->copy);
      return copies;
    };
    auto listed = [&](const TLimitsPeriod &period, const std::string &department) {
      TLimitsList list;
      list.fill(period, department);
      std::vector<std::string> copies;
      for (int32_t i = 0; i < list.count(); ++i) {
        copies.push_back(list.entry(i)->copyId);
        const auto cells = list.rowTexts(i);
        EXPECT_EQ(cells[4], isoDateTextToLocal(list.entry(i)->deadline)) << list.entry(i)->copyId;
        if (list.entry(i)->holderId == carl) EXPECT_EQ(cells[2], "Carl");
      }
      return copies;
    };
    auto check = [&] {
      const struct {
        int32_t entry;
        std::string typed;
        TPackedDate limit;
      } periods[] = {
          {0, "", today},
          {1, "", daysFrom(today, 7)},
          {2, "", daysFrom(today, 30)},
          {3, packedDateToIsoStr(packDate(packedYear(today), 12, 31)), packDate(packedYear(today), 12, 31)},
          {3, "#", today},
      };
      for (const auto &p : periods) {
        SCOPED_TRACE("entry " + std::to_string(p.entry) + " " + p.typed);
        for (const std::string department : {"", "Technik", "Verwaltung"})
          EXPECT_EQ(listed(limitsPeriodOf(p.typed, p.entry), department), expected(p.limit, department))
              << "department " << department;
      }
      EXPECT_EQ(countDueDeadlines(), int32_t(expected(today, "").size()));
    };
    check();

    // The editor moves tomorrow's deadline to yesterday, the day after a
    // month's end and back, and clears today's.
    auto edit = [&](const std::string &copy, TPackedDate deadline) {
      Holding &h = *std::find_if(made.begin(), made.end(), [&](const Holding &x) { return x.copy == copy; });
      ASSERT_EQ(saveKeyPossession(*entryOf(h.item, h.guid), copy, deadline ? formatPackedDate(deadline) : "", ""),
                fsSaved);
      h.deadline = deadline;
      EXPECT_EQ(entryOf(h.item, h.guid)->deadline, deadline ? packedDateToIsoStr(deadline) : "");
    };
    edit("tomorrow", daysFrom(today, -1));
    edit("today", 0);
    edit("in8", daysFrom(lastOfMonth(today), 1));
    check();
  }
}

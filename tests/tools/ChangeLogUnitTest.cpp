/*
 * Checks the change log of a month against changes the tests make themselves. The fixture sets a
 * fake clock, changes the store with the timeback log attached, then loads the month into a
 * TChangeLog and fills its rows. loadMonth() has to come before fill(), but one loaded log can be
 * filled again and again with other filters. Most checks flatten a row to "caption=value" texts;
 * the last test compares the log with a model of two hundred random changes kept beside the store.
 */
#include "tools/ChangeLogUnit.h"

#include <map>
#include <random>

#include "base/SLUnit.h"
#include "data/TimeBackUnit.h"
#include "tests/tools/ToolsTestSupport.h"

namespace {

class ChangeLogTest : public ToolsDataTest {
 protected:
  // The clock is set before the log is attached and before the user is made, so this creation is
  // dated 10 May, 10:00 and becomes the first entry of May in the tests that list that month.
  // currentUserId can only be set afterwards, because the id comes out of that change.
  void SetUp() override {
    ToolsDataTest::SetUp();
    loadShippedFields();
    at(5, 10);
    attachTimebackLog(ws1.get(), folder + "TimeTravel/");
    change([&](TMiniDB &) { user = named(1, "anna"); });
    currentUserId = user;
  }
  void TearDown() override {
    resetFieldDefinitions();
    ToolsDataTest::TearDown();
  }
  // Minutes and seconds stay zero, so at(5, 12) is listed as "2026-05-12  10:00". The tests call
  // it before each change to give that change its own date.
  void at(int month, int day, int hour = 10) { env.localNow = encodeDateTime(2026, month, day, hour, 0, 0, 0); }
  // Every file of the data folder with its bytes.
  std::map<std::string, std::string> files() {
    // Keyed by path and holding the bytes, so comparing two of these maps notices a file added,
    // removed or altered.
    std::map<std::string, std::string> out;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) out[entry.path().string()] = readFileBytes(entry.path());
    return out;
  }
  // The rows' cells from column 4 on, as "caption=value" per field.
  static std::vector<std::string> fieldsOf(const TChangeLogRow &row) {
    std::vector<std::string> out;
    // Captions and values alternate from column 4, so c steps by two and c + 1 must still be
    // inside the row. Pairs with an empty caption are unused and skipped. The cells carry their
    // own leading space: " Abteilung" and " A" give " Abteilung= A", which is why the expected
    // texts start with a space.
    for (size_t c = 4; c + 1 < row.cells.size(); c += 2)
      if (!row.cells[c].empty()) out.push_back(row.cells[c] + "=" + row.cells[c + 1]);
    return out;
  }
  TChangeLog load(int month, bool twoLines = false) {
    TChangeLog log;
    // The 28th exists in every month, and 23:00 on it lies after the changes the tests make in the
    // months they load this way. An earlier moment would cut entries off, as the test with the
    // copy made again shows with the 15th.
    log.moment = encodeDateTime(2026, month, 28, 23, 0, 0, 0);
    log.twoLines = twoLines;
    log.loadMonth();
    log.fill();
    return log;
  }
  int64_t user = 0;
};

// Each change gets its own day, so that each kind (creation, edit, hidden fields, link,
// deactivation) can be recognised as an entry of its own.
TEST_F(ChangeLogTest, RowsOfAMonth) {
  int64_t erika = 0, door = 0;
  at(5, 11);
  change([&](TMiniDB &db) {
    erika = named(5, "Erika");
    db.setValue(erika, "Abt", "A");
    db.setValue(erika, "Tel", "123");
    door = named(3, "Tor");
  });
  at(5, 12);
  change([&](TMiniDB &db) {
    db.setValue(erika, "Abt", "B");
    db.deleteValue(erika, "Tel");
    db.setValue(erika, "Room", "7");
  });
  at(5, 13);
  change([&](TMiniDB &db) {
    db.setValue(erika, "pw2", "x");
    db.setValue(erika, "GUID", "{1}");
  });
  at(5, 14);
  change([&](TMiniDB &db) { db.link(door, erika, 3, 5); });
  at(5, 15);
  change([&](TMiniDB &db) { db.deactivateRecord(door); });

  // Taken after the last change and right before the load, so any difference can only come from
  // loading and filling.
  const auto before = files();
  TChangeLog log = load(5, true);
  EXPECT_EQ(files(), before) << "a load writes nothing into the data folder";
  // The message part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(hooks.texts().empty()) << "a load tells nothing: " << hooks.texts().front();

  std::vector<std::vector<std::string>> entries;
  std::vector<int64_t> ids;
  for (const TChangeLogRow &row : log.rows) {
    // With two lines an entry also has a row of old values below it, which is not firstOfEntry and
    // would otherwise be counted as another entry.
    if (!row.firstOfEntry) continue;
    entries.push_back(fieldsOf(row));
    ids.push_back(row.recordId);
  }
  // The month's first change (the user's creation) is listed with its fields as new.
  ASSERT_GE(entries.size(), 5u);
  EXPECT_EQ(ids[0], user);
  const auto contains = [](const std::vector<std::string> &fields, const std::string &f) {
    return std::find(fields.begin(), fields.end(), f) != fields.end();
  };
  // Entry 0 is the user made in SetUp, so entry 1 is Erika, the first record made on 11 May.
  EXPECT_TRUE(contains(entries[1], " Abteilung= A"));
  // The edit: one row of fields, and with two lines the old values below.
  size_t row = 0;
  // Looks for the edit of 12 May by its content, not by a fixed position. The bound is tested
  // first, so a missing entry ends the loop at the end and the assertion below stops the test
  // before row + 1 is read.
  while (row < log.rows.size() &&
         !(log.rows[row].firstOfEntry && log.rows[row].recordId == erika && contains(fieldsOf(log.rows[row]), " Abteilung= B")))
    ++row;
  ASSERT_LT(row + 1, log.rows.size());
  const std::vector<std::string> edit = fieldsOf(log.rows[row]);
  EXPECT_TRUE(contains(edit, " Telefon= (entfernt)"));
  EXPECT_TRUE(contains(edit, " Raum= 7"));
  const std::vector<std::string> below = fieldsOf(log.rows[row + 1]);
  // One old value for each of the three edited fields: "Abt" was A, the removed "Tel" was 123, and
  // "Room" did not exist, which reads as "(leer)".
  EXPECT_TRUE(contains(below, " bisher= A"));
  EXPECT_TRUE(contains(below, " bisher= 123"));
  EXPECT_TRUE(contains(below, " bisher= (leer)"));
  // "pw2" and "GUID" alone write no row; a link list and a deactivation.
  bool sawLink = false, sawDeleted = false;
  for (const auto &fields : entries) {
    for (const std::string &f : fields) {
      EXPECT_EQ(f.find("GUID"), std::string::npos);
      EXPECT_EQ(f.find("pw2"), std::string::npos);
      // Only the start is compared for the link, as its value follows the "=". The deactivation
      // has no value at all, so its text ends at the "=" and is compared whole.
      if (f.rfind(" Verknüpfung Tür=", 0) == 0) sawLink = true;
      if (f == " Datensatz gelöscht=") sawDeleted = true;
    }
  }
  EXPECT_TRUE(sawLink);
  EXPECT_TRUE(sawDeleted);
  EXPECT_EQ(log.rows[0].cells[0], "2026-05-10  10:00");
  EXPECT_EQ(log.rows[row].cells[1], " anna");
  EXPECT_EQ(log.rows[row].cells[0], "2026-05-12  10:00");
  EXPECT_EQ(log.titles[4], " Feld oder Aktion");
}

// A remark typed on a page is stored as typed, lines the program adds as a
// comma text: the log shows either as it reads, new value and old.
TEST_F(ChangeLogTest, RemarksAreShownAsTheyRead) {
  int64_t door = 0;
  at(5, 11);
  change([&](TMiniDB &db) {
    door = named(3, "Tor");
    db.setValue(door, "r", "Tür klemmt, bitte \"vorsichtig\" ölen");
  });
  at(5, 12);
  change([&](TMiniDB &db) { db.setValue(door, "r", "\"Schloss getauscht\",\"Zylinder neu\""); });
  TChangeLog log = load(5, true);
  std::vector<std::string> shown;
  for (size_t i = 0; i < log.rows.size(); ++i) {
    // Only the door's entries are looked at, each together with the row below it, where its old
    // value stands.
    if (log.rows[i].recordId != door || !log.rows[i].firstOfEntry) continue;
    for (const std::string &f : fieldsOf(log.rows[i]))
      if (f.find("klemmt") != std::string::npos || f.find("getauscht") != std::string::npos) shown.push_back(f);
    if (i + 1 < log.rows.size())
      for (const std::string &f : fieldsOf(log.rows[i + 1]))
        if (f.find("klemmt") != std::string::npos) shown.push_back(f);
  }
  // In order: the remark of 11 May as new value, the one of 12 May as new value, and below that
  // the first remark again as old value. The comma and quotes inside the first must not make it be
  // taken for a comma text, while the second loses its quotes and is joined with a space.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find("= Tür klemmt, bitte \"vorsichtig\" ölen"), std::string::npos) << shown[0];
  EXPECT_NE(shown[1].find("= Schloss getauscht Zylinder neu"), std::string::npos) << shown[1];
  EXPECT_EQ(shown[2], " bisher= Tür klemmt, bitte \"vorsichtig\" ölen");
}

TEST_F(ChangeLogTest, FirstChangeOfASecondMonthAndFilters) {
  int64_t erika = 0, paul = 0;
  at(5, 11);
  change([&](TMiniDB &db) {
    erika = named(5, "Erika");
    db.setValue(erika, "Abt", "A");
    paul = named(5, "Paul");
  });
  at(6, 2);
  change([&](TMiniDB &db) { db.setValue(erika, "Abt", "B"); });
  at(6, 3);
  change([&](TMiniDB &db) { db.setValue(paul, "Abt", "C"); });
  at(6, 4);
  change([&](TMiniDB &db) { db.setValue(erika, "Abt", "D"); });

  TChangeLog log = load(6);
  ASSERT_EQ(log.rows.size(), 3u) << "the month's first change is listed, from the month before";
  EXPECT_EQ(fieldsOf(log.rows[0]), (std::vector<std::string>{" Abteilung= B"}));
  std::vector<uint32_t> bands;
  for (const auto &r : log.rows) bands.push_back(r.band);
  EXPECT_EQ(bands, (std::vector<uint32_t>{kChangeLogGreen, 0xFFFFFF, kChangeLogGreen}));
  // The filter changes without another loadMonth(). Erika's entries are the first and third of
  // June, both green before; if the bands were counted over hidden entries too, they would stay
  // both green.
  log.recordFilter = erika;
  log.fill();
  ASSERT_EQ(log.rows.size(), 2u);
  EXPECT_EQ(log.rows[0].band, kChangeLogGreen);
  EXPECT_EQ(log.rows[1].band, 0xFFFFFFu) << "the filter keeps the bands alternating";
  // The column changes the shade as well as the band: columns 0 and 5 are tinted here, while
  // column 6 keeps the plain band colour.
  EXPECT_EQ(changeLogCellColour(0xFFFFFF, 0), 0xFFFFEFu);
  EXPECT_EQ(changeLogCellColour(kChangeLogGreen, 5), 0xE0FFD0u);
  EXPECT_EQ(changeLogCellColour(kChangeLogGreen, 6), kChangeLogGreen);
}

// A refill writes over the rows of the fill before, also when it needs more
// or fewer rows and columns: each gives what a fresh fill gives.
TEST_F(ChangeLogTest, RefillsGiveWhatAFreshFillGives) {
  int64_t erika = 0, paul = 0;
  at(5, 11);
  change([&](TMiniDB &db) {
    erika = named(5, "Erika");
    db.setValue(erika, "Abt", "A");
    db.setValue(erika, "Tel", "123");
    db.setValue(erika, "r", "eins\rzwei");
    paul = named(5, "Paul");
  });
  at(5, 12);
  change([&](TMiniDB &db) {
    db.setValue(erika, "Abt", "B");
    db.deleteValue(erika, "Tel");
    db.setValue(paul, "Room", "7");
  });
  // A change of "pw2" alone, which gives no row, lies between two listed ones, so a refill must
  // also pass over an entry that shows nothing.
  at(5, 13, 11);
  change([&](TMiniDB &db) { db.setValue(paul, "pw2", "x"); });
  at(5, 13, 12);
  change([&](TMiniDB &db) { db.setValue(paul, "Abt", "C"); });
  // Writes out the column count, the titles and every cell, empty ones included, so text left from
  // an earlier, larger fill shows up as a difference.
  auto shown = [](const TChangeLog &log) {
    std::vector<std::string> out{std::to_string(log.columnCount)};
    for (const std::string &t : log.titles) out.push_back(t);
    for (const TChangeLogRow &row : log.rows) {
      std::string line = std::to_string(row.recordId) + "|" + std::to_string(row.userId) + "|" +
                         std::to_string(row.band) + "|" + (row.firstOfEntry ? "1" : "0");
      for (const std::string &cell : row.cells) line += "|" + cell;
      out.push_back(line);
    }
    return out;
  };
  struct Case {
    bool twoLines;
    int64_t record, user;
  };
  // The order matters, since each case fills over the rows of the one before: two lines shrink to
  // one, a filter narrows and widens the list, and user 99999, who made none of the changes, comes
  // just before the whole list again.
  const Case cases[] = {{true, 0, 0},     {false, 0, 0},     {false, paul, 0}, {true, erika, 0},
                        {true, 0, user},  {false, 0, 99999}, {true, 0, 0},     {false, erika, 0}};
  TChangeLog log = load(5);
  for (const Case &c : cases) {
    log.twoLines = c.twoLines;
    log.recordFilter = c.record;
    log.userFilter = c.user;
    log.fill();
    // Loaded and filled once only, so it has no earlier rows and serves as the measure for the
    // refilled log.
    TChangeLog fresh;
    fresh.moment = log.moment;
    fresh.twoLines = c.twoLines;
    fresh.recordFilter = c.record;
    fresh.userFilter = c.user;
    fresh.loadMonth();
    fresh.fill();
    EXPECT_EQ(shown(log), shown(fresh)) << c.twoLines << " " << c.record << " " << c.user;
  }
}

// A month copy lost and made again holds a later state: the month's changes
// before it would be compared with that state. They are left out and the
// person is told from when the month is listed.
TEST_F(ChangeLogTest, AMonthCopyMadeAgainListsOnlyWhatItCanCompare) {
  int64_t erika = 0;
  at(5, 11);
  change([&](TMiniDB &db) {
    erika = named(5, "Erika");
    db.setValue(erika, "Abt", "A");
  });
  const std::string copy = folder + "TimeTravel/2026/2026-05.qda";
  ASSERT_TRUE(std::filesystem::exists(copy));
  // With the copy gone and the log attached again, the change of 20 May makes a new copy. That
  // copy still holds "Abt" as A, since the edit to B is later listed with A as its old value; the
  // creation on 11 May is older than the copy and is expected in neither case.
  std::filesystem::remove(copy);
  attachTimebackLog(ws1.get(), folder + "TimeTravel/");  // a new run looks for the month's copy again
  at(5, 20);
  change([&](TMiniDB &db) { db.setValue(erika, "Abt", "B"); });
  at(5, 21);
  change([&](TMiniDB &db) { db.setValue(erika, "Abt", "C"); });
  const double validFrom = monthCopyValidFrom(copy);
  ASSERT_GT(validFrom, 0) << "the copy was made again";

  struct Case {
    const char *what;
    double moment;
    std::vector<std::string> dates;  // of the listed entries
  } cases[] = {
      {"the whole month", encodeDateTime(2026, 5, 28, 23, 0, 0, 0), {"2026-05-20  10:00", "2026-05-21  10:00"}},
      {"a moment before the new copy", encodeDateTime(2026, 5, 15, 12, 0, 0, 0), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TChangeLog log;
    log.moment = c.moment;
    log.twoLines = true;
    log.loadMonth();
    log.fill();
    std::vector<std::string> dates;
    for (const TChangeLogRow &row : log.rows)
      if (row.firstOfEntry) dates.push_back(row.cells[0]);
    EXPECT_EQ(dates, c.dates) << "nothing compared with the later state of the new copy";
    EXPECT_EQ(log.notShownBefore, validFrom);
    EXPECT_NE(log.notice().find(localMomentText(validFrom)), std::string::npos) << log.notice();
    // Without entries there are no rows to index below; the notice has already been checked for
    // this case.
    if (c.dates.empty()) continue;
    EXPECT_EQ(fieldsOf(log.rows[0]), (std::vector<std::string>{" Abteilung= B"}));
    EXPECT_EQ(fieldsOf(log.rows[1]), (std::vector<std::string>{" bisher= A"}));
  }
  at(6, 2);
  change([&](TMiniDB &db) { db.setValue(erika, "Abt", "D"); });
  // June has a copy of its own, so nothing has to be left out and its single change is listed
  // without a notice.
  TChangeLog june = load(6);
  EXPECT_EQ(june.notice(), "") << "the next month is listed whole";
  EXPECT_EQ(june.rows.size(), 1u);
}

TEST_F(ChangeLogTest, FieldsAreShownByTheirNamesNotTheirKeys) {
  struct Case {
    uint8_t recordClass;
    const char *key;
    bool shown;
    const char *caption;
    bool showsValue;
  } cases[] = {
      {5, "Abt", true, "Abteilung", true},        // the field dictionary
      {5, "cd", true, "Angelegt am", true},       // written by the store into every record
      {5, "cu", true, "Angelegt von", true},
      {66, "emb", true, "Kennung", true},         // a stamped copy's engraving
      {4, "l66", true, "Verknüpfung Einzelstück", false},
      {4, "l3", true, "Verknüpfung Tür", false},
      {5, "v", true, "Datensatz gelöscht", false},
      {5, "pw2", false, "", false},
      {5, "xyz", true, "xyz", true},              // a field nobody named
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    std::string caption;
    // Starts as the opposite of what is expected, so the check fails if the function leaves it
    // unwritten. For a hidden key neither output is looked at.
    bool showsValue = !c.showsValue;
    EXPECT_EQ(changeLogFieldCaption(c.recordClass, c.key, caption, showsValue), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(showsValue, c.showsValue);
  }
}

// Steps over the turn of the year in both directions, then uses January 2027, for which nothing
// was recorded, to see that a failed load followed by a fill leaves no rows.
TEST_F(ChangeLogTest, MonthsAndRefusals) {
  TChangeLog log;
  log.moment = encodeDateTime(2026, 1, 15, 0, 0, 0, 0);
  log.stepMonth(-1);
  EXPECT_EQ(log.monthLabel(), "Monat 12/2025");
  log.stepMonth(+1);
  EXPECT_EQ(log.monthLabel(), "Monat 1/2026");
  log.moment = encodeDateTime(2026, 12, 1, 0, 0, 0, 0);
  log.stepMonth(+1);
  EXPECT_EQ(log.monthLabel(), "Monat 1/2027");
  EXPECT_FALSE(log.loadMonth()) << "a month without snapshot";
  log.fill();
  EXPECT_TRUE(log.rows.empty());

  int calls = 0;
  // Static, so that the lambda can reach the counter without capturing anything. The counter
  // itself is a local of this test, so the hook has to be taken out again before the test ends.
  static int *callCount = nullptr;
  callCount = &calls;
  showChangeLogWindow = [](TChangeLog &) -> int64_t {
    ++*callCount;
    return 0;
  };
  userAuth->values[rightPrintAndExport] = rightNo;
  EXPECT_EQ(showChangeLog(), 0);
  EXPECT_EQ(calls, 0) << "refused without right 11";
  userAuth->values[rightPrintAndExport] = rightYes;
  showChangeLog();
  EXPECT_EQ(calls, 1);
  showChangeLogWindow = nullptr;
}

}  // namespace

// Two hundred changes of persons by two users in one month, each of one or
// two fields set, emptied or removed: every entry the log lists, whole and
// filtered to a user or a record, is the change the test made, with its new
// and old values.
TEST_F(ChangeLogTest, EntriesOfManyChangesMatchWhatWasChanged) {
  int64_t other = 0;
  std::vector<int64_t> persons;
  at(5, 11);
  change([&](TMiniDB &) {
    other = named(1, "bernd");
    for (const char *name : {"Erika", "Jörg", "Änne", "Paul"}) persons.push_back(named(5, name));
  });
  struct Made {
    int64_t user, record;
    std::vector<std::string> fields, old;  // " caption= value" and " bisher= value"
  };
  std::vector<Made> made;
  std::map<std::pair<int64_t, std::string>, std::string> now;  // record, key -> value
  // The fixed seed gives the same sequence of changes in every run, so a failure can be repeated.
  std::mt19937 random(5);
  const char *keys[] = {"Abt", "Tel", "Room"};
  const char *values[] = {"A", "Bü", "", "x,y", "C"};
  for (int32_t i = 0; i < 200; ++i) {
    // One change an hour, at half past: i = 0 is 12 May 00:30 and i = 199 is 20 May 07:30. All
    // stay inside May, after the records' creation and before the moment load() uses, and no two
    // share a time.
    env.localNow = encodeDateTime(2026, 5, 12 + i / 24, i % 24, 30, 0, 0);
    const int64_t by = random() % 2 ? user : other;
    currentUserId = by;
    Made m{by, persons[random() % persons.size()], {}, {}};
    std::vector<std::pair<std::string, std::string>> sets;
    // Each key is taken about half the time, so a round may touch no field or all three. The empty
    // text among the values stands for removing the field.
    for (const char *key : keys)
      if (random() % 2) sets.emplace_back(key, values[random() % 5]);
    change([&](TMiniDB &db) {
      for (const auto &[key, value] : sets) {
        if (value.empty()) db.deleteValue(m.record, key);
        else db.setValue(m.record, key, value);
      }
    });
    for (const auto &[key, value] : sets) {
      // A key not seen before starts as empty text, so removing a field that was never set counts
      // as no change, just like setting the value it already has. Such fields are not expected in
      // the log, and a round left without any is not expected as an entry.
      std::string &was = now[{m.record, key}];
      if (was == value) continue;
      std::string caption;
      bool showsValue = false;
      changeLogFieldCaption(5, key, caption, showsValue);
      m.fields.push_back(" " + caption + "= " + (value.empty() ? "(entfernt)" : value));
      m.old.push_back(" bisher= " + (was.empty() ? std::string("(leer)") : was));
      was = value;
    }
    if (!m.fields.empty()) made.push_back(m);
  }
  currentUserId = user;
  // Guards against a test that proves little because too many rounds changed nothing.
  ASSERT_GT(made.size(), 100u);

  TChangeLog log = load(5, true);
  struct Case {
    const char *label;
    int64_t userFilter, recordFilter;
  } cases[] = {{"all", 0, 0}, {"one user", other, 0}, {"one record", 0, persons[2]}, {"both", user, persons[1]}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    log.userFilter = c.userFilter;
    log.recordFilter = c.recordFilter;
    log.fill();
    std::vector<const Made *> wanted;
    // A filter of 0 lets everything through, here as in the log, and both filters together must
    // both match.
    for (const Made &m : made)
      if ((!c.userFilter || m.user == c.userFilter) && (!c.recordFilter || m.record == c.recordFilter))
        wanted.push_back(&m);
    // The entries of the month's first day (the records' creation) come first.
    std::vector<size_t> firsts;
    // The dates run year, month, day, so comparing them as text orders them by time: "2026-05-11
    // 10:00" sorts before "2026-05-12", and "2026-05-12  00:30" after it.
    for (size_t r = 0; r < log.rows.size(); ++r)
      if (log.rows[r].firstOfEntry && log.rows[r].cells[0] >= "2026-05-12") firsts.push_back(r);
    ASSERT_EQ(firsts.size(), wanted.size());
    // Entries are matched by position, so the log must list them in the order they were made.
    for (size_t e = 0; e < wanted.size(); ++e) {
      const TChangeLogRow &row = log.rows[firsts[e]];
      SCOPED_TRACE("entry " + std::to_string(e));
      EXPECT_EQ(row.userId, wanted[e]->user);
      EXPECT_EQ(row.recordId, wanted[e]->record);
      std::string name;
      DB->getName(name, wanted[e]->user);
      EXPECT_EQ(row.cells[1], " " + name);
      // Each field with its old value below it; the fields in any order.
      ASSERT_LT(firsts[e] + 1, log.rows.size());
      const std::vector<std::string> shown = fieldsOf(row), below = fieldsOf(log.rows[firsts[e] + 1]);
      ASSERT_EQ(shown.size(), below.size());
      std::vector<std::string> got, want;
      // New and old value are joined before sorting, so an old value standing under the wrong
      // field is noticed although the order of the fields is left open.
      for (size_t f = 0; f < shown.size(); ++f) got.push_back(shown[f] + "|" + below[f]);
      for (size_t f = 0; f < wanted[e]->fields.size(); ++f) want.push_back(wanted[e]->fields[f] + "|" + wanted[e]->old[f]);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
    }
  }
}

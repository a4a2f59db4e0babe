/*
 * Tests the journal page end to end: journal lines are written, flushed to year files, read back
 * as rows, and the cells, pairings and row actions are compared with known results. The
 * JournalPageTest fixture writes lines through add, handover or real transfer orders, and
 * THistoryFill turns them into rows whose tags lead back to their lines. Two tests compute the
 * expected result a second, slower way over generated lines, and one compares the page with its
 * own record of several hundred executed handovers. Lines must be flushed, and the list of years
 * rebuilt when a year may be new, before a fill. The shell, clock, program starter, fault plan and
 * settings are shared state, so a test that replaces one puts it back or clears it.
 */
#include "handover/FrameHistoryUnit.h"
#include "platform/Files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <random>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/PgmSetUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/TimeBackUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/ItemTableOfAPersonUnit.h"
#include "handover/KeysAndHoldersTable.h"
#include "tests/handover/HandoverTestSupport.h"
#include "tests/handover/ShippedPhrasesSupport.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Records what the logic hands to the desktop.
class TOpeningShell : public THandoverShell {
 public:
  std::vector<std::string> opened;
  // Returning true makes the caller see a successful opening, so the tests can tell a refused
  // receipt from an opened one by the result as well as by the list.
  bool openDocument(const std::string &file) override {
    opened.push_back(file);
    return true;
  }
};

// The fixture adds journal helpers to HandoverTest, whose records (key, person, cabinet, bunch)
// supply the ids in the lines. Its own shell stands in for the desktop during each test.
class JournalPageTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    previousShell = setHandoverShell(&shell);
  }
  void TearDown() override {
    // The installed pointer refers to a member of this fixture, so the previous shell has to be
    // back before the fixture is destroyed.
    setHandoverShell(previousShell);
    HandoverTest::TearDown();
  }
  std::string ref(uint8_t cls, int64_t id, const std::string &name) {
    std::string out;
    journalItemKey(out, cls, id, name);
    return out;
  }
  // Appends a line to the year of its date.
  void add(Items items) {
    // The year file is chosen from the first four characters of "d". If "d" occurs twice the last
    // one counts. Without it the year is an empty text, which substr(0, 4) accepts, and the line
    // is still handed to the journal.
    std::string d;
    for (const auto &[n, v] : items)
      if (n == "d") d = v;
    journalAppendLine(d.substr(0, 4), joinJournalItems(items), true);
  }
  // Writes one handover line without changing the store. Kind 3 runs from the person to the
  // cabinet, every other kind from the cabinet to the person. A partner of 0 means the fixture's
  // person; another id is still written with the name "Anna". The extra items go behind the fixed
  // ones.
  void handover(int32_t kind, const std::string &date, const std::string &emb, int64_t partner = 0,
                const std::string &count = "1", Items extra = {}) {
    const std::string p = ref(5, partner ? partner : person, "Anna"), c = ref(8, cabinet, "Schrank A");
    Items items{{"a", "Trans" + std::to_string(kind)}, {"d", date}, {"o", ref(4, key, "Haupt")},
                {"src", kind == 3 ? p : c}, {"dest", kind == 3 ? c : p}, {"emb", emb}, {"cnt", count},
                {"u", "i=1;n=x"}};
    items.insert(items.end(), extra.begin(), extra.end());
    add(items);
  }
  // The flush comes first so that waiting lines are in their files, then the years are rebuilt so
  // that a year file just created is read too. Class 0 with id 0 asks for the whole journal. The
  // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  THistoryFill fillAll(const THistoryFilter &filter = {}) {
    actionJournal().files()->flushAll(true, false);
    rebuildJournalYears();
    THistoryFill fill;
    EXPECT_TRUE(fill.fill(0, 0, "", filter));
    return fill;
  }
  // Copies one column out, top row first, so the result does not depend on the fill. The index is
  // not checked; the page has nine columns, 0 to 8.
  static std::vector<std::string> column(const THistoryFill &fill, int32_t c) {
    std::vector<std::string> out;
    for (const auto &row : fill.rows) out.push_back(std::string(row.cells[size_t(c)]));
    return out;
  }

  TOpeningShell shell;
  THandoverShell *previousShell = nullptr;
  TShippedPhrases phrases;
};

// Builds the expected date cell: the date in the local format, then a blank and the time only if
// one is given, so a date-only line is expected without a trailing blank.
std::string local(const std::string &iso, const std::string &time = "") {
  return isoDateTextToLocal(iso) + (time.empty() ? "" : " " + time);
}

}  // namespace

TEST_F(JournalPageTest, CellsFollowTheirRules) {
  // A count line shows its sign, so 5 becomes "+5" and -2 stays "-2". The stock "3/5" is spread to
  // "3 / 5", while "3 /5" and "/5" further down are shown as they were written.
  add({{"a", "Total"}, {"d", "2026-01-02 08:05:00"}, {"o", ref(4, key, "Haupt")}, {"cnt", "5"}, {"stock", "3/5"}});
  add({{"a", "Total"}, {"d", "2026-01-03"}, {"o", ref(4, key, "Haupt")}, {"cnt", "-2"}, {"stock", "3 /5"}});
  // A handover names its count only when it is not one: this line gives "Ausgabe", the next one
  // "Ausgabe (3 Stück)".
  handover(2, "2026-01-04 09:00:00", "", 0, "1");
  handover(2, "2026-01-05 09:00:00", "", 0, "3");
  add({{"a", "Ren"}, {"d", "2026-01-06 10:00:00"}, {"o", ref(4, key, "Haupt")}, {"oldName", "Alt"}});
  // Neither 999 nor the 998 below is taken from a record of the fixture. The first line shows its
  // stored name, the second stores the deleted marker, which the page replaces by phrase 167.
  add({{"a", "Del"}, {"d", "2026-01-07 10:00:00"}, {"o", ref(4, 999, "Weg")}, {"stock", "/5"}});
  add({{"a", "Del"}, {"d", "2026-01-08 10:00:00"}, {"o", ref(4, 998, "(deleted)")}, {"r", "Bem"}});
  add({{"a", "Login"}, {"d", "2026-01-09 10:00:00"}, {"o", ""}});
  add({{"a", "New"}, {"o", ref(4, key, "ohne Datum")}});  // no "d": never shown

  // Nine lines were added and eight rows are expected, in the order of writing; the comparisons
  // below use these row numbers.
  const THistoryFill fill = fillAll();
  EXPECT_EQ(column(fill, 0),
            (std::vector<std::string>{local("2026-01-02", "08:05"), local("2026-01-03"), local("2026-01-04", "09:00"),
                                      local("2026-01-05", "09:00"), local("2026-01-06", "10:00"),
                                      local("2026-01-07", "10:00"), local("2026-01-08", "10:00"),
                                      local("2026-01-09", "10:00")}));
  EXPECT_EQ(column(fill, 1), (std::vector<std::string>{"Anzahl (+5 Stück)", "Anzahl (-2 Stück)", "Ausgabe",
                                                        "Ausgabe (3 Stück)", "Umbenannt", "Löschung", "Löschung",
                                                        "Login"}));
  EXPECT_EQ(column(fill, 2), (std::vector<std::string>{"Haupt", "Haupt", "Haupt", "Haupt", "Haupt", "Weg",
                                                        getPhraseRecByID(167).text, "-"}));
  EXPECT_EQ(column(fill, 4)[2], "Anna");
  EXPECT_EQ(column(fill, 5), (std::vector<std::string>{"3 / 5", "3 /5", "", "", "", "/5", "", ""}));
  // The remark column has two sources: a rename shows its old name behind a label, other lines
  // show their "r" item.
  EXPECT_EQ(column(fill, 8)[4], "alter Name: Alt");
  EXPECT_EQ(column(fill, 8)[6], "Bem");
}

TEST_F(JournalPageTest, KindAndEngravingFiltersAndTheWholeJournalWords) {
  // Ten lines in all: kinds 1 to 7 with engraving A1, one more issue with B2, one creation and one
  // inventory line.
  for (int32_t kind = 1; kind <= 7; ++kind) handover(kind, "2026-02-0" + std::to_string(kind) + " 10:00:00", "A1");
  handover(2, "2026-02-08 10:00:00", "B2");
  add({{"a", "New"}, {"d", "2026-02-09"}, {"o", ref(4, key, "Haupt")}});
  add({{"a", "Inv"}, {"d", "2026-02-10"}, {"o", ref(4, key, "Haupt")}});
  struct Case {
    const char *label;
    THistoryFilter filter;
    // Worked out from the ten lines: without handovers, kinds 2, 3, 5 and 6 and the B2 issue go,
    // which leaves 5. Without counts, kinds 1, 4 and 7 and the inventory line go, which leaves 6.
    // Without new records only the creation goes, which leaves 9.
    size_t rows;
  } cases[] = {
      {"all", {}, 10},
      {"no handovers: orders, defects and revoked defects stay", {false, true, true, true, true, ""}, 5},
      {"no counts: issues, returns, losses and finds stay", {true, true, true, true, false, ""}, 6},
      {"no new", {true, false, true, true, true, ""}, 9},
  };
  for (const Case &c : cases) EXPECT_EQ(fillAll(c.filter).rows.size(), c.rows) << c.label;

  THistoryFilter engraving;
  engraving.engraving = "B2";
  actionJournal().files()->flushAll(true, false);
  THistoryFill fill;
  // Class 4 with an id asks for the journal of one key. Nine of its ten lines have another
  // engraving or none, so one row is left.
  ASSERT_TRUE(fill.fill(4, key, "Haupt", engraving));
  EXPECT_EQ(fill.rows.size(), 1u);
  ASSERT_TRUE(fill.fill(0, 0, "", engraving));  // the engraving filters only a key's journal
  EXPECT_EQ(fill.rows.size(), 10u);

  for (const char *word : {"*alles", "*everything", "*all", "*alle", " *alle "})
    EXPECT_EQ(resolveHistorySearch(word, 1).kind, THistorySearch::whole) << word;
  // The capitalised word is not accepted as a word for the whole journal here: with no class
  // chosen (-1) the search asks for one, and with class index 0 it finds nothing.
  EXPECT_EQ(resolveHistorySearch("*Alle", -1).kind, THistorySearch::needClass);
  EXPECT_EQ(resolveHistorySearch("*Alle", 0).kind, THistorySearch::notFound);
  // A part of the name in another case is enough. The index 0 is a position in the page's choice
  // of classes and not the record class, which is 4 for keys.
  const THistorySearch found = resolveHistorySearch("hau", 0);
  ASSERT_EQ(found.kind, THistorySearch::found);
  EXPECT_EQ(found.items, (std::vector<std::pair<std::string, int64_t>>{{"Haupt", key}}));
}

// The return of A2 lies between the issue and the return of A1. The issue must skip it and name 3
// March, the return of A1 names 1 March back, and the A2 return has no issue and stays empty.
TEST_F(JournalPageTest, IssuesAndReturnsPairByItemPartnerAndEngraving) {
  handover(2, "2026-03-01 10:00:00", "A1");
  handover(3, "2026-03-02 10:00:00", "A2");
  handover(3, "2026-03-03 10:00:00", "A1");
  const THistoryFill fill = fillAll();
  EXPECT_EQ(column(fill, 6), (std::vector<std::string>{"Rück. " + local("2026-03-03", "10:00"), "",
                                                        "Ausg. " + local("2026-03-01", "10:00")}));
}

// Compares the pairing of historyPairs with a slow search that looks at the text of each candidate
// line, over 2000 lines drawn with a fixed seed.
TEST_F(JournalPageTest, PairingMatchesThePlainScanOnGeneratedLines) {
  std::mt19937 random(7);
  std::vector<std::string> lines;
  const char *embs[] = {"", "A1", "A2", "7"};
  for (int32_t i = 0; i < 2000; ++i) {
    // Kinds 1 and 4 are mixed in because they must get no partner and must not be taken as one.
    const int32_t kind = 1 + int32_t(random() % 4);  // orders, issues, returns, defects
    // Five items, four partners and four engravings repeat often in 2000 lines, so many lines have
    // several candidates and the nearest has to be chosen.
    const int64_t item = 10 + int64_t(random() % 5), partner = 100 + int64_t(random() % 4);
    // Each line has the same date, so only its position can decide what is earlier or later. The
    // destination is the neighbouring number, so a line with partner 101 also contains the key of
    // person 102 and can match through either.
    Items items{{"a", "Trans" + std::to_string(kind)}, {"d", "2026-04-01 10:00:00"}, {"o", ref(4, item, "K")},
                {"src", ref(random() % 2 ? 5 : 8, partner, "P")}, {"dest", ref(5, partner + 1, "Q")},
                {"emb", embs[random() % 4]}};
    // About one line in ten carries a person's key in a further item. The plain scan finds a key
    // anywhere in the line, so the pairing has to count this place too.
    if (random() % 10 == 0) items.push_back({"u2", ref(5, partner, "Z")});
    lines.push_back(joinJournalItems(items));
  }
  // The reference: the plain substring scan of every line.
  auto reference = [&](int32_t i) {
    // Returns the index of the paired line or -1. Unreadable lines and kinds other than 2 and 3
    // have no pair.
    TJournalLineRec info;
    if (!readHistoryLineInfo(lines[size_t(i)], info)) return -1;
    const int32_t k = journalTransferKind(info.action);
    if (k != 2 && k != 3) return -1;
    std::string itemKey, partnerKey;
    journalItemSearchKey(itemKey, info.item.recordClass, info.item.id);
    journalItemSearchKey(partnerKey, info.partner.recordClass, info.partner.id);
    // An issue looks for a return and a return for an issue.
    const std::string action = k == 2 ? "a=Trans3" : "a=Trans2";
    // Action, item and partner are searched as text anywhere in the line, but the engraving is
    // compared as a value. As a text search an empty engraving would match every line; this way it
    // matches only an empty one.
    auto matches = [&](int32_t j) {
      const std::string &l = lines[size_t(j)];
      return l.find(action) != std::string::npos && l.find(itemKey) != std::string::npos &&
             l.find(partnerKey) != std::string::npos && journalLineValue(l, "emb") == info.engraving;
    };
    // An issue takes the nearest return after it, a return the nearest issue before it. Pairs need
    // not be mutual: with equal issues at 0 and 1 and a return at 2, both issues give 2, but the
    // return gives 1.
    if (k == 2) {
      for (int32_t j = i + 1; j < int32_t(lines.size()); ++j)
        if (matches(j)) return j;
    } else {
      for (int32_t j = i - 1; j >= 0; --j)
        if (matches(j)) return j;
    }
    return -1;
  };
  const std::vector<int32_t> pairs = historyPairs(lines);
  int32_t paired = 0;
  for (int32_t i = 0; i < int32_t(lines.size()); ++i) {
    ASSERT_EQ(pairs[size_t(i)], reference(i)) << "line " << i;
    paired += pairs[size_t(i)] >= 0;
  }
  // Two results that are -1 throughout would also agree, so a minimum of real pairs proves that
  // the comparison had something to compare.
  EXPECT_GT(paired, 200);
}

namespace {

// A row's tag and texts as the page's rules give them.
struct TRuleRow {
  // The tag has to match as well as the texts, since the row's actions find their line through it.
  int32_t tag = 0;
  std::array<std::string, 9> cells;
};

// Brings a filled row into the same array type as TRuleRow, so that all nine cells are compared
// and printed at once.
std::array<std::string, 9> textsOf(const THistoryRow &row) {
  std::array<std::string, 9> texts;
  for (size_t c = 0; c < 9; ++c) texts[c] = std::string(row.cells[c]);
  return texts;
}

// The rows as the page's rules give them, each line on its own, without
// any of the fill's shortcuts.
std::vector<TRuleRow> rowsByTheRules(uint8_t cls, int64_t id, const THistoryFilter &filter) {
  // The slow counterpart of THistoryFill::fill. It reads the same lines, then applies the filters
  // and builds the cells one line at a time with the page's cell functions.
  TStringList found;
  readActionJournalAllYears(cls, id, &found);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < found.Count(); ++i) lines.push_back(found.Strings(i));
  // The pairs are found over all lines read, before any filter drops one. A row can therefore name
  // the date of a line that is itself hidden, and the indexes in pairs stay those of lines, not of
  // rows.
  const std::vector<int32_t> pairs = historyPairs(lines);
  const auto own = [](int32_t n) { return FrameHistoryUnit::phraseText(n); };
  std::vector<TRuleRow> rows;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    TJournalLineRec info;
    if (!readHistoryLineInfo(line, info)) continue;
    bool skip = false;
    const std::string action = historyActionCell(info.action, journalLineValue(line, "cnt"), filter, skip);
    if (skip) continue;
    // The engraving filter works only for class 4. The line's engraving is put in upper case but
    // the filter is not, so the filter must come in upper case: "A1" finds lines with "A1" and
    // "a1". The cell still shows the engraving as written.
    if (cls == 4 && !filter.engraving.empty() && upperStr(info.engraving) != filter.engraving) continue;
    // A user reference such as "i=1;n=x" has no class. It is read as class 1, which has to be set
    // before the user's name is looked up below.
    if (info.user.recordClass == 0) info.user.recordClass = 1;
    // The user's rights are asked only for a record that exists with the class the line names. No
    // id, a deleted record or an id that now belongs to another class counts as visible, so old
    // lines do not disappear with their records.
    const auto visible = [](const TJournalItemRef &ref) {
      return ref.id == 0 || DB->getRecordClass(ref.id) != ref.recordClass || recordVisibleToUser(ref.id);
    };
    if (!visible(info.item) || !visible(info.partner)) continue;
    TRuleRow row;
    row.tag = journalObjectToTag(found.Objects(int32_t(i)));
    row.cells[0] = historyDateCell(info.date);
    row.cells[1] = action;
    row.cells[2] = historyItemText(info.item);
    row.cells[3] = info.engraving;
    row.cells[4] = historyItemText(info.partner);
    row.cells[5] = historyStockCell(journalLineValue(line, "stock"));
    // Only issues and returns have a pair, so a kind other than 2 is a return here. The date comes
    // from the paired line, not from this one.
    if (const int32_t pair = pairs[i]; pair >= 0)
      row.cells[6] = own(journalTransferKind(info.action) == 2 ? 24 : 23) + " " +
                     historyDateCell(journalLineValue(lines[size_t(pair)], "d"));
    row.cells[7] = historyItemText(info.user);
    row.cells[8] = info.action == "Ren" ? own(6) + ": " + journalLineValue(line, "oldName") : journalLineValue(line, "r");
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Fills the page from 900 irregular lines for several classes and filters, and compares each row
// with rowsByTheRules.
TEST_F(JournalPageTest, FilledRowsAreTheRowsOfEachLineByTheRules) {
  std::mt19937 random(5);
  const auto pick = [&](std::initializer_list<std::string> values) {
    return *(values.begin() + random() % values.size());
  };
  const int64_t gone = 987654;  // no record
  // Holds back the writing while the 900 lines are appended. The flush and the rebuild of the
  // years follow after endDefer, so the fills below read complete files.
  actionJournal().files()->beginDefer();
  for (int32_t i = 0; i < 900; ++i) {
    // The first 300 lines fall on 10 to 24 December 2025, 20 a day, the other 600 on 15 to 24
    // January 2026, 60 a day.
    const std::string day = i < 300 ? "2025-12-" + std::to_string(10 + i / 20) : "2026-01-" + std::to_string(10 + i / 60);
    const std::string stamp =
        pick({day + " 10:00:00", day + " 10:00:00", day + " 0" + std::to_string(random() % 10) + ":1" +
                                                        std::to_string(random() % 10) + ":00",
              day, day + "T11:30:15", "2026"});
    // Besides good references there are one to a missing record, one with the deleted marker, one
    // that names the key's id as class 5, an empty one and one without an id.
    const std::string item = pick({ref(4, key, "Haupt"), ref(4, key, "Haupt"), ref(4, gone, "Weg"),
                                   ref(4, gone, "(deleted)"), ref(5, key, "Falsch"), "", "c=4;n=ohne"});
    const std::string partner = pick({ref(5, person, "Anna"), ref(5, person, "Anna"), ref(5, gone, "Ehemals"),
                                      ref(8, cabinet, "Schrank A"), ref(14, bunch, "Bund"), ""});
    Items items{{"a", pick({"Trans2", "Trans3", "Trans2", "Trans3", "Trans1", "Trans4", "Trans5", "Trans6",
                            "Trans7", "Trans9", "New", "Ren", "Del", "Inv", "Total", "Login"})},
                {"o", item}};
    // About one line in twenty has no date. It is still filed under the year of its drawn stamp,
    // so the reader meets undated lines inside a normal year file.
    if (random() % 20) items.push_back({"d", stamp});
    items.push_back({random() % 2 ? "src" : "dest", partner});
    // A line can now have both a source and a destination, or two destinations, so it matters
    // which of them is taken as the partner.
    if (random() % 3 == 0) items.push_back({"dest", ref(5, person, "Anna")});
    if (random() % 2) items.push_back({"emb", pick({"A1", "a1", "B7", ""})});
    if (random() % 2) items.push_back({"cnt", pick({"1", "3", "-2", ""})});
    if (random() % 3 == 0) items.push_back({"stock", pick({"3/5", "3 /5", "/5", "7"})});
    // One remark contains a comma and quotes, which the item format has to protect. Another looks
    // like an action and an item key, to catch a shortcut that searches the raw text and takes the
    // remark for the real items.
    if (random() % 4 == 0) items.push_back({"r", pick({"Bem, mit \"Komma\"", "a=Trans3 =c=4;i=1;", "x"})});
    if (random() % 4 == 0) items.push_back({"oldName", "Alt"});
    if (random() % 2) items.push_back({"u", pick({"i=1;n=x", "c=1;i=" + std::to_string(clerk) + ";n=Clerk"})});
    // Half of the lines get their first item, the action, moved to the end, so nothing may rely on
    // the action coming first.
    std::rotate(items.begin(), items.begin() + random() % 2, items.end());
    // The bare stamp "2026" can also be drawn for one of the first 300 lines, so the year is taken
    // from the stamp and not from the loop counter.
    journalAppendLine(stamp.substr(0, 4) == "2025" ? "2025" : "2026", joinJournalItems(items), true);
  }
  actionJournal().files()->endDefer();
  actionJournal().files()->flushAll(true, false);
  rebuildJournalYears();

  THistoryFilter noHandovers, noQuantities, engraved;
  noHandovers.handover = false;
  noQuantities.quantity = false;
  noQuantities.created = false;
  engraved.engraving = "A1";
  const struct {
    uint8_t cls;
    int64_t id;
    THistoryFilter filter;
  } cases[] = {{0, 0, {}}, {0, 0, noHandovers}, {0, 0, noQuantities}, {4, key, {}}, {4, key, engraved},
               {5, person, noQuantities}};
  for (const auto &c : cases) {
    THistoryFill fill;
    ASSERT_TRUE(fill.fill(c.cls, c.id, "", c.filter));
    const std::vector<TRuleRow> expected = rowsByTheRules(c.cls, c.id, c.filter);
    ASSERT_EQ(fill.rows.size(), expected.size()) << int(c.cls);
    // Guards against a case in which both sides are nearly empty and agree for that reason.
    ASSERT_GT(expected.size(), 50u);
    size_t paired = 0;
    for (size_t r = 0; r < expected.size(); ++r) {
      EXPECT_EQ(fill.rows[r].tag, expected[r].tag) << r;
      EXPECT_EQ(textsOf(fill.rows[r]), expected[r].cells) << r;
      paired += !expected[r].cells[6].empty();
    }
    // With handovers filtered out there are no issues or returns among the rows, so no pair can be
    // demanded.
    if (c.filter.handover) {
      EXPECT_GT(paired, 10u);
    }
  }
}

// A receipt is found in two steps: the line's "lig" leads to the logged document, and its guid to
// a file in the folder of the year. Only the first of four lines leads to a plain file.
TEST_F(JournalPageTest, ReceiptsOpenOnlyPlainDocumentsOfTheLine) {
  const std::string savedSetting = documentsPathSetting;
  documentsPathSetting = folder + "Documents/";
  std::string documents;
  getDocumentsFolder(documents);
  // Makes sure the setting really moved the documents into the test's folder before any file is
  // created there.
  ASSERT_EQ(documents, folder + "Documents/");
  std::filesystem::create_directories(documents + "2026");
  const std::string pdfGuid = "{11111111-2222-3333-4444-555555555555}";
  const std::string lineGuid = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  writeFileBytes(documents + "2026/2026-05-01 10.00 " + pdfGuid + ".pdf", "%PDF");
  // Ties the handover line's guid to the document's guid. The two differ, so the receipt cannot be
  // found by searching for the line's own guid.
  journalLogPdf(lineGuid, pdfGuid, "2026-05-01", "Q-7", 2);
  // A link planted under the name of another document points outside.
  const std::string linkGuid = "{99999999-2222-3333-4444-555555555555}";
  writeFileBytes(tempPath("secret.pdf"), "x");
  std::filesystem::create_symlink(tempPath("secret.pdf"), documents + "2026/" + linkGuid + ".pdf");
  journalLogPdf("{BBBBBBBB-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", linkGuid, "2026-05-01", "", 2);

  // After the good guid come a wildcard, a path leading upwards and the guid whose document is the
  // symbolic link. Each of these three must be refused without reaching the shell.
  for (const std::string &guid : {lineGuid, std::string("*"), std::string("../x"),
                                  std::string("{BBBBBBBB-BBBB-CCCC-DDDD-EEEEEEEEEEEE}")})
    handover(2, "2026-05-01 10:00:00", "", 0, "1", {{"lig", guid}, {"sqnr", "Q-7"}, {"protid", "P1"}});
  const THistoryFill fill = fillAll();
  // The two logged documents give no rows of their own, so the row numbers follow the four
  // handovers.
  ASSERT_EQ(fill.rows.size(), 4u);
  EXPECT_TRUE(openHistoryReceipt(fill.rows[0].tag)) << ::testing::PrintToString(hooks.texts());
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(openHistoryReceipt(fill.rows[i].tag)) << i;
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_NE(shell.opened[0].find(pdfGuid), std::string::npos);

  const THistoryLineCommands c = historyLineCommands(fill.rows[0].tag);
  EXPECT_TRUE(c.gotoKey && c.ret && c.gotoPerson && c.showReceipt && c.showSignature);
  EXPECT_EQ(historyDocumentNumberText(fill.rows[0].tag), "Beleg: Q-7");
  EXPECT_NE(historySignatureText(fill.rows[0].tag).find("P1"), std::string::npos);
  // Tag 0 leads to no line, so it offers no command to go to a key.
  EXPECT_FALSE(historyLineCommands(0).gotoKey);
  documentsPathSetting = savedSetting;
}

// Rows of two years are marked together. The year of the last marked row, 2026, is the one edited;
// the two rows of 2025 are only counted and reported.
TEST_F(JournalPageTest, DeletingRowsOfTwoYearsEmptiesOnlyTheLastRowsYearAndSaysSo) {
  handover(2, "2025-12-30 10:00:00", "");
  handover(3, "2025-12-31 10:00:00", "");
  handover(2, "2026-01-01 10:00:00", "");
  THistoryFill fill = fillAll();
  ASSERT_EQ(fill.rows.size(), 3u);
  std::vector<int32_t> tags;
  for (const auto &row : fill.rows) tags.push_back(row.tag);

  // Without this right the deletion is refused and all three rows stay. The old value is put back
  // before the permitted attempt.
  const int32_t granted = userAuth->values[3];
  userAuth->values[3] = 0;
  THistoryDeletion result;
  EXPECT_FALSE(deleteHistoryRows(tags, result));
  EXPECT_EQ(fillAll().rows.size(), 3u);
  userAuth->values[3] = granted;

  hooks.answers = {mrYes};
  ASSERT_TRUE(deleteHistoryRows(tags, result));
  EXPECT_EQ(result.year, 2026);
  EXPECT_EQ(result.emptied, 1);
  EXPECT_EQ(result.otherYears, 2);
  EXPECT_TRUE(hooks.saw("2 markierte Zeilen anderer Jahre"));
  fill = fillAll();
  EXPECT_EQ(column(fill, 0), (std::vector<std::string>{local("2025-12-30", "10:00"), local("2025-12-31", "10:00")}));

  // Clears the recorded messages so that the next check sees only what the empty selection
  // reports.
  hooks.entries.clear();
  EXPECT_FALSE(deleteHistoryRows({}, result));
  EXPECT_TRUE(hooks.saw("Es sind keine Zeilen markiert."));
}

// The year's file cannot be replaced: the lines stay, the rows too, and the
// person is told which file could not be edited.
TEST_F(JournalPageTest, DeletingRowsWhoseFileCannotBeRewrittenDeletesNothingAndSaysSo) {
  handover(2, "2026-01-01 10:00:00", "");
  THistoryFill fill = fillAll();
  ASSERT_EQ(fill.rows.size(), 1u);
  hooks.answers = {mrYes};
  // Makes the first rename fail, the step that would put the rewritten year file in place of the
  // old one.
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.steps = fsStepRename;
  fsSetFaultPlan(&plan);
  THistoryDeletion result;
  const bool reported = deleteHistoryRows({fill.rows[0].tag}, result);
  // The plan is a local variable used through a pointer. It is taken out before the first ASSERT,
  // which could leave the function, and before fillAll touches files again.
  fsSetFaultPlan(nullptr);
  ASSERT_EQ(plan.hits, 1);
  EXPECT_FALSE(reported) << "the rows were given as deleted";
  EXPECT_TRUE(result.tags.empty());
  EXPECT_TRUE(hooks.saw("konnten nicht bearbeitet werden"));
  EXPECT_EQ(fillAll().rows.size(), 1u);
}

namespace {

// One handover as the test made it: what the journal page must show of it.
struct TMadeHandover {
  // The stamp has the form "2025-11-21 09:13:00"; the checks cut the date from position 0 and
  // hours and minutes from position 11.
  int32_t kind = 0;
  int64_t item = 0, holder = 0;  // holder: the person or bunch named in the line, 0 none
  std::string stamp, emb;
};

}  // namespace

// A few hundred handovers of every kind over the turn of a year, to persons
// (names with umlauts) and a bunch, with numbered copies; the page's rows for
// the whole journal, each key, each person and each engraving are compared
// with what the test did.
TEST_F(JournalPageTest, RowsOfManyHandoversMatchWhatWasDone) {
  addKeys2And3();
  int64_t jorg = 0, aenne = 0;
  change([&] {
    jorg = named(5, "Jörg Müller");
    aenne = named(5, "Änne");
  });
  const int64_t keys[] = {key, key2, key3};
  const int64_t holders[] = {person, jorg, aenne, bunch};
  struct Held {
    int64_t item, holder;
    OwnerType kind;
    std::string guid, copy;
  };
  // The holdings that exist at this moment. They decide what can be given back, lost or found, and
  // after the loop they are the expected contents of the two lists of held keys.
  std::vector<Held> held;
  std::vector<TMadeHandover> made;
  std::mt19937 random(11);
  int32_t copyNumber = 0;
  TPackedDate day = packDate(2025, 11, 20);
  for (int32_t step = 0; step < 320; ++step) {
    // The day moves on at every fourth step, 80 times in 320 steps, from 20 November 2025 to 8
    // February 2026, so both year files get lines.
    if (step % 4 == 3) day = nextDayPacked(day);
    // Even steps are at 14 hours and odd ones at 9, so times within a day are not ascending. The
    // rows are expected in the order of execution, which shows that the page does not sort by
    // time.
    const std::string stamp = packedDateToIsoStr(day) + " " + (step % 2 ? "09" : "14") + ":" +
                              std::to_string(10 + step % 50) + ":00";
    // Of ten values, 0 to 3 issue, 4 to 7 act on a holding, 8 makes a defect and 9 an order. With
    // nothing held, every value issues.
    const int32_t pick = int32_t(random() % 10);
    TTransferOrder o;
    TMadeHandover m;
    int32_t heldIndex = -1;
    if (pick < 4 || held.empty()) {  // issue a numbered copy
      o = order(2, 1);
      o.keyId = keys[random() % 3];
      const int64_t to = holders[random() % 4];
      o.destination = {to == bunch ? owBunch : owAPerson, to};
      // The copy numbers wrap after 40 issues, so the same number returns and one key can be out
      // twice with the same number. This gives the pairing real choices.
      o.copyId = "K" + std::to_string(++copyNumber % 40);
      m = {2, o.keyId, to, stamp, o.copyId};
    } else if (pick < 8) {  // give back or lose what someone holds
      heldIndex = int32_t(random() % held.size());
      // A copy, because the entry is erased from held after the order has run.
      const Held h = held[size_t(heldIndex)];
      // A lost copy can only be found again. The line of a find names no holder, so holder 0 is
      // recorded although the order's source still names the person.
      if (h.kind == owLost) {
        o = order(6, 1);
        o.source = {owLost, h.holder};
        m = {6, h.item, 0, stamp, h.copy};
      } else if (pick == 7 && h.kind == owAPerson) {
        o = order(5, 1);
        o.source = {owAPerson, h.holder};
        // The loss is kept under the person who had the copy, so the holding changes its kind but
        // not its holder.
        o.destination = {owLost, h.holder};
        m = {5, h.item, h.holder, stamp, h.copy};
      } else {
        o = order(3, 1);
        o.source = {h.kind, h.holder};
        m = {3, h.item, h.holder, stamp, h.copy};
      }
      o.keyId = h.item;
      o.copyId = h.copy;
      // Chooses the exact holding by the guid from its issue; key, holder and copy number alone
      // could fit two of them.
      from(o, entryOf(h.item, h.guid).get());
    } else if (pick == 8) {  // a defect copy and its revocation
      o = order(4, 1);
      o.keyId = keys[random() % 3];
      m = {4, o.keyId, 0, stamp, ""};
    } else {
      o = order(1, 1);
      o.keyId = keys[random() % 3];
      m = {1, o.keyId, 0, stamp, ""};
    }
    o.issueDate = day;
    o.dateTimeText = stamp;
    ASSERT_TRUE(o.execute()) << "step " << step;
    // The old holding goes only once the order has succeeded, and before a new one is added. The
    // index is still -1 when the step took nothing back.
    if (heldIndex >= 0) held.erase(held.begin() + heldIndex);
    if (m.kind == 2)
      held.push_back({m.item, m.holder, m.holder == bunch ? owBunch : owAPerson, o.newGuid, m.emb});
    // A loss leaves a holding too, with the guid the order has just given it, so that a later step
    // can find the copy again.
    if (m.kind == 5) held.push_back({m.item, m.holder, owLost, o.newGuid, m.emb});
    made.push_back(m);
  }
  for (int32_t kind = 1; kind <= 6; ++kind)
    ASSERT_GE(std::count_if(made.begin(), made.end(), [kind](const TMadeHandover &m) { return m.kind == kind; }), 10)
        << "kind " << kind;
  ASSERT_GT(held.size(), 20u);
  actionJournal().files()->flushAll(true, false);
  rebuildJournalYears();

  const std::string kindNames[] = {"", "Bestellung", "Ausgabe", "Rücknahme", "Defekt", "Verlust", "Wiedergefunden"};
  // Hides the lines written when records are created, renamed or deleted. Counts stay shown,
  // because orders and defects belong to them and are in the expected rows.
  THistoryFilter onlyHandovers;
  onlyHandovers.created = onlyHandovers.renamed = onlyHandovers.deleted = false;
  // Column 6 pairs by key, holder and engraving, not by the holding: an issue
  // whose copy was lost names the return of the same copy issued again to
  // the same person later.
  auto byLine = [&](size_t i) {
    // The index refers to made, not to the filtered rows, so a pair is found even if the other
    // line is not in the view being checked.
    const TMadeHandover &m = made[i];
    const int32_t wantedKind = m.kind == 2 ? 3 : 2;
    auto same = [&](size_t j) {
      return made[j].kind == wantedKind && made[j].item == m.item && made[j].holder == m.holder &&
             made[j].emb == m.emb;
    };
    if (m.kind == 2) {
      for (size_t j = i + 1; j < made.size(); ++j)
        if (same(j)) return int32_t(j);
    } else {
      // Counts down with an unsigned index: the test comes before the decrement, so the loop runs
      // from i - 1 to 0, and not at all when i is 0.
      for (size_t j = i; j-- > 0;)
        if (same(j)) return int32_t(j);
    }
    return -1;
  };
  TJournalItemRef clerkName;  // the clerk as the lines name him (no record of his in this store)
  parseJournalItemKey(journalUserRef, clerkName);
  // Fills one view and compares it with the handovers that wanted accepts, in the order made. The
  // label is traced so that a failure names the view.
  auto check = [&](const char *label, uint8_t cls, int64_t id, const std::string &engraving,
                   const std::function<bool(const TMadeHandover &)> &wanted) {
    SCOPED_TRACE(label);
    THistoryFilter filter = onlyHandovers;
    filter.engraving = engraving;
    THistoryFill fill;
    ASSERT_TRUE(fill.fill(cls, id, "", filter));
    std::vector<size_t> expected;
    for (size_t i = 0; i < made.size(); ++i)
      if (wanted(made[i])) expected.push_back(i);
    ASSERT_EQ(fill.rows.size(), expected.size());
    std::string previousTag;
    for (size_t r = 0; r < expected.size(); ++r) {
      const TMadeHandover &m = made[expected[r]];
      const auto &cells = fill.rows[r].cells;
      SCOPED_TRACE("row " + std::to_string(r));
      EXPECT_EQ(cells[0], local(m.stamp.substr(0, 10), m.stamp.substr(11, 5)));
      EXPECT_EQ(cells[1], kindNames[m.kind]);
      std::string keyName;
      DB->getDisplayText(keyName, m.item);
      EXPECT_EQ(cells[2], keyName);
      EXPECT_EQ(cells[3], m.emb);
      // A handover without a holder shows "-". Persons are named from the store, and an issue to a
      // bunch shows "Bund". The partner cell of a bunch's return is left out of the comparison.
      std::string holderName = "-";
      if (m.holder != 0 && m.holder != bunch) DB->getName(holderName, m.holder);
      if (m.holder == bunch && m.kind == 2) holderName = "Bund";
      if (m.holder != bunch || m.kind == 2) {
        EXPECT_EQ(cells[4], holderName);
      }
      // Persons' issues and returns name each other's date; a bunch's return
      // names no partner, so it is left to the line-level pairing test.
      if ((m.kind == 2 || m.kind == 3) && m.holder != bunch) {
        std::string pairedCell;
        if (const int32_t pair = byLine(expected[r]); pair >= 0) {
          const std::string &s = made[size_t(pair)].stamp;
          pairedCell = std::string(m.kind == 2 ? "Rück. " : "Ausg. ") + local(s.substr(0, 10), s.substr(11, 5));
        }
        EXPECT_EQ(cells[6], pairedCell);
      }
      EXPECT_EQ(cells[7], clerkName.name);
    }
  };
  check("whole journal", 0, 0, "", [](const TMadeHandover &) { return true; });
  for (int64_t k : keys) {
    check("key", 4, k, "", [k](const TMadeHandover &m) { return m.item == k; });
    check("key and engraving", 4, k, "K7", [k](const TMadeHandover &m) { return m.item == k && m.emb == "K7"; });
  }
  for (int64_t p : {person, jorg, aenne})
    check("person", 5, p, "", [p](const TMadeHandover &m) { return m.holder == p && m.kind != 6; });
  // Returns from the bunch are wanted here too, so such a line is found through the bunch although
  // its row names no partner.
  check("bunch", 14, bunch, "", [&](const TMadeHandover &m) { return m.holder == bunch; });
  // A class with id 0 asks for the lines of all records of that class.
  check("every key", 4, 0, "", [](const TMadeHandover &) { return true; });
  check("every person", 5, 0, "", [&](const TMadeHandover &m) { return m.holder != 0 && m.holder != bunch && m.kind != 6; });

  // What is held now, by the items of each person and the keys-and-holders
  // list, against the holdings the test made and took back.
  auto display = [](int64_t id) {
    std::string text;
    DB->getDisplayText(text, id);
    return text;
  };
  for (int64_t p : {person, jorg, aenne})
    for (bool lost : {false, true}) {
      SCOPED_TRACE(display(p) + (lost ? " with lost" : ""));
      // Multisets, because the wrapped copy numbers can give the same text twice and both have to
      // appear. The order of the list is not checked.
      std::multiset<std::string> wanted, shown;
      for (const Held &h : held)
        if (h.holder == p && (h.kind == owAPerson || (lost && h.kind == owLost)))
          wanted.insert(display(h.item) + "|" + h.copy + "|1");
      TItemTableOfAPerson items;
      items.fill(p, "1000001;1000002;1000004", false, false, lost, true);
      for (int32_t r = 0; r < items.count(); ++r)
        shown.insert(items.row(r)->getCellText(0) + "|" + items.row(r)->getCellText(1) + "|" +
                     items.row(r)->getCellText(2));
      EXPECT_EQ(shown, wanted);
    }
  // Defects are no holdings, so their number is taken from the orders made.
  int32_t defects = 0;
  for (const TMadeHandover &m : made) defects += m.kind == 4;
  for (bool lostAndDefect : {false, true}) {
    SCOPED_TRACE(lostAndDefect ? "keys and holders with lost and defect" : "keys and holders");
    std::multiset<std::string> wanted, shown;
    // What the bunch holds is not expected in this list. Lost copies count only when the list is
    // asked for them.
    for (const Held &h : held)
      if (h.kind == owAPerson || (lostAndDefect && h.kind == owLost))
        wanted.insert(display(h.item) + "|" + h.copy + "|" + kindNames[h.kind == owLost ? 5 : 2] + "|" +
                      display(h.holder));
    TTable list;
    buildKeysAndHoldersTable(&list, 2147483647, lostAndDefect, false, "", 0, false);
    int32_t defectCopies = 0;
    // Row 0 is skipped as the heading.
    for (int32_t r = 1; r < list.count(); ++r) {
      const TTableRow *row = list.row(r);
      if (row->getCellText(khAction) == kindNames[4]) {
        // Quantities are added up instead of counting rows, since one row can stand for several
        // defect copies. The row then stays out of the comparison of holders.
        defectCopies += std::stoi(row->getCellText(khQuantity));
        continue;
      }
      shown.insert(row->getCellText(khKey) + "|" + row->getCellText(khCopyId) + "|" + row->getCellText(khAction) +
                   "|" + row->getCellText(khHolder));
    }
    EXPECT_EQ(shown, wanted);
    EXPECT_EQ(defectCopies, lostAndDefect ? defects : 0);
  }

  // The name search of the page, with umlauts in either case.
  struct Search {
    const char *typed;
    int32_t classIndex;
    std::vector<std::pair<std::string, int64_t>> items;
  } searches[] = {
      {"müll", 1, {{"Jörg Müller", jorg}}},
      {"MÜLL", 1, {{"Jörg Müller", jorg}}},
      {"änne", 1, {{"Änne", aenne}}},
      {"N", 1, {{"Anna", person}, {"Änne", aenne}}},
      {"neben", 0, {{"Neben", key2}}},
  };
  // The same letters in either case find the same record, also with umlauts. "N" shows that a
  // match inside the name is enough and that Anna is listed before Änne.
  for (const Search &s : searches) {
    const THistorySearch found = resolveHistorySearch(s.typed, s.classIndex);
    EXPECT_EQ(found.items, s.items) << s.typed;
  }
}

// Year files as other workstations and failures leave them: lines another
// workstation appended, a line cut off by a crash, lines of another format
// and an empty year file. The page shows every whole line, skips what is not
// a line of its own, and what the program writes next is read whole.
TEST_F(JournalPageTest, DamagedAndForeignYearFilesShowEveryWholeLine) {
  handover(2, "2025-12-30 10:00:00", "A1");
  handover(2, "2026-01-02 10:00:00", "A2");
  // The program's own lines must be on disk first. Otherwise they would be written after the
  // foreign ones, and the cut line would not be the last of its file.
  actionJournal().files()->flushAll(true, false);
  std::string file2025, file2026;
  actionJournal().files()->fileNameOf(file2025, "2025");
  actionJournal().files()->fileNameOf(file2026, "2026");
  auto append = [](const std::string &file, const std::string &bytes) {
    // Binary mode writes the line ends exactly as given. The stream closes when the lambda ends,
    // so the bytes are in the file before the page reads it.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << bytes;
  };
  auto line = [&](const char *date, const char *emb) {
    return joinJournalItems({{"a", "Trans3"}, {"d", date}, {"o", ref(4, key, "Haupt")}, {"src", ref(5, person, "Anna")},
                             {"emb", emb}});
  };
  // Another workstation's whole line, scrambled as the program writes it,
  // then lines of another format, then a line cut off half-way.
  append(file2026, encodeJournalLine(line("2026-01-03 10:00:00", "A2"), true) + "\r\n");
  // Three lines that are no journal lines, the last one empty; none may become a row.
  append(file2026, "<?xml version=\"1.0\"?>\r\nkein Journal\r\n\r\n");
  const std::string cut = encodeJournalLine(line("2026-01-04 10:00:00", "A9"), false);
  // Half a line without a line end is what a broken write leaves. The next line the program
  // appends would join it if no line end were put in first.
  append(file2026, cut.substr(0, cut.size() / 2));
  // An empty file of the year before.
  std::filesystem::resize_file(file2025, 0);

  // The 2025 file lost its only line, so all three rows come from 2026: the program's own, the
  // foreign one and the cut one.
  THistoryFill fill = fillAll();
  // The cut line keeps its beginning: its date, without its engraving.
  ASSERT_EQ(column(fill, 3), (std::vector<std::string>{"A2", "A2", ""}));
  EXPECT_EQ(column(fill, 0)[2], local("2026-01-04", "10:00"));
  EXPECT_EQ(column(fill, 1)[1], "Rücknahme");
  // The program's issue pairs with the return that the other workstation appended.
  EXPECT_EQ(column(fill, 6)[0], "Rück. " + local("2026-01-03", "10:00"));

  // What the program writes next starts a line of its own, in both files.
  handover(3, "2026-01-05 10:00:00", "A7");
  // Files the later line under the older year. It comes first in the next fill, because the years
  // are read in order whatever the order of writing.
  handover(3, "2025-12-31 10:00:00", "A6");
  fill = fillAll();
  EXPECT_EQ(column(fill, 3), (std::vector<std::string>{"A6", "A2", "A2", "", "A7"}));
  EXPECT_EQ(column(fill, 0).back(), local("2026-01-05", "10:00"));
  // Every row's tag still leads to its own line, which the actions re-read.
  for (const THistoryRow &row : fill.rows) {
    std::string text;
    getActionJournalLine(text, row.tag);
    EXPECT_EQ(historyDateCell(journalLineValue(text, "d")), row.cells[0]);
    EXPECT_EQ(journalLineValue(text, "emb"), row.cells[3]);
  }
}

// A record renamed, deleted or erased after its handovers: the rows name a
// record that still exists by its name now, one that is gone by the name the
// line stored, an erased person by the deleted marker, and never another
// record made since.
TEST_F(JournalPageTest, RenamedDeletedAndErasedRecordsAreNamedNowOrThen) {
  int64_t other = 0;
  change([&] { other = named(5, "Bernd"); });
  // Both persons get a copy with the same number, so the later checks can tell them apart only by
  // their records.
  for (int64_t to : {person, other}) {
    TTransferOrder issue = order(2, 1);
    issue.destination = {owAPerson, to};
    issue.copyId = "7";
    ASSERT_TRUE(issue.execute());
  }
  change([&] {
    DB->setValue(person, "n", "Anna Berg");
    DB->setValue(key, "n", "Hauptschlüssel");
  });
  // The journal entry is written by the test itself, since setValue above changes only the store.
  journalLogRename(5, person, "Anna", "Anna Berg");
  // Gives each row as item, partner and remark in one text. It fills anew each time, so the names
  // are looked up in the present state of the store.
  auto partners = [&](uint8_t cls, int64_t id) {
    actionJournal().files()->flushAll(true, false);
    THistoryFill fill;
    EXPECT_TRUE(fill.fill(cls, id, "", THistoryFilter()));
    std::vector<std::string> out;
    for (const THistoryRow &row : fill.rows)
      out.push_back(std::string(row.cells[2]) + "|" + std::string(row.cells[4]) + "|" + std::string(row.cells[8]));
    return out;
  };
  EXPECT_EQ(partners(5, person),
            (std::vector<std::string>{"Hauptschlüssel|Anna Berg|", "Anna Berg|-|alter Name: Anna"}));

  // Deleted: the name the lines stored; a person made since is not named.
  change([&] { ASSERT_TRUE(DB->deleteRecord(person)); });
  int64_t later = 0;
  change([&] { later = named(5, "Zoe"); });
  // The new person must have an id of its own; with the old id the journal lines would lead to the
  // wrong record.
  ASSERT_NE(later, person);
  // Each line falls back on the name it stored itself: the issue was written as "Anna", the rename
  // as "Anna Berg", so one person appears under two names.
  EXPECT_EQ(partners(5, person), (std::vector<std::string>{"Hauptschlüssel|Anna|", "Anna Berg|-|alter Name: Anna"}));
  EXPECT_EQ(partners(4, key), (std::vector<std::string>{"Hauptschlüssel|Anna|", "Hauptschlüssel|Bernd|"}));

  // Erased from the journal: the deleted marker, the old name gone too; the
  // other person's line keeps its name.
  ASSERT_TRUE(anonymizePersonInJournal(person));
  const std::string gone = getPhraseRecByID(167).text;
  // Both stored names are replaced by the marker. The label of the old name stays, with nothing
  // behind it.
  EXPECT_EQ(partners(5, person), (std::vector<std::string>{"Hauptschlüssel|" + gone + "|", gone + "|-|alter Name: "}));
  EXPECT_EQ(partners(5, other), (std::vector<std::string>{"Hauptschlüssel|Bernd|"}));
}

// Deleted lines leave their place empty: the rows an open page still shows
// keep leading to their own lines, also once the file is read again after
// another workstation appended to it, so a second deletion takes the marked
// line and no other.
TEST_F(JournalPageTest, RowsKeepTheirLinesAfterADeletionAndAForeignAppend) {
  for (const char *emb : {"A1", "A2", "A3", "A4", "A5"}) handover(2, "2026-02-01 10:00:00", emb);
  // Kept unchanged to the end, like a page that was not refreshed: all later tags come from here.
  const THistoryFill before = fillAll();
  ASSERT_EQ(before.rows.size(), 5u);
  hooks.answers = {mrYes};
  THistoryDeletion result;
  // Deletes A2 and A4. If the lines after them moved up, the tags of A3 and A5 would lead to other
  // lines or to none.
  ASSERT_TRUE(deleteHistoryRows({before.rows[1].tag, before.rows[3].tag}, result));
  std::string file;
  actionJournal().files()->fileNameOf(file, "2026");
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << encodeJournalLine(joinJournalItems({{"a", "Trans3"}, {"d", "2026-02-02 10:00:00"},
                                               {"o", ref(4, key, "Haupt")}, {"emb", "B1"}}),
                             true)
        << "\r\n";
  }
  for (size_t r : {0u, 2u, 4u}) {
    std::string line;
    getActionJournalLine(line, before.rows[r].tag);
    EXPECT_EQ(journalLineValue(line, "emb"), before.rows[r].cells[3]);
  }
  // The answer queued for the first deletion has been used, so the second question needs one of
  // its own.
  hooks.answers = {mrYes};
  ASSERT_TRUE(deleteHistoryRows({before.rows[2].tag}, result));
  // A3 is gone as marked, and the foreign B1 appended in between is still there, so the rewrite
  // did not work from an outdated copy of the file.
  EXPECT_EQ(column(fillAll(), 3), (std::vector<std::string>{"A1", "A5", "B1"}));
}

namespace {
// The starter is a plain function without a test object, so the arguments it receives are kept
// here. Each test clears them before a start, or an old moment could pass for a new one.
std::vector<std::string> travelArgs;
bool recordTravelStart(const std::string &, const std::vector<std::string> &args, const std::string &, bool) {
  travelArgs = args;
  return true;
}

// The UTC moment the started instance was asked to show (0: none started).
double travelMoment() {
  const std::string prefix = "timetravel=";
  for (const std::string &arg : travelArgs)
    if (arg.compare(0, prefix.size(), prefix) == 0) return base32StrToDouble(arg.substr(prefix.size()));
  return 0;
}
}  // namespace

// Time travel from a journal row goes to the moment the row was written,
// also when summer time has begun or ended since: the row's local time has
// the offset of its own day, not today's (which would show the database an
// hour after the row, or refuse because the month's copy is not yet made).
TEST_F(JournalPageTest, TimeTravelFromARowOfAnotherSeasonGoesToItsMoment) {
  struct Case {
    const char *zone;
    double offsetThen;  // hours, local minus UTC, when the row was written
    TDateTime then;     // local
    double offsetNow;
    TDateTime now;      // local
  };
  const auto at = [](int y, int mo, int d, int h, int mi) { return encodeDateTime(y, mo, d, h, mi, 0, 0); };
  const Case cases[] = {
      {"Europe/Berlin", 2, at(2026, 7, 1, 14, 0), 1, at(2026, 12, 16, 11, 0)},
      {"Europe/Berlin", 1, at(2026, 1, 15, 9, 0), 2, at(2026, 7, 2, 10, 0)},
      {"America/New_York", -4, at(2026, 8, 4, 12, 0), -5, at(2026, 12, 16, 6, 0)},
      {"Pacific/Auckland", 12, at(2026, 6, 30, 9, 0), 13, at(2026, 12, 16, 23, 0)},
      {"Asia/Kolkata", 5.5, at(2026, 9, 1, 8, 15), 5.5, at(2026, 12, 16, 15, 30)},
  };
  // Time travel needs the change log and the monthly copies, so the log is attached before the
  // first line is written.
  attachTimebackLog(DB, folder + "TimeTravel/");
  const TProgramStarter previous = setProgramStarter(recordTravelStart);
  for (const Case &c : cases) {
    TTimeZone zone(c.zone);
    // The test's clock is set to the time of writing: the monthly copy and the journal line below
    // are both made at this moment.
    env.utcOffsetHours = c.offsetThen;
    env.localNow = c.then;
    DB->saveMonthlySnapshotIfMissing();
    journalLogNew(4, key, "Haupt", "");
    const THistoryFill fill = fillAll();
    int32_t tag = 0;
    // Rows of earlier cases are still in the journal, so the line just written is taken by the
    // highest tag.
    for (const auto &row : fill.rows) tag = std::max(tag, row.tag);
    ASSERT_NE(tag, 0) << c.zone;

    env.utcOffsetHours = c.offsetNow;
    env.localNow = c.now;
    travelArgs.clear();
    hooks.entries.clear();
    // Only the local moment is passed, so the offset must come from the zone's rules for that day.
    // In the first Berlin case 14:00 on 1 July is 12:00 UTC; with the winter offset of the
    // starting day it would be 13:00.
    EXPECT_TRUE(startHistoryTimeTravel(historyLineMoment(tag), historyLineItems(tag))) << c.zone;
    // The end of the row's second, in UTC.
    EXPECT_NEAR(travelMoment(), c.then - c.offsetThen / 24.0 + 0.999 / 86400.0, 0.5 / 86400000.0) << c.zone;
  }
  setProgramStarter(previous);
}

// Two rows written at the same local time in the hour repeated when summer
// time ends: each travels to its own pass of that hour, so the first does
// not show the second's change.
TEST_F(JournalPageTest, TimeTravelFromTheRepeatedHourTellsBothPassesApart) {
  struct Case {
    const char *zone;
    TDateTime local;              // the repeated local time
    double firstOffset, secondOffset;  // hours, local minus UTC, of the two passes
  };
  const Case cases[] = {
      {"Europe/Berlin", encodeDateTime(2026, 10, 25, 2, 30, 0, 0), 2, 1},
      {"America/New_York", encodeDateTime(2026, 11, 1, 1, 30, 0, 0), -4, -5},
      {"Pacific/Auckland", encodeDateTime(2026, 4, 5, 2, 30, 0, 0), 13, 12},
  };
  attachTimebackLog(DB, folder + "TimeTravel/");
  const TProgramStarter previous = setProgramStarter(recordTravelStart);
  for (const Case &c : cases) {
    TTimeZone zone(c.zone);
    std::vector<int32_t> tags;
    // Writes the same local time twice, first with the summer offset, then with the offset after
    // the change. Only the offset tells the two lines apart.
    for (double offset : {c.firstOffset, c.secondOffset}) {
      env.utcOffsetHours = offset;
      env.localNow = c.local;
      DB->saveMonthlySnapshotIfMissing();
      journalLogNew(4, key, "Haupt", "");
      int32_t tag = 0;
      // The range refers to a member of the fill returned here, which keeps the whole fill alive
      // until the loop ends.
      for (const auto &row : fillAll().rows) tag = std::max(tag, row.tag);
      tags.push_back(tag);
    }
    env.utcOffsetHours = c.secondOffset;
    // Starts the travel 40 days later, when the second offset applies, so the first pass cannot
    // succeed with the offset of the moment.
    env.localNow = c.local + 40.0;
    for (size_t pass = 0; pass < 2; ++pass) {
      const double offset = pass == 0 ? c.firstOffset : c.secondOffset;
      travelArgs.clear();
      // The local moment is the same for both rows, so the line's own UTC moment is passed as a
      // third argument to decide which pass is meant.
      EXPECT_TRUE(startHistoryTimeTravel(historyLineMoment(tags[pass]), historyLineItems(tags[pass]),
                                         historyLineUtcMoment(tags[pass])))
          << c.zone;
      // Local time is in days, so the offset is divided by 24. In Berlin 02:30 becomes 00:30 UTC
      // in the first pass and 01:30 UTC in the second, each plus 0.999 seconds to include the
      // whole second of the row.
      EXPECT_NEAR(travelMoment(), c.local - offset / 24.0 + 0.999 / 86400.0, 0.5 / 86400000.0)
          << c.zone << " pass " << pass + 1;
    }
  }
  setProgramStarter(previous);
}

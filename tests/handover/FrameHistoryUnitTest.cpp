#include "handover/FrameHistoryUnit.h"
#include "platform/Files.h"

#include <filesystem>
#include <random>

#include "base/EncodingUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "handover/HandoverShellUnit.h"
#include "tests/handover/HandoverTestSupport.h"
#include "tests/handover/ShippedPhrasesSupport.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Records what the logic hands to the desktop.
class TOpeningShell : public THandoverShell {
 public:
  std::vector<std::string> opened;
  bool openDocument(const std::string &file) override {
    opened.push_back(file);
    return true;
  }
};

class JournalPageTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    previousShell = setHandoverShell(&shell);
  }
  void TearDown() override {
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
    std::string d;
    for (const auto &[n, v] : items)
      if (n == "d") d = v;
    journalAppendLine(d.substr(0, 4), joinJournalItems(items), true);
  }
  void handover(int32_t kind, const std::string &date, const std::string &emb, int64_t partner = 0,
                const std::string &count = "1", Items extra = {}) {
    const std::string p = ref(5, partner ? partner : person, "Anna"), c = ref(8, cabinet, "Schrank A");
    Items items{{"a", "Trans" + std::to_string(kind)}, {"d", date}, {"o", ref(4, key, "Haupt")},
                {"src", kind == 3 ? p : c}, {"dest", kind == 3 ? c : p}, {"emb", emb}, {"cnt", count},
                {"u", "i=1;n=x"}};
    items.insert(items.end(), extra.begin(), extra.end());
    add(items);
  }
  THistoryFill fillAll(const THistoryFilter &filter = {}) {
    actionJournal().files()->flushAll(true, false);
    rebuildJournalYears();
    THistoryFill fill;
    EXPECT_TRUE(fill.fill(0, 0, "", filter));
    return fill;
  }
  static std::vector<std::string> column(const THistoryFill &fill, int32_t c) {
    std::vector<std::string> out;
    for (const auto &row : fill.rows) out.push_back(row.cells[size_t(c)]);
    return out;
  }

  TOpeningShell shell;
  THandoverShell *previousShell = nullptr;
  TShippedPhrases phrases;
};

std::string local(const std::string &iso, const std::string &time = "") {
  return isoDateTextToLocal(iso) + (time.empty() ? "" : " " + time);
}

}  // namespace

TEST_F(JournalPageTest, CellsFollowTheirRules) {
  add({{"a", "Total"}, {"d", "2026-01-02 08:05:00"}, {"o", ref(4, key, "Haupt")}, {"cnt", "5"}, {"stock", "3/5"}});
  add({{"a", "Total"}, {"d", "2026-01-03"}, {"o", ref(4, key, "Haupt")}, {"cnt", "-2"}, {"stock", "3 /5"}});
  handover(2, "2026-01-04 09:00:00", "", 0, "1");
  handover(2, "2026-01-05 09:00:00", "", 0, "3");
  add({{"a", "Ren"}, {"d", "2026-01-06 10:00:00"}, {"o", ref(4, key, "Haupt")}, {"oldName", "Alt"}});
  add({{"a", "Del"}, {"d", "2026-01-07 10:00:00"}, {"o", ref(4, 999, "Weg")}, {"stock", "/5"}});
  add({{"a", "Del"}, {"d", "2026-01-08 10:00:00"}, {"o", ref(4, 998, "(deleted)")}, {"r", "Bem"}});
  add({{"a", "Login"}, {"d", "2026-01-09 10:00:00"}, {"o", ""}});
  add({{"a", "New"}, {"o", ref(4, key, "ohne Datum")}});  // no "d": never shown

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
  EXPECT_EQ(column(fill, 8)[4], "alter Name: Alt");
  EXPECT_EQ(column(fill, 8)[6], "Bem");
}

TEST_F(JournalPageTest, KindAndEngravingFiltersAndTheWholeJournalWords) {
  for (int32_t kind = 1; kind <= 7; ++kind) handover(kind, "2026-02-0" + std::to_string(kind) + " 10:00:00", "A1");
  handover(2, "2026-02-08 10:00:00", "B2");
  add({{"a", "New"}, {"d", "2026-02-09"}, {"o", ref(4, key, "Haupt")}});
  add({{"a", "Inv"}, {"d", "2026-02-10"}, {"o", ref(4, key, "Haupt")}});
  struct Case {
    const char *label;
    THistoryFilter filter;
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
  ASSERT_TRUE(fill.fill(4, key, "Haupt", engraving));
  EXPECT_EQ(fill.rows.size(), 1u);
  ASSERT_TRUE(fill.fill(0, 0, "", engraving));  // the engraving filters only a key's journal
  EXPECT_EQ(fill.rows.size(), 10u);

  for (const char *word : {"*alles", "*everything", "*all", "*alle", " *alle "})
    EXPECT_EQ(resolveHistorySearch(word, 1).kind, THistorySearch::whole) << word;
  EXPECT_EQ(resolveHistorySearch("*Alle", -1).kind, THistorySearch::needClass);
  EXPECT_EQ(resolveHistorySearch("*Alle", 0).kind, THistorySearch::notFound);
  const THistorySearch found = resolveHistorySearch("hau", 0);
  ASSERT_EQ(found.kind, THistorySearch::found);
  EXPECT_EQ(found.items, (std::vector<std::pair<std::string, int64_t>>{{"Haupt", key}}));
}

TEST_F(JournalPageTest, IssuesAndReturnsPairByItemPartnerAndEngraving) {
  handover(2, "2026-03-01 10:00:00", "A1");
  handover(3, "2026-03-02 10:00:00", "A2");
  handover(3, "2026-03-03 10:00:00", "A1");
  const THistoryFill fill = fillAll();
  EXPECT_EQ(column(fill, 6), (std::vector<std::string>{"Rück. " + local("2026-03-03", "10:00"), "",
                                                        "Ausg. " + local("2026-03-01", "10:00")}));
}

TEST_F(JournalPageTest, PairingMatchesThePlainScanOnGeneratedLines) {
  std::mt19937 random(7);
  std::vector<std::string> lines;
  const char *embs[] = {"", "A1", "A2", "7"};
  for (int32_t i = 0; i < 2000; ++i) {
    const int32_t kind = 1 + int32_t(random() % 4);  // orders, issues, returns, defects
    const int64_t item = 10 + int64_t(random() % 5), partner = 100 + int64_t(random() % 4);
    Items items{{"a", "Trans" + std::to_string(kind)}, {"d", "2026-04-01 10:00:00"}, {"o", ref(4, item, "K")},
                {"src", ref(random() % 2 ? 5 : 8, partner, "P")}, {"dest", ref(5, partner + 1, "Q")},
                {"emb", embs[random() % 4]}};
    if (random() % 10 == 0) items.push_back({"u2", ref(5, partner, "Z")});
    lines.push_back(joinJournalItems(items));
  }
  // The reference: the plain substring scan of every line.
  auto reference = [&](int32_t i) {
    TJournalLineRec info;
    if (!readHistoryLineInfo(lines[size_t(i)], info)) return -1;
    const int32_t k = journalTransferKind(info.action);
    if (k != 2 && k != 3) return -1;
    std::string itemKey, partnerKey;
    journalItemSearchKey(itemKey, info.item.recordClass, info.item.id);
    journalItemSearchKey(partnerKey, info.partner.recordClass, info.partner.id);
    const std::string action = k == 2 ? "a=Trans3" : "a=Trans2";
    auto matches = [&](int32_t j) {
      const std::string &l = lines[size_t(j)];
      return l.find(action) != std::string::npos && l.find(itemKey) != std::string::npos &&
             l.find(partnerKey) != std::string::npos && journalLineValue(l, "emb") == info.engraving;
    };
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
  EXPECT_GT(paired, 200);
}

TEST_F(JournalPageTest, ReceiptsOpenOnlyPlainDocumentsOfTheLine) {
  const std::string savedSetting = documentsPathSetting;
  documentsPathSetting = folder + "Documents/";
  std::string documents;
  getDocumentsFolder(documents);
  ASSERT_EQ(documents, folder + "Documents/");
  std::filesystem::create_directories(documents + "2026");
  const std::string pdfGuid = "{11111111-2222-3333-4444-555555555555}";
  const std::string lineGuid = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";
  writeFileBytes(documents + "2026/2026-05-01 10.00 " + pdfGuid + ".pdf", "%PDF");
  journalLogPdf(lineGuid, pdfGuid, "2026-05-01", "Q-7", 2);
  // A link planted under the name of another document points outside.
  const std::string linkGuid = "{99999999-2222-3333-4444-555555555555}";
  writeFileBytes(tempPath("secret.pdf"), "x");
  std::filesystem::create_symlink(tempPath("secret.pdf"), documents + "2026/" + linkGuid + ".pdf");
  journalLogPdf("{BBBBBBBB-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", linkGuid, "2026-05-01", "", 2);

  for (const std::string &guid : {lineGuid, std::string("*"), std::string("../x"),
                                  std::string("{BBBBBBBB-BBBB-CCCC-DDDD-EEEEEEEEEEEE}")})
    handover(2, "2026-05-01 10:00:00", "", 0, "1", {{"lig", guid}, {"sqnr", "Q-7"}, {"protid", "P1"}});
  const THistoryFill fill = fillAll();
  ASSERT_EQ(fill.rows.size(), 4u);
  EXPECT_TRUE(openHistoryReceipt(fill.rows[0].tag)) << ::testing::PrintToString(hooks.texts());
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(openHistoryReceipt(fill.rows[i].tag)) << i;
  ASSERT_EQ(shell.opened.size(), 1u);
  EXPECT_NE(shell.opened[0].find(pdfGuid), std::string::npos);

  const THistoryLineCommands c = historyLineCommands(fill.rows[0].tag);
  EXPECT_TRUE(c.gotoKey && c.ret && c.gotoPerson && c.showReceipt && c.showSignature);
  EXPECT_EQ(historyDocumentNumberText(fill.rows[0].tag), "Beleg: Q-7");
  EXPECT_NE(historySignatureText(fill.rows[0].tag).find("P1"), std::string::npos);
  EXPECT_FALSE(historyLineCommands(0).gotoKey);
  documentsPathSetting = savedSetting;
}

TEST_F(JournalPageTest, DeletingRowsOfTwoYearsEmptiesOnlyTheLastRowsYearAndSaysSo) {
  handover(2, "2025-12-30 10:00:00", "");
  handover(3, "2025-12-31 10:00:00", "");
  handover(2, "2026-01-01 10:00:00", "");
  THistoryFill fill = fillAll();
  ASSERT_EQ(fill.rows.size(), 3u);
  std::vector<int32_t> tags;
  for (const auto &row : fill.rows) tags.push_back(row.tag);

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
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.steps = fsStepRename;
  fsSetFaultPlan(&plan);
  THistoryDeletion result;
  const bool reported = deleteHistoryRows({fill.rows[0].tag}, result);
  fsSetFaultPlan(nullptr);
  ASSERT_EQ(plan.hits, 1);
  EXPECT_FALSE(reported) << "the rows were given as deleted";
  EXPECT_TRUE(result.tags.empty());
  EXPECT_TRUE(hooks.saw("konnten nicht bearbeitet werden"));
  EXPECT_EQ(fillAll().rows.size(), 1u);
}

#include "tools/SeekUnit.h"

#include "data/HolderUnit.h"
#include "tests/tools/ToolsTestSupport.h"

namespace {

class SeekTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    change([&](TMiniDB &db) {
      door = named(3, "Lager");
      db.setValue(door, "romn", "1234");
      person = named(5, "Hans Müller");
      db.setValue(person, "eMail", "hans@example.org");
      edge = named(5, "ßÄÖÜäöüßÄÖÜäöüßX" "Treffer" "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßX");
      key = named(4, "S-100");
      other = named(5, "Paula");
    });
    std::string guid;
    ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, other}, 1, 0, 0, "Ersatz Kiste", "ab-12",
                                     "", "", "", 0, ""));
    ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, 0, 0, "Kiste zwei", "77", "",
                                     "", "", 0, ""));
  }
  int64_t door = 0, person = 0, edge = 0, key = 0, other = 0;
};

TEST_F(SeekTest, KindsHitsAndPassages) {
  struct Hit {
    int64_t id;
    std::string passage;  // '' = not checked
    int64_t holder = 0;
    std::string document = "";
  };
  struct Case {
    const char *text;
    bool blanks, separators;
    std::vector<Hit> hits;
  } cases[] = {
      // The separators dropped on both sides; the passage from the stripped text.
      {"12-34", false, true, {{door, " Lager\x1e\x1e" "1234\x1e\x1e"}}},
      {"12-34", false, false, {}},
      {"MÜLLER", false, false, {{person, " Hans Müller  hans@example.org  "}}},
      {"müller", false, false, {{person, ""}}},
      // 15 characters before the hit, the hit and 30 after: umlauts stay whole.
      {"treffer", false, false, {{edge, " ÄÖÜäöüßÄÖÜäöüßXTrefferÄÖÜäöüßÄÖÜäöüßÄ"}}},
      // Two handovers of one key whose remarks hold the text: one row.
      {"kiste", false, false, {{key, " Ersatz Kiste  ", other, "ab-12"}}},
      // Document numbers: equal after the same preparation, never a part.
      {"AB12", false, true, {{other, " ab-12"}}},
      {"ab-12", false, false, {{other, " ab-12"}}},
      {"AB12", false, false, {}},
      {"AB1", false, true, {}},
      {"   ", false, false, {}},
      {" - ", true, true, {}},
  };
  for (const Case &c : cases) {
    std::vector<TSeekRow> rows;
    runSeek(c.text, c.blanks, c.separators, rows);
    ASSERT_EQ(rows.size(), c.hits.size()) << c.text;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].result.recordId, c.hits[i].id) << c.text;
      if (!c.hits[i].passage.empty()) {
        std::string expected = c.hits[i].passage;
        for (char &ch : expected)
          if (ch == '\x1e') ch = ' ';
        EXPECT_EQ(rows[i].passage, expected) << c.text;
      }
      EXPECT_EQ(rows[i].result.holderId, c.hits[i].holder) << c.text;
      EXPECT_EQ(rows[i].result.documentNumber, c.hits[i].document) << c.text;
    }
  }
}

TEST_F(SeekTest, KindOrderAndTexts) {
  change([&](TMiniDB &db) {
    const int64_t house = named(2, "Haus Kiste");
    (void)house;
    db.setValue(door, "r", "Kiste im Flur");
    const int64_t gone = named(3, "Kiste alt");
    db.deactivateRecord(gone);
  });
  std::vector<TSeekRow> rows;
  ASSERT_EQ(runSeek("kiste", false, false, rows), 1);
  std::vector<std::string> kinds;
  for (const TSeekRow &row : rows) kinds.push_back(row.kind);
  ASSERT_EQ(rows.size(), 3u) << "inactive records are not searched";
  EXPECT_EQ(rows[0].name, " Haus Kiste");
  EXPECT_EQ(rows[1].kind, " Tür");
  EXPECT_EQ(rows[1].name, " Lager");
  EXPECT_EQ(rows[2].name, " S-100");
}

TEST_F(SeekTest, NoDatabase) {
  TMiniDB closed;
  DB = &closed;
  std::vector<TSeekRow> rows;
  EXPECT_EQ(runSeek("x", false, false, rows), -1);
  EXPECT_TRUE(hooks.saw("keine Datenbank"));
  DB = ws1.get();
}

}  // namespace

namespace {

// The searched texts are kept between searches: a change saved at another
// workstation, or here, is found by the next search all the same.
TEST_F(SeekTest, KeptTextsFollowEveryChange) {
  std::vector<TSeekRow> rows;
  ASSERT_EQ(runSeek("lager", false, false, rows), 1);
  ASSERT_EQ(rows.size(), 1u);
  asOther([&](TMiniDB &db) { change([&](TMiniDB &d) { d.setValue(door, "n", "Werkstatt"); }, &db); });
  runSeek("lager", false, false, rows);
  EXPECT_TRUE(rows.empty()) << "the other workstation's rename is seen";
  change([&](TMiniDB &db) { db.setValue(person, "Room", "Lager 2"); });
  runSeek("lager", false, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result.recordId, person);
  forgetSeekTexts();
  runSeek("lager", false, false, rows);
  EXPECT_EQ(rows.size(), 1u);
}

// Only the records whose lines changed are read again: a changed record is
// found by its new text and no longer by its old one, a deleted one is gone,
// a new one is found, a key's changed handover is seen, and every other
// record is still found, with and without the options.
TEST_F(SeekTest, ChangedRecordsAreReadAgain) {
  std::vector<TSeekRow> rows;
  auto ids = [&](const char *text, bool options) {
    runSeek(text, options, options, rows);
    std::vector<int64_t> out;
    for (const TSeekRow &row : rows) out.push_back(row.result.recordId);
    return out;
  };
  ASSERT_EQ(ids("lager", false), std::vector<int64_t>{door});
  ASSERT_EQ(ids("1-2-3-4", true), std::vector<int64_t>{door});
  ASSERT_EQ(ids("kiste", true), std::vector<int64_t>{key});
  int64_t added = 0;
  change([&](TMiniDB &db) {
    db.setValue(door, "n", "Keller");
    db.setValue(door, "romn", "98-76");
    db.deactivateRecord(other);
    added = named(6, "Zylinder Lager");
  });
  std::string guid;
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, 0, 0, "Truhe", "", "", "", "",
                                   0, ""));
  for (const bool options : {false, true}) {
    SCOPED_TRACE(options);
    EXPECT_EQ(ids("lager", options), std::vector<int64_t>{added});
    EXPECT_EQ(ids("keller", options), std::vector<int64_t>{door});
    EXPECT_TRUE(ids("1234", options).empty());
    EXPECT_EQ(ids("9876", options).size(), options ? 1u : 0u);
    EXPECT_TRUE(ids("paula", options).empty()) << "a deleted person is not searched";
    EXPECT_EQ(ids("truhe", options), std::vector<int64_t>{key});
    EXPECT_EQ(ids("hans", options), std::vector<int64_t>{person}) << "unchanged records are still found";
  }
}

// A search while the store holds a change not yet saved reads that change;
// what it read is not taken for the saved line afterwards.
TEST_F(SeekTest, UnsavedChangeIsNotKept) {
  std::vector<TSeekRow> rows;
  ASSERT_EQ(runSeek("lager", false, false, rows), 1);
  ASSERT_EQ(rows.size(), 1u);
  DB->setValue(door, "n", "Kammer");
  runSeek("kammer", false, false, rows);
  ASSERT_EQ(rows.size(), 1u) << "the unsaved name is searched";
  change([&](TMiniDB &db) { db.setValue(door, "n", "Lager"); });
  runSeek("kammer", false, false, rows);
  EXPECT_TRUE(rows.empty());
  runSeek("lager", false, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result.recordId, door);
}

}  // namespace

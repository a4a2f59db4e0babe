#include "tools/SeekUnit.h"

#include <random>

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
      longName = named(5, "Maximiliane Friederike von Hohenzollern-Sigmaringen");
      db.setValue(longName, "Abt", "Demonstrationsabteilung Nordflügel");
    });
    std::string guid;
    ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, other}, 1, 0, 0, "Ersatz Kiste", "ab-12",
                                     "", "", "", 0, ""));
    ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, 0, 0, "Kiste zwei", "77", "",
                                     "", "", 0, ""));
  }
  int64_t door = 0, person = 0, edge = 0, key = 0, other = 0, longName = 0;
};

TEST_F(SeekTest, KindsHitsAndPassages) {
  struct Hit {
    int64_t id;
    std::string passage;  // '' = not checked
    int64_t holder = 0;
    std::string document = "";
    std::string text = "";  // the row's whole text; '' = not checked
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
      // From 15 characters before the hit to the end: umlauts stay whole.
      {"treffer", false, false, {{edge, " ÄÖÜäöüßÄÖÜäöüßXTrefferÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßX\x1e\x1e"}}},
      // A long record is never cut: the passage runs to its last field, and
      // the row carries its whole text.
      {"friederike",
       false,
       false,
       {{longName, " Maximiliane Friederike von Hohenzollern-Sigmaringen\x1e\x1e" "Demonstrationsabteilung Nordflügel\x1e\x1e", 0,
         "", " Maximiliane Friederike von Hohenzollern-Sigmaringen\x1e\x1e" "Demonstrationsabteilung Nordflügel"}}},
      {"nordflügel",
       false,
       false,
       {{longName, " tionsabteilung Nordflügel\x1e\x1e", 0, "",
         " Maximiliane Friederike von Hohenzollern-Sigmaringen\x1e\x1e" "Demonstrationsabteilung Nordflügel"}}},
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
      if (!c.hits[i].text.empty()) {
        std::string expected = c.hits[i].text;
        for (char &ch : expected)
          if (ch == '\x1e') ch = ' ';
        EXPECT_EQ(rows[i].text, expected) << c.text;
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

// A remark typed into a page is stored as typed, the lines the program adds
// as a comma text: a phrase of either is found, and the row shows a typed
// remark as it was typed and added lines without their quotes.
TEST_F(SeekTest, RemarksTypedOrAddedAreFoundByTheirPhrases) {
  int64_t typed = 0, added = 0;
  change([&](TMiniDB &db) {
    typed = named(3, "Keller");
    db.setValue(typed, "r", "Kiste im Flur, \"rot\"\nzweite Zeile");
    added = named(3, "Dach");
    db.setValue(added, "r", "\"Schloss getauscht\",\"Zylinder neu\"");
  });
  const struct {
    const char *text;
    int64_t door;
  } cases[] = {
      {"kiste im flur", typed}, {"Flur, \"rot\"", typed}, {"\"ROT\"", typed},
      {"zweite Zeile", typed},  {"Zylinder neu", added},  {"getauscht", added},
  };
  for (const auto &c : cases) {
    std::vector<TSeekRow> rows;
    ASSERT_EQ(runSeek(c.text, false, false, rows), 1);
    ASSERT_EQ(rows.size(), 1u) << c.text;
    EXPECT_EQ(rows[0].result.recordId, c.door) << c.text;
  }
  std::vector<TSeekRow> rows;
  runSeek("Flur", false, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, " Keller  Kiste im Flur, \"rot\"\nzweite Zeile");
  runSeek("getauscht", false, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, " Dach  Schloss getauscht\r\nZylinder neu");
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

// The kept texts are patched record by record and segment by segment.
// After many kinds of change, here and at another workstation, and after
// changes that empty, grow and cut segments, the rows are those of a fresh
// reading of every record, in the same order.
TEST_F(SeekTest, PatchedTextsGiveTheRowsOfAFreshReading) {
  std::mt19937 rng(11);
  const uint8_t classes[] = {2, 3, 6, 4, 14, 5};
  std::vector<int64_t> made;
  auto nameOf = [&](int i) { return "Name " + std::to_string(i % 50) + (i % 7 == 0 ? "-Kiste" : ""); };
  auto makeRecords = [&](TMiniDB &db, int count, uint8_t only) {
    for (int i = 0; i < count; ++i) {
      const uint8_t cls = only ? only : classes[rng() % 6];
      const int64_t id = db.newRecord(cls);
      db.setValue(id, "n", nameOf(int(rng() % 1000)));
      if (cls == 4 && rng() % 3 == 0)
        db.setValue(id, "own", "E" + std::to_string(person) + "=1||||Kiste " + std::to_string(rng() % 9) + "|AB-" +
                                   std::to_string(rng() % 20));
      made.push_back(id);
    }
  };
  // Two keys held by hundreds of persons come first: the holdings of the
  // second one go on from one segment into the next.
  std::vector<int64_t> holders;
  int64_t masterKeys[2] = {};
  auto holdAll = [&](TMiniDB &db, int64_t key, size_t count) {
    std::string own;
    for (size_t h = 0; h < count; ++h)
      own += (own.empty() ? "E" : ";E") + std::to_string(holders[h]) + "=1||||Kiste " + std::to_string(h % 11) +
             "|AB-" + std::to_string(h % 13);
    db.setValue(key, "own", own);
  };
  change([&](TMiniDB &db) {
    for (int64_t &key : masterKeys) key = named(4, "Generalschlüssel");
    for (int i = 0; i < 900; ++i) holders.push_back(named(5, "Halter " + std::to_string(i)));
    for (const int64_t key : masterKeys) holdAll(db, key, 800);
    makeRecords(db, 2600, 0);
  });
  auto pick = [&] { return made[rng() % made.size()]; };
  // Small changes of every kind, by this store or the other one.
  auto smallChanges = [&](TMiniDB &db) {
    holdAll(db, masterKeys[rng() % 2], 700 + rng() % 200);
    for (int n = 0; n < 30; ++n) {
      const int64_t id = pick();
      switch (rng() % 6) {
        case 0: db.setValue(id, "n", nameOf(int(rng() % 1000)) + " neu"); break;
        case 1: db.setValue(id, "romn", "1-2-" + std::to_string(rng() % 10)); break;
        case 2: db.deactivateRecord(id); break;
        case 3: db.deleteRecord(id); break;
        case 4: db.setValue(id, "n", ""); break;  // a building without description is not searched
        default: db.setValue(id, "own", "E" + std::to_string(other) + "=1||||Truhe|AB-1"); break;
      }
    }
    makeRecords(db, 40, 0);
  };
  using TRows = std::vector<std::tuple<std::string, std::string, std::string, int64_t, int64_t, std::string>>;
  const std::pair<const char *, bool> texts[] = {{"kiste", false}, {"name 1", true}, {"e", false},
                                                 {"ab-1", false},  {"AB1", true},    {"1-2-3", true}};
  auto search = [&] {
    TRows all;
    for (const auto &[text, options] : texts) {
      std::vector<TSeekRow> rows;
      runSeek(text, options, options, rows);
      for (const TSeekRow &r : rows)
        all.emplace_back(r.kind, r.name, r.passage, r.result.recordId, r.result.holderId, r.result.documentNumber);
    }
    return all;
  };
  auto expectFresh = [&](const char *what) {
    const TRows patched = search();
    forgetSeekTexts();
    const TRows fresh = search();
    EXPECT_GT(fresh.size(), 100u) << what;
    EXPECT_TRUE(patched == fresh) << what;
  };
  search();
  for (int round = 0; round < 3; ++round) {
    change([&](TMiniDB &db) { smallChanges(db); });
    search();
    asOther([&](TMiniDB &db) { change([&](TMiniDB &d) { smallChanges(d); }, &db); });
    expectFresh("small changes");
  }
  // Every building, door and cylinder goes: leading segments empty.
  search();
  change([&](TMiniDB &db) {
    for (const uint8_t cls : {2, 3, 6}) {
      TItemList ids;
      db.getActiveIdsOfClass(cls, &ids);
      for (const int64_t id : ids) db.deactivateRecord(id);
    }
  });
  expectFresh("segments emptied");
  // Many new persons behind the last one, and doors before every key: the
  // segments they go into grow beyond twice their size and are cut.
  search();
  asOther([&](TMiniDB &db) { change([&](TMiniDB &d) { makeRecords(d, 2300, 5); }, &db); });
  search();
  change([&](TMiniDB &db) { makeRecords(db, 2300, 3); });
  expectFresh("segments cut");
}

// Another database, in the same store object or another, shares ids with
// the first: nothing searched in the first may show.
TEST_F(SeekTest, SwitchedDatabaseLeavesNothingStale) {
  std::vector<TSeekRow> rows;
  ASSERT_EQ(runSeek("lager", false, false, rows), 1);
  ASSERT_EQ(rows.size(), 1u);
  const std::string second = tempDir.string() + "/second/";
  std::filesystem::create_directories(second);
  auto store = std::make_unique<TMiniDB>();
  ASSERT_TRUE(store->openDatabase(second, "Data", "Vaultra"));
  int64_t hall = 0;
  change([&](TMiniDB &db) {
    hall = named(3, "Lagerhalle", &db);
    named(5, "Paul", &db);
  }, store.get());
  ASSERT_EQ(hall, door);
  DB = store.get();
  runSeek("lager", false, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, " Lagerhalle");
  runSeek("müller", false, false, rows);
  EXPECT_TRUE(rows.empty());
  // The first store object, closed and opened on the second folder.
  store.reset();
  DB = ws1.get();
  runSeek("müller", false, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  ws1->closeDatabase();
  ASSERT_TRUE(ws1->openDatabase(second, "Data", "Vaultra"));
  runSeek("lager", false, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, " Lagerhalle");
  runSeek("müller", false, false, rows);
  EXPECT_TRUE(rows.empty());
}

}  // namespace

/*
 * Runs fillKeyBox with different filters over a small store and compares the resulting lines,
 * cells, colours and summary text. A test prepares records inside change, sets up a TKeyBoxFilter
 * and calls fill again after altering it, since a list already returned does not follow the
 * filter. Text searches go through keyBoxMatcherFactory, which the fixture supplies before each
 * test and withdraws afterwards.
 */
#include "handover/KeyBoxUnit.h"

#include "tests/handover/HandoverTestSupport.h"
#include "tools/SearchLikeGoogleUnit.h"

namespace {

class KeyBoxTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    keyBoxMatcherFactory = [](const std::string &expression, bool) -> TKeyBoxMatcher {
      // The matcher shares ownership of the search object, so the expression set here lives on
      // after the factory returns, for as long as a copy of the matcher exists.
      auto search = std::make_shared<TSearchLikeGoogle>();
      search->setExpression(expression);
      return [search](const std::string &text) { return search->matches(text); };
    };
    cabinet2 = named(8, "Schrank B");
    bert = named(5, "Bert");
    change([&] { DB->setValue(key, "cnt", "3"); });
  }
  void TearDown() override {
    keyBoxMatcherFactory = nullptr;
    HandoverTest::TearDown();
  }
  TKeyBoxList fill(TKeyBoxFilter f) { return fillKeyBox(f); }
  static std::vector<std::string> column(const TKeyBoxList &l, int32_t c) {
    std::vector<std::string> out;
    for (const auto &line : l.lines) out.push_back(line.cells[size_t(c)]);
    return out;
  }
  int64_t cabinet2 = 0, bert = 0;
};

}  // namespace

TEST_F(KeyBoxTest, StockCellsAndColours) {
  addKeys2And3();
  change([&] {
    DB->setValue(key2, "total", "7");
    DB->setValue(key3, "cnt", "-1");
    DB->setValue(key3, "total", "");
  });
  TKeyBoxFilter f;
  f.view = 1;
  f.withBunches = false;
  const TKeyBoxList l = fill(f);
  ASSERT_EQ(l.lines.size(), 3u);  // sorted by name: Dritter, Haupt, Neben
  EXPECT_EQ(column(l, 4), (std::vector<std::string>{"-1 von   0 ", "3 von 10 ", "5 von   7 "}));
  EXPECT_EQ(l.lines[0].stockColour, kKeyBoxRed);
  EXPECT_EQ(l.lines[1].stockColour, kKeyBoxGreen);
  EXPECT_EQ(column(l, 0)[1], " Haupt");
  // The totals are 0 + 10 + 7 = 17. The available sum is 3 + 5 = 8, not 7, because the -1 of
  // Dritter is left out instead of being subtracted.
  EXPECT_EQ(l.summary, "3 Einträge gefunden. Summe aller Exemplare: 17, Summe verfügbarer Exemplare: 8");

  f.view = 2;  // available above 0
  EXPECT_EQ(fill(f).lines.size(), 2u);
  f.view = 0;  // the empty line: nothing, no message
  const TKeyBoxList none = fill(f);
  EXPECT_TRUE(none.lines.empty());
  EXPECT_TRUE(none.noResults.empty());
  f.view = 12;
  EXPECT_EQ(fill(f).noResults, KeyBoxUnit::phraseText(8));
}

TEST_F(KeyBoxTest, SeveralCabinetsShareOneLineUnlessAskedForEach) {
  change([&] {
    DB->link(key, cabinet2, 4, 8);
    DB->setLinkValue(key, cabinet2, "po", "12");
  });
  TKeyBoxFilter f;
  f.view = 1;
  f.name = "haupt";
  TKeyBoxList l = fill(f);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].cells[size_t(l.cabinetColumn)], " (mehrere)");
  f.cabinetsMultiLine = true;
  l = fill(f);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(column(l, l.cabinetColumn), (std::vector<std::string>{" Schrank A", " Schrank B"}));
  EXPECT_EQ(column(l, 4), (std::vector<std::string>{"3 von 10 ", ""}));  // counts on the first line only
  // The key counts as one record although it fills two lines.
  EXPECT_EQ(l.records, 1);
}

TEST_F(KeyBoxTest, IssuedKeysShowTheirHoldersOnOneOrEachLine) {
  hold(key, owAPerson, person, 1);
  hold(key, owAPerson, bert, 1);
  TKeyBoxFilter f;
  f.view = 4;
  TKeyBoxList l = fill(f);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].cells[size_t(l.holderColumn)], " (mehrere)");
  // With two holders on one line there is no single record to point to, so holderId is 0.
  EXPECT_EQ(l.lines[0].holderId, 0);
  f.holdersMultiLine = true;
  f.cabinetsMultiLine = true;  // the holder view has no lines per cabinet
  l = fill(f);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].holderId, person);
  EXPECT_EQ(l.lines[1].holderId, bert);
  EXPECT_EQ(column(l, l.holderColumn), (std::vector<std::string>{"Anna", "Bert"}));
}

TEST_F(KeyBoxTest, SearchesAndLockingSystemFilter) {
  int64_t cyl1 = 0, cyl2 = 0;
  change([&] {
    cyl1 = named(6, "Z1");
    cyl2 = named(6, "Z2");
    DB->setValue(cyl1, "k603", "10");
    DB->setValue(cyl2, "k603", "101");
    DB->setValue(cyl1, "total", "2");
    DB->setValue(cyl2, "total", "2");
    DB->setKeysystemCode(cyl2, 1);
  });
  TKeyBoxFilter f;
  f.view = 10;
  f.lock = "\"10\"";  // the pages pass the lock number quoted: exactly that number
  EXPECT_EQ(fill(f).lines.size(), 1u);
  // Without quotes the text 10 is also found in 101, so both cylinders match.
  f.lock = "10";
  EXPECT_EQ(fill(f).lines.size(), 2u);
  // The lock text still matches both cylinders, so the locking system alone decides here: Z2 was
  // given code 1, Z1 none.
  f.keysystem = 0;  // "ohne Anlage"
  const TKeyBoxList l = fill(f);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].recordId, cyl1);
  EXPECT_EQ(keyBoxPresetSearch("\"\""), "");
  EXPECT_EQ(keyBoxPresetSearch("\"10\""), "\"10\"");
  // The difference must be over ten: 111 - 100 = 11 is due, 110 - 100 = 10 is not. From 86399, the
  // last second of a day, to 5 only six seconds pass over midnight, yet the second value is
  // smaller and a reload is due.
  EXPECT_TRUE(keyBoxReloadDue(100, 111));
  EXPECT_TRUE(keyBoxReloadDue(86399, 5));
  EXPECT_FALSE(keyBoxReloadDue(100, 110));
  EXPECT_EQ(keyBoxViews(false).size(), 9u);
  EXPECT_EQ(keyBoxViews(true)[2].second, 3);
}

// A cylinder saved without a piece count is one piece: its available
// count is figured from that one piece, and so is the total it is shown
// with, so that the available pieces never exceed all of them.
TEST_F(KeyBoxTest, ACylinderWithoutPieceCountIsShownAsOnePiece) {
  change([&] {
    // Z1 has no door and stays available, 1 of 1; Z2 is linked to a door, so its one piece is in
    // use, 0 of 1; Z3 brings its own count, 3 of 3. That gives 1 + 1 + 3 = 5 in all and 1 + 0 + 3
    // = 4 available.
    named(6, "Z1");
    const int64_t installed = named(6, "Z2"), counted = named(6, "Z3");
    DB->link(installed, named(3, "Tür"), 6, 3);
    DB->setValue(counted, "ccnt", "3");
  });
  TKeyBoxFilter f;
  f.view = 10;
  const TKeyBoxList l = fill(f);
  EXPECT_EQ(column(l, 4), (std::vector<std::string>{"1 von   1 ", "0 von   1 ", "3 von   3 "}));
  EXPECT_EQ(l.summary, "3 Einträge gefunden. Summe aller Exemplare: 5, Summe verfügbarer Exemplare: 4");
}

// Cylinders and keys of a building or locking system hidden from the user
// are neither listed nor counted in the summary.
TEST_F(KeyBoxTest, RecordsTheUserMayNotSeeAreNotListed) {
  int64_t seen = 0, ofHiddenSystem = 0, inHiddenBuilding = 0, hiddenBuilding = 0;
  change([&] {
    hiddenBuilding = named(2, "Verwaltung");
    const int64_t door = named(3, "Chefzimmer");
    DB->link(door, hiddenBuilding, 3, 2);
    seen = named(6, "Z1");
    ofHiddenSystem = named(6, "Z2");
    inHiddenBuilding = named(6, "Z3");
    // The cylinder has no link to the building itself; it belongs to it only through the door.
    DB->link(inHiddenBuilding, door, 6, 3);
    for (int64_t c : {seen, ofHiddenSystem, inHiddenBuilding}) DB->setValue(c, "total", "4");
    DB->setKeysystemCode(ofHiddenSystem, 12);
  });
  TKeyBoxFilter f;
  f.view = 10;
  auto listed = [&] {
    std::vector<int64_t> ids;
    for (const TKeyBoxLine &line : fill(f).lines) ids.push_back(line.recordId);
    return ids;
  };
  EXPECT_EQ(listed(), (std::vector<int64_t>{seen, ofHiddenSystem, inHiddenBuilding}));
  std::unique_ptr<TItemList> savedBuildings = std::move(userAuth->restrictedBuildings),
                             savedSystems = std::move(userAuth->restrictedKeysystems);
  userAuth->restrictedBuildings = std::make_unique<TItemList>();
  userAuth->restrictedKeysystems = std::make_unique<TItemList>();
  userAuth->restrictedBuildings->add(hiddenBuilding);
  // This list takes the locking system's code as set with setKeysystemCode, whereas the list of
  // buildings takes a record id.
  userAuth->restrictedKeysystems->add(12);
  // Both results are taken before the saved lists go back, because fill works with the
  // restrictions in force when it is called.
  const std::vector<int64_t> restricted = listed();
  const std::string summary = fill(f).summary;
  userAuth->restrictedBuildings = std::move(savedBuildings);
  userAuth->restrictedKeysystems = std::move(savedSystems);
  EXPECT_EQ(restricted, std::vector<int64_t>{seen});
  EXPECT_EQ(summary, "1 Einträge gefunden. Summe aller Exemplare: 4, Summe verfügbarer Exemplare: 4");
}

#include "handover/KeysAndHoldersTable.h"

#include <map>

#include "base/DateUnit.h"
#include "base/TableUnit.h"
#include "handover/KeysAndHoldersFrameUnit.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

class KeysAndHoldersTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    addKeys2And3();
    bert = named(5, "Bert");
    anna2 = named(5, "Anna");  // a second person of the same name
    change([&] {
      DB->setValue(person, "Abt", "Technik");
      DB->setValue(bert, "Abt", "Verwaltung");
    });
  }
  std::unique_ptr<TTable> make(TKeysAndHoldersOptions o = {}) { return makeKeysAndHoldersTable(o); }
  static std::vector<std::string> col(const TTable &t, int32_t c, bool shownOnly = false) {
    std::vector<std::string> out;
    for (int32_t i = 1; i < t.count(); ++i) {
      const TTableCell *cell = t.row(i)->getCell(c);
      out.push_back(shownOnly && cell->hidden ? "~" : cell->getText());
    }
    return out;
  }
  int64_t bert = 0, anna2 = 0;
};

}  // namespace

TEST_F(KeysAndHoldersTest, ByKeysRowsAreGroupedPerKey) {
  hold(key, owAPerson, person, 1, "007");
  hold(key, owLost, bert, 1, "7");
  hold(key2, owDamaged, 0, 1);
  auto t = make();
  EXPECT_EQ(col(*t, khKey, true), (std::vector<std::string>{"Haupt", "~", "Neben"}));
  EXPECT_TRUE(t->row(1)->getCell(khKey)->bold);
  EXPECT_TRUE(t->row(2)->getCell(khKeysystem)->hidden);
  EXPECT_EQ(col(*t, khAction), (std::vector<std::string>{"Ausgabe", "Verlust", "Defekt"}));
  EXPECT_EQ(col(*t, khHolder)[0], "Anna");
  // A copy id "007" stays text, "7" becomes a number.
  EXPECT_EQ(t->row(1)->getCell(khCopyId)->type, ctText);
  EXPECT_EQ(t->row(2)->getCell(khCopyId)->type, ctInteger);
  EXPECT_EQ(t->row(1)->getCell(khStock)->type, ctInteger);
  EXPECT_EQ(col(*t, khCabinet)[0], "Schrank A");

  // Unchecked, the box leaves out lost and defect holdings.
  TKeysAndHoldersOptions o;
  o.showLostAndDefect = false;
  EXPECT_EQ(col(*make(o), khAction), (std::vector<std::string>{"Ausgabe"}));
}

TEST_F(KeysAndHoldersTest, DepartmentsFilterPersonsAndLostButNeverDefects) {
  hold(key, owAPerson, person, 1);
  hold(key, owAPerson, bert, 1);
  hold(key2, owLost, bert, 1);
  hold(key3, owDamaged, 0, 1);
  TKeysAndHoldersOptions o;
  o.departmentFilterOn = true;
  o.department = "Technik";
  EXPECT_EQ(col(*make(o), khAction), (std::vector<std::string>{"Ausgabe", "Defekt"}));
  o.department = "Verwaltung";
  EXPECT_EQ(col(*make(o), khAction), (std::vector<std::string>{"Ausgabe", "Verlust", "Defekt"}));
}

TEST_F(KeysAndHoldersTest, CabinetStockRows) {
  const int64_t cabinet2 = named(8, "Schrank B");
  change([&] {
    DB->setLinkValue(key, cabinet, "ct", "0");                  // nothing lies there: no stock row
    DB->link(key3, cabinet2, 4, 8);                             // key3 in two cabinets
    DB->setLinkValue(key2, cabinet, "ct", "");                  // only cabinet, no "ct": its "cnt"
  });
  TKeysAndHoldersOptions o;
  o.cabinet = cabinet;
  o.stockRows = true;
  auto t = make(o);
  EXPECT_EQ(col(*t, khKey), (std::vector<std::string>{"Neben", "Dritter"}));
  EXPECT_EQ(col(*t, khAction), (std::vector<std::string>{"-", "-"}));
  EXPECT_EQ(col(*t, khQuantity), (std::vector<std::string>{"5", "5"}));
  o.stockRows = false;
  EXPECT_EQ(make(o)->count(), 1);  // the header alone
}

TEST_F(KeysAndHoldersTest, ByHoldersTheHolderComesFirstAndEqualNamesStayApart) {
  hold(key, owAPerson, anna2, 1);
  hold(key2, owAPerson, person, 1);
  hold(key3, owAPerson, anna2, 1);
  hold(key, owAPerson, bert, 1);
  TKeysAndHoldersOptions o;
  o.byHolders = true;
  auto t = make(o);
  EXPECT_EQ(t->row(0)->getCellText(0), termHolder().text);
  EXPECT_EQ(t->row(0)->getCellText(4), termKey().text);
  // Anna (person) has the lower id: her group first, then the other Anna's two rows.
  EXPECT_EQ(col(*t, 4), (std::vector<std::string>{"Neben", "Haupt", "Dritter", "Haupt"}));
  EXPECT_EQ(col(*t, 0, true), (std::vector<std::string>{"Anna", "Anna", "~", "Bert"}));
  EXPECT_TRUE(t->row(2)->getCell(0)->bold);
  EXPECT_EQ(col(*t, 1, true)[2], "~");
}

// A master key opens every door of its locking system; the first door shown
// still depends on the holder's building, and a plain key keeps its own door.
TEST_F(KeysAndHoldersTest, FirstDoorFollowsTheHoldersBuilding) {
  int64_t doorA = 0, doorB = 0, doorC = 0, buildingA = 0, buildingB = 0;
  change([&] {
    buildingA = named(2, "Haus A");
    buildingB = named(2, "Haus B");
    doorA = named(3, "Tür A");
    doorB = named(3, "Tür B");
    doorC = named(3, "Tür C");
    for (int64_t d : {doorA, doorB}) DB->setValue(d, "ks", "3");
    DB->link(doorA, buildingA, 3, 2);
    DB->link(doorB, buildingB, 3, 2);
    DB->link(doorC, buildingA, 3, 2);
    DB->link(key, doorC, 4, 3);
    for (int64_t k : {key2, key3}) {
      DB->setValue(k, "kt", "5");
      DB->setValue(k, "ks", "3");
    }
    DB->link(person, buildingB, 5, 2);
    DB->link(bert, buildingA, 5, 2);
  });
  hold(key, owAPerson, person, 1);
  hold(key2, owAPerson, person, 1);
  hold(key2, owAPerson, bert, 1);
  hold(key3, owAPerson, person, 1);
  hold(key3, owAPerson, anna2, 1);  // no building: the first door that has one
  auto t = make();
  EXPECT_EQ(col(*t, khHolder), (std::vector<std::string>{"Anna", "Anna", "Bert", "Anna", "Anna"}));
  EXPECT_EQ(col(*t, khDoor), (std::vector<std::string>{"Tür C", "Tür B", "Tür A", "Tür B", "Tür A"}));
  EXPECT_EQ(col(*t, khBuilding), (std::vector<std::string>{"Haus A", "Haus B", "Haus A", "Haus B", "Haus A"}));
}

TEST_F(KeysAndHoldersTest, PlainWholeNumbers) {
  struct Case {
    const char *text;
    bool plain;
  } cases[] = {{"0", true}, {"7", true}, {"-12", true}, {"007", false}, {"-", false}, {"", false},
               {"1a", false}, {"1234567890", true}, {"12345678901", false}, {"-0", true}};
  for (const Case &c : cases) EXPECT_EQ(isPlainWholeNumber(c.text), c.plain) << c.text;
}

// A key the user may see, held by a person of a building hidden from him:
// the holding of that person is not listed, the others are.
TEST_F(KeysAndHoldersTest, HoldersTheUserMayNotSeeAreNotListed) {
  int64_t hiddenHouse = 0;
  change([&] {
    hiddenHouse = named(2, "Verwaltung");
    DB->link(bert, hiddenHouse, 5, 2);
    DB->link(key, named(3, "Eingang"), 4, 3);  // a key without doors is hidden by any building restriction
  });
  hold(key, owAPerson, person, 1);
  hold(key, owAPerson, bert, 1);
  hold(key, owLost, bert, 1);
  std::unique_ptr<TItemList> saved = std::move(userAuth->restrictedBuildings);
  userAuth->restrictedBuildings = std::make_unique<TItemList>();
  userAuth->restrictedBuildings->add(hiddenHouse);
  const std::vector<std::string> holders = col(*make(), khHolder);
  userAuth->restrictedBuildings = std::move(saved);
  EXPECT_EQ(holders, std::vector<std::string>{"Anna"});
  EXPECT_EQ(col(*make(), khHolder).size(), 3u);
}

// By holders, rows without a holder record (the stock in the chosen cabinet
// and defect copies) are different holders: a defect row that follows the
// stock rows starts a group of its own and shows its holder.
TEST_F(KeysAndHoldersTest, ByHoldersDefectRowsAfterStockRowsShowTheirHolder) {
  hold(key2, owDamaged, 0, 1);
  TKeysAndHoldersOptions o;
  o.byHolders = true;
  o.cabinet = cabinet;
  o.stockRows = true;
  auto t = make(o);
  ASSERT_EQ(col(*t, 7), (std::vector<std::string>{"-", "-", "-", "Defekt"}));
  const std::string defectHolder = t->row(4)->getCellText(0);
  EXPECT_FALSE(defectHolder.empty());
  EXPECT_EQ(col(*t, 0, true), (std::vector<std::string>{"", "~", "~", defectHolder}));
  EXPECT_TRUE(t->row(4)->getCell(0)->bold);
}

// An issue date past its month's end ("31.02.2026", accepted as typed) is no
// day of the calendar: the list shows it as stored, not as day 0
// (30.12.1899); a real date stays a date cell.
TEST_F(KeysAndHoldersTest, AnIssueDatePastItsMonthsEndShowsAsStored) {
  std::string guid;
  ASSERT_TRUE(changeHolderQuantity(guid, key, false, TOwnerRef{owAPerson, person}, 1, packDate(2026, 2, 31), 0, "",
                                   "", "", "", "", cabinet, ""));
  hold(key, owAPerson, bert, 1);
  auto t = make();
  std::map<std::string, const TTableCell *> issued;
  for (int32_t i = 1; i < t->count(); ++i) issued[t->row(i)->getCellText(khHolder)] = t->row(i)->getCell(khIssued);
  ASSERT_TRUE(issued.count("Anna") && issued.count("Bert"));
  EXPECT_EQ(issued["Anna"]->type, ctText);
  EXPECT_EQ(issued["Anna"]->getText(), isoDateTextToLocal("2026-02-31"));
  EXPECT_EQ(issued["Bert"]->type, ctDate);
}

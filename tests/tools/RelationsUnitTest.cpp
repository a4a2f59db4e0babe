/*
 * Builds small databases of doors, cylinders, keys and persons and checks how TRelationsList turns
 * their links into table rows. Each test writes its records through change(), lets collect()
 * gather the combinations, sets which field lists are visible, and then calls fill() for class 3,
 * so that doors lead. Sorting and cell texts are checked on the filled rows, so collect() must
 * come before fill(), and fill() before sortByColumn().
 */
#include "tools/RelationsUnit.h"

#include <algorithm>

#include "base/TableUnit.h"
#include "data/ListFieldsUnit.h"
#include "tests/tools/ToolsTestSupport.h"

namespace {

class RelationsTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    loadShippedFields();
    lists = makeRelationFieldLists();
  }
  void TearDown() override {
    resetFieldDefinitions();
    ToolsDataTest::TearDown();
  }
  // Holders written as the holder unit stores them: one copy each.
  static void hold(TMiniDB &db, int64_t key, const std::vector<int64_t> &persons) {
    // Entries are joined by semicolons with a quantity of 1 each: persons 12 and 15 give
    // "E12=1;E15=1". No persons give an empty text.
    std::string own;
    for (const int64_t p : persons) own += (own.empty() ? "" : ";") + std::string("E") + std::to_string(p) + "=1";
    db.setValue(key, "own", own);
  }
  // Returns a reference into lists, so setting visible on it changes what the next fill() is
  // given. cls must be the recordClass of one of the lists.
  TRelationFieldList &list(uint8_t cls) {
    return *std::find_if(lists.begin(), lists.end(), [&](const auto &l) { return l.recordClass == cls; });
  }
  std::vector<std::string> column(const TRelationsList &r, int32_t c) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < int32_t(r.rows.size()); ++i) out.push_back(r.cellText(c, i));
    return out;
  }
  std::vector<TRelationFieldList> lists;
};

TEST_F(RelationsTest, CombinationsAndUnplacedLast) {
  int64_t master = 0, lonely = 0;
  change([&](TMiniDB &db) {
    master = named(4, "Haupt");
    lonely = named(4, "Ohne alles");
    const int64_t anna = named(5, "Anna"), bert = named(5, "Bert");
    // Doors are made in the order C, A, B, and the holders below are given as Bert, Anna, so rows
    // left in creation order would fail the sorting checks.
    for (const char *name : {"Tür C", "Tür A", "Tür B"}) {
      const int64_t door = named(3, name);
      db.link(master, door, 4, 3);
      const int64_t cylinder = named(6, std::string("Z ") + name);
      db.link(door, cylinder, 3, 6);
    }
    hold(db, master, {bert, anna});
  });
  TRelationsList r;
  r.collect();
  ASSERT_EQ(r.relations.size(), 7u) << "3 doors x 2 holders, and the key alone";
  EXPECT_EQ(r.relations.back().key, lonely);
  EXPECT_NE(r.relations[0].cylinder, 0);

  list(5).visible = true;
  list(6).visible = true;
  r.fill(3, lists);
  // Doors lead: door, cylinder, key, person columns; doors by name.
  ASSERT_EQ(r.rows.size(), 7u);
  EXPECT_EQ(column(r, 0), (std::vector<std::string>{"Tür A", "Tür A", "Tür B", "Tür B", "Tür C", "Tür C", ""}));
  EXPECT_EQ(column(r, 2).back(), "Ohne alles") << "a key without doors comes after the door groups";
  // The persons' column sorts inside each door only.
  EXPECT_EQ(r.sortColumn, 1) << "the cylinders' first field";
  r.sortByColumn(3);
  EXPECT_EQ(column(r, 3), (std::vector<std::string>{"Anna", "Bert", "Anna", "Bert", "Anna", "Bert", ""}));
  r.sortByColumn(0);
  EXPECT_EQ(column(r, 0)[0], "Tür A") << "the first column never sorts";

  const auto table = r.toTable();
  EXPECT_EQ(table->dataRowCount(), 7);
  // Row 0 of the table is the heading, which dataRowCount() leaves out of its 7.
  EXPECT_EQ(table->row(0)->getCellText(0), "Tür");
}

// 50 keys open one door and are held by the same 20 persons: 1,000 rows with
// the same first cell, which differ only in the hidden key.
TEST_F(RelationsTest, DuplicatesInsideOneRun) {
  std::vector<int64_t> persons;
  change([&](TMiniDB &db) {
    const int64_t door = named(3, "Tor");
    for (int i = 0; i < 20; ++i) persons.push_back(named(5, "P" + std::to_string(100 - i)));
    for (int k = 0; k < 50; ++k) {
      const int64_t key = named(4, "K" + std::to_string(k));
      db.link(key, door, 4, 3);
      hold(db, key, persons);
    }
  });
  TRelationsList r;
  r.collect();
  ASSERT_EQ(r.relations.size(), 1000u);
  list(5).visible = true;
  list(6).visible = false;
  list(4).visible = false;
  r.fill(3, lists);

  // What comparing each row with every earlier row of its run keeps.
  std::vector<std::vector<std::string>> naive;
  // Only door and person are compared because the key and cylinder columns are hidden; the first
  // of equal rows stays.
  for (const TRelation &rel : r.relations) {
    std::string door, person;
    DB->getName(door, rel.door);
    DB->getName(person, rel.person);
    const std::vector<std::string> row{door, person};
    if (std::find(naive.begin(), naive.end(), row) == naive.end()) naive.push_back(row);
  }
  ASSERT_EQ(r.rows.size(), naive.size());
  EXPECT_EQ(r.rows.size(), 20u);
  r.sortByColumn(1);
  // The names run from P81 to P100 and sort as text: "1" comes before "8" and "9", so P100 is
  // first and P99 last.
  EXPECT_EQ(r.cellText(1, 0), "P100");
  EXPECT_EQ(r.cellText(1, 19), "P99");
}

}  // namespace

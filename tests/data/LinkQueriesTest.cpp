#include "data/LinkQueries.h"

#include "tests/data/CoreDataFixture.h"

namespace {

using V = std::vector<int64_t>;

// Two buildings; doors d1 (building 1), d2 (building 2), d3 (no building);
// cylinders c1 in d1, c2 in d2; groups g1 and g2 that list each other, g1
// holding c1 and g2 holding c2; key k1 in g1 with its own door d3; key k2
// with door d1 directly; a bunch holding k1 and k2.
class LinkQueriesTest : public CoreDataTest {
 protected:
  void SetUp() override {
    CoreDataTest::SetUp();
    b1 = make(2, {{"n", "Haus A"}});
    b2 = make(2, {{"n", "Haus B"}});
    d1 = make(3, {{"n", "T1"}});
    d2 = make(3, {{"n", "T2"}});
    d3 = make(3, {{"n", "T3"}});
    link(d1, 3, b1, 2);
    link(d2, 3, b2, 2);
    c1 = make(6, {{"n", "Z1"}});
    c2 = make(6, {{"n", "Z2"}});
    link(c1, 6, d1, 3);
    link(c2, 6, d2, 3);
    g1 = make(7, {{"n", "G1"}});
    g2 = make(7, {{"n", "G2"}});
    link(g1, 7, g2, 7);
    link(g1, 7, c1, 6);
    link(g2, 7, c2, 6);
    k1 = make(4, {{"n", "K1"}, {"kt", "2"}});
    k2 = make(4, {{"n", "K2"}, {"kt", "1"}});
    link(k1, 4, g1, 7);
    link(k1, 4, d3, 3);
    link(k2, 4, d1, 3);
    bunch = make(14, {{"n", "Bund"}});
    link(bunch, 14, k1, 4);
    link(bunch, 14, k2, 4);
  }
  int64_t b1, b2, d1, d2, d3, c1, c2, g1, g2, k1, k2, bunch;
};

TEST_F(LinkQueriesTest, DoorsOpenedByKeyFollowGroupsAndCycles) {
  EXPECT_EQ(ids(getCylindersOfItem(DB, k1, true, true).get()), (V{c1, c2}));
  EXPECT_EQ(ids(getCylindersOfItem(DB, g1, false, true).get()), V{c2});  // the walk never returns to g1
  EXPECT_EQ(ids(getCylindersOfItem(DB, k1, true, false).get()), V{});
  EXPECT_EQ(ids(getDoorsOpenedByKey(DB, k1).get()), (V{d3, d1, d2}));
  EXPECT_EQ(ids(getDoorsOpenedBy(DB, bunch).get()), (V{d3, d1, d2}));  // d1 once
  EXPECT_EQ(ids(getDoorsOfItem(DB, g2).get()), (V{d2, d1}));
  EXPECT_EQ(ids(getDoorsOfItem(DB, c1).get()), V{d1});
  EXPECT_EQ(ids(getDoorsOfItem(DB, d2).get()), V{d2});
  EXPECT_EQ(ids(getDoorsOfItem(DB, b1).get()), V{d1});
  EXPECT_EQ(ids(getDoorsOfItem(DB, make(8)).get()), V{});
  EXPECT_EQ(ids(getDoorsOpenedByKey(DB, 0).get()), V{});
}

TEST_F(LinkQueriesTest, MasterKeysOpenTheirWholeSystem) {
  const int64_t master = make(4, {{"n", "GHS"}, {"kt", "5"}, {"ks", "7"}});
  const int64_t notMaster = make(4, {{"n", "X"}, {"kt", "05"}, {"ks", "7"}});
  DB->setValue(d1, "ks", "7");
  DB->setValue(c2, "ks", "7");  // d2 belongs through its first cylinder
  const int64_t inactive = make(3, {{"ks", "7"}});
  DB->deactivateRecord(inactive);
  const int64_t padded = make(3, {{"ks", "07"}});  // read as the store reads numbers
  make(3, {{"ks", "17"}});
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(getMasterKeySystemId(DB, master), 7);
  EXPECT_EQ(getMasterKeySystemId(DB, notMaster), 0);
  EXPECT_EQ(getMasterKeySystemId(DB, k1), 0);
  EXPECT_EQ(ids(getDoorsOpenedByKey(DB, master).get()), (V{d1, d2, padded}));
  EXPECT_EQ(ids(getDoorsOpenedByKey(DB, notMaster).get()), V{});
}

TEST_F(LinkQueriesTest, KeysOfHolders) {
  const int64_t person = make(5, {{"n", "Meier"}});
  const int64_t k3 = make(4, {{"n", "K3"}});
  link(person, 5, k2, 4);
  link(person, 5, bunch, 14);
  EXPECT_EQ(ids(getKeysOfHolder(DB, person, false, false).get()), V{k2});
  EXPECT_EQ(ids(getKeysOfHolder(DB, person, true, false).get()), (V{k2, bunch}));
  EXPECT_EQ(ids(getKeysOfHolder(DB, person, true, true).get()), (V{k2, k1}));
  EXPECT_EQ(ids(getLinkedKeys(DB, bunch).get()), (V{k1, k2}));
  link(k3, 4, k1, 4);  // a copy link of another kind must not matter
  EXPECT_EQ(ids(getDaughterItems(DB, 0, true).get()), V{});
  DB->setParentId(k3, k1);
  EXPECT_EQ(ids(getDaughterItems(DB, k1, true).get()), (V{k3, k1}));
}

TEST_F(LinkQueriesTest, BuildingsOfHolderKeysAndMembership) {
  const int64_t noKeys = make(5, {{"n", "Ohne"}});
  const int64_t idle = make(5, {{"n", "Leer"}});
  const int64_t lonely = make(4, {{"n", "K9"}});
  link(idle, 5, lonely, 4);
  const int64_t person = make(5, {{"n", "Meier"}});
  link(person, 5, bunch, 14);
  EXPECT_EQ(getBuildingsOfHolderKeys(DB, noKeys), nullptr);
  auto empty = getBuildingsOfHolderKeys(DB, idle);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count(), 0);
  EXPECT_EQ(ids(getBuildingsOfHolderKeys(DB, person).get()), (V{b1, b2}));

  TItemList onlyB2;
  onlyB2.add(b2);
  TItemList none;
  EXPECT_TRUE(holderKeysReachBuildings(DB, person, &onlyB2));
  EXPECT_FALSE(holderKeysReachBuildings(DB, person, &none));
  EXPECT_FALSE(holderKeysReachBuildings(DB, person, nullptr));
  EXPECT_FALSE(holderKeysReachBuildings(DB, 0, &onlyB2));
  EXPECT_TRUE(isFirstBuildingInList(DB, d2, &onlyB2));
  EXPECT_FALSE(isFirstBuildingInList(DB, d1, &onlyB2));
  EXPECT_FALSE(isFirstBuildingInList(DB, d2, nullptr));

  struct Case {
    int64_t item, building;
    const TItemList *list;
    bool result;
  } cases[] = {
      {k1, 2147483647, nullptr, true},  // d3 has no building
      {k2, 2147483647, nullptr, false},
      {k2, b1, nullptr, true},
      {k2, b2, nullptr, false},
      {k2, b2, &onlyB2, false},
      {k1, 1, &onlyB2, true},          // through d2 in the list
      {person, 0, nullptr, true},      // the person itself has no building
      {lonely, 0, nullptr, false},     // a key with no doors
  };
  for (const Case &c : cases)
    EXPECT_EQ(isInBuildings(DB, c.item, c.building, c.list), c.result) << c.item << " " << c.building;
}

TEST_F(LinkQueriesTest, AddDoorsOfCylinderKeepsFirstOccurrences) {
  TItemList list;
  list.add(d1);
  list.add(d3);
  list.add(d3);
  addDoorsOfCylinder(DB, c1, &list);
  EXPECT_EQ(ids(&list), (V{d1, d3}));
}

}  // namespace

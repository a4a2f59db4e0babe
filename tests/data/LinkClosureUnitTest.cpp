/*
 * Checks the queries that walk links between records: group closures, keys that fit a door, keys
 * of a holder, the first door of a key, double locks, redundant links and the building filter.
 * Each test creates its own records by class number (2 building, 3 door, 4 key, 5 person, 6
 * cylinder, 7 group, 14 bunch), links them and compares the ids the query returns. The comparisons
 * are between vectors, so the order of the ids is part of what is expected. Representatives keep
 * door answers between calls, so their tests also change, reload, reopen and destroy the store
 * behind them.
 */
#include "data/LinkClosureUnit.h"

#include "base/SLUnit.h"
#include "data/LinkQueries.h"
#include "tests/data/CoreDataFixture.h"

namespace {

using V = std::vector<int64_t>;
using LinkClosureTest = CoreDataTest;

TEST_F(LinkClosureTest, GroupClosuresAndTheirKeys) {
  const int64_t a = make(7, {{"n", "A"}});
  const int64_t b = make(7, {{"n", "B"}});
  const int64_t c = make(7, {{"n", "C"}});
  link(a, 7, b, 7);
  link(b, 7, c, 7);
  const int64_t ka = make(4), kb = make(4), kc = make(4), shared = make(4);
  link(a, 7, ka, 4);
  link(b, 7, kb, 4);
  link(c, 7, kc, 4);
  link(a, 7, shared, 4);
  link(c, 7, shared, 4);

  // The links were made as a to b and b to c, yet b reports both neighbours: a group link is
  // followed from either end.
  EXPECT_EQ(ids(linkedGroupsOf(b).get()), (V{a, c}));
  TItemList visited;
  // The returned closure leaves out the group it starts from, while the visited list includes it.
  EXPECT_EQ(ids(groupClosure(a, &visited).get()), (V{b, c}));
  EXPECT_EQ(ids(&visited), (V{a, b, c}));
  // Keys come group by group in the order of the walk. The key shared by a and c is listed once,
  // at the place where a supplies it, and is not repeated when c is reached.
  EXPECT_EQ(ids(keysOfGroupClosure(a).get()), (V{ka, shared, kb, kc}));
  TItemList list;
  list.add(a);
  addLinkedGroupsClosure(&list);
  // This variant extends the caller's list in place, so the starting group stays at its front.
  EXPECT_EQ(ids(&list), (V{a, b, c}));

  // A change saved since the last walk is seen; so is one not saved yet.
  const int64_t d = make(7, {{"n", "D"}});
  const int64_t kd = make(4);
  link(c, 7, d, 7);
  link(d, 7, kd, 4);
  EXPECT_EQ(ids(groupClosure(a, nullptr).get()), (V{b, c, d}));
  EXPECT_EQ(ids(keysOfGroupClosure(a).get()), (V{ka, shared, kb, kc, kd}));
  DB->beginUpdate();
  DB->unlink(c, d, 7, 7);
  // The unlink is still inside the open update block here, so the walk has to read the current
  // links and not a result kept from the last save: kd disappears at once.
  EXPECT_EQ(ids(keysOfGroupClosure(a).get()), (V{ka, shared, kb, kc}));
  DB->endUpdate();
  EXPECT_EQ(ids(groupClosure(a, nullptr).get()), (V{b, c}));
}

TEST_F(LinkClosureTest, KeysFittingDoorsAndCylinders) {
  const int64_t master7 = make(4, {{"n", "GHS7"}, {"kt", "5"}, {"ks", "7"}});
  const int64_t master8 = make(4, {{"n", "GHS8"}, {"kt", "5"}, {"ks", "8"}});
  const int64_t plain = make(3, {{"n", "T1"}, {"ks", "7"}});
  const int64_t direct = make(4, {{"n", "K"}});
  link(plain, 3, direct, 4);
  EXPECT_EQ(ids(keysFittingItem(plain, false, false).get()), V{direct});
  // The first flag adds the master keys (kt 5) of the item's key system. The door carries ks 7, so
  // GHS7 joins the direct key and GHS8 does not.
  EXPECT_EQ(ids(keysFittingItem(plain, true, false).get()), (V{direct, master7}));

  const int64_t door = make(3, {{"n", "T2"}, {"ks", "7"}});
  const int64_t cylinder = make(6, {{"ks", "8"}});
  const int64_t group = make(7), subGroup = make(7);
  const int64_t kc = make(4), kg = make(4), ks = make(4);
  link(door, 3, cylinder, 6);
  link(cylinder, 6, kc, 4);
  link(cylinder, 6, group, 7);
  link(group, 7, kg, 4);
  link(group, 7, subGroup, 7);
  link(subGroup, 7, ks, 4);
  link(subGroup, 7, kc, 4);
  // kc hangs on the cylinder and also on the sub-group, but appears once. The cylinder's own keys
  // come first, then those of its group, then those of the sub-group.
  EXPECT_EQ(ids(keysOfCylinderWithGroups(cylinder).get()), (V{kc, kg, ks}));
  // With cylinders the door's own code no longer counts, the cylinders' do.
  EXPECT_EQ(ids(keysFittingItem(door, true, false).get()), (V{kc, kg, ks, master8}));

  const int64_t bunch = make(14);
  link(bunch, 14, kg, 4);
  link(bunch, 14, ks, 4);
  // The second flag appends the bunches that hold a fitting key. The bunch holds both kg and ks
  // and is still added once.
  EXPECT_EQ(ids(keysFittingItem(door, true, true).get()), (V{kc, kg, ks, master8, bunch}));
  EXPECT_EQ(ids(keysFittingItem(0, true, true).get()), V{});
  (void)master7;
}

TEST_F(LinkClosureTest, KeysOfHolders) {
  const int64_t person = make(5, {{"n", "Meier"}});
  const int64_t k10 = make(4, {{"n", "K10"}, {"kt", "1"}});
  const int64_t k2 = make(4, {{"n", "k2"}, {"ks", "3"}});
  const int64_t k1 = make(4, {{"n", "K1"}, {"kt", "x"}});
  const int64_t group = make(4, {{"n", "GS"}, {"kt", "2"}});
  const int64_t unnamed = make(4);
  const int64_t bunch = make(14, {{"n", "Bund"}});
  for (int64_t key : {group, k10, k2, k1, unnamed}) link(person, 5, key, 4);
  link(person, 5, bunch, 14);
  keysystemNames[3] = "Nord";

  int32_t count = 0;
  // The group key (kt 2) was linked first but is passed over. The result is the first single key
  // in link order, K10, not the first by name, which would be K1.
  EXPECT_EQ(singleKeyOfItem(person, count), k10);
  EXPECT_EQ(count, 2);  // three single keys, the count stops at 2
  // The bunch has no linked keys, and the count left at 2 by the previous call must be set back to
  // 0.
  EXPECT_EQ(singleKeyOfItem(bunch, count), 0);
  EXPECT_EQ(count, 0);

  EXPECT_EQ(ids(linkedKeysAndBunches(person).get()), (V{group, k10, k2, k1, unnamed, bunch}));
  // With this flag names of class 4 sort by their numbers, so k2 comes before K10; comparing
  // character by character would put K10 first. The expected text also shows that case is ignored
  // and that the unnamed key gives no line.
  naturalSortFlags[4] = 1;
  std::string text;
  keysOfItemText(text, person, true, true);
  EXPECT_EQ(text, "Bund\r\nGS\r\nK1\r\nk2 (Nord)\r\nK10");
  auto sorted = sortedKeysOfItem(person, false, false);
  // With both flags off the bunch is left out as well, which leaves GS, K1, k2 and K10. Index 3 is
  // therefore K10, and its object slot carries the record id.
  ASSERT_EQ(sorted->Count(), 4);
  EXPECT_EQ(reinterpret_cast<intptr_t>(sorted->Objects(3)), k10);
  const int64_t lone = make(5);
  link(lone, 5, k1, 4);
  keysOfItemText(text, lone, false, false);
  EXPECT_EQ(text, "K1");

  const int64_t nobody = make(5);
  EXPECT_EQ(examplePersonWithKeys(lone, false), lone);
  // A person without keys is replaced by one who has some, and so is the id 0 below.
  EXPECT_EQ(examplePersonWithKeys(nobody, false), person);
  EXPECT_EQ(examplePersonWithKeys(0, true), person);
}

TEST_F(LinkClosureTest, ExampleFallbacks) {
  const int64_t first = make(5), last = make(5);
  // Nobody holds a key in this test. Without the flag the answer is 0; with it the given person is
  // returned anyway, or the last person when the id is 0.
  EXPECT_EQ(examplePersonWithKeys(first, false), 0);
  EXPECT_EQ(examplePersonWithKeys(first, true), first);
  EXPECT_EQ(examplePersonWithKeys(0, true), last);
}

TEST_F(LinkClosureTest, LinkingKeysToCylindersByLockId) {
  const int64_t key = make(4, {{"ks", "5"}});
  const int64_t match = make(6, {{"ks", "5"}, {"k603", "A"}});
  make(6, {{"ks", "5"}, {"k603", "a"}});
  make(6, {{"ks", "6"}, {"k603", "A"}});
  const int64_t already = make(6, {{"ks", "5"}, {"k603", "A"}});
  link(key, 4, already, 6);
  // A cylinder must match in both key system and k603, and k603 is compared with case, so "a" and
  // the cylinder of system 6 drop out. The result counts the cylinder that was already linked, and
  // the list below shows that it is not linked twice.
  EXPECT_EQ(linkKeyToCylindersByLockId(key, "A"), 2);
  EXPECT_EQ(ids(getCylindersOfItem(DB, key, true, false).get()), (V{already, match}));
  EXPECT_EQ(linkKeyToCylindersByLockId(make(4), "A"), 0);  // no key system
}

TEST_F(LinkClosureTest, FirstDoorOfAKey) {
  const int64_t b1 = make(2, {{"n", "Haus 1"}}), b2 = make(2, {{"n", "Haus 2"}});
  const int64_t hidden = make(3, {{"n", "Verdeckt"}, {"nii", "2"}});
  const int64_t loose = make(3, {{"n", "Lose"}});
  const int64_t in1 = make(3, {{"n", "T1"}, {"romn", "101"}, {"rom", "Büro"}});
  const int64_t in2 = make(3, {{"n", "T2"}});
  link(hidden, 3, b1, 2);
  link(in1, 3, b1, 2);
  link(in2, 3, b2, 2);
  const int64_t key = make(4, {{"n", "K"}});
  for (int64_t door : {hidden, loose, in1, in2}) link(key, 4, door, 3);

  // With no preferred building the hidden door is skipped and the loose one, which has no
  // building, gives way to T1. A preferred building picks its own door, and one that has none of
  // the key's doors, as in the last case, falls back to T1.
  struct Case {
    int64_t preferred, door, building;
  } cases[] = {{0, in1, b1}, {b2, in2, b2}, {b1, in1, b1}, {make(2), in1, b1}};
  for (const Case &c : cases) {
    int64_t door = -1, building = -1;
    firstDoorOfKey(key, c.preferred, door, building);
    EXPECT_EQ(door, c.door) << c.preferred;
    EXPECT_EQ(building, c.building) << c.preferred;
  }
  const int64_t onlyLoose = make(4);
  link(onlyLoose, 4, loose, 3);
  int64_t door = -1, building = -1;
  firstDoorOfKey(onlyLoose, b1, door, building);
  // A door without a building is still returned when the key has nothing better, with building 0
  // even though b1 was preferred.
  EXPECT_EQ(door, loose);
  EXPECT_EQ(building, 0);
  const int64_t onlyHidden = make(4);
  link(onlyHidden, 4, hidden, 3);
  firstDoorOfKey(onlyHidden, 0, door, building);
  EXPECT_EQ(door, 0);
  // The text starts non-empty so that the check proves it is cleared when no door is found.
  std::string text = "x";
  firstDoorNameOfKey(text, onlyHidden, 0);
  EXPECT_EQ(text, "");

  // Through the key's representative, with persons in different buildings as reference.
  const int64_t p1 = make(5), p2 = make(5);
  link(p1, 5, b1, 2);
  link(p2, 5, b2, 2);
  firstDoorNameOfKey(text, key, p2);
  EXPECT_EQ(text, "T2");
  firstDoorNameOfKey(text, key, p1);
  EXPECT_EQ(text, "T1");
  firstDoorBuildingNameOfKey(text, key, p2);
  EXPECT_EQ(text, "Haus 2");
  std::string number, room;
  EXPECT_TRUE(firstDoorRoomOfKey(number, room, key, p1));
  EXPECT_EQ(number + "|" + room, "101|Büro");
  EXPECT_FALSE(firstDoorRoomOfKey(number, room, onlyHidden, p1));
  firstDoorNameOfKey(text, p1, 0);  // not a key
  EXPECT_EQ(text, "");
}

TEST_F(LinkClosureTest, RepresentativesFollowTheStore) {
  const int64_t b1 = make(2), b2 = make(2);
  const int64_t d1 = make(3, {{"n", "T1"}}), d2 = make(3, {{"n", "T2"}});
  link(d1, 3, b1, 2);
  link(d2, 3, b2, 2);
  const int64_t key = make(4);
  link(key, 4, d1, 3);
  link(key, 4, d2, 3);

  TDsRepresentative *rep = getDsRepresentative(allDsRepresentatives, DB, key);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->recordClass, 4);
  // A second request for the same store and key returns the same object, so a caller must not
  // treat it as a private copy.
  EXPECT_EQ(getDsRepresentative(allDsRepresentatives, DB, key), rep);
  EXPECT_EQ(TDsRepresentative::getFirstDoor(rep, 0), d1);

  // Another workstation takes d1 from the key; a reload of the store is enough.
  changeFromOtherWorkstation([&](TMiniDB &other) { other.unlink(key, d1, 4, 3); });
  EXPECT_EQ(TDsRepresentative::getFirstDoor(rep, 0), d1);  // not reloaded yet
  DB->reloadDB();
  EXPECT_EQ(TDsRepresentative::getFirstDoor(rep, 0), d2);
  EXPECT_EQ(TDsRepresentative::getFirstDoorBuilding(rep, 0), b2);

  // A second store of its own: once destroyed, its representative keeps its values.
  auto second = std::make_unique<TMiniDB>();
  ASSERT_TRUE(second->openDatabase(dataFolder, "Data", "Vaultra"));
  TDsRepresentative *own = getDsRepresentative(allDsRepresentatives, second.get(), key);
  // The store is part of what identifies a representative: the same key id in another store gets
  // an object of its own.
  ASSERT_NE(own, rep);
  EXPECT_EQ(TDsRepresentative::getFirstDoor(own, 0), d2);
  second.reset();
  // A representative can outlive its store. Its store pointer is then null, and it answers from
  // the values filled by the call before the reset.
  EXPECT_EQ(own->store, nullptr);
  EXPECT_EQ(TDsRepresentative::getFirstDoor(own, 0), d2);
  EXPECT_EQ(rep->store, DB);
  EXPECT_EQ(TDsRepresentative::getFirstDoor(nullptr, 0), 0);

  const int32_t before = allDsRepresentatives->count();
  delete own;  // leaves its list
  EXPECT_EQ(allDsRepresentatives->count(), before - 1);
  EXPECT_EQ(allDsRepresentatives->indexOf(rep), 0);
}

// A representative filled right after one opening must not answer for the
// next opening of the store: not for another tenant's database, whose ids
// mean other records, and not for the same file that another workstation
// changed while it was closed. Each opening starts the store's change
// counter again, so the counter alone cannot tell them apart.
TEST_F(LinkClosureTest, RepresentativesForgetWhatAnEarlierOpeningShowed) {
  // Data-A: building 1, door 2, key 3 opening door 2.
  // Data-B: door 1 in building 2, key 3 opening door 1 (id 2 is a building).
  auto prepare = [&](const std::string &name, bool doorFirst) {
    TMiniDB store;
    ASSERT_TRUE(store.openDatabase(dataFolder, name, "Vaultra"));
    // A new database numbers its records from 1 in order of creation. Swapping the first two
    // classes is what makes id 2 a door in Data-A and a building in Data-B, while the key is 3 in
    // both.
    const int64_t first = store.newRecord(doorFirst ? 3 : 2);
    const int64_t second = store.newRecord(doorFirst ? 2 : 3);
    const int64_t key = store.newRecord(4);
    const int64_t door = doorFirst ? first : second, building = doorFirst ? second : first;
    store.link(door, building, 3, 2);
    store.link(key, door, 4, 3);
    store.flushCacheAndSaveDB();
  };
  prepare("Data-A", false);
  prepare("Data-B", true);
  constexpr int64_t key = 3;
  struct Case {
    const char *what;
    std::string reopened;
    bool changedMeanwhile;
    int64_t door, building;
  } cases[] = {
      {"another tenant", "Data-B", false, 1, 2},
      {"the same tenant after a change", "Data-A", true, 0, 0},
  };
  // The case that changes Data-A has to stay last: it saves the file without the link, and a
  // further round would fail the check for door 2.
  for (const Case &c : cases) {
    DB->closeDatabase();
    ASSERT_TRUE(DB->openDatabase(dataFolder, "Data-A", "Vaultra"));
    TDsRepresentative *rep = getDsRepresentative(allDsRepresentatives, DB, key);
    // This call fills the representative from Data-A before the store is closed; without it there
    // would be no old answer to forget.
    ASSERT_EQ(TDsRepresentative::getFirstDoor(rep, 0), 2) << c.what;
    DB->closeDatabase();
    if (c.changedMeanwhile) {
      TMiniDB other;
      ASSERT_TRUE(other.openDatabase(dataFolder, "Data-A", "Vaultra"));
      int32_t token = 0;
      ASSERT_TRUE(other.lockDatabaseFile(nullptr, token));
      other.unlink(key, 2, 4, 3);
      other.flushCacheAndSaveDB();
      other.unlockDatabaseFile(token);
    }
    ASSERT_TRUE(DB->openDatabase(dataFolder, c.reopened, "Vaultra"));
    EXPECT_EQ(TDsRepresentative::getFirstDoor(rep, 0), c.door) << c.what;
    EXPECT_EQ(TDsRepresentative::getFirstDoorBuilding(rep, 0), c.building) << c.what;
    // Deleting it makes the next round start with a fresh representative, since a request for the
    // same store and key would return this one again.
    delete rep;
  }
}

TEST_F(LinkClosureTest, DoubleLocks) {
  const int64_t k1 = make(4), k2 = make(4), k3 = make(4);
  const int64_t doubleLock = make(67);
  for (int64_t key : {k1, k2}) {
    // Each call writes one direction only, so both are needed. The double lock files its keys
    // under 16 and not under their class 4, while the key files the double lock under 67.
    DB->addLinkedId(doubleLock, key, 16);
    DB->addLinkedId(key, doubleLock, 67);
  }
  DB->flushCacheAndSaveDB();
  const int64_t bunch = make(14);
  link(bunch, 14, k1, 4);
  link(bunch, 14, k2, 4);

  TItemList items;
  items.add(k1);
  items.add(k3);
  EXPECT_EQ(findDoubleLockConflict(&items, 0), 0);
  EXPECT_EQ(findDoubleLockConflict(&items, k1), 0);  // the same key twice is no conflict
  // The list holds k1, and the extra key k2 completes the pair.
  EXPECT_EQ(findDoubleLockConflict(&items, k2), doubleLock);
  TItemList onlyBunch;
  onlyBunch.add(bunch);
  // A bunch counts as the keys on it, so this one conflicts by itself.
  EXPECT_EQ(findDoubleLockConflict(&onlyBunch, 0), doubleLock);
  expandBunchesToKeys(&onlyBunch);
  EXPECT_EQ(ids(&onlyBunch), (V{bunch, k1, k2}));

  const int64_t person = make(5);
  link(person, 5, k1, 4);
  TItemList fresh;
  fresh.add(k3);
  EXPECT_EQ(findDoubleLockConflictForPerson(person, &fresh), 0);
  fresh.add(k2);
  // The conflict lies between a key the person already holds, k1, and a new one, k2; the new keys
  // alone contain no pair.
  EXPECT_EQ(findDoubleLockConflictForPerson(person, &fresh), doubleLock);
}

TEST_F(LinkClosureTest, RedundantLinks) {
  const int64_t d1 = make(3), d2 = make(3), d3 = make(3);
  const int64_t c1 = make(6), c3 = make(6);
  link(c1, 6, d1, 3);
  link(c3, 6, d3, 3);
  const int64_t key = make(4), group = make(7), sub = make(7);
  link(key, 4, c1, 6);
  link(key, 4, group, 7);
  link(group, 7, sub, 7);
  link(sub, 7, c3, 6);
  for (int64_t door : {d1, d2, d3}) link(key, 4, door, 3);
  // A direct door link is redundant when a cylinder already leads there: d1 through c1, and d3
  // through group, sub-group and c3. No cylinder leads to d2, so its link stays.
  EXPECT_EQ(removeRedundantKeyDoorLinks(key), 2);
  TItemList doors;
  DB->getLinkedIds(key, 3, &doors);
  EXPECT_EQ(ids(&doors), V{d2});
  EXPECT_FALSE(DB->isLinked(d1, 4, key));

  link(group, 7, c1, 6);
  link(group, 7, c3, 6);
  EXPECT_EQ(removeRedundantGroupCylinderLinks(group), 1);  // c3 comes through the sub-group
  EXPECT_EQ(ids(getCylindersOfItem(DB, group, true, false).get()), V{c1});
}

TEST_F(LinkClosureTest, CabinetsAndBuildingFilter) {
  const int64_t cabB = make(8, {{"n", "Schrank B"}});
  const int64_t cabA = make(8, {{"n", "Schrank A"}});
  const int64_t gone = make(8, {{"n", "Alt"}});
  DB->deactivateRecord(gone);
  const int64_t user = make(1);
  link(user, 1, cabB, 8);
  auto all = makeCabinetList(0);
  // The id 0 lists the active cabinets of all users by name, without the deactivated one; a user
  // id narrows the list to the cabinets linked to that user.
  EXPECT_EQ(all->CommaText(), "\"Schrank A\",\"Schrank B\"");
  EXPECT_EQ(reinterpret_cast<intptr_t>(all->Objects(0)), cabA);
  EXPECT_EQ(makeCabinetList(user)->CommaText(), "\"Schrank B\"");

  const int64_t open = make(2), closed = make(2);
  userAuth->restrictedBuildings->add(closed);
  const int64_t doorOpen = make(3), doorClosed = make(3), doorNone = make(3);
  link(doorOpen, 3, open, 2);
  link(doorClosed, 3, closed, 2);
  const int64_t personClosed = make(5), personNone = make(5);
  link(personClosed, 5, closed, 2);
  const int64_t keyClosed = make(4), keyMixed = make(4), keyNoDoors = make(4);
  link(keyClosed, 4, doorClosed, 3);
  link(keyMixed, 4, doorClosed, 3);
  link(keyMixed, 4, doorNone, 3);
  const int64_t cylinderNoDoors = make(6), cylinderClosed = make(6);
  link(cylinderClosed, 6, doorClosed, 3);
  // A key is visible as soon as one of its doors is, so keyMixed passes through doorNone. Without
  // doors the classes differ: such a key is hidden, such a cylinder is shown. Doors and persons
  // without a building stay visible, and so does the cabinet.
  struct Case {
    int64_t id;
    bool visible;
  } cases[] = {{open, true},           {closed, false},        {doorOpen, true},          {doorClosed, false},
               {doorNone, true},       {personClosed, false},  {personNone, true},        {keyClosed, false},
               {keyMixed, true},       {keyNoDoors, false},    {cylinderNoDoors, true},   {cylinderClosed, false},
               {cabA, true}};
  for (const Case &c : cases) EXPECT_EQ(itemInBuildingFilter(c.id), c.visible) << c.id;
}

}  // namespace

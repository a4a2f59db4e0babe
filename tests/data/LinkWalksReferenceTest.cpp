// The link walks, visibility checks, stock counts and due holdings compared
// with plain reference walks over random stores: the references below follow
// the link lists one by one, without the indexes, caches and hash sets the
// units use, and the stores mix in what the units meet in real data (keys in
// several groups, cycles among groups, master keys, records deactivated while
// still linked, holdings lost or defective).

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "base/BasicsUnit.h"
#include "data/HolderUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LinkQueries.h"
#include "data/StockCountUnit.h"
#include "tests/data/CoreDataFixture.h"

namespace {

using V = std::vector<int64_t>;

// Copies the link list as the store holds it. Nothing is sorted or dropped, because the tests
// compare whole vectors and so check the order too; callers that want unique ids use dedup or
// addUnique.
V linked(int64_t id, uint8_t n) {
  TItemList list;
  DB->getLinkedIds(id, n, &list);
  return V(list.begin(), list.end());
}

// Keeps the first occurrence in its place and ignores later ones. The linear search is slow but
// leaves the order untouched, which a set would not.
void addUnique(V &list, int64_t id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

// For example {4, 7, 4} becomes {4, 7}.
V dedup(const V &list) {
  V out;
  for (int64_t id : list) addUnique(out, id);
  return out;
}

std::string value(int64_t id, const char *key) {
  std::string text;
  DB->getValue(text, id, key);
  return text;
}

// Gives 0 for "no code", which covers an empty text, a sign, a letter, a blank and "0" itself.
// Leading zeros are read through, so "02" equals 2 while "x" is 0. The limit of nine digits keeps
// std::stoll from throwing on overflow.
int64_t positiveCode(int64_t id) {
  const std::string text = value(id, "ks");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return 0;
  return std::stoll(text);
}

// Sorting makes the result independent of the order in which the store lists a class.
// refMasterKeyOf relies on it: its first match is the active key with the lowest id.
V activeOfClass(uint8_t recordClass) {
  TItemList list;
  DB->getIdsOfClass(recordClass, &list);
  V out;
  for (int64_t id : list)
    if (DB->isActive(id)) out.push_back(id);
  std::sort(out.begin(), out.end());
  return out;
}

// ---- reference walks -------------------------------------------------------------------------------

V refCylinders(int64_t item, bool direct, bool viaGroups) {
  // Direct cylinders lead the result. Without group walking they are returned as stored,
  // duplicates included.
  V result = direct ? linked(item, 6) : V();
  if (!viaGroups) return result;
  // The start item counts as visited, so a cycle back to it ends there. With g1 and g2 listing
  // each other, refCylinders(g1, false, true) gives the cylinders of g2 only, since g1 is not
  // walked again.
  std::set<int64_t> visited = {item};
  // Depth first: a group adds its own cylinders before those of its subgroups. It is marked on
  // entry, so a cycle among groups cannot recurse without end.
  std::function<void(int64_t)> walk = [&](int64_t group) {
    visited.insert(group);
    for (int64_t c : linked(group, 6)) addUnique(result, c);
    for (int64_t sub : linked(group, 7))
      if (!visited.count(sub)) walk(sub);
  };
  // Duplicates among the direct cylinders are removed only when at least one group was walked. A
  // key with no groups therefore keeps its list exactly as stored, and the comparison depends on
  // that difference.
  bool any = false;
  for (int64_t g : linked(item, 7))
    if (!visited.count(g)) {
      walk(g);
      any = true;
    }
  return any ? dedup(result) : result;
}

// Collects active doors in ascending id order. The door's own code is tried first, then the code
// of its first cylinder; further cylinders do not count. A door with code 1 whose first cylinder
// has code 2 is thus found for system 1 and for system 2.
V refDoorsOfSystem(int64_t code) {
  V doors;
  for (int64_t door : activeOfClass(3)) {
    if (positiveCode(door) == code) {
      doors.push_back(door);
      continue;
    }
    const V cylinders = linked(door, 6);
    if (!cylinders.empty() && positiveCode(cylinders[0]) == code) doors.push_back(door);
  }
  return doors;
}

// The type is compared as text, so "05" is no master key although it reads as the number 5. A key
// of type "5" whose code reads as 0 also gives 0 and is then handled as an ordinary key.
int64_t refMasterCode(int64_t key) { return value(key, "kt") == "5" ? positiveCode(key) : 0; }

// A master key with a code opens the doors of its system and nothing else: its own door, cylinder
// and group links are not looked at.
V refDoorsOfKey(int64_t key) {
  if (const int64_t code = refMasterCode(key)) return refDoorsOfSystem(code);
  V doors = linked(key, 3);
  const V cylinders = refCylinders(key, true, true);
  // Without cylinders the door list stays as stored; duplicates are removed only once cylinders
  // contribute. Directly linked doors keep their place ahead of those reached through cylinders.
  if (cylinders.empty()) return doors;
  doors = dedup(doors);
  for (int64_t c : cylinders)
    for (int64_t d : linked(c, 3)) addUnique(doors, d);
  return doors;
}

// Doors appear in the order of the bunch's keys, and a door opened by two of them stays where the
// first one put it.
V refDoorsOfBunch(int64_t bunch) {
  V doors;
  for (int64_t key : linked(bunch, 4))
    for (int64_t d : refDoorsOfKey(key)) addUnique(doors, d);
  return doors;
}

// Chooses the walk by record class. Persons fall into the default and have no doors here, so the
// membership test below treats them separately.
V refDoorsOfItem(int64_t item) {
  switch (DB->getRecordClass(item)) {
    case 2:
    case 6: return linked(item, 3);
    case 3: return V{item};
    case 4: return refDoorsOfKey(item);
    // The group's own cylinders come first because direct is true; those of its subgroups follow.
    case 7: {
      V doors;
      for (int64_t c : refCylinders(item, true, true))
        for (int64_t d : linked(c, 3)) addUnique(doors, d);
      return doors;
    }
    case 14: return refDoorsOfBunch(item);
    default: return V();
  }
}

// Groups whose "l7" holds the group, other than itself, ascending.
V refLinkedGroups(int64_t group) {
  // Searches the links backwards by reading the list of each group. There is no check for active
  // records, so a deactivated group that still lists this one is included.
  TItemList all;
  DB->getIdsOfClass(7, &all);
  V out;
  for (int64_t g : all) {
    if (g == group) continue;
    const V l = linked(g, 7);
    if (std::find(l.begin(), l.end(), group) != l.end()) out.push_back(g);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Climbs from a group to the groups that list it, then to those listing them, the opposite
// direction to refCylinders. If g2 lists g1 and g3 lists g2, the closure of g1 is g2, g3, and its
// keys are those of g1, then g2, then g3.
V refKeysOfGroupClosure(int64_t group) {
  std::set<int64_t> visited;
  V closure;
  std::function<void(int64_t)> walk = [&](int64_t g) {
    visited.insert(g);
    for (int64_t other : refLinkedGroups(g))
      if (!visited.count(other)) {
        // Recorded before descending, so the closure is in the order of discovery. That order
        // decides where the keys of a group land in the result.
        closure.push_back(other);
        walk(other);
      }
  };
  walk(group);
  V keys = dedup(linked(group, 4));
  for (int64_t g : closure)
    for (int64_t k : linked(g, 4)) addUnique(keys, k);
  return keys;
}

int64_t refMasterKeyOf(int64_t code) {
  // Code 0 means no system. Without this return, a type "5" key with an empty or unreadable code
  // would be taken as the master key of items that have no code either.
  if (code == 0) return 0;
  for (int64_t key : activeOfClass(4))
    if (value(key, "kt") == "5" && positiveCode(key) == code) return key;
  return 0;
}

// Order of the result: keys linked to the item itself, then for each cylinder its direct keys, the
// keys of its groups' closures and its master key, and bunches at the very end.
V refKeysFitting(int64_t item, bool withMasterKeys, bool withBunches) {
  V keys = linked(item, 4);
  const V cylinders = linked(item, 6);
  keys = dedup(keys);
  // The item's own code is asked only if it lists no cylinders. Otherwise the codes of the
  // cylinders decide, one by one, in the loop below.
  if (withMasterKeys && cylinders.empty())
    if (const int64_t master = refMasterKeyOf(positiveCode(item))) addUnique(keys, master);
  for (int64_t c : cylinders) {
    for (int64_t k : linked(c, 4)) addUnique(keys, k);
    for (int64_t g : linked(c, 7))
      for (int64_t k : refKeysOfGroupClosure(g)) addUnique(keys, k);
    if (withMasterKeys)
      if (const int64_t master = refMasterKeyOf(positiveCode(c))) addUnique(keys, master);
  }
  if (withBunches) {
    // The copy is needed because addUnique appends to keys, which could invalidate the iterators
    // of a loop running over keys itself. It also means the bunches just added are not searched in
    // turn.
    const V present = keys;
    for (int64_t k : present)
      for (int64_t b : linked(k, 14)) addUnique(keys, b);
  }
  return keys;
}

// hidden holds the buildings the user may not see. Only the first linked building of a door or
// person counts, and having none makes the record visible.
bool refInBuildingFilter(int64_t id, const std::set<int64_t> &hidden) {
  switch (DB->getRecordClass(id)) {
    case 2: return !hidden.count(id);
    case 3:
    case 5: {
      const V b = linked(id, 2);
      return b.empty() || !hidden.count(b[0]);
    }
    case 4:
    case 6: {
      // One door outside the hidden buildings is enough to show the key or cylinder. With no doors
      // the two classes differ: the cylinder is visible and the key is not.
      const V doors = refDoorsOfItem(id);
      if (doors.empty()) return DB->getRecordClass(id) == 6;
      for (int64_t d : doors) {
        const V b = linked(d, 2);
        if (b.empty() || !hidden.count(b[0])) return true;
      }
      return false;
    }
    default: return true;
  }
}

// Sums the quantities of entries shaped like "<letter><holder>=<quantity>|<date>;". For
// "D12=2|2026-01-03;E9=1|2026-01-05;" the result is 3, provided both letters lie in the accepted
// range.
int32_t refCopiesOut(const std::string &own) {
  int32_t n = 0;
  size_t start = 0;
  while (start < own.size()) {
    size_t end = own.find(';', start);
    if (end == std::string::npos) end = own.size();
    const std::string entry = own.substr(start, end - start);
    // Moved on before the checks, so that an entry skipped by continue cannot be read again
    // endlessly.
    start = end + 1;
    const size_t eq = entry.find('=');
    // The '=' must stand at index 2 or later, which leaves room for the type letter and at least
    // one character of the holder id.
    if (entry.empty() || eq == std::string::npos || eq < 2) continue;
    const int type = entry[0] - 'A';
    if (type < owAPerson || type > owBunch) continue;
    // The quantity ends at the first '|' after the '='. If there is none, the computed length is
    // huge and substr stops at the end of the entry. Text other than digits adds nothing.
    const std::string quantity = entry.substr(eq + 1, entry.find('|', eq) - eq - 1);
    if (!quantity.empty() && quantity.find_first_not_of("0123456789") == std::string::npos) n += std::stoi(quantity);
  }
  return n;
}

// ---- random stores ---------------------------------------------------------------------------------

struct TRandomStore {
  // Ids by kind in order of creation; the tests use them to walk over what build made.
  V buildings, doors, cylinders, groups, keys, bunches, persons;
};

class LinkWalksReferenceTest : public CoreDataTest {
 protected:
  // Fills the open store from one seed. All choices come from a single generator in program order,
  // so inserting or moving a draw changes everything after it and turns each seed into a different
  // store.
  TRandomStore build(uint32_t seed) {
    std::mt19937 rnd(seed);
    auto chance = [&](int percent) { return static_cast<int>(rnd() % 100) < percent; };
    // Divides by the list size, so the list must not be empty. This is why the records linked to
    // are created before the records that pick them.
    auto pick = [&](const V &list) { return list[rnd() % list.size()]; };
    TRandomStore s;
    DB->beginUpdate();
    auto make = [&](uint8_t recordClass, V &into) {
      const int64_t id = DB->newRecord(recordClass);
      DB->setValue(id, "n", std::to_string(recordClass) + "-" + std::to_string(into.size()));
      into.push_back(id);
      return id;
    };
    // "02" must count as system 2, while "", "0" and "x" name no system. In the types below "5"
    // stands twice, so two draws in seven give a master key, and "05" checks that the type is
    // compared as text.
    const char *codes[] = {"", "1", "2", "3", "0", "02", "x"};
    const char *types[] = {"", "1", "2", "5", "5", "05", "3"};
    for (int i = 0; i < 3; ++i) make(2, s.buildings);
    for (int i = 0; i < 10; ++i) {
      const int64_t d = make(3, s.doors);
      // Roughly a fifth of the doors stay without a building, which the "without building" query
      // and the visibility rule need.
      if (chance(80)) DB->link(d, pick(s.buildings), 3, 2);
      if (chance(30)) DB->setValue(d, "ks", codes[rnd() % 7]);
    }
    for (int i = 0; i < 7; ++i) {
      const int64_t c = make(6, s.cylinders);
      DB->setValue(c, "ks", codes[rnd() % 7]);
      // Draws zero to two links, and the same door may be picked twice.
      for (int n = static_cast<int>(rnd() % 3); n > 0; --n) DB->link(c, pick(s.doors), 6, 3);
      // Sets one of the two count fields or neither, so the stock test meets both sources and the
      // fallback of one piece.
      if (chance(40)) DB->setValue(c, chance(50) ? "total" : "ccnt", std::to_string(rnd() % 6));
    }
    for (int i = 0; i < 6; ++i) {
      const int64_t g = make(7, s.groups);
      for (int n = static_cast<int>(rnd() % 3); n > 0; --n) DB->link(g, pick(s.cylinders), 7, 6);
    }
    for (int n = 0; n < 6; ++n) {
      // Self links are left out, but a link from a to b and a later one from b to a can form a
      // cycle.
      const int64_t a = pick(s.groups), b = pick(s.groups);
      if (a != b) DB->link(a, b, 7, 7);
    }
    for (int i = 0; i < 10; ++i) {
      const int64_t k = make(4, s.keys);
      DB->setValue(k, "kt", types[rnd() % 7]);
      DB->setValue(k, "ks", codes[rnd() % 7]);
      for (int n = static_cast<int>(rnd() % 3); n > 0; --n) DB->link(k, pick(s.groups), 4, 7);
      if (chance(40)) DB->link(k, pick(s.cylinders), 4, 6);
      if (chance(40)) DB->link(k, pick(s.doors), 4, 3);
    }
    for (int i = 0; i < 3; ++i) {
      const int64_t b = make(14, s.bunches);
      for (int n = static_cast<int>(rnd() % 4); n > 0; --n) DB->link(b, pick(s.keys), 14, 4);
    }
    for (int i = 0; i < 4; ++i) {
      const int64_t p = make(5, s.persons);
      if (chance(60)) DB->link(p, pick(s.buildings), 5, 2);
      for (int n = static_cast<int>(rnd() % 3); n > 0; --n) DB->link(p, pick(s.keys), 5, 4);
      if (chance(40)) DB->link(p, pick(s.bunches), 5, 14);
    }
    // Records deactivated while still linked.
    for (const V *list : {&s.doors, &s.cylinders, &s.keys, &s.groups})
      if (chance(60)) DB->deactivateRecord(pick(*list));
    DB->endUpdate();
    DB->flushCacheAndSaveDB();
    return s;
  }
};

// Compares whole vectors, so a unit that finds the right ids in another order fails too. The seed
// in the trace is enough to rebuild a failing store.
TEST_F(LinkWalksReferenceTest, DoorsCylindersAndFittingKeysMatchPlainWalks) {
  for (uint32_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TRandomStore s = build(seed);
    for (int64_t key : s.keys) {
      EXPECT_EQ(ids(getCylindersOfItem(DB, key, true, true).get()), refCylinders(key, true, true)) << key;
      EXPECT_EQ(ids(getDoorsOpenedByKey(DB, key).get()), refDoorsOfKey(key)) << key;
    }
    for (int64_t group : s.groups) {
      EXPECT_EQ(ids(getCylindersOfItem(DB, group, false, true).get()), refCylinders(group, false, true)) << group;
      EXPECT_EQ(ids(getDoorsOfItem(DB, group).get()), refDoorsOfItem(group)) << group;
      EXPECT_EQ(ids(linkedGroupsOf(group).get()), refLinkedGroups(group)) << group;
      EXPECT_EQ(ids(keysOfGroupClosure(group).get()), refKeysOfGroupClosure(group)) << group;
    }
    for (int64_t bunch : s.bunches) EXPECT_EQ(ids(getDoorsOpenedBy(DB, bunch).get()), refDoorsOfBunch(bunch));
    // flags runs from 0 to 3: bit 0 asks for master keys and bit 1 for bunches, so 3 asks for
    // both.
    for (const V *list : {&s.doors, &s.cylinders})
      for (int64_t item : *list)
        for (int flags = 0; flags < 4; ++flags)
          EXPECT_EQ(ids(keysFittingItem(item, flags & 1, flags & 2).get()), refKeysFitting(item, flags & 1, flags & 2))
              << item << " flags " << flags;
    // Membership of every kind of record in a building, in a list of
    // buildings, and "without building" (2147483647).
    for (const V *list : {&s.doors, &s.cylinders, &s.keys, &s.groups, &s.bunches, &s.persons, &s.buildings})
      for (int64_t item : *list) {
        // A person belongs to a building by its own link, so it is its own candidate. Other
        // records belong through the doors they lead to.
        const V candidates = DB->getRecordClass(item) == 5 ? V{item} : refDoorsOfItem(item);
        V firstBuildings;
        for (int64_t c : candidates) {
          const V b = linked(c, 2);
          // 0 marks a candidate without a building. The query with 2147483647 is therefore
          // compared with holds(0).
          firstBuildings.push_back(b.empty() ? 0 : b[0]);
        }
        auto holds = [&](int64_t b) {
          return std::find(firstBuildings.begin(), firstBuildings.end(), b) != firstBuildings.end();
        };
        // The list leaves out building 0, which is passed as the single building, so the last
        // check expects the union of both arguments.
        TItemList two;
        two.add(s.buildings[1]);
        two.add(s.buildings[2]);
        EXPECT_EQ(isInBuildings(DB, item, s.buildings[0], nullptr), holds(s.buildings[0])) << item;
        EXPECT_EQ(isInBuildings(DB, item, 2147483647, nullptr), holds(0)) << item;
        EXPECT_EQ(isInBuildings(DB, item, s.buildings[0], &two),
                  holds(s.buildings[0]) || holds(s.buildings[1]) || holds(s.buildings[2]))
            << item;
      }
    for (int64_t person : s.persons) {
      V buildings;
      V keys = linked(person, 4);
      // Directly held keys come before those on bunches. The order matters because buildings are
      // listed as they are first reached.
      for (int64_t bunch : linked(person, 14))
        for (int64_t k : linked(bunch, 4)) addUnique(keys, k);
      for (int64_t k : keys)
        for (int64_t d : refDoorsOfKey(k)) {
          const V b = linked(d, 2);
          if (!b.empty()) addUnique(buildings, b[0]);
        }
      auto reached = getBuildingsOfHolderKeys(DB, person);
      // No keys at all is answered with a null pointer, whereas keys that reach no building give
      // an empty list.
      if (keys.empty()) EXPECT_EQ(reached, nullptr);
      else EXPECT_EQ(ids(reached.get()), buildings);
    }
    // The next round gets a store under a name not yet used in this loop, so records of one seed
    // do not mix with those of the next. The first round works in the store opened by the fixture.
    DB->closeDatabase();
    ASSERT_TRUE(DB->openDatabase(dataFolder, "Data" + std::to_string(seed), "Vaultra"));
  }
}

TEST_F(LinkWalksReferenceTest, VisibilityUnderBuildingRestrictionMatchesPlainWalks) {
  for (uint32_t seed = 101; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TRandomStore s = build(seed);
    // The hidden building changes with the seed: 101 % 3 is 2, so the first round hides the third
    // building.
    const std::set<int64_t> hidden = {s.buildings[seed % 3]};
    // Ids belong to the store of this round, so the restriction is emptied before the new id goes
    // in and again before the store is closed.
    userAuth->restrictedBuildings->clear();
    userAuth->restrictedBuildings->add(*hidden.begin());
    for (const V *list : {&s.buildings, &s.doors, &s.cylinders, &s.keys, &s.persons, &s.groups})
      for (int64_t id : *list) {
        EXPECT_EQ(itemInBuildingFilter(id), refInBuildingFilter(id, hidden)) << id;
        EXPECT_EQ(recordVisibleToUser(id), refInBuildingFilter(id, hidden)) << id;
      }
    userAuth->restrictedBuildings->clear();
    DB->closeDatabase();
    ASSERT_TRUE(DB->openDatabase(dataFolder, "Data" + std::to_string(seed), "Vaultra"));
  }
}

// Writes random holder lists over the random stores, then derives the stock by hand from the piece
// count, the linked doors and the copies handed out.
TEST_F(LinkWalksReferenceTest, CylinderStockMatchesItsPiecesDoorsAndHoldings) {
  for (uint32_t seed = 201; seed <= 210; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const TRandomStore s = build(seed);
    std::mt19937 rnd(seed);
    DB->beginUpdate();
    for (int64_t c : s.cylinders) {
      std::string own;
      for (int n = static_cast<int>(rnd() % 4); n > 0; --n) {
        // 'A' + 2 + 0..5 gives the letters C to H. The holder is a person whatever the letter
        // says, because the reference count goes by the letter and the quantity alone.
        const char state = static_cast<char>('A' + 2 + rnd() % 6);  // stores, persons, lost, defect, bunch
        own += std::string(1, state) + std::to_string(s.persons[rnd() % s.persons.size()]) + "=" +
               std::to_string(rnd() % 3) + "|2026-01-0" + std::to_string(1 + rnd() % 9) + ";";
      }
      DB->setValue(c, "own", own);
    }
    DB->endUpdate();
    for (int64_t c : s.cylinders) {
      // "total" wins over "ccnt", and a cylinder with neither counts as one piece.
      std::string total = value(c, "total");
      if (total.empty()) total = value(c, "ccnt");
      const int32_t pieces = total.empty() ? 1 : std::stoi(total);
      // Each linked door uses up one piece, as does each copy out. With 2 pieces, 1 door and 3
      // copies out the result is -2: the unclamped calls must return -2 and the clamped one 0.
      const int32_t expected =
          pieces - static_cast<int32_t>(linked(c, 3).size()) - refCopiesOut(value(c, "own"));
      EXPECT_EQ(countCopiesOut(c), refCopiesOut(value(c, "own"))) << c;
      EXPECT_EQ(cylinderStockCount(c, false), expected) << c;
      EXPECT_EQ(cylinderStockCount(c, true), std::max(expected, 0)) << c;
      EXPECT_EQ(stockCount(c, 0), expected) << c;
    }
    DB->closeDatabase();
    ASSERT_TRUE(DB->openDatabase(dataFolder, "Data" + std::to_string(seed), "Vaultra"));
  }
}

// Reads the holder lists entry by entry and expects getDueHoldings to return the same entries in
// the same order, for three dates and four department filters.
TEST_F(LinkWalksReferenceTest, DueHoldingsMatchAPlainReadingOfTheHolderLists) {
  std::mt19937 rnd(77);
  // Spellings differ in case, also in the umlaut, because the filter compares through upperStr.
  // Repeated empty texts in the next two lists make missing dates more frequent.
  const char *departments[] = {"", "Küche", "KÜCHE", "küche ", "Technik", "technik"};
  const char *leaving[] = {"", "", "2026-03-01", "2026-09-30", "2026-06-15"};
  const char *deadlines[] = {"", "", "2026-01-31", "2026-06-15", "2026-06-16", "2027-01-01", "bald"};
  V persons, items;
  DB->beginUpdate();
  for (int i = 0; i < 12; ++i) {
    const int64_t p = DB->newRecord(5);
    DB->setValue(p, "n", "P" + std::to_string(i));
    DB->setValue(p, "Abt", departments[rnd() % 6]);
    DB->setValue(p, "Out", leaving[rnd() % 5]);
    persons.push_back(p);
  }
  const int64_t cabinet = DB->newRecord(8);
  for (int i = 0; i < 30; ++i) {
    const int64_t item = DB->newRecord(i % 3 == 0 ? 14 : 4);
    std::string own;
    for (int n = int(rnd() % 4); n > 0; --n) {
      const int type = 2 + int(rnd() % 6);  // stores, persons, lost, defect, bunch
      // Storage entries point to the cabinet and all others to a person, so holders with and
      // without a department and leaving date occur.
      const int64_t holder = type == owAStorage || type == owStandardStorage ? cabinet : persons[rnd() % persons.size()];
      own += std::string(1, char('A' + type)) + std::to_string(holder) + "=1|2026-01-01|" + deadlines[rnd() % 7] + ";";
    }
    DB->setValue(item, "own", own);
    if (rnd() % 5 == 0) DB->deactivateRecord(item);
    items.push_back(item);
  }
  DB->endUpdate();
  DB->flushCacheAndSaveDB();
  struct TDue {
    int64_t item, holder;
    std::string deadline;
    bool operator==(const TDue &) const = default;
  };
  for (const TPackedDate limit : {packDate(2026, 6, 15), packDate(2026, 1, 1), packDate(2027, 12, 31)})
    for (const std::string department : {"", "küche", "TECHNIK", "Verwaltung"}) {
      SCOPED_TRACE(packedDateToIsoStr(limit) + " " + department);
      std::vector<TDue> expected;
      // Keys come before bunches, and within a class the order of creation holds, followed by the
      // order of entries in "own".
      for (const uint8_t recordClass : {uint8_t(4), uint8_t(14)})
        for (int64_t item : items) {
          if (DB->getRecordClass(item) != recordClass || !DB->isActive(item)) continue;
          const std::string own = value(item, "own");
          size_t start = 0;
          while (start < own.size()) {
            size_t end = own.find(';', start);
            if (end == std::string::npos) end = own.size();
            const std::string entry = own.substr(start, end - start);
            // Set before any continue below; otherwise an entry dropped by the department filter
            // would be read forever.
            start = end + 1;
            if (entry.empty()) continue;
            const int type = entry[0] - 'A';
            const size_t eq = entry.find('=');
            const int64_t holder = std::stoll(entry.substr(1, eq - 1));
            // The deadline is the third part, after the second '|'. In
            // "D7=1|2026-01-01|2026-06-15;" that is 2026-06-15.
            const size_t second = entry.find('|', entry.find('|') + 1);
            const std::string deadline = entry.substr(second + 1);
            bool due = false;
            if (DB->getRecordClass(holder) == 5) {
              // Applies only where the holder is a person, so storage entries pass any department
              // filter.
              if (!department.empty() && upperStr(value(holder, "Abt")) != upperStr(department)) continue;
              const std::string out = value(holder, "Out");
              // ISO dates sort as text in calendar order. The leaving day itself already counts,
              // and a lost item does not become due because its holder leaves.
              if (type != owLost && !out.empty() && packedDateToIsoStr(limit) >= out) due = true;
            }
            // The deadline day is included: with the limit 2026-06-15, a deadline of that day is
            // due and 2026-06-16 is not. "bald" is no date and is passed over. An entry due for
            // both reasons is still listed once.
            if (!deadline.empty() && deadline != "bald" && deadline <= packedDateToIsoStr(limit)) due = true;
            if (due) expected.push_back({item, holder, deadline});
          }
        }
      std::unique_ptr<TOwnersInfoList> due(getDueHoldings(0, limit, department));
      std::vector<TDue> got;
      for (int32_t i = 0; i < due->count(); ++i)
        got.push_back({due->entry(i)->itemId, due->entry(i)->holderId, due->entry(i)->deadline});
      EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size();
    }
}

}  // namespace

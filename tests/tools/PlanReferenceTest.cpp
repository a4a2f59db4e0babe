// The locking plan matrix compared with a plain reading of random stores:
// which rows a system has, which keys make its columns and which mark each
// cell holds, worked out here record by record through the store's own
// queries, without the matrix's line reading, slots and group cache. Several
// builds run on one matrix, between changes to the store, so that what one
// build keeps for the next is met as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <tuple>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/NumberTextUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/PlanUnit.h"

namespace {

using V = std::vector<int64_t>;

V linked(int64_t id, uint8_t n) {
  TItemList list;
  DB->getLinkedIds(id, n, &list);
  return V(list.begin(), list.end());
}

std::string value(int64_t id, const char *key) {
  std::string text;
  DB->getValue(text, id, key);
  return text;
}

V active(uint8_t recordClass) {
  TItemList list;
  DB->getActiveIdsOfClass(recordClass, &list);
  V out(list.begin(), list.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Groups whose "l7" holds the group, and the keys of the group's closure.
V keysOfClosure(int64_t group) {
  TItemList all;
  DB->getIdsOfClass(7, &all);
  std::set<int64_t> visited;
  V keys;
  // Each step looks for the groups that name g in their list 7, so the walk goes against the
  // stored links. A key linked to several groups on the way is collected more than once, which is
  // harmless because the caller only tests and overwrites by key.
  std::function<void(int64_t)> walk = [&](int64_t g) {
    visited.insert(g);
    for (int64_t k : linked(g, 4)) keys.push_back(k);
    for (int64_t other : all) {
      // Random links can join groups in a ring or a group to itself; without the visited check the
      // recursion would not end.
      if (other == g || visited.count(other)) continue;
      const V l = linked(other, 7);
      if (std::find(l.begin(), l.end(), g) != l.end()) walk(other);
    }
  };
  walk(group);
  return keys;
}

V keysOfCylinder(int64_t cylinder) {
  V keys = linked(cylinder, 4);
  for (int64_t g : linked(cylinder, 7))
    for (int64_t k : keysOfClosure(g)) keys.push_back(k);
  return keys;
}

using TRowRef = std::tuple<int64_t, int64_t, bool>;  // cylinder, door, from the door

// A cell without a mark has no entry in marks, and each row is found by its whole tuple, whatever
// place the matrix sorts it to.
struct TExpectedPlan {
  std::vector<TRowRef> rows;               // in no particular order
  std::set<int64_t> keys;                  // the key columns
  std::map<std::pair<TRowRef, int64_t>, char> marks;  // (row, key) → mark
};

TExpectedPlan expectedPlan(int64_t system, int64_t building, bool singleKeys, bool unusedKeys) {
  TExpectedPlan plan;
  std::set<int64_t> filter;
  if (building) {
    filter.insert(building);
    // Only the building's own list 11 is read, one level deep: a daughter of a daughter does not
    // pass the filter.
    for (int64_t d : linked(building, 11)) filter.insert(d);
  }
  std::set<int64_t> taken;
  for (int64_t door : active(3)) {
    if (!filter.empty()) {
      const V b = linked(door, 2);
      // The door's first building alone decides. A door without one counts as building 0, which is
      // not in the filter, so it is left out.
      if (!filter.count(b.empty() ? 0 : b[0])) continue;
    }
    int64_t cylinder = 0;
    // The first cylinder of the wanted system gives the door its row. With cylinders of systems 2,
    // 1 and 1, system 1 takes the second; the third can only get a row of its own further down.
    for (int64_t c : linked(door, 6))
      if (DB->getKeysystemCode(c) == system) {
        cylinder = c;
        break;
      }
    // A door without a cylinder of the system still gets a row, with cylinder 0, if its own code
    // names the system.
    if (cylinder == 0 && DB->getKeysystemCode(door) != system) continue;
    plan.rows.emplace_back(cylinder, door, true);
    // This only keeps the cylinder from getting a second row of its own; two doors sharing a
    // cylinder both keep their rows.
    if (cylinder) taken.insert(cylinder);
  }
  if (filter.empty())
    for (int64_t c : active(6))
      if (DB->getKeysystemCode(c) == system && !taken.count(c)) {
        const V doors = linked(c, 3);
        plan.rows.emplace_back(c, doors.empty() ? 0 : doors[0], false);
      }
  std::set<int64_t> masters;
  std::map<int64_t, bool> coLocking;
  for (int64_t key : active(4)) {
    if (DB->getKeysystemCode(key) != system) continue;
    const std::string type = value(key, "kt");
    const int64_t kind = wholeNumberOr(trimStr(type), 0);
    if (!(kind >= 2 && kind <= 6) && !singleKeys) continue;
    plan.keys.insert(key);
    // The column test above uses the number read from the trimmed type, this one the raw text, so
    // among the test's types only "5" itself makes a master key, not "05".
    if (type == "5") masters.insert(key);
    coLocking[key] = value(key, "k605") == "I";
  }
  std::set<int64_t> used;
  for (const TRowRef &row : plan.rows) {
    const auto [cylinder, door, fromDoor] = row;
    // Only the exact letters I, M and Z change the mark; a small "i", an empty value or a row
    // without a cylinder leaves X.
    char rowMark = 'X';
    if (cylinder) {
      const std::string kind = value(cylinder, "k605");
      if (kind == "I" || kind == "M" || kind == "Z") rowMark = kind[0];
    }
    // Masters get their X in every row before the linked keys are read, so that a master also
    // linked to a Z cylinder ends up with Z.
    for (int64_t key : masters) {
      plan.marks[{row, key}] = 'X';
      used.insert(key);
    }
    V fitting;
    if (fromDoor) {
      fitting = linked(door, 4);
      // A door's row takes the keys of all its cylinders, not just of the one it names, yet marks
      // them by the named cylinder's kind.
      for (int64_t c : linked(door, 6))
        for (int64_t k : keysOfCylinder(c)) fitting.push_back(k);
    } else {
      fitting = keysOfCylinder(cylinder);
    }
    for (int64_t key : fitting) {
      if (!plan.keys.count(key)) continue;
      plan.marks[{row, key}] = rowMark == 'X' || rowMark == 'Z' ? rowMark : coLocking[key] ? rowMark : 'X';
      used.insert(key);
    }
  }
  if (!unusedKeys)
    for (auto it = plan.keys.begin(); it != plan.keys.end();)
      it = used.count(*it) ? std::next(it) : plan.keys.erase(it);
  return plan;
}

// The ASSERT checks leave only this function when they fail, so the caller goes on with its next
// build.
void expectPlan(const TPlanMatrix &m, const TExpectedPlan &want) {
  std::vector<TRowRef> rows;
  for (const TPlanRow &r : m.rows()) rows.emplace_back(r.cylinderId, r.doorId, r.fromDoor);
  std::vector<TRowRef> wantRows = want.rows;
  std::sort(rows.begin(), rows.end());
  std::sort(wantRows.begin(), wantRows.end());
  ASSERT_EQ(rows, wantRows);
  std::set<int64_t> keys;
  for (int32_t c = m.firstKeyColumn(); c < m.firstKeyColumn() + int32_t(m.shownKeyCount()); ++c)
    keys.insert(m.keyOfColumn(c));
  ASSERT_EQ(keys, want.keys);
  // Grid rows 0 to 2 hold titles; the plan's rows start at 3.
  for (int32_t r = 3; r < 3 + int32_t(m.rows().size()); ++r) {
    const TPlanRow &row = *m.rowOfGrid(r);
    const TRowRef ref(row.cylinderId, row.doorId, row.fromDoor);
    std::vector<std::pair<int32_t, char>> marks, wantMarks;
    for (int32_t c = m.firstKeyColumn(); c < m.firstKeyColumn() + int32_t(m.shownKeyCount()); ++c) {
      const auto found = want.marks.find({ref, m.keyOfColumn(c)});
      const char expected = found == want.marks.end() ? 0 : found->second;
      EXPECT_EQ(m.mark(r, c), expected) << "row " << row.doorId << "/" << row.cylinderId << " key " << m.keyOfColumn(c);
      if (expected) wantMarks.emplace_back(c, expected);
    }
    // The expected list was filled in ascending column order, so the order of the marks is
    // compared too.
    m.marksOfRow(r, marks);
    EXPECT_EQ(marks, wantMarks) << "row " << row.doorId << "/" << row.cylinderId;
  }
}

class PlanReferenceTest : public ToolsDataTest {};

TEST_F(PlanReferenceTest, RowsColumnsAndMarksMatchAPlainReading) {
  // The fixed seed repeats the same draws on each run. An added or removed draw changes all the
  // data after it.
  std::mt19937 rnd(5);
  auto chance = [&](int percent) { return int(rnd() % 100) < percent; };
  V buildings, doors, cylinders, groups, keys;
  // The list must not be empty, or the remainder divides by zero; callers check or fill the list
  // first.
  auto pick = [&](const V &list) { return list[rnd() % list.size()]; };
  const char *codes[] = {"1", "1", "2", "", "01", " 1"};
  const char *types[] = {"2", "3", "5", "1", "", "x", "05", "6", "7"};
  const char *kinds[] = {"", "", "I", "M", "Z", "i"};
  auto grow = [&](TMiniDB &db, int n) {
    for (int i = 0; i < n; ++i) {
      // The first three passes each add a building, which the loop over buildings[0] and
      // buildings[1] relies on.
      if (buildings.size() < 3 || chance(5)) {
        const int64_t b = named(2, "B" + std::to_string(buildings.size()));
        if (!buildings.empty() && chance(50)) db.link(pick(buildings), b, 10, 11);
        buildings.push_back(b);
      }
      const int64_t d = named(3, "D" + std::to_string(rnd() % 50));
      if (chance(80)) db.link(d, pick(buildings), 3, 2);
      if (chance(30)) db.setValue(d, "ks", codes[rnd() % 6]);
      doors.push_back(d);
      const int64_t c = named(6, "Z" + std::to_string(rnd() % 50));
      db.setValue(c, "ks", codes[rnd() % 6]);
      db.setValue(c, "k605", kinds[rnd() % 6]);
      for (int l = int(rnd() % 3); l > 0; --l) db.link(c, pick(doors), 6, 3);
      cylinders.push_back(c);
      if (chance(40)) {
        const int64_t g = named(7, "G");
        for (int l = int(rnd() % 3); l > 0; --l) db.link(g, pick(cylinders), 7, 6);
        // The new group joins the list only afterwards, so it is linked to an older group here,
        // never to itself.
        if (!groups.empty() && chance(70)) db.link(g, pick(groups), 7, 7);
        groups.push_back(g);
      }
      const int64_t k = named(4, "K" + std::to_string(rnd() % 50));
      db.setValue(k, "ks", codes[rnd() % 6]);
      db.setValue(k, "kt", types[rnd() % 9]);
      if (chance(20)) db.setValue(k, "k605", "I");
      for (int l = int(rnd() % 3); l > 0; --l) db.link(k, pick(cylinders), 4, 6);
      if (chance(30)) db.link(k, pick(doors), 4, 3);
      if (!groups.empty() && chance(40)) db.link(k, pick(groups), 4, 7);
    }
  };
  auto shake = [&](TMiniDB &db) {
    for (int n = 0; n < 8; ++n) {
      switch (rnd() % 5) {
        // Deactivated ids stay in the lists, so later links can still pick inactive records.
        case 0: db.deactivateRecord(pick(chance(50) ? doors : cylinders)); break;
        case 1: db.setValue(pick(cylinders), "ks", codes[rnd() % 6]); break;
        case 2: db.link(pick(doors), pick(cylinders), 3, 6); break;
        case 3: db.unlink(pick(doors), pick(cylinders), 3, 6); break;
        default:
          if (!groups.empty()) db.link(pick(groups), pick(groups), 7, 7);
          break;
      }
    }
  };
  change([&](TMiniDB &db) { grow(db, 40); });
  TPlanMatrix m;
  for (int round = 0; round < 6; ++round) {
    for (int64_t building : {int64_t(0), buildings[0], buildings[1]})
      for (int flags = 0; flags < 4; ++flags) {
        SCOPED_TRACE("round " + std::to_string(round) + " building " + std::to_string(building) + " flags " +
                     std::to_string(flags));
        m.keysystem = 1;
        m.building = building;
        // Bit 0 is singleKeys and bit 1 unusedKeys, so flags 0 to 3 cover all four pairs: 12
        // builds a round with the three building values.
        m.singleKeys = flags & 1;
        m.unusedKeys = flags & 2;
        m.build();
        expectPlan(m, expectedPlan(1, building, flags & 1, flags & 2));
      }
    change([&](TMiniDB &db) {
      shake(db);
      grow(db, 10);
    });
  }
}

}  // namespace

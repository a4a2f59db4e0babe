/*
 * Answers questions that need several steps along the store's links: which keys fit an item, which
 * groups hang together, which door stands for a key, and which records the user may see. The group
 * queries share one cached reverse index of the "l7" links, rebuilt when the store's stamp
 * changes, and the key collectors take the keys of a group's closure from it. The routines work on
 * the global DB and, apart from one overload that is handed a store, give an empty or neutral
 * result without it. The two that remove redundant links and the one that links a key by lock id
 * take the folder lock first, then reload, and only then decide what to change.
 */
#include "data/LinkClosureUnit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/FolderLock.h"
#include "data/KeysystemUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"

namespace {

// The id travels in the bits of the pointer, so the object of a list entry is a number and must
// never be dereferenced or freed.
TObject *idObject(int64_t id) { return reinterpret_cast<TObject *>(static_cast<intptr_t>(id)); }

std::unique_ptr<TItemList> links(int64_t id, uint8_t n) {
  auto list = std::make_unique<TItemList>();
  if (DB && id != 0) DB->getLinkedIds(id, n, list.get());
  return list;
}

// The groups linked to each group (the reverse of every group's "l7"), and
// the keys of each group's closure once asked for, for one state of the store.
struct TGroupIndex {
  // Set only on the index that is kept for later calls; one built for a single call leaves it at
  // its default.
  TStoreContentStamp stamp;
  // Looked up by the group that is named in an "l7". If groups 5 and 8 both list 3, the entry of 3
  // is 5, 8; a group that no other group lists has no entry.
  std::unordered_map<int64_t, std::vector<int64_t>> linkedGroups;
  // Filled by closureKeysIn on demand, so even a cached index still changes after it was built.
  std::unordered_map<int64_t, std::vector<int64_t>> closureKeys;
};

std::shared_ptr<TGroupIndex> buildGroupIndex() {
  auto index = std::make_shared<TGroupIndex>();
  TItemList groups, linked;
  DB->getIdsOfClass(7, &groups);
  for (int64_t group : groups) {
    DB->getLinkedIds(group, 7, &linked);
    for (int64_t other : linked) {
      // A group that lists itself adds nothing to a closure.
      if (other == group) continue;
      auto &list = index->linkedGroups[other];
      // One group's links are handled in one go, so a repeated link to the same group can only
      // meet its own id at the end of the list; comparing with the last entry is enough.
      if (list.empty() || list.back() != group) list.push_back(group);
    }
  }
  return index;
}

// The shared index while the store is unchanged; a fresh one (for this call
// only) while it holds unsaved changes.
std::shared_ptr<TGroupIndex> groupIndex() {
  // Callers hold their own shared_ptr, so an index in use stays alive when a later call puts a new
  // one in its place.
  static std::shared_ptr<TGroupIndex> cached;
  TStoreContentStamp stamp;
  if (!takeStoreContentStamp(DB, stamp)) return buildGroupIndex();
  if (cached && cached->stamp == stamp) return cached;
  cached = buildGroupIndex();
  // This stamp was taken before the index was read. Taking it afterwards could mark an index as
  // current although the store had changed during the reading.
  cached->stamp = stamp;
  return cached;
}

const std::vector<int64_t> &linkedGroupsIn(const TGroupIndex &index, int64_t group) {
  // Gives the function something lasting to refer to for a group without an entry; closureIn keeps
  // the address of the returned vector.
  static const std::vector<int64_t> none;
  const auto it = index.linkedGroups.find(group);
  return it == index.linkedGroups.end() ? none : it->second;
}

// Depth first from the group: each linked group not yet visited goes to the
// result, followed by its own closure.
void closureIn(const TGroupIndex &index, int64_t group, std::unordered_set<int64_t> &visited,
               TItemList *visitedList, std::vector<int64_t> &result) {
  // One level of the walk: the groups linked to a group and the position of the next one to look
  // at. An explicit stack takes the place of recursion, so a long chain of groups does not use up
  // the call stack. The pointers hold because linkedGroups is not changed during a walk.
  struct TFrame {
    const std::vector<int64_t> *linked;
    size_t next;
  };
  std::vector<TFrame> stack;
  // Marks a group on entering it, which ends the walk on circular links. The starting group is
  // entered even if the caller had already marked it, but it is reported to visitedList only when
  // it is new.
  auto enter = [&](int64_t g) {
    if (visited.insert(g).second && visitedList) visitedList->add(g);
    stack.push_back({&linkedGroupsIn(index, g), 0});
  };
  enter(group);
  while (!stack.empty()) {
    TFrame &top = stack.back();
    if (top.next >= top.linked->size()) {
      stack.pop_back();
      continue;
    }
    // The position is moved on and the id copied before enter is called: enter pushes to the
    // stack, which may move its frames and leave top dangling.
    const int64_t g = (*top.linked)[top.next++];
    if (visited.count(g)) continue;
    // With 2 and 3 linked to 1, and 4 linked to 2, the result for 1 is 2, 4, 3. The starting group
    // itself is never put in the result.
    result.push_back(g);
    enter(g);
  }
}

// Computes the keys once per group and index: the group's own keys first, then those of its
// closure in walk order, each key at its first place only. The index must outlive the returned
// reference.
const std::vector<int64_t> &closureKeysIn(TGroupIndex &index, int64_t group) {
  const auto found = index.closureKeys.find(group);
  if (found != index.closureKeys.end()) return found->second;
  std::unordered_set<int64_t> visited;
  std::vector<int64_t> closure;
  closureIn(index, group, visited, nullptr, closure);
  std::vector<int64_t> keys;
  std::unordered_set<int64_t> seen;
  TItemList groupKeys;
  auto addKeysOf = [&](int64_t g) {
    DB->getLinkedIds(g, 4, &groupKeys);
    for (int64_t key : groupKeys)
      if (seen.insert(key).second) keys.push_back(key);
  };
  addKeysOf(group);
  for (int64_t g : closure) addKeysOf(g);
  // Adding further groups to an unordered_map does not move its elements, so references handed out
  // earlier stay valid.
  return index.closureKeys.emplace(group, std::move(keys)).first->second;
}

void appendKeysOfCylinderWithGroups(TGroupIndex &index, int64_t item, TUniqueIdList &result) {
  TItemList keys, groups;
  DB->getLinkedIds(item, 4, &keys);
  result.addList(&keys);
  DB->getLinkedIds(item, 7, &groups);
  for (int64_t group : groups)
    for (int64_t key : closureKeysIn(index, group)) result.add(key);
}

// An item without a positive code gets code 0, for which there is no master key, so nothing is
// added.
void addMasterKeyOf(int64_t item, TUniqueIdList &result) {
  const int64_t master = masterKeyOfKeysystem(DB->getKeysystemCodeIfPositive(item));
  if (master != 0) result.add(master);
}

// Without a user or a list of restricted buildings no building counts as hidden.
bool isHiddenBuilding(int64_t building) {
  return userAuth && userAuth->restrictedBuildings && userAuth->restrictedBuildings->indexOf(building) >= 0;
}

}  // namespace

// ---- groups ----------------------------------------------------------------------------------------

std::unique_ptr<TItemList> linkedGroupsOf(int64_t group) {
  auto list = std::make_unique<TItemList>();
  if (!DB) return list;
  // One step only, and in the reverse direction: these are the groups whose "l7" names this group,
  // not the groups it names itself.
  auto index = groupIndex();
  for (int64_t g : linkedGroupsIn(*index, group)) list->add(g);
  return list;
}

// The list passed as visited works both ways: groups already in it are not walked again, and those
// entered now, the starting group included, are appended. Passing the same list to several calls
// therefore gives each group at most once over all results. The starting group is not in the
// returned list.
std::unique_ptr<TItemList> groupClosure(int64_t group, TItemList *visited) {
  auto list = std::make_unique<TItemList>();
  if (!DB) return list;
  auto index = groupIndex();
  std::unordered_set<int64_t> seen;
  if (visited)
    for (int64_t g : *visited) seen.insert(g);
  std::vector<int64_t> result;
  closureIn(*index, group, seen, visited, result);
  for (int64_t g : result) list->add(g);
  return list;
}

std::unique_ptr<TItemList> keysOfGroupClosure(int64_t group) {
  auto list = std::make_unique<TItemList>();
  if (!DB) return list;
  auto index = groupIndex();
  // Copies the keys out of the index, so the caller may change its list without touching the
  // cached one.
  for (int64_t key : closureKeysIn(*index, group)) list->add(key);
  return list;
}

// Extends the list in place along the groups' own "l7" links, the opposite direction to
// groupClosure. It works in passes: with 1 in the list, 1 linking to 2 and 2 to 3, the first pass
// adds 2, the second reads only 2 and adds 3, and the third adds nothing and ends.
void addLinkedGroupsClosure(TItemList *list) {
  if (!list || !DB) return;
  std::unordered_set<int64_t> present(list->begin(), list->end());
  int32_t passStart = 0;
  TItemList groups;
  while (true) {
    // Fixed before the pass starts, because the list grows while it is read; what is added now is
    // the next pass's work.
    const int32_t passEnd = list->count();
    bool added = false;
    for (int32_t i = passStart; i < passEnd; ++i) {
      DB->getLinkedIds(list->get(i), 7, &groups);
      for (int64_t g : groups)
        if (present.insert(g).second) {
          list->add(g);
          added = true;
        }
    }
    if (!added) return;
    passStart = passEnd;
  }
}

namespace {
// Goes from the item to its keys and from each key to its links of kind n: 7 for the groups, 6 for
// the cylinders.
std::unique_ptr<TItemList> linkedOfItemKeys(int64_t item, uint8_t n) {
  auto list = std::make_unique<TItemList>();
  if (!DB || item == 0) return list;
  auto keys = getLinkedKeys(DB, item);
  TUniqueIdList unique(list.get());
  TItemList linked;
  for (int64_t key : *keys) {
    DB->getLinkedIds(key, n, &linked);
    unique.addList(&linked);
  }
  return list;
}
}  // namespace

std::unique_ptr<TItemList> groupsOfItemKeys(int64_t item) { return linkedOfItemKeys(item, 7); }
std::unique_ptr<TItemList> cylindersOfItemKeys(int64_t item) { return linkedOfItemKeys(item, 6); }

// ---- keys ------------------------------------------------------------------------------------------

std::unique_ptr<TItemList> keysOfCylinderWithGroups(int64_t item) {
  auto list = std::make_unique<TItemList>();
  if (!DB || item == 0) return list;
  auto index = groupIndex();
  TUniqueIdList unique(list.get());
  appendKeysOfCylinderWithGroups(*index, item, unique);
  return list;
}

// 1. The item's keys ("l4").
// 2. With master keys and no cylinder linked to the item: the master key of
//    the item's own code.
// 3. For every linked cylinder in stored order: its keys with those of its
//    groups' closures, and with master keys the master key of its code.
// 4. With bunches: the bunches ("l14") of every entry so far.
std::unique_ptr<TItemList> keysFittingItem(int64_t item, bool withMasterKeys, bool withBunches) {
  auto list = std::make_unique<TItemList>();
  if (!DB || item == 0) return list;
  auto index = groupIndex();
  DB->getLinkedIds(item, 4, list.get());
  TUniqueIdList unique(list.get());
  TItemList cylinders;
  DB->getLinkedIds(item, 6, &cylinders);
  if (withMasterKeys && cylinders.count() == 0) addMasterKeyOf(item, unique);
  for (int64_t cylinder : cylinders) {
    appendKeysOfCylinderWithGroups(*index, cylinder, unique);
    if (withMasterKeys) addMasterKeyOf(cylinder, unique);
  }
  if (withBunches) {
    // Counted before any bunch is added, so that only the entries found so far are asked for their
    // bunches and not the bunches themselves.
    const int32_t n = list->count();
    TItemList bunches;
    for (int32_t i = 0; i < n; ++i) {
      DB->getLinkedIds(list->get(i), 14, &bunches);
      unique.addList(&bunches);
    }
  }
  return list;
}

// The count stops at 2, which means "more than one". The first key is returned even then, so a
// caller that needs the only key must check that count is 1.
int64_t singleKeyOfItem(int64_t item, int32_t &count) {
  count = 0;
  if (!DB || item == 0) return 0;
  TItemList keys;
  DB->getLinkedIds(item, 4, &keys);
  int64_t first = 0;
  std::string type;
  for (int64_t key : keys) {
    DB->getValue(type, key, "kt");
    // Passes over keys of type 2 and above; type 1 and a type that reads as 0 are counted. Keys of
    // types 5, 1, 1, 1 give count 2 and the second key, and the fourth is not looked at.
    if (wholeNumberOr(type, 0, true) > 1) continue;
    if (first == 0) first = key;
    if (++count >= 2) break;
  }
  return first;
}

std::unique_ptr<TItemList> linkedKeysAndBunches(int64_t item) {
  auto list = std::make_unique<TItemList>();
  if (!DB || item == 0) return list;
  DB->getLinkedIds(item, 4, list.get());
  TItemList bunches;
  DB->getLinkedIds(item, 14, &bunches);
  list->addList(&bunches);
  return list;
}

std::unique_ptr<TStringList> sortedKeysOfItem(int64_t item, bool withKeysystemName, bool withBunches) {
  auto strings = std::make_unique<TStringList>();
  if (!DB || item == 0) return strings;
  auto ids = withBunches ? linkedKeysAndBunches(item) : links(item, 4);
  struct TEntry {
    std::string text, key;
    int64_t id;
  };
  std::vector<TEntry> entries;
  std::string text, name;
  for (int64_t id : *ids) {
    DB->getDisplayText(text, id);
    // A record without display text gets no line, so the result can be shorter than the list of
    // links.
    if (text.empty()) continue;
    if (withKeysystemName) {
      keysystemNameOfItem(name, id);
      if (!name.empty()) text += " (" + name + ")";
    }
    TEntry entry{text, std::string(), id};
    // The key is made from the whole line, so the key-system name takes part in the order when it
    // is shown. Upper case makes the order independent of letter case.
    naturalSortKey(entry.key, 4, text);
    entry.key = upperStr(entry.key);
    entries.push_back(std::move(entry));
  }
  // Lines with equal sort keys keep the order in which the links were read.
  std::stable_sort(entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) { return a.key < b.key; });
  for (const auto &entry : entries) strings->AddObject(entry.text, idObject(entry.id));
  return strings;
}

void keysOfItemText(std::string &out, int64_t item, bool withKeysystemName, bool withBunches) {
  out.clear();
  auto strings = sortedKeysOfItem(item, withKeysystemName, withBunches);
  for (int32_t i = 0; i < strings->Count(); ++i) {
    if (i > 0) out += "\r\n";
    out += strings->Strings(i);
  }
}

// The item itself is taken when it has keys, otherwise the first active person who has some. Only
// with allowFallback does a record without keys come back: the item if one was given, else the
// last active person, or 0 when there is none.
int64_t examplePersonWithKeys(int64_t item, bool allowFallback) {
  if (!DB) return 0;
  if (item != 0 && DB->hasLinks(item, 4)) return item;
  TItemList persons;
  DB->getActiveIdsOfClass(5, &persons);
  for (int64_t person : persons)
    if (DB->hasLinks(person, 4)) return person;
  if (!allowFallback) return 0;
  if (item != 0) return item;
  return persons.count() > 0 ? persons.get(persons.count() - 1) : 0;
}

int32_t linkKeyToCylindersByLockId(int64_t key, const std::string &lockId) {
  if (!DB || key == 0) return 0;
  TFolderLock lock;
  if (!lock.held()) return 0;
  // Has to follow the lock: the code and the cylinders read below must include what other
  // workstations saved before it was obtained.
  DB->reloadDB();
  const int64_t code = DB->getKeysystemCodeIfPositive(key);
  if (code == 0) return 0;
  TItemList cylinders;
  activeItemsOfClassWithKeysystem(6, code, &cylinders);
  int32_t made = 0;
  std::string value;
  DB->beginUpdate();
  for (int64_t cylinder : cylinders) {
    DB->getValue(value, cylinder, "k603");
    // The texts must be identical, letter case and blanks included.
    if (value != lockId) continue;
    DB->link(key, cylinder, 4, 6);
    // Counts the matching cylinders, including any that the key was linked to before.
    ++made;
  }
  DB->endUpdate();
  return made;
}

// ---- first door of a key ------------------------------------------------------------------------------

void firstDoorOfKey(TMiniDB *store, int64_t key, int64_t preferredBuilding, int64_t &door, int64_t &building) {
  // Set before the first return, so both results are defined even without a store or a key.
  door = 0;
  building = 0;
  if (!store || key == 0) return;
  auto doors = getDoorsOpenedBy(store, key);
  std::string value;
  // Says that the remembered door has a building. Such a door is no longer replaced, except by one
  // in the preferred building.
  bool rememberedWithBuilding = false;
  for (int64_t candidate : *doors) {
    store->getValue(value, candidate, "nii");
    // Doors whose "nii" is "2" are never chosen, not even as the last resort.
    if (value == "2") continue;
    const int64_t first = store->getFirstLinkedId(candidate, 2);
    // Tests all building links of the door, not just the first. With preferred building 9 and
    // doors A (no building), B (building 5) and C (buildings 5 and 9), A is remembered, B replaces
    // it, and C ends the search with 9. Without C the result is B with 5.
    if (preferredBuilding != 0 && store->isLinked(candidate, 2, preferredBuilding)) {
      door = candidate;
      building = preferredBuilding;
      return;
    }
    // With no preference the first door that has a building wins at once; a door without one is
    // only kept in case none follows.
    if (preferredBuilding == 0 && first != 0) {
      door = candidate;
      building = first;
      return;
    }
    if (first != 0 && !rememberedWithBuilding) {
      door = candidate;
      building = first;
      rememberedWithBuilding = true;
    } else if (first == 0 && door == 0) {
      door = candidate;
    }
  }
}

void firstDoorOfKey(int64_t key, int64_t preferredBuilding, int64_t &door, int64_t &building) {
  firstDoorOfKey(DB, key, preferredBuilding, door, building);
}

namespace {
// The cached first door of a key through its representative; 0 for a record
// that is not a key.
int64_t cachedFirstDoor(int64_t key, int64_t reference, int64_t *building) {
  if (!DB || key == 0 || DB->getRecordClass(key) != 4) return 0;
  // Without a representative the door is worked out directly, with the first building of the
  // reference record as the preferred one.
  TDsRepresentative *representative = getDsRepresentative(allDsRepresentatives, DB, key);
  if (!representative) {
    int64_t door = 0, b = 0;
    firstDoorOfKey(key, reference != 0 ? DB->getFirstLinkedId(reference, 2) : 0, door, b);
    if (building) *building = b;
    return door;
  }
  const int64_t door = TDsRepresentative::getFirstDoor(representative, reference);
  if (building) *building = TDsRepresentative::getFirstDoorBuilding(representative, reference);
  return door;
}
}  // namespace

void firstDoorNameOfKey(std::string &out, int64_t key, int64_t reference) {
  out.clear();
  // Gives 0 without a store too, so DB is only used below when it exists.
  const int64_t door = cachedFirstDoor(key, reference, nullptr);
  if (door != 0) DB->getValue(out, door, "n");
}

void firstDoorBuildingNameOfKey(std::string &out, int64_t key, int64_t reference) {
  out.clear();
  // Must start at 0, because cachedFirstDoor leaves it untouched when the record is not a key.
  int64_t building = 0;
  cachedFirstDoor(key, reference, &building);
  if (building != 0) DB->getValue(out, building, "n");
}

// True means that a door was found; both texts may still be empty then.
bool firstDoorRoomOfKey(std::string &roomNumber, std::string &room, int64_t key, int64_t reference) {
  roomNumber.clear();
  room.clear();
  const int64_t door = cachedFirstDoor(key, reference, nullptr);
  if (door == 0) return false;
  DB->getValue(roomNumber, door, "romn");
  DB->getValue(room, door, "rom");
  return true;
}

// ---- double locks ----------------------------------------------------------------------------------

void expandBunchesToKeys(TItemList *list) {
  if (!list || !DB) return;
  // The keys go to the end of the list and are not examined in turn. The bunches stay in the list,
  // and a key that was already there appears twice.
  const int32_t n = list->count();
  TItemList keys;
  for (int32_t i = 0; i < n; ++i) {
    const int64_t id = list->get(i);
    if (DB->getRecordClass(id) != 14) continue;
    DB->getLinkedIds(id, 4, &keys);
    list->addList(&keys);
  }
}

// Looks for a double lock (link 67) that has two different entries of the list among its members
// (link 16), and returns the first one found. With 10 and 20 in the list and both members of 70,
// entry 10 leads to 70, member 20 is in the list, and 70 is returned. The keys of a bunch count
// like keys given directly.
int64_t findDoubleLockConflict(const TItemList *items, int64_t extra) {
  if (!DB) return 0;
  TItemList list;
  if (items) list.addList(items);
  if (extra != 0) list.add(extra);
  expandBunchesToKeys(&list);
  list.removeDuplicates();
  const std::unordered_set<int64_t> entries(list.begin(), list.end());
  TItemList doubleLocks, members;
  for (int64_t entry : list) {
    DB->getLinkedIds(entry, 67, &doubleLocks);
    for (int64_t doubleLock : doubleLocks) {
      DB->getLinkedIds(doubleLock, 16, &members);
      // An entry is itself a member of its double lock, so it must not count as its own partner.
      for (int64_t member : members)
        if (member != entry && entries.count(member)) return doubleLock;
    }
  }
  return 0;
}

// Tests the new items together with what the person already holds. The person goes in as an entry
// too, so a double lock can also have the person as a member.
int64_t findDoubleLockConflictForPerson(int64_t person, const TItemList *newItems) {
  auto list = linkedKeysAndBunches(person);
  list->addList(newItems);
  return findDoubleLockConflict(list.get(), person);
}

// ---- redundant links -------------------------------------------------------------------------------

int32_t removeRedundantKeyDoorLinks(int64_t key) {
  if (!DB || key == 0) return 0;
  TFolderLock lock;
  if (!lock.held()) return 0;
  DB->reloadDB();
  // A door link of the key is redundant when one of these cylinders, linked directly or through
  // groups, is linked to the same door. With doors 31 and 32 reached this way and 32 and 33 linked
  // to the key, only the link to 32 is removed and the result is 1.
  auto cylinders = getCylindersOfItem(DB, key, true, true);
  std::unordered_set<int64_t> reached;
  TItemList doors;
  for (int64_t cylinder : *cylinders) {
    DB->getLinkedIds(cylinder, 3, &doors);
    reached.insert(doors.begin(), doors.end());
  }
  DB->getLinkedIds(key, 3, &doors);
  int32_t removed = 0;
  // A return placed between here and endUpdate would leave the update open.
  DB->beginUpdate();
  for (int64_t door : doors) {
    if (!reached.count(door)) continue;
    DB->unlink(key, door, 4, 3);
    ++removed;
  }
  DB->endUpdate();
  return removed;
}

int32_t removeRedundantGroupCylinderLinks(int64_t group) {
  if (!DB || group == 0) return 0;
  TFolderLock lock;
  if (!lock.held()) return 0;
  DB->reloadDB();
  auto direct = getCylindersOfItem(DB, group, true, false);
  // Both lists are read before the first link is removed, so the removals cannot affect the
  // comparison.
  auto throughGroups = getCylindersOfItem(DB, group, false, true);
  const std::unordered_set<int64_t> reached(throughGroups->begin(), throughGroups->end());
  int32_t removed = 0;
  DB->beginUpdate();
  for (int64_t cylinder : *direct) {
    if (!reached.count(cylinder)) continue;
    DB->unlink(group, cylinder, 7, 6);
    ++removed;
  }
  DB->endUpdate();
  return removed;
}

// ---- lists and visibility ------------------------------------------------------------------------------

std::unique_ptr<TStringList> makeCabinetList(int64_t item) {
  auto strings = std::make_unique<TStringList>();
  // A sorted TStringList drops equal texts by default; accepting them keeps two cabinets of the
  // same name apart, each with its own id.
  strings->duplicates = dupAccept;
  strings->setSorted(true);
  if (!DB) return strings;
  TItemList cabinets;
  // An item gives the cabinets linked to it; 0 gives all active cabinets.
  if (item != 0)
    DB->getLinkedIds(item, 8, &cabinets);
  else
    DB->getActiveIdsOfClass(8, &cabinets);
  std::string text;
  for (int64_t cabinet : cabinets) {
    DB->getDisplayText(text, cabinet);
    strings->AddObject(text, idObject(cabinet));
  }
  return strings;
}

bool itemInBuildingFilter(int64_t id) {
  if (!DB) return true;
  switch (DB->getRecordClass(id)) {
    case 2:
      return !isHiddenBuilding(id);
    case 3:
    case 5: {
      // Only the first linked building decides for a door or a person, and a record without a
      // building is shown.
      const int64_t building = DB->getFirstLinkedId(id, 2);
      return building == 0 || !isHiddenBuilding(building);
    }
    case 4:
    case 6: {
      const uint8_t recordClass = DB->getRecordClass(id);
      auto doors = getDoorsOfItem(DB, id);
      // Without any door a cylinder is shown but a key is not.
      if (doors->count() == 0) return recordClass == 6;
      for (int64_t door : *doors) {
        const int64_t building = DB->getFirstLinkedId(door, 2);
        // One door outside the hidden buildings is enough: a key for doors in a hidden building 5
        // and a visible building 8 is shown.
        if (building == 0 || !isHiddenBuilding(building)) return true;
      }
      return false;
    }
    default:
      return true;
  }
}

// A door without a code of its own takes that of its first cylinder, and only a door without any
// cylinder takes that of its first key. If the cylinder has no code the result is 0 and the keys
// are not asked.
int64_t keysystemCodeOfItem(int64_t id) {
  if (!DB) return 0;
  const int64_t code = DB->getKeysystemCodeIfPositive(id);
  if (code > 0 || DB->getRecordClass(id) != 3) return code;
  if (const int64_t cylinder = DB->getFirstLinkedId(id, 6)) return DB->getKeysystemCodeIfPositive(cylinder);
  if (const int64_t key = DB->getFirstLinkedId(id, 4)) return DB->getKeysystemCodeIfPositive(key);
  return 0;
}

bool recordVisibleToUser(int64_t id) {
  if (!DB || !userAuth || id == 0) return true;
  const bool keysystemRestricted = userAuth->restrictedKeysystems && userAuth->restrictedKeysystems->count() > 0;
  const bool buildingRestricted = userAuth->restrictedBuildings && userAuth->restrictedBuildings->count() > 0;
  if (!keysystemRestricted && !buildingRestricted) return true;
  if (DB->getRecordClass(id) == 0) return true;
  // Stands before both checks, so a record in the shared list is shown whatever its key system or
  // building.
  if (sharedItemList && sharedItemList->indexOf(id) >= 0) return true;
  if (keysystemRestricted) {
    const int64_t code = keysystemCodeOfItem(id);
    // A record without a key-system code is never hidden by the key-system restriction; the
    // building can still hide it.
    if (code > 0 && userAuth->restrictedKeysystems->indexOf(code) >= 0) return false;
  }
  return !buildingRestricted || itemInBuildingFilter(id);
}

// True means the record was refused and the user has been told, so the caller only has to stop.
bool refuseHiddenRecord(int64_t id) {
  if (recordVisibleToUser(id)) return false;
  uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(145));
  return true;
}

/*
 * Finds the doors, cylinders and buildings that a record of the store reaches, by walking its link
 * lists and merging the results. getDoorsOfItem picks the walk by record class. The key walk
 * either takes the whole system of a master key or joins the key's own doors with those of the
 * cylinders from getCylindersOfItem. The building tests rest on these door lists and look only at
 * a record's first linked building. Merging goes through TUniqueIdList, which writes into a list
 * the query owns and must not outlive it.
 */
#include "data/LinkQueries.h"

#include <vector>

#include "data/MiniDBUnit.h"

namespace {

constexpr int64_t kWithoutBuilding = 2147483647;

std::unique_ptr<TItemList> linkedIds(TMiniDB *store, int64_t id, uint8_t n) {
  auto list = std::make_unique<TItemList>();
  if (store && id != 0) store->getLinkedIds(id, n, list.get());
  return list;
}

bool listHolds(const TItemList *list, int64_t id) { return list && list->indexOf(id) >= 0; }

// Doors of the cylinders a key reaches, appended to a list that already holds
// the key's own doors.
void appendDoorsOfCylinders(TMiniDB *store, const TItemList &cylinders, TUniqueIdList &doors) {
  TItemList cylinderDoors;
  for (int64_t cylinder : cylinders) {
    store->getLinkedIds(cylinder, 3, &cylinderDoors);
    doors.addList(&cylinderDoors);
  }
}

}  // namespace

// ---- TUniqueIdList ---------------------------------------------------------------------------------

void TUniqueIdList::dedupe() {
  // Runs once per wrapper: the first add or addList cleans what the list already holds and fills
  // seen_ from it. Ids put into the list by another way after that are unknown to seen_ and can
  // repeat.
  if (deduped_) return;
  deduped_ = true;
  list_->removeDuplicates();
  seen_.reserve(static_cast<size_t>(list_->count()) * 2 + 16);
  for (int64_t id : *list_) seen_.insert(id);
}

bool TUniqueIdList::add(int64_t id) {
  dedupe();
  // insert tells whether the id was new. Set and list grow together, so the list keeps the order
  // of first arrival.
  if (!seen_.insert(id).second) return false;
  list_->add(id);
  return true;
}

void TUniqueIdList::addList(const TItemList *other) {
  // The list is cleaned before the null test, so even a call with null leaves it free of
  // duplicates.
  dedupe();
  if (!other) return;
  for (int64_t id : *other) add(id);
}

// ---- content stamps --------------------------------------------------------------------------------

bool TStoreContentStamp::operator==(const TStoreContentStamp &other) const {
  return store == other.store && fileName == other.fileName && contentGeneration == other.contentGeneration &&
         changeCount == other.changeCount &&
         lastId == other.lastId && fileStamp.size == other.fileStamp.size &&
         fileStamp.lastWrite == other.fileStamp.lastWrite;
}

bool takeStoreContentStamp(TMiniDB *store, TStoreContentStamp &stamp) {
  stamp = TStoreContentStamp();
  // Unsaved edits or an open update could change the content under an unchanged stamp, so the
  // stamp stays emptied. Callers must go by the return value; an emptied stamp describes no state.
  if (!store || !store->lines || store->modified || store->editDirty || store->updateDepth > 0) return false;
  stamp.store = store;
  stamp.fileName = store->fileName;
  stamp.contentGeneration = store->contentGeneration;
  stamp.changeCount = store->changeCount;
  stamp.lastId = store->lastId;
  stamp.fileStamp = store->fileStamp;
  return true;
}

// ---- queries ---------------------------------------------------------------------------------------

int64_t getMasterKeySystemId(TMiniDB *store, int64_t key) {
  if (!store || key == 0) return 0;
  std::string type;
  store->getValue(type, key, "kt");
  if (type != "5") return 0;
  return store->getKeysystemCodeIfPositive(key);
}

std::unique_ptr<TItemList> getDaughterItems(TMiniDB *store, int64_t item, bool withSelf) {
  auto list = std::make_unique<TItemList>();
  if (!store || item == 0) return list;
  store->getLinkedIds(item, 11, list.get());
  if (withSelf) list->add(item);
  return list;
}

std::unique_ptr<TItemList> getLinkedKeys(TMiniDB *store, int64_t item) { return linkedIds(store, item, 4); }

std::unique_ptr<TItemList> getKeysOfHolder(TMiniDB *store, int64_t item, bool withBunches, bool expandBunches) {
  auto list = linkedIds(store, item, 4);
  if (!withBunches || !store || item == 0) return list;
  TItemList bunches;
  store->getLinkedIds(item, 14, &bunches);
  // Here duplicates stay, and key ids and bunch ids stand in one list. A caller has to tell them
  // apart by record class, as getDoorsOpenedBy does.
  if (!expandBunches) {
    list->addList(&bunches);
    return list;
  }
  // Removing duplicates after each bunch keeps the first occurrences of the
  // whole sequence, which one pass over it gives as well.
  TUniqueIdList unique(list.get());
  TItemList keysOfBunch;
  for (int64_t bunch : bunches) {
    store->getLinkedIds(bunch, 4, &keysOfBunch);
    unique.addList(&keysOfBunch);
  }
  return list;
}

std::unique_ptr<TItemList> getDoorsOpenedBy(TMiniDB *store, int64_t keyOrBunch) {
  if (store && keyOrBunch != 0 && store->getRecordClass(keyOrBunch) == 14)
    return getDoorsOpenedByBunch(store, keyOrBunch);
  return getDoorsOpenedByKey(store, keyOrBunch);
}

std::unique_ptr<TItemList> getDoorsOpenedByKey(TMiniDB *store, int64_t key) {
  if (!store || key == 0) return std::make_unique<TItemList>();
  // A master key is settled before any link is read: its own door, cylinder and group links play
  // no part in the result.
  const int64_t code = getMasterKeySystemId(store, key);
  if (code != 0) return getDoorsOfKeySystem(store, code);
  auto doors = linkedIds(store, key, 3);
  auto cylinders = getCylindersOfItem(store, key, true, true);
  // Without cylinders the doors go back exactly as stored; duplicates are removed only when there
  // is something to merge.
  if (cylinders->count() == 0) return doors;
  TUniqueIdList unique(doors.get());
  appendDoorsOfCylinders(store, *cylinders, unique);
  return doors;
}

std::unique_ptr<TItemList> getDoorsOpenedByBunch(TMiniDB *store, int64_t bunch) {
  auto doors = std::make_unique<TItemList>();
  if (!store || bunch == 0) return doors;
  TUniqueIdList unique(doors.get());
  TItemList keys;
  store->getLinkedIds(bunch, 4, &keys);
  for (int64_t key : keys) {
    // Each key is resolved on its own, so a single master key on the bunch brings in every door of
    // its system.
    auto keyDoors = getDoorsOpenedByKey(store, key);
    unique.addList(keyDoors.get());
  }
  return doors;
}

std::unique_ptr<TItemList> getDoorsOfKeySystem(TMiniDB *store, int64_t code) {
  auto doors = std::make_unique<TItemList>();
  if (!store) return doors;
  TItemList all;
  store->getActiveIdsOfClass(3, &all);
  // A system of many doors is read from the lines, without making each door
  // the current record; a code that is not plain digits goes the store's way.
  static const std::string keys[2] = {"ks", "l6"};
  std::string values[2];
  const auto codeOf = [&](int64_t id, const std::string &stored) -> int64_t {
    const std::string text = stored.empty() ? std::string() : decodeStoredValue(stored);
    if (text.empty()) return 0;
    // At most nine digits reach stoll, so it can neither throw nor overflow. A text such as "12a"
    // or one of ten digits is left to the store's own reading of the record.
    if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return store->getKeysystemCode(id);
    return std::stoll(text);
  };
  for (int64_t door : all) {
    store->peekPlainFields(door, keys, values, 2);
    if (codeOf(door, values[0]) == code) {
      doors->add(door);
      continue;
    }
    // Only the first cylinder counts, and it is asked even when the door has another code of its
    // own. A door with code 4 whose first cylinder has code 7 is listed for 4 and for 7.
    const int64_t cylinder = TMiniDB::firstIdOfList(values[1]);
    if (cylinder == 0) continue;
    std::string stored;
    store->peekPlain(stored, cylinder, "ks");
    if (codeOf(cylinder, stored) == code) doors->add(door);
  }
  return doors;
}

std::unique_ptr<TItemList> getCylindersOfItem(TMiniDB *store, int64_t item, bool direct, bool viaGroups) {
  auto cylinders = std::make_unique<TItemList>();
  if (!store || item == 0) return cylinders;
  if (direct) store->getLinkedIds(item, 6, cylinders.get());
  if (!viaGroups) return cylinders;
  TItemList groups;
  store->getLinkedIds(item, 7, &groups);
  if (groups.count() == 0) return cylinders;
  TUniqueIdList unique(cylinders.get());
  // The item itself counts as visited: group links are two-way, and a walk
  // that came back to a group would report the group's own cylinders as
  // reached through its sub-groups.
  std::unordered_set<int64_t> visited = {item};
  // Depth first with an explicit stack: a group's cylinders, then each of its
  // sub-groups not yet visited, in stored order.
  struct TFrame {
    std::unique_ptr<TItemList> subGroups;
    int32_t next = 0;
  };
  std::vector<TFrame> stack;
  TItemList groupCylinders;
  // Marks the group before its sub-groups are walked, so that a cycle ends. With item 1 in group
  // 10, and 10 and 20 linked to each other, 10 is entered, then 20; the link back finds 10 visited
  // and both frames are popped.
  auto enter = [&](int64_t group) {
    visited.insert(group);
    store->getLinkedIds(group, 6, &groupCylinders);
    unique.addList(&groupCylinders);
    TFrame frame;
    frame.subGroups = linkedIds(store, group, 7);
    stack.push_back(std::move(frame));
  };
  for (int64_t group : groups) {
    // A group already met below an earlier one has given its cylinders and is not walked again.
    if (visited.count(group)) continue;
    enter(group);
    while (!stack.empty()) {
      TFrame &top = stack.back();
      if (top.next >= top.subGroups->count()) {
        stack.pop_back();
        continue;
      }
      // The index is advanced and the id copied out before enter runs: enter pushes a frame, which
      // may move the vector's elements and leave top dangling.
      const int64_t sub = top.subGroups->get(top.next++);
      if (!visited.count(sub)) enter(sub);
    }
  }
  return cylinders;
}

void addDoorsOfCylinder(TMiniDB *store, int64_t cylinder, TItemList *list) {
  if (!store || !list) return;
  TItemList doors;
  store->getLinkedIds(cylinder, 3, &doors);
  list->addList(&doors);
  // Cleans the whole list, including repeats that were in it before the call. As this costs a full
  // pass each time, the walks over many cylinders use appendDoorsOfCylinders instead.
  list->removeDuplicates();
}

std::unique_ptr<TItemList> getDoorsOfItem(TMiniDB *store, int64_t item) {
  if (!store || item == 0) return std::make_unique<TItemList>();
  // Persons (class 5) fall to the default and have no doors here, which is why isInBuildings
  // handles them before asking.
  switch (store->getRecordClass(item)) {
    case 2:
    case 6:
      return linkedIds(store, item, 3);
    case 3: {
      auto list = std::make_unique<TItemList>();
      list->add(item);
      return list;
    }
    case 4:
      return getDoorsOpenedByKey(store, item);
    case 7: {
      auto doors = std::make_unique<TItemList>();
      auto cylinders = getCylindersOfItem(store, item, true, true);
      TUniqueIdList unique(doors.get());
      appendDoorsOfCylinders(store, *cylinders, unique);
      return doors;
    }
    case 14:
      return getDoorsOpenedByBunch(store, item);
    default:
      return std::make_unique<TItemList>();
  }
}

std::unique_ptr<TItemList> getBuildingsOfHolderKeys(TMiniDB *store, int64_t item) {
  if (!store || item == 0) return nullptr;
  auto keys = getKeysOfHolder(store, item, true, true);
  // Null means that there are no keys. An empty list means that there are keys, but none of their
  // doors has a building.
  if (keys->count() == 0) return nullptr;
  auto buildings = std::make_unique<TItemList>();
  TUniqueIdList unique(buildings.get());
  for (int64_t key : *keys) {
    auto doors = getDoorsOpenedByKey(store, key);
    for (int64_t door : *doors) {
      const int64_t building = store->getFirstLinkedId(door, 2);
      if (building != 0) unique.add(building);
    }
  }
  return buildings;
}

bool holderKeysReachBuildings(TMiniDB *store, int64_t item, const TItemList *buildings) {
  if (!store || item == 0 || !buildings || buildings->count() == 0) return false;
  auto reached = getBuildingsOfHolderKeys(store, item);
  if (!reached) return false;
  for (int64_t building : *reached)
    if (listHolds(buildings, building)) return true;
  return false;
}

bool isFirstBuildingInList(TMiniDB *store, int64_t item, const TItemList *buildings) {
  if (!store || item == 0 || !buildings) return false;
  return listHolds(buildings, store->getFirstLinkedId(item, 2));
}

bool isInBuildings(TMiniDB *store, int64_t item, int64_t buildingId, const TItemList *buildings) {
  if (!store || item == 0) return false;
  // From here on 0 means "without building", and a candidate whose first building is 0 matches in
  // the loop. Passing 0 directly asks the same question.
  if (buildingId == kWithoutBuilding) buildingId = 0;
  std::unique_ptr<TItemList> candidates;
  if (store->getRecordClass(item) == 5) {
    candidates = std::make_unique<TItemList>();
    candidates->add(item);
  } else {
    candidates = getDoorsOfItem(store, item);
  }
  // One match is enough. Without candidates the answer is false even when asked for "without
  // building", so a key that opens no door matches neither way.
  for (int64_t candidate : *candidates) {
    const int64_t building = store->getFirstLinkedId(candidate, 2);
    if (building == buildingId) return true;
    if (buildings && listHolds(buildings, building)) return true;
  }
  return false;
}

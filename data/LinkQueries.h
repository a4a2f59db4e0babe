#pragma once
// Link queries: the questions that follow several link lists at once.
//
// The records of the locking model are joined by two-way link lists
// ("l<class>"): a key lists its doors ("l3"), cylinders ("l6") and groups
// ("l7"); a group lists its cylinders and sub-groups; a cylinder and a
// building list their doors; a door lists its building ("l2") and cylinder;
// a person or bunch lists its keys ("l4") and bunches ("l14"); a record lists
// its copies ("l11"). Every query takes the record store as its first
// argument; list results are new lists owned by the caller.
//
// Duplicate removal keeps first occurrences and runs in linear time (a hash
// set beside the list), so that a master key of a large system or a group
// closure of thousands of entries stays cheap.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"

class TMiniDB;

// The key's key-system code (its "ks" when at least 1) when "kt" is the text
// "5" exactly (a master key of its whole system); else 0.
int64_t getMasterKeySystemId(TMiniDB *store, int64_t key);
// The item's copies ("l11"), with the item itself appended when asked; empty for item 0.
std::unique_ptr<TItemList> getDaughterItems(TMiniDB *store, int64_t item, bool withSelf);
// The item's keys ("l4") in stored order.
std::unique_ptr<TItemList> getLinkedKeys(TMiniDB *store, int64_t item);
// The item's keys; withBunches adds its bunches ("l14"): expandBunches puts
// the keys on each bunch in place of the bunch (duplicates removed), else the
// bunch ids are appended.
std::unique_ptr<TItemList> getKeysOfHolder(TMiniDB *store, int64_t item, bool withBunches, bool expandBunches);
// getDoorsOpenedByBunch for a bunch (class 14), else getDoorsOpenedByKey.
std::unique_ptr<TItemList> getDoorsOpenedBy(TMiniDB *store, int64_t keyOrBunch);
// A master key: every door of its system. Otherwise the key's own doors
// ("l3"), then the doors of every cylinder it reaches directly or through
// its groups, duplicates removed.
std::unique_ptr<TItemList> getDoorsOpenedByKey(TMiniDB *store, int64_t key);
// The union of the doors of the bunch's keys, in order, duplicates removed.
std::unique_ptr<TItemList> getDoorsOpenedByBunch(TMiniDB *store, int64_t bunch);
// Every active door (ascending id) whose key-system code is the code, or
// failing that, whose first cylinder has that code.
std::unique_ptr<TItemList> getDoorsOfKeySystem(TMiniDB *store, int64_t code);
// direct: the item's cylinders ("l6"); viaGroups: the cylinders of its
// groups ("l7") and all their sub-groups, walked depth first (cycles among
// groups are harmless; a walk never comes back to the item itself).
std::unique_ptr<TItemList> getCylindersOfItem(TMiniDB *store, int64_t item, bool direct, bool viaGroups);
// Appends the cylinder's doors ("l3") and removes duplicates.
void addDoorsOfCylinder(TMiniDB *store, int64_t cylinder, TItemList *list);
// Doors of a record of any class: building and cylinder their doors, a door
// itself, a key or bunch the doors it opens, a group the doors of its
// cylinders (with sub-groups); empty for every other class.
std::unique_ptr<TItemList> getDoorsOfItem(TMiniDB *store, int64_t item);
// The distinct first buildings of all doors of the item's keys (keys on its
// bunches included); null when the item has no key at all.
std::unique_ptr<TItemList> getBuildingsOfHolderKeys(TMiniDB *store, int64_t item);
// One of those buildings is in the list; false for item 0 or a missing or empty list.
bool holderKeysReachBuildings(TMiniDB *store, int64_t item, const TItemList *buildings);
// The item's first linked building is in the list; false without item or list.
bool isFirstBuildingInList(TMiniDB *store, int64_t item, const TItemList *buildings);
// A person itself, else the doors of the item: true as soon as one's first
// building equals buildingId (2147483647 is read as 0, "without building") or
// lies in the list (when given).
bool isInBuildings(TMiniDB *store, int64_t item, int64_t buildingId, const TItemList *buildings);

// ---- helpers shared by the link walks of the data model ----

// A list being built that keeps the first occurrence of every id. Ids added
// with addRaw may repeat until dedupe() is called; from then on add() keeps
// the list free of duplicates.
class TUniqueIdList {
 public:
  explicit TUniqueIdList(TItemList *list) : list_(list) {}
  void addRaw(int64_t id) { list_->add(id); }
  void addRawList(const TItemList *other) { list_->addList(other); }
  void dedupe();
  // Appends when not present (dedupe() first when it has not run).
  bool add(int64_t id);
  void addList(const TItemList *other);
  bool contains(int64_t id) const { return seen_.count(id) > 0; }
  TItemList *list() const { return list_; }

 private:
  TItemList *list_;
  std::unordered_set<int64_t> seen_;
  bool deduped_ = false;
};

// One state of a store's content. Two equal stamps mean that no record
// changed in between: every opening, closing, save and load draws the
// store's content generation anew (a value never used before in the
// process), and a store with unsaved changes gives no stamp at all. Caches
// built from the store check it before use.
struct TStoreContentStamp {
  const TMiniDB *store = nullptr;
  std::string fileName;
  uint64_t contentGeneration = 0;
  int32_t changeCount = -1;
  int32_t lastId = -1;
  TFileStamp fileStamp;
  bool operator==(const TStoreContentStamp &other) const;
};
// False (stamp emptied) when the store is missing or holds unsaved changes.
bool takeStoreContentStamp(TMiniDB *store, TStoreContentStamp &stamp);

#pragma once
// Link closures, fitting keys and double locks of the application core.
//
// Walks over the two-way link lists of the global store DB: which keys fit a
// door or cylinder (directly, through groups and their linked groups, through
// the master key of the system), which groups and cylinders a holder's keys
// reach, which door a key opens first, whether a set of keys would unite two
// keys of one double lock (class 67, members in "l16"), which direct links are
// redundant, and whether a record is visible under the user's building
// restriction. List results are new lists owned by the caller.
//
// Every closure and duplicate removal is linear in what it visits (hash sets
// keeping first occurrences). The groups linked to a group and the keys of a
// group's closure are kept in an index for one state of the store, so that
// asking for the keys of thousands of doors costs one pass over the groups.
// Changes that read links and then rewrite them do so under the data-folder
// lock, on the store as just reloaded.

#include <cstdint>
#include <memory>
#include <string>

class TItemList;
class TMiniDB;
class TStringList;

// ---- groups (class 7) ----
// Every group other than the group itself whose "l7" holds it, ascending.
std::unique_ptr<TItemList> linkedGroupsOf(int64_t group);
// The groups reached from the group through linkedGroupsOf, depth first, each
// once (the start group not included); visited collects every group entered.
std::unique_ptr<TItemList> groupClosure(int64_t group, TItemList *visited);
// The keys ("l4") of the group and of every group of its closure, each once.
std::unique_ptr<TItemList> keysOfGroupClosure(int64_t group);
// Extends the list in place, pass by pass, with the groups ("l7") of the
// entries added in the previous pass that are not yet in the list.
void addLinkedGroupsClosure(TItemList *list);
// The groups ("l7") resp. cylinders ("l6") of the keys linked to the item.
std::unique_ptr<TItemList> groupsOfItemKeys(int64_t item);
std::unique_ptr<TItemList> cylindersOfItemKeys(int64_t item);

// ---- keys ----
// The item's keys, then the keys of the closure of each of its groups.
std::unique_ptr<TItemList> keysOfCylinderWithGroups(int64_t item);
// The keys that fit a door or cylinder (see the algorithm in the .cpp).
std::unique_ptr<TItemList> keysFittingItem(int64_t item, bool withMasterKeys, bool withBunches);
// The first single key ("kt" at most 1) of the item's keys; count stops at 2.
int64_t singleKeyOfItem(int64_t item, int32_t &count);
// The item's keys ("l4") followed by its bunches ("l14"); empty for item 0.
std::unique_ptr<TItemList> linkedKeysAndBunches(int64_t item);
// Display texts of the item's keys (and bunches) with their ids as objects,
// ordered by natural sort key without regard to letter case.
std::unique_ptr<TStringList> sortedKeysOfItem(int64_t item, bool withKeysystemName, bool withBunches);
void keysOfItemText(std::string &out, int64_t item, bool withKeysystemName, bool withBunches);
int64_t examplePersonWithKeys(int64_t item, bool allowFallback);
// Links the key with every active cylinder of its code whose "k603" is the
// lock identifier; the number of links made (existing ones included).
int32_t linkKeyToCylindersByLockId(int64_t key, const std::string &lockId);

// ---- first door of a key ----
void firstDoorOfKey(int64_t key, int64_t preferredBuilding, int64_t &door, int64_t &building);
// The same in a given store (the data-set representatives use it).
void firstDoorOfKey(TMiniDB *store, int64_t key, int64_t preferredBuilding, int64_t &door, int64_t &building);
void firstDoorNameOfKey(std::string &out, int64_t key, int64_t reference);
void firstDoorBuildingNameOfKey(std::string &out, int64_t key, int64_t reference);
bool firstDoorRoomOfKey(std::string &roomNumber, std::string &room, int64_t key, int64_t reference);

// ---- double locks (class 67) ----
void expandBunchesToKeys(TItemList *list);
// The first double lock that holds two entries of items + extra; 0 when none.
int64_t findDoubleLockConflict(const TItemList *items, int64_t extra);
int64_t findDoubleLockConflictForPerson(int64_t person, const TItemList *newItems);

// ---- redundant links ----
int32_t removeRedundantKeyDoorLinks(int64_t key);
int32_t removeRedundantGroupCylinderLinks(int64_t group);

// ---- lists and visibility ----
// Display texts of the item's cabinets ("l8"), or of all active cabinets for
// 0, sorted with duplicates accepted, ids as objects.
std::unique_ptr<TStringList> makeCabinetList(int64_t item);
bool itemInBuildingFilter(int64_t id);
// The key-system code of a record; for a door without its own code, that of
// its first cylinder, else of its first key; 0 when none.
int64_t keysystemCodeOfItem(int64_t id);
// Whether the logged-in user may see the record: its key system is not one
// of his hidden ones and it lies in his buildings (itemInBuildingFilter), or
// he saved it himself since login (sharedItemList). Without restrictions, or
// for a record the store does not hold, true.
bool recordVisibleToUser(int64_t id);
// The check before a command on a record: for a record the user may not see,
// the refusal is shown and true returned.
bool refuseHiddenRecord(int64_t id);

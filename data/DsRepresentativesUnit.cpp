/*
 * Caches, for a store and key id, the key's first door and that door's building. The list owns the
 * representatives and keeps an index by store and id beside them, so both have to change together.
 * Lookups go through getDsRepresentative, and the values are computed on demand by refresh, which
 * reuses them until the store's content generation or the reference changes. A hook called for a
 * destroyed store detaches its representatives.
 */
#include "data/DsRepresentativesUnit.h"

#include <climits>
#include <vector>

#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"

// Null before start-up and after finish; the free routines below accept a null list.
TAllDsRepresentatives *allDsRepresentatives = nullptr;

namespace {

// Leaves the representatives in the list with a null store, so refresh no longer touches the
// destroyed store and the last values remain readable.
void forgetDestroyedStore(TMiniDB *db) { replaceDsRepresentativeStore(allDsRepresentatives, db, nullptr); }

}  // namespace

// ---- TDsRepresentative -------------------------------------------------------------------------------

TDsRepresentative::TDsRepresentative(TMiniDB *aStore, int64_t key, TAllDsRepresentatives *list)
    : itemId(key), store(aStore), ownerList(list) {
  if (store) recordClass = store->getRecordClass(key);
  if (ownerList) {
    // itemId and store are already set by the initializers, which indexAdd needs for its key.
    ownerList->add(this);
    ownerList->indexAdd(this);
  }
}

TDsRepresentative::~TDsRepresentative() {
  if (ownerList) {
    TAllDsRepresentatives *list = ownerList;
    ownerList = nullptr;
    // Must run while store and itemId still hold the values used for indexing, as they form the
    // key.
    list->indexRemove(this);
    list->extract(this);
  }
}

void TDsRepresentative::refresh(int64_t reference) {
  if (!store) return;
  // Reference 0 accepts values computed for any reference: after refresh(7), refresh(0) keeps
  // them, while refresh(8) computes anew.
  if (filled_ && store->contentGeneration == storeGeneration && (reference == 0 || reference == lastReference))
    return;
  // The reference's first linked record of class 2 is the preferred one for the door search; 0
  // means no preference.
  const int64_t preferred = reference != 0 ? store->getFirstLinkedId(reference, 2) : 0;
  firstDoorOfKey(store, itemId, preferred, firstDoor, firstDoorBuilding);
  lastReference = reference;
  storeChangeCount = store->changeCount;
  storeGeneration = store->contentGeneration;
  filled_ = true;
}

int64_t TDsRepresentative::getFirstDoor(TDsRepresentative *representative, int64_t reference) {
  if (!representative) return 0;
  representative->refresh(reference);
  return representative->firstDoor;
}

// Called after getFirstDoor with the same reference and unchanged content, this reads the values
// already computed, so door and building belong together.
int64_t TDsRepresentative::getFirstDoorBuilding(TDsRepresentative *representative, int64_t reference) {
  if (!representative) return 0;
  representative->refresh(reference);
  return representative->firstDoorBuilding;
}

// ---- TAllDsRepresentatives ---------------------------------------------------------------------------

TAllDsRepresentatives::~TAllDsRepresentatives() { clear(); }

void TAllDsRepresentatives::clear() {
  // The representatives must not leave the list while it frees them.
  for (TObject *object : items)
    if (auto *representative = dynamic_cast<TDsRepresentative *>(object)) representative->ownerList = nullptr;
  // The index holds plain pointers, so it is emptied before the objects are freed.
  index_.clear();
  TObjectOwnerList::clear();
}

TDsRepresentative *TAllDsRepresentatives::find(const TMiniDB *store, int64_t key) const {
  const auto it = index_.find({store, key});
  return it == index_.end() ? nullptr : it->second;
}

void TAllDsRepresentatives::indexAdd(TDsRepresentative *representative) {
  // emplace keeps an existing entry: of two representatives with the same store and id, the first
  // stays the one that find returns.
  index_.emplace(std::make_pair(static_cast<const TMiniDB *>(representative->store), representative->itemId),
                 representative);
}

void TAllDsRepresentatives::indexRemove(TDsRepresentative *representative) {
  const auto it = index_.find({representative->store, representative->itemId});
  // The pointer test keeps a duplicate that was never indexed from removing the entry of the other
  // one.
  if (it != index_.end() && it->second == representative) index_.erase(it);
}

// ---- routines ------------------------------------------------------------------------------------------

void startUpDsRepresentativesUnit() {
  if (!allDsRepresentatives) allDsRepresentatives = new TAllDsRepresentatives();
  miniDBDestroyHook = forgetDestroyedStore;
}

void finishDsRepresentativesUnit() {
  // The hook is taken back only if it is still this unit's own, and before the list it works on is
  // deleted.
  if (miniDBDestroyHook == forgetDestroyedStore) miniDBDestroyHook = nullptr;
  delete allDsRepresentatives;
  allDsRepresentatives = nullptr;
}

TDsRepresentative *findDsRepresentative(TAllDsRepresentatives *list, const TMiniDB *store, int64_t key) {
  return list ? list->find(store, key) : nullptr;
}

TDsRepresentative *addDsRepresentative(TAllDsRepresentatives *list, TMiniDB *store, int64_t key) {
  if (!list) return nullptr;
  // Makes a new object even if one exists for the key; the constructor enters it in the list,
  // which owns it.
  return new TDsRepresentative(store, key, list);
}

TDsRepresentative *getDsRepresentative(TAllDsRepresentatives *list, TMiniDB *store, int64_t key) {
  if (!list) return nullptr;
  TDsRepresentative *found = findDsRepresentative(list, store, key);
  return found ? found : addDsRepresentative(list, store, key);
}

void replaceDsRepresentativeStore(TAllDsRepresentatives *list, const TMiniDB *store, TMiniDB *otherStore) {
  if (!list) return;
  std::vector<TDsRepresentative *> moved;
  for (TObject *object : *list) {
    auto *representative = dynamic_cast<TDsRepresentative *>(object);
    if (representative && representative->store == store) moved.push_back(representative);
  }
  for (TDsRepresentative *representative : moved) {
    // The store is part of the index key, so the entry is removed under the old store and added
    // again under the new: (A, 5) becomes (B, 5).
    list->indexRemove(representative);
    representative->store = otherStore;
    // A representative that lost its store keeps its values; one that moves
    // to another store computes them anew there.
    if (otherStore) representative->filled_ = false;
    list->indexAdd(representative);
  }
}

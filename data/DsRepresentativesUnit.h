#pragma once
// Data-set representatives: one small cache object per record store and key
// that remembers the first door the key opens and that door's building, so
// that a list of keys does not walk every key's links for every cell.
//
// A representative recomputes its door when the store's content generation
// moved (every opening, closing, load and save draws a new one, never used
// before, so another database opened in the same store object or the same
// file opened again after others changed it is never taken for the content
// the door was found in) or when another reference record is given.
// When its store is destroyed it keeps answering its last values; the store's
// destructor reaches replaceDsRepresentativeStore through miniDBDestroyHook,
// which startUpDsRepresentativesUnit installs.

#include <cstdint>
#include <map>
#include <utility>

#include "base/ListUnit.h"

class TMiniDB;
class TAllDsRepresentatives;
void replaceDsRepresentativeStore(TAllDsRepresentatives *list, const TMiniDB *store, TMiniDB *otherStore);

class TDsRepresentative : public TObject {
 public:
  // Records the key's class and appends itself to the list (when given).
  TDsRepresentative(TMiniDB *aStore, int64_t key, TAllDsRepresentatives *list);
  // Leaves its owner list first.
  ~TDsRepresentative() override;

  int64_t itemId = 0;
  TMiniDB *store = nullptr;
  uint8_t recordClass = 0;
  TAllDsRepresentatives *ownerList = nullptr;
  int32_t storeChangeCount = 0;
  uint64_t storeGeneration = 0;  // the store's contentGeneration when filled
  int64_t lastReference = 0;
  int64_t firstDoor = 0;
  int64_t firstDoorBuilding = 0;

  // The cached door (building), refreshed first when needed; 0 for null.
  static int64_t getFirstDoor(TDsRepresentative *representative, int64_t reference);
  static int64_t getFirstDoorBuilding(TDsRepresentative *representative, int64_t reference);

 private:
  // No values computed yet (or the store was replaced): the next getter computes.
  bool filled_ = false;
  void refresh(int64_t reference);
  friend void replaceDsRepresentativeStore(TAllDsRepresentatives *, const TMiniDB *, TMiniDB *);
};

// Owns the representatives; finds one by (store, key) through an index.
class TAllDsRepresentatives : public TObjectOwnerList {
 public:
  TAllDsRepresentatives() = default;
  ~TAllDsRepresentatives() override;
  void clear() override;

  TDsRepresentative *find(const TMiniDB *store, int64_t key) const;
  void indexAdd(TDsRepresentative *representative);
  void indexRemove(TDsRepresentative *representative);

 private:
  std::map<std::pair<const TMiniDB *, int64_t>, TDsRepresentative *> index_;
};

// The one global list (created by startUpDsRepresentativesUnit).
extern TAllDsRepresentatives *allDsRepresentatives;

void startUpDsRepresentativesUnit();
void finishDsRepresentativesUnit();

TDsRepresentative *findDsRepresentative(TAllDsRepresentatives *list, const TMiniDB *store, int64_t key);
TDsRepresentative *addDsRepresentative(TAllDsRepresentatives *list, TMiniDB *store, int64_t key);
// Found, or made and added when missing; null without a list.
TDsRepresentative *getDsRepresentative(TAllDsRepresentatives *list, TMiniDB *store, int64_t key);
// Every representative of the store gets the other store (none: the store is gone).
void replaceDsRepresentativeStore(TAllDsRepresentatives *list, const TMiniDB *store, TMiniDB *otherStore);

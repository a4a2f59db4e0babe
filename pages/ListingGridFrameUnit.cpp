/*
 * Refills a grid by taking candidate ids from the owner, narrowing them by building and handing
 * them to the owner's filler, unless a newer fill started meanwhile.
 */
#include "pages/ListingGridFrameUnit.h"

#include "base/UiHooks.h"
#include "data/RecordLookupUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

void filterByFirstBuilding(TItemList &candidates, bool houseVisible, int64_t houseId) {
  if (!houseVisible || houseId == 0 || !DB) return;
  // Runs from the end so that deleteAt does not shift an entry that is still to be checked.
  for (int32_t i = candidates.count() - 1; i >= 0; --i) {
    const int64_t building = buildingOfItem(candidates.get(i));
    const bool keep = building == houseId || (building == 0 && houseId == kNoBuildingId);
    if (!keep) candidates.deleteAt(i);
  }
}

bool TListingGridCore::fillGrid() {
  const int32_t mine = ++refillCounter;
  TItemList candidates;
  if (itemSource) itemSource(candidates);
  TListingFilterState state;
  readFilterState(state);
  filterByFirstBuilding(candidates, state.houseVisible, state.houseId);
  const int64_t keysystemFilter = state.sysVisible ? state.sysFilter : kNoKeysystemFilter;
  if (!(DB && DB->hasWriteLock())) uiHooks().processMessages();
  if (refillCounter != mine || !hasGridFiller()) return false;
  runGridFiller(candidates, keysystemFilter, &refillCounter);
  // A newer fill may also start while the filler runs, so the counter is compared once more.
  return refillCounter == mine;
}

void TListingGridCore::clearGrid() {
  ownerId = 0;
  emptyGrid();
}

#pragma once
// The listing pane with a grid instead of a list, without a window: the
// cabinets page shows the keys of a cabinet in it. The owner supplies the
// candidate ids (itemSource) and fills the grid (gridFiller); the pane
// filters by building and locking system and drops a fill that a newer one
// overtook. The window half is pages/ui/ListingGridFrameUnitUi
// (TListingGridFrame).

#include <cstdint>
#include <functional>
#include <memory>

#include "base/ItemListUnit.h"
#include "pages/ListingFrameUnit.h"

// The candidates of a grid listing after the building row: a selected entry
// keeps the items whose first building is that entry; the entry for records
// without a building (2147483647) keeps those without one; "all" (id 0) and
// a hidden row keep everything.
void filterByFirstBuilding(TItemList &candidates, bool houseVisible, int64_t houseId);

class TListingGridCore {
 public:
  virtual ~TListingGridCore() = default;

  int32_t refillCounter = 0;
  int64_t ownerId = 0;
  uint8_t recordClass = 0;
  bool allowBuildingToggle = false;
  bool searchWholeLine = false;
  // Fills the list with the candidate ids of ownerId.
  std::function<void(TItemList &ids)> itemSource;

  // Refills the grid; false when a newer fill took over or nothing fills it.
  bool fillGrid();
  // No owner, the grid emptied.
  void clearGrid();

 protected:
  virtual void readFilterState(TListingFilterState &state) = 0;
  // The owner's filler: builds the rows of the candidates.
  virtual bool hasGridFiller() const = 0;
  virtual void runGridFiller(const TItemList &candidates, int64_t keysystemFilter, const int32_t *counter) = 0;
  virtual void emptyGrid() = 0;
};

#pragma once
// The listing pane of the record pages without a window: which records are
// candidates (record kinds, deleted or not, building, department, company,
// internal or external, the owner's filter functions), the refill counter
// that lets only the newest of overlapping fills reach the list, and the ids
// listed. The window half (pages/ui/ListingFrameUnitUi, TListingFrame) reads
// its filter rows into a TListingFilterState and shows the names through the
// shell's list builder.
//
// Overlapping fills: a fill processes pending messages before it builds the
// names (and the builder every 64 records), so a keystroke in the search box
// can start a second fill inside the first. Each fill raises refillCounter
// and checks it after each yield; an older fill that sees another value
// drops its result. While this process holds the data-folder lock no
// messages are processed (the shell's pump refuses), so a fill started from
// a locked change cannot be overtaken.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/ItemListUnit.h"

// The special id of the building row's entry for records without a building.
inline constexpr int64_t kNoBuildingId = 2147483647;
// The locking-system filter value meaning "no filter".
inline constexpr int64_t kNoKeysystemFilter = 2147483647;

// What the filter rows of the pane show now.
struct TListingFilterState {
  bool houseVisible = false;
  int64_t houseId = 0;  // the building row's selected id, 0 none
  bool sysVisible = false;
  int64_t sysFilter = kNoKeysystemFilter;  // getComboSelectedId of the row, 2147483647 default
  bool deptVisible = false;
  std::string deptText;
  bool companyVisible = false;
  std::string companyText;
  bool externVisible = false;
  int32_t externIndex = -1;
};

using TRecordFilter = std::function<bool(int64_t id)>;

// The phrase table of the pane ("ListingFrame").
std::string listingPhrase(int32_t number);

// Steps 2 to 7 of a fill: the candidate ids, in ascending id order (the
// second kind's appended).
std::unique_ptr<TItemList> listingCandidates(uint8_t kind1, uint8_t kind2, bool showDeleted,
                                             const TListingFilterState &state, const TRecordFilter &filter1,
                                             const TRecordFilter &filter2);

class TListingCore {
 public:
  virtual ~TListingCore() = default;

  int32_t refillCounter = 0;
  uint8_t kind1 = 0;
  uint8_t kind2 = 0;
  bool allowBuildingToggle = false;
  bool searchWholeLine = false;
  bool showDeleted = false;
  TRecordFilter filter1;
  TRecordFilter filter2;

  void setKinds(uint8_t first, uint8_t second) {
    kind1 = first;
    kind2 = second;
  }
  // Refills the list; false when a newer fill took over (nothing shown).
  bool fillList();

 protected:
  virtual void readFilterState(TListingFilterState &state) = 0;
  // Builds and shows the names of the candidates (search, restrictions,
  // locking-system filter, sorted, selection kept); gives up when the
  // counter changes during its yields.
  virtual void showCandidates(const TItemList &candidates, int64_t keysystemFilter, const int32_t *counter) = 0;
};

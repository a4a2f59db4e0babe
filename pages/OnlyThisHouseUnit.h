#pragma once
// "Ansicht auf dieses Gebäude beschränken" without a window: the choices of
// the dialog, kept for the program's run, and what they do to the pages of
// doors, keys, cylinders and persons. The dialog is pages/ui/OnlyThisHouseUnitUi
// (TOnlyThisHouseForm).

#include <cstdint>
#include <string>

std::string onlyThisHousePhrase(int32_t number);

struct TOnlyThisHouseState {
  bool doors = true;
  bool keysystem = false;
  bool keysystemEnabled = true;
  bool keysystemRemembered = false;  // the choice while the box is disabled
  bool keysOfBuilding = true;
  bool persons = false;
  bool dontAskAgain = false;
  // The defaults (at logout).
  void reset() { *this = TOnlyThisHouseState(); }
  // The locking-system box for a building with or without a system: without
  // one it is unticked and disabled, its tick remembered; with one it gets
  // the remembered tick back.
  void prepareFor(bool buildingHasSystem);
};

// The locking-system code of a building as the key pages filter by it (its
// own system 1001 becomes building id + 1001); 0 none.
int64_t buildingKeysystemFilter(int64_t buildingId);
// Whether any page that the restriction acts on can be shown now.
bool restrictionTargetsAvailable();
// Applies the choices: each chosen page is shown, its filter row set and
// its list refreshed; the page shown last stays in front.
void applyOnlyThisHouse(const TOnlyThisHouseState &state, int64_t buildingId);

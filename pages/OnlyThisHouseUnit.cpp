/*
 * Narrows the door, key, cylinder and person pages to one building or to its locking system,
 * according to the ticks in a state struct. applyOnlyThisHouse gets the system code from
 * buildingKeysystemFilter and calls filterPage for each chosen page. The system step needs
 * keysystemEnabled as well as the tick, and prepareFor sets both to suit the building.
 */
#include "pages/OnlyThisHouseUnit.h"

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(phrases, "OnlyThisHouseForm",
                         {{1, "Ansicht auf dieses Gebäude beschränken"},
                          {2, "nur Türen von diesem Gebäude anzeigen"},
                          {3, "nur Schlüssel von der zugehörigen Schließanlage anzeigen"},
                          {4, "nur Schlüssel zu diesem Gebäude anzeigen"},
                          {5, "nur Personen anzeigen, die diesem Gebäude zugewiesen wurden"},
                          {6, "beim nächsten Mal nicht mehr nachfragen"}});
}

// Shows the page and sets one of its filter rows; false when the page is
// not there.
bool filterPage(int32_t tab, bool building, int64_t id) {
  showPage(tab, false);
  TPage *page = pageFrameOfTab(tab);
  if (!page) return false;
  TChoiceBox *combo = building ? page->buildingFilterCombo() : page->keysystemFilterCombo();
  if (combo) selectComboItemById(combo, id);
  if (auto *mother = dynamic_cast<TFrameMotherPage *>(page)) mother->refreshList();
  if (tab == tabKeys && FrameKeys) FrameKeys->refreshList();
  return true;
}

}  // namespace

std::string onlyThisHousePhrase(int32_t number) { return phraseOf(table(), number); }

void TOnlyThisHouseState::prepareFor(bool buildingHasSystem) {
  if (buildingHasSystem) {
    // The tick is restored only on the change from disabled to enabled; otherwise a repeated call
    // would overwrite the present tick with the remembered one.
    if (!keysystemEnabled) {
      keysystem = keysystemRemembered;
      keysystemEnabled = true;
    }
  } else if (keysystemEnabled) {
    keysystemRemembered = keysystem;
    keysystem = false;
    keysystemEnabled = false;
  }
}

int64_t buildingKeysystemFilter(int64_t buildingId) {
  if (!DB || buildingId == 0) return 0;
  const int64_t code = DB->getKeysystemCodeIfPositive(buildingId);
  // Building id 7 with code 1001 gives 1008; any other code is returned unchanged.
  return code == 1001 ? buildingId + 1001 : code;
}

bool restrictionTargetsAvailable() {
  for (int32_t tab : {tabDoors, tabKeys, tabCylinders, tabPersons}) {
    // The frame is created before it is asked for, and the first tab that has one ends the search.
    createPageFrame(tab);
    if (pageFrameOfTab(tab)) return true;
  }
  return false;
}

void applyOnlyThisHouse(const TOnlyThisHouseState &state, int64_t buildingId) {
  if (buildingId == 0) return;
  const int64_t code = buildingKeysystemFilter(buildingId);
  if (state.doors) filterPage(tabDoors, true, buildingId);
  if (state.keysystem && state.keysystemEnabled && code != 0) {
    filterPage(tabKeys, false, code);
    filterPage(tabCylinders, false, code);
  }
  // When both choices are ticked, this second pass sets the building row of the same two pages,
  // and the system row set above is not touched here.
  if (state.keysOfBuilding) {
    filterPage(tabKeys, true, buildingId);
    filterPage(tabCylinders, true, buildingId);
  }
  if (state.persons) filterPage(tabPersons, true, buildingId);
}

#pragma once
// The buildings page without a window: list, show, create, edit, save and
// delete buildings (record class 2) with their name, second name, mother
// building, address, locking system and remark; their doors and persons in
// two linking panes; the buildings marked for the database export; and the
// restriction of other pages to one building. The window half is
// pages/ui/FrameBuildings2UnitUi (TFrameBuildings2).

#include <cstdint>
#include <string>

#include "data/LockedChangeUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "pages/OnlyThisHouseUnit.h"

std::string frameBuildingsPhrase(int32_t number);

// The editor's values.
struct TBuildingInput {
  std::string name;
  std::string name2;
  int64_t parentId = 0;   // 0: "-"
  int64_t keysystem = 0;  // 0: "-", 1001 the building's own system
  std::string address;
  std::string remark;
};

// The full name: the name, and the second name in square brackets when
// there is one (both trimmed).
std::string buildingFullName(const std::string &name, const std::string &name2);
// The mother buildings the building may be given: "-", then every active
// building that is not itself a part, not the building itself, and none at
// all when the building has parts (buildings nest one level only). A
// building that is a part keeps "-" and its mother. A deleted building is
// no mother: no choice, and its parts count as buildings of their own.
TListEntries buildingParentChoices(int64_t buildingId);

// The process-wide list of buildings marked for the export (nullptr when
// none is marked).
const TItemList *markedBuildings();
void markBuildingForExport(int64_t id, bool marked);
bool isBuildingMarked(int64_t id);

class TFrameBuildings2Core : public TFrameMotherCore, public TFrameBuildingsPage {
 public:
  TFrameBuildings2Core();

  // The page interface.
  void clearEditor() override;
  void showItem(int64_t id) override;
  void enterEditMode() override;
  bool startEditing() override;
  void NewBtnClick() override;
  void SaveBtnClick() override;
  // Ready for a command first; the base's delete then, with the checks,
  // texts and clean-up below.
  void KillBtnClick() override;
  // No doors linked; then no other page in edit mode.
  std::string deleteRefusal() override;
  bool confirmDelete() override;
  std::string alreadyDeletedText() override;
  std::string deleteQuestion(const std::string &name) override;
  void afterDelete() override;
  void resetOnlyThisHouse() override { onlyThisHouse.reset(); }

  // "Ansicht auf dieses Gebäude beschränken": the shown building.
  void restrictViewsToHouse(bool askAlways);
  TOnlyThisHouseState onlyThisHouse;

 private:
  // Buildings whose save did not reach the file, as the file holds them.
  TRecordsNotSaved<TNamedAsFiled> notSaved_;

 protected:
  virtual TLinkingCore *doorsLinks() = 0;
  virtual TLinkingCore *personsLinks() = 0;
  virtual TBuildingInput readInput() const = 0;
  // Shows the values; parents: the mother choices, the selected one is
  // input.parentId.
  virtual void showInput(const TBuildingInput &input, const TListEntries &parents) = 0;
  virtual void setParentChoices(const TListEntries &parents, int64_t selected) = 0;
  virtual void focusName() = 0;
  // The restriction dialog; false when not confirmed.
  virtual bool askOnlyThisHouse(TOnlyThisHouseState &state) = 0;
};

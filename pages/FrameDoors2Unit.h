#pragma once
// The doors page without a window: list, show, create, edit and save doors
// (record class 3) with their building, their one lock cylinder (made on the
// fly from a typed name) and the keys that open them. The window half is
// pages/ui/FrameDoors2UnitUi (TFrameDoors2).
//
// The locking system of a door: 0 none, 1..500 a named system, building id +
// 1001 the own system of a building. The editor's box offers "-", "am
// Gebäude" (1001: the own system of the chosen building) and the named
// systems. A door with exactly one cylinder record carries no system, name or
// length of its own: the cylinder does. A door with several cylinders shows
// them in a grid and a save leaves them alone.
//
// A save asks its questions (the building's own system) and shows its
// notices before it takes the data-folder lock; refusals found under the
// lock are shown after it was released. Every failure gives back every lock,
// and a new door whose save stops after its record was made keeps its name,
// so no nameless record is left behind.

#include <cstdint>
#include <string>
#include <vector>

#include "handover/KeyBoxUnit.h"
#include "pages/FrameMotherUnit.h"
#include "pages/RecordListPrintUnit.h"

std::string frameDoorsPhrase(int32_t number);

constexpr int64_t kOwnSystemEntry = 1001;

// The editor's values.
struct TDoorInput {
  std::string name;
  int64_t building = 0;
  std::string floor;
  std::string roomNumber;
  std::string room;
  std::string position;
  std::string remark;
  bool listWithKeys = true;   // "Tür bei schließenden Schlüsseln auflisten "
  int64_t keysystem = 0;      // the box's code; 1001 "am Gebäude"
  std::string cylinderText;   // the cylinder box's text
  std::string lockNumber;
  std::string length;
  std::string cylinderPosition;
  bool lengthEditable = true;
  bool cylinderPositionEditable = true;
};

// What the editor says about the door's cylinder.
struct TCylinderPart {
  int64_t building = 0;
  int64_t keysystem = 0;  // 1001 replaced by building id + 1001
  std::string cylinderName;
  std::string lockNumber;
  int64_t existingCylinder = 0;
};
TCylinderPart readCylinderPart(const TDoorInput &input);

// A building whose own "ks" is "1001" has a locking system of its own.
bool buildingHasOwnKeysystem(int64_t building);

// One row of the keys grid.
struct TDoorKeyRow {
  int64_t key = 0;
  std::string text;     // " " + display text
  std::string stock;    // cnt " / " total (total padded to two characters)
  std::string persons;  // " " + the linked persons' names
};
// The persons text of a key: names joined by "; ", stopping once the text
// reaches 101 characters with " ..." in place of the rest.
std::string keyPersonsText(int64_t key);
TDoorKeyRow doorKeyRow(int64_t key);
// The keys that open the door (with master keys and bunches), in natural
// order of their display texts, duplicates kept.
std::vector<TDoorKeyRow> doorKeyRows(int64_t door);

// One row of the cylinders grid of a door with several cylinders.
struct TDoorCylinderRow {
  int64_t cylinder = 0;
  std::string text;
  std::string keysystem;
};
std::vector<TDoorCylinderRow> doorCylinderRows(int64_t door);

// The cylinder box's entries while editing: "-", then the active cylinders
// of the system (1001 as the building's own system), sorted.
TListEntries cylinderChoices(int64_t keysystem, int64_t building);

// The floor plan button's caption: "Grundriss", " •" when a plan exists for
// the building and floor, a further "•" when the door also has plan symbols.
std::string floorPlanButtonCaption(int64_t door, int64_t building, const std::string &floor);

// What the floor plan service answers; installed by the floor plan side
// (none: no plan exists).
using TFloorPlanExistsFunction = bool (*)(int64_t building, const std::string &floor);
extern TFloorPlanExistsFunction floorPlanExistsHook;

// The list view modes and filters of the page.
enum TDoorListText : int32_t { dltPlain = 0, dltWithBuilding = 1, dltWithCylinder = 2 };
enum TDoorListFilter : int32_t { dlfNone = 0, dlfNoCylinder = 1, dlfSeveralCylinders = 2 };
bool doorHasNoCylinder(int64_t door);
bool doorHasSeveralCylinders(int64_t door);

class TFrameDoors2Core : public TFrameMotherCore, public TFrameDoorsPage {
 public:
  TFrameDoors2Core();

  void clearEditor() override;
  void showItem(int64_t id) override;
  void enterEditMode() override;
  bool mayStartEdit() override;
  bool startEditing() override;
  void NewBtnClick() override { newDoor("", 0, 0); }
  void SaveBtnClick() override;
  bool doPrintItem(bool exportFlag) override { return printDoors(exportFlag); }

  // Prints or exports the shown door or the listed doors (right 11); true
  // when a document was made.
  bool printDoors(bool exportFlag);
  TRecordListPrinter printer;

  // Starts a new door with the name, the locking system (0: the last new
  // door's) and the key to link once it is saved. False when refused.
  bool newDoor(const std::string &name, int64_t keysystem, int64_t keyId);

  // The list's text and filter; the text mode is installed in the store.
  void setListTextMode(TDoorListText mode);
  void setListFilter(TDoorListFilter filter);
  TDoorListText listTextMode = dltWithBuilding;
  TDoorListFilter listFilter = dlfNone;

  // "gleichnamigen Schlüssel anlegen ...": the keys page starts a new key
  // named like the shown door, on the editor's locking system, with this
  // door ticked among its door links. Nothing while editing; false when
  // nothing was started.
  bool createAsKey1Click();
  // "Schließung:": the stock window's cylinders of the editor's locking
  // system with exactly its lock number.
  TKeyBoxPreset lockLabelPreset() const;

  // The cylinder box's text changed: a known cylinder's fields, or empty
  // ones for another text. True when the text names a known cylinder.
  bool cylinderTextChanged(const std::string &text, int64_t &cylinder);

  int64_t lastNewBuilding = 0;
  int64_t keyToLink = 0;
  // The cylinder shown (the first linked one), 0 when none.
  int64_t shownCylinder = 0;
  bool severalCylinders = false;

 protected:
  virtual TDoorInput readInput() const = 0;
  virtual void showInput(const TDoorInput &input) = 0;
  virtual void showKeyRows(const std::vector<TDoorKeyRow> &rows) = 0;
  // Empty rows hide the grid.
  virtual void showCylinderRows(const std::vector<TDoorCylinderRow> &rows) = 0;
  virtual void setKeysystemEditable(bool editable) = 0;
  virtual void setFloorPlanCaption(const std::string &caption) = 0;
  virtual void hideFloorPlanView() = 0;
  virtual void refillBuildingCombo() = 0;
  virtual void focusName() = 0;
  virtual void focusKeysystem() = 0;
  // The cylinder's fields shown for a chosen cylinder (or emptied).
  virtual void showCylinderFields(const std::string &position, const std::string &length,
                                  const std::string &lockNumber) = 0;

 private:
  void fillKeys();
};

// "gleichnamige Tür erstellen ..." of the keys page: the doors page shown
// with a new door of the key's name and system, the key to be linked on
// save. False when the page refused.
bool createDoorOfSameName(const std::string &name, int64_t keysystem, int64_t key);

/*
 * Carries the doors page from shown record to saved record. showItem collects a door's fields and
 * those of its linked cylinder into a TDoorInput for the window half. startEditing or newDoor
 * opens the editor, and SaveBtnClick reads it back through readInput and readCylinderPart. The
 * save settles its questions first, then takes the write token, then the locks of the other
 * records it touches, and writes after that. currentId_, shownCylinder, severalCylinders and
 * keyToLink carry the state between these steps, so showItem or newDoor has to set them before a
 * save. The free functions build grid rows, box entries and captions from the store.
 */
#include "pages/FrameDoors2Unit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"
#include "data/DisplayTextUnit.h"
#include "data/KeysystemUnit.h"
#include "data/ItemLockUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/FrameBuildings2Unit.h"
#include "pages/FrameKeysUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/UnitVT100Win.h"

TFloorPlanExistsFunction floorPlanExistsHook = nullptr;

namespace {

// These numbers go to the store both as record classes and as link classes, so they must agree
// with the classes the records there have.
constexpr uint8_t classBuilding = 2;
constexpr uint8_t classDoor = 3;
constexpr uint8_t classKey = 4;
constexpr uint8_t classPerson = 5;
constexpr uint8_t classCylinder = 6;
constexpr uint8_t classPlanSymbol = 62;

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(phrases, "FrameDoors",
                         {{1, "passende Schlüssel"},
                          {2, "zutrittsberechtigte Personen"},
                          {3, "Diese Tür wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
                          {4, "nur die angezeigte Tür"},
                          {5, "die in der Liste angezeigten Türen"},
                          {6, "Es gibt bereits eine Tür mit diesem Namen."},
                          {7, "Es kann keine neue Tür angelegt werden."},
                          {10, "Bitte schließen Sie zuvor die Änderungen am zugehörigen Zylinder ab."},
                          {11, "Der neue Zylinder ist keiner Schließanlage zugeordnet."}});
}

// phrase and core number their texts separately: phrase(5) is this page's text, core(5) a shared
// one from UnitVT100. Mixing them up compiles and shows the wrong sentence.
std::string phrase(int32_t n) { return phraseOf(table(), n); }
std::string core(int32_t n) { return UnitVT100::phraseText(n); }
void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

std::string displayOf(int64_t id) {
  std::string v;
  DB->getDisplayText(v, id);
  return v;
}

// The records besides the door that a save of it changes: the buildings
// when the door's building changes, the cylinders when its cylinder link
// changes, and the cylinder whose length or position the editor writes. A
// cylinder made by the save is nobody else's and is not among them.
void othersOfDoorSave(int64_t door, bool severalCylinders, const TCylinderPart &part, const TDoorInput &input,
                      TQStringList &out) {
  // Collects loosely, with zeros and repeats, and leaves the cleaning to the last loop. A link
  // that moves touches both ends: a door going from building 12 to 15 adds 12 and 15, because both
  // records' links change.
  std::vector<int64_t> ids;
  const auto linkChanges = [&](int64_t target, uint8_t linkClass) {
    const int64_t current = door != 0 ? DB->getFirstLinkedId(door, linkClass) : 0;
    // Equal first links are not enough to skip: getOnlyLinkedId must agree too, otherwise the save
    // still has links to change. A new door has current 0, so for it a target of 0 means no
    // change.
    if (current == target && (door == 0 || DB->getOnlyLinkedId(door, linkClass) == current)) return;
    ids.push_back(current);
    ids.push_back(target);
  };
  linkChanges(part.building, classBuilding);
  if (!severalCylinders) {
    const int64_t cylinder = part.existingCylinder;
    if (cylinder == 0 && !part.cylinderName.empty())
      ids.push_back(door != 0 ? DB->getFirstLinkedId(door, classCylinder) : 0);  // a new one takes its place
    else
      linkChanges(cylinder, classCylinder);
    if (input.lengthEditable || input.cylinderPositionEditable) ids.push_back(cylinder);
  }
  // Drops zeros, the door itself, whose lock belongs to the edit, and repeats. A cylinder 40 added
  // once as link target and once for its length ends up in the list a single time.
  for (int64_t id : ids)
    if (id != 0 && id != door && out.IndexOf(std::to_string(id)) < 0) out.Add(std::to_string(id));
}

}  // namespace

std::string frameDoorsPhrase(int32_t number) { return phrase(number); }

// Building 0, no store and an inactive building all answer false, so callers may pass an unchecked
// id.
bool buildingHasOwnKeysystem(int64_t building) {
  return building != 0 && DB && DB->isActive(building) && fieldOfRecord(building, "ks") == "1001";
}

// Turns the editor's raw texts into ids and codes without writing anything. The own-system entry
// becomes building id + 1001: building 20 gives 1021. With no building chosen the sum stays 1001,
// and SaveBtnClick relies on exactly that value to see that the building is missing.
TCylinderPart readCylinderPart(const TDoorInput &input) {
  TCylinderPart part;
  part.building = input.building;
  part.keysystem = input.keysystem == kOwnSystemEntry ? input.building + kOwnSystemEntry : input.keysystem;
  part.cylinderName = trimStr(input.cylinderText);
  // "-" is the box's entry for no cylinder. Left in place, it would be saved as a cylinder of that
  // name.
  if (part.cylinderName == "-") part.cylinderName.clear();
  part.lockNumber = trimStr(input.lockNumber);
  if (!part.cylinderName.empty() && DB) {
    int64_t code = part.keysystem;
    // The building's own system serves the search only. part.keysystem stays 0, so SaveBtnClick
    // can still ask whether the door should join that system.
    if (code == 0 && buildingHasOwnKeysystem(part.building)) code = part.building + kOwnSystemEntry;
    part.existingCylinder = findCylinderByNameAndLength(part.cylinderName, code, trimStr(input.length));
  }
  return part;
}

// Each name is added with a trailing "; " and the last two characters are cut at the end, so "A;
// B; " becomes "A; B". The cut-off mark carries the same ending, so the same trim leaves " ...". A
// key without persons gives an empty text, which the size check protects from the cut.
std::string keyPersonsText(int64_t key) {
  TItemList persons;
  DB->getLinkedIds(key, classPerson, &persons);
  std::string text;
  for (int64_t person : persons) {
    text += displayOf(person) + "; ";
    if (text.size() >= 101) {
      text += " ...; ";
      break;
    }
  }
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

TDoorKeyRow doorKeyRow(int64_t key) {
  TDoorKeyRow row;
  row.key = key;
  row.text = " " + displayOf(key);
  std::string total = fieldOfRecord(key, "total");
  // The size test is also what keeps the subtraction valid: the sizes are unsigned, so 2 minus 3
  // would wrap to a huge count. "5" becomes " 5" and an empty total becomes two blanks.
  if (total.size() < 2) total.insert(0, 2 - total.size(), ' ');
  row.stock = fieldOfRecord(key, "cnt") + " / " + total;
  row.persons = " " + keyPersonsText(key);
  return row;
}

// Works in two passes: it computes one upper-cased natural sort key per key record, sorts the
// pairs, then builds the rows. The comparison thus needs no store access, and keys with equal sort
// keys keep the order keysFittingItem gave them.
std::vector<TDoorKeyRow> doorKeyRows(int64_t door) {
  std::vector<TDoorKeyRow> rows;
  if (!DB || door == 0) return rows;
  std::unique_ptr<TItemList> keys = keysFittingItem(door, true, true);
  if (!keys) return rows;
  std::vector<std::pair<std::string, int64_t>> sorted;
  sorted.reserve(static_cast<size_t>(keys->count()));
  for (int64_t key : *keys) {
    std::string sortKey;
    naturalSortKey(sortKey, classKey, displayOf(key));
    sorted.emplace_back(upperStr(sortKey), key);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  rows.reserve(sorted.size());
  for (const auto &entry : sorted) rows.push_back(doorKeyRow(entry.second));
  return rows;
}

// Expects DB to be set, unlike doorKeyRows, which returns no rows without it.
std::vector<TDoorCylinderRow> doorCylinderRows(int64_t door) {
  std::vector<TDoorCylinderRow> rows;
  TItemList cylinders;
  DB->getLinkedIds(door, classCylinder, &cylinders);
  for (int64_t cylinder : cylinders) {
    TDoorCylinderRow row;
    row.cylinder = cylinder;
    row.text = " " + displayOf(cylinder);
    std::string system;
    keysystemNameOfItem(system, cylinder);
    row.keysystem = " " + system;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Entries are compared in upper case, so "a1" and "A1" count as equal and keep their store order.
// The own-system entry is translated as in readCylinderPart: 1001 with building 20 looks up 1021.
TListEntries cylinderChoices(int64_t keysystem, int64_t building) {
  TListEntries choices;
  if (!DB) return {{"-", 0, false}};
  const int64_t code = keysystem == kOwnSystemEntry ? building + kOwnSystemEntry : keysystem;
  TItemList ids;
  activeItemsOfClassWithKeysystem(classCylinder, code, &ids);
  for (int64_t id : ids) choices.push_back({displayOf(id), id, false});
  std::stable_sort(choices.begin(), choices.end(),
                   [](const TListEntry &a, const TListEntry &b) { return upperStr(a.text) < upperStr(b.text); });
  // Inserted after the sort so that it stays first whatever the cylinders are called. Its id 0
  // stands for no cylinder, and cylinderTextChanged skips it for that reason.
  choices.insert(choices.begin(), TListEntry{"-", 0, false});
  return choices;
}

// The second dot depends on the first: a door with plan symbols gets no dot at all when the hook
// reports no plan for its floor. A door not yet saved, id 0, can have one dot at most.
std::string floorPlanButtonCaption(int64_t door, int64_t building, const std::string &floor) {
  std::string caption = core(96);
  if (floorPlanExistsHook && floorPlanExistsHook(building, floor)) {
    caption += " •";
    if (door != 0 && DB && DB->hasLinks(door, classPlanSymbol)) caption += "•";
  }
  return caption;
}

// This and the next function are plain functions of one id because setListFilter installs them as
// the listing's filter1, which is given a door id for its yes or no.
bool doorHasNoCylinder(int64_t door) { return !DB->hasLinks(door, classCylinder); }
bool doorHasSeveralCylinders(int64_t door) { return DB->countLinks(door, classCylinder) > 1; }

// ---- the page ---------------------------------------------------------------------------

TFrameDoors2Core::TFrameDoors2Core() : TFrameMotherCore(classDoor, rightChangeDoors) {}

void TFrameDoors2Core::enterEditMode() {
  refillBuildingCombo();
  setViewEditable(true);
  // The box opens only in an edit state, so the state comes first.
  editState_ = 1;
  // With exactly one cylinder the locking system is the cylinder's, so the box stays closed. With
  // none, or with several that a save leaves alone, the system is the door's own and may be
  // chosen.
  setKeysystemEditable(shownCylinder == 0 || severalCylinders);
}

// Sets currentId_ to 0, which SaveBtnClick takes as the sign of a new door. newDoor therefore
// calls this before it fills in its own values.
void TFrameDoors2Core::clearEditor() {
  currentId_ = 0;
  editLockCount_ = 0;
  shownCylinder = 0;
  severalCylinders = false;
  showInput(TDoorInput());
  setFloorPlanCaption(core(96));
  showCylinderRows({});
  showKeyRows({});
  leaveEditMode();
}

void TFrameDoors2Core::fillKeys() { showKeyRows(doorKeyRows(currentId_)); }

void TFrameDoors2Core::showItem(int64_t id) {
  if (id == 0) {
    clearEditor();
    return;
  }
  // Forgets a key that was waiting for a new door given up before its save. Otherwise the next
  // save would link that key to the door shown now.
  keyToLink = 0;
  if (view) view->selectIdInView(id);
  currentId_ = id;
  leaveEditMode();
  TDoorInput input;
  DB->getValue(input.name, id, "n");
  input.building = DB->getFirstLinkedId(id, classBuilding);
  DB->getValue(input.floor, id, "flr");
  DB->getValue(input.roomNumber, id, "romn");
  DB->getValue(input.room, id, "rom");
  DB->getValue(input.position, id, "pos");
  DB->getValue(input.remark, id, "r");
  // The field is stored the other way round: an empty "nii" means the door is listed with keys,
  // and SaveBtnClick writes "2" to switch that off.
  input.listWithKeys = fieldOfRecord(id, "nii").empty();
  severalCylinders = DB->countLinks(id, classCylinder) > 1;
  showCylinderRows(severalCylinders ? doorCylinderRows(id) : std::vector<TDoorCylinderRow>());
  // With several cylinders the first one still fills the single fields, while the grid shows them
  // all.
  shownCylinder = DB->getFirstLinkedId(id, classCylinder);
  if (shownCylinder != 0) {
    input.keysystem = DB->getKeysystemCodeIfPositive(shownCylinder);
    input.cylinderText = displayOf(shownCylinder);
    DB->getValue(input.lockNumber, shownCylinder, "k603");
    DB->getValue(input.length, shownCylinder, "len");
    DB->getValue(input.cylinderPosition, shownCylinder, "pos");
  } else {
    // Without a cylinder record, system, name and length come from the door's own fields. The save
    // keeps to the same split, so both places have to change together. The lock number stays empty
    // here.
    input.keysystem = DB->getKeysystemCodeIfPositive(id);
    DB->getValue(input.cylinderText, id, "cyl");
    DB->getValue(input.length, id, "len");
    DB->getValue(input.cylinderPosition, id, "pos");
  }
  showInput(input);
  // Reads currentId_, which is why the id is set further up.
  fillKeys();
  setFloorPlanCaption(floorPlanButtonCaption(id, input.building, input.floor));
}

bool TFrameDoors2Core::mayStartEdit() {
  if (currentId_ == 0) return false;
  if (userAuth->isForbidden(rightIndex)) return false;
  const int64_t cylinder = DB->getFirstLinkedId(currentId_, classCylinder);
  // A door save may write the cylinder's length and position, so it must not start while the
  // cylinder page has the same cylinder open with unsaved input.
  if (cylinder != 0 && FrameCyls && FrameCyls->isEditing() && FrameCyls->currentId() == cylinder) {
    showBox(TMsgKind::Information, phrase(10));
    return false;
  }
  return true;
}

bool TFrameDoors2Core::startEditing() {
  if (currentId_ == 0) return false;
  // Reload first: mayStartEdit looks at the door's cylinder link, which another workstation may
  // have changed since the door was shown.
  reloadDBAndRefreshIfChanged();
  if (!mayStartEdit()) return false;
  if (!startEditingStandard(phrase(3))) return false;
  focusName();
  return true;
}

bool TFrameDoors2Core::newDoor(const std::string &name, int64_t keysystem, int64_t keyId) {
  // All refusals come before the editor is cleared, so a refused call leaves the shown door in
  // place.
  if (editState_ != 0 || !checkReadyForCommand() || userAuth->isForbidden(rightIndex) || !mayBeginRecordInput(0))
    return false;
  hideFloorPlanView();
  clearEditor();
  if (view) view->selectIdInView(0);
  uiHooks().processMessages();
  reloadDBAndRefreshIfChanged();
  enterEditMode();
  // Must follow enterEditMode, which sets the state to 1. State 2 marks a door that has no record
  // yet.
  editState_ = 2;
  TDoorInput input;
  input.building = lastNewBuilding != 0 && DB->isActive(lastNewBuilding) ? lastNewBuilding : 0;
  const int64_t system = keysystem != 0 ? keysystem : lastKeySystem;
  // A code above 1001 is split back into the editor's two boxes: 1021 becomes the own-system entry
  // plus building 20, which overrides the last used building. readCylinderPart later joins them to
  // 1021 again.
  if (system > kOwnSystemEntry) {
    input.keysystem = kOwnSystemEntry;
    input.building = system - kOwnSystemEntry;
  } else {
    input.keysystem = system;
  }
  input.name = name;
  showInput(input);
  focusName();
  keyToLink = keyId;
  // Shows the key as if it already opened the door, although the link is made only when the door
  // is saved.
  if (keyId != 0) showKeyRows({doorKeyRow(keyId)});
  return true;
}

bool TFrameDoors2Core::createAsKey1Click() {
  if (editState_ != 0 || currentId_ == 0) return false;
  const TDoorInput input = readInput();
  // The system goes through readCylinderPart so that the key gets the real code, such as 1021, and
  // not the box entry 1001.
  return createKeyOfSameName(trimStr(input.name), readCylinderPart(input).keysystem, currentId_);
}

TKeyBoxPreset TFrameDoors2Core::lockLabelPreset() const {
  const TDoorInput input = readInput();
  TKeyBoxPreset preset;
  preset.kind = 6;
  preset.keysystem = readCylinderPart(input).keysystem;
  preset.lockSearch = keyBoxExactSearch(input.lockNumber);
  return preset;
}

// The text has to match an entry of the current system exactly, including case, and the first
// match wins. A match closes the system box, since the cylinder brings its own system. Other text
// opens the box and empties the fields, ready for a cylinder to be made on save.
bool TFrameDoors2Core::cylinderTextChanged(const std::string &text, int64_t &cylinder) {
  cylinder = 0;
  const std::string wanted = trimStr(text);
  const TDoorInput input = readInput();
  if (!wanted.empty() && wanted != "-") {
    for (const TListEntry &entry : cylinderChoices(input.keysystem, input.building))
      if (entry.id != 0 && entry.text == wanted) {
        cylinder = entry.id;
        break;
      }
  }
  setKeysystemEditable(cylinder == 0);
  if (cylinder == 0) {
    showCylinderFields("", "", "");
    return false;
  }
  showCylinderFields(fieldOfRecord(cylinder, "pos"), fieldOfRecord(cylinder, "len"), fieldOfRecord(cylinder, "k603"));
  return true;
}

// The order matters throughout: checks and questions, write token, name check, locks on the other
// records, writes, file save, unlocking. The early returns before the first write leave the editor
// open with its input, so the user can correct it and save again.
void TFrameDoors2Core::SaveBtnClick() {
  if (warnIfBusy() || userAuth->isForbidden(rightIndex)) return;
  TDoorInput input = readInput();
  const std::string name = trimStr(input.name);
  if (name.empty()) {
    showEnterNameOrCancel();
    focusName();
    return;
  }
  TStatusMsgList::addStatus(globalStatusList, 0, rOk, "", "User clicked SAVE Door", "");
  const TCylinderPart part = readCylinderPart(input);
  int64_t keysystem = part.keysystem;
  // "am Gebäude" needs a building.
  if (keysystem == kOwnSystemEntry) {
    showBox(TMsgKind::Error, core(37));
    focusKeysystem();
    return;
  }
  // The building's own system: asked and told before the lock is taken, so
  // other workstations are not held up while the question waits.
  if (keysystem == 0 && buildingHasOwnKeysystem(part.building)) {
    // Any answer other than yes leaves the system at 0, and the door is saved without one.
    if (uiHooks().askQuestion(TMsgKind::Confirmation, "", core(38), {mrYes, mrNo}, mrNo) == mrYes)
      keysystem = part.building + kOwnSystemEntry;
  } else if (keysystem > 1000 && !buildingHasOwnKeysystem(part.building)) {
    // The chosen own system does not exist, so the building's assigned system replaces it. If
    // building 20 has code 3, the editor's 1001 arrives as 1021, is saved as 3, and the notice
    // names that system. Without a building or a positive code it becomes 0.
    keysystem = part.building != 0 ? DB->getKeysystemCodeIfPositive(part.building) : 0;
    std::string systemName;
    if (keysystem != 0) keysystemNameByCode(systemName, keysystem);
    showBox(TMsgKind::Information,
            core(41) + "\r" + (keysystem != 0 ? UnitVT100::phraseTextWithArg(40, systemName) : core(39)));
  }

  // A building hidden from the user takes no door, whatever the editor sent.
  if (part.building != 0 && refuseHiddenRecord(part.building)) return;

  int32_t token = 0;
  if (!acquireWriteAccess(token)) return;
  const bool isNew = currentId_ == 0;
  const std::string storedName = isNew ? std::string() : fieldOfRecord(currentId_, "n");
  const int64_t storedBuilding = isNew ? 0 : DB->getFirstLinkedId(currentId_, classBuilding);
  // The search runs only when the name or the building differs from the stored one, so a door that
  // already shares its name can still be saved after other changes.
  if ((name != storedName || part.building != storedBuilding) &&
      findDoorByName(name, part.building, currentId_) != 0) {
    releaseToken(token);
    showBox(TMsgKind::Error, phrase(6) + "\r" + core(119));
    focusName();
    return;
  }
  // The other records the save changes (the buildings and cylinders whose
  // links move, the cylinder whose length or position is written) are held
  // before anything is written: a refusal leaves the store as it was, and
  // the edit stays open with the door's lock for another try.
  TQStringList others;
  othersOfDoorSave(currentId_, severalCylinders, part, input, others);
  if (others.Count() > 0) {
    // Starts out as a refusal: without an itemsLock the save stops here. With one, setDBAccess has
    // to leave the text empty for the save to go on.
    std::string refusal = itemsLockFileFailed;
    if (DB->itemsLock) {
      TQStringList asked;  // the lock file empties a refused list; ours stays whole
      asked.Assign(others);
      DB->itemsLock->setDBAccess(refusal, dbaLock, &asked);
    }
    if (!refusal.empty()) {
      releaseToken(token);
      showEditRefusedMsg(refusal, true);
      return;
    }
  }
  auto releaseOthers = [&] {
    std::string message;
    if (others.Count() > 0 && DB->itemsLock) DB->itemsLock->setDBAccess(message, dbaUnlock, &others);
    // Emptying the list turns a second call into a no-op.
    others.Clear();
  };
  // The building may have been deleted at another workstation since the
  // editor listed it: a door in a deleted building is what deleting a
  // building with doors refuses. The edit stays open for another building.
  if (part.building != 0 && part.building != storedBuilding && !DB->isActive(part.building)) {
    releaseOthers();
    releaseToken(token);
    showBox(TMsgKind::Error, frameBuildingsPhrase(4));
    return;
  }
  DB->beginUpdate();
  if (isNew) {
    currentId_ = DB->newRecord(classDoor);
    if (currentId_ == 0) {
      DB->endUpdate();
      releaseOthers();
      releaseToken(token);
      showSaveRefused(phrase(7));
      return;
    }
  }
  if (!lockForSave(token, isNew, true)) {  // the refusal released the lock and the new record
    releaseOthers();
    return;
  }

  DB->setValue(currentId_, "n", name);
  DB->setValue(currentId_, "flr", trimStr(input.floor));
  DB->setValue(currentId_, "romn", trimStr(input.roomNumber));
  DB->setValue(currentId_, "rom", trimStr(input.room));
  DB->setValue(currentId_, "pos", trimStr(input.position));
  DB->setKeysystemCode(currentId_, keysystem);
  DB->setValue(currentId_, "r", input.remark);
  if (input.listWithKeys)
    DB->deleteValue(currentId_, "nii");
  else
    DB->setValue(currentId_, "nii", "2");

  // With the records held, only lock files that cannot be used refuse here
  // (the refusal shown, the data-folder lock given back). What was written
  // cannot be taken back from the store and is saved; the edit stays open
  // with the door's one lock (a new door is an existing one now).
  auto stopAfterRefusal = [&] {
    token = 0;
    DB->endUpdate();
    if (isNew)
      editState_ = 1;
    else
      releaseOneEditLock();
    releaseOthers();
  };
  if (!DB->setSingleLink(currentId_, part.building, classDoor, classBuilding, token)) {
    stopAfterRefusal();
    return;
  }
  bool cylinderWithoutSystem = false;
  // Remembers the cylinder locked below, because its lock has to last until the file has been
  // saved.
  int64_t lockedCylinder = 0;
  if (!severalCylinders) {
    int64_t cylinder = part.existingCylinder;
    // Reached with a typed name for which readCylinderPart found no cylinder. The new one takes
    // the door's system; without a system the user is told, but only after the save.
    if (cylinder == 0 && !part.cylinderName.empty()) {
      cylinder = DB->newNamedRecord(classCylinder, part.cylinderName, "");
      if (cylinder != 0) {
        if (keysystem != 0)
          DB->setKeysystemCode(cylinder, keysystem);
        else
          cylinderWithoutSystem = true;
      }
    }
    if (!DB->setSingleLink(currentId_, cylinder, classDoor, classCylinder, token)) {
      stopAfterRefusal();
      return;
    }
    if (cylinder != 0) {
      // The cylinder's length and position are the cylinder's: written under
      // its own edit lock, so another workstation editing it keeps its work.
      if (input.lengthEditable || input.cylinderPositionEditable) {
        if (!DB->lockRecordForEdit(cylinder, true, token, false)) {
          stopAfterRefusal();
          return;
        }
        lockedCylinder = cylinder;
        if (input.lengthEditable) DB->setValue(cylinder, "len", trimStr(input.length));
        if (input.cylinderPositionEditable) DB->setValue(cylinder, "pos", trimStr(input.cylinderPosition));
      }
      // From here on the cylinder holds these values. This also removes the system code written to
      // the door above, so that the two records cannot disagree.
      DB->deleteValue(currentId_, "ks");
      DB->deleteValue(currentId_, "cyl");
      DB->deleteValue(currentId_, "len");
    } else {
      // Also reached when no cylinder record could be made: the typed name then stays with the
      // door as text, and showItem reads it back from "cyl".
      DB->setValue(currentId_, "cyl", part.cylinderName);
      DB->setValue(currentId_, "len", trimStr(input.length));
    }
  }
  // Kept as defaults for the next new door. The system is the full code, such as 1021, which
  // newDoor splits again.
  if (isNew) {
    lastNewBuilding = part.building;
    lastKeySystem = keysystem;
  }
  int64_t lockedKey = 0;
  // The key link is optional: if the key has been deleted or its lock is refused, the door is
  // saved without it and lockedKey stays 0.
  if (keyToLink != 0 && DB->isActive(keyToLink) && DB->lockRecordForEdit(keyToLink, false, -1, false)) {
    DB->link(currentId_, keyToLink, classDoor, classKey);
    lockedKey = keyToLink;
  }
  // Cleared in either case, so a repeated save does not try the same key again.
  keyToLink = 0;
  DB->endUpdate();
  saveAndReleaseRecord();
  // The cylinder's and key's locks belong to this save only. When it did not
  // reach the file (the store has told why), the store gives them back with
  // the save that writes the change.
  const bool saved = !saveDidNotReachFile();
  for (const int64_t other : {lockedCylinder, lockedKey}) {
    if (other == 0) continue;
    if (saved)
      DB->saveAndUnlockRecord(other);
    else
      handRecordLocksToStore(*DB, other, 1);
  }
  releaseOthers();
  if (!saved) {
    // The page stays in edit mode with the input. The record made for a new
    // door is edited from now on.
    if (isNew) editState_ = 1;
    releaseToken(token);
    return;
  }
  leaveEditMode();
  // The token goes back before the notice below, so that other workstations need not wait for the
  // user to close it.
  releaseToken(token);
  if (cylinderWithoutSystem) showBox(TMsgKind::Information, phrase(11));
  DB->refreshCachedDescription(currentId_);
  rebuildKeysystemFilterList();
  refreshAllPages(false);
  // Reads the door again from the store, so the editor shows trimmed and replaced values as they
  // were saved.
  showItem(currentId_);
  showDemoDatabaseInfo();
  focusList();
}

// The function is installed for the whole door class, so it shapes door texts wherever the store
// supplies them. Plain mode installs none. The cached descriptions have to be rebuilt before the
// pages are refreshed, or the lists would show the old texts.
void TFrameDoors2Core::setListTextMode(TDoorListText mode) {
  listTextMode = mode;
  TDescriptionFunction function = nullptr;
  if (mode == dltWithBuilding) function = doorDescription;
  if (mode == dltWithCylinder) function = doorDescriptionWithCylinder;
  DB->setDescriptionFunction(classDoor, function);
  DB->refreshDescriptionsOfClass(classDoor);
  refreshAllPages(false);
}

void TFrameDoors2Core::setListFilter(TDoorListFilter filter) {
  listFilter = filter;
  // Without a listing the choice is only remembered in listFilter; nothing applies it later by
  // itself.
  if (!view || !view->listing()) return;
  TListingCore *listing = view->listing();
  if (filter == dlfNoCylinder)
    listing->filter1 = doorHasNoCylinder;
  else if (filter == dlfSeveralCylinders)
    listing->filter1 = doorHasSeveralCylinders;
  else
    listing->filter1 = nullptr;
  listing->fillList();
}

// The page frame has to be created before FrameDoors2 is read. If the cast yields nothing the
// answer is false. The doors page is already in front when newDoor refuses, and it stays there.
bool createDoorOfSameName(const std::string &name, int64_t keysystem, int64_t key) {
  createPageFrame(tabDoors);
  auto *page = dynamic_cast<TFrameDoors2Core *>(FrameDoors2);
  if (!page) return false;
  showPage(tabDoors, true);
  return page->newDoor(name, keysystem, key);
}

bool TFrameDoors2Core::printDoors(bool exportFlag) {
  return printer.print(*this, {classDoor, phrase(4), phrase(5), getDoorColumns(), core(5), "Err #54r"}, exportFlag);
}

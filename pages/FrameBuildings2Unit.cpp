/*
 * Runs the buildings page and keeps the process-wide list of buildings marked for export.
 * currentId_ names the shown record, 0 standing for none or a new one, and editState_ is 1 while
 * an existing building is edited and 2 for a new one. SaveBtnClick takes write access, tests the
 * name, writes the fields, saves and then refreshes the pages. Deletion runs in the base class
 * with the checks, texts and clean-up supplied here.
 */
#include "pages/FrameBuildings2Unit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"
#include "data/DisplayTextUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/UnitVT100Win.h"
#include "tools/SpecialDeleteUnit.h"

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(
      phrases, "FrameBuildings",
      {{1, "Dieses Gebäude wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
       {2, "Es gibt bereits ein Gebäude mit diesem Namen."},
       {3, "Es kann kein neues Gebäude angelegt werden."},
       {4, "Dieses Gebäude war bereits gelöscht."},
       {5, "Das Gebäude kann nicht gelöscht werden#13#solange Türen zugeordnet sind."},
       {6, "Gebäude \"%1\" wirklich löschen?"},
       {7, "Gebäude oder Gebäudeteil"},
       {8, "Türen im gewählten Gebäude(teil)"},
       {9, "zugeordnete Personen ..."},
       {10, "Doppelklick zeigt die markierte Person"},
       {11, "zur Person wechseln"},
       {12, "Ansicht auf dieses Gebäude beschränken ..."},
       {13, "Dieses Gebäude zum Exportieren vormerken"},
       {14, "[Zusatzbezeichnung]"},
       {15, "ist Teil von:"},
       {16, "Anschrift:"},
       {17, "Bemerkung:"}});
}

std::string phrase(int32_t n) { return phraseOf(table(), n); }
void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

std::unique_ptr<TItemList> marked;

// A door's text on the buildings page: its own text and its building's. Only
// the doors of the shown building are described.
std::string doorWithBuilding(int64_t door) {
  // The doors of one building share it: its text is looked up once.
  static int64_t lastBuilding = 0;
  static uint64_t lastGeneration = 0;
  static std::string lastSuffix;
  static const std::string kBuildingLinks = "l2";
  std::string text, links;
  DB->getDisplayText(text, door);
  // Read from the door's line: making each door the store's current record
  // would decode all its fields.
  DB->peekPlain(links, door, kBuildingLinks);
  const int64_t buildingId = TMiniDB::firstIdOfList(links);
  // The cached suffix holds only while both the building and the store's contentGeneration are
  // unchanged. Doors with the buildings 7, 7, 9 cause two lookups; a new generation forces another
  // one even for the same building.
  if (buildingId != lastBuilding || DB->contentGeneration != lastGeneration) {
    lastGeneration = DB->contentGeneration;
    std::string building;
    if (buildingId != 0) DB->getDisplayText(building, buildingId);
    lastBuilding = buildingId;
    // A door of the building "Nord" gets "  [Nord]" appended; a door without a building, or one
    // whose building has no text, gets no brackets.
    lastSuffix = building.empty() ? std::string() : "  [" + building + "]";
  }
  return text + lastSuffix;
}

// The building's mother, when it has one that is not deleted: a part of a
// deleted building is a building of its own.
int64_t activeMotherOf(int64_t id) {
  // The test against id keeps a building that names itself as its parent from counting as its own
  // part.
  const int64_t mother = id ? DB->getParentId(id) : 0;
  return mother != 0 && mother != id && DB->isActive(mother) ? mother : 0;
}

}  // namespace

std::string frameBuildingsPhrase(int32_t number) { return phrase(number); }

std::string buildingFullName(const std::string &name, const std::string &name2) {
  std::string full;
  joinBracketSuffix(full, trimStr(name), trimStr(name2));
  return full;
}

TListEntries buildingParentChoices(int64_t buildingId) {
  TListEntries choices{{"-", 0, false}};
  if (!DB) return choices;
  const int64_t mother = activeMotherOf(buildingId);
  // A part is offered just "-" and its present mother, so moving it to another building takes two
  // saves: first with "-", then with the new mother.
  if (mother != 0) {
    std::string text;
    DB->getDisplayText(text, mother);
    choices.push_back({text, mother, false});
    return choices;
  }
  if (buildingId != 0 && DB->hasLinks(buildingId, 11)) return choices;
  TItemList all;
  DB->getActiveIdsOfClass(2, &all);
  TListEntries others;
  for (int64_t id : all) {
    if (id == buildingId || activeMotherOf(id) != 0) continue;
    std::string text;
    DB->getDisplayText(text, id);
    others.push_back({text, id, false});
  }
  // Sorted apart from choices, so "-" stays in front. Upper case on both sides makes the order
  // ignore case, and entries that compare equal keep the store's order.
  std::stable_sort(others.begin(), others.end(),
                   [](const TListEntry &a, const TListEntry &b) { return upperStr(a.text) < upperStr(b.text); });
  choices.insert(choices.end(), others.begin(), others.end());
  return choices;
}

const TItemList *markedBuildings() { return marked.get(); }

void markBuildingForExport(int64_t id, bool on) {
  if (id == 0) return;
  if (on) {
    if (!marked) marked = std::make_unique<TItemList>();
    // Marking a building twice keeps one entry, so a single unmarking is enough.
    if (marked->indexOf(id) < 0) marked->add(id);
  } else if (marked) {
    marked->remove(id);
    // The empty list is dropped, so markedBuildings returns nullptr again once the last mark is
    // gone.
    if (marked->count() == 0) marked.reset();
  }
}

bool isBuildingMarked(int64_t id) { return marked && marked->indexOf(id) >= 0; }

TFrameBuildings2Core::TFrameBuildings2Core() : TFrameMotherCore(2, rightChangeBuildings) {}

void TFrameBuildings2Core::enterEditMode() {
  setViewEditable(true);
  // showItem offers only "-" and the present mother. A building without an active mother, which
  // includes a new one, gets its full choices here, with "-" selected.
  if (activeMotherOf(currentId_) == 0) setParentChoices(buildingParentChoices(currentId_), 0);
  doorsLinks()->linkOwner = currentId_;
  // Stands for editing an existing record; NewBtnClick replaces it with 2 after this call.
  editState_ = 1;
}

void TFrameBuildings2Core::clearEditor() {
  // With no current record, SaveBtnClick treats the next save as a new building.
  currentId_ = 0;
  editLockCount_ = 0;
  showInput(TBuildingInput(), {});
  for (TLinkingCore *links : {doorsLinks(), personsLinks()}) {
    links->setOwnerRecord(0, 0);
    links->clearLists();
  }
  leaveEditMode();
}

void TFrameBuildings2Core::showItem(int64_t id) {
  if (id == 0) {
    clearEditor();
    return;
  }
  if (view) view->selectIdInView(id);
  currentId_ = id;
  leaveEditMode();
  TBuildingInput input;
  DB->getValue(input.name, id, "n");
  DB->getValue(input.name2, id, "n2");
  DB->getValue(input.address, id, "Adr");
  DB->getValue(input.remark, id, "r");
  input.keysystem = DB->getKeysystemCodeIfPositive(id);
  TListEntries parents{{"-", 0, false}};
  if (const int64_t mother = activeMotherOf(id)) {
    std::string text;
    DB->getDisplayText(text, mother);
    parents.push_back({text, mother, false});
    input.parentId = mother;
  }
  showInput(input, parents);
  for (TLinkingCore *links : {doorsLinks(), personsLinks()}) links->setOwnerRecord(id, 0);
  // Set before showLinks, so that the door texts can be made with the building's name in them.
  doorsLinks()->describe = doorWithBuilding;
  doorsLinks()->showLinks();
  personsLinks()->showLinks();
}

bool TFrameBuildings2Core::startEditing() {
  if (!startEditingStandard(phrase(1))) return false;
  focusName();
  return true;
}

void TFrameBuildings2Core::NewBtnClick() {
  if (!checkReadyForCommand() || !mayBeginRecordInput(0)) return;
  clearEditor();
  if (view) view->selectIdInView(0);
  uiHooks().processMessages();
  reloadDBAndRefreshIfChanged();
  // A refusal comes after the clearing, so the page is then left empty and out of edit mode.
  if (userAuth->isForbidden(rightIndex)) return;
  enterEditMode();
  // Has to follow enterEditMode, which sets the state to 1.
  editState_ = 2;
  focusName();
}

void TFrameBuildings2Core::SaveBtnClick() {
  if (!checkReadyForCommand()) return;
  const TBuildingInput input = readInput();
  const std::string name = trimStr(input.name);
  if (name.empty()) {
    showEnterNameOrCancel();
    focusName();
    return;
  }
  TStatusMsgList::addStatus(globalStatusList, 0, rOk, "", "User clicked SAVE Building", "");
  int32_t token = 0;
  // From here on each way out has to give the token back: through releaseToken, or inside
  // lockForSave when that refuses.
  if (!acquireWriteAccess(token)) return;
  const std::string fullName = buildingFullName(name, input.name2);
  // The full name is compared, so "Haus A [Nord]" and "Haus A [Süd]" can exist side by side.
  // Passing currentId_ keeps a building from being reported as its own duplicate when it is saved
  // under an unchanged name.
  if (findItemByDisplayName(fullName, 2, currentId_) != 0) {
    releaseToken(token);
    showBox(TMsgKind::Error, phrase(2) + "\r" + UnitVT100::phraseText(119));
    focusName();
    return;
  }
  DB->beginUpdate();
  const bool isNew = currentId_ == 0;
  std::string oldName;
  if (isNew) {
    currentId_ = DB->newRecord(2);
    // The update is closed and the token released before the message box opens; otherwise other
    // workstations would be kept waiting until someone closes it.
    if (currentId_ == 0) {
      DB->endUpdate();
      releaseToken(token);
      showBox(TMsgKind::Error, phrase(3));
      return;
    }
  } else {
    // Read before "n" and "n2" are overwritten below, because the journal line needs the name as
    // it was.
    DB->getDisplayText(oldName, currentId_);
  }
  if (!lockForSave(token, isNew, true)) {
    token = 0;  // released with the refusal
    return;
  }
  DB->setValue(currentId_, "n", name);
  DB->setValue(currentId_, "n2", trimStr(input.name2));
  DB->setParentId(currentId_, input.parentId);
  // Choosing "-" removes the field "ks" and does not store a zero in it.
  if (input.keysystem != 0)
    DB->setKeysystemCode(currentId_, input.keysystem);
  else
    DB->deleteValue(currentId_, "ks");
  DB->setValue(currentId_, "Adr", trimStr(input.address));
  // The remark is stored exactly as typed, while the names and the address are trimmed.
  DB->setValue(currentId_, "r", input.remark);
  // After a save that did not reach the file, the record in memory holds the
  // new name already: the journal compares with what the file held.
  const TNamedAsFiled inFile = notSaved_.inFile(*DB, currentId_, {isNew, oldName});
  // If a change from A to B did not reach the file and the building is then saved as C, the line
  // names A as the old name, not B. In the same way a new building still counts as new on the
  // second try, although currentId_ is no longer 0 by then.
  notSaved_.journalOnceSaved(*DB, currentId_, journalLineOf(2, currentId_, inFile.isNew, inFile.name, fullName));
  DB->endUpdate();
  saveAndReleaseRecord();
  if (saveDidNotReachFile()) {
    // Not saved (the store has told why): the page stays in edit mode with
    // the input, and no journal line claims the save. The building record
    // made for a new building is edited from now on.
    if (isNew) editState_ = 1;
    releaseToken(token);
    return;
  }
  leaveEditMode();
  releaseToken(token);
  // The description cache and the filter list are rebuilt before the refresh, so that the pages
  // are drawn with the new name and locking system.
  DB->rebuildDescriptionCache();
  rebuildKeysystemFilterList();
  refreshAllPages(false);
  showItem(currentId_);
  showDemoDatabaseInfo();
  focusList();
}

void TFrameBuildings2Core::KillBtnClick() {
  if (!checkReadyForCommand()) return;
  TFrameMotherCore::KillBtnClick();
}

// An empty text means there is no objection to deleting.
std::string TFrameBuildings2Core::deleteRefusal() {
  // The doors in the store, not the list on screen: it may be older.
  return DB->hasLinks(currentId_, 3) ? phrase(5) : std::string();
}

// The base class asks first; input active on another page is tested only after a yes and still
// stops the deletion.
bool TFrameBuildings2Core::confirmDelete() { return TFrameMotherCore::confirmDelete() && !warnIfInputActive(); }

std::string TFrameBuildings2Core::alreadyDeletedText() { return phrase(4); }

std::string TFrameBuildings2Core::deleteQuestion(const std::string &name) { return phraseOf1(table(), 6, name); }

void TFrameBuildings2Core::afterDelete() {
  // Persons and doors whose first building was this one lose that link, and
  // its parts their mother.
  removeLinksToInactiveBuildings(5);
  // Both link clean-ups and the detaching of parts come before the refresh, so the pages no longer
  // show links to the deleted building.
  removeLinksToInactiveBuildings(3);
  detachPartsOfInactiveBuildings();
  refreshAllPages(false);
}

void TFrameBuildings2Core::restrictViewsToHouse(bool askAlways) {
  if (currentId_ == 0) return;
  onlyThisHouse.prepareFor(buildingKeysystemFilter(currentId_) != 0);
  // askAlways overrides an earlier "don't ask again". Without it, and with dontAskAgain set, the
  // choices kept in onlyThisHouse are applied to the shown building without a dialog. A dialog
  // that is not confirmed leaves the views as they are.
  if (askAlways || !onlyThisHouse.dontAskAgain) {
    if (!askOnlyThisHouse(onlyThisHouse)) return;
  }
  applyOnlyThisHouse(onlyThisHouse, currentId_);
}

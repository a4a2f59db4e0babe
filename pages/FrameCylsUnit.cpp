/*
 * Shows one cylinder with its links, holders and pinning, carries edits through to the store, and
 * runs side actions such as retiring pieces, receipts and list filters. A save reads the input,
 * settles the locking system, checks that the display text is unique, then writes the fields and
 * three link panes in one update block and shows the record again. currentId_ is 0 until a new
 * cylinder has its record, and editState_ tells viewing (0), editing (1) and new input (2) apart.
 * shownKeysystem_ holds the code behind the selection in the box, so it has to be set whenever
 * showInput is called.
 */
#include "pages/FrameCylsUnit.h"

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/HolderUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/DefectCylUnit.h"
#include "handover/ReceiptServices.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/UnitVT100Win.h"

namespace {

constexpr uint8_t classDoor = 3;
constexpr uint8_t classKey = 4;
constexpr uint8_t classCylinder = 6;
constexpr uint8_t classGroup = 7;

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(
      phrases, "FrameCyls",
      {{1, "Dieser Zylinder wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
       {2, "nur der angezeigte Zylinder"},
       {3, "die in der Liste angezeigten Zylinder"},
       {4, "Es gibt bereits einen Zylinder mit diesem Namen."},
       {5, "Es kann kein neuer Zylinder angelegt werden."},
       {6, "Bitte schließen Sie zuvor die Änderungen an der zugehörigen Tür ab."},
       {7, "Verbleib"},
       {8, "Der Status wurde geändert."},
       {9, "Die Bestiftung ist eine Spezialfunktion für Schlüsseldienste.#13#Sie muss bei Bedarf zunächst in den "
           "Einstellungen aktiviert werden."},
       {10, "Folgende Türen enthalten neben diesem Zylinder auch noch weitere Zylinder"}});
}

std::string phrase(int32_t n) { return phraseOf(table(), n); }
std::string core(int32_t n) { return UnitVT100::phraseText(n); }
void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

}  // namespace

std::string frameCylsPhrase(int32_t number) { return phrase(number); }

// Without a store the answer is false, so a cylinder counts as accepting keys.
bool cylinderRefusesKeys(int64_t cylinder) { return DB && inSemicolonList("4", fieldOfRecord(cylinder, "dnl")); }

// The list is changed in place and whole elements are compared: "3;4" becomes "3" and returns
// false, while "14" does not match and becomes "14;4", returning true.
bool toggleKeysElement(std::string &dnl) {
  if (inSemicolonList("4", dnl)) {
    removeFromSemicolonList(dnl, "4");
    return false;
  }
  appendToSemicolonList(dnl, "4");
  return true;
}

// A cylinder linked just to a group counts as having keys. The store must be open, as DB is not
// tested here; setOnlyWithoutKeys uses this as its list filter.
bool cylinderHasNoKeys(int64_t cylinder) {
  return !DB->hasLinks(cylinder, classKey) && !DB->hasLinks(cylinder, classGroup);
}

TCylHolderRow cylinderHolderRow(const TOwnerInfo *entry) {
  TCylHolderRow row;
  ownerRefToText(row.where, entry->holder());
  row.quantity = entry->quantity;
  row.date = isoDateTextToLocal(entry->date);
  row.remark = entry->remark;
  return row;
}

TFrameCylsCore::TFrameCylsCore() : TFrameMotherCore(classCylinder, rightChangeBuildings) {}
TFrameCylsCore::~TFrameCylsCore() = default;

void TFrameCylsCore::clearEditor() {
  currentId_ = 0;
  editLockCount_ = 0;
  shownKeysystem_ = 0;
  showInput(TCylInput());
  pinningText.clear();
  showPinning("");
  leaveEditMode();
  for (int32_t pane = 0; pane < 3; ++pane) {
    linkPane(pane)->setOwnerRecord(0, 0);
    linkPane(pane)->clearLists();
  }
  // List and grid are emptied together, because holderEntry uses a grid row as an index into
  // holders_.
  holders_.reset();
  showHolderRows({});
}

// Takes ownership of the list and builds the rows in the same order, so grid row i is entry i. A
// null list gives an empty grid.
void TFrameCylsCore::fillHolders() {
  holders_.reset(getOwnersInfoList(currentId_, 0, true));
  std::vector<TCylHolderRow> rows;
  if (holders_)
    for (int32_t i = 0; i < holders_->count(); ++i) rows.push_back(cylinderHolderRow(holders_->entry(i)));
  showHolderRows(rows);
}

// The pointer belongs to holders_ and dies when the list is next filled or cleared. Callers that
// need the entry for longer must clone it. A row outside the list, such as -1 for no selection,
// gives null.
const TOwnerInfo *TFrameCylsCore::holderEntry(int32_t row) const {
  if (!holders_ || row < 0 || row >= holders_->count()) return nullptr;
  return holders_->entry(row);
}

void TFrameCylsCore::showItem(int64_t id) {
  if (id == 0 || !DB) {
    clearEditor();
    return;
  }
  if (view) view->selectIdInView(id);
  currentId_ = id;
  leaveEditMode();
  TCylInput input;
  DB->getValue(input.name, id, "n");
  DB->getValue(input.name2, id, "n2");
  input.keysystem = DB->getKeysystemCodeIfPositive(id);
  // Kept apart from the box, which may not list this system; a save falls back on it while the
  // selection is unchanged.
  shownKeysystem_ = input.keysystem;
  DB->getValue(input.position, id, "pos");
  DB->getValue(input.length, id, "len");
  DB->getValue(input.type, id, "ctyp");
  DB->getValue(input.finish, id, "ofl");
  DB->getValue(input.lockNumber, id, "k603");
  DB->getValue(input.lockType, id, "k605");
  totalText(input.total, id);
  // The available count is filled in just for cylinders that have a total; otherwise the field
  // stays empty.
  if (!input.total.empty()) input.available = std::to_string(cylinderStockCount(id, false));
  DB->getValue(input.remark, id, "r");
  showInput(input);
  getLocksmithValue(pinningText, id, "cp");
  showPinning(pinningText);
  for (int32_t pane = 0; pane < 3; ++pane) {
    // The doors pane (0) gets no locking system, while groups and keys get the cylinder's own.
    linkPane(pane)->setOwnerRecord(id, pane == 0 ? 0 : input.keysystem);
    showPaneList(pane, false);
    linkPane(pane)->showLinks();
  }
  fillHolders();
}

bool TFrameCylsCore::mayStartEdit() {
  if (currentId_ == 0 || userAuth->isForbidden(rightIndex)) return false;
  // A door being edited on the doors page blocks this edit if it is linked to the cylinder. A door
  // still being created (id 0) or an unlinked one does not.
  if (FrameDoors2 && FrameDoors2->isEditing() && FrameDoors2->currentId() != 0 &&
      DB->isLinked(currentId_, classDoor, FrameDoors2->currentId())) {
    showBox(TMsgKind::Information, phrase(6));
    return false;
  }
  return true;
}

bool TFrameCylsCore::startEditing() {
  if (currentId_ == 0) return false;
  // Reloading comes first so that the door link test in mayStartEdit sees the current links.
  reloadDBAndRefreshIfChanged();
  if (!mayStartEdit()) return false;
  if (!startEditingStandard(phrase(1))) return false;
  // Read again because the copy from showItem may be older than the start of this edit.
  getLocksmithValue(pinningText, currentId_, "cp");
  showPinning(pinningText);
  for (int32_t pane = 0; pane < 3; ++pane) showPaneList(pane, true);
  focusName();
  return true;
}

void TFrameCylsCore::NewBtnClick() {
  if (warnIfBusy() || userAuth->isForbidden(rightIndex) || !mayBeginRecordInput(0)) return;
  clearEditor();
  if (view) view->selectIdInView(0);
  reloadDBAndRefreshIfChanged();
  enterEditMode();
  // State 2 marks a cylinder without a record; SaveBtnClick switches to 1 when it has made the
  // record but must keep the page open.
  editState_ = 2;
  TCylInput input;
  input.keysystem = lastKeySystem;
  // The system the box preselects is the new cylinder's unless the person
  // chooses another.
  shownKeysystem_ = lastKeySystem;
  showInput(input);
  for (int32_t pane = 0; pane < 3; ++pane) {
    linkPane(pane)->setOwnerRecord(0, pane == 0 ? 0 : lastKeySystem);
    showPaneList(pane, true);
  }
  focusName();
}

void TFrameCylsCore::openLinksForEditing(int32_t pane) {
  if (!checkNoForeignRecordLock()) return;
  TCylInput input = readInput();
  // The code is settled before fixKeysystemChoice is called, and the three panes get it together,
  // so they agree on the system even though just one is opened.
  const int64_t code = keysystemChoiceUnchanged() ? shownKeysystem_ : input.keysystem;
  fixKeysystemChoice();
  for (int32_t each = 0; each < 3; ++each) linkPane(each)->setOwnerRecord(currentId_, each == 0 ? 0 : code);
  showPaneCheckList(pane);
  linkPane(pane)->beginEditLinks(0);
}

// The write token is taken after the plain input checks and given back before messages and the
// final redisplay, so other workstations are not held up by an open box. A failed link set or file
// write leaves the page in edit mode with the input intact.
void TFrameCylsCore::SaveBtnClick() {
  if (warnIfBusy() || userAuth->isForbidden(rightIndex)) return;
  const TCylInput input = readInput();
  const std::string name = trimStr(input.name);
  if (name.empty()) {
    showEnterNameOrCancel();
    focusName();
    return;
  }
  TStatusMsgList::addStatus(globalStatusList, 0, rOk, "", "User clicked SAVE Cylinder", "");
  if (!openDatabaseIfNeeded()) {
    showCannotCreateDatabase();
    return;
  }
  // Noted now because the panes go back to plain lists further down, before the door check at the
  // end needs to know.
  const bool doorLinksEdited = linkPane(0)->checkListShowing();
  // A cylinder on a building's own system keeps it while the box still shows
  // the entry it selected (the box may not list that system at all).
  int64_t keysystem = keysystemChoiceUnchanged() ? shownKeysystem_ : input.keysystem;
  // The box's code 1001 is stored as 0. The conversion must precede the uniqueness check, which
  // has to compare the code that will be written.
  if (keysystem == 1001) keysystem = 0;
  std::string displayText;
  joinBracketSuffix(displayText, name, trimStr(input.name2));
  for (int32_t pane = 0; pane < 3; ++pane) linkPane(pane)->prepareLinkTargets(currentId_);
  int32_t token = 0;
  if (!acquireWriteAccess(token)) return;
  const bool isNew = currentId_ == 0;
  bool unique = false;
  if (!isNew) {
    std::string stored;
    DB->getDisplayText(stored, currentId_);
    // An existing cylinder whose display text and system are unchanged skips the search, so a
    // namesake already in the store does not stop a change to its length or remark.
    unique = stored == displayText && DB->getKeysystemCodeIfPositive(currentId_) == keysystem;
  }
  if (!unique) unique = findItemByDisplayNameAndKeysystem(displayText, classCylinder, keysystem, currentId_) == 0;
  if (!unique) {
    releaseToken(token);
    showBox(TMsgKind::Error, phrase(4) + "\r" + core(119));
    focusName();
    return;
  }
  // The record is made after the uniqueness check, so a rejected name leaves no empty cylinder
  // behind.
  if (isNew) {
    currentId_ = DB->newRecord(classCylinder);
    if (currentId_ == 0) {
      releaseToken(token);
      showSaveRefused(phrase(5));
      return;
    }
  }
  if (!lockForSave(token, isNew, false)) return;
  // One change block: the cylinder and its links are saved once.
  DB->beginUpdate();
  DB->setValue(currentId_, "n", name);
  DB->setKeysystemCode(currentId_, keysystem);
  DB->setValue(currentId_, "n2", trimStr(input.name2));
  DB->setValue(currentId_, "len", trimStr(input.length));
  DB->setValue(currentId_, "pos", trimStr(input.position));
  DB->setValue(currentId_, "ctyp", trimStr(input.type));
  DB->setValue(currentId_, "ofl", trimStr(input.finish));
  DB->setValue(currentId_, "k603", trimStr(input.lockNumber));
  DB->setValue(currentId_, "k605", input.lockType);
  DB->setValue(currentId_, "ccnt", trimStr(input.total));
  DB->deleteValue(currentId_, "total");
  DB->setValue(currentId_, "r", input.remark);
  // Each link set takes the whole-database lock while it writes, when no
  // other workstation holds a record. Taken once around all three, the
  // lock file is rewritten twice instead of six times; when another
  // workstation holds something, each set locks its own records as before.
  std::string blocker;
  bool allTaken = false;
  if (DB->itemsLock) {
    DB->itemsLock->lockAll(blocker);
    // An empty blocker means the whole-database lock was obtained, and just then is it released
    // after the loop. Without itemsLock the flag stays false.
    allTaken = blocker.empty();
  }
  bool linksWritten = true;
  // Stops at the first pane that cannot be saved, leaving later panes unwritten. endUpdate still
  // runs, so the update block is closed either way.
  for (int32_t pane = 0; pane < 3 && linksWritten; ++pane)
    linksWritten = linkPane(pane)->saveLinks(currentId_, classCylinder);
  if (allTaken) DB->itemsLock->unlockAll();
  DB->endUpdate();
  // The pinning lives in the locksmith database (its own file and locks).
  if (locksmithDB) setLocksmithValue(currentId_, "cp", pinningText);
  if (!linksWritten) {
    // The fields are saved; the edit stays open with its own lock.
    if (isNew)
      editState_ = 1;
    else
      releaseOneEditLock();
    releaseToken(token);
    // The refusals are reported after the token is released, so an open message does not keep
    // others from writing.
    for (int32_t pane = 0; pane < 3; ++pane) linkPane(pane)->reportRefusals();
    return;
  }
  saveAndReleaseRecord();
  if (saveDidNotReachFile()) {
    // Not saved (the store has told why): the page stays in edit mode with
    // the input. The record made for a new cylinder is edited from now on.
    if (isNew) editState_ = 1;
    releaseToken(token);
    return;
  }
  leaveEditMode();
  for (int32_t pane = 0; pane < 3; ++pane) showPaneList(pane, false);
  releaseToken(token);
  // The next new cylinder starts with this system; saving an existing cylinder does not change the
  // preset.
  if (isNew) lastKeySystem = keysystem;
  if (sharedItemList && sharedItemList->indexOf(currentId_) < 0) sharedItemList->add(currentId_);
  // The cached text is renewed before the pages refresh, so the lists do not show the old name.
  DB->refreshCachedDescription(currentId_);
  rebuildKeysystemFilterList();
  refreshAllPages(false);
  showItem(currentId_);
  if (doorLinksEdited) {
    std::string lines;
    TItemList doors;
    DB->getLinkedIds(currentId_, classDoor, &doors);
    // Every linked door holds at least this cylinder, so a count of 1 is normal and from 2 on the
    // door is listed.
    for (int64_t door : doors)
      if (DB->countLinks(door, classCylinder) > 1) {
        std::string text;
        DB->getDisplayText(text, door);
        lines += "\r" + text;
      }
    if (!lines.empty()) showBox(TMsgKind::Information, phrase(10) + lines);
  }
  warnIfOutsidePermittedScope(currentId_);
  showDemoDatabaseInfo();
  focusList();
}

void TFrameCylsCore::CylCannotKeys1Click() {
  if (currentId_ == 0 || userAuth->isForbidden(rightIndex)) return;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return;
  }
  // Reloaded under the file lock, so the toggle starts from the stored "dnl" and not from a copy
  // another workstation has since changed.
  DB->reloadDB();
  if (!DB->lockRecordForEdit(currentId_, true, token, false)) return;
  std::string dnl = fieldOfRecord(currentId_, "dnl");
  const bool added = toggleKeysElement(dnl);
  DB->setValue(currentId_, "dnl", dnl);
  // A change that did not reach the file (the store has told why) is not
  // reported done; the cylinder stays locked until the save that writes it.
  const bool saved = saveAndUnlockOnceSaved(*DB, currentId_);
  DB->unlockDatabaseFile(token);
  if (!saved) return;
  std::string text = phrase(8);
  // The additional text appears just when the mark was set while keys are still linked; the toggle
  // leaves those links in place.
  if (added && DB->hasLinks(currentId_, classKey)) text += "\r" + getPhraseByIDCR(32);
  showBox(TMsgKind::Information, text);
}

TKeyBoxPreset TFrameCylsCore::lockLabelPreset(bool withLength) const {
  const TCylInput input = readInput();
  // As the save does: the shown cylinder's own code while the box still
  // shows the entry it selected (the box may not list that system).
  int64_t keysystem = keysystemChoiceUnchanged() ? shownKeysystem_ : input.keysystem;
  if (keysystem == 1001) keysystem = 0;
  TKeyBoxPreset preset;
  preset.kind = classCylinder;
  // A new cylinder without a system searches all systems. A stored cylinder without one passes 0,
  // which keeps the search to cylinders that have none.
  preset.keysystem = keysystem == 0 && currentId_ == 0 ? kKeyBoxAll : keysystem;
  preset.lockSearch = keyBoxExactSearch(input.lockNumber);
  if (withLength) preset.lengthSearch = keyBoxExactSearch(input.length);
  return preset;
}

void TFrameCylsCore::PinsLabelClick() {
  if (!locksmithDB) {
    showBox(TMsgKind::Information, phrase(9));
    return;
  }
  // Editing has to start first, because startEditing reads pinningText from the locksmith database
  // and would overwrite a text edited before it.
  if (editState_ == 0 && !startEditing()) return;
  const std::string result = editPinningText(pinningText);
  // An empty result stands for cancel, so the old text stays. A new text is held in memory until
  // SaveBtnClick writes it.
  if (result.empty()) return;
  pinningText = result;
  showPinning(pinningText);
}

void TFrameCylsCore::defectCyls1Click() {
  if (currentId_ == 0 || userAuth->isForbidden(rightIndex)) return;
  if (editState_ != 0) {
    showBox(TMsgKind::Information, core(32));
    return;
  }
  retireCylinderDialog(currentId_);
  // Shown again whatever the dialog returned, so stock and holder rows match the store.
  showItem(currentId_);
}

void TFrameCylsCore::NotDamaged1Click(int32_t row) {
  const TOwnerInfo *entry = holderEntry(row);
  if (!entry) return;
  // The copy keeps the entry valid during the revocation, independent of holders_, which showItem
  // replaces afterwards.
  std::unique_ptr<TOwnerInfo> copy(TOwnerInfo::clone(entry));
  if (revokeCylinderEntry(currentId_, copy.get())) showItem(currentId_);
}

void TFrameCylsCore::PrintReceipt1Click(int32_t row) {
  const TOwnerInfo *entry = holderEntry(row);
  // A transfer kind of 0 means the owner state has no receipt to print, so the click does nothing.
  if (!entry || transferKindOfOwnerState(entry->ownerType) == 0) return;
  if (userAuth->isForbidden(rightPrintAndExport) || !receiptServices) return;
  receiptServices->printEinzelquittung(TOwnerInfo::clone(entry), true, nullptr, false);
}

void TFrameCylsCore::setListTextMode(TCylListText mode, bool persist, bool refresh) {
  if (mode != cltWithKeysystem && mode != cltWithLockNumber) return;
  TDescriptionFunction function = mode == cltWithLockNumber ? descriptionWithLockId : descriptionWithKeysystem;
  // Set before the store test, so the choice is remembered even without a store.
  listTextMode = mode;
  if (!DB) return;
  // The swap returns the function used until now. If it is the same one, the method ends here, and
  // neither refreshes the lists nor stores the user's setting.
  if (DB->swapDescriptionFunction(classCylinder, function) == function) return;
  DB->refreshDescriptionsOfClass(classCylinder);
  if (refresh) refreshAllPages(false);
  if (persist && currentUserId != 0) DB->setIniValueLocked(currentUserId, "CylName", mode == cltWithLockNumber ? "1" : "0");
}

void TFrameCylsCore::setOnlyWithoutKeys(bool on) {
  // The flag is kept even when there is no listing to filter yet.
  onlyWithoutKeys = on;
  if (!view || !view->listing()) return;
  // An empty filter switches the restriction off; the list changes only once fillList has run.
  view->listing()->filter1 = on ? TRecordFilter(cylinderHasNoKeys) : TRecordFilter();
  view->listing()->fillList();
}

bool TFrameCylsCore::printCylinders(bool exportFlag) {
  // Phrases 2 and 3 word the choice between the shown cylinder and the listed ones.
  return printer.print(
      *this, {classCylinder, phrase(2), phrase(3), getCylinderColumns(), termCylinders().text, "Err #54t"}, exportFlag);
}

/*
 * Shows, creates and saves locking groups, records of class 7 with a name, a locking system, a
 * remark and three link panes. showItem and NewBtnClick hand the panes their owner record and
 * system, and openLinksForEditing does so again with the system chosen in the editor. SaveBtnClick
 * lets the panes ask their questions first, then writes the group and the panes' links in one
 * change block. A pane that refuses keeps the edit open, although the group's own fields are
 * already written.
 */
#include "pages/FrameGroupsUnit.h"

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/UnitVT100Win.h"

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(
      phrases, "FrameGroups",
      {{1, "Diese Gruppe wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
       {2, "Es gibt bereits eine Gruppe mit diesem Namen."},
       {3, "Es kann keine neue Gruppe angelegt werden."},
       {6, "Bitte wählen Sie zunächst eine Schließanlage für diese Gruppe."},
       {7, "Schließgruppen"},
       {8, "Untergruppen"},
       {9, "direkt untergeordnete Gruppen"},
       {10, "ohne die Untergruppen der Untergruppen"},
       {11, "direkt zugehörige Zylinder"},
       {12, "ohne Zylinder von Untergruppen"},
       {13, "Gruppenschlüssel"},
       {14, "Schlüssel, der diese gesamte Gruppe schließt"},
       {15, "ohne Schlüssel aus Untergruppen"},
       {16, "Doppelklick zeigt die markierte Gruppe"},
       {17, "zur Gruppe wechseln"},
       {18, "Doppelklick zeigt den markierten Zylinder"},
       {19, "zum Zylinder wechseln"},
       {20, "Doppelklick zeigt den markierten Schlüssel"},
       {21, "zum Schlüssel wechseln"},
       {22, " Gruppe:"},
       {23, "Bezeichnung"},
       {24, " Schließanlage:"},
       {25, " Bemerkung:"}});
}

std::string phrase(int32_t n) { return phraseOf(table(), n); }
void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

}  // namespace

std::string frameGroupsPhrase(int32_t number) { return phrase(number); }

TFrameGroupsCore::TFrameGroupsCore() : TFrameMotherCore(7, rightChangeBuildings) {}

void TFrameGroupsCore::clearEditor() {
  currentId_ = 0;
  editLockCount_ = 0;
  shownKeysystem_ = 0;
  showInput(TGroupInput());
  leaveEditMode();
  for (int32_t pane = 0; pane < 3; ++pane) {
    // Owner 0 detaches the pane from the group shown before, so that its lists do not go on
    // belonging to that record.
    linkPane(pane)->setOwnerRecord(0, 0);
    linkPane(pane)->clearLists();
  }
}

// The name doubles as the test for a usable record: id 0, no store or an empty name returns before
// anything changes, and the group shown so far stays.
void TFrameGroupsCore::showItem(int64_t id) {
  std::string name;
  if (DB && id != 0) DB->getValue(name, id, "n");
  if (name.empty()) return;
  if (view) view->selectIdInView(id);
  currentId_ = id;
  leaveEditMode();
  TGroupInput input;
  input.name = name;
  input.keysystem = DB->getKeysystemCodeIfPositive(id);
  shownKeysystem_ = input.keysystem;
  DB->getValue(input.remark, id, "r");
  showInput(input);
  for (int32_t pane = 0; pane < 3; ++pane) {
    // The pane needs its owner and system before its links are shown. showPaneList gets false for
    // viewing and true for editing throughout this page.
    linkPane(pane)->setOwnerRecord(id, input.keysystem);
    showPaneList(pane, false);
    linkPane(pane)->showLinks();
  }
  chooseLinkTab();
}

bool TFrameGroupsCore::startEditing() {
  // The panes change to their editing lists only after the edit has really begun; a refusal leaves
  // them as they were.
  if (!startEditingStandard(phrase(1))) return false;
  for (int32_t pane = 0; pane < 3; ++pane) showPaneList(pane, true);
  focusName();
  return true;
}

void TFrameGroupsCore::NewBtnClick() {
  // Checked before clearEditor, so a refused click keeps the shown group.
  if (warnIfBusy() || userAuth->isForbidden(rightIndex) || !mayBeginRecordInput(0)) return;
  clearEditor();
  if (view) view->selectIdInView(0);
  reloadDBAndRefreshIfChanged();
  enterEditMode();
  // Set after enterEditMode so that the new-record state is the one that remains. SaveBtnClick
  // changes it to 1 once a record exists but its links were refused.
  editState_ = 2;
  TGroupInput input;
  input.keysystem = lastKeySystem;
  shownKeysystem_ = lastKeySystem;
  showInput(input);
  for (int32_t pane = 0; pane < 3; ++pane) {
    showPaneList(pane, true);
    linkPane(pane)->setOwnerRecord(0, lastKeySystem);
  }
  focusName();
}

// Links can be chosen only within a locking system, so code 0 ends with a notice before the system
// choice is fixed or a pane is touched.
void TFrameGroupsCore::openLinksForEditing(int32_t pane) {
  if (!checkNoForeignRecordLock()) return;
  const int64_t code = chosenKeysystem(readInput());
  if (code == 0) {
    showBox(TMsgKind::Information, phrase(6));
    return;
  }
  fixKeysystemChoice();
  // All three panes get the code, not just the one being opened: the editor's system may differ
  // from the stored one showItem gave them, and a save runs through all three.
  for (int32_t each = 0; each < 3; ++each) linkPane(each)->setOwnerRecord(currentId_, code);
  showPaneCheckList(pane);
  linkPane(pane)->beginEditLinks(0);
}

void TFrameGroupsCore::SaveBtnClick() {
  if (warnIfBusy()) return;
  TGroupInput input = readInput();
  // Replaced once at the start so that the duplicate search and the stored code use the same
  // system.
  input.keysystem = chosenKeysystem(input);
  const std::string name = trimStr(input.name);
  int32_t token = 0;
  bool isNew = false;
  // The link panes ask their questions before the lock.
  const auto askBeforeLock = [&] {
    for (int32_t pane = 0; pane < 3; ++pane) linkPane(pane)->prepareLinkTargets(currentId_);
  };
  // The search takes name and system together, so duplicates are judged within one locking system.
  // The lambdas capture by reference and read currentId_ when they are called. On success token
  // and isNew are filled in for the steps below.
  if (!beginNamedSave(
          name, 7, [&] { return findItemByNameAndKeysystem(name, 7, input.keysystem, currentId_); }, phrase(2),
          phrase(3), token, isNew, askBeforeLock))
    return;
  // One change block: the group and its links are saved once.
  DB->beginUpdate();
  DB->setValue(currentId_, "n", name);
  DB->setKeysystemCode(currentId_, input.keysystem);
  // A group without a system keeps no "ks" field at all.
  if (input.keysystem == 0) DB->deleteValue(currentId_, "ks");
  DB->setValue(currentId_, "r", input.remark);
  bool linksWritten = true;
  // Stops at the first refusal: if pane 1 refuses, pane 2 is not asked, while the links pane 0 has
  // written remain.
  for (int32_t pane = 0; pane < 3 && linksWritten; ++pane) linksWritten = linkPane(pane)->saveLinks(currentId_, 7);
  DB->endUpdate();
  if (!linksWritten) {
    // Name, system and remark are saved; the edit stays open with its own
    // lock, the save's is given back.
    // A new group is now a record this edit holds: it keeps that lock.
    if (isNew)
      editState_ = 1;
    else
      releaseOneEditLock();
    releaseToken(token);
    // Reported after the token has been returned, so that open messages do not hold up other
    // workstations.
    for (int32_t pane = 0; pane < 3; ++pane) linkPane(pane)->reportRefusals();
    return;
  }
  // The panes return to their viewing lists only if the save was completed; otherwise they stay as
  // they were for editing.
  if (finishSave(token))
    for (int32_t pane = 0; pane < 3; ++pane) showPaneList(pane, false);
}

#include "pages/FrameMotherUnit.h"

#include <cctype>

#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/ListingFrameUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/UnitVT100Win.h"

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(phrases, "FrameMother",
                         {{1, "Dieser Datensatz war bereits gelöscht."},
                          {2, "\"%1\" wirklich löschen?"},
                          {3, "Neu"},
                          {4, "Ändern"},
                          {5, "Datensatz bearbeiten"},
                          {6, "Abbruch"},
                          {7, "Löschen"},
                          {8, "Speichern"},
                          {9, "Journal"},
                          {10, "Logdatei ansehen"},
                          {11, "Übergabe"},
                          {12, "zur Schlüsselausgabe übernehmen"},
                          {13, "Drucken"},
                          {14, "Eintrag ändern ..."},
                          {15, "Liste drucken ..."},
                          {16, "gelöschte Einträge anzeigen"},
                          {17, "gelöschten Eintrag reaktivieren"},
                          {18, "Duplizieren"}});
}

void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

}  // namespace

std::string frameMotherPhrase(int32_t number) { return phraseOf(table(), number); }

bool countsAsTyping(char32_t key) {
  return key == U' ' || (key >= U'0' && key <= U'9') || (key >= U'A' && key <= U'Z') || (key >= U'a' && key <= U'z');
}

TFrameMotherCore::TFrameMotherCore(uint8_t recordClass, int32_t rightIndex)
    : recordClass(recordClass), rightIndex(rightIndex), fieldList(std::make_unique<TFieldList>(recordClass, nullptr)) {}

TFrameMotherCore::~TFrameMotherCore() = default;

bool TFrameMotherCore::selectItem(int64_t id) {
  if (editState_ != 0) return false;
  showItem(id);
  return currentId_ == id;
}

void TFrameMotherCore::focusPageStart() {
  if (isEditing())
    focusName();
  else if (view && currentId() != 0 && view->selectedIdOfView() == currentId())
    focusList();
}

void TFrameMotherCore::refreshList() {
  if (view && view->listing()) view->listing()->fillList();
  // A record that is no longer there is not shown as if it were current; nor
  // is one deleted meanwhile (by a bulk run, another workstation) while the
  // list leaves deleted entries out: its editor would offer Edit and Delete.
  const bool deletedShown = view && view->listing() && view->listing()->showDeleted;
  if (editState_ == 0 && currentId_ != 0 && DB &&
      (DB->getRecordClass(currentId_) == 0 || (!deletedShown && !DB->isActive(currentId_))))
    clearEditor();
  else if (editState_ == 0)
    showItem(currentId_);
  if (DB) loadCountSeen = DB->changeCount;
}

bool TFrameMotherCore::execCommandLetter(char letter) {
  switch (letter) {
    case 'D':
      duplicateRecord();
      return true;
    case 'E':
    case 'N':
    case 'S':
      if (!view || !view->commandButtonUsable(letter)) return false;
      if (letter == 'E') EdBtnClick();
      if (letter == 'N') NewBtnClick();
      if (letter == 'S') SaveBtnClick();
      return true;
    default: return false;
  }
}

void TFrameMotherCore::CancelBtnClick() {
  if (currentId_ != 0) {
    leaveEditMode();
    releaseEditLocks();
    if (DB) handRecordLocksToStore(*DB, currentId_, editLockCount_);
    editLockCount_ = 0;
    showItem(currentId_);
  } else {
    editLockCount_ = 0;
    clearEditor();
  }
  focusList();
}

bool TFrameMotherCore::confirmDelete() {
  const std::string reason = deleteRefusal();
  if (reason.empty()) return true;
  showBox(TMsgKind::Error, reason);
  return false;
}

std::string TFrameMotherCore::alreadyDeletedText() { return phraseOf(table(), 1); }

std::string TFrameMotherCore::deleteQuestion(const std::string &name) { return phraseOf1(table(), 2, name); }

void TFrameMotherCore::afterDelete() {
  if (view && view->listing()) view->listing()->fillList();
}

void TFrameMotherCore::KillBtnClick() {
  if (warnIfBusy()) return;
  if (currentId_ == 0) {
    clearEditor();
    return;
  }
  reloadDBAndRefreshIfChanged();
  if (!DB->isActive(currentId_)) {
    showBox(TMsgKind::Information, alreadyDeletedText());
    clearEditor();
    return;
  }
  if (userAuth->isForbidden(rightIndex)) return;
  if (refuseHiddenRecord(currentId_)) return;
  if (!confirmDelete()) return;
  std::string name;
  DB->getDisplayText(name, currentId_);
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", deleteQuestion(name), {mrYes, mrNo}, mrNo) != mrYes) return;
  uiHooks().processMessages();
  std::string refusal;
  bool deleted = false;
  changeRecordUnderLock(currentId_, [&] {
    // What was checked before the lock may have changed meanwhile.
    refusal = !DB->isActive(currentId_) ? alreadyDeletedText() : deleteRefusal();
    if (!refusal.empty()) return;
    const uint8_t cls = DB->getRecordClass(currentId_);
    deleted = DB->deactivateRecord(currentId_);
    if (deleted) journalDeleteOnceSaved(*DB, cls, currentId_, name);
  });
  if (!refusal.empty()) {
    showBox(TMsgKind::Error, refusal);
    return;
  }
  if (deleted) {
    clearEditor();
    afterDelete();
  }
}

bool reactivateRecord(int64_t id) {
  // On the record as saved now, so a change another workstation saved
  // meanwhile is not overwritten by this store's older copy of it.
  return changeRecordUnderLock(id, [&] {
    // A record deleted for good meanwhile (by another workstation) is only
    // its tombstone: it stays deleted.
    if (!DB->isGone(id) && !DB->isActive(id)) DB->deleteValue(id, "v");
  });
}

void TFrameMotherCore::ReactivateEntry1Click() {
  if (currentId_ == 0) {
    clearEditor();
    return;
  }
  if (DB->isActive(currentId_)) return;
  if (userAuth->isForbidden(rightIndex)) return;
  if (refuseHiddenRecord(currentId_)) return;
  if (!reactivateRecord(currentId_)) return;
  refreshAllPages(false);
  if (editState_ == 0) showItem(currentId_);
}

void TFrameMotherCore::duplicateRecord() {
  if (editState_ != 0 || !mayStartEdit() || !mayDuplicate() || !mayBeginRecordInput(currentId_)) return;
  // The right first: a refused copy must not leave a copy behind.
  if (currentId_ != 0 && (userAuth->isForbidden(rightIndex) || refuseHiddenRecord(currentId_))) return;
  const int64_t copy = currentId_ != 0 ? DB->copyRecord(currentId_, true, false) : 0;
  if (copy == 0) {
    showBox(TMsgKind::Error, UnitVT100::phraseText(113));
    return;
  }
  currentId_ = copy;
  refreshAllPages(false);
  showItem(copy);
  startEditing();
}

void TFrameMotherCore::EdBtnClick() {
  if (checkReadyForCommand()) startEditing();
}

void TFrameMotherCore::ListingFrameListBoxClick() {
  // The list is closed while a record is edited: a selection it makes by
  // itself then must not drop the input or move the edit's lock.
  if (!view || editState_ != 0) return;
  const int64_t id = view->selectedIdOfView();
  if (id == 0) return;
  // Another workstation may have saved the record since this one read the
  // store: it is shown as saved.
  reloadDBAndRefreshIfChanged();
  if (editState_ == 0) showItem(id);
}

void TFrameMotherCore::ShowDeletedEntries1Click(bool checked) {
  if (!view || !view->listing()) return;
  view->listing()->showDeleted = checked;
  view->listing()->fillList();
}

bool TFrameMotherCore::EdKeyPress(char32_t key, bool fieldReadOnly) {
  if (editState_ != 0 || !fieldReadOnly || !countsAsTyping(key)) return false;
  showNotInEditMode();
  return true;
}

std::unique_ptr<TItemList> TFrameMotherCore::listedIds() const {
  auto list = std::make_unique<TItemList>();
  if (view)
    for (int64_t id : view->listedIdsOfView()) list->add(id);
  return list;
}

int64_t TFrameMotherCore::selectedListId() const { return view ? view->selectedIdOfView() : 0; }

bool TFrameMotherCore::startEditingStandard(const std::string &deletedMeanwhileText) {
  if (currentId_ == 0 || !mayBeginRecordInput(currentId_)) return false;
  reloadDBAndRefreshIfChanged();
  if (userAuth->isForbidden(rightIndex)) return false;
  if (refuseHiddenRecord(currentId_)) return false;
  if (!DB->lockRecordForEdit(currentId_, true, 0, false)) return false;
  // Another workstation may have saved the record since it was shown here,
  // up to the moment the lock was granted: the edit starts from the stored
  // values, or its save would write the shown ones back over that change.
  DB->reloadDB();
  if (!DB->isActive(currentId_)) {
    DB->saveAndUnlockRecord(currentId_);
    showBox(TMsgKind::Error, deletedMeanwhileText);
    return false;
  }
  showItem(currentId_);
  editLockCount_ = 1;
  enterEditMode();
  return true;
}

void TFrameMotherCore::releaseEditLocks() {
  while (editLockCount_ > 0) {
    const int32_t before = editLockCount_;
    releaseOneEditLock();
    if (editLockCount_ == before) break;  // kept: given back on cancel
  }
}

void TFrameMotherCore::releaseOneEditLock() {
  if (editLockCount_ <= 0) return;
  // A record lock that could not be given back (the data folder busy past
  // the wait) stays counted, so that cancelling gives it back.
  if (currentId_ != 0 && !DB->saveAndUnlockRecord(currentId_)) return;
  --editLockCount_;
}

bool TFrameMotherCore::lockForSave(int32_t token, bool isNewRecord, bool endUpdateOnRefusal) {
  if (DB->lockRecordForEdit(currentId_, true, token, endUpdateOnRefusal)) {
    ++editLockCount_;
    return true;
  }
  if (isNewRecord) {
    // The record was made for this save only: take it away again.
    int32_t again = 0;
    if (DB->lockDatabaseFile(nullptr, again)) {
      DB->deleteRecord(currentId_);
      DB->flushCacheAndSaveDB();
      DB->unlockDatabaseFile(again);
    }
    currentId_ = 0;
  }
  return false;
}

void TFrameMotherCore::saveAndReleaseRecord() {
  if (editLockCount_ == 0 && currentId_ != 0) DB->saveAndUnlockRecord(currentId_);
  releaseEditLocks();
}

bool TFrameMotherCore::beginNamedSave(const std::string &name, uint8_t recordClass,
                                      const std::function<int64_t()> &findOther, const std::string &nameTaken,
                                      const std::string &cannotCreate, int32_t &token, bool &isNew,
                                      const std::function<void()> &beforeLock) {
  if (name.empty()) {
    showEnterNameOrCancel();
    focusName();
    return false;
  }
  if (!openDatabaseIfNeeded()) {
    showCannotCreateDatabase();
    return false;
  }
  if (beforeLock) beforeLock();
  if (!acquireWriteAccess(token)) return false;
  if (findOther() != 0) {
    releaseToken(token);
    uiHooks().showMessage(TMsgKind::Error, "", nameTaken + "\r" + UnitVT100::phraseText(119));
    focusName();
    return false;
  }
  isNew = currentId_ == 0;
  if (isNew) {
    currentId_ = DB->newRecord(recordClass);
    if (currentId_ == 0) {
      releaseToken(token);
      uiHooks().showMessage(TMsgKind::Error, "", cannotCreate);
      return false;
    }
  }
  return lockForSave(token, isNew, false);
}

bool TFrameMotherCore::saveDidNotReachFile() const { return changesWaitForSave(*DB) || editLockCount_ > 0; }

bool TFrameMotherCore::finishSave(int32_t token) {
  saveAndReleaseRecord();
  if (saveDidNotReachFile()) {
    // Not saved (the store has told why): the page stays in edit mode with
    // the input. The record made for a new entry is edited from now on.
    if (editState_ == 2) editState_ = 1;
    releaseToken(token);
    return false;
  }
  leaveEditMode();
  releaseToken(token);
  DB->refreshCachedDescription(currentId_);
  refreshAllPages(false);
  showItem(currentId_);
  showDemoDatabaseInfo();
  focusList();
  return true;
}

void TFrameMotherCore::releaseToken(int32_t &token) {
  if (token != 0 && DB) DB->unlockDatabaseFile(token);
  token = 0;
}

void TFrameMotherCore::leaveEditMode() {
  setViewEditable(false);
  editState_ = 0;
}

void TFrameMotherCore::enterEditMode() {
  setViewEditable(true);
  editState_ = 1;
}

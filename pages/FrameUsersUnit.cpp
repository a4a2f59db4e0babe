#include "pages/FrameUsersUnit.h"

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/UnitVT100Win.h"
#include "tools/AuthorisationsFormUnit.h"

int64_t selectedUserId = 0;
int32_t usersEditState = 0;
const std::string passwordPlaceholder(5, '\x0F');

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &table() {
  return pagePhraseTable(
      phrases, "FrameUsers",
      {{1, "Dieser Benutzer wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
       {2, "Es gibt bereits einen Benutzer mit diesem Namen."},
       {3, "Passwort und Wiederholung müssen gleich sein."},
       {4, "Es kann kein neuer Benutzer angelegt werden."},
       {5, "Es ist keinem Benutzer das Recht zur \"Benutzer-Änderung\" zugewiesen."},
       {6, "Es ist keinem Benutzer das Recht für \"Programm-Einstellungen\" zugewiesen."},
       {7, "Deshalb tritt solange ein Sonderrecht für ALLE Benutzer in Kraft! (unsicher)"},
       {8, "Dieser Benutzer war bereits gelöscht."},
       {9, "Benutzer \"%1\" wirklich löschen?"},
       {10, "Bitte speichern Sie den neuen Benutzer zunächst#13#und klicken Sie anschließend diese Funktion nochmal an."},
       {11, "Alternativer Name für Ausdrucke (falls vom Login-Namen abweichend)"},
       {12, "Der angemeldete Benutzer kann seinen eigenen Eintrag nicht löschen."}});
}

std::string phrase(int32_t n) { return phraseOf(table(), n); }
void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

bool hasOuterBlanks(const std::string &text) {
  return !text.empty() && (static_cast<unsigned char>(text.front()) <= 32 || static_cast<unsigned char>(text.back()) <= 32);
}

}  // namespace

std::string frameUsersPhrase(int32_t number) { return phrase(number); }

int32_t checkPasswordInput(const TUserInput &input, bool newUser, bool &store, std::string &password) {
  store = false;
  password.clear();
  const bool untouched = !input.passwordsEditable || input.password1 == passwordPlaceholder;
  if (untouched && !newUser) return 0;
  // A new user's untouched fields stand for an empty password: the login
  // would take an empty one, so it must meet the policy like any other.
  const std::string first = untouched ? std::string() : input.password1;
  const std::string second = untouched ? std::string() : input.password2;
  int32_t minLength = 0, minLower = 0, minUpper = 0, minDigits = 0, minSpecial = 0;
  getPasswordPolicy(minLength, minLower, minUpper, minDigits, minSpecial);
  if (hasOuterBlanks(first) || !passwordMeetsPolicy(first, minLength, minLower, minUpper, minDigits, minSpecial))
    return 266;
  if (second != first) return 3;
  store = true;
  password = first;
  return 0;
}

TFrameUsersCore::TFrameUsersCore() = default;

TFrameUsersCore::~TFrameUsersCore() = default;

void TFrameUsersCore::setViewMode() {
  setViewEditable(false, selectedUserId != 0);
  usersEditState = 0;
}

void TFrameUsersCore::enterEditMode() {
  setViewEditable(true, selectedUserId != 0);
  setPasswordFields(passwordPlaceholder);
  usersEditState = 1;
}

void TFrameUsersCore::showUser(int64_t userId) {
  std::string name;
  if (DB) DB->getValue(name, userId, "n");
  if (name.empty()) return;
  selectInList(userId);
  if (userId != selectedUserId) {
    pendingRights.clear();
    pendingRightsChanged = false;
  }
  selectedUserId = userId;
  setViewMode();
  TUserInput input;
  input.name = name;
  DB->getValue(input.nice, userId, "nice");
  DB->getValue(input.remark, userId, "r");
  showInput(input);
}

void TFrameUsersCore::UserListClick(int64_t id) {
  if (id == 0 || usersEditState != 0) return;
  reloadDBAndRefreshIfChanged();
  if (usersEditState == 0) showUser(id);
}

void TFrameUsersCore::refreshUserList() {
  if (listing()) listing()->fillList();
  if (usersEditState == 0) {
    if (selectedUserId != 0)
      showUser(selectedUserId);
    else if (currentUserId != 0)
      showUser(currentUserId);
  }
}

void TFrameUsersCore::focusPageStart() {
  if (usersEditState != 0)
    focusName();
  else if (selectedUserId != 0)
    focusList();
}

void TFrameUsersCore::clearEditor() {
  selectedUserId = 0;
  pendingRights.clear();
  pendingRightsChanged = false;
  editLockCount_ = 0;
  showInput(TUserInput());
  setViewMode();
}

bool TFrameUsersCore::execCommandLetter(char letter) {
  if (letter != 'E' && letter != 'N' && letter != 'S') return false;
  if (!commandButtonUsable(letter)) return false;
  if (letter == 'E') startEditUser();
  if (letter == 'N') UserNewBtnClick();
  if (letter == 'S') UserSaveBtnClick();
  return true;
}

void TFrameUsersCore::hideBackToTransferButton() {
  servesTransfer = false;
  setViewEditable(usersEditState != 0, selectedUserId != 0);
}

void TFrameUsersCore::releaseEditLocks() {
  while (editLockCount_ > 0) {
    // A record lock that could not be given back (the data folder busy past
    // the wait) stays counted, so that cancelling gives it back.
    if (selectedUserId != 0 && !DB->saveAndUnlockRecord(selectedUserId)) break;
    --editLockCount_;
  }
}

bool TFrameUsersCore::startEditUser() {
  if (selectedUserId == 0 || !mayBeginRecordInput(selectedUserId)) return false;
  reloadDBAndRefreshIfChanged();
  if (selectedUserId != currentUserId && userAuth->isForbidden(rightManageUsers)) return false;
  if (!DB->lockRecordForEdit(selectedUserId, true, 0, false)) return false;
  // Another workstation may have saved the user since it was shown here, up
  // to the moment the lock was granted: the edit starts from the stored
  // values, or its save would write the shown ones back over that change.
  DB->reloadDB();
  if (!DB->isActive(selectedUserId)) {
    DB->saveAndUnlockRecord(selectedUserId);
    showBox(TMsgKind::Error, phrase(1));
    return false;
  }
  showUser(selectedUserId);
  editLockCount_ = 1;
  enterEditMode();
  focusName();
  return true;
}

void TFrameUsersCore::UserNewBtnClick() {
  if (warnIfBusy()) return;
  if (userAuth->isForbidden(rightManageUsers) || !mayBeginRecordInput(0)) return;
  // Reloaded first: a refresh after the clearing would show the first user
  // again, and the new user would start with that user's name.
  reloadDBAndRefreshIfChanged();
  clearEditor();
  selectInList(0);
  enterEditMode();
  usersEditState = 2;
  focusName();
}

void TFrameUsersCore::UserCancelBtnClick() {
  if (selectedUserId != 0) {
    setViewMode();
    releaseEditLocks();
    if (DB) handRecordLocksToStore(*DB, selectedUserId, editLockCount_);
    editLockCount_ = 0;
    pendingRights.clear();
    pendingRightsChanged = false;
    showUser(selectedUserId);
  } else {
    clearEditor();
  }
  focusList();
}

void TFrameUsersCore::UserSaveBtnClick() {
  if (!openDatabaseIfNeeded()) {
    showCannotCreateDatabase();
    return;
  }
  const TUserInput input = readInput();
  const std::string name = trimStr(input.name);
  if (name.empty()) {
    showEnterNameOrCancel();
    focusName();
    return;
  }
  const bool isNew = usersEditState == 2 || selectedUserId == 0;
  bool storePassword = false;
  std::string password;
  const int32_t passwordRefusal = checkPasswordInput(input, isNew, storePassword, password);
  if (passwordRefusal != 0) {
    showBox(TMsgKind::Error, passwordRefusal == 266 ? getPhraseByIDCR(266) : phrase(3));
    focusPassword();
    return;
  }
  int32_t token = 0;
  if (!acquireWriteAccess(token)) return;
  if (DB->findByName(name, 1, isNew ? 0 : selectedUserId) != 0) {
    DB->unlockDatabaseFile(token);
    showBox(TMsgKind::Error, phrase(2) + "\r" + UnitVT100::phraseText(119));
    focusName();
    return;
  }
  std::string oldName;
  if (!isNew) {
    DB->getValue(oldName, selectedUserId, "n");
  } else {
    const int64_t id = DB->newRecord(1);
    if (id == 0) {
      DB->unlockDatabaseFile(token);
      showBox(TMsgKind::Error, phrase(4));
      return;
    }
    DB->setValue(id, "n", name);
    std::string guid;
    DB->ensureGUID(guid, id, "");
    std::string ini;
    if (currentUserId != 0)
      DB->getValue(ini, currentUserId, "ini");
    else
      DB->getValue(ini, DB->getSettingsRecordId(false), "ini");
    if (!ini.empty()) DB->setValue(id, "ini", ini);
    selectedUserId = id;
  }
  if (!DB->lockRecordForEdit(selectedUserId, true, token, false)) {
    if (isNew) {
      int32_t again = 0;
      if (DB->lockDatabaseFile(nullptr, again)) {
        DB->deleteRecord(selectedUserId);
        DB->flushCacheAndSaveDB();
        DB->unlockDatabaseFile(again);
      }
      selectedUserId = 0;
    }
    return;
  }
  ++editLockCount_;
  DB->setValue(selectedUserId, "n", name);
  DB->setValue(selectedUserId, "r", input.remark);
  DB->setValue(selectedUserId, "nice", trimStr(input.nice));
  if (storePassword) storeUserPassword(DB, selectedUserId, password);
  std::string collected;
  // Rights are written only by a user who holds the right for users; his
  // own entry he may edit, but not give himself rights.
  if (pendingRightsChanged && !userAuth->isForbiddenForItem(rightManageUsers, 0, true)) {
    DB->setValue(selectedUserId, "rg", pendingRights);
    pendingRightsChanged = false;
    if (selectedUserId == currentUserId) setUserAuthsArray(selectedUserId, pendingRights, userAuth->values);
    std::string holders;
    getUsersWithRight(holders, rightManageUsers);
    if (holders.empty()) {
      userAuth->values[rightManageUsers] = rightYes;
      collected += phrase(5) + "\r";
    }
    getUsersWithRight(holders, rightChangeSettings);
    if (holders.empty()) {
      userAuth->values[rightChangeSettings] = rightYes;
      collected += phrase(6) + "\r";
    }
  }
  // After a save that did not reach the file, the record in memory holds the
  // new name already: a rename is journalled from the name the file held,
  // and a new user whose first save did not reach the file is still new.
  const TNamedAsFiled inFile = notSaved_.inFile(*DB, selectedUserId, {isNew, oldName});
  notSaved_.journalOnceSaved(*DB, selectedUserId, journalLineOf(1, selectedUserId, inFile.isNew, inFile.name, name));
  releaseEditLocks();
  if (changesWaitForSave(*DB) || editLockCount_ > 0) {
    // Not saved (the store has told why): the page stays in edit mode with
    // the input, and no journal line claims the save. The user record made
    // for a new user is edited from now on.
    DB->unlockDatabaseFile(token);
    if (usersEditState == 2) usersEditState = 1;
    return;
  }
  pendingRightsChanged = false;
  pendingRights.clear();
  setViewMode();
  DB->unlockDatabaseFile(token);
  if (selectedUserId == currentUserId) {
    currentUserName = name;
    std::string text;
    DB->getValue(text, selectedUserId, "cnvks");
    parseRestrictionIds(text, userAuth->restrictedKeysystems.get());
    DB->getValue(text, selectedUserId, "cnvb");
    parseRestrictionIds(text, userAuth->restrictedBuildings.get());
  }
  DB->refreshCachedDescription(selectedUserId);
  refreshAllPages(false);
  showUser(selectedUserId);
  focusList();
  if (!collected.empty()) showBox(TMsgKind::Information, collected + phrase(7));
  if (!sandboxActive && tenants.size() > 2 &&
      uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(9), {mrYes, mrNo}, mrNo) == mrYes)
    copyUserToTenantDatabases(selectedUserId);
}

void TFrameUsersCore::UserKillBtnClick() {
  if (warnIfBusy()) return;
  if (selectedUserId == 0) {
    clearEditor();
    return;
  }
  reloadDBAndRefreshIfChanged();
  if (!DB->isActive(selectedUserId)) {
    showBox(TMsgKind::Information, phrase(8));
    clearEditor();
    return;
  }
  if (userAuth->isForbidden(rightManageUsers)) return;
  if (selectedUserId == currentUserId) {
    showBox(TMsgKind::Error, phrase(12));
    return;
  }
  std::string name;
  DB->getValue(name, selectedUserId, "n");
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", phraseOf1(table(), 9, name), {mrYes, mrNo}, mrNo) != mrYes)
    return;
  int32_t token = 0;
  if (!acquireWriteAccess(token)) return;
  const int64_t id = selectedUserId;
  if (!DB->lockRecordForEdit(id, true, token, false)) return;
  const bool deleted = DB->isActive(id) && DB->deactivateRecord(id);
  if (deleted) journalDeleteOnceSaved(*DB, 1, id, name);
  // A deletion that did not reach the file keeps the user locked until the
  // save that writes it; the store gives the lock back then.
  saveAndUnlockOnceSaved(*DB, id);
  DB->unlockDatabaseFile(token);
  if (deleted) clearEditor();
  if (listing()) listing()->fillList();
}

void TFrameUsersCore::AuthorisationsBtnClick() {
  if (usersEditState == 2) {
    showBox(TMsgKind::Information, phrase(10));
    return;
  }
  reloadDBAndRefreshIfChanged();
  if (userAuth->isForbidden(rightManageUsers)) return;
  bool startedForDialog = false;
  if (usersEditState == 0) {
    if (!startEditUser()) return;
    startedForDialog = true;
  }
  std::string rights = pendingRights;
  if (!pendingRightsChanged) DB->getValue(rights, selectedUserId, "rg");
  if (editUserAuthorisations(selectedUserId, rights)) {
    // Whether the dialog was opened while viewing or editing, the rights go
    // with the user's save: the page stays in edit mode until "Speichern"
    // writes them or "Abbruch" drops them.
    pendingRights = rights;
    pendingRightsChanged = true;
  } else if (startedForDialog) {
    UserCancelBtnClick();
  }
}

void TFrameUsersCore::UserHistoryBtnClick() {
  std::string name;
  DB->getValue(name, selectedUserId, "n");
  showItemHistory(1, selectedUserId, name);
}

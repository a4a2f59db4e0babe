/*
 * Takes a program start from tenant choice to a logged-in user, without touching a window.
 * prepareLoginState clears the login state and returns a code for what comes next, and
 * chooseMandantRow makes the tenant current. takeAutoLogin then checks what the start handed over
 * and leaves the unsealed token in autoLoginToken, which checkLogin compares when no password was
 * typed. checkLogin only reports a result; completeLogin must follow a success to set the global
 * login state and to write the registry and journal. The user functions work on the store passed
 * in and treat a null store as having no users.
 */
#include "pages/FrameLoginUnit.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "base/Base64Unit.h"
#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/ParamsUnit.h"
#include "base/SettingsUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HistoryUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/Process.h"

std::string autoLoginToken;

namespace {

constexpr uint8_t classUser = 1;

TMLStringList *phrases() {
  static TMLStringList *table = nullptr;
  if (!table) {
    table = createMLStringList(lngGerman);
    table->addPhrase("FrameLogin", 0);
    table->addPhrase("Benutzername oder Passwort falsch.", 1);
  }
  return table;
}

// The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
// sides; its running time does not depend on where they differ.
bool sameSecret(const std::string &a, const std::string &b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The record line with its id field set to the id it is stored under.
std::string lineWithId(const std::string &line, int64_t id) {
  TQStringList fields;
  recordLineToFields(line, &fields);
  fields.setValueX("i", std::to_string(id));
  return fieldsToRecordLine(&fields);
}

}  // namespace

std::string getFrameLoginPhrase(int32_t entry) { return phrases()->getLngStr(entry).text; }

// ---- Tenant choice --------------------------------------------------------------------------------

void buildMandantGrid(const TMandantInfosArray &list, const std::string &lastSubscriber, TMandantGrid &grid) {
  grid = TMandantGrid();
  if (list.empty()) return;
  // Entry 0 of the list carries the column headings and is no tenant. It is copied because the
  // fallback below may fill in its texts.
  TMandantInfoRec heading = list[0];
  auto fieldsOf = [](const TMandantInfoRec &e) {
    return std::vector<std::string>{e.name, e.title, e.note1, e.note2, e.dataFolder};
  };
  // One flag per field, in the order of fieldsOf. Headings "Nr", "Firma", "", "Ort", "" give true,
  // true, false, true, false, so every row gets three cells.
  std::vector<bool> shown;
  for (const std::string &h : fieldsOf(heading)) shown.push_back(!h.empty());
  if (std::find(shown.begin(), shown.end(), true) == shown.end()) {
    heading.name = "ID";
    heading.title = "Title";
    shown = {true, true, false, false, false};
  }
  auto columns = [&](const std::vector<std::string> &fields) {
    std::vector<std::string> row;
    for (size_t i = 0; i < fields.size(); ++i)
      if (shown[i]) row.push_back(fields[i]);
    return row;
  };
  grid.headings = columns(fieldsOf(heading));
  grid.rows.push_back(grid.headings);
  // Starts behind the heading entry, so list[i] lands in rows[i]; chooseMandantRow relies on this
  // when it uses the row number as index into tenants.
  for (size_t i = 1; i < list.size(); ++i) {
    grid.rows.push_back(columns(fieldsOf(list[i])));
    std::string line;
    mandantDisplayLine(line, &list[i]);
    // The first matching row wins, and an empty lastSubscriber selects nothing, even if a display
    // line were empty too.
    if (grid.selectedRow < 0 && !lastSubscriber.empty() && line == lastSubscriber)
      grid.selectedRow = static_cast<int32_t>(i);
  }
}

bool chooseMandantRow(int32_t row) {
  if (row < 1 || row >= static_cast<int32_t>(tenants.size())) return false;
  // Points at the list's own element, not at a copy, and is set before the callback so that the
  // callback already sees the new tenant.
  currentTenant = &tenants[static_cast<size_t>(row)];
  if (onMandantChosen) onMandantChosen();
  return true;
}

int32_t prepareLoginState(const TPgmParams &params) {
  loggedIn = false;
  currentUserId = 0;
  std::string value;
  // A start that names the data folder opens it without a choice, unless a
  // sandbox was made in this run: that one is offered (and preselected).
  // A start that names the database file has no sandbox to offer.
  const bool folderNamed = params.findParam("datapath", value) > 0;
  if (params.findParam("datafile", value) == 0 && (!folderNamed || sandboxCreatedThisRun)) loadMandantList();
  if (tenants.empty()) return 21;
  if (params.findParam("autoLogin", value) > 0 && params.findParam("autoImport", value) > 0) {
    writeErrorLogLine("Login incomplete: database selection required", "");
    return 15;
  }
  return 9;
}

// ---- Automatic login --------------------------------------------------------------------------------

bool splitAutoLoginValue(const std::string &value, int64_t &userId, std::string &sealedToken,
                         std::string &sealedRecord, bool &hasRecordPart) {
  std::string rest = value;
  const std::string idText = nextSemicolonItem(rest);
  sealedToken = nextSemicolonItem(rest);
  // What is left after two items is the record, with any further semicolons kept in it. "17;abc"
  // gives id 17, token "abc" and no record part; "17;abc;x;y" gives the record "x;y".
  hasRecordPart = !rest.empty();
  sealedRecord = rest;
  userId = strToInt64OrMinus1(trimStr(idText));
  return userId >= 0;
}

TAutoLogin takeAutoLogin(const TPgmParams &params, TMiniDB *store) {
  TAutoLogin result;
  // Cleared first, so that no early return below leaves a token from a previous call in force.
  autoLoginToken.clear();
  std::string fileName, value;
  const bool fromFile = params.findParam(kAutoLoginFileParam, fileName) > 0;
  const bool fromSwitch = params.findParam("autoLogin", value) > 0;
  result.given = fromFile || fromSwitch;
  if (!result.given) return result;
  // With both switches given, the file's content replaces the value of "autoLogin".
  if (fromFile) {
    // Read once: the file is gone afterwards, whatever it held.
    if (!readOneTimeFile(trimStr(fileName), value)) {
      result.failed = true;
      return result;
    }
  }
  int64_t id = -1;
  std::string token, record;
  bool hasRecord = false;
  if (!splitAutoLoginValue(value, id, token, record, hasRecord)) {
    result.failed = true;
    return result;
  }
  // A user record travels only in the one-time file.
  if (hasRecord && !fromFile) {
    result.failed = true;
    return result;
  }
  // Class 0 means that no record has this id. It passes, since a record line may still create the
  // user; an id held by a record of another class is refused.
  const uint8_t cls = store ? store->getRecordClass(id) : 0;
  if (!store || (cls != 0 && cls != classUser)) {
    result.failed = true;
    return result;
  }
  // Without its token the automatic login goes on, but the user then has to type the password.
  // Token and record are unsealed with the id as handed over, so both must be done before id can
  // change below.
  if (!token.empty() && !unsealText(static_cast<uint32_t>(id), token, true)) token.clear();
  if (hasRecord) {
    if (!unsealText(static_cast<uint32_t>(id), record, true)) {
      result.endProgram = true;
      return result;
    }
    // A store already kept from saving (a view that only reads) stays so.
    if (store->saveState == 0) store->saveState = 1;
    // The new record gets an id of its own, which is why lineWithId rewrites the id field before
    // the line is stored.
    if (cls == 0) id = store->newNamedRecord(classUser, "unknown", "");
    // A line the store does not take is a failure only if the id then holds no user record. A
    // record that unseals to empty text changes nothing.
    if (id <= 0 || (!record.empty() && !store->setRecordFromLine(id, lineWithId(record, id)) &&
                    store->getRecordClass(id) != classUser)) {
      result.failed = true;
      return result;
    }
    // The file hands over a user already logged in, so the record's own "pw" can stand in for a
    // missing token.
    if (token.empty()) store->getValue(token, id, "pw");
  }
  autoLoginToken = token;
  result.userId = id;
  return result;
}

// ---- Users and login --------------------------------------------------------------------------------

void listLoginUsers(TMiniDB *store, std::vector<TLoginUserEntry> &users) {
  users.clear();
  if (!store) return;
  TItemList ids;
  store->getActiveIdsOfClass(classUser, &ids);
  std::vector<int64_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  for (int64_t id : sorted) {
    std::string name;
    store->getName(name, id);
    users.push_back({name.empty() ? std::to_string(id) : name, id});
  }
}

int32_t selectLoginUser(const std::vector<TLoginUserEntry> &users, int64_t autoUserId, const std::string &lastUser) {
  // A positive autoUserId switches the name comparison off entirely. With ids 3 and 8 and
  // autoUserId 5 the result is index 0, even if lastUser names user 8.
  for (size_t i = 0; i < users.size(); ++i)
    if (autoUserId > 0 ? users[i].id == autoUserId : users[i].text == lastUser) return static_cast<int32_t>(i);
  return users.empty() ? -1 : 0;
}

TLoginCheck checkLogin(TMiniDB *store, const std::string &typedName, const std::string &typedPassword) {
  TLoginCheck check;
  if (!store) return check;
  // The login screen may have stood for long: the users are read as stored
  // now, so that a user made or a password changed at another workstation
  // counts. A store that is not written (time travel, a view, the record an
  // automatic login brought in) keeps what it holds.
  if (store->isOpen && store->saveState == 0) store->reloadDB();
  const std::string compare = upperStr(trimStr(typedName));
  TItemList ids;
  store->getActiveIdsOfClass(classUser, &ids);
  std::vector<int64_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  // Counts users with a name, whether they match or not; users without one can neither log in nor
  // keep the database from counting as open to anybody.
  int32_t named = 0;
  for (int64_t id : sorted) {
    std::string name;
    store->getName(name, id);
    if (name.empty()) continue;
    ++named;
    if (check.userId == 0 && upperStr(name) == compare) {
      check.userId = id;
      check.userName = name;
    }
  }
  if (check.userId != 0) {
    const std::string password = trimStr(typedPassword);
    bool passed;
    // The token counts only while the password field is empty, and only against the matched user's
    // "pw", so a token of one user does not open another. A typed password is always verified as
    // such.
    if (password.empty() && !autoLoginToken.empty()) {
      std::string pw;
      store->getValue(pw, check.userId, "pw");
      passed = !pw.empty() && sameSecret(pw, autoLoginToken);
    } else {
      passed = verifyUserPasswordIn(store, check.userId, password, true);
    }
    if (!passed) {
      check.userId = 0;
      check.userName.clear();
    }
  }
  // A wrong password has reset userId to 0, but named is then at least 1, so only a database
  // without named users succeeds with id 0.
  check.success = check.userId != 0 || named == 0;
  return check;
}

void completeLogin(const TLoginCheck &check, const std::string &typedName) {
  loggedIn = true;
  // Must come before the registry writes, as "LastUser" is taken from currentUserName. Without a
  // matched user the name stays as it was.
  if (check.userId != 0) currentUserName = check.userName;
  writeProgramRegistryValues();
  regWriteStr(false, "LastUser", currentUserName);
  if (check.userId != 0) {
    currentUserId = check.userId;
    journalUserKey(journalUserRef, check.userId, typedName);
    journalLogLogin(classUser, check.userId, typedName);
  } else {
    journalLogLogin(classUser, 0, "NoName");
  }
}

std::string loginFailureText() {
  std::string text = getFrameLoginPhrase(1);
  std::string managers;
  getUsersWithRight(managers, rightManageUsers);
  if (!managers.empty()) text += "\r\r" + getPhraseByIDCR(29) + ":\r" + managers;
  return text;
}

bool autoLoginFailed(const TPgmParams &params) {
  writeErrorLogLine("Login failed", "");
  std::string value;
  return params.findParam("autoImport", value) > 0;
}

std::string handedInMessage(const TPgmParams &params) {
  std::string value;
  if (params.findParam("ShowMsg", value) <= 0) return "";
  std::string text;
  // The order matters: text is filled by the decoding before its bytes are checked as UTF-8.
  if (!decodeBase64(trimStr(value), text) || !isValidUtf8(text.data(), static_cast<int64_t>(text.size()))) return "";
  return trimStr(text);
}

// ---- Texts --------------------------------------------------------------------------------

std::string welcomeText(bool noActiveUser) {
  std::string text = getPhraseByIDCR(120) + "\r" + getPhraseByIDCR(121);
  if (noActiveUser) text += " " + getPhraseByIDCR(122);
  text += "\r" + getPhraseByIDCR(123) + "\r" + getPhraseByIDCR(124);
  text += "\r" + getPhraseByIDCR(125) + " " + getPhraseByIDCR(126) + " " + getPhraseByIDCR(127);
  return text;
}

std::string backupReminderText(bool backupFlagOn) {
  if (!backupFlagOn) return "";
  return getPhraseByIDCR(81) + "\r" + getPhraseByIDCR(82);
}

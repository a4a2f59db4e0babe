/*
 * Decides what the logged-in user may do. At login, fillUserAuthAtLogin fills a TUserAuth from the
 * user's record: the sealed "rg" text passes through setUserAuthsArray and decodeUserRights into
 * values, then two text fields are parsed into the restriction lists. The checks combine values
 * with DB, currentUserId and readOnlyMode at the moment of the call, so an answer can change
 * without a new login. encodeUserRights is the way back to the stored text, and its byte order has
 * to match the right indexes.
 */
#include "data/UserAuthUnit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

namespace {

constexpr uint8_t kClassUser = 1;
constexpr uint8_t kClassCabinet = 8;

TUserAuth userAuthInstance;

void showRefusal(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

// The rights dialog's labels of the two rights the login may grant itself.
const char *rightLabel(int32_t rightIndex) {
  // Every index but rightManageUsers gets the settings label. That fits because the login loop
  // passes just these two; a third right in that loop needs a label of its own here.
  return rightIndex == rightManageUsers ? "Benutzer + Benutzerrechte" : "Einstellungen ändern";
}

// The action-journal line of a right the login granted by itself: a login
// line of the user with a remark saying which right and why.
void journalSelfGrantedRight(int64_t userId, int32_t rightIndex) {
  std::string name;
  if (DB) DB->getName(name, userId);
  std::string stamp = journalTimeStamp();
  std::string object, user;
  journalItemKey(object, kClassUser, userId, name);
  std::vector<std::pair<std::string, std::string>> items = {{"a", "Login"}, {"d", stamp}, {"o", object}};
  if (!journalUserRef.empty()) items.emplace_back("u", journalUserRef);
  items.emplace_back("r", std::string(kSelfGrantedRightRemark) + rightLabel(rightIndex));
  items.emplace_back("utc", utcTimeCode());
  journalAppendLine(stamp.substr(0, 4), joinJournalItems(items), true);
}

}  // namespace

TUserAuth *userAuth = &userAuthInstance;

// Both lists exist from construction on, so the login can pass on their raw pointers without a
// check.
TUserAuth::TUserAuth()
    : restrictedKeysystems(std::make_unique<TItemList>()), restrictedBuildings(std::make_unique<TItemList>()) {
  values.fill(rightNo);
}

TUserAuth::~TUserAuth() = default;

void TUserAuth::setAll(int32_t value) {
  values.fill(value);
  values[rightOtherHandover] = rightNo;
}

// Works from values and links alone: unlike isForbiddenForItem it looks at neither readOnlyMode
// nor the store's save state. The index is tested first because it addresses the array.
bool TUserAuth::isAllowedForCabinet(int32_t rightIndex, int64_t cabinetId) const {
  if (rightIndex < 0 || rightIndex >= kRightCount) return false;
  int32_t value = values[rightIndex];
  if (value == rightYes) return true;
  if (value == rightOwnCabinets) return DB && currentUserId != 0 && DB->isLinked(currentUserId, kClassCabinet, cabinetId);
  return false;
}

bool TUserAuth::hasAssignedCabinet(const TItemList *cabinets) const {
  if (!cabinets || !DB || currentUserId == 0) return false;
  for (int64_t cabinet : *cabinets)
    if (DB->isLinked(currentUserId, kClassCabinet, cabinet)) return true;
  return false;
}

bool TUserAuth::isForbiddenForItem(int32_t rightIndex, int64_t itemId, bool quiet) const {
  if (DB) {
    // Generated demo data may be changed freely, but not its settings.
    if (DB->saveState == 5 && rightIndex < rightChangeSettings) return false;
    // State 5 gets here with rights 9 and 10 only, since 0 to 8 were allowed above. Rights 11 and
    // 12 pass on to the value check in every state.
    if (DB->saveState != 0 && rightIndex < rightPrintAndExport) {
      std::string text;
      DB->getStateErrorText(text);
      showRefusal(text);
      return true;
    }
  }
  // Values 0 and 1 fail here, while 3 passes and is narrowed below only when an item is given.
  // With itemId 0 a value of 3 therefore counts as allowed.
  bool forbidden = rightIndex < 0 || rightIndex >= kRightCount || values[rightIndex] < rightYes || readOnlyMode;
  if (!forbidden && itemId != 0 && values[rightIndex] == rightOwnCabinets) {
    TItemList cabinets;
    if (DB) DB->getLinkedIds(itemId, kClassCabinet, &cabinets);
    // One linked cabinet shared by item and user is enough. An item without cabinets leaves the
    // list empty, and value 3 then refuses it.
    forbidden = !hasAssignedCabinet(&cabinets);
  }
  if (!forbidden || quiet) return forbidden;
  switch (rightIndex) {
    case rightChangePersons:
    case rightChangeKeys:
    case rightChangeDoors:
    case rightChangeBuildings:
    case rightChangeSettings:
    case rightConfigurePrints:
      showRefusal(UnitVT100::phraseText(42));
      break;
    case rightManageUsers: {
      std::string text = UnitVT100::phraseText(42);
      std::string names;
      getUsersWithRight(names, rightManageUsers);
      // Phrase 64 introduces the names, so both are left out when no active user holds the right
      // with value 2.
      if (!names.empty()) text += "\r\r" + UnitVT100::phraseText(64) + "\r" + names;
      showRefusal(text);
      break;
    }
    case rightIssueKeys:
    case rightTakeKeysBack:
    case rightLossAndFind:
    case rightDefectsAndOrders:
      showRefusal(UnitVT100::phraseText(65));
      break;
    case rightPrintAndExport:
      showRefusal(UnitVT100::phraseText(66));
      break;
    default:
      break;
  }
  return true;
}

bool TUserAuth::isForbidden(int32_t rightIndex) const { return isForbiddenForItem(rightIndex, 0, false); }

// Asks with quiet off, but the first refusal ends the loop, so a long list brings up one box at
// most. An empty or null list is asked without an item, where value 3 is allowed.
bool TUserAuth::isForbiddenForItems(int32_t rightIndex, const TItemList *items) const {
  if (!items || items->count() == 0) return isForbidden(rightIndex);
  for (int64_t item : *items)
    if (isForbiddenForItem(rightIndex, item, false)) return true;
  return false;
}

// The values are reset first, so after a failure they are all 0 and nothing of an earlier user
// remains. An empty text is valid and means that no right is set. Unsealed bytes 2, 3, 7 give the
// values 2, 3, 0 and ten more zeros.
bool decodeUserRights(const std::string &rgText, TUserAuthValues &values) {
  values.fill(rightNotSet);
  if (rgText.empty()) return true;
  std::string bytes = rgText;
  if (!unsealText(0, bytes, false)) return false;
  size_t n = std::min<size_t>(bytes.size(), kRightCount);
  for (size_t i = 0; i < n; ++i) {
    // Read as unsigned: a byte above 127 could otherwise turn negative, pass the test against 3
    // and land in values.
    auto value = static_cast<unsigned char>(bytes[i]);
    if (value <= rightOwnCabinets) values[i] = value;
  }
  return true;
}

void setUserAuthsArray(int64_t, const std::string &rgText, TUserAuthValues &values) {
  if (decodeUserRights(rgText, values)) return;
  values.fill(rightNotSet);
  TStatusMsgList::addStatus(globalStatusList, 3, rWrongChecksum, "setUserAuthsArray()", "decrypt", std::string());
  showRefusal("Error in setUserAuthsArray() / decrypt");
}

std::string encodeUserRights(const TUserAuthValues &values) {
  std::string bytes;
  // Each value yields exactly one byte, with anything outside 0 to 3 written as 0; skipping one
  // would shift all later rights to a wrong index.
  for (int32_t value : values) bytes += static_cast<char>(value >= 0 && value <= rightOwnCabinets ? value : 0);
  return sealText(0, bytes, false);
}

void getUsersWithRight(std::string &names, int32_t rightIndex) {
  names.clear();
  if (!DB || rightIndex < 0 || rightIndex >= kRightCount) return;
  TItemList users;
  DB->getActiveIdsOfClass(kClassUser, &users);
  std::vector<int64_t> ids(users.begin(), users.end());
  std::sort(ids.begin(), ids.end());
  for (int64_t id : ids) {
    std::string rg;
    DB->getValue(rg, id, "rg");
    TUserAuthValues values;
    // Another user's damaged text counts as no rights; it is reported when
    // that user logs in.
    if (!decodeUserRights(rg, values) || values[rightIndex] != rightYes) continue;
    std::string name;
    DB->getName(name, id);
    names += name + "\r";
  }
  if (!names.empty()) names.pop_back();
}

int32_t rightIndexOfTransferKind(int32_t kind) {
  switch (kind) {
    case 1:
    case 4:
    case 7:
      return rightDefectsAndOrders;
    case 2:
      return rightIssueKeys;
    case 3:
      return rightTakeKeysBack;
    case 5:
    case 6:
      return rightLossAndFind;
    default:
      return rightOtherHandover;
  }
}

// A single user record with the field switches the whole store from "everyone may do everything"
// to stored rights. Users without an "rg" of their own then have none.
bool userRightsInUse(TMiniDB *store) {
  if (!store) return false;
  TItemList users;
  store->getIdsOfClass(kClassUser, &users);
  for (int64_t id : users)
    if (store->hasValue(id, "rg")) return true;
  return false;
}

// Clears the list first, so ids of an earlier login do not stay. "12, -5;007" gives 12 and 7; a
// plain 0 is dropped.
void parseRestrictionIds(const std::string &text, TItemList *list) {
  if (!list) return;
  list->clear();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    // A minus sign right before the digits makes a negative number: skipped.
    bool negative = i > 0 && text[i - 1] == '-';
    int64_t number = 0;
    bool tooBig = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Tested before multiplying, with room for a last digit of 9, so the product cannot
      // overflow. The loop still consumes the remaining digits of a number that is too big, or its
      // tail would be read as another id.
      if (number > (INT64_MAX - 9) / 10) tooBig = true;
      if (!tooBig) number = number * 10 + (text[i] - '0');
    }
    if (!tooBig && !negative && number > 0) list->add(number);
  }
}

void fillUserAuthAtLogin(TUserAuth *auth, int64_t userId) {
  if (!auth) return;
  if (userRightsInUse(DB)) {
    std::string rg;
    if (DB) DB->getValue(rg, userId, "rg");
    setUserAuthsArray(userId, rg, auth->values);
  } else {
    // Both rights checked in the loop below are then 2, so no self-grant is journalled in a store
    // that does not use rights.
    auth->setAll(rightYes);
  }
  // The holders are read from the store, and the grant goes only into auth->values, not into "rg".
  // It is therefore repeated and journalled at each such login until an active user has a stored
  // 2. A stored 3 does not count as holding the right and is raised to 2 here.
  for (int32_t right : {rightManageUsers, rightChangeSettings}) {
    std::string holders;
    getUsersWithRight(holders, right);
    if (!holders.empty() || auth->values[right] == rightYes) continue;
    auth->values[right] = rightYes;
    journalSelfGrantedRight(userId, right);
  }
  std::string text;
  if (DB) DB->getValue(text, userId, "cnvks");
  parseRestrictionIds(text, auth->restrictedKeysystems.get());
  // Emptied between the fields, so key-system codes cannot be parsed as building ids should
  // getValue leave the text alone.
  text.clear();
  if (DB) DB->getValue(text, userId, "cnvb");
  parseRestrictionIds(text, auth->restrictedBuildings.get());
}

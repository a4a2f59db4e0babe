#pragma once
// User rights: the logged-in user's thirteen right values, decoded from the
// user record's sealed field "rg", and the checks made before every change,
// handover, print and export.
//
// Right values: 0 (not set) and 1 mean no; 2 yes; 3 yes only for items in
// the key cabinets linked to the user (rights with the cabinet option).
// Indexes 0 to 11 are the rights in the order of the rights dialog; index 12
// guards handover actions that no other right covers and is granted only by
// a stored thirteenth value of 2 or 3 (setAll leaves it at 1).
//
// Stored form of "rg": the sealed text (id tag 0, not scrambled) of a byte
// string whose byte i is the value of right i. A text that does not unseal
// gives no rights and a message; bytes above 3 and missing bytes read as 0,
// bytes beyond the thirteenth are ignored.
//
// The checks read the global store DB (its save state, the links of the
// user and of items to cabinets), the logged-in user (currentUserId) and
// readOnlyMode.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/ItemListUnit.h"
#include "base/ListUnit.h"

class TMiniDB;

inline constexpr int32_t kRightCount = 13;

// Right indexes.
inline constexpr int32_t rightChangePersons = 0;
inline constexpr int32_t rightChangeKeys = 1;
inline constexpr int32_t rightChangeDoors = 2;
inline constexpr int32_t rightChangeBuildings = 3;
inline constexpr int32_t rightManageUsers = 4;
inline constexpr int32_t rightIssueKeys = 5;
inline constexpr int32_t rightTakeKeysBack = 6;
inline constexpr int32_t rightLossAndFind = 7;
inline constexpr int32_t rightDefectsAndOrders = 8;
inline constexpr int32_t rightChangeSettings = 9;
inline constexpr int32_t rightConfigurePrints = 10;
inline constexpr int32_t rightPrintAndExport = 11;
inline constexpr int32_t rightOtherHandover = 12;

// Right values.
inline constexpr int32_t rightNotSet = 0;
inline constexpr int32_t rightNo = 1;
inline constexpr int32_t rightYes = 2;
inline constexpr int32_t rightOwnCabinets = 3;

using TUserAuthValues = std::array<int32_t, kRightCount>;

class TUserAuth : public TObject {
 public:
  TUserAuth();
  ~TUserAuth() override;

  TUserAuthValues values{};
  std::unique_ptr<TItemList> restrictedKeysystems;  // "cnvks": key-system codes the user may not see
  std::unique_ptr<TItemList> restrictedBuildings;   // "cnvb": building ids the user may not see

  // All 13 values := value, then value 12 := 1.
  void setAll(int32_t value);
  // Value below 2: false; 2: true; 3: the cabinet is linked to the logged-in user.
  bool isAllowedForCabinet(int32_t rightIndex, int64_t cabinetId) const;
  // One of the cabinets is linked to the logged-in user; false for null.
  bool hasAssignedCabinet(const TItemList *cabinets) const;
  // True = forbidden. itemId 0 = no item. Unless quiet, a refusal is shown;
  // a store that cannot save refuses rights 0 to 10 with its state text even
  // when quiet.
  bool isForbiddenForItem(int32_t rightIndex, int64_t itemId, bool quiet) const;
  bool isForbidden(int32_t rightIndex) const;
  // Each item in turn (stopping at the first refusal); with no items isForbidden.
  bool isForbiddenForItems(int32_t rightIndex, const TItemList *items) const;
};

// The one instance (every value 1 until a login fills it).
extern TUserAuth *userAuth;

// Fills values from an "rg" text (see above); userId is not used.
void setUserAuthsArray(int64_t userId, const std::string &rgText, TUserAuthValues &values);
// The same without showing anything: false when the text does not unseal.
bool decodeUserRights(const std::string &rgText, TUserAuthValues &values);
// The sealed "rg" text of the values (what the rights dialog stores).
std::string encodeUserRights(const TUserAuthValues &values);
// Names of the active users (ascending id) whose value for the right is
// exactly 2, separated by CR; '' when none.
void getUsersWithRight(std::string &names, int32_t rightIndex);
// The right that guards a handover action: orders, defects and revoked
// defects (1, 4, 7) 8; issue (2) 5; return (3) 6; loss and find (5, 6) 7;
// every other kind 12.
int32_t rightIndexOfTransferKind(int32_t kind);

// The remark of the journal line written when the login grants a right by
// itself; the right's dialog label follows.
inline constexpr const char *kSelfGrantedRightRemark =
    "Recht bei der Anmeldung selbst erteilt, da kein aktiver Benutzer es hat: ";

// The filling at login, in the global store: the user's "rg" when some user
// record has one, else every right. When no active user holds right 4 (or
// 9) with value 2, the logged-in user gets it so that the management of
// users and settings can never be lost; each such grant writes a line to the
// action journal. The restriction lists come from "cnvks" and "cnvb".
void fillUserAuthAtLogin(TUserAuth *auth, int64_t userId);
// "Are rights in use": some user record has a field "rg".
bool userRightsInUse(TMiniDB *store);
// Positive decimal ids from a text of ids separated by any other characters.
void parseRestrictionIds(const std::string &text, TItemList *list);

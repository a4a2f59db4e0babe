#pragma once
// The login page's rules, without a window: the tenant grid, the automatic
// login of a start, the user list, the check of user and password with what
// a successful login writes, and the texts the page shows. The page itself
// (pages/ui/FrameLoginUnitUi, TFrameLogin) shows and forwards.
//
// Automatic login. Two switches carry one:
//   "autoLogin"      "<user id>;<sealed token>": the short token a user
//                    copies from the settings dialog into a shortcut. The
//                    token is the user's random code "pw" sealed with the
//                    user id; it is compared with "pw" in constant time.
//   "autoLoginFile"  the name of a one-time file (platform/Process.h) that
//                    holds "<user id>;<sealed token>;<sealed user record
//                    line>": how the program hands a logged-in user to a
//                    time-travel instance of itself. Only this channel may
//                    carry a user record; a plain "autoLogin" with a record
//                    part is a failed automatic login, as is a one-time file
//                    that is refused (too old, not the user's ...).
// A record line that comes through the file but does not unseal ends the
// program; a token that does not unseal is dropped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/MandantUnit.h"
#include "shell/LoginLogoutUnit.h"

class TMiniDB;
class TPgmParams;

// The page's phrase table ("FrameLogin").
std::string getFrameLoginPhrase(int32_t entry);

// The token of the automatic login in force ('' none); freed at logout of
// the program by the unit itself.
extern std::string autoLoginToken;

// ---- Tenant choice --------------------------------------------------------------------------------

// The tenant grid: headings (row 0), then one row per tenant entry; the
// entry index of each row is its row number.
struct TMandantGrid {
  std::vector<std::string> headings;
  std::vector<std::vector<std::string>> rows;  // rows[0] is the heading row
  int32_t selectedRow = -1;                    // the row of "LastSubscriber", -1 none
};

// Columns: name, title, second and third text and data folder, each only
// when its heading is not empty; no heading at all gives "ID" and "Title".
// The row whose display line equals lastSubscriber is selected.
void buildMandantGrid(const TMandantInfosArray &list, const std::string &lastSubscriber, TMandantGrid &grid);
// Makes the tenant of the row current and calls onMandantChosen; false (and
// nothing done) for the heading row or a row outside the list.
bool chooseMandantRow(int32_t row);

// The steps of preparing the login screen that need no window: the login
// state cleared, the tenant list reloaded (unless "datafile" or "datapath"
// is given). 21 no tenant list; 15 a tenant would have to be chosen for an
// automatic start with "autoLogin" and "autoImport" (the error log gets its
// line); 9 the tenant choice is to be shown.
int32_t prepareLoginState(const TPgmParams &params);

// ---- Automatic login --------------------------------------------------------------------------------

struct TAutoLogin {
  bool given = false;       // "autoLogin" or "autoLoginFile" was on the command line
  int64_t userId = -1;      // the accepted automatic user, -1 none
  bool failed = false;      // the automatic login cannot succeed (refused input)
  bool endProgram = false;  // a record line came but did not unseal: end at once
};

// Splits "<id>;<token>;<record>" into its parts; false when the id is not a
// decimal number of at least 0.
bool splitAutoLoginValue(const std::string &value, int64_t &userId, std::string &sealedToken,
                         std::string &sealedRecord, bool &hasRecordPart);
// Performs the automatic login's preparation on the store: reads the
// switches (the one-time file once), unseals, and with a record line makes
// the store read-only and puts the record in (a missing user is made as
// "unknown"). Sets autoLoginToken.
TAutoLogin takeAutoLogin(const TPgmParams &params, TMiniDB *store);

// ---- Users and login --------------------------------------------------------------------------------

struct TLoginUserEntry {
  std::string text;  // the name, or the id when the name is empty
  int64_t id = 0;
};

// Every active user in ascending id order.
void listLoginUsers(TMiniDB *store, std::vector<TLoginUserEntry> &users);
// The index to select: the automatic user's, else the entry named by
// "LastUser", else the first; -1 for an empty list.
int32_t selectLoginUser(const std::vector<TLoginUserEntry> &users, int64_t autoUserId, const std::string &lastUser);

struct TLoginCheck {
  bool success = false;
  int64_t userId = 0;        // the matched user, 0 none (a database without named users)
  std::string userName;      // the matched user's stored name
};

// Who would log in with the typed name and password (nothing is written;
// a store that may be written is first read anew from its file):
// names compared trimmed and without case, the first (lowest id) match
// only; the password trimmed; an empty password with an automatic token
// compares the token with the user's "pw". A database without any named user
// lets anybody in.
TLoginCheck checkLogin(TMiniDB *store, const std::string &typedName, const std::string &typedPassword);
// What a successful login writes: login state, registry values, "LastUser",
// the journal reference and the action journal's "a=Login" line.
void completeLogin(const TLoginCheck &check, const std::string &typedName);
// The error text of a failed login, with the users who may manage users.
std::string loginFailureText();
// A failed automatic login: the error log line; true when the program must
// end ("autoImport" given).
bool autoLoginFailed(const TPgmParams &params);
// The message a start hands in through "ShowMsg" (Base64 of UTF-8 text),
// trimmed; '' when there is none or it is no Base64 of UTF-8 text.
std::string handedInMessage(const TPgmParams &params);

// ---- Texts --------------------------------------------------------------------------------

// The welcome text (language phrases 120 to 127).
std::string welcomeText(bool noActiveUser);
// The backup reminder (phrases 81, 82) while the backup flag is on; ''
// otherwise.
std::string backupReminderText(bool backupFlagOn);

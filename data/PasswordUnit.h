#pragma once
// User passwords, the database's password policy and the user's display name.
//
// A user record (class 1) keeps its password in two fields:
//   "pw2"  the stored hash. Current form (written by storeUserPassword):
//            "pbkdf2-sha256$" iterations "$" salt "$" digest
//          with a per-user random salt of 16 bytes and the 32-byte
//          PBKDF2-HMAC-SHA256 digest, both as lower-case hex. Older form:
//          80 lower-case hex characters, two salted SHA-1 digests (hashPassword).
//   "pw"   a random code once "pw2" is set; in records of older versions
//          without "pw2", the password itself, compared without case.
// Both older forms are still accepted. verifyUserPassword replaces an older
// form by the current one after a successful check (and with it removes a
// password kept in the clear), under the record store's lock cycle.
//
// The current form is deliberately slow (hundreds of thousands of rounds):
// a stolen data file must not give the passwords away cheaply.
//
// Policy: five integer fields of the settings record (class 12): "PwLen",
// "PwLow", "PwCap", "PwDig", "PwSpc"; 0 or absent means no requirement.
//
// Nothing here shows a message; the dialogs that call it report.

#include <cstdint>
#include <string>

class TMiniDB;

// Mark that opens a password hash of the current form.
inline constexpr const char *kPasswordHashMark = "pbkdf2-sha256$";
// Rounds of new hashes. Stored hashes carry their own count, which is
// accepted only within a fixed range around it: an edited user record must
// not make every login check take half a minute (or be made trivially
// cheap). A count outside fails the check as a wrong password and leaves a
// status entry saying why.
inline constexpr int32_t kPasswordHashIterations = 600000;
inline constexpr int32_t kPasswordHashMinIterations = kPasswordHashIterations / 4;
inline constexpr int32_t kPasswordHashMaxIterations = kPasswordHashIterations * 4;

// The older stored hash: two SHA-1 digests as 80 lower-case hex characters.
// Kept to verify passwords stored by earlier versions.
void hashPassword(std::string &out, const std::string &password);

// A hash of the current form with a new random salt; '' when no random
// source is available.
void makePasswordHash(std::string &out, const std::string &password);
// The current form for the given salt bytes and rounds ('' for rounds < 1).
void pbkdf2PasswordHash(std::string &out, const std::string &password, const std::string &salt,
                        int32_t iterations);
// Whether a "pw2" value is of the current form.
bool isCurrentPasswordHash(const std::string &stored);
// Checks a password against the two stored fields (either form); constant
// time for the current form.
bool passwordMatchesStored(const std::string &password, const std::string &pw2, const std::string &pw);

// Sets "pw" to a new random code and "pw2" to a hash of the current form
// through the store. Does not save; the caller writes the record back.
// False when the store is missing or no random source is available (then
// nothing is changed).
bool storeUserPassword(TMiniDB *store, int64_t userId, const std::string &password);

// True when the password is right for the user in the global store. After a
// successful check against an older form the record is rewritten in the
// current form (lock, reload, change, save); a failure there is silent and
// does not change the answer. upgrade = false only checks.
bool verifyUserPassword(int64_t userId, const std::string &password, bool upgrade = true);
// The same on a given store (tests, the locksmith database).
bool verifyUserPasswordIn(TMiniDB *store, int64_t userId, const std::string &password, bool upgrade);
// Rewrites the user's password in the current form under the store's locks.
bool upgradeUserPassword(TMiniDB *store, int64_t userId, const std::string &password);

// The five policy values; all 0 and False when no store exists.
bool getPasswordPolicy(int32_t &minLength, int32_t &minLower, int32_t &minUpper, int32_t &minDigits,
                       int32_t &minSpecial);
// Stores the policy in the settings record (created when missing). Does not
// save. False when no store exists or the settings record cannot be had.
bool setPasswordPolicy(int32_t minLength, int32_t minLower, int32_t minUpper, int32_t minDigits,
                       int32_t minSpecial);
// Whether the password satisfies the policy. Counted on UTF-16 units: a unit
// of 256 or above counts as lower case, upper case and other character at
// once, so scripts without letter case can meet the policy.
bool passwordMeetsPolicy(const std::string &password, int32_t minLength, int32_t minLower, int32_t minUpper,
                         int32_t minDigits, int32_t minSpecial);

// The "nice" name of the logged-in user's record, else the login name.
void currentUserDisplayName(std::string &out);

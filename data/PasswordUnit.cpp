/*
 * Turns passwords into stored hashes, checks entered passwords against a user record and reads or
 * writes the password rules of the settings record. A check goes from verifyUserPassword through
 * verifyUserPasswordIn to passwordMatchesStored, which picks the comparison by the form of the
 * stored fields. When an older form matched and an upgrade is allowed, upgradeUserPassword takes
 * the locks, checks again and lets storeUserPassword write both fields. The policy functions and
 * the display name work on the global store DB, while the functions taking a store use only that
 * one.
 */
#include "data/PasswordUnit.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/BuiltInKeys.h"
#include "base/HashUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "platform/Codepages.h"

namespace {

constexpr int32_t kSaltBytes = 16;
// The length of a SHA-256 result. parseCurrentHash rejects a digest of another length, so the
// comparison in passwordMatchesStored can read this many bytes from both sides.
constexpr int32_t kDigestBytes = 32;

// Takes unsigned bytes so that the shift gives an index from 0 to 15: the byte 0x4f becomes "4"
// and "f".
std::string toHex(const unsigned char *bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Upper-case digits are accepted too. On failure out may hold the bytes decoded so far, so callers
// must look at the result first.
bool fromHex(const std::string &hex, std::string &out) {
  out.clear();
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Splits "pbkdf2-sha256$<rounds>$<salt hex>$<digest hex>". False for
// anything else; the rounds are checked by the caller.
bool parseCurrentHash(const std::string &stored, int32_t &iterations, std::string &salt, std::string &digest) {
  if (!isCurrentPasswordHash(stored)) return false;
  std::string rest = stored.substr(std::char_traits<char>::length(kPasswordHashMark));
  size_t a = rest.find('$');
  if (a == std::string::npos) return false;
  size_t b = rest.find('$', a + 1);
  if (b == std::string::npos) return false;
  std::string rounds = rest.substr(0, a);
  // Nine digits give at most 999999999, which fits the int32_t below without overflow.
  if (rounds.empty() || rounds.size() > 9) return false;
  int64_t n = 0;
  for (char c : rounds) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  iterations = static_cast<int32_t>(n);
  if (!fromHex(rest.substr(a + 1, b - a - 1), salt) || salt.empty()) return false;
  // A further "$" would end up in this last part and fail as a hex digit, so surplus fields are
  // refused.
  if (!fromHex(rest.substr(b + 1), digest) || digest.size() != kDigestBytes) return false;
  return true;
}

}  // namespace

void hashPassword(std::string &out, const std::string &password) {
  // The three fixed texts of the older hash live with the program's other
  // built-in constants; stored hashes of earlier versions depend on them.
  const TBuiltInKeys &keys = builtInKeys();
  TSha1Digest first{}, second{};
  sha1OfString(keys.oldPasswordSaltA + password + keys.oldPasswordSaltB, first);
  std::string p = password;
  // Passwords of three or more bytes get one extra character after the second byte, chosen by
  // their length: for "secret" it is 65 + 6 = 71, "G", giving "seGcret". Changing this would make
  // the stored older hashes unmatchable.
  if (p.size() > 2) p.insert(p.begin() + 2, static_cast<char>(65 + p.size() % 16));
  sha1OfString(p + keys.oldPasswordSaltC, second);
  std::string a, b;
  sha1DigestToHex(first, a);
  sha1DigestToHex(second, b);
  out = a + b;
}

// out is cleared before the inputs are read, so it must not be the same string as password or
// salt. It stays empty when the derivation fails, which callers take as the error sign.
void pbkdf2PasswordHash(std::string &out, const std::string &password, const std::string &salt,
                        int32_t iterations) {
  out.clear();
  if (iterations < 1) return;
  unsigned char digest[kDigestBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char *>(salt.data()), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), kDigestBytes, digest) != 1)
    return;
  // The round count and salt are stored with the digest because the check needs both to repeat the
  // derivation. Hex keeps a "$" byte of the salt from being read as a separator.
  out = std::string(kPasswordHashMark) + std::to_string(iterations) + "$" +
        toHex(reinterpret_cast<const unsigned char *>(salt.data()), salt.size()) + "$" +
        toHex(digest, kDigestBytes);
}

void makePasswordHash(std::string &out, const std::string &password) {
  out.clear();
  std::string salt;
  randomBytes(salt, kSaltBytes);
  if (static_cast<int32_t>(salt.size()) != kSaltBytes) return;
  pbkdf2PasswordHash(out, password, salt, kPasswordHashIterations);
}

bool isCurrentPasswordHash(const std::string &stored) {
  return stored.rfind(kPasswordHashMark, 0) == 0;
}

// A filled pw2 decides alone: if it is malformed or does not match, the answer is false and pw is
// not tried. Otherwise the random code kept in pw could itself pass as a password.
bool passwordMatchesStored(const std::string &password, const std::string &pw2, const std::string &pw) {
  if (!pw2.empty()) {
    if (isCurrentPasswordHash(pw2)) {
      int32_t iterations = 0;
      std::string salt, digest;
      if (!parseCurrentHash(pw2, iterations, salt, digest)) return false;
      // Tested before the derivation, since its running time grows with the count. With 600000
      // rounds for new hashes, 150000 to 2400000 are accepted.
      if (iterations < kPasswordHashMinIterations || iterations > kPasswordHashMaxIterations) {
        TStatusMsgList::addStatus(globalStatusList, 3, rDataError, "passwordMatchesStored",
                                  "The stored password hash asks for " + std::to_string(iterations) +
                                      " rounds; only " + std::to_string(kPasswordHashMinIterations) + " to " +
                                      std::to_string(kPasswordHashMaxIterations) +
                                      " are accepted, so the password is taken as wrong.",
                                  "");
        return false;
      }
      unsigned char computed[kDigestBytes];
      if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                            reinterpret_cast<const unsigned char *>(salt.data()), static_cast<int>(salt.size()),
                            iterations, EVP_sha256(), kDigestBytes, computed) != 1)
        return false;
      return CRYPTO_memcmp(computed, digest.data(), kDigestBytes) == 0;
    }
    std::string old;
    hashPassword(old, password);
    // The lengths are compared first because CRYPTO_memcmp reads old.size() bytes from both
    // strings.
    return old.size() == pw2.size() && CRYPTO_memcmp(old.data(), pw2.data(), old.size()) == 0;
  }
  return upperStr(password) == upperStr(pw);
}

bool passwordMeetsPolicy(const std::string &password, int32_t minLength, int32_t minLower, int32_t minUpper,
                         int32_t minDigits, int32_t minSpecial) {
  std::u16string units = utf8ToUtf16(password);
  if (static_cast<int64_t>(units.size()) < minLength) return false;
  int32_t lower = 0, upper = 0, digits = 0, other = 0;
  for (char16_t u : units) {
    if (u >= u'0' && u <= u'9') {
      ++digits;
    } else if (u >= u'A' && u <= u'Z') {
      ++upper;
    } else if (u >= u'a' && u <= u'z') {
      ++lower;
    } else if (u < 256) {
      ++other;
    } else {
      // "Ab1€" has four units and counts as two lower, two upper, one digit and one other, because
      // "€" adds to three counters. A letter such as "ä" lies below 256 and counts only as other.
      // A character outside the 16-bit range is two units and so counts twice.
      ++lower;
      ++upper;
      ++other;
    }
  }
  return lower >= minLower && upper >= minUpper && digits >= minDigits && other >= minSpecial;
}

// ---- Store -------------------------------------------------------------------

bool storeUserPassword(TMiniDB *store, int64_t userId, const std::string &password) {
  // Both values are made before either field is written, so a failure cannot leave a new code
  // beside an old hash.
  if (!store) return false;
  std::string hash, code;
  makePasswordHash(hash, password);
  newRandomCode(code, 30);
  if (hash.empty() || code.empty()) return false;
  store->setValue(userId, "pw", code);
  store->setValue(userId, "pw2", hash);
  return true;
}

bool upgradeUserPassword(TMiniDB *store, int64_t userId, const std::string &password) {
  if (!store || userId == 0) return false;
  int32_t token = 0;
  // A database that cannot be read now is left alone.
  if (!lockForChangeIfReadable(*store, token, nullptr)) return false;
  if (!store->lockRecordForEdit(userId, false, token, false)) return false;
  // Only when the record still holds the older form this password matched:
  // another workstation may have set a new password meanwhile.
  std::string pw2, pw;
  // Read again under the locks, because the values the caller checked may be outdated by now.
  store->getValue(pw2, userId, "pw2");
  store->getValue(pw, userId, "pw");
  bool ok = false;
  if (!isCurrentPasswordHash(pw2) && passwordMatchesStored(password, pw2, pw)) {
    store->beginUpdate();
    ok = storeUserPassword(store, userId, password);
    store->endUpdate();
  }
  // Also reached when nothing was rewritten, since the record lock has to be given back either
  // way. The record is saved before the database file is unlocked.
  store->saveAndUnlockRecord(userId);
  store->unlockDatabaseFile(token);
  return ok;
}

bool verifyUserPasswordIn(TMiniDB *store, int64_t userId, const std::string &password, bool upgrade) {
  std::string pw2, pw;
  if (store) {
    store->getValue(pw2, userId, "pw2");
    store->getValue(pw, userId, "pw");
  }
  if (!passwordMatchesStored(password, pw2, pw)) return false;
  // The form is tested here already so that a login with a current hash does not go through the
  // lock cycle.
  if (upgrade && store && userId != 0 && store->getRecordClass(userId) == 1 && !isCurrentPasswordHash(pw2) &&
      store->saveState == 0)
    upgradeUserPassword(store, userId, password);
  return true;
}

bool verifyUserPassword(int64_t userId, const std::string &password, bool upgrade) {
  // A read-only run (time travel, a read-only copy) checks but never writes.
  return verifyUserPasswordIn(DB, userId, password, upgrade && !readOnlyMode);
}

bool getPasswordPolicy(int32_t &minLength, int32_t &minLower, int32_t &minUpper, int32_t &minDigits,
                       int32_t &minSpecial) {
  minLength = minLower = minUpper = minDigits = minSpecial = 0;
  TMiniDB *db = DB;
  if (!db) return false;
  int64_t settings = db->getSettingsRecordId(false);
  // Without a settings record there are no requirements, so the zeros set above are a valid
  // answer.
  if (settings == 0) return true;
  auto read = [&](const char *key) {
    // A negative stored value is read as no requirement. setPasswordPolicy writes its values
    // unchecked, so this is where they are limited.
    int32_t v = db->getIntValue(settings, key);
    return v < 0 ? 0 : v;
  };
  minLength = read("PwLen");
  minLower = read("PwLow");
  minUpper = read("PwCap");
  minDigits = read("PwDig");
  minSpecial = read("PwSpc");
  return true;
}

bool setPasswordPolicy(int32_t minLength, int32_t minLower, int32_t minUpper, int32_t minDigits,
                       int32_t minSpecial) {
  TMiniDB *db = DB;
  if (!db) return false;
  int64_t settings = db->getSettingsRecordId(true);
  if (settings == 0) return false;
  db->setIntValue(settings, "PwLen", minLength);
  db->setIntValue(settings, "PwLow", minLower);
  db->setIntValue(settings, "PwCap", minUpper);
  db->setIntValue(settings, "PwDig", minDigits);
  db->setIntValue(settings, "PwSpc", minSpecial);
  return true;
}

void currentUserDisplayName(std::string &out) {
  out.clear();
  // The login name also stands in when no store is open, nobody is logged in or the field is
  // empty.
  if (DB && currentUserId != 0) DB->getValue(out, currentUserId, "nice");
  if (out.empty()) out = currentUserName;
}

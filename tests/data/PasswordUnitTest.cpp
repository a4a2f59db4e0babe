#include <openssl/sha.h>

#include <chrono>
#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/BuiltInKeys.h"
#include "base/HashUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"
#include "tests/support/TestSupport.h"

namespace {

std::string sha1Hex(const std::string &bytes) {
  TSha1Digest d{};
  sha1OfString(bytes, d);
  std::string hex;
  sha1DigestToHex(d, hex);
  return hex;
}

// Stored hashes of earlier versions depend on these exact salts and on the
// inserted letter; a change here locks every older user out.
TEST(OldPasswordHash, KeepsTheFormOfEarlierVersions) {
  struct Case {
    std::string password;
    std::string secondInput;
  } cases[] = {
      {"", "\xE2\x82\xAC" "k"},
      {"ab", "ab\xE2\x82\xAC" "k"},
      {"abc", "abDc\xE2\x82\xAC" "k"},                                 // 3 bytes: "D"
      {"0123456789abcdef", "01A23456789abcdef\xE2\x82\xAC" "k"},       // 16 bytes: "A"
      {"\xC3\xA4\xC3\xB6", "\xC3\xA4" "E\xC3\xB6\xE2\x82\xAC" "k"},  // bytes, not characters
  };
  for (const Case &c : cases) {
    std::string hash;
    hashPassword(hash, c.password);
    EXPECT_EQ(hash, sha1Hex("q7" + c.password + "#") + sha1Hex(c.secondInput)) << c.password;
  }
}

// The salts are read from the program's one place of built-in constants, so
// that an installation that set its own values there verifies with them.
TEST(OldPasswordHash, SaltsComeFromTheBuiltInConstants) {
  const TBuiltInKeys saved = builtInKeys();
  TBuiltInKeys other = saved;
  other.oldPasswordSaltA = "xy";
  other.oldPasswordSaltB = "!";
  other.oldPasswordSaltC = "\xC3\xA9z";
  setBuiltInKeys(other);
  std::string hash;
  hashPassword(hash, "abc");
  setBuiltInKeys(saved);
  EXPECT_EQ(hash, sha1Hex("xyabc!") + sha1Hex("abDc\xC3\xA9z"));
  hashPassword(hash, "abc");
  EXPECT_EQ(hash, sha1Hex("q7abc#") + sha1Hex("abDc\xE2\x82\xAC" "k"));
}

TEST(CurrentPasswordHash, IsPbkdf2Sha256) {
  // RFC 7914 vector (first 32 bytes of the 64-byte result).
  std::string hash;
  pbkdf2PasswordHash(hash, "passwd", "salt", 1);
  EXPECT_EQ(hash, "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  EXPECT_TRUE(isCurrentPasswordHash(hash));
  pbkdf2PasswordHash(hash, "passwd", "salt", kPasswordHashMinIterations);
  EXPECT_TRUE(passwordMatchesStored("passwd", hash, ""));
  EXPECT_FALSE(passwordMatchesStored("Passwd", hash, ""));
}

// An edited user record must not freeze every login check with a huge round
// count, nor make the check trivially cheap: only counts within a fixed range
// around the program's own are computed at all; outside it the check fails as
// a wrong password, with a status entry that says why.
TEST(CurrentPasswordHash, RoundsOutsideTheAcceptedRangeFailWithAStatusEntry) {
  const std::string digest = "$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc";
  for (int64_t rounds : {int64_t(1), int64_t(kPasswordHashMinIterations) - 1, int64_t(kPasswordHashMaxIterations) + 1,
                         int64_t(100000000), int64_t(999999999)}) {
    const std::string stored = kPasswordHashMark + std::to_string(rounds) + digest;
    const int32_t from = globalStatusList->count();
    EXPECT_FALSE(passwordMatchesStored("passwd", stored, "")) << rounds;  // the digest of 1 round is right
    ASSERT_EQ(globalStatusList->count(), from + 1) << rounds;
    EXPECT_NE(globalStatusList->get(from)->message.find(std::to_string(rounds) + " rounds"), std::string::npos)
        << globalStatusList->get(from)->message;
  }
  EXPECT_EQ(kPasswordHashMinIterations, 150000);
  EXPECT_EQ(kPasswordHashMaxIterations, 2400000);
}

TEST(CurrentPasswordHash, SaltIsPerHashAndTamperingFails) {
  std::string a, b;
  makePasswordHash(a, "geheim");
  makePasswordHash(b, "geheim");
  ASSERT_TRUE(isCurrentPasswordHash(a));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("pbkdf2-sha256$600000$", 0), 0u);
  EXPECT_TRUE(passwordMatchesStored("geheim", a, ""));
  std::string tampered = a;
  tampered.back() = tampered.back() == '0' ? '1' : '0';
  EXPECT_FALSE(passwordMatchesStored("geheim", tampered, ""));
}

TEST(CurrentPasswordHash, MalformedStoredValuesNeverMatch) {
  for (const char *stored : {"pbkdf2-sha256$", "pbkdf2-sha256$0$00$00", "pbkdf2-sha256$x$73616c74$55",
                             "pbkdf2-sha256$1$zz$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc",
                             "pbkdf2-sha256$1$73616c74$55ac", "pbkdf2-sha256$999999999999$73616c74$55",
                             "pbkdf2-sha256$1$$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"}) {
    EXPECT_FALSE(passwordMatchesStored("passwd", stored, "")) << stored;
    EXPECT_FALSE(passwordMatchesStored("", stored, "")) << stored;
  }
}

TEST(StoredPassword, OlderFormsAreStillAccepted) {
  std::string old;
  hashPassword(old, "Sommer24");
  EXPECT_TRUE(passwordMatchesStored("Sommer24", old, "whatever"));
  EXPECT_FALSE(passwordMatchesStored("sommer24", old, "Sommer24"));  // pw2 set: pw no longer matters
  EXPECT_TRUE(passwordMatchesStored("", "", ""));
  EXPECT_FALSE(passwordMatchesStored("x", "", ""));
  EXPECT_TRUE(passwordMatchesStored("sOMMER\xC3\xA4", "", "Sommer\xC3\x84"));  // case-free, also beyond ASCII
}

TEST(PasswordPolicy, CountsKindsOfCharacters) {
  struct Case {
    const char *password;
    bool meets;
  } cases[] = {
      {"abcdeF1!", true},
      {"abcdef12", false},  // no upper case, no other character
      {"Abc1!", false},     // too short
      {"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6\xD0\xB7" "1", true},  // Cyrillic counts for all three
      {"ABCDEFG1!", false},  // no lower case
  };
  for (const Case &c : cases) EXPECT_EQ(passwordMeetsPolicy(c.password, 8, 1, 1, 1, 1), c.meets) << c.password;
  EXPECT_TRUE(passwordMeetsPolicy("", 0, 0, 0, 0, 0));
  EXPECT_TRUE(passwordMeetsPolicy("\xC3\xA4\xC3\xB6", 2, 0, 0, 0, 2));  // Latin-1 letters are "other"
}

class PasswordStoreTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    db = std::make_unique<TMiniDB>();
    ASSERT_TRUE(db->openDatabase(tempDir.string() + "/", "Data", "Vaultra"));
    int32_t token = 0;
    ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
    db->beginUpdate();
    user = db->newRecord(1);
    db->setValue(user, "n", "anna");
    db->endUpdate();
    db->unlockDatabaseFile(token);
  }
  void TearDown() override {
    db.reset();
    VaultraTest::TearDown();
  }
  void setFields(const std::string &pw2, const std::string &pw) {
    int32_t token = 0;
    ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
    db->beginUpdate();
    db->setValue(user, "pw2", pw2);
    db->setValue(user, "pw", pw);
    db->endUpdate();
    db->unlockDatabaseFile(token);
  }
  std::string field(const std::string &key) {
    std::string v;
    db->getValue(v, user, key);
    return v;
  }
  std::unique_ptr<TMiniDB> db;
  int64_t user = 0;
};

TEST_F(PasswordStoreTest, OlderDigestIsReplacedAtTheNextSuccessfulLogin) {
  std::string old;
  hashPassword(old, "Sommer24");
  setFields(old, "R4nd0mC0de");
  EXPECT_FALSE(verifyUserPasswordIn(db.get(), user, "wrong", true));
  EXPECT_EQ(field("pw2"), old);  // a failed check changes nothing
  EXPECT_TRUE(verifyUserPasswordIn(db.get(), user, "Sommer24", true));
  EXPECT_TRUE(isCurrentPasswordHash(field("pw2")));
  EXPECT_TRUE(verifyUserPasswordIn(db.get(), user, "Sommer24", true));
  EXPECT_FALSE(verifyUserPasswordIn(db.get(), user, "sommer24", true));

  // The change reached the file: a second store on the folder sees it.
  TMiniDB other;
  ASSERT_TRUE(other.openDatabase(tempDir.string() + "/", "Data", "Vaultra"));
  std::string pw2;
  other.getValue(pw2, user, "pw2");
  EXPECT_TRUE(isCurrentPasswordHash(pw2));
}

TEST_F(PasswordStoreTest, OlderDigestStaysWhileTheDatabaseCannotBeRead) {
  std::string old;
  hashPassword(old, "Sommer24");
  setFields(old, "R4nd0mC0de");
  std::filesystem::rename(db->fileName, db->fileName + ".away");
  EXPECT_TRUE(verifyUserPasswordIn(db.get(), user, "Sommer24", true));  // the check itself still works
  EXPECT_EQ(field("pw2"), old);  // no rewrite on what could not be read again
  std::filesystem::rename(db->fileName + ".away", db->fileName);
}

TEST_F(PasswordStoreTest, ClearTextPasswordIsRemovedAtTheNextSuccessfulLogin) {
  setFields("", "Winter");
  EXPECT_TRUE(verifyUserPasswordIn(db.get(), user, "wINTER", true));
  EXPECT_NE(upperStr(field("pw")), "WINTER");
  EXPECT_TRUE(isCurrentPasswordHash(field("pw2")));
  // The hash was made from the password as typed.
  EXPECT_TRUE(verifyUserPasswordIn(db.get(), user, "wINTER", false));
  EXPECT_FALSE(verifyUserPasswordIn(db.get(), user, "Winter", false));
}

TEST_F(PasswordStoreTest, CheckWithoutUpgradeChangesNothingAndEmptyFieldsAcceptTheEmptyPassword) {
  setFields("", "");
  EXPECT_TRUE(verifyUserPasswordIn(db.get(), user, "", false));
  EXPECT_EQ(field("pw2"), "");
  EXPECT_FALSE(verifyUserPasswordIn(db.get(), user, "x", false));
  EXPECT_FALSE(verifyUserPasswordIn(db.get(), 999999, "x", true));  // not a user
}

TEST_F(PasswordStoreTest, StoreUserPasswordSetsCodeAndHash) {
  int32_t token = 0;
  ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
  db->beginUpdate();
  ASSERT_TRUE(storeUserPassword(db.get(), user, "Neu!2026"));
  db->endUpdate();
  db->unlockDatabaseFile(token);
  std::string pw = field("pw");
  EXPECT_GE(pw.size(), 23u);
  EXPECT_LE(pw.size(), 37u);
  EXPECT_TRUE(verifyUserPasswordIn(db.get(), user, "Neu!2026", false));
  EXPECT_FALSE(verifyUserPasswordIn(db.get(), user, pw, false));
}

TEST_F(PasswordStoreTest, PolicyIsReadAsZerosWithoutSettingsRecordAndStoredAsIntegers) {
  TMiniDB *saved = DB;
  DB = db.get();
  int32_t a = 9, b = 9, c = 9, d = 9, e = 9;
  EXPECT_TRUE(getPasswordPolicy(a, b, c, d, e));
  EXPECT_EQ(a + b + c + d + e, 0);
  int32_t token = 0;
  ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
  db->beginUpdate();
  EXPECT_TRUE(setPasswordPolicy(8, 1, 2, 3, 4));
  db->endUpdate();
  db->unlockDatabaseFile(token);
  EXPECT_TRUE(getPasswordPolicy(a, b, c, d, e));
  EXPECT_EQ(a, 8);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(e, 4);
  DB = nullptr;
  EXPECT_FALSE(getPasswordPolicy(a, b, c, d, e));
  EXPECT_EQ(a, 0);
  DB = saved;
}

TEST_F(PasswordStoreTest, DisplayNameFallsBackToTheLoginName) {
  TMiniDB *saved = DB;
  int64_t savedId = currentUserId;
  std::string savedName = currentUserName;
  DB = db.get();
  currentUserId = user;
  currentUserName = "anna";
  std::string name;
  currentUserDisplayName(name);
  EXPECT_EQ(name, "anna");
  int32_t token = 0;
  ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
  db->beginUpdate();
  db->setValue(user, "nice", "Anna Berger");
  db->endUpdate();
  db->unlockDatabaseFile(token);
  currentUserDisplayName(name);
  EXPECT_EQ(name, "Anna Berger");
  DB = saved;
  currentUserId = savedId;
  currentUserName = savedName;
}

}  // namespace

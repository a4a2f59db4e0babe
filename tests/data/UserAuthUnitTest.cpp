/*
 * Checks how user rights are decoded, enforced and granted at login. A rights set is an array of
 * small values that is stored encoded in a user record's "rg" field; setUserAuthsArray and
 * decodeUserRights turn the text back into values, and the global userAuth answers whether an
 * action is forbidden. Its answers also depend on currentUserId, readOnlyMode and the store's
 * saveState, which the tests set directly. Records are created through the fixture's change
 * helper, and refusals are checked by both the returned value and the messages collected in hooks.
 */
#include "data/UserAuthUnit.h"

#include "base/ValueCodingUnit.h"
#include "data/HistoryUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "platform/RtlDate.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Positions that are not listed stay 0, so valuesOf({2}) sets right 0 to 2 and leaves the others
// at 0. The list must not be longer than the array.
TUserAuthValues valuesOf(std::initializer_list<int32_t> first) {
  TUserAuthValues v{};
  size_t i = 0;
  for (int32_t x : first) v[i++] = x;
  return v;
}

// A fresh global store with a database in the test's folder, the journal
// pointed there, and rights, login and mode state reset.
class UserAuthUnitTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    env.localNow = encodeDateTime(2026, 5, 4, 10, 0, 0, 0);
    // Start-up has to come first, because DB and userAuth are used from here on.
    startUpUnitVT100();
    const std::filesystem::path folder = runDataFolder("vaultra-rights-");
    dataFolder = folder.string() + "/";
    ASSERT_TRUE(DB->openDatabase(dataFolder, "Data", "Vaultra"));
    setJournalFolder(dataFolder);
    setJournalBaseName("Log");
    journalUserRef.clear();
    readOnlyMode = false;
    currentUserId = 0;
    // Tests begin with nothing granted, so a right that is allowed later was given by the test or
    // by the code under test.
    userAuth->values.fill(rightNo);
  }
  void TearDown() override {
    currentUserId = 0;
    readOnlyMode = false;
    userAuth->values.fill(rightNo);
    finishUnitVT100();
    // This takes the journal off the test's folder, which the next test empties and uses again.
    setJournalFolder("");
    VaultraTest::TearDown();
  }

  // Runs a change through the store's cycle.
  template <typename F>
  void change(F body) {
    changeUnderFolderLock(*DB, body);
  }
  // Class 1 is a user. An empty rg leaves the field unwritten, which is how a test gets a user who
  // has had no rights assigned at all.
  int64_t addUser(const std::string &name, const std::string &rg) {
    int64_t id = 0;
    change([&] {
      id = DB->newNamedRecord(1, name, "");
      if (!rg.empty()) DB->setValue(id, "rg", rg);
    });
    return id;
  }
  int64_t addRecord(uint8_t recordClass, const std::string &name) {
    int64_t id = 0;
    change([&] { id = DB->newNamedRecord(recordClass, name, ""); });
    return id;
  }
  // The classes must be given in the same order as the ids: a user and a cabinet are linked with 1
  // and 8, a key and a cabinet with 4 and 8.
  void linkRecords(int64_t a, int64_t b, uint8_t classA, uint8_t classB) {
    change([&] { DB->link(a, b, classA, classB); });
  }
  std::string dataFolder;

  std::vector<std::string> journalLines() {
    TStringList lines;
    readActionJournalAllYears(0, 0, &lines);
    std::vector<std::string> out;
    // Only action lines count (emptied lines keep their place in a file).
    for (int32_t i = 0; i < lines.Count(); ++i)
      if (!journalLineValue(lines.Strings(i), "a").empty()) out.push_back(lines.Strings(i));
    return out;
  }
};

TEST_F(UserAuthUnitTest, DecodingReadsWhatIsSound) {
  // One byte holds the value of one right, in order. The lengths are passed explicitly because the
  // texts may contain a zero byte, which would otherwise end the string early.
  const struct {
    const char *what;
    std::string bytes;
    TUserAuthValues expected;
  } cases[] = {
      {"two rights", std::string("\x02\x02\x01\x00", 4), valuesOf({2, 2, 1, 0})},
      {"bytes above 3 read as 0", std::string("\x03\x04\xFF\x02", 4), valuesOf({3, 0, 0, 2})},
      {"the thirteenth value grants right 12", std::string(12, '\x01') + "\x02", valuesOf({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2})},
      {"a fourteenth byte is ignored", std::string(13, '\x02') + "\x03", valuesOf({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2})},
      {"missing bytes read as 0", std::string("\x02", 1), valuesOf({2})},
  };
  for (const auto &c : cases) {
    TUserAuthValues values;
    // 7 lies outside the valid range of 0 to 3, so a position the decoder failed to write would
    // show up in the comparison.
    values.fill(7);
    setUserAuthsArray(0, sealText(0, c.bytes, false), values);
    EXPECT_EQ(values, c.expected) << c.what;
  }
  EXPECT_TRUE(hooks.texts().empty());

  TUserAuthValues values;
  values.fill(7);
  setUserAuthsArray(0, "", values);
  EXPECT_EQ(values, TUserAuthValues{});
  EXPECT_TRUE(hooks.texts().empty());
}

TEST_F(UserAuthUnitTest, DamagedRightsTextGivesNoRightsAndAMessage) {
  std::string sealed = sealText(0, std::string("\x02\x02\x02", 3), false);
  std::string tampered = sealed;
  // The digit is swapped for one that is sure to differ: '0' becomes '1', and anything else
  // becomes '0'.
  tampered[9] = tampered[9] == '0' ? '1' : '0';
  // The damage takes several forms: one changed digit, text that is not hexadecimal, a single
  // digit, a cut-off text and raw bytes.
  for (const std::string &text : {tampered, std::string("XYZ"), std::string("0"), sealed.substr(0, 7),
                                  std::string("\x01\x02\xFF", 3)}) {
    hooks.entries.clear();
    TUserAuthValues values;
    // The array starts with every right granted, so a decoder that gave up without clearing it
    // would leave rights behind and fail the next check.
    values.fill(2);
    setUserAuthsArray(0, text, values);
    EXPECT_EQ(values, TUserAuthValues{}) << text;
    EXPECT_TRUE(hooks.saw("Error in setUserAuthsArray() / decrypt")) << text;
  }
}

TEST_F(UserAuthUnitTest, RandomRightsTextsNeverGiveValuesOutsideTheRange) {
  // The fixed seed makes the sequence the same in each run, so a failing text can be reproduced.
  // The unsigned arithmetic wraps around by definition.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  const std::string hex = "0123456789ABCDEF";
  // Odd rounds build hexadecimal digits and even rounds arbitrary bytes, and each third round
  // seals the result. Round 3 therefore seals digits and round 6 seals raw bytes.
  for (int round = 0; round < 300; ++round) {
    std::string text;
    size_t length = next() % 40;
    for (size_t i = 0; i < length; ++i)
      text += round % 2 ? hex[(next() >> 8) % 16] : static_cast<char>((next() >> 8) & 0xFF);
    // Half of them sealed properly: any bytes inside must still read as 0..3.
    if (round % 3 == 0) text = sealText(0, text, false);
    TUserAuthValues values;
    setUserAuthsArray(0, text, values);
    for (int32_t v : values) EXPECT_TRUE(v >= 0 && v <= 3) << text;
  }
}

TEST_F(UserAuthUnitTest, RightsRoundTripThroughTheStoredForm) {
  // The sample fills all 13 positions and uses each value from 0 to 3, so a lost position or a
  // narrowed value would be noticed.
  TUserAuthValues values = valuesOf({2, 3, 1, 0, 2, 3, 3, 1, 2, 0, 1, 2, 1});
  TUserAuthValues back;
  EXPECT_TRUE(decodeUserRights(encodeUserRights(values), back));
  EXPECT_EQ(back, values);
}

TEST_F(UserAuthUnitTest, TransferKindsAreGuardedByTheirRight) {
  // Several kinds share a right: 5 and 6 need right 7, while 1, 4 and 7 need right 8. Kinds 0, 8,
  // 9 and -1 lead to the fallback right 12, which setAll does not grant, so an unknown kind stays
  // refused.
  const int32_t expected[] = {12, 8, 5, 6, 8, 7, 7, 8, 12, 12};
  for (int32_t kind = 0; kind < 10; ++kind) EXPECT_EQ(rightIndexOfTransferKind(kind), expected[kind]) << kind;
  EXPECT_EQ(rightIndexOfTransferKind(-1), 12);
}

TEST_F(UserAuthUnitTest, SetAllNeverGrantsTheFallbackRight) {
  userAuth->setAll(rightYes);
  for (int32_t r = 0; r < 12; ++r) EXPECT_FALSE(userAuth->isForbidden(r)) << r;
  // setAll stops before index 12. Raising it along with the others would open up the transfer
  // kinds that have no right of their own.
  EXPECT_EQ(userAuth->values[12], rightNo);
  EXPECT_TRUE(userAuth->isForbidden(12));
  EXPECT_TRUE(hooks.texts().empty());
}

TEST_F(UserAuthUnitTest, RefusalMessagesByRight) {
  // Admin holds rights 0 to 4 with value 2, yet only the refusal for right 4 names him as somebody
  // to ask.
  int64_t admin = addUser("Admin", encodeUserRights(valuesOf({2, 2, 2, 2, 2})));
  (void)admin;
  userAuth->values.fill(rightNo);
  const struct {
    int32_t right;
    std::string message;
  } cases[] = {
      {0, "Sie haben keine Befugnis Änderungen durchzuführen."},
      {3, "Sie haben keine Befugnis Änderungen durchzuführen."},
      {4, "Sie haben keine Befugnis Änderungen durchzuführen.\r\rBitte wenden Sie sich an einen der folgenden "
          "Benutzer:\rAdmin"},
      {5, "Sie haben keine Berechtigung für diese Übergabe."},
      {8, "Sie haben keine Berechtigung für diese Übergabe."},
      {9, "Sie haben keine Befugnis Änderungen durchzuführen."},
      {10, "Sie haben keine Befugnis Änderungen durchzuführen."},
      {11, "Sie haben keine Berechtigung für Ausdrucke oder Exporte."},
  };
  for (const auto &c : cases) {
    hooks.entries.clear();
    EXPECT_TRUE(userAuth->isForbidden(c.right)) << c.right;
    ASSERT_EQ(hooks.texts().size(), 1u) << c.right;
    EXPECT_EQ(hooks.texts()[0], c.message) << c.right;
    hooks.entries.clear();
    // With true as the last argument the check gives the same answer but shows no message.
    EXPECT_TRUE(userAuth->isForbiddenForItem(c.right, 0, true)) << c.right;
    EXPECT_TRUE(hooks.texts().empty()) << c.right;
  }
  hooks.entries.clear();
  // The fallback right is refused without a message even in a check that is not quiet.
  EXPECT_TRUE(userAuth->isForbidden(12));
  EXPECT_TRUE(hooks.texts().empty());

  // Read-only mode refuses even granted rights, with the right's message.
  userAuth->setAll(rightYes);
  readOnlyMode = true;
  EXPECT_TRUE(userAuth->isForbidden(11));
  EXPECT_TRUE(hooks.saw("Ausdrucke oder Exporte"));
  EXPECT_TRUE(userAuth->isForbidden(6));
  EXPECT_TRUE(hooks.saw("diese Übergabe"));
}

TEST_F(UserAuthUnitTest, OwnCabinetsRight) {
  int64_t user = addUser("Anna", "");
  int64_t mine = addRecord(8, "Schrank A");
  int64_t other = addRecord(8, "Schrank B");
  int64_t keyInMine = addRecord(4, "S1");
  int64_t keyInOther = addRecord(4, "S2");
  int64_t keyNowhere = addRecord(4, "S3");
  // The links decide the outcome: Anna belongs to cabinet A, which holds S1. S2 is in cabinet B,
  // which is not hers, and S3 is in no cabinet.
  linkRecords(user, mine, 1, 8);
  linkRecords(keyInMine, mine, 4, 8);
  linkRecords(keyInOther, other, 4, 8);
  // The cabinets that count are those of the logged-in user, so the id has to be set before the
  // checks.
  currentUserId = user;
  userAuth->values[rightIssueKeys] = rightOwnCabinets;

  EXPECT_FALSE(userAuth->isForbiddenForItem(rightIssueKeys, 0, true));  // no item: allowed
  EXPECT_FALSE(userAuth->isForbiddenForItem(rightIssueKeys, keyInMine, true));
  EXPECT_TRUE(userAuth->isForbiddenForItem(rightIssueKeys, keyInOther, true));
  // A key without a cabinet is refused, since it cannot be in one of the user's own.
  EXPECT_TRUE(userAuth->isForbiddenForItem(rightIssueKeys, keyNowhere, true));
  EXPECT_TRUE(userAuth->isAllowedForCabinet(rightIssueKeys, mine));
  EXPECT_FALSE(userAuth->isAllowedForCabinet(rightIssueKeys, other));
  EXPECT_FALSE(userAuth->isAllowedForCabinet(rightTakeKeysBack, mine));  // value 1

  TItemList items;
  items.add(keyInMine);
  EXPECT_FALSE(userAuth->isForbiddenForItems(rightIssueKeys, &items));
  items.add(keyInOther);
  // One foreign key is enough to refuse the whole list, even though S1 alone was accepted just
  // before.
  EXPECT_TRUE(userAuth->isForbiddenForItems(rightIssueKeys, &items));
  EXPECT_EQ(hooks.texts().size(), 1u);  // one refusal shown, then it stopped
  // A missing list means there is nothing to refuse, whereas a missing item has no assigned
  // cabinet.
  EXPECT_FALSE(userAuth->isForbiddenForItems(rightIssueKeys, nullptr));
  EXPECT_FALSE(userAuth->hasAssignedCabinet(nullptr));
}

TEST_F(UserAuthUnitTest, StoreThatCannotSaveDecidesFirst) {
  userAuth->values.fill(rightNo);
  DB->saveState = 5;  // generated demo data
  // In this state rights 0 to 8 are allowed although their values say no, because the store state
  // is looked at before the values.
  for (int32_t r = 0; r < 9; ++r) EXPECT_FALSE(userAuth->isForbiddenForItem(r, 0, true)) << r;
  EXPECT_TRUE(hooks.texts().empty());
  EXPECT_TRUE(userAuth->isForbiddenForItem(9, 0, true));
  EXPECT_EQ(hooks.texts().size(), 1u);  // the state text, even in a quiet check

  hooks.entries.clear();
  // Here it works the other way round: everything is granted, yet rights 0 to 10 are refused with
  // one message each, 11 in total.
  DB->saveState = 1;
  userAuth->setAll(rightYes);
  for (int32_t r = 0; r < 11; ++r) EXPECT_TRUE(userAuth->isForbiddenForItem(r, 0, true)) << r;
  EXPECT_EQ(hooks.texts().size(), 11u);
  EXPECT_FALSE(userAuth->isForbiddenForItem(11, 0, true));  // judged by the value alone
  // The state is put back to 0 so that the shutdown in TearDown does not run with the altered one.
  DB->saveState = 0;
}

TEST_F(UserAuthUnitTest, UsersWithRightAreActiveUsersWithValueTwo) {
  // Right 4 is the fifth value. Anna and Dora hold 2 there; Bert's 3 does not count, Carl's text
  // cannot be decoded, and Emil is deactivated below.
  int64_t a = addUser("Anna", encodeUserRights(valuesOf({0, 0, 0, 0, 2})));
  addUser("Bert", encodeUserRights(valuesOf({0, 0, 0, 0, 3})));
  addUser("Carl", "garbage");
  int64_t d = addUser("Dora", encodeUserRights(valuesOf({0, 0, 0, 0, 2})));
  int64_t e = addUser("Emil", encodeUserRights(valuesOf({0, 0, 0, 0, 2})));
  change([&] { DB->deactivateRecord(e); });
  std::string names;
  getUsersWithRight(names, rightManageUsers);
  EXPECT_EQ(names, "Anna\rDora");
  // The call replaces the output text: "Anna\rDora" is gone afterwards, not extended.
  getUsersWithRight(names, rightChangeSettings);
  EXPECT_EQ(names, "");
  EXPECT_TRUE(hooks.texts().empty());  // another user's damaged text shows nothing here
  (void)a;
  (void)d;
}

TEST_F(UserAuthUnitTest, LoginGrantsUserManagementWhenNobodyHoldsItAndJournalsIt) {
  // Anna has 1 for rights 4 and 9, and Bert has 2 for right 9 only. At login nobody therefore
  // holds right 4, so Anna receives it, while her right 9 stays as stored.
  int64_t anna = addUser("Anna", encodeUserRights(valuesOf({2, 1, 1, 1, 1, 1, 1, 1, 1, 1})));
  addUser("Bert", encodeUserRights(valuesOf({0, 0, 0, 0, 1, 0, 0, 0, 0, 2})));
  // The list mixes separators and bad entries on purpose. Semicolon, comma and space divide it,
  // and "x", "-2" and "0" are dropped, which leaves 3, 5 and 7.
  change([&] { DB->setValue(anna, "cnvks", "3;5, x -2 0 ;7"); });
  change([&] { DB->setValue(anna, "cnvb", "12"); });
  currentUserId = anna;
  fillUserAuthAtLogin(userAuth, anna);
  EXPECT_EQ(userAuth->values[rightChangePersons], rightYes);
  EXPECT_EQ(userAuth->values[rightManageUsers], rightYes);   // nobody had it
  EXPECT_EQ(userAuth->values[rightChangeSettings], rightNo); // Bert has it
  ASSERT_EQ(userAuth->restrictedKeysystems->count(), 3);
  EXPECT_EQ(userAuth->restrictedKeysystems->get(0), 3);
  EXPECT_EQ(userAuth->restrictedKeysystems->get(1), 5);
  EXPECT_EQ(userAuth->restrictedKeysystems->get(2), 7);
  ASSERT_EQ(userAuth->restrictedBuildings->count(), 1);
  EXPECT_EQ(userAuth->restrictedBuildings->get(0), 12);

  std::vector<std::string> lines = journalLines();
  // One right was granted beyond the stored ones, so there is one line. Its remark names that
  // right, and its "o" value identifies the user.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(journalLineValue(lines[0], "a"), "Login");
  EXPECT_EQ(journalLineValue(lines[0], "r"), std::string(kSelfGrantedRightRemark) + "Benutzer + Benutzerrechte");
  TJournalItemRef ref;
  parseJournalItemKey(journalLineValue(lines[0], "o"), ref);
  EXPECT_EQ(ref.id, anna);
  EXPECT_EQ(ref.recordClass, 1);
  EXPECT_EQ(ref.name, "Anna");
}

TEST_F(UserAuthUnitTest, LoginWithoutRightsInUseGrantsAllAndJournalsNothing) {
  // The only user has no rights text, so rights count as not in use. Login then grants 0 to 11
  // without a journal line, unlike the single grants in the test above.
  int64_t anna = addUser("Anna", "");
  fillUserAuthAtLogin(userAuth, anna);
  for (int32_t r = 0; r < 12; ++r) EXPECT_EQ(userAuth->values[r], rightYes) << r;
  EXPECT_EQ(userAuth->values[12], rightNo);
  EXPECT_TRUE(journalLines().empty());
}

TEST_F(UserAuthUnitTest, LoginWithDamagedRightsStillKeepsManagementReachable) {
  int64_t anna = addUser("Anna", "00000000FFFF");
  fillUserAuthAtLogin(userAuth, anna);
  EXPECT_TRUE(hooks.saw("Error in setUserAuthsArray() / decrypt"));
  // The text cannot be decoded, so ordinary rights stay unset. User management and settings are
  // still granted because nobody holds them, and each grant writes its own line, hence two.
  EXPECT_EQ(userAuth->values[rightChangePersons], rightNotSet);
  EXPECT_EQ(userAuth->values[rightManageUsers], rightYes);
  EXPECT_EQ(userAuth->values[rightChangeSettings], rightYes);
  EXPECT_EQ(journalLines().size(), 2u);
}

}  // namespace

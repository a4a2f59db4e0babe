/*
 * Exercises the login logic by calling its functions directly: checking a name and password,
 * completing a login, automatic login by token or one-time file, the user list, the tenant grid
 * and the message passed at start. Except for the message test, the cases run on the global store
 * DB and on globals such as loggedIn, currentUserId and tenants, which the fixture resets.
 * checkLogin only gives a verdict; completeLogin then turns it into login state and a journal
 * line. takeAutoLogin has to run before checkLogin, because what it leaves behind is what lets an
 * empty password pass.
 */
#include "pages/FrameLoginUnit.h"

#include <filesystem>

#include "base/Base64Unit.h"
#include "base/ParamsUnit.h"
#include "base/SettingsUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/HistoryUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/Process.h"
#include "platform/RtlDate.h"
#include "tests/pages/LoginTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// The global store on a fresh database in the run's data folder, the
// action journal there, and the login state reset.
class FrameLoginTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    // A fixed clock, 4 May 2026 at 10:00, keeps results from depending on the day of the run.
    env.localNow = encodeDateTime(2026, 5, 4, 10, 0, 0, 0);
    startUpUnitVT100();
    const std::filesystem::path folder = runDataFolder("vaultra-login-");
    dataFolder = folder.string() + "/";
    // A failed assertion here skips the test body, but GoogleTest still runs TearDown, so the
    // cleanup there must cope with a half-finished SetUp.
    ASSERT_TRUE(DB->openDatabase(dataFolder, "Data", "Vaultra"));
    setJournalFolder(dataFolder);
    setJournalBaseName("Log");
    journalUserRef.clear();
    loggedIn = false;
    currentUserId = 0;
    currentUserName.clear();
    autoLoginToken.clear();
  }
  void TearDown() override {
    loggedIn = false;
    currentUserId = 0;
    currentUserName.clear();
    autoLoginToken.clear();
    tenants.clear();
    // currentTenant may point into tenants, as it does after chooseMandantRow, so it must not
    // outlive the clear above.
    currentTenant = nullptr;
    // A test may leave a callback here that captures its own locals by reference; kept any longer,
    // it would refer to a dead stack frame.
    onMandantChosen = nullptr;
    finishUnitVT100();
    setJournalFolder("");
    VaultraTest::TearDown();
  }
  // Creates a record of class 1, the class of users, and returns its id. The password is stored
  // within the same locked change, and only if it isn't empty, so addUser("Zora") leaves a user
  // with no password stored.
  int64_t addUser(const std::string &name, const std::string &password = "") {
    int64_t id = 0;
    changeUnderFolderLock(*DB, [&] {
      id = DB->newNamedRecord(1, name, "");
      if (!password.empty()) storeUserPassword(DB, id, password);
    });
    return id;
  }
  std::string dataFolder;
};

}  // namespace

TEST_F(FrameLoginTest, UserAndPasswordDecideAndOnlyTheFirstOfTwoEqualNamesIsTried) {
  const int64_t anna = addUser("Anna", "geheim");
  addUser("ANNA", "anders");
  const int64_t bert = addUser("Bert", "b-pass");
  // Names match without regard to case, passwords only with it, and blanks around either are
  // dropped. "ANNA" with "anders" is refused although a second record has exactly that pair: the
  // search stops at the first match, Anna, whose password is "geheim".
  struct Case {
    const char *name, *password;
    int64_t expected;  // 0: refused
  } cases[] = {
      {"Anna", "geheim", anna},  {"  anna ", " geheim ", anna}, {"ANNA", "anders", 0}, {"Anna", "Geheim", 0},
      {"Bert", "b-pass", bert},  {"Carl", "geheim", 0},          {"Bert", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password);
    const TLoginCheck check = checkLogin(DB, c.name, c.password);
    EXPECT_EQ(check.success, c.expected != 0);
    EXPECT_EQ(check.userId, c.expected);
  }
}

// A login is checked against the users as stored now, not as they stood
// when the login screen read the database: meanwhile another workstation
// may have made the first user or changed a password.
TEST_F(FrameLoginTest, TheUsersAsStoredNowDecideNotTheOnesReadBefore) {
  ASSERT_TRUE(checkLogin(DB, "whoever", "").success) << "no user yet";
  // A second store object on the same folder and name plays the other workstation. DB isn't told
  // of its changes, so checkLogin has to look at the stored data again to notice them.
  TMiniDB other;
  ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
  int64_t anna = 0;
  changeUnderFolderLock(other, [&] {
    anna = other.newNamedRecord(1, "Anna", "");
    storeUserPassword(&other, anna, "geheim");
  });
  EXPECT_FALSE(checkLogin(DB, "whoever", "").success) << "a user exists now";
  EXPECT_EQ(checkLogin(DB, "Anna", "geheim").userId, anna);

  // DB accepted "geheim" just before this change, so a password remembered from that check would
  // wrongly pass below.
  changeUnderFolderLock(other, [&] { storeUserPassword(&other, anna, "neu-2"); });
  EXPECT_FALSE(checkLogin(DB, "Anna", "geheim").success) << "the old password";
  EXPECT_EQ(checkLogin(DB, "Anna", "neu-2").userId, anna);
}

TEST_F(FrameLoginTest, DatabaseWithoutNamedUsersLetsAnyNameInAsNoName) {
  addUser("");  // a user without a name does not count
  const TLoginCheck check = checkLogin(DB, "whoever", "whatever");
  ASSERT_TRUE(check.success);
  // Id 0 also comes back from a refused login, so callers have to look at success and not at the
  // id.
  EXPECT_EQ(check.userId, 0);
  completeLogin(check, "whoever");
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(currentUserId, 0);
  const auto lines = loginJournalLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("i=0"), std::string::npos) << lines[0];
}

TEST_F(FrameLoginTest, SuccessfulLoginSetsTheStateAndWritesOneJournalLine) {
  const int64_t anna = addUser("Anna", "geheim");
  const TLoginCheck check = checkLogin(DB, "anna", "geheim");
  ASSERT_TRUE(check.success);
  // The name goes in as typed, "anna", but the state and the LastUser setting take the spelling of
  // the record, "Anna".
  completeLogin(check, "anna");
  EXPECT_EQ(currentUserId, anna);
  EXPECT_EQ(currentUserName, "Anna");
  EXPECT_FALSE(journalUserRef.empty());
  EXPECT_EQ(loginJournalLines().size(), 1u);
  std::string last;
  regReadStr(last, false, "LastUser");
  EXPECT_EQ(last, "Anna");
}

TEST_F(FrameLoginTest, FailureTextNamesTheUserManagers) {
  EXPECT_EQ(loginFailureText(), "Benutzername oder Passwort falsch.");
  TUserAuthValues rights{};
  // Every right is denied first, so the one granted below is the only reason for the name to
  // appear in the failure text.
  rights.fill(rightNo);
  rights[rightManageUsers] = rightYes;
  changeUnderFolderLock(*DB, [&] {
    const int64_t id = DB->newNamedRecord(1, "Chefin", "");
    DB->setValue(id, "rg", encodeUserRights(rights));
  });
  // With a user manager on record, the text gains a blank line, made of two carriage returns, and
  // that user's name.
  EXPECT_NE(loginFailureText().find("\r\r"), std::string::npos);
  EXPECT_NE(loginFailureText().find("Chefin"), std::string::npos);
}

TEST_F(FrameLoginTest, ShortTokenLogsInWithEmptyPasswordAndNothingElseDoes) {
  const int64_t anna = addUser("Anna", "geheim");
  std::string pw;
  DB->getValue(pw, anna, "pw");
  ASSERT_FALSE(pw.empty());
  // The short token is the id, a semicolon and the stored "pw" field sealed with that id. The
  // field is the stored form, not the password as typed.
  const std::string good = std::to_string(anna) + ";" + sealText(static_cast<uint32_t>(anna), pw, true);
  struct Case {
    const char *what;
    std::string value;
    bool accepted;
  } cases[] = {
      {"the token", good, true},
      {"a token sealed for another id", std::to_string(anna) + ";" + sealText(99, pw, true), false},
      {"a wrong code", std::to_string(anna) + ";" + sealText(static_cast<uint32_t>(anna), pw + "x", true), false},
      {"not a number", "x;" + sealText(static_cast<uint32_t>(anna), pw, true), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TPgmParams params({"autoLogin=" + c.value});
    const TAutoLogin a = takeAutoLogin(params, DB);
    EXPECT_TRUE(a.given);
    EXPECT_EQ(checkLogin(DB, "Anna", "").success, c.accepted);
  }
  // A short token leaves saving switched on, unlike a start with a full user record.
  EXPECT_EQ(DB->saveState, 0);
}

TEST_F(FrameLoginTest, UserRecordComesOnlyThroughTheOneTimeFile) {
  const int64_t anna = addUser("Anna", "geheim");
  std::string line;
  DB->getRecordLine(anna, line);
  // The long form leaves the second field empty and carries the whole record line, sealed with the
  // id, in the third.
  const std::string value =
      std::to_string(anna) + ";;" + sealText(static_cast<uint32_t>(anna), line, true);

  // On the command line the record is refused, and nothing changes.
  TAutoLogin plain = takeAutoLogin(TPgmParams({"autoLogin=" + value}), DB);
  EXPECT_TRUE(plain.failed);
  EXPECT_EQ(plain.userId, -1);
  EXPECT_EQ(DB->saveState, 0);

  // Through the one-time file it is taken, read once, and saving is off.
  std::string file;
  ASSERT_TRUE(writeOneTimeFile(value, file));
  TAutoLogin taken = takeAutoLogin(TPgmParams({"autoLoginFile=" + file}), DB);
  EXPECT_FALSE(taken.failed);
  EXPECT_EQ(taken.userId, anna);
  EXPECT_EQ(DB->saveState, 1);
  // writeOneTimeFile hands back the bare file name, so the folder has to be put in front to look
  // for it.
  EXPECT_FALSE(std::filesystem::exists(oneTimeFileFolder() + file));
  EXPECT_TRUE(checkLogin(DB, "Anna", "").success);

  // The same name again: the file is gone, the login fails.
  EXPECT_TRUE(takeAutoLogin(TPgmParams({"autoLoginFile=" + file}), DB).failed);
}

TEST_F(FrameLoginTest, RecordOfAUserUnknownHereIsMadeInMemoryAndABadSealEndsTheProgram) {
  const std::string line = "i=57,c=1,n=" + codeStoredValue(u"Gast");
  std::string file;
  ASSERT_TRUE(writeOneTimeFile("57;;" + sealText(57, line, true), file));
  const int32_t before = DB->lines->Count();
  TAutoLogin a = takeAutoLogin(TPgmParams({"autoLoginFile=" + file}), DB);
  // The test asks only for a positive id, since the record made here need not keep the 57 it came
  // with.
  ASSERT_GT(a.userId, 0);
  EXPECT_EQ(DB->getRecordClass(a.userId), 1);
  std::string name;
  DB->getName(name, a.userId);
  EXPECT_EQ(name, "Gast");
  EXPECT_EQ(DB->lines->Count(), before + 1);
  EXPECT_EQ(DB->saveState, 1);

  // The id says 57 but the seal was made with 58, so the record can't be opened.
  ASSERT_TRUE(writeOneTimeFile("57;;" + sealText(58, line, true), file));
  EXPECT_TRUE(takeAutoLogin(TPgmParams({"autoLoginFile=" + file}), DB).endProgram);
}

TEST_F(FrameLoginTest, UserListInIdOrderAndTheSelection) {
  const int64_t a = addUser("Zora");
  const int64_t b = addUser("");
  const int64_t c = addUser("Alf");
  std::vector<TLoginUserEntry> users;
  listLoginUsers(DB, users);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].id, a);
  // A user without a name is listed under the id as text.
  EXPECT_EQ(users[1].text, std::to_string(b));
  EXPECT_EQ(users[2].text, "Alf");
  // A known id wins over the name: c gives row 2 although "Zora" is row 0. With id 0 the name
  // decides, an unknown name falls back to row 0, and an empty list gives -1.
  EXPECT_EQ(selectLoginUser(users, c, "Zora"), 2);
  EXPECT_EQ(selectLoginUser(users, 0, "Zora"), 0);
  EXPECT_EQ(selectLoginUser(users, 0, "Alf"), 2);
  EXPECT_EQ(selectLoginUser(users, 0, "deleted user"), 0);
  EXPECT_EQ(selectLoginUser({}, 0, "Alf"), -1);
}

TEST_F(FrameLoginTest, TenantGridColumnsFollowTheHeadingAndChoosingChecksTheRow) {
  // Entry 0 is the heading and tenants start at 1. Grid rows keep the list's indexes, so rows[2]
  // is list[2].
  TMandantInfosArray list(3);
  list[1].name = "Nord";
  list[1].title = "Werk Nord";
  list[2].name = "Sued";
  list[2].title = "Werk Süd";
  TMandantGrid grid;
  buildMandantGrid(list, "", grid);
  EXPECT_EQ(grid.headings, (std::vector<std::string>{"ID", "Title"}));
  EXPECT_EQ(grid.rows[2], (std::vector<std::string>{"Sued", "Werk Süd"}));
  EXPECT_EQ(grid.selectedRow, -1);

  // With a heading filled in, its non-empty fields pick the columns: name and folder appear, and
  // the title, blank in the heading, is left out.
  list[0].name = "Name";
  list[0].dataFolder = "Ordner";
  std::string last;
  // The last choice is passed as a display line, which the grid compares with its rows to find the
  // selection, here row 2.
  mandantDisplayLine(last, &list[2]);
  buildMandantGrid(list, last, grid);
  EXPECT_EQ(grid.headings, (std::vector<std::string>{"Name", "Ordner"}));
  EXPECT_EQ(grid.selectedRow, 2);

  tenants = list;
  int chosen = 0;
  onMandantChosen = [&] { ++chosen; };
  // Row 0 is the heading and row 3 lies past the end of three entries; both are refused without
  // calling the callback, so chosen ends at 1.
  EXPECT_FALSE(chooseMandantRow(0));
  EXPECT_FALSE(chooseMandantRow(3));
  EXPECT_TRUE(chooseMandantRow(1));
  EXPECT_EQ(currentTenant, &tenants[1]);
  EXPECT_EQ(chosen, 1);
}

TEST_F(FrameLoginTest, PreparingAnswersByTheTenantListAndTheAutomaticStart) {
  tenants.clear();
  EXPECT_EQ(prepareLoginState(TPgmParams({"datapath=" + dataFolder})), 21);
  // Two entries mean the heading and a single tenant.
  tenants.resize(2);
  tenants[1].name = "Nord";
  EXPECT_EQ(prepareLoginState(TPgmParams({"datapath=" + dataFolder})), 9);
  EXPECT_EQ(prepareLoginState(TPgmParams({"datapath=" + dataFolder, "autoLogin=1;x", "autoImport=a.csv"})), 15);
  // Preparing only returns an answer; even with autoLogin given, nobody is logged in yet.
  EXPECT_FALSE(loggedIn);
}

TEST(HandedInMessageTest, OnlyBase64OfUtf8TextIsShown) {
  // Blanks are dropped around the parameter before decoding and around the text after it. Whatever
  // can't be decoded, or is blank, gives an empty string.
  const struct {
    std::string param;
    std::string shown;
  } cases[] = {
      {"ShowMsg=" + encodeBase64("  Installiert: Vaultra 2026-05 \r\n"), "Installiert: Vaultra 2026-05"},
      {"ShowMsg= " + encodeBase64("Schlüssel") + " ", "Schlüssel"},
      {"ShowMsg=" + encodeBase64("<b>fett</b>"), "<b>fett</b>"},  // shown as it stands, as plain text
      {"ShowMsg=" + encodeBase64("   "), ""},
      {"ShowMsg=" + encodeBase64("\xff\xfe"), ""},  // no UTF-8
      {"ShowMsg=nicht*base64", ""},
      {"ShowMsg=", ""},
      {"window=small", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(handedInMessage(TPgmParams({c.param})), c.shown) << c.param;
}

// Time travel to a month copy taken before any user existed: the user's
// record comes with the start, is made in the copy, and the user is logged
// in with it, without a password typed.
TEST_F(FrameLoginTest, TimeTravelToACopyFromBeforeAnyUserLogsTheUserIn) {
  changeUnderFolderLock(*DB, [&] { DB->newNamedRecord(4, "Haupt", ""); });
  const int64_t anna = addUser("Anna", "geheim");
  std::string line;
  // The record line has to be read now, because DB is about to be opened on the copy, where Anna
  // doesn't exist.
  DB->getRecordLine(anna, line);
  const std::string copyFolder = runDataFolder("vaultra-login-copy-").string() + "/";
  ASSERT_TRUE(DB->openDatabase(copyFolder, "Copy", "Vaultra"));
  changeUnderFolderLock(*DB, [&] { DB->newNamedRecord(4, "Haupt", ""); });
  DB->saveState = 4;  // the time-travel instance's read-only store
  std::vector<TLoginUserEntry> users;
  listLoginUsers(DB, users);
  // The copy does hold the class 4 record "Haupt", so an empty list also shows that only users are
  // listed.
  ASSERT_TRUE(users.empty());

  std::string file;
  ASSERT_TRUE(writeOneTimeFile(std::to_string(anna) + ";;" + sealText(static_cast<uint32_t>(anna), line, true), file));
  const TAutoLogin automatic = takeAutoLogin(TPgmParams({"autoLoginFile=" + file}), DB);
  ASSERT_FALSE(automatic.failed);
  ASSERT_GT(automatic.userId, 0);
  listLoginUsers(DB, users);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].text, "Anna");
  const TLoginCheck check = checkLogin(DB, "Anna", "");
  EXPECT_TRUE(check.success);
  // Compared with the id from the automatic login and not with anna, since the record was made
  // anew in the copy.
  EXPECT_EQ(check.userId, automatic.userId);
  // The state 4 set above must survive; a start from state 0 would have ended at 1.
  EXPECT_EQ(DB->saveState, 4);
}

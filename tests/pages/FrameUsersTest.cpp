// The users page without a window: passwords under a policy, a user without
// the right for users editing his own entry and another's, the last holder
// of that right, the rights dialog obeyed at the next login, and deleting
// the logged-in user.

#include "base/BasicsUnit.h"
#include "data/PasswordUnit.h"
#include "pages/FrameLoginUnit.h"
#include "platform/Files.h"
#include "pages/FrameUsersUnit.h"
#include "tests/pages/PagesTestSupport.h"
#include "tools/AuthorisationsFormUnit.h"

namespace {

class TTestUsers : public TFrameUsersCore {
 public:
  TTestListing list;
  TUserInput input;
  bool editable = false;
  TTestUsers() { list.setKinds(1, 0); }

 protected:
  TListingCore *listing() override { return &list; }
  TUserInput readInput() const override {
    TUserInput out = input;
    out.passwordsEditable = editable;
    return out;
  }
  void showInput(const TUserInput &shown) override {
    input = shown;
    input.password1 = input.password2 = "";
  }
  void setPasswordFields(const std::string &text) override { input.password1 = input.password2 = text; }
  void setViewEditable(bool editing, bool) override { editable = editing; }
  void selectInList(int64_t) override {}
  bool commandButtonUsable(char) const override { return true; }
};

}  // namespace

class UsersPageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    setJournalFolder(dataFolder);
    page = std::make_unique<TTestUsers>();
    setPageFrame(tabUsers, page.get());
    admin = currentUserId;
  }
  void TearDown() override {
    page.reset();
    selectedUserId = 0;
    usersEditState = 0;
    PagesTest::TearDown();
  }
  int64_t newUser(const std::string &name, const std::string &password) {
    page->UserNewBtnClick();
    page->input.name = name;
    if (!password.empty()) page->input.password1 = page->input.password2 = password;
    page->UserSaveBtnClick();
    return usersEditState == 0 ? selectedUserId : 0;
  }
  std::unique_ptr<TTestUsers> page;
  int64_t admin = 0;
};

TEST_F(UsersPageTest, PasswordsUnderAPolicyOfLength8) {
  ASSERT_TRUE(setPasswordPolicy(8, 0, 0, 0, 0));
  DB->flushCacheAndSaveDB();
  struct Case {
    const char *password1, *password2;
    int32_t refusal;
  };
  for (const Case &c : std::vector<Case>{{"kurz", "kurz", 266},
                                         {"lang genug ", "lang genug ", 266},  // a trailing blank
                                         {"langgenug", "langGenug", 3},
                                         {"langgenug", "langgenug", 0}}) {
    TUserInput input;
    input.passwordsEditable = true;
    input.password1 = c.password1;
    input.password2 = c.password2;
    bool store = false;
    std::string password;
    EXPECT_EQ(checkPasswordInput(input, false, store, password), c.refusal) << c.password1;
  }
  // A new user whose fields were left alone would log in with an empty
  // password: refused by the policy, and no record is made.
  EXPECT_EQ(newUser("Cora", ""), 0);
  EXPECT_TRUE(hooks.saw(getPhraseByIDCR(266)));
  EXPECT_EQ(DB->findByName("Cora", 1, 0), 0);
  page->UserCancelBtnClick();
  const int64_t dora = newUser("Dora", "geheim123");
  ASSERT_NE(dora, 0);
  EXPECT_TRUE(verifyUserPassword(dora, "geheim123", false));
  // Editing without touching the fields keeps the password.
  page->showUser(dora);
  ASSERT_TRUE(page->startEditUser());
  page->input.remark = "Lager";
  page->UserSaveBtnClick();
  EXPECT_TRUE(verifyUserPassword(dora, "geheim123", false));
  EXPECT_EQ(heldCount(dora), 0);
  EXPECT_EQ(journalActions(1, dora), (std::vector<std::string>{"New"}));
}

TEST_F(UsersPageTest, WithoutTheRightForUsersOnlyTheOwnEntry) {
  const int64_t other = make(1, {{"n", "Bert"}});
  userAuth->values[rightManageUsers] = rightNo;
  page->showUser(other);
  EXPECT_FALSE(page->startEditUser());
  EXPECT_EQ(heldCount(other), 0);
  page->UserNewBtnClick();
  EXPECT_EQ(usersEditState, 0);

  page->showUser(admin);
  ASSERT_TRUE(page->startEditUser());
  page->input.name = "Anna-Maria";
  page->pendingRights = encodeUserRights(TUserAuthValues{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  page->pendingRightsChanged = true;  // not his to give
  page->UserSaveBtnClick();
  std::string name, rg;
  DB->getValue(name, admin, "n");
  DB->getValue(rg, admin, "rg");
  EXPECT_EQ(name, "Anna-Maria");
  EXPECT_EQ(rg, "");
  EXPECT_EQ(currentUserName, "Anna-Maria");
  EXPECT_EQ(journalActions(1, admin), (std::vector<std::string>{"Ren"}));
}

// OK in the rights dialog writes nothing, whether it was opened while the
// user was shown or after "Ändern": the page is left editing, "Speichern"
// writes the rights and "Abbruch" drops them.
TEST_F(UsersPageTest, TheRightsGoWithTheUsersSaveOnEveryWayIntoTheDialog) {
  const int64_t bert = make(1, {{"n", "Bert"}});
  // The rights dialog, as the person answers it: Bert gets no right at all.
  setAuthorisationsDialog([](TAuthorisationsState &state) {
    state.choices.fill(rightNo);
    return true;
  });
  const auto storedRights = [&] {
    std::string rg;
    DB->getValue(rg, bert, "rg");
    return rg;
  };
  for (const bool fromEditing : {false, true}) {
    for (const bool saved : {false, true}) {
      SCOPED_TRACE(std::string(fromEditing ? "after Ändern" : "while shown") + (saved ? ", saved" : ", cancelled"));
      DB->deleteValue(bert, "rg");
      DB->flushCacheAndSaveDB();
      page->showUser(bert);
      if (fromEditing) ASSERT_TRUE(page->startEditUser());
      page->AuthorisationsBtnClick();
      EXPECT_EQ(usersEditState, 1) << "the page left editing";
      EXPECT_TRUE(page->pendingRightsChanged);
      EXPECT_EQ(storedRights(), "") << "the dialog's OK wrote the rights";
      EXPECT_EQ(page->editLockCount(), 1);
      if (saved)
        page->UserSaveBtnClick();
      else
        page->UserCancelBtnClick();
      EXPECT_EQ(usersEditState, 0);
      EXPECT_EQ(page->editLockCount(), 0);
      EXPECT_EQ(heldCount(bert), 0);
      TUserAuth bertsLogin;
      fillUserAuthAtLogin(&bertsLogin, bert);
      EXPECT_EQ(bertsLogin.values[rightChangeBuildings], saved ? rightNo : rightYes);
    }
  }
  setAuthorisationsDialog(nullptr);
}

TEST_F(UsersPageTest, LastRightForUsersAndTheNextLogin) {
  const int64_t bert = make(1, {{"n", "Bert"}});
  // The rights dialog, as the person answers it: Bert gets no right at all.
  setAuthorisationsDialog([](TAuthorisationsState &state) {
    state.choices.fill(rightNo);
    return true;
  });
  page->showUser(bert);
  page->AuthorisationsBtnClick();
  page->UserSaveBtnClick();
  EXPECT_EQ(usersEditState, 0);
  TUserAuth bertsLogin;
  fillUserAuthAtLogin(&bertsLogin, bert);
  EXPECT_EQ(bertsLogin.values[rightChangeBuildings], rightNo);

  // Anna takes right 4 away from herself, the last one who had it.
  page->showUser(admin);
  page->AuthorisationsBtnClick();
  hooks.entries.clear();
  page->UserSaveBtnClick();
  EXPECT_TRUE(hooks.saw(frameUsersPhrase(5)));
  EXPECT_TRUE(hooks.saw(frameUsersPhrase(7)));
  EXPECT_EQ(userAuth->values[rightManageUsers], rightYes);
  setAuthorisationsDialog(nullptr);
}

// A user another workstation changed after this one showed him is shown as
// saved when he is chosen again in the list; while editing, the list's
// choice changes nothing.
TEST_F(UsersPageTest, AUserChosenAgainShowsWhatAnotherWorkstationSaved) {
  const int64_t bert = make(1, {{"n", "Bert"}, {"r", "alt"}});
  page->UserListClick(bert);
  EXPECT_EQ(page->input.remark, "alt");
  changeFromOtherWorkstation([&](TMiniDB &other) {
    ASSERT_TRUE(other.lockRecordForEdit(bert, false, -1, false));
    other.setValue(bert, "r", "neu");
    other.saveAndUnlockRecord(bert);
  });
  page->UserListClick(bert);
  EXPECT_EQ(page->input.remark, "neu");
  ASSERT_TRUE(page->startEditUser());
  page->input.remark = "getippt";
  page->UserListClick(admin);
  EXPECT_EQ(selectedUserId, bert);
  EXPECT_EQ(page->input.remark, "getippt");
  page->UserCancelBtnClick();
}

TEST_F(UsersPageTest, TheLoggedInUserCannotDeleteHimself) {
  hooks.answers.push_back(mrYes);
  page->showUser(admin);
  page->UserKillBtnClick();
  EXPECT_TRUE(DB->isActive(admin));
  const int64_t bert = make(1, {{"n", "Bert"}});
  page->showUser(bert);
  hooks.answers.push_back(mrYes);
  page->UserKillBtnClick();
  EXPECT_FALSE(DB->isActive(bert));
  EXPECT_EQ(journalActions(1, bert), (std::vector<std::string>{"Del"}));
  EXPECT_EQ(heldCount(bert), 0);
}

// A deletion whose save does not reach the file waits in memory: the user
// stays locked until the save that writes the deletion, and is free then;
// that save, not the failed one, writes its "Del" line, once.
TEST_F(UsersPageTest, ADeletionThatDidNotReachTheFileLocksTheUserUntilWritten) {
  const int64_t bert = make(1, {{"n", "Bert"}});
  page->showUser(bert);
  hooks.answers.push_back(mrYes);
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  page->UserKillBtnClick();
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  EXPECT_FALSE(DB->isActive(bert));
  EXPECT_EQ(heldCount(bert), 1) << "free while its deletion waits for a save";
  EXPECT_TRUE(journalActions(1, bert).empty()) << "a deletion journalled that no file holds";
  DB->flushCacheAndSaveDB();
  ASSERT_FALSE(DB->hasUnsavedChanges());
  EXPECT_EQ(heldCount(bert), 0) << "still locked after the save that wrote the deletion";
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(journalActions(1, bert), (std::vector<std::string>{"Del"}));
  TMiniDB other;
  ASSERT_TRUE(other.openFile(DB->fileName, "Test"));
  EXPECT_FALSE(other.isActive(bert));
}

// A save whose file write fails leaves the page editing with what was
// entered, gives the record's edit lock back and writes no journal line
// claiming it; the next save, once the folder takes writes again, saves the
// user and journals it as new, once.
TEST_F(UsersPageTest, ASaveThatDidNotReachTheFileKeepsEditingAndClaimsNothing) {
  page->UserNewBtnClick();
  page->input.name = "Nora";
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  hooks.entries.clear();
  page->UserSaveBtnClick();
  fsSetFaultPlan(nullptr);
  const int64_t nora = selectedUserId;
  ASSERT_NE(nora, 0);
  EXPECT_EQ(plan.hits, 1);
  EXPECT_EQ(hooks.texts("message").size(), 1u);
  EXPECT_TRUE(hooks.saw("Die \u00c4nderungen wurden nicht gespeichert."));
  EXPECT_NE(usersEditState, 0);
  EXPECT_TRUE(page->editable);
  EXPECT_EQ(page->input.name, "Nora");
  // The record stays locked while its change waits for a save.
  EXPECT_EQ(heldCount(nora), 1);
  EXPECT_TRUE(journalActions(1, nora).empty());

  page->UserSaveBtnClick();
  EXPECT_EQ(usersEditState, 0);
  EXPECT_EQ(heldCount(nora), 0);
  EXPECT_EQ(selectedUserId, nora);
  EXPECT_EQ(journalActions(1, nora), (std::vector<std::string>{"New"}));
  auto other = std::make_unique<TMiniDB>();
  ASSERT_TRUE(other->openFile(DB->fileName, "Test"));
  EXPECT_EQ(other->findByName("Nora", 1, 0), nora);
  EXPECT_EQ(other->findByName("Nora", 1, nora), 0);  // one user, not two
}

// A rename whose save did not reach the file is journalled by the save that
// writes it, from the name the file held.
TEST_F(UsersPageTest, ARenameThatDidNotReachTheFileIsJournalledWhenSaved) {
  const int64_t bert = make(1, {{"n", "Bert"}});
  page->showUser(bert);
  ASSERT_TRUE(page->startEditUser());
  page->input.name = "Berta";
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  page->UserSaveBtnClick();
  fsSetFaultPlan(nullptr);
  ASSERT_GE(plan.hits, 1);
  EXPECT_NE(usersEditState, 0);
  EXPECT_TRUE(journalActions(1, bert).empty());

  page->UserSaveBtnClick();
  EXPECT_EQ(usersEditState, 0);
  EXPECT_EQ(journalActions(1, bert), (std::vector<std::string>{"Ren"}));
  EXPECT_EQ(journalValues(1, bert, "oldName"), (std::vector<std::string>{"Bert"}));
}

// Generated demo data is never saved, by design: a save there of an input
// begun before it ends the edit as any save does; no new input begins
// among the demo records.
TEST_F(UsersPageTest, ASaveInGeneratedDemoDataEndsTheEdit) {
  const int64_t bert = make(1, {{"n", "Bert"}});
  page->showUser(bert);
  ASSERT_TRUE(page->startEditUser());
  ASSERT_TRUE(DB->beginGeneratedDemoData());
  DB->markDemoDataMade();
  page->input.name = "Berta";
  page->UserSaveBtnClick();
  EXPECT_EQ(usersEditState, 0);
  EXPECT_EQ(heldCount(bert), 0);
  EXPECT_FALSE(page->startEditUser());
  EXPECT_EQ(usersEditState, 0);
  DB->endGeneratedDemoData();
}

// A user without the right for users changes his own password, first to one
// with umlauts, then to a very long one. Each time only the new password
// logs in (trimmed as typed); the old one, a wrong one, an empty one and the
// new one in another letter case do not. The password is kept nowhere in
// the clear: not in the user record and not in the action journal.
// A user another workstation changed after the page showed it: the edit
// starts from the stored values, so that its save keeps that change.
TEST_F(UsersPageTest, AnEditStartsFromWhatAnotherWorkstationSavedMeanwhile) {
  const int64_t bert = newUser("Bert", "");
  ASSERT_NE(bert, 0);
  TMiniDB other;
  ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
  int32_t token = 0;
  ASSERT_TRUE(other.lockDatabaseFile(nullptr, token));
  other.reloadDB();
  other.beginUpdate();
  other.setValue(bert, "r", "Hausmeister");
  other.endUpdate();
  other.unlockDatabaseFile(token);

  ASSERT_TRUE(page->startEditUser());
  EXPECT_EQ(page->input.remark, "Hausmeister");
  page->input.nice = "B.";
  page->UserSaveBtnClick();
  EXPECT_EQ(usersEditState, 0);
  std::string remark;
  DB->reloadDB();
  DB->getValue(remark, bert, "r");
  EXPECT_EQ(remark, "Hausmeister");
}

TEST_F(UsersPageTest, OwnPasswordChangeLogsInOnlyWithTheNewOneAndIsStoredNowhereInTheClear) {
  userAuth->values[rightManageUsers] = rightNo;
  const std::string umlauts = "Schl\u00fcssel-\u00c4rger-\u00df42";
  const std::string longOne = std::string(120, 'x') + "\u00e4\u00f6\u00fc!";
  std::string previous;
  for (const std::string &password : {umlauts, longOne}) {
    SCOPED_TRACE(password);
    page->showUser(admin);
    ASSERT_TRUE(page->startEditUser());
    page->input.password1 = page->input.password2 = password;
    page->UserSaveBtnClick();
    ASSERT_EQ(usersEditState, 0);
    EXPECT_EQ(heldCount(admin), 0);

    const struct {
      std::string typed;
      bool in;
    } attempts[] = {{password, true},       {"  " + password + " ", true}, {upperStr(password), false},
                    {password + "x", false}, {"", false},                   {previous, false}};
    for (const auto &attempt : attempts) {
      const TLoginCheck check = checkLogin(DB, " anna ", attempt.typed);
      EXPECT_EQ(check.success, attempt.in) << "typed: " << attempt.typed;
      EXPECT_EQ(check.userId, attempt.in ? admin : 0) << "typed: " << attempt.typed;
    }
    previous = password;
  }

  // Neither the record (as this workstation and as a fresh one read it) nor
  // any line of the action journal holds it.
  TStringList journal;
  readActionJournalAllYears(0, 0, &journal);
  TMiniDB fresh;
  ASSERT_TRUE(fresh.openFile(DB->fileName, "Test"));
  std::string here, there;
  ASSERT_TRUE(DB->getRecordText(admin, true, here));
  ASSERT_TRUE(fresh.getRecordText(admin, true, there));
  for (const std::string &password : {umlauts, longOne}) {
    EXPECT_EQ(here.find(password), std::string::npos) << here;
    EXPECT_EQ(there.find(password), std::string::npos) << there;
    for (int32_t i = 0; i < journal.Count(); ++i)
      EXPECT_EQ(journal.Strings(i).find(password), std::string::npos) << journal.Strings(i);
  }
}

// The same save failing, then Cancel while saving still fails: the page
// leaves the user, whose lock goes with the later save that writes the new
// user, not only when the data folder is closed.
TEST_F(UsersPageTest, CancelAfterAFailedSaveFreesTheRecordWithTheSaveThatWritesIt) {
  page->UserNewBtnClick();
  page->input.name = "Nora";
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  page->UserSaveBtnClick();
  const int64_t nora = selectedUserId;
  page->UserCancelBtnClick();
  fsSetFaultPlan(nullptr);
  ASSERT_NE(nora, 0);
  EXPECT_EQ(usersEditState, 0);
  EXPECT_EQ(page->editLockCount(), 0);
  EXPECT_EQ(heldCount(nora), 1) << "free while its change waits for a save";
  DB->flushCacheAndSaveDB();
  EXPECT_FALSE(DB->hasUnsavedChanges());
  EXPECT_EQ(heldCount(nora), 0) << "still locked after the save that wrote the change";
}

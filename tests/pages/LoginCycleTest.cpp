// The login cycle without a window: the login screen, opening the tenant's
// database, the login page's check, the steps after login and the logout,
// on a fresh data folder with stand-ins for the main window and the pages.

#include <array>
#include <filesystem>
#include <map>

#include "base/Base32TimeUnit.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/StockCountUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ImportCommon.h"
#include "pages/FrameLoginUnit.h"
#include "platform/Process.h"
#include "platform/RtlDate.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/MainWindowUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "tools/ExtraDbLinkUnit.h"
#include "tests/pages/LoginTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The tab row: visibility and the active tab.
class TStubTabs : public TPageControlAccess {
 public:
  std::array<bool, kPageCount> visible{};
  int32_t active = -1;
  int32_t previous = -1;
  bool enabled = false;
  int32_t activeTab() const override { return active; }
  bool isTabVisible(int32_t tab) const override { return visible[size_t(tab)]; }
  void setTabVisible(int32_t tab, bool on) override { visible[size_t(tab)] = on; }
  void setTabCaption(int32_t, const std::string &) override {}
  void setEnabled(bool on) override { enabled = on; }
  int32_t previousTab() const override { return previous; }
};

class TStubWindow : public TMainWindowAccess {
 public:
  std::string caption;
  bool menuAttached = false;
  int framesClosed = 0;
  void hideFrameUnlessLogin() override {}
  void setMainMenuAttached(bool attached) override { menuAttached = attached; }
  void applyModeColour() override {}
  void setWindowCaption(const std::string &text) override { caption = text; }
  bool closeAllWindowFrames(bool) override {
    ++framesClosed;
    return true;
  }
  void closeOpenFileDialog() override {}
  void setPreviousTab(int32_t) override {}
  void focusLoginField() override {}
  void setMainWindowVisible(bool) override {}
  void setLeftColorImageVisible(bool) override {}
  bool pageBuildable(int32_t) const override { return false; }
  bool pageShown() const override { return true; }
  void closeMainWindow() override {}
  void showHelpPage(const std::string &) override {}
  void beginWait() override {}
  void endWait() override {}
};

class TStubShell : public TShellWindow {
 public:
  int terminated = 0;
  void terminateApplication() override { ++terminated; }
};

// The login page: the real rules, the user's typing given by the test.
class TStubLoginPage : public TFrameLoginPage {
 public:
  int prepared = 0;
  TAutoLogin automatic;
  int32_t prepareLogin() override {
    ++prepared;
    return prepareLoginState(getPgmParams());
  }
  void afterDatabaseOpen() override {
    automatic = takeAutoLogin(getPgmParams(), DB);
    if (automatic.userId > 0) login("", "");
  }
  void MandantGridDblClick() override {}
  void releaseLists() override {}
  bool mandantPanelVisible() const override { return false; }
  // LoginOkBtnClick: the typed name (the automatic user's when empty).
  bool login(std::string name, const std::string &password) {
    if (name.empty() && automatic.userId > 0) DB->getName(name, automatic.userId);
    const TLoginCheck check = checkLogin(DB, name, password);
    if (!check.success) return false;
    completeLogin(check, name);
    if (afterLogin) afterLogin();
    return true;
  }
};

// A record page that is editing until its cancel button is pressed.
class TStubRecordPage : public TFrameMotherPage {
 public:
  int32_t state = 0;
  int cancels = 0;
  int32_t editState() const override { return state; }
  int64_t currentId() const override { return 0; }
  void clearEditor() override {}
  bool selectItem(int64_t) override { return false; }
  void showItem(int64_t) override {}
  void refreshList() override {}
  void applyLanguage() override {}
  void leaveEditMode() override { state = 0; }
  void printItem(bool) override {}
  bool execCommandLetter(char) override { return false; }
  void CancelBtnClick() override {
    ++cancels;
    state = 0;
  }
};

class LoginCycleTest : public VaultraTest {
 protected:
  // The tenant list's row of the sandbox copy (the last one listed), -1 without.
  static int32_t sandboxRow() {
    int32_t row = -1;
    for (size_t i = 1; i < tenants.size(); ++i)
      if (tenants[i].isSandbox) row = int32_t(i);
    return row;
  }
  void SetUp() override {
    VaultraTest::SetUp();
    env.localNow = encodeDateTime(2026, 5, 4, 10, 0, 0, 0);
    state.begin("vaultra-cycle-");
    data = state.data;
    pageControl = &tabs;
    mainWindowAccess = &window;
    previousShell = setShellWindow(&shell);
    FrameLogin = &loginPage;
    TPageHooks hooks;
    hooks.showPage = [this](int32_t tab, bool makeVisible) {
      if (!tabs.visible[size_t(tab)] && !makeVisible) return;
      tabs.visible[size_t(tab)] = true;
      tabs.active = tab;
    };
    installPageHooks(hooks);
    loginPage.afterLogin = afterLogin;
    readOnlyMode = false;
    timeTravelActive = false;
    sandboxActive = false;
    sandboxCreatedThisRun = false;
    loggedIn = false;
    currentUserId = 0;
  }
  void TearDown() override {
    installPageHooks(TPageHooks());
    forgetPageFrame(&loginPage);
    forgetPageFrame(&doorsPage);
    pageControl = nullptr;
    mainWindowAccess = nullptr;
    setShellWindow(previousShell);
    if (DB && DB->isOpen) {
      DB->saveState = 1;
      DB->closeDatabase();
    }
    if (TLogFilesList *files = actionJournal().files()) files->setWriteEnabled(true);
    readOnlyMode = false;
    timeTravelActive = false;
    sandboxActive = false;
    sandboxCreatedThisRun = false;
    loggedIn = false;
    currentUserId = 0;
    autoLoginToken.clear();
    state.end();
    VaultraTest::TearDown();
  }

  // Every file below the folder with its size and time of writing.
  static std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> filesIn(const fs::path &folder) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const auto &e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files[e.path().string()] = {e.file_size(), e.last_write_time()};
    return files;
  }

  // Makes the user "Anna" with a password and logs her in; her id.
  int64_t makeAnnaAndLogIn() {
    int64_t anna = 0;
    changeUnderFolderLock(*DB, [&] {
      anna = DB->newNamedRecord(1, "Anna", "");
      storeUserPassword(DB, anna, "geheim");
    });
    EXPECT_TRUE(loginPage.login("Anna", "geheim"));
    return anna;
  }

  TProgramTestState state;
  fs::path data;
  TStubTabs tabs;
  TStubWindow window;
  TStubShell shell;
  TShellWindow *previousShell = nullptr;
  TStubLoginPage loginPage;
  TStubRecordPage doorsPage;
};

}  // namespace

TEST_F(LoginCycleTest, FirstStartCreatesTheDatabaseAndAnyNameLogsInWithAllRights) {
  showLoginScreen(true);
  ASSERT_TRUE(DB->isOpen);
  EXPECT_TRUE(window.menuAttached);
  EXPECT_TRUE(tabs.visible[tabLogin]);
  ASSERT_TRUE(loginPage.login("Irgendwer", "egal"));
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(currentUserId, 0);
  const auto lines = loginJournalLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("i=0"), std::string::npos);
  for (int32_t right = 0; right < 12; ++right) EXPECT_EQ(userAuth->values[size_t(right)], rightYes) << right;
  EXPECT_EQ(viewTabText, "111100");
  EXPECT_EQ(tabs.active, tabKeys);
  EXPECT_TRUE(tabs.visible[tabPersons]);
  EXPECT_TRUE(tabs.visible[tabTransfer]);
  EXPECT_FALSE(tabs.visible[tabLogin]);
  // The new database got its main building and cabinet and was saved.
  EXPECT_GT(DB->countActiveOfClass(2), 0);
  EXPECT_GT(DB->countActiveOfClass(8), 0);
  EXPECT_TRUE(fs::exists(data / "Data.qda"));

  ASSERT_TRUE(logout(false));
  EXPECT_FALSE(loggedIn);
  EXPECT_EQ(shell.terminated, 0);
  EXPECT_EQ(loginPage.prepared, 2);  // back on the login screen
}

TEST_F(LoginCycleTest, TransferTabFollowsTheIssueAndReturnRights) {
  struct Case {
    int32_t issue, back;
    bool readOnly, shown;
  } cases[] = {{1, 1, false, false}, {0, 0, false, true}, {2, 1, false, true}, {1, 2, false, true},
               {2, 2, true, false}};
  for (const Case &c : cases) {
    userAuth->values[rightIssueKeys] = c.issue;
    userAuth->values[rightTakeKeysBack] = c.back;
    readOnlyMode = c.readOnly;
    EXPECT_EQ(transferTabAllowed(), c.shown) << c.issue << " " << c.back << " " << c.readOnly;
  }
  readOnlyMode = false;
  EXPECT_EQ(paddedViewTabText(""), "111100");
  EXPECT_EQ(paddedViewTabText("1"), "111100");
  EXPECT_EQ(paddedViewTabText("0101"), "010100");
  EXPECT_EQ(paddedViewTabText("0000001"), "0000001");
}

// The signature pad switch that receipts follow is each user's own: a
// user who turned the pad off has it off after his login, the next user
// who did not has it on again. Before any user record exists, the choice
// made in the settings dialog (stored nowhere) stays for the run.
TEST_F(LoginCycleTest, EachLoginTakesTheUsersSignaturePadSetting) {
  struct TSwitchBack {
    ~TSwitchBack() { signaturePadEnabled = true; }
  } switchBack;
  showLoginScreen(true);
  ASSERT_TRUE(DB->isOpen);
  ASSERT_TRUE(loginPage.login("Irgendwer", "egal"));
  ASSERT_EQ(currentUserId, 0);
  signaturePadEnabled = false;  // the settings dialog's box cleared
  ASSERT_TRUE(logout(false));
  ASSERT_TRUE(loginPage.login("Irgendwer", "egal"));
  EXPECT_FALSE(signaturePadEnabled);
  ASSERT_TRUE(logout(false));
  changeUnderFolderLock(*DB, [&] {
    const int64_t anna = DB->newNamedRecord(1, "Anna", "");
    storeUserPassword(DB, anna, "geheim");
    DB->setIniValue(anna, "SigPad", "0");
    storeUserPassword(DB, DB->newNamedRecord(1, "Bert", ""), "geheim");
  });
  for (const auto &[name, padOn] : {std::pair{"Anna", false}, std::pair{"Bert", true}, std::pair{"Anna", false}}) {
    ASSERT_TRUE(loginPage.login(name, "geheim")) << name;
    EXPECT_EQ(signaturePadEnabled, padOn) << name;
    ASSERT_TRUE(logout(false)) << name;
  }
}

TEST_F(LoginCycleTest, ForcedLogoutCancelsAnEditUnaskedAndANormalOneStops) {
  showLoginScreen(true);
  ASSERT_TRUE(loginPage.login("x", ""));
  ASSERT_TRUE(setPageFrame(tabGroups, &doorsPage));
  tabs.visible[tabGroups] = true;
  doorsPage.state = 1;
  hooks.entries.clear();
  EXPECT_FALSE(logout(false));  // the page still edits: told, nothing else
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(doorsPage.cancels, 0);
  EXPECT_FALSE(hooks.texts().empty());

  hooks.entries.clear();
  EXPECT_TRUE(logout(true));
  EXPECT_EQ(doorsPage.cancels, 1);
  EXPECT_FALSE(loggedIn);
  EXPECT_TRUE(hooks.texts("question").empty());
}

TEST_F(LoginCycleTest, UnwritableDataFolderGivesReadOnlyAndOpensNothing) {
  // A folder below a plain file can be neither made nor written, also by root.
  writeFileBytes(data / "plain", "x");
  getPgmSet().dataFolder = (data / "plain" / "Daten").string() + "/";
  openTenantDatabase();
  EXPECT_TRUE(readOnlyMode);
  EXPECT_FALSE(DB->isOpen);
  EXPECT_TRUE(hooks.saw("Keine Schreib-/Lösch-Zugriffsrechte im Datenordner"));
  EXPECT_EQ(shell.terminated, 0);
}

TEST_F(LoginCycleTest, DatabaseThatCannotBeOpenedIsToldAndEndsTheProgram) {
  // A data file named on the command line below a plain file: its folder
  // cannot be made, so no store opens it.
  writeFileBytes(data / "plain", "x");
  getPgmParams().setItems({"datafile=" + (data / "plain" / "Daten" / "Data.qda").string()});
  openTenantDatabase();
  EXPECT_FALSE(DB->isOpen);
  EXPECT_TRUE(hooks.saw("Keine Schreibrechte für Dateien in"));
  EXPECT_EQ(shell.terminated, 1);
  EXPECT_EQ(readFileBytes(data / "plain"), "x");
}

TEST_F(LoginCycleTest, TimeTravelStartLogsInThroughTheOneTimeFileSavesNothingAndEndsAtLogout) {
  // The working instance: a user, a time-travel journal with this month's
  // snapshot, and the start of a time-travel instance built from it.
  showLoginScreen(true);
  const int64_t anna = makeAnnaAndLogIn();
  ASSERT_TRUE(loggedIn);
  changeUnderFolderLock(*DB, [&] { DB->newNamedRecord(4, "Haupt", ""); });
  std::vector<std::string> args;
  ASSERT_EQ(buildTimeTravelArguments(sysNowUTC(), "", args), 0);
  ASSERT_TRUE(logout(false));

  // The time-travel instance, started with those arguments.
  getPgmParams().setItems(args);
  const auto before = filesIn(data);
  readTimeTravelSwitch(getPgmParams());
  ASSERT_TRUE(timeTravelActive);
  loginPage.prepared = 0;
  showLoginScreen(true);
  ASSERT_TRUE(DB->isOpen);
  EXPECT_EQ(currentUserId, anna);  // logged in by the one-time file
  EXPECT_TRUE(loggedIn);
  EXPECT_NE(DB->saveState, 0);
  EXPECT_TRUE(readOnlyMode);
  // A read-only view of a past moment: no command is kept back as busy, a
  // change is refused by saying so.
  EXPECT_EQ(getBusyFlags(), 0);
  hooks.entries.clear();
  EXPECT_TRUE(userAuth->isForbidden(rightChangeKeys));
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{getPhraseByIDCR(341)});
  ASSERT_TRUE(logout(false));
  EXPECT_EQ(shell.terminated, 1);  // ends instead of the login screen
  EXPECT_EQ(loginPage.prepared, 1);
  EXPECT_EQ(filesIn(data), before) << "the view writes nothing, no lock file beside the month copy either";
}

// Opening a large month copy and replaying its journal take seconds each:
// the time-travel instance shows one "Bitte warten" panel without a cancel
// button from the opening's start to the replay's end, and its bar runs once
// through both on one scale.
TEST_F(LoginCycleTest, TimeTravelOpenAndReplayShowTheirProgressUnderOneWaitPanel) {
  struct TProgressHooks : TRecordingUiHooks {
    std::vector<std::pair<long long, long long>> steps;  // position, maximum
    int waits = 0, ends = 0, depth = 0;
    bool cancellable = false;
    void beginWait(const std::string &text, bool canCancel) override {
      TRecordingUiHooks::beginWait(text, canCancel);
      ++waits;
      ++depth;
      cancellable = cancellable || canCancel;
    }
    void endWait() override {
      ++ends;
      --depth;
    }
    void progress(const std::string &text, long long position, long long maximum) override {
      TRecordingUiHooks::progress(text, position, maximum);
      if (depth > 0) steps.emplace_back(position, maximum);
    }
  } progressHooks;

  showLoginScreen(true);
  makeAnnaAndLogIn();
  ASSERT_TRUE(loggedIn);
  // Records enough to make the copy and the journal several read buffers
  // long each.
  const std::string longName(300, 'k');
  changeUnderFolderLock(*DB, [&] {
    for (int i = 0; i < 3000; ++i) DB->newNamedRecord(4, longName + std::to_string(i), "");
  });
  const std::string dataFile = DB->fileName;
  std::vector<std::string> args;
  ASSERT_EQ(buildTimeTravelArguments(sysNowUTC(), "", args), 0);
  ASSERT_TRUE(logout(false));
  std::string copy;
  for (const std::string &arg : args)
    if (arg.rfind("datafile=", 0) == 0) copy = arg.substr(9);
  // The month's copy as one made late in a long month: every record in it.
  fs::copy_file(dataFile, copy, fs::copy_options::overwrite_existing);
  const fs::path journal = fs::path(copy).replace_extension(".tbl");
  ASSERT_TRUE(fs::exists(journal));
  const long long journalSize = static_cast<long long>(fs::file_size(journal));
  ASSERT_GT(journalSize, 4 * 64512);
  ASSERT_GT(fs::file_size(copy), 4u * 64512);

  getPgmParams().setItems(args);
  readTimeTravelSwitch(getPgmParams());
  ASSERT_TRUE(timeTravelActive);
  TUiHooks *before = setUiHooks(&progressHooks);
  loginPage.prepared = 0;
  showLoginScreen(true);
  setUiHooks(before);
  ASSERT_TRUE(DB->isOpen);
  EXPECT_EQ(DB->countActiveOfClass(4), 3000) << "the copy was opened and the journal replayed";
  EXPECT_EQ(progressHooks.texts("wait"), std::vector<std::string>{UnitVT100::phraseText(45)});
  EXPECT_FALSE(progressHooks.cancellable);
  EXPECT_EQ(progressHooks.ends, progressHooks.waits);
  ASSERT_GE(progressHooks.steps.size(), 10u);
  const long long maximum = progressHooks.steps.front().second;
  // The journal's bytes take the end of the bar, the opening the front.
  const long long replayFrom = maximum - journalSize;
  ASSERT_GT(replayFrom, 0);
  int opening = 0, replaying = 0;
  for (size_t i = 0; i < progressHooks.steps.size(); ++i) {
    const auto [position, max] = progressHooks.steps[i];
    EXPECT_EQ(max, maximum) << i;
    if (i > 0) EXPECT_GE(position, progressHooks.steps[i - 1].first) << i;
    opening += position > 0 && position < replayFrom;
    replaying += position > replayFrom && position < maximum;
  }
  EXPECT_GE(opening, 3) << "the bar moves while the copy is opened";
  EXPECT_GE(replaying, 3) << "and while the journal is replayed";
  EXPECT_EQ(progressHooks.steps.front().first, 0);
  EXPECT_EQ(progressHooks.steps.back().first, maximum);
  ASSERT_TRUE(logout(false));
}

// An instance started for a moment before a month copy that was made again
// after it was lost would show records made later: it says from when time
// travel is possible and ends without opening the copy.
TEST_F(LoginCycleTest, TimeTravelBeforeAMonthCopyMadeAgainIsToldAndEnds) {
  showLoginScreen(true);
  makeAnnaAndLogIn();
  ASSERT_TRUE(loggedIn);
  const double moment = sysNowUTC();
  std::vector<std::string> args;
  ASSERT_EQ(buildTimeTravelArguments(moment, "", args), 0);
  ASSERT_TRUE(logout(false));
  std::string copy;
  for (const std::string &arg : args)
    if (arg.rfind("datafile=", 0) == 0) copy = arg.substr(9);
  ASSERT_FALSE(copy.empty());
  // The copy as made again an hour after the moment.
  const double validFrom = moment + 1.0 / 24;
  writeFileBytes(copy, readFileBytes(copy) + "\r\n" + kMonthCopyValidFrom + "=" + doubleToBase32Str(validFrom) + "\r\n");

  getPgmParams().setItems(args);
  readTimeTravelSwitch(getPgmParams());
  ASSERT_TRUE(timeTravelActive);
  hooks.entries.clear();
  loginPage.prepared = 0;
  showLoginScreen(true);
  EXPECT_NE(DB->fileName, copy) << "the copy is not opened";
  EXPECT_FALSE(loggedIn);
  const std::vector<std::string> told = hooks.texts();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(localMomentText(validFrom)), std::string::npos) << told[0];
  EXPECT_EQ(shell.terminated, 1);
}

// The link to another database starts a second instance on that folder,
// logged in with the user of the first one: it only reads, says nothing of
// changes it could not save, and writes nothing into the other folder.
TEST_F(LoginCycleTest, LinkToAnotherDatabaseOpensItReadOnlyAndWritesNothingThere) {
  const fs::path other = tempDir / "other";
  fs::create_directories(other);
  {
    TMiniDB store;
    ASSERT_TRUE(store.openDatabase(other.string() + "/", "Data", "Vaultra"));
    // A record far above the ids of the first database: the user sent over
    // is unknown here and is made in memory only.
    changeUnderFolderLock(store, [&] {
      store.lastId = 5000;
      store.newNamedRecord(4, "Fremd", "");
    });
    store.closeDatabase();
  }
  ASSERT_TRUE(fs::exists(other / "Data.qda"));
  showLoginScreen(true);
  makeAnnaAndLogIn();
  ASSERT_TRUE(loggedIn);
  std::vector<std::string> args;
  std::string oneTimeName;
  ASSERT_TRUE(buildOtherDatabaseArguments(other.string(), args, oneTimeName));
  ASSERT_TRUE(logout(false));

  // The second instance, as it starts on the other folder.
  getPgmParams().setItems(args);
  programDataFolder.clear();
  getPgmSet().dataFolder.clear();
  const auto before = filesIn(other);
  hooks.entries.clear();
  loginPage.prepared = 0;
  showLoginScreen(true);
  ASSERT_TRUE(DB->isOpen);
  EXPECT_EQ(getPgmSet().dataFolder, other.string() + "/");
  EXPECT_TRUE(loggedIn);
  EXPECT_TRUE(readOnlyMode);
  ASSERT_TRUE(logout(false));
  EXPECT_FALSE(hooks.saw("Die Änderungen wurden nicht gespeichert"));
  EXPECT_EQ(filesIn(other), before);
}

// Workstations that share a folder start with "datapath=": the login then
// offers no tenant choice. A person who asks for the sandbox gets it offered
// (preselected, the register's heading no tenant), works in it, and the real
// database is untouched.
TEST_F(LoginCycleTest, SandboxAfterADataPathStartIsOpenedAndLeavesTheRealDataAlone) {
  getPgmParams().setItems({"datapath=" + data.string() + "/"});
  programDataFolder.clear();
  getPgmSet().dataFolder.clear();
  showLoginScreen(true);
  ASSERT_TRUE(DB->isOpen);
  makeAnnaAndLogIn();
  ASSERT_TRUE(loggedIn);

  hooks.answers = {mrYes};
  ASSERT_TRUE(runMenuCommand(mcSandbox1));
  EXPECT_FALSE(loggedIn);
  EXPECT_FALSE(DB->isOpen) << "no database is opened before the choice";
  ASSERT_GE(tenants.size(), 3u);
  int32_t sandboxRow = -1;
  for (size_t i = 1; i < tenants.size(); ++i) {
    EXPECT_NE(tenants[i].title, "Title") << "the register's heading is no tenant";
    if (tenants[i].isSandbox) sandboxRow = int32_t(i);
  }
  ASSERT_GT(sandboxRow, 0);
  TMandantGrid grid;
  std::string last;
  regReadStr(last, false, "LastSubscriber");
  buildMandantGrid(tenants, last, grid);
  EXPECT_EQ(grid.selectedRow, sandboxRow);
  EXPECT_EQ(grid.rows.size(), tenants.size());

  ASSERT_TRUE(chooseMandantRow(sandboxRow));
  ASSERT_TRUE(DB->isOpen);
  EXPECT_TRUE(sandboxActive);
  EXPECT_NE(DB->fileName.find("Sandbox "), std::string::npos) << DB->fileName;
  ASSERT_TRUE(loginPage.login("Anna", "geheim"));
  changeUnderFolderLock(*DB, [&] { DB->newNamedRecord(4, "Nur im Sandkasten", ""); });
  EXPECT_NE(DB->findByName("Nur im Sandkasten", 4, 0), 0);
  {
    TMiniDB real;
    ASSERT_TRUE(real.openDatabase(data.string() + "/", "Data", "Vaultra"));
    EXPECT_EQ(real.findByName("Nur im Sandkasten", 4, 0), 0);
    EXPECT_NE(real.findByName("Anna", 1, 0), 0);
    real.closeDatabase();
  }

  // Leaving it removes it, and says so.
  const std::string sandboxFolder = getPgmSet().dataFolder;
  hooks.entries.clear();
  hooks.answers = {mrYes};
  ASSERT_TRUE(logout(false));
  EXPECT_FALSE(fs::exists(sandboxFolder));
  EXPECT_TRUE(hooks.saw(getPhraseByIDCR(293)));
}

// A sandbox that cannot be removed at its end is not reported as removed:
// the message names the folder that stays.
TEST_F(LoginCycleTest, SandboxThatStaysIsNotReportedRemoved) {
  showLoginScreen(true);
  changeUnderFolderLock(*DB, [&] { storeUserPassword(DB, DB->newNamedRecord(1, "Anna", ""), "geheim"); });
  ASSERT_TRUE(loginPage.login("Anna", "geheim"));
  hooks.answers = {mrYes};
  ASSERT_TRUE(runMenuCommand(mcSandbox1));
  ASSERT_TRUE(chooseMandantRow(sandboxRow()));
  ASSERT_TRUE(sandboxActive);
  ASSERT_TRUE(loginPage.login("Anna", "geheim"));
  const std::string sandboxFolder = getPgmSet().dataFolder;
  // Its register line is gone meanwhile: the folder is not one to delete.
  fs::remove(data / "automaticRegister.csv");
  hooks.entries.clear();
  hooks.answers = {mrYes};
  ASSERT_TRUE(logout(false));
  EXPECT_TRUE(fs::exists(sandboxFolder));
  EXPECT_FALSE(hooks.saw(getPhraseByIDCR(293)));
  EXPECT_TRUE(hooks.saw(getPhraseByIDCR(342) + "\r" + sandboxFolder));
}

// The locksmith database beside the real data stays with that data: in a
// sandbox chosen after a logout, a key's cuts never reach the real file.
TEST_F(LoginCycleTest, TheLocksmithDatabaseOfTheRealDataIsClosedWithIt) {
  showLoginScreen(true);
  changeUnderFolderLock(*DB, [&] { storeUserPassword(DB, DB->newNamedRecord(1, "Anna", ""), "geheim"); });
  ASSERT_TRUE(loginPage.login("Anna", "geheim"));
  int64_t key = 0;
  changeUnderFolderLock(*DB, [&] { key = DB->newNamedRecord(4, "Haupt", ""); });
  ASSERT_TRUE(openLocksmithDatabase(true));
  ASSERT_TRUE(setLocksmithValue(key, "kc", "real cuts"));
  const fs::path realLocksmith = data / "Locksmith.qda";
  ASSERT_TRUE(fs::exists(realLocksmith));
  const std::string realBytes = readFileBytes(realLocksmith);

  hooks.answers = {mrYes};
  ASSERT_TRUE(runMenuCommand(mcSandbox1));
  EXPECT_EQ(locksmithDB, nullptr) << "the locksmith database outlived its data";
  ASSERT_TRUE(chooseMandantRow(sandboxRow()));
  ASSERT_TRUE(sandboxActive);
  ASSERT_TRUE(loginPage.login("Anna", "geheim"));
  if (locksmithDB) {
    EXPECT_EQ(locksmithDB->fileName.rfind(getPgmSet().dataFolder, 0), 0u) << locksmithDB->fileName;
    setLocksmithValue(key, "kc", "sandbox cuts");
  }
  EXPECT_EQ(readFileBytes(realLocksmith), realBytes) << "the sandbox wrote into the real data";
  hooks.answers = {mrYes};
  ASSERT_TRUE(logout(false));
}

// Receipt templates named in a tenant's data folder belong to that tenant:
// the next tenant, in a folder of its own, prints with its own or none.
TEST_F(LoginCycleTest, ReceiptTemplatesOfADataFolderStayWithItsTenant) {
  fs::create_directories(data / "Nord");
  fs::create_directories(data / "Süd");
  const std::string northTemplate = (data / "Nord" / "Quittung Nord.htm").string();
  writeFileBytes(northTemplate, "<html>Nord</html>");
  writeFileBytes(data / "Nord" / "Vaultra.ini", "FormTemplate1=" + northTemplate + "\r\n");
  writeFileBytes(data / "automaticRegister.csv",
                 "\r\nName\tTitel\t\t\tOrdner\t\r\nNord\tNord\t\t\tNord\t0\r\nSued\tSüd\t\t\tSüd\t0\r\n");
  // A program settings file of its own, naming no template.
  fs::create_directories(data / "Programm");
  writeFileBytes(data / "Programm" / "Vaultra.ini", "Language=0\r\n");
  getPgmSet().programFolder = (data / "Programm").string() + "/";
  resetSettingsStores();
  const std::array<std::string, 6> before = templatePaths;
  readProgramSettings();
  showLoginScreen(true);
  const auto rowOf = [](const std::string &name) {
    for (size_t i = 1; i < tenants.size(); ++i)
      if (tenants[i].name == name) return int32_t(i);
    return -1;
  };
  ASSERT_TRUE(chooseMandantRow(rowOf("Nord")));
  ASSERT_TRUE(DB->isOpen);
  std::string north;
  templateFileForClass(north, 0, 2);
  EXPECT_EQ(north, northTemplate);
  ASSERT_TRUE(logout(false));

  ASSERT_TRUE(chooseMandantRow(rowOf("Sued")));
  ASSERT_TRUE(DB->isOpen);
  std::string south;
  templateFileForClass(south, 0, 2);
  EXPECT_EQ(south, "") << "the other tenant's receipt template went along";
  ASSERT_TRUE(logout(false));
  templatePaths = before;
}

TEST_F(LoginCycleTest, SwappingDepartmentAndNumberTwiceGivesEveryPersonItsValuesBack) {
  showLoginScreen(true);
  ASSERT_TRUE(loginPage.login("x", ""));
  int64_t anna = 0, bert = 0;
  changeUnderFolderLock(*DB, [&] {
    anna = DB->newNamedRecord(5, "Anna", "");
    DB->setValue(anna, "Abt", "Technik");
    DB->setValue(anna, "Nr", "17");
    bert = DB->newNamedRecord(5, "Bert", "");
    DB->setValue(bert, "Nr", "4");
  });
  auto values = [&](int64_t id) {
    std::string a, n;
    DB->getValue(a, id, "Abt");
    DB->getValue(n, id, "Nr");
    return a + "|" + n;
  };
  ASSERT_TRUE(swapDepartmentAndNumber());
  EXPECT_EQ(values(anna), "17|Technik");
  EXPECT_EQ(values(bert), "4|");
  ASSERT_TRUE(swapDepartmentAndNumber());
  EXPECT_EQ(values(anna), "Technik|17");
  EXPECT_EQ(values(bert), "|4");
  // Saved: another store reads the same.
  TMiniDB other;
  ASSERT_TRUE(other.openDatabase(data.string() + "/", "Data", "Vaultra"));
  std::string department;
  other.getValue(department, anna, "Abt");
  EXPECT_EQ(department, "Technik");
}

TEST_F(LoginCycleTest, AutomaticImportDecidesTheExitCode) {
  // The program ends after the import either way; only a failed one leaves
  // exit code 1 (no import installed counts as failed).
  static bool importResult = false;
  struct Case {
    bool installed, result;
    int exitCode;
  } cases[] = {{true, true, 0}, {true, false, 1}, {false, false, 1}};
  showLoginScreen(true);
  for (const Case &c : cases) {
    importResult = c.result;
    runAutoImportHook = c.installed ? +[](const std::string &, bool quiet) { return quiet && importResult; } : nullptr;
    programExitCode = 0;
    shell.terminated = 0;
    getPgmParams().setItems({"autoImport=personen.ipo"});
    ASSERT_TRUE(loginPage.login("x", ""));
    EXPECT_EQ(programExitCode, c.exitCode) << c.installed << c.result;
    EXPECT_EQ(shell.terminated, 1);
    EXPECT_EQ(getPgmParams().getParamValue("autoImport"), "");
    ASSERT_TRUE(logout(false));
  }
  runAutoImportHook = nullptr;
  programExitCode = 0;
  getPgmParams().setItems({});
}

TEST_F(LoginCycleTest, ForcedLogoutWaitsForARunningImportAndClosesTheOtherWindows) {
  static int toolsClosed = 0, importClosed = 0;
  closeToolsWindowsHook = [] { ++toolsClosed; };
  closeImportWindowsHook = [] { ++importClosed; };
  showLoginScreen(true);
  ASSERT_TRUE(loginPage.login("x", ""));
  {
    // An import holds its locks and pumps messages: the forced logout comes
    // from inside it and must not close the store under it.
    TImportLock running(DB);
    ASSERT_TRUE(running.acquire(true, true));
    EXPECT_FALSE(logout(true));
    EXPECT_TRUE(importStopRequested());
    EXPECT_TRUE(loggedIn);
    EXPECT_TRUE(DB->isOpen);
    EXPECT_EQ(toolsClosed + importClosed, 0);
    EXPECT_TRUE(running.release());
  }
  clearImportStop();
  EXPECT_TRUE(logout(true));
  EXPECT_FALSE(loggedIn);
  EXPECT_EQ(toolsClosed, 1);
  EXPECT_EQ(importClosed, 1);
  // A normal logout closes them too.
  ASSERT_TRUE(loginPage.login("x", ""));
  ASSERT_TRUE(logout(false));
  EXPECT_EQ(toolsClosed, 2);
  EXPECT_EQ(importClosed, 2);
  closeToolsWindowsHook = nullptr;
  closeImportWindowsHook = nullptr;
}

namespace {

// Stand-ins for the windows the menu commands open: each counts that it was
// reached.
int windowsReached = 0;

class TCountingHandover : public THandoverServices {
 public:
  void showBasketWindow() override { ++windowsReached; }
  void hideBasketWindow() override {}
  void toggleBasketWindow() override { ++windowsReached; }
  void retranslateBasketWindow() override {}
  bool basketWindowVisible() const override { return false; }
  void refreshBasketWindow() override {}
  bool addRecordToBasket(int64_t, bool) override { return false; }
  bool addHoldingToBasket(const TOwnerInfo *, bool) override { return false; }
  bool showKeyBox() override { return ++windowsReached, false; }
  int64_t showBarcodeWindow(int64_t) override { return ++windowsReached, 0; }
  void exportInventoryTemplate() override { ++windowsReached; }
  void importInventoryFigures() override { ++windowsReached; }
  void runKeysAndHoldersWindow(int64_t &, int64_t &) override { ++windowsReached; }
  void retranslateKeysAndHoldersWindow() override {}
};

// Installs the counting windows for the menu's commands and puts back what
// was installed before.
struct TCountingMenuTargets {
  TCountingMenuTargets()
      : tableImport(showTableImportHook), planImport(showPlanImportHook), kwdImport(showKwdImportHook),
        xmlImport(showXmlImportHook), dbExport(showDatabaseExportHook), demoData(showDemoDataWindowHook),
        changeLog(showChangeLogHook), settings(showSettingsDialogHook), services(handoverServices) {
    showTableImportHook = [](int32_t) { return ++windowsReached, false; };
    showPlanImportHook = [] { ++windowsReached; };
    showKwdImportHook = [] { ++windowsReached; };
    showXmlImportHook = [] { ++windowsReached; };
    showDatabaseExportHook = [] { ++windowsReached; };
    showDemoDataWindowHook = [] { ++windowsReached; };
    showChangeLogHook = [] { ++windowsReached; };
    showSettingsDialogHook = [](int32_t) { ++windowsReached; };
    handoverServices = &handover;
  }
  ~TCountingMenuTargets() {
    showTableImportHook = tableImport;
    showPlanImportHook = planImport;
    showKwdImportHook = kwdImport;
    showXmlImportHook = xmlImport;
    showDatabaseExportHook = dbExport;
    showDemoDataWindowHook = demoData;
    showChangeLogHook = changeLog;
    showSettingsDialogHook = settings;
    handoverServices = services;
  }
  bool (*tableImport)(int32_t);
  void (*planImport)();
  void (*kwdImport)();
  void (*xmlImport)();
  void (*dbExport)();
  void (*demoData)();
  void (*changeLog)();
  void (*settings)(int32_t);
  THandoverServices *services;
  TCountingHandover handover;
};

// The refusal the rights check shows for a right.
std::string refusalOfRight(int32_t right) {
  if (right >= rightIssueKeys && right <= rightDefectsAndOrders) return UnitVT100::phraseText(65);
  if (right == rightPrintAndExport) return UnitVT100::phraseText(66);
  return UnitVT100::phraseText(42);
}

}  // namespace

// Every menu command that needs a right, for each of its rights: a logged-in
// user who lacks just that right is told so, no window opens and the
// database file is not touched; with the right the command runs.
TEST_F(LoginCycleTest, MenuCommandsRefuseAUserWithoutTheirRight) {
  const struct {
    TMenuCommand command;
    std::vector<int32_t> rights;
  } rows[] = {
      {mcImportPlan1, {rightChangeBuildings, rightChangeKeys}},
      {mcImportKWD1, {rightChangeBuildings, rightChangeKeys}},
      {mcImportXML1, {rightChangeBuildings, rightChangeKeys}},
      {mcImportKeys1, {rightChangeKeys}},
      {mcImportPersons1, {rightChangePersons}},
      {mcImportDoors1, {rightChangeDoors}},
      {mcImportTransfer1, {rightChangePersons, rightChangeKeys}},
      {mcImportNew1, {rightChangeBuildings}},
      {mcImportInventoryTaking1, {rightChangeBuildings}},
      {mcRandomData1, {rightChangeBuildings, rightChangePersons, rightChangeKeys, rightChangeDoors}},
      {mcSwapDepartmentAndNumber, {rightChangeSettings}},
      {mcDBExport1, {rightPrintAndExport}},
      {mcExportDoors1, {rightPrintAndExport}},
      {mcExportKeys1, {rightPrintAndExport}},
      {mcExportPersons1, {rightPrintAndExport}},
      {mcExportKeysAndHoldersExcel, {rightPrintAndExport}},
      {mcKeysAndHoldersMenu1, {rightPrintAndExport}},
      {mcExportInventoryTemplate1, {rightPrintAndExport}},
      {mcChangeLog1, {rightPrintAndExport}},
      {mcSettings1, {rightConfigurePrints}},
      {mcSettingsPrintTemplates1, {rightConfigurePrints}},
  };
  TCountingMenuTargets targets;
  showLoginScreen(true);
  ASSERT_TRUE(DB->isOpen);
  TUserAuthValues all{};
  all.fill(rightYes);
  changeUnderFolderLock(*DB, [&] {
    const int64_t anna = DB->newNamedRecord(1, "Anna", "");
    storeUserPassword(DB, anna, "geheim");
    DB->setValue(anna, "rg", encodeUserRights(all));
    DB->newNamedRecord(5, "Person", "");
  });
  ASSERT_TRUE(loginPage.login("Anna", "geheim"));
  const fs::path file = data / "Data.qda";

  for (const auto &row : rows) {
    for (const int32_t right : row.rights) {
      const std::string name = menuCommandInfo(row.command).name + std::string(" without right ") +
                               std::to_string(right);
      userAuth->values = all;
      userAuth->values[size_t(right)] = rightNo;
      const std::string before = readFileBytes(file);
      hooks.entries.clear();
      windowsReached = 0;
      EXPECT_FALSE(runMenuCommand(row.command)) << name;
      EXPECT_EQ(windowsReached, 0) << name;
      EXPECT_TRUE(hooks.texts("question").empty()) << name;
      EXPECT_TRUE(hooks.saw(refusalOfRight(right))) << name;
      EXPECT_EQ(readFileBytes(file), before) << name;
    }
    // With all its rights the same user gets through.
    const std::string name = menuCommandInfo(row.command).name + std::string(" with its rights");
    userAuth->values = all;
    hooks.entries.clear();
    hooks.answers = {mrCancel};
    EXPECT_TRUE(runMenuCommand(row.command)) << name;
    for (const int32_t right : row.rights) EXPECT_FALSE(hooks.saw(refusalOfRight(right))) << name;
    hooks.answers.clear();
  }
  ASSERT_TRUE(logout(true));
}

// The main window offscreen, with the real login page and a stand-in for one
// record page; the other tabs show the notice of a page not built yet.

#include <map>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>

#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/MainWindowUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/UnitVT100Win.h"
#include "platform/qt/SleepWatcher.h"
#include "shell/ui/FrameSwitchUnit.h"
#include "shell/ui/MainMenuUnitUi.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WaitPanelUnit.h"
#include "tests/pages/LoginTestSupport.h"
#include "tests/support/FailureSweep.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class TStubDoorsPage : public QFrame, public TFrameDoorsPage {
 public:
  explicit TStubDoorsPage(QWidget *owner) : QFrame(owner) { setObjectName("StubDoorsPage"); }
  int32_t state = 0;
  int setups = 0, refreshes = 0, cancels = 0;
  std::string letters;
  void setupPage() override { ++setups; }
  int32_t editState() const override { return state; }
  int64_t currentId() const override { return 0; }
  void clearEditor() override {}
  bool selectItem(int64_t) override { return false; }
  void showItem(int64_t) override {}
  void refreshList() override { ++refreshes; }
  void applyLanguage() override {}
  void leaveEditMode() override { state = 0; }
  void printItem(bool) override {}
  bool execCommandLetter(char letter) override {
    letters += letter;
    return true;
  }
  void CancelBtnClick() override {
    ++cancels;
    state = 0;
  }
  void FloorPlanBtnClick() override {}
  void handleKeyDown(int32_t &, int32_t) override {}
  bool floorPlanVisible() const override { return false; }
};

TStubDoorsPage *stubDoors = nullptr;
QWidget *makeStubDoors(QWidget *owner) { return stubDoors = new TStubDoorsPage(owner); }

class MainWindowTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    env.localNow = encodeDateTime(2026, 5, 4, 10, 0, 0, 0);
    state.begin("vaultra-mainwindow-");
    data = state.data;
    installQtShellWindow();
    pageFactories.fill(nullptr);
    pageFactories[tabLogin] = createFrameLogin;
    pageFactories[tabDoors] = makeStubDoors;
    applicationTerminating = false;
    readOnlyMode = false;
    timeTravelActive = false;
  }
  void TearDown() override {
    window.reset();
    pageFactories.fill(nullptr);
    stubDoors = nullptr;
    if (DB && DB->isOpen) DB->closeDatabase();
    loggedIn = false;
    currentUserId = 0;
    readOnlyMode = false;
    timeTravelActive = false;
    applicationTerminating = false;
    setShellWindow(nullptr);
    state.end();
    VaultraTest::TearDown();
  }

  // The window as the program block makes it.
  TVaultraForm *open() {
    window = std::make_unique<TVaultraWindow>();
    window->form->afterFormCreate1();
    window->form->afterFormCreate2();
    QApplication::processEvents();
    return window->form;
  }
  template <class T>
  T *find(const char *name) {
    return window->findChild<T *>(name);
  }
  void loginAs(const std::string &name) {
    find<QComboBox>("LoginNameCombo")->setEditable(true);
    find<QComboBox>("LoginNameCombo")->setEditText(QString::fromStdString(name));
    find<QPushButton>("LoginOkBtn")->click();
    QApplication::processEvents();
  }
  std::vector<std::string> visibleTabs() {
    std::vector<std::string> names;
    auto *bar = find<QTabBar>("PageControl");
    for (int i = 0; i < bar->count(); ++i)
      if (bar->isTabVisible(i)) names.push_back(std::to_string(i));
    return names;
  }

  std::unique_ptr<TVaultraWindow> window;
  TProgramTestState state;
  fs::path data;
};

}  // namespace

TEST_F(MainWindowTest, LoginScreenShowsOnlyLoginAndHelpThenTheLoginOpensTheWorkingTabs) {
  TVaultraForm *form = open();
  auto *bar = find<QTabBar>("PageControl");
  ASSERT_EQ(bar->count(), kPageCount);
  EXPECT_EQ(visibleTabs(), (std::vector<std::string>{"0", "12"}));
  EXPECT_TRUE(find<QMenuBar>("MainMenu1")->isVisible());
  EXPECT_TRUE(find<QWidget>("LoginGroupBox")->isVisible());
  EXPECT_FALSE(find<QWidget>("MandantPanel")->isVisible());

  loginAs("Hausmeister");
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(bar->currentIndex(), tabKeys);
  EXPECT_FALSE(bar->isTabVisible(tabLogin));
  // The tab view flags "111100": buildings, doors, deadlines and journal shown,
  // cylinders and cabinets not; keys, persons and handover always.
  EXPECT_EQ(visibleTabs(), (std::vector<std::string>{"1", "2", "5", "7", "8", "9", "10", "12"}));
  EXPECT_NE(window->windowTitle().toStdString().find("Vaultra"), std::string::npos);

  // A page not built yet keeps its tab and shows one notice.
  form->showPage(tabKeys, true);
  auto *notice = qobject_cast<QLabel *>(frameSwitcher()->current->findChild<QLabel *>("Notice"));
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(frameSwitcher()->current->isVisible());
  // The built page was made once and prepared, and shows at the page area.
  form->showPage(tabDoors, true);
  ASSERT_NE(stubDoors, nullptr);
  EXPECT_EQ(stubDoors->setups, 1);
  EXPECT_GE(stubDoors->refreshes, 1);
  EXPECT_EQ(frameSwitcher()->current, stubDoors);
  EXPECT_EQ(stubDoors->geometry(), frameSwitcher()->bounds);
}

// Names people give (the persons term, their own class names) are shown on
// tabs and menu items as written: an "&" in them is no accelerator mark.
TEST_F(MainWindowTest, ChosenNamesWithAnAmpersandShowOnTabsAndMenusAsWritten) {
  TVaultraForm *form = open();
  loginAs("Hausmeister");
  ASSERT_TRUE(loggedIn);
  // What Qt draws for a caption: "&&" is one "&", a single "&" marks the
  // accelerator and is not drawn.
  const auto drawn = [](QString caption) {
    caption.replace("&&", QString(QChar(1)));
    caption.remove('&');
    return caption.replace(QChar(1), '&').trimmed().toStdString();
  };
  auto *bar = find<QTabBar>("PageControl");
  setHolderTerms("Mieter & Gäste", "");
  EXPECT_EQ(drawn(bar->tabText(tabPersons)), "Mieter & Gäste");

  const std::string code = getCurrentLanguageCode();
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(setCustomClassNames(2, code, "Haus & Hof", "Häuser & Höfe"));
  form->applyLanguage();
  EXPECT_EQ(drawn(bar->tabText(tabBuildings)), "Häuser & Höfe");
  EXPECT_EQ(drawn(bar->tabText(tabPersons)), "Mieter & Gäste");
  EXPECT_EQ(drawn(find<QAction>("ViewBuildings1")->text()), "Häuser & Höfe");
}

TEST_F(MainWindowTest, HelpIsNeverThePreviousTab) {
  TVaultraForm *form = open();
  loginAs("x");
  form->showPage(tabDoors, true);
  form->showPage(tabPersons, true);
  form->showPage(tabHelp, true);
  form->showPage(tabDoors, true);
  EXPECT_EQ(form->tabs.previousTab(), tabPersons);
}

TEST_F(MainWindowTest, TheWindowCannotBeMadeSmallerThanThePageShownNeeds) {
  TVaultraForm *form = open();
  loginAs("x");
  form->showPage(tabDoors, true);
  // The stand-in page asks for a fixed room through its layout (within the
  // page area's largest size for the offscreen font).
  auto *need = new QWidget(stubDoors);
  need->setMinimumSize(600, 400);
  auto *column = new QVBoxLayout(stubDoors);
  column->addWidget(need);
  auto *wider = new QWidget(stubDoors);
  wider->setMinimumSize(680, 10);
  wider->hide();
  column->addWidget(wider);
  window->show();
  const auto pageFits = [&] {
    QApplication::processEvents();
    window->resize(300, 200);
    QApplication::processEvents();
    EXPECT_GE(stubDoors->width(), stubDoors->minimumSizeHint().width());
    EXPECT_GE(stubDoors->height(), stubDoors->minimumSizeHint().height());
  };
  pageFits();
  EXPECT_GE(window->minimumSize().width(), 600);
  // A widget shown later on the page raises the window's minimum with it.
  wider->show();
  QApplication::processEvents();
  pageFits();
  EXPECT_GE(window->minimumSize().width(), 680);
  EXPECT_GE(stubDoors->width(), 680);
}

TEST_F(MainWindowTest, EscapeCancelsAnEditingPageElseGoesBack) {
  TVaultraForm *form = open();
  loginAs("x");
  form->showPage(tabPersons, true);
  form->showPage(tabDoors, true);
  stubDoors->state = 1;
  QTest::keyClick(stubDoors, Qt::Key_Escape);
  EXPECT_EQ(stubDoors->cancels, 1);
  EXPECT_EQ(form->tabs.activeTab(), tabDoors);
  QTest::keyClick(stubDoors, Qt::Key_Escape);
  EXPECT_EQ(form->tabs.activeTab(), tabPersons);
}

TEST_F(MainWindowTest, SuspendLogsOutUnlessReadOnly) {
  TVaultraForm *form = open();
  loginAs("x");
  // The login manager's "about to sleep" reaches the window's watcher.
  ASSERT_NE(form->sleepWatcher, nullptr);
  readOnlyMode = true;
  form->sleepWatcher->prepareForSleep(true);
  EXPECT_TRUE(loggedIn);
  readOnlyMode = false;
  form->showPage(tabDoors, true);
  stubDoors->state = 1;
  form->sleepWatcher->prepareForSleep(true);
  EXPECT_FALSE(loggedIn);
  EXPECT_EQ(stubDoors->cancels, 1);
  EXPECT_TRUE(hooks.texts("question").empty());
}

TEST_F(MainWindowTest, ClosingStoresTheWindowStateUnlessAWindowSwitchIsGiven) {
  open();
  window->showNormal();
  window->setGeometry(40, 50, 900, 640);
  EXPECT_TRUE(window->close());
  std::string stored;
  readUserRegistrySetting(stored, "WindowState");
  EXPECT_EQ(stored, window->form->windowStateText());
  EXPECT_NE(stored, "1");

  window.reset();
  getPgmParams().setItems({"window=small"});
  storeUserRegistrySetting("WindowState", "unchanged");
  open();
  EXPECT_TRUE(window->close());
  readUserRegistrySetting(stored, "WindowState");
  EXPECT_EQ(stored, "unchanged");
}

TEST_F(MainWindowTest, MenuItemsReachTheirTargetOrAreGreyedWithAHint) {
  TVaultraForm *form = open();
  loginAs("x");
  for (const TMenuCommandInfo &info : mainMenuCommands()) {
    QAction *a = window->findChild<QAction *>(info.name);
    ASSERT_NE(a, nullptr) << info.name;
    if (!commandTargetInstalled(info.command)) {
      EXPECT_FALSE(a->isEnabled()) << info.name;
      EXPECT_FALSE(a->toolTip().isEmpty()) << info.name;
    }
  }
  // Installed targets are reached through the items (and their guards).
  static int calls = 0;
  calls = 0;
  showRelationsWindowHook = [] { ++calls; };
  showSpecialFunctionsHook = [](int32_t) { ++calls; };
  showContactWindowHook = [] { ++calls; };
  form->menu->resetMenu(mmFile);
  form->menu->resetMenu(mmExtra);
  form->menu->resetMenu(mmEdit);
  form->menu->resetMenu(mmInfo);
  for (const char *name : {"Relations1", "Relations2", "SpecialFunctions1", "Kontakt1"}) {
    QAction *a = window->findChild<QAction *>(name);
    EXPECT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  EXPECT_EQ(calls, 4);
  showRelationsWindowHook = nullptr;
  showSpecialFunctionsHook = nullptr;
  showContactWindowHook = nullptr;

  // Page commands reach the active page; a command needing a right is
  // refused when the command runs, whatever the item showed.
  form->showPage(tabDoors, true);
  window->findChild<QAction *>("New1")->trigger();
  window->findChild<QAction *>("Dup1")->trigger();
  EXPECT_EQ(stubDoors->letters, "ND");
  userAuth->values[rightChangeSettings] = rightNo;
  hooks.answers = {mrYes};
  window->findChild<QAction *>("SwapDeptNr1")->trigger();
  EXPECT_TRUE(hooks.texts("question").empty());
}

TEST_F(MainWindowTest, ScreenshotReportsAFileItCannotWrite) {
  TVaultraForm *form = open();
  EXPECT_TRUE(form->saveScreenshot(QString::fromStdString((data / "shot.jpg").string())));
  EXPECT_TRUE(fs::exists(data / "shot.jpg"));
  hooks.entries.clear();
  EXPECT_FALSE(form->saveScreenshot(QString::fromStdString((data / "missing" / "shot.jpg").string())));
  EXPECT_FALSE(hooks.texts().empty());
}

// A screenshot that cannot be written whole leaves an earlier file of the
// chosen name as it was and no temporary file beside it, and the message
// names the file: once with a file size limit that the picture runs into
// (as a full disk would stop it), then with each step of the save failing.
TEST_F(MainWindowTest, ScreenshotThatCannotBeWrittenKeepsTheEarlierFile) {
  TVaultraForm *form = open();
  const fs::path shot = data / "shot.jpg";
  const QString name = QString::fromStdString(shot.string());
  const std::string earlier = "an earlier picture";
  const auto wholePicture = [](const std::string &bytes) {
    return bytes.size() > 4 && bytes.compare(0, 2, "\xff\xd8") == 0 &&
           bytes.compare(bytes.size() - 2, 2, "\xff\xd9") == 0;
  };
  const auto check = [&](bool ok) {
    const std::string now = readFileBytes(shot);
    if (ok) {
      EXPECT_TRUE(wholePicture(now));
    } else {
      EXPECT_TRUE(hooks.saw(shot.string()));
      // (A failed flush of the folder comes after the switch: the new
      // picture is in place then, only its durability is in doubt.)
      EXPECT_TRUE(now == earlier || wholePicture(now)) << now.size() << " bytes";
    }
    for (const auto &entry : fs::directory_iterator(data))
      EXPECT_EQ(entry.path().filename().string().rfind(".~shot.jpg", 0), std::string::npos) << entry.path();
  };

  writeFileBytes(shot, earlier);
  hooks.entries.clear();
  {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    void (*previousHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    const bool ok = form->saveScreenshot(name);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(ok);
    check(ok);
    EXPECT_TRUE(readFileBytes(shot) == earlier) << readFileBytes(shot).size() << " bytes";
  }

  bool ok = false;
  sweepFileFailures(
      fsStepWrite | fsStepFsync | fsStepRename, 20,
      [&](int) {
        writeFileBytes(shot, earlier);
        hooks.entries.clear();
      },
      [&] { ok = form->saveScreenshot(name); }, [&] { check(ok); });
}

TEST_F(MainWindowTest, DeadlineCheckGoesIntoTheAutostartFolderOrAFailureIsTold) {
  open();
  loginAs("x");
  const fs::path autostart = fs::path(std::getenv("XDG_CONFIG_HOME")) / "autostart";
  fs::remove_all(autostart);
  QAction *item = window->findChild<QAction *>("DeadlineCheckToAutostart1");
  item->trigger();
  bool found = false;
  for (const auto &entry : fs::directory_iterator(autostart))
    found = found || (entry.path().extension() == ".desktop" &&
                      readFileBytes(entry.path()).find("DeadlineCheck") != std::string::npos);
  EXPECT_TRUE(found);
  EXPECT_TRUE(hooks.saw(getUnit1Phrase(12)));

  // A folder that cannot be written: an error, not the success notice.
  fs::remove_all(autostart);
  writeFileBytes(autostart, "not a folder");
  hooks.entries.clear();
  item->trigger();
  EXPECT_FALSE(hooks.saw(getUnit1Phrase(12)));
  ASSERT_FALSE(hooks.entries.empty());
  EXPECT_EQ(hooks.entries.back().kind, TMsgKind::Error);
  fs::remove_all(autostart);
}

// Two window-wide actions on one key cancel each other and the key does
// nothing; a key shown in two menus is shown in both.
TEST_F(MainWindowTest, EveryShortcutKeyBelongsToOneWindowWideAction) {
  open();
  std::map<QString, QStringList> owners;
  for (QAction *a : window->findChildren<QAction *>())
    if (!a->shortcut().isEmpty() && a->shortcutContext() != Qt::WidgetShortcut)
      owners[a->shortcut().toString()] << a->objectName();
  for (const auto &[key, names] : owners) EXPECT_EQ(names.size(), 1) << key.toStdString() << ": " << names.join(", ").toStdString();
  EXPECT_EQ(find<QAction>("ShowMem1")->shortcut(), find<QAction>("ShowMem2")->shortcut());
}

// The arrow keys on the tab bar go from tab to tab as the tabs are shown:
// over hidden tabs (cylinders and cabinets with the first login's view
// flags, the login page) to the next one shown, and no further at either end.
TEST_F(MainWindowTest, TheArrowKeysOnTheTabBarStepOverHiddenTabs) {
  TVaultraForm *form = open();
  loginAs("x");
  auto *bar = find<QTabBar>("PageControl");
  ASSERT_FALSE(bar->isTabVisible(tabCylinders));
  ASSERT_FALSE(bar->isTabVisible(tabLogin));
  const struct {
    int32_t from;
    Qt::Key key;
    int32_t to;
  } steps[] = {
      {tabDoors, Qt::Key_Right, tabKeys},        {tabKeys, Qt::Key_Left, tabDoors},
      {tabBuildings, Qt::Key_Left, tabBuildings}, {tabHelp, Qt::Key_Right, tabHelp},
      {tabHistory, Qt::Key_Right, tabHelp},
  };
  for (const auto &step : steps) {
    form->showPage(step.from, true);
    bar->setFocus();
    QTest::keyClick(bar, step.key);
    EXPECT_EQ(bar->currentIndex(), step.to) << "from " << step.from;
  }
}

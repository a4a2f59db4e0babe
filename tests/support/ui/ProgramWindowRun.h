#pragma once
// For end-to-end window tests: the program's main window on a fresh data
// folder, started as the program block starts it, with the source tree's
// resources as program folder, recording hooks for messages and questions,
// and the login page; everything put back when the run ends. A test installs
// the parts of the program it needs (pages, windows) before open().

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/MandantUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/FrameLoginUnitUi.h"
#include "pages/ui/FrameUsersUnitUi.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/ProgramStartUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "tests/support/TestSupport.h"

class TProgramWindowRun {
 public:
  explicit TProgramWindowRun(const char *prefix) {
    previousHooks_ = setUiHooks(&hooks);
    savedParams_ = getPgmParams().items();
    getPgmParams().Clear();
    savedSet_ = getPgmSet();
    savedDocuments_ = documentsPathSetting;
    home = makeTempDir(prefix);
    setEnv("XDG_CONFIG_HOME", (home / "config").string());
    resetSettingsStores();
    getPgmSet().programFolder =
        std::filesystem::path(VAULTRA_FIXTURES "/../../resources/").lexically_normal().string();
    getPgmSet().systemFolder = getPgmSet().programFolder;
    getPgmSet().dataFolder = (home / "Daten").string() + "/";
    programDataFolder = getPgmSet().dataFolder;
    tenants.clear();
    applicationTerminating = false;
    startProgramUnits();
    installQtShellWindow();
    setUiHooks(&hooks);
    pageFactories.fill(nullptr);
    pageFactories[tabLogin] = createFrameLogin;
  }
  ~TProgramWindowRun() {
    window.reset();
    mainWindowInstallers.clear();
    pageFactories.fill(nullptr);
    setShellWindow(nullptr);
    finishProgramUnits();
    applicationTerminating = false;
    setUiHooks(previousHooks_);
    getPgmSet() = savedSet_;
    documentsPathSetting = savedDocuments_;
    getPgmParams().setItems(savedParams_);
    // Latest first, so a variable set twice gets its first value back.
    for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
      if (it->wasSet)
        setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        unsetenv(it->name.c_str());
    }
    resetSettingsStores();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }

  // Makes and shows the main window; false when the language did not load.
  bool open() {
    window = std::make_unique<TVaultraWindow>();
    window->form->afterFormCreate1();
    if (!ensureLanguageLoaded()) return false;
    window->form->afterFormCreate2();
    QApplication::processEvents();
    return true;
  }
  // Logs in through the login page (a fresh database lets anybody in).
  void login() {
    window->findChild<QPushButton *>("LoginOkBtn")->click();
    QApplication::processEvents();
  }
  // Makes a user on the users page as a person does (the page must be shown);
  // the page, or null when it is not there.
  TFrameUsers *makeUserOnItsPage(const char *name) {
    auto *users = window->findChild<TFrameUsers *>();
    if (!users) return nullptr;
    QTest::mouseClick(users->UserNewBtn, Qt::LeftButton);
    QTest::keyClicks(users->UserNameEd, name);
    QTest::mouseClick(users->UserSaveBtn, Qt::LeftButton);
    return users;
  }
  // The same for a building on the buildings page.
  TFrameBuildings2 *makeBuildingOnItsPage(const char *name) {
    auto *buildings = window->findChild<TFrameBuildings2 *>();
    if (!buildings) return nullptr;
    QTest::mouseClick(buildings->NewBtn, Qt::LeftButton);
    QTest::keyClicks(buildings->BuildingNameEd, name);
    QTest::mouseClick(buildings->SaveBtn, Qt::LeftButton);
    return buildings;
  }
  // The main menu's item of that object name ("ImportPersons1" ...).
  QAction *action(const char *name) const { return window->findChild<QAction *>(name); }
  // Sets an environment variable for the rest of the run.
  void setEnv(const char *name, const std::string &value) {
    const char *old = std::getenv(name);
    savedEnv_.push_back({name, old != nullptr, old ? old : ""});
    setenv(name, value.c_str(), 1);
  }

  TRecordingUiHooks hooks;
  std::filesystem::path home;
  std::unique_ptr<TVaultraWindow> window;

 private:
  TUiHooks *previousHooks_ = nullptr;
  std::vector<std::string> savedParams_;
  TPgmSet savedSet_;
  std::string savedDocuments_;
  struct TSavedEnv {
    std::string name;
    bool wasSet;
    std::string value;
  };
  std::vector<TSavedEnv> savedEnv_;
};

// Picks the language in the main menu, as a person does.
inline void chooseLanguage(QWidget *window, uint8_t language) {
  auto *menu = window->findChild<QMenu *>("Language1");
  ASSERT_NE(menu, nullptr);
  for (QAction *action : menu->actions())
    if (action->data().toULongLong() == language) {
      action->trigger();
      QApplication::processEvents();
      return;
    }
  FAIL() << "no menu item for language " << int(language);
}

#pragma once
// For end-to-end window tests: the program's main window on a fresh data
// folder, started as the program block starts it, with the source tree's
// resources as program folder, recording hooks for messages and questions,
// and the login page; everything put back when the run ends.

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/MandantUnit.h"
#include "data/UnitVT100.h"
#include "pages/ui/FrameLoginUnitUi.h"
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
    home = makeTempDir(prefix);
    const char *config = std::getenv("XDG_CONFIG_HOME");
    savedConfig_ = config ? config : "";
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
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
    getPgmParams().setItems(savedParams_);
    setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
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
  // The main menu's item of that object name ("ImportPersons1" ...).
  QAction *action(const char *name) const { return window->findChild<QAction *>(name); }

  TRecordingUiHooks hooks;
  std::filesystem::path home;
  std::unique_ptr<TVaultraWindow> window;

 private:
  TUiHooks *previousHooks_ = nullptr;
  std::vector<std::string> savedParams_;
  TPgmSet savedSet_;
  std::string savedConfig_;
};

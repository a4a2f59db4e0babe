#include "shell/ui/ProgramStartUnit.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "base/BasicsUnit.h"
#include "base/ErrorUnit.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/DatabaseFilesUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/OpenDocumentUnit.h"
#include "data/StockCountUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "platform/Ipc.h"
#include "platform/Process.h"
#include "platform/qt/IpcQt.h"
#include "setup/SetupHooksUnit.h"
#include "shell/DeadlineCheckUnit.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/wmCopyDataUnit.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/FormTranslatorQt.h"
#include "setup/ui/InstallFormUnitUi.h"
#include "shell/ui/QtUiHooksUnit.h"
#include "shell/ui/Unit1.h"
#include "shell/ui/UnitVT100WinUi.h"
#include "shell/ui/WebBrowserLazUnit.h"

namespace {

bool sandboxQuery() { return sandboxActive; }
bool timeTravelQuery() { return timeTravelActive; }

// The hand-over to the running program; true when the start should end.
bool handOver(int &exitCode) {
  const TIpcSendResult sent = sendSecondInstanceMessage();
  closeLoaderSplash();
  if (sent == TIpcSendResult::noListener) return false;  // it ended meanwhile: this start goes on
  exitCode = 0;
  if (sent != TIpcSendResult::ok) {
    ensureLanguageLoaded();
    uiHooks().showMessage(TMsgKind::Error, "", getCopyDataPhrase(1));
    exitCode = 1;
  }
  return true;
}

// Qt's platforms that draw nowhere a person could see.
bool invisiblePlatform() {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform) return false;
  const std::string name(platform);
  return name == "offscreen" || name == "minimal" || name.rfind("offscreen:", 0) == 0 || name.rfind("minimal:", 0) == 0;
}

}  // namespace

bool displayAvailable() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char *value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

void startProgramUnits() {
  setWindowProbe(ipcEndpointExists);
  setupPgmSetEntries(getPgmSet());
  startUpSetupHooks();
  setSettingsModeQueries(sandboxQuery, timeTravelQuery);
  startUpInstallWindowHook();
  startUpUnitVT100();
  startUpStockCountUnit();
  startUpUnitVT100Win();
  toolkitLanguageHook = loadToolkitTranslations;
}

void installQtSeams() {
  installQtUiHooks();
  installQtShellWindow();
  installQtIpcWatcher();
  // The help viewer follows local links only inside the language's help folder.
  setHelpFolderQuery(getHelpFolder);
}

void finishProgramUnits() {
  applicationTerminating = true;
  closeLocksmithDatabase();
  if (TLogFilesList *files = actionJournal().files()) files->flushAll(true, true);
  finishUnitVT100Win();
  finishUnitVT100();
  finishSetupHooks();
  toolkitLanguageHook = nullptr;
}

int programMain(int argc, char **argv) {
  startProgramUnits();
  const bool withWindows = displayAvailable();
  std::unique_ptr<QApplication> app;
  if (withWindows) {
    // The program zooms by itself: no scaling of forms by screen density.
    if (!std::getenv("QT_ENABLE_HIGHDPI_SCALING")) setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    app = std::make_unique<QApplication>(argc, argv);
    resetNumericLocale();
    installQtSeams();
  }
  const TPgmParams &params = getPgmParams();
  waitBySwitch();
  int exitCode = 0;
  TStartJob job =
      chooseStartJob(params, remindSwitch, [] { return runningInstanceWindow = ipcEndpointExists(kCommWindowEndpoint); });
  if (job == sjHandOver && !handOver(exitCode)) job = chooseStartJob(params, remindSwitch, [] { return false; });
  if (job >= sjDeadlineCheck) setHighPriority();
  // A job without a window on a platform that shows nothing (as the setup
  // script starts the program) answers on the console: a box there could
  // never be closed, and the run would not end.
  if (withWindows && job != sjInteractive && invisiblePlatform()) setUiHooks(nullptr);
  bool ok = false;
  switch (job) {
    case sjMakeSetup: exitCode = runMakeSetup() ? 0 : 1; break;
    case sjUninstall:
      closeLoaderSplash();
      exitCode = runUninstall() ? 0 : 1;
      break;
    case sjDeadlineCheck:
      setNormalPriority();
      if (ensureLanguageLoaded())
        runDeadlineCheck();
      else
        exitCode = 1;
      break;
    case sjInstallOrder:
      installByCommandLine(params, ok);
      exitCode = ok ? 0 : 1;
      break;
    case sjInteractive:
      if (!withWindows) {
        std::fprintf(stderr, "%s\n",
                     translateText("The program needs a display to show its window.", lngEnglish).text.c_str());
        exitCode = 1;
        break;
      }
      readTimeTravelSwitch(params);
      QGuiApplication::setApplicationDisplayName(kProductName);
      {
        TVaultraWindow window;
        // Programs started without waiting (another instance, a document's
        // viewer) are reaped when they end, not only at the next start; a
        // document's opener that fails late is told then.
        QTimer reaper;
        QObject::connect(&reaper, &QTimer::timeout, [] {
          reapEndedChildren();
          tellLateOpenerFailures();
        });
        reaper.start(1000);
        window.form->afterFormCreate1();
        processMessagesCounted();
        if (!ensureLanguageLoaded()) {
          exitCode = 1;
        } else {
          window.form->afterFormCreate2();
          if (!applicationTerminating) exitCode = app->exec();
          // An unattended "autoImport" start that failed.
          if (exitCode == 0) exitCode = programExitCode;
        }
      }
      break;
    default: break;  // a hand-over done, or a "remind" start
  }
  finishProgramUnits();
  return exitCode;
}

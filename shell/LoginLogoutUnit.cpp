#include "shell/LoginLogoutUnit.h"

#include <array>
#include <optional>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ImportCommon.h"
#include "shell/MainMenuUnit.h"
#include "shell/MainWindowUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/ProgramBlockUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/wmCopyDataUnit.h"

bool installMenuFlag = true;
std::string importPathSetting;
bool backupFlag = false;
bool alternativeBlocking = false;
std::string planViewSetting;
std::function<void()> onMandantChosen;
bool databaseJustCreated = false;
int programExitCode = 0;

namespace {

constexpr int32_t kDriveFixed = 3;
constexpr int32_t kDriveRemote = 4;

std::string setting(int32_t store, const char *key) {
  std::string value;
  readSetting(value, store, key);
  return trimStr(value);
}

// Placeholders expanded, made absolute against the program folder.
std::string settingPath(int32_t store, const char *key) {
  std::string path = setting(store, key);
  if (path.empty()) return path;
  std::string expanded;
  expandDataPathPlaceholder(expanded, path, getPgmSet().dataFolder);
  replaceUserNamePlaceholder(expanded);
  makePathAbsolute(getPgmSet().programFolder, expanded);
  return expanded;
}

std::string userViewSetting(const char *key) {
  std::string value;
  // User 0 (no user made yet) reads the settings record, where its view
  // settings are stored.
  if (DB) DB->getIniValue(value, currentUserId, key);
  return trimStr(value);
}

void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

void pump() { uiHooks().processMessages(); }

void terminateApplication() { shellWindow().terminateApplication(); }

// The receipt templates the program settings name; those of a data folder
// fill the rest for as long as a database of that folder is open.
std::array<std::string, 6> programTemplatePaths;

bool journalWriting() {
  TLogFilesList *files = actionJournal().files();
  return !files || !files->writeDisabled;
}

}  // namespace

// ---- Settings ---------------------------------------------------------------------------------

void readProgramSettings() {
  const std::string dateFormat = setting(skProgram, "DateFormat");
  if (!dateFormat.empty()) setDateOrderFromFormat(dateFormat);
  setHolderTerms(setting(skProgram, "PersonsTerm"), setting(skProgram, "PersonsDeptTerm"));
  if (setting(skProgram, "SigPad") == "0") signaturePadEnabled = false;
  installMenuFlag = setting(skProgram, "Menu.Install") != "0";
  importPathSetting = setting(skProgram, "ImportPath");
  setTempBaseFolder(settingPath(skProgram, "TempPath"));
  errorLogFile = settingPath(skProgram, "ErrorLogFile");
  successLogFile = settingPath(skProgram, "SuccessLogFile");
  if (sharedTenantRegister.empty()) sharedTenantRegister = settingPath(skProgram, "MultiSubscriber");
  loadFormTemplatePaths(skProgram);
  programTemplatePaths = templatePaths;
}

void readDataFolderSettings() {
  setHolderTerms(setting(skDataFolder, "PersonsTerm"), setting(skDataFolder, "PersonsDeptTerm"));
  std::string docPath = settingPath(skDataFolder, "DocPath");
  if (!docPath.empty() && docPath.back() != '/') docPath += '/';
  documentsPathSetting = docPath;
  const int64_t interval = strToInt64OrMinus1(setting(skDataFolder, "BackupInterval"));
  if (interval != 0 && interval != -1) backupFlag = true;
  webLinksEnabled = setting(skDataFolder, "WebLinks") != "0";
  alternativeBlocking = setting(skDataFolder, "AltBlocking") == "1";
  setLockIdentity(alternativeBlocking);
  loadSomeViewsLetters();
  if (someViewsLetters.size() > 7) someViewsLetters.resize(7);
  // Templates of the folder opened before (another tenant's) do not stay.
  templatePaths = programTemplatePaths;
  loadFormTemplatePaths(skDataFolder);
  if (FrameKeys) FrameKeys->applyTexts();
}

void readUserViewSettings() {
  // The switch the handover page and the print window follow: a login by
  // name takes the program's and then this user's value. Where no user
  // record exists yet, nothing of the settings dialog's choice is stored,
  // so the run's switch stays (only a stored "0" turns it off).
  const bool padOff = setting(skProgram, "SigPad") == "0" || userViewSetting("SigPad") == "0";
  if (currentUserId != 0) signaturePadEnabled = !padOff;
  else if (padOff) signaturePadEnabled = false;
  const std::string viewTab = userViewSetting("ViewTab");
  if (viewTab.size() > 3) viewTabText = viewTab.substr(0, 7);
  loadViewSortSettings();
  const std::string planView = userViewSetting("PlanView");
  if (!planView.empty()) planViewSetting = planView;
  if (FrameKeys) FrameKeys->applyViewSettings();
  if (FramePersons) FramePersons->applyViewSettings();
}

// ---- Rules ------------------------------------------------------------------------------------

std::string paddedViewTabText(const std::string &text) {
  std::string padded = text;
  while (padded.size() < 4) padded += '1';
  while (padded.size() < 6) padded += '0';
  return padded;
}

bool transferTabAllowed() {
  if (readOnlyMode) return false;
  return !(userAuth && userAuth->values[rightIssueKeys] == rightNo && userAuth->values[rightTakeKeysBack] == rightNo);
}

bool networkNoteApplies(const std::string &programFolder, const std::string &dataFolder) {
  return !programFolder.empty() && !dataFolder.empty() && isDriveOfType(programFolder, kDriveRemote) &&
         isDriveOfType(dataFolder, kDriveFixed);
}

bool startedAsView() {
  std::string value;
  return getPgmParams().findParam(kAutoLoginFileParam, value) > 0;
}

// ---- The working cycle ------------------------------------------------------------------------

void updateWindowCaption() {
  const std::string a = getPgmParams().getParamValue("multistart");
  const std::string b = currentTenant ? currentTenant->name : std::string();
  const std::string text = !a.empty() && !b.empty() ? a + "  -  " + b : a + b;
  if (mainWindowAccess) mainWindowAccess->setWindowCaption(buildMainCaption(text));
  setApplicationTitle(text);
}

void showLoginScreen(bool initial) {
  sandboxActive = false;
  if (mainWindowAccess) mainWindowAccess->hideFrameUnlessLogin();
  if (pageControl)
    for (int32_t tab = 1; tab < kPageCount; ++tab)
      if (tab != tabHelp) pageControl->setTabVisible(tab, false);
  clearAllPages();
  TPgmSet &set = getPgmSet();
  if (programDataFolder.empty()) determineDataFolder(false, true);
  if (set.dataFolder.empty())
    set.dataFolder = programDataFolder;
  else if (programDataFolder.empty())
    programDataFolder = set.dataFolder;
  if (initial) {
    std::string code = setting(skProgram, "Lng");
    if (code.size() > 3) code.resize(3);
    setProgramLanguage(rootLanguages ? rootLanguages->getLanguageByCode(code) : 0);
  }
  updateWindowCaption();
  if (mainWindowAccess) mainWindowAccess->setMainMenuAttached(true);
  if (pageControl) pageControl->setEnabled(true);
  showPage(tabLogin, true);
  if (mainWindowAccess) mainWindowAccess->setPreviousTab(tabLogin);
  onMandantChosen = onTenantChosen;
  if (!FrameLogin) return;
  const int32_t answer = FrameLogin->prepareLogin();
  if (answer == 21)
    openTenantDatabase();
  else if (answer == 15)
    terminateApplication();
}

void onTenantChosen() {
  std::string line;
  mandantDisplayLine(line, currentTenant);
  regWriteStr(false, "LastSubscriber", line);
  std::string folder;
  getMandantDataPath(folder, currentTenant);
  getPgmSet().dataFolder = folder;
  openTenantDatabase();
}

void openTenantDatabase() {
  updateWindowCaption();
  sandboxActive = currentTenant && currentTenant->isSandbox;
  if (mainWindowAccess) mainWindowAccess->applyModeColour();
  TPgmSet &set = getPgmSet();
  const std::string &dataFolder = set.dataFolder;
  // Another instance of ours started this one to show a database (the link
  // to another database, the time-travel view): it logs in with the user
  // that instance sends and only reads. Nothing is written into that
  // folder: no probe file, no journal line, no month copy, no save.
  const bool viewOnly = startedAsView();
  if (viewOnly) readOnlyMode = true;
  if (networkNoteApplies(set.systemFolder, dataFolder))
    showBox(TMsgKind::Information, getUnit1PhraseArg(1, set.systemFolder) + " " + dataFolder);
  if (!viewOnly && !dataFolder.empty() && testFolderWritable(dataFolder, true) != rOk) {
    closeLoaderSplash();
    showBox(TMsgKind::Error, getUnit1PhraseArg(2, dataFolder));
    readOnlyMode = true;
    return;
  }
  readDataFolderSettings();
  bool opened = false;
  const std::string dataFile = getPgmParams().getParamValue("datafile");
  // The time-travel instance's rebuild of its moment, under one wait panel.
  std::optional<TTimeTravelRebuild> rebuild;
  if (DB) DB->lockFileOfCopy.clear();
  if (!dataFile.empty()) {
    if (DB && timeTravelActive && !dataFolder.empty()) {
      // The month copy is read under the lock of the database it copies.
      std::string name;
      getMandantDataFileName(name, currentTenant ? currentTenant->name : std::string());
      DB->lockFileOfCopy = dataFolder + (dataFolder.back() == '/' ? "" : "/") + name + ".wpf";
    }
    // A month copy made again after it was lost holds a later state: an
    // earlier moment would show records made after it.
    if (const double validFrom = timeTravelActive ? monthCopyValidFrom(dataFile) : 0;
        validFrom > 0 && timeTravelMoment < validFrom) {
      closeLoaderSplash();
      showBox(TMsgKind::Warning, timeTravelNotPossibleText(timeTravelMoment, validFrom));
      terminateApplication();
      return;
    }
    // Opening a large month copy takes seconds too: the wait panel of the
    // replay is shown from its start on.
    if (DB && timeTravelActive) {
      rebuild.emplace(dataFile, UnitVT100::phraseText(45));
      opened = rebuild->open(*DB, kApplicationName);
    } else {
      opened = DB && DB->openFile(dataFile, kApplicationName);
    }
  } else if (!dataFolder.empty()) {
    std::string name;
    getMandantDataFileName(name, currentTenant ? currentTenant->name : std::string());
    opened = DB && DB->openDatabase(dataFolder, name, kApplicationName);
  }
  if (!opened) {
    rebuild.reset();
    closeLoaderSplash();
    showBox(TMsgKind::Error, getUnit1PhraseArg(4, dataFolder));
    terminateApplication();
    return;
  }
  // Later steps may save the new database: whether this opening made it is
  // taken now.
  databaseJustCreated = DB->fileWasMissing;
  initJournalAfterDbOpen();
  if (DB->itemsLock && DB->itemsLock->hadEntry) {
    showBox(TMsgKind::Error, getUnit1Phrase(25) + "\r" + getUnit1Phrase(26) + "\r" + getUnit1Phrase(27));
    readOnlyMode = true;
  }
  attachTimeTravelJournalIfNeeded();
  // Opened for reading only by the person's answer: the action journal
  // writes nothing either.
  if (DB->readOnlyByAnswer)
    if (TLogFilesList *files = actionJournal().files()) files->setWriteEnabled(false);
  if (viewOnly || timeTravelActive) {
    if (TLogFilesList *files = actionJournal().files()) files->setWriteEnabled(false);
    DB->saveState = 4;
    DB->autoSave = false;
    DB->journalSuppressedId = journalSuppressAll;
  }
  // Up to a month of journal is read: the wait panel shows how far, and the
  // window stays alive meanwhile. There is no cancelling: a replay stopped
  // halfway would show a state of no moment anybody chose.
  if (timeTravelActive) {
    if (!rebuild) rebuild.emplace(std::string(), UnitVT100::phraseText(45));
    rebuild->replay(*DB, timeTravelMoment);
    rebuild.reset();
  }
  openLocksmithDatabase(false);
  std::string minStock;
  DB->getValue(minStock, DB->getSettingsRecordId(false), "MinStkKeys");
  minStockWarning = !minStock.empty();
  if (minStockWarning && FrameKeys) FrameKeys->applyTexts();
  loadKeysystemNames();
  refillKeysystemCombos();
  refillBuildingFilterCombos();
  if (mainWindowAccess) mainWindowAccess->showHelpPage("login.html");
  showPage(tabLogin, true);
  if (FrameDoors2) FrameDoors2->leaveEditMode();
  if (FrameKeys) FrameKeys->setViewMode(4);
  if (FrameUsers) FrameUsers->resetPage();
  if (FrameLogin) FrameLogin->afterDatabaseOpen();
  if (pageControl && pageControl->activeTab() == tabLogin && mainWindowAccess) mainWindowAccess->focusLoginField();
  checkOldInstallationVersion();
}

void afterLogin() {
  readUserViewSettings();
  setProgramLanguage(lngEnvironment ? lngEnvironment->chosenLanguage : 0);
  updateWindowCaption();
  fillUserAuthAtLogin(userAuth, currentUserId);
  shellWindow().setBusyCursor(true);
  pump();
  const bool justCreated = databaseJustCreated;
  databaseJustCreated = false;
  if (justCreated) {
    naturalSortFlags[3] = 1;
    naturalSortFlags[4] = 1;
    naturalSortFlags[6] = 1;
    DB->beginUpdate();
    saveSortSettings();
    ensureMainBuildingAndCabinet(false);
    DB->endUpdate();
  }
  viewTabText = paddedViewTabText(viewTabText);
  applyTabVisibility();
  if (pageControl) {
    pageControl->setTabVisible(tabKeys, true);
    pageControl->setTabVisible(tabPersons, true);
    pageControl->setTabVisible(tabTransfer, transferTabAllowed());
  }
  showPage(pageOfRecordClass(static_cast<uint8_t>(getStartItemClass(DB))), true);
  if (pageControl) pageControl->setTabVisible(tabLogin, false);
  if (FrameLogin) FrameLogin->releaseLists();
  refreshAllPages(false);
  if (FrameKeys) FrameKeys->setViewMode(4);
  if (FrameDoors2) FrameDoors2->leaveEditMode();
  if (FramePersons) FramePersons->leaveEditMode();
  if (FrameTransfer) FrameTransfer->resetTransfer(0);
  createPageFrame(tabDeadlines);
  // Without the deadlines page (it comes with its own part of the program)
  // the due deadlines are not listed at login.
  if (FrameLimits) {
    if (FrameLimits->fillLimitsGrid() > 0)
      showPage(tabDeadlines, true);
    else
      FrameLimits->setInfoPanelVisible(false);
  }
  if (mainWindowAccess) mainWindowAccess->showHelpPage("index.html");
  showTransferHelpPage("index.html");
  shellWindow().setBusyCursor(false);
  pump();
  std::string items = getPgmParams().getParamValue("currentItems");
  if (items.empty() && DB && currentUserId != 0) DB->getValue(items, currentUserId, "LastItems");
  if (!items.empty()) gotoRecordList(items);
  storeLoginDate();
  if (sandboxActive)
    showBox(TMsgKind::Information,
            getUnit1Phrase(28) + "\r\r" + getUnit1Phrase(29) + "\r\r" + getUnit1Phrase(30));
  const std::string autoImport = getPgmParams().getParamValue("autoImport");
  if (!autoImport.empty()) {
    getPgmParams().deleteParam("autoImport");
    bool imported = false;
    if (runAutoImportHook)
      imported = runAutoImportHook(autoImport, true);
    else
      writeErrorLogLine("Import failed", autoImport);
    // Whoever started the program unattended learns the result from its exit code.
    if (!imported) programExitCode = 1;
    terminateApplication();
    return;
  }
  // The demo tour exists only where its part of the program is built.
  if (justCreated && demoTourServices) demoTourServices->start();
}

bool logout(bool forced) {
  if (forced && importRunning()) {
    // Closing the database under the running import would lose its rows:
    // it stops after the current row, saves and gives its locks back first.
    requestImportStop();
    return false;
  }
  if (mainWindowAccess) mainWindowAccess->closeOpenFileDialog();
  if (demoTourServices) demoTourServices->end();
  if (forced)
    cancelEditOnPages(kAllPages);
  else if (warnIfInputActive())
    return false;
  if (handoverServices) handoverServices->hideBasketWindow();
  if (mainWindowAccess) mainWindowAccess->closeAllWindowFrames(forced);
  // Windows of their own over the main window that show the store's records.
  if (closeToolsWindowsHook) closeToolsWindowsHook();
  if (closeImportWindowsHook) closeImportWindowsHook();
  if (DB && currentUserId != 0 && !(forced && !DB->modified)) DB->setValueIfChanged(currentUserId, "LastItems", "");
  if (FramePersons) FramePersons->releaseCache();
  if (FrameBuildings2) FrameBuildings2->resetOnlyThisHouse();
  if (pageControl) pageControl->setEnabled(false);
  bool terminate = (DB && DB->saveState != 0) || !journalWriting();
  if (DB) DB->closeDatabase();
  // The locksmith database belongs to the data just closed: left open, the
  // next tenant or a sandbox chosen at the login would read and write it.
  closeLocksmithDatabase();
  if (TLogFilesList *files = actionJournal().files()) {
    files->flushAll(true, false);
    if (!terminate) {
      if (FrameHistory) FrameHistory->clearHistoryGrid();
      files->closeAll();
    }
  }
  if (sandboxActive && !forced) {
    if (uiHooks().askQuestion(TMsgKind::Confirmation, "", getUnit1Phrase(44), {mrYes, mrNo}, mrNo) == mrYes) {
      pump();
      // Said as it is: a folder or register line that stays is named.
      std::string folder;
      getMandantDataPath(folder, currentTenant);
      if (removeSandboxTenant())
        showBox(TMsgKind::Information, getPhraseByIDCR(293));
      else
        showBox(TMsgKind::Warning, getPhraseByIDCR(342) + "\r" + folder);
      terminate = true;
    }
  }
  loggedIn = false;
  currentUserId = 0;
  currentUserName.clear();
  getPgmSet().dataFolder = programDataFolder;
  currentTenant = nullptr;
  if (terminate)
    terminateApplication();
  else
    showLoginScreen(false);
  return true;
}

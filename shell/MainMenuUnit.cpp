/*
 * Holds the table of the main menu's commands, works out how each item looks at the moment and
 * runs the command that was chosen. runMenuCommand is the entry: it first asks
 * commandTargetInstalled whether the part the command needs is present, then passes the guards,
 * then calls a helper, a page or a hook. menuItemState uses the same commandTargetInstalled, so an
 * item whose target is missing is greyed and also does nothing when called. The hooks start as
 * null and are shared with the login and logout steps. Windows opened from here run inside small
 * scope objects that hide or detach parts of the main window and bring them back at the end of the
 * scope.
 */
#include "shell/MainMenuUnit.h"

#include <algorithm>
#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "base/UiHooks.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcuts.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "setup/SetupServices.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/MainWindowUnit.h"
#include "shell/PageFramesUnit.h"
#include "shell/UnitVT100Win.h"
#include "tools/ExtraDbLinkUnit.h"

// This and the hooks below stay null until the part of the program that owns the window sets them.
// The commands call them without a null test of their own, because runMenuCommand has asked
// commandTargetInstalled before.
bool (*showTableImportHook)(int32_t contentType) = nullptr;
// Called by afterLogin for an "autoImport" start, not by a menu command. False as result makes the
// program end with exit code 1.
bool (*runAutoImportHook)(const std::string &fileName, bool quiet) = nullptr;
void (*showPlanImportHook)() = nullptr;
void (*showKwdImportHook)() = nullptr;
void (*showXmlImportHook)() = nullptr;
void (*showImportChangeLogsHook)() = nullptr;
void (*showDatabaseExportHook)() = nullptr;
// Called by logout before the database is closed, so that no import window is left showing records
// of a closed store. logout tests it for null itself.
void (*closeImportWindowsHook)() = nullptr;
// False means there is nothing to go to. On true, a holderId other than 0 asks for the row of key
// and holder, with copy telling which one; with holderId 0 just the record id counts.
bool (*showExtendedSearchHook)(int64_t &id, int64_t &holderId, std::string &copy) = nullptr;
// Returns the record to go to after the window has closed, or 0 for none.
int64_t (*showLockingPlanHook)() = nullptr;
void (*showFloorPlanWindowHook)() = nullptr;
void (*showRelationsWindowHook)() = nullptr;
void (*showSpecialFunctionsHook)(int32_t mode) = nullptr;
// True asks the caller to refresh the pages; the same holds for the results of showFieldEditorHook
// and editKeySystemsHook.
bool (*showMassRenameHook)() = nullptr;
bool (*showFieldEditorHook)() = nullptr;
void (*showChangeLogHook)() = nullptr;
void (*showLinkedFilesWindowHook)(int64_t recordId, const std::string &title) = nullptr;
// False ends the command without opening the list of linked files, see linkedFilesCommand.
bool (*addLinkedFileToRecordHook)(int64_t recordId) = nullptr;
void (*showDemoDataWindowHook)() = nullptr;
void (*closeToolsWindowsHook)() = nullptr;
bool (*editKeySystemsHook)() = nullptr;
void (*showContactWindowHook)() = nullptr;
// The page is the one the dialog opens on: the menu passes 0 for the settings and 1 for the print
// templates.
void (*showSettingsDialogHook)(int32_t page) = nullptr;
// Besides the two menu commands, afterLogin starts the tour for a database just created and logout
// ends it. Null where that part is not built.
TDemoTourServices *demoTourServices = nullptr;

namespace {

// Built once at the first call and then shared, so references handed out by menuCommandInfo stay
// valid for the whole run.
const std::vector<TMenuCommandInfo> &commandTable() {
  // The order of the rows is part of the rule: menuCommandInfo takes the command's number as index
  // into this table. A new command needs its row at the very place its enum value has, or the rows
  // behind it describe the wrong commands.
  static const std::vector<TMenuCommandInfo> table = {
      {mcSelDBFile1, mmFile, "SelDBFile1", "Datenbank auswählen ...", "", false},
      {mcSandbox1, mmFile, "Sandbox1", "Sandkasten ...", "", false},
      {mcImportPlan1, mmFile, "ImportPlan1", "Excel-Schließplan importieren ...", "", true},
      {mcImportKWD1, mmFile, "ImportKWD1", "KWD-Datei importieren ...", "", false},
      {mcImportXML1, mmFile, "ImportXML1", "XML-Datei importieren ...", "", false},
      {mcImportKeys1, mmFile, "ImportKeys1", "Schlüssel importieren ...", "", false},
      {mcImportPersons1, mmFile, "ImportPersons1", "Personen importieren ...", "", false},
      {mcImportDoors1, mmFile, "ImportDoors1", "Türen importieren ...", "", false},
      {mcImportTransfer1, mmFile, "ImportTransfer1", "Schlüsselübergabe importieren ...", "", false},
      {mcImportNew1, mmFile, "ImportNew1", "Individueller Import ...", "", false},
      {mcImportInventoryTaking1, mmFile, "ImportInventoryTaking1", "Inventur-Zahlen importieren ...", "", false},
      {mcImportShowBooking1, mmFile, "ImportShowBooking1", "Änderungsprotokolle anzeigen", "", false},
      {mcRandomData1, mmFile, "RandomData1", "Daten automatisiert erzeugen ...", "", false},
      {mcSwapDepartmentAndNumber, mmFile, "SwapDeptNr1", "Abteilung und Nr. tauschen", "", false},
      {mcDBExport1, mmFile, "DBExport1", "Datenbank exportieren ...", "", true},
      {mcExportDoors1, mmFile, "ExportDoors1", "Türen exportieren ...", "", false},
      {mcExportKeys1, mmFile, "ExportKeys1", "Schlüssel exportieren ...", "", false},
      {mcExportPersons1, mmFile, "ExportPersons1", "Personen exportieren ...", "", false},
      {mcExportKeysAndHoldersExcel, mmFile, "ExportKeysAndHoldersExcel", "Schlüssel und Besitzer exportieren ...", "",
       false},
      {mcRelations2, mmFile, "Relations2", "Beziehungen ...", "", false},
      {mcExportInventoryTemplate1, mmFile, "ExportInventoryTemplate1", "Inventur-Vorlage exportieren ...", "", false},
      {mcPrint1, mmFile, "Print1", "Drucken ...", "Ctrl+P", true},
      {mcInstallPgmMenu, mmFile, "InstallPgmMenu", "Programm installieren ...", "", true},
      {mcLogout1, mmFile, "Logout1", "Logout", "F10", true},
      {mcFileClosePgm, mmFile, "FileClosePgm", "Programm beenden", "", false},

      {mcNew1, mmEdit, "New1", "Neu", "Ctrl+N", false},
      {mcNewBunch1, mmEdit, "NewBunch1", "Neues Schlüsselbund", "", false},
      {mcEd1, mmEdit, "Ed1", "Ändern", "Ctrl+E", false},
      {mcDup1, mmEdit, "Dup1", "Duplizieren", "Ctrl+D", false},
      {mcSave1, mmEdit, "Save1", "Speichern", "Ctrl+S", false},
      {mcDefectCyl1, mmEdit, "defectCyl1", "Zylinder ausmustern ...", "", true},
      {mcLinkToExtraDB1, mmEdit, "LinkToExtraDB1", "Verknüpfung zu anderer Datenbank ...", "", false},
      {mcSeek1, mmEdit, "Seek1", "erweiterte Suche ...", "Ctrl+F", true},
      {mcMem1, mmEdit, "Mem1", "Datensatz merken (zum Warenkorb)", "Ctrl+M", false},
      {mcAddLinkedFile1, mmEdit, "AddLinkedFile1", "Mit Datei verknüpfen ...", "", true},
      {mcShowLinkedFiles1, mmEdit, "ShowLinkedFiles1", "Verknüpfte Dateien anzeigen ...", "", false},
      {mcUsers1, mmEdit, "Users1", "Benutzer ...", "", true},
      {mcKeysystems1, mmEdit, "Keysystems1", "Schließanlagen ...", "", false},
      {mcEditCylinders1, mmEdit, "EditCylinders1", "Schließzylinder ...", "", false},
      {mcEditCabinets1, mmEdit, "EditCabinets1", "Schlüsselschränke ...", "", false},
      {mcSpecialFunctions1, mmEdit, "SpecialFunctions1", "Spezialfunktionen ...", "", true},
      {mcMassRename1, mmEdit, "MassRename1", "Massenumbenennung ...", "", false},
      {mcDBAdmin1, mmEdit, "DBAdmin1", "Database Admin ...", "", false},
      {mcSettings1, mmEdit, "Settings1", "Einstellungen ...", "", true},
      {mcSettingsPrintTemplates1, mmEdit, "SettingsPrintTemplates1", "Druckvorlagen bearbeiten ...", "", false},

      {mcRefresh1, mmView, "Refresh1", "Aktualisieren (Netzwerk)", "F5", false},
      {mcShowMem2, mmView, "ShowMem2", "Gemerkte Datensätze / Warenkorb", "F9", false},
      {mcViewBuildings1, mmView, "ViewBuildings1", "Gebäude", "", true},
      {mcViewCylinders1, mmView, "ViewCylinders1", "Schließzylinder", "", false},
      {mcViewGroups1, mmView, "ViewGroups1", "Gruppen", "", false},
      {mcViewDoors1, mmView, "ViewDoors1", "Türen", "", false},
      {mcViewCabinets1, mmView, "ViewCabinets1", "Schränke", "", false},
      {mcViewTransfer1, mmView, "ViewTransfer1", "Übergabe", "", false},
      {mcViewLimits1, mmView, "ViewLimits1", "Fristen", "", false},
      {mcViewHistory1, mmView, "ViewHistory1", "Journal", "", false},
      {mcViewUsers1, mmView, "ViewUsers1", "Benutzer", "", false},

      {mcSortName1, mmSort, "SortName1", "nach Bezeichnung", "", false},
      {mcSortLock1, mmSort, "SortLock1", "nach Schließung", "", false},
      {mcSortPos1, mmSort, "SortPos1", "nach Position", "", false},
      {mcSortNotAdjust1, mmSort, "SortNotAdjust1", "nach Ziffernfolge  1, 10, 11, 2, 3", "", true},
      {mcSortAdjust1, mmSort, "SortAdjust1", "nach Zahlenwert   1, 2, 3, 10, 11", "", false},

      {mcBarcode1, mmExtra, "Barcode1", "Suche mittels Barcode ...", "F4", false},
      {mcKeyBox1, mmExtra, "KeyBox1", "Bestandsliste ...", "F6", false},
      {mcKeysAndHoldersMenu1, mmExtra, "KeysAndHoldersMenu1", "Schlüssel und Besitzer ...", "", false},
      {mcPlan1, mmExtra, "Plan1", "Schließplan ...", "F7", true},
      {mcFloorplan1, mmExtra, "Floorplan1", "Grundriss ...", "F8", false},
      {mcRelations1, mmExtra, "Relations1", "Beziehungen ...", "", false},
      {mcChangeLog1, mmExtra, "ChangeLog1", "Detailliertes Bearbeitungsprotokoll ...", "", false},
      {mcShowMem1, mmExtra, "ShowMem1", "Gemerkte Datensätze / Warenkorb ...", "F9", true},

      {mcSmallWinSize1, mmWindow, "SmallWinSize1", "Fenster verkleinern", "", false},
      {mcOptWinSize1, mmWindow, "OptWinSize1", "Optimale Größe", "", false},
      {mcWinForeground1, mmWindow, "WinForeground1", "Fenster immer im Vordergrund", "", false},
      {mcScreenshot1, mmWindow, "Screenshot1", "Screenshot speichern unter ...", "", true},
      {mcFontBiggerMenu, mmWindow, "FontBiggerMenu", "Schrift größer", "Ctrl++", true},
      {mcFontSmallerMenu, mmWindow, "FontSmallerMenu", "Schrift kleiner", "Ctrl+-", false},
      {mcFontNormalMenu, mmWindow, "FontNormalMenu", "Schrift normal", "Ctrl+0", false},

      {mcHelpInstructionsOnline1, mmHelp, "HelpInstructionsOnline1", "Webseite: Anleitung", "", false},
      {mcHomepageInstallTips2, mmHelp, "HomepageInstallTips2", "Webseite: Setup-Hinweise (PDF)", "", false},
      {mcHelpF1, mmHelp, "HelpF1", "Hilfe", "F1", true},
      {mcTransferHelp1, mmHelp, "TransferHelp1", "Hilfe zur Übergabe", "", false},
      {mcDemoTourStart1, mmHelp, "DemoTourStart1", "Demo-Tour starten", "", true},

      {mcKontakt1, mmInfo, "Kontakt1", "Info und Kontakt ...", "F2", false},
      {mcComponentLicensesMenu, mmInfo, "ComponentLicensesMenu", "Komponentenlizenzen ...", "", false},
      {mcDemoTour1, mmInfo, "DemoTour1", "Demo-Tour ...", "", true},
      {mcHomepageInstallTips1, mmInfo, "HomepageInstallTips1", "Webseite: Setup-Hinweise (PDF)", "", true},
      {mcUpdateHomepage1, mmInfo, "UpdateHomepage1", "Webseite: Updates", "", false},
      {mcPrices2, mmInfo, "Prices2", "Webseite: Preisliste", "", false},
      {mcDeadlineCheckToAutostart1, mmInfo, "DeadlineCheckToAutostart1", "Fristenprüfung in den Autostart legen", "",
       true},

      {mcRenameTabMenu, mmTabPopup, "RenameTabMenu", "Reiter umbenennen ...", "", false},
  };
  return table;
}

// ---- Guards ----

bool notNested() { return messageLoopDepth == 0; }
// Here and in noInput the answer of the warning function is turned round: true means the command
// may go on. The call does more than test, so a guard belongs behind the cheaper ones in a
// condition, where the short circuit leaves it out once another guard has refused.
bool notBusy() { return !warnIfBusy(); }
bool noInput() { return !warnIfInputActive(); }
// Without a userAuth the answer is no, so a command that needs a right is refused as long as no
// rights are loaded.
bool right(int32_t index) { return userAuth && !userAuth->isForbidden(index); }
bool loggedInGuard() {
  if (loggedIn) return true;
  showPleaseLogIn();
  return false;
}
// Refuses in time travel as well as in the sandbox; both get the same message.
bool notSandboxGuard() {
  if (!sandboxActive && !timeTravelActive) return true;
  uiHooks().showMessage(TMsgKind::Information, "", UnitVT100::phraseText(75));
  return false;
}

// Without a page control the result is -1, which fits none of the tab cases, so a switch over it
// ends in its default branch.
int32_t activeTab() { return pageControl ? pageControl->activeTab() : -1; }

void info(const std::string &text) { uiHooks().showMessage(TMsgKind::Information, "", text); }
void beep() { shellWindow().beep(); }

// Hides the page area (or the whole main window) while another window runs.
struct TPageAreaHidden {
  // The counterpart is in the destructor, so the pages come back on every way out of the scope, an
  // early return included. The object needs a name: an unnamed temporary would show the area again
  // at once.
  TPageAreaHidden() { showPageArea(false); }
  ~TPageAreaHidden() { showPageArea(true); }
};
struct TMainWindowHidden {
  TMainWindowHidden() {
    if (mainWindowAccess) mainWindowAccess->setMainWindowVisible(false);
  }
  ~TMainWindowHidden() {
    if (mainWindowAccess) mainWindowAccess->setMainWindowVisible(true);
  }
};
// Takes the menu off for the length of a scope. Where it stands behind TPageAreaHidden in the same
// or an inner scope, the menu is attached again first and the pages are shown after it, as
// destructors run in reverse order.
struct TMenuDetached {
  TMenuDetached() {
    if (mainWindowAccess) mainWindowAccess->setMainMenuAttached(false);
  }
  ~TMenuDetached() {
    if (mainWindowAccess) mainWindowAccess->setMainMenuAttached(true);
  }
};

// The main window is hidden until the hook returns. The content types passed by the menu are 4 for
// keys, 5 for persons, 3 for doors, 15 for the transfer import and 0 for the individual import.
bool tableImport(int32_t contentType) {
  TMainWindowHidden hidden;
  return showTableImportHook(contentType);
}

// Export runs through the same page methods as printing: true is passed here, false in
// printCommand. The page is shown first, because that may be what creates it; pageFrameOfTab and
// FrameKeys are read only afterwards.
void exportListOf(int32_t tab) {
  showPage(tab, true);
  info(getPhraseByIDCR(4) + "\r" + getPgmSet().dataFolder);
  // The keys page has its own list method and is reached through FrameKeys; the other pages go
  // through the common base. A page that is missing or of another type gives a null cast and
  // nothing is exported.
  if (tab == tabKeys) {
    if (FrameKeys) FrameKeys->printKeyList(true);
  } else if (auto *page = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab))) {
    page->printItem(true);
  }
}

bool keysAndHolders() {
  // The store is brought up to date before the right is tested and the window opens, so the window
  // starts from the present records.
  reloadDBAndRefreshIfChanged();
  if (!right(rightPrintAndExport)) return false;
  int64_t keyId = 0, personId = 0;
  {
    // The inner block ends before the jumps below, so the menu is attached and the page area
    // visible again when gotoRecord changes the page.
    TPageAreaHidden area;
    if (mainWindowAccess) mainWindowAccess->setLeftColorImageVisible(false);
    TMenuDetached menu;
    handoverServices->runKeysAndHoldersWindow(keyId, personId);
    if (mainWindowAccess) mainWindowAccess->setLeftColorImageVisible(true);
  }
  // Both ids may be set by the window. The person is taken last, so with both set the person's
  // record is the one that remains in front.
  if (keyId != 0) gotoRecord(keyId, true);
  if (personId != 0) gotoRecord(personId, true);
  return true;
}

void sandboxCommand() {
  // Inside a sandbox the command is the way out: logout itself then asks whether the sandbox is to
  // be removed, so nothing is deleted here.
  if (sandboxActive) {
    if (uiHooks().askQuestion(TMsgKind::Confirmation, "", getUnit1Phrase(32), {mrYes, mrCancel}, mrCancel) == mrYes)
      logout(false);
    return;
  }
  if (timeTravelActive) {
    info(UnitVT100::phraseText(75));
    return;
  }
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", getUnit1Phrase(33) + "\r\r" + getUnit1Phrase(34),
                            {mrYes, mrCancel}, mrCancel) != mrYes)
    return;
  // Open input has to be settled before the sandbox is made. logout(false) below gives up while a
  // page still edits, and the new sandbox would then exist without the person being led to the
  // login where it can be chosen.
  if (!noInput()) return;
  // A start on one database file offers no tenant choice: a sandbox made now
  // could never be opened, and the next login would open the real data.
  if (!getPgmParams().getParamValue("datafile").empty()) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(343));
    return;
  }
  // The sandbox is not opened directly. The logout returns to the login screen, and the sandbox is
  // entered from there like another tenant.
  if (createSandboxDatabase())
    logout(false);
  else
    uiHooks().showMessage(TMsgKind::Error, "", getUnit1Phrase(35));
}

void printCommand() {
  const int32_t tab = activeTab();
  switch (tab) {
    case tabBuildings:
    case tabDoors:
    case tabCylinders:
    case tabPersons:
      // False prints, true exports. A page that was not created gives a null pointer, whose cast
      // is null too, so the command ends quietly.
      if (auto *page = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab))) page->printItem(false);
      return;
    case tabKeys:
      if (FrameKeys) FrameKeys->printKeyList(false);
      return;
    case tabDeadlines:
      if (FrameLimits) FrameLimits->printList();
      return;
    case tabHistory:
      if (FrameHistory) FrameHistory->printList();
      return;
    default:
      // Tabs without a print form end here with a message. menuItemState leaves the print item
      // enabled for them so that this message can be reached.
      info(getUnit1Phrase(14));
  }
}

// Order matters: refuse in a sandbox or in time travel, refuse while a page edits, log out, and
// only then open the install window, so that the database is closed before an installation starts.
void installCommand() {
  if (sandboxActive || timeTravelActive) {
    info(UnitVT100::phraseText(75));
    return;
  }
  if (findPageInEditMode() > 0) return;
  // logout returns true also when it has ended the program instead of going back to the login
  // screen, so applicationTerminating has to be asked as well; otherwise the install window would
  // still open in a program that is closing.
  if (loggedIn && (!logout(false) || applicationTerminating)) return;
  std::string exec, folder;
  regReadStr(exec, false, "Exec");
  if (!exec.empty()) {
    // Keeps the folder with its slash: "/opt/app/run" gives "/opt/app/". Without a slash
    // find_last_of returns npos, npos + 1 wraps to 0 and the folder becomes "", which fails the
    // test below and stays empty.
    folder = exec.substr(0, exec.find_last_of('/') + 1);
    // The error_code form does not throw for a folder that cannot be looked up; it counts as not
    // existing and the install window gets an empty proposal.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) folder.clear();
  }
  bool installed;
  {
    TMainWindowHidden hidden;
    installed = showInstallWindowHook(folder);
  }
  // Ends this instance after an installation. If nothing was installed, the main window is visible
  // again through the destructor above and the program stays where the logout left it.
  if (installed) shellWindow().terminateApplication();
}

void logoutCommand() {
  // Closes the window where there is no step further back: nobody is logged in and either there
  // are no tenants to choose from or the choice is already on screen. With tenants and a hidden
  // panel, logout runs even without a login and leads back to the choice.
  if (!loggedIn && (tenants.empty() || (FrameLogin && FrameLogin->mandantPanelVisible()))) {
    if (mainWindowAccess) mainWindowAccess->closeMainWindow();
    return;
  }
  logout(false);
}

// Used for both settings commands, which differ only in the page. Returns false when a guard or
// the missing right stopped it, true once the dialog has been shown, whatever was changed in it.
bool settingsCommand(int32_t page) {
  if (!notNested() || !notBusy() || !loggedInGuard()) return false;
  reloadDBAndRefreshIfChanged();
  if (!right(rightConfigurePrints)) return false;
  {
    TPageAreaHidden area;
    {
      TMenuDetached menu;
      showSettingsDialogHook(page);
    }
    // The menu is attached again by now but the page area is still hidden: waiting messages are
    // handled and the pages refilled before they are shown, so the old contents do not flash up
    // under new settings.
    uiHooks().processMessages();
    refreshAllPages(false);
  }
  return true;
}

// One way for both commands: with add a file is linked first and the list then shown, without add
// the list is shown at once. That is why adding needs both hooks in commandTargetInstalled.
void linkedFilesCommand(bool add) {
  const int64_t id = currentRecordIdOfActivePage();
  if (id == 0) {
    info(getPhraseByIDCR(187));
    return;
  }
  if (add && !addLinkedFileToRecordHook(id)) return;
  std::string title;
  if (DB) DB->getDisplayText(title, id);
  showLinkedFilesWindowHook(id, title);
  // Asked after the window has returned, as links may have changed in it. Records of class 5
  // belong to the persons page, which has a label for its linked files.
  if (DB && DB->getRecordClass(id) == 5 && FramePersons) FramePersons->updateLinkedFilesLabel();
}

void seekCommand() {
  int64_t id = 0, holderId = 0;
  std::string copy;
  if (!showExtendedSearchHook(id, holderId, copy)) return;
  // Reload before jumping: the search window may have stayed open for a while, and the record is
  // to be looked up in the present store.
  reloadDBAndRefreshIfChanged();
  if (holderId != 0)
    gotoKeyAndHolderRow(id, holderId, copy, 0);
  else
    gotoRecord(id, true);
}

// Works on the record class of the active page, so each class keeps its own order. sortModes holds
// 0 for name, 1 for position and 2 for locking; naturalSortFlags holds 1 for numeric value (2
// before 10) and 0 for digit by digit (10 before 2). Class 0 means a page without sortable
// records.
void sortCommand(TMenuCommand command) {
  const uint8_t c = activePageRecordClass();
  if (c == 0) return;
  switch (command) {
    case mcSortName1: sortModes[c] = 0; break;
    case mcSortLock1:
      if (c != 4 && c != 6) return;
      // The item is a switch: chosen again while 2 is set, it goes back to 0, the order by name.
      // Position does the same with 1, while the name command always sets 0.
      sortModes[c] = sortModes[c] == 2 ? 0 : 2;
      if (sortModes[c] == 2) {
        // The locking names are brought up to date before refreshAllPages below sorts by them.
        // Only classes 4 and 6 get this far, and each has its own page.
        if (c == 4 && FrameKeys) FrameKeys->refreshLockingNames();
        if (c == 6 && FrameCyls) FrameCyls->refreshLockingNames();
      }
      break;
    case mcSortPos1:
      if (c != 3 && c != 6) return;
      sortModes[c] = sortModes[c] == 1 ? 0 : 1;
      break;
    case mcSortNotAdjust1: naturalSortFlags[c] = 0; break;
    case mcSortAdjust1: naturalSortFlags[c] = 1; break;
    default: return;
  }
  // The new order is shown first and stored afterwards, so the person does not wait for the
  // saving. The returns above skip both, as they have changed nothing.
  refreshAllPages(false);
  uiHooks().processMessages();
  saveSortSettings();
}

void planCommand() {
  // The wait state covers the plan window and the reload after it; the jump to the chosen record
  // comes after endWait and after the refresh, so it meets pages that already have the present
  // records.
  if (mainWindowAccess) mainWindowAccess->beginWait();
  const int64_t id = showLockingPlanHook();
  if (DB) DB->reloadDB();
  if (mainWindowAccess) mainWindowAccess->endWait();
  refreshIfCountChanged();
  if (id != 0) gotoRecord(id, true);
}

void floorplanCommand() {
  // On the doors tab the page's own plan is opened as if its button had been pressed. The separate
  // window is for the other tabs, and for the doors tab when its plan is already visible.
  if (activeTab() == tabDoors && FrameDoors2 && !FrameDoors2->floorPlanVisible()) {
    FrameDoors2->FloorPlanBtnClick();
    return;
  }
  createPageFrame(tabDoors);
  showFloorPlanWindowHook();
}

void helpCommand() {
  const int32_t tab = activeTab();
  if (tab == tabTransfer) {
    // Goes through runMenuCommand, not straight to the page, so that the test for the built page
    // and the login guard of the transfer help apply here too.
    runMenuCommand(mcTransferHelp1);
    return;
  }
  if (mainWindowAccess) mainWindowAccess->showHelpPage(helpPageOfTab(tab));
  showPage(tabHelp, true);
}

void autostartCommand() {
  const std::string folder = getShellFolderWithDelimiter(sfStartup);
  if (folder.empty()) return;
  TPgmSet &set = getPgmSet();
  // programFile may still be empty at this point; the shortcut needs the full program path, so the
  // set is filled on demand.
  if (set.programFile.empty()) fillPgmSet(set);
  // The shortcut starts the program with the argument DeadlineCheck. An error message names the
  // folder, so the person sees where it could not be made.
  if (createShortcut(set.programFile, std::vector<std::string>{"DeadlineCheck"}, folder, getPhraseByID(17)))
    info(getUnit1Phrase(12));
  else
    uiHooks().showMessage(TMsgKind::Error, "", getUnit1Phrase(16) + "\r" + folder);
}

// The link between view commands and tabs, used for the check mark in menuItemState and for the
// switching in runMenuCommand. A new view command works in both places once it has its line here;
// -1 means the command has no tab.
int32_t viewTabOf(TMenuCommand command) {
  switch (command) {
    case mcViewBuildings1: return tabBuildings;
    case mcViewCylinders1: return tabCylinders;
    case mcViewGroups1: return tabGroups;
    case mcViewDoors1: return tabDoors;
    case mcViewCabinets1: return tabCabinets;
    case mcViewTransfer1: return tabTransfer;
    case mcViewLimits1: return tabDeadlines;
    case mcViewHistory1: return tabHistory;
    case mcViewUsers1: return tabUsers;
    default: return -1;
  }
}

// Whether the tab's page exists or can be made (its part of the program is built).
bool pageBuilt(int32_t tab) {
  return pageFrameOfTab(tab) != nullptr || (mainWindowAccess && mainWindowAccess->pageBuildable(tab));
}

}  // namespace

const std::vector<TMenuCommandInfo> &mainMenuCommands() { return commandTable(); }

const TMenuCommandInfo &menuCommandInfo(TMenuCommand command) {
  // The command's number is the index and is not tested, so it must lie within the table and the
  // rows must stand in the order of the enum.
  return commandTable()[static_cast<size_t>(command)];
}

const char *mainMenuCaption(TMainMenu menu) {
  // Indexed by the menu's number, so the order must follow TMainMenu. The last entry is empty: the
  // tab popup opens on a tab and has no title in the menu bar.
  static const char *const captions[] = {"Datei",   "Bearbeiten", "Ansicht",  "Sortierung", "Extrafenster",
                                         "Fenster", "Anleitung",  "Info",     ""};
  return captions[menu];
}

const char *mainMenuName(TMainMenu menu) {
  // Same order as the captions above. These names are fixed identifiers and are not translated;
  // both arrays need an entry for a new menu.
  static const char *const names[] = {"File1",   "Edit1", "View1",    "Sort1",   "ExtraFenster1",
                                      "Fenster2", "Help1", "Support1", "TabPopup"};
  return names[menu];
}

std::string comesLaterHint() {
  return translateText("This function comes with a later version of the program.", lngEnglish).text;
}

// The single place that knows which hook or service a command depends on. runMenuCommand relies on
// it before calling through the pointer, so a command that gets a hook must be entered here; in
// the default branch it counts as installed and a null hook would be called.
bool commandTargetInstalled(TMenuCommand command) {
  switch (command) {
    case mcImportPlan1: return showPlanImportHook != nullptr;
    case mcImportKWD1: return showKwdImportHook != nullptr;
    case mcImportXML1: return showXmlImportHook != nullptr;
    case mcImportKeys1:
    case mcImportPersons1:
    case mcImportDoors1:
    case mcImportTransfer1:
    case mcImportNew1: return showTableImportHook != nullptr;
    case mcImportShowBooking1: return showImportChangeLogsHook != nullptr;
    case mcDBExport1: return showDatabaseExportHook != nullptr;
    case mcRandomData1: return showDemoDataWindowHook != nullptr;
    case mcRelations1:
    case mcRelations2: return showRelationsWindowHook != nullptr;
    case mcImportInventoryTaking1:
    case mcExportInventoryTemplate1:
    case mcExportKeysAndHoldersExcel:
    case mcKeysAndHoldersMenu1:
    case mcBarcode1:
    case mcKeyBox1:
    case mcShowMem1:
    case mcShowMem2:
    case mcMem1: return handoverServices != nullptr;
    case mcInstallPgmMenu: return showInstallWindowHook != nullptr;
    case mcSeek1: return showExtendedSearchHook != nullptr;
    // Both are needed, as linkedFilesCommand opens the list right after adding.
    case mcAddLinkedFile1: return addLinkedFileToRecordHook != nullptr && showLinkedFilesWindowHook != nullptr;
    case mcShowLinkedFiles1: return showLinkedFilesWindowHook != nullptr;
    case mcLinkToExtraDB1: return showOtherDatabaseLinkWindow != nullptr;
    case mcKeysystems1: return editKeySystemsHook != nullptr;
    case mcSpecialFunctions1: return showSpecialFunctionsHook != nullptr;
    case mcMassRename1: return showMassRenameHook != nullptr;
    case mcDBAdmin1: return showFieldEditorHook != nullptr;
    case mcSettings1:
    case mcSettingsPrintTemplates1: return showSettingsDialogHook != nullptr;
    case mcPlan1: return showLockingPlanHook != nullptr;
    case mcFloorplan1: return showFloorPlanWindowHook != nullptr;
    case mcChangeLog1: return showChangeLogHook != nullptr;
    case mcDemoTourStart1:
    case mcDemoTour1: return demoTourServices != nullptr;
    case mcKontakt1: return showContactWindowHook != nullptr;
    case mcHelpF1: return pageBuilt(tabHelp);
    case mcTransferHelp1: return pageBuilt(tabTransfer);
    default: return true;
  }
}

// Computed afresh from the active tab, the record class and the running mode; nothing is kept
// between calls. The switch decides by the situation, and the test for the installed target comes
// last, so it can take an item's enabling away but not give it.
TMenuItemState menuItemState(TMenuCommand command) {
  TMenuItemState s;
  const int32_t tab = activeTab();
  const uint8_t c = activePageRecordClass();
  const bool travel = timeTravelActive;
  switch (command) {
    case mcSelDBFile1: s.enabled = !sandboxActive && !travel; break;
    case mcSandbox1:
    case mcImportPlan1:
    case mcImportKWD1:
    case mcImportXML1:
    case mcImportKeys1:
    case mcImportPersons1:
    case mcImportDoors1:
    case mcImportTransfer1:
    case mcImportNew1:
    case mcImportInventoryTaking1: s.enabled = !travel; break;
    case mcInstallPgmMenu:
      // Two conditions show the item: the program setting has not turned it off, and the program
      // file carries the section with the files to install.
      s.visible = installMenuFlag && getSelfFileSections().hasSection("MiscSysFiles");
      s.enabled = !sandboxActive && !travel;
      break;
    case mcNewBunch1: s.visible = FrameKeys && tab == tabKeys; break;
    case mcMassRename1: s.enabled = activeFrameMother() != nullptr || tab == tabKeys; break;
    case mcDup1: s.enabled = duplicatingAllowed(); break;
    case mcSettings1:
    case mcSettingsPrintTemplates1: s.enabled = !travel; break;
    case mcDefectCyl1:
      s.visible = FrameCyls && tab == tabCylinders;
      // s.visible already contains the test of FrameCyls, so the short circuit keeps currentId
      // from being called on a null page. The link item below uses the same pattern with
      // FramePersons.
      s.enabled = s.visible && FrameCyls->currentId() != 0;
      break;
    case mcLinkToExtraDB1:
      s.visible = FramePersons && tab == tabPersons;
      s.enabled = s.visible && FramePersons->currentId() != 0;
      break;
    case mcAddLinkedFile1:
    case mcShowLinkedFiles1: s.enabled = currentRecordIdOfActivePage() != 0; break;
    case mcNew1:
    case mcEd1:
    case mcSave1: s.enabled = pageBuilt(tab); break;
    case mcPrint1:
      // For the tabs that can print, the page must be built. The other tabs stay enabled on
      // purpose: there printCommand answers with a message.
      s.enabled = tab == tabBuildings || tab == tabDoors || tab == tabCylinders || tab == tabPersons ||
                          tab == tabKeys || tab == tabDeadlines || tab == tabHistory
                      ? pageBuilt(tab)
                      : true;
      break;
    case mcShowMem1:
    case mcShowMem2:
      s.checkable = true;
      s.checked = handoverServices && handoverServices->basketWindowVisible();
      break;
    case mcSortName1:
      s.enabled = c != 0;
      s.checkable = true;
      // c is tested first because 0 stands for a page without a class and must not be read as one
      // with a sort mode.
      s.checked = c != 0 && sortModes[c] == 0;
      break;
    case mcSortLock1:
      s.enabled = c == 4 || c == 6;
      s.checkable = true;
      s.checked = s.enabled && sortModes[c] == 2;
      break;
    case mcSortPos1:
      s.enabled = c == 3 || c == 6;
      s.checkable = true;
      s.checked = s.enabled && sortModes[c] == 1;
      // The caption names what the position refers to: for class 3 the phrase is followed by the
      // terms for cylinder and door in brackets, for class 6 by the term for cylinder alone. The
      // terms are read at each call, so changed wording shows up at once.
      s.caption = getUnit1Phrase(22);
      if (c == 3) s.caption += " (" + termCylinder().text + ", " + termDoor().text + ")";
      if (c == 6) s.caption += " (" + termCylinder().text + ")";
      break;
    case mcSortNotAdjust1:
    case mcSortAdjust1:
      s.enabled = c != 0;
      s.checkable = true;
      // One expression serves both items. With the flag at 1 the left side is true, so the numeric
      // item is checked (true == true) and the digit item is not (true == false); with the flag at
      // 0 it is the other way round.
      s.checked = c != 0 && (naturalSortFlags[c] == 1) == (command == mcSortAdjust1);
      break;
    case mcRenameTabMenu:
      s.caption = renameTabCaption(c);
      s.enabled = classMayBeRenamed(c);
      break;
    default: {
      const int32_t viewTab = viewTabOf(command);
      // View items show whether their tab is visible, not whether it is the active one. Commands
      // without a tab give -1 and keep the defaults of the state.
      if (viewTab > 0) {
        s.checkable = true;
        s.checked = pageControl && pageControl->isTabVisible(viewTab);
      }
    }
  }
  if (!commandTargetInstalled(command)) s.enabled = false;
  return s;
}

// Doors and cylinders need just a built page; the keys page is asked itself, as its answer can
// depend on what it shows. Used for the grey state and again when the command runs, since a
// shortcut may arrive without the menu having been opened.
bool duplicatingAllowed() {
  const int32_t tab = activeTab();
  if (tab == tabDoors || tab == tabCylinders) return pageBuilt(tab);
  return tab == tabKeys && FrameKeys && FrameKeys->mayDuplicate();
}

// Hands a letter (N new, E edit, S save, D duplicate) to the active page. The page says whether it
// took the letter; a beep tells the person when no page did. A refusal by checkReadyForCommand
// returns before that, without the beep.
bool dispatchPageCommand(char letter) {
  if (!checkReadyForCommand()) return false;
  const int32_t tab = activeTab();
  bool handled = false;
  switch (tab) {
    case tabBuildings:
    case tabDoors:
    case tabCylinders:
    case tabGroups:
    case tabCabinets:
    case tabPersons:
      if (auto *page = dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab))) handled = page->execCommandLetter(letter);
      break;
    case tabKeys: handled = FrameKeys && FrameKeys->execCommandLetter(letter); break;
    case tabUsers: handled = FrameUsers && FrameUsers->execCommandLetter(letter); break;
    default: break;
  }
  if (!handled) beep();
  return handled;
}

// Exchanges the fields Abt and Nr in the records of class 5. Run twice, it restores the first
// state. The caller asks for confirmation and refreshes the pages; true means the run went through
// to its end.
bool swapDepartmentAndNumber() {
  if (!DB) return false;
  if (mainWindowAccess) mainWindowAccess->beginWait();
  // Ends the wait state on each return below, so the early ones need no call of their own.
  struct TEndWait {
    ~TEndWait() {
      if (mainWindowAccess) mainWindowAccess->endWait();
    }
  } endWait;
  int32_t token = 0;
  if (!acquireWriteAccess(token) || !noForeignRecordLock(*DB, token)) return false;
  DB->beginUpdate();
  TItemList persons;
  DB->getIdsOfClass(5, &persons);
  int32_t n = 0;
  for (int64_t id : persons) {
    std::string department, number;
    // Both values are read before either is written. With Abt "Sales" and Nr "12" the record ends
    // as Abt "12" and Nr "Sales"; writing after the first read would leave the same value in both.
    // Equal values, two empty ones for example, cause no change.
    DB->getValue(department, id, "Abt");
    DB->getValue(number, id, "Nr");
    DB->setValueIfChanged(id, "Abt", number);
    DB->setValueIfChanged(id, "Nr", department);
    // Lets the window react during a long run without doing so for each record: with 300 persons
    // it happens after the 128th and the 256th.
    if (++n % 128 == 0) uiHooks().processMessages();
  }
  // The update is closed while the file lock is still held; the lock is given back last, so no
  // other instance gets at the file in the middle of the change.
  DB->endUpdate();
  DB->unlockDatabaseFile(token);
  return true;
}

std::string helpPageOfTab(int32_t tab) {
  switch (tab) {
    case tabBuildings: return "building.html";
    case tabDoors: return "door.html";
    case tabCylinders: return "cylinder.html";
    case tabGroups: return "group.html";
    case tabKeys: return "key.html";
    case tabCabinets: return "cabinet.html";
    case tabPersons: return "person.html";
    case tabDeadlines: return "deadlines.html";
    case tabHistory: return "logfile.html";
    case tabUsers: return "user.html";
    default: return "index.html";
  }
}

// Replaces the table's plain caption for the tab popup, so the item names the class it would
// rename. The default class name is used, which stays recognisable after the tab has been given
// another name.
std::string renameTabCaption(uint8_t recordClass) {
  return defaultClassName(recordClass, true).text + ": " + translateText("Reiter umbenennen ...", lngGerman).text;
}

// Other classes, and 0 for a page without one, get a disabled item.
bool classMayBeRenamed(uint8_t recordClass) { return recordClass == 2 || recordClass == 3 || recordClass == 5; }

// Returns false when the command was refused by a guard, found no taker or is not handled here.
// True means it was taken up, not that something changed: a question answered with cancel also
// gives true. Guards stand in one condition, so the first that refuses ends the check and the
// later ones show no message.
bool runMenuCommand(TMenuCommand command) {
  if (!commandTargetInstalled(command)) return false;
  switch (command) {
    case mcSelDBFile1: {
      if (!notNested() || !notBusy() || !notSandboxGuard() || !noInput()) return false;
      const std::string file = selectDatabaseFile(true);
      // Only the folder goes to the new process, with its slash: "/data/a/x.wpf" becomes
      // "/data/a/". The present database stays open in this instance.
      if (!file.empty()) startOtherDatabaseProcess(file.substr(0, file.find_last_of('/') + 1));
      return true;
    }
    case mcSandbox1:
      if (!checkReadyForCommand()) return false;
      sandboxCommand();
      return true;
    case mcImportPlan1:
      if (!checkReadyForCommand() || !right(rightChangeBuildings) || !right(rightChangeKeys) || !noInput()) return false;
      {
        // The block ends before the refresh, so the main window is back when the pages are filled
        // again.
        TMainWindowHidden hidden;
        showPlanImportHook();
      }
      refreshAllPages(false);
      return true;
    case mcImportKWD1:
    case mcImportXML1:
      if (!checkReadyForCommand() || !right(rightChangeBuildings) || !right(rightChangeKeys) || !noInput()) return false;
      {
        TPageAreaHidden area;
        command == mcImportKWD1 ? showKwdImportHook() : showXmlImportHook();
        // Still inside the block: the pages are refilled while hidden and appear with the imported
        // records.
        refreshAllPages(false);
      }
      return true;
    case mcImportKeys1:
    case mcImportPersons1:
    case mcImportDoors1: {
      const int32_t tab = command == mcImportKeys1 ? tabKeys : command == mcImportPersons1 ? tabPersons : tabDoors;
      const int32_t rightIndex =
          command == mcImportKeys1 ? rightChangeKeys : command == mcImportPersons1 ? rightChangePersons : rightChangeDoors;
      if (!checkReadyForCommand() || !right(rightIndex)) return false;
      // The page is shown before the test for open input, so that the person sees the unfinished
      // record the message speaks of, and after an import the list it has filled.
      showPage(tab, true);
      // The keys page is asked through FrameKeys, the other two through the common base. A page
      // that does not exist counts as not editing, so the import can go ahead.
      const bool editing = tab == tabKeys ? FrameKeys && FrameKeys->isEditing()
                                          : dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab)) &&
                                                dynamic_cast<TFrameMotherPage *>(pageFrameOfTab(tab))->isEditing();
      if (editing)
        showFinishInputFirst();
      else
        tableImport(tab == tabKeys ? 4 : tab == tabPersons ? 5 : 3);
      return true;
    }
    case mcImportTransfer1:
      if (!checkReadyForCommand() || !right(rightChangePersons) || !right(rightChangeKeys)) return false;
      // This import needs both the keys and the persons page free of input. The keys page is
      // brought to the front only if it is the one still editing; otherwise the persons page is
      // shown and tested next.
      if (FrameKeys && FrameKeys->isEditing()) {
        showPage(tabKeys, true);
        showFinishInputFirst();
        return true;
      }
      showPage(tabPersons, true);
      if (FramePersons && FramePersons->isEditing())
        showFinishInputFirst();
      else
        tableImport(15);
      return true;
    case mcImportNew1:
      if (!checkReadyForCommand() || !right(rightChangeBuildings) || !noInput()) return false;
      tableImport(0);
      return true;
    case mcImportInventoryTaking1:
      if (!checkReadyForCommand() || !right(rightChangeBuildings) || !noInput()) return false;
      {
        TPageAreaHidden area;
        handoverServices->importInventoryFigures();
        refreshAllPages(false);
      }
      return true;
    case mcImportShowBooking1:
      if (!notBusy() || !loggedInGuard()) return false;
      showImportChangeLogsHook();
      return true;
    case mcRandomData1:
      if (!checkReadyForCommand() || !right(rightChangeBuildings) || !right(rightChangePersons) ||
          !right(rightChangeKeys) || !right(rightChangeDoors))
        return false;
      showDemoDataWindowHook();
      return true;
    case mcSwapDepartmentAndNumber:
      if (!checkReadyForCommand() || !right(rightChangeSettings)) return false;
      if (uiHooks().askQuestion(TMsgKind::Confirmation, "",
                                translateText("Alle Mitarbeiter-Felder \"Abteilung\" und \"Nr.\" tauschen?", lngGerman).text,
                                {mrYes, mrCancel}, mrCancel) != mrYes)
        return true;
      // The pages are refreshed and the end reported only after a full run; if write access was
      // not granted, nothing is reported here.
      if (swapDepartmentAndNumber()) {
        refreshAllPages(false);
        uiHooks().showMessage(TMsgKind::Custom, "", translateText("Fertig", lngGerman).text);
      }
      return true;
    case mcDBExport1:
      if (!checkReadyForCommand() || !right(rightPrintAndExport) || !noInput()) return false;
      {
        TPageAreaHidden area;
        showDatabaseExportHook();
      }
      return true;
    case mcExportDoors1:
    case mcExportKeys1:
    case mcExportPersons1:
      if (!checkReadyForCommand() || !right(rightPrintAndExport)) return false;
      exportListOf(command == mcExportDoors1 ? tabDoors : command == mcExportKeys1 ? tabKeys : tabPersons);
      return true;
    case mcExportKeysAndHoldersExcel:
    case mcKeysAndHoldersMenu1:
      // Both menu items lead to the same window, and the right to print and export is tested
      // inside keysAndHolders, after the reload.
      return checkReadyForCommand() && keysAndHolders();
    case mcRelations1:
    case mcRelations2:
      if (!checkReadyForCommand()) return false;
      showRelationsWindowHook();
      return true;
    case mcExportInventoryTemplate1:
      if (!loggedInGuard() || !right(rightPrintAndExport)) return false;
      handoverServices->exportInventoryTemplate();
      return true;
    case mcPrint1:
      if (!checkReadyForCommand() || !mainWindowAccess || !mainWindowAccess->pageShown()) return false;
      printCommand();
      return true;
    case mcInstallPgmMenu:
      if (!notNested() || !notBusy()) return false;
      installCommand();
      return true;
    case mcLogout1:
      if (!notNested() || !notBusy()) return false;
      logoutCommand();
      return true;
    case mcFileClosePgm:
      if (!notNested() || !notBusy()) return false;
      if (mainWindowAccess) mainWindowAccess->closeMainWindow();
      return true;

    case mcNew1: return dispatchPageCommand('N');
    case mcEd1: return dispatchPageCommand('E');
    case mcSave1: return dispatchPageCommand('S');
    case mcDup1:
      if (!checkReadyForCommand()) return false;
      // Tested before the letter is sent, because dispatchPageCommand itself would pass D to
      // whichever page is active.
      if (!duplicatingAllowed()) {
        beep();
        return false;
      }
      return dispatchPageCommand('D');
    case mcNewBunch1:
      // A keys tab the person has hidden is not forced open: without it the command is refused.
      if (!checkReadyForCommand() || !pageControl || !pageControl->isTabVisible(tabKeys)) return false;
      showPage(tabKeys, true);
      if (FrameKeys) FrameKeys->newRecordOfClass(14);
      return true;
    case mcDefectCyl1:
      if (!checkReadyForCommand() || !FrameCyls) return false;
      FrameCyls->defectCyls1Click();
      return true;
    case mcLinkToExtraDB1:
      if (!checkReadyForCommand() || !FramePersons) return false;
      FramePersons->linkToOtherDatabase();
      return true;
    case mcSeek1:
      if (!checkReadyForCommand()) return false;
      seekCommand();
      return true;
    case mcMem1:
      if (!checkReadyForCommand()) return false;
      addCurrentToBasket();
      return true;
    case mcAddLinkedFile1:
    case mcShowLinkedFiles1:
      if (!checkReadyForCommand()) return false;
      linkedFilesCommand(command == mcAddLinkedFile1);
      return true;
    case mcUsers1:
      if (!checkReadyForCommand()) return false;
      showPage(tabUsers, true);
      // The person's own record is offered only when the page shows none. A user already chosen,
      // or one being edited, stays as it is.
      if (FrameUsers && FrameUsers->currentUserShown() == 0 && !FrameUsers->isEditing() && loggedIn)
        FrameUsers->showUser(currentUserId);
      return true;
    case mcKeysystems1:
      if (!checkReadyForCommand()) return false;
      if (editKeySystemsHook()) refreshAllPages(false);
      return true;
    case mcEditCylinders1:
    case mcEditCabinets1:
      if (!checkReadyForCommand()) return false;
      showPage(command == mcEditCylinders1 ? tabCylinders : tabCabinets, true);
      return true;
    case mcSpecialFunctions1:
      if (!checkReadyForCommand() || !noInput()) return false;
      showSpecialFunctionsHook(0);
      // The hook reports nothing back, so the pages are refreshed according to the count of
      // records instead of a result.
      refreshIfCountChanged();
      return true;
    case mcMassRename1:
      if (!checkReadyForCommand() || !noInput()) return false;
      if (showMassRenameHook()) refreshAllPages(false);
      return true;
    case mcDBAdmin1:
      if (!checkReadyForCommand() || !noInput()) return false;
      if (showFieldEditorHook()) {
        // The field editor changes the store itself, so the store is reloaded first and the pages
        // are then refreshed in any case, also when the reload found no difference.
        reloadDBAndRefreshIfChanged();
        refreshAllPages(false);
      }
      return true;
    case mcSettings1:
    case mcSettingsPrintTemplates1:
      return settingsCommand(command == mcSettings1 ? 0 : 1);

    case mcRefresh1:
      // Needs an open database but no login, unlike the neighbouring commands.
      if (!notNested() || !notBusy() || !DB || !DB->isOpen) return false;
      DB->reloadDB();
      refreshAllPages(false);
      return true;
    case mcShowMem1:
    case mcShowMem2:
      if (!checkReadyForCommand()) return false;
      handoverServices->toggleBasketWindow();
      return true;
    case mcSortName1:
    case mcSortLock1:
    case mcSortPos1:
    case mcSortNotAdjust1:
    case mcSortAdjust1: sortCommand(command); return true;

    case mcBarcode1:
      if (!checkReadyForCommand()) return false;
      // 0 means the window was closed without a hit; the condition then skips the jump and the
      // command still counts as run.
      if (const int64_t id = handoverServices->showBarcodeWindow(0)) gotoRecord(id, true);
      return true;
    case mcKeyBox1:
      if (!checkReadyForCommand()) return false;
      handoverServices->showKeyBox();
      return true;
    case mcPlan1:
      if (!checkReadyForCommand()) return false;
      planCommand();
      return true;
    case mcFloorplan1:
      if (!checkReadyForCommand()) return false;
      floorplanCommand();
      return true;
    case mcChangeLog1:
      if (!checkReadyForCommand() || !right(rightPrintAndExport)) return false;
      // The wait panel is put up before the hook and taken down after it, so the hook has to
      // return normally for the panel to go away.
      showPleaseWait();
      showChangeLogHook();
      hideMainWaitPanel();
      return true;

    case mcHelpInstructionsOnline1: openOnlineManual(); return true;
    case mcHomepageInstallTips1:
    case mcHomepageInstallTips2: openWebLink(trimStr(getPhraseByID(280))); return true;
    case mcHelpF1: helpCommand(); return true;
    case mcTransferHelp1:
      if (!loggedInGuard()) return false;
      showPage(tabTransfer, true);
      info(getUnit1Phrase(5));
      return true;
    case mcDemoTourStart1:
      if (!notNested() || !notBusy() || !loggedInGuard()) return false;
      demoTourServices->start();
      return true;
    case mcDemoTour1:
      if (!checkReadyForCommand()) return false;
      demoTourServices->start();
      return true;
    case mcKontakt1:
      if (!notNested()) return false;
      showContactWindowHook();
      return true;
    // The file name is joined to the phrase without a separator, so the phrase must bring its own.
    // Trimming comes first, as a blank at the end would land in the middle of the address.
    case mcUpdateHomepage1: openWebLink(trimStr(UnitVT100::phraseText(67)) + "update.html"); return true;
    case mcPrices2: openWebLink(trimStr(getPhraseByID(40))); return true;
    case mcDeadlineCheckToAutostart1:
      if (!checkReadyForCommand()) return false;
      autostartCommand();
      return true;

    default:
      // Commands of the window itself, or with a view tab.
      if (const int32_t tab = viewTabOf(command); tab > 0) {
        // Reached only by the view commands. The others fall through to false, which tells the
        // caller that the command was not handled here.
        if (!checkReadyForCommand()) return false;
        toggleTabVisibility(tab, true);
        return true;
      }
      return false;
  }
}

std::string componentLicenseText() {
  // Only the opening phrase comes from the phrase store; the list is fixed English text. Lines are
  // parted by \r as in the message texts. A library that is added or dropped has to be changed
  // here by hand, as nothing derives the list from the build.
  return getPhraseByIDCR(297) +
         "\r\rThis application uses the following libraries, each under its own licence:\r"
         " - Qt 6 (Core, Gui, Widgets, D-Bus), GNU Lesser General Public License version 3: "
         "https://www.gnu.org/licenses/lgpl-3.0.html\r"
         " - cairo, GNU Lesser General Public License version 2.1 or Mozilla Public License 1.1\r"
         " - FreeType, FreeType License\r"
         " - Fontconfig, MIT License\r"
         " - libxlsxwriter, BSD 2-Clause License\r"
         " - FreeXL, Mozilla Public License 2.0\r"
         " - libzip, BSD 3-Clause License\r"
         " - pugixml, MIT License\r"
         " - nlohmann/json, MIT License\r"
         " - OpenSSL (libcrypto), Apache License 2.0\r"
         " - zlib, zlib License\r"
         " - libjpeg-turbo, IJG and BSD 3-Clause Licenses\r"
         " - libpng, PNG Reference Library License\r";
}

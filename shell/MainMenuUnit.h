#pragma once
// The main window's menu commands without a window: the list of commands
// with their menus, captions and shortcuts, the guard each one passes when
// it runs (not only by a greyed item), the menu states set when a menu
// opens, and what each command calls.
//
// Commands whose window or page comes from another part of the program reach
// it through a target below: a routine variable (or a services object of
// PageFramesUnit) that stays null until that part installs it. A command
// whose target is missing is greyed with a tool tip saying that it comes
// later; it is never a silent no-op. Commands that only concern the window
// itself (sizes, zoom, screenshot) are handled by the menu's window half
// (shell/ui/MainMenuUnitUi).

#include <cstdint>
#include <string>
#include <vector>

enum TMenuCommand : int32_t {
  // Datei
  mcSelDBFile1, mcSandbox1, mcImportPlan1, mcImportKWD1, mcImportXML1, mcImportKeys1, mcImportPersons1,
  mcImportDoors1, mcImportTransfer1, mcImportNew1, mcImportInventoryTaking1, mcImportShowBooking1, mcRandomData1,
  mcSwapDepartmentAndNumber, mcDBExport1, mcExportDoors1, mcExportKeys1, mcExportPersons1,
  mcExportKeysAndHoldersExcel, mcRelations2, mcExportInventoryTemplate1, mcPrint1, mcInstallPgmMenu, mcLogout1,
  mcFileClosePgm,
  // Bearbeiten
  mcNew1, mcNewBunch1, mcEd1, mcDup1, mcSave1, mcDefectCyl1, mcLinkToExtraDB1, mcSeek1, mcMem1, mcAddLinkedFile1,
  mcShowLinkedFiles1, mcUsers1, mcKeysystems1, mcEditCylinders1, mcEditCabinets1, mcSpecialFunctions1,
  mcMassRename1, mcDBAdmin1, mcSettings1, mcSettingsPrintTemplates1,
  // Ansicht
  mcRefresh1, mcShowMem2, mcViewBuildings1, mcViewCylinders1, mcViewGroups1, mcViewDoors1, mcViewCabinets1,
  mcViewTransfer1, mcViewLimits1, mcViewHistory1, mcViewUsers1,
  // Sortierung
  mcSortName1, mcSortLock1, mcSortPos1, mcSortNotAdjust1, mcSortAdjust1,
  // Extrafenster
  mcBarcode1, mcKeyBox1, mcKeysAndHoldersMenu1, mcPlan1, mcFloorplan1, mcRelations1, mcChangeLog1, mcShowMem1,
  // Fenster
  mcSmallWinSize1, mcOptWinSize1, mcWinForeground1, mcScreenshot1, mcFontBiggerMenu, mcFontSmallerMenu,
  mcFontNormalMenu,
  // Anleitung
  mcHelpInstructionsOnline1, mcHomepageInstallTips2, mcHelpF1, mcTransferHelp1, mcDemoTourStart1,
  // Info
  mcKontakt1, mcComponentLicensesMenu, mcDemoTour1, mcHomepageInstallTips1, mcUpdateHomepage1, mcPrices2,
  mcDeadlineCheckToAutostart1,
  // The tab row's popup
  mcRenameTabMenu,
  mcCommandCount
};

// The menus, in the order of the menu bar (the tab popup last).
enum TMainMenu : int32_t { mmFile, mmEdit, mmView, mmSort, mmExtra, mmWindow, mmHelp, mmInfo, mmTabPopup };

struct TMenuCommandInfo {
  TMenuCommand command;
  TMainMenu menu;
  const char *name;      // the menu item's object name
  const char *caption;   // German caption
  const char *shortcut;  // "Ctrl+P", "F10" ... or ''
  bool separatorBefore;
};

const std::vector<TMenuCommandInfo> &mainMenuCommands();
const TMenuCommandInfo &menuCommandInfo(TMenuCommand command);
// The German caption of a menu ("Datei" ...) and its object name ("File1" ...).
const char *mainMenuCaption(TMainMenu menu);
const char *mainMenuName(TMainMenu menu);

// ---- Targets of other parts of the program ----------------------------------------------------

// The windows of the import and export side.
extern bool (*showTableImportHook)(int32_t contentType);  // 0 free, 3 doors, 4 keys, 5 persons, 15 handovers
// The automatic import after a login; false when it failed.
extern bool (*runAutoImportHook)(const std::string &fileName, bool quiet);
extern void (*showPlanImportHook)();
extern void (*showKwdImportHook)();
extern void (*showXmlImportHook)();
extern void (*showImportChangeLogsHook)();
extern void (*showDatabaseExportHook)();
// Closes the import windows a logout must not leave open.
extern void (*closeImportWindowsHook)();
// The plans, search and administration windows.
// The found record; for a key found through a holder also the holder and the copy.
extern bool (*showExtendedSearchHook)(int64_t &id, int64_t &holderId, std::string &copy);
extern int64_t (*showLockingPlanHook)();
extern void (*showFloorPlanWindowHook)();
extern void (*showRelationsWindowHook)();
extern void (*showSpecialFunctionsHook)(int32_t mode);
extern bool (*showMassRenameHook)();
// The field editor ("Database Admin ..."); true when it changed records.
extern bool (*showFieldEditorHook)();
extern void (*showChangeLogHook)();  // builds the detailed change log and shows it
extern void (*showLinkedFilesWindowHook)(int64_t recordId, const std::string &title);
extern bool (*addLinkedFileToRecordHook)(int64_t recordId);
extern void (*showDemoDataWindowHook)();
// Closes the floor plan and demo data windows a logout must not leave open.
extern void (*closeToolsWindowsHook)();
extern bool (*editKeySystemsHook)();
// The contact window.
extern void (*showContactWindowHook)();
// The settings dialog on a page (0 the first, 1 the print templates).
extern void (*showSettingsDialogHook)(int32_t page);

// The demo tour.
class TDemoTourServices {
 public:
  virtual ~TDemoTourServices() = default;
  virtual void start() = 0;
  virtual void end() = 0;
  // The tour places its panel again after the page area moved.
  virtual void placeOverlay() = 0;
  virtual void applyTexts() = 0;
};
extern TDemoTourServices *demoTourServices;

// ---- Commands ---------------------------------------------------------------------------------

// Whether the command's target exists in this program (false: greyed, the
// tool tip says it comes later).
bool commandTargetInstalled(TMenuCommand command);
// The tool tip of a command whose target is missing.
std::string comesLaterHint();

// The state of the items of a menu, set when the menu opens.
struct TMenuItemState {
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  bool checkable = false;
  std::string caption;  // '' keeps the caption
};
TMenuItemState menuItemState(TMenuCommand command);

// Runs a command with its guard. False when the guard refused (or the
// command belongs to the window half and was not run here).
bool runMenuCommand(TMenuCommand command);

// The page command of the active tab ("N" new, "E" edit, "D" duplicate,
// "S" save); false (the caller beeps) when no page took it.
bool dispatchPageCommand(char letter);
// Whether duplicating is allowed on the active tab.
bool duplicatingAllowed();

// Swaps the person fields "Abt" and "Nr" of every person, under the
// database lock; false when refused.
bool swapDepartmentAndNumber();
// The help page of a tab ("key.html" ...).
std::string helpPageOfTab(int32_t tab);
// The caption of the tab popup's item for a record class, and whether the
// class may be renamed (buildings, doors, persons).
std::string renameTabCaption(uint8_t recordClass);
bool classMayBeRenamed(uint8_t recordClass);
// The libraries this build links, for the licence window.
std::string componentLicenseText();

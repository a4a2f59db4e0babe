#pragma once
// The shell's services that the main window and every page call before and
// after they change data, without a window toolkit:
//
//  - guards: is the program ready for a command, is an input still open, may
//    a function run in the current mode, is a name acceptable, can the
//    database be locked for writing; and the standard error and notice boxes;
//  - page navigation: record classes and tabs, jumping to a record, refreshing
//    every page, the per-user view settings "ViewTab" and "ViewSort";
//  - record lists: the listing of a page with restrictions, key-system filter
//    and search, the link check lists, the key-system and building combos;
//  - services that reach outside the record store: system and help files, web
//    links, table export, another data folder, the start-up wait, shortcuts,
//    handover documents, and two bulk changes;
//  - the main window's caption and title, its one wait panel, the holder
//    terms and the button-row layout rule.
//
// What needs the screen goes through two seams: base/UiHooks.h (boxes,
// questions, pending messages) and TShellWindow below (the wait panel, file
// dialogs, the file manager, the cursor), which the window half
// (shell/ui/UnitVT100WinUi) installs. The pages are reached through
// shell/PageFramesUnit. Without installed seams everything runs window-less.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/LngFileUnit.h"
#include "shell/PageFramesUnit.h"

class TItemList;
class TOwnerInfo;
class TStringList;
class TTable;

// ---- Phrases --------------------------------------------------------------------------------

// The unit's own phrase table ("UnitVT100Win"), made on first use.
TLngStrRec getVT100WinPhrase(int32_t number);
std::string getVT100WinPhraseText(int32_t number);
// The phrase with every "%1" replaced by value.
std::string getVT100WinPhraseArg(int32_t number, const std::string &value);

// ---- Seam to the main window --------------------------------------------------------------

// An opaque window the caller passes through (a form of the window half).
using TWindowHandle = void *;

class TShellWindow {
 public:
  virtual ~TShellWindow() = default;
  // The main wait panel: a new one replaces the previous one.
  virtual void showMainWaitPanel(const std::string &text) { (void)text; }
  virtual void hideMainWaitPanel() {}
  // A "Bitte warten" panel on a window of the caller, freed by endWaitOn.
  virtual void beginWaitOn(TWindowHandle window, const std::string &text) {
    (void)window;
    (void)text;
  }
  virtual void endWaitOn(TWindowHandle window) { (void)window; }
  virtual void setBusyCursor(bool busy) { (void)busy; }
  virtual void beep() {}
  // The task-bar title of the application.
  virtual void setApplicationTitle(const std::string &title) { (void)title; }
  // The shared export save dialog; '' when cancelled.
  virtual std::string chooseExportFile(const std::string &defaultName) {
    (void)defaultName;
    return std::string();
  }
  // An open dialog; '' when cancelled.
  virtual std::string chooseOpenFile(const std::string &title, const std::string &filter,
                                     const std::string &startFile) {
    (void)title;
    (void)filter;
    (void)startFile;
    return std::string();
  }
  // The file manager on a folder, or on the folder of a file.
  virtual void exploreFolder(const std::string &folder);
  virtual void showFileInExplorer(const std::string &file);
  // Hands a link or document to the desktop; false when it could not.
  virtual bool openDocument(const std::string &target);
  // The message window on the main window.
  virtual void showInfoInWindowFrame(const std::string &text);
  // Tells the application to end its message loop.
  virtual void terminateApplication() {}
};

// The installed window seam (never null: a window-less one until installed).
TShellWindow &shellWindow();
// Installs a seam (not owned); nullptr puts the window-less one back.
TShellWindow *setShellWindow(TShellWindow *window);

// ---- Flags of the running program ---------------------------------------------------------

extern bool minStockWarning;       // database setting "MinStkKeys" not empty
extern bool webLinksEnabled;       // data-folder setting "WebLinks" not "0"; false until read
extern bool oldInstallationFound;  // registry "Ver" older than 2021
extern bool handoverHintShown;
// The tab shown last before the current one (kept by the main window's tab
// row when there is one); -1 none.
int32_t previousPageTab();

// ---- Guards (command guards and standard messages) ----------------------------------------

// Bit 0 the data-folder lock is held, bit 1 the store is inside an update,
// bit 2 the action journal holds lines not yet written.
uint8_t getBusyFlags();
bool warnIfBusy();
bool checkReadyForCommand();
// The tab of a record page in edit mode: the active tab when it is one,
// else the last in the order Buildings, Doors, Keys, Users, Persons,
// Cylinders, Groups, Cabinets; -1 when none.
int32_t findPageInEditMode();
bool warnIfInputActive();
// Cancels the edit of the page (255: every page) without saving.
void cancelEditOnPages(int32_t tab);
bool checkNotSandbox();
// At most 100 bytes and neither "|" nor ";"; else a warning naming the field.
bool checkNameText(const std::string &text, const std::string &fieldName);
bool acquireWriteAccess(int32_t &lockToken);
bool checkNoForeignRecordLock();
// The number of record lines, tombstones included ("record count").
int32_t recordLineCount();
bool verifyRecordCountUnchanged(int32_t expected);
void warnLowKeyStock(const TItemList *ids);
void showTransferBlockedReasons(int64_t id);
void warnIfOutsidePermittedScope(int64_t id);

void showSaveRefused(const std::string &text);
void showCannotCreateDatabase();
void showPrintError();
void showPleaseLogIn();
void showEnterNameOrCancel();
void showFinishInputFirst();
void showProgramIncomplete(int32_t number);
void showNotInEditMode();
// showFileAccessBlocked is the application core's (data/UnitVT100.h).

// ---- Page navigation, refresh and view settings -------------------------------------------

int32_t pageOfRecordClass(uint8_t recordClass);
uint8_t recordClassOfPage(int32_t tab);
uint8_t activePageRecordClass();
TPage *frameOfRecordClass(uint8_t recordClass);
TPage *frameOfPage(int32_t tab);
TFrameMotherPage *activeFrameMother();
int64_t currentRecordIdOfActivePage();
// The records a page lists, in the list's order; nullptr when the page has
// no record list (only record pages and the keys page have one). Installed by
// the record pages; nullptr before.
extern std::unique_ptr<TItemList> (*listedRecordsOfPageHook)(TPage *page);
// The records listed on the active page; nullptr when it lists none.
std::unique_ptr<TItemList> listedRecordsOfActivePage();
int64_t currentRecordIdOfClass(uint8_t recordClass);

// Shows the record on its page; a record the user may not see is refused
// (said) and false returned.
bool gotoRecord(int64_t id, bool switchPage);
void gotoRecordList(const std::string &text);
void showItemHistory(int32_t kind, int64_t itemId, const std::string &name);
int32_t startTransferForRecord(int32_t action, const TOwnerInfo *holding);
int32_t gotoKeyAndHolderRow(int64_t keyId, int64_t holderId, const std::string &copy, int32_t flags);
int32_t gotoKeyOfEntry(const TOwnerInfo *holding, int32_t flags);
void refreshAllPages(bool withDeadlines);
void refreshIfCountChanged();
void reloadDBAndRefreshIfChanged();
void refreshAfterTransfer();
void clearAllPages();
void hidePersonsBackToTransferButton();
void hideUsersBackToTransferButton();
void addCurrentToBasket();
// The record count of the last refresh.
int32_t lastRefreshRecordCount();

// The ViewTab text of the logged-in user (read at login).
extern std::string viewTabText;
// The tab's position in the ViewTab text (0 for a tab without one).
int32_t viewTabPosition(int32_t tab);
int32_t tabVisibilityFlag(int32_t tab, int32_t value);
void applyTabVisibility();
void saveTabVisibility();
void toggleTabVisibility(int32_t tab, bool save);
bool showPreviousPage(int32_t avoidTab);
// A page shown for a while although the user hides its tab in the view (the
// demo tour's steps, the class chosen in the record generator): showing it
// tells whether its tab was hidden and is shown now. Hiding the tab again
// brings another page to the front when it is the current one, and saves the
// view once more when a change of the view meanwhile saved the tab as shown.
// A tab the user switches in the view menu meanwhile is the user's choice
// and stays as the user left it.
bool showTabForAWhile(int32_t tab);
void hideTabShownForAWhile(int32_t tab);
// The ViewSort text of naturalSortFlags and sortModes.
std::string buildViewSortText();
void saveSortSettings();

// ---- Record lists, search and combo boxes -------------------------------------------------

// Display flags of buildRecordNameList.
constexpr uint32_t rnlNoTabSplit = 1;  // the search sees the whole text, not its first column

// Entries of a list with their sort keys, sorted once at the end by key
// (letter case ignored, accented letters as their base letters). Entries of equal keys come latest first, the order
// of inserting each at its place in a sorted list, or with latestFirst off
// in the order added. Big lists (150,000 keys) cost a few large blocks: the
// keys are not kept as strings of their own.
class TKeyedRows {
 public:
  explicit TKeyedRows(bool latestFirst = true) : latestFirst_(latestFirst) {}
  void reserve(size_t count);
  // The key is lowered in place on the way (and left so).
  void add(std::string &key, std::string text, int64_t id, bool checked = false);
  size_t size() const { return entries_.size(); }
  // The entries in key order; the rows are empty afterwards.
  TListEntries take();

 private:
  struct TRow {
    uint64_t high, low;        // the key's first 16 bytes
    uint32_t tailBegin, tailEnd;  // the rest of the key in tails_
    uint32_t entry;            // index into entries_
  };
  bool latestFirst_;
  std::vector<TRow> rows_;
  std::string tails_;
  TListEntries entries_;
};

// The search word of a list text: the trimmed text before its last blank,
// in a text with tabs before the last blank that stands ahead of a tab; ''
// when there is none.
// The record lists offer the words seen at least twice in the search combo.
std::string searchWordOf(const std::string &text);

// Abandoning a fill: the caller changes the counter; the running fill
// notices at its next check (every 64 records) and gives nullptr.
// noTabSplit: the search is tested on the whole text, else on its first column.
std::unique_ptr<TListEntries> buildRecordNameList(uint8_t recordClass, const TItemList *ids,
                                                  const std::string &search, bool onlyActive, bool noTabSplit,
                                                  uint32_t displayFlags, int64_t keysystemFilter,
                                                  const int32_t *cancelCounter, TStringList *words);

// The two passes of a link check list: ticked entries first pass, the
// others second, both in one order. words receives the search words of the
// second pass (those seen at least twice, the show-all text first)
// when given.
TListEntries buildLinkCheckList(uint8_t recordClass, const TItemList *ticked, const std::string &search,
                                bool withUnchecked, int64_t leaveOut, int64_t keysystemFilter,
                                int64_t buildingFilter, TStringList *words);
// The search text of a search combo as the lists use it (trimmed; empty for
// the show-all text).
std::string effectiveSearchText(const std::string &comboText);
// The search combo after a fill: its entries become the words; when an entry
// after the first was selected, the entry equal to the search text is
// selected again.
void fillSearchComboWords(TChoiceBox *combo, const TStringList &words, const std::string &searchText);
// The same for link check lists: replaced only when the words differ, the
// combo disabled during the change.
void replaceComboWordsIfChanged(TChoiceBox *combo, const TStringList &words);
// Ticked entries add their id when missing, unticked remove it.
void syncItemListFromEntries(const TListEntries &entries, TItemList *ids);
// Whether the entry after index starts another group of a key or cylinder
// list sorted by lock identifier (first columns differ).
bool startsNewGroup(const std::string &text, const std::string &nextText);
// Keys (4) and cylinders (6) sorted by lock identifier show group gaps.
bool listShowsGroupGaps(uint8_t recordClass);

int64_t keysystemOfItem(int64_t id);
void refillKeysystemCombos();
// The global key-system list ("-" first); rebuilt by refillKeysystemCombos.
const TListEntries &globalKeysystemList();
void fillKeysystemComboForImport(TChoiceBox *combo, bool keepAll);
int64_t findKeysystemByName(const std::string &name);
TListEntries makeBuildingList(bool withAll, bool onlyPermitted);
void refillBuildingFilterCombos();
void fillComboKeepSelection(TChoiceBox *combo, const TListEntries &list);
void fillComboKeepObject(TChoiceBox *combo, const TListEntries &list);
void fillComboWithRecords(TChoiceBox *combo, const TItemList *ids, bool withDash, bool withShowAll,
                          int64_t selectId);
void fillComboWithClass(TChoiceBox *combo, uint8_t recordClass, int64_t selectId);
void fillBuildingComboByKeysystem(TChoiceBox *combo, int64_t selectId, int64_t keysystemCode);
void selectComboItemById(TChoiceBox *combo, int64_t id);
int64_t getComboSelectedId(const TChoiceBox *combo, int64_t valueFor1001);
void fillAreaCombo(TChoiceBox *combo);
void fillDepartmentCombo(TChoiceBox *combo, bool withAll);
void fillCompanyCombo(TChoiceBox *combo, bool withAll);
void fillExternFilterCombo(TChoiceBox *combo, bool withAll);
// Lists the print templates of a dataset kind and template type (names with
// their record ids); installed by the print subsystem, nullptr until then.
using TPrintTemplateLister = void (*)(int32_t datasetKind, int32_t templateType, TListEntries &out);
extern TPrintTemplateLister printTemplateLister;
void fillPrintTemplateCombo(TChoiceBox *combo, int32_t datasetKind, int32_t handoverKind, int64_t id);
bool addClassEntry(uint8_t recordClass, TListEntries &list);

// ---- Services for files, links, exports and other processes -------------------------------

std::string getSystemFilePath(const std::string &name, bool mustExist, bool tryIniFolder);
std::string getHelpFolder();
std::string getHelpFilePath(const std::string &page, bool mustExist);
void showTransferHelpPage(const std::string &page);
void refreshTransferHelpPage();
// Only http, https and mailto reach the desktop; anything else is refused
// with a message (the addresses come from editable language files).
bool isAllowedLink(const std::string &url);
namespace UnitVT100Win {
// Qualified by its unit: the window helpers have an openUrl of their own,
// the plain opener this one hands checked links to.
void openUrl(const std::string &url);
}  // namespace UnitVT100Win
void openWebLink(const std::string &url);
std::string defaultExportFileName();
// Needs right 11; the wait panel goes on waitWindow when given.
void exportTableToFile(const TTable *table, int32_t firstCol, int32_t firstRow, TWindowHandle waitWindow);
// The dialog's filter text: "<product> Datenbank|Data.qda;Data.qdaX".
std::string databaseFileFilter(bool anyDataName);
std::string selectDatabaseFile(bool anyDataName);
// The program the restart starts: the start loader beside the program when
// present, else the program itself.
std::string otherDatabaseProgram();
// The arguments of the restart: "wait:2", "multistart", "DataPath=<folder>".
std::vector<std::string> otherDatabaseArguments(const std::string &folder);
bool startOtherDatabaseProcess(const std::string &folder);
void waitBySwitch();
// createShortcut (target, arguments, folder, link name) is platform/Shortcuts'.
std::string makePictureFileFilter(const std::string &extraMasks, const std::string &extraFilters);
std::string locateHandoverDocument(const std::string &name, const std::string &date1, const std::string &date2,
                                   bool showWait, bool reportMissing);
std::string findReceiptFileOfEntry(const TOwnerInfo *entry, bool showWait, bool reportMissing);
bool openReceiptOfEntry(const TOwnerInfo *entry, bool reportMissing);
// A folder name made safe: no "/", no control characters, no leading dot,
// at most 120 bytes (whole UTF-8 characters).
std::string safeFolderName(const std::string &name);
std::string collectPersonDocuments(int64_t personId);
// Copies each file into the folder under its own name; a file is created
// new (never overwriting, never through a link). The number that failed.
int32_t copyFilesToFolder(const std::vector<std::string> &files, const std::string &folder);
// Needs right 4.
void copyUserToTenantDatabases(int64_t userId);
// Needs right 0.
bool renameDepartmentInAllPersons(const std::string &oldName, const std::string &newName);

// ---- Window title, wait panels, holder terms and button layout ----------------------------

std::string buildMainCaption(const std::string &extra);
void setApplicationTitle(const std::string &extra);
void showMainWaitPanel(const std::string &text);
void showPleaseWait();
void showPrintingWait();
void showExportingWait();
void showPrintOrExportWait(bool exporting);
void hideMainWaitPanel();
bool mainWaitPanelShown();
void setHolderTerms(const std::string &personsTerm, const std::string &departmentTerm);
// The width of the row's common button width M: the largest width not above
// Q3 + 1.5 (Q3 - Q1) of the widths (see the .cpp); 0 for none.
int32_t robustMaxWidth(const std::vector<int32_t> &widths);
// The left edges and widths of a button row: captions measured, spacing
// added, common width M unless a caption is an outlier.
struct TButtonSlot {
  bool visible = true;
  int32_t captionWidth = 0;
  int32_t left = 0;
  int32_t width = 0;
};
void layoutButtonSlots(std::vector<TButtonSlot> &buttons, int32_t spacing, int32_t minimumWidth);
bool showDemoDatabaseInfo();
void checkOldInstallationVersion();
void showOneTimeHandoverHint();

// Unit start and end (tests run them repeatedly).
void startUpUnitVT100Win();
void finishUnitVT100Win();

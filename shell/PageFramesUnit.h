#pragma once
// The pages of the main window as the shell's services see them.
//
// The main window shows thirteen pages behind a row of tabs, one at a time.
// Each page is created on first use, owned by the main window, and held in
// one process-wide variable per tab (nullptr until created). The shell's
// services (guards, jumps to records, refreshes, combo fillers) reach the
// pages only through the small interfaces below, so they run and are tested
// without a window; each page's window class implements its interface next
// to its Qt base class (a page's widget is found with dynamic_cast<QWidget*>).
//
// Three hooks reach the page area itself: createPageFrame (tab),
// showPage (tab, make visible) and showPageArea (visible). The main window
// installs them at start-up; until then they do nothing. The main window
// also installs its tab row (pageControl); nullptr means there is no page
// control (window-less runs, tests).
//
// Tab numbers:
//   0 Login  1 Buildings  2 Doors  3 Cylinders  4 Groups  5 Keys  6 Cabinets
//   7 Persons  8 Transfer  9 Deadlines  10 History  11 Users  12 Help

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TOwnerInfo;

enum TPageTab : int32_t {
  tabLogin = 0,
  tabBuildings = 1,
  tabDoors = 2,
  tabCylinders = 3,
  tabGroups = 4,
  tabKeys = 5,
  tabCabinets = 6,
  tabPersons = 7,
  tabTransfer = 8,
  tabDeadlines = 9,
  tabHistory = 10,
  tabUsers = 11,
  tabHelp = 12,
};
inline constexpr int32_t kPageCount = 13;
// Passed for "every page" where a tab is asked for.
inline constexpr int32_t kAllPages = 255;

// ---- Choice boxes -----------------------------------------------------------------------------

// An entry of a list or combo box: its text, the record id it stands for
// and, in check lists, whether it is ticked.
struct TListEntry {
  std::string text;
  int64_t id = 0;
  bool checked = false;
  bool operator==(const TListEntry &) const = default;
};
using TListEntries = std::vector<TListEntry>;

// A combo box as the shell's services see it: entries with ids, the selected
// entry and the typed text. The window half wraps its combo boxes in one.
class TChoiceBox {
 public:
  virtual ~TChoiceBox() = default;
  virtual int32_t count() const = 0;
  virtual std::string itemText(int32_t index) const = 0;
  virtual int64_t itemId(int32_t index) const = 0;
  // -1 when nothing is selected.
  virtual int32_t itemIndex() const = 0;
  virtual void setItemIndex(int32_t index) = 0;
  virtual std::string text() const = 0;
  // Replaces the entries; nothing is selected afterwards.
  virtual void setItems(const TListEntries &entries) = 0;
  virtual bool isEnabled() const { return true; }
  virtual void setEnabled(bool enabled) { (void)enabled; }
};

// A choice box in memory (tests, lists built before they are shown).
class TChoiceList : public TChoiceBox {
 public:
  TListEntries entries;
  int32_t selected = -1;
  std::string typed;  // the text when nothing is selected
  bool enabled = true;

  int32_t count() const override { return int32_t(entries.size()); }
  std::string itemText(int32_t index) const override;
  int64_t itemId(int32_t index) const override;
  int32_t itemIndex() const override { return selected; }
  void setItemIndex(int32_t index) override { selected = index >= 0 && index < count() ? index : -1; }
  std::string text() const override { return selected >= 0 ? entries[size_t(selected)].text : typed; }
  void setItems(const TListEntries &list) override {
    entries = list;
    selected = -1;
  }
  bool isEnabled() const override { return enabled; }
  void setEnabled(bool on) override { enabled = on; }
};

// ---- Page interfaces ----------------------------------------------------------------------

// Every page: its one-time preparation right after creation, its texts in
// the current language, and the combo boxes the shell fills for it.
class TPage {
 public:
  virtual ~TPage();
  virtual void setupPage() {}
  virtual void applyTexts() {}
  // The editor's key-system choice, the key-system filter and the building
  // filter of the page; nullptr where the page has none.
  virtual TChoiceBox *keysystemCombo() { return nullptr; }
  virtual TChoiceBox *keysystemFilterCombo() { return nullptr; }
  virtual TChoiceBox *buildingFilterCombo() { return nullptr; }
  // Called when the page comes to the front: puts the focus where the work
  // on it goes on. A page that leaves the focus alone gets its first field.
  virtual void focusPageStart() {}
};

// The common base of the record pages of buildings, doors, cylinders,
// groups, cabinets and persons.
class TFrameMotherPage : public TPage {
 public:
  // 0 viewing, 1 editing, 2 a new record.
  virtual int32_t editState() const = 0;
  bool isEditing() const { return editState() != 0; }
  // The current record (0 = none).
  virtual int64_t currentId() const = 0;
  // Shows no record: current id 0, editor fields emptied.
  virtual void clearEditor() = 0;
  // Shows the record unless editing; true when it is now the current one.
  virtual bool selectItem(int64_t id) = 0;
  // Loads the record into the editor (called only while not editing).
  virtual void showItem(int64_t id) = 0;
  // Refreshes the listing and shows the current record again unless editing.
  virtual void refreshList() = 0;
  virtual void applyLanguage() = 0;
  // Leaves edit mode without saving.
  virtual void leaveEditMode() = 0;
  // Prints or exports the list (list mode) or the current record.
  virtual void printItem(bool listMode) = 0;
  // A key the main window passes on (0 afterwards when handled).
  virtual void keyPress(int32_t &key) { (void)key; }
  // "D" duplicate, "E" edit, "N" new, "S" save; false when not handled.
  virtual bool execCommandLetter(char letter) = 0;
  // Editing: leaves edit mode without saving, releases the record's edit
  // lock and shows the record again; else clears the editor.
  virtual void CancelBtnClick() = 0;
  // The listing pane: with entries and none selected, selects the first.
  virtual void selectFirstIfNone() {}
};

class TFrameBuildingsPage : public virtual TFrameMotherPage {
 public:
  virtual void resetOnlyThisHouse() = 0;
};

class TFrameDoorsPage : public virtual TFrameMotherPage {
 public:
  virtual void FloorPlanBtnClick() = 0;
  // Passes the key to the floor plan view when it is shown and focused.
  virtual void handleKeyDown(int32_t &key, int32_t shift) = 0;
  virtual bool floorPlanVisible() const = 0;
};

class TFrameCylsPage : public virtual TFrameMotherPage {
 public:
  virtual void reshowCurrentCylinder() = 0;
  virtual void refreshLockingNames() = 0;
  virtual void defectCyls1Click() = 0;
};

class TFramePersonsPage : public virtual TFrameMotherPage {
 public:
  virtual void reshowCurrentPerson() = 0;
  // The holding of the selected key-grid row, or nullptr (owned by the page).
  virtual TOwnerInfo *getSelectedHolding(bool validate) = 0;
  // True while the key grid has the focus.
  virtual bool holdingGridFocused() const = 0;
  virtual void applyHolderTerms() = 0;
  virtual void applyViewSettings() = 0;
  virtual void updateLinkedFilesLabel() = 0;
  virtual void linkToOtherDatabase() = 0;
  virtual void releaseCache() = 0;
  // The flag set when the Transfer page sent the user here to pick a
  // holder; clearing it hides the button back to the Transfer page and lays
  // out the button row again.
  virtual bool backToTransferShown() const = 0;
  virtual void hideBackToTransferButton() = 0;
  // Sets that flag: the Transfer page sends the user here to pick the
  // receiving person; the button back shows while a person is shown.
  virtual void startPickForTransfer() = 0;
};

// Groups and cabinets need nothing beyond the common base.
using TFrameGroupsPage = TFrameMotherPage;
using TFrameCabinetPage = TFrameMotherPage;

// The login page.
class TFrameLoginPage : public TPage {
 public:
  // Resets the login state; 21 without a tenant list, 15 when a tenant list
  // exists but "autoLogin" and "autoImport" are both given, else 9.
  virtual int32_t prepareLogin() = 0;
  // After a database was opened: user list, automatic login, normal
  // priority, page area shown.
  virtual void afterDatabaseOpen() = 0;
  virtual void MandantGridDblClick() = 0;
  virtual void releaseLists() = 0;
  // Whether the tenant choice is showing.
  virtual bool mandantPanelVisible() const = 0;
  // Called after the password was accepted (set by the main window).
  std::function<void()> afterLogin;
};

// The keys page (records of classes 4 and 14; not on the common base).
class TFrameKeysPage : public TPage {
 public:
  virtual bool isEditing() const = 0;
  virtual int64_t currentKeyId() const = 0;
  // 4: viewing (list enabled, editors read-only, Save and Cancel hidden).
  virtual void setViewMode(int32_t mode) = 0;
  virtual void refreshList() = 0;
  virtual void reshowCurrentKey() = 0;
  // Selects the key (clearing a search that hides it) and shows it.
  virtual bool selectAndShowKey(int64_t keyId) = 0;
  // Shows the key and selects the holder row of the holding; 0 none, 1 one
  // row, 2 several. holding may be nullptr (key and holder only).
  virtual int32_t gotoKeyHolderRow(int64_t keyId, int64_t holderId, const TOwnerInfo *holding,
                                   const std::string &copy, int32_t flags) = 0;
  virtual bool gotoKeyHolderByGuid(int64_t keyId, const std::string &guid, int32_t flags) = 0;
  virtual void clearEditor() = 0;
  virtual TOwnerInfo *getSelectedHolding(bool validate) = 0;
  virtual bool holdingGridFocused() const = 0;
  virtual void printKeyList(bool listMode) = 0;
  virtual bool execCommandLetter(char letter) = 0;
  virtual void newRecordOfClass(uint8_t recordClass) = 0;
  // False while the current record is a key bunch (class 14).
  virtual bool mayDuplicate() const = 0;
  virtual void applyViewSettings() = 0;
  virtual void refreshLockingNames() = 0;
  virtual void KeyCancelBtnClick() = 0;
};

// The users page.
class TFrameUsersPage : public TPage {
 public:
  virtual bool isEditing() const = 0;
  virtual int64_t currentUserShown() const = 0;
  // Selects the user, leaves edit mode and fills the editor.
  virtual void showUser(int64_t userId) = 0;
  virtual void refreshUserList() = 0;
  virtual void clearEditor() = 0;
  virtual void resetPage() = 0;
  virtual bool execCommandLetter(char letter) = 0;
  virtual void UserCancelBtnClick() = 0;
  virtual bool backToTransferShown() const = 0;
  virtual void hideBackToTransferButton() = 0;
};

// The handover page.
class TFrameTransferPage : public TPage {
 public:
  // The values of a holding handed to prepareTransfer (a return names the
  // holding it takes back).
  struct THoldingValues {
    int64_t holderId = 0;
    int64_t cabinetId = 0;  // only for action 3 (return)
    std::string date;
    std::string documentNumber;
    std::string copyId;
    int32_t quantity = 0;
    std::string remark;
    std::string guid;
  };
  // action: 1 order, 2 issue, 3 return, 4 defect, 5 loss, 6 found.
  virtual int32_t prepareTransfer(int32_t action, int64_t keyId, const THoldingValues &values) = 0;
  virtual void resetTransfer(int32_t mode) = 0;
  // After changes to the store: an open handover of a key deleted meanwhile
  // is closed.
  virtual void closeIfKeyDeleted() = 0;
  virtual void createHelpBrowser() = 0;
  virtual bool hasHelpBrowser() const = 0;
  // Shows a local help file in the page's browser; the file it shows now.
  virtual void showHelpFile(const std::string &path) = 0;
  virtual std::string helpFileShown() const = 0;
};

// The deadlines page.
class TFrameLimitsPage : public TPage {
 public:
  // Refills the list of due deadlines; the number of rows (0 = none due).
  virtual int32_t fillLimitsGrid() = 0;
  virtual void setInfoPanelVisible(bool visible) = 0;
  virtual void printList() = 0;
};

// The journal page.
class TFrameHistoryPage : public TPage {
 public:
  virtual void printList() = 0;
  virtual void clearHistoryGrid() = 0;
  // kind: the item's kind (key, person or user), its id, name and label.
  virtual void showItemJournal(int32_t kind, int64_t itemId, const std::string &name,
                               const std::string &label) = 0;
  virtual void applyHolderTerms() = 0;
};

// ---- Page variables (owned by the main window; nullptr until created) ---------------------

extern TFrameLoginPage *FrameLogin;
extern TFrameBuildingsPage *FrameBuildings2;
extern TFrameDoorsPage *FrameDoors2;
extern TFrameCylsPage *FrameCyls;
extern TFrameGroupsPage *FrameGroups;
extern TFrameKeysPage *FrameKeys;
extern TFrameCabinetPage *FrameCabinet;
extern TFramePersonsPage *FramePersons;
extern TFrameTransferPage *FrameTransfer;
extern TFrameLimitsPage *FrameLimits;
extern TFrameHistoryPage *FrameHistory;
extern TFrameUsersPage *FrameUsers;
extern TPage *FrameHelp;

// Puts a new page into the tab's variable; false (and nothing set) when the
// page is not of the tab's interface or the tab is out of range.
bool setPageFrame(int32_t tab, TPage *page);
// The page of a tab, nullptr when not created (or tab out of range).
TPage *pageFrameOfTab(int32_t tab);
// Clears every variable that holds the page (a page's destructor calls it
// through ~TPage, so no variable outlives its page).
void forgetPageFrame(TPage *page);

// ---- Hooks of the page area ---------------------------------------------------------------

// Creates the tab's page when it does not exist yet.
void createPageFrame(int32_t tab);
// Shows the page (making a hidden tab visible when asked).
void showPage(int32_t tab, bool makeVisible);
// Shows or hides the tab row, the current page and the frame around it.
void showPageArea(bool visible);

struct TPageHooks {
  std::function<void(int32_t tab)> createPageFrame;
  std::function<void(int32_t tab, bool makeVisible)> showPage;
  std::function<void(bool visible)> showPageArea;
};
// Installs the hooks (empty members do nothing); returns the ones before.
TPageHooks installPageHooks(TPageHooks hooks);

// ---- The tab row ----------------------------------------------------------------------------

class TPageControlAccess {
 public:
  virtual ~TPageControlAccess() = default;
  // The active tab; -1 when none.
  virtual int32_t activeTab() const = 0;
  virtual bool isTabVisible(int32_t tab) const = 0;
  virtual void setTabVisible(int32_t tab, bool visible) = 0;
  virtual void setTabCaption(int32_t tab, const std::string &caption) = 0;
  virtual void setEnabled(bool enabled) = 0;
  // The last tab other than Help that was active before a change; -1 none.
  virtual int32_t previousTab() const = 0;
};

// The main window's tab row; nullptr while there is none.
extern TPageControlAccess *pageControl;

// ---- Services of the handover subsystem the shell calls ------------------------------------

class THandoverServices {
 public:
  virtual ~THandoverServices() = default;
  virtual void showBasketWindow() = 0;
  virtual void hideBasketWindow() = 0;
  virtual void toggleBasketWindow() = 0;
  virtual void retranslateBasketWindow() = 0;
  virtual bool basketWindowVisible() const = 0;
  // After changes to the store: an open basket offers only the records that
  // are there now as new holders and cabinets.
  virtual void refreshBasketWindow() = 0;
  // False when the basket cannot take it.
  virtual bool addRecordToBasket(int64_t id, bool show) = 0;
  virtual bool addHoldingToBasket(const TOwnerInfo *holding, bool show) = 0;
  // The key and cylinder stock window (refused without right 11).
  virtual bool showKeyBox() = 0;
  // The barcode window for a record (0: look-up); the record found on OK.
  virtual int64_t showBarcodeWindow(int64_t id) = 0;
  virtual void exportInventoryTemplate() = 0;
  virtual void importInventoryFigures() = 0;
  // "Schlüssel und Besitzer": the key and the person picked (0 = none).
  virtual void runKeysAndHoldersWindow(int64_t &keyId, int64_t &personId) = 0;
  // After a language switch: an open "Schlüssel und Besitzer" follows it.
  virtual void retranslateKeysAndHoldersWindow() = 0;
};

// Installed by the handover windows; nullptr until they exist.
extern THandoverServices *handoverServices;
// "Kennungen" of the keys page: the key's numbered copies in a window, and
// the handover chosen there for a copy started; false when none was.
// Installed by the handover windows; nullptr until they exist.
extern bool (*showStampedKeysHook)(int64_t keyId);

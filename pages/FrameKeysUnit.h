#pragma once
// The keys page without a window: keys (class 4) and key bunches (class 14)
// in one list, the record shown with its fields, cabinet rows, closing
// links and holders, the edit cycle (new, edit, duplicate, save, cancel,
// delete, reactivate), copying closing links between keys, the holders of
// the shown record with the handovers that start from a holding, and what
// the page's prints select. The window half is pages/ui/FrameKeysUnitUi
// (TFrameKeys): it shows what this core holds and hands the person's input
// back through TKeysView.
//
// Locks. The edit of an existing record holds the record's edit lock from
// the start of editing to save or cancel; the save takes one more count
// while it writes, and save and cancel give back every count the edit took
// (editLockCount). An edit left open after a refused save keeps the one
// count of the edit. No question or message box runs while the page holds
// the data-folder lock: the questions of the linking frames are asked
// before it, refusals collected under it are shown after it.
//
// Stock rule of a save: a new record's available count ("cnt") is its
// total; an existing record's count moves by the change of the total; a
// total that is no whole number of at least 0 keeps the stored one.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"
#include "base/ItemListUnit.h"
#include "data/LockedChangeUnit.h"
#include "handover/KeyBoxUnit.h"
#include "pages/CabInFrameUnit.h"
#include "shell/PageFramesUnit.h"

class TOwnerInfo;
class TOwnersInfoList;
class TPrintOrder;
class TTable;

// The phrase table of the page ("FrameKeys").
std::string frameKeysPhrase(int32_t number);
std::string frameKeysPhrase1(int32_t number, const std::string &value);

// The record shown and the edit state, read by the main window.
extern int64_t currentKeyId;
extern int32_t keyEditState;

// The editor's fields as texts, the way the window shows and collects them.
struct TKeyEditorValues {
  std::string name, name2, area;
  // The locking-system choice (1001 for the entry 1001); keysystemTouched is
  // set when the person changed the choice during this edit.
  int64_t keysystem = 0;
  bool keysystemTouched = false;
  int32_t type = 0;
  std::string lockNr, cuts, count, minimum, total, remark;
  bool operator==(const TKeyEditorValues &) const = default;
};

// The contents of the link tabs of the shown record.
struct TKeyLinkTabs {
  bool isBunch = false;
  // The check box "GHS ausführlich" is shown (a system master key).
  bool ghsVisible = false;
  // The doors tab: its lines and whether the key has own door links.
  TListEntries doors;
  bool doorsBullet = false;
  // Cylinders of a bunch's keys; for a key the linking frame shows its own
  // links (cylindersOwnLinks).
  bool cylindersOwnLinks = true;
  TListEntries cylinders;
  TListEntries groups;
  bool groupsBullet = false;
  // The bunch tab: one line per key on the bunch, with its copies there.
  TListEntries bunchKeys;
};

// The foot buttons and holder-menu entries that a holding allows.
struct THolderActions {
  bool gotoHolder = false;  // KeyGotoMaBtn, KeyGotoMa1
  bool returnKey = false;   // KeyReturnBtn, KeyRetraction1
  bool lost = false;        // KeyLostBtn, KeyLost1
  bool found = false;       // KeyFoundBtn, KeyFound1
  bool printReceipt = false;
  bool printLendControl = false;
  bool details = false;     // Frist1
  bool printOwners = false; // KeyPrintOwners1
  bool operator==(const THolderActions &) const = default;
};
// The table of what a holder kind allows (nothing while editing).
THolderActions holderActionsFor(const TOwnerInfo *holding, int32_t editState);
// Whether a holding passes the holder search (trimmed, lower-cased; found in
// the holder text or the copy identifier) and the lost-and-defect option.
bool holdingMatches(const TOwnerInfo *holding, const std::string &holderText, const std::string &search,
                    bool showDefectAndLost);
// The first word of a name as a key type (0 when it names none).
int32_t keyTypeFromName(const std::string &name);

// The print options of the key list: tag, caption, enabled, chosen.
struct TPrintOption {
  int32_t tag = 0;
  std::string caption;
  bool enabled = false;
  bool chosen = false;
};

// What the core asks of its window.
class TKeysView {
 public:
  virtual ~TKeysView() = default;
  virtual void readEditor(TKeyEditorValues &values) = 0;
  virtual void showEditor(const TKeyEditorValues &values) = 0;
  // The looks, link tabs, cabinet rows and holders as the core holds them now.
  virtual void showState() = 0;
  virtual void showHolders() = 0;
  // While editing: the cabinet choices filled anew, what was typed kept.
  virtual void refillCabinetChoices() = 0;
  virtual void refillList() = 0;
  virtual bool listHas(int64_t id) const = 0;
  virtual std::string listSearchText() const = 0;
  // Empties the listing's search text and refills the list.
  virtual void clearListSearch() = 0;
  virtual void selectInList(int64_t id) = 0;
  virtual std::vector<int64_t> listedIds() const = 0;
  // The linking frames: questions before the lock, the save under it, the
  // refusals after it, and the doors frame's check list with a door ticked.
  // Without doors the doors frame asks and writes nothing: a system master
  // key has no door links, whatever was ticked before its type was chosen.
  virtual void prepareLinkTargets(int64_t id, bool withDoors) = 0;
  virtual bool saveLinkFrames(int64_t id, bool withDoors) = 0;
  virtual void reportLinkRefusals() = 0;
  virtual void startDoorLink(int64_t door) = 0;
  virtual void focusName() = 0;
  virtual void focusList() = 0;
  virtual void focusHolders() = 0;
};

// "gleichnamigen Schlüssel anlegen ..." of the doors page: the keys page
// shown with a new key of that name and locking system, the door ticked
// among its door links. False when the page refused.
bool createKeyOfSameName(const std::string &name, int64_t keysystem, int64_t door);
// "Schlüssel ausgeben ..." of another page: the key shown on the keys page
// and its issue started there. False while the keys page edits or when the
// key could not be shown.
bool issueKeyOnKeysPage(int64_t key);

class TFrameKeysCore : public virtual TFrameKeysPage {
 public:
  TFrameKeysCore();
  ~TFrameKeysCore() override;

  TKeysView *view = nullptr;
  uint8_t newRecordClass = 4;
  int32_t seenChangeCount = 0;
  int64_t lastKeySystem = 0;
  int64_t lastCabinet = 0;
  int64_t copiedLinksSource = 0;
  // The editor as last shown (and as the window reports typing).
  TKeyEditorValues editor;
  TKeyLinkTabs tabs;
  TCabInCore cabRows;
  bool ghsDetailed = false;
  bool onlyBunches = false;
  bool showDeleted = false;
  int32_t listViewMode = 0;

  // ---- holders ----
  std::unique_ptr<TOwnersInfoList> shownHoldings;
  // Indexes into shownHoldings of the rows shown, refilled together with it.
  std::vector<int32_t> holderRows;
  // The current row (index into holderRows), -1 for none.
  int32_t holderRow = -1;
  std::string holderSearch;
  bool showDefectAndLost = true;

  // ---- the page interface of the shell ----
  bool isEditing() const override { return keyEditState != 0; }
  int64_t currentKeyId() const override { return ::currentKeyId; }
  void setViewMode(int32_t recordClass) override;
  void refreshList() override;
  // The name while editing, else the list on the key it shows.
  void focusPageStart() override;
  void reshowCurrentKey() override;
  bool selectAndShowKey(int64_t keyId) override { return showKeyById(keyId); }
  int32_t gotoKeyHolderRow(int64_t keyId, int64_t holderId, const TOwnerInfo *holding, const std::string &copy,
                           int32_t flags) override;
  bool gotoKeyHolderByGuid(int64_t keyId, const std::string &guid, int32_t flags) override;
  void clearEditor() override;
  TOwnerInfo *getSelectedHolding(bool validate) override { return selectedHolding(validate); }
  bool holdingGridFocused() const override { return false; }
  void printKeyList(bool preselectExport) override;
  bool execCommandLetter(char letter) override;
  void newRecordOfClass(uint8_t recordClass) override { newKey(recordClass, "", 0, 0); }
  bool mayDuplicate() const override { return currentIsNotBunch(); }
  void applyViewSettings() override {}
  void refreshLockingNames() override { refreshList(); }
  void KeyCancelBtnClick() override;

  // ---- showing ----
  // A key chosen in the list (nothing while editing): shown as saved, also
  // when another workstation saved it since this one read the store.
  void KeyListClick(int64_t id);
  void showKey(int64_t id);
  bool showKeyById(int64_t id);
  bool currentIsNotBunch() const;
  std::unique_ptr<TItemList> listedKeyIds() const;
  // The doors, groups, cylinders and bunch tabs of the record.
  void fillLinkTabs(int64_t id);
  void GhsDoorsDetailedCheckClick(bool checked);
  // The list's filter of the "saco" user: a record passes when one of its
  // cabinets is assigned to the user.
  static bool ownCabinetsFilter(int64_t id);
  static bool onlyBunchesFilter(int64_t id);
  bool userHasOwnCabinetsFilter() const;
  void setListViewMode(int32_t mode, bool store, bool refresh);
  void loadListViewMode();

  // ---- editing ----
  bool mayEditKey();
  bool startEditing();
  bool newKey(uint8_t recordClass, const std::string &name, int64_t keysystem, int64_t door);
  void duplicateKey();
  bool KeySaveBtnClick();
  void KeyKillBtnClick();
  void ReactivateEntry1Click();
  void KeyNameEdExit();
  void KeyKeysystemComboChange();
  void CopyLinksMenuClick();
  void PasteLinksMenuClick();
  // Whether the Edit menu's command of the letter can run ("E", "N", "S").
  bool commandUsable(char letter) const;
  int32_t editLockCount() const { return editLockCount_; }

  // ---- holders ----
  void fillHoldersGrid();
  void resetHolderSearch(bool refill);
  void setHolderSearch(const std::string &text);
  void setHolderRow(int32_t row);
  const TOwnerInfo *holdingOfRow(int32_t row) const;
  // The six cells of a grid row.
  std::array<std::string, 6> holderCells(int32_t row) const;
  THolderActions holderActions() const;
  TOwnerInfo *selectedHolding(bool ensureGuid);
  bool ensureHoldingGuid(TOwnerInfo *&holding);
  // "alle Einträge anzeigen" is checked (and disabled) exactly when the
  // search is empty and the holdings loaded without error.
  bool allEntriesShown() const;
  void ShowAllOwners1Click();
  void ShowDefectAndLostKeysClick(bool checked);
  int32_t gotoKeyHolderRowOf(int64_t key, int64_t holderId, const std::string &date, const std::string &docNo,
                             int32_t mode);
  bool gotoKeyHolding(int64_t key, const std::string &guid);
  void gotoHolder();
  void startReturn();
  void startLoss();
  void startFind();
  void NotDamaged1Click();
  void KeyTransferBtnClick();
  void ShowReceipt1Click();
  // The deadline editor of the selected holding; the stock count of the
  // shown key; its barcode; its journal. Each runs only when its window is
  // installed (detailsAvailable and the others).
  void Frist1Click();
  void Inventur1Click();
  void EditBarcode1Click();
  void KeyHistoryBtnClick();
  static bool detailsAvailable();
  static bool stockCountAvailable();
  static bool barcodeAvailable();
  void LinkKeysListBoxDblClick(int64_t key);
  void RemoveKeyFromBunch1Click(int64_t key);
  // "gleichnamige Tür erstellen ...": the doors page starts a new door named
  // like the shown record, on its locking system, to be linked to it once
  // saved. Nothing while the page edits; false when nothing was started.
  bool createAsDoor1Click();
  // The lock label's stock window: keys of the chosen locking system (every
  // system when none is chosen and no record is shown) with exactly the lock
  // number of the editor.
  TKeyBoxPreset lockLabelPreset() const;

  // ---- printing ----
  // The print order of each list, replaced at every print, and the template
  // chosen last, which the next print of that list preselects.
  std::shared_ptr<TPrintOrder> keyListOrder, holdersListOrder;
  int64_t keyListTemplate = 0, holdersListTemplate = 0;
  std::vector<TPrintOption> keyListOptions() const;
  std::string holdersListCaption() const;
  // The title of the list printed for an option tag, on the date text.
  std::string printTitle(int32_t tag, const std::string &dateText) const;
  // The records of a key list: tag 10 the shown record, 11 the listed ones,
  // 14 the keys on the shown bunch.
  std::unique_ptr<TItemList> printSelection(int32_t tag) const;
  // The holders grid as shown (its search applied), titled with the key: a
  // heading row, then one row per grid row.
  std::unique_ptr<TTable> holdersTable() const;
  // The grid's six column captions.
  std::array<std::string, 6> holderHeaders() const;
  // The key list and the holders list through the print-or-export window.
  // Each needs the right to print lists and an open store.
  void printHoldersList();
  // The output step of both orders: rOk when a document or file was made.
  // A failure shows the print error, once.
  TStandardResult runPrintOrder(TPrintOrder *order);
  bool printKeyRecords(int32_t tag, int64_t bunch, TPrintOrder *order);
  bool printHoldersTable(TPrintOrder *order);
  // The single receipt of the selected holding ("Einzelquittung ..."), a new
  // receipt where one is stored already, and the loan overview of the
  // holding's person.
  void PrintEinzelquittungsMenuClick();
  void PrintReceipt1Click();
  void PrintLendControl1Click();

 protected:
  int32_t editLockCount_ = 0;
  void setEditMode(uint8_t recordClass, int32_t state);
  void releaseEditLocks();
  void releaseOneEditLock();
  void releaseToken(int32_t &token);
  // Writes the fields, cabinet rows and stock; false with nothing more
  // written when the cabinet links were refused.
  bool saveEditor(int64_t id, uint8_t recordClass, const std::string &name, bool isNew, std::string &cabinetRefusal);
  // After the save's change block: whether the save reached the file (the
  // store writes its journal lines with the save that writes the change);
  // if not, the key as the edit found it is kept for the edit's next save.
  bool saveReachedFile(int64_t id);
  // A key as an edit found it: not there yet (isNew), or with its name and
  // total.
  struct TKeyAsFiled {
    int64_t id = 0;
    bool isNew = false;
    std::string name;
    std::string total;
  };
  TKeyAsFiled thisSave_;
  // The key of this edit whose save did not reach the file (id 0: none).
  TKeyAsFiled keyNotSaved_;
  // Keys whose change waits in memory after a save that did not reach the
  // file, also past their edit, as the file holds them: the journal
  // compares with that.
  TRecordsNotSaved<TKeyAsFiled> waitingKeys_;
  void syncView() {
    if (view) view->showState();
  }
  void startHandover(int32_t mode, bool showHolderFirst);
};

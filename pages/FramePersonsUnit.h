#pragma once
// The persons page without a window: how the editor's fields map to the
// person record, the number, date and e-mail aids, the persons views, the
// delete check and the final deletion of a person, and the doors and rooms a
// person's keys open. The window half is pages/ui/FramePersonsUnitUi.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/GraphicsHelpers.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "handover/ItemTableOfAPersonUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "pages/FrameMotherUnit.h"

class TDoneTransfersList;
class TOwnerInfo;
class TTableRow;

// The page's phrase table ("FramePersons").
std::string framePersonsPhrase(int32_t number);
std::string framePersonsPhrase1(int32_t number, const std::string &value);

// ---- the person's fields ----
struct TPersonFields {
  std::string name, department, number, company;
  bool external = false;
  std::string room, address, phone, email;
  // As typed (editor) or in the display date format (read from the record).
  std::string leaving, inspection;
  std::string remark;  // as typed, never trimmed
  int64_t building = 0;
};
// The record's fields as the editor shows them (dates in display format).
void readPersonFields(int64_t id, TPersonFields &out);
// Writes the fields (trimmed, the remark as it is; "ext" removed when not
// ticked; dates as "yyyy-mm-dd", empty when no date). The building link is
// the caller's (it needs the write lock's token).
void writePersonFields(int64_t id, const TPersonFields &in);

// ---- dates ----
// "yyyy-mm-dd" of a typed date (the day required); '' when it is no date.
std::string isoDateOfInput(const std::string &text);
// Whether a typed date may be saved as it is: empty (trimmed) or a date.
bool dateInputValid(const std::string &text);
// The next (up) or previous day of the typed date, today's when it is no
// date, in the display date format.
std::string stepDateInput(const std::string &text, bool up);

// ---- numbers ----
// Of the "Nr" values of the active persons that are whole numbers above 0:
// the smallest positive number not among them, and the largest plus 1 (1
// for none). One pass over the persons gives both.
struct TFreePersonNumbers {
  int32_t lowest = 1;
  int64_t nextHighest = 1;  // the largest number may be the largest 32-bit one
};
TFreePersonNumbers freePersonNumbers();
int64_t nextFreePersonNumber(bool highest);
// The caption up to its first "(" (trailing blanks removed), two blanks and
// the number in brackets.
std::string numberEntryCaption(const std::string &caption, int64_t number);

// ---- e-mail ----
// Whether the trimmed text has an at sign after its first character.
bool canComposeEMail(const std::string &text);
// The link for the desktop's mail program: only the address (cut at the
// first "?", so no header or attachment rides along), percent-encoded,
// "mailto:" in front unless it starts so in any letter case; '' when the
// text is no address.
std::string personMailtoLink(const std::string &text);

// ---- views ----
// The view of a "PersonName" value: its first character as a number; 3 when
// that is no number or below 1. Values above 4 are returned as they are (the
// page then changes nothing).
int32_t personNameViewOfValue(const std::string &value);
// The description routine of a view 1 to 4; nullptr for any other.
TDescriptionFunction personViewFunction(int32_t view);

// ---- holdings ----
// The holdings of the person that are not lost, all of them: also those the
// user's cabinet restriction or hidden locking systems keep out of the
// page's grid (deactivating drops the person's links and would orphan them).
int32_t heldHoldingCount(int64_t person);
// The shorter titles of the keys grid's header row.
void shortenHoldingHeaders(TTableRow *header);

// ---- doors and rooms ----
struct TDoorsAndRooms {
  // List text and door id; summary entries ("alle von ...") carry 0.
  std::vector<std::pair<std::string, int64_t>> doors;
  std::vector<std::string> rooms;
  // The key-system codes of the person's master keys, in item order.
  std::vector<int64_t> masterSystems;
};
// What the person's keys and bunches open. Unless detailed, the doors of a
// master system are summarised by one "alle von" entry at the top of both
// lists and the other keys of that system add none of them. The keys and
// doors the user may not see (hidden buildings and locking systems) add
// nothing to either list. The doors stand in the order of the doors page's
// list, the rooms sorted.
void buildDoorsAndRooms(int64_t person, bool detailed, TDoorsAndRooms &out);

// ---- final deletion ----
enum TFinalDeletionResult : int32_t { fdDone = 0, fdLocked = 1, fdStillActive = 2, fdFailed = 3 };
// Erases a deactivated person for good, under the data-folder lock on the
// reloaded store: from the journals, from the time-travel files, the
// receipt documents of the holdings, the record, the photo. Stops at the
// first step that fails; every step can run again, so a retry finishes.
// The wait panel shows the progress; the erase routines allow a cancel.
TFinalDeletionResult finallyDeletePerson(int64_t person);

// ---- program-run values ----
// "Diese Meldung nicht mehr anzeigen" ticked on the number warning.
extern bool personNumberWarningOff;
// "Inhalt von Schlüsselbunden auflisten": also read by the printed overview.
extern bool listBunchContents;
// Set while the handover page sent the user here to pick the receiving
// person; the page then shows "Übergabe" to go back with the shown person.
extern bool personPickForTransfer;

// ---- the page ----
class TFramePersonsCore : public TFrameMotherCore, public TFramePersonsPage {
 public:
  TFramePersonsCore();
  ~TFramePersonsCore() override;

  // The table behind the keys grid, rebuilt on every show.
  std::unique_ptr<TItemTableOfAPerson> holdingsTable;
  // The department stored before and the one written by the last save.
  std::string oldDepartment, newDepartment;
  int32_t personView = 0;  // the installed view, 0 none yet
  TDoorsAndRooms doorsAndRooms;
  // The page's last print and the template chosen there.
  std::shared_ptr<TPrintOrder> printOrder;
  int64_t lastListTemplate = 0;

  // The page interface.
  void clearEditor() override;
  void showItem(int64_t id) override;
  bool startEditing() override;
  void refreshList() override;
  void NewBtnClick() override;
  void SaveBtnClick() override;
  void KillBtnClick() override;
  std::string deleteRefusal() override;
  bool doPrintItem(bool listMode) override;
  void reshowCurrentPerson() override;
  TOwnerInfo *getSelectedHolding(bool validate) override { return selectedHolding(validate); }
  void applyViewSettings() override { loadPersonNameView(); }
  void releaseCache() override;
  bool backToTransferShown() const override { return personPickForTransfer; }
  void hideBackToTransferButton() override;
  void startPickForTransfer() override;
  // The main menu's link of the shown person to another database.
  void linkToOtherDatabase() override;

  // Keys and doors of the person.
  void fillKeysGrid();
  void fillDoorsAndRooms();
  TOwnerInfo *selectedHolding(bool ensureGuid);
  TOwnerInfo *findHoldingByGuid(const std::string &guid) const;
  bool ensureHoldingGuid(TOwnerInfo *&holding);
  void gotoSelectedKey();
  // "Rücknahme" (loss false) and "Verlust" (loss true).
  void startHoldingTransfer(bool loss);
  void TakeBackAllMenu1Click();
  // The key the Keys page shows (0 none): "Ausgeben" hands it to the person.
  int64_t keyToIssue() const;
  void IssueKey1Click();
  // "Details bearbeiten ...": deadline, remark and copy id of the holding.
  void EdKeyDetails1Click();
  // "Mit Datei verknüpfen ..." and "Verknüpfte Dateien anzeigen ..." of a holding.
  void AddLinkedFile1Click();
  void ShowLinkedFiles1Click();
  // The path of the person's linked file ('' none).
  std::string personLinkedFile() const;
  // The same path as it may be touched on disk: false when the stored
  // folder or name may not be used (checkedPathOfFile), or, for opening,
  // when what lies there must not be handed to the desktop (openRefusal: a
  // program, a desktop entry, a link). A file that is not there passes; the
  // caller tells it is not found.
  bool personLinkedFileUsable(std::string &path, bool toOpen) const;
  void ShowReceipt1Click();
  void PrintReceipt1Click();
  void ShowAllDocuments1Click();
  void LendControl1Click();
  void ListBunchContent1Click(bool checked);
  void TransferBtnClick();

  // Print or export of the shown person or the listed persons (needs the
  // right to print lists).
  void printPersons(bool listMode);
  // The step after the choice: rOk when printed, rErr without a choice,
  // rErr_Handled when nothing was made (a failed print is told).
  TStandardResult printChosenPersons(TPrintOrder *order);

  // Views, aids, final deletion.
  void setPersonNameView(int32_t view, bool save);
  void loadPersonNameView();
  void RenameDept1Click();
  void insertPersonNumber(bool highest);
  void SendEMail1Click();
  void FinallyDeletePerson1Click();

  // Photo: the picture chosen for the shown person (already read).
  void addPhotoPicture(const TBitmap24 &picture);
  void deletePhoto();

 private:
  // Persons whose save did not reach the file, as the file holds them.
  struct TPersonAsFiled {
    bool isNew = false;
    std::string name, number, department;
  };
  TRecordsNotSaved<TPersonAsFiled> notSaved_;

 protected:
  virtual TPersonFields readInput() const = 0;
  virtual void showInput(const TPersonFields &input) = 0;
  virtual void focusName() {}
  virtual void setNumberText(const std::string &text) = 0;
  // The keys grid from holdingsTable; the selection removed.
  virtual void showHoldings() = 0;
  // The table row of the grid's current row; -1 none.
  virtual int32_t selectedTableRow() const = 0;
  virtual void selectTableRow(int32_t row) = 0;
  virtual void showDoorsAndRooms() = 0;
  virtual bool ghsDetailed() const = 0;
  // The photo of the current person (thumbnail, and large when shown so).
  virtual void showPhoto() = 0;
  virtual void hidePhoto(bool resetThumb) = 0;
  // The number-in-use warning with "Diese Meldung nicht mehr anzeigen";
  // true when that was ticked.
  virtual bool warnNumberInUse(const std::string &text) = 0;
  // "Alle Schlüssel dem Warenkorb hinzufügen": the basket window's part.
  virtual void addReturnsToBasket(const TDoneTransfersList *list) = 0;
  // The page is disabled while the final deletion runs.
  virtual void setPageEnabled(bool enabled) { (void)enabled; }
  virtual void refillFilters() {}
  virtual void showViewChecked(int32_t view) { (void)view; }
};

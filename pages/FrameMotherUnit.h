#pragma once
// The base record page without a window: the page state (the record shown,
// the edit state), the edit cycle's common steps, the default delete,
// reactivation and duplicate, cancel, the command letters, and the hooks each
// page fills in. The window half is pages/ui/FrameMotherUnitUi (TFrameMother):
// the button row, the listing pane, the editor panel and the list's menu.
//
// Edit locks are counted per process: every lockRecordForEdit takes one
// count of the record, every saveAndUnlockRecord gives one back. The page
// counts what its edit took (editLockCount): startEditing takes one, a save
// takes one more while it writes, and save and cancel give back all of them.
// An edit left open after a refused save keeps the counts it had before the
// save.
//
// No dialog runs while the page holds the data-folder lock: refusals found
// under the lock are shown after it was released.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ItemListUnit.h"
#include "pages/ControlAnchors.h"
#include "pages/InputFieldsUnit.h"
#include "shell/PageFramesUnit.h"

class TListingCore;

// The phrase table of the base page ("FrameMother").
std::string frameMotherPhrase(int32_t number);

// A key that counts as typing into a field: a blank, a digit or a letter
// A-Z / a-z (typed into a read-only field while viewing, it gives the
// not-in-edit-mode message).
bool countsAsTyping(char32_t key);

// Makes an inactive record active again under the data-folder lock and the
// record's edit lock, on the store as just reloaded; false when a lock was
// refused (the refusal is shown).
bool reactivateRecord(int64_t id);

// What the base page's logic asks of its window.
class TMotherView {
 public:
  virtual ~TMotherView() = default;
  virtual TListingCore *listing() = 0;
  // "E", "N", "S": whether the command's button is visible and enabled.
  virtual bool commandButtonUsable(char letter) const = 0;
  virtual std::vector<int64_t> listedIdsOfView() const = 0;
  virtual int64_t selectedIdOfView() const = 0;
  virtual void selectIdInView(int64_t id) = 0;
  virtual void focusList() = 0;
};

class TFrameMotherCore : public virtual TFrameMotherPage {
 public:
  TFrameMotherCore(uint8_t recordClass, int32_t rightIndex);
  ~TFrameMotherCore() override;

  uint8_t recordClass = 0;
  int32_t rightIndex = 0;
  int64_t lastKeySystem = 0;
  int32_t loadCountSeen = 0;
  std::unique_ptr<TFieldList> fieldList;
  TControlAnchors anchors;
  // Installed by the window half (a test view in tests).
  TMotherView *view = nullptr;

  // ---- the page interface of the shell ----
  int32_t editState() const override { return editState_; }
  int64_t currentId() const override { return currentId_; }
  bool selectItem(int64_t id) override;
  void refreshList() override;
  // The name while editing, else the list on the record it shows.
  void focusPageStart() override;
  void printItem(bool exportFlag) override { doPrintItem(exportFlag); }
  bool execCommandLetter(char letter) override;
  void CancelBtnClick() override;

  // ---- the hooks of the pages ----
  // The page's own size as the anchors' base size.
  virtual void initAnchors(int32_t width, int32_t height) { setAnchorsBaseSize(anchors, width, height); }
  // The editor's controls open (editing) or close for input; the window half.
  virtual void setViewEditable(bool editing) = 0;
  // Editing ends: the controls close and the page views again.
  void leaveEditMode() override;
  // Editing begins: the controls open. Pages that fill more override it.
  virtual void enterEditMode();
  virtual bool mayStartEdit() { return true; }
  virtual bool startEditing() { return false; }
  // Shows the refusal and returns false while the record may not go.
  virtual bool confirmDelete();
  // The reason the record may not be deleted now ('' when it may); checked
  // again under the lock after the reload.
  virtual std::string deleteRefusal() { return std::string(); }
  // The delete's texts: the record is gone already; the question naming it.
  virtual std::string alreadyDeletedText();
  virtual std::string deleteQuestion(const std::string &name);
  // After a record was deleted and the editor cleared: refills the listing.
  virtual void afterDelete();
  virtual bool doPrintItem(bool exportFlag) {
    (void)exportFlag;
    return false;
  }
  virtual bool mayDuplicate() { return true; }
  virtual void NewBtnClick() {}
  virtual void SaveBtnClick() {}
  virtual void KillBtnClick();

  // ---- the base's commands ----
  void EdBtnClick();
  void Ed1Click() { startEditing(); }
  void ReactivateEntry1Click();
  void duplicateRecord();
  void ListingFrameListBoxClick();
  void ShowDeletedEntries1Click(bool checked);
  // Typing into a read-only field while viewing: a letter, digit or blank
  // gives the not-in-edit-mode message; true when it did.
  bool EdKeyPress(char32_t key, bool fieldReadOnly);
  std::unique_ptr<TItemList> listedIds() const;
  int64_t selectedListId() const;

  int32_t editLockCount() const { return editLockCount_; }
  // After the record was saved and released: the save did not reach the
  // file (the store has told why), so the edit stays open.
  bool saveDidNotReachFile() const;

 protected:
  int64_t currentId_ = 0;
  int32_t editState_ = 0;
  int32_t editLockCount_ = 0;

  // The standard start of an edit: reload when changed, the right, the
  // record's lock (its count kept), a record deleted meanwhile refused with
  // the page's text; then enterEditMode. True when editing began.
  bool startEditingStandard(const std::string &deletedMeanwhileText);
  // Gives back every lock count the edit took.
  void releaseEditLocks();
  // Gives back one count (a save's own lock when the save stops).
  void releaseOneEditLock();
  // The save's lock on currentId (taken with the token). A refusal of a new
  // record removes the record made for it, so no nameless record is left.
  bool lockForSave(int32_t token, bool isNewRecord, bool endUpdateOnRefusal);
  // Saves the record and gives back every count.
  void saveAndReleaseRecord();
  // The first steps of saving a named record: a name given, the database
  // open, beforeLock (questions that must not wait under the lock), the
  // write access, no other record of the name (findOther gives its id or 0),
  // the record made when it is new, its lock. False when the save stops
  // there, everything given back and said (nameTaken, cannotCreate); else
  // token holds the write access.
  bool beginNamedSave(const std::string &name, uint8_t recordClass, const std::function<int64_t()> &findOther,
                      const std::string &nameTaken, const std::string &cannotCreate, int32_t &token, bool &isNew,
                      const std::function<void()> &beforeLock = {});
  // The last steps of a save: the record saved and released, the write
  // access given back, the lists refreshed and the record shown. False when
  // the save did not reach the file: the edit stays open.
  bool finishSave(int32_t token);
  virtual void focusName() {}
  void releaseToken(int32_t &token);
  void focusList() {
    if (view) view->focusList();
  }
};

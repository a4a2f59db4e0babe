#pragma once
// What the handover logic asks of the program shell and its pages: guards,
// the pages it looks at (the keys page's key, the persons page's person),
// page changes and refreshes. The shell library sits above this one, so it
// installs an implementation at start; until then (and in window-less runs)
// the defaults below answer as a program without pages would: every guard
// passes, no page shows a record, refreshes do nothing.

#include <cstdint>
#include <memory>
#include <string>

class TItemList;

class THandoverShell {
 public:
  virtual ~THandoverShell() = default;

  // Guards: true = refused (shown by the shell).
  virtual bool warnIfBusy() { return false; }
  virtual bool warnIfInputActive() { return false; }
  // True = ready.
  virtual bool checkReadyForCommand() { return true; }
  virtual void reloadDBAndRefreshIfChanged() {}

  // Pages.
  virtual int64_t currentRecordIdOfClass(uint8_t recordClass) {
    (void)recordClass;
    return 0;
  }
  virtual bool keysPageEditing() { return false; }
  virtual void showKeysPage(bool focusList) { (void)focusList; }
  virtual void showTransferPage() {}
  virtual void showKeyOnKeysPage(int64_t key) { (void)key; }
  // Shows the record on its page.
  virtual void gotoRecord(int64_t id) { (void)id; }
  // Back to the page active before the handover page, else the keys page.
  virtual void showPreviousPage() {}
  virtual void showOneTimeHandoverHint() {}
  // A name or remark a user typed: at most 100 bytes, neither "|" nor ";";
  // false after the shell's warning naming the field. Without a shell every
  // text passes.
  virtual bool checkNameText(const std::string &text, const std::string &fieldName) {
    (void)text;
    (void)fieldName;
    return true;
  }
  virtual void showDemoNotice() {}
  // False when a handover must not begin now: the tour's demo records are
  // there, which are never saved (the shell says so and may end the tour).
  virtual bool mayBeginHandover() { return true; }

  // After a handover.
  virtual void clearJournalIfShowing(int64_t id1, int64_t id2) {
    (void)id1;
    (void)id2;
  }
  virtual void refreshAfterTransfer() {}
  virtual void refreshAllPages(bool withDeadlines) { (void)withDeadlines; }
  virtual void refillDeadlines() {}
  virtual void warnLowKeyStock(const TItemList *keys) { (void)keys; }
  // The record that blocks a handover (a double lock) with its reasons.
  virtual void showTransferBlockedReasons(int64_t id);

  // File dialogs and the desktop: '' when cancelled (or no window).
  virtual std::string chooseExportFile(const std::string &defaultName) {
    (void)defaultName;
    return std::string();
  }
  virtual std::string chooseOpenFile(const std::string &title, const std::string &filter,
                                     const std::string &startFile) {
    (void)title;
    (void)filter;
    (void)startFile;
    return std::string();
  }
  // Hands a document to the program the desktop associates with it.
  virtual bool openDocument(const std::string &file) {
    (void)file;
    return false;
  }

  // The main window's wait panel.
  virtual void showWaitPanel(const std::string &text) { (void)text; }
  virtual void hideWaitPanel() {}
};

// The installed shell (never null: the defaults until one is installed).
THandoverShell &handoverShell();
// Installs a shell (not owned); nullptr puts the defaults back. Returns the
// one installed before.
THandoverShell *setHandoverShell(THandoverShell *shell);

class TDoneTransfersList;

// Receipts are made by the documents side once it installs its services.
// Without them a handover that wanted a receipt or an overview says once
// that it was done and no receipt was made, writes a status entry and frees
// the done list: never silent.
void reportReceiptNotMade(std::unique_ptr<TDoneTransfersList> &done);

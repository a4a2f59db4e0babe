#pragma once
// The logic of the handover page: one handover (issue, return, defect,
// loss, find, delivery) is prepared, its fields checked and "Ausführen"
// runs one transfer order per key under one data-folder lock.
//
// The page's fields are held here as the window shows them, each with its
// validation state; the window (handover/ui/FrameTransferUnitUi) mirrors
// them and forwards every edit to the handlers below. The apply handler
// reads the states: a red date or deadline refuses, a red new stock asks.
//
// Checks that look at stock and double locks run before the data-folder
// lock; another workstation can take the last copy in between. The run
// repeats them after the reload under the lock (runOrderList); when they
// fail now, nothing runs, the fresh stock is shown and the question is asked
// again, outside the lock.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ItemListUnit.h"
#include "base/MLStringListUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/TransferUnit.h"

// What the window shows for a field.
enum TFieldState : int32_t {
  fsDisabled = 0,  // grey, empty or not in use
  fsReadOnly = 1,  // white
  fsEditable = 2,  // light yellow
  fsInvalid = 3,   // light red: a missing or wrong entry
};

struct TOwnerChoice {
  std::vector<std::pair<std::string, int64_t>> entries;  // text and record id
  int32_t selected = -1;
  bool enabled = false;
  TFieldState state = fsDisabled;

  int64_t selectedId() const;
  void selectId(int64_t id);
  void clear();
};

class TTransferPage {
 public:
  std::unique_ptr<TTransferOrder> order;  // action 0: no handover open
  TItemList keys;

  // The fields as shown.
  std::string caption;  // of the input box
  std::string keyText, copyIdText, dateText, deadlineText, clerkText, remarkText;
  std::string quantityText, oldStockText, newStockText, signText;
  TFieldState copyIdState = fsDisabled, dateState = fsDisabled, deadlineState = fsDisabled;
  TFieldState remarkState = fsDisabled, quantityState = fsDisabled, newStockState = fsDisabled;
  TOwnerChoice source, destination;
  bool inputEnabled = false;
  bool destinationPickEnabled = false;
  bool deadlineSpinEnabled = false, dateSpinEnabled = false, quantitySpinEnabled = false;
  bool applyEnabled = false, cancelEnabled = false;
  bool receiptEnabled = false, receiptChecked = false;
  bool overviewEnabled = false, overviewChecked = false;
  bool sigPadVisible = false, sigPadEnabled = false, sigPadChecked = false;
  int32_t defaultQuantity = 1;
  std::string helpPage;  // "transfer/<page>.html"
  bool focusCopyId = false;  // else the date

  bool isOpen() const { return order && order->action != 0; }
  int32_t action() const { return order ? order->action : 0; }

  // Opens a handover (see the file comment); false when refused (shown).
  bool prepareTransfer(int32_t action, int64_t holderId, int64_t cabinetId, const std::string &prevDateText,
                       const std::string &prevDocNo, const std::string &copyId, int32_t maximum,
                       const TItemList *givenKeys, const std::string &remark, const std::string &prevGuid);
  // True when a handover is open; with showMessage the page is shown and says so.
  bool isTransferOpen(bool showMessage);
  // Empties and disables the input box; no handover is open afterwards.
  void resetTransferPage();
  // A person picked on the persons page becomes the destination; a user the clerk.
  void takeOverPickedPerson(int64_t person);
  void takeOverPickedUser(int64_t user);
  void refreshPersonChoice();
  // After changes to the store (the refresh of all pages): an open handover
  // of a key deleted meanwhile cannot be carried out and is closed. True
  // when it was.
  bool closeIfKeyDeleted();

  // Field handlers.
  void dateChanged(const std::string &text);
  void dateExit();
  void dateUpDown(bool up);
  void deadlineChanged(const std::string &text);
  void deadlineExit();
  void deadlineUpDown(bool up);
  void quantityChanged(const std::string &text);
  void quantityUpDown(bool up);
  void destinationSelected(int32_t index);
  // "Rücknahme", "Verlust", "Wiedergefunden": these start from a holding on the keys page.
  void explainHoldingAction(int32_t action);

  // "Ausführen": true when the handover ran (it is closed then, whether or
  // not every key went through).
  bool apply();
  // "Abbruch": asks; true when the handover was closed.
  bool cancel();

 private:
  void fillOwnerChoice(TOwnerChoice &choice, int64_t singleKey, const THolderRef &side);
  void openEditors();
  void updateNewStock();
  int64_t singleKey() const { return keys.count() == 1 ? keys.get(0) : 0; }
  bool anyKeyBelowZero(int32_t quantity) const;
  void printReceipts(std::unique_ptr<TDoneTransfersList> &done, bool receipt, bool overview, bool padAsked,
                     int64_t firstKey);
};

// The remembered choices of "Quittung " (initially on) and "Übersicht "
// (initially off), set at every apply.
extern bool rememberedReceiptChoice;
extern bool rememberedOverviewChoice;

// The page's logic, made on first use.
TTransferPage &transferPage();
// The unit's own phrases by number.
std::string transferPhrase(int32_t number);

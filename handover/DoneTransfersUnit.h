#pragma once
// Done transfers: what executed transfer orders did, in the form receipts and
// loan overviews need, and the routines around transfer orders that several
// callers share: the holdings of a person or bunch, the remembered returns,
// revoking a defect, returning a holder's keys, the checks of an order list
// and executeOrderList, which carries out a basket of orders.
//
// Rights: execute() checks none; revokeDefect, returnHolding,
// returnItemOfOwner, returnAllOfOwner and executeOrderList check the right
// of their action (a revoked defect: the right for defects and orders)
// before they change anything, and show the refusal.
//
// An order list runs under one data-folder lock, with the record locks of all
// its keys and record-backed sides taken once before the first order and
// given back after the last, one change block and one journal deferral: the
// store is saved once. A failing order stops the list; the orders before it
// stay carried out and are in the done list.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/DateUnit.h"
#include "base/ItemListUnit.h"
#include "base/ListUnit.h"
#include "base/PgmSetUnit.h"
#include "data/HolderUnit.h"
#include "handover/TransferUnit.h"

class TIntegerList;

class TDoneTransfer : public TObject {
 public:
  int64_t itemId = 0;
  TGUID guid;            // the entry the transfer produced or changed; zero for none
  std::string prevGuid;  // the entry it started from (or the given text)
  int32_t basketRow = 0;
  std::string copyId;
  int64_t cabinetId = 0;
  TPackedDate date = 0;        // a return: the date of the entry it closes
  TPackedDate returnDate = 0;  // a return: its own date
  TPackedDate deadline = 0;
  int32_t quantity = 0;
  std::string docNo;
  std::string remark;
};

class TDoneTransfersList : public TObjectOwnerList {
 public:
  int64_t holderId = 0;
  int32_t action = 0;

  TDoneTransfer *transfer(int32_t index) const { return static_cast<TDoneTransfer *>(get(index)); }

  // nullptr when the order is missing or has neither a new GUID nor a
  // previous one.
  TDoneTransfer *addFromOrder(const TTransferOrder *order);
  // nullptr for no item, or a zero GUID with an empty text.
  TDoneTransfer *addTransfer(int64_t item, const TGUID &guid, const std::string &text);
  // From a print order that made the receipt (see ReceiptServices.h): stores
  // its document number, date and PDF GUID; false for other senders.
  bool doAction(bool flag, TObject *sender) override;
  // Writes a receipt's number, date and PDF GUID into the holder entries of
  // the list and a "Pdf" line per entry into the action journal.
  void storeReceiptInfo(const std::string &documentNumber, TPackedDate date, const TGUID &pdfGuid,
                        int32_t transferType);
};

class TTransferOrderList : public TObjectOwnerList {
 public:
  TTransferOrder *order(int32_t index) const { return static_cast<TTransferOrder *>(get(index)); }
};

// The keys returned last (handover page and basket window); absent at start.
extern std::unique_ptr<TDoneTransfersList> rememberedReturns;
// The list, made when absent.
TDoneTransfersList *rememberedReturnsList();

void copyForReturnsList(TDoneTransfersList *target, const TDoneTransfersList *source);
void collectBasketRows(const TDoneTransfersList *list, TIntegerList *rows);
void collectDoneItems(const TDoneTransfersList *list, TItemList *items);

// ---- Holdings of a holder ----
// One done transfer per holding of the holder on its keys and bunches (only
// those without receipt when asked); nullptr for holder 0. Caller frees.
TDoneTransfersList *doneTransfersOfOwner(int64_t holder, bool onlyWithoutReceipt);
// The holder entry of the transfer's item with the transfer's GUID, owned by
// the caller; nullptr when none.
TOwnerInfo *detachedHoldingOf(const TDoneTransfer *transfer, int64_t holderFilter);

// ---- Order builders ----
bool revokeDefect(const TOwnerInfo *entry, const std::string &remark);
bool returnHolding(const TOwnerInfo *entry, const std::string &remark, TPackedDate date);
bool returnItemOfOwner(int64_t item, int64_t holder, const std::string &remark, TPackedDate date);
bool returnAllOfOwner(int64_t holder, const std::string &remark, TPackedDate date);

// ---- Order lists ----
void setOrdersAction(TTransferOrderList *orders, int32_t action, THolderRef destination, TPackedDate date);
// A text for a record field or a holder entry: at most 100 characters, no
// "|" or ";"; a refusal is shown with the translated field name.
bool checkTransferNameText(const std::string &text, const std::string &germanFieldName);
// Copy id and remark of every order must be acceptable names (at most 100
// characters, no "|" or ";"); false at the first failure, with its warning.
bool checkOrderTexts(const TTransferOrderList *orders);
void collectOrderKeys(const TTransferOrderList *orders, TItemList *keys);
int32_t sumOrderQuantity(const TTransferOrderList *orders, int64_t key);
TItemList *keysShortOfStock(const TTransferOrderList *orders);
void listKeysShortOfStock(const TTransferOrderList *orders, std::string &text);
TItemList *keysWithoutCabinet(const TTransferOrderList *orders);
void listKeysWithoutCabinet(const TTransferOrderList *orders, std::string &text);
// The right that guards a handover action: 1, 4 and 7 (a revoked defect)
// the right for defects and orders (8), 2 issue (5), 3 return (6), 5 and 6
// loss and find (7), any other 12 (always granted).
int32_t rightOfTransferAction(int32_t action);
TItemList *forbiddenCabinets(const TTransferOrderList *orders, int32_t action);
void listForbiddenCabinets(const TTransferOrderList *orders, std::string &text, int32_t action);
// The orders of an issue whose copy id is held already, or given out by an
// earlier order of the list (letter case ignored).
void listCopyIdsAlreadyHeld(const TTransferOrderList *orders, std::string &text);
// The blocking double-lock record (class 67), 0 when none.
int64_t findDoubleLockConflictOfOrders(const TTransferOrderList *orders, int64_t person);
int64_t commonSourceHolder(const TTransferOrderList *orders);

// What a run of an order list came to.
enum TOrderListOutcome : int32_t {
  olDone = 0,          // every order carried out
  olRefused = 1,       // refused before any order ran (a right, a lock); shown
  olOrderFailed = 2,   // the order at failedIndex failed; the orders before it are done
  olStockChanged = 3,  // the re-check under the lock: less stock than accepted; nothing ran, not shown
  olDoubleLock = 4,    // the re-check under the lock: a double lock blocks; nothing ran, not shown
};

// What the user saw and accepted before the lock. The checks of stock and
// double locks run before the data-folder lock is taken, so another
// workstation can take the last copy or add a double lock in between; the
// run repeats them after the reload under the lock, before the first order.
struct TOrderListRecheck {
  // Per key taken out of stock: its "cnt" when the user accepted. A key
  // whose new stock would now end below 0 and below what was accepted stops
  // the run.
  std::map<int64_t, int64_t> acceptedStock;
  // The receiving person or bunch of an issue; 0 checks no double lock.
  int64_t doubleLockHolder = 0;
};

struct TOrderListRun {
  TOrderListOutcome outcome = olRefused;
  int32_t failedIndex = -1;               // olOrderFailed: the order's position
  int64_t conflict = 0;                   // olDoubleLock: the blocking record
  std::map<int64_t, int64_t> freshStock;  // olStockChanged: "cnt" of the checked keys now
};

// The "cnt" now of every key the orders take out of stock (sign -1 from a
// cabinet or storage; not a loss) that keeps a stock: what the user is
// shown and accepts.
void fillAcceptedStock(const TTransferOrderList *orders, TOrderListRecheck &recheck);

// Carries the orders out in list order (see the file comment), with the
// re-checks when given. Refusals of rights and locks are shown here; a
// failed re-check is not (the caller asks again with the fresh values).
// With recordLocksPerOrder the record locks are not taken for the whole list
// first: each order takes its own, so an order whose record another
// workstation holds fails there, after the ones before it ran (the
// handover page's several keys); otherwise the whole list is refused.
TOrderListRun runOrderList(TTransferOrderList *orders, TDoneTransfersList *doneList,
                           const TOrderListRecheck *recheck = nullptr, bool recordLocksPerOrder = false);
// runOrderList without re-checks. failedIndex: the position of the order
// that failed after the ones before it ran; -1 when none ran at all (a
// refused right or lock, already shown) or none failed.
bool executeOrderList(TTransferOrderList *orders, int32_t &failedIndex, TDoneTransfersList *doneList);

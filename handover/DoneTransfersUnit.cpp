/*
 * Turns holder entries and baskets of orders into executed key transfers and keeps lists of what
 * was done, so that a receipt can be attached later. Single returns and revoked defects build one
 * order from a holder entry and execute it. Whole baskets are first tested by the check routines,
 * then go through runOrderList, which locks, re-checks, executes in sequence and records each
 * finished order in a done list. storeReceiptInfo later finds the holder entries of such a list by
 * GUID. Writing runs hold the data-folder lock around a change block, and the multi-step ones also
 * defer the journal files.
 */
#include "handover/DoneTransfersUnit.h"

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/EncodingUnit.h"
#include "base/IntegerListUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/ReceiptServices.h"
#include "handover/RecordPeekUnit.h"
#include "platform/Codepages.h"

// Stays empty until rememberedReturnsList is first called; the list belongs to this pointer, also
// while callers work with it.
std::unique_ptr<TDoneTransfersList> rememberedReturns;

namespace {

constexpr uint8_t classBunch = 14;
constexpr uint8_t classCabinet = 8;

// The record ids of the orders that must be locked, sorted, each once.
std::set<int64_t> recordIdsOfOrders(const TTransferOrderList *orders) {
  std::set<int64_t> ids;
  auto side = [&ids](const THolderRef &ref) {
    if (isRecordSide(ref)) ids.insert(ref.id);
  };
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    if (!o) continue;
    if (o->keyId != 0) ids.insert(o->keyId);
    side(o->destination);
    side(o->source);
  }
  return ids;
}

// Takes over the list: it is either handed back or deleted. Callers of the check routines can
// therefore read nullptr as "nothing found" and own whatever else they get.
TItemList *nullWhenEmpty(TItemList *list) {
  if (list->count() > 0) return list;
  delete list;
  return nullptr;
}

// Takes over the list and deletes it on both paths, so the result of a check routine can be passed
// in directly. A nullptr gives an empty text.
void listText(TItemList *list, std::string &text) {
  text.clear();
  if (!list || !DB) {
    delete list;
    return;
  }
  DB->displayTextsOfList(text, list, 4);  // five texts, then "..."
  delete list;
}

// The order of a holder entry that goes back into a cabinet (return or
// revoked defect); nullptr when the entry holds nothing.
std::unique_ptr<TTransferOrder> orderFromEntry(const TOwnerInfo *entry, int32_t action, const std::string &remark) {
  if (!entry || entry->itemId == 0) return nullptr;
  const int64_t quantity = storedCount(entry->quantity);
  // The stored count is read in 64 bits, but an order carries 32. A count outside 1 to 2147483647
  // yields no order rather than a cut-off number.
  if (quantity <= 0 || quantity > 2147483647) return nullptr;
  auto order = std::make_unique<TTransferOrder>();
  order->action = action;
  order->keyId = entry->itemId;
  order->quantity = static_cast<int32_t>(quantity);
  order->maximum = order->quantity;
  // The previous date, number and GUID describe the entry being given back. addFromOrder later
  // reads prevDateText as the issue date of a return, and prevGuid still leads to the journal when
  // the order gets no new GUID.
  order->prevDateText = entry->date;
  order->prevDocNo = entry->documentNumber;
  order->prevGuid = entry->guid;
  order->clerkId = currentUserId;
  order->source = THolderRef{entry->ownerType, entry->holderId};
  order->destination = THolderRef{owStandardStorage, entry->cabinetId};
  // The pieces come back into the cabinet. fillAcceptedStock treats only orders with a negative
  // sign as taking from stock.
  order->sign = 1;
  // One reading of the clock: the date and the time must be of the same
  // day, also a moment before midnight.
  const TDateTime now = sysNow();
  order->issueDate = dateTimeToPacked(now);
  order->dateTimeText = journalTimeStampOf(now);
  order->deadline = 0;
  order->remark = remark;
  order->copyId = entry->copyId;
  order->cabinetId = entry->cabinetId;
  return order;
}

// A key the user may not see is refused like a missing right.
bool rightForbidden(int32_t right, int64_t item) {
  // With item 0, as passed by returnAllOfOwner, only the general right is asked and the
  // hidden-record test is skipped; the items are then tested one by one.
  if (userAuth && userAuth->isForbiddenForItem(right, item, false)) return true;
  return item != 0 && refuseHiddenRecord(item);
}

// The frame of the return routines: data-folder lock, reload, change block,
// journal deferral.
class TReturnFrame {
 public:
  bool begin() {
    if (!DB || !DB->lockDatabaseFile(nullptr, token_)) {
      showFileAccessBlocked();
      return false;
    }
    DB->reloadDB();
    DB->beginUpdate();
    actionJournal().files()->beginDefer();
    // Set only once the lock, change block and deferral are all in place, so that the destructor
    // of a refused frame releases nothing.
    held_ = true;
    return true;
  }
  // The change block and the journal deferral end while the data-folder lock is still held; the
  // lock goes last. Frames nest, because returnAllOfOwner holds one while returnItemOfOwner opens
  // another, so each must give back exactly what it took.
  ~TReturnFrame() {
    if (!held_) return;
    DB->endUpdate();
    actionJournal().files()->endDefer();
    DB->unlockDatabaseFile(token_);
  }

 private:
  int32_t token_ = 0;
  bool held_ = false;
};

}  // namespace

bool checkTransferNameText(const std::string &text, const std::string &germanFieldName) {
  // Counted in characters, as the warning says: an umlaut is one, not two.
  const bool tooLong = text.size() > 100 && utf8ToUtf16(text).size() > 100;
  // "|" and ";" separate the values and entries of the stored holder text, so either one inside a
  // name would split an entry. A text that is both too long and contains a separator is reported
  // as too long.
  if (!tooLong && text.find_first_of("|;") == std::string::npos) return true;
  const std::string field = translateText(germanFieldName, lngGerman).text;
  uiHooks().showMessage(TMsgKind::Warning, "", getPhraseByID1(tooLong ? 11 : 95, field));
  return false;
}

// ---- Done transfers ----

TDoneTransfer *TDoneTransfersList::addFromOrder(const TTransferOrder *order) {
  if (!order) return nullptr;
  const TGUID guid = textToGuid(order->newGuid);
  // Without a new or a previous GUID, storeReceiptInfo could find neither the holder entry nor its
  // journal line, so such an order is not recorded.
  if (isNullGuid(guid) && order->prevGuid.empty()) return nullptr;
  auto t = std::make_unique<TDoneTransfer>();
  t->itemId = order->keyId;
  t->guid = guid;
  t->prevGuid = order->prevGuid;
  t->basketRow = order->basketRow;
  t->copyId = order->copyId;
  t->cabinetId = order->cabinetId;
  t->quantity = order->quantity;
  // For a return the order's own date is the day of the return, and the day of issue comes from
  // the entry that was given back. For other actions the order's date is the day of issue.
  if (order->action == 3) {
    t->date = strToPackedDate(order->prevDateText, true, false);
    t->returnDate = order->issueDate;
  } else {
    t->date = order->issueDate;
  }
  t->deadline = order->deadline;
  t->remark = order->remark;
  t->docNo = order->docNo;
  TDoneTransfer *raw = t.get();
  // The list owns the transfer after add; the returned pointer is only for looking at it or
  // filling it in. A negative index means that it was not taken, and the caller gets nullptr.
  return add(std::move(t)) >= 0 ? raw : nullptr;
}

// The text is kept as the previous GUID, which storeReceiptInfo uses for the journal when the
// holder entry is gone. At least one of GUID and text must be given.
TDoneTransfer *TDoneTransfersList::addTransfer(int64_t item, const TGUID &guid, const std::string &text) {
  if (item == 0 || (isNullGuid(guid) && text.empty())) return nullptr;
  auto t = std::make_unique<TDoneTransfer>();
  t->itemId = item;
  t->guid = guid;
  t->prevGuid = text;
  TDoneTransfer *raw = t.get();
  return add(std::move(t)) >= 0 ? raw : nullptr;
}

// Prints through receiptServices and then writes the number, day and PDF of that receipt to every
// transfer of this list. True means that the receipt was printed; what happens while storing it is
// not part of the result.
bool TDoneTransfersList::doAction(bool flag, TObject *sender) {
  if (!flag || !sender || !receiptServices) return false;
  std::string documentNumber;
  TDateTime when = 0;
  TGUID pdfGuid;
  int32_t transferType = 0;
  if (!receiptServices->printOrderReceiptInfo(sender, documentNumber, when, pdfGuid, transferType)) return false;
  storeReceiptInfo(documentNumber, dateTimeToPacked(when), pdfGuid, transferType);
  return true;
}

void TDoneTransfersList::storeReceiptInfo(const std::string &documentNumber, TPackedDate date, const TGUID &pdfGuid,
                                          int32_t transferType) {
  const bool hasPdf = !isNullGuid(pdfGuid);
  // With neither a number nor a PDF there is nothing to write, so no lock is taken.
  if (documentNumber.empty() && !hasPdf) return;
  TMiniDB *db = DB;
  if (!db) return;
  const std::string dateText = packedDateToIsoStr(date);
  const std::string pdfText = guidToText(pdfGuid);
  // The number goes into the holder entry, whose values are separated by
  // "|" and entries by ";": neither may come from a print order's text.
  const std::string number = entryValueText(documentNumber);
  int32_t token = 0;
  if (!db->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return;
  }
  // The store is reloaded only while no item locks are held; under outstanding locks the run works
  // on the data already in memory.
  if (!db->itemsLock || db->itemsLock->allDepth == 0) db->reloadDB();
  db->beginUpdate();
  actionJournal().files()->beginDefer();
  for (int32_t i = 0; i < count(); ++i) {
    const TDoneTransfer *t = transfer(i);
    if (!t) continue;
    const std::string lineGuid = guidToText(t->guid);
    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(t->itemId, 0, true));
    if (!holdings || holdings->status != rOk) continue;
    TOwnerInfo *entry = TOwnersInfoList::findByGuid(holdings.get(), lineGuid);
    // The holder entry no longer exists under this GUID, for example after a return. The receipt
    // then goes only to the journal line of the previous GUID.
    if (!entry) {
      journalLogPdf(t->prevGuid, pdfText, dateText, number, transferType);
      continue;
    }
    // The journal is written before the record lock is tried, so it has the receipt even when the
    // record is refused and its entry stays unchanged.
    journalLogPdf(lineGuid, pdfText, dateText, number, transferType);
    TQStringList ids;
    ids.Add(std::to_string(t->itemId));
    // Starts out as a refusal: only a lock call that leaves the text empty lets the entry be
    // changed. Without an itemsLock the text stays set and the transfer is skipped, which is why
    // the unlock below can use itemsLock without a test.
    std::string refusal = itemsLockFileFailed;
    if (db->itemsLock) {
      TQStringList asked;
      // The lock call gets its own copy, so that ids still names the record for the unlock
      // whatever happens to the copy.
      asked.Assign(ids);
      db->itemsLock->setDBAccess(refusal, dbaLock, &asked);
    }
    if (!refusal.empty()) continue;  // the entry stays as it was
    // Number and PDF are replaced independently: a receipt without a number keeps the entry's old
    // one, and one without a PDF keeps the old PDF and its date.
    if (!number.empty()) entry->documentNumber = number;
    if (hasPdf) {
      entry->pdfGuid = pdfText;
      entry->pdfDate = dateText;
    }
    TOwnersInfoList::saveToItem(holdings.get());
    std::string message;
    db->itemsLock->setDBAccess(message, dbaUnlock, &ids);
  }
  db->endUpdate();
  actionJournal().files()->endDefer();
  db->unlockDatabaseFile(token);
  // Called after the lock is released, so the refresh does not hold up other workstations.
  if (refreshAfterTransferHook) refreshAfterTransferHook();
}

TDoneTransfersList *rememberedReturnsList() {
  if (!rememberedReturns) rememberedReturns = std::make_unique<TDoneTransfersList>();
  return rememberedReturns.get();
}

// Appends fresh transfers that carry only item, copy, cabinet and quantity. GUIDs, dates, remark
// and receipt number stay behind, so storeReceiptInfo cannot reach the holder entries through
// these copies. What the target already holds is kept.
void copyForReturnsList(TDoneTransfersList *target, const TDoneTransfersList *source) {
  if (!target || !source) return;
  for (int32_t i = 0; i < source->count(); ++i) {
    const TDoneTransfer *s = source->transfer(i);
    if (!s || s->itemId == 0) continue;
    auto t = std::make_unique<TDoneTransfer>();
    t->itemId = s->itemId;
    t->copyId = s->copyId;
    t->cabinetId = s->cabinetId;
    t->quantity = s->quantity;
    target->add(std::move(t));
  }
}

void collectBasketRows(const TDoneTransfersList *list, TIntegerList *rows) {
  if (!list || !rows) return;
  for (int32_t i = 0; i < list->count(); ++i)
    if (const TDoneTransfer *t = list->transfer(i)) rows->add(t->basketRow);
}

void collectDoneItems(const TDoneTransfersList *list, TItemList *items) {
  if (!list || !items) return;
  for (int32_t i = 0; i < list->count(); ++i) {
    const TDoneTransfer *t = list->transfer(i);
    if (t && items->indexOf(t->itemId) < 0) items->add(t->itemId);
  }
}

// ---- Holdings of a holder ----

TDoneTransfersList *doneTransfersOfOwner(int64_t holder, bool onlyWithoutReceipt) {
  // Without a holder or a store the result is nullptr; otherwise the caller owns a list, which may
  // be empty.
  if (holder == 0 || !DB) return nullptr;
  TMiniDB *db = DB;
  auto *list = new TDoneTransfersList();
  list->holderId = holder;
  std::unique_ptr<TItemList> items = linkedKeysAndBunches(holder);
  int32_t token = 0;
  bool locked = false;
  for (int64_t item : *items) {
    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(item, 0, true));
    if (TOwnersInfoList::hasEntryWithoutGuid(holdings.get())) {
      // The lock is taken at the first item that has an entry without a GUID and then kept to the
      // end. A holder whose items all have GUIDs is listed without locking or reloading.
      if (!locked) {
        if (db->lockDatabaseFile(nullptr, token)) {
          locked = true;
          db->reloadDB();
          db->beginUpdate();
        } else {
          showFileAccessBlocked();
        }
      }
      if (locked) {
        std::string firstLine, guid;
        for (int32_t i = 0; i < holdings->count(); ++i)
          if (holdings->entry(i)->guid.empty()) {
            // ensureHandoverGuid finds the entry by its text line, so the first one without a GUID
            // is written out as such a line.
            TOwnerInfo::toLine(holdings->entry(i), firstLine, false, false);
            break;
          }
        ensureHandoverGuid(item, firstLine, guid);
        // Read again, because the entries in memory still lack the GUIDs just stored.
        holdings.reset(getOwnersInfoList(item, 0, true));
      }
    }
    for (int32_t i = 0; i < holdings->count(); ++i) {
      const TOwnerInfo *e = holdings->entry(i);
      // The holdings were read for all holders, since the search for missing GUIDs looks at the
      // whole item; the selection by holder happens here.
      if (e->holderId != holder) continue;
      if (onlyWithoutReceipt && !e->pdfGuid.empty()) continue;
      // An entry whose GUID is still null, as after a refused lock, does not get into the list:
      // addTransfer rejects it because the text is empty too.
      list->addTransfer(item, textToGuid(e->guid), "");
    }
  }
  if (locked) {
    db->endUpdate();
    db->unlockDatabaseFile(token);
  }
  return list;
}

TOwnerInfo *detachedHoldingOf(const TDoneTransfer *transfer, int64_t holderFilter) {
  if (!transfer || transfer->itemId == 0 || isNullGuid(transfer->guid)) return nullptr;
  std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(transfer->itemId, holderFilter, true));
  TOwnerInfo *entry = TOwnersInfoList::findByGuid(holdings.get(), guidToText(transfer->guid));
  if (!entry) return nullptr;
  // The entry is taken out of the temporary list, which would otherwise delete it on return, and
  // its back pointer is cleared because that list is about to go. If it cannot be extracted, a
  // clone is returned. Either way the caller owns the result.
  if (entry->ownerList == holdings.get() && holdings->extract(entry) >= 0) {
    entry->ownerList = nullptr;
    return entry;
  }
  return TOwnerInfo::clone(entry);
}

// ---- Order builders ----

bool revokeDefect(const TOwnerInfo *entry, const std::string &remark) {
  std::unique_ptr<TTransferOrder> order = orderFromEntry(entry, 7, remark);
  if (!order) return false;
  // A revoked defect is booked under the right for defects and orders.
  if (rightForbidden(rightOfTransferAction(7), order->keyId)) return false;
  return order->execute();
}

bool returnHolding(const TOwnerInfo *entry, const std::string &remark, TPackedDate date) {
  std::unique_ptr<TTransferOrder> order = orderFromEntry(entry, 3, remark);
  if (!order) return false;
  if (rightForbidden(rightOfTransferAction(3), order->keyId)) return false;
  // An entry of unknown kind is settled by the class of the holder's record: a bunch is booked as
  // a bunch, anything else as a person.
  if (order->source.kind == owUnknown)
    order->source.kind = DB && DB->getRecordClass(entry->holderId) == classBunch ? owBunch : owAPerson;
  // A given day replaces both the order's date and the time stamp from the clock, so the journal
  // then shows the day without a time. Date 0 keeps the present moment.
  if (date != 0) {
    order->issueDate = date;
    order->dateTimeText = packedDateToIsoStr(date);
  }
  return order->execute();
}

// The entries are read after the frame has begun, because begin reloads the store. A failed entry
// does not stop the others; it only turns the result to false. Item 0 counts as done.
bool returnItemOfOwner(int64_t item, int64_t holder, const std::string &remark, TPackedDate date) {
  if (item == 0) return true;
  if (rightForbidden(rightOfTransferAction(3), item)) return false;
  TReturnFrame frame;
  if (!frame.begin()) return false;
  bool result = true;
  // Only what the holder holds as a person or a bunch. A lost copy is
  // booked under the person's id too, but taking it back would put a copy
  // nobody has into the cabinet, journaled as a return without a person;
  // lost copies stay lost, as after a person's deactivation.
  std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(item, holder, true));
  for (int32_t i = 0; i < holdings->count(); ++i) {
    const TOwnerInfo *e = holdings->entry(i);
    if (e->ownerType != owAPerson && e->ownerType != owBunch) continue;
    if (!returnHolding(e, remark, date)) result = false;
  }
  return result;
}

bool returnAllOfOwner(int64_t holder, const std::string &remark, TPackedDate date) {
  if (rightForbidden(rightOfTransferAction(3), 0)) return false;
  // This outer frame spans all items, so the data-folder lock is held without a gap between them
  // and the journal is deferred for the whole run.
  TReturnFrame frame;
  if (!frame.begin()) return false;
  bool result = true;
  std::unique_ptr<TItemList> items = linkedKeysAndBunches(holder);
  for (int64_t item : *items)
    if (!returnItemOfOwner(item, holder, remark, date)) result = false;
  return result;
}

// ---- Order lists ----

void setOrdersAction(TTransferOrderList *orders, int32_t action, THolderRef destination, TPackedDate date) {
  if (!orders) return;
  for (int32_t i = 0; i < orders->count(); ++i) {
    TTransferOrder *o = orders->order(i);
    if (!o) continue;
    o->action = action;
    o->destination = destination;
    // A return into storage goes to the cabinet each order came from, not to the id of the common
    // destination. With destination id 0 and cabinetId 12, the order ends up with 12.
    if (action == 3 && (destination.kind == owStandardStorage || destination.kind == owAStorage))
      o->destination.id = o->cabinetId;
    o->issueDate = date;
  }
}

// Stops at the first bad text, so the user gets one warning at a time. A missing list counts as
// correct.
bool checkOrderTexts(const TTransferOrderList *orders) {
  if (!orders) return true;
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    if (!o) continue;
    if (!checkTransferNameText(o->copyId, "Kennung") || !checkTransferNameText(o->remark, "Bemerkung")) return false;
  }
  return true;
}

void collectOrderKeys(const TTransferOrderList *orders, TItemList *keys) {
  if (!orders || !keys) return;
  // Keys already in the list count as met, so that a basket of hundreds of
  // keys is not searched once per order.
  std::unordered_set<int64_t> met(keys->begin(), keys->end());
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    if (o && met.insert(o->keyId).second) keys->add(o->keyId);
  }
}

int32_t sumOrderQuantity(const TTransferOrderList *orders, int64_t key) {
  int64_t sum = 0;
  if (orders)
    for (int32_t i = 0; i < orders->count(); ++i)
      if (const TTransferOrder *o = orders->order(i); o && o->keyId == key) sum += o->quantity;
  return static_cast<int32_t>(sum);
}

namespace {

// The ordered quantity of every key, summed over the orders in one pass.
std::unordered_map<int64_t, int64_t> orderQuantities(const TTransferOrderList *orders) {
  std::unordered_map<int64_t, int64_t> sums;
  if (orders)
    for (int32_t i = 0; i < orders->count(); ++i)
      if (const TTransferOrder *o = orders->order(i)) sums[o->keyId] += o->quantity;
  return sums;
}

// An order whose copies leave a cabinet or storage (an issue, a defect).
bool takesFromStock(const TTransferOrder *o) {
  return o->source.kind == owStandardStorage || o->source.kind == owAStorage;
}

// A key's "cnt" and "total", read from its line without selecting it.
const std::string kStockFields[2] = {"cnt", "total"};

}  // namespace

// Compares the stock with the sum of all orders for a key. With a stock of 5 and two orders of 3
// the key is listed, although either order alone would fit. An inactive key is listed whatever its
// stock. The caller owns the result.
TItemList *keysShortOfStock(const TTransferOrderList *orders) {
  if (!orders || !DB) return nullptr;
  TItemList keys;
  collectOrderKeys(orders, &keys);
  const std::unordered_map<int64_t, int64_t> ordered = orderQuantities(orders);
  auto *list = new TItemList();
  std::string stock[2];
  for (int64_t key : keys) {
    if (!DB->isActive(key)) {
      list->add(key);
      continue;
    }
    peekDecodedFields(key, kStockFields, stock, 2);
    if (stock[0].empty() && stock[1].empty()) continue;  // keeps no stock
    // at() finds every key here, because keys and sums were collected from the same orders.
    if (storedCount(stock[0]) < static_cast<int32_t>(ordered.at(key))) list->add(key);
  }
  return nullWhenEmpty(list);
}

void listKeysShortOfStock(const TTransferOrderList *orders, std::string &text) {
  listText(keysShortOfStock(orders), text);
}

TItemList *keysWithoutCabinet(const TTransferOrderList *orders) {
  if (!orders || !DB) return nullptr;
  auto *list = new TItemList();
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    // Only a key that is linked to a cabinet can lack the choice of one; keys without such a link
    // are left out.
    if (o && o->cabinetId == 0 && DB->hasLinks(o->keyId, classCabinet) && list->indexOf(o->keyId) < 0)
      list->add(o->keyId);
  }
  return nullWhenEmpty(list);
}

void listKeysWithoutCabinet(const TTransferOrderList *orders, std::string &text) {
  listText(keysWithoutCabinet(orders), text);
}

int32_t rightOfTransferAction(int32_t action) { return rightIndexOfTransferKind(action); }

TItemList *forbiddenCabinets(const TTransferOrderList *orders, int32_t action) {
  if (!orders || !userAuth) return nullptr;
  const int32_t right = rightOfTransferAction(action);
  auto *list = new TItemList();
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    // Cabinet 0 means that none is chosen, so there is no right to check. A cabinet already found
    // forbidden is not tested again.
    if (!o || o->cabinetId == 0 || list->indexOf(o->cabinetId) >= 0) continue;
    if (!userAuth->isAllowedForCabinet(right, o->cabinetId)) list->add(o->cabinetId);
  }
  return nullWhenEmpty(list);
}

void listForbiddenCabinets(const TTransferOrderList *orders, std::string &text, int32_t action) {
  listText(forbiddenCabinets(orders, action), text);
}

void listCopyIdsAlreadyHeld(const TTransferOrderList *orders, std::string &text) {
  text.clear();
  if (!orders || !DB) return;
  int32_t lines = 0;
  // A copy that an earlier order of the list gives out is held by the time
  // the later order runs.
  std::set<std::pair<int64_t, std::string>> givenOut;
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    if (!o) continue;
    // Copy ids are compared in upper case per key, so "a1" and "A1" of one key count as the same
    // copy. A failed emplace means that an earlier order already gives it out.
    const bool earlier = !o->copyId.empty() && !givenOut.emplace(o->keyId, upperStr(o->copyId)).second;
    if (!earlier && !isCopyIdHeld(o->keyId, o->copyId)) continue;
    // Six copies are listed; the seventh is replaced by the dots and ends the search. Each line
    // starts with its break, so the text can follow a heading directly.
    if (++lines == 7) {
      text += "\r...";
      return;
    }
    std::string name;
    DB->getDisplayText(name, o->keyId);
    text += "\r" + name + "   " + o->copyId;
  }
}

int64_t findDoubleLockConflictOfOrders(const TTransferOrderList *orders, int64_t person) {
  if (!orders) return 0;
  TItemList keys;
  collectOrderKeys(orders, &keys);
  const int64_t conflict = findDoubleLockConflict(&keys, person);
  if (conflict != 0) return conflict;
  // The second search runs only when the first finds nothing; 0 means that neither found a
  // conflict.
  return findDoubleLockConflictForPerson(person, &keys);
}

// The result is 0 when the sources differ, when an order is missing and when the list is empty, so
// 0 must be read as "no common holder".
int64_t commonSourceHolder(const TTransferOrderList *orders) {
  if (!orders || orders->count() == 0) return 0;
  int64_t id = 0;
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    if (!o) return 0;
    if (i == 0) id = o->source.id;
    else if (o->source.id != id) return 0;
  }
  return id;
}

// Notes the stock of the affected keys before the run. recheckUnderLock compares it with the stock
// found under the lock, so this has to be called before runOrderList. Several orders of one key
// write the same entry.
void fillAcceptedStock(const TTransferOrderList *orders, TOrderListRecheck &recheck) {
  if (!orders || !DB) return;
  std::string stock[2];
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    // A loss has sign -1 too, but takes nothing out of stock.
    if (!o || o->sign >= 0 || o->keyId == 0 || !takesFromStock(o)) continue;
    peekDecodedFields(o->keyId, kStockFields, stock, 2);
    if (stock[0].empty() && stock[1].empty()) continue;  // keeps no stock
    recheck.acceptedStock[o->keyId] = storedCount(stock[0]);
  }
}

namespace {

// The re-check on the store as reloaded under the lock; false when the run
// must not start (outcome and details in run).
bool recheckUnderLock(const TTransferOrderList *orders, const TOrderListRecheck &recheck, TOrderListRun &run) {
  bool short_ = false;
  std::string cnt;
  const std::unordered_map<int64_t, int64_t> ordered = orderQuantities(orders);
  for (const auto &[key, accepted] : recheck.acceptedStock) {
    peekDecodedFields(key, kStockFields, &cnt, 1);
    const int64_t now = storedCount(cnt);
    run.freshStock[key] = now;
    auto sum = ordered.find(key);
    const int64_t newStock = now - static_cast<int32_t>(sum == ordered.end() ? 0 : sum->second);
    // Stops only when the stock is short and has also fallen since it was accepted. With 5
    // accepted and 6 ordered, a stock still at 5 goes through, because that shortage was already
    // known; a stock of 4 stops the run.
    if (newStock < 0 && now < accepted) short_ = true;
  }
  if (short_) {
    run.outcome = olStockChanged;
    return false;
  }
  // The fresh stock is handed back only with olStockChanged, so it is dropped once the stock test
  // has passed.
  run.freshStock.clear();
  if (recheck.doubleLockHolder != 0) {
    run.conflict = findDoubleLockConflictOfOrders(orders, recheck.doubleLockHolder);
    if (run.conflict != 0) {
      run.outcome = olDoubleLock;
      return false;
    }
  }
  return true;
}

}  // namespace

// Runs the orders in list order under one data-folder lock. A missing right or a refused lock
// returns the run as initialised, before anything is booked. The optional re-check must come after
// locking, since other workstations could still change the stock before that.
TOrderListRun runOrderList(TTransferOrderList *orders, TDoneTransfersList *doneList,
                           const TOrderListRecheck *recheck, bool recordLocksPerOrder) {
  TOrderListRun run;
  if (!orders || orders->count() == 0 || !DB) return run;
  TMiniDB *db = DB;
  // The callers check the rights before; checked here too, because the
  // orders carry no check of their own. A refusal runs nothing.
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    if (o && rightForbidden(rightOfTransferAction(o->action), o->keyId)) return run;
  }
  TQStringList ids;
  // With locks per order the id list stays empty and execute gets false; otherwise all records are
  // locked up front and execute is told so by true. Both must follow the same flag.
  if (!recordLocksPerOrder)
    for (int64_t id : recordIdsOfOrders(orders)) ids.Add(std::to_string(id));
  int32_t token = 0;
  if (!lockForTransfer(db, ids, token)) return run;
  if (recheck && !recheckUnderLock(orders, *recheck, run)) {
    unlockAfterTransfer(db, ids, token);
    return run;
  }
  actionJournal().files()->beginDefer();
  db->beginUpdate();
  run.outcome = olDone;
  for (int32_t i = 0; i < orders->count(); ++i) {
    TTransferOrder *o = orders->order(i);
    // The first failure ends the run. Orders before it are not undone here, and doneList holds
    // only orders that succeeded, so a receipt can still cover them.
    if (!o || !o->execute(!recordLocksPerOrder)) {
      run.failedIndex = i;
      run.outcome = olOrderFailed;
      break;
    }
    if (doneList) doneList->addFromOrder(o);
  }
  // The change block and the journal deferral are closed before the locks go, after a failed order
  // as well.
  db->endUpdate();
  actionJournal().files()->endDefer();
  unlockAfterTransfer(db, ids, token);
  return run;
}

bool executeOrderList(TTransferOrderList *orders, int32_t &failedIndex, TDoneTransfersList *doneList) {
  const TOrderListRun run = runOrderList(orders, doneList, nullptr);
  // The index names an order only when one failed while running. False also covers a run that was
  // refused before its first order.
  failedIndex = run.failedIndex;
  return run.outcome == olDone;
}

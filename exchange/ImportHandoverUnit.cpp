#include "exchange/ImportHandoverUnit.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/SLUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/TransferUnit.h"

namespace {

std::string valueOf(const TQStringList &values, const char *name) {
  std::string value;
  values.getValue(value, name);
  return value;
}

bool slotNamed(const TImportSlot &slot) { return slot.record != 0 || isSlotGiven(slot); }

std::string displayText(int64_t id) {
  std::string text;
  if (DB) DB->getDisplayText(text, id);
  if (text.empty() && DB) DB->getValue(text, id, "n");
  return text;
}

std::string dateError(const std::string &text) { return importPhrase(10) + " (" + text + ")"; }

// A record of the row by its id, or, for one the run has yet to make, by
// its class and upper-cased name.
std::string recordTag(uint8_t recordClass, const TImportSlot &slot) {
  return std::to_string(recordClass) +
         (slot.record != 0 ? ":" + std::to_string(slot.record) : "+" + upperStr(trimStr(slot.name)));
}

// (A record the store does not have, as a check run's phantom, holds nothing.)
bool stored(int64_t id, uint8_t recordClass) { return id > 0 && DB && DB->getRecordClass(id) == recordClass; }

int64_t storedStock(int64_t key) {
  std::string text;
  if (stored(key, kClassKey)) DB->getValue(text, key, "cnt");
  return storedCount(text);
}

// The copies of the key the holder holds.
int64_t copiesHeld(int64_t key, OwnerType kind, int64_t holder) {
  if (!stored(key, kClassKey) || !DB || holder <= 0 || DB->getRecordClass(holder) == 0) return 0;
  std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(key, holder, true));
  int64_t copies = 0;
  for (int32_t i = 0; i < list->count(); ++i) {
    const TOwnerInfo *e = list->entry(i);
    if (e->ownerType == kind && e->holderId == holder) copies += storedCount(e->quantity);
  }
  return copies;
}

// (A check run's phantom record has only the row's name.)
std::string nameOf(const TImportSlot &slot) {
  return slot.record > 0 && DB && DB->getRecordClass(slot.record) != 0 ? displayText(slot.record) : slot.name;
}

// Follows the row's orders on the key's stock and on the copies its holder
// holds: an issue (2) takes the quantity out of stock and gives it to the
// holder, a return (3) brings it back, a loss (5) takes it from the holder
// and leaves the stock as it is, a defect (4) takes it out of stock. False,
// with the reason, when the stock or the holder's copies would fall below
// zero. A check run remembers both for the rows after it.
bool stockSuffices(std::string &error, const TImportSlot &key, const TImportSlot &holder, OwnerType holderKind,
                   const std::vector<int32_t> &actions, int32_t quantity, THandoverImportRun &run) {
  const std::string stockTag = recordTag(kClassKey, key);
  const std::string heldTag =
      stockTag + "|" + recordTag(holderKind == owBunch ? kClassBunch : kClassPerson, holder);
  const auto knownStock = run.stockAfterRows.find(stockTag);
  const auto knownHeld = run.heldAfterRows.find(heldTag);
  int64_t stock = run.checkOnly && knownStock != run.stockAfterRows.end() ? knownStock->second : storedStock(key.record);
  int64_t held = run.checkOnly && knownHeld != run.heldAfterRows.end() ? knownHeld->second
                                                                       : copiesHeld(key.record, holderKind, holder.record);
  for (const int32_t action : actions) {
    if (action == 3 || action == 5) {
      held -= quantity;
      if (held < 0) {
        error = importPhraseArgs(72, nameOf(key), nameOf(holder));
        return false;
      }
      if (action == 3) stock += quantity;
      continue;
    }
    if (action != 2 && action != 4) continue;
    stock -= quantity;
    if (action == 2) held += quantity;
    if (stock < 0) {
      error = importPhraseArg(45, nameOf(key));
      return false;
    }
  }
  if (run.checkOnly) {
    run.stockAfterRows[stockTag] = stock;
    run.heldAfterRows[heldTag] = held;
  }
  return true;
}

// The holding that a return or a loss of an engraved copy takes back: the
// holder's holding of that copy (the one of the row's issue date when there
// are several), '' when the holder holds no such copy. Without it the
// booking takes back whichever holding of the holder comes last, which may
// be another copy, and the returned copy stays booked to the holder.
std::string holdingOfCopy(const TTransferOrder &order) {
  if (order.copyId.empty() || order.source.id == 0 || !DB) return std::string();
  const std::string copy = entryValueText(order.copyId);
  std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(order.keyId, order.source.id, true));
  const TOwnerInfo *last = nullptr, *byDate = nullptr;
  for (int32_t i = 0; i < list->count(); ++i) {
    const TOwnerInfo *e = list->entry(i);
    if (e->ownerType != order.source.kind || e->holderId != order.source.id || e->copyId != copy || e->guid.empty())
      continue;
    last = e;
    if (!order.prevDateText.empty() && e->date == order.prevDateText) byDate = e;
  }
  return byDate ? byDate->guid : last ? last->guid : std::string();
}

}  // namespace

TPackedDate parseImportDate(const std::string &text) {
  size_t start = text.find_first_of("0123456789");
  if (start == std::string::npos) start = 0;
  size_t end = text.find_first_not_of("-./0123456789", start);
  if (end == std::string::npos) end = text.size();
  return strToPackedDate(text.substr(start, end - start), true, false);
}

int32_t handoverKindOfText(const std::string &text) {
  if (trimStr(text).empty()) return hkNone;
  const std::string upper = upperStr(text);
  static const struct {
    const char *word;
    int32_t kind;
  } kWords[] = {
      {"AUSG", hkIssue},    {"ISSU", hkIssue},    {"DISTRIB", hkIssue}, {"RÜCK", hkReturn},
      {"RETURN", hkReturn}, {"RESTITU", hkReturn}, {"RETO", hkReturn},   {"DEFE", hkDefect},
      {"BROKE", hkDefect},  {"VERL", hkLost},     {"LOST", hkLost},
  };
  int32_t kind = -1;
  for (const auto &w : kWords)
    if (upper.find(w.word) != std::string::npos) kind = w.kind;
  return kind;
}

void setOrderCabinet(TTransferOrder &order, int64_t cabinet) {
  if (!DB) return;
  if (cabinet != 0) {
    if (!DB->isLinked(order.keyId, kClassCabinet, cabinet)) return;
  } else {
    cabinet = DB->getOnlyLinkedId(order.keyId, kClassCabinet);
  }
  if (cabinet == 0) return;
  if (order.source.kind == owStandardStorage) order.source = {owAStorage, cabinet};
  if (order.destination.kind == owStandardStorage) order.destination = {owAStorage, cabinet};
  order.cabinetId = cabinet;
}

namespace {

// What a row says, read by the rules both runs share.
struct THandoverRow {
  int32_t quantity = 1;
  int32_t constellation = 0;
  TPackedDate issue = 0, back = 0, deadline = 0;
  int32_t kind = hkNone;
};

// Reads the row's values by the rules of both runs; false with the reason.
// A slot counts with its record, or with the names it is found or made by.
bool readHandoverRow(std::string &error, const TQStringList &values, const TImportSlots &slots,
                     const THandoverImportRun &run, THandoverRow &row) {
  const std::string count = valueOf(values, "transcnt");
  if (!count.empty()) {
    const int64_t n = strToInt64OrMinus1(trimStr(count));
    if (n < 1 || n > 2147483647) {
      error = UnitVT100::phraseText(138);
      return false;
    }
    row.quantity = static_cast<int32_t>(n);
  }

  const bool key = slotNamed(slots[kClassKey]);
  const bool person = slotNamed(slots[kClassPerson]);
  const bool bunch = slotNamed(slots[kClassBunch]);
  if (!key && !bunch) {
    error = importPhrase(16);
    return false;
  }
  if (key && person && bunch) {
    error = importPhrase(31);
    return false;
  }
  if (key && person) row.constellation = 2;
  else if (person && bunch) row.constellation = 3;
  else if (key && bunch) row.constellation = 4;
  else {
    // A key or a key bunch alone goes to nobody.
    error = importPhrase(55);
    return false;
  }

  // Dates, in the order of their rules.
  const std::string backText = valueOf(values, "backdate");
  const std::string deadlineText = valueOf(values, "deadline");
  const std::string issueText = valueOf(values, "transdate");
  if (!backText.empty() && (row.back = parseImportDate(backText)) == 0) {
    error = dateError(backText);
    return false;
  }
  if (!deadlineText.empty() && (row.deadline = parseImportDate(deadlineText)) == 0) {
    error = dateError(deadlineText);
    return false;
  }
  if (issueText.empty()) {
    if (run.fictitiousDate) {
      if (!backText.empty()) {
        error = dateError("");
        return false;
      }
      row.issue = packDate(2020, 1, 1);
    }
  } else if ((row.issue = parseImportDate(issueText)) == 0) {
    error = dateError(issueText);
    return false;
  }
  if (row.issue == 0 && row.back == 0) {
    error = importPhrase(56);
    return false;
  }
  fixPackedDateCentury(row.issue);
  fixPackedDateCentury(row.back);
  fixPackedDateCentury(row.deadline);

  row.kind = handoverKindOfText(valueOf(values, "transtype"));
  if (row.kind < 0) {
    error = "unknown Transfer Type";
    return false;
  }
  if ((row.kind == hkReturn || row.kind == hkDefect || row.kind == hkLost) && row.back == 0) {
    if (run.returnDateColumnChosen) {
      error = importPhrase(10);
      return false;
    }
    row.back = row.issue;
    row.issue = 0;
  }
  if (row.issue != 0 && row.back != 0 && row.back < row.issue) std::swap(row.issue, row.back);
  const int64_t flag = strToInt64OrMinus1(trimStr(valueOf(values, "BigKeyFlag")));
  if (flag == 4) row.kind = hkDefect;
  else if (flag == 8) row.kind = hkLost;
  return true;
}

// The slots name records that are all in the store (none that the run
// still has to make, none a check run only pretends to have made).
bool recordsStored(const TImportSlots &slots) {
  for (const uint8_t c : {kClassKey, kClassPerson, kClassBunch}) {
    const TImportSlot &slot = slots[c];
    if (slot.record == 0 ? isSlotGiven(slot) : !DB || DB->getRecordClass(slot.record) != c) return false;
  }
  return true;
}

}  // namespace

bool checkHandoverRow(std::string &error, const TQStringList &values, const TImportSlots &slots,
                      THandoverImportRun &run) {
  error.clear();
  if (values.Count() == 0) return true;
  THandoverRow row;
  if (!readHandoverRow(error, values, slots, run, row)) return false;
  // The row's orders on its key's stock, for a key that is there or that
  // the real run will create; a bunch handed over as a whole keeps none.
  if (row.constellation == 2 || row.constellation == 4) {
    std::vector<int32_t> actions;
    if (row.issue != 0) actions.push_back(2);
    if (row.back != 0) actions.push_back(row.kind == hkLost ? 5 : 3);
    if (row.back != 0 && row.kind == hkDefect) actions.push_back(4);
    const bool toBunch = row.constellation == 4;
    if (!stockSuffices(error, slots[kClassKey], slots[toBunch ? kClassBunch : kClassPerson],
                       toBunch ? owBunch : owAPerson, actions, row.quantity, run))
      return false;
  }
  return true;
}

void noteCheckedNewRecord(THandoverImportRun &run, uint8_t recordClass, const std::string &name, int64_t id) {
  if (id == 0) return;
  const std::string from = std::to_string(recordClass) + "+" + upperStr(trimStr(name));
  const std::string to = std::to_string(recordClass) + ":" + std::to_string(id);
  // The tags are parts joined by "|": each part that names the record.
  auto retag = [&](std::map<std::string, int64_t> &map) {
    std::map<std::string, int64_t> moved;
    for (auto it = map.begin(); it != map.end();) {
      std::string tag, part;
      bool hit = false;
      for (size_t at = 0; at <= it->first.size();) {
        const size_t bar = std::min(it->first.find('|', at), it->first.size());
        part = it->first.substr(at, bar - at);
        if (part == from) {
          part = to;
          hit = true;
        }
        tag += (at == 0 ? "" : "|") + part;
        at = bar + 1;
      }
      if (hit) {
        moved[tag] = it->second;
        it = map.erase(it);
      } else {
        ++it;
      }
    }
    for (auto &[tag, value] : moved) map[tag] = value;
  };
  retag(run.stockAfterRows);
  retag(run.heldAfterRows);
}

std::unique_ptr<TTransferOrderList> buildHandoverOrders(std::string &error, const TQStringList &values,
                                                        const TImportSlots &slots, THandoverImportRun &run) {
  error.clear();
  auto orders = std::make_unique<TTransferOrderList>();
  if (values.Count() == 0) return orders;
  THandoverRow row;
  if (!readHandoverRow(error, values, slots, run, row)) return nullptr;

  const int64_t key = slots[kClassKey].record;
  const int64_t person = slots[kClassPerson].record;
  const int64_t bunch = slots[kClassBunch].record;
  const int32_t constellation = row.constellation;
  const int32_t quantity = row.quantity;
  const int32_t kind = row.kind;
  const TPackedDate issue = row.issue, back = row.back, deadline = row.deadline;
  const int64_t item = constellation == 3 ? bunch : key;
  const THolderRef holder = constellation == 4 ? THolderRef{owBunch, bunch} : THolderRef{owAPerson, person};
  const std::string engraving = valueOf(values, "keyemboss");
  const int64_t cabinet = slots[kClassCabinet].record;
  auto add = [&](int32_t action, int64_t itemId, THolderRef source, THolderRef destination, TPackedDate date,
                 int32_t sign, const std::string &remark) {
    auto order = std::make_unique<TTransferOrder>();
    order->action = action;
    order->keyId = itemId;
    order->source = source;
    order->destination = destination;
    order->issueDate = date;
    order->dateTimeText = packedDateToIsoStr(date);
    order->quantity = quantity;
    order->sign = sign;
    order->remark = remark;
    order->copyId = engraving;
    setOrderCabinet(*order, cabinet);
    TTransferOrder *o = order.release();
    orders->add(o);
    return o;
  };
  if (issue != 0) {
    TTransferOrder *o = add(2, item, {owStandardStorage, 0}, holder, issue, -1, valueOf(values, "rem"));
    o->deadline = deadline;
  }
  if (back != 0) {
    TTransferOrder *o = kind == hkLost
                            ? add(5, item, holder, {owLost, person}, back, -1, valueOf(values, "rem2"))
                            : add(3, item, holder, {owStandardStorage, 0}, back, 1, valueOf(values, "rem2"));
    o->prevDateText = packedDateToIsoStr(issue);
    if (kind == hkDefect && key != 0)
      add(4, key, {owStandardStorage, 0}, {owDamaged, 0}, back, -1, valueOf(values, "rem"));
  }
  return orders;
}

namespace {

// The rights of the orders, each checked before the first one is carried out.
bool ordersAllowed(std::string &error, TTransferOrderList &orders) {
  for (int32_t i = 0; i < orders.count(); ++i) {
    const TTransferOrder *o = orders.order(i);
    if (userAuth && userAuth->isForbiddenForItem(rightOfTransferAction(o->action), o->keyId, true)) {
      error = UnitVT100::phraseText(65);
      return false;
    }
    std::unique_ptr<TItemList> cabinets(forbiddenCabinets(&orders, o->action));
    if (cabinets && cabinets->count() > 0) {
      error = importPhraseArg(37, displayText(cabinets->get(0)));
      return false;
    }
    if (o->action == 2) {
      const int64_t conflict = findDoubleLockConflictOfOrders(&orders, o->destination.id);
      if (conflict != 0) {
        error = importPhraseArg(33, displayText(conflict));
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool checkHandoverRights(std::string &error, const TQStringList &values, const TImportSlots &slots,
                         THandoverImportRun &run) {
  error.clear();
  // Orders of records the run still has to make are checked when it has
  // made them.
  if (values.Count() == 0 || !recordsStored(slots)) return true;
  std::unique_ptr<TTransferOrderList> orders = buildHandoverOrders(error, values, slots, run);
  if (!orders) return false;
  return ordersAllowed(error, *orders);
}

bool importHandoverRow(std::string &error, const TQStringList &values, const TImportSlots &slots,
                       THandoverImportRun &run) {
  std::unique_ptr<TTransferOrderList> orders = buildHandoverOrders(error, values, slots, run);
  if (!orders) return false;
  if (orders->count() == 0) return true;
  if (!ordersAllowed(error, *orders)) return false;
  for (int32_t i = 0; i < orders->count(); ++i) {
    TTransferOrder *o = orders->order(i);
    if (o->action == 3 || o->action == 5) o->prevGuid = holdingOfCopy(*o);
    if (!o->execute()) {
      error = importPhraseArg(34, displayText(o->keyId));
      return false;
    }
    ++run.ordersDone;
  }
  return true;
}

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

int64_t storedStock(int64_t key) {
  std::string text;
  if (DB) DB->getValue(text, key, "cnt");
  return storedCount(text);
}

// Follows the row's orders on the key's stock: an issue (2) and a defect (4)
// take the quantity out, a return (3) brings it back; a loss (5) leaves the
// stock as it is. False, with the reason, when the stock would fall below
// zero. A check run remembers the stock for the rows after it.
bool stockSuffices(std::string &error, int64_t key, const std::string &name, const std::vector<int32_t> &actions,
                   int32_t quantity, THandoverImportRun &run) {
  const std::string tag = key != 0 ? std::to_string(key) : "+" + upperStr(trimStr(name));
  const auto known = run.stockAfterRows.find(tag);
  int64_t stock = run.checkOnly && known != run.stockAfterRows.end() ? known->second : key != 0 ? storedStock(key) : 0;
  for (const int32_t action : actions) {
    if (action == 3) stock += quantity;
    if (action != 2 && action != 4) continue;
    stock -= quantity;
    if (stock < 0) {
      error = importPhraseArg(45, key != 0 ? displayText(key) : name);
      return false;
    }
  }
  if (run.checkOnly) run.stockAfterRows[tag] = stock;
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

std::unique_ptr<TTransferOrderList> buildHandoverOrders(std::string &error, const TQStringList &values,
                                                        const TImportSlots &slots, THandoverImportRun &run) {
  error.clear();
  auto orders = std::make_unique<TTransferOrderList>();
  if (values.Count() == 0) return orders;

  int32_t quantity = 1;
  const std::string count = valueOf(values, "transcnt");
  if (!count.empty()) {
    const int64_t n = strToInt64OrMinus1(trimStr(count));
    if (n < 1 || n > 2147483647) {
      error = UnitVT100::phraseText(138);
      return nullptr;
    }
    quantity = static_cast<int32_t>(n);
  }

  const int64_t key = slots[kClassKey].record;
  const int64_t person = slots[kClassPerson].record;
  const int64_t bunch = slots[kClassBunch].record;
  int32_t constellation = 0;
  if (key && person && bunch) constellation = 1;
  else if (key && person) constellation = 2;
  else if (person && bunch) constellation = 3;
  else if (key && bunch) constellation = 4;
  if (constellation <= 1) {
    if (!run.checkOnly) return orders;
    if (!slotNamed(slots[kClassPerson]) && !slotNamed(slots[kClassBunch])) ++run.rowsWithoutPerson;
    if (!slotNamed(slots[kClassKey]) && !slotNamed(slots[kClassBunch])) {
      error = importPhrase(16);
      return nullptr;
    }
    if (constellation == 1) {
      error = importPhrase(31);
      return nullptr;
    }
  }

  // Dates, in the order of their rules.
  const std::string backText = valueOf(values, "backdate");
  const std::string deadlineText = valueOf(values, "deadline");
  const std::string issueText = valueOf(values, "transdate");
  TPackedDate back = 0, deadline = 0, issue = 0;
  if (!backText.empty() && (back = parseImportDate(backText)) == 0) {
    error = dateError(backText);
    return nullptr;
  }
  if (!deadlineText.empty() && (deadline = parseImportDate(deadlineText)) == 0) {
    error = dateError(deadlineText);
    return nullptr;
  }
  if (issueText.empty()) {
    if (run.fictitiousDate) {
      if (!backText.empty()) {
        error = dateError("");
        return nullptr;
      }
      issue = packDate(2020, 1, 1);
    }
  } else if ((issue = parseImportDate(issueText)) == 0) {
    error = dateError(issueText);
    return nullptr;
  }
  if (issue == 0 && back == 0) {
    if (run.checkOnly) ++run.rowsWithoutDate;
    return orders;
  }
  fixPackedDateCentury(issue);
  fixPackedDateCentury(back);
  fixPackedDateCentury(deadline);

  int32_t kind = handoverKindOfText(valueOf(values, "transtype"));
  if (kind < 0) {
    error = "unknown Transfer Type";
    return nullptr;
  }
  if ((kind == hkReturn || kind == hkDefect || kind == hkLost) && back == 0) {
    if (run.returnDateColumnChosen) {
      error = importPhrase(10);
      return nullptr;
    }
    back = issue;
    issue = 0;
  }
  if (issue != 0 && back != 0 && back < issue) std::swap(issue, back);
  const int64_t flag = strToInt64OrMinus1(trimStr(valueOf(values, "BigKeyFlag")));
  if (flag == 4) kind = hkDefect;
  else if (flag == 8) kind = hkLost;
  if (run.checkOnly) {
    // The row's orders on its key's stock, for a key that is there or that
    // the real run will create; a bunch handed over as a whole keeps none.
    const TImportSlot &keySlot = slots[kClassKey];
    const bool handsOver = slotNamed(slots[kClassPerson]) || slotNamed(slots[kClassBunch]);
    if (slotNamed(keySlot) && handsOver && constellation != 1) {
      std::vector<int32_t> actions;
      if (issue != 0) actions.push_back(2);
      if (back != 0) actions.push_back(kind == hkLost ? 5 : 3);
      if (back != 0 && kind == hkDefect) actions.push_back(4);
      if (!stockSuffices(error, keySlot.record, keySlot.name, actions, quantity, run)) return nullptr;
    }
    return orders;
  }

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

bool importHandoverRow(std::string &error, const TQStringList &values, const TImportSlots &slots,
                       THandoverImportRun &run) {
  std::unique_ptr<TTransferOrderList> orders = buildHandoverOrders(error, values, slots, run);
  if (!orders) return false;
  if (orders->count() == 0) return true;
  const int64_t key = slots[kClassKey].record;
  if (key != 0 && orders->order(0)->keyId == key) {
    std::vector<int32_t> actions;
    for (int32_t i = 0; i < orders->count(); ++i) actions.push_back(orders->order(i)->action);
    if (!stockSuffices(error, key, std::string(), actions, orders->order(0)->quantity, run)) return false;
  }
  // Every order of the row is checked before the first one is carried out.
  for (int32_t i = 0; i < orders->count(); ++i) {
    const TTransferOrder *o = orders->order(i);
    if (userAuth && userAuth->isForbiddenForItem(rightOfTransferAction(o->action), o->keyId, true)) {
      error = UnitVT100::phraseText(65);
      return false;
    }
    std::unique_ptr<TItemList> cabinets(forbiddenCabinets(orders.get(), o->action));
    if (cabinets && cabinets->count() > 0) {
      error = importPhraseArg(37, displayText(cabinets->get(0)));
      return false;
    }
    if (o->action == 2) {
      const int64_t conflict = findDoubleLockConflictOfOrders(orders.get(), o->destination.id);
      if (conflict != 0) {
        error = importPhraseArg(33, displayText(conflict));
        return false;
      }
    }
  }
  for (int32_t i = 0; i < orders->count(); ++i) {
    TTransferOrder *o = orders->order(i);
    if (o->action == 3 || o->action == 5) o->prevGuid = holdingOfCopy(*o);
    if (!o->execute()) {
      error = importPhraseArg(34, displayText(o->keyId));
      return false;
    }
  }
  return true;
}

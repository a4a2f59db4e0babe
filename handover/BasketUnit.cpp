/*
 * Keeps a table of remembered records and turns its rows into transfer orders, then runs those
 * orders as one batch. Rows come in through addRecord (copies taken from a cabinet) or addHolding
 * (copies that are out), and makeTransferOrder reads the visible cell texts back together with
 * each row's ids. TBasketApply is a resumable state machine over the table: step_ says where to go
 * on and pending_ holds the question that interrupts run(). The orders, the accepted stock and the
 * marked rows stay in its members between run() and answer(), so one object serves exactly one
 * pass. Row indices link orders to rows, so the table must not be rearranged during a pass.
 */
#include "handover/BasketUnit.h"

#include <utility>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/DisplayTextUnit.h"
#include "data/HolderUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/ReceiptServices.h"

namespace {

constexpr uint8_t classKey = 4;
constexpr uint8_t classPerson = 5;
constexpr uint8_t classCabinet = 8;
constexpr uint8_t classBunch = 14;

bool isKeyOrBunch(uint8_t recordClass) { return recordClass == classKey || recordClass == classBunch; }

std::string tr(const std::string &german) { return translateText(german, lngGerman).text; }

void inform(const std::string &text) { uiHooks().showMessage(TMsgKind::Information, "", text); }

// Gives an empty text for cabinet 0 or without a database, so the cell is blank rather than stale.
std::string cabinetName(int64_t cabinet) {
  std::string name;
  if (cabinet != 0 && DB) DB->getName(name, cabinet);
  return name;
}

// Needs row->recordClass set beforehand, because the type cell is made from it and not from the
// item.
void fillRecordCells(TBasketRow *row, int64_t item) {
  std::string text;
  row->setCellText(0, " " + className(row->recordClass, false).text);
  if (DB) DB->getDescription(text, item, false, 40);
  row->setCellText(1, text);
  row->getCell(7);  // every row has all eight cells
}

}  // namespace

// ---- rows ----

TBasketRow::~TBasketRow() { delete holderInfo; }

// The id and the cell change together. Orders are built from cabinetId, so writing only the cell
// would show one cabinet and book another.
void TBasketRow::setCabinet(int64_t cabinet) {
  cabinetId = cabinet;
  std::string text;
  if (cabinet != 0 && DB) DB->getDisplayText(text, cabinet);
  setCellText(6, text);
}

// ---- the table ----

TBasketTable::TBasketTable() : TTable([](TTable *t) -> TTableRow * { return new TBasketRow(t); }) {
  // writeHeader finds no row and makes row 0 itself; the addRow after it makes the placeholder, so
  // a new table has count() 2.
  writeHeader();
  addRow();
}

// Can be called again at any time, for example after a change of language: it rewrites only the
// titles and the type cells and leaves what the user entered.
bool TBasketTable::writeHeader() {
  if (count() == 0) addRow();
  TTableRow *title = row(0);
  title->kind = rkHeader;
  fixedRowCount = 1;
  const std::string idTitle = getCurrentLanguage() == lngGerman ? "Kennung" : translateText("ID", lngEnglish).text;
  const std::string texts[8] = {" " + tr("Typ"), tr("Eintrag"), idTitle,     tr("Menge"),
                                tr("ausgegeben"), tr("Frist"),  tr("Schrank"), tr("Bemerkung")};
  for (int32_t c = 0; c < 8; ++c) title->setCellText(c, texts[c]);
  // Each row's type is a phrase too and follows the language with the heading.
  for (int32_t i = 1; i < count(); ++i)
    if (TBasketRow *r = basketRow(i); r && r->itemId != 0)
      r->setCellText(0, " " + className(r->recordClass, false).text);
  return true;
}

// The placeholder counts as such only while it is the sole data row. After deletions the table may
// have the title alone, and then there is none to reuse.
TBasketRow *TBasketTable::emptyPlaceholderRow() const {
  if (count() != 2) return nullptr;
  TBasketRow *r = basketRow(1);
  return r && r->itemId == 0 ? r : nullptr;
}

// With count() 1 (title only) or 2 with the placeholder this is false; a single row with a record
// makes it true.
bool TBasketTable::hasAnyItems() const { return count() > 2 || (count() == 2 && !emptyPlaceholderRow()); }

void TBasketTable::allDataRows(TIntegerList &rows) const {
  rows.clear();
  for (int32_t i = 1; i < count(); ++i)
    if (const TBasketRow *r = basketRow(i); r && r->itemId != 0) rows.add(i);
}

TBasketRow *TBasketTable::addRecord(int64_t item, const std::string &engraving, int64_t cabinet, bool hasQuantity,
                                    int32_t quantity) {
  // What the user may not see (his hidden locking systems and buildings)
  // never becomes a row.
  if (item == 0 || !DB || !recordVisibleToUser(item)) return nullptr;
  // Row 0 must exist before a data row is added, or the record would land in the title's place.
  if (count() == 0) writeHeader();
  TBasketRow *r = emptyPlaceholderRow();
  if (!r) r = static_cast<TBasketRow *>(addRow());
  r->recordClass = DB->getRecordClass(item);
  r->itemId = item;
  // A caller that names no cabinet gets the one the database reports as the record's only link to
  // a cabinet.
  if (cabinet == 0) cabinet = DB->getOnlyLinkedId(item, classCabinet);
  r->cabinetId = cabinet;
  fillRecordCells(r, item);
  r->setCellText(2, engraving);
  // A given quantity is written even when it is 0. Without one, a key or bunch starts with "1" and
  // other classes stay blank.
  std::string q;
  if (hasQuantity) q = std::to_string(quantity);
  else if (isKeyOrBunch(r->recordClass)) q = "1";
  r->setCellText(3, q);
  r->setCellText(6, cabinetName(cabinet));
  return r;
}

// Both the record and the guid must match. A row made by addRecord has no holderInfo and never
// matches, so the same key can stand once as stock and once as a holding.
TBasketRow *TBasketTable::findHoldingRow(const TOwnerInfo *entry) const {
  if (!entry) return nullptr;
  for (int32_t i = 1; i < count(); ++i) {
    TBasketRow *r = basketRow(i);
    if (r && r->itemId == entry->itemId && r->holderInfo && r->holderInfo->guid == entry->guid) return r;
  }
  return nullptr;
}

TBasketRow *TBasketTable::addHolding(const TOwnerInfo *entry) {
  if (!entry || entry->itemId == 0 || !DB || !recordVisibleToUser(entry->itemId)) return nullptr;
  if (TBasketRow *existing = findHoldingRow(entry)) return existing;
  if (count() == 0) writeHeader();
  TBasketRow *r = emptyPlaceholderRow();
  if (!r) r = static_cast<TBasketRow *>(addRow());
  r->recordClass = DB->getRecordClass(entry->itemId);
  r->itemId = entry->itemId;
  r->cabinetId = entry->cabinetId;
  delete r->holderInfo;
  // The row owns this clone and frees it in its destructor, so the caller keeps ownership of entry
  // and may free it at once, as addReturnsOfPerson does.
  r->holderInfo = TOwnerInfo::clone(entry);
  fillRecordCells(r, entry->itemId);
  r->setCellText(2, entry->copyId);
  r->setCellText(3, entry->quantity);
  r->setCellText(6, cabinetName(entry->cabinetId));
  r->setCellText(4, isoDateTextToLocal(entry->date));
  return r;
}

// The title row and indices outside the data rows give nullptr and leave the output texts
// untouched. The texts come trimmed, so a cell of blanks counts as empty.
TBasketRow *TBasketTable::getRowTexts(int32_t index, std::string &engraving, std::string &quantity,
                                      std::string &deadline, std::string &remark) const {
  TBasketRow *r = index > 0 ? basketRow(index) : nullptr;
  if (!r) return nullptr;
  engraving = trimStr(r->getCellText(2));
  quantity = trimStr(r->getCellText(3));
  deadline = trimStr(r->getCellText(5));
  remark = trimStr(r->getCellText(7));
  return r;
}

// Checks run in a fixed order (row, quantity, deadline) and the first failure decides the result.
// The order is handed over only at the end, so after any failure it is empty.
TStandardResult TBasketTable::makeTransferOrder(int32_t index, std::unique_ptr<TTransferOrder> &order) const {
  order.reset();
  std::string engraving, quantityText, deadlineText, remark;
  const TBasketRow *r = getRowTexts(index, engraving, quantityText, deadlineText, remark);
  if (!r) return rParametersErr;
  // Text that is no whole number becomes -1 and is reported like a zero or negative quantity;
  // "abc" and "0" give the same result.
  int64_t quantity = -1;
  if (!parseWholeNumber(trimStr(quantityText), quantity)) quantity = -1;
  if (quantity < 1) return rNumberIsZeroOrNegative;
  if (quantity > 999999) return rNumberTooBig;
  // Only a row with a holding has its limit here: with 3 copies held, "4" is too many. Stock for
  // issuing is checked later, in stepStock.
  if (r->holderInfo && storedCount(r->holderInfo->quantity) < quantity) return rNumberTooBig;
  TPackedDate deadline = 0;
  if (!deadlineText.empty()) {
    // Only the part before the first blank is read, so a time after the date is ignored. Without a
    // blank, find gives npos and substr keeps the whole text.
    const size_t blank = deadlineText.find(' ');
    deadline = strToPackedDate(deadlineText.substr(0, blank), true, false);
    if (deadline == 0) return rDateErr;
  }
  auto o = std::make_unique<TTransferOrder>();
  o->basketRow = index;
  o->keyId = r->itemId;
  o->copyId = engraving;
  o->deadline = deadline;
  o->remark = remark;
  o->cabinetId = r->cabinetId;
  o->quantity = static_cast<int32_t>(quantity);
  o->maximum = o->quantity;
  o->clerkId = currentUserId;
  // The holding decides the direction. With one, copies go from the holder to the row's cabinet
  // (sign 1) and the prev fields identify the entry being returned; without one, they leave the
  // cabinet (sign -1) and the destination is not yet set.
  if (r->holderInfo) {
    o->source = THolderRef{r->holderInfo->ownerType, r->holderInfo->holderId};
    o->destination = THolderRef{owStandardStorage, r->cabinetId};
    o->sign = 1;
    o->prevDateText = r->holderInfo->date;
    o->prevDocNo = r->holderInfo->documentNumber;
    o->prevGuid = r->holderInfo->guid;
  } else {
    o->source = THolderRef{owStandardStorage, r->cabinetId};
    o->sign = -1;
  }
  order = std::move(o);
  return rOk;
}

// Orders follow the row order, not the order of marking, and a row marked twice gives one order.
// Orders made before a failure stay in the list: if row 1 is good and row 2 is not, it holds one
// order and failedRow is 2.
TStandardResult TBasketTable::fillTransferOrderList(TTransferOrderList *orders, const TIntegerList *marked,
                                                    int32_t &failedRow) const {
  failedRow = -1;
  if (!orders) return rParametersErr;
  for (int32_t i = 1; i < count(); ++i) {
    if (marked && marked->indexOf(i) < 0) continue;
    std::unique_ptr<TTransferOrder> order;
    const TStandardResult result = makeTransferOrder(i, order);
    if (result != rOk) {
      failedRow = i;
      return result;
    }
    orders->add(std::move(order));
  }
  return rOk;
}

// Each counted row goes to m when marked and otherwise to u; with no marked list all go to u. One
// marked key and two unmarked bunches give m.rows 1, m.keys 1, u.rows 2 and u.bunches 2.
void TBasketTable::makeStatistics(const TIntegerList *marked, TBasketStatisticsRec &m,
                                  TBasketStatisticsRec &u) const {
  m = TBasketStatisticsRec{};
  u = TBasketStatisticsRec{};
  for (int32_t i = 1; i < count(); ++i) {
    const TBasketRow *r = basketRow(i);
    if (!r) continue;
    if (r->itemId == 0 && count() == 2) break;  // the placeholder
    TBasketStatisticsRec &s = marked && marked->indexOf(i) >= 0 ? m : u;
    ++s.rows;
    if (r->recordClass == classKey) ++s.keys;
    else if (r->recordClass == classBunch) ++s.bunches;
    else ++s.others;
    // Rows of other classes count only in rows and others, so the holder and stock figures speak
    // of keys and bunches alone.
    if (!isKeyOrBunch(r->recordClass)) continue;
    // Copies that hang on a bunch count as not held by a person, just like copies in a cabinet.
    // stepChooseRows relies on this when it refuses rows for a return.
    if (r->holderInfo && r->holderInfo->ownerType == owAPerson) ++s.heldByPerson;
    else ++s.notHeldByPerson;
    std::string cnt;
    if (DB) DB->getValue(cnt, r->itemId, "cnt");
    if (storedCount(cnt) < 1) ++s.withoutStock;
  }
}

// This is looser than makeTransferOrder: "0" may be entered here but is refused when the order is
// built. Other columns and other record classes take any text.
bool TBasketTable::acceptsCellText(int32_t column, int32_t rowIndex, const std::string &text) const {
  const TBasketRow *r = rowIndex > 0 ? basketRow(rowIndex) : nullptr;
  if (column != 3 || !r || !isKeyOrBunch(r->recordClass)) return true;
  int64_t n = 0;
  return parseWholeNumber(trimStr(text), n) && n >= 0;
}

// The result says that at least one key or bunch row was given the cabinet, even if it already had
// that one. Marked rows of other classes are passed over.
bool TBasketTable::assignCabinets(const TIntegerList *marked, int64_t cabinet) {
  bool changed = false;
  if (!marked) return false;
  for (int32_t k = 0; k < marked->count(); ++k) {
    TBasketRow *r = marked->get(k) > 0 ? basketRow(marked->get(k)) : nullptr;
    if (!r || !isKeyOrBunch(r->recordClass)) continue;
    r->setCabinet(cabinet);
    changed = true;
  }
  return changed;
}

// Index 0 is filtered out so that the title survives. Deleting every data row leaves no
// placeholder; the next record then gets a new row.
void TBasketTable::deleteDataRows(const TIntegerList *rows) {
  if (!rows) return;
  TIntegerList dataRows;
  for (int32_t k = 0; k < rows->count(); ++k)
    if (rows->get(k) > 0) dataRows.add(rows->get(k));
  deleteRowsAt(&dataRows);
}

void TBasketTable::clearDataRows() {
  while (count() > 1) deleteAt(count() - 1);
}

// These rows carry no holderInfo, so they stand for copies in the cabinet again, ready to be
// issued. A remembered quantity of 0 is treated as not given, which makes it "1" for a key or
// bunch.
int32_t TBasketTable::addRememberedReturns() {
  int32_t added = 0;
  if (rememberedReturns) {
    for (int32_t i = 0; i < rememberedReturns->count(); ++i) {
      const TDoneTransfer *t = rememberedReturns->transfer(i);
      if (t && addRecord(t->itemId, t->copyId, t->cabinetId, t->quantity != 0, t->quantity)) ++added;
    }
  }
  // Used once: the same returns are not added again.
  rememberedReturns.reset();
  return added;
}

int32_t TBasketTable::addReturnsOfPerson(const TDoneTransfersList *list) {
  if (!list) return 0;
  int32_t added = 0;
  for (int32_t i = 0; i < list->count(); ++i) {
    // The unique_ptr frees the detached entry after each pass; addHolding has cloned what the row
    // needs.
    std::unique_ptr<TOwnerInfo> entry(detachedHoldingOf(list->transfer(i), list->holderId));
    if (entry && addHolding(entry.get())) ++added;
  }
  return added;
}

std::vector<std::pair<std::string, int64_t>> basketOwnerChoices(uint8_t recordClass) {
  std::vector<std::pair<std::string, int64_t>> choices;
  if (!DB) return choices;
  TItemList ids;
  DB->getActiveIdsOfClass(recordClass, &ids);
  std::string name;
  for (int64_t id : ids) {
    if (!recordVisibleToUser(id)) continue;
    DB->getDisplayText(name, id);
    choices.emplace_back(name, id);
  }
  sortLikeRecordList(recordClass, choices);
  return choices;
}

// The constructor writes the titles in the language current at the first call, so a later change
// of language needs writeHeader.
TBasketTable *basketTable() {
  static std::unique_ptr<TBasketTable> table = std::make_unique<TBasketTable>();
  return table.get();
}

// ---- Ausführen ----

TBasketApply::TBasketApply(TBasketTable *table, const TBasketApplyInput &input) : table_(table), input_(input) {
  for (int32_t row : input.marked) marked_.add(row);
}

TBasketApply::~TBasketApply() = default;

// Only records the question; the loop in run() ends because of it. The caller must leave step_
// fitting, since answer() does not change it in every case.
void TBasketApply::ask(TQuestion question, const std::string &text, std::vector<std::string> buttons) {
  pending_.question = question;
  pending_.text = text;
  pending_.buttons = std::move(buttons);
}

// Clears the pending question first, so answer() has to be called before running on. After
// bqCopyHeld, for instance, step_ already points past the question, and a Cancel that was not
// passed on would be lost.
bool TBasketApply::run() {
  pending_ = TPending{};
  while (step_ != sEnd && pending_.question == bqNone) {
    switch (step_) {
      case sRights: stepRights(); break;
      case sChooseRows: stepChooseRows(); break;
      case sOrders: stepOrders(); break;
      case sStock: stepStock(); break;
      case sTexts:
        if (!checkOrderTexts(orders_.get())) stop();
        else step_ = sCopies;
        break;
      case sCopies: stepCopies(); break;
      case sDoubleLock: {
        // A return skips the double-lock check.
        const int64_t conflict =
            input_.mode == 3 ? 0 : findDoubleLockConflictOfOrders(orders_.get(), input_.owner);
        if (conflict != 0) {
          handoverShell().showTransferBlockedReasons(conflict);
          stop();
        } else {
          step_ = sExecute;
        }
        break;
      }
      case sExecute: stepExecute(); break;
      case sEnd: break;
    }
  }
  return pending_.question != bqNone;
}

// The question is copied before pending_ is cleared, since the switch needs it. Any button without
// a meaning of its own ends the pass.
void TBasketApply::answer(int32_t button) {
  const TQuestion question = pending_.question;
  pending_ = TPending{};
  switch (question) {
    case bqNoRowMarked:
      if (button != 1) return stop();
      // Marking all goes back to sChooseRows rather than on to the orders, because the added rows
      // have not been through its refusals.
      table_->allDataRows(marked_);
      markedAll_ = true;
      step_ = sChooseRows;
      break;
    case bqUnmarkedRemain:
      // The marked rows have already passed the checks of sChooseRows, so going on with just these
      // needs no repeat.
      if (button == 1) step_ = sOrders;
      else if (button == 2) {
        table_->allDataRows(marked_);
        markedAll_ = true;
        step_ = sChooseRows;
      } else {
        stop();
      }
      break;
    case bqStockTooSmall:
      if (button != 1) return stop();
      // After a refused run the user accepts the stock as it is now.
      if (stockAsked_) {
        // The old figures must go before the new ones are taken, since runOrderList gets recheck_
        // as the stock the user agreed to. The texts and copies were checked before the first run,
        // so this goes straight to sExecute.
        recheck_.acceptedStock.clear();
        fillAcceptedStock(orders_.get(), recheck_);
        step_ = sExecute;
      } else {
        stockAsked_ = true;
        step_ = sTexts;
      }
      break;
    case bqCopyHeld:
      if (button != 1) return stop();
      step_ = sDoubleLock;
      break;
    case bqNone:
      break;
  }
}

void TBasketApply::stepRights() {
  // Issuing needs right 5 in every mode; a return also needs right 6.
  if (!userAuth || userAuth->isForbidden(rightIssueKeys) ||
      (input_.mode == 3 && userAuth->isForbidden(rightTakeKeysBack)))
    return stop();
  if (input_.mode < 1 || input_.mode > 3 || !DB) return stop();
  if (!handoverShell().mayBeginHandover()) return stop();
  if (input_.mode != 3) {
    if (input_.owner == 0) {
      inform(getPhraseByIDCR(229));
      return stop();
    }
    if (!DB->isActive(input_.owner)) {
      inform(getPhraseByIDCR(49));
      return stop();
    }
  }
  // A return without a chosen holder goes to standard storage with id 0; each row's own cabinet is
  // in its order.
  if (input_.mode == 3 && input_.owner == 0) {
    destination_ = THolderRef{owStandardStorage, 0};
  } else {
    // The record's class, not the mode, decides the kind of destination. A holder that is neither
    // person nor bunch ends the pass without a message.
    const uint8_t ownerClass = DB->getRecordClass(input_.owner);
    if (ownerClass == classPerson) destination_ = THolderRef{owAPerson, input_.owner};
    else if (ownerClass == classBunch) destination_ = THolderRef{owBunch, input_.owner};
    else return stop();
  }
  const std::string dateText = trimStr(input_.dateText);
  date_ = strToPackedDate(dateText.substr(0, dateText.find(' ')), true, false);
  if (date_ == 0) {
    inform(getPhraseByIDCR(230));
    return stop();
  }
  step_ = sChooseRows;
}

// Reloads before counting so that classes and stock are judged on current data. The refusals are
// tried in order and the first that applies is the one shown.
void TBasketApply::stepChooseRows() {
  handoverShell().reloadDBAndRefreshIfChanged();
  TBasketStatisticsRec m, u;
  table_->makeStatistics(&marked_, m, u);
  if (m.rows == 0) return ask(bqNoRowMarked, getPhraseByIDCR(231), {getPhraseByID(237)});
  auto refuse = [this](int32_t phrase) {
    inform(getPhraseByIDCR(phrase));
    stop();
  };
  // A bunch cannot be hung on another bunch.
  if (input_.mode == 2 && m.bunches > 0) return refuse(238);
  // Copies a person holds can only be returned, and the next check is its counterpart: a return
  // takes only copies that a person holds.
  if (m.heldByPerson > 0 && input_.mode != 3) return refuse(243);
  if (m.notHeldByPerson > 0 && input_.mode == 3) return refuse(249);
  if (m.others > 0) return refuse(234);
  if (input_.printSingle && m.rows > 1) return refuse(272);
  // Unmarked rows of other classes do not raise the question. With 3 marked keys and 1 unmarked,
  // the first button's phrase is filled with "3".
  if (u.keys + u.bunches > 0)
    return ask(bqUnmarkedRemain, getPhraseByIDCR(235),
               {getPhraseByID1(236, std::to_string(m.rows)), getPhraseByID(237)});
  step_ = sOrders;
}

void TBasketApply::stepOrders() {
  orders_ = std::make_unique<TTransferOrderList>();
  int32_t failedRow = -1;
  // failedRow counts from 1 for the first data row, as the title is row 0, so it can go into the
  // message unchanged.
  const TStandardResult result = table_->fillTransferOrderList(orders_.get(), &marked_, failedRow);
  if (result != rOk) {
    inform(getPhraseByID1(228, std::to_string(failedRow)) + "\r" + getResultText(result));
    return stop();
  }
  // An overview for a return is made out to one holder, so rows from several holders are refused
  // before anything is booked.
  if (input_.mode == 3 && input_.printOverview && commonSourceHolder(orders_.get()) == 0) {
    inform(getPhraseByIDCR(255));
    return stop();
  }
  // Issuing to a person and hanging on a bunch are both action 2; the kind of destination tells
  // them apart.
  const int32_t action = input_.mode == 3 ? 3 : 2;
  setOrdersAction(orders_.get(), action, destination_, date_);
  // The cabinets are checked against the right of the mode's own action.
  std::string list;
  listForbiddenCabinets(orders_.get(), list, action);
  if (!list.empty()) {
    inform(getPhraseByIDCR(240) + "\r" + list);
    return stop();
  }
  listKeysWithoutCabinet(orders_.get(), list);
  if (!list.empty()) {
    // The pass ends here, and the window can use the flag to offer the choice of a cabinet. Once
    // it is assigned, a new pass is needed.
    showCabinetPanel_ = true;
    inform(getPhraseByIDCR(239) + "\r" + list);
    return stop();
  }
  step_ = sStock;
}

// The next step is set first and taken back to sStock only when a question is due. A return takes
// nothing from stock, so it leaves before recheck_ is filled.
void TBasketApply::stepStock() {
  step_ = sTexts;
  if (input_.mode == 3) return;
  recheck_.doubleLockHolder = input_.owner;
  // Taken before the shortage is shown, so that the figures handed to runOrderList are those the
  // user's answer refers to.
  fillAcceptedStock(orders_.get(), recheck_);
  std::string list;
  listKeysShortOfStock(orders_.get(), list);
  if (!list.empty()) {
    step_ = sStock;
    ask(bqStockTooSmall, getPhraseByIDCR(226) + "\r" + list, {getPhraseByID(227)});
  } else {
    stockAsked_ = true;
  }
}

// Moves on before asking: agreeing leads to the double-lock check anyway, and a refusal ends the
// pass in answer().
void TBasketApply::stepCopies() {
  step_ = sDoubleLock;
  if (input_.mode == 3) return;
  std::string list;
  listCopyIdsAlreadyHeld(orders_.get(), list);
  if (!list.empty()) ask(bqCopyHeld, getPhraseByIDCR(246) + list, {getPhraseByID(247)});
}

void TBasketApply::stepExecute() {
  uiHooks().processMessages();
  // Made anew for every attempt, because this step runs again after a changed stock and must not
  // carry over the earlier list.
  done_ = std::make_unique<TDoneTransfersList>();
  done_->action = input_.mode == 3 ? 3 : 2;
  done_->holderId = input_.mode == 3 ? 0 : input_.owner;
  // The first three outcomes return before executed_ is set, so the basket keeps its rows. A
  // failed order goes on to afterExecution, because orders before it may have been done.
  const TOrderListRun result = runOrderList(orders_.get(), done_.get(), &recheck_);
  switch (result.outcome) {
    case olRefused:
      return stop();  // shown; nothing ran
    case olDoubleLock:
      handoverShell().showTransferBlockedReasons(result.conflict);
      return stop();
    case olStockChanged: {
      // Another workstation took copies meanwhile: the fresh shortage is asked again.
      std::string list;
      listKeysShortOfStock(orders_.get(), list);
      stockAsked_ = true;
      // step_ stays at sExecute; agreeing accepts the new stock and tries the same orders again.
      return ask(bqStockTooSmall, getPhraseByIDCR(226) + "\r" + list, {getPhraseByID(227)});
    }
    case olOrderFailed:
      if (const TTransferOrder *o = orders_->order(result.failedIndex))
        inform(getPhraseByID1(244, std::to_string(o->basketRow)));
      break;
    case olDone:
      break;
  }
  executed_ = true;
  afterExecution();
  stop();
}

// Goes by each order's done flag, not by the overall outcome: if two of three orders ran, their
// two rows leave the basket and the third stays for another try.
void TBasketApply::afterExecution() {
  doneCount_ = 0;
  TIntegerList doneRows;
  for (int32_t i = 0; i < orders_->count(); ++i)
    if (const TTransferOrder *o = orders_->order(i); o && o->done) {
      ++doneCount_;
      doneRows.add(o->basketRow);
    }
  handoverShell().refreshAllPages(true);
  if (doneCount_ > 0) {
    TItemList keys;
    collectOrderKeys(orders_.get(), &keys);
    handoverShell().warnLowKeyStock(&keys);
  }
  // Every row whose order ran leaves the basket, so none runs twice.
  table_->deleteDataRows(&doneRows);
  // Deleting rows shifts the indices behind them, so the old marks would point at other rows.
  marked_.clear();
  hideWindow_ = !table_->hasAnyItems();
  if (hideWindow_ && whenEmptied) whenEmptied();
  uiHooks().processMessages();
  if (doneCount_ == 0) return;
  // Must come before printReceipts, which changes the action of done_ and then releases it.
  if (input_.mode == 3) copyForReturnsList(rememberedReturnsList(), done_.get());
  printReceipts();
}

// The overview takes precedence when both kinds are asked for. Both paths give up done_ with
// release(), so it is empty afterwards and must not be used again.
void TBasketApply::printReceipts() {
  if (!input_.printOverview && !input_.printSingle) return;
  if (!receiptServices) return reportReceiptNotMade(done_);
  if (input_.printOverview) {
    int64_t holder = input_.owner;
    // For a return the receipt belongs to the person who gave the copies back, not to
    // input_.owner, which may be 0. stepOrders has made sure that there is one common source.
    if (input_.mode == 3) {
      holder = commonSourceHolder(orders_.get());
      done_->action = 8;
    }
    if (DB && DB->getRecordClass(holder) == classPerson) {
      if (whenPrinting) whenPrinting();
      receiptServices->printHandoverProtocol(holder, done_.release(), true, input_.overviewForAll);
    }
    return;
  }
  const TTransferOrder *first = nullptr;
  // Takes the first order that was done. stepChooseRows allows a single receipt for one marked row
  // only, so there is no second one to leave out.
  for (int32_t i = 0; i < orders_->count() && !first; ++i)
    if (orders_->order(i) && orders_->order(i)->done) first = orders_->order(i);
  if (!first) return;
  // The holder is the new owner, or for a return the row's source; the list's
  // own holder is not set for returns.
  auto *entry = new TOwnerInfo();
  // The receipt entry is built from the order, because the basket row and its holderInfo were
  // deleted in afterExecution.
  const THolderRef holder = input_.mode == 3 ? first->source : first->destination;
  entry->itemId = first->keyId;
  entry->holderId = holder.id;
  entry->ownerType = static_cast<OwnerType>(holder.kind);
  entry->transferKind = input_.mode == 3 ? 3 : 2;
  entry->cabinetId = first->cabinetId;
  entry->quantity = std::to_string(first->quantity);
  entry->date = packedDateToIsoStr(first->issueDate);
  entry->deadline = packedDateToIsoStr(first->deadline);
  entry->remark = first->remark;
  entry->documentNumber = first->docNo;
  entry->copyId = first->copyId;
  if (whenPrinting) whenPrinting();
  receiptServices->printEinzelquittung(entry, true, done_.release(), true);
}

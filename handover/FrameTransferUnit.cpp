/*
 * Runs the form for one handover: keys move from a source to a destination such as storage, a
 * person or the lost pile. prepareTransfer turns an action number from 1 to 6 into an order with
 * two sides and a sign, fills the owner choices and opens the fields. The field handlers then keep
 * each text together with its state, and updateNewStock shows what the quantity does to the stock.
 * apply reads the form back into the order, checks it against the reloaded database, makes one
 * order per key, runs them and hands the result to printReceipts. resetTransferPage ends a
 * handover on success, on cancel and when a key was deleted.
 */
#include "handover/FrameTransferUnit.h"

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/DisplayTextUnit.h"
#include "data/HolderUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/ReceiptServices.h"

// The last ticked states of the receipt and overview boxes: apply stores them, and the next
// prepareTransfer ticks its boxes from them.
bool rememberedReceiptChoice = true;
bool rememberedOverviewChoice = false;

namespace {

constexpr uint8_t classUser = 1;
constexpr uint8_t classPerson = 5;
constexpr uint8_t classCabinet = 8;
constexpr uint8_t classBunch = 14;

TMLStringList *phrases = nullptr;

// The list is built on the first call and reused afterwards. Callers ask by number, so a number
// must stay with its text. "%1" is filled by getText1, and the "#13#" marks become line breaks
// only in the callers.
TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("FrameTransferUnit", 0);
    phrases->addPhrase("Bitte beenden Sie zuerst den aktuellen Transfer (%1)#13#(durch Ausführen oder Abbrechen)", 1);
    phrases->addPhrase("Bitte wählen Sie erst einen Schlüssel.", 2);
    phrases->addPhrase("Bitte wählen Sie auf der Schlüssel-Karte#13#einen Eintrag aus der Besitzer-Liste#13#und dann "
                       "dort die Funktion \"%1\".",
                       4);
    phrases->addPhrase("Bitte wählen Sie einen neuen Besitzer.", 5);
    phrases->addPhrase("Der Fristablauf liegt vor dem Ausgabedatum.#13#Trotzdem fortsetzen? (nicht empfohlen)", 7);
    phrases->addPhrase("Ausgabequittung", 9);
    phrases->addPhrase("Rücknahmequittung", 10);
    phrases->addPhrase("Möchten Sie den Vorgang wirklich abbrechen?", 11);
    phrases->addPhrase("jetzt", 12);
    phrases->addPhrase("Formular", 13);
  }
  return *phrases;
}

std::string lower(const std::string &text) { return lowerStr(trimStr(text)); }

// Text that is no whole number counts as 0, so an empty stock field can still be used in sums.
int64_t numberOf(const std::string &text) { return wholeNumberOr(trimStr(text), 0); }

void error(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

// Only an explicit Yes counts as consent; Cancel is the preselected answer.
bool askYes(const std::string &text) {
  return uiHooks().askQuestion(TMsgKind::Error, "", text, {mrYes, mrCancel}, mrCancel) == mrYes;
}

// formatPackedDate may be unset; the local form of the ISO text then stands in for it.
std::string displayDate(TPackedDate date) { return formatPackedDate ? formatPackedDate(date) : isoDateTextToLocal(packedDateToIsoStr(date)); }

bool isStorage(const THolderRef &side) { return side.kind == owStandardStorage || side.kind == owAStorage; }

// Lost and damaged take their text from the names of the actions that lead there, 5 and 4. An
// unlisted kind gives an empty text.
std::string ownerKindText(OwnerType kind) {
  switch (kind) {
    case owManu: return UnitVT100::phraseText(59);
    case owStandardStorage:
    case owAStorage: return UnitVT100::phraseText(60);
    case owAPerson: return termHolder().text;
    case owLost: return transferKindNames[5];
    case owDamaged: return transferKindNames[4];
    case owBunch: return UnitVT100::phraseText(85);
    default: return std::string();
  }
}

const char *helpPageOf(int32_t action) {
  switch (action) {
    case 1: return "order.html";
    case 2: return "issue.html";
    case 3: return "return.html";
    case 4: return "defect.html";
    case 5: return "lost.html";
    case 6: return "found.html";
    default: return "index.html";
  }
}

}  // namespace

std::string transferPhrase(int32_t number) {
  std::string text = ownPhrases().getLngStr(number).text;
  replaceLineBreakMarks(text, "\r");
  return text;
}

// ---- owner choices ----

int64_t TOwnerChoice::selectedId() const {
  // 0 means "nobody chosen", but it is also the id of the "-" entry, so callers can't tell the two
  // apart.
  return selected >= 0 && selected < static_cast<int32_t>(entries.size()) ? entries[selected].second : 0;
}

// An id that is not in the list leaves -1, which takeOverPickedPerson uses to notice a missing
// person. If an id occurs twice, the last entry is selected.
void TOwnerChoice::selectId(int64_t id) {
  selected = -1;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].second == id) selected = static_cast<int32_t>(i);
}

void TOwnerChoice::clear() {
  entries.clear();
  selected = -1;
}

// Builds the entries one side of the handover offers: the cabinets of the key for storage, the
// persons for a person, and a single fixed entry for the other kinds. Earlier entries and the
// selection are dropped first.
void TTransferPage::fillOwnerChoice(TOwnerChoice &choice, int64_t key, const THolderRef &side) {
  choice.clear();
  const std::string kindText = ownerKindText(static_cast<OwnerType>(side.kind));
  if (isStorage(side)) {
    TItemList cabinets;
    if (key != 0 && DB) DB->getLinkedIds(key, classCabinet, &cabinets);
    if (cabinets.count() == 0) {
      choice.entries.emplace_back(kindText, side.id);
      choice.selected = 0;
      return;
    }
    // The "-" entry with id 0 stands for storage without a named cabinet. It must come first,
    // because the shortcut for a single cabinet below selects index 1.
    choice.entries.emplace_back("-", 0);
    std::string name;
    for (int64_t c : cabinets) {
      DB->getName(name, c);
      choice.entries.emplace_back(name, c);
    }
    choice.selectId(side.id);
    // With one linked cabinet and no given id the list holds "-" and that cabinet, so the cabinet
    // is preselected. With two cabinets there are three entries and "-" stays selected, leaving
    // the choice to the user.
    if (side.id == 0 && choice.entries.size() == 2) choice.selected = 1;
    return;
  }
  if (side.kind == owAPerson) {
    TItemList persons;
    // Without a database the list stays empty, so the loop below never reaches its DB calls.
    if (DB) DB->getIdsOfClass(classPerson, &persons);
    std::string name;
    // Every person, also a deactivated one: a return or a loss from a
    // person deactivated while holding keys still names that person. A
    // person the user may not see (his hidden buildings) is left out, unless
    // the handover names that person already.
    for (int64_t p : persons) {
      if (p != side.id && !recordVisibleToUser(p)) continue;
      DB->getDisplayText(name, p);
      choice.entries.emplace_back(name, p);
    }
    // In the order of the persons page's list, so that a person is found
    // where the person scanning expects it.
    sortLikeRecordList(classPerson, choice.entries);
    choice.selectId(side.id);
    return;
  }
  // The entry carries the id of the side even though its text names only the kind. For a loss this
  // is the person's id, which apply gets back through selectedId.
  choice.entries.emplace_back(kindText, side.id);
  choice.selected = 0;
}

// ---- opening and closing ----

bool TTransferPage::isTransferOpen(bool showMessage) {
  if (!isOpen()) return false;
  if (showMessage) {
    handoverShell().showTransferPage();
    std::string text = ownPhrases().getText1(1, trimStr(caption));
    replaceLineBreakMarks(text, "\r");
    error(text);
  }
  return true;
}

// Empties the form but keeps the order object and the keys: only the action is set to 0. apply
// depends on this, since it still reads the keys after the reset. A null order is allowed, as
// after a refusal in prepareTransfer.
void TTransferPage::resetTransferPage() {
  if (order) order->action = 0;
  inputEnabled = false;
  caption.clear();
  keyText.clear();
  copyIdText.clear();
  dateText.clear();
  deadlineText.clear();
  clerkText.clear();
  remarkText.clear();
  quantityText.clear();
  oldStockText.clear();
  newStockText.clear();
  signText.clear();
  copyIdState = dateState = deadlineState = remarkState = quantityState = newStockState = fsDisabled;
  source = TOwnerChoice{};
  destination = TOwnerChoice{};
  destinationPickEnabled = false;
  deadlineSpinEnabled = dateSpinEnabled = quantitySpinEnabled = false;
  applyEnabled = cancelEnabled = false;
  receiptEnabled = receiptChecked = overviewEnabled = overviewChecked = false;
  sigPadEnabled = sigPadChecked = false;
  helpPage.clear();
}

// Opens the form for an action and returns true, or returns false if a handover is already open or
// a condition fails. Failures after the order was created drop it again, so that no half-filled
// order stays behind.
bool TTransferPage::prepareTransfer(int32_t action, int64_t holderId, int64_t cabinetId,
                                    const std::string &prevDateText, const std::string &prevDocNo,
                                    const std::string &copyId, int32_t maximum, const TItemList *givenKeys,
                                    const std::string &remark, const std::string &prevGuid) {
  if (isOpen()) {
    isTransferOpen(true);
    return false;
  }
  if (!handoverShell().mayBeginHandover()) return false;
  handoverShell().showOneTimeHandoverHint();
  order = std::make_unique<TTransferOrder>();
  order->prevDateText = prevDateText;
  order->prevDocNo = prevDocNo;
  order->prevGuid = prevGuid;
  keys.clear();
  // Keys handed in win; the record currently shown is used only when no list was given at all, not
  // when the list is empty.
  if (givenKeys) keys.addList(givenKeys);
  else if (const int64_t shown = handoverShell().currentRecordIdOfClass(4)) keys.add(shown);
  if (keys.count() > 0 && userAuth && userAuth->isForbiddenForItems(rightOfTransferAction(action), &keys)) {
    order.reset();
    return false;
  }
  if (holderId == 0) holderId = handoverShell().currentRecordIdOfClass(classPerson);
  if (keys.count() == 0) {
    order.reset();
    if (askYes(transferPhrase(2))) handoverShell().showKeysPage(true);
    return false;
  }
  if (handoverShell().keysPageEditing()) {
    order.reset();
    handoverShell().showKeysPage(false);
    error(UnitVT100::phraseText(100));
    return false;
  }
  // The maximum is both limit and proposal: 3 gives at most 3 with 3 proposed, while 0 gives at
  // most 999 with 1 proposed.
  order->maximum = maximum > 0 ? maximum : 999;
  defaultQuantity = maximum > 0 ? maximum : 1;
  const bool holderIsBunch = holderId != 0 && DB && DB->getRecordClass(holderId) == classBunch;
  THolderRef from, to;
  // The sign tells how the quantity acts on the stock. A loss also has -1, but neither of its
  // sides is storage, so the stock calculation leaves the count alone.
  int32_t sign = 1;
  switch (action) {
    case 1: from = {owManu, 0}; to = {owStandardStorage, cabinetId}; break;
    case 2:
      from = {owStandardStorage, cabinetId};
      to = {holderIsBunch ? owBunch : owAPerson, holderId};
      sign = -1;
      break;
    case 3: from = {holderIsBunch ? owBunch : owAPerson, holderId}; to = {owStandardStorage, cabinetId}; break;
    case 4: from = {owStandardStorage, cabinetId}; to = {owDamaged, 0}; sign = -1; break;
    // The lost side keeps the id of the person who lost the key; finding it again (action 6)
    // starts from that same pair of kind and id.
    case 5: from = {owAPerson, holderId}; to = {owLost, holderId}; sign = -1; break;
    case 6: from = {owLost, holderId}; to = {owStandardStorage, cabinetId}; break;
    default:
      order.reset();
      return false;
  }
  order->action = action;
  order->source = from;
  order->destination = to;
  order->sign = sign;
  order->cabinetId = cabinetId;
  caption = " " + transferKindNames[action] + " ";
  sigPadVisible = false;
  // The signature pad is on unless the setting says "0" (the settings
  // dialog writes '' for on) or the settings dialog switched it off in this
  // run (which stores no value while nobody is logged in by name).
  std::string sigPad;
  if (action == 2 && DB) DB->getUserIniValue(sigPad, "SigPad");
  const bool withSigPad = action == 2 && DB && sigPad != "0" && signaturePadEnabled;
  if (withSigPad) sigPadVisible = true;
  signText = sign > 0 ? "+" : "-";
  fillOwnerChoice(source, singleKey(), from);
  fillOwnerChoice(destination, singleKey(), to);
  if (action == 2) {
    // Checked before the form opens, so that an impossible issue is refused at once. apply checks
    // again, because another person may be chosen in the meantime.
    const int64_t conflict = findDoubleLockConflict(&keys, to.id);
    if (conflict != 0) {
      handoverShell().showTransferBlockedReasons(conflict);
      order.reset();
      resetTransferPage();
      return false;
    }
  }
  // Must run after both choices are filled, since it judges their selection, and before the branch
  // for several keys, which switches the quantity off again.
  openEditors();
  std::string text;
  if (keys.count() == 1) {
    DB->getDescription(keyText, keys.get(0), false, 40);
    DB->getValue(oldStockText, keys.get(0), "cnt");
  } else {
    // Several keys go one copy each.
    keyText = std::to_string(keys.count()) + " " + termKeys().text;
    defaultQuantity = 1;
    quantityState = fsDisabled;
    quantitySpinEnabled = false;
    oldStockText.clear();
  }
  copyIdText = copyId;
  remarkText = remark;
  quantityText = std::to_string(defaultQuantity);
  order->clerkId = currentUserId;
  clerkText.clear();
  if (currentUserId != 0) DB->getName(clerkText, currentUserId);
  // The word for "now" is only a placeholder: apply replaces it with the clock at the moment of
  // execution, not the time the form was opened.
  dateText = transferPhrase(12);
  const bool bunchSide = from.kind == owBunch || to.kind == owBunch;
  // A receipt covers exactly one key and no bunch. The overview has no such limit on the number of
  // keys.
  receiptEnabled = action >= 2 && action <= 5 && !bunchSide && keys.count() == 1;
  receiptChecked = receiptEnabled && rememberedReceiptChoice;
  overviewEnabled = action == 2 || action == 3 || action == 5;
  // When three keys are issued the receipt box is disabled, so a remembered wish for a receipt
  // ticks the overview instead.
  overviewChecked = overviewEnabled && (rememberedOverviewChoice || (keys.count() > 1 && rememberedReceiptChoice));
  // The pad takes the place of the receipt boxes only where a pad program
  // is there to sign; without one its box starts unticked and the receipt
  // boxes keep their remembered state.
  if (withSigPad) {
    sigPadEnabled = true;
    sigPadChecked = receiptServices && receiptServices->signaturePadInstalled();
    if (sigPadChecked) receiptChecked = overviewChecked = false;
  } else {
    sigPadChecked = false;
  }
  // Needs the old stock, the quantity and the sign, so it comes after all three are set.
  updateNewStock();
  focusCopyId = copyIdState == fsEditable;
  helpPage = std::string("transfer/") + helpPageOf(action);
  handoverShell().showTransferPage();
  uiHooks().processMessages();
  applyEnabled = true;
  return true;
}

// Sets the field states from the action. Only an issue and a defect take copies out of storage, so
// only there can the copy id and the source be edited.
void TTransferPage::openEditors() {
  inputEnabled = true;
  const int32_t a = order->action;
  const bool fromStock = a == 2 || a == 4;
  copyIdState = fromStock ? fsEditable : fsReadOnly;
  source.enabled = fromStock;
  source.state = fromStock ? fsEditable : fsReadOnly;
  destination.enabled = true;
  destination.state = fsEditable;
  dateState = fsEditable;
  remarkState = fsEditable;
  quantityState = fsEditable;
  newStockState = fsReadOnly;
  destinationPickEnabled = order->destination.kind == owAPerson;
  // The missing person is marked from the start; choosing one lifts the mark in
  // destinationSelected or takeOverPickedPerson.
  if (destinationPickEnabled && destination.selectedId() == 0) destination.state = fsInvalid;
  // Storage with cabinets is marked while "-" is selected. A key without cabinets has a single
  // entry and is not marked.
  if (isStorage(order->destination) && order->destination.id == 0 && destination.entries.size() > 1 &&
      destination.selectedId() == 0)
    destination.state = fsInvalid;
  const bool withDeadline = a == 2 || a == 5;
  deadlineState = withDeadline ? fsEditable : fsDisabled;
  deadlineSpinEnabled = withDeadline;
  dateSpinEnabled = true;
  quantitySpinEnabled = true;
  cancelEnabled = applyEnabled = true;
}

// Rebuilds the person list and keeps the selection. The chosen person is passed as the side, so
// that he stays listed even if he is hidden from the user.
void TTransferPage::refreshPersonChoice() {
  if (!isOpen() || !destination.enabled || order->destination.kind != owAPerson) return;
  const int64_t chosen = destination.selectedId();
  fillOwnerChoice(destination, singleKey(), THolderRef{owAPerson, chosen});
}

// Returns true if one of the keys is no longer active; the whole handover is then closed, not just
// that key dropped.
bool TTransferPage::closeIfKeyDeleted() {
  if (!isOpen() || !DB) return false;
  for (int64_t key : keys)
    if (!DB->isActive(key)) {
      resetTransferPage();
      return true;
    }
  return false;
}

void TTransferPage::takeOverPickedPerson(int64_t person) {
  if (!isOpen() || person == 0 || order->destination.kind != owAPerson) return;
  order->destination.id = person;
  destination.selectId(person);
  // The picked person may be missing from the list filled earlier, so it is rebuilt once and
  // searched again.
  if (destination.selected < 0) {
    refreshPersonChoice();
    destination.selectId(person);
  }
  if (destination.state == fsInvalid && destination.selected >= 0) destination.state = fsEditable;
}

void TTransferPage::takeOverPickedUser(int64_t user) {
  // Only a user record can become the clerk; any other record is ignored and the earlier clerk
  // stays.
  if (!isOpen() || user == 0 || !DB || DB->getRecordClass(user) != classUser) return;
  order->clerkId = user;
  DB->getName(clerkText, user);
}

void TTransferPage::explainHoldingAction(int32_t action) {
  helpPage = std::string("transfer/") + helpPageOf(action);
  std::string text = ownPhrases().getText1(4, transferKindNames[action]);
  replaceLineBreakMarks(text, "\r");
  uiHooks().showMessage(TMsgKind::Information, "", text);
}

// ---- field handlers ----

void TTransferPage::dateChanged(const std::string &text) {
  // The text is stored in every case, but it is judged only while the field is open for input.
  // Otherwise the state of a locked field would turn editable.
  dateText = text;
  if (dateState == fsDisabled || dateState == fsReadOnly || !inputEnabled) return;
  const std::string t = trimStr(text);
  TPackedDate date = 0;
  std::string dateTime;
  const bool valid = t.empty() || lower(t) == lower(transferPhrase(12)) || parseHandoverDateTime(t, date, dateTime);
  dateState = valid ? fsEditable : fsInvalid;
}

// Tidies the text on leaving the field and sends it through dateChanged, so that the state belongs
// to the new text.
void TTransferPage::dateExit() {
  std::string out;
  normalizeDateTimeText(out, trimStr(dateText));
  dateChanged(out);
}

void TTransferPage::dateUpDown(bool up) {
  const std::string t = trimStr(dateText);
  // Only the part before the first blank is read, so a step drops a typed time. If no date can be
  // read the first step gives today, and only the next one moves by a day.
  TPackedDate date = strToPackedDate(t.substr(0, t.find(' ')), true, false);
  if (date == 0) date = getTodayPacked();
  else date = up ? nextDayPacked(date) : prevDayPacked(date);
  dateChanged(displayDate(date));
}

void TTransferPage::deadlineChanged(const std::string &text) {
  deadlineText = text;
  if (deadlineState == fsDisabled || deadlineState == fsReadOnly || !inputEnabled) return;
  const std::string t = trimStr(text);
  // An empty deadline is valid and means there is none.
  deadlineState = t.empty() || strToPackedDate(t, true, false) != 0 ? fsEditable : fsInvalid;
}

void TTransferPage::deadlineExit() {
  std::string out;
  normalizeDateTimeText(out, trimStr(deadlineText));
  // A date of ten characters, a blank and hh:mm make 16 characters; a deadline has no time, so the
  // first ten are kept.
  if (out.size() == 16) out = out.substr(0, 10);
  deadlineChanged(out);
}

void TTransferPage::deadlineUpDown(bool up) {
  const std::string t = trimStr(deadlineText);
  TPackedDate date = strToPackedDate(t.substr(0, t.find(' ')), true, false);
  // Unlike the handover date, an empty deadline steps from today at once: up gives tomorrow, down
  // gives yesterday.
  if (date == 0) date = getTodayPacked();
  deadlineChanged(displayDate(up ? nextDayPacked(date) : prevDayPacked(date)));
}

void TTransferPage::quantityChanged(const std::string &text) {
  quantityText = text;
  if (quantityState == fsDisabled || !inputEnabled || !order) return;
  int64_t q = numberOf(text);
  // The corrected number is written back into the field. With a maximum of 999, "0" or text
  // without a number becomes 1 and "1500" becomes 999.
  if (order->maximum > 0) {
    if (q < 1) q = 1;
    if (q > order->maximum) q = order->maximum;
    quantityText = std::to_string(q);
  }
  updateNewStock();
}

void TTransferPage::quantityUpDown(bool up) {
  if (!order || quantityState == fsDisabled) return;
  int64_t q = numberOf(quantityText) + (up ? 1 : -1);
  if (q < 1) q = 1;
  if (q > order->maximum) q = order->maximum;
  quantityText = std::to_string(q);
  updateNewStock();
}

// Shows the stock after the handover. With 5 in stock an issue of 2 shows 3, while an issue of 6
// shows -1 and marks the field; apply then asks instead of refusing. Without storage on either
// side the old stock is shown unchanged.
void TTransferPage::updateNewStock() {
  if (!order) return;
  if (isStorage(order->source) || isStorage(order->destination)) {
    // Several keys have no common stock to show. Only the state is set, tested with one copy each
    // because that is what apply hands over.
    if (keys.count() != 1) {
      newStockText.clear();
      newStockState = anyKeyBelowZero(1) ? fsInvalid : fsReadOnly;
      return;
    }
    const int64_t n = numberOf(oldStockText) + numberOf(quantityText) * order->sign;
    newStockText = std::to_string(n);
    newStockState = n < 0 ? fsInvalid : fsReadOnly;
  } else {
    newStockText = oldStockText;
    newStockState = fsReadOnly;
  }
}

bool TTransferPage::anyKeyBelowZero(int32_t quantity) const {
  // Only copies taken out of a cabinet lower the stock: a loss moves a copy
  // from the person to the lost pile and leaves the stock as it is.
  if (!order || order->sign >= 0 || !isStorage(order->source) || !DB) return false;
  std::string cnt, total;
  for (int64_t key : keys) {
    DB->getValue(cnt, key, "cnt");
    DB->getValue(total, key, "total");
    // A key with neither a count nor a total is left out of the test, so it raises no question
    // about negative stock.
    if (cnt.empty() && total.empty()) continue;
    if (storedCount(cnt) - quantity < 0) return true;
  }
  return false;
}

void TTransferPage::destinationSelected(int32_t index) {
  destination.selected = index;
  if (destination.state == fsInvalid && destination.selected >= 0) destination.state = fsEditable;
}

bool TTransferPage::cancel() {
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", transferPhrase(11), {mrYes, mrNo}, mrNo) != mrYes)
    return false;
  resetTransferPage();
  return true;
}

// ---- Ausführen ----

bool TTransferPage::apply() {
  // Carries out the handover and returns true once the orders have run. After a failed check or a
  // declined question the form stays open for correction; a deleted key closes it. The order of
  // the steps matters: reload first, then check, ask, and run last.
  if (handoverShell().warnIfBusy() || !isOpen() || keys.count() == 0) return false;
  // This reference stays usable if the reload below closes the form, because the reset keeps the
  // order object.
  TTransferOrder &o = *order;
  const int64_t firstKey = o.keyId != 0 ? o.keyId : keys.get(0);
  // The right of the action, again now: the user may have changed meanwhile.
  if (userAuth && userAuth->isForbiddenForItems(rightOfTransferAction(o.action), &keys)) return false;
  const std::string copyId = trimStr(copyIdText);
  const std::string remark = trimStr(remarkText);
  if (!checkTransferNameText(copyId, "Kennung") || !checkTransferNameText(remark, "Bemerkung")) return false;
  handoverShell().reloadDBAndRefreshIfChanged();
  // A key deleted meanwhile (here or at another workstation) ends the
  // handover with a word why; the refresh of the reload may have closed it
  // already.
  for (int64_t key : keys)
    if (refuseDeletedRecord(*DB, key)) {
      resetTransferPage();
      return false;
    }
  if (!isOpen()) return false;
  // Until here the order holds the ids from the opening or from a picked person; what is selected
  // in the lists now replaces them.
  o.source.id = source.selectedId();
  o.destination.id = destination.selectedId();
  int64_t cabinet = o.cabinetId;
  // A cabinet selected on the storage side replaces the one given at the opening. If the selected
  // id is no cabinet, the earlier value stays.
  if (isStorage(o.source) && DB->getRecordClass(o.source.id) == classCabinet) cabinet = o.source.id;
  if (isStorage(o.destination) && DB->getRecordClass(o.destination.id) == classCabinet) cabinet = o.destination.id;
  o.cabinetId = cabinet;
  if (cabinet != 0 && (o.action == 2 || o.action == 3) && userAuth &&
      !userAuth->isAllowedForCabinet(rightOfTransferAction(o.action), cabinet)) {
    error(getPhraseByIDCR(240));
    return false;
  }
  // The key has cabinets but none was chosen. Only Ignore goes on without one; OK, the preselected
  // answer, returns to the form.
  if (cabinet == 0 && (o.action == 2 || o.action == 3) && DB->hasLinks(firstKey, classCabinet) &&
      uiHooks().askQuestion(TMsgKind::Error, "", getPhraseByIDCR(34), {mrOk, mrIgnore}, mrOk) != mrIgnore)
    return false;
  if (o.destination.kind == owAPerson) {
    if (o.destination.id == 0) {
      error(transferPhrase(5));
      return false;
    }
    if (!DB->isActive(o.destination.id)) {
      error(getPhraseByIDCR(49));
      return false;
    }
  }
  if (o.action == 2) {
    // The conflict is looked for in both directions, first from the keys and then from the person,
    // and the first one found blocks the issue.
    int64_t conflict = findDoubleLockConflict(&keys, o.destination.id);
    if (conflict == 0) conflict = findDoubleLockConflictForPerson(o.destination.id, &keys);
    if (conflict != 0) {
      handoverShell().showTransferBlockedReasons(conflict);
      return false;
    }
    if (isCopyIdHeld(firstKey, copyId) &&
        !askYes(getPhraseByIDCR(246) + "\r" + getPhraseByIDCR(245)))
      return false;
  }
  const std::string dateInput = trimStr(dateText);
  if (lower(dateInput) == lower(transferPhrase(12))) {
    // One reading of the clock: the date and the time must be of the same
    // day, also a moment before midnight.
    const TDateTime now = sysNow();
    o.issueDate = dateTimeToPacked(now);
    o.dateTimeText = journalTimeStampOf(now);
  } else if (!parseHandoverDateTime(dateInput, o.issueDate, o.dateTimeText)) {
    // 0 marks an unreadable date and leads to the error message below.
    o.issueDate = 0;
  }
  o.deadline = strToPackedDate(trimStr(deadlineText), true, false);
  int64_t quantity = numberOf(quantityText);
  if (keys.count() > 1) quantity = 1;
  // Limited to 0 to 999999 before the cast, so that a long number can't overflow the 32-bit field.
  o.quantity = static_cast<int32_t>(quantity < 0 ? 0 : quantity > 999999 ? 999999 : quantity);
  o.remark = remark;
  o.copyId = copyId;
  if (o.issueDate == 0 || dateState == fsInvalid || deadlineState == fsInvalid) {
    error(getPhraseByIDCR(230));
    return false;
  }
  // A deadline on the day of issue passes without a question; only an earlier one asks.
  if (o.deadline > 0 && o.deadline < o.issueDate && !askYes(transferPhrase(7))) return false;
  // Every key of the handover: the quantity may take it below 0.
  if ((newStockState == fsInvalid || anyKeyBelowZero(o.quantity)) && !askYes(UnitVT100::phraseText(111)))
    return false;

  // The orders, one per key, and what the user accepted.
  TTransferOrderList orders;
  // Each key gets its own copy of the order, marked as not done and without a new guid. The order
  // of the form itself stays untouched, so the user can try again after a refusal.
  for (int64_t key : keys) {
    auto copy = std::make_unique<TTransferOrder>(o);
    copy->keyId = key;
    copy->newGuid.clear();
    copy->done = false;
    orders.add(std::move(copy));
  }
  // Carries the stock the user has agreed to into the run, which reports olStockChanged when he
  // has to be asked again.
  TOrderListRecheck recheck;
  fillAcceptedStock(&orders, recheck);
  if (o.action == 2) recheck.doubleLockHolder = o.destination.id;

  const bool receipt = receiptChecked && receiptEnabled;
  const bool overview = overviewChecked && overviewEnabled;
  // A signature asked for wants a document to sign: the receipt, or where
  // there is none for this handover, the loan overview.
  const bool padAsked = sigPadVisible && sigPadEnabled && sigPadChecked;
  // If three keys are issued with the pad ticked there is no receipt to sign, so the overview is
  // made even if its box is empty.
  const bool makeReceipt = receipt || (padAsked && receiptEnabled);
  const bool makeOverview = overview || (padAsked && !receiptEnabled && overviewEnabled);
  rememberedReceiptChoice = receiptChecked;
  rememberedOverviewChoice = overviewChecked;
  // Apply is locked for the run; the paths that return to the form unlock it again.
  applyEnabled = false;
  handoverShell().showWaitPanel("");
  for (int64_t key : keys) {
    handoverShell().clearJournalIfShowing(key, o.clerkId);
    handoverShell().clearJournalIfShowing(o.destination.id, o.source.id);
  }
  auto done = std::make_unique<TDoneTransfersList>();
  done->action = o.action;
  done->holderId = o.action == 2 ? o.destination.id : o.source.id;
  if (DB && currentUserId != 0) {
    // The choices are added up as 1 for the receipt, 2 for the overview and 4 for the pad: receipt
    // with pad is stored as 5.
    const int32_t receiptType = (receipt ? 1 : 0) + (overview ? 2 : 0) + (sigPadChecked ? 4 : 0);
    DB->setIniValue(currentUserId, "ReceiptType", std::to_string(receiptType));
  }
  TOrderListRun run;
  // Repeats as long as the stock has changed since it was accepted. After a Yes the fresh stock
  // becomes the accepted one, so a further change asks again.
  for (;;) {
    run = runOrderList(&orders, done.get(), &recheck, true);
    if (run.outcome != olStockChanged) break;
    // Another workstation took copies meanwhile: the fresh stock is shown
    // and the question asked again, with nothing held.
    handoverShell().hideWaitPanel();
    if (keys.count() == 1) {
      oldStockText = std::to_string(run.freshStock[keys.get(0)]);
      updateNewStock();
    }
    if (!askYes(UnitVT100::phraseText(111))) {
      applyEnabled = true;
      return false;
    }
    recheck.acceptedStock = run.freshStock;
    handoverShell().showWaitPanel("");
  }
  if (run.outcome == olRefused || run.outcome == olDoubleLock) {
    if (run.outcome == olDoubleLock) handoverShell().showTransferBlockedReasons(run.conflict);
    handoverShell().hideWaitPanel();
    applyEnabled = true;
    return false;
  }
  // Copied first, because the reset sets the action in the order to 0.
  const int32_t action = o.action;
  resetTransferPage();
  uiHooks().processMessages();
  // A keys page that is being edited is left alone.
  if (keys.count() == 1 && !handoverShell().keysPageEditing()) handoverShell().showKeyOnKeysPage(keys.get(0));
  handoverShell().refreshAfterTransfer();
  handoverShell().showPreviousPage();
  uiHooks().processMessages();
  handoverShell().refillDeadlines();
  // Must come before printReceipts, which may change the action of the list and give the list
  // away.
  if (action == 3 && done->count() > 0) copyForReturnsList(rememberedReturnsList(), done.get());
  printReceipts(done, makeReceipt, makeOverview, padAsked, firstKey);
  handoverShell().warnLowKeyStock(&keys);
  // State 2 no longer matches this test, so the warning is not repeated while the state stays
  // there.
  if (backdatedWarningState == 1) {
    uiHooks().showMessage(TMsgKind::Warning, "", getPhraseByIDCR(33));
    backdatedWarningState = 2;
  }
  handoverShell().showDemoNotice();
  handoverShell().hideWaitPanel();
  applyEnabled = false;
  return true;
}

// Makes the documents for the transfers that were done. The list is passed by reference because it
// is released to the receipt services when a document takes it over; the caller must not expect it
// to be filled afterwards.
void TTransferPage::printReceipts(std::unique_ptr<TDoneTransfersList> &done, bool receipt, bool overview,
                                  bool padAsked, int64_t firstKey) {
  // Receipts only for what was done.
  if (!done || done->count() == 0 || (!receipt && !overview)) return;
  if (!receiptServices) return reportReceiptNotMade(done);
  // A signature asked for and no pad program to take it: the document is
  // made all the same, and the person hears why it is unsigned.
  if (padAsked && !receiptServices->signaturePadInstalled())
    uiHooks().showMessage(TMsgKind::Information, "",
                          translateText("Es ist kein Programm für ein Unterschriften-Pad installiert: der Beleg wird "
                                        "ohne Unterschrift erstellt.",
                                        lngGerman)
                              .text);
  const int32_t action = done->action;
  const int64_t holder = done->holderId;
  if (receipt) {
    const TDoneTransfer *t = done->transfer(0);
    auto *entry = new TOwnerInfo();
    entry->itemId = firstKey;
    entry->holderId = holder;
    entry->ownerType = DB && DB->getRecordClass(holder) == classBunch ? owBunch : owAPerson;
    entry->transferKind = action;
    entry->cabinetId = t->cabinetId;
    entry->quantity = std::to_string(t->quantity);
    // For a return the return date is printed; where none is set, the date of the transfer.
    entry->date = packedDateToIsoStr(t->returnDate != 0 ? t->returnDate : t->date);
    entry->deadline = packedDateToIsoStr(t->deadline);
    entry->remark = t->remark;
    entry->documentNumber = t->docNo;
    entry->copyId = t->copyId;
    // The list can be given away only once. If an overview follows, the receipt gets none and the
    // list is kept for the overview.
    const bool withList = !overview;
    receiptServices->printEinzelquittung(entry, true, withList ? done.release() : nullptr, withList);
  }
  // The overview exists only for persons; for a bunch or any other holder nothing is printed here.
  if (overview && done && DB && DB->getRecordClass(holder) == classPerson) {
    // After a return the overview is the record of what came back, not
    // of what the person still holds on loan.
    if (action == 3) done->action = 8;
    receiptServices->printHandoverProtocol(holder, done.release(), true, false);
  }
}

// All callers share this one page, created on the first call, so its keys and texts last from one
// handover to the next until they are reset or replaced.
TTransferPage &transferPage() {
  static TTransferPage page;
  return page;
}

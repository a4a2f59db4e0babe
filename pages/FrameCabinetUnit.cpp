/*
 * Turns a stored cabinet record into input fields, a user check list and a key grid, and writes
 * the edited fields back. The free functions gather and sort the grid's rows; the class methods
 * move the page between viewing (editState_ 0), editing a stored cabinet (1) and entering a new
 * one (2). Data reaches the window through virtual show and read methods, and currentId_ names the
 * record that a save, a delete check or a print works on, 0 meaning none. A change of the store's
 * content generation tells the page that what it shows may be stale.
 */
#include "pages/FrameCabinetUnit.h"

#include <algorithm>

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "base/DateUnit.h"
#include "base/LngUnit.h"
#include "base/TableUnit.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/PrintSelectUnit.h"
#include "documents/PrintSettingsUnit.h"
#include "documents/VtDatasetInfoUnit.h"
#include "pages/PagePhrasesUnit.h"
#include "shell/DemoTourUnit.h"
#include "shell/UnitVT100Win.h"

namespace {

TMLStringList *phrases = nullptr;

// The numbers are the lookup keys: 1 to 4 are used by the methods below, and outside callers reach
// the table through frameCabinetPhrase, so renumbering an entry means changing its callers too.
TMLStringList &table() {
  return pagePhraseTable(
      phrases, "FrameCabinet",
      {{1, "Dieser Schlüsselschrank wurde zwischenzeitlich gelöscht#13#und kann nicht mehr bearbeitet werden."},
       {2, "Es gibt bereits einen Schlüsselschrank mit diesem Namen."},
       {3, "Es kann kein neuer Schlüsselschrank angelegt werden."},
       {4, "Dieser Schrank ist noch mit Schlüsseln verknüpft."},
       {5, "Anzahl aktuell / max."},
       {6, "Schlüsselschränke"},
       {7, "Schlüssel in diesem Schrank"},
       {8, "Benutzer mit Zugriffserlaubnis"},
       {9, "Schrank:"},
       {10, " Fächer-Anz."},
       {11, "Spalten:"},
       {12, "Reihen:"},
       {13, "Bemerkung:"}});
}

std::string phrase(int32_t n) { return phraseOf(table(), n); }
void showBox(TMsgKind kind, const std::string &text) { uiHooks().showMessage(kind, "", text); }

// Cabinet 0 skips the link query, so the list comes back with no user ticked, which is the
// starting point for a new cabinet.
TListEntries usersOfCabinet(int64_t cabinet) {
  TItemList ticked;
  if (cabinet) DB->getLinkedIds(cabinet, 1, &ticked);
  return buildLinkCheckList(1, &ticked, "", true, 0, 0, 0, nullptr);
}

}  // namespace

std::string frameCabinetPhrase(int32_t number) { return phrase(number); }

void cabinetKeySource(int64_t cabinet, TItemList &ids) {
  // Cleared before the early return, so a missing store or cabinet 0 yields an empty list and not
  // the caller's old ids.
  ids.clear();
  if (!DB || cabinet == 0) return;
  DB->getLinkedIds(cabinet, 4, &ids);
  TItemList bunches;
  DB->getLinkedIds(cabinet, 14, &bunches);
  ids.addList(&bunches);
}

// Counts stored on the link win over the key's own. With "ct" = 3 and "tl" = 5 the cell is a tab,
// then "3 /   5 "; with "tl" = 12 it is "3 / 12 ". If just one of the two is on the link, the
// other becomes "?" and the key's own counts are not consulted.
std::string cabinetCountCell(int64_t key, int64_t cabinet) {
  std::string current, maximum;
  DB->getLinkValue(current, key, cabinet, "ct");
  DB->getLinkValue(maximum, key, cabinet, "tl");
  // The key's own counts stand for this cabinet only when it lies in no
  // other; a key listed here without lying in it (the original of a copy
  // that does) has none here.
  if (current.empty() && maximum.empty() && DB->countLinks(key, 8) == 1 && DB->getFirstLinkedId(key, 8) == cabinet) {
    DB->getValue(current, key, "cnt");
    DB->getValue(maximum, key, "total");
  }
  if (current.empty() && maximum.empty()) return std::string();
  if (current.empty()) current = "?";
  if (maximum.empty()) maximum = "?";
  // The "?" set above is one character long as well, so it gets the same two blanks as a one-digit
  // maximum.
  if (maximum.size() == 1) maximum = "  " + maximum;
  return "\t" + current + " / " + maximum + " ";
}

std::vector<TCabinetKeyRow> cabinetKeyRows(int64_t cabinet, const TListEntries &names) {
  std::vector<TCabinetKeyRow> rows;
  for (const TListEntry &entry : names) {
    TCabinetKeyRow row;
    row.id = entry.id;
    std::string hooks;
    hookNumbersInCabinet(hooks, entry.id, cabinet);
    row.hooks = " " + hooks;
    row.name = " " + entry.text;
    row.count = cabinetCountCell(entry.id, cabinet);
    rows.push_back(row);
  }
  // The stable sort keeps rows with equal hook numbers, and those without hooks, in the order in
  // which the names were passed in.
  std::stable_sort(rows.begin(), rows.end(), [](const TCabinetKeyRow &a, const TCabinetKeyRow &b) {
    // Trimming is needed because hooks starts with a blank; without it a row with no hooks would
    // never count as empty.
    const std::string ka = trimStr(a.hooks), kb = trimStr(b.hooks);
    // When just one side is empty, a comes first exactly if b is the empty one, which moves rows
    // without hooks to the end.
    if (ka.empty() != kb.empty()) return kb.empty();
    // Padding the digit runs makes the text comparison follow the numbers, so hook 2 sorts before
    // hook 10.
    return padDigitRuns(upperStr(ka)) < padDigitRuns(upperStr(kb));
  });
  return rows;
}

// The link to the cabinet is tested before "saco", so a linked user sees the keys even with "saco"
// set. An unlinked user is turned down by whatever non-empty text "saco" holds.
bool mayShowCabinetKeys(int64_t cabinet) {
  if (!loggedIn || currentUserId == 0) return true;
  if (DB->isLinked(cabinet, 1, currentUserId)) return true;
  std::string saco;
  DB->getValue(saco, currentUserId, "saco");
  return saco.empty();
}

TFrameCabinetCore::TFrameCabinetCore() : TFrameMotherCore(8, rightChangeBuildings) {}

void TFrameCabinetCore::enterEditMode() {
  setViewEditable(true);
  const bool mayLinkUsers = userAuth->values[rightManageUsers] == rightYes;
  // The entries on show are reused so that their ticks survive the switch to editing. An empty
  // list, as clearEditor leaves it, is replaced by the users with none ticked.
  TListEntries users = usersEntries();
  if (users.empty()) users = usersOfCabinet(0);
  showUsers(users, mayLinkUsers);
  editState_ = 1;
}

void TFrameCabinetCore::clearEditor() {
  currentId_ = 0;
  editLockCount_ = 0;
  showInput(TCabinetInput());
  showUsers({}, false);
  leaveEditMode();
  showCabinetKeys(0);
}

void TFrameCabinetCore::showItem(int64_t id) {
  std::string name;
  if (DB && id != 0) DB->getValue(name, id, "n");
  // The name doubles as the existence test: without one the method returns before touching
  // currentId_, and the page keeps showing what it had.
  if (name.empty()) return;
  if (view) view->selectIdInView(id);
  currentId_ = id;
  leaveEditMode();
  TCabinetInput input;
  input.name = name;
  DB->getValue(input.panels, id, "pan");
  DB->getValue(input.columns, id, "col");
  DB->getValue(input.rows, id, "row");
  DB->getValue(input.remark, id, "r");
  showInput(input);
  showUsers(usersOfCabinet(id), false);
  // A user without permission still gets the cabinet's fields; passing 0 clears just the key grid.
  showCabinetKeys(mayShowCabinetKeys(id) ? id : 0);
  shownGeneration_ = DB->contentGeneration;
}

void TFrameCabinetCore::reshowIfStoreChanged() {
  if (!DB || !DB->isOpen || editState_ != 0 || DB->contentGeneration == shownGeneration_) return;
  refreshList();
  // Noted here as well as in showItem, so that the next call does not refresh again even if the
  // refresh did not show a cabinet.
  shownGeneration_ = DB->contentGeneration;
}

bool TFrameCabinetCore::startEditing() {
  if (!startEditingStandard(phrase(1))) return false;
  focusName();
  return true;
}

// Looks at linked keys (4) and key bunches (14). A link to a record that is no longer active does
// not block the deletion; an empty result means there is no objection.
std::string TFrameCabinetCore::deleteRefusal() {
  for (uint8_t kind : {uint8_t(4), uint8_t(14)}) {
    TItemList linked;
    DB->getLinkedIds(currentId_, kind, &linked);
    for (int64_t id : linked)
      if (DB->isActive(id)) return phrase(4);
  }
  return std::string();
}

void TFrameCabinetCore::NewBtnClick() {
  if (warnIfBusy() || userAuth->isForbidden(rightIndex) || !mayBeginRecordInput(0)) return;
  clearEditor();
  if (view) view->selectIdInView(0);
  reloadDBAndRefreshIfChanged();
  enterEditMode();
  // Must follow enterEditMode, which sets the state to 1.
  editState_ = 2;
  focusName();
}

void TFrameCabinetCore::SaveBtnClick() {
  if (warnIfBusy()) return;
  const TCabinetInput input = readInput();
  const std::string name = trimStr(input.name);
  int32_t token = 0;
  bool isNew = false;
  // Nothing has been written yet when this returns false. Afterwards currentId_ is the record to
  // write to, and the token has to reach finishSave.
  if (!beginNamedSave(name, 8, [&] { return DB->findByName(name, 8, currentId_); }, phrase(2), phrase(3), token, isNew))
    return;
  DB->setValue(currentId_, "n", name);
  DB->setValue(currentId_, "pan", trimStr(input.panels));
  DB->setValue(currentId_, "col", trimStr(input.columns));
  DB->setValue(currentId_, "row", trimStr(input.rows));
  // The remark is stored as typed, while the other fields are trimmed.
  DB->setValue(currentId_, "r", input.remark);
  std::string refusal;
  // The users of a cabinet are given by whoever manages users only.
  if (userAuth->values[rightManageUsers] == rightYes) {
    TItemList users;
    syncItemListFromEntries(usersEntries(), &users);
    DB->setLinks(refusal, currentId_, 8, 1, &users, false);
  }
  finishSave(token);
  // The refusal text is kept until finishSave has run, so the message about the user links does
  // not interrupt the save of the fields.
  if (!refusal.empty()) showEditRefusedMsg(refusal, true);
}

TFrameCabinetCore::~TFrameCabinetCore() = default;

bool TFrameCabinetCore::doPrintItem(bool exportFlag) {
  if (userAuth->isForbidden(rightPrintAndExport)) return false;
  if (!DB) {
    showBox(TMsgKind::Error, UnitVT100::phraseText(152));
    return false;
  }
  if (currentId_ == 0) {
    uiHooks().showMessage(TMsgKind::Information, "", getPhraseByIDCR(34));
    return false;
  }
  // The print holds its own order until its after-PDF window is gone: a
  // print started again while that window is still open replaces the
  // page's last order, never the document the window deletes or keeps.
  const std::shared_ptr<TPrintOrder> held = std::make_shared<TPrintOrder>();
  printOrder_ = held;
  TPrintOrder &order = *held;
  order.guid = newGuid();
  order.dsKind = 70;
  order.transType = ttList;
  // The handler captures this page, so the order must not call it after the page is destroyed.
  order.printHandler = [this](TPrintOrder *o) { return printCabinetKeys(o); };
  order.getValuesSampler()->mainItem = currentId_;
  auto frame = createPrintSelectWindow(&order, false);
  if (!frame) return false;
  frame->clearWhatOptions();
  frame->addWhatOption(UnitVT100::phraseText(60), 0, true, false, true);
  frame->fieldsVisible = false;
  if (exportFlag) {
    frame->excelChecked = true;
    frame->pdfChecked = false;
  }
  frame->fillTemplateCombo(lastTemplate_);
  frame->finishLayout();
  // Cancelling leaves before the handler runs, so lastTemplate_ keeps the template of the previous
  // print.
  if (runPrintSelectWindow(*frame) != mrOk) return false;
  if (order.printHandler(&order) != rOk) {
    TStatusMsgList::addStatus(globalStatusList, 0, rErr, "", "Err #54i", "");
    return false;
  }
  showAfterPdfFrame(&order);
  return true;
}

TStandardResult TFrameCabinetCore::printCabinetKeys(TPrintOrder *order) {
  TValuesSampler *sampler = order->getValuesSampler();
  sampler->title = UnitVT100::phraseText(60) + " " + formatPackedDate(getTodayPacked());
  // Remembered before the output starts, so a print that fails still preselects its template next
  // time.
  lastTemplate_ = order->templ.ds.id;
  showPrintOrExportWait(!order->exportFile.empty());
  std::string name;
  if (DB) DB->getValue(name, currentId_, "n");
  // The first of the order's texts names what is printed.
  sampler->values.Clear();
  sampler->values.Add(name.empty() ? UnitVT100::phraseText(60) : name);
  std::unique_ptr<TTable> table = keyGridTable();
  // A null table counts as a failure and is never dereferenced. The wait panel is taken down on
  // both outcomes, and before the error message appears.
  const bool ok = table && outputTableForPrintOrder(table.get(), order, true);
  hideMainWaitPanel();
  if (!ok) {
    showPrintError();
    return rErr;
  }
  return rOk;
}

/*
 * Keeps the list of one key's numbered copies and carries out what the user does with a row. fill
 * loads and sorts the list, and the row methods then address it by index. choose moves one line
 * out of the list for the caller, who can pass it to startStampedKeyAction to begin the handover.
 * deleteCopy and saveEditor change the store and then fill again, so indexes and line pointers
 * obtained before them must not be used afterwards.
 */
#include "handover/StampedKeysFrameUnit.h"

#include <charconv>

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/HandoverShellUnit.h"

namespace {

// A copy without a holding counts as owUnknown and so reaches the default branch of
// stampedMenuState, which offers issue and defect.
OwnerType holderKind(const TUniquePieces_LineInfo *line) {
  return line && line->holderInfo ? line->holderInfo->ownerType : owUnknown;
}

bool digitsOnly(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// "001-010" gives first 1, last 10 and width 3. The limit of 15 digits keeps both numbers within
// int64_t. The difference may be 100, so "1-101" passes and stands for 101 engravings. The outputs
// count only when the result is true: "10-5" is refused with first and last already set.
bool parseEngravingRange(const std::string &text, int64_t &first, int64_t &last, int32_t &width) {
  first = last = 0;
  width = 0;
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos || text.find('-', dash + 1) != std::string::npos) return false;
  const std::string a = text.substr(0, dash), b = text.substr(dash + 1);
  if (!digitsOnly(a) || !digitsOnly(b) || a.size() > 15 || b.size() > 15) return false;
  std::from_chars(a.data(), a.data() + a.size(), first);
  std::from_chars(b.data(), b.data() + b.size(), last);
  width = static_cast<int32_t>(a.size());
  return first >= 1 && first < last && last - first <= 100;
}

// With width 3, 7 becomes "007", while 1000 stays "1000" because nothing is cut off.
std::string rangeEngraving(int64_t number, int32_t width) {
  std::string text = std::to_string(number);
  if (static_cast<int32_t>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

TStampedMenuState stampedMenuState(const TUniquePieces_LineInfo *line) {
  TStampedMenuState s;
  if (!line) return s;
  switch (holderKind(line)) {
    case owAPerson: s.ret = s.lost = s.showPerson = true; break;
    case owBunch: s.ret = true; break;
    case owLost: s.found = s.showPerson = true; break;
    case owDamaged: s.notDefect = true; break;
    default: s.issue = s.defect = true; break;
  }
  s.editDepot = !line->engraving.empty();
  s.remove = line->holderInfo == nullptr;
  return s;
}

// choose asks this before it touches the list, so a code that does not fit the copy's holding
// leaves the line where it is.
bool stampedActionApplies(int32_t code, const TUniquePieces_LineInfo *line) {
  if (!line) return false;
  switch (code) {
    case 2: return true;
    case 3: return line->holderInfo != nullptr;
    case 5: return holderKind(line) == owAPerson;
    case 6: return holderKind(line) == owLost;
    case 4: return line->holderInfo == nullptr;
    case 7: return holderKind(line) == owDamaged;
    case 12: return line->holderInfo != nullptr;
    default: return false;
  }
}

// ---- the frame's logic ----

void TStampedKeys::fill(int64_t key) {
  if (key != 0) keyId = key;
  // The cached hooks belong to the key shown before, or to its state before a save, so they must
  // go together with the old list.
  keyHooks_.clear();
  pieces = std::make_unique<TUniquePiecesList>();
  pieces->loadForKey(keyId);
  pieces->sortByEngraving();
}

// Without a line or a store the six texts stay empty; a copy nobody holds gets a single blank in
// the last three columns.
std::array<std::string, 6> TStampedKeys::rowTexts(int32_t index) const {
  std::array<std::string, 6> texts;
  TUniquePieces_LineInfo *l = line(index);
  if (!l || !DB) return texts;
  int64_t cabinet = 0;
  std::string hook, cabinetName;
  copyHook(l, cabinet, hook);
  if (cabinet != 0) DB->getName(cabinetName, cabinet);
  texts[0] = " " + l->engraving;
  texts[1] = " " + cabinetName;
  texts[2] = " " + hook;
  if (l->holderInfo) {
    std::string holder;
    ownerRefToText(holder, l->holderInfo->holder());
    texts[3] = " " + isoDateTextToLocal(l->holderInfo->date);
    texts[4] = " " + l->holderInfo->documentNumber;
    texts[5] = " " + holder;
  } else {
    texts[3] = texts[4] = texts[5] = " ";
  }
  return texts;
}

// Needs DB to be set, which rowTexts checks first. The copy's own hook wins; otherwise the record
// named in its "prt" field is asked, or the line's key when there is no piece record.
void TStampedKeys::copyHook(const TUniquePieces_LineInfo *l, int64_t &cabinet, std::string &hook) const {
  cabinet = 0;
  hook.clear();
  int64_t parent = l->keyId;
  if (l->pieceId != 0) {
    getPieceHook(l->pieceId, cabinet, hook);
    if (!hook.empty()) return;
    std::string prt;
    DB->getValue(prt, l->pieceId, "prt");
    parent = storedCount(prt);
  }
  // The cache holds answers for keyId only, so another parent is read directly.
  if (parent != keyId) {
    getKeyHook(parent, cabinet, hook);
    return;
  }
  // The lookup goes by the cabinet the copy brought along, and the entry stores the cabinet and
  // hook as getKeyHook left them. Copies with the same starting cabinet share one read.
  auto it = keyHooks_.find(cabinet);
  if (it == keyHooks_.end()) {
    int64_t c = cabinet;
    std::string h;
    getKeyHook(parent, c, h);
    it = keyHooks_.emplace(cabinet, std::make_pair(c, h)).first;
  }
  cabinet = it->second.first;
  hook = it->second.second;
}

std::string TStampedKeys::keyNameText() const {
  std::string text;
  if (DB && keyId != 0) DB->getDescription(text, keyId, false, 40);
  return text;
}

std::string TStampedKeys::sumText() const { return getPhraseRecByID1(179, std::to_string(rowCount())).text; }

bool TStampedKeys::choose(int32_t code, int32_t index) {
  TUniquePieces_LineInfo *l = line(index);
  if (!stampedActionApplies(code, l)) return false;
  chosenAction = code;
  // The line leaves the list before chosenLine takes ownership, and reset frees a line chosen
  // earlier that nobody took.
  pieces->extract(l);
  detachLineHolderInfo(l);
  chosenLine.reset(l);
  return true;
}

// Without a userAuth no change is allowed.
bool TStampedKeys::mayChangeCopies() const {
  return userAuth && !userAuth->isForbiddenForItem(rightChangeKeys, keyId, false);
}

bool TStampedKeys::deleteCopy(int32_t index) {
  TUniquePieces_LineInfo *l = line(index);
  if (!l || !mayChangeCopies()) return false;
  // This sees only the list as loaded; a holding added since then is caught after retirePiece
  // refuses.
  if (l->holderInfo) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(290));
    return false;
  }
  const std::string engraving = l->engraving;
  if (!retirePiece(keyId, engraving)) {
    // Handed out at another workstation since the list was filled.
    if (isCopyIdHeld(keyId, trimStr(engraving))) uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(290));
    fill(0);
    return false;
  }
  fill(0);
  return true;
}

bool TStampedKeys::saveEditor(const std::string &engravingText, int64_t cabinet, const std::string &hookText,
                              const TUniquePieces_LineInfo *editedLine) {
  if (!DB || keyId == 0 || !mayChangeCopies()) return false;
  // An edited copy keeps its engraving, and engravingText is ignored; only its cabinet and hook
  // can change.
  const std::string text = editedLine ? editedLine->engraving : trimStr(engravingText);
  if (text.empty()) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(175));
    return false;
  }
  int64_t first = 0, last = 0;
  int32_t width = 0;
  bool range = false;
  // Answering no does not cancel: "001-010" is then saved as the engraving of a single copy. The
  // question comes before the lock, so other workstations are not held up while it is open.
  if (!editedLine && parseEngravingRange(text, first, last, width)) {
    const std::string question =
        getPhraseRecByID2(202, rangeEngraving(first, width), rangeEngraving(last, width)).text;
    range = uiHooks().askQuestion(TMsgKind::Confirmation, "", question, {mrYes, mrNo}, mrNo) == mrYes;
  }
  const std::string hook = trimStr(hookText);
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return false;
  }
  uiHooks().processMessages();
  // Reloading under the lock brings in what others saved before this change is made.
  DB->reloadDB();
  DB->beginUpdate();
  std::string errorText;
  if (!pieces) fill(0);
  // A copy that cannot be added ends the run, while a hook that cannot be set is only noted and
  // the next copy follows.
  auto saveOne = [&](const std::string &engraving) {
    TUniquePieces_LineInfo *l = pieces->addEngraving(engraving, true);
    if (!l || l->pieceId == 0) {
      errorText = getPhraseByIDCR(176) + " (" + engraving + ")";
      return false;
    }
    if (!setPieceHook(l->pieceId, cabinet, hook) && errorText.empty()) errorText = getPhraseByIDCR(177);
    return true;
  };
  if (range) {
    // Copies added before a failure stay: if 004 fails in 001-010, 001 to 003 are kept.
    for (int64_t n = first; n <= last; ++n)
      if (!saveOne(rangeEngraving(n, width))) break;
  } else {
    saveOne(text);
  }
  // The change block is closed while the file lock is still held.
  DB->endUpdate();
  DB->unlockDatabaseFile(token);
  fill(0);
  if (!errorText.empty()) uiHooks().showMessage(TMsgKind::Error, "", errorText);
  // True even after an error message, since the list has been refilled and the editor need not
  // stay open.
  return true;
}

// Works from the line alone, so it can run after the list is gone.
bool startStampedKeyAction(int32_t code, const TUniquePieces_LineInfo *line) {
  if (!line || line->keyId == 0) return false;
  TItemList keys;
  keys.add(line->keyId);
  const TOwnerInfo *h = line->holderInfo;
  TTransferPage &page = transferPage();
  switch (code) {
    case 2:
    case 4: {
      int64_t cabinet = 0;
      std::string hook;
      // A new issue or defect has no holding to work on, so only the engraving and the cabinet
      // found here are passed on, with holder and quantity 0.
      getLineHook(const_cast<TUniquePieces_LineInfo *>(line), true, cabinet, hook);
      return page.prepareTransfer(code, 0, cabinet, "", "", line->engraving, 0, &keys, "",
                                  "");
    }
    case 3:
    case 5:
    case 6: {
      if (!h) return false;
      // An empty, unreadable or negative quantity is passed on as 0.
      const int32_t quantity = static_cast<int32_t>(storedCount(h->quantity));
      return page.prepareTransfer(code, h->holderId, h->cabinetId, h->date, h->documentNumber, h->copyId,
                                  quantity > 0 ? quantity : 0, &keys, h->remark, h->guid);
    }
    case 7:
      return h && revokeDefect(h, "");
    case 12:
      if (!h || h->holderId == 0) return false;
      handoverShell().gotoRecord(h->holderId);
      return true;
    default:
      return false;
  }
}

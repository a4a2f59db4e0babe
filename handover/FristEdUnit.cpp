#include "handover/FristEdUnit.h"

#include <memory>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/HandoverShellUnit.h"

TFristEdDialogRunner fristEdDialogRunner;

namespace {

TMLStringList *phrases = nullptr;

std::string phrase(int32_t number) {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("FristEdUnit", 0);
    phrases->addPhrase("Dieser Schlüsselbesitz besteht nicht mehr (inzwischen zurückgegeben oder geändert).#13#"
                       "Es wurde nichts gespeichert.",
                       1);
  }
  return phrases->getLngStr(number).text;
}

std::string localDate(TPackedDate date) {
  return formatPackedDate ? formatPackedDate(date) : packedDateToIsoStr(date);
}

// The replace marker: a remark or copy id behind it replaces the stored one,
// the marker alone clears it.
const std::string kReplaceMarker = "\xC3\xBF";

}  // namespace

bool editKeyPossession(TOwnerInfo *holding) {
  if (!holding || !DB) return false;
  // Issuing (right 5) for the item, whichever page asks.
  if (userAuth && userAuth->isForbiddenForItem(5, holding->itemId, false)) return false;
  handoverShell().showOneTimeHandoverHint();
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return false;
  }
  const int64_t item = holding->itemId;
  if (!DB->lockRecordForEdit(item, true, token, false)) return false;
  DB->reloadDB();
  DB->unlockDatabaseFile(token);

  // The caller read the holding before this reload; another workstation may
  // have changed it since. The dialog shows, and books over, what stands now,
  // or its unchanged fields would undo that change.
  std::unique_ptr<TOwnersInfoList> current(getOwnersInfoList(item, 0, true));
  const TOwnerInfo *now = TOwnersInfoList::findByGuid(current.get(), holding->guid);
  const TOwnerInfo &edited = now ? *now : *holding;

  TFristEdFields fields;
  DB->getDescription(fields.keyText, item, false, 40);
  fields.copyId = edited.copyId;
  ownerRefToText(fields.holderText, edited.holder());
  fields.deadline = isoDateTextToLocal(edited.deadline);
  fields.remark = edited.remark;
  const int result = fristEdDialogRunner ? fristEdDialogRunner(edited, fields) : mrCancel;

  uiHooks().processMessages();
  // A booking of the dialog that did not reach the file was told already;
  // the store gives the lock back with the save that writes it. Otherwise
  // the store is saved and the lock given back.
  unlockAfterChange(*DB, item);
  return result == mrOk;
}

bool fristEdDeadlineAcceptable(const std::string &text) {
  const std::string t = trimStr(text);
  return t.empty() || strToPackedDate(t, true, false) != 0;
}

std::string fristEdNormalizedDeadline(const std::string &text) {
  std::string out;
  normalizeDateTimeText(out, trimStr(text));
  if (out.size() == 16) out.resize(10);
  return out;
}

std::string fristEdSteppedDeadline(const std::string &text, bool up) {
  const std::string t = trimStr(text);
  TPackedDate date = strToPackedDate(t.substr(0, t.find(' ')), true, false);
  if (date == 0) date = getTodayPacked();
  return localDate(up ? nextDayPacked(date) : prevDayPacked(date));
}

TFristEdSaveResult saveKeyPossession(const TOwnerInfo &holding, const std::string &copyIdText,
                                     const std::string &deadlineText, const std::string &remarkText) {
  const std::string deadlineTrimmed = trimStr(deadlineText);
  TPackedDate deadline = -1;
  if (!deadlineTrimmed.empty()) {
    deadline = strToPackedDate(deadlineTrimmed, true, false);
    if (deadline == 0) {
      uiHooks().showMessage(TMsgKind::Error, "", getPhraseRecByID(230).text);
      return fsStayOpen;
    }
  }
  const std::string remark = trimStr(remarkText);
  if (!handoverShell().checkNameText(remark, "Bemerkung")) return fsStayOpen;
  const std::string copyId = trimStr(copyIdText);
  if (!handoverShell().checkNameText(copyId, "Kennung")) return fsStayOpen;
  if (!DB) return fsGone;

  // Another workstation (or another window) may have returned the holding
  // while the dialog stood open: a booking by GUID would then add an empty
  // entry or change another one.
  if (!holding.guid.empty()) {
    int32_t token = 0;
    if (!lockForChange(*DB, token)) return fsStayOpen;
    DB->unlockDatabaseFile(token);
    std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(holding.itemId, 0, true));
    if (!TOwnersInfoList::findByGuid(list.get(), holding.guid)) {
      uiHooks().showMessage(TMsgKind::Warning, "", phrase(1));
      return fsGone;
    }
  }

  uiHooks().processMessages();
  std::string guid;
  const bool booked = changeHolderQuantity(
      guid, holding.itemId, true, holding.holder(), 0, strToPackedDate(holding.date, true, false), deadline,
      kReplaceMarker + remark, holding.documentNumber, copyId.empty() ? kReplaceMarker : copyId, "", "", 0,
      holding.guid);
  if (!booked) return fsStayOpen;
  if (!holding.guid.empty() && guid != holding.guid) {
    // changeHolderQuantity found no entry by GUID under its own lock.
    uiHooks().showMessage(TMsgKind::Warning, "", phrase(1));
    return fsGone;
  }
  // Booked in memory only (the store has told why): nothing is saved yet.
  if (changesWaitForSave(*DB)) return fsStayOpen;
  return fsSaved;
}

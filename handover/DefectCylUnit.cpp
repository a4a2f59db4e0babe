/*
 * Books pieces of a lock cylinder as defect or lost and takes such a booking back, both through
 * changeHolderQuantity: a positive quantity creates the holder entry, a negative one reduces it.
 * Dialog texts are first turned into a number and a packed date, where 0 stands for unusable
 * input. A booking then takes the data-folder lock, the record lock and the form number in that
 * order. A revoke first makes sure that the entry has a GUID and passes it on, so that exactly
 * this entry is reduced.
 */
#include "handover/DefectCylUnit.h"

#include <memory>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/UiHooks.h"
#include "data/HolderUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"

namespace {

// The table is built on the first call and shared by all later ones; entry 1 is the warning of
// revokeCylinderEntry.
TMLStringList &ownPhrases() {
  static TMLStringList *phrases = nullptr;
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("DefectCylUnit", 0);
    phrases->addPhrase("Dieser Eintrag ist nicht mehr vorhanden (inzwischen an einem anderen Arbeitsplatz "
                       "geändert).#13#Es wurde nichts geändert.",
                       1);
  }
  return *phrases;
}

// The trimmed text as a whole number; 0 when it is none.
int32_t quantityOf(const std::string &text) {
  int32_t n = 0;
  parseWholeNumber(trimStr(text), n);
  return n;
}

TPackedDate dialogDate(const std::string &dateText) {
  // Trimming comes first, so that the first blank found lies behind the date; whatever follows it,
  // such as a weekday, is cut off.
  std::string text = trimStr(dateText);
  const size_t blank = text.find(' ');
  if (blank != std::string::npos && blank > 0) text.resize(blank);
  const TPackedDate date = strToPackedDate(text, true, false);
  // The reader takes any day up to 31; a day the month does not have is no date.
  return packedToDateTime(date) == 0 ? 0 : date;
}

std::string displayText(TPackedDate date) {
  return formatPackedDate ? formatPackedDate(date) : packedDateToIsoStr(date);
}

}  // namespace

std::string todayDisplayText() { return displayText(getTodayPacked()); }

std::string stepDefectCylDate(const std::string &dateText, bool up) {
  TPackedDate date = dialogDate(dateText);
  // Unreadable text steps from today, so "up" then gives tomorrow.
  if (date == 0) date = getTodayPacked();
  return displayText(up ? nextDayPacked(date) : prevDayPacked(date));
}

// Action, quantity and date are checked in this order, and the first bad one ends the call with
// its message. The number is cleared at the start and again after a refused booking, so a caller
// gets one only together with dcrBooked.
TDefectCylResult bookDefectCylinder(int64_t cylinder, const TDefectCylInput &input, std::string &documentNumber) {
  documentNumber.clear();
  if (input.action != dcaDefect && input.action != dcaLoss) {
    uiHooks().showMessage(TMsgKind::Information, "", getPhraseByIDCR(232));
    return dcrNoAction;
  }
  const int32_t quantity = quantityOf(input.quantityText);
  if (quantity <= 0) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(233));
    return dcrBadQuantity;
  }
  const TPackedDate date = dialogDate(input.dateText);
  if (date == 0) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(230));
    return dcrBadDate;
  }
  if (!DB) return dcrRefused;
  // The data-folder lock and the cylinder's record lock come first: a
  // booking that another workstation's lock refuses uses up no form number.
  // The booking below takes both again within this process.
  int32_t token = 0;
  if (!lockForChangeIfReadable(*DB, token, showFileAccessBlocked)) return dcrRefused;
  if (!DB->lockRecordForEdit(cylinder, true, token, false)) return dcrRefused;  // the data-folder lock went back
  formatFormSeqNo(documentNumber, nextFormSeqNo(true));
  // Holder id 0: the pieces are booked on the defect or lost list as such, not on a person.
  const TOwnerRef holder{input.action == dcaDefect ? owDamaged : owLost, 0};
  std::string guid;
  const bool booked = changeHolderQuantity(guid, cylinder, false, holder, quantity, date, 0, trimStr(input.remark),
                                           documentNumber, "", "", "", 0, "");
  // Runs after a refused booking too, because both locks are held by now. The record is released
  // before the data folder, the reverse of taking them.
  saveAndUnlockOnceSaved(*DB, cylinder);
  DB->unlockDatabaseFile(token);
  if (!booked) documentNumber.clear();
  return booked ? dcrBooked : dcrRefused;
}

bool isRevocableCylinderEntry(const TOwnerInfo *entry) {
  return entry && (entry->ownerType == owLost || entry->ownerType == owDamaged);
}

bool revokeCylinderEntry(int64_t cylinder, const TOwnerInfo *entry) {
  if (cylinder == 0 || !isRevocableCylinderEntry(entry)) return false;
  if (userAuth->isForbidden(rightChangeBuildings)) return false;
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", UnitVT100::phraseText(146), {mrYes, mrCancel}, mrCancel) !=
      mrYes)
    return false;
  std::string guid;
  if (!ensureHandoverGuid(cylinder, entry->line, guid)) {
    // Either a lock was refused (its message is shown) or the entry is gone.
    std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(cylinder, 0, true));
    if (!TOwnersInfoList::findByLine(list.get(), entry->line))
      uiHooks().showMessage(TMsgKind::Warning, "", ownPhrases().getLngStr(1).text);
    return false;
  }
  // A negative stored quantity becomes 0, since its negation would add pieces instead of taking
  // them back. An entry of 3 is booked with -3 and so drops to 0.
  int32_t quantity = quantityOf(entry->quantity);
  if (quantity < 0) quantity = 0;
  std::string resultGuid;
  return changeHolderQuantity(resultGuid, cylinder, true, entry->holder(), -quantity, getTodayPacked(), 0, "",
                              entry->documentNumber, entry->copyId, "", "", 0, guid);
}

std::string defectCylPhrase(int32_t number) { return ownPhrases().getLngStr(number).text; }

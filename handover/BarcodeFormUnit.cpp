/*
 * Keeps the state of a barcode window and stores a record's code in field "bc". loadRecord fills
 * the state, codeChanged follows the typing and either warns or jumps to the record that has the
 * code, and saveBarcode writes under lock after repeating the duplicate check. The window itself
 * is shown through barcodeWindowRunner, which has to be installed from elsewhere.
 */
#include "handover/BarcodeFormUnit.h"

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/UiHooks.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/HandoverShellUnit.h"

TBarcodeWindowRunner barcodeWindowRunner;

namespace {

TMLStringList *phrases = nullptr;

TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("BarcodeUnit", 0);
    phrases->addPhrase("Geben Sie einen Barcode ein.", 1);
    phrases->addPhrase("Dieser Code ist noch nicht bekannt.", 2);
    phrases->addPhrase("Dieser Code wird bereits verwendet.", 3);
  }
  return *phrases;
}

// Codes are searched from this length on; shorter ones are still saved.
constexpr size_t kSearchLength = 7;

}  // namespace

namespace BarcodeFormUnit {
std::string phraseText(int32_t number) { return ownPhrases().getLngStr(number).text; }
}  // namespace BarcodeFormUnit

using BarcodeFormUnit::phraseText;

// Walks the active records and compares trimmed, upper-cased texts, so " ab12345" finds "AB12345".
// Returns the first match other than exceptId, or 0 for none, an empty code or no database.
int64_t findRecordByBarcode(const std::string &code, int64_t exceptId) {
  const std::string wanted = upperStr(trimStr(code));
  if (wanted.empty() || !DB) return 0;
  std::string value;
  for (int64_t id = DB->nextRecordId(0); id != 0; id = DB->nextRecordId(id)) {
    if (id == exceptId || !DB->isActive(id)) continue;
    DB->getValue(value, id, "bc");
    if (!value.empty() && upperStr(trimStr(value)) == wanted) return id;
  }
  return 0;
}

void TBarcodeState::loadRecord(int64_t id, bool canEdit) {
  // While this is set codeChanged returns at once, so text changes delivered by processMessages
  // below are not taken for typing.
  loading = true;
  recordId = id;
  editable = canEdit && id != 0;
  status.clear();
  objText.clear();
  code.clear();
  if (id != 0 && DB) {
    DB->getDisplayText(objText, id);
    DB->getValue(code, id, "bc");
  }
  // An existing code is protected from typing until editClicked releases it; an empty one can be
  // entered directly.
  codeReadOnly = !code.empty();
  gotoEnabled = editEnabled = id != 0;
  saveEnabled = id != 0 && editable;
  focusGoto = !code.empty();
  uiHooks().processMessages();
  loading = false;
}

void TBarcodeState::codeChanged(const std::string &text) {
  if (loading) return;
  code = text;
  const std::string trimmed = trimStr(text);
  // Counted after trimming: "ABC123" has 6 characters and only gets the prompt, while a seventh
  // starts the search.
  if (trimmed.size() < kSearchLength) {
    status = phraseText(1);
    return;
  }
  const int64_t found = findRecordByBarcode(trimmed, 0);
  if (found == 0) {
    status = phraseText(2);
  } else if (recordId != 0 && found != recordId) {
    status = phraseText(3);
    saveEnabled = false;
  } else if (recordId == 0) {
    // With no record loaded, a known code opens its record, with saving disabled.
    loadRecord(found, false);
  }
}

void TBarcodeState::editClicked() {
  codeReadOnly = false;
  saveEnabled = recordId != 0;
  focusGoto = false;
}

bool saveBarcode(int64_t recordId, const std::string &codeText) {
  if (!DB || recordId == 0) return false;
  const uint8_t cls = DB->getRecordClass(recordId);
  const int32_t right = cls == 5 ? 0 : 1;
  if (userAuth && userAuth->isForbiddenForItem(right, recordId, false)) return false;
  const std::string code = trimStr(codeText);
  if (!handoverShell().checkNameText(code, "Barcode")) return false;
  int32_t token = 0;
  // The database lock is taken before the record lock; the refusals below release both before
  // returning.
  if (!lockForChange(*DB, token)) return false;
  if (!DB->lockRecordForEdit(recordId, true, token, false)) return false;
  // The record may have been deleted at another workstation while its
  // window was open.
  if (refuseGoneRecord(*DB, recordId)) {
    DB->unlockDatabaseFile(token);
    DB->saveAndUnlockRecord(recordId);
    return false;
  }
  // Checked again on what other workstations saved meanwhile, and for short
  // codes too, which the window never searches.
  if (!code.empty() && findRecordByBarcode(code, recordId) != 0) {
    DB->unlockDatabaseFile(token);
    DB->saveAndUnlockRecord(recordId);
    uiHooks().showMessage(TMsgKind::Warning, "", phraseText(3));
    return false;
  }
  DB->setValue(recordId, "bc", code);
  // A code that did not reach the file (the store has told why) is not
  // saved: the record stays locked until the save that writes it.
  const bool saved = saveAndUnlockOnceSaved(*DB, recordId);
  DB->unlockDatabaseFile(token);
  return saved;
}

int64_t showBarcodeWindow(int64_t recordId) {
  handoverShell().reloadDBAndRefreshIfChanged();
  // Without an installed runner no window appears and the result is 0.
  return barcodeWindowRunner ? barcodeWindowRunner(recordId) : 0;
}

/*
 * Reads a tenant's name, branch and form counter from the settings record and writes edited values
 * back. "FormSeqNo" holds the last number used while the person sees the next one, so loading adds
 * 1 and saving takes 1 off. saveTenantInfo needs the values loadTenantInfo gave: their nextNumber
 * shows whether the person changed the number, their storedSeqNo whether the counter has moved
 * since.
 */
#include "tools/MandantInfoUnit.h"

#include <cstdio>

#include "base/BasicsUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/UiHooks.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"

TMLStringList *mandantInfoPhrases() {
  static TMLStringList *phrases = nullptr;
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("MandantInfo", 0);
    phrases->addPhrase("Die nächste Laufnummer muss eine Zahl ab 1 aufwärts sein.", 1);
    phrases->addPhrase(
        "Die Laufnummer wurde inzwischen an einem anderen Arbeitsplatz weitergezählt.#13#Nächste Lauf-Nr. jetzt: "
        "%1#13#Soll trotzdem die eingegebene Nummer gespeichert werden?",
        2);
  }
  return phrases;
}

// Pads to four digits without cutting longer numbers: 7 gives "0007", 12345 gives "12345". The
// 64-bit parameter lets callers add 1 to the largest stored number without overflow.
std::string formatNextFormNumber(int64_t next) {
  if (next < 1) return std::string();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(next));
  return buffer;
}

int32_t parseNextFormNumber(const std::string &text) {
  int32_t n = 0;
  parseWholeNumber(trimStr(text), n, true);
  return n;
}

namespace {

int32_t storedSeqNo(int64_t settings) {
  std::string text;
  if (settings > 0) DB->getValue(text, settings, "FormSeqNo");
  int32_t n = 0;
  parseWholeNumber(trimStr(text), n);
  return n;
}

void showError(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

}  // namespace

bool loadTenantInfo(TTenantInfo &info) {
  info = TTenantInfo();
  if (!DB) return false;
  int32_t token = 0;
  if (!lockForChange(*DB, token)) return false;
  const int64_t settings = DB->getSettingsRecordId(false);
  if (settings > 0) {
    DB->getValue(info.name, settings, "MandantName");
    DB->getValue(info.branch, settings, "MandantBranch");
  }
  info.storedSeqNo = storedSeqNo(settings);
  DB->unlockDatabaseFile(token);
  info.nextNumber = formatNextFormNumber(int64_t(info.storedSeqNo) + 1);
  return true;
}

bool saveTenantInfo(const TTenantInfo &loaded, const TTenantInfo &edited) {
  const int32_t next = parseNextFormNumber(edited.nextNumber);
  if (next < 1) {
    showError(mandantInfoPhrases()->getLngStr(1).text);
    return false;
  }
  if (!DB) return false;
  // The values are settings of the database: right 9, and never in a
  // database that must not be written (time travel, a read-only copy).
  if (timeTravelActive || userAuth->isForbiddenForItem(rightChangeSettings, 0, false)) return false;
  if (DB->saveState != 0) {
    std::string text;
    DB->getStateErrorText(text);
    showError(text);
    return false;
  }
  // Numbers are compared, not texts, so "42" in place of "0042" is no change.
  const bool numberChanged = next != parseNextFormNumber(loaded.nextNumber);
  int32_t token = 0;
  if (!lockForChange(*DB, token)) return false;
  const int64_t settings = DB->getSettingsRecordId(true);
  if (settings <= 0 || !DB->lockRecordForEdit(settings, true, token, false)) {
    if (settings <= 0) DB->unlockDatabaseFile(token);
    return false;
  }
  bool writeNumber = numberChanged;
  // Read again under the lock, as the counter may have moved since loading. If 41 was loaded, 43
  // is stored now and the person typed 50, the question names "0044"; after a yes, 49 is stored.
  const int32_t nowStored = storedSeqNo(settings);
  if (writeNumber && nowStored != loaded.storedSeqNo) {
    const std::string text =
        mandantInfoPhrases()->getText1(2, formatNextFormNumber(int64_t(nowStored) + 1));
    if (uiHooks().askQuestion(TMsgKind::Confirmation, "", text, {mrYes, mrNo}, mrNo) != mrYes) {
      // Nothing has been set yet, so a no also leaves name and branch unsaved. Both locks are
      // given back.
      DB->saveAndUnlockRecord(settings);
      DB->unlockDatabaseFile(token);
      return false;
    }
  }
  DB->setValue(settings, "MandantName", trimStr(edited.name));
  DB->setValue(settings, "MandantBranch", trimStr(edited.branch));
  // An untouched number is not written; otherwise a mere change of name would set back a counter
  // that has moved on meanwhile.
  if (writeNumber) DB->setValue(settings, "FormSeqNo", std::to_string(next - 1));
  // A change that did not reach the file (the store told why) keeps the
  // dialog open; the settings record stays locked until a later save writes
  // the change, and that save gives the lock back.
  const bool saved = saveAndUnlockOnceSaved(*DB, settings);
  DB->unlockDatabaseFile(token);
  return saved;
}

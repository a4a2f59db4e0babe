/*
 * Checks and books the counted stock of a single key. showStockCountDialog gathers the stored
 * texts and hands them to the installed runner; saveStockCount then parses the entry, writes it
 * under the record's lock and adds the journal line.
 */
#include "handover/IventurFormUnit.h"

#include "base/BasicsUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/NumberTextUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"

TStockCountDialogRunner stockCountDialogRunner;

namespace {

TMLStringList *phrases = nullptr;

std::string phrase(int32_t number) {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("IventurFormUnit", 0);
    phrases->addPhrase("Bitte geben Sie die verfügbare Menge als ganze Zahl ab 0 ein.", 1);
  }
  return phrases->getLngStr(number).text;
}

// At most nine characters are accepted after trimming, so the largest count is 999999999, which
// also fits 32 bits; "1000000000" is refused.
bool parseCount(const std::string &text, int64_t &count) {
  const std::string t = trimStr(text);
  count = 0;
  return t.size() <= 9 && parseWholeNumber(t, count) && count >= 0;
}

}  // namespace

bool showStockCountDialog(int64_t keyId) {
  if (!DB || keyId == 0) return false;
  if (userAuth && userAuth->isForbiddenForItem(1, keyId, false)) return false;
  TStockCountFields fields;
  DB->getDescription(fields.keyText, keyId, false, 40);
  DB->getValue(fields.count, keyId, "cnt");
  DB->getValue(fields.total, keyId, "total");
  // Without an installed runner the result is false, the same as a cancelled dialog.
  return stockCountDialogRunner && stockCountDialogRunner(keyId, fields) == mrOk;
}

// Shares parseCount with saveStockCount, so both accept the same texts.
bool stockCountTextValid(const std::string &text) {
  int64_t count = 0;
  return parseCount(text, count);
}

TStockCountSaveResult saveStockCount(int64_t keyId, const std::string &countText, const std::string &remarkText) {
  int64_t count = 0;
  // A typing slip ("1O", "-1") must not wipe the stock.
  if (!parseCount(countText, count)) {
    uiHooks().showMessage(TMsgKind::Error, "", phrase(1));
    return scInvalid;
  }
  // Under the key's edit lock: another workstation editing the key would
  // otherwise save its own "cnt" over the count.
  const bool saved = changeRecordUnderLock(keyId, [&] {
    DB->setIntValue(keyId, "cnt", count);
    // The values are read back after the write, so the journal shows the new count beside the
    // total, for example "12 / 15".
    std::string cnt, total, name;
    DB->getValue(cnt, keyId, "cnt");
    DB->getValue(total, keyId, "total");
    DB->getDisplayText(name, keyId);
    journalLogInventory(DB->getRecordClass(keyId), keyId, name, cnt + " / " + total, trimStr(remarkText));
  });
  return saved ? scSaved : scBlocked;
}

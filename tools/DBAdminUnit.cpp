/*
 * Applies one raw field change to the records of a class, behind a chain of checks that stop the
 * run before a value is written. runFieldEdit works out which fields the operation reads, writes
 * and removes, passes their keys through refuseKey, then checks the store's state and the user's
 * right. After that it takes the database file lock, reloads, and walks the ids inside one
 * beginUpdate/endUpdate pair.
 */
#include "tools/DBAdminUnit.h"

#include "base/ItemListUnit.h"
#include "base/MLStringListUnit.h"
#include "base/UiHooks.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"

TMLStringList *dbAdminPhrases() {
  static TMLStringList *phrases = nullptr;
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("DBAdmin", 0);
    phrases->addPhrase(
        "Das Feld \"%1\" kann hier nicht bearbeitet werden.#13#Feldbezeichnungen bestehen aus 1 bis 31 Buchstaben, "
        "Ziffern oder \"_\"; Kennung, Status, Verknüpfungen, Ausgaben und Kennwörter werden nur auf den Seiten "
        "geändert.",
        1);
  }
  return phrases;
}

bool isFieldEditorKey(const std::string &key) {
  if (key.empty() || key.size() > 31) return false;
  for (const char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  for (const char *reserved : {"i", "c", "v", "own", "pw", "pw2", "rg", "GUID"})
    if (key == reserved) return false;
  // Link lists "l<n>" and two-sided link attributes "o<id>".
  if ((key[0] == 'l' || key[0] == 'o') && key.size() > 1 &&
      key.find_first_not_of("0123456789", 1) == std::string::npos)
    return false;
  // "l12" and "o7" were refused above; "l" alone or "l1a" gets here and is allowed, as only digits
  // after the letter mark a link key.
  return true;
}

int32_t fieldEditorRightOfClass(uint8_t recordClass) {
  switch (recordClass) {
    case 5: return rightChangePersons;
    case 4:
    case 14: return rightChangeKeys;
    case 3:
    case 17: return rightChangeDoors;
    case 2:
    case 6:
    case 7:
    case 8:
    case 9: return rightChangeBuildings;
    case 1: return rightManageUsers;
    default: return rightChangeSettings;
  }
}

namespace {

void showError(const std::string &text) { uiHooks().showMessage(TMsgKind::Error, "", text); }

// Returns true when the key is refused, so the joined conditions in runFieldEdit stop at the first
// bad key and one message appears.
bool refuseKey(const std::string &key) {
  if (isFieldEditorKey(key)) return false;
  showError(dbAdminPhrases()->getText1(1, key));
  return true;
}

}  // namespace

bool runFieldEdit(const TFieldEditOrder &order, int32_t *changed) {
  if (changed) *changed = 0;
  // A move both reads and removes its source; an assignment touches the target alone and takes its
  // text from order.value.
  const bool readsSource = order.operation == feoCopy || order.operation == feoMove;
  const bool removesSource = order.operation == feoRemove || order.operation == feoMove;
  const bool writesTarget = order.operation != feoRemove;
  const bool needsSource = readsSource || removesSource;
  if ((needsSource && order.source.empty()) || (writesTarget && order.target.empty()) ||
      (order.condition != fecNone && order.conditionField.empty())) {
    showError(translateText("Please enter a field", lngEnglish).text);
    return false;
  }
  if ((needsSource && refuseKey(order.source)) || (writesTarget && refuseKey(order.target)) ||
      (order.condition != fecNone && refuseKey(order.conditionField)))
    return false;
  if (!DB || !DB->isOpen) {
    showError(UnitVT100::phraseText(152));
    return false;
  }
  if (timeTravelActive || DB->saveState != 0) {
    std::string text;
    DB->getStateErrorText(text);
    showError(text.empty() ? UnitVT100::phraseText(42) : text);
    return false;
  }
  if (userAuth->isForbiddenForItem(fieldEditorRightOfClass(order.recordClass), 0, false)) return false;

  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) {
    showFileAccessBlocked();
    return false;
  }
  // Another workstation inside an input: refused before anything is read
  // again or changed.
  if (!noForeignRecordLock(*DB, token)) return false;
  uiHooks().processMessages();
  // Reloaded under the file lock, so the values compared and copied below are not those of an
  // older state.
  DB->reloadDB();
  DB->beginUpdate();
  TItemList ids;
  DB->getIdsOfClass(order.recordClass, &ids);
  std::string value, conditionValue;
  int32_t count = 0;
  for (int32_t i = 0; i < ids.count(); ++i) {
    if (i % 128 == 0) uiHooks().processMessages();
    const int64_t id = ids.get(i);
    if (order.condition != fecNone) {
      DB->getValue(conditionValue, id, order.conditionField);
      // Skips when the result of the comparison is not the one asked for. With fecNotEquals, value
      // "A" against "B" gives false == false, so the record is changed.
      if ((conditionValue == order.conditionValue) != (order.condition == fecEquals)) continue;
    }
    if (readsSource)
      DB->getValue(value, id, order.source);
    else
      value = order.value;
    // The target is written before the source is deleted; the text to write is already held in
    // value.
    if (writesTarget) DB->setValue(id, order.target, value);
    if (removesSource) DB->deleteValue(id, order.source);
    // Counts the records that met the condition, also those whose field already held the same
    // text.
    ++count;
  }
  DB->endUpdate();
  keepRecordsLockedUntilSaved(*DB);
  DB->unlockDatabaseFile(token);
  if (changed) *changed = count;
  return true;
}

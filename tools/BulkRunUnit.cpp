/*
 * Decides whether a mass change may run, lists the records it covers and puts the change between
 * one start and one finish. bulkRunRefused() checks a function against its rights before a lock is
 * taken. TBulkRun::start() then takes the locks and switches off automatic saving and journalling
 * on the shared DB, remembering the old settings, and finish() saves, puts them back and releases
 * the locks. Between the two the caller's loop asks next() before each record.
 */
#include "tools/BulkRunUnit.h"

#include <algorithm>

#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/HandoverShellUnit.h"

namespace {

// Limits progress display and message handling together; the cancel request is looked at in each
// call of next().
constexpr auto kPumpInterval = std::chrono::milliseconds(100);

std::string german(const char *text) { return translateText(text, lngGerman).text; }

}  // namespace

int32_t editRightOfClass(uint8_t recordClass) {
  switch (recordClass) {
    case 5: return rightChangePersons;
    case 4:
    case 14: return rightChangeKeys;
    case 3: return rightChangeDoors;
    case 2:
    case 6:
    case 7:
    case 8:
    case 9: return rightChangeBuildings;
    default: return -1;
  }
}

// The rights in a list are needed together: bulkRunRefused() stops at the first one that is
// missing.
std::vector<int32_t> bulkRunRights(TBulkFunction function, uint8_t cutClass) {
  constexpr int32_t P = rightChangePersons, K = rightChangeKeys, D = rightChangeDoors,
                    C = rightChangeBuildings, R = rightTakeKeysBack;
  switch (function) {
    case bfDeletePersonsWithoutKeys: return {P};
    case bfDeleteAllPersons: return {P, R};
    case bfDeleteAllKeys: return {K, R};
    case bfDeleteAllKeyIssuances: return {R};
    case bfDeleteAllDoors: return {D};
    case bfDeleteAllCylinders: return {C};
    // buildings, doors, keys, cylinders and groups change their system
    case bfChangeKeysystems: return {K, D, C};
    case bfAssignCabinet: return {K};
    case bfMoveDoors: return {D, C};
    case bfNewKeys:
    case bfNewCylinders:
    case bfSingleKeysToCylinders: return {K, C};
    case bfRepairLinks: return {K};
    case bfMergeKeys: return {K};
    case bfMergeCylinders: return {C, D};
    case bfMergeSimilarKeys: return {K, D, C};
    case bfCylindersForDoors:
    case bfCylindersFromDoorFields: return {D, C};
    case bfConvertKeyDoorLinks:
    case bfRemoveRedundantLinks: return {K, D, C};
    case bfRenamePersons: return {P};
    case bfRenameKeys: return {K};
    case bfRenameCylinders: return {C};
    case bfCutNames: {
      const int32_t right = editRightOfClass(cutClass);
      // A page of another class needs the settings right.
      return {right >= 0 ? right : rightChangeSettings};
    }
    default: return {};
  }
}

bool bulkRunRefused(TBulkFunction function, uint8_t cutClass) {
  // Comes first because the loop below reads DB->saveState.
  if (!DB || !DB->isOpen) {
    uiHooks().showMessage(TMsgKind::Error, "", german("Es ist keine Datenbank geöffnet."));
    return true;
  }
  for (int32_t right : bulkRunRights(function, cutClass)) {
    if (!userAuth || userAuth->isForbiddenForItem(right, 0, false)) return true;
    // A right that passed the check above may still be granted for the user's own cabinets only.
    // That is refused here unless saveState is 5.
    if (userAuth->values[right] == rightOwnCabinets && DB->saveState != 5) {
      uiHooks().showMessage(TMsgKind::Error, "",
                            german("Diese Funktion ändert alle Datensätze. Ein Recht nur für die eigenen "
                                   "Schlüsselschränke reicht dafür nicht aus."));
      return true;
    }
  }
  return false;
}

bool askChangeAllRecords() {
  return uiHooks().askQuestion(TMsgKind::Confirmation, "", german("Alle Datensätze jetzt unwiderruflich ändern?"),
                               {mrYes, mrCancel}, mrCancel) == mrYes;
}

std::string recordsChangedText(int64_t count) {
  // English says one record in the singular; the German wording stays the
  // same for every count.
  std::string text = count == 1 ? getLngStrDeEn("%1 Datensätze wurde geändert.", "%1 record was changed.").text
                                : german("%1 Datensätze wurde geändert.");
  const size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
  return text;
}

// Call it after start(): that reloads the store, so ids collected earlier could be out of date. A
// keysystemCode other than 0 takes precedence, and activeOnly is then not looked at.
std::vector<int64_t> bulkRunIds(uint8_t recordClass, bool activeOnly, int64_t keysystemCode) {
  TItemList list;
  if (keysystemCode != 0) activeItemsOfClassWithKeysystem(recordClass, keysystemCode, &list);
  else if (activeOnly) DB->getActiveIdsOfClass(recordClass, &list);
  else DB->getIdsOfClass(recordClass, &list);
  // (Taken over: a copy was a second array as large in fresh memory.)
  std::vector<int64_t> ids = list.takeIds();
  // The store mostly lists them in order already.
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  return ids;
}

TBulkRun::TBulkRun(TBulkFunction function, uint8_t cutClass) : function_(function), cutClass_(cutClass) {}

// Covers early returns and exceptions in the caller's loop. After an explicit finish() it does
// nothing, because running_ is already false.
TBulkRun::~TBulkRun() { finish(); }

bool TBulkRun::start(const std::string &waitText, bool inputCheck) {
  // A second start during a run would remember the switched-off autoSave as the old setting, and
  // finish() could then not restore the real one.
  if (running_ || !DB) return false;
  if (inputCheck && handoverShell().warnIfInputActive()) return false;
  if (!DB->lockDatabaseFile(nullptr, token_)) {
    showFileAccessBlocked();
    return false;
  }
  // An empty blocker means that the records are locked. A store without an itemsLock object counts
  // as a failed lock, so the run never goes on without one.
  std::string blocker;
  if (DB->itemsLock) DB->itemsLock->lockAll(blocker);
  else blocker = itemsLockFileFailed;
  if (!blocker.empty()) {
    // The file lock is given back before the message, so it is not held while the message is open.
    DB->unlockDatabaseFile(token_);
    showNoExclusiveAccessMsg(lockIdentityForDisplay(blocker));
    return false;
  }
  // From here on finish() has something to undo; the returns above leave it without effect.
  running_ = true;
  // Reloaded only with both locks held, so the run builds on the data as last saved and no other
  // workstation can change it in between.
  DB->reloadDB();
  oldAutoSave_ = DB->autoSave;
  DB->autoSave = false;
  DB->beginUpdate();
  actionJournal().files()->beginDefer();
  // A run changes a record many times within its one save (each door taken
  // out of its building rewrites the building's whole line): the time-travel
  // journal gets each record once, as saved, instead of at every change.
  oldSuppressed_ = DB->journalSuppressedId;
  DB->journalSuppressedId = journalSuppressAll;
  // Without a text waitShown_ stays false, and next() and finish() leave the wait panel alone.
  if (!waitText.empty()) {
    uiHooks().beginWait(waitText, true);
    waitShown_ = true;
  }
  // Reset so that the first next() does not wait out an interval.
  lastPump_ = {};
  return true;
}

bool TBulkRun::next(int64_t position, int64_t maximum) {
  if (!running_) return false;
  const auto now = std::chrono::steady_clock::now();
  // With calls at 0, 40 and 120 ms, the first and third show progress and handle messages, and the
  // second only looks at the cancel request.
  if (now - lastPump_ >= kPumpInterval) {
    lastPump_ = now;
    if (waitShown_) uiHooks().progress("", position, maximum);
    uiHooks().processMessages();
  }
  // Asked after the messages were handled, so a click on cancel just processed counts in the same
  // call. Once set, cancelled_ stays set for the life of the object.
  if (!cancelled_ && uiHooks().cancelRequested()) cancelled_ = true;
  return !cancelled_;
}

void TBulkRun::finish() {
  if (!running_) return;
  // Cleared first, so a further call, such as the destructor's, does not release anything twice.
  running_ = false;
  // Must come before journalUnsavedRecords(): with everything still suppressed, the records of the
  // run would not get their journal lines.
  DB->journalSuppressedId = oldSuppressed_;
  DB->journalUnsavedRecords();
  DB->endUpdate();
  actionJournal().files()->endDefer();
  DB->autoSave = oldAutoSave_;
  // Saves explicitly, because the restored autoSave may itself be off.
  DB->flushCacheAndSaveDB();
  // Changes that did not reach the file keep every record locked until a
  // later save writes them; the store gives the lock back then.
  DB->unlockOnceSaved(true, nullptr);
  // Released only after the save, so no other workstation can write to the file between the
  // changes and their saving.
  DB->unlockDatabaseFile(token_);
  if (waitShown_) uiHooks().endWait();
  waitShown_ = false;
  handoverShell().refreshAllPages(false);
}

std::string TBulkRun::resultText(const std::string &text, int64_t count) const {
  if (!cancelled_) return text;
  std::string line = german("Abgebrochen: %1 Datensätze wurden bearbeitet und gespeichert.");
  const size_t at = line.find("%1");
  // With a count of 12 the first line reads "Abgebrochen: 12 Datensätze wurden bearbeitet und
  // gespeichert.", followed by the caller's text on the next line.
  if (at != std::string::npos) line.replace(at, 2, std::to_string(count));
  return line + "\n" + text;
}

#include "handover/DoubleLockFormUnit.h"

#include <initializer_list>

#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/BasketUnit.h"

namespace {

constexpr uint8_t classKey = 4;
constexpr uint8_t classBunch = 14;
constexpr uint8_t membersList = 16;

// Two different records that exist and are not deleted.
bool validPair(int64_t a, int64_t b) {
  if (!DB || a == 0 || b == 0 || a == b) return false;
  return !DB->isGone(a) && !DB->isGone(b);
}

// The data-folder lock, a fresh reload and the record locks of every id in
// turn; a refusal (shown by the store) gives back the locks taken before it,
// so nothing stays held.
class TChangeCycle {
 public:
  explicit TChangeCycle(std::initializer_list<int64_t> ids) {
    if (!lockForChangeIfReadable(*DB, token_, showFileAccessBlocked)) return;
    for (int64_t id : ids) {
      // A refusal also gives back the data-folder lock.
      if (!DB->lockRecordForEdit(id, true, token_, false)) {
        for (int64_t taken : locked_) DB->saveAndUnlockRecord(taken);
        locked_.clear();
        return;
      }
      locked_.push_back(id);
    }
    held_ = true;
  }
  // Saves and releases everything; false when the changes were not stored.
  bool finish() {
    const bool stored = changesStoredOrDeferred(DB);
    // Changes that did not reach the file (the store has told why) keep
    // their records locked until the save that writes them; the store gives
    // the locks back then.
    for (int64_t id : locked_) {
      if (stored)
        saveAndUnlockOnceSaved(*DB, id);
      else
        handRecordLocksToStore(*DB, id, 1);
    }
    locked_.clear();
    DB->unlockDatabaseFile(token_);
    held_ = false;
    return stored;
  }
  ~TChangeCycle() {
    if (held_) finish();
  }
  bool held() const { return held_; }

 private:
  int32_t token_ = 0;
  std::vector<int64_t> locked_;
  bool held_ = false;
};

}  // namespace

int64_t findDoubleLockOf(int64_t a, int64_t b) {
  if (!DB || a == 0 || b == 0 || a == b) return 0;
  TItemList locks;
  DB->getLinkedIds(a, classDoubleLock, &locks);
  for (int32_t i = 0; i < locks.count(); ++i)
    if (DB->isLinked(locks.get(i), membersList, b)) return locks.get(i);
  return 0;
}

TDoubleLockResult addDoubleLock(int64_t a, int64_t b, const std::string &remark) {
  if (!validPair(a, b)) return dlBadKeys;
  if (findDoubleLockOf(a, b) != 0) return dlExists;
  TChangeCycle cycle{a, b};
  if (!cycle.held()) return dlNotDone;
  // The reload may have brought another workstation's change: the pair
  // made there, or a key deleted there.
  if (!validPair(a, b) || findDoubleLockOf(a, b) != 0) {
    const TDoubleLockResult result = validPair(a, b) ? dlExists : dlBadKeys;
    cycle.finish();
    return result;
  }
  DB->beginUpdate();
  const int64_t record = DB->newRecord(classDoubleLock);
  if (record != 0) {
    if (!remark.empty()) DB->setValue(record, "n", remark);
    DB->addLinkedId(record, a, membersList);
    DB->addLinkedId(a, record, classDoubleLock);
    DB->addLinkedId(record, b, membersList);
    DB->addLinkedId(b, record, classDoubleLock);
  }
  DB->endUpdate();
  return cycle.finish() && record != 0 ? dlDone : dlNotDone;
}

TDoubleLockResult removeDoubleLock(int64_t a, int64_t b) {
  if (!validPair(a, b)) return dlBadKeys;
  int64_t record = findDoubleLockOf(a, b);
  if (record == 0) return dlExists;
  TChangeCycle cycle{a, b, record};
  if (!cycle.held()) return dlNotDone;
  // The reload may have brought another workstation's change.
  record = findDoubleLockOf(a, b);
  if (record == 0) {
    cycle.finish();
    return dlExists;
  }
  DB->beginUpdate();
  for (int64_t member : {a, b}) {
    DB->removeLinkedId(record, member, membersList);
    DB->removeLinkedId(member, record, classDoubleLock);
    DB->removeLinkValues(record, member, true);
  }
  DB->endUpdate();
  return cycle.finish() ? dlDone : dlNotDone;
}

std::vector<TDoubleLockRow> doubleLockRows(int64_t key) {
  std::vector<TDoubleLockRow> rows;
  if (!DB || key == 0) return rows;
  TItemList locks;
  DB->getLinkedIds(key, classDoubleLock, &locks);
  for (int32_t i = 0; i < locks.count(); ++i) {
    const int64_t record = locks.get(i);
    TItemList members;
    DB->getLinkedIds(record, membersList, &members);
    std::string remark;
    DB->getValue(remark, record, "n");
    for (int32_t m = 0; m < members.count(); ++m) {
      if (members.get(m) == key) continue;
      TDoubleLockRow row;
      row.partner = members.get(m);
      row.record = record;
      DB->getDescription(row.description, row.partner, false, 40);
      row.remark = remark;
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::string doubleLockKeyLabel(int64_t key) {
  std::string description;
  if (DB && key != 0) DB->getDescription(description, key, false, 40);
  return termKey().text + ":  " + description;
}

int32_t addDoubleLocksFromBasket(int64_t key, const TBasketTable *basket) {
  if (key == 0 || !basket) return 0;
  if (userAuth->isForbidden(rightChangeKeys)) return -1;
  int32_t made = 0;
  for (int32_t i = 1; i < basket->count(); ++i) {
    const TBasketRow *row = basket->basketRow(i);
    if (!row || row->itemId == 0 || row->itemId == key) continue;
    // Only keys and bunches can be issued, so only they can form a pair.
    const uint8_t cls = DB->getRecordClass(row->itemId);
    if (cls != classKey && cls != classBunch) continue;
    if (addDoubleLock(key, row->itemId, "") == dlDone) ++made;
  }
  return made;
}

bool removeDoubleLockCommand(int64_t key, int64_t partner) {
  if (key == 0 || partner == 0) return false;
  if (userAuth->isForbidden(rightChangeKeys)) return false;
  if (uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(46), {mrYes, mrCancel}, mrCancel) != mrYes)
    return false;
  const TDoubleLockResult result = removeDoubleLock(key, partner);
  return result == dlDone || result == dlNotDone;
}

bool editDoubleLockRemark(int64_t key, int64_t partner) {
  int64_t record = findDoubleLockOf(key, partner);
  if (record == 0) return false;
  if (userAuth->isForbidden(rightChangeKeys)) return false;
  std::string remark;
  DB->getValue(remark, record, "n");
  if (!uiHooks().inputQuery("", translateText("Bemerkung", lngGerman).text, remark)) return false;
  TChangeCycle cycle{record};
  if (!cycle.held()) return false;
  // The reload may have brought another workstation's change.
  if (findDoubleLockOf(key, partner) != record) return false;
  DB->beginUpdate();
  DB->setValue(record, "n", remark);
  DB->endUpdate();
  return cycle.finish();
}

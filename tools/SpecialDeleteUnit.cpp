#include "tools/SpecialDeleteUnit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/HandoverShellUnit.h"
#include "platform/Codepages.h"
#include "tools/BulkRunUnit.h"

namespace {

// The wait panel of every run on the special functions window: deleting,
// converting, merging and generating alike say "Bitte warten".
std::string waitText() { return UnitVT100::phraseText(45); }

TMLStringList *phrases = nullptr;

TMLStringList &ownPhrases() {
  if (!phrases) {
    phrases = createMLStringList(lngGerman);
    phrases->addPhrase("SpecialDelete", 0);
    phrases->addPhrase("Wollen Sie wirklich alle Personen ohne Schlüssel unwiederbringlich löschen?", 1);
    phrases->addPhrase("Es wurden %1 Personen gelöscht.", 2);
    phrases->addPhrase("Wollen Sie wirklich alle %1 unwiederbringlich löschen?", 3);
    phrases->addPhrase("Es wurden %1 gelöscht.", 4);
    phrases->addPhrase("Sollen aus den Eingaben bei den Türen#13#echte Zylinder-Datensätze erzeugt werden?", 5);
    phrases->addPhrase("Es wurden %1 neue Zylinder extrahiert.", 6);
    phrases->addPhrase(
        "Sollen aus Schlüssel-Tür-Zuordnungen echte Schlüssel-Zylinder-Schließungen erzeugt werden?", 7);
    phrases->addPhrase("Bei %1 Schlüsseln wurden die Zuordnungen aktualisiert.", 8);
    phrases->addPhrase("Wie sollen die neuen Zylinder benannt werden?", 9);
    phrases->addPhrase("wie Türen", 10);
    phrases->addPhrase("wie Schlüssel", 11);
    phrases->addPhrase("Führen Sie vor der Benutzung dieser Spezialfunktionen eine Datensicherung durch.", 12);
    phrases->addPhrase("Es wurden %1 redundante Schlüssel:Tür-Schließungen entfernt.", 13);
    phrases->addPhrase("Es wurden %1 redundante Obergruppen:Zylinder-Schließungen entfernt.", 14);
    phrases->addPhrase("%1 zuvor undefinierte Schlüssel schließen nun ihre gleichnamigen Zylinder.", 15);
    phrases->addPhrase("Schlüssel gelöscht", 20);
    phrases->addPhrase("Person gelöscht", 21);
    phrases->addPhrase("Bemerkungstext für die Einträge im Journal", 22);
    phrases->addPhrase("%1 Datensätze blieben erhalten, weil ihre Rückgaben nicht gebucht werden konnten.", 23);
    phrases->addPhrase("Schlüsselübergabe", 24);
  }
  return *phrases;
}

void info(const std::string &text) { uiHooks().showMessage(TMsgKind::Information, "", text); }

bool askYesCancel(const std::string &text) {
  return uiHooks().askQuestion(TMsgKind::Confirmation, "", text, {mrYes, mrCancel}, mrCancel) == mrYes;
}


std::string field(int64_t id, const char *key) {
  std::string v;
  DB->getValue(v, id, key);
  return v;
}

// A whole number of the text (blanks around allowed); fallback otherwise.
int64_t numberOr(const std::string &text, int64_t fallback) {
  // Plain digits (up to 18 cannot overflow), as counts mostly are, are read
  // at once.
  int64_t n = 0;
  if (plainDigits(text, n)) return n;
  const std::string_view t = trimView(text);
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return fallback;
  return n;
}

int64_t numberOf(int64_t id, const char *key, int64_t fallback = 0) { return numberOr(field(id, key), fallback); }

std::string displayText(int64_t id) {
  std::string s;
  DB->getDisplayText(s, id);
  return s;
}

std::string countText(int64_t n) { return std::to_string(n); }

// Deactivates the record with its "Del" line (the text taken before).
bool deactivateWithLine(int64_t id, uint8_t recordClass) {
  const std::string text = displayText(id);
  if (!DB->deactivateRecord(id)) return false;
  journalLogDelete(recordClass, id, text);
  return true;
}

TBulkFunction massFunctionOfClass(uint8_t recordClass) {
  switch (recordClass) {
    case 5: return bfDeleteAllPersons;
    case 4: return bfDeleteAllKeys;
    case 3: return bfDeleteAllDoors;
    default: return bfDeleteAllCylinders;
  }
}

std::vector<int64_t> toVector(const TItemList &list) { return std::vector<int64_t>(list.begin(), list.end()); }

bool holdsKeysOrBunches(int64_t person) { return DB->hasLinks(person, 4) || DB->hasLinks(person, 14); }

}  // namespace

std::string specialDeletePhrase(int32_t number) { return ownPhrases().getLngStr(number).text; }
std::string specialDeletePhraseArg(int32_t number, const std::string &value) {
  return ownPhrases().getText1(number, value);
}

// ---- mass deletion ------------------------------------------------------------------------------

int32_t massDeactivate(const std::string &pluralText, uint8_t recordClass, int64_t keysystemCode,
                       const std::string &remark, const std::string &department, int64_t building) {
  TBulkRun run(massFunctionOfClass(recordClass));
  if (!run.allowed()) return -1;
  if (!askYesCancel(specialDeletePhraseArg(3, pluralText))) return -1;
  if (!run.start(waitText())) return -1;
  const std::string filter = upperStr(trimStr(department));
  std::string note = remark;
  if (note.empty() && recordClass == 4) note = specialDeletePhrase(20);
  if (note.empty() && recordClass == 5) note = specialDeletePhrase(21);
  int32_t kept = 0;
  const int32_t count = run.forEach(bulkRunIds(recordClass, true, keysystemCode), [&](int64_t id) -> int32_t {
    if (!DB->isActive(id)) return 0;
    if (building != 0 && DB->getFirstLinkedId(id, 2) != building) return 0;
    if (!filter.empty() && upperStr(field(id, "Abt")).find(filter) == std::string::npos) return 0;
    // The returns and the deactivation are one step: a record whose copies
    // could not all be booked back stays, so no copy is left out without a
    // record behind it.
    bool returned = true;
    if (recordClass == 4 && !field(id, "own").empty()) returned = returnItemOfOwner(id, 0, note, 0);
    if (recordClass == 5 && holdsKeysOrBunches(id)) returned = returnAllOfOwner(id, note, 0);
    if (!returned) {
      ++kept;
      return 0;
    }
    return deactivateWithLine(id, recordClass) ? 1 : 0;
  });
  run.finish();
  std::string text = specialDeletePhraseArg(4, countText(count) + " " + pluralText);
  if (kept > 0) text += "\n" + specialDeletePhraseArg(23, countText(kept));
  info(run.resultText(text, count));
  return count;
}

int32_t deletePersonsWithoutKeys() {
  TBulkRun run(bfDeletePersonsWithoutKeys);
  if (!run.allowed()) return -1;
  if (!askYesCancel(specialDeletePhrase(1))) return -1;
  if (!run.start(waitText())) return -1;
  const int32_t count = run.forEach(bulkRunIds(5), [](int64_t id) -> int32_t {
    return DB->isActive(id) && !holdsKeysOrBunches(id) && deactivateWithLine(id, 5) ? 1 : 0;
  });
  run.finish();
  info(run.resultText(specialDeletePhraseArg(2, countText(count)), count));
  return count;
}

int32_t returnAllKeyIssuances(int64_t keysystemCode, const std::string &remark) {
  TBulkRun run(bfDeleteAllKeyIssuances);
  if (!run.allowed()) return 0;
  if (!askYesCancel(specialDeletePhraseArg(3, "(" + specialDeletePhrase(24) + ")"))) return 0;
  if (!run.start(waitText())) return 0;
  const int32_t count = run.forEach(bulkRunIds(4, true, keysystemCode), [&](int64_t key) -> int32_t {
    if (field(key, "own").empty()) return 0;
    std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(key, 0, true));
    int32_t returned = 0;
    // Lost and defect holdings are no issue to a person: they stay.
    for (int32_t e = 0; e < holdings->count(); ++e) {
      const TOwnerInfo *entry = holdings->entry(e);
      if (entry->ownerType != owAPerson && entry->ownerType != owBunch) continue;
      if (returnHolding(entry, remark, 0)) ++returned;
    }
    return returned;
  });
  run.finish();
  if (run.cancelled()) info(run.resultText("", count));
  return count;
}

int32_t moveDoorsToBuilding(int64_t sourceBuilding, int64_t targetBuilding) {
  if (sourceBuilding == targetBuilding) return -1;
  TBulkRun run(bfMoveDoors);
  if (!run.allowed() || !run.start(waitText())) return -1;
  const int32_t count = run.forEach(bulkRunIds(3), [&](int64_t door) -> int32_t {
    if (DB->getFirstLinkedId(door, 2) != sourceBuilding) return 0;
    if (sourceBuilding != 0) DB->unlink(door, sourceBuilding, 3, 2);
    if (targetBuilding != 0) DB->link(door, targetBuilding, 3, 2);
    return 1;
  });
  run.finish();
  if (run.cancelled()) info(run.resultText("", count));
  return count;
}

namespace {

// Runs `change` on every active record of a class as one save, only while no
// other workstation holds a record lock: these repairs touch records that a
// page elsewhere may be editing. Returns how many records `change` changed,
// -1 when the store is busy.
int32_t changeWhileNobodyElseLocks(uint8_t recordClass, const std::function<bool(int64_t)> &change) {
  if (!DB) return -1;
  int32_t token = 0;
  if (!DB->lockDatabaseFile(nullptr, token)) return -1;
  std::string other;
  if (DB->itemsLock) DB->itemsLock->findOtherUsersLock(other);
  if (!other.empty()) {
    DB->unlockDatabaseFile(token);
    return -1;
  }
  DB->reloadDB();
  DB->beginUpdate();
  int32_t changed = 0;
  TItemList ids;
  DB->getActiveIdsOfClass(recordClass, &ids);
  for (int64_t id : ids)
    if (change(id)) ++changed;
  DB->endUpdate();
  DB->flushCacheAndSaveDB();
  keepRecordsLockedUntilSaved(*DB);
  DB->unlockDatabaseFile(token);
  return changed;
}

}  // namespace

int32_t removeLinksToInactiveBuildings(uint8_t recordClass) {
  return changeWhileNobodyElseLocks(recordClass, [recordClass](int64_t id) {
    const int64_t building = DB->getFirstLinkedId(id, 2);
    if (building == 0 || DB->isActive(building)) return false;
    DB->unlink(id, building, recordClass, 2);
    return true;
  });
}

int32_t detachPartsOfInactiveBuildings() {
  return changeWhileNobodyElseLocks(2, [](int64_t id) {
    const int64_t mother = DB->getParentId(id);
    if (mother == 0 || mother == id || DB->isActive(mother)) return false;
    DB->setParentId(id, 0);
    return true;
  });
}

// ---- conversions, repair, generation ------------------------------------------------------------

int32_t linkSingleKeysToCylinders() {
  TBulkRun run(bfSingleKeysToCylinders);
  if (!run.allowed() || !run.start(waitText())) return -1;
  const int32_t count = run.forEach(bulkRunIds(4), [](int64_t key) -> int32_t {
    if (numberOf(key, "kt") >= 2 || DB->hasLinks(key, 6) || DB->hasLinks(key, 7)) return 0;
    const std::string lockId = field(key, "k603");
    if (lockId.empty() || linkKeyToCylindersByLockId(key, lockId) == 0) return 0;
    DB->setValue(key, "kt", "1");
    return 1;
  });
  run.finish();
  info(run.resultText(specialDeletePhraseArg(15, countText(count)), count));
  return count;
}

int32_t repairMisfiledLinks(uint8_t recordClass, uint8_t linkClass, bool doIt) {
  TItemList all;
  DB->getIdsOfClass(recordClass, &all);
  int32_t count = 0;
  for (int64_t id : all) {
    TItemList linked;
    DB->getLinkedIds(id, linkClass, &linked);
    for (int64_t other : linked) {
      const uint8_t otherClass = DB->getRecordClass(other);
      if (otherClass == linkClass) continue;
      ++count;
      if (!doIt) continue;
      DB->removeLinkedId(id, other, linkClass);
      DB->addLinkedId(id, other, otherClass);
    }
  }
  return count;
}

int32_t repairLinks() {
  TBulkRun run(bfRepairLinks);
  if (!run.allowed()) return -1;
  if (repairMisfiledLinks(4, 6, false) == 0) {
    info("No incorrect connections found.");
    return 0;
  }
  if (!run.start("")) return -1;
  const int32_t count = repairMisfiledLinks(4, 6, true);
  run.finish();
  info(countText(count) + " connections have been fixed.");
  return count;
}

int32_t convertKeyDoorLinks() {
  TBulkRun run(bfConvertKeyDoorLinks);
  if (!run.allowed()) return -1;
  if (!askYesCancel(specialDeletePhrase(7))) return -1;
  if (!run.start(waitText())) return -1;
  const int32_t count = run.forEach(bulkRunIds(4), [](int64_t key) -> int32_t {
    if (DB->hasLinks(key, 7)) return 0;
    TItemList doors;
    DB->getLinkedIds(key, 3, &doors);
    const std::vector<int64_t> doorIds = toVector(doors);
    bool converted = false;
    for (int64_t door : doorIds) {
      if (!DB->isActive(door) || DB->countLinks(door, 6) != 1) continue;
      const int64_t cylinder = DB->getFirstLinkedId(door, 6);
      if (!DB->isActive(cylinder)) continue;
      if (DB->getKeysystemCodeIfPositive(cylinder) != DB->getKeysystemCodeIfPositive(key)) continue;
      DB->link(key, cylinder, 4, 6);
      DB->unlink(key, door, 4, 3);
      converted = true;
    }
    return converted ? 1 : 0;
  });
  run.finish();
  info(run.resultText(specialDeletePhraseArg(8, countText(count)), count));
  return count;
}

namespace {

// One pass over every record of the class under its own guard.
int32_t redundantPass(uint8_t recordClass, int32_t (*remover)(int64_t)) {
  TBulkRun run(bfRemoveRedundantLinks);
  if (!run.allowed() || !run.start("")) return 0;
  TItemList all;
  DB->getIdsOfClass(recordClass, &all);
  return run.forEach(toVector(all), remover);
}

}  // namespace

int32_t removeAllRedundantKeyDoorLinks() { return redundantPass(4, removeRedundantKeyDoorLinks); }
int32_t removeAllRedundantGroupCylinderLinks() { return redundantPass(7, removeRedundantGroupCylinderLinks); }

void removeRedundantLinks(int32_t &keyDoorLinks, int32_t &groupCylinderLinks) {
  keyDoorLinks = 0;
  groupCylinderLinks = 0;
  if (bulkRunRefused(bfRemoveRedundantLinks)) return;
  keyDoorLinks = removeAllRedundantKeyDoorLinks();
  groupCylinderLinks = removeAllRedundantGroupCylinderLinks();
  info(specialDeletePhraseArg(13, countText(keyDoorLinks)) + "\r" +
       specialDeletePhraseArg(14, countText(groupCylinderLinks)));
}

namespace {

// The cylinder becomes the door's only one; then the door's own cylinder
// fields go (only when the link was made).
void makeOnlyCylinderOfDoor(int64_t door, int64_t cylinder, int32_t token) {
  if (!DB->setSingleLink(door, cylinder, 3, 6, token)) return;
  DB->deleteValue(door, "cyl");
  DB->deleteValue(door, "len");
  DB->deleteValue(door, "ks");
}

}  // namespace

int32_t createCylindersFromDoorFields() {
  TBulkRun run(bfCylindersFromDoorFields);
  if (!run.allowed()) return -1;
  if (!askYesCancel(specialDeletePhrase(5))) return -1;
  if (!run.start(waitText())) return -1;
  const int32_t count = run.forEach(bulkRunIds(3), [&](int64_t door) -> int32_t {
    const int64_t code = DB->getKeysystemCodeIfPositive(door);
    const std::string name = field(door, "cyl");
    if (DB->hasLinks(door, 6) || code == 0 || name.empty()) return 0;
    const std::string length = field(door, "len");
    int64_t cylinder = findCylinderByNameAndLength(name, code, length);
    int32_t made = 0;
    if (cylinder == 0) {
      cylinder = DB->newRecord(6);
      if (cylinder <= 0) return -1;
      DB->setValue(cylinder, "n", name);
      DB->setValue(cylinder, "ks", std::to_string(code));
      DB->setValueIfNotEmpty(cylinder, "len", length);
      DB->setValueIfNotEmpty(cylinder, "pos", field(door, "pos"));
      made = 1;
    }
    makeOnlyCylinderOfDoor(door, cylinder, run.token());
    return made;
  });
  run.finish();
  info(run.resultText(specialDeletePhraseArg(6, countText(count)), count));
  return count;
}

int32_t createCylindersForDoors(bool nameFromKey) {
  TBulkRun run(bfCylindersForDoors);
  if (!run.allowed() || !run.start(waitText())) return -1;
  const int32_t count = run.forEach(bulkRunIds(3), [&](int64_t door) -> int32_t {
    const int64_t code = DB->getKeysystemCodeIfPositive(door);
    if (DB->hasLinks(door, 6) || code == 0 || !field(door, "cyl").empty()) return 0;
    std::string name, second;
    if (nameFromKey) {
      if (DB->countLinks(door, 4) == 1) {
        const int64_t key = DB->getFirstLinkedId(door, 4);
        name = field(key, "n");
        second = field(key, "n2");
      }
    } else {
      name = field(door, "n");
    }
    if (name.empty()) return 0;
    std::string shown;
    joinBracketSuffix(shown, name, second);
    if (findItemByDisplayNameAndKeysystem(shown, 6, code, 0) != 0) return 0;
    const int64_t cylinder = DB->newRecord(6);
    if (cylinder <= 0) return -1;
    DB->setValue(cylinder, "n", name);
    DB->setValueIfNotEmpty(cylinder, "n2", second);
    DB->setValue(cylinder, "ks", std::to_string(code));
    DB->setValueIfNotEmpty(cylinder, "len", field(door, "len"));
    DB->setValueIfNotEmpty(cylinder, "pos", field(door, "pos"));
    makeOnlyCylinderOfDoor(door, cylinder, run.token());
    return 1;
  });
  run.finish();
  info(run.resultText(specialDeletePhraseArg(6, countText(count)), count));
  return count;
}

namespace {

// The display texts of the active records of the class and system, for the
// "already there" test of the generators (one pass instead of one search
// per record).
std::unordered_map<std::string, int64_t> displayTextsOf(uint8_t recordClass, int64_t code) {
  std::unordered_map<std::string, int64_t> texts;
  for (int64_t id : bulkRunIds(recordClass, true, code)) texts.emplace(displayText(id), id);
  return texts;
}

}  // namespace

int32_t createKeysFromCylinders(int64_t keysystemCode) {
  if (keysystemCode == 0) return -1;
  TBulkRun run(bfNewKeys);
  if (!run.allowed()) return -1;
  const int answer =
      uiHooks().askQuestion(TMsgKind::Confirmation, "", getPhraseByIDCR(52), {mrYes, mrNo}, mrYes);
  if (answer != mrYes && answer != mrNo) return -1;
  const bool likeCylinder = answer == mrYes;
  if (!run.start(waitText())) return -1;
  std::unordered_map<std::string, int64_t> keys = displayTextsOf(4, keysystemCode);
  const int32_t count = run.forEach(bulkRunIds(6, true, keysystemCode), [&](int64_t cylinder) -> int32_t {
    if (DB->getParentId(cylinder) != 0) return 0;
    const std::string lockId = field(cylinder, "k603");
    std::string name, second, shown;
    if (likeCylinder) {
      name = field(cylinder, "n");
      second = field(cylinder, "n2");
      shown = displayText(cylinder);
    } else {
      if (lockId.empty()) return 0;
      name = shown = lockId;
    }
    if (keys.count(shown)) return 0;
    const int64_t key = DB->newNamedRecord(4, name, second);
    if (key <= 0) return -1;
    DB->setValue(key, "ks", std::to_string(keysystemCode));
    DB->setValueIfNotEmpty(key, "k603", lockId);
    DB->link(key, cylinder, 4, 6);
    keys.emplace(displayText(key), key);
    return 1;
  });
  run.finish();
  info(run.resultText(getPhraseByIDInt(28, count), count));
  return count;
}

int32_t createCylindersFromKeys(int64_t keysystemCode) {
  if (keysystemCode == 0) return -1;
  TBulkRun run(bfNewCylinders);
  if (!run.allowed() || !run.start(waitText())) return -1;
  std::unordered_map<std::string, int64_t> cylinders = displayTextsOf(6, keysystemCode);
  const int32_t count = run.forEach(bulkRunIds(4, true, keysystemCode), [&](int64_t key) -> int32_t {
    if (DB->getParentId(key) != 0 || cylinders.count(displayText(key))) return 0;
    const int64_t cylinder = DB->newNamedRecord(6, field(key, "n"), field(key, "n2"));
    if (cylinder <= 0) return -1;
    DB->setValue(cylinder, "ks", std::to_string(keysystemCode));
    DB->setValueIfNotEmpty(cylinder, "k603", field(key, "k603"));
    DB->link(cylinder, key, 6, 4);
    cylinders.emplace(displayText(cylinder), cylinder);
    return 1;
  });
  run.finish();
  info(run.resultText(getPhraseByIDInt(28, count), count));
  return count;
}

// ---- merging ------------------------------------------------------------------------------------

namespace {

// Candidates grouped by their locking id, each group in id order: a pair
// can only merge inside its group, so walking the groups gives the same
// merges as comparing every candidate with every later one. Each candidate
// comes with its locking id, read while the record was being looked at
// anyway, not by a second pass that makes every candidate current again.
std::vector<std::vector<int64_t>> groupsByLockId(const std::vector<std::pair<int64_t, std::string>> &candidates) {
  std::unordered_map<std::string, size_t> index;
  std::vector<std::vector<int64_t>> groups;
  for (const auto &[id, lockId] : candidates) {
    auto [it, fresh] = index.emplace(lockId, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(id);
  }
  return groups;
}

// The record's links of each class, sorted. All lists of one record are read
// one after the other, so the record is decoded once, not once per class
// and record as comparing class by class would.
std::vector<std::vector<int64_t>> sortedLinks(int64_t id, std::initializer_list<uint8_t> classes) {
  std::vector<std::vector<int64_t>> lists;
  lists.reserve(classes.size());
  TItemList linked;
  for (uint8_t n : classes) {
    DB->getLinkedIds(id, n, &linked);
    lists.emplace_back(linked.begin(), linked.end());
    std::sort(lists.back().begin(), lists.back().end());
  }
  return lists;
}

// The store's edit cycle for the records a merge changes, done on lines of
// its own: the record taken last is held, and a changed one is written back
// (its line put in place and journalled, as the store's flush writes and
// journals it) at the moment the store would write it back, when another
// record is taken. One record at most is held, so every other line stands as
// the store's walk leaves it, the month copy included. A step it leaves to
// the store comes after toStore, which hands the held record over as the
// store's changed current record.
//
// A record is held as its line, edited where a field changes, instead of as
// a field list that is filled from the line and written into a line again:
// only a line that is what the store writes of its own fields (no blank
// between items, quotes only where the store sets them, field names in
// ASCII) is held; the store's own steps take any other record.
class TMergeEdits {
 public:
  // As the store making the record current to read it: a changed record
  // that is another one is written back first.
  void reading(int64_t id) {
    if (dirty_ && id_ != id) writeBack();
    if (id_ != id) id_ = 0;
    if (DB->editDirty && DB->currentId != id) {
      writeDeferred();
      DB->flushCache();
      forget();
    }
  }

  // Values as peekPlainFields reads them (link lists and values as stored):
  // a record taken lately is read from its kept line.
  void peek(int64_t id, const std::string *keys, std::string *values, size_t count) {
    const TKept *k = kept(id);
    if (!k) {
      DB->peekPlainFields(id, keys, values, count);
      return;
    }
    for (size_t i = 0; i < count; ++i) valueOf(*k, keys[i], values[i]);
  }

  void setValue(int64_t id, const std::string &key, const std::string &text) {
    if (key.empty()) return;
    if (!take(id)) {
      toStore();
      DB->setValue(id, key, text);
      return;
    }
    if (setHeld(key, codeStoredTextOutside(text))) changed(isNameKey(key));
  }

  // setValue of the number's decimal text.
  void setValue(int64_t id, const std::string &key, int64_t number) {
    if (key.empty()) return;
    if (!take(id)) {
      toStore();
      DB->setValue(id, key, std::to_string(number));
      return;
    }
    if (setHeld(key, codedNumber(number))) changed(isNameKey(key));
  }

  // The text a stored value decodes to (decodeStoredValueOf), the last
  // short ones kept: a merge reads the same few counts and types by the
  // thousand.
  void decode(std::string &value, std::string_view stored) {
    if (stored.size() > kShort) {
      decodeStoredValueOf(value, stored);
      return;
    }
    for (const TKnown &known : decoded_)
      if (known.used && known.stored == stored) {
        value = known.text;
        return;
      }
    decodeStoredValueOf(value, stored);
    TKnown &known = decoded_[nextDecoded_++ % decoded_.size()];
    known.stored = stored;
    known.text = value;
    known.used = true;
  }

  // setValue of the text a stored value decodes to, where the setters
  // store that text as the same value (copiedAsStored): the value is put
  // in as it stands.
  void setStoredValue(int64_t id, const std::string &key, const std::string &stored) {
    if (key.empty()) return;
    if (!take(id)) {
      toStore();
      std::string text;
      if (!stored.empty()) decodeStoredValueOf(text, stored);
      DB->setValue(id, key, text);
      return;
    }
    if (setHeld(key, stored)) changed(isNameKey(key));
  }

  void deleteValue(int64_t id, const std::string &key) {
    if (key.empty()) return;
    if (!take(id) || isActiveKey(key)) {
      toStore();
      DB->deleteValue(id, key);
      return;
    }
    if (deleteHeld(key)) changed(isNameKey(key));
  }

  void addLinkedId(int64_t id, int64_t otherId, uint8_t n) {
    if (id == 0 || otherId == 0 || id == otherId) return;
    editLink(id, otherId, n, true);
  }

  void removeLinkedId(int64_t id, int64_t otherId, uint8_t n) { editLink(id, otherId, n, false); }

  // The links of a plan key moved to the handed-out key, as the merge's
  // steps move them (each list of doors, cylinders and groups set on the key
  // as linkAllToEmptyList sets it, then the plan key's links taken away as
  // takeAwayAllLinks takes them), done on the lines of the pair and its
  // linked records held side by side: each line is read and split once, not
  // taken again and looked through at every step. Only for the usual pair:
  // nothing held back, a plan key of class 4 whose only links are one or
  // two records in its lists of doors, cylinders and groups, each of the
  // class of its list, without link values, every list and name written as
  // the setters write them. False, with nothing changed, for any other
  // pair (its steps then go their own way).
  bool moveLinksInPlace(int64_t key, int64_t source);
  // The rest of the merge of a pair whose links moveLinksInPlace moved (the
  // plan key's locking id, type, name and counts given to the key, as the
  // merge's steps give them, and the plan key deactivated), each field
  // found once in its line and set where it stands.
  void finishPairInPlace(int64_t key, int64_t source, const std::string &shown);

  // The record's field texts ("key=value") that begin with one of the
  // initials followed by "=" or a digit (a one-letter name, or a name such
  // as "l3" or "o12"), in line order as the store would read them making it
  // current (nullptr when it is not held: no line, one the store's steps
  // take, or the store's changed current record); valid until the next
  // call.
  const std::vector<std::string_view> *fields(int64_t id, std::string_view initials) {
    TKept *k = take(id);
    if (!k) return nullptr;
    texts_.clear();
    unquoted_.resize(k->items.size());
    uint64_t wantedBytes[4] = {};
    for (const char c : initials) {
      const auto u = static_cast<unsigned char>(c);
      wantedBytes[u / 64] |= uint64_t(1) << (u % 64);
    }
    for (size_t i = 0; i < k->items.size(); ++i) {
      // Up to its first quote the text is as written (a doubled quote as
      // its second byte is a quote in the text as well).
      const TItem &item = k->items[i];
      if (item.end - item.begin < (item.quoted ? 4u : 2u)) continue;
      const char *written = k->line.data() + item.begin + item.quoted;
      if (isOneOf(wantedBytes, written[0]) && (written[1] == '=' || (written[1] >= '0' && written[1] <= '9')))
        texts_.push_back(itemText(*k, i, unquoted_[i]));
    }
    return &texts_;
  }

  // The record held from now on (when it can be).
  void keep(int64_t id) { take(id); }

  // Whether the record's steps are done here (its line can be held): a
  // run of steps that the store does as one (a journal entry held back
  // meanwhile) goes the store's way as a whole when one of its records
  // cannot be held. Nothing is written; the line read stays kept.
  bool holds(int64_t id) {
    if (id == 0 || (DB->editDirty && DB->currentId == id)) return false;
    if (kept(id)) return true;
    return load(id) != nullptr;
  }

  // As getRecordClass: the class in the record's line (a class text that
  // is not plain digits read by the store itself).
  uint8_t recordClass(int64_t id) {
    if (const TKept *k = take(id)) {
      const std::string_view stored = classText(*k);
      if (stored.empty() || plainClass(stored, -1) >= 0) return uint8_t(plainClass(stored, 0));
    }
    toStore();
    return DB->getRecordClass(id);
  }

  // As flushRecord: the record written back (and journalled) now.
  void flushRecord(int64_t id) {
    if (!take(id)) {
      toStore();
      DB->flushRecord(id);
      return;
    }
    dirty_ = true;
    writeBack();
  }

  // As deactivateRecord, for a record without links: its "v=0". One with
  // links (or a class the store reads otherwise) goes the store's way.
  bool deactivate(int64_t id) {
    if (id < 1) return true;
    const TKept *k = take(id);
    if (!k || hasLinks(*k)) {
      toStore();
      return DB->deactivateRecord(id);
    }
    static const std::string active = "v", no = "0";
    setHeld(active, no);
    dirty_ = true;
    DB->setActiveOfId(id, false);
    return true;
  }

  // Room for the ids of a link list, kept from pair to pair (links: the
  // lists a record hands on; others: those it loses).
  std::vector<int64_t> links, others;
  // Room for the values a merge of a pair reads, kept from pair to pair.
  struct TPairValues {
    std::string sourceValues[5], keyValues[4], sourceStored[5], keyStored[4], lists[3], scratch;
  } pair;

  // Writes back no journal entry for the record until resumeJournal, as
  // the store's steps that write a record back between others' do.
  void suppressJournalFor(int64_t id) { unjournalled_ = id; }
  void resumeJournal() { unjournalled_ = 0; }

  // From now on a write-back that makes no journal entry leaves the line
  // with the kept record, to be put in place with the others at the next
  // settle (or before anything else could read the store's lines): a pair
  // writes its key, door and plan key back by turns several times over,
  // and only their last lines stay. The lines go to the store in the order
  // of their first write-back, so that the store lists the changed records
  // in the order the plain walk changes them.
  void deferWriteBacks() { deferring_ = true; }

  // The store's lines as the plain walk leaves them once the record held
  // is taken no more: the held record written back, every deferred line
  // put in place. (A held record whose write-back is journalled stays held,
  // as the walk leaves it until it takes another.)
  void settle() {
    if (dirty_ && !journalled(id_)) writeBack();
    writeDeferred();
  }

  // Before the store's texts of the record are read: its deferred lines
  // put in place where a write-back changed its texts.
  void settleTextsOf(int64_t id) {
    for (const TKept &k : kept_)
      if (k.id == id && k.unwritten && k.textsChanged) writeDeferred();
  }

  // The held record to the store: its line in place, and the record the
  // store's changed current one, written back and journalled by the
  // store's next flush.
  void toStore() {
    writeDeferred();
    if (dirty_) {
      std::string line(kept_[at_].line);
      putLine(kept_[at_], line, textsChanged_);
      DB->selectRecordAsChanged(id_);
    }
    id_ = 0;
    dirty_ = textsChanged_ = false;
    forget();
  }

 private:
  // An item of a kept line: [begin, end) as written, quotes included.
  struct TItem {
    uint32_t begin = 0, end = 0;
    uint32_t nameLength = kNoName;  // the bytes before the first "=", as written
    bool quoted = false;
    bool doubled = false;  // the quoted text holds doubled quotes
  };
  static constexpr uint32_t kNoName = UINT32_MAX;
  // A kept record: its line, which is the line the store writes of the
  // fields it reads from it, and where each item stands in the line.
  struct TKept {
    int64_t id = 0;
    uint64_t used = 0;  // when last taken (0: free)
    std::string line;
    std::vector<TItem> items;
    // A write-back left with the record (deferWriteBacks): when it was
    // first left, and whether one of those changed its texts.
    bool unwritten = false, textsChanged = false;
    uint64_t deferredAt = 0;
    // The text the line's name decodes to, where the step that gave the
    // record its name knows it (displayKnown): the store's texts of a class
    // without display routines are then made from it, without decoding the
    // name again. Any later change of the texts drops it.
    bool displayKnown = false;
    std::string display;
    // Whether the record's class has routines that may read links (its
    // texts are made again when a link list changes), told when its line is
    // read.
    bool linkTexts = false;
  };

  // (Made once at start-up: asked for several times per record.)
  static inline const std::array<std::string, 256> kLinkKeys = [] {
    std::array<std::string, 256> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = "l" + std::to_string(i);
    return out;
  }();
  static const std::string &linkKey(uint8_t n) { return kLinkKeys[n]; }

  // The class text as the store reads it, when it is plain digits;
  // otherwise the fallback.
  static int64_t plainClass(std::string_view text, int64_t fallback) {
    if (text.empty() || text.size() > 3) return fallback;
    int64_t v = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return fallback;
      v = v * 10 + (c - '0');
    }
    return v <= 255 ? v : fallback;
  }

  // Whether c is one of the bytes marked in set (a bit per byte value).
  static bool isOneOf(const uint64_t *set, char c) {
    const auto u = static_cast<unsigned char>(c);
    return (set[u / 64] >> (u % 64)) & 1;
  }

  // The number's decimal text as the setters store it, the last ones kept.
  const std::string &codedNumber(int64_t number) {
    for (const TKnownNumber &known : numbers_)
      if (known.used && known.number == number) return known.stored;
    TKnownNumber &known = numbers_[nextCoded_++ % numbers_.size()];
    known.number = number;
    known.stored = codeStoredTextOutside(std::to_string(number));
    known.used = true;
    return known.stored;
  }

  // Whether the key upper-cases to "V" (the active mark, which the store's
  // own step takes): a key of ASCII is told at once.
  static bool isActiveKey(const std::string &key) {
    if (isAscii(key)) return key.size() == 1 && (key[0] == 'v' || key[0] == 'V');
    return upperStr(key) == "V";
  }

  static bool isNameKey(const std::string &key) {
    return (key.size() == 1 || (key.size() == 2 && key[1] == '2')) && (key[0] == 'n' || key[0] == 'N');
  }

  // A byte the store writes a field in quotes for.
  static bool quotedByte(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ','; }

  // Where a plain value from `at` on ends: at a comma or at a byte the store
  // writes in quotes (codes 0 to 32, '"'), eight bytes at a time.
  static size_t plainValueEnd(const char *p, size_t at, size_t n) {
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    while (at + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + at, 8);
      const uint64_t commas = word ^ (ones * ','), quotes = word ^ (ones * '"');
      const uint64_t flagged =
          (((word - ones * 0x21) & ~word) | ((commas - ones) & ~commas) | ((quotes - ones) & ~quotes)) & highs;
      if (flagged != 0) return at + static_cast<size_t>(__builtin_ctzll(flagged) / 8);
      at += 8;
    }
    while (at < n && !quotedByte(p[at])) ++at;
    return at;
  }

  // What a byte of an unquoted item's name is: part of it, its end ("=" or
  // ","), a byte the store writes in quotes, or one beyond ASCII.
  enum : uint8_t { kInName, kEndsName, kQuoted, kBeyondAscii };
  static constexpr std::array<uint8_t, 256> kNameBytes = [] {
    std::array<uint8_t, 256> kinds{};
    for (int c = 0; c < 256; ++c)
      kinds[static_cast<size_t>(c)] = c == '=' || c == ',' ? kEndsName
                                      : c <= ' ' || c == '"' ? kQuoted
                                      : c >= 0x80            ? kBeyondAscii
                                                             : kInName;
    return kinds;
  }();

  // A text the store writes without quotes (a short one: a field name or
  // value set here).
  static bool writtenPlain(std::string_view text) {
    for (const char c : text)
      if (quotedByte(c)) return false;
    return true;
  }

  // The first place from `from` on whose bit is set in marks (a bit per
  // byte of a line of n bytes), or n.
  static size_t nextMark(const uint64_t *marks, size_t from, size_t n) {
    return nextMarkedPlace(marks, (n + 63) / 64, from, n);
  }

  // What a line's marks note: a quote, an "=", or a byte where a plain
  // value ends (a quote, a comma or codes 0 to 32).
  enum TMarkKind { kQuoteMark, kEqualsMark, kStopMark };

  // The items of a line of n bytes of ASCII read from where its marks
  // stand: next(kind, from) is the first mark of that kind from `from` on,
  // or n. False for a line parse would refuse.
  template <typename TNext>
  static bool itemsFromMarks(TKept &k, const char *p, size_t n, const TNext &next) {
    k.items.clear();
    size_t i = 0;
    bool empties = false;
    for (;;) {
      TItem item;
      item.begin = static_cast<uint32_t>(i);
      if (i < n && p[i] == '"') {
        item.quoted = true;
        // The closing quote: the first one that is not doubled.
        size_t j = i + 1;
        for (;;) {
          const size_t q = next(kQuoteMark, j);
          if (q >= n) return false;
          if (q + 1 < n && p[q + 1] == '"') {
            item.doubled = true;
            j = q + 2;
            continue;
          }
          j = q;
          break;
        }
        item.end = static_cast<uint32_t>(j + 1);
        const size_t from = i + 1;
        if (const size_t eq = next(kEqualsMark, from); eq < j) item.nameLength = static_cast<uint32_t>(eq - from);
        // Quoted for no reason: the store would write it plain.
        if (j == from) empties = true;
        else if (!item.doubled && next(kStopMark, from) >= j) return false;
      } else {
        // Up to the next comma, without a byte the store writes in quotes;
        // the name up to the first "=" before it.
        const size_t end = next(kStopMark, i);
        if (end < n && p[end] != ',') return false;
        if (const size_t eq = next(kEqualsMark, i); eq < end) item.nameLength = static_cast<uint32_t>(eq - i);
        item.end = static_cast<uint32_t>(end);
        if (end == i) empties = true;
      }
      k.items.push_back(item);
      i = item.end;
      if (i == n) break;
      if (p[i] != ',') return false;
      ++i;
    }
    // An empty field is quoted exactly when it is the only one.
    if (empties)
      for (const TItem &item : k.items)
        if (item.end - item.begin == (item.quoted ? 2u : 0u) && item.quoted != (k.items.size() == 1)) return false;
    return true;
  }

  // parseFromMarks for a line of at most 128 bytes (the usual key, door or
  // cylinder): each kind of mark in two 64-bit words, built sixteen bytes at
  // a time, so that the next mark from a place on is one shift and one count
  // of trailing zeros. The same items and the same refusals.
  bool parseShortLine(TKept &k) {
#if defined(__SSE2__)
    // A mark per byte of the line, the first 64 bytes in lo.
    struct TMarks {
      uint64_t lo = 0, hi = 0;
    };
    const std::string &s = k.line;
    const size_t n = s.size();
    if (n == 0 || n > 128) return false;
    const char *p = s.data();
    // stops: quotes, commas and codes 0 to 32 (where a plain value ends, and
    // what a value in quotes needs them for).
    TMarks quotes, equals, stops;
    for (size_t at = 0; at < n; at += 16) {
      __m128i v;
      unsigned drop = 0;  // bytes loaded again at the front of the last block
      if (at + 16 <= n) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
      } else if (n >= 16) {
        // The last sixteen bytes, of which those before `at` are marked already.
        drop = static_cast<unsigned>(at + 16 - n);
        v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16));
      } else {
        // The end filled up with a byte that is nothing of the above.
        char tail[16];
        std::memset(tail, '!', sizeof tail);
        std::memcpy(tail, p + at, n - at);
        v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tail));
      }
      if ((static_cast<unsigned>(_mm_movemask_epi8(v)) >> drop) != 0) return false;  // beyond ASCII
      const unsigned shift = static_cast<unsigned>(at % 64);
      const auto marks = [&](__m128i flagged) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(flagged)) >> drop) << shift;
      };
      const uint64_t quote = marks(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                     equal = marks(_mm_cmpeq_epi8(v, _mm_set1_epi8('='))),
                     stop = quote | marks(_mm_cmpeq_epi8(v, _mm_set1_epi8(','))) |
                            marks(_mm_cmplt_epi8(v, _mm_set1_epi8(33)));
      // (A block never straddles two words: it begins at a multiple of 16.)
      if (at < 64) quotes.lo |= quote, equals.lo |= equal, stops.lo |= stop;
      else quotes.hi |= quote, equals.hi |= equal, stops.hi |= stop;
    }
    // The first mark from `from` on, or n (no mark stands at n or beyond).
    const auto next = [n](const TMarks &m, size_t from) -> size_t {
      if (from >= n) return n;
      if (from < 64) {
        if (const uint64_t low = m.lo >> from; low != 0) return from + static_cast<size_t>(__builtin_ctzll(low));
        return m.hi != 0 ? 64 + static_cast<size_t>(__builtin_ctzll(m.hi)) : n;
      }
      const uint64_t high = m.hi >> (from - 64);
      return high != 0 ? from + static_cast<size_t>(__builtin_ctzll(high)) : n;
    };
    return itemsFromMarks(k, p, n, [&](TMarkKind kind, size_t from) {
      return next(kind == kQuoteMark ? quotes : kind == kEqualsMark ? equals : stops, from);
    });
#else
    (void)k;
    return false;
#endif
  }

  // parse of the usual line, one of at most 256 bytes of ASCII: its
  // commas, quotes, "=" and bytes the store writes in quotes (codes 0 to 32)
  // marked sixteen bytes at a time, the items read from where those stand.
  // False for any other line, and for one parse would refuse (parse then
  // reads it byte by byte).
  bool parseFromMarks(TKept &k) {
#if defined(__SSE2__)
    const std::string &s = k.line;
    const size_t n = s.size();
    if (n == 0 || n > 256) return false;
    const char *p = s.data();
    // inQuotes: quotes, commas and codes 0 to 32 (what a value in quotes
    // needs them for).
    uint64_t quotes[4] = {}, equals[4] = {}, inQuotes[4] = {};
    for (size_t at = 0; at < n; at += 16) {
      __m128i v;
      if (at + 16 <= n) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at));
      } else {
        // The end filled up with a byte that is nothing of the above.
        char tail[16];
        std::memset(tail, '!', sizeof tail);
        std::memcpy(tail, p + at, n - at);
        v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tail));
      }
      const auto marks = [&](__m128i flagged) {
        return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(flagged))) << (at % 64);
      };
      if (_mm_movemask_epi8(v) != 0) return false;  // beyond ASCII
      const uint64_t comma = marks(_mm_cmpeq_epi8(v, _mm_set1_epi8(','))),
                     quote = marks(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                     low = marks(_mm_cmplt_epi8(v, _mm_set1_epi8(33)));
      const uint64_t equal = marks(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
      quotes[at / 64] |= quote;
      equals[at / 64] |= equal;
      inQuotes[at / 64] |= quote | low | comma;
    }
    return itemsFromMarks(k, p, n, [&](TMarkKind kind, size_t from) {
      return nextMark(kind == kQuoteMark ? quotes : kind == kEqualsMark ? equals : inQuotes, from, n);
    });
#else
    (void)k;
    return false;
#endif
  }

  // Finds the items of k.line; false when the line is not the one the store
  // writes of the fields it reads from it (the quoting of a field, blanks
  // between items, a field name beyond ASCII).
  bool parse(TKept &k) {
    if (parseShortLine(k) || parseFromMarks(k)) return true;
    k.items.clear();
    const std::string &s = k.line;
    const size_t n = s.size();
    if (n == 0) return true;
    const char *p = s.data();
    size_t i = 0, count = 0;
    bool empties = false;
    // Items are gathered in kept room first (a line has a dozen or so).
    constexpr size_t kGathered = std::tuple_size_v<decltype(gathered_)>;
    TItem *gathered = gathered_.data();
    for (;;) {
      TItem item;
      item.begin = static_cast<uint32_t>(i);
      if (p[i] == '"') {
        item.quoted = true;
        // The closing quote: the first one that is not doubled.
        size_t j = i + 1;
        for (;;) {
          const void *q = std::memchr(p + j, '"', n - j);
          if (!q) return false;
          j = static_cast<size_t>(static_cast<const char *>(q) - p);
          if (j + 1 >= n || p[j + 1] != '"') break;
          item.doubled = true;
          j += 2;
        }
        item.end = static_cast<uint32_t>(j + 1);
        const size_t from = i + 1;
        // A name beyond ASCII is compared otherwise by the field lists.
        if (const void *eq = std::memchr(p + from, '=', j - from)) {
          const size_t at = static_cast<size_t>(static_cast<const char *>(eq) - p);
          for (size_t b = from; b < at; ++b)
            if (static_cast<unsigned char>(p[b]) >= 0x80) return false;
          item.nameLength = static_cast<uint32_t>(at - from);
        }
        // Quoted for no reason: the store would write it plain. (An empty
        // item is checked below.)
        if (j == from) empties = true;
        else if (!item.doubled && plainValueEnd(p, from, j) == j) return false;
      } else {
        size_t j = i;
        for (; j < n; ++j) {
          const uint8_t kind = kNameBytes[static_cast<unsigned char>(p[j])];
          if (kind == kInName) continue;
          if (kind == kEndsName) break;
          if (kind == kQuoted) return false;
          // A name beyond ASCII is compared otherwise by the field lists (a
          // text without "=" is no name).
          const void *eq = std::memchr(p + j, '=', n - j), *comma = std::memchr(p + j, ',', n - j);
          if (eq && (!comma || eq < comma)) return false;
        }
        if (j < n && p[j] == '=') {
          item.nameLength = static_cast<uint32_t>(j - i);
          j = plainValueEnd(p, j + 1, n);
          if (j < n && p[j] != ',') return false;
        }
        item.end = static_cast<uint32_t>(j);
        if (j == i) empties = true;
      }
      if (count < kGathered) gathered[count] = item;
      else if (count == kGathered) k.items.assign(gathered, gathered + kGathered), k.items.push_back(item);
      else k.items.push_back(item);
      ++count;
      i = item.end;
      if (i == n) break;
      if (p[i] != ',') return false;
      ++i;
    }
    if (count <= kGathered) k.items.assign(gathered, gathered + count);
    // An empty field is quoted exactly when it is the only one.
    if (empties)
      for (const TItem &item : k.items)
        if (item.end - item.begin == (item.quoted ? 2u : 0u) && item.quoted != (k.items.size() == 1)) return false;
    return true;
  }

  // line.replace(at, length, text) for a text that is no part of the line:
  // one of the same length (a count, an id of as many digits) is copied
  // over the old bytes without the general replace's checks.
  static void replaceBytes(std::string &line, size_t at, size_t length, std::string_view text) {
    if (text.size() == length) std::memcpy(line.data() + at, text.data(), length);
    else line.replace(at, length, text);
  }

  // Whether the line holds text at `at` (compared in place).
  static bool writtenAt(const std::string &line, size_t at, std::string_view text) {
    return at <= line.size() && line.size() - at >= text.size() && sameBytes(line.data() + at, text);
  }

  // Texts of at most so many bytes (field names, counts, ids) are compared
  // byte by byte, without a call.
  static constexpr size_t kFewBytes = 16;
  static bool sameBytes(const char *at, std::string_view text) {
    if (text.size() > kFewBytes) return std::memcmp(at, text.data(), text.size()) == 0;
    for (size_t i = 0; i < text.size(); ++i)
      if (at[i] != text[i]) return false;
    return true;
  }

  // The value of a field text found as name's ("name=value").
  static std::string_view afterName(std::string_view field, const std::string &name) {
    return std::string_view(field.data() + name.size() + 1, field.size() - name.size() - 1);
  }

  // The item's text as written between its quotes.
  static std::string_view rawText(const TKept &k, const TItem &item) {
    return std::string_view(k.line.data() + item.begin + item.quoted, item.end - item.begin - (item.quoted ? 2 : 0));
  }

  // The item's field text; a quoted one with doubled quotes is made in
  // scratch.
  static std::string_view itemText(const TKept &k, size_t i, std::string &scratch) {
    const TItem &item = k.items[i];
    const std::string_view raw = rawText(k, item);
    if (!item.doubled) return raw;
    scratch.clear();
    for (size_t from = 0;;) {
      const size_t q = raw.find('"', from);
      if (q == std::string_view::npos) {
        scratch.append(raw.substr(from));
        return scratch;
      }
      scratch.append(raw.substr(from, q + 1 - from));
      from = q + 2;
    }
  }

  // The item whose field is "key=...", key's letters without case (as the
  // field lists' getValue and IndexOfName find it); -1 when none.
  static int32_t find(const TKept &k, std::string_view key) {
    const size_t n = key.size();
    if (n == 0) return -1;
    // A doubled quote before the "=" makes the name differ from a key
    // without quotes either way (as written it is longer, or holds a quote).
    // Bytes that differ in more than the letter-case bit differ however
    // case is taken: the first and last byte tell most names apart.
    const char first = static_cast<char>(key[0] | 0x20), last = static_cast<char>(key[n - 1] | 0x20);
    const char *line = k.line.data();
    const TItem *const items = k.items.data(), *const end = items + k.items.size();
    for (const TItem *item = items; item != end; ++item) {
      if (item->nameLength != n) continue;
      const char *name = line + item->begin + item->quoted;
      if ((name[0] | 0x20) != first || (name[n - 1] | 0x20) != last) continue;
      size_t b = 0;
      while (b < n && name[b] == key[b]) ++b;
      if (b == n || equalsNoCaseAscii(std::string_view(name + b, n - b), key.substr(b)))
        return static_cast<int32_t>(item - items);
    }
    return -1;
  }

  // The held record's link list of class n into list_ (as stored); its
  // item, or -1.
  int32_t listOf(const TKept &k, uint8_t n) {
    const std::string &key = linkKey(n);
    const int32_t i = find(k, key);
    if (i < 0) list_.clear();
    else list_.assign(itemText(k, static_cast<size_t>(i), scratch_).substr(key.size() + 1));
    return i;
  }

  // The stored value of the field key ('' when there is none).
  void valueOf(const TKept &k, std::string_view key, std::string &value) {
    value.clear();
    const int32_t i = find(k, key);
    if (i < 0) return;
    value.assign(itemText(k, static_cast<size_t>(i), scratch_).substr(key.size() + 1));
  }

  // As the field list's getValue(value, 'c').
  std::string_view classText(const TKept &k) {
    for (size_t i = 0; i < k.items.size(); ++i) {
      const TItem &item = k.items[i];
      if (item.nameLength != 1) continue;
      const char name = k.line[item.begin + item.quoted];
      if (name != 'c' && name != 'C') continue;
      if (!item.doubled) return rawText(k, item).substr(2);
      class_.assign(itemText(k, i, scratch_).substr(2));
      return class_;
    }
    return {};
  }

  // Any link list removeAllLinks would empty (class 66 kept), or a class
  // text it does not take at once.
  bool hasLinks(const TKept &k) {
    if (plainClass(classText(k), -1) < 0) return true;
    for (size_t i = 0; i < k.items.size(); ++i) {
      const TItem &item = k.items[i];
      if (item.nameLength < 2 || item.nameLength == kNoName) continue;
      // Up to its first quote the text is as written: "l<digit>", then
      // "=" after at least two bytes.
      const char *written = k.line.data() + item.begin + item.quoted;
      if ((written[0] != 'L' && written[0] != 'l') || !std::isdigit(static_cast<unsigned char>(written[1]))) continue;
      const std::string_view f = itemText(k, i, scratch_);
      const size_t eq = f.find('=');
      if (eq + 1 >= f.size()) continue;
      if (eq == 3 && f[1] == '6' && f[2] == '6') continue;
      return true;
    }
    return false;
  }

  // As the store's addLinkedId (add) or removeLinkedId of otherId in the
  // record's list of class n.
  void editLink(int64_t id, int64_t otherId, uint8_t n, bool add) {
    TKept *k = take(id);
    if (!k) {
      toStore();
      if (add) DB->addLinkedId(id, otherId, n);
      else DB->removeLinkedId(id, otherId, n);
      return;
    }
    editHeldLink(*k, otherId, n, add);
  }

  // The item of a list not looked for yet.
  static constexpr int32_t kNotFound = -2;

  // editLink on the held record k (found: the list's item as find finds it,
  // where known).
  void editHeldLink(TKept &k, int64_t otherId, uint8_t n, bool add, int32_t found = kNotFound) {
    if (editPlainList(k, otherId, n, add, found)) return;
    const int32_t at = listOf(k, n);
    const std::string other = std::to_string(otherId);
    if (inSemicolonList(other, list_) == add) return;
    if (add) appendToSemicolonList(list_, other);
    else removeFromSemicolonList(list_, other);
    setList(n, list_, at);
  }

  // editLink on a list written plainly (no quotes, ASCII) of a record of
  // several items, done where the list stands in the line: the elements
  // compared in place, an id appended or the list joined again without the
  // id's elements, as inSemicolonList, appendToSemicolonList and
  // removeFromSemicolonList do it. False (nothing done) for any other list.
  bool editPlainList(TKept &k, int64_t otherId, uint8_t n, bool add, int32_t found = kNotFound) {
    if (k.items.size() < 2) return false;
    char digits[24];
    const std::string_view other(digits, static_cast<size_t>(
                                             std::to_chars(digits, digits + sizeof digits, otherId).ptr - digits));
    const std::string &key = linkKey(n);
    if (found == kNotFound) found = find(k, key);
    if (found < 0) {
      // An empty list: nothing to take away; an id added as a new item.
      if (!add) return true;
      appendPlainItem(k, key, other);
      listChanged();
      return true;
    }
    TItem &item = k.items[static_cast<size_t>(found)];
    // (The setter writes the key as asked: a name written otherwise changes.)
    if (item.quoted || !writtenAt(k.line, item.begin, key)) return false;
    const size_t from = item.begin + key.size() + 1, to = item.end;
    const std::string_view list(k.line.data() + from, to - from);
    if (!isAscii(list)) return false;
    // Where the id stands first, and whether it stands again (looked for
    // only where it is to be taken away).
    size_t at = std::string_view::npos;
    bool again = false;
    for (size_t start = 0;;) {
      const size_t end = std::min(list.find(';', start), list.size());
      if (list.substr(start, end - start) == other) {
        if (at != std::string_view::npos) {
          again = true;
          break;
        }
        at = start;
        if (add) break;
      }
      if (end == list.size()) break;
      start = end + 1;
    }
    const bool in = at != std::string_view::npos;
    if (in == add) return true;
    if (add) {
      // Appended where the list ends, without copying the list.
      const size_t moved = other.size() + (!list.empty() && list.back() != ';' ? 1 : 0);
      k.line.insert(to, moved, ';');
      std::memcpy(k.line.data() + to + moved - other.size(), other.data(), other.size());
      item.end = static_cast<uint32_t>(to + moved);
      moveItemsAfter(k, static_cast<size_t>(found), static_cast<ptrdiff_t>(moved));
    } else if (!again) {
      // The one element goes with the ";" after it (the last with the one
      // before it): the list the others joined again make.
      size_t cut = at, length = other.size();
      if (at + length < list.size()) ++length;
      else if (at > 0) --cut, ++length;
      k.line.erase(from + cut, length);
      item.end = static_cast<uint32_t>(to - length);
      moveItemsAfter(k, static_cast<size_t>(found), -static_cast<ptrdiff_t>(length));
    } else {
      joined_.clear();
      bool first = true;
      for (size_t start = 0;;) {
        const size_t end = std::min(list.find(';', start), list.size());
        const std::string_view element = list.substr(start, end - start);
        if (element != other) {
          if (!first) joined_ += ';';
          joined_ += element;
          first = false;
        }
        if (end == list.size()) break;
        start = end + 1;
      }
      rewriteItemFrom(k, static_cast<size_t>(found), from, joined_);
    }
    listChanged();
    return true;
  }

  // A link list of the held record changed: as setList marks it.
  void listChanged() { changed(kept_[at_].linkTexts); }

  // As the store's setFieldPlain of a link list, with the texts refreshed
  // where the record's class has routines that may read links (without
  // them the display text is the name alone).
  // (at: the list's item, or -1.)
  void setList(uint8_t n, const std::string &list, int32_t at) {
    if (setHeldAt(at, linkKey(n), isValidUtf8(std::string_view(list)) ? list : toValidUtf8(list))) listChanged();
  }

  // Whether the class of the record has routines that may read links.
  static bool linkTextsOf(int64_t id) {
    const uint8_t cls = DB->classOfId(id);
    return DB->displayFunctions[cls] || DB->descriptionFunctions[cls];
  }

  void changed(bool texts) {
    dirty_ = true;
    textsChanged_ = textsChanged_ || texts;
    if (texts) kept_[at_].displayKnown = false;
  }

  // The kept record in slot i held from now on, as take makes a kept
  // record the held one (while the store has no changed current record).
  [[gnu::always_inline]] void hold(size_t i) {
    if (id_ == kept_[i].id && at_ == i && id_ != 0) return;
    if (dirty_) writeBack();
    at_ = i;
    id_ = kept_[i].id;
    dirty_ = textsChanged_ = false;
    kept_[i].used = ++uses_;
  }

  // The fields a pair's merge reads and sets, in this order: "k603", "kt",
  // "total", "n", "n2", "cnt", "v".
  enum { kPairLockId, kPairType, kPairTotal, kPairName, kPairSecondName, kPairCount, kPairActive, kPairFields };
  // The item of each of those fields, the first of its name as find finds
  // it (letters without regard to case); -1 where there is none.
  static void pairFieldItems(const TKept &k, int32_t *found) {
    for (size_t f = 0; f < kPairFields; ++f) found[f] = -1;
    const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    for (size_t at = 0; at < k.items.size(); ++at) {
      const TItem &item = k.items[at];
      const char *name = k.line.data() + item.begin + item.quoted;
      int field = -1;
      switch (item.nameLength) {
        case 1:
          field = lower(name[0]) == 'n' ? kPairName : lower(name[0]) == 'v' ? kPairActive : -1;
          break;
        case 2:
          if (lower(name[0]) == 'k' && lower(name[1]) == 't') field = kPairType;
          else if (lower(name[0]) == 'n' && name[1] == '2') field = kPairSecondName;
          break;
        case 3:
          if (lower(name[0]) == 'c' && lower(name[1]) == 'n' && lower(name[2]) == 't') field = kPairCount;
          break;
        case 4:
          if (lower(name[0]) == 'k' && name[1] == '6' && name[2] == '0' && name[3] == '3') field = kPairLockId;
          break;
        case 5:
          if (lower(name[0]) == 't' && lower(name[1]) == 'o' && lower(name[2]) == 't' && lower(name[3]) == 'a' &&
              lower(name[4]) == 'l')
            field = kPairTotal;
          break;
        default:
          break;
      }
      if (field >= 0 && found[field] < 0) found[field] = static_cast<int32_t>(at);
    }
  }


  // The slot of the record's kept line, read and split into a slot of those
  // not in `taken` (a bit per slot) when it is not kept; -1 when it has no
  // line, one the store's steps take, or no slot is left.
  int place(int64_t id, uint32_t &taken) {
    for (size_t i = 0; i < kept_.size(); ++i)
      if (kept_[i].id == id) {
        taken |= 1u << i;
        return static_cast<int>(i);
      }
    TKept *k = nullptr;
    for (size_t i = 0; i < kept_.size(); ++i)
      if (!((taken >> i) & 1) && (!k || kept_[i].used < k->used)) k = &kept_[i];
    const int32_t index = DB->lineOfId(id);
    if (!k || index < 0 || !DB->lines || index >= DB->lines->Count()) return -1;
    k->line.assign(DB->lines->items()[static_cast<size_t>(index)].text);
    k->id = 0;
    k->used = 0;
    k->displayKnown = false;
    if (!parse(*k)) return -1;
    k->linkTexts = linkTextsOf(id);
    k->id = id;
    k->used = ++uses_;
    const auto i = static_cast<size_t>(k - kept_.data());
    taken |= 1u << i;
    return static_cast<int>(i);
  }

  // The linked record o (held) gets the key in its list of class 4 and,
  // later in the merge's steps, loses the plan key there: both done at once
  // now where the list is written plainly, holds the plan key once and not
  // the key (nothing reads the list between the two steps, whose write-
  // backs are held back). Marks the list changed, as the first step does;
  // false, nothing done, for any other list.
  // (found: the item of o's list, as find finds it.)
  // (keyText, sourceText: the ids' decimal texts.)
  bool passBackLink(TKept &o, int32_t found, std::string_view keyText, std::string_view sourceText) {
    const std::string &name = linkKey(4);
    if (found < 0) return false;
    TItem &item = o.items[static_cast<size_t>(found)];
    if (item.quoted || !writtenAt(o.line, item.begin, name)) return false;
    const size_t from = item.begin + name.size() + 1, to = item.end;
    const std::string_view list(o.line.data() + from, to - from);
    if (list == sourceText) {
      // The usual list, of the plan key alone: the key stands in its place.
      rewriteItemFrom(o, static_cast<size_t>(found), from, keyText);
      listChanged();
      return true;
    }
    size_t at = std::string_view::npos;
    for (size_t start = 0;;) {
      const size_t end = std::min(list.find(';', start), list.size());
      const std::string_view element = list.substr(start, end - start);
      if (element == keyText) return false;
      if (element == sourceText) {
        if (at != std::string_view::npos) return false;
        at = start;
      }
      if (end == list.size()) break;
      start = end + 1;
    }
    if (at == std::string_view::npos || !isAscii(list)) return false;
    // The key appended (after a ";" where the list does not end in one),
    // then the plan key taken out with the ";" after it.
    joined_.assign(list);
    if (!list.empty() && list.back() != ';') joined_ += ';';
    joined_ += keyText;
    joined_.erase(at, sourceText.size() + 1);
    rewriteItemFrom(o, static_cast<size_t>(found), from, joined_);
    listChanged();
    return true;
  }

  // Whether the item of the list of class n is one editPlainList edits in
  // place (or there is none).
  bool plainListItem(const TKept &k, int32_t found, uint8_t n) const {
    if (found < 0) return true;
    const TItem &item = k.items[static_cast<size_t>(found)];
    const std::string &name = linkKey(n);
    return !item.quoted && writtenAt(k.line, item.begin, name) &&
           isAscii(std::string_view(k.line).substr(item.begin + name.size() + 1, item.end - item.begin - name.size() - 1));
  }

  // The record's line, the record held from now on; nullptr when it has
  // no line, one the store's steps take, or is the store's changed current
  // record (the store's step then does what it does with it).
  TKept *take(int64_t id) {
    if (id_ == id && id != 0) return &kept_[at_];
    if (dirty_) writeBack();
    id_ = 0;
    dirty_ = textsChanged_ = false;
    if (DB->editDirty) {
      // The store's changed current record goes on changing there.
      if (DB->currentId == id) return nullptr;
      writeDeferred();
      DB->flushCache();
      forget();
    }
    for (size_t i = 0; i < kept_.size(); ++i)
      if (kept_[i].id == id && id != 0) {
        at_ = i;
        id_ = id;
        kept_[i].used = ++uses_;
        return &kept_[at_];
      }
    TKept *k = load(id);
    if (!k) return nullptr;
    id_ = id;
    at_ = static_cast<size_t>(k - kept_.data());
    return k;
  }

  // The record's line read into the place of the record taken longest ago
  // (a pair's key, door and plan key are taken by turns and all stay),
  // never the held one's; nullptr when it has no line or one the store's
  // steps take.
  TKept *load(int64_t id) {
    const int32_t index = id > 0 ? DB->lineOfId(id) : -1;
    if (index < 0 || !DB->lines || index >= DB->lines->Count()) return nullptr;
    TKept *k = nullptr;
    for (size_t i = 0; i < kept_.size(); ++i)
      if ((id_ == 0 || i != at_) && (!k || kept_[i].used < k->used)) k = &kept_[i];
    if (k->unwritten) writeDeferred();
    k->line.assign(DB->lines->items()[static_cast<size_t>(index)].text);
    k->id = 0;
    k->used = 0;
    k->displayKnown = false;
    if (!parse(*k)) return nullptr;
    k->linkTexts = linkTextsOf(id);
    k->id = id;
    k->used = ++uses_;
    return k;
  }

  // The held line written again from its fields (when the number of fields
  // passes one, where the quoting of an empty field changes).
  void rewrite(TKept &k, const std::vector<std::string> &texts) {
    k.line.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) k.line += ',';
      appendRecordFieldOutside(k.line, texts[i], texts.size() == 1);
    }
    parse(k);
  }

  std::vector<std::string> textsOf(const TKept &k) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < k.items.size(); ++i) texts.emplace_back(itemText(k, i, scratch_));
    return texts;
  }

  // The item's quoting and name, from the field text and as it was written
  // into the line.
  static void describe(TItem &item, std::string_view written, std::string_view text) {
    item.quoted = !written.empty() && written[0] == '"';
    item.doubled = item.quoted && text.find('"') != std::string_view::npos;
    const size_t eq = written.find('=', item.quoted ? 1 : 0);
    item.nameLength = eq == std::string_view::npos ? kNoName : static_cast<uint32_t>(eq - (item.quoted ? 1 : 0));
  }

  // The item at i becomes the field text (count unchanged); the items
  // after it move.
  void putItem(TKept &k, size_t i, const std::string &text) {
    coded_.clear();
    appendRecordFieldOutside(coded_, text, k.items.size() == 1);
    rewriteItemFrom(k, i, k.items[i].begin, coded_);
    describe(k.items[i], coded_, text);
  }

  // The bytes of item i from `from` to its end become text; the items
  // after it move.
  static void rewriteItemFrom(TKept &k, size_t i, size_t from, std::string_view text) {
    TItem &item = k.items[i];
    const size_t to = item.end;
    replaceBytes(k.line, from, to - from, text);
    item.end = static_cast<uint32_t>(from + text.size());
    if (text.size() != to - from)
      moveItemsAfter(k, i, static_cast<ptrdiff_t>(text.size()) - static_cast<ptrdiff_t>(to - from));
  }

  // The items after the one at i move by so many bytes.
  static void moveItemsAfter(TKept &k, size_t i, ptrdiff_t moved) {
    for (size_t j = i + 1; j < k.items.size(); ++j) {
      k.items[j].begin = static_cast<uint32_t>(k.items[j].begin + moved);
      k.items[j].end = static_cast<uint32_t>(k.items[j].end + moved);
    }
  }

  // As setValueX on the held record's fields (the field named as asked);
  // the line follows.
  bool setHeld(const std::string &name, const std::string &value) { return setHeldAt(find(kept_[at_], name), name, value); }

  // setHeld with the field's item found (-1: none).
  bool setHeldAt(int32_t i, const std::string &name, std::string_view value) {
    TKept &k = kept_[at_];
    if (bool changed; setPlainAt(k, i, name, value, changed)) return changed;
    item_.assign(name);
    item_ += '=';
    item_ += value;
    if (i >= 0) {
      if (itemText(k, static_cast<size_t>(i), scratch_).substr(name.size() + 1) == value) return false;
      putItem(k, static_cast<size_t>(i), item_);
      return true;
    }
    if (value.empty()) return false;
    if (k.items.size() < 2) {
      std::vector<std::string> texts = textsOf(k);
      texts.push_back(item_);
      rewrite(k, texts);
      return true;
    }
    TItem item;
    k.line += ',';
    item.begin = static_cast<uint32_t>(k.line.size());
    appendRecordFieldOutside(k.line, item_, false);
    item.end = static_cast<uint32_t>(k.line.size());
    describe(item, std::string_view(k.line).substr(item.begin), item_);
    k.items.push_back(item);
    return true;
  }

  // setHeldAt where the field is written plainly before and after, in a
  // record of several items: the value replaced where it stands or the
  // field added at the line's end, without the field text put together
  // and coded again (changed: whether the line changed). False (nothing
  // done) for any other field.
  static bool setPlainAt(TKept &k, int32_t i, const std::string &name, std::string_view value, bool &changed) {
    if (k.items.size() < 2 || !writtenPlain(value)) return false;
    if (i >= 0) {
      TItem &item = k.items[static_cast<size_t>(i)];
      // (The setter writes the name as asked: a name written otherwise changes.)
      if (item.quoted || !writtenAt(k.line, item.begin, name)) return false;
      const size_t from = item.begin + name.size() + 1, to = item.end;
      changed = to - from != value.size() || !sameBytes(k.line.data() + from, value);
      if (!changed) return true;
      rewriteItemFrom(k, static_cast<size_t>(i), from, value);
      return true;
    }
    if (name.empty() || !writtenPlain(name) || name.find('=') != std::string::npos)
      return false;
    changed = !value.empty();
    if (!changed) return true;
    appendPlainItem(k, name, value);
    return true;
  }

  // A plainly written field added as the line's last item.
  static void appendPlainItem(TKept &k, std::string_view name, std::string_view value) {
    TItem item;
    // (Grown once, the bytes put in place.)
    const size_t at = k.line.size();
    k.line.resize(at + 2 + name.size() + value.size());
    char *out = k.line.data() + at;
    *out++ = ',';
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '=';
    std::memcpy(out + name.size() + 1, value.data(), value.size());
    item.begin = static_cast<uint32_t>(at + 1);
    item.end = static_cast<uint32_t>(k.line.size());
    item.nameLength = static_cast<uint32_t>(name.size());
    k.items.push_back(item);
  }

  // As deleteValue on the held record's fields; the line follows.
  bool deleteHeld(const std::string &name) {
    TKept &k = kept_[at_];
    const int32_t found = find(k, name);
    if (found < 0) return false;
    const size_t at = static_cast<size_t>(found);
    if (k.items.size() <= 2) {
      std::vector<std::string> texts = textsOf(k);
      texts.erase(texts.begin() + static_cast<std::ptrdiff_t>(at));
      rewrite(k, texts);
      return true;
    }
    // The field goes with the comma before it (the first with the one after).
    const size_t from = at == 0 ? 0 : k.items[at - 1].end, to = at == 0 ? k.items[1].begin : k.items[at].end;
    k.line.erase(from, to - from);
    k.items.erase(k.items.begin() + static_cast<std::ptrdiff_t>(at));
    for (size_t j = at; j < k.items.size(); ++j) {
      k.items[j].begin = static_cast<uint32_t>(k.items[j].begin - (to - from));
      k.items[j].end = static_cast<uint32_t>(k.items[j].end - (to - from));
    }
    return true;
  }

  // The record kept (the held one, or one whose line stands as this list
  // wrote or read it), or nullptr: not kept, or the store's changed current
  // record.
  const TKept *kept(int64_t id) const {
    if (id == 0 || (DB->editDirty && DB->currentId == id)) return nullptr;
    if (id_ == id) return &kept_[at_];
    for (const TKept &k : kept_)
      if (k.id == id) return &k;
    return nullptr;
  }

  // The lines may have changed under the kept ones: none is kept.
  void forget() {
    writeDeferred();
    for (TKept &k : kept_) k.id = 0, k.used = 0;
  }

  // Whether the record's write-back makes a journal entry.
  bool journalled(int64_t id) const { return id != unjournalled_ && DB->journalsRecordOutside(id); }

  // The lines left with their records put in place, in the order they were
  // first left (a write-back that makes a journal entry comes after them:
  // a month copy it makes holds every line as the plain walk has it then).
  void writeDeferred() {
    for (;;) {
      TKept *first = nullptr;
      for (TKept &k : kept_)
        if (k.unwritten && (!first || k.deferredAt < first->deferredAt)) first = &k;
      if (!first) return;
      first->unwritten = false;
      std::string &line = spareLine_;
      if (line.capacity() < first->line.size()) line = std::string(first->line);
      else line.assign(first->line);
      putLine(*first, line, std::exchange(first->textsChanged, false));
    }
  }

  // The held record's flush: its line in place, its journal entry, and the
  // month copy the entry asks for, made once the line stands.
  void writeBack() {
    dirty_ = false;
    if (deferring_ && !journalled(id_)) {
      TKept &k = kept_[at_];
      if (!k.unwritten) k.deferredAt = ++deferrals_;
      k.unwritten = true;
      k.textsChanged = k.textsChanged || textsChanged_;
      textsChanged_ = false;
      return;
    }
    writeDeferred();
    // The line goes to the store in a buffer that gets the store's old line
    // back, whose room the next write-back uses.
    // (A line longer than that room goes in a buffer of its own size: a
    // grown one would take twice the room the store's line needed, in fresh
    // memory.)
    std::string &line = spareLine_;
    if (line.capacity() < kept_[at_].line.size()) line = std::string(kept_[at_].line);
    else line.assign(kept_[at_].line);
    std::string snapshot;
    if (journalled(id_)) snapshot = DB->journalRecordOutside(id_, line);
    putLine(kept_[at_], line, textsChanged_);
    textsChanged_ = false;
    DB->writeMonthCopyOutside(snapshot);
  }

  // A kept record's line in place, its texts made again where they
  // changed (from its name as kept, without the store reading the line
  // again). Where they did not, no name item changed: every step that
  // sets, deletes or adds an "n" or "n2" field marks the texts changed, and
  // the others keep the name items' bytes (a line written anew writes them
  // as they were). A display text the store has still to decode from the
  // line then decodes the same from the new one.
  void putLine(TKept &k, std::string &line, bool textsChanged) {
    if (!textsChanged) {
      DB->writeRecordLineSameNameOutside(k.id, line, false);
      return;
    }
    if (k.displayKnown) {
      k.displayKnown = false;
      DB->writeRecordLineWithDisplayOutside(k.id, line, false, k.display);
      return;
    }
    valueOf(k, "n", name_);
    DB->writeRecordLineWithNameOutside(k.id, line, false, name_);
  }

  // Values decoded and numbers coded lately (short texts only).
  static constexpr size_t kShort = 15;
  struct TKnown {
    std::string stored, text;
    bool used = false;
  };
  struct TKnownNumber {
    int64_t number = 0;
    std::string stored;
    bool used = false;
  };
  std::array<TKnown, 8> decoded_;
  std::array<TKnownNumber, 8> numbers_;
  size_t nextDecoded_ = 0, nextCoded_ = 0;

  int64_t id_ = 0, unjournalled_ = 0;
  bool dirty_ = false, textsChanged_ = false;
  bool deferring_ = false;
  uint64_t deferrals_ = 0;
  // Buffers whose room is kept.
  std::string spareLine_, item_, coded_, list_, scratch_, class_, name_, joined_;
  std::vector<std::string_view> texts_;
  std::vector<std::string> unquoted_;
  // The records taken lately keep their lines while those stand as this
  // list wrote or read them (work moves between a key, its doors and the
  // key merged into it); the held record is kept_[at_].
  std::array<TKept, 4> kept_;
  std::array<TItem, 32> gathered_;  // parse's room
  size_t at_ = 0;
  uint64_t uses_ = 0;
};

// A stored value as the value getters give it.
std::string decoded(std::string_view stored) {
  std::string value;
  if (!stored.empty()) decodeStoredValueOf(value, stored);
  return value;
}

// A key's counts and hooks in one of its cabinets (link values "ct", "tl"
// and "po"; the hooks of a key in one cabinet only may still stand in its
// older field "cabpos").
struct TCabinetValues {
  int64_t cabinet = 0;
  std::string values[3];
};
const char *const kCabinetValueNames[3] = {"ct", "tl", "po"};

// The cabinet values of a key about to be merged away, read from its line
// (nothing is made current): only cabinets with a value are listed.
void readCabinetValues(TMergeEdits &edits, int64_t key, std::span<const int64_t> cabinets,
                       std::vector<TCabinetValues> &out) {
  out.clear();
  static const std::string cabposKey = "cabpos";
  std::string cabpos;
  edits.peek(key, &cabposKey, &cabpos, 1);
  if (!cabpos.empty()) cabpos = decoded(cabpos);
  for (const int64_t cabinet : cabinets) {
    const std::string field = "o" + std::to_string(cabinet);
    std::string stored;
    edits.peek(key, &field, &stored, 1);
    TCabinetValues entry;
    entry.cabinet = cabinet;
    if (!stored.empty()) {
      TQStringList list;
      list.SetCommaText(decoded(stored));
      for (size_t v = 0; v < 3; ++v) list.getValue(entry.values[v], kCabinetValueNames[v]);
    }
    if (entry.values[2].empty() && cabinets.size() == 1) entry.values[2] = cabpos;
    if (!entry.values[0].empty() || !entry.values[1].empty() || !entry.values[2].empty())
      out.push_back(std::move(entry));
  }
}

// The counts of a key merged away are added to those of the key that took
// it in, cabinet by cabinet, so the cabinet holds as many pieces as before;
// its hooks pass on where the key has none of its own there. A count that
// is no number on either side is left as it stands.
void addCabinetValues(int64_t key, const std::vector<TCabinetValues> &given) {
  for (const TCabinetValues &entry : given) {
    for (size_t v = 0; v < 2; ++v) {
      if (entry.values[v].empty()) continue;
      std::string own;
      DB->getLinkValue(own, key, entry.cabinet, kCabinetValueNames[v]);
      if (own.empty()) {
        DB->setLinkValue(key, entry.cabinet, kCabinetValueNames[v], entry.values[v]);
        continue;
      }
      const int64_t ownCount = numberOr(own, INT64_MIN), givenCount = numberOr(entry.values[v], INT64_MIN);
      if (ownCount == INT64_MIN || givenCount == INT64_MIN) continue;
      DB->setLinkValue(key, entry.cabinet, kCabinetValueNames[v], std::to_string(ownCount + givenCount));
    }
    if (entry.values[2].empty()) continue;
    std::string hooks;
    hookNumbersInCabinet(hooks, key, entry.cabinet);
    if (hooks.empty()) DB->setLinkValue(key, entry.cabinet, kCabinetValueNames[2], entry.values[2]);
  }
}

// The active keys in id order.
// The keys of the system among the active keys (bulkRunIds(4)), in their order,
// as bulkRunIds gives them, each handed to use(id, values) with the stored
// values of the asked fields, read in place from the key's line: link lists
// as the link getters read them, other values still to be decoded. The
// values hold only until the store's lines change: use copies out what it
// keeps and writes nothing.
template <typename Use>
void forKeysOfSystem(int64_t keysystemCode, const std::vector<int64_t> &ids,
                     std::initializer_list<std::string_view> asked, Use use) {
  constexpr size_t kMaxFields = 16;
  if (keysystemCode < 1 || asked.size() + 1 > kMaxFields) return;
  std::string_view keyViews[kMaxFields];
  size_t count = 0;
  keyViews[count++] = "ks";
  for (std::string_view k : asked) keyViews[count++] = k;
  const TMiniDB::TPeekKeys keys(keyViews, count);
  // The system's code as the setters store it: a key that holds just that
  // needs no decoding to be known as one of the system.
  const std::string codeAsStored = codeStoredTextOutside(std::to_string(keysystemCode));
  std::string_view values[kMaxFields];
  std::string copies[kMaxFields];
  for (int64_t id : ids) {
    // A value that cannot be viewed in its line (the current record, a
    // quoted value with doubled quotes) is read as a copy.
    if (!DB->peekPlainFieldViews(id, keys, values)) {
      DB->peekPlainFields(id, keys.keys.data(), copies, count);
      for (size_t k = 0; k < count; ++k) values[k] = copies[k];
    }
    // As getKeysystemCodeIfPositive reads it: a number of 1 or more (a text
    // that is no number gives -1, which is below 1 as well).
    if (values[0] != codeAsStored && strToInt64OrMinus1(decodeStoredValue(std::string(values[0]))) != keysystemCode)
      continue;
    use(id, static_cast<const std::string_view *>(values + 1));
  }
}

}  // namespace

int32_t mergeKeysOfSameLocking(int64_t keysystemCode) {
  if (keysystemCode == 0) return -1;
  TBulkRun run(bfMergeKeys);
  if (!run.allowed() || !run.start(waitText())) return -1;
  // The keys are read from their lines, all in one pass: until a key is
  // merged away nothing of what is read here changes but the counts of the
  // key that takes others in, which are summed here as they are written.
  // Only where the plain walk made a record current to read it, while
  // another one stood changed, is that one written back first.
  //
  // A key as read: where its counts, its locking id and its links stand in
  // pools shared by all keys (20 bytes a key; with its counts and the ends
  // of its texts in it, it took 40, and a string and a list of its own
  // made it 88, which thousands of keys took in fresh memory). Its
  // locking id and its links are appended to their pools in the order of
  // the keys read, so that each ends where the next key's begins.
  struct TKeyRead {
    uint32_t key = 0;  // its place in keys
    // Its counts in numbers; its locking id in lockIds; its links in
    // links: the lists of cabinets, cylinders, groups and doors, each
    // sorted and after its length (none when it has none of them).
    uint32_t totalAt = 0, cntAt = 0, lockAt = 0, linksAt = 0;
  };
  std::vector<TKeyRead> reads;
  std::vector<int64_t> numbers;
  std::string lockIds;
  std::vector<int64_t> links;
  const std::vector<int64_t> keys = bulkRunIds(4);
  reads.reserve(keys.size());
  // (Locking ids are short: room for the usual ones at once, instead of
  // the pool copied into twice its room again and again.)
  lockIds.reserve(keys.size() * 8);
  // Counts are mostly one of a few numbers: the last two stored texts are
  // kept with what they decode to (empty or not, and the number's place in
  // numbers).
  struct TCount {
    std::string stored;
    bool known = false, empty = true;
    uint32_t at = 0;
  } counts[2];
  const auto count = [&](size_t which, std::string_view stored) -> const TCount & {
    TCount &c = counts[which];
    if (!c.known || stored != c.stored) {
      const std::string text = decoded(stored);
      c.stored.assign(stored);
      c.known = true;
      c.empty = text.empty();
      c.at = static_cast<uint32_t>(numbers.size());
      numbers.push_back(c.empty ? 0 : numberOr(text, 0));
    }
    return c;
  };
  size_t place = 0;
  forKeysOfSystem(keysystemCode, keys, {"own", "total", "cnt", "l10", "k603", "l8", "l6", "l7", "l3"},
                  [&](int64_t id, const std::string_view *v) {
                    while (keys[place] != id) ++place;
                    if (!v[0].empty() && !decoded(v[0]).empty()) return;
                    const TCount &total = count(0, v[1]), &cnt = count(1, v[2]);
                    if (total.empty || cnt.empty ||
                        (!v[3].empty() && TMiniDB::firstIdOfList(std::string(v[3])) != 0))
                      return;
                    TKeyRead &read = reads.emplace_back();
                    read.key = static_cast<uint32_t>(place);
                    read.totalAt = total.at;
                    read.cntAt = cnt.at;
                    read.lockAt = static_cast<uint32_t>(lockIds.size());
                    read.linksAt = static_cast<uint32_t>(links.size());
                    lockIds += decoded(v[4]);
                    if (v[5].empty() && v[6].empty() && v[7].empty() && v[8].empty()) return;
                    const size_t from = links.size();
                    for (size_t k = 5; k < 9; ++k) {
                      const size_t at = links.size();
                      links.push_back(0);
                      if (!v[k].empty()) TMiniDB::appendIdsOfList(std::string(v[k]), links);
                      std::sort(links.begin() + std::ptrdiff_t(at + 1), links.end());
                      links[at] = int64_t(links.size() - at - 1);
                    }
                    // Lists of no valid id are no links either.
                    if (links.size() - from == 4) links.resize(from);
                  });
  // (A key's texts end where the next key's begin, the last key's at the
  // pools' ends.)
  const auto lockIdOf = [&](size_t r) {
    const size_t end = r + 1 < reads.size() ? reads[r + 1].lockAt : lockIds.size();
    return std::string_view(lockIds).substr(reads[r].lockAt, end - reads[r].lockAt);
  };
  const auto linksOf = [&](size_t r) {
    const size_t end = r + 1 < reads.size() ? reads[r + 1].linksAt : links.size();
    return std::span<const int64_t>(links.data() + reads[r].linksAt, end - reads[r].linksAt);
  };
  // The keys grouped by their locking id, the groups in the order of their
  // first key, each in id order: a pair can only merge inside its group, so
  // walking the groups gives the same merges as comparing every key with
  // every later one. members holds the groups one after the other.
  // (Each locking id is looked up in a table of the first key of its
  // group, open addressing at most two thirds full, instead of a map with
  // a node for each key.)
  std::vector<uint32_t> groupOf(reads.size()), starts;
  {
    constexpr uint32_t kFree = UINT32_MAX;
    size_t slots = 16;
    while (slots < reads.size() + reads.size() / 2) slots *= 2;
    std::vector<uint32_t> firstOfGroup(slots, kFree);
    const std::hash<std::string_view> hash;
    for (size_t r = 0; r < reads.size(); ++r) {
      const std::string_view lockId = lockIdOf(r);
      size_t at = hash(lockId) & (slots - 1);
      while (firstOfGroup[at] != kFree && lockIdOf(firstOfGroup[at]) != lockId) at = (at + 1) & (slots - 1);
      if (firstOfGroup[at] == kFree) {
        firstOfGroup[at] = static_cast<uint32_t>(r);
        groupOf[r] = static_cast<uint32_t>(starts.size());
        starts.push_back(0);
      } else {
        groupOf[r] = groupOf[firstOfGroup[at]];
      }
      ++starts[groupOf[r]];
    }
  }
  uint32_t sum = 0;
  for (uint32_t &start : starts) sum += std::exchange(start, sum);
  starts.push_back(sum);
  std::vector<uint32_t> members(reads.size());
  {
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (size_t r = 0; r < reads.size(); ++r) members[next[groupOf[r]]++] = static_cast<uint32_t>(r);
  }
  const size_t groups = starts.size() - 1;
  std::vector<bool> gone(reads.size());  // merged into another key
  int32_t merged = 0;
  // The changed lines are written outside the store's edit buffer, at the
  // moments and with the texts its walk writes them.
  TMergeEdits edits;
  static const std::string kTotal = "total", kCnt = "cnt", kName = "n", kSecondName = "n2";
  std::vector<TCabinetValues> cabinetValues;
  for (size_t g = 0; g < groups; ++g) {
    if (!run.next(int64_t(g), int64_t(groups))) break;
    const std::span<const uint32_t> group(members.data() + starts[g], starts[g + 1] - starts[g]);
    // Every key of the group has this locking id; merging changes none.
    const std::string lockId(lockIdOf(group[0]));
    for (size_t i = 0; i < group.size(); ++i) {
      if (gone[group[i]]) continue;
      const TKeyRead &taker = reads[group[i]];
      const int64_t key = keys[taker.key];
      // The taker's counts as they grow (it is never taken in itself: only
      // later keys of the group are).
      int64_t total = numbers[taker.totalAt], cnt = numbers[taker.cntAt];
      bool absorbed = false, keyRead = false;
      for (size_t j = i + 1; j < group.size(); ++j) {
        if (gone[group[j]]) continue;
        const TKeyRead &given = reads[group[j]];
        if (!keyRead) {
          edits.reading(key);
          keyRead = true;
        }
        const int64_t givenId = keys[given.key];
        edits.reading(givenId);
        const std::span<const int64_t> givenLinks = linksOf(group[j]);
        if (!std::ranges::equal(givenLinks, linksOf(group[i]))) continue;
        // (The cabinets are the first list, after its length.)
        if (!givenLinks.empty() && givenLinks[0] > 0)
          readCabinetValues(edits, givenId, givenLinks.subspan(1, size_t(givenLinks[0])), cabinetValues);
        else
          cabinetValues.clear();
        if (!edits.deactivate(givenId)) continue;
        if (!cabinetValues.empty()) {
          edits.toStore();
          addCabinetValues(key, cabinetValues);
        }
        edits.reading(key);
        total += numbers[given.totalAt];
        cnt += numbers[given.cntAt];
        edits.setValue(key, kTotal, total);
        edits.setValue(key, kCnt, cnt);
        gone[group[j]] = true;
        absorbed = true;
        ++merged;
      }
      edits.reading(key);
      if (absorbed && !lockId.empty()) {
        edits.deleteValue(key, kSecondName);
        edits.setValue(key, kName, lockId);
      }
    }
  }
  edits.toStore();
  run.finish();
  if (run.cancelled()) info(run.resultText("", merged));
  return merged;
}

int32_t mergeCylindersOfSameLocking(int64_t keysystemCode) {
  if (keysystemCode == 0) return -1;
  TBulkRun run(bfMergeCylinders);
  if (!run.allowed() || !run.start(waitText())) return -1;
  std::vector<std::pair<int64_t, std::string>> candidates;
  for (int64_t cylinder : bulkRunIds(6, true, keysystemCode)) {
    std::string pieces;
    totalText(pieces, cylinder);
    if (field(cylinder, "own").empty() && !pieces.empty()) candidates.emplace_back(cylinder, field(cylinder, "k603"));
  }
  auto reducedLength = [](int64_t id) {
    std::u16string out;
    safeNameCharacters(out, utf8ToUtf16(field(id, "len")));
    return out;
  };
  const auto groups = groupsByLockId(candidates);
  int32_t merged = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (!run.next(int64_t(g), int64_t(groups.size()))) break;
    std::vector<int64_t> group = groups[g];
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i] == 0) continue;
      const int64_t cylinder = group[i];
      const std::u16string length = reducedLength(cylinder);
      TItemList doors;
      DB->getLinkedIds(cylinder, 3, &doors);
      int64_t sum = 0;
      bool absorbed = false;
      std::vector<std::vector<int64_t>> cylinderLinks;  // read once, as a key's above
      for (size_t j = i + 1; j < group.size(); ++j) {
        const int64_t other = group[j];
        if (other == 0 || reducedLength(other) != length) continue;
        if (cylinderLinks.empty()) cylinderLinks = sortedLinks(cylinder, {4, 7});
        if (sortedLinks(other, {4, 7}) != cylinderLinks) continue;
        const int64_t pieces = totalCount(other);
        TItemList otherDoors;
        DB->getLinkedIds(other, 3, &otherDoors);
        if (!DB->deactivateRecord(other)) continue;
        for (int64_t door : otherDoors)
          if (doors.indexOf(door) < 0) doors.add(door);
        sum += pieces;
        group[j] = 0;
        absorbed = true;
        ++merged;
      }
      if (!absorbed) continue;
      // The piece count is read from "total" before "ccnt"; the sum goes
      // where it is read, so no pieces vanish behind an older "total".
      const char *countField = field(cylinder, "total").empty() ? "ccnt" : "total";
      DB->setValue(cylinder, countField, std::to_string(totalCount(cylinder) + sum));
      std::string refusal;
      DB->setLinks(refusal, cylinder, 6, 3, &doors, false);
      const std::string lockId = field(cylinder, "k603");
      if (!lockId.empty()) {
        DB->deleteValue(cylinder, "n2");
        DB->setValue(cylinder, "n", trimStr(lockId + "  " + field(cylinder, "len")));
      }
    }
  }
  run.finish();
  if (run.cancelled()) info(run.resultText("", merged));
  return merged;
}

namespace {

// The separators a key's name may hold that a match by name leaves out.
constexpr bool isNameSeparator(char c) { return c == ' ' || c == '-' || c == '/' || c == '_'; }

}  // namespace

std::string normalizeKeyNameForMatch(const std::string &text) {
  // The separators are dropped, the rest of the name stays: "A-12" is "A12",
  // while "Büro 1" and "Lager 1" keep their differing words. ASCII, which is
  // upper-cased letter by letter, is done in one pass.
  const bool ascii = isAscii(text);
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (isNameSeparator(c)) continue;
    kept += ascii && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return ascii ? kept : upperStr(kept);
}

int64_t findUniqueKeyByPrefix(const std::string &text, int64_t except, const TItemList *list) {
  if (!list) return 0;
  const std::string prefix = upperStr(text);
  int64_t found = 0;
  for (int64_t id : *list) {
    if (id == except) continue;
    const std::string shown = upperStr(displayText(id));
    if (shown.compare(0, prefix.size(), prefix) != 0 || shown.size() < prefix.size()) continue;
    if (shown.size() > prefix.size()) {
      const unsigned char next = static_cast<unsigned char>(shown[prefix.size()]);
      if (next >= 128 || std::isalnum(next)) continue;
    }
    if (found != 0) return 0;
    found = id;
  }
  return found;
}

int64_t findUniqueKeyByNormalizedName(const std::string &text, int64_t except, const TItemList *list) {
  if (!list) return 0;
  const std::string wanted = normalizeKeyNameForMatch(text);
  int64_t found = 0;
  for (int64_t id : *list) {
    if (id == except || normalizeKeyNameForMatch(displayText(id)) != wanted) continue;
    if (found != 0) return 0;
    found = id;
  }
  return found;
}

namespace {

// setLinks of the record's empty list of class n to the ids, while the run
// holds every record: id by id, the record gets it (written back without a
// journal entry when the linked record is taken) and the linked record gets
// the record's id (written back and journalled when the record is taken
// again); then the record is written back and journalled. A month copy made
// at one of those entries holds the lines as setLinks leaves them. An id
// without a line, or a record the run cannot hold, goes through setLinks
// itself.
void linkAllToEmptyList(TMergeEdits &edits, int64_t id, uint8_t classOfThis, uint8_t n,
                        const std::vector<int64_t> &ids) {
  for (int64_t other : ids)
    if (DB->lineOfId(other) < 0 || !edits.holds(other) || !edits.holds(id)) {
      edits.toStore();
      TItemList list;
      for (int64_t i : ids) list.add(i);
      std::string refusal;
      DB->setLinks(refusal, id, classOfThis, n, &list, false);
      return;
    }
  edits.reading(id);
  edits.suppressJournalFor(id);
  for (int64_t other : ids) {
    edits.addLinkedId(id, other, n);
    edits.addLinkedId(other, id, classOfThis);
  }
  edits.resumeJournal();
  edits.flushRecord(id);
}

// removeAllLinks of the record (class 66 kept) while the run holds every
// record: each linked record loses the id (written back and journalled in
// the order removeAllLinks takes them), then the record loses its lists and
// is written back. A record whose links carry values (fields "o<id>"), or
// whose lists are not of the kind the plain routine reads the same way, or
// that is linked to a record the run cannot hold, goes through
// removeAllLinks itself.
void takeAwayAllLinks(TMergeEdits &edits, int64_t id) {
  // Only the class ("c="), the link lists ("l<digits>=") and the links'
  // values ("o<digits>=") are looked at.
  const std::vector<std::string_view> *fields = edits.fields(id, "cCoOlL");
  if (!fields) {
    edits.toStore();
    DB->removeAllLinks(id, false);
    return;
  }
  std::string classText, joined;
  bool linkValues = false;
  for (size_t i = fields->size(); i-- > 0;) {
    const std::string_view f = (*fields)[i];
    const size_t eq = f.find('=');
    if (eq == std::string::npos) continue;
    if (eq == 1 && (f[0] == 'c' || f[0] == 'C')) classText = f.substr(2);
    if ((f[0] == 'o' || f[0] == 'O') && eq > 1 && std::isdigit(static_cast<unsigned char>(f[1]))) linkValues = true;
    if (eq < 2 || eq + 1 >= f.size()) continue;
    if (f[0] != 'L' && f[0] != 'l') continue;
    if (!std::isdigit(static_cast<unsigned char>(f[1])) || !std::isdigit(static_cast<unsigned char>(f[eq - 1])))
      continue;
    const int64_t n = numberOr(std::string(f.substr(1, eq - 1)), 256);
    if (n > 255 || n == 66) continue;
    if (!joined.empty()) joined += ';';
    joined += f.substr(eq + 1);
  }
  std::vector<int64_t> &others = edits.others;
  others.clear();
  TMiniDB::appendIdsOfList(joined, others);
  bool plain = linkValues || classText != "4";
  const std::string valueOfThis = "o" + std::to_string(id);
  for (int64_t other : others) {
    std::string stored;
    edits.peek(other, &valueOfThis, &stored, 1);
    if (!stored.empty() || other > DB->lastId || other == id || DB->lineOfId(other) < 0 || !edits.holds(other))
      plain = true;
  }
  if (plain || others.empty()) {
    edits.toStore();
    DB->removeAllLinks(id, false);
    return;
  }
  // As removeAllLinks unlinks them one by one: the record loses the id
  // (written back without a journal entry when the linked record is
  // taken), the linked record loses the record's (written back and
  // journalled when the next one is taken); then the record is written back
  // and journalled.
  edits.suppressJournalFor(id);
  for (int64_t other : others) {
    const uint8_t otherClass = edits.recordClass(other);
    edits.removeLinkedId(id, other, otherClass);
    edits.removeLinkedId(other, id, 4);
  }
  edits.resumeJournal();
  edits.flushRecord(id);
}

// Whether the setters store the text the stored value decodes to as that
// very value, so that copying the value copies the text: text of printable
// ASCII without "&" is only shifted; other text is the marker and the text
// with each unit below 32, "&" and each from 128 on as "&#<decimal>;" (a
// surrogate only in a pair), all else as it stands. scratch is working
// memory.
bool copiedAsStored(std::string_view stored, std::string &scratch) {
  scratch.assign(stored);
  shiftUnscrambleInPlace(scratch);
  const std::string &text = scratch;
  const size_t n = text.size();
  auto plain = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u <= 127 && c != '&';
  };
  if (n == 0 || text[0] != '\x1e') return std::all_of(text.begin(), text.end(), plain);
  bool escaped = false, afterHigh = false;
  for (size_t i = 1; i < n;) {
    if (text[i] != '&') {
      if (afterHigh || !plain(text[i])) return false;
      ++i;
      continue;
    }
    // "&#", digits without a leading zero, ";".
    size_t j = i + 2;
    if (j >= n || text[i + 1] != '#' || text[j] < '1' || text[j] > '9') return false;
    uint32_t unit = 0;
    for (; j < n && text[j] >= '0' && text[j] <= '9'; ++j) {
      unit = unit * 10 + static_cast<uint32_t>(text[j] - '0');
      if (unit > 0xFFFF) return false;
    }
    if (j >= n || text[j] != ';') return false;
    if (unit >= 32 && unit < 128 && unit != '&') return false;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (afterHigh != low) return false;
    afterHigh = high;
    escaped = true;
    i = j + 1;
  }
  return escaped && !afterHigh;
}

// The text's length in UTF-16 units, as utf8ToUtf16 counts them.
// Valid UTF-8 is counted in place: a unit per byte that begins a character,
// two for a character beyond 16 bits (a lead byte from F0 on).
size_t utf16Length(std::string_view text) {
  // Names are short, and mostly ASCII with a few two-byte characters
  // (umlauts): those are counted in one look at each byte, a unit per byte
  // that is no continuation. Any other byte (a lead from E0 on, or one that
  // starts no sequence) goes to the counting below.
  {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t units = 0, at = 0;
    while (at < n) {
      // (Eight bytes of ASCII are eight units.)
      if (uint64_t word; at + 8 <= n && (std::memcpy(&word, p + at, 8), (word & 0x8080808080808080ULL) == 0)) {
        at += 8;
        units += 8;
        continue;
      }
      const unsigned char b = p[at];
      if (b < 0x80) {
        ++at;
      } else if (b >= 0xC2 && b <= 0xDF && at + 1 < n && (p[at + 1] & 0xC0) == 0x80) {
        at += 2;
      } else {
        break;
      }
      ++units;
    }
    if (at == n) return units;
  }
  if (!isValidUtf8(text)) return utf8ToUtf16(text).size();
  // Eight bytes at a time: a continuation byte has its top bits 10, a lead
  // byte from F0 on its top four bits set (shifting by whole bits keeps
  // each byte's high bit its own).
  constexpr uint64_t highs = 0x8080808080808080ULL;
  const char *p = text.data();
  const size_t n = text.size();
  size_t units = n, at = 0;
  for (; at + 8 <= n; at += 8) {
    uint64_t w;
    std::memcpy(&w, p + at, 8);
    const uint64_t continuation = w & ~(w << 1) & highs, beyond16 = w & (w << 1) & (w << 2) & (w << 3) & highs;
    // (A flag per byte, at its top bit: their number is the top byte of
    // their sum.)
    constexpr uint64_t ones = 0x0101010101010101ULL;
    units = units - static_cast<size_t>(((continuation >> 7) * ones) >> 56) +
            static_cast<size_t>(((beyond16 >> 7) * ones) >> 56);
  }
  for (; at < n; ++at) {
    const auto b = static_cast<unsigned char>(p[at]);
    units = units - ((b & 0xC0) == 0x80) + (b >= 0xF0);
  }
  return units;
}

bool TMergeEdits::moveLinksInPlace(int64_t key, int64_t source) {
  if (key <= 0 || source <= 0 || key == source || !deferring_) return false;
  // The merge's first step: the plan key read as the store would read it
  // (a record changed before written back).
  reading(source);
  if (DB->editDirty || dirty_ || unjournalled_ != 0) return false;
  for (const TKept &k : kept_)
    if (k.unwritten) return false;
  uint32_t taken = 0;
  const int sAt = place(source, taken);
  if (sAt < 0) return false;
  const TKept &s = kept_[static_cast<size_t>(sAt)];
  if (s.items.size() < 2 || DB->journalsRecordOutside(source)) return false;
  // The plan key's class, and its lists of doors, cylinders and groups (an
  // empty list, and the list of class 66, stay as they are); any other
  // link, link value or list not written as the setters write it, or a
  // class other than a plain 4, is left to the merge's own steps.
  struct TList {
    uint8_t n;
    size_t item;         // its item in the plan key's line
    size_t from, count;  // its ids in ids
  };
  TList lists[3];
  size_t listCount = 0;
  int64_t ids[2];
  size_t idCount = 0;
  bool classSeen = false;
  uint64_t listsSeen[4] = {};
  for (size_t at = 0; at < s.items.size(); ++at) {
    const TItem &item = s.items[at];
    const char *w = s.line.data() + item.begin + item.quoted;
    const size_t length = item.end - item.begin - (item.quoted ? 2u : 0u);
    if (length < 2) continue;
    const char first = w[0];
    const bool digit = w[1] >= '0' && w[1] <= '9';
    if ((first == 'c' || first == 'C') && item.nameLength == 1) {
      if (classSeen || item.quoted || first != 'c' || length != 3 || w[2] != '4') return false;
      classSeen = true;
      continue;
    }
    if ((first == 'o' || first == 'O') && digit) return false;
    if ((first != 'l' && first != 'L') || !digit) continue;
    if (item.quoted || first != 'l' || item.nameLength == kNoName || item.nameLength > 4 || w[1] == '0') return false;
    unsigned n = 0;
    for (size_t b = 1; b < item.nameLength; ++b) {
      if (w[b] < '0' || w[b] > '9') return false;
      n = n * 10 + static_cast<unsigned>(w[b] - '0');
    }
    if (n > 255 || ((listsSeen[n / 64] >> (n % 64)) & 1)) return false;
    listsSeen[n / 64] |= uint64_t(1) << (n % 64);
    if (item.nameLength + 1 == length || n == 66) continue;
    if (n != 3 && n != 6 && n != 7) return false;
    // Ids written plainly: digits without a leading zero, one ";" between.
    TList &list = lists[listCount++];
    list.n = static_cast<uint8_t>(n);
    list.item = at;
    list.from = idCount;
    for (size_t b = item.nameLength + 1; b <= length;) {
      size_t end = b;
      int64_t id = 0;
      while (end < length && w[end] >= '0' && w[end] <= '9' && id < INT64_MAX / 10) id = id * 10 + (w[end++] - '0');
      if (end == b || w[b] == '0' || (end < length && w[end] != ';') || idCount == 2) return false;
      ids[idCount++] = id;
      b = end + 1;
    }
    list.count = idCount - list.from;
  }
  if (!classSeen || idCount == 0) return false;
  // Each linked record once, with a line of its own the merge holds, of the
  // class of its list, whose back link can be edited in place and carries
  // no value.
  int otherAt[2];
  int32_t backAt[2];  // the item of each one's list of class 4
  uint8_t classOf[2] = {};
  for (size_t l = 0; l < listCount; ++l)
    for (size_t i = lists[l].from; i < lists[l].from + lists[l].count; ++i) classOf[i] = lists[l].n;
  char valueName[24] = {'o'};
  const std::string_view valueOfSource(
      valueName, static_cast<size_t>(std::to_chars(valueName + 1, valueName + sizeof valueName, source).ptr - valueName));
  for (size_t i = 0; i < idCount; ++i) {
    const int64_t other = ids[i];
    if (other == key || other == source || other > DB->lastId || (i == 1 && ids[0] == other)) return false;
    otherAt[i] = place(other, taken);
    if (otherAt[i] < 0) return false;
    const TKept &o = kept_[static_cast<size_t>(otherAt[i])];
    const std::string_view cls = classText(o);
    if (o.items.size() < 2 || plainClass(cls, -1) != classOf[i] || DB->journalsRecordOutside(other)) return false;
    backAt[i] = find(o, linkKey(4));
    if (!plainListItem(o, backAt[i], 4) || find(o, valueOfSource) >= 0)
      return false;
  }
  const int kAt = place(key, taken);
  if (kAt < 0) return false;
  const TKept &k = kept_[static_cast<size_t>(kAt)];
  if (k.items.size() < 2 || DB->journalsRecordOutside(key)) return false;
  int32_t keyListAt[3];  // the item of each list on the key
  for (size_t l = 0; l < listCount; ++l) {
    keyListAt[l] = find(k, linkKey(lists[l].n));
    if (!plainListItem(k, keyListAt[l], lists[l].n)) return false;
  }
  char keyDigits[24];
  const std::string_view keyText(
      keyDigits, static_cast<size_t>(std::to_chars(keyDigits, keyDigits + sizeof keyDigits, key).ptr - keyDigits)),
      sourceText = valueOfSource.substr(1);
  const auto slot = [](int at) { return static_cast<size_t>(at); };
  // The steps, in their order: the plan key taken, each list set on the key
  // (the key gets an id, the linked record the key's, by turns), the key
  // written back; then the plan key loses each linked record, the lists in
  // the reverse order of its line, and each linked record the plan key, by
  // turns; the plan key written back.
  bool passed[2] = {};
  hold(slot(sAt));
  for (const uint8_t n : {uint8_t(3), uint8_t(6), uint8_t(7)})
    for (size_t l = 0; l < listCount; ++l) {
      if (lists[l].n != n) continue;
      for (size_t i = lists[l].from; i < lists[l].from + lists[l].count; ++i) {
        hold(slot(kAt));
        // (The key's line is as checked until its list's first id is added.)
        editHeldLink(kept_[slot(kAt)], ids[i], n, true, i == lists[l].from ? keyListAt[l] : kNotFound);
        hold(slot(otherAt[i]));
        // (Nothing changed the linked record's line since its list was found.)
        passed[i] = passBackLink(kept_[slot(otherAt[i])], backAt[i], keyText, sourceText);
        if (!passed[i]) editHeldLink(kept_[slot(otherAt[i])], key, 4, true);
      }
      hold(slot(kAt));
      dirty_ = true;
      writeBack();
    }
  hold(slot(sAt));
  for (size_t l = listCount; l-- > 0;)
    for (size_t i = lists[l].from; i < lists[l].from + lists[l].count; ++i) {
      hold(slot(otherAt[i]));
      hold(slot(sAt));
      if (lists[l].count == 1) {
        // The list's only id taken out: the list left empty (its lists are
        // taken from the end of the line on, so the item stands as found).
        TKept &k = kept_[slot(sAt)];
        TItem &item = k.items[lists[l].item];
        const size_t from = item.begin + linkKey(lists[l].n).size() + 1, length = item.end - from;
        k.line.erase(from, length);
        item.end = static_cast<uint32_t>(from);
        moveItemsAfter(k, lists[l].item, -static_cast<ptrdiff_t>(length));
        listChanged();
      } else {
        editHeldLink(kept_[slot(sAt)], ids[i], classOf[i], false);
      }
      hold(slot(otherAt[i]));
      if (passed[i]) listChanged();
      else editHeldLink(kept_[slot(otherAt[i])], source, 4, false);
    }
  hold(slot(sAt));
  dirty_ = true;
  writeBack();
  return true;
}

void TMergeEdits::finishPairInPlace(int64_t key, int64_t source, const std::string &shown) {
  // (The plan key is held; the key is kept.)
  const size_t sAt = at_;
  size_t kAt = 0;
  while (kept_[kAt].id != key) ++kAt;
  // The fields the steps read and set, found once: no step takes a field
  // away, and a field added goes to the end of its line, so each stays
  // where it was found.
  enum {
    kLockId = kPairLockId,
    kType = kPairType,
    kTotal = kPairTotal,
    kName = kPairName,
    kSecondName = kPairSecondName,
    kCount = kPairCount,
    kActive = kPairActive,
    kFields = kPairFields
  };
  static const std::string names[kFields] = {"k603", "kt", "total", "n", "n2", "cnt", "v"};
  int32_t sourceItem[kFields], keyItem[kFields];
  pairFieldItems(kept_[sAt], sourceItem);
  pairFieldItems(kept_[kAt], keyItem);
  // The value of field f as stored in the item (in room where its quotes
  // are doubled), '' without one.
  const auto storedOf = [&](const TKept &k, int32_t item, size_t f, std::string &room) {
    return item < 0 ? std::string_view() : afterName(itemText(k, static_cast<size_t>(item), room), names[f]);
  };
  // The plan key's values as stored (its line does not change before it is
  // deactivated; its names are read where the key takes them), the key's
  // read before any is set.
  std::string_view sourceStored[5];
  for (const size_t f : {size_t(kLockId), size_t(kType), size_t(kTotal)})
    sourceStored[f] = storedOf(kept_[sAt], sourceItem[f], f, pair.sourceStored[f]);
  std::string(&sourceValues)[5] = pair.sourceValues, (&keyValues)[4] = pair.keyValues;
  const auto decoded = [this](std::string_view stored, std::string &value) -> const std::string & {
    value.clear();
    if (!stored.empty()) decode(value, stored);
    return value;
  };
  const TKept &keyLine = kept_[kAt];
  const bool keyWithoutLockId =
      decoded(storedOf(keyLine, keyItem[kLockId], kLockId, scratch_), keyValues[kLockId]).empty();
  const int64_t keyType = numberOr(decoded(storedOf(keyLine, keyItem[kType], kType, scratch_), keyValues[kType]), -1),
                keyTotal =
                    numberOr(decoded(storedOf(keyLine, keyItem[kTotal], kTotal, scratch_), keyValues[kTotal]), 0),
                keyCount = numberOr(decoded(storedOf(keyLine, keyItem[kCount], kCount, scratch_), keyValues[3]), 0);
  // The plan key's value given to the key: as it is stored, where the
  // setters would store the text it decodes to so.
  // A field copied as stored whose name both lines write as the setters
  // name it: the plan key's item as it is written is what the setters write
  // of it (the line is one the store writes), so its bytes are put in as
  // they stand, not coded again from its text. Whether anything changed.
  const auto copyWritten = [&](size_t f, bool &changedLine) {
    TKept &k = kept_[kAt];
    const TKept &from = kept_[sAt];
    const std::string &name = names[f];
    if (sourceItem[f] < 0 || k.items.size() < 2) return false;
    const TItem &given = from.items[static_cast<size_t>(sourceItem[f])];
    if (given.nameLength != name.size() || !writtenAt(from.line, given.begin + given.quoted, name)) return false;
    const std::string_view written(from.line.data() + given.begin, given.end - given.begin);
    if (keyItem[f] < 0) {
      // (An empty value adds no field.)
      if (given.nameLength + 1 + (given.quoted ? 2u : 0u) == given.end - given.begin) return true;
      k.line += ',';
      TItem item = given;
      item.begin = static_cast<uint32_t>(k.line.size());
      k.line += written;
      item.end = static_cast<uint32_t>(k.line.size());
      k.items.push_back(item);
      changedLine = true;
      return true;
    }
    TItem &item = k.items[static_cast<size_t>(keyItem[f])];
    if (item.nameLength != name.size() || !writtenAt(k.line, item.begin + item.quoted, name)) return false;
    const size_t at = item.begin, length = item.end - item.begin;
    changedLine = length != written.size() || std::memcmp(k.line.data() + at, written.data(), length) != 0;
    if (!changedLine) return true;
    replaceBytes(k.line, at, length, written);
    item.end = static_cast<uint32_t>(at + written.size());
    item.quoted = given.quoted;
    item.doubled = given.doubled;
    moveItemsAfter(k, static_cast<size_t>(keyItem[f]),
                   static_cast<ptrdiff_t>(written.size()) - static_cast<ptrdiff_t>(length));
    return true;
  };
  const auto copyValue = [&](size_t f) {
    hold(kAt);
    const bool texts = isNameKey(names[f]);
    if (copiedAsStored(sourceStored[f], pair.scratch)) {
      bool changedLine = false;
      if (!copyWritten(f, changedLine)) changedLine = setHeldAt(keyItem[f], names[f], sourceStored[f]);
      if (changedLine) changed(texts);
    } else if (setHeldAt(keyItem[f], names[f], codeStoredTextOutside(decoded(sourceStored[f], sourceValues[f])))) {
      changed(texts);
    }
  };
  if (!decoded(sourceStored[kLockId], sourceValues[kLockId]).empty() && keyWithoutLockId) copyValue(kLockId);
  const int64_t sourceType = numberOr(decoded(sourceStored[kType], sourceValues[kType]), -1);
  if (sourceType > 0 && keyType < 1) copyValue(kType);
  settleTextsOf(source);
  if (const std::string_view sourceShown = DB->displayTextView(source); utf16Length(shown) < utf16Length(sourceShown)) {
    for (const size_t f : {size_t(kName), size_t(kSecondName)})
      sourceStored[f] = storedOf(kept_[sAt], sourceItem[f], f, pair.sourceStored[f]);
    copyValue(kName);
    copyValue(kSecondName);
    // The key's name now decodes to what the plan key's does, which is the
    // plan key's display text where neither class has display routines
    // (its second name is no part of it). (The texts change no more before
    // the key is written back.)
    if (!DB->displayFunctions[DB->classOfId(key)] && !DB->displayFunctions[DB->classOfId(source)]) {
      kept_[kAt].display.assign(sourceShown);
      kept_[kAt].displayKnown = true;
    }
  }
  const int64_t sourceTotal = numberOr(decoded(sourceStored[kTotal], sourceValues[kTotal]), 0);
  if (sourceTotal > 0 && keyTotal <= 1) {
    const int64_t count = sourceTotal - (keyTotal - keyCount);
    hold(kAt);
    if (setHeldAt(keyItem[kCount], names[kCount], codedNumber(count))) changed(false);
    if (setHeldAt(keyItem[kTotal], names[kTotal], codedNumber(sourceTotal))) changed(false);
  }
  // Deactivated as deactivate does it: the plan key has no links left (its
  // lists hold none, its class is a plain 4).
  hold(sAt);
  setHeldAt(sourceItem[kActive], names[kActive], "0");
  dirty_ = true;
  DB->setActiveOfId(source, false);
}

// Merges the plan key source into the handed-out key, whose display text
// was shown; source is no longer a candidate. With edits (quick): the
// fields are read from the lines instead of making the two records current
// by turns, the changed lines are written through edits, and a kind of link
// the plan key does not have is not set on the handed-out key, which has
// none either (it was chosen so, and only its own merge gives it some), so
// setting the empty list would change nothing.
// The plan key's cabinets pass to the key that takes it over, with its
// counts and hooks there (the hooks of a key in one cabinet only may still
// stand in its older field "cabpos"), so the pieces the key takes over stay
// in the cabinets that keep them. A cabinet the key is in already keeps the
// key's own values.
void takeOverCabinets(int64_t key, int64_t source) {
  TItemList linked;
  DB->getLinkedIds(source, 8, &linked);
  for (const int64_t cabinet : toVector(linked)) {
    if (DB->isLinked(key, 8, cabinet)) continue;
    std::string values[3];
    DB->getLinkValue(values[0], source, cabinet, kCabinetValueNames[0]);
    DB->getLinkValue(values[1], source, cabinet, kCabinetValueNames[1]);
    hookNumbersInCabinet(values[2], source, cabinet);
    DB->link(key, cabinet, 4, 8);
    for (size_t v = 0; v < 3; ++v)
      if (!values[v].empty()) DB->setLinkValue(key, cabinet, kCabinetValueNames[v], values[v]);
  }
}

void mergeKeyInto(int64_t key, int64_t source, const std::string &shown, TMergeEdits *edits) {
  // The usual pair is merged on the lines held side by side, before any of
  // the room the general steps below use is set up.
  if (edits && edits->moveLinksInPlace(key, source)) {
    edits->finishPairInPlace(key, source, shown);
    return;
  }
  const bool quick = edits != nullptr;
  // The fields the steps below read, each record's from one look at its
  // line once the links are moved (the steps change none of them before
  // reading it).
  // Each field by its place in these lists (both begin alike).
  enum { kLockId, kType, kTotal, kCount = 3, kName = 3, kSecondName };
  static const std::string sourceKeys[] = {"k603", "kt", "total", "n", "n2"};
  static const std::string keyKeys[] = {"k603", "kt", "total", "cnt"};
  // Quick: the values as stored, each decoded when it is first read.
  // (Quick: in the room the edits keep, the decoded values emptied.)
  std::optional<TMergeEdits::TPairValues> own;
  if (!quick) own.emplace();
  TMergeEdits::TPairValues &values = quick ? edits->pair : *own;
  if (quick) {
    for (std::string &value : values.sourceValues) value.clear();
    for (std::string &value : values.keyValues) value.clear();
  }
  std::string(&sourceValues)[5] = values.sourceValues, (&keyValues)[4] = values.keyValues,
             (&sourceStored)[5] = values.sourceStored, (&keyStored)[4] = values.keyStored;
  bool sourceDecoded[5] = {}, keyDecoded[4] = {};
  auto read = [&](int64_t id, size_t i) -> const std::string & {
    const bool isSource = id == source;
    std::string &value = isSource ? sourceValues[i] : keyValues[i];
    if (!quick) {
      value = field(id, (isSource ? sourceKeys : keyKeys)[i].c_str());
    } else if (bool &done = isSource ? sourceDecoded[i] : keyDecoded[i]; !done) {
      const std::string &stored = isSource ? sourceStored[i] : keyStored[i];
      if (!stored.empty()) edits->decode(value, stored);
      done = true;
    }
    return value;
  };
  // (Names given as kept texts, not made again for each call.)
  auto setValue = [&](const std::string &name, const std::string &text) {
    if (quick) edits->setValue(key, name, text);
    else DB->setValue(key, name, text);
  };
  // The plan key's value given to the key: as it is stored, where the
  // setters would store the text it decodes to so.
  std::string &scratch = values.scratch;
  // (The field of the same name; i is its place in sourceKeys.)
  auto copyValue = [&](size_t i) {
    const std::string &name = sourceKeys[i];
    if (quick && copiedAsStored(sourceStored[i], scratch)) edits->setStoredValue(key, name, sourceStored[i]);
    else setValue(name, read(source, i));
  };
  auto number = [&](int64_t id, size_t i, int64_t fallback = 0) { return numberOr(read(id, i), fallback); };
  if (quick) {
    // The plain steps read the plan key's lists class by class, making it
    // current (which writes back the record changed before).
    edits->reading(source);
    // Kept from here on: the steps below read and change it.
    edits->keep(source);
    static const std::string listKeys[] = {"l3", "l6", "l7"};
    std::string(&lists)[3] = values.lists;
    edits->peek(source, listKeys, lists, 3);
    const uint8_t classes[] = {3, 6, 7};
    for (size_t c = 0; c < 3; ++c) {
      if (lists[c].empty()) continue;
      std::vector<int64_t> &links = edits->links;
      links.clear();
      TMiniDB::appendIdsOfList(lists[c], links);
      if (!links.empty()) linkAllToEmptyList(*edits, key, 4, classes[c], links);
    }
    static const std::string cabinetsKey = "l8";
    std::string cabinets;
    edits->peek(source, &cabinetsKey, &cabinets, 1);
    if (!cabinets.empty()) {
      edits->toStore();
      takeOverCabinets(key, source);
    }
    takeAwayAllLinks(*edits, source);
  } else {
    for (uint8_t n : {uint8_t(3), uint8_t(6), uint8_t(7)}) {
      TItemList links;
      DB->getLinkedIds(source, n, &links);
      std::string refusal;
      DB->setLinks(refusal, key, 4, n, &links, false);
    }
    takeOverCabinets(key, source);
    DB->removeAllLinks(source, false);
  }
  if (quick) {
    edits->peek(source, sourceKeys, sourceStored, 5);
    edits->peek(key, keyKeys, keyStored, 4);
  }
  if (!read(source, kLockId).empty() && read(key, kLockId).empty()) copyValue(kLockId);
  const int64_t sourceType = number(source, kType, -1), keyType = number(key, kType, -1);
  if (sourceType > 0 && keyType < 1) copyValue(kType);
  if (quick) edits->settleTextsOf(source);
  if (utf16Length(shown) < utf16Length(DB->displayTextView(source))) {
    copyValue(kName);
    copyValue(kSecondName);
  }
  const int64_t sourceTotal = number(source, kTotal), keyTotal = number(key, kTotal);
  if (sourceTotal > 0 && keyTotal <= 1) {
    const int64_t count = sourceTotal - (keyTotal - number(key, kCount));
    if (quick) {
      edits->setValue(key, keyKeys[kCount], count);
      edits->setValue(key, keyKeys[kTotal], sourceTotal);
    } else {
      setValue(keyKeys[kCount], std::to_string(count));
      setValue(keyKeys[kTotal], std::to_string(sourceTotal));
    }
  }
  if (quick) edits->deactivate(source);
  else DB->deactivateRecord(source);
}

// normalizeKeyNameForMatch of a text whose upper-cased form is at hand:
// the separators dropped from that form. Upper-casing maps each character
// on its own and keeps the separators, so the order does not matter, as
// long as dropping a separator joins no bytes into another character (no
// separator stands before a continuation byte) and the separators counted
// before and after agree.
std::string normalizedFromUpper(const std::string &text, const std::string &upper) {
  size_t separators = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!isNameSeparator(text[i])) continue;
    ++separators;
    if (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
      return normalizeKeyNameForMatch(text);
  }
  std::string kept(upper.size(), '\0');
  char *at = kept.data();
  for (const char c : upper) {
    if (!isNameSeparator(c)) *at++ = c;
    else if (separators-- == 0) return normalizeKeyNameForMatch(text);
  }
  if (separators != 0) return normalizeKeyNameForMatch(text);
  kept.resize(static_cast<size_t>(at - kept.data()));
  return kept;
}

// ASCII bytes upper-cased, and whether a name without separators keeps them.
constexpr std::array<uint8_t, 128> kAsciiUpper = [] {
  std::array<uint8_t, 128> table{};
  for (int c = 0; c < 128; ++c) table[size_t(c)] = uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c);
  return table;
}();
constexpr std::array<uint8_t, 128> kKeptInName = [] {
  std::array<uint8_t, 128> table{};
  for (int c = 0; c < 128; ++c) table[size_t(c)] = !isNameSeparator(static_cast<char>(c));
  return table;
}();

// upperStr of a name and normalizeKeyNameForMatch of it, in one pass for
// ASCII and the umlauts ä, ö and ü (which upper-case to Ä, Ö and Ü, two
// bytes each, as upperStr maps them; no separator stands before a byte of
// theirs); a text with any other byte beyond ASCII goes to upperStr and
// normalizedFromUpper.
void upperAndNormalizedName(std::string_view text, std::string &upper, std::string &normalized) {
  const size_t n = text.size();
  upper.resize(n);
  normalized.resize(n);
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  char *out = upper.data(), *kept = normalized.data();
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      const char u = static_cast<char>(kAsciiUpper[c]);
      out[i] = u;
      kept[k] = u;
      k += kKeptInName[c];
      continue;
    }
    const unsigned char next = i + 1 < n ? p[i + 1] : 0;
    if (c != 0xC3 || (next != 0xA4 && next != 0xB6 && next != 0xBC && next != 0x84 && next != 0x96 && next != 0x9C)) {
      const std::string whole(text);
      upper = upperStr(whole);
      normalized = normalizedFromUpper(whole, upper);
      return;
    }
    // (Lower-case ä, ö, ü are 0x20 above their capitals.)
    const char second = static_cast<char>(next == 0xA4 || next == 0xB6 || next == 0xBC ? next - 0x20 : next);
    out[i] = kept[k] = static_cast<char>(c);
    out[i + 1] = kept[k + 1] = second;
    k += 2;
    ++i;
  }
  normalized.resize(k);
}

// The plan keys a merge may take, looked up by name instead of by a walk
// through every candidate for every handed-out key. A plan key's
// upper-cased display text is filed under every text it begins with and
// may be found by: itself, and each beginning that a byte below 128 that is
// no letter or digit follows; its name without separators is filed too.
// Both files hold a number made of each text (FNV-1a), chained from a head
// per bucket of the number's leading bits, and a text found by its number
// is compared with the one asked for. Only the record merged away changes
// its text during a run, and it leaves the candidates, so the texts read
// once stay those the walk would read. Answers as findUniqueKeyByPrefix and
// findUniqueKeyByNormalizedName over the candidates still left, given the
// upper-cased text and its form without separators: the entry found, by
// its place, or kNone when none or several.
//
// The index is built in fresh memory at every run: the texts stand in one
// pool, and each filed text is written once where it stays (no list to
// sort into buckets afterwards).
class TSimilarKeyIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // (ids stays as it is while the index is used.)
  explicit TSimilarKeyIndex(const std::vector<int64_t> &ids) : ids_(ids) {
    for (int c = 0; c < 128; ++c) follows_[size_t(c)] = !std::isalnum(c);
    entries_.reserve(ids.size());
    size_t room = 0;
    for (int64_t id : ids) room += 2 * DB->displayTextView(id).size();
    pool_.reserve(room);
    std::string upper, normalized;
    size_t prefixes = 0;
    for (int64_t id : ids) {
      // (Read in place: nothing changes the texts while the index is built.)
      upperAndNormalizedName(DB->displayTextView(id), upper, normalized);
      TEntry e;
      e.upperAt = pool_.size();
      e.upperLength = static_cast<uint32_t>(upper.size());
      e.normalizedLength = static_cast<uint32_t>(normalized.size());
      pool_ += upper;
      pool_ += normalized;
      entries_.push_back(e);
      prefixes += 1;
      for (const char c : upper) prefixes += mayFollowPrefix(c);
    }
    removed_.assign(entries_.size(), false);
    byPrefix_.begin(prefixes);
    byNormalized_.begin(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
      const std::string_view upperText = upperOf(entries_[i]);
      uint64_t h = kFnvOffset;
      for (size_t p = 0;; ++p) {
        if (filedUpTo(upperText, p)) byPrefix_.add(h, static_cast<uint32_t>(i));
        if (p == upperText.size()) break;
        h = fnvStep(h, upperText[p]);
      }
      const std::string_view normalizedText = normalizedOf(entries_[i]);
      byNormalized_.add(numberOf(normalizedText), static_cast<uint32_t>(i));
    }
  }

  uint32_t byPrefix(const std::string &upper, int64_t except) const {
    return unique(byPrefix_, upper, except, [this](const TEntry &e) { return upperOf(e); },
                  [this](std::string_view own, size_t length) { return filedUpTo(own, length); });
  }

  uint32_t byNormalizedName(const std::string &normalized, int64_t except) const {
    return unique(byNormalized_, normalized, except, [this](const TEntry &e) { return normalizedOf(e); },
                  [](std::string_view own, size_t length) { return own.size() == length; });
  }

  int64_t idOf(uint32_t entry) const { return ids_[entry]; }

  // The entry is no candidate any more.
  void remove(uint32_t entry) { removed_[entry] = true; }

 private:
  // A candidate (its id stands at the same place in ids_): its texts in
  // the pool, the form without separators right behind the upper-cased.
  struct TEntry {
    size_t upperAt = 0;
    uint32_t upperLength = 0, normalizedLength = 0;
  };
  // A text an entry is filed under: the upper half of its number, the
  // entry, and the next text filed in the same bucket (kNone: the last).
  // The text is the entry's own up to a length it is filed under, which
  // the entry's own text tells (12 bytes a text, in fresh memory at every
  // run, instead of 16 with the length).
  struct TFiled {
    uint32_t high, entry, next;
  };
  // Texts filed by their numbers' leading bits: bucket b's texts are
  // chained from heads[b], in no particular order (all entries filed under
  // one number are looked at).
  struct TFile {
    std::vector<TFiled> filed;
    std::vector<uint32_t> heads;
    unsigned shift = 31;

    size_t bucketOf(uint32_t high) const { return static_cast<size_t>(high >> shift); }

    // Room for so many texts, about one per bucket.
    void begin(size_t texts) {
      unsigned bits = 1;
      while (bits < 24 && (size_t(1) << bits) < texts) ++bits;
      shift = 32 - bits;
      heads.assign(size_t(1) << bits, kNone);
      filed.reserve(texts);
    }

    void add(uint64_t number, uint32_t entry) {
      const auto high = static_cast<uint32_t>(number >> 32);
      uint32_t &head = heads[bucketOf(high)];
      filed.push_back({high, entry, head});
      head = static_cast<uint32_t>(filed.size() - 1);
    }
  };
  static constexpr uint64_t kFnvOffset = 14695981039346656037ULL, kFnvPrime = 1099511628211ULL;
  static uint64_t fnvStep(uint64_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * kFnvPrime; }
  static uint64_t numberOf(std::string_view text) {
    uint64_t h = kFnvOffset;
    for (const char c : text) h = fnvStep(h, c);
    return h;
  }
  // A byte after which a beginning still counts as the whole name (a byte
  // below 128 that is no letter or digit, as the classification of the
  // time has it, asked once per run).
  bool mayFollowPrefix(char c) const {
    const auto u = static_cast<unsigned char>(c);
    return u < 128 && follows_[u];
  }
  // Whether an upper-cased text is filed under its beginning of so many
  // bytes (at most its length): the whole text, or one that a byte after
  // which it still counts as the whole name follows.
  bool filedUpTo(std::string_view upper, size_t length) const {
    return length == upper.size() || mayFollowPrefix(upper[length]);
  }
  std::array<bool, 128> follows_{};
  std::string_view upperOf(const TEntry &e) const { return std::string_view(pool_).substr(e.upperAt, e.upperLength); }
  std::string_view normalizedOf(const TEntry &e) const {
    return std::string_view(pool_).substr(e.upperAt + e.upperLength, e.normalizedLength);
  }
  // The only entry still a candidate, other than except, filed under the
  // text (whose own text, as textOf gives it, begins with it, and is filed
  // under its beginning of that length, as filedUpTo tells); kNone when
  // none or several. (An entry filed under two texts of numbers alike
  // stands twice in a bucket: it counts once.)
  template <typename TextOf, typename FiledUpTo>
  uint32_t unique(const TFile &file, const std::string &text, int64_t except, TextOf textOf,
                  FiledUpTo filedUpTo) const {
    const auto high = static_cast<uint32_t>(numberOf(text) >> 32);
    uint32_t found = kNone;
    for (uint32_t i = file.heads[file.bucketOf(high)]; i != kNone;) {
      const TFiled &f = file.filed[i];
      i = f.next;
      if (f.high != high || f.entry == found) continue;
      if (removed_[f.entry] || ids_[f.entry] == except) continue;
      const std::string_view own = textOf(entries_[f.entry]);
      if (own.size() < text.size() || !filedUpTo(own, text.size()) || own.substr(0, text.size()) != text) continue;
      if (found != kNone) return kNone;
      found = f.entry;
    }
    return found;
  }
  const std::vector<int64_t> &ids_;
  std::vector<TEntry> entries_;
  std::vector<bool> removed_;  // the entries merged away
  std::string pool_;
  TFile byPrefix_, byNormalized_;
};

}  // namespace

bool mergeSimilarKey(int64_t key, TItemList *sources) {
  const std::string shown = displayText(key);
  int64_t source = findUniqueKeyByPrefix(shown, key, sources);
  if (source == 0) source = findUniqueKeyByNormalizedName(shown, key, sources);
  if (source == 0) return false;
  sources->remove(source);
  mergeKeyInto(key, source, shown, nullptr);
  return true;
}

int32_t mergeSimilarKeys(int64_t keysystemCode) {
  if (keysystemCode == 0) return -1;
  TBulkRun run(bfMergeSimilarKeys);
  if (!run.allowed() || !run.start(waitText())) return -1;
  std::vector<int64_t> sources, targets;
  // Held keys mostly hold one of a few values in "own": the last one is
  // decoded once.
  std::string lastOwn;
  bool lastOwnEmpty = false;
  const auto noOwner = [&](std::string_view own) {
    if (own.empty()) return true;
    if (own != lastOwn) {
      lastOwn.assign(own);
      lastOwnEmpty = decoded(own).empty();
    }
    return lastOwnEmpty;
  };
  const std::vector<int64_t> keys = bulkRunIds(4);
  // (Room for all at once: growing by halves takes big blocks again and again.)
  sources.reserve(keys.size());
  targets.reserve(keys.size());
  forKeysOfSystem(keysystemCode, keys, {"own", "l3", "l6", "l7"}, [&](int64_t id, const std::string_view *v) {
    if (noOwner(v[0])) sources.push_back(id);
    else if (v[1].empty() && v[2].empty() && v[3].empty()) targets.push_back(id);
  });
  TSimilarKeyIndex index(sources);
  // The changed lines are written outside the store's edit buffer, with
  // the texts the plain merge writes them; a pair's lines are put in place
  // once the pair is merged, in the order the plain merge first writes them.
  TMergeEdits edits;
  edits.deferWriteBacks();
  // (Room kept from key to key.)
  std::string shown, upper, normalized;
  const int32_t merged = run.forEach(targets, [&](int64_t key) -> int32_t {
    DB->getDisplayText(shown, key);
    upperAndNormalizedName(shown, upper, normalized);
    uint32_t found = index.byPrefix(upper, key);
    if (found == TSimilarKeyIndex::kNone) found = index.byNormalizedName(normalized, key);
    if (found == TSimilarKeyIndex::kNone) return 0;
    index.remove(found);
    mergeKeyInto(key, index.idOf(found), shown, &edits);
    edits.settle();
    return 1;
  });
  edits.toStore();
  run.finish();
  if (run.cancelled()) info(run.resultText("", merged));
  return merged;
}

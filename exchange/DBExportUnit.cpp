#include "exchange/DBExportUnit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"
#include "base/ProgressShareUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "data/ItemLockUnit.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ImportCommon.h"
#include "platform/Files.h"

namespace {

// No building has this id: only the list decides in isInBuildings.
constexpr int64_t kNoBuilding = -1;

// The export's wait panel shows a bar in thousandths of the work. A copy
// of 100,000 records is written in a moment; its reduction goes through
// every person and, for the marked buildings, every key, cylinder and door,
// which takes seconds.
constexpr long long kExportScale = 1000;
// The copy without reduction: writing it, then placing it.
constexpr long long kCopyWritten = 900;
// The reduced copy: writing it, the reduction, placing the result.
constexpr long long kReducedCopyWritten = 50, kReduced = 970;
// The reduction's own scale: opening the copy, going through the records,
// saving the result.
constexpr long long kCopyOpened = 100, kRecordsDone = 950;

// Moves the export's bar to the thousandth and keeps the window alive.
void showExportProgress(long long position) {
  uiHooks().progress(std::string(), std::clamp(position, 0LL, kExportScale), kExportScale);
  uiHooks().processMessages();
}

// The part of the bar a step of its own scale takes (the reading of the
// copy), keeping the window alive at each report.
class TExportStep : public TProgressShare {
 public:
  using TProgressShare::TProgressShare;
  void progress(const std::string &text, long long position, long long maximum) override {
    TProgressShare::progress(text, position, maximum);
    processMessages();
  }
};

// The bar over records gone through one by one: from..to of the scale for
// the count expected, told whenever it reaches the next thousandth.
class TRecordsProgress {
 public:
  TRecordsProgress(long long from, long long to, long long expected)
      : from_(from), to_(to), expected_(std::max(expected, 1LL)) {
    showExportProgress(from_);
  }
  void step() {
    const long long at = from_ + (to_ - from_) * std::min(++done_, expected_) / expected_;
    if (at > shown_) showExportProgress(shown_ = at);
  }

 private:
  long long from_, to_, expected_, done_ = 0;
  long long shown_ = -1;
};

TMLStringList *exportPhrases() {
  static TMLStringList *table = nullptr;
  if (table) return table;
  table = createMLStringList(lngGerman);
  table->addPhrase("DBExport", 0);
  table->addPhrase("Bitte wählen Sie einen anderen Namen.", 2);
  table->addPhrase("Fotos, Grundrisse und das Protokoll sind in der exportierten Datenbank nicht enthalten.", 4);
  return table;
}

std::string fileNamePart(const std::string &path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fields a record keeps whatever is removed: id, class, active flag,
// creation stamps, link lists and link values.
bool isStructureKey(const std::string &key) {
  if (key == "i" || key == "c" || key == "v" || key == "cd" || key == "cu") return true;
  if (key.size() >= 2 && (key[0] == 'l' || key[0] == 'o')) {
    for (size_t i = 1; i < key.size(); ++i)
      if (key[i] < '0' || key[i] > '9') return false;
    return true;
  }
  return false;
}

// The name of a field line, '' when it has no '='.
std::string_view fieldName(const std::string &line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string_view() : std::string_view(line).substr(0, eq);
}

// Removes every field of the record but its structure and the kept keys.
void keepOnly(TMiniDB &store, int64_t id, const std::vector<std::string> &kept) {
  // One field deletion after the other finds each name's first line,
  // without case. Where no two names of the record are alike without case
  // and none removed is "v", "n" or "n2" in other letters (they touch the
  // active flag and the texts), that is the line itself: the lines go in one
  // pass over the record.
  if (store.selectRecord(id)) {
    TQStringList &lines = *store.editRecord;
    std::vector<std::string> lowered;
    std::vector<int32_t> drop;
    bool plain = true;
    for (int32_t i = 0; i < lines.Count() && plain; ++i) {
      const std::string_view name = fieldName(lines.items()[size_t(i)].text);
      if (name.empty()) continue;
      std::string lower(name);
      for (char &c : lower) {
        plain = plain && static_cast<unsigned char>(c) < 0x80;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      }
      if (std::find(lowered.begin(), lowered.end(), lower) != lowered.end()) plain = false;
      lowered.push_back(lower);
      const std::string key(name);
      if (isStructureKey(key) || std::find(kept.begin(), kept.end(), key) != kept.end()) continue;
      if (lower == "v" || lower == "n" || lower == "n2") plain = false;
      drop.push_back(i);
    }
    if (plain) {
      for (auto i = drop.rbegin(); i != drop.rend(); ++i) lines.Delete(*i);
      if (!drop.empty()) store.editDirty = true;
      return;
    }
  }
  TStringList fields;
  store.copyFieldsTo(id, &fields);
  for (int32_t i = 0; i < fields.Count(); ++i) {
    const std::string key = fields.Names(i);
    if (key.empty() || isStructureKey(key)) continue;
    bool keep = false;
    for (const auto &k : kept) keep = keep || k == key;
    if (!keep) store.deleteValue(id, key);
  }
}

// Removes every line of the field, also one named in other letters.
void removeField(TMiniDB &store, int64_t id, const std::string &key) {
  if (!store.selectRecord(id)) return;
  while (store.editRecord->deleteValue(key)) store.editDirty = true;
}

// A private folder (0700) beside the target; '' when it cannot be made.
std::string makePrivateFolder(const std::string &target, std::string &error) {
  std::string folder = fsFolderOf(target);
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::string pattern = folder + ".vaultra-export-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    error = std::string("mkdtemp(") + folder + "): " + std::strerror(errno);
    return std::string();
  }
  return std::string(buffer.data()) + "/";
}

// Places the finished file under the target name without ever replacing a
// file of that name: a hard link where the file system has them, else a
// new file created exclusively and filled.
bool placeExclusively(const std::string &finished, const std::string &target, bool &clash, std::string &error) {
  TFsError err;
  if (fsLink(finished, target, &err)) {
    fsSyncFolder(fsFolderOf(target), nullptr);
    return true;
  }
  if (err.err == EEXIST) {
    clash = true;
    return false;
  }
  std::string bytes;
  if (loadFileToString(bytes, finished) > rOk) {
    error = "read(" + finished + ")";
    return false;
  }
  err.clear();
  const int fd = fsCreateExclusive(target, 0644, &err);
  if (fd < 0) {
    clash = err.err == EEXIST;
    error = err.text();
    return false;
  }
  bool ok = fsWriteAll(fd, bytes.data(), bytes.size(), target, &err) && fsFsync(fd, target, &err);
  fsClose(fd, target, nullptr);
  if (!ok) {
    error = err.text();
    fsRemove(target, nullptr);
    return false;
  }
  fsSyncFolder(fsFolderOf(target), nullptr);
  return true;
}

}  // namespace

bool exportItemInBuildings(TMiniDB &store, int64_t item, const std::unordered_set<int64_t> &buildings) {
  static const std::string keys[5] = {"c", "kt", "l3", "l6", "l7"};
  std::string values[5];
  store.peekPlainFields(item, keys, values, 5);
  const uint8_t recordClass = store.classOfId(item);
  std::vector<int64_t> doors;
  bool plain = values[0] == std::to_string(recordClass);
  if (plain && recordClass == kClassDoor) {
    doors.push_back(item);
  } else if (plain && recordClass == kClassCylinder) {
    TMiniDB::appendIdsOfList(values[2], doors);
  } else if (plain && recordClass == kClassKey && values[4].empty() && decodeStoredValue(values[1]) != "5") {
    TMiniDB::appendIdsOfList(values[2], doors);
    std::vector<int64_t> cylinders;
    TMiniDB::appendIdsOfList(values[3], cylinders);
    std::string cylinderDoors;
    for (int64_t cylinder : cylinders) {
      store.peekPlain(cylinderDoors, cylinder, "l3");
      TMiniDB::appendIdsOfList(cylinderDoors, doors);
    }
  } else {
    plain = false;
  }
  if (!plain) {
    TItemList list;
    for (int64_t building : buildings) list.add(building);
    return isInBuildings(&store, item, kNoBuilding, &list);
  }
  std::string building;
  for (int64_t door : doors) {
    store.peekPlain(building, door, "l2");
    if (buildings.count(TMiniDB::firstIdOfList(building))) return true;
  }
  return false;
}

std::string dbExportPhrase(int32_t number) { return exportPhrases()->getLngStr(number).text; }

bool dbExportUsersForced() { return !holdsImportRight(rightManageUsers); }

TDBExportChoice defaultDBExportChoice(const TItemList *markedBuildings) {
  TDBExportChoice choice;
  choice.onlyMarkedHouses = markedBuildings && markedBuildings->count() > 0;
  return choice;
}

int32_t dbExportMask(const TDBExportChoice &choice) {
  int32_t mask = 0;
  if (choice.anonymise) {
    if (choice.anoNames) mask += dbxNames;
    if (choice.anoDept) mask += dbxDepartment;
    if (choice.anoNr) mask += dbxNumber;
    if (choice.anoRem) mask += dbxRemark;
    if (mask == 0) return -1;
  }
  if (choice.persons == dbxWithoutPersons) mask = 31;
  else if (choice.persons == dbxOnlyHousePersons) mask += dbxOtherPersons;
  if (choice.onlyMarkedHouses) mask += dbxOnlyMarked;
  if (choice.delUsers) mask += dbxUsers;
  if (choice.newUser) mask += dbxNewUser;
  return mask;
}

std::string dbExportTargetName(const std::string &chosen, int32_t mask) {
  std::string name = toSystemPath(chosen);
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
  return name + (mask == 0 ? ".qda" : ".qdaX");
}

bool rewriteExportedDatabase(const std::string &fileName, int32_t mask, const std::string &userName,
                             const std::string &password, const TItemList *markedBuildings) {
  auto store = std::make_unique<TMiniDB>();
  {
    // A large copy takes a while to be read in again.
    TExportStep share(0, kCopyOpened, kExportScale);
    store->loadShowsProgress = true;
    const bool opened = store->openFile(fileName, "") && store->isOpen;
    store->loadShowsProgress = false;
    if (!opened) return false;
  }
  // Nothing of the copy goes into any journal.
  store->journalSuppressedId = journalSuppressAll;
  int32_t token = 0;
  if (!store->lockDatabaseFile(nullptr, token)) return false;
  std::string blocker;
  if (store->itemsLock) store->itemsLock->lockAll(blocker);
  store->reloadDB();
  store->beginUpdate();

  // The marked buildings with their copies.
  TItemList buildings;
  if (markedBuildings)
    for (int64_t building : *markedBuildings) buildings.addList(getDaughterItems(store.get(), building, true).get());
  buildings.removeDuplicates();

  // Taking persons, keys, cylinders, doors and buildings out of their links
  // is batched: each record is edited once for its own side, the records
  // they were linked with once each. The questions asked in between follow
  // buildings, doors, cylinders, groups and keys, never the lists of the
  // class being removed, nor link values, so they see what they saw before.
  TLinkRemovalBatch links(*store);
  const std::unordered_set<int64_t> buildingSet(buildings.begin(), buildings.end());
  TItemList ids;
  store->getIdsOfClass(kClassPerson, &ids);
  // The bar goes over the persons, then over the keys, cylinders, doors and
  // buildings the marked buildings are checked for.
  long long records = ids.count();
  if (mask & dbxOnlyMarked)
    for (uint8_t recordClass : {kClassKey, kClassCylinder, kClassDoor, kClassBuilding})
      records += store->countActiveOfClass(recordClass);
  TRecordsProgress progress(kCopyOpened, kRecordsDone, records);
  int32_t renamed = 0;
  for (int64_t person : ids) {
    progress.step();
    links.settle(person);
    int32_t own = mask;
    // Bits 0 to 4 already set: the person's buildings change nothing.
    if ((mask & dbxOtherPersons) && (mask & 31) != 31 && !isFirstBuildingInList(store.get(), person, &buildings) &&
        !holderKeysReachBuildings(store.get(), person, &buildings))
      own |= 31;
    if ((own & 31) == 0) continue;
    // A person left out of the copy keeps only its structure and names; a
    // person who stays loses just the fields the options name.
    if (own & dbxDeactivate) keepOnly(*store, person, {"n", "n2"});
    else {
      if (own & dbxDepartment) removeField(*store, person, "Abt");
      if (own & dbxNumber) removeField(*store, person, "Nr");
      if (own & dbxRemark) removeField(*store, person, "r");
    }
    if (own & dbxNames) {
      store->setValue(person, "n", "Person" + std::to_string(++renamed));
      store->deleteValue(person, "n2");
    }
    if (own & dbxDeactivate) links.deactivateRecord(person);
  }

  if (mask & dbxOnlyMarked) {
    for (uint8_t recordClass : {kClassKey, kClassCylinder, kClassDoor}) {
      TItemList items;
      store->getActiveIdsOfClass(recordClass, &items);
      for (int64_t item : items) {
        progress.step();
        // Settled by deleteRecord, or at the end when it stays.
        if (exportItemInBuildings(*store, item, buildingSet)) continue;
        if (recordClass == kClassKey) store->deleteValue(item, "own");
        links.deleteRecord(item);
      }
    }
    TItemList all;
    store->getActiveIdsOfClass(kClassBuilding, &all);
    for (int64_t building : all) {
      progress.step();
      if (buildings.indexOf(building) < 0) links.deleteRecord(building);
    }
  }
  links.settleAll();
  showExportProgress(kRecordsDone);

  if (mask & dbxUsers) {
    TItemList users;
    store->getIdsOfClass(kClassUser, &users);
    for (int64_t user : users) {
      keepOnly(*store, user, {});
      store->setValue(user, "n", "User");
      store->deactivateRecord(user);
    }
  }

  bool ok = true;
  if ((mask & dbxNewUser) && !userName.empty()) {
    const int64_t user = store->newNamedRecord(kClassUser, userName, "");
    ok = user != 0 && storeUserPassword(store.get(), user, password);
  }
  store->flushCache();
  store->endUpdate();
  ok = ok && !store->modified;
  if (store->itemsLock && blocker.empty()) store->itemsLock->unlockAll();
  store->unlockDatabaseFile(token);
  store->closeDatabase();
  if (ok) showExportProgress(kExportScale);
  return ok;
}

bool exportDatabaseCopy(const std::string &target, int32_t mask, const std::string &userName,
                        const std::string &password, const TItemList *markedBuildings, bool &clash,
                        std::string &error) {
  clash = false;
  error.clear();
  if (!DB || !DB->isOpen) {
    error = UnitVT100::phraseText(152);
    return false;
  }
  const std::string folder = makePrivateFolder(target, error);
  if (folder.empty()) return false;
  const std::string copy = folder + fileNamePart(target);
  showExportProgress(0);
  bool ok = DB->saveCopyAs(copy);
  if (!ok) error = "saveCopyAs(" + copy + ")";
  if (ok) showExportProgress(mask == 0 ? kCopyWritten : kReducedCopyWritten);
  if (ok && mask != 0) {
    TProgressShare share(kReducedCopyWritten, kReduced, kExportScale);
    ok = rewriteExportedDatabase(copy, mask, trimStr(userName), trimStr(password), markedBuildings);
    if (!ok) error = "rewriteExportedDatabase(" + copy + ")";
  }
  if (ok) ok = placeExclusively(copy, target, clash, error);
  if (ok) showExportProgress(kExportScale);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return ok;
}

bool runDatabaseExport(TDBExportChoice &choice, const std::string &chosenFile, const TItemList *markedBuildings) {
  if (!userAuth || userAuth->isForbidden(rightPrintAndExport)) return false;
  // The copy holds every record: a user who may not see some locking
  // systems or buildings may not take it.
  if ((userAuth->restrictedKeysystems && userAuth->restrictedKeysystems->count() > 0) ||
      (userAuth->restrictedBuildings && userAuth->restrictedBuildings->count() > 0)) {
    uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(145));
    return false;
  }
  if (dbExportUsersForced()) choice.delUsers = true;
  const int32_t mask = dbExportMask(choice);
  if (mask < 0 || chosenFile.empty()) return false;
  uiHooks().processMessages();
  const std::string target = dbExportTargetName(chosenFile, mask);
  const std::string clashText =
      getPhraseByID1(111, fileNamePart(target)) + "\r" + dbExportPhrase(2);
  if (fileExistsW(target)) {
    uiHooks().showMessage(TMsgKind::Error, "", clashText);
    return false;
  }
  uiHooks().beginWait(UnitVT100::phraseText(154), false);
  bool clash = false;
  std::string error;
  const bool ok = exportDatabaseCopy(target, mask, choice.userName, choice.password, markedBuildings, clash, error);
  uiHooks().endWait();
  if (ok) return true;
  if (clash) {
    uiHooks().showMessage(TMsgKind::Error, "", clashText);
    return false;
  }
  uiHooks().showMessage(TMsgKind::Error, "", UnitVT100::phraseText(74) + (error.empty() ? "" : "\r" + error));
  return false;
}

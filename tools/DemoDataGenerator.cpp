/*
 * Makes doors, cylinders, keys and persons with drawn names and links, one at a time, in bulk, or
 * as the demo tour's set. The make functions share a TDemoRun, which holds the names already in
 * use; each new record is added to it, so a run does not make a name twice. createDemoRecords
 * wraps its loop in a TBulkGuard that holds the locks, the update and the journal's delay. The
 * tour's set instead switches journal writing off and later cuts the pending lines back to the
 * marks noted at its start.
 */
#include "tools/DemoDataGenerator.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <unordered_set>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/DateUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "handover/TransferUnit.h"

namespace {

constexpr uint8_t classBuilding = 2;
constexpr uint8_t classDoor = 3;
constexpr uint8_t classKey = 4;
constexpr uint8_t classPerson = 5;
constexpr uint8_t classCylinder = 6;

// ---- Random source ----

std::mt19937 &generator() {
  // Seeded from the clock on first use and then kept for the life of the program; seedDemoRandom
  // replaces the seed, after which the draws repeat for the same seed.
  static std::mt19937 g(uint32_t(std::chrono::system_clock::now().time_since_epoch().count()));
  return g;
}

// ---- Name lists ----

const char *const kGermanSurnames =
    "Müller;Schmidt;Schneider;Fischer;Weber;Meyer;Wagner;Becker;Schulz;Hoffmann;Schäfer;Koch;Bauer;Richter;"
    "Klein;Wolf;Schröder;Neumann;Schwarz;Zimmermann;Braun;Krüger;Hofmann;Hartmann;Lange;Schmitt;Werner;Schmitz;"
    "Krause;Meier;Lehmann;Schmid;Schulze;Maier;Köhler;Herrmann;König;Walter;Mayer;Huber;Kaiser;Fuchs;Peters;"
    "Lang;Scholz;Möller;Weiß;Jung;Hahn;Schubert;Vogel;Friedrich;Keller;Günther;Frank;Berger;Winkler;Roth;Beck;"
    "Lorenz;Baumann;Franke;Albrecht;Schuster;Simon;Ludwig;Böhm;Winter;Kraus;Martin;Schumacher;Krämer;Vogt;"
    "Stein;Jäger;Otto;Sommer";
const char *const kGermanFirstNames =
    "Anna;Maria;Sophie;Emma;Mia;Hannah;Lena;Lea;Laura;Julia;Sarah;Lisa;Katharina;Johanna;Clara;Charlotte;Marie;"
    "Emilia;Lina;Paula;Nina;Sabine;Petra;Claudia;Andrea;Susanne;Monika;Birgit;Ute;Karin;Heike;Silke;Anja;"
    "Kerstin;Martina;"
    "Lukas;Leon;Paul;Jonas;Felix;Maximilian;Elias;Noah;Ben;Finn;Luis;Tim;Jan;Niklas;Moritz;Tobias;Alexander;"
    "David;Florian;Philipp;Thomas;Michael;Andreas;Stefan;Peter;Frank;Klaus;Jürgen;Uwe;Markus;Christian;"
    "Wolfgang;Dieter;Martin;Ralf";
const char *const kGermanDepartments =
    "Verwaltung;Orga/IT;Buchhaltung;Haustechnik;Einkauf;Gebäudemanagement;Finanzen;Instandhaltung;Logistik;"
    "Marketing;Produktion I;Produktion II";
const char *const kEnglishSurnames =
    "Smith;Johnson;Williams;Brown;Jones;Miller;Davis;Wilson;Anderson;Taylor;Thomas;Moore;Martin;Jackson;"
    "Thompson;White;Harris;Clark;Lewis;Robinson;Walker;Young;Allen;King;Wright;Scott;Hill;Green;Adams;Baker;"
    "Nelson;Carter;Mitchell;Roberts;Turner;Phillips;Campbell;Parker;Evans;Edwards;Collins;Stewart;Morris;"
    "Murphy;Cook;Rogers;Morgan;Cooper;Peterson;Bailey";
const char *const kEnglishFirstNames =
    "Mary;Patricia;Jennifer;Linda;Elizabeth;Barbara;Susan;Jessica;Sarah;Karen;Nancy;Lisa;Betty;Margaret;"
    "Sandra;Ashley;Emily;Donna;Michelle;Carol;Amanda;Melissa;Deborah;Stephanie;Rebecca;Laura;Sharon;Cynthia;"
    "Kathleen;Amy;"
    "James;John;Robert;Michael;William;David;Richard;Joseph;Thomas;Charles;Christopher;Daniel;Matthew;Anthony;"
    "Mark;Donald;Steven;Paul;Andrew;Joshua;Kenneth;Kevin;Brian;George;Timothy;Ronald;Edward;Jason;Jeffrey;Ryan";
const char *const kEnglishDepartments =
    "Administration;Accounting;Orga/IT;Building services;Procurement;Facility Management;Finance;Maintenance;"
    "Logistics;Marketing;Production I;Production II";

std::vector<std::string> splitList(const char *text) {
  std::vector<std::string> out;
  std::string rest = text;
  // "A;B" gives two entries. A semicolon at the very end adds no empty entry, because the loop
  // stops once the rest is empty.
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    out.push_back(rest.substr(0, semi));
    rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
  }
  return out;
}

struct TNameLists {
  bool loaded = false;
  bool german = false;
  std::vector<std::string> surnames, firstNames, departments;
};

// The lists of the current language, loaded again after a language change.
const TNameLists &nameLists() {
  static TNameLists lists;
  const bool german = getCurrentLanguage() == lngGerman;
  // The same static object is refilled after a language change, so a reference got earlier then
  // shows the new lists; do not keep one of its strings by reference across such a change.
  if (!lists.loaded || lists.german != german) {
    lists.surnames = splitList(german ? kGermanSurnames : kEnglishSurnames);
    lists.firstNames = splitList(german ? kGermanFirstNames : kEnglishFirstNames);
    lists.departments = splitList(german ? kGermanDepartments : kEnglishDepartments);
    lists.german = german;
    lists.loaded = true;
  }
  return lists;
}

std::string departmentDraw() {
  const TNameLists &l = nameLists();
  return l.departments[size_t(demoRandom(int32_t(l.departments.size())))];
}

std::string normalName(const std::string &name) {
  std::string out;
  normalizeNameForCompare(out, name);
  return out;
}

// The separator character keeps the two parts apart: without it "A1" with 2 and "A" with 12 would
// both become "A12".
std::string keyOf(const std::string &name, int64_t other) { return name + '\x1f' + std::to_string(other); }

// ---- One run ----

// What a run checks names against and draws links from; see the header.
class TDemoRun {
 public:
  // The names of the class's active records as the lookups compare them.
  void indexClass(uint8_t recordClass) {
    // Only active records are indexed, so the name of an inactive one can be given again.
    TMiniDB *db = DB;
    TItemList ids;
    db->getActiveIdsOfClass(recordClass, &ids);
    std::string name;
    for (int64_t id : ids) {
      db->getValue(name, id, "n");
      addName(recordClass, id, name);
    }
  }
  // Reads the building link or the locking system from the store, not from its arguments. The make
  // functions must therefore set these before they call it; otherwise the name would be filed
  // under the wrong building or system and a later duplicate missed.
  void addName(uint8_t recordClass, int64_t id, const std::string &name) {
    TMiniDB *db = DB;
    switch (recordClass) {
      case classDoor: {
        const std::string normal = normalName(name);
        if (normal.empty()) return;
        doorNames_.insert(normal);
        doorNamesInBuilding_.insert(keyOf(normal, db->getFirstLinkedId(id, classBuilding)));
        break;
      }
      case classKey:
      case classCylinder: {
        const std::string normal = normalName(name);
        // The class is put into the number so that keys and cylinders can share one set: system 12
        // gives 4000012 for a key and 6000012 for a cylinder. itemExists must build its number in
        // the same way.
        if (!normal.empty()) systemNames_.insert(keyOf(normal, recordClass * 1000000LL + db->getKeysystemCodeIfPositive(id)));
        break;
      }
      case classPerson: personNames_.insert(upperStr(name)); break;
      default: break;
    }
  }
  bool doorExists(const std::string &name, int64_t building) const {
    const std::string normal = normalName(name);
    if (normal.empty()) return false;
    // Without a building the name must be free among all indexed doors; with one, only among the
    // doors of that building.
    return building == 0 ? doorNames_.count(normal) > 0 : doorNamesInBuilding_.count(keyOf(normal, building)) > 0;
  }
  bool itemExists(uint8_t recordClass, const std::string &name, int64_t keysystem) const {
    const std::string normal = normalName(name);
    return !normal.empty() && systemNames_.count(keyOf(normal, recordClass * 1000000LL + keysystem)) > 0;
  }
  bool personExists(const std::string &name) const { return personNames_.count(upperStr(trimStr(name))) > 0; }

  // The pools of one bulk creation: doors still without cylinder and keys
  // with copies left, each in the order of its whole list.
  void setPools(const TItemList *doors, const TItemList *keys) {
    TMiniDB *db = DB;
    doorsWithoutCylinder.clear();
    keysWithCopies.clear();
    if (doors)
      for (int64_t door : *doors)
        if (!db->hasLinks(door, classCylinder)) doorsWithoutCylinder.push_back(door);
    if (keys)
      for (int64_t key : *keys)
        if (copiesLeft(key)) keysWithCopies.push_back(key);
    // Set even when both lists are empty or null: the make functions then use the empty pools
    // instead of scanning the lists again for every record.
    pooled = true;
  }
  static bool copiesLeft(int64_t key) {
    std::string cnt;
    DB->getValue(cnt, key, "cnt");
    return storedCount(cnt) >= 1;
  }

  bool pooled = false;
  std::vector<int64_t> doorsWithoutCylinder;
  std::vector<int64_t> keysWithCopies;

 private:
  std::unordered_set<std::string> doorNames_, doorNamesInBuilding_, systemNames_, personNames_;
};

// Up to 21 draws from the list, taking those of the locking system, until
// more than `enough` were taken (for enough 0: after the first).
void drawOfSystem(const TItemList *list, int64_t keysystem, int32_t enough, TItemList &taken) {
  if (!list || list->count() == 0) return;
  int32_t count = 0;
  // The fixed number of draws ends the search even when the list holds nothing of this locking
  // system.
  for (int32_t draw = 0; draw < 21; ++draw) {
    const int64_t id = list->get(demoRandom(list->count()));
    if (DB->getKeysystemCodeIfPositive(id) != keysystem) continue;
    taken.add(id);
    // The count is raised before the comparison, so enough 4 stops after five hits. Hits may be
    // the same id, and removeDuplicates below can leave fewer.
    if (++count > enough) break;
  }
  taken.removeDuplicates();
}

void setRemark(TMiniDB *db, int64_t id, const std::string &remark) { db->setValue(id, "r", commaQuote(remark)); }

int64_t makeDoor(TDemoRun &run, const std::string &name, const std::string &remark, int64_t building,
                 int32_t roomNumber, const TItemList *cylinders) {
  TMiniDB *db = DB;
  // 0 tells the caller that nothing was made, here because the name is taken and below because the
  // store gave no record.
  if (run.doorExists(name, building)) return 0;
  const int64_t door = db->newNamedRecord(classDoor, name, "");
  if (door == 0) return 0;
  setRemark(db, door, remark);
  // Must come before addName at the end, which looks up this link to file the name under its
  // building.
  if (building != 0) db->link(door, building, classDoor, classBuilding);
  if (roomNumber > 0) {
    db->setIntValue(door, "romn", roomNumber);
    db->setValue(door, "rom", UnitVT100::phraseText(87) + " " + std::to_string(roomNumber));
  }
  journalLogNew(classDoor, door, name, "");
  if (cylinders && cylinders->count() > 0) {
    int32_t token = 0;
    if (db->lockDatabaseFile(nullptr, token)) {
      if (db->setSingleLink(door, cylinders->get(demoRandom(cylinders->count())), classDoor, classCylinder, token))
        db->unlockDatabaseFile(token);
    }
  }
  run.addName(classDoor, door, name);
  return door;
}

int64_t makeCylinder(TDemoRun &run, const std::string &name, int64_t keysystem, int32_t number,
                     const std::string &remark, const TItemList *keys, const TItemList *doors) {
  TMiniDB *db = DB;
  if (run.itemExists(classCylinder, name, keysystem)) return 0;
  const int64_t cylinder = db->newNamedRecord(classCylinder, name, "");
  if (cylinder == 0) return 0;
  setRemark(db, cylinder, remark);
  // Stored before addName files the cylinder, since that reads the system back from the record.
  db->setKeysystemCode(cylinder, keysystem);
  if (number > 0) {
    db->setIntValue(cylinder, "k603", number);
    db->setIntValue(cylinder, "pos", number);
  }
  journalLogNew(classCylinder, cylinder, name, "");
  std::string refusal;
  if (keys && keys->count() > 0) {
    TItemList taken;
    drawOfSystem(keys, keysystem, 4, taken);
    db->setLinks(refusal, cylinder, classCylinder, classKey, &taken, false);
  }
  if (doors && doors->count() > 0) {
    TItemList taken;
    std::vector<int64_t> still;
    const std::vector<int64_t> *candidates = &run.doorsWithoutCylinder;
    std::vector<int64_t> scanned;
    // A single creation has no pool, so the free doors are searched here. In a bulk run the pool
    // already holds them, which saves a pass over the doors for each cylinder.
    if (!run.pooled) {
      for (int64_t door : *doors)
        if (!db->hasLinks(door, classCylinder)) scanned.push_back(door);
      candidates = &scanned;
    }
    for (int64_t door : *candidates) {
      // Values 0 to 29 of 100 take the door, so about 30 in 100 of the free doors go to this
      // cylinder.
      if (demoRandom(100) < 30)
        taken.add(door);
      else
        still.push_back(door);
    }
    // The doors just taken leave the pool, so the next cylinder of the run is not offered them;
    // the others keep their order.
    if (run.pooled) run.doorsWithoutCylinder = std::move(still);
    if (taken.count() > 0) db->setLinks(refusal, cylinder, classCylinder, classDoor, &taken, false);
  }
  run.addName(classCylinder, cylinder, name);
  return cylinder;
}

int64_t makeKey(TDemoRun &run, const std::string &name, int64_t keysystem, int32_t keyType, int32_t number,
                const std::string &remark, const TItemList *cylinders) {
  TMiniDB *db = DB;
  if (run.itemExists(classKey, name, keysystem)) return 0;
  const int64_t key = db->newNamedRecord(classKey, name, "");
  if (key == 0) return 0;
  setRemark(db, key, remark);
  db->setKeysystemCode(key, keysystem);
  db->setIntValue(key, "kt", keyType);
  if (number > 0) db->setIntValue(key, "k603", number);
  // Type 5 has a single copy; for the others demoRandom(4) gives 0 to 3, which makes two to five
  // copies. "cnt" and "total" start equal, as nothing is issued yet.
  const int32_t copies = keyType == 5 ? 1 : demoRandom(4) + 2;
  db->setIntValue(key, "cnt", copies);
  db->setIntValue(key, "total", copies);
  db->refreshCachedDescription(key);
  journalLogNew(classKey, key, name, "");
  if (cylinders && cylinders->count() > 0 && keyType != 5) {
    TItemList taken;
    // Type 1 passes 0 and gets one cylinder at most, while the other types get up to five. Type 5
    // never reaches this and stays without links.
    drawOfSystem(cylinders, keysystem, keyType == 1 ? 0 : 4, taken);
    std::string refusal;
    db->setLinks(refusal, key, classKey, classCylinder, &taken, false);
  }
  run.addName(classKey, key, name);
  return key;
}

void issueRandomKeys(TDemoRun &run, int64_t person, const TItemList *keys) {
  std::vector<int64_t> scanned;
  // In a bulk run this points at the run's own pool, so keys used up for one person are gone for
  // the next. The keys argument is then not looked at.
  std::vector<int64_t> *candidates = &run.keysWithCopies;
  if (!run.pooled) {
    if (keys)
      for (int64_t key : *keys)
        if (TDemoRun::copiesLeft(key)) scanned.push_back(key);
    candidates = &scanned;
  }
  int32_t issued = 0;
  // One pass over the candidates: each key is tried once, with a chance of 31 in 100, and the pass
  // ends early after two were issued. A person can therefore end up with none.
  for (size_t i = 0; i < candidates->size() && issued < 2;) {
    const int64_t key = (*candidates)[i];
    if (demoRandom(100) < 31 && issueDemoKey(person, key)) {
      ++issued;
      if (!TDemoRun::copiesLeft(key)) {
        // After the erase the next key has moved to index i, so i must not be raised; doing so
        // would pass over that key.
        candidates->erase(candidates->begin() + std::ptrdiff_t(i));
        continue;
      }
    }
    ++i;
  }
}

int64_t makePerson(TDemoRun &run, const std::string &givenName, const std::string &remark, bool randomLinks,
                   int64_t building, const TItemList *keys) {
  TMiniDB *db = DB;
  std::string name = givenName, department;
  // An empty name asks for a drawn one, which also brings its department. If the drawn name is
  // taken the function returns 0 and does not draw again; repeating is left to the caller.
  if (name.empty()) {
    std::string surname, firstName;
    randomPersonName(surname, firstName, department);
    name = surname + ", " + firstName;
  }
  if (run.personExists(name)) return 0;
  const int64_t person = db->newNamedRecord(classPerson, name, "");
  if (person == 0) return 0;
  if (building != 0) db->link(person, building, classPerson, classBuilding);
  if (randomLinks) {
    // Still empty only when the caller gave the name, since a drawn name came with its department.
    if (department.empty()) department = departmentDraw();
    db->setValue(person, "Abt", department);
    // demoRandom(9000) gives 0 to 8999, so the number always has four digits, 1000 to 9999.
    db->setIntValue(person, "Nr", demoRandom(9000) + 1000);
  }
  setRemark(db, person, remark.empty() ? getPhraseByID(99) : remark);
  db->refreshCachedDescription(person);
  journalLogNew(classPerson, person, name, "");
  run.addName(classPerson, person, name);
  issueRandomKeys(run, person, keys);
  return person;
}

// A run over the whole store for the single routines.
TDemoRun runFor(uint8_t recordClass) {
  // Reads the name of every active record of the class, so a loop should share one run instead of
  // calling this for each record.
  TDemoRun run;
  run.indexClass(recordClass);
  return run;
}

// Everything a bulk creation holds, given back on every path.
class TBulkGuard {
 public:
  // Takes things in a fixed order and raises a flag after each step, so that release knows how far
  // it came. The store is reloaded only once both locks are held, and changes start after that.
  bool take() {
    TMiniDB *db = DB;
    if (!db->lockDatabaseFile(nullptr, token_)) {
      showFileAccessBlocked();
      return false;
    }
    fileLocked_ = true;
    // Set beforehand, so that a store without an itemsLock does not pass for one whose lockAll met
    // no blocker.
    std::string blocker = itemsLockFileFailed;
    if (db->itemsLock) db->itemsLock->lockAll(blocker);
    if (!blocker.empty()) {
      // Given back before the message, so the database file is not kept locked while the message
      // is open. Only the file lock is held at this point.
      release();
      showNoExclusiveAccessMsg(lockIdentityForDisplay(blocker));
      return false;
    }
    allLocked_ = true;
    db->reloadDB();
    db->beginUpdate();
    inUpdate_ = true;
    actionJournal().files()->beginDefer();
    deferred_ = true;
    // Remembered so that release puts back the value found here, whatever it was.
    oldSuppressed_ = db->journalSuppressedId;
    db->journalSuppressedId = journalSuppressAll;
    suppressed_ = true;
    return true;
  }
  // Undoes the steps of take in reverse order, each only if its flag is set; the file lock goes
  // last, after the update has ended.
  void release() {
    TMiniDB *db = DB;
    if (suppressed_) {
      // Put back first, so that journalUnsavedRecords no longer runs under journalSuppressAll.
      db->journalSuppressedId = oldSuppressed_;
      // Each record once, as saved, instead of at each of its changes.
      db->journalUnsavedRecords();
    }
    if (inUpdate_) db->endUpdate();
    if (deferred_) actionJournal().files()->endDefer();
    if (allLocked_) db->itemsLock->unlockAll();
    if (fileLocked_) db->unlockDatabaseFile(token_);
    // With the flags cleared a second call does nothing, which matters because the destructor
    // calls release again after an explicit one.
    suppressed_ = inUpdate_ = deferred_ = allLocked_ = fileLocked_ = false;
  }
  ~TBulkGuard() { release(); }

 private:
  int32_t token_ = 0;
  int64_t oldSuppressed_ = 0;
  bool fileLocked_ = false, allLocked_ = false, inUpdate_ = false, deferred_ = false, suppressed_ = false;
};

}  // namespace

// ---- Random choices ----

void seedDemoRandom(uint64_t seed) { generator().seed(uint32_t(seed ^ (seed >> 32))); }

int32_t demoRandom(int32_t n) {
  if (n < 1) return 0;
  // Scales a 32-bit draw to 0 to n - 1 by taking the upper half of the product: the draw
  // 0x80000000 with n 100 gives 50. The product needs 64 bits, hence the casts before multiplying.
  return int32_t((uint64_t(generator()()) * uint64_t(n)) >> 32);
}

void randomPersonName(std::string &surname, std::string &firstName, std::string &department) {
  const TNameLists &l = nameLists();
  // First name, surname, department: changing the order of these draws would change the names that
  // a given seed produces.
  firstName = l.firstNames[size_t(demoRandom(int32_t(l.firstNames.size())))];
  surname = l.surnames[size_t(demoRandom(int32_t(l.surnames.size())))];
  department = l.departments[size_t(demoRandom(int32_t(l.departments.size())))];
}

// ---- Records ----

int64_t createDemoDoor(const std::string &name, const std::string &remark, int64_t building, int32_t roomNumber,
                       const TItemList *cylinders) {
  if (!DB) return 0;
  TDemoRun run = runFor(classDoor);
  return makeDoor(run, name, remark, building, roomNumber, cylinders);
}

int64_t createDemoCylinder(const std::string &name, int64_t keysystem, int32_t number, const std::string &remark,
                           const TItemList *keys, const TItemList *doors) {
  if (!DB) return 0;
  TDemoRun run = runFor(classCylinder);
  return makeCylinder(run, name, keysystem, number, remark, keys, doors);
}

int64_t createDemoKey(const std::string &name, int64_t keysystem, int32_t keyType, int32_t number,
                      const std::string &remark, const TItemList *cylinders) {
  if (!DB) return 0;
  TDemoRun run = runFor(classKey);
  return makeKey(run, name, keysystem, keyType, number, remark, cylinders);
}

int64_t createDemoPerson(const std::string &name, const std::string &remark, bool randomLinks, int64_t building,
                         const TItemList *keys) {
  if (!DB) return 0;
  TDemoRun run = runFor(classPerson);
  return makePerson(run, name, remark, randomLinks, building, keys);
}

bool issueDemoKey(int64_t person, int64_t key) {
  // Asked again here although the random pass works on a filtered list, because callers can also
  // pass a key directly.
  if (!DB || !TDemoRun::copiesLeft(key)) return false;
  TTransferOrder order;
  order.action = 2;
  order.keyId = key;
  order.clerkId = currentUserId;
  order.source = {owStandardStorage, 0};
  order.destination = {owAPerson, person};
  // The order moves one copy from standard storage to the person, dated today and entered under
  // the current user.
  order.issueDate = getTodayPacked();
  order.quantity = 1;
  order.sign = -1;
  return order.execute();
}

void issueRandomDemoKeys(int64_t person, const TItemList *keys) {
  // No names are indexed, as issuing checks none. The run has no pools either, so the given keys
  // are scanned for remaining copies.
  TDemoRun run;
  issueRandomKeys(run, person, keys);
}

// ---- Bulk creation ----

int32_t createDemoRecords(int32_t firstNumber, int32_t count, uint8_t recordClass, const std::string &prefix,
                          const std::string &remark, int64_t keysystem, int64_t building, bool randomLinks) {
  TMiniDB *db = DB;
  if (!db || count < 1) return 0;
  TBulkGuard guard;
  // Nothing has been changed when this fails, and the guard has already told the person why.
  if (!guard.take()) return 0;

  // Filled after take has reloaded the store. Without randomLinks they stay empty, and so do the
  // pools, so the records get no links to one another and persons get no keys.
  TItemList cylinders, keys, doors;
  if (randomLinks) {
    activeItemsOfClassWithKeysystem(classCylinder, keysystem, &cylinders);
    activeItemsOfClassWithKeysystem(classKey, keysystem, &keys);
    activeItemsOfClassInBuilding(classDoor, building, &doors);
  }
  TDemoRun run;
  run.indexClass(recordClass);
  run.setPools(&doors, &keys);
  db->reserveCapacity(count);

  const std::string text = UnitVT100::phraseText(147);
  auto lastReport = std::chrono::steady_clock::now();
  int32_t made = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Checked before each record, so a cancel leaves the records made so far complete and counted.
    if (uiHooks().cancelRequested()) break;
    const auto now = std::chrono::steady_clock::now();
    // Reports at most every 100 milliseconds, since doing it for each record would slow the run.
    // processMessages also lets a press on cancel be noticed.
    if (now - lastReport >= std::chrono::milliseconds(100)) {
      lastReport = now;
      uiHooks().progress(text, i, count);
      uiHooks().processMessages();
    }
    // The number follows the loop, not the records made. With first number 10, count 3 and "12"
    // already taken, 10 and 11 are made and the result is 2; no 13 takes its place.
    const int32_t number = firstNumber + i;
    const std::string name = prefix + std::to_string(number);
    int64_t id = 0;
    switch (recordClass) {
      // Halving puts two doors in a room: 10 and 11 both get room 5. Number 1 gives 0, for which
      // makeDoor writes no room.
      case classDoor: id = makeDoor(run, name, remark, building, number / 2, &cylinders); break;
      case classKey: id = makeKey(run, name, keysystem, 1, number, remark, &cylinders); break;
      case classPerson: id = makePerson(run, name, remark, randomLinks, building, &keys); break;
      case classCylinder: id = makeCylinder(run, name, keysystem, number, remark, &keys, &doors); break;
      default: break;
    }
    if (id != 0) ++made;
  }
  uiHooks().progress(text, count, count);
  guard.release();
  return made;
}

// ---- The demo tour's data set ----

namespace {

// What the action journal held back when the demo set began (normally
// nothing): what it holds beyond that belongs to the demo set and is never
// written.
std::map<std::string, size_t> demoJournalMarks;

void markDemoJournal(TLogFilesList *journal) {
  demoJournalMarks.clear();
  if (!journal) return;
  // Keyed by the file's key and not by its position, so the marks still fit if the list changes in
  // between.
  for (TObject *object : *journal)
    if (auto *file = static_cast<TLogFile *>(object)) demoJournalMarks[file->key] = file->pending.size();
}

void dropDemoJournalLines(TLogFilesList *journal, bool readAgain) {
  if (!journal) return;
  for (TObject *object : *journal) {
    auto *file = static_cast<TLogFile *>(object);
    if (!file) continue;
    const auto mark = demoJournalMarks.find(file->key);
    // A file that had no mark came up after the start, so all its pending lines are dropped. With
    // a mark of 2 and five lines pending, the first two stay.
    const size_t keep = mark == demoJournalMarks.end() ? 0 : mark->second;
    // Only ever shortens: resizing to a mark above the present size would add empty entries.
    if (file->pending.size() > keep) file->pending.resize(keep);
    // The lines shown come from the file again, without the demo's.
    if (readAgain) {
      file->lines.reset();
      file->cache.reset();
    }
  }
}

}  // namespace

bool createTourDemoSet() {
  TMiniDB *db = DB;
  if (!db || !openDatabaseIfNeeded()) return false;
  db->reloadDB();
  // A store that cannot save is no empty database to fill: as a demo
  // database it would hide why it cannot save.
  if (db->saveState != 0) return false;
  // Refuses only when active keys and persons both exist; a store with just one of them is filled
  // up.
  if (db->countActiveOfClass(classKey) > 0 && db->countActiveOfClass(classPerson) > 0) return false;

  // What the person made before the set is saved and journalled first; the
  // set itself never reaches a file and is dropped again by endTourDemoSet.
  TLogFilesList *journal = actionJournal().files();
  if (journal) journal->flushAll(true, false);
  // Comes before journal writing is switched off, so a refusal here leaves the journal working as
  // before.
  if (!db->beginGeneratedDemoData()) return false;
  if (journal) journal->setWriteEnabled(false);
  // Taken after the flush, so the marks cover just the lines that are still pending, and these
  // survive the later cut.
  markDemoJournal(journal);
  db->beginUpdate();
  ensureMainBuildingAndCabinet(false);

  const std::string remark = getPhraseByID(99);
  TItemList cylinders, keys, buildings;
  db->getActiveIdsOfClass(classCylinder, &cylinders);
  TDemoRun keyRun = runFor(classKey);
  // Fills up to fifteen: four existing keys leave eleven to make, and with more than fifteen the
  // number is negative and the loop does not run.
  const int32_t keysWanted = 15 - db->countActiveOfClass(classKey);
  for (int32_t i = 0; i < keysWanted; ++i) {
    // The first three are type 2 and can get up to five cylinders; the rest are type 1 with one at
    // most and are named from "203" on. A name already taken is passed over without a substitute.
    if (i < 3)
      makeKey(keyRun, "GS " + std::to_string(i + 1), 1, 2, 0, remark, &cylinders);
    else
      makeKey(keyRun, std::to_string(200 + i), 1, 1, 0, remark, &cylinders);
  }

  // Read only now, so that the keys just made can be issued and linked to doors too.
  db->getActiveIdsOfClass(classKey, &keys);
  db->getActiveIdsOfClass(classBuilding, &buildings);
  TDemoRun personRun = runFor(classPerson);
  // A drawn name that is taken already makes no person: draw again, so
  // the tour always shows its fifteen (with a bound, should the name lists
  // run short).
  int32_t personsWanted = 15 - db->countActiveOfClass(classPerson);
  for (int32_t draws = 0; personsWanted > 0 && draws < 300; ++draws) {
    const int64_t building = buildings.count() > 0 ? buildings.get(demoRandom(buildings.count())) : 0;
    if (makePerson(personRun, "", "", true, building, &keys) != 0) --personsWanted;
  }

  // Doors are added only when there are none, so existing ones are left as they are.
  if (db->countActiveOfClass(classDoor) == 0) {
    const int64_t building = buildings.count() > 0 ? buildings.get(demoRandom(buildings.count())) : 0;
    const std::string base = translateText("Verwaltung Büro", lngGerman).text;
    TDemoRun doorRun = runFor(classDoor);
    for (int32_t n = 1; n <= 3; ++n) {
      const int64_t door = makeDoor(doorRun, base + " " + std::to_string(n), remark, building, 0, nullptr);
      if (door != 0 && keys.count() > 0) db->link(keys.get(demoRandom(keys.count())), door, classKey, classDoor);
    }
  }

  TItemList persons;
  db->getActiveIdsOfClass(classPerson, &persons);
  // Covers persons who were there before as well. Those made above already had one pass in
  // makePerson, so they can receive up to two more keys here.
  for (int64_t person : persons) issueRandomDemoKeys(person, &keys);
  db->markDemoDataMade();
  db->endUpdate();
  // Its journal lines would only wait for a writing that never comes.
  dropDemoJournalLines(journal, false);
  return true;
}

bool endTourDemoSet() {
  TMiniDB *db = DB;
  if (!db || !db->holdsGeneratedDemoData()) return false;
  db->endGeneratedDemoData();
  // Lines of changes made while the demo set was there went with them.
  if (TLogFilesList *journal = actionJournal().files()) {
    // The demo's lines must be gone before writing is enabled again, or they could still reach the
    // journal files.
    dropDemoJournalLines(journal, true);
    journal->setWriteEnabled(true);
  }
  // The marks belong to the set that has just ended; the next one notes its own.
  demoJournalMarks.clear();
  return true;
}

#include "data/KeysystemUnit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "data/FolderLock.h"
#include "data/LinkQueries.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"

namespace {

constexpr int64_t kMaxNamedCode = 500;
constexpr int64_t kOwnBuildingSystem = 1001;

TObject *codeObject(int64_t code) { return reinterpret_cast<TObject *>(static_cast<intptr_t>(code)); }

// "alle von" + " ", held as a short text of at most 31 bytes (cut at a
// character boundary).
std::string filterPrefix() {
  std::string prefix = UnitVT100::phraseText(19) + " ";
  cutUtf8ToBytes(prefix, 31);
  return prefix;
}

bool isHidden(int64_t code) {
  return userAuth && userAuth->restrictedKeysystems && userAuth->restrictedKeysystems->indexOf(code) >= 0;
}

// Decimal text with an optional leading sign and no blanks as a number; false
// when it is not one or does not fit.
bool readInt(const std::string &text, int64_t &value) { return parseWholeNumber(text, value, true); }

// The "ks" texts of all active records, one pass.
std::unordered_set<std::string> usedCodeTexts() {
  std::unordered_set<std::string> used;
  if (!DB) return used;
  TItemList ids;
  DB->getAllIds(&ids, true);
  std::string value;
  for (int64_t id : ids) {
    DB->getValue(value, id, "ks");
    if (!value.empty()) used.insert(value);
  }
  return used;
}

// The first key of type "5" of every code, cached for one state of the store.
struct TMasterKeyCache {
  TStoreContentStamp stamp;
  std::unordered_map<int64_t, int64_t> keyOfCode;
};

void scanMasterKeys(std::unordered_map<int64_t, int64_t> &keyOfCode) {
  keyOfCode.clear();
  TItemList keys;
  DB->getActiveIdsOfClass(4, &keys);
  std::string type;
  for (int64_t key : keys) {
    DB->getValue(type, key, "kt");
    if (type != "5") continue;
    const int64_t code = DB->getKeysystemCodeIfPositive(key);
    if (code != 0) keyOfCode.emplace(code, key);
  }
}

// The names as last read from or written to the store. A save writes only
// the codes whose names were changed here since then, on top of the names
// stored now, so a name another workstation gave meanwhile is kept.
std::vector<std::string> &namesAsStored() {
  static std::vector<std::string> names(kMaxNamedCode + 1);
  return names;
}

void rememberNamesAsStored() {
  for (int64_t code = 1; code <= kMaxNamedCode; ++code)
    namesAsStored()[static_cast<size_t>(code)] = keysystemNames[static_cast<size_t>(code)];
}

// The opening of the database (TMiniDB::openGeneration) the names in memory
// were read from. Codes 1 to 3 keep their texts from one reading of the same
// database to the next; a database opened anew starts from the defaults, so
// nothing of another tenant's names survives a switch.
uint64_t namesOpening = 0;

bool namesBelongToOpenDatabase() { return DB && namesOpening == DB->openGeneration; }

// Names read from a database that is no longer the open one (0: read from
// none, such as right after start-up).
bool namesOfAnotherDatabase() { return namesOpening != 0 && !namesBelongToOpenDatabase(); }

// The names a fresh start shows before its database is read.
void startNamesOfOpenDatabase() {
  for (int64_t code = 1; code <= kMaxNamedCode; ++code) {
    keysystemNames[static_cast<size_t>(code)].clear();
    namesAsStored()[static_cast<size_t>(code)].clear();
  }
  fillDefaultKeysystemNames();
  namesOpening = DB ? DB->openGeneration : 0;
}

bool readStoredNamesOnly();

// Reads the stored names into keysystemNames; false when there is no value.
bool readStoredNames() {
  const bool found = readStoredNamesOnly();
  rememberNamesAsStored();
  return found;
}

bool readStoredNamesOnly() {
  if (!namesBelongToOpenDatabase()) startNamesOfOpenDatabase();
  std::string value;
  DB->getHeaderValue(value, kKeysystemNamesHeader);
  for (int64_t code = 4; code <= kMaxNamedCode; ++code) keysystemNames[static_cast<size_t>(code)].clear();
  if (value.empty()) return false;
  if (value == "-") return true;
  TStringList items;
  items.SetCommaText(value);
  const int32_t n = std::min<int32_t>(items.Count(), static_cast<int32_t>(kMaxNamedCode));
  for (int32_t i = 0; i < n; ++i) keysystemNames[static_cast<size_t>(i) + 1] = items.Strings(i);
  return true;
}

// A key-system name as it may be stored: the names are one header line of
// the database file, so control characters (line breaks and tabs from an
// imported cell) become blanks.
std::string storableName(const std::string &name) {
  std::string out = name;
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

std::string namesCommaText() {
  TStringList items;
  int64_t last = 0;
  for (int64_t code = 1; code <= kMaxNamedCode; ++code)
    if (!keysystemNames[static_cast<size_t>(code)].empty()) last = code;
  for (int64_t code = 1; code <= last; ++code) items.Add(storableName(keysystemNames[static_cast<size_t>(code)]));
  return items.CommaText();
}

// The code of a known name, 0 when none (case ignored).
int64_t knownCodeOfName(const std::string &name) {
  TStringList known;
  addKeysystemTableNames(&known, false);
  addBuildingKeysystems(&known, false);
  const std::string upper = upperStr(name);
  for (int32_t i = 0; i < known.Count(); ++i)
    if (upperStr(known.Strings(i)) == upper)
      return static_cast<int64_t>(reinterpret_cast<intptr_t>(known.Objects(i)));
  return 0;
}

// Names the code and saves the names (the caller holds the data-folder lock
// and has just read the stored names). A code whose name could not be saved
// is not handed out: records would carry it without a stored name.
bool storeNameOfCode(int64_t code, const std::string &name) {
  std::string before;
  DB->getHeaderValue(before, kKeysystemNamesHeader);
  keysystemNames[static_cast<size_t>(code)] = name;
  DB->setHeaderValue(kKeysystemNamesHeader, namesCommaText());
  if (changesStoredOrDeferred(DB)) {
    rememberNamesAsStored();
    return true;
  }
  keysystemNames[static_cast<size_t>(code)].clear();
  if (DB->lines) DB->lines->setValueX(kKeysystemNamesHeader, before);
  TStatusMsgList::addStatus(globalStatusList, 3, rErr, "keysystemCodeForName()", "(Names not saved)", name);
  return false;
}

int64_t firstUnnamedCode() {
  for (int64_t code = 1; code <= kMaxNamedCode; ++code)
    if (keysystemNames[static_cast<size_t>(code)].empty()) return code;
  return 0;
}

// The code for a new locking system: a code no active record uses and that
// has no name, not even the default text shown for codes 1 to 3. A named
// code is a system the person sees in every list, whether records use it
// yet or not (a placeholder of a new database, or a code another
// workstation has just named for records that do not carry it yet): a new
// system never takes it over. 0 when no such code is left.
int64_t freeCodeForNewSystem() {
  const auto used = usedCodeTexts();
  for (int64_t code = 1; code <= kMaxNamedCode; ++code)
    if (!used.count(std::to_string(code)) && keysystemNames[static_cast<size_t>(code)].empty()) return code;
  return 0;
}

void classItemsWithCode(uint8_t recordClass, int64_t code, TItemList *list, bool onlyActive) {
  itemsOfClassWhere(recordClass, onlyActive, list,
                    [code](int64_t id) { return DB->getKeysystemCodeIfPositive(id) == code; });
}

}  // namespace

// ---- names and codes -----------------------------------------------------------------------------

void forgetKeysystemNamesOrigin() { namesOpening = 0; }

void keysystemNameByCode(std::string &name, int64_t code) {
  name.clear();
  if (code >= 1 && code <= kMaxNamedCode)
    name = keysystemNames[static_cast<size_t>(code)];
  else if (code > kOwnBuildingSystem && DB)
    DB->getDisplayText(name, code - kOwnBuildingSystem);
}

void keysystemNameOfItem(std::string &name, int64_t id) {
  name.clear();
  if (!DB) return;
  const int64_t code = DB->getKeysystemCodeIfPositive(id);
  if (code != 0) keysystemNameByCode(name, code);
}

int64_t keysystemCodeForName(const std::string &typedName) {
  const std::string name = storableName(typedName);
  if (name.empty() || !DB) return 0;
  if (namesOfAnotherDatabase()) readStoredNames();
  int64_t code = knownCodeOfName(name);
  if (code != 0) return code;
  if (firstUnnamedCode() == 0) return 0;
  TFolderLock lock;
  if (!lock.held()) {
    TStatusMsgList::addStatus(globalStatusList, 3, rErr, "keysystemCodeForName()",
                              "(Data folder locked; key system not named)", name);
    return 0;
  }
  // Under the lock: take in what other workstations named meanwhile, so that
  // the code chosen is free in the stored list and no stored name is
  // overwritten.
  DB->reloadDB();
  readStoredNames();
  code = knownCodeOfName(name);
  if (code != 0) return code;
  code = firstUnnamedCode();
  if (code == 0) return 0;
  if (!storeNameOfCode(code, name)) return 0;
  loadKeysystemNames();
  return code;
}

void loadKeysystemNames() {
  if (!DB) return;
  if (!readStoredNames() && DB->lines) {
    TFolderLock lock;
    if (lock.held()) {
      DB->reloadDB();
      if (!readStoredNames()) DB->setHeaderValue(kKeysystemNamesHeader, "-");
    }
  }
  DB->rebuildDescriptionCache();
  rebuildKeysystemFilterList();
}

bool saveKeysystemNames() {
  if (!DB || !DB->lines) return false;
  // Names read from another database (before a switch of tenant) are never
  // written into this one: it gets its own names instead.
  if (namesOfAnotherDatabase()) {
    loadKeysystemNames();
    return false;
  }
  TFolderLock lock;
  if (!lock.held()) return false;
  DB->reloadDB();
  std::vector<std::string> mine(keysystemNames.begin(), keysystemNames.begin() + kMaxNamedCode + 1);
  const std::vector<std::string> before = namesAsStored();
  readStoredNamesOnly();
  for (int64_t code = 1; code <= kMaxNamedCode; ++code) {
    const size_t i = static_cast<size_t>(code);
    if (mine[i] != before[i]) keysystemNames[i] = mine[i];
  }
  DB->setHeaderValue(kKeysystemNamesHeader, namesCommaText());
  if (!changesStoredOrDeferred(DB)) return false;
  rememberNamesAsStored();
  return true;
}

bool isKeysystemCodeUsed(int64_t code, const TItemList *list) {
  if (!DB) return false;
  const std::string text = std::to_string(code);
  std::string value;
  if (list) {
    for (int64_t id : *list) {
      DB->getValue(value, id, "ks");
      if (value == text) return true;
    }
    return false;
  }
  TItemList ids;
  DB->getAllIds(&ids, true);
  for (int64_t id : ids) {
    DB->getValue(value, id, "ks");
    if (value == text) return true;
  }
  return false;
}

int64_t firstFreeKeysystemCode() {
  const auto used = usedCodeTexts();
  for (int64_t code = 1; code <= kMaxNamedCode; ++code)
    if (!used.count(std::to_string(code))) return code;
  return 0;
}

bool itemUsesKeysystem(int64_t id, int64_t code) {
  if (!DB) return false;
  TItemList cylinders;
  DB->getLinkedIds(id, 6, &cylinders);
  if (cylinders.count() > 0) {
    for (int64_t cylinder : cylinders)
      if (DB->getKeysystemCode(cylinder) == code) return true;
    return false;
  }
  if (DB->getKeysystemCode(id) == code) return true;
  TItemList keys;
  DB->getLinkedIds(id, 4, &keys);
  for (int64_t key : keys)
    if (DB->getKeysystemCode(key) == code) return true;
  return false;
}

// ---- lists ---------------------------------------------------------------------------------------

void addKeysystemTableNames(TStrings *strings, bool excludeHidden) {
  if (!strings) return;
  for (int64_t code = 1; code <= kMaxNamedCode; ++code) {
    const std::string &name = keysystemNames[static_cast<size_t>(code)];
    if (name.empty() || (excludeHidden && isHidden(code))) continue;
    strings->AddObject(name, codeObject(code));
  }
}

void addBuildingKeysystems(TStrings *strings, bool excludeHidden) {
  if (!strings || !DB) return;
  TItemList buildings;
  DB->getActiveIdsOfClass(2, &buildings);
  std::string value, text;
  for (int64_t building : buildings) {
    DB->getValue(value, building, "ks");
    if (value != "1001") continue;
    const int64_t code = building + kOwnBuildingSystem;
    if (excludeHidden && isHidden(code)) continue;
    DB->getDisplayText(text, building);
    strings->AddObject(text, codeObject(code));
  }
}

void rebuildKeysystemFilterList() {
  if (!keysystemFilterList) return;
  keysystemFilterList->BeginUpdate();
  keysystemFilterList->Clear();
  keysystemFilterList->duplicates = dupIgnore;
  keysystemFilterList->setSorted(true);
  if (DB) {
    const std::string prefix = filterPrefix();
    std::string value, name;
    TItemList ids;
    DB->getActiveIdsOfClass(2, &ids);
    for (int64_t building : ids) {
      DB->getValue(value, building, "ks");
      if (value != "1001") continue;
      DB->getName(name, building);
      keysystemFilterList->AddObject(prefix + name, codeObject(building + kOwnBuildingSystem));
    }
    for (uint8_t recordClass : {uint8_t(3), uint8_t(4)}) {
      std::vector<bool> used(1001, false);
      DB->getActiveIdsOfClass(recordClass, &ids);
      for (int64_t id : ids) {
        const int64_t code = DB->getKeysystemCodeIfPositive(id);
        if (code >= 1 && code <= 1000) used[static_cast<size_t>(code)] = true;
      }
      for (int64_t code = 1; code <= 1000; ++code) {
        if (!used[static_cast<size_t>(code)]) continue;
        keysystemNameByCode(name, code);
        if (!name.empty()) keysystemFilterList->AddObject(prefix + name, codeObject(code));
      }
    }
  }
  keysystemFilterList->EndUpdate();
}

void fillKeysystemCombo(TStringList *strings, bool withExtraEntries) {
  if (!strings) return;
  strings->BeginUpdate();
  strings->setSorted(false);
  strings->duplicates = dupAccept;
  addKeysystemTableNames(strings, true);
  addBuildingKeysystems(strings, true);
  strings->Sort();
  if (withExtraEntries) {
    strings->InsertObject(0, getPhraseByID(185), codeObject(0));
    strings->InsertObject(0, getPhraseByID(186), codeObject(kKeysystemAllEntry));
  } else {
    strings->InsertObject(0, "-", codeObject(0));
  }
  strings->EndUpdate();
}

void itemsOfClassWithKeysystem(uint8_t recordClass, int64_t code, TItemList *list) {
  classItemsWithCode(recordClass, code, list, false);
}

void activeItemsOfClassWithKeysystem(uint8_t recordClass, int64_t code, TItemList *list) {
  classItemsWithCode(recordClass, code, list, true);
}

// ---- locking systems and master keys ---------------------------------------------------------------

int64_t findLockingSystemOfCode(int64_t code) {
  if (!DB) return 0;
  TItemList ids;
  DB->getIdsOfClass(9, &ids);
  for (int64_t id : ids)
    if (DB->getKeysystemCode(id) == code) return id;
  return 0;
}

int64_t lockingSystemRecordForCode(int64_t code, const std::string &name) {
  if (!DB) return 0;
  TFolderLock lock;
  if (!lock.held()) return 0;
  DB->reloadDB();
  int64_t id = findLockingSystemOfCode(code);
  if (id != 0) return id;
  id = DB->newRecord(9);
  if (id == 0) return 0;
  std::string recordName = name;
  if (recordName.empty()) keysystemNameByCode(recordName, code);
  DB->setValue(id, "n", recordName);
  DB->setKeysystemCode(id, code);
  DB->flushCache();
  return id;
}

int64_t findOrCreateLockingSystem(const std::string &typedName) {
  const std::string name = storableName(typedName);
  if (!DB) return 0;
  if (namesOfAnotherDatabase()) readStoredNames();
  auto find = [&name]() -> int64_t {
    TItemList ids;
    DB->getIdsOfClass(9, &ids);
    std::string value;
    for (int64_t id : ids) {
      DB->getValue(value, id, "k103");
      if (value == name) return id;
    }
    return 0;
  };
  int64_t id = find();
  if (id != 0) return id;
  TFolderLock lock;
  if (!lock.held()) return 0;
  // Under the lock, on the current file: another workstation may have made
  // the record or taken codes and names meanwhile.
  DB->reloadDB();
  readStoredNames();
  id = find();
  if (id != 0) return id;
  const int64_t code = freeCodeForNewSystem();
  if (code == 0) return 0;
  if (!storeNameOfCode(code, name)) return 0;
  loadKeysystemNames();
  id = lockingSystemRecordForCode(code, name);
  if (id == 0) return 0;
  DB->setValue(id, "k103", name);
  DB->flushCache();
  return id;
}

int64_t masterKeyOfKeysystem(int64_t code) {
  if (code == 0 || !DB) return 0;
  static TMasterKeyCache cache;
  TStoreContentStamp stamp;
  if (takeStoreContentStamp(DB, stamp)) {
    if (!(stamp == cache.stamp)) {
      scanMasterKeys(cache.keyOfCode);
      cache.stamp = stamp;
    }
    const auto it = cache.keyOfCode.find(code);
    return it == cache.keyOfCode.end() ? 0 : it->second;
  }
  std::unordered_map<int64_t, int64_t> keyOfCode;
  scanMasterKeys(keyOfCode);
  const auto it = keyOfCode.find(code);
  return it == keyOfCode.end() ? 0 : it->second;
}

// ---- what a key opens ------------------------------------------------------------------------------

std::unique_ptr<TStringList> keyOpensList(int64_t key) {
  auto list = std::make_unique<TStringList>();
  if (!DB) {
    list->Add("-");
    return list;
  }
  const int64_t code = getMasterKeySystemId(DB, key);
  if (code != 0) {
    std::string name;
    keysystemNameByCode(name, code);
    list->Add(UnitVT100::phraseText(19) + " " + name);
    return list;
  }
  list->duplicates = dupIgnore;
  list->setSorted(true);
  auto doors = getDoorsOpenedBy(DB, key);
  std::string description;
  for (int64_t door : *doors) {
    DB->getDescription(description, door, true, 40);
    if (!description.empty()) list->Add(description);
  }
  if (list->Count() == 0) list->Add("-");
  return list;
}

void keyOpensText(std::string &text, int64_t key) {
  text.clear();
  auto list = keyOpensList(key);
  for (int32_t i = 0; i < list->Count(); ++i) text += list->Strings(i) + "\r\n";
}

// ---- key types -----------------------------------------------------------------------------------

void keyTypeNameOfItem(std::string &text, int64_t id) {
  text.clear();
  if (!DB) return;
  std::string value;
  DB->getValue(value, id, "kt");
  int64_t type = -1;
  if (!readInt(value, type)) type = -1;
  if (type >= 1 && type <= 9) text = keyTypeAbbreviations[static_cast<size_t>(type)];
}

int32_t keyTypeCodeFromText(const std::string &text) {
  std::string word = trimStr(text);
  const size_t blank = word.find(' ');
  if (blank != std::string::npos) word = trimStr(word.substr(0, blank));
  if (word.empty()) return 0;
  word = upperStr(word);
  size_t characters = 0;
  for (unsigned char c : word)
    if ((c & 0xC0) != 0x80) ++characters;
  if (characters >= 2 && characters <= 5) {
    for (int32_t type = 1; type <= 9; ++type)
      if (!keyTypeAbbreviations[static_cast<size_t>(type)].empty() &&
          upperStr(keyTypeAbbreviations[static_cast<size_t>(type)]) == word)
        return type;
  }
  static const struct {
    const char *name;
    int32_t type;
  } kLongNames[] = {{"EINZELSCHLÜSSEL", 1},
                    {"GRUPPENSCHLÜSSEL", 2},
                    {"GF-GRUPPENSCHLÜSSEL", 7},
                    {"HAUPTSCHLÜSSEL", 4},
                    {"GENERALHAUPTSCHLÜSSEL", 5}};
  for (const auto &entry : kLongNames)
    if (word == entry.name) return entry.type;
  return 0;
}

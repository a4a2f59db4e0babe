#pragma once
// Key systems and key types of the application core.
//
// A record names its key system by a number in "ks": 1 to 500 are the
// numbered systems of the database (their names in keysystemNames, stored as
// the header line "KeysystemNames"), 1001 on a building says that the
// building has a system of its own, and a code above 1001 is the own system
// of building (code - 1001). A key's type is "kt" (1 to 9, shown by the
// abbreviations of keyTypeAbbreviations).
//
// The names are shared by every workstation of the data folder: every change
// of them reads the stored names again under the data-folder lock, right
// after taking in the other workstations' saves, and writes them before the
// lock is given back. Two workstations naming a new system at the same time
// therefore never get the same code, and neither name is lost.
//
// All routines work on the global store DB.

#include <cstdint>
#include <memory>
#include <string>

class TItemList;
class TStrings;
class TStringList;

// The header line that holds the names of codes 1, 2, 3 ... as comma text.
inline constexpr const char *kKeysystemNamesHeader = "KeysystemNames";
// Object value of the "all" entry of a combo box.
inline constexpr int64_t kKeysystemAllEntry = 2147483647;

// ---- names and codes ----
void keysystemNameByCode(std::string &name, int64_t code);
void keysystemNameOfItem(std::string &name, int64_t id);
// The code of a name (compared without regard to letter case with the named
// codes and the building systems); an unknown name is given the first
// unnamed code, which is stored under the data-folder lock. 0 for '', when
// every code is named, or when the lock cannot be had (the name is then not
// taken, so that no other workstation can be given the same code for
// another name).
int64_t keysystemCodeForName(const std::string &name);
// Reads the stored names (writing "-" when there is no value yet), then
// rebuilds the store's description cache and the filter list. Codes 1 to 3
// keep their texts when the stored list does not name them, but only from
// one reading of the same opened database to the next: the first reading
// after a database was opened starts from the default texts.
void loadKeysystemNames();
// Writes the names of codes 1 to 500 (trailing empty names dropped) under
// the data-folder lock. Only the names changed here since they were last read
// or saved replace the stored ones, so a name another workstation gave
// meanwhile is kept. False when the lock or the save failed, and when the
// names were read from another database than the open one (they are then
// replaced by the open database's names, nothing is written).
bool saveKeysystemNames();
// The names in memory come from no database (start-up clears them).
void forgetKeysystemNamesOrigin();
// A record of the list (or, without a list, any active record) holds in
// "ks" exactly the code's decimal text.
bool isKeysystemCodeUsed(int64_t code, const TItemList *list);
// The first code from 1 to 500 that no active record uses; 0 when all are used.
int64_t firstFreeKeysystemCode();
// Through the record's cylinders ("l6") when it has any, else the record
// itself or one of its keys ("l4") has the code.
bool itemUsesKeysystem(int64_t id, int64_t code);

// ---- lists ----
// (name, code) of every named code 1 to 500; excludeHidden skips the
// logged-in user's hidden key systems.
void addKeysystemTableNames(TStrings *strings, bool excludeHidden);
// (display text, id + 1001) of every active building whose "ks" is "1001".
void addBuildingKeysystems(TStrings *strings, bool excludeHidden);
// The "alle von" lines of keysystemFilterList.
void rebuildKeysystemFilterList();
// "-" (object 0) and the systems sorted by name; withExtraEntries puts
// language-file phrase 186 (object 2147483647) and phrase 185 (object 0)
// in place of "-".
void fillKeysystemCombo(TStringList *strings, bool withExtraEntries);
// Empties the list and fills it with the ids of the class (all, or only the
// active ones) whose positive key-system code is the code, ascending.
void itemsOfClassWithKeysystem(uint8_t recordClass, int64_t code, TItemList *list);
void activeItemsOfClassWithKeysystem(uint8_t recordClass, int64_t code, TItemList *list);

// ---- locking systems and master keys ----
int64_t findLockingSystemOfCode(int64_t code);
// The locking-system record (class 9) of the code, made when missing (under
// the data-folder lock); 0 when it could not be made.
int64_t lockingSystemRecordForCode(int64_t code, const std::string &name);
// The locking-system record whose "k103" is the name; when there is none the
// first free code is named and its record made (all under the data-folder
// lock). 0 when every code is in use or the lock cannot be had.
int64_t findOrCreateLockingSystem(const std::string &name);
// The first active key of type "5" with that code; 0 for code 0 or none.
int64_t masterKeyOfKeysystem(int64_t code);

// ---- what a key opens ----
std::unique_ptr<TStringList> keyOpensList(int64_t key);
void keyOpensText(std::string &text, int64_t key);

// ---- key types ----
void keyTypeNameOfItem(std::string &text, int64_t id);
int32_t keyTypeCodeFromText(const std::string &text);

#pragma once
// The application core: the program's identity, the one global record store
// DB, the core phrase table (German texts most subsystems show), the domain
// terms, the names of the record classes (with the users' own names) and the
// texts rebuilt after every language change. It also opens the tenant's
// database on demand, points the action journal at the data folder and
// writes the program's registry values.
//
// startUpUnitVT100 runs once at program start, after the base library's
// start-up, and starts the display-text and data-set representative units
// with it; finishUnitVT100 at the end. Tests may run the pair repeatedly.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/DateUnit.h"
#include "base/LngFileUnit.h"

class TItemList;
class TMiniDB;
class TQStringList;
class TStrings;

// The core phrase table ("UnitVT100"), registered on first use.
namespace UnitVT100 {
// The phrase in the current language, "#13#" turned into a line break.
std::string phraseText(int32_t number);
TLngStrRec phraseRec(int32_t number);
// The German source of a phrase: a window's designed text, which the window's
// translation shows in the language in force.
std::string phraseSource(int32_t number);
// The phrase with every "%1" replaced by text.
std::string phraseTextWithArg(int32_t number, const std::string &text);
}  // namespace UnitVT100

// The error box saying that another program holds the data folder, so a change
// cannot be made now.
void showFileAccessBlocked();
// Changes one record of DB under the data-folder lock, on the store as it is
// now (reloaded), with the record locked for the change and saved after it.
// False (and nothing changed) when either lock is refused, the refusal said.
bool changeRecordUnderLock(int64_t id, const std::function<void()> &change);

// Whether the changes just made through the store count as stored: saved to
// the file, or held by a change block a caller opened around the routine,
// which saves them at its end. A store still modified outside any block, or
// one that refuses saving, has not stored them.
bool changesStoredOrDeferred(const TMiniDB *store);

// The product identity written into the program environment at start.
inline constexpr const char *kProductName = "Vaultra";
inline constexpr const char *kVersionText = "2026-05";
inline constexpr const char *kRegistryKey = "\\Software\\Quelm\\Vaultra";
inline constexpr const char *kApplicationName = "Vaultra";

// Builds the sort key of a record (and of its parent when it is a copy).
using TSortKeyRoutine = void (*)(std::string &key, int64_t id, uint8_t &recordClass, std::string &text,
                                 bool withParent, int64_t &parentId, std::string &parentText,
                                 std::string &parentKey);

// ---- Unit state ----
extern TMiniDB *DB;                    // the global record store (created at start, without a file)
extern TItemList *sharedItemList;      // records list panes show despite the user's restrictions
// The building ids the user marked on the buildings page: made by the first
// mark, freed (nullptr) when it becomes empty; the buildings page fills it,
// the database export reads it.
extern TItemList *gMarkedBuildings;
extern bool remindSwitch;              // the command line holds "remind"
extern std::array<std::string, 501> keysystemNames;        // by key-system code; 0 has none
extern std::array<std::string, 10> keyTypeAbbreviations;   // 0 is ''
extern std::array<std::string, 14> transferKindNames;      // 0 "-", 1.. the items of phrase 47
extern TLngStrRec personsTerm;
extern TLngStrRec departmentTerm;
extern std::string personsTermSetting;     // "PersonsTerm"; '' = the phrase
extern std::string departmentTermSetting;  // "PersonsDeptTerm"; '' = the phrase
extern std::string showAllText;
extern std::string showAllTextUpper;
extern std::string ofText;
extern TPackedDate lastLoginDate;
extern std::array<uint8_t, 256> naturalSortFlags;
extern std::array<int32_t, 256> sortModes;
extern TSortKeyRoutine sortKeyRoutine;
extern TQStringList *keysystemFilterList;

// Process-wide mode and login state, set by the program block, the login and
// the login page; read by the core (rights, settings) and the windows.
extern bool readOnlyMode;
extern bool sandboxActive;
extern bool loggedIn;
extern std::string currentUserName;
// Signature pads are used for receipts: on unless the setting "SigPad" is "0".
extern bool signaturePadEnabled;

// ---- Life cycle ----
void startUpUnitVT100();
void finishUnitVT100();

// ---- Terms ----
TLngStrRec termBuilding();
TLngStrRec termBuildings();
TLngStrRec termCylinder();
TLngStrRec termCylinders();
TLngStrRec termLockCylinder();
TLngStrRec termLockCylinders();
TLngStrRec termDoor();
TLngStrRec termDoors();
TLngStrRec termGroup();
TLngStrRec termGroups();
TLngStrRec termKey();
TLngStrRec termKeys();
TLngStrRec termCabinet();
TLngStrRec termCabinets();
TLngStrRec termKeyCabinet();
TLngStrRec termHolder();
TLngStrRec termHolders();
TLngStrRec termUser();
TLngStrRec termUsers();
TLngStrRec termIssuedOn();
// Phrase 1 (or "System" when its translation is longer than 17 bytes) + ":".
std::string termLockingSystemLabel();

// ---- Record class names ----
TLngStrRec defaultClassName(uint8_t recordClass, bool plural);
// True when the user-defined singular or plural of the class is set for the
// language code (settings "Class<n>Name1<code>" and "Class<n>Name2<code>").
bool getCustomClassNames(uint8_t recordClass, const std::string &languageCode, std::string &singular,
                         std::string &plural);
// Stores both names under the store's locks (lock, reload, change, save).
// False without a store or code, when the lock is refused, the database
// cannot be reloaded, or a value cannot be stored or saved.
bool setCustomClassNames(uint8_t recordClass, const std::string &languageCode, const std::string &singular,
                         const std::string &plural);
// The user-defined name for the current language (language 176), else the default.
TLngStrRec className(uint8_t recordClass, bool plural);
// Empties the list, then adds firstEntry (object 2147483647) and secondEntry
// (object 0) when not '', then className of every class byte (object = class).
void fillClassChoiceList(TStrings *strings, const std::string &firstEntry, const std::string &secondEntry,
                         const std::string &classBytes, bool plural);

// ---- Database and journal ----
// Opens the current tenant's database in the data folder unless DB has a file
// open; after opening: initJournalAfterDbOpen, attachTimeTravelJournalIfNeeded,
// the data folder's view letters and the key-system names.
bool openDatabaseIfNeeded();
// Points the action journal at the data folder and makes the open database's
// lock the process's default lock.
void initJournalAfterDbOpen();
// Gives DB its time-travel journal on the tenant's "TimeTravel" folder and
// writes this month's snapshot when it is missing; nothing when DB has one,
// no file is open, or the run is read-only, in the sandbox or in time travel.
// A window that opens the database itself calls it after its own checks.
void attachTimeTravelJournalIfNeeded();
// The journal base name for the current tenant: "Log" or "Log-" + name + " ".
std::string journalBaseNameForTenant();

// ---- Language, registry, manual ----
void updateCoreLanguageTexts();
// Codes 1 to 3 without a name take their default name, once
// updateCoreLanguageTexts has run since start-up (before that they stay '').
void fillDefaultKeysystemNames();
// The default name of a key-system code: phrase 56 with the code appended.
std::string defaultKeysystemName(int64_t code);
void writeProgramRegistryValues();
void storeLoginDate();
void openOnlineManual();
// The manual address for a language (what openOnlineManual opens).
std::string onlineManualAddress(uint8_t language);
void showProgramFilesMissing(uint8_t language);
// The text showProgramFilesMissing shows.
std::string programFilesMissingText(uint8_t language);
void emptyStartupHook(const std::string &text);

#pragma once
// "Datenbank exportieren": a copy of the open database in another snapshot
// file, optionally reduced to the marked buildings, with persons anonymised
// or removed, users removed and a new user added, so that a database can be
// handed to someone else without personal data.
//
// The road of a copy, so that nothing unreduced is left anywhere:
//  1. a private temporary folder (mode 0700) is made beside the target, on
//     the same file system;
//  2. the open database is written into it (TMiniDB::saveCopyAs);
//  3. with a non-zero mask a second record store opens that copy, reduces it
//     and saves it (no time-travel journal, no action-journal line); the
//     persons and records taken out are edited on the copy's lines in one
//     pass where their lines allow it, else record by record through the
//     store, with the same bytes as the result;
//  4. the finished file is placed under the target name, created
//     exclusively: a name that appeared meanwhile is refused as a clash;
//  5. the temporary folder goes, with every companion file the second store
//     made (lock files, the ".bak" of the unreduced copy).
// A failure at any step leaves no target. The live data folder is not
// touched.
//
// Users and passwords: "Alle Benutzer und Passwörter entfernen" starts
// ticked, and a user without right 4 cannot untick it. A removed user keeps
// only its structure (id, class, "v", links, creation stamps) and the name
// "User"; its hashes ("pw2") and its code behind the automatic login ("pw")
// are gone. Anonymised persons keep only structure, their name fields and
// those of "Abt", "Nr" and "r" that were not chosen for removal.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class TItemList;
class TMiniDB;

// Option mask bits.
enum TDBExportBits : int32_t {
  dbxNames = 1,          // persons named "Person" + a running number ("n2" cleared)
  dbxDepartment = 2,     // "Abt" removed
  dbxNumber = 4,         // "Nr" removed
  dbxRemark = 8,         // "r" removed
  dbxDeactivate = 16,    // persons deactivated (links removed)
  dbxUsers = 32,         // every user neutralised
  dbxNewUser = 64,       // a new user added
  dbxOtherPersons = 128, // persons outside the marked buildings get bits 0 to 4
  dbxOnlyMarked = 256,   // only the marked buildings with their keys, cylinders and doors stay
};

// What the window offers.
enum TDBExportPersons : int32_t { dbxWithPersons = 0, dbxOnlyHousePersons = 1, dbxWithoutPersons = 2 };

struct TDBExportChoice {
  bool onlyMarkedHouses = false;
  int32_t persons = dbxWithoutPersons;
  bool anonymise = true;
  bool anoNames = true;
  bool anoDept = true;
  bool anoNr = true;
  bool anoRem = true;
  bool delUsers = true;
  bool newUser = false;
  std::string userName;
  std::string password;
};

// How the reduction edits the copy: in one pass over the lines of the
// records it changes (where a record needs the store's own routine to be
// taken out of its links, the whole reduction goes record by record), or
// record by record through the store. Both give the same file; tests
// compare them. dbExportLastReduction tells the way the last reduction took.
enum TDBExportReduction : int32_t { dbxrOnePass = 0, dbxrRecordByRecord = 1 };
extern TDBExportReduction dbExportReduction;
extern TDBExportReduction dbExportLastReduction;

// The phrase of the unit's table (section "DBExport").
std::string dbExportPhrase(int32_t number);
// A user without right 4 may not keep users and passwords in a copy.
bool dbExportUsersForced();
// The choice as the window opens it (marked buildings: only those).
TDBExportChoice defaultDBExportChoice(const TItemList *markedBuildings);
// The option mask of a choice; -1 when anonymising is ticked without any of
// its four options (the window then selects "inklusive aller Personen" and
// nothing is written on that click).
int32_t dbExportMask(const TDBExportChoice &choice);
// The chosen name with its extension replaced: ".qda" for mask 0, ".qdaX"
// otherwise.
std::string dbExportTargetName(const std::string &chosen, int32_t mask);

// The Save button after the file dialog: right 11, the forced user removal,
// a clash with an existing name (phrase 111 and phrase 2), the copy and its
// reduction ("Fehler beim Export" on failure). True when the copy stands.
bool runDatabaseExport(TDBExportChoice &choice, const std::string &chosenFile, const TItemList *markedBuildings);
// The copy itself (steps 1 to 5 of the file comment). clash: the target
// existed. error: the reason of another failure. The progress hook hears
// how far it is, on one scale from the start to the placed file; a
// reduction moves it record by record.
bool exportDatabaseCopy(const std::string &target, int32_t mask, const std::string &userName,
                        const std::string &password, const TItemList *markedBuildings, bool &clash,
                        std::string &error);
// Applies the mask to a saved copy in a second record store and saves it,
// telling the progress hook how far it is on a scale of its own.
bool rewriteExportedDatabase(const std::string &fileName, int32_t mask, const std::string &userName,
                             const std::string &password, const TItemList *markedBuildings);
// Whether a key, cylinder or door of the store belongs to the buildings (the
// answer of isInBuildings with no single building), read from the record
// lines without making each record the current one; master keys and keys in
// groups take the full walk.
bool exportItemInBuildings(TMiniDB &store, int64_t item, const std::unordered_set<int64_t> &buildings);
// The same for item after item, asked of one check as the reduction asks
// it: the building of a door that many keys share is read once (the lines
// must not change meanwhile).
std::vector<bool> exportItemsInBuildings(TMiniDB &store, const std::vector<int64_t> &items,
                                         const std::unordered_set<int64_t> &buildings);

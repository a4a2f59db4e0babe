#pragma once
// Special functions: the bulk changes of the special functions window
// (tools/ui/SpecialDeleteUnitUi) without the window. Mass deletion with the
// keys booked back, door moves between buildings, conversions of older data
// forms into records and links, repairs, generated keys and cylinders, and
// merged duplicates.
//
// Every routine runs through the guard of tools/BulkRunUnit: the rights of
// the function first (shown when refused), then its Yes/Cancel question when
// it has one, then the locks, one change block with one save, progress that
// can cancel between records, and the result message. The window asks what
// needs a window of its own (pickers, input boxes, the question with own
// buttons) after checking the rights with bulkRunRefused, then calls the
// routine. Routines return their count, -1 when they did not run.

#include <cstdint>
#include <string>

class TItemList;

// The unit's phrase table ("SpecialDelete").
std::string specialDeletePhrase(int32_t number);
std::string specialDeletePhraseArg(int32_t number, const std::string &value);

// ---- mass deletion ----
// Asks phrase 3 with the plural text, then deactivates every active record
// of the class (of the code when not 0; of the building by its first
// building link when not 0; whose "Abt" holds the department text, letter
// case ignored, when not ''), with a "Del" line each. Keys give back every
// copy held by a person or bunch first, persons every key and bunch they
// hold (remark on the returns; '' means "Schlüssel gelöscht" resp. "Person
// gelöscht"). A record whose returns failed stays active and is counted
// apart. The number deleted.
int32_t massDeactivate(const std::string &pluralText, uint8_t recordClass, int64_t keysystemCode,
                       const std::string &remark, const std::string &department, int64_t building);
// Persons without keys and without bunches.
int32_t deletePersonsWithoutKeys();
// Every copy of the system's active keys held by a person or bunch is given
// back (lost and defect holdings stay). The number of returns booked; 0 when
// the question was not answered Yes.
int32_t returnAllKeyIssuances(int64_t keysystemCode, const std::string &remark);
// Active doors whose first building is the source (0: doors without a
// building) move to the target. -1 when source and target are equal, an
// input is active or the run was refused.
int32_t moveDoorsToBuilding(int64_t sourceBuilding, int64_t targetBuilding);
// For every active record of the class whose first linked building is not an
// active building, removes the link between the two. Runs without question
// or message: under the data-folder lock and only when no other workstation
// holds a record lock; else -1. The number of links removed.
int32_t removeLinksToInactiveBuildings(uint8_t recordClass);
// Every active building whose mother building is not active is a part no
// more (its "l10" and the mother's "l11" lose each other), under the same
// conditions. The number of parts detached.
int32_t detachPartsOfInactiveBuildings();

// ---- conversions, repair, generation ----
// Keys of type below 2 without cylinder and group links lock every active
// cylinder of their system with the same "k603" and become single keys.
int32_t linkSingleKeysToCylinders();
// The ids in the record's list "l<linkClass>" that are of another class
// (every record of recordClass, active or not); with doIt they move into the
// list of their own class (only the record's side changes).
int32_t repairMisfiledLinks(uint8_t recordClass, uint8_t linkClass, bool doIt);
// "Verknüpfungen reparieren": a dry run first (no lock when clean), then the
// repair under the guard, with its message.
int32_t repairLinks();
// Asks phrase 7; key-to-door links become key-to-cylinder links where the
// door has exactly one active cylinder of the key's system.
int32_t convertKeyDoorLinks();
// Both passes with their own locks, and the message of both counts.
int32_t removeAllRedundantKeyDoorLinks();
int32_t removeAllRedundantGroupCylinderLinks();
void removeRedundantLinks(int32_t &keyDoorLinks, int32_t &groupCylinderLinks);
// Asks phrase 5; cylinder records from the doors' "cyl" texts.
int32_t createCylindersFromDoorFields();
// Cylinder records for doors without "cyl" text, named like the door or like
// its only key (the window asked phrase 9 with its own buttons).
int32_t createCylindersForDoors(bool nameFromKey);
// Asks language phrase 52 (Yes: named like the cylinders, No: by "k603");
// a key per active cylinder of the system that is no copy.
int32_t createKeysFromCylinders(int64_t keysystemCode);
int32_t createCylindersFromKeys(int64_t keysystemCode);

// ---- merging ----
int32_t mergeKeysOfSameLocking(int64_t keysystemCode);
int32_t mergeCylindersOfSameLocking(int64_t keysystemCode);
int32_t mergeSimilarKeys(int64_t keysystemCode);
// Every blank, "-", "/" and "_" removed, upper-cased.
// (Named apart from the imports' normalizeNameForMatch, which drops other characters.)
std::string normalizeKeyNameForMatch(const std::string &text);
// The only source other than except whose upper-cased display text begins
// with the upper-cased text and ends there or goes on with a character that
// is no ASCII letter or digit and no byte of 128 or above; 0 when none or
// several.
int64_t findUniqueKeyByPrefix(const std::string &text, int64_t except, const TItemList *list);
int64_t findUniqueKeyByNormalizedName(const std::string &text, int64_t except, const TItemList *list);
// Merges the partner of the target key found among the sources into it;
// true when one was found (it is taken out of the sources).
bool mergeSimilarKey(int64_t key, TItemList *sources);

#pragma once
// Demo records: doors, cylinders, keys and persons with numbered or random
// names, optionally linked at random with one another, and persons holding
// keys handed over through ordinary transfer orders. Two callers: the window
// "Datensätze erzeugen" (tools/DemoDataFormUnit), which makes up to 20,000
// records of one class in one go, and the first step of the demo tour
// (createTourDemoSet), which fills an empty database with a small set.
//
// One pseudo-random generator serves every choice, seeded once from the
// clock (tests seed it themselves); random(n) is 0 .. n - 1 with equal
// chances.
//
// A bulk creation takes the data-folder lock and the whole-database record
// lock, reloads, changes inside one change block with the action journal
// held back and the single changes left out of the time-travel journal,
// which gets each changed record once at the end, and saves once at the
// end; one guard gives everything back on every path. It reports progress
// about every 100 ms and stops after the current record when cancelled; what
// was made is then saved and counted.
//
// The work grows with the records made, not with their square: existing
// names are checked against one index built at the start plus the names
// made since, and the random links draw only from the doors still without
// cylinder and the keys with copies left, in their list order, so the draws
// and their results are those of walking the whole lists.

#include <cstdint>
#include <string>

class TItemList;

// ---- Random choices ----
void seedDemoRandom(uint64_t seed);
// 0 .. n - 1 with equal chances; 0 for n below 1.
int32_t demoRandom(int32_t n);

// ---- Names ----
// First name, surname and department, each drawn from the lists of the
// program's language (German for German, English for every other language).
void randomPersonName(std::string &surname, std::string &firstName, std::string &department);

// ---- Records (in the global store, inside the caller's change block) ----
// A new door, or 0 when a door of that name exists (in that building when
// one is given); with cylinders one of them, drawn, becomes its only
// cylinder.
int64_t createDemoDoor(const std::string &name, const std::string &remark, int64_t building, int32_t roomNumber,
                       const TItemList *cylinders);
// A new cylinder, or 0 when an active cylinder of that name and locking
// system exists.
int64_t createDemoCylinder(const std::string &name, int64_t keysystem, int32_t number, const std::string &remark,
                           const TItemList *keys, const TItemList *doors);
// A new key, or 0 when an active key of that name and locking system exists.
int64_t createDemoKey(const std::string &name, int64_t keysystem, int32_t keyType, int32_t number,
                      const std::string &remark, const TItemList *cylinders);
// A new person, or 0 when an active person of that name exists; an empty
// name makes a random one.
int64_t createDemoPerson(const std::string &name, const std::string &remark, bool randomLinks, int64_t building,
                         const TItemList *keys);
// Hands one copy of the key over to the person; false when none is left or
// the order was refused.
bool issueDemoKey(int64_t person, int64_t key);
// Walks the keys: a key with copies left goes to the person with a chance of
// 31 in 100; at most two.
void issueRandomDemoKeys(int64_t person, const TItemList *keys);

// ---- Bulk creation ----
// count records of class 3, 4, 5 or 6 named prefix + number from the first
// number on; the number made (0 when the locks were refused, told).
int32_t createDemoRecords(int32_t firstNumber, int32_t count, uint8_t recordClass, const std::string &prefix,
                          const std::string &remark, int64_t keysystem, int64_t building, bool randomLinks);

// ---- The demo tour's data set ----
// When the open database lacks active keys or active persons and can save:
// saves what was changed so far, switches the action journal and saving off
// (a generated demo database, save state 5), then makes the main building
// and cabinet, keys and persons up to 15 each, three doors when there are
// none, and hands keys over. True when it made the set. The caller
// refreshes the pages.
bool createTourDemoSet();
// Drops the tour's demo set again: the database is read back as it was
// saved, saving and the action journal work as before. False when no demo
// set was there. The caller refreshes the pages.
bool endTourDemoSet();

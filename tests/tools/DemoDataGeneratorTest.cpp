/*
 * Creates demo records with a seeded random source and checks their names, links, copy counts and
 * effects on the file. The creators of single records are called inside change(), while bulk runs
 * are called without it and take care of locking and saving themselves. The creators work on the
 * global DB, so tests with a second database point DB at it and back again. The last tests drive
 * the window's input check and run through a fake shell that counts its calls.
 */
#include "tools/DemoDataGenerator.h"

#include <map>
#include <set>

#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Files.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/DemoDataFormUnit.h"

namespace {

constexpr uint8_t lngFrench = 12;

class DemoDataTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    // These texts return in the expectations: the first as the remark of a demo person, the second
    // with %1 replaced by the number made, the third as the start of a tour door's name.
    addBlocks({{"// ID=99", "DE=Beispieldatensatz", "EN=Demo record"},
               {"// ID=28", "DE=Es wurden %1 Datensätze erzeugt.", "EN=%1 records were created."},
               {"DE=Verwaltung Büro", "EN=Office", "FR=Bureau"}});
    lng.setLanguage(lngGerman, lngEnglish);
    // A fixed seed makes the random draws the same on each run of a test.
    seedDemoRandom(4711);
    change([&](TMiniDB &) { house = named(2, "Hauptgebäude"); });
  }
  // Without a database given it reads the global DB as it stands at the call, so it follows a test
  // that swaps DB.
  std::vector<int64_t> active(uint8_t cls, TMiniDB *db = nullptr) {
    TItemList ids;
    (db ? db : DB)->getActiveIdsOfClass(cls, &ids);
    return std::vector<int64_t>(ids.begin(), ids.end());
  }
  std::string name(int64_t id, TMiniDB *db = nullptr) { return value(id, "n", db); }
  // Each record of the class by name, with its links of a class as names.
  std::map<std::string, std::set<std::string>> linksByName(uint8_t cls, uint8_t other, TMiniDB *db) {
    // Keyed by name so that two databases can be compared without relying on equal record ids, and
    // held as sets so that the order of links does not matter.
    std::map<std::string, std::set<std::string>> out;
    for (int64_t id : active(cls, db)) {
      // The access alone creates the entry, so a record without links still appears, with an empty
      // set.
      auto &set = out[name(id, db)];
      for (int64_t o : linked(id, other, db)) set.insert(name(o, db));
    }
    return out;
  }
  // Returns the number of records made. That is less than count when names exist already or the
  // run is cancelled, and 0 when another workstation's lock refuses it.
  int32_t bulk(uint8_t cls, int32_t count, bool links, int32_t first = 1, const std::string &prefix = "D ") {
    return createDemoRecords(first, count, cls, prefix, "", 1, house, links);
  }
  int64_t house = 0;
};

TEST_F(DemoDataTest, DoorsGetNumberedNamesAndRoomsAndASecondRunMakesNone) {
  EXPECT_EQ(bulk(3, 5, false), 5);
  struct Case {
    // The room number is the door number halved and rounded down: 2 and 3 give 1, 4 and 5 give 2.
    // Door 1 would give 0 and gets no room.
    const char *name, *romn, *rom;
  } cases[] = {{"D 1", "", ""}, {"D 2", "1", "Raum 1"}, {"D 3", "1", "Raum 1"}, {"D 4", "2", "Raum 2"},
               {"D 5", "2", "Raum 2"}};
  const std::vector<int64_t> doors = active(3);
  ASSERT_EQ(doors.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(name(doors[i]), cases[i].name);
    EXPECT_EQ(value(doors[i], "romn"), cases[i].romn);
    EXPECT_EQ(value(doors[i], "rom"), cases[i].rom);
    EXPECT_EQ(linked(doors[i], 2), std::vector<int64_t>{house});
  }
  // Names are compared normalised: "d  3" is "D 3".
  EXPECT_EQ(bulk(3, 5, false), 0);
  EXPECT_EQ(createDemoRecords(3, 1, 3, "d  ", "", 0, house, false), 0);
  EXPECT_EQ(active(3).size(), 5u);
}

TEST_F(DemoDataTest, KeysAndLinksFollowTheirRules) {
  change([&](TMiniDB &) {
    for (int i = 0; i < 6; ++i) createDemoCylinder("Z " + std::to_string(i), 1, i, "", nullptr, nullptr);
  });
  TItemList cylinders;
  DB->getActiveIdsOfClass(6, &cylinders);
  int64_t master = 0, single = 0, group = 0;
  change([&](TMiniDB &) {
    // The third argument selects the kind of key: 5 a master key, 1 a single key, 2 a group key.
    master = createDemoKey("HS", 1, 5, 0, "", &cylinders);
    single = createDemoKey("E 1", 1, 1, 0, "", &cylinders);
    group = createDemoKey("G 1", 1, 2, 0, "", &cylinders);
  });
  EXPECT_EQ(value(master, "cnt"), "1");  // a master key: one copy, no cylinders
  EXPECT_EQ(value(master, "total"), "1");
  EXPECT_TRUE(linked(master, 6).empty());
  EXPECT_EQ(linked(single, 6).size(), 1u);  // a single key: the first cylinder drawn
  // The number of copies of a group key is drawn at random, so only its range of 2 to 5 can be
  // checked.
  const int cnt = std::stoi(value(group, "cnt"));
  EXPECT_GE(cnt, 2);
  EXPECT_LE(cnt, 5);
  EXPECT_GE(linked(group, 6).size(), 1u);
  // Another locking system's cylinders are never taken.
  int64_t other = 0;
  // The key belongs to locking system 2, while the cylinders offered to it were made for system 1.
  change([&](TMiniDB &) { other = createDemoKey("X 1", 2, 1, 0, "", &cylinders); });
  EXPECT_TRUE(linked(other, 6).empty());
}

TEST_F(DemoDataTest, WithoutRandomLinksNothingIsLinked) {
  // Keys and doors come first so that there is something to link; without them the empty links
  // below would prove nothing.
  bulk(4, 10, false, 1, "S ");
  bulk(3, 10, false);
  EXPECT_EQ(bulk(6, 10, false, 1, "Z "), 10);
  EXPECT_EQ(bulk(5, 10, false, 1, "P "), 10);
  for (int64_t id : active(6)) {
    EXPECT_TRUE(linked(id, 4).empty());
    EXPECT_TRUE(linked(id, 3).empty());
  }
  for (int64_t id : active(5)) {
    EXPECT_TRUE(value(id, "own").empty());
    EXPECT_TRUE(value(id, "Abt").empty());
    // Leaving out the links does not leave out the remark.
    EXPECT_EQ(value(id, "r"), "Beispieldatensatz");
  }
}

TEST_F(DemoDataTest, APersonGetsAtMostTwoKeysAndOnlyKeysWithCopies) {
  change([&](TMiniDB &db) {
    createDemoKey("S 1", 1, 5, 0, "", nullptr);  // one copy
    createDemoKey("S 2", 1, 2, 0, "", nullptr);
    db.setValue(db.firstActiveIdOfClass(4), "cnt", "1");
  });
  TItemList keys;
  DB->getActiveIdsOfClass(4, &keys);
  int64_t person = 0;
  change([&](TMiniDB &) { person = createDemoPerson("Anna", "", true, house, nullptr); });
  EXPECT_FALSE(value(person, "Abt").empty());
  const int nr = std::stoi(value(person, "Nr"));
  EXPECT_GE(nr, 1000);
  EXPECT_LE(nr, 9999);
  // The stock is at most six copies, one of "S 1" and up to five of "S 2", so forty rounds give
  // ample chance to reach keys with none left.
  for (int round = 0; round < 40; ++round) {
    // Remembers the stock before the round. The drop summed over the keys is what was issued: 3 to
    // 2 and 1 to 0 make two.
    std::map<int64_t, std::string> before;
    for (int64_t k : keys) before[k] = value(k, "cnt");
    change([&](TMiniDB &) { issueRandomDemoKeys(person, &keys); });
    int issued = 0;
    for (int64_t k : keys) {
      const int was = std::stoi(before[k]), now = std::stoi(value(k, "cnt"));
      EXPECT_GE(now, 0);
      issued += was - now;
      // A key with no copy left must be passed over; its count may neither fall below 0 nor rise.
      if (was == 0) {
        EXPECT_EQ(now, 0);
      }
    }
    EXPECT_LE(issued, 2);
  }
}

TEST_F(DemoDataTest, TheNameListsFollowTheLanguage) {
  const std::set<std::string> english = {"Administration",      "Accounting",  "Orga/IT",     "Building services",
                                         "Procurement",         "Facility Management", "Finance", "Maintenance",
                                         "Logistics",           "Marketing",   "Production I", "Production II"};
  std::string surname, first, department;
  // French is a language of the program here, but the departments are expected to come from the
  // English list.
  lng.setLanguage(lngFrench, lngEnglish);
  for (int i = 0; i < 30; ++i) {
    randomPersonName(surname, first, department);
    EXPECT_TRUE(english.count(department)) << department;
  }
  lng.setLanguage(lngGerman, lngEnglish);
  bool german = false;
  for (int i = 0; i < 30; ++i) {
    randomPersonName(surname, first, department);
    // One department outside the English set is enough, so a name common to both lists would not
    // fail the test.
    german = german || !english.count(department);
  }
  EXPECT_TRUE(german);
}

TEST_F(DemoDataTest, TheBulkRunGivesTheResultsOfWalkingTheWholeLists) {
  // The same start in two data folders: keys, doors without cylinder.
  bulk(4, 30, false, 1, "S ");
  bulk(3, 60, false);
  // Kept because DB is pointed at b for the second half and has to come back.
  TMiniDB *a = DB;
  const std::filesystem::path otherFolder = tempPath("copy");
  std::filesystem::create_directories(otherFolder);
  std::filesystem::copy_file(folder + "Data.qda", otherFolder / "Data.qda");
  TMiniDB b;
  ASSERT_TRUE(b.openDatabase(otherFolder.string() + "/", "Data", "Vaultra"));
  // Read from a before the bulk run changes anything. The ids hold in b as well, because its file
  // is a copy.
  TItemList keys, doors;
  activeItemsOfClassWithKeysystem(4, 1, &keys);
  activeItemsOfClassInBuilding(3, house, &doors);

  // a: the bulk run with its kept lists; b: one record at a time over the
  // whole lists, as the rules are written.
  seedDemoRandom(99);
  EXPECT_EQ(bulk(6, 25, true, 1, "Z "), 25);
  EXPECT_EQ(bulk(5, 40, true, 1, "P "), 40);
  // Seeded again with the same number, so both halves draw the same sequence. This only works
  // while both create the same records in the same order: 25 cylinders, then 40 persons.
  seedDemoRandom(99);
  DB = &b;
  change([&](TMiniDB &) {
    for (int i = 1; i <= 25; ++i) createDemoCylinder("Z " + std::to_string(i), 1, i, "", &keys, &doors);
  });
  TItemList keysB;
  activeItemsOfClassWithKeysystem(4, 1, &keysB);
  change([&](TMiniDB &) {
    for (int i = 1; i <= 40; ++i) createDemoPerson("P " + std::to_string(i), "", true, house, &keysB);
  });
  // The helpers use DB by default, and b is a local object that DB must not point to after the
  // test.
  DB = a;
  size_t doorLinks = 0, issued = 0;
  for (const auto &[cylinder, linkedDoors] : linksByName(6, 3, a)) doorLinks += linkedDoors.size();
  // Counts persons, not keys: one who has both an "own" value and a linked key adds one.
  for (int64_t person : active(5, a)) issued += !value(person, "own").empty() || !linked(person, 4, a).empty();
  EXPECT_EQ(doorLinks, 60u);  // every door got a cylinder
  EXPECT_GT(issued, 0u);
  EXPECT_EQ(linksByName(6, 3, a), linksByName(6, 3, &b));
  EXPECT_EQ(linksByName(6, 4, a), linksByName(6, 4, &b));
  for (int64_t k : active(4, a)) {
    // The keys are paired by name, and the copies left must agree as well as the links.
    const int64_t inB = b.findByName(name(k), 4, 0);
    EXPECT_EQ(value(k, "cnt"), value(inB, "cnt", &b)) << name(k);
  }
}

TEST_F(DemoDataTest, CancelledAfterAHundredSavesTheHundredOnce) {
  // One save per run: a run of one record renames as many files as a run
  // of a hundred.
  TFsFaultPlan counter;
  // Only the step to watch is set; the plan is used here to count renames, and the runs are
  // expected to succeed.
  counter.steps = fsStepRename;
  fsSetFaultPlan(&counter);
  EXPECT_EQ(bulk(5, 1, false, 1, "Q "), 1);
  // The renames of a run with a single record are the measure for the cancelled run below.
  const int renamesOfOne = counter.count;
  counter.count = 0;
  hooks.polls = 0;
  // The run asks about cancelling once per record, so a cancel after 100 polls leaves exactly 100
  // of the 500 records.
  hooks.cancelAfterPolls = 100;
  EXPECT_EQ(bulk(5, 500, false, 1, "P "), 100);
  fsSetFaultPlan(nullptr);
  EXPECT_EQ(counter.count, renamesOfOne);
  TMiniDB reread;
  ASSERT_TRUE(reread.openDatabase(folder, "Data", "Vaultra"));
  // The 100 persons of the cancelled run and the one made before it.
  EXPECT_EQ(reread.countActiveOfClass(5), 101);
}

TEST_F(DemoDataTest, AnotherWorkstationsLocksRefuseTheRun) {
  otherWorkstation();
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    // Only the building is locked, and the file is free again afterwards. The doors are to be
    // linked to that building, so the run needs its lock.
    ASSERT_TRUE(db.lockRecordForEdit(house, false, token, false));
    db.unlockDatabaseFile(token);
  });
  const std::string before = readFileBytes(folder + "Data.qda");
  EXPECT_EQ(bulk(3, 10, false), 0);
  EXPECT_TRUE(hooks.saw("other"));
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), before);
  // Released, the run goes and this holder keeps no lock behind.
  asOther([&](TMiniDB &db) { db.itemsLock->releaseAllLocks(); });
  EXPECT_EQ(bulk(3, 10, false), 10);
  // Locks left behind would keep other workstations from these records after the run.
  EXPECT_EQ(DB->itemsLock->heldCount("all"), 0);
}

TEST_F(DemoDataTest, TheTourSetFillsUpToFifteenKeysAndPersons) {
  change([&](TMiniDB &db) {
    // "205" lies within the numbers the tour set will try, so one attempt meets an existing name.
    for (const char *n : {"100", "101", "102", "205"}) {
      const int64_t k = named(4, n);
      db.setValue(k, "ks", "1");
    }
  });
  // With four keys present, 15 - 4 = 11 attempts are made. The one for 205 is lost and not
  // replaced, so 14 keys result.
  ASSERT_TRUE(createTourDemoSet());
  EXPECT_EQ(DB->saveState, 5);
  std::set<std::string> names;
  for (int64_t k : active(4)) names.insert(name(k));
  // Eleven attempts: "GS 1" to "GS 3", then 203 to 210, where 205 exists.
  EXPECT_EQ(names, (std::set<std::string>{"100", "101", "102", "205", "GS 1", "GS 2", "GS 3", "203", "204", "206",
                                          "207", "208", "209", "210"}));
  // No person existed before, so all fifteen are made here.
  EXPECT_EQ(active(5).size(), 15u);
  const std::vector<int64_t> doors = active(3);
  ASSERT_EQ(doors.size(), 3u);
  EXPECT_EQ(name(doors[0]), "Verwaltung Büro 1");
  EXPECT_EQ(linked(doors[0], 4).size(), 1u);
  // A demo database is never saved.
  const std::string file = readFileBytes(folder + "Data.qda");
  DB->flushCacheAndSaveDB();
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), file);
}

TEST_F(DemoDataTest, TheTourSetLeavesAFullOrUnsavableDatabaseAlone) {
  // A single key and a single person are enough for the tour set to refuse the database.
  change([&](TMiniDB &) {
    named(4, "S 1");
    named(5, "Anna");
  });
  EXPECT_FALSE(createTourDemoSet());
  EXPECT_EQ(DB->saveState, 0);
  TMiniDB *full = DB;
  // An empty database that cannot save (here: opened as read-only copy).
  const std::filesystem::path other = tempPath("empty");
  std::filesystem::create_directories(other);
  TMiniDB empty;
  ASSERT_TRUE(empty.openDatabase(other.string() + "/", "Data", "Vaultra"));
  empty.saveState = 1;
  DB = &empty;
  EXPECT_FALSE(createTourDemoSet());
  EXPECT_EQ(empty.countActiveOfClass(4), 0);
  EXPECT_EQ(empty.saveState, 1);
  // "empty" is destroyed at the end of the test, so DB must point to the fixture's database again
  // before that.
  DB = full;
}

TEST_F(DemoDataTest, RunsLeaveLinksCountsAndTimeTravelAsTheProgramWould) {
  // The log is attached before the runs so that their changes are journalled, and the snapshot is
  // taken before them too.
  attachTimebackLog(DB, folder + "TimeTravel/");
  DB->saveMonthlySnapshotIfMissing();
  change([&](TMiniDB &) { named(4, "Vorher"); });
  // The clock counts in days, so this moves it on by one hour and sets the runs apart from what
  // came before.
  env.localNow += 1.0 / 24;
  for (uint64_t seed : {3u, 4711u}) {
    seedDemoRandom(seed);
    // The seed in the prefix keeps the names of the two rounds apart ("3 S1", "4711 S1"); with
    // equal names the second round would make nothing.
    const std::string run = std::to_string(seed) + " ";
    bulk(4, 12, true, 1, run + "S");
    bulk(6, 10, true, 1, run + "Z");
    bulk(3, 8, true, 1, run + "D");
    bulk(5, 20, true, 1, run + "P");
  }
  env.localNow += 1.0 / 24;

  // Every link is stored on both records (a group's sub-groups aside),
  // and every key's copies add up: in stock and handed out make the total.
  size_t handedOut = 0;
  for (int64_t id = DB->nextRecordId(0); id != 0; id = DB->nextRecordId(id)) {
    const uint8_t cls = DB->getRecordClass(id);
    for (uint8_t other : {uint8_t(2), uint8_t(3), uint8_t(4), uint8_t(5), uint8_t(6)})
      for (int64_t o : linked(id, other)) {
        // The walk covers the records of both ends, so a link is checked from each side it is
        // stored on.
        const std::vector<int64_t> back = linked(o, cls);
        EXPECT_NE(std::find(back.begin(), back.end(), id), back.end()) << name(id) << " -> " << name(o);
      }
    if (cls != 4) continue;
    const int32_t out = countCopiesOut(id);
    handedOut += size_t(out);
    // The leading "0" lets a missing count read as 0 and leaves others unchanged: "3" becomes
    // "03", which is still 3.
    EXPECT_EQ(std::stoi("0" + value(id, "cnt")) + out, std::stoi("0" + value(id, "total"))) << name(id);
  }
  // Guards the sums above: with nothing handed out they would say little.
  EXPECT_GT(handedOut, 0u);

  // Time travel to now shows every record as saved, each run's records
  // journalled once at its end, not at each of their changes.
  expectTimeTravelNowShowsTheSavedStore(folder);
  std::map<int64_t, int> entries;
  ASSERT_TRUE(forEachJournalEntry(folder + "TimeTravel/2026/2026-06.tbl",
                                  [&](double, int64_t id, const std::string &) { ++entries[id]; }));
  // There are eight bulk runs, four for each seed, so a record touched by each of them has eight
  // entries at one per run.
  for (const auto &[id, count] : entries) EXPECT_LE(count, 8) << name(id);
}

// ---- The window's rules -------------------------------------------------------------------

class TFakeDemoShell : public TDemoDataShell {
 public:
  // The answer the fake gives to the name check, whatever the text.
  bool nameOk = true;
  int began = 0, ended = 0, cannotCreate = 0;
  bool checkNameText(const std::string &, const std::string &) override { return nameOk; }
  void showCannotCreateDatabase() override { ++cannotCreate; }
  void beginCreation() override { ++began; }
  void endCreation() override { ++ended; }
};

TEST_F(DemoDataTest, TheWindowsEntriesAreCheckedBeforeAnything) {
  struct Case {
    // An unusable number is replaced by 1 in its field and stops the run; one that is too large is
    // cut to 20000 and the run goes on. " 3 " is read as 3 and its text stays as typed.
    const char *count, *first;
    bool runs;
    const char *countAfter, *firstAfter;
    int32_t made;
  } cases[] = {
      {"abc", "1", false, "1", "1", 0},  {"0", "1", false, "1", "1", 0},   {"-5", "1", false, "1", "1", 0},
      {"2", "0", false, "2", "1", 0},    {"2", "x", false, "2", "1", 0},   {" 3 ", "10", true, " 3 ", "10", 3},
      {"25000", "1", true, "20000", "1", 20000},
  };
  for (const Case &c : cases) {
    TDemoDataInput input;
    input.countText = c.count;
    input.firstText = c.first;
    int32_t count = 0, first = 0;
    EXPECT_EQ(checkDemoDataInput(input, count, first), c.runs) << c.count << "/" << c.first;
    EXPECT_EQ(input.countText, c.countAfter) << c.count;
    EXPECT_EQ(input.firstText, c.firstAfter) << c.first;
    if (c.runs) {
      EXPECT_EQ(count, c.made);
    }
  }
  // A prefix the name check refuses stops before any lock: nothing written.
  TFakeDemoShell shell;
  shell.nameOk = false;
  TDemoDataInput input;
  input.recordClass = 3;
  input.prefix = "a|b";
  const std::string before = readFileBytes(folder + "Data.qda");
  // -1 means the run was refused before it began, unlike 0 for a run that made no record.
  EXPECT_EQ(runDemoDataCreation(input, shell), -1);
  EXPECT_EQ(shell.began, 0);
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), before);
}

TEST_F(DemoDataTest, TheWindowRunsWithTheRightsOfTheUserNow) {
  TFakeDemoShell shell;
  TDemoDataInput input;
  input.recordClass = 3;
  input.countText = "4";
  input.prefix = " Tür ";
  input.building = house;
  // The total is global and adds up over runs, so it is set to 0 here and again at the end.
  demoDataTotal = 0;
  EXPECT_EQ(runDemoDataCreation(input, shell), 4);
  EXPECT_EQ(shell.began, 1);
  EXPECT_EQ(shell.ended, 1);
  EXPECT_EQ(demoDataTotal, 4);
  EXPECT_TRUE(hooks.saw("Es wurden 4 Datensätze erzeugt."));
  EXPECT_NE(DB->findByName("Tür 1", 3, 0), 0);
  // After another login without the doors right: nothing.
  userAuth->values[rightChangeDoors] = rightNo;
  // Numbers from 100 are still free, so the refusal can only come from the missing right and not
  // from existing names.
  input.firstText = "100";
  const std::string before = readFileBytes(folder + "Data.qda");
  EXPECT_EQ(runDemoDataCreation(input, shell), -1);
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), before);
  EXPECT_EQ(demoDataTotal, 4);
  EXPECT_FALSE(demoDataCloseNoticeDue());
  // The notice on closing depends on the total: 4 records do not call for it, 5001 do.
  demoDataTotal = 5001;
  EXPECT_TRUE(demoDataCloseNoticeDue());
  demoDataTotal = 0;
}

}  // namespace


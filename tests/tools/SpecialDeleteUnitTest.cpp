// The special functions and their guard on a fresh data folder: rights,
// locks of another workstation, cancel, returns, journal lines, and the
// edge cases of deletion, conversion, generation and merging.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "base/BasicsUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "data/StockCountUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Codepages.h"
#include "handover/DoneTransfersUnit.h"
#include "tests/support/CrashSweep.h"
#include "tests/support/InputLock.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/BulkRunUnit.h"
#include "tools/SpecialDeleteUnit.h"
#include "tools/RenameFormUnit.h"
#include "platform/Files.h"
#include "data/UnitVT100.h"
#include "base/ValueCodingUnit.h"

namespace {

class SpecialDeleteTest : public ToolsDataTest {
 protected:
  std::string hold(int64_t item, OwnerType kind, int64_t holder, int32_t quantity) {
    std::string guid;
    EXPECT_TRUE(changeHolderQuantity(guid, item, false, TOwnerRef{kind, holder}, quantity, packDate(2026, 5, 2), 0,
                                     "", "", "", "", "", 0, ""));
    return guid;
  }
  int64_t key(const std::string &name, const std::string &ks, const std::string &total = "",
              const std::string &cnt = "") {
    const int64_t k = named(4, name);
    DB->setValue(k, "ks", ks);
    DB->setValueIfNotEmpty(k, "total", total);
    DB->setValueIfNotEmpty(k, "cnt", cnt);
    return k;
  }
  int32_t holdingsOf(int64_t item, OwnerType kind) {
    std::unique_ptr<TOwnersInfoList> list(getOwnersInfoList(item, 0, true));
    int32_t n = 0;
    for (int32_t i = 0; i < list->count(); ++i) n += list->entry(i)->ownerType == kind;
    return n;
  }
  // The store as another workstation reads the file now.
  int32_t savedActive(uint8_t cls) {
    TMiniDB reread;
    EXPECT_TRUE(reread.openDatabase(folder, "Data", "Vaultra"));
    return reread.countActiveOfClass(cls);
  }
};

TEST_F(SpecialDeleteTest, TheGuardRefusesBeforeAskingAndReleasesOnEveryPath) {
  int64_t k1 = 0;
  change([&](TMiniDB &) {
    k1 = key("K1", "1");
    key("K2", "1");
    key("K3", "1");
  });
  struct Case {
    const char *situation;
    int32_t keyRight;
    bool otherLocks;
    int cancelAfter;
    int32_t expected;
    const char *message;
    bool asked;
  };
  const Case cases[] = {
      {"right missing", rightNo, false, -1, -1, "", false},
      {"own cabinets only", rightOwnCabinets, false, -1, -1, "eigenen Schlüsselschränke", false},
      {"another workstation's lock", rightYes, true, -1, -1, "other", true},
      {"cancel after one record", rightYes, false, 1, 1, "Abgebrochen: 1", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.situation);
    hooks.entries.clear();
    hooks.polls = 0;
    hooks.cancelAfterPolls = c.cancelAfter;
    userAuth->values[rightChangeKeys] = c.keyRight;
    if (c.otherLocks)
      asOther([&](TMiniDB &db) {
        int32_t token = 0;
        ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
        ASSERT_TRUE(db.lockRecordForEdit(k1, false, token, false));
        db.unlockDatabaseFile(token);
      });
    hooks.answers = {mrYes};
    EXPECT_EQ(massDeactivate("Schlüssel", 4, 1, "", "", 0), c.expected);
    EXPECT_EQ(!hooks.texts("question").empty(), c.asked);
    if (*c.message) {
      EXPECT_TRUE(hooks.saw(c.message));
    }
    EXPECT_EQ(DB->itemsLock->heldCount("all"), 0);
    EXPECT_FALSE(DB->hasWriteLock());
    EXPECT_EQ(DB->updateDepth, 0);
    EXPECT_TRUE(DB->autoSave);
    if (c.otherLocks) asOther([&](TMiniDB &db) { db.itemsLock->releaseAllLocks(); });
  }
  userAuth->values[rightChangeKeys] = rightYes;
  EXPECT_EQ(savedActive(4), 2);  // the cancelled run saved its one record
  hooks.cancelAfterPolls = -1;
  hooks.answers = {mrCancel};
  EXPECT_EQ(massDeactivate("Schlüssel", 4, 1, "", "", 0), -1);
  EXPECT_EQ(DB->countActiveOfClass(4), 2);
}

TEST_F(SpecialDeleteTest, DeletingKeysBooksBackHeldCopiesAndKeepsKeysWhoseReturnsFail) {
  int64_t held = 0, lost = 0, other = 0, person = 0;
  change([&](TMiniDB &db) {
    held = key("Held", "2", "3", "3");
    lost = key("Lost", "2", "3", "3");
    other = key("Other", "1");
    person = named(5, "Anna");
    (void)db;
  });
  hold(held, owAPerson, person, 1);
  hold(lost, owLost, person, 1);
  hooks.answers = {mrYes};
  EXPECT_EQ(massDeactivate("Schlüssel/Nord", 4, 2, "Austritt", "", 0), 2);
  EXPECT_FALSE(DB->isActive(held));
  EXPECT_FALSE(DB->isActive(lost));
  EXPECT_TRUE(DB->isActive(other));
  EXPECT_EQ(holdingsOf(held, owAPerson), 0);
  EXPECT_EQ(DB->countLinks(person, 4), 0);
  EXPECT_EQ(journalActionsOf(4, held), (std::vector<std::string>{"Trans3", "Del"}));
  EXPECT_EQ(journalActionsOf(4, lost), (std::vector<std::string>{"Del"}));
  EXPECT_TRUE(hooks.saw("Es wurden 2 Schlüssel/Nord gelöscht."));

  // A return that cannot be booked (a holding whose quantity is no number):
  // the key stays and is counted apart.
  int64_t broken = 0;
  change([&](TMiniDB &db) { broken = key("Broken", "3", "2", "1"); (void)db; });
  hold(broken, owAPerson, person, 1);
  change([&](TMiniDB &db) {
    std::string own = value(broken, "own");
    const size_t at = own.find("=1|");
    ASSERT_NE(at, std::string::npos) << own;
    db.setValue(broken, "own", own.replace(at, 3, "=x|"));
  });
  hooks.entries.clear();
  hooks.answers = {mrYes};
  EXPECT_EQ(massDeactivate("Schlüssel", 4, 3, "", "", 0), 0);
  EXPECT_TRUE(DB->isActive(broken));
  EXPECT_TRUE(hooks.saw("1 Datensätze blieben erhalten"));
}

TEST_F(SpecialDeleteTest, PersonsDoorsAndIssuancesAsTheirFunctionsSay) {
  int64_t sales = 0, service = 0, holder = 0, bunchOnly = 0, plain = 0, k = 0, bunch = 0;
  int64_t house = 0, house2 = 0, first = 0, second = 0, loose = 0;
  change([&](TMiniDB &db) {
    sales = named(5, "Sales");
    db.setValue(sales, "Abt", "Vertrieb");
    service = named(5, "Service");
    db.setValue(service, "Abt", "Kundendienst");
    holder = named(5, "Holder");
    db.setValue(holder, "Abt", "Verwaltung");
    bunchOnly = named(5, "BunchOnly");
    plain = named(5, "Plain");
    k = key("K", "1", "4", "4");
    bunch = named(14, "Bund");
    db.link(bunchOnly, bunch, 5, 14);
    house = named(2, "H1");
    house2 = named(2, "H2");
    first = named(3, "T1");
    db.link(first, house, 3, 2);
    second = named(3, "T2");
    db.link(second, house2, 3, 2);
    db.link(second, house, 3, 2);
    loose = named(3, "T3");
  });
  hold(k, owAPerson, holder, 1);
  hold(k, owBunch, bunch, 1);

  hooks.answers = {mrYes};
  EXPECT_EQ(deletePersonsWithoutKeys(), 3);  // sales, service, plain; not the holder nor the bunch holder
  EXPECT_TRUE(DB->isActive(holder));
  EXPECT_TRUE(DB->isActive(bunchOnly));

  change([&](TMiniDB &db) {
    sales = named(5, "Sales2");
    db.setValue(sales, "Abt", "VERtrieb");
  });
  hooks.answers = {mrYes};
  EXPECT_EQ(massDeactivate("Mitarbeiter", 5, 0, "Austritt", "ver", 0), 2);  // holder and sales2
  EXPECT_FALSE(DB->isActive(holder));
  EXPECT_EQ(holdingsOf(k, owAPerson), 0);
  EXPECT_EQ(holdingsOf(k, owBunch), 1);

  hooks.answers = {mrYes};
  EXPECT_EQ(massDeactivate("Türen", 3, 0, "", "", house), 1);  // only the first building link counts
  EXPECT_FALSE(DB->isActive(first));
  EXPECT_TRUE(DB->isActive(second));

  EXPECT_EQ(moveDoorsToBuilding(0, house2), 1);
  EXPECT_EQ(DB->getFirstLinkedId(loose, 2), house2);
  EXPECT_EQ(moveDoorsToBuilding(house2, house2), -1);

  hold(k, owLost, bunch, 1);
  hooks.answers = {mrCancel};
  EXPECT_EQ(returnAllKeyIssuances(1, ""), 0);
  hooks.answers = {mrYes};
  EXPECT_EQ(returnAllKeyIssuances(1, ""), 1);
  EXPECT_TRUE(DB->isActive(k));
  EXPECT_EQ(holdingsOf(k, owBunch), 0);
  EXPECT_EQ(holdingsOf(k, owLost), 1);

  // Deleting creates nothing: every run's wait panel says "Bitte warten".
  const std::vector<std::string> waits = hooks.texts("wait");
  EXPECT_GE(waits.size(), 4u);
  for (const std::string &text : waits) EXPECT_EQ(text, UnitVT100::phraseText(45));
}

// Each door taken out of its building rewrites the building's line: a run
// over thousands of doors wrote that line into the time-travel journal once
// per door (gigabytes for a large building). The journal gets every record
// once, as the run saved it, and a rebuild of the moment after the run
// shows the saved store.
TEST_F(SpecialDeleteTest, ARunJournalsEachRecordOnceAsSaved) {
  attachTimebackLog(DB, folder + "TimeTravel/");
  DB->saveMonthlySnapshotIfMissing();
  int64_t house = 0;
  std::vector<int64_t> doors;
  change([&](TMiniDB &db) {
    house = named(2, "Haus");
    for (int i = 0; i < 40; ++i) {
      doors.push_back(named(3, "Tür " + std::to_string(i)));
      db.link(doors.back(), house, 3, 2);
    }
  });
  auto entries = [&] {
    if (auto *journal = dynamic_cast<TTimebackLog *>(DB->timebackLog.get())) journal->flushAll(true, false);
    std::map<int64_t, int> count;
    EXPECT_TRUE(forEachJournalEntry(folder + "TimeTravel/2026/2026-06.tbl",
                                    [&](double, int64_t id, const std::string &) { ++count[id]; }));
    return count;
  };
  std::map<int64_t, int> before = entries();
  env.localNow += 1.0 / 24;
  hooks.answers = {mrYes};
  EXPECT_EQ(massDeactivate("Türen", 3, 0, "", "", house), 40);
  env.localNow += 1.0 / 24;

  std::map<int64_t, int> after = entries();
  EXPECT_EQ(after[house] - before[house], 1);
  for (int64_t door : doors) EXPECT_EQ(after[door] - before[door], 1) << door;

  expectTimeTravelNowShowsTheSavedStore(folder);
}

TEST_F(SpecialDeleteTest, ConversionsRepairAndGeneration) {
  int64_t single = 0, grouped = 0, c1 = 0, c2 = 0, otherSystem = 0, doorKey = 0, twoCyl = 0, oneCyl = 0,
          cOne = 0, d1 = 0, d2 = 0, d3 = 0, d4 = 0, k1 = 0, k2 = 0;
  change([&](TMiniDB &db) {
    single = key("S", "3");
    db.setValue(single, "k603", "A12");
    grouped = key("G", "3");
    db.setValue(grouped, "k603", "A12");
    db.link(grouped, named(7, "Gruppe"), 4, 7);
    c1 = named(6, "Z1");
    db.setValue(c1, "ks", "3");
    db.setValue(c1, "k603", "A12");
    c2 = named(6, "Z2");
    db.setValue(c2, "ks", "3");
    db.setValue(c2, "k603", "A12");
    otherSystem = named(6, "Z3");
    db.setValue(otherSystem, "ks", "4");
    db.setValue(otherSystem, "k603", "A12");
    // a door with two cylinders and one with one, both linked to one key
    doorKey = key("DK", "5");
    twoCyl = named(3, "Zwei");
    oneCyl = named(3, "Eins");
    const int64_t a = named(6, "a"), b = named(6, "b");
    cOne = named(6, "c");
    for (int64_t c : {a, b, cOne}) db.setValue(c, "ks", "5");
    db.link(twoCyl, a, 3, 6);
    db.link(twoCyl, b, 3, 6);
    db.link(oneCyl, cOne, 3, 6);
    db.link(doorKey, twoCyl, 4, 3);
    db.link(doorKey, oneCyl, 4, 3);
    // doors with cylinder texts
    d1 = named(3, "D1");
    d2 = named(3, "D2");
    d3 = named(3, "D3");
    for (int64_t d : {d1, d2, d3}) {
      db.setValue(d, "ks", "6");
      db.setValue(d, "cyl", "PZ");
      db.setValue(d, "len", d == d3 ? "35/35" : "30/30");
    }
    // a door without text whose two keys give no name
    d4 = named(3, "D4");
    db.setValue(d4, "ks", "6");
    k1 = key("Ka", "6");
    k2 = key("Kb", "6");
    db.link(d4, k1, 3, 4);
    db.link(d4, k2, 3, 4);
  });

  EXPECT_EQ(linkSingleKeysToCylinders(), 1);
  EXPECT_EQ(linked(single, 6), (std::vector<int64_t>{c1, c2}));
  EXPECT_EQ(value(single, "kt"), "1");
  EXPECT_TRUE(linked(grouped, 6).empty());

  hooks.answers = {mrYes};
  EXPECT_EQ(convertKeyDoorLinks(), 1);
  EXPECT_EQ(linked(doorKey, 3), (std::vector<int64_t>{twoCyl}));
  EXPECT_EQ(linked(doorKey, 6), (std::vector<int64_t>{cOne}));

  hooks.answers = {mrYes};
  EXPECT_EQ(createCylindersFromDoorFields(), 2);  // D1 and D2 share one
  EXPECT_EQ(linked(d1, 6), linked(d2, 6));
  EXPECT_NE(linked(d1, 6), linked(d3, 6));
  EXPECT_EQ(value(d1, "cyl"), "");
  EXPECT_EQ(createCylindersForDoors(true), 0);  // D4's two keys give no name
  EXPECT_TRUE(linked(d4, 6).empty());
  EXPECT_EQ(createCylindersForDoors(false), 1);
  EXPECT_EQ(linked(d4, 6).size(), 1u);

  // A clean database is checked without any lock: another workstation's
  // lock does not stand in the way.
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    ASSERT_TRUE(db.lockRecordForEdit(d1, false, token, false));
    db.unlockDatabaseFile(token);
  });
  EXPECT_EQ(repairLinks(), 0);
  EXPECT_TRUE(hooks.saw("No incorrect connections found."));
  asOther([&](TMiniDB &db) { db.itemsLock->releaseAllLocks(); });
  change([&](TMiniDB &db) { db.addLinkedId(k1, d1, 6); });
  EXPECT_EQ(repairLinks(), 1);
  EXPECT_EQ(linked(k1, 6), std::vector<int64_t>{});
  EXPECT_EQ(linked(k1, 3), (std::vector<int64_t>{d4, d1}));

  // Generating twice makes nothing the second time.
  hooks.answers = {mrYes};
  const int32_t made = createKeysFromCylinders(6);
  EXPECT_EQ(made, 2);  // the two "PZ" cylinders give one key
  hooks.answers = {mrYes};
  EXPECT_EQ(createKeysFromCylinders(6), 0);
  EXPECT_EQ(createCylindersFromKeys(3), 2);  // S and G
  EXPECT_EQ(createCylindersFromKeys(3), 0);
}

TEST_F(SpecialDeleteTest, MergingKeysAndCylinders) {
  int64_t a = 0, b = 0, c = 0, out = 0, noId1 = 0, noId2 = 0, z1 = 0, z2 = 0, door1 = 0, door2 = 0;
  int64_t target = 0, plan = 0, longer = 0, t2 = 0, s1 = 0, s2 = 0;
  change([&](TMiniDB &db) {
    a = key("A", "1", "2", "1");
    b = key("B", "1", "3", "3");
    c = key("C", "1", "1", "0");
    for (int64_t k : {a, b, c}) db.setValue(k, "k603", "X1");
    out = key("Out", "1", "1", "0");
    db.setValue(out, "k603", "X1");
    db.setValue(out, "own", "something");
    noId1 = key("Ohne", "1", "1", "1");
    noId2 = key("Ohne2", "1", "1", "1");
    const int64_t d = named(3, "Tür");
    db.link(noId1, d, 4, 3);
    db.link(noId2, d, 4, 3);
    z1 = named(6, "Z1");
    z2 = named(6, "Z2");
    door1 = named(3, "T1");
    door2 = named(3, "T2");
    db.setValue(z1, "len", "30/30");
    db.setValue(z2, "len", "30 / 30");
    db.setValue(z1, "total", "2");
    db.setValue(z1, "ccnt", "9");
    db.setValue(z2, "ccnt", "3");
    for (int64_t z : {z1, z2}) {
      db.setValue(z, "ks", "2");
      db.setValue(z, "k603", "Q7");
    }
    db.link(z1, door1, 6, 3);
    db.link(z2, door2, 6, 3);
    // similar names: targets are held and unlinked
    target = key("A12", "3", "1", "0");
    db.setValue(target, "own", "held");
    plan = key("A12 Büro", "3", "5", "5");
    longer = key("A123", "3", "2", "2");
    db.link(plan, door1, 4, 3);
    db.setValue(plan, "k603", "L12");
    t2 = key("B7", "3", "1", "1");
    db.setValue(t2, "own", "held");
    s1 = key("B7 Büro", "3");
    s2 = key("B7-Flur", "3");
  });
  EXPECT_EQ(mergeKeysOfSameLocking(1), 3);
  EXPECT_TRUE(DB->isActive(a));
  EXPECT_FALSE(DB->isActive(b));
  EXPECT_FALSE(DB->isActive(c));
  EXPECT_TRUE(DB->isActive(out));
  EXPECT_EQ(value(a, "total") + "/" + value(a, "cnt") + " " + value(a, "n"), "6/4 X1");
  EXPECT_FALSE(DB->isActive(noId2));
  EXPECT_EQ(value(noId1, "n"), "Ohne");  // no lock id: the name stays

  EXPECT_EQ(mergeCylindersOfSameLocking(2), 1);
  EXPECT_FALSE(DB->isActive(z2));
  EXPECT_EQ(value(z1, "total"), "5");  // read from "total", so the sum goes there
  EXPECT_EQ(value(z1, "n"), "Q7  30/30");
  EXPECT_EQ(linked(z1, 3), (std::vector<int64_t>{door1, door2}));

  EXPECT_EQ(mergeSimilarKeys(3), 1);
  EXPECT_FALSE(DB->isActive(plan));
  EXPECT_TRUE(DB->isActive(longer));
  EXPECT_TRUE(DB->isActive(s1));
  EXPECT_TRUE(DB->isActive(s2));
  EXPECT_EQ(value(target, "total") + "/" + value(target, "cnt"), "5/4");
  EXPECT_EQ(value(target, "k603") + " " + value(target, "n"), "L12 A12 Büro");
  EXPECT_EQ(linked(target, 3), (std::vector<int64_t>{door1}));

  EXPECT_EQ(normalizeKeyNameForMatch("A12-Flur"), "A12FLUR");
  EXPECT_EQ(normalizeKeyNameForMatch("B 7/Flur_2"), "B7FLUR2");
  EXPECT_EQ(normalizeKeyNameForMatch("abc"), "ABC");
}

// A key merged away by its locking id leaves its counts and hooks in a
// cabinet on the key that takes it in: the cabinet holds as many pieces of
// the locking afterwards as before.
TEST_F(SpecialDeleteTest, MergingKeysOfTheSameLockingKeepsTheirCabinetCountsAndHooks) {
  struct Values {
    const char *ct, *tl, *po;
  };
  struct Case {
    const char *name;
    Values kept, given;
    const char *givenCabpos;  // the older single hook field of the key merged away
    Values after;             // of the key that stays
  };
  const Case cases[] = {
      {"both counted, hooks of the key that stays", {"1", "2", "7"}, {"2", "3", ""}, "", {"3", "5", "7"}},
      {"only the key merged away counted", {"", "", ""}, {"2", "2", "12"}, "", {"2", "2", "12"}},
      {"nothing of the key merged away", {"1", "1", "4"}, {"", "", ""}, "", {"1", "1", "4"}},
      {"hooks in the older field", {"0", "1", ""}, {"1", "1", ""}, "9b", {"1", "2", "9b"}},
      {"negative counts", {"-1", "2", "3"}, {"4", "-1", "3"}, "", {"3", "1", "3"}},
  };
  int system = 40;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t ks = ++system;
    int64_t kept = 0, given = 0, cabinet = 0;
    change([&](TMiniDB &db) {
      cabinet = named(8, std::string("Schrank ") + c.name);
      kept = key("K1", std::to_string(ks), "2", "1");
      given = key("K2", std::to_string(ks), "3", "2");
      for (const auto &[k, v] : {std::pair{kept, c.kept}, std::pair{given, c.given}}) {
        db.setValue(k, "k603", "L1");
        db.link(k, cabinet, 4, 8);
        for (const auto &[field, text] : {std::pair{"ct", v.ct}, std::pair{"tl", v.tl}, std::pair{"po", v.po}})
          if (*text) db.setLinkValue(k, cabinet, field, text);
      }
      db.setValueIfNotEmpty(given, "cabpos", c.givenCabpos);
    });
    // The pieces the cabinet holds of the locking, over its active keys.
    const auto inCabinet = [&](const char *field) {
      int64_t sum = 0;
      for (int64_t k : linked(cabinet, 4)) {
        if (!DB->isActive(k)) continue;
        std::string text;
        DB->getLinkValue(text, k, cabinet, field);
        sum += text.empty() ? 0 : std::stoll(text);
      }
      return sum;
    };
    const int64_t countBefore = inCabinet("ct"), totalBefore = inCabinet("tl");
    EXPECT_EQ(mergeKeysOfSameLocking(ks), 1);
    EXPECT_FALSE(DB->isActive(given));
    EXPECT_EQ(value(kept, "total") + "/" + value(kept, "cnt"), "5/3");
    EXPECT_EQ(linked(kept, 8), (std::vector<int64_t>{cabinet}));
    std::string ct, tl, po;
    DB->getLinkValue(ct, kept, cabinet, "ct");
    DB->getLinkValue(tl, kept, cabinet, "tl");
    DB->getLinkValue(po, kept, cabinet, "po");
    EXPECT_EQ(ct + "/" + tl + "/" + po, std::string(c.after.ct) + "/" + c.after.tl + "/" + c.after.po);
    EXPECT_EQ(inCabinet("ct"), countBefore);
    EXPECT_EQ(inCabinet("tl"), totalBefore);
    // And as another workstation reads the saved file.
    TMiniDB reread;
    ASSERT_TRUE(reread.openDatabase(folder, "Data", "Vaultra"));
    reread.getLinkValue(tl, kept, cabinet, "tl");
    EXPECT_EQ(tl, c.after.tl);
  }
}

// A plan key kept in a cabinet passes its cabinet, with its counts and
// hooks there, to the handed-out key that takes it over by its name: the
// key's pieces stay in the cabinet they are kept in.
TEST_F(SpecialDeleteTest, MergingSimilarKeysKeepsThePlanKeysCabinets) {
  struct Case {
    const char *name;
    const char *ct, *tl, *po, *cabpos;  // of the plan key in its cabinet
    const char *after;                  // ct/tl/po of the handed-out key there
  };
  const Case cases[] = {
      {"counts and hooks", "4", "5", "12", "", "4/5/12"},
      {"hooks in the older field", "", "", "", "3a", "//3a"},
      {"only the link", "", "", "", "", "//"},
  };
  int system = 60;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t ks = ++system;
    int64_t target = 0, source = 0, cabinet = 0;
    change([&](TMiniDB &db) {
      cabinet = named(8, std::string("Schrank ") + c.name);
      target = key("A12", std::to_string(ks), "1", "0");
      db.setValue(target, "own", "held");
      source = key("A12 Büro", std::to_string(ks), "5", "5");
      db.link(source, cabinet, 4, 8);
      for (const auto &[field, text] : {std::pair{"ct", c.ct}, std::pair{"tl", c.tl}, std::pair{"po", c.po}})
        if (*text) db.setLinkValue(source, cabinet, field, text);
      db.setValueIfNotEmpty(source, "cabpos", c.cabpos);
    });
    EXPECT_EQ(mergeSimilarKeys(ks), 1);
    EXPECT_FALSE(DB->isActive(source));
    EXPECT_EQ(value(target, "total") + "/" + value(target, "cnt"), "5/4");
    EXPECT_EQ(linked(target, 8), (std::vector<int64_t>{cabinet}));
    EXPECT_EQ(linked(cabinet, 4), (std::vector<int64_t>{target}));
    std::string ct, tl, po;
    DB->getLinkValue(ct, target, cabinet, "ct");
    DB->getLinkValue(tl, target, cabinet, "tl");
    hookNumbersInCabinet(po, target, cabinet);
    EXPECT_EQ(ct + "/" + tl + "/" + po, c.after);
  }
}

// A handed-out key takes over a plan key whose name differs only by
// separators; names that differ in a word stay apart, whatever follows it.
TEST_F(SpecialDeleteTest, SimilarNamesDifferOnlyBySeparators) {
  struct Case {
    const char *target, *source;
    bool merged;
    const char *name;  // the target's name afterwards: the longer one
    bool dotlessI = false;  // needs the Unicode case mapping of "ı" to "I"
  };
  const Case cases[] = {
      {"Büro 1", "Lager 1", false, "Büro 1"},
      {"Tor Nord", "Tür Nord", false, "Tor Nord"},
      {"A12", "A-12", true, "A-12"},
      {"B 7", "B7", true, "B 7"},
      {"C-3/Ost", "C3 Ost", true, "C-3/Ost"},
      // Counted in UTF-16 units over whole words of bytes: an emoji is two
      // units in four bytes.
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80 Tür 1", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 - Tür - 1", true,
       "\xF0\x9F\x98\x80\xF0\x9F\x98\x80 - Tür - 1"},
      {"\xF0\x9F\x98\x80 Büro / Tür-2", "\xF0\x9F\x98\x80" "BüroTür2", true,
       "\xF0\x9F\x98\x80 Büro / Tür-2"},
      // Fewer units in as many bytes: a two-byte letter whose capital is
      // one byte. Counting bytes would keep the shorter name.
      {"K\xC4\xB1" "el2", "KIEL-2", true, "KIEL-2", true},
  };
  int system = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.target) + " / " + c.source);
    if (c.dotlessI && upperStr("\xC4\xB1") != "I") continue;
    const std::string ks = std::to_string(++system);
    int64_t target = 0, source = 0, door = 0;
    change([&](TMiniDB &db) {
      target = key(c.target, ks, "1", "0");
      db.setValue(target, "own", "held");
      source = key(c.source, ks, "4", "4");
      door = named(3, std::string("Tür von ") + c.source);
      db.link(source, door, 4, 3);
    });
    EXPECT_EQ(mergeSimilarKeys(system), c.merged ? 1 : 0);
    EXPECT_EQ(DB->isActive(source), !c.merged);
    EXPECT_EQ(value(target, "n"), c.name);
    EXPECT_EQ(value(target, "total"), c.merged ? "4" : "1");
    EXPECT_EQ(linked(target, 3), c.merged ? std::vector<int64_t>{door} : std::vector<int64_t>{});
  }
}

// The plan key's display text is weighed against the handed-out key's once
// the plan key has lost its links: a display routine that marks keys with
// doors shows "tor" longer than "Tor" only while it has its door, so the
// handed-out key keeps its own name.
TEST_F(SpecialDeleteTest, APlanKeysDisplayTextCountsAsItStandsWithoutItsLinks) {
  DB->setDisplayFunction(4, [](std::string &out, int64_t, TQStringList *fields, uint8_t) {
    std::string stored, doors;
    fields->getValue(stored, "n");
    fields->getValue(doors, "l3");
    out = (stored.empty() ? stored : decodeStoredValue(stored)) + (doors.empty() ? "" : "*");
  });
  int64_t target = 0, source = 0, door = 0;
  change([&](TMiniDB &db) {
    target = key("Tor", "1", "1", "0");
    db.setValue(target, "own", "held");
    source = key("tor", "1", "3", "3");
    door = named(3, "Tür am Tor");
    db.link(source, door, 4, 3);
  });
  EXPECT_EQ(mergeSimilarKeys(1), 1);
  EXPECT_FALSE(DB->isActive(source));
  EXPECT_EQ(value(target, "n"), "Tor");
  EXPECT_EQ(std::string(DB->displayTextView(target)), "Tor*");
  EXPECT_EQ(linked(target, 3), std::vector<int64_t>{door});
}

// The files of the data folder (time-travel journal and month copy
// included; lock files left out) after fast, and after plain run on the
// same files instead; both counts, and the store's cached display texts
// and descriptions.
struct TTwoRuns {
  std::map<std::string, std::string> fast, plain;
  int32_t fastCount = -1, plainCount = -2;
  std::string fastTexts, plainTexts;
};

class SpecialDeleteTwoRunsTest : public SpecialDeleteTest {
 protected:
  void SetUp() override {
    SpecialDeleteTest::SetUp();
    // Every record written back is journalled: the journal shows each
    // write-back and its order, not only the end.
    attachTimebackLog(DB, folder + "TimeTravel/");
  }
  std::map<std::string, std::string> files() {
    namespace fs = std::filesystem;
    actionJournal().files()->closeAll();
    if (auto *journal = dynamic_cast<TTimebackLog *>(DB->timebackLog.get())) journal->flushAll(true, false);
    std::map<std::string, std::string> out;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = fs::relative(entry.path(), folder).string();
      if (!entry.is_regular_file() || name.rfind("start", 0) == 0 || name.find(".wp") != std::string::npos) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      out[name] = bytes.str();
    }
    return out;
  }
  // The first place where the two runs' files differ, or '' when none.
  static std::string firstDifference(const TTwoRuns &runs) {
    for (const auto &[name, bytes] : runs.plain) {
      const auto it = runs.fast.find(name);
      if (it == runs.fast.end()) return name + " only after the plain run";
      if (it->second == bytes) continue;
      size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      const size_t from = bytes.rfind('\n', at) == std::string::npos ? 0 : bytes.rfind('\n', at) + 1;
      return name + ": plain \"" + bytes.substr(from, at - from + 80) + "\" fast \"" +
             it->second.substr(from, at - from + 80) + "\"";
    }
    for (const auto &[name, bytes] : runs.fast)
      if (!runs.plain.count(name)) return name + " only after the fast run";
    return "";
  }
  // mergeKeysOfSameLocking(1) as the plain walk through the groups of equal
  // locking ids, every key made current to be read.
  int32_t plainMergeOfSameLocking() {
    TBulkRun run(bfMergeKeys);
    EXPECT_TRUE(run.allowed() && run.start(UnitVT100::phraseText(147)));
    std::vector<std::string> lockIds;
    std::vector<std::vector<int64_t>> groups;
    for (int64_t k : bulkRunIds(4, true, 1)) {
      if (!value(k, "own").empty() || value(k, "total").empty() || value(k, "cnt").empty() || DB->getParentId(k) != 0)
        continue;
      const std::string lockId = value(k, "k603");
      const auto at = std::find(lockIds.begin(), lockIds.end(), lockId);
      if (at == lockIds.end()) {
        lockIds.push_back(lockId);
        groups.push_back({k});
      } else {
        groups[size_t(at - lockIds.begin())].push_back(k);
      }
    }
    auto links = [&](int64_t id) {
      std::vector<std::vector<int64_t>> out;
      TItemList list;
      for (uint8_t n : {8, 6, 7, 3}) {
        DB->getLinkedIds(id, n, &list);
        out.emplace_back(list.begin(), list.end());
        std::sort(out.back().begin(), out.back().end());
      }
      return out;
    };
    auto number = [&](int64_t id, const char *f) {
      const std::string v = value(id, f);
      return v.empty() ? 0 : std::stoll(v);
    };
    int32_t merged = 0;
    for (std::vector<int64_t> &group : groups) {
      if (!run.next(0, 1)) break;
      for (size_t i = 0; i < group.size(); ++i) {
        const int64_t k = group[i];
        if (k == 0) continue;
        bool absorbed = false;
        std::vector<std::vector<int64_t>> keyLinks;
        for (size_t j = i + 1; j < group.size(); ++j) {
          const int64_t o = group[j];
          if (o == 0) continue;
          if (keyLinks.empty()) keyLinks = links(k);
          if (links(o) != keyLinks) continue;
          const int64_t cnt = number(o, "cnt"), total = number(o, "total");
          // Its counts and hooks in its cabinets (the same as the key's).
          std::vector<std::array<std::string, 4>> cabinetValues;
          for (int64_t cabinet : linked(o, 8)) {
            std::array<std::string, 4> v{std::to_string(cabinet)};
            DB->getLinkValue(v[1], o, cabinet, "ct");
            DB->getLinkValue(v[2], o, cabinet, "tl");
            hookNumbersInCabinet(v[3], o, cabinet);
            cabinetValues.push_back(v);
          }
          if (!DB->deactivateRecord(o)) continue;
          for (const auto &v : cabinetValues) {
            const int64_t cabinet = std::stoll(v[0]);
            for (int f = 1; f <= 2; ++f) {
              if (v[f].empty()) continue;
              const char *name = f == 1 ? "ct" : "tl";
              std::string own;
              DB->getLinkValue(own, k, cabinet, name);
              DB->setLinkValue(k, cabinet, name, own.empty() ? v[f] : std::to_string(std::stoll(own) + std::stoll(v[f])));
            }
            std::string hooks;
            hookNumbersInCabinet(hooks, k, cabinet);
            if (!v[3].empty() && hooks.empty()) DB->setLinkValue(k, cabinet, "po", v[3]);
          }
          DB->setValue(k, "total", std::to_string(number(k, "total") + total));
          DB->setValue(k, "cnt", std::to_string(number(k, "cnt") + cnt));
          group[j] = 0;
          absorbed = true;
          ++merged;
        }
        const std::string lockId = value(k, "k603");
        if (absorbed && !lockId.empty()) {
          DB->deleteValue(k, "n2");
          DB->setValue(k, "n", lockId);
        }
      }
    }
    run.finish();
    return merged;
  }
  // The run with the folder's time-travel journal begun anew: its first
  // entry, inside the run, makes the month copy, which holds every line as
  // the write-backs so far left it.
  std::function<int32_t()> monthCopyInRun(const std::function<int32_t()> &run) {
    return [this, run] {
      std::filesystem::remove_all(folder + "TimeTravel/");
      attachTimebackLog(DB, folder + "TimeTravel/");
      return run();
    };
  }
  // The run stopped by the person after that many looks at the cancel key.
  std::function<int32_t()> cancelledAfter(int polls, const std::function<int32_t()> &run) {
    return [this, polls, run] {
      hooks.polls = 0;
      hooks.cancelAfterPolls = polls;
      const int32_t n = run();
      hooks.cancelAfterPolls = -1;
      return n;
    };
  }
  // The record's line as the store never writes it: a blank after its
  // first comma, its class field in quotes it does not need, or a field
  // whose name goes beyond ASCII added at its end; or a line the store
  // writes but whose class it reads by its general rule (leading zeros),
  // or whose longer field names (counts, link lists) are in capitals,
  // which a setter writes as it names them.
  enum TOddLine { blankAfterComma, quotedClass, foreignFieldName, paddedClass, namesInCapitals };
  static void writeOddLine(TMiniDB &db, int64_t id, TOddLine odd) {
    db.flushCache();
    std::string line = db.lines->items()[size_t(db.lineOfId(id))].text;
    const size_t comma = line.find(','), classAt = line.find(",c=");
    ASSERT_NE(classAt, std::string::npos);
    switch (odd) {
      case blankAfterComma:
        line.insert(comma + 1, " ");
        break;
      case quotedClass:
        line.insert(line.find(',', classAt + 1), "\"");
        line.insert(classAt + 1, "\"");
        break;
      case foreignFieldName:
        line += ",\xc3\x84=1";
        break;
      case paddedClass:
        line.insert(classAt + 3, "000");
        break;
      case namesInCapitals:
        // Each plain item after the first whose name has two bytes or more.
        for (size_t at = comma; at != std::string::npos; at = line.find(',', at + 1)) {
          const size_t from = at + 1, eq = line.find('=', from);
          if (from >= line.size() || line[from] == '"' || eq == std::string::npos || eq - from < 2) continue;
          if (line.find(',', from) < eq) continue;
          for (size_t b = from; b < eq; ++b) line[b] = char(std::toupper(static_cast<unsigned char>(line[b])));
        }
        break;
    }
    db.writeRecordLineOutside(id, line, false);
  }
  // The record's field stored as given.
  static void writeStoredField(TMiniDB &db, int64_t id, const std::string &key, const std::string &stored) {
    db.flushCache();
    TQStringList fields;
    recordLineToFields(db.lines->items()[size_t(db.lineOfId(id))].text, &fields);
    fields.setValueX(key, stored);
    std::string line = fieldsToRecordLine(&fields);
    db.writeRecordLineOutside(id, line, false);
  }
  // The record's name stored as the text given (before the position
  // shift), which the setters may store otherwise.
  static void writeStoredName(TMiniDB &db, int64_t id, const std::string &text) {
    writeStoredField(db, id, "n", shiftScramble(text));
  }
  // Every record's cached display text and description, one line each.
  static std::string cachedTexts() {
    std::string out, text;
    for (int64_t id = 1; id <= DB->lastId; ++id) {
      if (DB->lineOfId(id) < 0) continue;
      DB->getDisplayText(text, id);
      out += std::to_string(id) + ": " + text;
      DB->getCachedDescription(text, id, false);
      out += " | " + text + "\n";
    }
    return out;
  }
  static bool holdsMonthCopy(const std::map<std::string, std::string> &files) {
    for (const auto &[name, bytes] : files)
      if (name.rfind("TimeTravel/", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".qda") == 0)
        return true;
    return false;
  }
  // again: the folder is put back as it was before both runs.
  TTwoRuns twoRuns(const std::function<int32_t()> &fast, const std::function<int32_t()> &plain, bool again = false) {
    namespace fs = std::filesystem;
    const fs::path start = tempDir / "start";
    fs::remove_all(start);
    fs::create_directory(start);
    const std::map<std::string, std::string> before = files();
    for (const auto &[name, bytes] : before) {
      fs::create_directories((start / name).parent_path());
      fs::copy_file(fs::path(folder) / name, start / name);
    }
    TTwoRuns out;
    out.fastCount = fast();
    out.fast = files();
    out.fastTexts = cachedTexts();
    for (const auto &[name, bytes] : out.fast)
      if (!before.count(name)) fs::remove(fs::path(folder) / name);
    for (const auto &[name, bytes] : before)
      fs::copy_file(start / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
    DB->reloadDB();
    out.plainCount = plain();
    out.plain = files();
    out.plainTexts = cachedTexts();
    if (again) {
      for (const auto &[name, bytes] : out.plain)
        if (!before.count(name)) fs::remove(fs::path(folder) / name);
      for (const auto &[name, bytes] : before)
        fs::copy_file(start / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
      DB->reloadDB();
    }
    return out;
  }
};

// The run looks the plan keys up by name, reads them from their lines and
// moves the links of a pair in one pass per side; walking every plan key
// for each handed-out key, as one merge alone does, must leave the same
// files and journal: prefixes shared by several names, characters after a
// prefix, two keys after one plan key, letter case and blanks, names beyond
// ASCII, plan keys with several doors, cylinders and groups, with copies,
// with a cabinet, with link values, held keys of another system and held
// keys with links of their own, many names that begin with a handed-out
// key's name, lines the store would write otherwise, classes written with
// leading zeros, field names in capitals, link lists with empty items,
// blanks, repeats and an item beyond ASCII, links filed in the list of
// another class or without their link back, back links beside others or
// before a last ";", fields that begin as a class,
// link list or link value does, more doors than a merge keeps lines of, names stored as the setters store them (copied as stored) and
// otherwise, a separator before a character beyond ASCII, names that go on
// after a later separator, a point or a byte beyond ASCII, lines longer than
// most, handed-out keys with a locking id, type or counts of their own; and a
// month copy made inside the run.
TEST_F(SpecialDeleteTwoRunsTest, MergingSimilarNamesLeavesTheFilesOfTheWalkThroughEveryKey) {
  // (Umlauts in either case, and a letter beyond them: "é".)
  const char *handedOut[] = {"A12", "B 7", "Tür 1", "Tür 2", "C",    "X-1",  "K",      "D 5",   "D-5",
                             "e1",  "Ö3",  "Leer",  "m 9",   "Kopf", "Wert", "Lang", "käse 4", "Café 5"};
  const char *plan[] = {"A-12", "B7",  "Tür 1 Büro", "Tür 10 Büro", "Tür 2/Ost", "Tür 2 West", "C:",
                        "Cx",   "X1",  "X-1Ä",       "K.1",         "K_2",       "D5",         "E1 Flur",
                        "Ö-3",  "Ö3x", "Tür",        "Voll",        "M9",        "Kopf 1",     "Wert-X",
                        "Lang Flur", "KÄSE-4",     "café 5 Süd"};
  int64_t copyOf = 0, valued = 0, door = 0, many = 0;
  std::vector<std::pair<int64_t, TOddLine>> oddLines;
  std::vector<std::pair<int64_t, std::string>> storedNames;
  std::vector<std::pair<int64_t, std::string>> storedLists;  // "l<n>=<list>" as stored
  std::vector<std::tuple<int64_t, std::string, std::string>> storedFields;  // any field as stored
  change([&](TMiniDB &db) {
    door = named(3, "Tür A");
    const int64_t cylinder = named(6, "Z A"), group = named(7, "G A"), cabinet = named(8, "Schrank");
    const int64_t door2 = named(3, "Tür B"), cylinder2 = named(6, "Z B");
    for (const char *name : handedOut) {
      const int64_t k = key(name, "1", "1", "0");
      db.setValue(k, "own", "held");
    }
    // Held keys that are no targets: another system, and one with a door.
    db.setValue(key("A12", "2", "1", "0"), "own", "held");
    const int64_t linkedHeld = key("B7 Nord", "1", "1", "0");
    db.setValue(linkedHeld, "own", "held");
    db.link(linkedHeld, door2, 4, 3);
    int i = 0;
    for (const char *name : plan) {
      const int64_t k = key(name, "1", std::to_string(2 + i), std::to_string(1 + i));
      if (i % 3 == 0) db.link(k, door, 4, 3);
      if (i % 3 == 1) db.link(k, cylinder, 4, 6);
      if (i % 4 == 2) db.link(k, group, 4, 7);
      if (i % 5 == 0) db.setValue(k, "k603", "L" + std::to_string(i));
      if (i % 2 == 0) db.setValue(k, "kt", "3");
      const std::string n = name;
      if (n == "Kopf 1") copyOf = k;
      if (n == "Wert-X") valued = k;
      if (n == "Lang Flur") many = k;
      ++i;
    }
    // A plan key with copies and a cabinet, one whose door link carries a
    // value, and one with two doors and two cylinders.
    const int64_t copy = key("Zweitschlüssel", "1", "1", "1");
    linkCopy(&db, copyOf, copy);
    db.link(copyOf, cabinet, 4, 8);
    db.link(valued, door2, 4, 3);
    db.setLinkValue(door2, valued, "x", "1");
    for (int64_t other : {door, door2}) db.link(many, other, 4, 3);
    for (int64_t other : {cylinder2, cylinder}) db.link(many, other, 4, 6);
    // Systems of one pair each, whose first journal entry makes the month
    // copy in the runs below: at a linked record that gets the handed-out
    // key (two doors and a cylinder), and at one that loses the plan key
    // (a cabinet alone).
    db.setValue(key("P 1", "21", "1", "0"), "own", "held");
    const int64_t planP = key("P-1", "21", "2", "2");
    for (int64_t other : {door, door2}) db.link(planP, other, 4, 3);
    db.link(planP, cylinder2, 4, 6);
    db.setValue(key("Q 1", "22", "1", "0"), "own", "held");
    db.link(key("Q-1", "22", "2", "2"), named(8, "Schrank Q"), 4, 8);
    // System 23, lines the fast path must hand to the store's routines: a
    // plan key linked to a person and through an odd class, a door list
    // with a repeated and a zero-led id, a plan key linked to its own
    // handed-out key, a class field written twice.
    {
      const int64_t rHeld = key("R 1", "23", "1", "0");
      db.setValue(rHeld, "own", "held");
      const int64_t rPlan = key("R-1", "23", "2", "2");
      db.link(rPlan, named(2, "X R"), 4, 66);
      db.link(rPlan, named(5, "P R"), 4, 5);
      db.link(rPlan, door, 4, 3);
      db.setValue(key("S 1", "23", "1", "0"), "own", "held");
      const int64_t sPlan = key("S-1", "23", "2", "2");
      const int64_t sDoor = named(3, "Tür S");
      storedLists.emplace_back(sPlan,
                               "l3=" + std::to_string(sDoor) + ";" + std::to_string(sDoor) + ";0" + std::to_string(door));
      storedLists.emplace_back(sDoor, "l4=" + std::to_string(sPlan));
      const int64_t uHeld = key("U 1", "23", "1", "0");
      db.setValue(uHeld, "own", "held");
      const int64_t uPlan = key("U-1", "23", "2", "2");
      db.link(uPlan, uHeld, 4, 4);
      db.link(uPlan, cylinder2, 4, 6);
      db.setValue(key("V 1", "23", "1", "0"), "own", "held");
      const int64_t vPlan = key("V-1", "23", "2", "2");
      db.link(vPlan, door2, 4, 3);
      db.link(vPlan, named(8, "Schrank V"), 4, 8);
      db.setValue(vPlan, "C", "4");
      // Links filed oddly: a door in the plan key's list of cylinders and
      // a cylinder in its list of doors, a door that does not list the plan
      // key back, one that lists the handed-out key already; beside them
      // the usual filings of more than one link: two doors, a door and a
      // cylinder.
      auto pair = [&](const std::string &name, int64_t *held = nullptr) {
        const int64_t h = key(name + " 1", "23", "1", "0");
        db.setValue(h, "own", "held");
        if (held) *held = h;
        return key(name + "-1", "23", "2", "2");
      };
      const int64_t faPlan = pair("Fa"), faDoor = named(3, "Tür Fa");
      db.addLinkedId(faPlan, faDoor, 6);
      db.addLinkedId(faDoor, faPlan, 4);
      const int64_t fbPlan = pair("Fb"), fbCylinder = named(6, "Z Fb");
      db.addLinkedId(fbPlan, fbCylinder, 3);
      db.addLinkedId(fbCylinder, fbPlan, 4);
      const int64_t fcPlan = pair("Fc");
      db.addLinkedId(fcPlan, named(3, "Tür Fc"), 3);
      int64_t fdHeld = 0;
      const int64_t fdPlan = pair("Fd", &fdHeld), fdDoor = named(3, "Tür Fd");
      db.link(fdPlan, fdDoor, 4, 3);
      db.addLinkedId(fdDoor, fdHeld, 4);
      const int64_t fePlan = pair("Fe");
      for (const char *name : {"Tür Fe1", "Tür Fe2"}) db.link(fePlan, named(3, name), 4, 3);
      const int64_t ffPlan = pair("Ff");
      db.link(ffPlan, named(6, "Z Ff"), 4, 6);
      db.link(ffPlan, named(3, "Tür Ff"), 4, 3);
      // Doors whose lists of keys hold the plan key before a last ";", and
      // beside another key, after it or before it.
      for (const char *name : {"Fg", "Fh", "Fi"}) {
        const int64_t plan = pair(name), planDoor = named(3, std::string("Tür ") + name);
        db.link(plan, planDoor, 4, 3);
        const std::string p = std::to_string(plan), other = std::to_string(copyOf);
        const std::string list = name == std::string("Fg") ? p + ";" : name == std::string("Fh") ? other + ";" + p
                                                                                                 : p + ";" + other;
        storedLists.emplace_back(planDoor, "l4=" + list);
      }
      // Lines the store would write otherwise: of plan keys, of their
      // doors, of a handed-out key (each kind once on each).
      const TOddLine kinds[] = {blankAfterComma, quotedClass, foreignFieldName, namesInCapitals};
      for (int w = 0; w < 4; ++w) {
        const std::string n = std::to_string(w);
        const int64_t wHeld = key("W " + n, "23", "1", "0");
        db.setValue(wHeld, "own", "held");
        const int64_t wPlan = key("W-" + n, "23", "2", "2");
        const int64_t wDoor = named(3, "Tür W" + n);
        db.link(wPlan, wDoor, 4, 3);
        oddLines.emplace_back(wPlan, kinds[w]);
        oddLines.emplace_back(wDoor, kinds[(w + 1) % 4]);
        oddLines.emplace_back(wHeld, kinds[(w + 2) % 4]);
      }
      // Plan names as stored before the shift (after the marker byte 30,
      // characters written as references): a leading zero, no marker, a
      // hex reference, a reference that was not needed, the marker without
      // any, a lone surrogate; and as the setters store them: a surrogate
      // pair, "&", a control character.
      // Then a name whose separator stands before a character beyond
      // ASCII, found only without separators.
      const char *held[] = {"Wü 5", "Wü 6", "Wü 7", "Wü 8", "W 9", "Y 10", "Z 11", "X 12", "X 13", "Vü15"};
      const char *stored[] = {"\x1eW&#0252; 5 Ost", "W&#252; 6 Ost",  "\x1eW&#xFC; 7 Ost",
                              "\x1eW&#252;&#32;8 Ost", "\x1eW 9 Ost", "\x1eY 10 Ost&#55357;",
                              "\x1eZ 11 &#55357;&#56832;", "\x1eX 12 &#38; Ost", "\x1eX 13 &#9;Ost",
                              "\x1eV-&#252;15"};
      for (size_t w = 0; w < std::size(held); ++w) {
        db.setValue(key(held[w], "23", "1", "0"), "own", "held");
        const int64_t plan = key(std::string(held[w]) + " Plan", "23", "2", "2");
        db.link(plan, named(3, std::string("Tür ") + held[w]), 4, 3);
        storedNames.emplace_back(plan, stored[w]);
      }
    }
    // System 25: a plan key with more doors than the run keeps lines of,
    // one late door with a line the store writes otherwise; a door and a
    // plan key whose classes carry leading zeros; link lists with empty
    // items, blanks and repeats on both sides.
    {
      const int64_t yPlan = key("Y-1", "25", "2", "2");
      db.setValue(key("Y 1", "25", "1", "0"), "own", "held");
      for (int d = 0; d < 6; ++d) {
        const int64_t yDoor = named(3, "Tür Y" + std::to_string(d));
        db.link(yPlan, yDoor, 4, 3);
        if (d == 4) oddLines.emplace_back(yDoor, blankAfterComma);
      }
      db.setValue(key("Y 2", "25", "1", "0"), "own", "held");
      const int64_t y2Plan = key("Y-2", "25", "2", "2"), y2Door = named(3, "Tür Y2");
      db.link(y2Plan, named(3, "Tür Y2a"), 4, 3);
      db.link(y2Plan, y2Door, 4, 3);
      oddLines.emplace_back(y2Door, paddedClass);
      db.setValue(key("Y 3", "25", "1", "0"), "own", "held");
      const int64_t y3Plan = key("Y-3", "25", "2", "2");
      db.link(y3Plan, named(3, "Tür Y3"), 4, 3);
      oddLines.emplace_back(y3Plan, paddedClass);
      db.setValue(key("Y 4", "25", "1", "0"), "own", "held");
      const int64_t y4Plan = key("Y-4", "25", "2", "2");
      const int64_t y4a = named(3, "Tür Y4a"), y4b = named(3, "Tür Y4b"), y4c = named(6, "Z Y4");
      const std::string a = std::to_string(y4a), b = std::to_string(y4b), c = std::to_string(y4c),
                        p4 = std::to_string(y4Plan);
      storedLists.emplace_back(y4Plan, "l3=;" + a + ";;" + b + "; " + a + ";");
      storedLists.emplace_back(y4Plan, "l6=" + c + ";" + c);
      storedLists.emplace_back(y4a, "l4=;" + p4 + ";;" + p4);
      storedLists.emplace_back(y4b, "l4= " + p4);
      storedLists.emplace_back(y4c, "l4=" + p4 + ";");
      // A door whose list holds an item beyond ASCII.
      db.setValue(key("Y 7", "25", "1", "0"), "own", "held");
      const int64_t y7Plan = key("Y-7", "25", "2", "2"), y7Door = named(3, "Tür Y7");
      db.link(y7Plan, y7Door, 4, 3);
      storedLists.emplace_back(y7Door, "l4=" + std::to_string(y7Plan) + ";\xc3\xa4");
      // A plan key with fields that begin as a class, a link list or a
      // link's value does without being one: "o" alone, "l" and "c" with a
      // letter or a quote after them (written doubled in quotes); and one
      // whose own link carries a value.
      db.setValue(key("Y 8", "25", "1", "0"), "own", "held");
      const int64_t y8Plan = key("Y-8", "25", "2", "2"), y8Door = named(3, "T\xc3\xbcr Y8");
      db.link(y8Plan, y8Door, 4, 3);
      db.setValue(key("Y 9", "25", "1", "0"), "own", "held");
      const int64_t y9Plan = key("Y-9", "25", "2", "2"), y9Door = named(3, "T\xc3\xbcr Y9");
      db.link(y9Plan, y9Door, 4, 3);
      db.setLinkValue(y9Plan, y9Door, "x", "1");
      const std::string d8 = std::to_string(y8Door);
      for (const auto &[name, stored] : std::vector<std::pair<std::string, std::string>>{
               {"o", "1"}, {"lx", d8}, {"l\"3", d8}, {"o\"" + d8, "1"}, {"c\"", "4"}, {"cx", "4"}})
        storedFields.emplace_back(y8Plan, name, stored);
      // A plan key whose cabinet has a line the store writes otherwise,
      // and one without links, with a locking id and a longer name, whose
      // handed-out key has such a line.
      db.setValue(key("Y 5", "25", "1", "0"), "own", "held");
      const int64_t y5Plan = key("Y-5", "25", "2", "2"), y5Cabinet = named(8, "Schrank Y5");
      db.link(y5Plan, named(3, "Tür Y5"), 4, 3);
      db.link(y5Plan, y5Cabinet, 4, 8);
      oddLines.emplace_back(y5Cabinet, foreignFieldName);
      const int64_t y6Held = key("Y 6", "25", "1", "0");
      db.setValue(y6Held, "own", "held");
      oddLines.emplace_back(y6Held, blankAfterComma);
      const int64_t y6Plan = key("Y 6 Ost", "25", "2", "2");
      db.setValue(y6Plan, "k603", "L6");
      db.setValue(y6Plan, "kt", "3");
    }
    // System 24, names that begin with a handed-out key's name in numbers
    // beyond a short stretch: one of them goes on after a separator, or two.
    {
      db.setValue(key("Bau", "24", "1", "0"), "own", "held");
      db.setValue(key("Halle", "24", "1", "0"), "own", "held");
      for (int n = 1; n <= 20; ++n) {
        key("Bau" + std::to_string(n), "24", "1", "1");
        key("Halle" + std::to_string(n), "24", "1", "1");
      }
      db.link(key("Bau-Ost", "24", "2", "2"), door2, 4, 3);
      key("Halle Nord", "24", "1", "1");
      key("Halle/Süd", "24", "1", "1");
    }
    // System 26, where a name ends and another goes on: after a later
    // separator of several, after a point, in small letters, after a byte
    // beyond ASCII, after a character that ends the handed-out key's own
    // name, two plan keys that go on and one that is the name itself; and a
    // name so long that the lines holding it are longer than most.
    {
      const std::string longName = "Archiv " + std::string(300, 'x');
      const std::vector<std::pair<const char *, std::vector<const char *>>> names = {
          {"Gang A", {"Gang A-1/2"}},  {"Flur", {"Flur.2", "Flur 3"}}, {"Hof", {"hof/a"}},
          {"Saal!", {"Saal!x"}},       {"Ämter", {"ämter-Süd"}},       {"Tor", {"Tor€"}},
          {"Keller", {"Keller1", "Keller"}}, {"Archiv", {longName.c_str()}}};
      for (const auto &[held, plans] : names) {
        db.setValue(key(held, "26", "1", "0"), "own", "held");
        for (const char *name : plans) db.link(key(name, "26", "2", "2"), named(3, std::string("Tür ") + name), 4, 3);
      }
    }
    // System 27, handed-out keys with values of their own beside the plan
    // key's locking id, type and counts: a locking id, a type, a type of
    // zero and one that is no number, a total above one, a total without a
    // count, and neither.
    {
      const std::vector<std::pair<const char *, std::vector<std::pair<const char *, const char *>>>> held = {
          {"Z1", {{"total", "1"}, {"cnt", "0"}, {"k603", "LH"}}}, {"Z2", {{"total", "1"}, {"cnt", "0"}, {"kt", "5"}}},
          {"Z3", {{"total", "1"}, {"cnt", "1"}, {"kt", "0"}}},     {"Z4", {{"total", "1"}, {"kt", "x"}}},
          {"Z5", {{"total", "3"}, {"cnt", "2"}}},                 {"Z6", {{"total", "1"}}},
          {"Z7", {}}};
      for (const auto &[name, values] : held) {
        const int64_t h = key(name, "27");
        db.setValue(h, "own", "held");
        for (const auto &[field, text] : values) db.setValue(h, field, text);
        const int64_t plan = key(std::string(name) + " Ost", "27", "4", "3");
        db.setValue(plan, "k603", "LP");
        db.setValue(plan, "kt", "2");
        db.link(plan, named(3, std::string("Tür ") + name), 4, 3);
      }
    }
    for (const auto &[id, odd] : oddLines) writeOddLine(db, id, odd);
    for (const auto &[id, text] : storedNames) writeStoredName(db, id, text);
    for (const auto &[id, field] : storedLists)
      writeStoredField(db, id, field.substr(0, 2), field.substr(3));
    for (const auto &[id, name, stored] : storedFields) writeStoredField(db, id, name, stored);
  });
  // The plain run: each plan key found by a walk through the list of plan
  // keys, both keys made current to be read, the links set by setLinks and
  // taken by removeAllLinks.
  auto plainMerge = [&](int64_t k, int64_t source, const std::string &shown) {
    for (uint8_t n : {uint8_t(3), uint8_t(6), uint8_t(7)}) {
      TItemList links;
      DB->getLinkedIds(source, n, &links);
      if (links.count() == 0 && value(k, "l" + std::to_string(n)).empty()) continue;
      std::string refusal;
      DB->setLinks(refusal, k, 4, n, &links, false);
    }
    // The plan key's cabinets, with its counts and hooks there, where the
    // key is not kept yet.
    for (int64_t cabinet : linked(source, 8)) {
      if (DB->isLinked(k, 8, cabinet)) continue;
      std::string ct, tl, po;
      DB->getLinkValue(ct, source, cabinet, "ct");
      DB->getLinkValue(tl, source, cabinet, "tl");
      hookNumbersInCabinet(po, source, cabinet);
      DB->link(k, cabinet, 4, 8);
      for (const auto &[f, v] : {std::pair{"ct", ct}, std::pair{"tl", tl}, std::pair{"po", po}})
        if (!v.empty()) DB->setLinkValue(k, cabinet, f, v);
    }
    DB->removeAllLinks(source, false);
    auto peek = [&](int64_t id, const char *f) {
      std::string stored;
      DB->peekPlain(stored, id, f);
      return stored.empty() ? stored : decodeStoredValue(stored);
    };
    auto num = [&](int64_t id, const char *f, int64_t fallback = 0) {
      const std::string v = peek(id, f);
      char *end = nullptr;
      const long long n = v.empty() ? fallback : std::strtoll(v.c_str(), &end, 10);
      return v.empty() || *end != 0 ? fallback : int64_t(n);
    };
    if (!peek(source, "k603").empty() && peek(k, "k603").empty()) DB->setValue(k, "k603", peek(source, "k603"));
    if (num(source, "kt", -1) > 0 && num(k, "kt", -1) < 1) DB->setValue(k, "kt", peek(source, "kt"));
    std::string sourceShown;
    DB->getDisplayText(sourceShown, source);
    if (utf8ToUtf16(shown).size() < utf8ToUtf16(sourceShown).size()) {
      DB->setValue(k, "n", peek(source, "n"));
      DB->setValue(k, "n2", peek(source, "n2"));
    }
    const int64_t sourceTotal = num(source, "total"), keyTotal = num(k, "total");
    if (sourceTotal > 0 && keyTotal <= 1) {
      DB->setValue(k, "cnt", std::to_string(sourceTotal - (keyTotal - num(k, "cnt"))));
      DB->setValue(k, "total", std::to_string(sourceTotal));
    }
    DB->deactivateRecord(source);
  };
  // A merge alone (mergeSimilarKey) walks the plan keys and makes both keys
  // current to read them: the same data, its own journal lines.
  const TTwoRuns walked = twoRuns([] { return mergeSimilarKeys(1); },
                                  [&] {
                                    TBulkRun run(bfMergeSimilarKeys);
                                    EXPECT_TRUE(run.allowed() && run.start(UnitVT100::phraseText(147)));
                                    TItemList sources;
                                    std::vector<int64_t> targets;
                                    for (int64_t id : bulkRunIds(4, true, 1)) {
                                      if (value(id, "own").empty()) sources.add(id);
                                      else if (!DB->hasLinks(id, 3) && !DB->hasLinks(id, 6) && !DB->hasLinks(id, 7))
                                        targets.push_back(id);
                                    }
                                    const int32_t n = run.forEach(
                                        targets, [&](int64_t id) -> int32_t { return mergeSimilarKey(id, &sources); });
                                    run.finish();
                                    return n;
                                  },
                                  true);
  EXPECT_EQ(walked.plainCount, walked.fastCount);
  EXPECT_EQ(walked.plain.at("Data.qda"), walked.fast.at("Data.qda"));
  auto plainRunOf = [&](int64_t system) -> std::function<int32_t()> {
    return [&, system] {
      TBulkRun run(bfMergeSimilarKeys);
      EXPECT_TRUE(run.allowed() && run.start(UnitVT100::phraseText(147)));
      TItemList sources;
      std::vector<int64_t> targets;
      for (int64_t id : bulkRunIds(4, true, system)) {
        if (value(id, "own").empty()) sources.add(id);
        else if (!DB->hasLinks(id, 3) && !DB->hasLinks(id, 6) && !DB->hasLinks(id, 7))
          targets.push_back(id);
      }
      const int32_t n = run.forEach(targets, [&](int64_t id) -> int32_t {
        std::string shown;
        DB->getDisplayText(shown, id);
        int64_t source = findUniqueKeyByPrefix(shown, id, &sources);
        if (source == 0) source = findUniqueKeyByNormalizedName(shown, id, &sources);
        if (source == 0) return 0;
        sources.remove(source);
        plainMerge(id, source, shown);
        return 1;
      });
      run.finish();
      return n;
    };
  };
  for (const int64_t system : {1, 21, 22, 23, 24, 25, 26, 27}) {
    SCOPED_TRACE(system);
    const TTwoRuns copied = twoRuns(monthCopyInRun([system] { return mergeSimilarKeys(system); }),
                                    monthCopyInRun(plainRunOf(system)), true);
    EXPECT_GT(copied.fastCount, 0);
    EXPECT_EQ(copied.plainCount, copied.fastCount);
    EXPECT_EQ(firstDifference(copied), "");
    const TTwoRuns direct = twoRuns([system] { return mergeSimilarKeys(system); }, plainRunOf(system), true);
    EXPECT_EQ(direct.plainCount, direct.fastCount);
    EXPECT_EQ(firstDifference(direct), "");
    EXPECT_EQ(direct.plainTexts, direct.fastTexts);
    EXPECT_TRUE(holdsMonthCopy(copied.fast));
    // Gang A, Hof, Ämter, Keller and Archiv.
    if (system == 26) {
      EXPECT_EQ(direct.fastCount, 5);
    }
    if (system == 27) {
      EXPECT_EQ(direct.fastCount, 7);
    }
  }
  // A run the person stops midway leaves what the plain walk stopped at the
  // same point leaves, month copy included.
  for (const int polls : {1, 2, 3, 4, 5, 6, 7, 9, 11}) {
    SCOPED_TRACE(polls);
    const TTwoRuns stopped = twoRuns(cancelledAfter(polls, monthCopyInRun([] { return mergeSimilarKeys(1); })),
                                     cancelledAfter(polls, monthCopyInRun(plainRunOf(1))), true);
    EXPECT_EQ(stopped.plainCount, stopped.fastCount);
    EXPECT_EQ(firstDifference(stopped), "");
  }
  // A store without display routines: a key's texts are its name decoded,
  // also where it takes over the plan key's name (month copy included).
  for (const uint8_t cls : {uint8_t(3), uint8_t(4)}) {
    DB->setDisplayFunction(cls, nullptr);
    DB->setDescriptionFunction(cls, nullptr);
  }
  DB->reloadDB();
  for (const int64_t system : {1, 21, 22, 23, 24, 25, 26, 27}) {
    SCOPED_TRACE("without display routines, " + std::to_string(system));
    const TTwoRuns bare = twoRuns(monthCopyInRun([system] { return mergeSimilarKeys(system); }),
                                  monthCopyInRun(plainRunOf(system)), true);
    EXPECT_GT(bare.fastCount, 0);
    EXPECT_EQ(bare.plainCount, bare.fastCount);
    EXPECT_EQ(firstDifference(bare), "");
    EXPECT_EQ(bare.plainTexts, bare.fastTexts);
  }
  installDisplayRoutines(DB);
  DB->reloadDB();
  const TTwoRuns runs = twoRuns([] { return mergeSimilarKeys(1); }, plainRunOf(1));
  EXPECT_EQ(runs.fastCount, 14);
  EXPECT_EQ(runs.plainCount, runs.fastCount);
  EXPECT_EQ(firstDifference(runs), "");
  EXPECT_EQ(runs.plainTexts, runs.fastTexts);
  EXPECT_FALSE(DB->isActive(copyOf));
  EXPECT_FALSE(DB->isActive(valued));
  EXPECT_FALSE(DB->isActive(many));
}

// Merging keys of the same locking reads the keys from their lines; making
// every key current to read it, as the plain walk does, must leave the same
// files and journal: groups of one, two and three, keys without a locking
// id, equal and differing links of each kind (in another order too), held
// keys, copies and keys without counts, another system, a locking id stored
// with doubled quotes, a key whose name comes after its second name in
// its line, lines the store would write otherwise, classes written with
// leading zeros, field names in capitals; a month copy made inside the
// run, and a run begun with a key current in the store, read or changed.
TEST_F(SpecialDeleteTwoRunsTest, MergingKeysOfTheSameLockingLeavesTheFilesOfThePlainWalk) {
  int64_t b4 = 0, quoted = 0;
  std::string quotedLock;
  std::vector<std::pair<int64_t, TOddLine>> oddLines;
  change([&](TMiniDB &db) {
    const int64_t door = named(3, "T"), door2 = named(3, "T2"), cylinder = named(6, "Z"), group = named(7, "G"),
                  cabinet = named(8, "S");
    struct Spec {
      const char *name, *lockId, *total, *cnt;
      int links;  // bits: 1 door, 2 second door, 4 cylinder, 8 group, 16 cabinet, 32 held, 64 copy
      const char *system;
    };
    const Spec specs[] = {
        {"A1", "X1", "2", "1", 0, "1"},   {"A2", "X1", "3", "3", 0, "1"},    {"A3", "X1", "1", "0", 0, "1"},
        {"B1", "Y", "1", "1", 1, "1"},    {"B2", "Y", "4", "2", 1, "1"},     {"B3", "Y", "1", "1", 2, "1"},
        {"C1", "", "1", "1", 3, "1"},     {"C2", "", "5", "5", 3, "1"},      {"D1", "Q", "1", "1", 4 | 8, "1"},
        {"D2", "Q", "1", "1", 4, "1"},    {"D3", "Q", "2", "2", 4 | 8, "1"}, {"E1", "R", "1", "0", 16, "1"},
        {"E2", "R", "1", "1", 16, "1"},   {"F1", "H", "1", "0", 32, "1"},    {"F2", "H", "1", "1", 0, "1"},
        {"F3", "H", "1", "1", 64, "1"},   {"F4", "H", "", "1", 0, "1"},      {"G1", "X1", "7", "7", 0, "2"},
        {"Single", "S1", "1", "1", 0, "1"}, {"A4", "X1", "1", "1", 0, "01"}, {"A5", "X1", "1", "1", 0, " 1"},
        {"J1", "J", "1", "1", 0, "1"}, {"J2", "J", "2", "1", 256, "1"}, {"J3", "J", "3", "1", 128, "1"},
        {"J4", "J", "4", "1", 128 | 1, "1"}, {"J5", "J", "5", "1", 1, "1"}};
    int64_t parent = 0;
    for (const Spec &sp : specs) {
      const int64_t k = key(sp.name, sp.system, sp.total, sp.cnt);
      db.setValueIfNotEmpty(k, "k603", sp.lockId);
      db.setValue(k, "n2", std::string(sp.name) + " zwei");
      if (std::string(sp.name) == "A1") {
        // The name written again, after the second name.
        db.deleteValue(k, "n");
        db.setValue(k, "n", sp.name);
      }
      if (sp.links & 1) db.link(k, door, 4, 3);
      if (sp.links & 2) db.link(k, door2, 4, 3);
      if (sp.links & 4) db.link(k, cylinder, 4, 6);
      if (sp.links & 8) db.link(k, group, 4, 7);
      if (sp.links & 16) db.link(k, cabinet, 4, 8);
      // Counts and hooks in the cabinet, which the key merged away hands on.
      if (std::string(sp.name) == "E1") db.setLinkValue(k, cabinet, "tl", "1");
      if (std::string(sp.name) == "E2") {
        db.setLinkValue(k, cabinet, "ct", "1");
        db.setLinkValue(k, cabinet, "tl", "1");
        db.setLinkValue(k, cabinet, "po", "4");
      }
      if (sp.links & 32) db.setValue(k, "own", "held");
      if (sp.links & 64) linkCopy(&db, parent, k);
      if (sp.links & 128) db.link(k, named(5, std::string("P ") + sp.name), 4, 5);
      if (sp.links & 256) db.link(k, named(2, std::string("X ") + sp.name), 4, 66);
      if (std::string(sp.name) == "F2") parent = k;
      // Lines the store would write otherwise: of a key merged away, of
      // one that takes others in, of one with links that takes another in.
      if (std::string(sp.name) == "A2") oddLines.emplace_back(k, blankAfterComma);
      if (std::string(sp.name) == "A1") oddLines.emplace_back(k, quotedClass);
      if (std::string(sp.name) == "D1") oddLines.emplace_back(k, foreignFieldName);
      if (std::string(sp.name) == "A3" || std::string(sp.name) == "B1") oddLines.emplace_back(k, paddedClass);
      if (std::string(sp.name) == "B2" || std::string(sp.name) == "D3") oddLines.emplace_back(k, namesInCapitals);
    }
    // The second door first on one key: the same doors in another order.
    b4 = key("B4", "1", "1", "1");
    db.setValue(b4, "k603", "Y");
    db.link(b4, door2, 4, 3);
    db.link(b4, door, 4, 3);
    const int64_t b5 = key("B5", "1", "1", "1");
    db.setValue(b5, "k603", "Y");
    db.link(b5, door, 4, 3);
    db.link(b5, door2, 4, 3);
    // A locking id whose stored text holds a quote: its line quotes it
    // with the quote doubled.
    for (char c = ' '; c <= '/' && quotedLock.empty(); ++c)
      if (codeStoredTextOutside(std::string("W") + c).find('"') != std::string::npos)
        quotedLock = std::string("W") + c;
    for (const char *name : {"W1", "W2"}) {
      const int64_t k = key(name, "1", "2", "1");
      db.setValue(k, "k603", quotedLock);
      if (!quoted) quoted = k;
    }
    for (const auto &[id, odd] : oddLines) writeOddLine(db, id, odd);
  });
  ASSERT_FALSE(quotedLock.empty());
  {
    const std::string_view lockKey = "k603";
    std::string_view stored;
    EXPECT_FALSE(DB->peekPlainFieldViews(quoted, &lockKey, &stored, 1));
  }
  const std::function<int32_t()> plainRun = [this] { return plainMergeOfSameLocking(); };
  // The month copy made at the run's first journal entry, then the run
  // over the month's journal.
  const TTwoRuns copied =
      twoRuns(monthCopyInRun([] { return mergeKeysOfSameLocking(1); }), monthCopyInRun(plainRun), true);
  EXPECT_EQ(copied.plainCount, copied.fastCount);
  EXPECT_EQ(firstDifference(copied), "");
  EXPECT_TRUE(holdsMonthCopy(copied.fast));
  // Begun with nothing current, with a key of the run current as read, and
  // with a change of it not yet written back.
  for (const int begun : {0, 1, 2}) {
    SCOPED_TRACE(begun);
    auto from = [&, begun](const std::function<int32_t()> &run) -> std::function<int32_t()> {
      return [&, begun, run] {
        if (begun > 0) value(b4, "n");
        if (begun > 1) DB->setValue(b4, "n2", "B4 neu");
        return run();
      };
    };
    const TTwoRuns runs = twoRuns(from([] { return mergeKeysOfSameLocking(1); }), from(plainRun), true);
    EXPECT_EQ(runs.fastCount, 13);
    EXPECT_EQ(runs.plainCount, runs.fastCount);
    EXPECT_EQ(firstDifference(runs), "");
    // The texts of keys merged away and renamed as well, which the run
    // leaves to be decoded from their lines or writes from their new names.
    EXPECT_EQ(runs.plainTexts, runs.fastTexts);
  }
  for (const int polls : {1, 2, 3, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(polls);
    const TTwoRuns stopped = twoRuns(cancelledAfter(polls, monthCopyInRun([] { return mergeKeysOfSameLocking(1); })),
                                     cancelledAfter(polls, monthCopyInRun(plainRun)), true);
    EXPECT_EQ(stopped.plainCount, stopped.fastCount);
    EXPECT_EQ(firstDifference(stopped), "");
  }
}

// Hundreds of locking ids, short and long, with keys of each spread over the
// store, counts written in several ways, and some keys linked, held, or with
// link lists that hold no valid id (alone or before a valid one): the merge
// finds each key's group, tells its links and sums its counts as the plain
// walk does.
TEST_F(SpecialDeleteTwoRunsTest, ManyLockingIdsAndCountsGiveThePlainWalksMerges) {
  change([&](TMiniDB &db) {
    const int64_t doors[] = {named(3, "T1"), named(3, "T2"), named(3, "T3")}, cylinder = named(6, "Z");
    const char *const counts[] = {"1", "2", "0", "12", "007", " 3", "40000000000", "5"};
    for (int i = 0; i < 700; ++i) {
      const int group = (i * 7919) % 230;
      const std::string lockId = group % 37 == 0   ? ""
                                 : group % 3 == 0 ? "Schließung Nordflügel " + std::to_string(group)
                                                  : "L" + std::to_string(group);
      const int64_t k = key("K" + std::to_string(i), "1", i % 53 == 0 ? "" : counts[i % 8], counts[(i / 8) % 8]);
      db.setValueIfNotEmpty(k, "k603", lockId);
      if (i % 13 == 0) db.setValue(k, i % 2 ? "l8" : "l3", "0;x");
      if (i % 5 == 0) db.link(k, doors[(i / 5) % 3], 4, 3);
      if (i % 11 == 0) db.link(k, cylinder, 4, 6);
      if (i % 41 == 0) db.setValue(k, "own", "held");
    }
  });
  const TTwoRuns runs =
      twoRuns([] { return mergeKeysOfSameLocking(1); }, [this] { return plainMergeOfSameLocking(); }, true);
  EXPECT_GT(runs.fastCount, 250);
  EXPECT_EQ(runs.plainCount, runs.fastCount);
  EXPECT_EQ(firstDifference(runs), "");
  EXPECT_EQ(runs.plainTexts, runs.fastTexts);
}

TEST_F(SpecialDeleteTest, AnotherWorkstationDuringALongRun) {
  std::vector<int64_t> keys;
  change([&](TMiniDB &) {
    for (int i = 0; i < 30; ++i) keys.push_back(key("K" + std::to_string(i), "1"));
  });
  int64_t person = 0;
  // B's change saved while A waits at its question survives.
  otherWorkstation();
  struct TRunHooks : TRecordingUiHooks {
    std::function<void()> onQuestion, onPoll;
    int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text,
                    const std::vector<int> &buttons, int defaultResult) override {
      if (onQuestion) onQuestion();
      return TRecordingUiHooks::askQuestion(kind, caption, text, buttons, defaultResult);
    }
    bool cancelRequested() override {
      if (onPoll) std::exchange(onPoll, nullptr)();
      return false;
    }
  } runHooks;
  TUiHooks *previous = setUiHooks(&runHooks);
  runHooks.answers = {mrYes};
  bool editRefused = false;
  runHooks.onQuestion = [&] {
    asOther([&](TMiniDB &db) {
      int32_t token = 0;
      ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
      db.reloadDB();
      db.beginUpdate();
      person = db.newRecord(5);
      db.setValue(person, "n", "B's person");
      db.endUpdate();
      db.unlockDatabaseFile(token);
    });
  };
  // During the run B may not open a record A changes: the whole database
  // is A's, and the refusal names A. (Both stores of this process share
  // one data-folder lock object, so only the record lock can tell here.)
  runHooks.onPoll = [&] {
    asOther([&](TMiniDB &db) {
      int32_t token = 0;
      ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
      editRefused = !db.lockRecordForEdit(keys[5], true, token, false);
      db.unlockDatabaseFile(token);
    });
  };
  EXPECT_EQ(massDeactivate("Schlüssel", 4, 1, "", "", 0), 30);
  setUiHooks(previous);
  EXPECT_TRUE(editRefused);
  EXPECT_TRUE(runHooks.saw("tester"));
  bool laterRefused = true;
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    db.reloadDB();
    laterRefused = !db.lockRecordForEdit(person, false, token, false);
    db.setValue(person, "Abt", "B after");
    db.saveAndUnlockRecord(person);
    db.unlockDatabaseFile(token);
  });
  EXPECT_FALSE(laterRefused);  // A's locks are gone after the run
  TMiniDB reread;
  ASSERT_TRUE(reread.openDatabase(folder, "Data", "Vaultra"));
  EXPECT_EQ(reread.countActiveOfClass(4), 0);
  std::string dept;
  reread.getValue(dept, person, "Abt");
  EXPECT_EQ(dept, "B after");
  EXPECT_EQ(journalActionsOf(4, keys[0]), std::vector<std::string>{"Del"});
}

// The save at the end of a change of many records fails: the records stay
// A's until a later save writes the change, or B could change one of them
// meanwhile, be told it was saved, and have A's later save write the
// change's line over it.
TEST_F(SpecialDeleteTest, AChangeWhoseSaveFailedKeepsItsRecordsUntilTheyAreSaved) {
  otherWorkstation();
  // The first file replaced once the run holds its locks is the store's.
  struct TRunHooks : TRecordingUiHooks {
    TFsFaultPlan *plan = nullptr;
    bool cancelRequested() override {
      if (plan) fsSetFaultPlan(std::exchange(plan, nullptr));
      return false;
    }
  };
  struct Case {
    const char *what;
    // Runs the change with plan in force from its first file replaced
    // under its locks on; the number of records it reports.
    std::function<int32_t(TFsFaultPlan &)> run;
    const char *name;  // the person's name after it
  };
  int64_t building = 0;
  const Case cases[] = {
      {"a special function",
       [](TFsFaultPlan &plan) {
         TRunHooks runHooks;
         runHooks.plan = &plan;
         TUiHooks *previous = setUiHooks(&runHooks);
         const int32_t count = renamePersonsLastFirst(true);
         setUiHooks(previous);
         EXPECT_TRUE(runHooks.saw("Data.qda")) << "the failed save is told";
         return count;
       },
       "Berg, Anna"},
      {"links to inactive buildings",
       [](TFsFaultPlan &plan) {
         fsSetFaultPlan(&plan);
         return removeLinksToInactiveBuildings(5);
       },
       "Anna Berg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int64_t person = 0;
    change([&](TMiniDB &db) {
      TItemList earlier;
      db.getActiveIdsOfClass(5, &earlier);
      for (const int64_t id : earlier) db.deactivateRecord(id);
      person = named(5, "Anna Berg");
      building = named(2, "Altbau");
      db.link(person, building, 5, 2);
    });
    change([&](TMiniDB &db) {
      db.deactivateRecord(building);
      // Deactivating took the links; the person's comes back as an old file holds it.
      db.addLinkedId(person, building, 2);
    });
    const auto bLocks = [&] {
      bool taken = false;
      asOther([&](TMiniDB &db) { taken = changeFieldAsInput(db, person, "Abt", "from B"); });
      return taken;
    };
    TFsFaultPlan plan;
    plan.failAt = 1;
    plan.steps = fsStepRename;
    EXPECT_EQ(c.run(plan), 1);
    fsSetFaultPlan(nullptr);
    ASSERT_EQ(plan.hits, 1);
    ASSERT_TRUE(DB->hasUnsavedChanges());
    EXPECT_FALSE(bLocks()) << "the record was free while the change of it was not saved";

    DB->flushCacheAndSaveDB();
    ASSERT_FALSE(DB->hasUnsavedChanges());
    EXPECT_TRUE(bLocks()) << "still locked after the change was saved";
    TMiniDB reread;
    ASSERT_TRUE(reread.openDatabase(folder, "Data", "Vaultra"));
    EXPECT_EQ(value(person, "n", &reread), c.name);
    EXPECT_EQ(value(person, "Abt", &reread), "from B");
  }
}

// A crash at any file step of a special function leaves the store's file
// with no change whose time-travel entry or "Del" line of the action
// journal never reached the disk, and a restart finds the folder without
// damage, the month's copy (made in the run, at the first change of July)
// whole and not lost, and the store as before the run or after it: a run
// saves once, at its end.
TEST_F(SpecialDeleteTest, ACrashAtAnyFileStepOfASpecialFunctionLeavesTheOldOrTheNewStoreWhole) {
  const std::string root = folder;
  int64_t held = 0;
  // The folder every run starts from, journalled, with keys to merge in
  // systems 1 and 3, cylinders in 2 and a key of system 4 held by a person
  // (made once: a holding's GUID differs from run to run).
  const std::string start = root + "start/";
  const auto openOn = [&](const std::string &where) {
    actionJournal().files()->closeAll();
    actionJournal().files()->setAccessProtection(nullptr);
    DB = nullptr;
    ws2.reset();
    ws1.reset();
    folder = where;
    programDataFolder = folder;
    ws1 = openStore();
    DB = ws1.get();
    setJournalFolder(folder);
    actionJournal().files()->setAccessProtection(ws1->accessProtection);
    attachTimebackLog(DB, folder + "TimeTravel/");
  };
  env.utcOffsetHours = 0;
  env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
  std::filesystem::create_directories(start);
  openOn(start);
  int64_t person = 0;
  change([&](TMiniDB &db) {
    for (const char *name : {"A", "B", "C"}) db.setValue(key(name, "1", "2", "1"), "k603", "X1");
    const int64_t door1 = named(3, "T1"), door2 = named(3, "T2");
    for (const char *name : {"Z1", "Z2"}) {
      const int64_t z = named(6, name);
      db.setValue(z, "ks", "2");
      db.setValue(z, "k603", "Q7");
      db.setValue(z, "len", "30/30");
      db.setValue(z, "ccnt", "3");
      db.link(z, name[1] == '1' ? door1 : door2, 6, 3);
    }
    const int64_t target = key("A12", "3", "1", "0");
    db.setValue(target, "own", "held");
    db.link(key("A12 Büro", "3", "5", "5"), door1, 4, 3);
    held = key("Held", "4", "3", "3");
    person = named(5, "Anna");
  });
  hold(held, owAPerson, person, 1);
  const TRecordLines before = recordLinesOfStoreBytes(readFileBytes(start + "Data.qda"));
  openOn(root + "closed/");  // (the start folder's files closed)
  // Run n of a case: a copy of the start folder, on the first of July.
  const auto freshFolder = [&](const std::string &name, int n) {
    const std::string previous = folder;
    openOn(root + "closed/");
    if (previous != start) std::filesystem::remove_all(previous);
    const std::string run = root + name + std::to_string(n) + "/";
    copyFolderAsItLies(start, run);
    openOn(run);
    env.localNow = encodeDateTime(2026, 7, 1, 12, 0, 0, 0);
    hooks.entries.clear();
    hooks.answers = {mrYes, mrYes};
    return folder;
  };
  const struct {
    const char *name;
    std::function<void()> run;
  } cases[] = {
      {"keys", [] { mergeKeysOfSameLocking(1); }},
      {"cylinders", [] { mergeCylindersOfSameLocking(2); }},
      {"similar", [] { mergeSimilarKeys(3); }},
      {"delete", [] { massDeactivate("Schlüssel", 4, 4, "", "", 0); }},
      {"generate", [] { createKeysFromCylinders(2); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    struct TRun {
      TRestartView view;
      std::string actions;  // the action journal as it lay
    };
    std::vector<TRun> runs;
    std::string actionFile;
    const int steps = sweepCrashPoints(
        root + "restart/",
        [&](int n) {
          freshFolder(c.name, n);
          actionJournal().files()->fileNameOf(actionFile, "2026");
          return folder;
        },
        [&] { c.run(); },
        [&](const std::string &copy, bool) {
          std::error_code ec;
          const std::string lying = copy + actionFile.substr(folder.size());
          runs.push_back({restartOn(copy, hooks, "Vaultra"),
                          std::filesystem::exists(lying, ec) ? readFileBytes(lying) : std::string()});
        });
    ASSERT_FALSE(runs.empty());
    EXPECT_GT(steps, 2) << "no file step to crash at";
    const TRestartView &after = runs.back().view;
    EXPECT_FALSE(after.damaged);
    EXPECT_NE(after.shown, before) << "the run changed nothing";
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("crash at counted file step " + std::to_string(i + 1));
      const TRestartView &v = runs[i].view;
      expectSoundRestart(before, v);
      EXPECT_TRUE(v.shown == before || v.shown == after.shown) << "neither old nor new";
      // A key the file holds deleted has its "Del" line on disk.
      const auto line = v.stored.find(held);
      if (std::string(c.name) == "delete" && line != v.stored.end() && line->second != before.at(held)) {
        EXPECT_TRUE(actionJournalHolds(runs[i].actions, "Del", held))
            << "the key saved deleted without its line in the action journal";
      }
    }
  }
}

}  // namespace

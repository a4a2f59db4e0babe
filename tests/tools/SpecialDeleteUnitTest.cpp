// The special functions and their guard on a fresh data folder: rights,
// locks of another workstation, cancel, returns, journal lines, and the
// edge cases of deletion, conversion, generation and merging.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <utility>

#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/BulkRunUnit.h"
#include "tools/SpecialDeleteUnit.h"
#include "data/UnitVT100.h"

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

// A handed-out key takes over a plan key whose name differs only by
// separators; names that differ in a word stay apart, whatever follows it.
TEST_F(SpecialDeleteTest, SimilarNamesDifferOnlyBySeparators) {
  struct Case {
    const char *target, *source;
    bool merged;
    const char *name;  // the target's name afterwards: the longer one
  };
  const Case cases[] = {
      {"Büro 1", "Lager 1", false, "Büro 1"},
      {"Tor Nord", "Tür Nord", false, "Tor Nord"},
      {"A12", "A-12", true, "A-12"},
      {"B 7", "B7", true, "B 7"},
      {"C-3/Ost", "C3 Ost", true, "C-3/Ost"},
  };
  int system = 10;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.target) + " / " + c.source);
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

// The run looks the plan keys up by name; walking every plan key for each
// handed-out key, as one merge alone does, must leave the same files:
// prefixes shared by several names, characters after a prefix, two keys
// after one plan key, letter case and names beyond ASCII.
TEST_F(SpecialDeleteTest, MergingSimilarNamesLeavesTheFilesOfTheWalkThroughEveryKey) {
  const char *handedOut[] = {"A12", "B 7", "Tür 1", "Tür 2", "C", "X-1", "K", "D 5", "D-5", "e1", "Ö3", "Leer"};
  const char *plan[] = {"A-12", "B7", "Tür 1 Büro", "Tür 10 Büro", "Tür 2/Ost", "Tür 2 West", "C:", "Cx",
                        "X1", "X-1Ä", "K.1", "K_2", "D5", "E1 Flur", "Ö-3", "Ö3x", "Tür", "Voll"};
  change([&](TMiniDB &db) {
    const int64_t door = named(3, "Tür A"), cylinder = named(6, "Z A"), group = named(7, "G A");
    for (const char *name : handedOut) {
      const int64_t k = key(name, "1", "1", "0");
      db.setValue(k, "own", "held");
    }
    int i = 0;
    for (const char *name : plan) {
      const int64_t k = key(name, "1", std::to_string(2 + i), std::to_string(1 + i));
      if (i % 3 == 0) db.link(k, door, 4, 3);
      if (i % 3 == 1) db.link(k, cylinder, 4, 6);
      if (i % 4 == 2) db.link(k, group, 4, 7);
      if (i % 5 == 0) db.setValue(k, "k603", "L" + std::to_string(i));
      if (i % 2 == 0) db.setValue(k, "kt", "3");
      ++i;
    }
  });
  actionJournal().files()->closeAll();
  namespace fs = std::filesystem;
  const fs::path start = tempDir / "start";
  fs::create_directory(start);
  auto files = [&] {
    actionJournal().files()->closeAll();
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
  };
  const std::map<std::string, std::string> before = files();
  for (const auto &[name, bytes] : before) {
    fs::create_directories((start / name).parent_path());
    fs::copy_file(fs::path(folder) / name, start / name);
  }

  const int32_t merged = mergeSimilarKeys(1);
  const std::map<std::string, std::string> indexed = files();

  for (const auto &[name, bytes] : indexed)
    if (!before.count(name)) fs::remove(fs::path(folder) / name);
  for (const auto &[name, bytes] : before)
    fs::copy_file(start / name, fs::path(folder) / name, fs::copy_options::overwrite_existing);
  DB->reloadDB();
  int32_t walked = -1;
  {
    TBulkRun run(bfMergeSimilarKeys);
    ASSERT_TRUE(run.allowed() && run.start(UnitVT100::phraseText(147)));
    TItemList sources;
    std::vector<int64_t> targets;
    for (int64_t id : bulkRunIds(4, true, 1)) {
      if (value(id, "own").empty()) sources.add(id);
      else if (!DB->hasLinks(id, 3) && !DB->hasLinks(id, 6) && !DB->hasLinks(id, 7)) targets.push_back(id);
    }
    walked = run.forEach(targets, [&](int64_t id) -> int32_t { return mergeSimilarKey(id, &sources) ? 1 : 0; });
    run.finish();
  }
  EXPECT_EQ(merged, 8);
  EXPECT_EQ(walked, merged);
  EXPECT_EQ(files(), indexed);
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

}  // namespace

// The database export: the option mask, the reduced copy, users and
// passwords, the exclusive target and the untouched live folder.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/LinkQueries.h"
#include "data/PasswordUnit.h"
#include "exchange/DBExportUnit.h"
#include "platform/Files.h"
#include "tests/exchange/ImportTestSupport.h"

namespace fs = std::filesystem;

namespace {

class DBExportTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    outDir = tempDir / "out";
    fs::create_directories(outDir);
    change([&] {
      house = named(2, "Haus A");
      other = named(2, "Haus B");
      const int64_t door = named(3, "Tür A");
      DB->link(door, house, 3, 2);
      const int64_t otherDoor = named(3, "Tür B");
      DB->link(otherDoor, other, 3, 2);
      keyA = named(4, "Schlüssel A");
      DB->link(keyA, door, 4, 3);
      keyB = named(4, "Schlüssel B");
      DB->link(keyB, otherDoor, 4, 3);
      inside = named(5, "Anna Innen");
      DB->setValue(inside, "Tel", "0301");
      DB->setValue(inside, "Abt", "Einkauf");
      DB->link(inside, house, 5, 2);
      outside = named(5, "Otto Außen");
      DB->setValue(outside, "Tel", "0302");
      DB->setValue(outside, "eMail", "otto@example.org");
      DB->setValue(outside, "Nr", "77");
      DB->link(outside, keyB, 5, 4);
    });
    ASSERT_TRUE(storeUserPassword(DB, clerk, "geheim"));
    DB->flushCacheAndSaveDB();
  }
  // Every file of the live folder with its bytes.
  std::map<std::string, std::string> liveFiles() {
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(tempDir)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = entry.path().string();
      if (path.rfind(outDir.string(), 0) == 0 || entry.path().extension() == ".log") continue;
      files[path] = readFileBytes(entry.path());
    }
    return files;
  }
  std::unique_ptr<TMiniDB> openCopy(const std::string &file) {
    auto store = std::make_unique<TMiniDB>();
    EXPECT_TRUE(store->openFile(file, ""));
    return store;
  }
  static std::string field(TMiniDB &store, int64_t id, const char *key) {
    std::string v;
    store.getValue(v, id, key);
    return v;
  }
  bool leftovers() {
    for (const auto &entry : fs::directory_iterator(outDir))
      if (entry.path().filename().string().rfind(".vaultra-export-", 0) == 0) return true;
    return false;
  }
  fs::path outDir;
  int64_t house = 0, other = 0, keyA = 0, keyB = 0, inside = 0, outside = 0;
};

TEST(DBExportMaskTest, MaskOfTheChoices) {
  TDBExportChoice c;
  EXPECT_EQ(dbExportMask(c), 31 + dbxUsers) << "the defaults remove persons and users";
  EXPECT_EQ(dbExportTargetName("/x/Copy.qda", 1), "/x/Copy.qdaX");
  EXPECT_EQ(dbExportTargetName("/x/Copy", 0), "/x/Copy.qda");
  c.persons = dbxWithPersons;
  c.anoDept = c.anoNr = c.anoRem = false;
  EXPECT_EQ(dbExportMask(c), dbxNames + dbxUsers);
  c.anoNames = false;
  EXPECT_EQ(dbExportMask(c), -1) << "anonymising with nothing ticked writes nothing";
  c.anonymise = false;
  c.delUsers = false;
  EXPECT_EQ(dbExportMask(c), 0);
  c.persons = dbxOnlyHousePersons;
  c.onlyMarkedHouses = true;
  c.newUser = true;
  EXPECT_EQ(dbExportMask(c), dbxOtherPersons + dbxOnlyMarked + dbxNewUser);
}

TEST_F(DBExportTest, DefaultsGiveInactiveNumberedPersonsAndNoUsers) {
  const auto before = liveFiles();
  TDBExportChoice choice = defaultDBExportChoice(nullptr);
  ASSERT_TRUE(runDatabaseExport(choice, (outDir / "Copy.qda").string(), nullptr));
  EXPECT_EQ(liveFiles(), before) << "the live folder stays byte for byte";
  EXPECT_FALSE(leftovers());
  const std::string target = (outDir / "Copy.qdaX").string();
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(std::distance(fs::directory_iterator(outDir), fs::directory_iterator()), 1) << "no companion file";
  auto copy = openCopy(target);
  EXPECT_EQ(field(*copy, inside, "n"), "Person1");
  EXPECT_EQ(field(*copy, outside, "n"), "Person2");
  for (int64_t p : {inside, outside}) {
    EXPECT_FALSE(copy->isActive(p));
    EXPECT_TRUE(field(*copy, p, "Tel").empty());
    EXPECT_TRUE(field(*copy, p, "eMail").empty());
    EXPECT_TRUE(field(*copy, p, "Abt").empty());
    EXPECT_FALSE(field(*copy, p, "cd").empty()) << "structure stays";
  }
  EXPECT_EQ(field(*copy, clerk, "n"), "User");
  EXPECT_TRUE(field(*copy, clerk, "pw").empty());
  EXPECT_TRUE(field(*copy, clerk, "pw2").empty());
  EXPECT_TRUE(copy->isActive(keyB)) << "all buildings: keys stay";
}

TEST_F(DBExportTest, PasswordsLeaveOnlyByChoiceOfAUserManager) {
  TDBExportChoice choice;
  choice.anonymise = false;
  choice.persons = dbxWithPersons;
  choice.delUsers = false;
  userAuth->values[rightManageUsers] = rightNo;
  EXPECT_TRUE(dbExportUsersForced());
  ASSERT_TRUE(runDatabaseExport(choice, (outDir / "A").string(), nullptr));
  EXPECT_TRUE(choice.delUsers) << "forced on";
  auto copy = openCopy((outDir / "A.qdaX").string());
  EXPECT_TRUE(field(*copy, clerk, "pw2").empty());
  EXPECT_EQ(field(*copy, outside, "Tel"), "0302") << "persons kept whole";

  userAuth->setAll(rightYes);
  TDBExportChoice keep;
  keep.anonymise = false;
  keep.persons = dbxWithPersons;
  keep.delUsers = false;
  ASSERT_TRUE(runDatabaseExport(keep, (outDir / "B").string(), nullptr));
  ASSERT_TRUE(fs::exists(outDir / "B.qda")) << "mask 0 is a plain copy";
  auto plain = openCopy((outDir / "B.qda").string());
  EXPECT_TRUE(verifyUserPasswordIn(plain.get(), clerk, "geheim", false));
}

TEST_F(DBExportTest, ANewUserLogsInToTheCopy) {
  TDBExportChoice choice;
  choice.newUser = true;
  choice.userName = " Support ";
  choice.password = "Hilfe-2026";
  ASSERT_TRUE(runDatabaseExport(choice, (outDir / "S.qda").string(), nullptr));
  auto copy = openCopy((outDir / "S.qdaX").string());
  const int64_t user = copy->findByName("Support", 1, 0);
  ASSERT_NE(user, 0);
  EXPECT_TRUE(verifyUserPasswordIn(copy.get(), user, "Hilfe-2026", false));
  EXPECT_FALSE(verifyUserPasswordIn(copy.get(), user, "", false));
  EXPECT_FALSE(copy->isActive(clerk));
}

TEST_F(DBExportTest, OnlyTheMarkedBuildingsAndTheirPersons) {
  TItemList marked;
  marked.add(house);
  TDBExportChoice choice = defaultDBExportChoice(&marked);
  EXPECT_TRUE(choice.onlyMarkedHouses);
  choice.persons = dbxOnlyHousePersons;
  choice.anonymise = false;
  ASSERT_TRUE(runDatabaseExport(choice, (outDir / "M").string(), &marked));
  auto copy = openCopy((outDir / "M.qdaX").string());
  EXPECT_TRUE(copy->isActive(keyA));
  EXPECT_EQ(copy->getRecordClass(keyB), 99) << "a key outside is a tombstone";
  EXPECT_EQ(copy->getRecordClass(other), 99);
  EXPECT_TRUE(copy->isActive(house));
  EXPECT_EQ(field(*copy, inside, "n"), "Anna Innen");
  EXPECT_EQ(field(*copy, inside, "Tel"), "0301");
  EXPECT_EQ(field(*copy, outside, "n"), "Person1");
  EXPECT_FALSE(copy->isActive(outside));
}

// The reduction's building check reads the record lines; every kind of key,
// cylinder and door gives the answer of the full walk over the store, also
// for a record changed in the edit buffer and not yet written back, and
// also where one check is asked item after item and keys share their doors
// (whose building lists may begin with an element that is no plain id).
TEST_F(DBExportTest, TheBuildingCheckAnswersAsTheFullWalk) {
  std::vector<int64_t> items = {keyA, keyB};
  int64_t viaCylinder = 0, doorless = 0, edited = 0;
  change([&] {
    struct SharedDoor {
      const char *buildings;  // its building list; "@" stands for the house
      int keys;
    } doors[] = {{"@", 3}, {"x1;@", 2}, {"", 2}, {"0@", 2}, {" @", 1}};
    for (const SharedDoor &d : doors) {
      const int64_t door = named(3, std::string("Tür ") + d.buildings);
      std::string list = d.buildings;
      if (const size_t at = list.find('@'); at != std::string::npos) list.replace(at, 1, std::to_string(house));
      DB->selectRecord(door);
      DB->editRecord->Add("l2=" + list);
      DB->editDirty = true;
      items.push_back(door);
      for (int k = 0; k < d.keys; ++k) {
        const int64_t key = named(4, "geteilt " + std::to_string(k));
        DB->link(key, door, 4, 3);
        // Each key between the others, so that the door is asked again later.
        items.insert(items.begin() + std::ptrdiff_t(items.size() / 2), key);
      }
    }
    const int64_t doorA = named(3, "Tür A2");
    DB->link(doorA, house, 3, 2);
    const int64_t loose = named(3, "Tür ohne Haus");
    const int64_t cylinder = named(6, "Zylinder A");
    DB->link(cylinder, doorA, 6, 3);
    viaCylinder = named(4, "über Zylinder");
    DB->link(viaCylinder, cylinder, 4, 6);
    const int64_t group = named(7, "Gruppe");
    const int64_t groupCylinder = named(6, "Zylinder der Gruppe");
    DB->link(groupCylinder, group, 6, 7);
    DB->link(groupCylinder, doorA, 6, 3);
    const int64_t inGroup = named(4, "in Gruppe");
    DB->link(inGroup, group, 4, 7);
    const int64_t master = named(4, "Hauptschlüssel");
    DB->setValue(master, "kt", "5");
    DB->setKeysystemCode(master, 7);
    DB->setKeysystemCode(doorA, 7);
    doorless = named(4, "ohne Tür");
    edited = named(4, "geändert");
    DB->link(edited, loose, 4, 3);
    // Linked with nothing at all: their lines alone answer.
    const int64_t alone = named(3, "Tür allein");
    const int64_t aloneCylinder = named(6, "Zylinder allein");
    items.insert(items.end(),
                 {doorA, loose, cylinder, viaCylinder, groupCylinder, inGroup, master, doorless, edited, alone,
                  aloneCylinder});
  });
  const auto compare = [&](const char *when) {
    for (const std::vector<int64_t> &marked : {std::vector<int64_t>{house}, {other}, {house, other}, {}}) {
      TItemList list;
      for (int64_t b : marked) list.add(b);
      const std::unordered_set<int64_t> set(marked.begin(), marked.end());
      const std::vector<bool> inTurn = exportItemsInBuildings(*DB, items, set);
      ASSERT_EQ(inTurn.size(), items.size());
      for (size_t i = 0; i < items.size(); ++i) {
        const bool walked = isInBuildings(DB, items[i], -1, &list);
        EXPECT_EQ(exportItemInBuildings(*DB, items[i], set), walked)
            << when << " item " << items[i] << " of " << marked.size() << " buildings";
        EXPECT_EQ(inTurn[i], walked) << when << " item " << items[i] << " in turn, of " << marked.size()
                                     << " buildings";
      }
    }
  };
  compare("saved");
  DB->beginUpdate();
  DB->link(edited, keyA, 4, 4);  // another record current in between
  DB->addLinkedId(edited, keyA, 3);
  DB->getRecordClass(edited);
  DB->removeLinkedId(edited, keyA, 3);
  DB->addLinkedId(doorless, DB->getFirstLinkedId(keyA, 3), 3);
  compare("edited");
  DB->endUpdate();
}

// Each anonymising option takes away what it names and nothing else;
// a field held twice in other letters goes with all its lines.
TEST_F(DBExportTest, EachAnonymisingOptionRemovesOnlyWhatItNames) {
  int64_t person = 0;
  change([&] {
    person = named(5, "Anna");
    for (const char *key : {"n2", "Abt", "Nr", "r", "Tel", "eMail", "Adr", "Room", "Firm"})
      DB->setValue(person, key, std::string("alt ") + key);
    DB->selectRecord(person);
    DB->editRecord->Add("ABT=" + codeStoredValue(u"Lager"));
    DB->editDirty = true;
  });
  DB->flushCacheAndSaveDB();
  struct Case {
    bool names, dept, nr, rem;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {false, false, false, true, {"r"}},
      {false, true, false, false, {"Abt"}},
      {false, false, true, false, {"Nr"}},
      {true, false, false, false, {"n2"}},
      {false, true, true, true, {"Abt", "Nr", "r"}},
  };
  int run = 0;
  for (const Case &c : cases) {
    const std::string name = "A" + std::to_string(++run);
    SCOPED_TRACE(name);
    TDBExportChoice choice;
    choice.persons = dbxWithPersons;
    choice.delUsers = false;
    choice.anoNames = c.names;
    choice.anoDept = c.dept;
    choice.anoNr = c.nr;
    choice.anoRem = c.rem;
    ASSERT_TRUE(runDatabaseExport(choice, (outDir / name).string(), nullptr));
    auto copy = openCopy((outDir / (name + ".qdaX")).string());
    EXPECT_TRUE(copy->isActive(person));
    EXPECT_EQ(field(*copy, person, "n").rfind(c.names ? "Person" : "Anna", 0), 0u) << "renamed only by its option";
    for (const char *key : {"n2", "Abt", "Nr", "r", "Tel", "eMail", "Adr", "Room", "Firm"}) {
      const bool gone = std::find(c.removed.begin(), c.removed.end(), key) != c.removed.end();
      EXPECT_EQ(field(*copy, person, key).empty(), gone) << key;
    }
    EXPECT_EQ(field(*copy, inside, "Tel"), "0301");
    EXPECT_EQ(field(*copy, outside, "eMail"), "otto@example.org");
  }
}

TEST_F(DBExportTest, ClashesAndFailuresLeaveNoTarget) {
  writeFileBytes(outDir / "Taken.qdaX", "mine");
  TDBExportChoice choice;
  EXPECT_FALSE(runDatabaseExport(choice, (outDir / "Taken.qda").string(), nullptr));
  EXPECT_TRUE(hooks.saw("Bitte wählen Sie einen anderen Namen."));
  EXPECT_EQ(readFileBytes(outDir / "Taken.qdaX"), "mine");
  // A name that appears while the copy is made is never replaced.
  bool clash = false;
  std::string error;
  EXPECT_FALSE(exportDatabaseCopy((outDir / "Taken.qdaX").string(), 31, "", "", nullptr, clash, error));
  EXPECT_TRUE(clash);
  EXPECT_EQ(readFileBytes(outDir / "Taken.qdaX"), "mine");
  EXPECT_FALSE(leftovers());

  // A failure at any step of writing: a whole copy or none, and nothing left over.
  const auto before = liveFiles();
  TFsFaultPlan count;
  count.steps = fsStepWrite | fsStepRename | fsStepFsync | fsStepLink;
  fsSetFaultPlan(&count);
  ASSERT_TRUE(exportDatabaseCopy((outDir / "Count.qdaX").string(), 31, "", "", nullptr, clash, error)) << error;
  fsSetFaultPlan(nullptr);
  ASSERT_GT(count.count, 2);
  for (int step = 1; step <= count.count; ++step) {
    const fs::path target = outDir / ("F" + std::to_string(step) + ".qdaX");
    TFsFaultPlan plan;
    plan.steps = count.steps;
    plan.failAt = step;
    fsSetFaultPlan(&plan);
    const bool ok = exportDatabaseCopy(target.string(), 31, "", "", nullptr, clash, error);
    fsSetFaultPlan(nullptr);
    if (ok) {
      auto copy = openCopy(target.string());
      EXPECT_EQ(field(*copy, inside, "n"), "Person1") << step;
    } else {
      EXPECT_FALSE(fs::exists(target)) << step;
    }
    EXPECT_FALSE(leftovers()) << step;
  }
  EXPECT_EQ(liveFiles(), before);
}

// The wait panel's bar runs from the start of the copy to the placed file
// on one scale, only forward, and a reduction moves it record by record
// with no long stand-still; the window is kept alive at every move.
TEST_F(DBExportTest, TheBarMovesThroughTheCopyAndItsReduction) {
  change([&] {
    for (int i = 0; i < 300; ++i) {
      const int64_t door = named(3, "Tür " + std::to_string(i));
      DB->link(door, i % 2 ? house : other, 3, 2);
      const int64_t key = named(4, "Schlüssel " + std::to_string(i));
      DB->link(key, door, 4, 3);
      DB->link(named(5, "Person " + std::to_string(i)), key, 5, 4);
    }
  });
  DB->flushCacheAndSaveDB();
  struct TBarHooks : TRecordingUiHooks {
    std::vector<long long> positions;
    std::vector<int> pumpsAt;
    void progress(const std::string &text, long long position, long long maximum) override {
      TRecordingUiHooks::progress(text, position, maximum);
      EXPECT_EQ(maximum, 1000) << "one scale for the whole export";
      positions.push_back(position);
      pumpsAt.push_back(processMessagesCalls);
    }
  };
  TItemList marked;
  marked.add(house);
  struct Case {
    const char *name;
    int32_t mask;
    size_t moves;  // at least, positions told apart
  } cases[] = {{"whole copy", 0, 2}, {"persons out", 31 | dbxUsers, 20}, {"marked buildings", 511, 20}};
  for (const auto &c : cases) {
    TBarHooks bar;
    TUiHooks *before = setUiHooks(&bar);
    bool clash = false;
    std::string error;
    const bool ok = exportDatabaseCopy((outDir / (std::string(c.name) + ".qdaX")).string(), c.mask, "", "", &marked,
                                       clash, error);
    setUiHooks(before);
    ASSERT_TRUE(ok) << c.name << " " << error;
    ASSERT_FALSE(bar.positions.empty()) << c.name;
    EXPECT_EQ(bar.positions.front(), 0) << c.name;
    EXPECT_EQ(bar.positions.back(), 1000) << c.name;
    EXPECT_TRUE(std::is_sorted(bar.positions.begin(), bar.positions.end())) << c.name;
    std::vector<long long> moves = bar.positions;
    moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
    EXPECT_GE(moves.size(), c.moves) << c.name;
    for (size_t i = 1; i < bar.positions.size(); ++i) {
      if (c.mask != 0) {
        EXPECT_LE(bar.positions[i] - bar.positions[i - 1], 100) << c.name << " at " << i;
      }
      if (bar.positions[i] > bar.positions[i - 1]) {
        EXPECT_GT(bar.pumpsAt[i], bar.pumpsAt[i - 1]) << c.name << " the window is kept alive at " << i;
      }
    }
  }
}

// Whatever the copy is not told to remove comes out as it is stored: every
// record kind, every field, texts of every kind, deactivated records and
// links, in the whole copy and in one whose users alone were taken out.
TEST_F(DBExportTest, EveryFieldOfEveryRecordComesOutAsStored) {
  const std::string texts[] = {"Müller-Lüdenscheidt ÄÖÜß €", "Er sagte \"Tür\" und 'Schloss'",
                               "a;b,c\td|e=f", "Zeile 1\r\nZeile 2\nZeile 3\rEnde", std::string(70000, 'x') + "ö",
                               " führende und folgende Leerzeichen  ", "\\ \\\\ %20 #13#10 =", "="};
  int64_t parked = 0;
  change([&] {
    for (uint8_t cls : {2, 3, 4, 5, 6, 7, 8, 9, 14}) {
      const int64_t id = named(cls, texts[cls % std::size(texts)]);
      int n = 0;
      for (const auto &text : texts) DB->setValue(id, ("F" + std::to_string(n++)).c_str(), text);
      DB->setValue(id, "r", texts[3]);
    }
    DB->link(outside, house, 5, 2);
    parked = named(4, "Abgelegt");
    DB->setValue(parked, "r", texts[0]);
    DB->deactivateRecord(parked);
  });
  DB->flushCacheAndSaveDB();
  TItemList all;
  DB->getAllIds(&all, false);
  std::map<int64_t, std::string> stored;
  for (int64_t id : all) {
    TStringList fields;
    DB->copyFieldsTo(id, &fields);
    stored[id] = fields.Text();
  }
  ASSERT_GE(stored.size(), 18u);
  struct Case {
    const char *name;
    int32_t mask;
  } cases[] = {{"whole copy", 0}, {"users removed", dbxUsers}, {"with a new user", dbxUsers | dbxNewUser}};
  for (const auto &c : cases) {
    const fs::path target = outDir / (std::string(c.name) + ".qdaX");
    bool clash = false;
    std::string error;
    ASSERT_TRUE(exportDatabaseCopy(target.string(), c.mask, "Neu", "pw", nullptr, clash, error)) << c.name << error;
    auto copy = openCopy(target.string());
    for (const auto &[id, fields] : stored) {
      if (c.mask != 0 && copy->classOfId(id) == 1) continue;
      TStringList copied;
      copy->copyFieldsTo(id, &copied);
      EXPECT_EQ(copied.Text(), fields) << c.name << " record " << id;
    }
    for (size_t n = 0; n < std::size(texts); ++n)
      EXPECT_EQ(field(*copy, parked - 1, ("F" + std::to_string(n)).c_str()), texts[n]) << c.name << " " << n;
    EXPECT_EQ(field(*copy, parked, "v"), field(*DB, parked, "v")) << c.name << " deactivated";
    EXPECT_EQ(copy->isActive(parked), DB->isActive(parked)) << c.name;
  }
  // Reduced to both fixture buildings: what stays is as stored.
  TItemList marked;
  marked.add(house);
  marked.add(other);
  const fs::path target = outDir / "marked.qdaX";
  bool clash = false;
  std::string error;
  ASSERT_TRUE(exportDatabaseCopy(target.string(), dbxOnlyMarked, "", "", &marked, clash, error)) << error;
  auto copy = openCopy(target.string());
  for (int64_t id : {house, other, keyA, keyB, inside, outside}) EXPECT_TRUE(copy->isActive(id)) << id;
  for (const auto &[id, fields] : stored) {
    if (!copy->isActive(id) && DB->isActive(id)) continue;  // outside the buildings
    TStringList copied;
    copy->copyFieldsTo(id, &copied);
    EXPECT_EQ(copied.Text(), fields) << "marked, record " << id;
  }
}

// The reduction edits the copy's record lines in one pass where the records
// allow it; the copy comes out byte for byte as editing record by record
// through the store makes it: fields masked, persons renamed and
// deactivated, records outside the marked buildings made tombstones, and
// every list and link value of a record that stays cleaned of the removed
// ones (both ways, one way, copies, persons linked to persons). A record the
// one pass cannot edit plainly leaves the whole reduction to the store.
TEST_F(DBExportTest, OnePassReductionWritesWhatRecordByRecordEditingWrites) {
  int64_t looseDoor = 0, looseCylinder = 0;
  change([&] {
    const int64_t doorA = named(3, "Tür A2");
    DB->link(doorA, house, 3, 2);
    const int64_t doorB = named(3, "Tür B2");
    DB->link(doorB, other, 3, 2);
    const int64_t cylinderA = named(6, "Zylinder A");
    DB->link(cylinderA, doorA, 6, 3);
    const int64_t cylinderB = named(6, "Zylinder B");
    DB->link(cylinderB, doorB, 6, 3);
    const int64_t group = named(7, "Gruppe");
    DB->link(cylinderA, group, 6, 7);
    DB->link(cylinderB, group, 6, 7);
    const int64_t viaCylinder = named(4, "über Zylinder B");
    DB->link(viaCylinder, cylinderB, 4, 6);
    DB->setValue(viaCylinder, "own", "Lager");
    DB->setValue(keyB, "own", "Büro");
    DB->link(keyB, group, 4, 7);
    DB->addLinkedId(group, viaCylinder, 4);  // one way
    const int64_t copyOfB = named(4, "Schlüssel B Kopie");
    linkCopy(DB, keyA, copyOfB);
    DB->link(copyOfB, doorB, 4, 3);
    const int64_t cabinet = named(8, "Schrank");
    DB->link(cabinet, other, 8, 2);
    DB->link(cabinet, house, 8, 2);
    DB->link(inside, keyB, 5, 4);
    DB->setLinkValue(inside, keyB, "ct", "2");
    DB->setLinkValue(keyB, inside, "ct", "2");
    DB->link(inside, keyA, 5, 4);
    DB->setLinkValue(inside, keyA, "ct", "1");
    const int64_t partner = named(5, "Paul Partner");
    DB->link(partner, inside, 5, 5);
    DB->link(partner, viaCylinder, 5, 4);
    DB->addLinkedId(keyA, outside, 5);  // one way, to a person leaving
    for (const char *key : {"n2", "Abt", "Nr", "r", "Tel", "eMail"})
      DB->setValue(partner, key, std::string("alt ") + key);
    DB->selectRecord(partner);
    DB->editRecord->Add("ABT=" + codeStoredValue(u"Lager"));
    DB->editDirty = true;
    const int64_t former = named(5, "Frieda Früher");
    DB->link(former, keyA, 5, 4);
    DB->deactivateRecord(former);
    DB->link(clerk, outside, 1, 5);
    // Doors and cylinders outside the buildings linked with nothing (taken
    // out without reading them again), one listed by a person who leaves.
    named(3, "Tür lose");
    looseDoor = named(3, "Tür lose 2");
    looseCylinder = named(6, "Zylinder lose");
    DB->addLinkedId(outside, named(3, "Tür einseitig"), 3);  // one way
  });
  DB->flushCacheAndSaveDB();
  TItemList marked;
  marked.add(house);
  const auto exportBytes = [&](const std::string &name, int32_t mask, const TItemList *buildings,
                               TDBExportReduction way) {
    dbExportReduction = way;
    const fs::path target = outDir / (name + (way == dbxrOnePass ? "-one.qdaX" : "-each.qdaX"));
    bool clash = false;
    std::string error;
    const bool ok = exportDatabaseCopy(target.string(), mask, "", "", buildings, clash, error);
    dbExportReduction = dbxrOnePass;
    EXPECT_TRUE(ok) << name << " " << error;
    return readFileBytes(target);
  };
  struct Case {
    const char *name;
    int32_t mask;
    bool onlyMarked;
  } cases[] = {{"persons of other buildings out", 31 | dbxOtherPersons | dbxOnlyMarked, true},
               {"the defaults with marked buildings", 31 | dbxUsers | dbxOnlyMarked, true},
               {"names outside the buildings", dbxNames | dbxOtherPersons | dbxOnlyMarked, true},
               {"marked buildings only", dbxOnlyMarked, true},
               {"fields only", dbxDepartment | dbxNumber | dbxRemark, false},
               {"every person out", 31, false}};
  for (const Case &c : cases) {
    const TItemList *buildings = c.onlyMarked ? &marked : nullptr;
    const std::string each = exportBytes(c.name, c.mask, buildings, dbxrRecordByRecord);
    EXPECT_EQ(dbExportLastReduction, dbxrRecordByRecord) << c.name;
    const std::string one = exportBytes(c.name, c.mask, buildings, dbxrOnePass);
    EXPECT_EQ(dbExportLastReduction, dbxrOnePass) << c.name;
    EXPECT_EQ(one, each) << c.name;
  }
  // Lines as other writers may leave them: blanks around the commas, items
  // in quotes that need none, quotes doubled in a value, an item without
  // "=", an empty item at the end, a value split by a blank. The one pass
  // reads them item by item as the store does. Where a field's name would
  // compare otherwise in the store's field list (a letter beyond ASCII, a
  // quote in the name) the reduction is left to the store.
  const auto lineOf = [&](int64_t id) { return DB->lines->items()[size_t(DB->lineOfId(id))].text; };
  const auto putLine = [&](int64_t id, std::string line) {
    change([&] { ASSERT_TRUE(DB->writeRecordLineOutside(id, line, false)); });
    DB->flushCacheAndSaveDB();
  };
  const auto oddly = [&](int64_t id, const std::string &extra) {
    TStringList fields;
    EXPECT_TRUE(DB->copyFieldsTo(id, &fields));
    std::string line = fields.Strings(0) + "," + fields.Strings(1);
    for (int32_t i = 2; i < fields.Count(); ++i) {
      std::string quoted = "\"";
      for (const char c : fields.Strings(i)) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      line += (i % 2 ? " ,\t" : ",  ") + quoted + "\"";
    }
    putLine(id, line + extra);
  };
  const std::string outsideLine = lineOf(outside);
  oddly(inside, ",frei , \"Tel=a\"\"b\",r=Raum 12,");
  oddly(keyB, " , OWN=Flur");
  oddly(other, ",\"l9=\"");
  oddly(outside, ",n2=\"Zweit\"name");
  oddly(looseDoor, "");
  oddly(looseCylinder, ",L7=");
  for (const Case &c : cases) {
    const TItemList *buildings = c.onlyMarked ? &marked : nullptr;
    const std::string name = std::string("odd lines, ") + c.name;
    const std::string each = exportBytes(name, c.mask, buildings, dbxrRecordByRecord);
    const std::string one = exportBytes(name, c.mask, buildings, dbxrOnePass);
    EXPECT_EQ(dbExportLastReduction, dbxrOnePass) << "odd lines, " << c.name;
    EXPECT_EQ(one, each) << "odd lines, " << c.name;
  }
  int names = 0;
  for (const std::string &name : {std::string("Straße=Weg 1"), std::string("\"Ort\"\"=x\"")}) {
    putLine(outside, outsideLine + "," + name);
    const std::string file = "name " + std::to_string(++names);
    const std::string each = exportBytes(file, 31, nullptr, dbxrRecordByRecord);
    const std::string one = exportBytes(file, 31, nullptr, dbxrOnePass);
    EXPECT_EQ(dbExportLastReduction, dbxrRecordByRecord) << name;
    EXPECT_EQ(one, each) << name;
  }
  putLine(outside, outsideLine);
  // The same on a door taken out that is linked with nothing.
  const std::string doorLine = lineOf(looseDoor);
  putLine(looseDoor, doorLine + ",\"Ort\"\"=x\"");
  {
    const std::string each = exportBytes("door name", 31 | dbxOnlyMarked, &marked, dbxrRecordByRecord);
    const std::string one = exportBytes("door name", 31 | dbxOnlyMarked, &marked, dbxrOnePass);
    EXPECT_EQ(dbExportLastReduction, dbxrRecordByRecord);
    EXPECT_EQ(one, each);
  }
  putLine(looseDoor, doorLine);
  // A person who leaves lists a key taken out in two of its lists (the key
  // is then left two edits by the same record; a person who stays still
  // lists it) and, one way, a record that is not there: what is left for
  // each is matched and settled as the store does it.
  change([&] {
    const int64_t leaving = named(5, "Lea Geht");
    const int64_t key = named(4, "Schlüssel C");
    DB->link(key, other, 4, 2);
    DB->link(inside, key, 5, 4);
    DB->link(leaving, key, 5, 4);
    DB->addLinkedId(leaving, key, 6);
    DB->addLinkedId(leaving, DB->lastId + 1000, 4);
  });
  DB->flushCacheAndSaveDB();
  for (const Case &c : cases) {
    const TItemList *buildings = c.onlyMarked ? &marked : nullptr;
    const std::string name = std::string("listed twice, ") + c.name;
    const std::string each = exportBytes(name, c.mask, buildings, dbxrRecordByRecord);
    const std::string one = exportBytes(name, c.mask, buildings, dbxrOnePass);
    EXPECT_EQ(dbExportLastReduction, dbxrOnePass) << name;
    EXPECT_EQ(one, each) << name;
  }
  // A link list element that is no plain id: the store's own routine takes
  // the record out, so the one pass leaves the reduction to it.
  change([&] {
    DB->selectRecord(other);
    DB->editRecord->Add("l9=x1");
    DB->editDirty = true;
  });
  DB->flushCacheAndSaveDB();
  const std::string each = exportBytes("odd list", 31 | dbxOnlyMarked, &marked, dbxrRecordByRecord);
  const std::string one = exportBytes("odd list", 31 | dbxOnlyMarked, &marked, dbxrOnePass);
  EXPECT_EQ(dbExportLastReduction, dbxrRecordByRecord);
  EXPECT_EQ(one, each);
}

}  // namespace

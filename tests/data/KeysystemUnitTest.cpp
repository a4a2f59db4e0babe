#include "data/KeysystemUnit.h"

#include <unistd.h>

#include <map>
#include <set>

#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "data/UnitVT100.h"
#include "tests/data/CoreDataFixture.h"
#include "tests/data/LockTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DataFolderFixture.h"

namespace {

using KeysystemTest = CoreDataTest;

intptr_t objectValue(const TStrings &strings, int32_t index) {
  return reinterpret_cast<intptr_t>(strings.Objects(index));
}

// The header value as another workstation reads it from the file.
std::string storedNames(const std::string &folder) {
  TMiniDB other;
  if (!other.openDatabase(folder, "Data", "Vaultra")) return "<not opened>";
  std::string value;
  other.getHeaderValue(value, kKeysystemNamesHeader);
  return value;
}

TEST_F(KeysystemTest, NamesOfCodes) {
  keysystemNames[5] = "Nord";
  const int64_t building = make(2, {{"n", "Haus"}, {"n2", "Ost"}, {"ks", "1001"}});
  const int64_t door = make(3, {{"ks", "1001"}});
  const int64_t key = make(4, {{"ks", "5"}});
  const int64_t odd = make(4, {{"ks", "x"}});
  struct Case {
    int64_t code;
    std::string name;
  } cases[] = {{0, ""}, {-3, ""}, {5, "Nord"}, {600, ""}, {1001, ""}, {building + 1001, "Haus [Ost]"}};
  std::string name;
  for (const Case &c : cases) {
    keysystemNameByCode(name, c.code);
    EXPECT_EQ(name, c.name) << c.code;
  }
  keysystemNameOfItem(name, key);
  EXPECT_EQ(name, "Nord");
  keysystemNameOfItem(name, door);
  EXPECT_EQ(name, "");
  keysystemNameOfItem(name, odd);
  EXPECT_EQ(name, "");
}

TEST_F(KeysystemTest, LoadingTheStoredNames) {
  loadKeysystemNames();  // no value yet: "-" is written
  EXPECT_EQ(storedNames(dataFolder), "-");

  keysystemNames[2] = "Anlage2";  // a default shown after a language change
  keysystemNames[9] = "Alt";
  DB->setHeaderValue(kKeysystemNamesHeader, "A,,\"C D\"");
  loadKeysystemNames();
  EXPECT_EQ(keysystemNames[1], "A");
  EXPECT_EQ(keysystemNames[2], "");  // the stored empty name overwrites the default
  EXPECT_EQ(keysystemNames[3], "C D");
  EXPECT_EQ(keysystemNames[9], "");

  keysystemNames[2] = "Anlage2";
  DB->setHeaderValue(kKeysystemNamesHeader, "A");
  loadKeysystemNames();
  EXPECT_EQ(keysystemNames[2], "Anlage2");  // codes 1 to 3 keep their text unless stored
}

TEST_F(KeysystemTest, SavingDropsTrailingEmptyNames) {
  keysystemNames[1] = "Nord";
  keysystemNames[3] = "Süd, West";
  EXPECT_TRUE(saveKeysystemNames());
  EXPECT_EQ(storedNames(dataFolder), "Nord,,\"Süd, West\"");
}

TEST_F(KeysystemTest, SavingKeepsNamesAnotherWorkstationGaveMeanwhile) {
  DB->setHeaderValue(kKeysystemNamesHeader, "Nord,Alt");
  loadKeysystemNames();
  // Another workstation names code 3 after this one loaded the names ...
  changeFromOtherWorkstation([&](TMiniDB &other) { other.setHeaderValue(kKeysystemNamesHeader, "Nord,Alt,Ost"); });
  // ... while this one renames code 1 and removes code 2.
  keysystemNames[1] = "Nordost";
  keysystemNames[2].clear();
  EXPECT_TRUE(saveKeysystemNames());
  EXPECT_EQ(storedNames(dataFolder), "Nordost,,Ost");
  EXPECT_EQ(keysystemNames[3], "Ost");
  // Saving again without changes writes the same.
  EXPECT_TRUE(saveKeysystemNames());
  EXPECT_EQ(storedNames(dataFolder), "Nordost,,Ost");
}

TEST_F(KeysystemTest, CodeForNameTakesTheFirstFreeCodeAndKeepsOtherWorkstationsNames) {
  DB->setHeaderValue(kKeysystemNamesHeader, "Nord");
  loadKeysystemNames();
  const int64_t building = make(2, {{"n", "Haus"}, {"ks", "1001"}});
  EXPECT_EQ(keysystemCodeForName(""), 0);
  EXPECT_EQ(keysystemCodeForName("NORD"), 1);
  EXPECT_EQ(keysystemCodeForName("haus"), building + 1001);

  // Another workstation names code 2 after this one loaded the names.
  changeFromOtherWorkstation([&](TMiniDB &other) { other.setHeaderValue(kKeysystemNamesHeader, "Nord,Ost"); });
  EXPECT_EQ(keysystemNames[2], "");
  EXPECT_EQ(keysystemCodeForName("Süd"), 3);
  EXPECT_EQ(keysystemCodeForName("ost"), 2);
  EXPECT_EQ(storedNames(dataFolder), "Nord,Ost,Süd");
  EXPECT_EQ(keysystemNames[3], "Süd");
}

TEST_F(KeysystemTest, LineBreaksInANameCannotBreakTheStoredNames) {
  // An imported spreadsheet cell may hold a line break.
  const int64_t code = keysystemCodeForName("Nord\r\nSüd");
  ASSERT_EQ(code, 1);
  EXPECT_EQ(keysystemCodeForName("Nord\r\nSüd"), 1);  // found again, no second code
  EXPECT_EQ(storedNames(dataFolder), "\"Nord  Süd\"");
  const int64_t system = findOrCreateLockingSystem("West\tEnde\n");
  ASSERT_NE(system, 0);
  EXPECT_EQ(findOrCreateLockingSystem("West\tEnde\n"), system);
  EXPECT_EQ(storedNames(dataFolder), "\"Nord  Süd\",\"West Ende \"");
}

// Tenant A named codes 1 to 3; tenant B never named any. After the switch B
// shows what a fresh start shows, and naming a system in B stores none of
// A's names there.
TEST_F(KeysystemTest, NamesOfOneTenantNeverReachAnother) {
  auto switchTo = [&](const std::string &name) {
    DB->closeDatabase();
    return DB->openDatabase(dataFolder, name, "Vaultra");
  };
  auto storedHere = [] {
    std::string value;
    DB->getHeaderValue(value, kKeysystemNamesHeader);
    return value;
  };
  updateCoreLanguageTexts();  // codes 1 to 3 have their default names
  DB->setHeaderValue(kKeysystemNamesHeader, "Nord,Süd,Ost");
  loadKeysystemNames();
  ASSERT_EQ(keysystemNames[1], "Nord");

  // Before the new database's names are read, a save writes none of A's
  // names, and a name known only to A is not found.
  ASSERT_TRUE(switchTo("Data-D"));
  EXPECT_FALSE(saveKeysystemNames());
  EXPECT_EQ(storedHere().find("Nord"), std::string::npos) << storedHere();
  ASSERT_TRUE(switchTo("Data"));
  loadKeysystemNames();
  ASSERT_TRUE(switchTo("Data-C"));
  EXPECT_NE(keysystemCodeForName("Nord"), 1);

  ASSERT_TRUE(switchTo("Data"));
  loadKeysystemNames();
  ASSERT_TRUE(switchTo("Data-B"));
  loadKeysystemNames();
  for (int code = 1; code <= 3; ++code) EXPECT_EQ(keysystemNames[code], defaultKeysystemName(code)) << code;
  const int64_t code = keysystemCodeForName("West");
  ASSERT_NE(code, 0);
  EXPECT_EQ(keysystemNames[code], "West");
  for (const char *name : {"Nord", "Süd", "Ost"}) EXPECT_EQ(storedHere().find(name), std::string::npos) << storedHere();

  // Back in A, its own names are there again.
  ASSERT_TRUE(switchTo("Data"));
  loadKeysystemNames();
  EXPECT_EQ(keysystemNames[1], "Nord");
  EXPECT_EQ(keysystemNames[3], "Ost");
  EXPECT_EQ(keysystemNames[code], "");
}

// A caller's change block saves at its end: inside it, a name or a locking
// system stored by these routines counts as done, and the block writes it.
TEST_F(KeysystemTest, NamingInsideAChangeBlockIsStoredByTheBlock) {
  loadKeysystemNames();
  for (const bool inBlock : {false, true}) {
    const std::string suffix = inBlock ? " im Block" : "";
    int64_t code = 0, system = 0;
    bool saved = false;
    runUnderFolderLock(*DB, inBlock, [&] {
      code = keysystemCodeForName("Nord" + suffix);
      system = findOrCreateLockingSystem("Anlage" + suffix);
      keysystemNames[9] = "Neun" + suffix;
      saved = saveKeysystemNames();
    });
    EXPECT_NE(code, 0) << inBlock;
    EXPECT_NE(system, 0) << inBlock;
    EXPECT_TRUE(saved) << inBlock;
    const std::string names = storedNames(dataFolder);
    for (const std::string &name : {"Nord" + suffix, "Anlage" + suffix, "Neun" + suffix})
      EXPECT_NE(names.find(name), std::string::npos) << names;
    TMiniDB other;
    ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
    EXPECT_EQ(other.getRecordClass(system), 9) << inBlock;
  }
}

TEST_F(KeysystemTest, NoCodeWhenAllAreNamed) {
  for (int code = 1; code <= 500; ++code) keysystemNames[code] = "S" + std::to_string(code);
  EXPECT_EQ(keysystemCodeForName("Neu"), 0);
  EXPECT_EQ(keysystemCodeForName("s500"), 500);
}

TEST_F(KeysystemTest, NoCodeForANameThatCannotBeSaved) {
  DB->setHeaderValue(kKeysystemNamesHeader, "Nord");
  loadKeysystemNames();
  DB->saveState = 4;  // a read-only copy
  EXPECT_EQ(keysystemCodeForName("Süd"), 0);
  EXPECT_EQ(keysystemNames[2], "");
  EXPECT_EQ(findOrCreateLockingSystem("Süd"), 0);
  std::string value;
  DB->getHeaderValue(value, kKeysystemNamesHeader);
  EXPECT_EQ(value, "Nord");
}

TEST_F(KeysystemTest, RefusedLockNamesNothing) {
  DB->setHeaderValue(kKeysystemNamesHeader, "Nord");
  loadKeysystemNames();
  TLockHelper holder;
  ASSERT_TRUE(holder.start({"hold", dataFolder + "Data.wpf"}));
  ASSERT_EQ(holder.readLine(), "locked");
  EXPECT_EQ(keysystemCodeForName("Süd"), 0);
  EXPECT_EQ(keysystemNames[2], "");
  EXPECT_EQ(holder.finish(), 0);
  EXPECT_EQ(keysystemCodeForName("Süd"), 2);
}

// Several workstations naming key systems at the same time: every name gets
// its own code, and every name is in the file afterwards.
TEST_F(KeysystemTest, WorkstationsNamingAtOnceNeverShareACode) {
  loadKeysystemNames();
  constexpr int kHelpers = 3;
  constexpr int kNames = 12;
  TChildProcess children[kHelpers];
  for (int h = 0; h < kHelpers; ++h)
    ASSERT_TRUE(children[h].start("KeysystemHelper",
                                  {"name", dataFolder, "W" + std::to_string(h) + "-", std::to_string(kNames)}));
  for (auto &child : children) ASSERT_EQ(child.readLine(), "ready");
  for (auto &child : children) ASSERT_EQ(write(child.toChild, "go\n", 3), 3);
  std::map<std::string, int64_t> codeOfName;
  for (auto &child : children) {
    for (std::string line = child.readLine(); !line.empty() && line != "done"; line = child.readLine()) {
      const size_t equals = line.find('=');
      codeOfName[line.substr(0, equals)] = std::stoll(line.substr(equals + 1));
    }
    EXPECT_EQ(child.finish(), 0);
  }
  ASSERT_EQ(codeOfName.size(), size_t(kHelpers * kNames));
  std::set<int64_t> codes;
  for (const auto &[name, code] : codeOfName) {
    EXPECT_GT(code, 0) << name;
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), codeOfName.size());
  DB->reloadDB();
  loadKeysystemNames();
  for (const auto &[name, code] : codeOfName) EXPECT_EQ(keysystemNames[static_cast<size_t>(code)], name);
}

TEST_F(KeysystemTest, UsedAndFreeCodes) {
  const int64_t key = make(4, {{"ks", "1"}});
  const int64_t padded = make(4, {{"ks", "02"}});
  const int64_t gone = make(6, {{"ks", "3"}});
  DB->deactivateRecord(gone);
  keysystemNames[1] = "Nord";
  keysystemNames[2] = "Ost";  // named but unused: free
  EXPECT_TRUE(isKeysystemCodeUsed(1, nullptr));
  EXPECT_FALSE(isKeysystemCodeUsed(2, nullptr));  // "02" is not the text "2"
  EXPECT_FALSE(isKeysystemCodeUsed(3, nullptr));  // only inactive
  TItemList list;
  list.add(padded);
  EXPECT_FALSE(isKeysystemCodeUsed(1, &list));
  list.add(key);
  EXPECT_TRUE(isKeysystemCodeUsed(1, &list));
  EXPECT_EQ(firstFreeKeysystemCode(), 2);
}

TEST_F(KeysystemTest, ItemUsesKeysystemThroughCylindersOrKeys) {
  const int64_t door = make(3, {{"ks", "4"}});
  const int64_t cylinder = make(6, {{"ks", "7"}});
  const int64_t person = make(5);
  const int64_t key = make(4, {{"ks", "9"}});
  link(person, 5, key, 4);
  EXPECT_TRUE(itemUsesKeysystem(door, 4));
  link(door, 3, cylinder, 6);
  EXPECT_FALSE(itemUsesKeysystem(door, 4));  // cylinders decide once there are any
  EXPECT_TRUE(itemUsesKeysystem(door, 7));
  EXPECT_TRUE(itemUsesKeysystem(person, 9));
  EXPECT_FALSE(itemUsesKeysystem(person, 4));
}

TEST_F(KeysystemTest, ComboAndFilterLists) {
  keysystemNames[1] = "Zentral";
  keysystemNames[2] = "Alpha";
  keysystemNames[3] = "Mitte";
  const int64_t building = make(2, {{"n", "Haus"}, {"ks", "1001"}});
  make(3, {{"ks", "2"}});
  make(4, {{"ks", "3"}});
  make(4, {{"ks", "4"}});  // no name: no filter line

  TStringList combo;
  fillKeysystemCombo(&combo, false);
  ASSERT_EQ(combo.Count(), 5);
  EXPECT_EQ(combo.Strings(0), "-");
  EXPECT_EQ(objectValue(combo, 0), 0);
  EXPECT_EQ(combo.Strings(1), "Alpha");
  EXPECT_EQ(combo.Strings(2), "Haus");
  EXPECT_EQ(objectValue(combo, 2), building + 1001);
  EXPECT_EQ(combo.Strings(4), "Zentral");
  EXPECT_FALSE(combo.sorted());

  userAuth->restrictedKeysystems->add(2);
  userAuth->restrictedKeysystems->add(building + 1001);
  TStringList extra;
  fillKeysystemCombo(&extra, true);
  ASSERT_EQ(extra.Count(), 4);
  EXPECT_EQ(extra.Strings(0), getPhraseByID(186));
  EXPECT_EQ(objectValue(extra, 0), 2147483647);
  EXPECT_EQ(extra.Strings(1), getPhraseByID(185));
  EXPECT_EQ(objectValue(extra, 1), 0);
  EXPECT_EQ(extra.Strings(2), "Mitte");
  EXPECT_EQ(extra.IndexOf("-"), -1);

  rebuildKeysystemFilterList();
  ASSERT_EQ(keysystemFilterList->Count(), 3);
  EXPECT_EQ(keysystemFilterList->Strings(0), "alle von Alpha");
  EXPECT_EQ(objectValue(*keysystemFilterList, 0), 2);
  EXPECT_EQ(keysystemFilterList->Strings(1), "alle von Haus");
  EXPECT_EQ(keysystemFilterList->Strings(2), "alle von Mitte");
}

TEST_F(KeysystemTest, LockingSystemRecords) {
  make(4, {{"ks", "1"}});  // code 1 is in use
  const int64_t id = findOrCreateLockingSystem("Anlage Süd");
  ASSERT_NE(id, 0);
  EXPECT_EQ(DB->getRecordClass(id), 9);
  std::string value;
  DB->getValue(value, id, "k103");
  EXPECT_EQ(value, "Anlage Süd");
  DB->getValue(value, id, "n");
  EXPECT_EQ(value, "Anlage Süd");
  EXPECT_EQ(DB->getKeysystemCode(id), 2);
  EXPECT_EQ(keysystemNames[2], "Anlage Süd");
  EXPECT_EQ(storedNames(dataFolder), ",\"Anlage Süd\"");
  EXPECT_EQ(findOrCreateLockingSystem("Anlage Süd"), id);
  EXPECT_EQ(findLockingSystemOfCode(2), id);
  EXPECT_EQ(lockingSystemRecordForCode(2, "x"), id);
  keysystemNames[5] = "Fünf";
  const int64_t fifth = lockingSystemRecordForCode(5, "");
  DB->getValue(value, fifth, "n");
  EXPECT_EQ(value, "Fünf");
  EXPECT_EQ(DB->getKeysystemCode(fifth), 5);
}

// A named code is a system the person sees in every list, records or not:
// the default names of codes 1 to 3 in a new database, and a name given
// here or at another workstation before any record carries it.
TEST_F(KeysystemTest, NewLockingSystemsLeaveNamedCodesAlone) {
  updateCoreLanguageTexts();  // codes 1 to 3 show their default names
  const int64_t named = keysystemCodeForName("X");  // named here, no record carries it yet
  EXPECT_EQ(named, 4);
  const int64_t first = findOrCreateLockingSystem("Y");
  EXPECT_EQ(DB->getKeysystemCode(first), 5);
  EXPECT_EQ(keysystemNames[1], defaultKeysystemName(1));
  EXPECT_EQ(keysystemNames[4], "X");

  // When no unnamed code is left unused, no new system is made.
  DB->beginUpdate();
  for (int code = 2; code <= 500; ++code)
    if (code != 4 && code != 7) DB->setValue(DB->newRecord(4), "ks", std::to_string(code));
  DB->endUpdate();
  EXPECT_EQ(DB->getKeysystemCode(findOrCreateLockingSystem("Z")), 7);
  EXPECT_EQ(findOrCreateLockingSystem("W"), 0);
  EXPECT_EQ(keysystemNames[4], "X");
  EXPECT_EQ(keysystemNames[1], defaultKeysystemName(1));
}

TEST_F(KeysystemTest, MasterKeysAndWhatAKeyOpens) {
  keysystemNames[7] = "Nord";
  make(4, {{"kt", "5"}, {"ks", "7"}, {"v", "1"}});
  const int64_t gone = make(4, {{"kt", "5"}, {"ks", "8"}});
  DB->deactivateRecord(gone);
  const int64_t master = make(4, {{"kt", "5"}, {"ks", "7"}});
  EXPECT_NE(masterKeyOfKeysystem(7), master);  // the first one
  EXPECT_EQ(masterKeyOfKeysystem(8), 0);
  EXPECT_EQ(masterKeyOfKeysystem(0), 0);

  auto opens = keyOpensList(master);  // no door in the system yet
  ASSERT_EQ(opens->Count(), 1);
  EXPECT_EQ(opens->Strings(0), "alle von Nord");

  const int64_t nothing = make(4, {{"n", "K0"}});
  std::string text;
  keyOpensText(text, nothing);
  EXPECT_EQ(text, "-\r\n");

  const int64_t building = make(2, {{"n", "Haus"}});
  const int64_t d1 = make(3, {{"n", "Tür B"}, {"flr", "EG"}});
  const int64_t d2 = make(3, {{"n", "Tür A"}});
  const int64_t key = make(4, {{"n", "K1"}});
  link(d1, 3, building, 2);
  link(key, 4, d1, 3);
  link(key, 4, d2, 3);
  keyOpensText(text, key);
  EXPECT_EQ(text, "Tür A\r\nTür B  (EG / Haus)\r\n");
}

TEST_F(KeysystemTest, KeyTypes) {
  struct Case {
    const char *text;
    int32_t type;
  } cases[] = {{"hs 12", 4},          {"Hauptschlüssel", 4}, {"GS-A", 0},    {"  ghs  ", 5},
               {"", 0},               {"I", 0},              {"Gruppenschlüssel x", 2},
               {"GF-Gruppenschlüssel", 7}, {"Generalhauptschlüssel", 5}, {"m", 0}, {"OGS", 6}};
  for (const Case &c : cases) EXPECT_EQ(keyTypeCodeFromText(c.text), c.type) << c.text;

  struct NameCase {
    const char *stored;
    const char *name;
  } names[] = {{"4", "HS"}, {"9", "M"}, {"10", ""}, {"0", ""}, {"x", ""}, {"", ""}};
  std::string name;
  for (const NameCase &c : names) {
    const int64_t key = make(4, {{"kt", c.stored}});
    keyTypeNameOfItem(name, key);
    EXPECT_EQ(name, c.name) << c.stored;
  }
}

TEST_F(KeysystemTest, ItemsOfClassWithKeysystem) {
  const int64_t a = make(6, {{"ks", "3"}});
  const int64_t b = make(6, {{"ks", "3"}});
  make(6, {{"ks", "-3"}});
  DB->deactivateRecord(b);
  TItemList list;
  list.add(99);
  itemsOfClassWithKeysystem(6, 3, &list);
  EXPECT_EQ(ids(&list), (std::vector<int64_t>{a, b}));
  activeItemsOfClassWithKeysystem(6, 3, &list);
  EXPECT_EQ(ids(&list), (std::vector<int64_t>{a}));
}

}  // namespace

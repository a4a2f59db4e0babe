/*
 * Checks the application core on a real data folder: start-up and shutdown, language texts, class
 * names, the choice of database and journal by tenant, the data-folder lock and a few settings.
 * Much of the tested code works on globals such as DB, currentTenant, tenants and getPgmSet(), so
 * the fixture sets them before a test and resets them after it. A test opens the store itself,
 * either with openDb or with openDatabaseIfNeeded, which also works out folder, tenant and
 * journal. Texts such as showAllText are rebuilt by updateCoreLanguageTexts, so tests call it
 * after choosing a language and before reading them.
 */
#include "data/UnitVT100.h"

#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/DatabaseFilesUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/TimeBackUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "platform/Registry.h"
#include "platform/RtlDate.h"
#include "tests/base/LngTestFixture.h"
#include "tests/support/DataFolderFixture.h"

namespace fs = std::filesystem;

namespace {

// A German and English language environment, the application core started,
// and one data folder for the whole run (emptied for each test; the first
// lock file a process attaches stays its default lock).
class UnitVT100Test : public LngTest {
 protected:
  void SetUp() override {
    LngTest::SetUp();
    // The clock is fixed at 4 May 2026, 10:00, so the login date can be compared with
    // packDate(2026, 5, 4).
    env.localNow = encodeDateTime(2026, 5, 4, 10, 0, 0, 0);
    // One entry packs seven transfer words into a single phrase, split at the semicolons: its
    // third part, "Rücknahme", appears as transferKindNames[3]. "System" has the English form
    // "Sys", which the label test expects as the short fallback.
    addBlocks({
        {"DE=Schließanlage", "EN=Locking system"},
        {"DE=System", "EN=Sys"},
        {"DE=Mitarbeiter", "EN=Employee"},
        {"DE=Anlage", "EN=System"},
        {"DE=Bestellung;Ausgabe;Rücknahme;Defekt;Verlust;Wiedergefunden;Nicht defekt",
         "EN=Order;Issue;Return;Defect;Loss;Found;Not defective"},
        {"// ID=281", "DE=https://handbuch.example/de", "EN=https://manual.example/en"},
    });
    lng.setLanguage(lngGerman, lngEnglish);
    startUpUnitVT100();
    const std::filesystem::path folder = runDataFolder("vaultra-core-");
    // The trailing slash is needed because file names are appended directly, as in dataFolder +
    // "Data.qda".
    dataFolder = folder.string() + "/";
    // Copied after start-up, so the copy includes what start-up put there. Tests overwrite
    // dataFolder in the live settings, and TearDown undoes that.
    savedPgmSet = getPgmSet();
    currentTenant = nullptr;
    tenants.clear();
  }
  void TearDown() override {
    // currentTenant may point into the tenants vector, so it is reset before the vector is
    // emptied.
    currentTenant = nullptr;
    tenants.clear();
    programDataFolder.clear();
    personsTermSetting.clear();
    finishUnitVT100();
    getPgmSet() = savedPgmSet;
    // The journal holds its own reference to the folder's lock object, and clearing the folder
    // gives it up. The base name is reset as well, since opening a tenant's database changes it,
    // for example to "Log-Nord ".
    setJournalFolder("");
    setJournalBaseName("Log");
    LngTest::TearDown();
  }
  void openDb() { ASSERT_TRUE(DB->openDatabase(dataFolder, "Data", "Vaultra")); }

  std::string dataFolder;
  TPgmSet savedPgmSet;
};

TEST_F(UnitVT100Test, StartUpFixesTheIdentityAndCreatesTheStore) {
  EXPECT_EQ(getPgmSet().productName, "Vaultra");
  EXPECT_EQ(getPgmSet().versionText, "2026-05");
  EXPECT_EQ(getPgmSet().registryKey, "\\Software\\Quelm\\Vaultra");
  ASSERT_NE(DB, nullptr);
  // Start-up creates the store object but opens no file, so a test that needs data has to open one
  // first.
  EXPECT_FALSE(DB->isOpen);
  ASSERT_NE(sharedItemList, nullptr);
  ASSERT_NE(keysystemFilterList, nullptr);
  EXPECT_EQ(UnitVT100::phraseText(0), "UnitVT100");
  EXPECT_EQ(UnitVT100::phraseText(32), "Bitte beenden Sie zuerst diese Eingabe\r(z.B. durch Speichern oder Abbrechen).");
  EXPECT_EQ(UnitVT100::phraseTextWithArg(126, "12"), "Alle Datensätze (12) jetzt umbenennen?");
  EXPECT_EQ(UnitVT100::phraseText(57), "");  // no phrase of that number
}

TEST_F(UnitVT100Test, DefaultClassNames) {
  updateCoreLanguageTexts();
  // Class 15 has no name of its own and falls back to its number, "Class15", with language
  // lngNone. Class 99 reads as deleted, and class 5 has the same German word for singular and
  // plural.
  const struct {
    uint8_t recordClass;
    bool plural;
    std::string text;
  } cases[] = {
      {1, true, "Benutzer"}, {2, false, "Gebäude"}, {3, true, "Türen"},       {4, false, "Schlüssel"},
      {5, false, "Mitarbeiter"}, {5, true, "Mitarbeiter"}, {7, true, "Gruppen"}, {8, true, "Schränke"},
      {9, true, "Schließanlage"}, {12, false, "Einstellungen"}, {99, true, "(gelöscht)"}, {15, false, "Class15"},
  };
  // The cast to int makes a failure print the class number; a uint8_t would be streamed as a
  // character.
  for (const auto &c : cases) EXPECT_EQ(defaultClassName(c.recordClass, c.plural).text, c.text) << int(c.recordClass);
  EXPECT_EQ(defaultClassName(15, true).language, lngNone);

  lng.setLanguage(lngEnglish, lngEnglish);
  updateCoreLanguageTexts();
  EXPECT_EQ(defaultClassName(5, true).text, "Employee");
  EXPECT_EQ(defaultClassName(8, true).text, "Cabinets");
}

TEST_F(UnitVT100Test, UserDefinedSingularWithoutPluralFallsBack) {
  openDb();
  updateCoreLanguageTexts();
  ASSERT_TRUE(setCustomClassNames(5, "DE", "Kollege", ""));
  std::string stored;
  // The setting sits on record 0 under a key made of the class number and the language code in
  // lower case: class 5 with "DE" gives "Class5Name1de" for the singular.
  DB->getIniValue(stored, 0, "Class5Name1de");
  EXPECT_EQ(stored, "Kollege");
  TLngStrRec singular = className(5, false);
  EXPECT_EQ(singular.text, "Kollege");
  // lngFixed marks a name typed in by the user. The plural was left empty, so className(5, true)
  // returns the default "Mitarbeiter" and not the custom singular.
  EXPECT_EQ(singular.language, lngFixed);
  EXPECT_EQ(className(5, true).text, "Mitarbeiter");

  // Another store on the same file sees the names: they were saved.
  TMiniDB other;
  ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
  other.getIniValue(stored, 0, "Class5Name1de");
  EXPECT_EQ(stored, "Kollege");

  std::string s, p;
  // Without a language code there is no key to read or write, so both directions report failure.
  EXPECT_FALSE(getCustomClassNames(5, "", s, p));
  EXPECT_FALSE(setCustomClassNames(5, "", "x", "y"));
}

TEST_F(UnitVT100Test, CustomNamesInsideAChangeBlockAreSavedByTheBlock) {
  openDb();
  for (const bool inBlock : {false, true}) {
    // Each round uses its own name, "Kollege" first and then "Gast", so the second round cannot
    // pass on the value the first one left in the file.
    const std::string name = inBlock ? "Gast" : "Kollege";
    bool stored = false;
    runUnderFolderLock(*DB, inBlock, [&] { stored = setCustomClassNames(5, "DE", name, name + "n"); });
    EXPECT_TRUE(stored) << inBlock;
    TMiniDB other;
    // A second store reads the database file itself, so the name is found only if the call above
    // really saved it and did not just change DB in memory.
    ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
    std::string value;
    other.getIniValue(value, 0, "Class5Name1de");
    EXPECT_EQ(value, name) << inBlock;
  }
}

TEST_F(UnitVT100Test, CustomNamesAreNotWrittenOverAVanishedDatabase) {
  openDb();
  // This first change succeeds, which shows that the refusal below comes from the missing file and
  // not from the names or the class.
  ASSERT_TRUE(setCustomClassNames(4, "DE", "Schlüsselchen", "Schlüsselchen"));
  fs::remove(dataFolder + "Data.qda");
  EXPECT_FALSE(setCustomClassNames(4, "DE", "Neu", "Neu"));
  // The failed save must not create a new file either, since that would put a fresh database where
  // the vanished one was.
  EXPECT_FALSE(fs::exists(dataFolder + "Data.qda"));
}

TEST_F(UnitVT100Test, LockingSystemLabelFallsBackWhenTooLong) {
  // "Locking system" is 14 bytes: kept.
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(termLockingSystemLabel(), "Locking system:");

  // These two rows are the limit: a translation of 17 bytes still gets its colon and is used,
  // while 18 bytes switches to the short term, giving "Sys:".
  const struct {
    std::string translation;
    std::string label;
  } cases[] = {
      {std::string(17, 'x'), std::string(17, 'x') + ":"},
      {std::string(18, 'x'), "Sys:"},
  };
  for (const auto &c : cases) {
    // Each row gets an environment of its own, so its translation of "Schließanlage" does not
    // compete with the one from the fixture. The global pointer has to be put back before own goes
    // out of scope at the end of the round.
    TLngEnvironment own;
    TLngEnvironment *saved = lngEnvironment;
    lngEnvironment = &own;
    own.addLngText(lngText({{"DE=Schließanlage", "EN=" + c.translation}, {"DE=System", "EN=Sys"}}));
    own.setLanguage(lngEnglish, lngEnglish);
    EXPECT_EQ(termLockingSystemLabel(), c.label) << c.translation.size();
    lngEnvironment = saved;
  }
}

TEST_F(UnitVT100Test, LanguageChangeRebuildsTheTexts) {
  // Slots 1 and 2 are filled beforehand to show that a rebuild keeps existing names. It gives slot
  // 3 the default "Anlage3" and leaves slot 4 empty.
  keysystemNames[1] = "Hauptanlage";
  keysystemNames[2] = "Nebenanlage";
  updateCoreLanguageTexts();
  EXPECT_EQ(showAllText, "alle anzeigen");
  EXPECT_EQ(showAllTextUpper, "ALLE ANZEIGEN");
  EXPECT_EQ(ofText, " von ");
  // Index 0 is a dash, 1 to 7 are the parts of the semicolon phrase in order, and 8 lies past the
  // last part and is empty.
  EXPECT_EQ(transferKindNames[0], "-");
  EXPECT_EQ(transferKindNames[3], "Rücknahme");
  EXPECT_EQ(transferKindNames[7], "Nicht defekt");
  EXPECT_EQ(transferKindNames[8], "");
  EXPECT_EQ(keyTypeAbbreviations[0], "");
  EXPECT_EQ(keyTypeAbbreviations[1], "ES");
  EXPECT_EQ(keyTypeAbbreviations[9], "M");
  EXPECT_EQ(keysystemNames[1], "Hauptanlage");
  EXPECT_EQ(keysystemNames[3], "Anlage3");
  EXPECT_EQ(keysystemNames[4], "");
  EXPECT_EQ(ownerTypeTexts[4], "Besitzer");
  // Entries 5 and 6 show the same words as transfer kinds 5 and 4, so the two tables number loss
  // and defect differently.
  EXPECT_EQ(ownerTypeTexts[5], "Verlust");
  EXPECT_EQ(ownerTypeTexts[6], "Defekt");
  EXPECT_EQ(ownerTypeTexts[7], "Schlüsselbund");

  lng.setLanguage(lngEnglish, lngEnglish);
  updateCoreLanguageTexts();
  EXPECT_EQ(transferKindNames[2], "Issue");
  EXPECT_EQ(keysystemNames[2], "Nebenanlage");
  EXPECT_EQ(keysystemNames[3], "Anlage3");  // set once, kept
  EXPECT_EQ(ownerTypeTexts[4], "Holder");
  EXPECT_EQ(ownerTypeTexts[5], "Loss");

  // The setting holds the German phrase and is translated on rebuild, so with English active
  // "Mitarbeiter" becomes "Employee" for the persons term and the holders term alike.
  personsTermSetting = "Mitarbeiter";
  updateCoreLanguageTexts();
  EXPECT_EQ(personsTerm.text, "Employee");
  EXPECT_EQ(termHolders().text, "Employee");
}

TEST_F(UnitVT100Test, ClassChoiceList) {
  updateCoreLanguageTexts();
  TStringList list;
  // The leftover entry shows that the list is emptied before filling: the count below is 3, not 4.
  list.Add("old");
  fillClassChoiceList(&list, "alle", "", std::string("\x02\x04", 2), true);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Strings(0), "alle");
  // The object slot carries the class number as an integer, not a pointer. The heading row uses
  // 2147483647, the largest int32_t, which no one-byte class number can equal.
  EXPECT_EQ(reinterpret_cast<intptr_t>(list.Objects(0)), 2147483647);
  EXPECT_EQ(list.Strings(1), "Gebäude");
  EXPECT_EQ(reinterpret_cast<intptr_t>(list.Objects(1)), 2);
  EXPECT_EQ(list.Strings(2), "Schlüssel");
  EXPECT_EQ(reinterpret_cast<intptr_t>(list.Objects(2)), 4);
}

TEST_F(UnitVT100Test, OpeningTheTenantDatabasePointsTheJournalAtIt) {
  programDataFolder = dataFolder;
  // With no data folder in the settings, the open call is expected to take programDataFolder and
  // store it there.
  getPgmSet().dataFolder.clear();
  TMandantInfoRec nord;
  nord.name = "Nord";
  tenants = {TMandantInfoRec(), nord};
  // The address is taken after the vector is filled, because a later reallocation would leave the
  // pointer dangling.
  currentTenant = &tenants[1];
  ASSERT_TRUE(openDatabaseIfNeeded());
  EXPECT_EQ(getPgmSet().dataFolder, dataFolder);
  EXPECT_EQ(DB->fileName, dataFolder + "Data-Nord.qda");
  EXPECT_EQ(actionJournal().folder, dataFolder);
  // The tenant name goes into both file names, but the journal base name also ends in a space.
  // Tenant 0 has no name set and gets plain "Log".
  EXPECT_EQ(actionJournal().baseName, "Log-Nord ");
  EXPECT_TRUE(openDatabaseIfNeeded());  // already open

  currentTenant = &tenants[0];
  EXPECT_EQ(journalBaseNameForTenant(), "Log");
}

TEST_F(UnitVT100Test, TheDefaultLockFollowsTheDatabaseOpenNow) {
  // A switch to another data folder, as a tenant switch does.
  const std::string second = dataFolder + "Second/";
  fs::create_directories(second);
  programDataFolder = dataFolder;
  getPgmSet().dataFolder = dataFolder;
  ASSERT_TRUE(openDatabaseIfNeeded());
  TAccessProtection *const first = defaultAccessProtection();
  EXPECT_EQ(first, DB->accessProtection);
  DB->closeDatabase();
  EXPECT_EQ(defaultAccessProtection(), first) << "the default outlives the closing, for the journal's last lines";

  getPgmSet().dataFolder = second;
  ASSERT_TRUE(openDatabaseIfNeeded());
  TAccessProtection *const now = defaultAccessProtection();
  EXPECT_EQ(now, DB->accessProtection);
  EXPECT_EQ(now->path, second + "Data.wpf");
  // From here on first may point to freed memory, so the test passes it along as an address and
  // does not dereference it.
  EXPECT_FALSE(isAccessProtection(first)) << "the old folder's lock object is freed with its last user";
  // Users of the default lock now take the open folder's lock.
  int32_t token = 0;
  ASSERT_TRUE(TAccessProtection::Start(defaultAccessProtection(), nullptr, token));
  // The lock was started through the default object, yet the store's own object reports it held:
  // both are the same instance. Stop needs the token that Start filled in.
  EXPECT_TRUE(DB->accessProtection->held);
  TAccessProtection::Stop(defaultAccessProtection(), token);

  // At the end nothing stays behind but an object without path.
  finishUnitVT100();
  // The order matters: the journal still refers to the lock object after the shutdown, and it is
  // released once this reference is dropped too.
  setJournalFolder("");  // the journal's own reference
  EXPECT_FALSE(isAccessProtection(now));
  EXPECT_TRUE(defaultAccessProtection()->path.empty());
  // TearDown shuts the core down again, so it is started once more here.
  startUpUnitVT100();
}

TEST_F(UnitVT100Test, StartUpInstallsTheRoutinesAndOpeningLoadsTheFolderState) {
  EXPECT_EQ(sortKeyRoutine, &defaultSortKey);
  EXPECT_NE(allDsRepresentatives, nullptr);
  programDataFolder = dataFolder;
  getPgmSet().dataFolder = dataFolder;
  ASSERT_TRUE(openDatabaseIfNeeded());
  DB->setHeaderValue("KeysystemNames", "Nord");
  setSomeViewsFlag('C', 1);
  DB->closeDatabase();
  // The values in memory are wiped so that what appears after reopening can only have come from
  // the file.
  keysystemNames[1].clear();
  someViewsLetters.clear();

  ASSERT_TRUE(openDatabaseIfNeeded());
  EXPECT_EQ(keysystemNames[1], "Nord");
  EXPECT_EQ(someViewsLetters, "C");
  const int64_t building = DB->newRecord(2);
  DB->setValue(building, "n", "Haus");
  DB->setValue(building, "n2", "Süd");
  const int64_t key = DB->newRecord(4);
  DB->setValue(key, "n", "K1");
  // The number in "ks" selects an entry of keysystemNames, so "1" is shown as "Nord" in the
  // description.
  DB->setValue(key, "ks", "1");
  DB->flushCacheAndSaveDB();
  std::string text;
  DB->getDisplayText(text, building);
  EXPECT_EQ(text, "Haus [Süd]");
  DB->getDescription(text, key, false, '(');
  EXPECT_EQ(text, "K1  (Nord)");

  // The change went into the month's time-travel journal, and the month's
  // snapshot exists.
  std::string journal, snapshot;
  for (const auto &entry : fs::recursive_directory_iterator(dataFolder + "TimeTravel")) {
    if (entry.path().extension() == ".tbl") journal = entry.path().string();
    if (entry.path().extension() == ".qda") snapshot = entry.path().string();
  }
  ASSERT_FALSE(journal.empty());
  // The id is searched with its separators, so that id 2 would match ";2;" but not ";12;".
  EXPECT_NE(readFileBytes(journal).find(";" + std::to_string(key) + ";"), std::string::npos);
  EXPECT_FALSE(snapshot.empty());
  DB->closeDatabase();
  EXPECT_EQ(DB->timebackLog, nullptr);

  // Read-only, sandbox and time-travel runs keep no time-travel journal.
  for (bool *mode : {&readOnlyMode, &sandboxActive, &timeTravelActive}) {
    *mode = true;
    // One mode flag is on per round, which shows that each of them suppresses the journal by
    // itself.
    ASSERT_TRUE(openDatabaseIfNeeded());
    EXPECT_EQ(DB->timebackLog, nullptr);
    DB->closeDatabase();
    *mode = false;
  }
}

TEST_F(UnitVT100Test, ProgramFilesMissingText) {
  setUserLocale("zh_CN");
  TLngEnvironment none;
  TLngEnvironment *saved = lngEnvironment;
  lngEnvironment = &none;  // no language file could be read
  // The language comes from the user locale here, and the English text follows after a line break.
  // No language file is needed, since the active environment is empty.
  showProgramFilesMissing(0);
  lngEnvironment = saved;
  ASSERT_EQ(hooks.texts().size(), 1u);
  EXPECT_EQ(hooks.texts()[0],
            "有些程序文件没有找到。也许是程序安装不正确。请重新安装程序。\rSome program files were not found. "
            "Possibly the program was not installed correctly. Please reinstall the program.");
  EXPECT_EQ(programFilesMissingText(9).substr(0, 10), "Some progr");
  EXPECT_EQ(programFilesMissingText(7).substr(0, 13), "Einige Progra");
}

TEST_F(UnitVT100Test, ManualAddressAndLoginDate) {
  EXPECT_EQ(onlineManualAddress(lngGerman), "https://handbuch.example/de");
  EXPECT_NE(onlineManualAddress(6), onlineManualAddress(19));
  // The date goes to two places, the global lastLoginDate and the registry, where it is an integer
  // value that TRegValue returns as decimal text.
  storeLoginDate();
  EXPECT_EQ(lastLoginDate, packDate(2026, 5, 4));
  TRegistry reg(rhCurrentUser);
  ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\Quelm\\Vaultra"));
  TRegValue value;
  ASSERT_TRUE(reg.readValue("LoginDate", value));
  EXPECT_EQ(value.type, rdInteger);
  EXPECT_EQ(value.data, std::to_string(packDate(2026, 5, 4)));
}

TEST_F(UnitVT100Test, StartItemClassFromTheSettings) {
  EXPECT_EQ(getStartItemClass(DB), 4);  // no file open
  openDb();
  // Class 4 is the answer for whatever is not a usable class number: empty, zero, text, negative,
  // or 300, which does not fit into one byte. "7" and "2" are taken as they are.
  const struct {
    std::string value;
    int32_t expected;
  } cases[] = {{"", 4}, {"7", 7}, {"0", 4}, {"x", 4}, {"-3", 4}, {"300", 4}, {"2", 2}};
  for (const auto &c : cases) {
    ASSERT_TRUE(DB->setIniValueLocked(0, "stic", c.value));
    EXPECT_EQ(getStartItemClass(DB), c.expected) << c.value;
  }
}

}  // namespace

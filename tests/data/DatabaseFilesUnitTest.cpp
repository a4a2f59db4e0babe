#include <filesystem>
#include <map>
#include <memory>

#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/DatabaseFilesUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "platform/Files.h"
#include "platform/RtlDate.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/FailureSweep.h"

namespace fs = std::filesystem;

namespace {

class DatabaseFilesTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    savedDB = DB;
    dataDir = tempDir / "data";
    fs::create_directories(dataDir);
    programDataFolder = dataDir.string() + "/";
    tenants.clear();
    currentTenant = nullptr;
    getPgmSet().dataFolder = programDataFolder;
    store = std::make_unique<TMiniDB>();
    ASSERT_TRUE(store->openDatabase(programDataFolder, "Data", "Vaultra"));
    DB = store.get();
  }
  // The sandbox copy among the tenants read last, nullptr without.
  static TMandantInfoRec *registeredSandbox() {
    TMandantInfoRec *sandbox = nullptr;
    for (auto &t : tenants)
      if (t.isSandbox) sandbox = &t;
    return sandbox;
  }
  // A person "Anna" in the store and a line in the program's action
  // journal kept in the data folder (given back by TearDown); the person's id.
  int64_t personAndJournalLine() {
    int64_t person = 0;
    change([&] {
      person = DB->newRecord(5);
      DB->setValue(person, "n", "Anna");
    });
    setJournalFolder(programDataFolder);
    actionJournal().files()->setAccessProtection(DB->accessProtection);
    journalAppendLine("2026", "a=test", false);
    return person;
  }
  void TearDown() override {
    setJournalFolder("");
    actionJournal().files()->setAccessProtection(nullptr);
    closeLocksmithDatabase();
    DB = savedDB;
    store.reset();
    currentTenant = nullptr;
    tenants.clear();
    programDataFolder.clear();
    getPgmSet().dataFolder.clear();
    VaultraTest::TearDown();
  }
  template <class F>
  void change(F f) {
    changeUnderFolderLock(*DB, f);
  }
  fs::path dataDir;
  TMiniDB *savedDB = nullptr;
  std::unique_ptr<TMiniDB> store;
};

TEST_F(DatabaseFilesTest, RecordLinesAreBlankedInSnapshotsAndJournals) {
  const std::string file = (tempDir / "2026-01.tbl").string();
  writeFileBytes(file,
                 "1\r\n"
                 "AAB;12;1\ti=12,c=5,n=Anna\r\n"
                 "AAC;123;1\ti=123,c=5,n=Other\r\n"
                 "i=12,c=5,n=Anna\r\n"
                 "i=123,c=5\r\n"
                 "x\ti=12\r\n"   // no comma after the id: not the record
                 "last\ti=12,c=5");  // no line break at the end
  EXPECT_TRUE(removeRecordLinesFromFile(file, 12));
  EXPECT_EQ(readFileBytes(file),
            "1\r\n"
            "\r\n"
            "AAC;123;1\ti=123,c=5,n=Other\r\n"
            "\r\n"
            "i=123,c=5\r\n"
            "x\ti=12\r\n"
            "");
  // Nothing to do: the file is not touched.
  TFsStamp before, after;
  fsGetStamp(file, before, true, nullptr);
  EXPECT_TRUE(removeRecordLinesFromFile(file, 12));
  fsGetStamp(file, after, true, nullptr);
  EXPECT_EQ(before.lastWriteNs, after.lastWriteNs);
  EXPECT_TRUE(removeRecordLinesFromFile((tempDir / "missing.qda").string(), 12));
  EXPECT_FALSE(removeRecordLinesFromFile(tempDir.string(), 12));  // a folder cannot be read
}

TEST_F(DatabaseFilesTest, RewriteFailuresLeaveTheWholeOldFile) {
  const std::string file = (tempDir / "2026-01.qda").string();
  const std::string old = "i=5,c=5\r\ni=6,c=5\r\n";
  for (int step = 1; step <= 12; ++step) {
    writeFileBytes(file, old);
    TFsFaultPlan plan;
    plan.failAt = step;
    TFsFaultPlan *previous = fsSetFaultPlan(&plan);
    const bool ok = removeRecordLinesFromFile(file, 5);
    fsSetFaultPlan(previous);
    const std::string now = readFileBytes(file);
    if (ok) {
      EXPECT_EQ(now, "\r\ni=6,c=5\r\n") << step;
      break;
    }
    EXPECT_EQ(now, old) << step;
  }
}

TEST_F(DatabaseFilesTest, ErasureWalksEveryMonthFromTomorrowBackTo2004) {
  env.localNow = encodeDateTime(2026, 1, 31, 23, 30, 0, 0);  // UTC, so tomorrow is in February
  const fs::path tt = dataDir / "TimeTravel";
  const struct {
    const char *rel;
    const char *bytes;
  } files[] = {
      {"2026/2026-02.tbl", "1\r\nA;7;1\ti=7,c=5\r\n"},
      {"2026/2026-01.qda", "i=7,c=5\r\ni=8,c=5\r\n"},
      {"2015/2015-06.tbl", "1\r\nB;7;1\ti=7,c=5\r\n"},
      {"2004/2004-01.qda", "i=7,c=5\r\n"},
      {"2003/2003-12.qda", "i=7,c=5\r\n"},  // before the first month: left
  };
  for (const auto &f : files) {
    fs::create_directories((tt / f.rel).parent_path());
    writeFileBytes(tt / f.rel, f.bytes);
  }
  std::vector<std::string> failed;
  EXPECT_TRUE(erasePersonFromTimeTravel(7, &failed));
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(readFileBytes(tt / "2026/2026-02.tbl"), "1\r\n\r\n");
  EXPECT_EQ(readFileBytes(tt / "2026/2026-01.qda"), "\r\ni=8,c=5\r\n");
  EXPECT_EQ(readFileBytes(tt / "2015/2015-06.tbl"), "1\r\n\r\n");
  EXPECT_EQ(readFileBytes(tt / "2004/2004-01.qda"), "\r\n");
  EXPECT_EQ(readFileBytes(tt / "2003/2003-12.qda"), "i=7,c=5\r\n");
  // Progress was shown month by month: Feb 2026 down to Jan 2004.
  const auto progress = hooks.texts("progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "2026-02");
  EXPECT_EQ(progress.back(), "2004-01");
  EXPECT_EQ(progress.size(), static_cast<size_t>((2026 - 2004) * 12 + 2));
  EXPECT_TRUE(erasePersonFromTimeTravel(0));
}

TEST_F(DatabaseFilesTest, ErasureReportsEveryFileItCouldNotRewrite) {
  env.localNow = encodeDateTime(2026, 1, 15, 12, 0, 0, 0);
  const fs::path tt = dataDir / "TimeTravel";
  // A folder where a month's journal should be cannot be read or replaced.
  fs::create_directories(tt / "2025" / "2025-12.tbl");
  fs::create_directories(tt / "2025");
  writeFileBytes(tt / "2025" / "2025-11.qda", "i=7,c=5\r\n");
  std::vector<std::string> failed;
  EXPECT_FALSE(erasePersonFromTimeTravel(7, &failed));
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("2025-12.tbl"), std::string::npos);
  EXPECT_EQ(readFileBytes(tt / "2025" / "2025-11.qda"), "\r\n");  // the walk went on
  EXPECT_TRUE(hooks.saw("2025-12.tbl"));
}

TEST_F(DatabaseFilesTest, ErasureStopsWhenCancelled) {
  env.localNow = encodeDateTime(2026, 1, 15, 12, 0, 0, 0);
  fs::create_directories(dataDir / "TimeTravel");
  hooks.cancelAfterPolls = 2;
  EXPECT_FALSE(erasePersonFromTimeTravel(7));
  EXPECT_LE(hooks.texts("progress").size(), 4u);
}

TEST_F(DatabaseFilesTest, ViewLettersKeepAtMostSeven) {
  someViewsLetters = "ABCDEF";
  setSomeViewsFlag('G', 1);
  EXPECT_EQ(someViewsLetters, "ABCDEFG");
  EXPECT_EQ(readSetting(skDataFolder, "SomeViews"), "ABCDEFG");
  setSomeViewsFlag('H', 1);  // an eighth letter
  EXPECT_EQ(someViewsLetters, "ABCDEFG");
  setSomeViewsFlag('A', -1);
  EXPECT_EQ(someViewsLetters, "ABCDEFG");
  toggleSomeViewsFlag('C');
  EXPECT_EQ(someViewsLetters, "ABDEFG");
  toggleSomeViewsFlag('C');
  EXPECT_EQ(someViewsLetters, "ABDEFGC");
  someViewsLetters.clear();
  loadSomeViewsLetters();
  EXPECT_EQ(someViewsLetters, "ABDEFGC");
}

TEST_F(DatabaseFilesTest, LocksmithPartnersAreMadeOnlyForValues) {
  int64_t door = 0;
  change([&] {
    door = DB->newRecord(3);
    DB->setValue(door, "n", "Tor 1");
  });
  EXPECT_FALSE(openLocksmithDatabase(false));  // not in use
  EXPECT_FALSE(setLocksmithValue(door, "x", "1"));
  ASSERT_TRUE(openLocksmithDatabase(true));
  EXPECT_TRUE(fs::exists(dataDir / "Locksmith.qda") || locksmithDB->isOpen);
  std::string v;
  DB->getValue(v, DB->getSettingsRecordId(false), "LmDbFn");
  EXPECT_EQ(v, "Locksmith.qda");
  EXPECT_TRUE(setLocksmithValue(door, "note", ""));  // empty value: no partner
  DB->getValue(v, door, "lmi");
  EXPECT_EQ(v, "");
  ASSERT_TRUE(setLocksmithValue(door, "note", "Schloss geölt"));
  DB->getValue(v, door, "lmi");
  const int64_t partner = std::stoll(v);
  EXPECT_EQ(locksmithDB->getRecordClass(partner), 16);
  locksmithDB->getValue(v, partner, "id1");
  EXPECT_EQ(v, std::to_string(door));
  locksmithDB->getName(v, partner);
  EXPECT_EQ(v, "Tor 1");
  getLocksmithValue(v, door, "note");
  EXPECT_EQ(v, "Schloss geölt");
  // Reopened from the files: the same partner.
  closeLocksmithDatabase();
  ASSERT_TRUE(openLocksmithDatabase(false));
  getLocksmithValue(v, door, "note");
  EXPECT_EQ(v, "Schloss geölt");
}

// The locksmith database's file name comes from a record that every
// workstation writes: it may name a file inside the data folder only, never
// one reached through "..", an outside absolute path or a symbolic link.
TEST_F(DatabaseFilesTest, LocksmithFileNamesStayInsideTheDataFolder) {
  const fs::path outside = tempDir / "home";
  fs::create_directories(outside);
  writeFileBytes((outside / ".profile").string(), "keep\n");
  fs::create_symlink(outside / ".profile", dataDir / "Link.qda");
  fs::create_directories(dataDir / "Sub");
  fs::create_directory_symlink(outside, dataDir / "Sub" / "Away");
  struct Case {
    std::string name;
    bool opens;
  } cases[] = {
      {"../home/.profile", false},
      {(outside / ".profile").string(), false},
      {"..\\home\\.profile", false},
      {"Link.qda", false},
      {"Sub/Away/.profile", false},
      {"Sub/../../home/.profile", false},
      {"C:\\Daten\\Locksmith.qda", false},
      {"Partner.qda", true},
      {"Sub/Partner.qda", true},
      {"Sub/../Partner2.qda", true},
      {(dataDir / "Partner3.qda").string(), true},
  };
  for (const Case &c : cases) {
    change([&] {
      const int64_t settings = DB->getSettingsRecordId(true);
      DB->setValue(settings, "LmDbUse", "1");
      DB->setValue(settings, "LmDbFn", c.name);
    });
    hooks.entries.clear();
    EXPECT_EQ(openLocksmithDatabase(true), c.opens) << c.name;
    EXPECT_EQ(hooks.saw("nicht im Datenordner"), !c.opens) << c.name;
    closeLocksmithDatabase();
    EXPECT_EQ(readFileBytes((outside / ".profile").string()), "keep\n") << c.name;
    std::vector<std::string> there;  // no backup, lock or record-lock file beside it
    for (const auto &entry : fs::directory_iterator(outside)) there.push_back(entry.path().filename().string());
    EXPECT_EQ(there, std::vector<std::string>{".profile"}) << c.name;
  }
  EXPECT_TRUE(fs::exists(dataDir / "Sub" / "Partner.qda") || fs::exists(dataDir / "Sub" / "Partner.wpf"));
}

// The copy of the data (the database and the action journal's year files)
// into a folder that holds an earlier copy: a failure at any counted file
// step, once or from then on, leaves each file of the earlier copy as it was
// or whole and new, never half and never a temporary file beside it, and a
// copy reported as made is whole.
TEST_F(DatabaseFilesTest, CopyOfTheDataFailingAtAnyFileStepLeavesWholeFiles) {
  personAndJournalLine();
  actionJournal().files()->flushAll(true, false);
  const fs::path target = tempDir / "copy";
  ASSERT_TRUE(copyDatabaseTo(target.string()));
  // The files of a whole copy, by name.
  std::map<std::string, std::string> whole;
  for (const auto &e : fs::recursive_directory_iterator(target))
    if (e.is_regular_file()) whole[fs::relative(e.path(), target).string()] = readFileBytes(e.path());
  ASSERT_EQ(whole.count("Data.qda"), 1u);
  ASSERT_GE(whole.size(), 2u) << "a journal file goes along";
  const std::string old = "an earlier copy";
  bool ok = false;
  sweepFileFailures(
      fsStepWrite | fsStepFsync | fsStepRename | fsStepLink, 80,
      [&](int) {
        for (const auto &[name, bytes] : whole) writeFileBytes(target / name, old);
        hooks.entries.clear();
      },
      [&] { ok = copyDatabaseTo(target.string()); },
      [&] {
        for (const auto &e : fs::recursive_directory_iterator(target)) {
          if (!e.is_regular_file()) continue;
          const std::string name = fs::relative(e.path(), target).string();
          if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) continue;  // the earlier copy kept
          ASSERT_EQ(whole.count(name), 1u) << "left over: " << name;
          const std::string now = readFileBytes(e.path());
          if (ok) EXPECT_EQ(now, whole[name]) << name;
          else EXPECT_TRUE(now == old || now == whole[name]) << name << ": " << now.size() << " bytes";
        }
        // The database's own copy that failed is told (a failed write names
        // the temporary file beside it).
        if (readFileBytes(target / "Data.qda") == old) EXPECT_TRUE(hooks.saw("Data.qda"));
      });
}

// The copy is what the data folder holds when it is made, also what another
// workstation saved after this one last read the file.
TEST_F(DatabaseFilesTest, CopyOfTheDataHoldsWhatAnotherWorkstationSaved) {
  personAndJournalLine();
  int64_t berta = 0;
  asOtherWorkstation(env, [&] {
    TMiniDB other;
    ASSERT_TRUE(other.openDatabase(programDataFolder, "Data", "Vaultra"));
    changeUnderFolderLock(other, [&] {
      berta = other.newRecord(5);
      other.setValue(berta, "n", "Berta");
    });
    other.closeDatabase();
  });
  ASSERT_GT(berta, 0);
  const fs::path target = tempDir / "Kopie Größe";
  ASSERT_TRUE(copyDatabaseTo(target.string()));
  TMiniDB copy;
  ASSERT_TRUE(copy.openFile((target / "Data.qda").string(), "Vaultra"));
  std::string name;
  copy.getName(name, berta);
  EXPECT_EQ(name, "Berta") << "the copy left out a record saved by another workstation";
}

TEST_F(DatabaseFilesTest, SandboxCopyAndRemovalOnlyOfRegisteredSandboxes) {
  // The action journal's year files go along with the snapshot.
  const int64_t person = personAndJournalLine();
  ASSERT_TRUE(createSandboxDatabase());
  loadMandantList();
  TMandantInfoRec *sandbox = registeredSandbox();
  ASSERT_NE(sandbox, nullptr);
  std::string folder;
  getMandantDataPath(folder, sandbox);
  EXPECT_TRUE(fs::exists(fs::path(folder) / "Data.qda"));
  {
    TMiniDB copy;
    ASSERT_TRUE(copy.openFile(folder + "Data.qda", "Vaultra"));
    std::string name;
    copy.getName(name, person);
    EXPECT_EQ(name, "Anna");
  }
  int journals = 0;
  for (const auto &entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != "Data.qda") ++journals;
  EXPECT_GE(journals, 1);

  // A tenant marked as a sandbox whose folder is not named so stays.
  TMandantInfoRec other;
  other.isSandbox = true;
  other.dataFolder = programDataFolder + "Keep";
  fs::create_directories(other.dataFolder);
  currentTenant = &other;
  EXPECT_FALSE(removeSandboxTenant());
  EXPECT_TRUE(fs::exists(other.dataFolder));

  currentTenant = sandbox;
  EXPECT_TRUE(removeSandboxTenant());
  currentTenant = nullptr;
  EXPECT_FALSE(fs::exists(folder));
}

// A tenant whose name and program data folder hold umlauts and blanks: the
// sandbox copy is registered, found again with its records and journal, and
// removed with its folder at the end.
TEST_F(DatabaseFilesTest, SandboxOfATenantWithUmlautsAndBlanksInItsNameAndFolder) {
  const fs::path data = tempDir / "Daten Größe";
  fs::create_directories(data / "Süd Ost");
  programDataFolder = data.string() + "/";
  getPgmSet().dataFolder = programDataFolder + "Süd Ost/";
  TMandantInfoRec south;
  south.name = "Süd";
  south.title = "Zweig Süd";
  south.dataFolder = "Süd Ost";
  ASSERT_TRUE(addTenantToRegister(south, false));
  loadMandantList();
  for (auto &t : tenants)
    if (t.name == "Süd") currentTenant = &t;
  ASSERT_NE(currentTenant, nullptr);
  auto tenantStore = std::make_unique<TMiniDB>();
  ASSERT_TRUE(tenantStore->openDatabase(getPgmSet().dataFolder, "Data-Süd", "Vaultra"));
  DB = tenantStore.get();
  int64_t person = 0;
  change([&] {
    person = DB->newRecord(5);
    DB->setValue(person, "n", "Jürgen Groß");
  });
  setJournalFolder(getPgmSet().dataFolder);
  setJournalBaseName("Log-Süd ");
  actionJournal().files()->setAccessProtection(DB->accessProtection);
  journalAppendLine("2026", "a=test", false);

  ASSERT_TRUE(createSandboxDatabase());
  loadMandantList();
  TMandantInfoRec *sandbox = registeredSandbox();
  ASSERT_NE(sandbox, nullptr);
  EXPECT_EQ(sandbox->name, "Süd");
  std::string folder;
  getMandantDataPath(folder, sandbox);
  ASSERT_FALSE(folder.empty());
  {
    TMiniDB copy;
    ASSERT_TRUE(copy.openFile(folder + "Data-Süd.qda", "Vaultra"));
    std::string name;
    copy.getName(name, person);
    EXPECT_EQ(name, "Jürgen Groß");
  }
  bool journal = false;
  for (const auto &entry : fs::directory_iterator(folder))
    journal = journal || entry.path().filename().string().rfind("Log-Süd ", 0) == 0;
  EXPECT_TRUE(journal) << "the tenant's journal went along";

  currentTenant = sandbox;
  EXPECT_TRUE(removeSandboxTenant());
  currentTenant = nullptr;
  EXPECT_FALSE(fs::exists(folder));
  loadMandantList();
  ASSERT_EQ(tenants.size(), 3u) << "the heading, Süd and the default tenant";
  EXPECT_EQ(tenants[1].name, "Süd");
  EXPECT_FALSE(tenants[1].isSandbox);
  DB = store.get();
  setJournalBaseName("Log");
  tenantStore.reset();
}

TEST_F(DatabaseFilesTest, TenantNameFromTheSettingsRecord) {
  std::string name = "x";
  getTenantName(name);
  EXPECT_EQ(name, "");
  change([&] { DB->setValue(DB->getSettingsRecordId(true), "MandantName", "Nord"); });
  getTenantName(name);
  EXPECT_EQ(name, "Nord");
}

}  // namespace

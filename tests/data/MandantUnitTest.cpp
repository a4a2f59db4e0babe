/*
 * Checks how the tenant register is read, extended and cut down, how a tenant's folders are
 * derived from its entry, and how sandbox folders are made and deleted. The code under test works
 * on globals: the program data folder, the shared register's path, the tenant list and the current
 * tenant. The fixture points these at a temporary folder and clears them again, so each test works
 * on real files of its own. A typical test writes the register's exact bytes, calls one function,
 * then compares the loaded list or the bytes left on disk.
 */
#include "data/MandantUnit.h"

#include <cstdlib>

#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "platform/Registry.h"
#include "platform/RtlDate.h"
#include "platform/Spreadsheet.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A program data folder in the test's temporary folder, no shared register,
// no command line and a private configuration folder.
class MandantUnitTest : public VaultraTest {
 protected:
  // Saves what the tests overwrite outside the temporary folder (the configuration variable and
  // the program parameters) before changing it, so that TearDown can put it back.
  void SetUp() override {
    VaultraTest::SetUp();
    const char *config = std::getenv("XDG_CONFIG_HOME");
    savedConfig = config ? config : "";
    setenv("XDG_CONFIG_HOME", (tempDir / "cfg").c_str(), 1);
    savedParams = getPgmParams().items();
    getPgmParams().Clear();
    getPgmSet().registryKey = "\\Software\\Quelm\\Vaultra";
    resetSettingsStores();
    dataDir = tempDir / "data";
    fs::create_directories(dataDir);
    // The closing slash belongs to the value: expected paths below are built by plain appending,
    // as in programDataFolder + "Images/".
    programDataFolder = dataDir.string() + "/";
    programDataFolderCreated = false;
    sharedTenantRegister.clear();
    tenants.clear();
    currentTenant = nullptr;
    // A fixed clock makes the sandbox folder's name predictable: 14:05:09 on this day gives
    // "Sandbox 2026-03-01 14.05.09".
    env.localNow = encodeDateTime(2026, 3, 1, 14, 5, 9, 0);
  }
  void TearDown() override {
    // currentTenant can point into the tenants list, so it is reset before the list's elements go.
    currentTenant = nullptr;
    tenants.clear();
    programDataFolder.clear();
    sharedTenantRegister.clear();
    getPgmParams().setItems(savedParams);
    resetSettingsStores();
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    VaultraTest::TearDown();
  }

  fs::path registerPath() const { return dataDir / kTenantRegisterName; }
  void writeRegister(const std::string &bytes) { writeFileBytes(registerPath(), bytes); }
  // Gives the full path with a closing slash, the form in which the sandbox tests register their
  // folders.
  std::string folderOf(const std::string &name) const { return (dataDir / name).string() + "/"; }

  fs::path dataDir;
  std::string savedConfig;
  std::vector<std::string> savedParams;
};

// The empty name is valid because it stands for the default tenant. The length limit lies between
// 31 and 32 letters; blanks, underscores and slashes are refused, while a hyphen and a dot pass.
TEST_F(MandantUnitTest, TenantNameRule) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"", true},
      {"Nord", true},
      {"Haus-7.b", true},
      {"M\xC3\xBCller", true},                  // ü is an accented letter
      {std::string(31, 'a'), true},
      {std::string(32, 'a'), false},
      {"Nord Ost", false},
      {"Nord_Ost", false},
      {"Nord/..", false},
      {"\xCE\xA9mega", false},                  // Greek letter: outside the accented range
      {"\xE2\x82\xAC", false},                  // euro sign
      {std::string("a\xFF", 2), false},        // a broken UTF-8 byte
  };
  for (const auto &c : cases) EXPECT_EQ(isValidTenantName(c.name), c.valid) << c.name;
}

// In the other tests the heading line becomes entry 0 of the list. With no tenant line behind it,
// the load still succeeds but leaves the list empty.
TEST_F(MandantUnitTest, HeadingOnlyRegisterGivesSingleDatabaseMode) {
  writeRegister("\r\n\tTitel\tOrt\tAbteilung\r\n");
  EXPECT_EQ(loadTenantRegister(false, tenants), rOk);
  EXPECT_TRUE(tenants.empty());
}

TEST_F(MandantUnitTest, RegisterLinesReadColumnsAndSkipBadNames) {
  // The columns are name, title, note1, note2, data folder and sandbox mark. The first line is
  // skipped and the second is the heading, so tenants start at the third.
  writeRegister(
      "ignored first line\r\n"
      "Bad Heading\tTitel\tOrt\tAbteilung\r\n"
      "\tOriginal\tHaupthaus\t\t\t0\r\n"
      "Nord\t Nord GmbH \tHamburg\tEinkauf\tNordDaten\t 1 \r\n"
      "\r\n"
      "Nord Ost\tBlank im Namen\r\n"
      "Nord_Ost\tUnterstrich\r\n" +
      std::string(32, 'x') + "\tzu lang\r\n" +
      "Sued\tS\r\n");
  ASSERT_EQ(loadTenantRegister(false, tenants), rOk);
  // Seven lines follow the heading; the empty one and the three with bad names (a blank, an
  // underscore, 32 letters) drop out. Left are the heading, the default tenant, Nord and Sued.
  ASSERT_EQ(tenants.size(), 4u);
  EXPECT_EQ(tenants[0].name, "Bad Heading");  // the heading line is never checked
  EXPECT_EQ(tenants[0].title, "Titel");
  // An empty first column stays a column: the default tenant keeps its title.
  EXPECT_EQ(tenants[1].name, "");
  EXPECT_EQ(tenants[1].title, "Original");
  EXPECT_EQ(tenants[1].note1, "Haupthaus");
  EXPECT_EQ(tenants[2].name, "Nord");
  // Blanks around a column are cut off, here around the title and also around the sandbox mark " 1
  // " checked below.
  EXPECT_EQ(tenants[2].title, "Nord GmbH");
  EXPECT_EQ(tenants[2].note2, "Einkauf");
  EXPECT_EQ(tenants[2].dataFolder, "NordDaten");
  EXPECT_TRUE(tenants[2].isSandbox);
  EXPECT_FALSE(tenants[2].fromSharedRegister);
  EXPECT_EQ(tenants[3].name, "Sued");
  // A line may end early: the columns Sued lacks read as empty, and a lacking mark means no
  // sandbox.
  EXPECT_EQ(tenants[3].dataFolder, "");
  EXPECT_FALSE(tenants[3].isSandbox);
}

TEST_F(MandantUnitTest, SemicolonRegisterIsAccepted) {
  writeRegister("\r\n;Titel\r\nNord;Nord GmbH;;;Nord;0\r\n");
  ASSERT_EQ(loadTenantRegister(false, tenants), rOk);
  ASSERT_EQ(tenants.size(), 2u);
  EXPECT_EQ(tenants[1].name, "Nord");
  EXPECT_EQ(tenants[1].dataFolder, "Nord");
}

TEST_F(MandantUnitTest, PathsOfATenant) {
  TMandantInfoRec nord;
  nord.name = "Nord";
  std::string line, path, file;
  mandantDisplayLine(line, &nord);
  // The display line is the name, a TAB and the data path. An entry without a data folder lies in
  // the program data folder itself.
  EXPECT_EQ(line, "Nord\t" + programDataFolder);
  getMandantDataFileName(file, nord.name);
  EXPECT_EQ(file, "Data-Nord");
  getMandantDataFileName(file, "");
  EXPECT_EQ(file, "Data");
  // Separators around the subfolder name are dropped and the tenant's name is added behind a
  // hyphen, so tenants sharing one data folder keep separate subfolders.
  getMandantSubfolderPath(path, &nord, "\\TimeTravel\\");
  EXPECT_EQ(path, programDataFolder + "TimeTravel-Nord/");
  // A null tenant counts as the default one, whose subfolders carry no name suffix.
  getMandantSubfolderPath(path, nullptr, "Images");
  EXPECT_EQ(path, programDataFolder + "Images/");

  // Relative folders lie below the program data folder and absolute ones stand alone. Backslashes
  // become slashes, ".." is resolved and a closing slash is added.
  const struct {
    std::string folder;
    std::string expected;
  } cases[] = {
      {"", programDataFolder},
      {"Nord\\Daten", programDataFolder + "Nord/Daten/"},
      {"/srv/vaultra/nord", "/srv/vaultra/nord/"},
      {"sub/../other", programDataFolder + "other/"},
      {"C:\\Vaultra\\Nord", ""},          // a Windows drive cannot be reached here
      {"\\\\server\\share\\Nord", ""},
  };
  for (const auto &c : cases) {
    nord.dataFolder = c.folder;
    getMandantDataPath(path, &nord);
    EXPECT_EQ(path, c.expected) << c.folder;
  }
  // An unreachable data folder makes the subfolder path empty too; it does not fall back to the
  // program data folder.
  nord.dataFolder = "C:\\Vaultra\\Nord";
  getMandantSubfolderPath(path, &nord, "TimeTravel");
  EXPECT_EQ(path, "");
}

TEST_F(MandantUnitTest, AddingComparesWithoutCaseRemovingNeedsExactMatch) {
  TMandantInfoRec nord;
  nord.name = "Nord";
  nord.title = "Nord GmbH";
  nord.dataFolder = "NordDaten";
  ASSERT_TRUE(addTenantToRegister(nord, false));
  std::string bytes = readFileBytes(registerPath());
  // Adding to a register that does not exist creates it with the empty first line and a heading,
  // so that the tenant lands on the third line, where the loader expects it.
  EXPECT_EQ(bytes, "\r\n\tTitle\t\t\t\t0\r\nNord\tNord GmbH\t\t\tNordDaten\t0\r\n");

  TMandantInfoRec upper = nord;
  upper.name = "NORD";
  upper.dataFolder = "norddaten";
  EXPECT_FALSE(addTenantToRegister(upper, false));  // the same tenant
  // True means that the entry is not in the register afterwards, not that a line was taken out.
  EXPECT_TRUE(removeTenantFromRegister(upper, false));  // no exact match: nothing removed
  EXPECT_EQ(readFileBytes(registerPath()), bytes);

  TMandantInfoRec sued;
  sued.name = "Sued";
  ASSERT_TRUE(addTenantToRegister(sued, false));
  EXPECT_TRUE(removeTenantFromRegister(nord, false));
  tenants.clear();
  ASSERT_EQ(loadTenantRegister(false, tenants), rOk);
  // Entry 0 is the heading, so two entries mean that Sued is the one tenant left.
  ASSERT_EQ(tenants.size(), 2u);
  EXPECT_EQ(tenants[1].name, "Sued");
  // Removing the last tenant removes the register itself.
  EXPECT_TRUE(removeTenantFromRegister(sued, false));
  EXPECT_FALSE(fs::exists(registerPath()));
  EXPECT_TRUE(removeTenantFromRegister(sued, false));  // no register: nothing to do
}

TEST_F(MandantUnitTest, RegisterWithZeroBytesIsNeverAddedTo) {
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // The 19 bytes are 2 for the empty line, 8 for the heading line and 9 for the tenant line.
  const std::string bytes = std::string("\r\n\tTitel\r\nNo\0rd\tN\r\n", 19);
  writeRegister(bytes);
  TMandantInfosArray list;
  TMandantInfoRec entry;
  entry.name = "Sued";
  EXPECT_NE(loadTenantRegister(false, list), rOk);
  EXPECT_TRUE(list.empty());
  // Adding and removing rewrite the register from what was read. As this one cannot be read, both
  // refuse and leave its bytes alone.
  EXPECT_FALSE(addTenantToRegister(entry, false));
  EXPECT_FALSE(removeTenantFromRegister(entry, false));
  EXPECT_EQ(readFileBytes(registerPath()), bytes);
}

TEST_F(MandantUnitTest, MandantListAddsTheDefaultTenant) {
  writeRegister("\r\n\tTitel\r\nNord\tNord GmbH\r\n");
  loadMandantList();
  // Heading, Nord and a default tenant appended at the end, because no line of the register has an
  // empty name.
  ASSERT_EQ(tenants.size(), 3u);
  EXPECT_EQ(tenants[1].name, "Nord");
  EXPECT_EQ(tenants[2].name, "");
  EXPECT_EQ(tenants[2].title, "Original-Datenbank");
  // Loading the list selects nothing; the caller has to set the current tenant.
  EXPECT_EQ(currentTenant, nullptr);
}

TEST_F(MandantUnitTest, SharedRegisterComesFirstAndSecondHeadingIsPassedOver) {
  fs::path shared = tempDir / "shared.csv";
  writeFileBytes(shared, "\r\n\tGemeinsam\r\nWest\tW\t\t\t/srv/west\t0\r\n");
  sharedTenantRegister = shared.string();
  writeRegister("\r\nLocalHeading\tLokal\r\nNord\tN\r\n");
  loadMandantList();
  // The shared heading, West and Nord. The local heading is not listed, and no default tenant is
  // appended as it is for a local register alone.
  ASSERT_EQ(tenants.size(), 3u);
  EXPECT_EQ(tenants[0].title, "Gemeinsam");
  EXPECT_EQ(tenants[1].name, "West");
  EXPECT_TRUE(tenants[1].fromSharedRegister);
  EXPECT_EQ(tenants[2].name, "Nord");
  EXPECT_FALSE(tenants[2].fromSharedRegister);
}

TEST_F(MandantUnitTest, SpreadsheetRegisterIsReadButNeverWritten) {
  fs::path shared = tempDir / "tenants.xlsx";
  TSpreadsheetWorkbook book;
  TSpreadsheetSheet *sheet = book.addSheet("Tenants");
  // Cells are counted from 0 by row and column. Row 0 stays empty like the first line of a text
  // register, row 1 is the heading, and column 4 is the data folder.
  sheet->setCell(1, 1, "Titel");
  sheet->setCell(2, 0, "West");
  sheet->setCell(2, 1, "West GmbH");
  sheet->setCell(2, 4, "/srv/west");
  ASSERT_TRUE(book.writeFile(shared.string(), sfOOXML)) << book.error;
  sharedTenantRegister = shared.string();
  const std::string before = readFileBytes(shared);

  // The first argument chooses the register: true reads the shared one, false the one in the
  // program data folder.
  ASSERT_EQ(loadTenantRegister(true, tenants), rOk);
  ASSERT_EQ(tenants.size(), 2u);
  EXPECT_EQ(tenants[1].name, "West");
  EXPECT_EQ(tenants[1].title, "West GmbH");
  EXPECT_EQ(tenants[1].dataFolder, "/srv/west");

  TMandantInfoRec entry;
  entry.name = "Ost";
  EXPECT_FALSE(addTenantToRegister(entry, true));
  EXPECT_TRUE(hooks.saw("An Excel file cannot be saved."));
  EXPECT_EQ(readFileBytes(shared), before);

}

TEST_F(MandantUnitTest, SandboxFolderIsDatedAndNeverReused) {
  std::string folder;
  makeSandboxFolder(folder);
  EXPECT_EQ(folder, programDataFolder + "Sandbox 2026-03-01 14.05.09/");
  EXPECT_TRUE(fs::is_directory(folder));
  std::string again;
  // The clock has not moved, so the second call asks for the same name. It finds the folder there
  // and returns an empty path instead of handing out a folder already in use.
  makeSandboxFolder(again);
  EXPECT_EQ(again, "");
  // Without a program data folder there is no place for a sandbox, and the result is empty as
  // well.
  programDataFolder.clear();
  makeSandboxFolder(again);
  EXPECT_EQ(again, "");
}

TEST_F(MandantUnitTest, SandboxTenantIsRegisteredAndOfferedNext) {
  writeRegister("\r\n\tTitel\r\nNord\tNord GmbH\r\n");
  loadMandantList();
  // The sandbox entry takes its name and title from the current tenant, so one must be chosen
  // before createSandboxTenant.
  currentTenant = &tenants[1];
  std::string folder;
  makeSandboxFolder(folder);
  ASSERT_TRUE(createSandboxTenant(folder));

  TMandantInfosArray list;
  ASSERT_EQ(loadTenantRegister(false, list), rOk);
  ASSERT_EQ(list.size(), 3u);
  // Both entries are now called Nord. The data folder, the title's ending and the sandbox mark
  // tell them apart.
  EXPECT_EQ(list[2].name, "Nord");
  EXPECT_EQ(list[2].title, "Nord GmbH SANDKASTEN");
  EXPECT_TRUE(list[2].isSandbox);
  std::string line;
  mandantDisplayLine(line, &list[2]);
  TRegistry reg(rhCurrentUser);
  ASSERT_TRUE(reg.openKeyReadOnly("\\Software\\Quelm\\Vaultra"));
  // The registry value holds the display line, name and path together, since the name alone would
  // also fit the original tenant.
  EXPECT_EQ(reg.readString("LastSubscriber"), line);
}

// Adding a sandbox or removing a tenant changes one line of the register;
// every line the program did not change is written back as it was, also a
// line it does not take as a tenant.
TEST_F(MandantUnitTest, RewritingTheRegisterKeepsEveryOtherLine) {
  // Nord's line has only two columns, the next two have names the loader refuses, and the last
  // holds a quoted text. None of them may be padded, dropped or requoted.
  const std::string kept = "\r\n\tTitel\tOrt\r\n"
                           "Nord\tNord GmbH\r\n"
                           "Nord Ost\tTochter mit Blank\t\t\tOst\t0\r\n"
                           "Lager_2\tLager\t\"Halle, 2\"\t\tLager\t0\r\n";
  writeRegister(kept);
  loadMandantList();
  ASSERT_EQ(tenants.size(), 3u);  // heading, Nord and the default tenant
  currentTenant = &tenants[1];
  std::string folder;
  makeSandboxFolder(folder);
  ASSERT_TRUE(createSandboxTenant(folder));
  const std::string withSandbox = readFileBytes(registerPath());
  // The sandbox line goes to the end, so the old content must be an unchanged beginning of the new
  // file.
  EXPECT_EQ(withSandbox.substr(0, kept.size()), kept);

  TMandantInfosArray list;
  ASSERT_EQ(loadTenantRegister(false, list), rOk);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[2].isSandbox);
  ASSERT_TRUE(removeTenantFromRegister(list[2], false));
  EXPECT_EQ(readFileBytes(registerPath()), kept);
  // No valid tenant is left after this, yet the file stays because two unreadable lines are still
  // in it. A register is deleted only when no such line remains.
  ASSERT_TRUE(removeTenantFromRegister(list[1], false));  // Nord: the lines it cannot read stay
  EXPECT_EQ(readFileBytes(registerPath()),
            "\r\n\tTitel\tOrt\r\nNord Ost\tTochter mit Blank\t\t\tOst\t0\r\n"
            "Lager_2\tLager\t\"Halle, 2\"\t\tLager\t0\r\n");

  // A register written with ";" keeps every line's columns; it is written in
  // TAB form, which it is read in as well.
  writeRegister("\r\n;Titel\r\nNord;Nord GmbH;;;Nord;0\r\nNord Ost;Ost;;;Ost;0\r\n");
  TMandantInfoRec sued;
  sued.name = "Sued";
  ASSERT_TRUE(addTenantToRegister(sued, false));
  // The separators change in every line, also in the one for Nord Ost that is no valid tenant. The
  // new line is written with all six columns, the short heading is not filled up.
  EXPECT_EQ(readFileBytes(registerPath()),
            "\r\n\tTitel\r\nNord\tNord GmbH\t\t\tNord\t0\r\nNord Ost\tOst\t\t\tOst\t0\r\n"
            "Sued\t\t\t\t\t0\r\n");
}

// Deleting needs all conditions at once: the entry is in the register, is marked there as a
// sandbox, and names a dated folder that really lies inside the program data folder. Each refused
// entry breaks at least one of them.
TEST_F(MandantUnitTest, SandboxDeletionOnlyForRegisteredDatedFoldersInside) {
  fs::create_directories(dataDir / "Real");
  writeFileBytes(dataDir / "Real/Data.qda", "real");
  fs::path outside = tempDir / "outside";
  fs::create_directories(outside);
  writeFileBytes(outside / "Data.qda", "outside");
  fs::create_directories(dataDir / "Sandbox 2026-01-01 10.00.00");
  fs::create_directory_symlink(outside, dataDir / "Sandbox link");
  fs::create_directories(dataDir / "Sandbox 2026-01-02 10.00.00");
  fs::create_directories(dataDir / "Sandbox Team");  // a real data folder of that name
  writeFileBytes(dataDir / "Sandbox Team/Data.qda", "team");

  // Every entry made here is called Nord, so only the folder distinguishes one register line from
  // another.
  auto sandbox = [](const std::string &folder, bool inRegister) {
    TMandantInfoRec e;
    e.name = "Nord";
    e.dataFolder = folder;
    e.isSandbox = true;
    if (inRegister) {
      EXPECT_TRUE(addTenantToRegister(e, false)) << folder;
    }
    return e;
  };
  const TMandantInfoRec real = sandbox(folderOf("Real"), true);
  // An empty data folder means the program data folder itself, so accepting this entry would
  // delete all data.
  const TMandantInfoRec dataItself = sandbox("", true);
  const TMandantInfoRec link = sandbox(folderOf("Sandbox link"), true);
  // The text begins with a proper sandbox folder, but its two ".." steps lead out of the data
  // folder to "outside". Comparing only the beginning of the path would let it through.
  const TMandantInfoRec escape = sandbox(folderOf("Sandbox 2026-01-01 10.00.00") + "../../outside/", true);
  const TMandantInfoRec unregistered = sandbox(folderOf("Sandbox 2026-01-02 10.00.00"), false);
  const TMandantInfoRec undated = sandbox(folderOf("Sandbox Team"), true);
  // This entry is registered with mark 0 and then marked only in memory: the register's mark
  // decides, not the caller's.
  TMandantInfoRec notMarked = sandbox(folderOf("Sandbox 2026-01-01 10.00.00"), false);
  notMarked.isSandbox = false;
  EXPECT_TRUE(addTenantToRegister(notMarked, false));
  notMarked.isSandbox = true;  // marked in memory only

  const TMandantInfoRec *refused[] = {&real, &dataItself, &link, &escape, &unregistered, &notMarked, &undated};
  for (const TMandantInfoRec *e : refused) {
    // The path check and the deletion are tested separately, since the deletion must refuse by
    // itself, whatever its caller checked.
    EXPECT_EQ(removableSandboxFolder(*e), "") << e->dataFolder;
    EXPECT_FALSE(deleteSandboxFolderOfTenant(*e)) << e->dataFolder;
  }
  EXPECT_EQ(readFileBytes(dataDir / "Real/Data.qda"), "real");
  EXPECT_EQ(readFileBytes(outside / "Data.qda"), "outside");
  EXPECT_EQ(readFileBytes(dataDir / "Sandbox Team/Data.qda"), "team");
  EXPECT_TRUE(fs::exists(dataDir / "Sandbox 2026-01-01 10.00.00"));
  EXPECT_TRUE(fs::exists(dataDir / "Sandbox 2026-01-02 10.00.00"));

  // The real thing: registered, marked, dated and inside.
  const TMandantInfoRec good = sandbox(folderOf("Sandbox 2026-01-02 10.00.00"), true);
  writeFileBytes(dataDir / "Sandbox 2026-01-02 10.00.00/Data-Nord.qda", "copy");
  fs::create_directory_symlink(outside, dataDir / "Sandbox 2026-01-02 10.00.00/inner link");
  EXPECT_TRUE(deleteSandboxFolderOfTenant(good));
  EXPECT_FALSE(fs::exists(dataDir / "Sandbox 2026-01-02 10.00.00"));
  EXPECT_EQ(readFileBytes(outside / "Data.qda"), "outside");  // a link inside is not followed
  TMandantInfosArray list;
  ASSERT_EQ(loadTenantRegister(false, list), rOk);
  std::string goodLine;
  mandantDisplayLine(goodLine, &good);
  // Deleting the folder also takes its line out of the register. The loop starts at 1 because
  // entry 0 is the heading.
  for (size_t i = 1; i < list.size(); ++i) {
    std::string line;
    mandantDisplayLine(line, &list[i]);
    EXPECT_NE(line, goodLine);
  }
}

TEST_F(MandantUnitTest, DataFolderFromTheCommandLine) {
  fs::path folder = tempDir / "cmd";
  fs::create_directories(folder);
  programDataFolder.clear();
  getPgmParams().setItems({"datafile=" + (folder / "Data.qda").string()});
  // With the file check the named database must exist.
  EXPECT_FALSE(determineDataFolder(true, false));
  EXPECT_EQ(programDataFolder, "");
  // An empty file is enough, as only its existence is checked.
  writeFileBytes(folder / "Data.qda", "");
  EXPECT_TRUE(determineDataFolder(true, false));
  EXPECT_EQ(programDataFolder, folder.string() + "/");

  programDataFolder.clear();
  // "datapath" names the folder itself, and the path is resolved before it is stored: "cmd/sub/.."
  // becomes "cmd/", although "sub" does not exist.
  getPgmParams().setItems({"datapath=" + folder.string() + "/sub/.."});
  EXPECT_TRUE(determineDataFolder(true, false));
  EXPECT_EQ(programDataFolder, folder.string() + "/");
}

TEST_F(MandantUnitTest, DefaultDataFolderIsCreatedWhenAllowed) {
  programDataFolder.clear();
  const char *xdgData = std::getenv("XDG_DATA_HOME");
  std::string saved = xdgData ? xdgData : "";
  setenv("XDG_DATA_HOME", (tempDir / "local").c_str(), 1);
  // With no command line parameters, the folder comes from XDG_DATA_HOME. The second argument
  // allows creating it, which programDataFolderCreated then reports.
  EXPECT_TRUE(determineDataFolder(false, true));
  EXPECT_EQ(programDataFolder, (tempDir / "local").string() + "/Quelm/Vaultra/Data/");
  EXPECT_TRUE(programDataFolderCreated);
  EXPECT_TRUE(fs::is_directory(programDataFolder));
  // An unset variable is removed again rather than set to an empty text, so later tests find the
  // environment as it was.
  if (xdgData)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

// A null store is accepted and answered with the fixed class 4.
TEST_F(MandantUnitTest, StartItemClassWithoutStore) { EXPECT_EQ(getStartItemClass(nullptr), 4); }

}  // namespace

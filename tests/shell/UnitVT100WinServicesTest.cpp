/*
 * Exercises the services that reach beyond the main window: starting the program on another data
 * folder, desktop entries, links, table export, file copies, and changes written to the own and
 * other tenant databases. The fixture swaps the real program starter for a recording one and
 * points the program settings at a temporary folder, so a test reads in started what would have
 * been run. Notices are read from hooks and window effects from window. Stored data is read
 * through a further TMiniDB opened on the folder, which shows what was saved rather than what is
 * held in memory. Several tests change globals or install a fault plan, and these must be put back
 * before later steps rely on normal behaviour.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "base/DateUnit.h"
#include "base/ParamsUnit.h"
#include "base/SettingsUnit.h"
#include "base/TableUnit.h"
#include "data/MandantUnit.h"
#include "platform/Files.h"
#include "platform/Shortcuts.h"
#include "shell/UnitVT100Win.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/InputLock.h"

namespace fs = std::filesystem;

namespace {

// recordStart is a free function with no test object to write to, so what it receives lands in
// this one shared instance. Setting succeed to false makes the next start report failure.
struct TStartedProgram {
  std::string exe;
  std::vector<std::string> args;
  int calls = 0;
  bool succeed = true;
} started;

// Runs nothing. The last two parameters have to be there for the starter's signature but are
// dropped, so tests can check the program and its arguments alone.
bool recordStart(const std::string &exe, const std::vector<std::string> &args, const std::string &, bool) {
  started.exe = exe;
  started.args = args;
  ++started.calls;
  return started.succeed;
}

}  // namespace

class ShellServicesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    addBlocks({
        {"// ID=74", "DE=Fehler beim Export", "EN=Export error"},
        {"// ID=97", "DE=KEINE DOKUMENTE", "EN=NO DOCUMENTS"},
        {"// ID=114", "DE=Z1", "EN=L1"},
    });
    // started outlives the fixture object, so a succeed = false or old arguments from an earlier
    // test would carry over without this.
    started = TStartedProgram();
    previousStarter_ = setProgramStarter(recordStart);
    // The slash at the end is needed: the tests and the settings below append file names to this
    // text directly.
    programFolder_ = tempPath("prog").string() + "/";
    fs::create_directories(programFolder_);
    getPgmSet().programFolder = programFolder_;
    getPgmSet().systemFolder = programFolder_;
    getPgmSet().programFile = programFolder_ + "vaultra";
  }
  // The real starter has to come back because the recording one is set globally. The parameters
  // are emptied so that a wait switch set by one test does not reach the next.
  void TearDown() override {
    setProgramStarter(previousStarter_);
    getPgmParams().setItems({});
    ShellTest::TearDown();
  }

  std::string programFolder_;

 private:
  TProgramStarter previousStarter_ = nullptr;
};

TEST_F(ShellServicesTest, RestartPassesTheFolderUnchangedAsOneArgument) {
  struct Case {
    std::string folder;
    std::string stored;  // "DataPath" in the program's settings
  } cases[] = {
      {"/srv/Daten mit \"Anführung\"/-minus/", "/srv/Daten mit \"Anführung\"/-minus/"},
      {"-/x", "-/x"},
  };
  for (const Case &c : cases) {
    // Both resets matter from the second case on: the first start left its arguments in started
    // and set terminated, which would let the checks pass without a new start.
    started = TStartedProgram();
    window.terminated = false;
    EXPECT_TRUE(startOtherDatabaseProcess(c.folder));
    EXPECT_EQ(started.exe, programFolder_ + "vaultra");
    // The folder is one list element, with its quotes and spaces unescaped. For "-/x" the element
    // is "DataPath=-/x", so the leading minus never stands at the start of an argument.
    EXPECT_EQ(started.args, (std::vector<std::string>{"wait:2", "multistart", "DataPath=" + c.folder}));
    std::string stored;
    getIniStore(false)->lines.getValue(stored, "DataPath");
    EXPECT_EQ(stored, c.stored);
    EXPECT_TRUE(window.terminated);
  }

  // A folder inside the program folder is stored relative, passed whole; the
  // start loader beside the program is preferred.
  const std::string loader = programFolder_ + "vaultra-start";
  // The loader is created after the loop on purpose: the cases above had to find none and start
  // the program file itself.
  writeFileBytes(loader, "#!/bin/sh\n");
  ::chmod(loader.c_str(), 0755);
  EXPECT_TRUE(startOtherDatabaseProcess(programFolder_ + "Daten2/"));
  EXPECT_EQ(started.exe, loader);
  EXPECT_EQ(started.args.back(), "DataPath=" + programFolder_ + "Daten2/");
  std::string stored;
  getIniStore(false)->lines.getValue(stored, "DataPath");
  EXPECT_EQ(stored, "Daten2/");

  // A start that fails does not end this program.
  started.succeed = false;
  // The successful start before this set the flag, so it must be cleared for the check below to
  // mean anything.
  window.terminated = false;
  EXPECT_FALSE(startOtherDatabaseProcess("/srv/x/"));
  EXPECT_FALSE(window.terminated);
  EXPECT_TRUE(hooks.saw(getVT100WinPhraseText(16)));
}

TEST_F(ShellServicesTest, ShortcutIsADesktopEntry) {
  const std::string folder = tempPath("autostart").string();
  // The arguments go in as one text and are split at blanks outside quotes, so DeadlineCheck "x y"
  // becomes two arguments. The .lnk ending is exchanged for .desktop.
  ASSERT_TRUE(createShortcut(programFolder_ + "vaultra", std::string("DeadlineCheck \"x y\""), folder, "Fristen.lnk"));
  TDesktopEntry entry;
  // Reading the entry back through the parser checks what it means, whatever quoting was used to
  // write it.
  ASSERT_TRUE(parseDesktopEntry(readFileBytes(folder + "/Fristen.desktop"), entry));
  EXPECT_EQ(entry.program, programFolder_ + "vaultra");
  EXPECT_EQ(entry.arguments, (std::vector<std::string>{"DeadlineCheck", "x y"}));
}

TEST_F(ShellServicesTest, OnlyWebAndMailLinksReachTheDesktop) {
  struct Case {
    const char *url;
    bool allowed;
  } cases[] = {
      {"https://www.quelm.de/vaultra/", true}, {"HTTP://example.org", true}, {"mailto:support@quelm.de", true},
      {"file:///etc/passwd", false},           {"javascript:alert(1)", false}, {"--help", false},
      {"/usr/bin/xterm", false},               {"http://", false},           {"http://a\nb", false},
  };
  webLinksEnabled = true;
  for (const Case &c : cases) {
    window.opened.clear();
    hooks.entries.clear();
    EXPECT_EQ(isAllowedLink(c.url), c.allowed) << c.url;
    openWebLink(c.url);
    EXPECT_EQ(window.opened.size(), c.allowed ? 1u : 0u) << c.url;
    EXPECT_EQ(hooks.entries.size(), c.allowed ? 0u : 1u) << c.url;
  }
  // With links switched off even an allowed address is not opened; the user gets it as text in the
  // notice instead.
  webLinksEnabled = false;
  window.opened.clear();
  openWebLink("https://www.quelm.de/");
  EXPECT_TRUE(window.opened.empty());
  EXPECT_TRUE(hooks.saw(getVT100WinPhraseText(7) + "\r\rhttps://www.quelm.de/"));
}

TEST_F(ShellServicesTest, ExportNeedsRightElevenAndLeavesNoWaitPanel) {
  TTable table;
  table.setCellTextAt(0, 0, "Name");
  table.setCellTextAt(0, 1, "Haus");
  int panel = 0;
  // The address of a local int serves as a window handle that is not null.
  TWindowHandle handle = &panel;

  userAuth->values[rightPrintAndExport] = rightNo;
  window.exportAnswer = tempPath("t.csv").string();
  exportTableToFile(&table, 0, 0, handle);
  EXPECT_FALSE(fs::exists(tempPath("t.csv")));
  EXPECT_EQ(hooks.entries.size(), 1u);  // the right's own refusal
  userAuth->values[rightPrintAndExport] = rightYes;

  // The folder "missing" was never created, so writing fails. The wait display must be ended on
  // this path too, which waitsOn being 0 shows.
  window.exportAnswer = tempPath("missing/t.xlsx").string();
  hooks.entries.clear();
  exportTableToFile(&table, 0, 0, handle);
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{"Fehler beim Export"});
  EXPECT_EQ(window.waitsOn, 0);

  window.exportAnswer = tempPath("t.csv").string();
  exportTableToFile(&table, 0, 0, handle);
  EXPECT_TRUE(fs::exists(tempPath("t.csv")));
  EXPECT_EQ(window.explored.back(), tempPath("t.csv").string());
  EXPECT_EQ(window.waitsOn, 0);

  // setDateOrderFromFormat changes the date globals, so they are saved here and put back as soon
  // as the name is built.
  const char order = dateOrder, separator = dateSeparator;
  const std::string display = dateDisplayFormat;
  const TPackedDateFormatter formatter = formatPackedDate;
  // With slashes in the date format, a date taken over as displayed would put folder separators
  // into the file name.
  setDateOrderFromFormat("MM/dd/yyyy");
  const std::string name = defaultExportFileName();
  dateOrder = order;
  dateSeparator = separator;
  dateDisplayFormat = display;
  formatPackedDate = formatter;
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  // 5 is the length of ".xlsx". A name shorter than that would make substr throw instead of
  // failing the comparison.
  EXPECT_EQ(name.substr(name.size() - 5), ".xlsx");
}

TEST_F(ShellServicesTest, DocumentsOfAPersonAndSafeCopies) {
  const int64_t person = make(5, {{"n", "Maier"}});
  // A person without documents gives an empty result and one notice, and no panel may stay open
  // afterwards. Id 0 gives an empty result as well.
  EXPECT_EQ(collectPersonDocuments(person), "");
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{"KEINE DOKUMENTE"});
  EXPECT_EQ(window.panels, 0);
  EXPECT_EQ(collectPersonDocuments(0), "");

  // "../../etc" comes out as if each slash became an underscore, giving ".._.._etc", and the
  // leading dots were then dropped, giving "_.._etc". A line break also turns into an underscore.
  struct Case {
    const char *name, *safe;
  } cases[] = {{"Dokumente Maier", "Dokumente Maier"}, {"../../etc", "_.._etc"}, {".hidden", "hidden"},
               {"a\nb", "a_b"}};
  for (const Case &c : cases) EXPECT_EQ(safeFolderName(c.name), c.safe) << c.name;
  EXPECT_LE(safeFolderName(std::string(500, 'x')).size(), 120u);

  const fs::path target = tempPath("target");
  fs::create_directories(target);
  writeFileBytes(tempPath("a.pdf"), "A");
  writeFileBytes(tempPath("b.pdf"), "B");
  writeFileBytes(tempPath("c.pdf"), "C");
  writeFileBytes(target / "b.pdf", "old");                      // never overwritten
  writeFileBytes(tempPath("victim"), "precious");
  fs::create_symlink(tempPath("victim"), target / "c.pdf");     // never followed
  // The count of 3 covers a, b and c, although the names of b and c are already taken in the
  // target; none.pdf does not exist and is not counted.
  EXPECT_EQ(copyFilesToFolder({tempPath("a.pdf").string(), tempPath("b.pdf").string(), tempPath("c.pdf").string(),
                               tempPath("none.pdf").string()},
                              target.string()),
            3);
  EXPECT_EQ(readFileBytes(target / "a.pdf"), "A");
  EXPECT_EQ(readFileBytes(target / "b.pdf"), "old");
  // Reads the file the link points to, since a copy written through the link would have changed it
  // there.
  EXPECT_EQ(readFileBytes(tempPath("victim")), "precious");
}

TEST_F(ShellServicesTest, UserIsCopiedIntoEveryOtherTenantDatabase) {
  const int64_t user = make(1, {{"n", "Berta"}, {"nice", "Berta B."}});
  // Two tenant databases, one folder that is no database at all.
  const std::string second = tempPath("second").string() + "/", third = tempPath("third").string() + "/";
  {
    // The inner block ends both store objects before the copy opens the same databases itself.
    TMiniDB store;
    ASSERT_TRUE(store.openDatabase(second, "Data", "Vaultra"));
    store.newNamedRecord(2, "Haus", "");
    store.flushCacheAndSaveDB();
    TMiniDB named;
    ASSERT_TRUE(named.openDatabase(third, "Data-Nord", "Vaultra"));
    named.newNamedRecord(2, "Halle", "");
    named.flushCacheAndSaveDB();
  }
  const TMandantInfosArray saved = tenants;
  TMandantInfoRec heading, current, t2, t3, broken;
  current.dataFolder = dataFolder;
  current.title = "Hier";
  t2.dataFolder = second;
  t2.title = "Zweite";
  // A tenant with a name has its database under "Data-" plus that name, here "Data-Nord"; t2 has
  // no name and uses plain "Data".
  t3.name = "Nord";
  t3.dataFolder = third;
  t3.title = "Nord";
  broken.dataFolder = tempPath("gone").string() + "/";
  broken.title = "Kaputt";
  tenants = {heading, current, t2, t3, broken};
  // The pointer leads into tenants, so it is set after the list is assigned and cleared before the
  // old list goes back; otherwise it could point at an element that is gone.
  currentTenant = &tenants[1];

  copyUserToTenantDatabases(user);
  currentTenant = nullptr;
  tenants = saved;

  EXPECT_FALSE(fs::exists(tempPath("gone")));  // no database made where there was none
  EXPECT_EQ(window.panels, 0);
  ASSERT_EQ(hooks.texts().size(), 1u);
  // Of the five entries the heading and the current tenant are passed over without a word, two
  // receive the user, hence "2", and the one with no folder is listed by its title.
  EXPECT_EQ(hooks.texts()[0], getVT100WinPhraseArg(10, "2") + "\r\r" + getVT100WinPhraseText(11) + "\rKaputt");
  std::string guid;
  // The identifier is read from the own database after the copy and must find the user in both
  // others, so all three share it.
  DB->getValue(guid, user, "GUID");
  ASSERT_FALSE(guid.empty());
  for (auto [folder, name] : {std::pair{second, "Data"}, {third, "Data-Nord"}}) {
    TMiniDB store;
    ASSERT_TRUE(store.openDatabase(folder, name, "Vaultra"));
    const int64_t copy = store.findByGUID(guid, 1);
    ASSERT_NE(copy, 0) << folder;
    std::string nice;
    store.getValue(nice, copy, "nice");
    EXPECT_EQ(nice, "Berta B.");
  }

  // Without right 4 nothing is copied.
  hooks.entries.clear();
  userAuth->values[rightManageUsers] = rightNo;
  copyUserToTenantDatabases(user);
  EXPECT_EQ(hooks.entries.size(), 1u);
  EXPECT_FALSE(hooks.saw(getVT100WinPhraseText(11)));
}

// The user's new identifier could not be saved: no other tenant gets a copy
// under an identifier its own database may never keep (the next copy would
// make another and a second user there), and the user is free again once a
// later save wrote it.
TEST_F(ShellServicesTest, AUserWhoseIdentifierWasNotSavedIsNotCopied) {
  const int64_t user = make(1, {{"n", "Berta"}});
  const std::string second = tempPath("second").string() + "/";
  {
    TMiniDB store;
    ASSERT_TRUE(store.openDatabase(second, "Data", "Vaultra"));
    store.newNamedRecord(2, "Haus", "");
    store.flushCacheAndSaveDB();
  }
  const TMandantInfosArray saved = tenants;
  TMandantInfoRec heading, current, t2;
  current.dataFolder = dataFolder;
  t2.dataFolder = second;
  t2.title = "Zweite";
  tenants = {heading, current, t2};
  currentTenant = &tenants[1];
  TFsFaultPlan plan;
  // Counting rename steps, the first one passes and the second fails, which is the first to
  // replace something other than the lock file.
  plan.failAt = 2;  // the first file replaced is the record-lock file
  plan.steps = fsStepRename;
  // The plan is a local object registered by address, so it must be taken out before the function
  // ends, and before the later opens and saves, which have to succeed.
  fsSetFaultPlan(&plan);
  copyUserToTenantDatabases(user);
  fsSetFaultPlan(nullptr);
  currentTenant = nullptr;
  tenants = saved;
  // Proves that the fault struck; without it the checks below would describe an ordinary copy.
  ASSERT_EQ(plan.hits, 1);
  {
    TMiniDB store;
    ASSERT_TRUE(store.openDatabase(second, "Data", "Vaultra"));
    EXPECT_EQ(store.countActiveOfClass(1), 0) << "copied under an identifier that was not saved";
  }
  // This is the later save that writes the identifier and should release the user.
  DB->flushCacheAndSaveDB();
  ASSERT_FALSE(DB->hasUnsavedChanges());
  bool freed = false;
  // An ASSERT inside the lambda leaves just the lambda, so freed starts as false and is judged
  // outside, where an early exit counts as not freed.
  asOtherWorkstation(env, [&] {
    TMiniDB other;
    ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
    int32_t token = 0;
    ASSERT_TRUE(other.lockDatabaseFile(nullptr, token));
    // Reloading under the file lock makes the record lock attempt work on the current saved state.
    other.reloadDB();
    freed = other.lockRecordForEdit(user, false, token, false);
    if (freed) {
      other.saveAndUnlockRecord(user);
      other.unlockDatabaseFile(token);
    }
    other.closeDatabase();
  });
  EXPECT_TRUE(freed) << "the user stayed locked after the identifier was saved";
}

TEST_F(ShellServicesTest, DepartmentRenameNeedsRightZeroAndChangesExactMatchesOnly) {
  // "Einkauf 2" begins with the old name, so a match on part of the text would wrongly change b.
  const int64_t a = make(5, {{"n", "A"}, {"Abt", "Einkauf"}}), b = make(5, {{"n", "B"}, {"Abt", "Einkauf 2"}});
  const int64_t c = make(5, {{"n", "C"}, {"Abt", "Einkauf"}});
  DB->deactivateRecord(c);
  userAuth->values[rightChangePersons] = rightNo;
  EXPECT_FALSE(renameDepartmentInAllPersons("Einkauf", "Beschaffung"));
  userAuth->values[rightChangePersons] = rightYes;
  pages->doors.state = 1;  // an open input stops it
  EXPECT_FALSE(renameDepartmentInAllPersons("Einkauf", "Beschaffung"));
  pages->doors.state = 0;
  EXPECT_TRUE(renameDepartmentInAllPersons("Einkauf", "Beschaffung"));
  // Opened afresh from the folder, so the values read are the saved ones and not those in DB's
  // memory.
  TMiniDB second;
  ASSERT_TRUE(second.openDatabase(dataFolder, "Data", "Vaultra"));
  std::string value;
  second.getValue(value, a, "Abt");
  EXPECT_EQ(value, "Beschaffung");
  second.getValue(value, b, "Abt");
  EXPECT_EQ(value, "Einkauf 2");
  second.getValue(value, c, "Abt");
  EXPECT_EQ(value, "Einkauf");  // inactive persons keep theirs
}

// The rename's save fails: the persons stay locked until a later save writes
// it, so no other workstation changes one meanwhile and loses that change
// to this workstation's next save.
TEST_F(ShellServicesTest, ADepartmentRenameWhoseSaveFailedKeepsThePersonsUntilSaved) {
  const int64_t a = make(5, {{"n", "A"}, {"Abt", "Einkauf"}});
  TFsFaultPlan plan;
  // Here the first rename step already fails, unlike the user copy above, where the first one has
  // to pass.
  plan.failAt = 1;
  plan.steps = fsStepRename;
  fsSetFaultPlan(&plan);
  renameDepartmentInAllPersons("Einkauf", "Beschaffung");
  fsSetFaultPlan(nullptr);
  ASSERT_EQ(plan.hits, 1);
  // The precondition of the whole test: the rename exists in memory but has not reached the file.
  ASSERT_TRUE(DB->hasUnsavedChanges());
  TMiniDB other;
  bool early = false, later = false;
  // Tries to change the same person as another workstation and tells whether it succeeded. It runs
  // once before and once after the save, on the one database object opened below.
  const auto otherChanges = [&] {
    bool taken = false;
    asOtherWorkstation(env, [&] { taken = changeFieldAsInput(other, a, "Abt", "Vertrieb"); });
    return taken;
  };
  asOtherWorkstation(env, [&] { ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra")); });
  early = otherChanges();
  EXPECT_FALSE(early) << "a person was free while the rename of it was not saved";
  DB->flushCacheAndSaveDB();
  ASSERT_FALSE(DB->hasUnsavedChanges());
  {
    TMiniDB reread;
    ASSERT_TRUE(reread.openDatabase(dataFolder, "Data", "Vaultra"));
    std::string value;
    reread.getValue(value, a, "Abt");
    // If the early change did get in, its "Vertrieb" must not have been overwritten, so the
    // expected value follows from early and the check stays useful even after the one above
    // failed.
    EXPECT_EQ(value, early ? "Vertrieb" : "Beschaffung") << "a change told as saved was written over";
  }
  later = otherChanges();
  EXPECT_TRUE(later) << "still locked after the rename was saved";
  asOtherWorkstation(env, [&] { other.closeDatabase(); });
}

TEST_F(ShellServicesTest, FilesAndTheStartUpWait) {
  fs::create_directories(programFolder_ + "System/Languages/de/Help/transfer");
  writeFileBytes(programFolder_ + "System/Fields.csv", "x");
  // The second argument asks for an existing file: with true a missing one gives an empty text,
  // with false its path is returned anyway.
  EXPECT_EQ(getSystemFilePath("Fields.csv", true, false), programFolder_ + "System/Fields.csv");
  EXPECT_EQ(getSystemFilePath("None.csv", true, false), "");
  EXPECT_EQ(getSystemFilePath("None.csv", false, false), programFolder_ + "System/None.csv");
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(getHelpFolder(), programFolder_ + "System/Languages/de/Help/");
  // An empty name gives no path, and neither does index.html, since the help folder was created
  // without that file.
  EXPECT_EQ(getHelpFilePath("", false), "");
  EXPECT_EQ(getHelpFilePath("index.html", true), "");
  // Compares from the first bar on, because the caption in front of it is phrase text.
  EXPECT_EQ(databaseFileFilter(true).substr(databaseFileFilter(true).find('|')), "|Data*.qda;Data*.qdaX");
  // The first argument extends the pattern for all pictures, the second is appended as a separate
  // entry at the end.
  EXPECT_EQ(makePictureFileFilter(";*.x", "|X|*.x"),
            UnitVT100::phraseText(95) + "|*.jp*;*.bmp;*.gif;*.png;*.tif*;*.x|JPEG|*.jp*|BMP|*.bmp|GIF|*.gif|PNG|*.png|"
                                        "TIFF|*.tif*|X|*.x");

  // Text that is no number, zero and a negative number all mean no wait, so messages are not
  // processed even once.
  for (const char *param : {"wait:x", "wait:0", "wait:-3"}) {
    getPgmParams().setItems({param});
    hooks.processMessagesCalls = 0;
    waitBySwitch();
    EXPECT_EQ(hooks.processMessagesCalls, 0) << param;
  }
  getPgmParams().setItems({"wait:25"});
  // Set before the call, so the 25 is not waited out and at most one round of messages is
  // processed.
  applicationTerminating = true;  // a wait ends when the program is told to end
  waitBySwitch();
  applicationTerminating = false;
  EXPECT_LE(hooks.processMessagesCalls, 1);
}

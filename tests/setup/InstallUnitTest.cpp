/*
 * Runs the installer and uninstaller against a temporary home folder and checks files, registry
 * keys, menu entries and the install log they leave behind. Setup sections are built in memory and
 * reach the installer through a replaced extractor, while a replaced program starter records
 * starts instead of launching anything. The fixture swaps environment variables, install places,
 * clock and both hooks before each test and puts back what is shared by the process afterwards.
 * Most scenarios build an order, pass it through the begin and finish steps, then compare whole
 * folder trees or log text.
 */
#include "setup/InstallUnit.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Base64Unit.h"
#include "base/CacheUnit.h"
#include "base/CommandStrUnit.h"
#include "base/PgmSetUnit.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/RtlDate.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "tests/setup/SetupTestSupport.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TFiles = std::vector<std::pair<std::string, std::string>>;

// The sections of a setup as the builder writes them.
std::string setupSections(const TFiles &pgm, const TFiles &misc, const TFiles &de, const TFiles &en) {
  // The four file sections hold fileList streams and pass true as the third argument, while the
  // mark and the version are plain text and pass false. The file order inside the sections matters
  // to the tests, because the install log is later compared line by line in the same order.
  TGrowingMem mem(10000);
  appendSection(kSectionBeginningMark, "", false, &mem);
  appendSection(kSectionPgmVersion, "2026-05", false, &mem);
  appendSection(kSectionPgmFiles, fileList(pgm), true, &mem);
  appendSection(kSectionMiscSysFiles, fileList(misc), true, &mem);
  appendSection(kSectionLngFilesDE, fileList(de), true, &mem);
  appendSection(kSectionLngFilesEN, fileList(en), true, &mem);
  return mem.getString();
}

// Gives sections already marked as read, with the area set directly, so no setup file has to exist
// on disk. A test can pass a shortened area, or an empty one, to get a damaged setup.
TFileSections sectionsOf(const std::string &area) {
  TFileSections sections;
  sections.fileName = "setup";
  sections.state = TFileSections::fsRead;
  sections.sectionArea = area;
  return sections;
}

// The program files, kept apart from the other lists because an extraction can leave them out, as
// the start-up one does.
const TFiles kPgm = {{"ReadMe.txt", "read me"}, {"vaultra", "ELF main"}, {"vaultra-start", "ELF loader"}};
// Stored names separate folders with backslashes. Extraction turns them into real folders, so
// "System\Fields.csv" is expected as System/Fields.csv below the target.
const TFiles kMisc = {{"System\\Languages\\Vaultra.lng", "lng"}, {"System\\Fields.csv", "f"},
                      {"System\\Vaultra.png", "png"}};
const TFiles kDe = {{"System\\Languages\\de\\Templates\\a.html", "de"}};
const TFiles kEn = {{"System\\Languages\\en\\Templates\\a.html", "en"}};

// The sections every install in these tests extracts from.
TFileSections *testSections = nullptr;
// Has the signature the extractor hook needs, which leaves no room for the sections, so they come
// from the global pointer. SetUp points it at the fixture's sections, and a test may redirect it
// to play another setup version.
void extractFromTestSections(TResultRec &result, TInstall *installer, bool withProgramFiles, bool save) {
  extractAllVTInstallFiles(result, installer, withProgramFiles, save, testSections);
}

// One entry per start, the program first and its arguments after it. The list outlives a single
// test, which is why SetUp clears it.
std::vector<std::vector<std::string>> startedPrograms;
// Returning true makes the installer believe the start worked, although no process is created. The
// last two parameters are not recorded.
bool recordStart(const std::string &exe, const std::vector<std::string> &args, const std::string &, bool) {
  std::vector<std::string> line = {exe};
  line.insert(line.end(), args.begin(), args.end());
  startedPrograms.push_back(line);
  return true;
}

// Uses lstat, so a link as the last path component reports its own mode and not that of its
// target. The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
// If lstat fails the zeroed struct gives 0, which matches none of the modes the tests expect.
unsigned modeOf(const fs::path &path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Gives each test a home folder of its own and replaces what would otherwise touch the real
// system. Tests change asRoot, testSections or env.localNow after SetUp to choose a situation,
// then call install() or the single steps directly.
class InstallTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    // The old values are copied into strings at once, because the setenv calls below may
    // invalidate the pointers getenv returned.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char *old = std::getenv(name);
      oldEnv[name] = old ? old : "";
    }
    // Desktop exists before any install, so it is no folder the installer made: it is absent from
    // the log's Dir lines and must still be there after an uninstall.
    fs::create_directories(tempPath("home/Desktop"));
    setenv("HOME", tempPath("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tempPath("home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", tempPath("home/.local/share").c_str(), 1);
    // The copy has to be taken before the overrides below, since installPlaces() gives access to
    // the shared object itself.
    places = installPlaces();
    // The lambda reads asRoot at each call, so a test can become root halfway through. It also
    // holds the fixture's address, so TearDown must replace it before the fixture is destroyed.
    installPlaces().isRoot = [this] { return asRoot; };
    installPlaces().allUsersProgramsFolder = tempPath("opt").string();
    installPlaces().allUsersMenuFolder = tempPath("usr/local/share/applications").string();
    sections = sectionsOf(setupSections(kPgm, kMisc, kDe, kEn));
    // The pointer refers to a fixture member and is valid just as long as this test object, hence
    // the reset to null in TearDown.
    testSections = &sections;
    previousExtractor = installFilesExtractor;
    installFilesExtractor = extractFromTestSections;
    previousStarter = setProgramStarter(recordStart);
    startedPrograms.clear();
    // A fixed clock makes the names derived from it predictable: this moment yields the uninstall
    // key "Vaultra 2026-05-14 09.30.00" and the InstallDate "20260514".
    env.localNow = encodeDateTime(2026, 5, 14, 9, 30, 0, 0);
    getInstallAppInfo(options);
  }
  // The hooks and places are process-wide, so they go back before the fixture's members disappear.
  // Otherwise the next test would save this test's replacements as the previous state.
  void TearDown() override {
    setProgramStarter(previousStarter);
    installFilesExtractor = previousExtractor;
    testSections = nullptr;
    installPlaces() = places;
    for (const auto &[name, value] : oldEnv) setenv(name.c_str(), value.c_str(), 1);
    VaultraTest::TearDown();
  }

  // Switches on everything but allUsers, which a test sets itself. The slash is appended here, so
  // callers holding a folder that already ends in one pass its parent_path(): for "/a/b/" that is
  // "/a/b", and the order gets "/a/b/" again.
  TInstallOrderRec orderFor(const fs::path &folder) {
    TInstallOrderRec order;
    order.desktopIcon = order.startMenuEntry = order.uninstallEntry = order.startProgram = true;
    order.DestPath8 = folder.string() + "/";
    return order;
  }
  // Mirrors the two stages of an install. The second stage is skipped as soon as the first reports
  // a code above rOk, so a refused order gets no entries, log or program start.
  void install(TInstallOrderRec &order, TResultRec &result) {
    TInstall installer(&options, &order);
    doInstall_Begin(&installer, result, true);
    if (result.code <= rOk) doInstall_Finish(&installer, result, true);
  }
  // Every file and folder below a folder, relative, folders with a "/".
  static std::vector<std::string> tree(const fs::path &root) {
    // A missing root gives an empty list, the same as an empty folder. Links to folders get no
    // slash and are not entered, because the iterator does not follow them by default.
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
      out.push_back(it->path().lexically_relative(root).string() + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    // Directory iteration has no defined order, so the comparisons with fixed lists need the sort.
    std::sort(out.begin(), out.end());
    return out;
  }

  // What the replaced isRoot answers; the test process itself keeps its real rights.
  bool asRoot = false;
  // The install places as they were before SetUp changed them.
  TInstallPlaces places;
  TFileSections sections;
  TInstallFilesExtractor previousExtractor = nullptr;
  TProgramStarter previousStarter = nullptr;
  TInstallOptions options;
  std::map<std::string, std::string> oldEnv;
};

}  // namespace

// Each refused name is stored behind a harmless one, so the test shows that extraction stops at
// the bad entry with rInvalidPath while the file before it stays written and recorded.
TEST_F(InstallTest, StoredPathsThatLeaveTheTargetAreRefusedAndNothingOutsideIsWritten) {
  const fs::path target = tempPath("target"), outside = tempPath("outside");
  fs::create_directories(target);
  fs::create_directories(outside);
  // With this link "out/x" contains no ".." and looks like a path below the target, yet it would
  // land in the outside folder. Checking the text of the name alone would not catch it.
  fs::create_directory_symlink(outside, target / "out");
  // The string with the control character is put together from two parts because "\x01b" in one
  // literal would be read as a single hex escape.
  const std::string unsafe[] = {"../x", "/etc/x", "C:\\x", "a/../b", std::string("a\x01") + "b", "out/x",
                                "System\\..\\..\\x"};
  for (const std::string &name : unsafe) {
    SCOPED_TRACE(name);
    TInstallOrderRec order = orderFor(target);
    // A new installer per name keeps the recorded files of one round out of the next, so exactly
    // ok.txt is expected each time.
    TInstall installer(&options, &order);
    TResultRec result;
    saveFilesFromCommandStr(result, fileList({{"ok.txt", "ok"}, {name, "evil"}}), order.DestPath8, &installer);
    EXPECT_EQ(result.code, rInvalidPath);
    EXPECT_EQ(installer.files, std::vector<std::string>{(target / "ok.txt").string()});
  }
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(tree(tempDir / "home"), (std::vector<std::string>{"Desktop/"}));
  // This is where "../x" would end up, one level above the target.
  EXPECT_FALSE(fs::exists(tempPath("x")));
}

// Folders are recorded parent first, including "new/" above the target, since it had to be created
// too. The log later lists folders in the reverse order, so children can be removed before their
// parents.
TEST_F(InstallTest, SaveFileRecordsCreatedFoldersInOrderAndEachFileOnce) {
  const fs::path target = tempPath("new/target");
  TInstallOrderRec order = orderFor(target);
  TInstall installer(&options, &order);
  TResultRec result;
  installer.saveFile(result, (target / "a/b/c/x.txt").string(), "1");
  ASSERT_EQ(result.code, rOk);
  // The second save replaces the content but must not add a second entry for the file or its
  // folders.
  installer.saveFile(result, (target / "a/b/c/x.txt").string(), "2");
  installer.saveFile(result, (target / "vaultra").string(), "elf");
  EXPECT_EQ(installer.folders,
            (std::vector<std::string>{tempPath("new/").string(), (target.string() + "/"), (target / "a/").string(),
                                      (target / "a/b/").string(), (target / "a/b/c/").string()}));
  EXPECT_EQ(installer.files,
            (std::vector<std::string>{(target / "a/b/c/x.txt").string(), (target / "vaultra").string()}));
  EXPECT_EQ(readFileBytes(target / "a/b/c/x.txt"), "2");
  // The program file must come out executable, while ordinary files get no execute bit.
  EXPECT_EQ(modeOf(target / "vaultra"), 0755u);
  EXPECT_EQ(modeOf(target / "a/b/c/x.txt"), 0644u);
  EXPECT_EQ(modeOf(target / "a/b"), 0755u);

  // The installer is still bound to the target from above, so even a direct call with an absolute
  // path elsewhere is refused before the file is created.
  installer.saveFile(result, tempPath("elsewhere.txt").string(), "x");
  EXPECT_EQ(result.code, rInvalidPath);
  EXPECT_EQ(result.where, "TInstall.saveFile()");
  EXPECT_FALSE(fs::exists(tempPath("elsewhere.txt")));
}

// Names and data must alternate, beginning with a name. Data without a name before it gives
// rNoFilename, and a second name where data should follow gives rDifferentID. The second call
// reuses the result, so its code must replace the earlier one.
TEST_F(InstallTest, FileListsOutOfOrderAreRefused) {
  TInstallOrderRec order = orderFor(tempPath("t"));
  TInstall installer(&options, &order);
  TResultRec result;
  TCommandStr stream;
  stream.addRec(kFileListGroup, kFileListDataId, 0, std::string("data"));
  saveFilesFromCommandStr(result, stream.buffer, order.DestPath8, &installer);
  EXPECT_EQ(result.code, rNoFilename);
  TCommandStr twoNames;
  twoNames.addRec(kFileListGroup, kFileListNameId, 0, std::string("a"));
  twoNames.addRec(kFileListGroup, kFileListNameId, 0, std::string("b"));
  saveFilesFromCommandStr(result, twoNames.buffer, order.DestPath8, &installer);
  EXPECT_EQ(result.code, rDifferentID);
}

// A file list that breaks off has lost its last files: writing what is there
// is no success.
TEST_F(InstallTest, AFileListThatBreaksOffIsAnError) {
  TInstallOrderRec order = orderFor(tempPath("t"));
  const std::string list = fileList({{"a.txt", "first"}, {"b.txt", std::string(100, 'b')}});
  TCommandStr nameOnly;
  nameOnly.setText(list);
  TCommandRec rec;
  for (int i = 0; i < 3; ++i) nameOnly.readRec(rec);  // a's name and data, b's name
  // rec.data points into nameOnly's buffer, so the difference is the offset of the second name,
  // and adding its length gives the position right behind it. The buffer must stay unchanged until
  // this is computed.
  const size_t afterName = static_cast<size_t>(rec.data - nameOnly.buffer.data()) + static_cast<size_t>(rec.length);
  // The first cut breaks a record in the middle. The second ends exactly at a record boundary, so
  // each record there is complete and just the missing data for b.txt shows the loss.
  for (const auto &[what, cut] : std::vector<std::pair<const char *, std::string>>{
           {"inside the last file's data", list.substr(0, list.size() - 10)},
           {"after the last file's name", list.substr(0, afterName)}}) {
    SCOPED_TRACE(what);
    TInstall installer(&options, &order);
    TResultRec result;
    saveFilesFromCommandStr(result, cut, order.DestPath8, &installer);
    EXPECT_GE(result.code, rErr);
    // Files completed before the break stay on disk; the error code alone tells the caller that
    // the set is incomplete.
    EXPECT_EQ(readFileBytes(tempPath("t/a.txt")), "first");
    EXPECT_FALSE(fs::exists(tempPath("t/b.txt")));
  }
  // The uncut list passes with the same order, which shows that the errors above come from the
  // cuts.
  TInstall installer(&options, &order);
  TResultRec result;
  saveFilesFromCommandStr(result, list, order.DestPath8, &installer);
  EXPECT_EQ(result.code, rOk) << "the whole list";
}

TEST_F(InstallTest, ExtractionWritesEverySectionFolderIdAndAnEmptyIniOnlyWhenMissing) {
  const fs::path target = tempPath("t");
  TInstallOrderRec order = orderFor(target);
  TInstall installer(&options, &order);
  TResultRec result;
  // The fourth argument is false here, so the sections are gone through and checked without
  // creating even the target folder.
  extractAllVTInstallFiles(result, &installer, true, false, &sections);
  EXPECT_EQ(result.code, rOk);
  EXPECT_FALSE(fs::exists(target));  // without save nothing is written

  extractAllVTInstallFiles(result, &installer, true, true, &sections);
  ASSERT_EQ(result.code, rOk) << getResultMessage(result);
  EXPECT_EQ(readFileBytes(target / "vaultra-start"), "ELF loader");
  EXPECT_EQ(readFileBytes(target / "System/Languages/de/Templates/a.html"), "de");
  EXPECT_EQ(readFileBytes(target / "Vaultra.ini"), "");
  const std::string id = readFileBytes(target / "System/FolderId.ini");
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // file begins with these lines.
  EXPECT_EQ(id.rfind("Folder.Id=Quelm.Vaultra.System\r\nApp.Id=Quelm.Vaultra\r\nApp.Version=", 0), 0u);
  EXPECT_NE(id.find("\r\nFolder.GUID={"), std::string::npos);

  // The settings file now has content, and a repeated extraction must leave it alone instead of
  // writing the empty one again.
  writeFileBytes(target / "Vaultra.ini", "DataPath=/data");
  extractAllVTInstallFiles(result, &installer, true, true, &sections);
  EXPECT_EQ(readFileBytes(target / "Vaultra.ini"), "DataPath=/data");

  // Keeping the first 200 bytes cuts off the later sections. The check without saving must already
  // notice this, as rNoData.
  TFileSections broken = sectionsOf(setupSections(kPgm, kMisc, kDe, kEn).substr(0, 200));
  extractAllVTInstallFiles(result, &installer, true, false, &broken);
  EXPECT_EQ(result.code, rNoData);
}

// Files of older versions go only where an installation of this program
// lives, and only what its log names: a folder of the person's own keeps
// every file, whatever its name.
TEST_F(InstallTest, OldFilesGoOnlyWhereTheFolderHoldsAnInstallationWhoseLogNamesThem) {
  // None of these paths is in the setup's own lists, so a file still present after the extraction
  // was left there and not freshly written.
  const std::vector<std::string> oldFiles = {"Help/index.html", "Help/2019/a.html", "uninstall.exe",
                                             "System/Vaultra.lng", "UserGuide.pdf"};
  // These share folders with the old files but are missing from the log, so they must survive in
  // all three cases.
  const std::vector<std::string> ownFiles = {"Help/meine-notizen.txt", "Help/2025/bericht.odt", "System/SoCert.xml",
                                             "Anleitung_VAULTRA.pdf"};
  struct Case {
    const char *what;
    bool log;           // the folder holds an install log
    bool logOfFolder;   // written for this folder
    bool oldGo;         // the files the log names are removed
  };
  // In both cases with a log the File lines name the same files below the target. PgmPath alone
  // differs, so it decides whether the log counts for this folder.
  for (const Case &c : {Case{"no installation", false, false, false},
                        Case{"the log of another folder", true, false, false},
                        Case{"an installation of the program", true, true, true}}) {
    SCOPED_TRACE(c.what);
    const fs::path target = tempPath(std::string("t-") + c.what);
    for (const std::string &file : oldFiles) writeFileBytes(target / file, "old");
    for (const std::string &file : ownFiles) writeFileBytes(target / file, "mine");
    if (c.log) {
      const std::string t = target.string() + "/";
      std::string log = "\xEF\xBB\xBF\r\nLogFileType=VaultraSetup\tinstaller logfile\t3.0\r\nPgmPath=" +
                        (c.logOfFolder ? t : tempPath("elsewhere").string() + "/") + "\r\n";
      for (const std::string &file : oldFiles) log += "File=" + t + file + "\r\n";
      // The log names Help/ as well, yet the folder has to stay because unlisted files remain in
      // it. Help/2019/ becomes empty and can go.
      log += "Dir=" + t + "Help/2019/\r\nDir=" + t + "Help/\r\n";
      writeFileBytes(target / "System/install.log", log);
    }
    TInstallOrderRec order = orderFor(target);
    TInstall installer(&options, &order);
    TResultRec result;
    extractAllVTInstallFiles(result, &installer, true, true, &sections);
    ASSERT_EQ(result.code, rOk) << getResultMessage(result);
    for (const std::string &file : oldFiles) EXPECT_EQ(fs::exists(target / file), !c.oldGo) << file;
    for (const std::string &file : ownFiles) EXPECT_EQ(readFileBytes(target / file), "mine") << file;
    EXPECT_EQ(fs::exists(target / "Help/2019"), !c.oldGo);
    EXPECT_TRUE(fs::exists(target / "Help/2025"));
  }
}

// A failed extraction must leave systemFolder as it was; a successful one points it to the newly
// filled folder.
TEST_F(InstallTest, StartUpExtractionFillsAPrivateProgramFolderAndSwitchesTheSystemFolder) {
  const std::string before = getPgmSet().systemFolder;
  TResultRec result;
  TFileSections none = sectionsOf("");
  installVtTEMP(result, &none);
  EXPECT_GT(result.code, rOk);
  EXPECT_EQ(getPgmSet().systemFolder, before);

  installVtTEMP(result, &sections);
  ASSERT_EQ(result.code, rOk) << getResultMessage(result);
  const std::string folder = getPgmSet().systemFolder;
  // systemFolder is shared by the whole process, so it is put back as soon as the new value is
  // copied.
  getPgmSet().systemFolder = before;
  // The folder ends in a slash, so parent_path() merely strips that slash and filename() then
  // gives the last folder's name.
  EXPECT_EQ(fs::path(folder).parent_path().filename(), "Program");
  // Access for the owner alone keeps other users of the machine out of the extracted files.
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(readFileBytes(folder + "System/Languages/Vaultra.lng"), "lng");
  EXPECT_TRUE(fs::exists(folder + "System/FolderId.ini"));
  EXPECT_FALSE(fs::exists(folder + "vaultra"));  // no programs at start-up
}

// Pins the byte layout of an order, because one process writes it and another, started with more
// rights, reads it back.
TEST_F(InstallTest, OrderTravelsByteForByteAsSeparateArguments) {
  TInstallOrderRec order;
  order.desktopIcon = true;
  order.allUsers = true;
  order.startProgram = true;
  order.DestPath8 = "/home/jörg/Programme/Vaultra/";
  std::string bytes;
  installOrderToCommandStr(bytes, order);
  // The size 7 as two bytes, low byte first, then five flag bytes and a tab make 8 bytes. The
  // second flag is startMenuEntry and the fourth uninstallEntry, both off here. The explicit
  // length is needed because the literal contains zero bytes.
  const std::string payload = std::string("\x07\x00\x01\x00\x01\x00\x01\t", 8) + order.DestPath8 + "\t";
  // The path takes 30 bytes with "ö" as two in UTF-8, so the payload is 8 + 30 + 1 = 39 bytes.
  // That fits in one length byte, and the next one is zero.
  const std::string expected = std::string("\xFE\x01\x00\x00(\x00", 6) + char(payload.size()) + '\0' + payload;
  EXPECT_EQ(bytes, expected);
  TInstallOrderRec back;
  ASSERT_TRUE(commandStrToInstallOrder(bytes, back));
  EXPECT_EQ(back.DestPath8, order.DestPath8);
  // The two size bytes and the five flags are counted; the tab and the path are not.
  EXPECT_EQ(back.SizeOfRec, 7);
  EXPECT_TRUE(back.desktopIcon && back.allUsers && back.startProgram);
  EXPECT_FALSE(back.startMenuEntry || back.uninstallEntry);

  const std::vector<std::string> args = elevatedInstallArguments(order);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "/elevated=runas");
  EXPECT_EQ(args[1], "/multistart");
  EXPECT_EQ(args[2], "/action=install.cs");
  // Base64 is needed because the order contains zero bytes, which would end a program argument
  // early.
  EXPECT_EQ(args[3], "/install.cs=" + encodeBase64(bytes));
  EXPECT_TRUE(checkInstallOrderText(encodeBase64(bytes), order));
  // Changing nothing but the path must make the comparison with the earlier text fail.
  order.DestPath8 = "/other/";
  EXPECT_FALSE(checkInstallOrderText(encodeBase64(bytes), order));

  // A larger size field: its first 7 bytes are read, the path after the full size.
  const std::string wide = std::string("\x09\x00\x01\x01\x00\x00\x00XY\t/wide/\t", 17);
  // Here 9 covers the size bytes, the five flags and the two extra bytes "XY". A tab, the six
  // bytes of "/wide/" and a closing tab bring the string to 17 bytes.
  TCommandStr stream;
  stream.addRec(1, '(', 0, wide);
  ASSERT_TRUE(commandStrToInstallOrder(stream.buffer, back));
  EXPECT_EQ(back.SizeOfRec, 9);
  EXPECT_EQ(back.DestPath8, "/wide/");
  EXPECT_TRUE(back.startMenuEntry);

  struct Case {
    std::string value;
    TStandardResult code;
  };
  // Blank text counts as a missing parameter. Text that is no Base64, and valid Base64 that holds
  // no order, both count as bad data.
  for (const Case &c : {Case{"", rParametersErr}, Case{"   ", rParametersErr}, Case{"!!!", rDataError},
                        Case{encodeBase64("no order"), rDataError}}) {
    TResultRec result;
    doInstall_byCommandlineParameter(result, &options, &c.value);
    EXPECT_EQ(result.code, c.code) << c.value;
  }
}

// The two halves differ in asRoot: without root an order for all users is refused with a hint to
// sudo, and with root the target path itself is examined.
TEST_F(InstallTest, RootRefusesUnsafeTargetsAndOthersNeedRootForAllUsers) {
  TResultRec result;
  TInstallOrderRec order = orderFor(tempPath("t"));
  order.allUsers = true;
  install(order, result);
  EXPECT_EQ(result.code, rCannotCreateFolder);
  EXPECT_NE(result.detail.find("sudo"), std::string::npos);
  EXPECT_FALSE(fs::exists(tempPath("t")));  // refused before anything is written

  asRoot = true;
  // The last two entries look like ordinary subfolders but resolve to /etc/x and /etc. The "/opt"
  // here is the real one, not the fixture's replacement below the temporary folder.
  for (const char *path : {"relative/Vaultra/", "/", "//", "/usr/", "/opt", "/etc/", "/home/../etc/x/",
                                 "/opt/Quelm/../../etc/"}) {
    order.DestPath8 = path;
    checkInstallRights(result, order);
    EXPECT_EQ(result.code, rInvalidPath) << path;
  }
  order.DestPath8 = allUsersProgramFolder("Vaultra");
  // The result still holds the last refusal, so rOk also shows that the check sets the code anew
  // on success.
  checkInstallRights(result, order);
  EXPECT_EQ(result.code, rOk);
}

// Follows one complete install for the current user from the program start to the log, then
// uninstalls it and compares the home folder.
TEST_F(InstallTest, InstallForThisUserWritesEntriesUninstallKeyAndLog) {
  const std::string folder = thisUserProgramFolder("Vaultra");
  EXPECT_EQ(folder, tempPath("home/.local/share/Quelm/Vaultra/").string());
  TInstallOrderRec order = orderFor(fs::path(folder).parent_path());
  TResultRec result;
  install(order, result);
  ASSERT_EQ(result.code, rOk) << getResultMessage(result);
  EXPECT_TRUE(options.installed);
  EXPECT_TRUE(options.started);
  const std::string exe = folder + "vaultra";

  // The installed program was started with its message as separate arguments.
  ASSERT_EQ(startedPrograms.size(), 1u);
  ASSERT_EQ(startedPrograms[0].size(), 3u);
  EXPECT_EQ(startedPrograms[0][0], exe);
  EXPECT_EQ(startedPrograms[0][1], "/multistart");
  std::string message;
  // "/ShowMsg=" is 9 characters long, so the Base64 text starts at index 9.
  ASSERT_TRUE(decodeBase64(startedPrograms[0][2].substr(9), message));
  EXPECT_EQ(startedPrograms[0][2].substr(0, 9), "/ShowMsg=");
  std::string expectedMessage;
  buildInstalledMessage(expectedMessage, true);
  EXPECT_EQ(message, expectedMessage);

  // Menu entry with the uninstall action, desktop entry, both with our icon.
  const fs::path menu = tempPath("home/.local/share/applications/Vaultra/Vaultra.desktop");
  const std::string menuText = readFileBytes(menu);
  EXPECT_NE(menuText.find("Exec=" + exe + "\n"), std::string::npos);
  EXPECT_NE(menuText.find("Icon=" + folder + "System/Vaultra.png\n"), std::string::npos);
  EXPECT_NE(menuText.find("Actions=uninstall;\n\n[Desktop Action uninstall]\nName=Deinstallieren\nExec=" + exe +
                          " action=uninstall\n"),
            std::string::npos);
  const fs::path desktop = tempPath("home/Desktop/Vaultra.desktop");
  // The uninstall action belongs to the menu entry alone.
  EXPECT_EQ(readFileBytes(desktop).find("Actions="), std::string::npos);
  EXPECT_EQ(modeOf(desktop), 0755u);

  // The uninstall key with its ten values.
  const std::string key = std::string(kUninstallKeyPath) + "\\Vaultra 2026-05-14 09.30.00";
  TRegistry reg(rhLocalMachine);
  ASSERT_TRUE(reg.openKeyReadOnly(key));
  EXPECT_EQ(reg.getValueNames().size(), 10u);
  EXPECT_EQ(reg.readString("UninstallString"), "\"" + exe + "\" /action=uninstall");
  EXPECT_EQ(reg.readString("DisplayIcon"), exe);
  EXPECT_EQ(reg.readString("InstallDate"), "20260514");
  EXPECT_EQ(reg.readString("DisplayVersion"), options.version);
  TRegValue size;
  ASSERT_TRUE(reg.readValue("EstimatedSize", size));
  EXPECT_EQ(size.type, rdInteger);
  EXPECT_EQ(size.data, "43008");
  std::string found;
  // The lower-case name still finds the key "Vaultra ...", so the case of the name is ignored,
  // while the folder has to match completely.
  findUninstallKey(found, "vaultra", folder);
  EXPECT_EQ(found, "Vaultra 2026-05-14 09.30.00");
  findUninstallKey(found, "Vaultra", folder + "sub/");
  EXPECT_EQ(found, "");  // folders are compared exactly

  // The log, byte for byte.
  const std::string h = tempPath("home").string();
  const std::string log = readFileBytes(folder + "System/install.log");
  // Files appear in the order they were saved: the sections, then FolderId.ini and Vaultra.ini,
  // and the two entries last.
  std::string expected = "\xEF\xBB\xBF\r\nLogFileType=VaultraSetup\tinstaller logfile\t3.0\r\nPgmPath=" + folder +
                         "\r\nPgmVersion=" + options.version + "\r\nUninstallKey=Vaultra 2026-05-14 09.30.00\r\n";
  for (const char *file : {"ReadMe.txt", "vaultra", "vaultra-start", "System/Languages/Vaultra.lng",
                           "System/Fields.csv", "System/Vaultra.png", "System/Languages/de/Templates/a.html",
                           "System/Languages/en/Templates/a.html", "System/FolderId.ini", "Vaultra.ini"})
    expected += "File=" + folder + file + "\r\n";
  expected += "File=" + h + "/Desktop/Vaultra.desktop\r\n";
  expected += "File=" + h + "/.local/share/applications/Vaultra/Vaultra.desktop\r\n";
  const std::string registry = h + "/.config/Quelm/Vaultra/Registry/LocalMachine/";
  // Folders run from the last one created to the first, so each is listed before its parent and
  // can be empty when its turn comes. Desktop and the home folder itself are missing because they
  // existed before.
  for (const std::string &dir : std::vector<std::string>{h + "/.local/share/applications/Vaultra/", h + "/.local/share/applications/",
                                registry + "SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/",
                                registry + "SOFTWARE/Microsoft/Windows/CurrentVersion/",
                                registry + "SOFTWARE/Microsoft/Windows/", registry + "SOFTWARE/Microsoft/",
                                registry + "SOFTWARE/", registry, h + "/.config/Quelm/Vaultra/Registry/",
                                h + "/.config/Quelm/Vaultra/", h + "/.config/Quelm/", h + "/.config/",
                                folder + "System/Languages/en/Templates/", folder + "System/Languages/en/",
                                folder + "System/Languages/de/Templates/", folder + "System/Languages/de/",
                                folder + "System/Languages/", folder + "System/", folder, h + "/.local/share/Quelm/",
                                h + "/.local/share/", h + "/.local/"})
    expected += "Dir=" + dir + "\r\n";
  EXPECT_EQ(log, expected);

  // Uninstalling leaves the home folder as it was before (the registry's
  // folders that the install made gone too), the data files aside.
  writeFileBytes(folder + "Data.qda", "records");
  TUninstallReport report;
  EXPECT_EQ(uninstallProgram(&options, &report, folder), rOk);
  EXPECT_TRUE(report.resisted.empty());
  EXPECT_EQ(report.removedKeys, 1);
  EXPECT_EQ(tree(tempPath("home")),
            (std::vector<std::string>{".local/", ".local/share/", ".local/share/Quelm/", ".local/share/Quelm/Vaultra/",
                                      ".local/share/Quelm/Vaultra/Data.qda", "Desktop/"}));
}

// An update into the same folder: the second install's log keeps what the
// first one made and the second no longer ships (files, folders, the menu
// folder, the settings file, the first uninstall key), so the uninstall
// takes all of it.
TEST_F(InstallTest, AnUpdateKeepsWhatEveryInstallMadeSoTheUninstallLeavesTheHomeFolderAsFound) {
  const std::vector<std::string> before = tree(tempPath("home"));
  const std::string folder = thisUserProgramFolder("Vaultra");
  const std::string h = tempPath("home").string();
  TFiles misc1 = kMisc, de1 = kDe;
  misc1.push_back({"System\\Old.txt", "v1 only"});
  de1.push_back({"System\\Languages\\de\\Old\\x.html", "v1 only"});
  // testSections will point at this local object, so it has to live until the first install is
  // over.
  TFileSections v1 = sectionsOf(setupSections(kPgm, misc1, de1, kEn));
  testSections = &v1;
  TInstallOrderRec order = orderFor(fs::path(folder).parent_path());
  order.startProgram = false;
  TResultRec result;
  install(order, result);
  ASSERT_EQ(result.code, rOk) << getResultMessage(result);
  writeFileBytes(folder + "Vaultra.ini", "Lng=EN\r\n");  // kept by the program meanwhile

  testSections = &sections;
  // A later time gives the second install an uninstall key name of its own, so both keys exist
  // side by side.
  env.localNow = encodeDateTime(2026, 6, 1, 8, 0, 0, 0);
  install(order, result);
  ASSERT_EQ(result.code, rOk) << getResultMessage(result);
  // The first log names this file, yet the update leaves it in place: being logged is not enough
  // for removal during an update. The new log has to carry it on so that the uninstall finds it.
  EXPECT_EQ(readFileBytes(folder + "System/Old.txt"), "v1 only");
  EXPECT_EQ(readFileBytes(folder + "Vaultra.ini"), "Lng=EN\r\n");
  const std::string log = readFileBytes(folder + "System/install.log");
  for (const std::string &line :
       {"File=" + folder + "System/Old.txt", "File=" + folder + "System/Languages/de/Old/x.html",
        "File=" + folder + "Vaultra.ini", "File=" + folder + "vaultra", "Dir=" + folder + "System/Languages/de/Old/",
        "Dir=" + folder, "Dir=" + h + "/.local/share/applications/Vaultra/", "Dir=" + h + "/.config/",
        std::string("UninstallKey=Vaultra 2026-05-14 09.30.00"), std::string("UninstallKey=Vaultra 2026-06-01 08.00.00")})
    EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line;
  // The first and last match are the same position only if the line occurs once, although both
  // installs wrote the file.
  EXPECT_EQ(log.find("File=" + folder + "vaultra\r\n"), log.rfind("File=" + folder + "vaultra\r\n")) << "listed once";

  TUninstallReport report;
  EXPECT_EQ(uninstallProgram(&options, &report, folder), rOk);
  EXPECT_TRUE(report.resisted.empty());
  EXPECT_EQ(report.removedKeys, 2);
  EXPECT_EQ(tree(tempPath("home")), before);
}

namespace {

// A program started for a test; ended by its id when the test ends.
struct TStartedProgram {
  // A value of 0 or below means there is nothing to end.
  pid_t pid = -1;
  void end() {
    // The guard matters because kill() with 0 or -1 addresses a whole group of processes instead
    // of one. Resetting pid afterwards makes a second call, such as the one from the destructor,
    // do nothing.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int code = 0;
    waitForProcess(pid, 10000, code);
    pid = -1;
  }
  // Covers the early return of a failed ASSERT, which would otherwise leave the process running.
  ~TStartedProgram() { end(); }
};

// Runs an action when a question comes, then answers as the hooks before.
class TActOnQuestion : public TPassingUiHooks {
 public:
  // May be empty; the question is then just passed on.
  std::function<void()> action;
  int askQuestion(TMsgKind kind, const std::string &caption, const std::string &text, const std::vector<int> &buttons,
                  int defaultResult) override {
    // Runs before the answer is given, so whatever the action changes is already true when the
    // caller continues.
    if (action) action();
    return TPassingUiHooks::askQuestion(kind, caption, text, buttons, defaultResult);
  }
};

}  // namespace

// The program runs from its folder while it is uninstalled: the person is
// warned and nothing is removed while it runs; once it has ended, "OK"
// removes everything, the settings it keeps for the person included.
TEST_F(InstallTest, AnUninstallWhileTheProgramRunsWarnsAndRemovesNothingUntilItHasEnded) {
  const std::vector<std::string> before = tree(tempPath("home"));
  const std::string folder = thisUserProgramFolder("Vaultra");
  TInstallOrderRec order = orderFor(fs::path(folder).parent_path());
  order.startProgram = false;
  TResultRec result;
  install(order, result);
  ASSERT_EQ(result.code, rOk) << getResultMessage(result);
  // The installed program runs (a stand-in that waits) and has written the
  // settings it keeps for the person, as its login does.
  const std::string waiting = findProgramInPath("sleep");
  ASSERT_FALSE(waiting.empty());
  // A real copy in the program folder is needed, because the running program is recognised by the
  // folder it runs from.
  fs::copy_file(waiting, folder + "vaultra", fs::copy_options::overwrite_existing);
  // Declared before the start, so that its destructor ends the process however the test is left.
  TStartedProgram program;
  const TProcessResult started = startProcess(folder + "vaultra", {"600"});
  ASSERT_TRUE(started.started);
  program.pid = started.pid;
  TRegistry settings(rhCurrentUser);
  ASSERT_TRUE(settings.openKey("\\Software\\Quelm\\Vaultra", true));
  settings.writeString("Exec", folder + "vaultra");
  settings.writeString("LastUser", "Anna");
  settings.closeKey();
  const fs::path settingsFile = registryKeyFile(rhCurrentUser, "\\Software\\Quelm\\Vaultra");
  ASSERT_TRUE(fs::exists(settingsFile));
  EXPECT_EQ(programProcessesIn(folder), std::vector<int>{int(program.pid)});

  // Restores the shared systemFolder even if an ASSERT below returns early.
  struct TFolderScope {
    std::string saved = getPgmSet().systemFolder;
    ~TFolderScope() { getPgmSet().systemFolder = saved; }
  } scope;
  // runUninstallJob() takes no folder, so the one to uninstall is given to it through the program
  // settings.
  getPgmSet().systemFolder = folder;
  hooks.answers = {mrCancel};
  // The job returns true for a cancelled uninstall too, so the files have to be checked to see
  // what happened.
  EXPECT_TRUE(runUninstallJob());
  ASSERT_EQ(hooks.texts("question").size(), 1u);
  EXPECT_NE(hooks.texts("question")[0].find(fs::path(folder).parent_path().string()), std::string::npos);
  EXPECT_TRUE(fs::exists(folder + "System/install.log"));
  EXPECT_TRUE(fs::exists(folder + "vaultra"));
  EXPECT_TRUE(fs::exists(settingsFile));

  // The person ends the program, then chooses "OK".
  TActOnQuestion endFirst;
  endFirst.action = [&program] { program.end(); };
  hooks.answers = {mrOk};
  EXPECT_TRUE(runUninstallJob());
  // The count covers both runs, so the second run asked exactly once more, and its question still
  // reached the fixture's hooks.
  EXPECT_EQ(hooks.texts("question").size(), 2u);
  EXPECT_EQ(tree(tempPath("home")), before);
}

TEST_F(InstallTest, AFailedUninstallEntryStillLeavesTheLogAndNoEntries) {
  fs::create_directories(tempPath("home/.config/Quelm/Vaultra"));
  // A file in the place of the registry folder makes writing the uninstall key fail for certain,
  // without depending on access rights.
  writeFileBytes(tempPath("home/.config/Quelm/Vaultra/Registry"), "a file where the folder belongs");
  const fs::path target = tempPath("t");
  TInstallOrderRec order = orderFor(target);
  TResultRec result;
  install(order, result);
  EXPECT_EQ(result.code, rRegistryWriteErr);
  EXPECT_FALSE(options.installed);
  EXPECT_TRUE(startedPrograms.empty());
  EXPECT_FALSE(fs::exists(tempPath("home/Desktop/Vaultra.desktop")));
  // The files already copied must still be traceable, so the log is written despite the error. It
  // has no UninstallKey line because no key was created.
  const std::string log = readFileBytes(target / "System/install.log");
  EXPECT_NE(log.find("File=" + (target / "vaultra").string() + "\r\n"), std::string::npos);
  EXPECT_EQ(log.find("UninstallKey="), std::string::npos);
}

// orderFor() asks for a desktop icon and a program start, and an install for all users leaves out
// both while still reporting success.
TEST_F(InstallTest, AllUsersAsRootGoesToTheSystemFoldersWithoutDesktopEntryOrStart) {
  asRoot = true;
  const std::string folder = allUsersProgramFolder("Vaultra");
  EXPECT_EQ(folder, tempPath("opt/Quelm/Vaultra/").string());
  TInstallOrderRec order = orderFor(fs::path(folder).parent_path());
  order.allUsers = true;
  TResultRec result;
  install(order, result);
  ASSERT_EQ(result.code, rOk) << getResultMessage(result);
  EXPECT_TRUE(startedPrograms.empty());  // never started as root
  EXPECT_FALSE(options.started);
  EXPECT_TRUE(fs::exists(tempPath("usr/local/share/applications/Vaultra/Vaultra.desktop")));
  EXPECT_FALSE(fs::exists(tempPath("home/Desktop/Vaultra.desktop")));
  EXPECT_FALSE(fs::exists(tempPath("home/.local/share/applications")));
}

// Uses a handwritten log that mixes valid lines with ones pointing elsewhere. The uninstaller must
// judge each line by itself and not take the log's word for what may be deleted.
TEST_F(InstallTest, UninstallRemovesOnlyLoggedFilesOfItsOwn) {
  const fs::path pgm = tempPath("pgm"), outside = tempPath("outside");
  fs::create_directories(pgm / "System/sub");
  fs::create_directories(outside);
  for (const char *file : {"vaultra", "System/a.txt", "System/sub/b.txt", "System/Data.qda", "System/x.ALG",
                           "kept-unlisted.txt"})
    writeFileBytes(pgm / file, "x");
  writeFileBytes(outside / "victim.txt", "untouched");
  writeFileBytes(outside / "Vaultra.desktop", "not ours: outside the entry folders");
  // The log names this link directly, while the folder link below is used as part of a longer
  // path. Both links and the file they lead to must remain.
  fs::create_symlink(outside / "victim.txt", pgm / "System/link.txt");
  fs::create_directory_symlink(outside, pgm / "linkdir");
  const fs::path menu = tempPath("home/.local/share/applications/Vaultra");
  fs::create_directories(menu);
  writeFileBytes(menu / "Vaultra.desktop", "entry");
  writeFileBytes(menu / "Other.desktop", "another program's entry");
  const std::string p = pgm.string();
  // The lines below vary the case of "File=", which must not matter, and include an empty and a
  // relative path, which must be skipped. The .qda and .ALG files are listed but stay all the
  // same.
  std::string log = "\xEF\xBB\xBF\r\nLogFileType=x\r\nPgmPath=" + p + "/\r\n";
  for (const std::string &line : std::vector<std::string>{
           "File=" + p + "/vaultra", "FILE=" + p + "/System/a.txt", "file=" + p + "/System/sub/b.txt", "File=",
        "File=" + p + "/System/Data.qda", "File=" + p + "/System/x.ALG", "File=" + p + "/System/link.txt",
        "File=" + p + "/linkdir/victim.txt", "File=" + p + "/../outside/victim.txt",
        "File=" + outside.string() + "/victim.txt", "File=" + outside.string() + "/Vaultra.desktop",
        "File=" + menu.string() + "/Vaultra.desktop", "File=" + menu.string() + "/Other.desktop",
        "File=relative.txt", "Dir=" + menu.string() + "/", "Dir=" + p + "/System/sub/", "Dir=" + p + "/System/",
        "Dir=" + outside.string() + "/", "Dir=" + p + "/"})
    log += line + "\r\n";
  writeFileBytes(pgm / "System/install.log", log);

  TUninstallReport report;
  EXPECT_EQ(uninstallProgram(&options, &report, p + "/"), rOk);
  // Lines that are skipped on purpose are not reported as files that resisted removal.
  EXPECT_TRUE(report.resisted.empty());
  // System/sub is empty after its file goes and disappears, while System stays because of what is
  // left in it. The log itself is removed as well.
  EXPECT_EQ(tree(pgm), (std::vector<std::string>{"System/", "System/Data.qda", "System/link.txt", "System/x.ALG",
                                                 "kept-unlisted.txt", "linkdir"}));
  EXPECT_EQ(readFileBytes(outside / "victim.txt"), "untouched");
  EXPECT_TRUE(fs::exists(outside / "Vaultra.desktop"));
  EXPECT_EQ(tree(menu), std::vector<std::string>{"Other.desktop"});

  EXPECT_EQ(uninstallProgram(&options, &report, p), rFileNotFound);  // the log is gone
}

// Four keys belong to the folder: January, February, March in capitals, and April. Three go in one
// run, so April's is left.
TEST_F(InstallTest, AtMostThreeUninstallKeysGoPerRun) {
  const std::string folder = tempPath("pgm").string() + "/";
  TRegistry reg(rhLocalMachine);
  for (const char *name : {"Vaultra 2026-01-01 10.00.00", "Vaultra 2026-02-01 10.00.00", "VAULTRA 2026-03-01 10.00.00",
                           "Vaultra 2026-04-01 10.00.00", "Vaultra 2026-05-01 10.00.00", "VaultraX 2026-05-01 10.00.00"}) {
    ASSERT_TRUE(reg.openKey(std::string(kUninstallKeyPath) + "\\" + name, true));
    // The two May keys get an icon path in another folder, so they belong to a different
    // installation and must not be counted.
    const bool other = std::string(name).find("05-01") != std::string::npos;
    reg.writeString("DisplayIcon", (other ? tempPath("else").string() + "/" : folder) + "vaultra");
  }
  // Closes the last key opened in the loop before the deletion works on the same part of the
  // registry.
  reg.closeKey();
  EXPECT_EQ(deleteUninstallEntries("Vaultra", folder), 3);
  std::vector<std::string> names;
  ASSERT_TRUE(reg.getKeyNames(kUninstallKeyPath, names));
  EXPECT_EQ(names, (std::vector<std::string>{"Vaultra 2026-04-01 10.00.00", "Vaultra 2026-05-01 10.00.00",
                                             "VaultraX 2026-05-01 10.00.00"}));
}

/*
 * Checks where documents are kept, how their file names are built and found again, which template
 * serves a class and how log lines are written. The code under test works on real files below the
 * temporary folder, with the clock fixed so that names and time stamps can be spelled out. It
 * reads its folders from global settings, which the fixture resets around each test. Results come
 * back in the first argument, and an empty string there means refused or not found.
 */
#include <filesystem>

#include "base/BasicsUnit.h"
#include "base/EncodingUnit.h"
#include "base/PgmSetUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class DocumentsFolderTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
    data = tempDir.string() + "/Daten/";
    fs::create_directories(data);
    getPgmSet().dataFolder = data;
    documentsPathSetting.clear();
    errorLogFile.clear();
    successLogFile.clear();
    templatePaths = {};
  }
  void TearDown() override {
    // These settings outlive the test object, so they are emptied for whatever test runs next.
    getPgmSet().dataFolder.clear();
    documentsPathSetting.clear();
    errorLogFile.clear();
    successLogFile.clear();
    templatePaths = {};
    VaultraTest::TearDown();
  }
  std::string data;
};

TEST_F(DocumentsFolderTest, FoldersOfTheDataFolderOrTheSetting) {
  std::string out;
  // With both flags true the answer is the folder for attached files, and it exists on disk
  // afterwards.
  getYearDocumentsFolder(out, false, false);
  EXPECT_EQ(out, data + "Documents/2026/");
  getYearDocumentsFolder(out, true, true);
  EXPECT_EQ(out, data + "Documents/2026 attached files/");
  EXPECT_TRUE(fs::is_directory(out));
  // The setting wins over the data folder, is used without adding "Documents", and gets a trailing
  // slash.
  documentsPathSetting = tempDir.string() + "/Ablage";
  getDocumentsFolder(out);
  EXPECT_EQ(out, tempDir.string() + "/Ablage/");
  // With neither a data folder nor a setting there is no base, and the answer is empty rather than
  // a relative path.
  getPgmSet().dataFolder.clear();
  documentsPathSetting.clear();
  getDocumentsFolder(out);
  EXPECT_EQ(out, "");
  getDocumentsSubfolder(out, "2026", true);
  EXPECT_EQ(out, "");
}

TEST_F(DocumentsFolderTest, NamesThatWouldLeaveTheDocumentsFolderAreRefused) {
  fs::create_directories(tempDir / "outside");
  fs::create_directories(data + "Documents");
  fs::create_directory_symlink(tempDir / "outside", data + "Documents/2025");
  // The last name is a plain year, but on disk it is a link to a folder outside, so checking the
  // spelling is not enough: the place it leads to counts too.
  for (const char *name : {"..", "../outside", "/etc", "2026/../..", "a\\b", ".", "", "C:", "20\n26", "2025"}) {
    std::string out;
    getDocumentsSubfolder(out, name, true);
    EXPECT_EQ(out, "") << name;
  }
  // The file really exists, so the empty results below come from refusing the folder or the search
  // text, not from a missing file.
  writeFileBytes(tempDir / "outside" / "x {G}.pdf", "secret");
  std::string path;
  findDocumentFile(path, "{G}", "2025", "..", false);
  EXPECT_EQ(path, "");
  findDocumentFile(path, "../outside/x {G}", "2026", "", false);
  EXPECT_EQ(path, "");
}

TEST_F(DocumentsFolderTest, DocumentNamesAndFindingThemAgain) {
  TDateTime date = encodeDateTime(2026, 3, 3, 14, 5, 0, 0);
  TGUID guid = textToGuid("{01234567-89AB-4CDE-8F01-23456789ABCD}");
  std::string path;
  // The first part is trimmed and marked with '#', the time uses a dot instead of a colon, and the
  // last flag chooses .docx over .pdf.
  makeDocumentFilePath(path, " Ausgabe ", "", date, guid, false);
  EXPECT_EQ(path, data + "Documents/2026/2026-03-03 14.05 #Ausgabe {01234567-89AB-4CDE-8F01-23456789ABCD}.pdf");

  // Date and GUID are also outputs: a zero date becomes the current time and a null GUID is
  // replaced by a new one, so the caller learns which values the name carries.
  TDateTime none = 0;
  TGUID zero{};
  // The part has 60 characters and is cut after 50, so the slash at position 59 does not get into
  // the name.
  std::string part1(58, 'x');
  part1 += "/y";
  makeDocumentFilePath(path, part1, "Anna", none, zero, true);
  EXPECT_EQ(none, env.localNow);
  EXPECT_FALSE(isNullGuid(zero));
  std::string expected = "2026-06-15 10.00 #" + std::string(50, 'x') + " Anna " + guidToText(zero) + ".docx";
  EXPECT_EQ(path, data + "Documents/2026/" + expected);

  // The year folder follows the document's date, not the clock, and without any parts the '#' is
  // left out.
  TDateTime old = encodeDateTime(2024, 12, 31, 9, 0, 0, 0);
  makeDocumentFilePath(path, "", "", old, guid, false);
  EXPECT_EQ(path, data + "Documents/2024/2024-12-31 09.00 {01234567-89AB-4CDE-8F01-23456789ABCD}.pdf");
  writeFileBytes(path, "%PDF");

  std::string found;
  // The GUID matches regardless of case. The second year is searched when the first has no such
  // file: 2026 fails, 2024 succeeds.
  findDocumentFile(found, "{01234567-89ab-4cde-8f01-23456789abcd}", "2026", "2024", false);
  EXPECT_EQ(found, path);
  fs::create_symlink(path, data + "Documents/2026/link {99999999-89AB-4CDE-8F01-23456789ABCD}.pdf");
  findDocumentFile(found, "{99999999-89AB-4CDE-8F01-23456789ABCD}", "2026", "", true);
  EXPECT_EQ(found, "");  // links are not followed
  // The search that found nothing leaves its full pattern, folder included, with the hooks.
  EXPECT_TRUE(hooks.saw(data + "Documents/2026/*{99999999-89AB-4CDE-8F01-23456789ABCD}.*"));
}

// A file name holds at most 255 bytes: two parts of 50 Cyrillic, Greek or
// wider letters must still give a name that can be created, cut at a
// character boundary, never inside a letter.
TEST_F(DocumentsFolderTest, LongNonAsciiPartsStillGiveANameThatCanBeCreated) {
  // These letters take 2, 2, 3 and 4 bytes in UTF-8. Even 50 two-byte letters in each part would
  // make 200 bytes; with date, GUID, separators and .docx that comes to 263, above the limit of
  // 255.
  const std::string cyrillic = "Ж", greek = "Ω", cjk = "鍵", emoji = "🔑";
  struct Case {
    std::string part1, part2;
    bool word;
  } cases[] = {
      {[&] { std::string t; for (int i = 0; i < 60; ++i) t += cyrillic; return t; }(),
       [&] { std::string t; for (int i = 0; i < 60; ++i) t += greek; return t; }(), true},
      {[&] { std::string t; for (int i = 0; i < 50; ++i) t += cjk; return t; }(),
       [&] { std::string t; for (int i = 0; i < 50; ++i) t += emoji; return t; }(), false},
      {"a" + [&] { std::string t; for (int i = 0; i < 49; ++i) t += cjk; return t; }(), "Anna", true},
  };
  for (const Case &c : cases) {
    TDateTime date = encodeDateTime(2026, 3, 3, 14, 5, 0, 0);
    TGUID guid = textToGuid("{01234567-89AB-4CDE-8F01-23456789ABCD}");
    std::string path;
    makeDocumentFilePath(path, c.part1, c.part2, date, guid, c.word);
    ASSERT_FALSE(path.empty());
    const std::string name = fs::path(path).filename().string();
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_TRUE(isValidUtf8(name.data(), static_cast<int64_t>(name.size()))) << name;
    // The first three bytes may end in the middle of a letter, which does not matter for a byte
    // search.
    EXPECT_NE(name.find(" #" + c.part1.substr(0, 3)), std::string::npos) << name;  // the parts are kept, shortened
    writeFileBytes(path, "%PDF");
    EXPECT_TRUE(fs::exists(path)) << name;
  }
}

TEST_F(DocumentsFolderTest, TemplatesByTransferKindAndClass) {
  // Entry 0 stays empty, so the row {2, 7, 0} expects no template at all for class 7.
  for (int n = 1; n <= 5; ++n) {
    templatePaths[n] = tempDir.string() + "/t" + std::to_string(n) + ".html";
    writeFileBytes(templatePaths[n], "x");
  }
  // For classes 4 and 5 the kind decides: kind 6 takes the fifth template, kind 2 the third. Class
  // 2 gets the first with either kind.
  struct Case {
    int kind, cls, index;
  } cases[] = {{6, 4, 5}, {6, 5, 5}, {6, 2, 1}, {2, 2, 1}, {2, 3, 2}, {2, 6, 2}, {2, 4, 3}, {2, 5, 3}, {2, 7, 0}};
  for (const Case &c : cases) {
    std::string out;
    templateFileForClass(out, c.kind, c.cls);
    EXPECT_EQ(out, templatePaths[c.index]) << c.kind << "/" << c.cls;
  }
  // A path that is set but whose file is gone is answered with an empty string, not with the dead
  // path.
  fs::remove(templatePaths[3]);
  std::string out;
  templateFileForClass(out, 2, 4);
  EXPECT_EQ(out, "");
}

TEST_F(DocumentsFolderTest, LogLines) {
  writeErrorLogLine("nothing", "x.csv");  // no log file set
  // The folders logs/sub do not exist yet; writing the first line has to create them.
  errorLogFile = tempDir.string() + "/logs/sub/errors.log";
  successLogFile = tempDir.string() + "/ok.log";
  logFileNotLoaded("a.csv");
  // Tabs separate the fields and a line break ends the entry, so both become blanks inside a
  // message. An empty message, as further down, writes no line.
  writeErrorLogLine("zwei\nZeilen\tTab", "b.csv");
  writeSuccessLogLine("Import fertig", "c.csv");
  writeSuccessLogLine("", "ignored.csv");
  EXPECT_EQ(readFileBytes(errorLogFile),
            "2026-06-15 10:00:00\tError\tFile could not be loaded:\ta.csv\r\n"
            "2026-06-15 10:00:00\tError\tzwei Zeilen Tab\tb.csv\r\n");
  EXPECT_EQ(readFileBytes(successLogFile), "2026-06-15 10:00:00\tOK\tImport fertig\tc.csv\r\n");
}

}  // namespace

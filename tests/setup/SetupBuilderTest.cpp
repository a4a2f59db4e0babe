/*
 * Runs makeSetup on a small hand-made program folder and reads the result back from disk. The
 * fixture points HOME, the program folder and the version text at the test's own values, so the
 * setup lands on a desktop below the temp folder. The first test parses the written file with
 * TFileSections and compares packed files with their sources. The other two check that a missing
 * or unsuitable copy, or an empty language folder, leaves no setup behind.
 */
#include "setup/SetupBuilder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/PgmSetUnit.h"
#include "setup/SelfLoadSectionsUnit.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class SetupBuilderTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    const char *home = std::getenv("HOME");
    oldHome = home ? home : "";
    setenv("HOME", tempPath("home").c_str(), 1);
    saved = getPgmSet();
    folder = tempPath("build/");
    getPgmSet().programFolder = folder.string();
    getPgmSet().versionText = "2026-05";
    for (const auto &[name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"ReadMe.txt", ""},
             {"vaultra", "main program"},
             {"vaultra-start", "loader"},
             {"System/Fields.csv", "fields"},
             {"System/Empty.txt", ""},
             {"System/wkHtmlToX64.dll", "library"},
             {"System/Languages/Vaultra.lng", "phrases"},
             {"System/Languages/de/Templates/Quittung.html", "<p>de</p>"},
             {"System/Languages/en/Templates/Receipt.html", "<p>en</p>"}})
      writeFileBytes(folder / name, bytes);
    // Written anew for each test, because makeSetup deletes the copy once it has read it.
    writeFileBytes(folder / kSetupBaseCopyName, "plain program copy");
  }
  void TearDown() override {
    getPgmSet() = saved;
    setenv("HOME", oldHome.c_str(), 1);
    VaultraTest::TearDown();
  }
  fs::path setupPath() const { return tempPath("home/Desktop/Vaultra_v2026-05"); }

  std::string oldHome;
  TPgmSet saved;
  fs::path folder;
};

}  // namespace

TEST_F(SetupBuilderTest, WritesTheCopyWithItsSectionsToTheDesktop) {
  ASSERT_TRUE(makeSetup());
  EXPECT_FALSE(fs::exists(folder / kSetupBaseCopyName));  // deleted once read
  EXPECT_TRUE(hooks.saw("Setup erzeugt!\r" + setupPath().string()));
  struct stat st{};
  ASSERT_EQ(::stat(setupPath().c_str(), &st), 0);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must be
  // exactly 0755: everyone may run the setup, only the owner may change it.
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  const std::string bytes = readFileBytes(setupPath());
  // rfind with position 0 can match only at the very start, so this proves that the copy stands
  // unchanged in front of the sections.
  EXPECT_EQ(bytes.rfind("plain program copy", 0), 0u);
  TFileSections sections;
  sections.fileName = setupPath().string();
  // The base copy here is 18 bytes of text and no ELF file, so the search has to begin at byte 0.
  // The start is a shared setting and is put back before the ASSERT below, which would leave the
  // test early on a failure.
  setSectionSearchStart(0);
  TResultRec result;
  const bool loaded = sections.loadSelf(result);
  setSectionSearchStart(kSearchStartElfEnd);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(sections.sectionArea.size(), bytes.size() - std::string("plain program copy").size());
  EXPECT_FALSE(sections.hasSection(kSectionHtmlToPdfLibrary));
  std::string version;
  ASSERT_TRUE(sections.extractSection(result, kSectionPgmVersion, false, version));
  EXPECT_EQ(version, "2026-05");

  struct Case {
    const char *section, *path, *bytes;
  };
  const Case cases[] = {
      {kSectionPgmFiles, "ReadMe.txt", ""},  // an empty program file is carried
      {kSectionPgmFiles, "vaultra", "main program"},
      {kSectionPgmFiles, "vaultra-start", "loader"},
      {kSectionMiscSysFiles, "System/Fields.csv", "fields"},
      {kSectionMiscSysFiles, "System/Languages/Vaultra.lng", "phrases"},
      {kSectionMiscSysFiles, "System/wkHtmlToX64.dll", ""},  // never carried
      {kSectionMiscSysFiles, "System/Empty.txt", ""},
      {kSectionMiscSysFiles, "System/Languages/de/Templates/Quittung.html", ""},  // not below its folders
      {kSectionLngFilesDE, "System/Languages/de/Templates/Quittung.html", "<p>de</p>"},
      {kSectionLngFilesEN, "System/Languages/en/Templates/Receipt.html", "<p>en</p>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.path);
    // The stale text shows that a path missing from the list still returns true and empties the
    // result. A carried empty file and a missing one therefore look alike here; for Empty.txt the
    // search in the raw list below tells them apart.
    std::string list, file = "stale";
    ASSERT_TRUE(sections.extractSection(result, c.section, true, list));
    EXPECT_TRUE(getFileFromCommandStr(list, c.path, file));
    EXPECT_EQ(file, c.bytes);
  }
  std::string misc;
  sections.extractSection(result, kSectionMiscSysFiles, true, misc);
  EXPECT_EQ(misc.find("Empty.txt"), std::string::npos);  // empty files are skipped by the folder scan
  EXPECT_NE(misc.find("System/Fields.csv"), std::string::npos);
}

TEST_F(SetupBuilderTest, RefusesWithoutACopyOrWithTheProgramItself) {
  fs::remove(folder / kSetupBaseCopyName);
  EXPECT_FALSE(makeSetup());
  EXPECT_TRUE(hooks.saw("File not found:\r" + (folder / kSetupBaseCopyName).string()));

  // A copy as large as the running program is the program itself.
  fs::copy_file("/proc/self/exe", folder / kSetupBaseCopyName);
  EXPECT_FALSE(makeSetup());
  EXPECT_TRUE(hooks.saw("[self].exe not signed"));
  EXPECT_FALSE(fs::exists(folder / kSetupBaseCopyName));
  EXPECT_FALSE(fs::exists(setupPath()));
}

TEST_F(SetupBuilderTest, ALanguageFolderWithoutFilesWritesNothing) {
  // The folder is made again after its files are gone, so the refusal comes from the missing files
  // and not from a missing folder.
  fs::remove_all(folder / "System/Languages/de");
  fs::create_directories(folder / "System/Languages/de");
  EXPECT_FALSE(makeSetup());
  EXPECT_TRUE(hooks.saw("Err"));
  EXPECT_FALSE(fs::exists(setupPath()));
}

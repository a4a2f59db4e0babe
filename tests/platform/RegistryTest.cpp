/*
 * Checks a registry that lives in files: each key is one .reg file in a folder tree per hive,
 * holding typed values. The fixture points XDG_CONFIG_HOME at the test's temporary folder, so the
 * keys written here stay out of the user's own configuration. Two TRegistry objects share a key
 * only through its file, which is why several tests write with one object and read with another. A
 * key has to be opened before its values are used, and one opened with openKeyReadOnly refuses
 * writes.
 */
#include "platform/Registry.h"

#include "platform/Files.h"

#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const char *kKey = "\\Software\\Quelm\\Vaultra";

class RegistryTest : public VaultraTest {
 protected:
  void SetUp() override {
    // The base fixture goes first on the way in and last on the way out, because tempDir is used
    // in between.
    VaultraTest::SetUp();
    const char *old = std::getenv("XDG_CONFIG_HOME");
    // getenv gives null for an unset variable, which a std::string must not be built from. An
    // unset variable is later restored as an empty one, which the XDG rules treat alike.
    oldConfig = old ? old : "";
    setenv("XDG_CONFIG_HOME", tempDir.c_str(), 1);
  }
  void TearDown() override {
    setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    VaultraTest::TearDown();
  }
  std::string oldConfig;
};

}  // namespace

TEST_F(RegistryTest, KeyFileLiesUnderTheConfigFolderPerHive) {
  // The path parts become folders and the last part becomes the file name. Backslashes and slashes
  // separate alike, an empty path names no key, and ".." is refused because it would climb out of
  // the hive.
  EXPECT_EQ(registryKeyFile(rhCurrentUser, kKey),
            tempDir / "Quelm/Vaultra/Registry/CurrentUser/Software/Quelm/Vaultra.reg");
  EXPECT_EQ(registryKeyFile(rhLocalMachine, "/Software/Quelm/Vaultra"),
            tempDir / "Quelm/Vaultra/Registry/LocalMachine/Software/Quelm/Vaultra.reg");
  EXPECT_TRUE(registryKeyFile(rhCurrentUser, "").empty());
  EXPECT_TRUE(registryKeyFile(rhCurrentUser, "\\Software\\..\\..\\x").empty());
}

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveANewObject) {
  // Line breaks, equals signs and a backslash are the characters that would break a file of
  // name=value lines if they were written as they are.
  const std::string multiLine = "Lng=EN\r\nDataPath=/x y/a=b\\c\r\n";
  {
    // The block ends this object's life, so the values read below have to come from the file and
    // not from memory.
    TRegistry reg;
    ASSERT_TRUE(reg.openKey(kKey, true));
    EXPECT_TRUE(reg.writeString("ini", multiLine));
    EXPECT_TRUE(reg.writeString("na=me:x", "v"));
    EXPECT_TRUE(reg.writeExpandString("Exp", "%HOME%"));
    // The length is given because the first byte is zero and would otherwise end the string.
    EXPECT_TRUE(reg.writeBinaryData("Bin", std::string("\0\x01\xff", 3)));
    EXPECT_TRUE(reg.writeInteger("Num", -7));
  }
  TRegistry reg;
  ASSERT_TRUE(reg.openKeyReadOnly(kKey));
  EXPECT_EQ(reg.readString("ini"), multiLine);
  EXPECT_EQ(reg.readString("INI"), multiLine) << "value names ignore case";
  EXPECT_EQ(reg.readString("na=me:x"), "v");
  TRegValue value;
  ASSERT_TRUE(reg.readValue("Exp", value));
  EXPECT_EQ(value.type, rdExpandString);
  ASSERT_TRUE(reg.readValue("Bin", value));
  EXPECT_EQ(value.type, rdBinary);
  EXPECT_EQ(value.data, std::string("\0\x01\xff", 3));
  EXPECT_EQ(reg.readString("Bin"), "") << "a binary value is no string";
  ASSERT_TRUE(reg.readValue("Num", value));
  EXPECT_EQ(value.type, rdInteger);
  EXPECT_EQ(value.data, "-7");
  EXPECT_EQ(reg.getDataType("missing"), rdNone);
  EXPECT_FALSE(reg.writeString("x", "y")) << "a key opened read-only refuses writes";
}

TEST_F(RegistryTest, MissingKeyOpensOnlyWhenCreated) {
  TRegistry reg(rhLocalMachine);
  EXPECT_FALSE(reg.openKeyReadOnly(kKey));
  EXPECT_FALSE(reg.openKey(kKey, false));
  EXPECT_FALSE(reg.keyExists(kKey));
  ASSERT_TRUE(reg.openKey(kKey, true));
  EXPECT_TRUE(reg.keyExists(kKey));
  // A key without values still exists: creating it is enough to make keyExists true.
  EXPECT_TRUE(reg.getValueNames().empty());
  EXPECT_TRUE(reg.deleteKey(kKey));
  EXPECT_FALSE(reg.keyExists(kKey));
}

TEST_F(RegistryTest, KeyFileIsPrivateAndWrittenWithoutLeftovers) {
  TRegistry reg;
  ASSERT_TRUE(reg.openKey(kKey, true));
  ASSERT_TRUE(reg.writeString("LastUser", "anna"));
  fs::path file = registryKeyFile(rhCurrentUser, kKey);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  // The folder may give the owner any rights but must give none to group and others.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  int entries = 0;
  for (const auto &entry : fs::directory_iterator(file.parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary file stays behind";
}

TEST_F(RegistryTest, WritesKeepValuesAnotherObjectWroteMeanwhile) {
  // Both objects open the key before either writes. A write that stored a copy taken at opening
  // would lose the other object's value, so each write has to merge with the current file.
  TRegistry first, second;
  ASSERT_TRUE(first.openKey(kKey, true));
  ASSERT_TRUE(second.openKey(kKey, true));
  ASSERT_TRUE(first.writeString("LastUser", "anna"));
  ASSERT_TRUE(second.writeString("LastSubscriber", "Nord"));
  EXPECT_EQ(first.readString("LastSubscriber"), "Nord");
  EXPECT_EQ(second.readString("LastUser"), "anna");
  ASSERT_TRUE(first.deleteValue("LastUser"));
  EXPECT_FALSE(second.valueExists("LastUser"));
  EXPECT_TRUE(second.deleteValue("LastUser")) << "deleting a missing value is no failure";
}

TEST_F(RegistryTest, AFailureAtAnyStepOfAWriteKeepsTheOldKeyFile) {
  TRegistry reg;
  ASSERT_TRUE(reg.openKey(kKey, true));
  ASSERT_TRUE(reg.writeString("Exec", "/opt/v/vaultra"));
  fs::path file = registryKeyFile(rhCurrentUser, kKey);
  const std::string before = readFileBytes(file);
  // Builds the expected new content by cutting the old one at "Exec=" and adding the new line;
  // this works because Exec is the key's only value.
  const std::string after = before.substr(0, before.find("Exec=")) + "Exec=/other\n";
  bool succeeded = false;
  // Step n makes the n-th file operation of the write fail. The loop ends once a step lies beyond
  // the last operation, and 50 only bounds it.
  for (int step = 1; step < 50 && !succeeded; ++step) {
    TFsFaultPlan plan;
    plan.failAt = step;
    TFsFaultPlan *previous = fsSetFaultPlan(&plan);
    bool ok = reg.writeString("Exec", "/other");
    // The plan is a local of this round, so it is taken out before it goes away, and before the
    // checks below touch files themselves.
    fsSetFaultPlan(previous);
    // No hit means that the write finished with fewer operations than the step number, so each
    // point of failure has been tried and this write must succeed.
    if (plan.hits == 0) {
      ASSERT_TRUE(ok) << "step " << step;
      succeeded = true;
      break;
    }
    EXPECT_FALSE(ok) << "step " << step;
    EXPECT_NE(reg.lastError(), 0);
    // Before the rename the old file stays; a failure after it (flushing the
    // folder) may leave the whole new one.
    std::string now = readFileBytes(file);
    EXPECT_TRUE(now == before || now == after) << "step " << step << ": " << now;
    int entries = 0;
    for (const auto &entry : fs::directory_iterator(file.parent_path())) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file stays behind, step " << step;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(reg.readString("Exec"), "/other");
}

TEST_F(RegistryTest, SubKeysAreListedSortedWithoutRegardToCase) {
  const std::string uninstall = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  TRegistry reg(rhLocalMachine);
  std::vector<std::string> names;
  EXPECT_FALSE(reg.getKeyNames(uninstall, names));
  ASSERT_TRUE(reg.openKey(uninstall + "\\Vaultra 2026-05-14 09.30.00", true));
  ASSERT_TRUE(reg.openKey(uninstall + "\\other", true));
  ASSERT_TRUE(reg.openKey(uninstall + "\\Group\\Inner", true));  // "Group" holds only a sub-key
  reg.closeKey();
  ASSERT_TRUE(reg.getKeyNames(uninstall, names));
  // By bytes "Vaultra" would sort before "other", since capitals come first; ignoring case puts it
  // last.
  EXPECT_EQ(names, (std::vector<std::string>{"Group", "other", "Vaultra 2026-05-14 09.30.00"}));
  ASSERT_TRUE(reg.getKeyNames(uninstall + "\\Group", names));
  EXPECT_EQ(names, std::vector<std::string>{"Inner"});
  EXPECT_FALSE(reg.getKeyNames(uninstall + "\\missing", names));
  // The failed call has to empty the list, which still held "Inner" from the call before.
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(reg.getKeyNames("\\..\\x", names));
}

TEST_F(RegistryTest, DeleteKeyTakesItsSubKeysAndTheFoldersItEmptied) {
  const fs::path hive = tempDir / "Quelm/Vaultra/Registry/LocalMachine";
  TRegistry reg(rhLocalMachine);
  ASSERT_TRUE(reg.openKey("\\A\\B\\Kept", true));
  ASSERT_TRUE(reg.openKey("\\A\\B\\Gone", true));
  // This key's file is Gone/Sub.reg, beside Gone.reg, so deleting the parent has to remove both a
  // file and a folder.
  ASSERT_TRUE(reg.openKey("\\A\\B\\Gone\\Sub", true));
  reg.closeKey();
  EXPECT_TRUE(reg.deleteKey("\\A\\B\\Gone"));
  EXPECT_FALSE(reg.keyExists("\\A\\B\\Gone\\Sub"));
  EXPECT_FALSE(fs::exists(hive / "A/B/Gone"));
  EXPECT_TRUE(reg.keyExists("\\A\\B\\Kept"));  // a sibling keeps the folders
  EXPECT_TRUE(reg.deleteKey("\\A\\B\\Kept"));
  EXPECT_FALSE(fs::exists(hive / "A"));        // emptied folders are dropped up to the hive
  EXPECT_TRUE(fs::exists(hive));
  EXPECT_TRUE(reg.deleteKey("\\A\\B\\Kept"));  // already gone

  // A folder that belongs to a key of its own stays even when emptied.
  ASSERT_TRUE(reg.openKey("\\P", true));
  ASSERT_TRUE(reg.openKey("\\P\\Q", true));
  reg.closeKey();
  EXPECT_TRUE(reg.deleteKey("\\P\\Q"));
  EXPECT_TRUE(reg.keyExists("\\P"));
}

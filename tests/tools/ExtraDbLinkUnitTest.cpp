/*
 * Starts a second program instance on another database and stores the path of such a database on a
 * record. The program starter is replaced by a function that only records the arguments, so no
 * process runs and the command line can be inspected. The user's credential must travel in a
 * one-time file, with only the file's name among the arguments. Storing a link is checked against
 * a second workstation that holds the record's lock.
 */
#include "tools/ExtraDbLinkUnit.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Process.h"
#include "tests/tools/ToolsTestSupport.h"

namespace {

// The starter is a plain function and cannot reach the fixture, so its records live here and SetUp
// clears them before each test.
std::vector<std::string> startedArgs;
int starts = 0;
bool recordStart(const std::string &, const std::vector<std::string> &args, const std::string &, bool) {
  startedArgs = args;
  ++starts;
  return true;
}

class ExtraDbLinkTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    // The replaced starter is kept and put back in TearDown; otherwise later tests would go on
    // recording instead of starting.
    previous_ = setProgramStarter(recordStart);
    startedArgs.clear();
    starts = 0;
    change([&](TMiniDB &db) {
      user = named(1, "anna");
      db.setValue(user, "pw", "secret-password");
      person = named(5, "Erika Muster");
    });
    currentUserId = user;
  }
  void TearDown() override {
    setProgramStarter(previous_);
    ToolsDataTest::TearDown();
  }
  int64_t user = 0, person = 0;

 private:
  TProgramStarter previous_ = nullptr;
};

TEST_F(ExtraDbLinkTest, StartsWithCredentialInOneTimeFileOnly) {
  const std::string other = tempDir.string() + "/other data";
  std::filesystem::create_directories(other);
  writeFileBytes(other + "/Data.qda", "LastID=1\r\n");
  // A folder is passed on as "datapath", a file as "datafile", and blanks around the path are
  // dropped.
  struct Case {
    std::string path;
    std::string item;
  } cases[] = {{other, "datapath=" + other}, {"  " + other + "/Data.qda ", "datafile=" + other + "/Data.qda"}};
  for (const Case &c : cases) {
    ASSERT_TRUE(startOtherDatabase(c.path)) << c.path;
    // Between the path and the credential the language in force.
    const size_t credential = startedArgs.size() - 2;
    // The credential stands just before the closing "multistart": at index 2 of four arguments, or
    // at index 3 of five when a language is passed.
    ASSERT_EQ(credential, languageInForceArgument().empty() ? 2u : 3u);
    EXPECT_EQ(startedArgs[0], "window=small");
    EXPECT_EQ(startedArgs[1], c.item) << "a path with blanks is one item";
    EXPECT_EQ(startedArgs.back(), "multistart");
    const std::string prefix = std::string(kAutoLoginFileParam) + "=";
    ASSERT_EQ(startedArgs[credential].rfind(prefix, 0), 0u);
    std::string line;
    DB->getRecordLine(user, line);
    // ";;" separates the user id from the sealed text in the file, so finding it in an argument
    // would mean the credential itself is on the command line.
    for (const std::string &arg : startedArgs) EXPECT_EQ(arg.find(";;"), std::string::npos) << arg;
    const std::string file = oneTimeFileFolder() + startedArgs[credential].substr(prefix.size());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string secret;
    ASSERT_TRUE(readOneTimeFile(startedArgs[credential].substr(prefix.size()), secret));
    ASSERT_EQ(secret.rfind(std::to_string(user) + ";;", 0), 0u);
    // Skips the id and the two separators; for id 7 that is three characters. The rest is unsealed
    // in place with the user id and must equal the user's record line.
    std::string sealed = secret.substr(std::to_string(user).size() + 2);
    ASSERT_TRUE(unsealText(static_cast<uint32_t>(user), sealed, true));
    EXPECT_EQ(sealed, line);
  }
}

// The other instance speaks the language in force here, which no settings
// file need hold (a program that is not installed keeps none): it gets it on
// its start line, where the setting given there wins over a stored one.
TEST_F(ExtraDbLinkTest, TheOtherInstanceGetsTheLanguageInForce) {
  const uint8_t saved = lngEnvironment->currentLanguage;
  // Two languages are tried, so a fixed argument could not pass.
  for (const uint8_t language : {lngGerman, lngEnglish}) {
    lngEnvironment->currentLanguage = language;
    ASSERT_TRUE(startOtherDatabase(tempDir.string())) << int(language);
    const auto item = std::find_if(startedArgs.begin(), startedArgs.end(),
                                   [](const std::string &arg) { return arg.rfind("Lng=", 0) == 0; });
    ASSERT_NE(item, startedArgs.end()) << int(language);
    EXPECT_EQ(rootLanguages->getLanguageByCode(item->substr(4)), language) << *item;
    EXPECT_EQ(startedArgs.back(), "multistart");
  }
  // The language is global state and has to be put back for later tests.
  lngEnvironment->currentLanguage = saved;
}

TEST_F(ExtraDbLinkTest, NeitherFileNorFolderStartsNothing) {
  EXPECT_FALSE(startOtherDatabase(tempDir.string() + "/missing"));
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(hooks.texts().size(), 1u);
  // Without a user record no credential file goes out.
  currentUserId = 0;
  ASSERT_TRUE(startOtherDatabase(tempDir.string()));
  for (const std::string &arg : startedArgs) EXPECT_NE(arg.rfind(kAutoLoginFileParam, 0), 0u) << arg;
  // At least three characters are needed after trimming. "Äb" is refused although it takes three
  // bytes in UTF-8, so characters are counted and not bytes.
  EXPECT_FALSE(otherDatabasePathUsable(" ab "));
  EXPECT_FALSE(otherDatabasePathUsable("Äb"));
  EXPECT_TRUE(otherDatabasePathUsable("abc"));
}

TEST_F(ExtraDbLinkTest, LinkStoredUnderLocksAndRemoved) {
  ASSERT_TRUE(storeOtherDatabaseLink(person, "  /srv/other  "));
  TMiniDB *other = otherWorkstation();
  // The second workstation must reload to see what was stored after it last read the file.
  other->reloadDB();
  EXPECT_EQ(value(person, "otherDB", other), "/srv/other");
  // Another workstation edits the person: the link is refused.
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    // The record lock stays when the file lock is released, and it is what refuses the next link.
    ASSERT_TRUE(db.lockRecordForEdit(person, false, token, false));
    db.unlockDatabaseFile(token);
  });
  EXPECT_FALSE(storeOtherDatabaseLink(person, "/srv/else"));
  EXPECT_EQ(value(person, "otherDB"), "/srv/other");
  // Releases the record, so the removal below can get its lock.
  asOther([&](TMiniDB &db) { db.saveAndUnlockRecord(person); });
  // An empty path removes the field instead of storing an empty value, which is why hasValue() is
  // asked below.
  ASSERT_TRUE(storeOtherDatabaseLink(person, ""));
  other->reloadDB();
  EXPECT_FALSE(other->hasValue(person, "otherDB"));
}

}  // namespace

/*
 * Tests the program record, program starts, priority changes and the placeholders in paths and
 * parameters. Recording functions stand in for the real program starter and priority setter, so
 * nothing is launched and the tests read what was passed on. Each replacement hands back its
 * predecessor, which must be restored because these settings and the shared record outlive a
 * single test. The text helpers are checked through tables of input and expected result.
 */
#include "base/PgmSetUnit.h"

#include "tests/support/TestSupport.h"

namespace {

// One recorded start. recordStart fills it by position, so the field order must match its
// arguments.
struct TStart {
  std::string exe;
  std::vector<std::string> args;
  std::string folder;
  bool wait;
};
std::vector<TStart> starts;
bool recordStart(const std::string &exe, const std::vector<std::string> &args, const std::string &folder, bool wait) {
  starts.push_back({exe, args, folder, wait});
  return true;
}

std::vector<int> priorityCalls;
// Reports success, so the caller can take the new class as set and skip an equal request later.
bool recordPriority(int priorityClass) {
  priorityCalls.push_back(priorityClass);
  return true;
}

class PgmSetUnitTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    starts.clear();
    priorityCalls.clear();
    previousStarter = setProgramStarter(recordStart);
    // The record is shared by the whole process and the placeholder test overwrites this folder,
    // so TearDown puts it back.
    savedDataFolder = getPgmSet().dataFolder;
  }
  void TearDown() override {
    setProgramStarter(previousStarter);
    getPgmSet().dataFolder = savedDataFolder;
    VaultraTest::TearDown();
  }
  TProgramStarter previousStarter = nullptr;
  std::string savedDataFolder;
};

// Counts how often the user name is asked for.
class TCountingEnv : public TFixedSysEnv {
 public:
  int asked = 0;
  std::string userName() override {
    ++asked;
    return user;
  }
};

}  // namespace

TEST_F(PgmSetUnitTest, RecordKnowsTheProgramFileAndARunGuid) {
  TPgmSet &set = getPgmSet();
  EXPECT_EQ(set.programFile, getProgramFileName());
  ASSERT_FALSE(set.programFile.empty());
  // The folder carries its own trailing separator, so the file name is appended directly.
  EXPECT_EQ(set.programFolder + "test_base_PgmSetUnitTest", set.programFile);
  EXPECT_EQ(set.systemFolder, set.programFolder);
  std::string guid = guidToString(set.processGuid);
  // 32 hex digits, 4 hyphens and 2 braces make 38. The version digit is at index 15, after the
  // brace, 8 digits, a hyphen, 4 digits and another hyphen.
  EXPECT_EQ(guid.size(), 38u);
  EXPECT_EQ(guid[15], '4') << "a random (version 4) GUID";
  EXPECT_NE(guidToString(newGuid()), guid);
}

TEST_F(PgmSetUnitTest, SetupEntriesNameTheCommWindowAndTheFirstInstance) {
  TPgmSet record;
  // The record is still empty, which is logged as an error, yet the window name and the flag are
  // set all the same.
  setupPgmSetEntries(record);
  EXPECT_TRUE(hooks.saw("Error: PgmSet not initialized"));
  EXPECT_EQ(record.commWindowName, "Quelm Vaultra Comm");
  EXPECT_TRUE(record.isFirstInstance);

  // Pretends that a window of this name exists, as if another instance were running.
  TWindowProbe previous = setWindowProbe([](const std::string &name) { return name == "Quelm Vaultra Comm"; });
  TPgmSet second;
  fillPgmSet(second);
  // Drops the error logged for the empty record, so that the check below sees only what the filled
  // one causes.
  hooks.entries.clear();
  setupPgmSetEntries(second);
  EXPECT_FALSE(second.isFirstInstance);
  EXPECT_FALSE(hooks.saw("PgmSet"));
  setupPgmSetEntries(record);
  EXPECT_TRUE(record.isFirstInstance) << "a flag already set stays";
  setWindowProbe(previous);
}

TEST_F(PgmSetUnitTest, RunProgramSplitsParametersAndStartsInTheProgramsFolder) {
  // The quotes hold "/a b" together and are removed; "c$(id)" arrives literally, with no shell
  // expansion. The folder is the program's path up to its last slash.
  EXPECT_TRUE(runProgram("/opt/v/tool", "\"/a b\" c$(id)", swShowNormal, true));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].exe, "/opt/v/tool");
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"/a b", "c$(id)"}));
  EXPECT_EQ(starts[0].folder, "/opt/v/");
  EXPECT_TRUE(starts[0].wait);
  // An empty program name is refused before the starter is reached, so the count stays at 1.
  EXPECT_FALSE(runProgram("", "x", swShowNormal, false));
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_TRUE(runProgramAsAdmin("/opt/v/setup", "/install"));
  EXPECT_FALSE(starts.back().wait);
}

TEST_F(PgmSetUnitTest, RestartAddsMultistartOnlyWhenMissing) {
  TPgmSet record;
  record.programFile = "/opt/v/vaultra";
  // The word is looked for without regard to case, and one already present keeps its spelling and
  // is not added twice.
  struct Case {
    std::string params;
    bool add;
    std::vector<std::string> args;
  } cases[] = {
      {"/x", true, {"/x", "multistart"}},
      {"MultiStart", true, {"MultiStart"}},
      {"/x", false, {"/x"}},
      {"", true, {"multistart"}},
  };
  for (const Case &c : cases) {
    starts.clear();
    EXPECT_TRUE(restartProgram(record, c.params, c.add));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].exe, "/opt/v/vaultra");
    EXPECT_EQ(starts[0].args, c.args) << c.params;
    EXPECT_FALSE(starts[0].wait);
  }
  TPgmSet empty;
  starts.clear();
  restartProgram(empty, "", false);
  EXPECT_EQ(empty.programFile, getPgmSet().programFile) << "an empty record is filled first";
}

TEST_F(PgmSetUnitTest, PriorityClassChangesOnlyWhenDifferent) {
  TPrioritySetter previous = setPrioritySetter(recordPriority);
  // Five calls give three records, since a repeated class is not set again. The first 128 requires
  // that the process is not already at high priority.
  setHighPriority();
  setHighPriority();
  setNormalPriority();
  setNormalPriority();
  setHighPriority();
  EXPECT_EQ(priorityCalls, (std::vector<int>{128, 32, 128}));
  setPrioritySetter(previous);
}

TEST_F(PgmSetUnitTest, DataPathPlaceholderRoundTrip) {
  std::string out;
  getPgmSet().dataFolder = "/keys/data/";
  replaceDataPathByPlaceholder(out, "/keys/data/Docs/a.pdf");
  EXPECT_EQ(out, "*DataPath*/Docs/a.pdf");
  // The same string is input and output, so the function must cope with overwriting its own
  // source.
  expandDataPathPlaceholder(out, out, "/other/");
  EXPECT_EQ(out, "/other/Docs/a.pdf");

  // Backslashes match the slashes of the data folder, but the remainder keeps them as they were.
  struct Case {
    std::string path, expected;
  } replaced[] = {
      {"/keys/database/x", "/keys/database/x"},  // outside, though it starts with the same letters
      {"/Keys/Data/x", "/Keys/Data/x"},          // another folder on this system
      {"\\keys\\data\\Docs\\b.pdf", "*DataPath*\\Docs\\b.pdf"},
      {"/elsewhere/a.pdf", "/elsewhere/a.pdf"},
  };
  for (const Case &c : replaced) {
    replaceDataPathByPlaceholder(out, c.path);
    EXPECT_EQ(out, c.expected) << c.path;
  }
  getPgmSet().dataFolder = "";
  replaceDataPathByPlaceholder(out, "/keys/data/x");
  EXPECT_EQ(out, "/keys/data/x");

  // The placeholder is found in any case, and one separator joins folder and rest whether or not
  // the folder ends in one. With an empty folder the result is empty, not a path starting at the
  // root.
  struct Expand {
    std::string path, folder, expected;
  } expanded[] = {
      {"*datapath*", "/x/", "/x/"},
      {"*DATAPATH*\\", "/x/", "/x/"},
      {"*DataPath*\\Docs\\a.pdf", "/x", "/x/Docs/a.pdf"},
      {"*DataPath*/Docs", "", ""},
      {"/plain/path", "/x/", "/plain/path"},
      {"*DataPat", "/x/", "*DataPat"},
  };
  for (const Expand &c : expanded) {
    expandDataPathPlaceholder(out, c.path, c.folder);
    EXPECT_EQ(out, c.expected) << c.path;
  }
  // It counts only at the very start of the text.
  EXPECT_TRUE(hasDataPathPlaceholder("*dAtApAtH*x"));
  EXPECT_FALSE(hasDataPathPlaceholder("x*DataPath*"));
}

TEST_F(PgmSetUnitTest, UserNamePlaceholderAsksForTheNameOnlyWhenNeeded) {
  TCountingEnv counting;
  counting.user = "anna";
  TSysEnv *previous = setSysEnv(&counting);
  std::string text = "/home/data";
  replaceUserNamePlaceholder(text);
  EXPECT_EQ(counting.asked, 0);
  text = "/srv/*UserName*/x/*username*";
  replaceUserNamePlaceholder(text);
  EXPECT_EQ(text, "/srv/anna/x/anna");
  // Without a user name the placeholder stays, so the path does not silently lose a part.
  counting.user = "";
  text = "*UserName*";
  replaceUserNamePlaceholder(text);
  EXPECT_EQ(text, "*UserName*");
  // counting is a local object, so the global pointer must not outlive this test.
  setSysEnv(previous);
}

TEST_F(PgmSetUnitTest, AppendQuotedParamQuotesOnlyWhatNeedsIt) {
  // A blank or tab calls for quotes; text already quoted is not quoted again. An empty parameter
  // adds nothing, not even the separating blank.
  struct Case {
    std::string param, expected;
  } cases[] = {
      {"C:\\My Files\\a.txt", "run \"C:\\My Files\\a.txt\""},
      {"\"already quoted\"", "run \"already quoted\""},
      {"/plain", "run /plain"},
      {"tab\there", "run \"tab\there\""},
      {"", "run"},
  };
  for (const Case &c : cases) {
    std::string line = "run";
    appendQuotedParam(line, c.param);
    EXPECT_EQ(line, c.expected) << c.param;
  }
}

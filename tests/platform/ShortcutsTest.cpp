/*
 * Checks that shortcuts become desktop entry files whose arguments survive quoting. createShortcut
 * turns the name into a file name, builds the Exec value with desktopExecValue and writes the
 * entry; parseDesktopEntry and splitDesktopExecValue undo this, so most checks are round trips.
 * The last test has gio start an entry, to compare with a reader that is not ours.
 */
#include "platform/Shortcuts.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

class ShortcutsTest : public VaultraTest {};

// Arguments full of what a desktop or a shell would otherwise interpret.
static const std::vector<std::string> kNastyArguments = {
    "DeadlineCheck", "a b", "", "say \"hi\"", "$HOME", "`id`", "back\\slash", "100%", "%f", "-x",
    "semi;colon", "tab\there", "line\nbreak", "~user", "it's", "=value"};

TEST_F(ShortcutsTest, EntryIsWrittenWholeAndReadsBackUnchanged) {
  const std::string folder = tempPath("menu/sub").string();  // made with its parents
  std::string link;
  ASSERT_TRUE(createShortcut("/opt/My Programs/vaultra", kNastyArguments, folder, "Fristen prüfen.LNK", &link));
  // The .LNK ending is dropped whatever its case, and .desktop takes its place; the name inside
  // the entry carries neither.
  EXPECT_EQ(link, folder + "/Fristen prüfen.desktop");
  const std::string text = readFileBytes(link);
  TDesktopEntry entry;
  ASSERT_TRUE(parseDesktopEntry(text, entry)) << text;
  EXPECT_EQ(entry.name, "Fristen prüfen");
  EXPECT_EQ(entry.program, "/opt/My Programs/vaultra");
  EXPECT_EQ(entry.arguments, kNastyArguments);
  // No working folder was passed in: it is the folder of the program.
  EXPECT_EQ(entry.workingFolder, "/opt/My Programs");
  // One entry per line: no argument broke a line of the file.
  EXPECT_NE(text.find("\nExec=\"/opt/My Programs/vaultra\" DeadlineCheck \"a b\" \"\" "), std::string::npos) << text;
  // A raw line break from the argument "line\nbreak" would raise this count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  // No temporary file is left beside it; the entry can be started.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  struct stat st {};
  ASSERT_EQ(::stat(link.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST_F(ShortcutsTest, ExecValueQuotesOnlyWhatNeedsIt) {
  // Values with special characters go in double quotes, with a backslash before a quote, dollar
  // sign, backtick or backslash. A percent sign is doubled, since a single one starts a field
  // code, and an empty argument becomes an empty pair of quotes so that it is not lost.
  struct Case {
    std::vector<std::string> args;
    const char *exec;
  } cases[] = {
      {{}, "/usr/bin/prog"},
      {{"multistart"}, "/usr/bin/prog multistart"},
      {{"DataPath=/d/x y"}, "/usr/bin/prog \"DataPath=/d/x y\""},
      {{"a\"b"}, "/usr/bin/prog \"a\\\"b\""},
      {{"$x", "`y`", "\\"}, "/usr/bin/prog \"\\$x\" \"\\`y\\`\" \"\\\\\""},
      {{"50%"}, "/usr/bin/prog 50%%"},
      {{""}, "/usr/bin/prog \"\""},
  };
  for (const Case &c : cases) {
    std::string value;
    ASSERT_TRUE(desktopExecValue("/usr/bin/prog", c.args, value));
    EXPECT_EQ(value, c.exec);
    std::vector<std::string> items;
    ASSERT_TRUE(splitDesktopExecValue(value, items));
    // The first item is the program itself, so the comparison starts at the second.
    EXPECT_EQ(std::vector<std::string>(items.begin() + 1, items.end()), c.args) << value;
  }
  std::string value = "x";
  // A control character such as the bell is refused, and the output is emptied instead of keeping
  // its old "x".
  EXPECT_FALSE(desktopExecValue("/usr/bin/prog", {std::string("bell\a")}, value));
  EXPECT_TRUE(value.empty());
  std::vector<std::string> items;
  EXPECT_FALSE(splitDesktopExecValue("/usr/bin/prog \"open", items));
}

TEST_F(ShortcutsTest, FileNamesStayInsideTheFolder) {
  // Each slash and control character turns into an underscore while dots stay, so "../../etc/x"
  // becomes ".._.._etc_x". An empty name gives an empty file name, which createShortcut refuses.
  struct Case {
    const char *name, *file;
  } cases[] = {
      {"Vaultra", "Vaultra.desktop"},
      {"Vaultra.lnk", "Vaultra.desktop"},
      {"Vaultra.LNK", "Vaultra.desktop"},
      {"Vaultra.desktop", "Vaultra.desktop"},
      {"../../etc/x", ".._.._etc_x.desktop"},
      {"a\nb\x01", "a_b_.desktop"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(shortcutFileName(c.name), c.file) << c.name;

  const std::string folder = tempPath("desk").string();
  std::string link;
  // The std::string picks the overload that takes the arguments as one text; a vector would pass
  // them already split.
  ASSERT_TRUE(createShortcut("/usr/bin/prog", std::string(), folder, "../escape", &link));
  EXPECT_EQ(fs::path(link).parent_path(), fs::path(folder));
  EXPECT_FALSE(fs::exists(tempPath("escape.desktop")));
}

TEST_F(ShortcutsTest, RefusalsWriteNothing) {
  const std::string folder = tempPath("f").string();
  // Starts with a value so that the check below can see a refusal clear it.
  std::string link = "old";
  EXPECT_FALSE(createShortcut("", std::string(), folder, "x", &link));
  EXPECT_TRUE(link.empty());
  EXPECT_FALSE(createShortcut("/usr/bin/prog", std::string(), "", "x", &link));
  EXPECT_FALSE(createShortcut("/usr/bin/prog", std::string(), folder, "", &link));
  EXPECT_FALSE(createShortcut("/usr/bin/prog", std::vector<std::string>{"a\x02"}, folder, "x", &link));
  EXPECT_FALSE(fs::exists(folder + "/x.desktop"));
  // A folder that cannot be made (a file stands in its place).
  writeFileBytes(tempPath("file"), "x");
  EXPECT_FALSE(createShortcut("/usr/bin/prog", std::string(), tempPath("file").string(), "x", &link));
  // The argument text is split by the command-line rules.
  ASSERT_TRUE(createShortcut("/usr/bin/prog", "wait:2 \"DataPath=/a b\"", folder, "x", &link));
  TDesktopEntry entry;
  ASSERT_TRUE(parseDesktopEntry(readFileBytes(link), entry));
  EXPECT_EQ(entry.arguments, (std::vector<std::string>{"wait:2", "DataPath=/a b"}));
}

// The desktop's own launcher reads the entry: the arguments reach the
// program exactly as written.
TEST_F(ShortcutsTest, DesktopLauncherPassesTheArgumentsVerbatim) {
  if (::access("/usr/bin/gio", X_OK) != 0) GTEST_SKIP() << "gio is not installed";
  const fs::path out = tempPath("args.txt");
  // In sh -c the argument after the script is $0, here the output path, and "$@" holds the rest.
  // The bar after each argument makes its end visible in the output.
  std::vector<std::string> args = {"-c", "printf '%s|' \"$@\" > \"$0\"", out.string()};
  args.insert(args.end(), {"a b", "say \"hi\"", "$HOME", "100%", "semi;colon", "it's"});
  std::string link;
  ASSERT_TRUE(createShortcut("/bin/sh", args, tempPath("apps").string(), "probe", &link));
  TProcessResult r = startProcess("/usr/bin/gio", {"launch", link}, "", 10000);
  if (!r.exited || r.exitCode != 0) GTEST_SKIP() << "gio cannot launch here";
  // gio can return before the program has run, so this polls for up to 5 seconds. The shell
  // creates the file before printf fills it, hence the short extra wait.
  for (int i = 0; i < 100 && !fs::exists(out); ++i) ::usleep(50000);
  ::usleep(100000);
  EXPECT_EQ(readFileBytes(out), "a b|say \"hi\"|$HOME|100%|semi;colon|it's|");
}

/*
 * Checks the rows of the data folder list and the write test behind them, on real temp folders.
 * The rows depend on the shared program settings, so the first test saves and restores these
 * itself, having no fixture to do it.
 */
#include "shell/DataFoldersFrameUnit.h"

#include <filesystem>

#include "base/ErrorUnit.h"
#include "base/PgmSetUnit.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

TEST(DataFoldersTest, RowsNameTheFoldersAndTheMissingProgramDataFolder) {
  TPgmSet saved = getPgmSet();
  const fs::path program = makeTempDir();
  getPgmSet().programFolder = program.string() + "/";
  auto rows = dataFolderRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].name, "APPDATA");
  EXPECT_EQ(rows[4].name, "PERSONAL");
  EXPECT_EQ(rows[3].path, kFolderNotFound);
  EXPECT_FALSE(isRealFolderPath(rows[3].path));
  EXPECT_TRUE(isRealFolderPath(rows[0].path));
  // Rows are worked out anew on each call, so the folder made here replaces the not-found text at
  // once.
  fs::create_directories(program / "Data");
  EXPECT_EQ(dataFolderRows()[3].path, program.string() + "/Data");
  getPgmSet() = saved;
  fs::remove_all(program);
}

TEST(DataFoldersTest, WriteTestLeavesNoFolderItMadeAndKeepsOneThatWasThere) {
  const fs::path folder = makeTempDir();
  EXPECT_EQ(writeTestFolder(folder.string()), "Ok");
  EXPECT_FALSE(fs::exists(folder / "test"));
  // Missing parents are made for the test and removed again.
  EXPECT_EQ(writeTestFolder((folder / "a" / "b").string()), "Ok");
  EXPECT_FALSE(fs::exists(folder / "a"));
  // The write test uses this same name for its trial folder, so it must tell a folder it found
  // from one it made.
  fs::create_directories(folder / "test");
  EXPECT_EQ(writeTestFolder(folder.string() + "/"), "Ok");
  EXPECT_TRUE(fs::is_directory(folder / "test"));
  // Below a plain file no folder can be made, also by root: the failing
  // result's text is shown.
  writeFileBytes(folder / "plain", "x");
  const std::string result = writeTestFolder((folder / "plain").string());
  EXPECT_EQ(result, getResultText(rCannotCreateFolder));
  fs::remove_all(folder);
}

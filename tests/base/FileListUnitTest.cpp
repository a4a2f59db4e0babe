/*
 * Checks a list of files gathered from several folders: what it takes in, what it refuses with a
 * message and how its items are refreshed and kept alive. Files are written to a temporary folder,
 * added by folder, by tree or one by one, and then looked up by folder and name. Lookup and
 * removal ignore case, while adding a single file compares exactly. Items are counted by
 * reference, so one item can belong to two lists.
 */
#include "base/FileListUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class FileListUnitTest : public VaultraTest {
 protected:
  // Returns the path with exactly one slash at the end. For an empty sub the path join already
  // ends in a slash, hence the test before adding one.
  std::string folder(const std::string &sub = "") const {
    std::string f = (tempDir / sub).string();
    if (f.back() != '/') f += '/';
    return f;
  }
};

}  // namespace

TEST_F(FileListUnitTest, AddingAFolderTwiceKeepsOneItemPerFileAndRefreshesIt) {
  writeFileBytes(tempPath("a.txt"), "aaa");
  writeFileBytes(tempPath("B.TXT"), "bb");
  writeFileBytes(tempPath("empty.txt"), "");
  writeFileBytes(tempPath("other.dat"), "x");
  fs::create_directory(tempPath("sub.txt"));

  TFileList_MultiFolders list;
  // The result counts new items, not matches, and the mask ignores case, so B.TXT is one of the
  // two.
  EXPECT_EQ(list.addFolderFiles(folder(), "*.txt"), 2);  // empty files and folders never listed
  EXPECT_EQ(list.count(), 2);
  writeFileBytes(tempPath("a.txt"), "aaaaaa");
  // Nothing is new on the second pass, yet the known item is read again: its size goes from 3 to
  // 6.
  EXPECT_EQ(list.addFolderFiles(folder(), "*.txt"), 0);
  EXPECT_EQ(list.count(), 2);
  TFileItem *a = list.getItem(list.indexOfFile(folder(), "A.TXT"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "a.txt");
  EXPECT_EQ(a->size, 6);
  EXPECT_TRUE(a->exists);
  EXPECT_EQ(list.addFolderFiles(folder(), "*.*"), 1);  // other.dat
}

// The limits of 256 characters for a folder and 260 for folder and name
// count characters, not bytes: a name of Cyrillic letters that fits is
// listed, and a file left out for its length is named in a message.
TEST_F(FileListUnitTest, LengthLimitsCountCharactersAndNameWhatTheySkip) {
  const std::string base = folder();
  // Leaves room for the filling name. With a base of 40 characters, 159 letters and a slash make
  // up the 200.
  ASSERT_LT(base.size(), 150u);
  const std::string dir = base + std::string(200 - base.size() - 1, 'd') + "/";
  ASSERT_EQ(dir.size(), 200u);
  std::string cyrillic;
  for (int i = 0; i < 55; ++i) cyrillic += "Ж";
  cyrillic += ".txt";  // 59 characters, 114 bytes: 259 characters with the folder
  const std::string ascii = std::string(56, 'a') + ".txt";  // 60 characters: 260 with the folder
  writeFileBytes(dir + cyrillic, "1");
  writeFileBytes(dir + ascii, "2");

  TFileList_MultiFolders list;
  // A total of 259 characters fits and 260 does not. Counted in bytes, the Cyrillic path would
  // come to 314 and be left out wrongly.
  EXPECT_EQ(list.addFolderFiles(dir, "*"), 1);
  EXPECT_GE(list.indexOfFile(dir, cyrillic), 0);
  EXPECT_LT(list.indexOfFile(dir, ascii), 0);
  EXPECT_TRUE(hooks.saw(ascii));
  EXPECT_FALSE(hooks.saw(cyrillic));

  // A folder of more than 256 characters is refused with a message too.
  std::string deep = dir + std::string(60, 'e') + "/";
  fs::create_directories(deep);
  // Drops the message about the long file name, so the next check can be met by the refused folder
  // alone, whose path has 261 characters.
  hooks.entries.clear();
  EXPECT_EQ(list.addFolderFiles(deep, "*"), 0);
  EXPECT_TRUE(hooks.saw(deep));
}

TEST_F(FileListUnitTest, FolderTreeWalksSubFoldersOnceEvenThroughALinkLoop) {
  fs::create_directories(tempPath("one/two"));
  writeFileBytes(tempPath("top.txt"), "1");
  writeFileBytes(tempPath("one/mid.txt"), "2");
  writeFileBytes(tempPath("one/two/deep.txt"), "3");
  // The link leads back to the top, so a walk that follows it blindly would never end. Each file
  // must still be counted once, which makes three.
  fs::create_directory_symlink(tempDir, tempPath("one/two/back"));
  TFileList_MultiFolders list;
  EXPECT_EQ(list.addFolderTree(tempDir.string(), "*"), 3);
  EXPECT_GE(list.indexOfFile(folder("one/two"), "deep.txt"), 0);
  EXPECT_EQ(list.addFolderTree("relative/folder/", "*"), 0);
}

TEST_F(FileListUnitTest, AddFileNeedsAnAbsoluteFolder) {
  TFileList_MultiFolders list;
  // Drive and UNC folders are refused here as well, although isAbsolutePath() accepts such forms.
  // Each refusal returns null and shows one message.
  EXPECT_EQ(list.addFile("relative/", "x.txt"), nullptr);
  EXPECT_EQ(list.addFile("C:\\Programme\\", "x.txt"), nullptr);
  EXPECT_EQ(list.addFile("\\\\server\\share\\", "x.txt"), nullptr);
  ASSERT_EQ(hooks.texts().size(), 3u);
  EXPECT_EQ(hooks.texts()[0], "Invalid file path\rrelative/");

  // A missing slash is added to the folder. The file need not be there: the item is created all
  // the same, with exists false.
  TFileItem *item = list.addFile(tempDir.string(), "x.txt");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->folder, folder());
  EXPECT_FALSE(item->exists);
  EXPECT_EQ(list.addFile(folder(), "x.txt"), item);
  EXPECT_NE(list.addFile(folder(), "X.txt"), item);  // exact comparison
  EXPECT_EQ(list.count(), 2);
  EXPECT_TRUE(list.removeFile(folder(), "X.TXT"));  // both spellings go
  EXPECT_EQ(list.count(), 0);
  EXPECT_FALSE(list.removeFile(folder(), "x.txt"));
}

TEST_F(FileListUnitTest, RefreshFindsFilesInAnyCaseButNotFolders) {
  writeFileBytes(tempPath("Data.QDA"), "12345");
  fs::create_directory(tempPath("dir"));
  TFileItem item;
  // The folder may come without its slash, and the item takes over the spelling on disk in place
  // of the one asked for.
  EXPECT_TRUE(item.refresh(tempDir.string(), "data.qda"));
  EXPECT_EQ(item.name, "Data.QDA");
  EXPECT_EQ(item.size, 5);
  std::string path;
  item.fullPath(path);
  EXPECT_EQ(path, folder() + "Data.QDA");
  // The item described a real file a moment ago; a failed refresh must take that back.
  EXPECT_FALSE(item.refresh(folder(), "dir"));
  EXPECT_FALSE(item.exists);
  TFileItem blank;
  // The path still holds the earlier result, so this shows that an item without folder and name
  // clears it.
  blank.fullPath(path);
  EXPECT_EQ(path, "");
  blank.setPath(folder(), "DATA.qda", true);
  EXPECT_TRUE(blank.exists);
}

TEST_F(FileListUnitTest, ItemSharedByTwoListsOutlivesTheFirst) {
  writeFileBytes(tempPath("f.txt"), "x");
  auto second = std::make_unique<TFileList_MultiFolders>();
  TFileItem *item = nullptr;
  {
    TFileList_MultiFolders first;
    item = first.addFile(folder(), "f.txt");
    // The second list takes its own reference. When the first list goes at the end of the block,
    // the count drops to 1 instead of the item being deleted, so the raw pointer stays valid.
    second->add(item);
  }
  item->setPath("", "", true);  // still alive
  EXPECT_TRUE(item->exists);
  EXPECT_EQ(item->refCount, 1);
}

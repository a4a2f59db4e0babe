/*
 * Follows a file on disk into its folder, file, link, entry and group records, and from the
 * records back to a path. Folder and file records are found again by their exact path, so adding a
 * file twice adds a link and no second file record. A path below the data folder is stored with a
 * placeholder and resolved against the current setting each time it is read. Stored text may come
 * from elsewhere, so checkedPathOfFile judges it before a path is used.
 */
#include "tools/LinkedFilesStore.h"

#include <unistd.h>

#include "base/PgmSetUnit.h"
#include "tests/tools/ToolsTestSupport.h"

namespace {

class LinkedFilesStoreTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    savedDataFolder_ = getPgmSet().dataFolder;
    // Files below this folder are stored with the placeholder, those in outside with their full
    // path; the tests need both kinds.
    getPgmSet().dataFolder = folder;
    // Outside the data folder, which is the test's own folder.
    char pattern[] = "/tmp/vaultra-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    outside = std::string(pattern) + "/";
    change([&](TMiniDB &) { person = named(5, "Erika Muster"); });
  }
  void TearDown() override {
    getPgmSet().dataFolder = savedDataFolder_;
    std::error_code ignored;
    std::filesystem::remove_all(outside, ignored);
    ToolsDataTest::TearDown();
  }
  // The file is written first because readRealFileName describes what is on disk. A failed read is
  // reported but does not end the test.
  TRealFileNameRec fileAt(const std::string &path, const std::string &bytes = "x") {
    writeFileBytes(path, bytes);
    TRealFileNameRec rec;
    EXPECT_TRUE(readRealFileName(path, rec)) << path;
    return rec;
  }
  std::string outside;
  int64_t person = 0;

 private:
  std::string savedDataFolder_;
};

TEST_F(LinkedFilesStoreTest, PlaceholderSurvivesMovingTheDataFolder) {
  std::filesystem::create_directories(folder + "Documents");
  const TRealFileNameRec rec = fileAt(folder + "Documents/plan.pdf", "12345");
  // The empty date makes the group take the date of the file; the other tests pass a fixed one.
  const int64_t link = addPickedFileToRecord(person, rec, "", "Grundriss", true);
  ASSERT_GT(link, 0);
  const int64_t file = fileOfLink(link);
  EXPECT_EQ(value(folderOfFile(file), "path"), "*DataPath*/Documents/");
  EXPECT_EQ(value(file, "fsz"), "5");
  // The first ten of the 19 characters are the date, which the group title below has to match.
  EXPECT_EQ(value(file, "fdt").size(), 19u);
  EXPECT_EQ(linkedFileTextOfRecord(person), folder + "Documents/plan.pdf");
  // The group title is the file's own date.
  const int64_t entry = DB->getFirstLinkedId(link, classFileEntry);
  EXPECT_EQ(value(DB->getFirstLinkedId(entry, classFileGroup), "d"), value(file, "fdt").substr(0, 10));

  // Only the setting changes and nothing is moved on disk. The check still succeeds, so it judges
  // the text of the path and does not ask whether the file exists.
  getPgmSet().dataFolder = "/moved/elsewhere/";
  std::string path;
  EXPECT_TRUE(checkedPathOfFile(file, path));
  EXPECT_EQ(path, "/moved/elsewhere/Documents/plan.pdf");
}

TEST_F(LinkedFilesStoreTest, RecordsFoundAgainExactlyAndReactivated) {
  // The two names differ only in the case of one letter, which takes a file system that tells them
  // apart.
  const TRealFileNameRec upper = fileAt(outside + "Plan.pdf");
  const TRealFileNameRec lower = fileAt(outside + "plan.pdf", "");
  const int64_t a = addPickedFileToRecord(person, upper, "2026-06-01", "A", false);
  const int64_t b = addPickedFileToRecord(person, lower, "2026-06-01", "B", false);
  const int64_t c = addPickedFileToRecord(person, upper, "2026-06-01", "C", false);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(fileOfLink(a), fileOfLink(b)) << "two files that differ in case are two records";
  EXPECT_EQ(fileOfLink(a), fileOfLink(c)) << "the same file is one record with two links";
  EXPECT_EQ(folderOfFile(fileOfLink(a)), folderOfFile(fileOfLink(b)));
  EXPECT_FALSE(DB->hasValue(fileOfLink(b), "fsz")) << "an empty file has no size";
  // All three entries carry the same date and so share one group.
  EXPECT_EQ(linked(person, classFileGroup).size(), 1u);

  // A deactivated folder record is taken again, not doubled.
  const int64_t folderId = folderOfFile(fileOfLink(a));
  change([&](TMiniDB &db) { db.setValue(folderId, "v", "0"); });
  DB->setActiveOfId(folderId, false);
  // The lookup has to find the inactive record by its path and switch it on. A second record for
  // the same path would split the folder's files between two.
  change([&](TMiniDB &) { EXPECT_EQ(getOrCreateFolderRecord(outside), folderId); });
  EXPECT_TRUE(DB->isActive(folderId));
  // So is it for a new file in that folder.
  change([&](TMiniDB &db) { db.setValue(folderId, "v", "0"); });
  DB->setActiveOfId(folderId, false);
  // Here the folder is reached through the normal way of adding a file, which must reactivate it
  // just as the direct call does.
  const int64_t d = addPickedFileToRecord(person, fileAt(outside + "neu.pdf"), "2026-06-01", "D", false);
  ASSERT_GT(d, 0);
  EXPECT_EQ(folderOfFile(fileOfLink(d)), folderId);
  EXPECT_TRUE(DB->isActive(folderId));
}

TEST_F(LinkedFilesStoreTest, HandoverEntriesAreShared) {
  const TRealFileNameRec rec = fileAt(outside + "quittung.pdf");
  const int64_t a = addPickedFileToHandover(person, rec, "Ausgaben", "{G1}", "Ausgabe S1");
  // The same handover id leads to the entry made by the first call, so that entry ends up with two
  // links.
  const int64_t b = addPickedFileToHandover(person, rec, "Ausgaben", "{G1}", "Ausgabe S1");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  const int64_t entry = findEntryByHandover(person, "{G1}");
  EXPECT_EQ(linked(entry, classFileLink).size(), 2u);
  EXPECT_EQ(findEntryByHandover(person, "{g1}"), 0) << "GUIDs compare exactly";
  // An empty handover id is refused with 0, as it could not tell one handover from another.
  EXPECT_EQ(addPickedFileToHandover(person, rec, "Ausgaben", "", "x"), 0);
}

TEST_F(LinkedFilesStoreTest, StoredPathsThatAreNotTrusted) {
  struct Case {
    const char *folderPath, *name;
    bool usable;
  } cases[] = {
      {"/srv/docs/", "plan.pdf", true},
      {"*DataPath*/Documents/", "plan.pdf", true},
      {"*datapath*\\Documents\\", "plan.pdf", true},
      {"/srv/docs/", "../x", false},
      {"/srv/docs/", "/etc/passwd", false},
      {"/srv/docs/", "a/b", false},
      {"/srv/docs/", "a\\b", false},
      {"/srv/docs/", "..", false},
      {"/srv/docs/", ".", false},
      {"/srv/docs/", "a\tb", false},
      {"*DataPath*/../../etc/", "passwd", false},
      {"/srv/./docs/", "plan.pdf", false},
      {"C:\\Docs\\", "plan.pdf", false},
      {"\\\\server\\share\\", "plan.pdf", false},
      {"docs/", "plan.pdf", false},
  };
  // The records are written directly, so the text reaches the check exactly as listed. No link is
  // needed, because checkedPathOfFile starts from the file record. Backslashes pass in the folder
  // part behind the placeholder, but not in a drive or share path, nor in the name. The
  // placeholder does not excuse a ".." after it.
  for (const Case &c : cases) {
    int64_t file = 0;
    change([&](TMiniDB &db) {
      const int64_t f = db.newRecord(classFileFolder);
      db.setValue(f, "path", c.folderPath);
      file = db.newRecord(classFile);
      db.setValue(file, "fnp", c.name);
      db.link(file, f, classFile, classFileFolder);
    });
    std::string path;
    EXPECT_EQ(checkedPathOfFile(file, path), c.usable) << c.folderPath << " + " << c.name << " = " << path;
  }
}

}  // namespace

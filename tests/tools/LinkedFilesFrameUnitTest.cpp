/*
 * Runs the table, open, copy and delete functions for linked files against real files on disk and
 * a test database. The fixture keeps a data folder and a separate outside folder, so a test can
 * tell whether a file was copied in, left alone or deleted. Records come from attach, which adds a
 * file the normal way, or from rawLink, which stores any folder and name text directly. Stubs
 * replace the opener and the random source, so opened paths and generated copy names are
 * predictable. Answers to questions must be queued in hooks.answers before the call that asks.
 */
#include "tools/LinkedFilesFrameUnit.h"

#include <unistd.h>

#include "base/PgmSetUnit.h"
#include "base/TableUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "tests/support/FailureSweep.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/LinkedFilesStore.h"

namespace {

// At namespace scope because the opener is a plain function pointer and cannot reach the fixture.
// SetUp clears it, or a test would see the paths of an earlier one.
std::vector<std::string> opened;
bool recordOpen(const std::string &path) {
  opened.push_back(path);
  return true;
}
// A constant draw fixes the number in a copy's name: with 37 the names tried are [137], [237],
// [337].
int32_t fixedRandom() { return 37; }

class LinkedFilesFrameTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    // The settings and both hooks are global to the test process, so the old values are kept here
    // for TearDown to put back.
    savedDataFolder_ = getPgmSet().dataFolder;
    getPgmSet().dataFolder = folder;
    previousOpener_ = linkedFilesOpener;
    previousRandom_ = linkedFilesRandom;
    linkedFilesOpener = recordOpen;
    linkedFilesRandom = fixedRandom;
    opened.clear();
    // Outside the data folder, which is the test's own folder.
    char pattern[] = "/tmp/vaultra-outside-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why pattern is a writable array and
    // holds the real path afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    outside = std::string(pattern) + "/";
    change([&](TMiniDB &) { person = named(5, "Erika Muster"); });
  }
  void TearDown() override {
    linkedFilesOpener = previousOpener_;
    linkedFilesRandom = previousRandom_;
    getPgmSet().dataFolder = savedDataFolder_;
    // With an error code remove_all reports a failure instead of throwing, so the base TearDown
    // still runs.
    std::error_code ignored;
    std::filesystem::remove_all(outside, ignored);
    ToolsDataTest::TearDown();
  }
  // Returns the id of the link record, not of the file record; fileOfLink leads from one to the
  // other. Attaching the same path twice gives two links to one file record.
  int64_t attach(const std::string &path, const std::string &bytes = "data", const std::string &entry = "E") {
    writeFileBytes(path, bytes);
    TRealFileNameRec rec;
    EXPECT_TRUE(readRealFileName(path, rec));
    return addPickedFileToRecord(person, rec, "2026-06-01", entry, false);
  }
  // A link to a file record with raw stored folder and name.
  int64_t rawLink(const std::string &folderPath, const std::string &name) {
    int64_t link = 0;
    change([&](TMiniDB &db) {
      // The chain is built from the far end: folder, file, link, then a dated entry of the person.
      // No file on disk is needed or looked at.
      const int64_t f = db.newRecord(classFileFolder);
      db.setValue(f, "path", folderPath);
      const int64_t file = db.newRecord(classFile);
      db.setValue(file, "fnp", name);
      db.link(file, f, classFile, classFileFolder);
      link = newLinkRecord(file);
      const int64_t entry = addDatedEntry(person, "2026-06-02", "hostile");
      db.link(entry, link, classFileEntry, classFileLink);
    });
    return link;
  }
  // The path comes back through the first argument and ends in a separator, as the tests append
  // file names straight to it.
  std::string yearFolder() {
    std::string f;
    getYearDocumentsFolder(f, true, true);
    return f;
  }
  std::string outside;
  int64_t person = 0;

 private:
  std::string savedDataFolder_;
  bool (*previousOpener_)(const std::string &) = nullptr;
  int32_t (*previousRandom_)() = nullptr;
};

TEST_F(LinkedFilesFrameTest, TableRowsAndFolderTexts) {
  const int64_t a = attach(outside + "a.pdf", "a", "Vertrag");
  attach(outside + "b.pdf", "b", "Vertrag 2");
  const int64_t gone = attach(outside + "c.pdf");
  // The deactivated link still exists as a record but must not appear as a row, hence two rows for
  // three attached files.
  change([&](TMiniDB &db) { db.deactivateRecord(gone); });
  const auto table = buildLinkedFilesTable(person);
  ASSERT_EQ(table->dataRowCount(), 2);
  EXPECT_EQ(table->row(1)->idA, a);
  EXPECT_EQ(table->row(1)->getCellText(1), "Vertrag");
  EXPECT_EQ(table->row(1)->getCellText(2), "a.pdf");
  EXPECT_EQ(table->row(1)->getCellText(3), outside);
  EXPECT_EQ(rowOfHandover(table.get(), "{none}"), -1);
  // The placeholder and the Documents part are recognised in either case and with either slash.
  // They become the "intern Vaultra" prefix and the last separator is dropped; a path without the
  // placeholder stays as it is.
  EXPECT_EQ(folderDisplayPath("*DataPath*/Documents/2026 attached files/"), "intern Vaultra 2026 attached files");
  EXPECT_EQ(folderDisplayPath("*DATAPATH*\\DOCUMENTS\\x\\"), "intern Vaultra x");
  EXPECT_EQ(folderDisplayPath("/srv/x/"), "/srv/x/");
}

// Records that other workstations may have written: nothing on disk is
// opened, copied or deleted through them.
TEST_F(LinkedFilesFrameTest, HostileRecordsTouchNothing) {
  writeFileBytes(outside + "target.txt", "keep");
  ASSERT_EQ(::symlink((outside + "target.txt").c_str(), (outside + "link.txt").c_str()), 0);
  // The literal is split because E is a hex digit: written in one piece, the escape would swallow
  // it.
  writeFileBytes(outside + "tool", "\x7f" "ELF....");
  writeFileBytes(outside + "script.sh", "#!/bin/sh\n");
  writeFileBytes(outside + "start.desktop", "[Desktop Entry]\n");
  struct Case {
    std::string folderPath, name;
  } cases[] = {
      {outside, "../outside/target.txt"}, {outside, "/etc/passwd"}, {outside, "a/b"}, {outside, ".."},
      {"*DataPath*/../../etc/", "passwd"}, {"C:\\Docs\\", "target.txt"}, {"outside/", "target.txt"},
      {outside, "link.txt"},
  };
  for (const Case &c : cases) {
    const int64_t link = rawLink(c.folderPath, c.name);
    // With Yes waiting for whatever might be asked, a file that survives was protected by the path
    // check and not by a missing confirmation.
    hooks.answers = {mrYes, mrYes, mrYes};
    EXPECT_FALSE(openLinkedFile(link)) << c.name;
    copyLinkedFileToDataFolder(link);
    deleteLinkedFileEntry(link);
  }
  // Programs and desktop entries are never handed to the desktop.
  for (const char *name : {"tool", "script.sh", "start.desktop"})
    EXPECT_FALSE(openLinkedFile(rawLink(outside, name))) << name;
  EXPECT_TRUE(opened.empty());
  // symlink_status looks at the link itself, so link.txt counts as present only if the link was
  // not removed.
  for (const char *name : {"target.txt", "link.txt", "tool", "script.sh", "start.desktop"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(outside + name))) << name;
  EXPECT_TRUE(std::filesystem::is_empty(yearFolder())) << "no copy was made";
  EXPECT_TRUE(hooks.saw("Datei nicht gefunden:"));
}

TEST_F(LinkedFilesFrameTest, OpenAndShowFolder) {
  const int64_t link = attach(outside + "plan.pdf");
  ASSERT_TRUE(openLinkedFile(link));
  // The folder goes through the same opener as the file, so both land in opened in the order of
  // the calls.
  ASSERT_TRUE(openLinkedFileFolder(link));
  EXPECT_EQ(opened, (std::vector<std::string>{outside + "plan.pdf", outside}));
  std::filesystem::remove(outside + "plan.pdf");
  hooks.entries.clear();
  EXPECT_FALSE(openLinkedFile(link));
  EXPECT_TRUE(hooks.saw(outside + "plan.pdf"));
}

TEST_F(LinkedFilesFrameTest, CopyNames) {
  const std::string target = tempDir.string() + "/target/";
  std::filesystem::create_directories(target);
  // These names are taken in the target folder, and plan [237].pdf below only in the source
  // folder. So plan.pdf fails, then 137 in the target, then 237 in the source, and 337 is the
  // first one free in both. Without an extension, as in notes, the number goes at the end.
  for (const char *name : {"plan.pdf", "notes", "plan [137].pdf"}) writeFileBytes(target + name, "x");
  writeFileBytes(outside + "plan [237].pdf", "x");
  EXPECT_EQ(copyTargetName(target, outside, "new.pdf"), "new.pdf");
  EXPECT_EQ(copyTargetName(target, outside, "notes"), "notes [137]");
  EXPECT_EQ(copyTargetName(target, outside, "plan.pdf"), "plan [337].pdf") << "free in both folders";
  // A relative target folder gives an empty name, which stands for a refusal.
  EXPECT_EQ(copyTargetName("target/", outside, "plan.pdf"), "");
}

TEST_F(LinkedFilesFrameTest, CopyIntoDataFolder) {
  const int64_t link = attach(outside + "plan.pdf", "content");
  // A different file already has this name in the year's folder, which forces the copy to become
  // plan [137].pdf.
  writeFileBytes(yearFolder() + "plan.pdf", "other");
  EXPECT_TRUE(linkedFilesPopupState(link).copyToDataFolder);
  hooks.answers = {mrYes};
  ASSERT_TRUE(copyLinkedFileToDataFolder(link));
  const int64_t file = fileOfLink(link);
  // Reading through another workstation shows that the new name reached the database file and not
  // just this process's memory.
  TMiniDB *other = otherWorkstation();
  EXPECT_EQ(value(file, "fnp", other), "plan [137].pdf");
  EXPECT_EQ(value(file, "origFn", other), outside + "plan.pdf");
  EXPECT_EQ(readFileBytes(yearFolder() + "plan [137].pdf"), "content");
  EXPECT_FALSE(std::filesystem::exists(outside + "plan.pdf")) << "the source was deleted on Yes";
  EXPECT_FALSE(linkedFilesPopupState(link).copyToDataFolder) << "the file lies in the data folder now";
}

TEST_F(LinkedFilesFrameTest, CopyRefusedByAnotherWorkstationLeavesNoCopy) {
  const int64_t link = attach(outside + "plan.pdf");
  const int64_t file = fileOfLink(link);
  asOther([&](TMiniDB &db) {
    int32_t token = 0;
    // The database file is locked just long enough to lock the record. The record lock outlives
    // it, and that is what makes the copy fail below.
    ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
    ASSERT_TRUE(db.lockRecordForEdit(file, false, token, false));
    db.unlockDatabaseFile(token);
  });
  hooks.entries.clear();
  EXPECT_FALSE(copyLinkedFileToDataFolder(link));
  EXPECT_FALSE(hooks.texts().empty()) << "the refusal is shown";
  EXPECT_TRUE(std::filesystem::is_empty(yearFolder()));
  EXPECT_TRUE(std::filesystem::exists(outside + "plan.pdf"));
  EXPECT_EQ(value(file, "fnp"), "plan.pdf");
}

// A copy whose change of the records did not reach the file: the change
// waits in memory and a later save writes it, so the copy it names stays,
// and the source is kept without asking.
TEST_F(LinkedFilesFrameTest, CopyWhoseSaveWaitsKeepsTheCopyItNames) {
  const int64_t link = attach(outside + "plan.pdf", "content");
  const int64_t file = fileOfLink(link);
  TFsFaultPlan plan = everySnapshotSaveFails();
  fsSetFaultPlan(&plan);
  // Yes is queued although no question is expected: if one were asked, the source would be deleted
  // and the check of its content would fail.
  hooks.answers = {mrYes};
  hooks.entries.clear();
  EXPECT_FALSE(copyLinkedFileToDataFolder(link));
  // The plan is a local variable known to the file layer by pointer, so it is taken out before an
  // assertion can leave the test.
  fsSetFaultPlan(nullptr);
  // Without a hit the save never met the fault and the checks below would prove nothing.
  ASSERT_GE(plan.hits, 1);
  EXPECT_TRUE(hooks.texts("question").empty());
  EXPECT_EQ(readFileBytes(outside + "plan.pdf"), "content");
  // A change that does nothing still saves, and carries the waiting one to the file.
  change([](TMiniDB &) {});
  TMiniDB *other = otherWorkstation();
  ASSERT_EQ(value(file, "fnp", other), "plan.pdf");
  EXPECT_EQ(readFileBytes(yearFolder() + "plan.pdf"), "content") << "the file the records name";
}

TEST_F(LinkedFilesFrameTest, DeletingEntries) {
  const int64_t first = attach(outside + "plan.pdf");
  // The second attach finds the same file record, so the file has two links. Deleting the first
  // entry leaves file and record alone; only deleting the last one asks, and Yes removes the file
  // on disk too.
  const int64_t second = attach(outside + "plan.pdf");
  const int64_t file = fileOfLink(first);
  ASSERT_EQ(file, fileOfLink(second));
  ASSERT_TRUE(deleteLinkedFileEntry(first));
  EXPECT_TRUE(hooks.texts("question").empty()) << "one of two entries: nothing asked";
  EXPECT_TRUE(DB->isActive(file));
  hooks.answers = {mrYes};
  ASSERT_TRUE(deleteLinkedFileEntry(second));
  EXPECT_EQ(hooks.texts("question").size(), 1u);
  EXPECT_FALSE(DB->isActive(file));
  EXPECT_FALSE(std::filesystem::exists(outside + "plan.pdf"));
  EXPECT_EQ(buildLinkedFilesTable(person)->dataRowCount(), 0);
}

}  // namespace

/*
 * Runs the file helpers against real files in a temporary folder and checks result codes, file
 * contents and the names left behind. Failures are provoked in two ways: by the state of the disk,
 * such as a folder in place of a file, and by a TFsFaultPlan that makes a counted system call
 * fail. The plan is a local of the test handed over by pointer, so it has to be taken away again
 * before the outcome is checked. Several tests also pin how names are matched: a file is found
 * whatever its case, and writers then keep the spelling found.
 */
#include "base/FileCtrl2.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "base/SLUnit.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

class FileCtrl2Test : public VaultraTest {
 protected:
  void TearDown() override {
    // A failed ASSERT leaves a test early, perhaps with a plan still set. Its local plan is dead
    // by then, so the pointer has to go before anything else works with files.
    fsSetFaultPlan(nullptr);
    VaultraTest::TearDown();
  }
  std::string p(const std::string &name) const { return tempPath(name).string(); }
  // Lists the names directly in the folder, without descending. The set sorts them, so comparisons
  // do not depend on the order in which the directory returns its entries.
  std::set<std::string> entries(const fs::path &folder) const {
    std::set<std::string> names;
    for (auto &e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
};

TEST_F(FileCtrl2Test, ByteOrderMarksAreDetectedInOrder) {
  // The order of the tests matters: FF FE 00 00 begins with the UTF-16 mark FF FE and must be
  // recognised as UTF-32 first. With one zero less, three bytes in all, it is UTF-16 with a mark
  // of 2.
  struct Case {
    std::string bytes;
    BOMType type;
    int mark;
  } cases[] = {
      {"", bomNoBOM, 0},
      {"\xFF", bomNoBOM, 0},
      {std::string("\xFF\xFE\x00\x00", 4), bomUTF32LE, 4},
      {std::string("\x00\x00\xFE\xFF", 4), bomUTF32BE, 4},
      {"\xEF\xBB\xBF" "A", bomUTF8, 3},
      {"\xFF\xFE" "A", bomUTF16LE, 2},
      {std::string("\xFF\xFE\x00", 3), bomUTF16LE, 2},
      {"\xFE\xFF", bomUTF16BE, 2},
      {"ab", bomNoBOM, 0},
  };
  for (const auto &c : cases) {
    // Starts at -1 so that the cases without a mark prove that 0 is really written.
    int mark = -1;
    EXPECT_EQ(detectBOM(c.bytes, mark), c.type) << c.bytes.size();
    EXPECT_EQ(mark, c.mark);
  }
}

TEST_F(FileCtrl2Test, TextFilesAreConvertedByTheirMark) {
  // FF FE 41 00 42 00 gives "AB"; without the last zero, three bytes follow the mark, which is no
  // whole number of UTF-16 units, and the type becomes bomFileErr. A file without a mark is read
  // as ANSI even if its bytes would be valid UTF-8, so C3 A4 turns into two characters.
  struct Case {
    std::string bytes;
    std::string text;
    BOMType type;
  } cases[] = {
      {"\xEF\xBB\xBF" "A", "A", bomUTF8},
      {std::string("\xFF\xFE" "A\0B\0", 6), "AB", bomUTF16LE},
      {std::string("\xFF\xFE" "A\0B", 5), "", bomFileErr},
      {"\xC3\xA4", "\xC3\x83\xC2\xA4", bomNoBOM},  // two ANSI characters, not one umlaut
      {"M\xFCller \x80", "M\xC3\xBCller \xE2\x82\xAC", bomNoBOM},
      {std::string("\xFF\xFE\0\0", 4), "", bomUTF32LE},
  };
  int i = 0;
  for (const auto &c : cases) {
    std::string name = p("t" + std::to_string(i++) + ".txt");
    writeFileBytes(name, c.bytes);
    std::string text;
    BOMType type = bomNotTested;
    // The call returns rOk for the odd-length file as well. A caller has to look at the type to
    // tell bomFileErr from an empty file.
    EXPECT_EQ(loadTextFileAsUtf8(text, name, type, 0), rOk);
    EXPECT_EQ(type, c.type) << name;
    EXPECT_EQ(text, c.text) << name;
  }
}

TEST_F(FileCtrl2Test, LoadingWholeFiles) {
  std::string name = p("hundred.bin");
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += char(i);
  writeFileBytes(name, bytes);
  std::string got;
  // The limit cuts without an error: of the 100 bytes, 0 to 9 arrive and the result is still rOk.
  EXPECT_EQ(loadFileToStringMax(name, got, 10), rOk);
  EXPECT_EQ(got, bytes.substr(0, 10));
  EXPECT_EQ(loadFileToString(got, name), rOk);
  EXPECT_EQ(got, bytes);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(loadFileToString(got, p("missing.bin")), rFileNotFound);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150)) << "no retries for a missing file";
  // The string held 100 bytes from the load before, so this proves that a failed load clears it.
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(loadFileToString(got, ""), rNoFilename);
  // A folder exists but cannot be read as a file, hence a different code from that of a missing
  // name.
  EXPECT_EQ(loadFileToString(got, tempDir.string()), rCannotOpenFile);

  // A truncated read is an error, not a short text.
  TFsFaultPlan plan;
  // Calls are counted from 1, and steps narrows the counting to reads, so this strikes the first
  // read and not the open before it.
  plan.failAt = 1;
  plan.err = 0;  // the read ends early
  plan.steps = fsStepRead;
  fsSetFaultPlan(&plan);
  EXPECT_EQ(loadFileToString(got, name), rFileReadErr);
  fsSetFaultPlan(nullptr);
  EXPECT_TRUE(got.empty());
}

TEST_F(FileCtrl2Test, KnownNamesAreFoundWhateverTheirCaseAndSeparators) {
  writeFileBytes(p("Data.QDA"), "x");
  // Differs from the real path twice, by the backslash before the name and by its lower case. Both
  // are bridged in one lookup, and findFileNameNoCase returns the path as it stands on disk.
  std::string wanted = tempDir.string() + "\\data.qda";
  EXPECT_TRUE(fileExistsW(wanted));
  EXPECT_EQ(getFileSize64(wanted), 1);
  std::string got;
  EXPECT_EQ(loadFileToString(got, wanted), rOk);
  EXPECT_EQ(got, "x");
  EXPECT_EQ(findFileNameNoCase(wanted), p("Data.QDA"));
  EXPECT_FALSE(fileExistsW(p("other.qda")));
  EXPECT_FALSE(fileExistsW(tempDir.string()));  // a folder is no file
}

TEST_F(FileCtrl2Test, SavingWholeFiles) {
  std::string name = p("out.bin");
  // Zero bytes are a valid content and create an empty file. A null buffer with a size of 5 or a
  // negative size is refused before a file appears.
  EXPECT_EQ(saveBufferToFile(name, "", 0), rOk);
  EXPECT_TRUE(fs::exists(name));
  EXPECT_EQ(fs::file_size(name), 0u);
  EXPECT_EQ(saveBufferToFile(p("nil.bin"), nullptr, 5), rParametersErr);
  EXPECT_EQ(saveBufferToFile(p("neg.bin"), "x", -1), rParametersErr);
  EXPECT_FALSE(fs::exists(p("nil.bin")));
  EXPECT_EQ(saveBufferToFile("", "x", 1), rNoFilename);
  // A relative name is refused with the same code as a missing folder, while an empty name has a
  // code of its own.
  EXPECT_EQ(saveStringToFile("relative.bin", "x"), rCannotCreateFile);
  EXPECT_EQ(saveStringToFile(p("no/such/folder.bin"), "x"), rCannotCreateFile);
  EXPECT_EQ(saveStringToFile(name, "content"), rOk);
  EXPECT_EQ(readFileBytes(name), "content");
}

// Each whole-file write fails at every counted system call in turn: the
// result must be a failure, the target the whole old or the whole new file,
// and no temporary file may be left.
TEST_F(FileCtrl2Test, WholeFileWritesFailingAtEveryStepKeepOldOrNewFile) {
  const std::string name = p("whole.bin"), source = p("source.bin");
  // The contents differ in letter and length, so a target that is partly written or partly
  // overwritten equals neither of them.
  const std::string oldBytes(70000, 'o'), newBytes(150000, 'n');
  writeFileBytes(source, newBytes);
  struct Op {
    const char *what;
    std::function<bool()> run;
    bool retriesOpen;  // a failed open of the source is tried again
  } ops[] = {
      {"saveStringToFile", [&] { return saveStringToFile(name, newBytes) == rOk; }, false},
      {"copyFileBuffered", [&] { return copyFileBuffered(source, name, false, true, true); }, true},
  };
  for (const auto &op : ops) {
    // Each round restores the old file and moves the fault one call further. Once it lies behind
    // the last call, plan.hits stays 0, the run must have succeeded and the loop ends; the limit
    // of 50 stops it if that never happens.
    for (int step = 1;; ++step) {
      ASSERT_LT(step, 50) << op.what;
      writeFileBytes(name, oldBytes);
      TFsFaultPlan plan;
      plan.failAt = step;
      // Odd steps report a full disk and even ones an I/O error, so both kinds of failure are met
      // along the way.
      plan.err = step % 2 ? ENOSPC : EIO;
      fsSetFaultPlan(&plan);
      bool ok = op.run();
      // Taken away before the checks, so that reading the result back cannot meet the fault.
      fsSetFaultPlan(nullptr);
      std::string now = readFileBytes(name);
      EXPECT_TRUE(now == oldBytes || now == newBytes) << op.what << " step " << step;
      // The exact set of names is compared: a temporary file left behind would be a third entry.
      EXPECT_EQ(entries(tempDir), (std::set<std::string>{"source.bin", "whole.bin"})) << op.what << " step " << step;
      if (plan.hits == 0) {
        EXPECT_TRUE(ok && now == newBytes) << op.what;
        break;
      }
      // The first counted call of the copy opens the source. The second try has a higher number
      // and passes, so the copy succeeds although the fault struck.
      if (op.retriesOpen && step == 1) {
        EXPECT_TRUE(ok && now == newBytes);
        continue;
      }
      EXPECT_FALSE(ok) << op.what << " step " << step << " reported success";
    }
  }
}

TEST_F(FileCtrl2Test, CopyingFiles) {
  std::string source = p("src.txt"), target = p("sub/deeper/dst.txt");
  writeFileBytes(source, std::string(200000, 'c'));
  TFsError err;
  // The 5000 nanoseconds behind the full second show whether the copy keeps the fraction of the
  // time stamp as well.
  const int64_t when = int64_t(1700000000) * 1000000000 + 5000;
  ASSERT_TRUE(fsSetLastWrite(source, when, &err));

  EXPECT_FALSE(copyFileBuffered(source, target, false, true, false));  // folder missing
  // The third argument allows missing folders to be created, here sub and deeper. The fourth
  // allows an existing target to be replaced; with false, the content "keep" below must survive.
  EXPECT_TRUE(copyFileBuffered(source, target, true, false, true));
  EXPECT_EQ(readFileBytes(target), readFileBytes(source));
  TFileStamp stamp;
  ASSERT_TRUE(getFileSizeAndTime(target, stamp));
  EXPECT_EQ(stamp.lastWrite, when);

  writeFileBytes(target, "keep");
  EXPECT_FALSE(copyFileBuffered(source, target, false, false, false));
  EXPECT_EQ(readFileBytes(target), "keep");
  EXPECT_FALSE(copyFileBuffered(p("missing"), p("x.txt"), false, true, false));
  EXPECT_FALSE(copyFileBuffered("nosep", p("x.txt"), false, true, false));

  // A copy that ends short leaves no half target.
  TFsFaultPlan plan;
  // The first read goes through and the second ends early, so the copy breaks off when it already
  // holds part of the source.
  plan.failAt = 2;
  plan.err = 0;
  plan.steps = fsStepRead;
  fsSetFaultPlan(&plan);
  EXPECT_FALSE(copyFileBuffered(source, p("short.txt"), false, true, false));
  fsSetFaultPlan(nullptr);
  EXPECT_FALSE(fs::exists(p("short.txt")));
  // Besides the missing target, this also rules out a temporary file under another name.
  EXPECT_EQ(entries(tempDir), (std::set<std::string>{"src.txt", "sub"}));
}

TEST_F(FileCtrl2Test, ForcedRenameKeepsBackupOfReadOnlyTarget) {
  std::string source = p("new.ini"), target = p("Vaultra.ini");
  writeFileBytes(source, "new");
  writeFileBytes(target, "old");
  // An earlier backup must not stop the rename: it is replaced by the present target, so .bak
  // holds "old" afterwards and "older" is gone. The target being read-only must not stop it
  // either.
  writeFileBytes(target + ".bak", "older");
  ::chmod(target.c_str(), 0444);
  TResultRec rec;
  ASSERT_TRUE(forcedRenameFile(source, target, true, rec)) << getResultMessage(rec);
  EXPECT_EQ(readFileBytes(target), "new");
  EXPECT_EQ(readFileBytes(target + ".bak"), "old");
  EXPECT_FALSE(fs::exists(source));

  writeFileBytes(source, "newer");
  ASSERT_TRUE(forcedRenameFile(source, target, false, rec));
  EXPECT_EQ(readFileBytes(target), "newer");

  // The file name in the record tells which of the paths failed: source, target or backup. In the
  // last case blocked.ini.bak is a folder that cannot be cleared away, so the record names it and
  // not blocked.ini.
  struct Case {
    std::string source, target;
    TStandardResult code;
    std::string fileName;
  } failures[] = {
      {"relative", target, rInvalidFilename, "relative"},
      {source, p("a|b"), rInvalidFilename, p("a|b")},
      {p("gone.ini"), target, rFileNotFound, p("gone.ini")},
      {source, p("blocked.ini"), rCannotDeleteFile, p("blocked.ini.bak")},
  };
  // The source was renamed away just above. Without a new one, the cases that use it would end in
  // rFileNotFound instead of the code they test.
  writeFileBytes(source, "x");
  fs::create_directory(p("blocked.ini.bak"));
  for (const auto &c : failures) {
    TResultRec r;
    EXPECT_FALSE(forcedRenameFile(c.source, c.target, true, r));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.fileName, c.fileName);
    EXPECT_EQ(r.where, "FileCtrl2.forcedRenameFile()");
  }
}

TEST_F(FileCtrl2Test, DeletingFiles) {
  TResultRec rec;
  rec.detail = "untouched";
  // A missing file counts as deleted, and success leaves the detail already in the record alone.
  EXPECT_TRUE(deleteFileEvenIfReadOnly(p("none.txt"), rec));
  EXPECT_EQ(rec.code, rOk);
  EXPECT_EQ(rec.detail, "untouched");
  // The call fails while the code stays rOk, so callers have to go by the returned bool and not by
  // rec.code.
  EXPECT_FALSE(deleteFileEvenIfReadOnly(tempDir.string(), rec));  // a folder
  EXPECT_EQ(rec.code, rOk);
  EXPECT_FALSE(deleteFileEvenIfReadOnly("bad|name", rec));
  EXPECT_EQ(rec.code, rInvalidFilename);

  std::string ro = p("ro.txt");
  writeFileBytes(ro, "x");
  ::chmod(ro.c_str(), 0444);
  // Three outcomes are told apart: the attribute was removed, it was not set, or there is no such
  // file.
  EXPECT_EQ(removeReadOnlyAttr(ro), rOk);
  EXPECT_EQ(removeReadOnlyAttr(ro), rOk_NotChanged);
  EXPECT_EQ(removeReadOnlyAttr(p("none")), rFileNotFound);
  ::chmod(ro.c_str(), 0444);
  TResultRec rec2;
  EXPECT_TRUE(deleteFileEvenIfReadOnly(ro, rec2));
  EXPECT_FALSE(fs::exists(ro));
  EXPECT_TRUE(deleteFileRetry(""));
  EXPECT_FALSE(moveFileRetry(p("none"), p("x")));
}

TEST_F(FileCtrl2Test, DeleteLaterList) {
  // The list is not part of the fixture, so the test makes sure that it starts empty and leaves it
  // empty at the end.
  ASSERT_EQ(deleteLaterCount(), 0);
  std::string busy = p("Busy.tmp");
  fs::create_directory(busy);  // unlink() refuses a folder: stands for a file still in use
  EXPECT_FALSE(deleteFileOrLater(busy));
  // Whatever the failed delete has noted already, adding the same path again gives one entry and
  // not two.
  addFileToDeleteLater(busy);
  EXPECT_EQ(deleteLaterCount(), 1);
  // An entry that still cannot be deleted stays for the next pass. Once a plain file has taken the
  // place of the folder, the next pass deletes it and drops the entry.
  processDeleteLater();
  EXPECT_EQ(deleteLaterCount(), 1);
  fs::remove(busy);
  writeFileBytes(busy, "now a file");
  processDeleteLater();
  EXPECT_EQ(deleteLaterCount(), 0);
  EXPECT_FALSE(fs::exists(busy));

  addFileToDeleteLater(p("a.tmp"));
  // Adding compares names exactly, so two spellings make two entries. Removing ignores case and
  // drops both, which takes the count from 2 to 0.
  addFileToDeleteLater(p("A.TMP"));
  EXPECT_EQ(deleteLaterCount(), 2);
  removeFromDeleteLater(p("a.tmp"));
  EXPECT_EQ(deleteLaterCount(), 0);

  writeFileBytes(p("c.tmp"), "x");
  addFileToDeleteLater(p("c.tmp"));
  // A delete that succeeds also drops the pending entry of that file.
  EXPECT_TRUE(deleteFileOrLater(p("c.tmp")));
  EXPECT_EQ(deleteLaterCount(), 0);
}

TEST_F(FileCtrl2Test, TemporaryAndTestFiles) {
  // Empty arguments have defaults: the system's temporary folder, the prefix "Tmp" and, as the
  // second call shows, the extension "tmp".
  std::string a = makeTempFileName("", "", "txt");
  std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  EXPECT_EQ(a.rfind(tmp, 0), 0u) << a;
  EXPECT_NE(a.find("/Tmp"), std::string::npos);
  EXPECT_EQ(a.substr(a.size() - 4), ".txt");
  std::string b = makeTempFileName(tempDir.string(), "Sav", "");
  EXPECT_EQ(b.rfind(tempDir.string() + "/Sav", 0), 0u);
  EXPECT_EQ(b.substr(b.size() - 4), ".tmp");
  writeFileBytes(b, "taken");
  EXPECT_NE(makeTempFileName(tempDir.string(), "Sav", ""), b);

  // The running number is foreseeable: the name is held by an empty file
  // of the owner's alone before it is handed out, and a name somebody
  // planted a link under is passed over without touching the link's target.
  const std::string first = makeTempFileName(tempDir.string(), "Lnk", "");
  ASSERT_FALSE(first.empty());
  struct stat st {};
  ASSERT_EQ(lstat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The number starts behind the folder, one slash and the three letters "Lnk", hence the 4; stol
  // stops at the dot.
  const long number = std::stol(first.substr(tempDir.string().size() + 4));
  writeFileBytes(p("victim"), "precious");
  // Occupies the next 20 numbers. If the first name had number 5, links stand at 6 to 25 and the
  // next name must get 26.
  for (long n = number + 1; n <= number + 20; ++n)
    fs::create_symlink(p("victim"), tempDir / ("Lnk" + std::to_string(n) + ".tmp"));
  const std::string next = makeTempFileName(tempDir.string(), "Lnk", "");
  EXPECT_EQ(next, tempDir.string() + "/Lnk" + std::to_string(number + 21) + ".tmp");
  EXPECT_FALSE(fs::is_symlink(next));
  EXPECT_EQ(readFileBytes(p("victim")), "precious");
  fs::create_directories(p("closed"));
  // The folder can be read and entered but not written, so no name can be reserved in it and the
  // result is empty.
  fs::permissions(p("closed"), fs::perms::owner_read | fs::perms::owner_exec);
  if (access(p("closed").c_str(), W_OK) != 0) {  // not when running with every right
    EXPECT_EQ(makeTempFileName(p("closed"), "", ""), "");
  }
  fs::permissions(p("closed"), fs::perms::owner_all);

  // With false a missing folder is reported, with true it is created along with its parents. The
  // folder must be empty afterwards, so the check may leave nothing of its own behind.
  EXPECT_EQ(testFolderWritable("", false), rParametersErr);
  EXPECT_EQ(testFolderWritable(p("x/y"), false), rFolderNotFound);
  EXPECT_EQ(testFolderWritable(p("x/y"), true), rOk);
  EXPECT_TRUE(fs::is_directory(p("x/y")));
  EXPECT_TRUE(fs::is_empty(p("x/y")));
}

TEST_F(FileCtrl2Test, PathTests) {
  // The two answers are independent. "C:x" has a drive but is relative to the current folder of
  // that drive, and "/data/x" is absolute without any prefix; a single leading backslash gives
  // neither.
  struct Case {
    std::string path;
    bool absolute, driveOrUnc;
  } paths[] = {
      {"/data/x", true, false},   {"\\data\\x", false, false}, {"C:\\x", true, true},
      {"C:/x", true, true},       {"C:x", false, true},       {"\\\\server\\share", true, true},
      {"//server/share", true, true}, {"//*x", false, true},  {"data/x", false, false},
      {"", false, false},         {"x", false, false},
  };
  for (const auto &c : paths) {
    EXPECT_EQ(isAbsolutePath(c.path), c.absolute) << c.path;
    EXPECT_EQ(hasDriveOrUncPrefix(c.path), c.driveOrUnc) << c.path;
  }
  // 255 characters is the longest name allowed. A tab passes, unlike a colon or a question mark.
  EXPECT_TRUE(isValidFileName(std::string(255, 'a')));
  EXPECT_FALSE(isValidFileName(std::string(256, 'a')));
  EXPECT_FALSE(isValidFileName("a:b"));
  EXPECT_TRUE(isValidFileName("a\tb"));
  EXPECT_FALSE(isValidFileName(""));
  EXPECT_FALSE(isValidFileName("??"));
  EXPECT_TRUE(isValidFilePath("/home/u/Vaultra.ini"));
  // The colon of the drive is allowed in a path although a name may not contain one. A wildcard is
  // refused in the folder as well as in the name, and so is a path without a folder.
  EXPECT_TRUE(isValidFilePath("C:\\Data\\Vaultra.ini"));
  EXPECT_FALSE(isValidFilePath("/home/u/Va?ltra.ini"));
  EXPECT_FALSE(isValidFilePath("/ho*me/u/x.ini"));
  EXPECT_FALSE(isValidFilePath("Vaultra.ini"));

  // Trailing blanks go first, then a slash is added unless a delimiter is there. Blank or empty
  // input must stay empty, because a lone slash would mean the root folder.
  struct Trail {
    std::string in, out;
  } trails[] = {{"C:\\Data", "C:\\Data/"}, {"   ", ""}, {"C:\\Data/", "C:\\Data/"}, {"", ""}, {"/a/ ", "/a/"},
                {"/a  ", "/a/"}};
  for (const auto &t : trails) {
    std::string out = "junk";
    withTrailingBackslash(out, t.in);
    EXPECT_EQ(out, t.out) << "[" << t.in << "]";
  }
  std::string out;
  // The whole mixed tail of slashes, backslashes and blanks goes, and the blank in front too.
  excludeTrailingDelimiters(out, " /a/b/\\ / ");
  EXPECT_EQ(out, "/a/b");

  // One leading backslash does not make a path absolute, so it is joined to the base with a single
  // slash; the backslash further in stays. Absolute paths and an empty base leave the path as it
  // was.
  std::string path = "\\Images\\x.jpg";
  makePathAbsolute("/data", path);
  EXPECT_EQ(path, "/data/Images\\x.jpg");
  path = "/abs";
  makePathAbsolute("/data", path);
  EXPECT_EQ(path, "/abs");
  path = "rel";
  makePathAbsolute("", path);
  EXPECT_EQ(path, "rel");
}

TEST_F(FileCtrl2Test, NamesMadeSafe) {
  std::string out;
  // Forbidden characters become similar-looking Unicode ones rather than being dropped, blanks at
  // both ends go and runs of blanks or tabs shrink to one. A limit of 0 means no limit.
  makeFileNameSafe(out, "  Smith / Jones: Keys  ", 0);
  EXPECT_EQ(out, "Smith \u2044 Jones\u02D0 Keys");
  makeFileNameSafe(out, "a\t\tb<>", 0);
  EXPECT_EQ(out, "a b\uFE64\uFE65");
  // Eight characters are "Door 12 " with a blank at the end. That blank is trimmed after the cut,
  // so seven remain.
  makeFileNameSafe(out, "Door 12 North", 8);
  EXPECT_EQ(out, "Door 12");
  // The limit counts UTF-16 units: a and b take two, and the pair would need the third and fourth.
  makeFileNameSafe(out, "ab\U0001F511c", 3);  // never half a surrogate pair
  EXPECT_EQ(out, "ab");

  EXPECT_TRUE(replaceInvalidFileNameChars(out, "a/b:c\x01", U'_', 0));
  EXPECT_EQ(out, "a_b_c_");
  // A replacement of 0 deletes the character instead of putting another in its place.
  EXPECT_TRUE(replaceInvalidFileNameChars(out, "a/b", 0, 0));
  EXPECT_EQ(out, "ab");
  // The result tells whether the name was changed, and shortening counts as a change. The limit of
  // 2 counts characters and not bytes, since the umlaut alone takes two bytes in UTF-8.
  EXPECT_FALSE(replaceInvalidFileNameChars(out, "\u00E4bc", U'_', 0));
  EXPECT_EQ(out, "\u00E4bc");
  EXPECT_TRUE(replaceInvalidFileNameChars(out, "\u00E4bc", U'_', 2));
  EXPECT_EQ(out, "\u00E4b");
}

TEST_F(FileCtrl2Test, StampsTellChanges) {
  std::string name = p("Data.qda");
  writeFileBytes(name, "12345");
  TFileStamp before, now;
  ASSERT_TRUE(getFileSizeAndTime(name, before));
  EXPECT_EQ(before.size, 5);
  EXPECT_EQ(checkFileChanged(name, before, now), rFileTimeUnchanged);
  TFsError err;
  ASSERT_TRUE(fsSetLastWrite(name, before.lastWrite + 1, &err));  // one nanosecond later
  EXPECT_EQ(checkFileChanged(name, before, now), rFileTimeChanged);
  EXPECT_EQ(checkFileChanged(p("none"), before, now), rFileNotFound);
  // A size of -1 keeps a missing file apart from an empty one, whose size is 0.
  EXPECT_EQ(now.size, -1);
  EXPECT_EQ(now.lastWrite, 0);

  TFindData data;
  ASSERT_TRUE(findFileData(name, data));
  EXPECT_EQ(data.name, "Data.qda");
  EXPECT_FALSE(data.isFolder);

  // Fixes the zone so that the expected date does not depend on the machine; tzset() makes the C
  // library take over the new value. 1767225600 seconds are then midnight of 1 January 2026, and
  // 250000000 nanoseconds are the 250 milliseconds. A file time of 0 counts as no time and is
  // refused.
  setenv("TZ", "UTC", 1);
  tzset();
  TDateTime dt = 0;
  EXPECT_FALSE(fileTimeToDateTime(0, dt));
  ASSERT_TRUE(fileTimeToDateTime(int64_t(1767225600) * 1000000000 + 250000000, dt));
  EXPECT_EQ(dateTimeToMs(dt), dateTimeToMs(encodeDateTime(2026, 1, 1, 0, 0, 0, 250)));
}

TEST_F(FileCtrl2Test, ListingFolders) {
  writeFileBytes(p("Vaultra.lng"), "");
  writeFileBytes(p("DEMO.LNG"), "");
  writeFileBytes(p("other.txt"), "");
  fs::create_directory(p("dir.lng"));
  fs::create_symlink(p("other.txt"), p("link.lng"));
  TStringList list;
  // The mask ignores case and matches folders too. With false as the last argument the link is
  // left out; with true it is listed, which makes five entries below.
  listFolder(tempDir.string() + "/", "*.lng", &list, false);
  EXPECT_EQ(list.Text(), "DEMO.LNG\r\nVaultra.lng\r\ndir.lng\r\n");
  list.Clear();
  listFolder(tempDir.string() + "/", "*.*", &list, true);
  EXPECT_EQ(list.Count(), 5);
  // Results are appended, so a missing folder leaves the five entries in place. A null list is
  // accepted as well.
  listFolder(p("missing/"), "*", &list, true);
  EXPECT_EQ(list.Count(), 5);
  listFolder(tempDir.string() + "/", "*", nullptr, true);
}

TEST_F(FileCtrl2Test, DriveTypes) {
  int found = 0;
  // The type of the temporary folder depends on the machine, so the test asks for all types from 0
  // to 6 and expects exactly one match.
  for (int t = 0; t <= 6; ++t) found += isDriveOfType(tempDir.string(), t) ? 1 : 0;
  EXPECT_EQ(found, 1);
  EXPECT_FALSE(isDriveOfType("C:\\", 3));
  EXPECT_FALSE(isDriveOfType("", 3));
  clearDriveTypeCache();
}

// A file found under another spelling of its name is written, backed up,
// renamed and deleted under the spelling found: the folder never ends up with
// a second file beside the stale first one.
TEST_F(FileCtrl2Test, WritersUseTheSpellingOfTheFileFound) {
  struct Case {
    const char *what;
    std::function<bool()> run;
    std::set<std::string> after;
    std::string content;  // of DATA.QDA afterwards ('' = not checked)
  } cases[] = {
      {"saveStringToFile", [&] { return saveStringToFile(p("Data.qda"), "new") == rOk; }, {"DATA.QDA"}, "new"},
      {"saveToFile_asAnsi",
       [&] {
         TQStringList lines;
         lines.Add("new");
         return saveToFile_asAnsi(&lines, p("Data.qda"));
       },
       {"DATA.QDA"},
       "new\r\n"},
      {"saveToFile_asAnsi_detourTMP with backup",
       [&] {
         TQStringList lines;
         lines.Add("new");
         TResultRec rec;
         return saveToFile_asAnsi_detourTMP(&lines, p("data.qda"), true, rec);
       },
       {"DATA.QDA", "DATA.QDA.bak"},
       "new\r\n"},
      {"copyFileBuffered",
       [&] {
         writeFileBytes(p("source.txt"), "copied");
         return copyFileBuffered(p("source.txt"), p("Data.qda"), false, true, false);
       },
       {"DATA.QDA", "source.txt"},
       "copied"},
      {"createFileForWrite",
       [&] {
         THandle h = createFileForWrite(p("Data.qda"));
         const bool ok = h >= 0 && ::write(h, "w", 1) == 1;
         closeHandle(h);
         return ok;
       },
       {"DATA.QDA"},
       "w"},
      {"forcedRenameFile onto it with backup",
       [&] {
         writeFileBytes(p("new.tmp"), "renamed");
         TResultRec rec;
         return forcedRenameFile(p("new.tmp"), p("Data.qda"), true, rec);
       },
       {"DATA.QDA", "DATA.QDA.bak"},
       "renamed"},
      {"moveFileRetry from it", [&] { return moveFileRetry(p("data.qda"), p("moved.qda")); }, {"moved.qda"}, ""},
      {"deleteFileRetry", [&] { return deleteFileRetry(p("Data.qda")); }, {}, ""},
      {"deleteFileEvenIfReadOnly",
       [&] {
         ::chmod(p("DATA.QDA").c_str(), 0444);
         TResultRec rec;
         return deleteFileEvenIfReadOnly(p("Data.qda"), rec);
       },
       {},
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a folder that holds nothing but DATA.QDA. entries() returns a
    // finished set, so deleting does not disturb an open directory iteration.
    for (const auto &name : entries(tempDir)) fs::remove_all(tempDir / name);
    writeFileBytes(p("DATA.QDA"), "old");
    EXPECT_TRUE(c.run());
    EXPECT_EQ(entries(tempDir), c.after);
    if (!c.content.empty()) {
      EXPECT_EQ(readFileBytes(p("DATA.QDA")), c.content);
    }
    // The backup has to follow the spelling found too, DATA.QDA.bak, and hold the content from
    // before the call.
    if (c.after.count("DATA.QDA.bak")) {
      EXPECT_EQ(readFileBytes(p("DATA.QDA.bak")), "old");
    }
  }
  // Changing only the spelling of a file's own name is a rename all the same.
  for (const auto &name : entries(tempDir)) fs::remove_all(tempDir / name);
  writeFileBytes(p("DATA.QDA"), "old");
  // A lookup that ignores case finds DATA.QDA for the new name as well. If the target took over
  // that spelling, the file would be renamed to itself and nothing would change.
  EXPECT_TRUE(moveFileRetry(p("DATA.QDA"), p("Data.qda")));
  EXPECT_EQ(entries(tempDir), std::set<std::string>{"Data.qda"});
}

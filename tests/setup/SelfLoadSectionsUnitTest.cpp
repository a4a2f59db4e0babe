/*
 * Checks how named data sections are appended to a program file, found again behind the program
 * image, unpacked and saved to disk. Most tests build a section stream in memory, put it behind
 * some image bytes in a temporary file and let a TFileSections object read it when it is first
 * queried. Failures are checked through the TResultRec the calls fill in, besides their return
 * value. The offset where the search starts is a setting outside the section objects, so the
 * fixture resets it around each test. One test spawns a helper program that carries sections in
 * its own file.
 */
#include "setup/SelfLoadSectionsUnit.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/CacheUnit.h"
#include "base/CommandStrUnit.h"
#include "tests/setup/SetupTestSupport.h"
#include "tests/support/TestSupport.h"

// POSIX leaves this declaration to the program. The spawned helper gets the environment of the
// test through it.
extern char **environ;

namespace fs = std::filesystem;

namespace {

// Lowest byte first on any host, as the length field is stored. Shifting the unsigned value keeps
// negative lengths well defined: -5 becomes FB FF FF FF and 100 becomes 64 00 00 00.
std::string le32(int32_t value) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  return s;
}

// A section written by hand, so the reader is checked against the format
// itself and not only against our own writer.
std::string rawSection(const std::string &name, const std::string &data) {
  // The length counts the bytes as stored, so a packed section carries its packed size. "2026-05"
  // is stored as 07 00 00 00 and then its seven characters.
  return sectionMarker(name) + le32(static_cast<int32_t>(data.size())) + data;
}

// packBytes appends to its target, so packed has to start empty for the result to be the bare zlib
// stream.
std::string zlibOf(const std::string &data) {
  std::string packed;
  int64_t length = 0;
  EXPECT_TRUE(packBytes(data.data(), static_cast<int64_t>(data.size()), packed, length));
  return packed;
}

// Each tuple is name, data and pack flag. The sections follow one another in the given order, and
// a refused section is recorded as a test failure without stopping the loop.
std::string writtenBy(const std::vector<std::tuple<std::string, std::string, bool>> &sections) {
  TGrowingMem mem(100000);
  for (const auto &[name, data, pack] : sections) EXPECT_TRUE(appendSection(name, data, pack, &mem));
  return mem.getString();
}

// Library-like bytes: packing shrinks them only a little.
std::string library() {
  std::string bytes(5000, '\0');
  // The fixed seed makes each call return the same 5000 bytes, which lets tests compare extracted
  // data with a fresh call. The multiplication wraps modulo 2^32, which is defined for unsigned
  // values.
  uint32_t x = 12345;
  for (char &c : bytes) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after very short
    // periods and would pack too well.
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

class SelfLoadSectionsTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    setSectionSearchStart(kSearchStartElfEnd);
  }
  void TearDown() override {
    // Without this reset an offset set by one test would still hold for later code in the same
    // process.
    setSectionSearchStart(kSearchStartElfEnd);
    VaultraTest::TearDown();
  }

  // A program file: some image bytes, then the given section stream.
  TFileSections sectionsOf(const std::string &stream, const std::string &image = "plain program image") {
    // Every call writes the same program.bin, and the returned object knows just its name until it
    // is queried. An object from an earlier call must therefore be used before the next call
    // replaces the file.
    const fs::path path = tempPath("program.bin");
    writeFileBytes(path, image + stream);
    TFileSections sections;
    sections.fileName = path.string();
    return sections;
  }

  // Holds two files with data and one without. The text a;b;c must occur once and unpacked in the
  // list, because a later test searches for it to cut the list inside that file.
  const std::string misc = fileList({{"System\\Languages\\Vaultra.lng", "language file"},
                                     {"System\\Fields.csv", "a;b;c"},
                                     {"System\\Empty.txt", ""}});

  // The beginning mark has to come first, since the reader recognises the start of the sections by
  // it. Plain and packed sections are mixed, and the stream itself does not say which is which.
  std::string setupStream() {
    return writtenBy({{kSectionBeginningMark, "", false},
                      {kSectionPgmVersion, "2026-05", false},
                      {kSectionMiscSysFiles, misc, true},
                      {kSectionLngFilesDE, fileList({{"System\\Languages\\de\\a.htm", "<p>de</p>"}}), true},
                      {kSectionHtmlToPdfLibrary, library(), true}});
  }
};

TEST_F(SelfLoadSectionsTest, WriterProducesTheStoredFormat) {
  EXPECT_EQ(writtenBy({{kSectionPgmVersion, "2026-05", false}}), rawSection("PgmVersion", "2026-05"));
  // The pack flag with empty data writes an unpacked empty section.
  EXPECT_EQ(writtenBy({{"Empty", "", true}}), rawSection("Empty", ""));
  // The marker is the name with each byte scrambled by XOR, framed by two F7 bytes, so a
  // two-letter name gives four bytes.
  const std::string marker = sectionMarker("AB");
  ASSERT_EQ(marker.size(), 4u);
  // Where char is signed, F7 would compare as -9, hence the cast before comparing.
  EXPECT_EQ(static_cast<uint8_t>(marker.front()), 0xF7);
  EXPECT_EQ(static_cast<uint8_t>(marker.back()), 0xF7);
  EXPECT_EQ(static_cast<uint8_t>(marker[1]), 'A' ^ kSectionScrambleByte);

  TGrowingMem mem(100);
  // A section needs a name and a memory to go to; either one lacking makes the writer return
  // false.
  EXPECT_FALSE(appendSection("", "x", false, &mem));
  EXPECT_FALSE(appendSection("x", "x", false, nullptr));
}

TEST_F(SelfLoadSectionsTest, ReadsBackWhatTheWriterAppended) {
  TFileSections sections = sectionsOf(setupStream());
  ASSERT_TRUE(sections.isLoaded());
  EXPECT_EQ(sections.state, TFileSections::fsRead);
  EXPECT_TRUE(sections.hasSection("LngFiles:DE"));
  EXPECT_FALSE(sections.hasSection("LngFiles:D"));  // the end byte belongs to the marker
  EXPECT_FALSE(sections.hasSection("LngFiles:EN"));
  EXPECT_FALSE(sections.hasSection(""));

  TResultRec result;
  std::string out;
  // The caller passes whether to unpack, and this must match how the section was written: the
  // version is stored plain, the next two are packed.
  EXPECT_TRUE(sections.extractSection(result, "PgmVersion", false, out));
  EXPECT_EQ(out, "2026-05");
  EXPECT_EQ(result.code, rOk);
  EXPECT_TRUE(sections.extractSection(result, kSectionMiscSysFiles, true, out));
  EXPECT_EQ(out, misc);
  EXPECT_TRUE(sections.extractSection(result, kSectionHtmlToPdfLibrary, true, out));
  EXPECT_EQ(out, library());
  // The empty beginning mark is a success with empty data, packed or not.
  EXPECT_TRUE(sections.extractSection(result, kSectionBeginningMark, true, out));
  EXPECT_EQ(out, "");

  std::string plain;
  // The image ends where the beginning mark starts, so the plain text comes back without any
  // marker byte.
  sections.getFileWithoutSections(plain);
  EXPECT_EQ(plain, "plain program image");
}

TEST_F(SelfLoadSectionsTest, DamagedSectionsFailWithNoDataAndTheirName) {
  std::string emptyZlib;
  {
    // room is the buffer capacity going in and the real length coming out, so the string is
    // resized a second time. compress2 is called directly because packBytes refuses empty input,
    // while zlib still makes a valid stream of a few bytes for it.
    uLongf room = 64;
    emptyZlib.resize(room);
    compress2(reinterpret_cast<Bytef *>(emptyZlib.data()), &room, reinterpret_cast<const Bytef *>(""), 0, 9);
    emptyZlib.resize(room);
  }
  // With a valid beginning mark in front, each failure below comes from section S and not from an
  // unrecognised stream.
  const std::string begin = rawSection(kSectionBeginningMark, "");
  struct Case {
    const char *what;
    std::string stream;
    bool unpack;
  };
  // The damage moves from the outside inwards: no marker, a bad length field, too little data,
  // then data that does not unpack. In the fourth case the length promises 100 bytes and 13
  // follow.
  const std::vector<Case> cases = {
      {"missing section", begin, false},
      {"length field cut off", begin + sectionMarker("S") + "\x05\x00", false},
      {"negative length", begin + sectionMarker("S") + le32(-5) + "abcde", false},
      {"data cut off", begin + sectionMarker("S") + le32(100) + "only a little", false},
      {"not a zlib stream", begin + rawSection("S", "definitely not zlib"), true},
      {"zlib stream cut off", begin + rawSection("S", zlibOf(std::string(3000, 'q')).substr(0, 20)), true},
      {"packed section that inflates to nothing", begin + rawSection("S", emptyZlib), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TFileSections sections = sectionsOf(c.stream);
    TResultRec result;
    // The old content proves that a failed extraction clears the output and does not just leave it
    // alone.
    std::string out = "stale";
    EXPECT_FALSE(sections.extractSection(result, "S", c.unpack, out));
    EXPECT_EQ(out, "");
    EXPECT_EQ(result.code, rNoData);
    // For extractSection the fileName field carries the section name, not the name of the program
    // file.
    EXPECT_EQ(result.fileName, "S");
    EXPECT_EQ(result.where, "extractSection()");
  }
  EXPECT_TRUE(hooks.entries.empty());  // the reader never shows anything
}

TEST_F(SelfLoadSectionsTest, ATruncatedSetupGivesWholeSectionsOrNone) {
  const std::string stream = setupStream();
  TFileSections whole;
  // Setting the state to fsRead and filling sectionArea by hand skips the file reading, so the
  // many cuts below need no file each.
  whole.state = TFileSections::fsRead;
  whole.sectionArea = stream;
  const std::vector<std::pair<const char *, bool>> names = {{kSectionPgmVersion, false},
                                                            {kSectionMiscSysFiles, true},
                                                            {kSectionLngFilesDE, true},
                                                            {kSectionHtmlToPdfLibrary, true}};
  // The undamaged stream supplies the reference data, so the loop can judge any section that still
  // extracts.
  std::map<std::string, std::string> expected;
  TResultRec result;
  for (const auto &[name, unpack] : names) ASSERT_TRUE(whole.extractSection(result, name, unpack, expected[name]));

  // Cuts fall at 1, 4, 7 and so on, hitting markers, length fields and data alike. At 4 no named
  // section is complete yet; close to the end just the last one, the library, is cut.
  for (size_t cut = 1; cut < stream.size(); cut += 3) {
    TFileSections cutOff;
    cutOff.state = TFileSections::fsRead;
    cutOff.sectionArea = stream.substr(0, cut);
    for (const auto &[name, unpack] : names) {
      std::string out;
      // Both outcomes are allowed at any cut, but a success must deliver the complete data and a
      // failure none at all.
      if (cutOff.extractSection(result, name, unpack, out)) {
        ASSERT_EQ(out, expected[name]) << name << " cut at " << cut;
      } else {
        ASSERT_EQ(out, "");
        ASSERT_EQ(result.code, rNoData);
      }
    }
  }
}

TEST_F(SelfLoadSectionsTest, FileWithoutSectionsHasNoSectionsAndIsReadOnce) {
  TFileSections plain = sectionsOf("", "just a program");
  // A readable file without a beginning mark is not a read error: queries answer no and extraction
  // reports rNoData, while the whole file counts as image.
  EXPECT_FALSE(plain.isLoaded());
  EXPECT_FALSE(plain.hasSection(kSectionBeginningMark));
  TResultRec result;
  std::string out;
  EXPECT_FALSE(plain.extractSection(result, kSectionPgmVersion, false, out));
  EXPECT_EQ(result.code, rNoData);
  plain.getFileWithoutSections(out);
  EXPECT_EQ(out, "just a program");

  TFileSections missing;
  missing.fileName = tempPath("not-there").string();
  EXPECT_FALSE(missing.loadSelf(result));
  EXPECT_EQ(result.code, rFileReadErr);
  EXPECT_EQ(result.fileName, missing.fileName);
  EXPECT_EQ(result.where, "TFileSections.loadSelf()");
  // The file appearing later changes nothing: a failed read is not retried.
  writeFileBytes(missing.fileName, "image" + setupStream());
  EXPECT_FALSE(missing.isLoaded());
  EXPECT_EQ(missing.state, TFileSections::fsReadFailed);

  TFileSections unnamed;
  // An empty file name has its own code, apart from the read error of a named file that cannot be
  // opened.
  EXPECT_FALSE(unnamed.loadSelf(result));
  EXPECT_EQ(result.code, rNoFilename);
}

TEST_F(SelfLoadSectionsTest, SearchStartsAtTheConfiguredOffset) {
  const std::string image = "0123456789";
  const std::string stream = setupStream();
  // The image has ten bytes, so offset 10 is exactly the first byte of the beginning mark. Offset
  // 11 skips that byte, the mark no longer matches and the file counts as having no sections.
  setSectionSearchStart(static_cast<int64_t>(image.size()));
  EXPECT_TRUE(sectionsOf(stream, image).isLoaded());
  setSectionSearchStart(static_cast<int64_t>(image.size()) + 1);  // behind the beginning mark
  EXPECT_FALSE(sectionsOf(stream, image).isLoaded());
}

TEST_F(SelfLoadSectionsTest, ElfImageEndIgnoresDataAppendedBehindTheImage) {
  const std::string self = readFileBytes("/proc/self/exe");
  const int64_t end = elfImageEnd(self);
  // Nothing follows the ELF image of the test program, so its end equals the file size. That makes
  // it the reference for the same bytes with a stream appended.
  EXPECT_EQ(end, static_cast<int64_t>(self.size()));
  EXPECT_EQ(elfImageEnd(self + setupStream()), end);
  // Zero is the answer for bytes that are no ELF image.
  EXPECT_EQ(elfImageEnd("not an ELF file at all, just text of some length......"), 0);
  // 64 bytes are just the header of a 64-bit ELF file, so the tables it refers to lie outside. The
  // result must not exceed the bytes given.
  std::string damaged = self.substr(0, 64);  // headers pointing beyond the bytes
  EXPECT_LE(elfImageEnd(damaged), 64);
}

TEST_F(SelfLoadSectionsTest, TheRunningTestProgramHasNoSections) {
  TFileSections &self = getSelfFileSections();
  // Both calls return the same object, so what it has read is shared by its users in the process.
  EXPECT_EQ(&self, &getSelfFileSections());
  EXPECT_FALSE(self.isLoaded());
  TResultRec result;
  std::string out;
  EXPECT_FALSE(self.extractSection(result, kSectionPgmVersion, false, out));
  EXPECT_EQ(result.code, rNoData);
}

TEST_F(SelfLoadSectionsTest, ACopyWithSectionsFindsThemInItsOwnFile) {
  // The helper has to be built into the folder of the test program. The link is resolved first
  // because /proc/self/exe itself lies elsewhere.
  const fs::path helper = fs::read_symlink("/proc/self/exe").parent_path() / "SelfSectionsHelper";
  ASSERT_TRUE(fs::exists(helper)) << helper;
  const std::string image = readFileBytes(helper);
  const fs::path setup = tempPath("setup-copy");
  writeFileBytes(setup, image + setupStream());
  // A freshly written file has no execute permission, and the spawn below would fail without it.
  fs::permissions(setup, fs::perms::owner_all);

  const std::string reportPath = tempPath("report.txt").string();
  // posix_spawn takes a null-terminated array of non-const pointers, hence the casts. The pointers
  // refer to setup and reportPath, which must outlive the call.
  std::vector<char *> argv = {const_cast<char *>(setup.c_str()), const_cast<char *>(reportPath.c_str()), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, setup.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  // The report is complete once the helper has ended, so it is read after this wait and after the
  // exit status is checked.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::map<std::string, std::string> values;
  std::string report = readFileBytes(reportPath);
  // Each line is key=value and must end with a newline, the last one included, as the next start
  // is one behind it. For "loaded=1" the newline is at 8 and the equals sign at 6, and the next
  // line starts at 9.
  for (size_t at = 0; at < report.size();) {
    size_t end = report.find('\n', at);
    std::string line = report.substr(at, end - at);
    size_t eq = line.find('=');
    values[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  EXPECT_EQ(values["loaded"], "1");
  EXPECT_EQ(values["hasMisc"], "1");
  EXPECT_EQ(values["version"], "2026-05");
  EXPECT_EQ(values["windowsPath"], "language file");
  EXPECT_EQ(values["linuxPath"], "a;b;c");
  EXPECT_EQ(values["missing"], "");
  // The helper splits its own file exactly behind the image it was copied from.
  EXPECT_EQ(values["withoutSize"], std::to_string(image.size()));
}

TEST_F(SelfLoadSectionsTest, PackAndUnpack) {
  // The prefix shows that packBytes appends to the target, and that packedLength counts the added
  // bytes alone.
  std::string dest = "kept:";
  int64_t packedLength = 0;
  const std::string data(100000, 'x');
  ASSERT_TRUE(packBytes(data.data(), static_cast<int64_t>(data.size()), dest, packedLength));
  EXPECT_EQ(dest.substr(0, 5), "kept:");
  EXPECT_EQ(static_cast<int64_t>(dest.size()), 5 + packedLength);
  EXPECT_FALSE(packBytes(data.data(), 0, dest, packedLength));
  EXPECT_EQ(packedLength, 0);

  // This relies on the refused call above having left dest untouched, since the stream is taken
  // from it.
  const std::string packed = dest.substr(5);
  std::string out;
  // Inflating to more than 62 times the packed size needs more than 31 tries...
  ASSERT_GT(data.size(), 62 * packed.size());
  EXPECT_FALSE(unpackString(out, packed));
  EXPECT_EQ(out, "");
  // ...unless the size hint is large enough.
  EXPECT_TRUE(unpackBytes(packed.data(), static_cast<int64_t>(packed.size()), 100000, out));
  EXPECT_EQ(out, data);

  const std::string text = "a short text that packs to about its own size";
  EXPECT_TRUE(unpackString(out, zlibOf(text)));
  EXPECT_EQ(out, text);
  // A null pointer is accepted together with length zero and gives empty data, while a negative
  // length is refused.
  EXPECT_TRUE(unpackBytes(nullptr, 0, 0, out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(unpackBytes(packed.data(), -1, 0, out));
}

TEST_F(SelfLoadSectionsTest, FindsOneFileOfAFileList) {
  struct Case {
    const char *what;
    std::string list;
    std::string path;
    bool ok;
    std::string bytes;
  };
  // These lists are built record by record, because a valid list has to alternate between a name
  // and its data.
  TCommandStr doubleName;
  doubleName.addRec(1, kFileListNameId, 0, std::string("a"));
  doubleName.addRec(1, kFileListNameId, 0, std::string("b"));
  doubleName.addRec(1, kFileListDataId, 0, std::string("x"));
  TCommandStr dataFirst;
  dataFirst.addRec(1, kFileListDataId, 0, std::string("x"));
  // The result tells whether the list could be searched, not whether the file was found: an
  // unlisted path gives true with empty bytes, just like an empty file. Names match regardless of
  // case and kind of slash. The last list keeps two of the five bytes of its file, and that makes
  // it fail.
  const std::vector<Case> cases = {
      {"exact", misc, "System\\Fields.csv", true, "a;b;c"},
      {"other case and separator", misc, "system/languages/VAULTRA.LNG", true, "language file"},
      {"empty file", misc, "System\\Empty.txt", true, ""},
      {"not listed", misc, "System\\Other.csv", true, ""},
      {"no path", misc, "", false, ""},
      {"no list", "", "System\\Fields.csv", false, ""},
      {"two names in a row", doubleName.buffer, "b", false, ""},
      {"data without a name", dataFirst.buffer, "x", false, ""},
      {"list cut off inside a file", misc.substr(0, misc.find("a;b;c") + 2), "System\\Fields.csv", false, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = "stale";
    EXPECT_EQ(getFileFromCommandStr(c.list, c.path, out), c.ok);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST_F(SelfLoadSectionsTest, StoredPathsNeverLeaveTheTargetFolder) {
  // Backslashes count as separators here too, so rooted paths, drive letters, empty parts and dot
  // parts are refused in either spelling, as are line breaks in a name.
  const std::vector<std::string> unsafe = {"",        "../evil",   "System/../../evil", "/etc/passwd",
                                           "\\x\\y",  "C:\\x",     "a//b",              "a/./b",
                                           "a/",      "..",        std::string("a\nb")};
  for (const auto &path : unsafe) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(isSafeStoredPath(path));
    TResultRec result;
    // The saving function applies the path check itself, so callers cannot skip it.
    EXPECT_FALSE(saveStoredFileBelow(result, tempPath("target").string(), path, "x"));
    EXPECT_EQ(result.code, rInvalidPath);
  }
  // Dots are refused just as a whole path part. Inside a name, as in x..y, they are ordinary
  // characters.
  for (const std::string path : {"ReadMe.txt", "System\\Languages\\de\\a b.htm", "System/x..y"})
    EXPECT_TRUE(isSafeStoredPath(path)) << path;
  // A refused path leaves no trace, not even the target folder.
  EXPECT_TRUE(fs::is_empty(tempDir));
}

TEST_F(SelfLoadSectionsTest, SavesStoredFilesBelowTheTargetWithoutFollowingLinks) {
  const fs::path target = tempPath("target");
  fs::create_directory(target);
  TResultRec result;
  std::vector<std::string> created;
  std::string written;
  // The slash at the end of the target must not be doubled in the reported path. created receives
  // each new folder, outermost first, which is the reverse of the order needed to remove them.
  ASSERT_TRUE(saveStoredFileBelow(result, target.string() + "/", "System\\Languages\\de\\a.htm", "<p>de</p>",
                                  &created, &written));
  EXPECT_EQ(readFileBytes(target / "System/Languages/de/a.htm"), "<p>de</p>");
  EXPECT_EQ(written, (target / "System/Languages/de/a.htm").string());
  EXPECT_EQ(created, (std::vector<std::string>{(target / "System").string(), (target / "System/Languages").string(),
                                               (target / "System/Languages/de").string()}));
  // Replacing an existing file works and leaves no temporary file.
  ASSERT_TRUE(saveStoredFileBelow(result, target.string(), "System/Languages/de/a.htm", "new", &created));
  EXPECT_EQ(readFileBytes(target / "System/Languages/de/a.htm"), "new");
  // Exactly one directory entry means the replaced file is there and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(target / "System/Languages/de"), fs::directory_iterator()), 1);

  // Links below the target folder are refused, and what they point at stays.
  const fs::path outside = tempPath("outside");
  fs::create_directory(outside);
  writeFileBytes(outside / "victim.txt", "untouched");
  fs::create_directory_symlink(outside, target / "linkedFolder");
  fs::create_symlink(outside / "victim.txt", target / "linkedFile.txt");
  // The link is refused both as a folder on the way and as the file itself, so neither a write
  // through it nor a replacement of it happens.
  EXPECT_FALSE(saveStoredFileBelow(result, target.string(), "linkedFolder/victim.txt", "evil"));
  EXPECT_EQ(result.code, rInvalidPath);
  EXPECT_FALSE(saveStoredFileBelow(result, target.string(), "linkedFile.txt", "evil"));
  EXPECT_EQ(result.code, rInvalidPath);
  EXPECT_EQ(readFileBytes(outside / "victim.txt"), "untouched");
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);

  // An empty target folder is a wrong parameter, a different code from a bad stored path.
  EXPECT_FALSE(saveStoredFileBelow(result, "", "a.txt", "x"));
  EXPECT_EQ(result.code, rParametersErr);
}

// A stored name may be as long as the file system allows, in bytes: the
// file is written (and replaced) under it, and nothing else stays behind.
TEST_F(SelfLoadSectionsTest, NamesAsLongAsTheFileSystemTakesAreSaved) {
  const fs::path target = tempPath("target");
  fs::create_directory(target);
  std::string umlauts;
  for (int i = 0; i < 127; ++i) umlauts += "\xC3\xBC";  // 254 bytes
  // The names have 255, 255 and 254 bytes, the second with just 128 characters. A temporary name
  // made by adding to the stored one would exceed the usual limit of 255 bytes and fail.
  for (const std::string &name : {std::string(255, 'a'), umlauts + "x", "Data/" + std::string(250, 'b') + ".txt"}) {
    SCOPED_TRACE(name.size());
    // The first round creates the file and the second replaces it, so both ways are tried with the
    // long name.
    for (const char *bytes : {"first", "second"}) {
      TResultRec result;
      EXPECT_TRUE(saveStoredFileBelow(result, target.string(), name, bytes)) << getResultMessage(result);
      EXPECT_EQ(readFileBytes(target / name), bytes);
    }
  }
  size_t entries = 0;
  for (const auto &entry : fs::recursive_directory_iterator(target)) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 3u) << "no temporary file is left";
  TResultRec result;
  // One byte over the limit must be reported, though the check leaves the exact error code open.
  EXPECT_FALSE(saveStoredFileBelow(result, target.string(), std::string(256, 'c'), "x"))
      << "a name the file system does not take is an error";
  EXPECT_GE(result.code, rErr);
}

TEST_F(SelfLoadSectionsTest, ExtractAndSaveFileWritesWholeFilesOnly) {
  // The broken section promises 1000 bytes and holds three. It stands last, so the sections before
  // it stay readable.
  TFileSections sections = sectionsOf(setupStream() + sectionMarker("Broken") + le32(1000) + "cut");
  const std::string target = tempPath("wk.dll").string();
  TResultRec result;

  EXPECT_TRUE(extractAndSaveFile(result, false, &sections, nullptr, kSectionHtmlToPdfLibrary, target));
  EXPECT_FALSE(fs::exists(target));  // without the save flag nothing is written
  EXPECT_TRUE(extractAndSaveFile(result, true, &sections, nullptr, kSectionHtmlToPdfLibrary, target));
  EXPECT_EQ(readFileBytes(target), library());

  const std::string brokenTarget = tempPath("broken.bin").string();
  EXPECT_FALSE(extractAndSaveFile(result, true, &sections, nullptr, "Broken", brokenTarget));
  EXPECT_EQ(result.code, rNoData);
  EXPECT_EQ(result.where, "extractAndSaveFile()");
  // Here detail names the section and fileName the target, unlike extractSection, which puts the
  // section name in fileName.
  EXPECT_EQ(result.detail, "Broken");
  EXPECT_EQ(result.fileName, brokenTarget);
  EXPECT_FALSE(fs::exists(brokenTarget));

  const fs::path victim = tempPath("victim");
  writeFileBytes(victim, "untouched");
  fs::create_symlink(victim, tempPath("link.dll"));
  EXPECT_FALSE(extractAndSaveFile(result, true, &sections, nullptr, kSectionHtmlToPdfLibrary,
                                  tempPath("link.dll").string()));
  EXPECT_EQ(result.code, rInvalidPath);
  EXPECT_EQ(readFileBytes(victim), "untouched");

  std::string seenName, seenBytes;
  // A given installer takes over the saving. It receives the target name unchanged and the
  // unpacked bytes, and reports its outcome in the result record.
  TInstallSaveFile installer = [&](TResultRec &r, const std::string &name, const std::string &bytes) {
    seenName = name;
    seenBytes = bytes;
    r.code = rOk;
  };
  EXPECT_TRUE(extractAndSaveFile(result, true, &sections, &installer, kSectionLngFilesDE, "/x/y"));
  EXPECT_EQ(seenName, "/x/y");
  EXPECT_EQ(seenBytes, fileList({{"System\\Languages\\de\\a.htm", "<p>de</p>"}}));
}

TEST_F(SelfLoadSectionsTest, LocatesOrExtractsTheHtmlToPdfLibrary) {
  TFileSections sections = sectionsOf(setupStream());
  const fs::path program = tempPath("program");
  const fs::path second = tempPath("second");
  fs::create_directories(program / "System");
  fs::create_directories(second / "System");
  TResultRec result;
  std::string path;

  // Neither folder has the library yet, so it is extracted into the second folder and the program
  // folder stays as it is.
  ASSERT_TRUE(locateHtmlToPdfLibraryIn(result, program.string() + "/", second.string() + "/", &sections, path));
  EXPECT_EQ(path, (second / "System/wkHtmlToX64.dll").string());
  EXPECT_EQ(readFileBytes(path), library());

  // A copy in the program folder wins, even though the second folder now has one as well.
  writeFileBytes(program / "System/wkHtmlToX64.dll", "installed");
  ASSERT_TRUE(locateHtmlToPdfLibraryIn(result, program.string() + "/", second.string() + "/", &sections, path));
  EXPECT_EQ(path, (program / "System/wkHtmlToX64.dll").string());

  TFileSections none = sectionsOf("");
  const fs::path bare = tempPath("bare");
  fs::create_directories(bare / "System");
  EXPECT_FALSE(locateHtmlToPdfLibraryIn(result, bare.string() + "/", bare.string() + "/", &none, path));
  // The path is filled in even on failure and names the place where the library would have gone.
  EXPECT_EQ(path, (bare / "System/wkHtmlToX64.dll").string());
  EXPECT_EQ(result.code, rNoData);
}

TEST_F(SelfLoadSectionsTest, AppendingAnUnreadableFileShowsAWarning) {
  TGrowingMem mem(100);
  EXPECT_FALSE(appendFileAsSection("X", tempPath("missing.bin").string(), true, &mem));
  EXPECT_TRUE(hooks.saw("Warning: Empty file or read error"));
  EXPECT_EQ(mem.getString(), "");

  writeFileBytes(tempPath("empty.bin"), "");
  // An empty file is legal and becomes an empty section, stored unpacked in spite of the pack
  // flag; an unreadable one adds nothing.
  EXPECT_TRUE(appendFileAsSection("X", tempPath("empty.bin").string(), true, &mem));
  EXPECT_EQ(mem.getString(), rawSection("X", ""));
}

}  // namespace

TEST_F(SelfLoadSectionsTest, StoredFilesAndFoldersGetTheirModesWhateverTheUmask) {
  const fs::path target = tempPath("target");
  fs::create_directory(target);
  // This mask would turn 0755 into 0700 and 0644 into 0600, so the expected modes appear just when
  // they are set explicitly. The mask belongs to the whole process.
  const mode_t oldMask = ::umask(077);
  TResultRec result;
  // The outcomes are collected first and asserted after the old mask is back, because a failing
  // ASSERT leaves the test at once.
  const bool program = saveStoredFileBelow(result, target.string(), "bin/vaultra", "elf", nullptr, nullptr,
                                           kStoredProgramMode);
  const bool text = saveStoredFileBelow(result, target.string(), "bin/ReadMe.txt", "text");
  const bool privateOne =
      saveStoredFileBelow(result, target.string(), "private/x", "x", nullptr, nullptr, 0600, 0700);
  ::umask(oldMask);
  ASSERT_TRUE(program && text && privateOne);
  auto modeOf = [](const fs::path &p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    // The file type bits are cut off, leaving the permissions and the setuid, setgid and sticky
    // bits.
    return st.st_mode & 07777;
  };
  // No folder mode was passed for bin, so this is the default; private got 0700 from the last
  // argument of its call.
  EXPECT_EQ(modeOf(target / "bin"), 0755u);
  EXPECT_EQ(modeOf(target / "bin/vaultra"), 0755u);
  EXPECT_EQ(modeOf(target / "bin/ReadMe.txt"), 0644u);
  EXPECT_EQ(modeOf(target / "private"), 0700u);
  EXPECT_EQ(modeOf(target / "private/x"), 0600u);
}

TEST_F(SelfLoadSectionsTest, ExtractAndSaveFileRefusesARelativeTarget) {
  TFileSections sections = sectionsOf(setupStream());
  TResultRec result;
  // The section itself is readable, so the refusal comes from the target alone. A relative name
  // would depend on the current working folder, with or without a folder part.
  EXPECT_FALSE(extractAndSaveFile(result, true, &sections, nullptr, kSectionHtmlToPdfLibrary, "wk.dll"));
  EXPECT_EQ(result.code, rInvalidPath);
  EXPECT_FALSE(extractAndSaveFile(result, true, &sections, nullptr, kSectionHtmlToPdfLibrary, "sub/wk.dll"));
  EXPECT_EQ(result.code, rInvalidPath);
  EXPECT_EQ(result.where, "extractAndSaveFile()");
}

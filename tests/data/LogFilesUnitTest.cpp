#include "data/LogFilesUnit.h"

#include <fstream>
#include <random>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "data/AccessProtectUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/RtlDate.h"
#include "tests/data/LockTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/EntityReference.h"

namespace fs = std::filesystem;

namespace {

class LogFilesTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    folder = tempDir.string() + "/Journal/";
    attachAccessProtection((tempDir / "Data.wpf").string(), protection);
  }
  void TearDown() override {
    fsSetFaultPlan(nullptr);
    releaseAccessProtection(protection);
    VaultraTest::TearDown();
  }
  std::unique_ptr<TLogFilesList> makeList(bool yearFolders = false) {
    auto list = std::make_unique<TLogFilesList>();
    list->setAccessProtection(protection);
    list->setup(folder, "Log", ".txt", yearFolders);
    return list;
  }
  // The lines of the key as a fresh reader sees them.
  std::vector<std::string> readBack(const std::string &key) {
    auto reader = makeList();
    std::vector<std::string> out;
    if (TQStringList *lines = reader->getLines(key))
      for (int32_t i = 0; i < lines->Count(); ++i) out.push_back(lines->Strings(i));
    return out;
  }
  std::string path(const std::string &key) { return folder + "Log" + key + ".txt"; }

  std::string folder;
  TAccessProtection *protection = nullptr;
};

TEST_F(LogFilesTest, FirstLineMakesTheYearFolderAndTheFile) {
  auto list = makeList(true);
  std::string name;
  list->fileNameOf(name, "2026-03");
  EXPECT_EQ(name, folder + "2026/Log2026-03.txt");
  ASSERT_TRUE(list->addLine("2026-03", "first", false));
  EXPECT_EQ(readFileBytes(name), "\x01\r\nfirst\r\n");
  ASSERT_TRUE(list->addLine("2026-03", "second", false));
  EXPECT_EQ(readFileBytes(name), "\x01\r\nfirst\r\nsecond\r\n");
  EXPECT_TRUE(list->addLine("2026-03", "", false));  // nothing to add

  list->fileNameOf(name, "");
  EXPECT_EQ(name, "");
  TLogFilesList bare;
  bare.fileNameOf(name, "2026");
  EXPECT_EQ(name, "");
}

TEST_F(LogFilesTest, TheCreatorNumbersLinesAsEveryReader) {
  auto list = makeList();
  ASSERT_TRUE(list->addLine("2026", "first", false));
  ASSERT_TRUE(list->addLine("2026", "second", true));
  const std::vector<std::string> expected{"\x01", "first", "second"};
  EXPECT_EQ(readBack("2026"), expected);
  TLogFile *file = list->getLogFile("2026", false);
  ASSERT_NE(file, nullptr);
  // Its own lines already match the file: nothing needs to be read again.
  EXPECT_FALSE(file->changedOnDisk());
  std::vector<std::string> own;
  for (int32_t i = 0; i < file->getLines()->Count(); ++i) own.push_back(file->getLines()->Strings(i));
  EXPECT_EQ(own, expected);
  // A rewrite by the creator keeps the header line, so no line moves.
  ASSERT_TRUE(file->rewrite(false));
  EXPECT_EQ(readBack("2026"), expected);

  // Deferred lines that create the file get the header in front of them too.
  list->beginDefer();
  ASSERT_TRUE(list->addLine("2027", "a", false));
  ASSERT_TRUE(list->addLine("2027", "b", false));
  list->endDefer();
  EXPECT_EQ(list->getLines("2027")->Count(), 3);
  EXPECT_EQ(list->getLines("2027")->Strings(0), "\x01");
  EXPECT_EQ(readBack("2027"), (std::vector<std::string>{"\x01", "a", "b"}));
}

TEST_F(LogFilesTest, LinesAreStoredAsSevenBitEntityText) {
  struct Case {
    std::string text, stored;
  } cases[] = {
      {"a\tb\xE2\x82\xAC&c", "a\tb&#8364;&c"},                 // tab kept, euro escaped, "&" unchanged
      {"2026-01-02\xC2\xA0" "12:00:00", "2026-01-02&#160;12:00:00"},
      {"&#65; stays text", "&#38;#65; stays text"},           // looks like a reference
      {"&#x41;", "&#38;#x41;"},
      {"x\x1Ey=1", "x\x1Ey=1"},                               // byte 30 inside kept
      {"\x1Elead", "&#30;lead"},                              // a leading 30 is no marker
      {"two\r\nlines", "two&#13;&#10;lines"},                 // never breaks its line
      {"\xF0\x9F\x98\x80", "&#55357;&#56832;"},               // outside the basic plane
      {"\"quoted\", comma", "\"quoted\", comma"},
  };
  auto list = makeList();
  std::string expected = "\x01\r\n";
  std::vector<std::string> texts = {"\x01"};
  for (const auto &c : cases) {
    EXPECT_EQ(encodeJournalLine(c.text, false), c.stored) << c.text;
    EXPECT_EQ(decodeJournalLine(c.stored), c.text) << c.stored;
    ASSERT_TRUE(list->addLine("2026", c.text, false));
    expected += c.stored + "\r\n";
    texts.push_back(c.text);
  }
  EXPECT_EQ(readFileBytes(path("2026")), expected);
  EXPECT_EQ(readBack("2026"), texts);
}

TEST_F(LogFilesTest, EncodingMatchesTheUnitByUnitReference) {
  std::vector<std::string> texts = {
      "", "plain ascii line", "\x1E", "\x1E\x1E", "\x1Elead", "in\x1Eside", "a\tb", "&", "&#", "#&", "a&", "&&#",
      "&#&#", "x&#65;", "&#x41;", "&amp;",
      "a&b&c&#d", "&&&", "&&&#", "x&\xC3\xA4", "&\x01&", "H624%&83013,ks=2",  // runs of "&" left as they stand
      "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "ab\xC3\xA4" "cd\xE2\x82\xAC&#\x1E\x01",  // UTF-8 of 2 to 4 bytes
      "\x80", "a\xC3", "\xC0\xAF", "\xFF\xFE", "ok\xED\xA0\x80", "\xF8\x88\x80\x80\x80", "mixed\xE4 latin",  // invalid UTF-8
      std::string(5000, 'x'), std::string(70000, 'y') + "&#" + std::string(17, 'z') + "\r\n",
  };
  // Every byte below 32 and 127, alone, at the start, inside and at the end.
  for (int c = 0; c < 32; ++c) {
    const std::string b(1, char(c));
    texts.push_back(b);
    texts.push_back(b + "tail");
    texts.push_back("head" + b + "tail");
    texts.push_back("head" + b);
  }
  texts.push_back("\x7F");
  // Each kind of special byte at every place around the 16- and 32-byte
  // steps of the scan, in lines short and long.
  for (const std::string special : {"\x01", "\x1E", "\r", "&#", "&x", "\xC3\xA4", "\x80", "\t"})
    for (size_t at = 0; at < 100; ++at)
      for (const size_t length : {size_t(20), size_t(70), size_t(100)}) {
        std::string text(length, 'a');
        text.insert(std::min(at, text.size()), special);
        texts.push_back(text);
      }
  // A TAB or 30 (written as they stand) in a 32-byte step makes the scan
  // look at those bytes one 16 at a time: a special byte after it, in the
  // same step or a later one, is still found.
  for (const char kept : {'\t', '\x1E'})
    for (const size_t keptAt : {size_t(1), size_t(31), size_t(32), size_t(47)})
      for (size_t at = 0; at < 100; ++at) {
        std::string text(100, 'a');
        text[keptAt] = kept;
        if (at != keptAt) text[at] = '\x01';
        texts.push_back(text);
      }
  // Two special bytes in the last 16 of a line: the scan's last step reads
  // those bytes again after the first of them was written.
  for (const size_t length : {size_t(16), size_t(17), size_t(23), size_t(32), size_t(33)})
    for (size_t first = 0; first < length; ++first)
      for (size_t second = first + 1; second < length; ++second) {
        std::string text(length, 'a');
        text[first] = '\x01';
        text[second] = '&';
        texts.push_back(text);
      }
  for (const std::string &text : texts) {
    const std::string expected = referenceEntity(text);
    EXPECT_EQ(encodeJournalLine(text, false), expected) << text.substr(0, 80);
    std::string out = "kept";
    appendJournalLine(out, text);
    EXPECT_EQ(out, "kept" + expected) << text.substr(0, 80);
    // The rest of a line after its plain start, as the time-travel journal
    // writes its entries: the encoding of the whole line, or nothing.
    const std::string head = "1C6D;42;7\t";
    out = head;
    if (appendJournalLineTail(out, text)) {
      EXPECT_TRUE(isAscii(text));
      EXPECT_EQ(out, referenceEntity(head + text)) << text.substr(0, 80);
    } else {
      EXPECT_FALSE(isAscii(text));
      EXPECT_EQ(out, head);
    }
  }
}

TEST(LogFilesKeys, SameFileKeyTellsEqualTextsOfEveryLength) {
  // Keys of every length up to 12 against themselves, against the same text
  // with any one byte changed, and against their own start and extension.
  const std::string source = "2026-03-31xy";
  for (size_t n = 0; n <= source.size(); ++n) {
    const std::string key = source.substr(0, n);
    EXPECT_TRUE(sameFileKey(key, std::string(key))) << key;
    for (size_t i = 0; i < n; ++i) {
      std::string other = key;
      other[i] = char(other[i] ^ 0x40);
      EXPECT_FALSE(sameFileKey(key, other)) << key << " / " << other;
    }
    if (n > 0) EXPECT_FALSE(sameFileKey(key, key.substr(0, n - 1))) << key;
    EXPECT_FALSE(sameFileKey(key, key + "0")) << key;
  }
  // Month keys that share their first and last four bytes' halves.
  EXPECT_FALSE(sameFileKey("2026-01", "2026-10"));
  EXPECT_FALSE(sameFileKey("2026-10", "2016-10"));
  EXPECT_TRUE(sameFileKey("2026-10", "2026-10"));
}

TEST_F(LogFilesTest, RandomTextsRoundTrip) {
  const std::vector<char32_t> pool = {'a', 'Z', '0', '9', ' ', '&', '#', ';', 'x', ',', '"', '\'', '=', '\t', '\r',
                                      '\n', 1, 30, 31, 127, 0xA0, 0xE4, 0x20AC, 0xFFFD, 0x1F600};
  std::mt19937 random(12345);
  auto list = makeList();
  std::vector<std::string> texts = {"\x01"};
  list->beginDefer();
  for (int n = 0; n < 300; ++n) {
    std::u32string text;
    const int length = 1 + int(random() % 12);
    for (int i = 0; i < length; ++i) text += pool[random() % pool.size()];
    std::u16string wide;
    for (char32_t c : text) {
      if (c >= 0x10000) {
        wide += char16_t(0xD800 + ((c - 0x10000) >> 10));
        wide += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        wide += char16_t(c);
      }
    }
    const std::string utf8 = utf16ToUtf8(wide);
    const bool scramble = n % 3 == 0;
    ASSERT_TRUE(list->addLine("2026", utf8, scramble));
    texts.push_back(utf8);
  }
  list->endDefer();
  const std::string stored = readFileBytes(path("2026"));
  for (unsigned char c : stored) ASSERT_LT(c, 128u);
  EXPECT_EQ(readBack("2026"), texts);
}

TEST_F(LogFilesTest, ScrambledLinesReadBackAndFailTheirCheckWhenAltered) {
  auto list = makeList();
  ASSERT_TRUE(list->addLine("2026", "secret \xC3\x84 & more", true));
  std::string bytes = readFileBytes(path("2026"));
  ASSERT_EQ(bytes.substr(0, 5), "\x01\r\nz=");
  EXPECT_EQ(bytes.find("secret"), std::string::npos);
  EXPECT_EQ(readBack("2026"), (std::vector<std::string>{"\x01", "secret \xC3\x84 & more"}));

  // Anything after a comma is ignored.
  const size_t end = bytes.find("\r\n", 3);
  bytes.insert(end, ",ignored");
  writeFileBytes(path("2026"), bytes);
  EXPECT_EQ(readBack("2026").at(1), "secret \xC3\x84 & more");
  // One hex digit changed: the line reads back empty.
  bytes[8] = bytes[8] == 'A' ? 'B' : 'A';
  writeFileBytes(path("2026"), bytes);
  EXPECT_EQ(readBack("2026").at(1), "");
  EXPECT_EQ(decodeJournalLine("z=AB"), "");
  EXPECT_EQ(decodeJournalLine("z=XYZW"), "");
}

TEST_F(LogFilesTest, DeferredLinesWaitForTheEndOfTheBlock) {
  auto list = makeList();
  list->beginDefer();
  list->beginDefer();
  ASSERT_TRUE(list->addLine("2026", "one", false));
  list->flushAll(false, false);
  EXPECT_FALSE(fs::exists(path("2026")));
  list->endDefer();
  EXPECT_FALSE(fs::exists(path("2026")));
  list->flushAll(true, false);  // forced
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\none\r\n");
  ASSERT_TRUE(list->addLine("2026", "two", false));
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\none\r\n");
  list->endDefer();
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\none\r\ntwo\r\n");
  list->endDefer();  // never below 0
  EXPECT_EQ(list->deferCount, 0);

  // A large pending buffer is written even while deferred.
  list->beginDefer();
  const std::string line(1000, 'x');
  for (int i = 0; i < 81; ++i) ASSERT_TRUE(list->addLine("2027", line, false));
  EXPECT_TRUE(fs::exists(path("2027")));
  list->flushAll(false, true);  // resets the defer count and writes
  EXPECT_EQ(fs::file_size(path("2027")), 3u + 81u * 1002u);
}

// Lines of 1,000 bytes, each its own: a few hundred pass the 80,000-byte
// bound several times.
std::string boundLine(int i) {
  std::string line = std::to_string(i) + ":";
  line.resize(1000, char('a' + i % 26));
  return line;
}

// The bound still writes inside a block (memory stays bounded), but the file
// is synced once, by whatever ends the block; outside a block every line is
// synced as it is written.
TEST_F(LogFilesTest, ABlockWritesAtTheBoundAndSyncsOnceWhenItEnds) {
  enum TEnd { byEndDefer, byEndWithWritingOff, byCloseAllWithWritingOff, byForcedFlush, byCloseAll, byDestruction };
  struct Case {
    const char *name;
    int depth;  // deferrals open around the lines
    int lines;
    TEnd end;
    int syncs;
  } cases[] = {
      {"lines outside a block", 0, 6, byEndDefer, 6},
      {"a block ending just after a bound append", 1, 400, byEndDefer, 1},
      {"a block ending with lines pending", 1, 430, byEndDefer, 1},
      {"nested blocks", 2, 430, byEndDefer, 1},
      {"the block's end with writing turned off", 1, 400, byEndWithWritingOff, 1},
      {"closeAll with writing turned off and lines pending", 1, 430, byCloseAllWithWritingOff, 1},
      {"a forced flush inside the block", 1, 400, byForcedFlush, 1},
      {"closeAll inside the block", 1, 400, byCloseAll, 1},
      {"the list destroyed inside the block", 1, 430, byDestruction, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    auto list = makeList();
    std::string expected = "\x01\r\n";
    TFsFaultPlan count;  // counts, fails nothing
    count.steps = fsStepFsync;
    fsSetFaultPlan(&count);
    for (int d = 0; d < c.depth; ++d) list->beginDefer();
    for (int i = 0; i < c.lines; ++i) {
      ASSERT_TRUE(list->addLine("2026", boundLine(i), false));
      expected += boundLine(i) + "\r\n";
    }
    TLogFile *file = list->getLogFile("2026", false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readFileBytes(path("2026")) + file->pending, expected);
    if (c.depth > 0) {
      EXPECT_GT(readFileBytes(path("2026")).size(), 4 * TLogFile::kPendingLimit) << "the bound wrote";
      EXPECT_TRUE(file->hasUnsyncedBytes());
      EXPECT_EQ(count.count, 0);
    }
    for (int d = 1; d < c.depth; ++d) list->endDefer();
    EXPECT_EQ(count.count, c.depth == 0 ? c.syncs : 0) << "an inner block's end syncs nothing";
    // Lines left pending when writing is turned off are never written.
    const bool writingOff = c.end == byEndWithWritingOff || c.end == byCloseAllWithWritingOff;
    const std::string unwritten = writingOff ? file->pending : std::string();
    switch (c.end) {
      case byEndDefer:
        if (c.depth > 0) list->endDefer();
        break;
      case byEndWithWritingOff:
        list->setWriteEnabled(false);  // what was written is still synced
        list->endDefer();
        break;
      case byCloseAllWithWritingOff:
        list->setWriteEnabled(false);
        list->closeAll();
        break;
      case byForcedFlush:
        list->flushAll(true, false);
        break;
      case byCloseAll:
        list->closeAll();
        break;
      case byDestruction:
        list.reset();
        break;
    }
    EXPECT_EQ(count.count, c.syncs);
    // The room the block's appends kept for its lines is given back once
    // every line is written, also when the last append left none pending.
    if (c.end == byEndDefer || c.end == byForcedFlush) {
      EXPECT_TRUE(file->pending.empty());
      EXPECT_LT(file->pending.capacity(), 1000u);
    }
    if (c.end == byForcedFlush) {
      EXPECT_FALSE(file->hasUnsyncedBytes());
      list->endDefer();
      EXPECT_EQ(count.count, c.syncs) << "nothing left to sync";
    }
    list.reset();
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(count.count, c.syncs);
    EXPECT_EQ(readFileBytes(path("2026")) + unwritten, expected);
  }
}

TEST_F(LogFilesTest, WritingCanBeDisabled) {
  auto list = makeList();
  list->setWriteEnabled(false);
  EXPECT_FALSE(list->addLine("2026", "kept in memory", false));
  EXPECT_FALSE(fs::exists(path("2026")));
  EXPECT_EQ(list->getLines("2026")->Count(), 1);
  list->setWriteEnabled(true);
  list->flushAll(false, false);
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\nkept in memory\r\n");
}

TEST_F(LogFilesTest, TwoListsOnOneFolderSeeEachOthersLines) {
  auto a = makeList();
  auto b = makeList();
  ASSERT_TRUE(a->addLine("2026", "a1", false));
  TQStringList *seen = b->getLines("2026");
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->Text(), "\x01\r\na1\r\n");
  ASSERT_TRUE(b->addLine("2026", "b1", false));
  ASSERT_TRUE(a->addLine("2026", "a2", false));
  EXPECT_EQ(a->getLines("2026")->Text(), "\x01\r\na1\r\nb1\r\na2\r\n");
  EXPECT_EQ(b->getLines("2026")->Text(), "\x01\r\na1\r\nb1\r\na2\r\n");
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\na1\r\nb1\r\na2\r\n");

  // A parsed form kept in the cache goes with every re-read.
  TLogFile *file = b->getLogFile("2026", false);
  ASSERT_NE(file, nullptr);
  file->cache = std::make_unique<TObject>();
  b->getLines("2026");
  EXPECT_NE(file->cache, nullptr);  // unchanged file: kept
  ASSERT_TRUE(a->addLine("2026", "a3", false));
  b->getLines("2026");
  EXPECT_EQ(file->cache, nullptr);
}

TEST_F(LogFilesTest, UnderTheLockListsStillSeeEachOthersAndOtherWorkstationsLines) {
  auto a = makeList();
  auto b = makeList();
  int32_t token = 0;
  ASSERT_TRUE(TAccessProtection::Start(protection, nullptr, token));
  ASSERT_TRUE(a->addLine("2026", "a1", false));
  ASSERT_TRUE(b->addLine("2026", "b1", false));
  ASSERT_TRUE(a->addLine("2026", "a2", false));
  EXPECT_EQ(a->getLines("2026")->Text(), "\x01\r\na1\r\nb1\r\na2\r\n");
  TAccessProtection::Stop(protection, token);
  // Another workstation appends while the lock is free; the next hold reads
  // the file again before adding to it.
  writeFileBytes(path("2026"), readFileBytes(path("2026")) + "x1\r\n");
  ASSERT_TRUE(TAccessProtection::Start(protection, nullptr, token));
  ASSERT_TRUE(a->addLine("2026", "a3", false));
  TLogFile *file = a->getLogFile("2026", false);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(file->lines, nullptr);
  EXPECT_EQ(file->lines->Text(), "\x01\r\na1\r\nb1\r\na2\r\nx1\r\na3\r\n");
  TAccessProtection::Stop(protection, token);
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\na1\r\nb1\r\na2\r\nx1\r\na3\r\n");
}

// Appends made one after another in one hold of the lock know where the
// file ends without reading it; whatever stood there before, or came from
// elsewhere in between, each append must still start a line of its own, and
// the file must be what appends that look at the file every time make.
TEST_F(LogFilesTest, AppendsInOneHoldStartTheirLinesWhereverTheFileEnded) {
  // Steps: "+text" this object appends text as pending bytes (a line end
  // only where the text has one); "o:text" another workstation adds bytes
  // while the lock is free; "s:text" another journal object of this process
  // appends within the hold; "r" this object reads the file.
  struct TCase {
    const char *name;
    const char *start;  // the file before (nullptr: none)
    std::vector<std::string> steps;
  };
  const std::vector<TCase> cases = {
      {"new file", nullptr, {"+a\r\n", "+b\r\n", "+c\r\n"}},
      {"empty file", "", {"+a\r\n", "+b\r\n"}},
      {"read, ends inside a line", "\x01\r\nold", {"r", "+a\r\n", "+b\r\n"}},
      {"ends inside a line, not read", "\x01\r\nold", {"+a\r\n", "+b\r\n"}},
      {"own append without line end", "\x01\r\nold\r\n", {"+x", "+y\r\n", "+z"}},
      {"own append ending in CR", "\x01\r\nold\r\n", {"+x\r", "+y\r\n"}},
      {"other workstation between", nullptr, {"+a\r\n", "o:half", "+b\r\n", "o:c\r\n", "+d\r\n"}},
      {"other object in the hold", nullptr, {"+a\r\n", "s:half", "+b\r\n", "s:c\r\n", "+d\r\n"}},
  };
  for (const TCase &c : cases) {
    for (const bool oneHold : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (oneHold ? ", one hold" : ", a hold per append"));
      fs::remove_all(folder);
      fs::create_directories(folder);
      std::string expected;
      if (c.start) {
        expected = c.start;
        writeFileBytes(path("2026"), expected);
      }
      // What an append that looks at the file's end makes of it.
      const auto append = [&](const std::string &bytes) {
        if (expected.empty()) expected = "\x01\r\n";
        else if (expected.back() != '\n' && expected.back() != '\r') expected += "\r\n";
        expected += bytes;
      };
      auto list = makeList();
      auto other = makeList();
      TLogFile *file = list->getLogFile("2026", true);
      TLogFile *otherFile = other->getLogFile("2026", true);
      int32_t token = 0;
      if (oneHold) {
        ASSERT_TRUE(TAccessProtection::Start(protection, nullptr, token));
      }
      for (const std::string &step : c.steps) {
        if (step == "r") {
          file->getLines();
        } else if (step[0] == '+') {
          file->pending = step.substr(1);
          ASSERT_TRUE(file->flush(true));
          append(step.substr(1));
        } else if (step[0] == 's') {
          otherFile->pending = step.substr(2);
          ASSERT_TRUE(otherFile->flush(true));
          append(step.substr(2));
        } else {
          if (oneHold) TAccessProtection::Stop(protection, token);
          expected += step.substr(2);
          writeFileBytes(path("2026"), expected);
          if (oneHold) {
            ASSERT_TRUE(TAccessProtection::Start(protection, nullptr, token));
          }
        }
        EXPECT_EQ(readFileBytes(path("2026")), expected) << "after " << step;
      }
      if (oneHold) TAccessProtection::Stop(protection, token);
    }
  }
}

// The lock keeps out the workstations that take it, not a file changed
// behind its back on a shared folder, nor a change that leaves the file's
// size and last-write time as they were (a coarse file-system clock). Each
// append must still look at where the file really ends, and the lines must
// still be read again when someone else wrote.
TEST_F(LogFilesTest, AppendsLookAtTheFileEvenWhenNobodyShouldHaveWrittenIt) {
  // Steps: "h"/"u" take/give back the lock; "+text" this object appends text
  // as pending bytes; "a:text" it adds a line; "l" it loads; "q" the last byte
  // becomes 'Q', size and last-write time kept; "x" the file is removed;
  // "w:text" bytes are appended; "c" the file is cut to half its size; "r"
  // this object's lines must be those a fresh reader sees. Outside changes
  // ignore the lock.
  struct TCase {
    const char *name;
    std::vector<std::string> steps;
  };
  const std::vector<TCase> cases = {
      {"last byte changed in the hold", {"h", "+a\r\n", "q", "+b\r\n", "u"}},
      {"removed in the hold", {"h", "+a\r\n", "x", "+b\r\n", "u"}},
      {"last byte changed between holds, stamp kept", {"+a\r\n", "q", "h", "l", "+b\r\n", "u"}},
      {"lines added in the hold", {"h", "a:one", "w:ws\r\n", "a:two", "u", "r"}},
      {"cut in the hold", {"h", "a:one", "a:two", "c", "a:three", "u", "r"}},
  };
  const std::string name = path("2026");
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    auto list = makeList();
    TLogFile *file = list->getLogFile("2026", true);
    int32_t token = 0;
    for (const std::string &step : c.steps) {
      SCOPED_TRACE(step);
      const std::string before = fs::exists(name) ? readFileBytes(name) : std::string();
      // What an append that looks at the file's end makes of it.
      const auto appended = [&](const std::string &bytes) {
        if (before.empty()) return "\x01\r\n" + bytes;
        if (before.back() != '\n' && before.back() != '\r') return before + "\r\n" + bytes;
        return before + bytes;
      };
      if (step == "h") {
        ASSERT_TRUE(TAccessProtection::Start(protection, nullptr, token));
      } else if (step == "u") {
        TAccessProtection::Stop(protection, token);
      } else if (step[0] == '+') {
        file->pending = step.substr(1);
        EXPECT_TRUE(file->flush(true));
        EXPECT_EQ(readFileBytes(name), appended(step.substr(1)));
      } else if (step.rfind("a:", 0) == 0) {
        EXPECT_TRUE(list->addLine("2026", step.substr(2), false));
        EXPECT_EQ(readFileBytes(name), appended(step.substr(2) + "\r\n"));
      } else if (step == "l") {
        EXPECT_TRUE(file->load());
      } else if (step == "q") {
        const auto time = fs::last_write_time(name);
        writeFileBytes(name, before.substr(0, before.size() - 1) + "Q");
        fs::last_write_time(name, time);
      } else if (step == "x") {
        fs::remove(name);
      } else if (step.rfind("w:", 0) == 0) {
        writeFileBytes(name, before + step.substr(2));
      } else if (step == "c") {
        writeFileBytes(name, before.substr(0, before.size() / 2));
      } else {
        std::vector<std::string> own;
        TQStringList *lines = file->getLines();
        for (int32_t i = 0; i < lines->Count(); ++i) own.push_back(lines->Strings(i));
        EXPECT_EQ(own, readBack("2026"));
      }
    }
  }
}

// A file that only grew is read from where the last read ended; whatever
// else happened to it, the lines must be those a whole read gives, also
// after this object's own lines went in between.
TEST_F(LogFilesTest, AChangedFileGivesTheLinesOfAWholeRead) {
  // Steps: "a:text" this object adds a line; "w:bytes" another workstation
  // appends bytes; "p:bytes" the file is written anew in place with these
  // bytes (same file, nothing appended); "n:bytes" a new file with these
  // bytes replaces it; "N:old>new" a new file with the text old replaced by
  // new (of the same length) replaces it; "x:at" the byte at `at` (from the
  // end when negative) is changed in place, the
  // size kept; "c" the file is cut to half its size; "d" another object
  // empties the third line and rewrites the file; "r" this object's lines
  // must be those a fresh reader sees.
  struct TCase {
    const char *name;
    std::vector<std::string> steps;
  };
  // Each case starts from a file this object read whole (a line of another
  // workstation made it read): "\x01", "one", "x0".
  const std::vector<std::string> start = {"a:one", "w:x0\r\n", "r"};
  const std::string longer = "\x01\r\n" + std::string(200, 'L') + "\r\nafter\r\n";
  const std::string wide = std::string(100, 'W');
  const std::vector<TCase> cases = {
      {"appended", {"w:x1\r\n", "r", "a:two", "w:x2\r\nx3\r\n", "r", "a:three", "r"}},
      {"own lines between appends", {"a:two", "a:three", "w:x1\r\n", "a:four", "r"}},
      {"scrambled and coded lines appended",
       {"w:" + encodeJournalLine("z\xC3\xA4 & &#9;", true) + "\r\n" + encodeJournalLine("\x1E\xE2\x82\xAC", false) +
            "\r\n",
        "r"}},
      {"a line finished by a later append", {"w:hal", "r", "w:f\r\n", "r", "w:x\r\n", "r"}},
      {"a line end finished by a later append", {"w:x\r", "r", "w:\ny\r\n", "r"}},
      {"a line feed of its own after a line end", {"w:\nx\r\n", "r"}},
      {"cut", {"c", "r", "w:x\r\n", "r"}},
      {"written anew in place, longer", {"p:" + longer, "r", "a:two", "r"}},
      {"replaced by a longer file", {"n:" + longer, "r", "w:x\r\n", "r"}},
      {"replaced by a file that differs only in its middle",
       {"a:" + wide, "a:mid", "a:" + wide, "w:x1\r\n", "r", "N:mid>MID", "w:x2\r\n", "r"}},
      {"first byte changed, then appended", {"a:" + wide, "w:x1\r\n", "r", "x:0", "w:x\r\n", "r"}},
      {"byte before the last read's end changed, then appended",
       {"a:" + wide, "w:x1\r\n", "r", "x:-3", "w:x\r\n", "r"}},
      {"rewritten by another object", {"a:two", "a:three", "w:x1\r\n", "r", "d", "r", "w:x\r\n", "r", "a:four", "r"}},
      {"a zero byte appended", {"w:a\0b\r\n", "r"}},
  };
  const std::string name = path("2026");
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto list = makeList();
    TLogFile *file = list->getLogFile("2026", true);
    std::vector<std::string> steps = start;
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    for (const std::string &step : steps) {
      SCOPED_TRACE(step);
      const std::string before = fs::exists(name) ? readFileBytes(name) : std::string();
      const std::string arg = step.size() > 2 ? step.substr(2) : std::string();
      if (step[0] == 'a') {
        EXPECT_TRUE(list->addLine("2026", arg, false));
      } else if (step[0] == 'w') {
        std::ofstream out(name, std::ios::binary | std::ios::app);
        out << arg;
      } else if (step[0] == 'p') {
        writeFileBytes(name, arg);
      } else if (step[0] == 'n' || step[0] == 'N') {
        std::string bytes = arg;
        if (step[0] == 'N') {
          const size_t gt = arg.find('>');
          bytes = before;
          bytes.replace(bytes.find(arg.substr(0, gt)), gt, arg.substr(gt + 1));
        }
        writeFileBytes(name + ".new", bytes);
        fs::rename(name + ".new", name);
      } else if (step[0] == 'x') {
        const int at = std::stoi(arg);
        std::string bytes = before;
        bytes[size_t(at < 0 ? int(bytes.size()) + at : at)] ^= 0x20;
        const auto time = fs::last_write_time(name);
        std::fstream out(name, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        fs::last_write_time(name, time);
      } else if (step == "c") {
        fs::resize_file(name, before.size() / 2);
      } else if (step == "d") {
        auto other = makeList();
        TQStringList *lines = other->getLines("2026");
        ASSERT_GE(lines->Count(), 3);
        TLogFile *otherFile = other->getLogFile("2026", false);
        otherFile->lines->Put(2, "");
        ASSERT_TRUE(otherFile->rewrite(false));
      } else {
        std::vector<std::string> own;
        TQStringList *lines = file->getLines();
        for (int32_t i = 0; i < lines->Count(); ++i) own.push_back(lines->Strings(i));
        EXPECT_EQ(own, readBack("2026"));
        // A zero byte makes the file unreadable, as a whole read finds it.
        EXPECT_EQ(file->broken, before.find('\0') != std::string::npos);
      }
    }
  }
}

TEST_F(LogFilesTest, SetupKeepsFilesOnlyWhileNothingChanges) {
  auto list = makeList();
  TLogFile *file = list->getLogFile("2026", true);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(list->getLogFile("2026", false), file);
  list->setup(folder, "Log", ".txt", false);
  EXPECT_EQ(list->count(), 1);
  list->beginDefer();
  ASSERT_TRUE(list->addLine("2026", "pending", false));
  list->setup(folder, "Other", ".txt", false);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\npending\r\n");  // written when freed
}

TEST_F(LogFilesTest, RewriteReplacesTheWholeFile) {
  auto list = makeList();
  ASSERT_TRUE(list->addLine("2026", "one", false));
  ASSERT_TRUE(list->addLine("2026", "two & \xE2\x82\xAC", false));
  // A reader sees the first line 1 too; it drops "one" and rewrites.
  auto reader = makeList();
  reader->getLines("2026");
  TLogFile *file = reader->getLogFile("2026", false);
  ASSERT_EQ(file->lines->Count(), 3);
  file->lines->Delete(1);
  ASSERT_TRUE(file->rewrite(false));
  // The first line, 1, is written as its entity text like any other.
  EXPECT_EQ(readFileBytes(path("2026")), "&#1;\r\ntwo & &#8364;\r\n");
  EXPECT_EQ(readBack("2026"), (std::vector<std::string>{"\x01", "two & \xE2\x82\xAC"}));
  ASSERT_TRUE(list->addLine("2026", "three", false));
  EXPECT_EQ(readFileBytes(path("2026")), "&#1;\r\ntwo & &#8364;\r\nthree\r\n");
}

TEST_F(LogFilesTest, AnUnreadableFileIsBrokenAndNeverWritten) {
  const std::string original = std::string("\x01\r\nab\0c\r\n", 9);
  fs::create_directories(folder);
  writeFileBytes(path("2026"), original);
  auto list = makeList();
  list->getLines("2026");
  EXPECT_TRUE(hooks.saw("#221b"));
  TLogFile *file = list->getLogFile("2026", false);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->broken);
  EXPECT_FALSE(list->addLine("2026", "more", false));
  EXPECT_TRUE(hooks.saw("#221c"));
  file->pending = "x\r\n";
  file->writeDisabled = false;
  EXPECT_FALSE(file->flush(false));
  EXPECT_TRUE(hooks.saw("#221a"));
  EXPECT_EQ(readFileBytes(path("2026")), original);
  file->pending.clear();
}

TEST_F(LogFilesTest, AFailedAppendLeavesTheFileWholeAndTheLinesPending) {
  for (int failAt = 1;; ++failAt) {
    fs::remove_all(folder);
    auto list = makeList();
    ASSERT_TRUE(list->addLine("2026", "old", false));
    const std::string before = readFileBytes(path("2026"));
    list->beginDefer();
    ASSERT_TRUE(list->addLine("2026", "new line", false));
    TFsFaultPlan plan;
    plan.failAt = failAt;
    plan.steps = fsStepOpen | fsStepWrite | fsStepFsync;
    fsSetFaultPlan(&plan);
    TLogFile *file = list->getLogFile("2026", false);
    const bool ok = file->flush(true);
    fsSetFaultPlan(nullptr);
    if (plan.hits == 0) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(readFileBytes(path("2026")), before + "new line\r\n");
      break;
    }
    if (ok) {
      // The lock's own open is tried again; the append then went through.
      EXPECT_EQ(readFileBytes(path("2026")), before + "new line\r\n") << "step " << failAt;
      continue;
    }
    EXPECT_EQ(readFileBytes(path("2026")), before) << "step " << failAt;
    EXPECT_FALSE(file->pending.empty());
    ASSERT_TRUE(file->flush(true));
    EXPECT_EQ(readFileBytes(path("2026")), before + "new line\r\n") << "step " << failAt;
    ASSERT_LT(failAt, 20);
  }
}

// Under a lock held all along (a change block's save), a block's bound
// appends go through the one open file; whatever else writes the file
// through the lock meanwhile, or a failing append, makes the next append
// open it again, and the file holds every line once, in order.
TEST_F(LogFilesTest, UnderALockHeldAllAlongTheBoundAppendsOpenTheFileOnce) {
  struct Case {
    const char *name;
    int otherAt;  // another object of the file appends before this line (-1 none)
    int failAt;   // the write that fails (-1 none)
    int opens;    // the opens of the file the block makes (-1 not counted)
  } cases[] = {
      {"only the block's appends", -1, -1, 1},
      {"another object appends in between", 200, -1, -1},
      {"a bound append fails", -1, 3, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    auto list = makeList();
    ASSERT_TRUE(list->addLine("2026", "old", false));
    std::string expected = readFileBytes(path("2026"));
    int32_t token = 0;
    ASSERT_TRUE(TAccessProtection::Start(protection, nullptr, token));
    TFsFaultPlan plan;
    plan.steps = c.failAt > 0 ? fsStepWrite : fsStepOpen;
    plan.failAt = c.failAt > 0 ? c.failAt : 0;
    TFsFaultPlan opens;
    opens.steps = fsStepOpen;
    list->beginDefer();
    fsSetFaultPlan(c.failAt > 0 ? &plan : &opens);
    for (int i = 0; i < 430; ++i) {
      if (i == c.otherAt) {
        auto other = makeList();
        ASSERT_TRUE(other->addLine("2026", "other", false));
      }
      ASSERT_TRUE(list->addLine("2026", boundLine(i), false));
    }
    list->endDefer();
    fsSetFaultPlan(nullptr);
    TAccessProtection::Stop(protection, token);
    if (c.failAt > 0) EXPECT_EQ(plan.hits, 1);
    if (c.opens >= 0) EXPECT_EQ(opens.count, c.opens);
    TLogFile *file = list->getLogFile("2026", false);
    EXPECT_TRUE(file->pending.empty());
    EXPECT_FALSE(file->hasUnsyncedBytes());
    std::string lines;
    for (int i = 0; i < 430; ++i) lines += boundLine(i) + "\r\n";
    const std::string bytes = readFileBytes(path("2026"));
    if (c.otherAt < 0) {
      EXPECT_EQ(bytes, expected + lines);
    } else {
      // The other line stands after the appends made before it.
      const size_t at = bytes.find("other\r\n");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(bytes.substr(0, at) + bytes.substr(at + 7), expected + lines);
      EXPECT_EQ((at - expected.size()) % 1002, 0u);
    }
  }
}

// A block's unsynced bytes are never taken for synced: a failing sync is
// reported and left marked, a failing bound append is cut back and kept
// pending, and the next flush mends either without writing a line twice.
TEST_F(LogFilesTest, AFailureInsideOrAtTheEndOfABlockIsReportedAndMendedByTheNextFlush) {
  struct Case {
    const char *name;
    int lines;
    unsigned steps;  // the calls the plan counts
    int failAt;
    bool atEnd;      // the plan counts from the block's end (else from its start)
  } cases[] = {
      {"a bound append's write", 430, fsStepWrite, 2, false},
      {"the sync of the last append", 430, fsStepFsync, 1, true},
      {"the sync with nothing pending", 400, fsStepFsync, 1, true},
      {"the open of that sync", 400, fsStepOpen, 1, true},
  };
  const auto statusSaw = [](int32_t from) {
    for (int32_t i = from; i < globalStatusList->count(); ++i)
      if (globalStatusList->get(i)->where == "TLogFile.flush()") return true;
    return false;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    auto list = makeList();
    ASSERT_TRUE(list->addLine("2026", "old", false));
    std::string expected = readFileBytes(path("2026"));
    TLogFile *file = list->getLogFile("2026", false);
    const int32_t from = globalStatusList->count();
    TFsFaultPlan fail;
    fail.failAt = c.failAt;
    fail.steps = c.steps;
    list->beginDefer();
    if (!c.atEnd) fsSetFaultPlan(&fail);
    for (int i = 0; i < c.lines; ++i) {
      const int hits = fail.hits;
      ASSERT_TRUE(list->addLine("2026", boundLine(i), false));
      expected += boundLine(i) + "\r\n";
      if (fail.hits == hits) continue;
      // Cut back to the end of the append before; the lines wait.
      EXPECT_EQ(readFileBytes(path("2026")) + file->pending, expected);
      EXPECT_GT(file->pending.size(), TLogFile::kPendingLimit);
    }
    TFsFaultPlan count;
    count.steps = fsStepFsync;
    fsSetFaultPlan(c.atEnd ? &fail : &count);
    list->endDefer();
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(fail.hits, 1);
    EXPECT_TRUE(statusSaw(from));
    if (c.atEnd) {
      EXPECT_TRUE(file->hasUnsyncedBytes()) << "tried again by the next flush";
      EXPECT_EQ(readFileBytes(path("2026")) + file->pending, expected);
    } else {
      EXPECT_EQ(count.count, 1) << "one sync for the block";
      EXPECT_FALSE(file->hasUnsyncedBytes());
    }
    TFsFaultPlan after;
    after.steps = fsStepFsync;
    fsSetFaultPlan(&after);
    list->flushAll(false, false);
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(after.count, c.atEnd ? 1 : 0);
    EXPECT_FALSE(file->hasUnsyncedBytes());
    EXPECT_TRUE(file->pending.empty());
    EXPECT_EQ(readFileBytes(path("2026")), expected);
  }
}

// What deferrals hold back under the store's lock is written and synced,
// in every list kept under it, when the store is about to write its own
// file. A list under another lock is left to its own block (its lock could
// be another workstation's just then), a list whose writing is off keeps its
// lines, and one whose append fails keeps them for its block's end. Each
// block then ends without writing a line twice.
TEST_F(LogFilesTest, HeldLinesUnderTheStoresLockAreWrittenBeforeItsFile) {
  TAccessProtection *otherLock = nullptr;
  attachAccessProtection((tempDir / "Other.wpf").string(), otherLock);
  auto first = makeList();
  auto second = makeList();
  second->setup(folder, "Second", ".txt", false);
  auto off = makeList();
  off->setup(folder, "Off", ".txt", false);
  auto other = makeList();
  other->setup(folder, "Other", ".txt", false);
  other->setAccessProtection(otherLock);
  const std::vector<TLogFilesList *> lists{first.get(), second.get(), off.get(), other.get()};
  for (TLogFilesList *list : lists) list->beginDefer();
  ASSERT_TRUE(first->addLine("2026", "one", false));
  ASSERT_TRUE(second->addLine("2026", "two", false));
  off->setWriteEnabled(false);
  ASSERT_TRUE(off->addLine("2026", "never", false));
  ASSERT_TRUE(other->addLine("2026", "later", false));
  ASSERT_FALSE(fs::exists(path("2026")));

  TFsFaultPlan count;
  count.steps = fsStepFsync;
  fsSetFaultPlan(&count);
  writeHeldJournalLines(protection);
  fsSetFaultPlan(nullptr);
  EXPECT_EQ(count.count, 2) << "each written file synced once";
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\none\r\n");
  EXPECT_EQ(readFileBytes(folder + "Second2026.txt"), "\x01\r\ntwo\r\n");
  EXPECT_FALSE(fs::exists(folder + "Off2026.txt"));
  EXPECT_FALSE(off->getLogFile("2026", false)->pending.empty());
  EXPECT_FALSE(fs::exists(folder + "Other2026.txt"));

  // A failing append: the lines wait for the block's end.
  ASSERT_TRUE(first->addLine("2026", "three", false));
  TFsFaultPlan fail;
  fail.steps = fsStepWrite;
  fail.failAt = 1;
  fsSetFaultPlan(&fail);
  writeHeldJournalLines(protection);
  fsSetFaultPlan(nullptr);
  EXPECT_EQ(fail.hits, 1);
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\none\r\n");
  for (TLogFilesList *list : lists) list->endDefer();
  EXPECT_EQ(readFileBytes(path("2026")), "\x01\r\none\r\nthree\r\n");
  EXPECT_EQ(readFileBytes(folder + "Second2026.txt"), "\x01\r\ntwo\r\n");
  EXPECT_FALSE(fs::exists(folder + "Off2026.txt"));
  EXPECT_EQ(readFileBytes(folder + "Other2026.txt"), "\x01\r\nlater\r\n");
  other.reset();
  releaseAccessProtection(otherLock);
}

// The store may have the lines it holds back written ahead of its file
// without a sync, to sync them while it writes its own file. Until that sync
// they count as unsynced; a sync that fails takes them out of the file again
// (the file it made, too) and back into pending, as a failed flush leaves
// them: the block's end writes them anew, once, instead of trusting a sync
// retried over pages the failure may have dropped.
TEST_F(LogFilesTest, LinesWrittenAheadOfTheStoresFileAreSyncedLaterOrTakenBackWhenTheSyncFails) {
  struct Case {
    const char *name;
    bool fileThere;  // the journal file exists before
    bool syncFails;
  } cases[] = {
      {"appended, synced", true, false},
      {"appended, the sync fails", true, true},
      {"made, synced", false, false},
      {"made, the sync fails", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    auto list = makeList();
    if (c.fileThere) ASSERT_TRUE(list->addLine("2026", "old", false));
    const std::string before = c.fileThere ? readFileBytes(path("2026")) : std::string();
    const std::string after = (c.fileThere ? before : std::string("\x01\r\n")) + "one\r\ntwo\r\n";
    list->beginDefer();
    ASSERT_TRUE(list->addLine("2026", "one", false));
    ASSERT_TRUE(list->addLine("2026", "two", false));
    TLogFile *file = list->getLogFile("2026", false);
    TFsFaultPlan count;
    count.steps = fsStepFsync;
    fsSetFaultPlan(&count);
    writeHeldJournalLines(protection, false);
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(count.count, 0) << "written, not synced";
    EXPECT_EQ(readFileBytes(path("2026")), after);
    EXPECT_TRUE(file->pending.empty());
    EXPECT_TRUE(file->hasUnsyncedBytes());
    const int32_t from = globalStatusList->count();
    TFsFaultPlan sync;
    sync.steps = fsStepFsync;
    sync.failAt = c.syncFails ? 1 : 0;
    fsSetFaultPlan(&sync);
    EXPECT_EQ(syncWrittenJournals(), !c.syncFails);
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(sync.count, 1);
    if (c.syncFails) {
      EXPECT_EQ(globalStatusList->get(globalStatusList->count() - 1)->where, "TLogFile.flush()");
      EXPECT_EQ(fs::exists(path("2026")), c.fileThere);
      if (c.fileThere) EXPECT_EQ(readFileBytes(path("2026")), before);
      EXPECT_EQ(file->pending, "one\r\ntwo\r\n") << "waiting again";
    } else {
      EXPECT_EQ(globalStatusList->count(), from);
      EXPECT_FALSE(file->hasUnsyncedBytes());
    }
    list->endDefer();
    EXPECT_TRUE(file->pending.empty());
    EXPECT_FALSE(file->hasUnsyncedBytes());
    EXPECT_EQ(readFileBytes(path("2026")), after) << "each line once";
    const std::vector<std::string> lines = c.fileThere ? std::vector<std::string>{"\x01", "old", "one", "two"}
                                                       : std::vector<std::string>{"\x01", "one", "two"};
    EXPECT_EQ(readBack("2026"), lines);
  }
}

TEST_F(LogFilesTest, AFormerUtf16JournalIsConverted) {
  fs::create_directories(folder);
  std::u16string wide = u"h\u00E9llo\r\nworld\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t u : wide) {
    bytes += char(u & 0xFF);
    bytes += char(u >> 8);
  }
  writeFileBytes(path("2026"), bytes);
  EXPECT_EQ(readBack("2026"), (std::vector<std::string>{"h\xC3\xA9llo", "world"}));
  EXPECT_EQ(readFileBytes(path("2026")), "h&#233;llo\r\nworld\r\n");
  EXPECT_EQ(readFileBytes(path("2026") + ".bak"), bytes);
}

TEST_F(LogFilesTest, TimeStampTexts) {
  env.localNow = encodeDateTime(2026, 3, 4, 5, 6, 7, 800);
  env.utcOffsetHours = 1;
  EXPECT_EQ(journalTimeStamp(), "2026-03-04\xC2\xA0" "05:06:07");
  EXPECT_EQ(encodeJournalLine(journalTimeStamp(), false), "2026-03-04&#160;05:06:07");
  EXPECT_EQ(utcTimeCode(), doubleToBase32Str(env.localNow - 1.0 / 24.0));
  EXPECT_EQ(utcTimeCode().size(), 13u);
}

}  // namespace

namespace {

TEST_F(LogFilesTest, AFailingRewriteLeavesTheOldFileOrTheNewOne) {
  for (int failAt = 1;; ++failAt) {
    fs::remove_all(folder);
    auto list = makeList();
    ASSERT_TRUE(list->addLine("2026", "old one", false));
    ASSERT_TRUE(list->addLine("2026", "old two", false));
    const std::string before = readFileBytes(path("2026"));
    TLogFile *file = list->getLogFile("2026", false);
    ASSERT_EQ(file->lines->Strings(0), "\x01");
    file->lines->Delete(1);
    // The header line is written as any other line, as entity text.
    const std::string rewritten = "&#1;\r\nold two\r\n";
    TFsFaultPlan plan;
    plan.failAt = failAt;
    plan.steps = fsStepOpen | fsStepWrite | fsStepFsync | fsStepRename;
    fsSetFaultPlan(&plan);
    const bool ok = file->rewrite(false);
    fsSetFaultPlan(nullptr);
    const std::string after = readFileBytes(path("2026"));
    if (ok) {
      EXPECT_EQ(after, rewritten) << "step " << failAt;
    } else {
      EXPECT_TRUE(after == before || after == rewritten) << "step " << failAt;
      // Whatever stands there is what the next reader sees.
      EXPECT_EQ(file->getLines()->Text(),
                after == before ? "\x01\r\nold one\r\nold two\r\n" : "\x01\r\nold two\r\n");
    }
    int entries = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 1) << "step " << failAt;  // no temporary file left
    if (plan.hits == 0) break;
    ASSERT_LT(failAt, 30);
  }
}

}  // namespace

namespace {

TEST_F(LogFilesTest, TwoProcessesAppendWholeLines) {
  constexpr int kLines = 300;
  auto list = makeList();
  ASSERT_TRUE(list->addLine("2026", "before", false));
  TLockHelper a, b;
  const std::string lockFile = (tempDir / "Data.wpf").string();
  ASSERT_TRUE(a.start({"journal", lockFile, folder, "A", std::to_string(kLines)}));
  ASSERT_TRUE(b.start({"journal", lockFile, folder, "B", std::to_string(kLines)}));
  ASSERT_NO_FATAL_FAILURE(runBothAtOnce(a, b));
  // Our own object sees the other workstations' lines after its own.
  TQStringList *lines = list->getLines("2026");
  ASSERT_EQ(lines->Count(), 2 + 2 * kLines);
  EXPECT_EQ(lines->Strings(0), "\x01");
  EXPECT_EQ(lines->Strings(1), "before");
  int nextA = 0, nextB = 0;
  for (int32_t i = 2; i < lines->Count(); ++i) {
    const std::string line = lines->Strings(i);
    if (line == "A " + std::to_string(nextA)) {
      ++nextA;
    } else {
      EXPECT_EQ(line, "B " + std::to_string(nextB)) << "line " << i;
      ++nextB;
    }
  }
  EXPECT_EQ(nextA, kLines);
  EXPECT_EQ(nextB, kLines);
}

}  // namespace

// A journal that another append left cut inside a line, or emptied, is
// continued so that every new entry stands on a line of its own behind the
// header line, where a reader finds it.
TEST_F(LogFilesTest, AppendsAfterACutOrEmptiedFileStartOnTheirOwnLine) {
  struct Case {
    const char *name;
    std::string before;
    std::string after;
    std::vector<std::string> lines;
  } cases[] = {
      {"cut inside a line", "\x01\r\nwhole\r\nhal", "\x01\r\nwhole\r\nhal\r\nnew\r\n", {"\x01", "whole", "hal", "new"}},
      {"cut between CR and LF", "\x01\r\nwhole\r", "\x01\r\nwhole\rnew\r\n", {"\x01", "whole", "new"}},
      {"emptied", "", "\x01\r\nnew\r\n", {"\x01", "new"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(folder);
    writeFileBytes(path("2026"), c.before);
    auto list = makeList();
    ASSERT_TRUE(list->addLine("2026", "new", false));
    EXPECT_EQ(readFileBytes(path("2026")), c.after);
    EXPECT_EQ(readBack("2026"), c.lines);
    // The writer numbers its lines as the reader does.
    TQStringList *own = list->getLines("2026");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Strings(own->Count() - 1), "new");
    EXPECT_EQ(own->Strings(0), c.lines[0]);
  }
}

#include "base/SLUnit.h"

#include <filesystem>
#include <random>
#include <set>

#include "base/BasicsUnit.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

class SLUnitTest : public VaultraTest {
 protected:
  void TearDown() override {
    fsSetFaultPlan(nullptr);
    VaultraTest::TearDown();
  }
  std::string p(const std::string &name) const { return tempPath(name).string(); }
  std::vector<std::string> lines(const TStrings &list) const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
    return out;
  }
  const TStatusEntry *lastStatus() const { return globalStatusList->get(globalStatusList->count() - 1); }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (auto &e : fs::directory_iterator(tempDir)) names.insert(e.path().filename().string());
    return names;
  }
};

using Lines = std::vector<std::string>;

// --- name=value look-ups -----------------------------------------------------

TEST_F(SLUnitTest, GetValueByKeyAndLetter) {
  TQStringList list;
  list.SetText("ABT =1\nABT=5\nS\nSx=1\ns=xyz\nk\xC3\xA4y=umlaut\n");
  std::string v = "junk";
  list.getValue(v, "Abt");
  EXPECT_EQ(v, "5");  // the line with a blank before "=" does not match
  list.getValue(v, "K\xC3\x84Y");
  EXPECT_EQ(v, "");  // only a-z are compared without case
  list.getValue(v, "k\xC3\xA4y");
  EXPECT_EQ(v, "umlaut");
  list.getValue(v, "");
  EXPECT_EQ(v, "");
  list.getValue(v, 'S');
  EXPECT_EQ(v, "xyz");
  list.getValue(v, 'q');
  EXPECT_EQ(v, "");

  list.Add(std::string(30, 'n') + "=thirty");
  list.getValue(v, std::string(30, 'N'));
  EXPECT_EQ(v, "thirty");
  EXPECT_TRUE(hooks.entries.empty());
  list.Add(std::string(31, 'n') + "=long");
  list.getValue(v, std::string(31, 'n'));
  EXPECT_EQ(v, "");
  EXPECT_TRUE(hooks.saw("Name too long: " + std::string(31, 'n')));
  EXPECT_EQ(TQStringList::getCount_safe(nullptr), 0);
  EXPECT_EQ(TQStringList::getCount_safe(&list), 8);
}

TEST_F(SLUnitTest, SetAndDeleteValues) {
  TQStringList list;
  EXPECT_FALSE(list.setValueX("", "x"));
  EXPECT_FALSE(list.setValueX("Name", ""));  // nothing to add
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.setValueX("Name", "a"));
  EXPECT_FALSE(list.setValueX("NAME", "a"));  // same value
  EXPECT_TRUE(list.setValueX("name", "b"));
  EXPECT_EQ(lines(list), Lines{"name=b"});
  EXPECT_TRUE(list.setValueX("Name", ""));
  EXPECT_EQ(lines(list), Lines{"Name="});  // kept, emptied
  EXPECT_FALSE(list.deleteValue("Other"));
  EXPECT_FALSE(list.deleteValue(""));
  EXPECT_TRUE(list.deleteValue("NAME"));
  EXPECT_EQ(list.Count(), 0);

  TStringList other;
  other.AddObject("a=1", &other);
  other.Add("b=2");
  list.Add("z=0");
  list.addStrings(other);
  EXPECT_EQ(lines(list), (Lines{"z=0", "a=1", "b=2"}));
  EXPECT_EQ(list.Objects(1), &other);
}

// The list's own name look-up compares in place; it must find exactly the
// line the general one finds, also where the quick comparison cannot decide
// (names that are not ASCII, a sign that folds to an ASCII letter).
TEST_F(SLUnitTest, NameLookUpFindsWhatTheGeneralOneFinds) {
  const std::vector<std::string> fieldLines = {
      "plain",          "=empty name", "n2=x",      "N=upper",   "\u00c4rger=1",   "\u00e4rger=2",
      "\u212a=kelvin", "k=small",     "a=b=c",     "a=first",   "L12=1;2",         "l12=other",
      "o123=9",         "x\xff=raw",  "t\tab=1",  "name =sp",  "ab",              "n=last"};
  const std::vector<std::string> names = {"n",  "N",  "n2", "N2", "k",         "K",          "\u00e4rger",
                                          "\u00c4RGER", "a", "a=b", "l12", "L12", "o123",  "o12",
                                          "x\xff", "t\tab", "name ", "name", "ab", "",  "plain", "zz"};
  for (bool caseSensitive : {false, true}) {
    TQStringList list;
    list.setCaseSensitive(caseSensitive);
    for (const std::string &line : fieldLines) list.Add(line);
    for (const std::string &name : names)
      EXPECT_EQ(list.IndexOfName(name), list.TStrings::IndexOfName(name))
          << name << (caseSensitive ? " (case-sensitive)" : "");
  }
  TQStringList list;
  list.NameValueSeparator = ':';
  list.Add("a=1");
  list.Add("A:2");
  EXPECT_EQ(list.IndexOfName("a"), 1);

  // Swapping a line's text in: no copy, and the change is announced.
  int changes = 0;
  list.OnChange = [&](TStringList &) { ++changes; };
  std::string text = "b:3";
  list.swapLineText(0, text);
  EXPECT_EQ(text, "a=1");
  EXPECT_EQ(lines(list), (Lines{"b:3", "A:2"}));
  EXPECT_EQ(changes, 1);
  list.swapLineText(2, text);
  EXPECT_EQ(text, "a=1");
}

// --- the general list ----------------------------------------------------------

TEST_F(SLUnitTest, SortedListsFindAndRefuseDuplicates) {
  TStringList list;
  list.setSorted(true);
  for (const char *s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
  EXPECT_EQ(lines(list), (Lines{"Apple", "fig", "pear"}));
  int32_t index;
  EXPECT_TRUE(list.Find("FIG", index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find("grape", index));
  EXPECT_EQ(index, 2);
  list.setCaseSensitive(true);
  list.Add("apple");
  EXPECT_EQ(list.Count(), 4);
  list.duplicates = dupAccept;
  list.Add("fig");
  list.Add("fig");
  EXPECT_EQ(list.Count(), 6);
  // Without accepted duplicates a search lands on the first of equal lines.
  list.duplicates = dupIgnore;
  EXPECT_TRUE(list.Find("fig", index));
  EXPECT_EQ(index, 2);

  TStringList plain;
  plain.SetText("b\r\na\rc\n\nd");
  EXPECT_EQ(lines(plain), (Lines{"b", "a", "c", "", "d"}));
  plain.Sort();
  EXPECT_EQ(lines(plain), (Lines{"", "a", "b", "c", "d"}));
  plain.SetCommaText("one, \"two words\",\"say \"\"hi\"\"\",");
  EXPECT_EQ(lines(plain), (Lines{"one", "two words", "say \"hi\"", ""}));
  EXPECT_EQ(plain.CommaText(), "one,\"two words\",\"say \"\"hi\"\"\",");
  plain.SetValues("k", "v");
  EXPECT_EQ(plain.Values("K"), "v");
  plain.SetValues("K", "");
  EXPECT_EQ(plain.IndexOfName("k"), -1);
}

// The program's own lists find a name in place; the general look-up goes
// line by line through Get and CompareStrings. Both find the same line, for
// names in other letters, names with umlauts, lines without "=" and lists
// that tell case apart.
TEST_F(SLUnitTest, NamesAreFoundInPlaceAsLineByLine) {
  const Lines content = {"abc", "Name=1", "name=2", "=leer", "ÄRGER=3", "\u212A=4", "k=5", "x=a=b", "ärger=6"};
  const char *names[] = {"name", "NAME", "Name", "abc", "", "ärger", "ÄRGER", "k", "K", "x", "x=a", "fehlt"};
  for (bool caseSensitive : {false, true}) {
    TQStringList fields;
    TStringList plain;
    for (TStringList *list : {static_cast<TStringList *>(&fields), &plain}) {
      list->setCaseSensitive(caseSensitive);
      for (const std::string &line : content) list->Add(line);
    }
    for (const char *name : names) {
      EXPECT_EQ(fields.IndexOfName(name), fields.TStrings::IndexOfName(name)) << name << " " << caseSensitive;
      EXPECT_EQ(plain.IndexOfName(name), plain.TStrings::IndexOfName(name)) << name << " " << caseSensitive;
    }
  }
  TQStringList fields;
  fields.Add("Name=1");
  EXPECT_EQ(fields.IndexOfName("nAME"), 0);
}

namespace {
int gFreed = 0;
struct TCounted : TObject {
  ~TCounted() override { ++gFreed; }
};
}  // namespace

TEST_F(SLUnitTest, OwningListFreesEachObjectOnce) {
  gFreed = 0;
  {
    TStringList list(true);
    auto *shared = new TCounted;
    list.AddObject("a", shared);
    list.AddObject("b", new TCounted);
    list.AddObject("c", shared);
    list.Delete(0);  // still on line "c"
    EXPECT_EQ(gFreed, 0);
    list.Delete(0);
    EXPECT_EQ(gFreed, 1);
    list.AddObject("d", shared);
  }
  EXPECT_EQ(gFreed, 2);
}

// --- loading -------------------------------------------------------------------------

TEST_F(SLUnitTest, LinesEndAtCarriageReturns) {
  struct Case {
    std::string bytes;
    Lines lines;
    TStandardResult result;
    int32_t codePage;
  } cases[] = {
      {"a\r\nb\rc\nd", {"a", "b", "c\nd"}, rOk, 0},
      {"a\r\n", {"a"}, rOk, 0},
      {"a\r\r\nb\r", {"a", "", "b"}, rOk, 0},
      {"M\xFCller=\x80", {"M\xC3\xBCller=\xE2\x82\xAC"}, rOk, 0},
      {"\xEF\xBB\xBFk\xC3\xA4y=1\r\n", {"k\xC3\xA4y=1"}, rOk, 0},
      {"\xEF\xBB\xBF" "a\xFF" "b", {"a\xEF\xBF\xBD" "b"}, rInvalidEncoding, 0},
      {std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}, rDataContainsZeros, 0},
      {std::string("\xFF\xFE" "x\0\r\0\n\0y\0", 10), {"x", "y"}, rOk, 0},
      {std::string("\xFF\xFE" "x\0\n\0y\0", 8), {"x\ny"}, rOk, 0},
      {std::string("x\0\r\0y\0z", 7), {"x", "y"}, rOk, 1200},                // odd last byte ignored
      {std::string("\xFF\xFE" "a\0\x00\xD8" "b\0", 8), {"a\xEF\xBF\xBD" "b"}, rInvalidEncoding, 0},
      {std::string("\xFF\xFE" "a\0\0\0", 6), {std::string("a\0", 2)}, rDataContainsZeros, 0},
      {"\xFE\xFF" "ab", {"ab"}, rOk, 0},                                       // UTF-16 BE: mark skipped, read as ANSI
  };
  int n = 0;
  for (const auto &c : cases) {
    std::string name = p("case" + std::to_string(n++) + ".txt");
    writeFileBytes(name, c.bytes);
    TStringList list;
    EXPECT_EQ(loadFileToStringlist(name, &list, true, true, c.codePage), c.result) << name;
    EXPECT_EQ(lines(list), c.lines) << name;
  }
}

TEST_F(SLUnitTest, Utf16OnlyWithMarkOrWhenAskedFor) {
  std::string name = p("wide.txt");
  writeFileBytes(name, std::string("h\0i\0", 4));
  TStringList list;
  EXPECT_EQ(loadFileToStringlist(name, &list, true, true, 0), rDataContainsZeros);
  EXPECT_EQ(lines(list), Lines{std::string("h\0i\0", 4)});
  EXPECT_EQ(loadFileToStringlist(name, &list, true, true, 1200), rOk);
  EXPECT_EQ(lines(list), Lines{"hi"});
  // Without the mark test the mark's bytes are part of the text.
  writeFileBytes(name, "\xEF\xBB\xBFz");
  EXPECT_EQ(loadFileToStringlist(name, &list, true, false, 65001), rOk);
  EXPECT_EQ(lines(list), Lines{"\xEF\xBB\xBFz"});
}

TEST_F(SLUnitTest, LinesCrossingReadBlocksAreJoined) {
  // Block size 262,144 bytes: a CR as the last byte of the first block and
  // its LF as the first of the second must give one line end.
  std::string first(262143, 'a');
  std::string bytes = first + "\r\nsecond\r\n" + std::string(70000, 'c') + "\r\n";
  std::string name = p("blocks.txt");
  writeFileBytes(name, bytes);
  TStringList list;
  ASSERT_EQ(loadFileToStringlist(name, &list, true, true, 0), rOk);
  EXPECT_EQ(lines(list), (Lines{first, "second", std::string(70000, 'c')}));

  std::string wide = "\xFF\xFE";
  for (int i = 0; i < 31743; ++i) wide += std::string("w\0", 2);
  wide += std::string("\r\0\n\0z\0", 6);
  writeFileBytes(name, wide);
  ASSERT_EQ(loadFileToStringlist(name, &list, true, true, 0), rOk);
  EXPECT_EQ(lines(list), (Lines{std::string(31743, 'w'), "z"}));
}

TEST_F(SLUnitTest, BytesBeyondAsciiAreDecodedWhereverTheReadBlocksEnd) {
  // A block of plain ASCII spares its lines the test of their own; a line
  // reaching from one block into the next must still be decoded whole,
  // wherever its other bytes lie (block size 262,144 bytes).
  const std::string head(262144 - 512, 'a');
  const std::string tail(600, 'b');
  const std::string ae = "\xE4", aeUtf8 = "\xC3\xA4";
  struct Case {
    const char *name;
    std::string bytes;
    Lines expected;
  } cases[] = {
      {"other byte in the second block", head + "\r\n" + tail + ae + "\r\nz", {head, tail + aeUtf8, "z"}},
      {"other byte in the first block", head + "\r\n" + ae + tail + "\r\nz", {head, aeUtf8 + tail, "z"}},
      {"other byte in an earlier line", ae + head + "\r\n" + tail + "\r\nz", {aeUtf8 + head, tail, "z"}},
      {"other byte in a later line", head + "\r\n" + tail + "\r\n" + ae, {head, tail, aeUtf8}},
      {"ASCII only", head + "\r\n" + tail + "\r\nz", {head, tail, "z"}},
  };
  const std::string name = p("wide-blocks.txt");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A probe sees each line's bytes as they stand in the file, before they
    // are decoded, whether the line lies in one block or reaches over.
    Lines raw;
    for (size_t from = 0; from < c.bytes.size();) {
      const size_t end = std::min(c.bytes.find("\r\n", from), c.bytes.size());
      raw.push_back(c.bytes.substr(from, end - from));
      from = end + 2;
    }
    Lines probed;
    const TLineProbe probe = [&](std::string_view bytes) { probed.emplace_back(bytes); };
    writeFileBytes(name, c.bytes);
    TStringList list;
    ASSERT_EQ(loadFileToStringlist(name, &list, true, true, 0, probe), rOk);
    EXPECT_EQ(lines(list), c.expected);
    EXPECT_EQ(probed, raw);
    // Marked UTF-8 with a byte that is not: found, in whichever block.
    writeFileBytes(name, "\xEF\xBB\xBF" + c.bytes);
    const bool ascii = c.bytes.find(ae) == std::string::npos;
    probed.clear();
    EXPECT_EQ(loadFileToStringlist(name, &list, true, true, 0, probe), ascii ? rOk : rInvalidEncoding);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(probed, raw);
  }
}

// Where the processor allows, a block's line ends, zero bytes and bytes
// beyond ASCII are found in one pass: the lines, the result and what a
// probe sees are those of the plain searches, with the bytes that matter on
// both sides of every 64-byte word edge and of the read blocks' edges.
TEST_F(SLUnitTest, OnePassOverEachBlockReadsAsThePlainSearches) {
  std::vector<std::pair<std::string, std::string>> cases;  // what, bytes
  constexpr size_t block = 262144;  // the read block
  for (const size_t at : {size_t(0), size_t(1), size_t(62), size_t(63), size_t(64), size_t(65), size_t(127), size_t(128),
                          block - 65, block - 64, block - 2, block - 1, block, block + 1, 2 * block - 1, 2 * block}) {
    const std::string where = " at " + std::to_string(at);
    std::string base(2 * block + 1000, 'x');
    for (size_t k = 500; k < base.size(); k += 977) base[k] = '\r';  // lines of some 1,000 bytes
    const auto with = [&](const std::string &bytes) {
      std::string s = base;
      s.replace(at, bytes.size(), bytes);
      return s;
    };
    cases.push_back({"CR" + where, with("\r")});
    cases.push_back({"CR LF" + where, with("\r\n")});
    cases.push_back({"LF" + where, with("\n")});
    cases.push_back({"two CRs" + where, with("\r\r")});
    cases.push_back({"zero byte" + where, with(std::string(1, '\0'))});
    cases.push_back({"byte beyond ASCII" + where, with("\xE4")});
    cases.push_back({"UTF-8" + where, with("\xC3\xA4")});
    cases.push_back({"cut UTF-8" + where, with("\xC3\r")});
    cases.push_back({"end" + where, base.substr(0, at) + "\r"});
    cases.push_back({"end without CR" + where, base.substr(0, at + 1)});
  }
  std::mt19937 rng(7);
  std::string mixed;
  const char bytes[] = {'a', 'b', ',', '"', '\r', '\n', '\0', '\xE4', '\xC3', '\xA4', ' '};
  for (int k = 0; k < 200000; ++k) mixed += bytes[rng() % (rng() % 8 == 0 ? sizeof bytes : 4)];
  cases.push_back({"mixed", mixed});
  const std::string name = p("one-pass.txt");
  for (const auto &[what, bytes] : cases) {
    SCOPED_TRACE(what);
    for (const std::string &mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
      writeFileBytes(name, mark + bytes);
      Lines linesRead[2], probed[2];
      TStandardResult results[2];
      for (const bool onePass : {false, true}) {
        slMarkBlocksInOnePass = onePass;
        const TLineProbe probe = [&](std::string_view seen) { probed[onePass].emplace_back(seen); };
        TStringList list;
        results[onePass] = loadFileToStringlist(name, &list, true, true, 0, probe);
        linesRead[onePass] = lines(list);
      }
      slMarkBlocksInOnePass = true;
      EXPECT_EQ(results[1], results[0]);
      EXPECT_TRUE(linesRead[1] == linesRead[0]);
      EXPECT_TRUE(probed[1] == probed[0]);
    }
  }
}

TEST_F(SLUnitTest, ListsLargeEnoughForHugePagesKeepEveryLine) {
  // 200,000 lines take 8 MB of list entries: the list is sized from the
  // first block and asks for huge pages before it is filled. Lines of
  // several lengths, so that both short and heap-held texts are in it.
  Lines expected;
  std::string bytes;
  for (int i = 0; i < 200000; ++i) {
    expected.push_back("line " + std::to_string(i) + std::string(size_t(i % 37), 'x'));
    bytes += expected.back() + "\r\n";
  }
  const std::string name = p("many.txt");
  writeFileBytes(name, bytes);
  TStringList list;
  ASSERT_EQ(loadFileToStringlist(name, &list, true, true, 0), rOk);
  EXPECT_EQ(lines(list), expected);
  // A filled list that grows into a larger block moves its lines whole.
  list.SetCapacity(list.Count() * 2);
  EXPECT_GE(list.GetCapacity(), 400000);
  EXPECT_EQ(lines(list), expected);
}

TEST_F(SLUnitTest, LoadingIntoAFilledListPutsNewLinesFirst) {
  std::string name = p("x.txt");
  writeFileBytes(name, "n1\r\nn2\r\n");
  TStringList list;
  list.Add("old");
  EXPECT_EQ(loadFileToStringlist(name, &list, false, true, 0), rOk);
  EXPECT_EQ(lines(list), (Lines{"n1", "n2", "old"}));
  writeFileBytes(name, "");
  EXPECT_EQ(loadFileToStringlist(name, &list, false, true, 0), rOk);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(loadFileToStringlist(name, &list, true, true, 0), rOk);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(SLUnitTest, LoadFailuresAreReported) {
  TStringList list;
  list.Add("kept");
  EXPECT_EQ(loadFileToStringlist("", &list, true, true, 0), rParametersErr);
  EXPECT_EQ(loadFileToStringlist(p("x"), nullptr, true, true, 0), rParametersErr);
  EXPECT_EQ(loadFileToStringlist(p("missing.txt"), &list, true, true, 0), rFileNotFound);
  EXPECT_EQ(lastStatus()->message, "getFileSize64() failed");
  EXPECT_EQ(lastStatus()->where, "SLUnit.loadFileToStringlist()");
  EXPECT_EQ(lastStatus()->level, 2);
  EXPECT_EQ(lines(list), Lines{"kept"});
  EXPECT_EQ(loadFileToStringlist(tempDir.string(), &list, true, true, 0), rCannotOpenFile);
  writeFileBytes(p("cp.txt"), "x");
  EXPECT_EQ(loadFileToStringlist(p("cp.txt"), &list, true, true, 4711), rParametersErr);

  // The file ends early while it is read: the lines read so far stay. (The
  // file spans more than two read blocks of 262,144 bytes.)
  std::string bytes;
  for (int i = 0; i < 60000; ++i) bytes += "line" + std::to_string(i) + "\r\n";
  std::string name = p("truncated.txt");
  writeFileBytes(name, bytes);
  TFsFaultPlan plan;
  plan.failAt = 3;  // the mark test, the first block, then the second block ends early
  plan.err = 0;
  plan.steps = fsStepRead;
  fsSetFaultPlan(&plan);
  EXPECT_EQ(loadFileToStringlist(name, &list, true, true, 0), rFileReadErr);
  fsSetFaultPlan(nullptr);
  EXPECT_GT(list.Count(), 1000);
  EXPECT_LT(list.Count(), 60000);
  EXPECT_EQ(list.Strings(0), "line0");
  EXPECT_EQ(lastStatus()->code, rFileReadErr);
  EXPECT_EQ(lastStatus()->level, 4);
  EXPECT_EQ(lastStatus()->message, "FileRead() bytes read = 0");
  EXPECT_EQ(lastStatus()->where, "SLUnit.loadAnsiFileToStringlist()");
}

TEST_F(SLUnitTest, BinaryFilesLoadWithoutHarm) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(size_t(rng() % 200000), '\0');
    for (auto &b : bytes) b = char(rng());
    if (round % 3 == 0 && bytes.size() > 2) bytes[0] = '\xFF', bytes[1] = '\xFE';
    if (round % 3 == 1 && bytes.size() > 3) bytes[0] = '\xEF', bytes[1] = '\xBB', bytes[2] = '\xBF';
    std::string name = p("bin" + std::to_string(round));
    writeFileBytes(name, bytes);
    TStringList list;
    TStandardResult r = loadFileToStringlist(name, &list, true, true, 0);
    EXPECT_TRUE(r == rOk || r == rDataContainsZeros || r == rInvalidEncoding) << round << ": " << r;
  }
}

// --- saving ---------------------------------------------------------------------------------

TEST_F(SLUnitTest, SavingWritesAnsiOrFallsBackToUtf8) {
  std::string name = p("Vaultra.ini");
  TStringList list;
  ASSERT_TRUE(saveToFile_asAnsi(&list, name));
  EXPECT_EQ(readFileBytes(name), "");
  EXPECT_EQ(lastStatus()->message, "File saved: Ok");
  EXPECT_EQ(lastStatus()->data, name);
  EXPECT_EQ(lastStatus()->level, 0);

  // Lines of plain ASCII as they stand, before or after lines that need
  // converting (the whole file in one form).
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"a=1", "", "b=\t2 "}, "a=1\r\n\r\nb=\t2 \r\n"},
      {{"a=1", "M\xC3\xBC", "b"}, "a=1\r\nM\xFC\r\nb\r\n"},
      {{"a=1", "\xCE\xA9", "b"}, "\xEF\xBB\xBF" "a=1\r\n\xCE\xA9\r\nb\r\n"},
      {{"a=1", "\xCE\xA9", "\xFC"}, "\xEF\xBB\xBF" "a=1\r\n\xCE\xA9\r\n\xC3\xBC\r\n"}};
  for (const auto &[texts, bytes] : cases) {
    list.Clear();
    for (const std::string &text : texts) list.Add(text);
    ASSERT_TRUE(saveToFile_asAnsi(&list, name));
    EXPECT_EQ(readFileBytes(name), bytes);
  }

  list.SetText("Name=M\xC3\xBCller\nPrice=5 \xE2\x82\xAC");
  ASSERT_TRUE(saveToFile_asAnsi(&list, name));
  EXPECT_EQ(readFileBytes(name), "Name=M\xFCller\r\nPrice=5 \x80\r\n");

  list.Add("Greek=\xCE\xA9");  // no Windows-1252 form: the whole file goes UTF-8
  ASSERT_TRUE(saveToFile_asAnsi(&list, name));
  EXPECT_EQ(readFileBytes(name), "\xEF\xBB\xBFName=M\xC3\xBCller\r\nPrice=5 \xE2\x82\xAC\r\nGreek=\xCE\xA9\r\n");
  TStringList back;
  ASSERT_EQ(loadFileToStringlist(name, &back, true, true, 0), rOk);
  EXPECT_EQ(lines(back), lines(list));

  THandle h = createFileForWrite(p("log.txt"));
  ASSERT_NE(h, invalidHandle);
  EXPECT_TRUE(writeLinesToHandle(h, &list));
  EXPECT_TRUE(writeLinesToHandle(h, &list));
  closeHandle(h);
  EXPECT_EQ(readFileBytes(p("log.txt")), readFileBytes(name) + readFileBytes(name));
  EXPECT_FALSE(writeLinesToHandle(invalidHandle, &list));

  EXPECT_FALSE(saveToFile_asAnsi(nullptr, name));
  EXPECT_EQ(lastStatus()->code, rParametersErr);
  EXPECT_FALSE(saveToFile_asAnsi(&list, p("no/folder.ini")));
  EXPECT_EQ(lastStatus()->code, rCannotCreateFile);
  EXPECT_EQ(lastStatus()->level, 4);
}

TEST_F(SLUnitTest, DetourSaveKeepsBackupAndGivesStamp) {
  std::string name = p("Data.qda");
  writeFileBytes(name, "old\r\n");
  TQStringList list;
  list.Add("new");
  TResultRec rec;
  TFileStamp stamp;
  ASSERT_TRUE(saveToFile_asAnsi_detourTMP(&list, name, true, rec, &stamp)) << getResultMessage(rec);
  EXPECT_EQ(readFileBytes(name), "new\r\n");
  EXPECT_EQ(readFileBytes(name + ".bak"), "old\r\n");
  TFileStamp onDisk;
  ASSERT_TRUE(getFileSizeAndTime(name, onDisk));
  EXPECT_EQ(stamp.size, 5);
  EXPECT_EQ(stamp.lastWrite, onDisk.lastWrite);

  TResultRec bad;
  EXPECT_FALSE(saveToFile_asAnsi_detourTMP(nullptr, name, false, bad));
  EXPECT_EQ(bad.code, rParametersErr);
  EXPECT_EQ(bad.where, "SLUnit.saveToFile_asAnsi_detourTMP()");
}

// Lines of every length, up to longer than a chunk of the writer, come out
// as they stand with their line ends; one character that is not ASCII,
// wherever it stands in whichever line, makes the file Windows-1252.
TEST_F(SLUnitTest, LinesOfEveryLengthAreWrittenAsTheyStand) {
  TStringList list;
  std::string plain;
  for (size_t length = 0; length <= 300; ++length) {
    std::string line(length, 'a');
    for (size_t i = 0; i < length; ++i) line[i] = char('!' + (i * 7 + length) % 90);
    list.Add(line);
    plain += line + "\r\n";
  }
  const std::string longLine(100000, 'x');
  list.Add(longLine);
  plain += longLine + "\r\n";
  EXPECT_EQ(linesToAnsiBytes(&list), plain);
  for (const int32_t index : {1, 3, 5, 7, 8, 15, 16, 17, 40, 128, 129, 200}) {
    const std::string line = list.Strings(index);
    for (size_t at = 0; at < line.size(); ++at) {
      TStringList changed;
      changed.Assign(list);
      std::string text = line;
      text.replace(at, 1, "\xC3\xBC");
      changed.Put(index, text);
      std::string expected = plain;
      const size_t start = expected.find(line + "\r\n");
      expected[start + at] = '\xFC';
      EXPECT_EQ(linesToAnsiBytes(&changed), expected) << index << " " << at;
    }
  }
}

// Lines given as views are saved as the same lines in a list are: plain
// ASCII, characters of Windows-1252, one beyond it (UTF-8 behind the mark,
// bytes that are no UTF-8 taken as Windows-1252), a line longer than a
// write chunk, and no line at all.
TEST_F(SLUnitTest, LinesGivenAsViewsAreSavedAsTheirList) {
  const std::vector<std::vector<std::string>> cases = {
      {"Typ\tPosition", "Key\t7\tK1\t\t+2\t5", ""},
      {"Schl\xC3\xBCssel S\xC3\xBC" "d", "\xE2\x82\xAC 5", "a"},
      {"\xCE\xA9 Omega", "M\xFCller", "Schl\xC3\xBCssel"},
      {std::string(70000, 'x') + "\xC3\xA4", std::string(70000, 'y')},
      {}};
  int32_t n = 0;
  for (const std::vector<std::string> &lines : cases) {
    TStringList list;
    std::vector<std::string_view> views;
    for (const std::string &line : lines) {
      list.Add(line);
      views.push_back(line);
    }
    const std::string fromList = p("list" + std::to_string(n) + ".txt"), fromViews = p("views" + std::to_string(n) + ".txt");
    ++n;
    ASSERT_TRUE(saveToFile_asAnsi(&list, fromList));
    ASSERT_TRUE(saveToFile_asAnsi(views, fromViews));
    EXPECT_EQ(readFileBytes(fromViews), readFileBytes(fromList)) << n;
    EXPECT_EQ(readFileBytes(fromViews), linesToAnsiBytes(&list)) << n;
  }
  EXPECT_FALSE(saveToFile_asAnsi(std::vector<std::string_view>{"a"}, "")) << "no file name";
}

// Saves one after another, each gathering its chunks in a room of its own
// or in a grown one: each file holds its own lines and nothing of an
// earlier save's, whether a save before grew its room for a long line,
// grew it twice, or failed half-way.
TEST_F(SLUnitTest, SavesOneAfterAnotherWriteOnlyTheirOwnLines) {
  Lines many;
  for (int i = 0; i < 20000; ++i) many.push_back("i=" + std::to_string(i) + ",c=4,n=K" + std::to_string(i * 7));
  struct TCase {
    const char *name;
    Lines lines;
    bool failing = false;  // the save's third counted call fails
  };
  const std::vector<TCase> cases = {
      {"several chunks", many},
      {"a few short lines", {"a", "bc", ""}},
      {"a line longer than the room", {"x", std::string(200000, 'L'), "y"}},
      {"short lines after it", {"def", "g"}},
      {"failing half-way", many, true},
      {"after the failure", {"after"}},
      {"lines growing the room twice", {std::string(40000, 'a'), std::string(100000, 'b'), "x", std::string(300000, 'c')}},
      {"many lines again", many},
      {"no line", {}},
  };
  const std::string name = p("Data.qda");
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list;
    std::string plain;
    for (const std::string &line : c.lines) {
      list.Add(line);
      plain += line + "\r\n";
    }
    EXPECT_EQ(linesToAnsiBytes(&list), plain);
    writeFileBytes(name, "old\r\n");
    TFsFaultPlan plan;
    plan.failAt = 3;
    plan.err = EIO;
    if (c.failing) fsSetFaultPlan(&plan);
    const bool saved = saveToFile_asAnsi(&list, name);
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(saved, !c.failing);
    EXPECT_EQ(plan.hits, c.failing ? 1 : 0);
    EXPECT_EQ(readFileBytes(name), c.failing ? std::string("old\r\n") : plain);
  }
}

// Every system call of a save may fail: the result is an error, the file is
// the whole old or the whole new one, and no temporary file stays behind.
TEST_F(SLUnitTest, SaveFailingAtEveryStepLeavesOldOrNewFile) {
  const std::string name = p("Data.qda");
  TQStringList oldList, newList;
  for (int i = 0; i < 30000; ++i) oldList.Add("old" + std::to_string(i) + "=x");
  for (int i = 0; i < 40000; ++i) newList.Add("new" + std::to_string(i) + "=y");
  const std::string oldBytes = linesToAnsiBytes(&oldList), newBytes = linesToAnsiBytes(&newList);
  for (bool detour : {false, true}) {
    for (int step = 1;; ++step) {
      ASSERT_LT(step, 100);
      fs::remove(name + ".bak");
      writeFileBytes(name, oldBytes);
      TFsFaultPlan plan;
      plan.failAt = step;
      plan.err = step % 2 ? EIO : ENOSPC;
      fsSetFaultPlan(&plan);
      TResultRec rec;
      bool ok = detour ? saveToFile_asAnsi_detourTMP(&newList, name, true, rec) : saveToFile_asAnsi(&newList, name);
      fsSetFaultPlan(nullptr);
      const std::string now = readFileBytes(name);
      EXPECT_TRUE(now == oldBytes || now == newBytes) << "step " << step;
      for (auto &e : entries()) EXPECT_TRUE(e == "Data.qda" || e == "Data.qda.bak") << "step " << step << ": " << e;
      if (plan.hits == 0) {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(now == newBytes);
        break;
      }
      EXPECT_FALSE(ok) << "step " << step << " reported success";
      if (detour) {
        EXPECT_TRUE(rec.code == rFileWriteErr || rec.code == rCannotRenameFile) << "step " << step;
        EXPECT_FALSE(rec.detail.empty());
      } else {
        EXPECT_GE(lastStatus()->level, 3);
      }
    }
  }
}

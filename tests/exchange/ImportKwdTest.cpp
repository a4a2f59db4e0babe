// The KWD import on a fresh data folder: the reading of the file, the rules
// of each record kind, both passes and the import journal.

#include <filesystem>
#include <map>
#include <set>

#include "base/LngUnit.h"
#include "base/NumberTextUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MandantUnit.h"
#include "data/TimeBackUnit.h"
#include "exchange/BookingUnit.h"
#include "platform/Files.h"
#include "exchange/FileBudgetUnit.h"
#include "exchange/ImportKwd2015Unit.h"
#include "exchange/ImportXmlUnit.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

// One record line from {field number: value}: the numbers after the kind
// field, counted from the kind's base.
std::string kwd(char kind, const std::map<int32_t, std::string> &fields) {
  const int32_t base = kwdFieldBase(kind);
  int32_t last = 0;
  for (const auto &[number, v] : fields) last = std::max(last, number - base);
  std::string line(1, kind);
  for (int32_t n = 1; n <= last; ++n) {
    auto it = fields.find(base + n);
    line += ";" + (it == fields.end() ? std::string() : it->second);
  }
  return line;
}

std::string file(const std::vector<std::string> &records) {
  std::string text = "O;KWD;2015\r\n";
  for (const std::string &r : records) text += r + "\r\n";
  return text;
}

// A plan laid out as a large one: groups in a master group, cylinders each
// with a door in one of them, keys of the groups and a master key.
std::string largePlanLayout() {
  std::string layout = "O;KWD;2015\r\nL;;;Plan\r\nA;M;Alle;;;M\r\n";
  for (int g = 0; g < 5; ++g)
    layout += "A;G" + std::to_string(g) + ";Gruppe;;;GS\r\nE;M;G" + std::to_string(g) + "\r\nE;G" +
              std::to_string(g) + ";G" + std::to_string(g) + "\r\n";
  for (int d = 0; d < 40; ++d)
    layout += "D;Z" + std::to_string(d) + ";;T;;" + std::to_string(d + 1) + ";L=30/30;;;;;;1;;;;;G" +
              std::to_string(d % 5) + "\r\n";
  for (int k = 0; k < 12; ++k)
    layout += "K;S" + std::to_string(k) + ";;;" + std::to_string(k) + ";;;;;;;;1;;;;;" +
              (k == 0 ? std::string("M") : "G" + std::to_string(k % 5)) + "\r\n";
  return layout;
}

class ImportKwdTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    savedDataFolder = programDataFolder;
    programDataFolder = folder;
    showImportJournalWindowHook = [](const TStrings &lines) { shownJournal = lines.Text(); };
    shownJournal.clear();
  }
  void TearDown() override {
    showImportJournalWindowHook = nullptr;
    programDataFolder = savedDataFolder;
    ImportTest::TearDown();
  }
  bool import(const std::string &bytes, const std::string &name = "plan.kwd") {
    return importKwdFile(writeText(name, bytes), &report);
  }
  int64_t one(uint8_t cls, const std::string &name) {
    const auto ids = withName(cls, name);
    EXPECT_EQ(ids.size(), 1u) << name;
    return ids.empty() ? 0 : ids[0];
  }
  TKwdImportReport report;
  std::string savedDataFolder;
  static inline std::string shownJournal;
};

// ---- Reading ---------------------------------------------------------------------------------

TEST(KwdReading, HeaderSeparatorQuotesAndFieldLimits) {
  TKwdFile file;
  const std::vector<TKwdRecord> &records = file.records;
  // A blank line leaves no record.
  ASSERT_TRUE(file.parse({"  ", "O;KWD;1", "D;\"a;b\";'c';;x"}));
  EXPECT_EQ(file.separator, ';');
  ASSERT_EQ(records.size(), 2u);
  const TKwdRecord &d = records[1];
  EXPECT_EQ(d.kind, 'D');
  EXPECT_EQ(GetKwdField(d, 201), "a;b");
  EXPECT_EQ(GetKwdField(d, 202), "c");
  EXPECT_EQ(GetKwdField(d, 203), "");
  EXPECT_EQ(GetKwdField(d, 204), "x");
  EXPECT_EQ(GetKwdField(d, 259), "");
  ASSERT_TRUE(file.parse({"OxKWDx", "Kx1x2"}));
  EXPECT_EQ(file.separator, 'x');
  EXPECT_EQ(GetKwdField(records[1], 302), "2");
  EXPECT_FALSE(file.parse({"O;kwd;1", "D;1"}));
  EXPECT_TRUE(records.empty());
  std::string longLine = "K";
  for (int i = 1; i <= 70; ++i) longLine += ";" + std::to_string(i);
  ASSERT_TRUE(file.parse({"O;KWD", longLine, "K;1;;;;"}));
  EXPECT_EQ(records[1].fieldCount, 60u);
  EXPECT_EQ(GetKwdField(records[1], 359), "59");
  EXPECT_EQ(records[2].fieldCount, 2u) << "trailing empty fields are not kept";
}

// Fields are taken from the line in place: each record holds the fields
// takeQuotedField reads from the line, one after another, up to the 60th;
// lines without quotes, taken at once, as well: empty fields anywhere, a
// separator at the end, 58 to 61 fields and more, nothing after the first
// separator, and records shorter and longer than 256 bytes. A line is taken at once up to a field that begins with
// a quote (quotes inside a field are its text), then again field by field:
// each line alone and all of them in one file, one record after another.
TEST(KwdReading, FieldsAreThoseTheQuotedFieldReaderTakes) {
  std::vector<std::string> lines = {
      "D;\"a;b\";'c';;x",      "D;a\"b;\"c\"\"d\";e",  "D;\"open;rest",      "D;'x'';y';z;;;",
      "D;;;;",                 "D;\"\";'';\"\"\"\"",       "D;\"a\"b;c",         "D;x\";\"y\";\"",
      "D; a ; \"b\" ;c",        "D;\"\"\";\";\"",          "D;\"a;b\"\";c\";d", "K;T\xc3\xbcr;\"\xc3\xa4;\"",
      "D;a;b;c",               "D;a;;b;;",               "D;;a",                 "D;",
      "D",                     "D;x",                    "D; a b ;c",            "K;T\xc3\xbcr;;\xc3\xa4;",
      "D;a\"b;c'd;e\"",         "D;a;b;'c;d';e",          "D;a;;\"\";;",           "D;a'';b\"\"\";\"c\""};
  for (const int count : {57, 58, 59, 60, 61, 70})
    for (const char *end : {"", ";", "x", ";x", ";'q;r'", ";\"\";s", ";t\"u"}) {
      std::string line = "D";
      for (int i = 1; i <= count; ++i) line += ";" + (i % 5 == 0 ? std::string() : std::to_string(i));
      lines.push_back(line + end);
    }
  // Records on both sides of 256 bytes (where a record's field starts no
  // longer fit in a byte each), and one of a field longer than 65,536 bytes.
  for (const size_t size : {size_t(10), size_t(244), size_t(245), size_t(246), size_t(247), size_t(248),
                            size_t(249), size_t(250), size_t(300), size_t(70000)})
    for (const char *end : {"", ";", ";x", ";\"q;r\""}) lines.push_back("D;a;;" + std::string(size, 'y') + ";b" + end);
  auto expectFields = [](const TKwdRecord &r, const std::string &line) {
    std::string rest = line.size() > 2 ? line.substr(2) : std::string();
    std::vector<std::string> expected;
    while (expected.size() < 59) {
      expected.push_back(takeQuotedField(rest, ';'));
      if (rest.empty()) break;
    }
    while (!expected.empty() && expected.back().empty()) expected.pop_back();
    ASSERT_EQ(r.fieldCount, expected.size() + 1) << line;
    for (size_t f = 0; f < expected.size(); ++f)
      EXPECT_EQ(GetKwdField(r, r.fieldBase + 1 + int32_t(f)), expected[f]) << line << " field " << f + 1;
  };
  for (const std::string &line : lines) {
    TKwdFile file;
    ASSERT_TRUE(file.parse({"O;KWD", line})) << line;
    expectFields(file.records[1], line);
  }
  std::vector<std::string> all = {"O;KWD"};
  all.insert(all.end(), lines.begin(), lines.end());
  TKwdFile file;
  ASSERT_TRUE(file.parse(all));
  ASSERT_EQ(file.records.size(), all.size());
  for (size_t i = 0; i < lines.size(); ++i) expectFields(file.records[i + 1], lines[i]);
}

// The import reads the bytes without making lines first: the same records
// as from the lines, for each way a line may end, with Windows-1252 text.
TEST(KwdReading, BytesGiveTheRecordsOfTheirLines) {
  std::vector<std::string> cases = {
      "O;KWD;1\r\nK;T\xfcr;;;7\r\n\r\nD;\"a;b\";;x;;;\r\n",
      "O;KWD;1\nK;1\nD;2\n",
      "K;vor;dem;Kopf\rO;KWD\rK;\"1\"\n;2",
      "  \r\n",
  };
  // The file's only byte from 128 on, of each value, at each place of the
  // sixteen or eight bytes counted at once and among the last bytes counted
  // one by one, up to the file's last byte.
  for (int byte = 0x80; byte <= 0xFF; ++byte)
    for (size_t at = 0; at < 33; ++at) {
      std::string field(33, 'x');
      field[at] = char(byte);
      cases.push_back("O;KWD\r\nK;" + field);
      cases.push_back("O;KWD\nK;1\nK;" + field + "\n");
    }
  // Far more bytes from 128 on and line ends than a count of 255 holds.
  std::string many = "O;KWD\r\n";
  for (int i = 0; i < 600; ++i) many += "K;T\xfcr\xe4" + std::to_string(i) + "\r\n";
  cases.push_back(many);
  for (const std::string &bytes : cases) {
    std::vector<std::string> lines;
    ASSERT_TRUE(splitKwdLines(bytes, lines));
    TKwdFile fromLines, fromBytes;
    EXPECT_EQ(fromLines.parse(lines), fromBytes.parseBytes(bytes)) << bytes;
    ASSERT_EQ(fromLines.records.size(), fromBytes.records.size()) << bytes;
    for (size_t i = 0; i < fromBytes.records.size(); ++i) {
      const TKwdRecord &a = fromLines.records[i], &b = fromBytes.records[i];
      EXPECT_EQ(a.kind, b.kind) << bytes;
      ASSERT_EQ(a.fieldCount, b.fieldCount) << bytes;
      for (int32_t f = 0; f < a.fieldCount; ++f)
        EXPECT_EQ(GetKwdField(a, a.fieldBase + f), GetKwdField(b, b.fieldBase + f)) << bytes;
    }
  }
  TKwdFile file;
  EXPECT_FALSE(file.parseBytes(std::string("O;KWD\r\nK;1\0", 12)));
  EXPECT_TRUE(file.records.empty());
  ASSERT_TRUE(file.parseBytes("O;KWD\r\nK;T\xfcr"));
  EXPECT_EQ(GetKwdField(file.records[1], 301), "Tür");
}

// The table's look-ups answer what a walk through its records in file
// order answers: the merge of the records of one key (name and reference
// alike, each record once, numbers in the order first met, counts up to
// the limit) and whether any position is given twice.
TEST(KwdReading, LookUpsAnswerAsAWalkThroughTheRecords) {
  const std::string big = std::to_string(kMaxImportedCount);
  const std::vector<std::vector<std::string>> files = {
      {"K;A;;;1;;;;;;;;2;;;;;G", "K;A;;;2;;;;;;;;3;;;;;G", "K;A;;;1;;;;;;;;1;;;;;H", "K;B;;;1;;;;;;;;1;;;;;G",
       "D;Z1;;;;7", "D;Z2;;;;8", "K;A;;;3;;;;;;;;;;;;;G", "K; ;;;9;;;;;;X;;1;;;;;G", "K;;;;4;;;;;;A;;1;;;;;G"},
      {"K;A;;;1;;;;;;;;" + big + ";;;;;G", "K;A;;;2;;;;;;;;1;;;;;G", "K;C;;;1;;;;;;;;x;;;;;", "K;C;;;1;;;;;;;;-1",
       "K;A;;;1;;;;;;;;1;30;;;;G", "D;Z1;;;;7", "D;Z2", "D;Z3;;;;7"},
      {"D;Z1", "D;Z2", "K;AG;;;1;;;;;;;;1;;;;;", "K;A;;;1;;;;;;;;1;;;;;G", "K;A;;;1;;;;;;;;1;;;;;GG",
       "K;\t ;;;2;;;\t;;;;;1;;;;;G", "K; ;;;3;;;B;;;;;x;;;;;G", "K;C;;;4;;;;;;;;1;30;;;;G", "K;;;;5"},
  };
  // Many records of one key, their numbers repeated.
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) many.push_back("K;M;;;" + std::to_string(i % 23) + ";;;;;;;;1;;;;;G");
  std::vector<std::vector<std::string>> all = files;
  all.push_back(many);
  // Thousands of positions, all different, then the same with one given
  // twice, last.
  std::vector<std::string> positions;
  for (int i = 0; i < 3000; ++i) positions.push_back("D;Z;;;;P" + std::to_string(i * 7919 % 3001));
  all.push_back(positions);
  positions.push_back("D;Z;;;;P" + std::to_string(1234 * 7919 % 3001));
  all.push_back(positions);
  for (const std::vector<std::string> &records : all) {
    std::vector<std::string> lines = {"O;KWD"};
    lines.insert(lines.end(), records.begin(), records.end());
    TKwdFile file;
    ASSERT_TRUE(file.parse(lines));
    std::set<std::string> positions;
    bool unique = true;
    std::vector<std::pair<std::string, std::string>> keys = {{"A", "X"}, {"Z", "G"}, {"", ""}};
    for (const TKwdRecord &r : file.records) {
      if (r.kind == 'D') unique = positions.insert(GetKwdField(r, 205)).second && unique;
      if (r.kind != 'K') continue;
      std::string name, number, ref;
      int64_t count = 0;
      const int32_t read = TKwdFile::readKwdKeyFields(r, name, number, ref, count);
      // As the fields read one by one give them.
      std::string expectedName = GetKwdField(r, 301);
      if (!hasNonBlank(expectedName)) expectedName = GetKwdField(r, 307);
      const int32_t expectedRead =
          GetKwdField(r, 314) == "30" ? 1 : trimStr(expectedName).empty() ? 2 : 0;
      EXPECT_EQ(read, expectedRead) << records[0];
      EXPECT_EQ(name, expectedName);
      if (read == 0) {
        EXPECT_EQ(number, GetKwdField(r, 304));
        EXPECT_EQ(ref, GetKwdField(r, 317));
        EXPECT_EQ(count, wholeNumberOr(GetKwdField(r, 312), 0));
        keys.emplace_back(name, ref);
      }
    }
    EXPECT_EQ(file.checkKwdPositionsUnique(), unique) << records[0];
    std::vector<bool> done(file.records.size(), false);
    for (const auto &[name, ref] : keys) {
      std::string expectedNumbers;
      int64_t expectedTotal = 0;
      std::set<std::string> seen;
      for (size_t i = 0; i < file.records.size(); ++i) {
        const TKwdRecord &r = file.records[i];
        std::string n, number, f;
        int64_t count = 0;
        if (r.kind != 'K' || done[i] || TKwdFile::readKwdKeyFields(r, n, number, f, count) != 0 || n != name ||
            f != ref)
          continue;
        const std::string countText = GetKwdField(r, 312);
        int64_t value = 0;
        if (expectedTotal >= 0) {
          if (!countText.empty() && !(parseWholeNumber(countText, value) && value >= 0 && value <= kMaxImportedCount))
            expectedTotal = -1;
          else expectedTotal = expectedTotal + value > kMaxImportedCount ? -1 : expectedTotal + value;
        }
        if (seen.insert(number).second) expectedNumbers += number + ";";
        done[i] = true;
      }
      std::string numbers;
      int64_t total = 0;
      file.mergeKwdKeyRecords(name, ref, numbers, total);
      EXPECT_EQ(numbers, expectedNumbers) << name << " / " << ref;
      EXPECT_EQ(total, expectedTotal) << name << " / " << ref;
    }
  }
}

TEST_F(ImportKwdTest, FieldOutsideTheRecordIsAnInternalError) {
  TKwdRecord r;
  r.fieldBase = 200;
  EXPECT_EQ(GetKwdField(r, 199), "");
  EXPECT_EQ(GetKwdField(r, 260), "");
  EXPECT_EQ(hooks.texts().size(), 2u);
  EXPECT_TRUE(hooks.saw("internal Error in GetKwdField-Method"));
}

TEST(KwdReading, LinesEndAtCrOrAtLfWhenThereIsNoCr) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\rc", {"a", "b", "c"}},
      {"a\nb\r\nc", {"a\nb", "c"}},  // an LF elsewhere stays in the line
      {"a\nb\nc\n", {"a", "b", "c"}},
      {"T\xfcr", {"Tür"}},  // Windows-1252
  };
  for (const Case &c : cases) {
    std::vector<std::string> lines;
    ASSERT_TRUE(splitKwdLines(c.bytes, lines));
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
  std::vector<std::string> lines;
  EXPECT_FALSE(splitKwdLines(std::string("a\0b", 3), lines));
}

TEST(KwdRules, PositionsLengthListsAndKeyTypes) {
  const std::pair<const char *, const char *> positions[] = {{"A-0012", "12"}, {"000", "0"}, {"ABC", ""}, {"7", "7"}};
  for (const auto &[in, out] : positions) EXPECT_EQ(kwdPositionDigits(in), out) << in;
  struct Case {
    const char *list, *len, *ofl, *ctyp;
  } lists[] = {{"L=30/35, OF=10, N", "30/35", "10", "N"},
               {"N, K1", "", "", "N,K1"},
               {"l=40,,of=5", "40", "5", ""},
               // Names with blanks around them, others alike in part, a part
               // without name and one of "=" only; the last length counts.
               {" L = 30 , Of=7 ,LL=3, =5, OFF=2,= ,L=31", "31", "7", "LL=3,=5,OFF=2,="},
               // A length alone, and alike with a blank or a comma in it.
               {"L=30/30", "30/30", "", ""},
               {"l=", "", "", ""},
               {"L=3 0", "3 0", "", ""},
               {"L=30,", "30", "", ""},
               {"", "", "", ""}};
  for (const Case &c : lists) {
    std::string len, ofl, ctyp;
    parseKwdLengthList(c.list, len, ofl, ctyp);
    EXPECT_EQ(len, c.len) << c.list;
    EXPECT_EQ(ofl, c.ofl) << c.list;
    EXPECT_EQ(ctyp, c.ctyp) << c.list;
  }
  const std::pair<const char *, int> types[] = {{"M", 9}, {"I", 8}, {"GHS", 5}, {"GS", 2}, {"E", 1}, {"gs", 0}};
  for (const auto &[type, code] : types) EXPECT_EQ(kwdKeyTypeCode(type), code) << type;
}

// ---- The import ------------------------------------------------------------------------------

const std::vector<std::string> kFile = {
    kwd('L', {{103, "Anlage Nord"}}),
    kwd('B', {{2, "Haus 1"}, {3, "H1"}}),
    kwd('A', {{701, "12"}, {702, "Flur"}, {703, "GS Flur"}, {705, "GS"}}),
    kwd('A', {{702, "Keller"}, {705, "M"}}),
    kwd('D', {{201, "Z1"}, {202, "Z1"}, {203, "1.01"}, {205, "A-0001"}, {206, "L=30/35, OF=10, N"}, {212, "2"},
              {217, "12"}, {218, "H1"}}),
    kwd('D', {{201, "Z2"}, {202, "Neben"}, {205, "A-0002"}, {212, "1"}, {217, "12"}}),
    kwd('D', {{205, "A-0003"}, {212, "2"}, {217, "12"}}),
    kwd('D', {{205, "A-0004"}, {212, "0"}, {217, "12"}}),
    kwd('K', {{301, "S1"}, {304, "11"}, {312, "2"}, {317, "12"}}),
    kwd('K', {{301, "S1"}, {304, "12"}, {312, "3"}, {317, "12"}}),
    kwd('K', {{301, "S1"}, {304, "11"}, {312, "0"}, {317, "12"}}),
    kwd('K', {{301, "Z"}, {304, "1"}, {312, "1"}, {317, "12"}, {314, "30"}}),
    kwd('E', {{140001, "12"}, {140002, "12"}}),
    kwd('F', {{1201, "12"}, {1202, "12"}}),
    kwd('G', {{1, "x"}}),
};

TEST_F(ImportKwdTest, FileBecomesGroupsCylindersDoorsKeysLinksAndAJournal) {
  env.localNow = encodeDateTime(2026, 12, 10, 15, 30, 5, 0);
  ASSERT_TRUE(import(file(kFile)));
  EXPECT_TRUE(report.importPassed);
  EXPECT_TRUE(report.saved);
  const int64_t code = keysystemCodeForName("Anlage Nord");
  ASSERT_GT(code, 0);
  // Groups: "12 Flur" numbered 12, "Keller" without number.
  const int64_t flur = one(kClassGroup, "12 Flur");
  EXPECT_EQ(value(flur, "k701"), "12");
  EXPECT_EQ(value(flur, "k702"), "12 Flur");
  EXPECT_EQ(value(flur, "k603"), "GS Flur");
  EXPECT_EQ(value(flur, "k605"), "GS");
  EXPECT_EQ(DB->getKeysystemCode(flur), code);
  one(kClassGroup, "Keller");
  // Cylinders: equal designations give no second name; an unnamed one
  // counts up; count 0 without designations is not imported.
  const int64_t z1 = one(kClassCylinder, "Z1");
  EXPECT_EQ(value(z1, "n2"), "");
  EXPECT_EQ(value(z1, "pos"), "1");
  EXPECT_EQ(value(z1, "len"), "30/35");
  EXPECT_EQ(value(z1, "ofl"), "10");
  EXPECT_EQ(value(z1, "ctyp"), "N");
  EXPECT_EQ(value(z1, "ccnt"), "2");
  const int64_t z2 = one(kClassCylinder, "Z2");
  EXPECT_EQ(value(z2, "n2"), "Neben");
  one(kClassCylinder, "Unbenannt1 GS Flur");
  EXPECT_EQ(activeCount(kClassCylinder), 3);
  // Doors only for cylinders with designations, with the building of the code.
  const int64_t door = one(kClassDoor, "1.01 Z1");
  EXPECT_TRUE(DB->isLinked(door, kClassCylinder, z1));
  EXPECT_TRUE(DB->isLinked(door, kClassBuilding, one(kClassBuilding, "Haus 1")));
  EXPECT_TRUE(DB->isLinked(one(kClassBuilding, "Haus 1"), kClassDoor, door));
  one(kClassDoor, "Z2 [Neben]");
  EXPECT_EQ(activeCount(kClassDoor), 2);
  // The key records of one key are merged; the status 30 one is left out.
  const int64_t s1 = one(kClassKey, "S1");
  EXPECT_EQ(value(s1, "total"), "5");
  EXPECT_EQ(value(s1, "k304"), "11;12;");
  EXPECT_EQ(value(s1, "kt"), "2");
  EXPECT_TRUE(withName(kClassKey, "Z").empty());
  // Linking: the group's members (E and F records) bring the cylinders of
  // reference 12; the key goes to its group.
  EXPECT_TRUE(DB->isLinked(flur, kClassCylinder, z1));
  EXPECT_TRUE(DB->isLinked(flur, kClassCylinder, z2));
  EXPECT_TRUE(DB->isLinked(s1, kClassGroup, flur));
  // The journal: one line per counted cylinder and the merged key.
  EXPECT_EQ(report.journalFile, folder + "ImportJournal/2026-12-10 15.30.05.csv");
  EXPECT_TRUE(std::filesystem::exists(report.journalFile));
  EXPECT_NE(shownJournal.find("S1"), std::string::npos);
  EXPECT_EQ(std::count(shownJournal.begin(), shownJournal.end(), '\n'), 5) << shownJournal;
  EXPECT_TRUE(hooks.saw("Die Datei wurde verarbeitet."));

  // The same file again creates nothing; a journal name taken gets " (2)".
  const size_t records = DB->indexEntries();
  ASSERT_TRUE(import(file(kFile)));
  EXPECT_EQ(DB->indexEntries(), records);
  EXPECT_EQ(report.journalFile, folder + "ImportJournal/2026-12-10 15.30.05 (2).csv");
  EXPECT_EQ(value(z1, "ccnt"), "2");
}

// The same file once more changes nothing: no record (a group without
// number included), no line of the time-travel journal, and an import
// journal without entries.
TEST_F(ImportKwdTest, TheSameFileAgainChangesNothing) {
  startOnEmptyFolder(false, [] {});
  env.localNow = encodeDateTime(2026, 12, 10, 15, 30, 5, 0);
  ASSERT_TRUE(import(file(kFile)));
  auto stored = [&] {
    TRunTrace trace = runTrace();
    std::erase_if(trace, [](const auto &entry) {
      return entry.first.rfind("Data.qda", 0) != 0 && entry.first.rfind("TimeTravel", 0) != 0;
    });
    return trace;
  };
  const TRunTrace before = stored();
  ASSERT_TRUE(import(file(kFile)));
  expectSameTraces(before, stored());
  EXPECT_EQ(withName(kClassGroup, "Keller").size(), 1u);
  EXPECT_EQ(shownJournal, "Typ\tPosition\tBezeichnung\tNeu\tBuchung\tGesamt\r\n");
}

// The store a plan makes, into an empty store and over it once changed, is
// the one kept with the fixtures: how the import's steps are saved does not
// change a byte of it.
TEST_F(ImportKwdTest, StoredRecordsAreThoseOfTheKeptStore) {
  env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
  startOnEmptyFolder(false, [] {});
  const std::string changed =
      file({"L;;;Anlage Nord", "B;Haus 2;2", "A;12;Flur;;;GS", "A;13;Hof;;;GS",
            kwd('D', {{201, "Z1"}, {202, "Z1b"}, {203, "2.01"}, {205, "A-0001"}, {212, "3"}, {217, "13"}}),
            kwd('K', {{301, "S1"}, {304, "11"}, {312, "4"}, {317, "13"}}), "E;13;12"});
  for (const std::string &plan : {file(kFile), largePlanLayout(), changed}) {
    hooks.answers = {mrYes, mrYes, mrYes};
    ASSERT_TRUE(import(plan));
    env.localNow += 1.0 / 1440;
  }
  const std::string stored = runTrace()["Data.qda"];
  const std::string kept = std::string(VAULTRA_FIXTURES) + "/exchange/kwd-imports.qda";
  EXPECT_EQ(stored, readFileBytes(kept));
}

// An import's time-travel journal gets each record the run changed once per
// save, as saved, not at each of its write-backs (a cylinder is written back
// as its door, its groups and its keys come): time travel to the run's end
// shows the saved store, to a moment before the run the store as the run
// found it. With the month's copy made before the run and by its first
// entry, records held by the run and written step by step, runs that make
// records and runs that change them (other counts, names, references).
TEST_F(ImportKwdTest, TimeTravelShowsEachImportAsItWasSaved) {
  const std::string changed =
      file({"L;;;Anlage Nord", "A;12;Flur;;;GS", "A;13;Hof;;;GS",
            kwd('D', {{201, "Z1"}, {202, "Z1b"}, {203, "1.01"}, {205, "A-0001"}, {212, "3"}, {217, "13"}}),
            kwd('D', {{201, "Z\xC3\xA4"}, {205, "A-0002"}, {212, "\"1\""}, {217, "12"}}),
            kwd('K', {{301, "S1"}, {304, "11"}, {312, "4"}, {317, "13"}}), "E;13;12"});
  expectEachImportJournalledAsSaved(
      {file(kFile), file(kFile), largePlanLayout(), changed, file(kFile)},
      [&](const std::string &plan) {
        hooks.answers = {mrYes, mrYes, mrYes};
        return import(plan) && report.saved;
      },
      false);
}

// The import's journal is kept as a file of the import-journal folder,
// where the person looks it up later: a journal that cannot be written is
// told with its name, not left out without a word.
TEST_F(ImportKwdTest, AJournalFileThatCannotBeWrittenIsTold) {
  const std::string journals = folder + "ImportJournal";
  ASSERT_TRUE(import(file(kFile)));  // the records made; the imports below make none
  ASSERT_FALSE(report.journalFile.empty());
  // The counted renames of an import that makes nothing: the journal's is the last.
  TFsFaultPlan counter;
  counter.steps = fsStepRename;
  fsSetFaultPlan(&counter);
  ASSERT_TRUE(import(file(kFile)));
  fsSetFaultPlan(nullptr);
  ASSERT_FALSE(report.journalFile.empty());
  const int renames = counter.count;
  ASSERT_GT(renames, 0);
  const struct {
    const char *what;
    bool folderTaken;  // a plain file where the folder belongs
    std::string told;
  } cases[] = {
      {"the journal cannot be renamed into place", false, getResultText(rFileWriteErr) + "\r" + journals + "/"},
      {"the journal folder cannot be made", true, getResultText(rCannotCreateFolder) + "\r" + journals},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.folderTaken) {
      std::filesystem::remove_all(journals);
      writeFileBytes(journals, "not a folder");
    }
    hooks.entries.clear();
    shownJournal.clear();
    TFsFaultPlan plan;
    plan.steps = fsStepRename;
    plan.failAt = renames;
    if (!c.folderTaken) fsSetFaultPlan(&plan);
    EXPECT_TRUE(import(file(kFile)));
    fsSetFaultPlan(nullptr);
    if (!c.folderTaken) EXPECT_EQ(plan.hits, 1);
    EXPECT_TRUE(report.journalFile.empty());
    EXPECT_FALSE(shownJournal.empty()) << "the journal is shown all the same";
    bool told = false;
    for (const std::string &text : hooks.texts()) told = told || text.find(c.told) != std::string::npos;
    EXPECT_TRUE(told);
  }
}

TEST_F(ImportKwdTest, AFileWithoutLockingSystemLandsInCodeOneAlsoAfterAnother) {
  ASSERT_EQ(DB->getKeysystemCodeIfPositive(findOrCreateLockingSystem("Standard")), 1);
  ASSERT_TRUE(import(file({kwd('L', {{103, "Anlage Süd"}}), kwd('A', {{701, "1"}, {702, "G"}}),
                           kwd('D', {{201, "Z9"}, {205, "1"}, {212, "1"}, {217, "1"}})})));
  EXPECT_GT(DB->getKeysystemCode(one(kClassCylinder, "Z9")), 1);
  ASSERT_TRUE(import(file({kwd('A', {{701, "1"}, {702, "G"}}), kwd('D', {{201, "Z8"}, {205, "2"}, {212, "1"}, {217, "1"}})}),
                     "second.kwd"));
  EXPECT_EQ(DB->getKeysystemCode(one(kClassCylinder, "Z8")), 1);
}

TEST_F(ImportKwdTest, LfOnlyFileIsRead) {
  std::string text = file(kFile);
  std::erase(text, '\r');
  ASSERT_TRUE(import(text));
  EXPECT_EQ(activeCount(kClassCylinder), 3);
}

TEST_F(ImportKwdTest, GroupsFromCRecordsAndMasterGroups) {
  ASSERT_TRUE(import(file({
      kwd('C', {{603, "GHS"}, {610, "6"}}),
      kwd('C', {{603, "G1"}, {610, "6"}}),
      kwd('C', {{601, "I7"}, {603, "Ind"}, {605, "I"}}),
      kwd('C', {{601, "M1"}, {603, "Haupt"}, {605, "M"}}),
      kwd('E', {{140001, "I7"}, {140002, "M1"}}),
      kwd('E', {{140001, "M1"}, {140002, "G1"}}),
      kwd('D', {{201, "Z1"}, {205, "1"}, {212, "1"}, {217, "G1"}}),
      kwd('K', {{301, "Haupt"}, {312, "1"}, {317, "GHS"}}),
      kwd('K', {{301, "Ind"}, {312, "1"}, {317, "I7"}}),
      kwd('K', {{301, "Frei"}, {312, "1"}, {317, "G1"}, {304, "5"}}),
  })));
  const int64_t ghs = one(kClassGroup, "GHS"), g1 = one(kClassGroup, "G1"), m1 = one(kClassGroup, "M1");
  EXPECT_EQ(value(ghs, "k605"), "GHS");
  EXPECT_EQ(value(g1, "k605"), "GS");
  EXPECT_EQ(value(m1, "k605"), "M");  // the "E" record of a master group makes it
  EXPECT_EQ(value(one(kClassKey, "Haupt"), "kt"), "5");
  // A key of an "I" definition goes to the master group related by an "E" record.
  EXPECT_TRUE(DB->isLinked(one(kClassKey, "Ind"), kClassGroup, m1));
  EXPECT_EQ(value(one(kClassKey, "Ind"), "kt"), "8");
  // The master group's members bring the cylinders of G1.
  EXPECT_TRUE(DB->isLinked(m1, kClassCylinder, one(kClassCylinder, "Z1")));
  // A key whose reference names a group links to it.
  EXPECT_TRUE(DB->isLinked(one(kClassKey, "Frei"), kClassGroup, g1));
}

TEST_F(ImportKwdTest, MessagesOfThePasses) {
  ASSERT_TRUE(import(file({
      kwd('X', {{1, "a"}}), kwd('X', {{1, "b"}}), kwd('Y', {{1, "c"}}), kwd('X', {{1, "d"}}),
      kwd('S', {{1, "e"}}), kwd('S', {{1, "f"}}),
      kwd('A', {{701, "1"}, {702, "G"}}),
      kwd('D', {{201, "Z1"}, {205, "P1"}, {212, "1"}, {217, "nix"}}),
      kwd('D', {{201, "Z2"}, {205, "P2"}, {212, "1"}, {217, "nix"}}),
      kwd('K', {{301, "K1"}, {312, "1"}, {317, "nix"}}),
      kwd('K', {{301, "K2"}, {312, "1"}, {317, "nix"}}),
  })));
  EXPECT_EQ(report.messagesOfUnknownKinds, 4);  // X, Y, X and the block of S
  EXPECT_TRUE(hooks.saw("Unbekannte Satzart \"Y\" gefunden."));
  EXPECT_TRUE(hooks.saw("Aufträge werden nicht importiert"));
  EXPECT_EQ(report.unknownGroupCylinders, 2);
  EXPECT_TRUE(hooks.saw("2 Zylinder mit unbekannter Schließgruppe werden nicht importiert, Positionen:\rP1\rP2"));
  // One message per pass for the keys, naming both.
  int keyMessages = 0;
  for (const std::string &t : hooks.texts())
    if (t.find("ohne bekannte SPos: nix") != std::string::npos) {
      ++keyMessages;
      EXPECT_NE(t.find("K2"), std::string::npos);
    }
  EXPECT_EQ(keyMessages, 2);
  EXPECT_EQ(activeCount(kClassCylinder), 0);
}

TEST_F(ImportKwdTest, FailuresAndRefusals) {
  struct Case {
    const char *why;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"lower-case header", "O;kwd;1\r\nD;Z1\r\n", "Die KWD-Datei wurde nicht importiert."},
      {"L without name", file({kwd('L', {{102, "x"}})}), "Anlage ohne ID"},
      {"A without number and name", file({kwd('A', {{703, "x"}})}), "Schließgruppe ohne Namen"},
      {"zero byte", std::string("O;KWD\r\n\0", 8), "Ladefehler!"},
  };
  for (const Case &c : cases) {
    hooks.entries.clear();
    EXPECT_FALSE(import(c.bytes)) << c.why;
    EXPECT_TRUE(hooks.saw(c.message)) << c.why;
    EXPECT_FALSE(hooks.saw("Die Datei wurde verarbeitet.")) << c.why;
  }
  // A file beyond the size limit is refused by name before it is read.
  hooks.entries.clear();
  const std::string large = writeText("gross.kwd", "O;KWD;2015\r\n");
  std::filesystem::resize_file(large, kMaxKwdFileBytes + 1);
  EXPECT_FALSE(importKwdFile(large, &report));
  EXPECT_TRUE(hooks.saw("64 MB"));
  EXPECT_TRUE(hooks.saw(large));
  // Cancelled during the check pass: nothing but the "L" and "B" records.
  hooks.entries.clear();
  hooks.cancelAfterPolls = 0;
  EXPECT_FALSE(import(file(kFile)));
  hooks.cancelAfterPolls = -1;
  EXPECT_TRUE(hooks.saw("Die KWD-Datei wurde nicht importiert."));
  EXPECT_EQ(activeCount(kClassCylinder) + activeCount(kClassKey) + activeCount(kClassGroup), 0);
  // No rights, a store that cannot save.
  userAuth->values[1] = rightNo;
  EXPECT_FALSE(import(file(kFile)));
  userAuth->setAll(rightYes);
  readOnlyMode = true;
  EXPECT_FALSE(import(file(kFile)));
  readOnlyMode = false;
  EXPECT_EQ(activeCount(kClassCylinder), 0);
}

// Records up to the end of the import.
class TellsWhatTheStoreHolds : public TRecordingUiHooks {
 public:
  std::function<std::string()> stateOnDisk;
  std::vector<std::string> whenWarned;  // per warning: the store locked, and what its file holds
  void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) override {
    TRecordingUiHooks::showMessage(kind, caption, text);
    if (kind == TMsgKind::Warning) whenWarned.push_back((DB->hasWriteLock() ? "locked, " : "") + stateOnDisk());
  }
};

// The locking system and the buildings a check pass makes are saved with
// the import when the check passes without a word (one save); a check that
// warns saves them before its warnings, which never wait while the store is
// locked; a cancelled check keeps them.
TEST_F(ImportKwdTest, CheckPassSavesWhatItMadeBeforeItWarnsOrStops) {
  auto stateOnDisk = [&] {
    auto other = openStore();
    std::string state;
    for (const uint8_t cls : {uint8_t(9), kClassBuilding, kClassCylinder}) {
      TItemList ids;
      other->getActiveIdsOfClass(cls, &ids);
      for (int64_t id : ids) {
        std::string name;
        other->getName(name, id);
        state += name + ";";
      }
    }
    return state;
  };
  std::vector<std::string> unknownGroup = kFile;
  unknownGroup.push_back(kwd('D', {{201, "Z9"}, {205, "A-0009"}, {212, "1"}, {217, "99"}}));
  const struct Case {
    const char *why;
    std::vector<std::string> records;
    bool cancel;
    bool passed;
    int saves;
    std::vector<std::string> whenWarned;
  } cases[] = {
      {"passes without a word", kFile, false, true, 1, {}},
      {"warns of a cylinder of an unknown group", unknownGroup, false, true, 2, {"Anlage Nord;Haus 1;"}},
      {"cancelled", kFile, true, false, 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    startOnEmptyFolder(false, [] {});
    TellsWhatTheStoreHolds recorder;
    recorder.stateOnDisk = stateOnDisk;
    recorder.cancelAfterPolls = c.cancel ? 0 : -1;
    TUiHooks *previous = setUiHooks(&recorder);
    const int32_t savesBefore = DB->changeCount;
    const bool passed = import(file(c.records));
    setUiHooks(previous);
    EXPECT_EQ(passed, c.passed);
    EXPECT_EQ(DB->changeCount - savesBefore, c.saves);
    EXPECT_EQ(recorder.whenWarned, c.whenWarned);
    EXPECT_EQ(stateOnDisk(), c.passed ? "Anlage Nord;Haus 1;Z1;Z2;Unbenannt1 GS Flur;"
                                      : "Anlage Nord;Haus 1;");
  }
}

// Counts are whole numbers from 0 to a million, and so is the sum of the
// records of one key: other records are named after the check pass and
// nothing of them is written.
TEST_F(ImportKwdTest, CountsOutsideTheirRangeAreNamedAndNotWritten) {
  auto cylinder = [](const std::string &name, const std::string &position, const std::string &count) {
    return kwd('D', {{201, name}, {205, position}, {212, count}, {217, "12"}});
  };
  auto key = [](const std::string &name, const std::string &number, const std::string &count) {
    return kwd('K', {{301, name}, {304, number}, {312, count}, {317, "12"}});
  };
  ASSERT_TRUE(import(file({kwd('A', {{701, "12"}, {702, "Flur"}, {705, "GS"}}), cylinder("Z1", "1", "3"),
                           cylinder("Z2", "2", "-5"), cylinder("Z3", "3", "2000000000"), cylinder("Z4", "4", "drei"),
                           key("S1", "1", "2147483647"), key("S1", "2", "2147483647"),
                           key("S2", "3", "9223372036854775807"), key("S2", "4", "9223372036854775807"),
                           key("S3", "5", "600000"), key("S3", "6", "400000"), key("S4", "7", "1000000"),
                           key("S4", "8", "1")})));
  EXPECT_EQ(value(one(kClassCylinder, "Z1"), "ccnt"), "3");
  for (const char *name : {"Z2", "Z3", "Z4"}) EXPECT_TRUE(withName(kClassCylinder, name).empty()) << name;
  for (const char *name : {"S1", "S2", "S4"}) EXPECT_TRUE(withName(kClassKey, name).empty()) << name;
  EXPECT_EQ(value(one(kClassKey, "S3"), "total"), "1000000");
  EXPECT_EQ(report.refusedCounts, 6);
  EXPECT_TRUE(hooks.saw("6 Datensätze werden nicht importiert"));
  EXPECT_TRUE(hooks.saw("3 Z3: 2000000000"));
  EXPECT_TRUE(hooks.saw("S1: 2147483647"));
}

// A building given twice with two codes is found by either: the doors of
// cylinders pointing at the second code stand in it as well. A code given
// to a second building keeps its first.
TEST_F(ImportKwdTest, EveryCodeOfABuildingFindsIt) {
  auto cylinder = [](const std::string &name, const std::string &position, const std::string &code) {
    return kwd('D', {{201, name}, {203, "T"}, {205, position}, {212, "1"}, {217, "12"}, {218, code}});
  };
  ASSERT_TRUE(import(file({"B;;Haus 1;H1", "B;;Haus 1;H2", "B;;Haus 2;H1", "B;;Haus 2;H3",
                           kwd('A', {{701, "12"}, {702, "Flur"}}), cylinder("Z1", "1", "H1"),
                           cylinder("Z2", "2", "H2"), cylinder("Z3", "3", "H3")})));
  const int64_t house1 = one(kClassBuilding, "Haus 1"), house2 = one(kClassBuilding, "Haus 2");
  EXPECT_EQ(activeCount(kClassBuilding), 2);
  const std::pair<const char *, int64_t> doors[] = {{"T Z1", house1}, {"T Z2", house1}, {"T Z3", house2}};
  for (const auto &[name, building] : doors) {
    const int64_t door = one(kClassDoor, name);
    EXPECT_TRUE(DB->isLinked(door, kClassBuilding, building)) << name;
    EXPECT_TRUE(DB->isLinked(building, kClassDoor, door)) << name;
  }
  EXPECT_FALSE(DB->isLinked(one(kClassDoor, "T Z1"), kClassBuilding, house2));
}

TEST_F(ImportKwdTest, RepeatedPositionMakesEveryRecordNew) {
  const std::vector<std::string> records = {
      kwd('A', {{701, "1"}, {702, "G"}}),
      kwd('D', {{201, "Z1"}, {205, "7"}, {212, "1"}, {217, "1"}}),
      kwd('D', {{201, "Z2"}, {205, "7"}, {212, "1"}, {217, "1"}}),
      kwd('K', {{301, "S"}, {312, "1"}, {317, "1"}}),
  };
  ASSERT_TRUE(import(file(records)));
  ASSERT_TRUE(import(file(records)));
  EXPECT_EQ(withName(kClassCylinder, "Z1").size(), 2u);
  EXPECT_EQ(withName(kClassKey, "S").size(), 2u);
  EXPECT_EQ(withName(kClassGroup, "1 G").size(), 1u);
}

// Stops the import at its first step of the import pass, as a forced logout
// would.
class StopInImportPass : public TRecordingUiHooks {
 public:
  void beginWait(const std::string &text, bool canCancel) override {
    TRecordingUiHooks::beginWait(text, canCancel);
    importing = text == kwdPhrase(8);
  }
  void progress(const std::string &text, long long position, long long maximum) override {
    TRecordingUiHooks::progress(text, position, maximum);
    if (importing) requestImportStop();
  }
  bool importing = false;
};

TEST_F(ImportKwdTest, StoppedImportPassStillLinksTheBuildingToItsDoors) {
  // The cylinder stands first (before the header), so it is the one record
  // the stopped pass imports; the building's side of its door's link waits
  // for the end of the pass and must be written all the same.
  StopInImportPass stopper;
  TUiHooks *previous = setUiHooks(&stopper);
  const bool checked =
      import(kwd('D', {{201, "Z1"}, {203, "1.01"}, {205, "1"}, {212, "1"}, {217, "12"}, {218, "H1"}}) +
             "\r\n" + file({kwd('B', {{2, "Haus 1"}, {3, "H1"}}), kwd('A', {{701, "12"}, {702, "Flur"}}),
                              kwd('D', {{201, "Z2"}, {203, "1.02"}, {205, "2"}, {212, "1"}, {217, "12"}, {218, "H1"}})}));
  setUiHooks(previous);
  clearImportStop();
  ASSERT_TRUE(checked);
  EXPECT_FALSE(report.importPassed);
  EXPECT_TRUE(stopper.saw("Die KWD-Datei wurde unvollständig importiert."));
  const int64_t door = one(kClassDoor, "1.01 Z1"), building = one(kClassBuilding, "Haus 1");
  EXPECT_TRUE(DB->isLinked(door, kClassBuilding, building));
  EXPECT_TRUE(DB->isLinked(building, kClassDoor, door));
  EXPECT_TRUE(withName(kClassDoor, "1.02 Z2").empty());
}

TEST(KwdJournal, NameOfTheJournalFile) {
  EXPECT_EQ(kwdJournalFileName("/x", encodeDateTime(2026, 12, 10, 15, 30, 5, 0)), "/x/2026-12-10 15.30.05.csv");
}

}  // namespace

namespace {

// Every fuzz seed of both formats through both imports on a fresh store:
// a message says how it went, nothing crashes, the data file reopens whole.
TEST_F(ImportKwdTest, EveryFuzzSeedThroughBothImports) {
  for (const char *kind : {"kwd", "xmlplan"}) {
    for (const auto &entry : std::filesystem::directory_iterator(std::string(VAULTRA_FIXTURES) + "/fuzz/" + kind)) {
      for (bool xml : {false, true}) {
        SCOPED_TRACE(entry.path().string() + (xml ? " as XML" : " as KWD"));
        change([&] {
          TItemList ids;
          DB->getAllIds(&ids, false);
          for (int64_t id : ids)
            if (id != clerk) DB->deleteRecord(id);
        });
        hooks.entries.clear();
        hooks.answers = {mrYes, mrYes};
        if (xml) importXmlFile(entry.path().string());
        else importKwdFile(entry.path().string());
        EXPECT_FALSE(hooks.texts().empty());
        auto other = openStore();
        TItemList mine, theirs;
        DB->getAllIds(&mine, false);
        other->getAllIds(&theirs, false);
        EXPECT_EQ(mine.count(), theirs.count());
      }
    }
  }
}

}  // namespace

namespace {

class HeldRecordsTest : public ImportKwdTest {
 protected:
  void TearDown() override {
    importHoldsNewRecords = true;
    ImportKwdTest::TearDown();
  }
  // A clock whose month turns at the reading after one at which
  // turnsAfter() holds. Only readings of the UTC time count, the time of
  // the records' stamps and of the journal entries: the status messages of
  // the store's flushes read the local time, and the plain path flushes
  // records the held one keeps.
  struct TTurningClock : TFixedSysEnv {
    std::function<bool()> turnsAfter;
    TDateTime afterTurn = 0;
    bool armed = false, turned = false;
    TDateTime now() override { return turned ? afterTurn : localNow; }
    TDateTime nowUTC() override {
      turned = turned || armed;
      armed = armed || (turnsAfter && turnsAfter());
      return now() - utcOffsetHours / 24.0;
    }
  };
  std::function<bool()> monthTurnsAfter;  // set: the run's clock turns to the next month after it
  // The imports on a fresh data folder with a time-travel journal, held or
  // plain.
  TRunTrace run(const std::vector<std::pair<std::string, bool>> &imports, bool held, bool monthCopyInRun) {
    startOnEmptyFolder(monthCopyInRun, [] {});
    TTurningClock clock;
    clock.localNow = env.localNow;
    clock.afterTurn = encodeDateTime(2026, 7, 1, 10, 0, 0, 0);
    clock.turnsAfter = monthTurnsAfter;
    TSysEnv *const before = monthTurnsAfter ? setSysEnv(&clock) : nullptr;
    importHoldsNewRecords = held;
    int n = 0;
    for (const auto &[bytes, xml] : imports) {
      hooks.answers = {mrYes, mrYes, mrYes};
      const std::string file = writeText("in" + std::to_string(n++) + (xml ? ".xml" : ".kwd"), bytes);
      if (xml) importXmlFile(file);
      else importKwdFile(file);
    }
    importHoldsNewRecords = true;
    TRunTrace trace = runTrace();
    if (before) setSysEnv(before);
    return trace;
  }
  void expectSameRuns(const std::vector<std::pair<std::string, bool>> &imports, bool monthCopyInRun = false) {
    expectSameTraces(run(imports, false, monthCopyInRun), run(imports, true, monthCopyInRun));
  }
};

// Holding the new records until a run ends changes nothing a person or
// another workstation can see: the same data file, time-travel journal,
// action and import journals and messages as the plain path, for the fuzz
// seeds and plans that find their records again, share positions, stop on
// a group between cylinders or link buildings, each into an empty store and
// again over the first import.
TEST_F(HeldRecordsTest, HeldRecordsGiveTheBytesOfThePlainPath) {
  std::vector<std::pair<std::string, bool>> files;
  for (const char *kind : {"kwd", "xmlplan"})
    for (const auto &entry : std::filesystem::directory_iterator(std::string(VAULTRA_FIXTURES) + "/fuzz/" + kind))
      files.emplace_back(readFileBytes(entry.path()), std::string(kind) == "xmlplan");
  // Groups between cylinders and keys, a repeated position, a key of two
  // records, a cylinder without names, quotes and commas in values, and
  // plain values that are coded into a double quote, a comma or a blank
  // (first, last, beyond the sixteenth byte).
  files.emplace_back(file({"L;;;Süd", "B;Haus, 2;H2", "A;7;Tor;;;GS", "D;Z7;\"a,b\";T;;P-1;L=30/30;;;;;;2;;;;;7;H2",
                           "A;8;Hof;;;GS", "D;;;;;P-2;;;;;;;1;;;;;8", "K;K1;;;1;;;;;;;;2;;;;;7",
                           "D;Z9;;;;P-1;;;;;;;1;;;;;8", "K;K1;;;2;;;;;;;;1;;;;;7", "K;\"K 2\";;;3;;;;;;;;1;;;;;8",
                           "E;7;8", "D;Z10;;\"x\"\"y\";;P-3;;;;;;;3;;;;;7;H2",
                           "D;!;x*;0123456789abcdef!;;P-4;L=31/30;;;;;;1;;;;;8", "K;Abcdefg !;;;4;;;;;;;;1;;;;;7"}),
                     false);
  // Groups of "C" records, made after the cylinders and keys: the linking
  // steps then select held cylinders and keys through the store.
  files.emplace_back(file({kwd('C', {{603, "GHS"}, {610, "6"}}), kwd('C', {{603, "G1"}, {610, "6"}}),
                           kwd('C', {{601, "M1"}, {603, "Haupt"}, {605, "M"}}), kwd('E', {{140001, "M1"}, {140002, "G1"}}),
                           kwd('D', {{201, "Z1"}, {205, "1"}, {212, "1"}, {217, "G1"}}),
                           kwd('D', {{201, "Z2"}, {203, "T"}, {205, "2"}, {212, "1"}, {217, "M1"}}),
                           kwd('K', {{301, "Haupt"}, {312, "1"}, {317, "GHS"}}),
                           kwd('K', {{301, "Frei"}, {312, "1"}, {317, "G1"}})}),
                     false);
  // A master group named again by the "E" record of each member, and a
  // group without number named twice, with cylinders and keys between: the
  // run finds again the groups it made and holds.
  files.emplace_back(file({"A;M;Alle;;;M", "A;;Keller;;;GS", "A;7;Tor;;;GS", "E;M;7", "D;Z1;;T;;P-1;;;;;;;1;;;;;7",
                           "A;8;Hof;;;GS", "E;M;8", "K;K1;;;1;;;;;;;;1;;;;;M", "A;;Keller;;;GS",
                           "D;Z2;;T;;P-2;;;;;;;1;;;;;8", "K;K2;;;2;;;;;;;;1;;;;;Keller"}),
                     false);
  // A key last in the file, of a group: the linking steps' walk over the
  // groups writes the key back while it waits for its flush, before the link
  // batch gives it the group.
  files.emplace_back(file({kwd('A', {{701, "7"}, {702, "Flur"}}), kwd('K', {{301, "S1"}, {312, "1"}, {317, "7"}})}),
                     false);
  // References that do not read back as given ("&", umlauts), and a
  // cylinder found again by its name that gets another one: the linking
  // steps read those records' references, the others' as the run gave them.
  files.emplace_back(file({"A;G&1;Amp;;;GS", "A;Grün;Gruen;;;GS", "A;9;Neun;;;GS",
                           kwd('D', {{201, "Z1"}, {203, "T"}, {212, "1"}, {217, "9"}}),
                           kwd('D', {{201, "Z1"}, {205, "P-5"}, {212, "1"}, {217, "G&1"}}),
                           kwd('D', {{201, "Z2"}, {205, "P-6"}, {212, "1"}, {217, "Grün"}}),
                           kwd('D', {{201, "Z3"}, {205, "P-7"}, {212, "1"}, {217, "9"}}),
                           kwd('K', {{301, "S1"}, {312, "1"}, {317, "G&1"}}),
                           kwd('K', {{301, "S2"}, {312, "1"}, {317, "Grün"}}),
                           kwd('K', {{301, "S3"}, {312, "1"}, {317, "9"}}), "E;9;G&1", "E;Grün;9"}),
                     false);
  // A cylinder found again by its name that gets another reference which
  // reads back as given: the linking steps take the later one (imported
  // twice, each cylinder is found by its position and given it again).
  files.emplace_back(file({"A;G1;Eins;;;GS", "A;G2;Zwei;;;GS", "E;G2;G1",
                           kwd('D', {{201, "Z1"}, {212, "1"}, {217, "G1"}}),
                           kwd('D', {{201, "Z2"}, {205, "P-2"}, {212, "1"}, {217, "G1"}}),
                           kwd('D', {{201, "Z1"}, {205, "P-1"}, {212, "1"}, {217, "G2"}}),
                           kwd('K', {{301, "S1"}, {312, "1"}, {317, "G2"}})}),
                     false);
  // Positions that all differ, and a cylinder without position after
  // cylinders of its name with one: it finds the first of them by its name
  // and takes its position, which a later cylinder of that name then finds
  // by its name too.
  files.emplace_back(file({"A;7;Tor;;;GS", "A;8;Hof;;;GS", "D;Z1;;T;;P-1;;;;;;;1;;;;;7", "D;Z2;;T;;P-2;;;;;;;1;;;;;8",
                           "D;Z1;;T;;;;;;;;;3;;;;;8", "D;Z2;;;;P-4;;;;;;;1;;;;;7", "D;Z1;;T;;P-5;;;;;;;1;;;;;7",
                           "D;;Z9;T;;P-6;;;;;;;1;;;;;8"}),
                     false);
  // A plan laid out as a large one.
  files.emplace_back(largePlanLayout(), false);
  // A plan of the second dialect: cylinders sharing keys and doors, group
  // keys, and functions that link keys to the cylinders of other keys.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<portier><Anlage><Schliessanlage>Ost"
                    "</Schliessanlage></Anlage><Gebaeude><Bezeichnung>Halle</Bezeichnung></Gebaeude><Zylinder>";
  for (int d = 0; d < 12; ++d)
    xml += "<Schliessung><SchluesselNummer>G" + std::to_string(d % 4) + "</SchluesselNummer><Zylinderanzahl>" +
           std::to_string(d % 3) + "</Zylinderanzahl><aAussen>" + std::to_string(d % 5) + "</aAussen><TuerNr>T" +
           std::to_string(d % 7) + "</TuerNr></Schliessung>";
  xml += "</Zylinder><Schluessel>";
  for (int k = 0; k < 6; ++k)
    xml += "<Gruppenschluessel><SchluesselNummer>S" + std::to_string(k % 5) + "</SchluesselNummer><Anzahl>" +
           std::to_string(k + 1) + "</Anzahl></Gruppenschluessel>";
  xml += "</Schluessel><Funktion>";
  for (int k = 0; k < 8; ++k)
    xml += "<Funktion><SchluesselNummer_Aus>S" + std::to_string(k % 5) + "</SchluesselNummer_Aus><SchluesselNummer_In>G" +
           std::to_string(k % 6) + "</SchluesselNummer_In></Funktion>";
  xml += "</Funktion></portier>\n";
  files.emplace_back(xml, true);
  for (const auto &one : files) {
    SCOPED_TRACE(one.first.substr(0, 60));
    expectSameRuns({one});
    expectSameRuns({one, one});
  }
  expectSameRuns(files);
  // Cylinders, doors and keys made with every field, then found again by a
  // file that leaves those fields empty, and made with them empty: the run
  // leaves out only what sets nothing.
  const std::string full = file({"A;7;Tor;;;GS", "D;Z1;Zb;T;;P-1;L=30,OF=2,x;;;;;;1;;;;;7",
                                 "K;K1;;;1;;;;;;;;1;;;;;7"}),
                    empty = file({"A;7;;;;", "D;Z1;;T;;P-1;;;;;;;1;;;;;7", "D;;Z2;;;;;;;;;;1;;;;;7",
                                  "K;K1;;;1;;;;;;;;1;;;;;7", "K;K2;;;;;;;;;;;;;;;;7"});
  expectSameRuns({{full, false}, {empty, false}});
  expectSameRuns({{empty, false}, {full, false}});
  // The month's copy made at the flush of a held record holds every record
  // as the flushes so far left it.
  expectSameRuns({{file({"D;Z1;;T;;P-1;;;;;;;1;;;;;7", "D;Z2;;T;;P-2;;;;;;;1;;;;;7", "A;7;Tor;;;GS"}), false}}, true);
  // A group the store makes while a held key or cylinder waits for its
  // flush: the store adds the group's line before it writes the waiting
  // record back, so the copy made at that flush holds the group.
  const std::vector<std::vector<std::string>> madeWhileHeldWaits = {
      {"K;K1;;;1;;;;;;;;1;;;;;7", "A;7;Tor;;;GS"},
      {"D;Z1;;T;;P-1;;;;;;;1;;;;;7", "A;7;Tor;;;GS"},
      {"A;6;Hof;;;GS", "K;K1;;;1;;;;;;;;1;;;;;6", "A;7;Tor;;;GS", "K;K2;;;1;;;;;;;;1;;;;;7"},
      {"D;Z1;;T;;P-1;;;;;;;1;;;;;7", "K;K1;;;1;;;;;;;;1;;;;;7", "A;7;Tor;;;GS", "A;8;Hof;;;GS"},
      {kwd('K', {{301, "Frei"}, {312, "1"}, {317, "G1"}}), kwd('C', {{603, "G1"}, {610, "6"}})}};
  for (const auto &records : madeWhileHeldWaits) {
    SCOPED_TRACE(records.front());
    expectSameRuns({{file(records), false}}, true);
  }
  // Records written into that copy change afterwards, fields added and
  // fields changed (counts and link lists growing).
  expectSameRuns({{xml, true}}, true);
  // The next month begins after each reading of the clock from the stamp
  // of the second of the "C" records' groups on: the save's first journal
  // entry in the new month makes that month's copy, which holds the held
  // groups, cylinders, doors and keys as the plain path's lines hold them.
  const std::string linked = file({kwd('D', {{201, "Z1"}, {205, "1"}, {212, "1"}, {217, "G1"}}),
                                   kwd('D', {{201, "Z2"}, {203, "T"}, {205, "2"}, {212, "1"}, {217, "G2"}}),
                                   kwd('K', {{301, "Frei"}, {312, "1"}, {317, "G1"}}), kwd('C', {{603, "G1"}, {610, "6"}}),
                                   kwd('C', {{603, "G2"}, {610, "6"}})});
  // (The run reads the clock 10 times from that stamp on.)
  for (int later = 0; later < 10; ++later) {
    SCOPED_TRACE("readings from the second group's stamp on before the month turns: " + std::to_string(later + 1));
    monthTurnsAfter = [later, seen = -1]() mutable {
      if (seen < 0 && DB && DB->countActiveOfClass(kClassGroup) == 2) seen = 0;
      return seen >= 0 && seen++ == later;
    };
    expectSameRuns({{linked, false}});
  }
  monthTurnsAfter = nullptr;
}

// Files a plan tool or a person may well hand over, each alone, twice, and
// before and after a file that renames its records (longer, shorter): the
// held records give the bytes of the plain path whatever their values hold.
TEST_F(HeldRecordsTest, HeldRecordsOfAwkwardFilesGiveTheBytesOfThePlainPath) {
  const std::string longName(3000, 'L');
  std::string manyChanges;
  for (int k = 0; k < 30; ++k)
    manyChanges += "D;Z" + std::to_string(k % 3) + ";;T" + std::to_string(k) + ";;P-1;;;;;;;" + std::to_string(k % 4) +
                   ";;;;;7\r\nK;S1;;;" + std::to_string(k) + ";;;;;;;;1;;;;;7\r\n";
  const struct {
    const char *what;
    std::string bytes;
    bool xml = false;
  } cases[] = {
      {"Windows-1252 bytes", file({"L;;;S\xFC" "d", "A;Gr\xFCn;T\xFCr \x80 \x96;;;GS", "D;Z\xE4;\xE9t\xE9;T\xFC;;P-1;;;;;;;1;;;;;Gr\xFCn",
                                   "K;Schl\xFCssel \xDF;;;1;;;;;;;;1;;;;;Gr\xFCn"})},
      {"UTF-8 and Windows-1252 in one file",
       file({"A;Gr\xC3\xBCn;T\xC3\xBCr;;;GS", "A;Gr\xFCn;T\xFCr;;;GS", "D;Z1;;T;;P-1;;;;;;;1;;;;;Gr\xC3\xBCn",
             "D;Z1;;T;;P-2;;;;;;;1;;;;;Gr\xFCn", "K;S\xC3\xA4;;;1;;;;;;;;1;;;;;Gr\xFCn"})},
      {"entities and lone ampersands",
       file({"A;&#71;1;&amp;&#38;&#233;&#;&#x41;&;;;GS", "A;&;&&;;;GS", "D;Z&#49;;&amp;;T&;;P&1;;;;;;;1;;;;;&#71;1",
             "D;&#30;Z;&#0;;&#13;&#10;;;P-2;;;;;;;1;;;;;&", "K;S&;;;1;;;;;;;;1;;;;;&", "K;S&#38;;;;2;;;;;;;;1;;;;;&#71;1",
             "E;&#71;1;&", "E;&;&#71;1"})},
      {"line ends CR, LF, CR LF and LF CR",
       "O;KWD;2015\rA;7;Tor;;;GS\nD;Z1;;T;;P-1;;;;;;;1;;;;;7\r\nK;K1;;;1;;;;;;;;1;;;;;7\n\rD;Z2;;T;;P-2;;;;;;;1;;;;;7\r"
       "\r\nK;K2;;;2;;;;;;;;1;;;;;7"},
      {"empty values", file({"A;7;;;;", "D;;;;;;;;;;;;;;;;;", "D;;;;;;;;;;;;;;;;;7", "D;Z1;;;;;;;;;;;;;;;;",
                             "K;;;;;;;;;;;;;;;;;", "K;K1;;;;;;;;;;;;;;;;", "K;;;;;;;;;;;;;;;;;7", "E;;", "E;7;", "C;;;;;;;;;;"})},
      {"the same ids again", file({"A;7;Tor;;;GS", "A;7;Hof;;;GS", "A;7;Tor;;;M", "D;Z1;;T;;P-1;;;;;;;1;;;;;7",
                                   "D;Z1;;T;;P-1;;;;;;;2;;;;;7", "D;Z2;;T;;P-1;;;;;;;1;;;;;7", "K;K1;;;1;;;;;;;;1;;;;;7",
                                   "K;K1;;;1;;;;;;;;1;;;;;7", "K;K1;;;2;;;;;;;;3;;;;;7", "E;7;7", "E;7;7"})},
      {"numbers out of range", file({"A;7;Tor;;;GS", "D;Z1;;T;;P-1;;;;;;;99999999999999999999;;;;;7",
                                     "D;Z2;;T;;P-2;;;;;;;-3;;;;;7", "K;K1;;;1;;;;;;;;2147483648;;;;;7",
                                     "K;K2;;;-1;;;;;;;;0;;;;;7", "K;K3;;;9223372036854775808;;;;;;;;1;;;;;7"})},
      {"very long values", file({"A;7;" + longName + ";;;GS", "D;Z" + longName + ";" + longName + ";T;;P-1;;;;;;;1;;;;;7",
                                 "K;K" + longName + ";;;1;;;;;;;;1;;;;;7", "K;K1;;;1;;;;;;;;1;;;;;7"})},
      {"values that look like headers or fields",
       file({"A;O;KWD;2015;;GS", "O;KWD;2015", "A;7;i=5,c=4;;;GS", "D;n=x;\"c=3\";i=1;;v=0;;;;;;;1;;;;;7",
             "K;c=4;;;1;;;;;;;;1;;;;;7", "K;\"K;1\";;;1;;;;;;;;1;;;;;7", "L;;;\"Plan\",\"x\"", "X;unknown;record"})},
      {"blanks, tabs and case", file({"A; 7 ;Tor ;;;GS", "A;7;tor;;;GS", "A;g1;G;;;GS", "A;G1;g;;;GS",
                                       "D; Z1 ;;T;;P-1;;;;;;;1;;;;; 7 ", "D;z1;;t;;p-1;;;;;;;1;;;;;7",
                                       "D;Z1;;T;; P-1;;;;;;;1;;;;;g1", "K; K1;;;1;;;;;;;;1;;;;;7", "K;k1 ;;;2;;;;;;;;1;;;;;7",
                                       "K;K1\t;;;3;;;;;;;;1;;;;;G1", "K;\"K1 \";;;4;;;;;;;;1;;;;;g1", "E;7;g1", "E;G1; 7"})},
      {"quotes across line ends and lone lead bytes",
       file({"A;7;\"Tor\r\nHof\";;;GS", "D;\"Z\r1\";\"a\nb\";T;;P-1;;;;;;;1;;;;;7", "K;\"K\"\"1\";;;1;;;;;;;;1;;;;;7",
             "K;K\xC3;;;2;;;;;;;;1;;;;;7", "K;K\xC3\xA4\xC3;;;3;;;;;;;;1;;;;;7", "D;Z\xE2\x82;;T;;P-2;;;;;;;1;;;;;7"})},
      {"zero bytes", file({std::string("A;7;T\0r;;;GS", 12), std::string("D;Z\0" "1;;T;;P-1;;;;;;;1;;;;;7", 27),
                           std::string("K;K1\0;;;1;;;;;;;;1;;;;;7", 24)})},
      {"many changes to one record", "O;KWD;2015\r\nA;7;Tor;;;GS\r\n" + manyChanges},
      {"a plan of the second dialect in Windows-1252, with references, empty and repeated values",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r<portier><Anlage><Schliessanlage>S\xFC" "d &amp; &#233; "
       "&#x1F511;</Schliessanlage></Anlage><Gebaeude><Bezeichnung><![CDATA[Halle & <1>]]></Bezeichnung></Gebaeude>"
       "<Zylinder><Schliessung><SchluesselNummer>G&amp;1</SchluesselNummer><Zylinderanzahl>1</Zylinderanzahl>"
       "<aAussen>30</aAussen><TuerNr>T\xFCr &#38; 1</TuerNr></Schliessung><Schliessung><SchluesselNummer>G&amp;1"
       "</SchluesselNummer><Zylinderanzahl></Zylinderanzahl><aAussen/><TuerNr>T\xFCr &#38; 1</TuerNr></Schliessung>"
       "<Schliessung><SchluesselNummer></SchluesselNummer><Zylinderanzahl>2</Zylinderanzahl><TuerNr>" +
           longName + "</TuerNr></Schliessung></Zylinder><Schluessel><Gruppenschluessel><SchluesselNummer>S\xE4"
           "</SchluesselNummer><Anzahl>3</Anzahl></Gruppenschluessel><Gruppenschluessel><SchluesselNummer>S\xE4"
           "</SchluesselNummer><Anzahl>2</Anzahl></Gruppenschluessel></Schluessel><Funktion><Funktion>"
           "<SchluesselNummer_Aus>S\xE4</SchluesselNummer_Aus><SchluesselNummer_In>G&amp;1</SchluesselNummer_In>"
           "</Funktion></Funktion></portier>\n",
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    expectSameRuns({{c.bytes, c.xml}});
    expectSameRuns({{c.bytes, c.xml}, {c.bytes, c.xml}});
  }
  // Names that grow and shrink between two runs over the same positions.
  const std::string shortNames = file({"A;7;T;;;GS", "D;Z1;;T;;P-1;;;;;;;1;;;;;7", "K;K1;;;1;;;;;;;;1;;;;;7"});
  const std::string longNames = file({"A;7;" + longName + ";;;GS", "D;Z1;" + longName + ";T" + longName + ";;P-1;;;;;;;1;;;;;7",
                                      "K;K1;" + longName + ";;1;;;;;;;;1;;;;;7"});
  expectSameRuns({{shortNames, false}, {longNames, false}, {shortNames, false}});
}

}  // namespace

#include "data/MiniDBUnit.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/ItemLockUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

namespace {

const std::string header = std::string("\x01\r\nLastID=0\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n");

class MiniDBTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    currentUserId = 0;
    folder = tempDir.string() + "/";
    file = folder + "Data.qda";
  }
  void TearDown() override {
    currentUserId = 0;
    VaultraTest::TearDown();
  }

  // A store on the test folder, opened.
  std::unique_ptr<TMiniDB> open() {
    auto db = std::make_unique<TMiniDB>();
    EXPECT_TRUE(db->openDatabase(folder, "Data", "Test"));
    return db;
  }

  // True when a status entry since `from` has the where text and message fragment.
  static bool statusSaw(int32_t from, const std::string &where, const std::string &fragment) {
    for (int32_t i = from; i < globalStatusList->count(); ++i) {
      const TStatusEntry *e = globalStatusList->get(i);
      if (e->where == where && e->message.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

  // Another workstation's save of the same size within the same time stamp:
  // the name "aaaa" becomes "cccc".
  void replaceNameKeepingSizeAndTime() {
    std::string bytes = readFileBytes(file);
    TFsStamp old;
    ASSERT_TRUE(fsGetStamp(file, old, true, nullptr));
    const std::string coded = shiftScramble("aaaa");
    const size_t at = bytes.find(coded);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, coded.size(), shiftScramble("cccc"));
    ASSERT_TRUE(fsReplaceFile(file, bytes.data(), bytes.size(), TFsReplaceOptions(), nullptr));
    ASSERT_TRUE(fsSetLastWrite(file, old.lastWriteNs, nullptr));
  }

  // A saved file of keys "k0" ... with ids 1 ... count.
  void saveKeys(int count) {
    auto db = open();
    for (int i = 0; i < count; ++i) db->newNamedRecord(4, "k" + std::to_string(i), "");
    db->flushCacheAndSaveDB();
  }

  std::string folder, file;
};

}  // namespace

// ---- record lines and coding -------------------------------------------------------------------

TEST_F(MiniDBTest, RecordLinesAreWrittenAndReadByTheCommaRules) {
  struct Case {
    std::vector<std::string> fields;
    std::string line;
  } cases[] = {
      {{"i=5", "c=4"}, "i=5,c=4"},
      {{"r=a,b"}, "\"r=a,b\""},
      {{"r=say \"hi\""}, "\"r=say \"\"hi\"\"\""},
      {{"r=two words", "x="}, "\"r=two words\",x="},
      {{"m=\x1e" "abc"}, "\"m=\x1e" "abc\""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a,,b"},
      {{"i=1", "r=x\"y", "n=a b", "z=\"\""}, "i=1,\"r=x\"\"y\",\"n=a b\",\"z=\"\"\"\"\""},
      // Fields of a word's length and around it, marked first, last or not.
      {{"x=12345", "x=123456", "x=1234567", "x=12345678901234567"}, "x=12345,x=123456,x=1234567,x=12345678901234567"},
      {{"x=1234,", "x=12345,", "x=123456,", " x=123456789012345"},
       "\"x=1234,\",\"x=12345,\",\"x=123456,\",\" x=123456789012345\""},
      {{"x=1234567890123\x1f", "x=12345678901234\t", "x=\"1234567890123456"},
       "\"x=1234567890123\x1f\",\"x=12345678901234\t\",\"x=\"\"1234567890123456\""},
      {{",", "x", "a,b", "ab", "a b", "x=12", "x,12", "ab\"c", "abcde", "a,cde", "x=1234", "x=1 34",
        "x=12345678901234", "x=123456789012345"},
       "\",\",x,\"a,b\",ab,\"a b\",x=12,\"x,12\",\"ab\"\"c\",abcde,\"a,cde\",x=1234,\"x=1 34\",x=12345678901234,"
       "x=123456789012345"},
  };
  for (const Case &c : cases) {
    TQStringList fields;
    for (const auto &f : c.fields) fields.Add(f);
    EXPECT_EQ(fieldsToRecordLine(&fields), c.line);
    // The same from the field list a long import holds.
    EXPECT_EQ(fieldsToRecordLine(c.fields), c.line);
    TQStringList back;
    recordLineToFields(c.line, &back);
    ASSERT_EQ(back.Count(), int32_t(c.fields.size())) << c.line;
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(back.Strings(int32_t(i)), c.fields[i]);
  }
  // Reading only: a trailing comma gives an empty last item, an unquoted
  // blank splits, blanks before an item are skipped.
  struct ReadCase {
    std::string line;
    std::vector<std::string> items;
  } reads[] = {
      {"a,", {"a", ""}},
      {"a b,c", {"a", "b", "c"}},
      {"  a,  \"b c\"", {"a", "b c"}},
      {"\"unterminated", {"unterminated"}},
  };
  for (const ReadCase &r : reads) {
    TQStringList back;
    recordLineToFields(r.line, &back);
    ASSERT_EQ(back.Count(), int32_t(r.items.size())) << r.line;
    for (size_t i = 0; i < r.items.size(); ++i) EXPECT_EQ(back.Strings(int32_t(i)), r.items[i]) << r.line;
  }
}

TEST_F(MiniDBTest, RandomRecordLinesReadLikeCommaTextAndRoundTrip) {
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', '=', ',', '"', ' ', '\x1e', '\t', '1'};
  for (int n = 0; n < 3000; ++n) {
    std::string line;
    const int len = int(rng() % 14);
    for (int i = 0; i < len; ++i) line += alphabet[rng() % sizeof alphabet];
    TQStringList mine, reference;
    recordLineToFields(line, &mine);
    reference.SetCommaText(line);
    ASSERT_EQ(mine.Text(), reference.Text()) << line;
    // What the writer makes reads back as the same fields.
    if (mine.Count() == 0) continue;
    TQStringList back;
    recordLineToFields(fieldsToRecordLine(&mine), &back);
    ASSERT_EQ(back.Text(), mine.Text()) << line;
  }
}

TEST_F(MiniDBTest, CodedValuesAreByteExact) {
  // Entity text with "&" escaped and the marker, then the position shift.
  struct Case {
    std::u16string text;
    std::string coded;
  } cases[] = {
      {u"a&b", "\x1e" "c)'84;j"},
      {u"T\u00fcr", "\x1e" "V)'719;a"},
      {u"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(codeStoredValue(c.text), c.coded);
    EXPECT_EQ(decodeStoredValueW(c.coded), c.text);
  }
}

// Decoding into a given string (its room reused) takes shortcuts for short
// names; every stored value must decode to what decodeStoredValue gives.
TEST_F(MiniDBTest, DecodingIntoAGivenStringGivesWhatDecodeStoredValueGives) {
  const std::string longName = "\x1e" + std::string(40, 'x') + "&#252;" + std::string(30, '-') + "&#246;";
  const std::string texts[] = {
      "", "12345", "Kt7", "Raum-1 Nord", "a\"b,c", "\x1e", "\x1eRaum 1",
      // The marker with references, decimal and hexadecimal.
      "\x1eT&#252;r 7 B&#252;ro", "\x1e&#x41;&#65;&#X42;", "\x1e&#38;&#30;&#13;",
      // Characters of one, two and three bytes in UTF-8, at their bounds.
      "\x1e&#0;&#127;&#128;&#2047;&#2048;&#x7F;&#x80;&#x7ff;&#x800;&#65535;&#00065;&#8364;x",
      // "&" without a reference, with or without the marker.
      "a&b", "\x1e" "a&b", "&#;", "&#x;", "&#12", "&amp;", "\x1e&amp;",
      // References only the round trip through 16-bit text reads.
      "\x1e&#55357;&#56832;", "&#55357;&#56832;", "\x1e&#55357;", "&#70000;", "\x1e&#65535;",
      // Bytes beyond ASCII: UTF-8 and not.
      "T\xc3\xbcr", "\x1eT\xc3\xbcr&#252;", "\xfc", longName, longName + "&#55357;"};
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  // Texts of as many bytes as the room a short name or a decoded text is
  // written into (64, 256), one less and one more, with the marker or
  // without: full of references, and ending in one that fits or is cut at
  // the last byte. ("&#X41;" is taken for a reference but stays as it is:
  // such a text decodes to as many bytes.)
  for (const size_t room : {size_t(64), size_t(256)})
    for (const size_t size : {room - 1, room, room + 1})
      for (const std::string marker : {"\x1e", ""})
        for (const std::string ref : {"&#252;", "&#x20AC;", "&#9;", "&#00065;", "&#55357;", "&#70000;", "&#X41;"}) {
          std::string full = marker;
          while (full.size() + ref.size() <= size) full += ref;
          all.push_back(full + std::string(size - full.size(), 'b'));
          for (const size_t cut : {size_t(0), size_t(1)})
            all.push_back(marker + std::string(size - marker.size() - ref.size() + cut, 'a') +
                          ref.substr(0, ref.size() - cut));
        }
  for (const std::string &text : all) {
    const std::string stored = shiftScramble(text);
    std::string out = "left over from before";
    decodeStoredValueOf(out, stored);
    EXPECT_EQ(out, decodeStoredValue(stored)) << text;
  }
}

TEST_F(MiniDBTest, StoredRecordLineIsByteExact) {
  // "cd" is UTC.
  env.localNow = encodeDateTime(2026, 5, 14, 12, 30, 0, 0);
  env.utcOffsetHours = 2;
  currentUserId = 7;
  {
    auto db = open();
    const int64_t id = db->newRecord(4);
    ASSERT_EQ(id, 1);
    db->setValue(id, "r", "a&b");
    db->flushCacheAndSaveDB();
  }
  std::string cd;
  for (char ch : shiftScramble("2026-05-14 10:30:00")) cd += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  const std::string line = "i=1,c=4,\"cd=" + cd + "\",cu=" + shiftScramble("7") + ",\"r=\x1e" "c)'84;j\"";
  EXPECT_EQ(readFileBytes(file), std::string("\x01\r\nLastID=1\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n") +
                                     line + "\r\n");
}

// Record fields hold numbers and date stamps as texts; a German desktop's
// decimal comma changes neither what is stored nor what is read back.
TEST_F(MiniDBTest, NumbersAndStampsIgnoreACommaLocale) {
  env.localNow = encodeDateTime(2026, 5, 14, 12, 30, 0, 0);
  env.utcOffsetHours = 2;
  std::string plainFile;
  for (bool comma : {false, true}) {
    std::filesystem::remove(file);
    std::unique_ptr<TCommaLocale> commaLocale;
    if (comma) commaLocale = std::make_unique<TCommaLocale>();
    {
      auto db = open();
      const int64_t id = db->newRecord(4);
      db->setIntValue(id, "cnt", -7);
      db->setIntValue(id, "total", 1234567);
      db->setValue(id, "Nr", "7.5");
      db->flushCacheAndSaveDB();
    }
    auto db = open();
    EXPECT_EQ(db->getIntValue(1, "cnt"), -7) << comma;
    EXPECT_EQ(db->getIntValue(1, "total"), 1234567) << comma;
    EXPECT_EQ(db->getIntValue(1, "Nr"), 0) << "not a whole number, with or without a comma locale";
    if (comma)
      EXPECT_EQ(readFileBytes(file), plainFile) << "the stored file does not follow the locale";
    else
      plainFile = readFileBytes(file);
  }
}

TEST_F(MiniDBTest, RandomUnicodeValuesRoundTripThroughTheFile) {
  std::mt19937 rng(12345);
  const char16_t specials[] = {u'"', u',', u' ', u'&', u'#', u';', u'=', 30, 1, 9, 13, 10, 0, u'\u00e4', u'\u20ac',
                               u'\u4e2d'};
  std::vector<std::u16string> values = {u"&#65;", u"=&#30;", u"\x1e" u"x", u"\"", u",", u"  ", u"\U0001F511"};
  for (int n = 0; n < 200; ++n) {
    std::u16string v;
    const int len = int(rng() % 12);
    for (int i = 0; i < len; ++i) {
      switch (rng() % 4) {
        case 0: v += specials[rng() % (sizeof specials / sizeof specials[0])]; break;
        case 1: v += char16_t(32 + rng() % 95); break;
        case 2: v += char16_t(0xA0 + rng() % 0x2000); break;
        default: v += u"\U0001F600"; break;
      }
    }
    values.push_back(v);
  }
  {
    auto db = open();
    for (const auto &v : values) {
      const int64_t id = db->newRecord(5);
      db->setValueW(id, "n", v);
      std::u16string back;
      db->getValueW(back, id, "n");
      ASSERT_EQ(back, v);
    }
    db->flushCacheAndSaveDB();
  }
  auto db = open();
  for (size_t i = 0; i < values.size(); ++i) {
    std::u16string back;
    db->getValueW(back, int64_t(i + 1), "n");
    EXPECT_EQ(back, values[i]) << i;
    std::string utf8;
    db->getValue(utf8, int64_t(i + 1), "n");
    EXPECT_EQ(utf8, utf16ToUtf8(values[i]));
  }
}

TEST_F(MiniDBTest, ClassAndActiveFlagFollowTheLine) {
  writeFileBytes(file, header + "i=1,c=300\r\ni=0,c=4\r\nc=4\r\ni=2,c=4,v=1\r\ni=3,c=4,v=\r\ni=4,c=4\r\ni=5,c=4,v=0\r\n"
                                "i=6,c=4,\"v=" + shiftScramble("0") + "\"\r\n");
  auto db = open();
  EXPECT_EQ(db->classOfId(1), 0);
  EXPECT_EQ(db->lineOfId(1), 5);
  EXPECT_TRUE(db->isActive(2));
  EXPECT_TRUE(db->isActive(3));
  EXPECT_TRUE(db->isActive(4));
  EXPECT_FALSE(db->isActive(5));
  EXPECT_EQ(db->lastId, 6);
  // A coded "v" is not the plain "0".
  std::string v;
  db->setValue(4, "v", "0");
  EXPECT_TRUE(db->isActive(4));
  db->deleteValue(5, "v");
  EXPECT_TRUE(db->isActive(5));
}

TEST_F(MiniDBTest, IndexTakesTheFirstKeyItemsOfEveryLine) {
  const std::string quotedName = codeStoredValue(u"T\u00fcr \"A\", 1");
  auto line = [](std::vector<std::string> fields) {
    TQStringList list;
    for (const std::string &f : fields) list.Add(f);
    return fieldsToRecordLine(&list);
  };
  // "LastID" says 0 (a header that never counted); id 10 comes before lower
  // ids and again later.
  const std::string text =
      std::string("\x01\r\nLastID=0\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n") +
      line({"i=10", "c=4", "n=" + shiftScramble("first")}) + "\r\n" +
      line({"I=1", "C=3", "n=" + quotedName, "rm=a v=0, V=0"}) + "\r\n" +
      line({"i=2", "c=4", "n=" + shiftScramble("two"), "x=1", "v=0"}) + "\r\n" +
      line({"i=3", "c=4", "V=0", "c=5", "n=" + shiftScramble("three"), "n=other"}) + "\r\n" +
      line({"i=4", "i=5", "c=4"}) + "\r\n" +
      line({"i=10", "c=6", "n=" + shiftScramble("later")}) + "\r\n";
  writeFileBytes(file, text);
  const int32_t from = globalStatusList->count();
  auto db = open();
  EXPECT_EQ(db->lastId, 10);
  EXPECT_TRUE(statusSaw(from, "DB.reloadDB()", "LastID raised from 0 to 10"));
  EXPECT_TRUE(statusSaw(from, "DB.reloadDB()", "1 record lines repeat an id"));
  struct Case {
    int64_t id;
    int32_t line;
    uint8_t recordClass;
    bool active;
    std::string display;
  } cases[] = {
      {1, 6, 3, true, "T\u00fcr \"A\", 1"},
      {2, 7, 4, false, "two"},
      {3, 8, 4, false, "three"},
      {4, 9, 4, true, ""},
      {5, -1, 0, false, ""},
      {10, 10, 6, true, "later"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(db->lineOfId(c.id), c.line);
    EXPECT_EQ(db->classOfId(c.id), c.recordClass);
    EXPECT_EQ(db->isActive(c.id), c.active);
    std::string display, description;
    db->getDisplayText(display, c.id);
    db->getCachedDescription(description, c.id, false);
    EXPECT_EQ(display, c.display);
    EXPECT_EQ(db->displayTextView(c.id), c.display);
    EXPECT_EQ(description, c.display);
  }
  EXPECT_EQ(db->lineOfId(11), -1);
  EXPECT_EQ(db->displayTextView(0), "");
  // One walk gives each class its active ids as a walk per class does.
  TItemList fours, sixes, threes, none;
  const uint8_t classes[] = {4, 6, 3, 7};
  TItemList *const lists[] = {&fours, &sixes, &threes, &none};
  db->getActiveIdsOfClasses(classes, lists, std::size(lists));
  for (size_t i = 0; i < std::size(lists); ++i) {
    TItemList one;
    db->getActiveIdsOfClass(classes[i], &one);
    EXPECT_EQ(std::vector<int64_t>(lists[i]->begin(), lists[i]->end()), std::vector<int64_t>(one.begin(), one.end()))
        << int(classes[i]);
  }
  EXPECT_EQ(fours.count(), 1);
}

// The index of an opened file is what the plain reading of each line's
// fields gives (the first "i", "c", "v" and "n" items; the later of two lines
// with one id), for odd lines and for files that open damaged.
TEST_F(MiniDBTest, IndexOfAnOpenedFileIsWhatThePlainReadingOfEachLineGives) {
  const std::string longTail = "rm=" + shiftScramble(std::string(300, 'v') + "=0") + ",x=" + std::string(40, '=');
  std::vector<std::string> records = {
      "i=1,c=4,n=" + shiftScramble("one") + "," + longTail,
      "i=2,c=4,n=" + shiftScramble("two") + "," + longTail + ",v=0",
      "i=3,c=4," + longTail + ",V=0,n=late name",
      "i=4,c=4,nv=0,vv=0,\"rm=a,v=0\",n=" + shiftScramble("no flag"),
      "I=5,C=5,\"v=0\",\"n=quoted \"\"name\"\"\"",
      "  i=6 , c=3 ,n=blanks,v=0",
      "i=007,c=5,n=leading zeros",
      "i=8,c=300,n=class out of range",
      "i=9,c=12a,n=class not a number",
      "i=10,c=99,v=0,co=3,utc=x,ui=1",  // a tombstone
      "c=4,i=11,n=class first",
      "i=12,c=4,n=first",
      "i=12,c=5,n=second line of the id",
      "i=13",
      "i=14,c=4,",
      "i=15,c=4,n=a\nb",                // a line feed alone ends no line
      "i=2147483648,c=4,n=beyond the ids a store holds",
      "i=16,c=4,v=0,v=1,n=" + shiftScramble("Caf&#233;"),
      "i=123456789012345678901,c=4,n=too many digits",
      "i=17,c=4,n=v=",
      "i=20,c=4,n=flag in the middle," + longTail + ",v=0," + longTail,
      "i=21,c=4,n=no flag in the middle," + longTail + ",x=av=0,\"y=b,v=0\"," + longTail,
      // Names with references, decoded without the round trip through
      // 16-bit text where that gives the same bytes.
      "i=22,c=4,n=" + codeStoredValue(u"T\u00fcr \u20ac & \uFFFF"),
      "i=23,c=4,n=" + shiftScramble("&#xE9;&#XE9;&#x;&#;&#233&#65535;&#65536;&#99999999999;&&#38;&"),
      "i=24,c=4,n=" + shiftScramble("pair &#55357;&#56833; lone &#55296;x &#xDC00;"),
      "i=25,c=4,n=" + shiftScramble("\x1e" "marker &#0;&#127;&#128;&#2047;&#2048;"),
      "i=26,c=4,n=" + shiftScramble("\x1e"),
      "i=27,c=4,n=" + shiftScramble("low &#xDC00; alone"),
      "i=0,c=4,n=no id",
      "i=28x,c=4,n=no plain id",
      // Plain items walked one comma apart up to the name, and what ends
      // such a walk early.
      "i=31,c=4,cd=1,cu=2,n=blank behind ,rm=1",
      "i=32,c=4,cd=1,,n=after an empty item,rm=1",
      "i=33,c=4,cd=1,n=,rm=1",
      "i=34,c=4,x,n=after an item without key,rm=1",
      "i=35,c=4,cd=1,N=upper-case key,rm=1",
      "i=36,c=4,nn=a,n=after a longer key,rm=1",
      "i=37,c=4,cd=1,n=x,\"v=0\"",
      "i=38,c=4,cd=1,n=x,v=0,rm=1",
      "i=39,c=4,cd=1, n=a blank before,rm=1",
      "i=40,c=4,cd=1,n=x,v=0",
      "i=41,c=4,cd=1,\"n=quoted\",rm=1",
      "i=42,c=4,cd=1,n=the last item",
      "i=43,c=4,cd=1,n=x,",
      "i=44,c=4,\"cd=a\"\"b\",\"n=quoted \"\"name\"\" behind doubled quotes\",rm=1",
      "i=45,c=4,\"cd=no closing quote,n=x",
      "i=46,c=4,\"cd=x\"y,n=text behind a closing quote,rm=1",
      "i=47,c=4,\"cd=x\" ,n=a blank behind a quote,rm=1",
      "i=48,c=4,\"n=quoted name\",\"v=0\"",
      "i=49,c=4,\"cd=\"\"\",\"n=\"\"\",rm=1",
      "i=50,c=4,\"cd=x\",\"n=the last item\"",
      // Lines whose id and class the loader reads as it loads them, and
      // look-alikes it must leave to the index walk.
      "i=60,c=4",
      "i=61,C=7,n=upper-case class key",
      "i=62,c=,n=empty class",
      "i=63,c=1234,n=four class digits",
      "i=64,c=255,n=highest class",
      "i=65,c=256,n=class beyond a byte",
      "i=66,cd=1,c=4,n=another item first",
      "i=000000000067,c=4,n=twelve digits",
      "i=000000000000000068,c=4,n=eighteen digits",
      "i=0000000000000000069,c=4,n=nineteen digits",
      "i=70,c=4 ,n=a blank behind the class",
      "i=71,c=4,,n=an empty item behind the class",
      "i=72,c:4,n=no sign behind the class key",
  };
  // Coded names as the program writes them, decoded in one pass where they
  // are short and ASCII: around the length where that ends, with an "&" or a
  // reference, quotes and commas in the coded bytes.
  const std::vector<std::u16string> names = {
      u"Mustermann 12345", u"T\u00fcr 17", u"Raum \"B\", Flur", u"a & b", u"&#38; as typed", u"x\u20ac\U0001F600",
      std::u16string(15, u'a'), std::u16string(63, u'b'), std::u16string(64, u'c'), std::u16string(65, u'd'),
      std::u16string(62, u'e') + u"\u00e9", std::u16string(63, u'f') + u"\u00e9", u" ,\"/0189AZaz"};
  const auto nameLine = [](size_t id, const std::string &stored) {
    return fieldsToRecordLine(std::vector<std::string>{"i=" + std::to_string(id), "c=4", "n=" + stored});
  };
  for (size_t k = 0; k < names.size(); ++k) {
    records.push_back(nameLine(300 + 3 * k, codeStoredValue(names[k])));
    // An ASCII name behind the marker and without it, its references as typed.
    const std::string typed = utf16ToUtf8(names[k]);
    if (!isAscii(typed)) continue;
    records.push_back(nameLine(301 + 3 * k, shiftScramble("\x1e" + typed)));
    records.push_back(nameLine(302 + 3 * k, shiftScramble("z" + typed)));
  }
  records.push_back(nameLine(91, shiftScramble("\x1e" "&#x41;&#66;")));
  records.push_back(nameLine(92, shiftScramble("&#x41;&#66;")));
  records.push_back(nameLine(93, shiftScramble("\x1e" "&amp;")));
  // References at the edges of what they decode to, behind the marker.
  size_t referenceId = 94;
  for (const std::string &references :
       {std::string("&#0;&#127;&#128;&#2047;&#2048;&#65535;&#65536;&#x7F;&#x80;&#x7ff;&#x800;&#xFFFF;"),
        std::string("&#xE9;&#XE9;&#x;&#;&#233&#00000233;&&#38;&"), std::string("pair &#55357;&#56833; lone"),
        std::string("x&#57343;"), std::string("&#55295;&#57344;")})
    records.push_back(nameLine(referenceId++, shiftScramble("\x1e" + references)));
  // The flag, and a look-alike inside a value, at every place of a stretch
  // the line is searched by: the search takes many bytes at once.
  for (int k = 0; k < 80; ++k) {
    const std::string filler(static_cast<size_t>(k), 'y');
    records.push_back("i=" + std::to_string(100 + k) + ",c=4,n=x," + filler + ",v=0," + longTail);
    records.push_back("i=" + std::to_string(200 + k) + ",c=4,n=x,q=" + filler + "v=0," + longTail);
  }
  const std::string head = "\x01\r\nLastID=0\r\nFileTitle=\r\nAppName=Test\r\nOption=i=99,c=4\r\n";
  std::string body;
  for (size_t k = 0; k < records.size(); ++k) body += records[k] + (k % 3 == 0 ? "\r" : "\r\n");
  const std::string sound = head + body;
  struct Case {
    std::string name;
    std::string bytes;
    size_t indexEntries = 0;  // when known: the slots the index holds
  };
  // The index is made as the lines fill it up to the header's last id, and
  // grows beyond it as the ids found ask.
  const auto withLastId = [&](const std::string &lastId) {
    std::string bytes = sound;
    bytes.replace(bytes.find("LastID=0"), 8, "LastID=" + lastId);
    return bytes;
  };
  std::vector<Case> cases = {
      {"sound", sound},
      {"last id above every id", withLastId("1000"), 1001},
      {"last id amid the ids", withLastId("150")},
      {"last line without line end", sound + "i=18,c=4,n=cut"},
      {"zero bytes", sound + std::string("i=19,c=4,n=ze\0ro\r\n", 18)},
      // (Names beyond ASCII as a file marked UTF-8 holds them.)
      {"UTF-8", "\xEF\xBB\xBF" + sound + nameLine(290, shiftScramble("\x1e" "T\xC3\xBCr")) + "\r\n" +
                    nameLine(291, shiftScramble("T\xC3\xBCr &#65;")) + "\r\n" +
                    nameLine(292, shiftScramble(std::string(64, 'g') + "\xC3\xBC")) + "\r\n"},
  };
  // The loader looks for the flag in each line while it reads it: a flag
  // (or a look-alike in a value) that the end of a read block (262,144
  // bytes) cuts, or that lies just before or behind it.
  for (const std::string flagged : {"i=29,c=4,n=x,v=0", "i=29,c=4,n=x,rm=av=0"})
    for (int at = -3; at <= 2; ++at) {
      const size_t sign = flagged.size() - 2;  // the "=" behind the "v"
      const size_t pad = static_cast<size_t>(262144 + at) - head.size() - sign - 2 - 18;
      cases.push_back({flagged + " at " + std::to_string(at),
                       head + "i=30,c=4,n=pad,rm=" + std::string(pad, 'y') + "\r\n" + flagged + "\r\n" + body});
      ASSERT_EQ(cases.back().bytes.find(flagged) + sign, static_cast<size_t>(262144 + at));
    }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(file, c.bytes);
    hooks.answers.assign({mrNo, mrNo, mrNo});
    auto db = std::make_unique<TMiniDB>();
    ASSERT_TRUE(db->openDatabase(folder, "Data", "Test"));
    ASSERT_TRUE(db->lines);
    // The plain reading: the lines as the loader splits them (a CR, or CR LF,
    // ends a line; empty lines go), each line's fields by the comma rules.
    std::vector<std::string> lines;
    std::string line;
    const std::string bytes = c.bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? c.bytes.substr(3) : c.bytes;
    for (size_t k = 0; k < bytes.size(); ++k) {
      if (bytes[k] != '\r') {
        line += bytes[k];
        continue;
      }
      if (k + 1 < bytes.size() && bytes[k + 1] == '\n') ++k;
      if (!line.empty()) lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    std::vector<std::string> loaded;
    for (const auto &item : db->lines->items()) loaded.push_back(item.text);
    // ("LastID" is raised to the highest id.)
    ASSERT_EQ(loaded.size(), lines.size());
    lines[1] = "LastID=" + std::to_string(db->lastId);
    ASSERT_EQ(loaded, lines);
    struct Expected {
      int32_t line;
      uint8_t recordClass;
      bool active;
      std::string display;
    };
    std::map<int64_t, Expected> expected;
    int32_t records = 0;
    int64_t highestId = 0;
    for (size_t k = 2; k < lines.size(); ++k) {
      TQStringList fields;
      recordLineToFields(lines[k], &fields);
      std::string id, cls, v, n;
      fields.getValue(id, 'i');
      fields.getValue(cls, 'c');
      fields.getValue(v, 'v');
      fields.getValue(n, 'n');
      int64_t number = 0;
      if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
      // (Leading zeros count for nothing: an id is the number.)
      if (id.size() - std::min(id.find_first_not_of('0'), id.size() - 1) > 18) continue;
      number = std::stoll(id);
      if (number > 0) ++records;
      highestId = std::max(highestId, number);
      if (number <= 0 || number > 2147483647) continue;
      int64_t classNumber = -1;
      if (!cls.empty() && cls.size() <= 18 && cls.find_first_not_of("0123456789") == std::string::npos)
        classNumber = std::stoll(cls);
      const uint8_t recordClass = classNumber >= 0 && classNumber <= 255 ? uint8_t(classNumber) : 0;
      expected[number] = {int32_t(k), recordClass, v != "0", decodeStoredValue(n)};
    }
    ASSERT_GT(expected.size(), 15u);
    if (c.indexEntries > 0) EXPECT_EQ(db->indexEntries(), c.indexEntries);
    // The check of the lines counts the same records.
    EXPECT_EQ(db->lastCheck().records, records);
    EXPECT_EQ(db->lastCheck().highestId, highestId);
    EXPECT_EQ(db->lastCheck().unreadable, 0);
    for (int64_t id = 1; id <= std::max<int64_t>(db->lastId, 22); ++id) {
      SCOPED_TRACE(id);
      const auto it = expected.find(id);
      std::string display, description;
      db->getDisplayText(display, id);
      db->getCachedDescription(description, id, false);
      if (it == expected.end()) {
        EXPECT_EQ(db->lineOfId(id), -1);
        EXPECT_EQ(db->classOfId(id), 0);
        continue;
      }
      EXPECT_EQ(db->lineOfId(id), it->second.line);
      EXPECT_EQ(db->classOfId(id), it->second.recordClass);
      EXPECT_EQ(db->isActive(id), it->second.active);
      EXPECT_EQ(display, it->second.display);
      EXPECT_EQ(description, it->second.recordClass != 0 ? it->second.display : "");
    }
  }
}

// A display text is decoded from its line when it is first asked for.
// Asked at once after the opening or only at the end, each must be the text
// its line gave when the store read it, or the one a later write of the
// texts made: a line changed without its texts keeps the text it had.
TEST_F(MiniDBTest, DisplayTextsAreTheSameWhetherAskedEarlyOrLate) {
  const auto line = [](int64_t id, const std::vector<std::string> &more) {
    std::vector<std::string> fields = {"i=" + std::to_string(id), "c=4", "cd=1"};
    fields.insert(fields.end(), more.begin(), more.end());
    return fieldsToRecordLine(fields);
  };
  const auto named = [&](int64_t id, const std::u16string &name) {
    return line(id, {"n=" + codeStoredValue(name), "rm=1"});
  };
  const std::vector<std::u16string> names = {u"name 1", u"name 2", u"name 3", u"name 4", u"name 5",
                                             u"\"quoted\", with a comma", u"T\u00fcr &#38;"};
  std::string bytes = header;
  for (size_t k = 0; k < names.size(); ++k) bytes += named(int64_t(k + 1), names[k]) + "\r\n";
  bytes += line(8, {"rm=no name"}) + "\r\n";
  bytes += line(9, {"v=0", "rm=" + codeStoredValue(u"n="), "n=" + codeStoredValue(u"late")}) + "\r\n";
  bytes += named(10, u"old name") + "\r\n";
  const std::vector<std::string> expected = {"name 1", "name 2", "name 3", "name 4", "renamed",
                                             "\"quoted\", with a comma", "T\xC3\xBCr &#38;", "", "late", "new name"};
  std::vector<std::string> texts[2];
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "asked early" : "asked late");
    writeFileBytes(file, bytes);
    auto db = open();
    std::string text;
    if (early)
      for (size_t k = 0; k < expected.size(); ++k) db->getDisplayText(text, int64_t(k + 1));
    // Another name written without the texts, which a later write would make.
    std::string written = named(1, u"written");
    ASSERT_TRUE(db->writeRecordLineOutside(1, written, false, false));
    // A field appended without the texts.
    const std::string more = "n=" + codeStoredValue(u"second name");
    ASSERT_TRUE(db->appendToRecordLineOutside(2, &more, 1, false));
    // A name put in the edit record by hand, which the flush writes back.
    ASSERT_TRUE(db->selectRecordAsChanged(3));
    db->editRecord->setValueX("n", codeStoredValue(u"by hand"));
    db->unselectRecord();
    // Another field set: the line changes, its name does not.
    db->setValue(4, "rm", "changed");
    // The name set: the texts are made again.
    db->setValue(5, "n", "renamed");
    db->unselectRecord();
    // Lines whose name items stay as they were, byte for byte (one quoted
    // with doubled quotes, one behind a "v" item), each with another field
    // changed and one added before and after the name.
    for (const int64_t id : {6, 9}) {
      std::string same = db->lines->items()[size_t(db->lineOfId(id))].text;
      same.replace(same.find(",cd=1,"), 6, ",cd=2,rm=x,");
      same += ",v=1";
      ASSERT_TRUE(db->writeRecordLineSameNameOutside(id, same, false));
    }
    // A new line with its new name given: the old one is never asked for.
    std::string renamed = named(10, u"new name");
    ASSERT_TRUE(db->writeRecordLineWithNameOutside(10, renamed, false, codeStoredValue(u"new name")));
    for (size_t k = 0; k < expected.size(); ++k) {
      db->getDisplayText(text, int64_t(k + 1));
      EXPECT_EQ(text, expected[k]) << k + 1;
      texts[early].push_back(text);
      db->getCachedDescription(text, int64_t(k + 1), false);
      texts[early].push_back(text);
    }
  }
  EXPECT_EQ(texts[false], texts[true]);
}

TEST_F(MiniDBTest, RecordTextAndJournalLines) {
  auto db = open();
  const int64_t id = db->newNamedRecord(2, "Haus, \"A\"", "");
  std::string text;
  ASSERT_TRUE(db->getRecordText(id, true, text));
  EXPECT_NE(text.find("n=Haus, \"A\"\r\n"), std::string::npos);
  ASSERT_TRUE(db->getRecordText(id, false, text));
  EXPECT_EQ(text.substr(0, 8), "i=1\r\nc=2");

  // A journal line with "=&#30;" gets its marker back.
  const std::string coded = codeStoredValue(u"Tor\u00e9");
  ASSERT_EQ(coded[0], '\x1e');
  EXPECT_FALSE(db->setRecordFromLine(9, "i=9,c=3,\"n=&#30;" + coded.substr(1) + "\",v=0"));
  std::string name;
  db->getName(name, 9);
  EXPECT_EQ(name, "Tor\u00e9");
  EXPECT_FALSE(db->isActive(9));
  EXPECT_EQ(db->classOfId(9), 3);
  EXPECT_EQ(db->lastId, 9);
  std::string display;
  db->getDisplayText(display, 9);
  EXPECT_EQ(display, "Tor\u00e9");
}

// ---- opening, loading, bad input ----------------------------------------------------------------

TEST_F(MiniDBTest, MissingFileOpensAsNewDatabaseWithoutWriting) {
  auto db = open();
  EXPECT_TRUE(db->fileWasMissing);
  ASSERT_EQ(db->lines->Count(), 5);
  EXPECT_EQ(db->lines->Strings(0), "\x01");
  EXPECT_EQ(db->lines->Strings(3), "AppName=Test");
  EXPECT_EQ(db->reloadDB(), 0);
  db->saveDB();
  EXPECT_FALSE(fileExistsW(file));
  db->newNamedRecord(2, "B", "");
  db->flushCacheAndSaveDB();
  EXPECT_TRUE(fileExistsW(file));
  EXPECT_FALSE(db->fileWasMissing);
}

// What the loader saw of a file that a reload then found damaged belongs to
// lines that are dropped (the lines read before stay): it must not be taken
// for the lines of a later store, not even one the allocator puts at the
// same place. Here the header of a store whose file is a folder would else
// be indexed as the damaged file's records. (Whether the places meet depends
// on the allocator: each count of lists held in between is tried.)
TEST_F(MiniDBTest, WhatALoadOfADamagedFileSawIsNotTakenForLaterLines) {
  const std::string other = folder + "other/";
  std::filesystem::create_directories(other + "Data.qda");
  for (int held = 0; held < 4; ++held) {
    SCOPED_TRACE(held);
    writeFileBytes(file, header + "i=1,c=4,n=one\r\n");
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Test"));
    // Another writer leaves five lines: ids above the header's last id.
    writeFileBytes(file, "\x01\r\nLastID=1\r\ni=7,c=4\r\ni=8,c=5\r\ni=9,c=6\r\n");
    hooks.answers.assign({mrNo});
    EXPECT_EQ(db.reloadDB(), 4);
    db.closeDatabase();
    std::vector<std::unique_ptr<TQStringList>> lists;
    for (int k = 0; k < held; ++k) lists.push_back(std::make_unique<TQStringList>());
    hooks.answers.assign({mrNo});
    db.openDatabase(other, "Data", "Test");
    ASSERT_TRUE(db.lines);
    ASSERT_EQ(db.lines->Count(), 5);
    EXPECT_EQ(db.lastId, 0);
    for (const int64_t id : {7, 8, 9}) {
      EXPECT_EQ(db.lineOfId(id), -1) << id;
      EXPECT_EQ(db.classOfId(id), 0) << id;
    }
    db.closeDatabase();
    std::filesystem::remove(file);
  }
}

// A data folder that is not there is made, without a lock retry (each retry
// pauses and lets the interface run) and without the lock-failure message; one
// that cannot be made fails the opening with its own message.
TEST_F(MiniDBTest, MissingDataFolderIsMadeOrFailsWithoutLockRetries) {
  writeFileBytes(folder + "plain-file", "x");
  struct Case {
    std::string folder;
    bool opens;
  } cases[] = {
      {folder + "new/deeper/", true},
      {folder + "plain-file/sub/", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    hooks.entries.clear();
    hooks.processMessagesCalls = 0;
    const int32_t from = globalStatusList->count();
    auto db = std::make_unique<TMiniDB>();
    EXPECT_EQ(db->openDatabase(c.folder, "Data", "Test"), c.opens);
    EXPECT_EQ(hooks.processMessagesCalls, 0);
    EXPECT_FALSE(hooks.saw("Cannot write file"));
    EXPECT_FALSE(statusSaw(from, "TAccessProtection.Start()", ""));
    if (c.opens) {
      EXPECT_TRUE(std::filesystem::is_directory(c.folder));
      EXPECT_TRUE(db->fileWasMissing);
      EXPECT_TRUE(hooks.entries.empty());
    } else {
      EXPECT_FALSE(db->isOpen);
      EXPECT_TRUE(hooks.saw(getResultText(rCannotCreateFolder)));
      EXPECT_TRUE(statusSaw(from, "DB.reloadDB()", ""));
    }
  }
}

TEST_F(MiniDBTest, FileWithXAppendedIsOpened) {
  writeFileBytes(folder + "Data.qdaX", header + "i=1,c=2\r\n");
  auto db = open();
  EXPECT_EQ(db->extension, ".qdaX");
  EXPECT_EQ(db->classOfId(1), 2);
}

// Files that are odd but whole load with all their records (damaged ones are
// DamagedSnapshotTest's).
TEST_F(MiniDBTest, OddButWholeSnapshotFiles) {
  struct Case {
    const char *name;
    std::string bytes;
    int32_t lastId;
  } cases[] = {
      {"duplicate ids", header + "i=1,c=2,x=old\r\ni=1,c=3,x=new\r\n", 1},
      // A header that never counted: "LastID" is raised to the records.
      {"ids above LastID 0", header + "i=7,c=2\r\n", 7},
      {"id far beyond the line count", header + "i=1,c=2\r\ni=2000000000,c=2,n=x\r\n", 2000000000},
      {"LastID far too large", std::string("\x01\r\nLastID=2147483647\r\ni=2,c=2\r\n"), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeFileBytes(file, c.bytes);
    hooks.entries.clear();
    auto db = std::make_unique<TMiniDB>();
    ASSERT_TRUE(db->openDatabase(folder, "Data", "Test"));
    EXPECT_EQ(db->saveState, 0);
    EXPECT_FALSE(db->damaged);
    EXPECT_TRUE(hooks.texts("question").empty());
    EXPECT_EQ(db->lastId, c.lastId);
    // A change and a save: records are never dropped.
    const int64_t id = db->newNamedRecord(2, "new", "");
    db->flushCacheAndSaveDB();
    auto again = std::make_unique<TMiniDB>();
    ASSERT_TRUE(again->openDatabase(folder, "Data", "Test"));
    std::string name;
    again->getName(name, id);
    EXPECT_EQ(name, "new");
    EXPECT_EQ(again->lastId, id);
    const std::string saved = readFileBytes(file);
    if (std::string(c.name) == "duplicate ids") {
      EXPECT_NE(saved.find("x=old"), std::string::npos);
      TQStringList fields;
      again->copyFieldsTo(1, &fields);
      std::string raw;
      fields.getValue(raw, 'x');
      EXPECT_EQ(raw, "new");
    }
    if (std::string(c.name) == "id far beyond the line count") {
      EXPECT_NE(saved.find("i=2000000000,c=2,n=x\r\n"), std::string::npos);
      EXPECT_LT(again->indexEntries(), 2000u);
    }
    if (std::string(c.name) == "ids above LastID 0") {
      EXPECT_NE(saved.find("LastID=8\r\n"), std::string::npos);
    }
  }
}

// A record made outside the edit buffer begins as newRecord's does: its line
// "i=<id>,c=<class>" and the fields handed out, for ids and classes of every
// width the id writer knows (up to four digits, up to eight, beyond), and a
// line written back with a known name gives the texts the store reads from
// it; an id the store does not hold is refused.
TEST_F(MiniDBTest, NewRecordsOutsideBeginAsNewRecordsDo) {
  const struct Case {
    int64_t lastId;
    uint8_t recordClass;
  } cases[] = {{0, 1}, {8, 9}, {9, 10}, {98, 99}, {99, 100}, {9998, 255}, {9999, 4},
               {99999998, 4}, {99999999, 5}, {999999999, 4}, {2147483645, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lastId);
    std::string bytes = header;
    // (A record of the last id: a larger LastID than the records is not kept.)
    bytes.replace(bytes.find("LastID=0"), 8, "LastID=" + std::to_string(c.lastId));
    if (c.lastId > 0) bytes += "i=" + std::to_string(c.lastId) + ",c=4\r\n";
    writeFileBytes(file, bytes);
    auto db = open();
    ASSERT_EQ(db->lastId, c.lastId);
    const std::string idText = "i=" + std::to_string(c.lastId + 1), classText = "c=" + std::to_string(c.recordClass);
    std::array<std::string_view, 4> fields;
    const int64_t id = db->newRecordOutside(c.recordClass, fields);
    ASSERT_EQ(id, c.lastId + 1);
    EXPECT_EQ(fields[0], idText);
    EXPECT_EQ(fields[1], classText);
    EXPECT_EQ(db->lines->items()[size_t(db->lineOfId(id))].text, idText + "," + classText);
    EXPECT_EQ(fields[3], "cu=" + shiftScramble("0"));
    // The next one through the edit buffer holds the same first fields.
    const int64_t next = db->newRecord(c.recordClass);
    ASSERT_EQ(next, id + 1);
    TQStringList edited;
    db->copyFieldsTo(next, &edited);
    ASSERT_GE(edited.Count(), 3);
    EXPECT_EQ(edited.Strings(0), "i=" + std::to_string(next));
    EXPECT_EQ(edited.Strings(1), classText);
    EXPECT_EQ(edited.Strings(2), std::string(fields[2]));
    // Written back with its name known: the texts of the plain write-back,
    // and both told to a follower of the store's changes.
    const uint64_t since = db->recordChangeSequence();
    std::string line = idText + "," + classText + ",n=" + shiftScramble("Tor 1") + ",k=2";
    const std::string written = line;
    ASSERT_TRUE(db->writeRecordLineWithDisplayOutside(id, line, false, "Tor 1"));
    EXPECT_EQ(db->lines->items()[size_t(db->lineOfId(id))].text, written);
    std::string display, description;
    db->getDisplayText(display, id);
    db->getCachedDescription(description, id, false);
    std::string plainLine = written;
    ASSERT_TRUE(db->writeRecordLineOutside(next, plainLine, false, true));
    std::string plainDisplay, plainDescription;
    db->getDisplayText(plainDisplay, next);
    db->getCachedDescription(plainDescription, next, false);
    EXPECT_EQ(display, plainDisplay);
    EXPECT_EQ(description, plainDescription);
    std::vector<int64_t> changed;
    ASSERT_TRUE(db->changedRecordsSince(since, changed));
    EXPECT_EQ(changed, (std::vector<int64_t>{id, next}));
    std::string unknown = "i=7,c=4";
    EXPECT_FALSE(db->writeRecordLineWithDisplayOutside(id + 5, unknown, false, "x"));
    EXPECT_FALSE(db->writeRecordLineWithDisplayOutside(0, unknown, false, "x"));
    EXPECT_EQ(unknown, "i=7,c=4");
  }
}

TEST_F(MiniDBTest, ALargeStoreIsIndexedAsItsLinesSay) {
  // 120,000 ids take 5.8 MB of index and 4.8 MB of line entries: both ask
  // for huge pages before they are filled. Every id reads back as its line
  // says, also after a save and a second opening.
  constexpr int kIds = 120000;
  std::string bytes = "\x01\r\nLastID=" + std::to_string(kIds) + "\r\n";
  for (int id = 1; id <= kIds; ++id)
    bytes += "i=" + std::to_string(id) + ",c=" + (id % 3 ? "4" : "5") + ",n=" + shiftScramble("r" + std::to_string(id)) +
             (id % 7 ? "" : ",v=0") + "\r\n";
  writeFileBytes(file, bytes);
  for (int round = 0; round < 2; ++round) {
    auto db = open();
    ASSERT_EQ(db->lastId, kIds + round);
    std::string name;
    for (int id = 1; id <= kIds; ++id) {
      ASSERT_EQ(db->lineOfId(id), id + 1) << id;
      ASSERT_EQ(db->classOfId(id), id % 3 ? 4 : 5) << id;
      ASSERT_EQ(db->isActive(id), id % 7 != 0) << id;
      db->getName(name, id);
      ASSERT_EQ(name, "r" + std::to_string(id)) << id;
    }
    if (round == 0) {
      EXPECT_EQ(db->lineOfId(kIds + 1), -1);
      EXPECT_EQ(db->newNamedRecord(4, "late", ""), kIds + 1);
      db->flushCacheAndSaveDB();
    } else {
      EXPECT_EQ(db->findByName("late", 4, 0), kIds + 1);
    }
  }
}

// A few bytes with one id far beyond the line count: the index keeps an
// entry per line, not per id up to the largest, and answers as for any id.
TEST_F(MiniDBTest, IndexMemoryFollowsTheLinesNotTheLargestId) {
  const std::string name = shiftScramble("far");
  writeFileBytes(file, "\x01\r\nLastID=0\r\ni=4000001,c=5,n=" + name + "\r\ni=3,c=5,v=0\r\n");
  auto db = open();
  EXPECT_LT(db->indexEntries(), 2000u);
  EXPECT_EQ(db->lastId, 4000001);
  EXPECT_EQ(db->lineOfId(4000001), 2);
  EXPECT_EQ(db->classOfId(4000001), 5);
  EXPECT_EQ(db->lineOfId(4000000), -1);
  EXPECT_TRUE(db->isActive(4000001));
  EXPECT_FALSE(db->isActive(3));
  std::string v;
  db->getName(v, 4000001);
  EXPECT_EQ(v, "far");
  db->getDisplayText(v, 4000001);
  EXPECT_EQ(v, "far");
  TItemList ids;
  db->getIdsOfClass(5, &ids);
  ASSERT_EQ(ids.count(), 2);
  EXPECT_EQ(ids.get(0), 3);
  EXPECT_EQ(ids.get(1), 4000001);
  EXPECT_EQ(db->firstActiveIdOfClass(5), 4000001);
  EXPECT_EQ(db->findByName("FAR", 5, 0), 4000001);
  EXPECT_EQ(db->nextRecordId(3), 4000001);
  EXPECT_EQ(db->nextRecordId(4000001), 0);
  // New records follow the largest id and stay findable.
  const int64_t id = db->newNamedRecord(5, "next", "");
  EXPECT_EQ(id, 4000002);
  db->flushCacheAndSaveDB();
  EXPECT_LT(db->indexEntries(), 2000u);
  auto again = open();
  EXPECT_EQ(again->findByName("next", 5, 0), 4000002);
  EXPECT_EQ(again->countActiveOfClass(5), 2);
}

// ---- the edit cycle between two stores -----------------------------------------------------------

TEST_F(MiniDBTest, TwoStoresNeverLoseEachOthersChanges) {
  saveKeys(4);
  auto a = open();
  auto b = open();
  // Plain flushes of different records.
  a->setValue(1, "r", "from a");
  a->flushCacheAndSaveDB();
  b->setValue(2, "r", "from b");
  b->flushCacheAndSaveDB();
  // A change block without the lock: another store saves in between.
  a->beginUpdate();
  a->setValue(3, "r", "a in block");
  a->selectRecord(1);  // flushes record 3 into the lines, no save yet
  b->setValue(4, "r", "b meanwhile");
  b->flushCacheAndSaveDB();
  a->setValue(1, "r2", "a again");
  a->endUpdate();
  // New records through the edit cycle get different ids.
  int32_t token = 0;
  ASSERT_TRUE(a->lockDatabaseFile(nullptr, token));
  a->reloadDB();
  const int64_t na = a->newNamedRecord(5, "person a", "");
  a->flushCacheAndSaveDB();
  a->unlockDatabaseFile(token);
  ASSERT_TRUE(b->lockDatabaseFile(nullptr, token));
  b->reloadDB();
  const int64_t nb = b->newNamedRecord(5, "person b", "");
  b->flushCacheAndSaveDB();
  b->unlockDatabaseFile(token);
  EXPECT_NE(na, nb);

  auto c = open();
  std::string v;
  c->getValue(v, 1, "r");
  EXPECT_EQ(v, "from a");
  c->getValue(v, 1, "r2");
  EXPECT_EQ(v, "a again");
  c->getValue(v, 2, "r");
  EXPECT_EQ(v, "from b");
  c->getValue(v, 3, "r");
  EXPECT_EQ(v, "a in block");
  c->getValue(v, 4, "r");
  EXPECT_EQ(v, "b meanwhile");
  c->getName(v, na);
  EXPECT_EQ(v, "person a");
  c->getName(v, nb);
  EXPECT_EQ(v, "person b");
}

TEST_F(MiniDBTest, ReplacedFileWithSameSizeAndTimeIsNoticed) {
  auto db = open();
  db->newNamedRecord(2, "aaaa", "");
  db->newNamedRecord(2, "bbbb", "");
  db->flushCacheAndSaveDB();
  replaceNameKeepingSizeAndTime();
  EXPECT_EQ(db->reloadDB(), 1);
  std::string name;
  db->getName(name, 1);
  EXPECT_EQ(name, "cccc");
}

TEST_F(MiniDBTest, ReloadUnderTheLockTrustsTheFileOnlyWithinOneHold) {
  {
    auto db = open();
    db->newNamedRecord(2, "aaaa", "");
    db->newNamedRecord(2, "bbbb", "");
    db->flushCacheAndSaveDB();
  }
  auto a = open();
  auto b = open();
  int32_t token = 0;
  ASSERT_TRUE(a->lockDatabaseFile(nullptr, token));
  EXPECT_EQ(a->reloadDB(), 0);
  a->beginUpdate();
  a->setValue(1, "r", "from a");
  a->selectRecord(2);  // a flush: the file was looked at under the lock
  // Another store of this process shares the lock and may save within the
  // hold: its write must not go unnoticed.
  b->setValue(2, "r", "from b");
  b->flushCacheAndSaveDB();
  EXPECT_EQ(a->reloadDB(), 1);
  a->endUpdate();
  a->unlockDatabaseFile(token);

  // Between two holds another workstation saves a file of the same size and
  // time stamp: the next hold looks at the file again.
  ASSERT_TRUE(a->lockDatabaseFile(nullptr, token));
  EXPECT_EQ(a->reloadDB(), 0);
  a->unlockDatabaseFile(token);
  replaceNameKeepingSizeAndTime();
  ASSERT_TRUE(a->lockDatabaseFile(nullptr, token));
  EXPECT_EQ(a->reloadDB(), 1);
  a->unlockDatabaseFile(token);
  std::string v;
  a->getName(v, 1);
  EXPECT_EQ(v, "cccc");
  a->getValue(v, 1, "r");
  EXPECT_EQ(v, "from a");
  a->getValue(v, 2, "r");
  EXPECT_EQ(v, "from b");
}

TEST_F(MiniDBTest, SaveInsideChangeBlockWaitsForTheEnd) {
  auto db = open();
  db->newNamedRecord(2, "x", "");
  db->flushCacheAndSaveDB();
  const std::string before = readFileBytes(file);
  db->beginUpdate();
  db->setValue(1, "r", "1");
  db->flushCache();
  db->saveDB();
  EXPECT_EQ(readFileBytes(file), before);
  db->endUpdate();
  EXPECT_NE(readFileBytes(file), before);
  EXPECT_FALSE(db->modified);
}

TEST_F(MiniDBTest, VanishedFileRefusesSavingUntilItIsBack) {
  auto db = open();
  db->newNamedRecord(2, "first", "");
  db->flushCacheAndSaveDB();
  const std::string saved = readFileBytes(file);
  std::filesystem::rename(file, folder + "away.qda");
  const int32_t from = globalStatusList->count();
  db->setValue(1, "r", "kept");
  db->flushCacheAndSaveDB();
  EXPECT_TRUE(db->fileVanished);
  EXPECT_TRUE(db->modified);
  EXPECT_FALSE(fileExistsW(file));
  EXPECT_EQ(db->lines->Count(), 6);
  EXPECT_TRUE(statusSaw(from, "DB.reloadDB()", "vanished"));
  EXPECT_FALSE(hooks.texts("message").empty());
  std::filesystem::rename(folder + "away.qda", file);
  db->saveDB();
  EXPECT_FALSE(db->fileVanished);
  auto again = open();
  std::string v;
  again->getValue(v, 1, "r");
  EXPECT_EQ(v, "kept");
  again->getName(v, 1);
  EXPECT_EQ(v, "first");
}

TEST_F(MiniDBTest, VanishedFileIsNotReopenedAsNewDatabase) {
  auto db = open();
  db->newNamedRecord(2, "first", "");
  db->closeDatabase();
  std::filesystem::remove(file);
  EXPECT_FALSE(db->openDatabase(folder, "Data", "Test"));
  EXPECT_TRUE(db->fileVanished);
  EXPECT_FALSE(fileExistsW(file));
}

TEST_F(MiniDBTest, NewRecordsOutsideTheLockKeepBothLines) {
  auto a = open();
  auto b = open();
  a->beginUpdate();
  const int64_t ida = a->newNamedRecord(5, "from a", "");
  a->flushCache();
  const int64_t idb = b->newNamedRecord(5, "from b", "");
  b->flushCacheAndSaveDB();
  ASSERT_EQ(ida, idb);  // neither took the lock: both handed out the same id
  const int32_t from = globalStatusList->count();
  a->endUpdate();
  EXPECT_TRUE(statusSaw(from, "DB.reloadDB()", "both lines kept"));
  const std::string bytes = readFileBytes(file);
  EXPECT_NE(bytes.find(shiftScramble("from a").substr(0, 3)), std::string::npos);
  auto c = open();
  std::string v;
  c->getName(v, ida);
  EXPECT_EQ(v, "from a");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 7);
}

TEST_F(MiniDBTest, FlushBeyondAnOlderFileKeepsTheRecord) {
  auto db = open();
  db->newNamedRecord(2, "one", "");
  db->flushCacheAndSaveDB();
  const std::string older = readFileBytes(file);
  const int64_t id = db->newNamedRecord(2, "two", "");
  db->flushCacheAndSaveDB();
  db->selectRecord(id);
  // Another workstation puts the older file back.
  writeFileBytes(file, older + "\r\n");
  const int32_t from = globalStatusList->count();
  db->setValue(id, "r", "changed");
  db->flushCacheAndSaveDB();
  EXPECT_TRUE(statusSaw(from, "DB.flushCache()", "appended"));
  auto again = open();
  std::string v;
  again->getValue(v, id, "r");
  EXPECT_EQ(v, "changed");
  again->getName(v, 1);
  EXPECT_EQ(v, "one");
}

// Changes that wait for a save survive what happens before it: another
// workstation's save read in first, and closing inside a change block.
TEST_F(MiniDBTest, UnsavedOptionLinesAndChangeBlocksSurviveUntilSaved) {
  {
    auto db = open();
    db->newNamedRecord(2, "one", "");
    db->flushCacheAndSaveDB();
  }
  auto a = open();
  auto b = open();
  auto otherSaves = [&](const std::string &name) {
    b->newNamedRecord(2, name, "");
    b->flushCacheAndSaveDB();
  };
  // The save reads the other workstation's file first.
  otherSaves("from b");
  a->setHeaderValue("KeysystemNames", "Nord");
  EXPECT_FALSE(a->modified);
  // Inside a change block the line waits for the block's end.
  a->beginUpdate();
  a->setHeaderValue("FileTitle", "Title");
  a->setValue(1, "r", "in block");
  a->flushCache();
  otherSaves("b again");
  a->endUpdate();
  // Closing ends a block left open, and saves what it holds.
  a->beginUpdate();
  a->setValue(1, "r2", "at close");
  a->setHeaderValue("AppOptions", "x");
  a->closeDatabase();
  EXPECT_EQ(a->updateDepth, 0);

  auto c = open();
  std::string v;
  c->getHeaderValue(v, "KeysystemNames");
  EXPECT_EQ(v, "Nord");
  c->getHeaderValue(v, "FileTitle");
  EXPECT_EQ(v, "Title");
  c->getHeaderValue(v, "AppOptions");
  EXPECT_EQ(v, "x");
  c->getValue(v, 1, "r");
  EXPECT_EQ(v, "in block");
  c->getValue(v, 1, "r2");
  EXPECT_EQ(v, "at close");
  EXPECT_EQ(c->findByName("from b", 2, 0), 2);
  EXPECT_EQ(c->findByName("b again", 2, 0), 3);

  // A line its setter put back by hand (a change it could not save) is not
  // brought back by the next reload.
  c->beginUpdate();
  c->setHeaderValue("FileTitle", "not kept");
  c->lines->setValueX("FileTitle", "Title");
  otherSaves("b third");
  c->setValue(1, "r", "later");
  c->endUpdate();
  auto d = open();
  d->getHeaderValue(v, "FileTitle");
  EXPECT_EQ(v, "Title");
}

TEST_F(MiniDBTest, FailedSaveAtEveryStepLeavesWholeFileAndNoLock) {
  {
    auto db = open();
    db->newNamedRecord(2, "base", "");
    db->flushCacheAndSaveDB();
  }
  const std::string lockPath = folder + "Data.wpf";
  int rounds = 0;
  for (int n = 1; n < 200; ++n) {
    ++rounds;
    SCOPED_TRACE(n);
    auto db = open();
    const std::string before = readFileBytes(file);
    db->setValue(1, "r2", "step " + std::to_string(n));
    TFsFaultPlan plan;
    plan.failAt = n;
    TFsFaultPlan *previous = fsSetFaultPlan(&plan);
    db->flushCacheAndSaveDB();
    fsSetFaultPlan(previous);
    const std::string after = readFileBytes(file);
    EXPECT_FALSE(db->hasWriteLock());
    TFsLockFile probe;
    ASSERT_TRUE(probe.open(lockPath, nullptr));
    EXPECT_EQ(probe.tryLock(true, nullptr), fsLocked);
    probe.close();
    auto check = std::make_unique<TMiniDB>();
    ASSERT_TRUE(check->openDatabase(folder, "Data", "Test"));
    std::string v;
    check->getValue(v, 1, "r2");
    if (after == before) {
      EXPECT_NE(v, "step " + std::to_string(n));
    } else {
      EXPECT_EQ(v, "step " + std::to_string(n));
    }
    check.reset();
    db.reset();
    // The store that failed keeps the change and saves it next time.
    if (plan.hits == 0) break;
  }
  EXPECT_GT(rounds, 5);
  EXPECT_LT(rounds, 200);
  EXPECT_EQ(std::filesystem::exists(folder + "Data.qda.bak"), true);
  for (const auto &entry : std::filesystem::directory_iterator(tempDir))
    EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();
}

// ---- queries and changes ---------------------------------------------------------------------------

TEST_F(MiniDBTest, ReadingAnotherRecordWritesTheChangedOne) {
  auto db = open();
  const int64_t a = db->newNamedRecord(2, "a", "");
  const int64_t b = db->newNamedRecord(2, "b", "");
  db->flushCacheAndSaveDB();
  db->setValue(a, "r", "x");
  EXPECT_TRUE(db->editDirty);
  std::string v;
  db->getName(v, b);
  EXPECT_FALSE(db->modified);  // flushed and saved (autoSave)
  EXPECT_NE(readFileBytes(file).find(shiftScramble("x")), std::string::npos);
  db->getValue(v, a, "r");
  db->setValue(a, "r", "x");
  EXPECT_FALSE(db->editDirty);
}

// Each selected record's line fills the edit record in place: nothing of the
// record selected before may show through, whatever their sizes. Values are
// coded alike whether their text takes the short way (printable ASCII) or not.
TEST_F(MiniDBTest, SelectingRecordsInTurnGivesEachItsOwnFields) {
  auto db = open();
  const int64_t wide = db->newNamedRecord(4, "wide", "");
  for (int i = 0; i < 12; ++i) db->setValue(wide, "f" + std::to_string(i), "value " + std::to_string(i));
  const int64_t quoted = db->newNamedRecord(4, "a \"quoted\", name", "");
  const int64_t bare = db->newRecord(4);
  db->flushCacheAndSaveDB();
  TQStringList fields;
  std::string line, v;
  for (int round = 0; round < 2; ++round) {
    for (const int64_t id : {wide, quoted, bare, wide, bare}) {
      ASSERT_TRUE(db->copyFieldsTo(id, &fields));
      db->getRecordLine(id, line);
      EXPECT_EQ(fieldsToRecordLine(&fields), line) << id;
    }
    db->getValue(v, quoted, "f3");
    EXPECT_EQ(v, "");
    db->getValue(v, wide, "f11");
    EXPECT_EQ(v, "value 11");
    db->getName(v, quoted);
    EXPECT_EQ(v, "a \"quoted\", name");
    db->setValue(bare, "f1", "x");
  }
  db->setValue(quoted, "N", "Neu");
  db->getDisplayText(v, quoted);
  EXPECT_EQ(v, "Neu");

  const std::string texts[] = {"plain 12:00", "a&b", "tab\there", "del\x7f", "T\xc3\xbcr", "raw\xe4", "",
                               "~ !\"#$%'()*+,-./:;<=>?@[\\]^_`{|}"};
  for (const std::string &text : texts) {
    db->setValue(bare, "t", text);
    std::string stored;
    db->peekPlain(stored, bare, "t");
    EXPECT_EQ(stored, codeStoredValue(utf8ToUtf16(toValidUtf8(text)))) << text;
    db->getValue(v, bare, "t");
    EXPECT_EQ(v, toValidUtf8(text));
  }
}

// Reading fields straight from a record's line gives what selecting the
// record and asking each field gives: quoted and doubled quotes, keys in
// other case, a field twice, empty values, missing keys, and more keys at
// once than fit the look-up's fixed marks.
TEST_F(MiniDBTest, PeekedFieldsEqualTheSelectedRecordsFields) {
  auto db = open();
  std::string wide = "i=3,c=4";
  std::vector<std::string> manyKeys;
  for (int i = 0; i < 300; ++i) {
    manyKeys.push_back("f" + std::to_string(i));
    if (i % 7 != 3) wide += ",f" + std::to_string(i) + "=" + (i % 5 == 0 ? "" : "v" + std::to_string(i));
  }
  wide += ",f5=later";
  const std::vector<std::pair<int64_t, std::string>> records = {
      {1, "i=1,c=4,n=Tür 7,N=second,r=\"a, \"\"quoted\"\" one\",e=,x=1=2"},
      {2, "i=2,c=3,\"n=say \"\"hi\"\"\",l2=5;6;7,R=upper,nn=long name"},
      {3, wide},
      {4, "i=4,c=4 , n=a\tb,\"k=x,y\" ,  m=q\"r,l4=1;2;3,,Ks=7,ks=8,w=a_value_longer_than_two_words_0123456789,"
          "LongFieldName=9,longfieldnamx=8,z=\xc3\xa4\xc3\xb6\x7f,v=,\"t=open"},
  };
  for (const auto &[id, line] : records) db->setRecordFromLine(id, line);
  db->unselectRecord();
  const std::vector<std::vector<std::string>> keySets = {
      {"n"}, {"N", "r", "e"}, {"x", "", "l2", "nn", "R"}, {"missing", "n", "c", "i"}, manyKeys,
      {"k", "m", "ks", "l4", "w", "z", "v", "t", "b"}, {"KS", "W", "longfieldname", "longfieldnamy", "LONGFIELDNAMX", "longfiel"},
  };
  for (const auto &[id, line] : records) {
    for (const auto &keys : keySets) {
      std::vector<std::string> peeked(keys.size(), "stale");
      db->unselectRecord();
      db->peekPlainFields(id, keys.data(), peeked.data(), keys.size());
      TQStringList fields;
      ASSERT_TRUE(db->copyFieldsTo(id, &fields));
      for (size_t k = 0; k < keys.size(); ++k) {
        std::string selected;
        if (!keys[k].empty()) fields.getValue(selected, keys[k]);
        EXPECT_EQ(peeked[k], selected) << id << " " << keys[k];
      }
      // The current record answers from its fields, the same.
      std::vector<std::string> current(keys.size(), "stale");
      db->peekPlainFields(id, keys.data(), current.data(), keys.size());
      EXPECT_EQ(current, peeked) << id;
      // Views into the line show the same values; only a value that must
      // be copied (doubled quotes) or more than 64 keys are refused.
      std::vector<std::string_view> viewKeys(keys.begin(), keys.end()), views(keys.size());
      db->unselectRecord();
      const bool copied = keys.size() > 64 || std::any_of(peeked.begin(), peeked.end(), [](const std::string &v) {
                            return v.find('"') != std::string::npos;
                          });
      ASSERT_EQ(db->peekPlainFieldViews(id, viewKeys.data(), views.data(), keys.size()), !copied) << id;
      if (!copied) {
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), peeked) << id;
      }
    }
  }
  std::string value;
  db->unselectRecord();
  db->peekPlain(value, 2, "n");
  EXPECT_EQ(value, "say \"hi\"");
  db->peekPlain(value, 3, "f5");
  EXPECT_EQ(value, "");
  db->peekPlain(value, 3, "f299");
  EXPECT_EQ(value, "v299");
  // The current record with a change not yet written back is not viewed.
  db->setValue(1, "e", "new");
  std::string_view viewed;
  const std::string_view key = "n";
  EXPECT_FALSE(db->peekPlainFieldViews(1, &key, &viewed, 1));
  db->unselectRecord();
  EXPECT_TRUE(db->peekPlainFieldViews(1, &key, &viewed, 1));
  db->peekPlain(value, 1, "n");
  EXPECT_EQ(viewed, value);
}

// A record changed and not yet written back when another workstation's save
// is taken in: the reload leaves its line without the changes, which stand
// in the edit buffer alone. Peeking readers see what getValue sees.
TEST_F(MiniDBTest, PeekedFieldsOfARecordBeingEditedSurviveAReload) {
  saveKeys(4);
  auto a = open();
  auto b = open();
  a->setValue(2, "r", "unsaved in a");
  ASSERT_TRUE(a->editDirty);
  b->reloadDB();
  b->setValue(3, "r", "from b");
  b->flushCacheAndSaveDB();
  a->reloadDB();
  ASSERT_TRUE(a->editDirty);
  std::string value;
  a->getValue(value, 2, "r");
  ASSERT_EQ(value, "unsaved in a");
  for (const int64_t id : {int64_t(2), int64_t(3)}) {
    TQStringList fields;
    ASSERT_TRUE(a->copyFieldsTo(id, &fields));
    std::string stored, peeked;
    fields.getValue(stored, "r");
    a->peekPlain(peeked, id, "r");
    EXPECT_EQ(peeked, stored) << id;
    const std::string_view key = "r";
    std::string_view viewed;
    if (a->peekPlainFieldViews(id, &key, &viewed, 1)) EXPECT_EQ(viewed, stored) << id;
    const TMiniDB::TPeekKeys ready(&key, 1);
    if (a->peekPlainFieldViews(id, ready, &viewed)) EXPECT_EQ(viewed, stored) << id;
  }
  a->getValue(value, 3, "r");
  EXPECT_EQ(value, "from b");
}

// Lines as another program or an old version may have left them (blanks
// around commas, unclosed and doubled quotes, keys of eight and nine letters
// in either case, non-ASCII keys, quoted values longer than a look at
// sixteen bytes, commas in a row and right before a quote): the views give
// what the copying reader gives, or refuse.
TEST_F(MiniDBTest, ViewedFieldsEqualPeekedFieldsOnOddLines) {
  std::mt19937 rng(13);
  const std::vector<std::string> pieces = {"a", "A", "b", "=", ",", "\"", " ", "\t", "1", "k", "K",
                                           "\xc3\xa4", ";", "l", "L", "2", "\"\"", ", ", " ,", ",,", ",\"",
                                           "0123456789abcdefghij"};
  const std::vector<std::string> keyPool = {"a",         "A",         "ab",       "AB", "k",        "kk",
                                            "l2",        "L2",        "b1",       "abcdefghi", "ABCDEFGHI",
                                            "abcdefgh",  "1",         "\xc3\xa4", "Ka", "kaKAkaKAk"};
  std::string text = "\x01\r\nLastID=0\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n";
  const int records = 5000;
  for (int n = 1; n <= records; ++n) {
    text += "i=" + std::to_string(n) + ",c=4,";
    const int length = int(rng() % 40);
    for (int i = 0; i < length; ++i) {
      if (rng() % 5 == 0) text += keyPool[rng() % keyPool.size()] + "=";
      text += pieces[rng() % pieces.size()];
    }
    text += "\r\n";
  }
  writeFileBytes(file, text);
  auto db = open();
  int viewed = 0, refused = 0;
  for (int n = 1; n <= records; ++n) {
    std::vector<std::string> keys;
    const size_t count = 1 + rng() % 6;
    for (size_t k = 0; k < count; ++k) keys.push_back(keyPool[rng() % keyPool.size()]);
    std::vector<std::string> peeked(count);
    db->unselectRecord();
    db->peekPlainFields(n, keys.data(), peeked.data(), count);
    std::vector<std::string_view> viewKeys(keys.begin(), keys.end()), views(count), readyViews(count);
    // Keys made ready once give the same answers.
    const TMiniDB::TPeekKeys ready(viewKeys.data(), count);
    const bool readyViewed = db->peekPlainFieldViews(n, ready, readyViews.data());
    if (!db->peekPlainFieldViews(n, viewKeys.data(), views.data(), count)) {
      EXPECT_FALSE(readyViewed);
      ++refused;
      continue;
    }
    ASSERT_TRUE(readyViewed);
    ASSERT_EQ(readyViews, views);
    ++viewed;
    for (size_t k = 0; k < count; ++k)
      ASSERT_EQ(std::string(views[k]), peeked[k]) << db->lines->Strings(db->lineOfId(n)) << " key " << keys[k];
  }
  EXPECT_GT(viewed, records / 2);
  EXPECT_GT(refused, 0);  // doubled quotes in a wanted value
}

// Records left recently keep their fields for the next selection; what the
// store answers for any record stays what its line says, however the line
// changed meanwhile: written back, replaced from a journal line, or taken
// in from another workstation's save.
TEST_F(MiniDBTest, KeptFieldsOfLeftRecordsFollowTheirLines) {
  auto db = open();
  for (const char *name : {"Key A", "Key B", "Door", "Person"}) db->newNamedRecord(4, name, "");
  db->flushCacheAndSaveDB();
  std::string v;
  const std::vector<std::pair<const char *, std::function<void()>>> steps = {
      {"values", [&] { db->setValue(1, "n", "Key A2"); db->setValue(2, "r", "x"); db->setValue(1, "cnt", "2"); }},
      {"links", [&] { db->link(1, 3, 4, 3); db->link(2, 3, 4, 3); db->link(4, 1, 5, 4); }},
      {"reads", [&] { db->getValue(v, 1, "n"); db->getValue(v, 2, "r"); db->getValue(v, 3, "l4"); }},
      {"journal line", [&] { db->setRecordFromLine(2, "i=2,c=4,n=Neu,l3=3"); }},
      {"other workstation", [&] {
         auto other = open();
         other->setValue(3, "n", "Door 2");
         other->addLinkedId(3, 4, 5);
         other->flushCacheAndSaveDB();
         db->reloadDB();
       }},
      {"unlink", [&] { db->unlink(1, 3, 4, 3); db->getValue(v, 3, "n"); }},
      {"remove all", [&] { db->removeAllLinks(4, false); db->getValue(v, 1, "l5"); }},
      {"deactivate", [&] { db->deactivateRecord(2); db->setValue(1, "n", "Key A3"); }},
  };
  for (const auto &[what, step] : steps) {
    step();
    db->unselectRecord();
    // Selected in turn (each selection leaves the one before), twice.
    for (int round = 0; round < 2; ++round) {
      for (int64_t id = 1; id <= 4; ++id) {
        TQStringList fields;
        ASSERT_TRUE(db->copyFieldsTo(id, &fields));
        std::string line;
        db->getRecordLine(id, line);
        EXPECT_EQ(fieldsToRecordLine(&fields), line) << what << " " << id;
      }
    }
  }
  db->flushCacheAndSaveDB();
  auto again = open();
  for (int64_t id = 1; id <= 4; ++id) {
    std::string kept, read;
    db->getRecordLine(id, kept);
    again->getRecordLine(id, read);
    EXPECT_EQ(kept, read) << id;
  }
  again->getName(v, 3);
  EXPECT_EQ(v, "Door 2");
  EXPECT_EQ(again->getOnlyLinkedId(3, 5), 4);
  EXPECT_EQ(again->getOnlyLinkedId(1, 3), 0);
}

// A value setter changes the record's fields as the field list's own
// setter does with the coded value: the field found without case, an equal
// value no change, an empty value for a missing field no field.
TEST_F(MiniDBTest, SettingAValueChangesFieldsAsTheListsSetterDoes) {
  auto db = open();
  const int64_t id = db->newNamedRecord(4, "Key", "");
  db->setValue(id, "Tel", "030 1");
  db->flushCacheAndSaveDB();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"n", "Key 2"}, {"N", "Key 3"}, {"N", "Key 3"}, {"tel", ""}, {"r", ""}, {"r", "Raum, \"1\""},
      {"R", "Raum, \"1\""}, {"TEL", "040"}, {"x\xc3\xa4", "wide"}, {"X\xc3\x84", "Wide"}, {"cnt", "raw\xe4"},
  };
  for (const auto &[key, value] : cases) {
    TQStringList expected;
    ASSERT_TRUE(db->copyFieldsTo(id, &expected));
    const bool changes = expected.setValueX(key, codeStoredValue(utf8ToUtf16(toValidUtf8(value))));
    db->setValue(id, key, value);
    EXPECT_EQ(db->editDirty, changes) << key << "=" << value;
    TQStringList fields;
    ASSERT_TRUE(db->copyFieldsTo(id, &fields));
    EXPECT_EQ(fieldsToRecordLine(&fields), fieldsToRecordLine(&expected)) << key << "=" << value;
    db->flushCacheAndSaveDB();
    std::string line;
    db->getRecordLine(id, line);
    EXPECT_EQ(line, fieldsToRecordLine(&expected)) << key << "=" << value;
  }
}

TEST_F(MiniDBTest, DeletingKeepsIdsAndTombstones) {
  env.localNow = encodeDateTime(2026, 5, 14, 10, 30, 0, 0);
  currentUserId = 3;
  auto db = open();
  const int64_t a = db->newNamedRecord(4, "a", "");
  const int64_t b = db->newNamedRecord(4, "b", "");
  const int64_t c = db->newNamedRecord(4, "c", "");
  db->flushCacheAndSaveDB();
  ASSERT_TRUE(db->deleteRecord(a));
  std::string line;
  db->getRecordLine(a, line);
  EXPECT_EQ(line, "i=1,c=99,v=0,co=4,utc=" + doubleToBase32Str(sysNowUTC()) + ",ui=3");
  EXPECT_EQ(db->classOfId(a), 99);
  ASSERT_TRUE(db->deactivateRecord(b));
  EXPECT_FALSE(db->isActive(b));
  // Tombstones are not deleted again; the deactivated record is.
  env.localNow += 1;
  EXPECT_EQ(db->deleteInactiveRecords(true), 1);
  db->getRecordLine(a, line);
  EXPECT_NE(line.find("co=4,"), std::string::npos);
  EXPECT_EQ(db->classOfId(b), 99);
  const int64_t d = db->newRecord(4);
  EXPECT_EQ(d, c + 1);
}

TEST_F(MiniDBTest, SearchesAndCopies) {
  auto db = open();
  const int64_t a = db->newNamedRecord(4, " Key One", "");
  const int64_t b = db->newNamedRecord(5, "Person", "");
  db->setValue(a, "total", "5");
  db->setValue(a, "cnt", "3");
  db->setValue(a, "bc", "123");
  db->setValue(a, "extID", "E1");
  db->setValue(b, "extID", "e1");
  db->flushCacheAndSaveDB();
  EXPECT_EQ(db->findByName("key one", 4, 0), 0);  // the stored name is not trimmed
  EXPECT_EQ(db->findByName("  person ", 5, 0), b);
  EXPECT_EQ(db->findByValue(0, "extID", "E1", true), a);
  EXPECT_EQ(db->findByValue(5, "extID", "E1", false), b);
  std::string guid;
  db->ensureGUID(guid, b, "");
  EXPECT_EQ(guid.substr(0, 5), "0002.");
  EXPECT_EQ(guid.size(), 21u);
  EXPECT_EQ(db->findByGUID(guid, 4), b);
  std::string dup;
  db->reportDuplicateExtIDs(dup);
  EXPECT_EQ(dup, "Ext.ID. e1 :   Person  <=>   Key One\r");

  const int64_t copy = db->copyRecord(a, true, false);
  ASSERT_NE(copy, 0);
  std::string v;
  db->getValue(v, copy, "cnt");
  EXPECT_EQ(v, "5");
  db->getValue(v, copy, "bc");
  EXPECT_EQ(v, "");
  db->getName(v, copy);
  EXPECT_EQ(v.substr(0, 9), " Key One ");
  EXPECT_EQ(v.back(), '*');
  // The copy has its own creation time and user, once each.
  TQStringList fields;
  db->copyFieldsTo(copy, &fields);
  for (const char *key : {"cd=", "cu="}) {
    int seen = 0;
    for (int32_t i = 0; i < fields.Count(); ++i) seen += fields.Strings(i).rfind(key, 0) == 0 ? 1 : 0;
    EXPECT_EQ(seen, 1) << key;
  }

  TItemList list;
  for (int i = 0; i < 5; ++i) list.add(db->newNamedRecord(2, "n" + std::to_string(i), ""));
  db->displayTextsOfList(v, &list, 2);
  EXPECT_EQ(v, "\rn0\rn1\rn2\r...");
}

TEST_F(MiniDBTest, SettingsAndIniValues) {
  auto db = open();
  EXPECT_EQ(db->getSettingsRecordId(false), 0);
  EXPECT_TRUE(db->setSetting("FormSeqNo", "12"));
  const int64_t s = db->getSettingsRecordId(false);
  ASSERT_NE(s, 0);
  EXPECT_EQ(db->classOfId(s), 12);
  EXPECT_TRUE(db->setIniValueLocked(0, "ViewSort", "4=1"));
  std::string v;
  db->getIniValue(v, 0, "ViewSort");
  EXPECT_EQ(v, "4=1");
  currentUserId = db->newNamedRecord(1, "user", "");
  db->getUserIniValue(v, "ViewSort");
  EXPECT_EQ(v, "4=1");
  db->setIniValue(currentUserId, "ViewSort", "5=1");
  db->getUserIniValue(v, "ViewSort");
  EXPECT_EQ(v, "5=1");
  db->setDirectSaveMethod(true);
  EXPECT_TRUE(db->getDirectSaveMethod());
}

// ---- links -------------------------------------------------------------------------------------------

TEST_F(MiniDBTest, LinkLists) {
  auto db = open();
  const int64_t door = db->newNamedRecord(3, "door", "");
  const int64_t group = db->newNamedRecord(7, "group", "");
  db->flushCacheAndSaveDB();
  db->addLinkedId(door, door, 7);
  EXPECT_FALSE(db->hasLinks(door, 7));
  ASSERT_TRUE(db->createRecordWithId(112, 7));
  ASSERT_TRUE(db->createRecordWithId(12, 7));
  db->addLinkedId(door, 112, 7);
  db->addLinkedId(door, 5, 7);
  db->flushCache();
  db->addLinkedId(door, 5, 7);
  EXPECT_FALSE(db->editDirty);
  EXPECT_FALSE(db->isLinked(door, 7, 12));
  db->addLinkedId(door, 12, 7);
  std::string text;
  getLinkListText(text, db.get(), door, 7);
  EXPECT_EQ(text, "112;5;12");
  EXPECT_EQ(db->countLinks(door, 7), 3);
  EXPECT_EQ(db->getFirstLinkedId(door, 7), 112);

  // Many ids at once: the ones already there, the record itself, 0 and
  // repeats are left out; the rest keep their order.
  db->addLinkedIds(door, {12, 7, door, 0, 7, 112, 9}, 7);
  getLinkListText(text, db.get(), door, 7);
  EXPECT_EQ(text, "112;5;12;7;9");
  db->flushCache();
  db->addLinkedIds(door, {5, 9}, 7);
  EXPECT_FALSE(db->editDirty);

  db->link(group, door, 7, 3);
  EXPECT_TRUE(db->isLinked(group, 3, door));
  EXPECT_TRUE(db->isLinked(door, 7, group));
  db->setLinkValue(door, group, "k", "v, 1");
  db->getLinkValue(text, door, group, "k");
  EXPECT_EQ(text, "v, 1");
  db->unlink(group, door, 7, 3);
  EXPECT_FALSE(db->hasLinks(group, 3));
  TQStringList fields;
  db->copyFieldsTo(group, &fields);
  EXPECT_NE(fields.IndexOf("l3="), -1);
  EXPECT_FALSE(db->hasValue(door, "o" + std::to_string(group)));

  db->setValue(group, "x", "1");
  db->deleteValue(group, "x");
  db->setRecordFromLine(50, "i=50,c=4,l7=9;");
  EXPECT_EQ(db->getOnlyLinkedId(50, 7), 9);
  db->setRecordFromLine(51, "i=51,c=4,l7=9;4");
  EXPECT_EQ(db->getOnlyLinkedId(51, 7), 0);
  db->setRecordFromLine(52, "i=52,c=4,l7=4;9;4");
  db->setRecordFromLine(53, "i=53,c=4,l7=9;4;4");
  EXPECT_TRUE(db->haveSameLinks(52, 53, 7));
}

namespace {

// Descriptions that show links: a door names its first building, a building
// counts its doors.
TMiniDB *describedStore = nullptr;

void doorWithBuilding(std::string &out, int64_t id, TQStringList *fields, uint8_t) {
  describedStore->getDisplayText(out, id);
  std::string buildings;
  fields->getValue(buildings, "l2");
  if (buildings.empty()) return;
  std::string building;
  describedStore->getDisplayText(building, std::stoll(buildings.substr(0, buildings.find(';'))));
  out += " / " + building;
}

void buildingWithDoorCount(std::string &out, int64_t id, TQStringList *fields, uint8_t) {
  describedStore->getDisplayText(out, id);
  std::string doors;
  fields->getValue(doors, "l3");
  out += " (" + std::to_string(doors.empty() ? 0 : std::count(doors.begin(), doors.end(), ';') + 1) + ")";
}

}  // namespace

// New records made in the room made for them, beyond it, after a record far
// beyond the others and after one made with an id of its own: each id's
// line, class and place in the walk over the records are those of its line.
TEST_F(MiniDBTest, NewRecordsAreIndexedAsTheirLinesSayWhereverTheirSlotsLie) {
  for (const bool farRecord : {false, true}) {
    // (A sound file's "LastID" covers its far record too.)
    std::string bytes = std::string("\x01\r\nLastID=") + (farRecord ? "900000" : "3") +
                        "\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\ni=1,c=2\r\ni=3,c=7\r\n";
    if (farRecord) bytes += "i=900000,c=5\r\n";
    writeFileBytes(file, bytes);
    auto db = open();
    std::vector<int64_t> made = {1, 3};
    if (farRecord) made.push_back(900000);
    std::array<std::string_view, 4> fields;
    db->reserveForNewRecords(300);
    for (int i = 0; i < 700; ++i) {
      if (i == 400) {
        const int64_t own = db->lastId + 2;
        ASSERT_TRUE(db->createRecordWithId(own, 4));
        made.push_back(own);
      }
      const int64_t id = i % 2 ? db->newRecord(uint8_t(3 + i % 5)) : db->newRecordOutside(uint8_t(3 + i % 5), fields);
      ASSERT_NE(id, 0);
      made.push_back(id);
    }
    db->flushCache();
    std::sort(made.begin(), made.end());
    std::vector<int64_t> walked;
    for (int64_t id = db->nextRecordId(0); id != 0; id = db->nextRecordId(id)) walked.push_back(id);
    EXPECT_EQ(walked, made) << farRecord;
    for (int64_t id = 0; id <= db->lastId + 3; ++id) {
      const bool has = std::binary_search(made.begin(), made.end(), id);
      const int32_t line = db->lineOfId(id);
      ASSERT_EQ(line >= 0, has) << id;
      if (!has) {
        EXPECT_EQ(db->classOfId(id), 0) << id;
        continue;
      }
      const std::string text = db->lines->Strings(line);
      EXPECT_EQ(text.substr(0, text.find(',', text.find(',') + 1)),
                "i=" + std::to_string(id) + ",c=" + std::to_string(db->classOfId(id)))
          << id;
    }
  }
}

// Rebuilding every cached description gives each record the one that
// refreshing its own gives: classes with and without a description routine,
// records far beyond the others, a tombstone and the record being edited.
TEST_F(MiniDBTest, RebuiltDescriptionsAreEachRecordsOwn) {
  auto db = open();
  describedStore = db.get();
  db->setDescriptionFunction(3, doorWithBuilding);
  db->setDescriptionFunction(2, buildingWithDoorCount);
  const int64_t north = db->newNamedRecord(2, "Nord", "");
  const int64_t d1 = db->newNamedRecord(3, "T1", "");
  const int64_t d2 = db->newNamedRecord(3, "T2", "");
  const int64_t group = db->newNamedRecord(7, "G1", "x");
  const int64_t gone = db->newNamedRecord(7, "G2", "");
  ASSERT_TRUE(db->createRecordWithId(5000, 3));
  ASSERT_TRUE(db->createRecordWithId(6000, 7));
  db->setValue(5000, "n", "T9");
  db->setValue(6000, "n", "G9");
  db->link(d1, north, 3, 2);
  db->link(5000, north, 3, 2);
  db->deleteRecord(gone);
  db->flushCacheAndSaveDB();
  // The building renamed: the doors' cached texts still name it as before.
  db->setValue(north, "n", "Nord-Ost");
  db->setValue(d2, "n", "T2a");  // left in the edit buffer
  std::vector<std::string> rebuilt, refreshed;
  db->rebuildDescriptionCache();
  const std::vector<int64_t> ids = {0, north, d1, d2, group, gone, 4999, 5000, 6000, 6001};
  for (const int64_t id : ids) db->getCachedDescription(rebuilt.emplace_back(), id, false);
  EXPECT_EQ(rebuilt[2], "T1 / Nord-Ost");
  EXPECT_EQ(rebuilt[7], "T9 / Nord-Ost");
  for (const int64_t id : ids) db->refreshCachedDescription(id);
  for (const int64_t id : ids) db->getCachedDescription(refreshed.emplace_back(), id, false);
  EXPECT_EQ(rebuilt, refreshed);
  describedStore = nullptr;
}

// A reload takes in what another workstation saved: the record this store
// read last, whose unchanged fields it still holds, is described by its new
// line as every other record is, and as a fresh load describes it.
TEST_F(MiniDBTest, AReloadDescribesTheRecordReadLastByItsNewLine) {
  int64_t north = 0, door = 0;
  {
    auto db = open();
    north = db->newNamedRecord(2, "Nord", "");
    door = db->newNamedRecord(3, "T1", "");
    db->flushCacheAndSaveDB();
  }
  auto a = open();
  describedStore = a.get();
  a->setDescriptionFunction(3, doorWithBuilding);
  a->setDescriptionFunction(2, buildingWithDoorCount);
  a->rebuildDescriptionCache();
  ASSERT_TRUE(a->selectRecord(north));
  ASSERT_FALSE(a->editDirty);
  {
    auto b = open();
    b->link(door, north, 3, 2);
    b->flushCacheAndSaveDB();
  }
  EXPECT_EQ(a->reloadDB(), 1);
  ASSERT_EQ(a->currentId, north);
  std::string cached;
  a->getCachedDescription(cached, north, false);
  EXPECT_EQ(cached, "Nord (1)");
  a->getCachedDescription(cached, door, false);
  EXPECT_EQ(cached, "T1 / Nord");
  describedStore = nullptr;
}

TEST_F(MiniDBTest, LinkChangesRefreshTheCachedDescriptions) {
  auto db = open();
  describedStore = db.get();
  db->setDescriptionFunction(3, doorWithBuilding);
  db->setDescriptionFunction(2, buildingWithDoorCount);
  const int64_t north = db->newNamedRecord(2, "Nord", "");
  const int64_t south = db->newNamedRecord(2, "S\u00fcd", "");
  const int64_t d1 = db->newNamedRecord(3, "T1", "");
  const int64_t d2 = db->newNamedRecord(3, "T2", "");
  const int64_t d3 = db->newNamedRecord(3, "T3", "");
  db->flushCacheAndSaveDB();
  int32_t token = 0;
  ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
  std::string refusal;
  TItemList doors;
  doors.add(d2);
  doors.add(d3);
  struct Step {
    const char *what;
    std::function<void()> change;
    std::vector<std::pair<int64_t, std::string>> expected;
  } steps[] = {
      {"link", [&] { db->link(d1, north, 3, 2); }, {{d1, "T1 / Nord"}, {north, "Nord (1)"}, {south, "S\u00fcd (0)"}}},
      {"unlink", [&] { db->unlink(d1, north, 3, 2); }, {{d1, "T1"}, {north, "Nord (0)"}}},
      {"set links", [&] { db->setLinks(refusal, south, 2, 3, &doors, false); },
       {{south, "S\u00fcd (2)"}, {d2, "T2 / S\u00fcd"}, {d3, "T3 / S\u00fcd"}}},
      {"single link", [&] { db->setSingleLink(d2, north, 3, 2, token); },
       {{d2, "T2 / Nord"}, {north, "Nord (1)"}, {south, "S\u00fcd (1)"}}},
      {"copy link", [&] { linkCopy(db.get(), d3, d1); }, {{d1, "T1"}, {d3, "T3 / S\u00fcd"}}},
      {"remove all", [&] { db->removeAllLinks(d3, false); }, {{d3, "T3"}, {south, "S\u00fcd (0)"}}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    for (const auto &[id, text] : step.expected) {
      std::string cached;
      db->getCachedDescription(cached, id, false);
      EXPECT_EQ(cached, text) << id;
    }
  }
  db->unlockDatabaseFile(token);
  db->flushCacheAndSaveDB();
  // What was refreshed step by step is what a fresh load computes.
  auto again = std::make_unique<TMiniDB>();
  again->setDescriptionFunction(3, doorWithBuilding);
  again->setDescriptionFunction(2, buildingWithDoorCount);
  std::vector<std::string> refreshed;
  for (int64_t id = 0; id <= d3; ++id) {
    refreshed.emplace_back();
    db->getCachedDescription(refreshed.back(), id, false);
  }
  describedStore = again.get();
  ASSERT_TRUE(again->openDatabase(folder, "Data", "Test"));
  for (int64_t id = 1; id <= d3; ++id) {
    std::string cached;
    again->getCachedDescription(cached, id, false);
    EXPECT_EQ(cached, refreshed[static_cast<size_t>(id)]) << id;
  }
  describedStore = nullptr;
}

TEST_F(MiniDBTest, SetLinksAndRemoveAllLinks) {
  auto db = open();
  const int64_t key = db->newNamedRecord(4, "key", "");
  const int64_t d1 = db->newNamedRecord(3, "d1", "");
  const int64_t d2 = db->newNamedRecord(3, "d2", "");
  const int64_t d3 = db->newNamedRecord(3, "d3", "");
  const int64_t special = db->newNamedRecord(66, "s", "");
  db->flushCacheAndSaveDB();
  TItemList ids;
  ids.add(d1);
  ids.add(d2);
  std::string refusal;
  db->setLinks(refusal, key, 4, 3, &ids, false);
  EXPECT_EQ(refusal, "");
  EXPECT_TRUE(db->isLinked(d1, 4, key));
  ids.clear();
  ids.add(d3);
  ids.add(d2);
  db->setLinks(refusal, key, 4, 3, &ids, false);
  std::string text;
  getLinkListText(text, db.get(), key, 3);
  EXPECT_EQ(text, std::to_string(d2) + ";" + std::to_string(d3));
  EXPECT_FALSE(db->isLinked(d1, 4, key));
  db->link(key, special, 4, 66);
  ASSERT_TRUE(db->removeAllLinks(key, false));
  EXPECT_FALSE(db->hasLinks(key, 3));
  EXPECT_FALSE(db->isLinked(d2, 4, key));
  EXPECT_TRUE(db->isLinked(key, 66, special));
  EXPECT_TRUE(db->isLinked(special, 4, key));
  db->setLinks(refusal, key, 4, 3, nullptr, false);
  EXPECT_FALSE(db->hasLinks(key, 3));

  linkCopy(db.get(), key, d1);
  EXPECT_EQ(db->getParentId(d1), key);
  TItemList family;
  db->getParentAndCopies(d1, &family);
  ASSERT_EQ(family.count(), 2);
  EXPECT_EQ(family.get(0), d1);
  EXPECT_EQ(family.get(1), key);
  db->setParentId(d1, d2);
  EXPECT_FALSE(db->isLinked(key, 11, d1));
  EXPECT_EQ(db->getParentId(d1), d2);

  auto again = open();
  EXPECT_TRUE(again->isLinked(key, 66, special));
}

// Deleting or deactivating a record takes it out of every list that names
// it: a copy leaves its parent's copy list, a parent its copies' parent
// list, and both the lists of the records they were linked with.
TEST_F(MiniDBTest, ARemovedRecordLeavesTheCopyListsThatNamedIt) {
  struct Case {
    const char *name;
    bool (TMiniDB::*remove)(int64_t);
    uint8_t classAfter;
  } cases[] = {{"delete", &TMiniDB::deleteRecord, 99}, {"deactivate", &TMiniDB::deactivateRecord, 4}};
  auto db = open();
  auto text = [&](int64_t id, uint8_t n) {
    std::string list;
    getLinkListText(list, db.get(), id, n);
    return list;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t parent = db->newNamedRecord(4, "P", "");
    const int64_t copy = db->newNamedRecord(4, "P copy", "");
    const int64_t other = db->newNamedRecord(4, "P other copy", "");
    const int64_t door = db->newNamedRecord(3, "door", "");
    linkCopy(db.get(), parent, other);
    linkCopy(db.get(), parent, copy);
    db->link(copy, door, 4, 3);
    db->flushCacheAndSaveDB();

    ASSERT_TRUE((db.get()->*c.remove)(copy));
    EXPECT_EQ(db->classOfId(copy), c.classAfter);
    EXPECT_EQ(text(parent, 11), std::to_string(other));
    EXPECT_EQ(text(door, 4), "");
    TItemList family;
    db->getParentAndCopies(parent, &family);
    EXPECT_EQ(family.count(), 2);
    EXPECT_LT(family.indexOf(copy), 0);
    if (c.classAfter != 99) {
      EXPECT_EQ(db->getParentId(copy), 0);
      EXPECT_FALSE(db->hasLinks(copy, 3));
    }

    // A parent leaves the parent lists of its copies.
    ASSERT_TRUE((db.get()->*c.remove)(parent));
    EXPECT_EQ(db->getParentId(other), 0);
    EXPECT_EQ(text(other, 10), "");
    db->flushCacheAndSaveDB();
    EXPECT_FALSE(db->modified);
  }
}

// The purge of inactive records takes a copy that was made inactive without
// leaving its parent's copy list (as an earlier program left them) out of
// that list too.
TEST_F(MiniDBTest, PurgingAnInactiveCopyTakesItOutOfItsParentsCopyList) {
  writeFileBytes(file, "\x01\r\nLastID=3\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n"
                       "i=1,c=4,l11=2;3\r\n"
                       "i=2,c=4,v=0,l10=1\r\n"
                       "i=3,c=4,l10=1\r\n");
  auto db = open();
  ASSERT_FALSE(db->isActive(2));
  EXPECT_EQ(db->deleteInactiveRecords(true), 1);
  EXPECT_EQ(db->classOfId(2), 99);
  std::string copies;
  getLinkListText(copies, db.get(), 1, 11);
  EXPECT_EQ(copies, "3");
  TItemList family;
  db->getParentAndCopies(3, &family);
  EXPECT_EQ(family.count(), 2);
  EXPECT_LT(family.indexOf(2), 0);
}

TEST_F(MiniDBTest, LockedOperationsRefuseWhileAnotherWorkstationHoldsTheRecord) {
  auto db = open();
  const int64_t key = db->newNamedRecord(4, "key", "");
  const int64_t door = db->newNamedRecord(3, "door", "");
  db->flushCacheAndSaveDB();
  db.reset();
  writeFileBytes(folder + "Data.wpi", "other@pc=" + std::to_string(door) + "\r\n");
  TLockPresence otherRuns;  // the other workstation's program runs
  ASSERT_TRUE(otherRuns.hold(folder + "Data.wpi", "other@pc"));
  db = open();
  const std::string before = readFileBytes(file);
  TItemList ids;
  ids.add(door);
  std::string refusal;
  db->setLinks(refusal, key, 4, 3, &ids, false);
  EXPECT_EQ(refusal, "other@pc");
  EXPECT_FALSE(db->hasLinks(key, 3));
  EXPECT_EQ(readFileBytes(file), before);

  int32_t token = 0;
  ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
  EXPECT_FALSE(db->lockRecordForEdit(door, true, token, false));
  EXPECT_FALSE(db->hasWriteLock());
  EXPECT_TRUE(hooks.saw("other@pc"));

  TQStringList fields;
  fields.Add("n=x");
  EXPECT_FALSE(db->overwriteRecordFields(&fields, door));
  EXPECT_EQ(db->deleteInactiveRecords(true), 0);
  EXPECT_EQ(readFileBytes(file), before);
}

TEST_F(MiniDBTest, RefusalMessages) {
  struct Case {
    std::string holder;
    bool isSave;
    std::string text;
  } cases[] = {
      {"anna@pc1@@1F", false,
       "Die Bearbeitung wurde abgewiesen.\rEin betreffender Datensatz wird gerade am Arbeitsplatz anna@pc1 "
       "ge\u00e4ndert.\r\rBitte versuchen Sie es sp\u00e4ter nochmal."},
      {"*", true,
       "Das Speichern wurde abgewiesen.\rEs konnte kein Schreibzugriff reserviert werden.\r\rBitte versuchen Sie "
       "es sp\u00e4ter nochmal."},
  };
  for (const Case &c : cases) {
    hooks.entries.clear();
    showEditRefusedMsg(c.holder, c.isSave);
    ASSERT_EQ(hooks.texts("message").size(), 1u);
    EXPECT_EQ(hooks.texts("message")[0], c.text);
  }
  hooks.entries.clear();
  showNoExclusiveAccessMsg("pc2");
  EXPECT_EQ(hooks.texts("message")[0],
            "Es konnte kein exklusiver Datenbankzugriff reserviert werden.\rWarten Sie bis die Eingabe am "
            "Arbeitsplatz pc2 beendet wurde.");
}

namespace {

// Records what the store hands to the time-travel journal.
class TFakeJournal : public TRecordJournal {
 public:
  std::vector<std::pair<int64_t, std::string>> entries;
  std::string snapshotToAsk;
  int defers = 0;
  int maxDefers = 0;
  std::string writeJournalLine(int64_t id, std::string_view recordLine) override {
    entries.emplace_back(id, recordLine);
    return std::exchange(snapshotToAsk, std::string());
  }
  void beginDefer() override { maxDefers = std::max(maxDefers, ++defers); }
  void endDefer() override { --defers; }
};

}  // namespace

TEST_F(MiniDBTest, FlushesGoToTheJournal) {
  auto db = open();
  auto journal = std::make_unique<TFakeJournal>();
  TFakeJournal *log = journal.get();
  db->timebackLog = std::move(journal);
  const int64_t key = db->newNamedRecord(4, "key", "");
  const int64_t d1 = db->newNamedRecord(3, "d1", "");
  const int64_t d2 = db->newNamedRecord(3, "d2", "");
  db->flushCacheAndSaveDB();
  ASSERT_FALSE(log->entries.empty());
  std::string line;
  db->getRecordLine(d2, line);
  EXPECT_EQ(log->entries.back(), std::make_pair(d2, line));

  // A bulk link change journals the record once, with its final line.
  log->entries.clear();
  TItemList ids;
  ids.add(d1);
  ids.add(d2);
  std::string refusal;
  db->setLinks(refusal, key, 4, 3, &ids, false);
  int keyEntries = 0;
  for (const auto &e : log->entries)
    if (e.first == key) ++keyEntries;
  EXPECT_EQ(keyEntries, 1);
  db->getRecordLine(key, line);
  EXPECT_NE(line.find("l3=" + std::to_string(d1) + ";" + std::to_string(d2)), std::string::npos);
  EXPECT_EQ(log->defers, 0);

  // "Nothing is journalled" holds through bulk operations.
  log->entries.clear();
  db->journalSuppressedId = journalSuppressAll;
  db->setLinks(refusal, key, 4, 3, nullptr, false);
  db->setValue(d1, "r", "x");
  db->flushCache();
  EXPECT_TRUE(log->entries.empty());
  EXPECT_EQ(db->journalSuppressedId, journalSuppressAll);

  // A monthly snapshot asked for is written whole, and holds the change.
  db->journalSuppressedId = 0;
  const std::string snapshot = folder + "TimeTravel/2026/2026-05.qda";
  log->snapshotToAsk = snapshot;
  db->beginUpdate();
  db->setValue(d1, "r", "in snapshot");
  db->flushCache();
  EXPECT_EQ(log->maxDefers, 1);
  db->endUpdate();
  ASSERT_TRUE(fileExistsW(snapshot));
  TMiniDB copy;
  ASSERT_TRUE(copy.openFile(snapshot, "Test"));
  std::string v;
  copy.getValue(v, d1, "r");
  EXPECT_EQ(v, "in snapshot");
  EXPECT_FALSE(std::filesystem::exists(snapshot + ".bak"));
}

namespace {

// A building's description counts the persons linked to it.
void buildingWithPersonCount(std::string &out, int64_t, TQStringList *fields, uint8_t) {
  std::string persons;
  fields->getValue(persons, "l5");
  out = std::to_string(persons.empty() ? 0 : std::count(persons.begin(), persons.end(), ';') + 1);
}

// The line of the record with that id in a snapshot file's bytes.
std::string recordLineIn(const std::string &bytes, int64_t id) {
  const std::string start = "\r\ni=" + std::to_string(id) + ",";
  const size_t at = bytes.find(start);
  if (at == std::string::npos) return std::string();
  return bytes.substr(at + 2, bytes.find("\r\n", at + 2) - at - 2);
}

}  // namespace

// Adding many ids at once compares each with the list's elements as texts:
// an element written otherwise than an id ("007", " 7", "+7") is not that id;
// negative and very long ids are found as written.
TEST_F(MiniDBTest, ManyIdsAddedAtOnceAreComparedWithTheElementsAsWritten) {
  writeFileBytes(file, "\x01\r\nLastID=1\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n"
                       "i=1,c=2,n=Haus,\"l5=007; 7;+7;-3;;1000000000000000000;12\"\r\n");
  auto db = open();
  db->addLinkedIds(1, {7, -3, 1000000000000000000, 12, 1000000000000000001, 7, 1, -4, 0}, 5);
  std::string text;
  getLinkListText(text, db.get(), 1, 5);
  EXPECT_EQ(text, "007; 7;+7;-3;;1000000000000000000;12;7;1000000000000000001;-4");
  db->flushCache();
  db->addLinkedIds(1, {12, -4, 1000000000000000001}, 5);
  EXPECT_FALSE(db->editDirty);
}

// Ids added to a link list at once give the list that adding them one at a
// time gives, whatever the list holds and however it ends.
TEST(LinkLists, IdsAddedAtOnceGiveTheListOfOneAtATime) {
  std::vector<std::string> lists = {"", ";", "7", "7;", ";7", ";;", "007; 7;+7;-3;;1000000000000000000;12", "-0;0;12;;",
                                    "5;5;5", "9223372036854775807;-9223372036854775808"};
  std::vector<std::vector<int64_t>> others = {
      {},
      {0, 1},
      {7, 7},
      {7, -3, 1000000000000000000, 12, 1000000000000000001, 7, 1, -4, 0},
      {-7, 5, 999999999999999999, -999999999999999999, INT64_MIN, INT64_MAX, 5},
      {1000000000000000000, 1000000000000000000, 8, -1000000000000000000, 8},
      // Ids of each length about the lengths written from a table.
      {9, 10, 99, 100, 999, 1000, 9999, 10000, 99999, 100000, 999999, 1000000, 9999999, 10000000, 99999999, 100000000,
       4294967295, 4294967296, 20260101, 45000, 50505, -10, -99999999},
      // Rising ids (those an import links), about the lists' largest id.
      {11, 12, 13},
      {12, 13},
      {-5, -3, 0, 1, 2, 8, 13},
      {7, 8},
      {8, 999999999999999999},
      {8, 1000000000000000000},
      {-999999999999999999, 8}};
  // Random lists and ids of a few values, so that most meet again.
  std::mt19937 random(11);
  for (int k = 0; k < 300; ++k) {
    std::string list;
    for (int n = int(random() % 12); n > 0; --n) list += (random() % 6 == 0 ? ";" : "") + std::to_string(int(random() % 20) - 3) + ";";
    if (!list.empty() && random() % 2) list.pop_back();
    lists.push_back(list);
    std::vector<int64_t> ids;
    for (int n = int(random() % 12); n > 0; --n) ids.push_back(int64_t(random() % 20) - 3);
    others.push_back(ids);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    others.push_back(ids);
  }
  const auto check = [](const std::string &list, const std::vector<int64_t> &ids) {
    std::string plain = list;
    for (const int64_t id : ids) {
      const std::string text = std::to_string(id);
      if (id != 0 && id != 1 && !inSemicolonList(text, plain)) appendToSemicolonList(plain, text);
    }
    std::string atOnce = list;
    EXPECT_EQ(appendNewLinkedIds(atOnce, 1, ids), plain != list) << list;
    EXPECT_EQ(atOnce, plain) << list;
  };
  for (const std::string &list : lists)
    for (const std::vector<int64_t> &ids : others) check(list, ids);
  // Thousands of ids of up to eight digits, and negative ones, half of them
  // met again in the next list.
  for (int part = 0; part < 3; ++part) {
    std::vector<int64_t> ids;
    for (int64_t i = 0; i < 6000; ++i) ids.push_back((i + part * 3000) * 7919 - 20000);
    check(part == 1 ? "7;-20000" : "", ids);
    // The same falling, and rising again after one small id.
    std::reverse(ids.begin(), ids.end());
    check(part == 1 ? "7;-20000" : "", ids);
    std::reverse(ids.begin(), ids.end());
    ids.push_back(7);
    check(part == 1 ? "7;-20000" : "", ids);
  }
  // Hundreds of ids of a narrow span about 0, some met again and some in
  // the list already, beside elements outside the span.
  std::string held = "-100000;7;";
  for (int i = 0; i < 60; ++i) held += std::to_string(i * 5 - 140) + ";";
  held += "900000";
  std::vector<int64_t> narrow = {5, 1};
  for (int64_t i = 0; i < 400; ++i) narrow.push_back((i * 7) % 300 - 150);
  check(held, narrow);
  check("", narrow);
  // Hundreds of ids of nine digits, some met again, with ids too long to
  // be known by their values among them (each looked for in the list and
  // what was added before it), into lists empty, ending in ';' and holding
  // one of those.
  for (const std::string start : {"", "5;", "1000000000000000003"}) {
    std::vector<int64_t> ids;
    for (int64_t i = 0; i < 900; ++i)
      ids.push_back(i % 37 == 0 ? 1000000000000000000 + i % 5 : 123456789 + (i * 1000003) % 700);
    check(start, ids);
  }
}

// The ids of a link list are its elements each read as a number on its
// own (those above 0), whatever the elements look like.
TEST(LinkLists, IdsOfAListAreItsElementsEachReadAlone) {
  std::vector<std::string> lists = {"",     ";",       "7",          "7;",       ";7",    ";;7;;",  "007;0;-0;+7;-3",
                                    " 7; 8 ;9 ", "7a;a7;x", "12.5;1e3;$1F", "999999999999999999;1000000000000000000",
                                    "9223372036854775807;9223372036854775808;-1", "\xc3\xa4;5"};
  std::mt19937 random(5);
  const std::string pieces[] = {"1", "0", "42", "-", " ", "+", "x", "123456789012345678", "9"};
  for (int k = 0; k < 300; ++k) {
    std::string list;
    for (int n = int(random() % 10); n > 0; --n) {
      for (int m = int(random() % 3) + 1; m > 0; --m) list += pieces[random() % std::size(pieces)];
      if (random() % 4 != 0) list += ';';
    }
    lists.push_back(list);
  }
  for (const std::string &list : lists) {
    std::vector<int64_t> plain;
    for (size_t start = 0; !list.empty();) {
      const size_t end = std::min(list.find(';', start), list.size());
      const int64_t v = strToInt64OrMinus1(list.substr(start, end - start));
      if (v > 0) plain.push_back(v);
      if (end == list.size()) break;
      start = end + 1;
    }
    std::vector<int64_t> ids = {3};
    TMiniDB::appendIdsOfList(list, ids);
    plain.insert(plain.begin(), 3);
    EXPECT_EQ(ids, plain) << list;
  }
}

TEST_F(MiniDBTest, LongLinkListGrownOneLinkAtATimeIsWrittenAsAWholeLine) {
  // A building whose person list stands between other fields, with an id
  // written with a leading zero and a remark that is written quoted.
  writeFileBytes(file, "\x01\r\nLastID=1\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n"
                       "i=1,c=2,n=Haus,l5=9;007,\"x=a b\"\r\n");
  auto db = open();
  db->setDescriptionFunction(2, buildingWithPersonCount);
  auto journal = std::make_unique<TFakeJournal>();
  TFakeJournal *log = journal.get();
  db->timebackLog = std::move(journal);
  std::vector<std::string> list = {"9", "007"};
  std::vector<std::string> building = {"i=1", "c=2", "n=Haus", "", "x=a b"};
  std::string expectedLine;
  // Two holds of the lock, each one change block, as bulk work runs.
  for (int hold = 0; hold < 2; ++hold) {
    int32_t token = 0;
    ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
    db->reloadDB();
    db->beginUpdate();
    for (int i = 0; i < 1000; ++i) {
      const int64_t person = 1000 + hold * 1000 + i;
      ASSERT_TRUE(db->createRecordWithId(person, 5));
      db->link(person, 1, 5, 2);
      list.push_back(std::to_string(person));
      db->setValue(person, "r", "p");
      if (i % 100 == 7) db->addLinkedId(1, person, 5);  // already there: no change
      if (i == 900) {
        // Another kind of change of the building in between.
        db->setValue(1, "r", "changed " + std::to_string(hold));
        if (building.size() == 5) building.push_back("");
        building[5] = "r=" + codeStoredValue(utf8ToUtf16("changed " + std::to_string(hold)));
      }
      if (i == 920 && hold == 1) {
        // Taken out and linked again: it goes to the end.
        db->removeLinkedId(1, person - 1, 5);
        db->addLinkedId(1, person - 1, 5);
        list.erase(std::find(list.begin(), list.end(), std::to_string(person - 1)));
        list.push_back(std::to_string(person - 1));
      }
      if (i == 950 && hold == 0) {
        // "7" is not the element "007": it is added.
        db->addLinkedId(1, 7, 5);
        list.push_back("7");
      }
    }
    db->endUpdate();
    db->unlockDatabaseFile(token);
    std::string joined;
    for (const std::string &id : list) joined += (joined.empty() ? "" : ";") + id;
    building[3] = "l5=" + joined;
    TQStringList fields;
    for (const std::string &f : building) fields.Add(f);
    expectedLine = fieldsToRecordLine(&fields);
    // The file holds what writing the whole line gives, and so did the
    // journal at the block's last write-back of the building.
    EXPECT_EQ(recordLineIn(readFileBytes(file), 1), expectedLine) << "hold " << hold;
    std::string lastJournalled;
    for (const auto &e : log->entries)
      if (e.first == 1) lastJournalled = e.second;
    EXPECT_EQ(lastJournalled, expectedLine) << "hold " << hold;
    std::string description;
    db->getCachedDescription(description, 1, false);
    EXPECT_EQ(description, std::to_string(list.size())) << "hold " << hold;
  }
  // Read back from the file by another store: the same list, in order.
  auto other = open();
  TItemList ids;
  other->getLinkedIds(1, 5, &ids);
  ASSERT_GT(ids.count(), 2000);
  EXPECT_EQ(ids.get(ids.count() - 1), 2999);
  const int32_t before = other->countLinks(1, 5);
  std::string line;
  other->getRecordLine(1, line);
  EXPECT_EQ(line.rfind("i=1,c=2,n=Haus,l5=9;007;1000;1001;", 0), 0u);
  other->getRecordLine(1000, line);
  EXPECT_NE(line.find("l2=1"), std::string::npos);

  // Another store changes the building between two holds: the first store's
  // next link keeps that change.
  other->setValue(1, "x", "from other");
  other->flushCacheAndSaveDB();
  int32_t token = 0;
  ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
  db->reloadDB();
  db->beginUpdate();
  ASSERT_TRUE(db->createRecordWithId(5000, 5));
  db->link(5000, 1, 5, 2);
  db->setValue(5000, "r", "last");
  db->endUpdate();
  db->unlockDatabaseFile(token);
  auto third = open();
  std::string x;
  third->getValue(x, 1, "x");
  EXPECT_EQ(x, "from other");
  EXPECT_TRUE(third->isLinked(1, 5, 5000));
  EXPECT_EQ(third->countLinks(1, 5), before + 1);
}

// Ids appended to one link list of a record and then to another, with no
// write-back in between: each id stands in the list it was added to, in
// the file and for the store itself, also where the list added to first
// stands before or behind the other, is new, or holds the id already; the
// record written back while it stays current, or when another one was
// selected and it is selected again.
TEST_F(MiniDBTest, IdsAddedToTwoListsOfARecordInARowStayInTheirLists) {
  struct Step {
    int64_t other;
    uint8_t list;
  };
  struct Case {
    const char *fields;  // the record's fields behind "i=1,c=3,"
    std::vector<Step> steps;
    const char *expected;
  } cases[] = {
      {"l6=8;4,l9=7", {{4, 9}, {3, 6}}, "l6=8;4;3,l9=7;4"},
      {"l6=8;4,l9=7", {{3, 6}, {4, 9}}, "l6=8;4;3,l9=7;4"},
      {"l6=8,l9=7,n=T", {{5, 9}, {6, 9}, {3, 6}, {2, 9}}, "l6=8;3,l9=7;5;6;2,n=T"},
      {"l9=7,l6=8", {{4, 6}, {5, 9}, {4, 6}}, "l9=7;5,l6=8;4"},
      {"l6=8,n=T", {{4, 6}, {5, 9}}, "l6=8;4,n=T,l9=5"},
      {"l6=8,l9=7", {{8, 9}, {7, 6}}, "l6=8;7,l9=7;8"},
  };
  for (const bool otherSelected : {false, true})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.fields) + (otherSelected ? " other selected" : ""));
      writeFileBytes(file, std::string("\x01\r\nLastID=9\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n") +
                               "i=1,c=3," + c.fields + "\r\ni=9,c=3,n=X\r\n");
      auto db = open();
      int32_t token = 0;
      ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
      db->reloadDB();
      db->beginUpdate();
      db->setValue(1, "r", "x");
      db->deleteValue(1, "r");
      if (otherSelected)
        db->setValue(9, "r", "y");
      else
        db->flushCache();
      for (const Step &step : c.steps) db->addLinkedId(1, step.other, step.list);
      std::string line;
      db->getRecordLine(1, line);
      EXPECT_EQ(line, std::string("i=1,c=3,") + c.expected);
      db->endUpdate();
      db->unlockDatabaseFile(token);
      EXPECT_EQ(recordLineIn(readFileBytes(file), 1), std::string("i=1,c=3,") + c.expected);
    }
}

// ---- which records changed ---------------------------------------------------------------------

TEST_F(MiniDBTest, ChangedRecordsSinceTellsOwnChangesAndWhatAReloadTookIn) {
  saveKeys(8);
  auto a = open();
  auto b = open();
  using Ids = std::vector<int64_t>;
  Ids ids;
  uint64_t since = a->recordChangeSequence();
  ASSERT_TRUE(a->changedRecordsSince(since, ids));
  EXPECT_EQ(ids, Ids{});

  // Own changes, saved or not: a value, a new record, a deactivation, a
  // deletion; a record changed twice is told once.
  a->setValue(2, "r", "one");
  a->setValue(2, "r", "two");
  a->flushCache();
  const int64_t added = a->newNamedRecord(5, "new", "");
  ASSERT_TRUE(a->deactivateRecord(3));
  ASSERT_TRUE(a->deleteRecord(4));
  a->flushCacheAndSaveDB();
  ASSERT_TRUE(a->changedRecordsSince(since, ids));
  EXPECT_EQ(ids, (Ids{2, 3, 4, added}));
  // Reading changes nothing.
  since = a->recordChangeSequence();
  std::string v;
  a->getValue(v, 5, "n");
  a->getDescription(v, 6, false, 0);
  ASSERT_TRUE(a->changedRecordsSince(since, ids));
  EXPECT_EQ(ids, Ids{});

  // Another workstation changes, adds and deletes; the reload tells exactly
  // those, and an own change still unsaved stays told.
  b->reloadDB();
  b->setValue(5, "r", "from b");
  const int64_t addedByB = b->newNamedRecord(4, "from b", "");
  ASSERT_TRUE(b->deleteRecord(7));
  b->flushCacheAndSaveDB();
  since = a->recordChangeSequence();
  a->beginUpdate();
  a->setValue(8, "r", "unsaved in a");
  a->flushCache();
  a->reloadDB();
  ASSERT_TRUE(a->changedRecordsSince(since, ids));
  EXPECT_EQ(ids, (Ids{5, 7, 8, addedByB}));
  a->getValue(v, 5, "r");
  EXPECT_EQ(v, "from b");
  a->endUpdate();

  // A sequence after the store's last one is none of its own.
  EXPECT_FALSE(a->changedRecordsSince(a->recordChangeSequence() + 1, ids));
}

TEST_F(MiniDBTest, ChangedRecordsSinceRefusesWhatItCannotTell) {
  saveKeys(3);
  std::vector<int64_t> ids;
  auto db = open();
  // A closing and a new opening (a switch of database) leave nothing that
  // a sequence from before could be compared with.
  uint64_t since = db->recordChangeSequence();
  db->closeDatabase();
  EXPECT_FALSE(db->changedRecordsSince(since, ids));
  ASSERT_TRUE(db->openDatabase(folder, "Data", "Test"));
  EXPECT_FALSE(db->changedRecordsSince(since, ids));
  // A store made later answers nothing of a sequence of an earlier one.
  auto other = open();
  EXPECT_FALSE(other->changedRecordsSince(db->recordChangeSequence(), ids));
  // A load that is not compared with the lines it replaces: the file of a
  // reopened store, changed meanwhile by another.
  since = db->recordChangeSequence();
  other->setValue(1, "r", "x");
  other->flushCacheAndSaveDB();
  db->closeDatabase();
  ASSERT_TRUE(db->openDatabase(folder, "Data", "Test"));
  EXPECT_FALSE(db->changedRecordsSince(since, ids));

  // More changes than are kept: the notes of the first ones are gone, so a
  // sequence from before them is refused, a later one still answered.
  since = db->recordChangeSequence();
  db->beginUpdate();
  uint64_t late = 0;
  int64_t lateId = 0;
  for (int i = 0; i < 70000; ++i) {
    const int64_t id = db->newRecord(7);
    if (i == 69990) {
      late = db->recordChangeSequence();
      lateId = id;
    }
  }
  db->endUpdate();
  EXPECT_FALSE(db->changedRecordsSince(since, ids));
  // The record made last before the sequence is written back after it.
  ASSERT_TRUE(db->changedRecordsSince(late, ids));
  ASSERT_EQ(ids.size(), 10u);
  EXPECT_EQ(ids.front(), lateId);
  EXPECT_EQ(ids.back(), lateId + 9);
}

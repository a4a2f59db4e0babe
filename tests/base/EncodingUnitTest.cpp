/*
 * Checks text escaping, charset detection and decoding, GUID text and the per-instance temp folder
 * by comparing results with exact expected values. The escape tests take text out to its escaped
 * form and back, first on hand-picked cases and then on random ones. The temp folder tests work on
 * state that belongs to the process, namely the base folder and the current instance folder, so
 * their fixture resets it around them. Where another process matters, a helper program is started
 * with a mode and the base folder, and its printed folder path is read before the disk is looked
 * at.
 */
#include "base/EncodingUnit.h"

#include <filesystem>
#include <random>

#include "base/ValueCodingUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Escapes "&" as well, exempts nothing and asks for the marker. The returned flag is dropped
// because a text that needs no escape is a valid stored form too.
std::string storeForm(const std::u16string &text) {
  std::string result;
  wideToEntityText(text, u"&", u"", result, true);
  return result;
}

}  // namespace

// ---- Entity escape ------------------------------------------------------------

TEST(EntityText, EscapesControlAmpersandAndNonAsciiWithMarker) {
  std::string result;
  // TAB is 9, "&" is 38 and U+20AC is 8364, which gives the three decimal references. The leading
  // byte 30 is the marker, and decoding must drop it again.
  EXPECT_TRUE(wideToEntityText(u"\ta&\u20AC", u"&", u"", result, true));
  EXPECT_EQ(result, "\x1e&#9;a&#38;&#8364;");
  std::u16string wide;
  EXPECT_TRUE(entityTextToWide(result, wide));
  EXPECT_EQ(wide, u"\ta&\u20AC");
}

TEST(EntityText, EscapeModesOfTheCallers) {
  struct Case {
    std::u16string text;
    std::u16string also;
    std::u16string never;
    bool marker;
    std::string expected;
    bool escaped;
  };
  // U+1F600 is the surrogate pair D83D DE00, hence 55357 and 56832. The s suffix on the NUL text
  // keeps its full length of two units; a plain literal would end at the NUL.
  const Case cases[] = {
      // nothing to escape: the text as it is, no marker
      {u"plain, \"quoted\"", u"&", u"", true, "plain, \"quoted\"", false},
      {u"", u"&", u"", true, "", false},
      // journal lines: TAB, CR, LF and 30 stay, everything else is escaped
      {u"a\tb\r\n\x1e\u00E9\x01", u"", u"\t\r\n\x1e", false, "a\tb\r\n\x1e&#233;&#1;", true},
      // units above 127 whose low byte is one of the never-escaped ones
      {u"\u0109\u010D\u010A\u011E", u"", u"\t\r\n\x1e", false, "&#265;&#269;&#266;&#286;", true},
      // never-escape wins over also-escape
      {u"a&b", u"&", u"&", true, "a&b", false},
      // a character outside the basic plane: one reference per surrogate
      {u"\U0001F600", u"&", u"", true, "\x1e&#55357;&#56832;", true},
      {u"\0x"s, u"", u"", false, "&#0;x", true},
  };
  for (const auto &c : cases) {
    // The old content shows that the result is replaced, not appended to, even when nothing is
    // escaped and the call returns false.
    std::string result = "junk";
    EXPECT_EQ(wideToEntityText(c.text, c.also, c.never, result, c.marker), c.escaped) << c.expected;
    EXPECT_EQ(result, c.expected);
  }
  // The short form escapes "&" too but writes no marker, so its output begins directly with the
  // text.
  EXPECT_EQ(wideToEntityTextAmp(u"R&D \u00C4"), "R&#38;D &#196;");
  EXPECT_EQ(wideToEntityTextAmp(u"abc"), "abc");
}

TEST(EntityText, DecodingCases) {
  struct Case {
    std::string text;
    std::u16string wide;
    bool result;
  };
  // The result is true if there is a marker or at least one reference was decoded. False comes
  // with two outputs: empty when the text has neither marker nor "&", otherwise the text with its
  // malformed or too large references kept. The last case shows that the Windows-1252 fallback
  // works on single bytes: the valid UTF-8 before the stray E4 80 still decodes as UTF-8.
  const Case cases[] = {
      {"", u"", false},
      {"no references here", u"", false},  // neither marker nor "&"
      {"\x1e", u"", true},
      {"\x1eplain", u"plain", true},
      {"&#65;&#x42;&#x6a;&#X43;", u"ABj&#X43;", true},  // only a lower-case x means hex
      {"&#70000;", u"&#70000;", false},                  // beyond 16 bits: kept
      {"&#65535;&#0;", std::u16string(u"\uFFFF") + char16_t(0), true},
      {"&#65536;", u"&#65536;", false},
      {"&#;&#x;&#12a;&# 1;", u"&#;&#x;&#12a;&# 1;", false},
      {"a&#65", u"a&#65", false},  // no ";"
      {"&&#65;&", u"&A&", true},
      {"&#00065;", u"A", true},
      {"&#999999999999999999999;x", u"&#999999999999999999999;x", false},
      // bytes above 127: UTF-8 where valid, else Windows-1252
      {"&#38;Gr\xC3\xBC\xC3\x9F" "e \xE4\x80", u"&Gr\u00FC\u00DFe \u00E4\u20AC", true},
  };
  for (const auto &c : cases) {
    std::u16string wide = u"junk";
    EXPECT_EQ(entityTextToWide(c.text, wide), c.result) << c.text;
    EXPECT_EQ(wide, c.wide) << c.text;
    std::u16string wideW = u"junk";
    const std::u16string asWide = utf8ToUtf16(c.text);
    // The wide decoder starts from UTF-16, so only input that converts without loss can be held to
    // the same expectations. The case with stray bytes is left out here.
    if (isValidUtf8(c.text)) {
      EXPECT_EQ(decodeNumericEntitiesW(asWide, wideW), c.result) << c.text;
      EXPECT_EQ(wideW, c.wide) << c.text;
    }
  }
  // This variant returns the text itself where there is nothing to decode, so callers need not
  // look at a flag. The literal is split before "e" because a hex escape would take that letter as
  // another digit.
  EXPECT_EQ(entityOrPlainToWide("Gr\xC3\xBC\xC3\x9F" "e"), u"Gr\u00FC\u00DFe");
  EXPECT_EQ(entityOrPlainToWide("\xE4"), u"\u00E4");
  EXPECT_EQ(entityOrPlainToWide("&#228;"), u"\u00E4");
  EXPECT_EQ(entityOrPlainToWide("&#70000;"), u"&#70000;");
}

// Random texts full of what a stored value may hold survive the store's
// escape and, after the position shift, the shift as well; the stored bytes
// are 7-bit and printable apart from the leading marker.
TEST(EntityText, RandomTextsRoundTrip) {
  // The fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 random(12345);
  // Pieces such as "&", "&#" and ";" can join up into something that looks like a reference, and
  // byte 30 can land where the marker goes. The lone D800 and DFFF are unpaired surrogates, which
  // survive only because units are escaped one by one.
  const std::u16string pieces[] = {u"&",  u"&#",      u"&#65;",  u"&#x41;", u";",  u"\"", u"'",
                                   u",",  u"\x1e",    u"\t",     u"\r\n",   u"\0"s, u"a",  u"Z",
                                   u" ",  u"\u00E4",  u"\u20AC", u"\uFFFF", u"\U0001F600", u"\U00010348",
                                   std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDFFF)),
                                   u"=", u"&#70000;", u"\x7f"};
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    // Gives 0 to 11 pieces, so the empty text is covered as well.
    const int count = random() % 12;
    for (int i = 0; i < count; ++i) {
      if (random() % 4 == 0)
        text.push_back(static_cast<char16_t>(random() % 65536));
      else
        text += pieces[random() % std::size(pieces)];
    }
    const std::string stored = storeForm(text);
    for (size_t i = 0; i < stored.size(); ++i) {
      const auto b = static_cast<unsigned char>(stored[i]);
      // Byte 30 is accepted at index 0 only; anywhere else it would be a control character that
      // escaped the escape.
      ASSERT_TRUE(b < 128 && (b >= 32 || (i == 0 && b == 30))) << i;
    }
    // Decoding must be a single pass: "&#65;" is stored with its "&" as "&#38;" and has to come
    // back as "&#65;", not as "A". Texts that needed no escape carry no marker and return through
    // the plain path.
    EXPECT_EQ(entityOrPlainToWide(shiftUnscramble(shiftScramble(stored))), text);
    EXPECT_EQ(entityOrPlainToWide(wideToEntityTextAmp(text)), text);
  }
}

// ---- Encodings ------------------------------------------------------------------

TEST(Encodings, CharsetDeclarations) {
  // Names come back in upper case, whichever quotes surround them and with blanks allowed around
  // the equals sign.
  EXPECT_EQ(detectCharsetName("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a/>"), "ISO-8859-15");
  EXPECT_EQ(detectCharsetName("<meta http-equiv=\"Content-Type\" content=\"text/html; charset = utf-8\">"), "UTF-8");
  EXPECT_EQ(detectCharsetName("<meta charset='windows-1250'>"), "WINDOWS-1250");
  // a name that is no ISO, WINDOWS or UTF name is passed over
  EXPECT_EQ(detectCharsetName("charset=latin1 ... encoding=utf-16 ..."), "UTF-16");
  EXPECT_EQ(detectCharsetName("charset=x"), "");  // 9 bytes
  EXPECT_EQ(detectCharsetName("no declaration in this text"), "");
  EXPECT_EQ(detectCharsetName(std::string(4000, ' ') + "charset=utf-8"), "");  // beyond the first 4,000 bytes

  struct Case {
    const char *name;
    int codePage;
  };
  // An ISO name gives 28590 plus the number after the last hyphen, so 15 becomes 28605 and a
  // missing number leaves 28590. Digits are read up to the first other character, which makes "2X"
  // a 2. Case and outer blanks do not matter, and 0 means no known code page.
  const Case cases[] = {{"ISO-8859-15", 28605}, {" iso-8859-1 ", 28591}, {"ISO-8859-", 28590},
                        {"ISO-8859-2X", 28592}, {"WINDOWS-1250", 1250},  {"WINDOWS-", 0},
                        {"UTF-7", 65000},       {"utf-8", 65001},        {"UTF-16", 1200},
                        {"latin1", 0},          {"", 0}};
  for (const auto &c : cases) EXPECT_EQ(charsetToCodePage(c.name), c.codePage) << c.name;
}

TEST(Encodings, DetectAndDecodeFileBytes) {
  // Byte A4 is the euro sign in ISO-8859-15 but the currency sign in Windows-1252, so the decoded
  // text proves that the declaration was followed.
  const std::string xml15 = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>\xA4</a>";
  EXPECT_EQ(detectTextCodePage(xml15), 28605);
  EXPECT_EQ(decodeTextToWide(xml15), u"<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><a>\u20AC</a>");

  const std::string utf8 = "Stra\xC3\x9F" "e";
  EXPECT_TRUE(looksLikeUtf8(utf8));
  EXPECT_EQ(detectTextCodePage(utf8), 65001);
  EXPECT_EQ(decodeTextToWide(utf8), u"Stra\u00DFe");

  // DF opens a two-byte UTF-8 sequence, but "e" cannot continue it, so the UTF-8 check fails. Code
  // page 0 then leads to Windows-1252, where 80 is the euro sign.
  const std::string ansi = "Stra\xDF" "e \x80";
  EXPECT_FALSE(looksLikeUtf8(ansi));
  EXPECT_EQ(detectTextCodePage(ansi), 0);
  EXPECT_EQ(decodeTextToWide(ansi), u"Stra\u00DFe \u20AC");

  // a declared code page we cannot convert counts as none
  EXPECT_EQ(decodeTextToWide("<?xml encoding=\"windows-9999\"?>\xE4"), u"<?xml encoding=\"windows-9999\"?>\u00E4");

  // The explicit length is needed because the text holds a zero byte, at which a plain literal
  // would be cut off.
  const std::string utf16 = std::string("\xFF\xFE" "A\0\xAC\x20", 6);
  EXPECT_EQ(detectTextCodePage(utf16), 1200);
  EXPECT_EQ(decodeTextToWide(utf16), u"A\u20AC");
  EXPECT_EQ(decodeTextToWide("\xEF\xBB\xBF" "a\xC3\xA4"), u"a\u00E4");
  EXPECT_EQ(decodeTextToWide(""), u"");
}

TEST(Encodings, ByteOrderMarks) {
  EXPECT_EQ(bomTextToWide("\xEF\xBB\xBFx\xE2\x82\xAC"), u"x\u20AC");
  EXPECT_EQ(bomTextToWide(std::string("\xFF\xFEZ\0!", 5)), u"Z");  // odd last byte ignored
  EXPECT_EQ(bomTextToWide(std::string("A\0B\0", 4)), u"AB");        // no mark: UTF-16 LE
  EXPECT_EQ(bomTextToWide(std::string("\xFE\xFF\0A", 4)), u"");     // UTF-16 BE
  // The UTF-32 LE mark begins with the same FF FE as the UTF-16 LE one. Testing only two bytes
  // would take this for UTF-16 and yield NUL units around the "A".
  EXPECT_EQ(bomTextToWide(std::string("\xFF\xFE\0\0A\0\0\0", 8)), u"");  // UTF-32 LE
  EXPECT_EQ(bytesToWideByCodePage("\x80\xE4", 0), u"\u20AC\u00E4");
  EXPECT_EQ(bytesToWideByCodePage("\xC3\xA4", 65001), u"\u00E4");
  EXPECT_EQ(bytesToWideByCodePage("\x84", 850), u"\u00E4");
  EXPECT_EQ(bytesToWideByCodePage("", 1252), u"");
}

// ---- GUIDs ------------------------------------------------------------------------

TEST(Guids, TextFormAndParsing) {
  const std::string text = guidToText(newGuid());
  // 32 hex digits, 4 hyphens and 2 braces make 38.
  ASSERT_EQ(text.size(), 38u);
  EXPECT_EQ(text.find_first_not_of("{}-0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(guidToText(textToGuid(text)), text);

  // Lower-case digits are accepted on input, while the text form is written in upper case.
  TGUID fixed = textToGuid("{0123abcd-4567-89ab-cdef-0123456789AB}");
  EXPECT_EQ(fixed.D1, 0x0123ABCDu);
  EXPECT_EQ(fixed.D4[7], 0xAB);
  EXPECT_EQ(guidToText(fixed), "{0123ABCD-4567-89AB-CDEF-0123456789AB}");
  // The null GUID stands for "none" in both directions: it prints as an empty text, and malformed
  // text parses to it.
  EXPECT_EQ(guidToText(TGUID{}), "");
  for (const char *bad : {"", "0123ABCD-4567-89AB-CDEF-0123456789AB", "{0123ABCD-4567-89AB-CDEF-0123456789AG}",
                          "{0123ABCD+4567-89AB-CDEF-0123456789AB}", "{0123ABCD-4567-89AB-CDEF-0123456789AB}x"})
    EXPECT_TRUE(isNullGuid(textToGuid(bad))) << bad;
}

// ---- Instance temp folder -------------------------------------------------------

namespace {

// The instance helper program, with its stdin and stdout connected to us.
struct THelper : TChildProcess {
  // Hides the base method to fix the program name; the first argument picks what the helper does,
  // the second is the base folder.
  bool start(const std::vector<std::string> &args) { return TChildProcess::start("InstanceTempHelper", args); }
};

}  // namespace

// Gives each test a base folder of its own below tempDir. The instance folder is dropped before
// the new base is set, so one made earlier in this process cannot be handed out again, and dropped
// once more before the base class tears down.
class InstanceTempTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    removeInstanceTempFolder();
    base = (tempDir / "temp base").string() + "/";
    setTempBaseFolder(base);
  }
  void TearDown() override {
    removeInstanceTempFolder();
    VaultraTest::TearDown();
  }
  // A folder as an ended instance leaves it: marker present, nobody holding it.
  std::string makeLeftOverFolder(const std::string &name, bool withMarker = true) {
    const std::string folder = base + name + "/";
    fs::create_directories(folder + "sub");
    writeFileBytes(folder + "sub/file.pdf", "x");
    // Without the marker the folder looks like one that an instance has created but not finished
    // setting up.
    if (withMarker) writeFileBytes(folder + "FolderId.ini", "Folder.Id=InstanceTemp\r\n");
    return folder;
  }
  // Ends with a slash, since the tests append folder names to it directly.
  std::string base;
};

TEST_F(InstanceTempTest, FolderIsMadeOnRequestWithLockedMarker) {
  // a base folder that cannot be made leaves the one set before
  writeFileBytes(tempDir / "plain file", "");
  setTempBaseFolder((tempDir / "plain file" / "sub").string());
  // With false the call only asks for the folder and creates nothing; true creates it on first use
  // and returns the same path afterwards.
  EXPECT_EQ(getInstanceTempFolder(false), "");
  const std::string folder = getInstanceTempFolder(true);
  ASSERT_FALSE(folder.empty());
  // The path ends with a slash, so its own filename is empty; parent_path removes the slash and
  // leaves the folder as the last part.
  const std::string name = fs::path(folder).parent_path().filename().string();
  EXPECT_EQ(folder, base + name + "/");
  // Ten characters of date, a blank, the twelve of "InstanceTemp" and another blank make 24; the
  // GUID follows.
  EXPECT_EQ(name.substr(0, 24), "2026-05-14 InstanceTemp ");
  EXPECT_FALSE(isNullGuid(textToGuid(name.substr(24))));
  EXPECT_EQ(readFileBytes(folder + "FolderId.ini"), "Folder.Id=InstanceTemp\r\n");
  EXPECT_EQ(getInstanceTempFolder(true), folder);
  // private to its user, whatever the umask
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

  // Another open file description cannot take the marker's lock.
  TFsLockFile other;
  ASSERT_TRUE(other.open(folder + "FolderId.ini", nullptr));
  EXPECT_EQ(other.tryLock(false, nullptr), fsLockBusy);

  removeInstanceTempFolder();
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(getInstanceTempFolder(false), "");
}

TEST_F(InstanceTempTest, FileNamesAreNumberedAndFree) {
  const std::string folder = getInstanceTempFolder(true);
  const std::string first = newInstanceTempFileName(".pdf");
  ASSERT_EQ(first.substr(0, folder.size()), folder);
  ASSERT_EQ(first.substr(first.size() - 4), ".pdf");
  // stol stops at the dot, so only the number is read. Later names are checked relative to it,
  // because the start of the count is not fixed.
  const long n = std::stol(first.substr(folder.size()));
  auto numbered = [&](long k, const char *ext) { return folder + std::to_string(n + k) + ext; };
  writeFileBytes(numbered(2, ".tmp"), "taken");
  EXPECT_EQ(newInstanceTempFileName("txt"), numbered(1, ".tmp"));  // no leading dot: ".tmp"
  EXPECT_EQ(newInstanceTempFileName(""), numbered(3, ".tmp"));     // n + 2 exists
  // Only a name is handed out, no file is created. The numbers therefore come from a running
  // count, with names already on disk skipped.
  EXPECT_FALSE(fs::exists(first));
}

TEST_F(InstanceTempTest, SubfoldersAreCleanedAndNumbered) {
  const std::string folder = getInstanceTempFolder(true);
  // Outer blanks are trimmed, and the colon and slash are removed, so a name cannot open a second
  // folder level.
  const std::string plain = newInstanceTempSubfolder(" Dokumente M\xC3\xBCller: A/B ");
  EXPECT_EQ(plain, folder + "Dokumente M\xC3\xBCller AB/");
  EXPECT_TRUE(fs::is_directory(plain));

  // Cleans to the name just used, which exists by now, so a number is appended.
  const std::string taken = newInstanceTempSubfolder("Dokumente M\xC3\xBCller AB");
  const std::string prefix = folder + "Dokumente M\xC3\xBCller AB ";
  ASSERT_EQ(taken.substr(0, prefix.size()), prefix);
  const long n = std::stol(taken.substr(prefix.size()));
  EXPECT_EQ(taken, prefix + std::to_string(n) + "/");
  struct Case {
    std::string name;
    std::string expected;
  };
  // The order matters, as each numbered name moves the count on by one. A name that is empty after
  // cleaning becomes "Temp" and is always numbered, while "..x" is free and takes no number.
  const Case cases[] = {
      {"", "Temp " + std::to_string(n + 1) + "/"},
      {" :\t ", "Temp " + std::to_string(n + 2) + "/"},
      {"..", ".. " + std::to_string(n + 3) + "/"},  // exists as the parent: numbered, stays inside
      {"../x", "..x/"},
  };
  for (const auto &c : cases) {
    const std::string made = newInstanceTempSubfolder(c.name);
    EXPECT_EQ(made, folder + c.expected) << c.name;
    EXPECT_TRUE(fs::is_directory(made)) << c.name;
  }
  // A long name is cut so that a numbered one still fits the name limit.
  const std::string longName = newInstanceTempSubfolder(std::string(400, 'x'));
  ASSERT_FALSE(longName.empty());
  EXPECT_TRUE(fs::is_directory(longName));
  const std::string longNumbered = newInstanceTempSubfolder(std::string(400, 'x'));
  ASSERT_FALSE(longNumbered.empty());
  EXPECT_TRUE(fs::is_directory(longNumbered));
}

TEST_F(InstanceTempTest, LeftOverFoldersGoLiveOnesStay) {
  const std::string stale = makeLeftOverFolder("2026-05-01 InstanceTemp {11111111-2222-3333-4444-555555555555}");
  const std::string held = makeLeftOverFolder("2026-05-02 InstanceTemp {21111111-2222-3333-4444-555555555555}");
  const std::string beingMade =
      makeLeftOverFolder("2026-05-03 InstanceTemp {31111111-2222-3333-4444-555555555555}", false);
  const std::string other = makeLeftOverFolder("2026-05-04 Something {41111111-2222-3333-4444-555555555555}");
  // Its name fits the pattern, but it is a link to a folder that is about to go. Cleanup must
  // neither remove nor follow it.
  fs::create_directory_symlink(stale, base + "link InstanceTemp {5}");

  // held from a second open file description, as another instance holds it
  TFsLockFile holder;
  ASSERT_TRUE(holder.open(held + "FolderId.ini", nullptr));
  ASSERT_EQ(holder.tryLock(true, nullptr), fsLocked);

  // Creating the own folder also clears out left-over ones, so no separate cleanup call is needed
  // here.
  const std::string mine = getInstanceTempFolder(true);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held + "sub/file.pdf"));
  EXPECT_TRUE(fs::exists(held + "FolderId.ini"));
  EXPECT_TRUE(fs::exists(beingMade + "sub/file.pdf"));
  EXPECT_TRUE(fs::exists(other + "FolderId.ini"));
  // is_symlink looks at the link itself; exists would follow it to the removed target and report
  // false.
  EXPECT_TRUE(fs::is_symlink(base + "link InstanceTemp {5}"));

  // Once its holder is gone the folder is stale too.
  holder.close();
  removeStaleInstanceFolders();
  EXPECT_FALSE(fs::exists(held));
  EXPECT_TRUE(fs::exists(mine + "FolderId.ini"));
}

TEST_F(InstanceTempTest, RunningInstancesKeepTheirFoldersCrashedOnesAreCleanedUp) {
  THelper running;
  ASSERT_TRUE(running.start({"hold", base}));
  // Waiting for this line makes sure the helper has its folder before the test goes on.
  const std::string runningFolder = running.readLine();
  ASSERT_FALSE(runningFolder.empty());

  THelper crashed;
  ASSERT_TRUE(crashed.start({"crash", base}));
  const std::string crashedFolder = crashed.readLine();
  // The helper has ended once finish returns, so its marker is no longer held when this process
  // cleans up below.
  EXPECT_EQ(crashed.finish(), 0);
  ASSERT_FALSE(crashedFolder.empty());
  EXPECT_NE(crashedFolder, runningFolder);
  EXPECT_TRUE(fs::exists(crashedFolder + "FolderId.ini"));

  const std::string mine = getInstanceTempFolder(true);
  EXPECT_NE(mine, runningFolder);
  EXPECT_FALSE(fs::exists(crashedFolder));
  EXPECT_TRUE(fs::exists(runningFolder + "FolderId.ini"));

  // The running instance removes its own folder when it ends normally.
  EXPECT_EQ(running.finish(), 0);
  EXPECT_FALSE(fs::exists(runningFolder));
  EXPECT_TRUE(fs::exists(mine));
}

TEST_F(InstanceTempTest, ForkedChildLeavesTheParentsFolder) {
  THelper forking;
  ASSERT_TRUE(forking.start({"fork", base}));
  const std::string folder = forking.readLine();
  // The second line is the helper's word that the folder outlived the forked child; the folder
  // must still go when the helper itself ends.
  EXPECT_EQ(forking.readLine(), "kept");
  EXPECT_EQ(forking.finish(), 0);
  EXPECT_FALSE(fs::exists(folder));
}

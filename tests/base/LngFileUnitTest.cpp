/*
 * Runs phrase files, given as text or as raw bytes, through parsing, look-up by number, look-up by
 * text and placeholder filling, and checks the groups, phrases and problem lines that come out.
 * Most tests load blocks into the fixture's lng, pick languages with setLanguage and then ask
 * getPhrase or translate. Loaded files stay in lng.files in load order, and many expectations
 * depend on that order. The closing part repeats the look-ups as plain scans and compares them
 * with the real ones on random files.
 */
#include "base/LngFileUnit.h"

#include <random>

#include "base/BasicsUnit.h"
#include "platform/Codepages.h"
#include "tests/base/LngTestFixture.h"

namespace {

class LngFileTest : public LngTest {};

TEST_F(LngFileTest, NumberedBlockGivesPhraseInLanguageInForce) {
  addBlocks({{"// ID=12", "DE=Speichern", "EN=Save"}});
  lng.setLanguage(lngEnglish, lngEnglish);
  TLngStrRec r = lng.getPhrase(12);
  EXPECT_EQ(r.text, "Save");
  EXPECT_EQ(r.language, lngEnglish);
  lng.setLanguage(lngGerman, lngEnglish);
  EXPECT_EQ(lng.getPhrase(12).text, "Speichern");
  // An unknown number gives an empty text with lngNone; the fallback language is no help, because
  // there is no block to read from.
  EXPECT_EQ(lng.getPhrase(13).text, "");
  EXPECT_EQ(lng.getPhrase(13).language, lngNone);
}

// A block without a number keeps phraseID 0, and findGroupByID(0) must not return it: 0 means "no
// number" and is never a key.
TEST_F(LngFileTest, BlockWithoutNumberIsFoundOnlyByText) {
  TLngFile *f = addBlocks({{"DE=Speichern", "EN=Save"}});
  ASSERT_EQ(f->groups.size(), 1u);
  EXPECT_EQ(f->groups[0]->phraseID, 0);
  EXPECT_EQ(f->findGroupByID(0), nullptr);
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(lng.translate("Speichern", lngGerman).text, "Save");
}

// Both codes stand for one language, so the block ends up with two phrases, not three, and
// "Colour" replaces "Color" because its line comes later.
TEST_F(LngFileTest, UsAndEnLinesAreBothEnglishAndTheLaterWins) {
  TLngFile *f = addBlocks({{"DE=Farbe", "us=Color", "EN=Colour"}});
  ASSERT_EQ(f->groups.size(), 1u);
  ASSERT_EQ(f->groups[0]->phrases.size(), 2u);
  EXPECT_EQ(f->groups[0]->findPhrase(lngEnglish)->text, "Colour");
}

// The text stops right after "Two", with neither a line end nor an empty line, so the end of the
// text has to close both the open line and the open block.
TEST_F(LngFileTest, LastBlockWithoutTrailingEmptyLineIsComplete) {
  TLngFile *f = lng.addLngText("DE=Eins\r\nEN=One\r\n\r\n// ID=5\r\nDE=Zwei\r\nEN=Two");
  ASSERT_EQ(f->groups.size(), 2u);
  EXPECT_EQ(f->groups[1]->phraseID, 5);
  EXPECT_EQ(f->groups[1]->findPhrase(lngEnglish)->text, "Two");
}

TEST_F(LngFileTest, MalformedLinesAreSkippedAndNamed) {
  TLngFile *f = addBlocks({{"DE=Haus", "FR=", "XX=abc", "DE =Falsch", "EN=House", "just text"}});
  ASSERT_EQ(f->groups.size(), 1u);
  const auto &g = *f->groups[0];
  ASSERT_EQ(g.phrases.size(), 2u);
  EXPECT_EQ(g.findPhrase(lngGerman)->text, "Haus");
  EXPECT_EQ(g.findPhrase(12), nullptr);
  ASSERT_EQ(f->problems.size(), 4u);
  EXPECT_EQ(f->problems[0].rfind("line 2:", 0), 0u) << f->problems[0];
  EXPECT_NE(f->problems[1].find("\"XX\""), std::string::npos);
  EXPECT_EQ(f->problems[3].rfind("line 6:", 0), 0u) << f->problems[3];
}

// A remark is split at semicolons and the first ID= item decides. "// Unit1; id= 44 ;ID=45" gives
// the items "Unit1", "id= 44" and "ID=45", so the number is 44. An item that is not a whole
// positive number gives 0, and later items are not tried in its place.
TEST_F(LngFileTest, RemarkItemsGiveTheNumber) {
  struct Case {
    const char *remark;
    int32_t id;
  } cases[] = {
      {"// ID=12", 12},
      {"// Unit1; id= 44 ;ID=45", 44},      // either case, trimmed, first item wins
      {"// ID=0;ID=7", 0},                  // only the first ID= item is read
      {"// ID=-3", 0},
      {"// ID=12x", 0},
      {"// remark without number", 0},
      {"//ID=9", 0},                        // no blank after "//": not a remark
  };
  for (const auto &c : cases) {
    TLngEnvironment env;
    TLngFile *f = env.addLngText(lngText({{c.remark, "DE=Wort"}}));
    ASSERT_EQ(f->groups.size(), 1u) << c.remark;
    EXPECT_EQ(f->groups[0]->phraseID, c.id) << c.remark;
  }
  // A later remark line of the block is read the same way.
  TLngFile *f = addBlocks({{"// ID=3", "DE=Wort", "// ID=4"}});
  // 4 replaces 3 even though a phrase line was read in between.
  EXPECT_EQ(f->groups[0]->phraseID, 4);
}

// The order within a block is the current language, then the fallback, then the first line that is
// not a remark.
TEST_F(LngFileTest, BestPhraseOrderForNumbers) {
  addBlocks({{"// ID=1", "DE=Haus", "EN=House", "FR=Maison"},
             {"// ID=2", "DE=Baum", "FR=Arbre"},
             {"// ID=3", "FR=Porte", "DE=Tür"},
             {"// ID=4 only a remark"}});
  // Block 1 answers through the EN fallback. Blocks 2 and 3 have no EN line, so their first lines,
  // DE and FR, are taken.
  lng.setLanguage(10, lngEnglish);  // Spanish, nothing in the file
  EXPECT_EQ(lng.getPhrase(1).text, "House");
  EXPECT_EQ(lng.getPhrase(2).text, "Baum");   // the first line that is not a remark
  EXPECT_EQ(lng.getPhrase(3).text, "Porte");
  // The block has nothing but its remark, and remark text is never given out as a phrase, so the
  // result equals that of an unknown number.
  EXPECT_EQ(lng.getPhrase(4).text, "");
  EXPECT_EQ(lng.getPhrase(4).language, lngNone);
  lng.setLanguage(10, lngGerman);  // English still comes before "first line"
  EXPECT_EQ(lng.getPhrase(1).text, "Haus");
  EXPECT_EQ(lng.getPhrase(3).text, "Tür");
  lng.setLanguage(12, lngEnglish);
  EXPECT_EQ(lng.getPhrase(2).text, "Arbre");
}

// When the whole text is not found, the runs of blanks and punctuation around it are cut off, the
// core is looked up, and the runs are put back around the translation: "Speichern:" becomes core
// "Speichern" plus ":", which gives "Save:".
TEST_F(LngFileTest, TranslateKeepsCutRunsAndIgnoresCase) {
  addBlocks({{"DE=Speichern", "EN=Save"}, {"DE=Name:", "EN=Name:"}});
  lng.setLanguage(lngEnglish, lngEnglish);
  struct Case {
    const char *source, *expected;
  } cases[] = {
      {"Speichern", "Save"},
      {"Speichern:", "Save:"},
      {"  Speichern  ", "  Save  "},
      {"Speichern...", "Save..."},
      {"SPEICHERN", "Save"},
      {"Laden", "Laden"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(lng.translate(c.source, lngGerman).text, c.expected) << c.source;
  EXPECT_EQ(lng.translate("Speichern:", lngGerman).language, lngEnglish);
  // A text that is not found comes back with its source language, which is how a caller can tell
  // it from a translated one.
  TLngStrRec unknown = lng.translate("Laden", lngGerman);
  EXPECT_EQ(unknown.language, lngGerman);
  // Fixed texts and text in an unknown language are never looked up.
  EXPECT_EQ(lng.translate("Speichern", lngFixed).text, "Speichern");
  EXPECT_EQ(lng.translateTo("Speichern", lngGerman, lngFixed, lngEnglish).text, "Speichern");
  // No phrase in target or fallback: the text stays.
  EXPECT_EQ(lng.translateTo("Speichern", lngGerman, 12, 10).text, "Speichern");
}

// The ignoring of case has to cover letters outside ASCII: "ü" and "Ü" differ in their UTF-8
// bytes, so folding only a to z would miss "übergehen".
TEST_F(LngFileTest, UmlautsCompareWithoutCase) {
  addBlocks({{"DE=Schließen", "EN=Close"}, {"DE=Übergehen", "EN=Skip"}});
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(lng.translate("ÜBERGEHEN", lngGerman).text, "Skip");
  EXPECT_EQ(lng.translate("übergehen", lngGerman).text, "Skip");
}

TEST_F(LngFileTest, PassesRunOverAllFilesBeforeTheNext) {
  // The exact text in the second file beats the cut core in the first, and
  // the core beats the case-insensitive text.
  addBlocks({{"DE=Ende", "EN=End (core)"}, {"DE=ENDE:", "EN=END (upper)"}});
  addBlocks({{"DE=Ende:", "EN=End (exact)"}, {"DE=Ende", "EN=second file"}});
  lng.setLanguage(lngEnglish, lngEnglish);
  // The first file offers only the core "Ende" for this text, but the exact pass reaches the
  // second file before any core is compared.
  EXPECT_EQ(lng.translate("Ende:", lngGerman).text, "End (exact)");
  // No text equals "Ende.", so the core "Ende" is looked up with tail ".", and the first file's
  // first block answers.
  EXPECT_EQ(lng.translate("Ende.", lngGerman).text, "End (core).");
  // Neither the text "ende:" nor the core "ende" exists in this spelling. In upper case the whole
  // text equals "ENDE:", so the second block of the first file answers, and no tail is added.
  EXPECT_EQ(lng.translate("ende:", lngGerman).text, "END (upper)");
  // Within one file the first block of a text wins.
  EXPECT_EQ(lng.translate("Ende", lngGerman).text, "End (core)");
}

// Number 7 exists in both files and the earlier file wins; number 8 shows that the search goes on
// to later files.
TEST_F(LngFileTest, NumbersSearchFilesInLoadOrder) {
  addBlocks({{"// ID=7", "EN=first"}});
  addBlocks({{"// ID=7", "EN=second"}, {"// ID=8", "EN=eight"}});
  EXPECT_EQ(lng.getPhrase(7).text, "first");
  EXPECT_EQ(lng.getPhrase(8).text, "eight");
}

// Numbers asked once are answered again after a file is added or the
// languages change, as the files and languages then say.
TEST_F(LngFileTest, NumbersAskedBeforeFollowLaterFilesAndLanguages) {
  addBlocks({{"// ID=7", "DE=sieben", "EN=seven"}, {"// ID=3", "DE=drei"}});
  lng.setLanguage(lngEnglish, lngGerman);
  EXPECT_EQ(lng.getPhrase(7).text, "seven");
  EXPECT_EQ(lng.getPhrase(3).text, "drei");
  EXPECT_EQ(lng.getPhrase(3).language, lngGerman);
  // Misses are asked on purpose: a remembered "not found" for 9 or 2000000 has to be dropped when
  // the next file brings these numbers.
  EXPECT_EQ(lng.getPhrase(9).text, "");
  EXPECT_EQ(lng.getPhrase(2000000).text, "");
  addBlocks({{"// ID=3", "EN=three"}, {"// ID=9", "DE=neun", "EN=nine"}, {"// ID=2000000", "EN=far"}});
  // Number 3 now has an EN line in the second file, yet "drei" stays with English in force. The
  // block is picked by load order first, and the language only chooses among the lines of that
  // block.
  struct Case {
    uint8_t current, fallback;
    int32_t id;
    const char *text;
    uint8_t language;
  } cases[] = {
      {lngEnglish, lngGerman, 7, "seven", lngEnglish}, {lngEnglish, lngGerman, 3, "drei", lngGerman},
      {lngEnglish, lngGerman, 9, "nine", lngEnglish},  {lngEnglish, lngGerman, 2000000, "far", lngEnglish},
      {lngGerman, lngEnglish, 7, "sieben", lngGerman}, {lngGerman, lngEnglish, 9, "neun", lngGerman},
      {12, lngEnglish, 3, "drei", lngGerman},          {12, lngGerman, 7, "sieben", lngGerman},
      {lngEnglish, lngGerman, 0, "", lngNone},         {lngEnglish, lngGerman, 8, "", lngNone},
  };
  for (const Case &c : cases) {
    lng.setLanguage(c.current, c.fallback);
    const TLngStrRec r = lng.getPhrase(c.id);
    EXPECT_EQ(r.text, c.text) << c.id << " in " << int(c.current);
    EXPECT_EQ(r.language, c.language) << c.id << " in " << int(c.current);
  }
  // The language set directly, as the start-up does.
  lng.currentLanguage = lngGerman;
  // This assignment bypasses setLanguage, so answers remembered per number cannot rely on that
  // method to clear them: 9 gave "nine" under the languages set last and must now give "neun".
  EXPECT_EQ(lng.getPhrase(9).text, "neun");
}

TEST_F(LngFileTest, DuplicateNumbersKeepTheFirstBlockAndAreReported) {
  TLngFile *f = addBlocks({{"// ID=7", "EN=first"}, {"// ID=7", "EN=second", "DE=zweite"}});
  EXPECT_EQ(lng.getPhrase(7).text, "first");
  ASSERT_EQ(f->problems.size(), 1u);
  EXPECT_NE(f->problems[0].find("phrase number 7"), std::string::npos);
  EXPECT_NE(f->problems[0].find("line 4"), std::string::npos);
  // The second block still serves look-ups by text.
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(lng.translate("zweite", lngGerman).text, "second");
  // Problems of a file also reach the global status list, not only f->problems.
  EXPECT_TRUE(globalStatusList->count() > 0);
}

TEST_F(LngFileTest, PhraseRoutinesBreakLinesAndFillPlaceholders) {
  addBlocks({{"// ID=1", "EN=one#13#two"},
             {"// ID=2", "EN=Copy %1 to %2 (%1)"},
             {"// ID=3", "EN=%1 records"},
             {"// ID=4", "EN=plain"}});
  lng.setLanguage(lngEnglish, lngEnglish);
  // The free functions read the global lngEnvironment, which the fixture points at lng. This one
  // leaves the "#13#" mark as it is; the CR and CRLF forms turn it into a line break.
  EXPECT_EQ(getPhraseByID(1), "one#13#two");
  EXPECT_EQ(getPhraseByIDCR(1), "one\rtwo");
  EXPECT_EQ(lng.getPhraseCRLF(1).text, "one\r\ntwo");
  // A text changed by a line break or an inserted value no longer equals the phrase in the file,
  // so it is marked lngFixed and later look-ups leave it alone. Phrase 4 has nothing to change and
  // keeps lngEnglish.
  EXPECT_EQ(lng.getPhraseCR(1).language, lngFixed);
  EXPECT_EQ(lng.getPhraseCR(4).language, lngEnglish);
  // An inserted value is never searched again, for either placeholder.
  TLngStrRec r = getPhraseRecByID1(3, "%1%2");
  EXPECT_EQ(r.text, "%1%2 records");
  EXPECT_EQ(r.language, lngFixed);
  // Both placeholders must be filled in one pass. Replacing %1 first and %2 afterwards would also
  // hit the "%2" inside the inserted "a%2" and give "Copy ab%1 to b%1 (ab%1)".
  EXPECT_EQ(getPhraseRecByID2(2, "a%2", "b%1").text, "Copy a%2 to b%1 (a%2)");
  EXPECT_EQ(getPhraseByIDInt(3, -42), "-42 records");
  EXPECT_EQ(getPhraseRecByID1(4, "x").language, lngEnglish);
}

// --- Bad files -------------------------------------------------------------------------

TEST_F(LngFileTest, FileEncodingsByMarkAndWithout) {
  std::string utf8 = "DE=Schließen\r\nEN=Close\r\n";
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and the "e" of "en" is one.
  std::string ansi = "DE=Schlie\xDF" "en\r\nEN=Close\r\n";
  // Writes the byte order mark, then each 16-bit unit as two bytes. For "ß", 0x00DF, that is DF 00
  // in little-endian order and 00 DF in big-endian order.
  auto utf16 = [](const std::string &s, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : utf8ToUtf16(s)) {
      char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      out += bigEndian ? hi : lo;
      out += bigEndian ? lo : hi;
    }
    return out;
  };
  // Every row must give the same "Schließen"; only the number of problems differs. A stray last
  // byte in UTF-16 is reported but does not spoil the phrases before it.
  struct Case {
    const char *name;
    std::string bytes;
    size_t problems;
  } cases[] = {
      {"utf8-bom", "\xEF\xBB\xBF" + utf8, 0},
      {"ansi", ansi, 0},
      {"utf16le", utf16(utf8, false), 0},
      {"utf16be", utf16(utf8, true), 0},
      {"utf8-no-bom", utf8, 1},               // read as UTF-8, but named
      {"utf16le-odd", utf16(utf8, false) + "x", 1},
  };
  for (const auto &c : cases) {
    writeFileBytes(tempPath(c.name), c.bytes);
    TLngEnvironment env;
    TLngFile *f = env.loadLngFile(tempPath(c.name).string(), false);
    ASSERT_NE(f, nullptr) << c.name;
    ASSERT_EQ(f->groups.size(), 1u) << c.name;
    EXPECT_EQ(f->groups[0]->findPhrase(lngGerman)->text, "Schließen") << c.name;
    EXPECT_EQ(f->problems.size(), c.problems) << c.name;
  }
}

// The mark at the start settles that the file is UTF-8, so the bytes FC and DF are not read as
// ANSI. Only their line is dropped: the first block keeps its English phrase and simply has no
// German one.
TEST_F(LngFileTest, BrokenUtf8LinesAreSkippedTheRestLoads) {
  writeFileBytes(tempPath("x.lng"), "\xEF\xBB\xBF" "DE=Gr\xFC\xDF" "e\r\nEN=Hello\r\n\r\nDE=Ja\r\nEN=Yes\r\n");
  TLngFile *f = lng.loadLngFile(tempPath("x.lng").string(), false);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->groups.size(), 2u);
  EXPECT_EQ(f->groups[0]->findPhrase(lngGerman), nullptr);
  EXPECT_EQ(f->groups[0]->findPhrase(lngEnglish)->text, "Hello");
  ASSERT_EQ(f->problems.size(), 1u);
  EXPECT_EQ(f->problems[0], "line 1: not valid UTF-8; skipped");
}

TEST_F(LngFileTest, UnixLineEndsStillSplitLinesAndBlocks) {
  TLngFile *f = lng.addLngText("// ID=1\nDE=Ja\nEN=Yes\n\n// ID=2\nDE=Nein\nEN=No\n");
  ASSERT_EQ(f->groups.size(), 2u);
  lng.setLanguage(lngEnglish, lngEnglish);
  EXPECT_EQ(lng.getPhrase(2).text, "No");
  // Bare LF line ends are reported once for the whole text, not once per line.
  EXPECT_EQ(f->problems.size(), 1u);
}

// A file without blocks is still a loaded file, with a problem to explain it. For a missing file
// the second argument decides: false gives nullptr and leaves lng.files as it was, true adds an
// empty file.
TEST_F(LngFileTest, EmptyOrMissingFiles) {
  writeFileBytes(tempPath("empty.lng"), "\xEF\xBB\xBF\r\n\r\n");
  TLngFile *empty = lng.loadLngFile(tempPath("empty.lng").string(), false);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->groups.empty());
  EXPECT_EQ(empty->problems, std::vector<std::string>{"no phrase block found"});

  std::string missing = tempPath("missing.lng").string();
  EXPECT_EQ(lng.loadLngFile(missing, false), nullptr);
  EXPECT_EQ(lng.files.size(), 1u);
  TLngFile *kept = lng.loadLngFile(missing, true);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->groups.empty());
  EXPECT_EQ(lng.files.size(), 2u);
}

// Names are compared without case. Where the file system tells case apart, the second name does
// not exist on disk, so the comparison with loaded files has to come before any attempt to open
// it.
TEST_F(LngFileTest, LoadingTheSameNameTwiceGivesTheLoadedFile) {
  writeFileBytes(tempPath("Vaultra.lng"), "DE=Ja\r\nEN=Yes\r\n");
  TLngFile *a = lng.loadLngFile(tempPath("Vaultra.lng").string(), false);
  TLngFile *b = lng.loadLngFile(tempPath("VAULTRA.LNG").string(), false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(lng.files.size(), 1u);
}

// --- The indexes give what a scan in file order gives ------------------------------------

struct ScanResult {
  const TTranslationsGroup *group = nullptr;
  std::string head, tail;
};

// The look-up by text as a plain scan over files, blocks and phrases.
ScanResult scanByText(const TLngEnvironment &env, uint8_t source, const std::string &text) {
  // Each pass goes through every file before the next one starts, which is what lets an exact text
  // in a late file beat a core in an early one.
  for (const auto &f : env.files)
    for (const auto &g : f->groups)
      if (auto *p = g->findPhrase(source); p && p->text == text) return {g.get(), "", ""};
  std::string head, core, tail;
  splitLngCore(text, head, core, tail);
  // With nothing cut off, this pass is skipped. Otherwise the query "Ende" would match a phrase
  // "Ende:" by its core.
  if (!head.empty() || !tail.empty())
    for (const auto &f : env.files)
      for (const auto &g : f->groups)
        if (auto *p = g->findPhrase(source); p && p->core == core) return {g.get(), head, tail};
  // The whole text is compared here, so head and tail stay empty even if the query has runs that
  // could be cut.
  for (const auto &f : env.files)
    for (const auto &g : f->groups)
      if (auto *p = g->findPhrase(source); p && upperStr(p->text) == upperStr(text)) return {g.get(), "", ""};
  return {};
}

// The look-up of a translator with its own file, all three comparisons.
ScanResult scanOwnFile(const TLngFile &f, uint8_t source, const std::string &text) {
  for (const auto &g : f.groups)
    if (auto *p = g->findPhrase(source); p && p->text == text) return {g.get(), "", ""};
  std::string head, core, tail;
  splitLngCore(text, head, core, tail);
  if (!head.empty() || !tail.empty())
    for (const auto &g : f.groups)
      if (auto *p = g->findPhrase(source); p && p->core == core) return {g.get(), head, tail};
  for (const auto &g : f.groups)
    if (auto *p = g->findPhrase(source); p && upperStr(p->text) == upperStr(text)) return {g.get(), "", ""};
  // A last pass that scanByText lacks: the core without regard to case. It also runs when nothing
  // was cut, so "ende" finds "Ende:" here, with empty head and tail.
  for (const auto &g : f.groups)
    if (auto *p = g->findPhrase(source); p && upperStr(p->core) == upperStr(core)) return {g.get(), head, tail};
  return {};
}

TEST_F(LngFileTest, IndexedLookupsMatchAScanInFileOrder) {
  // The fixed seed makes a failing query come back on the next run.
  std::mt19937 rng(20260512);
  // The words differ partly in case alone, so the passes often compete for the same query. In
  // runs, the doubled empty entry makes bare words more frequent.
  const char *words[] = {"Tür", "tür", "TÜR", "Schlüssel", "Name", "name", "Datei", "Öffnen", "Ende", "ok"};
  const char *runs[] = {"", "", ":", " ", "...", " :", "."};
  auto pick = [&](auto &arr) { return std::string(arr[rng() % std::size(arr)]); };
  auto randomText = [&] { return pick(runs) + pick(words) + pick(runs); };
  auto makeFile = [&](int blocks) {
    std::string text;
    for (int i = 0; i < blocks; ++i) {
      // Numbers run from 1 to 40 over 150 blocks, about half of them numbered, so repeats are
      // common and the rule that the first block wins gets used.
      if (rng() % 2) text += "// ID=" + std::to_string(1 + rng() % 40) + "\r\n";
      text += "DE=" + randomText() + "\r\n";
      // The appended i makes every EN text within a file different, while the DE texts repeat
      // freely.
      if (rng() % 3) text += "EN=" + randomText() + " " + std::to_string(i) + "\r\n";
      text += "\r\n";
    }
    return text;
  };
  lng.addLngText(makeFile(150));
  lng.addLngText(makeFile(150));
  for (int i = 0; i < 3000; ++i) {
    std::string query = randomText();
    uint8_t source = rng() % 4 ? lngGerman : lngEnglish;
    // The scan reads the parsed groups, so whatever the parser made of a line, both sides see the
    // same phrases and only the look-up is compared.
    ScanResult expected = scanByText(lng, source, query);
    std::string head, tail;
    EXPECT_EQ(lng.findGroupByText(source, query, head, tail), expected.group) << query;
    EXPECT_EQ(head, expected.head) << query;
    EXPECT_EQ(tail, expected.tail) << query;

    const TLngFile &own = *lng.files[1];
    ScanResult ownExpected = scanOwnFile(own, source, query);
    // head and tail still hold the results of the look-up above, so the checks below also show
    // that the call overwrites them, even when it finds nothing.
    EXPECT_EQ(own.findGroupByText(source, query, true, true, true, head, tail), ownExpected.group) << query;
    EXPECT_EQ(head, ownExpected.head) << query;
    EXPECT_EQ(tail, ownExpected.tail) << query;
  }
  // 0 and 41 lie just outside the numbers that makeFile gives out, so neither may be found. Blocks
  // without a number hold phraseID 0, hence the id > 0 test in the scan.
  for (int id = 0; id <= 41; ++id) {
    const TTranslationsGroup *expected = nullptr;
    for (const auto &f : lng.files) {
      for (const auto &g : f->groups)
        if (id > 0 && g->phraseID == id) {
          expected = g.get();
          break;
        }
      if (expected) break;
    }
    const TTranslationsGroup *found = nullptr;
    // The assignment inside the condition stops at the first file that knows the number, in the
    // same order as the scan.
    for (const auto &f : lng.files)
      if ((found = f->findGroupByID(id))) break;
    EXPECT_EQ(found, expected) << id;
  }
}

}  // namespace

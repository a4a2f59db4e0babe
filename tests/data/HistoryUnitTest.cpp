/*
 * Checks the yearly journal: joining and splitting lines, appending them to a file per year,
 * reading them back by class and id, and deleting, anonymizing, searching and copying them.
 * HistoryTest opens two TActionJournal objects on one folder to stand for two workstations, which
 * meet in the journal files; much of what one writes is therefore read through the other. The log
 * methods choose the year from the test clock, while appendLine is told the year. Several tests
 * read first on purpose, so that a journal already has its list of years when a new file appears.
 */
#include <filesystem>
#include <memory>
#include <random>

#include "base/EncodingUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Line format ----

TEST(JournalLine, ItemReferencesAndQuoting) {
  std::string ref;
  // The semicolon separates the fields of a reference, so one inside the name is turned into a
  // comma: "Tür 1;2" comes back as "Tür 1,2". The name is stored scrambled, class and id in the
  // clear.
  journalItemKey(ref, 4, 17, "Tür 1;2");
  EXPECT_EQ(ref, "c=4;i=17;n=" + shiftScramble("Tür 1,2"));
  TJournalItemRef parsed;
  parseJournalItemKey(ref, parsed);
  EXPECT_EQ(parsed.recordClass, 4);
  EXPECT_EQ(parsed.id, 17);
  EXPECT_EQ(parsed.name, "Tür 1,2");

  std::string user;
  // A user reference has no class field; it starts directly with the id.
  journalUserKey(user, 12, "anna");
  EXPECT_EQ(user, "i=12;n=" + shiftScramble("anna"));

  // A value with a blank or a comma makes the item quoted; quotes are doubled.
  std::string line = joinJournalItems({{"a", "New"}, {"o", "c=4;i=1;n=a b"}, {"r", "x,\"y\""}});
  EXPECT_EQ(line, "a=New,\"o=c=4;i=1;n=a b\",\"r=x,\"\"y\"\"\"");
  std::vector<std::pair<std::string, std::string>> items;
  splitJournalLine(line, items);
  ASSERT_EQ(items.size(), 3u);
  // The first '=' ends the item's name; the later ones belong to the value, which is a reference
  // with fields of its own.
  EXPECT_EQ(items[1].second, "c=4;i=1;n=a b");
  EXPECT_EQ(items[2].second, "x,\"y\"");
}

TEST(JournalLine, MalformedLinesAreReadAsFarAsTheyAreSound) {
  // An item without '=' or without a name is dropped. A quote that is not closed runs to the end
  // of the line and still yields its item, and text after a closing quote makes no item of its
  // own.
  struct Case {
    const char *line;
    size_t items;
  } cases[] = {
      {"", 0},
      {",,,", 0},
      {"a=New,\"o=c=4;i=1;n=unterminated", 2},
      {"noequals,a=Del", 1},
      {"=x,a=Login", 1},
      {"\"a=Trans2\"junk,d=2026", 2},
      {"\"", 0},
  };
  for (const Case &c : cases) {
    std::vector<std::pair<std::string, std::string>> items;
    splitJournalLine(c.line, items);
    EXPECT_EQ(items.size(), c.items) << c.line;
  }
  TJournalItemRef ref;
  // An id that is missing, negative or no number becomes 0, which callers can take as no record.
  for (const char *text : {"", "c=x;i=-5", "c=999;i=abc;n=", ";;;", "c=5"}) {
    parseJournalItemKey(text, ref);
    EXPECT_EQ(ref.id, 0) << text;
  }
  // A class out of range becomes 0, while the id next to it is still read. The record is reused
  // from the loop, so nothing of the earlier text may remain in it.
  parseJournalItemKey("c=999;i=3", ref);
  EXPECT_EQ(ref.recordClass, 0);
  EXPECT_EQ(ref.id, 3);

  // An emptied line record leaves nothing of the line read before.
  TJournalLineRec line{"2026-01-02", "Trans2", "7", {1, 4, "K"}, {2, 5, "P"}, {3, 1, "U"}};
  clearJournalLineRec(line);
  for (const TJournalItemRef *r : {&line.item, &line.partner, &line.user}) {
    EXPECT_EQ(r->id, 0);
    EXPECT_EQ(r->recordClass, 0);
    EXPECT_TRUE(r->name.empty());
  }
  EXPECT_TRUE(line.date.empty() && line.action.empty() && line.engraving.empty());
}

TEST(JournalLine, RandomLinesSplitAndJoinBack) {
  // The seed is fixed, so a failing line turns up again in the next run.
  std::mt19937 random(11);
  // Separators, quotes and a control character are frequent here, and the two bytes of the
  // no-break space are drawn singly, which also produces broken UTF-8.
  const std::string alphabet = "a=o,\";c i n\x01\xC2\xA0xyz";
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    for (int n = random() % 80; n > 0; --n) line += alphabet[random() % alphabet.size()];
    std::vector<std::pair<std::string, std::string>> items, again;
    splitJournalLine(line, items);
    for (const auto &item : items) {
      TJournalItemRef ref;
      // Nothing is compared here; the parser just has to cope with whatever value the splitter
      // delivers.
      parseJournalItemKey(item.second, ref);
    }
    // What was read is written so that it reads back the same.
    splitJournalLine(joinJournalItems(items), again);
    EXPECT_EQ(again, items) << line;
  }
}

TEST(JournalLine, TransferKindsSearchKeysAndTags) {
  // The kind is the single digit right after "Trans", so "Trans23" gives 2. Without a digit, or
  // after another word, it is 0.
  EXPECT_EQ(journalTransferKind("Trans"), 0);
  EXPECT_EQ(journalTransferKind("Trans2"), 2);
  EXPECT_EQ(journalTransferKind("Trans23"), 2);
  EXPECT_EQ(journalTransferKind("Tran2"), 0);
  std::string key;
  journalItemSearchKey(key, 5, 12);
  // The closing semicolon keeps id 12 from matching 120, and the leading '=' ties the class to the
  // start of an item's value. Without a class the id part alone is searched, and id 0 gives an
  // empty key.
  EXPECT_EQ(key, "=c=5;i=12;");
  journalItemSearchKey(key, 0, 12);
  EXPECT_EQ(key, "i=12;");
  journalItemSearchKey(key, 0, 0);
  EXPECT_EQ(key, "");
  int32_t tag = journalLineTag(2026, 7);
  EXPECT_EQ(journalTagYear(tag), 2026);
  EXPECT_EQ(journalTagIndex(tag), 7);
  // A tag packs year and line index into 32 bits. An index of 524288 no longer fits, and the
  // answer is 0, the tag that stands for no line.
  EXPECT_EQ(journalLineTag(2026, 1 << 19), 0);
}

// ---- Files ----

class HistoryTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    env.localNow = encodeDateTime(2026, 6, 15, 10, 30, 0, 0);
    folder = tempDir.string() + "/";
    ws1 = std::make_unique<TActionJournal>();
    ws2 = std::make_unique<TActionJournal>();
    ws1->setFolder(folder);
    ws2->setFolder(folder);
    ws1->userRef = "i=12;n=" + shiftScramble("anna");
    ws2->userRef = "i=13;n=" + shiftScramble("bert");
  }
  void TearDown() override {
    // The journals are destroyed before the base fixture is torn down, since they work in its
    // temporary folder.
    ws1.reset();
    ws2.reset();
    VaultraTest::TearDown();
  }
  // Collects the lines of one record over all years the journal knows, in the order in which it
  // returns them.
  std::vector<std::string> read(TActionJournal &j, uint8_t cls, int64_t id) {
    TStringList lines;
    j.readAllYears(cls, id, &lines);
    std::vector<std::string> out;
    for (int32_t i = 0; i < lines.Count(); ++i) out.push_back(lines.Strings(i));
    return out;
  }
  std::string folder;
  std::unique_ptr<TActionJournal> ws1, ws2;
};

TEST_F(HistoryTest, LinesOfOneWorkstationAreReadByAnother) {
  ws1->logNew(4, 17, "Haupt, Tür", "3/5");
  // A login of another record stands between the two lines of key 17, so the count of 2 below also
  // proves the filter by class and id.
  ws2->logLogin(1, 13, "bert");
  ws1->logRename(4, 17, "Haupt, Tür", "Haupt 2");
  EXPECT_TRUE(std::filesystem::exists(tempDir / "Log2026.alg"));
  // The file holds no line in the clear.
  EXPECT_EQ(readFileBytes(tempDir / "Log2026.alg").find("New"), std::string::npos);

  std::vector<std::string> lines = read(*ws2, 4, 17);
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::pair<std::string, std::string>> items;
  splitJournalLine(lines[0], items);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0], (std::pair<std::string, std::string>{"a", "New"}));
  EXPECT_EQ(items[1].first, "d");
  // Date and time are joined by a no-break space, which unlike a blank does not force the item
  // into quotes. The literal is split because the escape would otherwise swallow the digits "10"
  // that follow.
  EXPECT_EQ(items[1].second, "2026-06-15\xC2\xA0" "10:30:00");
  EXPECT_EQ(items[2].first, "o");
  EXPECT_EQ(items[3], (std::pair<std::string, std::string>{"u", "i=12;n=" + shiftScramble("anna")}));
  EXPECT_EQ(items[4], (std::pair<std::string, std::string>{"stock", "3/5"}));
  EXPECT_EQ(items[5].first, "utc");
  TJournalItemRef o;
  parseJournalItemKey(items[2].second, o);
  EXPECT_EQ(o.name, "Haupt, Tür");
  // A rename keeps the earlier name in an item of its own, unscathed by the comma and the blank in
  // it.
  EXPECT_EQ(journalLineValue(lines[1], "oldName"), "Haupt, Tür");
  EXPECT_EQ(read(*ws1, 1, 13).size(), 1u);  // the other workstation's login
}

TEST_F(HistoryTest, TheWorkstationThatMadeTheFileTagsLinesAsTheOthers) {
  ws1->logDelete(4, 1, "K1");
  ws1->logDelete(4, 2, "K2");
  TStringList own, other;
  ws1->readYear(4, 2, "2026", &own);
  ws2->readYear(4, 2, "2026", &other);
  ASSERT_EQ(own.Count(), 1);
  ASSERT_EQ(other.Count(), 1);
  // The tag travels in the object slot of the string list, next to the line's text. Both journals
  // must number lines alike, as a tag taken from one is used to fetch the line from the other.
  const int32_t tag = journalObjectToTag(own.Objects(0));
  EXPECT_EQ(journalTagIndex(tag), 2);  // after the header line and K1's line
  EXPECT_EQ(tag, journalObjectToTag(other.Objects(0)));
  std::string line;
  ws2->getLine(line, tag);
  EXPECT_EQ(line, own.Strings(0));
  ws1->getLine(line, tag);
  EXPECT_EQ(line, own.Strings(0));
}

TEST_F(HistoryTest, BackDatedLineGoesToItsYearAndRebuildsTheYearList) {
  // The list is built before any file exists and still holds the current year. The append below
  // creates Log2025.alg and must refresh both the list and earliestYear by itself.
  ws1->rebuildYears();
  ASSERT_EQ(ws1->years, std::vector<std::string>{"2026"});
  ws1->appendLine("2025", "a=Trans2,d=2025-12-31\xC2\xA0" "09:00:00,o=c=4;i=1;n=", true);
  EXPECT_TRUE(std::filesystem::exists(tempDir / "Log2025.alg"));
  EXPECT_EQ(ws1->years, (std::vector<std::string>{"2025", "2026"}));
  EXPECT_EQ(ws1->earliestYear, 2025);
}

// A program that runs over New Year's Eve: the lines after midnight go to
// the new year's file, and every workstation reads them with the old ones.
TEST_F(HistoryTest, LinesAfterTheTurnOfTheYearAreReadWithTheEarlierOnes) {
  env.localNow = encodeDateTime(2026, 12, 31, 23, 59, 0, 0);
  ws1->logNew(4, 17, "K", "1/1");
  // Both journals read now, so both hold a list of years without 2027; ws2 writes nothing
  // afterwards and has to notice the new file on its own.
  ASSERT_EQ(read(*ws1, 4, 17).size(), 1u);
  ASSERT_EQ(read(*ws2, 4, 17).size(), 1u);
  env.localNow = encodeDateTime(2027, 1, 1, 0, 1, 0, 0);
  ws1->logRename(4, 17, "K", "K2");
  EXPECT_TRUE(std::filesystem::exists(tempDir / "Log2027.alg"));
  for (TActionJournal *j : {ws1.get(), ws2.get()}) {
    EXPECT_EQ(read(*j, 4, 17).size(), 2u);
    EXPECT_EQ(j->years, (std::vector<std::string>{"2026", "2027"}));
  }
}

// Lines filed under the next year before that year has begun here: from a
// workstation in a zone where it has (Auckland at 10:00 on New Year's Day is
// still 16:00 on New Year's Eve in New York), or a handover dated into the
// next year. Every workstation that has already read the journal reads them
// with the others, and a copy of the journal takes their file along.
TEST_F(HistoryTest, LinesOfTheNextYearAreReadBeforeThatYearHasBegunHere) {
  // An empty yearKey means that the writer's own clock picks the year through logRename; otherwise
  // appendLine is given the year and the date of the line.
  struct Case {
    const char *what;
    double writerOffset;  // hours, local minus UTC
    TDateTime writerNow;  // local
    std::string yearKey, date;
  };
  const Case cases[] = {
      {"written in Auckland", 13, encodeDateTime(2027, 1, 1, 10, 0, 0, 0), "", ""},
      {"dated into the next year", -5, encodeDateTime(2026, 12, 31, 16, 0, 0, 0), "2027", "2027-01-04 08:00"},
  };
  int n = 0;
  for (const Case &c : cases) {
    // Each case gets its own folder, so the 2027 file of the first case cannot help the second.
    const std::filesystem::path dir = tempDir / ("case" + std::to_string(++n));
    std::filesystem::create_directories(dir);
    TActionJournal here, there;
    here.setFolder(dir.string() + "/");
    there.setFolder(dir.string() + "/");
    env.utcOffsetHours = -5;
    env.localNow = encodeDateTime(2026, 12, 31, 16, 0, 0, 0);
    here.logNew(4, 17, "K", "1/1");
    ASSERT_EQ(read(here, 4, 17).size(), 1u);
    ASSERT_EQ(read(there, 4, 17).size(), 1u);

    env.utcOffsetHours = c.writerOffset;
    env.localNow = c.writerNow;
    if (c.yearKey.empty()) {
      there.logRename(4, 17, "K", "K2");
    } else {
      std::string o;
      journalItemKey(o, 4, 17, "K2");
      there.appendLine(c.yearKey, joinJournalItems({{"a", "Trans2"}, {"d", c.date}, {"o", o}}), true);
    }
    ASSERT_TRUE(std::filesystem::exists(dir / "Log2027.alg")) << c.what;

    // Back in New York it is half an hour later and still 2026, so a journal that counted years up
    // to its own clock would miss the new file.
    env.utcOffsetHours = -5;
    env.localNow = encodeDateTime(2026, 12, 31, 16, 30, 0, 0);
    for (TActionJournal *j : {&here, &there}) {
      EXPECT_EQ(read(*j, 4, 17).size(), 2u) << c.what;
      EXPECT_EQ(j->years, (std::vector<std::string>{"2026", "2027"})) << c.what;
    }
    ASSERT_TRUE(here.copyFiles((dir / "copy").string()));
    EXPECT_EQ(readFileBytes(dir / "copy" / "Log2027.alg"), readFileBytes(dir / "Log2027.alg")) << c.what;
  }
}

// A line back-dated into a year without a file yet, written within an outer
// deferral (as a handover writes it): the year is read from then on, although
// its file is written only when the deferral ends.
TEST_F(HistoryTest, ABackDatedLineOfADeferredChangeIsReadWithItsNewYear) {
  env.localNow = encodeDateTime(2027, 1, 2, 9, 0, 0, 0);
  ws1->logNew(4, 17, "K", "1/1");
  // Reading first fixes a list of years while Log2026.alg does not exist.
  ASSERT_EQ(read(*ws1, 4, 17).size(), 1u);
  std::string o;
  journalItemKey(o, 4, 17, "K");
  ws1->files()->beginDefer();
  ws1->appendLine("2026", joinJournalItems({{"a", "Trans2"}, {"d", "2026-12-31"}, {"o", o}}), true);
  ws1->files()->endDefer();
  EXPECT_EQ(read(*ws1, 4, 17).size(), 2u);
  EXPECT_EQ(ws1->years, (std::vector<std::string>{"2026", "2027"}));
}

TEST_F(HistoryTest, AWrongClockIsReportedOnceNotAtEveryRead) {
  env.localNow = encodeDateTime(2019, 5, 1, 12, 0, 0, 0);
  ws1->logNew(4, 17, "K", "1/1");
  read(*ws1, 4, 17);
  journalYears();
  // The count is taken after the first read and the first journalYears() call. The rounds below
  // must add no message, yet the line filed under 2019 is still read each time.
  const size_t told = hooks.texts().size();
  EXPECT_TRUE(hooks.saw("Date error: Year 2019"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read(*ws1, 4, 17).size(), 1u);
    journalYears();
  }
  EXPECT_EQ(hooks.texts().size(), told);
}

TEST_F(HistoryTest, TenantFileNames) {
  // The base name replaces "Log" and the year follows directly, so the trailing blank is part of
  // the name.
  ws1->setBaseName("Log-Nord ");
  ws1->logLogin(1, 12, "anna");
  EXPECT_TRUE(std::filesystem::exists(tempDir / "Log-Nord 2026.alg"));
}

TEST_F(HistoryTest, DeletingEmptiesLinesInPlaceSoOtherTagsStayValid) {
  for (int i = 1; i <= 4; ++i) ws1->logDelete(4, i, "K" + std::to_string(i));
  TStringList lines;
  // Class 0 and id 0 select every line of the year.
  ws1->readYear(0, 0, "2026", &lines);
  ASSERT_GE(lines.Count(), 4);
  int32_t tag2 = 0, tag4 = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    // Names stand scrambled in the lines, so the search text has to be scrambled as well.
    if (lines.Strings(i).find("n=" + shiftScramble("K2")) != std::string::npos) tag2 = journalObjectToTag(lines.Objects(i));
    if (lines.Strings(i).find("n=" + shiftScramble("K4")) != std::string::npos) tag4 = journalObjectToTag(lines.Objects(i));
  }
  ASSERT_NE(tag2, 0);
  ASSERT_EQ(journalTagIndex(tag4), journalTagIndex(tag2) + 2);
  // One of the four tags counts: 0 stands for no line, the second belongs to 2025 and not to the
  // year given, and index 999 lies beyond the end of the file.
  EXPECT_EQ(ws2->deleteLines("2026", {tag2, 0, journalLineTag(2025, 1), journalLineTag(2026, 999)}), 1);
  std::string line;
  // The line was deleted through ws2, and ws1 must see it emptied. It keeps its place, so the tag
  // of K4, two lines further on, still leads to K4.
  ws1->getLine(line, tag2);
  EXPECT_EQ(line, "");
  ws1->getLine(line, tag4);
  EXPECT_NE(line.find("n=" + shiftScramble("K4")), std::string::npos);
  ws1->getLine(line, 0);
  EXPECT_EQ(line, "");
}

TEST_F(HistoryTest, AnonymizingCoversFilesThatAreNotOpen) {
  std::string person;
  journalItemKey(person, 5, 77, "Carla Muster");
  for (const char *year : {"2019", "2024", "2026"})
    ws1->appendLine(year, std::string("a=Trans2,d=") + year + "-01-01,\"dest=" + person + "\",oldName=Carla", true);
  // A line of another person in the same file, to show that anonymizing one leaves the other's
  // name alone.
  ws1->appendLine("2026", "a=Trans2,d=2026-01-01,\"dest=c=5;i=78;n=" + shiftScramble("Other") + "\"", true);

  TActionJournal fresh;  // has not opened any file yet
  fresh.setFolder(folder);
  std::vector<std::string> unreachable;
  EXPECT_TRUE(fresh.anonymizePerson(77, &unreachable));
  EXPECT_TRUE(unreachable.empty());

  std::vector<std::string> lines = read(*ws2, 5, 77);
  // 2019 lies within the 30 years; every year's line was changed.
  ws2->years = {"2019", "2024", "2026"};
  lines = read(*ws2, 5, 77);
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string &l : lines) {
    TJournalItemRef ref;
    // The reference keeps class and id, which is why the lines are still found under 77; the name
    // in it is replaced and the old name is emptied.
    parseJournalItemKey(journalLineValue(l, "dest"), ref);
    EXPECT_EQ(ref.name, "(deleted)");
    EXPECT_EQ(journalLineValue(l, "oldName"), "");
  }
  std::vector<std::string> other = read(*ws2, 5, 78);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_NE(other[0].find(shiftScramble("Other")), std::string::npos);
}

TEST_F(HistoryTest, AnonymizingReportsFilesItCannotRewrite) {
  std::string person;
  journalItemKey(person, 5, 77, "Carla");
  ws1->appendLine("2024", "a=Trans2,\"dest=" + person + "\"", true);
  TActionJournal fresh;
  fresh.setFolder(folder);
  fresh.files()->setWriteEnabled(false);  // its files cannot be rewritten
  std::vector<std::string> unreachable;
  // A file that cannot be rewritten makes the result false and is listed by name, so the caller
  // can tell where the person's name remains.
  EXPECT_FALSE(fresh.anonymizePerson(77, &unreachable));
  ASSERT_EQ(unreachable.size(), 1u);
  EXPECT_NE(unreachable[0].find("Log2024.alg"), std::string::npos);
}

TEST_F(HistoryTest, PdfIndexFindsReceiptsOfAHoldingAndOfAPerson) {
  const std::string lig = "{11111111-2222-4333-8444-555555555555}";
  const std::string pdf = "{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}";
  std::string person;
  journalItemKey(person, 5, 77, "Carla");
  ws1->appendLine("2026", "a=Trans2,d=2026-06-15,\"dest=" + person + "\",lig=" + lig, true);
  // The GUID in "lig" ties a receipt to its handover: both lines carry it, and the receipt's line
  // adds the GUID of the PDF.
  ws1->logPdf(lig, pdf, "2026-06-15", "17", 8);
  ws1->logPdf(lig, "not a guid", "2026-06-15", "", 2);  // written, not indexed

  // The caller owns the returned list, hence the unique_ptr. For a null GUID there is no list but
  // a null pointer.
  std::unique_ptr<TFoundPdfGuidsList> found(ws2->findPdfsOfLineGuid(textToGuid(lig)));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->count(), 1);
  EXPECT_EQ(findPdfOfKind(found.get(), 3), found->record(0));  // 8 answers 3
  EXPECT_EQ(findPdfOfKind(found.get(), 2), nullptr);
  EXPECT_EQ(ws2->findPdfsOfLineGuid(TGUID{}), nullptr);

  // The documents are looked up below the data folder, which is a global setting and is cleared
  // again at the end of the test.
  getPgmSet().dataFolder = folder;
  std::filesystem::create_directories(tempDir / "Documents" / "2026");
  writeFileBytes(tempDir / "Documents" / "2026" / ("2026-06-15 10.30 #Ausgabe " + pdf + ".pdf"), "%PDF");
  TStringList files;
  // The way leads from the person to the lines naming them, from there by the handover's GUID to
  // the PDF's GUID, and by that to the file whose name contains it.
  ws2->collectPersonPdfFiles(77, &files);
  ASSERT_EQ(files.Count(), 1);
  EXPECT_NE(files.Strings(0).find(pdf), std::string::npos);
  getPgmSet().dataFolder.clear();
}

// A receipt is journalled in the year it is kept: for a handover of an
// earlier year (a receipt made later, or kept just after New Year) it
// stands in another year's file than its handover, and is still one of
// the person's documents.
TEST_F(HistoryTest, APersonsReceiptKeptInALaterYearIsFound) {
  const std::string lig = "{11111111-2222-4333-8444-555555555555}";
  const std::string pdf = "{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}";
  std::string person;
  journalItemKey(person, 5, 77, "Carla");
  ws1->appendLine("2025", "a=Trans2,d=2025-12-31,\"dest=" + person + "\",lig=" + lig, true);
  ws1->logPdf(lig, pdf, "2026-01-02", "17", 2);

  getPgmSet().dataFolder = folder;
  std::filesystem::create_directories(tempDir / "Documents" / "2026");
  writeFileBytes(tempDir / "Documents" / "2026" / ("2026-01-02 08.00 #0017 " + pdf + ".pdf"), "%PDF");
  TStringList files;
  // The person stands just in the 2025 line, so the receipt can be found through the shared GUID
  // alone, looked up across the years.
  ws2->collectPersonPdfFiles(77, &files);
  ASSERT_EQ(files.Count(), 1);
  EXPECT_NE(files.Strings(0).find(pdf), std::string::npos);
  getPgmSet().dataFolder.clear();
}

TEST_F(HistoryTest, NamesOfPersonsInTheJournal) {
  std::string a, b, u;
  journalItemKey(a, 5, 2, "Zora");
  journalItemKey(b, 5, 3, "Anton");
  journalItemKey(u, 4, 9, "Zentral");
  ws1->appendLine("2026", "a=Trans2,\"o=" + u + "\",\"dest=" + a + "\"", true);
  ws1->appendLine("2026", "a=Trans3,\"o=" + u + "\",\"src=" + b + "\"", true);
  ws1->appendLine("2026", "a=Trans3,\"o=" + u + "\",\"src=" + b + "\"", true);
  TStringList names;
  ws2->collectItemNames(5, "", &names);
  // Anton occurs in two lines but is listed once, and the names come sorted, not in the order of
  // the journal. The object slot carries the record's id.
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Strings(0), "Anton");
  EXPECT_EQ(reinterpret_cast<intptr_t>(names.Objects(0)), 3);
  EXPECT_EQ(names.Strings(1), "Zora");
  // Class 0 takes names of any class, and the filter ignores case: "zen" finds "Zentral". The list
  // is reused, so the call has to drop the names from before.
  ws2->collectItemNames(0, "zen", &names);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names.Strings(0), "Zentral");
}

TEST_F(HistoryTest, CopyingTheJournal) {
  // A new journal has no file yet: nothing is copied, and that is no failure.
  EXPECT_TRUE(ws1->copyFiles(tempDir.string() + "/none"));
  // The target folder is created even when there is nothing to put into it.
  EXPECT_TRUE(std::filesystem::is_empty(tempDir / "none"));
  ws1->appendLine("2025", "a=Login", true);
  ws1->logLogin(1, 12, "anna");
  ws1->rebuildYears();
  EXPECT_TRUE(ws1->copyFiles(tempDir.string() + "/copy"));
  EXPECT_EQ(readFileBytes(tempDir / "copy" / "Log2025.alg"), readFileBytes(tempDir / "Log2025.alg"));
  EXPECT_TRUE(std::filesystem::exists(tempDir / "copy" / "Log2026.alg"));
}

}  // namespace

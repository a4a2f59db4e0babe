// The import journal list and the joining of two columns.
#include <filesystem>
#include <string>
#include <vector>

#include "base/SLUnit.h"
#include "data/MandantUnit.h"
#include "exchange/BookingUnit.h"
#include "exchange/ConcatCellsUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportUnit.h"
#include "exchange/StringGridUnit.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

// Fixture that swaps the journal window and the file chooser for two hooks, so a test can see what
// would have been shown and decide which file is picked. The hook lambdas capture nothing and
// reach their results through static members. Those members outlive a single test, so SetUp resets
// them, and TearDown takes the hooks out again.
class BookingUnitTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // The lines are copied out because the list belongs to the caller. shownLines holds only the
    // latest window, while windowsShown keeps counting through the whole test.
    showImportJournalWindowHook = [](const TStrings &lines) {
      shownLines.clear();
      for (int32_t i = 0; i < lines.Count(); ++i) shownLines.push_back(lines.Strings(i));
      ++windowsShown;
    };
    // Answers with whatever the test put into chosenFile beforehand. A non-empty askedFolder
    // proves that the chooser was reached at all.
    chooseImportJournalFileHook = [](const std::string &folder) {
      askedFolder = folder;
      return chosenFile;
    };
    windowsShown = 0;
    shownLines.clear();
    askedFolder.clear();
    chosenFile.clear();
  }
  void TearDown() override {
    // The hooks go before the base fixture is torn down, so no later test in this program writes
    // into these members.
    showImportJournalWindowHook = nullptr;
    chooseImportJournalFileHook = nullptr;
    ImportTest::TearDown();
  }
  static inline int windowsShown = 0;
  static inline std::vector<std::string> shownLines;
  static inline std::string askedFolder;
  static inline std::string chosenFile;
};

TEST_F(BookingUnitTest, JournalsOfBothEncodingsShowTheirUmlauts) {
  const std::string heading = std::string(kImportJournalHeading) + "\r\n";
  // The same entry in two encodings: UTF-8 behind its three-byte mark, and single bytes without a
  // mark, where FC is the ü. The literal is split before the "d" because a hex escape would
  // otherwise take that letter in as a further digit.
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"utf8.csv", "\xEF\xBB\xBF" + heading + "Key\t7\tSchlüssel Süd\t\t+2\t5\r\n"},
      {"ansi.csv", heading + "Key\t7\tSchl\xFCssel S\xFC" "d\t\t+2\t5\r\n"},
  };
  for (const auto &c : cases) {
    showImportJournalFile(writeText(c.name, c.bytes));
    // Heading and one entry make two lines; the closing line break must not add a third. ASSERT is
    // needed because the next check indexes the second line.
    ASSERT_EQ(shownLines.size(), 2u) << c.name;
    EXPECT_EQ(shownLines[1], "Key\t7\tSchlüssel Süd\t\t+2\t5") << c.name;
  }
  // Written by the journal writer, read back the same.
  TStringList lines;
  // The heading is an ordinary first line of the list, so the entry comes back at index 1.
  lines.Add(kImportJournalHeading);
  lines.Add("Cyl\t9\tZylinder Köln\tNeu\t+\t3");
  const std::string file = (tempDir / "written.csv").string();
  ASSERT_TRUE(saveImportJournalFile(lines, file));
  showImportJournalFile(file);
  EXPECT_EQ(shownLines.at(1), "Cyl\t9\tZylinder Köln\tNeu\t+\t3");
}

// The journal kept in one text is saved and shown as the list of its lines
// is: plain lines, names of Windows-1252, one beyond it (UTF-8 behind the
// mark), bytes that are no UTF-8, long names, and no entry at all.
TEST_F(BookingUnitTest, TheJournalInOneTextIsSavedAndShownAsItsList) {
  const std::vector<std::vector<std::string>> cases = {
      {"K1", "Z 12", "Tor 12345678", "Tor 1234567"},
      {"Schl\xC3\xBCssel S\xC3\xBC" "d", "Zylinder K\xC3\xB6ln"},
      {"\xCE\xA9 Omega", "M\xFCller", std::string(300, 'L')},
      {}};
  int32_t n = 0;
  for (const std::vector<std::string> &names : cases) {
    // Entries gather in shared state, so each case has to start from an empty list.
    clearImportChangeLines();
    int32_t i = 0;
    for (const std::string &name : names) {
      TImportChange entry;
      // Raised before use, so entries count from 1: odd ones are keys, even ones cylinders, and
      // each third has no count. Four names give key 7 with "1", cylinder 14 with "2", key 21 with
      // "" and cylinder 28 with "4".
      ++i;
      beginChangeEntry(entry, i % 2 ? kClassKey : kClassCylinder, name, std::to_string(i * 7));
      markNewItem(entry, i % 3 ? std::to_string(i) : "");
      commitChangeEntry(entry);
    }
    // Both forms are built from the same entries before these are cleared. The list comes second,
    // so building the journal must leave the entries in place.
    const std::unique_ptr<TImportJournal> journal = buildImportJournal();
    const std::unique_ptr<TStringList> list(buildImportJournalLines());
    clearImportChangeLines();
    const std::string fromList = (tempDir / ("list" + std::to_string(n) + ".csv")).string();
    const std::string fromJournal = (tempDir / ("journal" + std::to_string(n) + ".csv")).string();
    // The file names are already made here, so list0.csv is reported as case 1 in the messages
    // below.
    ++n;
    ASSERT_TRUE(saveImportJournalFile(*list, fromList));
    ASSERT_TRUE(saveImportJournalFile(*journal, fromJournal));
    EXPECT_EQ(readFileBytes(fromJournal), readFileBytes(fromList)) << n;
    showImportJournalLines(*list);
    // A copy is needed, since showing the journal next overwrites shownLines.
    const std::vector<std::string> listShown = shownLines;
    showImportJournalLines(*journal);
    EXPECT_EQ(shownLines, listShown) << n;
    // One line for each name plus the heading, so the case without entries still shows one line.
    EXPECT_EQ(int32_t(shownLines.size()), int32_t(names.size()) + 1) << n;
  }
  EXPECT_EQ(windowsShown, 2 * n);
}

// What the list shows of a saved journal is what the entries said: names
// with the separators of both entry forms, quotes, blanks and umlauts, new
// records with and without a count, sorted by kind and position, the
// same whichever form the import kept its entries in.
TEST_F(BookingUnitTest, TheListedJournalShowsWhatTheEntriesSaid) {
  struct Entry {
    uint8_t recordClass;
    std::string name, k205, count;
  } entries[] = {
      {kClassKey, "Tor \"Nord\", Halle 2", "1", "3"},
      {kClassCylinder, "Zylinder=Süd; Ost", "2", ""},
      {kClassKey, " Flur ", "3", "12"},
      {kClassCylinder, "Ä,Ö,Ü 'ß'", "4", "1"},
      {kClassKey, "", "5", "2"},
  };
  // Cylinders come before keys, each kind by its number, so the input order 1 to 5 becomes 2, 4,
  // 1, 3, 5. A new record with a count shows it in both the fourth and the last field; without one
  // the fourth reads "Neu" and the last stays empty.
  const std::vector<std::string> expected = {
      kImportJournalHeading,
      "Cyl\t2\tZylinder=Süd; Ost\tNeu\t+\t",
      "Cyl\t4\tÄ,Ö,Ü 'ß'\t1\t+\t1",
      "Key\t1\tTor \"Nord\", Halle 2\t3\t+\t3",
      "Key\t3\t Flur \t12\t+\t12",
      "Key\t5\t\t2\t+\t2",
  };
  for (const bool values : {true, false}) {
    clearImportChangeLines();
    for (const Entry &e : entries) {
      if (values) {
        // This form fills the element in place and needs no commit. The reference is used only
        // within this turn of the loop, before the list grows again.
        TImportChange &entry = importChanges.emplace_back();
        beginChangeEntry(entry, e.recordClass, e.name, e.k205);
        markNewItem(entry, e.count);
      } else {
        // One shared entry is used again for each record, so nothing may carry over: the second
        // record has no count and must not show the 3 of the first.
        beginChangeEntry(importChangeEntry, e.recordClass, e.name, e.k205);
        markNewItem(importChangeEntry, e.count);
        commitChangeEntry(importChangeEntry);
      }
    }
    const std::unique_ptr<TImportJournal> journal = buildImportJournal();
    clearImportChangeLines();
    const std::string file = (tempDir / (values ? "values.csv" : "comma.csv")).string();
    ASSERT_TRUE(saveImportJournalFile(*journal, file));
    showImportJournalFile(file);
    EXPECT_EQ(shownLines, expected) << (values ? "values" : "comma text");
    TStringList lines;
    ASSERT_TRUE(loadImportJournalFile(file, lines));
    TStringGridModel grid;
    fillImportJournalGrid(lines, grid);
    // The heading and five entries. Column 0 holds the running number, which moves each field one
    // column to the right: the name, third in the line, is read from column 3.
    ASSERT_EQ(grid.rowCount(), 6);
    EXPECT_EQ(grid.cell(3, 3), "Tor \"Nord\", Halle 2");
    EXPECT_EQ(grid.cell(4, 1), "Neu");
    EXPECT_EQ(grid.cell(0, 5), "5");
  }
}

TEST_F(BookingUnitTest, GridRowsAndEmptyJournals) {
  TStringList lines;
  lines.Add(kImportJournalHeading);
  TStringGridModel grid;
  fillImportJournalGrid(lines, grid);
  EXPECT_EQ(grid.rowCount(), 2) << "a journal with only its heading shows one empty data row";
  EXPECT_EQ(grid.colCount(), 8);
  EXPECT_EQ(grid.cell(1, 0), "Typ");
  EXPECT_EQ(grid.cell(6, 0), "Gesamt");
  // Nine fields behind the number column reach column 9, past the usual eight columns. The same
  // grid is filled again, so its empty data row must give way to the entry.
  lines.Add("Key\t7\tK\t\t+1\t2\tx\ty\tz");
  fillImportJournalGrid(lines, grid);
  EXPECT_EQ(grid.cell(0, 1), "1");
  EXPECT_EQ(grid.cell(9, 1), "z") << "more fields widen the grid";

  showImportJournalFile(writeText("empty.csv", ""));
  EXPECT_EQ(windowsShown, 0) << "an empty file opens no window";
  showImportJournalFile((tempDir / "missing.csv").string());
  EXPECT_TRUE(hooks.saw("Die Datei konnte nicht geladen werden."));
  EXPECT_EQ(windowsShown, 0);
}

TEST_F(BookingUnitTest, TheMenuCommandLooksInTheImportJournalFolder) {
  const std::string savedData = programDataFolder;
  programDataFolder = folder;
  // The folder does not exist yet, so the command must report that and return without asking for a
  // file.
  showImportChangeLogs();
  EXPECT_TRUE(hooks.saw("Keine Dateien gefunden."));
  EXPECT_TRUE(askedFolder.empty());
  std::filesystem::create_directories(tempDir / "ImportJournal");
  // Has to be set before the command runs, because the chooser hook returns it at once.
  chosenFile = writeText("ImportJournal/j.csv", std::string(kImportJournalHeading) + "\r\n");
  showImportChangeLogs();
  EXPECT_EQ(askedFolder, folder + "ImportJournal/");
  EXPECT_EQ(windowsShown, 1);
  // The folder is global and must be put back for later tests. The checks above are EXPECTs, which
  // run on to this line; a failing ASSERT would return before it.
  programDataFolder = savedData;
}

TEST(ConcatCellsTest, JoiningStyles) {
  // Outer blanks of both texts are dropped before joining. A blank second text adds no separator,
  // whereas an empty first one keeps it, as in ", Hans".
  EXPECT_EQ(joinCellTexts(" Meier ", "Hans", csBrackets), "Meier [Hans]");
  EXPECT_EQ(joinCellTexts("Meier", "Hans", csBlank), "Meier Hans");
  EXPECT_EQ(joinCellTexts("", "Hans", csComma), ", Hans");
  EXPECT_EQ(joinCellTexts("Meier", "  ", csBrackets), "Meier");
  EXPECT_EQ(concatColumnLetters().size(), 26u);
}

// Joining column k with k + 1 on a grid of many columns, row by row against
// the texts it must give; the other columns and the rows above stay.
TEST(ConcatCellsTest, JoiningAGridAgainstItsReference) {
  // Each joined text begins with exactly one blank, whether or not the inputs did: "" and "Hans"
  // in brackets give " [Hans]".
  struct Case {
    const char *name;
    int32_t column;
    TConcatStyle style;
    std::string first, second, joined;  // joined '' : the row is left alone
  } cases[] = {
      {"brackets", 0, csBrackets, " Meier", " Hans", " Meier [Hans]"},
      {"blank", 3, csBlank, " Müller", " Jürgen", " Müller Jürgen"},
      {"comma", 7, csComma, " Öz", " Ärger ", " Öz, Ärger"},
      {"empty second", 1, csBrackets, " Meier", "   ", ""},
      {"empty first, comma", 2, csComma, " ", " Hans", " , Hans"},
      {"empty first, brackets", 2, csBrackets, "", "Hans", " [Hans]"},
      {"empty first, blank", 2, csBlank, "  ", " Hans", " Hans"},
      {"separators kept", 5, csBlank, " a;b,c", " \"d\"\te", " a;b,c \"d\"\te"},
      {"brackets in the texts", 4, csBrackets, " x [1]", " [2]", " x [1] [[2]]"},
      {"last letter", 25, csComma, " Z", " AA", " Z, AA"},
      {"long texts", 10, csBlank, " " + std::string(5000, 'a'), std::string(5000, 'b') + " ",
       " " + std::string(5000, 'a') + " " + std::string(5000, 'b')},
  };
  for (const auto &c : cases) {
    TStringGridModel grid;
    // Wide enough for column 25 to have a right neighbour and for other columns to remain that
    // must not change.
    grid.setColCount(30);
    grid.setRowCount(4);
    // Each cell names its own place, so a write to a wrong cell shows up in the checks below.
    for (int32_t col = 0; col < 30; ++col)
      for (int32_t row = 0; row < 4; ++row) grid.setCell(col, row, " c" + std::to_string(col) + "r" + std::to_string(row));
    for (int32_t row = 1; row < 4; ++row) {
      grid.setCell(c.column, row, c.first);
      grid.setCell(c.column + 1, row, c.second);
    }
    // The last argument is the first row to join, and the result counts the rows changed: rows 1
    // to 3 give 3, a blank second text gives 0.
    EXPECT_EQ(joinGridColumns(grid, c.column, c.style, 1), c.joined.empty() ? 0 : 3) << c.name;
    for (int32_t row = 1; row < 4; ++row) {
      EXPECT_EQ(grid.cell(c.column, row), c.joined.empty() ? c.first : c.joined) << c.name << " row " << row;
      EXPECT_EQ(grid.cell(c.column + 1, row), c.second) << c.name << " the second cell stays";
    }
    EXPECT_EQ(grid.cell(c.column, 0), " c" + std::to_string(c.column) + "r0") << c.name << " the row above";
    for (int32_t col = 0; col < 30; ++col)
      if (col != c.column && col != c.column + 1) EXPECT_EQ(grid.cell(col, 2), " c" + std::to_string(col) + "r2") << c.name;
  }
  // No column after the chosen one: nothing is joined.
  TStringGridModel narrow;
  narrow.setColCount(2);
  narrow.setRowCount(2);
  narrow.setCell(1, 1, " x");
  EXPECT_EQ(joinGridColumns(narrow, 1, csBlank, 1), 0);
  EXPECT_EQ(joinGridColumns(narrow, -1, csBlank, 1), 0);
  EXPECT_EQ(narrow.cell(1, 1), " x");
}

// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one and
// ConcatCellsTest uses TEST.
class ConcatGridTest : public ImportTest {};

TEST_F(ConcatGridTest, EveryDataRowOfTheLoadedGridIsJoined) {
  std::string csv = "Name;Vorname;Nr\r\n";
  for (int i = 1; i <= 40000; ++i) csv += "N" + std::to_string(i) + ";" + (i == 7 ? "" : "V") + ";" + std::to_string(i) + "\r\n";
  TTableImport imp;
  setUpImport(imp, 4, "165;170;", writeText("many.csv", csv), true);
  // Row 0 is the grid's own heading and row 1 the file's heading line, so record i stands in row i
  // + 1 and 40000 records need 40002 rows.
  ASSERT_EQ(imp.grid.rowCount(), 40002);
  // Record 7 has no second text and is not counted, nor is the file's heading row: 40000 less 1.
  EXPECT_EQ(joinSheetColumns(imp, 0, csBrackets), 39999);
  EXPECT_EQ(imp.grid.cell(0, 1), " Name") << "the file's heading row stays";
  EXPECT_EQ(imp.grid.cell(0, 2), " N1 [V]");
  EXPECT_EQ(imp.grid.cell(0, 8), " N7") << "an empty second cell leaves the row";
  EXPECT_EQ(imp.grid.cell(0, 40001), " N40000 [V]");
  EXPECT_EQ(imp.grid.cell(1, 40001), " V") << "the second cell stays";
  EXPECT_EQ(imp.grid.cell(2, 40001), " 40000");
  EXPECT_EQ(imp.grid.tag(0, 0), imp.chosen[0].field) << "headings renewed";
}

}  // namespace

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

class BookingUnitTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    showImportJournalWindowHook = [](const TStrings &lines) {
      shownLines.clear();
      for (int32_t i = 0; i < lines.Count(); ++i) shownLines.push_back(lines.Strings(i));
      ++windowsShown;
    };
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
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"utf8.csv", "\xEF\xBB\xBF" + heading + "Key\t7\tSchlüssel Süd\t\t+2\t5\r\n"},
      {"ansi.csv", heading + "Key\t7\tSchl\xFCssel S\xFC" "d\t\t+2\t5\r\n"},
  };
  for (const auto &c : cases) {
    showImportJournalFile(writeText(c.name, c.bytes));
    ASSERT_EQ(shownLines.size(), 2u) << c.name;
    EXPECT_EQ(shownLines[1], "Key\t7\tSchlüssel Süd\t\t+2\t5") << c.name;
  }
  // Written by the journal writer, read back the same.
  TStringList lines;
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
    clearImportChangeLines();
    int32_t i = 0;
    for (const std::string &name : names) {
      TImportChange entry;
      beginChangeEntry(entry, ++i % 2 ? kClassKey : kClassCylinder, name, std::to_string(i * 7));
      markNewItem(entry, i % 3 ? std::to_string(i) : "");
      commitChangeEntry(entry);
    }
    const std::unique_ptr<TImportJournal> journal = buildImportJournal();
    const std::unique_ptr<TStringList> list(buildImportJournalLines());
    clearImportChangeLines();
    const std::string fromList = (tempDir / ("list" + std::to_string(n) + ".csv")).string();
    const std::string fromJournal = (tempDir / ("journal" + std::to_string(n) + ".csv")).string();
    ++n;
    ASSERT_TRUE(saveImportJournalFile(*list, fromList));
    ASSERT_TRUE(saveImportJournalFile(*journal, fromJournal));
    EXPECT_EQ(readFileBytes(fromJournal), readFileBytes(fromList)) << n;
    showImportJournalLines(*list);
    const std::vector<std::string> listShown = shownLines;
    showImportJournalLines(*journal);
    EXPECT_EQ(shownLines, listShown) << n;
    EXPECT_EQ(int32_t(shownLines.size()), int32_t(names.size()) + 1) << n;
  }
  EXPECT_EQ(windowsShown, 2 * n);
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
  showImportChangeLogs();
  EXPECT_TRUE(hooks.saw("Keine Dateien gefunden."));
  EXPECT_TRUE(askedFolder.empty());
  std::filesystem::create_directories(tempDir / "ImportJournal");
  chosenFile = writeText("ImportJournal/j.csv", std::string(kImportJournalHeading) + "\r\n");
  showImportChangeLogs();
  EXPECT_EQ(askedFolder, folder + "ImportJournal/");
  EXPECT_EQ(windowsShown, 1);
  programDataFolder = savedData;
}

TEST(ConcatCellsTest, JoiningStyles) {
  EXPECT_EQ(joinCellTexts(" Meier ", "Hans", csBrackets), "Meier [Hans]");
  EXPECT_EQ(joinCellTexts("Meier", "Hans", csBlank), "Meier Hans");
  EXPECT_EQ(joinCellTexts("", "Hans", csComma), ", Hans");
  EXPECT_EQ(joinCellTexts("Meier", "  ", csBrackets), "Meier");
  EXPECT_EQ(concatColumnLetters().size(), 26u);
}

class ConcatGridTest : public ImportTest {};

TEST_F(ConcatGridTest, EveryDataRowOfTheLoadedGridIsJoined) {
  std::string csv = "Name;Vorname;Nr\r\n";
  for (int i = 1; i <= 40000; ++i) csv += "N" + std::to_string(i) + ";" + (i == 7 ? "" : "V") + ";" + std::to_string(i) + "\r\n";
  TTableImport imp;
  setUpImport(imp, 4, "165;170;", writeText("many.csv", csv), true);
  ASSERT_EQ(imp.grid.rowCount(), 40002);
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

// Reading sheets into tables, grids and lines, and exporting grids and tables.

#include "exchange/ExcelUnit.h"

#include <functional>

#include "base/BasicsUnit.h"
#include "base/ErrorUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/StringGridUnit.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "tests/support/FailureSweep.h"

namespace {

namespace fs = std::filesystem;

// Runs the spreadsheet code on real files in a temporary folder: a test builds a sheet, grid or
// table, exports or saves it, then reads it back through a reader or compares the raw bytes.
// Reading goes in two steps, since the sheet steps that fill tables, grids and lines work on the
// workbook that the last readFile left in the reader. Refused calls are checked for what they
// leave behind as well as for their result: targets unchanged, a message in lastError or an entry
// in the global status list. Sheets are addressed by row and column, but grids and the reader's
// own setCell take the column first.
class ExcelTest : public VaultraTest {
 protected:
  // A workbook file with the given cells (row, column, text) in its only sheet.
  std::string makeFile(const std::string &name, const std::vector<std::tuple<int, int, std::string>> &cells) {
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet *sheet = book.addSheet("S");
    for (const auto &[r, c, text] : cells) sheet->setCell(uint32_t(r), uint32_t(c), text);
    std::string file = tempPath(name).string();
    // The extension in the name picks the format, so callers choose between xlsx and csv by the
    // name alone. A failed write is recorded without stopping, because a gtest ASSERT cannot be
    // used in a function that returns a value; the path is returned either way.
    EXPECT_TRUE(book.writeFile(file, sfByExtension)) << book.error;
    return file;
  }
  // Reports the format found on reading the file back, which can differ from what its extension
  // suggests: list.pdf comes back as sfOOXML.
  TSpreadsheetFormat formatOfContent(const std::string &file) {
    TSpreadsheetWorkbook book;
    EXPECT_TRUE(book.readFile(file)) << book.error;
    return book.format;
  }
};

// With sfByExtension, .txt gives CSV and .ods gives OpenDocument, while .xls and an extension that
// names no spreadsheet, such as .pdf, both give OOXML content.
TEST_F(ExcelTest, ExportsGridsInTheFormatOfTheExtension) {
  TStringGridModel grid;
  grid.setColCount(3);
  grid.setRowCount(3);
  grid.setCell(1, 1, "  x  ");
  grid.setCell(2, 1, "   ");  // only blanks: no cell
  grid.setCell(2, 2, "y");
  // Lies outside the exported part, which starts at column 1, row 1. If the offset were ignored,
  // this text would land in A1 instead of "x".
  grid.setCell(0, 0, "fixed");
  struct Case {
    const char *name;
    TSpreadsheetFormat content;
  } cases[] = {{"list.txt", sfCSV}, {"list.xls", sfOOXML}, {"list.pdf", sfOOXML}, {"list.ods", sfOpenDocument}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = tempPath(c.name).string();
    ASSERT_TRUE(exportGridToSpreadsheet(&grid, 1, 1, file, sfByExtension));
    EXPECT_EQ(formatOfContent(file), c.content);
    TReadExcel reader;
    ASSERT_TRUE(reader.readFile(file)) << reader.lastError;
    EXPECT_EQ(reader.worksheet->cellText(0, 0), "x");  // grid cell (1,1) in A1, trimmed
    // Grid cell (2,1) shifts to sheet row 0, column 1. A null pointer shows that no cell was
    // created, which an empty cellText would not prove.
    EXPECT_EQ(reader.worksheet->cell(0, 1), nullptr);
    EXPECT_EQ(reader.worksheet->cellText(1, 1), "y");
    // CSV has no place for a sheet name, so the name can only be checked in the container formats.
    if (c.content != sfCSV) {
      EXPECT_EQ(reader.workbook->active()->name, "Table1");
    }
  }
  // A null grid, a relative path and a folder that does not exist each make the export return
  // false; none of them is created or resolved on the way.
  EXPECT_FALSE(exportGridToSpreadsheet(nullptr, 0, 0, tempPath("x.xlsx").string(), sfByExtension));
  EXPECT_FALSE(exportGridToSpreadsheet(&grid, 0, 0, "relative.xlsx", sfByExtension));
  EXPECT_FALSE(exportGridToSpreadsheet(&grid, 0, 0, tempPath("no/folder/x.xlsx").string(), sfByExtension));
}

// Unlike the grid export, the table export keeps surrounding blanks. Numbers arrive as plain
// digits and dates in year-month-day form, all as text.
TEST_F(ExcelTest, ExportsTablesAsTextCellsUntrimmed) {
  TTable table;
  TTableRow *r0 = table.addRow();
  r0->addCell()->text = "head";
  r0->addCell()->text = " x ";
  TTableRow *r1 = table.addRow();
  r1->addCell()->setInteger(42);
  r1->addCell()->setDate(encodeDate(2024, 3, 5));
  r1->addCell()->text = "";
  r1->addCell()->text = "last";
  std::string file = tempPath("table.xlsx").string();
  ASSERT_TRUE(exportTableToSpreadsheet(&table, 0, 0, file, sfByExtension));
  TReadExcel reader;
  ASSERT_TRUE(reader.readFile(file));
  EXPECT_EQ(reader.worksheet->cellText(0, 1), " x ");
  EXPECT_EQ(reader.worksheet->cellText(1, 0), "42");
  EXPECT_EQ(reader.worksheet->cellText(1, 1), "2024-03-05");
  // An empty text creates no cell but still takes up its column, so "last" stays in column 3.
  EXPECT_EQ(reader.worksheet->cell(1, 2), nullptr);
  EXPECT_EQ(reader.worksheet->cellText(1, 3), "last");
  // from the second row and column on
  ASSERT_TRUE(exportTableToSpreadsheet(&table, 1, 1, file, sfByExtension));
  ASSERT_TRUE(reader.readFile(file));
  EXPECT_EQ(reader.worksheet->cellText(0, 0), "2024-03-05");
  // The offset drops the heading row and the first column, so only one row is left. It also shows
  // that the second export replaced the file, as the first one had two rows.
  EXPECT_EQ(reader.worksheet->lastRow(), 0u);
}

// A table exported as CSV is written straight from the table; the bytes are
// those of a workbook built of the same cells and written as CSV.
TEST_F(ExcelTest, ExportsTablesAsCsvByteForByteAsThroughAWorkbook) {
  TTable table;
  TTableRow *r0 = table.addRow();
  for (const char *text : {"head", " x ", "a;b", "say \"hi\"", ""}) r0->addCell()->text = text;
  TTableRow *r1 = table.addRow();
  r1->addCell()->setInteger(42);
  r1->addCell()->setDate(encodeDate(2024, 3, 5));
  r1->addCell()->text = "";
  r1->addCell()->text = "last";
  // Rows without content between filled ones must survive as bare line ends with no separators;
  // this row and the next give two blank lines in the expected bytes.
  table.addRow();  // no cells
  TTableRow *r3 = table.addRow();
  r3->addCell()->text = "";
  r3->addCell()->text = "";
  TTableRow *r4 = table.addRow();
  for (int c = 0; c < 5; ++c) r4->addCell()->text = "";
  // Sits in column 5 and so makes the sheet six columns wide. Shorter rows that hold a cell are
  // filled up with separators to that width.
  r4->addCell()->text = "far";
  TTableRow *r5 = table.addRow();
  for (const char *text : {"tab\there", "line\r\nbreak", "comma,", "x ", "\"", "Müller"}) r5->addCell()->text = text;
  // Year 1 checks that the year is padded to four digits: 0001-01-01.
  table.addRow()->addCell()->setDate(encodeDate(1, 1, 1));
  table.addRow()->addCell()->text = "";  // nothing after the last row with a cell

  // What the export wrote before: a workbook of the non-empty texts.
  auto throughWorkbook = [](const TTable &t, int32_t firstCol, int32_t firstRow, const std::string &file) {
    // Builds the reference: each non-empty text goes into a real workbook, shifted so that the
    // first exported cell becomes A1, and the workbook is written as CSV whatever the file is
    // called.
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet *sheet = book.addSheet("Table1");
    for (int32_t r = firstRow; r < t.count(); ++r)
      for (int32_t c = firstCol; c < t.row(r)->count(); ++c) {
        const TTableCell *cell = t.row(r)->cell(c);
        // Dates use their sort text, which is the year-month-day form the export must produce; the
        // other types use their ordinary text.
        const std::string text = cell->type == ctDate ? cell->getSortText() : cell->getText();
        if (!text.empty()) sheet->setCell(uint32_t(r - firstRow), uint32_t(c - firstCol), text);
      }
    EXPECT_TRUE(book.writeFile(file, sfCSV)) << book.error;
    return readFileBytes(file);
  };
  // Cells that quote or escape, and one larger than a block the writer hands
  // to the file at a time.
  TTable edges;
  TTableRow *e0 = edges.addRow();
  for (const char *text : {"lone\nfeed", "lone\rreturn", "\xE2\x82\xAC 5", " lead", "a\"b;c", "\"\""}) e0->addCell()->text = text;
  TTableRow *e1 = edges.addRow();
  e1->addCell()->text = "";
  e1->addCell()->setInteger(-7000000000);
  e1->addCell()->text = "1;2";
  // 3 << 20 is 3,145,728 letters, followed by one quote. The quote forces the whole field into
  // quotes and must itself be doubled at the very end, far behind the point where the opening
  // quote was written.
  const std::string large = std::string(3 << 20, 'x') + "\"";
  edges.addRow()->addCell()->text = large;
  TTable empty;
  struct Case {
    const TTable *table;
    int32_t firstCol, firstRow;
    const char *name;
    int32_t format;
  } cases[] = {
      {&table, 0, 0, "all.csv", sfByExtension}, {&table, 1, 1, "offset.csv", sfByExtension},
      {&table, 3, 0, "right.txt", sfByExtension}, {&table, 0, 0, "named.dat", sfCSV},
      {&table, 9, 0, "beyond.csv", sfByExtension}, {&empty, 0, 0, "empty.csv", sfByExtension},
      {&edges, 0, 0, "edges.csv", sfByExtension},
  };
  // The cases cover offsets, the choice of CSV by extension or by explicit format, and two with
  // nothing to write: a table without rows, and column 9 where the widest row has six cells.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = tempPath(c.name).string();
    ASSERT_TRUE(exportTableToSpreadsheet(c.table, c.firstCol, c.firstRow, file, c.format));
    EXPECT_EQ(readFileBytes(file), throughWorkbook(*c.table, c.firstCol, c.firstRow, tempPath("plain.csv").string()));
  }
  // Comparing with the workbook only proves that both ways agree. The literal bytes also pin the
  // format itself: UTF-8 mark, semicolons, CRLF, doubled quotes, and quotes around texts with
  // tabs, commas or outer blanks. From column 1 on the sheet is five wide, so the first line is
  // "2024-03-05;;last;;" with four separators.
  const std::string file = tempPath("offset.csv").string();
  ASSERT_TRUE(exportTableToSpreadsheet(&table, 1, 1, file, sfByExtension));
  EXPECT_EQ(readFileBytes(file),
            "\xEF\xBB\xBF"
            "2024-03-05;;last;;\r\n\r\n\r\n;;;;far\r\n\"line\r\nbreak\";\"comma,\";\"x \";\"\"\"\";M\xC3\xBCller\r\n");
  ASSERT_TRUE(exportTableToSpreadsheet(&table, 0, 0, file, sfByExtension));
  EXPECT_EQ(readFileBytes(file),
            "\xEF\xBB\xBF"
            "head;\" x \";\"a;b\";\"say \"\"hi\"\"\";;\r\n42;2024-03-05;;last;;\r\n\r\n\r\n;;;;;far\r\n"
            "\"tab\there\";\"line\r\nbreak\";\"comma,\";\"x \";\"\"\"\";M\xC3\xBCller\r\n0001-01-01;;;;;\r\n");
  ASSERT_TRUE(exportTableToSpreadsheet(&edges, 0, 0, file, sfByExtension));
  EXPECT_EQ(readFileBytes(file), "\xEF\xBB\xBF"
                                 "\"lone\nfeed\";\"lone\rreturn\";\xE2\x82\xAC 5;\" lead\";\"a\"\"b;c\";\"\"\"\"\"\"\r\n"
                                 ";-7000000000;\"1;2\";;;\r\n\"" +
                                     std::string(3 << 20, 'x') + "\"\"\";;;;;\r\n");
  // A folder already holding the target name cannot be replaced by a file, so the export has to
  // report failure.
  const std::string folder = tempPath("folder.csv").string();
  fs::create_directories(folder);
  EXPECT_FALSE(exportTableToSpreadsheet(&table, 0, 0, folder, sfByExtension));
}

// Every export replaces a file the person may already have: a failure at any
// counted file step, once or from then on, leaves the earlier file as it was
// (or the whole new one where only the flush of the folder failed), leaves no
// temporary file, and is told with the file's name; a success leaves a whole
// file. (The zip containers' own bytes are written by their libraries, past
// the counted steps; their flush and switch are counted.)
TEST_F(ExcelTest, ExportsFailingAtAnyFileStepKeepTheEarlierFileAndSaySo) {
  TTable table;
  for (const char *name : {"Anna", "Otto"}) {
    TTableRow *row = table.addRow();
    row->addCell()->text = name;
    row->addCell()->setInteger(7);
  }
  TStringGridModel grid;
  grid.setColCount(2);
  grid.setRowCount(2);
  grid.setCell(0, 0, "Anna");
  grid.setCell(1, 1, "7");
  TStringList journal;
  journal.Add(kImportJournalHeading);
  journal.Add("Key\t1\tAnna\t1\t\t1");
  // Tables and grids both have "Anna" in their first cell, so one check serves every spreadsheet
  // case: the file must open and A1 must match.
  auto holdsAnna = [](const std::string &file) {
    TReadExcel reader;
    return reader.readFile(file) && reader.worksheet->cellText(0, 0) == "Anna";
  };
  // run performs one export to the given path and returns its result; whole decides whether the
  // file at that path is the new one.
  struct Case {
    const char *name;
    std::function<bool(const std::string &)> run;
    std::function<bool(const std::string &)> whole;
  } cases[] = {
      {"list.csv", [&](const std::string &f) { return exportTableToSpreadsheet(&table, 0, 0, f, sfByExtension); },
       holdsAnna},
      {"list.xlsx", [&](const std::string &f) { return exportTableToSpreadsheet(&table, 0, 0, f, sfByExtension); },
       holdsAnna},
      {"list.ods", [&](const std::string &f) { return exportTableToSpreadsheet(&table, 0, 0, f, sfByExtension); },
       holdsAnna},
      {"grid.csv", [&](const std::string &f) { return exportGridToSpreadsheet(&grid, 0, 0, f, sfByExtension); },
       holdsAnna},
      {"grid.xlsx", [&](const std::string &f) { return exportGridToSpreadsheet(&grid, 0, 0, f, sfByExtension); },
       holdsAnna},
      {"journal.txt", [&](const std::string &f) { return saveImportJournalFile(journal, f); },
       [](const std::string &f) { return readFileBytes(f) == std::string(kImportJournalHeading) + "\r\nKey\t1\tAnna\t1\t\t1\r\n"; }},
  };
  // Matches none of the whole checks, so the earlier file and a new one can be told apart.
  const std::string old = "the earlier file";
  for (const Case &c : cases) {
    // Each case gets a folder of its own, so that whatever else turns up in it must have been left
    // by that case's export.
    const fs::path folder = tempPath(std::string("sweep-") + c.name);
    fs::create_directories(folder);
    const std::string file = (folder / c.name).string();
    SCOPED_TRACE(c.name);
    bool ok = false;
    int32_t entries = 0;
    // The callbacks share ok and entries: the second sets both around the export and the third
    // judges by them. The first puts the earlier content back, so that a success in one round
    // cannot pass for a kept file in the next.
    sweepFileFailures(
        fsStepAll, 40, [&](int) { writeFileBytes(file, old); },
        [&] {
          // Taken before the export, so that only entries added by this run count as its report.
          entries = globalStatusList->count();
          ok = c.run(file);
        },
        [&] {
          if (ok) {
            EXPECT_TRUE(c.whole(file));
          } else {
            EXPECT_TRUE(readFileBytes(file) == old || c.whole(file)) << readFileBytes(file).size() << " bytes";
            // Must be fatal: without a new entry, the lines below would judge an older message, or
            // ask for index -1 in an empty list. In a lambda it ends only this check, and the
            // sweep goes on.
            ASSERT_GT(globalStatusList->count(), entries);
            const TStatusEntry *entry = globalStatusList->get(globalStatusList->count() - 1);
            EXPECT_GE(entry->code, rErr);
            EXPECT_EQ(entry->data, file);
          }
          for (const auto &e : fs::directory_iterator(folder))
            EXPECT_EQ(e.path().filename(), c.name) << "left over: " << e.path();
        });
  }
}

// Rows are appended below those already in the table. Cells at (0,0) and (2,2) span a 3 by 3
// rectangle, so one kept row plus three new ones make four, and positions without a sheet cell get
// empty table cells.
TEST_F(ExcelTest, SheetToTableFillsTheWholeRectangle) {
  std::string file = makeFile("ac.xlsx", {{0, 0, "a"}, {2, 2, "c"}});
  TReadExcel reader;
  ASSERT_TRUE(reader.readFile(file));
  EXPECT_EQ(reader.fileName, file);
  TTable table;
  table.addRow()->addCell()->text = "kept";
  ASSERT_TRUE(reader.sheetToTable(&table));
  ASSERT_EQ(table.count(), 4);
  EXPECT_EQ(table.row(0)->getCellText(0), "kept");
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(table.row(r)->count(), 3);
  EXPECT_EQ(table.row(1)->getCellText(0), "a");
  EXPECT_EQ(table.row(3)->getCellText(2), "c");
  EXPECT_EQ(table.row(2)->getCellText(1), "");
  EXPECT_FALSE(reader.sheetToTable(nullptr));
  // an empty sheet gives one row with one empty cell
  std::string empty = makeFile("empty.xlsx", {});
  ASSERT_TRUE(reader.readFile(empty));
  TTable one;
  ASSERT_TRUE(reader.sheetToTable(&one));
  ASSERT_EQ(one.count(), 1);
  EXPECT_EQ(one.row(0)->count(), 1);
}

// The offsets are column 1, row 2. Two sheet columns widen the grid from 1 to 3, whereas two rows
// end at row 4 and fit into the existing 5, so the grid does not shrink. A CRLF stays, and a lone
// line feed or a form feed becomes a blank.
TEST_F(ExcelTest, SheetToGridCleansAndIndents) {
  std::string file = makeFile("g.xlsx", {{0, 0, "a\r\nb"}, {0, 1, "a\nb"}, {1, 0, "x\fy"}, {1, 1, "t  "}});
  TReadExcel reader;
  ASSERT_TRUE(reader.readFile(file)) << reader.lastError;
  TStringGridModel grid;
  grid.setColCount(1);
  grid.setRowCount(5);
  grid.setCell(0, 4, "old");
  int changes = 0;
  grid.onChanged = [&](TStringGridModel &) { ++changes; };
  ASSERT_TRUE(reader.sheetToGrid(&grid, 1, 2, false));
  EXPECT_EQ(changes, 1);  // one announcement for the whole fill
  EXPECT_EQ(grid.colCount(), 3);
  EXPECT_EQ(grid.rowCount(), 5);
  EXPECT_EQ(grid.cell(1, 2), "a\r\nb");
  EXPECT_EQ(grid.cell(2, 2), "a b");
  EXPECT_EQ(grid.cell(1, 3), "x y");
  EXPECT_EQ(grid.cell(0, 4), "old");  // left of the column offset
  ASSERT_TRUE(reader.sheetToGrid(&grid, 1, 2, true));
  // With the last argument true, "t  " arrives without its trailing blanks and with one blank in
  // front.
  EXPECT_EQ(grid.cell(2, 3), " t");
}

// CR and LF next to each other stay as a pair in either order; a single one becomes the given
// character. Two equal ones are no pair, so "\n\n" gives "||". Other control characters become
// blanks, except the tab.
TEST_F(ExcelTest, CleanCellText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\r\nb", "a\r\nb"}, {"a\n\rb", "a\n\rb"}, {"a\nb", "a|b"}, {"a\rb", "a|b"},
      {"a\fb\x01", "a b "}, {"tab\tstays", "tab\tstays"}, {"\n\n", "||"},
  };
  for (const Case &c : cases) {
    std::string text = c.in;
    cleanCellText(text, '|');
    EXPECT_EQ(text, c.out);
  }
}

// Each column is followed by a tab, the last one included, and columns without a cell still count:
// the second row has text only in column 1 and reads "\tx\t". Lines are added after those already
// in the list.
TEST_F(ExcelTest, LinesEndWithATab) {
  std::string file = makeFile("l.csv", {{0, 0, "first"}, {0, 1, "second"}, {1, 1, "x"}});
  TStringList lines;
  lines.Add("before");
  ASSERT_TRUE(loadSpreadsheetLines(file, &lines));
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Strings(0), "before");
  EXPECT_EQ(lines.Strings(1), "first\tsecond\t");
  EXPECT_EQ(lines.Strings(2), "\tx\t");
  EXPECT_FALSE(loadSpreadsheetLines(tempPath("missing.xlsx").string(), &lines));
  EXPECT_FALSE(loadSpreadsheetLines(file, nullptr));
  // the active sheet, not the first
  TStringList active;
  ASSERT_TRUE(readSpreadsheetToStrings(fixturePath("exchange/sample.xlsx").string(), &active));
  EXPECT_EQ(active.Strings(0), "Name\tDatum\tZahl\tBool\tFormel\t");
}

TEST_F(ExcelTest, ReadFailuresLeaveNoWorkbook) {
  fs::path bad = tempPath("bad.xlsx");
  // Begins like a ZIP archive but continues with filler, so the file is taken for a container and
  // then fails to open. The explicit length 4 takes exactly the signature bytes.
  writeFileBytes(bad, std::string("PK\x03\x04", 4) + std::string(100, 'x'));
  TReadExcel reader;
  // A good file is read first, so that the next, failing read has a workbook and a file name to
  // clear.
  ASSERT_TRUE(reader.readFile(makeFile("ok.xlsx", {{0, 0, "a"}})));
  EXPECT_FALSE(reader.readFile(bad.string()));
  EXPECT_EQ(reader.fileName, "");
  EXPECT_EQ(reader.workbook, nullptr);
  EXPECT_EQ(reader.worksheet, nullptr);
  EXPECT_NE(reader.lastError.find("damaged"), std::string::npos) << reader.lastError;
  EXPECT_FALSE(reader.readFile("relative/name.xlsx"));
  // With no sheet loaded, setCell refuses and sheetToLines adds nothing.
  EXPECT_FALSE(reader.setCell(0, 0, "x"));
  TStringList lines;
  reader.sheetToLines(&lines);
  EXPECT_EQ(lines.Count(), 0);
}

// A sparse sheet costs only its cells; what a sheet step builds from the
// rectangle A1 to the last cell is counted against the reading limits, and a
// step that would exceed them is refused with the reader's message.
TEST_F(ExcelTest, SheetStepsCountWhatTheyBuildAgainstTheLimits) {
  const std::string manyCells = "more cells than can be read";
  // A1 and the last cell of an xlsx sheet: 17 billion cells for a table,
  // 17 GB of tabs for the lines.
  TReadExcel reader;
  // 1,048,576 rows by 16,384 columns are 17,179,869,184 positions, yet reading succeeds because
  // only the two stored cells count there.
  ASSERT_TRUE(reader.readFile(makeFile("far.xlsx", {{0, 0, "a"}, {1048575, 16383, "stray"}}))) << reader.lastError;
  EXPECT_EQ(reader.worksheet->cellCount(), 2);
  TTable table;
  EXPECT_FALSE(reader.sheetToTable(&table));
  EXPECT_NE(reader.lastError.find(manyCells), std::string::npos) << reader.lastError;
  // The refusal comes before the first row is added, so the caller's table is not left half
  // filled.
  EXPECT_EQ(table.count(), 0);
  TStringList lines;
  // Gives no result to test here; a refusal shows in lastError and in the list staying empty.
  reader.sheetToLines(&lines);
  EXPECT_NE(reader.lastError.find("bytes of text"), std::string::npos) << reader.lastError;
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_FALSE(loadSpreadsheetLines(tempPath("far.xlsx").string(), &lines));
  EXPECT_EQ(lines.Count(), 0);

  // 21 KB of CSV whose first row has 20,000 columns and whose last row is
  // the 1,000th: 20 million table cells (gigabytes) from two cells of text.
  ASSERT_TRUE(reader.readFile(fixturePath("exchange/far-cell.csv").string())) << reader.lastError;
  EXPECT_EQ(reader.worksheet->cellCount(), 2);
  EXPECT_FALSE(reader.sheetToTable(&table));
  EXPECT_NE(reader.lastError.find(manyCells), std::string::npos) << reader.lastError;
  EXPECT_EQ(table.count(), 0);
  TStringGridModel grid;
  const int32_t rowsBefore = grid.rowCount(), colsBefore = grid.colCount();
  EXPECT_FALSE(reader.sheetToGrid(&grid, 0, 0, false));
  EXPECT_NE(reader.lastError.find(manyCells), std::string::npos) << reader.lastError;
  // The size check also comes before the grid is resized.
  EXPECT_EQ(grid.rowCount(), rowsBefore);
  EXPECT_EQ(grid.colCount(), colsBefore);
  // As lines the same sheet is 20 MB of tabs: within the limits.
  reader.sheetToLines(&lines);
  // A step that succeeds clears the message left by the refused one before it.
  EXPECT_EQ(reader.lastError, "");
  ASSERT_EQ(lines.Count(), 1000);
  // The last row has text only in its first column, followed by one tab for each of the 20,000
  // columns.
  EXPECT_EQ(lines.Get(999), "y" + std::string(20000, '\t'));

  // A stray cell far down one column is still read.
  ASSERT_TRUE(reader.readFile(makeFile("down.xlsx", {{0, 0, "a"}, {99999, 1, "b"}}))) << reader.lastError;
  ASSERT_TRUE(reader.sheetToTable(&table));
  // 100,000 rows by 2 columns make 200,000 table cells, which the default limits allow.
  EXPECT_EQ(table.count(), 100000);
  // Lower limits hold for the steps as for reading.
  reader.limits.maxCells = 1000;
  ASSERT_TRUE(reader.readFile(tempPath("down.xlsx").string())) << reader.lastError;
  TTable small;
  EXPECT_FALSE(reader.sheetToTable(&small));
}

// The reader's setCell takes column, then row, the reverse of the worksheet's cellText. Tracking
// is off until asked for, and the two maxima are kept apart: column 4 comes from the first call,
// row 7 from the second.
TEST_F(ExcelTest, SetCellTracksTheMaximum) {
  TReadExcel reader;
  ASSERT_TRUE(reader.readFile(makeFile("m.xlsx", {{0, 0, "a"}})));
  EXPECT_FALSE(reader.trackMaximum);
  reader.trackMaximum = true;
  EXPECT_TRUE(reader.setCell(4, 2, "x"));
  EXPECT_TRUE(reader.setCell(1, 7, "y"));
  EXPECT_EQ(reader.maxCol, 4);
  EXPECT_EQ(reader.maxRow, 7);
  EXPECT_EQ(reader.worksheet->cellText(7, 1), "y");
}

// Columns count from 1, and 0 gives an empty text. 52 is 1 * 26 + 26, so "AZ"; 53 is 2 * 26 + 1,
// so "BA".
TEST_F(ExcelTest, NamesLettersAndFilters) {
  struct Letters {
    int n;
    const char *text;
  } letters[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "[A"}, {0, ""}};
  for (const Letters &l : letters) EXPECT_EQ(columnLetters(l.n), l.text) << l.n;
  // Only the extension of the last path part decides, in either case of letters. CSV and text
  // files do not count as spreadsheets here, although the open filter below offers them.
  for (const char *yes : {"/x/a.xls", "/x/a.XLSX", "/x/a.xlsm", "/x/a.ods"}) EXPECT_TRUE(isSpreadsheetFileName(yes)) << yes;
  for (const char *no : {"/x/a.csv", "/x/a.txt", "/x/a", "/x.xls/a", "/x/a.xl"}) EXPECT_FALSE(isSpreadsheetFileName(no)) << no;
  std::string filter;
  // The extra pattern appears twice: among the patterns of the first, combined entry and as an
  // entry of its own at the end.
  spreadsheetOpenFilter(filter, "Tabellen", "Importprofile", "*.ipo");
  EXPECT_EQ(filter,
            "Tabellen (.xls .ods .dbf .csv .txt)|*.xls;*.xlsx;*.ods;*.csv;*.txt;*.ipo|Excel (.xls/x)|*.xls;*.xlsx"
            "|OpenOffice (.ods)|*.ods|CSV (.csv .txt)|*.csv;*.txt|Importprofile|*.ipo");
  // The call replaces the earlier content of filter, and without an extra name and pattern the
  // last entry is dropped.
  spreadsheetOpenFilter(filter, "T", "", "");
  EXPECT_EQ(filter,
            "T (.xls .ods .dbf .csv .txt)|*.xls;*.xlsx;*.ods;*.csv;*.txt;|Excel (.xls/x)|*.xls;*.xlsx"
            "|OpenOffice (.ods)|*.ods|CSV (.csv .txt)|*.csv;*.txt");
}

}  // namespace

// Cell definitions of the plan import, their settings file, and the
// recognition of hand-made plans.

#include <fstream>

#include "base/SLUnit.h"
#include "exchange/ImportPlanDefUnit.h"
#include "exchange/ImportPlanUnit.h"
#include "exchange/PlanRecognitionUnit.h"
#include "tests/exchange/PlanTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks the plan import from three sides: cell definitions that are set, saved and loaded again,
// a table analysed into headings, columns, rows and a matrix of marks, and the tools that turn or
// split a grid. The definition tests write small files or call the list directly. The recognition
// tests fill one grid from tab-separated rows, analyse it together with the manual definitions and
// the word lists, and read the outcome from a shared result object. That object outlives a single
// analysis, so tests that analyse or detect repeatedly reset it in between.
class PlanDefTest : public VaultraTest {};

TEST_F(PlanDefTest, HeadingWithUmlautAndLineBreakRoundTripsThroughEntityCodes) {
  TIndiDefList defs;
  defs.tableFileName = "/plans/haus.xlsx";
  defs.defineTitle(kPlanColumnKind, pckDoor, "Tür\nNr", 2, 3);
  defs.defineData(kPlanRowKind, prkGroup, 7, 4);
  const std::string file = tempPath("a.pis").string();
  ASSERT_TRUE(defs.saveToFile(file));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the tag are kind, index, text, data column, data row, title column and title
  // row. Only a title was defined here, so both data fields hold -1 and the title cell stands as 2
  // and 3. The line break has to be written as a code, because a raw one would split the record.
  EXPECT_NE(bytes.find("C\t1\t2\tT&#252;r&#10;Nr\t-1\t-1\t2\t3\r\n"), std::string::npos) << bytes;
  // rfind with start position 0 can only match at the very beginning, so this demands that the
  // type line comes first in the file.
  EXPECT_EQ(bytes.rfind("A\tLPIS\r\n", 0), 0u);

  TIndiDefList back;
  ASSERT_TRUE(back.loadFromFile(file));
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.titleTextOfKind(kPlanColumnKind, pckDoor), "Tür\nNr");
  // Neither figure is stored by itself: the heading row is the row of the door title (3), and the
  // first key column is the data column of the group row definition (7).
  EXPECT_EQ(back.headingRow(), 3);
  EXPECT_EQ(back.firstKeyColumn(), 7);
  EXPECT_EQ(back.dataRowOfKind(kPlanRowKind, prkGroup), 4);
  EXPECT_EQ(back.tableFileName, "/plans/haus.xlsx");
  // Comparing the written lines covers the fields that the checks above do not name.
  EXPECT_EQ(back.toLines(), defs.toLines());
}

TEST_F(PlanDefTest, HeadingsThatLookLikeCodesComeBackAsTheyWere) {
  struct Case {
    const char *heading;
    const char *written;
  } cases[] = {
      {"&#65;", "&#38;#65;"},
      {"&#x41;", "&#38;#x41;"},
      {"R&D", "R&#38;D"},
      {"&&#38;", "&#38;&#38;#38;"},
  };
  // A code must be decoded exactly once. "&#65;" is saved as "&#38;#65;" and has to come back as
  // "&#65;"; a second pass over the result would turn it into "A".
  for (const Case &c : cases) {
    TIndiDefList defs;
    defs.defineTitle(kPlanColumnKind, pckRoom, c.heading, 1, 1);
    const std::string file = tempPath("amp.pis").string();
    ASSERT_TRUE(defs.saveToFile(file));
    const std::string bytes = readFileBytes(file);
    // The tabs on both sides make the search match the whole field, so a heading with something
    // left over before or after it fails.
    EXPECT_NE(bytes.find(std::string("\t") + c.written + "\t"), std::string::npos) << bytes;
    TIndiDefList back;
    ASSERT_TRUE(back.loadFromFile(file));
    EXPECT_EQ(back.titleTextOfKind(kPlanColumnKind, pckRoom), c.heading);
  }
  // Files that wrote "&" as it stands still read: no code follows it.
  std::ofstream(tempPath("old.pis"), std::ios::binary) << "A\tLPIS\r\nC\t1\t3\tR&D\t-1\t-1\t1\t1\r\n";
  // The stream above is a temporary that is destroyed at the end of its statement, so the file is
  // flushed and closed before it is read here.
  TIndiDefList old;
  ASSERT_TRUE(old.loadFromFile(tempPath("old.pis").string()));
  EXPECT_EQ(old.titleTextOfKind(kPlanColumnKind, pckRoom), "R&D");
}

TEST_F(PlanDefTest, FileOfAnotherTypeAndOddLinesAreHandledAsTheFormatSays) {
  struct Case {
    const char *text;
    bool ok;
    int32_t count;
  } cases[] = {
      {"A\tLPISX\r\nC\t1\t0\tPos\t1\t2\t1\t1\r\n", false, 0},
      {"A\tXLPIS\r\n", false, 0},
      {"C\t1\t0\tPos\t1\t2\t1\t1\r\n", false, 0},  // no type line at all
      // Other tags and longer tags are ignored; a short "C" line reads 0 and ''.
      {"A\tLPIS\r\nX\tfoo\r\nCC\t1\t2\r\nC\t2\r\n", true, 1},
  };
  // The type must match as a whole, neither longer at the end nor at the front. A refused file
  // leaves the list empty even when it holds a well-formed "C" line.
  for (const Case &c : cases) {
    const std::string file = tempPath("b.pis").string();
    std::ofstream(file, std::ios::binary) << c.text;
    TIndiDefList defs;
    EXPECT_EQ(defs.loadFromFile(file), c.ok) << c.text;
    EXPECT_EQ(defs.count(), c.count) << c.text;
  }
  TIndiDefList defs;
  std::ofstream(tempPath("c.pis"), std::ios::binary) << "A\tLPIS\r\nC\t2\r\n";
  ASSERT_TRUE(defs.loadFromFile(tempPath("c.pis").string()));
  EXPECT_EQ(defs.items[0]->kind, 2);
  // The line "C", "2" ends after the kind. Missing numbers read as 0, which differs from the -1
  // that a saved definition carries for a role it does not have.
  EXPECT_EQ(defs.items[0]->index, 0);
  EXPECT_EQ(defs.items[0]->text, "");
  EXPECT_EQ(defs.items[0]->dataCol, 0);
  EXPECT_FALSE(defs.loadFromFile(tempPath("missing.pis").string()));

  // A name with blanks before a further field reads as a saved file reads it.
  std::ofstream(tempPath("d.pis"), std::ios::binary) << "A\tLPIS\r\nP\t/plans/a.pis\n\tx\r\nE\t b.xlsx \tx\r\n";
  ASSERT_TRUE(defs.loadFromFile(tempPath("d.pis").string()));
  EXPECT_EQ(defs.pisFileName, "/plans/a.pis");
  EXPECT_EQ(defs.tableFileName, "b.xlsx");
  // Saving what was read from the odd file and loading it again must change nothing more: the
  // names are already trimmed after the first read.
  ASSERT_TRUE(defs.saveToFile(tempPath("e.pis").string()));
  TIndiDefList again;
  ASSERT_TRUE(again.loadFromFile(tempPath("e.pis").string()));
  EXPECT_EQ(again.toLines(), defs.toLines());
}

TEST_F(PlanDefTest, DefiningKeepsOneDefinitionPerKindAndNothingImportantRemovesBothRoles) {
  TIndiDefList defs;
  defs.defineTitle(kPlanColumnKind, pckDoor, "Tür", 2, 1);
  defs.defineTitle(kPlanColumnKind, pckDoor, "Türe", 3, 1);  // moves the title
  // Title and data cell of the same kind and index share one record, so the count stays at 1 after
  // three calls.
  defs.defineData(kPlanColumnKind, pckDoor, 3, 2);
  ASSERT_EQ(defs.count(), 1);
  EXPECT_EQ(defs.items[0]->titleCol, 3);
  EXPECT_EQ(defs.titleTextOfKind(kPlanColumnKind, pckDoor), "Türe");
  defs.defineTitle(kPlanColumnKind, pckRoom, "   ", 5, 1);  // empty cell: nothing
  EXPECT_EQ(defs.count(), 1);

  // One cell that is the data cell of one kind and the title of another
  // (defining a cell takes its former roles away, a loaded file may hold both).
  defs.defineTitle(kPlanColumnKind, pckFloor, "Etage", 4, 4);
  // The record is written directly because defineData would first take cell 4, 4 away from the
  // floor title. This builds the state that only a loaded file can have, with two definitions on
  // one cell.
  TIndiDefRec &group = defs.findOrAdd(kPlanRowKind, prkGroup);
  group.dataCol = group.dataRow = 4;
  EXPECT_EQ(defs.kindAtCell(4, 4), kPlanColumnKind);  // the floor definition stands first
  // Each role found at the cell adds its own text with a closing carriage return, so two roles
  // give two such lines.
  EXPECT_EQ(defs.hintAtCell(4, 4), "manuelle Definition: Überschrift\rmanuelle Definition: Daten\r");
  defs.defineData(kPlanRowKind, prkGroup, 4, 4);  // takes the cell from the floor
  EXPECT_EQ(defs.titleTextOfKind(kPlanColumnKind, pckFloor), "");
  // Puts the floor title back on the shared cell by assigning a whole record. The order is kind,
  // index, text, data column, data row, title column, title row.
  defs.findOrAdd(kPlanColumnKind, pckFloor) = TIndiDefRec{kPlanColumnKind, pckFloor, "Etage", -1, -1, 4, 4};
  // The calls before may have set the flag already; clearing it makes the check below prove that
  // the removal sets it.
  defs.modified = false;
  // The floor has only its title at this cell and the group only its data, so both records lose
  // their last role and leave the list. The door lies in column 3 and is not touched.
  defs.removeAtCell(4, 4);
  EXPECT_TRUE(defs.modified);
  EXPECT_EQ(defs.kindAtCell(4, 4), 0);
  ASSERT_EQ(defs.count(), 1);  // only the door stays
  EXPECT_EQ(defs.items[0]->index, pckDoor);
}

// ---- Marks -----------------------------------------------------------------------------------

TEST(PlanMarks, CellTextsGiveTheirMarkBytes) {
  // The expected numbers are 1 for a set mark, 0 for none, 255 for text that is no mark, and a
  // letter code for lettered marks. A leading blank is accepted (" X" gives 1) but a trailing one
  // is not ("X " gives 255). A letter may be followed by digits, as in "z12", but not by seven of
  // them or by another letter.
  const std::pair<const char *, int> cases[] = {
      {"", 0},       {"   ", 0},     {"x", 1},      {"X", 1},      {" X", 1},     {"o", 1},
      {"U", 1},      {"X ", 255},    {"Xx", 255},   {"c", 'Z'},    {"Z", 'Z'},    {"i", 'I'},
      {"M", 'M'},    {"z12", 'Z'},   {"Z1234567", 255}, {"ZA", 255}, {"ja", 1},   {"TRUE", 1},
      {"yes", 1},    {"nein", 0},    {"False", 0},  {"NO", 0},     {"-", 255},    {"Ü", 255},
      {"12", 255},
  };
  for (const auto &[text, mark] : cases) EXPECT_EQ(classifyPlanMark(text), mark) << '"' << text << '"';
  // The vertical tab counts as a blank, runs of blanks shrink to one, and the ends are trimmed.
  EXPECT_EQ(normalisePlanCell("  12 \v 30  /  35 "), "12 30 / 35");
}

// ---- Recognition -----------------------------------------------------------------------------

class PlanRecognitionTest : public VaultraTest {
 protected:
  TPlanWords words = shippedPlanWords();
  TIndiDefList manual;
  TStringGridModel grid;
  TPlanRecognition r;

  // The result is not reset here, so this helper suits one analysis per test. The analysis may
  // also shorten the grid, which is why the rows are filled in anew for each call.
  bool analyse(const std::vector<std::string> &rows) {
    fillPlanGrid(grid, rows);
    return analysePlanTable(grid, manual, words, r);
  }
};

TEST_F(PlanRecognitionTest, ShippedWordsHoldEveryKind) {
  // Phrase numbers start at 1; entry 0 of the list is not looked at.
  for (int32_t phrase = 1; phrase <= 22; ++phrase) EXPECT_FALSE(words.headings[size_t(phrase)].empty()) << phrase;
  EXPECT_EQ(words.door, std::vector<std::string>{"TÜR"});
  EXPECT_EQ(words.pos, std::vector<std::string>{" POS "});
  EXPECT_EQ(words.groupKey, std::vector<std::string>{"GRUPPENSCHLÜSSEL"});
}

// Under an English program the German probes still find a German plan.
TEST_F(PlanRecognitionTest, GermanPlanUnderAnEnglishProgram) {
  TLngEnvironment language;
  language.loadLngFile(std::string(VAULTRA_FIXTURES) + "/../../resources/System/Languages/LockingPlan.lng", false);
  language.setLanguage(lngEnglish, lngGerman);
  words = planWordsFrom(language);
  // The program language comes first and the German word is kept behind it. Without that second
  // entry the heading "Tür" in the plan below would match no door word.
  EXPECT_EQ(words.door, (std::vector<std::string>{"DOOR", "TÜR"}));
  ASSERT_TRUE(analyse({"\t\tGruppenschlüssel\tGS", "Pos\tTür", "1\t1.01\t\tX", "2\t1.02\t\tX"}));
  EXPECT_EQ(r.headingRow, 2);
  EXPECT_EQ(r.keyHeadingColumn, 3);
  EXPECT_EQ(r.col(pckDoor), 2);
}

// A plain plan: door columns, a key heading above the matrix.
TEST_F(PlanRecognitionTest, PlainPlanGivesColumnsRowsAndMatrix) {
  // Column 5 has two roles: row 1 holds the key heading there and row 2 the cylinder count. The
  // key names begin one column to the right, which gives 6 as first key column.
  ASSERT_TRUE(analyse({
      "\t\t\t\tGruppenschlüssel\tHS\tGS 1\tGS 2",
      "Pos\tTür\tRaum\tSchließung\tZylinder-Anzahl",
      "1\t1.01\tBüro\t12\t1\tX\tX\t",
      "2\t1.02\tLager\t13\t2\tX\t\tx",
      "3\t1.03\tFlur\t14\t1\tX\tX\tX",
      "4\t1.04\tKeller\t15\t1\tX\t\tX",
      "5",
      "6",
  }));
  EXPECT_EQ(r.headingRow, 2);
  EXPECT_EQ(r.firstDataRow, 3);
  EXPECT_EQ(r.keyHeadingColumn, 5);
  EXPECT_EQ(r.firstKeyColumn, 6);
  EXPECT_EQ(r.col(pckPosition), 1);
  EXPECT_EQ(r.col(pckDoor), 2);
  EXPECT_EQ(r.col(pckRoom), 3);
  EXPECT_EQ(r.col(pckLocking), 4);
  EXPECT_EQ(r.col(pckCylinderCount), 5);
  EXPECT_EQ(r.col(pckIndividualKey), -1);
  EXPECT_EQ(r.row(prkGroupKey), 1);
  EXPECT_EQ(r.row(prkGroup), -1);
  // Rows that hold nothing but a position are cut off.
  EXPECT_EQ(grid.rowCount(), 7);
  EXPECT_EQ(r.matrixLeft, 6);
  EXPECT_EQ(r.matrixTop, 3);
  EXPECT_EQ(r.matrixRight, 8);
  EXPECT_EQ(r.matrixBottom, 6);
  // Cells are given as column, then row. The headings that were found are recorded as definitions
  // of their own, in the same list type as the manual ones.
  EXPECT_EQ(r.titles.kindAtCell(2, 2), kPlanColumnKind);
  EXPECT_EQ(r.titles.kindAtCell(5, 1), kPlanRowKind);
}

TEST_F(PlanRecognitionTest, HeadingRowDetectionBranches) {
  struct Case {
    const char *why;
    std::vector<std::string> rows;
    int32_t headingRow;
  } cases[] = {
      {"Tür row followed by a row with the POS word", {"Tür\tRaum", "Pos\tNr", "1\ta", "2\tb"}, 2},
      {"the row after the POS row holds SLA and ZYA", {"Tür\tRaum", "Pos\tNr", "SLA\tZYA", "2\tb"}, 3},
      {"no POS row: the Tür row", {"x\ty", "Tür\tRaum", "1\ta", "2\tb"}, 2},
      {"dashes and dots are dropped before comparing", {"Zy-lin.der\tRaum", "Position\tNr", "1\ta"}, 2},
      {"nothing known", {"a\tb", "c\td"}, -1},
  };
  // The row with the position word normally wins over a door row above it. It gives way to the row
  // below when that one holds further headings, so the second case yields 3 instead of 2.
  for (const Case &c : cases) {
    fillPlanGrid(grid, c.rows);
    r.reset();
    EXPECT_EQ(detectHeadingRow(grid, r, words), c.headingRow) << c.why;
  }
}

TEST_F(PlanRecognitionTest, KeyHeadingColumnDetectionBranches) {
  struct Case {
    const char *why;
    std::vector<std::string> rows;
    int32_t column;
  } cases[] = {
      {"the group key word", {"a\tGruppenschlüssel\tb", "x\ty\tz"}, 2},
      {"Färbungen is only a candidate", {"Färbungen\ta\tb", "x\ty\tz"}, 1},
      {"count and key words: last such column", {"Anzahl\tAnzahl\tb", "Schlüssel\tBezeichnung\tz"}, 2},
      {"the numbering probe, with its vertical tab", {"a\tNummerierung\vübergeordneter Schlüssel >\tb"}, 2},
      {"delivery address and A1", {"Verwender\ta\tAbw. Lieferadresse:", "x\ty\tA1"}, 3},
      {"the German probes stay literal", {"a\tABW LIEFERADRESSE:\tb", "x\tA1\tz"}, -1},
  };
  // A stronger sign beats a weaker one, and "Färbungen" is used only because nothing else is
  // found. In the third case columns 1 and 2 both pair a count with a key word, and the last one
  // counts. The last case lacks the dot after "Abw", so the literal probe does not match.
  for (const Case &c : cases) {
    fillPlanGrid(grid, c.rows);
    r.reset();
    EXPECT_EQ(detectKeyHeadingColumn(grid, r, words), c.column) << c.why;
  }
}

TEST_F(PlanRecognitionTest, MatrixSearchKeepsRunsAtLeastAsLongAsTheAverage) {
  // Four columns with runs of 40, 40, 40 and 3 rows: the average is 30.
  std::vector<std::string> rows{"Tür\ta\tb\tc\td"};
  // Only the last three rows (37 to 39) carry a mark in column 5, the others hold "n/a", which is
  // no mark. Column 1 holds names like "T0" and so starts no run either.
  for (int i = 0; i < 40; ++i) rows.push_back("T" + std::to_string(i) + "\tX\tX\tX\t" + (i >= 37 ? "X" : "n/a"));
  fillPlanGrid(grid, rows);
  findLockingMatrix(grid, r);
  EXPECT_EQ(r.matrixLeft, 2);
  // Column 5 drops out because its run of 3 is below the average, so the matrix ends at column 4.
  // It reaches from row 2 to row 41, the 40 rows below the heading.
  EXPECT_EQ(r.matrixRight, 4);
  EXPECT_EQ(r.matrixTop, 2);
  EXPECT_EQ(r.matrixBottom, 41);
}

TEST_F(PlanRecognitionTest, MatrixSearchEdgeCases) {
  struct Case {
    const char *why;
    std::vector<std::string> rows;
    int32_t left, top, bottom;
  } cases[] = {
      {"a single key column is no matrix", {"Tür\ta", "1\tX", "2\tX", "3\tX"}, -1, -1, -1},
      {"marks in grid row 1 are never part of it", {"T\tX\tX", "1\tX\tX", "2\tX\tX", "3\tx\tX"}, 2, 2, 4},
      {"X with a trailing blank ends the run", {"T\ta\tb", "1\tX\tX", "2\tX \tX \t", "3\tX\tX", "4\tX\tja"},
       2, 4, 5},
      {"a small grid has none", {"T\tX", "1\tX"}, -1, -1, -1},
  };
  // The result is not reset between the cases. The last one expects -1 after a case that found a
  // matrix, so the search has to clear its own former result.
  for (const Case &c : cases) {
    fillPlanGrid(grid, c.rows);
    findLockingMatrix(grid, r);
    EXPECT_EQ(r.matrixLeft, c.left) << c.why;
    EXPECT_EQ(r.matrixTop, c.top) << c.why;
    // In the third case the blank after X in row 3 breaks the run. Row 2 alone is shorter than
    // rows 4 and 5, so the longer piece is taken, and "ja" in row 5 counts as a mark.
    EXPECT_EQ(r.matrixBottom, c.bottom) << c.why;
  }
}

// Headings over two rows, the group row under the key names with the "A1"
// shift, the fallbacks of missing kinds.
TEST_F(PlanRecognitionTest, TwoRowHeadingsGroupRowAndA1Shift) {
  ASSERT_TRUE(analyse({
      "\tRaum-Nr.\t\tGruppenschlüssel\tGS 3\tGS 4",
      "Pos\t\tTür\tA1\tA2\tA3",
      "1\t101\tBüro\t\tX\t",
      "2\t102\tLager\t\t\tX",
      "3\t103\tFlur\t\tX\tX",
  }));
  EXPECT_EQ(r.headingRow, 2);
  EXPECT_EQ(r.col(pckRoomNumber), 2);  // found in the row above
  EXPECT_EQ(r.col(pckDoor), 3);
  EXPECT_EQ(r.col(pckRoom), 3);  // falls back to the door column
  EXPECT_EQ(r.keyHeadingColumn, 4);
  EXPECT_EQ(r.row(prkGroupKey), 1);
  EXPECT_EQ(r.row(prkGroup), 2);  // the row below the key names holds A2, A3
  // The key heading stands in column 4, so the keys would normally begin at 5. The "A1" below the
  // heading shows that column 4 is a key column already, although it holds no mark in any row.
  EXPECT_EQ(r.firstKeyColumn, 4);  // moved left onto the "A1" cell
  EXPECT_EQ(r.matrixLeft, 4);
}

TEST_F(PlanRecognitionTest, ManualDefinitionsWinOverTheSearch) {
  // The definitions must be set before the analysis, which reads them from the fixture. Each
  // supplies another figure: the title row 4 becomes the heading row, and the data column 4 of the
  // key row becomes the first key column.
  manual.defineData(kPlanColumnKind, pckCylinder, 3, 5);
  manual.defineTitle(kPlanColumnKind, pckDoor, "Zimmer", 2, 4);
  manual.defineData(kPlanRowKind, prkGroupKey, 4, 2);
  ASSERT_TRUE(analyse({
      "x", "\t\t\tGS1\tGS2", "", "Nr\tZimmer\tZyl", "1\tA\tZ1\tX\tX", "2\tB\tZ2\tX\t", "3\tC\tZ3\t\tX",
  }));
  EXPECT_EQ(r.headingRow, 4);
  EXPECT_EQ(r.firstDataRow, 5);
  EXPECT_EQ(r.col(pckDoor), 2);
  EXPECT_EQ(r.col(pckCylinder), 3);
  EXPECT_EQ(r.row(prkGroupKey), 2);
  EXPECT_EQ(r.firstKeyColumn, 4);
  EXPECT_EQ(r.matrixLeft, 4);
  EXPECT_EQ(r.matrixTop, 5);
}

TEST_F(PlanRecognitionTest, NothingRecognisedGivesFalse) {
  EXPECT_FALSE(analyse({"a\tb", "c\td"}));
  EXPECT_FALSE(isGroupRow(grid, 1, 1, 0));
}

// ---- Grid tools ------------------------------------------------------------------------------

std::vector<std::string> gridRows(const TStringGridModel &grid) {
  std::vector<std::string> rows;
  for (int32_t row = 1; row < grid.rowCount(); ++row) {
    std::string line;
    // Column and row 0 are left out, and cells are joined with a bar, so an empty row of two
    // columns reads as a single "|".
    for (int32_t col = 1; col < grid.colCount(); ++col) line += (col > 1 ? "|" : "") + grid.cell(col, row);
    rows.push_back(line);
  }
  return rows;
}

// A plan with its keys as rows and its doors as columns: the rows after the
// last remark hold only a key and its marks, and they stay. Turned twice at
// the first cell it is the same plan, recognised the same way.
TEST_F(PlanRecognitionTest, KeysAsRowsKeepEveryRowAndTurnBack) {
  std::string error;
  ASSERT_TRUE(loadPlanTableIntoGrid(fixturePath("exchange/keys-as-rows.csv").string(), grid, error)) << error;
  ASSERT_EQ(grid.rowCount(), 18);
  ASSERT_TRUE(analysePlanTable(grid, manual, words, r));
  EXPECT_EQ(grid.rowCount(), 18) << "every key row is kept";
  ASSERT_TRUE(r.hasMatrix());
  // The plan has 17 rows below row 0, so the matrix has to reach down to the very last one,
  // "Reserve 3".
  EXPECT_EQ(r.matrixBottom, 17);
  EXPECT_EQ(grid.cell(2, 17), "Reserve 3");

  std::vector<std::string> loaded;
  const auto cells = [&] {
    std::vector<std::string> all;
    for (int32_t row = 1; row < grid.rowCount(); ++row)
      for (int32_t col = 1; col < grid.colCount(); ++col) all.push_back(grid.cell(col, row));
    return all;
  };
  loaded = cells();
  // The flat cell list does not show the shape of the grid, so the row and column counts are kept
  // and compared separately.
  const int32_t rows = grid.rowCount(), cols = grid.colCount();
  // The figures are copied out before the turning, because the loop overwrites the result object.
  const std::vector<int32_t> first = planRecognitionFigures(r);
  for (int turn = 0; turn < 2; ++turn) {
    ASSERT_TRUE(transposeGridAtCell(grid, 1, 1, 100000));
    r.reset();
    // The analysis also runs on the turned grid in between. If it cut off rows there, the second
    // turn could not give back the loaded cells.
    analysePlanTable(grid, manual, words, r);
  }
  EXPECT_EQ(grid.rowCount(), rows);
  EXPECT_EQ(grid.colCount(), cols);
  EXPECT_EQ(cells(), loaded);
  EXPECT_EQ(planRecognitionFigures(r), first);
}

// A plan with its keys as rows and its doors as columns is told as such,
// and no longer once it was turned; a plan as the import reads it is not,
// but is once turned; a plan that gives no sign either way never is.
TEST_F(PlanRecognitionTest, AKeysAsRowsPlanReadsBetterTurned) {
  std::string error;
  TStringGridModel fixture;
  ASSERT_TRUE(loadPlanTableIntoGrid(fixturePath("exchange/keys-as-rows.csv").string(), fixture, error)) << error;
  std::vector<std::string> fixtureRows;
  // The file is turned back into tab-separated rows so that it can stand in the case table next to
  // the hand-written plans and be filled in twice.
  for (int32_t row = 1; row < fixture.rowCount(); ++row) {
    std::string line;
    for (int32_t col = 1; col < fixture.colCount(); ++col) line += (col > 1 ? "\t" : "") + fixture.cell(col, row);
    fixtureRows.push_back(line);
  }
  const std::vector<std::string> keysAsRows = {
      "\t\t\tTür\t1.01\t1.02\t1.03\t1.04",
      "Pos\tSchlüssel\tAnzahl Schlüssel\tZylinder\tZ 1\tZ 2\tZ 3\tZ 4",
      "1\tHS\t3\t\tX\tX\tX\tX",
      "2\tGS Büro\t2\t\tX\t\tX\t",
      "3\tGS Lager\t2\t\t\tX\t\tX",
      "4\tES 1.01\t1\t\tX\t\t\t",
  };
  struct Case {
    const char *what;
    std::vector<std::string> rows;
    bool turnedReadsBetter, onceTurned;
  } cases[] = {
      {"the keys-as-rows file", fixtureRows, true, false},
      {"keys as rows with their counts", keysAsRows, true, false},
      {"a plan with doors as rows",
       {"\t\t\t\tGruppenschlüssel\tHS\tGS 1", "Pos\tTür\tRaum\tSchließung\t\t\t", "1\t1.01\tBüro\t12\t\tX\tX",
        "2\t1.02\tLager\t13\t\tX\t", "3\t1.03\tFlur\t14\t\tX\tX"},
       false, true},
      {"one door heading and no key heading", {"Tür\ta\tb", "1.01\tX\tX", "1.02\tX\t", "1.03\tX\tX"}, false, false},
      {"no matrix", {"\tTür", "Pos\tRaum", "1\tBüro"}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fillPlanGrid(grid, c.rows);
    r.reset();
    analysePlanTable(grid, manual, words, r);
    EXPECT_EQ(r.turnedReadsBetter, c.turnedReadsBetter);
    // The grid is filled again because the analysis may have cut rows from it; the turned plan has
    // to start from the complete one.
    fillPlanGrid(grid, c.rows);
    ASSERT_TRUE(transposeGridAtCell(grid, 1, 1, 100000));
    r.reset();
    analysePlanTable(grid, manual, words, r);
    EXPECT_EQ(r.turnedReadsBetter, c.onceTurned) << "turned";
  }
  // Turned, the keys-as-rows plan gives doors, cylinders, key names and counts.
  fillPlanGrid(grid, keysAsRows);
  ASSERT_TRUE(transposeGridAtCell(grid, 1, 1, 100000));
  r.reset();
  ASSERT_TRUE(analysePlanTable(grid, manual, words, r));
  // Turning swaps column and row. "Tür" moves from column 4, row 1 to column 1, row 4, and
  // "Zylinder" from column 4, row 2 to column 2, row 4. Row 4 is thus the heading row and the data
  // start at 5.
  EXPECT_EQ(r.col(pckDoor), 1);
  EXPECT_EQ(r.col(pckCylinder), 2);
  EXPECT_EQ(r.col(pckIndividualKey), -1);
  // "Schlüssel" stood in column 2 and "Anzahl Schlüssel" in column 3, so after turning they label
  // rows 2 and 3. The first key, "HS", was in row 3 and is now column 3.
  EXPECT_EQ(r.row(prkGroupKey), 2);
  EXPECT_EQ(r.row(prkGroupKeyCount), 3);
  EXPECT_EQ(r.firstDataRow, 5);
  EXPECT_EQ(r.firstKeyColumn, 3);
}

TEST_F(PlanRecognitionTest, TransposeMirrorsAtTheCellsDiagonal) {
  fillPlanGrid(grid, {"a\tb\tc", "d\te\tf"});
  ASSERT_TRUE(transposeGridAtCell(grid, 1, 1, 1000));
  EXPECT_EQ(gridRows(grid), (std::vector<std::string>{"a|d", "b|e", "c|f"}));
  // At (2,1): one column is put before the cell; the cell (a) above and
  // left of it stays.
  fillPlanGrid(grid, {"t\tx\ty", "u\t1\t2"});
  // The arguments are column 1 and row 2, the cell "u". With one empty column before it, the cell
  // lies at column 2, row 2, on the diagonal, and keeps its place when mirrored. The empty column
  // becomes the empty first row.
  ASSERT_TRUE(transposeGridAtCell(grid, 1, 2, 1000));
  // An empty column is put before the cell, the cell above and left of it stays.
  EXPECT_EQ(gridRows(grid), (std::vector<std::string>{"|", "t|u", "x|1", "y|2"}));
  // Column 0 holds no plan cell and is refused. The next call names a valid cell but is refused by
  // its limit of 4, which this grid exceeds.
  EXPECT_FALSE(transposeGridAtCell(grid, 0, 1, 1000));
  EXPECT_FALSE(transposeGridAtCell(grid, 1, 1, 4));
}

TEST_F(PlanRecognitionTest, SplitListsMakesOneRowPerItem) {
  fillPlanGrid(grid, {"Tür\tES 1, 3-5", "Flur\t7", "Hof\t9-8,2"});
  ASSERT_TRUE(splitCellListsToRows(grid, 2, 1000));
  // The prefix "ES" is dropped and 3-5 is spread into 3, 4 and 5, with the other cells of the row
  // repeated. A range that runs backwards, such as 9-8, is not spread but stays as one item.
  EXPECT_EQ(gridRows(grid), (std::vector<std::string>{"Tür|1", "Tür|3", "Tür|4", "Tür|5", "Flur|7", "Hof|9-8",
                                                      "Hof|2"}));
  fillPlanGrid(grid, {"Tür\t1-99999"});
  // The range would give 99999 rows against a limit of 1000. The call fails and the grid keeps its
  // single row, counted as 2 together with row 0.
  EXPECT_FALSE(splitCellListsToRows(grid, 2, 1000));
  EXPECT_EQ(grid.rowCount(), 2);
}

}  // namespace

/*
 * Checks the table from single cells up to its exports: cell types and sort texts, rows and
 * columns made on demand, sorting, HTML output and CSV reading. Tests that need a table build
 * their own, so what they share is the date order set by the fixture and the hooks that record
 * messages. Sorting takes two steps in order: buildSortKeys stores a key in the rows, and a sort
 * then compares those keys. The CSV tests pass a separator that the call may fill in, and look in
 * the hooks to see whether a line was reported.
 */
#include "base/TableUnit.h"

#include <random>
#include <string>
#include <vector>

#include "base/DateUnit.h"
#include "base/IntegerListUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// The date order is state outside the table, so it is set for each test; the expected display
// texts such as 05.03.2024 depend on it.
class TableUnitTest : public VaultraTest {
 protected:
  void SetUp() override {
    // The base goes first, so that the day-first order set next is the one in force while the test
    // runs.
    VaultraTest::SetUp();
    setDateOrderFromFormat("dd.mm.yyyy");
  }
  void TearDown() override {
    setDateOrderFromFormat("yyyy-mm-dd");
    VaultraTest::TearDown();
  }

  // A table with one text column holding the texts, as data rows.
  static void fillColumn(TTable &table, const std::vector<std::string> &texts) {
    // Rows are appended behind those already there, so a test can add header rows before this call
    // and a footer after it.
    for (const std::string &t : texts) table.addRow()->setCellText(0, t);
  }
  // Reads through getCellText, which gives "" for a cell that a row does not have; short rows
  // therefore show up as "" in the result instead of being skipped.
  static std::vector<std::string> column(const TTable &table, int32_t col = 0) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < table.count(); ++i) out.push_back(table.row(i)->getCellText(col));
    return out;
  }
  // The separator goes in and out: 0 asks splitCsvLine to find it in the line, and the caller's
  // variable then holds what was found.
  static std::vector<std::string> csvFields(const std::string &line, char &separator) {
    std::vector<std::string> fields;
    splitCsvLine(line, separator, fields);
    return fields;
  }
};

using Texts = std::vector<std::string>;

}  // namespace

// --- Cells and rows ---------------------------------------------------------------

TEST_F(TableUnitTest, SetTextAutoMakesIntegersOnlyOfExactNumbers) {
  // A text becomes a number only if the number would print as the same text. "042" would come back
  // as 42 and "+5" as 5, so both stay text. 2147483647 is the largest 32-bit value, one more needs
  // ctInt64, and 9223372036854775808 is one above the largest 64-bit value and stays text.
  struct Case {
    const char *text;
    int32_t type;
  } cases[] = {
      {"42", ctInteger},         {"0", ctInteger},       {"-17", ctInteger},        {"042", ctText},
      {"+5", ctText},            {" 5", ctText},         {"5 ", ctText},            {"-0", ctText},
      {"2147483647", ctInteger}, {"2147483648", ctInt64}, {"-2147483649", ctInt64}, {"-9223372036854775808", ctInt64},
      {"9223372036854775808", ctText}, {"", ctText},     {"-", ctText},             {"12a", ctText},
  };
  // A row can be used without a table. Each case gets a new cell, so no type is left over from the
  // case before.
  TTableRow row(nullptr);
  for (const Case &c : cases) {
    TTableCell *cell = row.addCell();
    cell->setTextAuto(c.text);
    EXPECT_EQ(cell->type, c.type) << c.text;
    EXPECT_EQ(cell->getText(), c.text);  // the text reads back unchanged either way
    EXPECT_EQ(cell->isRightAligned(), c.type != ctText) << c.text;
  }
}

TEST_F(TableUnitTest, CellTextsByType) {
  TTable table;
  TTableRow *row = table.getRow(0);
  row->setCellDate(0, encodeDate(2024, 3, 5));
  row->setCellInteger(1, 12);
  row->setCellText(2, "Door 12a");
  // The shown text follows the date order, the sort text does not. In sort texts a number is
  // filled up with zeros to seven digits, also inside a text, so that comparing characters puts
  // "Door 9" before "Door 10".
  EXPECT_EQ(row->getCellText(0), "05.03.2024");
  EXPECT_EQ(row->cell(0)->getSortText(), "2024-03-05");
  EXPECT_EQ(row->cell(1)->getSortText(), "0000012");
  EXPECT_EQ(row->cell(2)->getSortText(), "Door 0000012a");
  // Reading past the last cell gives "" and makes no cell, which the count of 3 confirms.
  EXPECT_EQ(row->getCellText(7), "");
  EXPECT_EQ(row->getCell(-1), nullptr);
  EXPECT_EQ(row->count(), 3);
  // sort texts of dates keep four digits of year, two of month and day
  const struct {
    int year, month, day;
    const char *text;
  } dates[] = {{1, 1, 1, "0001-01-01"}, {999, 12, 31, "0999-12-31"}, {2024, 2, 29, "2024-02-29"}, {9999, 12, 31, "9999-12-31"}};
  for (const auto &d : dates) {
    // The first pass makes cell 3 and the later ones overwrite it, so the sort text must follow
    // the new date.
    row->setCellDate(3, encodeDate(d.year, d.month, d.day));
    EXPECT_EQ(row->cell(3)->getSortText(), d.text);
  }
}

TEST_F(TableUnitTest, RowsAndCellsAreMadeUpToTheIndex) {
  TTable table;
  // Asking for row 5 makes rows 0 to 5, while a negative index makes nothing and gives null.
  ASSERT_NE(table.getRow(5), nullptr);
  EXPECT_EQ(table.count(), 6);
  EXPECT_EQ(table.getRow(-1), nullptr);
  // The column comes first, then the row: this fills column 2 of row 7. Rows 6 and 7 are made for
  // it, and cells 0 and 1 of row 7 as well, hence 8 rows and 3 cells.
  table.setCellTextAt(2, 7, "x");
  EXPECT_EQ(table.count(), 8);
  EXPECT_EQ(table.row(7)->count(), 3);
  EXPECT_EQ(table.cellAt(2, 7)->text, "x");
  EXPECT_EQ(table.cellAt(3, 7), nullptr);
  EXPECT_EQ(table.columnCount(), 3);
  // Only row 7 has a text, so it alone remains and moves to index 0, still pointing to its table.
  table.deleteEmptyRows();
  EXPECT_EQ(table.count(), 1);
  EXPECT_EQ(table.row(0)->table, &table);
}

TEST_F(TableUnitTest, ColumnsExchangeAndCaptions) {
  TTable table;
  fillColumn(table, {"a", "b"});
  table.row(0)->setCellText(1, "A2");
  table.cols->getCol(0)->caption = "first";
  // Row 1 has no cell in column 1. After the exchange its "b" stands there and column 0 reads "",
  // so rows of unequal length are exchanged too, and the caption moves along with its column.
  table.exchangeColumns(0, 1, true);
  EXPECT_EQ(column(table, 0), (Texts{"A2", ""}));
  EXPECT_EQ(column(table, 1), (Texts{"a", "b"}));
  EXPECT_EQ(table.getCol(1)->caption, "first");
  // Exchanging a column with itself or with a negative index leaves the cells as they are.
  table.exchangeColumns(1, 1, true);
  table.exchangeColumns(-1, 1, true);
  EXPECT_EQ(column(table, 1), (Texts{"a", "b"}));

  TTableRow header(nullptr);
  header.setCellText(0, "Name");
  header.setCellText(3, "Nr.");
  TTableCols cols;
  // The cell at index 3 makes four columns; those without a header cell between get an empty
  // caption.
  header.copyCaptionsTo(&cols);
  EXPECT_EQ(cols.count(), 4);
  EXPECT_EQ(cols.col(3)->caption, "Nr.");
  EXPECT_EQ(cols.col(1)->caption, "");

  // The name is trimmed and lower-cased before it is stored, and a missing column is appended,
  // here at index 4. A blank name gives null and adds no column.
  TTableCol *named = cols.colForName("  Person.Name ");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->name, "person.name");
  EXPECT_EQ(cols.findColByName("PERSON.NAME"), named);
  EXPECT_EQ(cols.colForName("   "), nullptr);
  named->hidden = true;
  EXPECT_FALSE(cols.isColVisible(4));
  // An index beyond the last column counts as visible, so cells without a column of their own are
  // not hidden.
  EXPECT_TRUE(cols.isColVisible(99));
  EXPECT_EQ(cols.visibleCount(), 4);
  TObject marker;
  // The first call adds a column for the object and the second finds it again: 4 captions, 1 name
  // and 1 object make 6 columns, not 7.
  EXPECT_EQ(cols.colForObject(&marker), cols.colForObject(&marker));
  EXPECT_EQ(cols.count(), 6);
}

TEST_F(TableUnitTest, ReplaceTextComparesUpperCased) {
  TTableRow row(nullptr);
  row.setCellText(0, "ja");
  row.setCellText(1, "JA");
  row.setCellText(2, "jan");
  row.setCellInteger(3, 5);
  // The whole cell text must match: "jan" begins with the searched text but stays.
  row.replaceText("Ja", "yes");
  EXPECT_EQ(row.getCellText(0), "yes");
  EXPECT_EQ(row.getCellText(1), "yes");
  EXPECT_EQ(row.getCellText(2), "jan");
}

TEST_F(TableUnitTest, DeleteRowsAtIgnoresRepeatsAndStrayIndices) {
  TTable table;
  fillColumn(table, {"0", "1", "2", "3", "4"});
  TIntegerList doomed;
  // The indices mean positions before the deletion. Once row 3 is gone, "4" stands at index 3, so
  // deleting the repeated 3 again would wrongly take it; 9 and -1 name no row.
  for (int32_t i : {3, 1, 3, 9, -1}) doomed.add(i);
  table.deleteRowsAt(&doomed);
  EXPECT_EQ(column(table), (Texts{"0", "2", "4"}));
}

TEST_F(TableUnitTest, TakeRowsFromMovesRowsAndLinkedObjectsDieWithTheirRow) {
  // A local struct cannot use an ordinary local variable of the function, so the counter is
  // static. It keeps its value between runs of the test, which is one more reason for it to end at
  // 0.
  static int alive = 0;
  struct TTracked : TObject {
    TTracked() { ++alive; }
    ~TTracked() override { --alive; }
  };
  TTable target, source;
  fillColumn(target, {"t"});
  fillColumn(source, {"s1", "s2"});
  source.row(1)->setLinkedObject(new TTracked());
  // A second link does not replace the first: two objects are alive, and the row must delete both.
  source.row(1)->setLinkedObject(new TTracked());  // both stay owned by the row
  EXPECT_EQ(alive, 2);
  // The rows themselves move, with their linked objects, and their table pointer is set to the
  // target. The source is left empty, so it has nothing of them to delete later.
  target.takeRowsFrom(&source);
  EXPECT_EQ(source.count(), 0);
  EXPECT_EQ(column(target), (Texts{"t", "s1", "s2"}));
  EXPECT_EQ(target.row(2)->table, &target);
  target.clear(false);
  EXPECT_EQ(alive, 0);
}

// --- Sorting ----------------------------------------------------------------------

TEST_F(TableUnitTest, SortKeysFoldUmlautsAndOrderNumbersNaturally) {
  TTable table;
  fillColumn(table, {"Müller", "Mueller", "Straße", "Strasse", "éclair", "ÉCLAIR"});
  // Keys are upper-cased with ü as UE and ß as SS, so the two spellings of a name get the same
  // key.
  table.buildSortKeys(0, false, false);
  EXPECT_EQ(table.row(0)->sortKey, table.row(1)->sortKey);
  EXPECT_EQ(table.row(0)->sortKey, u"MUELLER");
  EXPECT_EQ(table.row(2)->sortKey, u"STRASSE");
  EXPECT_EQ(table.row(2)->sortKey, table.row(3)->sortKey);
  EXPECT_EQ(table.row(4)->sortKey, table.row(5)->sortKey);

  table.row(0)->idA = 0x2A;
  table.row(1)->idA = 0x1F;
  // With the second argument true, idA is added to the key as zero-filled hex digits. It then
  // decides between equal texts: 1F sorts before 2A, so "Mueller" passes "Müller", which a stable
  // sort without the ids would leave in front.
  table.buildSortKeys(0, true, false);
  EXPECT_EQ(table.row(0)->sortKey, u"MUELLER000000000000002A");
  table.sortRows();
  EXPECT_EQ(table.row(0)->getCellText(0), "Mueller");  // smaller id first
}

TEST_F(TableUnitTest, SortIsStableAndKeepsHeaderAndFooterRows) {
  TTable table;
  for (const char *h : {"Head 1", "Head 2"}) {
    TTableRow *r = table.addRow();
    // The kind, not the position alone, marks a row as header; without it "Head 1" would be sorted
    // in among the data.
    r->kind = rkHeader;
    r->setCellText(0, h);
  }
  fillColumn(table, {"Door 10", "door 9", "Ärger", "Door 9", "Apfel", "", "Zebra"});
  TTableRow *foot = table.addRow();
  foot->kind = rkFooter;
  foot->setCellText(0, "AAA total");
  table.buildSortKeys(0, false, false);
  table.sortRows();
  // "Ärger" has the key AERGER and so precedes APFEL. "door 9" and "Door 9" have equal keys and
  // keep the order in which they were added. "AAA total" would sort before both if the footer took
  // part.
  EXPECT_EQ(column(table), (Texts{"Head 1", "Head 2", "", "Ärger", "Apfel", "door 9", "Door 9", "Door 10", "Zebra",
                                  "AAA total"}));
  EXPECT_EQ(table.headerRowCount(), 2);
  EXPECT_EQ(table.footerRowCount(), 1);
  EXPECT_EQ(table.dataRowCount(), 7);
  EXPECT_EQ(table.firstHeaderRow(), table.row(0));
}

TEST_F(TableUnitTest, DateCellsSortByIsoDateWhateverTheDisplayOrder) {
  TTable table;
  table.addRow()->setCellDate(0, encodeDate(2024, 1, 20));
  table.addRow()->setCellDate(0, encodeDate(2023, 12, 31));
  table.addRow()->setCellDate(0, encodeDate(2024, 1, 3));
  table.buildSortKeys(0, false, false);
  // Compared as shown, 03.01.2024 would come before 31.12.2023; the ISO keys put the year first.
  // This sort, too, needs the keys built beforehand.
  table.sortRowsSimple();
  EXPECT_EQ(column(table), (Texts{"31.12.2023", "03.01.2024", "20.01.2024"}));
}

TEST_F(TableUnitTest, LargeSortMatchesAStableReferenceSort) {
  // The fixed seed gives the same rows on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const char *words[] = {"Tür", "Tuer", "Schlüssel", "Haus", "haus", "Hausmeister", "Hausmeisterei", "Büro", "Ost",
                         "öl", "Öl", ""};
  TTable table;
  std::vector<std::pair<std::u16string, int>> reference;
  for (int i = 0; i < 5000; ++i) {
    TTableRow *r = table.addRow();
    // Twelve words, alone or with one of 50 numbers, make at most 612 different texts. Among 5000
    // rows many keys must therefore be equal, and only a stable sort puts all of them in the
    // expected order.
    std::string text = words[rng() % std::size(words)];
    if (rng() % 2) text += " " + std::to_string(rng() % 50);
    r->setCellText(0, text);
    r->idA = i;  // remembers the original position
  }
  table.buildSortKeys(0, false, false);
  // The reference has to be taken between building the keys and sorting, while index i is still
  // the original position that idA holds.
  for (int i = 0; i < table.count(); ++i) reference.emplace_back(table.row(i)->sortKey, i);
  std::stable_sort(reference.begin(), reference.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  table.sortRows();
  for (int i = 0; i < table.count(); ++i) ASSERT_EQ(table.row(i)->idA, reference[static_cast<size_t>(i)].second) << i;
}

// --- HTML -------------------------------------------------------------------------

TEST_F(TableUnitTest, HtmlTableSplitsAroundTextBlocks) {
  TTable table;
  TTableRow *header = table.addRow();
  header->kind = rkHeader;
  header->setCellText(0, "Name");
  header->setCellText(1, "Nr.");
  for (const char *n : {"a", "b", "c"}) table.addRow()->setCellText(0, n);
  TTableRow *block = table.addRow();
  // A text block ends the running HTML table and is written as a div between two tables. Cell 0
  // gives the class and cell 2 the text.
  block->kind = rkTextBlock;
  block->setCellText(0, "note");
  block->setCellText(2, "Between");
  for (const char *n : {"d", "e"}) table.addRow()->setCellText(0, n);
  // Row 6 is "e": header 0, "a" to "c" 1 to 3, the block 4, "d" 5. The integer cell shows that
  // numbers are right-aligned without a column setting.
  table.row(6)->setCellInteger(1, 7);
  TTableRow *footer = table.addRow();
  footer->kind = rkFooter;
  footer->setCellText(0, "never shown");

  std::string html;
  table.toHtmlTable(html, "border=\"1\"  ");
  // The second table does not repeat the header, the footer row is left out, and the blanks at the
  // end of the attribute text are cut. A row writes only the cells it has, so "a" gets a single
  // td.
  EXPECT_EQ(html,
            "<table border=\"1\">\r\n<thead>\r\n"
            "<tr><th style=\"text-align:left;\">Name</th>\t<th style=\"text-align:left;\">Nr.</th></tr>\r\n"
            "</thead>\r\n<tbody>\r\n"
            "<tr><td>a</td></tr>\r\n<tr><td>b</td></tr>\r\n<tr><td>c</td></tr>\r\n"
            "</tbody>\r\n</table>\r\n"
            "<div class=\"note\">Between</div>\r\n"
            "<table border=\"1\">\r\n<tbody>\r\n"
            "<tr><td>d</td></tr>\r\n<tr><td>e</td>\t<td style=\"text-align:right;\">7</td></tr>\r\n"
            "</tbody>\r\n</table>\r\n");
}

TEST_F(TableUnitTest, HtmlEscapesEveryCellTextButTakesTextBlockHtmlAsItIs) {
  TTable table;
  TTableRow *header = table.addRow();
  header->kind = rkHeader;
  header->setCellText(0, "<script>alert(1)</script>");
  TTableRow *data = table.addRow();
  data->setCellText(0, "<b>bold</b> & \"quoted\" 'x'");
  data->setCellText(1, "line 1\r\nline 2\nline 3");
  TTableRow *raw = table.addRow();
  raw->kind = rkTextBlock;
  // Cell 1 of a text block is HTML and is written unchanged, so whoever fills it must have escaped
  // any plain text in it. Cells 0 and 2 are escaped.
  raw->setCellText(1, "<div class=\"x\"><b>as is</b></div>");
  TTableRow *plain = table.addRow();
  plain->kind = rkTextBlock;
  plain->setCellText(0, "c\" onclick=\"evil()");
  plain->setCellText(2, "<i>plain</i>");
  TTableRow *nothing = table.addRow();
  nothing->kind = rkTextBlock;

  std::string html;
  table.toHtmlTable(html, "");
  EXPECT_NE(html.find("<th style=\"text-align:left;\">&lt;script&gt;alert(1)&lt;/script&gt;</th>"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot; &apos;x&apos;</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>line 1<br>line 2<br>line 3</td>"), std::string::npos);
  EXPECT_NE(html.find("\r\n<div class=\"x\"><b>as is</b></div>\r\n"), std::string::npos);
  // The quotes in the class name come out as &quot;, so the text stays within the attribute value
  // and does not add an onclick attribute.
  EXPECT_NE(html.find("<div class=\"c&quot; onclick=&quot;evil()\">&lt;i&gt;plain&lt;/i&gt;</div>"),
            std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<i>"), std::string::npos);
  // With no attributes the tag has no blank after its name.
  EXPECT_EQ(html.substr(0, 7), "<table>");
}

TEST_F(TableUnitTest, HiddenColumnIsLeftOutOfEveryRow) {
  TTable table;
  TTableRow *header = table.addRow();
  header->kind = rkHeader;
  for (int i = 0; i < 3; ++i) header->setCellText(i, "H" + std::to_string(i));
  for (int i = 0; i < 3; ++i) table.getRow(1)->setCellText(i, "D" + std::to_string(i));
  // Hiding is set on the column, not on cells, and has to reach header and data rows alike, or the
  // remaining cells would stand under the wrong captions.
  table.cols->getCol(1)->hidden = true;
  table.cols->getCol(2)->rightAlign = true;
  std::string html;
  table.toHtmlTable(html, "");
  EXPECT_EQ(html.find("H1"), std::string::npos);
  EXPECT_EQ(html.find("D1"), std::string::npos);
  // A single tab between D0 and D2 shows that the hidden cell leaves no empty place behind. The
  // column's rightAlign also applies to text cells.
  EXPECT_NE(html.find("<td>D0</td>\t<td style=\"text-align:right;\">D2</td>"), std::string::npos);
  EXPECT_NE(html.find("<th style=\"text-align:right;\">H2</th>"), std::string::npos);
}

TEST_F(TableUnitTest, HtmlPageEscapesItsTitle) {
  TTable table;
  table.addRow()->setCellText(0, "x");
  std::string html;
  table.toHtmlPage(html, "Keys & <Doors>");
  // The expected beginning is exactly 60 characters long and the ending 14, so the page must start
  // and end with them, without a line break at the end.
  EXPECT_EQ(html.substr(0, 60), "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">\r\n<title>");
  EXPECT_NE(html.find("<title>Keys &amp; &lt;Doors&gt;</title>\r\n<style type=\"text/css\">body "
                      "{font-family:Arial,Helvetica; font-size:12pt;} td,th {vertical-align:top; "
                      "padding-right:1em;}</style>\r\n</head>\r\n<body>\r\n<table width=\"100%\">\r\n"),
            std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 14), "</body></html>");
  std::string noTitle;
  table.toHtmlPage(noTitle, "");
  EXPECT_EQ(noTitle.find("<title>"), std::string::npos);
  std::string escaped;
  // The byte E9 before a blank is not valid UTF-8. It is read as é and written as C3 A9, in line
  // with the utf-8 charset that the page declares.
  htmlEscape(escaped, std::string("caf\xE9 \"x\""));  // Windows-1252 text
  EXPECT_EQ(escaped, "caf\xC3\xA9 &quot;x&quot;");
}

// --- CSV --------------------------------------------------------------------------

TEST_F(TableUnitTest, CsvFieldsAsSpreadsheetsWriteThem) {
  // A separator of 0 is replaced by the one found in the line and stays 0 if there is none; a
  // given one is kept, so "a,b" read with ';' is one field. A separator at the end starts no
  // further field: "a;b;" has two fields and ";" one empty field.
  struct Case {
    const char *line;
    char separatorBefore;
    Texts fields;
    char separatorAfter;
  } cases[] = {
      {"a;\"b;c\";d", 0, {"a", "b;c", "d"}, ';'},
      {"a,b,c", 0, {"a", "b", "c"}, ','},
      {"a\tb;c", 0, {"a", "b;c"}, '\t'},
      {"a;b;", 0, {"a", "b"}, ';'},
      {"a;;b", ';', {"a", "", "b"}, ';'},
      {"\"say \"\"hi\"\"\";x", 0, {"say \"hi\"", "x"}, ';'},
      {"\"\";x", ';', {"", "x"}, ';'},
      {"a\"\"b;c", ';', {"a\"b", "c"}, ';'},
      {"\"open quote;runs", ';', {"open quote;runs"}, ';'},
      {"single", 0, {"single"}, 0},
      {"", 0, {}, 0},
      {";", 0, {""}, ';'},
      {"a,b", ';', {"a,b"}, ';'},
  };
  for (const Case &c : cases) {
    char separator = c.separatorBefore;
    EXPECT_EQ(csvFields(c.line, separator), c.fields) << c.line;
    EXPECT_EQ(separator, c.separatorAfter) << c.line;
  }
  EXPECT_TRUE(hooks.texts().empty());
}

TEST_F(TableUnitTest, CsvSeparatorConflictsAreReportedOncePerLine) {
  // Text between a closing quote and the next separator stops the line: the fields up to the
  // quoted one are kept and the rest is dropped. The position is one past the stray character,
  // counted from 1: in a;"b",c the comma is character 6 and the message says 7.
  struct Case {
    const char *line;
    char separator;
    Texts fieldsKept;
    const char *message;
  } cases[] = {
      {"a;\"b\",c", ';', {"a", "b"}, "CSV separator is not distinct (pos 7)\ra;\"b\",c"},
      {"\"b\"x;c", 0, {"b"}, "CSV separator is not distinct (pos 5)\r\"b\"x;c"},
      {"\"a\";\"b\"\"\"x", ';', {"a", "b\""}, "CSV separator is not distinct (pos 11)\r\"a\";\"b\"\"\"x"},
  };
  for (const Case &c : cases) {
    // The hooks collect over the whole test, so they are emptied to count the messages of this
    // line only.
    hooks.entries.clear();
    char separator = c.separator;
    EXPECT_EQ(csvFields(c.line, separator), c.fieldsKept) << c.line;
    ASSERT_EQ(hooks.texts().size(), 1u) << c.line;
    EXPECT_EQ(hooks.texts()[0], c.message);
  }
}

// Counting a line's fields gives what splitting it gives (their number,
// their bytes, the separator passed back), silently; counting stops once
// it is above the most asked for.
TEST_F(TableUnitTest, CountingCsvFieldsAgreesWithSplittingThem) {
  std::vector<std::pair<std::string, char>> lines = {
      {"a;\"b;c\";d", 0},  {"a\tb;c", 0},        {"a;b;", 0},          {"a;;b", ';'},   {"\"say \"\"hi\"\"\";x", 0},
      {"a\"\"b;c", ';'},   {"\"open;runs", ';'}, {"", 0},              {";", 0},        {"a,b", ';'},
      {"a;\"b\",c", ';'},  {"\"b\"x;c", 0},      {"\"a\";\"b\"\"\"x", ';'}, {";;;;", 0},    {"x;;;;", ','},
  };
  std::mt19937 rng(5);
  const char alphabet[] = "ab;,\t\"\" 1";
  for (int round = 0; round < 300; ++round) {
    std::string line;
    // The size of the array includes the closing zero byte, which must not be drawn. The quote
    // stands twice in the alphabet and so comes up twice as often.
    for (int k = static_cast<int>(rng() % 14); k > 0; --k) line += alphabet[rng() % (sizeof alphabet - 1)];
    lines.emplace_back(line, round % 3 == 0 ? ';' : 0);
  }
  for (const auto &[line, before] : lines) {
    char split = before, counted = before;
    const Texts fields = csvFields(line, split);
    int64_t bytes = 0, expectedBytes = 0;
    // Each field counts its bytes plus one: a;"b;c";d gives 2 + 4 + 2 = 8.
    for (const std::string &f : fields) expectedBytes += int64_t(f.size()) + 1;
    // Splitting may have reported the line, so the messages are cleared before counting, which
    // must add none.
    hooks.entries.clear();
    EXPECT_EQ(countCsvLineFields(line, counted, 1000, bytes), int64_t(fields.size())) << line;
    EXPECT_EQ(bytes, expectedBytes) << line;
    EXPECT_EQ(counted, split) << line;
    EXPECT_TRUE(hooks.texts().empty()) << line;
  }
  char separator = 0;
  int64_t bytes = 0;
  // Counting stops at 11, one above the limit, which lets a caller tell "exactly 10" from "more
  // than 10".
  EXPECT_EQ(countCsvLineFields(std::string(100000, ';'), separator, 10, bytes), 11);
}

TEST_F(TableUnitTest, CsvLinesBecomeRowsWithIntegerCells) {
  TTable table;
  // Six lines give five rows, because the open quote in the second line joins it with the third.
  // The byte order mark and the carriage returns at line ends are dropped, and the joined lines
  // are separated by a line feed.
  table.readCsvLines(Texts{"\xEF\xBB\xBFName;Nr;Bemerkung\r", "Meier;42;\"Zimmer 3;\r", "2. Stock\"\r",
                           "Schulz;007;\"sagt \"\"ja\"\"\"\r", "", "Ende,mit Komma;1"});
  ASSERT_EQ(table.count(), 5);
  EXPECT_EQ(table.row(0)->getCellText(0), "Name");
  EXPECT_EQ(table.row(1)->cell(1)->type, ctInteger);
  EXPECT_EQ(table.row(1)->getCellText(2), "Zimmer 3;\n2. Stock");
  EXPECT_EQ(table.row(2)->cell(1)->type, ctText);  // leading zero
  EXPECT_EQ(table.row(2)->getCellText(2), "sagt \"ja\"");
  // An empty line still becomes a row, one without cells, so later rows keep their place.
  EXPECT_EQ(table.row(3)->count(), 0);
  // The separator found in the first line holds for all lines, so the comma here is plain text.
  EXPECT_EQ(table.row(4)->getCellText(0), "Ende,mit Komma");
  EXPECT_TRUE(hooks.texts().empty());
}

TEST_F(TableUnitTest, CsvOpenQuoteAtTheEndOfTheInputTakesTheRest) {
  TTable table;
  table.readCsvLines(Texts{"a;b", "c;\"never closed", "d;e"});
  ASSERT_EQ(table.count(), 2);
  // Without a closing quote the last line is no row of its own: its text, semicolon included, goes
  // into the open field.
  EXPECT_EQ(table.row(1)->getCellText(1), "never closed\nd;e");
}

TEST_F(TableUnitTest, MalformedCsvNeverCrashes) {
  std::mt19937 rng(11);
  const char alphabet[] = "ab;,\t\"\"\r\n 1";
  for (int round = 0; round < 300; ++round) {
    Texts lines;
    for (int l = 0; l < 5; ++l) {
      std::string line;
      for (int k = static_cast<int>(rng() % 12); k > 0; --k) line += alphabet[rng() % (sizeof alphabet - 1)];
      lines.push_back(line);
    }
    TTable table;
    table.readCsvLines(lines);
    // A line makes at most one row, and open quotes only join lines, so five lines can never give
    // more than five rows.
    ASSERT_LE(table.count(), 5);
  }
}

// Spreadsheet files: what LibreOffice wrote reads as LibreOffice shows it,
// what we write reads back and opens in LibreOffice, and bad files give a
// message instead of a crash.

#include "platform/Spreadsheet.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/spreadsheet/Xlsx.h"
#include "platform/spreadsheet/ZipPackage.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The cells of a sheet as rows of texts from A1 to the last cell.
std::vector<std::vector<std::string>> grid(const TSpreadsheetSheet &sheet) {
  // lastRow and lastCol are the indices of the last cell, so both loops include them and even an
  // empty sheet gives one row with one text. Gaps come back as empty texts, which makes a
  // comparison of two grids check the extent of the sheets along with their texts.
  std::vector<std::vector<std::string>> out;
  for (uint32_t r = 0; r <= sheet.lastRow(); ++r) {
    out.emplace_back();
    for (uint32_t c = 0; c <= sheet.lastCol(); ++c) out.back().push_back(sheet.cellText(r, c));
  }
  return out;
}

// A zip made of named parts, written with libzip.
std::string makeZip(const fs::path &path, const std::vector<std::pair<std::string, std::string>> &parts) {
  int err = 0;
  // ZIP_TRUNCATE lets a test build a second package under the same name, as the tests for repeated
  // cells and part names do, without entries of the first one staying in it.
  zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (const auto &[name, data] : parts) {
    // libzip does not copy the buffer and reads it only at zip_close, so the data must stay alive
    // until then. The loop therefore binds references to the caller's list instead of copying each
    // pair into a local.
    zip_source_t *src = zip_source_buffer(z, data.data(), data.size(), 0);
    EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  // The archive is written here, not by the calls above, so an error in writing shows up in this
  // result.
  EXPECT_EQ(zip_close(z), 0);
  return readFileBytes(path);
}

// The list names no types. Parts are found through relationships, and several packages below leave
// this part out altogether and still have to read.
const char *kContentTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
const char *kRootRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

// The extra text goes in front of the sheet list, where workbook properties such as the 1904 date
// switch belong. The sheet's r:id has to match the first relationship in workbookRels, or the
// workbook would not lead to its sheet.
std::string workbookXml(const std::string &extra = "") {
  return "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
         extra + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// Targets are relative to the folder xl, where the workbook lies. The shared strings and styles
// are always named here although many packages leave those parts out, so a relationship to an
// absent strings or styles part must not stop a read.
std::string workbookRels(const std::string &sheetTarget = "worksheets/sheet1.xml") {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"" +
         sheetTarget +
         "\"/><Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/></Relationships>";
}

std::string sheetXml(const std::string &rows) {
  return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<sheetData>" +
         rows + "</sheetData></worksheet>";
}

bool haveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// LibreOffice's CSV of a file's active sheet, '' when the conversion failed
// (soffice exits 0 on failure too, so the output file is what tells).
std::string sofficeCsv(const fs::path &file, const fs::path &outDir) {
  // HOME points at the output folder so that soffice keeps its profile there, away from the user's
  // own, and the time limit ends a conversion that hangs. The paths stand in single quotes, so a
  // path must not contain one.
  std::string cmd = "cd '" + outDir.string() + "' && HOME='" + outDir.string() +
                    "' timeout 120 soffice --headless --norestore --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 "
                    "--outdir '" +
                    outDir.string() + "' '" + file.string() + "' >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  (void)rc;
  fs::path out = outDir / (file.stem().string() + ".csv");
  if (!fs::exists(out)) return {};
  return readFileBytes(out);
}

class SpreadsheetTest : public VaultraTest {};

// ---- files written by LibreOffice --------------------------------------------

TEST_F(SpreadsheetTest, ReadsTheActiveSheetOfLibreOfficeFilesAsItShowsThem) {
  // What LibreOffice shows (and exports as CSV) for the sheet "Data".
  const std::vector<std::vector<std::string>> shown = {
      {"Name", "Datum", "Zahl", "Bool", "Formel"},
      {"Müller", "05.03.2024", "42", "TRUE", "84"},
      {"fett und normal", "1999-12-31", "3.14", "FALSE", "Müller!"},
      {"merged", "", "1,234,567.89", "25%", "13:45"},
      {"line1\nline2", "5. March 2024", "-7.5", "1.50E+20", "2024-03-05 14:30"},
      {"", "", "", "", ""},
      {"", "", "", "", ""},
      {"after gap", "0.1", "1234567890123", "rep", "rep"},
  };
  // Both formats hold the same two sheets, so one expected grid serves for both. Texts are
  // compared as shown, which means that number formats, merged cells and line breaks inside a cell
  // all have to come out right.
  for (const char *name : {"sample.xlsx", "sample.ods"}) {
    SCOPED_TRACE(name);
    TSpreadsheetWorkbook book;
    ASSERT_TRUE(book.readFile(fixturePath(std::string("exchange/") + name).string())) << book.error;
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.activeSheet, 1);
    EXPECT_EQ(book.active()->name, "Data");
    EXPECT_EQ(grid(*book.active()), shown);
    // The sheet that is not active is read too, not just the one the file opens with.
    EXPECT_EQ(grid(*book.sheets[0]), (std::vector<std::vector<std::string>>{{"intro"}}));
  }
}

TEST_F(SpreadsheetTest, ReadsLegacyXlsWithFormatsFormulaResultsAndTheActiveSheet) {
  TSpreadsheetWorkbook book;
  ASSERT_TRUE(book.readFile(fixturePath("exchange/sample.xls").string())) << book.error;
  // The reader reports the legacy format by a value of its own, although the extension xls maps to
  // sfOOXML in spreadsheetFormatByExtension.
  EXPECT_EQ(book.format, sfExcel8);
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(book.activeSheet, 1);
  EXPECT_EQ(book.active()->name, "Data");
  // As LibreOffice shows it, but for one cell: LibreOffice stores 0 as the
  // cached result of a text formula in xls, and the file's value is shown.
  EXPECT_EQ(grid(*book.active()), (std::vector<std::vector<std::string>>{
                                      {"Name", "Datum", "Zahl", "Bool", "Formel"},
                                      {"Müller", "05.03.2024", "42", "TRUE", "84"},
                                      {"fett und normal", "1999-12-31", "3.14", "FALSE", "0"},
                                      {"merged", "", "1,234,567.89", "25%", "13:45"},
                                      {"line1\nline2", "5. March 2024", "-7.5", "1.50E+20", "2024-03-05 14:30"},
                                      {"", "", "", "", ""},
                                      {"", "", "", "", ""},
                                      {"after gap", "0.1", "1234567890123", "rep", "rep"},
                                  }));
}

TEST_F(SpreadsheetTest, ReadsXlsStringsThatRunOnIntoContinueRecords) {
  // 900 strings of Latin, Cyrillic and CJK characters (written by LibreOffice
  // from a sheet of ours): the shared string table spans many records.
  auto textOf = [](int i) {
    // The remainder by 3 picks the script of the tail and also the column, and the remainder by 17
    // varies the length. Text 5, for example, ends in the CJK tail and five x, and stands in
    // column C. Changing lengths and scripts make the record borders fall at different places
    // inside the strings, among them strings of one byte and of two bytes per character.
    const char *tails[3] = {" Größe", " Ключ ", " 鍵"};
    return "Zeile " + std::to_string(i) + tails[i % 3] + " " + std::string(size_t(i % 17), 'x');
  };
  TSpreadsheetWorkbook book;
  ASSERT_TRUE(book.readFile(fixturePath("exchange/long-strings.xls").string())) << book.error;
  const TSpreadsheetSheet &sheet = *book.active();
  EXPECT_EQ(sheet.cellCount(), 900);
  // Stops at the first wrong text, because one misread border would shift the strings that follow
  // and flood the output.
  for (int i = 0; i < 900; ++i) ASSERT_EQ(sheet.cellText(uint32_t(i), uint32_t(i % 3)), textOf(i)) << i;
}

// ---- number formats -------------------------------------------------------------

TEST_F(SpreadsheetTest, FormatsNumbersByFormatCode) {
  // Dates count days from 1899-12-30, so 45356 is 2024-03-05, and the fraction .604166 of a day is
  // 14.5 hours, shown as 14:30. "mm" means minutes beside hours or seconds and months elsewhere.
  // Brackets keep counting past a day: 1.5 days are 36 hours.
  struct Case {
    double value;
    const char *code;
    const char *shown;
  } cases[] = {
      {42, "General", "42"},
      {0.1, "General", "0.1"},
      {-7.5, "General", "-7.5"},
      {1234567890123, "General", "1234567890123"},
      {1.5e20, "General", "1.5E+20"},
      {3.14159, "0.00", "3.14"},
      {2.5, "0", "3"},
      {1234567.891, "#,##0.00", "1,234,567.89"},
      {1234567.891, "#,##0", "1,234,568"},
      {0.25, "0%", "25%"},
      {0.1234, "0.00%", "12.34%"},
      {1.5e20, "0.00E+00", "1.50E+20"},
      {0.00012, "0.00E+00", "1.20E-04"},
      {-5, "0.00;(0.00)", "(5.00)"},
      {0, "0;-0;\"zero\"", "zero"},
      {12.5, "\"EUR \"0.00", "EUR 12.50"},
      {12.5, "[$€-407] #,##0.00", "€ 12.50"},
      {45356, "dd.mm.yyyy", "05.03.2024"},
      {45356, "yyyy-mm-dd", "2024-03-05"},
      {45356, "d. mmmm yyyy", "5. March 2024"},
      {45356, "ddd, d mmm yy", "Tue, 5 Mar 24"},
      {45356, "dddd", "Tuesday"},
      {45356.604166666664, "yyyy-mm-dd hh:mm", "2024-03-05 14:30"},
      {0.5729166666666666, "hh:mm", "13:45"},
      {0.5729166666666666, "h:mm AM/PM", "1:45 PM"},
      {1.5, "[h]:mm", "36:00"},
      {0.000011574, "hh:mm:ss", "00:00:01"},
      {0.5, "mm:ss.0", "00:00.0"},
      {45356, "m/d/yyyy", "3/5/2024"},
      {123, "000-000", "000-123"},
      {-5, "\"EUR \"0.00", "-EUR 5.00"},
      {5, "#.##", "5."},
      {1.25, "# ?/?", "1 1/4"},
      {0.3333, "# ?\?/??", "1/3"},
      {2.5, "?/8", "20/8"},
      {0.75, "# ?/4", "3/4"},
  };
  // A single section puts the minus before its literal text, giving "-EUR 5.00", while a second
  // section for negatives brings its own form, giving "(5.00)". "?/8" turns 2.5 into 20/8 since it
  // has no place for whole numbers; "# ?/?" splits 1.25 into 1 and 1/4.
  for (const Case &c : cases) EXPECT_EQ(formatSpreadsheetNumber(c.value, c.code), c.shown) << c.code << " " << c.value;
  TSpreadsheetReadOptions german;
  german.decimalSeparator = ',';
  german.thousandSeparator = '.';
  // The format code always uses a comma for grouping and a point for decimals; the options only
  // change which characters are shown in their places.
  EXPECT_EQ(formatSpreadsheetNumber(1234567.891, "#,##0.00", german), "1.234.567,89");
}

// Infinity, NaN and 1e300 in cells with date, weekday, elapsed-time, exponent
// and fraction formats: shown as the error text, "###" for dates out of
// range, or the number written out, never through an integer conversion
// out of range.
TEST_F(SpreadsheetTest, ExtremeNumbersAreShownNotConvertedBlindly) {
  // The number written out: a 1 and 300 zeros. Below, its tail after an 8 gives the numerator in
  // eighths, since 1e300 is 8e300 over 8.
  const std::string e300 = "1" + std::string(300, '0');
  // The last row holds a number too small to see: as a date it is day 0, the Saturday 1899-12-30,
  // and as a plain number it is 0.00. Only the exponent format still shows it as 1.00E-300.
  const std::vector<std::vector<std::string>> shown = {
      // dd.mm.yyyy hh:mm, dddd, [h]:mm:ss, 0.00E+00, ?/8, 0.00
      {"#NUM!", "#NUM!", "#NUM!", "#NUM!", "#NUM!", "#NUM!"},
      {"#NUM!", "#NUM!", "#NUM!", "#NUM!", "#NUM!", "#NUM!"},
      {"-#NUM!", "-#NUM!", "-#NUM!", "-#NUM!", "-#NUM!", "-#NUM!"},
      {"###", "###", "###", "1.00E+300", "8" + e300.substr(1) + "/8", e300 + ".00"},
      {"###", "###", "###", "-1.00E+300", "-8" + e300.substr(1) + "/8", "-" + e300 + ".00"},
      {"30.12.1899 00:00", "Saturday", "0:00:00", "1.00E-300", "0/8", "0.00"},
  };
  TSpreadsheetWorkbook book;
  ASSERT_TRUE(book.readFile(fixturePath("platform/spreadsheet/extreme-numbers.xlsx").string())) << book.error;
  EXPECT_EQ(grid(*book.active()), shown);
  // The same values straight through the formatter, with codes the file
  // cannot hold in one sheet.
  const double nan = std::nan(""), inf = HUGE_VAL;
  // The sign of infinity is kept in front of the error text, while NaN is shown without one,
  // whatever the code asks for.
  for (const char *code : {"yyyy-mm-dd", "[mm]:ss", "[ss]", "h:mm AM/PM", "# ?/?", "#,##0", "0%", "ss.000000000000000000000000000000"}) {
    EXPECT_EQ(formatSpreadsheetNumber(nan, code), "#NUM!") << code;
    EXPECT_EQ(formatSpreadsheetNumber(inf, code), "#NUM!") << code;
    EXPECT_EQ(formatSpreadsheetNumber(-inf, code), "-#NUM!") << code;
  }
  // Day 2958465 is 9999-12-31, the last day with a year of four digits, and its half is noon. The
  // next whole number already falls out of range and gives "###".
  EXPECT_EQ(formatSpreadsheetNumber(2958465.5, "yyyy-mm-dd hh:mm"), "9999-12-31 12:00");
  EXPECT_EQ(formatSpreadsheetNumber(2958466, "yyyy-mm-dd"), "###");
  EXPECT_EQ(formatSpreadsheetNumber(1e300, "[ss]"), "###");
  EXPECT_EQ(formatSpreadsheetNumber(1.5, "ss.000000000000000000000000000000"), "00.000");  // three digits at most
  // A number this large has no fraction to show, so the fraction format falls back to the general
  // form.
  EXPECT_EQ(formatSpreadsheetNumber(1e300, "# ?/?"), "1E+300");
  // Percent signs that carry a finite number out of range.
  EXPECT_EQ(formatSpreadsheetNumber(1e305, "0%%%"), "#NUM!");
  // Each percent sign multiplies by 100, so three of them turn 1e305 into 1e311, beyond the
  // largest double of about 1.8e308. The result is infinite and has to be shown as the error text
  // with its sign.
  EXPECT_EQ(formatSpreadsheetNumber(-1e305, "0%%%"), "-#NUM!");
}

// ---- numbers under a comma locale ------------------------------------------------

// Numbers in files are read and written in one form whatever LC_NUMERIC
// says: real files read under de_DE.UTF-8 show what they show elsewhere, and
// what we write under it reads back the same.
TEST_F(SpreadsheetTest, NumbersInFilesIgnoreTheProcessLocale) {
  TCommaLocale german;
  // Without a comma locale in force the checks below would pass without proving anything, so the
  // test stops here if it could not be set.
  ASSERT_TRUE(german.active());

  TSpreadsheetWorkbook book;
  ASSERT_TRUE(book.readFile(fixturePath("platform/spreadsheet/numbers.xlsx").string())) << book.error;
  EXPECT_EQ(grid(*book.active()),
            (std::vector<std::vector<std::string>>{{"25%", "-7.5", "1,234,567.89", "1.23E+04",
                                                    "05.03.2024 14:30:00.000", "1 1/4", "05.03.2024 14:30:15.500"}}));
  // The same workbook object is read into again; each read replaces the sheets of the one before.
  ASSERT_TRUE(book.readFile(fixturePath("platform/spreadsheet/numbers.ods").string())) << book.error;
  EXPECT_EQ(grid(*book.active()),
            (std::vector<std::vector<std::string>>{{"-7.5", "25%", "12:34:57", "3/5/2024 14:30:00"}}));
  ASSERT_TRUE(book.readFile(fixturePath("exchange/sample.xls").string())) << book.error;
  // These are the cells C5 and C4 of the sample whose full grid is checked above under the usual
  // locale, so both tests expect the same texts.
  EXPECT_EQ(book.active()->cellText(4, 2), "-7.5");
  EXPECT_EQ(book.active()->cellText(3, 2), "1,234,567.89");
  EXPECT_EQ(formatGeneralNumber(1.5e20), "1.5E+20");
  EXPECT_EQ(formatGeneralNumber(0.1), "0.1");

  // A formula's value is written as a number in both formats and reads back.
  for (const char *name : {"formula.xlsx", "formula.ods"}) {
    TSpreadsheetWorkbook out;
    // setCell returns a reference to the stored cell, through which the formula is added. The text
    // "7.5" then serves as the formula's result: printed under the comma locale it could become
    // 7,5, which would no longer read back as this number.
    TSheetCell &cell = out.addSheet("S")->setCell(0, 0, "7.5");
    cell.formula = "=15/2";
    const std::string file = tempPath(name).string();
    ASSERT_TRUE(out.writeFile(file, sfByExtension)) << out.error;
    TSpreadsheetWorkbook back;
    ASSERT_TRUE(back.readFile(file)) << back.error;
    EXPECT_EQ(back.active()->cellText(0, 0), "7.5") << name;
  }
}

// ---- own files --------------------------------------------------------------------

TEST_F(SpreadsheetTest, WrittenWorkbooksReadBackCellForCell) {
  TSpreadsheetWorkbook out;
  out.addSheet("First")->setCell(0, 0, "x");
  TSpreadsheetSheet *sheet = out.addSheet("Zweite Tabelle");
  out.activeSheet = 1;
  // Blanks at the ends and in a row, leading zeros and markup characters are what careless writing
  // loses. In xlsx strings _xHHHH_ stands for one character, so a literal "_x0041_" would come
  // back as "A" unless its first underscore is escaped. "_x12_" has too few digits to be an escape
  // and must stay unchanged.
  const std::vector<std::string> texts = {"Müller & Söhne", "  leading blanks", "two  blanks", "tab\there",
                                          "line1\nline2", "<tag attr=\"1\">", "semi;colon \"quoted\"", "0042",
                                          "€ 12,50", "trailing ",
                                          // texts that look like the escapes of xlsx strings
                                          "_x0041_", "_x000D_", "_x005F_", "a_x00e4__x00E4_b", "__x0041__", "_x12_"};
  // The sixteen texts fill rows 0 to 15 of the first column. The cells after them leave gaps on
  // purpose: row 2 skips two columns, and rows 16 to 19 stay empty, so readers that merely count
  // the cells they meet would put later ones in the wrong place.
  for (size_t i = 0; i < texts.size(); ++i) sheet->setCell(uint32_t(i), 0, texts[i]);
  sheet->setCell(2, 3, "far");       // a gap of columns
  sheet->setCell(20, 1, "after");    // a gap of rows
  TSheetCell &f = sheet->setCell(21, 0, "84");
  f.formula = "=42*2";
  TSheetCell &g = sheet->setCell(21, 1, "ab");
  g.formula = "=\"a\"&\"b\"";
  // The result of a text formula is stored in the cell itself and not as a plain string, so the
  // escaping has to work there as well.
  TSheetCell &h = sheet->setCell(21, 2, "_x0041_");
  h.formula = "=LOWER(\"_X0041_\")";
  for (const char *name : {"out.xlsx", "out.ods", "out.csv"}) {
    SCOPED_TRACE(name);
    std::string file = tempPath(name).string();
    ASSERT_TRUE(out.writeFile(file, sfByExtension)) << out.error;
    TSpreadsheetWorkbook in;
    ASSERT_TRUE(in.readFile(file)) << in.error;
    ASSERT_NE(in.active(), nullptr);
    // A CSV file holds a single sheet without a name, so the count and the name are left out for
    // it. The grid is still compared, which shows that the active sheet, here the second, is the
    // one written.
    if (std::string(name) != "out.csv") {
      EXPECT_EQ(in.sheets.size(), 2u);
      EXPECT_EQ(in.active()->name, "Zweite Tabelle");
    }
    EXPECT_EQ(grid(*in.active()), grid(*sheet));
  }
}

TEST_F(SpreadsheetTest, WrittenFilesOpenInLibreOffice) {
  if (!haveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  TSpreadsheetWorkbook out;
  TSpreadsheetSheet *sheet = out.addSheet("Tabelle1");
  sheet->setCell(0, 0, "Name");
  sheet->setCell(0, 1, "Wert");
  sheet->setCell(1, 0, "Müller");
  sheet->setCell(1, 1, "12");
  sheet->setCell(2, 0, "a, b");
  TSheetCell &f = sheet->setCell(2, 1, "24");
  // This formula is given without the equals sign that other tests use. LibreOffice gets 24
  // whether it recalculates 12*2 or takes the stored result.
  f.formula = "B2*2";
  fs::path outDir = tempPath("soffice");
  // The folder has to exist beforehand, because the conversion command changes into it first.
  fs::create_directories(outDir);
  for (const char *name : {"lo.xlsx", "lo.ods"}) {
    SCOPED_TRACE(name);
    fs::path file = tempPath(name);
    ASSERT_TRUE(out.writeFile(file.string(), sfByExtension)) << out.error;
    std::string csv = sofficeCsv(file, outDir);
    ASSERT_FALSE(csv.empty()) << "LibreOffice could not convert " << name;
    // Only "a, b" is quoted, since it contains the separator. The value 24 shows that the formula
    // cell arrived with its number.
    EXPECT_EQ(csv, "Name,Wert\nMüller,12\n\"a, b\",24\n");
  }
}

TEST_F(SpreadsheetTest, WritingReplacesTheWholeFileOrNothing) {
  std::string file = tempPath("keep.xlsx").string();
  writeFileBytes(file, "old content");
  TSpreadsheetWorkbook book;
  book.addSheet("bad/name:*?")->setCell(0, 0, "x");  // names that xlsx forbids
  EXPECT_FALSE(book.writeFile(file, sfOOXML));
  EXPECT_FALSE(book.error.empty());
  EXPECT_EQ(readFileBytes(file), "old content");
  // A refused write must also clean up after itself: the old file has to be the one entry in the
  // folder.
  for (const auto &entry : fs::directory_iterator(tempDir)) EXPECT_EQ(entry.path().filename(), "keep.xlsx");
  TSpreadsheetWorkbook good;
  good.addSheet("S")->setCell(0, 0, std::string(40000, 'x'));  // longer than a cell may be
  EXPECT_FALSE(good.writeFile(file, sfOOXML));
  // An xlsx cell may hold 32,767 characters, so 40,000 are refused, and the message names the cell
  // so that a person can find it.
  EXPECT_NE(good.error.find("A1"), std::string::npos) << good.error;
  EXPECT_EQ(readFileBytes(file), "old content");
}

// The folder of an export may be shared with other users: a link planted
// where the temporary file would go must not be written through.
TEST_F(SpreadsheetTest, WritingNeverFollowsALinkPlantedForTheTemporaryFile) {
  const fs::path shared = tempPath("shared");
  fs::create_directories(shared);
  const std::string victim = tempPath("victim.txt").string();
  writeFileBytes(victim, "precious");
  // The links carry this process's id and the numbers 1 to 200, so a temporary name of this form
  // is already taken even if earlier tests in the same process have moved the writer's counter on.
  for (int n = 1; n <= 200; ++n)
    fs::create_symlink(victim, shared / (".~" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp"));
  TSpreadsheetWorkbook book;
  book.addSheet("S")->setCell(0, 0, "x");
  for (const char *name : {"out.xlsx", "out.ods"}) {
    SCOPED_TRACE(name);
    const std::string file = (shared / name).string();
    ASSERT_TRUE(book.writeFile(file, sfByExtension)) << book.error;
    EXPECT_TRUE(readFileBytes(victim) == "precious") << "the planted link's target was written";
    // The finished file must be a file of its own. Had a planted link been renamed into place,
    // reading it back would work but would go through the victim.
    EXPECT_FALSE(fs::is_symlink(file));
    TSpreadsheetWorkbook back;
    ASSERT_TRUE(back.readFile(file)) << back.error;
    EXPECT_EQ(back.active()->cellText(0, 0), "x");
  }
  size_t entries = 0;
  for (const auto &entry : fs::directory_iterator(shared)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 202u);  // the planted links and the two workbooks, no temporary file left
}

TEST_F(SpreadsheetTest, FormatFollowsTheExtension) {
  EXPECT_EQ(spreadsheetFormatByExtension("/x/list.txt"), sfCSV);
  EXPECT_EQ(spreadsheetFormatByExtension("/x/list.CSV"), sfCSV);
  // Case does not matter, and xls maps to the xlsx format. sfByExtension as an answer means that
  // the extension is unknown; a dot in a folder name, as in "/x.y/list", does not count as one.
  EXPECT_EQ(spreadsheetFormatByExtension("/x/list.xls"), sfOOXML);
  EXPECT_EQ(spreadsheetFormatByExtension("/x/list.xlsm"), sfOOXML);
  EXPECT_EQ(spreadsheetFormatByExtension("/x/list.ods"), sfOpenDocument);
  EXPECT_EQ(spreadsheetFormatByExtension("/x/list.pdf"), sfByExtension);
  EXPECT_EQ(spreadsheetFormatByExtension("/x.y/list"), sfByExtension);
  EXPECT_EQ(spreadsheetColumnName(0), "A");
  EXPECT_EQ(spreadsheetColumnName(25), "Z");
  // Column names count in letters without a zero, so "AA" follows "Z". XFD, at index 16383, is the
  // last column an xlsx sheet can have.
  EXPECT_EQ(spreadsheetColumnName(26), "AA");
  EXPECT_EQ(spreadsheetColumnName(16383), "XFD");
}

// ---- the parts of xlsx files other programs write ------------------------------------

TEST_F(SpreadsheetTest, ReadsInlineFormulaErrorAndPhoneticCellsOfXlsx) {
  // Cells refer to these entries by position. The runs of a rich text are joined into "bold and
  // more", the phonetic reading in rPh is left out of the text, and the escape _x000D_ becomes a
  // carriage return.
  std::string shared =
      "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<si><t>plain</t></si>"
      "<si><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space=\"preserve\"> and more</t></r></si>"
      "<si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh></si>"
      "<si><t>CR_x000D_LF</t></si></sst>";
  // A cell's s attribute counts into cellXfs, so s=1 leads to the custom format 164, s=2 to the
  // built-in 14 and s=3 to the built-in 10, a percentage with two decimals.
  std::string styles =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
      "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/><xf numFmtId=\"10\"/></cellXfs>"
      "</styleSheet>";
  std::string sheet = sheetXml(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
      "<c r=\"D1\" t=\"s\"><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>inline</t></is></c><c r=\"B2\" t=\"str\"><f>A1&amp;\"x\"</f>"
      "<v>plainx</v></c><c r=\"C2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c><c r=\"D2\" t=\"b\"><v>1</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45356</v></c><c r=\"B3\" s=\"2\"><v>45356</v></c>"
      "<c r=\"C3\" s=\"3\"><f>1/8</f><v>0.125</v></c><c r=\"D3\" t=\"d\" s=\"1\"><v>2024-03-05T00:00:00</v></c></row>"
      "<row><c><v>1</v></c><c><v>2</v></c></row>");  // rows and cells without references follow on
  fs::path file = tempPath("hand.xlsx");
  makeZip(file, {{"[Content_Types].xml", kContentTypes},
                 {"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbookXml()},
                 {"xl/_rels/workbook.xml.rels", workbookRels()},
                 {"xl/sharedStrings.xml", shared},
                 {"xl/styles.xml", styles},
                 {"xl/worksheets/sheet1.xml", sheet}});
  TSpreadsheetWorkbook book;
  TSpreadsheetReadOptions options;
  // Built-in format 14 is the short date, whose form depends on the region, so it comes from this
  // option. The same day therefore shows as 05/03/2024 in A3 with its custom code and as
  // 05.03.2024 in B3.
  options.shortDateFormat = "dd.mm.yyyy";
  ASSERT_TRUE(book.readFile(file.string(), options)) << book.error;
  // An error cell shows its error text, and a boolean 1 shows as TRUE. D3 holds an ISO date text
  // that is turned into a day number first, because it takes on the format of its style.
  EXPECT_EQ(grid(*book.active()), (std::vector<std::vector<std::string>>{
                                      {"plain", "bold and more", "漢字", "CR\rLF"},
                                      {"inline", "plainx", "#DIV/0!", "TRUE"},
                                      {"05/03/2024", "05.03.2024", "12.50%", "05/03/2024"},
                                      {"1", "2", "", ""}}));
}

TEST_F(SpreadsheetTest, Date1904WorkbooksShiftDates) {
  std::string styles =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"15\"/></cellXfs></styleSheet>";
  fs::path file = tempPath("d1904.xlsx");
  makeZip(file, {{"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbookXml("<workbookPr date1904=\"1\"/>")},
                 {"xl/_rels/workbook.xml.rels", workbookRels()},
                 {"xl/styles.xml", styles},
                 {"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c>"
                                                       "<c r=\"B1\"><v>0</v></c></row>")}});
  TSpreadsheetWorkbook book;
  ASSERT_TRUE(book.readFile(file.string())) << book.error;
  EXPECT_EQ(book.active()->cellText(0, 0), "1-Jan-04");
  // The same 0 without a date format stays 0: the shift to 1904 belongs to showing a date and does
  // not change plain numbers.
  EXPECT_EQ(book.active()->cellText(0, 1), "0");
}

// A 1904 workbook counts its days from 1904-01-01, so its dates and times
// of day move by 1462 days; the 1900 system counts 1900-01-01 as day 1 and
// has a 29th of February 1900, so its first two months move by a day; an
// elapsed time is a length of time in either system and shows the same.
TEST_F(SpreadsheetTest, ExcelDateSystemsShowTheirDaysNotDurations) {
  // Day 59 shows the difference: 1899-12-30 plus 59 days is 1900-02-27, moved by one day to the
  // 28th, while in the 1904 system 59 plus 1462 is day 1521, the 29th of February 1904. From day
  // 61 on, the 1900 system needs no shift. The bracketed formats give the same text in both
  // columns.
  struct Case {
    const char *code;
    const char *value;
    const char *shown1900, *shown1904;
  } cases[] = {
      {"yyyy-mm-dd", "0", "1899-12-30", "1904-01-01"},
      {"yyyy-mm-dd hh:mm", "0.5", "1899-12-30 12:00", "1904-01-01 12:00"},
      {"yyyy-mm-dd hh:mm", "1.75", "1900-01-01 18:00", "1904-01-02 18:00"},
      {"dd.mm.yyyy", "59", "28.02.1900", "29.02.1904"},
      {"dd.mm.yyyy", "61", "01.03.1900", "02.03.1904"},
      {"dd.mm.yyyy", "45356", "05.03.2024", "06.03.2028"},
      {"hh:mm:ss", "0.75", "18:00:00", "18:00:00"},
      {"[h]:mm", "1.5", "36:00", "36:00"},
      {"[mm]:ss", "0.5", "720:00", "720:00"},
      {"[h]:mm:ss", "2.25", "54:00:00", "54:00:00"},
      {"[ss]", "0.001", "86", "86"},
  };
  std::string numFmts, xfs = "<xf numFmtId=\"0\"/>", cells;
  // Each case becomes one column of a single row. Case 0 gets number format 164, the first id free
  // for custom formats, and style 1, since style 0 is the General entry that xfs starts with; the
  // later cases count on from there.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string id = std::to_string(164 + i), col = spreadsheetColumnName(uint32_t(i));
    numFmts += "<numFmt numFmtId=\"" + id + "\" formatCode=\"" + cases[i].code + "\"/>";
    xfs += "<xf numFmtId=\"" + id + "\"/>";
    cells += "<c r=\"" + col + "1\" s=\"" + std::to_string(i + 1) + "\"><v>" + cases[i].value + "</v></c>";
  }
  const std::string styles =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts>" + numFmts + "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>";
  // Both files hold the same cells and styles and differ only in the workbook property, so a
  // different text can only come from the date system.
  for (const bool d1904 : {false, true}) {
    SCOPED_TRACE(d1904 ? "1904" : "1900");
    fs::path file = tempPath(d1904 ? "d1904.xlsx" : "d1900.xlsx");
    makeZip(file, {{"_rels/.rels", kRootRels},
                   {"xl/workbook.xml", workbookXml(d1904 ? "<workbookPr date1904=\"1\"/>" : "")},
                   {"xl/_rels/workbook.xml.rels", workbookRels()},
                   {"xl/styles.xml", styles},
                   {"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\">" + cells + "</row>")}});
    TSpreadsheetWorkbook book;
    ASSERT_TRUE(book.readFile(file.string())) << book.error;
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_EQ(book.active()->cellText(0, uint32_t(i)), d1904 ? cases[i].shown1904 : cases[i].shown1900)
          << cases[i].code;
  }
}

// ---- bad files ----------------------------------------------------------------------

TEST_F(SpreadsheetTest, BadFilesGiveAMessage) {
  std::string xlsx = readFileBytes(fixturePath("exchange/sample.xlsx"));
  std::string ods = readFileBytes(fixturePath("exchange/sample.ods"));
  std::string xls = readFileBytes(fixturePath("exchange/sample.xls"));
  std::string damaged = xlsx;
  // Changes 200 bytes a third of the way into the file. The exclusive or with a nonzero value
  // alters each byte for certain, and the rest of the package stays as it was.
  for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 200; ++i) damaged[i] = char(damaged[i] ^ 0x5A);
  std::string encryptedOds = makeZip(
      tempPath("enc.ods"), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                            {"content.xml", "\x12\x34garbage"},
                            {"META-INF/manifest.xml",
                             "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                             "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
                             "</manifest:file-entry></manifest:manifest>"}});
  // An encrypted xlsx is a compound file holding an "EncryptionInfo" stream.
  std::string encryptedXlsx = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(500, '\0');
  const char16_t streamName[] = u"EncryptionInfo";
  // sizeof counts bytes, the ending zero included, so the name is copied as the two-byte
  // characters that a compound file keeps its stream names in.
  encryptedXlsx += std::string(reinterpret_cast<const char *>(streamName), sizeof streamName);
  encryptedXlsx += std::string(500, '\0');

  // The fragment is a part of the message that has to appear, which keeps the test independent of
  // the full wording. Contents with zero bytes are given with their length, or they would end at
  // the first zero.
  struct Case {
    const char *name;
    std::string bytes;
    const char *fragment;
  } cases[] = {
      {"truncated.xlsx", xlsx.substr(0, xlsx.size() / 2), "damaged"},
      {"truncated.ods", ods.substr(0, ods.size() - 100), "damaged"},
      {"damaged.xlsx", damaged, "damaged"},
      {"truncated.xls", xls.substr(0, xls.size() / 2), "xls"},
      {"encrypted.ods", encryptedOds, "password"},
      {"encrypted.xlsx", encryptedXlsx, "password"},
      {"binary.csv", std::string("a\0b\0c", 5), "neither"},
      {"nozip.xlsx", makeZip(tempPath("nozip.zip"), {{"readme.txt", "hello"}}), "no spreadsheet"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = tempPath(c.name);
    writeFileBytes(file, c.bytes);
    TSpreadsheetWorkbook book;
    EXPECT_FALSE(book.readFile(file.string()));
    EXPECT_NE(book.error.find(c.fragment), std::string::npos) << book.error;
    // A failed read leaves no sheets behind, so a caller cannot take a part of the data for the
    // whole.
    EXPECT_TRUE(book.sheets.empty());
  }
  TSpreadsheetWorkbook book;
  EXPECT_FALSE(book.readFile(tempPath("missing.xlsx").string()));
  EXPECT_FALSE(book.error.empty());
  // A folder can be opened like a file on Linux but not read, so it needs a refusal of its own.
  EXPECT_FALSE(book.readFile(tempDir.string()));
}

// A sheet part is read piece by piece as it unpacks; whatever that way does
// not read exactly as the whole document does goes the plain way. Both ways
// must give the same cells, merges, messages and limits for every part.
TEST_F(SpreadsheetTest, SheetsReadPieceByPieceAsWhole) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  // The second string consists of the runs "ri" and "ch" and has to read as "rich", with the
  // phonetic x left out.
  const std::string shared = "<?xml version=\"1.0\"?><sst " + ns +
                             "><si><t>plain</t></si><si><r><t>ri</t></r><r><t>ch</t></r><rPh><t>x</t></rPh></si></sst>";
  const std::string styles = "<?xml version=\"1.0\"?><styleSheet " + ns +
                             "><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/></numFmts>"
                             "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"10\"/></cellXfs></styleSheet>";
  // More than one piece of unpacking, with entities, a long text and
  // quoted '>' falling on every kind of boundary.
  std::string large;
  for (int r = 1; r <= 3000; ++r)
    large += "<row r=\"" + std::to_string(r) + "\" spans=\"1:3\" x=\"a>b\"><c t=\"inlineStr\"><is><t>R&amp;" +
             std::to_string(r) + "&#x20AC;</t></is></c><c s=\"2\"><v>0." + std::to_string(r) +
             "</v></c><!-- note --><c t=\"s\"><v>1</v></c></row>\n";
  // This row has no number and so follows on as row 3001. Its text of 200,000 characters is long
  // enough to be cut in the middle while unpacking.
  large += "<row><c t=\"inlineStr\"><is><t>" + std::string(200000, 'w') + "</t></is></c></row>";

  // No expected cells are written down here: the plain way of reading sets the standard, and the
  // piecewise way is compared with it. A case marked as not streaming has to be refused by the
  // piecewise reader when it runs alone, for example for CDATA, a document type, an encoding other
  // than UTF-8 or a comment within a value.
  struct Case {
    const char *label;
    std::string part;
    bool streams;  // read piece by piece, not the plain way
    // Zero leaves the usual limit in force. The last case allows two cells and has three, so both
    // ways must stop with the same fault.
    int64_t maxCells;
  } cases[] = {
      {"every kind of value",
       sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c t=\"s\"><v>9</v></c>"
                "<c r=\"D1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t xml:space=\"preserve\"> line</t></r>"
                "<rPh><t>no</t></rPh></is></c><c r=\"E1\" t=\"str\"><f>A1</f><v>plain</v></c>"
                "<c r=\"F1\" t=\"e\"><v>#N/A</v></c><c r=\"G1\" t=\"b\"><v>1</v></c><c r=\"H1\" t=\"b\"><v>0</v></c></row>"
                "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45356</v></c><c s=\"2\"><v>0.125</v></c>"
                "<c t=\"d\" s=\"1\"><v>2024-03-05T00:00:00</v></c><c t=\"d\"><v>no date</v></c><c><v>abc</v></c>"
                "<c t=\"inlineStr\"><v>v only</v></c><c t=\"inlineStr\"/><c><f>1+1</f></c><c><v></v></c>"
                "<c><v>1</v><v>2</v></c><c t=\"str\"><v>CR_x000D_LF</v></c></row>"
                "<row r=\"0\"><c><v>1</v></c></row><row r=\"2000000\"><c><v>1</v></c></row>"
                "<row><c r=\"A0\"><v>1</v></c><c r=\"XFE5\"><v>2</v></c><c r=\"$C$4\"><v>3</v></c><c><v>4</v></c></row>"
                "<other><row><c><v>5</v></c></row></other>"),
       true, 0},
      {"entities, line ends, white space",
       sheetXml("<row><c t=\"inlineStr\"><is><t>a&amp;b&lt;&gt;&quot;&apos;&#233;&#x1F600;</t></is></c>"
                "<c><v>1&#x32;3</v></c><c r=\"&#68;1\" t=\"inlineStr\"><is><t>x\r\ny\rz\n</t></is></c>"
                "<c t=\"inlineStr\"><is><t> </t></is></c><c t=\"inlineStr\"><is><t/></is></c>"
                "<c t = 'inlineStr' r\n=\t\"H1\"><is><t>q</t></is></c></row>"),
       true, 0},
      {"mark, declaration, comments, prefixes",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!-- made by hand -->"
       "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>"
       "<x:row><x:c t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c><!-- --></x:row></x:sheetData>"
       "</x:worksheet>\n<!-- end -->\n",
       true, 0},
      {"first cell list and first merge list only",
       "<worksheet " + ns + "><dimension ref=\"A1:C3\"/><sheetData><row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c>"
       "</row><row><c><v>4</v></c><c><v>5</v></c><c><v>6</v></c></row></sheetData><sheetData><row><c><v>9</v></c>"
       "</row></sheetData><mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/><other ref=\"C1:C2\"/><mergeCell/>"
       "<mergeCell ref=\"bad\"/></mergeCells><mergeCells><mergeCell ref=\"A1:C3\"/></mergeCells></worksheet>",
       true, 0},
      {"many pieces", sheetXml(large), true, 0},
      {"cdata", sheetXml("<row><c><v><![CDATA[5]]></v></c></row>"), false, 0},
      {"latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet " + ns +
           "><sheetData><row><c t=\"inlineStr\"><is><t>M\xFCller</t></is></c></row></sheetData></worksheet>",
       false, 0},
      {"document type",
       "<!DOCTYPE worksheet><worksheet " + ns + "><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>",
       false, 0},
      {"unknown entity", sheetXml("<row><c t=\"inlineStr\"><is><t>a&nbsp;b</t></is></c></row>"), false, 0},
      {"comment in a value", sheetXml("<row><c t=\"inlineStr\"><is><t>a<!-- x -->b</t></is></c></row>"), false, 0},
      {"markup in a value", sheetXml("<row><c><v>1<b/>2</v></c></row>"), false, 0},
      {"other root", "<table><sheetData><row><c><v>1</v></c></row></sheetData></table>", false, 0},
      {"mismatched tags", sheetXml("<row><c><v>1</v></row>"), false, 0},
      {"cut short", sheetXml("<row><c><v>1</v></c></row>").substr(0, 120), false, 0},
      {"zero byte", sheetXml(std::string("<row><c><v>1\0</v></c></row>", 27)), false, 0},
      {"too many cells", sheetXml("<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>"), false, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = makeZip(tempPath("sheet.xlsx"), {{"[Content_Types].xml", kContentTypes},
                                                               {"_rels/.rels", kRootRels},
                                                               {"xl/workbook.xml", workbookXml()},
                                                               {"xl/_rels/workbook.xml.rels", workbookRels()},
                                                               {"xl/sharedStrings.xml", shared},
                                                               {"xl/styles.xml", styles},
                                                               {"xl/worksheets/sheet1.xml", c.part}});
    struct TRead {
      bool ok;
      std::string error;
      TSpreadsheetFault fault;
      std::vector<std::string> cells;
    };
    // Each call builds its own budget, zip reader and workbook, so nothing that one way of reading
    // has used up or stored can influence the next.
    auto read = [&](spreadsheet_detail::TXlsxSheetReading reading) {
      TSpreadsheetReadOptions options;
      if (c.maxCells) options.maxCells = c.maxCells;
      TSpreadsheetBudget budget(options);
      spreadsheet_detail::TZipReader zip;
      TSpreadsheetWorkbook book;
      TRead out{};
      // Opening is expected to work for each case, as only the sheet part is odd. That way a
      // difference in the results comes from reading the sheet and not from the package.
      EXPECT_TRUE(zip.open(bytes, options, out.error));
      out.ok = spreadsheet_detail::readXlsx(zip, book, options, budget, out.error, reading);
      out.fault = budget.fault();
      // Flattens the cells into texts like "S!A1=plain", so one comparison covers sheet, position
      // and content. Rows count from 0 inside the program and from 1 in cell names, hence the
      // added one.
      for (const auto &sheet : book.sheets)
        for (const TSheetRow &row : sheet->rows())
          for (const TSheetCell &cell : row.cells)
            out.cells.push_back(sheet->name + "!" + spreadsheetColumnName(cell.col) + std::to_string(row.row + 1) +
                                "=" + cell.text);
      return out;
    };
    const TRead whole = read(spreadsheet_detail::TXlsxSheetReading::wholeOnly);
    const TRead program = read(spreadsheet_detail::TXlsxSheetReading::streamedOrWhole);
    const TRead streamed = read(spreadsheet_detail::TXlsxSheetReading::streamedOnly);
    EXPECT_EQ(streamed.ok, c.streams) << streamed.error;
    EXPECT_EQ(program.ok, whole.ok);
    // When the piecewise attempt gives up, the program falls back to the plain way, and the
    // message and fault must be those of the plain way, with nothing left over from the attempt.
    EXPECT_EQ(program.error, whole.error);
    EXPECT_EQ(program.fault, whole.fault);
    EXPECT_EQ(program.cells, whole.cells);
    // Cells are compared only for parts that stream; a refused attempt may have stopped partway
    // and has nothing to compare.
    if (c.streams) EXPECT_EQ(streamed.cells, whole.cells);
    // Guards the table itself: two empty results would be equal and prove nothing. The part with
    // another root element is the one that is allowed to read as an empty sheet.
    EXPECT_FALSE(whole.cells.empty() && whole.ok && std::string(c.label) != "other root") << "the case reads nothing";
  }
}

TEST_F(SpreadsheetTest, EveryCutOfAFileIsReadOrRefusedWithoutACrash) {
  for (const char *name : {"exchange/sample.xlsx", "exchange/sample.ods"}) {
    std::string bytes = readFileBytes(fixturePath(name));
    // Cuts the file after every 97th byte, beginning with nothing at all. Either outcome is
    // accepted, but a refusal has to come with a message.
    for (size_t cut = 0; cut < bytes.size(); cut += 97) {
      TSpreadsheetWorkbook book;
      if (!book.readBytes(bytes.substr(0, cut))) {
        EXPECT_FALSE(book.error.empty()) << name << " cut at " << cut;
      }
    }
  }
  // xls is read from a file: cut it, and garble it byte by byte
  fs::path file = tempPath("cut.xls");
  for (const char *name : {"exchange/sample.xls", "exchange/long-strings.xls"}) {
    std::string xls = readFileBytes(fixturePath(name));
    // Spreads at most 80 cuts over the file whatever its size; the added one keeps the step from
    // being zero, which would loop forever.
    size_t step = xls.size() / 80 + 1;
    for (size_t cut = 0; cut < xls.size(); cut += step) {
      writeFileBytes(file, xls.substr(0, cut));
      TSpreadsheetWorkbook book;
      if (!book.readFile(file.string())) {
        EXPECT_FALSE(book.error.empty()) << "xls cut at " << cut;
      }
    }
    for (size_t at = 0; at < xls.size(); at += step / 6 + 1) {
      std::string garbled = xls;
      // The exclusive or changes the byte in any case, and the next byte is set to the highest
      // value, so that lengths and offsets in the records point far beyond their data.
      garbled[at] = char(garbled[at] ^ 0xA5);
      if (at + 1 < garbled.size()) garbled[at + 1] = char(0xFF);
      writeFileBytes(file, garbled);
      TSpreadsheetWorkbook book;
      // The result is ignored because some garbled files still read. What counts is that the call
      // comes back.
      book.readFile(file.string());
    }
  }
}

TEST_F(SpreadsheetTest, ZipBombsAreRefused) {
  std::string zeros(3 << 20, '0');  // packs to a few kilobytes
  fs::path file = tempPath("bomb.xlsx");
  makeZip(file, {{"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbookXml()},
                 {"xl/_rels/workbook.xml.rels", workbookRels()},
                 {"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + zeros +
                                                       "</t></is></c></row>")}});
  // Makes sure that the file on disk is small, so the refusal below must come from its unpacked
  // size and not from that of the file.
  EXPECT_LT(fs::file_size(file), 100000u);
  TSpreadsheetReadOptions options;
  // Allows 1 MiB per part, while the sheet unpacks to a little over 3 MiB. The message has to name
  // the part at fault.
  options.maxPartBytes = 1 << 20;
  TSpreadsheetWorkbook book;
  EXPECT_FALSE(book.readFile(file.string(), options));
  EXPECT_NE(book.error.find("refused"), std::string::npos) << book.error;
  EXPECT_NE(book.error.find("xl/worksheets/sheet1.xml"), std::string::npos) << book.error;
  // The same file within the limits reads.
  EXPECT_TRUE(book.readFile(file.string())) << book.error;
  // The book that failed before can be used again, and now it holds the text in full length.
  EXPECT_EQ(book.active()->cellText(0, 0).size(), zeros.size());
}

// A read that fails says why as a kind with its limit, for the message in
// the person's language; a text beyond the text limit stops the unpacking
// there, whatever room the part limit leaves.
TEST_F(SpreadsheetTest, FailedReadsTellTheirKindAndLimit) {
  const std::string text(3 << 20, 'x');
  const fs::path bomb = tempPath("text.xlsx");
  makeZip(bomb, {{"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbookXml()},
                 {"xl/_rels/workbook.xml.rels", workbookRels()},
                 {"xl/worksheets/sheet1.xml",
                  sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>")}});
  const fs::path wide = tempPath("wide.csv");
  std::string cells;
  // Gives 3000 cells in about 6000 bytes, so the one file exceeds the cell limit and the file size
  // limit, each in its own case below.
  for (int i = 0; i < 3000; ++i) cells += "x;";
  writeFileBytes(wide, cells + "\r\n");
  // Begins like a zip file but has nothing usable after that, so it counts as damaged and not as
  // some other kind of file.
  writeFileBytes(tempPath("kaputt.xlsx"), "PK\x03\x04 kein zip");
  // Each set of options tightens a single limit and leaves the others at their usual values, so
  // the reported fault can only belong to that limit.
  TSpreadsheetReadOptions partLimit, textLimit, cellLimit, fileLimit;
  partLimit.maxPartBytes = 1 << 20;
  textLimit.maxTextBytes = 1 << 20;
  cellLimit.maxCells = 1000;
  fileLimit.maxTotalBytes = 1000;
  struct Case {
    fs::path file;
    TSpreadsheetReadOptions options;
    TSpreadsheetFault fault;
    int64_t limit;
  } cases[] = {
      {bomb, partLimit, rfPartTooLarge, 1 << 20},  {bomb, textLimit, rfTooMuchText, 1 << 20},
      {wide, cellLimit, rfTooManyCells, 1000},     {wide, fileLimit, rfFileTooLarge, 1000},
      {tempPath("fehlt.xlsx"), {}, rfUnreadable, 0}, {tempPath("kaputt.xlsx"), {}, rfDamaged, 0},
  };
  for (const Case &c : cases) {
    TSpreadsheetWorkbook book;
    EXPECT_FALSE(book.readFile(c.file.string(), c.options)) << c.file;
    EXPECT_EQ(book.fault, c.fault) << c.file << ": " << book.error;
    // The limit is reported with the fault so that a message can name it; faults that have no
    // limit, such as a missing file, report 0.
    EXPECT_EQ(book.faultLimit, c.limit) << c.file;
  }
  TSpreadsheetWorkbook book;
  EXPECT_TRUE(book.readFile(bomb.string())) << book.error;
  EXPECT_EQ(book.fault, rfNone);
}

TEST_F(SpreadsheetTest, OdsRepetitionsCannotBlowUpMemory) {
  // One cell element repeated over 16,384 columns and a million rows asks for more than 16 billion
  // cells, so the limit has to be checked before the repetition is carried out.
  std::string content =
      "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1000000\">"
      "<table:table-cell table:number-columns-repeated=\"16384\"><text:p>x</text:p></table:table-cell>"
      "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
  fs::path file = tempPath("repeat.ods");
  makeZip(file, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
  TSpreadsheetReadOptions options;
  options.maxCells = 100000;
  TSpreadsheetWorkbook book;
  EXPECT_FALSE(book.readFile(file.string(), options));
  EXPECT_NE(book.error.find("more cells"), std::string::npos) << book.error;
  // Empty repeated rows and columns only move the position.
  std::string sparse =
      "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1048575\">"
      "<table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row><table:table-row>"
      "<table:table-cell table:number-columns-repeated=\"3\"/><table:table-cell><text:p>end<text:s text:c=\"2\"/>"
      "<text:tab/>x</text:p><office:annotation><text:p>note</text:p></office:annotation></table:table-cell>"
      "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
  makeZip(file, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", sparse}});
  // The same limit of 100,000 cells applies here although the repeated rows span over a billion
  // positions, since empty ones do not count.
  ASSERT_TRUE(book.readFile(file.string(), options)) << book.error;
  EXPECT_EQ(book.active()->cellCount(), 1);
  // The 1,048,575 empty rows move on to row index 1048575 and three empty columns to column 3. The
  // text is "end", two blanks from text:s and a tab; the note attached to the cell does not become
  // part of it.
  EXPECT_EQ(book.active()->cellText(1048575, 3), "end  \tx");
  // 462 bytes asking for a million rows of 16,384 cells, read with the
  // program's own limits: refused before the repetitions take any memory.
  TSpreadsheetWorkbook plain;
  EXPECT_FALSE(plain.readFile(fixturePath("exchange/repeated-cells.ods").string()));
  EXPECT_NE(plain.error.find("more cells"), std::string::npos) << plain.error;
  EXPECT_TRUE(plain.sheets.empty());
}

// White space written as characters inside an ods paragraph collapses as
// in HTML; the blank between two spans of a rich-text cell is such white
// space and must not get lost, while text:s, text:tab and text:line-break
// keep their count.
TEST_F(SpreadsheetTest, OdsParagraphWhiteSpaceReadsAsShown) {
  // Plain white space counts once, and not at all at the ends of a paragraph, while text:s adds
  // exactly its own blanks: "a " followed by one text:s gives two blanks before the b. Two
  // paragraphs in a cell are joined by a line break.
  struct Case {
    const char *cell;  // the content of one table:table-cell
    const char *shown;
  } cases[] = {
      {"<text:p><text:span>Hello</text:span> <text:span>World</text:span></text:p>", "Hello World"},
      {"<text:p><text:a xlink:href=\"http://x\">link</text:a> <text:span>z</text:span></text:p>", "link z"},
      {"<text:p><text:span>a</text:span>\n    <text:span>b</text:span></text:p>", "a b"},
      {"<text:p>\n  <text:span>indented</text:span>\n</text:p>", "indented"},
      {"<text:p>two  blanks\tand\nbreak</text:p>", "two blanks and break"},
      {"<text:p><text:s text:c=\"2\"/>a<text:s/>b<text:tab/>c<text:line-break/>d<text:s/></text:p>", "  a b\tc\nd "},
      {"<text:p>a <text:s/>b</text:p>", "a  b"},
      {"<text:p><text:span> </text:span></text:p>", ""},
      {"<text:p>one</text:p><text:p> two </text:p>", "one\ntwo"},
  };
  const std::string head =
      "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
      "<office:body><office:spreadsheet><table:table table:name=\"T\">";
  // Each case fills a row of its own, so case i is read back from row i. The case that gives an
  // empty text still takes up its row, and the one after it has to stay in place.
  std::string rows;
  for (const Case &c : cases)
    rows += std::string("<table:table-row><table:table-cell office:value-type=\"string\">") + c.cell +
            "</table:table-cell></table:table-row>";
  fs::path file = tempPath("blanks.ods");
  makeZip(file, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                 {"content.xml", head + rows + "</table:table></office:spreadsheet></office:body></office:document-content>"}});
  TSpreadsheetWorkbook book;
  ASSERT_TRUE(book.readFile(file.string())) << book.error;
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(book.active()->cellText(uint32_t(i), 0), cases[i].shown) << cases[i].cell;
}

// Empty cells of a sparse sheet cost nothing: an empty string far out in an
// xlsx sheet or empty CSV fields are no cells and do not stretch the sheet.
TEST_F(SpreadsheetTest, EmptyCellsAreNotStored) {
  fs::path file = tempPath("sparse.xlsx");
  makeZip(file, {{"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbookXml()},
                 {"xl/_rels/workbook.xml.rels", workbookRels()},
                 {"xl/worksheets/sheet1.xml",
                  sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row><row r=\"1048576\">"
                           "<c r=\"XFD1048576\" t=\"inlineStr\"><is><t></t></is></c></row>")}});
  TSpreadsheetWorkbook book;
  ASSERT_TRUE(book.readFile(file.string())) << book.error;
  EXPECT_EQ(book.active()->cellCount(), 1);
  // The row number 1048576 and the cell name XFD1048576 point to the far corner of the sheet, but
  // with an empty text there the sheet still ends at A1.
  EXPECT_EQ(book.active()->lastRow(), 0u);
  EXPECT_EQ(book.active()->lastCol(), 0u);
  TSpreadsheetReadOptions options;
  // The CSV text has ten fields, of which only "a" and "b" hold anything. A limit of two is enough
  // for them, so empty fields, quoted or not, do not use it up.
  options.maxCells = 2;
  ASSERT_TRUE(book.readBytes("a;\"\";\"\";\"\";b\r\n;;;;\r\n", options)) << book.error;
  EXPECT_EQ(book.active()->cellCount(), 2);
  EXPECT_EQ(book.active()->textBytes(), 2);
}

TEST_F(SpreadsheetTest, TextMultipliedByManyCellsIsRefused) {
  // Each file is small, but its cells would hold 2 MB of text: one shared
  // string in 200 cells, one cell repeated over 200 columns, one cell of
  // 200 runs of 10,000 blanks, and the legacy xls shared string table.
  const std::string odsHead =
      "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"T\"><table:table-row>";
  const std::string odsTail = "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
  // Used 200 times, these 10,000 characters come to 2,000,000 bytes, above the limit of 1,048,576
  // set below, although the file stores them once.
  const std::string big(10000, 'x');
  std::string sharedCells;
  for (int i = 0; i < 200; ++i) sharedCells += "<c t=\"s\"><v>0</v></c>";
  std::string blanks;
  for (int i = 0; i < 200; ++i) blanks += "<text:s text:c=\"10000\"/>";
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> parts;  // none: a fixture
  } cases[] = {
      {"shared.xlsx",
       {{"_rels/.rels", kRootRels},
        {"xl/workbook.xml", workbookXml()},
        {"xl/_rels/workbook.xml.rels", workbookRels()},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst><si><t>" + big + "</t></si></sst>"},
        {"xl/worksheets/sheet1.xml", sheetXml("<row r=\"1\">" + sharedCells + "</row>")}}},
      {"columns.ods",
       {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"content.xml", odsHead + "<table:table-cell table:number-columns-repeated=\"200\"><text:p>" + big +
                            "</text:p></table:table-cell>" + odsTail}}},
      {"blanks.ods",
       {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"content.xml", odsHead + "<table:table-cell><text:p>" + blanks + "</text:p></table:table-cell>" + odsTail}}},
      {"exchange/long-strings.xls", {}},
  };
  TSpreadsheetReadOptions options;
  options.maxTextBytes = 1 << 20;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = c.parts.empty() ? fixturePath(c.name) : tempPath(c.name);
    if (!c.parts.empty()) makeZip(file, c.parts);
    // The legacy fixture holds less text, so its limit is lowered to 1000. The change stays in
    // force for later rounds, which is why this case stands last in the table.
    if (c.parts.empty()) options.maxTextBytes = 1000;
    TSpreadsheetWorkbook book;
    EXPECT_FALSE(book.readFile(file.string(), options));
    EXPECT_NE(book.error.find("refused"), std::string::npos) << book.error;
    EXPECT_TRUE(book.sheets.empty());
    // Within the usual limits the same file reads.
    ASSERT_TRUE(book.readFile(file.string())) << book.error;
    EXPECT_GT(book.active()->cellCount(), 0);
  }
}

TEST_F(SpreadsheetTest, PartNamesNeverLeaveThePackage) {
  // Entries with ".." or absolute names are never taken; nothing is ever
  // unpacked to disk.
  fs::path inner = tempPath("inner");
  // The package lies one folder down, so a part written a level above it would still turn up in
  // the listing at the end.
  fs::create_directories(inner);
  fs::path file = inner / "evil.xlsx";
  makeZip(file, {{"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbookXml()},
                 {"xl/_rels/workbook.xml.rels", workbookRels("../../etc/sheet.xml")},
                 {"../../etc/sheet.xml", sheetXml("")},
                 {"/abs/sheet.xml", sheetXml("")}});
  TSpreadsheetWorkbook book;
  // The target starts from xl, and two steps up lead above the root of the package. That is
  // refused with an error, even though an entry with this very name exists.
  EXPECT_FALSE(book.readFile(file.string()));
  EXPECT_NE(book.error.find("outside"), std::string::npos) << book.error;
  // A relationship to a name that only an unsafe entry has finds nothing.
  makeZip(file, {{"_rels/.rels", kRootRels},
                 {"xl/workbook.xml", workbookXml()},
                 {"xl/_rels/workbook.xml.rels", workbookRels("/abs/sheet.xml")},
                 {"/abs/sheet.xml", sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>")}});
  ASSERT_TRUE(book.readFile(file.string())) << book.error;
  // The leading slash only means the root of the package, so this target is a valid name. The
  // entry that starts with a slash is not taken, however, and the sheet reads as empty instead of
  // showing the x.
  EXPECT_TRUE(book.active()->empty());
  std::vector<std::string> entries;
  for (const auto &e : fs::recursive_directory_iterator(tempDir)) entries.push_back(e.path().filename().string());
  // A folder is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"evil.xlsx", "inner"}));
}

// ---- CSV -------------------------------------------------------------------------------

TEST_F(SpreadsheetTest, OwnCsvReadsBackWhateverSeparatorsTheTextsHold) {
  // The separator is guessed from the first line; texts holding commas or
  // tabs must not sway the guess.
  const std::vector<std::vector<std::vector<std::string>>> sheets = {
      {{"Müller, Hans"}, {"a\tb"}},
      {{"a, b, c", "d"}, {"e", "f\tg"}},
      {{"tab\there", "x;y", "1,5"}},
  };
  // The first sheet shows why the guess matters: its first line holds a comma and no other
  // separator, so a plain count would split "Müller, Hans" into two cells.
  for (const auto &cells : sheets) {
    TSpreadsheetWorkbook out;
    TSpreadsheetSheet *sheet = out.addSheet("S");
    for (size_t r = 0; r < cells.size(); ++r)
      for (size_t c = 0; c < cells[r].size(); ++c) sheet->setCell(uint32_t(r), uint32_t(c), cells[r][c]);
    std::string file = tempPath("own.csv").string();
    ASSERT_TRUE(out.writeFile(file, sfCSV)) << out.error;
    TSpreadsheetWorkbook in;
    ASSERT_TRUE(in.readFile(file)) << in.error;
    EXPECT_EQ(grid(*in.active()), grid(*sheet)) << readFileBytes(file);
  }
}

// A cell is quoted when one of its bytes is a separator, a quote or a line
// break, wherever it stands and however long the text is (the writer looks
// at many bytes at once); other bytes, those of UTF-8 letters too, leave it
// as it is.
TEST_F(SpreadsheetTest, CsvQuotesEveryCellWithAByteThatNeedsIt) {
  const std::string file = tempPath("quoted.csv").string();
  std::string expected = "\xEF\xBB\xBF";
  TSpreadsheetCsvWriter writer(file, 0);
  uint32_t row = 0;
  // Lengths 1 to 40 with each position and ten different bytes give 8200 rows, so the special byte
  // falls at the start, the middle and the end of whatever block the writer looks at.
  for (size_t length = 1; length <= 40; ++length)
    for (size_t at = 0; at < length; ++at)
      for (const char special : {';', ',', '\t', '"', '\r', '\n', '\xC3', '\xBC', '\x7F', 'a'}) {
        std::string text(length, 'a');
        text[at] = special;
        // The comma and the tab call for quotes although the cells are separated by semicolons,
        // because a reader that guesses the separator could otherwise be misled.
        const bool quoted = std::string_view(";,\t\"\r\n").find(special) != std::string_view::npos;
        std::string cell = text;
        // A quote inside a cell is doubled, so a"a is written as "a""a" between its outer quotes.
        // The text handed to the writer stays as it was.
        if (special == '"') cell.insert(at, 1, '"');
        expected += quoted ? "\"" + cell + "\"\r\n" : cell + "\r\n";
        // A row has to be begun and ended around its cells. With one cell in each row no separator
        // is written, and the expected line is the cell and its line end.
        writer.beginRow(row++);
        writer.addCell(0, text);
        writer.endRow();
      }
  std::string error;
  // The file is compared only after the commit, which finishes the output.
  ASSERT_TRUE(writer.commit(error)) << error;
  EXPECT_EQ(readFileBytes(file), expected);
}

TEST_F(SpreadsheetTest, ReadsCsvInItsEncodingAndSeparator) {
  // The byte FC alone is not valid UTF-8, so the second case has to be taken as windows-1252. The
  // last case needs its length of 40 bytes, since every second byte of this UTF-16 text is zero.
  struct Case {
    const char *label;
    std::string bytes;
  } cases[] = {
      {"utf-8 with mark, semicolons", "\xEF\xBB\xBFName;Wert\r\nM\xC3\xBCller;\"a;b\"\r\n"},
      {"windows-1252, commas", "Name,Wert\nM\xFCller,\"a;b\"\n"},
      {"tabs", "Name\tWert\nM\xC3\xBCller\ta;b\n"},
      {"utf-16 le", std::string("\xFF\xFE", 2) + std::string("N\0a\0m\0e\0;\0W\0e\0r\0t\0\n\0M\0\xFC\0l\0l\0e\0r\0;\0a\0;\0b\0", 40)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    TSpreadsheetWorkbook book;
    ASSERT_TRUE(book.readBytes(c.bytes)) << book.error;
    EXPECT_EQ(book.active()->cellText(0, 1), "Wert");
    EXPECT_EQ(book.active()->cellText(1, 0), "Müller");
    // The UTF-16 text has no quotes around a;b, so there it splits into two cells; the other cases
    // keep it whole, by quotes or by another separator.
    if (std::string(c.label) != "utf-16 le") {
      EXPECT_EQ(book.active()->cellText(1, 1), "a;b");
    }
  }
  TSpreadsheetWorkbook book;
  // Quotes let a field run over a line break and hold doubled quotes. The two empty fields in
  // front put z into the third column, and the last line counts without a line end.
  ASSERT_TRUE(book.readBytes("a;\"multi\nline \"\"q\"\"\";c\r\n;;z"));
  EXPECT_EQ(grid(*book.active()),
            (std::vector<std::vector<std::string>>{{"a", "multi\nline \"q\"", "c"}, {"", "", "z"}}));
}

}  // namespace

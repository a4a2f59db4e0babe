// The table import's window state without a window: column lists, headings,
// profiles and loading data files.
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/ListFieldsUnit.h"
#include "exchange/FileBudgetUnit.h"
#include "exchange/ImportUnit.h"
#include "platform/Files.h"
#include "platform/Spreadsheet.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

using namespace std::string_literals;

// Drives the table import through its public state and checks what a person would see. A test
// calls prepare, prepareShow or setUpImport on a TTableImport first, then chooses columns, loads a
// data file or profile from the temporary folder and reads grid, chosen and fileName back. In the
// grid, row 0 holds the column headings and row n the file's line n. Messages collect in the
// fixture's hooks, so tests clear hooks.entries before they look for a message of one particular
// call.
std::string utf16le(const std::u16string &text) {
  std::string bytes;
  for (char16_t c : text) {
    // The low byte goes first: U+00FC becomes FC 00, and the mark U+FEFF becomes FF FE, by which a
    // reader knows the byte order.
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  return bytes;
}

class ImportUnitTest : public ImportTest {
 protected:
  // grid.cell takes the column first and the row second. The captions come back with the leading
  // space the grid puts before its texts.
  std::vector<std::string> headings(const TTableImport &imp) {
    std::vector<std::string> out;
    for (int32_t c = 0; c < imp.grid.colCount(); ++c) out.push_back(imp.grid.cell(c, 0));
    return out;
  }
  std::vector<std::string> chosenCaptions(const TTableImport &imp) {
    std::vector<std::string> out;
    for (const auto &c : imp.chosen) out.push_back(c.caption);
    return out;
  }
};

// The marker takes no column itself. With nine file columns, columns 0 and 1 get the two fields
// before it, and the seven left run through issue and return date in turn, so the last one is an
// issue date again.
TEST_F(ImportUnitTest, RepeatMarkerRepeatsTheColumnsAfterIt) {
  TTableImport imp;
  ASSERT_TRUE(imp.prepare(true));
  // Key, person, marker, issue date, return date.
  imp.selectContentType(kContentHandover, "191;195;2147483647;181;182;");
  std::string line;
  // Builds "c0;c1;...;c8", with a separator before each cell but the first, which makes exactly
  // nine cells.
  for (int i = 0; i < 9; ++i) line += std::string(i ? ";" : "") + "c" + std::to_string(i);
  ASSERT_TRUE(imp.loadImportData(writeText("nine.csv", line + "\r\n" + line + "\r\n"), false));
  ASSERT_EQ(imp.grid.colCount(), 9);
  const std::string a = " " + importFieldCaption(TFields::findById(fieldDefinitions, 191));
  const std::string b = " " + importFieldCaption(TFields::findById(fieldDefinitions, 195));
  const std::string c = " Ausgabedatum", d = " Rückgabedatum";
  EXPECT_EQ(headings(imp), (std::vector<std::string>{a, b, c, d, c, d, c, d, c}));
  // The tag of a heading cell points to the field definition itself, so the column's meaning does
  // not hang on its caption. Column 2 is the first one after the marker.
  EXPECT_EQ(imp.grid.tag(2, 0), TFields::findById(fieldDefinitions, 181));
  // Without the marker the columns beyond the list are undefined.
  imp.removeColumn(2);
  // Index 2 of the chosen list was the marker. The headings follow at once, without loading the
  // file again: four fields now cover columns 0 to 3, so column 4 is the first with no field and a
  // null tag.
  EXPECT_EQ(headings(imp)[4], " (undefiniert)");
  EXPECT_EQ(imp.grid.tag(4, 0), nullptr);
}

TEST_F(ImportUnitTest, DefaultColumnsAndColumnEditing) {
  TTableImport imp;
  ASSERT_TRUE(imp.prepareShow(4));
  EXPECT_EQ(imp.contentType(), 4);
  // prepareShow fills the chosen list with the default columns of the content type; prepare alone
  // is followed by an explicit choice in the other tests.
  EXPECT_EQ(imp.chosenFieldIds(), "147;151;149;152;155;");
  EXPECT_FALSE(imp.checkEnabled) << "nothing loaded yet";
  // The entry for ignoring a column is the last one available. It has the field id 0, as the id
  // list below shows.
  imp.addColumn(int32_t(imp.available.size()) - 1);  // "(ignorieren)"
  EXPECT_EQ(imp.chosen.back().caption, "(ignorieren)");
  // Six columns are chosen now, so index 5 is the ignored one; moved up by one it stands before
  // 155.
  EXPECT_TRUE(imp.moveColumn(5, -1));
  EXPECT_EQ(imp.chosenFieldIds(), "147;151;149;152;0;155;");
  // The first column has no place above it, so the move is refused.
  EXPECT_FALSE(imp.moveColumn(0, -1));
  // Another content type empties the chosen list.
  imp.chooseContentIndex(2);
  EXPECT_EQ(imp.contentType(), 5);
  EXPECT_TRUE(imp.chosen.empty());
  EXPECT_FALSE(imp.recordTypeVisible());
  imp.chooseContentIndex(9);
  EXPECT_TRUE(imp.recordTypeVisible());
}

TEST_F(ImportUnitTest, ProfileRoundTrip) {
  make(2, "Haus Nord");
  const int64_t south = make(2, "Haus Süd");
  const std::string data = writeText("Pers ü.csv", "Name;Nr\r\nAnna;1\r\n");
  TTableImport imp;
  setUpImport(imp, 5, "166;0;170;2147483647;", data, true);
  // One entry stands before the two buildings in the list, so index 2 is the second building made.
  imp.buildingIndex = 2;
  ASSERT_EQ(imp.selectedBuilding(), south);
  imp.dateFormatIndex = 2;
  imp.options.removeUnlistedPersons = true;
  const std::string profile = (tempDir / "p.ipo").string();
  ASSERT_TRUE(imp.saveImportProfile(profile));
  const std::string bytes = readFileBytes(profile);
  // rfind with position 0 only tests the beginning, so the result 0 means that the text starts
  // with the mark.
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "a file name with umlauts gets a byte-order mark";
  // substr(3) skips the three bytes of the mark. The building is written by its record id and the
  // date format by its text, not by their list positions, so a profile still fits when the lists
  // are ordered differently.
  EXPECT_EQ(bytes.substr(3), "DataFileName=" + data +
                                 "\r\nContainsColumnHeader=1\r\nDateFormat=YYYY-MM-DD\r\nPrimaryContentClass=5\r\n"
                                 "RemoveUnlistedPersons=1\r\nKeySystemID=0\r\nBuildingID=" +
                                 std::to_string(south) + "\r\nFields=166;0;170;2147483647;\r\n");

  TTableImport again;
  ASSERT_TRUE(again.prepare(true));
  // Set against the profile's value, so that headlines can only be true below because the profile
  // was read.
  again.setHeadlines(false);
  ASSERT_TRUE(again.loadImportProfile(profile, true, false));
  EXPECT_EQ(again.chosenFieldIds(), "166;0;170;2147483647;");
  EXPECT_EQ(again.selectedBuilding(), south);
  EXPECT_EQ(again.dateFormats[size_t(again.dateFormatIndex)], "YYYY-MM-DD");
  EXPECT_TRUE(again.options.removeUnlistedPersons);
  EXPECT_TRUE(again.headlines);
  EXPECT_EQ(again.fileName, data);
  // Loading the profile has loaded the data file it names too. Row 1 is the file's own heading
  // line, so the first person stands in row 2.
  EXPECT_EQ(again.grid.cell(0, 2), " Anna");
  EXPECT_TRUE(again.checkEnabled);
  // Saving what was just loaded would give the same bytes again, the byte-order mark included.
  EXPECT_EQ(again.profileText(), bytes);
}

TEST_F(ImportUnitTest, ProfileLinesTheReaderForgives) {
  make(2, "Haus Nord");
  // The folders must exist before a file can be written into them.
  std::filesystem::create_directories(tempDir / "sub" / "deeper");
  writeText("sub/deeper/keys.csv", "K1;A\r\n");
  struct Case {
    const char *name;
    std::string text;
    std::string fields;
    std::string building;
    std::string file;
  } cases[] = {
      {"unknown id shows ignore", "PrimaryContentClass=4\r\nFields=147;99999;abc;\r\n", "147;0;0;", "laut Tabelle", ""},
      {"building name not listed", "PrimaryContentClass=4\r\nBuildingName=Haus West\r\nFields=147;\r\n", "147;",
       "laut Tabelle", ""},
      {"building name listed", "PrimaryContentClass=4\r\nBuildingName=Haus Nord\r\nFields=147;\r\n", "147;",
       "Haus Nord", ""},
      {"Windows relative data file", "DataFileName=sub\\deeper\\keys.csv\r\nPrimaryContentClass=4\r\nFields=147;\r\n",
       "147;", "laut Tabelle", (tempDir / "sub/deeper/keys.csv").string()},
      {"extreme ids", "PrimaryContentClass=4\r\nFields=0;2147483647;-5;\r\nKeySystemID=-3\r\n", "0;2147483647;0;",
       "laut Tabelle", ""},
  };
  for (const auto &c : cases) {
    TTableImport imp;
    ASSERT_TRUE(imp.prepare(true));
    const std::string profile = writeText("case.ipo", c.text);
    EXPECT_TRUE(imp.loadImportProfile(profile, true, false)) << c.name;
    // A field id that is unknown, negative or no number becomes 0 and keeps its place, so the
    // columns after it do not shift: "147;99999;abc;" gives "147;0;0;". The repeat marker
    // 2147483647 stays as it is.
    EXPECT_EQ(imp.chosenFieldIds(), c.fields) << c.name;
    // A building name that is not in the list leaves the choice at "laut Tabelle".
    EXPECT_EQ(imp.buildings[size_t(imp.buildingIndex)].text, c.building) << c.name;
    // A relative data file name is taken from the profile's folder, and its backslashes count as
    // folder separators.
    EXPECT_EQ(imp.fileName, c.file) << c.name;
    EXPECT_EQ(imp.selectedKeysystem(), 0) << c.name;
  }
  // None of these lines leads to a message; they are passed over silently.
  EXPECT_TRUE(hooks.texts().empty());
}

// A profile saved with odd names loads back to the same mapping and data
// file; a damaged or cut one loads what it still says, without a crash.
TEST_F(ImportUnitTest, ProfilesOfOddNamesAndDamagedFiles) {
  // The index is the locking system's code. Codes and positions in the choice list differ:
  // position 2 is code 7 here, and the profile must bring back the code.
  keysystemNames[7] = "Anlage Süd";
  keysystemNames[3] = "Anlage Nord";
  // These names hold "=" and ";", which also separate keys and fields inside a profile, besides
  // quotes, leading blanks and an extension in capitals.
  struct Saved {
    const char *profile;
    const char *data;
  } saved[] = {
      {"Größe & Maß.ipo", "Daten ÄÖÜ.csv"},
      {"a=b;c.ipo", "x=y;z #1.csv"},
      {"  Leer zeichen .IPO", "Spalte,Komma 'x' \"y\".txt"},
  };
  for (const auto &s : saved) {
    const std::string data = writeText(s.data, "Name;Nr\r\nAnna;1\r\n");
    TTableImport imp;
    setUpImport(imp, 5, "166;0;2147483647;170;", data, true);
    imp.chooseKeysystemIndex(2);
    ASSERT_EQ(imp.selectedKeysystem(), 7);
    const std::string profile = (tempDir / s.profile).string();
    ASSERT_TRUE(imp.saveImportProfile(profile)) << s.profile;
    // A new object, so that every value checked below comes from the profile and not from the
    // choices made above.
    TTableImport again;
    ASSERT_TRUE(again.prepare(true));
    EXPECT_TRUE(again.loadImportProfile(profile, true, false)) << s.profile;
    EXPECT_EQ(again.contentType(), 5) << s.profile;
    EXPECT_EQ(again.chosenFieldIds(), "166;0;2147483647;170;") << s.profile;
    EXPECT_EQ(again.fileName, data) << s.profile;
    EXPECT_EQ(again.selectedKeysystem(), 7) << s.profile;
    EXPECT_EQ(again.grid.cell(0, 2), " Anna") << s.profile;
  }
  EXPECT_TRUE(hooks.texts().empty());
  // A profile of Windows-1252 without a byte-order mark names the same file.
  {
    // The bytes C4 D6 DC are ÄÖÜ in Windows-1252. The data file itself was written by the first
    // pass of the loop above.
    TTableImport imp;
    ASSERT_TRUE(imp.prepare(true));
    const std::string profile =
        writeText("ansi.ipo", "DataFileName=" + (tempDir / "Daten \xC4\xD6\xDC.csv").string() +
                                  "\r\nPrimaryContentClass=5\r\nFields=166;\r\n");
    EXPECT_TRUE(imp.loadImportProfile(profile, true, false));
    EXPECT_EQ(imp.fileName, (tempDir / "Daten ÄÖÜ.csv").string());
  }

  // The suffix s keeps the zero bytes, at which a plain C string would end. The literals are split
  // because an escape would otherwise take in the next character: "\x00F" is one hexadecimal
  // escape and "\04" one octal escape.
  struct Damaged {
    const char *name;
    std::string text;
    std::string fields;
  } damaged[] = {
      {"cut in a number", "PrimaryContentClass=4\r\nFields=147;151;14", "147;151;0;"},
      {"cut after a key", "PrimaryContentClass=4\r\nFields=147;\r\nKeySys", "147;"},
      {"empty file", "", ""},
      {"binary bytes", "\x00\xff\xfe\x01=\x80\r\n\x00" "Fields=\xff;147;"s, ""},
      {"huge and odd ids", "PrimaryContentClass=99999999999999999999\r\nFields=99999999999999999999;;147;\r\n",
       "0;0;147;"},
      {"UTF-16 profile", "\xff\xfe" "F\0i\0e\0l\0d\0s\0=\0" "1\0" "4\0" "7\0;\0"s, "147;"},
  };
  for (const auto &d : damaged) {
    TTableImport imp;
    ASSERT_TRUE(imp.prepare(true));
    imp.loadImportProfile(writeText("damaged.ipo", d.text), true, false);
    // An id cut short is an unknown one: "14", left over from a longer number, becomes 0. An empty
    // entry between two semicolons also keeps its place as 0.
    EXPECT_EQ(imp.chosenFieldIds(), d.fields) << d.name;
    EXPECT_TRUE(imp.fileName.empty()) << d.name;
  }
}

// A profile that cannot be written is told, and the name holds a whole
// profile, never a half one, whichever step of the writing fails.
TEST_F(ImportUnitTest, AFailedProfileSaveIsToldAndKeepsTheOldProfile) {
  TTableImport imp;
  ASSERT_TRUE(imp.prepare(true));
  imp.selectContentType(4, "147;151;");
  const std::string profile = (tempDir / "keys.ipo").string();
  ASSERT_TRUE(imp.saveImportProfile(profile));
  const std::string before = readFileBytes(profile);
  // From here the object holds a profile that differs from the one on disk, so that old and new
  // content can be told apart after a failure.
  imp.selectContentType(5, "166;170;");
  // This first plan names no step to fail. It only counts the write, sync, rename and link steps
  // of one save, and the loop then lets each of them fail once.
  TFsFaultPlan count;
  count.steps = fsStepWrite | fsStepFsync | fsStepRename | fsStepLink;
  fsSetFaultPlan(&count);
  ASSERT_TRUE(imp.saveImportProfile((tempDir / "count.ipo").string()));
  fsSetFaultPlan(nullptr);
  // Without a counted step the loop would check nothing and the test would still pass.
  ASSERT_GT(count.count, 0);
  for (int step = 1; step <= count.count; ++step) {
    hooks.entries.clear();
    TFsFaultPlan plan;
    plan.steps = count.steps;
    plan.failAt = step;
    fsSetFaultPlan(&plan);
    // The result is kept so that the plan can be lifted first; the reading and saving below must
    // not run into the fault.
    const bool ok = imp.saveImportProfile(profile);
    fsSetFaultPlan(nullptr);
    // A save may succeed although a step failed. Then the new profile must be there whole and
    // nothing may be told.
    if (ok) {
      EXPECT_EQ(readFileBytes(profile), imp.profileText()) << step;
      EXPECT_TRUE(hooks.texts().empty()) << step;
      ASSERT_TRUE(imp.saveImportProfile(profile));
      // Puts the old profile back on disk and the new choice back in memory, so that each step
      // starts from the same state.
      imp.selectContentType(4, "147;151;");
      ASSERT_TRUE(imp.saveImportProfile(profile));
      imp.selectContentType(5, "166;170;");
      continue;
    }
    EXPECT_TRUE(hooks.saw("Fehler beim Speichern der Datei\r" + profile)) << step;
    // (A failure after the new file took the name, as syncing the folder,
    // leaves the new profile whole.)
    const std::string after = readFileBytes(profile);
    EXPECT_TRUE(after == before || after == imp.profileText()) << step << ": " << after;
    // Only a file that already has the new content needs to be set back.
    if (after != before) {
      imp.selectContentType(4, "147;151;");
      ASSERT_TRUE(imp.saveImportProfile(profile));
      imp.selectContentType(5, "166;170;");
    }
  }
  // A failure with no fault plan: the folder does not exist.
  EXPECT_FALSE(imp.saveImportProfile((tempDir / "no such folder" / "p.ipo").string()));
  EXPECT_TRUE(hooks.saw("Fehler beim Speichern der Datei\r" + (tempDir / "no such folder" / "p.ipo").string()));
}

TEST_F(ImportUnitTest, UnreadableFilesAreReportedWithTheirName) {
  TTableImport imp;
  ASSERT_TRUE(imp.prepare(true));
  const std::string missing = (tempDir / "missing.csv").string();
  EXPECT_FALSE(imp.loadImportData(missing, false));
  EXPECT_TRUE(hooks.saw("Die Datei konnte nicht geladen werden.\r" + missing));
  EXPECT_FALSE(imp.loadImportData(writeText("x.pdf", "%PDF"), false)) << "no spreadsheet or text name";
  EXPECT_FALSE(imp.loadImportProfile(writeText("p.txt", "Fields=1;"), true, false)) << "only .ipo names";
  // The refusals above have left messages, which would spoil the check for silence.
  hooks.entries.clear();
  // The file begins with a ZIP signature but holds no archive, so its name is accepted and the
  // failure comes from reading it.
  EXPECT_FALSE(imp.loadImportData(writeText("broken.xlsx", "PK\x03\x04 not a zip"), true));
  EXPECT_TRUE(hooks.texts("message").empty()) << "quiet: the error log only";
  EXPECT_NE(errorLog().find("broken.xlsx"), std::string::npos);
  EXPECT_TRUE(imp.fileName.empty());
}

// What the import window holds is bounded: files beyond the limits are
// refused with the file and the limit named, before a grid is made; a
// workbook whose one text unpacks beyond the text limit stops there.
TEST_F(ImportUnitTest, FilesBeyondTheBudgetAreRefusedByName) {
  const std::string large = writeText("gross.csv", "Name\r\n");
  // Only the size matters here: one byte more than the limit, filled with zeros.
  std::filesystem::resize_file(large, kMaxTableFileBytes + 1);
  std::string wide;
  // Each line of 100000 semicolons has 100001 cells, so 21 lines make 2100021. That is beyond two
  // million cells, while the file itself has only about 2 MB and passes the size limit.
  for (int i = 0; i < 21; ++i) wide += std::string(100000, ';') + "\r\n";
  std::string text = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                     "main\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
  // One cell holds all of the text. A run of equal letters packs very small, so the workbook
  // passes the file size limit and exceeds only the limit for unpacked text.
  text.append(size_t(TSpreadsheetReadOptions().maxTextBytes) + 1024, 'x');
  text += "</t></is></c></row></sheetData></worksheet>";
  // The empty file only provides the path; ZIP_TRUNCATE starts the archive afresh.
  const std::string workbook = writeText("text.xlsx", "");
  {
    const std::string rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // The id rId1 leads through the workbook's relationships below to the sheet's part; a reader
    // follows this chain from _rels/.rels.
    const std::string book =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"S\" "
        "sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string bookRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    int err = 0;
    zip_t *zip = zip_open(workbook.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(zip, nullptr);
    // The list holds pointers and zip_source_buffer gets 0 as its last argument, so libzip uses
    // the strings in place. They must live unchanged until zip_close, which does the reading and
    // packing.
    for (const auto &[name, data] : std::vector<std::pair<const char *, const std::string *>>{
             {"_rels/.rels", &rels}, {"xl/workbook.xml", &book}, {"xl/_rels/workbook.xml.rels", &bookRels},
             {"xl/worksheets/sheet1.xml", &text}})
      ASSERT_GE(zip_file_add(zip, name, zip_source_buffer(zip, data->data(), data->size(), 0), ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(zip), 0);
  }
  // Only after zip_close may the text go. clear alone would keep its more than 128 MB reserved
  // during the loads below.
  text.clear();
  text.shrink_to_fit();
  const std::pair<std::string, std::string> cases[] = {
      {large, "256 MB"}, {writeText("breit.csv", wide), "2000000 Zellen"}, {workbook, "128 MB Text"}};
  // A file within the limits is read once as far as the person can tell:
  // what the reader says about a record comes once.
  {
    TTableImport imp;
    ASSERT_TRUE(imp.prepare(true));
    hooks.entries.clear();
    // The first line is separated by a semicolon and the second by a comma, which makes the reader
    // remark on the separator.
    ASSERT_TRUE(imp.loadImportData(writeText("gemischt.csv", "a;b\r\n\"c\",d\r\n"), false));
    const auto texts = hooks.texts();
    // Counted rather than just looked for, since a remark made twice is the mistake this would
    // show.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string &t) { return t.find("not distinct") != std::string::npos; }),
              1)
        << ::testing::PrintToString(texts);
    EXPECT_EQ(imp.grid.cell(0, 2), " c");
  }
  for (const auto &[file, limit] : cases) {
    TTableImport imp;
    ASSERT_TRUE(imp.prepare(true));
    hooks.entries.clear();
    EXPECT_FALSE(imp.loadImportData(file, false)) << file;
    EXPECT_TRUE(hooks.saw("Die Datei konnte nicht geladen werden.\r" + file)) << file;
    EXPECT_TRUE(hooks.saw(limit)) << file;
    EXPECT_TRUE(imp.fileName.empty()) << file;
    // Row 1 would hold the file's first line; it is empty because nothing of a refused file
    // reaches the grid.
    EXPECT_EQ(imp.grid.cell(0, 1), "") << file;
  }
}

TEST_F(ImportUnitTest, TextFilesInTheirEncodingAndWorkbooks) {
  // The same two lines in four encodings. In the Windows-1252 form the byte FC is followed by a
  // plain letter, which is not valid UTF-8, so the two can be told apart without a mark.
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"utf8.csv", "Name;Ort\r\nMüller;Köln\r\n"},
      {"bom.csv", "\xEF\xBB\xBFName;Ort\r\nMüller;Köln\r\n"},
      {"ansi.txt", "Name;Ort\r\nM\xFCller;K\xF6ln\r\n"},
      {"utf16.csv", utf16le(u"\uFEFFName;Ort\r\nMüller;Köln\r\n")},
  };
  for (const auto &c : cases) {
    TTableImport imp;
    ASSERT_TRUE(imp.prepare(true));
    imp.selectContentType(5, "166;0;");
    ASSERT_TRUE(imp.loadImportData(writeText(c.name, c.bytes), false)) << c.name;
    EXPECT_EQ(imp.grid.cell(0, 2), " Müller") << c.name;
    // A column with field 0 still shows its text in the grid.
    EXPECT_EQ(imp.grid.cell(1, 2), " Köln") << c.name;
    EXPECT_EQ(imp.nextStep, isCheck);
    EXPECT_TRUE(imp.checkEnabled);
  }
  for (const char *name : {"book.xlsx", "book.ods"}) {
    TSpreadsheetWorkbook book;
    TSpreadsheetSheet *sheet = book.addSheet("S");
    sheet->setCell(0, 0, "Name");
    sheet->setCell(1, 0, "Müller");
    // setCell takes the row first, the grid the column first: sheet row 1, column 2 appears as
    // grid cell (2, 2). Column 1 stays empty in that row and must not make the later cell move
    // left.
    sheet->setCell(1, 2, "7");
    const std::string file = (tempDir / name).string();
    ASSERT_TRUE(book.writeFile(file, sfByExtension)) << book.error;
    TTableImport imp;
    ASSERT_TRUE(imp.prepare(true));
    ASSERT_TRUE(imp.loadImportData(file, false)) << name;
    EXPECT_EQ(imp.grid.cell(0, 2), " Müller") << name;
    EXPECT_EQ(imp.grid.cell(2, 2), " 7") << name;
  }
  TTableImport imp;
  ASSERT_TRUE(imp.prepare(true));
  ASSERT_TRUE(imp.loadImportData(fixturePath("exchange/sample.xls").string(), false));
  // More than the heading row and one line of the file.
  EXPECT_GT(imp.grid.rowCount(), 2);
}

}  // namespace

// Persons that go out through the program's list export (CSV, xlsx) and
// come back through the table import keep their values.
#include <string>
#include <vector>

#include "base/TableUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportUnit.h"
#include "platform/Codepages.h"
#include "platform/Spreadsheet.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

// The person fields the export writes and the import reads, in column order.
const char *const kKeys[] = {"n", "Abt", "Nr", "Tel", "eMail", "r", "extID"};
const char *const kFieldIds = "166;169;170;171;172;176;177;";
constexpr size_t kColumns = sizeof kKeys / sizeof kKeys[0];

struct Person {
  const char *what;
  std::vector<std::string> values;  // one per kKeys
  // The workbook reader makes a line feed that is no part of a CR LF a
  // blank, so a multi-line value keeps its lines through CSV only.
  bool csvOnly = false;
};

const std::vector<Person> &people() {
  static const std::vector<Person> list = {
      {"umlauts", {"Jörg Müßig", "Straße", "4711", "+49 30 1234", "j.m@example.org", "Größe XL", "E-ä1"}},
      {"quotes", {"Hans \"Hannes\" Alt", "\"Abt\"", "1", "", "", "sagt \"ja\"", "E2"}},
      {"separators", {"Berg, Anna", "A;B", "2,5", "1;2", "a,b@example.org", "x;y,z\tw", "E3;4"}},
      {"leading zeros", {"Carl Null", "007", "00123", "0049", "", "0", "0815"}},
      {"number and date look", {"Dora Zahl", "1.5", "1e5", "-12", "", "01.02.2020", "2020-02-01"}},
      {"line breaks", {"Emil Zeile", "", "3", "", "", "erste\nzweite", "E5"}, true},
      {"outside Windows-1252", {"Łukasz Zoë", "Ćma", "5", "", "", "🔑 Schlüssel 😀", "E6"}},
      {"empty fields", {"Frida Leer", "", "", "", "", "", ""}},
      {"long value", {"Gustav Lang", std::string(300, 'x'), "7", "", "", std::string(5000, 'r') + "ende", "E8"}},
      {"only digits name", {"12345", "", "8", "", "", "", "E9"}},
  };
  return list;
}

class ImportRoundTripTest : public ImportTest {
 protected:
  // The list as the export gets it: a heading row, then one row per person.
  std::string exportPersons(const std::string &fileName) {
    TTable table;
    for (size_t c = 0; c < kColumns; ++c) table.setCellTextAt(int32_t(c), 0, kKeys[c]);
    int32_t row = 1;
    for (const Person &p : people()) {
      for (size_t c = 0; c < kColumns; ++c) table.setCellTextAt(int32_t(c), row, p.values[c]);
      ++row;
    }
    const std::string file = (tempDir / fileName).string();
    EXPECT_TRUE(exportTableToSpreadsheet(&table, 0, 0, file, sfByExtension)) << file;
    return file;
  }
  bool importPersons(const std::string &file) {
    TTableImport imp;
    setUpImport(imp, 5, kFieldIds, file, true);
    return imp.importTable(false, false);
  }
  void expectPeople(const std::string &how, bool csv) {
    for (const Person &p : people()) {
      if (p.csvOnly && !csv) continue;
      SCOPED_TRACE(how + ": " + p.what);
      const auto ids = withName(5, p.values[0]);
      ASSERT_EQ(ids.size(), 1u);
      for (size_t c = 1; c < kColumns; ++c) EXPECT_EQ(value(ids[0], kKeys[c]), p.values[c]) << kKeys[c];
    }
    EXPECT_EQ(activeCount(5), int32_t(people().size()));
  }
};

TEST_F(ImportRoundTripTest, PersonsComeBackAsTheyWentOut) {
  for (const char *ext : {".csv", ".xlsx"}) {
    SCOPED_TRACE(ext);
    const std::string file = exportPersons(std::string("persons") + ext);
    const std::string keep = (tempDir.parent_path() / (std::string("rt-keep") + ext)).string();
    std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
    // new persons
    startOnEmptyFolder(false, [] {});
    ASSERT_TRUE(importPersons(keep)) << errorLog();
    expectPeople("created", ext == std::string(".csv"));
    // matched persons updated
    startOnEmptyFolder(false, [&] {
      for (const Person &p : people()) {
        const int64_t id = named(5, p.values[0]);
        // The same external id (another one would make the row another
        // person); every other value changed meanwhile. An empty cell
        // leaves a value as it is.
        DB->setValue(id, "extID", p.values[kColumns - 1]);
        for (size_t c = 1; c + 1 < kColumns; ++c)
          if (!p.values[c].empty()) DB->setValue(id, kKeys[c], "alt");
      }
    });
    ASSERT_TRUE(importPersons(keep)) << errorLog();
    expectPeople("updated", ext == std::string(".csv"));
  }
}

// What other programs write for such a file: with or without a byte-order
// mark, UTF-16, Windows-1252, CR LF or LF line ends, ';', ',' or TAB.
TEST_F(ImportRoundTripTest, FilesOfOtherProgramsGiveTheSameValues) {
  struct Case {
    const char *what;
    std::string bytes;
  };
  auto utf16le = [](const std::string &utf8) {
    std::string out = "\xFF\xFE";
    for (const char16_t c : utf8ToUtf16(utf8)) {
      out += char(c & 0xFF);
      out += char(c >> 8);
    }
    return out;
  };
  const std::string semicolons = "Name;Abt;Nr;Bem\r\nJörg Müßig;Straße;007;\"a\r\nb; \"\"c\"\"\"\r\n";
  const std::string lf = "Name;Abt;Nr;Bem\nJörg Müßig;Straße;007;\"a\nb; \"\"c\"\"\"\n";
  const Case cases[] = {
      {"UTF-8 with mark, CR LF, ';'", "\xEF\xBB\xBF" + semicolons},
      {"UTF-8 without mark, CR LF, ';'", semicolons},
      {"UTF-8, LF, ';'", lf},
      {"UTF-8, ','", "Name,Abt,Nr,Bem\r\nJörg Müßig,Straße,007,\"a\r\nb; \"\"c\"\"\"\r\n"},
      {"UTF-8, TAB", "Name\tAbt\tNr\tBem\r\nJörg Müßig\tStraße\t007\t\"a\r\nb; \"\"c\"\"\"\r\n"},
      {"UTF-16LE with mark", utf16le(semicolons)},
      {"Windows-1252", "Name;Abt;Nr;Bem\r\nJ\xF6rg M\xFC\xDFig;Stra\xDF" "e;007;\"a\r\nb; \"\"c\"\"\"\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    startOnEmptyFolder(false, [] {});
    TTableImport imp;
    setUpImport(imp, 5, "166;169;170;176;", writeText("other.csv", c.bytes), true);
    ASSERT_TRUE(imp.importTable(false, false)) << errorLog();
    const auto ids = withName(5, "Jörg Müßig");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(value(ids[0], "Abt"), "Straße");
    EXPECT_EQ(value(ids[0], "Nr"), "007");
    EXPECT_EQ(value(ids[0], "r"), "a\nb; \"c\"");
    EXPECT_EQ(activeCount(5), 1);
  }
}

}  // namespace

// Persons that go out through the program's list export (CSV, xlsx) and
// come back through the table import keep their values.
#include <string>
#include <vector>

#include "base/TableUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportUnit.h"
#include "data/KeysystemUnit.h"
#include "data/HolderUnit.h"
#include "handover/TransferUnit.h"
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

// Keys likewise, in a locking system: out through the list export, back
// into an empty store, then over keys whose values changed meanwhile. What
// the file does not carry (a door link, a stock of copies handed out, a
// picture) stays.
TEST_F(ImportRoundTripTest, KeysComeBackAsTheyWentOut) {
  const char *const keys[] = {"n", "n2", "(ks)", "k603", "total", "min", "r", "area", "extID", "bc"};
  constexpr size_t columns = sizeof keys / sizeof keys[0];
  const char *const fieldIds = "147;148;149;151;152;154;155;156;157;159;";
  struct Key {
    const char *what;
    std::vector<std::string> values;  // one per keys
    bool csvOnly = false;
  };
  const std::vector<Key> list = {
      {"umlauts", {"Schlüssel Süd", "Zusatz ä", "Anlage Ö", "Ä-12", "3", "1", "Größe", "Nord/Süd", "K-ä1", "ß1"}},
      {"leading zeros", {"0815", "007", "Anlage Ö", "0042", "007", "01", "0", "00", "0815", "000123"}},
      {"separators", {"K;1,2", "a\"b\"", "Anlage Ö", "1;2", "4", "", "x;y,z\tw", "a,b", "E;3", "1|2"}},
      {"number and date look", {"1.5", "", "Anlage Ö", "1e5", "12", "-1", "01.02.2020", "2020-02-01", "E4", "1,5"}},
      {"line breaks", {"Zeilen", "", "Anlage Ö", "", "2", "", "erste\nzweite", "", "E5", ""}, true},
      {"empty fields", {"Leer", "", "Anlage Ö", "", "", "", "", "", "", ""}},
  };
  for (const char *ext : {".csv", ".xlsx"}) {
    SCOPED_TRACE(ext);
    const bool csv = ext == std::string(".csv");
    TTable table;
    for (size_t c = 0; c < columns; ++c) table.setCellTextAt(int32_t(c), 0, keys[c]);
    int32_t row = 1;
    for (const Key &k : list) {
      for (size_t c = 0; c < columns; ++c) table.setCellTextAt(int32_t(c), row, k.values[c]);
      ++row;
    }
    const std::string file = (tempDir.parent_path() / (std::string("rt-keys") + ext)).string();
    ASSERT_TRUE(exportTableToSpreadsheet(&table, 0, 0, file, sfByExtension)) << file;
    auto importKeys = [&] {
      TTableImport imp;
      imp.options.canCreateKS = true;
      setUpImport(imp, 4, fieldIds, file, true);
      return imp.importTable(false, false);
    };
    auto expectKeys = [&](const std::string &how) {
      for (const Key &k : list) {
        if (k.csvOnly && !csv) continue;
        SCOPED_TRACE(how + ": " + k.what);
        const auto ids = withName(4, k.values[0]);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(value(ids[0], "n2"), k.values[1]);
        std::string system;
        keysystemNameOfItem(system, ids[0]);
        EXPECT_EQ(system, k.values[2]);
        for (size_t c = 3; c < columns; ++c) EXPECT_EQ(value(ids[0], keys[c]), k.values[c]) << keys[c];
        // Without copies handed out the stock is the total.
        EXPECT_EQ(storedCount(value(ids[0], "cnt")), storedCount(k.values[4]) - countCopiesOut(ids[0]));
      }
      EXPECT_EQ(activeCount(4), int32_t(list.size()));
    };
    // new keys
    startOnEmptyFolder(false, [] {});
    ASSERT_TRUE(importKeys()) << errorLog();
    expectKeys("created");
    // matched keys updated; what the file does not carry stays
    int64_t door = 0, person = 0;
    startOnEmptyFolder(false, [&] {
      door = named(3, "Tür 1");
      person = named(5, "Anna");
    });
    ASSERT_TRUE(importKeys()) << errorLog();
    const int64_t first = withName(4, list[0].values[0]).at(0);
    change([&] {
      for (const Key &k : list) {
        const int64_t id = withName(4, k.values[0]).at(0);
        for (size_t c = 3; c < columns; ++c)
          if (!k.values[c].empty() && std::string(keys[c]) != "extID") DB->setValue(id, keys[c], "99");
      }
      DB->link(first, door, 4, 3);
      DB->setValue(first, "pic", "foto.jpg");
    });
    TTransferOrder issue;
    issue.action = 2;
    issue.keyId = first;
    issue.source = {owStandardStorage, 0};
    issue.destination = {owAPerson, person};
    issue.issueDate = packDate(2026, 3, 1);
    issue.quantity = 1;
    issue.sign = -1;
    ASSERT_TRUE(issue.execute());
    ASSERT_TRUE(importKeys()) << errorLog();
    expectKeys("updated");
    EXPECT_TRUE(DB->isLinked(first, 3, door));
    EXPECT_EQ(value(first, "pic"), "foto.jpg");
    EXPECT_EQ(countCopiesOut(first), 1);
  }
}

}  // namespace

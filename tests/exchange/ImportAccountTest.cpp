// What the table import's check run says it will do, its real run does:
// a row the check names (and the person passes with OK) is skipped, every
// other row is written, and each run ends with its account. Persons, keys
// and handovers from files in the test's folder, through the window's code.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/TableUnit.h"
#include "data/HolderUnit.h"
#include "data/KeysystemUnit.h"
#include "exchange/ExcelUnit.h"
#include "exchange/ImportUnit.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

class ImportAccountTest : public ImportTest {
 protected:
  // The rows an account skipped, with the first line of each reason.
  static std::map<int32_t, std::string> skippedRows(const TTableImport::TAccount &account) {
    std::map<int32_t, std::string> rows;
    for (const auto &skip : account.skipped) rows[skip.row] = skip.reason.substr(0, skip.reason.find('\r'));
    return rows;
  }
  // A check run whose questions are all answered OK, then the real run:
  // the real run skips exactly the rows the check named, for the same
  // reasons, and writes the rows the check said it would.
  void checkThenImport(TTableImport &imp) {
    hooks.entries.clear();
    hooks.answers.assign(1000, mrOk);
    ASSERT_TRUE(imp.importTable(true, false)) << allShown();
    const TTableImport::TAccount checked = imp.account;
    EXPECT_EQ(hooks.texts("question").size(), checked.skipped.size());
    ASSERT_TRUE(imp.importEnabled);
    hooks.entries.clear();
    hooks.answers.clear();
    ASSERT_TRUE(imp.importTable(false, false)) << allShown();
    EXPECT_TRUE(hooks.texts("question").empty()) << "the real run asks nothing: " << allShown();
    EXPECT_EQ(skippedRows(imp.account), skippedRows(checked));
    EXPECT_EQ(imp.account.rowsRead, checked.rowsRead);
    EXPECT_EQ(imp.account.rowsWritten, checked.rowsWritten);
  }
  std::string allShown() {
    std::string all;
    for (const auto &e : hooks.entries)
      if (e.what != "progress") all += e.what + ": " + e.text + "\n";
    return all;
  }
  // The message that ends the run (its account).
  std::string lastMessage() {
    const auto messages = hooks.texts("message");
    return messages.empty() ? std::string() : messages.back();
  }

  // 199 persons below a heading line: row 12 without a name, rows 150 and
  // 151 two different persons both called "Müller, Hans".
  std::string personsCsv(const std::string &phoneOfRow100 = "0711-100") {
    std::string csv = "Name;Abteilung;Nr.;Telefon;E-Mail\r\n";
    for (int row = 2; row <= 200; ++row) {
      const std::string n = std::to_string(row);
      if (row == 12) csv += ";Einkauf;12;0711-12;leer@firma.de\r\n";
      else if (row == 150) csv += "Müller, Hans;Einkauf;150;0711-150;h.mueller@firma.de\r\n";
      else if (row == 151) csv += "Müller, Hans;Vertrieb;151;0711-151;hans.mueller@firma.de\r\n";
      else
        csv += "Person " + n + ", Vorname;Lager;" + n + ";" + (row == 100 ? phoneOfRow100 : "0711-" + n) + ";p" + n +
               "@firma.de\r\n";
    }
    return csv;
  }
};

// A persons file with a nameless row and a second "Müller, Hans": the check
// names both and counts what it will write; the real run skips exactly
// those two, writes every other row (also all after them) and says so. A
// second run of the same file makes and changes nothing; a changed phone
// number changes one person.
TEST_F(ImportAccountTest, ARealRunSkipsWhatTheCheckNamedAndWritesEveryOtherRow) {
  TTableImport imp;
  setUpImport(imp, 5, "166;169;170;171;172;", writeText("personen.csv", personsCsv()), true);
  checkThenImport(imp);
  const auto questions = hooks.texts("question");
  EXPECT_EQ(skippedRows(imp.account),
            (std::map<int32_t, std::string>{
                {12, "Die Zeile nennt keinen Namen; sie wird nicht importiert."},
                {151, "Diese Zeile und Zeile 150 nennen denselben Datensatz (Name \"Müller, Hans\"), geben ihm aber "
                      "andere Werte:"}}));
  EXPECT_EQ(imp.account.rowsRead, 199);
  EXPECT_EQ(imp.account.rowsWritten, 197);
  EXPECT_EQ(imp.account.recordsMade, 197);
  EXPECT_EQ(imp.account.recordsChanged, 0);
  EXPECT_EQ(activeCount(5), 197);
  ASSERT_EQ(withName(5, "Müller, Hans").size(), 1u);
  EXPECT_EQ(value(withName(5, "Müller, Hans")[0], "Abt"), "Einkauf") << "row 150's person, as the check said";
  EXPECT_EQ(withName(5, "Person 200, Vorname").size(), 1u) << "the rows after the skipped ones are written";
  EXPECT_EQ(lastMessage(),
            "Der Import ist beendet.\rGelesene Zeilen: 199\rImportierte Zeilen: 197\rÜbersprungene Zeilen: 2\r"
            "Zeile 12: Die Zeile nennt keinen Namen; sie wird nicht importiert.\r"
            "Zeile 151: Diese Zeile und Zeile 150 nennen denselben Datensatz (Name \"Müller, Hans\"), geben ihm "
            "aber andere Werte\r"
            "Neu angelegte Datensätze: 197\rGeänderte Datensätze: 0");
  // The rows the run skipped are not shown as taken.
  EXPECT_EQ(imp.grid.tag(0, 12), nullptr);
  EXPECT_EQ(imp.grid.tag(0, 151), nullptr);
  EXPECT_EQ(imp.grid.tag(0, 152), takenCellMark);

  // The same file again.
  TTableImport again;
  setUpImport(again, 5, "166;169;170;171;172;", writeText("personen.csv", personsCsv()), true);
  checkThenImport(again);
  EXPECT_EQ(again.account.recordsMade, 0);
  EXPECT_EQ(again.account.recordsChanged, 0);
  EXPECT_EQ(again.account.rowsSkipped(), 2);
  EXPECT_EQ(activeCount(5), 197);
  // One phone number changed.
  TTableImport changed;
  setUpImport(changed, 5, "166;169;170;171;172;", writeText("personen.csv", personsCsv("0711-999")), true);
  checkThenImport(changed);
  EXPECT_EQ(changed.account.recordsMade, 0);
  EXPECT_EQ(changed.account.recordsChanged, 1);
  EXPECT_EQ(value(withName(5, "Person 100, Vorname").at(0), "Tel"), "0711-999");
}

// Keys with "zwei" and "-3" as their total: the check names both rows, the
// real run writes the other keys and skips those two.
TEST_F(ImportAccountTest, KeysWithCountsThatAreNoNumbersAreSkippedAndTheRestWritten) {
  std::string csv = "Name;Gesamtanzahl\r\n";
  for (int row = 2; row <= 21; ++row)
    csv += "S-" + std::to_string(row) + ";" + (row == 5 ? "zwei" : row == 17 ? "-3" : std::to_string(row)) + "\r\n";
  TTableImport imp;
  setUpImport(imp, 4, "147;152;", writeText("schluessel.csv", csv), true);
  checkThenImport(imp);
  const auto skipped = skippedRows(imp.account);
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_EQ(skipped.at(5), "Gesamtanzahl \"zwei\" ist keine Zahl.");
  EXPECT_NE(skipped.at(17).find("Gesamtanzahl \"-3\""), std::string::npos);
  EXPECT_EQ(activeCount(4), 18);
  EXPECT_TRUE(withName(4, "S-5").empty());
  EXPECT_TRUE(withName(4, "S-17").empty());
  EXPECT_EQ(value(withName(4, "S-21").at(0), "total"), "21");
  EXPECT_EQ(imp.account.recordsMade, 18);
}

// Persons from a workbook with "Personal-Nr." as their external id: the
// nameless row with an id no record has, and two different persons given
// the same id, are named by the check and skipped by the run; two
// different persons of the same name with their own ids are two persons.
// The box of the shared id names both records and the id they share.
TEST_F(ImportAccountTest, AWorkbookWithExternalIdsIsCheckedByTheRulesOfItsRun) {
  TTable table;
  const std::vector<std::string> heading = {"Personal-Nr.", "Name", "Abteilung", "Telefon", "E-Mail", "Raum"};
  for (size_t c = 0; c < heading.size(); ++c) table.setCellTextAt(int32_t(c), 0, heading[c]);
  for (int row = 2; row <= 160; ++row) {
    std::vector<std::string> cells = {"P" + std::string(row < 11 ? "000" : row < 101 ? "00" : "0") +
                                          std::to_string(row - 1),
                                      "Person " + std::to_string(row), "Lager", "0711-" + std::to_string(row),
                                      "p" + std::to_string(row) + "@firma.de", "R" + std::to_string(row)};
    if (row == 12) cells[1].clear();
    if (row == 20) cells = {"P0019", "Weiß, Anna", "Einkauf", "0711-20", "a.weiss@firma.de", "R20"};
    if (row == 21) cells = {"P0019", "Hoffmann, Günther", "Vertrieb", "0711-21", "g.hoffmann@firma.de", "R21"};
    if (row == 150) cells[1] = "Müller, Hans";
    if (row == 151) cells[1] = "Müller, Hans";
    for (size_t c = 0; c < cells.size(); ++c) table.setCellTextAt(int32_t(c), row - 1, cells[c]);
  }
  const std::string file = (tempDir / "personen.xlsx").string();
  ASSERT_TRUE(exportTableToSpreadsheet(&table, 0, 0, file, sfByExtension));
  TTableImport imp;
  setUpImport(imp, 5, "177;166;169;171;172;174;", file, true);
  checkThenImport(imp);
  EXPECT_EQ(skippedRows(imp.account),
            (std::map<int32_t, std::string>{
                {12, "Die Zeile nennt keinen Namen, und kein Datensatz hat die ID \"P0011\"; sie wird nicht importiert."},
                {21, "Diese Zeile und Zeile 20 nennen denselben Datensatz (extID \"P0019\"), geben ihm aber andere "
                     "Werte:"}}));
  // What the question said about the shared id.
  hooks.entries.clear();
  hooks.answers = {mrOk, mrCancel};
  TTableImport asked;
  setUpImport(asked, 5, "177;166;169;171;172;174;", file, true);
  EXPECT_FALSE(asked.importTable(true, false));
  ASSERT_EQ(hooks.texts("question").size(), 2u);
  EXPECT_EQ(hooks.texts("question")[1],
            "Fehler in Zeile 21\rDiese Zeile und Zeile 20 nennen denselben Datensatz (extID \"P0019\"), geben ihm "
            "aber andere Werte:\r"
            "Name: \"Weiß, Anna\" / \"Hoffmann, Günther\"\r"
            "Abteilung: \"Einkauf\" / \"Vertrieb\"\r"
            "Telefon: \"0711-20\" / \"0711-21\"\r"
            "E-Mail: \"a.weiss@firma.de\" / \"g.hoffmann@firma.de\"\r"
            "Raum: \"R20\" / \"R21\"");
  // What the real run wrote.
  EXPECT_EQ(withName(5, "Müller, Hans").size(), 2u);
  ASSERT_EQ(withName(5, "Weiß, Anna").size(), 1u);
  EXPECT_EQ(value(withName(5, "Weiß, Anna")[0], "extID"), "P0019");
  EXPECT_TRUE(withName(5, "Hoffmann, Günther").empty());
  EXPECT_EQ(activeCount(5), 157);
}

// A check that finds nothing to say still ends with its count, and a row
// that a later row of the file finds by an id only (no name) is checked as
// the real run finds it: the record an earlier row makes.
TEST_F(ImportAccountTest, TheCheckCountsAndFindsWhatEarlierRowsMake) {
  TTableImport imp;
  setUpImport(imp, 5, "177;166;169;",
              writeText("ids.csv", "E1;Anna;Einkauf\r\nE2;Bert;Lager\r\nE1;;Einkauf\r\n;;\r\nE3;Carl;\r\n"));
  checkThenImport(imp);
  EXPECT_TRUE(imp.account.skipped.empty()) << allShown();
  EXPECT_EQ(imp.account.rowsRead, 4) << "the blank row is no row";
  EXPECT_EQ(imp.account.rowsWritten, 4);
  EXPECT_EQ(activeCount(5), 3);
  hooks.entries.clear();
  ASSERT_TRUE(imp.importTable(true, false));
  EXPECT_EQ(lastMessage(), "Geprüfte Zeilen: 4\rZeilen, die importiert werden: 4\rZeilen, die übersprungen werden: 0");
}

// Rows that name a building or locking system the options do not let the
// run make are skipped with the reason, and the row's records are made
// only for a row that passes: a skipped row leaves no building behind.
TEST_F(ImportAccountTest, ASkippedRowLeavesNothingBehind) {
  make(5, "Alt, Anna", {{"Abt", "A"}});
  TTableImport imp;
  imp.options.removeUnlistedPersons = true;
  setUpImport(imp, 5, "166;179;169;",
              writeText("b.csv", "\"Neu, Nina\";Haus Neu;B\r\n;Haus Leer;C\r\n\"Alt, Anna\";Haus Neu;X\r\n"
                                 "\"Alt, Anna\";;Y\r\n"));
  checkThenImport(imp);
  EXPECT_EQ(skippedRows(imp.account).size(), 2u);
  EXPECT_EQ(withName(2, "Haus Neu").size(), 1u);
  EXPECT_TRUE(withName(2, "Haus Leer").empty()) << "the nameless row made no building";
  EXPECT_EQ(value(withName(5, "Alt, Anna").at(0), "Abt"), "X");
  EXPECT_TRUE(DB->isActive(withName(5, "Alt, Anna").at(0))) << "a person named by a skipped row is listed";
  EXPECT_EQ(imp.account.recordsMade, 2) << "Nina and her building";
  EXPECT_EQ(imp.account.recordsChanged, 1);
}

// Handovers of keys and persons that exist, with the window's "laut
// Tabelle" and no locking-system column: each row is found, refused or
// passed by the same rules in both runs.
TEST_F(ImportAccountTest, HandoverRowsFindTheirKeysAndNameWhatTheyRefuse) {
  const std::string saved1 = keysystemNames[1], saved2 = keysystemNames[2];
  keysystemNames[1] = "Anlage1";
  keysystemNames[2] = "Anlage2";
  int64_t k1 = 0, k3 = 0;
  change([&] {
    k1 = named(4, "K1");
    DB->setValue(k1, "ks", "1");
    DB->setValue(k1, "cnt", "5");
    DB->setValue(k1, "total", "5");
    for (const char *ks : {"1", "2"}) {
      const int64_t k2 = named(4, "K2");
      DB->setValue(k2, "ks", ks);
      DB->setValue(k2, "cnt", "5");
      DB->setValue(k2, "total", "5");
    }
    k3 = named(4, "K3");
    DB->setValue(k3, "cnt", "2");
    DB->setValue(k3, "total", "2");
    named(5, "Anna");
  });
  struct Row {
    const char *cells;   // key;person;issue date
    const char *reason;  // '' imported
  };
  const Row rows[] = {
      {"K1;Anna;01.03.2026", ""},
      {"K2;Anna;01.03.2026",
       "Den Schlüssel \"K2\" gibt es in mehreren Schließanlagen (Anlage1, Anlage2)."},
      {"K1;Neu, Nora;02.03.2026", ""},
      {"K1;Anna;", "In der Zeile ist kein Datum angegeben."},
      {"K3;Anna;03.03.2026", ""},
      {"K1;;04.03.2026", "In der Zeile ist keine Person angegeben."},
      {"K3;Anna;05.03.2026", ""},
      {"K3;Anna;06.03.2026", "Der Bestand des Schlüssels K3 würde kleiner Null: die Übergabe wird nicht ausgeführt."},
  };
  std::string csv;
  std::map<int32_t, std::string> refused;
  int32_t row = 0;
  for (const Row &r : rows) {
    csv += std::string(r.cells) + "\r\n";
    ++row;
    if (*r.reason) refused[row] = r.reason;
  }
  TTableImport imp;
  setUpImport(imp, kContentHandover, "191;195;181;", writeText("ausgabe.csv", csv));
  ASSERT_EQ(imp.selectedKeysystem(), 0);
  // The check says which person it makes, and for which row.
  hooks.answers.assign(10, mrOk);
  ASSERT_TRUE(imp.importTable(true, false));
  EXPECT_NE(lastMessage().find("Zeilen, die importiert werden: 4\rZeilen, die übersprungen werden: 4\r"),
            std::string::npos)
      << lastMessage();
  EXPECT_NE(lastMessage().find("\r\rDer Import legt diese Datensätze neu an:\rZeile 3: " + className(5, false).text +
                               ": Neu, Nora"),
            std::string::npos)
      << lastMessage();
  EXPECT_EQ(lastMessage().find(className(4, false).text + ":"), std::string::npos) << "no key is made";
  checkThenImport(imp);
  EXPECT_EQ(skippedRows(imp.account), refused);
  // What the real run booked.
  EXPECT_EQ(value(k1, "cnt"), "3");
  EXPECT_EQ(value(k3, "cnt"), "0");
  EXPECT_EQ(withName(4, "K1").size(), 1u);
  EXPECT_EQ(withName(4, "K3").size(), 1u);
  ASSERT_EQ(withName(5, "Neu, Nora").size(), 1u);
  EXPECT_EQ(imp.account.handoversBooked, 4);
  EXPECT_EQ(imp.account.recordsMade, 1);
  std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(k1, withName(5, "Neu, Nora")[0], true));
  EXPECT_EQ(held->count(), 1);
  // With "Anlage1" chosen, the second row takes that system's key.
  TTableImport chosen;
  setUpImport(chosen, kContentHandover, "191;195;181;", writeText("zwei.csv", "K2;Anna;07.03.2026\r\n"));
  for (size_t i = 0; i < chosen.keysystems.size(); ++i)
    if (chosen.keysystems[i].id == 1) chosen.chooseKeysystemIndex(int32_t(i));
  checkThenImport(chosen);
  EXPECT_TRUE(chosen.account.skipped.empty()) << allShown();
  EXPECT_EQ(chosen.account.handoversBooked, 1);
  keysystemNames[1] = saved1;
  keysystemNames[2] = saved2;
}

}  // namespace

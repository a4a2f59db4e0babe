// Handovers from a table: the orders a row makes, carried out as the
// handover page carries them out, with its rights.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/HolderUnit.h"
#include "exchange/ImportHandoverUnit.h"
#include "exchange/ImportUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/TransferUnit.h"
#include "tests/exchange/ImportTestSupport.h"

namespace {

// The tests here share one small store: five pieces of key K, the whole stock hanging in Schrank
// A, a person and a key bunch. Tests that need another store start an empty folder and set key and
// person anew, because the ids made in SetUp belong to the store they leave behind.
class ImportHandoverTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // The stock is written three times with the same figure: on the key as cnt and total and on
    // the link to the cabinet as ct. The later expectations count from these five pieces.
    change([&] {
      key = named(4, "K");
      DB->setValue(key, "cnt", "5");
      DB->setValue(key, "total", "5");
      cabinet = named(8, "Schrank A");
      DB->link(key, cabinet, 4, 8);
      DB->setLinkValue(key, cabinet, "ct", "5");
      person = named(5, "Anna");
      bunch = named(14, "Bund");
    });
  }
  // A slot is found by its record class, so each index also gets its own number as recordClass. An
  // id of 0 stands for a record the row does not name. No cabinet is passed in here, so an order's
  // cabinet has to come from the key's own link.
  TImportSlots slots(int64_t k, int64_t p, int64_t b) {
    TImportSlots s;
    for (int c = 0; c < 256; ++c) s[size_t(c)].recordClass = uint8_t(c);
    s[4].record = k;
    s[5].record = p;
    s[14].record = b;
    return s;
  }
  // The lines have the form name=value, which lets a test hand a row's values to
  // buildHandoverOrders without a file or chosen columns.
  static std::unique_ptr<TQStringList> values(std::initializer_list<const char *> lines) {
    auto list = std::make_unique<TQStringList>();
    for (const char *line : lines) list->Add(line);
    return list;
  }
  // "action@date" of each order.
  std::string describe(const TTransferOrderList &orders) {
    std::string out;
    // The orders are joined in list order, so one string comparison checks their number, sequence,
    // actions and dates together: an issue and its return give "2@2021-01-01 3@2021-01-10".
    for (int32_t i = 0; i < orders.count(); ++i) {
      const TTransferOrder *o = orders.order(i);
      out += (i ? " " : "") + std::to_string(o->action) + "@" + o->dateTimeText;
    }
    return out;
  }
  std::vector<std::vector<std::pair<std::string, std::string>>> journalOfKey() {
    // The flush has to come before the read, so that entries still waiting to be written are among
    // the lines found.
    actionJournal().files()->flushAll(true, false);
    TStringList lines;
    readActionJournalAllYears(4, key, &lines);
    std::vector<std::vector<std::pair<std::string, std::string>>> out;
    for (int32_t i = 0; i < lines.Count(); ++i) {
      out.emplace_back();
      splitJournalLine(lines.Strings(i), out.back());
    }
    return out;
  }
  static std::string item(const std::vector<std::pair<std::string, std::string>> &items, const char *name) {
    for (const auto &i : items)
      if (i.first == name) return i.second;
    return "<none>";
  }
  int64_t key = 0, cabinet = 0, person = 0, bunch = 0;
};

// Each case gives either the orders made or the error that refuses the row. When the return date
// lies before the issue date the two are exchanged: 10.01. and 01.01. become an issue on the 1st
// and a return on the 10th. A defect with only a return date makes two orders of that day, first
// the return (3) and then the defect (4).
TEST_F(ImportHandoverTest, RowsMakeOrdersByTheDateRules) {
  struct Case {
    const char *name;
    std::vector<const char *> values;
    bool fictitious;
    bool returnColumn;
    const char *orders;  // or the error
  } cases[] = {
      {"return only", {"backdate=05.02.2021", "transtype=Rückgabe"}, false, false, "3@2021-02-05"},
      {"dates swapped", {"transdate=10.01.2021", "backdate=01.01.2021"}, false, false, "2@2021-01-01 3@2021-01-10"},
      {"defect after return words", {"backdate=05.02.2021", "transtype=defekt zurück"}, false, false,
       "3@2021-02-05 4@2021-02-05"},
      {"no pieces", {"transcnt=0", "transdate=01.01.2021"}, false, false, "Der Zahlenwert muss 1 oder höher sein."},
      {"fictitious issue", {"rem=ohne Datum"}, true, false, "2@2020-01-01"},
      {"fictitious with return", {"backdate=05.02.2021"}, true, false, "Kein oder fehlerhaftes Datum. ()"},
      {"year 1905", {"transdate=01.01.1905"}, false, false, "2@2005-01-01"},
      {"date inside a text", {"transdate=geliefert am 12.03.2021 (Lager)"}, false, false, "2@2021-03-12"},
      {"lost", {"transtype=verloren", "transdate=02.02.2021"}, false, false, "5@2021-02-02"},
      {"flag 8 makes a loss", {"transdate=01.01.2021", "backdate=02.01.2021", "BigKeyFlag=8"}, false, false,
       "2@2021-01-01 5@2021-01-02"},
      {"unknown kind", {"transtype=Quatsch", "transdate=01.01.2021"}, false, false, "unknown Transfer Type"},
      {"bad return date", {"backdate=abc"}, false, false, "Kein oder fehlerhaftes Datum. (abc)"},
      {"return column chosen but empty", {"transtype=Rückgabe", "transdate=01.01.2021"}, false, true,
       "Kein oder fehlerhaftes Datum."},
      {"no date", {"rem=x"}, false, false, "In der Zeile ist kein Datum angegeben."},
  };
  for (const auto &c : cases) {
    TQStringList list;
    for (const char *v : c.values) list.Add(v);
    // A new run object for each case keeps the two options of one case from reaching the next.
    THandoverImportRun run;
    run.fictitiousDate = c.fictitious;
    run.returnDateColumnChosen = c.returnColumn;
    std::string error;
    auto orders = buildHandoverOrders(error, list, slots(key, person, 0), run);
    // A refused row yields no order list, and then the error text is compared in its place; one
    // expected column therefore serves both outcomes.
    EXPECT_EQ(orders ? describe(*orders) : error, c.orders) << c.name;
  }
}

// The sides and signs of each order, against those the handover page gives
// the same action: storage (kind 2 or 3 with the cabinet) to person, person
// to storage, person to the lost pile, storage to the defect pile.
TEST_F(ImportHandoverTest, SidesAndSignsAreTheHandoverPages) {
  // One line for each action: where the piece comes from, where it goes and the sign the order
  // must carry. Only the return has +1, as it alone brings a piece back to storage.
  struct Side {
    int32_t action;
    OwnerType source;
    OwnerType destination;
    int32_t sign;
  } page[] = {
      {2, owAStorage, owAPerson, -1},
      {3, owAPerson, owAStorage, 1},
      {5, owAPerson, owLost, -1},
      {4, owAStorage, owDamaged, -1},
  };
  THandoverImportRun run;
  std::string error;
  auto orders = buildHandoverOrders(error, *values({"transdate=01.01.2021", "backdate=02.01.2021", "transtype=defekt"}),
                                    slots(key, person, 0), run);
  ASSERT_TRUE(orders) << error;
  auto lost = buildHandoverOrders(error, *values({"transdate=01.01.2021", "backdate=02.01.2021", "transtype=verloren"}),
                                  slots(key, person, 0), run);
  ASSERT_TRUE(lost) << error;
  std::vector<const TTransferOrder *> all;
  for (int32_t i = 0; i < orders->count(); ++i) all.push_back(orders->order(i));
  // Only the second order of the lost row is added, because its first is the issue, which the
  // other row has already supplied.
  all.push_back(lost->order(1));
  for (const TTransferOrder *o : all) {
    // An action that the table lacks would match no line and pass without a single comparison;
    // seen turns that into a failure.
    bool seen = false;
    for (const auto &s : page) {
      if (s.action != o->action) continue;
      seen = true;
      EXPECT_EQ(o->source.kind, s.source) << o->action;
      EXPECT_EQ(o->destination.kind, s.destination) << o->action;
      EXPECT_EQ(o->sign, s.sign) << o->action;
      if (s.source == owAStorage) {
        EXPECT_EQ(o->source.id, cabinet);
      }
      if (s.destination == owAStorage) {
        EXPECT_EQ(o->destination.id, cabinet);
      }
      // The cabinet is expected on every order, also on a loss, where neither side is storage and
      // the two checks above do not apply.
      EXPECT_EQ(o->cabinetId, cabinet);
    }
    EXPECT_TRUE(seen) << o->action;
  }
  EXPECT_EQ(lost->order(1)->destination.id, person) << "the lost pile carries the person";
  // A key bunch to a person, and a key to a key bunch.
  auto toPerson = buildHandoverOrders(error, *values({"transdate=01.01.2021"}), slots(0, person, bunch), run);
  // The part a bunch plays depends on the other slots. Without a key it is itself the thing handed
  // over and its id stands in keyId; with a key and no person it becomes the receiver.
  ASSERT_TRUE(toPerson);
  EXPECT_EQ(toPerson->order(0)->keyId, bunch);
  auto toBunch = buildHandoverOrders(error, *values({"transdate=01.01.2021"}), slots(key, 0, bunch), run);
  ASSERT_TRUE(toBunch);
  EXPECT_EQ(toBunch->order(0)->destination.kind, owBunch);
  EXPECT_EQ(toBunch->order(0)->destination.id, bunch);
}

TEST_F(ImportHandoverTest, ImportedHandoversAreBookedAndJournalled) {
  TTableImport imp;
  // The codes name the cells from left to right: key, person, number of pieces, issue date, return
  // date, deadline and remark. The second row has both dates and so makes an issue and a return.
  setUpImport(imp, kContentHandover, "191;195;196;181;182;183;187;",
              writeText("h.csv", "K;Anna;2;15.03.2026;;30.06.2026;mit Bund\r\nK;Anna;1;01.03.2026;10.03.2026;;\r\n"));
  // The first call is the check and the second the real run, on the same object. The stock and
  // journal counts below hold only if the check books nothing.
  ASSERT_TRUE(imp.importTable(true, false)) << hooks.texts().size();
  ASSERT_TRUE(imp.importTable(false, false));
  std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(key, 0, true));
  // Anna's single piece from the second row went out and came back, so only the holding of two
  // from the first row remains.
  ASSERT_EQ(held->count(), 1);
  EXPECT_EQ(held->entry(0)->holderId, person);
  EXPECT_EQ(held->entry(0)->quantity, "2");
  EXPECT_EQ(held->entry(0)->date, "2026-03-15");
  EXPECT_EQ(held->entry(0)->deadline, "2026-06-30");
  // The stock goes from 5 to 3 with the first row, to 2 with the second row's issue and back to 3
  // with its return.
  EXPECT_EQ(value(key, "cnt"), "3");
  const auto lines = journalOfKey();
  // Two rows give three entries, one for each order. They stand in the order of the file and not
  // of the dates: the issue of 15 March comes before that of 1 March.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(item(lines[0], "a"), "Trans2");
  EXPECT_EQ(item(lines[0], "cnt"), "2");
  EXPECT_EQ(item(lines[0], "r"), "mit Bund");
  EXPECT_EQ(item(lines[1], "a"), "Trans2");
  EXPECT_EQ(item(lines[2], "a"), "Trans3");
  // For a return the person is the source, so the entry must name Anna's id in src.
  EXPECT_NE(item(lines[2], "src").find("i=" + std::to_string(person)), std::string::npos);
}

TEST_F(ImportHandoverTest, OrdersWithoutTheirRightAreRefusedAndReported) {
  // In each case one right is lowered while the others stay granted, so the reason can only come
  // from that right. rightOwnCabinets still permits issuing, but only from cabinets linked to the
  // user.
  struct Case {
    const char *name;
    const char *row;
    int32_t right;
    int32_t value;
    const char *reason;
  } cases[] = {
      {"issue without right 5", "K;Anna;01.03.2026;;Ausgabe;Schrank A", rightIssueKeys, rightNo,
       "keine Berechtigung für diese Übergabe"},
      {"loss without right 7", "K;Anna;01.03.2026;02.03.2026;verloren;Schrank A", rightLossAndFind, rightNo,
       "keine Berechtigung für diese Übergabe"},
      {"cabinet not the user's", "K;Anna;01.03.2026;;Ausgabe;Schrank A", rightIssueKeys, rightOwnCabinets,
       "Berechtigung für den Schlüsselschrank Schrank A"},
  };
  // The key also hangs in the user's own cabinet, so only the order's
  // cabinet decides in the last case.
  change([&] {
    const int64_t own = named(8, "Schrank B");
    DB->link(key, own, 4, 8);
    DB->link(clerk, own, 1, 8);
  });
  // The bytes are taken after the second cabinet is saved. They serve as the baseline for every
  // refusal below, since none of those runs may change the file.
  const std::string before = readFileBytes(dataFile());
  // The check names the row with its reason; the real run skips it, with
  // nothing written, and lists it in its account.
  auto expectRefused = [&](const std::string &name, const std::string &fields, const std::string &row,
                           const std::string &reason) {
    SCOPED_TRACE(name);
    hooks.entries.clear();
    // OK lets the check go on past the bad row, so it still returns true. One answer is enough
    // because one question is expected.
    hooks.answers = {mrOk};
    TTableImport imp;
    setUpImport(imp, kContentHandover, fields, writeText("r.csv", row + "\r\n"));
    EXPECT_TRUE(imp.importTable(true, false));
    ASSERT_EQ(hooks.texts("question").size(), 1u);
    // A result of 0 from rfind with start 0 means that the text begins with this heading; the
    // reason follows after the carriage return.
    EXPECT_EQ(hooks.texts("question")[0].rfind("Fehler in Zeile 1\r", 0), 0u);
    EXPECT_NE(hooks.texts("question")[0].find(reason), std::string::npos) << hooks.texts("question")[0];
    // Clearing the texts of the check makes sure that the "Zeile 1: " looked for below comes from
    // the real run's account.
    hooks.entries.clear();
    // A skipped row does not make this run fail: it returns true, and the account tells what was
    // left out.
    EXPECT_TRUE(imp.importTable(false, false));
    ASSERT_EQ(imp.account.skipped.size(), 1u);
    EXPECT_NE(imp.account.skipped[0].reason.find(reason), std::string::npos);
    EXPECT_TRUE(hooks.saw("Zeile 1: "));
    EXPECT_EQ(readFileBytes(dataFile()), before);
  };
  for (const auto &c : cases) {
    // The rights are granted again before each case, otherwise the one taken away in the case
    // before would still be missing.
    userAuth->setAll(rightYes);
    userAuth->values[size_t(c.right)] = c.value;
    expectRefused(c.name, "191;195;181;182;184;193;", c.row, c.reason);
  }
  // A return of copies never issued, which the transfer itself would
  // refuse.
  userAuth->setAll(rightYes);
  // With every right granted, only the holdings can refuse this row: Anna has no piece of K to
  // give back.
  expectRefused("return without issue", "191;195;182;184;", "K;Anna;02.03.2026;Rückgabe",
                "Der Schlüssel K ist an Anna nicht oder nicht so oft ausgegeben");
  // The same for a person that an earlier row of the file makes.
  hooks.entries.clear();
  hooks.answers = {mrOk};
  TTableImport later;
  // Nora's holding goes from 1 with the first row to 0 with the second, so the third has nothing
  // to return. She is not in the store during the check, which must therefore keep count for a
  // person who does not exist yet.
  setUpImport(later, kContentHandover, "191;195;181;182;",
              writeText("l.csv", "K;\"Neu, Nora\";01.03.2026;\r\nK;\"Neu, Nora\";;02.03.2026\r\n"
                                 "K;\"Neu, Nora\";;03.03.2026\r\n"));
  EXPECT_TRUE(later.importTable(true, false));
  // Comparing the whole list also proves that the first two rows raised no question.
  EXPECT_EQ(hooks.texts("question"),
            std::vector<std::string>{"Fehler in Zeile 3\rDer Schlüssel K ist an Neu, Nora nicht oder nicht so oft "
                                     "ausgegeben: die Übergabe wird nicht ausgeführt."});
}

// A person holding two engraved copies of a key: a row that brings back or
// reports lost one of them takes back that copy's holding, whichever holding
// came last.
TEST_F(ImportHandoverTest, AReturnOrLossOfAnEngravedCopyTakesBackThatCopy) {
  // The two issues leave 3 of the 5 pieces in stock. A return makes it 4, a loss leaves it at 3,
  // and a third copy issued and returned in one row goes to 2 and back to 3.
  struct Case {
    const char *what;
    const char *row;
    std::vector<std::string> stillHeld;
    const char *stock;
  } cases[] = {
      {"return of the first", "K;Anna;;10.03.2026;Rückgabe;017", {"018"}, "4"},
      {"return of the last", "K;Anna;;10.03.2026;Rückgabe;018", {"017"}, "4"},
      {"loss of the first", "K;Anna;;10.03.2026;verloren;017", {"018"}, "3"},
      {"issue and return of a third", "K;Anna;08.03.2026;10.03.2026;;019", {"017", "018"}, "3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new store with five pieces, as the case before has changed the stock
    // and the holdings. The key hangs in no cabinet here.
    startOnEmptyFolder(false, [&] {
      key = named(4, "K");
      DB->setValue(key, "cnt", "5");
      DB->setValue(key, "total", "5");
      person = named(5, "Anna");
    });
    // The last column is the copy's engraving, kept as text, so the leading zero of "017" must
    // survive the import.
    const std::string fields = "191;195;181;182;184;188;";
    TTableImport issue;
    setUpImport(issue, kContentHandover, fields,
                writeText("i.csv", "K;Anna;01.03.2026;;;017\r\nK;Anna;05.03.2026;;;018\r\n"));
    ASSERT_TRUE(issue.importTable(false, false));
    // A second import object takes the copy back, so it has to find the holding in the store and
    // cannot lean on what the first import remembered.
    TTableImport back;
    setUpImport(back, kContentHandover, fields, writeText("b.csv", std::string(c.row) + "\r\n"));
    ASSERT_TRUE(back.importTable(false, false));
    std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(key, person, true));
    std::vector<std::string> copies;
    // Only holdings by the person count. A lost piece also carries the person's id, but with
    // another owner kind, and would otherwise look as if still held.
    for (int32_t i = 0; i < held->count(); ++i)
      if (held->entry(i)->ownerType == owAPerson) copies.push_back(held->entry(i)->copyId);
    EXPECT_EQ(copies, c.stillHeld);
    EXPECT_EQ(value(key, "cnt"), c.stock);
  }
}

// "laut Tabelle" without a locking-system column finds a key in the one
// locking system that has it, as choosing that system does. The check names
// the persons it will create, and no run drives a stock below zero.
TEST_F(ImportHandoverTest, AKeyIsFoundInItsLockingSystemAndNoRunDrivesAStockBelowZero) {
  const std::string savedName = keysystemNames[1];
  for (const bool chooseAnlage1 : {false, true}) {
    SCOPED_TRACE(chooseAnlage1 ? "Anlage1 chosen" : "laut Tabelle");
    startOnEmptyFolder(false, [&] {
      key = named(4, "K");
      // The key belongs to locking system 1 and has a single copy, so the second of two issues is
      // already one too many.
      DB->setValue(key, "ks", "1");
      DB->setValue(key, "cnt", "1");
      DB->setValue(key, "total", "1");
      person = named(5, "Anna");
    });
    keysystemNames[1] = "Anlage1";
    // The key is quoted in the first row and bare in the second; both must lead to the same
    // record.
    const std::string rows = writeText("s.csv", "\"K\";\"Unbekannt, Udo\";01.03.2026\r\nK;Anna;02.03.2026\r\n");
    TTableImport imp;
    setUpImport(imp, kContentHandover, "191;195;181;", rows);
    // The choice is made by position in the import's list and not by the system's id, so the
    // position is searched for first.
    if (chooseAnlage1)
      for (size_t i = 0; i < imp.keysystems.size(); ++i)
        if (imp.keysystems[i].id == 1) imp.chooseKeysystemIndex(int32_t(i));
    // 0 means that no system is chosen and the table decides.
    ASSERT_EQ(imp.selectedKeysystem(), chooseAnlage1 ? 1 : 0);
    // The key's one copy goes to the first row; the second would take a
    // copy it does not have.
    hooks.answers = {mrOk};
    // The store still shows one copy during the check, so the check has to carry the stock from
    // row to row: 1, then 0, then refused.
    ASSERT_TRUE(imp.importTable(true, false));
    ASSERT_EQ(hooks.texts("question").size(), 1u);
    EXPECT_EQ(hooks.texts("question")[0], "Fehler in Zeile 2\rDer Bestand des Schlüssels K würde kleiner Null: die "
                                          "Übergabe wird nicht ausgeführt.");
    // The last text of the check lists the records still to be made, here the person of row 1
    // under the caption of class 5.
    EXPECT_NE(hooks.texts().back().find("Der Import legt diese Datensätze neu an:\rZeile 1: " +
                                        className(5, false).text + ": Unbekannt, Udo"),
              std::string::npos)
        << hooks.texts().back();
    hooks.entries.clear();
    EXPECT_TRUE(imp.importTable(false, false));
    EXPECT_EQ(imp.account.rowsSkipped(), 1);
    EXPECT_EQ(withName(4, "K").size(), 1u) << "no second key";
    EXPECT_EQ(value(key, "cnt"), "0");
    std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(key, 0, true));
    ASSERT_EQ(held->count(), 1);
    EXPECT_EQ(held->entry(0)->date, "2026-03-01");
    // The person exists only since the real run, which made the record and booked the issue to it.
    EXPECT_EQ(held->entry(0)->holderId, withName(5, "Unbekannt, Udo").at(0));
  }
  // The system's former name is put back for whatever uses the list afterwards.
  keysystemNames[1] = savedName;
}

// A row with a key and a person but an empty date cell is a row without
// date, and with the fictitious date it is issued on 1 January 2020.
TEST_F(ImportHandoverTest, AnEmptyDateCellStillMakesAHandoverRow) {
  // The empty date lies between the key and the person.
  const std::string rows = writeText("d.csv", "K;;Anna\r\n");
  TTableImport imp;
  setUpImport(imp, kContentHandover, "191;181;195;", rows);
  // No answer is queued here, so the question counts as cancelled and the check returns false.
  EXPECT_FALSE(imp.importTable(true, false)) << "Cancel ends the check";
  EXPECT_EQ(hooks.texts("question"), std::vector<std::string>{"Fehler in Zeile 1\rIn der Zeile ist kein Datum angegeben."});
  // The same import runs again with only this option changed, so the new outcome comes from the
  // option alone.
  imp.options.fictitiousDate = true;
  hooks.entries.clear();
  ASSERT_TRUE(imp.importTable(false, false)) << hooks.texts().size();
  std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(key, 0, true));
  ASSERT_EQ(held->count(), 1);
  EXPECT_EQ(held->entry(0)->date, "2020-01-01");
  EXPECT_EQ(held->entry(0)->holderId, person);
}

// The columns that name the records of a handover are captioned as their
// definitions say.
TEST_F(ImportHandoverTest, HandoverColumnsShowTheirCaptions) {
  TTableImport imp;
  ASSERT_TRUE(imp.prepare(true));
  imp.selectContentType(kContentHandover, "190;191;193;195;");
  std::vector<std::string> captions;
  // The chosen columns keep the order of the codes, so the captions also show which record each
  // code stands for in the field lists of the other tests.
  for (const TImportColumn &c : imp.chosen) captions.push_back(c.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Schlüsselbund", "Schlüssel", "Schlüsselschrank", "Person"}));
}

// The same one-row file is run without a login, without the right to issue and finally with both.
// The order matters: the failed runs must leave no holding and no success entry, so that those
// found at the end belong to the last run.
TEST_F(ImportHandoverTest, AutomaticImportLogsAndNeverAsks) {
  const std::string data = writeText("auto.csv", "K;Anna;01.03.2026\r\n");
  // The profile takes the place of the user's choices: the data file, by bare name, the absence of
  // a header row, the content class and the columns.
  const std::string profile =
      writeText("auto.ipo", "DataFileName=auto.csv\r\nContainsColumnHeader=0\r\nPrimaryContentClass=15\r\nFields=191;195;181;\r\n");
  // Without a login.
  loggedIn = false;
  EXPECT_FALSE(runAutoImport(profile, true));
  EXPECT_NE(errorLog().find("Login missing"), std::string::npos);
  loggedIn = true;
  // Without the right to issue: no box, no question; the row is skipped,
  // the run is no success, the reason in the log.
  userAuth->values[rightIssueKeys] = rightNo;
  // A skipped row makes an automatic run return false, unlike an import by hand, which returns
  // true and shows its account.
  EXPECT_FALSE(runAutoImport(profile, true));
  EXPECT_TRUE(hooks.texts("message").empty());
  EXPECT_TRUE(hooks.texts("question").empty());
  EXPECT_NE(errorLog().find("Import incomplete: 1 rows skipped"), std::string::npos) << errorLog();
  EXPECT_NE(errorLog().find("Zeile 1: Sie haben keine Berechtigung"), std::string::npos) << errorLog();
  EXPECT_TRUE(successLog().empty());
  // A profile whose file cannot be read fails.
  EXPECT_FALSE(runAutoImport(writeText("kaputt.ipo", "DataFileName=fehlt.csv\r\nPrimaryContentClass=15\r\n"
                                                       "Fields=191;195;181;\r\n"),
                             true));
  EXPECT_NE(errorLog().find("Import failed"), std::string::npos);
  // With it, relative to the import folder.
  userAuth->setAll(rightYes);
  // The bare name "auto.ipo" can be found only through this folder setting, which is emptied again
  // right after the run.
  importDefaultFolder = tempDir.string();
  EXPECT_TRUE(runAutoImport("auto.ipo", true)) << errorLog();
  importDefaultFolder.clear();
  EXPECT_NE(successLog().find("Import successful"), std::string::npos);
  std::unique_ptr<TOwnersInfoList> held(getOwnersInfoList(key, 0, true));
  // One holding proves that the earlier refused run booked nothing and that this run booked the
  // row once.
  EXPECT_EQ(held->count(), 1);
  EXPECT_TRUE(tableImport().fileName.empty()) << "the grid is emptied after the run";
}

}  // namespace

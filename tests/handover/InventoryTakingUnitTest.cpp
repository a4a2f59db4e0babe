#include "handover/InventoryTakingUnit.h"

#include <algorithm>
#include <map>

#include "base/ItemListUnit.h"
#include "base/LngUnit.h"
#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "data/KeysystemUnit.h"
#include "data/TimeBackUnit.h"
#include "exchange/ExcelUnit.h"
#include "handover/HandoverShellUnit.h"
#include "handover/IventurFormUnit.h"
#include "platform/Files.h"
#include "tests/handover/HandoverTestSupport.h"
#include "tests/handover/ShippedPhrasesSupport.h"
#include "tests/support/InputLock.h"

namespace {

class InventoryTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    addKeys2And3();
    const int64_t code = keysystemCodeForName("Anlage Nord");
    ASSERT_GT(code, 0);
    change([&] {
      DB->setValue(key, "cnt", "3");     // Haupt: 3 of 10
      DB->setKeysystemCode(key2, code);  // Neben in "Anlage Nord"
    });
    keysystemNameByCode(systemName, code);
    ASSERT_EQ(systemName, "Anlage Nord");
  }
  // The counting list with column D filled by key text.
  std::unique_ptr<TTable> listWithCounts(const std::vector<std::pair<std::string, std::string>> &counts) {
    std::unique_ptr<TTable> table(buildInventoryTable());
    for (int32_t r = 1; r < table->count(); ++r)
      for (const auto &[keyText, count] : counts)
        if (table->row(r)->getCellText(1) == keyText) table->row(r)->setCellText(3, count);
    return table;
  }
  std::string writeList(TTable *table, const std::string &name) {
    const std::string file = tempPath(name).string();
    EXPECT_TRUE(exportTableToSpreadsheet(table, 0, 0, file, sfByExtension));
    return file;
  }
  std::string stock(int64_t id) { return value(id, "cnt") + "/" + value(id, "total"); }
  std::string systemName;
  TShippedPhrases phrases;
};

}  // namespace

TEST_F(InventoryTest, TheListHasOneRowPerActiveKeyWithItsSystemAndCount) {
  change([&] { DB->deactivateRecord(key3); });
  std::unique_ptr<TTable> table(buildInventoryTable());
  ASSERT_EQ(table->count(), 3);
  EXPECT_EQ(table->row(0)->kind, rkHeader);
  EXPECT_EQ(table->row(1)->getCellText(1), "Haupt");
  EXPECT_EQ(table->row(1)->getCellText(0), "");
  EXPECT_EQ(table->row(1)->getCellText(2), "3");
  EXPECT_EQ(table->row(2)->getCellText(0), systemName);
  EXPECT_EQ(table->row(2)->getCellText(1), "Neben");
  // A change not yet written back (the key is still being edited) shows too.
  change([&] {
    DB->setValue(key2, "cnt", "4");
    std::unique_ptr<TTable> during(buildInventoryTable());
    EXPECT_EQ(during->row(2)->getCellText(2), "4");
  });
}

TEST_F(InventoryTest, FilledListsBookTheDifferenceThroughEveryFormat) {
  TCommaLocale comma;
  for (const char *name : {"list.xlsx", "list.csv", "list.ods"}) {
    SCOPED_TRACE(name);
    change([&] {
      DB->setValue(key, "cnt", "3");
      DB->setValue(key, "total", "10");
      DB->setValue(key2, "cnt", "5");
      DB->setValue(key3, "cnt", "5");
      DB->deleteValue(key3, "total");
    });
    auto table = listWithCounts({{"Haupt", "5"}, {"Neben", "5"}, {"Dritter", "2"}});
    const std::string file = writeList(table.get(), name);
    hooks.answers = {mrYes};
    ASSERT_TRUE(importInventoryFile(file)) << ::testing::PrintToString(hooks.texts());
    EXPECT_EQ(stock(key), "5/12");
    EXPECT_EQ(stock(key2), "5/5");  // counted as stored: nothing written
    EXPECT_EQ(stock(key3), "2/");   // without total only the count
  }
  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(item(lines[0], "a"), "Inv");
  EXPECT_EQ(item(lines[0], "stock"), "5 / 12");
  EXPECT_TRUE(journal(4, key2).empty());
}

TEST_F(InventoryTest, ListsSavedWithNumericCountsAreRead) {
  // Spreadsheet programs store typed counts as numbers: read as "5", never
  // "5.0" or "5,0", also under a comma locale.
  TCommaLocale comma;
  for (const char *name : {"handover/inventory-numeric.xlsx", "handover/inventory-numeric.ods"}) {
    SCOPED_TRACE(name);
    change([&] { DB->setValue(key, "cnt", "3"); });
    hooks.answers = {mrYes};
    ASSERT_TRUE(importInventoryFile(fixturePath(name).string())) << ::testing::PrintToString(hooks.texts());
    EXPECT_EQ(stock(key), "5/12");
    change([&] { DB->setValue(key, "total", "10"); });
  }
}

// The list written, read back, filled in as people do (figures equal,
// changed and missing, rows reordered and dropped) and imported, through
// every format, for keys whose names a spreadsheet may mangle: nothing but
// the counted keys' "cnt" and "total" changes, each change with one
// inventory line.
TEST_F(InventoryTest, ARoundTripChangesNothingButTheCountedFigures) {
  const int64_t secret = keysystemCodeForName("Geheim");
  ASSERT_GT(secret, 0);
  change([&] {
    const int64_t cabinetB = named(8, "Schrank B");
    struct Made {
      std::string name;
      const char *cnt, *total;
      int64_t cabinet, system;
    } made[] = {
        {"Schlüssel Ä", "4", "6", cabinetB, 0}, {"a, b", "2", "2", 0, 0},
        {"sagt \"hi\"", "1", "3", 0, keysystemCodeForName("Anlage Nord")},
        {"007", "7", nullptr, 0, 0},           {std::string(300, 'L'), "3", "3", cabinet, 0},
        {"=1+2", "1", "1", 0, 0},              {"x;y", "0", "0", 0, 0},
        {"Haupt", "5", "8", 0, secret},        {"Alt", "9", "9", cabinet, 0},
    };
    for (const Made &m : made) {
      const int64_t id = named(4, m.name);
      if (m.cnt) DB->setValue(id, "cnt", m.cnt);
      if (m.total) DB->setValue(id, "total", m.total);
      if (m.cabinet) {
        DB->link(id, m.cabinet, 4, 8);
        DB->setLinkValue(id, m.cabinet, "ct", m.cnt);
      }
      if (m.system) DB->setKeysystemCode(id, m.system);
      if (m.name == "Alt") DB->deactivateRecord(id);
    }
    DB->setValue(bunch, "cnt", "2");
  });
  // A user who may not see a locking system imports the list too.
  userAuth->restrictedKeysystems = std::make_unique<TItemList>();
  userAuth->restrictedKeysystems->add(secret);

  std::map<int64_t, std::vector<std::string>> inventoryLines;  // the model's journal
  int32_t round = 0;
  for (const char *name : {"round.xlsx", "round.csv", "round.ods"}) {
    SCOPED_TRACE(name);
    ++round;
    TItemList keys;
    DB->getActiveIdsOfClass(4, &keys);
    std::map<int64_t, std::string> lines;
    for (int64_t id = DB->nextRecordId(0); id != 0; id = DB->nextRecordId(id)) DB->getRecordLine(id, lines[id]);

    const std::string file = tempPath(name).string();
    ASSERT_TRUE(writeInventoryFile(file));
    std::unique_ptr<TTable> built(buildInventoryTable());
    ASSERT_EQ(built->count(), keys.count() + 1);
    TTable sheet;
    {
      TReadExcel reader;
      ASSERT_TRUE(reader.readFile(file) && reader.sheetToTable(&sheet)) << reader.lastError;
    }
    ASSERT_EQ(sheet.count(), built->count());
    for (int32_t r = 0; r < built->count(); ++r)
      for (int32_t c = 0; c < 3; ++c) ASSERT_EQ(sheet.row(r)->getCellText(c), built->row(r)->getCellText(c)) << r;

    // Filled in: the same, more, fewer or no figure by row; then the rows
    // reversed and the last key's row dropped.
    std::map<int64_t, std::pair<std::string, std::string>> model;  // key -> cnt, total
    TTable filled;
    filled.addRow()->setCellText(0, sheet.row(0)->getCellText(0));
    for (int32_t r = sheet.count() - 2; r >= 1; --r) {
      const int64_t id = keys.get(r - 1);
      const int64_t stored = std::stoll("0" + sheet.row(r)->getCellText(2));
      int64_t figure = -1;
      switch ((r + round) % 4) {
        case 0: figure = stored; break;
        case 1: figure = stored + 2; break;
        case 2: figure = std::max<int64_t>(0, stored - 1); break;
        default: break;
      }
      TTableRow *row = filled.addRow();
      for (int32_t c = 0; c < 3; ++c) row->setCellText(c, sheet.row(r)->getCellText(c));
      if (figure < 0 || figure == stored) continue;
      row->setCellText(3, std::to_string(figure));
      std::string total = value(id, "total");
      if (!total.empty()) total = std::to_string(std::stoll(total) + figure - stored);
      model[id] = {std::to_string(figure), total};
      inventoryLines[id].push_back(std::to_string(figure) + " / " + total);
    }
    // Rows counted as stored are filled in, but book nothing.
    for (int32_t r = 1; r < filled.count(); ++r)
      if (filled.row(r)->getCellText(3).empty() && r % 2 == 0)
        filled.row(r)->setCellText(3, filled.row(r)->getCellText(2).empty() ? "0" : filled.row(r)->getCellText(2));
    ASSERT_FALSE(model.empty());

    hooks.entries.clear();
    hooks.answers = {mrYes};
    ASSERT_TRUE(importInventoryFile(writeList(&filled, std::string("filled-") + name)))
        << ::testing::PrintToString(hooks.texts());
    for (const auto &[id, line] : lines) {
      std::string now;
      DB->getRecordLine(id, now);
      auto it = model.find(id);
      if (it == model.end()) {
        EXPECT_EQ(now, line) << "record " << id;
        continue;
      }
      EXPECT_EQ(value(id, "cnt") + "/" + value(id, "total"), it->second.first + "/" + it->second.second) << id;
      // The line without its figures is the line before.
      TQStringList before, after;
      recordLineToFields(line, &before);
      recordLineToFields(now, &after);
      auto others = [](TQStringList &fields) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < fields.Count(); ++i)
          if (fields.Strings(i).rfind("cnt=", 0) != 0 && fields.Strings(i).rfind("total=", 0) != 0)
            out.push_back(fields.Strings(i));
        return out;
      };
      EXPECT_EQ(others(after), others(before)) << "record " << id;
    }
    for (int64_t id : keys) {
      std::vector<std::string> stocks;
      for (const auto &items : journal(4, id))
        if (item(items, "a") == "Inv") stocks.push_back(item(items, "stock"));
      EXPECT_EQ(stocks, inventoryLines[id]) << "key " << id;
    }
  }
}

TEST_F(InventoryTest, AnyBadRowStopsTheWholeImportBeforeAnythingIsBooked) {
  change([&] {
    const int64_t twin = named(4, "Dritter");  // a second key of the same name and system
    (void)twin;
  });
  struct Case {
    std::string label;
    std::vector<std::vector<std::string>> rows;  // A, B, C, D after the header
    std::string message;
  } cases[] = {
      {"plus sign", {{"", "Haupt", "3", "+5"}}, "\"+5\""},
      {"leading zero", {{"", "Haupt", "3", "05"}}, "\"05\""},
      {"decimal comma", {{"", "Haupt", "3", "5,0"}}, "\"5,0\""},
      {"negative", {{"", "Haupt", "3", "-1"}}, "\"-1\""},
      {"unknown system", {{"Nirgendwo", "Haupt", "3", "5"}}, "Nirgendwo"},
      {"wrong system", {{systemName, "Haupt", "3", "5"}}, "Haupt"},
      {"unknown key", {{"", "Gibtsnicht", "3", "5"}}, "Gibtsnicht"},
      {"empty key", {{"", "Haupt", "3", "5"}, {"", "", "", "4"}}, "3"},
      {"ambiguous name", {{"", "Dritter", "5", "1"}}, "mehrere"},
      {"one key twice", {{"", "Haupt", "3", "5"}, {"", "haupt", "3", "6"}}, "früheren Zeile"},
      {"only empty rows", {{"", "", "", ""}, {"", "Haupt", "3", ""}}, getPhraseRecByID(264).text},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    hooks.entries.clear();
    TTable table;
    table.addRow()->setCellText(0, "Kopf");
    for (const auto &cells : c.rows) {
      TTableRow *row = table.addRow();
      for (size_t i = 0; i < cells.size(); ++i) row->setCellText(int32_t(i), cells[i]);
    }
    hooks.answers = {mrYes};
    EXPECT_FALSE(importInventoryFile(writeList(&table, "bad.csv")));
    EXPECT_EQ(hooks.texts("question").size(), 0u);
    ASSERT_EQ(hooks.texts().size(), 1u);
    for (const auto &t : hooks.texts()) EXPECT_NE(t.find(c.message), std::string::npos) << t;
    EXPECT_EQ(stock(key), "3/10");
  }
  EXPECT_TRUE(journal(4, key).empty());
}

// The list names a key's locking system by the name the program shows for
// it; the import finds the key by that name. Codes that share a name (a
// building's own system named like a numbered one) or show none (code 1001
// on a key, an unnamed code) are read back as listed.
TEST_F(InventoryTest, KeysAreFoundByTheSystemNameTheListShows) {
  int64_t ownSystem = 0, noName = 0, unnamedCode = 0;
  change([&] {
    const int64_t building = named(2, systemName);  // its own system, named by the building
    ownSystem = named(4, "Eigen");
    DB->setKeysystemCode(ownSystem, 1001 + building);
    noName = named(4, "Ohne");
    DB->setKeysystemCode(noName, 1001);
    unnamedCode = named(4, "Frei");
    DB->setKeysystemCode(unnamedCode, 42);
    for (int64_t k : {ownSystem, noName, unnamedCode}) {
      DB->setValue(k, "cnt", "1");
      DB->setValue(k, "total", "1");
    }
  });
  auto table = listWithCounts({{"Eigen", "2"}, {"Ohne", "3"}, {"Frei", "4"}, {"Neben", "6"}});
  hooks.answers = {mrYes};
  ASSERT_TRUE(importInventoryFile(writeList(table.get(), "list.xlsx"))) << ::testing::PrintToString(hooks.texts());
  EXPECT_EQ(stock(ownSystem), "2/2");
  EXPECT_EQ(stock(noName), "3/3");
  EXPECT_EQ(stock(unnamedCode), "4/4");
  EXPECT_EQ(stock(key2), "6/6");

  // Two keys of one name in two systems of one name make two equal rows:
  // neither may be booked for the other.
  change([&] { DB->setValue(ownSystem, "n", "Neben"); });
  table = listWithCounts({{"Neben", "7"}});
  hooks.entries.clear();
  hooks.answers = {mrYes};
  EXPECT_FALSE(importInventoryFile(writeList(table.get(), "twins.xlsx")));
  ASSERT_EQ(hooks.texts().size(), 1u);
  EXPECT_NE(hooks.texts()[0].find("mehrere"), std::string::npos) << hooks.texts()[0];
  EXPECT_EQ(stock(key2), "6/6");
  EXPECT_EQ(stock(ownSystem), "2/2");
}

TEST_F(InventoryTest, AnotherWorkstationsLockOrAMissingFileBooksNothing) {
  auto table = listWithCounts({{"Haupt", "5"}});
  const std::string file = writeList(table.get(), "list.xlsx");
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(person, false, token, false));
  other->unlockDatabaseFile(token);
  hooks.answers = {mrYes};
  EXPECT_FALSE(importInventoryFile(file));
  EXPECT_EQ(stock(key), "3/10");
  other->saveAndUnlockRecord(person);

  hooks.answers = {mrCancel};
  EXPECT_FALSE(importInventoryFile(file));
  EXPECT_EQ(stock(key), "3/10");

  hooks.entries.clear();
  EXPECT_FALSE(importInventoryFile(tempPath("missing.xlsx").string()));
  ASSERT_EQ(hooks.texts().size(), 1u);
  EXPECT_NE(hooks.texts()[0].find("missing.xlsx"), std::string::npos);
}

// A booking whose save failed waits in memory for a later save. Until then
// the whole database stays locked: another workstation could otherwise
// change a counted key, be told its change was saved, and see that later
// save write the older line over it.
TEST_F(InventoryTest, ABookingWhoseSaveFailedIsNoSuccessAndKeepsTheDatabaseLockedUntilSaved) {
  auto table = listWithCounts({{"Haupt", "5"}});
  const std::string file = writeList(table.get(), "list.xlsx");
  TMiniDB *other = otherWorkstation();
  // The whole database is this workstation's already, so that the import's
  // own lock writes no lock file and the first rename is the store's save.
  std::string blocker;
  DB->itemsLock->lockAll(blocker);
  ASSERT_EQ(blocker, "");
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.steps = fsStepRename;
  fsSetFaultPlan(&plan);
  hooks.answers = {mrYes};
  const bool booked = importInventoryFile(file);
  fsSetFaultPlan(nullptr);
  DB->itemsLock->unlockAll();
  ASSERT_EQ(plan.hits, 1);
  ASSERT_TRUE(DB->hasUnsavedChanges());
  EXPECT_FALSE(booked) << "a booking that did not reach the file was reported as made";

  const bool taken = changeFieldAsInput(*other, key, "r", "from the other workstation");
  EXPECT_FALSE(taken) << "a counted key was free while its count was not saved";
  // A later save writes the count and frees the database.
  DB->flushCacheAndSaveDB();
  EXPECT_FALSE(DB->hasUnsavedChanges());
  EXPECT_EQ(DB->itemsLock->allDepth, 0);
  if (!taken) {
    ASSERT_TRUE(changeFieldAsInput(*other, key, "r", "from the other workstation"));
  }
  DB->reloadDB();
  EXPECT_EQ(stock(key), "5/12");
  EXPECT_EQ(value(key, "r"), "from the other workstation");
}

// A past moment shows the counts booked by then and none booked later: an
// import (one change block for all its keys) and two single counts, around
// the end of a UTC month whose local day has already turned.
TEST_F(InventoryTest, APastMomentShowsTheCountsOfThenAndNoLaterOnes) {
  env.utcOffsetHours = 2;
  env.localNow = encodeDateTime(2026, 6, 30, 20, 0, 0, 0);
  attachTimebackLog(DB, folder + "TimeTravel/");
  DB->saveMonthlySnapshotIfMissing();
  auto stocks = [&] { return stock(key) + " " + stock(key2); };
  std::vector<std::pair<double, std::string>> history{{sysNowUTC(), stocks()}};
  env.localNow = encodeDateTime(2026, 6, 30, 23, 30, 0, 0);
  auto table = listWithCounts({{"Haupt", "5"}, {"Neben", "2"}});
  hooks.answers = {mrYes};
  ASSERT_TRUE(importInventoryFile(writeList(table.get(), "list.xlsx")));
  history.emplace_back(sysNowUTC(), stocks());
  env.localNow = encodeDateTime(2026, 7, 1, 1, 30, 0, 0);  // still June in UTC
  ASSERT_EQ(saveStockCount(key, "1", ""), scSaved);
  history.emplace_back(sysNowUTC(), stocks());
  env.localNow = encodeDateTime(2026, 7, 1, 3, 0, 0, 0);
  ASSERT_EQ(saveStockCount(key2, "9", ""), scSaved);
  history.emplace_back(sysNowUTC(), stocks());
  ASSERT_EQ(history.back().second, "1/12 9/2");

  const double second = 1.0 / 86400.0;
  TMiniDB *working = DB;
  for (const auto &[when, unused] : history)
    for (const double target : {when - second, when, when + second}) {
      std::string expected = history.front().second;
      for (const auto &[moment, state] : history)
        if (moment <= target) expected = state;
      std::string snapshot;
      ASSERT_EQ(snapshotFileForTime(target, snapshot), 0) << target;
      TMiniDB past;
      ASSERT_TRUE(past.openFile(snapshot, "Vaultra")) << snapshot;
      past.saveState = 4;
      past.autoSave = false;
      ASSERT_TRUE(past.replayOwnJournal(target, true, nullptr, nullptr));
      past.journalSuppressedId = journalSuppressAll;
      DB = &past;
      const std::string shown = stocks();
      DB = working;
      EXPECT_EQ(shown, expected) << "moment " << target << " from " << snapshot;
    }
}

TEST_F(InventoryTest, RightsAreCheckedInTheRoutines) {
  userAuth->values[3] = 0;
  auto table = listWithCounts({{"Haupt", "5"}});
  hooks.answers = {mrYes};
  EXPECT_FALSE(importInventoryFile(writeList(table.get(), "list.xlsx")));
  EXPECT_EQ(stock(key), "3/10");
  userAuth->values[11] = 0;
  EXPECT_FALSE(exportInventoryTemplate());
}

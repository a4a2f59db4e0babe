// The lists of the handover windows on a data folder of 150,000 records
// (50,000 keys, 100,000 persons, 100,000 holdings of which 20,000 are due)
// and a journal year of 200,000 lines, each against a baseline in the same
// run:
//  - journal: the whole journal, a refill after a filter change, one key's
//    journal and a name search, against a raw read of the year file and the
//    existing reader's read and decipher, each floor timed in the same
//    iteration and the ratio printed as a counter (aims: show within 2x of
//    the reader; refill and one key within 3x of the raw read);
//  - deadlines: the page's list and row texts against getDueHoldings plus
//    the same strings in a bare list (aim 2x);
//  - stock window refill per keystroke over 50,000 keys and keys and
//    holders by holder with 100,000 holdings, against the same strings in a
//    bare table (aim 3x);
//  - inventory export and check of 50,000 keys against the spreadsheet
//    writer and reader alone (aim 1.5x).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ExcelUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/InventoryTakingUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/KeysAndHoldersFrameUnit.h"
#include "handover/KeysAndHoldersTable.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeys = 50000;
constexpr int kPersons = 100000;
constexpr int kJournalLines = 200000;
constexpr int kDue = 20000;

struct TListsFolder {
  fs::path folder;
  std::unique_ptr<TMiniDB> db;
  std::vector<int64_t> keys, persons;
  int64_t cabinet = 0;
  std::string yearFile;

  TListsFolder() {
    folder = fs::temp_directory_path() / ("vaultra-bench-lists-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    db = std::make_unique<TMiniDB>();
    db->openDatabase(folder.string() + "/", "Data", "Vaultra");
    DB = db.get();
    userAuth->setAll(rightYes);
    int32_t token = 0;
    db->lockDatabaseFile(nullptr, token);
    db->beginUpdate();
    db->getSettingsRecordId(true);
    cabinet = db->newNamedRecord(8, "Schrank", "");
    for (int i = 0; i < kPersons; ++i) {
      const int64_t p = db->newRecord(5);
      db->setValue(p, "n", "Person " + std::to_string(i));
      db->setValue(p, "Abt", i % 2 ? "Technik" : "Verwaltung");
      persons.push_back(p);
    }
    for (int i = 0; i < kKeys; ++i) {
      const int64_t k = db->newRecord(4);
      db->setValue(k, "n", "Key " + std::to_string(i));
      db->setValue(k, "k603", std::to_string(1000 + i));
      db->setValue(k, "cnt", std::to_string(i % 7));
      db->setValue(k, "total", "10");
      db->link(k, cabinet, 4, 8);
      // Two holdings by persons; every fifth holding is due.
      std::string own;
      for (int h = 0; h < 2; ++h) {
        const int n = i * 2 + h;
        const std::string deadline = n % 5 == 0 ? "2026-06-01" : "2026-12-01";
        if (!own.empty()) own += ";";
        own += "E" + std::to_string(persons[size_t(n % kPersons)]) + "=1|2026-05-02|" + deadline;
      }
      db->setValue(k, "own", own);
      keys.push_back(k);
    }
    db->endUpdate();
    db->unlockDatabaseFile(token);

    setJournalFolder(folder.string() + "/");
    journalUserRef = "i=1;n=bench";
    TLogFilesList *files = actionJournal().files();
    files->beginDefer();
    std::string item, partner;
    for (int i = 0; i < kJournalLines; ++i) {
      const int64_t k = keys[size_t(i % kKeys)], p = persons[size_t(i % 997)];
      journalItemKey(item, 4, k, "Key " + std::to_string(i % kKeys));
      journalItemKey(partner, 5, p, "Person");
      std::vector<std::pair<std::string, std::string>> items{
          {"a", i % 2 ? "Trans3" : "Trans2"}, {"d", "2026-03-01 10:00:00"}, {"o", item},
          {"src", partner}, {"dest", partner}, {"cnt", "1"}, {"stock", "3/10"}, {"u", journalUserRef}};
      journalAppendLine("2026", joinJournalItems(items), true);
    }
    files->endDefer();
    files->flushAll(true, false);
    rebuildJournalYears();
    for (const auto &e : fs::directory_iterator(folder))
      if (e.path().extension() == ".alg") yearFile = e.path().string();
  }
  ~TListsFolder() {
    setJournalFolder("");
    DB = nullptr;
    db.reset();
    fs::remove_all(folder);
  }
};

TListsFolder &lists() {
  static TListsFolder f;
  return f;
}

// ---- journal ----

// The floors, run in the same iteration as the case they measure so that both
// see the same load: the raw read of the year file, and the reader's read and
// decipher of every year from the files.
void rawReadOfYear(const TListsFolder &f) {
  std::ifstream in(f.yearFile, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  benchmark::DoNotOptimize(bytes.data());
}

void readerReadAndDecipher() {
  actionJournal().files()->closeAll();
  TStringList lines;
  readActionJournalAllYears(0, 0, &lines);
  benchmark::DoNotOptimize(lines.Count());
}

double secondsOf(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the case (as the benchmark's time) and its floor in every iteration;
// the counters give the floor's time and the case's time as a multiple of it.
void measureAgainstFloor(benchmark::State &state, const std::function<void()> &floor,
                         const std::function<void()> &work, const char *floorName) {
  double floorSeconds = 0, workSeconds = 0;
  for (auto _ : state) {
    floorSeconds += secondsOf(floor);
    const double took = secondsOf(work);
    workSeconds += took;
    state.SetIterationTime(took);
  }
  const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters[std::string(floorName) + "_ms"] = 1000 * floorSeconds / n;
  state.counters["ratio"] = floorSeconds > 0 ? workSeconds / floorSeconds : 0;
}

void BM_JournalRawRead(benchmark::State &state) {
  TListsFolder &f = lists();
  for (auto _ : state) rawReadOfYear(f);
}
BENCHMARK(BM_JournalRawRead)->Unit(benchmark::kMillisecond);

void BM_JournalReaderReadAndDecipher(benchmark::State &state) {
  lists();
  for (auto _ : state) readerReadAndDecipher();
}
BENCHMARK(BM_JournalReaderReadAndDecipher)->Unit(benchmark::kMillisecond);

// Aim: within 2x of the reader's read and decipher.
void BM_JournalShowAll(benchmark::State &state) {
  lists();
  size_t rows = 0;
  measureAgainstFloor(state, readerReadAndDecipher, [&] {
    actionJournal().files()->closeAll();
    THistoryFill fill;
    fill.fill(0, 0, "", THistoryFilter());
    rows = fill.rows.size();
  }, "reader");
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_JournalShowAll)->UseManualTime()->Unit(benchmark::kMillisecond);

// Aim: within 3x of the raw read of the year.
void BM_JournalRefillAfterFilterChange(benchmark::State &state) {
  TListsFolder &f = lists();
  THistoryFilter filter;
  filter.quantity = false;
  size_t rows = 0;
  measureAgainstFloor(state, [&] { rawReadOfYear(f); }, [&] {
    THistoryFill fill;
    fill.fill(0, 0, "", filter);
    rows = fill.rows.size();
  }, "rawRead");
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_JournalRefillAfterFilterChange)->UseManualTime()->Unit(benchmark::kMillisecond);

// Aim: within 3x of the raw read of the year.
void BM_JournalOneKey(benchmark::State &state) {
  TListsFolder &f = lists();
  size_t rows = 0;
  measureAgainstFloor(state, [&] { rawReadOfYear(f); }, [&] {
    THistoryFill fill;
    fill.fill(4, f.keys[123], "Key 123", THistoryFilter());
    rows = fill.rows.size();
  }, "rawRead");
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_JournalOneKey)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JournalNameSearch(benchmark::State &state) {
  lists();
  for (auto _ : state) {
    THistorySearch s = resolveHistorySearch("Key 4711", 0);
    benchmark::DoNotOptimize(s.items.size());
  }
}
BENCHMARK(BM_JournalNameSearch)->Unit(benchmark::kMillisecond);

// ---- deadlines ----

void BM_DeadlinesBaseline(benchmark::State &state) {
  lists();
  for (auto _ : state) {
    std::unique_ptr<TOwnersInfoList> due(getDueHoldings(0, packDate(2026, 6, 15), ""));
    std::vector<std::string> cells;
    cells.reserve(size_t(due->count()) * 6);
    std::string text;
    for (int32_t i = 0; i < due->count(); ++i) {
      const TOwnerInfo *e = due->entry(i);
      DB->getDisplayText(text, e->itemId);
      cells.push_back(text);
      cells.push_back(e->quantity);
      DB->getValue(text, e->holderId, "n");
      cells.push_back(text);
      cells.push_back(e->date);
      cells.push_back(e->deadline);
      cells.push_back(e->remark);
    }
    benchmark::DoNotOptimize(cells.size());
  }
}
BENCHMARK(BM_DeadlinesBaseline)->Unit(benchmark::kMillisecond);

void BM_DeadlinesPage(benchmark::State &state) {
  lists();
  TLimitsPeriod period = limitsPeriodOf("15.06.2026", 3);
  for (auto _ : state) {
    TLimitsList list;
    const int32_t n = list.fill(period, "");
    std::vector<std::array<std::string, 6>> rows;
    rows.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) rows.push_back(list.rowTexts(i));
    if (n != kDue) state.SkipWithError("unexpected number of due holdings");
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_DeadlinesPage)->Unit(benchmark::kMillisecond);

// ---- stock window and keys and holders ----

void BM_StockBaseline(benchmark::State &state) {
  lists();
  for (auto _ : state) {
    TItemList ids;
    DB->getActiveIdsOfClass(4, &ids);
    std::vector<std::string> cells;
    std::string text;
    for (int64_t id : ids) {
      DB->getDisplayText(text, id);
      if (text.find("12") == std::string::npos) continue;
      cells.push_back(text);
      DB->getValue(text, id, "k603");
      cells.push_back(text);
      DB->getValue(text, id, "cnt");
      cells.push_back(text);
    }
    benchmark::DoNotOptimize(cells.size());
  }
}
BENCHMARK(BM_StockBaseline)->Unit(benchmark::kMillisecond);

void BM_StockRefillPerKeystroke(benchmark::State &state) {
  lists();
  TKeyBoxFilter filter;
  filter.view = 1;
  filter.name = "12";
  for (auto _ : state) {
    TKeyBoxList list = fillKeyBox(filter);
    benchmark::DoNotOptimize(list.lines.size());
  }
}
BENCHMARK(BM_StockRefillPerKeystroke)->Unit(benchmark::kMillisecond);

void BM_KeysAndHoldersBaseline(benchmark::State &state) {
  lists();
  for (auto _ : state) {
    TTable table;
    TItemList ids;
    DB->getActiveIdsOfClass(4, &ids);
    std::string text;
    for (int64_t id : ids) {
      std::unique_ptr<TOwnersInfoList> holdings(getOwnersInfoList(id, 0, true));
      for (int32_t i = 0; i < holdings->count(); ++i) {
        TTableRow *row = table.addRow();
        DB->getDisplayText(text, id);
        row->setCellText(0, text);
        DB->getDisplayText(text, holdings->entry(i)->holderId);
        row->setCellText(1, text);
        row->setCellText(2, holdings->entry(i)->date);
      }
    }
    table.buildSortKeys(1, false, false);
    table.sortRows();
    benchmark::DoNotOptimize(table.count());
  }
}
BENCHMARK(BM_KeysAndHoldersBaseline)->Unit(benchmark::kMillisecond);

void BM_KeysAndHoldersByHolder(benchmark::State &state) {
  lists();
  TKeysAndHoldersOptions options;
  options.byHolders = true;
  for (auto _ : state) {
    std::unique_ptr<TTable> table = makeKeysAndHoldersTable(options);
    benchmark::DoNotOptimize(table->count());
  }
}
BENCHMARK(BM_KeysAndHoldersByHolder)->Unit(benchmark::kMillisecond);

// ---- inventory ----

void BM_InventorySpreadsheetBaseline(benchmark::State &state) {
  TListsFolder &f = lists();
  const std::string file = (f.folder / "baseline.xlsx").string();
  std::unique_ptr<TTable> table(buildInventoryTable());
  for (auto _ : state) {
    exportTableToSpreadsheet(table.get(), 0, 0, file, sfByExtension);
    TReadExcel reader;
    TTable back;
    reader.readFile(file);
    reader.sheetToTable(&back);
    benchmark::DoNotOptimize(back.count());
  }
}
BENCHMARK(BM_InventorySpreadsheetBaseline)->Unit(benchmark::kMillisecond);

void BM_InventoryExportAndCheck(benchmark::State &state) {
  TListsFolder &f = lists();
  const std::string file = (f.folder / "inventory.xlsx").string();
  for (auto _ : state) {
    std::unique_ptr<TTable> table(buildInventoryTable());
    for (int32_t r = 1; r < table->count(); ++r) table->row(r)->setCellText(3, "5");
    exportTableToSpreadsheet(table.get(), 0, 0, file, sfByExtension);
    TReadExcel reader;
    TTable back;
    reader.readFile(file);
    reader.sheetToTable(&back);
    TInvLinesList lines;
    if (!readInvLines(&lines, &back)) state.SkipWithError("the list did not check");
    benchmark::DoNotOptimize(lines.count());
  }
}
BENCHMARK(BM_InventoryExportAndCheck)->Unit(benchmark::kMillisecond);

}  // namespace

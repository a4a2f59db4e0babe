// A basket of 200 issues and a basket window's apply of 500 keys on a data
// folder of 150,000 records, against one plain save of the same file: each
// run must cost about one save, not one per key. The counter "saves" is the
// number of whole-file saves per run. And the copies list of a key with
// 5,000 stamped copies (load, sort, row texts) against the same strings in
// a plain table.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "base/TableUnit.h"
#include "handover/BasketUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "handover/UniquePiecesUnit.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 150000;
constexpr int kOrders = 200;
constexpr int kBasketKeys = 500;
constexpr int kCopies = 5000;

struct TBenchFolder {
  fs::path folder;
  std::unique_ptr<TMiniDB> db;
  std::vector<int64_t> keys;
  int64_t cabinet = 0;
  int64_t person = 0;

  TBenchFolder() {
    folder = fs::temp_directory_path() / ("vaultra-bench-handover-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    db = std::make_unique<TMiniDB>();
    db->openDatabase(folder.string() + "/", "Data", "Vaultra");
    int32_t token = 0;
    db->lockDatabaseFile(nullptr, token);
    db->beginUpdate();
    db->getSettingsRecordId(true);
    db->endUpdate();
    db->beginUpdate();
    cabinet = db->newRecord(8);
    db->setValue(cabinet, "n", "Schrank");
    person = db->newRecord(5);
    db->setValue(person, "n", "Anna");
    for (int i = 0; i < kBasketKeys; ++i) {
      const int64_t key = db->newRecord(4);
      db->setValue(key, "n", "Key " + std::to_string(i));
      db->setValue(key, "cnt", "100000");
      db->setValue(key, "total", "100000");
      db->link(key, cabinet, 4, 8);
      db->setLinkValue(key, cabinet, "ct", "100000");
      db->setLinkValue(key, cabinet, "tl", "100000");
      keys.push_back(key);
    }
    while (db->lastId < kRecords) {
      const int64_t id = db->newRecord(3);
      db->setValue(id, "n", "Door " + std::to_string(id));
      db->setValue(id, "r", "Room " + std::to_string(id % 977));
    }
    db->endUpdate();
    db->unlockDatabaseFile(token);
    DB = db.get();
    setJournalFolder(folder.string() + "/");
    userAuth->setAll(rightYes);
  }
  ~TBenchFolder() {
    actionJournal().files()->closeAll();
    setJournalFolder("");
    DB = nullptr;
    db.reset();
    fs::remove_all(folder);
  }
};

// An issue of one key from the folder's cabinet to its person.
std::unique_ptr<TTransferOrder> issueOrder(const TBenchFolder &data, int64_t key) {
  auto o = std::make_unique<TTransferOrder>();
  o->action = 2;
  o->keyId = key;
  o->quantity = 1;
  o->sign = -1;
  o->cabinetId = data.cabinet;
  o->source = {owStandardStorage, data.cabinet};
  o->destination = {owAPerson, data.person};
  o->issueDate = getTodayPacked();
  return o;
}

void BM_OrderListOf200Issues(benchmark::State &state) {
  TBenchFolder data;
  int64_t saves = 0;
  for (auto _ : state) {
    TTransferOrderList orders;
    for (int i = 0; i < kOrders; ++i) {
      orders.add(issueOrder(data, data.keys[i]));
    }
    TDoneTransfersList done;
    int32_t failed = -1;
    const int32_t before = data.db->changeCount;
    if (!executeOrderList(&orders, failed, &done)) state.SkipWithError("order list failed");
    saves += data.db->changeCount - before;
  }
  state.counters["saves"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OrderListOf200Issues)->Unit(benchmark::kMillisecond)->Iterations(5);

// One issue of one key to a person, as the handover window makes it, with
// the time-travel journal kept as the program keeps it: the counter "syncs"
// is the number of flushes to disk it makes (files and folders), "saves"
// its whole-file saves.
void BM_OneHandover(benchmark::State &state) {
  TBenchFolder data;
  attachTimebackLog(data.db.get(), data.folder.string() + "/TimeTravel/");
  data.db->saveMonthlySnapshotIfMissing();
  int64_t saves = 0, syncs = 0;
  int i = 0;
  for (auto _ : state) {
    TTransferOrderList orders;
    orders.add(issueOrder(data, data.keys[size_t(i++ % kBasketKeys)]));
    TDoneTransfersList done;
    int32_t failed = -1;
    const int32_t before = data.db->changeCount;
    TFsFaultPlan count;
    count.steps = fsStepFsync;
    TFsFaultPlan *previous = fsSetFaultPlan(&count);
    const bool ok = executeOrderList(&orders, failed, &done);
    fsSetFaultPlan(previous);
    if (!ok) state.SkipWithError("handover failed");
    saves += data.db->changeCount - before;
    syncs += count.count;
  }
  state.counters["saves"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kAvgIterations);
  state.counters["syncs"] = benchmark::Counter(static_cast<double>(syncs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OneHandover)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OnePlainSave(benchmark::State &state) {
  TBenchFolder data;
  int64_t saves = 0;
  int n = 0;
  for (auto _ : state) {
    int32_t token = 0;
    data.db->lockDatabaseFile(nullptr, token);
    const int32_t before = data.db->changeCount;
    data.db->beginUpdate();
    data.db->setValue(data.person, "r", std::to_string(++n));
    data.db->endUpdate();
    saves += data.db->changeCount - before;
    data.db->unlockDatabaseFile(token);
  }
  state.counters["saves"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OnePlainSave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BasketOf500KeysIssued(benchmark::State &state) {
  TBenchFolder data;
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TBasketTable table;
    TBasketApplyInput input;
    input.mode = 1;
    input.owner = data.person;
    input.dateText = "15.06.2026";
    for (int64_t key : data.keys) table.addRecord(key, "", data.cabinet, false, 0);
    for (int32_t row = 1; row < table.count(); ++row) input.marked.push_back(row);
    const int32_t before = data.db->changeCount;
    state.ResumeTiming();
    TBasketApply run(&table, input);
    if (run.run() || !run.executed() || table.hasAnyItems()) state.SkipWithError("basket apply failed");
    saves += data.db->changeCount - before;
  }
  state.counters["saves"] = benchmark::Counter(static_cast<double>(saves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BasketOf500KeysIssued)->Unit(benchmark::kMillisecond)->Iterations(5);

// A key with 5,000 stamped copies.
struct TCopiesFolder : TBenchFolder {
  int64_t key = 0;
  TCopiesFolder() {
    key = keys.front();
    int32_t token = 0;
    db->lockDatabaseFile(nullptr, token);
    db->beginUpdate();
    for (int i = kCopies; i > 0; --i) {
      const int64_t piece = db->newRecord(classUniquePiece);
      db->setValue(piece, "emb", std::to_string(i));
      db->setValue(piece, "prc", "4");
      db->setValue(piece, "prt", std::to_string(key));
      db->addLinkedId(key, piece, classUniquePiece);
      db->addLinkedId(piece, key, 4);
    }
    db->endUpdate();
    db->unlockDatabaseFile(token);
  }
};

void BM_StampedCopiesShown(benchmark::State &state) {
  TCopiesFolder data;
  for (auto _ : state) {
    TStampedKeys frame;
    frame.fill(data.key);
    size_t bytes = 0;
    for (int32_t i = 0; i < frame.rowCount(); ++i)
      for (const std::string &text : frame.rowTexts(i)) bytes += text.size();
    if (frame.rowCount() != kCopies) state.SkipWithError("copies missing");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_StampedCopiesShown)->Unit(benchmark::kMillisecond);

void BM_SameStringsInATable(benchmark::State &state) {
  TCopiesFolder data;
  for (auto _ : state) {
    TTable table;
    for (int i = kCopies; i > 0; --i) {
      TTableRow *row = table.addRow();
      row->setCellText(0, " " + std::to_string(i));
      for (int c = 1; c < 6; ++c) row->setCellText(c, " ");
    }
    table.buildSortKeys(0, false, false);
    table.sortRows();
    size_t bytes = 0;
    for (int32_t i = 0; i < table.count(); ++i)
      for (int c = 0; c < 6; ++c) bytes += table.row(i)->getCellText(c).size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_SameStringsInATable)->Unit(benchmark::kMillisecond);

}  // namespace

// A basket of 200 issues and a basket window's apply of 500 keys on a data
// folder of 150,000 records, against one plain save of the same file: each
// run must cost about one save, not one per key. The counter "saves" is the
// number of whole-file saves per run. And the copies list of a key with
// 5,000 stamped copies (load, sort, row texts) against the same strings in
// a plain table. And one handover while four other workstations append to
// the action journal, at a year's journal of 5 MB against one of 50 KB: the
// cost of a handover must not grow with the year.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/Base32TimeUnit.h"
#include "base/SysEnvUnit.h"
#include "base/TableUnit.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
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

  explicit TBenchFolder(int records = kRecords) {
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
    while (db->lastId < records) {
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

// A handover while four other workstations work on the same folder: before
// each of this workstation's handovers, each of the others appends a
// handover's line to the action journal, as another process does. The same
// store and the same handover, alternately in a December whose journal
// holds 5 MB and in the January after with 50 KB (the year's file follows
// the handover's date); the counter "ratio" is December's time against
// January's.
constexpr int kHandoverRecords = 20000;
constexpr int kOthers = 4;

class TYearClock : public TFixedSysEnv {};

// A handover line as another workstation writes it into the journal.
std::string othersLine(int n, const std::string &day) {
  std::vector<std::pair<std::string, std::string>> items;
  std::string o, src, dest, u;
  journalItemKey(o, 4, 1000 + n % 5000, "Schlüssel " + std::to_string(n));
  journalItemKey(src, 8, 3, "Schrank");
  journalItemKey(dest, 5, 20000 + n % 900, "Mustermann, Erika " + std::to_string(n % 900));
  journalUserKey(u, 1, "Pförtner " + std::to_string(n % 4));
  items.emplace_back("a", "Trans2");
  items.emplace_back("d", day + "\xC2\xA0" + "10:15:00");
  items.emplace_back("d2", day + "\xC2\xA0" + "10:15:07");
  items.emplace_back("o", o);
  items.emplace_back("src", src);
  items.emplace_back("dest", dest);
  items.emplace_back("u", u);
  items.emplace_back("cnt", "1");
  items.emplace_back("stock", std::to_string(99 - n % 50) + "/100");
  items.emplace_back("utc", doubleToBase32Str(46000.0 + n / 100.0));
  items.emplace_back("lig", "{6F9619FF-8B86-D011-B42D-" + std::to_string(100000000000 + n) + "}");
  return encodeJournalLine(joinJournalItems(items), true) + "\r\n";
}

void appendBytes(const std::string &file, const std::string &bytes) {
  const int fd = fsOpen(file, O_WRONLY | O_APPEND | O_CREAT, 0644, nullptr);
  if (fd < 0) std::abort();
  fsWriteAll(fd, bytes.data(), bytes.size(), file, nullptr);
  fsClose(fd, file, nullptr);
}

void BM_HandoverWithOthersLateInTheYear(benchmark::State &state) {
  TYearClock clock;
  TSysEnv *realClock = setSysEnv(&clock);
  clock.localNow = encodeDateTime(2026, 12, 14, 10, 0, 0, 0);
  {
    TBenchFolder data(kHandoverRecords);
    struct TYear {
      TDateTime now;
      std::string day, file;
      size_t bytes;
      double seconds = 0;
    };
    TYear years[2] = {{encodeDateTime(2026, 12, 14, 10, 0, 0, 0), "2026-12-14", "", 5000000},
                      {encodeDateTime(2027, 1, 11, 10, 0, 0, 0), "2027-01-11", "", 50000}};
    int n = 0;
    for (TYear &y : years) {
      actionJournal().files()->fileNameOf(y.file, y.day.substr(0, 4));
      std::string text = "\x01\r\n";
      while (text.size() < y.bytes) text += othersLine(n++, y.day);
      appendBytes(y.file, text);
    }
    int i = 0;
    const auto handover = [&](TYear &y, bool timed) {
      clock.localNow = y.now;
      std::string others;
      for (int k = 0; k < kOthers; ++k) others += othersLine(n++, y.day);
      appendBytes(y.file, others);
      TTransferOrderList orders;
      orders.add(issueOrder(data, data.keys[size_t(i++ % kBasketKeys)]));
      TDoneTransfersList done;
      int32_t failed = -1;
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = executeOrderList(&orders, failed, &done);
      if (timed) y.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      return ok;
    };
    // Each journal read once outside the timing, as a program running for
    // a while has.
    for (TYear &y : years) handover(y, false);
    int64_t runs = 0;
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      bool ok = true;
      for (TYear &y : years) ok = handover(y, true) && ok;
      if (!ok) state.SkipWithError("handover failed");
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      ++runs;
    }
    state.counters["december_ms"] = 1000.0 * years[0].seconds / double(runs);
    state.counters["january_ms"] = 1000.0 * years[1].seconds / double(runs);
    state.counters["ratio"] = years[1].seconds > 0 ? years[0].seconds / years[1].seconds : 0;
    state.counters["december_MB"] = double(fs::file_size(years[0].file)) / 1e6;
    state.counters["january_MB"] = double(fs::file_size(years[1].file)) / 1e6;
  }
  setSysEnv(realClock);
}
BENCHMARK(BM_HandoverWithOthersLateInTheYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

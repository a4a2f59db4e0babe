// The table import, the handover import and the database export on data
// folders of 150,000 records, each against its baseline in the same run:
//  - 50,000 person rows (xlsx written by our writer, and CSV), all new or
//    all matched by a name variant ("Vorname Nachname" against the stored
//    "Nachname, Vorname"), checked and imported, against reading the same
//    file into the grid alone and one plain save (aims: check within 2x of
//    the read, import within 3x of read plus save, one whole-file save);
//  - 50,000 handover rows over 5,000 keys and 20,000 persons against
//    executeOrderList of the same orders built in code (aim 2x);
//  - the export with mask 31 + 128 + 256 (50,000 persons, 30,000 keys, 20 of
//    200 buildings marked) against saveCopyAs plus opening the copy (aim 3x).
// The counter "saves" is the number of whole-file saves per run.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/DateUnit.h"
#include "base/FileCtrl2.h"
#include "base/PgmSetUnit.h"
#include "data/HistoryUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/DBExportUnit.h"
#include "exchange/ImportUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "platform/Spreadsheet.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 150000;
constexpr int kRows = 50000;

// What a data folder is filled with.
enum TContent { ctPersons, ctHandovers, ctExport };

struct TBenchFolder {
  fs::path folder;
  fs::path templateFile;
  std::unique_ptr<TMiniDB> db;
  std::vector<int64_t> keys, persons, buildings;
  int64_t cabinet = 0;

  explicit TBenchFolder(TContent content) {
    folder = fs::temp_directory_path() / ("vaultra-bench-import-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "db");
    getPgmSet().systemFolder = std::string(VAULTRA_RESOURCES) + "/";
    TFields::loadFromCsv(fieldDefinitions, true);
    setDateOrderFromFormat("dd.mm.yyyy");
    auto store = std::make_unique<TMiniDB>();
    store->openDatabase(dbFolder(), "Data", "Vaultra");
    int32_t token = 0;
    store->lockDatabaseFile(nullptr, token);
    store->beginUpdate();
    store->getSettingsRecordId(true);
    const int64_t user = store->newRecord(1);
    store->setValue(user, "n", "Bench");
    if (content == ctPersons) {
      for (int i = 0; i < kRows; ++i) named(*store, 5, "Nachname" + std::to_string(i) + ", Vorname" + std::to_string(i));
    } else if (content == ctHandovers) {
      cabinet = named(*store, 8, "Schrank");
      for (int i = 0; i < 5000; ++i) {
        const int64_t key = named(*store, 4, "Key" + std::to_string(i));
        store->setValue(key, "cnt", "1000000");
        store->setValue(key, "total", "1000000");
        store->link(key, cabinet, 4, 8);
        store->setLinkValue(key, cabinet, "ct", "1000000");
        keys.push_back(key);
      }
      for (int i = 0; i < 20000; ++i) persons.push_back(named(*store, 5, "Person" + std::to_string(i)));
    } else {
      std::vector<int64_t> doors;
      for (int i = 0; i < 200; ++i) {
        buildings.push_back(named(*store, 2, "Haus " + std::to_string(i)));
        const int64_t door = named(*store, 3, "Tür " + std::to_string(i));
        store->link(door, buildings.back(), 3, 2);
        doors.push_back(door);
      }
      for (int i = 0; i < 30000; ++i) {
        keys.push_back(named(*store, 4, "Key" + std::to_string(i)));
        store->link(keys.back(), doors[size_t(i % 200)], 4, 3);
      }
      for (int i = 0; i < kRows; ++i) {
        const int64_t person = named(*store, 5, "Person " + std::to_string(i));
        store->setValue(person, "Tel", "030 " + std::to_string(i));
        store->setValue(person, "Abt", "Abteilung " + std::to_string(i % 40));
        store->link(person, buildings[size_t(i % 200)], 5, 2);
        store->link(person, keys[size_t(i % 30000)], 5, 4);
      }
    }
    while (store->lastId < kRecords) {
      const int64_t id = store->newRecord(3);
      store->setValue(id, "n", "Door " + std::to_string(id));
      store->setValue(id, "r", "Room " + std::to_string(id % 977));
    }
    store->endUpdate();
    store->unlockDatabaseFile(token);
    store.reset();
    templateFile = folder / "Template.qda";
    fs::copy_file(folder / "db" / "Data.qda", templateFile);
    setJournalFolder(dbFolder());
    userAuth->setAll(rightYes);
    currentUserId = user;
    loggedIn = true;
    reopen();
  }
  ~TBenchFolder() {
    actionJournal().files()->closeAll();
    setJournalFolder("");
    DB = nullptr;
    db.reset();
    fs::remove_all(folder);
  }
  std::string dbFolder() const { return (folder / "db").string() + "/"; }
  static int64_t named(TMiniDB &store, uint8_t cls, const std::string &name) {
    const int64_t id = store.newRecord(cls);
    store.setValue(id, "n", name);
    return id;
  }
  // The folder as it was made, opened afresh (outside the timing).
  void reopen() {
    DB = nullptr;
    db.reset();
    actionJournal().files()->closeAll();
    fs::remove_all(folder / "db");
    fs::create_directories(folder / "db");
    fs::copy_file(templateFile, folder / "db" / "Data.qda");
    db = std::make_unique<TMiniDB>();
    db->openDatabase(dbFolder(), "Data", "Vaultra");
    DB = db.get();
    actionJournal().files()->setAccessProtection(db->accessProtection);
  }
  // A person file of kRows rows: matched names or new ones.
  std::string writePersons(bool matched, bool csv) {
    const std::string file = (folder / (std::string(matched ? "matched" : "new") + (csv ? ".csv" : ".xlsx"))).string();
    if (fs::exists(file)) return file;
    auto name = [matched](int i) {
      return matched ? "Vorname" + std::to_string(i) + " Nachname" + std::to_string(i) : "Neu " + std::to_string(i);
    };
    if (csv) {
      std::string text;
      for (int i = 0; i < kRows; ++i) text += name(i) + ";" + std::to_string(i) + ";Abteilung " + std::to_string(i % 40) + "\r\n";
      saveStringToFile(file, text);
    } else {
      TSpreadsheetWorkbook book;
      TSpreadsheetSheet *sheet = book.addSheet("Table1");
      for (int i = 0; i < kRows; ++i) {
        sheet->setCell(uint32_t(i), 0, name(i));
        sheet->setCell(uint32_t(i), 1, std::to_string(i));
        sheet->setCell(uint32_t(i), 2, "Abteilung " + std::to_string(i % 40));
      }
      book.writeFile(file, sfByExtension);
    }
    return file;
  }
};

// ---- persons -------------------------------------------------------------------------------

void BM_ReadPersonFileIntoGrid(benchmark::State &state) {
  TBenchFolder data(ctPersons);
  const std::string file = data.writePersons(true, state.range(0) != 0);
  for (auto _ : state) {
    TTableImport imp;
    imp.prepare(true);
    if (!imp.loadImportData(file, true)) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_ReadPersonFileIntoGrid)->Arg(0)->Arg(1)->ArgNames({"csv"})->Unit(benchmark::kMillisecond)->Iterations(3);

// One value changed and the store saved under the folder lock: the number of
// saves it made.
int32_t onePlainSave(TBenchFolder &data, int n) {
  int32_t token = 0;
  data.db->lockDatabaseFile(nullptr, token);
  const int32_t before = data.db->changeCount;
  data.db->beginUpdate();
  data.db->setValue(1, "r", std::to_string(n));
  data.db->endUpdate();
  data.db->unlockDatabaseFile(token);
  return data.db->changeCount - before;
}

void BM_OnePlainSave(benchmark::State &state) {
  TBenchFolder data(ctPersons);
  int64_t saves = 0;
  int n = 0;
  for (auto _ : state) saves += onePlainSave(data, ++n);
  state.counters["saves"] = benchmark::Counter(double(saves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OnePlainSave)->Unit(benchmark::kMillisecond)->Iterations(3);

// range(0): 1 csv, 0 xlsx; range(1): 1 matched names, 0 new; range(2): 1 check run.
void BM_ImportPersons(benchmark::State &state) {
  TBenchFolder data(ctPersons);
  const bool check = state.range(2) != 0;
  const std::string file = data.writePersons(state.range(1) != 0, state.range(0) != 0);
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    data.reopen();
    TTableImport imp;
    imp.prepare(true);
    imp.selectContentType(5, "166;170;169;");
    imp.setHeadlines(false);
    imp.loadImportData(file, true);
    const int32_t before = data.db->changeCount;
    state.ResumeTiming();
    if (!imp.importTable(check, true)) state.SkipWithError("import failed");
    saves += data.db->changeCount - before;
  }
  state.counters["saves"] = benchmark::Counter(double(saves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportPersons)
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 0}})
    ->ArgNames({"csv", "matched", "check"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The CSV import of 50,000 new persons beside its floor, in turns within
// one run: reading the same CSV into the grid (the read the import starts
// from) plus one plain save (written and flushed) of the snapshot the import
// left. Counters: the medians of both in milliseconds of wall time and of
// processor time, and their ratios; the medians of the page faults that
// needed no disk (first touches of fresh memory, mostly) of each side, which
// on a virtual machine may cost more than the work around them.
void BM_ImportNewPersonsCsvAgainstFloor(benchmark::State &state) {
  TBenchFolder data(ctPersons);
  const std::string file = data.writePersons(false, true);
  auto wallMs = [] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  auto minorFaults = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt);
  };
  std::vector<double> importWall, importCpu, floorWall, floorCpu, importFaults, floorFaults;
  int n = 0;
  for (auto _ : state) {
    data.reopen();
    TTableImport imp;
    imp.prepare(true);
    imp.selectContentType(5, "166;170;169;");
    imp.setHeadlines(false);
    double w = wallMs(), c = cpuMs(), f = minorFaults();
    if (!imp.loadImportData(file, true)) state.SkipWithError("load failed");
    double readWall = wallMs() - w, readCpu = cpuMs() - c, readFaults = minorFaults() - f;
    w = wallMs();
    c = cpuMs();
    f = minorFaults();
    if (!imp.importTable(false, true)) state.SkipWithError("import failed");
    importWall.push_back(wallMs() - w);
    importCpu.push_back(cpuMs() - c);
    importFaults.push_back(minorFaults() - f);
    w = wallMs();
    c = cpuMs();
    f = minorFaults();
    if (onePlainSave(data, ++n) != 1) state.SkipWithError("no plain save");
    floorWall.push_back(readWall + wallMs() - w);
    floorCpu.push_back(readCpu + cpuMs() - c);
    floorFaults.push_back(readFaults + minorFaults() - f);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["import_ms"] = median(importWall);
  state.counters["floor_ms"] = median(floorWall);
  state.counters["ratio"] = median(importWall) / median(floorWall);
  state.counters["import_cpu_ms"] = median(importCpu);
  state.counters["floor_cpu_ms"] = median(floorCpu);
  state.counters["cpu_ratio"] = median(importCpu) / median(floorCpu);
  state.counters["import_faults"] = median(importFaults);
  state.counters["floor_faults"] = median(floorFaults);
}
BENCHMARK(BM_ImportNewPersonsCsvAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- handovers -----------------------------------------------------------------------------

void BM_ImportHandovers(benchmark::State &state) {
  TBenchFolder data(ctHandovers);
  const std::string file = (data.folder / "handovers.csv").string();
  std::string text;
  for (int i = 0; i < kRows; ++i)
    text += "Key" + std::to_string(i % 5000) + ";Person" + std::to_string(i % 20000) + ";01.03.2026\r\n";
  saveStringToFile(file, text);
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    data.reopen();
    TTableImport imp;
    imp.prepare(true);
    imp.selectContentType(kContentHandover, "191;195;181;");
    imp.setHeadlines(false);
    imp.loadImportData(file, true);
    const int32_t before = data.db->changeCount;
    state.ResumeTiming();
    if (!imp.importTable(false, true)) state.SkipWithError("import failed");
    saves += data.db->changeCount - before;
  }
  state.counters["saves"] = benchmark::Counter(double(saves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportHandovers)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OrderListOfTheSameHandovers(benchmark::State &state) {
  TBenchFolder data(ctHandovers);
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    data.reopen();
    TTransferOrderList orders;
    for (int i = 0; i < kRows; ++i) {
      auto o = std::make_unique<TTransferOrder>();
      o->action = 2;
      o->keyId = data.keys[size_t(i % 5000)];
      o->quantity = 1;
      o->sign = -1;
      o->cabinetId = data.cabinet;
      o->source = {owAStorage, data.cabinet};
      o->destination = {owAPerson, data.persons[size_t(i % 20000)]};
      o->issueDate = packDate(2026, 3, 1);
      o->dateTimeText = "2026-03-01";
      orders.add(o.release());
    }
    const int32_t before = data.db->changeCount;
    state.ResumeTiming();
    TDoneTransfersList done;
    int32_t failed = -1;
    if (!executeOrderList(&orders, failed, &done)) state.SkipWithError("order list failed");
    saves += data.db->changeCount - before;
  }
  state.counters["saves"] = benchmark::Counter(double(saves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OrderListOfTheSameHandovers)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- export --------------------------------------------------------------------------------

void BM_ExportReduced(benchmark::State &state) {
  TBenchFolder data(ctExport);
  TItemList marked;
  for (int i = 0; i < 20; ++i) marked.add(data.buildings[size_t(i * 10)]);
  int n = 0;
  for (auto _ : state) {
    bool clash = false;
    std::string error;
    const std::string target = (data.folder / ("Export" + std::to_string(++n) + ".qdaX")).string();
    if (!exportDatabaseCopy(target, 31 + 128 + 256, "", "", &marked, clash, error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_ExportReduced)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveCopyAndOpenIt(benchmark::State &state) {
  TBenchFolder data(ctExport);
  int n = 0;
  for (auto _ : state) {
    const std::string target = (data.folder / ("Copy" + std::to_string(++n) + ".qda")).string();
    if (!data.db->saveCopyAs(target)) state.SkipWithError("copy failed");
    TMiniDB copy;
    if (!copy.openFile(target, "")) state.SkipWithError("open failed");
  }
}
BENCHMARK(BM_SaveCopyAndOpenIt)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reduced export beside its floor, in turns within one run: a copy
// saved with saveCopyAs and opened. Counters: the medians of both in
// milliseconds of wall time and of processor time, and their ratios (aim: 3;
// the processor-time ratio where the wall time scatters on a loaded machine).
// Argument 0: the reduction as the program makes it; 1: record by record
// through the store, for comparison.
void BM_ExportReducedAgainstFloor(benchmark::State &state) {
  TBenchFolder data(ctExport);
  dbExportReduction = state.range(0) == 0 ? dbxrOnePass : dbxrRecordByRecord;
  TItemList marked;
  for (int i = 0; i < 20; ++i) marked.add(data.buildings[size_t(i * 10)]);
  auto wallMs = [] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  std::vector<double> exportWall, floorWall, exportCpu, floorCpu;
  int n = 0;
  for (auto _ : state) {
    ++n;
    bool clash = false;
    std::string error;
    const std::string target = (data.folder / ("Export" + std::to_string(n) + ".qdaX")).string();
    double w = wallMs(), c = cpuMs();
    if (!exportDatabaseCopy(target, 31 + 128 + 256, "", "", &marked, clash, error)) state.SkipWithError(error.c_str());
    exportWall.push_back(wallMs() - w);
    exportCpu.push_back(cpuMs() - c);
    const std::string copyName = (data.folder / ("Copy" + std::to_string(n) + ".qda")).string();
    w = wallMs();
    c = cpuMs();
    if (!data.db->saveCopyAs(copyName)) state.SkipWithError("copy failed");
    TMiniDB copy;
    if (!copy.openFile(copyName, "")) state.SkipWithError("open failed");
    floorWall.push_back(wallMs() - w);
    floorCpu.push_back(cpuMs() - c);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["export_ms"] = median(exportWall);
  state.counters["floor_ms"] = median(floorWall);
  state.counters["ratio"] = median(exportWall) / median(floorWall);
  state.counters["export_cpu_ms"] = median(exportCpu);
  state.counters["floor_cpu_ms"] = median(floorCpu);
  state.counters["cpu_ratio"] = median(exportCpu) / median(floorCpu);
  dbExportReduction = dbxrOnePass;
}
BENCHMARK(BM_ExportReducedAgainstFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

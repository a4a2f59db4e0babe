// The program's start paths on large data, each against the bare opening of
// the same databases in the same run:
//  - opening the tenant's database and logging in (openTenantDatabase through
//    afterLogin) on 150,000 records, against TMiniDB::openDatabase;
//  - the deadline check over 10 tenants of 15,000 keys each, against opening
//    the ten databases.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "bench/BenchFolder.h"
#include "data/HistoryUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "pages/FrameLoginUnit.h"
#include "shell/DeadlineCheckUnit.h"
#include "shell/LoginLogoutUnit.h"
#include "shell/UnitVT100Win.h"

namespace fs = std::filesystem;

namespace {

// A database of persons and keys, every tenth key held by a person with a
// return deadline in the past.
void makeDatabase(const fs::path &folder, const std::string &name, int keys, int persons) {
  TMiniDB db;
  db.openDatabase(folder.string() + "/", name, "Vaultra");
  int32_t token = 0;
  db.lockDatabaseFile(nullptr, token);
  db.beginUpdate();
  std::vector<int64_t> people;
  for (int i = 0; i < persons; ++i) {
    const int64_t p = db.newRecord(5);
    db.setValue(p, "n", "Person " + std::to_string(i));
    people.push_back(p);
  }
  for (int i = 0; i < keys; ++i) {
    const int64_t k = db.newRecord(4);
    db.setValue(k, "n", "Schlüssel " + std::to_string(i));
    if (i % 10 == 0)
      db.setValue(k, "own", "E" + std::to_string(people[size_t(i) % people.size()]) + "=1|2026-01-01|2026-02-01");
  }
  db.endUpdate();
  db.unlockDatabaseFile(token);
  db.closeDatabase();
}

struct TProgramUnits {
  TProgramUnits() {
    startUpUnitVT100();
    startUpStockCountUnit();
    startUpUnitVT100Win();
  }
  ~TProgramUnits() {
    finishUnitVT100Win();
    finishUnitVT100();
  }
};

// The baselines open the databases in the program's own store, with the
// application core started (its display routines run while a file loads),
// as the measured paths do.
void BM_OpenDatabaseBare(benchmark::State &state) {
  const fs::path folder = benchFolder("open");
  makeDatabase(folder, "Data", 100000, 50000);
  TProgramUnits units;
  for (auto _ : state) {
    DB->openDatabase(folder.string() + "/", "Data", "Vaultra");
    benchmark::DoNotOptimize(DB->lastId);
    state.PauseTiming();
    DB->closeDatabase();
    state.ResumeTiming();
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_OpenDatabaseBare)->Unit(benchmark::kMillisecond);

void BM_OpenAndLogIn(benchmark::State &state) {
  const fs::path folder = benchFolder("login");
  makeDatabase(folder, "Data", 100000, 50000);
  TProgramUnits units;
  programDataFolder = folder.string() + "/";
  for (auto _ : state) {
    getPgmSet().dataFolder = programDataFolder;
    openTenantDatabase();
    const TLoginCheck check = checkLogin(DB, "Hausmeister", "");
    completeLogin(check, "Hausmeister");
    afterLogin();
    state.PauseTiming();
    DB->closeDatabase();
    loggedIn = false;
    state.ResumeTiming();
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_OpenAndLogIn)->Unit(benchmark::kMillisecond);

// Ten tenants of 15,000 keys and 1,500 persons each.
fs::path makeTenants() {
  const fs::path data = benchFolder("deadlines");
  std::string reg = "\r\nName\tTitel\t\t\tOrdner\t\r\n";
  for (int i = 1; i <= 10; ++i) {
    const std::string name = "T" + std::to_string(i);
    makeDatabase(data / name, "Data-" + name, 15000, 1500);
    reg += name + "\t\t\t\t" + name + "\t0\r\n";
  }
  FILE *f = std::fopen((data / kTenantRegisterName).c_str(), "wb");
  std::fwrite(reg.data(), 1, reg.size(), f);
  std::fclose(f);
  return data;
}

void BM_OpenTenDatabasesBare(benchmark::State &state) {
  const fs::path data = makeTenants();
  TProgramUnits units;
  DB->saveState = 1;
  for (auto _ : state) {
    for (int i = 1; i <= 10; ++i) {
      const std::string name = "T" + std::to_string(i);
      DB->openDatabase((data / name).string() + "/", "Data-" + name, "Vaultra");
      benchmark::DoNotOptimize(DB->lastId);
      DB->closeDatabase();
    }
  }
  fs::remove_all(data);
}
BENCHMARK(BM_OpenTenDatabasesBare)->Unit(benchmark::kMillisecond);

void BM_DeadlineCheck(benchmark::State &state) {
  const fs::path data = makeTenants();
  TProgramUnits units;
  programDataFolder = data.string() + "/";
  sharedTenantRegister.clear();
  for (auto _ : state) {
    getPgmSet().dataFolder = programDataFolder;
    std::vector<std::string> lines;
    collectDeadlineLines(lines);
    benchmark::DoNotOptimize(lines.size());
  }
  fs::remove_all(data);
}
BENCHMARK(BM_DeadlineCheck)->Unit(benchmark::kMillisecond);

}  // namespace

// The data model's heavy paths: the due-deadline scan over a large key
// store, reading one key's lines from a large journal year, and the
// (deliberately slow) password check.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/SLUnit.h"
#include "base/ValueCodingUnit.h"
#include "bench/BenchFolder.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/PasswordUnit.h"
#include "data/UnitVT100.h"

namespace fs = std::filesystem;

namespace {

// 50,000 keys, 5,000 persons, 100,000 holdings (two per key): one holding in
// ten has a deadline in the past, one person in fifty has left.
void BM_GetDueHoldings(benchmark::State &state) {
  fs::path folder = benchFolder("due");
  auto db = std::make_unique<TMiniDB>();
  db->openDatabase(folder.string() + "/", "Data", "Vaultra");
  const int keyCount = static_cast<int>(state.range(0));
  int32_t token = 0;
  db->lockDatabaseFile(nullptr, token);
  // Saved once first, so that the store works on an existing file.
  db->beginUpdate();
  db->getSettingsRecordId(true);
  db->endUpdate();
  db->beginUpdate();
  std::vector<int64_t> persons;
  for (int i = 0; i < 5000; ++i) {
    int64_t p = db->newRecord(5);
    db->setValue(p, "n", "Person " + std::to_string(i));
    db->setValue(p, "Abt", i % 3 == 0 ? "Technik" : "Verwaltung");
    if (i % 50 == 0) db->setValue(p, "Out", "2026-01-31");
    persons.push_back(p);
  }
  for (int i = 0; i < keyCount; ++i) {
    int64_t k = db->newRecord(4);
    std::string own;
    for (int h = 0; h < 2; ++h) {
      int64_t p = persons[static_cast<size_t>((i * 2 + h) % persons.size())];
      std::string deadline = ((i * 2 + h) % 10 == 0) ? "2026-02-01" : "2027-02-01";
      if (!own.empty()) own += ';';
      own += "E" + std::to_string(p) + "=1|2026-01-01|" + deadline + "|||||10:00:00|0|{00000000-0000-4000-8000-" +
             std::to_string(100000000000 + i * 2 + h) + "}";
    }
    db->setValue(k, "own", own);
  }
  db->endUpdate();
  db->unlockDatabaseFile(token);
  TMiniDB *saved = DB;
  DB = db.get();
  int64_t due = 0;
  for (auto _ : state) {
    std::unique_ptr<TOwnersInfoList> list(getDueHoldings(0, packDate(2026, 6, 15), ""));
    due = list->count();
    benchmark::DoNotOptimize(due);
  }
  state.counters["due"] = static_cast<double>(due);
  DB = saved;
  db.reset();
  // The folder stays until the program ends: its lock file is the process's
  // default data-folder lock, which the journal benchmarks write under.
  static struct TRemoveAtExit {
    fs::path path;
    ~TRemoveAtExit() { fs::remove_all(path); }
  } removeAtExit{folder};
}
BENCHMARK(BM_GetDueHoldings)->Arg(50000)->Unit(benchmark::kMillisecond);

// A year file of 300,000 scrambled lines over 20,000 keys; the lines of one key.
struct TJournalFixture {
  fs::path folder;
  TJournalFixture() {
    folder = benchFolder("journal");
    TActionJournal writer;
    writer.setFolder(folder.string() + "/");
    writer.files()->beginDefer();
    for (int i = 0; i < 300000; ++i) {
      std::string o;
      journalItemKey(o, 4, 1 + i % 20000, "Schlüssel " + std::to_string(i % 20000));
      writer.appendLine("2026", "a=Trans2,d=2026-03-01\xC2\xA0" "10:00:00,\"o=" + o +
                                    "\",\"dest=c=5;i=7;n=" + shiftScramble("Anna Muster") + "\",cnt=1",
                        true);
    }
    writer.files()->endDefer();
  }
  ~TJournalFixture() { fs::remove_all(folder); }
};

void BM_ReadKeyJournalFromLoadedYear(benchmark::State &state) {
  TJournalFixture fixture;
  TActionJournal reader;
  reader.setFolder(fixture.folder.string() + "/");
  {
    TStringList warmUp;  // the first read loads and deciphers the file
    reader.readYear(4, 4711, "2026", &warmUp);
  }
  int32_t n = 0;
  for (auto _ : state) {
    TStringList lines;
    reader.readYear(4, 4711, "2026", &lines);
    n = lines.Count();
  }
  state.counters["lines"] = n;
}
BENCHMARK(BM_ReadKeyJournalFromLoadedYear)->Unit(benchmark::kMillisecond);

void BM_ReadKeyJournalFromDisk(benchmark::State &state) {
  TJournalFixture fixture;
  int32_t n = 0;
  for (auto _ : state) {
    TActionJournal reader;  // a fresh workstation: reads and deciphers the file
    reader.setFolder(fixture.folder.string() + "/");
    TStringList lines;
    reader.readYear(4, 4711, "2026", &lines);
    n = lines.Count();
  }
  state.counters["lines"] = n;
}
BENCHMARK(BM_ReadKeyJournalFromDisk)->Unit(benchmark::kMillisecond);

void BM_PasswordVerification(benchmark::State &state) {
  std::string stored;
  makePasswordHash(stored, "Sommer2026!");
  bool ok = false;
  for (auto _ : state) {
    ok = passwordMatchesStored("Sommer2026!", stored, "");
    benchmark::DoNotOptimize(ok);
  }
  state.counters["accepted"] = ok ? 1 : 0;
}
BENCHMARK(BM_PasswordVerification)->Unit(benchmark::kMillisecond);

void BM_OldPasswordVerification(benchmark::State &state) {
  std::string stored;
  hashPassword(stored, "Sommer2026!");
  for (auto _ : state) benchmark::DoNotOptimize(passwordMatchesStored("Sommer2026!", stored, ""));
}
BENCHMARK(BM_OldPasswordVerification)->Unit(benchmark::kMicrosecond);

}  // namespace

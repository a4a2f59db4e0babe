// The special functions on a large store. "alle Schlüssel löschen" over
// 20,000 keys of one system (5,000 of them held by persons) in a store of
// 150,000 records, against a plain loop of the same returns, deactivations
// and journal lines in one change block; merging 5,000 keys with 2,500
// pairs of equal locking ids, against one pass that only groups them. Each
// reports the ratio and the saves the run made (files renamed into place).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchCoreFolder.h"
#include "data/HolderUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "platform/Files.h"
#include "tools/SpecialDeleteUnit.h"

namespace fs = std::filesystem;

namespace {

// Answers every question with Yes.
class TYesHooks : public TConsoleUiHooks {
 public:
  int askQuestion(TMsgKind, const std::string &, const std::string &, const std::vector<int> &, int) override {
    return mrYes;
  }
  void showMessage(TMsgKind, const std::string &, const std::string &) override {}
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 20,000 keys of system 1, 5,000 persons each holding one key, filled up
// with doors and cylinders to 150,000 records.
void fillStore(TBenchCoreFolder &f, std::vector<int64_t> &keys) {
  std::vector<int64_t> persons;
  f.change([&](TMiniDB &db) {
    db.reserveCapacity(150100);
    for (int i = 0; i < 20000; ++i) {
      const int64_t k = db.newRecord(4);
      db.setValue(k, "n", "Schlüssel " + std::to_string(i));
      db.setValue(k, "ks", "1");
      db.setValue(k, "total", "2");
      db.setValue(k, "cnt", "2");
      keys.push_back(k);
    }
    for (int i = 0; i < 5000; ++i) {
      const int64_t p = db.newRecord(5);
      db.setValue(p, "n", "Person " + std::to_string(i));
      persons.push_back(p);
    }
    for (int i = 0; i < 125000; ++i) {
      const int64_t r = db.newRecord(i % 2 ? 3 : 6);
      db.setValue(r, "n", "R" + std::to_string(i));
    }
  });
  f.change([&](TMiniDB &) {
    for (int i = 0; i < 5000; ++i) {
      std::string guid;
      changeHolderQuantity(guid, keys[size_t(i) * 4], false, TOwnerRef{owAPerson, persons[size_t(i)]}, 1, 0, 0, "",
                           "", "", "", "", 0, "");
    }
  });
}

void restore(TBenchCoreFolder &f, const std::string &saved) {
  fs::copy_file(saved, f.dataFile(), fs::copy_options::overwrite_existing);
  f.db->reloadDB();
}

void BM_DeleteAllKeys(benchmark::State &state) {
  TBenchCoreFolder f("special-delete", "");
  TYesHooks yes;
  setUiHooks(&yes);
  std::vector<int64_t> keys;
  fillStore(f, keys);
  const std::string saved = f.dataFile() + ".start";
  fs::copy_file(f.dataFile(), saved, fs::copy_options::overwrite_existing);
  double run = 0, plain = 0;
  int saves = 0;
  for (auto _ : state) {
    restore(f, saved);
    TFsFaultPlan counter;
    counter.steps = fsStepRename;
    fsSetFaultPlan(&counter);
    auto t0 = std::chrono::steady_clock::now();
    const int32_t deleted = massDeactivate("Schlüssel", 4, 1, "", "", 0);
    run = secondsSince(t0);
    fsSetFaultPlan(nullptr);
    saves = counter.count;
    if (deleted != 20000) state.SkipWithError("not every key deleted");

    restore(f, saved);
    t0 = std::chrono::steady_clock::now();
    int32_t token = 0;
    f.db->lockDatabaseFile(nullptr, token);
    f.db->reloadDB();
    f.db->beginUpdate();
    actionJournal().files()->beginDefer();
    for (int64_t key : keys) {
      std::string own, name;
      f.db->getValue(own, key, "own");
      if (!own.empty()) returnItemOfOwner(key, 0, "", 0);
      f.db->getDisplayText(name, key);
      if (f.db->deactivateRecord(key)) journalLogDelete(4, key, name);
    }
    f.db->endUpdate();
    actionJournal().files()->endDefer();
    f.db->unlockDatabaseFile(token);
    plain = secondsSince(t0);
  }
  state.counters["run_s"] = run;
  state.counters["plain_s"] = plain;
  state.counters["ratio"] = plain > 0 ? run / plain : 0;
  state.counters["files_renamed"] = saves;
  setUiHooks(&f.quiet);
  fs::remove(saved);
}
BENCHMARK(BM_DeleteAllKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MergeKeysOfSameLocking(benchmark::State &state) {
  TBenchCoreFolder f("merge", "");
  TYesHooks yes;
  setUiHooks(&yes);
  std::vector<int64_t> keys;
  f.change([&](TMiniDB &db) {
    for (int i = 0; i < 5000; ++i) {
      const int64_t k = db.newRecord(4);
      db.setValue(k, "n", "K" + std::to_string(i));
      db.setValue(k, "ks", "1");
      db.setValue(k, "k603", "L" + std::to_string(i / 2));
      db.setValue(k, "total", "1");
      db.setValue(k, "cnt", "1");
      keys.push_back(k);
    }
  });
  const std::string saved = f.dataFile() + ".start";
  fs::copy_file(f.dataFile(), saved, fs::copy_options::overwrite_existing);
  double run = 0, grouping = 0;
  for (auto _ : state) {
    restore(f, saved);
    auto t0 = std::chrono::steady_clock::now();
    const int32_t merged = mergeKeysOfSameLocking(1);
    run = secondsSince(t0);
    if (merged != 2500) state.SkipWithError("not every pair merged");
    restore(f, saved);
    t0 = std::chrono::steady_clock::now();
    std::unordered_map<std::string, std::vector<int64_t>> groups;
    for (int64_t k : keys) {
      std::string lockId;
      f.db->getValue(lockId, k, "k603");
      groups[lockId].push_back(k);
    }
    benchmark::DoNotOptimize(groups.size());
    grouping = secondsSince(t0);
  }
  state.counters["run_s"] = run;
  state.counters["grouping_s"] = grouping;
  state.counters["ratio"] = grouping > 0 ? run / grouping : 0;
  setUiHooks(&f.quiet);
  fs::remove(saved);
}
BENCHMARK(BM_MergeKeysOfSameLocking)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

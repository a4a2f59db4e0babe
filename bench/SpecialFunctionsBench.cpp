// The special functions on a large store. "alle Schlüssel löschen" over
// 20,000 keys of one system (5,000 of them held by persons) in a store of
// 150,000 records, against a plain loop of the same returns, deactivations
// and journal lines in one change block; merging 5,000 keys with 2,500
// pairs of equal locking ids (and, to show how the run grows with them,
// with 1 and 100 pairs), against one pass that only groups them. Each
// reports the ratio; the deletion also the saves the run made (files
// renamed into place), the merge also the guard alone (locks, reload, one
// changed record, the one save) and the processor time of the run, the
// rest of which is waiting for the disk. Merging keys of similar names:
// as many handed-out keys as plan keys, each handed-out key with one plan
// key whose name differs by separators or goes on after a blank, against
// one pass that groups every key's name with its separators dropped.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchCoreFolder.h"
#include "data/HolderUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "platform/Files.h"
#include "tools/BulkRunUnit.h"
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

double cpuSecondsSince(std::clock_t start) { return double(std::clock() - start) / CLOCKS_PER_SEC; }

// The guard of a merge alone, from the saved store: locks, reload, one
// changed record, the one save.
double guardAlone(TBenchCoreFolder &f, const std::string &saved, TBulkFunction function, int64_t key,
                  const char *field, const char *value, benchmark::State &state) {
  restore(f, saved);
  const auto t0 = std::chrono::steady_clock::now();
  {
    TBulkRun guarded(function);
    if (!guarded.allowed() || !guarded.start("")) state.SkipWithError("guard refused");
    f.db->setValue(key, field, value);
    guarded.finish();
  }
  return secondsSince(t0);
}

// A merge's times and its ratios to grouping the same keys (the processor
// time ratio when the grouping's processor time was taken).
void mergeCounters(benchmark::State &state, double run, double runCpu, double grouping, double guard,
                   double groupingCpu = 0) {
  state.counters["run_s"] = run;
  state.counters["run_cpu_s"] = runCpu;
  state.counters["grouping_s"] = grouping;
  state.counters["guard_s"] = guard;
  state.counters["ratio"] = grouping > 0 ? run / grouping : 0;
  state.counters["ratio_past_guard"] = grouping > 0 ? (run - guard) / grouping : 0;
  if (groupingCpu > 0) state.counters["cpu_ratio"] = runCpu / groupingCpu;
}

void BM_MergeKeysOfSameLocking(benchmark::State &state) {
  const int pairs = int(state.range(0));
  TBenchCoreFolder f("merge", "");
  TYesHooks yes;
  setUiHooks(&yes);
  std::vector<int64_t> keys;
  f.change([&](TMiniDB &db) {
    for (int i = 0; i < 5000; ++i) {
      const int64_t k = db.newRecord(4);
      db.setValue(k, "n", "K" + std::to_string(i));
      db.setValue(k, "ks", "1");
      // The first 2 x pairs keys share their locking id two by two.
      db.setValue(k, "k603", i < 2 * pairs ? "L" + std::to_string(i / 2) : "U" + std::to_string(i));
      db.setValue(k, "total", "1");
      db.setValue(k, "cnt", "1");
      keys.push_back(k);
    }
  });
  const std::string saved = f.dataFile() + ".start";
  fs::copy_file(f.dataFile(), saved, fs::copy_options::overwrite_existing);
  double run = 0, runCpu = 0, grouping = 0, guard = 0;
  for (auto _ : state) {
    restore(f, saved);
    auto t0 = std::chrono::steady_clock::now();
    const std::clock_t cpu0 = std::clock();
    const int32_t merged = mergeKeysOfSameLocking(1);
    runCpu = cpuSecondsSince(cpu0);
    run = secondsSince(t0);
    if (merged != pairs) state.SkipWithError("not every pair merged");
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
    // The guard alone: what a merge of a single pair cannot do without.
    guard = guardAlone(f, saved, bfMergeKeys, keys[0], "n", "K0 merged", state);
  }
  mergeCounters(state, run, runCpu, grouping, guard);
  setUiHooks(&f.quiet);
  fs::remove(saved);
}
BENCHMARK(BM_MergeKeysOfSameLocking)->Arg(1)->Arg(100)->Arg(2500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_MergeSimilarKeys(benchmark::State &state) {
  const int pairs = int(state.range(0));
  TBenchCoreFolder f("merge-similar", "");
  TYesHooks yes;
  setUiHooks(&yes);
  std::vector<int64_t> keys;
  f.change([&](TMiniDB &db) {
    for (int i = 0; i < pairs; ++i) {
      // Every other pair differs by separators only, the others by a word
      // after the handed-out key's name ("Tür 7" and "Tür 7 Büro", while
      // "Tür 71 Büro" stays apart).
      const std::string n = std::to_string(i);
      const bool separators = i % 2 == 0;
      const int64_t target = db.newRecord(4);
      db.setValue(target, "n", separators ? "Raum " + n + " Nord" : "Tür " + n);
      db.setValue(target, "ks", "1");
      db.setValue(target, "total", "1");
      db.setValue(target, "cnt", "0");
      db.setValue(target, "own", "held");
      const int64_t source = db.newRecord(4);
      db.setValue(source, "n", separators ? "Raum-" + n + "-Nord" : "Tür " + n + " Büro");
      db.setValue(source, "ks", "1");
      db.setValue(source, "total", "3");
      db.setValue(source, "cnt", "3");
      const int64_t door = db.newRecord(3);
      db.setValue(door, "n", "D" + n);
      db.link(source, door, 4, 3);
      keys.push_back(target);
      keys.push_back(source);
    }
  });
  const std::string saved = f.dataFile() + ".start";
  fs::copy_file(f.dataFile(), saved, fs::copy_options::overwrite_existing);
  double run = 0, runCpu = 0, grouping = 0, groupingCpu = 0, guard = 0;
  for (auto _ : state) {
    restore(f, saved);
    auto t0 = std::chrono::steady_clock::now();
    std::clock_t cpu0 = std::clock();
    const int32_t merged = mergeSimilarKeys(1);
    runCpu = cpuSecondsSince(cpu0);
    run = secondsSince(t0);
    if (merged != pairs) state.SkipWithError("not every pair merged");
    restore(f, saved);
    t0 = std::chrono::steady_clock::now();
    cpu0 = std::clock();
    std::unordered_map<std::string, std::vector<int64_t>> groups;
    for (int64_t k : keys) {
      std::string name;
      f.db->getDisplayText(name, k);
      groups[normalizeKeyNameForMatch(name)].push_back(k);
    }
    benchmark::DoNotOptimize(groups.size());
    groupingCpu = cpuSecondsSince(cpu0);
    grouping = secondsSince(t0);
    guard = guardAlone(f, saved, bfMergeSimilarKeys, keys[0], "cnt", "1", state);
  }
  mergeCounters(state, run, runCpu, grouping, guard, groupingCpu);
  setUiHooks(&f.quiet);
  fs::remove(saved);
}
BENCHMARK(BM_MergeSimilarKeys)->Arg(100)->Arg(2500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

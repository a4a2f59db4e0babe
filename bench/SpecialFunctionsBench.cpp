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
// one pass that groups every key's name with its separators dropped. Beside
// it, what such a merge cannot do without: the guard alone (its processor
// time too), and its 7,500 write-backs alone (the changed lines put in
// place, each copied once, without and with the time-travel journal that
// the program keeps), so that a ratio can be told from its floor. The merges run on the
// store alone and, as in the program, with its time-travel journal.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchCoreFolder.h"
#include "data/HolderUnit.h"
#include "data/TimeBackUnit.h"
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

// The guard of a merge alone: locks, reload, one changed record, the one
// save. (A function of its own, so that its instructions can be counted
// apart from the restore before it: --toggle-collect='*guardedChange*'.)
[[gnu::noinline]] void guardedChange(TBulkFunction function, int64_t key, const char *field, const char *value,
                                     benchmark::State &state) {
  TBulkRun guarded(function);
  if (!guarded.allowed() || !guarded.start("")) state.SkipWithError("guard refused");
  DB->setValue(key, field, value);
  guarded.finish();
}

// The guard alone, from the saved store (restored first, not timed); its
// wall time, and its processor time in cpu.
double guardAlone(TBenchCoreFolder &f, const std::string &saved, TBulkFunction function, int64_t key,
                  const char *field, const char *value, benchmark::State &state, double *cpu = nullptr) {
  restore(f, saved);
  const auto t0 = std::chrono::steady_clock::now();
  const std::clock_t cpu0 = std::clock();
  guardedChange(function, key, field, value, state);
  if (cpu) *cpu = cpuSecondsSince(cpu0);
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

// With the time-travel journal the program keeps beside its store (attached
// at start-up, the month's copy made then).
void attachTheProgramsJournal(TBenchCoreFolder &f) {
  attachTimebackLog(f.db.get(), (f.folder / "TimeTravel").string() + "/");
  f.db->saveMonthlySnapshotIfMissing();
}

// range(1): 1 with the program's time-travel journal.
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
  if (state.range(1)) attachTheProgramsJournal(f);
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
BENCHMARK(BM_MergeKeysOfSameLocking)
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({2500, 0})
    ->Args({2500, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A write-back of the merge: the record and the line it leaves, and
// whether the store journals it.
struct TWriteBack {
  int64_t id;
  std::string line;
  bool journalled;
};

// The write-backs alone, in the order given, on the store as restored:
// each line copied into the buffer that goes to the store (which gives the
// old line back), journalled where asked when a journal is attached, as the
// merge writes them back. The journal's lines reach its file at the end.
// (A function of its own: --toggle-collect='*writeBacksAlone*'.)
[[gnu::noinline]] void writeBacksAlone(TMiniDB &db, const std::vector<TWriteBack> &writeBacks) {
  std::string line;
  if (db.timebackLog) db.timebackLog->beginDefer();
  for (const TWriteBack &w : writeBacks) {
    line.assign(w.line);
    std::string snapshot;
    if (w.journalled && db.journalsRecordOutside(w.id)) snapshot = db.journalRecordOutside(w.id, line);
    db.writeRecordLineOutside(w.id, line, false, false);
    db.writeMonthCopyOutside(snapshot);
  }
  if (db.timebackLog) db.timebackLog->endDefer();
}

// The processor time of writeBacksAlone on the restored store, under the
// store's lock as in a run (taking it not timed).
double writeBacksCpu(TBenchCoreFolder &f, const std::string &saved, const std::vector<TWriteBack> &writeBacks) {
  restore(f, saved);
  int32_t token = 0;
  f.db->lockDatabaseFile(nullptr, token);
  const std::clock_t cpu0 = std::clock();
  writeBacksAlone(*f.db, writeBacks);
  const double cpu = cpuSecondsSince(cpu0);
  f.db->unlockDatabaseFile(token);
  return cpu;
}

// The floor of a merge of similar names: every key's name with its
// separators dropped, the keys grouped by it; the number of groups.
// (A function of its own, so that its instructions can be counted against
// the run's: --toggle-collect='*groupByName*', and the run's with
// --toggle-collect='mergeSimilarKeys(long)'. A pattern that also matches
// the run's own lambdas, such as 'mergeSimilarKeys*', turns the counting
// off inside those the compiler keeps as functions of their own.)
[[gnu::noinline]] size_t groupByName(const TMiniDB &db, const std::vector<int64_t> &keys) {
  std::unordered_map<std::string, std::vector<int64_t>> groups;
  for (int64_t k : keys) {
    std::string name;
    db.getDisplayText(name, k);
    groups[normalizeKeyNameForMatch(name)].push_back(k);
  }
  return groups.size();
}

// range(0): the pairs; range(1): 1 with the program's time-travel journal.
void BM_MergeSimilarKeys(benchmark::State &state) {
  const int pairs = int(state.range(0));
  TBenchCoreFolder f("merge-similar", "");
  TYesHooks yes;
  setUiHooks(&yes);
  std::vector<int64_t> keys, doors;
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
      doors.push_back(door);
    }
  });
  const std::string saved = f.dataFile() + ".start";
  fs::copy_file(f.dataFile(), saved, fs::copy_options::overwrite_existing);
  const bool journal = state.range(1) != 0;
  if (journal) attachTheProgramsJournal(f);
  double run = 0, runCpu = 0, grouping = 0, groupingCpu = 0, guard = 0, guardCpu = 0, swapsCpu = 0,
         journalledCpu = 0;
  for (auto _ : state) {
    restore(f, saved);
    auto t0 = std::chrono::steady_clock::now();
    std::clock_t cpu0 = std::clock();
    const int32_t merged = mergeSimilarKeys(1);
    runCpu = cpuSecondsSince(cpu0);
    run = secondsSince(t0);
    if (merged != pairs) state.SkipWithError("not every pair merged");
    // The merge's write-backs of each pair, one per changed record, in its
    // order (the handed-out key, the door, the plan key), each with the line
    // its record has after the run, and each journalled once where the
    // store keeps a journal. (Measured alone on the store without the
    // program's journal, then with one.)
    std::vector<TWriteBack> writeBacks;
    if (!journal) {
      writeBacks.reserve(size_t(pairs) * 3);
      for (size_t p = 0; p < size_t(pairs); ++p) {
        const int64_t key = keys[2 * p], source = keys[2 * p + 1], door = doors[p];
        const std::pair<int64_t, bool> order[] = {{key, true}, {door, true}, {source, true}};
        for (const auto &[id, journalled] : order)
          writeBacks.push_back({id, f.db->lines->items()[size_t(f.db->lineOfId(id))].text, journalled});
      }
    }
    restore(f, saved);
    t0 = std::chrono::steady_clock::now();
    cpu0 = std::clock();
    benchmark::DoNotOptimize(groupByName(*f.db, keys));
    groupingCpu = cpuSecondsSince(cpu0);
    grouping = secondsSince(t0);
    guard = guardAlone(f, saved, bfMergeSimilarKeys, keys[0], "cnt", "1", state, &guardCpu);
    if (!journal) {
      swapsCpu = writeBacksCpu(f, saved, writeBacks);
      // With the time-travel journal the program keeps: its month copy made
      // before (a one-time cost of the month's first change), then the same
      // write-backs with their journal lines.
      restore(f, saved);
      attachTimebackLog(f.db.get(), (f.folder / "TimeTravel").string() + "/");
      {
        std::string line = f.db->lines->items()[size_t(f.db->lineOfId(keys[0]))].text;
        f.db->writeMonthCopyOutside(f.db->journalRecordOutside(keys[0], line));
      }
      journalledCpu = writeBacksCpu(f, saved, writeBacks);
      f.db->timebackLog.reset();
    }
  }
  mergeCounters(state, run, runCpu, grouping, guard, groupingCpu);
  // What the run cannot do without, against the grouping: the guard, and
  // the write-backs without and with journal lines.
  state.counters["guard_cpu_s"] = guardCpu;
  if (!journal) {
    state.counters["swaps_cpu_s"] = swapsCpu;
    state.counters["swaps_journal_cpu_s"] = journalledCpu;
  }
  if (groupingCpu > 0 && !journal) {
    state.counters["guard_cpu_ratio"] = guardCpu / groupingCpu;
    state.counters["least_cpu_ratio"] = (guardCpu + swapsCpu) / groupingCpu;
    state.counters["least_journal_cpu_ratio"] = (guardCpu + journalledCpu) / groupingCpu;
  }
  setUiHooks(&f.quiet);
  fs::remove(saved);
}
BENCHMARK(BM_MergeSimilarKeys)->Args({100, 0})->Args({2500, 0})->Args({2500, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

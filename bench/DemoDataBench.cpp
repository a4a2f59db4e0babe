// The demo record generator on a large store: 20,000 doors in one building
// and 2,000 keys made first, then 20,000 cylinders with random links, then
// 130,000 persons with random links in runs of 20,000 (the window's most),
// 150,000 records made in all. Each run is timed against one plain save of
// the data file it leaves (written whole beside it and flushed), and
// reported as a ratio; the counters also carry the saves a run made (files
// renamed into place) and the processor time per record, which stays flat
// from run to run when the work grows with the records made.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/BenchCoreFolder.h"
#include "platform/Files.h"
#include "tools/DemoDataGenerator.h"

namespace fs = std::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the calling thread, in seconds: on a shared machine
// the wall time follows the load.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The whole file written beside itself and flushed: one plain save.
double plainSave(const std::string &file) {
  std::string bytes;
  {
    const int fd = fsOpen(file, O_RDONLY, 0, nullptr);
    if (fd < 0) std::abort();
    bytes.resize(size_t(fs::file_size(file)));
    fsReadAll(fd, bytes.data(), bytes.size(), file, nullptr);
    fsClose(fd, file, nullptr);
  }
  const std::string copy = file + ".raw";
  const auto t0 = std::chrono::steady_clock::now();
  const int fd = fsOpen(copy, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
  if (fd < 0) std::abort();
  fsWriteAll(fd, bytes.data(), bytes.size(), copy, nullptr);
  fsFsync(fd, copy, nullptr);
  fsClose(fd, copy, nullptr);
  const double took = secondsSince(t0);
  ::unlink(copy.c_str());
  return took;
}

// The folder with a building, seeded.
struct TDemoStore : TBenchCoreFolder {
  int64_t house = 0;
  TDemoStore() : TBenchCoreFolder("demo", "DE=Tür\r\nEN=Door\r\n\r\n// ID=99\r\nDE=Beispieldatensatz\r\nEN=Demo record\r\n") {
    change([&](TMiniDB &store) {
      house = store.newRecord(2);
      store.setValue(house, "n", "Hauptgebäude");
    });
    seedDemoRandom(4711);
  }
};

// One run of the generator against one plain save of the file it leaves.
void timedRun(benchmark::State &state, TDemoStore &store, uint8_t recordClass, const std::string &prefix,
              int32_t first, int32_t count) {
  TFsFaultPlan renames;
  renames.steps = fsStepRename;
  fsSetFaultPlan(&renames);
  const double c0 = threadCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t made = createDemoRecords(first, count, recordClass, prefix, "", 1, store.house, true);
  const double took = secondsSince(t0);
  const double cpu = threadCpuSeconds() - c0;
  fsSetFaultPlan(nullptr);
  if (made != count) state.SkipWithError("not every record was made");
  const double save = plainSave(store.dataFile());
  state.SetIterationTime(took);
  const std::string tag = prefix.substr(0, prefix.size() - 1) + "_" + std::to_string(first / 20000);
  state.counters[tag + "_s"] = took;
  state.counters[tag + "_save_s"] = save;
  state.counters[tag + "_ratio"] = save > 0 ? took / save : 0;
  state.counters[tag + "_saves"] = renames.count;
  state.counters[tag + "_cpu_us_per_record"] = 1e6 * cpu / count;
}

void BM_DemoData150k(benchmark::State &state) {
  for (auto _ : state) {
    TDemoStore store;
    // Made beforehand, without links: the doors and keys the links draw from.
    createDemoRecords(1, 20000, 3, "T ", "", 0, store.house, false);
    createDemoRecords(1, 2000, 4, "S ", "", 1, 0, false);
    timedRun(state, store, 6, "Z ", 1, 20000);
    for (int32_t first = 1; first <= 130000; first += 20000)
      timedRun(state, store, 5, "P ", first, std::min(20000, 130001 - first));
    state.counters["file_MB"] = double(fs::file_size(store.dataFile())) / 1e6;
  }
}
BENCHMARK(BM_DemoData150k)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// One run of persons, with random links, into a store of 20,000 doors and
// 2,000 keys: 20,000 and 40,000 persons, so the two times show whether the
// work grows with the records made and nothing more.
void BM_DemoPersonsRun(benchmark::State &state) {
  const auto count = int32_t(state.range(0));
  for (auto _ : state) {
    TDemoStore store;
    createDemoRecords(1, 20000, 3, "T ", "", 0, store.house, false);
    createDemoRecords(1, 2000, 4, "S ", "", 1, 0, false);
    timedRun(state, store, 5, "P ", 1, count);
  }
}
BENCHMARK(BM_DemoPersonsRun)->Arg(20000)->Arg(40000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

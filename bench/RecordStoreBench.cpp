// The record store on a large data folder: 150,000 records (keys with
// holder fields and door links, persons, doors with key links), about
// 60 MB. Each case is timed against plain file work on the same file in the
// same run, and reported as a ratio:
//   - open (load and index) against reading the file raw;
//   - one edit cycle that changes one record and saves, against writing the
//     file raw and flushing it to disk;
//   - time travel to a day late in a month (the month's copy opened and
//     50,000 journal entries replayed up to the day) against reading the
//     copy and the journal raw.
// The iteration time is the store's; the counters carry both times and the
// ratio. On a shared machine the wall times follow the load, so the cases
// that only read also report the time the thread spent on the processor
// (cpu_ratio); a save waits for the disk, so there the wall ratio is the one.
// The raw read goes into a buffer made once before the timing: filling a
// fresh 60 MB buffer with zeros and faulting its pages in cost many times
// the read itself (on a virtual machine some sixty times) and made the
// store look faster than reading its file.
// Each reading case is measured twice per iteration, each against its own
// floor:
//   - later: as the second and every later opening of a process, whose
//     lines land in memory an earlier opening gave back, against the raw
//     read into the buffer made before (later_ratio);
//   - first: the first opening of a process, whose memory is all fresh
//     (first touches fault every page in), against a read of the same files
//     into fresh memory (first_ratio). Each is made in a process of its own
//     (this program started again for that one case, as a time-travel
//     instance is a process of its own), which reads the files into fresh
//     memory and then opens them, and hands back both times.
// The page faults of the thread during each side (*_faults) tell how much
// of a time is that first-touch cost.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

extern char **environ;

#include "base/Base32TimeUnit.h"
#include "base/FileCtrl2.h"
#include "base/SLUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"
#include "platform/RtlDate.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPersons = 40000;
constexpr int kKeys = 80000;
constexpr int kDoors = 30000;
constexpr int kRecords = kPersons + kKeys + kDoors;
constexpr int kJournalEntries = 50000;

// The month of the journal (UTC): March 2026; the day shown is the 28th.
const TDateTime kMonthStart = encodeDate(2026, 3, 1);
const TDateTime kTarget = encodeDateTime(2026, 3, 28, 18, 0, 0, 0);

class TBenchEnv : public TFixedSysEnv {};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the calling thread, in seconds.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The page faults of the calling thread that needed no disk (first touches
// of fresh memory, mostly) so far.
int64_t threadMinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return int64_t(usage.ru_minflt);
}

// Wall and processor time and page faults summed over the iterations of one
// side.
struct TTimes {
  double wall = 0;
  double cpu = 0;
  int64_t faults = 0;
};

// Runs the work once and adds its times to the sum; the wall time of this run.
template <typename Work>
double timed(TTimes &sum, Work &&work) {
  const int64_t f0 = threadMinorFaults();
  const double c0 = threadCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  work();
  const double took = secondsSince(t0);
  sum.cpu += threadCpuSeconds() - c0;
  sum.faults += threadMinorFaults() - f0;
  sum.wall += took;
  return took;
}

std::string field(const std::string &key, const std::string &value) { return key + "=" + value; }
std::string coded(const std::string &key, const std::string &text) {
  return key + "=" + codeStoredValue(utf8ToUtf16(text));
}

std::string linkList(std::mt19937 &rng, int first, int count, int n) {
  std::string list;
  for (int i = 0; i < n; ++i) {
    if (!list.empty()) list += ';';
    list += std::to_string(first + int(rng() % unsigned(count)));
  }
  return list;
}

std::string recordLine(std::mt19937 &rng, int64_t id, int variant) {
  TQStringList f;
  f.Add(field("i", std::to_string(id)));
  const std::string remark = "Bemerkung " + std::to_string(id) + " " + std::string(145 + rng() % 90, 'x');
  if (id <= kPersons) {
    f.Add(field("c", "5"));
    f.Add(coded("cd", "2024-05-17 10:11:12"));
    f.Add(field("cu", "1"));
    f.Add(coded("n", "Mustermann " + std::to_string(id)));
    f.Add(coded("n2", "Erika"));
    f.Add(coded("Abt", id % 3 == 0 ? "Technik" : "Verwaltung"));
    f.Add(coded("Tel", "+49 30 " + std::to_string(1000000 + id)));
    f.Add(coded("rm", remark));
    f.Add(field("l4", linkList(rng, kPersons + 1, kKeys, 1 + int(rng() % 3))));
  } else if (id <= kPersons + kKeys) {
    f.Add(field("c", "4"));
    f.Add(coded("cd", "2023-11-02 08:00:00"));
    f.Add(field("cu", "1"));
    f.Add(coded("n", "S-" + std::to_string(id) + "-" + std::to_string(variant)));
    f.Add(field("ks", std::to_string(1 + id % 40)));
    std::string own;
    for (int h = 0; h < 1 + int(id % 2); ++h) {
      if (!own.empty()) own += ';';
      own += "E" + std::to_string(1 + rng() % kPersons) + "=1|2026-01-0" + std::to_string(1 + h) +
             "|2027-02-01|||||10:00:00|0|{00000000-0000-4000-8000-" + std::to_string(100000000000 + id * 2 + h) + "}";
    }
    f.Add(coded("own", own));
    f.Add(field("l3", linkList(rng, kPersons + kKeys + 1, kDoors, 2 + int(rng() % 4))));
    f.Add(field("l5", linkList(rng, 1, kPersons, 1)));
    f.Add(coded("rm", remark));
  } else {
    f.Add(field("c", "3"));
    f.Add(coded("cd", "2022-01-20 14:30:00"));
    f.Add(field("cu", "1"));
    f.Add(coded("n", "Tür " + std::to_string(id)));
    f.Add(coded("Raum", "Gebäude A, Raum " + std::to_string(id % 500)));
    f.Add(field("l4", linkList(rng, kPersons + 1, kKeys, 4 + int(rng() % 8))));
    f.Add(coded("rm", remark));
  }
  return fieldsToRecordLine(&f);
}

// The generated data folder, made once per run and removed at the end.
struct TBenchFolder {
  fs::path folder;
  std::string dataFile, snapshot, journal;
  TBenchEnv env;

  // The folder of this process; a first-opening process names its parent's.
  explicit TBenchFolder(const fs::path &existing = {}) {
    setSysEnv(&env);
    env.utcOffsetHours = 0;
    env.localNow = kTarget + 2;
    folder = existing.empty() ? fs::temp_directory_path() / ("vaultra-bench-store-" + std::to_string(::getpid()))
                              : existing;
    dataFile = (folder / "Data.qda").string();
    snapshot = (folder / "TimeTravel" / "2026" / "2026-03.qda").string();
    journal = (folder / "TimeTravel" / "2026" / "2026-03.tbl").string();
    if (!existing.empty()) {
      owner = false;
      return;
    }
    fs::remove_all(folder);
    fs::create_directories(folder / "TimeTravel" / "2026");

    std::mt19937 rng(42);
    std::string text = "\x01\r\nLastID=" + std::to_string(kRecords) + "\r\nFileTitle=\r\nAppName=Vaultra\r\nAppOptions=\r\n";
    text.reserve(64u << 20);
    for (int64_t id = 1; id <= kRecords; ++id) text += recordLine(rng, id, 0) + "\r\n";
    writeWhole(dataFile, text);
    writeWhole(snapshot, text);

    // 50,000 entries spread evenly over the month, on keys and persons.
    std::string entries = "\x01\r\n";
    entries.reserve(32u << 20);
    const double span = 31.0;
    for (int k = 0; k < kJournalEntries; ++k) {
      const double moment = kMonthStart + span * (k + 0.5) / kJournalEntries;
      const int64_t id = 1 + int64_t(rng() % unsigned(kPersons + kKeys));
      const std::string line = doubleToBase32Str(moment) + ";" + std::to_string(id) + ";1\t" + recordLine(rng, id, k + 1);
      entries += encodeJournalLine(line, false) + "\r\n";
    }
    writeWhole(journal, entries);
  }
  ~TBenchFolder() {
    if (!owner) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  bool owner = true;

  static void writeWhole(const std::string &file, const std::string &text) {
    const int fd = fsOpen(file, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
    if (fd < 0) std::abort();
    fsWriteAll(fd, text.data(), text.size(), file, nullptr);
    fsClose(fd, file, nullptr);
  }
};

TBenchFolder &benchFolder() {
  static TBenchFolder data;
  return data;
}

// Reads the whole file into the room that room(size) gives; the byte count.
template <typename Room>
int64_t readWhole(const std::string &file, Room &&room) {
  const int fd = fsOpen(file, O_RDONLY, 0, nullptr);
  if (fd < 0) return -1;
  const auto size = static_cast<size_t>(fs::file_size(file));
  char *const to = room(size);
  const int64_t n = fsReadAll(fd, to, size, file, nullptr);
  fsClose(fd, file, nullptr);
  benchmark::DoNotOptimize(to);
  return n;
}

// Reads the whole file into the buffer; the byte count. The buffer grows
// only when the file is larger than anything read into it before, so a
// first call outside the timing leaves only the reading to be timed.
int64_t rawRead(const std::string &file, std::string &buffer) {
  return readWhole(file, [&](size_t size) {
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
  });
}

// Reads the whole file into memory that nothing touched before: the read
// itself faults every page in. The memory goes back to the system after.
int64_t freshRead(const std::string &file) {
  std::unique_ptr<char[]> buffer;
  return readWhole(file, [&](size_t size) {
    buffer.reset(new char[size]);
    return buffer.get();
  });
}

// Writes the bytes as a new file next to the target and flushes them to disk.
void rawWrite(const std::string &file, const std::string &bytes) {
  const std::string copy = file + ".raw";
  ::unlink(copy.c_str());
  const int fd = fsOpen(copy, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
  if (fd < 0) std::abort();
  fsWriteAll(fd, bytes.data(), bytes.size(), copy, nullptr);
  fsFsync(fd, copy, nullptr);
  fsClose(fd, copy, nullptr);
}

// The counters of a case; cpu_ratio only for the cases that only read.
void report(benchmark::State &state, const TTimes &store, const TTimes &raw, int64_t iterations, bool withCpu) {
  state.counters["store_ms"] = 1000.0 * store.wall / double(iterations);
  state.counters["raw_ms"] = 1000.0 * raw.wall / double(iterations);
  state.counters["ratio"] = raw.wall > 0 ? store.wall / raw.wall : 0;
  if (withCpu) state.counters["cpu_ratio"] = raw.cpu > 0 ? store.cpu / raw.cpu : 0;
}

// Both sides of a reading case: later and first openings, with their floors.
struct TTwoWays {
  TTimes later, warm;  // later openings, raw reads into the buffer made before
  TTimes first, fresh;  // first openings, reads into fresh memory
};

void reportTwoWays(benchmark::State &state, const TTwoWays &t, int64_t n) {
  report(state, t.later, t.warm, n, true);
  state.counters["later_ratio"] = t.warm.wall > 0 ? t.later.wall / t.warm.wall : 0;
  state.counters["first_ms"] = 1000.0 * t.first.wall / double(n);
  state.counters["fresh_read_ms"] = 1000.0 * t.fresh.wall / double(n);
  state.counters["first_ratio"] = t.fresh.wall > 0 ? t.first.wall / t.fresh.wall : 0;
  state.counters["first_cpu_ratio"] = t.fresh.cpu > 0 ? t.first.cpu / t.fresh.cpu : 0;
  state.counters["later_faults"] = double(t.later.faults) / double(n);
  state.counters["first_faults"] = double(t.first.faults) / double(n);
  state.counters["fresh_faults"] = double(t.fresh.faults) / double(n);
}

// The reading cases, as one function each, for this process and for a
// first-opening process. Each fills a store the caller gives (and frees
// outside the timing); true when it worked.
bool openStore(const TBenchFolder &data, std::unique_ptr<TMiniDB> &db) {
  db = std::make_unique<TMiniDB>();
  return db->openDatabase(data.folder.string() + "/", "Data", "Vaultra") && db->lastId == kRecords;
}

// Time travel: the month's copy opened, the journal replayed to the day; the
// replay's share goes to replaySum when given.
bool travelInTime(const TBenchFolder &data, std::unique_ptr<TMiniDB> &tt, TTimes *replaySum) {
  tt = std::make_unique<TMiniDB>();
  bool ok = tt->openFile(data.snapshot, "Vaultra");
  tt->saveState = 4;
  tt->autoSave = false;
  TTimes ignored;
  timed(replaySum ? *replaySum : ignored, [&] { ok = ok && tt->replayOwnJournal(kTarget, true, nullptr, nullptr); });
  tt->journalSuppressedId = journalSuppressAll;
  return ok;
}

// The files a case reads, into fresh memory.
void freshReadOf(const TBenchFolder &data, bool travel) {
  if (travel) {
    freshRead(data.snapshot);
    freshRead(data.journal);
  } else {
    freshRead(data.dataFile);
  }
}

// A first-opening process: this program started with the case in this
// variable ("open" or "travel") and the folder and result file in the two
// after it. It runs only BM_FirstOfProcess.
constexpr const char *kFirstCase = "VAULTRA_BENCH_FIRST_CASE";
constexpr const char *kFirstFolder = "VAULTRA_BENCH_FIRST_FOLDER";
constexpr const char *kFirstResult = "VAULTRA_BENCH_FIRST_RESULT";

// In the first-opening process: the fresh read, then the case, each timed;
// the two times go to the result file as "wall cpu faults" lines.
void BM_FirstOfProcess(benchmark::State &state) {
  const bool travel = std::string(std::getenv(kFirstCase)) == "travel";
  TBenchFolder data{fs::path(std::getenv(kFirstFolder))};
  TConsoleUiHooks quiet;
  setUiHooks(&quiet);
  TTimes fresh, first;
  bool ok = false;
  std::unique_ptr<TMiniDB> db;
  for (auto _ : state) {
    timed(fresh, [&] { freshReadOf(data, travel); });
    timed(first, [&] { ok = travel ? travelInTime(data, db, nullptr) : openStore(data, db); });
  }
  std::ofstream out(std::getenv(kFirstResult));
  if (ok)
    for (const TTimes &t : {fresh, first}) out << t.wall << ' ' << t.cpu << ' ' << t.faults << '\n';
}
const bool firstOfProcessRegistered = [] {
  if (std::getenv(kFirstCase) && std::getenv(kFirstFolder) && std::getenv(kFirstResult))
    benchmark::RegisterBenchmark("BM_FirstOfProcess", BM_FirstOfProcess)->Iterations(1);
  return true;
}();

// Runs the case as the first opening of a new process; adds its times and
// those of its fresh read. False when that process failed.
bool firstOfProcess(const TBenchFolder &data, bool travel, TTimes &first, TTimes &fresh) {
  const std::string result = (data.folder / "first-of-process.txt").string();
  fs::remove(result);
  std::vector<std::string> env = {std::string(kFirstCase) + "=" + (travel ? "travel" : "open"),
                                  std::string(kFirstFolder) + "=" + data.folder.string(),
                                  std::string(kFirstResult) + "=" + result};
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  for (char **e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--benchmark_filter=^BM_FirstOfProcess/";
  char *argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  std::ifstream in(result);
  TTimes t[2];
  for (TTimes &one : t) in >> one.wall >> one.cpu >> one.faults;
  if (!in) return false;
  fresh.wall += t[0].wall;
  fresh.cpu += t[0].cpu;
  fresh.faults += t[0].faults;
  first.wall += t[1].wall;
  first.cpu += t[1].cpu;
  first.faults += t[1].faults;
  return true;
}

void BM_OpenDatabase(benchmark::State &state) {
  TBenchFolder &data = benchFolder();
  TConsoleUiHooks quiet;
  setUiHooks(&quiet);
  std::string buffer;
  rawRead(data.dataFile, buffer);
  std::unique_ptr<TMiniDB> db;
  // An opening before the loop, so that the later ones find memory an
  // earlier one gave back.
  openStore(data, db);
  db.reset();
  TTwoWays t;
  int64_t n = 0;
  for (auto _ : state) {
    // The first opening of a new process before the later one here, which
    // runs right after its raw read as the floor does.
    bool ok = firstOfProcess(data, false, t.first, t.fresh);
    timed(t.warm, [&] { rawRead(data.dataFile, buffer); });
    const double took = timed(t.later, [&] { ok = openStore(data, db) && ok; });
    db.reset();
    if (!ok) state.SkipWithError("database did not open");
    state.SetIterationTime(took);
    ++n;
  }
  reportTwoWays(state, t, n);
  state.counters["file_MB"] = double(fs::file_size(data.dataFile)) / 1e6;
}
BENCHMARK(BM_OpenDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EditCycleSave(benchmark::State &state) {
  TBenchFolder &data = benchFolder();
  TConsoleUiHooks quiet;
  setUiHooks(&quiet);
  auto db = std::make_unique<TMiniDB>();
  if (!db->openDatabase(data.folder.string() + "/", "Data", "Vaultra")) {
    state.SkipWithError("database did not open");
    return;
  }
  data.env.localNow = kTarget;  // the month's snapshot exists: no copy is due
  attachTimebackLog(db.get(), (data.folder / "TimeTravel").string() + "/");
  std::string bytes;
  loadFileToString(bytes, data.dataFile);
  TTimes store, raw;
  int64_t n = 0;
  for (auto _ : state) {
    const int64_t id = kPersons + 1 + (n * 7919) % kKeys;
    bool ok = false;
    const double took = timed(store, [&] {
      int32_t token = 0;
      ok = db->lockDatabaseFile(nullptr, token);
      db->reloadDB();
      ok = ok && db->lockRecordForEdit(id, false, token, false);
      db->setValue(id, "rm", "changed " + std::to_string(n));
      db->saveAndUnlockRecord(id);
      db->unlockDatabaseFile(token);
    });
    if (!ok || db->modified) state.SkipWithError("edit cycle failed");
    state.SetIterationTime(took);
    timed(raw, [&] { rawWrite(data.dataFile, bytes); });
    ++n;
  }
  report(state, store, raw, n, false);
  db.reset();
  fs::remove(data.dataFile + ".raw");
  // Later cases start from the file as generated.
  fs::copy_file(data.snapshot, data.dataFile, fs::copy_options::overwrite_existing);
}
BENCHMARK(BM_EditCycleSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TimeTravelLateInMonth(benchmark::State &state) {
  TBenchFolder &data = benchFolder();
  TConsoleUiHooks quiet;
  setUiHooks(&quiet);
  std::string snapshotBuffer, journalBuffer;
  rawRead(data.snapshot, snapshotBuffer);
  rawRead(data.journal, journalBuffer);
  std::unique_ptr<TMiniDB> tt;
  travelInTime(data, tt, nullptr);
  tt.reset();
  TTimes replay;
  TTwoWays t;
  int64_t n = 0;
  for (auto _ : state) {
    bool ok = firstOfProcess(data, true, t.first, t.fresh);
    timed(t.warm, [&] {
      rawRead(data.snapshot, snapshotBuffer);
      rawRead(data.journal, journalBuffer);
    });
    const double took = timed(t.later, [&] { ok = travelInTime(data, tt, &replay) && ok; });
    tt.reset();
    if (!ok) state.SkipWithError("time travel failed");
    state.SetIterationTime(took);
    ++n;
  }
  reportTwoWays(state, t, n);
  // The two parts of a later time travel: opening the copy, replaying the
  // journal.
  state.counters["replay_ms"] = 1000.0 * replay.wall / double(n);
  state.counters["open_ms"] = 1000.0 * (t.later.wall - replay.wall) / double(n);
  state.counters["open_cpu_ms"] = 1000.0 * (t.later.cpu - replay.cpu) / double(n);
  state.counters["replay_cpu_ms"] = 1000.0 * replay.cpu / double(n);
  state.counters["journal_MB"] = double(fs::file_size(data.journal)) / 1e6;
}
BENCHMARK(BM_TimeTravelLateInMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

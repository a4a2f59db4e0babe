// The data-folder lock and the save under load, on one folder of 30,000
// records (about 5 MB):
//   - 2, 4, 8, 16 and 32 processes (workstations) run edit cycles on the folder
//     at the same time for a few seconds each: take the lock, take in what
//     the others saved, change their own record, save the whole file, give
//     the lock back, and (pause_ms above 0) pause a random time up to twice
//     that before the next cycle, as a person would. Counted: saves per
//     second over all processes, lock timeouts (a cycle whose wait for the
//     lock ran out), the longest wait of any cycle for the lock, and changes
//     lost (a process's last saved value missing from the file afterwards), and
//     the longest time one cycle held the lock.
//     The wait goes on while the lock passes from holder to holder, so
//     timeouts stay at 0 however many workstations wait (the aim); a wait
//     gives up only when one holder keeps the lock past the limit. Each case runs twice in the same run: with
//     the wait on the lock itself, in turn (polling=0), and, behind the
//     switch, with the former wait that looked every 300 ms (polling=1).
//     Without pauses, a polling holder that comes back at once takes the
//     lock again before every waiter and saves without reading the others'
//     saves first: more saves per second, from fewer workstations, while
//     the others run out of tries.
// One edit cycle against a raw write of the same file is RecordStoreBench's.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/FileCtrl2.h"
#include "base/UiHooks.h"
#include "data/AccessProtectUnit.h"
#include "data/MiniDBUnit.h"
#include "platform/Codepages.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 30000;
constexpr double kSecondsPerRun = 5.0;

// Hooks that say nothing: a timed-out wait would otherwise print.
class TSilentHooks : public TConsoleUiHooks {
 public:
  void showMessage(TMsgKind, const std::string &, const std::string &) override {}
};

struct TLoadFolder {
  fs::path folder;
  std::string dataFile;

  TLoadFolder() {
    folder = fs::temp_directory_path() / ("vaultra-bench-lock-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    dataFile = (folder / "Data.qda").string();
    std::string text = "\x01\r\nLastID=" + std::to_string(kRecords) + "\r\nFileTitle=\r\nAppName=Vaultra\r\nAppOptions=\r\n";
    for (int id = 1; id <= kRecords; ++id) {
      TQStringList f;
      f.Add("i=" + std::to_string(id));
      f.Add("c=" + std::to_string(3 + id % 3));
      f.Add("n=" + codeStoredValue(utf8ToUtf16("Eintrag " + std::to_string(id))));
      f.Add("rm=" + codeStoredValue(utf8ToUtf16("Bemerkung " + std::string(120, 'x'))));
      f.Add("l4=" + std::to_string(1 + id % 997) + ";" + std::to_string(1 + id % 1009));
      text += fieldsToRecordLine(&f) + "\r\n";
    }
    TFsError err;
    if (!fsReplaceFile(dataFile, text.data(), text.size(), {}, &err)) std::abort();
  }
  ~TLoadFolder() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  std::string path() const { return folder.string() + "/"; }
};

TLoadFolder &loadFolder() {
  static TLoadFolder data;
  return data;
}

struct TWorkstationResult {
  int64_t record = 0;
  int64_t saves = 0;
  int64_t timeouts = 0;
  int64_t lastSaved = 0;
  int64_t longestWaitMs = 0;
  int64_t longestHoldMs = 0;
};

// One workstation: edit cycles on its own record until the time is up.
[[noreturn]] void runWorkstation(const std::string &folder, int64_t record, bool polling, int thinkMs, int readyFd,
                                 int goFd, int resultFd) {
  accessProtectionPollingWait = polling;
  TSilentHooks quiet;
  setUiHooks(&quiet);
  TWorkstationResult result;
  result.record = record;
  {
    // Opening is not what is measured: all start at once only after it.
    TMiniDB db;
    bool opened = false;
    for (int attempt = 0; attempt < 20 && !opened; ++attempt) opened = db.openDatabase(folder, "Data", "Vaultra");
    char c = opened ? 'r' : 'f';
    if (::write(readyFd, &c, 1) != 1 || !opened || ::read(goFd, &c, 1) != 1) ::_exit(4);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSecondsPerRun);
    int64_t value = 0;
    std::mt19937 rng(static_cast<unsigned>(record));
    while (std::chrono::steady_clock::now() < end) {
      if (thinkMs > 0) pauseMs(static_cast<int>(rng() % static_cast<unsigned>(2 * thinkMs + 1)));
      int32_t token = 0;
      const auto asked = std::chrono::steady_clock::now();
      const bool locked = db.lockDatabaseFile(nullptr, token);
      const int64_t waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - asked)
                                   .count();
      if (waitedMs > result.longestWaitMs) result.longestWaitMs = waitedMs;
      if (!locked) {
        ++result.timeouts;
        continue;
      }
      db.reloadDB();
      db.setValue(record, "r", std::to_string(++value));
      db.flushCacheAndSaveDB();
      if (!db.modified) {
        ++result.saves;
        result.lastSaved = value;
      }
      db.unlockDatabaseFile(token);
      const int64_t heldMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - asked)
                                 .count() -
                             waitedMs;
      result.longestHoldMs = std::max(result.longestHoldMs, heldMs);
    }
  }
  if (::write(resultFd, &result, sizeof result) != sizeof result) ::_exit(5);
  ::_exit(0);
}

void BM_FolderSavesUnderLoad(benchmark::State &state) {
  const int processes = static_cast<int>(state.range(0));
  const int thinkMs = static_cast<int>(state.range(1));
  const bool polling = state.range(2) != 0;
  TLoadFolder &data = loadFolder();
  for (auto _ : state) {
    int ready[2], go[2], results[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0 || ::pipe(results) != 0) std::abort();
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
      const pid_t child = ::fork();
      if (child == 0) runWorkstation(data.path(), 1 + p * 97, polling, thinkMs, ready[1], go[0], results[1]);
      children.push_back(child);
    }
    char c = 0;
    bool started = true;
    for (int p = 0; p < processes; ++p) started = ::read(ready[0], &c, 1) == 1 && c == 'r' && started;
    if (!started) {
      for (pid_t child : children) ::kill(child, SIGKILL);
      for (pid_t child : children) ::waitpid(child, nullptr, 0);
      state.SkipWithError("a workstation could not open the folder");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int p = 0; p < processes; ++p)
      if (::write(go[1], "g", 1) != 1) std::abort();
    std::vector<TWorkstationResult> got(static_cast<size_t>(processes));
    for (auto &r : got)
      if (::read(results[0], &r, sizeof r) != sizeof r) state.SkipWithError("a workstation failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (pid_t child : children) ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1], results[0], results[1]}) ::close(fd);
    state.SetIterationTime(seconds);

    // Every workstation's last saved value must be in the file.
    TSilentHooks quiet;
    setUiHooks(&quiet);
    TMiniDB check;
    int64_t lost = 0, saves = 0, timeouts = 0, longestWaitMs = 0, longestHoldMs = 0;
    if (!check.openDatabase(data.path(), "Data", "Vaultra")) state.SkipWithError("the folder did not open");
    // (The results come in the order the workstations ended.)
    for (const TWorkstationResult &r : got) {
      std::string v;
      check.getValue(v, r.record, "r");
      if (r.lastSaved > 0 && v != std::to_string(r.lastSaved)) ++lost;
      saves += r.saves;
      timeouts += r.timeouts;
      longestWaitMs = std::max(longestWaitMs, r.longestWaitMs);
      longestHoldMs = std::max(longestHoldMs, r.longestHoldMs);
    }
    setUiHooks(nullptr);
    state.counters["saves_per_s"] = double(saves) / seconds;
    state.counters["timeouts"] = double(timeouts);
    state.counters["timeout_pct"] = saves + timeouts > 0 ? 100.0 * double(timeouts) / double(saves + timeouts) : 0;
    state.counters["lost"] = double(lost);
    state.counters["longest_wait_ms"] = double(longestWaitMs);
    // A wait gives up only past one holder's limit: a timeout with every
    // hold shorter than that is a fault in seeing the lock change hands.
    state.counters["longest_hold_ms"] = double(longestHoldMs);
  }
}
BENCHMARK(BM_FolderSavesUnderLoad)
    ->ArgNames({"processes", "pause_ms", "polling"})
    ->ArgsProduct({{2, 4, 8, 16, 32}, {0, 100}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

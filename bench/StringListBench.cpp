// Loading and saving a 50 MB "name=value" text file with the string list,
// measured against a raw read and a raw write of the same bytes in the same
// run. The counters give the seconds per iteration of both and their ratio:
//   load_vs_raw_read   list load time / plain read() of the file
//   save_vs_raw_write  list save time / plain write() + fsync() of its bytes
// The save includes what makes it safe (temporary file, fsync, rename, folder
// fsync); the raw write is given its fsync too, so the ratio shows the cost
// of building the text and of the replacement, not of the disk flush itself.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/SLUnit.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileBytes = size_t(50) << 20;

// A private folder with the test file, removed when the program ends.
struct TBenchFolder {
  fs::path folder;
  std::string textFile;
  std::string bytes;

  TBenchFolder() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaultra-bench-XXXXXX";
    folder = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::temp_directory_path();
    textFile = (folder / "Values.ini").string();
    bytes.reserve(kFileBytes + 128);
    for (size_t i = 0; bytes.size() < kFileBytes; ++i) {
      bytes += "Key";
      bytes += std::to_string(i);
      bytes += (i % 7 == 0) ? "=M\xFCller, Stra\xDF" "e " : "=Door ";
      bytes += std::to_string(i * 7919 % 100000);
      bytes += " Building North, cylinder 4711\r\n";
    }
    TFsError err;
    fsReplaceFile(textFile, bytes.data(), bytes.size(), {}, &err);
  }
  ~TBenchFolder() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

TBenchFolder &bench() {
  static TBenchFolder folder;
  return folder;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string rawRead(const std::string &name) {
  std::string out;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::lseek(fd, 0, SEEK_SET);
  out.resize(size_t(size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t r = ::read(fd, out.data() + done, out.size() - done);
    if (r <= 0) break;
    done += size_t(r);
  }
  ::close(fd);
  out.resize(done);
  return out;
}

void rawWrite(const std::string &name, const std::string &bytes) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r <= 0) break;
    done += size_t(r);
  }
  ::fsync(fd);
  ::close(fd);
}

void BM_StringListLoad(benchmark::State &state) {
  auto &b = bench();
  benchmark::DoNotOptimize(rawRead(b.textFile));  // both start from a warm cache
  double raw = 0, list = 0;
  int32_t lines = 0;
  TStandardResult result = rOk;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string bytes = rawRead(b.textFile);
    benchmark::DoNotOptimize(bytes.data());
    auto t1 = Clock::now();
    TQStringList l;
    result = loadFileToStringlist(b.textFile, &l, true, true, 0);
    auto t2 = Clock::now();
    lines = l.Count();
    raw += seconds(t1 - t0);
    list += seconds(t2 - t1);
    state.SetIterationTime(seconds(t2 - t1));
  }
  if (result != rOk) state.SkipWithError("loading failed");
  double n = double(state.iterations());
  state.counters["raw_read_s"] = raw / n;
  state.counters["load_s"] = list / n;
  state.counters["load_vs_raw_read"] = raw > 0 ? list / raw : 0;
  state.counters["lines"] = lines;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.bytes.size()));
}
BENCHMARK(BM_StringListLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StringListSave(benchmark::State &state) {
  auto &b = bench();
  TQStringList l;
  if (loadFileToStringlist(b.textFile, &l, true, true, 0) != rOk) {
    state.SkipWithError("loading failed");
    return;
  }
  const std::string bytes = linesToAnsiBytes(&l);  // what the save writes
  const std::string rawName = (b.folder / "Raw.ini").string();
  const std::string listName = (b.folder / "Saved.ini").string();
  double raw = 0, list = 0;
  bool ok = true;
  for (auto _ : state) {
    auto t0 = Clock::now();
    rawWrite(rawName, bytes);
    auto t1 = Clock::now();
    ok = saveToFile_asAnsi(&l, listName) && ok;
    auto t2 = Clock::now();
    raw += seconds(t1 - t0);
    list += seconds(t2 - t1);
    state.SetIterationTime(seconds(t2 - t1));
  }
  if (!ok) state.SkipWithError("saving failed");
  double n = double(state.iterations());
  state.counters["raw_write_s"] = raw / n;
  state.counters["save_s"] = list / n;
  state.counters["save_vs_raw_write"] = raw > 0 ? list / raw : 0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_StringListSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

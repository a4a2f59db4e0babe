// Reading and writing a 50,000-row x 10-column workbook as xlsx and ods, and,
// when LibreOffice is installed, the time its headless CSV conversion takes
// for the same files as the peer's figure.
//
// BM_ReadXlsxPeak gives the peak memory of a process that reads the xlsx
// file, against openpyxl's 87 MiB for the same file (a figure measured once
// beside it, not in this run). The peak of a process only grows, so run it
// alone: bench_SpreadsheetBench --benchmark_filter=BM_ReadXlsxPeak
// The file is written by a child process, so the workbook it is made from
// never counts in the peak.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Spreadsheet.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRows = 50000, kCols = 10;

TSpreadsheetWorkbook &sampleBook() {
  static TSpreadsheetWorkbook book = [] {
    TSpreadsheetWorkbook b;
    TSpreadsheetSheet *sheet = b.addSheet("Data");
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kCols; ++c) {
        std::string text;
        switch (c % 4) {
          case 0: text = "Key " + std::to_string(r) + "-" + std::to_string(c); break;
          case 1: text = std::to_string(r * 37 + c); break;
          case 2: text = "Müller, Straße " + std::to_string(r % 500); break;
          default: text = "2024-03-" + std::to_string(1 + r % 28); break;
        }
        sheet->setCell(r, c, text);
      }
    return b;
  }();
  return book;
}

const fs::path &benchDir() {
  // Never destroyed, so that the exit handler still finds the path: a
  // static path would be gone before the handler runs, and the folder stay.
  static const fs::path *dir = [] {
    auto *d = new fs::path(fs::temp_directory_path() / ("vaultra-spreadsheet-bench-" + std::to_string(::getpid())));
    fs::create_directories(*d);
    std::atexit([] { std::error_code ec; fs::remove_all(benchDir(), ec); });
    return d;
  }();
  return *dir;
}

// The generated file of a format, written once by our writer.
std::string sampleFile(const char *extension) {
  fs::path file = benchDir() / (std::string("sample.") + extension);
  if (!fs::exists(file)) {
    if (!sampleBook().writeFile(file.string(), sfByExtension)) return {};
  }
  return file.string();
}

void writeBench(benchmark::State &state, const char *extension) {
  TSpreadsheetWorkbook &book = sampleBook();
  std::string file = (benchDir() / (std::string("out.") + extension)).string();
  for (auto _ : state)
    if (!book.writeFile(file, sfByExtension)) state.SkipWithError(book.error.c_str());
  state.counters["cells"] = double(kRows * kCols);
  state.counters["bytes"] = double(fs::file_size(file));
}

void readBench(benchmark::State &state, const char *extension) {
  std::string file = sampleFile(extension);
  if (file.empty()) {
    state.SkipWithError("the sample file could not be written");
    return;
  }
  for (auto _ : state) {
    TSpreadsheetWorkbook book;
    if (!book.readFile(file)) state.SkipWithError(book.error.c_str());
    benchmark::DoNotOptimize(book.active()->cellCount());
  }
  state.counters["cells"] = double(kRows * kCols);
}

int64_t peakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_maxrss) * 1024;
}

// openpyxl's peak memory reading the same 50,000 x 10 file, in MiB.
constexpr double kOpenpyxlPeakMiB = 87.0;

void BM_ReadXlsxPeak(benchmark::State &state) {
  const std::string file = (benchDir() / "peak.xlsx").string();
  if (!fs::exists(file)) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(sampleBook().writeFile(file, sfOOXML) ? 0 : 1);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the sample file could not be written");
      return;
    }
  }
  const int64_t before = peakBytes();
  for (auto _ : state) {
    TSpreadsheetWorkbook book;
    if (!book.readFile(file)) state.SkipWithError(book.error.c_str());
    benchmark::DoNotOptimize(book.active()->cellCount());
  }
  const double peakMiB = double(peakBytes()) / double(1 << 20);
  state.counters["peakMiB"] = peakMiB;
  state.counters["beforeMiB"] = double(before) / double(1 << 20);
  state.counters["ratio"] = peakMiB / kOpenpyxlPeakMiB;
  state.counters["fileMiB"] = double(fs::file_size(file)) / double(1 << 20);
}

// LibreOffice converting the same file to CSV (its start-up included, as a
// user or a script would see it).
void sofficeBench(benchmark::State &state, const char *extension) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    state.SkipWithError("LibreOffice (soffice) is not installed");
    return;
  }
  std::string file = sampleFile(extension);
  fs::path out = benchDir() / "soffice";
  fs::create_directories(out);
  std::string cmd = "HOME='" + out.string() + "' soffice --headless --norestore --convert-to csv --outdir '" +
                    out.string() + "' '" + file + "' >/dev/null 2>&1";
  for (auto _ : state) {
    fs::remove(out / "sample.csv");
    int rc = std::system(cmd.c_str());
    benchmark::DoNotOptimize(rc);
    if (!fs::exists(out / "sample.csv")) state.SkipWithError("soffice did not convert the file");
  }
}

void BM_WriteXlsx(benchmark::State &state) { writeBench(state, "xlsx"); }
void BM_WriteOds(benchmark::State &state) { writeBench(state, "ods"); }
void BM_ReadXlsx(benchmark::State &state) { readBench(state, "xlsx"); }
void BM_ReadOds(benchmark::State &state) { readBench(state, "ods"); }
void BM_SofficeCsvXlsx(benchmark::State &state) { sofficeBench(state, "xlsx"); }
void BM_SofficeCsvOds(benchmark::State &state) { sofficeBench(state, "ods"); }

BENCHMARK(BM_WriteXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteOds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXlsxPeak)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SofficeCsvXlsx)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SofficeCsvOds)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

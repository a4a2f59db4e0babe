// The text table's heavy paths: sorting a large list (sort keys with
// umlaut folding and natural numbers, then the stable sort), reading a
// large CSV file into a table, measured against a plain read of the same file
// in the same run, and the CSV export of a 50,000 x 10 table against writing
// the same bytes the same safe way.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/SLUnit.h"
#include "base/TableUnit.h"
#include "exchange/ExcelUnit.h"
#include "platform/Files.h"
#include "platform/Spreadsheet.h"

namespace {

// Gives the benchmark the row order, so each round sorts the same shuffled table.
class TBenchTable : public TTable {
 public:
  std::vector<TObject *> &rows() { return items; }
};

const char *const kNames[] = {"Müller", "Mueller", "Schäfer", "Öztürk", "Weiß", "Weiss", "Zimmermann",
                              "Becker", "Ärztehaus", "Tür", "Büro", "Lager", "Straße", "éclair"};

std::string sampleName(std::mt19937 &random) {
  return std::string(kNames[random() % std::size(kNames)]) + " " + std::to_string(random() % 1000) + "." +
         std::to_string(random() % 20);
}

void BM_TableSort200k(benchmark::State &state) {
  const int rowCount = static_cast<int>(state.range(0));
  std::mt19937 random(42);
  TBenchTable table;
  TTableRow *header = table.addRow();
  header->kind = rkHeader;
  header->setCellText(0, "Name");
  for (int i = 0; i < rowCount; ++i) {
    TTableRow *row = table.addRow();
    row->setCellText(0, sampleName(random));
    row->idA = i;
  }
  const std::vector<TObject *> original = table.rows();
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(original.begin(), original.end(), table.rows().begin());
    state.ResumeTiming();
    table.buildSortKeys(0, true, false);
    table.sortRows();
    benchmark::DoNotOptimize(table.row(1));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * rowCount);
}
BENCHMARK(BM_TableSort200k)->Arg(200000)->Unit(benchmark::kMillisecond);

// A CSV file of about the given size, as a spreadsheet program writes it:
// a byte-order mark, CR LF, quoted fields with separators, doubled quotes
// and line breaks inside quotes.
std::string makeCsvFile(size_t bytes) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vaultra-table-bench-" + std::to_string(::getpid()) + ".csv")).string();
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(7);
  std::string line;
  size_t written = 0;
  out << "\xEF\xBB\xBF" << "Nr;Name;Tür;Bemerkung;Datum;Anzahl\r\n";
  for (int i = 0; written < bytes; ++i) {
    line = std::to_string(i) + ";\"" + sampleName(random) + ", Abt. " + std::to_string(random() % 30) + "\";Tür " +
           std::to_string(random() % 500) + "a;";
    switch (random() % 4) {
      case 0: line += "\"Schlüssel \"\"Haupt\"\"\""; break;
      case 1: line += "\"erste Zeile\r\nzweite Zeile\""; break;
      case 2: line += "ohne Anführung"; break;
      default: break;
    }
    line += ";2024-0" + std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10) + ";" +
            std::to_string(random() % 100) + "\r\n";
    out << line;
    written += line.size();
  }
  return path;
}

std::string readWholeFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_CsvRead50MB(benchmark::State &state) {
  const std::string path = makeCsvFile(static_cast<size_t>(state.range(0)) << 20);
  const auto fileBytes = static_cast<int64_t>(std::filesystem::file_size(path));
  using Clock = std::chrono::steady_clock;
  double rawSeconds = 0, csvSeconds = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::string raw = readWholeFile(path);
    benchmark::DoNotOptimize(raw.data());
    const auto t1 = Clock::now();
    auto table = std::make_unique<TTable>();
    {
      TStringList lines;
      loadFileToStringlist(path, &lines, true, true, 65001);
      table->readCsvLines(&lines);
    }
    const auto t2 = Clock::now();
    rows = table->count();
    state.PauseTiming();
    table.reset();
    raw.clear();
    state.ResumeTiming();
    rawSeconds += std::chrono::duration<double>(t1 - t0).count();
    csvSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * fileBytes);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["raw_ms"] = rawSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["csv_ms"] = csvSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["csv_to_raw_ratio"] = rawSeconds > 0 ? csvSeconds / rawSeconds : 0;
}
BENCHMARK(BM_CsvRead50MB)->Arg(50)->Iterations(3)->Unit(benchmark::kMillisecond);

// The text of 50,000 cells, as every paint of a list or export asks for it:
// date cells (written in the locale's order) against plain text cells. A
// date cell must cost about what a text cell costs, not a locale look-up.
void BM_CellTexts50k(benchmark::State &state) {
  const bool dates = state.range(0) != 0;
  TTable table;
  TTableRow *row = table.addRow();
  for (int i = 0; i < 50000; ++i) {
    TTableCell *cell = row->addCell();
    if (dates) cell->setDate(45000.0 + i % 3000);
    else cell->text = "Tür " + std::to_string(i);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < row->count(); ++i) bytes += row->cell(i)->getText().size();
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * row->count());
}
BENCHMARK(BM_CellTexts50k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The export of a table as CSV (what a list's "export" writes) against
// writing the file's bytes alone, with the same whole-file replacement.
void BM_CsvExport50k(benchmark::State &state) {
  TTable table;
  for (int r = 0; r < 50000; ++r) {
    TTableRow *row = table.addRow();
    for (int c = 0; c < 10; ++c) {
      TTableCell *cell = row->addCell();
      switch (c % 5) {
        case 0: cell->text = "Key " + std::to_string(r) + "-" + std::to_string(c); break;
        case 1: cell->text = std::to_string(r * 37 + c); break;
        case 2: cell->text = "Müller, Straße " + std::to_string(r % 500); break;
        case 3: cell->setDate(45000.0 + r % 3000); break;
        default: cell->text = r % 7 ? "Büro \"Nord\"" : ""; break;
      }
    }
  }
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vaultra-table-bench-export-" + std::to_string(::getpid()) + ".csv"))
          .string();
  double exportSeconds = 0, writeSeconds = 0;
  std::string bytes;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!exportTableToSpreadsheet(&table, 0, 0, file, sfByExtension)) state.SkipWithError("the export failed");
    const auto t1 = std::chrono::steady_clock::now();
    if (bytes.empty()) {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto t2 = std::chrono::steady_clock::now();
    if (!fsReplaceFile(file, bytes.data(), bytes.size(), TFsReplaceOptions{}, nullptr))
      state.SkipWithError("the plain write failed");
    const auto t3 = std::chrono::steady_clock::now();
    exportSeconds += std::chrono::duration<double>(t1 - t0).count();
    writeSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  std::remove(file.c_str());
  state.counters["export_ms"] = exportSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["write_ms"] = writeSeconds * 1000 / static_cast<double>(state.iterations());
  state.counters["export_to_write_ratio"] = writeSeconds > 0 ? exportSeconds / writeSeconds : 0;
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_CsvExport50k)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// The table work underneath a table grid of 50,000 rows: building the rows
// and the stable sort by a column. The grid itself (handing it the table,
// sizing, sorting and painting) is measured by bench/ui/TableGridBench.cpp.

#include <benchmark/benchmark.h>

#include <memory>

#include "base/TableUnit.h"
#include "bench/GridBenchTable.h"

namespace {

void BM_FillTable(benchmark::State &state) {
  for (auto _ : state) {
    std::unique_ptr<TTable> t(makeGridBenchTable());
    benchmark::DoNotOptimize(t->count());
  }
}
BENCHMARK(BM_FillTable)->Unit(benchmark::kMillisecond);

void BM_SortTableByColumn(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TTable> t(makeGridBenchTable());
    state.ResumeTiming();
    t->buildSortKeys(0, false, false);
    t->sortRows();
    benchmark::DoNotOptimize(t->row(1));
  }
}
BENCHMARK(BM_SortTableByColumn)->Unit(benchmark::kMillisecond);

}  // namespace

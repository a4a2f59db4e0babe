// Filling, sorting and scrolling a table grid of 50,000 rows on an
// offscreen QApplication: handing the table to the grid, sizing the
// columns, a header-click sort and painting after a scroll to the end.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <cstdlib>

#include "bench/GridBenchTable.h"
#include "shell/ui/TableGridUnit.h"

namespace {

QApplication &app() {
  static int argc = 1;
  static char name[] = "TableGridBench";
  static char *argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication *a = new QApplication(argc, argv);
  return *a;
}

// A shown window filled by one table grid.
struct TGridHost {
  TGridHost() {
    host.resize(1000, 700);
    grid = new TTableGrid(&host);
    grid->setGeometry(0, 0, 1000, 700);
    host.show();
  }
  QApplication &application = app();  // before any widget
  QWidget host;
  TTableGrid *grid;
};

void BM_GridFill(benchmark::State &state) {
  TGridHost h;
  TTableGrid *grid = h.grid;
  for (auto _ : state) {
    state.PauseTiming();
    TTable *t = makeGridBenchTable();
    state.ResumeTiming();
    grid->setTable(t, true, true);
    grid->autoSizeColumns(true, 300);
    grid->viewport()->grab();
  }
}
BENCHMARK(BM_GridFill)->Unit(benchmark::kMillisecond);

void BM_GridSortAndScroll(benchmark::State &state) {
  TGridHost h;
  TTableGrid *grid = h.grid;
  grid->setTable(makeGridBenchTable(), true, true);
  int column = 0;
  for (auto _ : state) {
    grid->sortByColumn(column, true);  // alternates ascending and descending
    grid->scrollToBottom();
    grid->viewport()->grab();
    grid->scrollToTop();
    grid->viewport()->grab();
  }
}
BENCHMARK(BM_GridSortAndScroll)->Unit(benchmark::kMillisecond);

}  // namespace

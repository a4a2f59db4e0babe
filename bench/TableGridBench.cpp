// Filling, sorting and scrolling a table grid of 50,000 rows.
//
// Linked with the window layer (vaultra_shell, Qt6::Widgets) it measures the
// grid itself on an offscreen QApplication: handing the table to the grid,
// sizing the columns, a header-click sort and painting after a scroll to
// the end. Linked with the core libraries only, it measures the table work
// underneath: building the rows and the stable sort by a column.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/TableUnit.h"

#if __has_include(<QtWidgets/QApplication>)
#define VAULTRA_GRID_BENCH 1
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include "shell/ui/TableGridUnit.h"
#endif

namespace {

constexpr int kRows = 50000;

TTable *makeTable() {
  auto *t = new TTable();
  t->fixedRowCount = 1;
  TTableRow *h = t->addRow();
  h->kind = rkHeader;
  h->setCellText(0, "Schlüssel");
  h->setCellText(1, "Nummer");
  h->setCellText(2, "Gebäude");
  for (int i = 0; i < kRows; ++i) {
    TTableRow *r = t->addRow();
    r->setCellText(0, "Schlüssel " + std::to_string((i * 7919) % kRows));
    r->getCell(1)->setInteger(i);
    r->setCellText(2, "Gebäude\t" + std::to_string(i % 97));
  }
  return t;
}

void BM_FillTable(benchmark::State &state) {
  for (auto _ : state) {
    std::unique_ptr<TTable> t(makeTable());
    benchmark::DoNotOptimize(t->count());
  }
}
BENCHMARK(BM_FillTable)->Unit(benchmark::kMillisecond);

void BM_SortTableByColumn(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TTable> t(makeTable());
    state.ResumeTiming();
    t->buildSortKeys(0, false, false);
    t->sortRows();
    benchmark::DoNotOptimize(t->row(1));
  }
}
BENCHMARK(BM_SortTableByColumn)->Unit(benchmark::kMillisecond);

#ifdef VAULTRA_GRID_BENCH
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
    TTable *t = makeTable();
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
  grid->setTable(makeTable(), true, true);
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
#endif

}  // namespace

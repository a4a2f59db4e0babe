// The change log's window on a month of 200,000 journal lines over a
// 150,000-record snapshot, offscreen, against two baselines in the same run:
//  - the store's own replay of the same files alone (a second store);
//  - the same cell texts in a bare QAbstractTableModel over a string vector
//    shown in a QTableView (fill and column sizing).
// Aims: load and fill within 1.5 times replay plus bare fill; a filter
// refill within 2 times the bare fill.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <vector>

#include "base/SLUnit.h"
#include "bench/ChangeLogBenchStore.h"
#include "tools/ChangeLogUnit.h"
#include "tools/ui/ChangeLogUnitUi.h"

namespace {

QApplication &app() {
  static int argc = 1;
  static char name[] = "ChangeLogWindowBench";
  static char *argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication *a = new QApplication(argc, argv);
  return *a;
}

const double kMoment = encodeDateTime(2026, 6, 30, 0, 0, 0, 0);

class TBareModel : public QAbstractTableModel {
 public:
  std::vector<std::vector<QString>> rows;
  int columns = 0;
  int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(rows.size()); }
  int columnCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : columns; }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role != Qt::DisplayRole) return QVariant();
    const auto &row = rows[size_t(index.row())];
    return size_t(index.column()) < row.size() ? row[size_t(index.column())] : QString();
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }
};

// The floor's plain table view over the bare model, shown at the window's size.
struct TBareView {
  TBareModel model;
  QTableView view;
  TBareView() {
    view.setModel(&model);
    view.resize(1000, 600);
    view.show();
  }
};

// The cell texts the change log shows for the month.
const std::vector<std::vector<QString>> &cellTexts(int &columns) {
  static std::vector<std::vector<QString>> texts;
  static int cols = 0;
  if (texts.empty()) {
    TChangeLog log;
    log.moment = kMoment;
    log.loadMonth();
    log.fill();
    cols = log.columnCount;
    for (const TChangeLogRow &row : log.rows) {
      std::vector<QString> r;
      for (const std::string &cell : row.cells) r.push_back(QString::fromStdString(cell));
      texts.push_back(std::move(r));
    }
  }
  columns = cols;
  return texts;
}

void BM_ReplayOwnJournalAlone(benchmark::State &state) {
  changeLogStore();
  for (auto _ : state) benchmark::DoNotOptimize(replayMonthAlone(kMoment));
}
BENCHMARK(BM_ReplayOwnJournalAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BareFill(benchmark::State &state) {
  app();
  changeLogStore();
  int columns = 0;
  const auto &texts = cellTexts(columns);
  TBareView floorView;
  TBareModel &model = floorView.model;
  QTableView &view = floorView.view;
  for (auto _ : state) {
    model.rows = texts;
    model.columns = columns;
    model.reset();
    view.resizeColumnsToContents();
    QApplication::processEvents();
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_BareFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowLoadAndFill(benchmark::State &state) {
  app();
  changeLogStore();
  TChangeLogForm form;
  form.show();
  for (auto _ : state) {
    TChangeLog log;
    log.moment = kMoment;
    log.loadMonth();
    form.prepare(log);
    QApplication::processEvents();
    benchmark::DoNotOptimize(form.model->rowCount());
    form.log = nullptr;
    form.model->log = nullptr;
    form.model->reset();
  }
}
BENCHMARK(BM_WindowLoadAndFill)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WindowFilterRefill(benchmark::State &state) {
  app();
  changeLogStore();
  TChangeLogForm form;
  form.show();
  TChangeLog log;
  log.moment = kMoment;
  log.loadMonth();
  form.prepare(log);
  for (auto _ : state) {
    log.userFilter = log.userFilter == 0 ? 1 : 0;
    form.fillGrid();
    QApplication::processEvents();
    benchmark::DoNotOptimize(form.model->rowCount());
  }
  form.log = nullptr;
  form.model->log = nullptr;
}
BENCHMARK(BM_WindowFilterRefill)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window beside its floors, in turns within one run: load and fill
// against the replay alone plus the bare fill, a filter refill (to one user
// and back) against the bare fill. Counters: the medians in milliseconds of
// wall time and the two ratios (aims: 1.5 and 2), and the same ratios of the
// main thread's processor time, which other work on the machine disturbs less.
void BM_WindowAgainstFloors(benchmark::State &state) {
  app();
  changeLogStore();
  int columns = 0;
  const auto &texts = cellTexts(columns);
  TBareView floorView;
  TBareModel &model = floorView.model;
  QTableView &view = floorView.view;
  TChangeLogForm form;
  form.show();
  struct TSpan {
    double wall = 0, cpu = 0;
  };
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return TSpan{std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                 double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6};
  };
  std::vector<double> replay, bare, load, refill, replayCpu, bareCpu, loadCpu, refillCpu;
  auto since = [&](const TSpan &from, std::vector<double> &wall, std::vector<double> &cpu) {
    const TSpan to = now();
    wall.push_back(to.wall - from.wall);
    cpu.push_back(to.cpu - from.cpu);
  };
  for (auto _ : state) {
    TSpan from = now();
    benchmark::DoNotOptimize(replayMonthAlone(kMoment));
    since(from, replay, replayCpu);
    from = now();
    model.rows = texts;
    model.columns = columns;
    model.reset();
    view.resizeColumnsToContents();
    QApplication::processEvents();
    since(from, bare, bareCpu);
    TChangeLog log;
    log.moment = kMoment;
    from = now();
    log.loadMonth();
    form.prepare(log);
    QApplication::processEvents();
    since(from, load, loadCpu);
    for (int64_t user : {int64_t(1), int64_t(0)}) {
      from = now();
      log.userFilter = user;
      form.fillGrid();
      QApplication::processEvents();
      since(from, refill, refillCpu);
    }
    form.log = nullptr;
    form.model->log = nullptr;
    form.model->reset();
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  state.counters["replay_ms"] = median(replay);
  state.counters["bare_ms"] = median(bare);
  state.counters["load_ms"] = median(load);
  state.counters["refill_ms"] = median(refill);
  state.counters["load_ratio"] = median(load) / (median(replay) + median(bare));
  state.counters["refill_ratio"] = median(refill) / median(bare);
  state.counters["load_cpu_ratio"] = median(loadCpu) / (median(replayCpu) + median(bareCpu));
  state.counters["refill_cpu_ratio"] = median(refillCpu) / median(bareCpu);
}
BENCHMARK(BM_WindowAgainstFloors)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

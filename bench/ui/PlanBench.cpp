// The locking plan window on a large system: 5,000 keys (a few general
// master keys) against 20,000 doors, each with a cylinder of the system,
// cylinders linked to keys and to groups with keys, in a store of 150,000
// records, offscreen. Measured: opening to the first paint (queries, fill,
// sizing, paint), a column toggle, unused keys off, a click and a scroll to
// the far corner. Baseline in the same run: the same texts and marks,
// precomputed, in a bare table model over a byte array with a QTableView:
// its fill, sizing and paint, its repaint after a click and after the
// scroll. Also reported: bytes of the mark store per cell. Two plans: the
// doors with a cylinder each (argument 0), and 20,000 cylinders of the
// system without doors (argument 1). Times are processor time of the
// process, so other work on a shared machine does not count.

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <ctime>
#include <vector>

#include "bench/BenchCoreFolder.h"
#include "data/KeysystemUnit.h"
#include "shell/UnitVT100Win.h"
#include "tools/ui/PlanUnitUi.h"

namespace {

constexpr int kKeys = 5000, kDoors = 20000, kRecords = 150000;

QApplication &app() {
  static int argc = 1;
  static char name[] = "PlanBench";
  static char *argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication *a = new QApplication(argc, argv);
  return *a;
}

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename Work>
double timed(Work &&work) {
  const double t0 = processSeconds();
  work();
  return processSeconds() - t0;
}

void paint(QTableView *view) {
  QPixmap pixmap(view->viewport()->size());
  view->viewport()->render(&pixmap);
}

struct TPlanStore : TBenchCoreFolder {
  explicit TPlanStore(bool withDoors) : TBenchCoreFolder("plan-matrix", (app(), "DE=Tür\r\nEN=Door\r\n")) {
    change([&](TMiniDB &db) {
      db.reserveCapacity(kRecords + 10);
      std::vector<int64_t> keys, groups;
      for (int i = 0; i < kKeys; ++i) {
        const int64_t k = db.newRecord(4);
        db.setValue(k, "n", "Schlüssel " + std::to_string(i));
        db.setValue(k, "ks", "1");
        db.setValue(k, "kt", i < 5 ? "5" : i % 3 ? "2" : "3");
        db.setValue(k, "total", "2");
        keys.push_back(k);
      }
      for (int g = 0; g < 100; ++g) {
        const int64_t group = db.newRecord(7);
        db.setValue(group, "n", "Gruppe " + std::to_string(g));
        for (int j = 0; j < 10; ++j) db.link(keys[size_t(5 + (g * 10 + j) % (kKeys - 5))], group, 4, 7);
        groups.push_back(group);
      }
      for (int d = 0; d < kDoors; ++d) {
        const int64_t cylinder = db.newRecord(6);
        db.setValue(cylinder, "n", "Z " + std::to_string(d));
        db.setValue(cylinder, "ks", "1");
        if (d % 50 == 0) db.setValue(cylinder, "k605", "Z");
        if (withDoors) {
          const int64_t door = db.newRecord(3);
          db.setValue(door, "n", "Tür " + std::to_string(d));
          db.setValue(door, "pos", std::to_string(d));
          db.link(door, cylinder, 3, 6);
        } else {
          db.setValue(cylinder, "pos", std::to_string(d));
        }
        for (int j = 0; j < 3; ++j) db.link(keys[size_t(5 + (d * 7 + j * 13) % (kKeys - 5))], cylinder, 4, 6);
        if (d % 4 == 0) db.link(cylinder, groups[size_t(d % 100)], 6, 7);
      }
      const int filler = kRecords - db.countActiveOfClass(3) - db.countActiveOfClass(4) - db.countActiveOfClass(6) -
                         db.countActiveOfClass(7);
      for (int i = 0; i < filler; ++i) db.setValue(db.newRecord(5), "n", "Person " + std::to_string(i));
    });
    keysystemNames[1] = "Groß";
    refillKeysystemCombos();
  }
};

// The bare baseline: texts and one byte per mark, precomputed.
class TBareModel : public QAbstractTableModel {
 public:
  std::vector<QString> texts;  // rows x columns of the fixed part (row-major), key texts in rows 0-1
  std::vector<char> marks;
  int rows = 0, columns = 0, fixedColumns = 0;
  int rowCount(const QModelIndex &) const override { return rows; }
  int columnCount(const QModelIndex &) const override { return columns; }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role != Qt::DisplayRole) return QVariant();
    const int r = index.row(), c = index.column();
    if (r >= 3 && c >= fixedColumns) {
      const char m = marks[size_t(r - 3) * size_t(columns - fixedColumns) + size_t(c - fixedColumns)];
      return m ? QVariant(QString(QChar(m))) : QVariant();
    }
    return texts[size_t(r) * size_t(fixedColumns + 1) + size_t(std::min(c, fixedColumns))];
  }
  void reset() {
    beginResetModel();
    endResetModel();
  }
};

void BM_PlanMatrix(benchmark::State &state) {
  TPlanStore store(state.range(0) == 0);
  for (auto _ : state) {
    TPlanForm *form = planForm();
    form->resize(1600, 1000);
    double open = 0, toggle = 0, unused = 0, click = 0, scroll = 0;
    open = timed([&] {
      form->fillCombos();
      form->buildPlan();
      form->show();
      paint(form->Grid);
    });
    const TPlanMatrix &m = form->matrix;
    // Fill, sizing and paint without the queries: the matrix stands.
    const double fillPaint = timed([&] {
      form->model->reset();
      form->autoSizePlanGrid();
      paint(form->Grid);
    });
    toggle = timed([&] {
      form->viewItems[pcLock]->trigger();
      paint(form->Grid);
    });
    unused = timed([&] {
      form->UnusedKeysCheck->click();
      paint(form->Grid);
    });
    click = timed([&] {
      form->selectCell(10, m.firstKeyColumn() + 5);
      paint(form->Grid);
    });
    scroll = timed([&] {
      form->Grid->scrollTo(form->model->index(m.gridRowCount() - 1, m.gridColumnCount() - 1));
      paint(form->Grid);
    });

    // Baseline: the same grid, precomputed.
    TBareModel bare;
    bare.rows = m.gridRowCount();
    bare.columns = m.gridColumnCount();
    bare.fixedColumns = m.firstKeyColumn();
    bare.texts.resize(size_t(bare.rows) * size_t(bare.fixedColumns + 1));
    for (int r = 0; r < bare.rows; ++r)
      for (int c = 0; c <= bare.fixedColumns; ++c)
        bare.texts[size_t(r) * size_t(bare.fixedColumns + 1) + size_t(c)] = QString::fromStdString(m.cellText(r, c));
    bare.marks.resize(size_t(bare.rows - 3) * size_t(bare.columns - bare.fixedColumns));
    for (int r = 3; r < bare.rows; ++r)
      for (int c = bare.fixedColumns; c < bare.columns; ++c)
        bare.marks[size_t(r - 3) * size_t(bare.columns - bare.fixedColumns) + size_t(c - bare.fixedColumns)] =
            m.mark(r, c);
    QTableView view;
    view.resize(1600, 1000);
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.horizontalHeader()->setDefaultSectionSize(24);
    view.verticalHeader()->setDefaultSectionSize(24);
    const double bareFill = timed([&] {
      view.setModel(&bare);
      bare.reset();
      for (int c = 0; c < bare.fixedColumns; ++c) view.setColumnWidth(c, 120);
      for (int c = bare.fixedColumns; c < bare.columns; ++c) view.setColumnWidth(c, 24);
      view.setRowHeight(0, 120);
      view.setRowHeight(1, 120);
      view.show();
      paint(&view);
    });
    const double bareClick = timed([&] {
      view.setCurrentIndex(bare.index(10, bare.fixedColumns + 5));
      view.viewport()->update();
      paint(&view);
    });
    const double bareScroll = timed([&] {
      view.scrollTo(bare.index(bare.rows - 1, bare.columns - 1));
      paint(&view);
    });
    state.counters["open_s"] = open;
    state.counters["toggle_s"] = toggle;
    state.counters["unused_off_s"] = unused;
    state.counters["click_s"] = click;
    state.counters["scroll_s"] = scroll;
    state.counters["bare_fill_s"] = bareFill;
    state.counters["fill_paint_s"] = fillPaint;
    state.counters["fill_ratio"] = fillPaint / bareFill;
    state.counters["open_ratio"] = open / bareFill;
    state.counters["click_ratio"] = click / bareClick;
    state.counters["scroll_ratio"] = scroll / bareScroll;
    state.counters["rows"] = double(m.rows().size());
    state.counters["keys"] = double(m.shownKeyCount());
    state.counters["bytes_per_cell"] =
        double(m.markBytes()) / double(std::max<size_t>(1, m.rows().size() * m.shownKeyCount()));
    form->hide();
  }
}
BENCHMARK(BM_PlanMatrix)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The floor plan frame on a large plan: a 10,000 x 7,000 JPEG with 2,000
// door symbols in a store of 150,000 records, offscreen. Each case is timed
// against bare Qt work in the same run and reported as a ratio:
//   - open (showPlan) against reading the file with QImageReader and
//     painting 2,000 bars on it;
//   - each zoom step from 100 up to 200 and down to 12 against
//     QImage::scaled (smooth) of the picture plus 2,000 bars; then the same
//     steps again (views already made);
//   - 200 drag and hover steps against painting a 1,600 x 1,000 viewport.
// Peak memory (resident set) is reported in MB.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/FileCtrl2.h"
#include "bench/BenchCoreFolder.h"
#include "base/GraphicsHelpers.h"
#include "tools/FloorplanDoorsUnit.h"
#include "tools/PictureFileHelpers.h"
#include "tools/ui/FloorplanFrameUnitUi.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 10000, kHeight = 7000, kSymbols = 2000, kRecords = 150000;

QApplication &app() {
  static int argc = 1;
  static char name[] = "FloorplanBench";
  static char *argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication *a = new QApplication(argc, argv);
  return *a;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
template <typename Work>
double timed(Work &&work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return secondsSince(t0);
}

double peakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// The symbols' places: a grid over the plan.
QPoint symbolPoint(int i) { return QPoint(100 + (i % 50) * 195, 100 + (i / 50) * 170); }

void paintBars(QImage &image, double scale) {
  QPainter painter(&image);
  for (int i = 0; i < kSymbols; ++i) {
    const QPoint p = symbolPoint(i) * scale;
    painter.fillRect(QRect(p, QSize(std::max(1, int(40 * scale)), std::max(1, int(8 * scale)))), QColor(0, 224, 255));
  }
}

// The data folder: a store of 150,000 records, a building with the plan of
// floor "EG", 2,000 doors each with a symbol on it; the plan as a JPEG.
struct TPlanStore : TBenchCoreFolder {
  int64_t house = 0;
  std::string picture;

  TPlanStore() : TBenchCoreFolder("plan", (app(), "DE=Tür\r\nEN=Door\r\n")) {
    change([&](TMiniDB &store) {
      house = store.newRecord(2);
      store.setValue(house, "n", "Hauptgebäude");
      const int64_t plan = store.newRecord(classFloorplan);
      store.setValue(plan, "flr", "EG");
      store.link(plan, house, classFloorplan, 2);
      for (int i = 0; i < kSymbols; ++i) {
        const int64_t door = store.newRecord(3);
        store.setValue(door, "n", "Tür " + std::to_string(i + 1));
        store.setValue(door, "flr", "EG");
        store.link(door, house, 3, 2);
        const int64_t symbol = store.newRecord(classPlanComponent);
        store.setIntValue(symbol, "typ", 3);
        store.link(plan, symbol, classFloorplan, classPlanComponent);
        const QPoint p = symbolPoint(i);
        store.setValue(symbol, "xy", std::to_string(p.x()) + ";" + std::to_string(p.y()));
        store.setIntValue(symbol, "dim", 40);
        store.setIntValue(symbol, "rot", i % 8);
        store.link(symbol, door, classPlanComponent, 3);
      }
      while (store.lastId < kRecords) {
        const int64_t person = store.newRecord(5);
        store.setValue(person, "n", "Person " + std::to_string(person));
      }
    });

    // A plan: light rooms between dark walls, with some noise for the JPEG.
    TBitmap24 bitmap;
    bitmap.width = kWidth;
    bitmap.height = kHeight;
    bitmap.data.assign(size_t(kWidth) * kHeight * 3, 0xF0);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (x % 400 < 6 || y % 350 < 6) std::fill_n(bitmap.pixel(x, y), 3, uint8_t(30 + (x ^ y) % 20));
    floorplanPictureFile(picture, house, "EG");
    fs::create_directories(fs::path(picture).parent_path());
    const std::string jpeg = encodeJpeg(bitmap, 85);
    std::ofstream(picture, std::ios::binary).write(jpeg.data(), std::streamsize(jpeg.size()));
  }
};

TPlanStore &planStore() {
  static TPlanStore store;
  return store;
}

struct TFrameHost {
  TFrameHost() {
    page.resize(1600, 1040);
    auto *layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    frame = new TFloorPlanFrame(&page);
    layout->addWidget(frame);
    frame->setup();
    page.show();
    QApplication::processEvents();
  }
  QWidget page;
  TFloorPlanFrame *frame;
};

void report(benchmark::State &state, const std::string &name, double ours, double bare) {
  state.counters[name + "_ms"] = 1000 * ours;
  state.counters[name + "_bare_ms"] = 1000 * bare;
  state.counters[name + "_ratio"] = bare > 0 ? ours / bare : 0;
}

void BM_FloorplanLargePlan(benchmark::State &state) {
  TPlanStore &store = planStore();
  for (auto _ : state) {
    TFrameHost host;
    TFloorPlanFrame *frame = host.frame;
    // Open.
    const double bareOpen = timed([&] {
      QImageReader reader(QString::fromStdString(store.picture));
      reader.setAllocationLimit(1024);
      QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
      paintBars(image, 1.0);
      benchmark::DoNotOptimize(image.constBits());
    });
    const double open = timed([&] {
      frame->showPlan(store.house, "EG", 0);
      frame->TheDisplayImage->repaint();
    });
    if (!frame->TheDisplayImage->isVisible()) state.SkipWithError("the plan did not show");
    report(state, "open", open, bareOpen);
    state.SetIterationTime(open);

    // Zoom steps: 100 -> 150 -> 200, then down to 12, twice.
    QImage source(QString::fromStdString(store.picture));
    for (int pass = 0; pass < 2; ++pass) {
      double ours = 0, bare = 0;
      int steps = 0;
      const auto step = [&](bool in) {
        ours += timed([&] {
          if (in)
            frame->logic.zoomIn();
          else
            frame->logic.zoomOut();
          frame->TheDisplayImage->repaint();
        });
        const double scale = frame->logic.visual->zoom / 100.0;
        bare += timed([&] {
          QImage scaled = source.scaled(int(kWidth * scale), int(kHeight * scale), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
          paintBars(scaled, scale);
          benchmark::DoNotOptimize(scaled.constBits());
        });
        ++steps;
      };
      while (frame->logic.visual->zoom < 200) step(true);
      while (frame->logic.visual->zoom > 12) step(false);
      while (frame->logic.visual->zoom < 100) step(true);
      report(state, pass == 0 ? "zoom" : "zoom_again", ours / steps, bare / steps);
    }

    // 200 drag and hover steps at 100 %.
    QImage viewport(1600, 1000, QImage::Format_RGB888);
    const double bareDrag = timed([&] {
      for (int i = 0; i < 200; ++i) {
        QPainter painter(&viewport);
        painter.drawImage(QPoint(0, 0), source, QRect(i * 10, i * 5, 1600, 1000));
      }
    });
    const double drag = timed([&] {
      for (int i = 0; i < 200; ++i) {
        frame->setScroll(i * 10, i * 5);
        frame->imageHovered(QPoint(i * 10 + 800, i * 5 + 500));
        frame->ScrollBox->viewport()->repaint();
      }
    });
    report(state, "drag", drag / 200, bareDrag / 200);
    state.counters["peak_MB"] = peakMB();
  }
}
BENCHMARK(BM_FloorplanLargePlan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The floor plan frame on large plans, offscreen, in a store of 150,000
// records with 2,000 door symbols on each plan.
//
// BM_FloorplanLargePlan, a 10,000 x 7,000 JPEG: each case is timed against
// bare Qt work in the same run and reported as a ratio:
//   - open (showPlan) against reading the file with QImageReader and
//     painting 2,000 bars on it;
//   - each zoom step from 100 up to 200 and down to 12 against
//     QImage::scaled (smooth) of the picture plus 2,000 bars; then the same
//     steps again;
//   - 200 drag and hover steps against painting a 1,600 x 1,000 viewport.
//
// BM_FloorplanMemory, plans of 6,000 x 6,000, 10,000 x 7,000 and the
// largest the program accepts (180 million pixels, 15,000 x 12,000): the
// peak memory of a frame that opens the plan, takes it through every zoom
// from 12 to 200 with all four turns at each, and is dragged and hovered at
// 200 turned, against the floor: the plan decoded once by the program's
// decoder and one visible area (1,600 x 1,000 screen pixels) painted from
// it. Both are the resident set's high-water mark above the resident set
// before they start (the mark is set back in between), in MB; mem_ratio is
// the frame's peak over the floor; process_peak_MB is the whole program's
// high-water mark at the end of the frame's walk.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/FileCtrl2.h"
#include "bench/BenchCoreFolder.h"
#include "base/GraphicsHelpers.h"
#include "tools/FloorplanDoorsUnit.h"
#include "tools/PictureFileHelpers.h"
#include "tools/ui/FloorplanFrameUnitUi.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSymbols = 2000, kRecords = 150000;
constexpr QSize kVisible(1600, 1000);

// The plans: floor, width, height.
struct TPlanSize {
  const char *floor;
  int width, height;
};
constexpr TPlanSize kPlans[] = {{"EG", 10000, 7000}, {"M1", 6000, 6000}, {"MX", 15000, 12000}};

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

// ---- Memory ----------------------------------------------------------------------------

// A field of /proc/self/status in KB ("VmRSS", "VmHWM").
int64_t statusKB(const std::string &field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  return 0;
}

// Frees what the allocator keeps and sets the high-water mark back to the
// resident set now; returns that resident set in KB.
int64_t startPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusKB("VmRSS");
}
// The high-water mark above start, in MB.
double peakSinceMB(int64_t startKB) { return double(statusKB("VmHWM") - startKB) / 1024.0; }

// ---- The store ---------------------------------------------------------------------------

// The symbols' places: a grid of 50 x 40 over the plan.
QPoint symbolPoint(int i, int width, int height) {
  return QPoint(100 + (i % 50) * (width - 200) / 50, 100 + (i / 50) * (height - 200) / 40);
}

void paintBars(QImage &image, double scale, int width, int height) {
  QPainter painter(&image);
  for (int i = 0; i < kSymbols; ++i) {
    const QPoint p = symbolPoint(i, width, height) * scale;
    painter.fillRect(QRect(p, QSize(std::max(1, int(40 * scale)), std::max(1, int(8 * scale)))), QColor(0, 224, 255));
  }
}

// The data folder: a store of 150,000 records, a building with a plan on
// each floor of kPlans, 2,000 doors on each floor with a symbol each. The
// pictures are JPEG files made when first asked for.
struct TPlanStore : TBenchCoreFolder {
  int64_t house = 0;
  std::map<std::string, std::string> pictures;

  TPlanStore() : TBenchCoreFolder("plan", (app(), "DE=Tür\r\nEN=Door\r\n")) {
    change([&](TMiniDB &store) {
      house = store.newRecord(2);
      store.setValue(house, "n", "Hauptgebäude");
      for (const TPlanSize &size : kPlans) {
        const int64_t plan = store.newRecord(classFloorplan);
        store.setValue(plan, "flr", size.floor);
        store.link(plan, house, classFloorplan, 2);
        for (int i = 0; i < kSymbols; ++i) {
          const int64_t door = store.newRecord(3);
          store.setValue(door, "n", std::string("Tür ") + size.floor + " " + std::to_string(i + 1));
          store.setValue(door, "flr", size.floor);
          store.link(door, house, 3, 2);
          const int64_t symbol = store.newRecord(classPlanComponent);
          store.setIntValue(symbol, "typ", 3);
          store.link(plan, symbol, classFloorplan, classPlanComponent);
          const QPoint p = symbolPoint(i, size.width, size.height);
          store.setValue(symbol, "xy", std::to_string(p.x()) + ";" + std::to_string(p.y()));
          store.setIntValue(symbol, "dim", 40);
          store.setIntValue(symbol, "rot", i % 8);
          store.link(symbol, door, classPlanComponent, 3);
        }
      }
      while (store.lastId < kRecords) {
        const int64_t person = store.newRecord(5);
        store.setValue(person, "n", "Person " + std::to_string(person));
      }
    });
  }

  // The floor's picture file: light rooms between dark walls, with some
  // noise for the JPEG.
  const std::string &picture(const TPlanSize &size) {
    std::string &file = pictures[size.floor];
    if (!file.empty()) return file;
    TBitmap24 bitmap;
    bitmap.width = size.width;
    bitmap.height = size.height;
    bitmap.data.assign(size_t(size.width) * size.height * 3, 0xF0);
    for (int y = 0; y < size.height; ++y)
      for (int x = 0; x < size.width; ++x)
        if (x % 400 < 6 || y % 350 < 6) std::fill_n(bitmap.pixel(x, y), 3, uint8_t(30 + (x ^ y) % 20));
    floorplanPictureFile(file, house, size.floor);
    fs::create_directories(fs::path(file).parent_path());
    const std::string jpeg = encodeJpeg(bitmap, 85);
    std::ofstream(file, std::ios::binary).write(jpeg.data(), std::streamsize(jpeg.size()));
    return file;
  }
};

TPlanStore &planStore() {
  static TPlanStore store;
  return store;
}

struct TFrameHost {
  TFrameHost() {
    page.resize(kVisible.width(), kVisible.height() + 40);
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
  const TPlanSize &size = kPlans[0];
  const std::string &picture = store.picture(size);
  for (auto _ : state) {
    TFrameHost host;
    TFloorPlanFrame *frame = host.frame;
    // Open.
    const double bareOpen = timed([&] {
      QImageReader reader(QString::fromStdString(picture));
      reader.setAllocationLimit(1024);
      QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
      paintBars(image, 1.0, size.width, size.height);
      benchmark::DoNotOptimize(image.constBits());
    });
    const double open = timed([&] {
      frame->showPlan(store.house, size.floor, 0);
      frame->TheDisplayImage->repaint();
    });
    if (!frame->TheDisplayImage->isVisible()) state.SkipWithError("the plan did not show");
    report(state, "open", open, bareOpen);
    state.SetIterationTime(open);

    // Zoom steps: 100 -> 150 -> 200, then down to 12, twice.
    QImage source(QString::fromStdString(picture));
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
          QImage scaled = source.scaled(int(size.width * scale), int(size.height * scale), Qt::IgnoreAspectRatio,
                                        Qt::SmoothTransformation);
          paintBars(scaled, scale, size.width, size.height);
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
    QImage viewport(kVisible, QImage::Format_RGB888);
    const double bareDrag = timed([&] {
      for (int i = 0; i < 200; ++i) {
        QPainter painter(&viewport);
        painter.drawImage(QPoint(0, 0), source, QRect(i * 10, i * 5, kVisible.width(), kVisible.height()));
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
  }
}
BENCHMARK(BM_FloorplanLargePlan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FloorplanMemory(benchmark::State &state) {
  TPlanStore &store = planStore();
  const TPlanSize &size = kPlans[state.range(0)];
  const std::string &picture = store.picture(size);
  state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
  for (auto _ : state) {
    double floorMB = 0, peakMB = 0, processPeakMB = 0;
    {
      TFrameHost host;
      TFloorPlanFrame *frame = host.frame;
      // The floor: the picture decoded, one visible area painted from it.
      int64_t start = startPeak();
      {
        std::unique_ptr<TBitmap24> bitmap = loadBGRABitmap(picture);
        if (!bitmap) state.SkipWithError("the picture did not load");
        QImage visible(kVisible, QImage::Format_RGB32);
        QPainter painter(&visible);
        painter.drawImage(QPoint(0, 0), QImage(bitmap->data.data(), std::min(bitmap->width, kVisible.width()),
                                               std::min(bitmap->height, kVisible.height()),
                                               qsizetype(bitmap->width) * 3, QImage::Format_BGR888));
        benchmark::DoNotOptimize(visible.constBits());
      }
      floorMB = peakSinceMB(start);

      // The frame: open, every zoom with every turn, then dragged turned at 200.
      start = startPeak();
      const auto shown = [&] {
        frame->ScrollBox->viewport()->repaint();
        QApplication::processEvents();
      };
      frame->showPlan(store.house, size.floor, 0);
      if (!frame->TheDisplayImage->isVisible()) state.SkipWithError("the plan did not show");
      shown();
      const auto turnAround = [&] {
        for (int turn = 0; turn < 4; ++turn) {
          frame->logic.rotateRight();
          shown();
        }
      };
      while (frame->logic.visual->zoom > 12) {
        frame->logic.zoomOut();
        shown();
      }
      turnAround();
      while (frame->logic.visual->zoom < 200) {
        frame->logic.zoomIn();
        shown();
        turnAround();
      }
      frame->logic.rotateRight();
      for (int i = 0; i < 50; ++i) {
        frame->setScroll(i * 40, i * 25);
        frame->imageHovered(QPoint(i * 40 + 800, i * 25 + 500));
        shown();
      }
      peakMB = peakSinceMB(start);
      processPeakMB = double(statusKB("VmHWM")) / 1024.0;
    }
    state.counters["picture_MB"] = double(size.width) * size.height * 3 / (1024.0 * 1024.0);
    state.counters["mem_floor_MB"] = floorMB;
    state.counters["mem_peak_MB"] = peakMB;
    state.counters["mem_ratio"] = floorMB > 0 ? peakMB / floorMB : 0;
    state.counters["process_peak_MB"] = processPeakMB;
  }
}
BENCHMARK(BM_FloorplanMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

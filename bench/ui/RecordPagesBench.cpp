// The listing pane and the buildings page against bare Qt lists on an
// offscreen QApplication and a data folder of 150,000 persons and one
// building with 2,000 doors: listing the class, then three keystrokes of
// filtering; showing the building with its doors. Each against the same
// strings in a QStringListModel shown by a QListView.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QStringListModel>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "bench/ui/PageBenchStart.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/ui/FrameBuildings2UnitUi.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {

constexpr int kPersons = 150000;
constexpr int kDoors = 2000;
const char *kKeystrokes[] = {"M", "Ma", "Mai"};

struct TFixture {
  TFixture() {
    app = startPageBench("RecordPagesBench", folder);
    // The fixture lives to the end of the run; its folder goes with the run.
    static std::filesystem::path removeAtExit;
    removeAtExit = folder;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    const char *first[] = {"Maier", "Müller", "Schmidt", "Huber", "Wagner", "Becker", "Hoffmann", "Mann"};
    DB->beginUpdate();
    for (int i = 0; i < kPersons; ++i) {
      const int64_t id = DB->newRecord(5);
      const std::string text = std::string(first[i % 8]) + " " + std::to_string(i);
      DB->setValue(id, "n", text);
      names << QString::fromStdString(text);
    }
    building = DB->newRecord(2);
    DB->setValue(building, "n", "Haus A");
    for (int i = 0; i < kDoors; ++i) {
      const int64_t door = DB->newRecord(3);
      const std::string text = "Tür " + std::to_string(i);
      DB->setValue(door, "n", text);
      DB->link(door, building, 3, 2);
      doorLines << QString::fromStdString(text + "  [Haus A]");
    }
    DB->endUpdate();
    DB->flushCacheAndSaveDB();
    DB->rebuildDescriptionCache();
  }
  ~TFixture() { std::filesystem::remove_all(folder); }
  QApplication *app;
  std::filesystem::path folder;
  QStringList names, doorLines;
  int64_t building = 0;
};

TFixture &fixture() {
  static TFixture *f = new TFixture;
  return *f;
}

// The comparison: the same strings in a QStringListModel shown by a QListView.
struct TBareList {
  TBareList(int width, int height) {
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(width, height);
    view.show();
  }
  QStringListModel model;
  QListView view;
};

void BM_ListingFillAndThreeKeystrokes(benchmark::State &state) {
  TFixture &f = fixture();
  TListingFrame listing;
  listing.resize(320, 700);
  listing.setItemKinds(5, 0, 0, 0);
  listing.setSearchVisible(true);
  listing.show();
  for (auto _ : state) {
    listing.SeekCombo->setEditText("");
    listing.fillList();
    for (const char *text : kKeystrokes) listing.SeekCombo->setEditText(text);  // each refills
    listing.ListBox->viewport()->grab();
  }
  (void)f;
}
BENCHMARK(BM_ListingFillAndThreeKeystrokes)->Unit(benchmark::kMillisecond);

void BM_BareStringListFillAndThreeFilters(benchmark::State &state) {
  TFixture &f = fixture();
  TBareList bare(320, 700);
  for (auto _ : state) {
    QStringList sorted = f.names;
    sorted.sort(Qt::CaseInsensitive);
    bare.model.setStringList(sorted);
    for (const char *text : kKeystrokes)
      bare.model.setStringList(sorted.filter(QString::fromUtf8(text), Qt::CaseInsensitive));
    bare.view.viewport()->grab();
  }
}
BENCHMARK(BM_BareStringListFillAndThreeFilters)->Unit(benchmark::kMillisecond);

void BM_ShowBuildingWith2000Doors(benchmark::State &state) {
  TFixture &f = fixture();
  TFrameBuildings2 page;
  page.resize(1000, 700);
  page.show();
  for (auto _ : state) {
    page.showItem(f.building);
    page.DoorsLinkingFrame->Listbox->viewport()->grab();
  }
}
BENCHMARK(BM_ShowBuildingWith2000Doors)->Unit(benchmark::kMillisecond);

void BM_Bare2000Lines(benchmark::State &state) {
  TFixture &f = fixture();
  TBareList bare(400, 300);
  for (auto _ : state) {
    QStringList lines = f.doorLines;
    lines.sort(Qt::CaseInsensitive);
    bare.model.setStringList(lines);
    bare.view.viewport()->grab();
  }
}
BENCHMARK(BM_Bare2000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

// The doors and cylinders pages on an offscreen QApplication and a data
// folder of 150,000 records (20,000 doors, each with its cylinder, one door
// opened by 2,000 keys, persons for the rest):
//  - showing the door with its 2,000 keys, against the same strings put into
//    a TTable shown by a TTableGrid;
//  - listing the 20,000 doors with cylinder and locking system, against the
//    same strings in a QStringListModel shown by a QListView;
//  - saving a cylinder whose three link sets changed (one whole-file write),
//    against a plain save of one changed field.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "base/TableUnit.h"
#include "bench/ui/PageBenchStart.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/ui/FrameCylsUnitUi.h"
#include "pages/ui/FrameDoors2UnitUi.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/TableGridUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {

constexpr int kRecords = 150000;
constexpr int kDoors = 20000;
constexpr int kKeys = 2000;

struct TFixture {
  TFixture() {
    app = startPageBench("DoorsCylsPagesBench", folder);
    DB->beginUpdate();
    const int64_t building = DB->newRecord(2);
    DB->setValue(building, "n", "Haus A");
    int records = 1;
    for (int i = 0; i < kDoors; ++i) {
      const int64_t d = DB->newRecord(3);
      DB->setValue(d, "n", "Tür " + std::to_string(i));
      DB->link(d, building, 3, 2);
      const int64_t c = DB->newRecord(6);
      DB->setValue(c, "n", "Z" + std::to_string(i));
      DB->setValue(c, "ks", std::to_string(1 + i % 40));
      DB->link(d, c, 3, 6);
      if (i == 0) door = d;
      if (i == 1) cylinder = c;
      records += 2;
    }
    std::vector<int64_t> persons;
    for (int i = 0; i < 50; ++i) {
      persons.push_back(DB->newRecord(5));
      DB->setValue(persons.back(), "n", "Person " + std::to_string(i));
      ++records;
    }
    for (int i = 0; i < kKeys; ++i) {
      const int64_t k = DB->newRecord(4);
      DB->setValue(k, "n", "S" + std::to_string(i));
      DB->setValue(k, "cnt", "2");
      DB->setValue(k, "total", "3");
      DB->setValue(k, "ks", "2");  // the system of the benchmark's cylinder
      DB->link(k, door, 4, 3);
      for (int p = 0; p < 3; ++p) DB->link(k, persons[(i + p) % persons.size()], 4, 5);
      keys.push_back(k);
      ++records;
    }
    group = DB->newRecord(7);
    DB->setValue(group, "n", "G");
    DB->setValue(group, "ks", "2");
    for (; records < kRecords; ++records) {
      const int64_t p = DB->newRecord(5);
      DB->setValue(p, "n", "Mitarbeiter " + std::to_string(records));
    }
    DB->endUpdate();
    DB->flushCacheAndSaveDB();
    DB->rebuildDescriptionCache();
  }
  ~TFixture() { std::filesystem::remove_all(folder); }
  QApplication *app;
  std::filesystem::path folder;
  int64_t door = 0, cylinder = 0, group = 0;
  std::vector<int64_t> keys;
};

TFixture &fixture() {
  static TFixture *f = new TFixture;
  return *f;
}

void BM_ShowDoorWith2000Keys(benchmark::State &state) {
  TFixture &f = fixture();
  TFrameDoors2 page;
  page.resize(1100, 800);
  page.show();
  for (auto _ : state) {
    page.showItem(f.door);
    page.KeysGrid->viewport()->grab();
  }
}
BENCHMARK(BM_ShowDoorWith2000Keys)->Unit(benchmark::kMillisecond);

void BM_Same2000RowsInTableGrid(benchmark::State &state) {
  TFixture &f = fixture();
  const std::vector<TDoorKeyRow> rows = doorKeyRows(f.door);
  TTableGrid grid;
  grid.fixedRows = 1;
  grid.resize(1100, 260);
  grid.show();
  for (auto _ : state) {
    auto *table = new TTable();
    TTableRow *title = table->addRow();
    title->kind = rkHeader;
    for (int c = 0; c < 3; ++c) title->setCellText(c, "Spalte");
    for (const TDoorKeyRow &r : rows) {
      TTableRow *row = table->addRow();
      row->setCellText(0, r.text);
      row->setCellText(1, r.stock);
      row->setCellText(2, r.persons);
    }
    grid.setTable(table, true, true);
    grid.refreshFromTable(false);
    grid.autoSizeColumns(false, 300);
    grid.viewport()->grab();
  }
}
BENCHMARK(BM_Same2000RowsInTableGrid)->Unit(benchmark::kMillisecond);

void BM_List20000DoorsWithCylinder(benchmark::State &state) {
  TFixture &f = fixture();
  (void)f;
  TFrameDoors2 page;
  page.resize(1100, 800);
  page.show();
  page.setListTextMode(dltWithCylinder);
  for (auto _ : state) {
    page.ListingFrame->fillList();
    page.ListingFrame->ListBox->viewport()->grab();
  }
  page.setListTextMode(dltWithBuilding);
}
BENCHMARK(BM_List20000DoorsWithCylinder)->Unit(benchmark::kMillisecond);

void BM_Bare20000Lines(benchmark::State &state) {
  TFixture &f = fixture();
  (void)f;
  QStringList lines;
  DB->setDescriptionFunction(3, doorDescriptionWithCylinder);
  DB->refreshDescriptionsOfClass(3);
  TItemList doors;
  DB->getActiveIdsOfClass(3, &doors);
  for (int64_t d : doors) {
    std::string text;
    DB->getCachedDescription(text, d, true);
    lines << QString::fromStdString(text);
  }
  DB->setDescriptionFunction(3, doorDescription);
  DB->refreshDescriptionsOfClass(3);
  QStringListModel model;
  QListView view;
  view.setModel(&model);
  view.setUniformItemSizes(true);
  view.resize(520, 700);
  view.show();
  for (auto _ : state) {
    QStringList sorted = lines;
    sorted.sort(Qt::CaseInsensitive);
    model.setStringList(sorted);
    view.viewport()->grab();
  }
}
BENCHMARK(BM_Bare20000Lines)->Unit(benchmark::kMillisecond);

// Saving a cylinder whose doors, groups and keys all changed: the page's
// save with its three linking frames (one whole-file write).
void BM_SaveCylinderWithThreeLinkSets(benchmark::State &state) {
  TFixture &f = fixture();
  TFrameCyls page;
  page.resize(1100, 800);
  page.show();
  bool on = true;
  for (auto _ : state) {
    // Opening the edit and ticking the links is not part of the save.
    state.PauseTiming();
    page.showItem(f.cylinder);
    page.startEditing();
    for (int32_t pane = 0; pane < 3; ++pane) page.openLinksForEditing(pane);
    // Tick (or untick) the first candidate of each pane.
    for (TLinkingFrame *frame : {page.LinkDoorsFrame, page.LinkGroupsFrame, page.LinkKeysFrame}) {
      TRecordListModel *model = frame->CheckListBox->recordModel();
      TListEntries entries = model->entries();
      for (TListEntry &entry : entries)
        if (entry.id == f.door || entry.id == f.group || entry.id == f.keys[0]) {
          entry.checked = on;
          break;
        }
      model->setEntries(entries, false);
    }
    const int32_t writes = DB->changeCount;
    state.ResumeTiming();
    page.SaveBtnClick();
    if (DB->changeCount != writes + 1) state.SkipWithError("the save did not write the file exactly once");
    on = !on;
  }
}
BENCHMARK(BM_SaveCylinderWithThreeLinkSets)->Unit(benchmark::kMillisecond);

// The comparison: one changed field of the cylinder saved under the lock.
void BM_PlainSaveOfOneField(benchmark::State &state) {
  TFixture &f = fixture();
  int n = 0;
  for (auto _ : state) {
    int32_t token = 0;
    DB->lockDatabaseFile(nullptr, token);
    DB->reloadDB();
    DB->lockRecordForEdit(f.cylinder, false, token, false);
    DB->setValue(f.cylinder, "r", std::to_string(++n));
    DB->saveAndUnlockRecord(f.cylinder);
    DB->unlockDatabaseFile(token);
  }
}
BENCHMARK(BM_PlainSaveOfOneField)->Unit(benchmark::kMillisecond);

}  // namespace

// The persons page against bare Qt lists and grids on an offscreen
// QApplication and a data folder of 150,000 records: 50,000 persons in 20
// departments, 20,000 doors of one locking system, and one person holding
// 2,000 keys (one of them the system's master key) and 20 bunches.
//
// Listing: view 1, one department, a search text, then the other view;
// against the same strings sorted into a QStringListModel (aim: 3 times).
// Showing the holder: all 17 fields, bunch contents, the doors with "GHS
// ausführlich " ticked and the delete check; against the same cells put
// into a TTable and a grid and the same door lines into a list (aim: 5 times).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>
#include <cstdlib>
#include <filesystem>

#include "base/TableUnit.h"
#include "bench/ui/PageBenchStart.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/ui/FramePersonsUnitUi.h"
#include "pages/ui/ListingFrameUnitUi.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/GridHelpers.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {

constexpr int kRecords = 150000;
constexpr int kPersons = 50000;
constexpr int kDoors = 20000;
constexpr int kKeys = 2000;
constexpr int kBunches = 20;

struct TFixture {
  TFixture() {
    app = startPageBench("PersonsPageBench", folder);
    // The fixture lives to the end of the run; its folder goes with the run.
    static std::filesystem::path removeAtExit;
    removeAtExit = folder;
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    const char *surnames[] = {"Maier", "Müller", "Schmidt", "Huber", "Wagner", "Becker", "Hoffmann", "Mann"};
    DB->beginUpdate();
    int made = 0;
    for (int i = 0; i < kPersons; ++i, ++made) {
      const int64_t id = DB->newRecord(5);
      DB->setValue(id, "n", std::string(surnames[i % 8]) + " " + std::to_string(i));
      DB->setValue(id, "Abt", "Abteilung " + std::to_string(i % 20));
      DB->setValue(id, "Nr", std::to_string(i + 1));
    }
    holder = DB->newRecord(5);
    DB->setValue(holder, "n", "Halter");
    const int64_t cabinet = DB->newRecord(8);
    DB->setValue(cabinet, "n", "Schrank");
    made += 2;
    for (int i = 0; i < kDoors; ++i, ++made) {
      const int64_t door = DB->newRecord(3);
      DB->setValue(door, "n", "Tür " + std::to_string(i));
      DB->setValue(door, "ks", "31");
      DB->setValue(door, "romn", std::to_string(100 + i % 900));
      doors.push_back(door);
    }
    std::vector<int64_t> keys;
    for (int i = 0; i < kKeys; ++i, ++made) {
      const int64_t key = DB->newRecord(4);
      DB->setValue(key, "n", "S" + std::to_string(i));
      DB->setValue(key, "ks", "31");
      if (i == 0) DB->setValue(key, "kt", "5");  // the master key
      DB->link(key, doors[size_t(i * 7) % doors.size()], 4, 3);
      DB->link(key, cabinet, 4, 8);
      keys.push_back(key);
    }
    std::vector<int64_t> bunches;
    for (int i = 0; i < kBunches; ++i, ++made) {
      const int64_t bunch = DB->newRecord(14);
      DB->setValue(bunch, "n", "Bund " + std::to_string(i));
      for (int k = 0; k < 5; ++k) DB->link(keys[size_t(i * 5 + k)], bunch, 4, 14);
      bunches.push_back(bunch);
    }
    for (; made < kRecords; ++made) DB->setValue(DB->newRecord(6), "n", "Z" + std::to_string(made));
    DB->endUpdate();
    std::string guid;
    for (int64_t item : keys)
      changeHolderQuantity(guid, item, false, TOwnerRef{owAPerson, holder}, 1, packDate(2026, 5, 2), 0, "", "",
                           "", "", "", cabinet, "");
    for (int64_t item : bunches)
      changeHolderQuantity(guid, item, false, TOwnerRef{owAPerson, holder}, 1, packDate(2026, 5, 2), 0, "", "",
                           "", "", "", cabinet, "");
    const int64_t settings = DB->getSettingsRecordId(true);
    DB->setValue(settings, "PrtFieldsLendCtrl",
                 "1000001;1000009;1000002;100000D;1000003;1000004;1000005;1000006;1000007;1000008;100000E;"
                 "100000F;100000G;100000C;100000A;100000B;100000H");
    DB->flushCacheAndSaveDB();
    DB->rebuildDescriptionCache();
    listBunchContents = true;
  }
  ~TFixture() { std::filesystem::remove_all(folder); }
  QApplication *app;
  std::filesystem::path folder;
  std::vector<int64_t> doors;
  int64_t holder = 0;
};

TFixture &fixture() {
  static TFixture *f = new TFixture;
  return *f;
}

// The list texts of all persons in a view, with their departments.
std::vector<std::pair<QString, std::string>> viewTexts(int32_t view) {
  std::vector<std::pair<QString, std::string>> out;
  const TDescriptionFunction previous = DB->swapDescriptionFunction(5, personViewFunction(view));
  TItemList persons;
  DB->getActiveIdsOfClass(5, &persons);
  for (int64_t id : persons) {
    std::string department, text;
    DB->getValue(department, id, "Abt");
    DB->getDescription(text, id, true, 9);
    out.emplace_back(QString::fromStdString(text), department);
  }
  DB->swapDescriptionFunction(5, previous);
  return out;
}

// All persons in view 1; then one department and a search text; then view 2.
void BM_PersonsListViewDepartmentSearchAndSwitch(benchmark::State &state) {
  fixture();
  TFramePersons page;
  page.resize(1100, 700);
  page.show();
  page.setupPage();
  TListingFrame *listing = page.ListingFrame;
  // The filters are set without their own refills: one fill per step.
  auto setFilters = [listing](int department, const char *search) {
    const QSignalBlocker d(listing->DeptCombo), s(listing->SeekCombo);
    listing->DeptCombo->setCurrentIndex(department);
    listing->SeekCombo->setEditText(search);
  };
  const int department = listing->DeptCombo->findText("Abteilung 3");
  for (auto _ : state) {
    page.setPersonNameView(1, false);
    setFilters(0, "");
    listing->fillList();
    setFilters(department, "Mai");
    listing->fillList();
    page.setPersonNameView(2, false);
    listing->fillList();
    listing->ListBox->viewport()->grab();
  }
}
BENCHMARK(BM_PersonsListViewDepartmentSearchAndSwitch)->Unit(benchmark::kMillisecond);

void BM_BareStringListSameSteps(benchmark::State &state) {
  fixture();
  const auto view1 = viewTexts(1), view2 = viewTexts(2);
  QStringListModel model;
  QListView view;
  view.setModel(&model);
  view.setUniformItemSizes(true);
  view.resize(320, 400);
  view.show();
  auto filtered = [](const std::vector<std::pair<QString, std::string>> &texts, bool filter) {
    QStringList out;
    for (const auto &[text, department] : texts)
      if (!filter || (department == "Abteilung 3" && text.contains("Mai", Qt::CaseInsensitive))) out << text;
    out.sort(Qt::CaseInsensitive);
    return out;
  };
  for (auto _ : state) {
    model.setStringList(filtered(view1, false));
    model.setStringList(filtered(view1, true));
    model.setStringList(filtered(view2, true));
    view.viewport()->grab();
  }
}
BENCHMARK(BM_BareStringListSameSteps)->Unit(benchmark::kMillisecond);

void BM_ShowHolderOf2000KeysAllFieldsAndDetailedDoors(benchmark::State &state) {
  TFixture &f = fixture();
  TFramePersons page;
  page.resize(1100, 700);
  page.show();
  page.ShowAllDoorsCheck->setChecked(true);
  page.GhsDoorsDetailedCheck->setChecked(true);
  for (auto _ : state) {
    page.showItem(f.holder);
    benchmark::DoNotOptimize(page.deleteRefusal());
    page.KeysGrid->viewport()->grab();
  }
  state.counters["rows"] = page.KeysGrid->rowCount();
  state.counters["doors"] = page.MaMatchingDoorsListBox->count();
}
BENCHMARK(BM_ShowHolderOf2000KeysAllFieldsAndDetailedDoors)->Unit(benchmark::kMillisecond);

void BM_BareTableGridAndDoorList(benchmark::State &state) {
  TFixture &f = fixture();
  // The same cells and door lines, made once.
  TFramePersons page;
  page.ShowAllDoorsCheck->setChecked(true);
  page.GhsDoorsDetailedCheck->setChecked(true);
  page.showItem(f.holder);
  std::vector<std::vector<std::string>> cells;
  for (int32_t r = 0; r < page.holdingsTable->count(); ++r) {
    cells.emplace_back();
    for (int32_t c = 0; c < page.holdingsTable->row(r)->count(); ++c)
      cells.back().push_back(page.holdingsTable->row(r)->getCellText(c));
  }
  QStringList doorLines;
  for (const auto &door : page.doorsAndRooms.doors) doorLines << QString::fromStdString(door.first);
  TStringGrid grid;
  grid.resize(540, 300);
  grid.show();
  QStringListModel model;
  QListView list;
  list.setModel(&model);
  list.setUniformItemSizes(true);
  list.show();
  for (auto _ : state) {
    TTable table;
    for (const auto &row : cells) {
      TTableRow *tableRow = table.addRow();
      for (const std::string &text : row) tableRow->addCell()->text = text;
    }
    table.fixedRowCount = 1;
    fillGridFromTable(&table, &grid, 0, 0, false, true);
    model.setStringList(doorLines);
    grid.viewport()->grab();
  }
}
BENCHMARK(BM_BareTableGridAndDoorList)->Unit(benchmark::kMillisecond);

}  // namespace

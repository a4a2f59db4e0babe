// The keys page against bare Qt views on an offscreen QApplication and a
// data folder of 150,000 records: a key with 2,000 holdings shown, then
// three keystrokes in the holder search, against the same cells in a bare
// QStandardItemModel and QTableView; a master key of a system of 20,000
// doors shown with "GHS ausführlich", against the same lines in a bare
// QStringListModel and QListView.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "bench/ui/PageBenchStart.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "pages/ui/FrameKeysUnitUi.h"
#include "pages/ui/LinkingFrameUnitUi.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {

// These records make up the total: 129,998 persons, 20,000 doors and 2 keys come to 150,000. A
// further kind of record in the fixture has to be subtracted in the person loop too.
constexpr int kRecords = 150000;
constexpr int kDoors = 20000;
constexpr int kHoldings = 2000;
// Going by surname alone, the 2,000 holders have 250 of each of the eight names. Ignoring case,
// "M" is found in five of them (1,250 holders), "Ma" in Maier, Hoffmann and Mann (750), and "Mai"
// in Maier only (250).
const char *kKeystrokes[] = {"M", "Ma", "Mai"};

struct TFixture {
  TFixture() {
    // Comes first because it creates the application and opens the store that every DB call below
    // writes to.
    app = startPageBench("KeysPageBench", folder);
    const char *first[] = {"Maier", "Müller", "Schmidt", "Huber", "Wagner", "Becker", "Hoffmann", "Mann"};
    DB->beginUpdate();
    std::vector<int64_t> persons;
    for (int i = 0; i < kRecords - kDoors - 2; ++i) {
      const int64_t id = DB->newRecord(5);
      DB->setValue(id, "n", std::string(first[i % 8]) + " " + std::to_string(i));
      // Keeps the ids of the first 2,000 persons, so each holding below gets a different holder.
      if (persons.size() < size_t(kHoldings)) persons.push_back(id);
    }
    for (int i = 0; i < kDoors; ++i) {
      const int64_t door = DB->newRecord(3);
      DB->setValue(door, "n", "Tür " + std::to_string(i));
      DB->setKeysystemCode(door, 2);
      // Hits doors 7, 107, up to 19907, which is 200 of the 20,000.
      if (i % 100 == 7) DB->setValue(door, "nii", "2");
    }
    master = DB->newRecord(4);
    DB->setValue(master, "n", "GHS 1");
    DB->setValue(master, "kt", "5");
    // The same code as on the doors above; it puts the master key and the 20,000 doors into one
    // system.
    DB->setKeysystemCode(master, 2);
    key = DB->newRecord(4);
    DB->setValue(key, "n", "Haupt");
    // The figures agree with the holdings below: 2,000 of quantity 1 plus a cnt of 10 give 2,010.
    DB->setValue(key, "total", std::to_string(kHoldings + 10));
    DB->setValue(key, "cnt", "10");
    TOwnersInfoList list;
    for (int i = 0; i < kHoldings; ++i) {
      auto *e = new TOwnerInfo;
      e->itemId = key;
      e->ownerType = owAPerson;
      e->holderId = persons[size_t(i)];
      e->quantity = "1";
      e->date = "2026-05-02";
      e->copyId = "K" + std::to_string(i);
      e->remark = "Bemerkung " + std::to_string(i);
      e->guid = "{G" + std::to_string(i) + "}";
      list.addEntry(e);
    }
    std::string own;
    // The holdings are stored as one text in the key's own field, so the list must be complete
    // before it is converted.
    TOwnersInfoList::toText(&list, own);
    DB->setValue(key, "own", own);
    DB->endUpdate();
    DB->flushCacheAndSaveDB();
    DB->rebuildDescriptionCache();
  }
  ~TFixture() { std::filesystem::remove_all(folder); }
  QApplication *app;
  std::filesystem::path folder;
  int64_t master = 0, key = 0;
};

// Built on the first call and shared by all four benchmarks. Each calls it before making a widget,
// since Qt needs the QApplication first.
TFixture &fixture() {
  static TFixture *f = new TFixture;
  return *f;
}

void BM_KeyWith2000HoldingsAndThreeKeystrokes(benchmark::State &state) {
  TFixture &f = fixture();
  TFrameKeys page;
  page.resize(1200, 760);
  page.show();
  for (auto _ : state) {
    // From the second iteration on, the field still holds "Mai" from the last keystroke; without
    // clearing it, showKey would start with a filter set.
    page.OwnerSeekEd->clear();
    page.showKey(f.key);
    for (const char *text : kKeystrokes) page.OwnerSeekEd->setText(text);  // each refills
    // Renders the viewport at once, so painting counts in the measured time instead of waiting for
    // an event loop.
    page.OwnersGrid->viewport()->grab();
  }
  state.counters["rows"] = double(page.holderRows.size());
}
BENCHMARK(BM_KeyWith2000HoldingsAndThreeKeystrokes)->Unit(benchmark::kMillisecond);

void BM_Bare2000HoldingCellsAndThreeFilters(benchmark::State &state) {
  TFixture &f = fixture();
  // The same cells, made once as the page makes them.
  TFrameKeysCore core;
  core.showKey(f.key);
  std::vector<std::array<QString, 6>> cells;
  for (int32_t r = 0; r < int32_t(core.holderRows.size()); ++r) {
    const auto row = core.holderCells(r);
    std::array<QString, 6> q;
    // Converted here, outside the timed loop, so the bare run measures only model and view work.
    for (size_t c = 0; c < 6; ++c) q[c] = QString::fromStdString(row[c]);
    cells.push_back(q);
  }
  QStandardItemModel model;
  QTableView view;
  view.setModel(&model);
  view.resize(580, 300);
  view.show();
  auto fill = [&](const QString &filter) {
    // Also drops the columns, which is why the count is set again on each fill.
    model.clear();
    model.setColumnCount(6);
    for (const auto &row : cells) {
      if (!filter.isEmpty() && !row[0].contains(filter, Qt::CaseInsensitive) &&
          !row[2].contains(filter, Qt::CaseInsensitive))
        continue;
      QList<QStandardItem *> items;
      for (const QString &text : row) items << new QStandardItem(text);
      // The model takes ownership of the items, and the next clear deletes them.
      model.appendRow(items);
    }
  };
  for (auto _ : state) {
    // One unfiltered fill and three filtered ones, matching showKey and the three keystrokes on
    // the page.
    fill(QString());
    for (const char *text : kKeystrokes) fill(QString::fromUtf8(text));
    view.viewport()->grab();
  }
}
BENCHMARK(BM_Bare2000HoldingCellsAndThreeFilters)->Unit(benchmark::kMillisecond);

void BM_MasterKeyWithEveryDoorOfItsSystem(benchmark::State &state) {
  TFixture &f = fixture();
  TFrameKeys page;
  page.resize(1200, 760);
  page.show();
  // Ticked before the loop, so the switch itself is not timed.
  page.GhsDoorsDetailedCheck->setChecked(true);
  for (auto _ : state) {
    page.showKey(f.master);
    page.LinkDoorsFrame->Listbox->viewport()->grab();
  }
  state.counters["doors"] = double(page.tabs.doors.size());
}
BENCHMARK(BM_MasterKeyWithEveryDoorOfItsSystem)->Unit(benchmark::kMillisecond);

void BM_Bare20000Lines(benchmark::State &state) {
  TFixture &f = fixture();
  TFrameKeysCore core;
  // Set before the tabs are filled, to get the same detailed lines as the ticked box on the page.
  core.ghsDetailed = true;
  core.fillLinkTabs(f.master);
  const TListEntries entries = core.tabs.doors;
  QStringListModel model;
  QListView view;
  view.setModel(&model);
  // Spares the view measuring each of the 20,000 lines.
  view.setUniformItemSizes(true);
  view.resize(580, 300);
  view.show();
  for (auto _ : state) {
    QStringList lines;
    lines.reserve(qsizetype(entries.size()));
    // Unlike the holding cells, the text conversion is part of the timed work here.
    for (const TListEntry &e : entries) lines << QString::fromStdString(e.text);
    model.setStringList(lines);
    view.viewport()->grab();
  }
}
BENCHMARK(BM_Bare20000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

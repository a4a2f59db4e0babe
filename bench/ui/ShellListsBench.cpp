// Filling a record list box of a page with 150,000 keys, and with 50,000
// persons and a search combo, against a bare QStringListModel fill of the
// same texts, as they are and stably sorted first. The fill builds the
// ordered list first (bench/ShellListsBench measures that alone). Aim:
// within 2 times the sorted bare fill.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QStringListModel>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ShellListsBenchStore.h"
#include "shell/ui/BasicsWinUnit.h"
#include "shell/ui/UnitVT100WinUi.h"

namespace {

QApplication &app() {
  static int argc = 1;
  static char name[] = "ShellListsBench";
  static char *argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication *a = new QApplication(argc, argv);
  return *a;
}

void BM_FillListingListBox_Keys(benchmark::State &state) {
  app();
  TListsBenchStore &s = listsBenchStore();
  TRecordListBox list;
  list.resize(400, 600);
  for (auto _ : state) {
    fillListingListBox(&list, 4, &s.keys, nullptr, false, 0, 2147483647, nullptr);
    benchmark::DoNotOptimize(list.model()->rowCount());
  }
}
BENCHMARK(BM_FillListingListBox_Keys)->Unit(benchmark::kMillisecond);

void BM_FillListingListBox_PersonsSearch(benchmark::State &state) {
  app();
  TListsBenchStore &s = listsBenchStore();
  TRecordListBox list;
  QComboBox search;
  search.setEditable(true);
  list.resize(400, 600);
  for (auto _ : state) {
    search.setEditText("mai");
    fillListingListBox(&list, 5, &s.persons, &search, false, 0, 2147483647, nullptr);
    benchmark::DoNotOptimize(list.model()->rowCount());
  }
}
BENCHMARK(BM_FillListingListBox_PersonsSearch)->Unit(benchmark::kMillisecond);

// The bare fill: the texts as they are (or stably sorted first), into a
// QStringListModel.
void bareFill(benchmark::State &state, const std::vector<std::string> &source, bool sortFirst = false) {
  app();
  QListView view;
  view.resize(400, 600);
  auto *model = new QStringListModel(&view);
  view.setModel(model);
  view.setUniformItemSizes(true);
  for (auto _ : state) {
    std::vector<std::string> sorted;
    if (sortFirst) {
      sorted = source;
      std::stable_sort(sorted.begin(), sorted.end());
    }
    QStringList texts;
    texts.reserve(qsizetype(source.size()));
    for (const std::string &text : sortFirst ? sorted : source) texts << toQ(text);
    model->setStringList(texts);
    benchmark::DoNotOptimize(model->rowCount());
  }
}

void BM_QStringListModelFill_Keys(benchmark::State &state) { bareFill(state, listsBenchStore().keyTexts); }
BENCHMARK(BM_QStringListModelFill_Keys)->Unit(benchmark::kMillisecond);

void BM_QStringListModelFill_Persons(benchmark::State &state) { bareFill(state, listsBenchStore().personTexts); }
BENCHMARK(BM_QStringListModelFill_Persons)->Unit(benchmark::kMillisecond);

void BM_SortedQStringListModelFill_Keys(benchmark::State &state) {
  bareFill(state, listsBenchStore().keyTexts, true);
}
BENCHMARK(BM_SortedQStringListModelFill_Keys)->Unit(benchmark::kMillisecond);

void BM_SortedQStringListModelFill_Persons(benchmark::State &state) {
  bareFill(state, listsBenchStore().personTexts, true);
}
BENCHMARK(BM_SortedQStringListModelFill_Persons)->Unit(benchmark::kMillisecond);

}  // namespace

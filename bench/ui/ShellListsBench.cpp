// Filling a record list box of a page with 150,000 keys, and with 50,000
// persons and a search combo, against a bare QStringListModel fill of the
// same texts. Aim: within 2 times the bare fill plus a stable sort.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QStringListModel>
#include <cstdlib>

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

void BM_QStringListModelFill_Keys(benchmark::State &state) {
  app();
  TListsBenchStore &s = listsBenchStore();
  QListView view;
  view.resize(400, 600);
  auto *model = new QStringListModel(&view);
  view.setModel(model);
  view.setUniformItemSizes(true);
  for (auto _ : state) {
    QStringList texts;
    texts.reserve(qsizetype(s.keyTexts.size()));
    for (const std::string &text : s.keyTexts) texts << toQ(text);
    model->setStringList(texts);
    benchmark::DoNotOptimize(model->rowCount());
  }
}
BENCHMARK(BM_QStringListModelFill_Keys)->Unit(benchmark::kMillisecond);

}  // namespace

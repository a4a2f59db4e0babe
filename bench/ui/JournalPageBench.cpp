// The journal page on an offscreen QApplication with a journal year of
// 200,000 handover lines about 50,000 keys and 997 persons: "show all", and
// the refill after a filter change (a kind filter switched, then the search
// again), each timed with its rows and the grid against the page's logic
// alone filling the same rows (bench/HandoverListsBench) in the same
// iteration. The time is what a person waits for; the ratio is the share of
// the grid.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/SLUnit.h"
#include "bench/ui/PageBenchStart.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/ui/FrameHistoryUnitUi.h"
#include "shell/ui/GridHelpers.h"

namespace {

constexpr int kKeys = 50000;
constexpr int kPersons = 997;
constexpr int kJournalLines = 200000;

struct TFixture {
  std::filesystem::path folder;
  QApplication *app = nullptr;
  TFrameHistory *page = nullptr;

  TFixture() {
    app = startPageBench("JournalPageBench", folder);
    std::vector<int64_t> keys, persons;
    DB->beginUpdate();
    for (int i = 0; i < kPersons; ++i) persons.push_back(DB->newNamedRecord(5, "Person " + std::to_string(i), ""));
    for (int i = 0; i < kKeys; ++i) keys.push_back(DB->newNamedRecord(4, "Key " + std::to_string(i), ""));
    DB->endUpdate();
    setJournalFolder(folder.string() + "/");
    journalUserRef = "i=1;n=bench";
    TLogFilesList *files = actionJournal().files();
    files->beginDefer();
    std::string item, partner;
    for (int i = 0; i < kJournalLines; ++i) {
      journalItemKey(item, 4, keys[size_t(i % kKeys)], "Key " + std::to_string(i % kKeys));
      journalItemKey(partner, 5, persons[size_t(i % kPersons)], "Person");
      std::vector<std::pair<std::string, std::string>> items{
          {"a", i % 2 ? "Trans3" : "Trans2"}, {"d", "2026-03-01 10:00:00"}, {"o", item},
          {"src", partner}, {"dest", partner}, {"cnt", "1"}, {"stock", "3/10"}, {"u", journalUserRef}};
      journalAppendLine("2026", joinJournalItems(items), true);
    }
    files->endDefer();
    files->flushAll(true, false);
    rebuildJournalYears();
    page = new TFrameHistory();
    page->resize(1100, 700);
    page->show();
  }
};

TFixture &fixture() {
  static TFixture f;
  return f;
}

double secondsOf(const std::function<void()> &work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

THistoryFilter filterOf(const TFrameHistory &page) {
  THistoryFilter filter;
  filter.handover = page.ShowHandoverCheck->isChecked();
  filter.created = page.ShowNewCheck->isChecked();
  filter.renamed = page.ShowRenamedCheck->isChecked();
  filter.deleted = page.ShowDeletedCheck->isChecked();
  filter.quantity = page.ShowQtyCheck->isChecked();
  return filter;
}

// Times the page (as the benchmark's time) and the logic's fill of the same
// rows in every iteration: both after the files were closed (show all), or
// after the quantity filter was switched (a refill).
void measurePage(benchmark::State &state, bool fromTheFiles) {
  TFixture &f = fixture();
  double logicSeconds = 0, pageSeconds = 0;
  for (auto _ : state) {
    if (fromTheFiles) f.page->ShowQtyCheck->setChecked(true);
    else f.page->ShowQtyCheck->setChecked(!f.page->ShowQtyCheck->isChecked());
    const THistoryFilter filter = filterOf(*f.page);
    if (fromTheFiles) actionJournal().files()->closeAll();
    logicSeconds += secondsOf([&] {
      THistoryFill fill;
      fill.fill(0, 0, "", filter);
      benchmark::DoNotOptimize(fill.rows.size());
    });
    if (fromTheFiles) actionJournal().files()->closeAll();
    const double took = secondsOf([&] { f.page->showHistory(0, 0, ""); });
    pageSeconds += took;
    state.SetIterationTime(took);
  }
  const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["logic_ms"] = 1000 * logicSeconds / n;
  state.counters["ratio"] = logicSeconds > 0 ? pageSeconds / logicSeconds : 0;
  state.counters["rows"] = double(f.page->HistoryGrid->RowCount() - 1);
}

void BM_JournalPageShowAll(benchmark::State &state) { measurePage(state, true); }
BENCHMARK(BM_JournalPageShowAll)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JournalPageRefillAfterFilterChange(benchmark::State &state) { measurePage(state, false); }
BENCHMARK(BM_JournalPageRefillAfterFilterChange)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

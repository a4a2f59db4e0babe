// Record lists of the pages: the ordered name list of 150,000 keys (one in
// ten a copy under its parent) and of 50,000 persons with a search, against
// a plain stable sort of the same texts. Aim: within 3 times the sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/SLUnit.h"
#include "bench/ShellListsBenchStore.h"
#include "shell/UnitVT100Win.h"

namespace {

void BM_BuildRecordNameList_Keys(benchmark::State &state) {
  TListsBenchStore &s = listsBenchStore();
  for (auto _ : state) {
    auto list = buildRecordNameList(4, &s.keys, "", false, false, 0, 2147483647, nullptr, nullptr);
    benchmark::DoNotOptimize(list->size());
  }
}
BENCHMARK(BM_BuildRecordNameList_Keys)->Unit(benchmark::kMillisecond);

void BM_StableSortTexts_Keys(benchmark::State &state) {
  TListsBenchStore &s = listsBenchStore();
  for (auto _ : state) {
    std::vector<std::string> texts = s.keyTexts;
    std::stable_sort(texts.begin(), texts.end());
    benchmark::DoNotOptimize(texts.data());
  }
}
BENCHMARK(BM_StableSortTexts_Keys)->Unit(benchmark::kMillisecond);

void BM_BuildRecordNameList_PersonsSearch(benchmark::State &state) {
  TListsBenchStore &s = listsBenchStore();
  for (auto _ : state) {
    TStringList words;
    auto list = buildRecordNameList(5, &s.persons, "mai", false, false, 0, 2147483647, nullptr, &words);
    benchmark::DoNotOptimize(list->size());
  }
}
BENCHMARK(BM_BuildRecordNameList_PersonsSearch)->Unit(benchmark::kMillisecond);

void BM_StableSortTexts_Persons(benchmark::State &state) {
  TListsBenchStore &s = listsBenchStore();
  for (auto _ : state) {
    std::vector<std::string> texts = s.personTexts;
    std::stable_sort(texts.begin(), texts.end());
    benchmark::DoNotOptimize(texts.data());
  }
}
BENCHMARK(BM_StableSortTexts_Persons)->Unit(benchmark::kMillisecond);

}  // namespace

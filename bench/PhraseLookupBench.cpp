// Phrase look-ups by number and by source text, one million each, on files
// of 1,000 and 20,000 blocks: the time per look-up must not grow with the file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/LngUnit.h"
#include "base/MLStringListUnit.h"

namespace {

// Measures a phrase environment built in memory, so no file access enters the times. Each
// benchmark builds its environment before the timed loop and then cycles through phrase numbers or
// prepared query texts. The text benchmarks share one loop and differ only in how the query is
// altered: unchanged, with a suffix, or in capitals. The growth benchmark takes its own clock
// readings and reports through counters.
constexpr int64_t lookups = 1'000'000;

std::string germanText(int i) { return "Schlüsselbund Nummer " + std::to_string(i); }

// An environment with one file of `blocks` numbered blocks, English in force.
std::unique_ptr<TLngEnvironment> makeEnvironment(int blocks) {
  // The text starts with the UTF-8 byte order mark; each block is an ID line, a DE line, an EN
  // line and a blank line, numbered from 1 without gaps.
  std::string text = "\xEF\xBB\xBF";
  for (int i = 1; i <= blocks; ++i) {
    text += "// ID=" + std::to_string(i) + "\r\n";
    text += "DE=" + germanText(i) + "\r\n";
    text += "EN=Key ring number " + std::to_string(i) + "\r\n\r\n";
  }
  auto env = std::make_unique<TLngEnvironment>();
  env->addLngText(text);
  env->setLanguage(lngEnglish, lngEnglish);
  return env;
}

std::vector<std::string> queries(int blocks, const char *suffix, bool upper) {
  std::vector<std::string> out;
  for (int i = 0; i < 1024; ++i) {
    // 7919 shares no factor with 1000 or 20000, so the numbers jump about the file and repeat only
    // after `blocks` steps: with 1000 blocks, i = 0, 1, 2 give 1, 920, 839.
    std::string q = germanText(1 + (i * 7919) % blocks) + suffix;
    if (upper)
      for (char &c : q)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out.push_back(q);
  }
  return out;
}

void BM_PhraseByNumber(benchmark::State &state) {
  int blocks = static_cast<int>(state.range(0));
  auto env = makeEnvironment(blocks);
  int32_t id = 0;
  for (auto _ : state) {
    // Runs 1 to `blocks` and wraps: with 1000 blocks, 1000 % 1000 + 1 is 1 again.
    id = id % blocks + 1;
    benchmark::DoNotOptimize(env->getPhrase(id));
  }
}

// Look-ups by number on 20,000 blocks against the same on 1,000 blocks, in
// turns within one run. Counters: the median nanoseconds per look-up of
// each and their ratio (aim: flat, about 1).
void BM_PhraseByNumberGrowth(benchmark::State &state) {
  auto small = makeEnvironment(1000), large = makeEnvironment(20000);
  auto perLookup = [](TLngEnvironment &env, int blocks) {
    constexpr int n = 200'000;
    int32_t id = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
      id = id % blocks + 1;
      benchmark::DoNotOptimize(env.getPhrase(id));
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / n;
  };
  std::vector<double> smallNs, largeNs;
  for (auto _ : state) {
    smallNs.push_back(perLookup(*small, 1000));
    largeNs.push_back(perLookup(*large, 20000));
  }
  // Takes a copy, so sorting leaves the samples in order of measurement; it needs at least one
  // sample.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["ns_1000"] = median(smallNs);
  state.counters["ns_20000"] = median(largeNs);
  state.counters["ratio"] = median(largeNs) / median(smallNs);
}

void translateLoop(benchmark::State &state, const char *suffix, bool upper) {
  int blocks = static_cast<int>(state.range(0));
  auto env = makeEnvironment(blocks);
  std::vector<std::string> texts = queries(blocks, suffix, upper);
  size_t i = 0;
  // The mask wraps the index and works only because `queries` returns 1024 texts, a power of two.
  for (auto _ : state) benchmark::DoNotOptimize(env->translate(texts[i++ & 1023], lngGerman));
}

void BM_TranslateExact(benchmark::State &state) { translateLoop(state, "", false); }
void BM_TranslateWithColon(benchmark::State &state) { translateLoop(state, ":", false); }
void BM_TranslateOtherCase(benchmark::State &state) { translateLoop(state, "", true); }
void BM_TranslateMissing(benchmark::State &state) { translateLoop(state, " fehlt", false); }

void BM_PhraseTableEntry(benchmark::State &state) {
  int blocks = static_cast<int>(state.range(0));
  auto env = makeEnvironment(blocks);
  TLngEnvironment *saved = lngEnvironment;
  // The global must point to this environment while the table is in use.
  lngEnvironment = env.get();
  TMLStringList table(lngGerman);
  table.addPhrase("BenchUnit", 0);
  // Spreads 100 entries evenly over the file: every 10th block of 1000, every 200th of 20000.
  for (int i = 1; i <= 100; ++i) table.addPhrase(germanText(i * (blocks / 100)), i);
  int32_t index = 0;
  for (auto _ : state) {
    // Cycles 1 to 100, passing over entry 0, which holds the unit name.
    index = index % 100 + 1;
    benchmark::DoNotOptimize(table.getLngStr(index));
  }
  // Put back before `env` is destroyed on return, or the global would dangle.
  lngEnvironment = saved;
}

}  // namespace

BENCHMARK(BM_PhraseByNumber)->Arg(1000)->Arg(20000)->Iterations(lookups);
// An odd count gives the median a true middle sample, v[5] of 11.
BENCHMARK(BM_PhraseByNumberGrowth)->Iterations(11);
BENCHMARK(BM_TranslateExact)->Arg(1000)->Arg(20000)->Iterations(lookups);
BENCHMARK(BM_TranslateWithColon)->Arg(1000)->Arg(20000)->Iterations(lookups);
BENCHMARK(BM_TranslateOtherCase)->Arg(1000)->Arg(20000)->Iterations(lookups);
BENCHMARK(BM_TranslateMissing)->Arg(1000)->Arg(20000)->Iterations(lookups);
BENCHMARK(BM_PhraseTableEntry)->Arg(1000)->Arg(20000)->Iterations(lookups);

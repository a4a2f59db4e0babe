// Throughput of the codings every stored value passes: entity text in both
// directions and the position shift. Bytes per second are of the stored form.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "base/EncodingUnit.h"
#include "base/ValueCodingUnit.h"

namespace {

// Record-like text: mostly ASCII words, some umlauts, ampersands and line
// breaks, an occasional character outside the basic plane.
std::u16string sampleText(size_t units) {
  std::mt19937 random(42);
  const std::u16string pieces[] = {u"Schl\u00FCssel ", u"T\u00FCr ", u"Geb\u00E4ude A-12 ", u"R&D ", u"\r\n",
                                   u"Zylinder 4711 ", u"\u20AC ", u"\U0001F511 ", u"Stra\u00DFe ", u"\"quoted\", "};
  std::u16string text;
  while (text.size() < units) text += pieces[random() % std::size(pieces)];
  text.resize(units);
  return text;
}

std::string storedForm(const std::u16string &text) {
  std::string result;
  wideToEntityText(text, u"&", u"", result, true);
  return result;
}

void BM_WideToEntityText(benchmark::State &state) {
  const std::u16string text = sampleText(static_cast<size_t>(state.range(0)));
  std::string result;
  for (auto _ : state) {
    wideToEntityText(text, u"&", u"", result, true);
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(result.size()));
}

void BM_EntityTextToWide(benchmark::State &state) {
  const std::string stored = storedForm(sampleText(static_cast<size_t>(state.range(0))));
  std::u16string wide;
  for (auto _ : state) {
    entityTextToWide(stored, wide);
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}

void BM_ShiftScramble(benchmark::State &state) {
  const std::string stored = storedForm(sampleText(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    std::string coded = shiftScramble(stored);
    benchmark::DoNotOptimize(coded.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}

void BM_ShiftUnscrambleInPlace(benchmark::State &state) {
  std::string coded = shiftScramble(storedForm(sampleText(static_cast<size_t>(state.range(0)))));
  for (auto _ : state) {
    shiftUnscrambleInPlace(coded);  // alternately decodes and decodes again: same work each time
    benchmark::DoNotOptimize(coded.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(coded.size()));
}

// The whole read path of a stored value: unshift, then entity decoding.
void BM_ReadStoredValue(benchmark::State &state) {
  const std::string coded = shiftScramble(storedForm(sampleText(static_cast<size_t>(state.range(0)))));
  for (auto _ : state) {
    std::u16string wide = entityOrPlainToWide(shiftUnscramble(coded));
    benchmark::DoNotOptimize(wide.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(coded.size()));
}

}  // namespace

BENCHMARK(BM_WideToEntityText)->Arg(32)->Arg(64 << 10);
BENCHMARK(BM_EntityTextToWide)->Arg(32)->Arg(64 << 10);
BENCHMARK(BM_ShiftScramble)->Arg(32)->Arg(64 << 10);
BENCHMARK(BM_ShiftUnscrambleInPlace)->Arg(32)->Arg(64 << 10);
BENCHMARK(BM_ReadStoredValue)->Arg(32)->Arg(64 << 10);

// The extended search, the relations and the change log on large stores.
//  - Search over 150,000 records and 100,000 holder entries, against a plain
//    substring scan of the same prepared texts. Aim: within 3 times.
//  - Relations of one master key over 5,000 doors held by 200 persons (a
//    million rows): collect, fill and one group sort, against sorting the
//    same texts bare. Aim: within 3 times.
//  - Change log: a month of 200,000 journal lines on a 150,000-record
//    snapshot, load and fill, against the store's own replay of the same
//    files alone (the window's part is measured in bench/ui).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/BasicsUnit.h"
#include "bench/BenchCoreFolder.h"
#include "bench/ChangeLogBenchStore.h"
#include "data/ListFieldsUnit.h"
#include "data/TimeBackUnit.h"
#include "tools/ChangeLogUnit.h"
#include "tools/RelationsUnit.h"
#include "tools/SeekUnit.h"

namespace {

const char *const kPhrases = "DE=Tür\r\nEN=Door\r\n";

struct TSearchStore {
  TBenchCoreFolder core{"search", kPhrases};
  std::vector<std::string> prepared;  // the records' search texts, upper-cased
  TSearchStore() {
    core.change([&](TMiniDB &db) {
      std::vector<int64_t> persons;
      for (int i = 0; i < 50000; ++i) {
        const int64_t p = db.newRecord(5);
        db.setValue(p, "n", "Person " + std::to_string(i));
        db.setValue(p, "Abt", "Abteilung " + std::to_string(i % 97));
        db.setValue(p, "eMail", "p" + std::to_string(i) + "@example.org");
        persons.push_back(p);
      }
      for (int i = 0; i < 50000; ++i) {
        const int64_t d = db.newRecord(3);
        db.setValue(d, "n", "Tür " + std::to_string(i));
        db.setValue(d, "romn", std::to_string(1000 + i));
      }
      for (int i = 0; i < 50000; ++i) {
        const int64_t k = db.newRecord(4);
        db.setValue(k, "n", "Schlüssel " + std::to_string(i));
        std::string own;
        for (int h = 0; h < 2; ++h)
          own += (own.empty() ? "" : ";") + std::string("E") + std::to_string(persons[size_t((i * 2 + h) % 50000)]) +
                 "=1||||Q-" + std::to_string(i * 2 + h) + "|K" + std::to_string(h);
        db.setValue(k, "own", own);
      }
    });
    // The texts the search looks through: each record's fields and each
    // holding's remark and copy id, joined and upper-cased as it does.
    std::string text, value;
    for (int64_t id = core.db->nextRecordId(0); id != 0; id = core.db->nextRecordId(id)) {
      text.clear();
      for (const char *key : {"n", "Abt", "romn", "eMail"}) {
        core.db->getValue(value, id, key);
        if (!value.empty()) text += value + "\x1e\x1e";
      }
      prepared.push_back(upperStr(text));
      if (core.db->getRecordClass(id) == 4)
        for (int h = 0; h < 2; ++h) prepared.push_back(upperStr("K" + std::to_string(h) + "\x1e\x1e"));
    }
  }
};

TSearchStore &searchStore() {
  static TSearchStore store;
  store.core.use();
  return store;
}

// The first search reads every record's texts; later searches on the
// unchanged database scan them.
void BM_RunSeekFirst(benchmark::State &state) {
  searchStore();
  std::vector<TSeekRow> rows;
  int32_t round = 0;
  for (auto _ : state) {
    // A saved change of a searched record, different every round, makes the
    // texts be read again.
    state.PauseTiming();
    searchStore().core.change(
        [&](TMiniDB &db) { db.setValue(db.nextRecordId(0), "Abt", "Abteilung x" + std::to_string(++round)); });
    state.ResumeTiming();
    runSeek("nirgends", false, false, rows);
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_RunSeekFirst)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RunSeek(benchmark::State &state) {
  searchStore();
  std::vector<TSeekRow> rows;
  runSeek("nirgends", false, false, rows);
  for (auto _ : state) {
    runSeek("nirgends", false, false, rows);
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_RunSeek)->Unit(benchmark::kMillisecond);

void BM_RunSeekWithOptions(benchmark::State &state) {
  searchStore();
  std::vector<TSeekRow> rows;
  runSeek("nir-gends", true, true, rows);
  for (auto _ : state) {
    runSeek("nir-gends", true, true, rows);
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_RunSeekWithOptions)->Unit(benchmark::kMillisecond);

void BM_PlainSubstringScan(benchmark::State &state) {
  TSearchStore &s = searchStore();
  for (auto _ : state) {
    size_t hits = 0;
    for (const std::string &text : s.prepared)
      if (text.find("NIRGENDS") != std::string::npos) ++hits;
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_PlainSubstringScan)->Unit(benchmark::kMillisecond);

struct TRelationsStore {
  TBenchCoreFolder core{"relations", kPhrases};
  TRelationsStore() {
    resetFieldDefinitions();
    TFields::loadFromCsv(fieldDefinitions, true);
    core.change([&](TMiniDB &db) {
      const int64_t key = db.newRecord(4);
      db.setValue(key, "n", "Generalschlüssel");
      std::string own;
      for (int p = 0; p < 200; ++p) {
        const int64_t person = db.newRecord(5);
        db.setValue(person, "n", "Person " + std::to_string(p));
        own += (own.empty() ? "" : ";") + std::string("E") + std::to_string(person) + "=1";
      }
      db.setValue(key, "own", own);
      for (int d = 0; d < 5000; ++d) {
        const int64_t door = db.newRecord(3);
        db.setValue(door, "n", "Tür " + std::to_string(d));
        db.link(key, door, 4, 3);
      }
    });
  }
};

void BM_RelationsCollectFillSort(benchmark::State &state) {
  static TRelationsStore store;
  store.core.use();
  for (auto _ : state) {
    TRelationsList list;
    list.collect();
    std::vector<TRelationFieldList> lists = makeRelationFieldLists();
    for (auto &l : lists) l.visible = true;
    list.fill(3, lists);
    list.sortByColumn(2);
    benchmark::DoNotOptimize(list.rows.size());
  }
}
BENCHMARK(BM_RelationsCollectFillSort)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BareRelationTexts(benchmark::State &state) {
  // The same million rows as texts: door, cylinder, key and person.
  std::vector<std::vector<std::string>> rows;
  rows.reserve(1000000);
  for (int d = 0; d < 5000; ++d)
    for (int p = 0; p < 200; ++p)
      rows.push_back({"Tür " + std::to_string(d), "", "Generalschlüssel", "Person " + std::to_string(p)});
  for (auto _ : state) {
    std::vector<std::vector<std::string>> copy = rows;
    std::stable_sort(copy.begin(), copy.end(), [](const auto &a, const auto &b) { return a[0] < b[0]; });
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_BareRelationTexts)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ChangeLogLoadAndFill(benchmark::State &state) {
  changeLogStore();
  for (auto _ : state) {
    TChangeLog log;
    log.moment = encodeDateTime(2026, 6, 30, 0, 0, 0, 0);
    log.loadMonth();
    log.fill();
    benchmark::DoNotOptimize(log.rows.size());
  }
}
BENCHMARK(BM_ChangeLogLoadAndFill)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ChangeLogFilterRefill(benchmark::State &state) {
  changeLogStore();
  TChangeLog log;
  log.moment = encodeDateTime(2026, 6, 30, 0, 0, 0, 0);
  log.loadMonth();
  for (auto _ : state) {
    log.userFilter = log.userFilter == 0 ? 1 : 0;
    log.fill();
    benchmark::DoNotOptimize(log.rows.size());
  }
}
BENCHMARK(BM_ChangeLogFilterRefill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplayOwnJournalAlone(benchmark::State &state) {
  changeLogStore();
  for (auto _ : state) benchmark::DoNotOptimize(replayMonthAlone(encodeDateTime(2026, 6, 30, 0, 0, 0, 0)));
}
BENCHMARK(BM_ReplayOwnJournalAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

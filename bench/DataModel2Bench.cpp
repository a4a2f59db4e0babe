// The application core's walks and texts on large stores: the keys that fit
// every door of a master-key system, the display texts, descriptions and
// sort keys of a large store, and a loop of name look-ups as an import makes.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/ItemListUnit.h"
#include "base/SLUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/LinkClosureUnit.h"
#include "data/MiniDBUnit.h"
#include "data/RecordLookupUnit.h"
#include "data/UnitVT100.h"

namespace fs = std::filesystem;

namespace {

// The global store on a fresh folder, filled by the given routine inside one
// change block, saved once; removed again at the end.
class TBenchStore {
 public:
  template <class F>
  TBenchStore(const std::string &name, F fill) {
    folder_ = fs::temp_directory_path() / ("vaultra-bench2-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    startUpUnitVT100();
    startUpDisplayTextUnit();
    startUpDsRepresentativesUnit();
    DB->openDatabase(folder_.string() + "/", "Data", "Vaultra");
    int32_t token = 0;
    DB->lockDatabaseFile(nullptr, token);
    DB->beginUpdate();
    DB->getSettingsRecordId(true);
    DB->endUpdate();
    DB->beginUpdate();
    fill();
    DB->endUpdate();
    DB->unlockDatabaseFile(token);
  }
  ~TBenchStore() {
    finishDsRepresentativesUnit();
    finishUnitVT100();
    fs::remove_all(folder_);
  }

 private:
  fs::path folder_;
};

int64_t named(uint8_t recordClass, const std::string &name) {
  const int64_t id = DB->newRecord(recordClass);
  DB->setValue(id, "n", name);
  return id;
}

// 10,000 doors, each with its cylinder of system 1; 1,000 groups in 100
// hierarchies of a main group and nine sub-groups, ten cylinders in each
// group; 5,000 keys: four in each group, the others on ten cylinders each;
// one master key of the system.
void BM_KeysFittingEveryDoor(benchmark::State &state) {
  std::vector<int64_t> doors;
  TBenchStore store("fitting", [&doors] {
    std::vector<int64_t> groups;
    for (int h = 0; h < 100; ++h) {
      const int64_t main = named(7, "HG " + std::to_string(h));
      groups.push_back(main);
      for (int s = 0; s < 9; ++s) {
        const int64_t sub = named(7, "G " + std::to_string(h) + "." + std::to_string(s));
        DB->link(main, sub, 7, 7);
        groups.push_back(sub);
      }
    }
    std::vector<int64_t> cylinders;
    for (int i = 0; i < 10000; ++i) {
      const int64_t door = named(3, "Tür " + std::to_string(i));
      const int64_t cylinder = named(6, "Z " + std::to_string(i));
      DB->setValue(cylinder, "ks", "1");
      DB->link(door, cylinder, 3, 6);
      DB->link(cylinder, groups[static_cast<size_t>(i / 10)], 6, 7);
      doors.push_back(door);
      cylinders.push_back(cylinder);
    }
    for (int i = 0; i < 5000; ++i) {
      const int64_t key = named(4, "S " + std::to_string(i));
      DB->setValue(key, "kt", i < 4000 ? "2" : "1");
      DB->setValue(key, "ks", "1");
      if (i < 4000) {
        DB->link(key, groups[static_cast<size_t>(i / 4)], 4, 7);
      } else {
        for (int c = 0; c < 10; ++c)
          DB->link(key, cylinders[static_cast<size_t>(((i - 4000) * 10 + c) % 10000)], 4, 6);
      }
    }
    const int64_t master = named(4, "GHS");
    DB->setValue(master, "kt", "5");
    DB->setValue(master, "ks", "1");
  });
  int64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (int64_t door : doors) {
      auto keys = keysFittingItem(door, true, true);
      total += keys->count();
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["doors"] = static_cast<double>(doors.size());
  state.counters["fittingKeys"] = static_cast<double>(total);
}
BENCHMARK(BM_KeysFittingEveryDoor)->Unit(benchmark::kMillisecond);

// 150,000 records: 50,000 keys, 50,000 persons, 30,000 doors in 500
// buildings, 19,500 cylinders. Display texts, descriptions (the store's
// cache rebuilt through the routines) and the sort key of every record.
void BM_DisplayTextsAndSortKeys(benchmark::State &state) {
  TBenchStore store("texts", [] {
    std::vector<int64_t> buildings;
    for (int i = 0; i < 500; ++i) buildings.push_back(named(2, "Haus " + std::to_string(i)));
    for (int i = 0; i < 50000; ++i) {
      const int64_t key = named(4, "Schlüssel " + std::to_string(i));
      if (i % 3 == 0) DB->setValue(key, "n2", "Ersatz");
      DB->setValue(key, "ks", std::to_string(1 + i % 20));
      DB->setValue(key, "kt", std::to_string(1 + i % 9));
    }
    for (int i = 0; i < 50000; ++i) {
      const int64_t person = named(5, "Person " + std::to_string(i));
      DB->setValue(person, "Abt", i % 2 ? "Technik" : "Verwaltung");
      DB->setValue(person, "Nr", std::to_string(10000 + i));
    }
    for (int i = 0; i < 30000; ++i) {
      const int64_t door = named(3, "Tür " + std::to_string(i));
      DB->setValue(door, "flr", std::to_string(i % 7) + ". OG");
      DB->link(door, buildings[static_cast<size_t>(i % 500)], 3, 2);
    }
    for (int i = 0; i < 19500; ++i) {
      const int64_t cylinder = named(6, "Zylinder " + std::to_string(i));
      DB->setValue(cylinder, "ks", std::to_string(1 + i % 20));
    }
  });
  for (int code = 1; code <= 20; ++code) keysystemNames[static_cast<size_t>(code)] = "Anlage " + std::to_string(code);
  naturalSortFlags[3] = naturalSortFlags[4] = 1;
  TItemList ids;
  DB->getAllIds(&ids, true);
  TQStringList fields;
  std::string text, key, parentText, parentKey;
  for (auto _ : state) {
    for (int64_t id : ids) {
      const uint8_t cls = DB->classOfId(id);
      if (!DB->displayFunctions[cls]) continue;
      recordLineToFields(DB->lines->items()[static_cast<size_t>(DB->lineOfId(id))].text, &fields);
      DB->displayFunctions[cls](text, id, &fields, cls);
      benchmark::DoNotOptimize(text);
    }
    DB->rebuildDescriptionCache();
    for (int64_t id : ids) {
      uint8_t cls = 0;
      int64_t parent = 0;
      text.clear();
      parentText.clear();
      defaultSortKey(key, id, cls, text, true, parent, parentText, parentKey);
      benchmark::DoNotOptimize(key);
    }
  }
  state.counters["records"] = static_cast<double>(ids.count());
}
BENCHMARK(BM_DisplayTextsAndSortKeys)->Unit(benchmark::kMillisecond);

// 10,000 names (half of them known) looked up among 30,000 persons.
void BM_LookupLoop(benchmark::State &state) {
  TBenchStore store("lookup", [] {
    for (int i = 0; i < 30000; ++i) {
      const int64_t person = named(5, "Müller  " + std::to_string(i));
      DB->setValue(person, "Nr", std::to_string(i));
    }
  });
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back(" müller " + std::to_string(i % 2 ? i : 30000 + i));
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string &name : names)
      if (findItemByDisplayName(name, 5, 0) != 0) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_LookupLoop)->Unit(benchmark::kMillisecond);

// The same by personnel number, as an import of holders does.
void BM_NumberLookupLoop(benchmark::State &state) {
  TBenchStore store("numbers", [] {
    for (int i = 0; i < 30000; ++i) {
      const int64_t person = named(5, "Person " + std::to_string(i));
      DB->setValue(person, "Nr", "p" + std::to_string(i));
    }
  });
  std::vector<std::string> numbers;
  for (int i = 0; i < 10000; ++i) numbers.push_back("P" + std::to_string(i % 2 ? i : 30000 + i));
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const std::string &number : numbers)
      if (findPersonByNumber(number, 0) != 0) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_NumberLookupLoop)->Unit(benchmark::kMillisecond);

}  // namespace

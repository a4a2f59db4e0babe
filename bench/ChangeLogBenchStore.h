#pragma once
// A month of 200,000 change-journal lines on a 150,000-record snapshot, for
// the change log's benchmarks (logic and window).

#include <string>
#include <vector>

#include "bench/BenchCoreFolder.h"
#include "base/SLUnit.h"
#include "data/TimeBackUnit.h"

struct TChangeLogStore {
  TBenchCoreFolder core{"changelog", "DE=Tür\r\nEN=Door\r\n"};
  TChangeLogStore() {
    core.env.localNow = encodeDateTime(2026, 5, 31, 10, 0, 0, 0);
    std::vector<int64_t> ids;
    core.change([&](TMiniDB &db) {
      for (int i = 0; i < 150000; ++i) {
        const int64_t p = db.newRecord(5);
        db.setValue(p, "n", "Person " + std::to_string(i));
        ids.push_back(p);
      }
    });
    attachTimebackLog(core.db.get(), core.folder.string() + "/TimeTravel/");
    core.env.localNow = encodeDateTime(2026, 6, 2, 10, 0, 0, 0);
    // 200 saved change blocks of 1,000 records each: 200,000 journal lines.
    for (int block = 0; block < 200; ++block)
      core.change([&](TMiniDB &db) {
        for (int i = 0; i < 1000; ++i)
          db.setValue(ids[size_t((block * 1000 + i) % 150000)], "Abt", "A" + std::to_string(block));
      });
  }
};

inline TChangeLogStore &changeLogStore() {
  static TChangeLogStore store;
  store.core.use();
  return store;
}


// The month replayed by a second store of the same files, as the time-travel
// instance does, with the change entries collected: the baseline of the
// change log's load. Returns the number of entries.
inline int32_t replayMonthAlone(double moment) {
  TChangeLogStore &s = changeLogStore();
  std::string snapshot;
  monthlySnapshotName(dynamic_cast<const TTimebackLog *>(s.core.db->timebackLog.get()), snapshot, moment);
  TMiniDB second;
  second.saveState = 4;
  second.autoSave = false;
  second.fileName = snapshot;
  second.loadFromQDA();
  second.isOpen = true;
  TQStringList diffs;
  second.replayOwnJournal(moment, true, nullptr, &diffs);
  const int32_t count = diffs.Count();
  freeJournalDiffList(&diffs);
  return count;
}

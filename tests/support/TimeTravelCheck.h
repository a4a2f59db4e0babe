#pragma once
// Time travel as the time-travel instance shows it: the month's copy that
// serves the moment, opened read-only, with its journal replayed up to the
// moment; checked against the data folder's saved file.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "base/SysEnvUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"

// Every record line time travel shows for the moment, by id; false when no
// month copy serves the moment or it cannot be read.
inline bool timeTravelLines(double moment, std::map<int64_t, std::string> &out) {
  out.clear();
  std::string snapshot;
  if (snapshotFileForTime(moment, snapshot) != 0) return false;
  TMiniDB past;
  if (!past.openFile(snapshot, "Vaultra")) return false;
  past.saveState = 4;
  past.autoSave = false;
  if (!past.replayOwnJournal(moment, true, nullptr, nullptr)) return false;
  for (int64_t id = past.nextRecordId(0); id != 0; id = past.nextRecordId(id)) past.getRecordLine(id, out[id]);
  return true;
}

// Time travel to now, from the month's copy and its journal, shows every
// record of the data folder's file line by line as saved.
inline void expectTimeTravelNowShowsTheSavedStore(const std::string &folder) {
  std::map<int64_t, std::string> past;
  ASSERT_TRUE(timeTravelLines(sysNowUTC(), past));
  TMiniDB saved;
  ASSERT_TRUE(saved.openDatabase(folder, "Data", "Vaultra"));
  for (int64_t id = saved.nextRecordId(0); id != 0; id = saved.nextRecordId(id)) {
    std::string is;
    saved.getRecordLine(id, is);
    const auto was = past.find(id);
    ASSERT_TRUE(was != past.end()) << id;
    EXPECT_EQ(was->second, is) << id;
  }
}

#pragma once
// Time travel as the time-travel instance shows it: the month's copy that
// serves the moment, opened read-only, with its journal replayed up to the
// moment; checked against the data folder's saved file.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "base/SysEnvUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"

// The store time travel shows for the moment: the month's copy, read only,
// with the journal replayed up to the moment. False when no month copy
// serves the moment or it cannot be read.
inline bool openTimeTravelStore(double moment, TMiniDB &past) {
  std::string snapshot;
  if (snapshotFileForTime(moment, snapshot) != 0) return false;
  if (!past.openFile(snapshot, "Vaultra")) return false;
  past.saveState = 4;
  past.autoSave = false;
  return past.replayOwnJournal(moment, true, nullptr, nullptr);
}

// Every record line time travel shows for the moment, by id; false when no
// month copy serves the moment or it cannot be read.
inline bool timeTravelLines(double moment, std::map<int64_t, std::string> &out) {
  out.clear();
  TMiniDB past;
  if (!openTimeTravelStore(moment, past)) return false;
  for (int64_t id = past.nextRecordId(0); id != 0; id = past.nextRecordId(id)) past.getRecordLine(id, out[id]);
  return true;
}

// The locking-system name time travel shows for the record at the moment,
// read as the time-travel instance reads the names after its replay. The
// names of the global store are read again afterwards.
inline std::string timeTravelKeysystemName(double moment, int64_t id) {
  TMiniDB past;
  if (!openTimeTravelStore(moment, past)) return "(no time travel)";
  TMiniDB *const live = DB;
  DB = &past;
  loadKeysystemNames();
  std::string name;
  keysystemNameOfItem(name, id);
  DB = live;
  if (DB) loadKeysystemNames();
  return name;
}

// Time travel to now, from the month's copy and its journal, shows every
// record of the data folder's file line by line as saved, and the names of
// its locking systems.
inline void expectTimeTravelNowShowsTheSavedStore(const std::string &folder) {
  std::map<int64_t, std::string> past;
  ASSERT_TRUE(timeTravelLines(sysNowUTC(), past));
  TMiniDB saved;
  ASSERT_TRUE(saved.openDatabase(folder, "Data", "Vaultra"));
  {
    TMiniDB pastStore;
    ASSERT_TRUE(openTimeTravelStore(sysNowUTC(), pastStore));
    std::string was, is;
    pastStore.getHeaderValue(was, kKeysystemNamesHeader);
    saved.getHeaderValue(is, kKeysystemNamesHeader);
    EXPECT_EQ(was, is) << kKeysystemNamesHeader;
  }
  for (int64_t id = saved.nextRecordId(0); id != 0; id = saved.nextRecordId(id)) {
    std::string is;
    saved.getRecordLine(id, is);
    const auto was = past.find(id);
    ASSERT_TRUE(was != past.end()) << id;
    EXPECT_EQ(was->second, is) << id;
  }
}

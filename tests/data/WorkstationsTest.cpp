// Several workstations on one data folder: separate processes (the
// WorkstationHelper program) change shared and separate records through the
// edit cycle at the same time; nothing may be lost, the journal must hold
// every change, and a process killed in the middle of a save must leave a
// database that loads with either its old or its new content.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "base/BasicsUnit.h"
#include "base/SLUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/RtlDate.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace {

// A workstation process. One still running when a test stops early is
// killed: past its start signal it no longer reads stdin.
struct TWorkstation : TChildProcess {
  bool start(const std::vector<std::string> &args) { return TChildProcess::start("WorkstationHelper", args); }
  ~TWorkstation() {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
};

class WorkstationsTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    folder = tempDir.string() + "/";
  }
  std::string folder;
};

std::string valueOf(TMiniDB &db, int64_t id, const std::string &key) {
  std::string v;
  db.getValue(v, id, key);
  return v;
}

// The journal's entries: (id, fields with decoded values).
struct TEntry {
  int64_t id;
  std::map<std::string, std::string> fields;
};

std::vector<TEntry> readJournal(const std::string &file) {
  std::vector<TEntry> entries;
  TQStringList lines;
  EXPECT_EQ(loadFileToStringlist(file, &lines, false, false, 0), rOk) << file;
  for (int32_t i = 1; i < lines.Count(); ++i) {
    const std::string text = decodeJournalLine(lines.Strings(i));
    const size_t tab = text.find('\t');
    const size_t semi = text.find(';');
    EXPECT_NE(tab, std::string::npos) << text;
    EXPECT_NE(semi, std::string::npos) << text;
    if (tab == std::string::npos || semi == std::string::npos) continue;
    TEntry e{std::atoll(text.c_str() + semi + 1), {}};
    TQStringList fields;
    recordLineToFields(text.substr(tab + 1), &fields);
    for (int32_t f = 0; f < fields.Count(); ++f)
      e.fields[fields.Names(f)] = decodeStoredValue(fields.ValueFromIndex(f));
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace

TEST_F(WorkstationsTest, EveryChangeOfEveryWorkstationIsInTheFileAndTheJournal) {
  constexpr int kStations = 3;
  constexpr int kIterations = 30;
  constexpr int kShared = 4;
  {
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
    db.newNamedRecord(12, "counter", "");  // id 1
    for (int i = 0; i < kShared; ++i) db.newNamedRecord(3, "door " + std::to_string(i), "");  // 2..5
    db.flushCacheAndSaveDB();
  }
  std::vector<std::string> tags;
  std::vector<std::unique_ptr<TWorkstation>> stations;
  std::map<std::string, int64_t> ownId;
  for (int s = 0; s < kStations; ++s) {
    tags.push_back("ws" + std::to_string(s));
    auto w = std::make_unique<TWorkstation>();
    ASSERT_TRUE(w->start({"edit", folder, tags.back(), std::to_string(100 + s), std::to_string(kIterations), "1", "2",
                          std::to_string(kShared)}));
    stations.push_back(std::move(w));
  }
  for (int s = 0; s < kStations; ++s) {
    const std::string ready = stations[size_t(s)]->readLine();
    ASSERT_EQ(ready.substr(0, 6), "ready ") << ready;
    ownId[tags[size_t(s)]] = std::atoll(ready.c_str() + 6);
  }
  for (auto &w : stations) w->send("go\n");
  for (int s = 0; s < kStations; ++s) {
    EXPECT_EQ(stations[size_t(s)]->readLine(), "done") << tags[size_t(s)];
    EXPECT_EQ(stations[size_t(s)]->finish(), 0) << tags[size_t(s)];
  }

  // The file loads cleanly: one line per id, nothing reported on loading.
  const int32_t statusBefore = globalStatusList->count();
  TMiniDB db;
  ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
  EXPECT_EQ(db.saveState, 0);
  for (int32_t i = statusBefore; i < globalStatusList->count(); ++i)
    EXPECT_LT(globalStatusList->get(i)->level, 3) << globalStatusList->get(i)->message;
  {
    TQStringList lines;
    ASSERT_EQ(loadFileToStringlist(folder + "Data.qda", &lines, false, true, 0), rOk);
    std::set<std::string> ids;
    for (int32_t i = 5; i < lines.Count(); ++i) {
      std::string id;
      TQStringList fields;
      recordLineToFields(lines.Strings(i), &fields);
      fields.getValue(id, "i");
      EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
    }
  }

  // Every change is in the file.
  EXPECT_EQ(db.getIntValue(1, "cnt"), kStations * kIterations);
  std::set<int64_t> distinctOwn;
  for (const std::string &tag : tags) {
    const int64_t own = ownId[tag];
    distinctOwn.insert(own);
    EXPECT_EQ(valueOf(db, own, "n"), "person " + tag);
    EXPECT_EQ(valueOf(db, own, "last"), std::to_string(kIterations - 1));
    for (int k = 0; k < 5; ++k) {
      const int lastI = (kIterations - 1) - ((kIterations - 1 - k) % 5);
      EXPECT_EQ(valueOf(db, own, "f" + std::to_string(k)), tag + " " + std::to_string(lastI));
    }
    for (int k = 0; k < kShared; ++k) {
      const int lastI = (kIterations - 1) - ((kIterations - 1 - k) % kShared);
      EXPECT_EQ(valueOf(db, 2 + k, tag), std::to_string(lastI)) << tag << " in shared record " << 2 + k;
    }
    for (int i = 0; i < kIterations; i += 10)
      EXPECT_NE(db.findByName("key " + tag + " " + std::to_string(i), 4, 0), 0) << tag << " " << i;
  }
  EXPECT_EQ(distinctOwn.size(), size_t(kStations));
  TItemList keys;
  db.getIdsOfClass(4, &keys);
  EXPECT_EQ(keys.count(), kStations * ((kIterations + 9) / 10));

  // The journal has every entry: every counter value and every iteration of
  // each workstation's own record. (A record changed field by field is
  // flushed, and so journalled, once per field; so values may repeat.)
  const std::string month = folder + "TimeTravel/2026/2026-03";
  const std::vector<TEntry> entries = readJournal(month + ".tbl");
  std::set<int> counts;
  std::map<int64_t, std::set<std::string>> lastOfOwn;
  for (const TEntry &e : entries) {
    auto it = e.fields.find("cnt");
    if (e.id == 1 && it != e.fields.end()) counts.insert(std::atoi(it->second.c_str()));
    it = e.fields.find("last");
    if (it != e.fields.end()) lastOfOwn[e.id].insert(it->second);
  }
  std::set<int> allCounts;
  for (int c = 1; c <= kStations * kIterations; ++c) allCounts.insert(c);
  EXPECT_EQ(counts, allCounts);
  for (const std::string &tag : tags) EXPECT_EQ(lastOfOwn[ownId[tag]].size(), size_t(kIterations)) << tag;

  // The month's copy with the whole journal replayed is the database.
  TMiniDB travel;
  ASSERT_TRUE(travel.openFile(month + ".qda", "Vaultra"));
  travel.saveState = 4;
  travel.autoSave = false;
  ASSERT_TRUE(travel.replayOwnJournal(encodeDate(2026, 4, 1), true, nullptr, nullptr));
  for (int64_t id = 1; id <= db.lastId; ++id) {
    std::string want, got;
    db.getRecordLine(id, want);
    travel.getRecordLine(id, got);
    EXPECT_EQ(got, want) << "record " << id;
  }
}

TEST_F(WorkstationsTest, KilledDuringASaveLeavesTheOldOrTheNewContent) {
  constexpr int kRecords = 1500;
  {
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
    db.beginUpdate();
    for (int i = 0; i < kRecords; ++i) {
      const int64_t id = db.newNamedRecord(4, "key " + std::to_string(i), "");
      db.setValue(id, "r", std::string(300, char('a' + i % 26)));
      db.setValue(id, "g", "0");
    }
    db.endUpdate();
  }
  const auto before = std::filesystem::file_size(folder + "Data.qda");
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    TWorkstation w;
    ASSERT_TRUE(w.start({"saveloop", folder, std::to_string(kRecords)}));
    ASSERT_EQ(w.readLine(), "ready");
    // Kill within a few milliseconds after a save has begun.
    int last = 0;
    const int wanted = 1 + int(rng() % 3);
    for (;;) {
      const std::string line = w.readLine();
      ASSERT_FALSE(line.empty());
      if (line.substr(0, 6) == "saved ") last = std::atoi(line.c_str() + 6);
      if (line == "saving " + std::to_string(wanted)) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 6000));
    for (const std::string &line : w.kill())
      if (line.substr(0, 6) == "saved ") last = std::atoi(line.c_str() + 6);

    // Whatever the moment: the file loads, every record is there, and all
    // carry the same generation: the last one reported, or the next one when
    // the kill came after the rename but before the report.
    const auto start = std::chrono::steady_clock::now();
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250))
        << "the killed holder's lock ended with it";
    EXPECT_EQ(db.saveState, 0);
    ASSERT_EQ(db.countActiveOfClass(4), kRecords);
    const std::string generation = valueOf(db, 1, "g");
    EXPECT_TRUE(generation == std::to_string(last) || generation == std::to_string(last + 1))
        << generation << " after " << last;
    for (int64_t id = 1; id <= kRecords; ++id) ASSERT_EQ(valueOf(db, id, "g"), generation) << "record " << id;
    EXPECT_GE(std::filesystem::file_size(folder + "Data.qda"), before - 100);
  }
  // And the database can be changed again.
  TMiniDB db;
  ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
  int32_t token = 0;
  ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
  db.setValue(7, "g", "after");
  db.flushCacheAndSaveDB();
  db.unlockDatabaseFile(token);
  EXPECT_FALSE(db.modified);
  TMiniDB again;
  ASSERT_TRUE(again.openDatabase(folder, "Data", "Vaultra"));
  EXPECT_EQ(valueOf(again, 7, "g"), "after");
}

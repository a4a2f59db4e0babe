// Several workstations on one data folder: separate processes (the
// WorkstationHelper program) change shared and separate records through the
// edit cycle at the same time; nothing may be lost, the journal must hold
// every change, and a process killed in the middle of a save must leave a
// database that loads with either its old or its new content.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "base/BasicsUnit.h"
#include "base/ItemListUnit.h"
#include "base/SLUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LockedChangeUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Files.h"
#include "platform/RtlDate.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/InputLock.h"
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
  // A folder with n keys of 300-byte remarks, long enough to save slowly;
  // each gets the field "g" with the given value unless it is empty.
  void createKeys(int n, const std::string &generation) {
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
    db.beginUpdate();
    for (int i = 0; i < n; ++i) {
      const int64_t id = db.newNamedRecord(4, "key " + std::to_string(i), "");
      db.setValue(id, "r", std::string(300, char('a' + i % 26)));
      if (!generation.empty()) db.setValue(id, "g", generation);
    }
    db.endUpdate();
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
  ASSERT_NO_FATAL_FAILURE(createKeys(kRecords, "0"));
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

namespace {

// Two workstations inside this process: stores on one folder, each under a
// user and computer of its own (so each other's record locks are foreign to
// it), both journalling. The clock is the test's own.
class TwoStationsTest : public WorkstationsTest {
 protected:
  void SetUp() override {
    WorkstationsTest::SetUp();
    env.localNow = encodeDateTime(2026, 3, 30, 12, 0, 0, 0);
    env.utcOffsetHours = 0;  // the journal's months are those of UTC
  }
  void TearDown() override {
    a.reset();
    b.reset();
    env.user = "tester";
    env.computer = "testhost";
    setLockIdentity(false);
    WorkstationsTest::TearDown();
  }
  std::unique_ptr<TMiniDB> openAs(const std::string &user) {
    env.user = user;
    env.computer = "pc-" + user;
    setLockIdentity(false);
    auto db = std::make_unique<TMiniDB>();
    EXPECT_TRUE(db->openDatabase(folder, "Data", "Vaultra"));
    attachTimebackLog(db.get(), folder + "TimeTravel/");
    db->saveMonthlySnapshotIfMissing();
    return db;
  }
  // The month copy of the month of `moment` with its journal replayed up to
  // it: every record line must be the fresh store's.
  void expectTimeTravelEquals(TMiniDB &fresh, double moment, const std::string &monthKey) {
    TMiniDB travel;
    ASSERT_TRUE(travel.openFile(folder + "TimeTravel/" + monthKey.substr(0, 4) + "/" + monthKey + ".qda", "Vaultra"));
    travel.saveState = 4;
    travel.autoSave = false;
    travel.journalSuppressedId = journalSuppressAll;
    ASSERT_TRUE(travel.replayOwnJournal(moment, true, nullptr, nullptr));
    EXPECT_EQ(travel.lastId, fresh.lastId) << monthKey;
    for (int64_t id = 1; id <= fresh.lastId; ++id) {
      std::string want, got;
      fresh.getRecordLine(id, want);
      travel.getRecordLine(id, got);
      EXPECT_EQ(got, want) << "record " << id << " rebuilt from " << monthKey;
    }
    std::string want, got;
    fresh.getHeaderValue(want, kKeysystemNamesHeader);
    travel.getHeaderValue(got, kKeysystemNamesHeader);
    EXPECT_EQ(got, want) << "locking-system names rebuilt from " << monthKey;
  }
  std::unique_ptr<TMiniDB> a, b;
};

// What the stores must hold: the saved state of every record.
struct TModelRecord {
  uint8_t recordClass = 0;
  bool deleted = false;
  std::map<std::string, std::string> fields;
  std::set<int64_t> links;  // linked records (each in the list of the other's class)
};

struct TStation {
  TMiniDB *db = nullptr;
  std::string tag;
  std::vector<int64_t> held;  // the records it holds the edit locks of
  bool inBlock = false;       // a change block over them is open
  // Its changes of those records not yet saved.
  std::map<int64_t, std::map<std::string, std::string>> unsaved;
  std::set<std::pair<int64_t, int64_t>> unsavedLinks;
  bool holds(int64_t id) const { return std::find(held.begin(), held.end(), id) != held.end(); }
};

}  // namespace

// A seeded random interleaving of two workstations over a month's end: each
// locks one record, or two in a change block, for input, changes and links
// them and saves, creates and deletes records and reads everything back,
// while the other does the same between its steps. Whatever a workstation
// was told is saved must be in every later read, in a fresh store, and in the
// time-travel rebuild of the last moment; a record another workstation holds
// can be neither locked nor deleted, nor can a record linked to it.
TEST_F(TwoStationsTest, RandomInterleavingLosesNothingAndTimeTravelRebuildsTheStore) {
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::filesystem::remove_all(tempDir);
    std::filesystem::create_directories(tempDir);
    env.localNow = encodeDateTime(2026, 3, 30, 12, 0, 0, 0);
    std::map<int64_t, TModelRecord> model;
    {
      TMiniDB db;
      ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
      for (int i = 0; i < 6; ++i) {
        const int64_t id = db.newNamedRecord(3, "door " + std::to_string(i), "");
        model[id] = {3, false, {{"n", "door " + std::to_string(i)}}, {}};
      }
      db.flushCacheAndSaveDB();
    }
    a = openAs("anna");
    b = openAs("bert");
    TStation stations[2];
    stations[0].db = a.get();
    stations[0].tag = "a";
    stations[1].db = b.get();
    stations[1].tag = "b";
    std::mt19937 rng(seed);
    auto liveIds = [&] {
      std::vector<int64_t> ids;
      for (const auto &[id, r] : model)
        if (!r.deleted) ids.push_back(id);
      return ids;
    };
    // Changes reported as saved are in the model from then on.
    auto settle = [&](TStation &s) {
      if (s.db->hasUnsavedChanges() || s.db->editDirty) return;
      for (const auto &[id, fields] : s.unsaved)
        for (const auto &[k, v] : fields) model[id].fields[k] = v;
      for (const auto &[x, y] : s.unsavedLinks) {
        model[x].links.insert(y);
        model[y].links.insert(x);
      }
      s.unsaved.clear();
      s.unsavedLinks.clear();
    };
    const double firstMoment = env.localNow;
    for (int step = 0; step < 400; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      env.localNow = firstMoment + step * (8.0 / 1440.0);  // eight minutes a step: the month ends at step 270
      TStation &s = stations[rng() % 2];
      TStation &other = &s == &stations[0] ? stations[1] : stations[0];
      TMiniDB &db = *s.db;
      const std::string value = s.tag + " " + std::to_string(step);
      const unsigned op = rng() % 12;
      const std::vector<int64_t> live = liveIds();
      if (op <= 1 && s.held.empty() && live.size() >= 2) {
        // Opens one record for input, or two for a change of both in a block.
        const int64_t x = live[rng() % live.size()];
        int64_t y = live[rng() % live.size()];
        if (op == 1 && y == x) y = 0;
        const std::vector<int64_t> wanted = op == 0 ? std::vector<int64_t>{x} : std::vector<int64_t>{x, y};
        for (const int64_t id : wanted) {
          if (id == 0) continue;
          const bool granted = lockForInput(db, id);
          EXPECT_EQ(granted, !other.holds(id)) << "lock of record " << id;
          if (!granted) break;
          s.held.push_back(id);
        }
        if (s.held.size() < wanted.size()) {
          for (const int64_t id : s.held) EXPECT_TRUE(db.saveAndUnlockRecord(id));
          s.held.clear();
        } else if (s.held.size() == 2) {
          db.beginUpdate();
          s.inBlock = true;
        }
        EXPECT_FALSE(db.hasWriteLock());
      } else if (op <= 4 && !s.held.empty()) {
        const int64_t id = s.held[rng() % s.held.size()];
        const std::string key = "f" + std::to_string(rng() % 3);
        db.setValue(id, key, value);
        s.unsaved[id][key] = value;
      } else if (op == 5 && s.held.size() == 2) {
        const int64_t x = s.held[0], y = s.held[1];
        db.link(x, y, db.getRecordClass(x), db.getRecordClass(y));
        s.unsavedLinks.insert({x, y});
      } else if (op == 6 && !s.held.empty()) {
        // Now and then the save fails (the file cannot be replaced): the
        // changes wait, and their records stay locked, for the next save.
        TFsFaultPlan plan;
        plan.failAt = 1;
        plan.steps = fsStepRename;
        const bool failing = (!s.unsaved.empty() || !s.unsavedLinks.empty()) && rng() % 2 == 0;
        if (failing) fsSetFaultPlan(&plan);
        if (s.inBlock) db.endUpdate();
        s.inBlock = false;
        std::vector<int64_t> kept;
        for (const int64_t id : s.held)
          if (!db.saveAndUnlockRecord(id)) kept.push_back(id);
        fsSetFaultPlan(nullptr);
        if (plan.hits == 0) {
          EXPECT_TRUE(kept.empty());
          EXPECT_FALSE(db.hasUnsavedChanges());
        }
        settle(s);
        EXPECT_EQ(s.unsaved.empty() && s.unsavedLinks.empty(), !db.hasUnsavedChanges());
        s.held = kept;
      } else if (op == 7 && !s.inBlock) {
        // A new record in one edit cycle.
        int32_t token = 0;
        ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
        db.reloadDB();
        const int64_t id = db.newNamedRecord(4, "key " + value, "");
        db.setValue(id, "f0", value);
        db.flushCacheAndSaveDB();
        db.unlockDatabaseFile(token);
        EXPECT_FALSE(db.hasUnsavedChanges());
        settle(s);
        EXPECT_EQ(model.count(id), 0u) << "id " << id << " handed out twice";
        model[id] = {4, false, {{"n", "key " + value}, {"f0", value}}, {}};
      } else if (op == 8 && !s.inBlock && !live.empty()) {
        const int64_t id = live[rng() % live.size()];
        if (s.holds(id)) continue;
        bool deleted = false;
        const TLockedChange r = changeRecordLocked(db, id, [&] { deleted = db.deleteRecord(id); });
        settle(s);
        bool heldByOther = other.holds(id);
        for (const int64_t linked : model[id].links) heldByOther = heldByOther || other.holds(linked);
        // (Its own records stay locked by it: it may unlink from them.)
        EXPECT_EQ(r == lcChanged && deleted, !heldByOther) << "deletion of record " << id;
        if (r == lcChanged && deleted) {
          EXPECT_FALSE(db.hasUnsavedChanges());
          for (const int64_t linked : model[id].links) model[linked].links.erase(id);
          model[id] = {classDeleted, true, {}, {}};
        }
      } else if (op >= 9) {
        // Reads everything back after taking in what the other saved.
        int32_t token = 0;
        ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
        db.reloadDB();
        db.unlockDatabaseFile(token);
        for (const auto &[id, r] : model) {
          EXPECT_EQ(db.getRecordClass(id), r.recordClass) << s.tag << " record " << id;
          if (r.deleted) continue;
          std::map<std::string, std::string> want = r.fields;
          std::set<int64_t> links = r.links;
          if (auto it = s.unsaved.find(id); it != s.unsaved.end())
            for (const auto &[k, v] : it->second) want[k] = v;
          for (const auto &[x, y] : s.unsavedLinks) {
            if (x == id) links.insert(y);
            if (y == id) links.insert(x);
          }
          for (const auto &[k, v] : want) EXPECT_EQ(valueOf(db, id, k), v) << s.tag << " record " << id << " " << k;
          std::set<int64_t> got;
          for (const uint8_t n : {uint8_t(3), uint8_t(4)}) {
            TItemList ids;
            db.getLinkedIds(id, n, &ids);
            for (int32_t i = 0; i < ids.count(); ++i) got.insert(ids.get(i));
          }
          EXPECT_EQ(got, links) << s.tag << " links of record " << id;
        }
        EXPECT_EQ(db.lastId, int32_t(model.rbegin()->first));
      }
      settle(s);
    }
    for (TStation &s : stations) {
      if (s.inBlock) s.db->endUpdate();
      for (const int64_t id : s.held) EXPECT_TRUE(s.db->saveAndUnlockRecord(id));
      settle(s);
      s.held.clear();
    }
    const double end = env.localNow;
    a.reset();
    b.reset();

    // A fresh store holds exactly the saved state.
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDatabase(folder, "Data", "Vaultra"));
    EXPECT_EQ(fresh.lastId, int32_t(model.rbegin()->first));
    for (const auto &[id, r] : model) {
      EXPECT_EQ(fresh.getRecordClass(id), r.recordClass) << "record " << id;
      if (r.deleted) continue;
      for (const auto &[k, v] : r.fields) EXPECT_EQ(valueOf(fresh, id, k), v) << "record " << id << " " << k;
      for (const int64_t linked : r.links)
        EXPECT_TRUE(fresh.isLinked(id, fresh.getRecordClass(linked), linked)) << id << " to " << linked;
    }
    // Time travel to the last moment rebuilds it, from the last month's copy
    // and from the first month's copy with both journals.
    expectTimeTravelEquals(fresh, end + 1, "2026-04");
    {
      const std::string rebuilt = tempDir.string() + "/rebuilt/";
      std::filesystem::create_directories(rebuilt);
      std::filesystem::copy_file(folder + "Data.qda", rebuilt + "Data.qda");
      TMiniDB copy;
      ASSERT_TRUE(copy.openDatabase(rebuilt, "Data", "Vaultra"));
      ASSERT_TRUE(copy.rebuildFromMonthlyJournals(folder + "TimeTravel/", 2026, 3, 2026, 4));
      for (int64_t id = 1; id <= fresh.lastId; ++id) {
        std::string want, got;
        fresh.getRecordLine(id, want);
        copy.getRecordLine(id, got);
        EXPECT_EQ(got, want) << "record " << id << " rebuilt from March on";
      }
    }
    if (HasFailure()) return;
  }
}

// A save that fails leaves the change in memory, to be saved by the next
// save; the record stays locked until then, or another workstation could
// change it meanwhile and see its saved change overwritten by that later
// save.
TEST_F(TwoStationsTest, AFailedSaveKeepsTheRecordLockedUntilTheChangeIsSaved) {
  {
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
    db.newNamedRecord(3, "door", "");
    db.flushCacheAndSaveDB();
  }
  a = openAs("anna");
  b = openAs("bert");
  ASSERT_TRUE(lockForInput(*a, 1));
  a->setValue(1, "r", "from a");
  TFsFaultPlan plan;
  plan.failAt = 1;
  plan.steps = fsStepRename;
  fsSetFaultPlan(&plan);
  const bool saved = a->saveAndUnlockRecord(1);
  fsSetFaultPlan(nullptr);
  ASSERT_EQ(plan.hits, 1);
  ASSERT_TRUE(a->hasUnsavedChanges());
  EXPECT_FALSE(saved) << "the save failed";

  // The other workstation cannot take the record while the change waits;
  // whatever it is told is saved stays saved.
  const bool taken = lockForInput(*b, 1);
  EXPECT_FALSE(taken) << "the record was free while its change was not saved";
  if (taken) {
    b->setValue(1, "r2", "from b");
    EXPECT_TRUE(b->saveAndUnlockRecord(1));
    ASSERT_FALSE(b->hasUnsavedChanges());
  }
  // The retry saves the change and frees the record.
  EXPECT_TRUE(a->saveAndUnlockRecord(1));
  EXPECT_FALSE(a->hasUnsavedChanges());
  if (!taken) {
    ASSERT_TRUE(lockForInput(*b, 1));
    b->setValue(1, "r2", "from b");
    EXPECT_TRUE(b->saveAndUnlockRecord(1));
  }
  a->flushCacheAndSaveDB();

  TMiniDB fresh;
  ASSERT_TRUE(fresh.openDatabase(folder, "Data", "Vaultra"));
  EXPECT_EQ(valueOf(fresh, 1, "r"), "from a");
  EXPECT_EQ(valueOf(fresh, 1, "r2"), "from b");
}

// A workstation whose program ended without giving its record locks back
// (a crash, kill -9) holds them no longer: the others take its records at
// once, with the refusal they knew while it ran, and the next rewrite of the
// lock file leaves its line out. A workstation that still runs keeps its
// locks and its line.
TEST_F(TwoStationsTest, AKilledWorkstationsRecordLocksAreFreeForTheOthers) {
  {
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
    db.newNamedRecord(8, "Schrank", "");  // id 1, locked by every handover
    db.newNamedRecord(4, "key", "");      // id 2
    db.flushCacheAndSaveDB();
  }
  TWorkstation anna, carl;
  ASSERT_TRUE(anna.start({"hold", folder, "anna", "1"}));
  ASSERT_EQ(anna.readLine(), "locked");
  ASSERT_TRUE(carl.start({"hold", folder, "carl", "2"}));
  ASSERT_EQ(carl.readLine(), "locked");
  b = openAs("bert");
  // As a record page asks, the refusal shown to the person.
  const auto lockShowingRefusal = [&](int64_t id) {
    int32_t token = 0;
    EXPECT_TRUE(b->lockDatabaseFile(nullptr, token));
    b->reloadDB();
    const bool granted = b->lockRecordForEdit(id, true, token, false);
    if (granted) b->unlockDatabaseFile(token);
    return granted;
  };
  EXPECT_FALSE(lockShowingRefusal(1));
  EXPECT_TRUE(hooks.saw("anna@pc-anna"));

  anna.kill();
  EXPECT_EQ(readFileBytes(folder + "Data.wpi"), "anna@pc-anna=1\r\ncarl@pc-carl=2\r\n") << "a crash gives nothing back";
  hooks.entries.clear();
  EXPECT_TRUE(lockShowingRefusal(1));
  EXPECT_TRUE(hooks.entries.empty());
  EXPECT_EQ(readFileBytes(folder + "Data.wpi"), "carl@pc-carl=2\r\nbert@pc-bert=1\r\n");
  b->setValue(1, "n", "Schrank Nord");
  EXPECT_TRUE(b->saveAndUnlockRecord(1));
  EXPECT_FALSE(lockShowingRefusal(2));
  EXPECT_TRUE(hooks.saw("carl@pc-carl"));
  std::string other;
  b->itemsLock->findOtherUsersLock(other);
  EXPECT_EQ(other, "carl@pc-carl");

  carl.kill();
  b->itemsLock->findOtherUsersLock(other);
  EXPECT_EQ(other, "");
  std::string blocker;
  b->itemsLock->lockAll(blocker);
  EXPECT_EQ(blocker, "");
  b->itemsLock->unlockAll();
  EXPECT_EQ(readFileBytes(folder + "Data.wpi"), "");
  b.reset();
  TMiniDB fresh;
  ASSERT_TRUE(fresh.openDatabase(folder, "Data", "Vaultra"));
  EXPECT_EQ(valueOf(fresh, 1, "n"), "Schrank Nord");
}

// A change journalled before a month's end may reach the file only after it
// (a change block open across midnight, or a save that failed then and is
// tried again), when another workstation has taken the new month's copy
// without it: time travel to a moment after the save still shows it, and
// the locking-system names a change block gave.
TEST_F(TwoStationsTest, AChangeJournalledBeforeTheMonthsEndAndSavedAfterItIsInTheNewMonthsTimeTravel) {
  struct Case {
    const char *name;
    bool failFirstSave;  // else the change waits in an open change block
  } cases[] = {{"change block", false}, {"failed save", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(tempDir);
    std::filesystem::create_directories(tempDir);
    env.localNow = encodeDateTime(2026, 3, 31, 23, 59, 0, 0);
    {
      TMiniDB db;
      ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
      for (int i = 0; i < 3; ++i) db.newNamedRecord(3, "door " + std::to_string(i), "");
      db.flushCacheAndSaveDB();
    }
    a = openAs("anna");
    b = openAs("bert");
    ASSERT_TRUE(lockForInput(*b, 1));
    TFsFaultPlan plan;
    plan.failAt = 1;
    plan.steps = fsStepRename;
    if (c.failFirstSave) {
      b->setValue(1, "r", "b before midnight");
      fsSetFaultPlan(&plan);
      EXPECT_FALSE(b->saveAndUnlockRecord(1));
      fsSetFaultPlan(nullptr);
      ASSERT_EQ(plan.hits, 1);
    } else {
      b->beginUpdate();
      b->setValue(1, "r", "b before midnight");
      b->setHeaderValue(kKeysystemNamesHeader, "Nord");
      b->getRecordClass(2);  // reading another record writes record 1 back
    }
    ASSERT_TRUE(b->hasUnsavedChanges());

    // Past midnight (UTC) the other workstation saves a change: the new
    // month's copy is taken from what it has.
    env.localNow = encodeDateTime(2026, 4, 1, 0, 0, 30, 0);
    ASSERT_TRUE(lockForInput(*a, 3));
    a->setValue(3, "r", "a after midnight");
    EXPECT_TRUE(a->saveAndUnlockRecord(3));
    ASSERT_TRUE(std::filesystem::exists(folder + "TimeTravel/2026/2026-04.qda"));

    env.localNow = encodeDateTime(2026, 4, 1, 0, 1, 0, 0);
    if (!c.failFirstSave) b->endUpdate();
    EXPECT_TRUE(b->saveAndUnlockRecord(1));
    EXPECT_FALSE(b->hasUnsavedChanges());
    a.reset();
    b.reset();
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDatabase(folder, "Data", "Vaultra"));
    EXPECT_EQ(valueOf(fresh, 1, "r"), "b before midnight");
    EXPECT_EQ(valueOf(fresh, 3, "r"), "a after midnight");
    expectTimeTravelEquals(fresh, env.localNow + 1.0 / 1440, "2026-04");
    // The moment before midnight is still the earlier month's. A save that
    // failed then left no entry there: the change reached the file only
    // after midnight.
    TMiniDB march;
    ASSERT_TRUE(march.openFile(folder + "TimeTravel/2026/2026-03.qda", "Vaultra"));
    march.saveState = 4;
    march.autoSave = false;
    // (Then March has no journal at all: its copy alone is that moment.)
    const bool replayed = march.replayOwnJournal(encodeDateTime(2026, 3, 31, 23, 59, 30, 0), true, nullptr, nullptr);
    EXPECT_TRUE(replayed || c.failFirstSave);
    EXPECT_EQ(valueOf(march, 1, "r"), c.failFirstSave ? "" : "b before midnight");
    EXPECT_EQ(valueOf(march, 3, "r"), "");
  }
}

// The store's own locked changes hold the records they change (one by one, or
// the whole database) and give them back after their save. A save that fails
// leaves the change in memory for a later save: the locks stay until then,
// or another workstation could change a record meanwhile, be told its change
// was saved, and see that later save write the older line over it.
TEST_F(TwoStationsTest, AFailedSaveKeepsTheLocksOfTheStoresLockedChangesUntilTheChangeIsSaved) {
  // Records: 1 door linked to 2 key, 3 an inactive door, 4 a door linked to
  // nothing. victim: a record the change wrote and the locks covered.
  struct Case {
    const char *name;
    int64_t victim;
    std::function<void(TMiniDB &, int32_t token)> run;
  };
  const Case cases[] = {
      {"setLinks", 2,
       [](TMiniDB &db, int32_t) {
         TItemList keys;
         keys.add(2);
         std::string refusal;
         db.setLinks(refusal, 4, 3, 4, &keys, false);
       }},
      {"setSingleLink", 2, [](TMiniDB &db, int32_t token) { db.setSingleLink(4, 2, 3, 4, token); }},
      {"removeAllLinks", 2, [](TMiniDB &db, int32_t) { db.removeAllLinks(1, false); }},
      {"copyRecord", 2, [](TMiniDB &db, int32_t) { EXPECT_NE(db.copyRecord(1, true, false), 0); }},
      {"overwriteRecordFields", 1,
       [](TMiniDB &db, int32_t) {
         TQStringList fields;
         fields.Add("r=from a");
         db.overwriteRecordFields(&fields, 1);
       }},
      {"deleteInactiveRecords", 3, [](TMiniDB &db, int32_t) { db.deleteInactiveRecords(true); }},
      {"changeRecordLocked", 1,
       [](TMiniDB &db, int32_t) {
         EXPECT_NE(changeRecordLocked(db, 1, [&] { db.setValue(1, "r", "from a"); }), lcChanged)
             << "a change that did not reach the file was reported as made";
       }},
      {"deactivateRecordLocked", 2,
       [](TMiniDB &db, int32_t) { EXPECT_FALSE(db.deactivateRecordLocked(1)) << "reported as saved"; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    a.reset();
    b.reset();
    std::filesystem::remove_all(tempDir);
    std::filesystem::create_directories(tempDir);
    {
      TMiniDB db;
      ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
      db.newNamedRecord(3, "door", "");
      db.newNamedRecord(4, "key", "");
      db.newNamedRecord(3, "old door", "");
      db.newNamedRecord(3, "gate", "");
      TItemList keys;
      keys.add(2);
      std::string refusal;
      db.setLinks(refusal, 1, 3, 4, &keys, false);
      ASSERT_TRUE(db.deactivateRecord(3));
      db.flushCacheAndSaveDB();
    }
    a = openAs("anna");
    b = openAs("bert");

    // The records are A's already (as in an input), so that the change
    // itself writes no lock file and the first rename is its save's.
    int32_t token = 0;
    ASSERT_TRUE(a->lockDatabaseFile(nullptr, token));
    a->reloadDB();
    TQStringList all;
    for (const char *id : {"1", "2", "3", "4"}) all.Add(id);
    std::string refusal;
    {
      TQStringList asked;
      asked.Assign(all);
      a->itemsLock->setDBAccess(refusal, dbaLock, &asked);
      ASSERT_EQ(refusal, "");
    }
    a->itemsLock->lockAll(refusal);
    ASSERT_EQ(refusal, "");
    TFsFaultPlan plan;
    plan.failAt = 1;
    plan.steps = fsStepRename;
    fsSetFaultPlan(&plan);
    c.run(*a, token);
    fsSetFaultPlan(nullptr);
    a->itemsLock->unlockAll();
    a->itemsLock->setDBAccess(refusal, dbaUnlock, &all);
    a->unlockDatabaseFile(token);
    ASSERT_EQ(plan.hits, 1);
    ASSERT_TRUE(a->hasUnsavedChanges());

    const bool taken = lockForInput(*b, c.victim);
    EXPECT_FALSE(taken) << "the record was free while a change of it was not saved";
    if (taken) {
      b->setValue(c.victim, "r2", "from b");
      EXPECT_TRUE(b->saveAndUnlockRecord(c.victim));
      ASSERT_FALSE(b->hasUnsavedChanges());
    }
    // A later save writes the change and frees the records.
    a->flushCacheAndSaveDB();
    EXPECT_FALSE(a->hasUnsavedChanges());
    if (!taken) {
      const bool freed = lockForInput(*b, c.victim);
      EXPECT_TRUE(freed) << "still locked after the change was saved";
      if (!freed) continue;
      b->setValue(c.victim, "r2", "from b");
      EXPECT_TRUE(b->saveAndUnlockRecord(c.victim));
    }
    for (int32_t i = 0; i < all.Count(); ++i) EXPECT_EQ(a->itemsLock->heldCount(all.Strings(i)), 0) << all.Strings(i);
    EXPECT_EQ(a->itemsLock->allDepth, 0);

    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDatabase(folder, "Data", "Vaultra"));
    EXPECT_EQ(valueOf(fresh, c.victim, "r2"), "from b");
  }
}

namespace {

// The "cnt" values of the action journal's lines in a year file.
std::vector<int> actionJournalCounts(const std::string &file) {
  std::vector<int> counts;
  TQStringList lines;
  if (loadFileToStringlist(file, &lines, false, false, 0) != rOk) return counts;
  for (int32_t i = 1; i < lines.Count(); ++i) {
    const std::string cnt = journalLineValue(decodeJournalLine(lines.Strings(i)), "cnt");
    if (!cnt.empty()) counts.push_back(std::atoi(cnt.c_str()));
  }
  return counts;
}

}  // namespace

// A handover killed at any moment of its save (the journals are written
// ahead of the snapshot): once the folder is opened again, neither the
// time-travel journal nor the action journal holds a booking the snapshot
// did not get, and both hold the one it got.
TEST_F(WorkstationsTest, AKilledHandoverLivesOnInNoJournalTheSnapshotDidNotGet) {
  constexpr int kRecords = 1500;  // a save long enough to be killed in
  ASSERT_NO_FATAL_FAILURE(createKeys(kRecords, ""));
  std::mt19937 rng(11);
  int cutOff = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TWorkstation w;
    ASSERT_TRUE(w.start({"handover", folder}));
    ASSERT_EQ(w.readLine(), "ready");
    const int wanted = 1 + int(rng() % 3);
    for (int saving = 0; saving < wanted;) {
      const std::string line = w.readLine();
      ASSERT_FALSE(line.empty());
      if (line.rfind("saving ", 0) == 0) ++saving;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
    w.kill();

    const int32_t statusBefore = globalStatusList->count();
    TMiniDB db;
    ASSERT_TRUE(db.openDatabase(folder, "Data", "Vaultra"));
    for (int32_t i = statusBefore; i < globalStatusList->count(); ++i)
      cutOff += globalStatusList->get(i)->message.find("did not reach the snapshot") != std::string::npos ? 1 : 0;
    const int saved = db.getIntValue(1, "cnt");
    std::set<int> travelled;
    const std::string tbl = folder + "TimeTravel/2026/2026-03.tbl";
    if (std::filesystem::exists(tbl))
      for (const TEntry &e : readJournal(tbl))
        if (e.id == 1 && e.fields.count("cnt")) travelled.insert(std::atoi(e.fields.at("cnt").c_str()));
    const std::vector<int> acted = actionJournalCounts(folder + "Log2026.alg");
    if (saved > 0) {
      EXPECT_TRUE(travelled.count(saved)) << "the saved booking " << saved << " is not in time travel";
      EXPECT_TRUE(std::count(acted.begin(), acted.end(), saved)) << "the saved booking is not in the action journal";
    }
    EXPECT_TRUE(travelled.empty() || *travelled.rbegin() <= saved)
        << "time travel holds booking " << *travelled.rbegin() << ", the snapshot " << saved;
    for (int c : acted) EXPECT_LE(c, saved) << "the action journal holds a booking the snapshot did not get";
    EXPECT_FALSE(std::filesystem::exists(folder + "Data.wpj")) << "the dead save's intent is left";
  }
  std::printf("[ info ] %d of 12 kills fell between the journals and the snapshot\n", cutOff);
}

// A workstation whose snapshot vanished under it: its new record takes no
// id another workstation saved, its failed save leaves no entry in the
// time-travel journal, and a restore at a third workstation brings back the
// other workstation's saved record, not the never-saved one.
TEST_F(WorkstationsTest, ASaveThatFailedIsNeverJournalledAndTakesNoIdInUse) {
  env.localNow = encodeDateTime(2026, 3, 16, 12, 0, 0, 0);
  env.utcOffsetHours = 0;
  auto a = std::make_unique<TMiniDB>();
  ASSERT_TRUE(a->openDatabase(folder, "Data", "Vaultra"));
  attachTimebackLog(a.get(), folder + "TimeTravel/");
  a->saveMonthlySnapshotIfMissing();
  changeUnderFolderLock(*a, [&] {
    for (int i = 1; i <= 205; ++i) a->newNamedRecord(5, "p" + std::to_string(i), "");
  });
  changeUnderFolderLock(*a, [&] { a->setValue(1, "r", "saved"); });

  TWorkstation b;  // the other workstation saves record 206
  ASSERT_TRUE(b.start({"newrecord", folder, "made by B"}));
  EXPECT_EQ(b.readLine(), "206");
  EXPECT_EQ(b.finish(), 0);

  std::filesystem::remove(folder + "Data.qda");
  hooks.entries.clear();
  int64_t made = -1;
  changeUnderFolderLock(*a, [&] {
    made = a->newNamedRecord(5, "never saved", "");
    a->setValue(2, "r", "never saved");
  });
  EXPECT_EQ(made, 207) << "the id B saved was handed out again";
  EXPECT_TRUE(a->hasUnsavedChanges());
  EXPECT_EQ(hooks.texts("message").size(), 1u);
  const std::string journal = folder + "TimeTravel/2026/2026-03.tbl";
  for (const TEntry &e : readJournal(journal)) {
    for (const auto &[key, value] : e.fields) EXPECT_NE(value, "never saved") << "record " << e.id << " journalled";
  }

  // A third workstation restores: B's record is there, A's change is not.
  hooks.answers = {mrYes};
  TMiniDB c;
  ASSERT_TRUE(c.openDatabase(folder, "Data", "Vaultra"));
  EXPECT_EQ(valueOf(c, 206, "n"), "made by B");
  EXPECT_EQ(valueOf(c, 2, "r"), "");
  EXPECT_EQ(valueOf(c, 1, "r"), "saved");

  // A's change waits in memory and, once the file is back, is saved and
  // journalled with that save.
  changeUnderFolderLock(*a, [] {});
  a->flushCacheAndSaveDB();
  EXPECT_FALSE(a->hasUnsavedChanges());
  bool journalled = false;
  for (const TEntry &e : readJournal(journal))
    journalled = journalled || (e.id == 2 && e.fields.count("r") && e.fields.at("r") == "never saved");
  EXPECT_TRUE(journalled);
  TMiniDB d;
  ASSERT_TRUE(d.openDatabase(folder, "Data", "Vaultra"));
  EXPECT_EQ(valueOf(d, 2, "r"), "never saved");
  EXPECT_EQ(valueOf(d, 206, "n"), "made by B");
  EXPECT_EQ(valueOf(d, 207, "n"), "never saved");
}

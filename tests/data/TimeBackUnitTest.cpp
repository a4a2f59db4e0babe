#include "data/TimeBackUnit.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "base/Base32TimeUnit.h"
#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/PgmSetUnit.h"
#include "base/ValueCodingUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/KeysystemUnit.h"
#include "data/LogFilesUnit.h"
#include "data/UnitVT100.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Codepages.h"
#include "platform/RtlDate.h"
#include "tests/support/TestSupport.h"

namespace {

using TState = std::map<int64_t, std::string>;  // id -> record line

class TimeBackTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    currentUserId = 0;
    env.utcOffsetHours = 0;  // the journal's months are UTC months
    folder = tempDir.string() + "/";
    travel = folder + "TimeTravel/";
    previousDB = DB;
  }
  void TearDown() override {
    DB = previousDB;
    currentUserId = 0;
    VaultraTest::TearDown();
  }

  std::unique_ptr<TMiniDB> open() {
    auto db = std::make_unique<TMiniDB>();
    EXPECT_TRUE(db->openDatabase(folder, "Data", "Test"));
    return db;
  }

  static TState stateOf(TMiniDB &db) {
    TState state;
    for (int64_t id = db.nextRecordId(0); id != 0; id = db.nextRecordId(id)) {
      std::string line;
      if (db.getRecordLine(id, line)) state[id] = line;
    }
    return state;
  }

  // The store as a time-travel instance shows it: the month's copy, read
  // only, with the month's journal replayed up to the moment.
  std::unique_ptr<TMiniDB> travelTo(TTimebackLog *log, double moment) {
    std::string snapshot;
    monthlySnapshotName(log, snapshot, moment);
    auto tt = std::make_unique<TMiniDB>();
    EXPECT_TRUE(tt->openFile(snapshot, "Test")) << snapshot;
    tt->saveState = 4;
    tt->autoSave = false;
    EXPECT_TRUE(tt->replayOwnJournal(moment, true, nullptr, nullptr));
    tt->journalSuppressedId = journalSuppressAll;
    return tt;
  }

  void setClock(int month, int day, int hour, int minute) {
    env.localNow = encodeDateTime(2026, month, day, hour, minute, 0, 0);
  }

  // A snapshot of these record lines, the last id their count.
  static std::string snapshotOf(const std::vector<std::string> &records) {
    std::string text =
        "\x01\r\nLastID=" + std::to_string(records.size()) + "\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n";
    for (const std::string &record : records) text += record + "\r\n";
    return text;
  }

  // Two stores of the same snapshot and journal, each in a folder of its
  // own, neither saving by itself: a plain one, then a read-only copy.
  void openPlainAndCopy(const std::string &snapshot, const std::string &journal,
                        std::vector<std::unique_ptr<TMiniDB>> &stores) {
    stores.clear();
    for (const bool readOnly : {false, true}) {
      const std::string sub = folder + (readOnly ? "copy/" : "plain/");
      std::filesystem::remove_all(sub);
      std::filesystem::create_directories(sub);
      writeFileBytes(sub + "Data.qda", snapshot);
      writeFileBytes(sub + "Data.tbl", journal);
      auto db = std::make_unique<TMiniDB>();
      ASSERT_TRUE(db->openDatabase(sub, "Data", "Test"));
      db->autoSave = false;
      if (readOnly) db->saveState = 4;
      stores.push_back(std::move(db));
    }
  }

  // The journal, replayed up to the moment into a store that may save and
  // into a read-only copy (which takes its lines where the reader holds
  // them), leaves each expected id with its line.
  void expectReplayGives(const std::string &journal, double until, const std::map<int64_t, std::string> &expected) {
    for (const bool readOnly : {false, true}) {
      SCOPED_TRACE(readOnly);
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      writeFileBytes(folder + "Data.tbl", journal);
      auto db = open();
      db->autoSave = false;
      if (readOnly) db->saveState = 4;
      ASSERT_TRUE(db->replayOwnJournal(until, true, nullptr, nullptr));
      db->unselectRecord();
      for (const auto &[id, line] : expected) {
        std::string got;
        ASSERT_TRUE(db->getRecordLine(id, got)) << id;
        EXPECT_EQ(got, line) << id;
      }
    }
  }

  std::string folder, travel;
  TMiniDB *previousDB = nullptr;
};

// A record line of fields as the store writes it.
std::string rec(const std::vector<std::string> &fields) {
  TQStringList list;
  for (const auto &f : fields) list.Add(f);
  return fieldsToRecordLine(&list);
}

// A value as the value setters store it.
std::string cv(const std::u16string &text) { return codeStoredValue(text); }

std::string entry(double moment, int64_t id, int64_t user, const std::string &line) {
  return doubleToBase32Str(moment) + ";" + std::to_string(id) + ";" + std::to_string(user) + "\t" + line + "\r\n";
}

// A journal of user 1's entries, one a minute, the first a minute after
// `start`.
std::string journalOf(double start, const std::vector<std::pair<int64_t, std::string>> &entries) {
  const double minute = 1.0 / 1440.0;
  std::string journal = "\x01\r\n";
  for (size_t k = 0; k < entries.size(); ++k)
    journal += entry(start + double(k + 1) * minute, entries[k].first, 1, entries[k].second);
  return journal;
}

// Three named records of three classes, the second linked to the first:
// the month copy a read-only copy and a writable store are compared on.
std::vector<std::string> comparedRecords() {
  return {rec({"i=1", "c=4", "n=" + cv(u"one")}), rec({"i=2", "c=5", "n=" + cv(u"two"), "l4=1"}),
          rec({"i=3", "c=3", "n=" + cv(u"three")})};
}

// Three named records of two classes, the month copy of the replay tests.
std::vector<std::string> threeNamedRecords() {
  return {rec({"i=1", "c=4", "n=" + cv(u"one")}), rec({"i=2", "c=5", "n=" + cv(u"two")}),
          rec({"i=3", "c=4", "n=" + cv(u"three")})};
}

}  // namespace

TEST_F(TimeBackTest, EntriesAreStoredAsEntityTextAndTheFirstOfAMonthAsksForTheSnapshot) {
  setClock(3, 10, 12, 0);
  currentUserId = 7;
  TTimebackLog log(travel);
  const std::string line = "i=5,c=4,\"n=A\tB\",\"x=\x1e&#1;\xE2\x82\xAC&\"";
  const std::string asked = log.writeJournalLine(5, line);
  EXPECT_EQ(asked, travel + "2026/2026-03.qda");
  const std::string tbl = travel + "2026/2026-03.tbl";
  EXPECT_EQ(readFileBytes(tbl), "\x01\r\n" + entry(env.localNow, 5, 7, "i=5,c=4,\"n=A\tB\",\"x=\x1e&#38;#1;&#8364;&\""));
  // Until the snapshot exists, every entry asks again; then no more.
  EXPECT_EQ(log.writeJournalLine(5, line), asked);
  writeFileBytes(asked, "x");
  EXPECT_EQ(log.writeJournalLine(5, line), "");
  EXPECT_EQ(log.lastSnapshotKey, "2026-03");
  std::filesystem::remove(asked);
  EXPECT_EQ(log.writeJournalLine(5, line), "") << "the key is remembered";

  // Deferred entries reach the file only at the end of the outer deferral.
  const std::string before = readFileBytes(tbl);
  log.beginDefer();
  log.writeJournalLine(6, "i=6,c=4");
  EXPECT_EQ(readFileBytes(tbl), before);
  log.endDefer();
  EXPECT_EQ(readFileBytes(tbl), before + entry(env.localNow, 6, 7, "i=6,c=4"));

  // Read back, the line with "&", the euro sign, the tab and the marker is
  // the line that was written. (A folder with a journal opens an existing
  // database only: a missing one there is no new database.)
  writeFileBytes(folder + "Data.qda", "\x01\r\nLastID=0\r\n");
  auto db = open();
  ASSERT_TRUE(db->replayJournalFile(tbl, env.localNow, true, nullptr, nullptr));
  std::string back;
  ASSERT_TRUE(db->getRecordLine(5, back));
  EXPECT_EQ(back, line);
}

TEST_F(TimeBackTest, MomentsAcrossMonthBoundsGoToTheFilesOfTheirMonths) {
  // The journal keeps the last month key while moments stay in that month:
  // every entry must still reach the file of its own month and ask for that
  // month's copy, also when the moment crosses a bound, jumps or goes back.
  const double april = encodeDate(2026, 4, 1);
  const double oneMs = 1.0 / 86400000.0;
  const double moments[] = {
      encodeDateTime(2026, 3, 10, 12, 0, 0, 0),
      encodeDateTime(2026, 3, 31, 23, 59, 59, 999),
      april - 0.7 * oneMs,  // rounds to the last millisecond of March
      april - 0.3 * oneMs,  // rounds to the first of April
      april,
      encodeDateTime(2026, 3, 31, 23, 0, 0, 0),  // back to March
      encodeDateTime(2026, 4, 30, 23, 59, 59, 999),
      encodeDate(2026, 5, 1),
      encodeDateTime(2026, 12, 31, 23, 59, 59, 999),
      encodeDate(2027, 1, 1),                       // a new year's folder
      encodeDateTime(2026, 12, 1, 0, 0, 0, 0),      // back a year
      encodeDateTime(2026, 11, 30, 23, 59, 59, 999),
      encodeDateTime(2028, 2, 29, 8, 0, 0, 0),      // a leap day
      encodeDate(2028, 3, 1),
      encodeDateTime(2026, 3, 10, 12, 0, 0, 0),
  };
  currentUserId = 12;
  // (A lock of this test's own: the process's default one may be of a folder
  // an earlier test removed.)
  TAccessProtection *protection = nullptr;
  attachAccessProtection(folder + "Data.wpf", protection);
  TTimebackLog log(travel, protection);
  std::map<std::string, std::string> files;  // path -> bytes
  int64_t id = 0;
  for (const double moment : moments) {
    env.localNow = moment;
    // Twice: the second entry of a moment (as the clock gives within one
    // millisecond) takes what the first worked out of it.
    for (int twice = 0; twice < 2; ++twice) {
      ++id;
      const std::string line = "i=" + std::to_string(id) + ",c=4,\"n=\x1E&#" + std::to_string(id) + "\"";
      const std::string key = monthKeyOf(moment);
      const std::string path = travel + key.substr(0, 4) + "/" + key;
      EXPECT_EQ(log.writeJournalLine(id, line), path + ".qda") << key;
      std::string &bytes = files[path + ".tbl"];
      if (bytes.empty()) bytes = "\x01\r\n";
      const std::string text = entry(moment, id, 12, line);
      bytes += encodeJournalLine(text.substr(0, text.size() - 2), false) + "\r\n";
    }
  }
  EXPECT_EQ(monthKeyOf(april - 0.7 * oneMs), "2026-03");
  EXPECT_EQ(monthKeyOf(april - 0.3 * oneMs), "2026-04");
  EXPECT_EQ(files.size(), 8u);
  for (const auto &[path, bytes] : files) EXPECT_EQ(readFileBytes(path), bytes) << path;
  // A month copy made meanwhile is seen by the next entry of its month.
  writeFileBytes(travel + "2026/2026-03.qda", "x");
  env.localNow = encodeDateTime(2026, 3, 20, 0, 0, 0, 0);
  EXPECT_EQ(log.writeJournalLine(99, "i=99,c=4"), "");
  EXPECT_EQ(log.lastSnapshotKey, "2026-03");
  env.localNow = encodeDate(2026, 4, 2);
  EXPECT_EQ(log.writeJournalLine(99, "i=99,c=4"), travel + "2026/2026-04.qda");
  log.closeAll();
  releaseAccessProtection(protection);
}

TEST_F(TimeBackTest, StoreWritesEntriesAndTheMonthlySnapshotAfterTheChange) {
  setClock(4, 2, 8, 0);
  {
    // Another data folder was opened first in this process: its lock file
    // is (or some earlier one is) the process's default lock.
    std::filesystem::create_directories(folder + "first");
    TMiniDB first;
    ASSERT_TRUE(first.openDatabase(folder + "first/", "Data", "Test"));
  }
  auto db = open();
  ASSERT_NE(defaultAccessProtection(), db->accessProtection);
  const int64_t key = db->newNamedRecord(4, "K1", "");
  db->flushCacheAndSaveDB();
  TTimebackLog *log = attachTimebackLog(db.get(), travel);
  EXPECT_EQ(log->accessProtection(), db->accessProtection) << "entries are appended under the store's lock";
  db->setValue(key, "n", "K1 changed");
  db->flushCacheAndSaveDB();
  const std::string snapshot = travel + "2026/2026-04.qda";
  ASSERT_TRUE(std::filesystem::exists(snapshot));
  {
    TMiniDB copy;
    ASSERT_TRUE(copy.openFile(snapshot, "Test"));
    std::string name;
    copy.getName(name, key);
    EXPECT_EQ(name, "K1 changed") << "the snapshot holds the change";
  }
  EXPECT_FALSE(std::filesystem::exists(snapshot + ".bak"));
  // Opening finds the month's snapshot present and writes nothing.
  const std::string copy = readFileBytes(snapshot);
  db->setValue(key, "n", "K1 again");
  db->flushCacheAndSaveDB();
  db->saveMonthlySnapshotIfMissing();
  EXPECT_EQ(readFileBytes(snapshot), copy);
  // A new month without a snapshot gets one at opening.
  setClock(5, 1, 0, 0);
  db->saveMonthlySnapshotIfMissing();
  EXPECT_EQ(readFileBytes(travel + "2026/2026-05.qda"), readFileBytes(folder + "Data.qda"));
}

// A month's copy made while the lines hold records made since the last save
// (the first change of a month that makes records, as a change block or
// an import does) is a snapshot file of its own: its "LastID" covers them,
// so time travel opens it without a damage question and a restore can take
// it as its base.
TEST_F(TimeBackTest, AMonthCopyMadeBesideNewRecordsIsASoundSnapshot) {
  setClock(4, 2, 8, 0);
  auto db = open();
  DB = db.get();
  const int64_t key = db->newNamedRecord(4, "K1", "");
  db->flushCacheAndSaveDB();
  TTimebackLog *log = attachTimebackLog(db.get(), travel);
  setClock(5, 1, 8, 0);
  db->beginUpdate();
  const int64_t made = db->newNamedRecord(5, "P1", "");
  db->setValue(key, "n", "K1 changed");
  db->endUpdate();
  const std::string copy = travel + "2026/2026-05.qda";
  ASSERT_TRUE(std::filesystem::exists(copy));
  hooks.entries.clear();
  auto tt = travelTo(log, encodeDateTime(2026, 5, 1, 9, 0, 0, 0));
  EXPECT_FALSE(tt->lastCheck().damaged()) << readFileBytes(copy);
  EXPECT_TRUE(hooks.texts("question").empty()) << ::testing::PrintToString(hooks.texts("question"));
  std::string name;
  tt->getName(name, made);
  EXPECT_EQ(name, "P1");
  // The store's own file says the same once saved.
  std::string stored;
  db->getHeaderValue(stored, "LastID");
  EXPECT_EQ(stored, std::to_string(made));
}

TEST_F(TimeBackTest, FailureAtAnyStepOfAFlushLosesNoEntryAndLeavesNoHalfSnapshot) {
  setClock(7, 1, 6, 0);
  int rounds = 0;
  for (int n = 1; n < 300; ++n) {
    ++rounds;
    SCOPED_TRACE(n);
    const std::string round = folder + "r" + std::to_string(n) + "/";
    std::filesystem::create_directories(round);
    auto db = std::make_unique<TMiniDB>();
    ASSERT_TRUE(db->openDatabase(round, "Data", "Test"));
    const int64_t key = db->newNamedRecord(4, "K", "");
    db->flushCacheAndSaveDB();
    attachTimebackLog(db.get(), round + "TimeTravel/");
    db->setValue(key, "r", "first");
    TFsFaultPlan plan;
    plan.failAt = n;
    TFsFaultPlan *previous = fsSetFaultPlan(&plan);
    db->flushCacheAndSaveDB();
    fsSetFaultPlan(previous);
    // Whether the change reached the store's file despite the failure.
    const bool firstSaved = readFileBytes(round + "Data.qda").find(cv(utf8ToUtf16("first"))) != std::string::npos;

    const std::string snapshot = round + "TimeTravel/2026/2026-07.qda";
    if (std::filesystem::exists(snapshot)) {
      TMiniDB copy;
      ASSERT_TRUE(copy.openFile(snapshot, "Test"));
      std::string v;
      copy.getValue(v, key, "r");
      EXPECT_EQ(v, "first") << "a snapshot is whole";
    }
    // The next change goes through; the snapshot is there and the journal
    // holds each state the store's file got once, and none it did not get.
    db->setValue(key, "r", "second");
    db->flushCacheAndSaveDB();
    EXPECT_TRUE(std::filesystem::exists(snapshot));
    std::string journal = readFileBytes(round + "TimeTravel/2026/2026-07.tbl");
    for (const std::string value : {"first", "second"}) {
      const std::string coded = cv(utf8ToUtf16(value));
      size_t count = 0;
      for (size_t at = journal.find(coded); at != std::string::npos; at = journal.find(coded, at + 1)) ++count;
      EXPECT_EQ(count, value == "first" && !firstSaved ? 0u : 1u) << value;
    }
    db.reset();
    for (const auto &entry : std::filesystem::recursive_directory_iterator(round))
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    if (plan.hits == 0) break;
  }
  EXPECT_GT(rounds, 10);
  EXPECT_LT(rounds, 300);
}

// Inside an open change block: 400 changes of the record's value of about
// 1,000 bytes each (ending in kLongTail), written back and journalled but not
// saved, so that the block's entries pass the journal's memory bound.
namespace {
const std::string kLongTail(1000, 'v');
void changeUnsavedPastTheBound(TMiniDB &db, int64_t key) {
  for (int i = 0; i < 400; ++i) {
    db.setValue(key, "r", std::to_string(i) + kLongTail);
    db.flushCacheAndSaveDB();  // written back and journalled, not saved
  }
}
}  // namespace

// Inside a change block the store's journal writes nothing, however much it
// holds; the store's save at the block's end writes and syncs the entries
// before it writes the store's file, so the disk never holds changes whose
// journal lines a crash could still lose. The first sync of that save is
// its intent's (which names the journal's bytes written ahead), the second
// the journal's: failing it is reported as the journal's failure, and the
// store's save goes on.
TEST_F(TimeBackTest, AStoreSaveSyncsTheJournalsWrittenLinesBeforeItsOwnFile) {
  setClock(6, 3, 9, 0);
  auto db = open();
  TTimebackLog *log = attachTimebackLog(db.get(), travel);
  const int64_t key = db->newNamedRecord(4, "K", "");
  db->flushCacheAndSaveDB();  // the month's copy is made here, before the block
  ASSERT_TRUE(std::filesystem::exists(travel + "2026/2026-06.qda"));
  db->beginUpdate();
  changeUnsavedPastTheBound(*db, key);
  TLogFile *file = log->getLogFile("2026-06", false);
  ASSERT_NE(file, nullptr);
  ASSERT_GT(file->pending.size(), TLogFile::kPendingLimit) << "held past the bound";
  const int32_t from = globalStatusList->count();
  TFsFaultPlan plan;
  plan.steps = fsStepFsync;
  plan.failAt = 2;
  fsSetFaultPlan(&plan);
  db->endUpdate();
  fsSetFaultPlan(nullptr);
  bool journalFailed = false;
  for (int32_t i = from; i < globalStatusList->count(); ++i)
    journalFailed = journalFailed || globalStatusList->get(i)->where == "TLogFile.flush()";
  EXPECT_TRUE(journalFailed) << "the journal was synced first";
  EXPECT_FALSE(db->modified) << "the store was saved";
  EXPECT_FALSE(file->hasUnsyncedBytes()) << "the block's end synced the journal";
  EXPECT_TRUE(file->pending.empty());
  TMiniDB saved;
  ASSERT_TRUE(saved.openDatabase(folder, "Data", "Test"));
  std::string value;
  saved.getValue(value, key, "r");
  EXPECT_EQ(value, "399" + kLongTail);
  EXPECT_TRUE(hooks.texts("message").empty()) << "nothing was lost to tell of";
}

// The lines a save journals at once (each record a change block changed,
// once, as the save writes it) carry one moment, read when the save began
// them; apart from it they are, byte for byte, the entries the records get
// written one at a time: the new, the changed and the deleted record alike,
// in the same order.
TEST_F(TimeBackTest, TheEntriesOfOneSaveShareItsMomentAndAreOtherwiseThoseWrittenOneByOne) {
  // A clock a millisecond further at every reading.
  struct TTickingEnv : TFixedSysEnv {
    TDateTime nowUTC() override { return localNow += 1.0 / 86400000.0; }
  };
  auto entriesAfter = [](const std::string &file, size_t from) {
    std::vector<std::string> entries;
    const std::string text = readFileBytes(file).substr(from);
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find("\r\n", at);
      entries.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 2;
    }
    return entries;
  };
  auto momentOf = [](const std::string &entry) { return entry.substr(0, entry.find(';')); };
  auto idOf = [](const std::string &entry) {
    const size_t a = entry.find(';') + 1;
    return std::stoll(entry.substr(a, entry.find(';', a) - a));
  };
  std::vector<std::string> batched, single;
  for (const bool inOneBatch : {true, false}) {
    SCOPED_TRACE(inOneBatch);
    setClock(6, 3, 9, 0);
    folder = tempDir.string() + (inOneBatch ? "/batched/" : "/single/");
    travel = folder + "TimeTravel/";
    std::filesystem::create_directories(folder);
    auto db = open();
    currentUserId = 5;
    const int64_t a = db->newNamedRecord(4, "A", ""), b = db->newNamedRecord(4, "B", "");
    db->flushCacheAndSaveDB();
    attachTimebackLog(db.get(), travel);
    db->setValue(a, "r", "journalled");
    db->flushCacheAndSaveDB();  // the month's copy and journal are made here
    const std::string tbl = travel + "2026/2026-06.tbl";
    const size_t before = readFileBytes(tbl).size();
    // Each record once, at the block's end (as an import's run keeps them).
    db->beginUpdate();
    db->journalSuppressedId = journalSuppressAll;
    const int64_t made = db->newNamedRecord(5, "Neu", "");
    db->setValue(a, "n", "A changed");
    db->deleteRecord(b);
    db->flushCache();
    db->journalSuppressedId = 0;
    TTickingEnv ticking;
    ticking.localNow = env.localNow;
    TSysEnv *fixed = setSysEnv(&ticking);
    if (inOneBatch) {
      db->journalUnsavedRecords();
    } else {
      // One at a time, in the order the save takes them.
      ASSERT_EQ(batched.size(), 3u);
      for (const std::string &entry : batched) {
        const int64_t id = idOf(entry);
        db->journalRecordOutside(id, db->lines->items()[size_t(db->lineOfId(id))].text);
      }
    }
    db->endUpdate();
    setSysEnv(fixed);
    EXPECT_FALSE(db->modified);
    (inOneBatch ? batched : single) = entriesAfter(tbl, before);
    const std::vector<std::string> &got = inOneBatch ? batched : single;
    ASSERT_EQ(got.size(), 3u);
    std::vector<int64_t> ids;
    for (const std::string &entry : got) ids.push_back(idOf(entry));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int64_t>{a, b, made}));
  }
  for (size_t k = 1; k < batched.size(); ++k) {
    EXPECT_EQ(momentOf(batched[k]), momentOf(batched[0])) << "one moment for the save";
    EXPECT_LT(base32StrToDouble(momentOf(single[k - 1])), base32StrToDouble(momentOf(single[k])))
        << "a clock reading per entry";
  }
  for (size_t k = 0; k < batched.size(); ++k)
    EXPECT_EQ(batched[k].substr(batched[k].find(';')), single[k].substr(single[k].find(';')));
}

// Lines a change block still holds are written and synced when the store
// writes its own file, with those the block wrote at its bound: a crash
// after the save cannot leave changes on disk whose entries the journal
// never got. The block's end then has nothing left to write.
TEST_F(TimeBackTest, AStoreSaveInsideABlockWritesTheLinesTheBlockHoldsFirst) {
  setClock(6, 3, 9, 0);
  auto db = open();
  TTimebackLog *log = attachTimebackLog(db.get(), travel);
  const int64_t key = db->newNamedRecord(4, "K", "");
  db->flushCacheAndSaveDB();  // the month's copy and journal are made here
  TLogFile *file = log->getLogFile("2026-06", false);
  ASSERT_NE(file, nullptr);
  const std::string tbl = travel + "2026/2026-06.tbl";
  const std::string beforeBlock = readFileBytes(tbl);
  db->beginUpdate();
  changeUnsavedPastTheBound(*db, key);
  db->setValue(key, "r", "last");
  db->flushCacheAndSaveDB();
  // Nothing of the block reaches the journal before its save: a crash now
  // leaves no entry of a state the store never got.
  ASSERT_EQ(readFileBytes(tbl), beforeBlock);
  ASSERT_GT(file->pending.size(), TLogFile::kPendingLimit) << "the block holds its lines";
  // The record's line as the store holds it, which its last entry carries.
  const std::string last = "\t" + db->lines->items()[size_t(db->lineOfId(key))].text + "\r\n";
  auto endsWithLast = [&] { return readFileBytes(tbl).ends_with(last); };
  ASSERT_FALSE(endsWithLast());

  TResultRec rec;
  ASSERT_TRUE(db->saveToQDA("", rec, nullptr));
  EXPECT_TRUE(endsWithLast()) << "on disk before the store's file";
  EXPECT_TRUE(file->pending.empty());
  EXPECT_FALSE(file->hasUnsyncedBytes());

  const std::string written = readFileBytes(tbl);
  db->endUpdate();
  EXPECT_EQ(readFileBytes(tbl), written) << "every line once";
  EXPECT_FALSE(db->modified);
  EXPECT_TRUE(hooks.texts("message").empty());
}

// A long block whose save fails leaves the journal as it was before the
// block: the entries it held past the memory bound went ahead of the store's
// file under the save's intent, which cuts them off again. Time travel and a
// restore never see a state the store did not get.
TEST_F(TimeBackTest, ALongBlockWhoseSaveFailsLeavesNoEntryInTheJournal) {
  setClock(6, 3, 9, 0);
  auto db = open();
  attachTimebackLog(db.get(), travel);
  const int64_t key = db->newNamedRecord(4, "K", "");
  db->flushCacheAndSaveDB();  // the month's copy and journal are made here
  const std::string tbl = travel + "2026/2026-06.tbl";
  const std::string beforeBlock = readFileBytes(tbl);
  db->beginUpdate();
  changeUnsavedPastTheBound(*db, key);
  TFsFaultPlan plan;  // the store's file is never replaced
  plan.steps = fsStepRename | fsStepLink;
  plan.failAt = 1;
  plan.persist = true;
  fsSetFaultPlan(&plan);
  db->endUpdate();
  fsSetFaultPlan(nullptr);
  EXPECT_GT(plan.hits, 0);
  EXPECT_TRUE(db->modified) << "the save failed";
  EXPECT_EQ(readFileBytes(tbl), beforeBlock);
}

// A block whose last sync fails tells the person once, like lines that could
// not be written; the next flush syncs without writing any entry again.
TEST_F(TimeBackTest, AFailedSyncAtABlocksEndIsToldOnceAndMendedByTheNextFlush) {
  setClock(6, 3, 9, 0);
  auto db = open();  // its lock is the one the entries are appended under
  TTimebackLog log(travel, db->accessProtection);
  const std::string tbl = travel + "2026/2026-06.tbl";
  int64_t id = 0;
  for (int block = 0; block < 2; ++block) {
    SCOPED_TRACE(block);
    log.beginDefer();
    // Up to a bound append that leaves nothing pending, after a few: the end
    // has only to sync.
    for (int appends = 0; appends < 3;) {
      ASSERT_LT(id, 2000);
      ++id;
      log.writeJournalLine(id, "i=" + std::to_string(id) + ",c=4,n=" + std::string(1000, 'n'));
      if (id == 1) writeFileBytes(travel + "2026/2026-06.qda", "x");  // the month's copy is there
      if (log.getLogFile("2026-06", false)->pending.empty()) ++appends;
    }
    TLogFile *file = log.getLogFile("2026-06", false);
    ASSERT_TRUE(file->hasUnsyncedBytes());
    const int32_t from = globalStatusList->count();
    TFsFaultPlan plan;
    plan.steps = fsStepFsync;
    plan.failAt = 1;
    fsSetFaultPlan(&plan);
    log.endDefer();
    fsSetFaultPlan(nullptr);
    EXPECT_EQ(plan.hits, 1);
    EXPECT_TRUE(file->hasUnsyncedBytes());
    EXPECT_EQ(globalStatusList->get(globalStatusList->count() - 1)->where, "TLogFile.flush()");
    EXPECT_GT(globalStatusList->count(), from);
    int told = 0;
    for (const std::string &t : hooks.texts("message")) told += t.find(file->fileName) != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1) << "told once";
  }
  TFsFaultPlan count;
  count.steps = fsStepFsync;
  fsSetFaultPlan(&count);
  log.flushAll(false, false);
  fsSetFaultPlan(nullptr);
  EXPECT_EQ(count.count, 1);
  EXPECT_FALSE(log.getLogFile("2026-06", false)->hasUnsyncedBytes());
  const std::string bytes = readFileBytes(tbl);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), id + 1) << "every entry once, after the header";
}

TEST_F(TimeBackTest, PastMomentsAcrossAMonthBoundaryShowExactlyTheRecordsOfThen) {
  setClock(1, 31, 22, 0);
  auto db = open();
  for (int i = 0; i < 6; ++i) db->newNamedRecord(i < 3 ? 4 : 3, "item " + std::to_string(i), "");
  db->link(1, 4, 4, 3);
  db->flushCacheAndSaveDB();
  TTimebackLog *log = attachTimebackLog(db.get(), travel);
  db->saveMonthlySnapshotIfMissing();

  std::vector<std::pair<double, TState>> history;  // state after each change
  const TState initial = stateOf(*db);
  int64_t added = 0;
  for (int step = 0; step < 20; ++step) {
    const int minutes = 22 * 60 + (step + 1) * 10;  // past midnight from step 11 on
    if (minutes < 1440)
      env.localNow = encodeDateTime(2026, 1, 31, minutes / 60, minutes % 60, 0, 0);
    else
      env.localNow = encodeDateTime(2026, 2, 1, (minutes - 1440) / 60, minutes % 60, 0, 0);
    currentUserId = 1 + step % 2;
    int32_t token = 0;
    ASSERT_TRUE(db->lockDatabaseFile(nullptr, token));
    db->reloadDB();
    switch (step % 5) {
      case 0:
        db->setValue(1 + step % 6, "r", "step " + std::to_string(step) + " \xC3\xA4 & \"q\", x");
        break;
      case 1:
        added = db->newNamedRecord(5, "person " + std::to_string(step), "");
        break;
      case 2:
        db->link(1 + step % 3, 4 + step % 3, 4, 3);
        break;
      case 3:
        db->deleteValue(1 + step % 6, "r");
        db->setValue(added, "n", "renamed " + std::to_string(step));
        break;
      case 4:
        db->deactivateRecord(added);
        if (step == 14) db->deleteRecord(2);
        break;
    }
    db->flushCacheAndSaveDB();
    db->unlockDatabaseFile(token);
    history.emplace_back(env.localNow, stateOf(*db));
  }
  ASSERT_TRUE(std::filesystem::exists(travel + "2026/2026-02.qda"));

  auto expectedAt = [&](double moment) {
    TState state = initial;
    for (const auto &[when, after] : history)
      if (when <= moment) state = after;
    return state;
  };
  const double minute = 1.0 / 1440.0;
  // Targets: before the first change, on a change, between changes, the
  // last January change, the first February change (the snapshot already
  // holds it), later in February and after the last change.
  const std::vector<double> targets = {history[0].first - minute, history[2].first, history[5].first + 3 * minute,
                                       history[10].first + minute, history[11].first, history[11].first + minute,
                                       history[16].first - minute, history[19].first + 60 * minute};
  for (double target : targets) {
    auto tt = travelTo(log, target);
    const TState want = expectedAt(target);
    const TState got = stateOf(*tt);
    EXPECT_EQ(got, want) << "moment " << target;
    EXPECT_EQ(tt->saveState, 4);
  }
  EXPECT_EQ(stateOf(*travelTo(log, history.back().first)), stateOf(*db));
}

// A month's copy is kept at its first change, with the change in it: a
// moment of that month before the change must not show it.
TEST_F(TimeBackTest, AMomentBeforeTheFirstChangeOfItsMonthShowsTheMonthBefore) {
  setClock(1, 20, 10, 0);
  auto db = open();
  const int64_t key = db->newNamedRecord(4, "key", "");
  db->flushCacheAndSaveDB();
  DB = db.get();
  attachTimebackLog(db.get(), travel);
  db->saveMonthlySnapshotIfMissing();
  auto change = [&](int month, int day, const std::string &remark) {
    setClock(month, day, 10, 0);
    db->setValue(key, "r", remark);
    db->flushCacheAndSaveDB();
  };
  change(1, 25, "january");
  change(2, 5, "february");
  change(2, 7, "february again");
  ASSERT_TRUE(std::filesystem::exists(travel + "2026/2026-02.qda"));

  // What the time-travel instance shows: the copy it is started on, with the
  // journal beside it replayed up to the moment.
  struct Case {
    int month, day;
    std::string copy, remark;
  } cases[] = {
      {1, 22, "2026-01", ""},  // before January's first change: no earlier copy
      {1, 31, "2026-01", "january"},
      {2, 3, "2026-01", "january"},
      {2, 6, "2026-02", "february"},
      {2, 9, "2026-02", "february again"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day));
    const double moment = encodeDateTime(2026, c.month, c.day, 12, 0, 0, 0);
    std::string name;
    ASSERT_EQ(snapshotFileForTime(moment, name), 0);
    EXPECT_EQ(name, travel + "2026/" + c.copy + ".qda");
    TMiniDB tt;
    ASSERT_TRUE(tt.openFile(name, "Test"));
    tt.saveState = 4;
    tt.autoSave = false;
    tt.replayOwnJournal(moment, true, nullptr, nullptr);
    std::string remark;
    tt.getValue(remark, key, "r");
    EXPECT_EQ(remark, c.remark);
  }
}

// The names of the locking systems are an option line of the file, not a
// record: a past moment still shows each system under the name it had then.
TEST_F(TimeBackTest, APastMomentShowsTheLockingSystemNamesOfThen) {
  setClock(3, 2, 8, 0);
  auto db = open();
  DB = db.get();
  loadKeysystemNames();
  const int64_t key = db->newNamedRecord(4, "HS-1", "");
  db->flushCacheAndSaveDB();
  TTimebackLog *log = attachTimebackLog(db.get(), travel);
  db->saveMonthlySnapshotIfMissing();  // the month's copy holds no names yet

  setClock(3, 2, 9, 0);
  const int64_t first = keysystemCodeForName("System1");
  setClock(3, 2, 10, 0);
  const int64_t south = keysystemCodeForName("Anlage Süd");
  db->setValue(key, "ks", std::to_string(south));
  db->flushCacheAndSaveDB();
  setClock(3, 2, 11, 0);
  keysystemNames[size_t(south)] = "Anlage West";
  ASSERT_TRUE(saveKeysystemNames());
  ASSERT_NE(first, 0);
  ASSERT_NE(south, 0);

  struct Case {
    int hour;
    std::string first, south;
  } cases[] = {
      {8, "", ""},
      {9, "System1", ""},
      {10, "System1", "Anlage Süd"},
      {11, "System1", "Anlage West"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hour);
    auto tt = travelTo(log, encodeDateTime(2026, 3, 2, c.hour, 30, 0, 0));
    // As the time-travel instance reads the names after its replay.
    DB = tt.get();
    loadKeysystemNames();
    std::string name;
    keysystemNameByCode(name, first);
    EXPECT_EQ(name, c.first);
    keysystemNameByCode(name, south);
    EXPECT_EQ(name, c.south);
    DB = db.get();
  }
  // The copy at the last moment is the database as it stands.
  auto now = travelTo(log, encodeDateTime(2026, 3, 2, 12, 0, 0, 0));
  std::string live, copied;
  db->getHeaderValue(live, kKeysystemNamesHeader);
  now->getHeaderValue(copied, kKeysystemNamesHeader);
  EXPECT_EQ(copied, live);
  EXPECT_EQ(stateOf(*now), stateOf(*db));
}

TEST_F(TimeBackTest, ReplayToleratesLateOrderAndSkipsBadLines) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  const std::string coded = "\x1e" "abc";
  std::string file = "\x01\r\n";
  file += entry(t + minute, 1, 3, rec({"i=1", "c=4", "n=" + cv(u"a1")}));
  file += "garbage without tab\r\n";
  file += entry(t + minute, 2000000000, 0, rec({"i=2000000000", "c=4"}));  // an id no store of this size has
  file += "XYZ!;2;0\ti=2,c=4,n=bad moment\r\n";
  file += doubleToBase32Str(t + minute) + ";2;0\r\n";  // no record line
  file += entry(t + minute, 2, 4, "i=2,c=4,\"n=&#30;" + coded.substr(1) + "\"");
  file += doubleToBase32Str(t + minute) + ";x;9\ti=7,c=4,n=id not a number\r";  // CR alone ends a line
  file += entry(t + 5 * minute, 1, 5, rec({"i=1", "c=4", "n=" + cv(u"a5")}));                             // first later line
  for (int i = 0; i < 98; ++i) file += entry(t + 9 * minute, 3, 5, rec({"i=3", "c=4", "n=" + cv(u"late")}));
  file += entry(t + 2 * minute, 4, 6, rec({"i=4", "c=4", "n=" + cv(u"after 99 later lines")}) + "\n");
  file += entry(t + 9 * minute, 3, 5, rec({"i=3", "c=4", "n=" + cv(u"late")}));
  file += entry(t + 2 * minute, 5, 6, rec({"i=5", "c=4", "n=" + cv(u"after 100 later lines")}));
  const std::string tbl = folder + "m.tbl";
  writeFileBytes(tbl, file);

  auto db = open();
  int64_t user = -1;
  ASSERT_TRUE(db->replayJournalFile(tbl, t + 3 * minute, true, &user, nullptr));
  std::string v;
  db->getName(v, 1);
  EXPECT_EQ(v, "a1");
  std::string line;
  ASSERT_TRUE(db->getRecordLine(2, line));
  EXPECT_EQ(line, "i=2,c=4,\"n=" + coded + "\"") << "the marker comes back";
  EXPECT_EQ(db->getRecordClass(3), 0) << "later lines are not applied";
  db->getName(v, 4);
  EXPECT_EQ(v, "after 99 later lines");
  EXPECT_EQ(db->getRecordClass(5), 0) << "reading stopped";
  EXPECT_EQ(db->getRecordClass(7), 0);
  EXPECT_LT(db->indexEntries(), 2000u);
  EXPECT_EQ(user, 6);

  // Difference list only: nothing applied.
  std::filesystem::create_directories(folder + "other");
  auto fresh = std::make_unique<TMiniDB>();
  ASSERT_TRUE(fresh->openDatabase(folder + "other/", "Data", "Test"));
  TStringList diffs;
  ASSERT_TRUE(fresh->replayJournalFile(tbl, t + 3 * minute, false, nullptr, &diffs));
  EXPECT_EQ(fresh->getRecordClass(1), 0);
  ASSERT_GE(diffs.Count(), 3);
  EXPECT_EQ(diffs.Strings(0), rec({"n=" + cv(u"a1")}));
  const auto *change = static_cast<TJournalChange *>(diffs.Objects(0));
  EXPECT_EQ(change->id, 1);
  EXPECT_EQ(change->userId, 3);
  EXPECT_EQ(change->recordClass, 4);
  EXPECT_EQ(change->moment, t + minute);
  freeJournalDiffList(&diffs);
  EXPECT_EQ(diffs.Count(), 0);

  EXPECT_FALSE(db->replayJournalFile(folder + "missing.tbl", t, true, &user, nullptr));
  EXPECT_FALSE(db->replayJournalFile("", t, true, &user, nullptr));
}

// The journal is read through a buffer of some 63 KiB and its lines are
// taken where they stand in it: lines that reach over the buffer's end, of
// every line end, and a last line without one, replay whole.
TEST_F(TimeBackTest, JournalLinesAcrossTheReadBufferReplayWhole) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  std::string journal = "\x01\r\n";
  std::map<int64_t, std::string> expected;
  const char *ends[] = {"\r\n", "\r", "\n"};
  for (int k = 0; k < 700; ++k) {
    const int64_t id = 1 + k % 97;
    // Lengths from 20 to some 2,000 bytes, so that lines of all sizes meet
    // the buffer's end at all places.
    const std::string line =
        rec({"i=" + std::to_string(id), "c=4", "n=" + cv(u"entry " + utf8ToUtf16(std::to_string(k))),
             "rm=" + std::string(static_cast<size_t>((k * 379) % 2000), char('a' + k % 26))});
    expected[id] = line;
    // Every fifth as entity text, which is decoded.
    std::string stored = line;
    if (k % 5 == 0) {
      stored.insert(line.find("rm=") + 3, "&#38;");
      expected[id].insert(line.find("rm=") + 3, "&");
    }
    std::string text = entry(t + double(k) * 0.001 * minute, id, 1, stored);
    text.resize(text.size() - 2);  // the line end is chosen here
    journal += text + (k == 699 ? "" : ends[k % 3]);
  }
  ASSERT_GT(journal.size(), 4u * 64512u);
  expectReplayGives(journal, t + 60 * minute, expected);
}

// The reader finds a line's end and whether anything in it needs decoding
// in one look, 64 and 16 bytes at a time: an entity or a byte that is not
// UTF-8 at every place of a line, and as the first and the last byte of
// lines of every length around those steps, must each be decoded. Each
// such line is followed by a plain one, which a read-only copy replays from
// where it stands in the read buffer; every id comes once, so an entry that
// went astray at a refill of the buffer shows.
TEST_F(TimeBackTest, EntitiesAndOtherBytesAtEveryPlaceOfALineAreDecoded) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  struct TKind {
    std::string stored, decoded;
  };
  const std::vector<TKind> kinds = {{"&#38;", "&"}, {"\xE9", "\xC3\xA9"}, {"\xC3\xBC", "\xC3\xBC"}};
  // (Value length, place of the special text in it.)
  std::vector<std::pair<size_t, size_t>> places;
  for (size_t at = 0; at <= 150; ++at) places.emplace_back(150, at);
  for (size_t length = 1; length <= 140; ++length) {
    places.emplace_back(length, 0);
    places.emplace_back(length, length - 1);
  }
  std::string journal = "\x01\r\n";
  std::map<int64_t, std::string> expected;
  const char *ends[] = {"\r\n", "\r", "\n"};
  int64_t id = 0;
  for (const TKind &kind : kinds)
    for (const auto &[length, at] : places) {
      ++id;
      std::string value(length, char('a' + id % 26));
      std::string stored = value, decoded = value;
      stored.replace(at, 1, kind.stored);
      decoded.replace(at, 1, kind.decoded);
      const std::string head = "i=" + std::to_string(id) + ",c=4,n=x,rm=";
      expected[id] = head + decoded;
      std::string text = entry(t + double(id) * 0.001 * minute, id, 1, head + stored);
      text.resize(text.size() - 2);
      journal += text + ends[id % 3];
      ++id;
      expected[id] = "i=" + std::to_string(id) + ",c=4,n=x,rm=" + value;
      journal += entry(t + double(id) * 0.001 * minute, id, 1, expected[id]);
    }
  ASSERT_GT(journal.size(), 5u * 64512u);
  expectReplayGives(journal, t + 60 * minute, expected);
}

// A read-only copy replays its entries a few behind their reading: journals
// shorter and longer than that look-ahead, cut by the moment anywhere, with
// ids that come again (the later entry holds), new ids and entries that are
// no record, end as a store that may save ends, with the same last user.
TEST_F(TimeBackTest, AReadOnlyCopyReplaysJournalsOfAnyLengthInOrder) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  const std::string snapshot = snapshotOf({rec({"i=1", "c=4", "n=" + cv(u"one")}), rec({"i=2", "c=5", "n=" + cv(u"two")}),
                                           rec({"i=3", "c=3", "n=" + cv(u"three")})});
  struct TEntry {
    int64_t id;
    std::string line;
  };
  const std::vector<TEntry> entries = {
      {2, rec({"i=2", "c=5", "n=" + cv(u"two a")})},
      {2, rec({"i=2", "c=5", "n=" + cv(u"two b"), "v=0"})},
      {6, rec({"i=6", "c=4", "n=" + cv(u"six, new")})},
      {1, "i=1,c=4,\"n=&#30;marker\""},
      {0, "i=0,c=4,n=no id"},
      {2, rec({"i=2", "c=5", "n=" + cv(u"two c"), "rm=" + std::string(300, 'r')})},
      {6, rec({"i=6", "c=4", "n=" + cv(u"six again")})},
      {3, "i=3,c=0,n=no class"},
      {9, rec({"i=9", "c=3", "n=" + cv(u"nine")})},
      {1, rec({"i=1", "c=4", "n=" + cv(u"one last")})},
  };
  for (size_t length = 0; length <= entries.size(); ++length)
    for (size_t upTo = 0; upTo <= length; upTo += (length > 4 ? 2 : 1)) {
      SCOPED_TRACE("entries " + std::to_string(length) + ", replayed " + std::to_string(upTo));
      std::string journal = "\x01\r\n";
      for (size_t k = 0; k < length; ++k)
        journal += entry(t + double(k + 1) * minute, entries[k].id, 10 + int64_t(k), entries[k].line);
      std::vector<std::unique_ptr<TMiniDB>> stores;
      ASSERT_NO_FATAL_FAILURE(openPlainAndCopy(snapshot, journal, stores));
      std::vector<int64_t> users;
      for (auto &db : stores) {
        int64_t user = -1;
        ASSERT_TRUE(db->replayOwnJournal(t + (double(upTo) + 0.5) * minute, true, &user, nullptr));
        db->unselectRecord();
        users.push_back(user);
      }
      EXPECT_EQ(users[1], users[0]);
      EXPECT_EQ(stateOf(*stores[1]), stateOf(*stores[0]));
      EXPECT_EQ(stores[1]->lastId, stores[0]->lastId);
      for (int64_t id = 1; id <= 9; ++id) {
        std::string a, b;
        stores[0]->getDisplayText(a, id);
        stores[1]->getDisplayText(b, id);
        EXPECT_EQ(b, a) << id;
        EXPECT_EQ(stores[1]->isActive(id), stores[0]->isActive(id)) << id;
      }
    }
}

// A line that outgrows its room in a read-only copy's replay goes into the
// room another line outgrew before it, which still holds that line's bytes
// and may be larger than the new line; the room it leaves is taken by a
// later one in turn. Lines growing and shrinking by a byte, by a few and by
// many, on records replayed in turn, some beyond 4 KiB, end as in a store
// that may save, whatever moment the replay stops at.
TEST_F(TimeBackTest, LinesThatOutgrowTheirRoomsInAReplayEndAsInAWritableStore) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  constexpr int64_t records = 12;
  std::vector<std::string> lines;
  for (int64_t id = 1; id <= records; ++id)
    lines.push_back(rec({"i=" + std::to_string(id), "c=4", "n=" + cv(u"record ") + std::to_string(id)}));
  const std::vector<size_t> remarks = {20, 21, 35, 36, 51, 60, 10, 90, 200, 5000, 70, 120, 64, 300, 17, 6000, 33, 40};
  std::vector<std::pair<int64_t, std::string>> entries;
  for (size_t k = 0; k < 150; ++k) {
    const int64_t id = 1 + int64_t(k * 5 % records);
    const std::string remark(remarks[k * 7 % remarks.size()] + k % 3, char('a' + k % 26));
    entries.push_back({id, rec({"i=" + std::to_string(id), "c=4", "n=" + cv(u"entry ") + std::to_string(k),
                                "rm=" + remark})});
  }
  const std::string journal = journalOf(t, entries);
  for (size_t upTo = 0; upTo <= entries.size(); ++upTo) {
    SCOPED_TRACE("replayed " + std::to_string(upTo));
    std::vector<std::unique_ptr<TMiniDB>> stores;
    ASSERT_NO_FATAL_FAILURE(openPlainAndCopy(snapshotOf(lines), journal, stores));
    for (auto &db : stores) {
      ASSERT_TRUE(db->replayOwnJournal(t + (double(upTo) + 0.5) * minute, true, nullptr, nullptr));
      db->unselectRecord();
    }
    EXPECT_EQ(stateOf(*stores[1]), stateOf(*stores[0]));
    for (int64_t id = 1; id <= records; ++id) {
      std::string a, b;
      stores[0]->getDisplayText(a, id);
      stores[1]->getDisplayText(b, id);
      EXPECT_EQ(b, a) << id;
    }
    // Another replay into the same copy starts without rooms of the first.
    ASSERT_TRUE(stores[1]->replayOwnJournal(t + 200 * minute, true, nullptr, nullptr));
    ASSERT_TRUE(stores[0]->replayOwnJournal(t + 200 * minute, true, nullptr, nullptr));
    stores[0]->unselectRecord();
    EXPECT_EQ(stateOf(*stores[1]), stateOf(*stores[0]));
  }
}

// A read-only copy (the time-travel instance) replays without looking at
// its file on disk; what it ends with must be line for line what a store
// that may save makes of the same journal.
TEST_F(TimeBackTest, AReadOnlyCopyReplaysToTheSameLinesAsAWritableStore) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  const std::string snapshot = snapshotOf(comparedRecords());
  struct TCase {
    int64_t id;
    std::string line;
  };
  const std::vector<TCase> cases = {
      {1, rec({"i=1", "c=4", "n=" + cv(u"one, changed"), "rm=" + cv(u"a \"quoted\" remark")})},
      {7, rec({"i=7", "c=5", "n=" + cv(u"new beyond LastID")})},  // a new record
      {2, "i=99,c=5,n=id in the line differs"},                    // the entry's id holds
      {3, "i=3,c=3,\"n=&#30;abc\""},                                 // the marker comes back
      {1, std::string("i=1,c=4,n=caf\xE9")},                        // not UTF-8: read as Windows-1252
      {3, "i=3,c=0,n=no class"},                                     // no class: skipped
      {2, "i=2,c=5,v=0,n=inactive"},
      {5, "c=4,n=no id field"},
      {1, "i=1,c=4,\"n=a,b\",\"\",z=1"},
  };
  // Odd lines handed over directly.
  std::vector<TCase> lines = cases;
  const std::vector<TCase> odd = {
      {2, "I=2,C=5,N=upper-case keys,V=0"},                          // the id field as it is
      {3, "I=44,c=3,n=upper-case id field that differs"},
      {1, "c=4"},                                                    // the id alone is added
      {2, "  i=2 , c=5 ,\"rm=a \"\"b\"\" c\",n=,,"},                   // blanks, doubled quotes, empty fields
      {3, "i=3,c=3,x=1,\"n=&#30;q\"\"\",rm=&#30;&#30;,v=&#30;"},       // markers in several fields
      {8, "i=8,c=4,\xC3\xBC=not an ASCII name,n=x"},
      {2, std::string("i=2,c=5,n=zero\0byte", 19)},
      {3, "i=3,c=abc,n=class not a number"},
      {9, "i=9,c=3,v=1,v=0,n=first v counts,n=second"},
      {9, "i=9,c=4,c=3,n=first c counts"},
      {2147483648LL, "i=2147483648,c=4,n=beyond the ids a store holds"},
      // Lines that are, or are nearly, what writing their fields gives.
      {3, "i=3,c=3,\"n=a \"\"b\"\"\",rm=1"},                             // doubled quotes as written
      {1, "i=1,c=4,a\"b=1,n=x"},                                        // a quote in an unquoted field
      {1, "i=1,c=4,\"n=plain\",rm=1"},                                   // quotes writing leaves out
      {1, "i=1,c=4,\"n=a\"x,rm=1"},                                     // text behind a closing quote
      {2, "i=2,c=5,n=x,"},                                              // an empty last field
      {2, "i=2,c=5,,n=x"},                                              // an empty field between
      {2, "i=2,c=5,n=x,\"\""},                                          // an empty quoted last field
      {1, "i=1,c=4,n=x "},                                              // a blank at the end
      {1, "i=1,c=4, n=x"},                                              // a blank after a comma
      {1, "i=1,c=4,n=a&#30;b,rm=&#30;"},                                // "&#30;" without "=" before it
      {3, "i=3,c=3,\"n=&#30;a b\",rm=1"},                                // a marker in a quoted field
      {3, "i=3,c=3,n=&#30;ab,rm=1"},                                      // and in one writing quotes
      {3, "i=3,c=3,\"n=&#30;a \"\"b\"\"\",\"rm=x=&#30;&#30;=&#30;y z\""},  // with doubled quotes, twice
      {3, "i=03,c=3,n=the id written otherwise"},
      // Lines without any quote, as written but for what they hold.
      {1, "i=1,c=4,n=caf&#233;&amp;co,rm=&#30;x"},                          // entities, a marker
      {1, "i=1,c=4,n=caf&#233; &amp; co,rm=1"},                            // blanks in the name
      {2, "i=2,c=5,rm=no name"},                                           // no name
      {3, "i=3,c=3,n=a\tb,rm=1"},                                          // a tab in the name
      {3, "i=3,c=3,n=shown,n=twice,v=1,v=0"},                              // keys twice, shown by a routine
      {3, "i=3,c=3,rm=&#30;,n=&#38;&#30;"},                                 // a marker, no name key first
      // As written, once beyond the room of the line it replaces, once within.
      {1, "i=1,c=4,n=" + std::string(300, 'a') + ",rm=1"},
      {1, "i=1,c=4,n=b"},
      // Names with references, on records no later line replaces, so that
      // their display texts are compared at the end.
      {41, "i=41,c=4,n=" + cv(u"T\u00fcr \u20ac \U0001F511 & \uFFFF")},
      {42, "i=42,c=5,n=" + shiftScramble("&#xE9;&#XE9;&#x;&#;&#233&#65535;&#65536;&&#38;& &#0;&#2047;&#2048;")},
      {43, "i=43,c=4,n=" + shiftScramble("pair &#55357;&#56833; lone &#55296;x")},
      {44, "i=44,c=5,n=" + shiftScramble("low &#xDC00; alone")},
      {45, "i=45,c=4,n=" + shiftScramble("caf\xC3\xA9 &#233;")},
      {46, "i=46,c=5,n=" + shiftScramble("caf\xE9 &#233;")},
  };
  lines.insert(lines.end(), odd.begin(), odd.end());
  // The usual line is read 64 bytes at a time: the bytes its items turn on
  // (quotes, doubled quotes, commas, blanks, the line's end) are put on
  // both sides of each such edge, on records of their own so that their
  // display texts are compared at the end; and lines that are nearly usual.
  int64_t edgeId = 50;
  for (const size_t pad : {0, 1, 40, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 116, 117, 118, 119, 120,
                           121, 122, 123, 124, 125, 126, 127, 128, 129}) {
    const std::string fill(pad, 'y');
    const std::string id = std::to_string(edgeId);
    for (const std::string &tail :
         {"\"n=" + fill + " a\",rm=1", "n=" + fill + ",rm=\"a b\"", "\"n=" + fill + "\"\"q\"\"\",v=0",
          "rm=" + fill + ",\"n=" + shiftScramble("T&#252;r") + "\"", "n=" + fill + ",\"rm=\tx\"",
          "n=" + fill + "\"x,rm=1", "n=" + fill + " ,rm=1", "n=" + fill + ",,rm=1", "n=" + fill + ",",
          "\"n=" + fill + "\",rm=1", "\"n=" + fill + " a\"x,rm=1", "n=" + fill + ",\"v=\"\"0\"\"\""}) {
      lines.push_back({edgeId, "i=" + id + ",c=4," + tail});
      lines.push_back({edgeId + 1, "i=" + std::to_string(edgeId + 1) + ",c=3," + tail});
      edgeId += 2;
    }
  }
  for (const char *head : {"i=90,c=007", "i=90,c=256", "i=90,c=+4", "i=90,c=1234", "i=090,c=4", "c=4,i=90",
                                  "i=90,i=91,c=4", "c=4,c=3,i=90", "\"i=90\",c=4", "i=90,\"c=4\"", "i=90,c=4,C=3"})
    lines.push_back({90, std::string(head) + ",n=" + std::string(70, 'z')});
  std::string journal = "\x01\r\n";
  for (size_t k = 0; k < cases.size(); ++k)
    journal += entry(t + double(k) * minute, cases[k].id, 1, cases[k].line);
  journal += entry(t + 60 * minute, 1, 1, "i=1,c=4,n=later than the moment");

  // Class 3 gets its display and description from routines, which must see
  // the same fields either way; the others show their name.
  const TDisplayFunction display = [](std::string &out, int64_t id, TQStringList *fields, uint8_t) {
    std::string name;
    fields->getValue(name, 'n');
    out = std::to_string(id) + ":" + std::to_string(fields->Count()) + ":" + decodeStoredValue(name);
  };
  const TDescriptionFunction describe = [](std::string &out, int64_t, TQStringList *fields, uint8_t variant) {
    out = fieldsToRecordLine(fields) + "/" + std::to_string(variant);
  };
  std::vector<std::unique_ptr<TMiniDB>> stores;
  ASSERT_NO_FATAL_FAILURE(openPlainAndCopy(snapshot, journal, stores));
  for (auto &db : stores) {
    db->setDisplayFunction(3, display);
    db->setDescriptionFunction(3, describe);
  }
  for (auto &db : stores) {
    ASSERT_TRUE(db->replayOwnJournal(t + 30 * minute, true, nullptr, nullptr));
    std::string line;
    ASSERT_TRUE(db->getRecordLine(3, line));
    EXPECT_EQ(line, "i=3,c=3,\"n=\x1e" "abc\"");
    ASSERT_TRUE(db->getRecordLine(2, line));
    EXPECT_EQ(line, "i=2,c=5,v=0,n=inactive");
  }
  ASSERT_TRUE(stores[0]->lines && stores[1]->lines);
  const auto linesOf = [](const TMiniDB &db) {
    std::vector<std::string> all;
    for (const auto &item : db.lines->items()) all.push_back(item.text);
    return all;
  };
  EXPECT_EQ(linesOf(*stores[1]), linesOf(*stores[0]));
  // And the same lines handed over one by one, as a rebuild does, once on
  // records of their own and once over the replayed ones; compared after
  // each, as a later line of the same id replaces it.
  for (const int64_t shift : {10, 0})
    for (const TCase &c : lines) {
      SCOPED_TRACE(c.line);
      for (auto &db : stores) {
        db->setRecordFromLine(c.id + shift, c.line);
        db->unselectRecord();
      }
      EXPECT_EQ(linesOf(*stores[1]), linesOf(*stores[0]));
    }
  EXPECT_EQ(stateOf(*stores[1]), stateOf(*stores[0]));
  EXPECT_EQ(stores[1]->lastId, stores[0]->lastId);
  EXPECT_EQ(stores[1]->hasUnsavedChanges(), stores[0]->hasUnsavedChanges());
  for (int64_t id = 1; id <= stores[0]->lastId; ++id) {
    EXPECT_EQ(stores[1]->lineOfId(id), stores[0]->lineOfId(id)) << id;
    EXPECT_EQ(stores[1]->classOfId(id), stores[0]->classOfId(id)) << id;
    EXPECT_EQ(stores[1]->isActive(id), stores[0]->isActive(id)) << id;
    std::string a, b;
    stores[0]->getDisplayText(a, id);
    stores[1]->getDisplayText(b, id);
    EXPECT_EQ(b, a) << id;
    stores[0]->getCachedDescription(a, id, false);
    stores[1]->getCachedDescription(b, id, false);
    EXPECT_EQ(b, a) << id;
  }
  EXPECT_EQ(readFileBytes(folder + "copy/Data.qda"), snapshot) << "a read-only copy writes nothing";
}

// Lines put together at random from the pieces the lines above are made of
// (keys in either case, ids and classes written otherwise, quotes, doubled
// quotes, blanks, empty items, markers, references and lone "&", UTF-8,
// Windows-1252 and zero bytes, values about the 64-byte steps of the
// reader), handed to a read-only copy and to a store that may save: after
// each, the record is the same in both, and at the end every line; and the
// same lines as the entries of a journal, replayed into both.
TEST_F(TimeBackTest, AReadOnlyCopyTakesRandomLinesAsAWritableStore) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  const std::string snapshot = snapshotOf(comparedRecords());
  std::vector<std::unique_ptr<TMiniDB>> stores;
  ASSERT_NO_FATAL_FAILURE(openPlainAndCopy(snapshot, "\x01\r\n", stores));
  const TDisplayFunction display = [](std::string &out, int64_t id, TQStringList *fields, uint8_t) {
    std::string name;
    fields->getValue(name, 'n');
    out = std::to_string(id) + ":" + std::to_string(fields->Count()) + ":" + decodeStoredValue(name);
  };
  const TDescriptionFunction describe = [](std::string &out, int64_t, TQStringList *fields, uint8_t variant) {
    out = fieldsToRecordLine(fields) + "/" + std::to_string(variant);
  };
  for (auto &db : stores) {
    db->setDisplayFunction(3, display);
    db->setDescriptionFunction(3, describe);
  }
  const std::vector<std::string> keys = {"i", "c", "n", "n", "n", "v", "rm", "l4", "I", "C", "N", "V", "x", "\xC3\xBC", ""};
  const std::vector<std::string> values = {
      "1", "2", "3", "4", "5", "0", "007", "256", "+4", "", "&#30;", "&#30;&#30;", "&#233;", "&#xE9;", "&amp;", "&",
      "&#", "&#65536;", "a b", "a\"b", "\"", "\"\"", ",", " ", "\t", "=", ";", "caf\xE9", "caf\xC3\xA9",
      "\xF0\x9F\x94\x91", "\xC3", std::string(1, '\0'), "x\ny", std::string(57, 'y'), std::string(62, 'y'),
      std::string(63, 'y'), std::string(121, 'y'), std::string(300, 'z')};
  std::mt19937 random(20261215);
  const auto pick = [&](const std::vector<std::string> &from) { return from[random() % from.size()]; };
  const auto linesOf = [](const TMiniDB &db) {
    std::vector<std::string> all;
    for (const auto &item : db.lines->items()) all.push_back(item.text);
    return all;
  };
  std::string journal = "\x01\r\n";
  // Now and then an id far from the others, the highest a store holds, or
  // one beyond it.
  const int64_t farIds[] = {99999, 4000001, 2147483647, 2147483648LL};
  for (int k = 0; k < 1500; ++k) {
    const int64_t id = random() % 100 == 0 ? farIds[random() % 4] : 1 + int64_t(random() % 12);
    std::vector<std::string> items;
    // Mostly the usual start, its id and class as the entry's.
    if (random() % 4 != 0) {
      items.push_back("i=" + std::to_string(random() % 8 == 0 ? id + 1 : id));
      items.push_back("c=" + std::to_string(random() % 3 == 0 ? 3 : 4 + random() % 2));
    }
    for (int n = int(random() % 5); n > 0; --n) {
      const std::string key = pick(keys);
      std::string value = pick(values);
      if (random() % 3 == 0) value += pick(values);
      items.push_back(key.empty() ? value : key + "=" + value);
    }
    std::shuffle(items.begin() + (items.size() > 2 && random() % 2 ? 2 : 0), items.end(), random);
    std::string line;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) line += random() % 10 == 0 ? pick({", ", " ,", ",,", ","}) : ",";
      std::string item = items[i];
      if (random() % 4 == 0) {
        // Quoted, the quotes inside doubled (or, now and then, not).
        std::string quoted = "\"";
        for (const char c : item) quoted += c == '"' && random() % 5 != 0 ? std::string("\"\"") : std::string(1, c);
        item = quoted + "\"";
      }
      line += item;
    }
    if (line.empty()) continue;
    // (As the store's journal writes an entry: the whole line coded.)
    journal += encodeJournalLine(doubleToBase32Str(t + double(k) * 0.01 * minute) + ";" + std::to_string(id) + ";1\t" +
                                     line, false) + "\r\n";
    SCOPED_TRACE(std::to_string(id) + " " + line);
    for (auto &db : stores) {
      db->setRecordFromLine(id, line);
      db->unselectRecord();
    }
    std::string a, b;
    EXPECT_EQ(stores[1]->getRecordLine(id, b), stores[0]->getRecordLine(id, a));
    ASSERT_EQ(b, a);
    EXPECT_EQ(stores[1]->classOfId(id), stores[0]->classOfId(id));
    EXPECT_EQ(stores[1]->isActive(id), stores[0]->isActive(id));
    stores[0]->getDisplayText(a, id);
    stores[1]->getDisplayText(b, id);
    ASSERT_EQ(b, a);
    stores[0]->getCachedDescription(a, id, false);
    stores[1]->getCachedDescription(b, id, false);
    ASSERT_EQ(b, a);
  }
  const auto expectSameIndex = [&] {
    EXPECT_EQ(linesOf(*stores[1]), linesOf(*stores[0]));
    EXPECT_EQ(stores[1]->lastId, stores[0]->lastId);
    for (int64_t id = stores[0]->nextRecordId(0); id != 0; id = stores[0]->nextRecordId(id)) {
      EXPECT_EQ(stores[1]->lineOfId(id), stores[0]->lineOfId(id)) << id;
      std::string a, b;
      stores[0]->getDisplayText(a, id);
      stores[1]->getDisplayText(b, id);
      EXPECT_EQ(b, a) << id;
    }
  };
  expectSameIndex();
  ASSERT_NO_FATAL_FAILURE(openPlainAndCopy(snapshot, journal, stores));
  for (auto &db : stores) {
    db->setDisplayFunction(3, display);
    db->setDescriptionFunction(3, describe);
    ASSERT_TRUE(db->replayOwnJournal(t + 60 * minute, true, nullptr, nullptr));
    db->unselectRecord();
  }
  expectSameIndex();
  EXPECT_EQ(stateOf(*stores[1]), stateOf(*stores[0]));
}

// Records read before a replay, the last one still selected and the ones
// before it keeping their fields, are read from their replayed lines after
// it, in a read-only copy as in a store that may save. The copy's replay
// leaves one flush entry in the status list per entry, whatever was
// selected before it.
TEST_F(TimeBackTest, RecordsReadBeforeAReplayAreReadFromTheirReplayedLines) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  const std::string snapshot = snapshotOf(threeNamedRecords());
  const std::vector<std::pair<int64_t, std::string>> entries = {
      {1, rec({"i=1", "c=4", "n=" + cv(u"one a")})},
      {2, rec({"i=2", "c=5", "n=" + cv(u"two a"), "v=0"})},
      {1, rec({"i=1", "c=4", "n=" + cv(u"one b")})},
      {3, "i=3,c=4,\"n=&#30;three\""},
  };
  const std::string journal = journalOf(t, entries);
  const std::vector<std::vector<int64_t>> readBefore = {{}, {1}, {1, 2}, {2, 1}, {3, 1, 2}, {1, 2, 3, 1}};
  for (const auto &read : readBefore) {
    std::string order;
    for (const int64_t id : read) order += std::to_string(id) + " ";
    SCOPED_TRACE("read before: " + order);
    std::vector<std::unique_ptr<TMiniDB>> stores;
    ASSERT_NO_FATAL_FAILURE(openPlainAndCopy(snapshot, journal, stores));
    std::vector<std::string> names[2];
    for (size_t k = 0; k < stores.size(); ++k) {
      TMiniDB &db = *stores[k];
      std::string value;
      for (const int64_t id : read) db.getValue(value, id, "n");
      const TStatusEntry *last = globalStatusList->get(globalStatusList->count() - 1);
      const int32_t before = last ? last->sequence : 0;
      ASSERT_TRUE(db.replayOwnJournal(t + 10 * minute, true, nullptr, nullptr));
      if (k == 1) {
        int32_t flushes = 0;
        for (int32_t i = globalStatusList->count() - 1; i >= 0; --i) {
          const TStatusEntry *e = globalStatusList->get(i);
          if (e->sequence <= before) break;
          EXPECT_EQ(e->where, "DB.flushCache()");
          EXPECT_EQ(e->level, 0);
          EXPECT_EQ(e->code, rFctCall);
          EXPECT_EQ(e->message, "");
          EXPECT_EQ(e->data, "");
          ++flushes;
        }
        EXPECT_EQ(flushes, int32_t(entries.size()));
      }
      for (int64_t id = 1; id <= 3; ++id) {
        db.getValue(value, id, "n");
        names[k].push_back(value);
      }
      db.unselectRecord();
    }
    EXPECT_EQ(names[0], (std::vector<std::string>{"one b", "two a", decodeStoredValue("\x1e" "three")}));
    EXPECT_EQ(names[1], names[0]);
    EXPECT_EQ(stateOf(*stores[1]), stateOf(*stores[0]));
  }
}

// A read-only copy decodes the names of the lines it replays when they are
// first asked for. Asked before the replay, after it, or only once a line
// was written again without its texts, each display text is the same.
TEST_F(TimeBackTest, DisplayTextsOfAReplayedCopyAreTheSameWhetherAskedEarlyOrLate) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  const std::string snapshot = snapshotOf(threeNamedRecords());
  const std::vector<std::pair<int64_t, std::string>> entries = {
      {1, rec({"i=1", "c=4", "cd=1", "n=" + cv(u"one \"a\", b")})},
      {2, rec({"i=2", "c=5", "n=" + cv(u"T\u00fcr &#38;"), "v=0"})},
      {4, rec({"i=4", "c=4", "n=" + cv(u"four, new")})},
      {3, "i=3,c=4,\"n=&#30;marker\""},
      {1, rec({"i=1", "c=4", "n=" + cv(u"one again")})},
      {5, rec({"i=5", "c=4", "rm=no name"})},
  };
  const std::string journal = journalOf(t, entries);
  std::vector<std::string> texts[2];
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "asked early" : "asked late");
    std::vector<std::unique_ptr<TMiniDB>> stores;
    ASSERT_NO_FATAL_FAILURE(openPlainAndCopy(snapshot, journal, stores));
    TMiniDB &copy = *stores[1];
    std::string text;
    const auto askAll = [&] {
      for (int64_t id = 1; id <= 5; ++id) copy.getDisplayText(text, id);
    };
    if (early) askAll();
    ASSERT_TRUE(copy.replayOwnJournal(t + 3.5 * minute, true, nullptr, nullptr));
    if (early) askAll();
    ASSERT_TRUE(copy.replayOwnJournal(t + 10 * minute, true, nullptr, nullptr));
    // Record 2's line written again without its texts: it keeps the one the
    // replay gave.
    std::string line = rec({"i=2", "c=5", "n=" + cv(u"written")});
    ASSERT_TRUE(copy.writeRecordLineOutside(2, line, false, false));
    for (int64_t id = 1; id <= 5; ++id) {
      copy.getDisplayText(text, id);
      texts[early].push_back(text);
    }
    EXPECT_EQ(texts[early],
              (std::vector<std::string>{"one again", "T\xC3\xBCr &#38;", decodeStoredValue("\x1e" "marker"),
                                        "four, new", ""}));
  }
  EXPECT_EQ(texts[false], texts[true]);
}

// A door's description starts with its display text, and so does a plan's.
// In a read-only copy's replay the description routines run before the
// entry's texts are set anew. A record deleted in one journal and brought
// back in the next one replayed (as month after month is): its routines
// must get the same display text whether it was asked for between the two
// journals or not.
TEST_F(TimeBackTest, DescriptionsOfAReplayedCopyDoNotDependOnWhenTheDisplayTextWasAsked) {
  setClock(3, 10, 12, 0);
  const double t = env.localNow;
  const double minute = 1.0 / 1440.0;
  const std::string snapshot = snapshotOf({rec({"i=1", "c=3", "n=" + cv(u"old door"), "flr=" + cv(u"1")}),
                                           rec({"i=2", "c=7", "n=" + cv(u"old plan")})});
  std::string deleted = "\x01\r\n", back = "\x01\r\n";
  for (int64_t id = 1; id <= 2; ++id)
    deleted += entry(t + double(id) * minute, id, 1, rec({"i=" + std::to_string(id), "c=99", "v=0", "n=" + cv(u"gone")}));
  back += entry(t + 3 * minute, 1, 1, rec({"i=1", "c=3", "n=" + cv(u"new door"), "flr=" + cv(u"2")}));
  back += entry(t + 4 * minute, 2, 1, rec({"i=2", "c=7", "n=" + cv(u"new plan")}));
  std::vector<std::string> texts[2];
  for (const bool between : {false, true}) {
    SCOPED_TRACE(between ? "asked between" : "not asked");
    const std::string sub = folder + (between ? "between/" : "not/");
    std::filesystem::create_directories(sub);
    writeFileBytes(sub + "Data.qda", snapshot);
    writeFileBytes(sub + "deleted.tbl", deleted);
    writeFileBytes(sub + "back.tbl", back);
    auto copy = std::make_unique<TMiniDB>();
    installDisplayRoutines(copy.get());
    DB = copy.get();  // the routines read the texts of the program's store
    ASSERT_TRUE(copy->openDatabase(sub, "Data", "Test"));
    copy->autoSave = false;
    copy->saveState = 4;
    std::string text;
    ASSERT_TRUE(copy->replayJournalFile(sub + "deleted.tbl", t + 5 * minute, true, nullptr, nullptr));
    if (between)
      for (int64_t id = 1; id <= 2; ++id) copy->getDisplayText(text, id);
    ASSERT_TRUE(copy->replayJournalFile(sub + "back.tbl", t + 5 * minute, true, nullptr, nullptr));
    for (int64_t id = 1; id <= 2; ++id) {
      copy->getDisplayText(text, id);
      texts[between].push_back(text);
      copy->getCachedDescription(text, id, false);
      texts[between].push_back(text);
    }
    EXPECT_EQ(texts[between][0], "new door");
    EXPECT_EQ(texts[between][2], "new plan");
    // A description starts from the entry's own name, as in a store that
    // writes the record.
    EXPECT_EQ(texts[between][1].rfind("new door", 0), 0u) << texts[between][1];
    EXPECT_EQ(texts[between][3].rfind("new plan", 0), 0u) << texts[between][3];
    DB = previousDB;
  }
  EXPECT_EQ(texts[false], texts[true]);
}

TEST_F(TimeBackTest, DifferenceEntriesShowChangedRemovedAndOldValues) {
  auto db = open();
  ASSERT_TRUE(db->createRecordWithId(3, 4));
  db->setValue(3, "n", "Alt");
  db->setValue(3, "r", "bleibt");
  db->setValue(3, "x", "weg");
  db->flushCacheAndSaveDB();
  struct Case {
    std::string line;
    std::string diff;
    int64_t ks;
    uint8_t recordClass;
  } cases[] = {
      {rec({"i=3", "c=4", "n=" + cv(u"Neu"), "r=" + cv(u"bleibt"), "x=" + cv(u"weg")}),
       rec({"n=" + cv(u"Neu"), "n_old=" + cv(u"Alt")}), 0, 4},
      {rec({"i=3", "c=4", "n=" + cv(u"Alt"), "r=" + cv(u"bleibt"), "ks=12"}),
       rec({"ks=12", "x=(entfernt)", "x_old=" + cv(u"weg")}), 12, 4},
      {"i=3,c=99,y=1",
       rec({"y=1", "x=(entfernt)", "x_old=" + cv(u"weg"), "r=(entfernt)", "r_old=" + cv(u"bleibt"), "n=(entfernt)",
            "n_old=" + cv(u"Alt")}),
       0, 99},
      {rec({"i=3", "c=4", "n=" + cv(u"Alt"), "r=" + cv(u"bleibt"), "x=" + cv(u"weg")}), "", 0, 4},
  };
  for (const Case &c : cases) {
    TStringList diffs;
    addJournalDiff(db.get(), &diffs, 2.5, 3, c.line, 9);
    ASSERT_EQ(diffs.Count(), 1);
    EXPECT_EQ(diffs.Strings(0), c.diff) << c.line;
    const auto *change = static_cast<TJournalChange *>(diffs.Objects(0));
    EXPECT_EQ(change->keysystemCode, c.ks);
    EXPECT_EQ(change->recordClass, c.recordClass);
    EXPECT_EQ(change->userId, 9);
    freeJournalDiffList(&diffs);
  }
}

TEST_F(TimeBackTest, RebuildFromTheMonthlyCopiesAndJournals) {
  setClock(11, 30, 23, 0);
  auto db = open();
  for (int i = 0; i < 4; ++i) db->newNamedRecord(4, "k" + std::to_string(i), "");
  db->flushCacheAndSaveDB();
  attachTimebackLog(db.get(), travel);
  db->saveMonthlySnapshotIfMissing();
  for (int step = 0; step < 8; ++step) {
    env.localNow += 0.01;  // four changes in November, four in December
    db->setValue(1 + step % 4, "r", "v" + std::to_string(step));
    if (step == 5) db->newNamedRecord(5, "new person", "");
    db->flushCacheAndSaveDB();
  }
  ASSERT_TRUE(std::filesystem::exists(travel + "2026/2026-12.qda"));
  const TState final = stateOf(*db);
  db.reset();

  // The own file lost everything: the rebuild brings back the records.
  writeFileBytes(folder + "Data.qda", "\x01\r\nLastID=0\r\nFileTitle=\r\nAppName=Test\r\nAppOptions=\r\n");
  auto repaired = open();
  // A missing first copy changes nothing.
  const std::string damaged = readFileBytes(folder + "Data.qda");
  EXPECT_FALSE(repaired->rebuildFromMonthlyJournals(travel, 2026, 10, 2026, 12));
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), damaged);
  EXPECT_TRUE(stateOf(*repaired).empty());
  EXPECT_EQ(repaired->saveState, 0);

  // The months run across the turn of the year (nothing was journalled in
  // January, whose missing journal then fails the rebuild) ...
  env.localNow += 1;
  EXPECT_FALSE(repaired->rebuildFromMonthlyJournals(travel, 2026, 11, 2027, 1));
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), damaged);
  EXPECT_EQ(repaired->saveState, 4);
  repaired.reset();
  EXPECT_EQ(readFileBytes(folder + "Data.qda"), damaged) << "a failed rebuild is never saved";
  // ... while the months that exist rebuild the database.
  auto again = open();
  EXPECT_TRUE(again->rebuildFromMonthlyJournals(travel, 2026, 11, 2026, 12));
  EXPECT_EQ(again->saveState, 4);
  EXPECT_EQ(stateOf(*again), final);
  again.reset();
  auto reread = open();
  EXPECT_EQ(stateOf(*reread), final);
}

namespace {
std::vector<std::string> startedArgs;
std::string startedProgram;
bool recordStart(const std::string &exe, const std::vector<std::string> &args, const std::string &, bool) {
  startedProgram = exe;
  startedArgs = args;
  return true;
}
}  // namespace

TEST_F(TimeBackTest, TimeTravelInstanceGetsItsLoginThroughAOneTimeFile) {
  setClock(6, 15, 9, 30);
  auto db = open();
  const int64_t user = db->newNamedRecord(1, "Anna", "");
  db->setValue(user, "pw", "secret-digest");
  db->flushCacheAndSaveDB();
  currentUserId = user;
  std::string userLine;
  ASSERT_TRUE(db->getRecordLine(user, userLine));

  std::string name;
  DB = nullptr;
  EXPECT_EQ(snapshotFileForTime(env.localNow, name), 1);
  DB = db.get();
  EXPECT_EQ(snapshotFileForTime(env.localNow, name), 1) << "no journal attached";
  attachTimebackLog(db.get(), travel);
  EXPECT_EQ(snapshotFileForTime(env.localNow, name), 2);
  EXPECT_EQ(name, "");

  const TProgramStarter previous = setProgramStarter(recordStart);
  startedArgs.clear();
  EXPECT_EQ(buildTimeTravelStartLine(env.localNow, "4,5"), 2);
  EXPECT_TRUE(startedArgs.empty()) << "no instance without the month's snapshot";

  db->saveMonthlySnapshotIfMissing();
  const std::string oldData = getPgmSet().dataFolder;
  getPgmSet().dataFolder = folder + "with blank/";
  const double moment = env.localNow - 0.25;
  EXPECT_EQ(buildTimeTravelStartLine(moment, "4,5"), 0);
  getPgmSet().dataFolder = oldData;
  setProgramStarter(previous);

  ASSERT_EQ(startedArgs.size(), 7u);
  EXPECT_EQ(startedArgs[0], "window=small");
  EXPECT_EQ(startedArgs[1], "timetravel=" + doubleToBase32Str(moment));
  EXPECT_EQ(startedArgs[2], "datafile=" + travel + "2026/2026-06.qda");
  EXPECT_EQ(startedArgs[3], "datapath=" + folder + "with blank/");
  EXPECT_EQ(startedArgs[4], "currentItems=4,5");
  EXPECT_EQ(startedArgs[6], "multistart");
  const std::string prefix = std::string(kAutoLoginFileParam) + "=";
  ASSERT_EQ(startedArgs[5].substr(0, prefix.size()), prefix);
  for (const std::string &arg : startedArgs) EXPECT_EQ(arg.find("secret"), std::string::npos);

  std::string secret;
  ASSERT_TRUE(readOneTimeFile(startedArgs[5].substr(prefix.size()), secret));
  const std::string head = std::to_string(user) + ";;";
  ASSERT_EQ(secret.substr(0, head.size()), head);
  std::string sealed = secret.substr(head.size());
  ASSERT_TRUE(unsealText(static_cast<uint32_t>(user), sealed, true));
  EXPECT_EQ(sealed, userLine);
}

TEST_F(TimeBackTest, ALoginFileTheInstanceNeverTakesIsRemovedAfterItsLifetime) {
  setClock(6, 15, 9, 30);
  auto db = open();
  currentUserId = db->newNamedRecord(1, "Anna", "");
  db->flushCacheAndSaveDB();
  DB = db.get();
  attachTimebackLog(db.get(), travel);
  db->saveMonthlySnapshotIfMissing();

  setOneTimeFileLifetime(1);
  const TProgramStarter previous = setProgramStarter(recordStart);  // an instance that ignores the switch
  startedArgs.clear();
  EXPECT_EQ(buildTimeTravelStartLine(env.localNow - 0.25, ""), 0);
  setProgramStarter(previous);
  std::string path;
  const std::string prefix = std::string(kAutoLoginFileParam) + "=";
  for (const std::string &arg : startedArgs)
    if (arg.compare(0, prefix.size(), prefix) == 0) path = oneTimeFileFolder() + arg.substr(prefix.size());
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(std::filesystem::exists(path)) << "the instance has the file's lifetime to take it";
  for (int i = 0; i < 100 && std::filesystem::exists(path); ++i) pauseMs(100);
  setOneTimeFileLifetime(30);
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing secret stays on disk";
}

// A month copy that was lost is made again from the data of the moment; the
// person is told once that the month before cannot be rebuilt, and time
// travel to a moment before the new copy says so instead of showing records
// made later.
TEST_F(TimeBackTest, AMonthCopyMadeAgainDoesNotShowAWrongPast) {
  setClock(3, 2, 10, 0);
  auto db = open();
  DB = db.get();
  attachTimebackLog(db.get(), travel);
  db->saveMonthlySnapshotIfMissing();
  const int64_t early = db->newNamedRecord(4, "early", "");
  db->flushCacheAndSaveDB();
  const std::string copy = travel + "2026/2026-03.qda";
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(monthCopyValidFrom(copy), 0);
  std::filesystem::remove(copy);

  struct Made {
    const char *how;
    std::function<void()> make;
  } ways[] = {
      {"by the first change of the next run", [&] {
         attachTimebackLog(db.get(), travel);  // a new run: the month's copy is looked for again
         setClock(3, 10, 10, 0);
         db->newNamedRecord(4, "later", "");
         db->flushCacheAndSaveDB();
       }},
      {"at the next opening", [&] {
         setClock(3, 12, 10, 0);
         db->saveMonthlySnapshotIfMissing();
       }},
  };
  for (const Made &w : ways) {
    SCOPED_TRACE(w.how);
    std::filesystem::remove(copy);
    hooks.entries.clear();
    w.make();
    ASSERT_TRUE(std::filesystem::exists(copy));
    const double validFrom = monthCopyValidFrom(copy);
    EXPECT_GT(validFrom, encodeDateTime(2026, 3, 9, 0, 0, 0, 0));
    int told = 0;
    for (const std::string &t : hooks.texts("message")) told += t.find("fehlte") != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1);
    std::string name;
    EXPECT_EQ(snapshotFileForTime(encodeDateTime(2026, 3, 5, 12, 0, 0, 0), name), 3);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(snapshotFileForTime(validFrom + 1.0 / 24, name), 0);
    EXPECT_EQ(name, copy);
    // Starting time travel there tells the person from when it is possible
    // and starts nothing.
    const TProgramStarter previous = setProgramStarter(recordStart);
    startedArgs.clear();
    hooks.entries.clear();
    EXPECT_EQ(buildTimeTravelStartLine(encodeDateTime(2026, 3, 5, 12, 0, 0, 0), ""), 3);
    setProgramStarter(previous);
    EXPECT_TRUE(startedArgs.empty());
    const std::vector<std::string> refused = hooks.texts("message");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find(localMomentText(validFrom)), std::string::npos) << refused[0];
    EXPECT_EQ(refused[0].find("%"), std::string::npos) << refused[0];
    // The copy is still a database the store reads.
    TMiniDB tt;
    ASSERT_TRUE(tt.openFile(copy, "Test"));
    std::string v;
    tt.getName(v, early);
    EXPECT_EQ(v, "early");
  }
  // Later changes of the month ask for nothing more.
  hooks.entries.clear();
  setClock(3, 20, 10, 0);
  db->newNamedRecord(4, "after", "");
  db->flushCacheAndSaveDB();
  EXPECT_TRUE(hooks.texts("message").empty());
}

// Crashes at every file step of the store's own all-or-nothing work: the
// first change of a new month (which makes the month's copy), a close that
// saves a change block left open, a restore from the backup and a rebuild
// from the month copies and journals.

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/RtlDate.h"
#include "tests/support/CrashSweep.h"
#include "tests/support/JournalFolderFixture.h"

namespace {

class StoreCrashSweepTest : public JournalFolderTest {
 protected:
  // The folder every run starts from, made once: the journalled store
  // with its time-travel journal, three records made and changed in June
  // (so the ".bak" holds them).
  void SetUp() override {
    DataFolderTest::SetUp();
    actAsTester();
    env.utcOffsetHours = 0;  // the journal's months are UTC months
    root = folder;
    start = root + "start/";
    openOn(start);
    change([&] {
      a = named(4, "A");
      b = named(5, "B");
      c = named(8, "C");
    });
    change([&] { DB->setValue(a, "r", "june"); });
    before = recordLinesOfStoreBytes(readFileBytes(start + "Data.qda"));
    close();
  }
  void TearDown() override {
    close();
    restoreUser();
    DataFolderTest::TearDown();
  }
  void openOn(const std::string &where) {
    folder = where;
    std::filesystem::create_directories(folder);
    openJournalledStore();
    attachTimebackLog(DB, folder + "TimeTravel/");
  }
  void close() {
    closeJournal();
    DB = nullptr;
    ws1.reset();
  }
  // Run n of a case on a copy of the start folder, the clock on the first
  // of July.
  std::string freshFolder(const std::string &name, int n) {
    close();
    if (folder != start) std::filesystem::remove_all(folder);
    copyFolderAsItLies(start, root + name + std::to_string(n));
    env.localNow = encodeDateTime(2026, 7, 1, 12, 0, 0, 0);
    openOn(root + name + std::to_string(n) + "/");
    hooks.entries.clear();
    return folder;
  }

  std::string root, start;
  int64_t a = 0, b = 0, c = 0;
  TRecordLines before;
};

}  // namespace

// After a crash at any file step the store's file holds no change without
// its time-travel entry, a restart opens the folder without a damage
// report, finds every month copy whole and does not take the month's copy
// for lost, and shows the state before or after the operation; an
// operation that said it was done left the state after it. A copy saved
// elsewhere is there whole, with the state after, or not there at all.
TEST_F(StoreCrashSweepTest, ACrashAtAnyFileStepLeavesTheOldOrTheNewStoreWhole) {
  // The store's file as it was spoilt behind the program's back before a
  // restore or a rebuild ('' for the others).
  std::string spoiltBytes;
  const auto spoil = [&](const std::string &bytes) {
    spoiltBytes = bytes;
    std::ofstream out(folder + "Data.qda", std::ios::binary | std::ios::trunc);
    out << bytes;
  };
  const struct {
    const char *name;
    bool allOrNothing;  // one save: the old or the new state, not a mix
    bool damagedBefore;  // the file is damaged before the operation
    std::function<std::optional<bool>()> run;  // whether it said it was done, where it tells
  } cases[] = {
      {"month", true, false,
       [&] {
         // The first change of July, in a block that also makes a record:
         // the journal's lines, the month's copy and the store's file.
         change([&] {
           named(14, "D");
           DB->setValue(a, "r", "july");
           DB->setValue(b, "r", "july");
           DB->deactivateRecord(c);
         });
         return std::nullopt;
       }},
      {"records", false, false,
       [&] {
         // The same record by record, each saved by itself (the first
         // journal entry of July then asks for the month's copy outside a
         // block).
         DB->setValue(a, "r", "july");
         DB->flushCacheAndSaveDB();
         DB->setValue(b, "r", "july");
         DB->flushCacheAndSaveDB();
         return std::nullopt;
       }},
      {"close", true, false,
       [&] {
         // A change block still open when the store is closed: the close
         // saves it.
         DB->beginUpdate();
         DB->setValue(a, "r", "july");
         DB->setValue(b, "r", "july");
         DB->flushCacheAndSaveDB();
         DB->setValue(c, "r", "july");
         DB->closeDatabase();
         return std::nullopt;
       }},
      {"copy", true, false,
       [&] {
         // A change not yet written back, then the store saved as a copy
         // in another folder (which saves the store first).
         std::filesystem::create_directories(folder + "Copy");
         DB->setValue(a, "r", "july");
         return DB->saveCopyAs(folder + "Copy/Data.qda");
       }},
      {"restore", true, true,
       [&] {
         // The file cut short, then put back from the backup and the
         // journal.
         const std::string bytes = readFileBytes(folder + "Data.qda");
         spoil(bytes.substr(0, bytes.size() - 2));
         return DB->restoreFromBackup();
       }},
      {"rebuild", true, false,
       [&] {
         // A record changed without the journal, then the file rebuilt
         // from June's copy and journal.
         std::string bytes = readFileBytes(folder + "Data.qda");
         const size_t at = bytes.find(",r=");
         bytes.insert(at + 3, "x");
         spoil(bytes);
         DB->reloadDB();
         return DB->rebuildFromMonthlyJournals(folder + "TimeTravel/", 2026, 6, 2026, 6);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    struct TRun {
      bool done;
      TRestartView view;
      std::optional<TRestartView> copy;  // of the copy saved elsewhere, when there
    };
    std::vector<TRun> runs;
    std::optional<bool> told;
    spoiltBytes.clear();
    const int steps = sweepCrashPoints(root + "restart/", [&](int n) { return freshFolder(c.name, n); },
                                       [&] { told = c.run(); }, [&](const std::string &copy, bool) {
                                         std::optional<TRestartView> elsewhere;
                                         if (std::filesystem::exists(copy + "Copy/Data.qda"))
                                           elsewhere = restartOn(copy + "Copy/", hooks, "Vaultra");
                                         runs.push_back({told.value_or(false), restartOn(copy, hooks, "Vaultra"), elsewhere});
                                       });
    ASSERT_FALSE(runs.empty());
    EXPECT_GT(steps, 2) << "no file step to crash at";
    const TRestartView &after = runs.back().view;
    EXPECT_FALSE(after.damaged);
    EXPECT_TRUE(!told || *told) << "it failed without a failure";
    const TRecordLines spoilt = recordLinesOfStoreBytes(spoiltBytes);
    const TRecordLines &old = spoiltBytes.empty() ? before : spoilt;
    if (!spoiltBytes.empty()) {
      if (!c.damagedBefore) {
        EXPECT_NE(spoilt, before) << "nothing was changed behind the program's back";
      }
      EXPECT_EQ(after.shown, before) << "the journalled state did not come back";
    } else {
      EXPECT_NE(after.shown, old) << "the operation changed nothing";
    }
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE("crash at counted file step " + std::to_string(i + 1));
      const TRun &run = runs[i];
      const TRestartView &v = run.view;
      EXPECT_TRUE(v.opened);
      const bool stillDamaged = c.damagedBefore && v.storeBytes == spoiltBytes;
      if (!stillDamaged) {
        EXPECT_FALSE(v.damaged) << "the restart reports damage";
        // (A restore or a rebuild brings back what the journal holds: it
        // is not journalled itself.)
        if (spoiltBytes.empty()) {
          EXPECT_TRUE(savedWithoutJournal(before, v).empty()) << "a change saved without its time-travel entry";
        }
        if (c.allOrNothing) {
          EXPECT_TRUE(v.shown == old || v.shown == after.shown) << "neither old nor new";
        } else {
          EXPECT_TRUE(neitherOldNorNew(before, after.shown, v.shown).empty()) << "a record neither old nor new";
        }
      }
      EXPECT_TRUE(v.badMonthCopies.empty()) << "a month copy is not whole: " << v.badMonthCopies.front();
      EXPECT_FALSE(v.monthCopyMadeAgain) << "the restart took the month's copy for lost";
      if (run.done) {
        EXPECT_EQ(v.shown, after.shown) << "said done, but the state after it is not there";
        EXPECT_TRUE(run.copy || std::string(c.name) != "copy") << "said done, but the copy is not there";
      }
      if (run.copy) {
        EXPECT_FALSE(run.copy->damaged) << "the copy is not whole";
        EXPECT_EQ(run.copy->shown, after.shown) << "the copy does not hold the state after the save";
      }
    }
  }
}

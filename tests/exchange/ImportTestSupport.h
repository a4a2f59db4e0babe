#pragma once
// A fresh data folder for import tests: the program's store and action
// journal on it, the shipped field dictionary, a logged-in user with every
// right, the error and success logs in the test's folder, and small helpers
// to make records, write import files and run the table import.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/BasicsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "data/DocumentsFolderUnit.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/ListFieldsUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "exchange/ImportCommon.h"
#include "exchange/ImportUnit.h"
#include "handover/TransferUnit.h"
#include "platform/RtlDate.h"
#include "tests/support/JournalFolderFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TimeTravelCheck.h"

class ImportTest : public JournalFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    actAsTester();
    savedLoggedIn = loggedIn;
    savedSystemFolder = getPgmSet().systemFolder;
    savedErrorLog = errorLogFile;
    savedSuccessLog = successLogFile;
    resetImportCreateFlags();
    resetFieldDefinitions();
    getPgmSet().systemFolder = std::string(VAULTRA_FIXTURES) + "/../../resources/";
    errorLogFile = (tempDir / "error.log").string();
    successLogFile = (tempDir / "success.log").string();
    dateGuard = std::make_unique<TDateOrderGuard>();
    setDateOrderFromFormat("dd.mm.yyyy");
    for (auto &name : keysystemNames) name.clear();
    openJournalledStore();
    change([&] { clerk = named(1, "Clerk"); });
    currentUserId = clerk;
    loggedIn = true;
  }
  // What a run leaves that a person or another workstation can see: every
  // file of the test's folder after the store is saved and the journals
  // closed, and every message shown (progress left out), in order.
  using TRunTrace = std::map<std::string, std::string>;
  // Empties the test's folder and opens a journalled store on it with the
  // clerk logged in. makeRecords runs in a change block before the import;
  // monthCopyInRun attaches the time-travel journal after it, so that the
  // run's first journal entry makes the month's copy.
  void startOnEmptyFolder(bool monthCopyInRun, const std::function<void()> &makeRecords) {
    closeJournal();
    DB = nullptr;
    ws1.reset();
    for (const auto &entry : std::filesystem::directory_iterator(tempDir)) std::filesystem::remove_all(entry.path());
    for (auto &name : keysystemNames) name.clear();
    openJournalledStore();
    if (!monthCopyInRun) attachTimebackLog(DB, folder + "TimeTravel/");
    change([&] {
      clerk = named(1, "Clerk");
      makeRecords();
    });
    if (monthCopyInRun) attachTimebackLog(DB, folder + "TimeTravel/");
    currentUserId = clerk;
    hooks.entries.clear();
  }
  TRunTrace runTrace() {
    DB->flushCacheAndSaveDB();
    actionJournal().files()->closeAll();
    TRunTrace trace;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(tempDir))
      if (entry.is_regular_file())
        trace[std::filesystem::relative(entry.path(), tempDir).string()] = readFileBytes(entry.path());
    std::string shown;
    for (const auto &e : hooks.entries)
      if (e.what != "progress") shown += e.what + ": " + e.caption + " | " + e.text + "\n";
    trace["(shown)"] = shown;
    return trace;
  }
  // Each plan imported in turn by runImport (true when the run saved), on
  // an empty folder, with records held by the run and written step by step,
  // and with the month's copy made before the runs and by their first entry:
  // a run's time-travel journal gets each record it changed at most once per
  // save, time travel to the run's end shows the saved store, and to a
  // moment before it the store as the run found it. everyRunJournals: each
  // run changes records.
  void expectEachImportJournalledAsSaved(const std::vector<std::string> &plans,
                                         const std::function<bool(const std::string &)> &runImport,
                                         bool everyRunJournals) {
    const std::string journal = "TimeTravel/2026/2026-06.tbl";
    for (const bool held : {true, false})
      for (const bool monthCopyInRun : {true, false}) {
        SCOPED_TRACE(std::string(held ? "held" : "plain") + (monthCopyInRun ? ", copy in run" : ""));
        importHoldsNewRecords = held;
        env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
        startOnEmptyFolder(monthCopyInRun, [] {});
        for (const std::string &plan : plans) {
          std::map<int64_t, std::string> before, shown;
          const bool copyBefore = timeTravelLines(sysNowUTC(), before);
          const double start = sysNowUTC();
          env.localNow += 1.0 / 1440;
          const int32_t savesBefore = DB->changeCount;
          ASSERT_TRUE(runImport(plan));
          const int saves = DB->changeCount - savesBefore;
          std::map<int64_t, int> entries;
          forEachJournalEntry(folder + journal, [&](double moment, int64_t id, const std::string &) {
            if (moment > start) ++entries[id];
          });
          if (everyRunJournals) EXPECT_FALSE(entries.empty());
          for (const auto &[id, count] : entries) EXPECT_LE(count, saves) << id;
          expectTimeTravelNowShowsTheSavedStore(folder);
          if (copyBefore) {
            ASSERT_TRUE(timeTravelLines(start, shown));
            EXPECT_EQ(shown, before);
          }
          env.localNow += 1.0 / 1440;
        }
      }
    importHoldsNewRecords = true;
  }
  static void expectSameTraces(const TRunTrace &plain, const TRunTrace &held) {
    ASSERT_EQ(plain.size(), held.size());
    for (auto a = plain.begin(), b = held.begin(); a != plain.end(); ++a, ++b) {
      EXPECT_EQ(a->first, b->first);
      EXPECT_EQ(a->second, b->second) << a->first;
    }
  }

  void TearDown() override {
    closeJournal();
    resetFieldDefinitions();
    resetImportCreateFlags();
    for (auto &name : keysystemNames) name.clear();
    dateGuard.reset();
    getPgmSet().systemFolder = savedSystemFolder;
    errorLogFile = savedErrorLog;
    successLogFile = savedSuccessLog;
    restoreUser();
    loggedIn = savedLoggedIn;
    DataFolderTest::TearDown();
  }

  // A record made and saved at once.
  int64_t make(uint8_t cls, const std::string &name,
               std::initializer_list<std::pair<const char *, std::string>> fields = {}) {
    int64_t id = 0;
    change([&] {
      id = named(cls, name);
      for (const auto &[key, value] : fields) DB->setValue(id, key, value);
    });
    return id;
  }
  // The active records of a class with that name (store order).
  std::vector<int64_t> withName(uint8_t cls, const std::string &name) {
    std::vector<int64_t> out;
    TItemList ids;
    DB->getActiveIdsOfClass(cls, &ids);
    for (int64_t id : ids)
      if (value(id, "n") == name) out.push_back(id);
    return out;
  }
  int32_t activeCount(uint8_t cls) { return DB->countActiveOfClass(cls); }
  std::string writeText(const std::string &name, const std::string &bytes) {
    writeFileBytes(tempDir / name, bytes);
    return (tempDir / name).string();
  }
  std::string dataFile() { return folder + "Data.qda"; }
  // A table import of the type with the columns, the file loaded.
  void setUpImport(TTableImport &imp, int32_t type, const std::string &fieldIds, const std::string &file,
                   bool headlines = false) {
    ASSERT_TRUE(imp.prepare(true));
    imp.selectContentType(type, fieldIds);
    imp.setHeadlines(headlines);
    ASSERT_TRUE(imp.loadImportData(file, false)) << file;
  }
  std::string errorLog() {
    std::error_code ec;
    return std::filesystem::exists(errorLogFile, ec) ? readFileBytes(errorLogFile) : std::string();
  }
  std::string successLog() {
    std::error_code ec;
    return std::filesystem::exists(successLogFile, ec) ? readFileBytes(successLogFile) : std::string();
  }

  bool savedLoggedIn = false;
  std::string savedSystemFolder, savedErrorLog, savedSuccessLog;
  int64_t clerk = 0;
  std::unique_ptr<TDateOrderGuard> dateGuard;
};

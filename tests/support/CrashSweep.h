#pragma once
// Crash sweeps: an operation is run again and again, each time on a fresh
// data folder, with every file call that changes what a file holds failing
// from the N-th counted one on (write, fsync, rename, link), which leaves
// the disk as a crash just before that call would. The folder is copied as
// it lies then, before the plan goes or anything is closed (what is closed
// writes what it still holds, which a crash would not), and the copy is
// looked at as a restarted program finds it. N runs up until a run meets
// no failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

using TRecordLines = std::map<int64_t, std::string>;
using TJournalled = std::map<int64_t, std::set<std::string>>;

// The record lines of a store's file bytes (lines end in CR LF), by id.
inline TRecordLines recordLinesOfStoreBytes(const std::string &bytes) {
  TRecordLines records;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = std::min(bytes.find("\r\n", at), bytes.size());
    if (bytes.compare(at, 2, "i=") == 0) records[std::atoll(bytes.c_str() + at + 2)] = bytes.substr(at, end - at);
    at = end + 2;
  }
  return records;
}

// Every plain file of the folder, copied as it lies now into `to` (made
// anew; it may lie inside the folder), past the fault seam.
inline void copyFolderAsItLies(const std::filesystem::path &from, const std::filesystem::path &to) {
  namespace fs = std::filesystem;
  fs::remove_all(to);
  fs::create_directories(to);
  const fs::path target = fs::weakly_canonical(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    const auto &entry = *it;
    if (fs::weakly_canonical(entry.path()) == target) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::path inside = fs::relative(entry.path(), from);
    if (entry.is_directory()) fs::create_directories(to / inside);
    else if (entry.is_regular_file()) fs::copy_file(entry.path(), to / inside);
  }
}

// What a restart finds in a data folder left by a crash.
struct TRestartView {
  std::string storeBytes;     // the store's file
  TRecordLines stored;        // its record lines
  TJournalled journalled;     // every entry of the time-travel journals, by id
  bool opened = false;        // a fresh store opened the folder
  bool damaged = false;       // and found its file damaged (or asked about it)
  bool monthCopyMadeAgain = false;  // the start found the month's copy lost and made it again
  TRecordLines shown;         // the records the fresh store shows
  std::vector<std::string> badMonthCopies;  // month copies that are not whole
};

// The folder as a restarted program finds it: the store's file and the
// journals read, a new store opened on it (the person's answers are the
// questions' defaults) with the month's copy made where it is missing, as
// the program's start does, and every month copy looked at.
inline TRestartView restartOn(const std::string &folder, TRecordingUiHooks &hooks, const std::string &appName) {
  namespace fs = std::filesystem;
  TRestartView view;
  std::error_code ec;
  if (fs::exists(folder + "Data.qda", ec)) view.storeBytes = readFileBytes(folder + "Data.qda");
  view.stored = recordLinesOfStoreBytes(view.storeBytes);
  const fs::path travel = folder + "TimeTravel";
  std::vector<std::string> copies;
  if (fs::is_directory(travel, ec))
    for (const auto &entry : fs::recursive_directory_iterator(travel)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext == ".tbl")
        forEachJournalEntry(entry.path().string(), [&](double, int64_t id, const std::string &line) {
          view.journalled[id].insert(line);
        });
      else if (ext == ".qda")
        copies.push_back(entry.path().string());  // (as the crash left them)
    }
  const size_t shownBefore = hooks.entries.size();
  const auto askedOrWarned = [&] {
    for (size_t i = shownBefore; i < hooks.entries.size(); ++i)
      if (hooks.entries[i].what == "question" || hooks.entries[i].kind != TMsgKind::Information) return true;
    return false;
  };
  {
    TMiniDB fresh;
    view.opened = fresh.openDatabase(folder, "Data", appName);
    view.damaged = fresh.damaged || fresh.lastCheck().damaged() || askedOrWarned();
    if (view.opened && fs::is_directory(travel, ec)) {
      attachTimebackLog(&fresh, travel.string() + "/");
      const size_t warnedBefore = hooks.entries.size();
      fresh.saveMonthlySnapshotIfMissing();
      view.monthCopyMadeAgain = hooks.entries.size() > warnedBefore;
    }
    for (int64_t id = fresh.nextRecordId(0); id != 0; id = fresh.nextRecordId(id)) {
      std::string line;
      if (fresh.getRecordLine(id, line)) view.shown[id] = line;
    }
  }
  for (const std::string &copy : copies) {
    TMiniDB month;
    month.saveState = 4;
    const size_t before = hooks.entries.size();
    const bool opened = month.openFile(copy, appName);
    bool asked = false;
    for (size_t i = before; i < hooks.entries.size(); ++i) asked = asked || hooks.entries[i].what == "question";
    if (!opened || month.damaged || month.lastCheck().damaged() || asked) view.badMonthCopies.push_back(copy);
  }
  return view;
}

// The ids whose line the store's file holds changed against `before`
// without a time-travel entry of exactly that line.
inline std::vector<int64_t> savedWithoutJournal(const TRecordLines &before, const TRestartView &view) {
  std::vector<int64_t> ids;
  for (const auto &[id, line] : view.stored) {
    const auto was = before.find(id);
    if (was != before.end() && was->second == line) continue;
    const auto entries = view.journalled.find(id);
    if (entries == view.journalled.end() || !entries->second.contains(line)) ids.push_back(id);
  }
  return ids;
}

// What every crash must leave for a restart: the folder opens without a
// damage report, no change is saved without its time-travel entry (against
// the record lines `before` the operation), every month copy is whole and
// the month's copy is not taken for lost.
inline void expectSoundRestart(const TRecordLines &before, const TRestartView &view) {
  EXPECT_TRUE(view.opened);
  EXPECT_FALSE(view.damaged) << "the restart reports damage";
  EXPECT_TRUE(savedWithoutJournal(before, view).empty()) << "a change saved without its time-travel entry";
  EXPECT_TRUE(view.badMonthCopies.empty()) << "a month copy is not whole: " << view.badMonthCopies.front();
  EXPECT_FALSE(view.monthCopyMadeAgain) << "the restart took the month's copy for lost";
}

// Whether an action journal's file bytes hold a line of that action on the
// record with that id.
inline bool actionJournalHolds(const std::string &bytes, const std::string &action, int64_t id) {
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = std::min(bytes.find("\r\n", at), bytes.size());
    const std::string text = decodeJournalLine(bytes.substr(at, end - at));
    TJournalItemRef ref;
    parseJournalItemKey(journalLineValue(text, "o"), ref);
    if (journalLineValue(text, "a") == action && ref.id == id) return true;
    at = end + 2;
  }
  return false;
}

// The ids whose line differs from both the state before and the state
// after the whole operation (a record neither old nor new).
inline std::vector<int64_t> neitherOldNorNew(const TRecordLines &before, const TRecordLines &after,
                                             const TRecordLines &shown) {
  std::set<int64_t> ids;
  for (const auto *m : {&before, &after, &shown})
    for (const auto &entry : *m) ids.insert(entry.first);
  std::vector<int64_t> out;
  for (int64_t id : ids) {
    const auto pick = [&](const TRecordLines &m) {
      const auto it = m.find(id);
      return it == m.end() ? std::string("<none>") : it->second;
    };
    const std::string now = pick(shown);
    if (now != pick(before) && now != pick(after)) out.push_back(id);
  }
  return out;
}

// Runs prepare(n), which makes the fresh data folder of run n and gives
// its path, then op() with every counted call that changes a file failing
// from the n-th on; copies the folder as it lies then into `restart` (a
// path with a trailing slash, removed again afterwards) and, the plan gone,
// hands the copy to check with whether the run met a failure. n runs from
// 1 until a run meets none. Returns the number of runs.
inline int sweepCrashPoints(const std::string &restart, const std::function<std::string(int)> &prepare,
                            const std::function<void()> &op,
                            const std::function<void(const std::string &copy, bool crashed)> &check,
                            int limit = 600) {
  for (int n = 1;; ++n) {
    if (n >= limit) {
      ADD_FAILURE() << "the operation never ran through";
      return n;
    }
    SCOPED_TRACE("crash at counted file step " + std::to_string(n));
    const std::string folder = prepare(n);
    TFsFaultPlan plan;
    plan.failAt = n;
    plan.persist = true;
    plan.steps = fsStepWrite | fsStepFsync | fsStepRename | fsStepLink;
    TFsFaultPlan *previous = fsSetFaultPlan(&plan);
    op();
    copyFolderAsItLies(folder, restart);
    fsSetFaultPlan(previous);
    check(restart, plan.hits > 0);
    std::filesystem::remove_all(restart);
    if (plan.hits == 0) return n;
  }
}

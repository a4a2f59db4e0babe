// A workstation of the record-store tests: one process working on a shared
// data folder through the edit cycle, as another computer would.
//
//   WorkstationHelper edit <folder> <tag> <user id> <iterations> <counter id> <first shared id> <shared count>
//       opens the database with a time-travel journal, creates its own
//       person record "person <tag>", prints "ready <own id>", waits for a
//       line on stdin, then per iteration i:
//         - adds one to "cnt" of the counter record (record lock, retried
//           while another workstation holds it);
//         - in a change block sets "last" = i and "f<i % 5>" = "<tag> <i>"
//           in its own record;
//         - sets its field "<tag>" = i in shared record first + i % count;
//         - every 10th iteration creates a key record "key <tag> <i>".
//       A refused lock or save is retried, as the person would. Prints
//       "done", exits 0; exit 3 when a change could not be made at all.
//   WorkstationHelper saveloop <folder> <records>
//       opens the database, prints "ready", then saves generation after
//       generation: all records 1..records get "g" = the generation in one
//       change block; prints "saving <g>" before and "saved <g>" after each
//       save. Runs until killed.
//   WorkstationHelper hold <folder> <user> <id>
//       as that user on computer "pc-<user>", opens the database and locks
//       the record for input; prints "locked" (or "refused"), then waits
//       until stdin closes, saves and unlocks the record, closes the
//       database and prints "released".
//   WorkstationHelper handover <folder>
//       as user 7, opens the database with a time-travel journal and the
//       action journal on the folder, prints "ready", then books handover
//       after handover of key record 1 as the handover logic does: under the
//       data-folder lock, in a change block inside a deferral of the action
//       journal, "cnt" = n and an action-journal line "a=Trans2" with
//       "cnt=<n>"; prints "saving <n>" before the block's end and "saved <n>"
//       after it. Runs until killed.
//   WorkstationHelper newrecord <folder> <name>
//       opens the database with a time-travel journal, makes a person
//       record of that name under the lock, saves, prints its id ("0" when
//       the save failed) and exits.
//
// The clock is a fixed date in March 2026 plus the real time elapsed, so
// the journal's month is known and moments still follow the order of work.

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/FileCtrl2.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/HistoryUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/TimeBackUnit.h"

namespace {

class TWorkstationEnv : public TSysEnv {
 public:
  std::string user, computer;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  TDateTime base = encodeDateTime(2026, 3, 15, 12, 0, 0, 0);
  TDateTime now() override { return nowUTC(); }
  TDateTime nowUTC() override {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return base + seconds / 86400.0;
  }
  std::string userName() override { return user; }
  std::string computerName() override { return computer; }
  std::string shortDateFormat() override { return "dd.mm.yyyy"; }
  std::string userLanguage() override { return "de_DE"; }
};

class TCountingHooks : public TConsoleUiHooks {
 public:
  int messages = 0;
  void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) override {
    ++messages;
    TConsoleUiHooks::showMessage(kind, caption, text);
  }
};

TCountingHooks hooks;
std::mt19937 rng(12345);

void thinkTime() { pauseMs(5 + static_cast<int>(rng() % 15)); }

constexpr int kTries = 200;

// Saves a record the process has locked and changed, until the save went
// through.
bool saveLocked(TMiniDB &db, int64_t id) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int before = hooks.messages;
    db.saveAndUnlockRecord(id);
    if (hooks.messages == before && !db.modified && !db.editDirty) return true;
    thinkTime();
  }
  return false;
}

// Takes the data-folder lock, reloads and locks the record; the data-folder
// lock is given back before returning. False after too many refusals.
bool lockRecord(TMiniDB &db, int64_t id) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    int32_t token = 0;
    if (db.lockDatabaseFile(nullptr, token)) {
      db.reloadDB();
      if (db.lockRecordForEdit(id, false, token, false)) {
        db.unlockDatabaseFile(token);
        return true;
      }
    }
    thinkTime();
  }
  return false;
}

bool addOne(TMiniDB &db, int64_t counter, const std::string &tag) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    int32_t token = 0;
    if (db.lockDatabaseFile(nullptr, token)) {
      db.reloadDB();
      if (db.lockRecordForEdit(counter, false, token, false)) {
        const int32_t count = db.getIntValue(counter, "cnt");
        db.unlockDatabaseFile(token);
        db.setIntValue(counter, "cnt", count + 1);
        db.setValue(counter, "by", tag);
        return saveLocked(db, counter);
      }
    }
    thinkTime();
  }
  return false;
}

int runEdit(char **argv) {
  const std::string folder = argv[2];
  const std::string tag = argv[3];
  currentUserId = std::atoll(argv[4]);
  const int iterations = std::atoi(argv[5]);
  const int64_t counter = std::atoll(argv[6]);
  const int64_t firstShared = std::atoll(argv[7]);
  const int sharedCount = std::atoi(argv[8]);
  rng.seed(static_cast<unsigned>(std::hash<std::string>()(tag)));

  TMiniDB db;
  if (!db.openDatabase(folder, "Data", "Vaultra")) return 2;
  attachTimebackLog(&db, folder + "TimeTravel/");
  db.saveMonthlySnapshotIfMissing();

  int64_t own = 0;
  for (int attempt = 0; attempt < kTries && own == 0; ++attempt) {
    int32_t token = 0;
    if (!db.lockDatabaseFile(nullptr, token)) continue;
    db.reloadDB();
    own = db.newNamedRecord(5, "person " + tag, "");
    db.flushCacheAndSaveDB();
    db.unlockDatabaseFile(token);
    if (db.modified) return 2;
  }
  std::printf("ready %lld\n", static_cast<long long>(own));
  std::fflush(stdout);
  char line[64];
  if (!std::fgets(line, sizeof line, stdin)) return 2;

  for (int i = 0; i < iterations; ++i) {
    if (!addOne(db, counter, tag)) return 3;
    thinkTime();

    if (!lockRecord(db, own)) return 3;
    db.beginUpdate();
    db.setValue(own, "last", std::to_string(i));
    db.setValue(own, "f" + std::to_string(i % 5), tag + " " + std::to_string(i));
    db.endUpdate();
    if (!saveLocked(db, own)) return 3;
    thinkTime();

    const int64_t shared = firstShared + i % sharedCount;
    if (!lockRecord(db, shared)) return 3;
    db.setValue(shared, tag, std::to_string(i));
    if (!saveLocked(db, shared)) return 3;
    thinkTime();

    if (i % 10 == 0) {
      bool made = false;
      for (int attempt = 0; attempt < kTries && !made; ++attempt) {
        int32_t token = 0;
        if (!db.lockDatabaseFile(nullptr, token)) continue;
        db.reloadDB();
        db.newNamedRecord(4, "key " + tag + " " + std::to_string(i), "");
        db.flushCacheAndSaveDB();
        db.unlockDatabaseFile(token);
        made = !db.modified;
      }
      if (!made) return 3;
    }
  }
  db.closeDatabase();
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}

int runSaveLoop(char **argv) {
  const std::string folder = argv[2];
  const int records = std::atoi(argv[3]);
  TMiniDB db;
  if (!db.openDatabase(folder, "Data", "Vaultra")) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  for (int generation = 1;; ++generation) {
    int32_t token = 0;
    if (!db.lockDatabaseFile(nullptr, token)) return 3;
    db.reloadDB();
    db.beginUpdate();
    for (int64_t id = 1; id <= records; ++id) db.setValue(id, "g", std::to_string(generation));
    std::printf("saving %d\n", generation);
    std::fflush(stdout);
    db.endUpdate();
    db.unlockDatabaseFile(token);
    if (db.modified) return 3;
    std::printf("saved %d\n", generation);
    std::fflush(stdout);
  }
}

int runHandover(char **argv) {
  const std::string folder = argv[2];
  currentUserId = 7;
  TMiniDB db;
  if (!db.openDatabase(folder, "Data", "Vaultra")) return 2;
  attachTimebackLog(&db, folder + "TimeTravel/");
  db.saveMonthlySnapshotIfMissing();
  setJournalFolder(folder);
  std::printf("ready\n");
  std::fflush(stdout);
  // (Numbered on from the count saved: a run killed before goes on.)
  for (int n = db.getIntValue(1, "cnt") + 1;; ++n) {
    int32_t token = 0;
    if (!db.lockDatabaseFile(nullptr, token)) return 3;
    db.reloadDB();
    actionJournal().files()->beginDefer();
    db.beginUpdate();
    db.setValue(1, "cnt", std::to_string(n));
    journalAppendLine("2026", "a=Trans2,o=c=4;i=1;n=key,cnt=" + std::to_string(n), true);
    std::printf("saving %d\n", n);
    std::fflush(stdout);
    db.endUpdate();
    actionJournal().files()->endDefer();
    db.unlockDatabaseFile(token);
    if (db.modified) return 3;
    std::printf("saved %d\n", n);
    std::fflush(stdout);
  }
}

int runNewRecord(char **argv) {
  const std::string folder = argv[2];
  TMiniDB db;
  if (!db.openDatabase(folder, "Data", "Vaultra")) return 2;
  attachTimebackLog(&db, folder + "TimeTravel/");
  int32_t token = 0;
  if (!db.lockDatabaseFile(nullptr, token)) return 2;
  db.reloadDB();
  const int64_t id = db.newNamedRecord(5, argv[3], "");
  db.flushCacheAndSaveDB();
  db.unlockDatabaseFile(token);
  std::printf("%lld\n", static_cast<long long>(db.modified ? 0 : id));
  db.closeDatabase();
  return 0;
}

int runHold(char **argv) {
  const std::string folder = argv[2];
  const int64_t id = std::atoll(argv[4]);
  TMiniDB db;
  if (!db.openDatabase(folder, "Data", "Vaultra")) return 2;
  int32_t token = 0;
  if (!db.lockDatabaseFile(nullptr, token)) return 2;
  db.reloadDB();
  const bool locked = db.lockRecordForEdit(id, false, token, false);
  if (locked) db.unlockDatabaseFile(token);
  std::printf("%s\n", locked ? "locked" : "refused");
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
  }
  if (locked && !db.saveAndUnlockRecord(id)) return 3;
  db.closeDatabase();
  std::printf("released\n");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  TWorkstationEnv env;
  setSysEnv(&env);
  setUiHooks(&hooks);
  const std::string mode = argv[1];
  if (mode == "edit" && argc >= 9) {
    env.user = argv[3];
    env.computer = "pc-" + std::string(argv[3]);
    return runEdit(argv);
  }
  if (mode == "hold" && argc >= 5) {
    env.user = argv[3];
    env.computer = "pc-" + std::string(argv[3]);
    return runHold(argv);
  }
  if (mode == "handover") {
    env.user = "handover";
    env.computer = "pc-handover";
    return runHandover(argv);
  }
  if (mode == "newrecord" && argc >= 4) {
    env.user = "maker";
    env.computer = "pc-maker";
    return runNewRecord(argv);
  }
  if (mode == "saveloop" && argc >= 4) {
    env.user = "looper";
    env.computer = "pc-loop";
    return runSaveLoop(argv);
  }
  return 2;
}

#pragma once
// A data folder of its own for a benchmark, with the application core
// started on it: a fixed clock and identity, quiet hooks, a language
// environment with German in force, every right granted, the store opened
// as DB with the action journal on the folder. Removed at the end.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/LngUnit.h"
#include "base/SysEnvUnit.h"
#include "base/UiHooks.h"
#include "data/DisplayTextUnit.h"
#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/RtlDate.h"

// Several folders may live in one program (static stores of different
// benchmarks, run in any order): use() makes a folder the one the core
// works on, and a folder going away hands the core back to the one that was
// in use before it was made (or to what the program had then), so nothing
// is left pointing into a destroyed folder.
struct TBenchCoreFolder {
  TFixedSysEnv env;
  TConsoleUiHooks quiet;
  TLngEnvironment lng;
  std::filesystem::path folder;
  std::unique_ptr<TMiniDB> db;

  // name: part of the folder's name; phrases: phrase-file text to load.
  TBenchCoreFolder(const std::string &name, const std::string &phrases) {
    previous = inUse();
    savedEnv = setSysEnv(&env);
    env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
    savedHooks = setUiHooks(&quiet);
    setLockIdentity(false);
    lng.addLngText(phrases);
    savedLng = lngEnvironment;
    lngEnvironment = &lng;
    lng.setLanguage(lngGerman, lngEnglish);
    // The core's start frees the store DB points to and makes an empty one:
    // DB must not point to another folder's store then, and the empty one
    // is not needed (this folder opens its own).
    savedDB = DB;
    DB = nullptr;
    startUpUnitVT100();
    delete DB;
    DB = nullptr;
    startUpDisplayTextUnit();
    folder = std::filesystem::temp_directory_path() / ("vaultra-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    savedFolder = programDataFolder;
    programDataFolder = folder.string() + "/";
    currentTenant = nullptr;
    userAuth->setAll(rightYes);
    readOnlyMode = false;
    db = std::make_unique<TMiniDB>();
    if (!db->openDatabase(programDataFolder, "Data", "Vaultra")) std::abort();
    use();
  }
  ~TBenchCoreFolder() {
    actionJournal().files()->closeAll();
    actionJournal().files()->setAccessProtection(nullptr);
    setJournalFolder("");
    if (DB == db.get()) DB = nullptr;
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (inUse() == this) inUse() = nullptr;
    if (previous) {
      previous->use();
      return;
    }
    DB = savedDB;
    programDataFolder = savedFolder;
    lngEnvironment = savedLng;
    setUiHooks(savedHooks);
    setSysEnv(savedEnv);
  }
  TBenchCoreFolder(const TBenchCoreFolder &) = delete;
  TBenchCoreFolder &operator=(const TBenchCoreFolder &) = delete;

  // Makes this folder the one the core works on: its clock, hooks,
  // phrases, data folder, store and journal.
  void use() {
    inUse() = this;
    setSysEnv(&env);
    setUiHooks(&quiet);
    lngEnvironment = &lng;
    programDataFolder = folder.string() + "/";
    DB = db.get();
    actionJournal().files()->closeAll();
    setJournalFolder(programDataFolder);
    actionJournal().files()->setAccessProtection(db->accessProtection);
  }
  std::string dataFile() const { return programDataFolder + "Data.qda"; }

  // body changes the store under the data-folder lock, in one change block.
  template <class F>
  void change(F body) {
    int32_t token = 0;
    if (!db->lockDatabaseFile(nullptr, token)) std::abort();
    db->reloadDB();
    db->beginUpdate();
    body(*db);
    db->endUpdate();
    db->unlockDatabaseFile(token);
  }

 private:
  static TBenchCoreFolder *&inUse() {
    static TBenchCoreFolder *folder = nullptr;
    return folder;
  }
  TBenchCoreFolder *previous = nullptr;
  TSysEnv *savedEnv = nullptr;
  TUiHooks *savedHooks = nullptr;
  TLngEnvironment *savedLng = nullptr;
  std::string savedFolder;
  TMiniDB *savedDB = nullptr;
};

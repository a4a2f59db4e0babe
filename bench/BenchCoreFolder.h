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

struct TBenchCoreFolder {
  TFixedSysEnv env;
  TConsoleUiHooks quiet;
  TLngEnvironment lng;
  std::filesystem::path folder;
  std::unique_ptr<TMiniDB> db;

  // name: part of the folder's name; phrases: phrase-file text to load.
  TBenchCoreFolder(const std::string &name, const std::string &phrases) {
    setSysEnv(&env);
    env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
    setUiHooks(&quiet);
    setLockIdentity(false);
    lng.addLngText(phrases);
    lngEnvironment = &lng;
    lng.setLanguage(lngGerman, lngEnglish);
    startUpUnitVT100();
    startUpDisplayTextUnit();
    folder = std::filesystem::temp_directory_path() / ("vaultra-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    programDataFolder = folder.string() + "/";
    currentTenant = nullptr;
    userAuth->setAll(rightYes);
    readOnlyMode = false;
    db = std::make_unique<TMiniDB>();
    if (!db->openDatabase(programDataFolder, "Data", "Vaultra")) std::abort();
    DB = db.get();
    setJournalFolder(programDataFolder);
    actionJournal().files()->setAccessProtection(db->accessProtection);
  }
  ~TBenchCoreFolder() {
    actionJournal().files()->closeAll();
    actionJournal().files()->setAccessProtection(nullptr);
    setJournalFolder("");
    DB = nullptr;
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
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
};

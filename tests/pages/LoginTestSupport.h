#pragma once
// What the tests of the login cycle and the main window share: the program's
// global state saved and put back around a test, the core units started on
// the shipped language file, a data folder of their own, and the login
// lines of the action journal.

#include <filesystem>
#include <string>
#include <vector>

#include "base/LngUnit.h"
#include "base/ParamsUnit.h"
#include "base/PgmSetUnit.h"
#include "base/SettingsUnit.h"
#include "data/HistoryUnit.h"
#include "data/MandantUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "shell/UnitVT100Win.h"
#include "tests/support/TestSupport.h"

class TProgramTestState {
 public:
  // Saves the switches and the program settings, starts the core units,
  // loads the shipped language file and empties the run's data folder of
  // that prefix (runDataFolder), which becomes the program's.
  void begin(const std::string &prefix) {
    savedParams = getPgmParams().items();
    getPgmParams().Clear();
    savedSet = getPgmSet();
    resetSettingsStores();
    startUpUnitVT100();
    startUpStockCountUnit();
    startUpUnitVT100Win();
    lngEnvironment->loadLngFile(VAULTRA_FIXTURES "/../../resources/System/Languages/Vaultra.lng", false);
    data = runDataFolder(prefix);
    programDataFolder = data.string() + "/";
    getPgmSet().dataFolder = programDataFolder;
    tenants.clear();
    currentTenant = nullptr;
  }
  // Puts back what begin saved and finishes the core units.
  void end() {
    finishUnitVT100Win();
    finishUnitVT100();
    getPgmSet() = savedSet;
    getPgmParams().setItems(savedParams);
    resetSettingsStores();
  }

  std::filesystem::path data;

 private:
  TPgmSet savedSet;
  std::vector<std::string> savedParams;
};

// The "a=Login" lines of the action journal, all years.
inline std::vector<std::string> loginJournalLines() {
  TStringList lines;
  readActionJournalAllYears(0, 0, &lines);
  std::vector<std::string> out;
  for (int32_t i = 0; i < lines.Count(); ++i)
    if (journalLineValue(lines.Strings(i), "a") == "Login") out.push_back(lines.Strings(i));
  return out;
}

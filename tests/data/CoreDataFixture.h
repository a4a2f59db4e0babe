#pragma once
// The application core started on a fresh data folder, with the display
// routines and the data-set representatives installed, and small helpers to
// make records and links.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "base/ItemListUnit.h"
#include "base/PgmSetUnit.h"
#include "data/DisplayTextUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/KeysystemUnit.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "tests/base/LngTestFixture.h"

class CoreDataTest : public LngTest {
 public:
  static std::vector<int64_t> ids(const TItemList *list) {
    return list ? std::vector<int64_t>(list->begin(), list->end()) : std::vector<int64_t>();
  }

 protected:
  void SetUp() override {
    LngTest::SetUp();
    addBlocks({
        {"DE=alle von", "EN=all of"},
        {"DE=ES;GS;HGS;HS;GHS;OGS;GFS;I;M", "EN=SK;GK;HGK;MK;GMK;UGK;EK;I;M"},
        {"// ID=185", "DE=- keine -", "EN=- none -"},
        {"// ID=186", "DE=- alle -", "EN=- all -"},
    });
    lng.setLanguage(lngGerman, lngEnglish);
    startUpUnitVT100();
    startUpDisplayTextUnit();
    startUpDsRepresentativesUnit();
    const std::filesystem::path folder = runDataFolder("vaultra-core2-");
    dataFolder = folder.string() + "/";
    savedPgmSet = getPgmSet();
    savedCurrentUser = currentUserId;
    currentUserId = 0;
    userAuth->restrictedKeysystems->clear();
    userAuth->restrictedBuildings->clear();
    ASSERT_TRUE(DB->openDatabase(dataFolder, "Data", "Vaultra"));
    for (int code = 0; code <= 9; ++code) keyTypeAbbreviations[code].clear();
    const char *abbreviations[] = {"ES", "GS", "HGS", "HS", "GHS", "OGS", "GFS", "I", "M"};
    for (int type = 1; type <= 9; ++type) keyTypeAbbreviations[type] = abbreviations[type - 1];
  }
  void TearDown() override {
    userAuth->restrictedKeysystems->clear();
    userAuth->restrictedBuildings->clear();
    naturalSortFlags.fill(0);
    sortModes.fill(0);
    currentUserId = savedCurrentUser;
    finishDsRepresentativesUnit();
    finishUnitVT100();
    getPgmSet() = savedPgmSet;
    LngTest::TearDown();
  }

  // A new record of the class with the given fields, saved.
  int64_t make(uint8_t recordClass, std::initializer_list<std::pair<const char *, std::string>> fields = {}) {
    const int64_t id = DB->newRecord(recordClass);
    for (const auto &[key, value] : fields) DB->setValue(id, key, value);
    DB->flushCacheAndSaveDB();
    return id;
  }
  void link(int64_t a, uint8_t classA, int64_t b, uint8_t classB) { DB->link(a, b, classA, classB); }
  // A change another workstation makes: its own store on the folder, under
  // the data-folder lock, on what is saved there. DB sees it once reloaded.
  template <class F>
  void changeFromOtherWorkstation(F body) {
    TMiniDB other;
    ASSERT_TRUE(other.openDatabase(dataFolder, "Data", "Vaultra"));
    int32_t token = 0;
    ASSERT_TRUE(other.lockDatabaseFile(nullptr, token));
    other.reloadDB();
    body(other);
    other.unlockDatabaseFile(token);
  }
  std::string dataFolder;
  TPgmSet savedPgmSet;
  int64_t savedCurrentUser = 0;
};

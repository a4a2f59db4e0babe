#pragma once
// Tests on record stores of their own on the test's data folder: a store per
// workstation, the global DB pointed at one of them and put back afterwards,
// and changes made as a workstation makes them.

#include <memory>
#include <string>
#include <utility>

#include "base/SysEnvUnit.h"
#include "data/ItemLockUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "tests/support/TestSupport.h"

// One change as a workstation makes it: under the data-folder lock, on what
// other workstations saved meanwhile, saved once at the end.
template <class F>
void changeUnderFolderLock(TMiniDB &db, F body) {
  int32_t token = 0;
  ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
  db.reloadDB();
  db.beginUpdate();
  body();
  db.endUpdate();
  db.unlockDatabaseFile(token);
}

// A key of `count` pieces, all of them in a new cabinet of its own, made as
// one change; gives the key's and the cabinet's ids.
inline std::pair<int64_t, int64_t> newKeyInCabinet(TMiniDB &db, const std::string &keyName, int count,
                                                   const std::string &cabinetName) {
  int64_t key = 0, cabinet = 0;
  changeUnderFolderLock(db, [&] {
    const std::string pieces = std::to_string(count);
    key = db.newRecord(4);
    db.setValue(key, "n", keyName);
    db.setValue(key, "cnt", pieces);
    db.setValue(key, "total", pieces);
    cabinet = db.newRecord(8);
    db.setValue(cabinet, "n", cabinetName);
    db.link(key, cabinet, 4, 8);
    db.setLinkValue(key, cabinet, "ct", pieces);
    db.setLinkValue(key, cabinet, "tl", pieces);
  });
  return {key, cabinet};
}

// A caller's work under the data-folder lock, inside a change block of its
// own when inBlock is set (the block saves at its end).
template <class F>
void runUnderFolderLock(TMiniDB &db, bool inBlock, F body) {
  int32_t token = 0;
  ASSERT_TRUE(db.lockDatabaseFile(nullptr, token));
  if (inBlock) db.beginUpdate();
  body();
  if (inBlock) db.endUpdate();
  db.unlockDatabaseFile(token);
}

// Runs body as another workstation: user "other" on computer "otherhost",
// whose record locks are not the test's own; the test's user and computer
// are put back afterwards.
template <class F>
void asOtherWorkstation(TFixedSysEnv &env, F body) {
  const std::string user = env.user, computer = env.computer;
  env.user = "other";
  env.computer = "otherhost";
  setLockIdentity(false);
  body();
  env.user = user;
  env.computer = computer;
  setLockIdentity(false);
}

// The data folder is the test's temporary folder; SetUp of a derived test
// opens the stores it needs (ws1, ws2) and points DB at one.
class DataFolderTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    savedDB = DB;
    folder = tempDir.string() + "/";
  }
  void TearDown() override {
    DB = savedDB;
    ws2.reset();
    ws1.reset();
    VaultraTest::TearDown();
  }
  // A store of its own on the folder, as another workstation opens it.
  std::unique_ptr<TMiniDB> openStore() {
    auto db = std::make_unique<TMiniDB>();
    EXPECT_TRUE(db->openDatabase(folder, "Data", "Vaultra"));
    return db;
  }
  // A change of DB (see changeUnderFolderLock).
  template <class F>
  void change(F body) {
    changeUnderFolderLock(*DB, body);
  }

  std::string folder;  // with a trailing slash
  std::unique_ptr<TMiniDB> ws1, ws2;
  TMiniDB *savedDB = nullptr;
};

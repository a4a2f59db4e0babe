#pragma once
// A data folder used as the program uses it: its own store as the program's
// DB, the action journal written into the folder, and a clerk "tester" on
// workstation "testhost" with every right at a fixed hour. A derived SetUp
// calls actAsTester, then openJournalledStore (and adds its own in between
// or after); its TearDown calls closeJournal, then restoreUser.

#include <string>

#include "data/HistoryUnit.h"
#include "data/ItemLockUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "platform/RtlDate.h"
#include "tests/support/DataFolderFixture.h"

class JournalFolderTest : public DataFolderTest {
 protected:
  // 15 June 2026, 10:00, user "tester" on "testhost", every right, writing
  // allowed and journalled as user 1 "tester"; what it changes is saved
  // for restoreUser.
  void actAsTester() {
    env.localNow = encodeDateTime(2026, 6, 15, 10, 0, 0, 0);
    env.user = "tester";
    env.computer = "testhost";
    setLockIdentity(false);
    savedRights = userAuth->values;
    savedUserRef = journalUserRef;
    savedUserId = currentUserId;
    userAuth->setAll(rightYes);
    readOnlyMode = false;
    journalUserRef = "i=1;n=tester";
  }
  // ws1 opened as DB, with the action journal in the data folder under the
  // store's data-folder lock.
  void openJournalledStore() {
    ws1 = openStore();
    DB = ws1.get();
    setJournalFolder(folder);
    actionJournal().files()->setAccessProtection(ws1->accessProtection);
  }
  void closeJournal() {
    actionJournal().files()->closeAll();
    actionJournal().files()->setAccessProtection(nullptr);
    setJournalFolder("");
  }
  void restoreUser() {
    userAuth->values = savedRights;
    journalUserRef = savedUserRef;
    currentUserId = savedUserId;
  }

  // A new record of the class with the name, in the caller's change.
  int64_t named(uint8_t cls, const std::string &name) {
    const int64_t id = DB->newRecord(cls);
    DB->setValue(id, "n", name);
    return id;
  }
  std::string value(int64_t id, const std::string &field) {
    std::string v;
    DB->getValue(v, id, field);
    return v;
  }

  TUserAuthValues savedRights{};
  std::string savedUserRef;
  int64_t savedUserId = 0;
};

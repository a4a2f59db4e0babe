#pragma once
// A data folder with one key in one cabinet, a person, a key bunch and a
// clerk, the program's store and journal on it, and every right granted.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/SLUnit.h"
#include "data/AccessProtectUnit.h"
#include "data/HistoryUnit.h"
#include "data/HolderUnit.h"
#include "data/ItemLockUnit.h"
#include "data/LogFilesUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "data/UserAuthUnit.h"
#include "handover/TransferUnit.h"
#include "platform/RtlDate.h"
#include "tests/support/JournalFolderFixture.h"
#include "tests/support/TestSupport.h"

class HandoverTest : public JournalFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    actAsTester();
    currentUserId = 0;
    earliestBackdatedDate = 0;
    backdatedWarningState = 0;
    openJournalledStore();
    makeRecords();
  }
  // The key of ten copies in its cabinet, the person, the bunch and the
  // clerk, made as one change.
  void makeRecords() {
    change([&] {
      key = named(4, "Haupt");
      DB->setValue(key, "cnt", "10");
      DB->setValue(key, "total", "10");
      cabinet = named(8, "Schrank A");
      person = named(5, "Anna");
      bunch = named(14, "Bund");
      clerk = named(1, "Clerk");
      DB->link(key, cabinet, 4, 8);
      DB->setLinkValue(key, cabinet, "ct", "10");
      DB->setLinkValue(key, cabinet, "tl", "10");
    });
  }
  void TearDown() override {
    closeJournal();
    restoreUser();
    DataFolderTest::TearDown();
  }

  // Another workstation: another user and computer, its own store object.
  TMiniDB *otherWorkstation() {
    asOtherWorkstation(env, [&] { ws2 = openStore(); });
    return ws2.get();
  }
  // Whether another workstation, reading the file now, can lock the record
  // for editing (the lock given back at once); ws2 is that workstation.
  bool freeElsewhere(int64_t id) {
    TMiniDB *other = otherWorkstation();
    int32_t token = 0;
    if (!other->lockDatabaseFile(nullptr, token)) return false;
    other->reloadDB();
    const bool granted = other->lockRecordForEdit(id, false, token, false);
    if (granted) other->saveAndUnlockRecord(id);
    other->unlockDatabaseFile(token);
    return granted;
  }
  std::string link(int64_t id, int64_t other, const std::string &field) {
    std::string v;
    DB->getLinkValue(v, id, other, field);
    return v;
  }
  std::string own() { return value(key, "own"); }
  // The holder entries of the key (all kinds).
  std::unique_ptr<TOwnersInfoList> holdings(int64_t item = 0) {
    return std::unique_ptr<TOwnersInfoList>(getOwnersInfoList(item ? item : key, 0, true));
  }
  // The journal lines of a record, split into their items.
  std::vector<std::vector<std::pair<std::string, std::string>>> journal(uint8_t cls, int64_t id) {
    actionJournal().files()->flushAll(true, false);
    TStringList lines;
    readActionJournalAllYears(cls, id, &lines);
    std::vector<std::vector<std::pair<std::string, std::string>>> out;
    for (int32_t i = 0; i < lines.Count(); ++i) {
      out.emplace_back();
      splitJournalLine(lines.Strings(i), out.back());
    }
    return out;
  }
  static std::string item(const std::vector<std::pair<std::string, std::string>> &items, const std::string &name) {
    for (const auto &i : items)
      if (i.first == name) return i.second;
    return "<none>";
  }
  static std::vector<std::string> names(const std::vector<std::pair<std::string, std::string>> &items) {
    std::vector<std::string> out;
    for (const auto &i : items) out.push_back(i.first);
    return out;
  }
  // An order with the sides of the action table.
  TTransferOrder order(int32_t action, int32_t quantity) {
    TTransferOrder o;
    o.action = action;
    o.keyId = key;
    o.quantity = quantity;
    o.cabinetId = cabinet;
    o.issueDate = packDate(2026, 6, 15);
    switch (action) {
      case 1: o.source = {owManu, 0}; o.destination = {owStandardStorage, cabinet}; o.sign = 1; break;
      case 2: o.source = {owStandardStorage, cabinet}; o.destination = {owAPerson, person}; o.sign = -1; break;
      case 3: o.source = {owAPerson, person}; o.destination = {owStandardStorage, cabinet}; o.sign = 1; break;
      case 4: o.source = {owStandardStorage, cabinet}; o.destination = {owDamaged, 0}; o.sign = -1; break;
      case 5: o.source = {owAPerson, person}; o.destination = {owLost, person}; o.sign = -1; break;
      case 6: o.source = {owLost, person}; o.destination = {owStandardStorage, cabinet}; o.sign = 1; break;
      case 7: o.source = {owDamaged, 0}; o.destination = {owStandardStorage, cabinet}; o.sign = 1; break;
      default: break;
    }
    return o;
  }
  // Two more keys in the cabinet, five copies each.
  void addKeys2And3() {
    change([&] {
      key2 = named(4, "Neben");
      key3 = named(4, "Dritter");
      for (int64_t k : {key2, key3}) {
        DB->setValue(k, "cnt", "5");
        DB->setValue(k, "total", "5");
        DB->link(k, cabinet, 4, 8);
        DB->setLinkValue(k, cabinet, "ct", "5");
        DB->setLinkValue(k, cabinet, "tl", "5");
      }
    });
  }
  // A holding booked directly; its GUID.
  std::string hold(int64_t item, OwnerType kind, int64_t holder, int32_t quantity, const std::string &copy = "") {
    std::string guid;
    EXPECT_TRUE(changeHolderQuantity(guid, item, false, TOwnerRef{kind, holder}, quantity, packDate(2026, 5, 2), 0,
                                     "", "", copy, "", "", cabinet, ""));
    return guid;
  }
  // A copy of the item's holder entry with the GUID.
  std::unique_ptr<TOwnerInfo> entryOf(int64_t item, const std::string &guid) {
    auto list = holdings(item);
    return std::unique_ptr<TOwnerInfo>(TOwnerInfo::clone(TOwnersInfoList::findByGuid(list.get(), guid)));
  }
  // Points a take-back order at an existing entry.
  static void from(TTransferOrder &o, const TOwnerInfo *e) {
    o.prevGuid = e->guid;
    o.prevDateText = e->date;
    o.prevDocNo = e->documentNumber;
  }

  int64_t key = 0, cabinet = 0, person = 0, bunch = 0, clerk = 0;
  int64_t key2 = 0, key3 = 0;  // made by addKeys2And3
};

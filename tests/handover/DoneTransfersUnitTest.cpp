#include "handover/DoneTransfersUnit.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "base/EncodingUnit.h"
#include "base/IntegerListUnit.h"
#include "data/TimeBackUnit.h"
#include "handover/ReceiptServices.h"
#include "platform/Files.h"
#include "tests/support/CrashSweep.h"
#include "tests/support/FailureSweep.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

// Recording hooks that also run a check whenever a message box is shown.
class TCallbackHooks : public TRecordingUiHooks {
 public:
  std::function<void()> onMessage;
  void showMessage(TMsgKind kind, const std::string &caption, const std::string &text) override {
    TRecordingUiHooks::showMessage(kind, caption, text);
    if (onMessage) onMessage();
  }
};

class DoneTransfersTest : public HandoverTest {
 protected:
  void SetUp() override {
    HandoverTest::SetUp();
    addKeys2And3();
  }
  std::unique_ptr<TTransferOrder> newOrder(int32_t action, int64_t item, int32_t quantity) {
    auto o = std::make_unique<TTransferOrder>(order(action, quantity));
    o->keyId = item;
    return o;
  }
};

}  // namespace

// The basket case: the keys stay locked against other workstations for the
// whole run, a failing order stops the list, and the store is saved once.
TEST_F(DoneTransfersTest, BasketRunKeepsItsLocksStopsAtTheFailedOrderAndSavesOnce) {
  hold(key2, owAPerson, person, 1);
  TTransferOrderList orders;
  orders.add(newOrder(2, key, 1));
  orders.order(0)->basketRow = 4;
  orders.add(newOrder(3, key2, 2));  // the person holds only one
  orders.add(newOrder(2, key3, 1));
  TMiniDB *other = otherWorkstation();

  TCallbackHooks midRun;
  std::vector<bool> otherCouldEdit;
  midRun.onMessage = [&] {
    for (int64_t id : {key, key2, key3, person}) {
      int32_t token = 0;
      ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
      const bool granted = other->lockRecordForEdit(id, false, token, false);
      otherCouldEdit.push_back(granted);
      if (granted) {
        other->saveAndUnlockRecord(id);
        other->unlockDatabaseFile(token);
      }
    }
  };
  TUiHooks *previous = setUiHooks(&midRun);
  const std::string key3Before = value(key3, "cnt") + " " + value(key3, "own");
  const int32_t saves = DB->changeCount;
  TDoneTransfersList done;
  int32_t failed = -2;
  const bool ok = executeOrderList(&orders, failed, &done);
  setUiHooks(previous);

  EXPECT_FALSE(ok);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(otherCouldEdit, (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(DB->changeCount, saves + 1);
  EXPECT_TRUE(orders.order(0)->done);
  EXPECT_FALSE(orders.order(2)->done);
  ASSERT_EQ(done.count(), 1);
  EXPECT_EQ(done.transfer(0)->itemId, key);
  EXPECT_EQ(done.transfer(0)->basketRow, 4);
  EXPECT_EQ(guidToText(done.transfer(0)->guid), orders.order(0)->newGuid);
  EXPECT_EQ(done.transfer(0)->date, packDate(2026, 6, 15));
  // Carried out and saved: another workstation reads the first order.
  other->reloadDB();
  std::string cnt;
  other->getValue(cnt, key, "cnt");
  EXPECT_EQ(cnt, "9");
  EXPECT_EQ(value(key3, "cnt") + " " + value(key3, "own"), key3Before);
  EXPECT_EQ(journal(4, key).size(), 1u);
  EXPECT_EQ(journal(4, key3).size(), 0u);
  // Afterwards every lock is given back.
  for (int64_t id : {key, key2, key3, person, cabinet}) EXPECT_EQ(DB->itemsLock->heldCount(std::to_string(id)), 0);
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  EXPECT_TRUE(other->lockRecordForEdit(key, false, token, false));
  other->saveAndUnlockRecord(key);
  other->unlockDatabaseFile(token);
}

// Orders whose save does not reach the file wait in memory: the key and the
// person stay locked until the save that writes them, and are free then,
// with the handover in the file.
TEST_F(DoneTransfersTest, OrdersThatDidNotReachTheFileLockTheirRecordsUntilWritten) {
  enum Run { OneOrder, AList, AListLockingPerOrder };
  const struct {
    const char *what;
    Run run;
  } cases[] = {{"one order", OneOrder}, {"a list", AList}, {"a list locking per order", AListLockingPerOrder}};
  int64_t item = key;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TTransferOrderList orders;
    orders.add(newOrder(2, item, 1));
    TFsFaultPlan plan = everySnapshotSaveFails();
    fsSetFaultPlan(&plan);
    if (c.run == OneOrder)
      orders.order(0)->execute();
    else
      runOrderList(&orders, nullptr, nullptr, c.run == AListLockingPerOrder);
    fsSetFaultPlan(nullptr);
    ASSERT_GE(plan.hits, 1);
    ASSERT_TRUE(DB->hasUnsavedChanges());
    EXPECT_FALSE(freeElsewhere(item)) << "free while its handover waits for a save";
    EXPECT_FALSE(freeElsewhere(person)) << "free while its handover waits for a save";
    DB->flushCacheAndSaveDB();
    ASSERT_FALSE(DB->hasUnsavedChanges());
    EXPECT_TRUE(freeElsewhere(item)) << "still locked after the save that wrote the handover";
    EXPECT_TRUE(freeElsewhere(person)) << "still locked after the save that wrote the handover";
    std::string cnt;
    ws2->getValue(cnt, item, "cnt");
    EXPECT_EQ(cnt, value(item, "cnt"));
    item = item == key ? key2 : key3;
  }
}

TEST_F(DoneTransfersTest, WholeListIsRefusedWhenAnotherWorkstationHoldsOneOfItsRecords) {
  TTransferOrderList orders;
  orders.add(newOrder(2, key, 1));
  orders.add(newOrder(2, key2, 1));
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(key2, false, token, false));
  other->unlockDatabaseFile(token);
  TDoneTransfersList done;
  int32_t failed = 0;
  EXPECT_FALSE(executeOrderList(&orders, failed, &done));
  EXPECT_EQ(failed, -1);
  EXPECT_TRUE(hooks.saw("other@otherhost"));
  EXPECT_EQ(value(key, "cnt"), "10");
  EXPECT_EQ(done.count(), 0);
  EXPECT_FALSE(DB->hasWriteLock());
}

TEST_F(DoneTransfersTest, CallersRefuseWithoutTheRightOfTheirAction) {
  const std::string defect = hold(key, owDamaged, 0, 1);
  const std::string held = hold(key2, owAPerson, person, 1);
  // A revoked defect needs the right for defects and orders, not that of
  // losses and finds.
  userAuth->values[rightDefectsAndOrders] = rightNo;
  EXPECT_FALSE(revokeDefect(entryOf(key, defect).get(), ""));
  userAuth->values[rightTakeKeysBack] = rightNo;
  EXPECT_FALSE(returnHolding(entryOf(key2, held).get(), "", 0));
  EXPECT_FALSE(returnItemOfOwner(key2, person, "", 0));
  EXPECT_FALSE(returnAllOfOwner(person, "", 0));
  userAuth->values[rightIssueKeys] = rightNo;
  TTransferOrderList orders;
  orders.add(newOrder(2, key3, 1));
  int32_t failed = -1;
  TDoneTransfersList done;
  EXPECT_FALSE(executeOrderList(&orders, failed, &done));
  EXPECT_EQ(failed, -1);  // refused before any order: no order named
  EXPECT_EQ(hooks.texts().size(), 5u);
  EXPECT_EQ(value(key, "cnt") + value(key2, "cnt") + value(key3, "cnt"), "1055");
  EXPECT_EQ(holdings(key)->count(), 1);
  EXPECT_EQ(holdings(key2)->count(), 1);
  EXPECT_EQ(journal(4, key3).size(), 0u);

  // With the rights the same calls go through.
  userAuth->setAll(rightYes);
  EXPECT_TRUE(revokeDefect(entryOf(key, defect).get(), "repariert"));
  EXPECT_EQ(value(key, "cnt") + " tl" + link(key, cabinet, "tl"), "11 tl11");
  EXPECT_EQ(holdings(key)->count(), 0);
  EXPECT_TRUE(executeOrderList(&orders, failed, &done));
  EXPECT_EQ(failed, -1);
}

TEST_F(DoneTransfersTest, ReturnRoutinesGiveBackWhatTheHolderHolds) {
  hold(key, owAPerson, person, 2);
  hold(key2, owAPerson, person, 1);
  hold(key2, owLost, person, 1);
  hold(key3, owBunch, bunch, 1);
  ASSERT_TRUE(returnAllOfOwner(person, "Austritt", packDate(2026, 6, 1)));
  EXPECT_EQ(value(key, "cnt") + "/" + value(key2, "cnt"), "12/6");
  auto rest = holdings(key2);
  ASSERT_EQ(rest->count(), 1);
  EXPECT_EQ(rest->entry(0)->ownerType, owLost);  // a lost copy is no return
  EXPECT_EQ(holdings(key)->count(), 0);
  auto lines = journal(4, key);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(item(lines[0], "d"), "2026-06-01");
  EXPECT_EQ(item(lines[0], "r"), "Austritt");

  // A holding without its kind goes back as the holder record's kind.
  const std::string guid = hold(key3, owBunch, bunch, 1);
  auto entry = entryOf(key3, guid);
  entry->ownerType = owUnknown;
  ASSERT_TRUE(returnHolding(entry.get(), "", 0));
  EXPECT_EQ(holdings(key3)->count(), 1);
  // Nothing to return: no order.
  entry->quantity = "x";
  EXPECT_FALSE(returnHolding(entry.get(), "", 0));
  EXPECT_FALSE(revokeDefect(nullptr, ""));
  EXPECT_TRUE(returnItemOfOwner(0, person, "", 0));
}

TEST_F(DoneTransfersTest, DoneTransfersFromOrders) {
  TDoneTransfersList list;
  TTransferOrder back = order(3, 2);
  back.prevGuid = "{11111111-2222-3333-4444-555555555555}";
  back.prevDateText = "2026-01-05";
  back.issueDate = packDate(2026, 6, 15);
  TDoneTransfer *t = list.addFromOrder(&back);  // used up: no new GUID
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(isNullGuid(t->guid));
  EXPECT_EQ(t->prevGuid, back.prevGuid);
  EXPECT_EQ(t->date, packDate(2026, 1, 5));
  EXPECT_EQ(t->returnDate, packDate(2026, 6, 15));
  TTransferOrder neither = order(2, 1);
  EXPECT_EQ(list.addFromOrder(&neither), nullptr);
  neither.newGuid = "not a guid";
  EXPECT_EQ(list.addFromOrder(&neither), nullptr);
  EXPECT_EQ(list.addFromOrder(nullptr), nullptr);
  EXPECT_EQ(list.addTransfer(0, newGuid(), ""), nullptr);
  EXPECT_EQ(list.addTransfer(key, TGUID{}, ""), nullptr);
  ASSERT_NE(list.addTransfer(key, TGUID{}, "text"), nullptr);
  EXPECT_EQ(list.count(), 2);

  TIntegerList rows;
  list.transfer(0)->basketRow = 3;
  collectBasketRows(&list, &rows);
  ASSERT_EQ(rows.count(), 2);
  EXPECT_EQ(rows.items()[0], 3);
  TItemList items;
  collectDoneItems(&list, &items);
  EXPECT_EQ(items.count(), 1);
  TDoneTransfersList returns;
  list.transfer(0)->copyId = "5";
  copyForReturnsList(&returns, &list);
  ASSERT_EQ(returns.count(), 2);
  EXPECT_EQ(returns.transfer(0)->copyId, "5");
  EXPECT_EQ(returns.transfer(0)->quantity, 2);
  EXPECT_TRUE(returns.transfer(0)->prevGuid.empty());
  EXPECT_EQ(returns.transfer(0)->date, 0);
}

TEST_F(DoneTransfersTest, HoldingsOfAHolderGetGuidsAndLeaveOtherHoldersOut) {
  change([&] {
    const std::string p = std::to_string(person), b = std::to_string(bunch);
    DB->setValue(key, "own", "E" + p + "=2|2026-01-01;E" + b + "=1|2026-01-01");
    DB->setValue(key2, "own", "E" + p + "=1|2026-02-01||||||||{11111111-2222-3333-4444-555555555555}|2026-02-02|{A}");
    DB->link(key, person, 4, 5);
    DB->link(key2, person, 4, 5);
  });
  std::unique_ptr<TDoneTransfersList> all(doneTransfersOfOwner(person, false));
  ASSERT_EQ(all->count(), 2);
  EXPECT_EQ(all->holderId, person);
  EXPECT_EQ(all->transfer(0)->itemId, key);
  EXPECT_FALSE(isNullGuid(all->transfer(0)->guid));
  EXPECT_EQ(holdings(key)->entry(0)->guid, guidToText(all->transfer(0)->guid));
  std::unique_ptr<TDoneTransfersList> open(doneTransfersOfOwner(person, true));
  ASSERT_EQ(open->count(), 1);
  EXPECT_EQ(doneTransfersOfOwner(0, false), nullptr);

  std::unique_ptr<TOwnerInfo> entry(detachedHoldingOf(all->transfer(1), 0));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->pdfGuid, "{A}");
  EXPECT_EQ(entry->ownerList, nullptr);
}

namespace {
class TFakeReceipts : public TReceiptServices {
 public:
  TObject *printOrder = nullptr;
  TGUID pdf = newGuid();
  bool printOrderReceiptInfo(TObject *sender, std::string &documentNumber, TDateTime &when, TGUID &pdfGuid,
                             int32_t &transferType) override {
    if (sender != printOrder) return false;
    documentNumber = "Q-9";
    when = encodeDateTime(2026, 6, 16, 12, 0, 0, 0);
    pdfGuid = pdf;
    transferType = 2;
    return true;
  }
};
}  // namespace

TEST_F(DoneTransfersTest, ReceiptOfAPrintOrderIsWrittenBackIntoTheHoldings) {
  TTransferOrderList orders;
  orders.add(newOrder(2, key, 1));
  TDoneTransfersList done;
  int32_t failed = 0;
  ASSERT_TRUE(executeOrderList(&orders, failed, &done));
  TTransferOrder gone = order(3, 1);
  gone.prevGuid = "{99999999-2222-3333-4444-555555555555}";
  done.addFromOrder(&gone);

  TFakeReceipts receipts;
  TObject printOrder, stranger;
  receipts.printOrder = &printOrder;
  receiptServices = &receipts;
  int refreshed = 0;
  static int *counter = nullptr;
  counter = &refreshed;
  refreshAfterTransferHook = [] { ++*counter; };
  EXPECT_FALSE(done.doAction(true, &stranger));
  EXPECT_FALSE(done.doAction(false, &printOrder));
  EXPECT_TRUE(done.doAction(true, &printOrder));
  receiptServices = nullptr;
  refreshAfterTransferHook = nullptr;
  EXPECT_FALSE(done.doAction(true, &printOrder));

  EXPECT_EQ(refreshed, 1);
  auto list = holdings();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->entry(0)->documentNumber, "Q-9");
  EXPECT_EQ(list->entry(0)->pdfGuid, guidToText(receipts.pdf));
  EXPECT_EQ(list->entry(0)->pdfDate, "2026-06-16");
  actionJournal().files()->flushAll(true, false);
  TQStringList *lines = actionJournal().files()->getLines("2026");
  int pdfLines = 0;
  for (int32_t i = 0; i < lines->Count(); ++i) {
    if (journalLineValue(lines->Strings(i), "a") != "Pdf") continue;
    ++pdfLines;
    const std::string lig = journalLineValue(lines->Strings(i), "lig");
    EXPECT_TRUE(lig == list->entry(0)->guid || lig == gone.prevGuid) << lig;
    EXPECT_EQ(journalLineValue(lines->Strings(i), "sqnr"), "Q-9");
  }
  EXPECT_EQ(pdfLines, 2);
}

TEST_F(DoneTransfersTest, AReceiptNumberCannotBreakTheHolderEntry) {
  TTransferOrderList orders;
  orders.add(newOrder(2, key, 1));
  orders.order(0)->copyId = "017";
  TDoneTransfersList done;
  int32_t failed = 0;
  ASSERT_TRUE(executeOrderList(&orders, failed, &done));
  done.storeReceiptInfo("R|7;8\n", packDate(2026, 6, 16), newGuid(), 2);
  auto list = holdings();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->entry(0)->documentNumber, "R/7,8");
  EXPECT_EQ(list->entry(0)->copyId, "017");
  EXPECT_EQ(list->entry(0)->pdfDate, "2026-06-16");
}

// A holding that another workstation is editing keeps its values; the
// receipt is still journaled, and a later receipt reaches it.
TEST_F(DoneTransfersTest, AReceiptLeavesAHoldingLockedElsewhereAsItWas) {
  TTransferOrderList orders;
  orders.add(newOrder(2, key, 1));
  orders.order(0)->docNo = "A-1";
  TDoneTransfersList done;
  int32_t failed = 0;
  ASSERT_TRUE(executeOrderList(&orders, failed, &done));
  TMiniDB *other = otherWorkstation();
  int32_t token = 0;
  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  ASSERT_TRUE(other->lockRecordForEdit(key, false, token, false));
  other->unlockDatabaseFile(token);

  done.storeReceiptInfo("Q-9", packDate(2026, 6, 16), newGuid(), 2);
  auto list = holdings();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->entry(0)->documentNumber, "A-1");
  EXPECT_EQ(list->entry(0)->pdfGuid, "");
  actionJournal().files()->flushAll(true, false);
  TQStringList *lines = actionJournal().files()->getLines("2026");
  int pdfLines = 0;
  for (int32_t i = 0; i < lines->Count(); ++i)
    if (journalLineValue(lines->Strings(i), "a") == "Pdf") {
      ++pdfLines;
      EXPECT_EQ(journalLineValue(lines->Strings(i), "lig"), list->entry(0)->guid);
    }
  EXPECT_EQ(pdfLines, 1);
  EXPECT_FALSE(DB->hasWriteLock());

  ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
  other->saveAndUnlockRecord(key);
  other->unlockDatabaseFile(token);
  done.storeReceiptInfo("Q-10", packDate(2026, 6, 17), newGuid(), 2);
  EXPECT_EQ(holdings()->entry(0)->documentNumber, "Q-10");
}

// While another program holds the data folder, an order list shows the
// blocked access and carries nothing out.
TEST_F(DoneTransfersTest, AnOrderListChangesNothingWhileTheDataFolderIsHeldElsewhere) {
  TFsLockFile elsewhere;
  ASSERT_TRUE(elsewhere.open(folder + "Data.wpf", nullptr));
  ASSERT_EQ(elsewhere.tryLock(true, nullptr), fsLocked);
  TTransferOrderList orders;
  orders.add(newOrder(2, key, 1));
  TDoneTransfersList done;
  int32_t failed = 5;
  EXPECT_FALSE(executeOrderList(&orders, failed, &done));
  EXPECT_EQ(failed, -1);
  EXPECT_TRUE(hooks.saw(UnitVT100::phraseText(27)));
  EXPECT_FALSE(orders.order(0)->done);
  EXPECT_EQ(done.count(), 0);
  elsewhere.close();
  DB->reloadDB();
  EXPECT_EQ(value(key, "cnt") + " own=" + own(), "10 own=");
  EXPECT_EQ(DB->itemsLock->heldCount(std::to_string(key)), 0);
}

// The limit of a name text is 100 characters, not bytes.
TEST_F(DoneTransfersTest, OrderTextsAreMeasuredInCharacters) {
  TTransferOrderList orders;
  orders.add(newOrder(2, key, 1));
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xA4";
  orders.order(0)->remark = umlauts;
  orders.order(0)->copyId = std::string(100, '7');
  EXPECT_TRUE(checkOrderTexts(&orders));
  EXPECT_TRUE(hooks.texts().empty());
  orders.order(0)->remark += "x";
  EXPECT_FALSE(checkOrderTexts(&orders));
  orders.order(0)->remark = "";
  orders.order(0)->copyId += "7";
  EXPECT_FALSE(checkOrderTexts(&orders));
  EXPECT_EQ(hooks.texts().size(), 2u);
}

namespace {

// The lines of a file's bytes (ending in CR LF).
std::vector<std::string> linesOf(const std::string &bytes) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = std::min(bytes.find("\r\n", at), bytes.size());
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Every record line a time-travel journal file holds, by record id.
std::map<int64_t, std::set<std::string>> journalledLinesOf(const std::string &journalFile) {
  std::map<int64_t, std::set<std::string>> entries;
  forEachJournalEntry(journalFile,
                      [&](double, int64_t id, const std::string &recordLine) { entries[id].insert(recordLine); });
  return entries;
}

}  // namespace

// A crash at any file step of a change block or of a handover must not
// leave the store's file holding a change whose journal lines never reached
// the disk: time travel would rebuild a past without it, and the action
// journal would lack the handover. Every call that changes what a file
// holds, from the N-th on, fails, which leaves the disk as a crash before
// that call would. (Opens, reads and locks go on: they change no file, and
// failing them only sends the run into its retries and their pauses.) The
// files are read as they lie then, before the plan goes or anything is
// closed: what is closed writes the lines it still holds, which a crash
// would not.
TEST_F(DoneTransfersTest, ACrashAtAnyFileStepLeavesNoSavedChangeWithoutItsJournalLines) {
  const std::string root = folder;
  std::string handoverGuid;
  const struct {
    const char *name;
    bool handover;
    std::function<void()> run;
  } cases[] = {
      {"block", false,
       [&] {
         // Past the journal's 80,000-byte bound, which the time-travel
         // journal does not apply: every entry waits for the save at the
         // block's end.
         const std::string tail(1000, 'v');
         DB->beginUpdate();
         for (int i = 0; i < 20; ++i)
           for (int64_t id : {key, cabinet, person, bunch, clerk}) {
             DB->setValue(id, "r", std::to_string(i) + tail);
             DB->flushCacheAndSaveDB();  // journalled, not saved
           }
         for (int64_t id : {key, cabinet, person, bunch, clerk}) DB->setValue(id, "r", "last");
         DB->endUpdate();
       }},
      {"handover", true,
       [&] {
         TTransferOrderList orders;
         orders.add(newOrder(2, key, 1));
         int32_t failed = -1;
         executeOrderList(&orders, failed, nullptr);
         handoverGuid = orders.order(0)->newGuid;
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int crashesAfterTheSave = 0;
    for (int n = 1;; ++n) {
      ASSERT_LT(n, 500) << "the operation never ran through";
      SCOPED_TRACE(n);
      // Every run on a data folder of its own.
      closeJournal();
      DB = nullptr;
      ws1.reset();
      folder = root + c.name + std::to_string(n) + "/";
      std::filesystem::create_directories(folder);
      openJournalledStore();
      TTimebackLog *log = attachTimebackLog(DB, folder + "TimeTravel/");
      makeRecords();  // the month's copy is made here
      const std::string store = DB->fileName;
      std::string travelFile, actionFile;
      log->fileNameOf(travelFile, monthKeyOf(sysNowUTC()));
      actionJournal().files()->fileNameOf(actionFile, "2026");
      const std::map<int64_t, std::string> before = recordLinesOfStoreBytes(readFileBytes(store));
      handoverGuid.clear();

      TFsFaultPlan plan;
      plan.failAt = n;
      plan.persist = true;
      plan.steps = fsStepWrite | fsStepFsync | fsStepRename | fsStepLink;
      fsSetFaultPlan(&plan);
      c.run();
      // (Reads are not among the plan's steps.)
      const std::string storeBytes = readFileBytes(store);
      const auto journalled = journalledLinesOf(travelFile);
      const std::string actionBytes = readFileBytes(actionFile);
      fsSetFaultPlan(nullptr);

      const std::map<int64_t, std::string> saved = recordLinesOfStoreBytes(storeBytes);
      int changed = 0;
      for (const auto &[id, line] : saved) {
        const auto was = before.find(id);
        if (was != before.end() && was->second == line) continue;
        ++changed;
        const auto entries = journalled.find(id);
        EXPECT_TRUE(entries != journalled.end() && entries->second.contains(line))
            << "record " << id << " saved without its time-travel entry";
      }
      if (c.handover && saved.at(key) != before.at(key)) {
        bool found = false;
        for (const std::string &line : linesOf(actionBytes)) {
          const std::string text = decodeJournalLine(line);
          found = found || (journalLineValue(text, "a") == "Trans2" && journalLineValue(text, "lig") == handoverGuid);
        }
        EXPECT_TRUE(found) << "the handover saved without its line in the action journal";
      }
      if (plan.hits > 0 && changed > 0) ++crashesAfterTheSave;
      if (plan.hits == 0) {
        // The run that met no failure saved what it changed: every record
        // of the block, the key and the person of the handover.
        EXPECT_EQ(changed, c.handover ? 2 : 5);
        break;
      }
    }
    EXPECT_GT(crashesAfterTheSave, 0) << "no crash fell after the store's save";
  }
}

TEST(TransferRights, EachActionHasItsRightARevokedDefectThatOfDefects) {
  const struct {
    int32_t action, right;
  } cases[] = {{1, rightDefectsAndOrders}, {2, rightIssueKeys},        {3, rightTakeKeysBack},
               {4, rightDefectsAndOrders}, {5, rightLossAndFind},      {6, rightLossAndFind},
               {7, rightDefectsAndOrders}, {0, rightOtherHandover},    {9, rightOtherHandover}};
  for (const auto &c : cases) EXPECT_EQ(rightOfTransferAction(c.action), c.right) << c.action;
}

TEST_F(DoneTransfersTest, ChecksOfAnOrderList) {
  // Stock: key2 has 1 left, key3 keeps no stock, key is retired.
  change([&] {
    DB->setValue(key2, "cnt", "1");
    DB->deleteValue(key3, "cnt");
    DB->deleteValue(key3, "total");
  });
  TTransferOrderList orders;
  for (int64_t k : {key2, key2, key3, key3}) orders.add(newOrder(2, k, 1));
  std::unique_ptr<TItemList> shortKeys(keysShortOfStock(&orders));
  ASSERT_NE(shortKeys, nullptr);
  EXPECT_EQ(shortKeys->count(), 1);
  EXPECT_EQ(shortKeys->get(0), key2);
  EXPECT_EQ(sumOrderQuantity(&orders, key2), 2);
  // Stock changed a moment ago and not yet written back counts as well.
  change([&] {
    DB->setValue(key2, "cnt", "2");
    EXPECT_EQ(std::unique_ptr<TItemList>(keysShortOfStock(&orders)), nullptr);
    DB->setValue(key2, "cnt", "1");
  });
  orders.deleteAt(0);
  EXPECT_EQ(keysShortOfStock(&orders), nullptr);
  change([&] { DB->deactivateRecord(key3); });
  std::string text;
  listKeysShortOfStock(&orders, text);
  EXPECT_EQ(text, "\rDritter");

  // Cabinets: key2 lives in a cabinet but its order names none.
  orders.order(0)->cabinetId = 0;
  std::unique_ptr<TItemList> without(keysWithoutCabinet(&orders));
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->get(0), key2);

  // Right 6 for returns, only for the cabinets linked to the user.
  const int64_t other = named(8, "Schrank B");
  change([&] { DB->link(clerk, cabinet, 1, 8); });
  currentUserId = clerk;
  userAuth->values[rightTakeKeysBack] = rightOwnCabinets;
  orders.order(1)->cabinetId = other;
  std::unique_ptr<TItemList> forbidden(forbiddenCabinets(&orders, 3));
  ASSERT_NE(forbidden, nullptr);
  EXPECT_EQ(forbidden->count(), 1);
  EXPECT_EQ(forbidden->get(0), other);
  EXPECT_EQ(forbiddenCabinets(&orders, 2), nullptr);

  // Copy ids already out: six named lines, then "...".
  TTransferOrderList copies;
  for (int i = 0; i < 10; ++i) {
    hold(key, owAPerson, person, 1, "C" + std::to_string(i));
    copies.add(newOrder(2, key, 1));
    copies.order(i)->copyId = "c" + std::to_string(i);
  }
  listCopyIdsAlreadyHeld(&copies, text);
  EXPECT_EQ(text, "\rHaupt   c0\rHaupt   c1\rHaupt   c2\rHaupt   c3\rHaupt   c4\rHaupt   c5\r...");

  // Texts, sources and the action of a list.
  EXPECT_TRUE(checkOrderTexts(&copies));
  copies.order(3)->remark = "a;b";
  EXPECT_FALSE(checkOrderTexts(&copies));
  EXPECT_EQ(hooks.texts().size(), 1u);
  EXPECT_EQ(commonSourceHolder(&copies), cabinet);
  copies.order(9)->source.id = person;
  EXPECT_EQ(commonSourceHolder(&copies), 0);
  copies.order(2)->cabinetId = other;
  setOrdersAction(&copies, 3, THolderRef{owStandardStorage, 0}, packDate(2026, 6, 1));
  EXPECT_EQ(copies.order(2)->destination.id, other);
  EXPECT_EQ(copies.order(0)->destination.id, cabinet);
  EXPECT_EQ(copies.order(0)->issueDate, packDate(2026, 6, 1));
  TItemList keys;
  collectOrderKeys(&copies, &keys);
  EXPECT_EQ(keys.count(), 1);
}

TEST_F(DoneTransfersTest, DoubleLockConflictsOfOrders) {
  int64_t pair = 0;
  change([&] {
    pair = DB->newRecord(67);
    for (int64_t k : {key, key2}) {
      DB->addLinkedId(pair, k, 16);
      DB->addLinkedId(k, pair, 67);
    }
  });
  TTransferOrderList orders;
  orders.add(newOrder(2, key2, 1));
  EXPECT_EQ(findDoubleLockConflictOfOrders(&orders, person), 0);
  hold(key, owAPerson, person, 1);  // the person holds the other key of the pair
  EXPECT_EQ(findDoubleLockConflictOfOrders(&orders, person), pair);
  TTransferOrderList both;
  both.add(newOrder(2, key, 1));
  both.add(newOrder(2, key2, 1));
  EXPECT_EQ(findDoubleLockConflictOfOrders(&both, bunch), pair);
}

namespace {

// A person's lost copy is no holding to take back: only the held copy goes
// back into the cabinet.
TEST_F(DoneTransfersTest, ReturnOfAnItemLeavesTheHoldersLostCopy) {
  hold(key2, owAPerson, person, 1);
  hold(key2, owLost, person, 1);
  ASSERT_TRUE(returnItemOfOwner(key2, person, "", 0));
  auto rest = holdings(key2);
  ASSERT_EQ(rest->count(), 1);
  EXPECT_EQ(rest->entry(0)->ownerType, owLost);
  EXPECT_EQ(value(key2, "cnt"), "6");
  auto lines = journal(4, key2);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(item(lines[0], "src"), "<none>");  // the return names its person
}

// Only copies that leave a cabinet are checked against the stock: a loss
// moves a copy from the person to the lost pile, and the stock stays.
TEST_F(DoneTransfersTest, OnlyOrdersTakingCopiesOutOfACabinetAreStockChecked) {
  change([&] { DB->setValue(key, "cnt", "0"); });
  const struct {
    int32_t action;
    bool checked;
  } cases[] = {{2, true}, {4, true}, {5, false}, {3, false}, {6, false}};
  for (const auto &c : cases) {
    TTransferOrderList orders;
    orders.add(newOrder(c.action, key, 1));
    TOrderListRecheck recheck;
    fillAcceptedStock(&orders, recheck);
    EXPECT_EQ(recheck.acceptedStock.count(key), c.checked ? 1u : 0u) << c.action;
  }
}

// The checks of stock and double locks run again on the store as reloaded
// under the lock: what another workstation did in between counts.
TEST_F(DoneTransfersTest, RunRepeatsStockAndDoubleLockChecksUnderTheLock) {
  change([&] { DB->setValue(key, "cnt", "1"); });
  TTransferOrderList orders;
  orders.add(newOrder(2, key, 1));
  TOrderListRecheck recheck;
  fillAcceptedStock(&orders, recheck);
  ASSERT_EQ(recheck.acceptedStock.at(key), 1);
  TMiniDB *other = otherWorkstation();
  changeUnderFolderLock(*other, [&] { other->setValue(key, "cnt", "0"); });
  TDoneTransfersList done;
  TOrderListRun run = runOrderList(&orders, &done, &recheck);
  EXPECT_EQ(run.outcome, olStockChanged);
  EXPECT_EQ(run.freshStock.at(key), 0);
  EXPECT_EQ(run.failedIndex, -1);
  EXPECT_EQ(holdings(key)->count(), 0);
  EXPECT_EQ(journal(4, key).size(), 0u);
  EXPECT_FALSE(DB->hasWriteLock());
  EXPECT_TRUE(hooks.texts().empty());  // the caller asks again

  // A double lock added meanwhile.
  int64_t pair = 0;
  changeUnderFolderLock(*other, [&] {
    pair = other->newRecord(67);
    for (int64_t k : {key, key2}) {
      other->addLinkedId(pair, k, 16);
      other->addLinkedId(k, pair, 67);
    }
  });
  hold(key2, owAPerson, person, 1);
  recheck.acceptedStock = run.freshStock;  // the user accepted the fresh stock
  recheck.doubleLockHolder = person;
  run = runOrderList(&orders, &done, &recheck);
  EXPECT_EQ(run.outcome, olDoubleLock);
  EXPECT_EQ(run.conflict, pair);
  EXPECT_EQ(value(key, "cnt"), "0");

  recheck.doubleLockHolder = 0;
  run = runOrderList(&orders, &done, &recheck);
  EXPECT_EQ(run.outcome, olDone);
  EXPECT_EQ(value(key, "cnt"), "-1");
}

}  // namespace

#include "handover/BasketUnit.h"

#include <deque>
#include <tuple>

#include "handover/HandoverShellUnit.h"
#include "handover/ReceiptServices.h"
#include "tests/handover/HandoverPageTestSupport.h"

namespace {

class BasketTest : public HandoverPageTest {
 protected:
  void SetUp() override {
    HandoverPageTest::SetUp();
    rememberedReturns.reset();
    change([&] { door = named(3, "Tür 1"); });
  }
  TBasketApplyInput input(int32_t mode, const std::vector<int32_t> &marked) {
    TBasketApplyInput in;
    in.mode = mode;
    in.owner = mode == 1 ? person : mode == 2 ? bunch : 0;
    in.dateText = "15.06.2026";
    in.marked.assign(marked.begin(), marked.end());
    return in;
  }
  // Runs the apply to its end with scripted answers; the questions asked, by phrase.
  std::vector<int32_t> apply(TBasketApply &run, std::deque<int32_t> answers = {}) {
    std::vector<int32_t> asked;
    while (run.run()) {
      asked.push_back(run.pending().question);
      int32_t answer = 0;
      if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
      }
      run.answer(answer);
    }
    return asked;
  }
  int32_t rows() const { return table.count() - 1; }

  TBasketTable table;
  int64_t door = 0;
};

TEST_F(BasketTest, RowsFillThePlaceholderAndKeepTheirTexts) {
  EXPECT_NE(table.emptyPlaceholderRow(), nullptr);
  EXPECT_FALSE(table.hasAnyItems());
  TBasketStatisticsRec m, u;
  table.makeStatistics(nullptr, m, u);
  EXPECT_EQ(m.rows + u.rows + u.keys + u.others, 0);

  TBasketRow *first = table.addRecord(key, "017", 0, false, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(table.count(), 2);  // the placeholder was filled
  EXPECT_EQ(first->cabinetId, cabinet);  // the key's only cabinet
  EXPECT_EQ(first->getCellText(3), "1");
  EXPECT_EQ(first->getCellText(6), "Schrank A");
  table.addRecord(key, "", 0, false, 0);  // the same key again: a row of its own
  TBasketRow *doorRow = table.addRecord(door, "", 0, false, 0);
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(doorRow->getCellText(3), "");
  EXPECT_EQ(table.getRow(0)->getCellText(3), "Menge");

  // A holding: one row however often it is added.
  const std::string guid = hold(key2, owAPerson, person, 2);
  auto entry = entryOf(key2, guid);
  TBasketRow *held = table.addHolding(entry.get());
  EXPECT_EQ(table.addHolding(entry.get()), held);
  EXPECT_EQ(rows(), 4);
  EXPECT_EQ(held->getCellText(4), isoDateTextToLocal("2026-05-02"));

  // Edits in place of "Menge" in a key row.
  for (const auto &[text, accepted] : std::vector<std::pair<std::string, bool>>{
           {"3", true}, {"0", true}, {"-1", false}, {"x", false}, {"", false}, {"2a", false}})
    EXPECT_EQ(table.acceptsCellText(3, 1, text), accepted) << text;
  EXPECT_TRUE(table.acceptsCellText(3, 3, "x"));  // not a key row
  EXPECT_TRUE(table.acceptsCellText(7, 1, "-1"));
}

TEST_F(BasketTest, RowsBecomeOrdersOrNameTheirFault) {
  table.addRecord(key, " 017 ", 0, false, 0);
  const std::string guid = hold(key2, owAPerson, person, 2);
  table.addHolding(entryOf(key2, guid).get());
  table.addRecord(door, "", 0, false, 0);
  struct Case {
    int32_t row;
    std::string quantity, deadline;
    TStandardResult result;
  };
  for (const Case &c : std::vector<Case>{{1, "2", "1.7.2026 10:00", rOk},
                                         {1, "0", "", rNumberIsZeroOrNegative},
                                         {1, "x", "", rNumberIsZeroOrNegative},
                                         {1, "1", "morgen", rDateErr},
                                         {2, "3", "", rNumberTooBig},
                                         {2, "2", "", rOk},
                                         {3, "", "", rNumberIsZeroOrNegative},
                                         {4, "1", "", rParametersErr}}) {
    if (TBasketRow *r = table.basketRow(c.row)) {
      r->setCellText(3, c.quantity);
      r->setCellText(5, c.deadline);
    }
    std::unique_ptr<TTransferOrder> order;
    EXPECT_EQ(table.makeTransferOrder(c.row, order), c.result) << c.row << " " << c.quantity << " " << c.deadline;
    EXPECT_EQ(order != nullptr, c.result == rOk);
  }
  std::unique_ptr<TTransferOrder> order;
  table.basketRow(1)->setCellText(5, "1.7.2026 10:00");
  ASSERT_EQ(table.makeTransferOrder(1, order), rOk);
  EXPECT_EQ(order->deadline, packDate(2026, 7, 1));
  EXPECT_EQ(order->copyId, "017");
  EXPECT_EQ(order->sign, -1);
  ASSERT_EQ(table.makeTransferOrder(2, order), rOk);
  EXPECT_EQ(order->sign, 1);
  EXPECT_EQ(order->prevGuid, guid);
  EXPECT_EQ(order->source.id, person);

  TTransferOrderList orders;
  int32_t failed = 0;
  EXPECT_EQ(table.fillTransferOrderList(&orders, nullptr, failed), rNumberIsZeroOrNegative);
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(orders.count(), 2);  // the rows before it stay
}

// The checks of "Ausführen" in their order: each refusal says its phrase
// and changes nothing.
TEST_F(BasketTest, ChecksRefuseWithTheirPhraseAndChangeNothing) {
  const std::string heldGuid = hold(key3, owAPerson, person, 1);
  struct Case {
    const char *name;
    int32_t mode;
    std::vector<int32_t> rowKinds;  // 0 key, 1 door, 2 bunch, 3 held copy
    std::vector<int32_t> marked;
    bool single, overview;
    int32_t phrase;
  };
  const std::vector<Case> cases = {
      {"door", 1, {0, 1}, {1, 2}, false, false, 234},
      {"bunch on bunch", 2, {2}, {1}, false, false, 238},
      {"held copy issued", 1, {3}, {1}, false, false, 243},
      {"return of a copy in stock", 3, {0}, {1}, false, false, 249},
      {"single receipt for two rows", 1, {0, 0}, {1, 2}, true, false, 272},
  };
  const std::string before = value(key, "cnt") + value(key3, "own");
  for (const Case &c : cases) {
    TBasketTable t;
    for (int32_t kind : c.rowKinds) {
      if (kind == 0) t.addRecord(key, "", 0, false, 0);
      if (kind == 1) t.addRecord(door, "", 0, false, 0);
      if (kind == 2) t.addRecord(bunch, "", 0, false, 0);
      if (kind == 3) t.addHolding(entryOf(key3, heldGuid).get());
    }
    ui.entries.clear();
    TBasketApplyInput in = input(c.mode, c.marked);
    in.printSingle = c.single;
    in.printOverview = c.overview;
    TBasketApply run(&t, in);
    EXPECT_TRUE(apply(run).empty()) << c.name;
    EXPECT_TRUE(said(c.phrase)) << c.name;
    EXPECT_FALSE(run.executed()) << c.name;
    EXPECT_EQ(t.count() - 1, static_cast<int32_t>(c.rowKinds.size())) << c.name;
  }
  EXPECT_EQ(value(key, "cnt") + value(key3, "own"), before);
}

TEST_F(BasketTest, QuestionsWithOwnButtonsMarkAllAndRepeat) {
  table.addRecord(key, "", 0, false, 0);
  table.addRecord(key2, "", 0, false, 0);
  table.addRecord(key3, "", 0, false, 0);
  {
    // One of three marked: 235; "all rows" marks all and checks again.
    TBasketApply run(&table, input(1, {2}));
    EXPECT_EQ(apply(run, {0}), std::vector<int32_t>{235});
    EXPECT_FALSE(run.executed());
  }
  {
    TBasketApply run(&table, input(1, {}));
    EXPECT_EQ(apply(run, {0}), std::vector<int32_t>{231});
  }
  const int32_t saves = DB->changeCount;
  TBasketApply run(&table, input(1, {2}));
  EXPECT_EQ(apply(run, {2}), std::vector<int32_t>{235});
  EXPECT_TRUE(run.markedAll());
  EXPECT_TRUE(run.executed());
  EXPECT_EQ(run.doneCount(), 3);
  EXPECT_EQ(value(key, "cnt") + "/" + value(key2, "cnt") + "/" + value(key3, "cnt"), "9/4/4");
  EXPECT_EQ(DB->changeCount, saves + 1);  // one save
  EXPECT_FALSE(table.hasAnyItems());  // done rows leave, the window hides
  EXPECT_TRUE(run.hideWindow());
  EXPECT_FALSE(said(244));
}

TEST_F(BasketTest, ShortStockIsAskedAndTheAnswerDecides) {
  change([&] { DB->setValue(key2, "cnt", "0"); });
  table.addRecord(key2, "", 0, false, 0);
  {
    TBasketApply run(&table, input(1, {1}));
    EXPECT_EQ(apply(run, {0}), std::vector<int32_t>{226});
    EXPECT_EQ(value(key2, "cnt"), "0");
  }
  TBasketApply run(&table, input(1, {1}));
  EXPECT_EQ(apply(run, {1}), std::vector<int32_t>{226});
  EXPECT_EQ(value(key2, "cnt"), "-1");
}

// One stamped copy in two rows: the second row gives out a copy that the
// first has just given out, which is asked as for a copy already out.
TEST_F(BasketTest, TheSameCopyTwiceInOneRunIsAskedFor) {
  table.addRecord(key, "017", 0, false, 0);
  table.addRecord(key2, "017", 0, false, 0);  // another key's copy of that name
  table.addRecord(key, "A7", 0, false, 0);
  table.addRecord(key, "a7", 0, false, 0);
  {
    TBasketApply run(&table, input(1, {1, 2, 3, 4}));
    ASSERT_TRUE(run.run());
    EXPECT_EQ(run.pending().question, TBasketApply::bqCopyHeld);
    EXPECT_EQ(run.pending().text, getPhraseByIDCR(246) + "\rHaupt   a7");
    run.answer(0);
    EXPECT_FALSE(run.run());
    EXPECT_FALSE(run.executed());
  }
  EXPECT_EQ(value(key, "cnt") + "/" + value(key2, "cnt"), "10/5");
  EXPECT_EQ(holdings()->count(), 0);
  // Going on gives out what the user accepted.
  TBasketApply run(&table, input(1, {1, 2, 3, 4}));
  EXPECT_EQ(apply(run, {1}), std::vector<int32_t>{246});
  EXPECT_EQ(run.doneCount(), 4);
  EXPECT_EQ(value(key, "cnt") + "/" + value(key2, "cnt"), "7/4");
}

// Two baskets on one data folder: the last copy goes to the one that runs
// first; the other is asked again with the fresh stock.
TEST_F(BasketTest, AnotherWorkstationTakesTheLastCopyMeanwhile) {
  change([&] {
    DB->setValue(key, "cnt", "1");
    DB->setLinkValue(key, cabinet, "ct", "1");
  });
  table.addRecord(key, "", 0, false, 0);
  ui.onPump = [&] {
    asOtherWorkstation([&] {
      TTransferOrderList theirs;
      auto o = std::make_unique<TTransferOrder>(order(2, 1));
      theirs.add(std::move(o));
      int32_t failed = 0;
      EXPECT_TRUE(executeOrderList(&theirs, failed, nullptr));
    });
  };
  TBasketApply run(&table, input(1, {1}));
  EXPECT_EQ(apply(run, {0}), std::vector<int32_t>{226});  // asked again, then Cancel
  EXPECT_FALSE(run.executed());
  DB->reloadDB();
  EXPECT_EQ(value(key, "cnt"), "0");
  EXPECT_EQ(holdings()->count(), 1);
  EXPECT_EQ(journal(4, key).size(), 1u);
  EXPECT_EQ(rows(), 1);
  EXPECT_FALSE(DB->hasWriteLock());
}

TEST_F(BasketTest, ADoubleLockAddedMeanwhileRefusesTheRun) {
  table.addRecord(key2, "", 0, false, 0);
  hold(key, owAPerson, person, 1);
  int64_t pair = 0;
  ui.onPump = [&] {
    asOtherWorkstation([&] {
      changeUnderFolderLock(*DB, [&] {
        pair = DB->newRecord(67);
        DB->setValue(pair, "n", "Nie zusammen");
        for (int64_t k : {key, key2}) {
          DB->addLinkedId(pair, k, 16);
          DB->addLinkedId(k, pair, 67);
        }
      });
    });
  };
  TBasketApply run(&table, input(1, {1}));
  EXPECT_TRUE(apply(run).empty());
  EXPECT_FALSE(run.executed());
  EXPECT_NE(pair, 0);
  EXPECT_TRUE(ui.saw("Nie zusammen") || ui.saw("Neben"));
  EXPECT_EQ(value(key2, "cnt"), "5");
  EXPECT_EQ(rows(), 1);
}

// A return whose second holding another workstation took back meanwhile:
// the first row is done, 244 names the second, the rest stay.
TEST_F(BasketTest, AFailedOrderStopsTheRunAndNamesItsRow) {
  std::string guids[3];
  int64_t items[3] = {key, key2, key3};
  for (int i = 0; i < 3; ++i) {
    guids[i] = hold(items[i], owAPerson, person, 1);
    table.addHolding(entryOf(items[i], guids[i]).get());
  }
  ui.onPump = [&] {
    asOtherWorkstation([&] {
      auto e = entryOf(key2, guids[1]);
      EXPECT_TRUE(returnHolding(e.get(), "", 0));
    });
  };
  const int32_t saves = DB->changeCount;
  TBasketApply run(&table, input(3, {1, 2, 3}));
  EXPECT_TRUE(apply(run).empty());
  EXPECT_TRUE(run.executed());
  EXPECT_EQ(run.doneCount(), 1);
  EXPECT_TRUE(ui.saw(getPhraseByID1(244, "2")));
  ASSERT_EQ(rows(), 2);
  EXPECT_EQ(table.basketRow(1)->itemId, key2);
  EXPECT_EQ(table.basketRow(2)->itemId, key3);
  EXPECT_EQ(holdings(key)->count(), 0);
  EXPECT_EQ(holdings(key3)->count(), 1);
  EXPECT_EQ(DB->changeCount, saves + 2);  // the other workstation's change loaded, one save
  // The returned key is remembered, and re-added once.
  TBasketTable again;
  EXPECT_EQ(again.addRememberedReturns(), 1);
  EXPECT_EQ(again.basketRow(1)->itemId, key);
  EXPECT_EQ(again.addRememberedReturns(), 0);
}

// A key deleted at another workstation after it was put into the basket:
// its order books nothing on the deleted record and names its row; the
// keys before it are issued.
TEST_F(BasketTest, AKeyDeletedMeanwhileIsNotBooked) {
  table.addRecord(key, "", 0, false, 0);
  table.addRecord(key2, "", 0, false, 0);
  asOtherWorkstation([&] { changeUnderFolderLock(*DB, [&] { ASSERT_TRUE(DB->deleteRecord(key2)); }); });
  DB->reloadDB();
  std::string deletedLine;
  ASSERT_TRUE(DB->getRecordLine(key2, deletedLine));
  TBasketApply run(&table, input(1, {1, 2}));
  apply(run, {1, 1});  // whatever is asked, the user goes on
  EXPECT_TRUE(run.executed());
  EXPECT_EQ(run.doneCount(), 1);
  EXPECT_TRUE(ui.saw(getPhraseByID1(244, "2")));
  EXPECT_TRUE(ui.saw(translateText("Dieser Datensatz war bereits gelöscht.", lngGerman).text));
  DB->reloadDB();
  std::string line;
  ASSERT_TRUE(DB->getRecordLine(key2, line));
  EXPECT_EQ(line, deletedLine);
  EXPECT_TRUE(journal(4, key2).empty());
  EXPECT_FALSE(DB->isLinked(person, 4, key2));
  EXPECT_EQ(value(key, "cnt"), "9");
  EXPECT_EQ(journal(4, key).size(), 1u);
  ASSERT_EQ(rows(), 1);
  EXPECT_EQ(table.basketRow(1)->itemId, key2);
}

// A key deleted on the keys page while it waits in the basket: it stays a
// deleted record, without stock taken, a holding or a journal line.
TEST_F(BasketTest, AKeyDeletedOnTheKeysPageIsNotBooked) {
  table.addRecord(key, "", 0, false, 0);
  table.addRecord(key2, "", 0, false, 0);
  change([&] { ASSERT_TRUE(DB->deactivateRecord(key2)); });
  TBasketApply run(&table, input(1, {1, 2}));
  apply(run, {1, 1});
  EXPECT_EQ(run.doneCount(), 1);
  EXPECT_TRUE(ui.saw(getPhraseByID1(244, "2")));
  EXPECT_TRUE(ui.saw(translateText("Dieser Datensatz war bereits gelöscht.", lngGerman).text));
  DB->reloadDB();
  EXPECT_EQ(value(key2, "cnt"), "5");
  EXPECT_EQ(value(key2, "own"), "");
  EXPECT_TRUE(journal(4, key2).empty());
  EXPECT_FALSE(DB->isLinked(person, 4, key2));
  EXPECT_EQ(value(key, "cnt"), "9");
}

// The person deleted at another workstation while the basket was being
// issued to it receives nothing: no holding of a deleted holder, no link
// into its deleted record.
TEST_F(BasketTest, APersonDeletedMeanwhileReceivesNothing) {
  table.addRecord(key, "", 0, false, 0);
  std::string deleted;
  asOtherWorkstation([&] {
    changeUnderFolderLock(*DB, [&] { ASSERT_TRUE(DB->deleteRecord(person)); });
    ASSERT_TRUE(DB->getRecordLine(person, deleted));
  });
  TBasketApply run(&table, input(1, {1}));
  apply(run, {1, 1});
  EXPECT_EQ(run.doneCount(), 0);
  EXPECT_TRUE(ui.saw(getPhraseByID1(244, "1")));
  DB->reloadDB();
  std::string line;
  ASSERT_TRUE(DB->getRecordLine(person, line));
  EXPECT_EQ(line, deleted);
  EXPECT_EQ(holdings()->count(), 0);
  EXPECT_EQ(value(key, "cnt"), "10");
  EXPECT_TRUE(journal(4, key).empty());
  EXPECT_EQ(rows(), 1);
}

// Refusals before any order: the message only, nothing changed, no 244.
TEST_F(BasketTest, RefusalsBeforeAnyOrderChangeNothing) {
  const std::string guid = hold(key2, owAPerson, person, 1);
  struct Case {
    const char *name;
    int32_t mode;
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"key locked elsewhere", 1,
       [&] {
         TMiniDB *other = ws2 ? ws2.get() : otherWorkstation();
         int32_t token = 0;
         ASSERT_TRUE(other->lockDatabaseFile(nullptr, token));
         ASSERT_TRUE(other->lockRecordForEdit(key, false, token, false));
         other->unlockDatabaseFile(token);
       }},
      {"no right to issue", 1, [&] { userAuth->values[rightIssueKeys] = rightNo; }},
      {"return without right 6", 3, [&] { userAuth->values[rightTakeKeysBack] = rightNo; }},
  };
  for (const Case &c : cases) {
    userAuth->setAll(rightYes);
    TBasketTable t;
    if (c.mode == 3) t.addHolding(entryOf(key2, guid).get());
    else t.addRecord(key, "", 0, false, 0);
    c.arrange();
    ui.entries.clear();
    TBasketApply run(&t, input(c.mode, {1}));
    EXPECT_TRUE(apply(run).empty()) << c.name;
    EXPECT_EQ(ui.texts().size(), 1u) << c.name;
    EXPECT_FALSE(said(244)) << c.name;
    EXPECT_EQ(t.count() - 1, 1) << c.name;
    EXPECT_EQ(value(key, "cnt") + "/" + value(key2, "cnt"), "10/5") << c.name;
  }
}

TEST_F(BasketTest, WithoutReceiptServicesTheUserIsToldNoReceiptWasMade) {
  TReceiptServices *saved = receiptServices;
  receiptServices = nullptr;
  table.addRecord(key, "", 0, false, 0);
  TBasketApplyInput in = input(1, {1});
  in.printOverview = true;
  TBasketApply run(&table, in);
  EXPECT_TRUE(apply(run).empty());
  receiptServices = saved;
  EXPECT_EQ(value(key, "cnt"), "9");
  EXPECT_TRUE(ui.saw(translateText("Die Übergabe wurde ausgeführt. Ein Beleg wurde nicht erstellt: der Belegdruck "
                                   "ist nicht eingerichtet.",
                                   lngGerman)
                         .text));
}

}  // namespace

// A language switch rewrites the heading and each row's type, and nothing else.
TEST_F(BasketTest, HeadingAndTypesFollowTheLanguage) {
  TBasketRow *row = table.addRecord(key, "017", 0, false, 0);
  ASSERT_NE(row, nullptr);
  const std::string german = row->getCellText(0), entry = row->getCellText(1);
  lng.setLanguage(lngEnglish, lngGerman);
  table.writeHeader();
  EXPECT_EQ(table.getRow(0)->getCellText(3), "Quantity");
  EXPECT_NE(row->getCellText(0), german);
  EXPECT_EQ(row->getCellText(0).find("Schlüssel"), std::string::npos) << row->getCellText(0);
  EXPECT_EQ(row->getCellText(1), entry);
  EXPECT_EQ(row->getCellText(2), "017");
  lng.setLanguage(lngGerman, lngGerman);
  table.writeHeader();
  EXPECT_EQ(row->getCellText(0), german);
}

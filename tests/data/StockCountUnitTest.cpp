#include <memory>
#include <set>
#include <sstream>

#include "base/PgmSetUnit.h"
#include "base/SLUnit.h"
#include "data/HolderUnit.h"
#include "data/MiniDBUnit.h"
#include "data/StockCountUnit.h"
#include "data/UnitVT100.h"
#include "tests/data/HelperRun.h"
#include "tests/support/DataFolderFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- Pinning codes (no store) ----

std::vector<std::string> codes(const std::string &text, bool skip = false, bool *complete = nullptr) {
  TStringList list;
  const bool c = fillPinningTable(text, skip, &list);
  if (complete) *complete = c;
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
  return out;
}

TEST(PinningCodes, ListsEveryCombinationInLayerOrder) {
  using V = std::vector<std::string>;
  struct Case {
    const char *text;
    bool skip;
    V expected;
  } cases[] = {
      {"12;11", false, V{"12", "13", "22", "23"}},
      {"a\tb\t12;11", true, V{"12", "13", "22", "23"}},
      {"a\t12;11", true, V{}},              // fewer than two tabs
      {"19;19", false, V{"19", "18", "29", "28"}},  // sums keep their last digit
      {"12;;1", false, V{"12", "22"}},      // empty layer items are skipped
      {"1x;11", false, V{}},                // chamber 2 has no digit in layer 1
      {"", false, V{}},
      {"123", false, V{"123"}},
      {"12;3", false, V{"12", "42"}},       // the short layer ends chamber 2's loop
  };
  for (const Case &c : cases) EXPECT_EQ(codes(c.text, c.skip), c.expected) << c.text;
}

TEST(PinningCodes, LargeCodeSpacesAreCutAndReported) {
  // 9 layers over 12 chambers would be 9^12 codes.
  std::string text;
  for (int l = 0; l < 9; ++l) text += std::string(12, '1') + ";";
  bool complete = true;
  const auto list = codes(text, false, &complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(static_cast<int32_t>(list.size()), maxPinningCodes);
  EXPECT_EQ(list.front(), std::string(12, '1'));
  // A very long single layer gives one code without deep recursion.
  const auto one = codes(std::string(200000, '7'), false, &complete);
  EXPECT_TRUE(complete);
  ASSERT_EQ(one.size(), 1u);
  // Long layer lines make long codes: the list stops at the character cap
  // long before the code count cap.
  const std::string longLayer(5000, '1');
  const auto wide = codes(longLayer + ";" + longLayer, false, &complete);
  EXPECT_FALSE(complete);
  EXPECT_GT(wide.size(), 1u);
  EXPECT_LE(static_cast<int64_t>(wide.size()) * 5000, maxPinningCodeChars);
  EXPECT_GT(static_cast<int64_t>(wide.size() + 1) * 5000, maxPinningCodeChars);
}

TEST(FormSeqNo, Formats) {
  struct Case {
    int32_t n;
    const char *text;
  } cases[] = {{0, ""}, {-3, ""}, {7, "0007"}, {12345, "12345"}, {1000, "1000"}};
  for (const Case &c : cases) {
    std::string out;
    formatFormSeqNo(out, c.n);
    EXPECT_EQ(out, c.text) << c.n;
  }
}

TEST(TransferKinds, VerbsAndOwnerStates) {
  std::string v;
  transferKindVerb(v, 2);
  EXPECT_EQ(v, "ausgegeben");
  transferKindVerb(v, 6);
  EXPECT_EQ(v, "wiedergefunden");
  transferKindVerb(v, 7);
  EXPECT_EQ(v, "");
  EXPECT_EQ(transferKindOfOwnerState(owAPerson), 2);
  EXPECT_EQ(transferKindOfOwnerState(owBunch), 2);
  EXPECT_EQ(transferKindOfOwnerState(owLost), 5);
  EXPECT_EQ(transferKindOfOwnerState(owDamaged), 4);
  EXPECT_EQ(transferKindOfOwnerState(owAStorage), 0);
}

// ---- On a store: two stores on one folder act as two workstations ----

class StockStoreTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    ws1 = openStore();
    ws2 = openStore();
    DB = ws1.get();
  }
  // A key with 10 pieces in stock and a copy made from it.
  void makeParentAndCopy(int64_t &parent, int64_t &copy) {
    change([&] {
      parent = DB->newRecord(4);
      DB->setValue(parent, "cnt", "10");
      copy = DB->newRecord(4);
      linkCopy(DB, parent, copy);
    });
  }
  std::string val(int64_t id, const std::string &key) {
    std::string v;
    DB->reloadDB();
    DB->getValue(v, id, key);
    return v;
  }
};

TEST_F(StockStoreTest, CountsOfCylindersAndOtherItems) {
  int64_t cyl = 0, cyl2 = 0, bare = 0, key = 0;
  change([&] {
    cyl = DB->newRecord(6);
    DB->setValue(cyl, "total", "10");
    for (int i = 0; i < 3; ++i) {
      const int64_t door = DB->newRecord(3);
      DB->link(cyl, door, 6, 3);
    }
    DB->setValue(cyl, "own", "E9=2|2026-01-01");
    cyl2 = DB->newRecord(6);
    DB->setValue(cyl2, "ccnt", "1");
    for (int i = 0; i < 3; ++i) DB->link(cyl2, DB->newRecord(3), 6, 3);
    bare = DB->newRecord(4);
    key = DB->newRecord(4);
    DB->setValue(key, "cnt", "2");
    DB->setValue(key, "min", "2");
  });
  EXPECT_EQ(countCopiesOut(cyl), 2);
  EXPECT_EQ(cylinderStockCount(cyl, false), 5);
  EXPECT_EQ(cylinderStockCount(cyl2, false), -2);  // "ccnt" read when "total" is empty
  EXPECT_EQ(cylinderStockCount(cyl2, true), 0);
  EXPECT_EQ(totalCount(bare), 1);
  std::string t;
  stockCountText(t, cyl2, 0);
  EXPECT_EQ(t, "-2");
  totalTextForClass(t, cyl2);
  EXPECT_EQ(t, "1");
  EXPECT_FALSE(isBelowMinimumStock(key, false));
  EXPECT_TRUE(isBelowMinimumStock(key, true));
  EXPECT_FALSE(isBelowMinimumStock(bare, true));  // no minimum
  change([&] { setStockCountText(cyl, "99", 0); });
  EXPECT_EQ(val(cyl, "cnt"), "");  // a cylinder's stock is never stored
}

TEST_F(StockStoreTest, MovingStockToACopyAndBack) {
  int64_t parent = 0, copy = 0;
  change([&] {
    parent = DB->newRecord(4);
    DB->setValue(parent, "cnt", "10");
    DB->setValue(parent, "total", "10");
    copy = DB->newRecord(4);
    linkCopy(DB, parent, copy);
  });
  ASSERT_EQ(DB->getParentId(copy), parent);
  EXPECT_TRUE(moveQuantityFromParent(copy, 0));
  EXPECT_FALSE(moveQuantityFromParent(parent, 3));  // no parent
  ASSERT_TRUE(moveQuantityFromParent(copy, 3));
  DB = ws2.get();  // the other workstation sees the saved move
  EXPECT_EQ(val(parent, "cnt"), "7");
  EXPECT_EQ(val(copy, "cnt"), "3");
  EXPECT_EQ(val(copy, "total"), "3");
  EXPECT_EQ(returnCopyQuantityToParent(copy, 5), 10);  // cut to the copy's 3
  EXPECT_EQ(val(parent, "cnt"), "10");
  EXPECT_EQ(val(copy, "cnt"), "0");
  EXPECT_EQ(val(copy, "total"), "0");
  EXPECT_TRUE(hooks.entries.empty());
}

TEST_F(StockStoreTest, StockMovesOfTwoWorkstationsAddUp) {
  int64_t parent = 0, copy = 0;
  makeParentAndCopy(parent, copy);
  ws2->reloadDB();
  DB = ws1.get();
  ASSERT_TRUE(moveQuantityFromParent(copy, 1));
  DB = ws2.get();  // had read the counts before ws1's move
  ASSERT_TRUE(moveQuantityFromParent(copy, 2));
  DB = ws1.get();
  EXPECT_EQ(val(parent, "cnt"), "7");
  EXPECT_EQ(val(copy, "cnt"), "3");
}

TEST_F(StockStoreTest, FormNumbersAreNeverHandedOutTwice) {
  std::set<int32_t> seen;
  EXPECT_EQ(nextFormSeqNo(false), 0);  // no settings record yet, none made for a look
  for (int i = 0; i < 6; ++i) {
    DB = (i % 2 == 0) ? ws1.get() : ws2.get();
    if (i > 0) {
      EXPECT_EQ(nextFormSeqNo(false), i + 1);  // a look does not use it up
    }
    const int32_t n = nextFormSeqNo(true);
    EXPECT_EQ(n, i + 1);
    EXPECT_TRUE(seen.insert(n).second);
  }
  change([&] { DB->setValue(DB->getSettingsRecordId(true), "FormSeqNo", "x"); });
  EXPECT_EQ(nextFormSeqNo(true), 1);
}

// A caller that holds the data-folder lock and a change block around these
// routines gets what they stored: the form number handed out (never 0 for a
// number that is used up) and the moved stock, both saved when the block ends.
TEST_F(StockStoreTest, RoutinesInsideAChangeBlockReportWhatTheyStored) {
  int64_t parent = 0, copy = 0;
  makeParentAndCopy(parent, copy);
  int32_t expectedNumber = 0;
  for (const bool inBlock : {false, true}) {
    DB = ws1.get();
    int32_t number = 0;
    bool moved = false;
    runUnderFolderLock(*DB, inBlock, [&] {
      number = nextFormSeqNo(true);
      moved = moveQuantityFromParent(copy, 1);
    });
    EXPECT_EQ(number, ++expectedNumber) << inBlock;
    EXPECT_TRUE(moved) << inBlock;
    DB = ws2.get();  // the other workstation sees what the block saved
    EXPECT_EQ(val(DB->getSettingsRecordId(false), "FormSeqNo"), std::to_string(expectedNumber)) << inBlock;
    EXPECT_EQ(val(copy, "cnt"), inBlock ? "2" : "1");
  }
  DB = ws1.get();
  EXPECT_EQ(nextFormSeqNo(true), expectedNumber + 1);  // the number of the block stays used up
}

TEST_F(StockStoreTest, WorkstationsDrawingAtTheSameTimeGetDistinctNumbers) {
  ws1->getSettingsRecordId(true);
  ws1->flushCacheAndSaveDB();
  const auto runs = runHelpersTogether({{"formno", folder, "25"}, {"formno", folder, "25"}, {"formno", folder, "25"}});
  std::set<int> seen;
  for (const auto &run : runs) {
    EXPECT_EQ(run.exitCode, 0);
    std::istringstream in(run.output);
    int n = 0;
    while (in >> n) {
      EXPECT_GT(n, 0);
      EXPECT_TRUE(seen.insert(n).second) << "number " << n << " handed out twice";
    }
  }
  ASSERT_EQ(seen.size(), 75u);
  EXPECT_EQ(*seen.rbegin(), 75);
}

TEST_F(StockStoreTest, CabinetCountsAndHooks) {
  int64_t key = 0, key2 = 0, cab = 0, cab2 = 0, door = 0;
  change([&] {
    key = DB->newRecord(4);
    key2 = DB->newRecord(4);
    cab = DB->newRecord(8);
    cab2 = DB->newRecord(8);
    door = DB->newRecord(3);
    DB->link(key, cab, 4, 8);
    DB->link(key, cab2, 4, 8);
    DB->link(key2, cab, 4, 8);
    DB->setLinkValue(key, cab, "ct", "2");
    DB->setLinkValue(key, cab, "tl", "3");
    DB->setLinkValue(key, cab2, "ct", "1");
    DB->setLinkValue(key, cab, "po", "A5");
    DB->setValue(key2, "cabpos", "A5");
  });
  change([&] {
    addToCabinetCurrentCount(key, cab, 4);
    addToCabinetTotal(key, cab2, 4);   // no "tl" there: left absent
    addToCabinetCurrentCount(key, door, 4);  // not a cabinet
  });
  std::string v;
  DB->getLinkValue(v, key, cab, "ct");
  EXPECT_EQ(v, "6");
  DB->getLinkValue(v, key, cab2, "tl");
  EXPECT_EQ(v, "");
  int32_t cur = 0, tot = 0;
  EXPECT_EQ(sumKeyCabinetCounts(key, "7", "3", cur, tot), 0);
  EXPECT_EQ(cur, 7);
  EXPECT_EQ(tot, 3);
  EXPECT_EQ(sumKeyCabinetCounts(key, "8", "9", cur, tot), 1);  // "tl" missing in cab2: not compared
  EXPECT_EQ(sumKeyCabinetCounts(key, "", "", cur, tot), 0);
  EXPECT_EQ(cur, 0);
  hookNumbersInCabinet(v, key2, cab);  // older single hook text
  EXPECT_EQ(v, "A5");
  EXPECT_EQ(findKeyOnHook(cab, "A5", 0), key);
  EXPECT_EQ(findKeyOnHook(cab, "A5", key), key2);
  EXPECT_EQ(findKeyOnHook(cab, "a5", 0), 0);
}

TEST_F(StockStoreTest, StartUpFillsTheReceiptHookAndVerb) {
  int64_t key = 0, cab = 0;
  change([&] {
    key = DB->newRecord(4);
    cab = DB->newRecord(8);
    DB->link(key, cab, 4, 8);
    DB->setLinkValue(key, cab, "po", "12/13");
  });
  const auto savedHooks = hookNumbersFunction;
  const auto savedVerb = transferVerbFunction;
  hookNumbersFunction = nullptr;
  transferVerbFunction = nullptr;
  startUpStockCountUnit();
  TOwnerInfo entry;
  entry.itemId = key;
  entry.cabinetId = cab;
  entry.ownerType = owLost;  // no kind of its own: the holder's state gives "verloren"
  TStringList values;
  TIdsOfClasses ids{};
  TOwnerInfo::fillReceiptValues(&entry, false, &values, ids);
  EXPECT_EQ(values.Values("handover.hook"), "12/13");
  EXPECT_EQ(values.Values("item.hook"), "12/13");
  EXPECT_EQ(values.Values("handover.actionverb"), "verloren");
  hookNumbersFunction = savedHooks;
  transferVerbFunction = savedVerb;
}

TEST_F(StockStoreTest, EngravingsMatchWithoutCase) {
  int64_t key = 0;
  change([&] { key = DB->newRecord(4); });
  change([&] {
    updateKeyEngraving(key, "A-17", "d1", false);
    updateKeyEngraving(key, "B-2", "", false);
    updateKeyEngraving(key, "", "x", false);
    updateKeyEngraving(0, "C", "x", false);
  });
  EXPECT_EQ(val(key, "embs"), "A-17\x0b" "d1\tB-2\x0b\t");
  change([&] { updateKeyEngraving(key, "b-2", "new", false); });
  EXPECT_EQ(val(key, "embs"), "A-17\x0b" "d1\tb-2\x0bnew\t");
  change([&] { updateKeyEngraving(key, "a-17", "", true); });
  EXPECT_EQ(val(key, "embs"), "b-2\x0bnew\t");
  TStringList list;
  list.Add("old");
  listKeyEngravings(key, &list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0), "b-2");
  // Entry separators inside a text cannot make a second entry.
  change([&] { updateKeyEngraving(key, "C\t1", "x\x0by", false); });
  EXPECT_EQ(val(key, "embs"), "b-2\x0bnew\tC 1\x0bx y\t");
}

TEST_F(StockStoreTest, ProtocolFieldsAndFirstBuilding) {
  std::string f;
  getHandoverProtocolFields(f);
  EXPECT_EQ(f, "1000001;1000002;1000003;1000004;1000005;1000006");
  ensureMainBuildingAndCabinet(true);
  ensureMainBuildingAndCabinet(true);
  DB = ws2.get();
  DB->reloadDB();
  EXPECT_EQ(DB->countActiveOfClass(2), 1);
  EXPECT_EQ(DB->countActiveOfClass(8), 1);
  std::string name;
  DB->getName(name, DB->firstActiveIdOfClass(2));
  EXPECT_EQ(name, "Hauptgebäude");
  ensureMainBuildingAndCabinet(true);  // the other workstation sees them: none added
  DB->reloadDB();
  EXPECT_EQ(DB->countActiveOfClass(2), 1);
}

}  // namespace

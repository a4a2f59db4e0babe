// A user who may not see one building (or one locking system) meets none of
// its records on any way into them: the search, the relations, the journal,
// the keys-and-holders list and its export, the deadlines list and the
// database copy; and a handover of such a key is refused when it is run.

#include <algorithm>
#include <functional>
#include <set>

#include "base/TableUnit.h"
#include "data/DsRepresentativesUnit.h"
#include "data/HolderUnit.h"
#include "data/LinkClosureUnit.h"
#include "exchange/DBExportUnit.h"
#include "handover/DoneTransfersUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/KeysAndHoldersFrameUnit.h"
#include "handover/KeysAndHoldersTable.h"
#include "handover/TransferUnit.h"
#include "tests/tools/ToolsTestSupport.h"
#include "tools/RelationsUnit.h"
#include "tools/SeekUnit.h"

namespace {

// Builds two matching sets of records, A and B, each a house with a door, a key and a person, so
// that a test can restrict the B side and use the A side as the control. SetUp writes the records,
// hands one key to each person and puts both keys into the journal. Each test then fills the
// restriction sets of userAuth and looks at what is still reached or still carried out. TearDown
// empties these sets again, since they outlive a single test.
class ViewRestrictionTest : public ToolsDataTest {
 protected:
  void SetUp() override {
    ToolsDataTest::SetUp();
    loadShippedFields();
    startUpDsRepresentativesUnit();
    // The key has no link to a house of its own: it hangs on the door and the door on the house
    // (keyB, doorB, houseB), so hiding houseB must reach the key over two links. The persons are
    // linked to their house directly.
    change([&](TMiniDB &db) {
      houseA = named(2, "Haus A");
      houseB = named(2, "Haus B");
      doorA = named(3, "Tür A1");
      doorB = named(3, "Tür B1");
      db.link(doorA, houseA, 3, 2);
      db.link(doorB, houseB, 3, 2);
      keyA = named(4, "Schlüssel A");
      keyB = named(4, "Schlüssel B");
      for (int64_t k : {keyA, keyB}) {
        db.setValue(k, "cnt", "3");
        db.setValue(k, "total", "3");
        // The search for "Haus" can find a key through this field only, as the key's name lacks
        // the word.
        db.setValue(k, "r", "Haus Tresor");
      }
      db.link(keyA, doorA, 4, 3);
      db.link(keyB, doorB, 4, 3);
      anna = named(5, "Anna Haus");
      bert = named(5, "Bert Haus");
      db.link(anna, houseA, 5, 2);
      db.link(bert, houseB, 5, 2);
    });
    std::string guid;
    // Both dates lie before the fixture's clock of 15 June 2026. The key's "cnt" is still 3
    // afterwards, which the refusal test relies on.
    ASSERT_TRUE(changeHolderQuantity(guid, keyA, false, TOwnerRef{owAPerson, anna}, 1, packDate(2026, 5, 2),
                                     packDate(2026, 5, 20), "", "", "", "", "", 0, ""));
    ASSERT_TRUE(changeHolderQuantity(guid, keyB, false, TOwnerRef{owAPerson, bert}, 1, packDate(2026, 5, 2),
                                     packDate(2026, 5, 20), "", "", "", "", "", 0, ""));
    for (int64_t id : {keyA, keyB}) journalLogNew(4, id, id == keyA ? "Schlüssel A" : "Schlüssel B", "3");
    // Written out here so that the new lines are in the journal's files before a test reads them.
    actionJournal().files()->flushAll(true, false);
  }
  void TearDown() override {
    // The base class puts back only userAuth->values, so a restriction left here would carry over
    // into the next test.
    userAuth->restrictedBuildings->clear();
    userAuth->restrictedKeysystems->clear();
    finishDsRepresentativesUnit();
    resetFieldDefinitions();
    ToolsDataTest::TearDown();
  }
  std::string nameOf(int64_t id) {
    std::string n;
    DB->getName(n, id);
    return n;
  }
  int64_t houseA = 0, houseB = 0, doorA = 0, doorB = 0, keyA = 0, keyB = 0, anna = 0, bert = 0;
};

}  // namespace

TEST_F(ViewRestrictionTest, HiddenBuildingIsOnNoWayIn) {
  const auto names = [this](const std::vector<int64_t> &ids) {
    std::set<std::string> out;
    // An id of 0 means that the place in a relation or list entry is empty; it has no name to look
    // up.
    for (int64_t id : ids)
      if (id != 0) out.insert(nameOf(id));
    return out;
  };
  // Each entry gathers its names afresh when called, so the loop below can run the same way once
  // without and once with the restriction.
  const std::vector<std::pair<const char *, std::function<std::set<std::string>()>>> ways = {
      {"search",
       [&] {
         std::vector<TSeekRow> rows;
         EXPECT_EQ(runSeek("Haus", false, false, rows), 1);
         std::vector<int64_t> ids;
         for (const TSeekRow &r : rows) ids.push_back(r.result.recordId);
         return names(ids);
       }},
      {"relations",
       [&] {
         TRelationsList r;
         r.collect();
         std::vector<int64_t> ids;
         for (const TRelation &rel : r.relations) ids.insert(ids.end(), {rel.key, rel.door, rel.person});
         return names(ids);
       }},
      {"journal",
       [&] {
         THistoryFill fill;
         EXPECT_TRUE(fill.fill(0, 0, "", THistoryFilter{}));
         std::set<std::string> out;
         // The names are taken as the row shows them, not looked up by id, so a hidden name left
         // in the text would be noticed.
         for (const THistoryRow &row : fill.rows) {
           if (!row.cells[2].empty()) out.insert(std::string(row.cells[2]));
           if (!row.cells[4].empty()) out.insert(std::string(row.cells[4]));
         }
         return out;
       }},
      {"keys and holders list and export",
       [&] {
         auto table = makeKeysAndHoldersTable(TKeysAndHoldersOptions{});
         std::set<std::string> out;
         // Only the key column is read, so this way meets the checks below through the keys' names
         // and not the holders'.
         for (int32_t i = 1; i < table->count(); ++i) out.insert(table->row(i)->getCell(khKey)->getText());
         return out;
       }},
      {"deadlines list",
       [&] {
         TLimitsList list;
         list.fill(TLimitsPeriod{}, "");
         std::vector<int64_t> ids;
         for (int32_t i = 0; i < list.count(); ++i) ids.insert(ids.end(), {list.entry(i)->itemId, list.entry(i)->holderId});
         return names(ids);
       }},
  };
  for (const auto &[way, reached] : ways) {
    // The pass before left houseB restricted.
    userAuth->restrictedBuildings->clear();
    const std::set<std::string> all = reached();
    // Proves that the way reaches side B at all; otherwise the check for hidden names would pass
    // on an empty list. Either name will do, since not every way yields both keys and persons.
    EXPECT_TRUE(all.count("Schlüssel B") || all.count("Bert Haus")) << way << ": house B is reached without restriction";
    userAuth->restrictedBuildings->add(houseB);
    const std::set<std::string> seen = reached();
    for (const char *hidden : {"Haus B", "Tür B1", "Schlüssel B", "Bert Haus"})
      EXPECT_EQ(seen.count(hidden), 0u) << way << " reaches " << hidden;
    // A way that returned nothing under the restriction would also hide house B, so side A must
    // still be there.
    EXPECT_TRUE(seen.count("Schlüssel A") || seen.count("Anna Haus")) << way << ": house A is lost";
  }
}

TEST_F(ViewRestrictionTest, HiddenLockingSystemIsRestrictedAsWell) {
  change([&](TMiniDB &db) {
    // Only the keys get a code. doorB has none and is hidden through its linked keyB with 7, while
    // keyA with 8 stays visible.
    db.setValue(keyB, "ks", "7");
    db.setValue(keyA, "ks", "8");
  });
  userAuth->restrictedKeysystems->add(7);
  EXPECT_FALSE(recordVisibleToUser(keyB));
  EXPECT_TRUE(recordVisibleToUser(keyA));
  EXPECT_FALSE(recordVisibleToUser(doorB)) << "a door without a code of its own takes its key's";
  std::vector<TSeekRow> rows;
  // Both keys' names contain the word, so without the restriction there would be two hits.
  runSeek("Schlüssel", false, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].result.recordId, keyA);
}

TEST_F(ViewRestrictionTest, CommandsOnHiddenRecordsAreRefusedWhenRun) {
  userAuth->restrictedBuildings->add(houseB);
  // Emptied so that the comparison below sees exactly the one message of the refusal.
  hooks.entries.clear();
  // An issue of the hidden key: nothing is booked.
  TTransferOrderList orders;
  auto order = std::make_unique<TTransferOrder>();
  order->action = 2;
  order->keyId = keyB;
  order->quantity = 1;
  order->source = {owStandardStorage, 0};
  // Anna belongs to the visible house A, so the refusal can come only from the hidden key.
  order->destination = {owAPerson, anna};
  order->sign = -1;
  order->issueDate = packDate(2026, 6, 15);
  orders.add(std::move(order));
  TDoneTransfersList done;
  const TOrderListRun run = runOrderList(&orders, &done);
  EXPECT_EQ(run.outcome, olRefused);
  EXPECT_EQ(value(keyB, "cnt"), "3");
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{UnitVT100::phraseText(145)});

  // The database copy holds every record: refused.
  hooks.entries.clear();
  TDBExportChoice choice = defaultDBExportChoice(nullptr);
  EXPECT_FALSE(runDatabaseExport(choice, folder + "copy.qda", nullptr));
  EXPECT_EQ(hooks.texts(), std::vector<std::string>{UnitVT100::phraseText(145)});
  // The refusal must come before the target file is created, not leave an empty or partial one.
  EXPECT_FALSE(std::filesystem::exists(folder + "copy.qda"));

  // What the user saved himself since login stays his to see.
  TItemList kept;
  kept.add(keyB);
  TItemList *savedShared = sharedItemList;
  // The global points to a local list here and must be put back before the test ends. The check in
  // between is an EXPECT, which goes on after a failure, so the restoring line is still reached.
  sharedItemList = &kept;
  EXPECT_TRUE(recordVisibleToUser(keyB));
  sharedItemList = savedShared;
  // With the list gone the same key is hidden again, so it was the list and not a lifted
  // restriction that showed it.
  EXPECT_FALSE(recordVisibleToUser(keyB));
}

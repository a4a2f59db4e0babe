#include "handover/ItemTableOfAPersonUnit.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/DocumentsFolderUnit.h"
#include "tests/handover/HandoverTestSupport.h"

namespace {

class ItemTableTest : public HandoverTest {
 protected:
  void TearDown() override {
    documentsPathSetting.clear();
    userAuth->restrictedKeysystems.reset();
    HandoverTest::TearDown();
  }
  std::string holdDoc(int64_t item, OwnerType kind, int32_t quantity, const std::string &copy,
                      const std::string &doc, int64_t inCabinet) {
    std::string guid;
    EXPECT_TRUE(changeHolderQuantity(guid, item, false, TOwnerRef{kind, person}, quantity, packDate(2026, 5, 2), 0,
                                     "", doc, copy, "", "", inCabinet, ""));
    return guid;
  }
  // The first cell of every row, and whether the row owns a holding.
  std::vector<std::string> firstCells(const TItemTableOfAPerson &t) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < t.count(); ++r)
      out.push_back(t.row(r)->getCellText(0) + (t.row(r)->linkedObject ? "*" : ""));
    return out;
  }
};

// The listing rules, case by case on one small store: a person holding the
// key twice (two engravings), a bunch with three keys, a lost copy, a key of
// a hidden locking system and a key lying only in a second cabinet.
TEST_F(ItemTableTest, ListsHoldingsByTheRulesOfThePage) {
  addKeys2And3();
  int64_t cabinetB = 0, hiddenKey = 0, onlyB = 0;
  change([&] {
    cabinetB = named(8, "Schrank B");
    hiddenKey = named(4, "Verborgen");
    DB->setValue(hiddenKey, "ks", "77");
    onlyB = named(4, "NurB");
    DB->link(onlyB, cabinetB, 4, 8);
    for (int64_t k : {key, key2, key3}) DB->link(k, bunch, 4, 14);
    holdDoc(key, owAPerson, 1, "A1", "", cabinet);
    holdDoc(key, owAPerson, 1, "A2", "", cabinet);
    holdDoc(key2, owLost, 1, "", "", cabinet);
    DB->link(key2, person, 4, 5);  // as an issue followed by a loss leaves it
    holdDoc(hiddenKey, owAPerson, 1, "", "", cabinet);
    holdDoc(onlyB, owAPerson, 1, "", "", 0);
    holdDoc(bunch, owAPerson, 1, "", "", cabinet);
  });
  userAuth->restrictedKeysystems = std::make_unique<TItemList>();
  userAuth->restrictedKeysystems->add(77);
  int64_t user = 0;
  change([&] {
    user = named(1, "Eingeschränkt");
    DB->setValue(user, "saco", "1");
    DB->link(user, cabinet, 1, 8);
  });

  struct Case {
    const char *what;
    std::string fields;
    bool header, bunchContents, lost, restrict;
    std::vector<std::string> rows;
  } cases[] = {
      {"plain", "1000001", true, false, false, false, {holdingFieldTitle(1), "Haupt*", "Haupt*", "NurB*", "Bund*"}},
      {"lost listed on request", "1000001", false, false, true, false, {"Haupt*", "Haupt*", "Neben*", "NurB*", "Bund*"}},
      {"bunch contents", "1000001", false, true, false, false,
       {"Haupt*", "Haupt*", "NurB*", "Bund*", " > ", " > ", " > "}},
      {"cabinet restriction", "1000001", false, false, false, true, {"Haupt*", "Haupt*", "Bund*"}},
      {"engraving column", "1000002", false, false, false, false, {"A1*", "A2*", "*", "*"}},
      {"code without bit 30", "2;1", true, false, false, false, {"", "*", "*", "*", "*"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    currentUserId = c.restrict ? user : 0;
    TItemTableOfAPerson table;
    table.fill(person, c.fields, c.header, c.bunchContents, c.lost, false);
    EXPECT_EQ(firstCells(table), c.rows);
    EXPECT_EQ(table.fixedRowCount, c.header ? 1 : 0);
  }
  currentUserId = 0;
  // Sub-rows: " > " first, the key next, the bunch's holding values repeated.
  TItemTableOfAPerson table;
  table.fill(person, "1000001;1000004", false, true, false, false);
  ASSERT_EQ(table.count(), 7);
  EXPECT_EQ(table.row(4)->getCellText(1), "Haupt");
  EXPECT_EQ(table.row(4)->getCellText(2), "1");
  // loadHoldings lists every entry: lost, hidden system and other cabinet too.
  table.loadHoldings(person);
  EXPECT_EQ(table.count(), 6);
  // No person: only the header, when asked.
  table.fill(0, "1000001", true, false, false, false);
  EXPECT_EQ(table.count(), 1);
  table.fill(0, "1000001", false, false, false, false);
  EXPECT_EQ(table.count(), 0);
}

TEST_F(ItemTableTest, HoldingDocumentsAreFoundAndOnlyRegularFilesInsideGo) {
  namespace fs = std::filesystem;
  const std::string docs = folder + "Docs/";
  documentsPathSetting = docs;
  fs::create_directories(docs + "2026");
  EXPECT_EQ(collectHoldingDocuments(person), nullptr);

  addKeys2And3();
  change([&] {
    holdDoc(key, owAPerson, 1, "", "Q-100", cabinet);
    holdDoc(key2, owAPerson, 1, "", "Q-200", cabinet);
    holdDoc(key3, owAPerson, 1, "", "", cabinet);
  });
  const std::string receipt = docs + "2026/2026-05-02 10.00 Q-100.pdf";
  std::ofstream(receipt) << "receipt";
  // Someone planted a link among the receipts, pointing out of the folder.
  const std::string outside = folder + "precious.txt";
  std::ofstream(outside) << "keep me";
  const std::string planted = docs + "2026/2026-05-02 10.00 Q-200.pdf";
  ASSERT_EQ(symlink(outside.c_str(), planted.c_str()), 0);

  auto found = collectHoldingDocuments(person);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->count(), 1);
  EXPECT_EQ(found->row(0)->getCellText(0), receipt);

  EXPECT_TRUE(deleteHoldingDocuments(person));
  EXPECT_FALSE(fs::exists(receipt));
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_TRUE(fs::exists(outside));
  // Nothing left: a second run is a no-op that succeeds.
  EXPECT_EQ(collectHoldingDocuments(person), nullptr);
  EXPECT_TRUE(deleteHoldingDocuments(person));
}

}  // namespace

// The cabinet rows of a key: checks before anything is written, the stored
// link values, the older hook field and a cabinet held by another workstation.

#include "pages/CabInFrameUnit.h"

#include "tests/pages/KeysPageTestSupport.h"

namespace {

// These tests drive a TCabInCore without a window: they load or fill its rows, pass them through
// save() and read the outcome back from the store with link(), value() and isLinked(). The base
// fixture supplies a key already linked to one cabinet, and SetUp adds a second cabinet that
// starts unlinked. save() holds the folder lock and the key's edit lock around checkAndSave, so a
// cabinet locked elsewhere is refused inside checkAndSave.
class CabInTest : public KeysPageTest {
 protected:
  int64_t cabinet2 = 0;
  void SetUp() override {
    KeysPageTest::SetUp();
    change([&] { cabinet2 = named(8, "Schrank B"); });
  }
  // Saves the rows for the key under the data-folder lock, as the page does.
  bool save(TCabInCore &rows, std::string &message) {
    // Stays false if the key cannot be locked: the ASSERT below leaves only the lambda, so the
    // caller then gets false and an unchanged message.
    bool ok = false;
    runUnderFolderLock(*DB, true, [&] {
      ASSERT_TRUE(DB->lockRecordForEdit(key, false, 0, false));
      ok = rows.checkAndSave(message, false, 4);
      DB->saveAndUnlockRecord(key);
    });
    return ok;
  }
};

TEST_F(CabInTest, RowsAreCheckedBeforeAnythingIsWritten) {
  struct Case {
    const char *name;
    std::vector<TCabInRow> rows;
    int32_t phrase;  // 0: accepted
  };
  // Row fields are cabinet id, hooks, count and total. Hooks "12" without a cabinet are refused,
  // yet a lone blank counts as empty; signed whole numbers such as "-2" and "+4" pass.
  const std::vector<Case> cases = {
      {"contents without a cabinet", {{0, "12", "", ""}}, 2},
      {"count followed by letters", {{cabinet, "", "3x", ""}}, 3},
      {"total that is no number", {{cabinet, "", "", "zwei"}}, 3},
      {"same cabinet twice", {{cabinet, "", "1", ""}, {cabinet, "", "2", ""}}, 7},
      {"negative whole count", {{cabinet, "", "-2", "+4"}}, 0},
      {"empty row between filled ones", {{cabinet, "1", "", ""}, {0, " ", "", ""}, {cabinet2, "2", "", ""}}, 0},
  };
  // One snapshot serves all the cases because accepted rows are never saved in the loop.
  const std::string before = value(key, "l8") + "|" + link(key, cabinet, "ct");
  for (const Case &c : cases) {
    TCabInCore rows;
    rows.keyId = key;
    rows.rows = c.rows;
    std::string message;
    EXPECT_EQ(rows.checkAndSave(message, true, 4), c.phrase == 0) << c.name;
    EXPECT_EQ(message, c.phrase ? cabInPhrase(c.phrase) : "") << c.name;
    if (c.phrase == 0) continue;
    EXPECT_FALSE(save(rows, message)) << c.name;
    EXPECT_EQ(value(key, "l8") + "|" + link(key, cabinet, "ct"), before) << c.name;
  }
}

TEST_F(CabInTest, SavingWritesLinkValuesUnlinksDashRowsAndMovesOldHooks) {
  change([&] { DB->setValue(key, "cabpos", "7a"); });
  TCabInCore rows;
  rows.showKeyCabinets(key);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0], (TCabInRow{cabinet, "7a", "10", "10"})) << "hooks of the only cabinet from cabpos";

  rows.startEditRows();
  ASSERT_EQ(rows.rows.size(), 2u) << "an empty row to choose another cabinet";
  rows.rows[1] = {cabinet2, " 12 ", "0", "2"};
  std::string message;
  ASSERT_TRUE(save(rows, message)) << message;
  EXPECT_EQ(link(key, cabinet2, "po"), "12");
  EXPECT_EQ(link(key, cabinet2, "tl"), "2");
  EXPECT_EQ(link(key, cabinet, "po"), "7a") << "cabpos now lives in po";
  // The value is moved, not copied, although the first row itself was not edited.
  EXPECT_EQ(value(key, "cabpos"), "");
  EXPECT_TRUE(DB->isLinked(cabinet2, 4, key)) << "both sides linked";

  rows.rows[0].cabinetId = 0;  // "-"
  // The texts must be emptied too, since contents without a cabinet are refused.
  rows.rows[0].hooks = rows.rows[0].count = rows.rows[0].total = "";
  ASSERT_TRUE(save(rows, message)) << message;
  EXPECT_FALSE(DB->isLinked(key, 8, cabinet));
  EXPECT_FALSE(DB->isLinked(cabinet, 4, key));
  EXPECT_EQ(DB->getOnlyLinkedId(key, 8), cabinet2);
}

TEST_F(CabInTest, EmptyKeyShowsOneRowAndEditingAddsNoSecondEmptyRow) {
  int64_t bare = 0;
  change([&] { bare = named(4, "Ohne Schrank"); });
  TCabInCore rows;
  int notified = 0;
  rows.onRowsChanged = [&] { ++notified; };
  rows.showKeyCabinets(bare);
  rows.startEditRows();
  // The row shown for a key without cabinets is already the empty one, so editing appends nothing.
  EXPECT_EQ(rows.rows.size(), 1u);
  rows.preselectCabinet(cabinet2);
  EXPECT_EQ(rows.rows[0].cabinetId, cabinet2);
  rows.preselectCabinet(cabinet);
  EXPECT_EQ(rows.rows[0].cabinetId, cabinet2) << "a chosen cabinet is not replaced";
  rows.addRow();
  EXPECT_EQ(rows.rows.size(), 2u);
  // Counts callbacks over the whole sequence above, so an extra one from any step fails here.
  EXPECT_EQ(notified, 1);
  rows.currentRow = 1;
  EXPECT_EQ(rows.getMainCabinet(), 0) << "the current row has no cabinet and the key none stored";
  rows.currentRow = 0;
  EXPECT_EQ(rows.getMainCabinet(), cabinet2);
}

TEST_F(CabInTest, CabinetHeldElsewhereFailsTheSaveAndWritesNothing) {
  TCabInCore rows;
  rows.showKeyCabinets(key);
  rows.startEditRows();
  // Index 1 exists only because startEditRows appended an empty row after the stored cabinet.
  rows.rows[1] = {cabinet2, "5", "1", "1"};
  lockElsewhere(cabinet2);
  std::string message;
  EXPECT_FALSE(save(rows, message));
  EXPECT_TRUE(rows.lockRefused);
  EXPECT_FALSE(message.empty());
  EXPECT_FALSE(DB->isLinked(key, 8, cabinet2));
  EXPECT_EQ(link(key, cabinet2, "po"), "");
  releaseElsewhere(cabinet2);
  // The same rows object is saved again, so a refusal must leave the entered rows usable.
  EXPECT_TRUE(save(rows, message)) << message;
  EXPECT_TRUE(DB->isLinked(key, 8, cabinet2));
}

}  // namespace

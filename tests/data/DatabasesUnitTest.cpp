/*
 * Checks, through the base class interface, that a record store which was never opened gives empty
 * answers instead of failing.
 */
#include "data/DatabasesUnit.h"

#include "base/WideSLUnit.h"
#include "data/MiniDBUnit.h"
#include "tests/support/TestSupport.h"

class DatabasesUnitTest : public VaultraTest {};

TEST_F(DatabasesUnitTest, RecordStoreAnswersWithTheEmptyDefaults) {
  TMiniDB db;
  TQuelmDatabaseBasis &base = db;
  TObjectOwnerList *tables = base.getTables();
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(base.getTables(), tables);
  EXPECT_EQ(tables->count(), 0);

  std::unique_ptr<TDatasetBasis> set(base.createDataset(3));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->database, &base);
  EXPECT_EQ(set->tableIndex, 3);
  EXPECT_FALSE(set->isPresent());
  // Starts non-empty, so the check proves that getValue clears the string when the dataset is
  // absent.
  std::string value = "x";
  set->getValue(value, "n");
  EXPECT_EQ(value, "");

  TWStringList *list = nullptr;
  // Starts true, so the false below must come from listRecords; the list it hands back is the
  // caller's to delete.
  bool status = true;
  base.listRecords(0, false, list, status);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(status);
  delete list;
  EXPECT_EQ(base.getItemCount(), 0);
  EXPECT_FALSE(base.save());
  EXPECT_FALSE(base.isOwnGuid(""));
}

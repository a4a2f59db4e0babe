// Deleting, deactivating, reactivating and duplicating records that others
// point at: what the pages do to the records around them.

#include <functional>

#include "data/UserAuthUnit.h"
#include "tests/documents/DocumentsTestSupport.h"
#include "tests/pages/TestPersonsPage.h"

namespace {

class RecordDeletionTest : public DocumentsTest {};

// A duplicated person is a new person: it holds nothing of what the original
// was handed, so no key or bunch names it as a holder, its doors are none,
// and once the original gives everything back the key is free to go. What
// is no holding (the building) comes along.
TEST_F(RecordDeletionTest, ADuplicatedPersonHoldsNothingOfTheOriginal) {
  int64_t door = 0, building = 0;
  change([&] {
    door = named(3, "Tor");
    building = named(2, "Halle");
    DB->link(key, door, 4, 3);
    DB->link(person, building, 5, 2);
    DB->setValue(bunch, "cnt", "1");
    DB->setValue(bunch, "total", "1");
  });
  const struct {
    const char *held;
    std::function<void()> give, takeBack;
  } rows[] = {
      {"an issued key", [&] { ASSERT_TRUE(order(2, 2).execute()); }, [&] { ASSERT_TRUE(order(3, 2).execute()); }},
      {"a lost key",
       [&] {
         ASSERT_TRUE(order(2, 1).execute());
         ASSERT_TRUE(order(5, 1).execute());
       },
       [&] { ASSERT_TRUE(order(6, 1).execute()); }},
      {"a bunch",
       [&] {
         change([&] {
           hold(bunch, owAPerson, person, 1);
           DB->link(bunch, person, 14, 5);
         });
       },
       [&] {
         change([&] {
           DB->deleteValue(bunch, "own");
           DB->unlink(bunch, person, 14, 5);
         });
       }},
  };
  TTestPersons page;
  loggedIn = true;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.held);
    row.give();
    const std::string ownBefore = own(), bunchOwnBefore = value(bunch, "own");
    page.showItem(person);
    hooks.entries.clear();
    page.duplicateRecord();
    const int64_t copy = page.currentId();
    ASSERT_NE(copy, person);
    ASSERT_EQ(DB->getRecordClass(copy), 5);
    page.CancelBtnClick();
    EXPECT_TRUE(hooks.texts().empty());

    EXPECT_FALSE(DB->hasLinks(copy, 4));
    EXPECT_FALSE(DB->hasLinks(copy, 14));
    for (int64_t item : {key, bunch}) {
      TItemList holders;
      DB->getLinkedIds(item, 5, &holders);
      EXPECT_EQ(holders.indexOf(copy), -1) << item;
    }
    TDoorsAndRooms doors;
    buildDoorsAndRooms(copy, true, doors);
    EXPECT_TRUE(doors.doors.empty());
    EXPECT_EQ(DB->getFirstLinkedId(copy, 2), building);
    // The original's holdings are untouched.
    EXPECT_EQ(own(), ownBefore);
    EXPECT_EQ(value(bunch, "own"), bunchOwnBefore);

    row.takeBack();
    EXPECT_FALSE(DB->hasLinks(key, 5));
    EXPECT_FALSE(DB->hasLinks(bunch, 5));
  }
  loggedIn = false;
}

// Reactivating a record shown as deleted brings it back, unless another
// workstation has removed the deleted records meanwhile: then what is left
// is the record's tombstone, and it stays deleted.
TEST_F(RecordDeletionTest, ReactivationLeavesARecordRemovedElsewhereRemoved) {
  TTestPersons page;
  const struct {
    const char *what;
    int64_t id;
    std::function<void()> reactivate;
  } rows[] = {
      {"person on its page", person, [&] { page.ReactivateEntry1Click(); }},
      {"key", key, [&] { EXPECT_TRUE(reactivateRecord(key)); }},
  };
  loggedIn = true;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    const uint8_t cls = DB->getRecordClass(row.id);
    for (const bool removedElsewhere : {false, true}) {
      SCOPED_TRACE(removedElsewhere);
      change([&] { DB->deactivateRecord(row.id); });
      page.showItem(person);
      if (removedElsewhere) {
        TMiniDB *other = otherWorkstation();
        ASSERT_GE(other->deleteInactiveRecords(true), 1);
        ws2.reset();
      }
      hooks.entries.clear();
      row.reactivate();
      EXPECT_TRUE(hooks.texts().empty());
      if (!removedElsewhere) {
        EXPECT_TRUE(DB->isActive(row.id));
        EXPECT_EQ(DB->getRecordClass(row.id), cls);
        continue;
      }
      EXPECT_EQ(DB->getRecordClass(row.id), classDeleted);
      EXPECT_FALSE(DB->isActive(row.id));
      // As stored, too.
      TMiniDB *other = otherWorkstation();
      EXPECT_FALSE(other->isActive(row.id));
      ws2.reset();
      EXPECT_NE(page.currentId(), row.id);
    }
  }
  loggedIn = false;
}

}  // namespace

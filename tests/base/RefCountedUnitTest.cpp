/*
 * Tests objects that are freed when the last list holding them lets go, and the list's capacity
 * steps. gAlive, raised and lowered by TCounted, shows how many objects exist; each test resets it
 * first.
 */
#include "base/RefCountedUnit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int gAlive = 0;

class TCounted : public TReferenceCountedObject_rca {
 public:
  TCounted() { ++gAlive; }
  ~TCounted() override { --gAlive; }
};

}  // namespace

TEST(RefCountedUnit, ItemInTwoListsLivesUntilBothReleasedIt) {
  gAlive = 0;
  auto *item = new TCounted();
  {
    TListOfRCObjects first;
    {
      TListOfRCObjects second;
      first.add(item);
      second.add(item);
      // Each list holds one count. The inner list's end takes 2 to 1, and deleteAt then takes it
      // to 0 and frees the item.
      EXPECT_EQ(item->refCount, 2);
    }
    EXPECT_EQ(gAlive, 1);
    EXPECT_EQ(item->refCount, 1);
    first.deleteAt(0);
  }
  EXPECT_EQ(gAlive, 0);
}

TEST(RefCountedUnit, ReleaseOfAnUncountedObjectLeavesItAlone) {
  gAlive = 0;
  TCounted *item = new TCounted();
  // The count is already 0: release must neither lower it nor free the object.
  item->release();
  EXPECT_EQ(gAlive, 1);
  EXPECT_EQ(item->refCount, 0);
  delete item;
}

TEST(RefCountedUnit, CapacityGrowsAndShrinks) {
  gAlive = 0;
  TListOfRCObjects list;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 141; ++i) {
    list.add(new TCounted());
    // Notes a capacity only when it changes; the 141st item forces the last step, from 140 to 191.
    if (capacities.empty() || capacities.back() != list.capacity()) capacities.push_back(list.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{4, 12, 28, 44, 60, 76, 92, 108, 124, 140, 191}));
  list.setCapacity(400);
  EXPECT_EQ(list.capacity(), 400);
  while (list.count() > 100) list.deleteAt(0);
  EXPECT_EQ(list.capacity(), 400);
  list.deleteAt(0);  // 99 < 400/4
  EXPECT_EQ(list.capacity(), 200);
  EXPECT_EQ(gAlive, 99);
  list.setCount(10);  // cut items are released
  EXPECT_EQ(gAlive, 10);
  // Growing the count fills the new places with null.
  list.setCount(12);
  EXPECT_EQ(list.get(11), nullptr);
  list.clear();
  EXPECT_EQ(gAlive, 0);
  EXPECT_EQ(list.capacity(), 0);
  list.deleteAt(0);  // nothing
  EXPECT_EQ(list.add(nullptr), -1);
}

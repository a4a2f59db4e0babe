/*
 * Checks the growth, deletion and appending of a list of 32-bit integers. Contents are compared
 * through a vector copy, and capacities are checked as exact numbers because the growth steps are
 * part of what is tested.
 */
#include "base/IntegerListUnit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> values(const TIntegerList &list) {
  return std::vector<int32_t>(list.items(), list.items() + list.count());
}

void fill(TIntegerList &list, int n) {
  // Expects an empty list, since add must return the indexes 0, 1, 2 and so on. A failed ASSERT
  // leaves just this helper, not the calling test.
  for (int i = 0; i < n; ++i) ASSERT_EQ(list.add(i), i);
}

}  // namespace

TEST(IntegerListUnit, GrowsInSteps) {
  struct Case {
    // A full list grows by 16, and a large one by at most 1000: 8000 becomes 9000. The -1 skips
    // the check of the capacity before.
    int filled, capacityBefore, capacityAfter;
  } cases[] = {{0, 0, 16}, {16, 16, 32}, {64, 64, 80}, {8000, -1, 9000}};
  for (const Case &c : cases) {
    TIntegerList list;
    fill(list, c.filled);
    if (c.capacityBefore >= 0) {
      EXPECT_EQ(list.capacity(), c.capacityBefore);
    }
    // Make the list exactly full, as after many adds.
    ASSERT_TRUE(list.setCapacity(c.filled));
    list.add(-1);
    EXPECT_EQ(list.capacity(), c.capacityAfter) << c.filled;
    EXPECT_EQ(list.get(c.filled), -1);
  }
}

TEST(IntegerListUnit, DeleteRemoveAndIndexOf) {
  TIntegerList list;
  for (int32_t v : {5, 3, 5, 7}) list.add(v);
  const int32_t capacity = list.capacity();
  EXPECT_EQ(list.indexOf(5), 0);
  EXPECT_EQ(list.remove(5), 0);
  EXPECT_EQ(values(list), (std::vector<int32_t>{3, 5, 7}));
  EXPECT_EQ(list.remove(42), -1);
  list.deleteAt(-1);
  // Three values are left, so 3 is one past the end and is ignored, as -1 is.
  list.deleteAt(3);
  list.deleteAt(2);
  EXPECT_EQ(values(list), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(list.capacity(), capacity);  // never shrinks
  EXPECT_EQ(list.get(7), 0);
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 0);
  EXPECT_EQ(list.indexOf(3), -1);
}

TEST(IntegerListUnit, SetCapacityAndAddList) {
  TIntegerList list;
  fill(list, 3);
  EXPECT_FALSE(list.setCapacity(2));
  EXPECT_FALSE(list.setCapacity(TIntegerList::kMaxCount + 1));
  EXPECT_TRUE(list.setCapacity(16));
  TIntegerList other;
  EXPECT_TRUE(list.addList(nullptr));
  EXPECT_TRUE(list.addList(&other));
  EXPECT_EQ(list.count(), 3);
  for (int32_t v : {10, 11}) other.add(v);
  EXPECT_TRUE(list.addList(&other));
  EXPECT_EQ(values(list), (std::vector<int32_t>{0, 1, 2, 10, 11}));
  // Making the list exactly full forces new storage while the list is its own source.
  ASSERT_TRUE(list.setCapacity(5));
  EXPECT_TRUE(list.addList(&list));
  EXPECT_EQ(list.capacity(), 10);  // the exact sum
  EXPECT_EQ(values(list), (std::vector<int32_t>{0, 1, 2, 10, 11, 0, 1, 2, 10, 11}));
}

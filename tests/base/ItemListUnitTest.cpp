/*
 * Checks a list of 64-bit ids: its growth, removal, merging, sorting and the handing over of its
 * contents. The tests fill a list, apply one operation and compare the ids in order, often
 * together with the capacity, which shows whether storage was kept, resized exactly or released.
 */
#include "base/ItemListUnit.h"

#include <gtest/gtest.h>

namespace {
std::vector<int64_t> idsOf(const TItemList &list) { return {list.begin(), list.end()}; }

void fill(TItemList &list, std::initializer_list<int64_t> ids) {
  for (int64_t id : ids) list.add(id);
}
}  // namespace

TEST(ItemListTest, CapacityGrowsInTheFixedSteps) {
  TItemList list;
  std::vector<int> reached;
  int last = 0;
  for (int i = 0; i < 243; ++i) {
    ASSERT_EQ(list.add(i + 1), i);
    if (list.capacity() != last) reached.push_back(last = list.capacity());
  }
  // Each step adds a quarter of the capacity, rounded down, but at least 16: 64 + 16 = 80, 80 + 20
  // = 100, 125 + 31 = 156.
  EXPECT_EQ(reached, (std::vector<int>{16, 32, 48, 64, 80, 100, 125, 156, 195, 243}));

  TItemList big;
  big.setCapacity(8000);
  for (int i = 0; i < 8000; ++i) big.add(i);
  big.add(8000);
  EXPECT_EQ(big.capacity(), 9000);  // a quarter, at most 1000
}

TEST(ItemListTest, DeleteRemoveAndGet) {
  TItemList list;
  fill(list, {10, 20, 30, 20});
  // Outside the list get returns 0, which looks the same as a stored 0.
  EXPECT_EQ(list.get(-1), 0);
  EXPECT_EQ(list.get(4), 0);
  EXPECT_EQ(list.remove(20), 1);
  EXPECT_EQ(idsOf(list), (std::vector<int64_t>{10, 30, 20}));
  EXPECT_EQ(list.remove(99), -1);
  list.deleteAt(5);
  list.deleteAt(0);
  EXPECT_EQ(idsOf(list), (std::vector<int64_t>{30, 20}));
  EXPECT_EQ(list.capacity(), 16);  // never shrinks
  EXPECT_EQ(list.indexOf(20), 1);
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 0);
}

TEST(ItemListTest, CapacityChecks) {
  TItemList list;
  fill(list, {1, 2, 3});
  EXPECT_FALSE(list.setCapacity(2));
  EXPECT_FALSE(list.setCapacity(maxListSize + 1));
  EXPECT_TRUE(list.setCapacity(16));
  EXPECT_TRUE(list.setCapacity(3));
  EXPECT_EQ(list.capacity(), 3);
  // ensureCapacity leaves a larger list alone and still succeeds, whereas setCapacity(2) is
  // refused above because three ids are held.
  EXPECT_TRUE(list.ensureCapacity(2));
  EXPECT_EQ(list.capacity(), 3);
  EXPECT_TRUE(list.ensureCapacity(50));
  EXPECT_EQ(list.capacity(), 50);
}

TEST(ItemListTest, AddList) {
  TItemList a, empty, b;
  fill(a, {1, 2});
  EXPECT_TRUE(a.addList(&empty));
  EXPECT_TRUE(a.addList(nullptr));
  EXPECT_EQ(idsOf(a), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(a.capacity(), 16);
  for (int i = 0; i < 20; ++i) b.add(100 + i);
  EXPECT_TRUE(a.addList(&b));
  EXPECT_EQ(a.count(), 22);
  // 2 + 20 ids get exactly 22 places, not the next growth step of 32.
  EXPECT_EQ(a.capacity(), 22);
  EXPECT_EQ(a.get(2), 100);
  EXPECT_TRUE(a.addList(&a));
  EXPECT_EQ(a.count(), 44);
  // The copy starts at index 22 with the old first id and ends with 119, so the count has to be
  // taken before the list grows.
  EXPECT_EQ(a.get(22), 1);
  EXPECT_EQ(a.get(43), 119);
}

TEST(ItemListTest, RemoveDuplicatesKeepsFirstOccurrences) {
  struct Case {
    std::vector<int64_t> in, out;
  } cases[] = {
      {{5, 3, 5, 3, 7}, {5, 3, 7}},
      {{}, {}},
      {{4}, {4}},
      {{9, 9, 9}, {9}},
      {{1, 2, 3}, {1, 2, 3}},
      {{2, 1, 2, 0, 1, 0}, {2, 1, 0}},
  };
  for (const auto &c : cases) {
    TItemList list;
    for (int64_t id : c.in) list.add(id);
    list.removeDuplicates();
    EXPECT_EQ(idsOf(list), c.out);
  }
}

TEST(ItemListTest, SortDescendingAndStable) {
  TItemList list;
  fill(list, {2, 9, 4});
  list.sort(compareIdsDescending);
  EXPECT_EQ(idsOf(list), (std::vector<int64_t>{9, 4, 2}));

  TItemList big;
  // INT64_MAX minus INT64_MIN does not fit into 64 bits, so a comparison by subtraction would put
  // the extremes in the wrong places.
  fill(big, {INT64_MAX, 1, -5, INT64_MIN, 0, 1});
  big.sort(compareIdsDescending);  // no overflow in the comparison
  EXPECT_EQ(idsOf(big), (std::vector<int64_t>{INT64_MAX, 1, 1, 0, -5, INT64_MIN}));

  // A comparison on a derived key keeps equal keys in their order.
  TItemList byTens;
  fill(byTens, {21, 13, 25, 11, 27});
  // The keys are 2, 1, 2, 1, 2. So 13 stays before 11, and 21, 25, 27 keep their order.
  // Subtracting is fine here because the keys are tiny.
  byTens.sort([](int64_t a, int64_t b) { return static_cast<int>(a / 10 - b / 10); });
  EXPECT_EQ(idsOf(byTens), (std::vector<int64_t>{13, 11, 21, 25, 27}));

  TItemList empty;
  empty.sort(compareIdsDescending);
  EXPECT_EQ(empty.count(), 0);
}

TEST(ItemListTest, IdsOfClassesClear) {
  TIdsOfClasses ids;
  // Filling with 7 first makes sure that the zeros come from the clearing.
  ids.fill(7);
  clearIdsOfClasses(ids);
  for (int64_t id : ids) EXPECT_EQ(id, 0);
}

// The ids handed over are the list's, in order; the list is then empty and
// grows again in the steps of a new one.
TEST(ItemListTest, TakenIdsLeaveAListThatStartsAgain) {
  TItemList list;
  // The reserved 50 places must go with the ids: the capacity is 0 afterwards, and the next add
  // starts at 16 again.
  list.setCapacity(50);
  fill(list, {7, 3, 9, 3});
  EXPECT_EQ(list.takeIds(), (std::vector<int64_t>{7, 3, 9, 3}));
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 0);
  EXPECT_EQ(list.takeIds(), std::vector<int64_t>{});
  ASSERT_EQ(list.add(5), 0);
  EXPECT_EQ(list.capacity(), 16);
  EXPECT_EQ(idsOf(list), std::vector<int64_t>{5});
}

/*
 * Checks the pointer list and its owning variant. Growth and index tests use made-up addresses,
 * while ownership tests use real objects whose destructor counts into two globals that the fixture
 * resets before each test. The counts show whether an object held in several slots is freed once,
 * at the right moment, or not at all.
 */
#include "base/ListUnit.h"

#include <gtest/gtest.h>

#include <map>

namespace {
int freedCount = 0;
// Keyed by address, so a test can ask about an object after it is gone. Looking up an address not
// yet seen gives 0.
std::map<const void *, int> freedTimes;

class TItem : public TObject {
 public:
  ~TItem() override {
    ++freedCount;
    ++freedTimes[this];
  }
};

class ObjectListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freedCount = 0;
    freedTimes.clear();
  }
};

// These addresses are never null and lie 16 bytes apart, but no object is behind them. They belong
// in a plain TObjectList; an owning list would try to delete them.
TObject *dummy(int n) { return reinterpret_cast<TObject *>(static_cast<uintptr_t>(0x1000 + 16 * n)); }
}  // namespace

TEST_F(ObjectListTest, CapacityGrowsInTheFixedSteps) {
  TObjectList list;
  std::vector<int> reached;
  int last = 0;
  for (int i = 0; i < 432; ++i) {
    EXPECT_EQ(list.add(dummy(i)), i);
    if (list.capacity() != last) reached.push_back(last = list.capacity());
  }
  // Up to 140 the steps are 4, 8 and then 16. After that a quarter plus 16 is added: 140 + 35 + 16
  // = 191, 191 + 47 + 16 = 254.
  EXPECT_EQ(reached, (std::vector<int>{4, 12, 28, 44, 60, 76, 92, 108, 124, 140, 191, 254, 333, 432}));

  TObjectList five;
  for (int i = 0; i < 5; ++i) five.add(dummy(i));
  EXPECT_EQ(five.capacity(), 12);
}

TEST_F(ObjectListTest, LargeMostlyEmptyListHalvesOnDelete) {
  TObjectList list;
  list.setCapacity(400);
  for (int i = 0; i < 100; ++i) list.add(dummy(i));
  // 100 entries are exactly a quarter of 400. The deletion leaves 99, which is below it, so the
  // capacity halves to 200.
  list.deleteAt(0);
  EXPECT_EQ(list.capacity(), 200);
  EXPECT_EQ(list.count(), 99);
  EXPECT_EQ(list.get(0), dummy(1));
  list.extractAt(0);  // 98 is not below 200 / 4: no change
  EXPECT_EQ(list.capacity(), 200);

  TObjectList small;
  small.setCapacity(256);
  small.add(dummy(0));
  small.add(dummy(1));
  small.deleteAt(0);
  EXPECT_EQ(small.capacity(), 256);  // only above 256
}

TEST_F(ObjectListTest, OwningListFreesAnObjectHeldTwiceOnlyWithItsLastEntry) {
  auto *twice = new TItem;
  {
    TObjectOwnerList list;
    list.add(twice);
    list.add(new TItem);
    list.add(new TItem);
    list.add(twice);
    list.deleteAt(0);
    EXPECT_EQ(freedTimes[twice], 0);
    EXPECT_EQ(list.count(), 3);
    // After the first deletion the second entry has moved from index 3 to 2.
    list.deleteAt(2);  // the last remaining entry of it
    EXPECT_EQ(freedTimes[twice], 1);
    EXPECT_EQ(freedCount, 1);
  }
  EXPECT_EQ(freedCount, 3);
}

TEST_F(ObjectListTest, ClearFreesDuplicatesOnce) {
  TObjectOwnerList list;
  auto *twice = new TItem;
  list.add(twice);
  list.add(new TItem);
  list.add(nullptr);
  list.add(twice);
  list.clear();
  // Four entries, but two objects: the null entry is passed over and the double one counts once.
  EXPECT_EQ(freedCount, 2);
  EXPECT_EQ(freedTimes[twice], 1);
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 0);
}

TEST_F(ObjectListTest, PlainListNeverFrees) {
  // These live on the stack, so a list that freed them would break the program. The count is read
  // before they go out of scope, as their own destructors raise it too.
  TItem a, b;
  {
    TObjectList list;
    list.add(&a);
    list.add(&b);
    EXPECT_EQ(list.remove(&a), 0);
    EXPECT_EQ(list.remove(&a), -1);
  }
  EXPECT_EQ(freedCount, 0);
}

TEST_F(ObjectListTest, ClearPointerEmptiesEverySlotAndKeepsCount) {
  TObjectOwnerList list;
  auto *twice = new TItem;
  list.add(twice);
  list.add(new TItem);
  list.add(twice);
  EXPECT_TRUE(list.clearPointer(twice, true));
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.get(0), nullptr);
  EXPECT_EQ(list.get(2), nullptr);
  EXPECT_EQ(freedTimes[twice], 1);
  // The pointer is dangling by now and may just be compared with the slots.
  EXPECT_FALSE(list.clearPointer(twice, true));  // gone: not found, not freed again
  // Null is not found although two slots now hold it.
  EXPECT_FALSE(list.clearPointer(nullptr, true));
  EXPECT_EQ(freedCount, 1);
}

TEST_F(ObjectListTest, ExtractKeepsTheObjectAlive) {
  TObjectOwnerList list;
  auto *a = new TItem;
  list.add(new TItem);
  list.add(a);
  EXPECT_EQ(list.extract(a), 1);
  EXPECT_EQ(freedCount, 0);
  EXPECT_EQ(list.extract(a), -1);
  EXPECT_EQ(list.extractAt(5), nullptr);
  // Extracting hands ownership back, so the test has to delete the object itself; the other one is
  // freed with the list.
  delete a;
}

TEST_F(ObjectListTest, IndexesOutOfRangeAreIgnored) {
  TObjectList list;
  list.add(dummy(1));
  list.add(dummy(2));
  EXPECT_EQ(list.get(-1), nullptr);
  EXPECT_EQ(list.get(2), nullptr);
  list.deleteAt(7);
  // One bad index is enough to leave both entries where they are.
  list.exchange(0, 2);
  EXPECT_EQ(list.get(0), dummy(1));
  list.exchange(0, 1);
  EXPECT_EQ(list.get(0), dummy(2));
  EXPECT_EQ(list.indexOf(dummy(1)), 1);
  EXPECT_EQ(list.indexOf(dummy(9)), -1);
}

TEST_F(ObjectListTest, CapacityAndCountRefuseBadValues) {
  TObjectList list;
  for (int i = 0; i < 5; ++i) list.add(dummy(i));
  list.setCapacity(3);  // below the count
  EXPECT_EQ(list.capacity(), 12);
  list.setCapacity(maxListSize + 1);
  EXPECT_EQ(list.capacity(), 12);
  list.setCount(-1);
  EXPECT_EQ(list.count(), 5);
  list.setCount(20);
  EXPECT_EQ(list.count(), 20);
  // Raising the count reserves exactly that many places, and the new slots read as null.
  EXPECT_EQ(list.capacity(), 20);
  EXPECT_EQ(list.get(19), nullptr);
  list.setCount(2);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.get(1), dummy(1));
}

TEST_F(ObjectListTest, AddListAppendsInOrderWithExactCapacity) {
  TObjectList a, b;
  a.add(dummy(1));
  for (int i = 2; i <= 13; ++i) b.add(dummy(i));
  a.addList(&b);
  EXPECT_EQ(a.count(), 13);
  // 1 + 12 entries get exactly 13 places, where growing by steps would reach 28.
  EXPECT_EQ(a.capacity(), 13);
  EXPECT_EQ(a.get(12), dummy(13));
  a.addList(nullptr);
  a.addList(&a);  // itself: doubled
  EXPECT_EQ(a.count(), 26);
  EXPECT_EQ(a.get(13), dummy(1));
}

TEST_F(ObjectListTest, OwnerListTakesUniquePointers) {
  TObjectOwnerList list;
  EXPECT_EQ(list.add(std::make_unique<TItem>()), 0);
  // The list takes the object over from the unique_ptr and keeps it alive, so nothing has been
  // freed yet.
  EXPECT_NE(list.getAs<TItem>(0), nullptr);
  EXPECT_EQ(freedCount, 0);
}

namespace {
class TCountingClearList : public TObjectList {
 public:
  explicit TCountingClearList(int &c) : calls(c) {}
  // While a base destructor runs, virtual calls no longer reach the derived class, so this class
  // must call its own clear here. The count of 1 shows that the base does not run the override
  // again.
  ~TCountingClearList() override { clear(); }
  void clear() override {
    ++calls;
    TObjectList::clear();
  }
  // A reference, so the count can still be read after the list is destroyed. The counter must
  // outlive the list.
  int &calls;
};
}  // namespace

TEST_F(ObjectListTest, DescendantClearRunsAtTheEnd) {
  int calls = 0;
  { TCountingClearList list(calls); }
  EXPECT_EQ(calls, 1);
}

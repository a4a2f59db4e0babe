/*
 * Tests ownership among objects: an owner frees what it has adopted, and an object freed earlier
 * leaves its owner. The helper classes count every destruction under their name in the shared map
 * freed, so a missing delete shows as 0 and a double one as 2. The fixture empties that map before
 * each test. The tests adopt, release or replace objects, then delete the owner or let it go out
 * of scope and read the counters.
 */
#include "base/OwnedObjectUnit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {
// Records how often each object was freed.
std::map<std::string, int> freed;

class TTracked : public TOwnedObject {
 public:
  explicit TTracked(std::string n) : name(std::move(n)) {}
  ~TTracked() override { ++freed[name]; }
  std::string name;
};

// Derives from TObject directly, so that adoption is also tried with an object that is not a
// TOwnedObject.
class TPlain : public TObject {
 public:
  explicit TPlain(std::string n) : name(std::move(n)) {}
  ~TPlain() override { ++freed[name]; }
  std::string name;
};

class TTrackedOwner : public TOwnerObject {
 public:
  explicit TTrackedOwner(std::string n) : name(std::move(n)) {}
  ~TTrackedOwner() override { ++freed[name]; }
  std::string name;
};

class OwnedObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { freed.clear(); }
};
}  // namespace

TEST_F(OwnedObjectTest, OwnerFreesEveryAdoptedObjectOnceAndEarlyFreedLeave) {
  auto *owner = new TTrackedOwner("owner");
  auto *a = new TTracked("a");
  auto *b = new TTracked("b");
  auto *c = new TPlain("c");
  EXPECT_TRUE(owner->adopt(a));
  EXPECT_TRUE(owner->adopt(b));
  EXPECT_TRUE(owner->adopt(c));
  EXPECT_TRUE(owner->adopt(a));  // adopting again keeps one entry
  EXPECT_EQ(owner->ownedCount(), 3);
  EXPECT_EQ(a->owner, owner);

  delete b;  // freed before its owner: leaves the owner's list
  EXPECT_EQ(owner->ownedCount(), 2);
  EXPECT_FALSE(owner->owns(b));

  // Three objects passed through the list, but only a and c are still in it. The counter of b must
  // stay at the 1 from its own delete, and a, adopted twice, must not be freed twice.
  delete owner;
  EXPECT_EQ(freed["a"], 1);
  EXPECT_EQ(freed["b"], 1);
  EXPECT_EQ(freed["c"], 1);
  EXPECT_EQ(freed["owner"], 1);
}

TEST_F(OwnedObjectTest, FreeOwnedGoesFromLastToFirst) {
  // Declared before the owner because each TOrdered writes to it through a reference while being
  // destroyed.
  std::string order;
  class TOrdered : public TOwnedObject {
   public:
    TOrdered(std::string &o, char c) : out(o), ch(c) {}
    ~TOrdered() override { out += ch; }
    std::string &out;
    char ch;
  };
  TOwnerObject owner;
  owner.adopt(new TOrdered(order, '1'));
  owner.adopt(new TOrdered(order, '2'));
  owner.adopt(new TOrdered(order, '3'));
  owner.freeOwned();
  EXPECT_EQ(order, "321");
  EXPECT_EQ(owner.ownedCount(), 0);
}

TEST_F(OwnedObjectTest, AdoptRefusesNullAndSelf) {
  TOwnerObject owner;
  auto *x = new TTracked("x");
  EXPECT_FALSE(TOwnerObject::adopt(nullptr, x));  // the caller keeps it
  EXPECT_EQ(freed["x"], 0);
  delete x;
  EXPECT_FALSE(owner.adopt(nullptr));
  // An owner in its own list would be freed again while its destructor empties that list.
  EXPECT_FALSE(owner.adopt(&owner));
  EXPECT_EQ(owner.ownedCount(), 0);
}

TEST_F(OwnedObjectTest, AdoptingMovesAnObjectFromItsFormerOwner) {
  auto *first = new TTrackedOwner("first");
  auto *second = new TTrackedOwner("second");
  auto *a = new TTracked("a");
  first->adopt(a);
  second->adopt(a);
  EXPECT_EQ(a->owner, second);
  EXPECT_FALSE(first->owns(a));
  // The object must have left the first list by now, or it would die here and the second owner
  // would free it again.
  delete first;
  EXPECT_EQ(freed["a"], 0);
  delete second;
  EXPECT_EQ(freed["a"], 1);
}

TEST_F(OwnedObjectTest, ReleaseGivesUpOwnershipWithoutFreeing) {
  // Declared outside the block so that it can still be examined and deleted after the owner is
  // gone.
  TTracked *a = nullptr;
  {
    TOwnerObject owner;
    a = new TTracked("a");
    owner.adopt(a);
    owner.release(a);
    EXPECT_EQ(a->owner, nullptr);
    EXPECT_EQ(owner.ownedCount(), 0);
    TOwnerObject::release(nullptr, a);  // no owner: nothing
  }
  EXPECT_EQ(freed["a"], 0);
  delete a;
}

TEST_F(OwnedObjectTest, SetOwnedFreesTheReplacedObject) {
  TOwnerObject owner;
  TTracked *member = nullptr;
  EXPECT_TRUE(owner.setOwned(member, new TTracked("a")));
  TTracked *a = member;
  // Freeing the old object before comparing would leave member pointing at a dead object here.
  EXPECT_TRUE(owner.setOwned(member, a));  // the same object: kept
  EXPECT_EQ(freed["a"], 0);
  EXPECT_TRUE(owner.setOwned(member, new TTracked("b")));
  EXPECT_EQ(freed["a"], 1);
  EXPECT_EQ(member->name, "b");
  EXPECT_EQ(owner.ownedCount(), 1);
  EXPECT_FALSE(owner.setOwned(member, static_cast<TTracked *>(nullptr)));
  EXPECT_EQ(freed["b"], 1);
  EXPECT_EQ(member, nullptr);
}

TEST_F(OwnedObjectTest, NestedOwnersFreeTheirWholeTree) {
  auto *root = new TTrackedOwner("root");
  auto *mid = new TTrackedOwner("mid");
  root->adopt(mid);
  mid->adopt(new TTracked("leaf"));
  // Only the root is deleted by hand: it frees mid, whose own destructor then frees leaf.
  delete root;
  EXPECT_EQ(freed["mid"], 1);
  EXPECT_EQ(freed["leaf"], 1);
}

TEST_F(OwnedObjectTest, ActionObjectBaseHandlesNothing) {
  TActionObject obj;
  EXPECT_FALSE(obj.doAction(true, nullptr));
}

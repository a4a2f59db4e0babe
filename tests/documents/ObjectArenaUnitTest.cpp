#include "documents/ObjectArenaUnit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

struct TCounted : TArenaObject {
  explicit TCounted(int v, int *live) : value(v), text(std::string(40, 'x') + std::to_string(v)), live(live) {
    ++*live;
  }
  virtual ~TCounted() { --*live; }
  int value;
  std::string text;
  int *live;
};

struct TDerived : TCounted {
  TDerived(int v, int *live) : TCounted(v, live) {}
  double extra[7] = {};
};

class ObjectArenaTest : public VaultraTest {};

// Objects made inside a scope live on after the scope and after the owner
// let go of the arena: the arena stays until the last of them is deleted.
TEST_F(ObjectArenaTest, ObjectsOutliveScopeAndOwner) {
  int live = 0;
  std::vector<std::unique_ptr<TCounted>> kept;
  {
    TArenaHandle handle;
    TArenaScope scope(handle.get());
    for (int i = 0; i < 5000; ++i) {
      if (i % 2)
        kept.push_back(std::make_unique<TDerived>(i, &live));
      else
        kept.push_back(std::make_unique<TCounted>(i, &live));
    }
    EXPECT_GT(handle.get()->reservedBytes(), 5000u * sizeof(TCounted));
  }
  ASSERT_EQ(live, 5000);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(kept[static_cast<size_t>(i)]->value, i);
    EXPECT_EQ(kept[static_cast<size_t>(i)]->text, std::string(40, 'x') + std::to_string(i));
  }
  kept.erase(kept.begin(), kept.begin() + 2500);
  EXPECT_EQ(kept.front()->value, 2500);
  kept.clear();
  EXPECT_EQ(live, 0);
}

// Without a scope, and after a scope ends, objects come from the heap; nested
// scopes restore the outer arena.
TEST_F(ObjectArenaTest, ScopesNestAndHeapOutside) {
  int live = 0;
  auto outsideBefore = std::make_unique<TCounted>(1, &live);
  TArenaHandle outer, inner;
  std::unique_ptr<TCounted> a, b, c;
  {
    TArenaScope s1(outer.get());
    a = std::make_unique<TCounted>(2, &live);
    {
      TArenaScope s2(inner.get());
      b = std::make_unique<TCounted>(3, &live);
    }
    c = std::make_unique<TCounted>(4, &live);
  }
  auto outsideAfter = std::make_unique<TCounted>(5, &live);
  EXPECT_GT(outer.get()->reservedBytes(), 0u);
  EXPECT_GT(inner.get()->reservedBytes(), 0u);
  EXPECT_EQ(live, 5);
  inner.renew();  // the old arena stays while b lives
  EXPECT_EQ(inner.get()->reservedBytes(), 0u);
  EXPECT_EQ(b->value, 3);
  a.reset(), b.reset(), c.reset(), outsideBefore.reset(), outsideAfter.reset();
  EXPECT_EQ(live, 0);
}

}  // namespace

// Huge-page advice for large pixel buffers: advice only, never a byte changed.
#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

std::vector<uint8_t> pattern(size_t bytes) {
  std::vector<uint8_t> buffer(bytes);
  for (size_t i = 0; i < bytes; ++i) buffer[i] = uint8_t(i * 7 + i / 4096);
  return buffer;
}

TEST(MemoryTest, AdviceOverAnyRangeLeavesEveryByte) {
  const std::vector<uint8_t> expected = pattern(16u << 20);
  std::vector<uint8_t> buffer = expected;
  // Unaligned ends, a range below the huge page size, the whole, nothing.
  const struct {
    size_t from, bytes;
  } ranges[] = {{12345, (9u << 20) + 777}, {100, 4096}, {0, 16u << 20}, {0, 0}};
  for (const auto &r : ranges) {
    adviseHugePages(buffer.data() + r.from, r.bytes);
    ASSERT_EQ(buffer, expected) << r.from << " " << r.bytes;
  }
  adviseHugePages(nullptr, 1u << 30);
}

TEST(MemoryTest, ABufferWithRoomIsKeptAnotherGetsRoomEmpty) {
  std::vector<uint8_t> roomy = pattern(8u << 20);
  const uint8_t *before = roomy.data();
  reserveOnHugePages(roomy, 6u << 20);
  EXPECT_EQ(roomy.data(), before);
  EXPECT_EQ(roomy, pattern(8u << 20));

  std::vector<uint8_t> small = pattern(100);
  reserveOnHugePages(small, 12u << 20);
  EXPECT_TRUE(small.empty());
  EXPECT_GE(small.capacity(), size_t(12u << 20));
  small.assign(12u << 20, 5);
  EXPECT_EQ(small[(12u << 20) - 1], 5);
}

TEST(MemoryTest, LastingRoomBeginsOnAHugePageAndTakesEveryByte) {
  // Lasting room is never given back. As the program's own holders do, the
  // test keeps it in plain pointers that outlive every destructor, so that
  // a leak checker at the very end still sees it held.
  static void *kept[3];
  EXPECT_EQ(takeLastingRoom(0), nullptr);
  // Less than a huge page, exactly one, and a little more than two.
  int next = 0;
  for (const size_t bytes : {size_t(100), size_t(2u << 20), size_t((4u << 20) + 1)}) {
    auto *room = static_cast<uint8_t *>(kept[next++] = takeLastingRoom(bytes));
    ASSERT_NE(room, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(room) % (2u << 20), 0u) << bytes;
    std::fill(room, room + bytes, uint8_t(7));
    EXPECT_EQ(room[0], 7);
    EXPECT_EQ(room[bytes / 2], 7);
    EXPECT_EQ(room[bytes - 1], 7);
  }
}

// A vector on the huge-page allocator grows from plain blocks into huge
// ones and back (each block is given back the way it was taken; the
// sanitizers tell a mismatch), keeping every element.
TEST(MemoryTest, HugePageVectorKeepsItsElementsAcrossTheBlockKinds) {
  std::vector<uint64_t, THugePageAllocator<uint64_t>> items;
  const size_t many = 2 * kHugeBlockFrom / sizeof(uint64_t);
  for (size_t i = 0; i < many; ++i) {
    items.push_back(i * 2654435761u);
    if (items.capacity() * sizeof(uint64_t) >= kHugeBlockFrom)
      ASSERT_EQ(reinterpret_cast<uintptr_t>(items.data()) % (2u << 20), 0u) << i;
  }
  for (size_t i = 0; i < many; ++i) ASSERT_EQ(items[i], i * 2654435761u) << i;
  items.resize(1000);
  items.shrink_to_fit();
  for (size_t i = 0; i < items.size(); ++i) ASSERT_EQ(items[i], i * 2654435761u) << i;
}

}  // namespace

#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
}  // namespace

void adviseHugePages(void *data, size_t bytes) {
  if (!data || bytes < 2 * kHugePage) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  // Only advice: a system without huge pages refuses it, and nothing changes.
  if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

void reserveOnHugePages(std::vector<uint8_t> &buffer, size_t bytes) {
  if (buffer.capacity() >= bytes) return;
  std::vector<uint8_t> fresh;
  fresh.reserve(bytes);
  adviseHugePages(fresh.data(), bytes);
  buffer.swap(fresh);
}

void *takeLastingRoom(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  // From the allocator rather than a mapping of its own: a leak checker then
  // looks into the room and sees the memory its contents hold.
  void *const room = std::aligned_alloc(kHugePage, size);
  if (room) madvise(room, size, MADV_HUGEPAGE);
  return room;
}

void *takeHugeBlock(size_t bytes) {
  if (bytes < kHugeBlockFrom) return ::operator new(bytes);
  const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void *const room = std::aligned_alloc(kHugePage, size);
  if (!room) throw std::bad_alloc();
  madvise(room, size, MADV_HUGEPAGE);
  return room;
}

void giveHugeBlock(void *block, size_t bytes) {
  if (bytes < kHugeBlockFrom) ::operator delete(block);
  else std::free(block);
}

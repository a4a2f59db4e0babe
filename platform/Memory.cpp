#include "platform/Memory.h"

#include <sys/mman.h>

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

void *mapLastingRoom(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  // Mapped one huge page larger, so that a boundary lies within; what lies
  // outside the aligned room goes back at once.
  void *const mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t from = (at + kHugePage - 1) & ~(kHugePage - 1);
  if (from > at) munmap(mapped, from - at);
  if (const uintptr_t end = at + size + kHugePage; end > from + size)
    munmap(reinterpret_cast<void *>(from + size), end - from - size);
  madvise(reinterpret_cast<void *>(from), size, MADV_HUGEPAGE);
  return reinterpret_cast<void *>(from);
}

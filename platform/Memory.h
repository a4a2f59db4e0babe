#pragma once
// Large buffers (pixel buffers, the line list and index of a large store)
// on huge pages where the system gives them on request (transparent huge
// pages in "madvise" mode). Every 4 KB page of a fresh buffer costs a trip
// into the kernel on first touch: a 10,000 x 7,000 picture takes 51,000 of
// them, on 2 MB pages about a hundred. The advice changes no byte; where the
// system has no huge pages it does nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

// Asks for huge pages for the whole 2 MB blocks inside [data, data + bytes);
// nothing for ranges below a few megabytes.
void adviseHugePages(void *data, size_t bytes);

// Gives buffer room for bytes before any of them is touched, advised as
// above. A buffer that has the room already is left as it is; otherwise its
// contents are dropped (the caller fills it next).
void reserveOnHugePages(std::vector<uint8_t> &buffer, size_t bytes);

// Room for at least bytes that lasts as long as the process (it is never
// given back), beginning on a huge-page boundary and advised as above: a
// table that fills over a long run then costs a page fault per 2 MB instead
// of one per 4 KB. Null when the system gives no room.
void *takeLastingRoom(size_t bytes);

// Room for n elements, as reserve gives it (the elements stay); when that
// takes a new block, the block is advised as above before it is filled.
template <class T, class A>
void reserveAdvised(std::vector<T, A> &items, size_t n) {
  const T *const had = items.data();
  items.reserve(n);
  if (items.data() != had) adviseHugePages(items.data(), items.capacity() * sizeof(T));
}

// An allocator for arrays that reach megabytes and are made anew at every
// load (the index of a large store). The heap would put such a block on its
// top, give it back to the system when it is freed and have the next load
// fault it in again 4 KB at a time; a block of kHugeBlockFrom bytes or more
// therefore begins on a huge-page boundary and is advised as above, and
// costs a fault per 2 MB wherever it lies. Smaller blocks are plain.
constexpr size_t kHugeBlockFrom = size_t(4) << 20;
void *takeHugeBlock(size_t bytes);
void giveHugeBlock(void *block, size_t bytes);
template <class T>
struct THugePageAllocator {
  using value_type = T;
  THugePageAllocator() = default;
  template <class U>
  THugePageAllocator(const THugePageAllocator<U> &) {}
  T *allocate(size_t n) { return static_cast<T *>(takeHugeBlock(n * sizeof(T))); }
  void deallocate(T *p, size_t n) { giveHugeBlock(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const THugePageAllocator<U> &) const { return true; }
};

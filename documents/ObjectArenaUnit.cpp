#include "documents/ObjectArenaUnit.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local TObjectArena *currentArena = nullptr;

// Each object is preceded by a header naming its arena (nullptr: the general
// heap), so that delete finds where it came from. Objects are aligned to 8
// bytes (arenaAlignment): the classes that take part hold nothing wider, and
// the header then costs no more than the heap's own bookkeeping.
constexpr size_t headerSize = sizeof(TObjectArena *);
static_assert(headerSize == arenaAlignment);

constexpr size_t maxChunkSize = 2 * 1024 * 1024;

// Chunks of the largest size are mapped on their own, aligned to it, and
// offered to the kernel as huge pages: a long document then takes one page
// fault per chunk instead of one per 4 KB, and those faults were a fifth of
// its rendering time. Smaller chunks come from the heap.
char *allocateChunk(size_t size) {
  if (size != maxChunkSize) return static_cast<char *>(std::malloc(size));
  const size_t span = 2 * maxChunkSize;
  void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  char *start = static_cast<char *>(mapped);
  char *aligned = reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(start) + maxChunkSize - 1) &
                                           ~static_cast<uintptr_t>(maxChunkSize - 1));
  if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
  char *tail = aligned + maxChunkSize;
  if (tail < start + span) munmap(tail, static_cast<size_t>(start + span - tail));
#ifdef MADV_HUGEPAGE
  madvise(aligned, maxChunkSize, MADV_HUGEPAGE);
#endif
  return aligned;
}

void freeChunk(char *chunk, size_t size) {
  if (size == maxChunkSize)
    munmap(chunk, maxChunkSize);
  else
    std::free(chunk);
}

}  // namespace

TObjectArena *TObjectArena::create() { return new TObjectArena(); }

TObjectArena::~TObjectArena() {
  for (const auto &[chunk, size] : chunks_) freeChunk(chunk, size);
}

void TObjectArena::unhold() {
  if (--holds_ == 0) delete this;
}

void *TObjectArena::allocate(size_t size) {
  size = (size + arenaAlignment - 1) & ~(arenaAlignment - 1);
  if (static_cast<size_t>(end_ - next_) < size) {
    // Chunks grow with the document, so a small one wastes little and a long
    // one needs few.
    const size_t chunk = size > chunkSize_ ? size : chunkSize_;
    char *memory = allocateChunk(chunk);
    if (!memory) throw std::bad_alloc();
    chunks_.emplace_back(memory, chunk);
    reserved_ += chunk;
    next_ = memory;
    end_ = memory + chunk;
    if (chunkSize_ < maxChunkSize) chunkSize_ *= 2;
  }
  void *result = next_;
  next_ += size;
  ++holds_;
  return result;
}

TArenaScope::TArenaScope(TObjectArena *arena) : previous_(currentArena) { currentArena = arena; }

TArenaScope::~TArenaScope() { currentArena = previous_; }

void *arenaAllocate(size_t bytes) {
  TObjectArena *arena = currentArena;
  char *memory;
  if (arena) {
    memory = static_cast<char *>(arena->allocate(bytes + headerSize));
  } else {
    memory = static_cast<char *>(std::malloc(bytes + headerSize));
    if (!memory) throw std::bad_alloc();
  }
  *reinterpret_cast<TObjectArena **>(memory) = arena;
  return memory + headerSize;
}

void arenaFree(void *p) noexcept {
  if (!p) return;
  char *memory = static_cast<char *>(p) - headerSize;
  TObjectArena *arena = *reinterpret_cast<TObjectArena **>(memory);
  if (arena)
    arena->deallocate();
  else
    std::free(memory);
}

void *TArenaObject::operator new(size_t size) { return arenaAllocate(size); }

void TArenaObject::operator delete(void *p) noexcept { arenaFree(p); }

#include "documents/ObjectArenaUnit.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

thread_local TObjectArena *currentArena = nullptr;

// Where the chunks of every arena lie, by start address, so that delete finds
// an object's arena from its address alone: a long document makes millions
// of objects, and a header naming the arena in each of them cost more memory
// than any one kind of object. An address in no chunk came from the heap.
// Arenas are used on one thread at a time, like everything here.
struct TChunkSpan {
  char *start;
  char *end;
  TObjectArena *arena;
};
// Made on first use and never destroyed: objects may be made and deleted
// while the program's statics are made or go.
std::vector<TChunkSpan> &chunkSpanList() {
  static auto *spans = new std::vector<TChunkSpan>();
  return *spans;
}
size_t lastSpan = 0;  // the span found last: objects die in runs

void addChunkSpan(char *start, size_t size, TObjectArena *arena) {
  auto &chunkSpans = chunkSpanList();
  auto at = std::upper_bound(chunkSpans.begin(), chunkSpans.end(), start,
                             [](char *p, const TChunkSpan &span) { return p < span.start; });
  chunkSpans.insert(at, TChunkSpan{start, start + size, arena});
  lastSpan = 0;
}

void removeChunkSpan(char *start) {
  auto &chunkSpans = chunkSpanList();
  auto at = std::lower_bound(chunkSpans.begin(), chunkSpans.end(), start,
                             [](const TChunkSpan &span, char *p) { return span.start < p; });
  if (at != chunkSpans.end() && at->start == start) chunkSpans.erase(at);
  lastSpan = 0;
}

// The arena whose chunk holds p; nullptr for the heap.
TObjectArena *arenaOf(void *p) {
  const auto &chunkSpans = chunkSpanList();
  char *c = static_cast<char *>(p);
  if (lastSpan < chunkSpans.size() && c >= chunkSpans[lastSpan].start && c < chunkSpans[lastSpan].end)
    return chunkSpans[lastSpan].arena;
  auto after = std::upper_bound(chunkSpans.begin(), chunkSpans.end(), c,
                                [](char *q, const TChunkSpan &span) { return q < span.start; });
  if (after == chunkSpans.begin()) return nullptr;
  const auto span = after - 1;
  if (c >= span->end) return nullptr;
  lastSpan = static_cast<size_t>(span - chunkSpans.begin());
  return span->arena;
}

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
  for (const auto &[chunk, size] : chunks_) {
    removeChunkSpan(chunk);
    freeChunk(chunk, size);
  }
}

void TObjectArena::unhold() {
  if (--holds_ == 0) delete this;
}

void *TObjectArena::allocate(size_t size) {
  // Never empty: every object's address lies inside its chunk.
  size = (std::max<size_t>(size, 1) + arenaAlignment - 1) & ~(arenaAlignment - 1);
  if (static_cast<size_t>(end_ - next_) < size) {
    // Chunks grow with the document, so a small one wastes little and a long
    // one needs few.
    const size_t chunk = size > chunkSize_ ? size : chunkSize_;
    char *memory = allocateChunk(chunk);
    if (!memory) throw std::bad_alloc();
    chunks_.emplace_back(memory, chunk);
    addChunkSpan(memory, chunk, this);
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
  if (TObjectArena *arena = currentArena) return arena->allocate(bytes);
  void *memory = std::malloc(bytes > 0 ? bytes : 1);
  if (!memory) throw std::bad_alloc();
  return memory;
}

void arenaFree(void *p) noexcept {
  if (!p) return;
  if (TObjectArena *arena = arenaOf(p))
    arena->deallocate();
  else
    std::free(p);
}

void *TArenaObject::operator new(size_t size) { return arenaAllocate(size); }

void TArenaObject::operator delete(void *p) noexcept { arenaFree(p); }

#include "documents/ObjectArenaUnit.h"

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

constexpr size_t maxChunkSize = 1024 * 1024;

}  // namespace

TObjectArena *TObjectArena::create() { return new TObjectArena(); }

TObjectArena::~TObjectArena() {
  for (char *chunk : chunks_) std::free(chunk);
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
    char *memory = static_cast<char *>(std::malloc(chunk));
    if (!memory) throw std::bad_alloc();
    chunks_.push_back(memory);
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

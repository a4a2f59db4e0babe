#pragma once
// Bulk memory for the many small objects of one document: the elements of
// the element list, the draw elements and the line records of the layout.
//
// A long list makes hundreds of thousands of these objects, all made in one
// pass and freed together at the end. Taking each from the general heap and
// handing each back one by one costs more than laying out the list; an arena
// hands out memory by moving a pointer and frees whole chunks.
//
// Rules:
//  - A class takes part by deriving from TArenaObject. Its objects come from
//    the arena of the innermost TArenaScope alive on the thread, or from the
//    general heap when no scope is open (objects made by hand, as in tests).
//  - Deleting such an object only counts it off; its memory is not reused.
//    An arena lives while its owner holds it or any object of it is alive,
//    so an object may outlive the owner that made it and nothing dangles.
//  - TArenaVector does the same for the buffers of a vector: a buffer comes
//    from the arena in force when it is taken and goes back where it came
//    from.
//  - An arena belongs to one thread; nothing here locks.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Alignment of everything taken from an arena.
inline constexpr size_t arenaAlignment = 8;

class TObjectArena {
 public:
  // A new arena held once by the caller (release it with unhold).
  static TObjectArena *create();
  void hold() { ++holds_; }
  // Frees the arena's chunks once no holder and no object is left.
  void unhold();

  void *allocate(size_t size);
  void deallocate() { unhold(); }
  // Bytes taken from the heap in chunks.
  size_t reservedBytes() const { return reserved_; }

 private:
  TObjectArena() = default;
  ~TObjectArena();
  std::vector<std::pair<char *, size_t>> chunks_;  // memory and size
  char *next_ = nullptr;
  char *end_ = nullptr;
  size_t reserved_ = 0;
  size_t chunkSize_ = 16 * 1024;
  int64_t holds_ = 1;
};

// While alive, objects of arena classes made on this thread come from the
// arena (nullptr: from the general heap). Scopes nest.
class TArenaScope {
 public:
  explicit TArenaScope(TObjectArena *arena);
  ~TArenaScope();
  TArenaScope(const TArenaScope &) = delete;
  TArenaScope &operator=(const TArenaScope &) = delete;

 private:
  TObjectArena *previous_;
};

// The owner's hold on an arena: made with a new arena, unholds it when freed.
class TArenaHandle {
 public:
  TArenaHandle() : arena_(TObjectArena::create()) {}
  ~TArenaHandle() { arena_->unhold(); }
  TArenaHandle(const TArenaHandle &) = delete;
  TArenaHandle &operator=(const TArenaHandle &) = delete;
  TObjectArena *get() const { return arena_; }
  // Lets go of the old arena and takes a fresh one (for a rebuilt tree).
  void renew() {
    arena_->unhold();
    arena_ = TObjectArena::create();
  }

 private:
  TObjectArena *arena_;
};

// Base of the classes whose objects come from the arena in force. A class
// that takes part holds nothing aligned wider than arenaAlignment.
struct TArenaObject {
  static void *operator new(size_t size);
  static void operator delete(void *p) noexcept;
};

// Raw memory from the arena in force (or the heap); arenaFree finds where it
// came from by its address.
void *arenaAllocate(size_t bytes);
void arenaFree(void *p) noexcept;

template <class T>
struct TArenaAllocator {
  static_assert(alignof(T) <= arenaAlignment, "arena memory is aligned to 8 bytes");
  using value_type = T;
  TArenaAllocator() noexcept = default;
  template <class U>
  TArenaAllocator(const TArenaAllocator<U> &) noexcept {}
  T *allocate(size_t n) { return static_cast<T *>(arenaAllocate(n * sizeof(T))); }
  void deallocate(T *p, size_t) noexcept { arenaFree(p); }
  template <class U>
  bool operator==(const TArenaAllocator<U> &) const noexcept {
    return true;
  }
};

template <class T>
using TArenaVector = std::vector<T, TArenaAllocator<T>>;

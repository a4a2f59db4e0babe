#pragma once
// Reference-counted objects and a list that holds references to them.
//
// An object starts with refCount 0. Each list that holds it counts once; the
// last release frees it. Such objects live on the heap; release() on an
// object whose count is already 0 leaves it alone (its creator still frees it).

#include <cstdint>
#include <memory>

#include "base/OwnedObjectUnit.h"

class TReferenceCountedObject_rca : public TObject {
 public:
  int32_t refCount = 0;

  void addRef() { ++refCount; }
  // Decreases the count when it is not 0, and frees the object when it
  // reaches 0.
  void release();
};

class TListOfRCObjects : public TObject {
 public:
  static constexpr int32_t kMaxCount = 0x0FFFFFFF;

  TListOfRCObjects() = default;
  ~TListOfRCObjects() override;
  TListOfRCObjects(const TListOfRCObjects &) = delete;
  TListOfRCObjects &operator=(const TListOfRCObjects &) = delete;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  // The item at the index, nullptr out of range (or for an empty slot).
  TReferenceCountedObject_rca *get(int32_t index) const;

  // Appends the object and counts the reference; its index, or -1 when the
  // list cannot grow (or for no object).
  int32_t add(TReferenceCountedObject_rca *object);
  // Releases the item and moves the following ones down; the capacity is
  // halved when it is above 256 and the count falls below a quarter of it.
  // Nothing for an index out of range.
  void deleteAt(int32_t index);
  // Releases every item; count and capacity 0, the array freed.
  virtual void clear();
  // Nothing when n is below count, above the limit or equal to the capacity.
  void setCapacity(int32_t n);
  // Within 0 and the limit; growing fills the new slots with nothing,
  // shrinking releases the items cut off.
  void setCount(int32_t n);

 private:
  bool grow();

  std::unique_ptr<TReferenceCountedObject_rca *[]> items_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

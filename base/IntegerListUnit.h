#pragma once
// A plain growable list of 32-bit integers (marked grid rows and the like).

#include <cstdint>
#include <memory>

#include "base/OwnedObjectUnit.h"

class TIntegerList : public TObject {
 public:
  static constexpr int32_t kMaxCount = 0x1FFFFFFF;

  TIntegerList() = default;
  ~TIntegerList() override { clear(); }
  TIntegerList(const TIntegerList &) = delete;
  TIntegerList &operator=(const TIntegerList &) = delete;

  int32_t count() const { return count_; }
  int32_t capacity() const { return capacity_; }
  // The values, count() of them (nullptr while the list has no array).
  const int32_t *items() const { return items_.get(); }
  // The value at the index, 0 for an index out of range.
  int32_t get(int32_t index) const { return index >= 0 && index < count_ ? items_[index] : 0; }

  // Appends the value; its index, or -1 when the list cannot grow. When full
  // it grows by 16 while the capacity is 64 or less, else by a quarter of
  // the capacity, at most 1,000.
  int32_t add(int32_t value);
  // Removes the entry; the following ones move down. Nothing for an index out
  // of range; the capacity never shrinks.
  void deleteAt(int32_t index);
  // The first index of the value, or -1.
  int32_t indexOf(int32_t value) const;
  // Deletes the first occurrence; its former index, or -1.
  int32_t remove(int32_t value);
  // Count and capacity 0, the array freed.
  void clear();
  // False when n is below count or above the limit; True without change when
  // n equals the capacity; else the array is resized.
  bool setCapacity(int32_t n);
  // Appends the other list's values (no list or an empty one: True at once);
  // the capacity becomes the exact sum. False when that sum is refused.
  bool addList(const TIntegerList *other);

 private:
  int32_t capacity_ = 0;
  std::unique_ptr<int32_t[]> items_;
  int32_t count_ = 0;
};

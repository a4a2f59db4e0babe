#pragma once
// TItemList: a list of record ids (64-bit), passed between the record store,
// the frames and the tools. It frees nothing but its own array.
//
// Capacity steps: +16 while the capacity is at most 64, then a quarter of the
// capacity (at most 1000). The capacity never shrinks on deletion. Limit:
// 268,435,455 ids; a failed allocation is reported by the result (false / -1)
// and marks the program environment's memory error.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/ListUnit.h"

// Compares two ids: below 0 when a goes first, above 0 when b goes first.
using TItemCompare = std::function<int(int64_t a, int64_t b)>;

// Orders ids from the largest to the smallest (the sign of b minus a).
int compareIdsDescending(int64_t a, int64_t b);

class TItemList : public TObject {
 public:
  TItemList() = default;
  ~TItemList() override;
  TItemList(const TItemList &) = delete;
  TItemList &operator=(const TItemList &) = delete;

  // Appends; the new index, or -1 when the list is full and cannot grow.
  int32_t add(int64_t id);
  // The id, 0 outside the range.
  int64_t get(int32_t index) const;
  // First index of the id, or -1.
  int32_t indexOf(int64_t id) const;
  // Deletes the first occurrence; its former index or -1.
  int32_t remove(int64_t id);
  // Removes the entry (later ones move down); nothing outside the range.
  void deleteAt(int32_t index);
  // Count and capacity 0, array freed.
  void clear();
  // The ids, handed over without a copy; the list is left as clear() leaves it.
  std::vector<int64_t> takeIds();

  // False when n is below the count or above the limit, or when the memory
  // cannot be had (the capacity then stays). True without change for n equal
  // to the capacity.
  bool setCapacity(int32_t n);
  // setCapacity(n) only when the capacity is below n; else true.
  bool ensureCapacity(int32_t n);

  // Appends the other list's ids in one block. True at once for a null or
  // empty other list; else the result of making room for the exact sum.
  bool addList(const TItemList *other);

  // Keeps the first occurrence of every id, in order.
  void removeDuplicates();
  // Sorts in place; entries that compare equal keep their order.
  void sort(const TItemCompare &compare);

  int32_t count() const { return static_cast<int32_t>(items.size()); }
  int32_t capacity() const { return capacity_; }
  const int64_t *data() const { return items.data(); }
  std::vector<int64_t>::const_iterator begin() const { return items.begin(); }
  std::vector<int64_t>::const_iterator end() const { return items.end(); }

 private:
  std::vector<int64_t> items;
  int32_t capacity_ = 0;
};

// One record id per record class number 0..255.
using TIdsOfClasses = std::array<int64_t, 256>;
void clearIdsOfClasses(TIdsOfClasses &ids);

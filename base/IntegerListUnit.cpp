/*
 * Keeps 32-bit integers in a plain array whose first count_ slots are in use. Growth passes
 * through setCapacity, which swaps in a new array only after its allocation succeeded, so a
 * refused growth leaves the list as it was. add makes room in steps, addList for the exact sum.
 */
#include "base/IntegerListUnit.h"

#include <algorithm>
#include <new>

int32_t TIntegerList::add(int32_t value) {
  if (count_ >= capacity_) {
    const int32_t step = capacity_ <= 64 ? 16 : std::min(capacity_ / 4, 1000);
    // The sum is taken in 64 bits and cut to kMaxCount; at that limit wanted equals count_ and the
    // add fails. Capacity 80 gives 100, and 100 gives 125.
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(int64_t{capacity_} + step, kMaxCount));
    if (wanted <= count_ || !setCapacity(wanted)) return -1;
  }
  items_[count_] = value;
  return count_++;
}

void TIntegerList::deleteAt(int32_t index) {
  if (index < 0 || index >= count_) return;
  // Copying forward is right for this overlap because the target lies before the source.
  std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
  --count_;
}

int32_t TIntegerList::indexOf(int32_t value) const {
  for (int32_t i = 0; i < count_; ++i)
    if (items_[i] == value) return i;
  return -1;
}

int32_t TIntegerList::remove(int32_t value) {
  const int32_t index = indexOf(value);
  if (index >= 0) deleteAt(index);
  return index;
}

void TIntegerList::clear() {
  items_.reset();
  count_ = 0;
  capacity_ = 0;
}

bool TIntegerList::setCapacity(int32_t n) {
  if (n < count_ || n > kMaxCount) return false;
  if (n == capacity_) return true;
  std::unique_ptr<int32_t[]> resized;
  if (n > 0) {
    resized.reset(new (std::nothrow) int32_t[static_cast<size_t>(n)]);
    if (!resized) return false;
    std::copy(items_.get(), items_.get() + count_, resized.get());
  }
  items_ = std::move(resized);
  capacity_ = n;
  return true;
}

bool TIntegerList::addList(const TIntegerList *other) {
  if (!other || other->count_ == 0) return true;
  const int64_t sum = int64_t{count_} + other->count_;
  if (sum > kMaxCount) return false;
  // Copy first: the other list may be this one.
  const int32_t otherCount = other->count_;
  if (sum > capacity_ && !setCapacity(static_cast<int32_t>(sum))) return false;
  std::copy(other->items_.get(), other->items_.get() + otherCount, items_.get() + count_);
  count_ = static_cast<int32_t>(sum);
  return true;
}

/*
 * Implements counted references and a growing array that holds them. Adding an object takes a
 * reference; deleting, clearing or shrinking gives it back, which may destroy the object. The
 * removing methods therefore update the list before they release, as a destructor may look at it.
 */
#include "base/RefCountedUnit.h"

#include <algorithm>
#include <new>

void TReferenceCountedObject_rca::release() {
  if (refCount == 0) return;
  if (--refCount == 0) delete this;
}

TListOfRCObjects::~TListOfRCObjects() {
  // Not through the virtual slot: a descendant's part is already gone here.
  TListOfRCObjects::clear();
}

TReferenceCountedObject_rca *TListOfRCObjects::get(int32_t index) const {
  return index >= 0 && index < count_ ? items_[index] : nullptr;
}

bool TListOfRCObjects::grow() {
  // Capacity goes 0, 4, 12, 28, then by 16 up to 140; from 128 on a quarter is added too, so 140
  // becomes 191.
  int32_t step = capacity_ < 4 ? 4 : capacity_ <= 8 ? 8 : 16;
  if (capacity_ >= 128) step += capacity_ / 4;
  const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(int64_t{capacity_} + step, kMaxCount));
  setCapacity(wanted);
  // setCapacity reports no failure; at the limit or without memory the capacity is simply
  // unchanged.
  return capacity_ > count_;
}

int32_t TListOfRCObjects::add(TReferenceCountedObject_rca *object) {
  if (!object) return -1;
  if (count_ >= capacity_ && !grow()) return -1;
  items_[count_] = object;
  object->addRef();
  return count_++;
}

void TListOfRCObjects::deleteAt(int32_t index) {
  if (index < 0 || index >= count_) return;
  TReferenceCountedObject_rca *item = items_[index];
  std::copy(items_.get() + index + 1, items_.get() + count_, items_.get() + index);
  --count_;
  // With capacity 300, count 74 is below 75 and the array shrinks to 150, leaving room before it
  // must grow again.
  if (capacity_ > 256 && count_ < capacity_ / 4) setCapacity(capacity_ / 2);
  if (item) item->release();
}

void TListOfRCObjects::clear() {
  // Detach first, so that an item's destructor never sees a half-cleared list.
  std::unique_ptr<TReferenceCountedObject_rca *[]> old = std::move(items_);
  const int32_t oldCount = count_;
  count_ = 0;
  capacity_ = 0;
  for (int32_t i = 0; i < oldCount; ++i)
    if (old[i]) old[i]->release();
}

void TListOfRCObjects::setCapacity(int32_t n) {
  if (n < count_ || n > kMaxCount || n == capacity_) return;
  std::unique_ptr<TReferenceCountedObject_rca *[]> resized;
  if (n > 0) {
    resized.reset(new (std::nothrow) TReferenceCountedObject_rca *[static_cast<size_t>(n)]);
    // The old array and its items stay in use.
    if (!resized) return;
    std::copy(items_.get(), items_.get() + count_, resized.get());
  }
  items_ = std::move(resized);
  capacity_ = n;
}

void TListOfRCObjects::setCount(int32_t n) {
  if (n < 0 || n > kMaxCount) return;
  if (n > capacity_) {
    setCapacity(n);
    if (capacity_ < n) return;
  }
  // Slots behind the count hold stale or unset pointers, so they are emptied before the count
  // covers them.
  for (int32_t i = count_; i < n; ++i) items_[i] = nullptr;
  // Cut references are released: the list counted them, and nobody else
  // could give them back.
  const int32_t oldCount = count_;
  // Lowered before the releases, so get no longer returns an item being released.
  count_ = std::min(count_, n);
  for (int32_t i = n; i < oldCount; ++i)
    if (items_[i]) items_[i]->release();
  count_ = n;
}

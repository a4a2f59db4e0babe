/*
 * Holds object pointers in a vector, with capacity_ as the list's own account of the room. Removal
 * is built in layers: extractAt takes the entry out and may shrink the array, deleteAt adds the
 * freeing, and extract and remove find the index first. deleteAt depends on the entry being gone
 * already, since the object is freed only when indexOf finds it nowhere else.
 */
#include "base/ListUnit.h"

#include <unordered_set>

namespace {
// The growth step of a full list of capacity c.
int32_t growthStep(int32_t c) {
  // From an empty list the steps give 4, 12, 28, 44 and so on to 124 and 140; 140 then adds 16 +
  // 35 and becomes 191.
  if (c >= 128) return 16 + c / 4;
  if (c > 8) return 16;
  if (c >= 4) return 8;
  return 4;
}
}  // namespace

TObjectList::~TObjectList() { TObjectList::clear(); }

// Callers make sure that n is at least count(): with less, assign would outgrow the reserve and
// capacity_ would be too low.
void TObjectList::reallocate(int32_t n) {
  if (n < static_cast<int32_t>(items.capacity())) {
    std::vector<TObject *> smaller;
    smaller.reserve(static_cast<size_t>(n));
    smaller.assign(items.begin(), items.end());
    items.swap(smaller);
  } else {
    items.reserve(static_cast<size_t>(n));
  }
  capacity_ = n;
}

int32_t TObjectList::add(TObject *item) {
  if (count() >= capacity_) {
    if (capacity_ >= maxListSize) return -1;
    int64_t next = static_cast<int64_t>(capacity_) + growthStep(capacity_);
    reallocate(static_cast<int32_t>(next > maxListSize ? maxListSize : next));
  }
  items.push_back(item);
  return count() - 1;
}

void TObjectList::addList(const TObjectList *other) {
  if (!other || other->items.empty()) return;
  int64_t sum = static_cast<int64_t>(count()) + other->count();
  if (sum > maxListSize) return;
  if (sum > capacity_) reallocate(static_cast<int32_t>(sum));
  if (other == this) {
    // insert must not read from the vector it is changing, so a list added to itself goes through
    // a copy.
    std::vector<TObject *> copy(items);
    items.insert(items.end(), copy.begin(), copy.end());
  } else {
    items.insert(items.end(), other->items.begin(), other->items.end());
  }
}

TObject *TObjectList::get(int32_t index) const {
  if (index < 0 || index >= count()) return nullptr;
  return items[static_cast<size_t>(index)];
}

int32_t TObjectList::indexOf(const TObject *item) const {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == item) return static_cast<int32_t>(i);
  return -1;
}

void TObjectList::setCapacity(int32_t n) {
  if (n < count() || n > maxListSize || n == capacity_) return;
  reallocate(n);
}

void TObjectList::setCount(int32_t n) {
  if (n < 0 || n > maxListSize) return;
  if (n > capacity_) reallocate(n);
  items.resize(static_cast<size_t>(n), nullptr);
}

void TObjectList::shrinkAfterRemoval() {
  // With capacity 400 the array is cut to 200 once 99 entries remain; halving rather than fitting
  // leaves room for new entries.
  if (capacity_ > 256 && count() < capacity_ / 4) reallocate(capacity_ / 2);
}

void TObjectList::freeIfUnreferenced(TObject *obj) {
  if (ownsItems && obj && indexOf(obj) < 0) delete obj;
}

void TObjectList::deleteAt(int32_t index) {
  TObject *obj = extractAt(index);
  freeIfUnreferenced(obj);
}

TObject *TObjectList::extractAt(int32_t index) {
  if (index < 0 || index >= count()) return nullptr;
  TObject *obj = items[static_cast<size_t>(index)];
  items.erase(items.begin() + index);
  shrinkAfterRemoval();
  return obj;
}

int32_t TObjectList::extract(const TObject *item) {
  int32_t index = indexOf(item);
  if (index >= 0) extractAt(index);
  return index;
}

int32_t TObjectList::remove(const TObject *item) {
  int32_t index = indexOf(item);
  if (index >= 0) deleteAt(index);
  return index;
}

bool TObjectList::clearPointer(TObject *item, bool doFree) {
  if (!item) return false;
  bool found = false;
  for (auto &entry : items) {
    if (entry == item) {
      entry = nullptr;
      found = true;
    }
  }
  // The delete stands after the loop, so an object held by several entries is freed once, and no
  // entry points to it when its destructor runs. ownsItems plays no part here.
  if (found && doFree) delete item;
  return found;
}

void TObjectList::exchange(int32_t i, int32_t j) {
  if (i < 0 || j < 0 || i >= count() || j >= count()) return;
  std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
}

void TObjectList::clear() {
  // The list is emptied before anything is freed, so a destructor that looks
  // at the list sees it empty rather than half freed.
  std::vector<TObject *> old;
  old.swap(items);
  capacity_ = 0;
  if (!ownsItems) return;
  std::unordered_set<TObject *> freed;
  freed.reserve(old.size());
  for (TObject *obj : old) {
    if (obj && freed.insert(obj).second) delete obj;
  }
}

/*
 * Keeps 64-bit ids in a vector and counts the agreed room separately in capacity_, since a vector
 * may hold more than was requested. add and addList make room through setCapacity before they
 * write, and that is where a failed allocation becomes a false result and a memory error mark.
 * Removing entries leaves capacity_ alone; clear and takeIds set it to 0.
 */
#include "base/ItemListUnit.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "base/PgmSetUnit.h"

namespace {
// The growth step of a full id list of capacity c.
int32_t itemGrowthStep(int32_t c) {
  if (c <= 64) return 16;
  return std::min<int32_t>(c / 4, 1000);
}

void noteMemoryError() { getPgmSet().memoryError = true; }
}  // namespace

// Comparing instead of subtracting avoids overflow for ids far apart. For a = 5 and b = 9 the
// result is 1 - 0 = 1, so 9 goes first.
int compareIdsDescending(int64_t a, int64_t b) { return (b > a) - (b < a); }

TItemList::~TItemList() { clear(); }

bool TItemList::setCapacity(int32_t n) {
  if (n < count() || n > maxListSize) return false;
  if (n == capacity_) return true;
  try {
    if (n < static_cast<int32_t>(items.capacity())) {
      // reserve never shrinks a vector, so a smaller capacity needs a new one to swap in; if its
      // allocation throws, items is still untouched.
      std::vector<int64_t> smaller;
      smaller.reserve(static_cast<size_t>(n));
      smaller.assign(items.begin(), items.end());
      items.swap(smaller);
    } else {
      items.reserve(static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc &) {
    noteMemoryError();
    return false;
  }
  capacity_ = n;
  return true;
}

bool TItemList::ensureCapacity(int32_t n) { return capacity_ < n ? setCapacity(n) : true; }

int32_t TItemList::add(int64_t id) {
  if (count() >= capacity_) {
    int64_t next = static_cast<int64_t>(capacity_) + itemGrowthStep(capacity_);
    if (capacity_ >= maxListSize || !setCapacity(static_cast<int32_t>(std::min<int64_t>(next, maxListSize))))
      return -1;
  }
  items.push_back(id);
  return count() - 1;
}

int64_t TItemList::get(int32_t index) const {
  if (index < 0 || index >= count()) return 0;
  return items[static_cast<size_t>(index)];
}

int32_t TItemList::indexOf(int64_t id) const {
  auto it = std::find(items.begin(), items.end(), id);
  return it == items.end() ? -1 : static_cast<int32_t>(it - items.begin());
}

int32_t TItemList::remove(int64_t id) {
  int32_t index = indexOf(id);
  if (index >= 0) deleteAt(index);
  return index;
}

void TItemList::deleteAt(int32_t index) {
  if (index < 0 || index >= count()) return;
  items.erase(items.begin() + index);
}

void TItemList::clear() {
  std::vector<int64_t>().swap(items);
  capacity_ = 0;
}

std::vector<int64_t> TItemList::takeIds() {
  std::vector<int64_t> ids = std::move(items);
  clear();
  return ids;
}

bool TItemList::addList(const TItemList *other) {
  if (!other || other->items.empty()) return true;
  int64_t sum = static_cast<int64_t>(count()) + other->count();
  if (sum > maxListSize) return false;
  if (!ensureCapacity(static_cast<int32_t>(sum))) return false;
  if (other == this) {
    // n is fixed first, as items.size() rises with each push_back; insert may not be given a range
    // of its own vector.
    size_t n = items.size();
    for (size_t i = 0; i < n; ++i) items.push_back(items[i]);  // capacity is already there
  } else {
    items.insert(items.end(), other->items.begin(), other->items.end());
  }
  return true;
}

void TItemList::removeDuplicates() {
  if (items.size() < 2) return;
  std::unordered_set<int64_t> seen;
  seen.reserve(items.size());
  // insert reports false for an id already seen, so 7, 3, 7 becomes 7, 3.
  auto kept = std::remove_if(items.begin(), items.end(), [&seen](int64_t id) { return !seen.insert(id).second; });
  items.erase(kept, items.end());
}

void TItemList::sort(const TItemCompare &compare) {
  if (items.empty() || !compare) return;
  std::stable_sort(items.begin(), items.end(), [&compare](int64_t a, int64_t b) { return compare(a, b) < 0; });
}

void clearIdsOfClasses(TIdsOfClasses &ids) { ids.fill(0); }

#pragma once
// The program's growable object lists.
//
// TObjectList keeps raw object pointers in order. A plain list (ownsItems
// false) never frees anything. An owning list (TObjectOwnerList, or ownsItems
// set) frees an object when it leaves the list by deleteAt/remove/clear or with
// the list, but only once: the same object may stand at several indexes and is
// freed when its last entry goes. extractAt/extract/setCount never free.
// Because one object may stand several times, an owning list keeps plain
// pointers and does the freeing itself instead of holding unique_ptrs.
//
// Capacity follows fixed steps (4, 12, 28, 44 ... then +16+c/4 from 128), and
// a large list that has become mostly empty halves its capacity on deletion.
// Limit: 268,435,455 entries; a list that cannot grow refuses to add (-1).
//
// Note for descendants: C++ does not dispatch virtual calls from a base
// destructor, so a class that overrides clear() calls it from its own
// destructor when its clear() must run at the end.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/OwnedObjectUnit.h"

// Largest number of entries of TObjectList and TItemList (hex 0FFFFFFF).
inline constexpr int32_t maxListSize = 268435455;

class TObjectList : public TActionObject {
 public:
  TObjectList() = default;
  explicit TObjectList(bool owns) : ownsItems(owns) {}
  ~TObjectList() override;

  // Appends; the index of the new entry, -1 when the list is full.
  int32_t add(TObject *item);
  // Appends the other list's entries in order (nothing for a null list or when
  // the sum would pass the limit). The capacity rises to the exact sum.
  void addList(const TObjectList *other);

  // The entry, nullptr outside the range.
  TObject *get(int32_t index) const;
  template <class T>
  T *getAs(int32_t index) const {
    return dynamic_cast<T *>(get(index));
  }
  // First index holding the object, or -1.
  int32_t indexOf(const TObject *item) const;

  // Reallocates to n entries when n is at least count, at most the limit and
  // differs from the capacity; otherwise nothing.
  void setCapacity(int32_t n);
  // Nothing for n < 0 or above the limit. A larger count fills with nullptr;
  // a smaller one cuts without freeing.
  void setCount(int32_t n);

  // Removes the entry (later ones move down); an owning list frees the object
  // unless it still stands at another index. Nothing outside the range.
  void deleteAt(int32_t index);
  // As deleteAt but never frees; returns the object (nullptr outside the range).
  TObject *extractAt(int32_t index);
  // extractAt of the first index of the object; that index or -1.
  int32_t extract(const TObject *item);
  // deleteAt of the first index of the object; that index or -1.
  int32_t remove(const TObject *item);
  // Sets every entry holding the item to nullptr (the count stays); when one
  // was found and doFree is set, frees the item. True when found.
  bool clearPointer(TObject *item, bool doFree);
  // Swaps two entries; nothing when either index is out of range.
  void exchange(int32_t i, int32_t j);

  // Empties the list (an owning list frees each object once); afterwards
  // count and capacity are 0.
  virtual void clear();

  int32_t count() const { return static_cast<int32_t>(items.size()); }
  int32_t capacity() const { return capacity_; }

  // Range access over the entries.
  std::vector<TObject *>::const_iterator begin() const { return items.begin(); }
  std::vector<TObject *>::const_iterator end() const { return items.end(); }

  bool ownsItems = false;

 protected:
  std::vector<TObject *> items;

 private:
  void reallocate(int32_t n);
  void shrinkAfterRemoval();
  // Frees obj when the list owns it and no entry holds it any more.
  void freeIfUnreferenced(TObject *obj);
  int32_t capacity_ = 0;
};

// A list that owns and frees its items.
class TObjectOwnerList : public TObjectList {
 public:
  TObjectOwnerList() : TObjectList(true) {}

  using TObjectList::add;
  // Hands a new object to the list; the index, or -1 (the object is then freed).
  template <class T>
  int32_t add(std::unique_ptr<T> item) {
    int32_t index = TObjectList::add(item.get());
    if (index >= 0) (void)item.release();
    return index;
  }
};

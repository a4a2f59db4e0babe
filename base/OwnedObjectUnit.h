#pragma once
// Objects that know their owner, and owners that free what they own.
//
// TObject is the common root of everything the program's own lists hold; its
// destructor is virtual, so a list or an owner frees any descendant through a
// TObject pointer.
//
// Ownership rules:
//  - An owner adopts an object with adopt(); from then on the owner frees it
//    (freeOwned() or the owner's destructor), last adopted first.
//  - A TOwnedObject remembers its owner. When it is freed before the owner, its
//    destructor takes it out of the owner's list, so the owner never frees it
//    a second time. Adopting it into another owner releases it from the first.
//  - An object adopted without being a TOwnedObject has no way back: whoever
//    frees it early must release() it first.
// Everything here is single-threaded.

#include <memory>
#include <vector>

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject &) = default;
  TObject &operator=(const TObject &) = default;
};

class TOwnerObject;

class TOwnedObject : public TObject {
 public:
  TOwnedObject() = default;
  // Takes itself out of its owner's list.
  ~TOwnedObject() override;
  // An owner link is not copied along with an object.
  TOwnedObject(const TOwnedObject &) = delete;
  TOwnedObject &operator=(const TOwnedObject &) = delete;

  TOwnerObject *owner = nullptr;  // set and cleared only by TOwnerObject
};

class TOwnerObject : public TOwnedObject {
 public:
  TOwnerObject() = default;
  // Frees every owned object, then leaves its own owner.
  ~TOwnerObject() override;

  // Takes ownership of the object. False (nothing changes, the caller keeps
  // the object) when owner or object is null or both are the same object.
  // A TOwnedObject owned by another owner is released from it first. Adopting
  // an object twice keeps one entry.
  static bool adopt(TOwnerObject *owner, TObject *object);
  bool adopt(TObject *object) { return adopt(this, object); }

  // Gives up ownership without freeing: the object leaves the list (the list
  // goes when it becomes empty); a TOwnedObject owned by this owner gets no
  // owner. Nothing for a null owner.
  static void release(TOwnerObject *owner, TObject *object);
  void release(TObject *object) { release(this, object); }

  // Frees every owned object, from the last adopted to the first. The list is
  // detached before, so the objects' destructors find nothing to release.
  static void freeOwned(TOwnerObject *owner);
  void freeOwned() { freeOwned(this); }

  // Replaces what a member reference points to: when it holds another object
  // that this owner owns, that object is freed; then the reference takes the
  // new object, which is adopted. Returns the result of adopt.
  static bool setOwned(TOwnerObject *owner, TObject *&reference, TObject *newObject);
  template <class T>
  bool setOwned(T *&reference, T *newObject) {
    TObject *ref = reference;
    bool ok = setOwned(this, ref, newObject);
    reference = static_cast<T *>(ref);
    return ok;
  }

  // True when the object is in this owner's list.
  bool owns(const TObject *object) const;
  // Number of owned objects.
  int ownedCount() const { return ownedList ? static_cast<int>(ownedList->size()) : 0; }

 private:
  friend class TOwnedObject;
  // Drops the list entry of an object that is being freed elsewhere.
  void forgetOwned(TObject *object);

  // Created on the first adoption, dropped when it becomes empty.
  std::unique_ptr<std::vector<std::unique_ptr<TObject>>> ownedList;
};

// Reacts to requests sent by other objects.
class TActionObject : public TOwnerObject {
 public:
  // A request from sender; true when it was handled. The base does nothing.
  virtual bool doAction(bool flag, TObject *sender);
};

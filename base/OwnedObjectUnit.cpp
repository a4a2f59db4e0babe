#include "base/OwnedObjectUnit.h"

#include <algorithm>

TOwnedObject::~TOwnedObject() {
  if (owner) {
    TOwnerObject *o = owner;
    owner = nullptr;
    o->forgetOwned(this);
  }
}

TOwnerObject::~TOwnerObject() { freeOwned(this); }

void TOwnerObject::forgetOwned(TObject *object) {
  if (!ownedList) return;
  auto &list = *ownedList;
  // Search from the end: objects are mostly freed in reverse order of adoption.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->get() == object) {
      (void)it->release();  // the object is being freed by someone else
      list.erase(std::next(it).base());
      break;
    }
  }
  if (list.empty()) ownedList.reset();
}

bool TOwnerObject::owns(const TObject *object) const {
  if (!ownedList || !object) return false;
  for (const auto &p : *ownedList)
    if (p.get() == object) return true;
  return false;
}

bool TOwnerObject::adopt(TOwnerObject *owner, TObject *object) {
  if (!owner || !object || static_cast<TObject *>(owner) == object) return false;
  bool listed = false;
  if (auto *owned = dynamic_cast<TOwnedObject *>(object)) {
    if (owned->owner == owner) {
      listed = true;  // an owned object is always in its owner's list
    } else {
      if (owned->owner) release(owned->owner, object);
      owned->owner = owner;
    }
  } else {
    listed = owner->owns(object);
  }
  if (!listed) {
    if (!owner->ownedList) owner->ownedList = std::make_unique<std::vector<std::unique_ptr<TObject>>>();
    owner->ownedList->emplace_back(object);
  }
  return true;
}

void TOwnerObject::release(TOwnerObject *owner, TObject *object) {
  if (!owner || !object) return;
  owner->forgetOwned(object);
  if (auto *owned = dynamic_cast<TOwnedObject *>(object); owned && owned->owner == owner) owned->owner = nullptr;
}

void TOwnerObject::freeOwned(TOwnerObject *owner) {
  if (!owner || !owner->ownedList) return;
  // Detached first: an owned object's destructor then finds nothing to release.
  auto list = std::move(owner->ownedList);
  while (!list->empty()) {
    std::unique_ptr<TObject> last = std::move(list->back());
    list->pop_back();
    last.reset();
  }
}

bool TOwnerObject::setOwned(TOwnerObject *owner, TObject *&reference, TObject *newObject) {
  if (reference && reference != newObject && owner) {
    auto *old = dynamic_cast<TOwnedObject *>(reference);
    if (old && old->owner == owner) {
      delete old;  // its destructor takes it out of the owner's list
      reference = nullptr;
    }
  }
  reference = newObject;
  return adopt(owner, newObject);
}

bool TActionObject::doAction(bool, TObject *) { return false; }

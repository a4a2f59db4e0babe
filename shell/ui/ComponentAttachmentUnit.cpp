/*
 * Files attachments under the address of a Qt object, spread over 256 buckets of mounts. Setting
 * goes through getMount, which makes the mount on first use and listens for the object's end;
 * reading and removing go through findMount, which makes nothing. A mount stays until its object
 * is destroyed, even when its last attachment is gone. Deleting an attachment can call back into
 * this code, so entries are unlinked or marked `freed` before the delete.
 */
#include "shell/ui/ComponentAttachmentUnit.h"

TMount::~TMount() {
  // Set before anything is deleted: an attachment's destructor may call setAttachment or
  // removeAttachment, and both return at once while this is true.
  destroying = true;
  if (!attachments) return;
  // From the last kind to the first; the map is not touched by removals while
  // destroying, so iterating it stays valid.
  for (auto it = attachments->rbegin(); it != attachments->rend(); ++it) {
    TComponentAttachment *a = it->second;
    if (!a) continue;
    // An attachment that meanwhile points to another mount keeps that link.
    if (a->mount == this) a->mount = nullptr;
    if (a->ownedByMount && !a->freed) {
      a->freed = true;
      delete a;
    }
  }
  attachments.reset();
}

void TMount::setAttachment(int32_t kind, TComponentAttachment *attachment) {
  if (destroying) return;
  if (!attachments) {
    if (!attachment) return;
    attachments = std::make_unique<std::map<int32_t, TComponentAttachment *>>();
  }
  auto it = attachments->find(kind);
  TComponentAttachment *old = it != attachments->end() ? it->second : nullptr;
  if (old == attachment) return;
  if (old && old->ownedByMount && !old->freed) {
    old->freed = true;
    delete old;  // its destructor may remove the kind itself
  }
  // The delete above may have removed the last kind and with it the whole map, so `it` is not used
  // again and the map is made anew. With a nullptr attachment the new map is empty and is dropped
  // again below.
  if (!attachments) attachments = std::make_unique<std::map<int32_t, TComponentAttachment *>>();
  if (attachment) {
    attachment->mount = this;
    (*attachments)[kind] = attachment;
  } else {
    attachments->erase(kind);
    if (attachments->empty()) attachments.reset();
  }
}

TComponentAttachment *TMount::getAttachment(int32_t kind) const {
  if (!attachments) return nullptr;
  auto it = attachments->find(kind);
  return it != attachments->end() ? it->second : nullptr;
}

void TMount::removeAttachment(int32_t kind) {
  if (destroying || !attachments) return;
  auto it = attachments->find(kind);
  if (it == attachments->end()) return;
  TComponentAttachment *removed = it->second;
  // The entry goes before the delete, so a destructor that removes the same kind again finds
  // nothing.
  attachments->erase(it);
  if (attachments->empty()) attachments.reset();
  if (removed && removed->mount == this) removed->mount = nullptr;
  if (removed && removed->ownedByMount && !removed->freed) {
    removed->freed = true;
    delete removed;
  }
}

TComponentMap::~TComponentMap() {
  for (auto &bucket : buckets_) {
    if (!bucket) continue;
    // Cut before the bucket's mounts are freed, so that the end of one of these objects no longer
    // calls componentDestroyed.
    for (auto &entry : *bucket) QObject::disconnect(entry.second->component, nullptr, this, nullptr);
    bucket.reset();
  }
}

TMount *TComponentMap::getMount(QObject *component) {
  if (!component) return nullptr;
  if (TMount *m = findMount(component)) return m;
  // Address 0x1240 gives 0x1240 >> 5 = 146, and 0x3240 gives 402 & 255 = 146 as well, so the
  // bucket is keyed by the full address.
  auto &bucket = buckets_[bucketOf(component)];
  if (!bucket) bucket = std::make_unique<TBucket>();
  auto mount = std::make_unique<TMount>(component);
  TMount *result = mount.get();
  (*bucket)[reinterpret_cast<uintptr_t>(component)] = std::move(mount);
  // Connected once for each mount. The direct call removes the mount while the object is still
  // being destroyed, before a new object can get the same address and find the old mount.
  QObject::connect(component, &QObject::destroyed, this, [this](QObject *o) { componentDestroyed(o); },
                   Qt::DirectConnection);
  return result;
}

TMount *TComponentMap::findMount(QObject *component) const {
  if (!component) return nullptr;
  const auto &bucket = buckets_[bucketOf(component)];
  if (!bucket) return nullptr;
  auto it = bucket->find(reinterpret_cast<uintptr_t>(component));
  return it != bucket->end() ? it->second.get() : nullptr;
}

bool TComponentMap::setAttachment(QObject *component, int32_t kind, TComponentAttachment *attachment) {
  TMount *m = getMount(component);
  // Fails on a null component alone; the attachment is then not stored and stays with the caller.
  if (!m) return false;
  m->setAttachment(kind, attachment);
  return true;
}

TComponentAttachment *TComponentMap::getAttachment(QObject *component, int32_t kind) const {
  TMount *m = findMount(component);
  return m ? m->getAttachment(kind) : nullptr;
}

void TComponentMap::removeAttachment(QObject *component, int32_t kind) {
  if (TMount *m = findMount(component)) m->removeAttachment(kind);
}

std::vector<TComponentAttachment *> TComponentMap::listAttachments(int32_t kind) const {
  std::vector<TComponentAttachment *> result;
  for (const auto &bucket : buckets_) {
    if (!bucket) continue;
    for (const auto &entry : *bucket)
      if (TComponentAttachment *a = entry.second->getAttachment(kind)) result.push_back(a);
  }
  return result;
}

size_t TComponentMap::mountCount() const {
  size_t n = 0;
  for (const auto &bucket : buckets_)
    if (bucket) n += bucket->size();
  return n;
}

void TComponentMap::componentDestroyed(QObject *component) {
  auto &bucket = buckets_[bucketOf(component)];
  if (!bucket) return;
  auto it = bucket->find(reinterpret_cast<uintptr_t>(component));
  if (it == bucket->end()) return;
  // Take the mount out first, so an attachment that removes itself while
  // being freed finds no mount any more.
  std::unique_ptr<TMount> mount = std::move(it->second);
  bucket->erase(it);
  if (bucket->empty()) bucket.reset();
  mount.reset();
}

TComponentMap &componentMap() {
  // As the map is not deleted, objects destroyed late in the program's end can still reach it.
  static TComponentMap *map = new TComponentMap;  // lives until the program ends
  return *map;
}

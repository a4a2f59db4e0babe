#pragma once
// Own objects hung on any Qt object without deriving classes.
//
// One program-wide map keeps, for every object that has attachments, a
// mount holding them by a 32-bit kind number. When the object is destroyed
// the map hears of it (QObject::destroyed) and drops the mount, which frees
// the attachments it owns. An attachment may detach itself from its own
// destructor: a mount that is being destroyed ignores such removals, and the
// `freed` mark keeps anything from being freed twice.

#include <QObject>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TMount;

class TComponentAttachment {
 public:
  TComponentAttachment() = default;
  TComponentAttachment(const TComponentAttachment &) = delete;
  TComponentAttachment &operator=(const TComponentAttachment &) = delete;
  virtual ~TComponentAttachment() { freed = true; }

  bool ownedByMount = false;  // the mount frees it
  bool freed = false;         // its destruction has begun
  TMount *mount = nullptr;    // nullptr when detached
};

class TMount {
 public:
  explicit TMount(QObject *component) : component(component) {}
  TMount(const TMount &) = delete;
  TMount &operator=(const TMount &) = delete;
  ~TMount();

  QObject *component;
  // kind -> attachment (not owning the values); made on the first attachment,
  // dropped when it becomes empty.
  std::unique_ptr<std::map<int32_t, TComponentAttachment *>> attachments;
  bool destroying = false;

  // Stores the attachment under the kind; an old owned one is freed; a
  // nullptr removes the kind.
  void setAttachment(int32_t kind, TComponentAttachment *attachment);
  TComponentAttachment *getAttachment(int32_t kind) const;
  void removeAttachment(int32_t kind);
};

class TComponentMap : public QObject {
 public:
  TComponentMap() = default;
  ~TComponentMap() override;

  TMount *getMount(QObject *component);
  TMount *findMount(QObject *component) const;
  bool setAttachment(QObject *component, int32_t kind, TComponentAttachment *attachment);
  TComponentAttachment *getAttachment(QObject *component, int32_t kind) const;
  void removeAttachment(QObject *component, int32_t kind);
  // Every attachment of the kind, bucket by bucket and mount by mount.
  std::vector<TComponentAttachment *> listAttachments(int32_t kind) const;
  // Number of objects that have a mount (for tests and checks).
  size_t mountCount() const;

 private:
  using TBucket = std::map<uintptr_t, std::unique_ptr<TMount>>;
  static size_t bucketOf(const QObject *component) { return (reinterpret_cast<uintptr_t>(component) >> 5) & 255; }
  void componentDestroyed(QObject *component);
  std::array<std::unique_ptr<TBucket>, 256> buckets_;
};

// The program-wide map, made on first use.
TComponentMap &componentMap();

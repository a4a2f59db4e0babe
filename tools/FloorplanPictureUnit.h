#pragma once
// A floor plan picture and the views made from it.
//
// The first view is always the picture itself (rotation 0, zoom 100,
// without symbols). Other views are made from it on demand: zoomed (fine
// resampling) and turned by quarter turns, and, by the plan view, with the
// door symbols drawn in. A view is found by its key: rotation, zoom and
// whether the symbols are drawn in.
//
// Views are kept for reuse, so returning to a zoom and rotation already
// seen costs no resampling. They are held under a byte cap: when the views
// together hold more bytes than the cap, the views used least recently go
// first, but never the picture itself, nor the view that is being shown
// (pinned), nor the one just made. One large plan taken through every zoom
// and turn would otherwise hold several gigabytes.
//
// Bitmaps are shared: the zoom-100 view is the picture, and a window that
// shows a view keeps it alive while it paints, even when the cache lets it
// go meanwhile.
//
// A view with symbols can carry the pixels its symbols cover ("beneath"):
// put back, they give the view without symbols. The plan view draws the
// symbols straight into the zoomed picture it has just made and keeps only
// those pixels, so one zoom holds one large bitmap, not two; the zoomed
// picture is made again from them (one copy, no resampling) when the
// symbols change.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/GraphicsHelpers.h"
#include "tools/PictureFileHelpers.h"

// The most bytes the views of one picture hold together (the picture and
// the shown view stay even beyond it).
inline constexpr uint64_t kPictureViewCacheBytes = 2ull << 30;

struct TViewKey {
  uint16_t rotation = 0;  // 0, 90, 180, 270
  uint16_t zoom = 100;    // percent; 0 counts as 100
  uint8_t withSymbols = 0;
  bool operator==(const TViewKey &other) const;
};

using TSharedBitmap = std::shared_ptr<const TBitmap24>;

// A copy of the bitmap to draw into; a large one's pixels go on huge pages
// (platform/Memory), so the copy is not paid in page faults.
std::shared_ptr<TBitmap24> copyOfBitmap(const TBitmap24 &bitmap);

class TPictureView {
 public:
  TSharedBitmap bitmap;
  uint16_t rotation = 0;
  uint16_t zoom = 100;
  uint8_t withSymbols = 0;
  uint64_t lastUse = 0;
  // For a view with symbols: the pixels under them, in drawing order;
  // putting them back gives the view without symbols.
  std::optional<std::vector<TPixelPatch>> beneath;
  TViewKey key() const { return {rotation, zoom, withSymbols}; }
  uint64_t bytes() const;
};

class TPictureViews {
 public:
  std::string fileName;
  int32_t width = 0;   // the picture's own size
  int32_t height = 0;
  uint64_t byteCap = kPictureViewCacheBytes;

  // Loads the file as the first view. False (and the views as they were)
  // when it cannot be read; result says why.
  bool load(const std::string &file, TPictureFileResult *result = nullptr);
  // The view with the key, or nullptr.
  TPictureView *find(TViewKey key);
  // The view with the key, without symbols, when missing made from the
  // picture (scaled, then turned), or from the same view with symbols when
  // that carries the pixels beneath them; nullptr without a picture.
  TPictureView *get(TViewKey key);
  // Stores the bitmap under the key (replacing an older one), with the
  // pixels beneath its symbols when known.
  TPictureView *put(TViewKey key, TSharedBitmap bitmap,
                    std::optional<std::vector<TPixelPatch>> beneath = std::nullopt);
  // The bitmap of the view with the key, to be changed in place: the view
  // leaves the cache. nullptr (and the view stays) when there is none, when
  // it is the picture itself, or when its bitmap is held elsewhere too.
  std::shared_ptr<TBitmap24> take(TViewKey key);
  // The view shown now; never let go by the cache.
  void pin(TViewKey key) { pinned_ = key; hasPin_ = true; }

  int32_t count() const { return int32_t(items_.size()); }
  TPictureView *item(int32_t index) const { return items_[size_t(index)].get(); }
  uint64_t bytesHeld() const;

 private:
  void touch(TPictureView *view) { view->lastUse = ++clock_; }
  // Lets the least recently used views go until the cap holds, keeping the
  // picture, the pinned view and keep.
  void trim(const TPictureView *keep);
  std::vector<std::unique_ptr<TPictureView>> items_;
  uint64_t clock_ = 0;
  TViewKey pinned_;
  bool hasPin_ = false;
};

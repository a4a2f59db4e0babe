#pragma once
// A floor plan picture and the views made from it.
//
// The first view is always the picture itself (rotation 0, zoom 100,
// without symbols). Other views are made from it: zoomed (fine resampling)
// and turned by quarter turns, and, by the plan view, with the door symbols
// drawn in. A view is found by its key: rotation, zoom and whether the
// symbols are drawn in.
//
// A view holds no pixels of its own. It is what to draw: the picture it is
// made from, the resampling of its zoom, the turn, grey or colour, and the
// symbols placed at its zoom as they were when it was made; the pixels of
// any rectangle of it are made when asked for (renderArea), pixel for pixel
// those of the whole view made at once (the zoomed picture, made grey, the
// symbols drawn into it upright, then turned). So the views of a plan cost
// the picture once, whatever the zoom and turn: a plan of 180 million
// pixels at zoom 200 would otherwise need more than two gigabytes a view.
// The window asks only for what it shows.
//
// The picture and the views are shared: a window that shows a view keeps
// it, and with it the picture, while it paints, even when the views are
// dropped meanwhile.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/GraphicsHelpers.h"
#include "tools/FloorplanDoorsUnit.h"
#include "tools/PictureFileHelpers.h"

struct TViewKey {
  uint16_t rotation = 0;  // 0, 90, 180, 270
  uint16_t zoom = 100;    // percent; 0 counts as 100
  uint8_t withSymbols = 0;
  bool operator==(const TViewKey &other) const;
};

using TSharedBitmap = std::shared_ptr<const TBitmap24>;

// The resampling of the picture to one zoom.
struct TZoomTaps {
  TResampleTaps horizontal, vertical;
};

class TPictureView {
 public:
  uint16_t rotation = 0;
  uint16_t zoom = 100;
  uint8_t withSymbols = 0;
  uint64_t lastUse = 0;
  // The view's size: the zoomed picture's, turned.
  int32_t width = 0;
  int32_t height = 0;
  // Black and white: the zoomed picture made grey before the symbols.
  bool grey = false;
  TViewKey key() const { return {rotation, zoom, withSymbols}; }
  // Tells views apart for the whole run: two views with the same serial
  // show the same pixels.
  uint64_t serial() const { return serial_; }
  const TSharedBitmap &picture() const { return picture_; }
  // The symbols drawn in, placed in the zoomed, upright picture.
  const std::vector<TDrawnSymbol> &symbols() const { return symbols_; }

  // The pixels of the rectangle x, y, width, height of the view (clipped to
  // it) into out, sized to the clipped rectangle; empty when nothing of it
  // lies inside.
  void renderArea(int32_t x, int32_t y, int32_t width, int32_t height, TBitmap24 &out) const;
  // The whole view in one bitmap; as large as the view, so for small
  // pictures and checks only.
  TBitmap24 wholeBitmap() const;
  // What the view holds besides the picture: its own and its zoom's
  // resampling (which the views of the zoom share).
  uint64_t bytes() const;

 private:
  friend class TPictureViews;
  friend class TVisualFloorplan;
  TSharedBitmap picture_;
  std::shared_ptr<const TZoomTaps> taps_;  // none at zoom 100
  std::vector<TDrawnSymbol> symbols_;
  uint64_t serial_ = 0;
};

using TSharedView = std::shared_ptr<const TPictureView>;

class TPictureViews {
 public:
  std::string fileName;
  int32_t width = 0;   // the picture's own size
  int32_t height = 0;

  // Loads the file as the first view. False (and the views as they were)
  // when it cannot be read; result says why.
  bool load(const std::string &file, TPictureFileResult *result = nullptr);
  // The view with the key, or nullptr.
  TPictureView *find(TViewKey key);
  // The view with the key, without symbols, made from the picture (scaled,
  // then turned) when missing; nullptr without a picture.
  TPictureView *get(TViewKey key);
  // Stores the view under its key, replacing an older one.
  TPictureView *put(std::shared_ptr<TPictureView> view);
  // The view with the key as the window keeps it; nullptr when there is none.
  TSharedView shared(TViewKey key) const;

  int32_t count() const { return int32_t(items_.size()); }
  TPictureView *item(int32_t index) const { return items_[size_t(index)].get(); }
  // The picture itself; nullptr before one is loaded.
  TSharedBitmap picture() const { return items_.empty() ? nullptr : items_.front()->picture(); }
  // The picture and what the views hold besides it, each shared part once.
  uint64_t bytesHeld() const;

 private:
  void touch(TPictureView *view) { view->lastUse = ++clock_; }
  std::vector<std::shared_ptr<TPictureView>> items_;
  uint64_t clock_ = 0;
};

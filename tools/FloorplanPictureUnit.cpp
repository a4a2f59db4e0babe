#include "tools/FloorplanPictureUnit.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t normalZoom(uint16_t zoom) { return zoom == 0 ? 100 : zoom; }

// Views are told apart by a number of their own for the whole run: a window
// keeps what it has made of a view under it, and a view made anew (other
// symbols) must not be shown with the pixels of the one before.
uint64_t nextSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

}  // namespace

bool TViewKey::operator==(const TViewKey &other) const {
  return rotation == other.rotation && normalZoom(zoom) == normalZoom(other.zoom) &&
         withSymbols == other.withSymbols;
}

// ---- A view -------------------------------------------------------------------------------

void TPictureView::renderArea(int32_t x, int32_t y, int32_t w, int32_t h, TBitmap24 &out) const {
  const int32_t left = std::max(0, x), top = std::max(0, y);
  const int32_t right = int32_t(std::min<int64_t>(width, int64_t(x) + w));
  const int32_t bottom = int32_t(std::min<int64_t>(height, int64_t(y) + h));
  if (!picture_ || left >= right || top >= bottom) {
    out = TBitmap24{};
    return;
  }
  x = left, y = top, w = right - left, h = bottom - top;
  // The same pixels in the zoomed picture before the turn (upright W x H):
  // clockwise the view's (x, y) is the picture's (y, H - 1 - x), upside
  // down (W - 1 - x, H - 1 - y), counter-clockwise (W - 1 - y, x).
  const bool across = rotation == 90 || rotation == 270;
  const int32_t W = across ? height : width, H = across ? width : height;
  int32_t ux = x, uy = y, uw = w, uh = h;
  if (rotation == 90) {
    ux = y, uy = H - (x + w), uw = h, uh = w;
  } else if (rotation == 180) {
    ux = W - (x + w), uy = H - (y + h);
  } else if (rotation == 270) {
    ux = W - (y + h), uy = x, uw = h, uh = w;
  }
  TBitmap24 part;
  if (taps_) {
    resampleArea(*picture_, taps_->horizontal, taps_->vertical, ux, uy, uw, uh, part);
  } else {
    part.setSize(uw, uh);
    const size_t rowBytes = size_t(uw) * 3;
    for (int32_t row = 0; row < uh; ++row) std::memcpy(part.pixel(0, row), picture_->pixel(ux, uy + row), rowBytes);
  }
  if (grey) greyBitmap(part);
  blendSymbols(symbols_, part, ux, uy);
  if (rotation == 90 || rotation == 180 || rotation == 270)
    turnBitmap(part, rotation, out);
  else
    out = std::move(part);
}

TBitmap24 TPictureView::wholeBitmap() const {
  TBitmap24 whole;
  renderArea(0, 0, width, height, whole);
  return whole;
}

uint64_t TPictureView::bytes() const {
  return sizeof(*this) + (taps_ ? taps_->horizontal.bytes() + taps_->vertical.bytes() : 0) +
         symbols_.capacity() * sizeof(TDrawnSymbol);
}

// ---- The views ----------------------------------------------------------------------------

bool TPictureViews::load(const std::string &file, TPictureFileResult *result) {
  std::unique_ptr<TBitmap24> bitmap = loadBGRABitmap(file, result);
  if (!bitmap) return false;
  items_.clear();
  fileName = file;
  width = bitmap->width;
  height = bitmap->height;
  auto view = std::make_shared<TPictureView>();
  view->picture_ = TSharedBitmap(std::move(bitmap));
  view->width = width;
  view->height = height;
  view->serial_ = nextSerial();
  touch(view.get());
  items_.push_back(std::move(view));
  return true;
}

TPictureView *TPictureViews::find(TViewKey key) {
  for (auto &view : items_)
    if (view->key() == key) return view.get();
  return nullptr;
}

TSharedView TPictureViews::shared(TViewKey key) const {
  for (const auto &view : items_)
    if (view->key() == key) return view;
  return nullptr;
}

TPictureView *TPictureViews::get(TViewKey key) {
  key.zoom = normalZoom(key.zoom);
  key.withSymbols = 0;
  if (TPictureView *view = find(key)) {
    touch(view);
    return view;
  }
  if (items_.empty() || !items_.front()->picture_) return nullptr;
  const TPictureView &first = *items_.front();
  auto view = std::make_shared<TPictureView>();
  view->picture_ = first.picture_;
  view->rotation = key.rotation;
  view->zoom = key.zoom;
  int32_t w = width, h = height;
  if (key.zoom != 100) {
    // The resampling of a zoom is made once and shared by its turns.
    for (const auto &other : items_)
      if (other->zoom == key.zoom && other->taps_) view->taps_ = other->taps_;
    w = scaledSide(width, key.zoom);
    h = scaledSide(height, key.zoom);
    if (!view->taps_) {
      auto taps = std::make_shared<TZoomTaps>();
      taps->horizontal = makeResampleTaps(width, w);
      taps->vertical = makeResampleTaps(height, h);
      view->taps_ = std::move(taps);
    }
  }
  const bool across = view->rotation == 90 || view->rotation == 270;
  view->width = across ? h : w;
  view->height = across ? w : h;
  view->serial_ = nextSerial();
  TPictureView *added = view.get();
  touch(added);
  items_.push_back(std::move(view));
  return added;
}

TPictureView *TPictureViews::put(std::shared_ptr<TPictureView> view) {
  view->zoom = normalZoom(view->zoom);
  view->serial_ = nextSerial();
  touch(view.get());
  TPictureView *stored = view.get();
  for (auto &item : items_)
    if (item->key() == view->key()) {
      item = std::move(view);
      return stored;
    }
  items_.push_back(std::move(view));
  return stored;
}

uint64_t TPictureViews::bytesHeld() const {
  uint64_t sum = 0;
  if (TSharedBitmap shown = picture()) sum += shown->data.size();
  // The resampling of a zoom is shared by its views: counted once.
  std::vector<const TZoomTaps *> counted;
  for (const auto &view : items_) {
    sum += view->bytes();
    if (const TZoomTaps *taps = view->taps_.get()) {
      if (std::find(counted.begin(), counted.end(), taps) != counted.end())
        sum -= taps->horizontal.bytes() + taps->vertical.bytes();
      else
        counted.push_back(taps);
    }
  }
  return sum;
}

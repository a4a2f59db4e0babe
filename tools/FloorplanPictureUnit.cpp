#include "tools/FloorplanPictureUnit.h"

#include <algorithm>

#include "platform/Memory.h"

namespace {
uint16_t normalZoom(uint16_t zoom) { return zoom == 0 ? 100 : zoom; }
}  // namespace

bool TViewKey::operator==(const TViewKey &other) const {
  return rotation == other.rotation && normalZoom(zoom) == normalZoom(other.zoom) &&
         withSymbols == other.withSymbols;
}

std::shared_ptr<TBitmap24> copyOfBitmap(const TBitmap24 &bitmap) {
  auto copy = std::make_shared<TBitmap24>();
  copy->width = bitmap.width;
  copy->height = bitmap.height;
  reserveOnHugePages(copy->data, bitmap.data.size());
  copy->data.assign(bitmap.data.begin(), bitmap.data.end());
  return copy;
}

uint64_t TPictureView::bytes() const {
  uint64_t sum = bitmap ? bitmap->data.size() : 0;
  if (beneath)
    for (const TPixelPatch &patch : *beneath) sum += patch.pixels.size();
  return sum;
}

bool TPictureViews::load(const std::string &file, TPictureFileResult *result) {
  std::unique_ptr<TBitmap24> bitmap = loadBGRABitmap(file, result);
  if (!bitmap) return false;
  items_.clear();
  hasPin_ = false;
  fileName = file;
  width = bitmap->width;
  height = bitmap->height;
  auto view = std::make_unique<TPictureView>();
  view->bitmap = TSharedBitmap(std::move(bitmap));
  touch(view.get());
  items_.push_back(std::move(view));
  return true;
}

TPictureView *TPictureViews::find(TViewKey key) {
  for (auto &view : items_)
    if (view->key() == key) return view.get();
  return nullptr;
}

TPictureView *TPictureViews::get(TViewKey key) {
  key.zoom = normalZoom(key.zoom);
  key.withSymbols = 0;
  if (TPictureView *view = find(key)) {
    touch(view);
    return view;
  }
  if (items_.empty() || !items_.front()->bitmap) return nullptr;
  TPictureView *first = items_.front().get();
  touch(first);
  TSharedBitmap made = first->bitmap;
  const TPictureView *drawn = key.rotation == 0 ? find(TViewKey{0, key.zoom, 1}) : nullptr;
  if (drawn && drawn->bitmap && drawn->beneath) {
    // The same zoom with symbols, and the pixels beneath them.
    auto restored = copyOfBitmap(*drawn->bitmap);
    restorePixels(*restored, *drawn->beneath);
    made = std::move(restored);
  } else if (key.zoom != 100) {
    made = scaleBitmap(*made, key.zoom);
  }
  if (key.rotation == 90 || key.rotation == 180 || key.rotation == 270) {
    auto turned = std::make_shared<TBitmap24>();
    turnBitmap(*made, key.rotation, *turned);
    made = std::move(turned);
  }
  auto view = std::make_unique<TPictureView>();
  view->bitmap = std::move(made);
  view->rotation = key.rotation;
  view->zoom = key.zoom;
  TPictureView *added = view.get();
  touch(added);
  items_.push_back(std::move(view));
  trim(added);
  return added;
}

TPictureView *TPictureViews::put(TViewKey key, TSharedBitmap bitmap, std::optional<std::vector<TPixelPatch>> beneath) {
  key.zoom = normalZoom(key.zoom);
  TPictureView *view = find(key);
  if (!view) {
    items_.push_back(std::make_unique<TPictureView>());
    view = items_.back().get();
    view->rotation = key.rotation;
    view->zoom = key.zoom;
    view->withSymbols = key.withSymbols;
  }
  view->bitmap = std::move(bitmap);
  view->beneath = std::move(beneath);
  touch(view);
  trim(view);
  return view;
}

std::shared_ptr<TBitmap24> TPictureViews::take(TViewKey key) {
  key.zoom = normalZoom(key.zoom);
  for (size_t i = 1; i < items_.size(); ++i) {
    TPictureView *view = items_[i].get();
    if (!(view->key() == key)) continue;
    if (!view->bitmap || view->bitmap.use_count() != 1) return nullptr;
    // Every view's bitmap is made as a changeable one and only handed out
    // as const; held by this view alone, nobody else sees it change.
    auto bitmap = std::const_pointer_cast<TBitmap24>(std::move(view->bitmap));
    items_.erase(items_.begin() + std::ptrdiff_t(i));
    return bitmap;
  }
  return nullptr;
}

uint64_t TPictureViews::bytesHeld() const {
  uint64_t sum = 0;
  for (const auto &view : items_) sum += view->bytes();
  return sum;
}

void TPictureViews::trim(const TPictureView *keep) {
  uint64_t held = bytesHeld();
  while (held > byteCap) {
    size_t victim = 0;
    for (size_t i = 1; i < items_.size(); ++i) {
      const TPictureView *v = items_[i].get();
      if (v == keep || (hasPin_ && v->key() == pinned_)) continue;
      if (victim == 0 || v->lastUse < items_[victim]->lastUse) victim = i;
    }
    if (victim == 0) return;  // only what must stay is left
    held -= items_[victim]->bytes();
    items_.erase(items_.begin() + std::ptrdiff_t(victim));
  }
}

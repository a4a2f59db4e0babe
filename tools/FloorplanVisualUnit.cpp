/*
 * Converts points between the plan and the turned, zoomed view, and builds the view with the door
 * symbols. A point travels in a TPlanPointState together with its image size, turned first and
 * scaled second, and in reverse order on the way back. Rendering reuses a view while the stamp of
 * its inputs still matches the one noted for its key.
 */
#include "tools/FloorplanVisualUnit.h"

#include <cmath>

#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"

namespace {
// The product is taken in double, so a large coordinate times the zoom cannot overflow int32_t. 25
// taken from 100 to 50 gives 12.5 and so 12.
int32_t scaled(int32_t value, int32_t to, int32_t from) {
  return int32_t(std::nearbyint(double(value) * to / from));
}
}  // namespace

void TPlanPointState::turnRight() {
  const int32_t nx = height - y, ny = x;
  x = nx, y = ny;
  std::swap(width, height);
  rotation = (rotation + 90) % 360;
}

void TPlanPointState::turnLeft() {
  const int32_t nx = y, ny = width - x;
  x = nx, y = ny;
  std::swap(width, height);
  // From 0 this gives -90, not 270; turnTo copes because it works on the difference modulo 360.
  rotation -= 90;
}

void TPlanPointState::turnTo(int32_t target) {
  int32_t n = (target - rotation) % 360;
  if (n == 270) n = -90;
  while (n <= -90) {
    turnLeft();
    n += 90;
  }
  while (n >= 90) {
    turnRight();
    n -= 90;
  }
}

void TPlanPointState::scaleTo(int32_t target) {
  if (target == 0) target = 100;
  const int32_t from = zoom == 0 ? 100 : zoom;
  if (target != from) {
    width = scaled(width, target, from);
    height = scaled(height, target, from);
    x = scaled(x, target, from);
    y = scaled(y, target, from);
  }
  zoom = target;
}

void TVisualFloorplan::planToView(int32_t &x, int32_t &y) const {
  TPlanPointState s{views.width, views.height, x, y, 0, 100};
  s.turnTo(rotation);
  s.scaleTo(zoom);
  x = s.x, y = s.y;
}

void TVisualFloorplan::viewToPlan(int32_t &x, int32_t &y) const {
  // The size is carried forward to the view's first, because turning a point back needs the size
  // it lies in.
  TPlanPointState s{views.width, views.height, 0, 0, 0, 100};
  s.turnTo(rotation);
  s.scaleTo(zoom);
  s.x = x, s.y = y;
  s.scaleTo(100);
  s.turnTo(0);
  x = s.x, y = s.y;
}

std::string TVisualFloorplan::stampOf() const {
  const TMiniDB *db = DB;
  const TDoorCoord &p = selectedPlacement;
  std::string stamp;
  for (uint64_t v : {uint64_t(db ? db->contentGeneration : 0), uint64_t(db ? db->changeCount : 0), uint64_t(plan),
                     uint64_t(selected), uint64_t(uint32_t(p.x)), uint64_t(uint32_t(p.y)), uint64_t(uint32_t(p.size)),
                     uint64_t(p.rotation), uint64_t(doorSymbolColour), uint64_t(selectedDoorSymbolColour),
                     uint64_t(settings.gray)})
    stamp += std::to_string(v) + ",";
  return stamp;
}

TSharedView TVisualFloorplan::render() {
  if (views.count() == 0) return nullptr;
  const TViewKey key{rotation, zoom, 1};
  const std::string stamp = stampOf();
  // A matching stamp alone is not enough: loading a picture empties views but not renderedStamp_,
  // so the view itself must still be found.
  for (const auto &[k, s] : renderedStamp_)
    if (k == key && s == stamp)
      if (TSharedView view = views.shared(key)) {
        withSymbols = 1;
        return view;
      }

  const TPictureView *plain = views.get(TViewKey{0, zoom, 0});
  if (!plain || !plain->picture()) return nullptr;
  // The copy shares the picture and the zoom's resampling with the plain view; put then gives it
  // its own serial.
  auto view = std::make_shared<TPictureView>(*plain);
  view->rotation = rotation;
  view->withSymbols = 1;
  if (rotation == 90 || rotation == 270) std::swap(view->width, view->height);
  view->grey = settings.gray;
  selectedPlacement.selected = true;
  view->symbols_ = placeDoorSymbols(plan, zoom, selected, &selectedPlacement);
  withSymbols = 1;
  views.put(view);
  std::erase_if(renderedStamp_, [&](const auto &entry) { return entry.first == key; });
  renderedStamp_.emplace_back(key, stamp);
  return view;
}

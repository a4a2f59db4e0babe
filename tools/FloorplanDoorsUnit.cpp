/*
 * Keeps floor plans and their door symbols as linked records of the store DB and blends the
 * symbols as turned bars into a zoomed picture. Writers hand a function to changeFloorplanRecords,
 * which locks the records, runs it in one change block and reports whether the result was stored;
 * that function checks the records again, as they may be gone by then. Readers go straight to DB
 * and treat a symbol without a complete placement as absent. For drawing, placeDoorSymbols scales
 * placements and takes masks from the shared doorBars cache, then blendSymbols clips and mixes
 * them. The two global colours must be set before placing.
 */
#include "tools/FloorplanDoorsUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

#include "base/BasicsUnit.h"
#include "base/FileCtrl2.h"
#include "base/NumberTextUnit.h"
#include "base/SLUnit.h"
#include "base/UiHooks.h"
#include "base/ValueCodingUnit.h"
#include "data/LinkQueries.h"
#include "data/MandantUnit.h"
#include "data/MiniDBUnit.h"
#include "data/UnitVT100.h"
#include "handover/TransferUnit.h"
#include "platform/Codepages.h"
#include "tools/FloorplanFrameUnit.h"

uint32_t doorSymbolColour = kDefaultDoorColour;
uint32_t selectedDoorSymbolColour = kDefaultSelectedDoorColour;

namespace {

constexpr uint8_t classBuilding = 2;
constexpr uint8_t classDoor = 3;

// A decimal integer text as a whole; false for anything else.
bool parseInt(const std::string &text, int64_t &value) { return parseWholeNumber(trimStr(text), value, true); }

int64_t intOr(const std::string &text, int64_t fallback) { return wholeNumberOr(trimStr(text), fallback, true); }

// The floor text as the file and field names carry it.
std::string floorHex(const std::string &floor) {
  std::string ansi;
  utf8ToAnsi(upperStr(trimStr(floor)), ansi);  // characters outside Windows-1252 become "?"
  // " eg " becomes "EG" and then "4547". Floors that differ in case or outer blanks therefore
  // share one picture name and link key, while findFloorplanRecord compares the floor text
  // exactly.
  return strToHex(ansi);
}

}  // namespace

// The list is taken by value because it is sorted and freed of duplicates here. Callers may pass 0
// for "no record": {7, 0, 7, 3} locks 3 and 7.
bool changeFloorplanRecords(std::vector<int64_t> ids, const std::function<bool(TMiniDB *)> &body) {
  TMiniDB *db = DB;
  if (!db) return false;
  TQStringList items;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  for (int64_t id : ids)
    if (id > 0) items.Add(std::to_string(id));
  // Filled by the lock call and needed again to release it, so every way out after a granted lock
  // has to pass unlockAfterTransfer.
  int32_t token = 0;
  if (!lockForTransfer(db, items, token)) return false;
  db->beginUpdate();
  const bool changed = body(db);
  db->endUpdate();
  // Asked after the change block is closed and before the locks go, so the answer belongs to this
  // change.
  const bool stored = changesStoredOrDeferred(db);
  unlockAfterTransfer(db, items, token);
  return changed && stored;
}

void showRemovedElsewhere() { uiHooks().showMessage(TMsgKind::Error, "", floorPlanFramePhrase(7)); }

namespace {

// The test for a positive id comes first, so the 0 that stands for "none" does not reach the
// store.
bool activeOfClass(TMiniDB *db, int64_t id, uint8_t recordClass) {
  return id > 0 && db->getRecordClass(id) == recordClass && db->isActive(id);
}

// "xy" and "dim" of a symbol; false when incomplete.
bool readPlacement(TMiniDB *db, int64_t symbol, int32_t &x, int32_t &y, int32_t &size) {
  std::string xy, dim;
  db->getValue(xy, symbol, "xy");
  const size_t semi = xy.find(';');
  int64_t vx = 0, vy = 0, vs = 0;
  // A missing or unreadable x counts as 0, but y has to be a number: ";45" gives (0, 45), while
  // "120" without a semicolon fails.
  if (!parseInt(xy.substr(0, semi), vx)) vx = 0;
  if (semi == std::string::npos || !parseInt(xy.substr(semi + 1), vy)) return false;
  db->getValue(dim, symbol, "dim");
  if (!parseInt(dim, vs) || vs < 0 || vs > kMaxSymbolSize) return false;
  // The outputs are set after all checks have passed, so a failed read leaves the caller's values
  // as they were.
  x = int32_t(vx);
  y = int32_t(vy);
  size = int32_t(std::min<int64_t>(vs, INT32_MAX));
  return true;
}

// Has to run inside a changeFloorplanRecords body. The door is not a field but a link, which the
// callers set themselves.
void writePlacementFields(TMiniDB *db, int64_t symbol, const TDoorCoord &coord) {
  db->setValue(symbol, "xy", std::to_string(coord.x) + ";" + std::to_string(coord.y));
  db->setIntValue(symbol, "dim", coord.size);
  db->setIntValue(symbol, "rot", coord.rotation);
  db->setValue(symbol, "r", coord.hint);
}

}  // namespace

// ---- Names and links ----------------------------------------------------------------------

void floorplanPictureFile(std::string &path, int64_t building, const std::string &floor) {
  std::string images;
  getMandantSubfolderPath(images, currentTenant, "Images");
  char hex[24];
  // Building 300 with floor "eg" gives "012C-4547.jpg". A 64-bit id has at most 16 hex digits, so
  // the buffer holds it with its terminator.
  std::snprintf(hex, sizeof hex, "%04llX", static_cast<unsigned long long>(building));
  path = images + "Floorplan/" + hex + "-" + floorHex(floor) + ".jpg";
}

// The prefix takes 5 characters and each floor byte 2 more, so a floor of 12 bytes gives a key of
// 29 and still fits the limit of 30; 13 bytes give 31.
void floorplanLinkKey(std::string &key, const std::string &floor) { key = "FpLnk" + floorHex(floor); }

void getFloorplanLink(std::string &path, int64_t building, const std::string &floor, bool checkExists) {
  path.clear();
  std::string key;
  floorplanLinkKey(key, floor);
  if (key.size() > kMaxLinkKeyLength || !DB || building <= 0) return;
  std::string value;
  DB->getValue(value, building, key);
  // Without a semicolon find returns npos, and substr then keeps the whole value.
  path = value.substr(0, value.find(';'));
  if (checkExists && !path.empty() && !fileExistsW(path)) path.clear();
}

bool hasFloorplanPicture(int64_t building, const std::string &floor) {
  std::string file, link;
  floorplanPictureFile(file, building, floor);
  if (fileExistsW(file)) return true;
  getFloorplanLink(link, building, floor, true);
  return !link.empty();
}

int64_t findFloorplanRecord(int64_t building, const std::string &floor) {
  TMiniDB *db = DB;
  if (!db || building <= 0) return 0;
  TItemList plans;
  db->getLinkedIds(building, classFloorplan, &plans);
  for (int64_t plan : plans) {
    if (!activeOfClass(db, plan, classFloorplan)) continue;
    std::string flr;
    db->getValue(flr, plan, "flr");
    // Symbols, settings and deletion all hang on the record returned here, so with several active
    // plans of one floor the link order decides.
    if (flr == floor) return plan;
  }
  return 0;
}

bool floorPlanExists(int64_t building, const std::string &floor) {
  return hasFloorplanPicture(building, floor) || findFloorplanRecord(building, floor) != 0;
}

// ---- Records ------------------------------------------------------------------------------

int64_t newFloorplan(int64_t building, const std::string &floor, const std::string &picturePath) {
  int64_t plan = 0;
  changeFloorplanRecords({building}, [&](TMiniDB *db) {
    // Checked again under the lock, since the building may have been removed between the caller's
    // choice and the reload.
    if (!activeOfClass(db, building, classBuilding)) {
      showRemovedElsewhere();
      return false;
    }
    plan = findFloorplanRecord(building, floor);
    // An existing plan counts as success although nothing is written. The result travels in plan,
    // as the return value of changeFloorplanRecords is not used here.
    if (plan != 0) return true;
    plan = db->newNamedRecord(classFloorplan, "Floorplan", "");
    if (plan == 0) return false;
    db->setValue(plan, "flr", floor);
    db->setValue(plan, "jpg", picturePath);
    db->link(plan, building, classFloorplan, classBuilding);
    return true;
  });
  // A plan made in a change that could not be stored does not exist.
  if (plan != 0 && !activeOfClass(DB, plan, classFloorplan)) plan = 0;
  return plan;
}

int64_t newDoorSymbol(int64_t plan, const TDoorCoord &coord, int32_t type) {
  int64_t symbol = 0;
  const bool ok = changeFloorplanRecords({plan, coord.door}, [&](TMiniDB *db) {
    // Door 0 is a valid request for a symbol without a door; a door that is named must still be
    // active.
    if (!activeOfClass(db, plan, classFloorplan) || (coord.door != 0 && !activeOfClass(db, coord.door, classDoor))) {
      showRemovedElsewhere();
      return false;
    }
    symbol = db->newNamedRecord(classPlanComponent, "Component", "");
    if (symbol == 0) return false;
    db->setIntValue(symbol, "typ", type);
    db->link(plan, symbol, classFloorplan, classPlanComponent);
    writePlacementFields(db, symbol, coord);
    if (coord.door != 0) db->link(symbol, coord.door, classPlanComponent, classDoor);
    return true;
  });
  // When storing fails, symbol may already hold the id of the new record, so ok decides and not
  // the id.
  return ok ? symbol : 0;
}

bool readDoorCoord(int64_t symbol, TDoorCoord &coord) {
  coord.hint.clear();
  TMiniDB *db = DB;
  if (!db) return false;
  int32_t x = 0, y = 0, size = 0;
  if (!readPlacement(db, symbol, x, y, size)) return false;
  coord.x = x;
  coord.y = y;
  coord.size = size;
  std::string rot;
  db->getValue(rot, symbol, "rot");
  // Only the low byte is kept. Values above 7 are reduced when the bitmap is fetched, so a stored
  // 9 is drawn as step 1.
  coord.rotation = uint8_t(intOr(rot, 0) & 0xFF);
  db->getRemark(coord.hint, symbol);
  coord.door = db->getFirstLinkedId(symbol, classDoor);
  return true;
}

bool writeDoorCoord(int64_t symbol, const TDoorCoord &coord) {
  TMiniDB *db = DB;
  if (!db) return false;
  // Read before the lock merely to know which doors to lock. With an unchanged door the symbol's
  // own lock is enough.
  const int64_t oldDoor = db->getFirstLinkedId(symbol, classDoor);
  std::vector<int64_t> ids = {symbol};
  if (oldDoor != coord.door) ids.insert(ids.end(), {oldDoor, coord.door});
  return changeFloorplanRecords(ids, [&](TMiniDB *store) {
    if (!activeOfClass(store, symbol, classPlanComponent) ||
        (coord.door != 0 && !activeOfClass(store, coord.door, classDoor))) {
      showRemovedElsewhere();
      return false;
    }
    writePlacementFields(store, symbol, coord);
    // Read again because the reload may have brought a different link than the one seen before the
    // lock. The old link goes before the new one comes, which keeps a symbol at one door at most.
    const int64_t linked = store->getFirstLinkedId(symbol, classDoor);
    if (linked != coord.door) {
      if (linked != 0) store->unlink(symbol, linked, classPlanComponent, classDoor);
      if (coord.door != 0) store->link(symbol, coord.door, classPlanComponent, classDoor);
    }
    return true;
  });
}

int64_t planOfDoor(int64_t door) {
  TMiniDB *db = DB;
  if (!db || door <= 0) return 0;
  TItemList symbols;
  db->getLinkedIds(door, classPlanComponent, &symbols);
  for (int64_t symbol : symbols) {
    const int64_t plan = db->getFirstLinkedId(symbol, classFloorplan);
    if (plan != 0) return plan;
  }
  return 0;
}

namespace {

// A symbol's centre and half its size, ready for the hit test: size 40 gives half 20.
struct TSymbolPlace {
  int64_t symbol = 0;
  int32_t x = 0, y = 0, half = 0;
};

// The complete placements of a plan's symbols, in link order.
void readSymbolPlaces(TMiniDB *db, int64_t plan, std::vector<TSymbolPlace> &places) {
  places.clear();
  TItemList symbols;
  db->getLinkedIds(plan, classPlanComponent, &symbols);
  for (int64_t symbol : symbols) {
    int32_t sx = 0, sy = 0, size = 0;
    if (readPlacement(db, symbol, sx, sy, size)) places.push_back({symbol, sx, sy, size / 2});
  }
}

// The pointer's hit test runs at every move over the plan: the placements of
// the plan last asked for are kept while the store's content is the same
// (no stamp, as with unsaved changes, means reading them afresh).
struct TSymbolPlaceCache {
  TStoreContentStamp stamp;
  int64_t plan = 0;
  std::vector<TSymbolPlace> places;
};

// The result refers to the one static cache, whose content the next call may replace, so callers
// must use it at once and not keep it.
const std::vector<TSymbolPlace> &symbolPlaces(TMiniDB *db, int64_t plan) {
  static TSymbolPlaceCache cache;
  TStoreContentStamp now;
  if (!takeStoreContentStamp(db, now)) {
    // The places read below no longer belong to the content the old stamp named, nor necessarily
    // to cache.plan, so the stamp is cleared to keep them from being taken for current later.
    cache.stamp = TStoreContentStamp();
    readSymbolPlaces(db, plan, cache.places);
    return cache.places;
  }
  if (!(cache.plan == plan && cache.stamp == now)) {
    readSymbolPlaces(db, plan, cache.places);
    cache.plan = plan;
    cache.stamp = now;
  }
  return cache.places;
}

}  // namespace

int64_t findDoorSymbolAt(int64_t plan, int32_t x, int32_t y) {
  TMiniDB *db = DB;
  if (!db || plan <= 0) return 0;
  // Where symbols overlap, the first in link order wins. A symbol at x 100 with half 20 is hit
  // from 81 to 119, and one with half 0 cannot be hit.
  for (const TSymbolPlace &p : symbolPlaces(db, plan))
    if (p.x - p.half < x && x < p.x + p.half && p.y - p.half < y && y < p.y + p.half) return p.symbol;
  return 0;
}

bool readPlanSettings(int64_t plan, TFloorplanPropsRec &settings) {
  TMiniDB *db = DB;
  // Leaves before settings is touched, so the caller's values survive a refused read.
  if (!db || plan <= 0 || db->getRecordClass(plan) != classFloorplan) return false;
  std::string v;
  db->getValue(v, plan, "zoom");
  const int64_t zoom = intOr(v, 0);
  // Turns the stored percentage into the mode: 25 gives 2, 50 gives 1, and an empty or different
  // value gives 0, which is 100 %.
  settings.zoomMode = zoom == 25 ? 2 : zoom == 50 ? 1 : 0;
  db->getValue(v, plan, "gray");
  settings.gray = intOr(v, 0) == 1;
  db->getValue(v, plan, "color1");
  settings.doorColour = uint32_t(intOr(v, kDefaultDoorColour));
  db->getValue(v, plan, "color2");
  settings.selectedColour = uint32_t(intOr(v, kDefaultSelectedDoorColour));
  return true;
}

bool writePlanSettings(int64_t plan, const TFloorplanPropsRec &settings) {
  return changeFloorplanRecords({plan}, [&](TMiniDB *db) {
    if (!activeOfClass(db, plan, classFloorplan)) {
      showRemovedElsewhere();
      return false;
    }
    // Mirrors readPlanSettings: the defaults 100 % and colour picture are stored as empty text,
    // which reads back as mode 0 and gray off.
    db->setValue(plan, "zoom", settings.zoomMode == 1 ? "50" : settings.zoomMode == 2 ? "25" : "");
    db->setValue(plan, "gray", settings.gray ? "1" : "");
    db->setIntValue(plan, "color1", settings.doorColour);
    db->setIntValue(plan, "color2", settings.selectedColour);
    return true;
  });
}

// ---- Drawing ------------------------------------------------------------------------------

namespace {

struct TPoint {
  int32_t x, y;
};

// Points outside the mask are dropped, so the line and fill code need no clipping of their own.
void setDark(TSymbolMask &m, int32_t x, int32_t y) {
  if (x >= 0 && y >= 0 && x < m.size && y < m.size) m.dark[size_t(y) * m.size + x] = 1;
}

// Walks from a to b with integer error steps, both ends included; equal points set one pixel. From
// (0,0) to (4,2) it sets (0,0), (1,1), (2,1), (3,2) and (4,2).
void drawLine(TSymbolMask &m, TPoint a, TPoint b) {
  const int32_t dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  const int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int32_t err = dx + dy;
  for (;;) {
    setDark(m, a.x, a.y);
    if (a.x == b.x && a.y == b.y) break;
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      a.x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      a.y += sy;
    }
  }
}

// Pixels whose centre lies inside the closed polygon (even-odd rule).
void fillPolygon(TSymbolMask &m, const std::array<TPoint, 4> &p) {
  for (int32_t y = 0; y < m.size; ++y) {
    // Corners lie on whole numbers and the scan line on a half, so no line runs through a corner
    // and no crossing is counted twice.
    const double cy = y + 0.5;
    std::vector<double> xs;
    for (size_t i = 0; i < p.size(); ++i) {
      const TPoint a = p[i], b = p[(i + 1) % p.size()];
      // Skips edges that do not cross the scan line. Horizontal edges are among them, so the
      // division below cannot be by zero.
      if ((a.y <= cy) == (b.y <= cy)) continue;
      xs.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    // Crossings are used in pairs, entry and exit. With 2.3 and 5.7 the pixels 2 to 5 are set, as
    // their centres 2.5 to 5.5 lie between.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      for (int32_t x = std::max(0, int32_t(std::ceil(xs[i] - 0.5))); x < m.size && x + 0.5 <= xs[i + 1]; ++x)
        setDark(m, x, y);
  }
}

}  // namespace

TSymbolMask drawSymbolMask(int32_t size, int32_t angle) {
  TSymbolMask m;
  m.size = std::max(0, size);
  m.dark.assign(size_t(m.size) * m.size, 0);
  if (m.size == 0) return m;
  const int32_t c = m.size / 2, r = m.size / 2;
  constexpr double h = 15.0;
  // Two corners at each end of the bar, 15 degrees to either side of its axis. Size 40 at angle 0
  // gives c = r = 20 and the corners (39,14), (39,25), (0,25) and (0,14).
  const double angles[4] = {-angle - h, -angle + h, -angle + 180 - h, -angle + 180 + h};
  std::array<TPoint, 4> points{};
  for (int i = 0; i < 4; ++i) {
    const double rad = angles[i] * std::numbers::pi / 180.0;
    points[size_t(i)] = {int32_t(std::trunc(c + r * std::cos(rad))), int32_t(std::trunc(c + r * std::sin(rad)))};
  }
  fillPolygon(m, points);
  // The outline adds edge pixels that the fill leaves out. At size 1 all corners fall on (0,0),
  // the fill sets nothing and the outline alone makes the symbol visible.
  for (size_t i = 0; i < points.size(); ++i) drawLine(m, points[i], points[(i + 1) % points.size()]);
  return m;
}

const TSymbolMask &TDoorBars::getBitmap(int32_t size, int32_t step) {
  // Brings the step into 0 to 7, negative ones too: -1 becomes 7 and 9 becomes 1.
  step = ((step % 8) + 8) % 8;
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry &e) { return e.size == size; });
  if (it == entries_.end()) {
    entries_.emplace_back();
    entries_.back().size = size;
    // Adding an entry may move the others and invalidates the iterator. The masks themselves sit
    // behind unique_ptr and stay in place, which the pointers kept in TDrawnSymbol rely on.
    it = entries_.end() - 1;
  }
  auto &slot = it->bitmaps[size_t(step)];
  if (!slot) slot = std::make_unique<TSymbolMask>(drawSymbolMask(size, kRotationAngles[size_t(step)]));
  return *slot;
}

bool TDoorBars::holds(int32_t size, int32_t step) const {
  for (const TEntry &e : entries_)
    if (e.size == size) return e.bitmaps[size_t(((step % 8) + 8) % 8)] != nullptr;
  return false;
}

TDoorBars &doorBars() {
  static TDoorBars bars;
  return bars;
}

void blendSymbol(const TSymbolMask &symbol, TBitmap24 &target, int32_t x, int32_t y, uint32_t colour) {
  // Split into blue, green, red, the order of the target's pixel bytes. 57599 becomes 0, 224, 255.
  const uint8_t c[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  const int32_t left = x - symbol.size / 2, top = y - symbol.size / 2;
  for (int32_t i = 0; i < symbol.size; ++i) {
    const int32_t ty = top + i;
    if (ty < 0 || ty >= target.height) continue;
    for (int32_t j = 0; j < symbol.size; ++j) {
      const int32_t tx = left + j;
      if (tx < 0 || tx >= target.width || !symbol.isDark(j, i)) continue;
      uint8_t *p = target.pixel(tx, ty);
      const int sum = p[0] + p[1] + p[2];
      // Dark lines of the plan stay readable through a symbol. A pixel of 100, 100, 100 has the
      // sum 300 and is mixed with 0, 224, 255 to 50, 162, 177.
      if (sum < 256) continue;
      if (sum <= 512) {
        for (int k = 0; k < 3; ++k) p[k] = uint8_t((p[k] + c[k]) / 2);
      } else {
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
      }
    }
  }
}

int32_t zoomLength(int32_t value, int32_t zoom) {
  if (zoom == 0) zoom = 100;
  if (zoom == 100) return value;
  // At 25 % a length of 50 is 12.5 and becomes 12, while 30 is 7.5 and becomes 8.
  return int32_t(std::nearbyint(double(value) * zoom / 100.0));
}

std::vector<TDrawnSymbol> placeDoorSymbols(int64_t plan, int32_t zoom, int64_t selected,
                                           const TDoorCoord *selectedCoord) {
  std::vector<TDrawnSymbol> placed;
  TMiniDB *db = DB;
  if (!db || plan <= 0) return placed;
  TItemList symbols;
  db->getLinkedIds(plan, classPlanComponent, &symbols);
  placed.reserve(size_t(symbols.count()));
  for (int64_t symbol : symbols) {
    TDoorCoord coord;
    // The edited placement replaces the stored one without reading it, so moves in the editor show
    // before they are saved.
    if (symbol == selected && selectedCoord) {
      coord = *selectedCoord;
    } else {
      if (!readPlacement(db, symbol, coord.x, coord.y, coord.size)) continue;
      std::string rot;
      db->getValue(rot, symbol, "rot");
      coord.rotation = uint8_t(intOr(rot, 0) & 0xFF);
    }
    TDrawnSymbol drawn;
    // The size is scaled before the lookup, so the cache gets an entry per zoomed size: 40 at 50 %
    // asks for size 20.
    drawn.mask = &doorBars().getBitmap(zoomLength(coord.size, zoom), coord.rotation);
    drawn.x = zoomLength(coord.x, zoom);
    drawn.y = zoomLength(coord.y, zoom);
    drawn.colour = symbol == selected ? selectedDoorSymbolColour : doorSymbolColour;
    placed.push_back(drawn);
  }
  return placed;
}

void blendSymbols(const std::vector<TDrawnSymbol> &symbols, TBitmap24 &part, int32_t left, int32_t top) {
  for (const TDrawnSymbol &symbol : symbols) {
    // Only symbols that reach into the part; the others would be clipped
    // whole (in 64 bits: a stored place may lie far outside the plan).
    const int64_t size = symbol.mask->size;
    const int64_t x = int64_t(symbol.x) - left, y = int64_t(symbol.y) - top;
    const int64_t x0 = x - size / 2, y0 = y - size / 2;
    if (size == 0 || x0 >= part.width || y0 >= part.height || x0 + size <= 0 || y0 + size <= 0) continue;
    // Having passed the test above, the centre lies within about half a symbol of the part, so the
    // narrowing to 32 bits loses nothing.
    blendSymbol(*symbol.mask, part, int32_t(x), int32_t(y), symbol.colour);
  }
}

bool drawDoorSymbols(int64_t plan, TBitmap24 &target, int32_t zoom, int64_t selected,
                     const TDoorCoord *selectedCoord) {
  const std::vector<TDrawnSymbol> symbols = placeDoorSymbols(plan, zoom, selected, selectedCoord);
  blendSymbols(symbols, target, 0, 0);
  return !symbols.empty();
}

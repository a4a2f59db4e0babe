#pragma once
// Floor plan records and door symbols.
//
// A floor of a building can have a floor plan: a JPEG picture in the data
// folder, a record of class 61 that ties it to the building and the floor,
// and door symbols, records of class 62 placed on the picture and linked to
// doors.
//
// Class 61, floor plan ("n" = "Floorplan"): "flr" the floor text as the
// doors hold it, "jpg" the picture path at creation, "zoom" the start zoom
// ('' 100 %, "50", "25"), "gray" "1" for black and white, "color1" and
// "color2" the symbol colours as decimal $BBGGRR values; linked to its
// building (class 2) and its symbols (class 62).
// Class 62, door symbol ("n" = "Component"): "typ" 3, "xy" "x;y" the centre
// in picture pixels at 100 %, "dim" the size, "rot" the rotation step 0-7,
// "r" the hint; linked to its plan (class 61) and to at most one door (3).
//
// The picture: <Images folder>/Floorplan/<building id as upper-case hex, at
// least 4 digits>-<floor, trimmed, upper-cased, in Windows-1252, each byte as
// two hex digits>.jpg. A building's field "FpLnk" + the same hex form of the
// floor links the floor to an outside file (keys above 30 characters cannot
// be stored).
//
// Writes run under the data-folder lock after a reload, inside one change
// block, and are refused whole: nothing is written when the lock, a record
// lock or the records themselves (a plan or symbol removed elsewhere) say
// no. Every refusal is shown through the hooks, naming the holder of a
// record lock.

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/GraphicsHelpers.h"
#include "tools/PictureFileHelpers.h"

inline constexpr uint8_t classFloorplan = 61;
inline constexpr uint8_t classPlanComponent = 62;
inline constexpr int32_t kDoorSymbolType = 3;
inline constexpr uint32_t kDefaultDoorColour = 57599;              // RGB(255, 224, 0)
inline constexpr uint32_t kDefaultSelectedDoorColour = 16770560;   // RGB(0, 230, 255)
// A stored symbol size above this cannot be read (the editor goes up to
// 200; far larger values would only come from damaged records and would ask
// for symbol bitmaps of gigabytes).
inline constexpr int64_t kMaxSymbolSize = 1000;
// The longest building field key that can be stored.
inline constexpr size_t kMaxLinkKeyLength = 30;

// One symbol's placement as the frame works with it.
struct TDoorCoord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t size = 0;
  uint8_t rotation = 0;
  bool selected = false;  // drawn in the selected colour (not stored)
  int64_t door = 0;
  std::string hint;
};

// A plan's display settings. zoomMode: 0 = 100 %, 1 = 50 %, 2 = 25 %.
struct TFloorplanPropsRec {
  uint8_t zoomMode = 0;
  bool gray = false;
  uint32_t doorColour = kDefaultDoorColour;
  uint32_t selectedColour = kDefaultSelectedDoorColour;
  bool operator==(const TFloorplanPropsRec &) const = default;
};

// The symbol colours in use, replaced by the frame with those of the plan
// it shows.
extern uint32_t doorSymbolColour;
extern uint32_t selectedDoorSymbolColour;

class TMiniDB;

// Runs body on the records of ids under the data-folder lock, on the store
// reloaded, holding their record locks, inside one change block. body returns
// false when it changed nothing (having shown why). False also when a lock
// was refused (shown, naming the holder) or the change could not be stored.
bool changeFloorplanRecords(std::vector<int64_t> ids, const std::function<bool(TMiniDB *)> &body);
// The message that a record was removed at another workstation meanwhile.
void showRemovedElsewhere();

// ---- Names and links ----
void floorplanPictureFile(std::string &path, int64_t building, const std::string &floor);
void floorplanLinkKey(std::string &key, const std::string &floor);
// The linked file's path (the part before a first ";"); '' when the key is
// too long, nothing is stored or (checkExists) the file does not exist.
void getFloorplanLink(std::string &path, int64_t building, const std::string &floor, bool checkExists);
// The picture file exists or a linked file exists.
bool hasFloorplanPicture(int64_t building, const std::string &floor);
// The building's first active plan record of that floor; 0 when none.
int64_t findFloorplanRecord(int64_t building, const std::string &floor);
// The floor has a plan: a picture, a linked file or an active plan record.
bool floorPlanExists(int64_t building, const std::string &floor);

// ---- Records ----
// The floor's plan record: after the reload an active plan of the building
// and floor is taken when there is one (another workstation may have made
// it meanwhile), else a new one is made. 0 when refused.
int64_t newFloorplan(int64_t building, const std::string &floor, const std::string &picturePath);
// A new symbol of the type on the plan, placed as coord; 0 when refused
// (also when the plan was removed elsewhere).
int64_t newDoorSymbol(int64_t plan, const TDoorCoord &coord, int32_t type);
// True when the placement is complete ("xy" with a numeric y, "dim" >= 0).
bool readDoorCoord(int64_t symbol, TDoorCoord &coord);
// Stores the placement and relinks the door, under the symbol's and both
// doors' record locks; false (nothing written) when refused or when the
// symbol was removed elsewhere.
bool writeDoorCoord(int64_t symbol, const TDoorCoord &coord);
// The first plan that holds a symbol of the door; 0 when none.
int64_t planOfDoor(int64_t door);
// The symbol under a plan point (strictly inside its square); 0 when none.
// It runs at every pointer move: the placements it reads are kept while the
// store's content stays the same.
int64_t findDoorSymbolAt(int64_t plan, int32_t x, int32_t y);
bool readPlanSettings(int64_t plan, TFloorplanPropsRec &settings);
bool writePlanSettings(int64_t plan, const TFloorplanPropsRec &settings);

// ---- Drawing ----
// A symbol: size x size, 1 where the dark bar is, 0 elsewhere.
struct TSymbolMask {
  int32_t size = 0;
  std::vector<uint8_t> dark;
  bool isDark(int32_t x, int32_t y) const { return dark[size_t(y) * size + x] != 0; }
};

// The angle in degrees of each rotation step.
inline constexpr std::array<int32_t, 8> kRotationAngles = {0, 22, 45, 67, 90, 112, 135, 157};

// The cache of symbol bitmaps: one entry per size in order of first use,
// eight slots per entry (one per rotation step) filled on demand.
class TDoorBars {
 public:
  const TSymbolMask &getBitmap(int32_t size, int32_t step);
  // How many sizes are held (for tests).
  size_t sizeCount() const { return entries_.size(); }
  bool holds(int32_t size, int32_t step) const;

 private:
  struct TEntry {
    int32_t size = 0;
    std::array<std::unique_ptr<TSymbolMask>, 8> bitmaps;
  };
  std::vector<TEntry> entries_;
};
// The one process-wide cache.
TDoorBars &doorBars();
// Draws one symbol bitmap: a bar through the centre, about 2r cos 15 long
// and 2r sin 15 wide, turned by -angle.
TSymbolMask drawSymbolMask(int32_t size, int32_t angle);
// Blends the symbol centred at (x, y) into the target: a dark target pixel
// (b + g + r below 256) stays, a mid one (256 to 512) goes halfway to the
// colour, a light one becomes the colour ($BBGGRR).
void blendSymbol(const TSymbolMask &symbol, TBitmap24 &target, int32_t x, int32_t y, uint32_t colour);
// A plan length at a zoom (0 counts as 100), rounded to the nearest
// integer, halves to even.
int32_t zoomLength(int32_t value, int32_t zoom);
// A symbol as it is drawn into the zoomed plan: its centre there, its
// bitmap (held by doorBars() for the rest of the run) and its colour.
struct TDrawnSymbol {
  int32_t x = 0, y = 0;
  const TSymbolMask *mask = nullptr;
  uint32_t colour = 0;
};
// Every complete symbol of the plan placed at the zoom, in drawing order;
// the selected symbol in the selected colour and, when selectedCoord is
// given, at that placement (edits not stored yet).
std::vector<TDrawnSymbol> placeDoorSymbols(int64_t plan, int32_t zoom, int64_t selected,
                                           const TDoorCoord *selectedCoord);
// Blends the placed symbols, in their order, into a part of the zoomed plan
// whose top left corner lies at (left, top) of it: the part's pixels become
// what drawing into the whole plan gives there.
void blendSymbols(const std::vector<TDrawnSymbol> &symbols, TBitmap24 &part, int32_t left, int32_t top);
// Draws every complete symbol of the plan into the target at the zoom, as
// placeDoorSymbols places them. True when one was drawn.
bool drawDoorSymbols(int64_t plan, TBitmap24 &target, int32_t zoom, int64_t selected,
                     const TDoorCoord *selectedCoord);

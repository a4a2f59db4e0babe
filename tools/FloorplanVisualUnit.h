#pragma once
// The floor plan being shown: its record, display settings, picture views,
// rotation and zoom, the selected door symbol with its working placement,
// and the conversion of points between plan coordinates (pixels of the
// untransformed picture at 100 %) and view coordinates (pixels of the zoomed,
// turned image on the screen).
//
// Rendering draws the door symbols upright into the zoomed picture and then
// turns the result, so symbols turn together with the plan. The view it
// gives holds the symbols as placed then; its pixels are made where the
// window shows it (tools/FloorplanPictureUnit). A rendered view is kept
// under its key; it is made again only when what it shows changed: the
// symbols in the store, the selection or its placement, the colours or the
// black-and-white setting.

#include <cstdint>
#include <memory>
#include <string>

#include "tools/FloorplanDoorsUnit.h"
#include "tools/FloorplanPictureUnit.h"

// The small state of a point conversion: the image size in its current
// form, the point, the rotation and the zoom.
struct TPlanPointState {
  int32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  int32_t rotation = 0;
  int32_t zoom = 100;
  // Clockwise by 90 degrees: (x, y) becomes (height - y, x).
  void turnRight();
  // Counter-clockwise: (x, y) becomes (y, width - x).
  void turnLeft();
  void turnTo(int32_t rotation);
  // Scales size and point by zoom / current zoom (0 counts as 100), halves
  // rounded to even.
  void scaleTo(int32_t zoom);
};

class TVisualFloorplan {
 public:
  int64_t plan = 0;
  TFloorplanPropsRec settings;
  TPictureViews views;
  uint16_t rotation = 0;
  uint16_t zoom = 100;
  uint8_t withSymbols = 0;
  int64_t selected = 0;
  TDoorCoord selectedPlacement;

  // The view with symbols for the current rotation and zoom; nullptr when
  // no picture is loaded.
  TSharedView render();
  // Forgets rendered views, so the next render draws the symbols again.
  void invalidate() { renderedStamp_.clear(); }

  void planToView(int32_t &x, int32_t &y) const;
  void viewToPlan(int32_t &x, int32_t &y) const;

 private:
  // What the last rendered view of each key showed.
  std::string stampOf() const;
  std::vector<std::pair<TViewKey, std::string>> renderedStamp_;
};

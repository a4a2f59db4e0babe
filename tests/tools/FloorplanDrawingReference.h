#pragma once
// How a floor plan view looks, drawn the plain way in whole bitmaps: the
// picture zoomed (fine resampling), made grey for black and white, the door
// symbols drawn in upright, then turned. A view made part by part must show
// exactly these pixels.

#include "tools/FloorplanDoorsUnit.h"
#include "tools/PictureFileHelpers.h"

inline TBitmap24 planDrawingReference(const TBitmap24 &picture, int64_t plan, uint16_t zoom, uint16_t rotation,
                                      bool grey, int64_t selected = 0, const TDoorCoord *selectedCoord = nullptr) {
  TBitmap24 zoomed = zoom == 100 || zoom == 0 ? picture : *scaleBitmap(picture, zoom);
  if (grey) greyBitmap(zoomed);
  drawDoorSymbols(plan, zoomed, zoom, selected, selectedCoord);
  TBitmap24 turned;
  turnBitmap(zoomed, rotation, turned);
  return turned;
}

#pragma once
// Picture helpers shared by the floor plans and the persons page (photos):
// a blank bitmap, the factor that fits a picture into a box, resampling to a
// new size or by percent, quarter turns and a grey copy, all on the plain
// 24-bit bitmaps of base/GraphicsHelpers (blue, green, red; no alpha: what
// other picture code keeps with an alpha channel is always opaque here).
//
// Resampling is "fine": a side that shrinks averages the source pixels each
// target pixel covers (area averaging, so thin plan lines fade instead of
// vanishing); a side that grows interpolates linearly between the two
// nearest source pixels. Both passes run in fixed point, row by row, with
// only a few source rows held at a time, so a large plan needs no second
// full-size buffer besides the result.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/GraphicsHelpers.h"
#include "platform/Picture.h"

// A bitmap of that size filled with the colour ($BBGGRR); sides below 0 count as 0.
TBitmap24 newBitmap(int32_t width, int32_t height, uint32_t colour);

// The factor, at most 1, that fits a picture of width x height into a box
// of maxWidth x maxHeight; 1 for a width or height below 1.
double fitScaleFactor(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight);

// The picture resampled to width x height (each at least 1). An empty
// source gives an empty result.
void resampleBitmap(const TBitmap24 &source, int32_t width, int32_t height, TBitmap24 &target);

// The side a percent scaling gives: side x percent div 100, at least 4.
int32_t scaledSide(int32_t side, int32_t percent);
// A new bitmap scaled by percent: 0 counts as 1 and values above 1000 as
// 1000; each side becomes side x percent div 100, at least 4 pixels.
std::unique_ptr<TBitmap24> scaleBitmap(const TBitmap24 &bitmap, int32_t percent);

// The picture turned by a quarter turn: 90 clockwise, 180 upside down, 270
// counter-clockwise; any other value gives a copy.
void turnBitmap(const TBitmap24 &source, int32_t degrees, TBitmap24 &target);

// Every pixel replaced by its grey (the black-and-white view of a plan).
void greyBitmap(TBitmap24 &bitmap);

// A rectangle of a bitmap's pixels kept aside, to be put back later.
struct TPixelPatch {
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;
};
// The pixels of the rectangle, clipped to the bitmap (empty when nothing of
// it lies inside).
TPixelPatch savePixels(const TBitmap24 &bitmap, int32_t x, int32_t y, int32_t width, int32_t height);
// Puts the patches back, the last one first, so that overlapping patches
// leave the pixels as they were before the first one was taken.
void restorePixels(TBitmap24 &bitmap, const std::vector<TPixelPatch> &patches);

// ---- Loading and converting picture files ----

// Why a picture file gave no bitmap.
struct TPictureFileResult {
  TPictureLoadResult result = plrOk;
  // "WMF" or "EMF" for a Windows metafile, which nothing here reads.
  std::string metafile;
  // The size the picture declares (filled for one refused as too large).
  int64_t width = 0;
  int64_t height = 0;
  // Read, but a side too long for a JPEG file (width and height filled).
  bool tooLongForJpeg = false;
  bool ok() const { return result == plrOk && metafile.empty() && !tooLongForJpeg; }
};

// The longest side a JPEG file can hold.
inline constexpr int32_t maxJpegSide = 65500;

// Reads a picture in a format the core does not decode itself (BMP, GIF,
// TIFF ...) into a bitmap, under the program's one pixel limit; installed by
// the window layer (platform/qt/PictureReaderQt), nullptr in window-less
// runs, which then read JPEG and PNG only. declaredWidth/Height receive the
// size the file declares.
// The pixels come in blue, green, red order.
using TPictureReader = TPictureStatus (*)(const std::string &fileName, TPictureBitmap &bitmap,
                                          int64_t &declaredWidth, int64_t &declaredHeight);
extern TPictureReader loadPictureWithGdiPlus;

// "WMF" or "EMF" when the file is a Windows metafile (by its first bytes,
// else by its extension); '' otherwise.
std::string metafileFormatOf(const std::string &fileName);

// A new bitmap loaded from the file; nullptr for an empty name or a picture
// that cannot be read (result says why).
std::unique_ptr<TBitmap24> loadBGRABitmap(const std::string &fileName, TPictureFileResult *result = nullptr);

// A JPEG file of the picture: a readable JPEG is used in place (out = the
// source), any other readable picture is written as JPEG to a new temporary
// file of the process, deleted at the end of the run. False (out empty) when
// the picture cannot be read or written, or a side is longer than
// maxJpegSide; result says why.
bool convertPictureToJpegFile(std::string &out, const std::string &source, TPictureFileResult *result = nullptr);

// The text that names a picture refused for its size, with the size and
// the file; '' for any other result.
std::string pictureTooLargeText(const TPictureFileResult &result, const std::string &fileName);

#pragma once
// Picture routines on plain 24-bit bitmaps (three bytes a pixel, in the
// order blue, green, red): halving, fading, vertical gradients, and JPEG and
// PNG coding: JPEG written through libjpeg, pictures read by platform/Picture
// (the program's one picture decoder, with its one size limit). The windows
// convert their images to and from TBitmap24 (shell/ui/GraphicsHelpersQt).

#include <cstdint>
#include <string>
#include <vector>

struct TBitmap24 {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> data;  // rows top to bottom, width * 3 bytes each, no padding

  void setSize(int32_t w, int32_t h);
  uint8_t *pixel(int32_t x, int32_t y) { return data.data() + (static_cast<size_t>(y) * width + x) * 3; }
  const uint8_t *pixel(int32_t x, int32_t y) const {
    return data.data() + (static_cast<size_t>(y) * width + x) * 3;
  }
};

// Halves both sides, averaging 2x2 blocks; nothing when a half would be
// below 2.
void halveBitmap(TBitmap24 &bitmap);
// Halfway towards a grey of half the contrast (the dimming overlay).
void fadeBitmap(TBitmap24 &bitmap);
// From colour1 in the first row towards colour2 ($BBGGRR values), 16.16
// fixed point; the last row stops one step short of colour2.
void fillVerticalGradient(TBitmap24 &bitmap, uint32_t colour1, uint32_t colour2);

// The bitmap as JPEG at one quality; empty for an empty bitmap.
std::string encodeJpeg(const TBitmap24 &bitmap, int quality);
// Quality 95, then 90 ... 20, stopping at the first result not above
// maxBytes; maxBytes <= 0 means 95 at once; the quality-20 result when all
// are too large. Empty for an empty bitmap.
std::string bitmapToJpegBytes(const TBitmap24 &bitmap, int64_t maxBytes);
// Writes bitmapToJpegBytes to the file; true when saved.
bool saveBitmapAsJpeg(const TBitmap24 &bitmap, int64_t maxBytes, const std::string &fileName);
// Only data whose bytes 6 to 9 are "JFIF"; decodes into 24-bit colour.
bool jpegBytesToBitmap(const std::string &bytes, TBitmap24 &bitmap);
// Only files of 600 to 33,554,432 bytes whose bytes 6 to 9 are "JFIF".
bool loadJpegFileToBitmap(const std::string &fileName, TBitmap24 &bitmap);

// plrTooLarge: the picture declares more pixels than maxPicturePixels of
// platform/Picture.h, the one limit of every picture path; it is refused
// before its pixels are decoded.
enum TPictureLoadResult : int32_t {
  plrOk = 0,
  plrNotFound = 1,
  plrUnknownFormat = 2,
  plrDamaged = 3,
  plrTooLarge = 4
};
// The width and height a picture's header declares.
struct TPictureSize {
  int64_t width = 0;
  int64_t height = 0;
};
// Decodes a JPEG (any JPEG, not only JFIF) or PNG picture. `declared`, when
// given, receives the size the picture declares (also when it is too large).
TPictureLoadResult decodePictureBytes(const std::string &bytes, TBitmap24 &bitmap, TPictureSize *declared = nullptr);
TPictureLoadResult loadPictureFile(const std::string &fileName, TBitmap24 &bitmap, TPictureSize *declared = nullptr);
// The message for a failed load, in the user's language, with the file name
// (and, for a picture too large, its declared size).
std::string pictureLoadMessage(TPictureLoadResult result, const std::string &fileName, TPictureSize declared = {});

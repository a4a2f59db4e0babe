#pragma once
// Picture files loaded into 24-bit bitmaps, without a window toolkit: PNG
// through libpng, JPEG through libjpeg. Damaged, truncated or oversized files
// are refused with false; nothing in here ever ends the process (libjpeg's own
// error handler would call exit(), so a setjmp handler replaces it).

#include <cstdint>
#include <string>
#include <vector>

// RGB pixels (red first), 3 bytes each, rows top to bottom without padding.
// (Not base/GraphicsHelpers' TBitmap24, which is blue first: this one is what
// the PDF writer embeds, below the base layer.)
struct TPictureBitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// Pictures larger than this (width x height) are refused.
inline constexpr int64_t maxPicturePixels = 64LL * 1024 * 1024;

enum class TPictureFormat { Unknown, Png, Jpeg };

// The format by the file's first bytes.
TPictureFormat pictureFormatOf(const std::string &bytes);

// Decodes PNG or JPEG bytes; transparent pixels are laid over white.
bool decodePicture(const std::string &bytes, TPictureBitmap &bitmap);

// Loads the picture file into the bitmap, sized to the picture. False when the
// path is empty or not a file, or the picture cannot be read.
bool loadPictureFileToBitmap(const std::string &fileName, TPictureBitmap &bitmap);

#pragma once
// Picture files decoded into 24-bit bitmaps, without a window toolkit: PNG
// through libpng, JPEG through libjpeg. This is the one picture decoder of the
// program: the PDF writer takes RGB pixels from it, base/GraphicsHelpers BGR
// pixels for the windows.
//
// Outside pictures are never trusted:
//  - the size a picture declares is read from its header first, and a picture
//    above maxPicturePixels is refused before any pixel memory is taken;
//  - libjpeg's working memory is capped, and a progressive JPEG may not make
//    the decoder pass over its pixels without end (scans are limited);
//  - damaged files are refused; nothing in here ever ends the process
//    (libjpeg's own error handler would call exit(), so a setjmp handler
//    replaces it).
// A JPEG whose data ends early or holds stray bytes still shows what could be
// read (libjpeg warns and fills the rest), as other picture programs do; only
// a JPEG without any scan data is damaged. CMYK and YCCK JPEGs are converted.

#include <cstdint>
#include <string>
#include <vector>

// 24-bit pixels, 3 bytes each, rows top to bottom without padding; red first
// unless decoded with TPixelOrder::Bgr.
struct TPictureBitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// The largest picture (width x height) decoded anywhere in the program: a
// floor plan of A0 scanned at 300 dpi (about 140 million pixels) still
// opens, while one picture never takes more than about half a gigabyte of
// pixels.
inline constexpr int64_t maxPicturePixels = 180'000'000;

enum class TPictureFormat { Unknown, Png, Jpeg };
enum class TPixelOrder { Rgb, Bgr };
enum class TPictureStatus { Ok, UnknownFormat, Damaged, TooLarge };

// The format by the file's first bytes.
TPictureFormat pictureFormatOf(const std::string &bytes);

// Decodes PNG or JPEG bytes; transparent pixels are laid over white. The
// bitmap is changed only on success. `declaredWidth`/`declaredHeight`, when
// given, receive the size the header declares (0 when it cannot be read),
// also for a picture refused as too large.
TPictureStatus decodePictureAs(const std::string &bytes, TPixelOrder order, TPictureBitmap &bitmap,
                               int64_t *declaredWidth = nullptr, int64_t *declaredHeight = nullptr);
// The same in RGB order; true on success.
bool decodePicture(const std::string &bytes, TPictureBitmap &bitmap);

// Loads the picture file into the bitmap, sized to the picture. False when the
// path is empty or not a file, or the picture cannot be read.
bool loadPictureFileToBitmap(const std::string &fileName, TPictureBitmap &bitmap);

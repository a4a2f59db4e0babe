// Fuzz target of the picture decoder: PNG and JPEG bytes in both pixel
// orders, through the windows' entry points as well. Pictures above the size
// limit must be refused from their header; only crashes, sanitizer reports,
// hangs and memory beyond the limit count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/GraphicsHelpers.h"
#include "platform/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  TPictureBitmap picture;
  int64_t width = 0, height = 0;
  if (decodePictureAs(bytes, TPixelOrder::Rgb, picture, &width, &height) == TPictureStatus::Ok &&
      picture.pixels.size() != size_t(picture.width) * size_t(picture.height) * 3)
    __builtin_trap();
  TBitmap24 bitmap;
  TPictureSize declared;
  decodePictureBytes(bytes, bitmap, &declared);
  jpegBytesToBitmap(bytes, bitmap);
  return 0;
}

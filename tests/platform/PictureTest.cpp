/*
 * Checks that PNG and JPEG bytes decode into tightly packed 3-byte pixels, and that bad or
 * oversized input is refused. Simple pictures are made on the spot by makeJpeg and makePng, then
 * used whole, cut short or with patched size fields; cases that are harder to produce come from
 * fixture files. Several tests set the bitmap's width to 1 before a decode that must fail, so a
 * changed value would reveal a half-written result.
 */
#include "platform/Picture.h"

#include <cairo.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstring>

#include "tests/support/TestSupport.h"

namespace {

// Compresses one even grey, so the lossy coding hardly shifts the values and a test can expect 200
// within a small tolerance.
std::string makeJpeg(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler must be in place before jpeg_create_compress, which already reports through
  // it.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the memory itself and leaves it to the
  // caller to free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that has to be set first.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3, 200);
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    // The call takes an array of row pointers, here of length one, and advances next_scanline,
    // which ends the loop.
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  // Buffer and size are final only after jpeg_finish_compress, and the bytes are copied before the
  // buffer is freed.
  std::string bytes(reinterpret_cast<char *>(buffer), size);
  jpeg_destroy_compress(&info);
  free(buffer);
  return bytes;
}

// Gives solid red, or with transparent set a picture whose pixels all have alpha 0.
std::string makePng(int width, int height, bool transparent) {
  cairo_surface_t *s =
      cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  cairo_t *cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 0, 0, transparent ? 0 : 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void *closure, const unsigned char *data, unsigned int length) {
        // Cairo hands over the file in pieces, so each one is appended to the string passed as
        // closure.
        static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

class PictureTest : public VaultraTest {};

TEST_F(PictureTest, LoadsPngAndJpegIntoRgbPixels) {
  TPictureBitmap bitmap;
  ASSERT_TRUE(decodePicture(makePng(7, 3, false), bitmap));
  EXPECT_EQ(bitmap.width, 7);
  EXPECT_EQ(bitmap.height, 3);
  // 7 x 3 pixels of 3 bytes make 63, so rows carry no padding.
  ASSERT_EQ(bitmap.pixels.size(), 7u * 3 * 3);
  EXPECT_EQ(bitmap.pixels[0], 255);
  EXPECT_EQ(bitmap.pixels[1], 0);
  // Transparent pixels are laid over white.
  ASSERT_TRUE(decodePicture(makePng(2, 2, true), bitmap));
  EXPECT_EQ(bitmap.pixels[0], 255);
  // Green tells white from red here, as the first byte is 255 for both.
  EXPECT_EQ(bitmap.pixels[1], 255);

  const auto jpeg = tempPath("a.jpg");
  writeFileBytes(jpeg, makeJpeg(16, 9));
  ASSERT_TRUE(loadPictureFileToBitmap(jpeg.string(), bitmap));
  EXPECT_EQ(bitmap.width, 16);
  EXPECT_EQ(bitmap.height, 9);
  // JPEG is lossy, so the value is only near the 200 it was made from.
  EXPECT_NEAR(bitmap.pixels[0], 200, 3);
}

TEST_F(PictureTest, DamagedOrHugePicturesAreRefusedWithoutEndingTheProcess) {
  const std::string png = makePng(50, 50, false);
  const std::string jpeg = makeJpeg(50, 50);
  // A PNG that claims 100000 x 100000 pixels (the header's CRC does not
  // match, which is refused as well).
  std::string hugePng = png;
  const unsigned char size[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
  // Offset 16 skips the 8-byte signature and the length and type of the first chunk, 4 bytes each.
  // Width and height follow, highest byte first: 00 01 86 A0 is 100000.
  std::memcpy(&hugePng[16], size, 8);
  std::string hugeJpeg = jpeg;
  for (size_t i = 0; i + 8 < hugeJpeg.size(); ++i)
    if (static_cast<unsigned char>(hugeJpeg[i]) == 0xFF && static_cast<unsigned char>(hugeJpeg[i + 1]) == 0xC0) {
      // After the marker FF C0 come 2 bytes of length and 1 of precision, so height lies at i + 5
      // and width at i + 7, 2 bytes each. The loop bound keeps i + 8 inside the string.
      hugeJpeg[i + 5] = hugeJpeg[i + 7] = static_cast<char>(0xFF);  // 65535 x 65535
      hugeJpeg[i + 6] = hugeJpeg[i + 8] = static_cast<char>(0xFF);
      break;
    }
  // In so small a JPEG the headers and tables make up most of the bytes, so a third of it ends
  // before any scan data. A cut within the scan data would still give a picture, as a later test
  // shows.
  const std::vector<std::pair<const char *, std::string>> cases = {
      {"empty", ""},
      {"not a picture", "GIF89a........"},
      {"png signature only", png.substr(0, 8)},
      {"truncated png", png.substr(0, png.size() / 2)},
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 3)},
      {"jpeg header only", jpeg.substr(0, 3)},
      {"huge png", hugePng},
      {"huge jpeg", hugeJpeg},
  };
  for (const auto &c : cases) {
    TPictureBitmap bitmap;
    bitmap.width = 1;
    EXPECT_FALSE(decodePicture(c.second, bitmap)) << c.first;
    EXPECT_EQ(bitmap.width, 1) << c.first;  // untouched on failure
  }
  TPictureBitmap bitmap;
  EXPECT_FALSE(loadPictureFileToBitmap("", bitmap));
  EXPECT_FALSE(loadPictureFileToBitmap(tempPath("missing.png").string(), bitmap));
  // A folder is refused like a missing file.
  EXPECT_FALSE(loadPictureFileToBitmap(tempDir.string(), bitmap));
}

// Small files whose headers declare pictures far beyond the limit: the
// decoder must refuse them from the header, before it takes any memory of the
// declared size (the first would otherwise take gigabytes).
TEST_F(PictureTest, PicturesAboveTheSizeLimitAreRefusedFromTheirHeader) {
  const struct {
    const char *file;
    // 64 bits are needed for the products: 61456 * 51456 is 3162279936, beyond a signed 32-bit
    // number.
    int64_t width, height;
  } cases[] = {
      {"huge-declared.jpg", 61456, 51456},
      {"huge-progressive.jpg", 20000, 10000},
      {"huge-declared.png", 30000, 30000},
  };
  for (const auto &c : cases) {
    const std::string bytes = readFileBytes(fixturePath(std::string("platform/pictures/") + c.file));
    // Guards the fixtures themselves: the declared size must come from the header and not from
    // real data.
    ASSERT_LT(bytes.size(), 1000u) << c.file;
    TPictureBitmap bitmap;
    int64_t width = 0, height = 0;
    EXPECT_EQ(decodePictureAs(bytes, TPixelOrder::Rgb, bitmap, &width, &height), TPictureStatus::TooLarge) << c.file;
    // The declared size is reported even on refusal, so a caller can tell how large the picture
    // claimed to be.
    EXPECT_EQ(width, c.width) << c.file;
    EXPECT_EQ(height, c.height) << c.file;
    EXPECT_TRUE(bitmap.pixels.empty()) << c.file;
  }
  // Just within the limit the size alone is no reason to refuse.
  EXPECT_LE(int64_t(13000) * 13000, maxPicturePixels);
  EXPECT_GT(int64_t(61456) * 51456, maxPicturePixels);
}

// Print programs save CMYK and YCCK JPEGs (inverted, with the Adobe marker);
// stray bytes and data cut short are warnings, and the picture shows what
// could be read. Only a file without any scan data is damaged.
TEST_F(PictureTest, CmykJpegsAndJpegWarningsStillGivePictures) {
  auto decode = [](const char *file, TPixelOrder order, TPictureBitmap &bitmap) {
    return decodePictureAs(readFileBytes(fixturePath(std::string("platform/pictures/") + file)), order, bitmap);
  };
  for (const char *file : {"cmyk.jpg", "ycck.jpg"}) {
    for (TPixelOrder order : {TPixelOrder::Rgb, TPixelOrder::Bgr}) {
      TPictureBitmap bitmap;
      ASSERT_EQ(decode(file, order, bitmap), TPictureStatus::Ok) << file;
      ASSERT_EQ(bitmap.width, 16);
      ASSERT_EQ(bitmap.height, 16);
      // Red and blue swap places with the order: index 0 and 2 for Rgb, 2 and 0 for Bgr. Green
      // stays at 1.
      const int red = order == TPixelOrder::Rgb ? 0 : 2, blue = 2 - red;
      // Row 8, columns 2 and 13 of a 16-pixel row, at byte offsets 390 and 423. Both lie away from
      // the colour edge in the middle, where JPEG coding could blur the values.
      const uint8_t *left = &bitmap.pixels[(8 * 16 + 2) * 3], *right = &bitmap.pixels[(8 * 16 + 13) * 3];
      EXPECT_NEAR(left[red], 255, 12) << file;  // left half red
      EXPECT_NEAR(left[1], 0, 12) << file;
      EXPECT_NEAR(left[blue], 0, 12) << file;
      EXPECT_NEAR(right[red], 0, 12) << file;  // right half blue
      EXPECT_NEAR(right[blue], 255, 12) << file;
    }
  }
  TPictureBitmap bitmap;
  ASSERT_EQ(decode("stray-bytes.jpg", TPixelOrder::Rgb, bitmap), TPictureStatus::Ok);
  EXPECT_NEAR(bitmap.pixels[0], 30, 6);
  EXPECT_NEAR(bitmap.pixels[1], 160, 6);
  ASSERT_EQ(decode("cut-in-scan.jpg", TPixelOrder::Rgb, bitmap), TPictureStatus::Ok);
  EXPECT_EQ(bitmap.width, 64);
  EXPECT_NEAR(bitmap.pixels[1], 160, 6);  // the top rows were in the file
  // The bitmap still holds the 64-pixel-wide picture, so the mark shows that a failed decode
  // leaves even a used bitmap alone.
  bitmap.width = 1;
  EXPECT_EQ(decode("cut-after-header.jpg", TPixelOrder::Rgb, bitmap), TPictureStatus::Damaged);
  EXPECT_EQ(bitmap.width, 1);
}

}  // namespace

/*
 * Checks the bitmap arithmetic, the JPEG writer and the picture loaders. Small bitmaps are built
 * in memory, changed or encoded, and compared with values worked out by hand or with a direct
 * encodeJpeg call. The loading tests write temp files or take fixture files, and expect either a
 * decoded bitmap or the reason for the refusal. Pixel bytes run blue, green, red, so index 0 is
 * blue and index 2 is red.
 */
#include "base/GraphicsHelpers.h"

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace {

class GraphicsHelpersTest : public VaultraTest {};

TBitmap24 filled(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  TBitmap24 bmp;
  bmp.setSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bmp.pixel(x, y)[0] = b;
      bmp.pixel(x, y)[1] = g;
      bmp.pixel(x, y)[2] = r;
    }
  return bmp;
}

// A picture with detail, so that JPEG sizes differ by quality.
TBitmap24 noisy(int w, int h) {
  TBitmap24 bmp;
  bmp.setSize(w, h);
  // The fixed seed gives the same bytes on each run, so size comparisons between qualities can be
  // repeated. The unsigned multiplication wraps by definition, and the byte is taken from bit 16
  // up because the low bits of such a generator repeat after short cycles.
  uint32_t seed = 12345;
  for (uint8_t &v : bmp.data) {
    seed = seed * 1103515245 + 12345;
    v = static_cast<uint8_t>(seed >> 16);
  }
  return bmp;
}

TEST_F(GraphicsHelpersTest, HalvingAveragesBlocksAndRefusesTinyResults) {
  TBitmap24 b = filled(5, 4, 0, 0, 0);
  // Top-left block 0,1,2,3 in blue: sum 6 -> 6 div 4 = 1; remainder 3 rounds up.
  b.pixel(0, 0)[0] = 0, b.pixel(1, 0)[0] = 1, b.pixel(0, 1)[0] = 2, b.pixel(1, 1)[0] = 3;
  b.pixel(2, 2)[2] = 3, b.pixel(3, 2)[2] = 2, b.pixel(2, 3)[2] = 1, b.pixel(3, 3)[2] = 1;  // sum 7 -> 2
  // With an odd width the last output column reads column 2j twice.
  b.pixel(2, 0)[1] = 100, b.pixel(3, 0)[1] = 0, b.pixel(2, 1)[1] = 100, b.pixel(3, 1)[1] = 0;
  halveBitmap(b);
  ASSERT_EQ(b.width, 2);
  ASSERT_EQ(b.height, 2);
  EXPECT_EQ(b.pixel(0, 0)[0], 1);
  EXPECT_EQ(b.pixel(1, 1)[2], 2);
  // Column 2 holds 100 and column 3 holds 0. Reading column 2 twice gives 400 / 4 = 100, while a
  // plain 2 x 2 block would give 200 / 4 = 50.
  EXPECT_EQ(b.pixel(1, 0)[1], 100);

  // Halving 3 x 3 would leave a single pixel, so the bitmap has to keep its size.
  TBitmap24 small = filled(3, 3, 9, 9, 9);
  halveBitmap(small);
  EXPECT_EQ(small.width, 3);
  EXPECT_EQ(small.height, 3);
}

TEST_F(GraphicsHelpersTest, FadingAndGradient) {
  TBitmap24 b = filled(2, 1, 127, 127, 127);
  b.pixel(1, 0)[0] = b.pixel(1, 0)[1] = b.pixel(1, 0)[2] = 255;
  fadeBitmap(b);
  EXPECT_EQ(b.pixel(0, 0)[0], 127);
  // The value moves a quarter of its way towards 127: 255 - 127 = 128, a quarter is 32, and 255 -
  // 32 = 223. A byte already at 127 stays there.
  EXPECT_EQ(b.pixel(1, 0)[0], 223);
  EXPECT_EQ(b.pixel(1, 0)[2], 223);

  TBitmap24 one;
  one.setSize(16, 1);
  // With a single row there is no way to go, so the row takes the first colour and the second does
  // not show.
  fillVerticalGradient(one, 0xE8F9FC, 0xBADAE2);
  // $BBGGRR: red FC, green F9, blue E8; pixel bytes are blue, green, red.
  EXPECT_EQ(one.pixel(5, 0)[0], 0xE8);
  EXPECT_EQ(one.pixel(5, 0)[1], 0xF9);
  EXPECT_EQ(one.pixel(5, 0)[2], 0xFC);

  TBitmap24 tall;
  tall.setSize(16, 100);
  fillVerticalGradient(tall, 0x000000, 0x0000FF);
  EXPECT_EQ(tall.pixel(0, 0)[2], 0);
  // Row 99 of 100 is 99/100 of the way: 255 * 99 / 100 = 252 in whole numbers.
  EXPECT_EQ(tall.pixel(0, 99)[2], 252);  // one step short of 255
  EXPECT_EQ(tall.pixel(0, 99)[0], 0);
}

TEST_F(GraphicsHelpersTest, JpegQualityStepsDownToTheLimit) {
  TBitmap24 b = noisy(64, 64);
  // A limit of 0 means no limit, so the first quality, 95, is kept.
  std::string best = bitmapToJpegBytes(b, 0);
  EXPECT_EQ(best, encodeJpeg(b, 95));
  // Ten bytes can't hold a JPEG. The search then stops at quality 20 and returns that result
  // although it is over the limit, so a caller with a hard limit must check the size itself.
  std::string tiny = bitmapToJpegBytes(b, 10);
  EXPECT_EQ(tiny, encodeJpeg(b, 20));
  std::string q60 = encodeJpeg(b, 60);
  // The limit is a size known to be reachable, so the result must fit it and still be larger than
  // the quality 20 fallback.
  std::string fitted = bitmapToJpegBytes(b, static_cast<int64_t>(q60.size()));
  EXPECT_LE(fitted.size(), q60.size());
  EXPECT_GT(fitted.size(), encodeJpeg(b, 20).size());

  TBitmap24 empty;
  // A bitmap without pixels gives an empty string, and saving it reports failure.
  EXPECT_TRUE(bitmapToJpegBytes(empty, 0).empty());
  EXPECT_FALSE(saveBitmapAsJpeg(empty, 0, tempPath("x.jpg").string()));
}

TEST_F(GraphicsHelpersTest, JpegFilesAreCheckedBeforeDecoding) {
  TBitmap24 b = noisy(80, 60);
  std::string path = tempPath("photo.jpg").string();
  ASSERT_TRUE(saveBitmapAsJpeg(b, 0, path));
  TBitmap24 back;
  ASSERT_TRUE(loadJpegFileToBitmap(path, back));
  EXPECT_EQ(back.width, 80);
  EXPECT_EQ(back.height, 60);
  ASSERT_TRUE(jpegBytesToBitmap(readFileBytes(path), back));

  // Too small, not a JFIF file, too large (sparse), damaged.
  std::string jpeg = readFileBytes(path);
  writeFileBytes(tempPath("small.jpg"), jpeg.substr(0, 599));
  EXPECT_FALSE(loadJpegFileToBitmap(tempPath("small.jpg").string(), back));
  // At 708 bytes this is longer than the 599-byte case above, and its name ends in .jpg, so the
  // refusal has to come from the content.
  std::string png = "\x89PNG\r\n\x1a\n" + std::string(700, 'x');
  writeFileBytes(tempPath("p.jpg"), png);
  EXPECT_FALSE(loadJpegFileToBitmap(tempPath("p.jpg").string(), back));
  writeFileBytes(tempPath("big.jpg"), jpeg);
  // One byte more than 32 MiB (33554432). The file still begins with a valid JPEG, so its length
  // is what gets it refused.
  std::filesystem::resize_file(tempPath("big.jpg"), 33554433);
  EXPECT_FALSE(loadJpegFileToBitmap(tempPath("big.jpg").string(), back));
  // Cut short, it shows the rows it holds; with no scan data left it is damaged.
  std::string cut = jpeg.substr(0, jpeg.size() / 2);
  writeFileBytes(tempPath("cut.jpg"), cut);
  EXPECT_TRUE(loadJpegFileToBitmap(tempPath("cut.jpg").string(), back));
  EXPECT_EQ(back.width, 80);
  EXPECT_FALSE(jpegBytesToBitmap(readFileBytes(fixturePath("platform/pictures/cut-after-header.jpg")), back));
  EXPECT_FALSE(jpegBytesToBitmap("no picture at all", back));
}

TEST_F(GraphicsHelpersTest, AnyPictureTellsDamagedFromUnknown) {
  TBitmap24 b;
  writeFileBytes(tempPath("text.png"), "just some text, not a picture");
  // The content decides, not the extension: plain text named .png is an unknown format, not a
  // damaged PNG.
  TPictureLoadResult r = loadPictureFile(tempPath("text.png").string(), b);
  EXPECT_EQ(r, plrUnknownFormat);
  EXPECT_NE(pictureLoadMessage(r, "text.png").find("text.png"), std::string::npos);

  // The length 8 covers exactly the PNG signature. With the signature right and zeros after it,
  // the file is recognised as a PNG and then reported as damaged.
  writeFileBytes(tempPath("bad.png"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'));
  EXPECT_EQ(loadPictureFile(tempPath("bad.png").string(), b), plrDamaged);
  EXPECT_EQ(loadPictureFile(tempPath("missing.jpg").string(), b), plrNotFound);
  EXPECT_NE(pictureLoadMessage(plrDamaged, "bad.png"), pictureLoadMessage(plrUnknownFormat, "bad.png"));

  writeFileBytes(tempPath("ok.jpg"), encodeJpeg(filled(10, 10, 1, 2, 3), 90));
  EXPECT_EQ(loadPictureFile(tempPath("ok.jpg").string(), b), plrOk);
  EXPECT_EQ(b.width, 10);
}

// The windows' picture path refuses pictures above the program's one size
// limit from their header and names the file and the declared size.
TEST_F(GraphicsHelpersTest, PicturesAboveTheSizeLimitAreRefusedWithTheirSize) {
  for (const char *file : {"huge-declared.jpg", "huge-declared.png"}) {
    const std::string path = fixturePath(std::string("platform/pictures/") + file).string();
    TBitmap24 b;
    TPictureSize declared;
    // The declared size is filled in although loading fails, because the message below needs it.
    // The bitmap stays empty.
    ASSERT_EQ(loadPictureFile(path, b, &declared), plrTooLarge) << file;
    EXPECT_EQ(b.width, 0);
    const std::string message = pictureLoadMessage(plrTooLarge, path, declared);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(declared.width) + " x " + std::to_string(declared.height)),
              std::string::npos)
        << message;
  }
  TBitmap24 b;
  TPictureSize declared;
  EXPECT_EQ(decodePictureBytes(readFileBytes(fixturePath("platform/pictures/huge-declared.jpg")), b, &declared),
            plrTooLarge);
  // These sides make about 3.16 billion pixels, more than a signed 32-bit integer holds and
  // roughly 9.5 GB at three bytes each, so the refusal has to come before the pixels are
  // allocated.
  EXPECT_EQ(declared.width, 61456);
  EXPECT_EQ(declared.height, 51456);
}

// Photos that other programs show are shown: CMYK and YCCK JPEGs in colour,
// JPEGs with warnings (stray bytes) as they are. Pixels are blue, green, red.
TEST_F(GraphicsHelpersTest, CmykJpegsAndJpegsWithWarningsAreNotDamaged) {
  for (const char *file : {"cmyk.jpg", "ycck.jpg"}) {
    TBitmap24 b;
    ASSERT_EQ(loadPictureFile(fixturePath(std::string("platform/pictures/") + file).string(), b), plrOk) << file;
    // JPEG is lossy, hence the tolerance of 12. Inverted inks or swapped channels would miss by
    // far more.
    EXPECT_NEAR(b.pixel(2, 8)[2], 255, 12) << file;  // red
    EXPECT_NEAR(b.pixel(2, 8)[0], 0, 12) << file;
    EXPECT_NEAR(b.pixel(13, 8)[0], 255, 12) << file;  // blue
    EXPECT_NEAR(b.pixel(13, 8)[2], 0, 12) << file;
  }
  TBitmap24 b;
  ASSERT_EQ(loadPictureFile(fixturePath("platform/pictures/stray-bytes.jpg").string(), b), plrOk);
  EXPECT_NEAR(b.pixel(5, 5)[1], 160, 6);
  EXPECT_EQ(loadPictureFile(fixturePath("platform/pictures/cut-after-header.jpg").string(), b), plrDamaged);
}

}  // namespace

#include "tools/PictureFileHelpers.h"

#include <array>

#include "tests/support/TestSupport.h"

namespace {

class PictureFileHelpersTest : public VaultraTest {};

// Blue byte of each pixel = its x, green = its y (small pictures only).
TBitmap24 coordinates(int w, int h) {
  TBitmap24 b;
  b.setSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      b.pixel(x, y)[0] = uint8_t(x);
      b.pixel(x, y)[1] = uint8_t(y);
      b.pixel(x, y)[2] = 7;
    }
  return b;
}

TEST_F(PictureFileHelpersTest, FitScaleFactor) {
  struct Case {
    int w, h, maxW, maxH;
    double factor;
  } cases[] = {
      {200, 100, 100, 100, 0.5}, {100, 200, 100, 100, 0.5}, {50, 50, 100, 100, 1.0},
      {0, 50, 100, 100, 1.0},    {50, 0, 100, 100, 1.0},    {400, 100, 200, 20, 0.2},
      {100, 100, 100, 100, 1.0},  // the height rule takes the equal case: 100 / 100
  };
  for (const Case &c : cases)
    EXPECT_DOUBLE_EQ(fitScaleFactor(c.w, c.h, c.maxW, c.maxH), c.factor) << c.w << "x" << c.h;
}

TEST_F(PictureFileHelpersTest, NewBitmapHasTheColourInPixelOrder) {
  TBitmap24 b = newBitmap(3, 2, 0x112233);  // $BBGGRR: red 0x33
  ASSERT_EQ(b.data.size(), 18u);
  EXPECT_EQ(b.pixel(2, 1)[0], 0x11);
  EXPECT_EQ(b.pixel(2, 1)[1], 0x22);
  EXPECT_EQ(b.pixel(2, 1)[2], 0x33);
}

TEST_F(PictureFileHelpersTest, PercentScalingSizes) {
  struct Case {
    int w, h, percent, newW, newH;
  } cases[] = {
      {30, 40, 12, 4, 4},        // never below 4 pixels
      {400, 300, 50, 200, 150},  {400, 300, 0, 4, 4},  // 0 counts as 1
      {10, 10, 5000, 100, 100},  // above 1000 counts as 1000
      {401, 301, 50, 200, 150},  // div rounds down
      {100, 60, 150, 150, 90},
  };
  for (const Case &c : cases) {
    auto scaled = scaleBitmap(newBitmap(c.w, c.h, 0), c.percent);
    EXPECT_EQ(scaled->width, c.newW) << c.w << " at " << c.percent;
    EXPECT_EQ(scaled->height, c.newH) << c.h << " at " << c.percent;
  }
}

TEST_F(PictureFileHelpersTest, ResamplingKeepsFlatColourAndAveragesDetail) {
  // A flat colour stays exactly the colour, up and down.
  TBitmap24 out;
  resampleBitmap(newBitmap(37, 23, 0x80C0FF), 91, 11, out);
  for (size_t i = 0; i < out.data.size(); i += 3) {
    ASSERT_EQ(out.data[i], 0x80);
    ASSERT_EQ(out.data[i + 1], 0xC0);
    ASSERT_EQ(out.data[i + 2], 0xFF);
  }
  // Halving a one-pixel black and white checkerboard gives the mean grey,
  // where dropping pixels would give black or white.
  TBitmap24 board = newBitmap(8, 8, 0xFFFFFF);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if ((x + y) % 2) std::fill_n(board.pixel(x, y), 3, 0);
  resampleBitmap(board, 4, 4, out);
  for (uint8_t v : out.data) ASSERT_NEAR(v, 128, 1);
  // Doubling interpolates between neighbours and keeps the ends.
  TBitmap24 ramp;
  ramp.setSize(2, 1);
  std::fill_n(ramp.pixel(1, 0), 3, 200);
  resampleBitmap(ramp, 4, 1, out);
  EXPECT_EQ(out.pixel(0, 0)[0], 0);
  EXPECT_EQ(out.pixel(1, 0)[0], 50);
  EXPECT_EQ(out.pixel(2, 0)[0], 150);
  EXPECT_EQ(out.pixel(3, 0)[0], 200);
}

// A part of a resampling made on its own is the whole resampling's pixels
// there: shrinking, growing, one side each way, parts cut at the edges.
TEST_F(PictureFileHelpersTest, APartResampledAloneIsThatPartOfTheWhole) {
  TBitmap24 source;
  source.setSize(53, 41);
  for (size_t i = 0; i < source.data.size(); ++i) source.data[i] = uint8_t((i * 7919) >> 3);
  struct Case {
    int32_t width, height;
  } cases[] = {{6, 5}, {91, 11}, {53, 100}, {160, 123}, {53, 41}};
  for (const Case &c : cases) {
    TBitmap24 whole;
    resampleBitmap(source, c.width, c.height, whole);
    const TResampleTaps horizontal = makeResampleTaps(source.width, c.width);
    const TResampleTaps vertical = makeResampleTaps(source.height, c.height);
    for (const auto &[x, y, w, h] : {std::array{0, 0, c.width, c.height}, std::array{3, 2, 5, 4},
                                     std::array{c.width - 4, c.height - 3, 9, 9}, std::array{-2, 1, 4, 3}}) {
      TBitmap24 part;
      resampleArea(source, horizontal, vertical, x, y, w, h, part);
      const int32_t left = std::max(0, x), top = std::max(0, y);
      ASSERT_EQ(part.width, std::min(c.width, x + w) - left) << c.width << "x" << c.height;
      ASSERT_EQ(part.height, std::min(c.height, y + h) - top) << c.width << "x" << c.height;
      for (int32_t row = 0; row < part.height; ++row)
        ASSERT_TRUE(std::equal(part.pixel(0, row), part.pixel(0, row) + size_t(part.width) * 3,
                               whole.pixel(left, top + row)))
            << c.width << "x" << c.height << " at " << x << "," << y << " row " << row;
    }
  }
}

TEST_F(PictureFileHelpersTest, QuarterTurnsMovePixelsLikePoints) {
  // A point (x, y) of a picture W x H lies, turned clockwise, at
  // (H - 1 - y, x); turned counter-clockwise at (y, W - 1 - x).
  const TBitmap24 source = coordinates(5, 3);
  struct Case {
    int degrees, w, h;
    int x, y;  // where source pixel (4, 0) lands
  } cases[] = {{90, 3, 5, 2, 4}, {180, 5, 3, 0, 2}, {270, 3, 5, 0, 0}, {0, 5, 3, 4, 0}};
  for (const Case &c : cases) {
    TBitmap24 out;
    turnBitmap(source, c.degrees, out);
    ASSERT_EQ(out.width, c.w) << c.degrees;
    ASSERT_EQ(out.height, c.h) << c.degrees;
    EXPECT_EQ(out.pixel(c.x, c.y)[0], 4) << c.degrees;
    EXPECT_EQ(out.pixel(c.x, c.y)[1], 0) << c.degrees;
  }
  // Four clockwise turns of a picture larger than a tile give it back.
  TBitmap24 big = coordinates(150, 70), turned = big;
  for (int i = 0; i < 4; ++i) turnBitmap(TBitmap24(turned), 90, turned);
  EXPECT_EQ(turned.data, big.data);
}

TEST_F(PictureFileHelpersTest, GreyKeepsGreysAndDarkensColoursByLuminance) {
  TBitmap24 b = newBitmap(3, 1, 0x808080);
  b.pixel(1, 0)[2] = 255, b.pixel(1, 0)[1] = 0, b.pixel(1, 0)[0] = 0;  // pure red
  b.pixel(2, 0)[1] = 255, b.pixel(2, 0)[0] = 0, b.pixel(2, 0)[2] = 0;  // pure green
  greyBitmap(b);
  EXPECT_EQ(b.pixel(0, 0)[0], 0x80);
  EXPECT_EQ(b.pixel(1, 0)[0], b.pixel(1, 0)[2]);
  EXPECT_LT(b.pixel(1, 0)[0], b.pixel(2, 0)[0]);  // green is lighter than red
}

TEST_F(PictureFileHelpersTest, LoadingAndConvertingPictureFiles) {
  const std::string jpeg = tempPath("Plan.JPG").string(), png = tempPath("plan.png").string();
  writeFileBytes(jpeg, encodeJpeg(newBitmap(40, 30, 0x808080), 90));
  auto loaded = loadBGRABitmap(jpeg);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->width, 40);
  // A JPEG that reads, in any letter case of its name, is used in place.
  std::string out;
  TPictureFileResult result;
  ASSERT_TRUE(convertPictureToJpegFile(out, jpeg, &result));
  EXPECT_EQ(out, jpeg);
  // A JPEG under a PNG's name is still a JPEG; written as a new temporary JPEG.
  std::filesystem::copy_file(jpeg, png);
  ASSERT_TRUE(convertPictureToJpegFile(out, png, &result));
  EXPECT_NE(out, png);
  EXPECT_EQ(uint8_t(readFileBytes(out)[0]), 0xFF);
  // What cannot be read says why.
  struct Case {
    std::string file;
    TPictureLoadResult result;
    const char *metafile;
  } cases[] = {
      {"", plrNotFound, ""},
      {tempPath("missing.png").string(), plrNotFound, ""},
      {fixturePath("platform/pictures/huge-declared.png").string(), plrTooLarge, ""},
      {tempPath("drawing.emf").string(), plrUnknownFormat, "EMF"},
  };
  writeFileBytes(tempPath("drawing.emf"), "not really");
  for (const Case &c : cases) {
    EXPECT_EQ(loadBGRABitmap(c.file, &result), nullptr) << c.file;
    EXPECT_EQ(result.result, c.result) << c.file;
    EXPECT_EQ(result.metafile, c.metafile) << c.file;
    EXPECT_FALSE(convertPictureToJpegFile(out, c.file, &result));
    EXPECT_EQ(out, "");
  }
  loadBGRABitmap(fixturePath("platform/pictures/huge-declared.png").string(), &result);
  EXPECT_EQ(result.width, 30000);
  EXPECT_NE(pictureTooLargeText(result, "x.png").find("30000 x 30000"), std::string::npos);
}

}  // namespace

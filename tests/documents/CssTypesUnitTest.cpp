// CSS values: keywords, numbers with units, conversions and colours.
#include <cmath>

#include "documents/CssTypesUnit.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs tables of text and numbers through the free functions that read CSS values: sizes with
// units, their conversion to pixels and points, colours and keywords. The functions answer with a
// success flag and write their result into a reference argument, or, for the two alignments,
// return the value itself. Many checks therefore preset the argument, to show what a failed call
// leaves in it. The tests share no state, and those for conversion pass their measuring context
// explicitly.
class CssTypesTest : public VaultraTest {};

TEST_F(CssTypesTest, ReadsNumbersWithUnits) {
  // A failed read still reports a unit: cuPx when only the number is bad, as in "px", "1,5px" or
  // the overflowing "1e400px", and cuInvalid when the ending is unknown, as in "12ex".
  struct Case {
    const char *text;
    bool ok;
    double number;
    int32_t unit;
  } cases[] = {
      {"12px", true, 12, cuPx},     {"12PX", true, 12, cuPx},   {"12 px;", true, 12, cuPx},
      {"50 %", true, 50, cuPercent}, {"1.5em", true, 1.5, cuEm}, {"3", true, 3, cuNumber},
      {"-5px", true, -5, cuPx},     {"10mm", true, 10, cuMm},   {"2cm", true, 2, cuCm},
      {"1in", true, 1, cuIn},       {"12pt", true, 12, cuPt},   {".5em", true, 0.5, cuEm},
      {"12ex", false, 0, cuInvalid}, {"auto", false, 0, cuInvalid}, {"px", false, 0, cuPx},
      {"", false, 0, cuNumber},     {"1,5px", false, 0, cuPx},  {"1e400px", false, 0, cuPx},
      {"x", false, 0, cuInvalid},
  };
  for (const Case &c : cases) {
    // No case expects -1, so the failing ones prove that number is set to 0 and not left alone.
    double number = -1;
    int32_t unit = -1;
    EXPECT_EQ(readSize(c.text, number, unit), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(number, c.number) << c.text;
    EXPECT_EQ(unit, c.unit) << c.text;
  }
}

TEST_F(CssTypesTest, ConvertsToPixelsAndPoints) {
  // 72 dots per inch, 400 as the base of percentages, 12 as the font size. So 10 mm is 10 / 25.4 *
  // 72 = 28.35, 50 % is 200 and 2 em is 24.
  TCssSizeContext ctx{72, 400, 12};
  struct Case {
    double number;
    int32_t unit;
    // Null is allowed: plain numbers and px need no context, while mm and percent fail without
    // one.
    const TCssSizeContext *context;
    bool ok;
    double pixels;
  } cases[] = {
      {10, cuMm, &ctx, true, 28.3464566929}, {1, cuIn, &ctx, true, 72},
      {12, cuPt, &ctx, true, 12},            {2, cuEm, &ctx, true, 24},
      {50, cuPercent, &ctx, true, 200},      {50, cuPercent, nullptr, false, 0},
      {7, cuNumber, nullptr, true, 7},       {7, cuPx, nullptr, true, 7},
      {1, cuInvalid, &ctx, false, 0},        {1, cuMm, nullptr, false, 0},
  };
  for (const Case &c : cases) {
    double px = 0;
    EXPECT_EQ(toPixels(c.number, c.unit, c.context, px), c.ok) << c.number << " " << c.unit;
    // What a failed conversion leaves in px is not pinned.
    if (c.ok) {
      EXPECT_NEAR(px, c.pixels, 1e-6);
    }
  }
  // Without a resolution cm cannot be converted, but a percentage needs only its base: 10 % of 100
  // is 10.
  TCssSizeContext noDpi{0, 100, 12};
  double px = 0;
  EXPECT_FALSE(toPixels(1, cuCm, &noDpi, px));
  EXPECT_TRUE(toPixels(10, cuPercent, &noDpi, px));
  EXPECT_DOUBLE_EQ(px, 10);

  TCssSizeContext at144{144, 0, 12};
  int32_t points = 0;
  EXPECT_TRUE(toWholePoints(16, cuPx, &ctx, points));
  EXPECT_EQ(points, 16);
  // A bare number is taken as points already, so it needs no context.
  EXPECT_TRUE(toWholePoints(3, cuNumber, nullptr, points));
  EXPECT_EQ(points, 3);
  // At 144 dots per inch a pixel is half a point: 16 * 72 / 144 = 8.
  EXPECT_TRUE(toWholePoints(16, cuPx, &at144, points));
  EXPECT_EQ(points, 8);
  EXPECT_TRUE(toWholePoints(1.5, cuEm, &ctx, points));
  EXPECT_EQ(points, 18);
  EXPECT_FALSE(toWholePoints(1, cuInvalid, &ctx, points));
}

TEST_F(CssTypesTest, ReadsColours) {
  // Three hex digits are doubled, so #1a2 becomes 11AA22. Values above FFFFFF, negative ones,
  // rgb() and names outside the known list fail.
  struct Case {
    const char *text;
    bool ok;
    int32_t kind;
    int32_t rgb;
  } cases[] = {
      {"red", true, colorKindRgb, 0xFF0000},      {"RED", true, colorKindRgb, 0xFF0000},
      {" Red ", true, colorKindRgb, 0xFF0000},    {"#ff0000", true, colorKindRgb, 0xFF0000},
      {"#FF0000", true, colorKindRgb, 0xFF0000},  {"#fff", true, colorKindRgb, 0xFFFFFF},
      {"#1a2", true, colorKindRgb, 0x11AA22},     {"black", true, colorKindRgb, 0},
      {"gray", true, colorKindRgb, 0x808080},     {"#0", true, colorKindRgb, 0},
      {"#1000000", false, colorKindNone, 0x123456}, {"#ggg", false, colorKindNone, 0x123456},
      {"#", false, colorKindNone, 0x123456},      {"rgb(1,2,3)", false, colorKindNone, 0x123456},
      {"", false, colorKindNone, 0x123456},       {"orange", false, colorKindNone, 0x123456},
      {"#-1", false, colorKindNone, 0x123456},    {"#FFFFFFFFFFFF", false, colorKindNone, 0x123456},
      {"transparent", true, colorKindTransparent, 0x123456},
  };
  for (const Case &c : cases) {
    TCssColor color;
    // A marker value: failed calls and "transparent" must leave rgb untouched, though colorKind is
    // written in both cases.
    color.rgb = 0x123456;
    // Starts at 1 to show that reading a real colour clears it; for the other outcomes it is not
    // checked.
    color.set = 1;
    EXPECT_EQ(parseColor(color, c.text), c.ok) << c.text;
    EXPECT_EQ(color.colorKind, c.kind) << c.text;
    EXPECT_EQ(color.rgb, c.rgb) << c.text;
    if (c.ok && c.kind == colorKindRgb) {
      EXPECT_EQ(color.set, 0) << c.text;
    }
  }
}

TEST_F(CssTypesTest, ReadsKeywords) {
  EXPECT_EQ(parseTextAlign(" CENTER "), alignCenter);
  EXPECT_EQ(parseTextAlign("justify"), alignJustify);
  // "middle" belongs to the vertical alignment only and "center" to the horizontal one; the wrong
  // word gives the none value.
  EXPECT_EQ(parseTextAlign("middle"), alignNone);
  EXPECT_EQ(parseVerticalAlign("Middle"), valignMiddle);
  EXPECT_EQ(parseVerticalAlign("center"), valignNone);

  TCssSizeType size = TCssSizeType::none;
  // Empty text is a success and means initial.
  EXPECT_TRUE(parseSizeKeyword("", size));
  EXPECT_EQ(size, TCssSizeType::initial);
  EXPECT_TRUE(parseSizeKeyword("Max-Content", size));
  EXPECT_EQ(size, TCssSizeType::maxContent);
  EXPECT_FALSE(parseSizeKeyword("auto", size));
  // A failure does not keep the earlier maxContent but resets to initial. Border style and display
  // below behave the same way, so callers cannot rely on their old value after false.
  EXPECT_EQ(size, TCssSizeType::initial);

  TCssBorderStyle style = bSolid;
  EXPECT_TRUE(parseBorderStyle("dashed", style));
  EXPECT_EQ(style, bDashed);
  EXPECT_FALSE(parseBorderStyle("wavy", style));
  EXPECT_EQ(style, bInitial);

  TCssDisplay display = dNone;
  EXPECT_TRUE(parseDisplay("table-row-group", display));
  EXPECT_EQ(display, dTableRowGroup);
  EXPECT_FALSE(parseDisplay("flex", display));
  EXPECT_EQ(display, dInitial);
}

}  // namespace

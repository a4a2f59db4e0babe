#pragma once
// Values of CSS declarations and of the matching HTML attributes: keyword
// sets, numbers with units and colours.
//
// Lengths are converted to device pixels of the output adapter (72 per inch
// for PDF, so one pixel is one PDF point). Numbers are always read with "."
// as decimal separator, whatever the locale says. Nothing here reports
// errors: every reader answers false (or 0) for text it does not know, and
// the caller leaves its target as it was.

#include <cstdint>
#include <string>

// A width-like keyword, or isNumber for a number with a unit.
enum class TCssSizeType : uint8_t {
  none, inherit, initial, unset, revert, minContent, maxContent, fitContent, intrinsic, isNumber
};

enum TCssBorderStyle : uint8_t {
  bInitial, bInherit, bNone, bHidden, bSolid, bDotted, bDashed, bDouble, bGroove, bRidge, bInset,
  bOutset
};

enum TCssDisplay : uint8_t {
  dInitial, dInherit, dNone, dInline, dBlock, dContents, dListItem, dInlineBlock, dInlineTable,
  dTable, dTableCell, dTableColumn, dTableColumnGroup, dTableFooterGroup, dTableHeaderGroup,
  dTableRow, dTableRowGroup
};

// Horizontal alignment numbers.
inline constexpr int32_t alignNone = 0, alignLeft = 1, alignRight = 2, alignCenter = 3,
                         alignJustify = 4;
// Vertical alignment numbers.
inline constexpr int32_t valignNone = 0, valignBaseline = 1, valignTop = 2, valignBottom = 3,
                         valignMiddle = 4;

// CSS unit numbers as unitOf gives them.
inline constexpr int32_t cuNumber = 0;   // bare number: pixels (points for font sizes)
inline constexpr int32_t cuInvalid = 1;  // anything unknown (ex, auto, ...)
inline constexpr int32_t cuPercent = 2;
inline constexpr int32_t cuPx = 3;
inline constexpr int32_t cuCm = 4;
inline constexpr int32_t cuMm = 5;
inline constexpr int32_t cuIn = 6;
inline constexpr int32_t cuPt = 7;
inline constexpr int32_t cuEm = 8;

// What a conversion needs: device dots per inch, what 100 % means (pixels,
// the available width of the containing block) and what 1 em means (points).
struct TCssSizeContext {
  int32_t dpi = 72;
  int32_t referenceLength = 0;
  int32_t fontSize = 12;
};

inline constexpr int32_t colorKindNone = 0;         // nothing read
inline constexpr int32_t colorKindTransparent = 1;
inline constexpr int32_t colorKindRgb = 2;          // rgb holds a colour

struct TCssColor {
  int32_t rgb = 0;        // 0xRRGGBB
  uint8_t set = 0;        // cleared whenever a value is read
  uint8_t colorKind = colorKindNone;  // every element holds colours: kept small
};

// Keyword readers. Text is trimmed and compared in lower case.
// size: type becomes initial; empty text -> true; a keyword sets it -> true.
bool parseSizeKeyword(const std::string &text, TCssSizeType &sizeType);
int32_t parseTextAlign(const std::string &text);       // 0 unless left/right/center/justify
int32_t parseVerticalAlign(const std::string &text);   // 0 unless baseline/top/bottom/middle
bool parseBorderStyle(const std::string &text, TCssBorderStyle &style);  // bInitial first
bool parseDisplay(const std::string &text, TCssDisplay &display);        // dInitial first

// The unit of a value; removes the unit (and anything after it, such as a
// trailing ";") from text and trims it. "12px" -> 3 and "12", "50 %" -> 2
// and "50", "3" -> 0, "12ex" or "auto" -> 1.
int32_t unitOf(std::string &text);
// unitOf, then the rest as a number; false (number 0) for unit 1 or no number.
bool readSize(const std::string &text, double &number, int32_t &unit);
// Converts a number with its unit to pixels. Units 0 and 3 need no context;
// the others fail without one (nullptr) or, except %, with dpi <= 0.
bool toPixels(double number, int32_t unit, const TCssSizeContext *context, double &pixels);
double pixelsToPoints(double pixels, const TCssSizeContext &context);
// Whole points: units 0 and 7 are taken as points; others go through pixels.
bool toWholePoints(double number, int32_t unit, const TCssSizeContext *context, int32_t &points);

// Reads a colour: a name of the colour table, "transparent", or "#" with a
// hexadecimal number. "#rgb" is the short form of "#rrggbb". On failure the
// colour is left as it was. rgb(...) forms are not read.
bool parseColor(TCssColor &color, const std::string &text);

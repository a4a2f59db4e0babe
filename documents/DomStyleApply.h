#pragma once
// Computed styles of the layout engine and the appliers that produce them.
//
// The declarations of an element (TNamedValues: specified values, as the
// text says) are turned into two computed records that layout reads:
//  - TBlockStyle, the box of a block: widths, height, margins, borders,
//    paddings, alignment; never inherited;
//  - TSpanStyle, the text style that flows through a block and is changed by
//    spans: display, font, line height, colour, background.
// Layout reads only these records, never the declarations.
//
// Declarations that do not read leave their field unchanged. A property that
// does not apply to the element's kind adds one "Style not taken" entry to
// the engine's error list. Every length is rounded to whole pixels and held
// within +-maxStylePixels, so absurd values cannot overflow later sums.

#include <cstdint>
#include <string>

#include "base/ErrorUnit.h"
#include "documents/CssFilesUnit.h"
#include "documents/CssTypesUnit.h"

class TFontProps;
class TFontStore;
class THtml;
class TXmlElement;

inline constexpr int32_t maxStylePixels = 1000000;

// A width-like value.
struct TCssSize {
  TCssSizeType sizeType = TCssSizeType::none;
  int32_t unit = cuNumber;
  bool resolved = false;
  int32_t pixels = 0;  // valid when resolved
  double number = 0;   // as written
};

struct TSideValues {
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t left = 0;
};

struct TBlockStyle {
  TCssSize width;
  TCssSize minWidth;
  TCssSize maxWidth;
  int32_t height = 0;  // pixels, 0 = none
  TSideValues margin;
  TSideValues border;  // widths, each 0 or 1: borders are thin lines
  TSideValues padding;
  TCssBorderStyle borderStyle = bInitial;
  TCssColor borderColor;
  int32_t textAlign = alignNone;
  int32_t verticalAlign = valignNone;
};

struct TSpanStyle {
  TCssDisplay display = dInitial;
  TFontProps *font = nullptr;  // shared, owned by the font store
  double lineHeight = 0;       // factor, 0 = none
  TCssColor color;             // text colour
  TCssColor background;
};

// Reads a width-like value: type initial, unit 0, number 0 first; empty text
// stops there; a text beginning with "." or a digit is a number with a unit
// (isNumber, or unset when it does not read); anything else a size keyword.
// resolved and pixels are not touched.
void parseSize(TCssSize &size, const std::string &text);
// For isNumber: converts to pixels (rounded) and sets resolved. True on success.
bool resolveSize(TCssSize &size, const TCssSizeContext &context);
// resolved, or a type other than none, initial and unset.
bool isSizeSet(const TCssSize &size);
void setSizePixels(TCssSize &size, int32_t pixels);
void setAllSides(TSideValues &sides, double pixels);
// CSS shorthand with one to four words (top, right, bottom, left).
void setSides(TSideValues &sides, const TNamedValue &declaration, const TCssSizeContext &context);

void ApplyBlockStyle(const TNamedValue &declaration, const TCssSizeContext &context,
                     TErrorList *errors, TBlockStyle &blockStyle);
// box-sizing first, then all others, each in list order. Nothing for nullptr.
void ApplyBlockStyles(const TNamedValues *list, const TCssSizeContext &context,
                      TErrorList *errors, TBlockStyle &blockStyle);

// Needs the style's font and its store (else one error entry, nothing else).
void ApplySpanStyle(const TNamedValue &declaration, const TCssSizeContext &context,
                    TErrorList *errors, TSpanStyle &spanStyle);
// font-family first, then all others, each in list order. Nothing for nullptr.
void ApplySpanStyles(const TNamedValues *list, const TCssSizeContext &context,
                     TErrorList *errors, TSpanStyle &spanStyle);

// A size of at least 1 point (a bare number counts as points) replaces the
// font by the store's font of that size.
void setFontSizeFromText(const std::string &text, const TCssSizeContext &context, TFontProps *&font);
void setBold(TSpanStyle &spanStyle, bool on);
void setItalic(TSpanStyle &spanStyle, bool on);
void setUnderline(TSpanStyle &spanStyle, bool on);
// display block, colour black, background white, the store's default font
// when the style has none.
void initBodySpanStyle(TSpanStyle &spanStyle, TFontStore *store);
void setBorderColorBlack(TBlockStyle &blockStyle);

// The element's rules from the sheets (html->collectRules) with its style
// attribute laid over them in place (replace set). The element's rules may
// be null afterwards when nothing applies.
void collectElementRules(THtml *html, TXmlElement *element, TErrorList *errors);

// The whole style of a block, in this order: blockStyle cleared and
// context.fontSize 12 (the caller sets dpi and referenceLength, the
// available width); spanStyle = currentStyle; body: black border colour and
// the body text style, other blocks: transparent background; rules and
// style attribute; span styles (context.fontSize becomes the block's font
// size); block styles; width, height and valign attributes where CSS left
// them empty, the align attribute always; th: centred when not aligned, and
// bold; a font without family gets "Arial".
void computeBlockStyle(THtml *html, TXmlElement *element, const TSpanStyle &currentStyle,
                       TFontStore *store, TErrorList *errors, TCssSizeContext &context,
                       TBlockStyle &blockStyle, TSpanStyle &spanStyle);

// The style of a span start tag (span, b, i, u, font): spanStyle starts as
// the current style; b, i, u set their flag; font reads face, size and
// color; then its rules and style attribute in the block's context. The
// caller saves the current style before and restores it at the end tag.
void computeSpanStyle(THtml *html, TXmlElement *element, const TSpanStyle &currentStyle,
                      TErrorList *errors, const TCssSizeContext &blockContext,
                      TSpanStyle &spanStyle);

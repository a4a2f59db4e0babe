/*
 * Turns CSS declarations and HTML attributes into the pixel, colour and font values of block and
 * span styles. collectElementRules gathers an element's declarations, and the Apply functions sort
 * them by property id into the span or the block style. Span declarations are applied before block
 * declarations, because the resulting font size goes into the context that block lengths are
 * measured with. Block results are kept in a memo on the font store, so whatever newly influences
 * a block's style must also go into buildBlockStyleKey.
 */
#include "documents/DomStyleApply.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/BasicsUnit.h"
#include "documents/FontStoreUnit.h"
#include "documents/HtmlUnit.h"
#include "documents/XmlAsListUnit.h"

namespace {

// Clamps before converting, so lround gets no value beyond the limits. A NaN fails the first
// comparison and becomes the lower limit. Halves round away from zero: 2.5 gives 3 and -2.5 gives
// -3.
int32_t roundPixels(double pixels) {
  if (!(pixels > -maxStylePixels)) return -maxStylePixels;  // also NaN
  if (pixels > maxStylePixels) return maxStylePixels;
  return static_cast<int32_t>(std::lround(pixels));
}

// On failure pixels is left untouched, so callers keep the value an earlier declaration gave.
bool firstWordPixels(const TNamedValue &nv, const TCssSizeContext &context, int32_t &pixels) {
  double px = 0;
  if (!nv.partToPixels(0, &context, px)) return false;
  pixels = roundPixels(px);
  return true;
}

// The index follows the CSS order top, right, bottom, left. Callers also use it as the distance
// between property ids, so the order must not change. An index outside 0 to 2 means left.
int32_t &sideOf(TSideValues &sides, int32_t index) {
  switch (index) {
    case 0: return sides.top;
    case 1: return sides.right;
    case 2: return sides.bottom;
    default: return sides.left;
  }
}

// Borders are thin lines of at most one pixel; margins, paddings and borders
// are never negative. A negative padding or border would give a box a
// negative width; a negative margin would lift a block above the page's
// printable area, where pagination gives it and everything after it no page.
void keepBoxSane(TBlockStyle &bs) {
  for (int32_t i = 0; i < 4; ++i) {
    int32_t &b = sideOf(bs.border, i);
    if (b > 1) b = 1;
    if (b < 0) b = 0;
    int32_t &p = sideOf(bs.padding, i);
    if (p < 0) p = 0;
    int32_t &m = sideOf(bs.margin, i);
    if (m < 0) m = 0;
  }
}

// Needs a style with a font, because the store is taken from it; both callers check that first.
// When no family of the list is found, the font stays as it was.
void applyFamily(TSpanStyle &style, const std::string &familyList) {
  std::string found;
  if (findFontFamily(familyList, &found) != nullptr && !found.empty())
    style.font = fontWithFamily(style.font->store, found, style.font);
}

}  // namespace

// Blank text gives initial, and text starting with a digit or a dot is read as a number. If that
// reading fails the type becomes unset. Everything else, a leading minus included, goes to the
// keyword parser.
void parseSize(TCssSize &size, const std::string &text) {
  size.sizeType = TCssSizeType::initial;
  size.unit = cuNumber;
  size.number = 0;
  std::string s = trimStr(text);
  if (s.empty()) return;
  if (s[0] == '.' || (s[0] >= '0' && s[0] <= '9')) {
    double number = 0;
    int32_t unit = cuNumber;
    if (readSize(s, number, unit)) {
      size.sizeType = TCssSizeType::isNumber;
      size.unit = unit;
      size.number = number;
    } else {
      size.sizeType = TCssSizeType::unset;
    }
    return;
  }
  parseSizeKeyword(s, size.sizeType);
}

// Only numbers can be resolved. For a keyword, or a unit that does not convert, the size stays
// unchanged and the result is false.
bool resolveSize(TCssSize &size, const TCssSizeContext &context) {
  if (size.sizeType != TCssSizeType::isNumber) return false;
  double px = 0;
  if (!toPixels(size.number, size.unit, &context, px)) return false;
  size.resolved = true;
  size.pixels = roundPixels(px);
  return true;
}

// A resolved pixel value counts as set whatever the type says. Otherwise none, initial and unset
// mean that nothing was given.
bool isSizeSet(const TCssSize &size) {
  return size.resolved || (size.sizeType != TCssSizeType::none &&
                           size.sizeType != TCssSizeType::initial &&
                           size.sizeType != TCssSizeType::unset);
}

void setSizePixels(TCssSize &size, int32_t pixels) {
  // A type that already counts as set is kept, so a keyword size only gains a pixel value.
  if (!isSizeSet(size)) size.sizeType = TCssSizeType::isNumber;
  size.resolved = true;
  size.pixels = pixels;
}

void setAllSides(TSideValues &sides, double pixels) {
  int32_t v = roundPixels(pixels);
  sides.top = sides.right = sides.bottom = sides.left = v;
}

// Spreads one to four words over the sides. "1px 4px" gives top and bottom 1, right and left 4.
// Words beyond the fourth are ignored, and a side whose word does not convert keeps its former
// value.
void setSides(TSideValues &sides, const TNamedValue &declaration, const TCssSizeContext &context) {
  int32_t words = declaration.partCount();
  if (words <= 0) return;
  // For each side (top, right, bottom, left): the word that gives it.
  static const int32_t wordOfSide[4][4] = {
      {0, 0, 0, 0},  // one word
      {0, 1, 0, 1},  // two: top/bottom, right/left
      {0, 1, 2, 1},  // three: top, right/left, bottom
      {0, 1, 2, 3},  // four
  };
  // The rows are indexed by word count less one. Three words use row 2, where left takes word 1,
  // the same as right.
  const int32_t *map = wordOfSide[(words > 4 ? 4 : words) - 1];
  for (int32_t side = 0; side < 4; ++side) {
    double px = 0;
    if (declaration.partToPixels(map[side], &context, px)) sideOf(sides, side) = roundPixels(px);
  }
}

// Applies one declaration to the block style. A length that cannot be converted leaves the former
// value of its side or height in place.
void ApplyBlockStyle(const TNamedValue &nv, const TCssSizeContext &context, TErrorList *errors,
                     TBlockStyle &bs) {
  int32_t px = 0;
  switch (nv.propertyId) {
    case cpTextAlign: bs.textAlign = parseTextAlign(nv.part(0)); break;
    case cpVerticalAlign: bs.verticalAlign = parseVerticalAlign(nv.part(0)); break;
    case cpWidth:
      parseSize(bs.width, nv.part(0));
      resolveSize(bs.width, context);
      break;
    case cpMaxWidth:
      parseSize(bs.maxWidth, nv.part(0));
      resolveSize(bs.maxWidth, context);
      break;
    case cpMinWidth:
      parseSize(bs.minWidth, nv.part(0));
      resolveSize(bs.minWidth, context);
      break;
    case cpHeight:
      if (firstWordPixels(nv, context, px)) bs.height = px;
      break;
    case cpBorder:
      // Only the first word, the width, and the third, the colour, are taken from the shorthand.
      // With fewer than three words the colour stays as it was.
      if (firstWordPixels(nv, context, px)) bs.border = {px, px, px, px};
      if (nv.partCount() >= 3) parseColor(bs.borderColor, nv.part(2));
      break;
    case cpBorderStyle: {
      TCssBorderStyle style = bInitial;
      if (parseBorderStyle(nv.part(0), style)) bs.borderStyle = style;
      break;
    }
    case cpBorderColor: parseColor(bs.borderColor, nv.part(0)); break;
    case cpMargin: setSides(bs.margin, nv, context); break;
    case cpBorderWidth: setSides(bs.border, nv, context); break;
    case cpPadding: setSides(bs.padding, nv, context); break;
    case cpMarginTop: case cpMarginRight: case cpMarginBottom: case cpMarginLeft:
      // Relies on the four property ids being consecutive in the order of sideOf: cpMarginBottom
      // lies 2 after cpMarginTop and so selects the bottom. The border and padding cases below
      // work the same way.
      if (firstWordPixels(nv, context, px)) sideOf(bs.margin, nv.propertyId - cpMarginTop) = px;
      break;
    case cpBorderTop: case cpBorderRight: case cpBorderBottom: case cpBorderLeft:
      if (firstWordPixels(nv, context, px)) sideOf(bs.border, nv.propertyId - cpBorderTop) = px;
      // "1px solid #808080": the lines take the colour as with border.
      if (nv.partCount() >= 3) parseColor(bs.borderColor, nv.part(2));
      break;
    case cpPaddingTop: case cpPaddingRight: case cpPaddingBottom: case cpPaddingLeft:
      if (firstWordPixels(nv, context, px)) sideOf(bs.padding, nv.propertyId - cpPaddingTop) = px;
      break;
    case cpBoxSizing: case cpDisplay: case cpFont:
      TErrorList::addError(errors, rInvalidStyle, "Block: Style not taken: " + nv.propertyName);
      break;
    default:
      break;  // text properties belong to the span style
  }
  // Runs after each declaration, so "border: 3px" is already down to 1 when the next one is
  // applied.
  keepBoxSane(bs);
}

// Box sizing goes first, then the rest in list order, so of two declarations for the same property
// the later one wins. A null list changes nothing.
void ApplyBlockStyles(const TNamedValues *list, const TCssSizeContext &context,
                      TErrorList *errors, TBlockStyle &blockStyle) {
  if (!list) return;
  for (const auto &nv : list->items)
    if (nv->propertyId == cpBoxSizing) ApplyBlockStyle(*nv, context, errors, blockStyle);
  for (const auto &nv : list->items)
    if (nv->propertyId != cpBoxSizing) ApplyBlockStyle(*nv, context, errors, blockStyle);
}

// Needs a font with a store even for colours and display: without them the declaration is reported
// and dropped.
void ApplySpanStyle(const TNamedValue &nv, const TCssSizeContext &context, TErrorList *errors,
                    TSpanStyle &ss) {
  if (ss.font == nullptr) {
    TErrorList::addError(errors, rErr, "B.rFontProps=nil");
    return;
  }
  if (ss.font->store == nullptr) {
    TErrorList::addError(errors, rErr, "B.rFontProps.rFontStore=nil");
    return;
  }
  switch (nv.propertyId) {
    case cpDisplay: {
      TCssDisplay display = dInitial;
      if (parseDisplay(nv.part(0), display)) ss.display = display;
      break;
    }
    case cpFontFamily: applyFamily(ss, nv.part(0)); break;
    case cpFontSize: setFontSizeFromText(nv.part(0), context, ss.font); break;
    // Any word other than "bold" switches bold off, and the next case treats "italic" likewise.
    case cpFontWeight: setBold(ss, equalsNoCaseAscii(nv.part(0), "bold")); break;
    case cpFontStyle: setItalic(ss, equalsNoCaseAscii(nv.part(0), "italic")); break;
    case cpLineHeight: {
      double number = 0;
      int32_t unit = cuInvalid;
      // Only percentages from 1 to 100000 are taken and stored as a factor: 150% becomes 1.5.
      // Other values keep the inherited line height.
      if (nv.readPartSize(0, number, unit) && unit == cuPercent && number >= 1 && number <= 100000)
        ss.lineHeight = number / 100.0;
      break;
    }
    case cpColor: parseColor(ss.color, nv.part(0)); break;
    case cpBackgroundColor: case cpBackground: parseColor(ss.background, nv.part(0)); break;
    case cpBoxSizing: case cpMaxWidth: case cpMinWidth: case cpBorderStyle: case cpFont:
      TErrorList::addError(errors, rInvalidStyle, "Span: Style not taken: " + nv.propertyName);
      break;
    default:
      break;  // box properties belong to the block style
  }
}

// The family goes first, so that size, weight and style then build on the font of the chosen
// family wherever they stand in the list.
void ApplySpanStyles(const TNamedValues *list, const TCssSizeContext &context,
                     TErrorList *errors, TSpanStyle &spanStyle) {
  if (!list) return;
  for (const auto &nv : list->items)
    if (nv->propertyId == cpFontFamily) ApplySpanStyle(*nv, context, errors, spanStyle);
  for (const auto &nv : list->items)
    if (nv->propertyId != cpFontFamily) ApplySpanStyle(*nv, context, errors, spanStyle);
}

// Replaces the caller's pointer with the store's font of the new size. Text that cannot be read,
// or a size that comes to less than one whole point, leaves the pointer alone.
void setFontSizeFromText(const std::string &text, const TCssSizeContext &context, TFontProps *&font) {
  if (font == nullptr || font->store == nullptr) return;
  double number = 0;
  int32_t unit = cuInvalid;
  if (!readSize(text, number, unit)) return;
  int32_t points = 0;
  if (!toWholePoints(number, unit, &context, points)) return;
  // Sizes beyond a few thousand points are no text; keep the font as it was.
  if (points >= 1 && points <= 10000) font = fontWithSize(font->store, points, font);
}

// Does nothing without a font and its store, so callers may pass a style that has no font yet.
// setItalic and setUnderline keep the same rule.
void setBold(TSpanStyle &spanStyle, bool on) {
  if (spanStyle.font && spanStyle.font->store)
    spanStyle.font = fontWithBold(spanStyle.font->store, on, spanStyle.font);
}

void setItalic(TSpanStyle &spanStyle, bool on) {
  if (spanStyle.font && spanStyle.font->store)
    spanStyle.font = fontWithItalic(spanStyle.font->store, on, spanStyle.font);
}

void setUnderline(TSpanStyle &spanStyle, bool on) {
  if (spanStyle.font && spanStyle.font->store)
    spanStyle.font = fontWithUnderline(spanStyle.font->store, on, spanStyle.font);
}

void initBodySpanStyle(TSpanStyle &spanStyle, TFontStore *store) {
  spanStyle.display = dBlock;
  parseColor(spanStyle.color, "#0");
  parseColor(spanStyle.background, "#FFFFFF");
  // A font that is already there is kept. With neither font nor store it stays null, and
  // ApplySpanStyle then reports each declaration it is given.
  if (spanStyle.font == nullptr && store != nullptr) spanStyle.font = defaultFont(store);
}

void setBorderColorBlack(TBlockStyle &blockStyle) { parseColor(blockStyle.borderColor, "#0"); }

// Leaves the element's declarations in element->rules: those of the sheets, then those of its
// style attribute. Without a document, rules left from an earlier call are dropped first, so that
// repeated calls do not pile up.
void collectElementRules(THtml *html, TXmlElement *element, TErrorList *errors) {
  if (!element) return;
  if (html) html->collectRules(element);
  else element->rules.reset();
  std::string inlineStyle = trimStr(element->getAttribute("style", true));
  if (inlineStyle.empty()) return;
  if (!element->rules) element->rules = std::make_unique<TNamedValues>(errors);
  element->rules->addNamedValues(inlineStyle, true);
  // An attribute that yields no declaration leaves a null list, which the Apply functions take as
  // nothing to do.
  if (element->rules->count() == 0) element->rules.reset();
}

// A block's style follows from its tag, its declarations, four attributes,
// the style it inherits and the available width. A long table repeats the
// same few combinations in every row, so each is worked out once per store
// (only when that gave no diagnostic, so every fault is still reported where
// it occurs).
struct TBlockStyleMemo {
  // Holds everything computeBlockStyle hands back. The font size belongs to it because callers
  // read it from the context afterwards.
  struct Result {
    TBlockStyle blockStyle;
    TSpanStyle spanStyle;
    int32_t fontSize = 12;
  };
  // The whole key is compared, not just its hash, so a hit means that all recorded inputs were
  // equal byte for byte.
  std::unordered_map<std::string, Result> results;
  std::string key;  // reused while a key is built
  std::vector<const TNamedValues *> matching;  // reused while the sheets are matched
};

namespace {

// Copies the raw memory of a value. Use it for plain types without padding only, since padding
// bytes could make equal values differ; appendColor adds its fields singly for that reason.
template <class T>
void appendBytes(std::string &key, const T &value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  key.append(bytes, sizeof(T));
}

// The length in front keeps neighbouring texts apart: "ab" with "c" and "a" with "bc" would
// otherwise give the same key.
void appendText(std::string &key, const std::string &text) {
  appendBytes(key, static_cast<uint32_t>(text.size()));
  key += text;
}

void appendColor(std::string &key, const TCssColor &color) {
  appendBytes(key, color.rgb);
  appendBytes(key, color.set);
  appendBytes(key, color.colorKind);
}

void appendAttribute(std::string &key, const TXmlElement &element, const char *name) {
  const bool present = element.hasAttribute(name);
  // The marker byte tells a missing attribute from an empty one, which the style computation
  // treats differently.
  key += present ? '\1' : '\0';
  if (present) appendText(key, element.getAttribute(name));
}

void appendDeclarations(std::string &key, const TNamedValues &declarations) {
  for (const auto &nv : declarations.items) {
    appendBytes(key, nv->propertyId);
    appendText(key, nv->propertyName);
    appendText(key, nv->value);
  }
}

// The key of a block's style. The element's declarations are its rules when
// collected, else those of the sheets' matching rules (the same declarations
// in the same order, where the element has no style attribute).
void buildBlockStyleKey(std::string &key, const TXmlElement &element, const TSpanStyle &currentStyle,
                        const TCssSizeContext &context, const std::vector<const TNamedValues *> *matching) {
  key.clear();
  appendBytes(key, element.tagId);
  appendBytes(key, currentStyle.display);
  // The font goes in by its address, so two font objects with equal properties make separate
  // entries.
  appendBytes(key, currentStyle.font);
  appendBytes(key, currentStyle.lineHeight);
  appendColor(key, currentStyle.color);
  appendColor(key, currentStyle.background);
  // The context's font size is left out on purpose: computeBlockStyle sets it to 12 before the key
  // is built, so it cannot differ. The reference length must be in, as lengths may be relative to
  // it.
  appendBytes(key, context.dpi);
  appendBytes(key, context.referenceLength);
  appendAttribute(key, element, "width");
  appendAttribute(key, element, "height");
  appendAttribute(key, element, "valign");
  appendAttribute(key, element, "align");
  if (matching) {
    for (const TNamedValues *declarations : *matching) appendDeclarations(key, *declarations);
  } else if (element.rules) {
    appendDeclarations(key, *element.rules);
  }
}

void computeBlockStyleFresh(TXmlElement *element, TFontStore *store, TErrorList *errors,
                            TCssSizeContext &context, TBlockStyle &blockStyle, TSpanStyle &spanStyle);

}  // namespace

// Computes a block's style from the inherited one, by memo where possible. It first resets the
// outputs, then builds a key and looks it up, and on a miss collects the rules and computes. A
// null element returns the inherited span style with a default block style.
void computeBlockStyle(THtml *html, TXmlElement *element, const TSpanStyle &currentStyle,
                       TFontStore *store, TErrorList *errors, TCssSizeContext &context,
                       TBlockStyle &blockStyle, TSpanStyle &spanStyle) {
  blockStyle = TBlockStyle{};
  // Span declarations are worked out with this size; the computed font's size replaces it before
  // the block declarations are applied.
  context.fontSize = 12;
  spanStyle = currentStyle;
  if (!element) return;
  // Without a list of its own a diagnostic could not be noticed here; the
  // body, once per document, takes a font of its own.
  if (!store || !errors || element->tagId == tagBody) {
    collectElementRules(html, element, errors);
    computeBlockStyleFresh(element, store, errors, context, blockStyle, spanStyle);
    return;
  }
  if (!store->blockStyleMemo) store->blockStyleMemo = std::make_shared<TBlockStyleMemo>();
  TBlockStyleMemo &memo = *store->blockStyleMemo;
  // Without a style attribute the key comes from the sheets' declarations
  // themselves: a long table's cells then take their style without a copy
  // of the declarations each, which the element's arena would keep to the end.
  const bool fromSheets = html && !element->hasAttribute("style");
  if (fromSheets) {
    // The vector is shared by all calls on this store, so matches of the previous element must go
    // first.
    memo.matching.clear();
    html->matchingDeclarations(element, memo.matching);
  } else {
    collectElementRules(html, element, errors);
  }
  buildBlockStyleKey(memo.key, *element, currentStyle, context, fromSheets ? &memo.matching : nullptr);
  auto known = memo.results.find(memo.key);
  if (known != memo.results.end()) {
    // Removes rules an earlier run may have left, so the element does not keep declarations that
    // were not collected this time.
    if (fromSheets) element->rules.reset();
    blockStyle = known->second.blockStyle;
    spanStyle = known->second.spanStyle;
    context.fontSize = known->second.fontSize;
    return;
  }
  // The key needed only the sheets' declarations, but computeBlockStyleFresh reads element->rules,
  // so they are collected now.
  if (fromSheets) collectElementRules(html, element, errors);
  const int32_t errorsBefore = errors->count();
  computeBlockStyleFresh(element, store, errors, context, blockStyle, spanStyle);
  if (errors->count() == errorsBefore)
    memo.results.emplace(memo.key, TBlockStyleMemo::Result{blockStyle, spanStyle, context.fontSize});
}

namespace {

// The rest of computeBlockStyle once the element's rules are collected.
void computeBlockStyleFresh(TXmlElement *element, TFontStore *store, TErrorList *errors,
                            TCssSizeContext &context, TBlockStyle &blockStyle, TSpanStyle &spanStyle) {
  if (element->tagId == tagBody) {
    setBorderColorBlack(blockStyle);
    initBodySpanStyle(spanStyle, store);
  } else {
    // The background is not inherited: a block starts transparent and gets a colour only from its
    // own declarations.
    spanStyle.background = TCssColor{};
    spanStyle.background.colorKind = colorKindTransparent;
  }
  ApplySpanStyles(element->rules.get(), context, errors, spanStyle);
  // Must stand between the two calls: font-size has just been applied, and block lengths relative
  // to the font need the result. Without a font 12 remains.
  context.fontSize = spanStyle.font ? sizeOf(spanStyle.font) : 12;
  ApplyBlockStyles(element->rules.get(), context, errors, blockStyle);

  // The width attribute counts only when no declaration set a width.
  if (!isSizeSet(blockStyle.width) && element->hasAttribute("width")) {
    parseSize(blockStyle.width, element->getAttribute("width"));
    resolveSize(blockStyle.width, context);
  }
  // Zero stands for "not given", so the attribute also applies after a declared height of 0.
  if (blockStyle.height == 0 && element->hasAttribute("height")) {
    double number = 0, px = 0;
    int32_t unit = cuInvalid;
    if (readSize(element->getAttribute("height"), number, unit) &&
        toPixels(number, unit, &context, px))
      blockStyle.height = roundPixels(px);
  }
  if (blockStyle.verticalAlign == valignNone && element->hasAttribute("valign"))
    blockStyle.verticalAlign = parseVerticalAlign(element->getAttribute("valign"));
  // Unlike width, height and valign, this attribute replaces what a text-align declaration gave.
  if (element->hasAttribute("align")) blockStyle.textAlign = parseTextAlign(element->getAttribute("align"));
  // ApplyBlockStyles clamps only when there was a declaration to apply, so blocks without any are
  // covered here.
  keepBoxSane(blockStyle);

  // Header cells are centred only if no alignment was given. Bold is set after the declarations,
  // so a font-weight of normal does not undo it.
  if (element->tagId == tagTh) {
    if (blockStyle.textAlign == alignNone) blockStyle.textAlign = alignCenter;
    setBold(spanStyle, true);
  }
  // Comes last, so the fallback face is used only when neither inheritance nor a declaration
  // supplied one.
  if (spanStyle.font && spanStyle.font->key.face.empty() && spanStyle.font->store)
    spanStyle.font = fontWithFamily(spanStyle.font->store, "Arial", spanStyle.font);
}

}  // namespace

// Starts from the surrounding style, applies what the tag itself means, then the declarations, so
// a style attribute can override the tag: a b element with font-weight normal is not bold. Lengths
// use the context passed in, which stays unchanged.
void computeSpanStyle(THtml *html, TXmlElement *element, const TSpanStyle &currentStyle,
                      TErrorList *errors, const TCssSizeContext &blockContext,
                      TSpanStyle &spanStyle) {
  spanStyle = currentStyle;
  if (!element) return;
  switch (element->tagId) {
    case tagB: setBold(spanStyle, true); break;
    case tagI: setItalic(spanStyle, true); break;
    case tagU: setUnderline(spanStyle, true); break;
    case tagFont:
      if (spanStyle.font == nullptr || spanStyle.font->store == nullptr) {
        TErrorList::addError(errors, rErr, "No font");
      } else {
        std::string face = trimStr(element->getAttribute("face", true));
        // A blank face is skipped. The size is applied afterwards and so builds on the new
        // family's font.
        if (!face.empty()) applyFamily(spanStyle, face);
        if (element->hasAttribute("size"))
          setFontSizeFromText(element->getAttribute("size"), blockContext, spanStyle.font);
      }
      // Stands outside the font check, so the colour is taken even when no font is available.
      if (element->hasAttribute("color")) parseColor(spanStyle.color, element->getAttribute("color"));
      break;
    default:
      break;
  }
  collectElementRules(html, element, errors);
  ApplySpanStyles(element->rules.get(), blockContext, errors, spanStyle);
}

#pragma once
// The draw tree of the layout engine and everything that happens to it.
//
// Blocks (body, div, p, headings, tables, rows, cells, rules) hold lines;
// lines hold words, white space, line breaks, pictures and style changes.
// All lengths are device pixels of the output adapter; y grows downwards.
//
// Passes, in this order (HtmlRenderingUnit drives them):
//  1. three layout requests on the body block: calcMinMaxWidth (build the
//     lines, compute every style, measure every word), setBlockWidth (content
//     widths; tables distribute their columns) and createWrappedLines (wrap
//     the lines, sum the heights; tables equalise their rows). Running them
//     again on the same tree rebuilds the lines and styles and gives the same
//     result.
//  2. placing (TDrawOrderRec kind 0): every element gets its absolute position
//     in one continuous layout whose origin is the page's top-left corner.
//  3. paginating (kind 1), once per page window: an element whose top lies in
//     the window belongs to that page; elements are never split.
//  4. drawing (kind 2), once per page: each element draws only on its page.
//
// Inconsistencies add entries to the engine's error list and go on; nothing
// here stops a rendering.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorUnit.h"
#include "documents/CssTypesUnit.h"
#include "documents/DomStyleApply.h"
#include "documents/FontStoreUnit.h"
#include "documents/ObjectArenaUnit.h"
#include "documents/OutputAdapterForCanvasUnit.h"
#include "documents/XmlAsListUnit.h"

class TBlockElement;
class TDomTable;
class TElementsOfBlock;
class TFullLines;
class TFullLineForText;
class TWrappedLines;
class TWrappedTextLine;

// Layout request kinds.
enum TRequestKind : int32_t { rqCalcMinMaxWidth = 0, rqSetBlockWidth = 1, rqCreateWrappedLines = 2 };
// The name of a request kind ("calcMinMaxWidth", ...).
std::string requestName(int32_t kind);

// Counts the blocks the layout requests go through, for a caller that shows
// how far a long layout is: reached hears the count every few thousand
// blocks.
struct TLayoutTally {
  int64_t blocks = 0;
  std::function<void(int64_t blocks)> reached;
  void step() {
    if ((++blocks & 4095) == 0 && reached) reached(blocks);
  }
};

// No page edge is known for a block (inside a table cell, whose place is
// found only when its table is laid out).
inline constexpr TPixel kNoPageEdge = std::numeric_limits<TPixel>::infinity();

// A word longer than this many times its font size may be cut inside a table
// cell when the table would otherwise reach past the page; shorter words
// always stay whole.
inline constexpr TPixel kUnbreakableWordEms = 8;

// One layout request, handed down the tree.
struct TRequest {
  int32_t kind = rqCalcMinMaxWidth;
  TOutputAdapter *adapter = nullptr;
  TLayoutTally *tally = nullptr;  // none: not counted
  TCssSizeContext context;  // dpi, the available width (referenceLength), font size
  TPixel lastWidth = 0, lastHeight = 0, totalWidth = 0, maxWordWidth = 0, maxHeight = 0;
  // As maxWordWidth, with a word longer than kUnbreakableWordEms counted only
  // that long: the narrowest the content goes when long words may be cut.
  TPixel maxPieceWidth = 0;
  TPixel outWidth = 0, outHeight = 0;
  // setBlockWidth: the width from where the available width begins to the
  // right edge of the paper (kNoPageEdge: not known).
  TPixel pageRoom = kNoPageEdge;
};

// Order kinds of the placing, paginating and drawing passes.
enum TDrawOrderKind : int32_t { doPlace = 0, doPaginate = 1, doDraw = 2 };

// The order passed down the tree by placing, paginating and drawing.
struct TDrawOrderRec {
  TOutputAdapter *adapter = nullptr;
  int32_t kind = doPlace;
  int32_t page = 0;             // 1-based page being paginated or drawn
  TPixel topMargin = 0;         // the page's top margin
  TPixel printableHeight = 0;
  TPixel windowTop = 0, windowBottom = 0;  // part of the continuous layout the page shows
  TPixel nextBreak = 0;         // 0 = none: smallest top of an element below the window
};

// What a draw element is, so that the passes need no run-time type checks.
enum TDrawKind : uint8_t { dkBasis, dkWhiteSpace, dkBR, dkWort, dkImg, dkSpan, dkOther, dkBlock };

class TDrawElementBasis : public TArenaObject {
 public:
  TDrawElementBasis(TBlockElement *parentBlock, TXmlElement *xmlElement);
  virtual ~TDrawElementBasis() = default;
  TDrawElementBasis(const TDrawElementBasis &) = delete;
  TDrawElementBasis &operator=(const TDrawElementBasis &) = delete;

  virtual void execRequest(TRequest &request);
  virtual void draw(TDrawOrderRec &order, TPixel x, TPixel y);
  // Words, pictures and blocks are placed and paginated; the rest are not.
  virtual bool isPageable() const { return false; }

  TErrorList *errors() const { return errorList; }
  bool isBlock() const { return drawKind == dkBlock; }
  // This element as a block; nullptr when it is none.
  TBlockElement *asBlock();
  const TBlockElement *asBlock() const;
  int32_t tagId() const { return element ? element->tagId : 0; }

  TPixel width = 0, height = 0;      // measured
  TPixel offsetX = 0, offsetY = 0;   // position inside its text line
  int32_t page = 0;                  // 0 until assigned
  TPixel absX = 0, absY = 0;         // absolute position; page position after pagination
  TPixel drawnWidth = 0, drawnHeight = 0;
  TXmlElement *element = nullptr;
  TBlockElement *parent = nullptr;
  TSpanStyle style;                  // the text style in force at the element
  TErrorList *errorList = nullptr;   // the engine's error list (not owned)
  TDrawKind drawKind = dkBasis;

 protected:
  // Request kind 0 of an inline element: measured width and height into the
  // request's running figures; pieceWidth (-1: the width) is what it counts
  // as when long words may be cut.
  void reportMeasure(TRequest &request, TPixel pieceWidth = -1) const;
  // Placing an inline element at its offset in a text line placed at x, y.
  void placeSelf(TPixel x, TPixel y);
  // Paginating an inline element or a block itself.
  void paginateSelf(TDrawOrderRec &order);
};

// A run of blanks.
class TWhiteSpace : public TDrawElementBasis {
 public:
  TWhiteSpace(TBlockElement *parentBlock, TXmlElement *xmlElement) : TDrawElementBasis(parentBlock, xmlElement) {
    drawKind = dkWhiteSpace;
  }
  void execRequest(TRequest &request) override;
  void draw(TDrawOrderRec &, TPixel, TPixel) override {}
};

// A line break.
class TBR : public TDrawElementBasis {
 public:
  TBR(TBlockElement *parentBlock, TXmlElement *xmlElement) : TDrawElementBasis(parentBlock, xmlElement) {
    drawKind = dkBR;
  }
  void execRequest(TRequest &request) override;
  void draw(TDrawOrderRec &, TPixel, TPixel) override {}
};

// A word.
//
// A word wider than its line is cut into pieces that each fit a line (see
// breakToWidth). The pieces are words of their own that stand in the block
// right after the word, which then is neither placed, paged nor drawn. The
// next measuring request takes the pieces away and measures the word whole
// again, so the requests can run again on the same tree.
class TWort : public TDrawElementBasis {
 public:
  TWort(TBlockElement *parentBlock, TXmlElement *xmlElement, std::string wordText)
      : TDrawElementBasis(parentBlock, xmlElement), text(std::move(wordText)) {
    drawKind = dkWort;
  }
  void execRequest(TRequest &request) override;
  void draw(TDrawOrderRec &order, TPixel x, TPixel y) override;
  bool isPageable() const override { return !broken; }
  // Cuts the word into pieces no wider than the width, each as long as fits
  // and at least one character, and appends them to pieces; a character is
  // never parted from the marks that combine with it. False (and no pieces)
  // when the word fits or is one character.
  bool breakToWidth(TOutputAdapter *adapter, TPixel lineWidth, TArenaVector<std::unique_ptr<TWort>> &pieces);
  bool broken = false;       // the word stands as its pieces
  std::string text;
  TWort *pieceOf = nullptr;  // this word is a piece of that one
};

// A picture.
class TImg : public TDrawElementBasis {
 public:
  TImg(TBlockElement *parentBlock, TXmlElement *xmlElement) : TDrawElementBasis(parentBlock, xmlElement) {
    drawKind = dkImg;
  }
  void execRequest(TRequest &request) override;
  void draw(TDrawOrderRec &order, TPixel x, TPixel y) override;
  bool isPageable() const override { return true; }
  TImageFile *image = nullptr;  // shared by every img of the file (the adapter's images)
  bool loadTried = false;  // a picture is loaded (or given up) once
};

// A text-style change: the start or end tag of span, b, i, u, font.
class TSpan : public TDrawElementBasis {
 public:
  TSpan(TBlockElement *parentBlock, TXmlElement *xmlElement) : TDrawElementBasis(parentBlock, xmlElement) {
    drawKind = dkSpan;
  }
  void execRequest(TRequest &request) override;
  void draw(TDrawOrderRec &, TPixel, TPixel) override {}
  TSpanStyle savedStyle;  // the style in force before the start tag
};

// Any other inline tag; draws nothing.
class TOther : public TDrawElementBasis {
 public:
  TOther(TBlockElement *parentBlock, TXmlElement *xmlElement) : TDrawElementBasis(parentBlock, xmlElement) {
    drawKind = dkOther;
  }
  void execRequest(TRequest &request) override;
  void draw(TDrawOrderRec &, TPixel, TPixel) override {}
};

// A width with its known flag and the horizontal extras of its block.
struct TKnownWidth {
  bool known = false;
  int32_t extras = 0;
  TPixel value = 0;
};

// The widths of a block.
struct TBlockWidths {
  TKnownWidth own;                 // the block's own fixed content width
  const TCssSize *width = nullptr;     // the block style's declared widths
  const TCssSize *minWidth = nullptr;
  const TCssSize *maxWidth = nullptr;
  TKnownWidth minContent, maxContent, tableWidth;
};

// Kinds of usedWidth.
enum TUsedWidthKind : int32_t { uwMinimum = 0, uwMaximum = 1, uwDeclared = 2 };
// The content width a block takes (see the unit's rules).
TPixel usedWidth(const TBlockWidths &widths, int32_t kind);
// usedWidth plus the horizontal extras.
TPixel outerUsedWidth(const TBlockWidths &widths, int32_t kind);

class TBlockElement : public TDrawElementBasis {
 public:
  TBlockElement(TBlockElement *parentBlock, TXmlElement *xmlElement);
  ~TBlockElement() override;

  void execRequest(TRequest &request) override;
  void draw(TDrawOrderRec &order, TPixel x, TPixel y) override;
  bool isPageable() const override { return true; }

  // Appends a child (owned) in document order.
  TDrawElementBasis *addChild(std::unique_ptr<TDrawElementBasis> child);
  // Content height at least minHeight and 0; outerHeight = content + extraVertical.
  void setContentHeight(TPixel newHeight);
  // The outer height, with the content height following it.
  void setOuterHeight(TPixel newHeight);
  // Width and height of the content: its text lines and child blocks.
  void contentSize(TPixel &outWidth, TPixel &outHeight) const;
  bool isTableCell() const { return tagId() == tagTd || tagId() == tagTh; }
  // A div, p, form or heading without declared width inside a table cell
  // takes the cell's final width (request's available width) once the
  // columns are known, and passes it on.
  void refitToWidth(TRequest &request);
  int32_t horizontalExtras() const { return extraLeft + extraRight; }

  std::unique_ptr<TDomTable> table;  // tables only
  // A table too wide for the page even with its long words cut continues its
  // columns in tables of its own below its rows (bands): each band holds some
  // of the columns of every row, its header row included, and has the
  // table's style. The bands are children of the table.
  TBlockElement *bandOf = nullptr;  // this block is a band of that table
  TCssSizeContext context;
  int32_t minHeight = 0;
  // The content's narrowest width when its long words may be cut (see
  // TRequest::maxPieceWidth), from the last measuring request.
  TPixel minPieceContent = 0;
  TBlockWidths widths;
  TPixel contentWidth = 0, outerWidth = 0, contentHeight = 0, outerHeight = 0;
  TBlockStyle blockStyle;
  int32_t extraLeft = 0, extraRight = 0, extraTop = 0, extraBottom = 0, extraVertical = 0;
  std::unique_ptr<TElementsOfBlock> children;

  // Filled by the pagination for the passes after it: the subtree's smallest
  // top, whether every pageable element in it has a page (subtreePaged), and
  // the range of pages it draws on.
  TPixel subtreeTop = 0;
  // The block's top in the continuous layout (absY becomes a position on
  // its page when it is paginated).
  TPixel layoutTop = 0;
  int32_t firstPage = 0, lastPage = 0;
  // Children before these indexes need no further pagination / drawing
  // (pages are paginated and drawn in ascending order).
  uint32_t pagedPrefix = 0, drawnPrefix = 0;
  bool subtreePaged = false;
  // The pageable children's tops never decrease in document order (the usual
  // case): the passes may stop at the first child below the page.
  bool childrenOrdered = true;
  // Some words among the children were cut into pieces by the last wrapping.
  bool hasWordPieces = false;
  bool banded = false;  // this table has bands (see bandOf)

  // How far the block's text alignment shifts an item of that width (a text
  // line or a child block) to the right.
  TPixel alignShift(TPixel itemWidth) const;
  // Puts the pieces of the words cut by the wrapping among the children,
  // each right after its word.
  void adoptWordPieces(TArenaVector<std::unique_ptr<TWort>> &pieces);
  // Takes the pieces away again; their words stand whole.
  void dropWordPieces();

 private:
  void measure(TRequest &request);
  void setWidth(TRequest &request);
  void wrapAndSize(TRequest &request);
  void computeStyle(TRequest &request);
  void buildLines(TRequest &request);
  void place(TDrawOrderRec &order, TPixel x, TPixel y);
  void paginateTree(TDrawOrderRec &order);
  void drawTree(TDrawOrderRec &order);
  // Background and borders on the order's page: the part of the block that
  // page shows, never beyond its printable area.
  void drawDecoration(TDrawOrderRec &order, bool background);
  // refitToWidth's widths for this block and the fill-width blocks inside
  // it; false when this block keeps its width.
  bool refitOwnWidth(int32_t available);
  // Moves the cells of the columns from each start on into bands (one per
  // start) and measures them; the rows keep the columns before the first.
  void splitIntoBands(const TRequest &request, const std::vector<int32_t> &starts);
};

// A block's children (owned) and its lines.
class TElementsOfBlock : public TArenaObject {
 public:
  explicit TElementsOfBlock(TBlockElement *owner) : block(owner) {}
  int32_t count() const { return static_cast<int32_t>(items.size()); }
  TDrawElementBasis *get(int32_t index) const { return items[static_cast<size_t>(index)].get(); }

  TBlockElement *block;
  TArenaVector<std::unique_ptr<TDrawElementBasis>> items;
  TPixel contentWidth = 0, contentHeight = 0;  // from the last wrapping pass
  std::unique_ptr<TFullLines> fullLines;
};

// One item of TFullLines: a text line (owned) or a child block (not owned).
struct TFullLineItem {
  std::unique_ptr<TFullLineForText> text;
  TBlockElement *block = nullptr;
};

// The lines of a block: text lines and child blocks in order.
class TFullLines : public TArenaObject {
 public:
  explicit TFullLines(bool isHorizontal) : horizontal(isHorizontal) {}
  bool horizontal;  // a tr: the items lie side by side
  TArenaVector<TFullLineItem> items;

  // Adds a child while the lines are built. childrenLeft (the child and those
  // after it) only sizes a new text line's list up front.
  void addToFullLines(TDrawElementBasis *child, size_t childrenLeft = 0);
  void execRequest(TRequest &request, TBlockElement *owner);
};

// The inline elements between two blocks or line breaks.
class TFullLineForText : public TArenaObject {
 public:
  TArenaVector<TDrawElementBasis *> items;
  std::unique_ptr<TWrappedLines> wrapped;

  // White space is never added to an empty line.
  void addToTextLine(TDrawElementBasis *item);
  void measure(TRequest &request);
  // Wraps the items to width (a new TWrappedLines). A word wider than the
  // width is cut into pieces (TWort::breakToWidth) that are appended to
  // pieces, for the block whose line this is to take among its children
  // (TBlockElement::adoptWordPieces); without pieces such a word stands
  // alone and sticks out.
  void wrapFullLine(TOutputAdapter *adapter, TPixel width, TErrorList *errors,
                    TArenaVector<std::unique_ptr<TWort>> *pieces = nullptr);
};

// One wrapped line.
class TWrappedTextLine : public TArenaObject {
 public:
  TArenaVector<TDrawElementBasis *> items;
  TPixel lineWidth = 0;
  TPixel lineHeight = 0;        // the tallest item
  TPixel lastTextHeight = 0;    // height of the last word or line break added
  float lineHeightFactor = 0;   // its style's line height
};

// The wrapped lines of one text line.
class TWrappedLines : public TArenaObject {
 public:
  TFullLineForText *fullLine = nullptr;
  TOutputAdapter *adapter = nullptr;
  int32_t maxWidth = 0;
  TArenaVector<std::unique_ptr<TWrappedTextLine>> lines;

  // itemsLeft (the item and those after it) only sizes a new line's list.
  void addTextElement(TDrawElementBasis *item, TErrorList *errors, size_t itemsLeft = 0);
  // The distance from line index to the next.
  TPixel lineAdvance(size_t index) const;
  void wrappedSize(TPixel &outWidth, TPixel &outHeight) const;
  // Places (or draws) the lines at x, y; y grows by each line's advance.
  void drawLines(TDrawOrderRec &order, TPixel x, TPixel &y, const TBlockElement &block);
};

// Runs the three layout requests on the body block for the width; each
// block a request reaches counts in the tally, when one is given.
void layout(TBlockElement *body, TOutputAdapter *adapter, TPixel width, TLayoutTally *tally = nullptr);
// The number of blocks in the tree below the block, the block itself
// included.
int64_t countBlocks(const TBlockElement *block);

// Places the body block at (x, y): kind 0.
void placeTree(TBlockElement *body, TOutputAdapter *adapter, TPixel x, TPixel y);
// One page window of the pagination (kind 1).
void paginateTree(TBlockElement *body, TDrawOrderRec &order);
// Draws one page (kind 2).
void drawTree(TBlockElement *body, TDrawOrderRec &order);

inline TBlockElement *TDrawElementBasis::asBlock() {
  return drawKind == dkBlock ? static_cast<TBlockElement *>(this) : nullptr;
}
inline const TBlockElement *TDrawElementBasis::asBlock() const {
  return drawKind == dkBlock ? static_cast<const TBlockElement *>(this) : nullptr;
}

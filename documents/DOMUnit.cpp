/*
 * Turns a tree of blocks, words, spaces and pictures into positioned pages. layout sends three
 * requests down the tree in a fixed order: measure, which also computes styles and builds the
 * lines, then set widths, then wrap the lines and settle heights. Afterwards placeTree gives
 * everything a position in one endless column, paginateTree assigns pages window by window, and
 * drawTree writes one page at a time. Each step reads what the one before it stored in the nodes,
 * so none can be skipped. The request record and the adapter's currentStyle are shared by the
 * whole walk; a block that changes them for its children restores them before it returns.
 */
#include "documents/DOMUnit.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "documents/HtmlUnit.h"
#include "documents/TableReflowUnit.h"

static_assert(alignof(TBlockElement) <= arenaAlignment && alignof(TWort) <= arenaAlignment &&
                  alignof(TImg) <= arenaAlignment && alignof(TWrappedLines) <= arenaAlignment &&
                  alignof(TXmlElement) <= arenaAlignment && alignof(TNamedValues) <= arenaAlignment,
              "arena objects are aligned to 8 bytes");

namespace {

// Null when the element or its list is missing, so callers can pass the element of a node that has
// none.
THtml *htmlOf(const TXmlElement *element) {
  return element && element->list ? element->list->html : nullptr;
}

void report(TErrorList *errors, TStandardResult code, const std::string &text) {
  addEngineError(errors, code, text);
}

// A width or wrapping request reached a block whose lines were never built
// (no measuring request before it).
const char *const noLinesText = "TElementsOfBlock.execRequest() ERROR ElementsOfBlock.FullLines == nil";

// Tags that fill the available width when no width is declared. measure and refitOwnWidth both ask
// here and have to agree: refitting corrects exactly the width that measure assumed.
bool isAutoFillBlock(int32_t tag) {
  return tag == tagDiv || tag == tagP || tag == tagForm || (tag >= tagH1 && tag <= tagH6);
}

// Rounds up to whole pixels but forgives a tiny excess from summing floats: 100.00005 gives 100,
// while 100.3 gives 101. Without the tolerance, noise in a sum would cost a whole pixel.
TPixel ceilPixel(TPixel value) { return std::ceil(value - 1e-4f); }

// A file URI as a path: "file://" and an optional "localhost" dropped, %XX
// decoded. "" when no path is left.
std::string filePathOfUri(const std::string &uri) {
  // Needs a URI already checked by startsWithFileScheme, since substr throws when the text is
  // shorter than the seven characters skipped here.
  std::string rest = uri.substr(7);
  if (rest.size() >= 9) {
    // Only this copy is lowered for the comparison; the path itself keeps its case.
    std::string host = rest.substr(0, 9);
    for (char &c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost") rest.erase(0, 9);
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // An escape counts only with two hex digits behind it: "a%20b" becomes "a b", while the sign
    // in "100%" or "%zz" is copied as it is. The length test keeps both digit reads inside the
    // text.
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

bool startsWithFileScheme(const std::string &s) {
  if (s.size() < 7) return false;
  std::string head = s.substr(0, 7);
  for (char &c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "file://";
}

}  // namespace

std::string requestName(int32_t kind) {
  switch (kind) {
    case rqCalcMinMaxWidth: return "calcMinMaxWidth";
    case rqSetBlockWidth: return "setBlockWidth";
    case rqCreateWrappedLines: return "createWrappedLines";
    // An unknown kind still gives a usable message, such as "request 9".
    default: return "request " + std::to_string(kind);
  }
}

// ---- TDrawElementBasis ----

TDrawElementBasis::TDrawElementBasis(TBlockElement *parentBlock, TXmlElement *xmlElement)
    : element(xmlElement), parent(parentBlock) {
  // The parent's error list comes first, and the element's is asked only when there is no parent
  // or the parent has none.
  if (parentBlock) errorList = parentBlock->errorList;
  if (!errorList && xmlElement) errorList = xmlElement->errorsOf();
}

// Runs for a class that does not override it. It reports and leaves the request's sums alone.
void TDrawElementBasis::execRequest(TRequest &request) {
  report(errorList, rFctCall, requestName(request.kind) + ": ERR VIRTUAL TDrawElementBasis.execRequest()");
}

void TDrawElementBasis::draw(TDrawOrderRec &, TPixel, TPixel) {
  report(errorList, rFctCall, "ERR VIRTUAL TDrawElementBasis.draw()");
}

// Adds one inline element to the sums of its line: widths add up, while the word, piece and height
// figures keep the largest. Words of 30 and 50 with a space of 4 between them give a total of 84
// and a longest word of 50. A negative pieceWidth means the element cannot be narrower than its
// full width.
void TDrawElementBasis::reportMeasure(TRequest &request, TPixel pieceWidth) const {
  request.lastWidth = width;
  request.lastHeight = height;
  request.totalWidth += width;
  request.maxWordWidth = std::max(request.maxWordWidth, width);
  request.maxPieceWidth = std::max(request.maxPieceWidth, pieceWidth < 0 ? width : pieceWidth);
  request.maxHeight = std::max(request.maxHeight, height);
}

// x and y are the start of the line. The offsets within the line come from addTextElement and
// wrapFullLine, so wrapping has to be done before placing.
void TDrawElementBasis::placeSelf(TPixel x, TPixel y) {
  absX = x + offsetX;
  absY = y + offsetY;
  drawnWidth = width;
  drawnHeight = height;
}

namespace {
// Layout positions are sums of measured lengths: a hair's breadth is no overflow.
constexpr TPixel kPageSlack = 0.01f;

// Keeps the topmost candidate for the next page break, with 0 standing for none yet: candidates
// 900 and then 850 leave 850.
void breakBefore(TDrawOrderRec &order, TPixel top) {
  if (order.nextBreak == 0 || order.nextBreak > top) order.nextBreak = top;
}
}  // namespace

void TDrawElementBasis::paginateSelf(TDrawOrderRec &order) {
  // Pagination visits the tree once for each window. An element that has its page must be left
  // alone, because its absY is already a page coordinate and would be shifted twice.
  if (page != 0) return;
  // A word or picture goes on the page only whole: one that would reach
  // below the printable area begins the next page, unless it already stands
  // at the top of this one (taller than a page, no page holds it better).
  // A block takes the page its top lies on; its parts follow their own rule.
  const bool inWindow = absY >= order.windowTop && absY < order.windowBottom;
  // With a window from 700 to 1400, a word at 1395 with height 12 would end at 1407, so it does
  // not fit and 1395 becomes a candidate for the break.
  const bool fits = asBlock() || absY + height <= order.windowBottom + kPageSlack ||
                    absY <= order.windowTop + kPageSlack;
  if (inWindow && fits) {
    page = order.page;
    // From here on absY counts from the top of the page instead of the top of the layout: position
    // 750 in a window starting at 700 with a top margin of 40 becomes 90.
    absY = absY - order.windowTop + order.topMargin;
  } else if (absY >= order.windowTop) {
    breakBefore(order, absY);
  }
}

// ---- Inline elements ----

namespace {
// The text height of the current font: "Xg" with its descender.
TPixel lineTextHeight(TOutputAdapter *adapter) { return adapter->textHeight("Xg"); }
}  // namespace

// A space has a width but no height, so it never makes its line taller.
void TWhiteSpace::execRequest(TRequest &request) {
  if (request.kind != rqCalcMinMaxWidth) return;
  request.adapter->setFont(style.font, false);
  width = request.adapter->textWidth(" ");
  height = 0;
  reportMeasure(request);
}

// A break takes no width but has the height of text, which gives a line holding nothing else its
// height.
void TBR::execRequest(TRequest &request) {
  if (request.kind != rqCalcMinMaxWidth) return;
  request.adapter->setFont(style.font, false);
  width = 0;
  height = lineTextHeight(request.adapter);
  reportMeasure(request);
}

void TWort::execRequest(TRequest &request) {
  if (request.kind != rqCalcMinMaxWidth) return;
  request.adapter->setFont(style.font, false);
  width = request.adapter->textWidth(text);
  height = lineTextHeight(request.adapter);
  // Without a font or a size, 12 points are assumed, as in the size context that layout sets up.
  const int32_t points = style.font && style.font->key.size > 0 ? style.font->key.size : 12;
  // The limit is a number of ems converted to pixels; one em of a 12 point font is 12 pixels at 72
  // dpi and 24 at 144. Only maxPieceWidth is held to it, and maxWordWidth still gets the full
  // width of the word.
  const TPixel longest =
      kUnbreakableWordEms * static_cast<TPixel>(points) * static_cast<TPixel>(request.context.dpi) / 72;
  reportMeasure(request, std::min(width, longest));
}

void TWort::draw(TDrawOrderRec &order, TPixel x, TPixel y) {
  if (broken) return;  // its pieces stand in its place
  switch (order.kind) {
    case doPlace: placeSelf(x, y); break;
    case doPaginate: paginateSelf(order); break;
    case doDraw:
      // A word that has no page yet, or has another one, is left for a different call.
      if (page != order.page) return;
      order.adapter->setFont(style.font, true);
      order.adapter->setTextColor(style.color);
      order.adapter->writeText(absX, absY, text);
      break;
    default: break;
  }
}

namespace {

// The code point that starts at byte i (U+FFFD for a broken sequence) and
// the number of its bytes.
uint32_t codePointAt(const std::string &text, size_t i, size_t &length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  // The lead byte tells the length of the sequence, and 0 marks a byte that cannot start one. For
  // C3 A9 the length is 2, the lead keeps the bits 3, and 3 shifted by six plus 0x29 gives U+00E9.
  size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > text.size()) {
    // The length is at least 1 even for broken text, so a loop that advances by it always ends.
    length = 1;
    return 0xFFFD;
  }
  uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      // Only the bytes that fitted the sequence are skipped. The one that did not is read again as
      // the start of the next character.
      length = k;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  length = n;
  return cp;
}

// Marks that belong to the character before them: combining marks,
// variation selectors and the joiner (which also holds on to what follows).
bool combinesWithPrevious(uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         cp == 0x200D;
}

// The byte offsets after which a word may be cut, ascending; the last one is
// the word's end.
std::vector<size_t> cutPoints(const std::string &text) {
  std::vector<size_t> cuts;
  // True right after a joiner, which binds the following character as well as the one before, so
  // no cut may fall on either side of it.
  bool joined = false;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    const uint32_t cp = codePointAt(text, i, length);
    // For "e", a combining accent of two bytes and "x", the cuts are 3 and 4: nothing separates
    // the accent from its letter. Empty text yields the single cut 0.
    if (i > 0 && !joined && !combinesWithPrevious(cp)) cuts.push_back(i);
    joined = cp == 0x200D;
    i += length;
  }
  cuts.push_back(text.size());
  return cuts;
}

// Lengths are sums of measured widths: a hair's breadth is no overflow.
constexpr TPixel kWidthSlack = 0.01f;

}  // namespace

bool TWort::breakToWidth(TOutputAdapter *adapter, TPixel lineWidth, TArenaVector<std::unique_ptr<TWort>> &pieces) {
  // Splits the word into pieces that each fit lineWidth and appends them to pieces. True means the
  // word now counts as broken and its pieces take its place; on false, pieces has the size it had
  // before and the word is used whole.
  broken = false;
  const std::vector<size_t> cuts = cutPoints(text);
  // A single cut point is the end of the word, so there is nothing to divide.
  if (cuts.size() < 2 || !adapter) return false;
  const size_t before = pieces.size();
  adapter->setFont(style.font, false);
  const auto fits = [&](size_t start, size_t end) {
    return adapter->textWidth(text.substr(start, end - start)) <= lineWidth + kWidthSlack;
  };
  size_t start = 0, first = 0;
  while (start < text.size()) {
    // The longest piece from start that fits, found by halving (a longer
    // piece is never narrower); one character when even that is too wide.
    size_t low = first, high = cuts.size() - 1;
    // low starts at the next single character without being tested, which is why one character is
    // taken even when it is too wide. With ten cuts of which the first five fit, mid goes 5, 2, 3,
    // 4 and the search ends at index 4.
    while (low < high) {
      // Rounds up on purpose: with low 3 and high 4, rounding down would try 3 again and never
      // finish.
      const size_t mid = low + (high - low + 1) / 2;
      if (fits(start, cuts[mid]))
        low = mid;
      else
        high = mid - 1;
    }
    auto piece = std::make_unique<TWort>(parent, element, text.substr(start, cuts[low] - start));
    piece->errorList = errorList;
    piece->style = style;
    // Ties the piece to its word: adoptWordPieces uses it to find the place among the children,
    // and dropWordPieces to tell pieces from real words.
    piece->pieceOf = this;
    piece->width = adapter->textWidth(piece->text);
    // The pieces share the word's font, so its measured height holds for them too.
    piece->height = height;
    pieces.push_back(std::move(piece));
    start = cuts[low];
    first = low + 1;
  }
  // A single piece is the whole word, so it is taken back and the word stays unbroken.
  if (pieces.size() - before < 2) {
    pieces.resize(before);
    return false;
  }
  broken = true;
  return true;
}

void TImg::execRequest(TRequest &request) {
  if (request.kind != rqCalcMinMaxWidth) return;
  // The picture is looked up once, whether or not it is found; measuring again reuses the result.
  if (!loadTried) {
    loadTried = true;
    std::string src = element ? element->getAttribute("src", true) : std::string();
    std::string path;
    if (startsWithFileScheme(src))
      path = filePathOfUri(element->getAttribute("src", false));
    else
      path = src;
    image = request.adapter ? request.adapter->images.find(path) : nullptr;
  }
  // Without a picture the element still reports itself, with zero size, and the line goes on as if
  // it took no room.
  width = height = 0;
  if (image) {
    const TPixel pictureWidth = static_cast<TPixel>(image->width);
    const TPixel pictureHeight = static_cast<TPixel>(image->height);
    width = pictureWidth;
    height = pictureHeight;
    // Style rules decide first; an HTML attribute is asked only for a side the rules did not
    // settle.
    collectElementRules(htmlOf(element), element, errorList);
    bool haveWidth = false, haveHeight = false;
    double w = 0, h = 0;
    if (element->rules) {
      if (const TNamedValue *d = element->rules->findByProperty(cpWidth))
        haveWidth = d->partToPixels(0, &request.context, w);
      if (const TNamedValue *d = element->rules->findByProperty(cpHeight))
        haveHeight = d->partToPixels(0, &request.context, h);
    }
    auto fromAttribute = [&](const char *name, double &out) {
      std::string text = element->getAttribute(name, true);
      double number = 0;
      int32_t unit = 0;
      return !text.empty() && readSize(text, number, unit) && toPixels(number, unit, &request.context, out);
    };
    if (!haveWidth) haveWidth = fromAttribute("width", w);
    if (!haveHeight) haveHeight = fromAttribute("height", h);
    // Absurd sizes are held to what a page can show many times over.
    w = std::clamp(w, 0.0, 1.0e6);
    h = std::clamp(h, 0.0, 1.0e6);
    // With both sides given, the picture is stretched to them. With one, the other follows the
    // picture's proportions: 200 by 100 with width 50 gets height 25. The tests for zero keep a
    // picture without extent from causing a division by zero.
    if (haveWidth && haveHeight) {
      width = static_cast<TPixel>(w);
      height = static_cast<TPixel>(h);
    } else if (haveWidth) {
      width = static_cast<TPixel>(w);
      height = pictureWidth > 0 ? static_cast<TPixel>(w * pictureHeight / pictureWidth) : 0;
    } else if (haveHeight) {
      height = static_cast<TPixel>(h);
      width = pictureHeight > 0 ? static_cast<TPixel>(h * pictureWidth / pictureHeight) : 0;
    }
  }
  reportMeasure(request);
}

void TImg::draw(TDrawOrderRec &order, TPixel x, TPixel y) {
  switch (order.kind) {
    case doPlace: placeSelf(x, y); break;
    case doPaginate: paginateSelf(order); break;
    case doDraw:
      if (page != order.page || !image) return;
      order.adapter->drawImage(image, absX, absY, width, height);
      break;
    default: break;
  }
}

// A span takes no room of its own. Its effect is the style that buildLines hands to the elements
// after it.
void TSpan::execRequest(TRequest &) {}

void TOther::execRequest(TRequest &request) {
  if (request.kind != rqCalcMinMaxWidth) return;
  // An element with no layout of its own takes no room. Scripts are expected here and pass
  // silently; other tags are reported by name.
  width = height = 0;
  if (tagId() != tagScript)
    report(errorList, rFctCall, "Unknown tag name: " + (element ? element->name() : std::string()));
  reportMeasure(request);
}

// ---- Widths ----

TPixel usedWidth(const TBlockWidths &widths, int32_t kind) {
  // The order of the steps sets the precedence: a declared width can only raise the result, the
  // maximum then caps it, and the minimum has the last word. Content 80, width 50, maximum 60 and
  // minimum 70 give 80, 80, 60 and finally 70. Missing or unresolved sizes are passed over.
  TPixel result = widths.own.known ? widths.own.value : 0;
  if (kind == uwMinimum || kind == uwMaximum) {
    // Once a table's width is known it is returned as it is, past the declared limits.
    if (widths.tableWidth.known) return widths.tableWidth.value;
    const TKnownWidth &content = kind == uwMinimum ? widths.minContent : widths.maxContent;
    if (content.known && content.value > result) result = content.value;
  }
  if (widths.width && widths.width->resolved) result = std::max(result, static_cast<TPixel>(widths.width->pixels));
  if (widths.maxWidth && widths.maxWidth->resolved)
    result = std::min(result, static_cast<TPixel>(widths.maxWidth->pixels));
  if (widths.minWidth && widths.minWidth->resolved)
    result = std::max(result, static_cast<TPixel>(widths.minWidth->pixels));
  return result;
}

// The extras are the horizontal margins, borders and paddings that measure added up for the block.
TPixel outerUsedWidth(const TBlockWidths &widths, int32_t kind) {
  return usedWidth(widths, kind) + static_cast<TPixel>(widths.own.extras);
}

// ---- Lines ----

namespace {
// Lists of the draw tree live in an arena that never reuses what a growing
// list lets go of: lists whose length is about known are sized once. Long
// ones still grow, from a size that wastes little.
template <class List>
void reserveFor(List &list, size_t expected) {
  // An expected length of 10 reserves 10, and one of 500 reserves only 32, because a block's
  // children may spread over many lines.
  constexpr size_t limit = 32;
  list.reserve(expected < limit ? expected : limit);
}
}  // namespace

void TFullLines::addToFullLines(TDrawElementBasis *child, size_t childrenLeft) {
  // A block stands as an item of its own. The next inline child finds an item without text at the
  // end and so opens a new text line beneath the block.
  if (TBlockElement *block = child->asBlock()) {
    // A text line that got nothing, for instance after a break directly before this block, is
    // dropped again.
    if (!items.empty() && items.back().text && items.back().text->items.empty()) items.pop_back();
    TFullLineItem item;
    item.block = block;
    items.push_back(std::move(item));
    return;
  }
  if (items.empty() || !items.back().text) {
    TFullLineItem item;
    item.text = std::make_unique<TFullLineForText>();
    reserveFor(item.text->items, childrenLeft);
    items.push_back(std::move(item));
  }
  TFullLineForText *line = items.back().text.get();
  // A break ends the current line and opens the next at once. In a line that already has content
  // the break itself is not stored, since the text there gives the height.
  if (child->drawKind == dkBR && child->tagId() == tagBr) {
    // An empty line keeps the height of one line of text.
    if (line->items.empty()) line->items.push_back(child);
    TFullLineItem next;
    next.text = std::make_unique<TFullLineForText>();
    // childrenLeft counts the break as well, hence one less.
    reserveFor(next.text->items, childrenLeft > 0 ? childrenLeft - 1 : 0);
    items.push_back(std::move(next));
    return;
  }
  line->addToTextLine(child);
}

void TFullLineForText::addToTextLine(TDrawElementBasis *item) {
  // A space that would be the first item of a line is dropped, so the text starts flush.
  if (items.empty() && item->drawKind == dkWhiteSpace) return;
  items.push_back(item);
}

void TFullLineForText::measure(TRequest &request) {
  // The sums are per line and have to start from zero, because reportMeasure only adds to them or
  // raises them.
  request.totalWidth = request.maxWordWidth = request.maxPieceWidth = request.maxHeight = 0;
  for (TDrawElementBasis *item : items) item->execRequest(request);
}

void TFullLineForText::wrapFullLine(TOutputAdapter *adapter, TPixel width, TErrorList *errors,
                                    TArenaVector<std::unique_ptr<TWort>> *pieces) {
  // Breaks one logical line into lines no wider than the block's content and stores them in
  // wrapped. Pieces of cut words go to the pieces list, which owns them, while the lines keep
  // plain pointers; they stay valid as the list grows because only the owning pointers move.
  wrapped = std::make_unique<TWrappedLines>();
  wrapped->fullLine = this;
  wrapped->adapter = adapter;
  // Wrapping counts with a whole number of pixels, while words are cut to the smaller of this and
  // the real width: 100.4 gives 100 for both, and 99.6 gives 100 for wrapping but 99.6 for
  // cutting.
  wrapped->maxWidth = static_cast<int32_t>(std::lround(width));
  // A word wider than the line would reach past its block, and at the page's
  // edge its end would be on no page: it is cut to the line.
  const TPixel lineWidth = std::min(width, static_cast<TPixel>(wrapped->maxWidth));
  for (size_t i = 0; i < items.size(); ++i) {
    TDrawElementBasis *item = items[i];
    // Only words are cut, and only when the caller gave a list for the pieces. Without a positive
    // width there is nothing to cut to.
    if (pieces && item->drawKind == dkWort && lineWidth > 0 && item->width > lineWidth + kWidthSlack) {
      // An index is kept, not an iterator, since breakToWidth appends to the list and may move its
      // storage.
      const size_t first = pieces->size();
      if (static_cast<TWort *>(item)->breakToWidth(adapter, lineWidth, *pieces)) {
        for (size_t k = first; k < pieces->size(); ++k)
          wrapped->addTextElement((*pieces)[k].get(), errors, items.size() - i);
        continue;
      }
    }
    wrapped->addTextElement(item, errors, items.size() - i);
  }
  // Every item stands on the bottom of its line.
  for (auto &line : wrapped->lines)
    for (TDrawElementBasis *item : line->items)
      if (item->height < line->lineHeight) item->offsetY += line->lineHeight - item->height;
}

void TWrappedLines::addTextElement(TDrawElementBasis *item, TErrorList *errors, size_t itemsLeft) {
  if (item->isBlock()) {
    report(errors, rInternalErr, "in TWrappedLines.addTextElement() ist kein TBlockElement erlaubt");
    return;
  }
  const TPixel available = static_cast<TPixel>(maxWidth);
  // An item moves to a new line only when the current one already holds something. With 100
  // available and 80 used, an item of 25 wraps. An item too wide for an empty line stays there and
  // sticks out, as no further line would have more room.
  if (lines.empty() || (!lines.back()->items.empty() && item->width > available - lines.back()->lineWidth)) {
    lines.push_back(std::make_unique<TWrappedTextLine>());
    reserveFor(lines.back()->items, itemsLeft);
  }
  TWrappedTextLine &line = *lines.back();
  // A space that caused the wrap is dropped at the start of the new line. The line stays empty, so
  // the next item goes into it whatever its width.
  if (line.items.empty() && item->drawKind == dkWhiteSpace) return;
  item->offsetX = line.lineWidth;
  item->offsetY = 0;
  line.lineWidth += item->width;
  // The last word or break with a height decides the text height and line spacing; pictures and
  // spaces have no say in it.
  if ((item->drawKind == dkWort || item->drawKind == dkBR) && item->height > 0) {
    line.lastTextHeight = item->height;
    line.lineHeightFactor = static_cast<float>(item->style.lineHeight);
  }
  line.lineHeight = std::max(line.lineHeight, item->height);
  line.items.push_back(item);
}

// The distance from this line's top to the next. Spacing applies between lines only, so the last
// one counts with its plain height: three lines of height 14 with factor 1.2 take 16.8, 16.8 and
// 14, together 47.6. Lines without text or without a factor use their own height.
TPixel TWrappedLines::lineAdvance(size_t index) const {
  const TWrappedTextLine &line = *lines[index];
  if (line.lastTextHeight > 0 && line.lineHeightFactor > 0 && index + 1 < lines.size())
    return line.lastTextHeight * line.lineHeightFactor;
  return line.lineHeight;
}

void TWrappedLines::wrappedSize(TPixel &outWidth, TPixel &outHeight) const {
  outWidth = outHeight = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    outWidth = std::max(outWidth, lines[i]->lineWidth);
    // Uses the same advance as drawLines; if the two differed, the space reserved for the text
    // would not match the space it is drawn in.
    outHeight += lineAdvance(i);
  }
}

void TWrappedLines::drawLines(TDrawOrderRec &order, TPixel x, TPixel &y, const TBlockElement &block) {
  for (size_t i = 0; i < lines.size(); ++i) {
    TWrappedTextLine &line = *lines[i];
    // Each line is aligned by its own width, so short lines in a centred block are each shifted
    // differently.
    const TPixel lineX = x + block.alignShift(line.lineWidth);
    for (TDrawElementBasis *item : line.items) item->draw(order, lineX, y);
    // y belongs to the caller and ends below the last line, where the block's next item begins.
    y += lineAdvance(i);
  }
}

void TFullLines::execRequest(TRequest &request, TBlockElement *owner) {
  switch (request.kind) {
    case rqCalcMinMaxWidth: {
      // request carries the result of one item at a time, so the totals are kept in locals and
      // written back at the end. In a row the items lie side by side and widths add up while the
      // tallest counts; otherwise the widest counts and heights add up. Items of 40 and 60 give
      // 100 in a row and 60 stacked.
      TPixel total = 0, word = 0, piece = 0, heightSum = 0;
      for (TFullLineItem &item : items) {
        if (item.text) {
          item.text->measure(request);
        } else if (item.block) {
          item.block->execRequest(request);
        } else {
          report(owner->errorList, rInternalErr, "Falsches Item in TFullLines");
          continue;
        }
        if (horizontal) {
          total += request.totalWidth;
          word += request.maxWordWidth;
          piece += request.maxPieceWidth;
          heightSum = std::max(heightSum, request.maxHeight);
        } else {
          total = std::max(total, request.totalWidth);
          word = std::max(word, request.maxWordWidth);
          piece = std::max(piece, request.maxPieceWidth);
          heightSum += request.maxHeight;
        }
      }
      request.totalWidth = total;
      request.maxWordWidth = word;
      request.maxPieceWidth = piece;
      request.maxHeight = heightSum;
      break;
    }
    case rqSetBlockWidth:
      // Text has no width of its own to set; it takes the block's when it is wrapped.
      for (TFullLineItem &item : items)
        if (item.block) item.block->execRequest(request);
      break;
    case rqCreateWrappedLines: {
      TPixel heightSum = 0;
      TArenaVector<std::unique_ptr<TWort>> pieces;
      for (TFullLineItem &item : items) {
        TPixel h = 0;
        if (item.text) {
          // Lines that are already wrapped are kept. They are made afresh only after buildLines
          // has replaced the whole list, that is, after another measuring pass.
          if (!item.text->wrapped)
            item.text->wrapFullLine(request.adapter, owner->contentWidth, owner->errorList, &pieces);
          TPixel w = 0;
          item.text->wrapped->wrappedSize(w, h);
        } else if (item.block) {
          item.block->execRequest(request);
          h = item.block->outerHeight;
        }
        heightSum = horizontal ? std::max(heightSum, h) : heightSum + h;
      }
      // wrapAndSize reads this right afterwards to settle the height of the block.
      owner->children->contentHeight = heightSum;
      // Waits until every line is wrapped: the pieces are still owned by the local list here and
      // would be freed with it, leaving the lines with dead pointers.
      if (!pieces.empty()) owner->adoptWordPieces(pieces);
      break;
    }
    default: report(owner->errorList, rInternalErr, "TFullLines.execRequest()  Keine Cmd-Aktion"); break;
  }
}

// ---- Blocks ----

TBlockElement::TBlockElement(TBlockElement *parentBlock, TXmlElement *xmlElement)
    : TDrawElementBasis(parentBlock, xmlElement), children(std::make_unique<TElementsOfBlock>(this)) {
  drawKind = dkBlock;
  // widths points into this block's own blockStyle, so usedWidth sees later changes to those
  // sizes. measure clears widths and has to set the three pointers again.
  widths.width = &blockStyle.width;
  widths.minWidth = &blockStyle.minWidth;
  widths.maxWidth = &blockStyle.maxWidth;
}

TBlockElement::~TBlockElement() = default;

TDrawElementBasis *TBlockElement::addChild(std::unique_ptr<TDrawElementBasis> child) {
  // The block takes ownership. The plain pointer stays valid when the list grows or is reordered,
  // as only the owning pointers move.
  TDrawElementBasis *raw = child.get();
  children->items.push_back(std::move(child));
  return raw;
}

void TBlockElement::setContentHeight(TPixel newHeight) {
  // The declared height works as a lower limit and the result is never negative. The outer height
  // is always derived here, so the two stay in step.
  contentHeight = std::max({newHeight, static_cast<TPixel>(minHeight), TPixel(0)});
  outerHeight = contentHeight + static_cast<TPixel>(extraVertical);
}

// The reverse of setContentHeight: the outer height is given and the content gets what the
// vertical extras leave.
void TBlockElement::setOuterHeight(TPixel newHeight) {
  outerHeight = newHeight;
  contentHeight = newHeight - static_cast<TPixel>(extraVertical);
}

void TBlockElement::contentSize(TPixel &outWidth, TPixel &outHeight) const {
  // Adds up the wrapped lines and the outer sizes of inner blocks. place compares the height with
  // contentHeight to find the free space, so wrapping must come first; text not yet wrapped counts
  // as zero.
  outWidth = outHeight = 0;
  if (!children) {
    report(errorList, rInternalErr, "TBlockElement(o).Elements=nil");
    return;
  }
  if (!children->fullLines) {
    report(errorList, rInternalErr, "TBlockElement(o).Elements.FullLines=nil");
    return;
  }
  const bool horizontal = children->fullLines->horizontal;
  for (const TFullLineItem &item : children->fullLines->items) {
    TPixel w = 0, h = 0;
    if (item.text) {
      if (item.text->wrapped) item.text->wrapped->wrappedSize(w, h);
    } else if (item.block) {
      w = item.block->outerWidth;
      h = item.block->outerHeight;
    }
    if (horizontal) {
      outWidth += w;
      outHeight = std::max(outHeight, h);
    } else {
      outWidth = std::max(outWidth, w);
      outHeight += h;
    }
  }
}

void TBlockElement::execRequest(TRequest &request) {
  if (element && element->kind == xkEndTag) {
    report(errorList, rInternalErr, "execRequest() on BlockElement tEndTag");
    return;
  }
  if (request.tally) request.tally->step();
  switch (request.kind) {
    case rqCalcMinMaxWidth: measure(request); break;
    case rqSetBlockWidth: setWidth(request); break;
    case rqCreateWrappedLines: wrapAndSize(request); break;
    default: report(errorList, rInternalErr, "TBlockElement.execRequest()  Keine Cmd-Aktion"); break;
  }
}

void TBlockElement::computeStyle(TRequest &request) {
  context.dpi = request.context.dpi;
  context.referenceLength = request.context.referenceLength;
  context.fontSize = 12;
  // style holds the inherited style on entry and receives the computed one, so the inherited one
  // is read from a copy.
  const TSpanStyle current = style;
  computeBlockStyle(htmlOf(element), element, current, request.adapter->fontStore.get(), errorList, context,
                    blockStyle, style);
}

void TBlockElement::adoptWordPieces(TArenaVector<std::unique_ptr<TWort>> &pieces) {
  // The pieces come in the order of the lines, which is the children's.
  auto &items = children->items;
  // Rebuilds the child list with each word's pieces right behind it: A, B, C with B cut in two
  // becomes A, B, b1, b2, C. Pagination and drawing follow this order. The broken word stays in
  // the list so that the cut can be undone.
  TArenaVector<std::unique_ptr<TDrawElementBasis>> merged;
  merged.reserve(items.size() + pieces.size());
  size_t next = 0;
  for (auto &child : items) {
    // Taken before the move, after which child is empty and could no longer be compared.
    TDrawElementBasis *raw = child.get();
    merged.push_back(std::move(child));
    while (next < pieces.size() && pieces[next]->pieceOf == raw) merged.push_back(std::move(pieces[next++]));
  }
  // Pieces whose word is no child here (the lines hold only children) would
  // still be freed with the block.
  for (; next < pieces.size(); ++next) merged.push_back(std::move(pieces[next]));
  items.swap(merged);
  pieces.clear();
  hasWordPieces = true;
}

// Undoes adoptWordPieces, so that a new measuring pass sees whole words again and may cut them for
// another width.
void TBlockElement::dropWordPieces() {
  auto &items = children->items;
  items.erase(std::remove_if(items.begin(), items.end(),
                             [](const std::unique_ptr<TDrawElementBasis> &child) {
                               return child->drawKind == dkWort && static_cast<const TWort *>(child.get())->pieceOf;
                             }),
              items.end());
  for (auto &child : items)
    if (child->drawKind == dkWort) static_cast<TWort *>(child.get())->broken = false;
  hasWordPieces = false;
}

void TBlockElement::buildLines(TRequest &request) {
  // The old lines go first, because they may point at the word pieces that dropWordPieces frees
  // next. Only a table row lays its items side by side.
  children->fullLines = std::make_unique<TFullLines>(tagId() == tagTr);
  if (hasWordPieces) dropWordPieces();
  // measure has just set currentStyle to this block's style, which is where the text inside
  // begins.
  TSpanStyle running = request.adapter->currentStyle;
  const size_t childCount = children->items.size();
  if (children->fullLines->horizontal) reserveFor(children->fullLines->items, childCount);
  for (size_t index = 0; index < childCount; ++index) {
    TDrawElementBasis *child = children->items[index].get();
    if (child->drawKind == dkSpan) {
      auto *span = static_cast<TSpan *>(child);
      if (span->element && span->element->kind == xkStartTag) {
        // The style before the span is kept in its start tag's node, and the end tag brings it
        // back from there. Nested spans thus unwind one by one without a stack.
        span->savedStyle = running;
        TSpanStyle computed;
        computeSpanStyle(htmlOf(span->element), span->element, running, errorList, context, computed);
        running = computed;
      } else if (span->element && span->element->kind == xkEndTag && span->element->startPartner) {
        // An end tag whose partner has no span node leaves the running style unchanged.
        TDrawElementBasis *partner = span->element->startPartner->drawElement;
        if (partner && partner->drawKind == dkSpan)
          running = static_cast<TSpan *>(partner)->savedStyle;
      }
      span->style = running;
    } else {
      // For an inner block this is the inherited style, which its own computeStyle reads when it
      // is measured.
      child->style = running;
    }
    children->fullLines->addToFullLines(child, childCount - index);
  }
}

void TBlockElement::measure(TRequest &request) {
  TOutputAdapter *adapter = request.adapter;
  if (bandOf) {
    // A band has its table's style, as the table has it now (before the
    // table's width is set), and a blank line above it.
    context = bandOf->context;
    blockStyle = bandOf->blockStyle;
    style = bandOf->style;
    const int32_t points = style.font && style.font->key.size > 0 ? style.font->key.size : 12;
    blockStyle.margin.top += static_cast<int32_t>(std::lround(points * request.context.dpi / 72.0));
  } else {
    computeStyle(request);
  }
  extraLeft = blockStyle.margin.left + blockStyle.border.left + blockStyle.padding.left;
  extraRight = blockStyle.margin.right + blockStyle.border.right + blockStyle.padding.right;
  extraTop = blockStyle.margin.top + blockStyle.border.top + blockStyle.padding.top;
  extraBottom = blockStyle.margin.bottom + blockStyle.border.bottom + blockStyle.padding.bottom;
  extraVertical = extraTop + extraBottom;
  const int32_t extras = extraLeft + extraRight;
  // Drops every width known from an earlier measuring, including a table width that would
  // otherwise override everything else in usedWidth.
  widths = TBlockWidths();
  widths.width = &blockStyle.width;
  widths.minWidth = &blockStyle.minWidth;
  widths.maxWidth = &blockStyle.maxWidth;
  widths.own.extras = widths.minContent.extras = widths.maxContent.extras = widths.tableWidth.extras = extras;
  const int32_t available = request.context.referenceLength;
  // With 500 available and extras of 20, the own content width is 480. The maximum of 500 keeps a
  // long word from widening the block beyond that in usedWidth.
  if (isAutoFillBlock(tagId()) && !isSizeSet(blockStyle.width)) {
    widths.own.known = true;
    widths.own.value = static_cast<TPixel>(available - extras);
    setSizePixels(blockStyle.maxWidth, available);
  }
  // Equal minimum and maximum pin the body to the page's content width, whatever it contains.
  if (tagId() == tagBody) {
    setSizePixels(blockStyle.minWidth, adapter->contentWidth - extras);
    setSizePixels(blockStyle.maxWidth, adapter->contentWidth - extras);
  }
  // What percentages inside the block refer to. The content widths are not known yet, so only the
  // own and declared widths count; a cell without a declared width offers 0 here, which is why
  // setWidth refits the blocks in cells later.
  request.context.referenceLength = static_cast<int32_t>(std::lround(usedWidth(widths, uwMinimum)));
  const TSpanStyle savedStyle = adapter->currentStyle;
  adapter->currentStyle = style;
  buildLines(request);
  children->fullLines->execRequest(request, this);
  // The minimum is the widest unbroken word, the maximum the content laid out without wrapping.
  // Rounding up keeps the text from missing its own measured width by a fraction.
  widths.minContent.known = true;
  widths.minContent.value = ceilPixel(request.maxWordWidth);
  widths.maxContent.known = true;
  widths.maxContent.value = ceilPixel(request.totalWidth);
  minPieceContent = ceilPixel(request.maxPieceWidth);
  // The next sibling is measured with the same request and must find the outer width and style
  // again.
  request.context.referenceLength = available;
  adapter->currentStyle = savedStyle;
}

void TBlockElement::setWidth(TRequest &request) {
  const int32_t available = request.context.referenceLength;
  const TPixel room = request.pageRoom;
  // Runs once before the children get their widths, and for a table again after the columns are
  // distributed.
  auto takeWidths = [&] {
    contentWidth = usedWidth(widths, uwMinimum);
    outerWidth = outerUsedWidth(widths, uwMinimum);
    // A block that its longest word or its declared width would take past
    // the paper's edge ends at the printable area's, and its lines wrap
    // (words cut) inside it. Tables keep their columns by their own rules.
    if (outerWidth > room + kWidthSlack && tagId() != tagTable && tagId() != tagTr && !isTableCell()) {
      // With 595 left to the paper's edge and a right margin of 40, a block wider than 595 ends at
      // 555; extras of 20 leave 535 for its content.
      const TPixel printable = room - static_cast<TPixel>(request.adapter->marginRight);
      contentWidth = std::max(TPixel(0), printable - static_cast<TPixel>(horizontalExtras()));
      outerWidth = contentWidth + static_cast<TPixel>(horizontalExtras());
    }
    request.context.referenceLength = static_cast<int32_t>(std::lround(contentWidth));
    context.referenceLength = request.context.referenceLength;
  };
  takeWidths();
  // The children begin at this block's content edge; the cells of a row at
  // places known only once their table has its columns.
  request.pageRoom = tagId() == tagTr ? kNoPageEdge : room - static_cast<TPixel>(extraLeft);
  if (children->fullLines)
    children->fullLines->execRequest(request, this);
  else
    report(errorList, rInternalErr, noLinesText);
  if (tagId() == tagTable) {
    // The children have to be sized before this. The table is built a second time after a split,
    // because its rows then hold fewer cells than the first build saw.
    table = std::make_unique<TDomTable>();
    table->build(this);
    TPageRoom pageRoom;
    if (room < kNoPageEdge) pageRoom = {room, room - static_cast<TPixel>(request.adapter->marginRight)};
    const std::vector<int32_t> starts = table->bandStarts(pageRoom);
    if (!starts.empty()) {
      splitIntoBands(request, starts);
      table->build(this);
    }
    table->banded = banded;
    // The second takeWidths picks up the widths the table has after this, and the bands and the
    // blocks in the cells are sized only then.
    table->distribute(static_cast<TPixel>(available), pageRoom);
    takeWidths();
    // The bands take their width from the table's, now that it is known.
    if (banded)
      for (TFullLineItem &item : children->fullLines->items)
        if (item.block && item.block->bandOf == this) item.block->execRequest(request);
    // Blocks inside the cells were sized before the columns were known: they
    // get the width of their cell now, or a paragraph in a cell would wrap at
    // its longest word.
    for (auto &row : table->rows)
      for (TBlockElement *cell : row->cells) {
        if (!cell->children->fullLines) continue;
        // A copy, so that one cell's width does not leak into the next. It keeps the request kind,
        // which refitToWidth passes on to the blocks inside.
        TRequest inner = request;
        inner.context.referenceLength = static_cast<int32_t>(std::lround(cell->contentWidth));
        inner.pageRoom = kNoPageEdge;
        for (TFullLineItem &item : cell->children->fullLines->items)
          if (item.block) item.block->refitToWidth(inner);
      }
  }
  request.context.referenceLength = available;
  request.pageRoom = room;
}

void TBlockElement::splitIntoBands(const TRequest &request, const std::vector<int32_t> &starts) {
  banded = true;
  std::vector<std::unique_ptr<TBlockElement>> bands;
  // starts holds the cell index at which each band begins, in ascending order. Cells before the
  // first start stay in the table's own rows. The bands are collected apart and joined to the
  // children after the loop, since appending earlier would invalidate the iteration over them.
  for (size_t b = 0; b < starts.size(); ++b) {
    bands.push_back(std::make_unique<TBlockElement>(this, element));
    bands.back()->bandOf = this;
    bands.back()->style = style;
  }
  for (auto &child : children->items) {
    TBlockElement *row = child->asBlock();
    if (!row || row->tagId() != tagTr || !row->children) continue;
    std::vector<std::unique_ptr<TBlockElement>> bandRows(bands.size());
    auto &cells = row->children->items;
    auto kept = cells.begin();
    int32_t index = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      TBlockElement *cell = (*it)->asBlock();
      const bool isCell = cell && cell->isTableCell();
      // The number of starts at or below the cell's index is its band: with starts 3 and 6, cells
      // 0 to 2 give 0 and stay, 3 to 5 give 1, and 6 onward give 2. Children that are not cells
      // stay and are not counted.
      const size_t band = isCell ? static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), index++) -
                                                       starts.begin())
                                 : 0;
      if (band == 0) {
        // Remaining children close up over the gaps of those that left; kept falls behind as soon
        // as one has gone. The erase after the loop removes the emptied slots.
        if (kept != it) *kept = std::move(*it);
        ++kept;
        continue;
      }
      auto &bandRow = bandRows[band - 1];
      // Made only when a first cell arrives, so a row too short to reach a band adds no empty row
      // to it.
      if (!bandRow) bandRow = std::make_unique<TBlockElement>(bands[band - 1].get(), row->element);
      // The new parent is also what the clean-up of the row's lines goes by: an item whose block
      // has another parent has left.
      cell->parent = bandRow.get();
      bandRow->children->items.push_back(std::move(*it));
    }
    cells.erase(kept, cells.end());
    // The row's lines no longer hold the cells that went.
    if (row->children->fullLines) {
      auto &lines = row->children->fullLines->items;
      lines.erase(std::remove_if(lines.begin(), lines.end(),
                                 [row](const TFullLineItem &item) { return item.block && item.block->parent != row; }),
                  lines.end());
    }
    for (size_t b = 0; b < bandRows.size(); ++b)
      if (bandRows[b]) bands[b]->children->items.push_back(std::move(bandRows[b]));
  }
  for (auto &band : bands) {
    TBlockElement *raw = band.get();
    children->items.push_back(std::move(band));
    if (children->fullLines) children->fullLines->addToFullLines(raw);
    // Bands come into being during the width pass and have missed the measuring pass, so they
    // catch up here. Without it they would have no lines when the width request reaches them.
    TRequest measuring = request;
    measuring.kind = rqCalcMinMaxWidth;
    raw->execRequest(measuring);
  }
}

void TBlockElement::wrapAndSize(TRequest &request) {
  TOutputAdapter *adapter = request.adapter;
  const int32_t available = request.context.referenceLength;
  request.context.referenceLength = static_cast<int32_t>(std::lround(contentWidth));
  const TSpanStyle savedStyle = adapter->currentStyle;
  adapter->currentStyle = style;
  if (children->fullLines)
    children->fullLines->execRequest(request, this);
  else
    report(errorList, rInternalErr, noLinesText);
  // A declared height acts as a minimum: 100 with content of 140 gives 140.
  minHeight = blockStyle.height;
  setContentHeight(ceilPixel(children->contentHeight));
  // Needs the height of every cell, which exists only now that the children are wrapped.
  if (table) table->equaliseRowHeights();
  request.outWidth = outerWidth;
  request.outHeight = outerHeight;
  request.context.referenceLength = available;
  adapter->currentStyle = savedStyle;
}

void TBlockElement::refitToWidth(TRequest &request) {
  // Only the topmost block calls setWidth, which passes the new widths down through the whole
  // subtree.
  if (refitOwnWidth(request.context.referenceLength)) setWidth(request);
}

bool TBlockElement::refitOwnWidth(int32_t available) {
  // Only widths that measure filled in by itself are corrected. Blocks with a declared width, and
  // those not measured, stay as they are.
  if (!isAutoFillBlock(tagId()) || isSizeSet(blockStyle.width) || !widths.own.known) return false;
  // With a cell width of 200 and extras of 10, the content width becomes 190.
  widths.own.value = static_cast<TPixel>(available - horizontalExtras());
  setSizePixels(blockStyle.maxWidth, available);
  // The blocks inside were measured against the same unknown cell width: a
  // paragraph in a div in a cell fills the div's new width too.
  if (children->fullLines) {
    const int32_t inner = static_cast<int32_t>(std::lround(usedWidth(widths, uwMinimum)));
    for (TFullLineItem &item : children->fullLines->items)
      if (item.block) item.block->refitOwnWidth(inner);
  }
  return true;
}

TPixel TBlockElement::alignShift(TPixel itemWidth) const {
  // What is wider than the content starts at its left edge and sticks out to
  // the right: shifted left it would leave the column, even the page.
  if (itemWidth > contentWidth) return 0;
  // An item of 100 in a content width of 300 moves by 200 when aligned right and by 100 when
  // centred.
  switch (blockStyle.textAlign) {
    case alignRight: return contentWidth - itemWidth;
    case alignCenter: return (contentWidth - itemWidth) / 2;
    default: return 0;
  }
}

void TBlockElement::draw(TDrawOrderRec &order, TPixel x, TPixel y) {
  switch (order.kind) {
    case doPlace: place(order, x, y); break;
    case doPaginate: paginateTree(order); break;
    case doDraw: drawTree(order); break;
    default: break;
  }
}

void TBlockElement::place(TDrawOrderRec &order, TPixel x, TPixel y) {
  absX = x;
  absY = y;
  // absY turns into a page coordinate during pagination. layoutTop keeps the position in the
  // continuous layout, which drawDecoration needs on later pages.
  layoutTop = y;
  page = 0;
  drawnWidth = outerWidth;
  drawnHeight = outerHeight;
  TPixel originX = x + static_cast<TPixel>(extraLeft);
  TPixel originY = y + static_cast<TPixel>(extraTop);
  if (blockStyle.verticalAlign == valignBottom || blockStyle.verticalAlign == valignMiddle) {
    TPixel w = 0, h = 0;
    contentSize(w, h);
    // A content height of 100 holding 40 leaves 60 free: aligned to the bottom the content moves
    // down by 60, in the middle by 30.
    const TPixel free = contentHeight - h;
    originY += blockStyle.verticalAlign == valignBottom ? free : free / 2;
  }
  TPixel curX = originX, curY = originY;
  if (children->fullLines) {
    const bool horizontal = children->fullLines->horizontal;
    for (TFullLineItem &item : children->fullLines->items) {
      if (item.text) {
        if (item.text->wrapped) item.text->wrapped->drawLines(order, curX, curY, *this);
      } else if (item.block) {
        TBlockElement *block = item.block;
        // Cells of a row lie side by side; shifting them by the row's
        // alignment would lay them over each other.
        const TPixel shift = horizontal ? 0 : alignShift(block->outerWidth);
        block->draw(order, curX + shift, curY);
        if (block->isTableCell())
          curX += block->outerWidth;
        else
          curY += block->outerHeight;
      }
    }
  }
  // The subtree's top, for the pagination.
  subtreeTop = absY;
  subtreePaged = false;
  // The prefixes remember how far pagination and drawing got. New positions make both start over.
  pagedPrefix = drawnPrefix = 0;
  // Stays true while the children's tops never step back: 10, 10, 30 is ordered, 10, 30, 20 is
  // not. Only then may pagination and drawing stop at the first child beyond the page.
  childrenOrdered = true;
  bool first = true;
  TPixel previousTop = 0;
  for (auto &child : children->items) {
    if (!child->isPageable()) continue;
    TPixel top;
    if (TBlockElement *block = child->asBlock()) {
      top = block->subtreeTop;
    } else {
      child->page = 0;
      top = child->absY;
    }
    subtreeTop = std::min(subtreeTop, top);
    if (!first && top < previousTop) childrenOrdered = false;
    previousTop = top;
    first = false;
  }
}

void TBlockElement::paginateTree(TDrawOrderRec &order) {
  // Everything inside already has its page, so later windows skip the subtree at once.
  if (subtreePaged) return;
  // Nothing of this subtree has a page yet and all of it lies below the
  // window: its top is the only candidate for the next break.
  if (subtreeTop >= order.windowBottom && page == 0) {
    breakBefore(order, subtreeTop);
    return;
  }
  // A table row goes to a page whole: one that starts in the window but
  // ends below it begins the next page. A row taller than a page is split
  // where the page ends, line by line.
  if (page == 0 && tagId() == tagTr && pagedPrefix == 0) {
    // With a printable height of 700 and a window from 700 to 1400, a row from 1350 to 1430 is put
    // off and 1350 becomes a candidate for the break.
    const TPixel top = std::min(absY, subtreeTop);
    const TPixel bottom = absY + outerHeight;
    if (top > order.windowTop + kPageSlack && top < order.windowBottom &&
        bottom > order.windowBottom + kPageSlack && bottom - top <= order.printableHeight + kPageSlack) {
      breakBefore(order, top);
      return;
    }
  }
  paginateSelf(order);
  // Children that are not pageable count as done; otherwise they would hold up the prefix and the
  // block could never finish.
  auto done = [](const TDrawElementBasis &child) {
    if (!child.isPageable()) return true;
    if (const TBlockElement *block = child.asBlock()) return block->subtreePaged;
    return child.page != 0;
  };
  auto &items = children->items;
  while (pagedPrefix < items.size() && done(*items[pagedPrefix])) ++pagedPrefix;
  bool allPaged = page != 0;
  for (size_t i = pagedPrefix; i < items.size(); ++i) {
    TDrawElementBasis &child = *items[i];
    if (!child.isPageable()) continue;
    if (childrenOrdered && child.page == 0) {
      const TBlockElement *block = child.asBlock();
      const TPixel top = block ? block->subtreeTop : child.absY;
      if (top >= order.windowBottom) {
        // Ordered: this and everything after it lies below the window.
        breakBefore(order, top);
        allPaged = false;
        break;
      }
    }
    // Pagination works on the stored positions, so the coordinates passed here have no effect.
    child.draw(order, 0, 0);
    allPaged = allPaged && done(child);
  }
  subtreePaged = allPaged;
}

namespace {
void computePageRanges(TBlockElement *block) {
  // Works from the bottom up: the range runs from the lowest to the highest page found in the
  // block and its children. drawTree uses it to skip whole subtrees, and the reset prefix lets
  // drawing begin again at the first page.
  block->firstPage = block->lastPage = block->page;
  block->drawnPrefix = 0;
  for (auto &child : block->children->items) {
    if (!child->isPageable()) continue;
    int32_t first = child->page, last = child->page;
    if (TBlockElement *b = child->asBlock()) {
      computePageRanges(b);
      first = b->firstPage;
      last = b->lastPage;
    }
    block->firstPage = std::min(block->firstPage, first);
    block->lastPage = std::max(block->lastPage, last);
  }
}
}  // namespace

void TBlockElement::drawTree(TDrawOrderRec &order) {
  if (order.page < firstPage || order.page > lastPage) return;
  // The background goes beneath the children, and the border is drawn after them so that they
  // cannot cover it.
  drawDecoration(order, true);
  auto &items = children->items;
  auto lastPageOf = [](const TDrawElementBasis &child) {
    const TBlockElement *block = child.asBlock();
    return block ? block->lastPage : child.page;
  };
  // Pages are drawn in ascending order: children that ended on an earlier
  // page are never looked at again.
  if (order.page > 0)
    while (drawnPrefix < items.size() &&
           (!items[drawnPrefix]->isPageable() || lastPageOf(*items[drawnPrefix]) < order.page))
      ++drawnPrefix;
  for (size_t i = drawnPrefix; i < items.size(); ++i) {
    TDrawElementBasis &child = *items[i];
    if (childrenOrdered && order.page > 0 && child.isPageable()) {
      const TBlockElement *block = child.asBlock();
      // With ordered children nothing further on can begin on an earlier page, so the loop ends
      // here.
      if ((block ? block->firstPage : child.page) > order.page) break;
    }
    child.draw(order, 0, 0);
  }
  drawDecoration(order, false);
}

void TBlockElement::drawDecoration(TDrawOrderRec &order, bool background) {
  if (page == 0 || order.page < page) return;
  const TSideValues &b = blockStyle.border;
  if (background ? style.background.colorKind != colorKindRgb
                 : !(b.top > 0 || b.right > 0 || b.bottom > 0 || b.left > 0))
    return;
  TOutputAdapter *adapter = order.adapter;
  // The part of the block in the continuous layout that this page shows:
  // from the page's window top (the block's own top on its first page) to
  // where the next page begins, at most to the printable bottom. Without
  // windows (no pagination) the page shows the block as placed.
  TPixel top = absY, bottom = absY + outerHeight, shift = 0;
  const auto &windows = adapter->pageWindows;
  const size_t index = static_cast<size_t>(order.page - 1);
  if (order.page >= 1 && index < windows.size()) {
    const TPixel windowTop = order.page == page ? layoutTop : windows[index].top;
    TPixel windowBottom = windows[index].bottom;
    if (index + 1 < windows.size()) windowBottom = std::min(windowBottom, windows[index + 1].top);
    // Turns layout positions into positions on this page: a top margin of 40 and a window starting
    // at 700 give -660, so 750 lands at 90.
    shift = static_cast<TPixel>(adapter->marginTop) - windows[index].top;
    top = std::max(layoutTop, windowTop);
    bottom = std::min(layoutTop + outerHeight, windowBottom);
    // A later page that shows no part of the block gets no decoration, even if contents of the
    // block stand on it.
    if (order.page != page && top >= bottom) return;
    if (order.page == page) bottom = std::max(bottom, top);
  } else if (order.page != page) {
    return;
  }
  // On a later page the block's top lies above the visible part: layout position 650 with a shift
  // of -660 gives -10. The top line is then left out below.
  const TPixel blockTop = order.page == page ? absY : layoutTop + shift;
  if (background) {
    adapter->setFillColor(style.background);
    adapter->fillRect(absX, top + shift, outerWidth, bottom - top);
    return;
  }
  // The border box, cut to the page: its top line where it starts, its
  // bottom line where it ends, the sides in between.
  const TPixel boxTop = blockTop + static_cast<TPixel>(blockStyle.margin.top);
  const TPixel boxBottom = blockTop + outerHeight - static_cast<TPixel>(blockStyle.margin.bottom);
  const TPixel y0 = std::max(boxTop, top + shift);
  const TPixel y1 = std::min(boxBottom, bottom + shift);
  if (y1 < y0) return;
  adapter->setStrokeColor(blockStyle.borderColor);
  const TPixel x0 = absX + static_cast<TPixel>(blockStyle.margin.left);
  const TPixel x1 = absX + outerWidth - static_cast<TPixel>(blockStyle.margin.right);
  // The exact comparison is sound because y0 is either boxTop itself or the cut position; equality
  // means the top edge is on this page. The bottom edge is tested the same way.
  if (b.top > 0 && y0 == boxTop) adapter->drawLine(x0, y0, x1, y0);
  if (b.right > 0) adapter->drawLine(x1, y0, x1, y1);
  if (b.bottom > 0 && y1 == boxBottom) adapter->drawLine(x0, y1, x1, y1);
  if (b.left > 0) adapter->drawLine(x0, y0, x0, y1);
}

// ---- Passes ----

void layout(TBlockElement *body, TOutputAdapter *adapter, TPixel width, TLayoutTally *tally) {
  if (!body || !adapter) return;
  body->style = adapter->currentStyle;
  // The order is binding: widths need the lines and content widths from measuring, and wrapping
  // needs the final widths. Each pass gets a fresh request, so no sums carry over.
  for (int32_t kind : {rqCalcMinMaxWidth, rqSetBlockWidth, rqCreateWrappedLines}) {
    TRequest request;
    request.kind = kind;
    request.adapter = adapter;
    request.tally = tally;
    request.context.dpi = adapter->dpi;
    request.context.referenceLength = static_cast<int32_t>(std::lround(width));
    request.context.fontSize = 12;
    // The distance from the content's left edge to the paper's edge: a width of 515 and a right
    // margin of 40 give 555. setWidth takes the margin off again for the printable part.
    request.pageRoom = width + static_cast<TPixel>(adapter->marginRight);
    body->execRequest(request);
  }
}

int64_t countBlocks(const TBlockElement *block) {
  if (!block) return 0;
  // Counts the block itself and all blocks beneath it, including bands and their rows once a table
  // has been split.
  int64_t count = 1;
  for (const auto &child : block->children->items)
    if (const TBlockElement *inner = child->asBlock()) count += countBlocks(inner);
  return count;
}

void placeTree(TBlockElement *body, TOutputAdapter *adapter, TPixel x, TPixel y) {
  if (!body) return;
  TDrawOrderRec order;
  order.adapter = adapter;
  order.kind = doPlace;
  // Also clears the page numbers from an earlier run, so pagination has to follow before pages are
  // drawn.
  body->draw(order, x, y);
  body->lastPage = -1;  // page ranges are stale
}

void paginateTree(TBlockElement *body, TDrawOrderRec &order) {
  if (!body) return;
  // Handles one window for each call. The caller sets the window and page in order and finds the
  // proposed break in nextBreak.
  order.kind = doPaginate;
  body->draw(order, 0, 0);
  body->lastPage = -1;  // page ranges are stale until the first page is drawn
}

void drawTree(TBlockElement *body, TDrawOrderRec &order) {
  if (!body) return;
  // The ranges are worked out once, before the first page drawn after placing or paginating, and
  // serve all later pages. The -1 set there lies below any first page and so brings this about.
  if (body->lastPage < body->firstPage) computePageRanges(body);
  order.kind = doDraw;
  body->draw(order, 0, 0);
}

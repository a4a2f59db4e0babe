/*
 * Base output device: it measures text and cuts the layout into pages itself, while its drawing
 * calls do nothing until a derived adapter overrides them. Measuring uses the font in currentStyle
 * at the adapter's dpi, so a font must be current first. Pagination walks the whole body once per
 * page, and each walk hands back through the shared order record where the next page starts.
 */
#include "documents/OutputAdapterForCanvasUnit.h"

#include <cmath>

#include "documents/DOMUnit.h"

TOutputAdapter::TOutputAdapter() : fontStore(std::make_unique<TFontStore>()) {}

TOutputAdapter::~TOutputAdapter() = default;

bool TOutputAdapter::selectPage(int32_t, bool) { return false; }
void TOutputAdapter::setFont(TFontProps *, bool) {}
void TOutputAdapter::setTextColor(const TCssColor &) {}
void TOutputAdapter::setFillColor(const TCssColor &) {}
void TOutputAdapter::setStrokeColor(const TCssColor &) {}
void TOutputAdapter::writeText(TPixel, TPixel, const std::string &) {}
void TOutputAdapter::drawImage(TImageFile *, TPixel, TPixel, TPixel, TPixel) {}
void TOutputAdapter::drawLine(TPixel, TPixel, TPixel, TPixel) {}
void TOutputAdapter::fillRect(TPixel, TPixel, TPixel, TPixel) {}
void TOutputAdapter::paginate(TBlockElement *) {}

int32_t TOutputAdapter::mmToPixels(TMillimetres mm) const {
  // At 72 dpi, 20 mm gives 72 * 20 / 25.4 = 56.69, rounded to 57 pixels.
  return static_cast<int32_t>(std::lround(static_cast<double>(dpi) * mm.value / 25.4));
}

void TOutputAdapter::setMargins(TMillimetres top, TMillimetres right, TMillimetres bottom, TMillimetres left) {
  marginTop = mmToPixels(top);
  marginRight = mmToPixels(right);
  marginBottom = mmToPixels(bottom);
  marginLeft = mmToPixels(left);
  contentWidth = pageWidth - marginLeft - marginRight;
}

TPixel TOutputAdapter::textWidth(const std::string &text) const {
  if (!currentStyle.font) return -1;
  return static_cast<TPixel>(measureTextWidth(currentStyle.font, text, dpi));
}

TPixel TOutputAdapter::textHeight(const std::string &text) const {
  if (!currentStyle.font) return -1;
  return static_cast<TPixel>(measureTextHeight(currentStyle.font, text, dpi, true));
}

TPixel TOutputAdapter::textAscent(const std::string &text) const {
  if (!currentStyle.font) return -1;
  return static_cast<TPixel>(measureTextHeight(currentStyle.font, text, dpi, false));
}

void TOutputAdapter::paginatePages(TBlockElement *body, TPixel pageHeight) {
  pageCount = 0;
  if (!body) return;
  TPixel printable = pageHeight - static_cast<TPixel>(marginTop) - static_cast<TPixel>(marginBottom);
  // Margins that leave no room still give every element a page.
  if (printable < 1) printable = 1;
  TDrawOrderRec order;
  order.adapter = this;
  order.kind = doPaginate;
  order.topMargin = static_cast<TPixel>(marginTop);
  order.printableHeight = printable;
  order.windowTop = static_cast<TPixel>(marginTop);
  order.windowBottom = order.windowTop + printable;
  pageWindows.clear();
  for (int32_t number = 1;; ++number) {
    pageCount = number;
    order.page = number;
    // Zero stands for no further break, so it must be cleared before each walk or the last page
    // would repeat the old break.
    order.nextBreak = 0;
    paginateTree(body, order);
    pageWindows.push_back({order.windowTop, order.windowBottom});
    // A break that does not lie below the window's top would give the same window again and loop
    // forever.
    if (order.nextBreak == 0 || order.nextBreak <= order.windowTop) break;
    order.windowTop = order.nextBreak;
    // With a printable height of 728, a window from 57 to 785 and a break at 770 lead to a next
    // window from 770 to 1498.
    order.windowBottom = order.nextBreak + printable;
  }
}

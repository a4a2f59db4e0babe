/*
 * Draws the layout into a PDF document through the page selected last. Font and colour calls only
 * change state remembered on that page; the text, line and rectangle calls read it back and pass
 * it to the document with each item. Fonts and pictures are added to the document at first use and
 * keep the number they got there, which is why a change of document resets those numbers. Without
 * a document and a selected page the drawing calls do nothing.
 */
#include "documents/OutputAdapterForPdfUnit.h"

#include <sys/stat.h>

#include <cmath>

#include "base/UiHooks.h"

namespace {
constexpr double a4Width = 595, a4Height = 842;  // points
constexpr double pdfLineWidth = 0.25;

// Refuses an empty path and anything that is not a regular file, such as a directory.
bool isFile(const std::string &path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

void TExtPdfPage::setFont(int32_t font, double size) {
  // Both values must match: the same face at another size is a real change.
  if (font == lastFont && size == lastFontSize) return;
  lastFont = font;
  lastFontSize = size;
  ++fontChanges;
}

void TExtPdfPage::setFillColor(uint32_t rgb) {
  // Compared as 64-bit values, so the -1 for no colour equals no 32-bit colour and a first black
  // (0) still counts as a change.
  if (lastFillColor == static_cast<int64_t>(rgb)) return;
  lastFillColor = rgb;
  ++colorChanges;
}

void TExtPdfPage::setStrokeColor(uint32_t rgb) {
  if (lastStrokeColor == static_cast<int64_t>(rgb)) return;
  lastStrokeColor = rgb;
  ++colorChanges;
}

TPdfAdapter::TPdfAdapter() { dpi = 72; }

void TPdfAdapter::setDocument(TPdfDocument *newDocument) {
  if (newDocument == document) return;
  document = newDocument;
  page = nullptr;
  pages.clear();
  // The numbers were given out by the old document. If they stayed, setFont and drawImage would
  // take the fonts and pictures as already added to the new one.
  resetPdfNumbers(fontStore.get());
  images.resetPdfNumbers();
}

bool TPdfAdapter::addPage() {
  if (!document) return false;
  const double w = landscape ? a4Height : a4Width;
  const double h = landscape ? a4Width : a4Height;
  auto extPage = std::make_unique<TExtPdfPage>();
  extPage->index = document->addPage(w, h);
  pages.push_back(std::move(extPage));
  return true;
}

bool TPdfAdapter::selectPage(int32_t index, bool create) {
  // Cleared first, so a failed selection leaves no page selected instead of the previous one.
  page = nullptr;
  if (index < 0 || !document) return false;
  // Fills the gap up to the index: index 2 with one page present adds two pages.
  while (index >= static_cast<int32_t>(pages.size())) {
    if (!create || !addPage()) return false;
  }
  page = pages[static_cast<size_t>(index)].get();
  // An upright A4 page is 595 pixels wide at 72 dpi; side margins of 57 each leave a contentWidth
  // of 481.
  pageWidth = static_cast<int32_t>(std::lround(document->pageWidth(page->index) * dpi / 72.0));
  contentWidth = pageWidth - marginLeft - marginRight;
  currentStyle.color = TCssColor();
  currentStyle.background = TCssColor();
  currentStyle.font = defaultFont(fontStore.get());
  return true;
}

void TPdfAdapter::setFont(TFontProps *font, bool apply) {
  if (!font) return;
  // Set even when nothing is applied to a page, because textWidth and its siblings measure with
  // this font.
  currentStyle.font = font;
  // The page itself skips a font it already writes with.
  if (!apply || !page || !document) return;
  if (font->pdfFontNumber < 0) {
    // One embedded font serves every size of a face.
    const int32_t number = document->addFont(trueTypeFileName(font, true));
    if (number < 0) return;  // the previous font stays in force
    font->pdfFontNumber = number;
  }
  page->setFont(font->pdfFontNumber, sizeOf(font));
}

void TPdfAdapter::setTextColor(const TCssColor &color) {
  // Text and rectangles share the page's fill colour, so whichever was set last colours both. A
  // colour of kind none leaves the earlier one in force, and the mask keeps the low 24 bits.
  if (page && color.colorKind != colorKindNone) page->setFillColor(static_cast<uint32_t>(color.rgb) & 0xFFFFFF);
}

void TPdfAdapter::setFillColor(const TCssColor &color) {
  if (page && color.colorKind != colorKindNone) page->setFillColor(static_cast<uint32_t>(color.rgb) & 0xFFFFFF);
}

void TPdfAdapter::setStrokeColor(const TCssColor &color) {
  if (page && color.colorKind != colorKindNone) page->setStrokeColor(static_cast<uint32_t>(color.rgb) & 0xFFFFFF);
}

void TPdfAdapter::writeText(TPixel x, TPixel y, const std::string &text) {
  if (!page || !document) return;
  // Each box is shown once per document: a missing font would otherwise ask
  // once for every word.
  if (document->fontCount() == 0 && !warnedNoFonts_) {
    warnedNoFonts_ = true;
    uiHooks().showMessage(TMsgKind::Error, "", "rPdfDoc.Fonts.Count=0");
  }
  // Happens when no setFont call with apply has succeeded on this page; the text is then dropped,
  // on later calls without a message.
  if (page->lastFont < 0) {
    if (!warnedNoPageFont_) {
      warnedNoPageFont_ = true;
      uiHooks().showMessage(TMsgKind::Error, "", "rPdfPage.LastFont=nil");
    }
    return;
  }
  // The layout's y is the top of the text; the page writes on the baseline.
  const TPixel ascent = textAscent(text);
  const bool underline = currentStyle.font && currentStyle.font->key.underline;
  // With no fill colour set yet, text is written in 0, black.
  const uint32_t color = page->lastFillColor < 0 ? 0 : static_cast<uint32_t>(page->lastFillColor);
  // A top of 100 with an ascent of 9 puts the baseline at 109; the -1 for a missing font adds
  // nothing.
  document->writeText(page->index, toPoints(x), toPoints(y + (ascent > 0 ? ascent : 0)), text, page->lastFont,
                      page->lastFontSize, color, underline);
}

void TPdfAdapter::drawImage(TImageFile *image, TPixel x, TPixel y, TPixel width, TPixel height) {
  if (!document || !page || !image) return;
  // The number stays with the picture, so one drawn on many pages is added once. After a failure
  // it stays negative and the next call tries again.
  if (image->pdfImageNumber < 0) {
    if (!isFile(image->fileName)) return;
    image->pdfImageNumber = document->addImage(image->fileName);
    if (image->pdfImageNumber < 0) return;
  }
  document->drawImage(page->index, image->pdfImageNumber, toPoints(x), toPoints(y), toPoints(width),
                      toPoints(height));
}

void TPdfAdapter::drawLine(TPixel x1, TPixel y1, TPixel x2, TPixel y2) {
  if (!document || !page) return;
  const uint32_t color = page->lastStrokeColor < 0 ? 0 : static_cast<uint32_t>(page->lastStrokeColor);
  document->drawLine(page->index, toPoints(x1), toPoints(y1), toPoints(x2), toPoints(y2), pdfLineWidth, color);
}

void TPdfAdapter::fillRect(TPixel x, TPixel y, TPixel width, TPixel height) {
  if (!document || !page) return;
  const uint32_t color = page->lastFillColor < 0 ? 0 : static_cast<uint32_t>(page->lastFillColor);
  document->fillRect(page->index, toPoints(x), toPoints(y), toPoints(width), toPoints(height), color);
}

void TPdfAdapter::paginate(TBlockElement *body) {
  // Creates the first page if needed, since its height stands for all pages of the pagination.
  // Selecting it also resets the current font and colours.
  if (!selectPage(0, true)) return;
  const TPixel pageHeight = static_cast<TPixel>(document->pageHeight(page->index) * dpi / 72.0);
  paginatePages(body, pageHeight);
}

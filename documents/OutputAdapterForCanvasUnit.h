#pragma once
// The output device of the layout engine.
//
// The engine includes no graphics header: it measures and draws only through
// a TOutputAdapter. Every width the layout uses comes from textWidth and
// textHeight of the adapter, which measure with the same font faces the PDF
// is drawn with, so what is measured is what gets drawn.
//
// Units: lengths inside the engine are device pixels of the adapter (TPixel);
// the PDF adapter works at 72 per inch, so one pixel is one PDF point.
// Margins arrive in whole millimetres (TMillimetres) and are turned into
// pixels once, by setMargins.
//
// The adapter also cuts the continuous layout into pages (paginate): the
// pages are only counted there; they are created when they are drawn.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/CssTypesUnit.h"
#include "documents/DomStyleApply.h"
#include "documents/FontStoreUnit.h"

// A length in device pixels of the adapter.
using TPixel = float;

// A length in whole millimetres, as print margins are given.
struct TMillimetres {
  int32_t value = 0;
  explicit constexpr TMillimetres(int32_t v = 0) : value(v) {}
};

class TBlockElement;

class TOutputAdapter {
 public:
  TOutputAdapter();
  virtual ~TOutputAdapter();
  TOutputAdapter(const TOutputAdapter &) = delete;
  TOutputAdapter &operator=(const TOutputAdapter &) = delete;

  uint16_t dpi = 72;
  int32_t pageWidth = 0;      // width of the selected page in pixels
  int32_t contentWidth = 0;   // pageWidth - marginLeft - marginRight
  int32_t marginTop = 0, marginRight = 0, marginBottom = 0, marginLeft = 0;  // pixels
  int32_t pageCount = 0;      // pages found by the pagination
  TSpanStyle currentStyle;    // its font is the one text is measured and written with
  std::unique_ptr<TFontStore> fontStore;
  TImageFiles images;         // the pictures of this rendering, one per file
  // What each page shows of the continuous layout, from the last
  // pagination: entry i is page i + 1's window, top included, bottom
  // excluded; a page's printable area starts at marginTop.
  struct TPageWindow {
    float top = 0, bottom = 0;
  };
  std::vector<TPageWindow> pageWindows;

  // Selects the page with that index (0-based); with create, missing pages
  // are added. The selected page's width sets pageWidth and contentWidth; the
  // current style's colours are cleared and its font becomes a new default
  // font of the store.
  virtual bool selectPage(int32_t index, bool create);
  // Makes the font current (nothing for none or the current one); with apply
  // and a page selected, the page writes with it from now on.
  virtual void setFont(TFontProps *font, bool apply);
  virtual void setTextColor(const TCssColor &color);
  virtual void setFillColor(const TCssColor &color);
  virtual void setStrokeColor(const TCssColor &color);
  // Text with its top-left corner at (x, y).
  virtual void writeText(TPixel x, TPixel y, const std::string &text);
  virtual void drawImage(TImageFile *image, TPixel x, TPixel y, TPixel width, TPixel height);
  virtual void drawLine(TPixel x1, TPixel y1, TPixel x2, TPixel y2);
  virtual void fillRect(TPixel x, TPixel y, TPixel width, TPixel height);
  // Counts the pages of the laid-out body block (pageCount).
  virtual void paginate(TBlockElement *body);

  // Margins in millimetres, each rounded to pixels; contentWidth follows.
  void setMargins(TMillimetres top, TMillimetres right, TMillimetres bottom, TMillimetres left);
  int32_t mmToPixels(TMillimetres mm) const;
  // Width of the text in the current font; -1 without font.
  TPixel textWidth(const std::string &text) const;
  // Height of the text in the current font, descender included; -1 without font.
  TPixel textHeight(const std::string &text) const;
  // Height above the baseline only; -1 without font.
  TPixel textAscent(const std::string &text) const;

 protected:
  // The pagination of a page of this height: windows of the printable height
  // are handed down the body block until no element lies below the last.
  void paginatePages(TBlockElement *body, TPixel pageHeight);
};

#pragma once
// The PDF output adapter: draws the laid-out pages onto a TPdfDocument
// (platform/Pdf) at 72 pixels per inch, so one pixel is one PDF point.
//
// Order of use: create, set landscape, setDocument, addPage, selectPage(0,
// true), setMargins; then the renderer measures, paginates and draws through
// it. The document is not owned: the caller saves and frees it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/OutputAdapterForCanvasUnit.h"
#include "platform/Pdf.h"

// A page of the document with the state last set on it; setting the value
// already set does nothing.
class TExtPdfPage {
 public:
  int32_t index = 0;                 // page index in the document
  int64_t lastStrokeColor = -1;      // -1: none
  int64_t lastFillColor = -1;
  int32_t lastFont = -1;
  double lastFontSize = -1;
  int32_t fontChanges = 0;           // how often the font was really changed
  int32_t colorChanges = 0;          // how often a colour was really changed

  void setFont(int32_t font, double size);
  void setFillColor(uint32_t rgb);
  void setStrokeColor(uint32_t rgb);
};

class TPdfAdapter : public TOutputAdapter {
 public:
  TPdfAdapter();

  TPdfDocument *document = nullptr;  // not owned
  TExtPdfPage *page = nullptr;       // the selected page
  bool landscape = false;
  std::vector<std::unique_ptr<TExtPdfPage>> pages;

  // Takes another document: the selected page is forgotten and every font's
  // PDF number is reset.
  void setDocument(TPdfDocument *newDocument);
  // Appends an A4 page (turned for landscape).
  bool addPage();

  bool selectPage(int32_t index, bool create) override;
  void setFont(TFontProps *font, bool apply) override;
  void setTextColor(const TCssColor &color) override;
  void setFillColor(const TCssColor &color) override;
  void setStrokeColor(const TCssColor &color) override;
  void writeText(TPixel x, TPixel y, const std::string &text) override;
  void drawImage(TImageFile *image, TPixel x, TPixel y, TPixel width, TPixel height) override;
  void drawLine(TPixel x1, TPixel y1, TPixel x2, TPixel y2) override;
  void fillRect(TPixel x, TPixel y, TPixel width, TPixel height) override;
  void paginate(TBlockElement *body) override;

 private:
  double toPoints(TPixel pixels) const { return static_cast<double>(pixels) * 72.0 / dpi; }
  bool warnedNoFonts_ = false;
  bool warnedNoPageFont_ = false;
};

/*
 * Runs HTML text through the real parser, styles and layout passes while the fonts and the drawing
 * target are replaced, so that a test can compare positions as plain text. renderRecorded parses
 * the text, prepares the adapter's first page, hands adapter and document to a renderer and runs
 * its passes in order; each drawing call then lands on the page selected at that moment. Tests
 * read the result through the adapter's pages or through dumpWordBoxes. The font source is
 * process-wide state, so EngineTest puts it in place before a test body and gives the previous one
 * back afterwards.
 */
#pragma once
// Deterministic back-end for layout tests: a font source with fixed metrics
// and an output adapter that records every drawing call as a line of text.
//
// Fixed metrics: every character of "Arial" (all cuts) is half an em wide,
// every character of "Courier" (regular only) 0.6 em; the ascender is 0.8 em
// and the descender 0.2 em, so a 12-point line of text is 12 pixels high and
// each character 6 pixels wide at 72 dpi.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "documents/DOMUnit.h"
#include "documents/HtmlRenderingUnit.h"
#include "documents/HtmlUnit.h"
#include "documents/OutputAdapterForCanvasUnit.h"
#include "platform/Pdf.h"
#include "tests/support/TestSupport.h"

class TFixedFace : public TTrueTypeFace {
 public:
  TFixedFace(std::string family, bool bold, bool italic, double advanceEm)
      : family_(std::move(family)), bold_(bold), italic_(italic), advanceEm_(advanceEm) {}
  const std::string &familyName() const override { return family_; }
  const std::string &fileName() const override { return file_; }
  bool isBold() const override { return bold_; }
  bool isItalic() const override { return italic_; }
  // Counts characters rather than bytes by skipping UTF-8 continuation bytes, those of the form
  // 10xxxxxx. "abc" in Arial at 12 points is 3 * 0.5 * 12 = 18, and a two-byte umlaut counts once.
  double textWidth(const std::string &utf8, double pointSize) const override {
    size_t chars = 0;
    for (unsigned char c : utf8)
      if ((c & 0xC0) != 0x80) ++chars;
    return static_cast<double>(chars) * advanceEm_ * pointSize;
  }
  // Returns the ascender and hands the descender back through the reference; at 12 points that is
  // 9.6 and 2.4. The text is ignored, so an empty string is as high as a full line.
  double textHeight(const std::string &, double pointSize, double &descender) const override {
    descender = 0.2 * pointSize;
    return 0.8 * pointSize;
  }

 private:
  std::string family_, file_;
  bool bold_, italic_;
  double advanceEm_;
};

class TFixedFontSource : public TTrueTypeFontSource {
 public:
  TFixedFontSource() {
    // Bit 0 of the index is bold and bit 1 is italic, so entry 3 is the bold italic cut. findFont
    // builds its index the same way, and the two must stay in step.
    for (int cut = 0; cut < 4; ++cut) arial_.push_back(std::make_unique<TFixedFace>("Arial", cut & 1, cut & 2, 0.5));
    courier_ = std::make_unique<TFixedFace>("Courier", false, false, 0.6);
  }
  // Compares the family in lower case and returns null for an unknown family or a Courier cut
  // other than the regular one, which lets tests reach the fallback paths. The source keeps
  // ownership of the faces.
  const TTrueTypeFace *findFont(const std::string &family, bool bold, bool italic) override {
    std::string lower;
    for (char c : family) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "arial") return arial_[(bold ? 1 : 0) | (italic ? 2 : 0)].get();
    if (lower == "courier" && !bold && !italic) return courier_.get();
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<TFixedFace>> arial_;
  std::unique_ptr<TFixedFace> courier_;
};

// Shortens a number so that expected lines stay readable: 14.40 becomes "14.4" and 12.00 becomes
// "12". Values that would round to zero are set to 0.0 first, since a tiny negative one would
// otherwise print as "-0".
inline std::string fmtPx(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Records pages and drawing calls; page size in pixels (default A4 at 72 dpi).
class TRecordingAdapter : public TOutputAdapter {
 public:
  explicit TRecordingAdapter(int32_t width = 595, int32_t height = 842) : width_(width), height_(height) {}

  struct Page {
    std::vector<std::string> ops;
    // Counts how often an applied font differs from the one the page was writing with, so a test
    // can see whether repeated settings were skipped.
    int32_t fontChanges = 0;
  };
  std::vector<Page> pages;
  int32_t selected = -1;
  TFontProps *pageFont = nullptr;  // the font the selected page writes with

  // Creates missing pages up to the index when asked to: index 2 on an empty adapter makes three
  // pages. A failed call leaves no page selected, and drawing calls are then dropped.
  bool selectPage(int32_t index, bool create) override {
    selected = -1;
    if (index < 0) return false;
    while (index >= static_cast<int32_t>(pages.size())) {
      if (!create) return false;
      pages.emplace_back();
    }
    selected = index;
    // Forgetting the font makes each selected page start without one, so the first font applied
    // counts as a change even if the page before used the same.
    pageFont = nullptr;
    pageWidth = width_;
    // Uses the margins in force at the moment of selection, so the width depends on whether the
    // margins were set before or after this call.
    contentWidth = pageWidth - marginLeft - marginRight;
    currentStyle.color = TCssColor();
    currentStyle.background = TCssColor();
    currentStyle.font = defaultFont(fontStore.get());
    return true;
  }
  // The current style takes the font in either case, but the page changes its font only with apply
  // and a selected page. Measuring can thus switch fonts without counting as drawing.
  void setFont(TFontProps *font, bool apply) override {
    if (!font) return;
    currentStyle.font = font;
    if (apply && selected >= 0 && pageFont != font) {
      pageFont = font;
      ++pages[static_cast<size_t>(selected)].fontChanges;
    }
  }
  void setTextColor(const TCssColor &c) override { textColor_ = c.rgb; }
  void setFillColor(const TCssColor &c) override { fillColor_ = c.rgb; }
  void setStrokeColor(const TCssColor &c) override { strokeColor_ = c.rgb; }
  void writeText(TPixel x, TPixel y, const std::string &text) override {
    // The name tells two states apart: "none" means that no font was applied on this page yet,
    // "default" that the applied font has an empty face.
    std::string font = pageFont ? (pageFont->key.face.empty() ? "default" : pageFont->key.face) : "none";
    if (pageFont && pageFont->key.bold) font += "-bold";
    record("text " + fmtPx(x) + " " + fmtPx(y) + " '" + text + "' " + font + " " +
           std::to_string(sizeOf(pageFont)) + " #" + hex(textColor_));
  }
  void drawImage(TImageFile *image, TPixel x, TPixel y, TPixel w, TPixel h) override {
    record("image " + fmtPx(x) + " " + fmtPx(y) + " " + fmtPx(w) + " " + fmtPx(h) + " " +
           (image ? std::filesystem::path(image->fileName).filename().string() : std::string()));
  }
  void drawLine(TPixel x1, TPixel y1, TPixel x2, TPixel y2) override {
    record("line " + fmtPx(x1) + " " + fmtPx(y1) + " " + fmtPx(x2) + " " + fmtPx(y2) + " #" + hex(strokeColor_));
  }
  void fillRect(TPixel x, TPixel y, TPixel w, TPixel h) override {
    record("rect " + fmtPx(x) + " " + fmtPx(y) + " " + fmtPx(w) + " " + fmtPx(h) + " #" + hex(fillColor_));
  }
  // Starts from page 0, creating it if needed, and passes the full page height on to the shared
  // pagination.
  void paginate(TBlockElement *body) override {
    if (!selectPage(0, true)) return;
    paginatePages(body, static_cast<TPixel>(height_));
  }

  // Every recorded call of one page that starts with the prefix.
  std::vector<std::string> ops(size_t page, const std::string &prefix = "") const {
    std::vector<std::string> out;
    // A page that does not exist gives an empty list instead of an error, so a test should check
    // the page count if that difference matters.
    if (page >= pages.size()) return out;
    for (const std::string &op : pages[page].ops)
      if (op.compare(0, prefix.size(), prefix) == 0) out.push_back(op);
    return out;
  }

 private:
  static std::string hex(int32_t rgb) {
    char text[16];
    // The mask keeps the low 24 bits, so a negative value still prints as six digits: -1 becomes
    // FFFFFF.
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb) & 0xFFFFFF);
    return text;
  }
  void record(const std::string &op) {
    if (selected >= 0) pages[static_cast<size_t>(selected)].ops.push_back(op);
  }
  int32_t width_, height_;
  int32_t textColor_ = 0, fillColor_ = 0, strokeColor_ = 0;
};

// One rendering on the recording adapter.
struct TRecordedRendering {
  std::unique_ptr<THtmlRenderer> renderer;
  TRecordingAdapter *adapter = nullptr;  // owned by the renderer
  // Starts as an error, so a rendering that stops at the parser does not pass for a success. The
  // renderer and adapter are then null, which errors() and body() allow for but direct access does
  // not.
  TStandardResult result = rErr;
  bool parsed = false;

  std::string errors() const {
    return renderer && renderer->errors ? renderer->errors->text() : std::string();
  }
  TBlockElement *body() const { return renderer ? renderer->bodyBlock : nullptr; }
};

// Margins in millimetres: top, right, bottom, left.
struct TMarginsMm {
  int32_t top = 0, right = 0, bottom = 0, left = 0;
};

inline TRecordedRendering renderRecorded(const std::string &htmlText, TMarginsMm margins, int32_t width = 595,
                                         int32_t height = 842) {
  TRecordedRendering r;
  auto html = std::make_unique<THtml>();
  r.parsed = html->parseHtml(htmlText);
  if (!r.parsed) return r;
  html->LoadDocumentStyles();
  auto adapter = std::make_unique<TRecordingAdapter>(width, height);
  adapter->selectPage(0, true);
  adapter->setMargins(TMillimetres(margins.top), TMillimetres(margins.right), TMillimetres(margins.bottom),
                      TMillimetres(margins.left));
  // The plain pointer is taken before release() hands the adapter to the renderer. It stays valid
  // as long as the returned struct keeps that renderer.
  r.adapter = adapter.get();
  r.renderer = std::make_unique<THtmlRenderer>();
  r.renderer->setAdapter(adapter.release(), true);
  r.renderer->setHtml(html.release(), true);
  r.result = r.renderer->transferHtmlToDOM();
  // Codes below rErr still go through layout and drawing. The passes build on each other: sizes
  // first, then positions, then pages, then the drawing itself.
  if (r.result < rErr) {
    r.renderer->computeLayout();
    r.renderer->placeElements();
    r.renderer->paginate();
    r.renderer->drawPages();
  }
  return r;
}

inline TRecordedRendering renderRecorded(const std::string &htmlText, int32_t marginMm = 0, int32_t width = 595,
                                         int32_t height = 842) {
  return renderRecorded(htmlText, TMarginsMm{marginMm, marginMm, marginMm, marginMm}, width, height);
}

// Word boxes of a laid-out tree, one line each: "page x y width height text".
inline void dumpWordBoxes(const TBlockElement *block, std::string &out) {
  // Walks the tree depth first and writes a block's line before those of its children. Children
  // that are neither blocks nor words leave no line.
  if (!block || !block->children) return;
  for (const auto &child : block->children->items) {
    if (auto *b = dynamic_cast<const TBlockElement *>(child.get())) {
      out += "block " + std::string(b->element ? b->element->lowerName() : "") + " " + std::to_string(b->page) + " " +
             fmtPx(b->absX) + " " + fmtPx(b->absY) + " " + fmtPx(b->outerWidth) + " " + fmtPx(b->outerHeight) + "\n";
      dumpWordBoxes(b, out);
    } else if (auto *w = dynamic_cast<const TWort *>(child.get())) {
      out += "word " + std::to_string(w->page) + " " + fmtPx(w->absX) + " " + fmtPx(w->absY) + " " +
             fmtPx(w->width) + " " + fmtPx(w->height) + " " + w->text + "\n";
    }
  }
}

// Installs the fixed-metric font source for the test's lifetime.
class EngineTest : public VaultraTest {
 protected:
  void SetUp() override {
    VaultraTest::SetUp();
    // The base fixture is set up first and torn down last, so the font source is exchanged only
    // while the base environment stands. fonts_ is a member and outlives the pointer handed out
    // here.
    previous_ = setTrueTypeFontSource(&fonts_);
  }
  void TearDown() override {
    setTrueTypeFontSource(previous_);
    VaultraTest::TearDown();
  }
  TFixedFontSource fonts_;

 private:
  TTrueTypeFontSource *previous_ = nullptr;
};

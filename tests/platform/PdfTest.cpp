#include "platform/Pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/CommandOutput.h"
#include "tests/support/TestSupport.h"

namespace {

// One drawing call, given to the document and to the plain cairo calls it
// stands for.
struct TDraw {
  enum Kind { Text, Line, Rect } kind;
  double x1, y1, x2, y2;  // text: x1, y1 baseline start; rect: x, y, width, height
  double width;           // line width; text: size
  TPdfRgb color;
  const char *text;
};

std::vector<TDraw> drawings() {
  std::vector<TDraw> d;
  const TPdfRgb grey = 0x808080, black = 0, red = 0xCC0000, blue = 0x0000FF;
  // A table drawn as the engine draws it: each cell its text, then its four
  // borders, so inner edges are drawn twice.
  const double xs[] = {40, 140, 260, 330}, ys[] = {40, 60, 80, 100, 120};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) {
      const double x0 = xs[col], x1 = xs[col + 1], y0 = ys[row], y1 = ys[row + 1];
      if (col == 0) d.push_back({TDraw::Text, x0 + 4, y1 - 6, 0, 0, 11, black, "Zeile"});
      // Runs over the border pending on its left: it lies on top of that
      // border and under its own cell's left border, drawn after it.
      if (row == 2 && col == 1) d.push_back({TDraw::Text, x0 - 20, y1 - 6, 0, 0, 11, red, "\xC3\x9C" "berlang"});
      d.push_back({TDraw::Line, x0, y0, x1, y0, 0.25, grey, nullptr});
      d.push_back({TDraw::Line, x1, y0, x1, y1, 0.25, grey, nullptr});
      d.push_back({TDraw::Line, x0, y1, x1, y1, 0.25, grey, nullptr});
      d.push_back({TDraw::Line, x0, y0, x0, y1, 0.25, grey, nullptr});
    }
  // A rectangle covering part of the table after it.
  d.push_back({TDraw::Rect, 250, 50, 50, 40, 0, 0xFFFFFF, nullptr});
  // A thick line of another colour across the table, over its borders.
  d.push_back({TDraw::Line, 30, 70, 340, 70, 2, blue, nullptr});
  // A slanted line, a line drawn three times, pieces of one line that
  // overlap, pieces that meet end to end, the same line in another colour.
  d.push_back({TDraw::Line, 40, 140, 200, 190, 0.25, black, nullptr});
  for (int i = 0; i < 3; ++i) d.push_back({TDraw::Line, 40, 200, 300, 200, 0.25, grey, nullptr});
  d.push_back({TDraw::Line, 40, 210, 200, 210, 0.25, grey, nullptr});
  d.push_back({TDraw::Line, 120, 210, 300, 210, 0.25, grey, nullptr});
  d.push_back({TDraw::Line, 40, 220, 120, 220, 0.25, grey, nullptr});
  d.push_back({TDraw::Line, 200, 220, 300, 220, 0.25, grey, nullptr});
  d.push_back({TDraw::Line, 120, 220, 200, 220, 0.25, grey, nullptr});
  d.push_back({TDraw::Line, 320, 200, 320, 240, 0.25, grey, nullptr});
  d.push_back({TDraw::Line, 320, 240, 320, 260, 0.25, red, nullptr});
  d.push_back({TDraw::Text, 300, 256, 0, 0, 11, black, "Ende"});
  d.push_back({TDraw::Line, 290, 250, 350, 250, 0.25, grey, nullptr});
  return d;
}

void setColor(cairo_t *cr, TPdfRgb c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The drawings as plain cairo calls, one call each, in their order.
std::string plainPdf(const std::vector<TDraw> &draws, const std::string &fontFile) {
  std::string bytes;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile.c_str(), 0, &face) != 0) return bytes;
  cairo_font_face_t *fontFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, 595, 842);
  cairo_t *cr = cairo_create(surface);
  cairo_font_options_t *options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  for (const TDraw &d : draws) {
    setColor(cr, d.color);
    switch (d.kind) {
      case TDraw::Text:
        cairo_set_font_face(cr, fontFace);
        cairo_set_font_size(cr, d.width);
        cairo_move_to(cr, d.x1, d.y1);
        cairo_show_text(cr, d.text);
        break;
      case TDraw::Line:
        cairo_set_line_width(cr, d.width);
        cairo_move_to(cr, d.x1, d.y1);
        cairo_line_to(cr, d.x2, d.y2);
        cairo_stroke(cr);
        break;
      case TDraw::Rect:
        cairo_rectangle(cr, d.x1, d.y1, d.x2, d.y2);
        cairo_fill(cr);
        break;
    }
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  cairo_font_options_destroy(options);
  cairo_font_face_destroy(fontFace);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return bytes;
}

// The first page rendered by poppler as RGB bytes (empty when it cannot be).
std::string pixelsOf(const std::string &pdf, int &width, int &height) {
  const std::string ppm = pdf + ".ppm";
  runCommandText("pdftoppm -r 144 -singlefile '" + pdf + "' '" + pdf + "'");
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(in >> magic >> width >> height >> maxValue) || magic != "P6") return {};
  in.get();
  std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, '\0');
  in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return in ? pixels : std::string();
}

class PdfTest : public VaultraTest {};

// The document draws a page with far fewer calls than it was given (lines
// of a colour stroked together, texts shown together); the page looks as
// the same calls made one by one: the same pixels, up to the anti-aliased
// edge where two lines meet, and what lay on top stays on top.
TEST_F(PdfTest, APageLooksAsItsDrawingsMadeOneByOne) {
  const TTrueTypeFace *face = systemTrueTypeFonts().findFont("Arial", false, false);
  ASSERT_NE(face, nullptr);
  const std::vector<TDraw> draws = drawings();
  TPdfDocument document;
  const int32_t page = document.addPage(595, 842);
  const int32_t font = document.addFont(face->fileName());
  ASSERT_GE(font, 0);
  for (const TDraw &d : draws) {
    switch (d.kind) {
      case TDraw::Text:
        document.writeText(page, d.x1, d.y1, d.text, font, d.width, d.color, false);
        break;
      case TDraw::Line:
        document.drawLine(page, d.x1, d.y1, d.x2, d.y2, d.width, d.color);
        break;
      case TDraw::Rect:
        document.fillRect(page, d.x1, d.y1, d.x2, d.y2, d.color);
        break;
    }
  }
  std::string bytes;
  ASSERT_TRUE(document.saveToString(bytes));
  const std::string own = tempPath("own.pdf").string(), plain = tempPath("plain.pdf").string();
  writeFileBytes(own, bytes);
  writeFileBytes(plain, plainPdf(draws, face->fileName()));
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  const std::string a = pixelsOf(own, w1, h1), b = pixelsOf(plain, w2, h2);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  int worst = 0;
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int diff = std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
    worst = std::max(worst, diff);
    differing += diff != 0;
  }
  EXPECT_LE(worst, 24);
  EXPECT_LE(differing, 100u);
  EXPECT_NE(runCommandText("pdftotext '" + own + "' -").find("\xC3\x9C" "berlang"), std::string::npos);
}

}  // namespace

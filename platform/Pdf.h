#pragma once
// TrueType fonts and PDF documents for the document engine.
//
// Only this unit (and the engine's PDF adapter) touches cairo, FreeType and
// fontconfig. Everything the engine measures goes through a TTrueTypeFace, and
// the PDF writer draws the glyphs of that very face with the advances the
// face reports, so what was measured is what is drawn.
//
// Fonts: the process has one font source (by default the fontconfig fonts of
// the system). A face is looked up by family name (case-insensitive) and its
// exact cut: bold and italic must match, so a family is found only in the
// cuts that are installed. The common Windows families are answered by their
// metric-compatible Liberation fonts (Arial and Helvetica: Liberation Sans,
// Times and Times New Roman: Liberation Serif, Courier and Courier New:
// Liberation Mono) when they are not installed themselves. Tests install a
// font source of their own (setTrueTypeFontSource), such as one with fixed
// metrics.
//
// Documents: TPdfDocument records its pages (text, lines, rectangles,
// pictures) and writes the whole PDF at save time, so pages can be selected
// and drawn in any order; pages that are finished can be written ahead. Fonts are embedded as subsets; the text stays
// extractable. With the same content and the same creation date the bytes
// written are the same.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Picture.h"

// One installed cut of a font family.
class TTrueTypeFace {
 public:
  virtual ~TTrueTypeFace() = default;
  virtual const std::string &familyName() const = 0;
  // The font file ("" for faces that have none, such as test fonts).
  virtual const std::string &fileName() const = 0;
  virtual bool isBold() const = 0;
  virtual bool isItalic() const = 0;
  // Advance width of the UTF-8 text at pointSize, in dots of the source's
  // resolution (TTrueTypeFontSource::dpi). Invalid UTF-8 bytes count as U+FFFD.
  virtual double textWidth(const std::string &utf8, double pointSize) const = 0;
  // Height above the baseline (the font's ascender) at pointSize, in points;
  // descender receives the depth below the baseline, positive. The text is
  // not looked at: every text of a face has the same height.
  virtual double textHeight(const std::string &utf8, double pointSize, double &descender) const = 0;
};

// Where faces come from.
class TTrueTypeFontSource {
 public:
  virtual ~TTrueTypeFontSource() = default;
  // Resolution of the widths that faces report.
  virtual int dpi() const { return 72; }
  // The face of the family in exactly this cut; nullptr when not installed.
  // The face lives as long as the source.
  virtual const TTrueTypeFace *findFont(const std::string &family, bool bold, bool italic) = 0;
};

// The system's fonts through fontconfig; built on first use, kept for the
// process.
TTrueTypeFontSource &systemTrueTypeFonts();
// The source in force (the system fonts unless a test installed another).
TTrueTypeFontSource &trueTypeFontSource();
// Installs a source (not owned); nullptr restores the system fonts. Returns
// the source installed before (nullptr for the system fonts).
TTrueTypeFontSource *setTrueTypeFontSource(TTrueTypeFontSource *source);

// A 24-bit colour, red in the highest byte.
using TPdfRgb = uint32_t;

// A PDF document of A4 pages measured in points, origin at the top left.
class TPdfDocument {
 public:
  TPdfDocument();
  ~TPdfDocument();
  TPdfDocument(const TPdfDocument &) = delete;
  TPdfDocument &operator=(const TPdfDocument &) = delete;

  // Appends a page of width x height points; its index.
  int32_t addPage(double width, double height);
  int32_t pageCount() const;
  double pageWidth(int32_t index) const;
  double pageHeight(int32_t index) const;

  // Embeds the font file (once per path); its font number, -1 when the file
  // cannot be read as a font.
  int32_t addFont(const std::string &fileName);
  int32_t fontCount() const;
  // Adds a picture file (PNG or JPEG, once per path); its number, -1 when it
  // cannot be loaded. JPEG files are embedded as they are.
  int32_t addImage(const std::string &fileName);

  // Drawing on a page (ignored for an invalid page, font or image). Text is
  // written with its baseline at y; underline draws a line under it.
  void writeText(int32_t page, double x, double y, const std::string &utf8, int32_t font, double size,
                 TPdfRgb color, bool underline);
  void drawLine(int32_t page, double x1, double y1, double x2, double y2, double lineWidth, TPdfRgb color);
  void fillRect(int32_t page, double x, double y, double width, double height, TPdfRgb color);
  // The picture with its top-left corner at (x, y), scaled to width x height.
  void drawImage(int32_t page, int32_t image, double x, double y, double width, double height);

  // Creation date written as the PDF's creation date ("YYYY-MM-DDThh:mm:ss",
  // optionally with "Z" or an offset). Empty: the current time.
  void setCreationDate(const std::string &isoDate);
  void setTitle(const std::string &title);

  // Writes the pages before index into the PDF now, in order, and lets go
  // of what they hold: a long document then never holds all its pages'
  // drawings at once. Those pages can no longer be drawn on (drawing there is
  // ignored), and the document can be saved only once.
  void writePagesBefore(int32_t index);
  // Writes the whole PDF (the pages not written yet, then the end); false
  // when cairo reported an error. The bytes are the same whether or not
  // pages were written ahead.
  bool saveToString(std::string &bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

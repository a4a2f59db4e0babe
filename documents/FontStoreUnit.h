#pragma once
// Fonts of the document engine and the picture of an img element.
//
// A font (TFontProps) is a family name with bold, italic and underline flags
// and a size in points. Fonts never change after creation: every style change
// finds or makes another font in the store, so fonts are shared by any number
// of draw elements and compared by identity. The store lives as long as its
// output adapter (one rendering) and removes nothing before it is freed.
//
// The font files come from the process-wide TrueType font source
// (platform/Pdf.h). A family that is not installed measures and draws with
// Arial of the same cut; without that, widths and heights are -1.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Pdf.h"
#include "platform/Picture.h"

// The key of a font. size 0 counts as 12.
struct TFontPropsRec {
  std::string face;  // family name; empty for the default font
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;  // never set by the engine
  int32_t size = 0;

  bool operator==(const TFontPropsRec &other) const = default;
};

class TFontStore;

class TFontProps {
 public:
  TFontStore *store = nullptr;
  TFontPropsRec key;
  // The face of key.face in the key's cut, or the fallback face once a
  // lookup with fallback has found one; nullptr while none is known.
  const TTrueTypeFace *trueType = nullptr;
  int32_t pdfFontNumber = -1;  // -1 while not embedded in the current document
};

// Block styles already worked out with a store's fonts (DomStyleApply).
struct TBlockStyleMemo;

// Owner list of every font made during one rendering.
class TFontStore {
 public:
  TFontStore() = default;
  TFontStore(const TFontStore &) = delete;
  TFontStore &operator=(const TFontStore &) = delete;

  int32_t count() const { return static_cast<int32_t>(fonts_.size()); }
  TFontProps *items(int32_t index) const { return fonts_.at(static_cast<size_t>(index)).get(); }
  // Appends a font (owned) and indexes its key.
  TFontProps *add(std::unique_ptr<TFontProps> font);
  // The first stored font with exactly this key; nullptr when none.
  TFontProps *findKey(const TFontPropsRec &key) const;
  // The first stored font whose key differs from this one at most in size.
  TFontProps *findSizeSibling(const TFontPropsRec &key) const;

  // The styles refer to this store's fonts, so they live as long as it.
  std::shared_ptr<TBlockStyleMemo> blockStyleMemo;

 private:
  std::vector<std::unique_ptr<TFontProps>> fonts_;
  std::unordered_multimap<std::string, TFontProps *> byKey_;    // key without size
};

// The stored font with an equal key (face compared exactly), else a new one.
// No store: a message through the hooks and nullptr.
TFontProps *findOrCreateCachedFont(TFontStore *store, const TFontPropsRec &key);
// Always a new font. It shares face and PDF font number with a stored font
// that differs only in size (one embedded font serves all sizes of a face).
TFontProps *forceNewCachedFont(TFontStore *store, const TFontPropsRec &key);
// A new font with an empty face, no flags and size 12.
TFontProps *defaultFont(TFontStore *store);

// Derived fonts; each gives the base font when nothing changes (or no store).
TFontProps *fontWithFamily(TFontStore *store, const std::string &face, TFontProps *base);
TFontProps *fontWithSize(TFontStore *store, int32_t size, TFontProps *base);
TFontProps *fontWithBold(TFontStore *store, bool bold, TFontProps *base);
TFontProps *fontWithItalic(TFontStore *store, bool italic, TFontProps *base);
TFontProps *fontWithUnderline(TFontStore *store, bool underline, TFontProps *base);

// The size in points, 12 when not above 0 (or no font).
int32_t sizeOf(const TFontProps *font);
// Every font's pdfFontNumber = -1 (a new PDF document).
void resetPdfNumbers(TFontStore *store);

// The face of the font's family and cut; with fallback, Arial of the same cut
// when the family is not installed.
const TTrueTypeFace *findTrueType(TFontProps *font, bool fallback);
// The file of findTrueType (kept in the font as its trueType); "" when none.
std::string trueTypeFileName(TFontProps *font, bool fallback);

// Width of the text at dpi, -1 without a face (Arial fallback included).
double measureTextWidth(TFontProps *font, const std::string &text, int32_t dpi);
// Height of the text at dpi (ascender, plus the descender when asked), -1
// without a face.
double measureTextHeight(TFontProps *font, const std::string &text, int32_t dpi, bool withDescender);

// The face of the first family of a CSS family list that is installed (in the
// regular cut): the list is cut at ",", each piece trimmed and stripped of a
// leading quote (and a matching trailing one); empty pieces are skipped.
// foundFamily receives the piece that was found. nullptr when none.
const TTrueTypeFace *findFontFamily(const std::string &familyList, std::string *foundFamily = nullptr);

// The face of the family in exactly this cut from the font source.
const TTrueTypeFace *FindTrueTypeFont(const std::string &face, bool bold, bool italic);

// The picture of an img element: its file and pixel size only. The picture
// is decoded once per file and rendering to learn its size and then dropped;
// the PDF writer reads the file itself when it embeds it. One TImageFile
// serves every img of the same file (TImageFiles), so a logo in 200 rows costs
// one decode, not 200 bitmaps held for the whole rendering.
class TImageFile {
 public:
  TImageFile() = default;
  TImageFile(const TImageFile &) = delete;
  TImageFile &operator=(const TImageFile &) = delete;

  std::string fileName;
  int32_t width = 0;   // pixels of the picture
  int32_t height = 0;
  int32_t pdfImageNumber = -1;  // -1 while not in the current document
};

// The pictures of one rendering by file name.
class TImageFiles {
 public:
  // The picture of the file, loaded on the first request; nullptr when the
  // file cannot be read as a picture (also remembered).
  TImageFile *find(const std::string &fileName);
  // Every picture's pdfImageNumber = -1 (a new PDF document).
  void resetPdfNumbers();
  int32_t count() const { return static_cast<int32_t>(files_.size()); }

 private:
  std::unordered_map<std::string, std::unique_ptr<TImageFile>> files_;
};

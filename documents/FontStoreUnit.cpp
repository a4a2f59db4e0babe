/*
 * Keeps one rendering's fonts and pictures and measures text with them. A style change copies the
 * key of a font, alters one field and asks the store. findKey returns an equal font if there is
 * one, otherwise forceNewCachedFont makes one and add indexes it. Measuring and PDF file lookups
 * store the face they find in the font, so a font's trueType can change while its key stays fixed.
 * Pictures are kept by file name, failed loads included.
 */
#include "documents/FontStoreUnit.h"

#include "base/BasicsUnit.h"
#include "base/UiHooks.h"

namespace {

// The index key: every field but the size.
std::string keyWithoutSize(const TFontPropsRec &key) {
  // Arial bold gives "Arial", the separator and "1000" at 10 and at 12 points alike, so all sizes
  // of one cut fall into one group of the index.
  std::string k = key.face;
  k += '\x01';
  k += key.bold ? '1' : '0';
  k += key.italic ? '1' : '0';
  k += key.underline ? '1' : '0';
  k += key.strikeOut ? '1' : '0';
  return k;
}

}  // namespace

TFontProps *TFontStore::add(std::unique_ptr<TFontProps> font) {
  // The index text is built once here from the key, so the key must be complete before the call
  // and must not change afterwards, or findKey would search the wrong group.
  TFontProps *raw = font.get();
  raw->store = this;
  fonts_.push_back(std::move(font));
  byKey_.emplace(keyWithoutSize(raw->key), raw);
  return raw;
}

// Equal keys of a multimap keep their insertion order, so the first match is
// the font made first.
TFontProps *TFontStore::findKey(const TFontPropsRec &key) const {
  auto range = byKey_.equal_range(keyWithoutSize(key));
  for (auto it = range.first; it != range.second; ++it)
    if (it->second->key.size == key.size) return it->second;
  return nullptr;
}

TFontProps *TFontStore::findSizeSibling(const TFontPropsRec &key) const {
  // find may stop at any member of the group and only tells whether there is one; the start of
  // equal_range is the oldest.
  auto it = byKey_.find(keyWithoutSize(key));
  if (it == byKey_.end()) return nullptr;
  return byKey_.equal_range(it->first).first->second;
}

TFontProps *findOrCreateCachedFont(TFontStore *store, const TFontPropsRec &key) {
  if (!store) {
    uiHooks().showMessage(TMsgKind::Error, "", "TFontStore.findOrCreateCachedFont()  TFontStore=NIL");
    return nullptr;
  }
  // The size is compared as written, so keys with size 0 and size 12 give two fonts, although
  // sizeOf reads both as 12.
  if (TFontProps *font = store->findKey(key)) return font;
  return forceNewCachedFont(store, key);
}

TFontProps *forceNewCachedFont(TFontStore *store, const TFontPropsRec &key) {
  if (!store) {
    uiHooks().showMessage(TMsgKind::Error, "", "TFontStore.forceNewCachedFont()  TFontStore=NIL");
    return nullptr;
  }
  auto font = std::make_unique<TFontProps>();
  font->key = key;
  // Both values are copied at this moment. The sibling's trueType may already be the Arial
  // fallback, or still nullptr, in which case measuring looks it up later.
  if (TFontProps *sibling = store->findSizeSibling(key)) {
    font->trueType = sibling->trueType;
    font->pdfFontNumber = sibling->pdfFontNumber;
  } else {
    font->trueType = FindTrueTypeFont(key.face, key.bold, key.italic);
  }
  return store->add(std::move(font));
}

TFontProps *defaultFont(TFontStore *store) {
  if (!store) return nullptr;
  TFontPropsRec key;
  key.size = 12;
  auto font = std::make_unique<TFontProps>();
  font->key = key;
  // The face is empty, so this gives nullptr; the first measurement then settles on the Arial
  // fallback.
  font->trueType = FindTrueTypeFont(key.face, false, false);
  return store->add(std::move(font));
}

TFontProps *fontWithFamily(TFontStore *store, const std::string &face, TFontProps *base) {
  if (!store || face.empty()) return base;
  // Without a base the key starts with size 0, which is made an explicit 12 below so that it
  // matches other 12 point fonts in the store.
  TFontPropsRec key = base ? base->key : TFontPropsRec();
  key.face = face;
  if (key.size == 0) key.size = 12;
  return findOrCreateCachedFont(store, key);
}

namespace {
// The cached font that differs from base (nullptr: the default font) in one
// property; base itself when it already has that value.
template <class T>
TFontProps *fontWithProperty(TFontStore *store, T TFontPropsRec::*property, T value, TFontProps *base) {
  // Only a base can end the call early. With nullptr the store is asked even for a value that
  // equals the default, such as bold false.
  if (!store || (base && base->key.*property == value)) return base;
  TFontPropsRec key = base ? base->key : TFontPropsRec();
  key.*property = value;
  return findOrCreateCachedFont(store, key);
}
}  // namespace

TFontProps *fontWithSize(TFontStore *store, int32_t size, TFontProps *base) {
  return size < 1 ? base : fontWithProperty(store, &TFontPropsRec::size, size, base);
}

TFontProps *fontWithBold(TFontStore *store, bool bold, TFontProps *base) {
  return fontWithProperty(store, &TFontPropsRec::bold, bold, base);
}

TFontProps *fontWithItalic(TFontStore *store, bool italic, TFontProps *base) {
  return fontWithProperty(store, &TFontPropsRec::italic, italic, base);
}

TFontProps *fontWithUnderline(TFontStore *store, bool underline, TFontProps *base) {
  return fontWithProperty(store, &TFontPropsRec::underline, underline, base);
}

int32_t sizeOf(const TFontProps *font) { return font && font->key.size > 0 ? font->key.size : 12; }

void resetPdfNumbers(TFontStore *store) {
  if (!store) return;
  for (int32_t i = 0; i < store->count(); ++i) store->items(i)->pdfFontNumber = -1;
}

const TTrueTypeFace *findTrueType(TFontProps *font, bool fallback) {
  if (!font) return nullptr;
  const TTrueTypeFace *face = FindTrueTypeFont(font->key.face, font->key.bold, font->key.italic);
  if (!face && fallback) face = FindTrueTypeFont("Arial", font->key.bold, font->key.italic);
  return face;
}

std::string trueTypeFileName(TFontProps *font, bool fallback) {
  const TTrueTypeFace *face = findTrueType(font, fallback);
  if (!face) return std::string();
  // Set only on success, so a failed lookup leaves an earlier face in place.
  font->trueType = face;
  return face->fileName();
}

namespace {
// The face a font measures with: its own, else the Arial fallback; kept in the
// font so that thousands of words do not repeat the lookup.
const TTrueTypeFace *measuringFace(TFontProps *font) {
  if (!font) return nullptr;
  // A failed lookup is not remembered: without the family and without Arial, each call searches
  // again and the measurement gives -1.
  if (!font->trueType) font->trueType = findTrueType(font, true);
  return font->trueType;
}
}  // namespace

double measureTextWidth(TFontProps *font, const std::string &text, int32_t dpi) {
  const TTrueTypeFace *face = measuringFace(font);
  if (!face) return -1;
  const int sourceDpi = trueTypeFontSource().dpi();
  // The face measures at the dpi of the font source, so the result is scaled: 30 units at 72 dpi
  // become 40 at 96 dpi. A source without a valid dpi counts as 72.
  return face->textWidth(text, sizeOf(font)) * dpi / (sourceDpi > 0 ? sourceDpi : 72);
}

double measureTextHeight(TFontProps *font, const std::string &text, int32_t dpi, bool withDescender) {
  const TTrueTypeFace *face = measuringFace(font);
  if (!face) return -1;
  double descender = 0;
  double height = face->textHeight(text, sizeOf(font), descender);
  if (withDescender) height += descender;
  return height * dpi / 72.0;
}

const TTrueTypeFace *findFontFamily(const std::string &familyList, std::string *foundFamily) {
  size_t start = 0;
  // start may equal the length, after a trailing comma or for an empty list; that yields an empty
  // piece, which is skipped. One step further would make substr throw.
  while (start <= familyList.size()) {
    size_t comma = familyList.find(',', start);
    if (comma == std::string::npos) comma = familyList.size();
    std::string piece = trimStr(familyList.substr(start, comma - start));
    if (!piece.empty() && (piece[0] == '"' || piece[0] == '\'')) {
      char quote = piece[0];
      piece.erase(0, 1);
      // A piece that was only a quote is empty by now, and back() needs at least one character.
      if (!piece.empty() && piece.back() == quote) piece.pop_back();
    }
    if (!piece.empty()) {
      if (const TTrueTypeFace *face = FindTrueTypeFont(piece, false, false)) {
        if (foundFamily) *foundFamily = piece;
        return face;
      }
    }
    start = comma + 1;
  }
  return nullptr;
}

const TTrueTypeFace *FindTrueTypeFont(const std::string &face, bool bold, bool italic) {
  if (face.empty()) return nullptr;
  return trueTypeFontSource().findFont(face, bold, italic);
}

TImageFile *TImageFiles::find(const std::string &fileName) {
  if (fileName.empty()) return nullptr;
  auto it = files_.find(fileName);
  if (it != files_.end()) return it->second.get();
  std::unique_ptr<TImageFile> image;
  TPictureBitmap bitmap;
  if (loadPictureFileToBitmap(fileName, bitmap)) {
    image = std::make_unique<TImageFile>();
    image->fileName = fileName;
    image->width = bitmap.width;
    image->height = bitmap.height;
  }
  // Taken before the move. The object stays at its address when the map grows, so callers may keep
  // the pointer. For an unreadable file nullptr is stored, and the next request returns it without
  // loading again.
  TImageFile *raw = image.get();
  files_.emplace(fileName, std::move(image));
  return raw;
}

void TImageFiles::resetPdfNumbers() {
  for (auto &entry : files_)
    if (entry.second) entry.second->pdfImageNumber = -1;
}

#include "platform/Pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/Codepages.h"

namespace {

// ---- UTF-8 ----

// Next code point of s at i (advanced); invalid bytes give U+FFFD.
uint32_t nextCodePoint(std::string_view s, size_t &i) {
  const long cp = nextUtf8CodePoint(s, i);
  return cp < 0 ? 0xFFFD : static_cast<uint32_t>(cp);
}

std::string lowerAscii(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// ---- FreeType faces, one per font file, kept for the process ----

FT_Library freeTypeLibrary() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

class TFtFace final : public TTrueTypeFace {
 public:
  TFtFace(FT_Face face, std::string family, std::string file, bool bold, bool italic)
      : face_(face), family_(std::move(family)), file_(std::move(file)), bold_(bold), italic_(italic) {
    unitsPerEm_ = face_->units_per_EM > 0 ? face_->units_per_EM : 1000;
    ascender_ = face_->ascender;
    descender_ = face_->descender;
    if (ascender_ == 0 && descender_ == 0) {
      ascender_ = face_->bbox.yMax;
      descender_ = face_->bbox.yMin;
    }
    glyphs_.assign(0x10000, -1);
    advances_.assign(0x10000, 0);
  }
  ~TFtFace() override {
    if (cairoFace_) cairo_font_face_destroy(cairoFace_);
    FT_Done_Face(face_);
  }

  const std::string &familyName() const override { return family_; }
  const std::string &fileName() const override { return file_; }
  bool isBold() const override { return bold_; }
  bool isItalic() const override { return italic_; }

  double textWidth(const std::string &utf8, double pointSize) const override {
    int64_t units = 0;
    for (size_t i = 0; i < utf8.size();) units += advance(nextCodePoint(utf8, i));
    return static_cast<double>(units) * pointSize / unitsPerEm_;
  }
  double textHeight(const std::string &, double pointSize, double &descender) const override {
    descender = std::abs(static_cast<double>(descender_)) * pointSize / unitsPerEm_;
    return static_cast<double>(ascender_) * pointSize / unitsPerEm_;
  }

  uint32_t glyph(uint32_t cp) const {
    if (cp < 0x10000) {
      if (glyphs_[cp] < 0) fill(cp);
      return static_cast<uint32_t>(glyphs_[cp]);
    }
    return FT_Get_Char_Index(face_, cp);
  }
  int32_t advance(uint32_t cp) const {
    if (cp < 0x10000) {
      if (glyphs_[cp] < 0) fill(cp);
      return advances_[cp];
    }
    return glyphAdvance(FT_Get_Char_Index(face_, cp));
  }
  // True when the PDF reads cp back from the glyph alone: cairo maps each
  // glyph of a font subset to the lowest code point of the font's character
  // map that gives it. Text made only of such code points can be shown as
  // bare glyphs; any other needs its text passed along.
  bool readsBack(uint32_t cp) const {
    if (cp >= 0x10000) return false;
    if (readsBack_.empty()) readsBack_.assign(0x10000, 0);
    uint8_t &known = readsBack_[cp];
    if (known == 0) {
      const uint32_t gid = glyph(cp);
      known = gid != 0 && lowestCodePointOf(gid) == cp ? 1 : 2;
    }
    return known == 1;
  }
  double unitsPerEm() const { return unitsPerEm_; }
  FT_Face face() const { return face_; }
  cairo_font_face_t *cairoFace() {
    if (!cairoFace_) cairoFace_ = cairo_ft_font_face_create_for_ft_face(face_, FT_LOAD_NO_HINTING);
    return cairoFace_;
  }

 private:
  int32_t glyphAdvance(uint32_t gid) const {
    FT_Fixed adv = 0;
    if (FT_Get_Advance(face_, gid, FT_LOAD_NO_SCALE, &adv) != 0) return 0;
    return static_cast<int32_t>(adv);
  }
  uint32_t lowestCodePointOf(uint32_t gid) const {
    if (lowestCodePoints_.empty()) {
      lowestCodePoints_.assign(static_cast<size_t>(face_->num_glyphs > 0 ? face_->num_glyphs : 1), UINT32_MAX);
      FT_UInt index = 0;
      for (FT_ULong code = FT_Get_First_Char(face_, &index); index != 0; code = FT_Get_Next_Char(face_, code, &index))
        if (index < lowestCodePoints_.size() && lowestCodePoints_[index] == UINT32_MAX)
          lowestCodePoints_[index] = static_cast<uint32_t>(code);
    }
    return gid < lowestCodePoints_.size() ? lowestCodePoints_[gid] : UINT32_MAX;
  }
  void fill(uint32_t cp) const {
    uint32_t gid = FT_Get_Char_Index(face_, cp);
    glyphs_[cp] = static_cast<int32_t>(gid);
    advances_[cp] = glyphAdvance(gid);
  }

  FT_Face face_;
  std::string family_, file_;
  bool bold_, italic_;
  double unitsPerEm_ = 1000;
  int32_t ascender_ = 0, descender_ = 0;
  mutable std::vector<int32_t> glyphs_;
  mutable std::vector<int32_t> advances_;
  mutable std::vector<uint8_t> readsBack_;            // by code point: 0 unknown, 1 yes, 2 no
  mutable std::vector<uint32_t> lowestCodePoints_;    // by glyph
  cairo_font_face_t *cairoFace_ = nullptr;
};

// Faces by file path (and face index); shared by the font source and every PDF
// document, so the glyphs drawn are the glyphs measured.
std::map<std::string, std::unique_ptr<TFtFace>> &facesByPath() {
  static std::map<std::string, std::unique_ptr<TFtFace>> faces;
  return faces;
}

TFtFace *openFace(const std::string &file, int index, const std::string &family, bool bold, bool italic) {
  std::string key = file + "#" + std::to_string(index);
  auto &faces = facesByPath();
  auto it = faces.find(key);
  if (it != faces.end()) return it->second.get();
  FT_Library lib = freeTypeLibrary();
  TFtFace *result = nullptr;
  FT_Face face = nullptr;
  if (lib && FT_New_Face(lib, file.c_str(), index, &face) == 0) {
    if (FT_IS_SCALABLE(face)) {
      std::string fam = family.empty() && face->family_name ? face->family_name : family;
      auto owned = std::make_unique<TFtFace>(face, fam, file, bold, italic);
      result = owned.get();
      faces[key] = std::move(owned);
      return result;
    }
    FT_Done_Face(face);
  }
  faces[key] = nullptr;
  return nullptr;
}

// ---- The system's fonts through fontconfig ----

class TSystemFonts final : public TTrueTypeFontSource {
 public:
  const TTrueTypeFace *findFont(const std::string &family, bool bold, bool italic) override {
    // Styles ask for the same few faces once per element: the answers never
    // change for the process, so each is worked out once.
    std::string key = family;
    key += bold ? "\x01" : "\x02";
    key += italic ? '1' : '0';
    auto known = answers_.find(key);
    if (known != answers_.end()) return known->second;
    const TTrueTypeFace *face = lookUp(family, bold, italic);
    answers_.emplace(std::move(key), face);
    return face;
  }

 private:
  const TTrueTypeFace *lookUp(const std::string &family, bool bold, bool italic) {
    build();
    const std::string lower = lowerAscii(family);
    if (const TTrueTypeFace *face = findExact(lower, bold, italic)) return face;
    // Windows families answered by their metric-compatible equivalents.
    static const std::map<std::string, std::string> aliases = {
        {"arial", "liberation sans"},         {"helvetica", "liberation sans"},
        {"times", "liberation serif"},        {"times new roman", "liberation serif"},
        {"courier", "liberation mono"},       {"courier new", "liberation mono"},
    };
    auto alias = aliases.find(lower);
    if (alias != aliases.end()) return findExact(alias->second, bold, italic);
    return nullptr;
  }

  struct Entry {
    std::string family;  // as the font names it
    std::string file;
    int index = 0;
    int weight = 0;
    int width = 100;
    bool bold = false, italic = false;
  };

  const TTrueTypeFace *findExact(const std::string &lowerFamily, bool bold, bool italic) {
    auto range = byFamily_.equal_range(lowerFamily);
    const Entry *best = nullptr;
    int bestScore = 0;
    const int target = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    for (auto it = range.first; it != range.second; ++it) {
      const Entry &e = entries_[it->second];
      if (e.bold != bold || e.italic != italic) continue;
      int score = std::abs(e.weight - target) * 4 + std::abs(e.width - 100);
      if (!best || score < bestScore) best = &e, bestScore = score;
    }
    if (!best) return nullptr;
    return openFace(best->file, best->index, best->family, bold, italic);
  }

  void build() {
    if (built_) return;
    built_ = true;
    if (!FcInit()) return;
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                            FC_FONTFORMAT, FC_SCALABLE, nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    if (set) {
      for (int i = 0; i < set->nfont; ++i) {
        FcPattern *font = set->fonts[i];
        FcChar8 *file = nullptr, *format = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch) {
          std::string f = reinterpret_cast<char *>(format);
          if (f != "TrueType" && f != "CFF") continue;
        }
        Entry e;
        e.file = reinterpret_cast<char *>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &e.index);
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        e.weight = weight;
        e.width = width;
        e.bold = weight >= FC_WEIGHT_DEMIBOLD;
        e.italic = slant != FC_SLANT_ROMAN;
        FcChar8 *family = nullptr;
        for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
          Entry named = e;
          named.family = reinterpret_cast<char *>(family);
          entries_.push_back(named);
        }
      }
      FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // A stable order whatever order fontconfig lists the files in.
    std::sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
      if (a.file != b.file) return a.file < b.file;
      if (a.index != b.index) return a.index < b.index;
      return a.family < b.family;
    });
    for (size_t i = 0; i < entries_.size(); ++i) byFamily_.emplace(lowerAscii(entries_[i].family), i);
  }

  bool built_ = false;
  std::unordered_map<std::string, const TTrueTypeFace *> answers_;
  std::vector<Entry> entries_;
  std::multimap<std::string, size_t> byFamily_;
};

TTrueTypeFontSource *installedSource = nullptr;

}  // namespace

TTrueTypeFontSource &systemTrueTypeFonts() {
  static TSystemFonts fonts;
  return fonts;
}

TTrueTypeFontSource &trueTypeFontSource() {
  return installedSource ? *installedSource : systemTrueTypeFonts();
}

TTrueTypeFontSource *setTrueTypeFontSource(TTrueTypeFontSource *source) {
  TTrueTypeFontSource *old = installedSource;
  installedSource = source;
  return old;
}

// ---- PDF documents ----

namespace {

enum class OpKind : uint8_t { Text, Line, Rect, Image };

struct Op {
  OpKind kind = OpKind::Text;
  bool underline = false;
  int32_t ref = -1;  // font or image number
  double x = 0, y = 0, w = 0, h = 0;  // line: x,y to w,h
  double size = 0;
  TPdfRgb color = 0;
  uint32_t textStart = 0, textLength = 0;  // in the page's texts
};

struct Page {
  double width = 0, height = 0;
  std::vector<Op> ops;
  std::string texts;  // the texts of the page's text operations, one after the other
};

struct Font {
  std::string path;
  TFtFace *face = nullptr;
};

// ---- Pictures shared by the documents of a run ----
// A batch of documents shows the same logo in every one: the file is decoded
// once (again only when it changes) and the picture serves every document.
// A large picture that is drawn small goes into the PDF at 300 dpi of its
// drawn size, scaled once per size, instead of with every pixel of the file:
// a 1500-pixel logo shown 3 cm wide would otherwise be compressed anew, at
// full size, into each document. JPEG files go in as they are.

struct SharedPicture {
  std::string jpegBytes;             // embedded as they are
  cairo_surface_t *full = nullptr;   // RGB24, the file's pixels
  std::map<std::pair<int, int>, cairo_surface_t *> scaled;
  size_t bytes = 0;

  ~SharedPicture() {
    for (auto &entry : scaled) cairo_surface_destroy(entry.second);
    if (full) cairo_surface_destroy(full);
  }
  SharedPicture() = default;
  SharedPicture(const SharedPicture &) = delete;
  SharedPicture &operator=(const SharedPicture &) = delete;
};

struct PictureCacheEntry {
  std::string path;
  off_t size = 0;
  struct timespec mtime {};
  std::shared_ptr<SharedPicture> picture;
};

// The pictures decoded last, most recent first; a handful of files and at
// most about 128 MB of pixels stay, older ones go (documents still drawing
// them keep them alive).
std::list<PictureCacheEntry> &pictureCache() {
  static std::list<PictureCacheEntry> cache;
  return cache;
}
constexpr size_t pictureCacheFiles = 8;
constexpr size_t pictureCacheBytes = size_t(128) << 20;
constexpr double pictureDpi = 300;
constexpr size_t scaledSizesPerPicture = 4;

void trimPictureCache() {
  auto &cache = pictureCache();
  size_t total = 0, files = 0;
  for (auto it = cache.begin(); it != cache.end();) {
    total += it->picture->bytes;
    ++files;
    if (files > pictureCacheFiles || (files > 1 && total > pictureCacheBytes))
      it = cache.erase(it);
    else
      ++it;
  }
}

cairo_surface_t *surfaceFromBitmap(const TPictureBitmap &bitmap) {
  const int w = bitmap.width, h = bitmap.height;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char *data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint8_t *src = bitmap.pixels.data();
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x, src += 3) row[x] = (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | src[2];
  }
  cairo_surface_mark_dirty(s);
  return s;
}

bool readWholeFile(const std::string &path, std::string &bytes);

// The picture of the file as it is now; nullptr when it cannot be read.
std::shared_ptr<SharedPicture> loadSharedPicture(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto &cache = pictureCache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->path != path) continue;
    if (it->size == st.st_size && it->mtime.tv_sec == st.st_mtim.tv_sec && it->mtime.tv_nsec == st.st_mtim.tv_nsec) {
      cache.splice(cache.begin(), cache, it);
      return cache.front().picture;
    }
    cache.erase(it);  // the file changed
    break;
  }
  std::string bytes;
  TPictureBitmap bitmap;
  if (!readWholeFile(path, bytes) || !decodePicture(bytes, bitmap)) return nullptr;
  auto picture = std::make_shared<SharedPicture>();
  picture->full = surfaceFromBitmap(bitmap);
  if (!picture->full) return nullptr;
  picture->bytes = static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height) * 4;
  if (pictureFormatOf(bytes) == TPictureFormat::Jpeg) {
    // The JPEG stream goes into the PDF unchanged (smaller and faster than
    // re-compressing the decoded pixels).
    picture->jpegBytes = std::move(bytes);
    cairo_surface_set_mime_data(picture->full, CAIRO_MIME_TYPE_JPEG,
                                reinterpret_cast<const unsigned char *>(picture->jpegBytes.data()),
                                picture->jpegBytes.size(), nullptr, nullptr);
  }
  cache.push_front(PictureCacheEntry{path, st.st_size, st.st_mtim, picture});
  trimPictureCache();
  return picture;
}

// The surface to draw the picture with at the size in points: the file's
// pixels, or a copy scaled to 300 dpi of that size when it is much smaller.
cairo_surface_t *surfaceForSize(SharedPicture &picture, double widthPt, double heightPt) {
  const int fw = cairo_image_surface_get_width(picture.full), fh = cairo_image_surface_get_height(picture.full);
  if (!picture.jpegBytes.empty()) return picture.full;
  const int tw = std::max(1, static_cast<int>(std::ceil(widthPt * pictureDpi / 72)));
  const int th = std::max(1, static_cast<int>(std::ceil(heightPt * pictureDpi / 72)));
  if (tw * 5 >= fw * 4 || th * 5 >= fh * 4) return picture.full;  // not much smaller: as it is
  auto found = picture.scaled.find({tw, th});
  if (found != picture.scaled.end()) return found->second;
  if (picture.scaled.size() >= scaledSizesPerPicture) return picture.full;
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, tw, th);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return picture.full;
  }
  cairo_t *cr = cairo_create(s);
  cairo_scale(cr, double(tw) / fw, double(th) / fh);
  cairo_set_source_surface(cr, picture.full, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  picture.scaled[{tw, th}] = s;
  picture.bytes += static_cast<size_t>(tw) * static_cast<size_t>(th) * 4;
  return s;
}

struct Image {
  std::string path;
  std::shared_ptr<SharedPicture> picture;
};

cairo_status_t writeToString(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void setRgb(cairo_t *cr, TPdfRgb c) {
  cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

// Level and upright lines of one colour and width, stroked together.
// cairo's work per stroke is large, and a bordered list draws four lines per
// cell; drawn together they cost about as much as one. Pieces of the same
// line that meet end to end become one piece. A piece that covers part of
// one already there goes to a further layer, stroked apart, so that a line
// drawn twice (the shared edge of two cells) shows as it did drawn twice.
class TPendingLines {
 public:
  bool empty() const { return count_ == 0; }
  TPdfRgb color() const { return color_; }
  double width() const { return width_; }
  // True when the line joins the ones pending (same colour and width,
  // level or upright, of some length); false: it is to be drawn alone, after
  // the pending ones.
  bool add(const Op &op) {
    const bool level = op.y == op.h, upright = op.x == op.w;
    if (level == upright) return false;  // slanted, or a point
    if (count_ > 0 && (op.color != color_ || op.size != width_)) return false;
    color_ = op.color;
    width_ = op.size;
    const double at = level ? op.y : op.x;
    double a = level ? op.x : op.y, b = level ? op.w : op.h;
    if (b < a) std::swap(a, b);
    for (size_t layer = 0;; ++layer) {
      if (layer == layers_.size()) layers_.emplace_back();
      auto &lines = level ? layers_[layer].level : layers_[layer].upright;
      std::vector<Piece> &pieces = lines[at];
      if (join(pieces, a, b)) break;
    }
    ++count_;
    return true;
  }
  // True when a box (x0..x1, y0..y1) comes near a pending line.
  bool touches(double x0, double y0, double x1, double y1) const {
    const double reach = width_ / 2 + 1;  // anti-aliased edge included
    x0 -= reach, y0 -= reach, x1 += reach, y1 += reach;
    for (const Layer &layer : layers_) {
      if (near(layer.level, y0, y1, x0, x1) || near(layer.upright, x0, x1, y0, y1)) return true;
    }
    return false;
  }
  void stroke(cairo_t *cr) {
    for (Layer &layer : layers_) {
      bool any = false;
      for (const auto &[y, pieces] : layer.level)
        for (const Piece &p : pieces) cairo_move_to(cr, p.a, y), cairo_line_to(cr, p.b, y), any = true;
      for (const auto &[x, pieces] : layer.upright)
        for (const Piece &p : pieces) cairo_move_to(cr, x, p.a), cairo_line_to(cr, x, p.b), any = true;
      if (any) cairo_stroke(cr);
    }
    clear();
  }
  void clear() {
    for (Layer &layer : layers_) layer.level.clear(), layer.upright.clear();
    count_ = 0;
  }

 private:
  struct Piece {
    double a, b;
  };
  // Lines by their y (level) or x (upright).
  using Lines = std::map<double, std::vector<Piece>>;
  struct Layer {
    Lines level, upright;
  };

  // Adds a..b to the pieces of a line unless it covers part of one; pieces
  // that meet end to end are joined.
  static bool join(std::vector<Piece> &pieces, double a, double b) {
    for (const Piece &p : pieces)
      if (std::max(a, p.a) < std::min(b, p.b)) return false;
    size_t joined = pieces.size();
    for (size_t i = 0; i < pieces.size(); ++i) {
      Piece &p = pieces[i];
      if (p.b != a && p.a != b) continue;
      if (joined == pieces.size()) {
        p.a = std::min(p.a, a), p.b = std::max(p.b, b);
        joined = i;
      } else {  // the new piece closed the gap between two
        pieces[joined].a = std::min(pieces[joined].a, p.a), pieces[joined].b = std::max(pieces[joined].b, p.b);
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (joined == pieces.size()) pieces.push_back(Piece{a, b});
    return true;
  }
  // A line at a position in [from, to] with a piece reaching into [a, b].
  static bool near(const Lines &lines, double from, double to, double a, double b) {
    for (auto it = lines.lower_bound(from); it != lines.end() && it->first <= to; ++it)
      for (const Piece &p : it->second)
        if (p.a <= b && p.b >= a) return true;
    return false;
  }

  std::vector<Layer> layers_;
  size_t count_ = 0;
  TPdfRgb color_ = 0;
  double width_ = 0;
};

bool readWholeFile(const std::string &path, std::string &bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  bytes = buffer.str();
  return true;
}

}  // namespace

struct TPdfDocument::Impl {
  std::vector<Page> pages;
  std::vector<Font> fonts;
  std::vector<std::unique_ptr<Image>> images;
  std::unordered_map<std::string, int32_t> fontByPath, imageByPath;
  std::string creationDate, title;

  // The writer, made with the first page written. Pages before `written`
  // are in it; those that writePagesBefore wrote hold nothing any more.
  cairo_surface_t *surface = nullptr;
  cairo_font_options_t *options = nullptr;
  std::string output;
  int32_t written = 0;
  bool released = false;  // pages were written ahead and let go
  bool failed = false;
  // Reused from page to page.
  std::vector<cairo_glyph_t> glyphs, pending;
  std::vector<cairo_text_cluster_t> clusters;
  std::string runText;
  TPendingLines lines;

  ~Impl() { closeWriter(); }

  Page *page(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(pages.size())) return nullptr;
    return &pages[static_cast<size_t>(index)];
  }
  // A page that can still be drawn on.
  Page *openPage(int32_t index) { return index < written ? nullptr : page(index); }

  bool openWriter();
  void closeWriter() {
    if (surface) cairo_surface_destroy(surface);
    if (options) cairo_font_options_destroy(options);
    surface = nullptr;
    options = nullptr;
  }
  void writePage(Page &page);
};

TPdfDocument::TPdfDocument() : impl_(std::make_unique<Impl>()) {}
TPdfDocument::~TPdfDocument() = default;

int32_t TPdfDocument::addPage(double width, double height) {
  Page p;
  p.width = width > 0 ? width : 595;
  p.height = height > 0 ? height : 842;
  impl_->pages.push_back(std::move(p));
  return static_cast<int32_t>(impl_->pages.size()) - 1;
}

int32_t TPdfDocument::pageCount() const { return static_cast<int32_t>(impl_->pages.size()); }
double TPdfDocument::pageWidth(int32_t index) const {
  Page *p = impl_->page(index);
  return p ? p->width : 0;
}
double TPdfDocument::pageHeight(int32_t index) const {
  Page *p = impl_->page(index);
  return p ? p->height : 0;
}

int32_t TPdfDocument::addFont(const std::string &fileName) {
  if (fileName.empty()) return -1;
  auto it = impl_->fontByPath.find(fileName);
  if (it != impl_->fontByPath.end()) return it->second;
  TFtFace *face = openFace(fileName, 0, std::string(), false, false);
  if (!face) return -1;
  impl_->fonts.push_back(Font{fileName, face});
  int32_t number = static_cast<int32_t>(impl_->fonts.size()) - 1;
  impl_->fontByPath[fileName] = number;
  return number;
}

int32_t TPdfDocument::fontCount() const { return static_cast<int32_t>(impl_->fonts.size()); }

int32_t TPdfDocument::addImage(const std::string &fileName) {
  if (fileName.empty()) return -1;
  auto it = impl_->imageByPath.find(fileName);
  if (it != impl_->imageByPath.end()) return it->second;
  auto img = std::make_unique<Image>();
  img->picture = loadSharedPicture(fileName);
  if (!img->picture) return -1;
  img->path = fileName;
  impl_->images.push_back(std::move(img));
  int32_t number = static_cast<int32_t>(impl_->images.size()) - 1;
  impl_->imageByPath[fileName] = number;
  return number;
}

void TPdfDocument::writeText(int32_t page, double x, double y, const std::string &utf8, int32_t font, double size,
                             TPdfRgb color, bool underline) {
  Page *p = impl_->openPage(page);
  if (!p || font < 0 || font >= fontCount() || utf8.empty() || !(size > 0)) return;
  Op op;
  op.kind = OpKind::Text;
  op.ref = font;
  op.x = x, op.y = y, op.size = size, op.color = color, op.underline = underline;
  // cairo takes valid UTF-8 only: invalid bytes become U+FFFD, nothing is dropped.
  op.textStart = static_cast<uint32_t>(p->texts.size());
  size_t i = 0;
  while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
  p->texts.append(utf8, 0, i);  // plain ASCII is valid as it is
  while (i < utf8.size()) appendUtf8(p->texts, nextCodePoint(utf8, i));
  op.textLength = static_cast<uint32_t>(p->texts.size() - op.textStart);
  p->ops.push_back(op);
}

void TPdfDocument::drawLine(int32_t page, double x1, double y1, double x2, double y2, double lineWidth,
                            TPdfRgb color) {
  Page *p = impl_->openPage(page);
  if (!p) return;
  Op op;
  op.kind = OpKind::Line;
  op.x = x1, op.y = y1, op.w = x2, op.h = y2, op.size = lineWidth, op.color = color;
  p->ops.push_back(op);
}

void TPdfDocument::fillRect(int32_t page, double x, double y, double width, double height, TPdfRgb color) {
  Page *p = impl_->openPage(page);
  if (!p) return;
  Op op;
  op.kind = OpKind::Rect;
  op.x = x, op.y = y, op.w = width, op.h = height, op.color = color;
  p->ops.push_back(op);
}

void TPdfDocument::drawImage(int32_t page, int32_t image, double x, double y, double width, double height) {
  Page *p = impl_->openPage(page);
  if (!p || image < 0 || image >= static_cast<int32_t>(impl_->images.size())) return;
  if (!(width > 0) || !(height > 0)) return;
  Op op;
  op.kind = OpKind::Image;
  op.ref = image;
  op.x = x, op.y = y, op.w = width, op.h = height;
  p->ops.push_back(op);
}

void TPdfDocument::setCreationDate(const std::string &isoDate) { impl_->creationDate = isoDate; }
void TPdfDocument::setTitle(const std::string &title) { impl_->title = title; }

bool TPdfDocument::Impl::openWriter() {
  if (surface) return true;
  if (failed || pages.empty()) return false;
  output.clear();
  surface = cairo_pdf_surface_create_for_stream(writeToString, &output, pages[0].width, pages[0].height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    closeWriter();
    failed = true;
    return false;
  }
  options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  return true;
}

void TPdfDocument::Impl::writePage(Page &page) {
  Impl &d = *this;
  cairo_pdf_surface_set_size(surface, page.width, page.height);
  cairo_t *cr = cairo_create(surface);
  cairo_set_font_options(cr, options);
  int32_t lastFont = -1;
  double lastSize = -1;
  int64_t lastColor = -1;
  double lastLineWidth = 2;  // cairo's own default
  // Bare glyphs of runs not shown yet, all in the font and colour in force:
  // cairo's work per call is large, so the lines of a page that need no
  // text passed along go to it together.
  pending.clear();
  auto showPending = [&] {
    if (pending.empty()) return;
    cairo_show_glyphs(cr, pending.data(), static_cast<int>(pending.size()));
    pending.clear();
  };
  // Lines wait until something could cover them or be covered by them: a
  // text that comes near one, a rectangle, a picture, a line of another
  // colour. Everything drawn before them is shown first, so what lies on
  // top stays on top.
  lines.clear();
  auto strokeLines = [&] {
    if (lines.empty()) return;
    showPending();
    if (static_cast<int64_t>(lines.color()) != lastColor) {
      setRgb(cr, lines.color());
      lastColor = lines.color();
    }
    if (lines.width() != lastLineWidth) {
      cairo_set_line_width(cr, lines.width());
      lastLineWidth = lines.width();
    }
    lines.stroke(cr);
  };
  for (size_t opIndex = 0; opIndex < page.ops.size(); ++opIndex) {
    const Op &op = page.ops[opIndex];
    if (op.kind == OpKind::Line) {
      if (lines.add(op)) continue;
      strokeLines();
      if (lines.add(op)) continue;
    } else if (op.kind != OpKind::Text) {
      strokeLines();
    }
    if (op.kind != OpKind::Text || op.ref != lastFont || op.size != lastSize ||
        static_cast<int64_t>(op.color) != lastColor)
      showPending();
    switch (op.kind) {
      case OpKind::Text: {
        TFtFace *face = d.fonts[static_cast<size_t>(op.ref)].face;
        // Setting an unchanged font or colour costs cairo a look-up per word.
        if (op.ref != lastFont || op.size != lastSize) {
          cairo_set_font_face(cr, face->cairoFace());
          cairo_set_font_size(cr, op.size);
          lastFont = op.ref;
          lastSize = op.size;
        }
        glyphs.clear();
        clusters.clear();
        runText.clear();
        bool bareGlyphs = true;  // every glyph reads back as its own text
        const double scale = op.size / face->unitsPerEm();
        auto addText = [&](std::string_view text, double startX, double y) {
          double x = startX;
          for (size_t i = 0; i < text.size();) {
            size_t start = i;
            uint32_t cp = nextCodePoint(text, i);
            glyphs.push_back(cairo_glyph_t{face->glyph(cp), x, y});
            clusters.push_back(cairo_text_cluster_t{static_cast<int>(i - start), 1});
            x += face->advance(cp) * scale;
            if (bareGlyphs && !face->readsBack(cp)) bareGlyphs = false;
          }
          runText += text;
          return x;
        };
        auto textOf = [&page](const Op &o) {
          return std::string_view(page.texts).substr(o.textStart, o.textLength);
        };
        double x = addText(textOf(op), op.x, op.y);
        // The following words of the same line, font and colour go into the
        // same run, joined by a real blank where there is a gap, so that the
        // text reads the same; each word keeps its own position.
        if (!op.underline) {
          const double blank = face->advance(' ') * scale;
          while (opIndex + 1 < page.ops.size()) {
            const Op &next = page.ops[opIndex + 1];
            if (next.kind != OpKind::Text || next.ref != op.ref || next.size != op.size ||
                next.color != op.color || next.underline || next.y != op.y)
              break;
            const double gap = next.x - x;
            if (gap < -0.01) break;  // written backwards: a run of its own
            if (gap >= blank * 0.5) addText(" ", x, op.y);
            x = addText(textOf(next), next.x, next.y);
            ++opIndex;
          }
        }
        if (!lines.empty()) {
          // Room for glyphs that reach beyond their advance or the ascender.
          double descender = 0;
          const double ascender = face->textHeight(std::string(), op.size, descender);
          const double overhang = op.size / 4;
          if (lines.touches(op.x - overhang, op.y - ascender - overhang, x + overhang, op.y + descender + overhang))
            strokeLines();
        }
        if (static_cast<int64_t>(op.color) != lastColor) {
          setRgb(cr, op.color);
          lastColor = op.color;
        }
        // The text costs cairo a comparison per glyph; it is passed only
        // where the glyphs alone would not read back as the text.
        if (bareGlyphs && !op.underline) {
          pending.insert(pending.end(), glyphs.begin(), glyphs.end());
          break;
        }
        showPending();
        if (bareGlyphs)
          cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        else
          cairo_show_text_glyphs(cr, runText.data(), static_cast<int>(runText.size()), glyphs.data(),
                                 static_cast<int>(glyphs.size()), clusters.data(),
                                 static_cast<int>(clusters.size()), static_cast<cairo_text_cluster_flags_t>(0));
        if (op.underline) {
          FT_Face ft = face->face();
          double pos = ft->underline_position ? -ft->underline_position * scale : op.size * 0.1;
          double thick = ft->underline_thickness ? ft->underline_thickness * scale : op.size / 15;
          cairo_set_line_width(cr, thick);
          lastLineWidth = thick;
          cairo_move_to(cr, op.x, op.y + pos);
          cairo_line_to(cr, x, op.y + pos);
          cairo_stroke(cr);
        }
        break;
      }
      case OpKind::Line:
        if (static_cast<int64_t>(op.color) != lastColor) {
          setRgb(cr, op.color);
          lastColor = op.color;
        }
        if (op.size != lastLineWidth) {
          cairo_set_line_width(cr, op.size);
          lastLineWidth = op.size;
        }
        cairo_move_to(cr, op.x, op.y);
        cairo_line_to(cr, op.w, op.h);
        cairo_stroke(cr);
        break;
      case OpKind::Rect:
        setRgb(cr, op.color);
        lastColor = op.color;
        cairo_rectangle(cr, op.x, op.y, op.w, op.h);
        cairo_fill(cr);
        break;
      case OpKind::Image: {
        Image &img = *d.images[static_cast<size_t>(op.ref)];
        cairo_surface_t *s = surfaceForSize(*img.picture, op.w, op.h);
        if (!s) break;
        const int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
        if (iw <= 0 || ih <= 0) break;
        cairo_save(cr);
        cairo_translate(cr, op.x, op.y);
        cairo_scale(cr, op.w / iw, op.h / ih);
        cairo_set_source_surface(cr, s, 0, 0);
        lastColor = -1;
        cairo_rectangle(cr, 0, 0, iw, ih);
        cairo_fill(cr);
        cairo_restore(cr);
        break;
      }
    }
  }
  showPending();
  strokeLines();
  cairo_show_page(cr);
  cairo_destroy(cr);
}

void TPdfDocument::writePagesBefore(int32_t index) {
  Impl &d = *impl_;
  index = std::min(index, pageCount());
  if (index <= d.written || !d.openWriter()) return;
  for (; d.written < index; ++d.written) {
    Page &page = d.pages[static_cast<size_t>(d.written)];
    d.writePage(page);
    page.ops = std::vector<Op>();
    page.texts = std::string();
    d.released = true;
  }
}

bool TPdfDocument::saveToString(std::string &bytes) {
  bytes.clear();
  Impl &d = *impl_;
  // Pages written ahead are gone: their document is saved once.
  if (d.released && !d.surface) return false;
  if (d.pages.empty()) addPage(595, 842);
  if (!d.openWriter()) return false;
  // The metadata go out with the end of the document: set late is in time.
  if (!d.creationDate.empty())
    cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATE_DATE, d.creationDate.c_str());
  if (!d.title.empty()) cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_TITLE, d.title.c_str());
  for (; d.written < pageCount(); ++d.written) d.writePage(d.pages[static_cast<size_t>(d.written)]);
  cairo_surface_finish(d.surface);
  const bool ok = cairo_surface_status(d.surface) == CAIRO_STATUS_SUCCESS;
  d.closeWriter();
  // Without pages written ahead the document can be saved again.
  d.written = 0;
  if (ok) bytes = std::move(d.output);
  d.output = std::string();
  return ok;
}

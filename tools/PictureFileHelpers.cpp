/*
 * Fills, resamples, turns and greys 24-bit bitmaps, saves and restores rectangles of them, and
 * turns picture files into bitmaps or JPEG files. Resampling first works out weighted source
 * pixels for each target column and row, then runs a horizontal pass into a small ring of rows and
 * a vertical pass from that ring into the result. Loading checks for metafiles first, then tries
 * the core's loader, then the reader in loadPictureWithGdiPlus if one is installed. Conversion to
 * JPEG builds on that loading and passes its result record on to the caller.
 */
#include "tools/PictureFileHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/EncodingUnit.h"
#include "base/FileCtrl2.h"

TBitmap24 newBitmap(int32_t width, int32_t height, uint32_t colour) {
  TBitmap24 b;
  b.setSize(width, height);
  const uint8_t bgr[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  // With three equal bytes the channel order no longer matters, so one memset fills the whole
  // buffer.
  if (bgr[0] == bgr[1] && bgr[1] == bgr[2]) {
    std::memset(b.data.data(), bgr[0], b.data.size());
  } else {
    // Written as i + 2 < size because size - 2 would wrap around for an empty buffer.
    for (size_t i = 0; i + 2 < b.data.size(); i += 3) std::memcpy(&b.data[i], bgr, 3);
  }
  return b;
}

// The width sets a first factor, and the height lowers it only if the picture reduced that far is
// still too high. For 4000 x 3000 in a box of 800 x 400 the width gives 0.2, which leaves a height
// of 600, so the factor becomes 400 / 3000, about 0.133.
double fitScaleFactor(int32_t width, int32_t height, int32_t maxWidth, int32_t maxHeight) {
  if (width < 1 || height < 1) return 1.0;
  double f = maxWidth < width ? double(maxWidth) / width : 1.0;
  if (maxHeight <= height * f) f = double(maxHeight) / height;
  return f;
}

// --- Resampling -----------------------------------------------------------------------------

namespace {

// The source pixels one target pixel takes, with weights in 1/65536 that
// add up to 65536.
struct TTaps {
  std::vector<int32_t> first;    // per target pixel: first source index
  std::vector<int32_t> count;    // per target pixel: number of taps
  std::vector<int32_t> offset;   // per target pixel: its first weight in weights
  std::vector<uint32_t> weights;
  // The largest tap count of any target pixel; resampleBitmap sizes its ring of rows by it.
  int32_t maxCount = 0;
};

// Appends one target pixel, so calls must come in target order; w must not be empty. Three weights
// of 1/3 round to 21845 each, 65535 together, and the missing 1 goes to the first of them.
void addTaps(TTaps &taps, int32_t first, const std::vector<double> &w) {
  // Rounded weights that still add up to exactly 65536: the rest goes to
  // the largest one.
  taps.first.push_back(first);
  taps.count.push_back(int32_t(w.size()));
  taps.offset.push_back(int32_t(taps.weights.size()));
  uint32_t sum = 0;
  size_t largest = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const uint32_t v = uint32_t(std::lround(w[i] * 65536.0));
    taps.weights.push_back(v);
    sum += v;
    if (w[i] > w[largest]) largest = i;
  }
  // When the rounded weights add up to more than 65536 the difference wraps around as unsigned,
  // and adding it wraps back, so the weight is lowered correctly.
  taps.weights[taps.offset.back() + largest] += 65536 - sum;
  taps.maxCount = std::max(taps.maxCount, int32_t(w.size()));
}

// Works for one axis; resampleBitmap calls it once for the columns and once for the rows. Both
// sizes must be at least 1. Equal sizes take the interpolation branch, where each pixel gets a
// single tap of full weight.
TTaps makeTaps(int32_t sourceSize, int32_t targetSize) {
  TTaps taps;
  taps.first.reserve(size_t(targetSize));
  taps.count.reserve(size_t(targetSize));
  taps.offset.reserve(size_t(targetSize));
  std::vector<double> w;
  if (targetSize < sourceSize) {
    // Area averaging: target pixel x covers [x * s, (x + 1) * s) of the source.
    const double s = double(sourceSize) / targetSize;
    for (int32_t x = 0; x < targetSize; ++x) {
      // From 5 pixels to 2, s is 2.5: target 0 covers 0 to 2.5 and takes pixels 0, 1, 2 with
      // weights 0.4, 0.4, 0.2; target 1 takes pixels 2, 3, 4 with 0.2, 0.4, 0.4.
      const double a = x * s, b = std::min(double(sourceSize), (x + 1) * s);
      // The end is exclusive: when b is a whole number, the source pixel that begins there is left
      // out.
      const int32_t first = int32_t(a), last = std::min(sourceSize - 1, int32_t(std::ceil(b)) - 1);
      w.clear();
      for (int32_t i = first; i <= last; ++i) {
        const double cover = std::min(b, double(i + 1)) - std::max(a, double(i));
        // Floating-point rounding can make the cover at an edge slightly negative, which must not
        // reach the unsigned weights.
        w.push_back(std::max(0.0, cover) / s);
      }
      addTaps(taps, first, w);
    }
  } else {
    // Linear interpolation between the two nearest pixel centres.
    const double s = double(sourceSize) / targetSize;
    for (int32_t x = 0; x < targetSize; ++x) {
      // The halves line up pixel centres rather than left edges. From 2 pixels to 4, s is 0.5 and
      // the centres are -0.25, 0.25, 0.75 and 1.25; the outer two are clamped to 0 and 1, and the
      // second mixes the source pixels 0.75 to 0.25.
      double c = (x + 0.5) * s - 0.5;
      c = std::clamp(c, 0.0, double(sourceSize - 1));
      const int32_t i = std::min(int32_t(c), sourceSize - 1);
      const double f = c - i;
      w.clear();
      // A centre on the last source pixel has no right neighbour, so it gets one tap and nothing
      // is read past the row.
      if (f <= 0.0 || i + 1 >= sourceSize) {
        w.push_back(1.0);
      } else {
        w.push_back(1.0 - f);
        w.push_back(f);
      }
      addTaps(taps, i, w);
    }
  }
  return taps;
}

// One source row resampled horizontally, each channel as value x 256.
void resampleRow(const uint8_t *row, const TTaps &taps, int32_t targetWidth, uint16_t *out) {
  for (int32_t x = 0; x < targetWidth; ++x) {
    const uint8_t *p = row + size_t(taps.first[size_t(x)]) * 3;
    const uint32_t *w = taps.weights.data() + taps.offset[size_t(x)];
    const int32_t n = taps.count[size_t(x)];
    uint32_t b = 0, g = 0, r = 0;
    for (int32_t k = 0; k < n; ++k, p += 3) {
      b += w[k] * p[0];
      g += w[k] * p[1];
      r += w[k] * p[2];
    }
    // Since the weights add up to 65536, the sum is at most 255 x 65536 and the stored value at
    // most 65280, which fits 16 bits. The extra 8 bits keep precision for the vertical pass.
    out[0] = uint16_t((b + 128) >> 8);
    out[1] = uint16_t((g + 128) >> 8);
    out[2] = uint16_t((r + 128) >> 8);
    out += 3;
  }
}

}  // namespace

// The result is built in out and moved to target as the last step, so target may be the same
// object as source.
void resampleBitmap(const TBitmap24 &source, int32_t width, int32_t height, TBitmap24 &target) {
  TBitmap24 out;
  if (source.width <= 0 || source.height <= 0) {
    target = std::move(out);
    return;
  }
  width = std::max(1, width);
  height = std::max(1, height);
  out.setSize(width, height);
  if (width == source.width && height == source.height) {
    out.data = source.data;
    target = std::move(out);
    return;
  }
  const TTaps horizontal = makeTaps(source.width, width);
  const TTaps vertical = makeTaps(source.height, height);
  const size_t rowValues = size_t(width) * 3;

  // A ring of horizontally resampled source rows: the rows a target row
  // needs never reach further back than the taps of one target row.
  const int32_t ringSize = vertical.maxCount + 1;
  std::vector<uint16_t> ring(size_t(ringSize) * rowValues);
  // -1 marks a slot that holds no source row yet.
  std::vector<int32_t> ringRow(size_t(ringSize), -1);
  std::vector<uint32_t> accumulator(rowValues);
  // The pointer stays valid until another row lands in the same slot. The consecutive rows of one
  // target row are fewer than ringSize, so they never displace each other, and a row shared with
  // the next target row is not resampled again.
  auto sourceRow = [&](int32_t r) -> const uint16_t * {
    const size_t slot = size_t(r % ringSize);
    uint16_t *buffer = ring.data() + slot * rowValues;
    if (ringRow[slot] != r) {
      resampleRow(source.pixel(0, r), horizontal, width, buffer);
      ringRow[slot] = r;
    }
    return buffer;
  };

  for (int32_t y = 0; y < height; ++y) {
    const int32_t first = vertical.first[size_t(y)], n = vertical.count[size_t(y)];
    const uint32_t *w = vertical.weights.data() + vertical.offset[size_t(y)];
    uint8_t *dst = out.pixel(0, y);
    if (n == 1) {
      const uint16_t *row = sourceRow(first);
      // A single tap has the full weight, so only the factor 256 of the horizontal pass has to be
      // rounded away.
      for (size_t i = 0; i < rowValues; ++i) dst[i] = uint8_t((row[i] + 128u) >> 8);
      continue;
    }
    std::fill(accumulator.begin(), accumulator.end(), 0u);
    for (int32_t k = 0; k < n; ++k) {
      const uint16_t *row = sourceRow(first + k);
      const uint32_t weight = w[k];
      uint32_t *acc = accumulator.data();
      // The sum is at most 65536 x 65280 = 4278190080, and still fits 32 bits with the rounding
      // half added below. This depends on the weights adding up to exactly 65536.
      for (size_t i = 0; i < rowValues; ++i) acc[i] += weight * row[i];
    }
    // The two passes scale by 256 and 65536, together 2 to the power of 24, hence the shift.
    for (size_t i = 0; i < rowValues; ++i) dst[i] = uint8_t((accumulator[i] + (1u << 23)) >> 24);
  }
  target = std::move(out);
}

int32_t scaledSide(int32_t side, int32_t percent) {
  // The product is taken in 64 bits so that a long side times the percent cannot overflow. 333 at
  // 50 percent gives 166; 30 at 10 percent gives 3 and is raised to 4.
  const int64_t v = int64_t(side) * percent / 100;
  return v < 4 ? 4 : int32_t(v);
}

std::unique_ptr<TBitmap24> scaleBitmap(const TBitmap24 &bitmap, int32_t percent) {
  if (percent == 0) percent = 1;
  if (percent > 1000) percent = 1000;
  auto result = std::make_unique<TBitmap24>();
  // An empty bitmap stays empty although scaledSide asks for 4 pixels, because resampleBitmap
  // returns early for it.
  resampleBitmap(bitmap, scaledSide(bitmap.width, percent), scaledSide(bitmap.height, percent), *result);
  return result;
}

// --- Turning and grey -----------------------------------------------------------------------

void turnBitmap(const TBitmap24 &source, int32_t degrees, TBitmap24 &target) {
  const int32_t W = source.width, H = source.height;
  TBitmap24 out;
  if (degrees == 180) {
    out.setSize(W, H);
    for (int32_t y = 0; y < H; ++y) {
      const uint8_t *s = source.pixel(0, y);
      // Writing starts at the last pixel of the opposite row and walks backwards while the source
      // is read forwards.
      uint8_t *d = out.pixel(W - 1, H - 1 - y);
      for (int32_t x = 0; x < W; ++x, s += 3, d -= 3) std::memcpy(d, s, 3);
    }
  } else if (degrees == 90 || degrees == 270) {
    // Clockwise, (x, y) goes to (H - 1 - y, x); counter-clockwise to
    // (y, W - 1 - x). Done in tiles so both sides stay in the cache.
    out.setSize(H, W);
    constexpr int32_t tile = 64;
    for (int32_t y0 = 0; y0 < H; y0 += tile) {
      const int32_t y1 = std::min(H, y0 + tile);
      for (int32_t x0 = 0; x0 < W; x0 += tile) {
        const int32_t x1 = std::min(W, x0 + tile);
        for (int32_t y = y0; y < y1; ++y) {
          const uint8_t *s = source.pixel(x0, y);
          for (int32_t x = x0; x < x1; ++x, s += 3) {
            // In a picture 3 wide and 2 high, the pixel (0, 0) goes to (1, 0) at 90 degrees and to
            // (0, 2) at 270.
            uint8_t *d = degrees == 90 ? out.pixel(H - 1 - y, x) : out.pixel(y, W - 1 - x);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
          }
        }
      }
    }
  } else {
    out = source;
  }
  target = std::move(out);
}

void greyBitmap(TBitmap24 &bitmap) {
  uint8_t *p = bitmap.data.data();
  for (size_t i = 0, n = bitmap.data.size() / 3; i < n; ++i, p += 3) {
    // The bytes stand as blue, green, red. The weights add up to 256, so white stays 255, while
    // pure blue becomes 29.
    const uint8_t grey = uint8_t((29u * p[0] + 150u * p[1] + 77u * p[2] + 128u) >> 8);
    p[0] = p[1] = p[2] = grey;
  }
}

TPixelPatch savePixels(const TBitmap24 &bitmap, int32_t x, int32_t y, int32_t width, int32_t height) {
  TPixelPatch patch;
  const int32_t left = std::max(0, x), top = std::max(0, y);
  // The right and bottom edges come from the unclipped x and y, so the part outside is cut off,
  // not shifted: x = -5 with width 20 keeps columns 0 to 14.
  const int32_t right = std::min(bitmap.width, x + width), bottom = std::min(bitmap.height, y + height);
  // The patch returned here has height 0, so restorePixels passes over it.
  if (left >= right || top >= bottom) return patch;
  patch.x = left;
  patch.y = top;
  patch.width = right - left;
  patch.height = bottom - top;
  const size_t rowBytes = size_t(patch.width) * 3;
  patch.pixels.resize(rowBytes * size_t(patch.height));
  for (int32_t row = 0; row < patch.height; ++row)
    std::memcpy(patch.pixels.data() + rowBytes * size_t(row), bitmap.pixel(left, top + row), rowBytes);
  return patch;
}

// Nothing is clipped here: the bitmap must still have the size it had when savePixels took the
// patches.
void restorePixels(TBitmap24 &bitmap, const std::vector<TPixelPatch> &patches) {
  for (auto patch = patches.rbegin(); patch != patches.rend(); ++patch) {
    const size_t rowBytes = size_t(patch->width) * 3;
    for (int32_t row = 0; row < patch->height; ++row)
      std::memcpy(bitmap.pixel(patch->x, patch->y + row), patch->pixels.data() + rowBytes * size_t(row), rowBytes);
  }
}

// --- Loading and converting -----------------------------------------------------------------

TPictureReader loadPictureWithGdiPlus = nullptr;

namespace {

std::string lowerExtension(const std::string &fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  const size_t dot = fileName.rfind('.');
  // A dot before the last slash belongs to a folder name, so "a.b/plan" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = fileName.substr(dot);
  for (char &c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return ext.substr(0, 7);
}

bool startsWith(const std::string &bytes, size_t at, std::initializer_list<uint8_t> sig) {
  // Files too short for the signature are no match, and the loop below cannot read past the end.
  if (bytes.size() < at + sig.size()) return false;
  size_t i = at;
  for (uint8_t b : sig)
    if (uint8_t(bytes[i++]) != b) return false;
  return true;
}

}  // namespace

std::string metafileFormatOf(const std::string &fileName) {
  std::string head;
  // 64 bytes are enough for the furthest signature, four bytes at offset 40.
  loadFileToStringMax(fileName, head, 64);
  if (startsWith(head, 0, {0xD7, 0xCD, 0xC6, 0x9A})) return "WMF";  // placeable
  if ((startsWith(head, 0, {0x01, 0x00, 0x09, 0x00}) || startsWith(head, 0, {0x02, 0x00, 0x09, 0x00})) &&
      (startsWith(head, 4, {0x00, 0x03}) || startsWith(head, 4, {0x00, 0x01})))
    return "WMF";
  if (startsWith(head, 0, {0x01, 0x00, 0x00, 0x00}) && startsWith(head, 40, {0x20, 0x45, 0x4D, 0x46})) return "EMF";
  // A picture of a known kind is what it is, whatever its name says.
  const bool known = startsWith(head, 0, {0xFF, 0xD8, 0xFF}) || startsWith(head, 0, {0x89, 'P', 'N', 'G'}) ||
                     startsWith(head, 0, {'G', 'I', 'F', '8'}) || startsWith(head, 0, {'B', 'M'}) ||
                     startsWith(head, 0, {'I', 'I', 0x2A, 0x00}) || startsWith(head, 0, {'M', 'M', 0x00, 0x2A});
  if (known) return std::string();
  const std::string ext = lowerExtension(fileName);
  if (ext == ".wmf") return "WMF";
  if (ext == ".emf") return "EMF";
  return std::string();
}

std::unique_ptr<TBitmap24> loadBGRABitmap(const std::string &fileName, TPictureFileResult *result) {
  TPictureFileResult local;
  // The local record stands in when the caller passes no result, so the code below can write to r
  // without checking.
  TPictureFileResult &r = result ? *result : local;
  r = TPictureFileResult{};
  if (fileName.empty()) {
    r.result = plrNotFound;
    return nullptr;
  }
  r.metafile = metafileFormatOf(fileName);
  // The result is plrUnknownFormat for a metafile too; the metafile field tells the two apart.
  // Returning here also keeps metafiles from the installed reader.
  if (!r.metafile.empty()) {
    r.result = plrUnknownFormat;
    return nullptr;
  }
  auto bitmap = std::make_unique<TBitmap24>();
  TPictureSize declared;
  r.result = loadPictureFile(fileName, *bitmap, &declared);
  r.width = declared.width;
  r.height = declared.height;
  // Formats the core does not read, and JPEGs it cannot, go to the reader
  // of the window layer when there is one.
  if ((r.result == plrUnknownFormat || r.result == plrDamaged) && loadPictureWithGdiPlus) {
    TPictureBitmap read;
    int64_t width = 0, height = 0;
    // Any status other than Ok or TooLarge leaves the core's own result and size in place.
    const TPictureStatus status = loadPictureWithGdiPlus(fileName, read, width, height);
    if (status == TPictureStatus::Ok) {
      bitmap->width = read.width;
      bitmap->height = read.height;
      bitmap->data = std::move(read.pixels);
      r.result = plrOk;
    } else if (status == TPictureStatus::TooLarge) {
      r.result = plrTooLarge;
      r.width = width;
      r.height = height;
    }
  }
  if (r.result != plrOk) return nullptr;
  return bitmap;
}

bool convertPictureToJpegFile(std::string &out, const std::string &source, TPictureFileResult *result) {
  TPictureFileResult local;
  TPictureFileResult &r = result ? *result : local;
  // Cleared before source is read, so the two arguments must not be the same string.
  out.clear();
  std::unique_ptr<TBitmap24> bitmap = loadBGRABitmap(source, &r);
  if (!bitmap) return false;
  // A picture within the pixel limit may still be too wide or too high for
  // a JPEG file: it is named as such, never as a picture that cannot be read.
  if (bitmap->width > maxJpegSide || bitmap->height > maxJpegSide) {
    // The result field stays plrOk in this case, so callers must look at this flag or at ok().
    r.tooLongForJpeg = true;
    r.width = bitmap->width;
    r.height = bitmap->height;
    return false;
  }
  // A JPEG that reads is the plan picture as it is.
  std::string head;
  loadFileToStringMax(source, head, 3);
  // Both the name and the first bytes must say JPEG. JPEG data under another extension is encoded
  // anew into a temporary file.
  if (lowerExtension(source).rfind(".jp", 0) == 0 && startsWith(head, 0, {0xFF, 0xD8, 0xFF})) {
    out = source;
    return true;
  }
  const std::string temp = newInstanceTempFileName(".tmp");
  if (temp.empty()) {
    r.result = plrNotFound;
    return false;
  }
  const std::string jpeg = encodeJpeg(*bitmap, 75);
  if (jpeg.empty() || saveStringToFile(temp, jpeg) != rOk) {
    // A failed write may leave part of a file behind, so it is removed here; only a complete file
    // reaches the list of files to delete later.
    deleteFileOrLater(temp);
    r.result = plrNotFound;
    return false;
  }
  addFileToDeleteLater(temp);
  out = temp;
  return true;
}

std::string pictureTooLargeText(const TPictureFileResult &result, const std::string &fileName) {
  if (result.result != plrTooLarge) return std::string();
  // The size is the one loadBGRABitmap left in the result, from the core's loader or from the
  // installed reader.
  return pictureLoadMessage(plrTooLarge, fileName, TPictureSize{result.width, result.height});
}

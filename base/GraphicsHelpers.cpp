/*
 * Changes 24-bit bitmaps in place, writes them as JPEG and reads pictures back into them. Encoding
 * goes through libjpeg, whose errors jump back into encodeJpeg and come out as an empty string.
 * The reading functions all end in decodeAs, which turns the decoder's status into a
 * TPictureLoadResult. That result's number then selects the phrase in pictureLoadMessage.
 */
#include "base/GraphicsHelpers.h"

#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "base/FileCtrl2.h"
#include "base/MLStringListUnit.h"
#include "platform/Memory.h"
#include "platform/Picture.h"

void TBitmap24::setSize(int32_t w, int32_t h) {
  width = w < 0 ? 0 : w;
  height = h < 0 ? 0 : h;
  // The cast comes first so that the product is computed in size_t: 40000 x 30000 x 3 is
  // 3,600,000,000, more than an int32_t holds.
  const size_t bytes = static_cast<size_t>(width) * height * 3;
  reserveOnHugePages(data, bytes);
  data.assign(bytes, 0);
}

void halveBitmap(TBitmap24 &b) {
  int32_t W = b.width / 2, H = b.height / 2;
  if (W < 2 || H < 2) return;
  TBitmap24 out;
  out.setSize(W, H);
  bool oddWidth = b.width % 2 == 1;
  for (int32_t i = 0; i < H; ++i) {
    // With an odd height the last row is not read: height 5 gives H = 2 and uses rows 0 to 3.
    int32_t r1 = 2 * i, r2 = 2 * i + 1 < b.height ? 2 * i + 1 : 2 * i;
    for (int32_t j = 0; j < W; ++j) {
      int32_t c1 = 2 * j, c2 = (oddWidth && j == W - 1) ? 2 * j : 2 * j + 1;
      for (int ch = 0; ch < 3; ++ch) {
        int sum = b.pixel(c1, r1)[ch] + b.pixel(c2, r1)[ch] + b.pixel(c1, r2)[ch] + b.pixel(c2, r2)[ch];
        // A remainder of 3 rounds up, 1 and 2 round down: a sum of 7 gives 2, a sum of 6 gives 1.
        // The largest such sum, 1019, becomes 1020 and gives 255, so the byte cannot overflow.
        if (sum % 4 == 3) sum += 1;
        out.pixel(j, i)[ch] = static_cast<uint8_t>(sum / 4);
      }
    }
  }
  b = std::move(out);
}

void fadeBitmap(TBitmap24 &b) {
  for (size_t i = 0; i + 2 < b.data.size(); i += 3) {
    int grey = (b.data[i] + b.data[i + 1] + b.data[i + 2]) / 3;
    // Halves the distance from 127, so m lies between 64 and 191. Grey 200 gives 73 / 2 = 36 and m
    // = 163; a channel of 255 in that pixel then becomes (163 + 255) / 2 = 209.
    int m = (grey - 127) / 2 + 127;  // division truncates toward zero
    for (int ch = 0; ch < 3; ++ch) b.data[i + ch] = static_cast<uint8_t>((m + b.data[i + ch]) / 2);
  }
}

void fillVerticalGradient(TBitmap24 &b, uint32_t colour1, uint32_t colour2) {
  // Also keeps the division by the height below from dividing by zero.
  if (b.height < 1) return;
  // Channels in pixel order: blue, green, red; $BBGGRR holds red lowest.
  int64_t acc[3], step[3];
  for (int ch = 0; ch < 3; ++ch) {
    int shift = (2 - ch) * 8;
    int64_t v1 = (colour1 >> shift) & 0xFF, v2 = (colour2 >> shift) & 0xFF;
    acc[ch] = v1 * 65536;
    // The step is negative when a channel falls. From 0 to 255 over 4 rows it is 4177920 (63.75 in
    // 16.16), so the rows get 0, 63, 127 and 191.
    step[ch] = (v2 - v1) * 65536 / b.height;
  }
  for (int32_t y = 0; y < b.height; ++y) {
    for (int32_t x = 0; x < b.width; ++x)
      for (int ch = 0; ch < 3; ++ch) b.pixel(x, y)[ch] = static_cast<uint8_t>(acc[ch] >> 16);
    for (int ch = 0; ch < 3; ++ch) acc[ch] += step[ch];
  }
}

// --- JPEG --------------------------------------------------------------------

namespace {
// libjpeg's own error handler ends the process; this one jumps back.
struct TJpegError {
  // Must stay the first member: libjpeg hands the handler a pointer to mgr, which jpegErrorExit
  // casts back to the whole TJpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg requires that error_exit does not return, hence the jump.
void jpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<TJpegError *>(cinfo->err)->jump, 1); }
}  // namespace

std::string encodeJpeg(const TBitmap24 &bitmap, int quality) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return {};
  jpeg_compress_struct cinfo;
  TJpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // Set after jpeg_std_error, which fills in the default handlers, and before
  // jpeg_create_compress, which can already report an error.
  err.mgr.error_exit = jpegErrorExit;
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  // Returns 0 when called directly and 1 when jpegErrorExit jumps here. It has to run before the
  // first libjpeg call that can fail, or the jump would have no target.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(bitmap.width);
  cinfo.image_height = static_cast<JDIMENSION>(bitmap.height);
  cinfo.input_components = 3;
  // Lets libjpeg take the blue, green, red rows as they lie in memory. It must be set before
  // jpeg_set_defaults, which derives other settings from it; the quality follows because the
  // defaults would overwrite it.
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, which ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(bitmap.pixel(0, static_cast<int32_t>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the remaining data and stores the final buffer address and size, so both are read only
  // afterwards. libjpeg leaves freeing the buffer to the caller.
  jpeg_finish_compress(&cinfo);
  std::string result(reinterpret_cast<const char *>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return result;
}

std::string bitmapToJpegBytes(const TBitmap24 &bitmap, int64_t maxBytes) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return {};
  std::string result;
  // At most 16 encodings. With maxBytes 100000, a result of 130000 bytes at 95 and 96000 at 90
  // stops at 90. A failed encoding has size 0 and ends the loop as well.
  for (int quality = 95; quality >= 20; quality -= 5) {
    result = encodeJpeg(bitmap, quality);
    if (maxBytes <= 0 || static_cast<int64_t>(result.size()) <= maxBytes) break;
  }
  return result;
}

bool saveBitmapAsJpeg(const TBitmap24 &bitmap, int64_t maxBytes, const std::string &fileName) {
  if (fileName.empty()) return false;
  std::string bytes = bitmapToJpegBytes(bitmap, maxBytes);
  // Covers both an empty bitmap and a failed encoding; no file is written then.
  if (bytes.empty()) return false;
  return saveBufferToFile(fileName, bytes.data(), static_cast<int64_t>(bytes.size())) == rOk;
}

// The one picture decoder of the program (platform/Picture), in BGR order.
static TPictureLoadResult decodeAs(const std::string &bytes, TBitmap24 &bitmap, TPictureFormat only,
                                   TPictureSize *declared) {
  // Cleared first, so that an early return leaves 0 x 0 and not a size from an earlier picture.
  if (declared) *declared = TPictureSize{};
  if (only != TPictureFormat::Unknown && pictureFormatOf(bytes) != only) return plrDamaged;
  TPictureBitmap picture;
  int64_t width = 0, height = 0;
  TPictureStatus status = decodePictureAs(bytes, TPixelOrder::Bgr, picture, &width, &height);
  if (declared) *declared = TPictureSize{width, height};
  switch (status) {
    case TPictureStatus::Ok:
      // The caller's bitmap is changed only on success; with the other statuses it keeps its
      // content.
      bitmap.width = picture.width;
      bitmap.height = picture.height;
      bitmap.data = std::move(picture.pixels);
      return plrOk;
    case TPictureStatus::UnknownFormat: return plrUnknownFormat;
    case TPictureStatus::TooLarge: return plrTooLarge;
    default: return plrDamaged;
  }
}

static bool decodeJpeg(const std::string &bytes, TBitmap24 &bitmap) {
  return decodeAs(bytes, bitmap, TPictureFormat::Jpeg, nullptr) == plrOk;
}

// The length test comes first because compare throws when its start lies beyond the end. A JPEG
// that opens with another segment, such as Exif, does not pass.
static bool hasJfif(const std::string &bytes) { return bytes.size() >= 10 && bytes.compare(6, 4, "JFIF") == 0; }

bool jpegBytesToBitmap(const std::string &bytes, TBitmap24 &bitmap) {
  return hasJfif(bytes) && decodeJpeg(bytes, bitmap);
}

bool loadJpegFileToBitmap(const std::string &fileName, TBitmap24 &bitmap) {
  struct stat st;
  if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) return false;
  // Turns away files of unsuitable size before reading them. The lower bound is tested again on
  // the bytes read, as the file can change in between.
  if (st.st_size < 600 || st.st_size > 0x2000000) return false;
  std::string bytes;
  if (loadFileToStringMax(fileName, bytes, 0x2000000) != rOk) return false;
  if (bytes.size() < 600 || !hasJfif(bytes)) return false;
  return decodeJpeg(bytes, bitmap);
}

// --- Any picture -------------------------------------------------------------

TPictureLoadResult decodePictureBytes(const std::string &bytes, TBitmap24 &bitmap, TPictureSize *declared) {
  return decodeAs(bytes, bitmap, TPictureFormat::Unknown, declared);
}

TPictureLoadResult loadPictureFile(const std::string &fileName, TBitmap24 &bitmap, TPictureSize *declared) {
  if (declared) *declared = TPictureSize{};
  std::string bytes;
  // Any failure to load the bytes gives plrNotFound, not just a missing file.
  if (fileName.empty() || loadFileToStringMax(fileName, bytes, 0x10000000) != rOk) return plrNotFound;
  return decodePictureBytes(bytes, bitmap, declared);
}

static TMLStringList *phrases() {
  static TMLStringList *list = nullptr;
  if (!list) {
    // Built at the first call and kept until the program ends. Phrases 1 to 4 must match the
    // values of TPictureLoadResult, since pictureLoadMessage uses the result as the index.
    list = createMLStringList(lngGerman);
    list->addPhrase("GraphicsHelpers", 0);
    list->addPhrase("Die Bilddatei wurde nicht gefunden oder kann nicht gelesen werden:", 1);
    list->addPhrase("Das Bildformat ist unbekannt:", 2);
    list->addPhrase("Die Bilddatei ist beschädigt:", 3);
    list->addPhrase("Das Bild ist zu groß (Breite x Höhe in Bildpunkten):", 4);
  }
  return list;
}

std::string pictureLoadMessage(TPictureLoadResult result, const std::string &fileName, TPictureSize declared) {
  if (result == plrOk) return {};
  std::string text = phrases()->getLngStr(static_cast<int32_t>(result)).text;
  // For a declared size of 20000 by 15000 this appends " 20000 x 15000" to the phrase.
  if (result == plrTooLarge) text += " " + std::to_string(declared.width) + " x " + std::to_string(declared.height);
  return text + "\r" + fileName;
}

#include "platform/Picture.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/Memory.h"

TPictureFormat pictureFormatOf(const std::string &bytes) {
  static const unsigned char pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSig, 8) == 0) return TPictureFormat::Png;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
    return TPictureFormat::Jpeg;
  return TPictureFormat::Unknown;
}

namespace {

// libjpeg's own working memory (a progressive JPEG keeps all its
// coefficients, two bytes a sample): enough for the largest picture in the
// usual 4:2:0 sampling and for greyscale scans, refused beyond.
constexpr long kJpegWorkMemory = 1L << 30;
// A progressive JPEG passes over its coefficients once per scan; encoders
// write about ten. Many more in a large picture is work without end.
constexpr int64_t kScanPixelBudget = 50 * maxPicturePixels;
constexpr int kMaxScans = 500;

void noteDeclared(int64_t width, int64_t height, int64_t *declaredWidth, int64_t *declaredHeight) {
  if (declaredWidth) *declaredWidth = width;
  if (declaredHeight) *declaredHeight = height;
}

bool sizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width * height <= maxPicturePixels;
}

// ---- PNG ----

TPictureStatus decodePng(const std::string &bytes, TPixelOrder order, TPictureBitmap &bitmap, int64_t *declaredWidth,
                         int64_t *declaredHeight) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Reads the header only: nothing of the picture's size is allocated yet.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return TPictureStatus::Damaged;
  noteDeclared(image.width, image.height, declaredWidth, declaredHeight);
  if (!sizeAcceptable(image.width, image.height)) {
    png_image_free(&image);
    return TPictureStatus::TooLarge;
  }
  image.format = order == TPixelOrder::Bgr ? PNG_FORMAT_BGR : PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels;
  reserveOnHugePages(pixels, PNG_IMAGE_SIZE(image));
  pixels.resize(PNG_IMAGE_SIZE(image));
  // Transparent pixels over white.
  png_color background{255, 255, 255};
  if (!png_image_finish_read(&image, &background, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return TPictureStatus::Damaged;
  }
  bitmap.width = static_cast<int32_t>(image.width);
  bitmap.height = static_cast<int32_t>(image.height);
  bitmap.pixels = std::move(pixels);
  return TPictureStatus::Ok;
}

// ---- JPEG ----

struct TJpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<TJpegError *>(info->err)->jump, 1); }
// Warnings (data cut short, stray bytes, a bad code) are counted by libjpeg
// and otherwise kept quiet: the picture shows what could be read.
void jpegOutputMessage(j_common_ptr) {}

struct TJpegProgress {
  jpeg_progress_mgr mgr;
  int maxScans = kMaxScans;
};

void jpegProgress(j_common_ptr common) {
  auto *info = reinterpret_cast<j_decompress_ptr>(common);
  auto *progress = reinterpret_cast<TJpegProgress *>(common->progress);
  if (info->input_scan_number > progress->maxScans) (*common->err->error_exit)(common);
}

// One row of CMYK samples as 24-bit colour. Files with the Adobe marker (the
// print programs' CMYK and every YCCK file) store the inks inverted.
void cmykRowToColour(const uint8_t *src, uint8_t *dst, size_t width, bool inverted, TPixelOrder order) {
  for (size_t x = 0; x < width; ++x, src += 4, dst += 3) {
    unsigned k = inverted ? src[3] : 255u - src[3];
    uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      unsigned v = inverted ? src[c] : 255u - src[c];
      rgb[c] = static_cast<uint8_t>((v * k + 127) / 255);
    }
    dst[0] = order == TPixelOrder::Bgr ? rgb[2] : rgb[0];
    dst[1] = rgb[1];
    dst[2] = order == TPixelOrder::Bgr ? rgb[0] : rgb[2];
  }
}

TPictureStatus decodeJpeg(const std::string &bytes, TPixelOrder order, TPictureBitmap &bitmap, int64_t *declaredWidth,
                          int64_t *declaredHeight) {
  jpeg_decompress_struct info;
  TJpegError err;
  TJpegProgress progress;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegOutputMessage;
  // Before setjmp: a jump must not skip what these hold.
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return TPictureStatus::Damaged;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kJpegWorkMemory;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  // The header, up to the first scan; nothing of the picture's size yet.
  jpeg_read_header(&info, TRUE);
  const int64_t width = info.image_width, height = info.image_height;
  noteDeclared(width, height, declaredWidth, declaredHeight);
  if (!sizeAcceptable(width, height)) {
    jpeg_destroy_decompress(&info);
    return TPictureStatus::TooLarge;
  }
  // A file that ends with its first scan's header holds no pixel data at all.
  if (info.src->bytes_in_buffer == 0) {
    jpeg_destroy_decompress(&info);
    return TPictureStatus::Damaged;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool inverted = info.saw_Adobe_marker;
  if (cmyk)
    info.out_color_space = JCS_CMYK;
  else
    info.out_color_space = order == TPixelOrder::Bgr ? JCS_EXT_BGR : JCS_EXT_RGB;
  progress.maxScans = static_cast<int>(std::clamp<int64_t>(kScanPixelBudget / (width * height), 1, kMaxScans));
  progress.mgr.progress_monitor = jpegProgress;
  info.progress = &progress.mgr;
  jpeg_start_decompress(&info);
  const int comps = info.output_components;
  if (comps != (cmyk ? 4 : 3) || info.output_width != width || info.output_height != height) {
    jpeg_destroy_decompress(&info);
    return TPictureStatus::Damaged;
  }
  const size_t w = info.output_width, h = info.output_height;
  reserveOnHugePages(pixels, w * h * 3);
  pixels.resize(w * h * 3);
  if (cmyk) row.resize(w * 4);
  while (info.output_scanline < info.output_height) {
    uint8_t *dst = pixels.data() + static_cast<size_t>(info.output_scanline) * w * 3;
    JSAMPROW rowPtr = cmyk ? row.data() : dst;
    if (jpeg_read_scanlines(&info, &rowPtr, 1) != 1) break;
    if (cmyk) cmykRowToColour(row.data(), dst, w, inverted, order);
  }
  // Not finished: whatever follows the last row (more stray data) does not
  // change the picture, and an error there must not lose it.
  jpeg_destroy_decompress(&info);
  bitmap.width = static_cast<int32_t>(w);
  bitmap.height = static_cast<int32_t>(h);
  bitmap.pixels = std::move(pixels);
  return TPictureStatus::Ok;
}

}  // namespace

TPictureStatus decodePictureAs(const std::string &bytes, TPixelOrder order, TPictureBitmap &bitmap,
                               int64_t *declaredWidth, int64_t *declaredHeight) {
  noteDeclared(0, 0, declaredWidth, declaredHeight);
  TPictureBitmap result;
  TPictureStatus status;
  switch (pictureFormatOf(bytes)) {
    case TPictureFormat::Png: status = decodePng(bytes, order, result, declaredWidth, declaredHeight); break;
    case TPictureFormat::Jpeg: status = decodeJpeg(bytes, order, result, declaredWidth, declaredHeight); break;
    default: return TPictureStatus::UnknownFormat;
  }
  if (status == TPictureStatus::Ok) bitmap = std::move(result);
  return status;
}

bool decodePicture(const std::string &bytes, TPictureBitmap &bitmap) {
  return decodePictureAs(bytes, TPixelOrder::Rgb, bitmap) == TPictureStatus::Ok;
}

bool loadPictureFileToBitmap(const std::string &fileName, TPictureBitmap &bitmap) {
  if (fileName.empty()) return false;
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A picture file is compressed: far more than this is no picture we draw.
  if (st.st_size <= 0 || st.st_size > 256LL * 1024 * 1024) return false;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return decodePicture(buffer.str(), bitmap);
}

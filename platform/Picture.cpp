#include "platform/Picture.h"

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

TPictureFormat pictureFormatOf(const std::string &bytes) {
  static const unsigned char pngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSig, 8) == 0) return TPictureFormat::Png;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
    return TPictureFormat::Jpeg;
  return TPictureFormat::Unknown;
}

namespace {

bool sizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= maxPicturePixels;
}

// ---- PNG ----

struct PngReader {
  const std::string *bytes;
  size_t pos;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto *reader = static_cast<PngReader *>(png_get_io_ptr(png));
  if (reader->pos + length > reader->bytes->size()) png_error(png, "truncated");
  std::memcpy(out, reader->bytes->data() + reader->pos, length);
  reader->pos += length;
}

void pngWarning(png_structp, png_const_charp) {}
void pngError(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }

bool decodePng(const std::string &bytes, TPictureBitmap &bitmap) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngReader reader{&bytes, 0};
  // Everything the jump may skip lives outside this frame's locals that
  // change after setjmp.
  std::vector<uint8_t> rgba;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, pngRead);
  png_set_user_limits(png, 65535, 65535);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!sizeAcceptable(width, height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  rgba.resize(static_cast<size_t>(width) * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  bitmap.width = static_cast<int32_t>(width);
  bitmap.height = static_cast<int32_t>(height);
  bitmap.pixels.resize(static_cast<size_t>(width) * height * 3);
  const uint8_t *src = rgba.data();
  uint8_t *dst = bitmap.pixels.data();
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i, src += 4, dst += 3) {
    unsigned a = src[3];
    for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((src[c] * a + 255 * (255 - a) + 127) / 255);
  }
  return true;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void jpegErrorExit(j_common_ptr info) {
  auto *err = reinterpret_cast<JpegError *>(info->err);
  longjmp(err->jump, 1);
}
void jpegOutputMessage(j_common_ptr) {}

bool decodeJpeg(const std::string &bytes, TPictureBitmap &bitmap) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.output_message = jpegOutputMessage;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> row;  // before setjmp: a jump must not skip a destructor
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !sizeAcceptable(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
    info.out_color_space = JCS_CMYK;
  else
    info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int comps = info.output_components;
  const size_t width = info.output_width, height = info.output_height;
  if (comps != 3 && comps != 4) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  pixels.resize(width * height * 3);
  row.resize(width * comps);
  while (info.output_scanline < info.output_height) {
    size_t y = info.output_scanline;
    JSAMPROW rowPtr = row.data();
    if (jpeg_read_scanlines(&info, &rowPtr, 1) != 1) break;
    uint8_t *dst = pixels.data() + y * width * 3;
    if (comps == 3) {
      std::memcpy(dst, row.data(), width * 3);
    } else {
      // Adobe writes inverted CMYK; K scales the other three.
      for (size_t x = 0; x < width; ++x) {
        unsigned k = row[x * 4 + 3];
        for (int c = 0; c < 3; ++c) dst[x * 3 + c] = static_cast<uint8_t>(row[x * 4 + c] * k / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  bitmap.width = static_cast<int32_t>(width);
  bitmap.height = static_cast<int32_t>(height);
  bitmap.pixels = std::move(pixels);
  return true;
}

}  // namespace

bool decodePicture(const std::string &bytes, TPictureBitmap &bitmap) {
  TPictureBitmap result;
  bool ok = false;
  switch (pictureFormatOf(bytes)) {
    case TPictureFormat::Png: ok = decodePng(bytes, result); break;
    case TPictureFormat::Jpeg: ok = decodeJpeg(bytes, result); break;
    default: return false;
  }
  if (ok) bitmap = std::move(result);
  return ok;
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

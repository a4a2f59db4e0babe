/*
 * Decodes a picture file through Qt in two layers. The lower one checks the declared size,
 * decodes, and flattens transparency to plain RGB; the upper one calls it, reorders the channels
 * to BGR and copies the rows without padding. The output picture is written only when the status
 * is Ok, but the declared size is filled in before decoding, so a caller has it for a refused
 * picture too.
 */
#include "platform/qt/PictureReaderQt.h"

#include <QImageReader>
#include <QPainter>
#include <cstring>

TPictureStatus readQImageWithQt(const std::string &fileName, QImage &image, int64_t &declaredWidth,
                                int64_t &declaredHeight) {
  declaredWidth = declaredHeight = 0;
  QImageReader reader(QString::fromStdString(fileName));
  const QSize size = reader.size();
  if (size.isValid()) {
    declaredWidth = size.width();
    declaredHeight = size.height();
    // The factors are 64-bit, so the product of two int sizes cannot overflow. A file whose size
    // cannot be told skips this check and is bounded by the allocation limit alone.
    if (declaredWidth * declaredHeight > maxPicturePixels) return TPictureStatus::TooLarge;
  }
  // In megabytes, for 32-bit pixels of the largest picture allowed.
  reader.setAllocationLimit(int(maxPicturePixels * 4 / (1024 * 1024)) + 1);
  QImage read;
  if (!reader.read(&read)) {
    return reader.error() == QImageReader::UnsupportedFormatError ? TPictureStatus::UnknownFormat
                                                                   : TPictureStatus::Damaged;
  }
  // A plain conversion would drop the alpha and bring out whatever colour the transparent pixels
  // store, so the picture is painted over white instead.
  if (read.hasAlphaChannel()) {
    QImage opaque(read.size(), QImage::Format_RGB888);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, read);
    painter.end();
    image = std::move(opaque);
  } else {
    image = read.convertToFormat(QImage::Format_RGB888);
  }
  return TPictureStatus::Ok;
}

TPictureStatus readPictureWithQt(const std::string &fileName, TPictureBitmap &bitmap, int64_t &declaredWidth,
                                 int64_t &declaredHeight) {
  QImage image;
  const TPictureStatus status = readQImageWithQt(fileName, image, declaredWidth, declaredHeight);
  if (status != TPictureStatus::Ok) return status;
  image = image.convertToFormat(QImage::Format_BGR888);
  const size_t row = size_t(image.width()) * 3;
  bitmap.width = image.width();
  bitmap.height = image.height();
  bitmap.pixels.resize(row * size_t(image.height()));
  for (int y = 0; y < image.height(); ++y) std::memcpy(bitmap.pixels.data() + row * size_t(y), image.constScanLine(y), row);
  return TPictureStatus::Ok;
}

/*
 * Carries pictures between Qt's images and the core's 24-bit bitmaps and supplies a few looks for
 * windows. The picture routines for a QImage take the same path: convert it to a TBitmap24, let
 * the core routine of the same name work on that, and convert the result back. Loading asks the
 * core first and Qt's readers second. The rest builds a stretched gradient label, adjusts the
 * application palette and derives font sizes from the application font.
 */
#include "shell/ui/GraphicsHelpersQt.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <algorithm>
#include <cstring>

#include "base/FileCtrl2.h"
#include "platform/Picture.h"
#include "platform/qt/PictureReaderQt.h"

// A null image gives a default TBitmap24. Rows are fetched one by one because a QImage may pad its
// scan lines, so the pixels are not one continuous block.
TBitmap24 toBitmap24(const QImage &image) {
  TBitmap24 b;
  if (image.isNull()) return b;
  QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  b.setSize(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar *src = rgb.constScanLine(y);
    uint8_t *dst = b.pixel(0, y);
    for (int x = 0; x < rgb.width(); ++x) {
      // Qt's RGB888 holds red first, the core bitmap blue first, so the outer bytes change places:
      // 10 20 30 becomes 30 20 10.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return b;
}

QImage toQImage(const TBitmap24 &b) {
  if (b.width <= 0 || b.height <= 0) return QImage();
  QImage out(b.width, b.height, QImage::Format_RGB888);
  for (int y = 0; y < b.height; ++y) {
    const uint8_t *src = b.pixel(0, y);
    uchar *dst = out.scanLine(y);
    for (int x = 0; x < b.width; ++x) {
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return out;
}

bool loadPictureIntoBitmap(const std::string &fileName, QImage *bitmap, std::string *error) {
  if (!bitmap || !isValidFilePathA(fileName)) {
    if (error && bitmap) *error = pictureLoadMessage(plrNotFound, fileName);
    return false;
  }
  // The formats the core decodes itself first, so a damaged file is told
  // apart from an unknown format; then whatever Qt reads.
  TBitmap24 b;
  TPictureSize declared;
  TPictureLoadResult r = loadPictureFile(fileName, b, &declared);
  if (r == plrOk) {
    *bitmap = toQImage(b);
    return true;
  }
  // Only an unknown format gets a second try. If Qt finds the picture too large, that becomes the
  // reported reason; after its other failures the message stays that of the unknown format.
  if (r == plrUnknownFormat) {
    // Qt's readers (BMP, GIF ...) under the same size limit.
    QImage image;
    const TPictureStatus status = readQImageWithQt(fileName, image, declared.width, declared.height);
    if (status == TPictureStatus::Ok) {
      *bitmap = std::move(image);
      return true;
    }
    if (status == TPictureStatus::TooLarge) r = plrTooLarge;
  }
  if (error) *error = pictureLoadMessage(r, fileName, declared);
  return false;
}

QByteArray bitmapToJpegStream(const QImage *bitmap, int64_t maxBytes) {
  if (!bitmap) return {};
  std::string bytes = bitmapToJpegBytes(toBitmap24(*bitmap), maxBytes);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool saveBitmapAsJpeg(const QImage *bitmap, int64_t maxBytes, const std::string &fileName) {
  // The TBitmap24 argument selects the core's overload, so this is no call to itself.
  return bitmap && saveBitmapAsJpeg(toBitmap24(*bitmap), maxBytes, fileName);
}

bool jpegBytesToBitmap(const std::string &bytes, QImage *bitmap) {
  TBitmap24 b;
  if (!bitmap || !jpegBytesToBitmap(bytes, b)) return false;
  *bitmap = toQImage(b);
  return true;
}

bool loadJpegFileToBitmap(const std::string &fileName, QImage *bitmap) {
  TBitmap24 b;
  if (!bitmap || !loadJpegFileToBitmap(fileName, b)) return false;
  *bitmap = toQImage(b);
  return true;
}

// Runs f on a 24-bit copy and writes the result back. The bitmap comes back as RGB888 in whatever
// size f left it, and transparency is lost on the way.
template <class F>
static void onBitmap(QImage *bitmap, F f) {
  if (!bitmap) return;
  TBitmap24 b = toBitmap24(*bitmap);
  f(b);
  *bitmap = toQImage(b);
}

void halveBitmap(QImage *bitmap) { onBitmap(bitmap, [](TBitmap24 &b) { halveBitmap(b); }); }
void fadeBitmap(QImage *bitmap) { onBitmap(bitmap, [](TBitmap24 &b) { fadeBitmap(b); }); }
void fillVerticalGradient(QImage *bitmap, uint32_t c1, uint32_t c2) {
  if (!bitmap || bitmap->height() < 1) return;
  onBitmap(bitmap, [&](TBitmap24 &b) { fillVerticalGradient(b, c1, c2); });
}

namespace {
// Keeps the gradient label stretched over its parent.
class TStretchToParent : public QObject {
 public:
  // The label must already have a parent. As a child of the label, the filter is deleted together
  // with it.
  TStretchToParent(QLabel *label) : QObject(label), label_(label) { label->parentWidget()->installEventFilter(this); }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == label_->parentWidget() && event->type() == QEvent::Resize) {
      label_->setGeometry(label_->parentWidget()->rect());
      label_->lower();
    }
    // The parent still has to handle its own resize, so the event is not consumed.
    return false;
  }

 private:
  QLabel *label_;
};
}  // namespace

QLabel *createGradientImage(QWidget *parent, int height, uint32_t colour1, uint32_t colour2) {
  if (!parent) return nullptr;
  TBitmap24 b;
  // Sixteen columns are enough, as the label scales the pixmap to its own size.
  b.setSize(16, height > 0 ? height : 1);
  fillVerticalGradient(b, colour1, colour2);
  auto *label = new QLabel(parent);
  label->setObjectName("gradientImage");
  label->setScaledContents(true);
  label->setPixmap(QPixmap::fromImage(toQImage(b)));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setGeometry(parent->rect());
  label->lower();
  label->show();
  new TStretchToParent(label);
  return label;
}

void makeDisabledTextsReadable() {
  QPalette p = QApplication::palette();
  const QColor readable(0x60, 0x60, 0x60);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, readable);
  QApplication::setPalette(p);
}

QFont designFontAtLeast(const char *family, int designPixels) {
  const int application = QFontInfo(QApplication::font()).pixelSize();
  QFont font(family);
  // Scales by application / 13, the 6 rounding to the nearest pixel: a 20 pixel design under a 16
  // pixel application font gives (320 + 6) / 13 = 25, under 13 pixels or less it stays 20.
  font.setPixelSize(std::max(designPixels, (application * designPixels + 6) / 13));
  return font;
}

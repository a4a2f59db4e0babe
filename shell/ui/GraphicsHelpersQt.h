#pragma once
// The picture routines for Qt images: conversions to and from the plain
// 24-bit bitmaps of base/GraphicsHelpers, loading any picture Qt reads, and
// the gradient background images of windows.

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <cstdint>
#include <string>

#include "base/GraphicsHelpers.h"

class QLabel;
class QObject;
class QWidget;

TBitmap24 toBitmap24(const QImage &image);
QImage toQImage(const TBitmap24 &bitmap);

// False for a nullptr bitmap, an invalid path or a picture that cannot be
// read; error (when given) then gets the message for the person.
bool loadPictureIntoBitmap(const std::string &fileName, QImage *bitmap, std::string *error = nullptr);
QByteArray bitmapToJpegStream(const QImage *bitmap, int64_t maxBytes);
bool saveBitmapAsJpeg(const QImage *bitmap, int64_t maxBytes, const std::string &fileName);
bool jpegBytesToBitmap(const std::string &bytes, QImage *bitmap);
bool loadJpegFileToBitmap(const std::string &fileName, QImage *bitmap);
void halveBitmap(QImage *bitmap);
void fadeBitmap(QImage *bitmap);
void fillVerticalGradient(QImage *bitmap, uint32_t colour1, uint32_t colour2);

// The colours of the window backgrounds ($BBGGRR).
constexpr uint32_t gradientTop = 0xE8F9FC;
constexpr uint32_t gradientBottom = 0xBADAE2;

// A label on the parent, behind its siblings and stretched over the whole
// parent, showing a 16 by height gradient. Owned by the parent.
QLabel *createGradientImage(QWidget *parent, int height, uint32_t colour1, uint32_t colour2);

// The program's frames are grey, on which the style's pale grey for
// disabled texts vanishes: disabled captions, labels and field texts take a
// darker grey that stays readable on grey, on buttons and on white fields
// while still looking disabled. Applied to the application palette once,
// before the windows are made.
void makeDisabledTextsReadable();

// A window's face in its design pixel size, or larger in step with the
// application font when the person's font is larger than 13 px (the design
// size of the windows' text), so a window with a face of its own still
// follows a larger desktop font.
QFont designFontAtLeast(const char *family, int designPixels);

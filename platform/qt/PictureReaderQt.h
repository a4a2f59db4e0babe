#pragma once
// Pictures of the formats Qt's image readers know (BMP, GIF, TIFF and more
// with the image formats plugins), for the formats the program's own
// decoder (platform/Picture) does not read. The same limit holds: the size a
// file declares is read first, and a picture above maxPicturePixels is
// refused before it is decoded; the reader's own allocation limit is raised
// to match (its default would refuse a plan of 10,000 x 7,000 pixels).
// Windows metafiles are not among the formats: Qt reads none of them.

#include <QImage>
#include <cstdint>
#include <string>

#include "platform/Picture.h"

// The picture as a QImage (24-bit RGB). declaredWidth/Height receive the
// size the file declares (0 when it cannot be told).
TPictureStatus readQImageWithQt(const std::string &fileName, QImage &image, int64_t &declaredWidth,
                                int64_t &declaredHeight);
// The same as 24-bit pixels in blue, green, red order, transparent pixels
// laid over white (what the floor plans work with).
TPictureStatus readPictureWithQt(const std::string &fileName, TPictureBitmap &bitmap, int64_t &declaredWidth,
                                 int64_t &declaredHeight);

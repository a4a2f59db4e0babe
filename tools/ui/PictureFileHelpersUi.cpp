/*
 * Points the picture helpers' reader hook at Qt, keeping any reader already set.
 */
#include "tools/ui/PictureFileHelpersUi.h"

#include "platform/qt/PictureReaderQt.h"
#include "tools/PictureFileHelpers.h"

void installPictureReader() {
  if (!loadPictureWithGdiPlus) loadPictureWithGdiPlus = readPictureWithQt;
}

#pragma once
// The window half of the picture-file helpers (tools/PictureFileHelpers):
// installs Qt's image readers as the helpers' reader for the formats the
// program's own decoder does not read (BMP, GIF, TIFF ...). Window-less runs
// never call it and read JPEG and PNG only.

// Installs the reader once; later calls change nothing.
void installPictureReader();

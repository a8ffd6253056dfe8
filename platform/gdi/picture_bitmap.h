// Conversions between decoded pictures of the image library and GDI bitmaps.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/image/picture.h"

namespace gdi {

// A 32-bit bitmap with the picture's pixels; alpha is dropped (GDI bitmaps
// are opaque) after blending over white when blend_white is set.  Null for an
// empty picture.
HBITMAP bitmap_from_picture(const imaging::picture& p, bool blend_white = false);

// The pixels of a bitmap as an opaque picture (32 bits per pixel, or 1 for
// monochrome bitmaps).
imaging::picture picture_from_bitmap(HBITMAP bitmap);

// Writes the bitmap selected in a memory DC as a PNG file; false on failure.
bool save_png(HDC hdc, const std::string& path);

}  // namespace gdi

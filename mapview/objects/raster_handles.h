// Rasters made from the handles of the window system: a bitmap, an icon or
// an image of an image list.  Each raster holds a copy of the pixels; the
// handle stays the caller's.
#pragma once

#include "api/rasters.h"
#include "platform/gdi/gdi.h"
#include "platform/toolkit/image_list.h"
#include "platform/win32/icon.h"

namespace NorvUtil {

// A raster of the bitmap's pixels (opaque; 1 bit per pixel for monochrome
// bitmaps).  Throws std::runtime_error "invalid bitmap handle" for a null
// handle or one that names no bitmap.  One reference for the caller.
NorvCore::IRaster* MakeRasterFromBitmap(HBITMAP bitmap);
// A raster of the icon's pixels with their transparency.  Throws
// std::runtime_error "invalid icon handle" for a handle that names no icon.
NorvCore::IRaster* MakeRasterFromIcon(HICON icon);
// The raster of the icon the list gives for image `index` (the icon is
// destroyed afterwards); null when the list gives none (an unknown list, an
// index out of range).
NorvCore::IRaster* MakeRasterFromImageList(HIMAGELIST list, int index);

}  // namespace NorvUtil

// Icons: pictures with transparency that windows, menus and image lists
// show, as numbered handles (HICON) looked up on every use, so that an
// unknown or destroyed handle finds nothing.  Icons are kept as 32-bit
// pixels 0xAARRGGBB, top row first, at most 256 x 256 (the largest icon
// size there is).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

struct ICONINFO {
    BOOL fIcon;  // TRUE for an icon; icons here have no hot spot, so
    DWORD xHotspot;  // these three are not used
    DWORD yHotspot;
    HBITMAP hbmMask;   // white where the icon is transparent
    HBITMAP hbmColor;  // the colours
};

// An icon from a colour bitmap and a mask bitmap of the same size (both
// copied; the caller keeps and deletes its bitmaps).  Null without either
// bitmap, for bitmaps that do not exist, of different or too large sizes.
HICON CreateIconIndirect(const ICONINFO* info);
BOOL DestroyIcon(HICON icon);

// An icon of width x height pixels with their alpha; null for sizes outside
// 1..256 or without pixels.
HICON create_icon(int width, int height, const uint32_t* argb);
// The size and pixels of an icon; false for a handle that names no icon.
bool icon_pixels(HICON icon, int* width, int* height, std::vector<uint32_t>* argb);

// Image lists in the manner of the Win32 common controls: a numbered list of
// pictures of one size, filled from bitmap strips (with a mask) or from
// icons, each taken out again as an icon.  Handles (HIMAGELIST) are numbers
// looked up on every use; an unknown or destroyed handle finds nothing.
// Pictures are kept as 32-bit pixels with alpha; a list holds at most
// imaging::kMaxPixels pixels in all.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/win32/icon.h"

struct IMAGELIST__;
using HIMAGELIST = IMAGELIST__*;

// ImageList_Create flags: with ILC_MASK the mask given to ImageList_Add
// decides what is transparent; the colour depth flags are accepted (the
// pictures are always kept with 32 bits).
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;
// ImageList_GetIcon drawing styles.
constexpr UINT ILD_NORMAL = 0x0000;

// A list of images of cx x cy pixels (1..256 each); null otherwise.  The
// initial and growth counts are hints and change nothing here.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// The number of images; 0 for an unknown list.
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Appends the images of a bitmap strip (its width divided by the list's
// image width, the rest of the strip ignored; as many rows as the list's
// image height, the strip being at least that tall).  With ILC_MASK the
// mask bitmap (of the strip's size) is white where the images are
// transparent.  The index of the first new image, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Replaces image i by the icon (stretched to the list's size by the nearest
// pixels), or appends it when i is -1.  The image's index, -1 on failure.
int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    return ImageList_ReplaceIcon(list, -1, icon);
}
// Draws image i at (x, y) of a DC with its alpha over what is there; FALSE
// for an unknown list or an index out of range (nothing drawn).
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style);
// A new icon of image i, which the caller destroys; null for an unknown
// list or an index out of range.
HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT flags);

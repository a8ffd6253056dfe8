/*
 * Three independent GDI helpers. The off-screen surface pairs a memory DC with a bitmap and shifts
 * its origin, so callers draw in target coordinates and then blit. The frame routine keeps no
 * state: the caller passes each returned phase into the next call to make the outline move. The
 * region helpers scan a bitmap row by row into rectangles and hand the resulting region to a
 * window.
 */
#include "platform/gdi/draw_util.h"

#include <vector>

namespace NorvUtil {

memory_dc::memory_dc(HDC target, const RECT& rect) : rect_(rect) {
    dc_ = CreateCompatibleDC(target);
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // An empty or inverted rect still gets a bitmap of at least 1x1, while blit keeps using the
    // real extents.
    bitmap_ = CreateCompatibleBitmap(target, w > 0 ? w : 1, h > 0 ? h : 1);
    if (bitmap_) old_bitmap_ = SelectObject(dc_, bitmap_);
    // For a rect starting at (100, 50), drawing at (100, 50) lands on bitmap pixel (0, 0).
    SetViewportOrgEx(dc_, -rect.left, -rect.top, nullptr);
}

memory_dc::~memory_dc() {
    release();
}

void memory_dc::blit(HDC target, int x, int y) const {
    if (!dc_) return;
    // The source rectangle in the memory DC's (shifted) logical coordinates.
    BitBlt(target, x, y, rect_.right - rect_.left, rect_.bottom - rect_.top, dc_, rect_.left,
           rect_.top, SRCCOPY);
}

void memory_dc::release() {
    if (!dc_) return;
    // GDI cannot delete a bitmap properly while it is selected into a DC, so the old one goes back
    // first.
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    if (bitmap_) DeleteObject(bitmap_);
    DeleteDC(dc_);
    // Cleared handles make a second release, including the destructor's, do nothing.
    dc_ = nullptr;
    bitmap_ = nullptr;
    old_bitmap_ = nullptr;
}

int draw_marching_frame(HDC hdc, const RECT& rect, int phase, COLORREF color, int pen_style,
                        int rop2) {
    // A rectangle with right < left or bottom < top is treated as empty: its
    // perimeter would be negative and walking it would never end.
    int64_t w = static_cast<int64_t>(rect.right) - rect.left;
    int64_t h = static_cast<int64_t>(rect.bottom) - rect.top;
    if (w < 0 || h < 0) return 0;
    int64_t perimeter = 2 * (w + h);
    if (perimeter == 0 || perimeter > 0x7FFFFFFF) return 0;
    // The remainder takes the sign of phase, so a negative one is shifted into 0..perimeter-1;
    // this guarantees that the side walk below ends within four sides.
    int64_t c = phase % perimeter;
    if (c < 0) c += perimeter;
    const int64_t sides[4] = {w, h, w, h};
    int i = 0;
    // For a 10x5 rect and phase 12, the top side uses up 10, leaving i = 1 and c = 2: the start is
    // two pixels down the right edge.
    while (c >= sides[i % 4]) {
        c -= sides[i % 4];
        ++i;
    }
    const POINT corners[4] = {{rect.left, rect.top},
                              {rect.right - 1, rect.top},
                              {rect.right - 1, rect.bottom - 1},
                              {rect.left, rect.bottom - 1}};
    const POINT& a = corners[i % 4];
    const POINT& b = corners[(i + 1) % 4];
    auto step = [](LONG from, LONG to) { return from < to ? 1 : from > to ? -1 : 0; };
    POINT start{static_cast<LONG>(a.x + step(a.x, b.x) * c),
                static_cast<LONG>(a.y + step(a.y, b.y) * c)};
    HPEN pen = CreatePen(pen_style, 0, color);
    int old_rop = SetROP2(hdc, rop2);
    HGDIOBJ old_pen = SelectObject(hdc, pen);
    MoveToEx(hdc, start.x, start.y, nullptr);
    // The fourth corner is corner i again, so the line after the loop only has to close the gap up
    // to the start.
    for (int k = 1; k <= 4; ++k) {
        const POINT& p = corners[(i + k) % 4];
        LineTo(hdc, p.x, p.y);
    }
    LineTo(hdc, start.x, start.y);
    SelectObject(hdc, old_pen);
    SetROP2(hdc, old_rop);
    DeleteObject(pen);
    return static_cast<int>((phase + 1) % perimeter);
}

HRGN region_from_bitmap(HBITMAP bitmap) {
    if (!bitmap || bitmap->bpp % 8 != 0) return nullptr;
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(bitmap->surface);
    int w = bitmap->width, h = bitmap->height;
    // The mask drops the top byte, so pixels differing only there count as the same colour.
    uint32_t key = bitmap->row(0)[0] & 0xFFFFFF;
    // The whole image minus the runs of the key colour: the runs of other
    // colours, row by row.
    std::vector<RECT> kept;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = bitmap->row(y);
        for (int x = 0; x < w;) {
            if ((row[x] & 0xFFFFFF) == key) {
                ++x;
                continue;
            }
            int start = x;
            while (x < w && (row[x] & 0xFFFFFF) != key) ++x;
            // Right and bottom are exclusive: pixels 3 to 5 of row 2 become {3, 2, 6, 3}.
            kept.push_back(RECT{start, y, x, y + 1});
        }
    }
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    region->rects = gdi::region_combine(kept, {}, RGN_OR);
    return region;
}

void set_window_region_from_bitmap(window_region_target& window, HBITMAP bitmap) {
    // The window owns the region from here on, so it is not deleted; a null result leaves the
    // window untouched.
    if (HRGN r = region_from_bitmap(bitmap)) window.set_window_region(r, true);
}

}  // namespace NorvUtil

// Small drawing helpers shared by the map window, the overview mini-map and
// the result grid: an off-screen surface for one rectangle, the animated
// dotted frame of rubber bands, and a window shape cut from a bitmap.
#pragma once

#include "platform/gdi/gdi.h"

namespace NorvUtil {

// An off-screen surface for one rectangle of a target DC.  Its viewport
// origin is moved to (-left, -top), so drawing code uses the target's
// coordinates.  Invariant: while created, the compatible bitmap is selected.
class memory_dc {
public:
    memory_dc(HDC target, const RECT& rect);
    ~memory_dc();
    memory_dc(const memory_dc&) = delete;
    memory_dc& operator=(const memory_dc&) = delete;

    HDC dc() const { return dc_; }
    const RECT& rect() const { return rect_; }
    // Copies the whole surface to (x, y) of the target (plain copy).
    void blit(HDC target, int x, int y) const;
    // Selects the old bitmap back and deletes the bitmap and the DC.
    void release();

private:
    HDC dc_ = nullptr;
    RECT rect_{};
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_bitmap_ = nullptr;
};

// Draws the outline of rect with a patterned pen whose start moves one pixel
// per call; returns the next phase.  An empty (or inverted) rectangle draws
// nothing and returns 0.
int draw_marching_frame(HDC hdc, const RECT& rect, int phase, COLORREF color, int pen_style,
                        int rop2);

// The window end of set_window_region_from_bitmap: whatever can take a region.
class window_region_target {
public:
    virtual ~window_region_target() = default;
    // Takes ownership of the region.
    virtual void set_window_region(HRGN region, bool redraw) = 0;
};

// The region of the whole bitmap without the pixels of its top-left colour;
// null when the bitmap's pixels are not whole bytes (monochrome bitmaps).
HRGN region_from_bitmap(HBITMAP bitmap);

// Gives the window the region of region_from_bitmap (when there is one).
void set_window_region_from_bitmap(window_region_target& window, HBITMAP bitmap);

}  // namespace NorvUtil

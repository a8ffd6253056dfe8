// The double-size buffer of anti-aliased drawing: the first layers are drawn
// into a bitmap of twice the desktop's size (the screen doubles its device
// coordinates meanwhile), which is then reduced by a 2 x 2 average and copied
// onto the screen's device context.
//
// The bitmap is a bottom-up 32-bit DIB section; the reduction works in place
// on its stored rows: output row k (stored order) from stored rows 2k and
// 2k + 1, so the reduced picture lies in the bottom half of the bottom-up
// bitmap, at (0, H / 2) in top-down coordinates.
//
// When the screen's drawing is narrowed to a part of the device (a strip the
// map view redraws), only that part is filled, reduced and copied: the
// pixels of the part come out as a whole-buffer pass would give them, and
// the screen's picture outside the part is left as it was.  A clip region on
// the screen's device context narrows the part to its box; while the buffer
// is selected, drawing is clipped to the doubled part, and the context's own
// clip comes back at End.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

class IVLScreen;

class SupersamplingBuffer {
public:
    SupersamplingBuffer() = default;
    ~SupersamplingBuffer();
    SupersamplingBuffer(const SupersamplingBuffer&) = delete;
    SupersamplingBuffer& operator=(const SupersamplingBuffer&) = delete;

    // Sets the screen's supersampling to the in-use flag; when in use, selects
    // the (re)made bitmap into the screen's DC and fills it with colour.
    // False when the bitmap cannot be made (the draw then goes direct).
    bool Begin(IVLScreen* screen, COLORREF colour);
    // Selects the previous bitmap back, reduces and copies the picture.
    void End(IVLScreen* screen);
    // The device rectangle of the current pass (reduced-size pixels).
    const RECT& Part() const { return part_; }

    bool in_use = false;
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t* bits_ = nullptr;
    int32_t stride_ = 0;
    RECT part_{0, 0, 0, 0};
    HRGN saved_clip_ = nullptr;  // the context's clip while the buffer is selected
    bool had_clip_ = false;
    bool clipped_ = false;
};

// The 2 x 2 average in place over stored rows of `stride` bytes, 4 bytes per
// pixel (the first three colour bytes averaged, truncating).
void DownsampleInPlace(uint8_t* bits, int32_t width, int32_t height, int32_t stride);
// The same for the output pixels of one rectangle only, in top-down output
// coordinates of the reduced picture (row y of it is stored row
// height / 2 - 1 - y); it is cut to the picture.  Other pixels are left as
// they are.
void DownsamplePartInPlace(uint8_t* bits, int32_t width, int32_t height, int32_t stride,
                           const RECT& part);

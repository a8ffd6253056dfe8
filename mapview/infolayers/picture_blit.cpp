/*
 * Copies a picture once into a GDI bitmap whose pixels are already prepared for the chosen mode,
 * so that Draw needs a single stretch call. The constructor converts the pixels and selects the
 * bitmap into a memory DC; if a step fails, ok() stays false and Draw does nothing.
 */
#include "mapview/infolayers/picture_blit.h"

namespace NorvMap {

bool DrawablePicture(const imaging::picture* p) {
    // Widening to size_t before multiplying keeps a large width times height from overflowing int.
    return p && !p->empty() && p->pixels.size() >= static_cast<size_t>(p->width) * p->height;
}

PictureBitmap::PictureBitmap(std::shared_ptr<const imaging::picture> p, mode m)
    : picture_(std::move(p)), mode_(m) {
    if (!DrawablePicture(picture_.get())) return;
    const imaging::picture& src = *picture_;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = src.width;
    // A negative height makes the rows run top down, so row y of the picture is row y of the
    // bitmap.
    info.bmiHeader.biHeight = -src.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_ || !bits) return;
    auto* out = static_cast<uint32_t*>(bits);
    for (int y = 0; y < src.height; ++y) {
        for (int x = 0; x < src.width; ++x) {
            uint32_t v = src.at(x, y);
            uint32_t a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            switch (m) {
                case mode::over_white:
                    // Adding 127 rounds to the nearest value: black with alpha 128 becomes (255 *
                    // 127 + 127) / 255 = 127.
                    r = (r * a + 255 * (255 - a) + 127) / 255;
                    g = (g * a + 255 * (255 - a) + 127) / 255;
                    b = (b * a + 255 * (255 - a) + 127) / 255;
                    a = 255;
                    break;
                case mode::masked:
                    if (a >= 128) {
                        a = 255;
                    } else {
                        // The colour must be cleared too: AlphaBlend adds source colour as
                        // premultiplied, so any left over would still tint the target.
                        a = r = g = b = 0;
                    }
                    break;
                case mode::blend:
                    if (a != 255) {
                        r = (r * a + 127) / 255;
                        g = (g * a + 127) / 255;
                        b = (b * a + 127) / 255;
                    }
                    break;
            }
            out[static_cast<size_t>(y) * src.width + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_) old_ = SelectObject(dc_, bitmap_);
}

PictureBitmap::~PictureBitmap() {
    if (dc_) {
        // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
}

void PictureBitmap::Draw(HDC dc, const RECT& r) const {
    if (!ok()) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    const imaging::picture& p = *picture_;
    if (mode_ == mode::over_white) {
        StretchBlt(dc, r.left, r.top, w, h, dc_, 0, 0, p.width, p.height, SRCCOPY);
    } else {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, r.left, r.top, w, h, dc_, 0, 0, p.width, p.height, blend);
    }
}

}  // namespace NorvMap

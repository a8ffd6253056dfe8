/*
 * Copies pixels between decoded pictures and GDI bitmaps row by row, forcing the top byte to
 * opaque in both directions; PNG saving reuses the bitmap-to-picture copy.
 */
#include "platform/gdi/picture_bitmap.h"

#include <cstdio>

namespace gdi {

HBITMAP bitmap_from_picture(const imaging::picture& p, bool blend_white) {
    // The pixel count must match the dimensions, since the loops below visit every position.
    if (p.empty() || p.pixels.size() != static_cast<size_t>(p.width) * p.height) return nullptr;
    HBITMAP b = CreateCompatibleBitmap(nullptr, p.width, p.height);
    if (!b) return nullptr;
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty after they
    // are changed.
    cairo_surface_flush(b->surface);
    for (int y = 0; y < p.height; ++y) {
        uint32_t* row = b->row(y);
        for (int x = 0; x < p.width; ++x) {
            uint32_t v = p.at(x, y);
            if (blend_white) {
                uint32_t a = v >> 24, out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    uint32_t c = (v >> shift) & 0xFF;
                    // Weighs the channel against white, with 127 added to round: c = 100, a = 128
                    // gives (12800 + 32385 + 127) / 255 = 177. The result never exceeds 255, so
                    // channels can't spill into each other.
                    out |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
                }
                v = out;
            }
            row[x] = v | 0xFF000000u;
        }
    }
    cairo_surface_mark_dirty(b->surface);
    return b;
}

imaging::picture picture_from_bitmap(HBITMAP b) {
    imaging::picture p;
    if (!b) return p;
    cairo_surface_flush(b->surface);
    p.width = b->width;
    p.height = b->height;
    p.bits_per_pixel = b->bpp;
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        const uint32_t* row = b->row(y);
        for (int x = 0; x < p.width; ++x)
            p.pixels[static_cast<size_t>(y) * p.width + x] = row[x] | 0xFF000000u;
    }
    return p;
}

bool save_png(HDC hdc, const std::string& path) {
    // Printer and metafile DCs have no image and fail here.
    if (!hdc || !hdc->image()) return false;
    std::vector<uint8_t> png = imaging::encode_png(picture_from_bitmap(hdc->image()));
    if (png.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so the file is closed even after a short write; it can also report a
    // failed flush.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace gdi

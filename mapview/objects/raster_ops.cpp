/*
 * Works on pictures as 32-bit ARGB pixels: one function brightens them by adding a colour, the
 * other turns them by looking up a source pixel for each output pixel. The source is never
 * altered. A turn by a multiple of 360 degrees hands back the very picture it was given, so a
 * result may be shared with other holders.
 */
#include "mapview/objects/raster_ops.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace NorvUtil {
namespace {

// Each channel is capped on its own so that a sum cannot spill into its neighbour: 0x80C81010 plus
// (100, 0, 5) gives 0x80FF1015, red 200 + 100 stopping at 255.
uint32_t add_colour(uint32_t argb, int r, int g, int b) {
    int pr = std::min(255, int((argb >> 16) & 0xFF) + r);
    int pg = std::min(255, int((argb >> 8) & 0xFF) + g);
    int pb = std::min(255, int(argb & 0xFF) + b);
    return (argb & 0xFF000000u) | (uint32_t(pr) << 16) | (uint32_t(pg) << 8) | uint32_t(pb);
}

}  // namespace

std::shared_ptr<const imaging::picture> HighlightPicture(const imaging::picture& picture,
                                                         COLORREF colour) {
    if (picture.empty()) throw std::runtime_error("");
    auto copy = std::make_shared<imaging::picture>(picture);
    int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    // A pixel whose index lies beyond the palette keeps its old colour, and so do all pixels when
    // there is not one index for each.
    if (!copy->palette.empty()) {
        for (uint32_t& entry : copy->palette) entry = add_colour(entry, r, g, b);
        // The pixels follow their palette entries.
        if (copy->indices.size() == copy->pixels.size())
            for (size_t i = 0; i < copy->pixels.size(); ++i)
                if (copy->indices[i] < copy->palette.size())
                    copy->pixels[i] = copy->palette[copy->indices[i]];
    } else {
        for (uint32_t& p : copy->pixels) p = add_colour(p, r, g, b);
    }
    return copy;
}

std::shared_ptr<const imaging::picture> RotatePicture(
    const std::shared_ptr<const imaging::picture>& picture, int degrees) {
    if (!picture || picture->empty()) return nullptr;
    // The inner remainder is negative for negative input, hence the second step: -90 becomes 270.
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees == 0) return picture;
    const imaging::picture& src = *picture;
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double w = src.width, h = src.height;
    // The 1e-9 absorbs rounding noise. At 90 degrees the computed cosine is about 6e-17, so a
    // picture 100 wide and 50 high would otherwise come out 51 wide instead of 50.
    const int64_t out_w = int64_t(std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-9));
    const int64_t out_h = int64_t(std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-9));
    if (!imaging::dimensions_ok(out_w, out_h, nullptr)) return nullptr;
    auto out = std::make_shared<imaging::picture>();
    out->width = int(out_w);
    out->height = int(out_h);
    out->bits_per_pixel = 32;
    out->pixels.assign(size_t(out_w * out_h), 0);
    const double cx = w / 2, cy = h / 2, ox = out_w / 2.0, oy = out_h / 2.0;
    bool transparent = false;
    for (int64_t y = 0; y < out_h; ++y) {
        for (int64_t x = 0; x < out_w; ++x) {
            // Screen y runs down: turning counter-clockwise on the screen
            // maps an output pixel back by the inverse turn.
            double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
            // Offsets run from centre to centre, measured at pixel middles. At 90 degrees this is
            // sx = cx - dy and sy = cy + dx, so the top of the output reads the right side of the
            // source.
            double sx = c * dx - s * dy + cx, sy = s * dx + c * dy + cy;
            int ix = int(std::floor(sx)), iy = int(std::floor(sy));
            if (ix < 0 || iy < 0 || ix >= src.width || iy >= src.height) {
                transparent = true;
                continue;
            }
            uint32_t p = src.at(ix, iy);
            out->pixels[size_t(y * out_w + x)] = p;
            if ((p >> 24) != 0xFF) transparent = true;
        }
    }
    out->has_alpha = transparent;
    return out;
}

}  // namespace NorvUtil

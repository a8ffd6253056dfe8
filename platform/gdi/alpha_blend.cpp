// AlphaBlend: a source rectangle composed over the destination with a
// constant opacity and, with AC_SRC_ALPHA, the source's own premultiplied
// alpha (the top byte of each 32-bit source pixel, as a DIB section holds it).
// The source pixels are copied into an ARGB surface and painted through
// cairo, so the blend works on every kind of DC (screens, bitmaps, printers,
// metafiles).
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/recorder.h"

using namespace gdi;

namespace {

// The per-pixel blend of the common case: a source of the destination's
// size drawn into an image at whole device pixels.  The pixels are composed
// in place (each source pixel scaled by the constant alpha, then over the
// destination), within the DC's clip rectangles and the image.
void blend_in_place(dc_object* dst, bitmap_object* db, bitmap_object* sb, int dx, int dy, int ox,
                    int oy, int w, int h, BLENDFUNCTION blend) {
    const bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    const uint32_t ca = blend.SourceConstantAlpha;
    std::vector<RECT> parts;
    RECT whole{dx, dy, dx + w, dy + h};
    RECT image{0, 0, db->width, db->height};
    IntersectRect(&whole, &whole, &image);
    if (dst->s.has_clip) {
        for (const RECT& c : dst->s.clip) {
            RECT r;
            if (IntersectRect(&r, &whole, &c)) parts.push_back(r);
        }
    } else if (!IsRectEmpty(&whole)) {
        parts.push_back(whole);
    }
    if (parts.empty()) return;
    cairo_surface_flush(sb->surface);
    cairo_surface_flush(db->surface);
    for (const RECT& r : parts) {
        for (int y = r.top; y < r.bottom; ++y) {
            const uint32_t* in = sb->row(oy + (y - dy)) + ox + (r.left - dx);
            uint32_t* out = db->row(y) + r.left;
            for (int x = 0; x < r.right - r.left; ++x) {
                uint32_t p = in[x];
                uint32_t a = per_pixel ? p >> 24 : 255;
                uint32_t sr = std::min((p >> 16) & 0xFF, per_pixel ? a : 255u);
                uint32_t sg = std::min((p >> 8) & 0xFF, per_pixel ? a : 255u);
                uint32_t sbl = std::min(p & 0xFF, per_pixel ? a : 255u);
                if (ca != 255) {
                    a = (a * ca + 127) / 255;
                    sr = (sr * ca + 127) / 255;
                    sg = (sg * ca + 127) / 255;
                    sbl = (sbl * ca + 127) / 255;
                }
                if (a == 0 && sr == 0 && sg == 0 && sbl == 0) continue;
                const uint32_t d = out[x], k = 255 - a;
                const uint32_t r8 = sr + (((d >> 16) & 0xFF) * k + 127) / 255;
                const uint32_t g8 = sg + (((d >> 8) & 0xFF) * k + 127) / 255;
                const uint32_t b8 = sbl + ((d & 0xFF) * k + 127) / 255;
                out[x] = (d & 0xFF000000u) | (std::min(r8, 255u) << 16) |
                         (std::min(g8, 255u) << 8) | std::min(b8, 255u);
            }
        }
    }
    cairo_surface_mark_dirty(db->surface);
}

}  // namespace

BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
    if (!dst || !src || blend.BlendOp != AC_SRC_OVER) return FALSE;
    bitmap_object* sb = src->image();
    if (!sb || !sb->surface) return FALSE;
    POINT pts[4] = {{x, y}, {x + w, y + h}, {sx, sy}, {sx + sw, sy + sh}};
    record_call(dst, "AlphaBlend", pts, 4, {}, blend.SourceConstantAlpha);
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return w >= 0 && h >= 0 && sw >= 0 && sh >= 0;
    // Source rectangle in source device pixels, clipped to the bitmap.
    int ox = static_cast<int>(std::lround(src->dev_x(sx))),
        oy = static_cast<int>(std::lround(src->dev_y(sy)));
    if (ox < 0 || oy < 0 || ox + sw > sb->width || oy + sh > sb->height) return FALSE;
    {
        // Into an image at its own size and whole pixels: composed in place.
        const double ddx = dst->dev_x(x), ddy = dst->dev_y(y);
        const double ddw = dst->dev_x(x + w) - ddx, ddh = dst->dev_y(y + h) - ddy;
        bitmap_object* db = dst->image();
        if (db && db->surface && db->bpp == 32 && db != sb && ddw == sw && ddh == sh &&
            ddx == std::floor(ddx) && ddy == std::floor(ddy) && std::fabs(ddx) < 1e7 &&
            std::fabs(ddy) < 1e7) {
            blend_in_place(dst, db, sb, static_cast<int>(ddx), static_cast<int>(ddy), ox, oy, sw,
                           sh, blend);
            return TRUE;
        }
    }
    cairo_surface_flush(sb->surface);
    cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
    if (cairo_surface_status(tmp) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tmp);
        return FALSE;
    }
    auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tmp));
    int stride = cairo_image_surface_get_stride(tmp) / 4;
    bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    for (int row = 0; row < sh; ++row) {
        const uint32_t* in = sb->row(oy + row) + ox;
        for (int col = 0; col < sw; ++col) {
            uint32_t p = in[col];
            if (!per_pixel) {
                p |= 0xFF000000u;
            } else {
                // Premultiplied colour channels never exceed alpha.
                uint32_t a = p >> 24;
                uint32_t r = std::min((p >> 16) & 0xFF, a), g = std::min((p >> 8) & 0xFF, a),
                         b = std::min(p & 0xFF, a);
                p = (a << 24) | (r << 16) | (g << 8) | b;
            }
            out[static_cast<size_t>(row) * stride + col] = p;
        }
    }
    cairo_surface_mark_dirty(tmp);
    double dx = dst->dev_x(x), dy = dst->dev_y(y);
    double dw = dst->dev_x(x + w) - dx, dh = dst->dev_y(y + h) - dy;
    cairo_t* cr = dst->context();
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, tmp, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             dw == sw && dh == sh ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    // A stretched source repeats its edge pixels outward, so that its border
    // rows and columns are not blended with the transparent outside (which
    // would leave faint seams between the parts of a stretched frame).
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, blend.SourceConstantAlpha / 255.0);
    cairo_restore(cr);
    cairo_surface_destroy(tmp);
    return TRUE;
}

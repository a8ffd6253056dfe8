/*
 * Turns decoded pictures into premultiplied cairo surfaces and paints them into a DC, stretched,
 * tiled or in nine slices, and fills translucent rectangles. A caller gets a surface from the
 * cache and passes it to one of the drawing functions; the cache goes on owning it. The drawing
 * functions map their logical rectangle to a device box of positive size and work from there in
 * device pixels on the DC's cairo context. Clips and transforms are set between cairo_save and
 * cairo_restore, so that later drawing on the same DC is not affected.
 */
#include "platform/html/picture_draw.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_objects.h"

namespace html {

picture_cache::~picture_cache() {
    clear();
}

// Drops the cache's own reference to each surface. A pointer got from surface() must not be used
// after this, nor after the cache is gone, unless the caller took a cairo reference of its own.
void picture_cache::clear() {
    for (auto& [k, e] : entries_)
        if (e.surface) cairo_surface_destroy(e.surface);
    entries_.clear();
}

cairo_surface_t* picture_cache::surface(const std::shared_ptr<const imaging::picture>& p) {
    // The pixel loop below reads width times height pixels, so a shorter buffer is refused here.
    // The product is taken in size_t, as it could overflow an int.
    if (!p || p->empty() || p->pixels.size() < static_cast<size_t>(p->width) * p->height)
        return nullptr;
    // The key is the picture's address. It cannot come to stand for another picture while the
    // entry exists, because the entry holds a shared_ptr to the picture it was made from.
    auto it = entries_.find(p.get());
    if (it != entries_.end()) return it->second.surface;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p->width, p->height);
    // Cairo reports failure by an error surface, not by null, and that one has to be destroyed
    // too. The failure is not stored, so the next call tries again.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    // Cairo gives the row length in bytes; divided by 4 it counts 32-bit pixels, the unit in which
    // data is indexed.
    int stride = cairo_image_surface_get_stride(s) / 4;
    for (int y = 0; y < p->height; ++y) {
        for (int x = 0; x < p->width; ++x) {
            uint32_t v = p->at(x, y);
            uint32_t a = v >> 24;
            uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            // Cairo's ARGB32 wants colours already multiplied by alpha. Adding 127 rounds to the
            // nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100. Opaque pixels would
            // come out unchanged, so they skip the sums.
            if (a != 255) {
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            data[static_cast<size_t>(y) * stride + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Tells cairo that the pixels were written behind its back; it pairs with the flush before the
    // loop.
    cairo_surface_mark_dirty(s);
    entries_[p.get()] = entry{p, s};
    return s;
}

namespace {

// The device box of a logical rectangle (normalised).
void device_box(HDC dc, const RECT& r, double& x, double& y, double& w, double& h) {
    // A logical axis may run against the device axis, so the right edge can land left of the left
    // one. Edges at 100 and 40 give x = 40 and w = 60.
    double x0 = dc->dev_x(r.left), x1 = dc->dev_x(r.right);
    double y0 = dc->dev_y(r.top), y1 = dc->dev_y(r.bottom);
    x = std::min(x0, x1);
    y = std::min(y0, y1);
    w = std::fabs(x1 - x0);
    h = std::fabs(y1 - y0);
}

// Paints the surface region (sx, sy, sw, sh) into the device box; the
// filter samples only that region, so slices do not bleed into each other.
void paint_part(cairo_t* cr, cairo_surface_t* s, double sx, double sy, double sw, double sh,
                double dx, double dy, double dw, double dh) {
    // Slices with an inset of 0 arrive here empty. Leaving early also keeps the divisions by sw
    // and sh below from dividing by zero.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_surface_t* part = cairo_surface_create_for_rectangle(s, sx, sy, sw, sh);
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    // The clip is set first, while user space is still device pixels. After the translation and
    // scaling one unit is one picture pixel, so the part placed at (0, 0) fills the box exactly.
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, part, 0, 0);
    bool exact = std::fabs(dw - sw) < 0.01 && std::fabs(dh - sh) < 0.01;
    cairo_pattern_set_filter(cairo_get_source(cr),
                             exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Smoothing at the border then takes in repeated edge pixels rather than transparent ones,
    // which would leave faint seams between slices.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

}  // namespace

void draw_picture(HDC dc, cairo_surface_t* picture, const RECT& dst) {
    if (!dc || !picture) return;
    double x, y, w, h;
    device_box(dc, dst, x, y, w, h);
    cairo_t* cr = dc->context();
    paint_part(cr, picture, 0, 0, cairo_image_surface_get_width(picture),
               cairo_image_surface_get_height(picture), x, y, w, h);
}

void draw_picture_tiled(HDC dc, cairo_surface_t* picture, int x, int y, int tile_w, int tile_h,
                        bool repeat_x, bool repeat_y, const RECT& area) {
    if (!dc || !picture || tile_w <= 0 || tile_h <= 0) return;
    RECT a = area;
    // Without repetition the area is cut to the one tile on that axis: with x = 10 and tile_w =
    // 20, an area from 0 to 100 becomes 10 to 30.
    if (!repeat_x) {
        a.left = std::max<LONG>(a.left, x);
        a.right = std::min<LONG>(a.right, x + tile_w);
    }
    if (!repeat_y) {
        a.top = std::max<LONG>(a.top, y);
        a.bottom = std::min<LONG>(a.bottom, y + tile_h);
    }
    if (a.left >= a.right || a.top >= a.bottom) return;
    double ax, ay, aw, ah;
    device_box(dc, a, ax, ay, aw, ah);
    // Pictures stay upright whatever the direction of the logical axes.
    double ox = std::min(dc->dev_x(x), dc->dev_x(x + tile_w));
    double oy = std::min(dc->dev_y(y), dc->dev_y(y + tile_h));
    // Device pixels for one picture pixel: a tile 30 units wide, at 2 device pixels a unit, from a
    // picture 20 pixels wide gives 3.
    double sx = std::fabs(dc->sx()) * tile_w / cairo_image_surface_get_width(picture);
    double sy = std::fabs(dc->sy()) * tile_h / cairo_image_surface_get_height(picture);
    cairo_t* cr = dc->context();
    cairo_save(cr);
    cairo_rectangle(cr, ax, ay, aw, ah);
    cairo_clip(cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(picture);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    bool exact = std::fabs(std::fabs(sx) - 1) < 1e-6 && std::fabs(std::fabs(sy) - 1) < 1e-6;
    cairo_pattern_set_filter(pat, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Pattern space is picture pixels; user space is device pixels.
    cairo_matrix_t m;
    // Scaling and then moving takes picture pixels to device pixels. Cairo wants the opposite
    // direction for a pattern, hence the inversion: with a scale of 3 and ox = 10, device pixel 40
    // reads picture pixel 10.
    cairo_matrix_init_scale(&m, sx, sy);
    cairo_matrix_t t;
    cairo_matrix_init_translate(&t, ox, oy);
    cairo_matrix_multiply(&m, &m, &t);
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    cairo_paint(cr);
    cairo_pattern_destroy(pat);
    cairo_restore(cr);
}

void draw_picture_nine(HDC dc, cairo_surface_t* picture, int top, int right, int bottom, int left,
                       const RECT& dst) {
    if (!dc || !picture) return;
    int pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    // Top and left are limited first and the opposite insets get what remains, so no slice is
    // negative: with ph = 20, a top of 15 and a bottom of 10 become 15 and 5.
    top = std::clamp(top, 0, ph);
    bottom = std::clamp(bottom, 0, ph - top);
    left = std::clamp(left, 0, pw);
    right = std::clamp(right, 0, pw - left);
    double x, y, w, h;
    device_box(dc, dst, x, y, w, h);
    // Insets in device pixels, shrunk together when the box is too small.
    double scale_x = std::fabs(dc->sx()), scale_y = std::fabs(dc->sy());
    double l = left * scale_x, r = right * scale_x, t = top * scale_y, b = bottom * scale_y;
    // Both insets shrink by one factor and keep their proportion. With l = 30, r = 10 and w = 20,
    // k is 0.5, giving 15 and 5; the middle column is then 0 wide and paint_part() skips it.
    if (l + r > w && l + r > 0) {
        double k = w / (l + r);
        l *= k;
        r *= k;
    }
    if (t + b > h && t + b > 0) {
        double k = h / (t + b);
        t *= k;
        b *= k;
    }
    double sxs[3] = {0, static_cast<double>(left), static_cast<double>(pw - right)};
    double sws[3] = {static_cast<double>(left), static_cast<double>(pw - left - right),
                     static_cast<double>(right)};
    double sys[3] = {0, static_cast<double>(top), static_cast<double>(ph - bottom)};
    double shs[3] = {static_cast<double>(top), static_cast<double>(ph - top - bottom),
                     static_cast<double>(bottom)};
    double dxs[3] = {x, x + l, x + w - r};
    double dws[3] = {l, w - l - r, r};
    double dys[3] = {y, y + t, y + h - b};
    double dhs[3] = {t, h - t - b, b};
    cairo_t* cr = dc->context();
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            paint_part(cr, picture, sxs[i], sys[j], sws[i], shs[j], dxs[i], dys[j], dws[i], dhs[j]);
}

void fill_alpha(HDC dc, const RECT& r, COLORREF color, int alpha) {
    if (!dc || alpha <= 0 || r.left >= r.right || r.top >= r.bottom) return;
    // Full opacity needs no blending and goes through the ordinary GDI fill. Rectangles with
    // swapped edges were already turned away above, unlike in the picture functions.
    if (alpha >= 255) {
        HBRUSH b = CreateSolidBrush(color);
        FillRect(dc, &r, b);
        DeleteObject(b);
        return;
    }
    double x, y, w, h;
    device_box(dc, r, x, y, w, h);
    cairo_t* cr = dc->context();
    cairo_save(cr);
    cairo_set_source_rgba(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                          GetBValue(color) / 255.0, alpha / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace html

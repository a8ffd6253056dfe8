// Lines, shapes and fills: pens and brushes resolved to cairo sources, and
// the bitwise path for raster operations other than plain copy.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "platform/gdi/aliased_raster.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/recorder.h"

namespace gdi {

uint32_t apply_rop2(int rop2, uint32_t p, uint32_t d) {
    // Code n is the truth table n - 1 over (pen bit, destination bit):
    // bit 3 for (1,1), bit 2 for (1,0), bit 1 for (0,1), bit 0 for (0,0).
    unsigned t = static_cast<unsigned>(rop2 - 1) & 15;
    uint32_t r = 0;
    if (t & 8) r |= p & d;
    if (t & 4) r |= p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 1) r |= ~p & ~d;
    return (r & 0xFFFFFF) | 0xFF000000u;
}

uint32_t apply_rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
    // Bits 16..23 hold the result for each combination: bit (P<<2 | S<<1 | D).
    unsigned t = (rop >> 16) & 0xFF;
    switch (t) {
        case 0xCC:
            return s;
        case 0xF0:
            return p;
        case 0xAA:
            return d;
    }
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(t & (1u << i))) continue;
        uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        r |= m;
    }
    return (r & 0xFFFFFF) | 0xFF000000u;
}

namespace {

// The six GDI hatches as 8x8 bit rows, most significant bit leftmost.
const uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

int wrap(int v, int n) {
    int r = v % n;
    return r < 0 ? r + n : r;
}

}  // namespace

bool brush_pixel(const dc_object& dc, const brush_object& b, int x, int y, uint32_t& out) {
    switch (b.lb.lbStyle) {
        case BS_SOLID:
            out = to_pixel(b.lb.lbColor);
            return true;
        case BS_HATCHED: {
            int px = wrap(x - dc.s.brush_org.x, 8), py = wrap(y - dc.s.brush_org.y, 8);
            bool ink = (kHatches[b.lb.lbHatch % 6][py] >> (7 - px)) & 1;
            if (ink) {
                out = to_pixel(b.lb.lbColor);
                return true;
            }
            if (dc.s.bk_mode == TRANSPARENT) return false;
            out = to_pixel(dc.s.bk_color);
            return true;
        }
        case BS_PATTERN: {
            if (b.pw <= 0 || b.ph <= 0) return false;
            int px = wrap(x - dc.s.brush_org.x, b.pw), py = wrap(y - dc.s.brush_org.y, b.ph);
            size_t i = static_cast<size_t>(py) * b.pw + px;
            if (!b.mono) {
                out = b.pixels[i] | 0xFF000000u;
                return true;
            }
            // Clear bits take the text colour, set bits the background colour,
            // which a transparent background leaves unpainted.
            if (!b.bits[i]) {
                out = to_pixel(dc.s.text_color);
                return true;
            }
            if (dc.s.bk_mode == TRANSPARENT) return false;
            out = to_pixel(dc.s.bk_color);
            return true;
        }
    }
    return false;
}

cairo_pattern_t* brush_pattern(const dc_object& dc, const brush_object& b) {
    if (b.lb.lbStyle == BS_SOLID) {
        COLORREF c = b.lb.lbColor;
        return cairo_pattern_create_rgb(GetRValue(c) / 255.0, GetGValue(c) / 255.0,
                                        GetBValue(c) / 255.0);
    }
    if (b.lb.lbStyle != BS_HATCHED && b.lb.lbStyle != BS_PATTERN) return nullptr;
    int w = b.lb.lbStyle == BS_HATCHED ? 8 : b.pw, h = b.lb.lbStyle == BS_HATCHED ? 8 : b.ph;
    if (w <= 0 || h <= 0) return nullptr;
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(tile));
    int stride = cairo_image_surface_get_stride(tile) / 4;
    // The tile is laid out so that its pixel (0, 0) falls on the brush origin.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t px = 0;
            data[y * stride + x] =
                brush_pixel(dc, b, x + dc.s.brush_org.x, y + dc.s.brush_org.y, px) ? px : 0;
        }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -dc.s.brush_org.x, -dc.s.brush_org.y);
    cairo_pattern_set_matrix(pat, &m);
    return pat;
}

}  // namespace gdi

using namespace gdi;

namespace {

// Where the shape of one call goes: straight onto the surface with a cairo
// source, or, for raster operations, into a coverage mask that is combined
// bitwise with the destination pixels.
enum class paint_kind { fill, stroke };

struct pen_geometry {
    bool visible = false;
    double width = 1;      // device pixels
    bool cosmetic = true;  // one pixel wide: centred on pixel centres, butt ends
    std::vector<double> dashes;
};

pen_geometry pen_of(const dc_object& dc) {
    pen_geometry g;
    const LOGPEN& lp = dc.s.pen->lp;
    if (lp.lopnStyle == PS_NULL) return g;
    g.visible = true;
    double w =
        lp.lopnWidth.x <= 1 ? 1 : std::max(1.0, std::round(lp.lopnWidth.x * std::fabs(dc.sx())));
    g.width = w;
    g.cosmetic = w <= 1;
    // Dashed styles exist only for one-pixel pens; wider ones draw solid.
    if (g.cosmetic) {
        switch (lp.lopnStyle) {
            case PS_DASH:
                g.dashes = {18, 6};
                break;
            case PS_DOT:
                g.dashes = {3, 3};
                break;
            case PS_DASHDOT:
                g.dashes = {9, 6, 3, 6};
                break;
            case PS_DASHDOTDOT:
                g.dashes = {9, 3, 3, 3, 3, 3};
                break;
        }
    }
    return g;
}

void setup_stroke(cairo_t* cr, const pen_geometry& g) {
    cairo_set_line_width(cr, g.width);
    cairo_set_line_cap(cr, g.cosmetic ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, g.cosmetic ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
    cairo_set_dash(cr, g.dashes.empty() ? nullptr : g.dashes.data(),
                   static_cast<int>(g.dashes.size()), 0);
}

// Plain copies of a solid colour into a colour bitmap are painted by the
// aliased rasteriser, straight into the pixels; everything else (patterns,
// dashes, raster operations, printing and recording) goes through cairo.
bool direct_target(const dc_object& dc) {
    const bitmap_object* bm = dc.image();
    return bm && bm->bpp == 32 && bm->surface && dc.s.rop2 == R2_COPYPEN &&
           cairo_surface_status(bm->surface) == CAIRO_STATUS_SUCCESS;
}

bool direct_fill(const dc_object& dc) {
    return direct_target(dc) && dc.s.brush && dc.s.brush->lb.lbStyle == BS_SOLID;
}

bool direct_stroke(const dc_object& dc, const pen_geometry& g) {
    return direct_target(dc) && g.visible && g.dashes.empty();
}

// Runs paint_pixels(target) between the flush and the mark of the bitmap.
template <class F>
void paint_direct(dc_object& dc, F paint_pixels) {
    bitmap_object* bm = dc.image();
    cairo_surface_flush(bm->surface);
    paint_pixels(raster_target{bm, dc.s.has_clip ? &dc.s.clip : nullptr});
    cairo_surface_mark_dirty(bm->surface);
}

// Combines a coverage mask with the destination bitwise.  color_at gives the
// source pixel at a device position (false: leave the pixel).
template <class ColorAt>
void combine_mask(dc_object& dc, cairo_surface_t* mask, int x0, int y0, ColorAt color_at) {
    bitmap_object* bm = dc.image();
    cairo_surface_flush(mask);
    cairo_surface_flush(bm->surface);
    const uint8_t* m = cairo_image_surface_get_data(mask);
    int ms = cairo_image_surface_get_stride(mask);
    int mw = cairo_image_surface_get_width(mask), mh = cairo_image_surface_get_height(mask);
    for (int y = 0; y < mh; ++y) {
        int dy = y0 + y;
        if (dy < 0 || dy >= bm->height) continue;
        uint32_t* row = bm->row(dy);
        for (int x = 0; x < mw; ++x) {
            int dx = x0 + x;
            if (dx < 0 || dx >= bm->width || m[y * ms + x] < 128) continue;
            uint32_t src;
            if (color_at(dx, dy, src)) row[dx] = apply_rop2(dc.s.rop2, src, row[dx]);
        }
    }
    cairo_surface_mark_dirty(bm->surface);
}

// Paints a shape.  build(cr) adds the path (in device pixels); the fill rule
// and stroke setup are applied here.
template <class Build>
void paint(dc_object& dc, paint_kind kind, Build build) {
    cairo_t* cr = dc.context();
    pen_geometry g;
    if (kind == paint_kind::stroke) {
        g = pen_of(dc);
        if (!g.visible) return;
    } else {
        if (!dc.s.brush || dc.s.brush->lb.lbStyle == BS_NULL) return;
    }
    auto set_rules = [&](cairo_t* c) {
        cairo_set_fill_rule(
            c, dc.s.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        if (kind == paint_kind::stroke) setup_stroke(c, g);
    };
    bool bitwise = dc.s.rop2 != R2_COPYPEN && dc.image();
    if (!bitwise && dc.s.rop2 == R2_COPYPEN) {
        set_rules(cr);
        if (kind == paint_kind::fill) {
            const brush_object& b = *dc.s.brush;
            if (b.lb.lbStyle == BS_SOLID) {
                set_source_color(cr, b.lb.lbColor);
            } else {
                cairo_pattern_t* pat = brush_pattern(dc, b);
                if (!pat) return;
                cairo_set_source(cr, pat);
                cairo_pattern_destroy(pat);
            }
            build(cr);
            cairo_fill(cr);
            return;
        }
        // Dashed pens in opaque mode paint their gaps in the background colour.
        build(cr);
        if (!g.dashes.empty() && dc.s.bk_mode == OPAQUE) {
            cairo_set_dash(cr, nullptr, 0, 0);
            set_source_color(cr, dc.s.bk_color);
            cairo_stroke_preserve(cr);
            setup_stroke(cr, g);
        }
        set_source_color(cr, dc.s.pen->lp.lopnColor);
        cairo_stroke(cr);
        return;
    }
    if (!bitwise) {
        // Raster operations cannot be expressed on PDF or recording surfaces:
        // draw them as plain copies.
        int saved = dc.s.rop2;
        dc.s.rop2 = R2_COPYPEN;
        paint(dc, kind, build);
        dc.s.rop2 = saved;
        return;
    }
    // Bitwise: find the extent, render coverage, combine.
    set_rules(cr);
    build(cr);
    double x1, y1, x2, y2;
    if (kind == paint_kind::fill)
        cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    else
        cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    cairo_new_path(cr);
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    x1 = std::max(x1, cx1);
    y1 = std::max(y1, cy1);
    x2 = std::min(x2, cx2);
    y2 = std::min(y2, cy2);
    int ix = static_cast<int>(std::floor(x1)), iy = static_cast<int>(std::floor(y1));
    int w = static_cast<int>(std::ceil(x2)) - ix, h = static_cast<int>(std::ceil(y2)) - iy;
    if (w <= 0 || h <= 0) return;
    auto render = [&](bool gaps) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* mc = cairo_create(mask);
        cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
        cairo_set_tolerance(mc, kCurveTolerance);
        cairo_translate(mc, -ix, -iy);
        if (dc.s.has_clip) {
            for (const RECT& r : dc.s.clip)
                cairo_rectangle(mc, r.left, r.top, r.right - r.left, r.bottom - r.top);
            cairo_clip(mc);
        }
        set_rules(mc);
        if (gaps) cairo_set_dash(mc, nullptr, 0, 0);
        build(mc);
        if (kind == paint_kind::fill)
            cairo_fill(mc);
        else
            cairo_stroke(mc);
        cairo_destroy(mc);
        return mask;
    };
    if (kind == paint_kind::fill) {
        cairo_surface_t* mask = render(false);
        const brush_object& b = *dc.s.brush;
        combine_mask(dc, mask, ix, iy,
                     [&](int x, int y, uint32_t& out) { return brush_pixel(dc, b, x, y, out); });
        cairo_surface_destroy(mask);
        return;
    }
    if (!g.dashes.empty() && dc.s.bk_mode == OPAQUE) {
        cairo_surface_t* mask = render(true);
        uint32_t bk = to_pixel(dc.s.bk_color);
        combine_mask(dc, mask, ix, iy, [&](int, int, uint32_t& out) {
            out = bk;
            return true;
        });
        cairo_surface_destroy(mask);
    }
    cairo_surface_t* mask = render(false);
    uint32_t pen = to_pixel(dc.s.pen->lp.lopnColor);
    combine_mask(dc, mask, ix, iy, [&](int, int, uint32_t& out) {
        out = pen;
        return true;
    });
    cairo_surface_destroy(mask);
}

// Device coordinates of logical points; strokes of odd width run through
// pixel centres.  The points go into a buffer of the thread that each call
// of its kind reuses (a map draws thousands of shapes a frame); a buffer
// grown past a million coordinates is let go.
struct device_points {
    std::vector<double>& xy;
    explicit device_points(std::vector<double>& buffer) : xy(buffer) {
        if (xy.capacity() > (std::size_t(1) << 20)) std::vector<double>().swap(xy);
        xy.clear();
    }
    void add(const dc_object& dc, const POINT* p, int n, double offset) {
        xy.reserve(xy.size() + 2 * n);
        for (int i = 0; i < n; ++i) {
            xy.push_back(dc.dev_x(p[i].x) + offset);
            xy.push_back(dc.dev_y(p[i].y) + offset);
        }
    }
};

double stroke_offset(const dc_object& dc) {
    pen_geometry g = pen_of(dc);
    return static_cast<int>(g.width) % 2 == 1 ? 0.5 : 0.0;
}

void add_poly(cairo_t* cr, const double* xy, int n, bool close) {
    if (n <= 0) return;
    cairo_move_to(cr, xy[0], xy[1]);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, xy[2 * i], xy[2 * i + 1]);
    if (close) cairo_close_path(cr);
}

// A rectangle in device pixels, normalised so that left <= right and top <= bottom.
struct dev_rect {
    double l, t, r, b;
};

dev_rect device_rect(const dc_object& dc, int l, int t, int r, int b) {
    double x1 = dc.dev_x(l), y1 = dc.dev_y(t), x2 = dc.dev_x(r), y2 = dc.dev_y(b);
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

void ellipse_path(cairo_t* cr, double cx, double cy, double rx, double ry) {
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Arc of the ellipse in rectangle d from the radial through (xs, ys) to the
// radial through (xe, ye), counter-clockwise on the screen.
void arc_path(cairo_t* cr, const dev_rect& d, double inset, double xs, double ys, double xe,
              double ye, int closing) {
    double cx = (d.l + d.r) / 2, cy = (d.t + d.b) / 2;
    double rx = (d.r - d.l) / 2 - inset, ry = (d.b - d.t) / 2 - inset;
    if (rx <= 0 || ry <= 0) return;
    double a1 = std::atan2((ys - cy) / ry, (xs - cx) / rx);
    double a2 = std::atan2((ye - cy) / ry, (xe - cx) / rx);
    if (a2 >= a1) a2 -= 2 * M_PI;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (closing == 2) cairo_move_to(cr, 0, 0);
    cairo_arc_negative(cr, 0, 0, 1, a1, a2);
    if (closing) cairo_close_path(cr);
    cairo_restore(cr);
}

POINT rect_points(int l, int t) {
    return POINT{l, t};
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    if (!hdc) return FALSE;
    if (old) *old = hdc->s.cur;
    hdc->s.cur = {x, y};
    return TRUE;
}

namespace {

// An open line through the points, by the aliased rasteriser when it can.
void stroke_open(dc_object& dc, const POINT* points, int count) {
    pen_geometry g = pen_of(dc);
    if (!g.visible) return;
    thread_local std::vector<double> buffer;
    device_points d(buffer);
    d.add(dc, points, count, static_cast<int>(g.width) % 2 == 1 ? 0.5 : 0.0);
    if (direct_stroke(dc, g)) {
        uint32_t pixel = to_pixel(dc.s.pen->lp.lopnColor);
        paint_direct(dc, [&](const raster_target& t) {
            raster_stroke(t, d.xy.data(), count, false, g.width, pixel);
        });
        return;
    }
    paint(dc, paint_kind::stroke, [&](cairo_t* cr) { add_poly(cr, d.xy.data(), count, false); });
}

}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
    if (!hdc) return FALSE;
    POINT pts[2] = {hdc->s.cur, {x, y}};
    record_call(hdc, "LineTo", pts, 2);
    stroke_open(*hdc, pts, 2);
    hdc->s.cur = {x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    if (!hdc || !points || count < 2) return FALSE;
    record_call(hdc, "Polyline", points, count);
    stroke_open(*hdc, points, count);
    return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int parts) {
    if (!hdc || !points || !counts || parts <= 0) return FALSE;
    int total = 0;
    for (int i = 0; i < parts; ++i) {
        if (counts[i] < 2) return FALSE;
        total += counts[i];
    }
    record_call(hdc, parts == 1 ? "Polygon" : "PolyPolygon", points, total);
    if (hdc->rec && parts > 1) hdc->rec->calls.back().counts.assign(counts, counts + parts);
    thread_local std::vector<double> fill_buffer, line_buffer;
    device_points fill(fill_buffer), line(line_buffer);
    fill.add(*hdc, points, total, 0);
    bool outlined = hdc->s.pen && hdc->s.pen->lp.lopnStyle != PS_NULL;
    if (outlined) line.add(*hdc, points, total, stroke_offset(*hdc));
    auto build = [&](const device_points& d) {
        return [&d, counts, parts](cairo_t* cr) {
            int at = 0;
            for (int i = 0; i < parts; ++i) {
                add_poly(cr, d.xy.data() + 2 * at, counts[i], true);
                at += counts[i];
            }
        };
    };
    if (direct_fill(*hdc)) {
        uint32_t pixel = to_pixel(hdc->s.brush->lb.lbColor);
        bool winding = hdc->s.fill_mode == WINDING;
        paint_direct(*hdc, [&](const raster_target& t) {
            raster_fill(t, fill.xy.data(), counts, parts, winding, pixel);
        });
    } else {
        paint(*hdc, paint_kind::fill, build(fill));
    }
    if (!outlined) return TRUE;
    pen_geometry g = pen_of(*hdc);
    if (direct_stroke(*hdc, g)) {
        uint32_t pixel = to_pixel(hdc->s.pen->lp.lopnColor);
        paint_direct(*hdc, [&](const raster_target& t) {
            int at = 0;
            for (int i = 0; i < parts; ++i) {
                raster_stroke(t, line.xy.data() + 2 * at, counts[i], true, g.width, pixel);
                at += counts[i];
            }
        });
    } else {
        paint(*hdc, paint_kind::stroke, build(line));
    }
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    INT counts[1] = {count};
    return PolyPolygon(hdc, points, counts, 1);
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    if (!hdc) return FALSE;
    POINT pts[2] = {rect_points(l, t), rect_points(r, b)};
    record_call(hdc, "Rectangle", pts, 2);
    dev_rect d = device_rect(*hdc, l, t, r, b);
    paint(*hdc, paint_kind::fill,
          [&](cairo_t* cr) { cairo_rectangle(cr, d.l, d.t, d.r - d.l, d.b - d.t); });
    pen_geometry g = pen_of(*hdc);
    double in = g.width / 2;
    paint(*hdc, paint_kind::stroke, [&](cairo_t* cr) {
        if (d.r - d.l <= g.width || d.b - d.t <= g.width) {
            cairo_rectangle(cr, d.l, d.t, d.r - d.l, d.b - d.t);
            return;
        }
        cairo_rectangle(cr, d.l + in, d.t + in, d.r - d.l - 2 * in, d.b - d.t - 2 * in);
    });
    return TRUE;
}

namespace {

// Ellipses of one size drawn again and again (the map's point symbols): the
// pixels cairo paints for the fill and the outline of an ellipse of that
// size, at that fraction of a pixel, are kept as masks and painted from
// there at whole pixels' offsets, which cairo's aliased drawing of the same
// path paints alike.
struct ellipse_stamp {
    int left = 0, top = 0;  // the masks' corner from the whole pixel of the centre
    int width = 0, height = 0;
    std::vector<uint8_t> fill, stroke;  // 1 where painted
    // Per row, the columns [from, to) between its first and its last painted
    // pixel, and whether every pixel between is painted (a filled ellipse's
    // rows are): such a row is painted without reading the bitmap.
    std::vector<int> from, to;
    std::vector<uint8_t> solid;
};

// Radii beyond which an ellipse is drawn through cairo each time.
constexpr double kStampedRadius = 128;
constexpr std::size_t kStampsKept = 256;

using stamp_key = std::tuple<double, double, double, double, double, bool, bool, bool>;

std::vector<uint8_t> mask_of(cairo_surface_t* mask, int w, int h) {
    cairo_surface_flush(mask);
    const uint8_t* m = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    std::vector<uint8_t> out(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[std::size_t(y) * w + x] = m[y * stride + x] >= 128;
    return out;
}

const ellipse_stamp& stamp_of(const dc_object& dc, double fx, double fy, double rx, double ry,
                              const pen_geometry& g, bool fill, bool stroke) {
    thread_local std::map<stamp_key, ellipse_stamp> stamps;
    stamp_key key{rx, ry, fx, fy, g.width, g.cosmetic, fill, stroke};
    auto it = stamps.find(key);
    if (it != stamps.end()) return it->second;
    if (stamps.size() >= kStampsKept) stamps.clear();
    ellipse_stamp st;
    int rw = static_cast<int>(std::ceil(rx + g.width)) + 2;
    int rh = static_cast<int>(std::ceil(ry + g.width)) + 2;
    st.left = -rw, st.top = -rh;
    st.width = 2 * rw + 1, st.height = 2 * rh + 1;
    const double cx = fx - st.left, cy = fy - st.top, in = g.width / 2;
    auto render = [&](bool outline) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, st.width, st.height);
        cairo_t* mc = cairo_create(mask);
        cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
        cairo_set_tolerance(mc, kCurveTolerance);
        cairo_set_fill_rule(
            mc, dc.s.fill_mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        if (outline) {
            setup_stroke(mc, g);
            ellipse_path(mc, cx, cy, rx - in, ry - in);
            cairo_stroke(mc);
        } else {
            ellipse_path(mc, cx, cy, rx, ry);
            cairo_fill(mc);
        }
        cairo_destroy(mc);
        std::vector<uint8_t> out = mask_of(mask, st.width, st.height);
        cairo_surface_destroy(mask);
        return out;
    };
    if (fill) st.fill = render(false);
    if (stroke) st.stroke = render(true);
    st.from.assign(st.height, 0), st.to.assign(st.height, 0), st.solid.assign(st.height, 0);
    for (int y = 0; y < st.height; ++y) {
        auto painted = [&](int x) {
            const std::size_t i = std::size_t(y) * st.width + x;
            return (fill && st.fill[i]) || (stroke && st.stroke[i]);
        };
        int a = 0, b = st.width;
        while (a < b && !painted(a)) ++a;
        while (b > a && !painted(b - 1)) --b;
        st.from[y] = a, st.to[y] = b;
        bool solid = true;
        for (int x = a; x < b && solid; ++x) solid = painted(x);
        st.solid[y] = solid;
    }
    return stamps.emplace(key, std::move(st)).first->second;
}

// Paints the ellipse from its stamp; false when it has to go through cairo
// (patterns, dashes, raster operations, bottom-up or foreign surfaces, large
// or far shapes).
bool stamp_ellipse(dc_object& dc, double cx, double cy, double rx, double ry) {
    if (!direct_target(dc) || dc.image()->bottom_up) return false;
    const bool fill = dc.s.brush && dc.s.brush->lb.lbStyle != BS_NULL;
    if (fill && dc.s.brush->lb.lbStyle != BS_SOLID) return false;
    pen_geometry g = pen_of(dc);
    const bool stroke = g.visible;
    if (stroke && !g.dashes.empty()) return false;
    if (!(rx > 0 && ry > 0 && rx <= kStampedRadius && ry <= kStampedRadius)) return false;
    // The masks grow with the pen too: a wide pen (a damaged picture's
    // record may ask for tens of thousands of pixels) is drawn through cairo,
    // which paints only what the surface holds.
    if (!(g.width <= kStampedRadius)) return false;
    if (!(std::fabs(cx) < 1e6 && std::fabs(cy) < 1e6)) return false;
    if (!fill && !stroke) return true;
    const double wx = std::floor(cx), wy = std::floor(cy);
    const ellipse_stamp& st = stamp_of(dc, cx - wx, cy - wy, rx, ry, g, fill, stroke);
    // Cairo cuts a shape that crosses the surface's or the clip's edge
    // there, which moves its edges by a fraction: such ellipses are drawn
    // through cairo, only those wholly inside the bitmap and one clip
    // rectangle from the stamp.
    bitmap_object* bm = dc.image();
    const int x0 = static_cast<int>(wx) + st.left, y0 = static_cast<int>(wy) + st.top;
    const RECT box{x0, y0, x0 + st.width, y0 + st.height};
    auto holds = [&](const RECT& r) {
        return r.left <= box.left && box.right <= r.right && r.top <= box.top &&
               box.bottom <= r.bottom;
    };
    if (!holds(RECT{0, 0, bm->width, bm->height})) return false;
    if (dc.s.has_clip && std::none_of(dc.s.clip.begin(), dc.s.clip.end(), holds)) return false;
    const uint32_t brush = fill ? to_pixel(dc.s.brush->lb.lbColor) : 0;
    const uint32_t pen = stroke ? to_pixel(dc.s.pen->lp.lopnColor) : 0;
    cairo_surface_flush(bm->surface);
    // Pixel by pixel, the fill's colour where the fill's mask has the pixel,
    // the pen's over it where the outline's has it, between the row's first
    // and last painted pixel; chosen without branches (a stamp's masks change
    // from pixel to pixel), and on a row painted throughout without reading
    // what the bitmap held.
    for (int y = 0; y < st.height; ++y) {
        const int a = st.from[y], b = st.to[y];
        if (a >= b) continue;
        uint32_t* row = bm->row(y0 + y) + x0;
        const std::size_t at = std::size_t(y) * st.width;
        const uint8_t* f = fill ? st.fill.data() + at : nullptr;
        const uint8_t* o = stroke ? st.stroke.data() + at : nullptr;
        if (st.solid[y]) {
            if (!o) {
                for (int x = a; x < b; ++x) row[x] = brush;
            } else if (!f) {
                for (int x = a; x < b; ++x) row[x] = pen;
            } else {
                for (int x = a; x < b; ++x) {
                    const uint32_t in_outline = 0u - uint32_t(o[x] != 0);
                    row[x] = (pen & in_outline) | (brush & ~in_outline);
                }
            }
        } else if (f && o) {
            for (int x = a; x < b; ++x) {
                const uint32_t in_fill = 0u - uint32_t(f[x] != 0);
                const uint32_t in_outline = 0u - uint32_t(o[x] != 0);
                const uint32_t v = (brush & in_fill) | (row[x] & ~in_fill);
                row[x] = (pen & in_outline) | (v & ~in_outline);
            }
        } else {
            const uint8_t* m = f ? f : o;
            const uint32_t c = f ? brush : pen;
            for (int x = a; x < b; ++x) {
                const uint32_t in = 0u - uint32_t(m[x] != 0);
                row[x] = (c & in) | (row[x] & ~in);
            }
        }
    }
    cairo_surface_mark_dirty(bm->surface);
    return true;
}

}  // namespace

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
    if (!hdc) return FALSE;
    POINT pts[2] = {rect_points(l, t), rect_points(r, b)};
    record_call(hdc, "Ellipse", pts, 2);
    dev_rect d = device_rect(*hdc, l, t, r, b);
    double cx = (d.l + d.r) / 2, cy = (d.t + d.b) / 2;
    if (stamp_ellipse(*hdc, cx, cy, (d.r - d.l) / 2, (d.b - d.t) / 2)) return TRUE;
    paint(*hdc, paint_kind::fill,
          [&](cairo_t* cr) { ellipse_path(cr, cx, cy, (d.r - d.l) / 2, (d.b - d.t) / 2); });
    double in = pen_of(*hdc).width / 2;
    paint(*hdc, paint_kind::stroke, [&](cairo_t* cr) {
        ellipse_path(cr, cx, cy, (d.r - d.l) / 2 - in, (d.b - d.t) / 2 - in);
    });
    return TRUE;
}

namespace {

// A rectangle with corners of the ellipse rx x ry (at most half the sides).
void round_rect_path(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    auto corner = [&](double cx, double cy, double from) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr);
}

}  // namespace

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int corner_w, int corner_h) {
    if (!hdc) return FALSE;
    POINT pts[3] = {rect_points(l, t), rect_points(r, b), {corner_w, corner_h}};
    record_call(hdc, "RoundRect", pts, 3);
    dev_rect d = device_rect(*hdc, l, t, r, b);
    // The corner ellipse in device units (its size scales as the sides do).
    double sx = (r != l) ? (d.r - d.l) / std::abs(double(r) - l) : 1;
    double sy = (b != t) ? (d.b - d.t) / std::abs(double(b) - t) : 1;
    double rx = std::abs(corner_w) * sx / 2, ry = std::abs(corner_h) * sy / 2;
    paint(*hdc, paint_kind::fill,
          [&](cairo_t* cr) { round_rect_path(cr, d.l, d.t, d.r, d.b, rx, ry); });
    double in = pen_of(*hdc).width / 2;
    paint(*hdc, paint_kind::stroke, [&](cairo_t* cr) {
        round_rect_path(cr, d.l + in, d.t + in, d.r - in, d.b - in, std::max(0.0, rx - in),
                        std::max(0.0, ry - in));
    });
    return TRUE;
}

namespace {

BOOL arc_shape(HDC hdc, const char* name, int closing, int l, int t, int r, int b, int xs, int ys,
               int xe, int ye) {
    if (!hdc) return FALSE;
    POINT pts[4] = {{l, t}, {r, b}, {xs, ys}, {xe, ye}};
    record_call(hdc, name, pts, 4);
    dev_rect d = device_rect(*hdc, l, t, r, b);
    double dxs = hdc->dev_x(xs), dys = hdc->dev_y(ys), dxe = hdc->dev_x(xe), dye = hdc->dev_y(ye);
    if (closing)
        paint(*hdc, paint_kind::fill,
              [&](cairo_t* cr) { arc_path(cr, d, 0, dxs, dys, dxe, dye, closing); });
    double in = pen_of(*hdc).width / 2;
    paint(*hdc, paint_kind::stroke,
          [&](cairo_t* cr) { arc_path(cr, d, in, dxs, dys, dxe, dye, closing); });
    return TRUE;
}

}  // namespace

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(hdc, "Arc", 0, l, t, r, b, xs, ys, xe, ye);
}

BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(hdc, "Chord", 1, l, t, r, b, xs, ys, xe, ye);
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return arc_shape(hdc, "Pie", 2, l, t, r, b, xs, ys, xe, ye);
}

namespace {

bool in_clip(const dc_object& dc, int x, int y) {
    if (!dc.s.has_clip) return true;
    for (const RECT& r : dc.s.clip)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

}  // namespace

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    if (!hdc) return CLR_INVALID;
    POINT p{x, y};
    record_call(hdc, "SetPixel", &p, 1);
    if (hdc->rec) hdc->rec->calls.back().color = color;
    int dx = static_cast<int>(std::floor(hdc->dev_x(x))),
        dy = static_cast<int>(std::floor(hdc->dev_y(y)));
    if (bitmap_object* bm = hdc->image()) {
        if (dx < 0 || dy < 0 || dx >= bm->width || dy >= bm->height || !in_clip(*hdc, dx, dy))
            return CLR_INVALID;
        cairo_surface_flush(bm->surface);
        uint32_t v = to_pixel(color);
        if (bm->bpp == 1) v = (color & 0xFFFFFF) == 0xFFFFFF ? 0xFFFFFFFFu : 0xFF000000u;
        bm->row(dy)[dx] = v;
        cairo_surface_mark_dirty(bm->surface);
        return from_pixel(v);
    }
    cairo_t* cr = hdc->context();
    set_source_color(cr, color);
    cairo_rectangle(cr, dx, dy, 1, 1);
    cairo_fill(cr);
    return color;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    bitmap_object* bm = hdc ? hdc->image() : nullptr;
    if (!bm) return CLR_INVALID;
    int dx = static_cast<int>(std::floor(hdc->dev_x(x))),
        dy = static_cast<int>(std::floor(hdc->dev_y(y)));
    if (dx < 0 || dy < 0 || dx >= bm->width || dy >= bm->height) return CLR_INVALID;
    cairo_surface_flush(bm->surface);
    return from_pixel(bm->row(dy)[dx]);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!hdc || !rect || !brush) return 0;
    POINT pts[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    HBRUSH old = hdc->s.brush;
    int rop = hdc->s.rop2;
    hdc->s.brush = brush;
    hdc->s.rop2 = R2_COPYPEN;
    record_call(hdc, "FillRect", pts, 2);
    dev_rect d = device_rect(*hdc, rect->left, rect->top, rect->right, rect->bottom);
    auto whole = [](double v) { return std::floor(v) == v; };
    if (direct_fill(*hdc) && whole(d.l) && whole(d.t) && whole(d.r) && whole(d.b)) {
        // A solid colour on whole pixels: the pixels inside, set straight.
        const double xy[8] = {d.l, d.t, d.r, d.t, d.r, d.b, d.l, d.b};
        const int corners = 4;
        uint32_t pixel = to_pixel(brush->lb.lbColor);
        paint_direct(
            *hdc, [&](const raster_target& t) { raster_fill(t, xy, &corners, 1, false, pixel); });
    } else {
        paint(*hdc, paint_kind::fill,
              [&](cairo_t* cr) { cairo_rectangle(cr, d.l, d.t, d.r - d.l, d.b - d.t); });
    }
    hdc->s.brush = old;
    hdc->s.rop2 = rop;
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!hdc || !rect || !brush) return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    RECT sides[4] = {{rect->left, rect->top, rect->right, rect->top + 1},
                     {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                     {rect->left, rect->top, rect->left + 1, rect->bottom},
                     {rect->right - 1, rect->top, rect->right, rect->bottom}};
    for (const RECT& r : sides) FillRect(hdc, &r, brush);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    if (!rect) return FALSE;
    return PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                  DSTINVERT);
}

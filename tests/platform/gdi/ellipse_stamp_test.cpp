// Ellipses painted from the masks kept for their size paint what cairo's
// aliased drawing of the same ellipse paints: fills and outlines of one-pixel
// and wider pens, fills alone and outlines alone, at whole and half pixels,
// overlapping one another, wholly inside the bitmap and across its edges and
// a clip's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

constexpr int W = 200, H = 150;

// cairo's drawing of Ellipse(l, t, r, b): the fill, then the outline inset by
// half the pen's width, aliased, curves within a quarter pixel (each left out
// when its flag says so: a null brush or pen).
void cairo_ellipse(cairo_t* cr, int l, int t, int r, int b, int pen_width, COLORREF fill,
                   COLORREF pen, bool filled = true, bool outlined = true) {
    auto path = [&](double rx, double ry) {
        if (rx <= 0 || ry <= 0) return;
        cairo_save(cr);
        cairo_translate(cr, (l + r) / 2.0, (t + b) / 2.0);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_close_path(cr);
        cairo_restore(cr);
    };
    auto source = [&](COLORREF c) {
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    };
    if (filled) {
        path((r - l) / 2.0, (b - t) / 2.0);
        source(fill);
        cairo_fill(cr);
    }
    if (!outlined) return;
    const double in = pen_width / 2.0;
    cairo_set_line_width(cr, pen_width);
    cairo_set_line_cap(cr, pen_width <= 1 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, pen_width <= 1 ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
    path((r - l) / 2.0 - in, (b - t) / 2.0 - in);
    source(pen);
    cairo_stroke(cr);
}

TEST(GdiEllipse, StampedEllipsesPaintWhatCairoPaints) {
    for (bool clipped : {false, true}) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bm = CreateCompatibleBitmap(nullptr, W, H);
        SelectObject(dc, bm);
        RECT all{0, 0, W, H};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        cairo_surface_t* ref = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
        cairo_t* cr = cairo_create(ref);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_tolerance(cr, 0.25);
        const RECT clip{30, 20, 170, 120};
        if (clipped) {
            HRGN rgn = CreateRectRgnIndirect(&clip);
            SelectClipRgn(dc, rgn);
            DeleteObject(rgn);
            cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left,
                            clip.bottom - clip.top);
            cairo_clip(cr);
        }
        std::mt19937 rng(clipped ? 3 : 4);
        // A few sizes drawn many times (as symbols are), and odd ones.
        for (int k = 0; k < 400; ++k) {
            int w = k % 5 == 0 ? 1 + int(rng() % 60) : 6 + 2 * (k % 3);
            int h = k % 5 == 0 ? 1 + int(rng() % 60) : w;
            int l = int(rng() % (W + 20)) - 10 - w / 2, t = int(rng() % (H + 20)) - 10 - h / 2;
            int pen_width = 1 + int(rng() % 3);
            COLORREF fill = RGB(rng() % 256, rng() % 256, rng() % 256);
            COLORREF pen = RGB(rng() % 256, rng() % 256, rng() % 256);
            // Some are outlines alone (their rows hollow) and some fills alone.
            const bool filled = k % 7 != 3, outlined = k % 7 != 5;
            HBRUSH brush = CreateSolidBrush(fill);
            HPEN p = CreatePen(PS_SOLID, pen_width, pen);
            HGDIOBJ old_brush = SelectObject(dc, filled ? brush : GetStockObject(NULL_BRUSH));
            HGDIOBJ old_pen = SelectObject(dc, outlined ? p : GetStockObject(NULL_PEN));
            Ellipse(dc, l, t, l + w, t + h);
            SelectObject(dc, old_brush);
            SelectObject(dc, old_pen);
            DeleteObject(brush);
            DeleteObject(p);
            cairo_ellipse(cr, l, t, l + w, t + h, pen_width, fill, pen, filled, outlined);
        }
        cairo_surface_flush(ref);
        const auto* want = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(ref));
        const int stride = cairo_image_surface_get_stride(ref) / 4;
        int differ = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                COLORREF got = GetPixel(dc, x, y);
                uint32_t w = want[y * stride + x];
                differ += got != RGB((w >> 16) & 0xFF, (w >> 8) & 0xFF, w & 0xFF);
            }
        EXPECT_EQ(differ, 0) << (clipped ? "clipped" : "whole");
        cairo_destroy(cr);
        cairo_surface_destroy(ref);
        DeleteDC(dc);
        DeleteObject(bm);
    }
}

}  // namespace

/*
 * Computes and tracks a rectangle dragged out from a press point. TrackRubberBand runs a modal
 * loop in which each mouse move of its window passes through RubberBandRect, lands in the caller's
 * *band and invalidates the old and new outline. One process-wide flag and the mouse capture keep
 * a second band from starting.
 */
#include "mapview/tools/rubber_band.h"

#include <cmath>
#include <cstdlib>

#include "map/view/map_view.h"
#include "mapview/tools/modal_loop.h"
#include "mapview/tools/tool_base.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"

namespace {

bool band_running = false;

// The area a band's outline covers, with a pixel around it.
RECT outline_area(const RECT& r) {
    // A RECT ends before its right and bottom edges, but the outline lies on them: a band from 10
    // to 20 gives 9 to 22.
    RECT a{r.left, r.top, r.right + 1, r.bottom + 1};
    InflateRect(&a, 1, 1);
    return a;
}

}  // namespace

bool RubberBandRunning() {
    return band_running;
}

RECT RubberBandRect(int x0, int y0, int x, int y, double aspect, bool from_centre) {
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    int w = std::abs(x0 - x);
    int h = TruncInt(w / aspect);
    // The farther side rules. With an aspect of 2 and a pointer 100 across and 30 down the band is
    // 100 by 50; at 80 down it becomes 160 by 80.
    if (y <= y0 - h || y >= y0 + h) {
        w = std::abs(TruncInt((y0 - y) * aspect));
        h = TruncInt(w / aspect);
    }
    if (from_centre) return RECT{x0 - w, y0 - h, x0 + w, y0 + h};
    if (aspect == 1) {
        return RECT{x < x0 ? x : x0, y < y0 ? y : y0, x < x0 ? x0 : x, y < y0 ? y0 : y};
    }
    RECT r;
    if (x < x0)
        r.left = x0 - w, r.right = x0;
    else
        r.left = x0, r.right = x0 + w;
    if (y < y0)
        r.top = y0 - h, r.bottom = y0;
    else
        r.top = y0, r.bottom = y0 + h;
    return r;
}

bool TrackRubberBand(IVLMapView* view, int x0, int y0, RECT* band, double aspect, bool from_centre,
                     int, bool right_click) {
    HWND hwnd = view ? view->GetWindow() : nullptr;
    if (!hwnd || band_running || GetCapture()) return false;
    // Messages dispatched by the loop may reach this function again; the flag refuses them until
    // the scope ends.
    FlagScope busy(band_running);
    *band = RECT{x0, y0, x0, y0};
    bool drawn = false;
    modal_result r = run_modal_loop(view, hwnd, [&](const MSG& m) {
        const bool own = m.hwnd == hwnd;
        if (own && m.message == WM_MOUSEMOVE) {
            POINT p = PointOfLParam(m.lParam);
            RECT old = *band;
            *band = RubberBandRect(x0, y0, p.x, p.y, aspect, from_centre);
            // One repaint from the cached picture covers the old band and
            // the new one; the tool draws the band over it.
            RECT a = outline_area(old), b = outline_area(*band), both;
            UnionRect(&both, &a, &b);
            view->InvalidateArea(both, true);
            drawn = true;
            return modal_step::next;
        }
        return button_drag_step(m, hwnd, POINT{x0, y0}, right_click);
    });
    // Drawn again once the tool no longer shows the band.
    if (drawn && r != modal_result::gone) view->InvalidateArea(outline_area(*band), false);
    return r == modal_result::ended;
}

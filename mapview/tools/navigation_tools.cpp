/*
 * Turns clicks and drags on the map into view changes. A zoom runs inside the button-down handler:
 * the handler blocks in the rubber band's loop, Draw paints the band from the shared band_ and
 * band_visible_ meanwhile, and the finished band or click becomes a new visible rectangle.
 * Identify converts the click to map units and leaves the selection to the view, while the pans go
 * straight into the base class's drag.
 */
#include "mapview/tools/navigation_tools.h"

#include <cstdlib>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "mapview/tools/rubber_band.h"
#include "platform/win32/window.h"

void DrawOutline(HDC dc, const RECT& r, COLORREF colour, int pen_style, int rop2) {
    HPEN pen = CreatePen(pen_style, 1, colour);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    int old_rop = SetROP2(dc, rop2);
    POINT old;
    MoveToEx(dc, r.left, r.top, &old);
    // LineTo leaves out its end point, so each corner is drawn once, by the side that starts
    // there; drawn twice under XOR it would vanish.
    LineTo(dc, r.right, r.top);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left, r.bottom);
    LineTo(dc, r.left, r.top);
    MoveToEx(dc, old.x, old.y, nullptr);
    SetROP2(dc, old_rop);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

// ---- identify ---------------------------------------------------------------------------

void VLToolIdentifyAndDrag::OnClick(POINT p) {
    IVLScreen* screen = view_->GetScreen();
    if (!screen) return;
    GeoPoint m;
    screen->DeviceToMap(&p, &m, 1);
    view_->IdentifyAt(m.x, m.y, 2);
}

// ---- zoom -------------------------------------------------------------------------------

int VLToolZoom::OnLButtonDown(POINT p, WPARAM) {
    Zoom(p);
    view_->SelectDefaultTool();
    return 1;
}

void VLToolZoom::Zoom(POINT p) {
    IVLScreen* screen = view_->GetScreen();
    HWND hwnd = view_->GetWindow();
    if (!screen || !hwnd) return;
    view_->StopDrawing();
    RECT client;
    GetClientRect(hwnd, &client);
    IVLMapProject* project = view_->GetProject();
    // Without a project, or with the option at 0, the band grows from its centre.
    const bool from_centre = !(project && project->GetOption(kOptZoomAboutCursor) != 0);
    const double aspect = screen->GetAspect();
    band_visible_ = true;
    bool done = TrackRubberBand(view_, p.x, p.y, &band_, aspect, from_centre, id_, true);
    band_visible_ = false;
    // The window may have gone under the band's loop.
    screen = view_->GetScreen();
    // The screen is fetched again because the loop dispatches messages that can detach the view; a
    // changed window also ends the zoom here.
    if (view_->GetWindow() != hwnd || !screen) return;
    if (!done) {
        view_->Invalidate();
        return;
    }
    const bool zoom_in = id_ == 2;
    const int w = std::abs(band_.right - band_.left);
    GeoPoint centre;
    screen->DeviceToMap(&p, &centre, 1);
    double factor = 0;
    // The factor scales the visible extent: 0.5 shows half the width, 2.0 twice.
    if (w == 0) {
        factor = zoom_in ? 0.5 : 2.0;
    } else if (zoom_in && w > kClickWidth) {
        GeoRect r;
        screen->DeviceRectToMap(band_, &r);
        GeoRect fitted;
        screen->ConstrainRect(&fitted, &r);
        view_->SetVisibleRect(&fitted, true, true, false);
        return;
    } else if (zoom_in) {
        factor = 0.5;
    } else {
        POINT c{(band_.left + band_.right) / 2, (band_.top + band_.bottom) / 2};
        screen->DeviceToMap(&c, &centre, 1);
        // With a window 800 pixels wide, a band of 200 gives 4, so four times the width becomes
        // visible.
        factor = static_cast<double>(client.right - client.left) / w;
    }
    GeoRect r;
    screen->ZoomRect(centre.x, centre.y, &r, factor, false, true);
    // An empty or inverted result leaves the view as it was.
    if (!r.IsEmpty() && r.minX < r.maxX && r.minY < r.maxY)
        view_->SetVisibleRect(&r, true, true, false);
}

void VLToolZoom::Draw(const VLPaintContext& ctx) {
    if (!band_visible_) return;
    DrawOutline(ctx.dc, band_, RGB(255, 255, 255), PS_SOLID, R2_XORPEN);
}

// ---- pans -------------------------------------------------------------------------------

int VLToolShift::OnLButtonDown(POINT p, WPARAM) {
    return DragPan(p, false) ? 1 : 0;
}

const char16_t* VLToolShift::GetName() const {
    switch (id_) {
        case 4:
            return u"PAN";
        case 24:
            return u"PANL";
        case 25:
            return u"PANR";
        case 26:
            return u"PANT";
        case 27:
            return u"PANB";
        case 28:
            return u"PANLT";
        case 29:
            return u"PANLB";
        case 30:
            return u"PANRT";
        case 31:
            return u"PANRB";
        default:
            return u"PAN_UNKNOWN";
    }
}

// The navigation tools: identify-and-drag (the default tool: a click
// identifies the object under it, a drag pans), zoom in and zoom out (a
// rubber band, or a click), the free pan and the eight step pans of the
// window edges.
#pragma once

#include "mapview/tools/tool_base.h"

class VLToolIdentifyAndDrag : public VLToolShiftBase {
public:
    VLToolIdentifyAndDrag(IVLMapView* view, int id) : VLToolShiftBase(view, id) {}
    // Identifies at the click's map point (the view selects the object
    // within its pick tolerance, or clears the highlight).
    void OnClick(POINT p) override;
    const char16_t* GetName() const override { return u"IDENTIFY"; }
};

// Zoom in (id 2) and zoom out (any other id).  A band wider than 20 pixels
// shows its area (zoom in) or zooms out by the window's width over the
// band's about the band's centre; a click (or a band up to 20 pixels wide
// when zooming in) zooms by 2 about the press point.  Then the default tool
// returns.
class VLToolZoom : public VLToolBase {
public:
    static constexpr int kClickWidth = 20;

    VLToolZoom(IVLMapView* view, int id) : VLToolBase(view, id) {}
    int OnLButtonDown(POINT p, WPARAM keys) override;
    // The band (while it is tracked), XOR-drawn.
    void Draw(const VLPaintContext& ctx) override;
    bool IsAlwaysDrawn() const override { return true; }
    const char16_t* GetName() const override { return id_ == 2 ? u"ZOOMIN" : u"ZOOMOUT"; }

    bool IsBandVisible() const { return band_visible_; }
    const RECT& Band() const { return band_; }

private:
    void Zoom(POINT p);

    bool band_visible_ = false;
    RECT band_{0, 0, 0, 0};
};

// The free pan (id 4, no step: the map follows the pointer) and the step
// pans (ids 24-31: the map moves by the step on every tick of the view's
// timer while the button is held).
class VLToolShift : public VLToolShiftBase {
public:
    VLToolShift(IVLMapView* view, int id, int step_x, int step_y)
        : VLToolShiftBase(view, id, step_x, step_y) {}
    // Drags at once, without a threshold.
    int OnLButtonDown(POINT p, WPARAM keys) override;
    bool IsPan() const override { return id_ == 4; }
    const char16_t* GetName() const override;
};

// Draws a rectangle's outline (top, right, bottom, left) with a 1-pixel pen
// in a raster operation, restoring the DC's pen and operation.
void DrawOutline(HDC dc, const RECT& r, COLORREF colour, int pen_style, int rop2);

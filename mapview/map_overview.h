// MapOverview: the overview mini-map, a small child window in the bottom
// right corner of the map window that shows the whole city map and, as a
// marching dotted frame, the part the map window shows.  A click recentres
// the map on the clicked point; a drag shows the dragged frame's area (at
// the map window's aspect).  It is made on demand when the overview button
// is first pressed; it owns itself and goes with its window.
#pragma once

#include <stdexcept>

#include "geometry/geo_rect.h"
#include "platform/gdi/gdi.h"
#include "ui/banners/window_impl.h"

namespace NorvMap {

class MapView;

class MapOverview : public NorvUI::WindowImpl {
public:
    static constexpr const char16_t* kClassName = u"Norv_MapOverview";
    static constexpr UINT_PTR kTimerId = 700;
    static constexpr UINT kTimerPeriod = 100;
    static constexpr COLORREF kFrameColour = 0x800000;
    static constexpr COLORREF kBorderColour = 0x7EA572;
    // The border the window draws around the map picture (its edge).
    static constexpr int kBorder = 2;
    // The overview's width when the map window shows no banner to take it
    // from, or one narrower than the smallest overview worth showing.
    static constexpr int kDefaultWidth = 160;
    static constexpr int kMinWidth = 64;

    // Makes the window (hidden) as a child of the map window.  Throws
    // std::runtime_error when the map window has no engine view or project,
    // or the map has no extent to show.
    explicit MapOverview(MapView* map);
    // A new overview of the map window (its window, hidden), or null when
    // none can be made.
    static HWND Create(MapView* map);
    // The overview of an overview's window (null for another window).
    static MapOverview* FromWindow(HWND hwnd);

    // The map's full extent, the picture's size and the frame in picture
    // pixels.
    const GeoRect& FullExtent() const { return full_; }
    SIZE PictureSize() const { return SIZE{cw_, ch_}; }
    const RECT& Frame() const { return frame_; }
    // The frame of the map window's visible rectangle now.
    RECT ComputeFrame() const;
    // The frame of a drag from the press point to (x, y).
    RECT DragFrame(int x, int y) const;
    bool IsDragging() const { return dragging_; }
    int Phase() const { return phase_; }
    // Picture pixels and map points, both ways (the picture shows the full
    // extent the way the map window's axes run).
    POINT MapToPicture(GeoPoint p) const;
    GeoPoint PictureToMap(POINT p) const;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) override;
    void OnFinalMessage() override;

private:
    ~MapOverview() override;
    void Paint();
    void Redraw(bool advance);
    int DrawFrame(HDC dc, const RECT& frame, int phase);
    void EndDrag(POINT p);
    void StopDrag();

    MapView* map_;
    HDC picture_dc_ = nullptr;
    HBITMAP picture_ = nullptr;
    HGDIOBJ old_picture_ = nullptr;
    int cw_ = 0, ch_ = 0;
    GeoRect full_;
    // How the map's axes run on the picture: the map axis along the
    // picture's x (0 for x, 1 for y) and whether it grows with x; the same
    // for the picture's y.
    int along_x_ = 0, along_y_ = 1;
    bool x_grows_ = true, y_grows_ = false;
    RECT frame_{0, 0, 0, 0};
    RECT drawn_{0, 0, 0, 0};
    int phase_ = 0;
    bool dragging_ = false;
    POINT press_{0, 0};
    int half_w_ = 0, half_h_ = 0;
    bool owned_by_window_ = false;
};

}  // namespace NorvMap

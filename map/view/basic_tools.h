// The engine's basic tools: what a map view needs of its standard tools
// until the map window installs its full ones (view_objects.h).  The
// identify tool identifies on a click and pans on a drag; the pan tool and
// the eight step pans of the window edges drag the map in a modal loop under
// the mouse capture (stepwise when project option 11 is set, else smoothly);
// the zoom tools zoom by 2 about a click; the print, radius and measure
// tools keep their ids, names and cursors and pan on a drag.
#pragma once

#include <memory>

#include "map/view/map_view.h"
#include "map/view/resource_manager.h"
#include "map/view/tool.h"

namespace view_basic {

class VLToolBase : public IVLTool {
public:
    VLToolBase(IVLMapView* view, int id) : view_(view), id_(id) {}
    int Activate(bool) override { return 1; }
    int OnKeyDown(UINT, UINT, UINT) override { return 0; }
    int OnKeyUp(UINT, UINT, UINT) override { return 0; }
    int OnRButtonDown(POINT, WPARAM) override { return 0; }
    int OnLButtonDown(POINT, WPARAM) override { return 0; }
    int OnLButtonDblClk(POINT, WPARAM) override { return 0; }
    int OnLButtonUp(POINT, WPARAM) override { return 0; }
    int OnMouseMove(POINT, WPARAM) override { return 0; }
    void Draw(const VLPaintContext&) override {}
    // The tool's cursor, or the standard arrow without one.
    int OnSetCursor(UINT hit_test, UINT message) override;
    int GetId() const override { return id_; }
    bool IsAlwaysDrawn() const override { return false; }
    int Clear() override { return 1; }
    bool IsPrintable() const override { return false; }
    void Print(IVLScreen*) override {}
    void SetCursorResource(UINT id) override;

protected:
    IVLMapView* view_;
    int id_;
    std::shared_ptr<IVLCursor> cursor_;
};

// Press, click or drag: a press takes the capture; a release within the
// threshold is a click; a move beyond it pans the map.
class VLToolShiftBase : public VLToolBase, public IVLPanDrag {
public:
    static constexpr int kThreshold = 3;
    static constexpr UINT kDragCursor = 2009;

    VLToolShiftBase(IVLMapView* view, int id, int step_x = 0, int step_y = 0);
    int OnLButtonDown(POINT p, WPARAM keys) override;
    int OnMouseMove(POINT p, WPARAM keys) override;
    int OnLButtonUp(POINT p, WPARAM keys) override;
    int OnSetCursor(UINT hit_test, UINT message) override;
    bool DragPan(POINT start, bool right_button) override;

    virtual void OnClick(POINT) {}
    bool IsBeyondThreshold(POINT p) const;
    // True for the tools that follow the mouse; the step pans move by their step.
    virtual bool IsPan() const { return true; }

protected:
    int step_x_, step_y_;
    bool button_down_ = false;
    bool dragging_ = false;
    POINT start_{0, 0};
    std::shared_ptr<IVLCursor> drag_cursor_;

private:
    bool DragLoop(HWND hwnd, POINT start, bool right_button, bool stepwise);
    void Recentre(POINT device_centre, bool notify, bool no_animation);
    void Settle();
};

class VLToolIdentifyAndDrag : public VLToolShiftBase {
public:
    VLToolIdentifyAndDrag(IVLMapView* view, int id) : VLToolShiftBase(view, id) {}
    void OnClick(POINT p) override;
    const char16_t* GetName() const override { return u"IDENTIFY"; }
};

class VLToolZoom : public VLToolBase {
public:
    VLToolZoom(IVLMapView* view, int id) : VLToolBase(view, id) {}
    int OnLButtonDown(POINT p, WPARAM keys) override;
    bool IsAlwaysDrawn() const override { return true; }
    const char16_t* GetName() const override { return id_ == 2 ? u"ZOOMIN" : u"ZOOMOUT"; }
};

// The free pan (id 4, step 0) and the step pans of the window edges.
class VLToolShift : public VLToolShiftBase {
public:
    VLToolShift(IVLMapView* view, int id, int step_x, int step_y)
        : VLToolShiftBase(view, id, step_x, step_y) {}
    // Drags at once, without a threshold.
    int OnLButtonDown(POINT p, WPARAM keys) override;
    bool IsPan() const override { return id_ == 4; }
    const char16_t* GetName() const override;
};

class VLToolPrint : public VLToolBase {
public:
    VLToolPrint(IVLMapView* view, int id) : VLToolBase(view, id) {}
    const char16_t* GetName() const override { return u"PRINT"; }
};

class VLToolDrawCircle : public VLToolShiftBase {
public:
    explicit VLToolDrawCircle(IVLMapView* view) : VLToolShiftBase(view, 11) {}
    bool IsAlwaysDrawn() const override { return true; }
    const char16_t* GetName() const override { return u"RADIUS"; }
};

class VLToolMeaser : public VLToolShiftBase {
public:
    VLToolMeaser(IVLMapView* view, int id) : VLToolShiftBase(view, id) {}
    bool IsAlwaysDrawn() const override { return true; }
    const char16_t* GetName() const override { return u"MEASURE"; }
};

// A standard tool of the view's table (null for an unknown id).
IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y);

}  // namespace view_basic

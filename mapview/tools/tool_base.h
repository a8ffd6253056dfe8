// The bases of the map tools.
//
// VLToolBase holds what every tool has (its id, the view, its cursor) and
// answers the operations of IVLTool a tool leaves alone.  VLToolShiftBase
// adds the press, click or drag of the dragging tools: a press takes the
// mouse capture, a release within the drag threshold is a click, and a move
// beyond it pans the map in a modal loop (DragPan), which is also what the
// view runs for a right-button press no tool takes.
#pragma once

#include <memory>

#include "map/view/map_view.h"
#include "map/view/resource_manager.h"
#include "map/view/tool.h"

// Sets one of the standard cursors (IDC_*).
void SetStandardCursor(UINT idc);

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
    // No tool of the program prints itself: their graphics do.
    bool IsPrintable() const override { return false; }
    void Print(IVLScreen*) override {}
    void SetCursorResource(UINT id) override;

    IVLMapView* GetView() const { return view_; }

protected:
    IVLMapView* view_;
    int id_;
    std::shared_ptr<IVLCursor> cursor_;
};

class VLToolShiftBase : public VLToolBase, public IVLPanDrag {
public:
    static constexpr int kDragThreshold = 3;
    static constexpr UINT kDragCursor = 2009;

    // step: the map's move in pixels per tick of the view's timer for the
    // step pans; 0 for the free pan and the other tools.
    VLToolShiftBase(IVLMapView* view, int id, int step_x = 0, int step_y = 0);

    // Takes the capture unless a window holds it (then 0).
    int OnLButtonDown(POINT p, WPARAM keys) override;
    // Beyond the threshold with the button down: pans.
    int OnMouseMove(POINT p, WPARAM keys) override;
    // Within the threshold: a click.
    int OnLButtonUp(POINT p, WPARAM keys) override;
    // The drag cursor while dragging, else the tool's.
    int OnSetCursor(UINT hit_test, UINT message) override;

    // A press and release without a drag.
    virtual void OnClick(POINT) {}
    bool IsBeyondThreshold(POINT p) const;
    // True for the tools whose drag follows the pointer; the step pans move
    // by their step instead.
    virtual bool IsPan() const { return true; }

    // Pans the map by a drag from the client point (right_button: the drag
    // of the right button, whose click opens the context menu): stepwise
    // with the project's option 11, else smoothly.  False when refused (no
    // screen, another window holds the capture) or cancelled.
    bool DragPan(POINT start, bool right_button) override;

    bool IsDragging() const { return dragging_; }
    bool IsButtonDown() const { return button_down_; }

protected:
    int step_x_, step_y_;
    int threshold_ = kDragThreshold;
    bool button_down_ = false;
    bool dragging_ = false;
    POINT start_{0, 0};
    std::shared_ptr<IVLCursor> drag_cursor_;

private:
    bool StepwiseLoop(HWND hwnd, POINT start, bool right_button);
    bool SmoothLoop(HWND hwnd, POINT start, bool right_button);
    // What both loops do with a button release: recentre, and for the right
    // button's click hand the release to the window.  True when the loop
    // counts as cancelled.
    bool Release(HWND hwnd, const MSG& m, POINT start, POINT centre, bool recentre,
                 bool right_button);
    void Recentre(POINT device_centre, bool notify);
    void Settle();
};

// Sets a process-wide flag for the scope (the guards of the drags against
// starting again from a message they dispatch).
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

// A double as an int, truncated toward zero and kept within +-1e9 (0 for
// what is not a number).
int TruncInt(double v);

// Set while the view shows a move a tool asked for (a shift, a recentring,
// a settle), so that a message dispatched meanwhile starts no other.
class PanStepScope : FlagScope {
public:
    PanStepScope();
    static bool Running();
};

// The project's animating flag (fast drawing of moves) for the scope.
class AnimatingScope {
public:
    explicit AnimatingScope(IVLMapProject* project);
    ~AnimatingScope();
    AnimatingScope(const AnimatingScope&) = delete;
    AnimatingScope& operator=(const AnimatingScope&) = delete;

private:
    IVLMapProject* project_;
    bool previous_ = false;
};

// The client point of a mouse message.
POINT PointOfLParam(LPARAM l);
inline bool SamePoint(POINT a, POINT b) {
    return a.x == b.x && a.y == b.y;
}

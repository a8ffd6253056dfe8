/*
 * Turns a press, move and release into a click or a pan of the map. OnLButtonDown takes the
 * capture and stores start_; OnLButtonUp within the threshold calls OnClick, and OnMouseMove
 * beyond it gives the capture up and calls DragPan. DragPan picks one of two modal loops:
 * StepwiseLoop shifts the cached picture and moves the map once at the release, while SmoothLoop
 * moves the map on timer ticks and redraws it fully when it rests. Both hand a button release to
 * Release, and scope objects hold the pan-step and animating flags around the moves.
 */
#include "mapview/tools/tool_base.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "mapview/tools/modal_loop.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

bool pan_step_running = false;

}  // namespace

// FlagScope clears the flag at its end instead of restoring it, so an inner scope would end the
// outer one's protection too.
PanStepScope::PanStepScope() : FlagScope(pan_step_running) {}
bool PanStepScope::Running() {
    return pan_step_running;
}

AnimatingScope::AnimatingScope(IVLMapProject* project) : project_(project) {
    // The earlier value is kept so that nested scopes leave fast drawing on until the outermost
    // one ends.
    if (project_) previous_ = project_->SetAnimating(true);
}
AnimatingScope::~AnimatingScope() {
    if (project_) project_->SetAnimating(previous_);
}

int TruncInt(double v) {
    // Casting NaN or an out-of-range double to int is undefined. 2.9 gives 2, -2.9 gives -2 and
    // 5.0e9 gives 1000000000.
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

POINT PointOfLParam(LPARAM l) {
    // Under the capture the pointer can be left of or above the window, so the words are read as
    // signed: 0xFFF6 is -10.
    return POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
}

void SetStandardCursor(UINT idc) {
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(idc)));
}

// ---- VLToolBase -------------------------------------------------------------------------

int VLToolBase::OnSetCursor(UINT, UINT) {
    if (cursor_)
        SetCursor(cursor_->GetHandle());
    else
        SetStandardCursor(IDC_ARROW);
    return 1;
}

void VLToolBase::SetCursorResource(UINT id) {
    if (IVLResourceManager* r = view_->GetResourceManager()) cursor_ = r->GetCursor(id);
}

// ---- VLToolShiftBase --------------------------------------------------------------------

VLToolShiftBase::VLToolShiftBase(IVLMapView* view, int id, int step_x, int step_y)
    : VLToolBase(view, id), step_x_(step_x), step_y_(step_y) {
    if (IVLResourceManager* r = view_->GetResourceManager())
        drag_cursor_ = r->GetCursor(kDragCursor);
}

bool VLToolShiftBase::IsBeyondThreshold(POINT p) const {
    // Each axis counts alone: 3 pixels off is still a click, 4 is a drag.
    return std::abs(p.x - start_.x) > threshold_ || std::abs(p.y - start_.y) > threshold_;
}

int VLToolShiftBase::OnLButtonDown(POINT p, WPARAM) {
    HWND hwnd = view_->GetWindow();
    if (GetCapture() || !hwnd) return 0;
    SetCapture(hwnd);
    button_down_ = true;
    dragging_ = false;
    start_ = p;
    return 1;
}

int VLToolShiftBase::OnMouseMove(POINT p, WPARAM) {
    if (SamePoint(p, start_) || !button_down_ || !IsBeyondThreshold(p)) return 1;
    // DragPan refuses to start under a capture, so the one taken by this press is given up first.
    if (GetCapture() == view_->GetWindow()) ReleaseCapture();
    button_down_ = false;
    dragging_ = true;
    OnSetCursor(0, 0);
    DragPan(start_, false);
    dragging_ = false;
    // The loop dispatches messages, and one of them may have destroyed the window.
    if (view_->GetWindow()) OnSetCursor(0, 0);
    return 1;
}

int VLToolShiftBase::OnLButtonUp(POINT p, WPARAM) {
    if (button_down_) {
        if (GetCapture() == view_->GetWindow()) ReleaseCapture();
        button_down_ = false;
        if (!IsBeyondThreshold(p)) OnClick(p);
    }
    return 1;
}

int VLToolShiftBase::OnSetCursor(UINT hit_test, UINT message) {
    if (dragging_ && drag_cursor_) {
        SetCursor(drag_cursor_->GetHandle());
        return 1;
    }
    return VLToolBase::OnSetCursor(hit_test, message);
}

bool VLToolShiftBase::DragPan(POINT start, bool right_button) {
    HWND hwnd = view_->GetWindow();
    if (!view_->GetScreen() || !hwnd || GetCapture()) return false;
    IVLMapProject* project = view_->GetProject();
    if (project && project->GetOption(kOptImmediatePan) != 0)
        return StepwiseLoop(hwnd, start, right_button);
    return SmoothLoop(hwnd, start, right_button);
}

void VLToolShiftBase::Recentre(POINT device_centre, bool notify) {
    IVLScreen* screen = view_->GetScreen();
    if (!screen) return;
    GeoPoint m;
    screen->DeviceToMap(&device_centre, &m, 1);
    PanStepScope step;
    // At once: the picture already showed the move during the drag, and an
    // animation would start again from where the drag began.
    view_->ShowPoint(m.x, m.y, notify, 0, false, true);
}

void VLToolShiftBase::Settle() {
    GeoRect v;
    view_->GetVisibleRect(&v);
    if (v.IsEmpty()) return;
    PanStepScope step;
    // The view is given the rectangle it already shows, now outside AnimatingScope, so that the
    // fast picture is replaced by a full one.
    view_->SetVisibleRect(&v, true, true, true);
}

bool VLToolShiftBase::Release(HWND hwnd, const MSG& m, POINT start, POINT centre, bool recentre,
                              bool right_button) {
    const bool moved = !SamePoint(PointOfLParam(m.lParam), start);
    if (GetCapture() == hwnd) ReleaseCapture();
    if (recentre) Recentre(centre, true);
    if (right_button && !moved && !window_gone(view_, hwnd)) {
        // A right click: the window opens its context menu.
        DispatchMessageW(&m);
        return true;
    }
    return false;
}

// The cached picture follows the pointer (or moves by the step on every
// tick) and the map is drawn again once, at the release.
bool VLToolShiftBase::StepwiseLoop(HWND hwnd, POINT start, bool right_button) {
    RECT c;
    GetClientRect(hwnd, &c);
    const int w = c.right - c.left, h = c.bottom - c.top;
    int ax = 0, ay = 0;
    auto scroll = [&](int dx, int dy) {
        HDC dc = GetDC(hwnd);
        view_->Scroll(dc, dx, dy);
        ReleaseDC(hwnd, dc);
    };
    bool release_cancelled = false;
    modal_result r = run_modal_loop(view_, hwnd, [&](const MSG& m) {
        const bool own = m.hwnd == hwnd;
        if (own && m.message == WM_TIMER && m.wParam == kViewTimerId) {
            if (!IsPan()) {
                ax += step_x_, ay += step_y_;
                // Scroll gets the whole offset since the drag began, not the last step: with a
                // step of 10 the third tick passes 30.
                scroll(ax, ay);
            }
            return modal_step::next;
        }
        if (own && m.message == WM_MOUSEMOVE) {
            // The step pans ignore the pointer; they must not hand its moves
            // to the view either (which would switch the edge tools).
            if (IsPan()) {
                POINT p = PointOfLParam(m.lParam);
                scroll(start.x + ax - p.x, start.y + ay - p.y);
            }
            return modal_step::next;
        }
        if (own && (m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP)) {
            POINT p = PointOfLParam(m.lParam);
            bool moved = !SamePoint(p, start);
            // The centre moves against the pointer: in a window 800 wide, a drag from x = 400 to
            // 430 puts the point at 370 in the middle.
            POINT centre = IsPan() ? POINT{w / 2 + start.x - p.x, h / 2 + start.y - p.y}
                                   : POINT{w / 2 + ax, h / 2 + ay};
            // Step pans recentre even when the pointer stayed put, since their ticks moved the
            // picture.
            release_cancelled = Release(hwnd, m, start, centre, !IsPan() || moved, right_button);
            return modal_step::end;
        }
        if (m.message == WM_RBUTTONDOWN || is_escape(m)) return modal_step::cancel;
        return modal_step::dispatch;
    });
    // Only the picture was shifted, so a repaint brings back the unmoved map.
    if (r == modal_result::cancelled && !window_gone(view_, hwnd)) view_->Invalidate();
    return r == modal_result::ended && !release_cancelled;
}

// The map itself moves on each tick by what the pointer moved since the
// last one, drawn fast, and is drawn fully once it rests.
bool VLToolShiftBase::SmoothLoop(HWND hwnd, POINT start, bool right_button) {
    RECT c;
    GetClientRect(hwnd, &c);
    const int w = c.right - c.left, h = c.bottom - c.top;
    POINT last = start, current = start;
    bool moved_since_settle = false;
    bool release_cancelled = false;
    modal_result r = run_modal_loop(view_, hwnd, [&](const MSG& m) {
        const bool own = m.hwnd == hwnd;
        if (own && m.message == WM_MOUSEMOVE) {
            if (IsPan()) current = PointOfLParam(m.lParam);
            return modal_step::next;
        }
        if (own && m.message == WM_TIMER && m.wParam == kViewTimerId) {
            IVLScreen* screen = view_->GetScreen();
            // A tick that arrives while an earlier move is still being shown is skipped; the
            // distance stays in last and current for a later one.
            if (PanStepScope::Running() || !screen) return modal_step::next;
            if (!IsPan()) {
                AnimatingScope fast(view_->GetProject());
                Recentre(POINT{w / 2 + step_x_, h / 2 + step_y_}, false);
                moved_since_settle = true;
            } else if (!SamePoint(current, last)) {
                // The map point under the pointer follows it (the move in
                // map units between the two device points, whatever the
                // axes of the map).
                POINT pts[2] = {last, current};
                GeoPoint mp[2];
                screen->DeviceToMap(pts, mp, 2);
                AnimatingScope fast(view_->GetProject());
                PanStepScope step;
                // Start minus end: the map point that was under last must now lie under current.
                view_->Pan(mp[0].x - mp[1].x, mp[0].y - mp[1].y, false);
                last = current;
                moved_since_settle = true;
            } else if (moved_since_settle) {
                // The first tick without a new move draws the map fully, once.
                Settle();
                moved_since_settle = false;
            }
            return modal_step::next;
        }
        if (own && (m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP)) {
            POINT p = PointOfLParam(m.lParam);
            // What the ticks have not applied yet.
            bool pending = IsPan() && !SamePoint(p, last);
            // Measured from last, not start, as the ticks have already applied the rest: with last
            // at 430 and the release at 436, the new centre is 394 in a width of 800.
            POINT centre{w / 2 + last.x - p.x, h / 2 + last.y - p.y};
            release_cancelled = Release(hwnd, m, start, centre, pending, right_button);
            // Recentre ran outside AnimatingScope, so its full drawing leaves nothing to settle.
            if (pending) moved_since_settle = false;
            return modal_step::end;
        }
        if (m.message == WM_RBUTTONDOWN || is_escape(m)) return modal_step::cancel;
        return modal_step::dispatch;
    });
    // Also after a cancel: the map keeps the place it was dragged to and only gets its full
    // drawing.
    if (r != modal_result::gone && moved_since_settle) Settle();
    return r == modal_result::ended && !release_cancelled;
}

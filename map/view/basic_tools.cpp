/*
 * Turns mouse messages into clicks, zooms and pans of a map view, and creates tools by id. A press
 * takes the capture and stays a possible click until the pointer passes the threshold; then
 * DragPan runs DragLoop, a nested message loop that keeps control until the drag ends. VLToolShift
 * enters that loop straight from the press. Moves, timer ticks and the release reach the view
 * through Scroll, Pan, Recentre and Settle, and one flag shared by all views keeps ticks from
 * overlapping.
 */
#include "map/view/basic_tools.h"

#include <cstdlib>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace view_basic {
namespace {

// Set while a pan step (a shift, a recentring, a settle) runs, so that a
// message dispatched meanwhile does not start another.
bool pan_step_running = false;

// The destructor clears the flag instead of restoring it, so scopes must not nest: Recentre and
// Settle open their own and are called without one held.
struct pan_step {
    pan_step() { pan_step_running = true; }
    ~pan_step() { pan_step_running = false; }
    pan_step(const pan_step&) = delete;
    pan_step& operator=(const pan_step&) = delete;
};

// The project's animating flag for the scope (fast drawing of moves).
struct animating_scope {
    explicit animating_scope(IVLMapProject* p) : project(p) {
        if (project) previous = project->SetAnimating(true);
    }
    ~animating_scope() {
        if (project) project->SetAnimating(previous);
    }
    animating_scope(const animating_scope&) = delete;
    animating_scope& operator=(const animating_scope&) = delete;
    IVLMapProject* project;
    bool previous = false;
};

// The signed macros matter: under capture the pointer can leave the window, which gives negative
// coordinates.
POINT point_of(LPARAM l) {
    return POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
}

bool same(POINT a, POINT b) {
    return a.x == b.x && a.y == b.y;
}

}  // namespace

int VLToolBase::OnSetCursor(UINT, UINT) {
    SetCursor(cursor_ ? cursor_->GetHandle() : LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW)));
    return 1;
}

void VLToolBase::SetCursorResource(UINT id) {
    if (IVLResourceManager* r = view_->GetResourceManager()) cursor_ = r->GetCursor(id);
}

VLToolShiftBase::VLToolShiftBase(IVLMapView* view, int id, int step_x, int step_y)
    : VLToolBase(view, id), step_x_(step_x), step_y_(step_y) {
    if (IVLResourceManager* r = view_->GetResourceManager())
        drag_cursor_ = r->GetCursor(kDragCursor);
}

bool VLToolShiftBase::IsBeyondThreshold(POINT p) const {
    // Strictly greater, per axis: with a press at x = 100, 103 is still a click and 104 starts a
    // drag.
    return std::abs(p.x - start_.x) > kThreshold || std::abs(p.y - start_.y) > kThreshold;
}

int VLToolShiftBase::OnLButtonDown(POINT p, WPARAM) {
    HWND hwnd = view_->GetWindow();
    // A capture already held in this thread means another drag or element is active, so the press
    // is refused.
    if (GetCapture() || !hwnd) return 0;
    SetCapture(hwnd);
    button_down_ = true;
    dragging_ = false;
    start_ = p;
    return 1;
}

int VLToolShiftBase::OnMouseMove(POINT p, WPARAM) {
    if (same(p, start_) || !button_down_ || !IsBeyondThreshold(p)) return 1;
    // DragPan refuses to start while any capture is held, so the one taken by the press has to go
    // first.
    ReleaseCapture();
    button_down_ = false;
    dragging_ = true;
    OnSetCursor(0, 0);
    // Starting from the press point, not from p, lets the pan include the pixels spent crossing
    // the threshold.
    DragPan(start_, false);
    dragging_ = false;
    OnSetCursor(0, 0);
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
    bool stepwise = project && project->GetOption(kOptImmediatePan) != 0;
    return DragLoop(hwnd, start, right_button, stepwise);
}

void VLToolShiftBase::Recentre(POINT device_centre, bool notify, bool no_animation) {
    IVLScreen* screen = view_->GetScreen();
    if (!screen) return;
    GeoPoint m;
    // Converted before the view moves, since the device point is only meaningful for the present
    // extent. Scale 0 in ShowPoint keeps the scale.
    screen->DeviceToMap(&device_centre, &m, 1);
    pan_step step;
    view_->ShowPoint(m.x, m.y, notify, 0, false, no_animation);
}

void VLToolShiftBase::Settle() {
    GeoRect v;
    view_->GetVisibleRect(&v);
    if (v.IsEmpty()) return;
    pan_step step;
    // Sets the extent it already has: outside an animating_scope this gives the full drawing, with
    // the notification and history entry that the ticks left out.
    view_->SetVisibleRect(&v, true, true, true);
}

// The loops end when the button is released, on Escape or the other button,
// when the capture goes elsewhere, and when the window goes away under them
// (a dispatched message may destroy it; the view then stays alive until the
// message that started the drag returns, but it is no longer attached).
namespace {
bool window_gone(IVLMapView* view, HWND hwnd) {
    return !IsWindow(hwnd) || view->GetWindow() != hwnd;
}
}  // namespace

// Stepwise (project option 11): the cached picture follows the drag (or
// moves by the step on each tick) and the map is drawn again once, at the
// release.  Smooth: the map itself moves on each tick by what the pointer
// moved since the last one, drawn fast, and is drawn fully once it rests.
bool VLToolShiftBase::DragLoop(HWND hwnd, POINT start, bool right_button, bool stepwise) {
    SetCapture(hwnd);
    RECT c;
    GetClientRect(hwnd, &c);
    const int w = c.right - c.left, h = c.bottom - c.top;
    int ax = 0, ay = 0;                   // stepwise: the shift of the picture
    POINT last = start, current = start;  // smooth: the points applied and seen
    bool moved_since_settle = false;
    bool cancelled = false;
    MSG m;
    for (;;) {
        // Checked before each wait, because a message dispatched in the last round may have moved
        // the capture.
        if (GetCapture() != hwnd) {
            cancelled = true;
            break;
        }
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            // The quit message was taken from the queue here, so it is posted again for the outer
            // loop to end on.
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
            cancelled = true;
            break;
        }
        bool own = m.hwnd == hwnd;
        if (own && m.message == WM_MOUSEMOVE) {
            if (!IsPan()) continue;
            POINT p = point_of(m.lParam);
            if (stepwise) {
                HDC dc = GetDC(hwnd);
                // Scroll shifts by the negated offsets: start.x 100 and p.x 130 give -30, so the
                // picture moves 30 pixels right with the pointer. ax and ay stay 0 for a pan tool.
                view_->Scroll(dc, start.x + ax - p.x, start.y + ay - p.y);
                ReleaseDC(hwnd, dc);
            } else {
                // Only recorded; the next tick applies it, so many moves between two ticks cost
                // one redraw.
                current = p;
            }
            continue;
        }
        if (own && m.message == WM_TIMER && m.wParam == kViewTimerId) {
            if (stepwise) {
                if (!IsPan()) {
                    // The steps add up and are applied at the release: with a step of 10, three
                    // ticks shift the picture by 30 and the map is then centred on w / 2 + 30.
                    ax += step_x_, ay += step_y_;
                    HDC dc = GetDC(hwnd);
                    view_->Scroll(dc, ax, ay);
                    ReleaseDC(hwnd, dc);
                }
                continue;
            }
            IVLScreen* screen = view_->GetScreen();
            if (pan_step_running || !screen) continue;
            if (!IsPan()) {
                animating_scope fast(view_->GetProject());
                Recentre(POINT{w / 2 + step_x_, h / 2 + step_y_}, false, true);
                moved_since_settle = true;
            } else if (!same(current, last)) {
                // The map point under the pointer follows it: the move in map
                // units between the two device points.
                POINT pts[2] = {last, current};
                GeoPoint mp[2];
                screen->DeviceToMap(pts, mp, 2);
                animating_scope fast(view_->GetProject());
                pan_step step;
                // Last minus current, because the visible area moves against the pointer: dragging
                // right shows what lies to the left.
                view_->Pan(mp[0].x - mp[1].x, mp[0].y - mp[1].y, false);
                last = current;
                moved_since_settle = true;
            } else if (moved_since_settle) {
                // A tick without pointer movement means the drag rests; clearing the flag keeps
                // later idle ticks from settling again.
                Settle();
                moved_since_settle = false;
            }
            if (window_gone(view_, hwnd)) return false;
            continue;
        }
        if (own && (m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP)) {
            POINT p = point_of(m.lParam);
            bool moved = !same(p, start);
            ReleaseCapture();
            if (!IsPan()) {
                // Smooth step pans have already moved the map, so they need only the Settle after
                // the loop.
                if (stepwise) Recentre(POINT{w / 2 + ax, h / 2 + ay}, true, true);
            } else if (stepwise ? moved : !same(p, last)) {
                // What the picture or the ticks have not applied yet.
                POINT from = stepwise ? start : last;
                // With w = 800, from.x = 300 and p.x = 340 the new centre is 360, which moves the
                // map 40 pixels right. This call notifies, so no Settle has to follow.
                Recentre(POINT{w / 2 + from.x - p.x, h / 2 + from.y - p.y}, true, true);
                moved_since_settle = false;
            }
            // A right click without movement is no drag: its release goes on to the window, and
            // the false result tells the caller so.
            if (right_button && !moved && !window_gone(view_, hwnd)) {
                DispatchMessageW(&m);
                cancelled = true;
            }
            break;
        }
        if (m.message == WM_RBUTTONDOWN || (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE)) {
            cancelled = true;
            break;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
        if (window_gone(view_, hwnd)) return false;
    }
    if (IsWindow(hwnd) && GetCapture() == hwnd) ReleaseCapture();
    // Also runs after a cancel: smooth moves are not undone, so the map is fully drawn where it
    // stopped.
    if (moved_since_settle && !window_gone(view_, hwnd)) Settle();
    return !cancelled;
}

void VLToolIdentifyAndDrag::OnClick(POINT p) {
    IVLScreen* screen = view_->GetScreen();
    if (!screen) return;
    GeoPoint m;
    screen->DeviceToMap(&p, &m, 1);
    view_->IdentifyAt(m.x, m.y, 2);
}

int VLToolZoom::OnLButtonDown(POINT p, WPARAM) {
    if (IVLScreen* screen = view_->GetScreen()) {
        GeoPoint m;
        screen->DeviceToMap(&p, &m, 1);
        GeoRect r;
        screen->ZoomRect(m.x, m.y, &r, id_ == 2 ? 0.5 : 2.0, false, true);
        // An empty or degenerate rectangle leaves the extent alone.
        if (!r.IsEmpty() && r.minX < r.maxX && r.minY < r.maxY)
            view_->SetVisibleRect(&r, true, true, false);
    }
    // A zoom tool serves one click, and gives way to the default tool even when nothing was
    // zoomed.
    view_->SelectDefaultTool();
    return 1;
}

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

// The caller receives ownership of the new tool. The steps reach only VLToolShift; the other
// panning tools keep step 0 and follow the pointer.
IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y) {
    switch (id) {
        case 20:
            return new VLToolIdentifyAndDrag(view, id);
        case 2:
        case 3:
            return new VLToolZoom(view, id);
        case 22:
            return new VLToolPrint(view, id);
        case 11:
            return new VLToolDrawCircle(view);
        case 5:
            return new VLToolMeaser(view, id);
        case 4:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
        case 31:
            return new VLToolShift(view, id, step_x, step_y);
        default:
            return nullptr;
    }
}

}  // namespace view_basic

// Navigation of the map view: the visible rectangle with its back and
// forward histories, panning, centring on a point (with a flash), showing
// the selection, the wheel's zoom steps about the cursor, the keyboard, and
// animated moves.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "map/layers/map_project.h"
#include "map/layers/selection.h"
#include "map/view/listener.h"
#include "map/view/map_view_impl.h"
#include "map/view/message_wait.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

// Each animation frame draws for at most this long, and takes at least as long.
constexpr uint64_t kFrameBudgetMs = 70;
// The keyboard moves the map by this many pixels.
constexpr int kKeyStep = 30;
// The flash of ShowPoint: a box of 40 x 40 pixels redrawn five times.
constexpr int kFlashHalf = 20;
constexpr int kFlashCount = 5;
// One flash waits 400 ms before each redraw and 100 ms between redraws, so five redraws take about
// 5 * 400 + 4 * 100 = 2400 ms.
constexpr uint64_t kFlashBeforeMs = 400, kFlashAfterMs = 100;

// Saturates instead of wrapping: callers compute in 64 bits, and a coordinate past the 32-bit
// range stops at its end rather than changing sign.
int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The newest entry is at the front. Once the limit is passed the oldest entries drop off the back,
// which keeps the order History() promises.
void push_limited(std::deque<GeoRect>& history, const GeoRect& r, std::size_t limit) {
    history.push_front(r);
    while (history.size() > limit) history.pop_back();
}

int sign(int32_t v) {
    return (v > 0) - (v < 0);
}

// The audible warning of a move the screen cannot place (MessageBeep):
// there is no beeper to drive here, so it is silent.
void message_beep() {}

}  // namespace

// Reports what the screen really shows, which after the aspect correction can be larger than the
// rectangle a caller asked for. Call it after the move.
void VLMapViewImpl::TellExtent() {
    if (!listener_ || !screen_) return;
    GeoRect v = screen_->GetVisibleRect();
    listener_->OnExtentChanged(v.minX, v.minY, v.maxX, v.maxY);
}

// The pass holds off compaction, so the index stays valid even if a graphic removes itself or
// another during the call; removed ones are null entries and are skipped.
void VLMapViewImpl::TellGraphicsViewChanged() {
    graphic_pass pass(this);
    for (std::size_t i = 0; i < graphics_.size(); ++i)
        if (IVLGraphic* g = graphics_[i]) g->InvalidateLayout();
}

// Fits the rectangle to the screen's aspect by growing one side about its middle, so nothing asked
// for is cut off. With aspect 2, a 400 x 100 rectangle becomes 400 x 200, and a 100 x 100 one
// becomes 200 x 100. An empty rectangle or a zero aspect leaves it as it is.
void VLMapViewImpl::AdjustAspect(GeoRect& r) const {
    if (!screen_ || r.IsEmpty()) return;
    double a = screen_->GetAspect();
    int64_t w = int64_t(r.maxX) - r.minX, h = int64_t(r.maxY) - r.minY;
    if (w == 0 || h == 0 || a == 0) return;
    // d is the width that suits the present height, e the height that suits the present width.
    // Only one of the two branches below can be needed.
    int64_t d = static_cast<int64_t>(std::trunc(a * double(h)));
    int64_t e = static_cast<int64_t>(std::trunc(double(w) / a));
    if (d < w) {
        // Each end is halved before the addition, which keeps the sum within 32 bits at the cost
        // of at most one unit for odd values.
        int64_t mid = (r.minY >> 1) + (r.maxY >> 1);
        r.minY = clamp32(mid - (e >> 1));
        r.maxY = clamp32(mid + (e >> 1));
    } else if (e < h) {
        int64_t mid = (r.minX >> 1) + (r.maxX >> 1);
        r.minX = clamp32(mid - (d >> 1));
        r.maxX = clamp32(mid + (d >> 1));
    }
}

// The unanimated move, also used to finish an animated one. Null stands for the project's whole
// extent; an empty rectangle changes nothing.
void VLMapViewImpl::ApplyVisibleRect(const GeoRect* r) {
    if (!screen_ || !project_) return;
    GeoRect full = project_->GetExtent();
    GeoRect wanted = r ? *r : full;
    if (wanted.IsEmpty()) return;
    // Kept before the aspect correction, so that it holds the area asked for and not the margins
    // the window's shape adds.
    requested_ = GeoRectIntersection(wanted, full);
    GeoRect adjusted = wanted;
    AdjustAspect(adjusted);
    screen_->SetVisibleRect(adjusted);
    // Layouts depend on the new matrix, so they are invalidated after the screen has moved and
    // before the refresh draws them.
    TellGraphicsViewChanged();
    Refresh(nullptr);
}

void VLMapViewImpl::SetVisibleRect(const GeoRect* r, bool notify, bool history, bool no_animation) {
    if (!screen_ || !project_) return;
    if (r && r->IsEmpty()) return;
    // The view being left is recorded, so this has to come before the move.
    if (history) push_limited(back_, screen_->GetVisibleRect(), kHistoryLimit);
    if (!no_animation && project_->GetOption(kOptAnimate) != 0)
        AnimateTo(r ? *r : project_->GetExtent());
    else
        ApplyVisibleRect(r);
    // Sent once, after the last frame of an animated move, so the listener gets the final extent
    // and not those in between.
    if (notify) TellExtent();
}

// Moves entries between the two histories. Showing C with back history B, A: going back shows B
// and leaves A behind and C ahead; going forward then shows C and restores B, A. The entry is
// copied before the pop, which would otherwise destroy it.
void VLMapViewImpl::GoBackOrForward(bool back) {
    if (!screen_) return;
    if (back) {
        if (back_.empty()) return;
        GeoRect entry = back_.front();
        back_.pop_front();
        push_limited(forward_, screen_->GetVisibleRect(), kHistoryLimit);
        // History is off here because the view being left has just gone to the forward list; the
        // forward branch turns it on so that SetVisibleRect fills the back list.
        SetVisibleRect(&entry, true, false, false);
    } else {
        if (forward_.empty()) return;
        GeoRect entry = forward_.front();
        forward_.pop_front();
        SetVisibleRect(&entry, true, true, false);
    }
}

bool VLMapViewImpl::HasHistory(bool back) const {
    return back ? !back_.empty() : !forward_.empty();
}

// Moves by map units but stops at the project's extent: with an extent ending at 1000 and a view
// from 700 to 900, a dx of 300 becomes 100. Nothing is added to the history.
void VLMapViewImpl::Pan(int32_t dx32, int32_t dy32, bool notify) {
    if (!screen_ || !project_) return;
    GeoRect e = project_->GetExtent();
    GeoRect v = screen_->GetVisibleRect();
    int64_t dx = dx32, dy = dy32;
    if (dx > 0) dx = std::min<int64_t>(dx, int64_t(e.maxX) - v.maxX);
    if (dx < 0 && int64_t(v.minX) + dx < e.minX) dx = int64_t(e.minX) - v.minX;
    if (dy > 0) dy = std::min<int64_t>(dy, int64_t(e.maxY) - v.maxY);
    if (dy < 0 && int64_t(v.minY) + dy < e.minY) dy = int64_t(e.minY) - v.minY;
    if (dx == 0 && dy == 0) return;
    // An axis on which the view already covers the whole extent stays put; the other axis can
    // still move.
    if (int64_t(v.maxX) - v.minX < int64_t(e.maxX) - e.minX) {
        v.minX = clamp32(v.minX + dx);
        v.maxX = clamp32(v.maxX + dx);
    }
    if (int64_t(v.maxY) - v.minY < int64_t(e.maxY) - e.minY) {
        v.minY = clamp32(v.minY + dy);
        v.maxY = clamp32(v.maxY + dy);
    }
    // The move in device pixels: whole pixels move the picture exactly, so
    // that the cache can shift; a move of less than half a pixel is made in
    // map units.
    const double mx = double(v.minX) - screen_->GetVisibleRect().minX;
    const double my = double(v.minY) - screen_->GetVisibleRect().minY;
    // Only the linear part of the matrix is used, since this converts a distance and not a
    // position; the translation would cancel out.
    const GeoMatrix& m = *screen_;
    long px = std::lround(m.a_ * mx + m.b_ * my), py = std::lround(m.c_ * mx + m.d_ * my);
    if (px == 0 && py == 0) {
        // shift_allowed_ stays false on this path, because a fraction of a pixel cannot be made by
        // shifting the cached picture.
        screen_->SetVisibleRect(v);
        requested_ = GeoRectIntersection(screen_->GetVisibleRect(), e);
        TellGraphicsViewChanged();
        Refresh(nullptr);
        if (notify) TellExtent();
        return;
    }
    MoveByPixels(static_cast<int32_t>(px), static_cast<int32_t>(py), notify, false);
}

// Needs a screen and a project, which it does not check; callers test the screen, and that exists
// only with a project.
void VLMapViewImpl::MoveByPixels(int32_t px, int32_t py, bool notify, bool history) {
    if (history) push_limited(back_, screen_->GetVisibleRect(), kHistoryLimit);
    screen_->MoveByPixels(px, py);
    // A later resize keeps this area in view, not the one asked for before.
    requested_ = GeoRectIntersection(screen_->GetVisibleRect(), project_->GetExtent());
    TellGraphicsViewChanged();
    // Set only around this refresh. Left on, it would let a later refresh, after a change that is
    // no plain move, try to shift the old picture.
    shift_allowed_ = true;
    Refresh(nullptr);
    shift_allowed_ = false;
    if (notify) TellExtent();
}

// Centres the view on a map point and records the old view in the history. A scale of 0 or less
// keeps the current one; from 50000 to 25000 the factor is 0.5.
void VLMapViewImpl::ShowPoint(int32_t x, int32_t y, bool notify, int32_t scale, bool flash,
                              bool no_animation) {
    if (!screen_) return;
    int32_t current = screen_->CalcScale();
    double f = scale > 0 && current > 0 ? double(scale) / current : 1;
    GeoRect r;
    screen_->ZoomRect(x, y, &r, f, false, true);
    if (r.IsEmpty() || r.minX >= r.maxX || r.minY >= r.maxY) {
        message_beep();
        return;
    }
    SetVisibleRect(&r, notify, true, no_animation);
    // Tested again because an animated move handles messages while it waits, and the window or the
    // screen may be gone afterwards.
    if (!flash || !window_ || !screen_) return;
    GeoPoint m{x, y};
    POINT p;
    screen_->MapToDevice(&m, &p, 1);
    RECT box{p.x - kFlashHalf, p.y - kFlashHalf, p.x + kFlashHalf, p.y + kFlashHalf};
    // The loop works on locals alone and checks the handle after each wait, so it touches no
    // member once the view may have been destroyed.
    HWND hwnd = window_;
    for (int i = 0; i < kFlashCount && IsWindow(hwnd); ++i) {
        WaitUntilTick(hwnd, GetTickCount64() + kFlashBeforeMs);
        RedrawWindow(
            hwnd, &box, nullptr,
            RDW_UPDATENOW | RDW_NOCHILDREN | RDW_NOERASE | RDW_INTERNALPAINT | RDW_INVALIDATE);
        if (i + 1 < kFlashCount) WaitUntilTick(hwnd, GetTickCount64() + kFlashAfterMs);
    }
    if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, TRUE);
}

// Brings r into view with the least change: nothing when it is already visible, a zoom out when it
// is larger than the view on either axis, otherwise a move to its centre at the same scale.
void VLMapViewImpl::FitRect(const GeoRect& r) {
    if (!screen_) return;
    GeoRect v = screen_->GetVisibleRect();
    if (v.minX <= r.minX && v.minY <= r.minY && v.maxX >= r.maxX && v.maxY >= r.maxY) return;
    if (int64_t(v.maxX) - v.minX < int64_t(r.maxX) - r.minX ||
        int64_t(v.maxY) - v.minY < int64_t(r.maxY) - r.minY) {
        // The screen is lent r just to learn which map area the device would then cover. The old
        // view is put back before the real move, so the history and the animation start from it.
        screen_->SetVisibleRect(r);
        RECT d;
        screen_->GetDeviceRect(&d);
        GeoRect area;
        screen_->DeviceRectToMap(d, &area);
        screen_->SetVisibleRect(v);
        SetVisibleRect(&area, true, true, false);
        return;
    }
    ShowPoint((r.minX >> 1) + (r.maxX >> 1), (r.minY >> 1) + (r.maxY >> 1), true, 0, false, false);
}

// Kind 0 takes the selection and falls back on the highlight; the two named kinds take just their
// own. Without bounds the view and the cursor stay where they are.
void VLMapViewImpl::ShowSelection(int kind, int32_t target_scale, int32_t threshold, int margin,
                                  bool move_cursor) {
    ISelectionSet* s = Selections();
    if (!s || !screen_) return;
    GeoRect bounds;
    if (kind == kSelectHighlight) {
        if (s->HasHighlight()) bounds = *static_cast<const GeoRect*>(s->GetHighlight());
    } else if (kind == 0 || kind == kSelectSelection) {
        if (!s->IsEmpty())
            s->GetExtent(&bounds);
        else if (kind == 0 && s->HasHighlight())
            bounds = *static_cast<const GeoRect*>(s->GetHighlight());
    }
    if (bounds.IsEmpty()) return;
    // The margin is a percentage added on each side: 10 turns a width of 500 into 600.
    if (margin != 0) {
        int64_t gy = static_cast<int64_t>(margin / 100.0 * (double(bounds.maxY) - bounds.minY));
        int64_t gx = static_cast<int64_t>(margin / 100.0 * (double(bounds.maxX) - bounds.minX));
        bounds.minX = clamp32(bounds.minX - gx), bounds.maxX = clamp32(bounds.maxX + gx);
        bounds.minY = clamp32(bounds.minY - gy), bounds.maxY = clamp32(bounds.maxY + gy);
    }
    AdjustAspect(bounds);
    GeoPoint centre{(bounds.minX >> 1) + (bounds.maxX >> 1),
                    (bounds.minY >> 1) + (bounds.maxY >> 1)};
    int32_t current = screen_->CalcScale();
    // The target scale is used only when the current scale number is above the threshold. At
    // 100000 with threshold 50000 and target 25000 the factor is 0.25; if the bounds do not fit at
    // that scale, FitRect chooses the view instead.
    if (threshold != 0 && threshold < current && current > 0) {
        GeoRect z;
        screen_->ZoomRect(centre.x, centre.y, &z, double(target_scale) / current, false, true);
        if (int64_t(z.maxX) - z.minX < int64_t(bounds.maxX) - bounds.minX ||
            int64_t(z.maxY) - z.minY < int64_t(bounds.maxY) - bounds.minY || z.IsEmpty())
            FitRect(bounds);
        else
            ShowPoint(centre.x, centre.y, true, target_scale, false, false);
    } else {
        FitRect(bounds);
    }
    if (move_cursor && window_ && screen_) {
        POINT p;
        screen_->MapToDevice(&centre, &p, 1);
        UpdateEdgeTool(p);
        // The edge tool needs client coordinates and SetCursorPos needs screen coordinates, so a
        // copy is converted.
        POINT sp = p;
        ClientToScreen(window_, &sp);
        SetCursorPos(sp.x, sp.y);
        if (IVLTool* t = GetTool(0)) t->OnSetCursor(HTCLIENT, 0);
    }
}

// ---- wheel and keyboard -----------------------------------------------------------------

bool VLMapViewImpl::OnWheel(WPARAM wparam, LPARAM lparam) {
    if (!window_) return false;
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    // Wheel messages carry screen coordinates, unlike the other mouse messages.
    ScreenToClient(window_, &p);
    RECT c;
    GetClientRect(window_, &c);
    if (!PtInRect(&c, p)) return false;
    int32_t delta = GET_WHEEL_DELTA_WPARAM(wparam);
    if (project_ && project_->GetOption(kOptWheelReversed) != 0) delta = -delta;
    // Notches in one direction add up, while a turn the other way discards what is left: 240
    // followed by -120 gives -120, not 120.
    if (sign(wheel_sum_) == sign(delta))
        wheel_sum_ += delta;
    else
        wheel_sum_ = delta;
    wheel_point_ = p;
    SendMessageW(window_, kWheelStepMessage, static_cast<WPARAM>(wheel_sum_), 0);
    return true;
}

void VLMapViewImpl::OnWheelStep() {
    // A step posted before the sum was spent by later notches finds nothing
    // left to do: a spent sum is no zoom in.
    if (wheel_sum_ == 0) return;
    // Spends one notch per step. A sum of 360 zooms out three times, with 240 and then 120 left in
    // between. A sum below one notch still makes a full step.
    bool more = ZoomStep(wheel_sum_ > 0, wheel_point_, std::abs(wheel_sum_) > WHEEL_DELTA);
    wheel_sum_ += wheel_sum_ < 1 ? WHEEL_DELTA : -WHEEL_DELTA;
    // When ZoomStep reports an end, by the last notch or a scale limit, any remainder is dropped.
    if (more && window_)
        PostMessageW(window_, kWheelStepMessage, static_cast<WPARAM>(wheel_sum_), 0);
    else
        wheel_sum_ = 0;
}

// Returns true when another step should follow, which needs both notches left and a scale still
// within the limits.
bool VLMapViewImpl::ZoomStep(bool zoom_out, POINT p, bool more) {
    if (!screen_ || !project_) return false;
    double f = zoom_out ? 1.4 : 0.6;
    int32_t full = screen_->FullExtentScale();
    GeoRect v = screen_->GetVisibleRect();
    GeoPoint m{v.minX / 2 + v.maxX / 2, v.minY / 2 + v.maxY / 2};
    GeoPoint h;
    screen_->DeviceToMap(&p, &h, 1);
    // The centre's distance from the point under the cursor is scaled by f, which keeps that point
    // on its pixel. With the centre at 1000, the cursor at 600 and f = 0.6, the new centre is 840.
    GeoPoint centre = GeoPointOffset(h, PointScale(GeoPointDiff(m, h), f));
    int32_t scale = static_cast<int32_t>(std::trunc(screen_->CalcScale() * f));
    bool r = false;
    if (scale >= TScreen::kMinScale && scale <= full) r = more;
    if (scale < TScreen::kMinScale) scale = TScreen::kMinScale;
    project_->SetAnimating(r);
    // The listener is told only by the last step of a series. Animation is off, as the steps
    // themselves make up the movement.
    ShowPoint(centre.x, centre.y, !r, scale, false, true);
    if (project_) project_->SetAnimating(false);
    return r;
}

// Treats a key as a new centre 30 pixels away, or as a zoom about the present centre. Returns true
// for a key it knows even when the map cannot move, and false for other keys.
bool VLMapViewImpl::KeyboardNavigate(UINT key) {
    if (!screen_ || !window_) return false;
    RECT c;
    GetClientRect(window_, &c);
    POINT centre{(c.left >> 1) + (c.right >> 1), (c.top >> 1) + (c.bottom >> 1)};
    double factor = 1;
    switch (key) {
        case VK_LEFT:
        case 'A':
        case VK_NUMPAD0 + 4:
            centre.x -= kKeyStep;
            break;
        case VK_UP:
        case 'W':
        case VK_NUMPAD0 + 8:
            centre.y -= kKeyStep;
            break;
        case VK_RIGHT:
        case 'D':
        case VK_NUMPAD0 + 6:
            centre.x += kKeyStep;
            break;
        case VK_DOWN:
        case 'X':
        case VK_NUMPAD0 + 2:
            centre.y += kKeyStep;
            break;
        // The numeric keypad's + and -, and the main keyboard's (its '=+' and
        // '-_' keys); not the virtual keys 43 and 45, which are VK_EXECUTE and
        // VK_INSERT although they are the character codes of '+' and '-'.
        case VK_ADD:
        case VK_OEM_PLUS:
            factor = 0.5;
            break;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            factor = 2;
            break;
        default:
            return false;
    }
    GeoPoint m;
    screen_->DeviceToMap(&centre, &m, 1);
    GeoRect r;
    screen_->ZoomRect(m.x, m.y, &r, factor, false, true);
    if (r.IsEmpty() || r.minX >= r.maxX || r.minY >= r.maxY) {
        message_beep();
        return true;
    }
    if (factor != 1) {
        SetVisibleRect(&r, true, true, true);
        return true;
    }
    // A move: by the whole pixels that bring the rectangle's centre (kept in
    // the extent) to the device's centre.
    const GeoMatrix& mat = *screen_;
    RECT d;
    screen_->GetDeviceRect(&d);
    double cx = (double(r.minX) + r.maxX) / 2, cy = (double(r.minY) + r.maxY) / 2;
    // The translation counts here, since a position is converted. A centre that lands on pixel 430
    // of a device centred on 400 gives a move of 30.
    long px = std::lround(mat.a_ * cx + mat.b_ * cy + mat.tx_ - (d.left + d.right) / 2.0);
    long py = std::lround(mat.c_ * cx + mat.d_ * cy + mat.ty_ - (d.top + d.bottom) / 2.0);
    // At the edge of the extent nothing moves, and no history entry is made.
    if (px == 0 && py == 0) return true;
    MoveByPixels(static_cast<int32_t>(px), static_cast<int32_t>(py), true, true);
    return true;
}

// ---- animated moves ---------------------------------------------------------------------

int32_t VLMapViewImpl::ScaleForRect(const GeoRect& r) const {
    RECT d;
    screen_->GetDeviceRect(&d);
    int32_t start = project_->GetStartScale();
    double w = double(d.right) - d.left, h = double(d.bottom) - d.top;
    double upp = screen_->UnitsPerPixelForScale(start);
    // A device without width or height has no scale of its own to offer.
    if (w <= 0 || h <= 0 || upp <= 0) return screen_->CalcScale();
    // The axis that needs more map units per pixel decides, so the whole rectangle fits. Scale
    // grows in proportion: if 10000 means 2 units per pixel and the rectangle needs 5, the result
    // is 25000.
    double u = std::max((double(r.maxY) - r.minY) / h, (double(r.maxX) - r.minX) / w);
    return clamp32(static_cast<int64_t>(std::trunc(start * u / upp)));
}

// Runs the frames in a loop and returns when the move is over. Without a window or a device area
// it jumps straight to the target.
void VLMapViewImpl::AnimateTo(GeoRect target) {
    AdjustAspect(target);
    RECT c{0, 0, 0, 0};
    if (window_) GetClientRect(window_, &c);
    RECT d;
    screen_->GetDeviceRect(&d);
    if (d.right - d.left <= 0 || d.bottom - d.top <= 0 || !window_) {
        ApplyVisibleRect(&target);
        return;
    }
    VLAnimationInput in;
    in.visible = screen_->GetVisibleRect();
    in.target = target;
    in.width = c.right - c.left;
    in.units_per_pixel = screen_->GetUnitsPerPixel();
    in.start_scale = screen_->CalcScale();
    in.end_scale = ScaleForRect(target);
    // The scale at which start and target are visible together, held to that of the full extent.
    in.both_scale =
        std::min(ScaleForRect(GeoRectUnion(in.visible, target)), screen_->FullExtentScale());
    VLAnimation a = PlanAnimation(in);
    project_->SetAnimating(true);
    double scale;
    GeoPoint centre;
    HWND hwnd = window_;
    while (NextAnimationFrame(a, &scale, &centre)) {
        AnimationFrame(scale, centre);
        // A frame that let the window go (it is destroyed meanwhile) ends the move.
        if (!window_ || window_ != hwnd || !IsWindow(hwnd) || !screen_ || !project_) break;
    }
    if (project_) project_->SetAnimating(false);
    // The frames may be incomplete and do not update requested_, so the exact target is applied
    // and drawn once more with the animating flag off.
    if (screen_ && project_) ApplyVisibleRect(&a.target);
}

void VLMapViewImpl::AnimationFrame(double scale, GeoPoint centre) {
    int32_t current = screen_->CalcScale();
    scale = std::max<double>(scale, TScreen::kMinScale);
    GeoRect frame;
    screen_->ZoomRect(centre.x, centre.y, &frame, current > 0 ? scale / current : 1, false, false);
    // A frame that cannot be placed keeps the previous rectangle, and the animation goes on.
    if (!frame.IsEmpty() && frame.minX < frame.maxX && frame.minY < frame.maxY)
        screen_->SetVisibleRect(frame);
    TellGraphicsViewChanged();
    // One budget serves twice: it limits the drawing to 70 ms, and its deadline is waited for
    // below, so quick and slow frames keep the same pace.
    TimeProcceder budget(kFrameBudgetMs);
    RECT d;
    screen_->GetDeviceRect(&d);
    if (cache_.dc) {
        screen_->SetDrawingDC(cache_.dc);
        screen_->PrepareClipping(&frame);
        HBRUSH back = CreateSolidBrush(static_cast<COLORREF>(project_->GetOption(kOptBackground)));
        FillRect(cache_.dc, &d, back);
        DeleteObject(back);
        project_->Draw(screen_.get(), 0, kDrawScreen, &budget);
        // A frame may stop half drawn: it is never the base of a shift.
        rendered_.valid = false;
        cache_dirty_ = false;
    }
    // Copied because the wait can end with the window destroyed; after it only locals are used,
    // and AnimateTo then ends the move.
    HWND hwnd = window_;
    WaitUntilTick(hwnd, budget.Deadline());
    if (hwnd && IsWindow(hwnd))
        RedrawWindow(
            hwnd, &d, nullptr,
            RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_NOERASE | RDW_INTERNALPAINT | RDW_INVALIDATE);
}

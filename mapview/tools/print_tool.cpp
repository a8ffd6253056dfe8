/*
 * Keeps a page frame in map units and lets the mouse lay, resize and move it at a fixed aspect.
 * Device rectangles and handle positions are derived from the frame whenever they are needed, so
 * scrolling or zooming leaves nothing to update. A press is hit-tested and goes either to the
 * resize loop or to a new rubber band; both block until the drag is over, then store the result in
 * map units and correct its width. While they run, flags tell Draw which temporary outline to show
 * instead of the frame.
 */
#include "mapview/tools/print_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "mapview/tools/modal_loop.h"
#include "mapview/tools/navigation_tools.h"
#include "mapview/tools/rubber_band.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"

namespace {

// No printing system stands behind the program yet: no default printer.
bool no_printer(HWND, int*, int*) {
    return false;
}

PaperSizeSource paper_source = no_printer;

// Set while a frame is resized (in this process).
bool resize_running = false;

// Codes 1 and 4 exchange the roles of page width and height; a missing project counts as code 2,
// not swapped.
bool swapped_axes(const IVLMapProject* project) {
    int code = project ? project->GetXAxis() : 2;
    return code == 1 || code == 4;
}

}  // namespace

// Null puts the printerless default back, so the pointer is never null when called. The returned
// source can be passed in again to restore it.
PaperSizeSource SetPaperSizeSource(PaperSizeSource source) {
    PaperSizeSource previous = paper_source;
    paper_source = source ? source : no_printer;
    return previous;
}

bool DefaultPrinterPaper(HWND owner, int* width, int* height) {
    return paper_source(owner, width, height);
}

VLToolPrint::VLToolPrint(IVLMapView* view, int id) : VLToolBase(view, id) {}

void VLToolPrint::SetCursorResource(UINT id) {
    VLToolBase::SetCursorResource(id);
    if (IVLResourceManager* r = view_->GetResourceManager())
        move_cursor_ = r->GetCursor(kMoveCursor);
}

// The override wins when it is not 0. Until Activate has set the page height the aspect is 1. A
// page of 1500 by 2000 gives 0.75; with swapped axes the same aspect is stored as 2000 by 1500.
double VLToolPrint::Aspect() const {
    if (aspect_override_ != 0) return aspect_override_;
    if (page_width_ == 0 || page_height_ == 0) return 1;
    if (swapped_axes(view_->GetProject())) return double(page_height_) / page_width_;
    return double(page_width_) / page_height_;
}

int VLToolPrint::Activate(bool active) {
    if (!active) return 1;
    dotted_ = FrameDevice();
    IVLMapProject* project = view_->GetProject();
    // Runs once, and needs the project for its axis order; without one, the next activation tries
    // again.
    if (!page_metrics_known_ && project) {
        frame_ = GeoRect(0, 0, 0, 0);
        page_width_ = 16000;
        page_height_ = 20000;
        HWND hwnd = view_->GetWindow();
        HWND owner = hwnd ? GetWindow(hwnd, GW_OWNER) : nullptr;
        if (!owner && hwnd) owner = GetParent(hwnd);
        int pw = 0, ph = 0;
        // A printer that reports no paper size counts as none: the sizes
        // divide below.
        if (!DefaultPrinterPaper(owner, &pw, &ph) || pw <= 0 || ph <= 0) pw = 2100, ph = 2970;
        // The paper's ratio is applied to a width of 16000: 2100 by 2970 gives a height of about
        // 22628, or about 11313 with swapped axes. Aspect reads both as about 0.707.
        if (swapped_axes(project))
            page_height_ = TruncInt(double(page_width_) * pw / ph);
        else
            page_height_ = TruncInt(double(page_width_) * ph / pw);
        page_metrics_known_ = true;
    }
    return 1;
}

RECT VLToolPrint::FrameDevice() const {
    RECT r{0, 0, 0, 0};
    if (IVLScreen* screen = view_->GetScreen()) screen->MapRectToDevice(frame_, &r);
    return r;
}

// The indices are the part numbers that HitTest returns and ResizeLoop switches on, except that
// the centre, index 0, is reported as kCentre because 0 means no part.
void VLToolPrint::ComputeHandles(const RECT& r) {
    const LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    handles_[0] = {cx, cy};
    handles_[1] = {r.left, r.top};
    handles_[2] = {cx, r.top};
    handles_[3] = {r.right, r.top};
    handles_[4] = {r.right, cy};
    handles_[5] = {r.right, r.bottom};
    handles_[6] = {cx, r.bottom};
    handles_[7] = {r.left, r.bottom};
    handles_[8] = {r.left, cy};
}

// A part is hit within 4 pixels in both directions: a handle at (100, 100) takes (104, 96) but not
// (105, 100). The centre is tested first, so it wins where a small frame's handles overlap it. The
// cast is there to refresh handles_, which is recomputed from the frame on each call.
int VLToolPrint::HitTest(POINT p) const {
    if (IsSinglePoint() || !view_->GetScreen()) return 0;
    VLToolPrint* self = const_cast<VLToolPrint*>(this);
    self->ComputeHandles(FrameDevice());
    for (int i = 0; i <= 8; ++i) {
        const POINT h = handles_[i];
        if (std::max(std::abs(h.x - p.x), std::abs(h.y - p.y)) < 5) return i == 0 ? kCentre : i;
    }
    return 0;
}

// One side drives and the other follows from the aspect; the callers pass 0 for the side that
// follows. With aspect 0.5, a height of 100 gives a width of 50, and a width of 100 gives a height
// of 200. If both are 0 the current rectangle stays. The driving side is at least 10 pixels, which
// also catches negative sizes.
RECT VLToolPrint::FitToAspect(int x0, int y0, int w, int h, const RECT& current) const {
    const double aspect = Aspect();
    if (w == 0 || (h != 0 && h >= w)) {
        if (h == 0) return current;
        // A side dragged past the opposite one stops short of it, as the
        // other direction does: the frame never turns inside out.
        h = std::max(h, 10);
        return RECT{x0, y0, x0 + TruncInt(aspect * h), y0 + h};
    }
    w = std::max(w, 10);
    return RECT{x0, y0, x0 + w, y0 + TruncInt(w / aspect)};
}

// Height and left edge stay and the right edge moves: a height of 2000 at aspect 0.75 gets a width
// of 1500. A flat frame is left alone, and so is the page extent. Since the extent is rewritten
// from the result, an aspect set by override remains in it after the override is cleared.
void VLToolPrint::FixToAspect() {
    if (frame_.minX == frame_.maxX || frame_.minY == frame_.maxY) return;
    const double aspect = Aspect();
    // Widened first, because the difference of two 32-bit coordinates can overflow 32 bits.
    const int64_t h = int64_t(frame_.maxY) - frame_.minY;
    const int w = TruncInt(double(h) * aspect);
    frame_.maxX =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t(frame_.minX) + w, INT32_MIN, INT32_MAX));
    const int height = static_cast<int>(std::clamp<int64_t>(h, -1000000000, 1000000000));
    // The page extent follows the frame, kept in the order Aspect reads it,
    // so that the aspect stays what it was for every axis orientation.
    if (swapped_axes(view_->GetProject()))
        page_width_ = height, page_height_ = w;
    else
        page_width_ = w, page_height_ = height;
}

// The margin must cover what Draw puts outside the frame: handles reach 4 pixels beyond it, and
// callers pass at least 7.
void VLToolPrint::RepaintNow(RECT r, int grow) {
    InflateRect(&r, grow, grow);
    if (!IsRectEmpty(&r)) view_->InvalidateArea(r, true);
}

int VLToolPrint::OnLButtonDown(POINT p, WPARAM) {
    if (!view_->GetScreen() || !view_->GetWindow()) return 1;
    int part = HitTest(p);
    if (part != 0)
        ResizeLoop(part, p);
    else
        NewFrame(p);
    return 1;
}

void VLToolPrint::NewFrame(POINT p) {
    // Leaves the existing frame untouched when another drag is already under way.
    if (RubberBandRunning() || GetCapture()) return;
    HWND hwnd = view_->GetWindow();
    // Must be read before the frame is cleared, or the old outline's area would be lost and not
    // repainted.
    RECT old = FrameDevice();
    // No frame remains unless the band makes one.
    frame_ = GeoRect(0, 0, 0, 0);
    RepaintNow(old, 7);
    band_visible_ = true;
    bool done = TrackRubberBand(view_, p.x, p.y, &band_, Aspect(), false, id_, true);
    band_visible_ = false;
    IVLScreen* screen = view_->GetScreen();
    if (window_gone(view_, hwnd) || !screen) return;
    // A band of 2 pixels or less in either direction counts as a click and leaves no frame.
    if (done && band_.right - band_.left > 2 && band_.bottom - band_.top > 2) {
        GeoRect m;
        screen->DeviceRectToMap(band_, &m);
        frame_ = m;
    }
    FixToAspect();
    RepaintNow(FrameDevice(), 7);
}

// Tracks the drag in dotted_, in device pixels, and writes frame_ after the loop. Returns true
// just for a drag that ended normally, though a cancelled one changes the frame too.
bool VLToolPrint::ResizeLoop(int part, POINT press) {
    HWND hwnd = view_->GetWindow();
    if (resize_running || GetCapture() || !hwnd) return false;
    FlagScope busy(resize_running);
    resizing_ = true;
    const RECT start = FrameDevice();
    // The edges at the start of the drag; every move is computed from these, so rounding does not
    // add up from one move to the next.
    const LONG l = start.left, t = start.top, r = start.right, b = start.bottom;
    const LONG cx = (l + r) / 2, cy = (t + b) / 2;
    dotted_ = start;
    RepaintNow(start, 7);
    modal_result result = run_modal_loop(view_, hwnd, [&](const MSG& m) {
        const bool own = m.hwnd == hwnd;
        if (own && m.message == WM_MOUSEMOVE) {
            POINT q = PointOfLParam(m.lParam);
            LONG x = q.x, y = q.y;
            // The larger distance from the press point decides which side drives a corner drag; a
            // tie counts as horizontal.
            const bool vertical = std::abs(press.y - y) > std::abs(press.x - x);
            RECT n = dotted_;
            switch (part) {
                case 1:
                    // The rectangle is anchored at the pointer here, so the minimum size in
                    // FitToAspect alone would let it slip past the opposite edge.
                    if (x >= r) x = r - 10;
                    if (y >= b) y = b - 10;
                    n = vertical ? FitToAspect(x, y, 0, b - y, n) : FitToAspect(x, y, r - x, 0, n);
                    break;
                case 2:
                    if (y >= b) y = b - 10;
                    n = FitToAspect(l, y, 0, b - y, n);
                    break;
                case 3:
                    if (y >= b) y = b - 10;
                    n = vertical ? FitToAspect(l, y, 0, b - y, n) : FitToAspect(l, y, x - l, 0, n);
                    break;
                case 4:
                    n = FitToAspect(l, t, x - l, 0, n);
                    break;
                case 5:
                    n = vertical ? FitToAspect(l, t, 0, y - t, n) : FitToAspect(l, t, x - l, 0, n);
                    break;
                case 6:
                    n = FitToAspect(l, t, 0, y - t, n);
                    break;
                case 7:
                    if (x >= r) x = r - 10;
                    n = vertical ? FitToAspect(x, t, 0, y - t, n) : FitToAspect(x, t, r - x, 0, n);
                    break;
                case 8:
                    if (x >= r) x = r - 10;
                    n = FitToAspect(x, t, r - x, 0, n);
                    break;
                default:  // the centre: the frame follows the pointer
                    // Starts from the original rectangle and puts its centre on the pointer
                    // itself.
                    n = start;
                    OffsetRect(&n, x - cx, y - cy);
                    break;
            }
            dotted_ = n;
            view_->Invalidate();
            return modal_step::next;
        }
        return button_drag_step(m, hwnd, press, true);
    });
    // Cleared before the early return, so that Draw leaves the dotted state even if the window has
    // gone.
    resizing_ = false;
    IVLScreen* screen = view_->GetScreen();
    if (result == modal_result::gone || !screen) return false;
    // Whatever ended the loop, the frame takes the last rectangle shown.
    RECT n = dotted_;
    if (n.left > n.right) std::swap(n.left, n.right);
    if (n.top > n.bottom) std::swap(n.top, n.bottom);
    GeoRect m;
    screen->DeviceRectToMap(n, &m);
    frame_ = m;
    FixToAspect();
    RepaintNow(FrameDevice(), 1 + 7);
    return result == modal_result::ended;
}

int VLToolPrint::OnMouseMove(POINT p, WPARAM) {
    // Kept for OnSetCursor. Windows sends WM_SETCURSOR ahead of the move it belongs to, so the
    // shape follows the previous move.
    part_ = HitTest(p);
    return 1;
}

int VLToolPrint::OnSetCursor(UINT hit_test, UINT message) {
    switch (part_) {
        case 2:
        case 6:
            SetStandardCursor(IDC_SIZENS);
            return 1;
        case 4:
        case 8:
            SetStandardCursor(IDC_SIZEWE);
            return 1;
        case 1:
        case 3:
        case 5:
        case 7:
            SetStandardCursor(IDC_SIZEALL);
            return 1;
        case kCentre:
            if (move_cursor_)
                SetCursor(move_cursor_->GetHandle());
            else
                SetStandardCursor(IDC_ARROW);
            return 1;
        default:
            return VLToolBase::OnSetCursor(hit_test, message);
    }
}

void VLToolPrint::Draw(const VLPaintContext& ctx) {
    HDC dc = ctx.dc;
    if (band_visible_) {
        DrawOutline(dc, band_, RGB(255, 255, 255), PS_SOLID, R2_XORPEN);
        return;
    }
    if (resizing_) {
        if (IsRectEmpty(&dotted_)) return;
        // XOR with black changes no pixel, so the outline shows through the gaps of the dotted
        // pen, which OPAQUE mode fills with the background colour.
        int mode = SetBkMode(dc, OPAQUE);
        DrawOutline(dc, dotted_, RGB(0, 0, 0), PS_DOT, R2_XORPEN);
        SetBkMode(dc, mode);
        return;
    }
    if (IsSinglePoint() || !view_->GetScreen()) return;
    RECT r = FrameDevice();
    ComputeHandles(r);
    DrawOutline(dc, r, RGB(255, 255, 255), PS_SOLID, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    int old_rop = SetROP2(dc, R2_XORPEN);
    for (int i = 1; i <= 8; ++i) {
        const POINT h = handles_[i];
        // Nine rows of nine pixels, as LineTo omits its end point: the same square that HitTest
        // accepts.
        for (int y = h.y - 4; y <= h.y + 4; ++y) {
            MoveToEx(dc, h.x - 4, y, nullptr);
            LineTo(dc, h.x + 5, y);
        }
    }
    const POINT c = handles_[0];
    Ellipse(dc, c.x - 5, c.y - 5, c.x + 5, c.y + 5);
    SetROP2(dc, old_rop);
    SelectObject(dc, old_brush);
    // The pen has to be out of the DC before it can be deleted.
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

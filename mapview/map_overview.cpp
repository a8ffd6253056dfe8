/*
 * Draws the whole map once into an off-screen bitmap and lays over it a marching frame for the
 * part the map window shows. A timer, running while the window is shown, re-reads the map's
 * visible rectangle and steps the frame. A mouse drag takes the frame over, and its release turns
 * picture pixels back into map coordinates and moves the map. Positions are kept in picture pixels
 * without the border: HandleMessage takes the border off and DrawFrame puts it back. The window
 * must exist before the object counts as owned by it, and from then on its final message deletes
 * the object.
 */
#include "mapview/map_overview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/map_view.h"
#include "platform/gdi/draw_util.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace NorvMap {

namespace {

int32_t lo(const GeoRect& r, int axis) {
    return axis == 0 ? r.minX : r.minY;
}
int32_t hi(const GeoRect& r, int axis) {
    return axis == 0 ? r.maxX : r.maxY;
}
// The subtraction is done in 64 bits because an extent from a large negative to a large positive
// coordinate does not fit in 32.
int64_t length(const GeoRect& r, int axis) {
    return int64_t(hi(r, axis)) - lo(r, axis);
}

// v of [0, full] as [0, size], within [0, size].
int scale_into(int64_t v, int size, int64_t full) {
    // An extent of no length gives 0 instead of a division by zero. Otherwise 250 of 1000 on 160
    // pixels gives 40, and values outside the range stop at 0 or at size.
    if (full <= 0) return 0;
    double s = double(v) * size / double(full);
    s = std::clamp(std::round(s), 0.0, double(size));
    return static_cast<int>(s);
}

std::map<HWND, MapOverview*>& overviews() {
    static std::map<HWND, MapOverview*> m;
    return m;
}

// Zero counts as negative, so a drag with no vertical movement still gets a direction in DragFrame
// and opens upwards.
int sign(int v) {
    return v >= 1 ? 1 : -1;
}

// At least six pixels wide, centred where it was.
void at_least_six(LONG& a, LONG& b) {
    // For 10 and 13, d is 3: a moves to 9 and b to 15. The odd pixel goes to b, so the width comes
    // out at exactly six.
    int d = a - b + 6;
    if (d > 0) {
        a -= d / 2;
        b += d - d / 2;
    }
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Whatever is acquired here must be released by hand before a throw, because the destructor does
// not run for an object whose constructor fails.
MapOverview::MapOverview(MapView* map) : map_(map) {
    IVLMapView* view = map ? map->GetEngineView() : nullptr;
    IVLMapProject* project = map ? map->GetProject() : nullptr;
    IVLScreen* screen = view ? view->GetScreen() : nullptr;
    if (!view || !project || !screen || !map->GetSafeHwnd()) throw std::runtime_error("");
    full_ = project->GetExtent();
    // Which map axis runs along the picture's x and y, and which way: as the
    // map window's screen shows them.
    POINT probe[3] = {{0, 0}, {100, 0}, {0, 100}};
    GeoPoint m[3];
    // Three device points show how the axes lie. If 100 pixels down lowers the map's y, yy is
    // negative and y_grows_ becomes false; on a map turned by a quarter, xy outweighs xx and
    // along_x_ becomes 1.
    screen->DeviceToMap(probe, m, 3);
    const int64_t xx = int64_t(m[1].x) - m[0].x, xy = int64_t(m[1].y) - m[0].y;
    const int64_t yx = int64_t(m[2].x) - m[0].x, yy = int64_t(m[2].y) - m[0].y;
    along_x_ = std::llabs(xx) >= std::llabs(xy) ? 0 : 1;
    x_grows_ = (along_x_ == 0 ? xx : xy) >= 0;
    along_y_ = 1 - along_x_;
    y_grows_ = (along_y_ == 0 ? yx : yy) >= 0;
    const int64_t fw = length(full_, along_x_), fh = length(full_, along_y_);
    // The width of the banner the overview sits under, less the border.
    RECT banner = map->GetPanelRect(5);
    // A banner 204 pixels wide gives a picture of 200. Anything under 68, an absent banner's 0
    // included, is replaced by 164, which leaves the default 160.
    int b = banner.right - banner.left;
    if (b < kMinWidth + 2 * kBorder) b = kDefaultWidth + 2 * kBorder;
    cw_ = b - 2 * kBorder;
    // A map without an extent, or one too flat for a picture, has no
    // overview (the sizes below divide by them).
    if (fw <= 0 || fh <= 0) throw std::runtime_error("");
    // The height follows the map's proportions: 200 pixels for an extent of 50000 by 40000 give
    // 160. The negated test also turns away a value that is not a number.
    const double h = double(cw_) * double(fh) / double(fw);
    if (!(h >= 1) || h > 4096) throw std::runtime_error("");
    ch_ = static_cast<int>(std::lround(h));
    // The bitmap is made for the screen's context, not the memory one: a new memory context holds
    // a monochrome bitmap, and one made to match it would have no colours.
    HDC screen_dc = GetDC(nullptr);
    picture_dc_ = CreateCompatibleDC(screen_dc);
    picture_ = CreateCompatibleBitmap(screen_dc, cw_, ch_);
    ReleaseDC(nullptr, screen_dc);
    if (!picture_dc_ || !picture_) {
        if (picture_) DeleteObject(picture_);
        if (picture_dc_) DeleteDC(picture_dc_);
        throw std::runtime_error("");
    }
    // The former bitmap is kept because ours has to be selected out of the context before it can
    // be deleted.
    old_picture_ = SelectObject(picture_dc_, picture_);
    RECT all{0, 0, cw_, ch_};
    FillRect(picture_dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT area = all;
    // The engine draws the map into the picture here; Paint afterwards just copies the bitmap,
    // which keeps the ten frames a second cheap.
    view->DrawToDC(picture_dc_, full_, &area);
    // Its right and bottom edges on those of the banner's place (10 pixels
    // off the map window's edges).
    RECT client;
    GetClientRect(map->GetSafeHwnd(), &client);
    const int w = cw_ + 2 * kBorder, hgt = ch_ + 2 * kBorder;
    int right = banner.right > banner.left ? banner.right : client.right - 10;
    int bottom = banner.bottom > banner.top ? banner.bottom : client.bottom - 10;
    NorvUI::WindowClassSpec cls;
    cls.name = kClassName;
    cls.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    cls.background = COLOR_WINDOW + 1;
    cls.cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    if (!CreateWindowImpl(cls, 0, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, map->GetSafeHwnd(),
                          RECT{right - w, bottom - hgt, right, bottom})) {
        SelectObject(picture_dc_, old_picture_);
        DeleteObject(picture_);
        DeleteDC(picture_dc_);
        picture_ = nullptr;
        picture_dc_ = nullptr;
        throw std::runtime_error("");
    }
    // Set once the window exists. A final message sent by a failed creation finds it false and
    // does not delete an object still under construction.
    owned_by_window_ = true;
    overviews()[GetSafeHwnd()] = this;
    frame_ = ComputeFrame();
    drawn_ = frame_;
}

// Turns every standard exception of the constructor into a null handle; the language frees the
// object's memory when the constructor throws.
HWND MapOverview::Create(MapView* map) {
    try {
        auto* o = new MapOverview(map);  // owned by its window from here on
        return o->GetSafeHwnd();
    } catch (const std::exception&) {
        return nullptr;
    }
}

MapOverview* MapOverview::FromWindow(HWND hwnd) {
    auto it = overviews().find(hwnd);
    return it == overviews().end() ? nullptr : it->second;
}

// The entry is looked up by object, not by handle, so it goes whatever GetSafeHwnd returns by the
// time of the final message.
MapOverview::~MapOverview() {
    for (auto it = overviews().begin(); it != overviews().end();)
        it = it->second == this ? overviews().erase(it) : std::next(it);
    if (picture_dc_) {
        SelectObject(picture_dc_, old_picture_);
        DeleteDC(picture_dc_);
    }
    if (picture_) DeleteObject(picture_);
}

// Nothing may touch the object after this call once it is owned by its window.
void MapOverview::OnFinalMessage() {
    if (owned_by_window_) delete this;
}

// ---- geometry ---------------------------------------------------------------------------

POINT MapOverview::MapToPicture(GeoPoint p) const {
    // An axis that runs backwards is measured from its far end: with y from 0 to 1000 shown
    // downwards on 100 pixels, y = 900 lies 100 from the top edge and gives pixel 10. Points off
    // the map land on the picture's edge.
    auto along = [&](int axis, bool grows, int size) {
        const int32_t v = axis == 0 ? p.x : p.y;
        const int64_t from = grows ? int64_t(v) - lo(full_, axis) : int64_t(hi(full_, axis)) - v;
        return scale_into(from, size, length(full_, axis));
    };
    return POINT{along(along_x_, x_grows_, cw_), along(along_y_, y_grows_, ch_)};
}

// The inverse of MapToPicture, but without the limit to the picture, so pixels outside it give
// points outside the extent. With 50000 units on 200 pixels, pixel 40 is 10000 units from the
// edge; one pixel's step is 250 units.
GeoPoint MapOverview::PictureToMap(POINT p) const {
    auto along = [&](int axis, bool grows, int size, int v) -> int32_t {
        const double d = size > 0 ? double(v) * double(length(full_, axis)) / size : 0;
        const int64_t off = static_cast<int64_t>(std::llround(d));
        return clamp32(grows ? lo(full_, axis) + off : hi(full_, axis) - off);
    };
    // The two axes are 0 and 1 in one order or the other, so each coordinate is written exactly
    // once.
    GeoPoint m{0, 0};
    int32_t a = along(along_x_, x_grows_, cw_, p.x);
    int32_t b = along(along_y_, y_grows_, ch_, p.y);
    (along_x_ == 0 ? m.x : m.y) = a;
    (along_y_ == 0 ? m.x : m.y) = b;
    return m;
}

// Two opposite corners are enough, but a backwards axis swaps them, hence the minimum and maximum.
// An empty visible rectangle keeps the last frame. Widening can pass the picture's edge: 0 to 0
// becomes -3 to 3.
RECT MapOverview::ComputeFrame() const {
    GeoRect v = map_->GetVisibleRect();
    if (v.IsEmpty()) return frame_;
    POINT a = MapToPicture(GeoPoint{v.minX, v.minY});
    POINT b = MapToPicture(GeoPoint{v.maxX, v.maxY});
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    at_least_six(r.left, r.right);
    at_least_six(r.top, r.bottom);
    return r;
}

RECT MapOverview::DragFrame(int x, int y) const {
    // The frame keeps the map window's aspect (the picture's when the map
    // window has no size to take it from).
    RECT client{0, 0, 0, 0};
    if (map_->GetSafeHwnd()) GetClientRect(map_->GetSafeHwnd(), &client);
    int W = client.right - client.left, H = client.bottom - client.top;
    if (W <= 0 || H <= 0) W = cw_, H = ch_;
    const int x0 = press_.x, y0 = press_.y;
    IVLMapProject* project = map_->GetProject();
    const bool from_centre = project && project->GetOption(kOptZoomAboutCursor) == 0;
    // The press point is the centre here. For a window of 800 by 600 and a move of 40 across and
    // 10 down, the first pair is 40 by 30 and the second 13 by 10; the larger wins. half_w_ and
    // half_h_ keep it inside the picture.
    if (from_centre) {
        const int hh1 = std::min(half_h_, MulDiv(std::min(half_w_, std::abs(x - x0)), H, W));
        const int hw1 = MulDiv(hh1, W, H);
        const int hw2 = std::min(half_w_, MulDiv(std::min(half_h_, std::abs(y - y0)), W, H));
        const int hh2 = MulDiv(hw2, H, W);
        const int hw = hw2 < hw1 ? hw1 : hw2, hh = hw2 < hw1 ? hh1 : hh2;
        return RECT{x0 - hw, y0 - hh, x0 + hw, y0 + hh};
    }
    // The press point is a corner here, and the shorter side is stretched to the window's aspect:
    // at 800 by 600, a move of 40 by 10 becomes 40 by 30.
    int dx = x - x0, dy = y - y0;
    const int e = MulDiv(dx, H, W), f = MulDiv(dy, W, H);
    if (std::abs(dx) < std::abs(f)) dx = std::abs(f) * sign(dx);
    if (std::abs(dy) < std::abs(e)) dy = std::abs(e) * sign(dy);
    // A side that would leave the picture is cut at its edge and the other follows: with 20 pixels
    // left, 40 by 30 becomes 20 by 15. The vertical cut comes second and shortens further, so this
    // limit still holds.
    if (dx >= 0 && cw_ - x0 < dx) {
        dx = cw_ - x0;
        dy = std::abs(MulDiv(cw_ - x0, H, W)) * sign(dy);
    } else if (dx < 0 && x0 < -dx) {
        dx = -x0;
        dy = std::abs(MulDiv(x0, H, W)) * sign(dy);
    }
    if (dy >= 0 && ch_ - y0 < dy) {
        dy = ch_ - y0;
        dx = std::abs(MulDiv(ch_ - y0, W, H)) * sign(dx);
    } else if (dy < 0 && y0 < -dy) {
        dy = -y0;
        dx = std::abs(MulDiv(y0, W, H)) * sign(dx);
    }
    return RECT{std::min(x0, x0 + dx), std::min(y0, y0 + dy), std::max(x0, x0 + dx),
                std::max(y0, y0 + dy)};
}

// ---- drawing ----------------------------------------------------------------------------

int MapOverview::DrawFrame(HDC dc, const RECT& frame, int phase) {
    RECT r = frame;
    OffsetRect(&r, kBorder, kBorder);
    return NorvUtil::draw_marching_frame(dc, r, phase, kFrameColour, PS_DOT, R2_NOTXORPEN);
}

// The frame is drawn so that drawing it again at the same place with the
// same phase takes it away: phase_ is the phase of what the window shows.
void MapOverview::Redraw(bool advance) {
    if (!advance && EqualRect(&frame_, &drawn_)) return;
    HWND hwnd = GetSafeHwnd();
    if (!hwnd) return;
    HDC dc = GetDC(hwnd);
    // The old frame must be taken away with the phase it was drawn with, so phase_ moves on
    // between the two calls and not before them.
    const int next = DrawFrame(dc, drawn_, phase_);
    if (advance) phase_ = next;
    DrawFrame(dc, frame_, phase_);
    ReleaseDC(hwnd, dc);
    drawn_ = frame_;
}

void MapOverview::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(GetSafeHwnd(), &ps);
    RECT client;
    GetClientRect(GetSafeHwnd(), &client);
    HBRUSH border = CreateSolidBrush(kBorderColour);
    RECT strips[4] = {{0, 0, client.right, kBorder},
                      {0, client.bottom - kBorder, client.right, client.bottom},
                      {0, kBorder, kBorder, client.bottom - kBorder},
                      {client.right - kBorder, kBorder, client.right, client.bottom - kBorder}};
    for (const RECT& s : strips) FillRect(dc, &s, border);
    DeleteObject(border);
    // The frame belongs to the mouse during a drag. Copying the picture wipes the old frame, so
    // the new one is drawn once, without the erasing step of Redraw.
    frame_ = dragging_ ? frame_ : ComputeFrame();
    BitBlt(dc, kBorder, kBorder, cw_, ch_, picture_dc_, 0, 0, SRCCOPY);
    DrawFrame(dc, frame_, phase_);
    drawn_ = frame_;
    EndPaint(GetSafeHwnd(), &ps);
}

// ---- messages ---------------------------------------------------------------------------

void MapOverview::StopDrag() {
    if (!dragging_) return;
    // Cleared before the capture is released, since ReleaseCapture sends WM_CAPTURECHANGED at once
    // and its handler looks at this flag.
    dragging_ = false;
    if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
}

void MapOverview::EndDrag(POINT p) {
    StopDrag();
    try {
        GeoRect target;
        if (p.x == press_.x && p.y == press_.y) {
            // A click: the map's centre moves there, its size stays.
            GeoRect v = map_->GetVisibleRect();
            GeoPoint c = PictureToMap(p);
            // A visible range of 100 to 300 has its centre at 200; a click at 500 shifts it by 300
            // to 400 to 600. The sums are 64-bit and then held to the 32-bit range.
            const int64_t cx = (int64_t(v.minX) + v.maxX) / 2, cy = (int64_t(v.minY) + v.maxY) / 2;
            target = GeoRect(clamp32(v.minX + (c.x - cx)), clamp32(v.minY + (c.y - cy)),
                             clamp32(v.maxX + (c.x - cx)), clamp32(v.maxY + (c.y - cy)));
        } else {
            // Uses the frame of the last mouse move, which already has the right aspect, rather
            // than the release point.
            GeoPoint a = PictureToMap(POINT{frame_.left, frame_.top});
            GeoPoint b = PictureToMap(POINT{frame_.right, frame_.bottom});
            target = GeoRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                             std::max(a.y, b.y));
        }
        map_->SetVisibleRect(target, true, false);
        if (HWND h = map_->GetSafeHwnd()) SetFocus(h);
    } catch (const std::exception&) {
        // The map stays as it was.
    }
}

LRESULT MapOverview::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
    // Meaningful for mouse messages alone. With the mouse captured the position can lie outside
    // the window, so it may be negative or beyond the picture.
    const POINT p{GET_X_LPARAM(lparam) - kBorder, GET_Y_LPARAM(lparam) - kBorder};
    switch (msg) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Paint covers the whole client area, so erasing first would just make it flicker.
            return 1;
        case WM_SHOWWINDOW:
            if (wparam) {
                dragging_ = false;
                SetTimer(GetSafeHwnd(), kTimerId, kTimerPeriod, nullptr);
                frame_ = ComputeFrame();
            } else {
                KillTimer(GetSafeHwnd(), kTimerId);
                StopDrag();
            }
            // The message goes on to the default handling as well.
            handled = false;
            return 0;
        case WM_TIMER:
            if (wparam != kTimerId) break;
            if (!IsWindowVisible(GetSafeHwnd())) {
                KillTimer(GetSafeHwnd(), kTimerId);
                return 0;
            }
            if (!dragging_) frame_ = ComputeFrame();
            Redraw(true);
            return 0;
        case WM_CHAR:
            // Escape and closing hide the window instead of destroying it, which keeps the picture
            // for the next showing.
            if (wparam != VK_ESCAPE) break;
            ShowWindow(GetSafeHwnd(), SW_HIDE);
            return 0;
        case WM_CLOSE:
            ShowWindow(GetSafeHwnd(), SW_HIDE);
            return 0;
        case WM_LBUTTONDOWN:
            SetCapture(GetSafeHwnd());
            // A press on the border counts as one on the picture's edge. The half sizes are the
            // distances to the nearer edges: at 30 of 200 pixels, half_w_ is 30.
            press_ = POINT{std::clamp<LONG>(p.x, 0, cw_), std::clamp<LONG>(p.y, 0, ch_)};
            dragging_ = true;
            half_w_ = std::min<int>(press_.x, cw_ - press_.x);
            half_h_ = std::min<int>(press_.y, ch_ - press_.y);
            return 0;
        case WM_MOUSEMOVE:
            if (!dragging_) break;
            frame_ = DragFrame(p.x, p.y);
            Redraw(false);
            return 0;
        case WM_LBUTTONUP:
            if (!dragging_) break;
            EndDrag(p);
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the drag is dropped without moving the map, and the
            // next timer tick brings the frame back to the visible part.
            if (dragging_ && reinterpret_cast<HWND>(lparam) != GetSafeHwnd()) dragging_ = false;
            break;
        case WM_DESTROY:
            KillTimer(GetSafeHwnd(), kTimerId);
            break;
        default:
            break;
    }
    handled = false;
    return 0;
}

}  // namespace NorvMap

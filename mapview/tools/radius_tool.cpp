/*
 * Lets the user place and drag a circle on the map, with its state kept in map units. A press goes
 * through HitTest: kNone falls to VLToolShiftBase, whose click on release reaches OnClick, while a
 * hit takes the capture and sets resizing_ and part_. OnMouseMove then changes centre_ or radius_,
 * repaints the old and new Bounds and reports the radius. The graphic holds no circle of its own
 * and reads the tool's at each paint. placing_ and resizing_ decide what the same mouse message
 * means.
 */
#include "mapview/tools/radius_tool.h"

// GCC sees AGG's rasteriser cells as possibly uninitialised once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_gamma_functions.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <cmath>

#include "map/screen/screen.h"
#include "map/view/listener.h"
#include "mapview/tools/measure_tool.h"
#include "mapview/tools/radius_title.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

namespace {

// Coordinates are kept well inside the rasteriser's range (24.8 fixed
// point); a circle reaching farther is not visible anyway.
constexpr double kCoordinateLimit = 4.0e6;

// With centre and radius each limited to 4.0e6, their sum is at most 8.0e6, and 8.0e6 * 256 =
// 2.048e9 still fits a 32-bit integer.
double clamp_coordinate(double v) {
    return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// Enough steps for a smooth circle, never an unbounded number.
unsigned ellipse_steps(double r) {
    // A radius of 100 gives 4 * 10 + 8 = 48 steps; at 4.0e6 the formula gives 8008, which the cap
    // cuts to 4096.
    double n = 4 * std::sqrt(std::max(r, 1.0)) + 8;
    return static_cast<unsigned>(std::min(n, 4096.0));
}

// An AGG pipeline over the paint's own pixels. pixels refers to buffer and base to pixels, so
// these three must be declared in this order.
struct agg_canvas {
    agg::rendering_buffer buffer;
    agg::pixfmt_bgra32 pixels;
    agg::renderer_base<agg::pixfmt_bgra32> base;
    agg::rasterizer_scanline_aa<> raster;
    agg::scanline_u8 scanline;

    // The parts of the paint the canvas may change (none: all of it).
    const RECT* parts;
    int part_count;

    explicit agg_canvas(const VLPaintContext& ctx)
        : buffer(first_row(ctx), static_cast<unsigned>(ctx.width),
                 static_cast<unsigned>(ctx.height), -ctx.stride),
          pixels(buffer),
          base(pixels),
          parts(ctx.parts),
          part_count(ctx.parts ? ctx.part_count : 0) {}

    // The buffer's rows run top-down with the stride -ctx.stride; AGG takes
    // the start of the block and finds its first row from the sign.
    static agg::int8u* first_row(const VLPaintContext& ctx) {
        // With height 3 and stride -400 this is bits - 800, and AGG, given +400, finds its rows at
        // -800, -400 and 0. With stride 400 bits passes as it is, and AGG, given -400, starts at
        // bits + 800 and steps back.
        if (ctx.stride < 0)
            return ctx.bits + static_cast<std::ptrdiff_t>(ctx.height - 1) * ctx.stride;
        return ctx.bits;
    }

    template <class Path>
    void fill(Path& path, agg::rgba8 colour) {
        raster.reset();
        raster.add_path(path);
        if (!parts) {
            agg::render_scanlines_aa_solid(raster, scanline, base, colour);
            return;
        }
        for (int i = 0; i < part_count; ++i) {
            const RECT& r = parts[i];
            // clip_box() sorts its corners, so an empty part 5..5, passed as 5..4, would turn into
            // the two columns 4 and 5.
            if (r.right <= r.left || r.bottom <= r.top) continue;
            // RECT excludes its right and bottom edges while AGG's box includes them, hence the -
            // 1.
            if (!base.clip_box(r.left, r.top, r.right - 1, r.bottom - 1)) continue;
            agg::render_scanlines_aa_solid(raster, scanline, base, colour);
        }
        base.reset_clipping(true);
    }
    template <class Path>
    void stroke(Path& path, double width, agg::rgba8 colour) {
        agg::conv_stroke<Path> s(path);
        s.width(width);
        fill(s, colour);
    }
};

void square(agg::path_storage& p, double x, double y, double half) {
    p.move_to(x - half, y - half);
    p.line_to(x + half, y - half);
    p.line_to(x + half, y + half);
    p.line_to(x - half, y + half);
    p.close_polygon();
}

}  // namespace

// ---- the graphic ------------------------------------------------------------------------

void ToolCircleGraphic::Draw(const VLPaintContext& ctx) {
    POINT c;
    int r;
    if (!ctx.bits || ctx.width <= 0 || ctx.height <= 0 || tool_->Radius() < 0.001 ||
        !tool_->DeviceCircle(&c, &r))
        return;
    POINT origin{0, 0};
    // The DC's viewport origin shifts device points into the paint's pixels: with an origin of
    // (-100, -50) the centre (300, 200) is drawn at (200, 150).
    if (ctx.dc) GetViewportOrgEx(ctx.dc, &origin);
    const double cx = clamp_coordinate(double(c.x) + origin.x);
    const double cy = clamp_coordinate(double(c.y) + origin.y);
    const double radius = std::min<double>(r, kCoordinateLimit);
    // GDI batches its calls; those still pending must reach the bitmap before AGG writes to its
    // memory directly, or they could land on top of the circle.
    GdiFlush();
    agg_canvas canvas(ctx);
    {
        agg::ellipse e(cx, cy, radius, radius, ellipse_steps(radius));
        canvas.fill(e, agg::rgba8(255, 102, 0, 60));
        e.rewind(0);
        canvas.stroke(e, 0.5, agg::rgba8(153, 51, 0, 205));
    }
    // The power lowers partial coverage, 0.5 becoming about 0.29. The setting survives
    // raster.reset(), so it holds for all the handles, and it comes after the circle, whose fill
    // and line keep linear coverage.
    canvas.raster.gamma(agg::gamma_power(1.8));
    agg::path_storage handles;
    const double h = VLToolDrawCircle::kHandleHalf;
    square(handles, cx + radius, cy, h);
    square(handles, cx - radius, cy, h);
    square(handles, cx, cy + radius, h);
    square(handles, cx, cy - radius, h);
    agg::ellipse centre(cx, cy, h, h, 16);
    canvas.fill(centre, agg::rgba8(0, 255, 0, 255));
    centre.rewind(0);
    canvas.stroke(centre, 0.8, agg::rgba8(0, 0, 0, 255));
    canvas.fill(handles, agg::rgba8(0, 255, 0, 255));
    canvas.stroke(handles, 0.8, agg::rgba8(0, 0, 0, 255));
}

void ToolCircleGraphic::DrawOnDevice(IVLScreen* screen) {
    HDC dc = screen ? screen->GetDrawingDC() : nullptr;
    if (!dc || tool_->Radius() < 0.001) return;
    GeoPoint m = tool_->Centre();
    POINT c;
    screen->MapToDevice(&m, &c, 1);
    const double upp = screen->GetUnitsPerPixel();
    if (!(upp > 0)) return;
    const double rr = std::round(tool_->Radius() / upp);
    if (!std::isfinite(rr) || rr > kCoordinateLimit) return;
    const int r = static_cast<int>(rr);
    // 0.5 mm is 50 hundredths of a millimetre and an inch has 2540, so at 600 dpi the pen is 12
    // pixels wide. COLORREF keeps red in its low byte: 0x003399 is the (153, 51, 0) of the
    // screen's line.
    HPEN pen = CreatePen(PS_SOLID, MulDiv(50, GetDeviceCaps(dc, LOGPIXELSX), 2540), 0x003399);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, c.x - r, c.y - r, c.x + r, c.y + r);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

// ---- the tool ---------------------------------------------------------------------------

VLToolDrawCircle::VLToolDrawCircle(IVLMapView* view) : VLToolShiftBase(view, kId), graphic_(this) {
    // The view gets plain pointers to graphics this tool owns, so the destructor has to remove
    // them before the members are destroyed.
    view_->AddGraphic(&graphic_);
    try {
        title_ = std::make_unique<ToolCircleInfoTitle>(this);
    } catch (const std::exception&) {
        // Without the HTML layer's window the circle goes without its title.
    }
    if (title_) view_->AddGraphic(title_.get());
}

VLToolDrawCircle::~VLToolDrawCircle() {
    if (title_) view_->RemoveGraphic(title_.get());
    view_->RemoveGraphic(&graphic_);
}

bool VLToolDrawCircle::HasCircle() const {
    return radius_ >= 0.001 && !placing_;
}

bool VLToolDrawCircle::DeviceCircle(POINT* centre, int* radius) const {
    IVLScreen* screen = view_->GetScreen();
    if (!screen) return false;
    screen->MapToDevice(&centre_, centre, 1);
    // At 2.5 map units per pixel a radius of 250 becomes 100. A scale that is not positive or a
    // result that is not finite gives 0, and the call still succeeds.
    const double upp = screen->GetUnitsPerPixel();
    double r = upp > 0 ? std::round(radius_ / upp) : 0;
    if (!std::isfinite(r)) r = 0;
    *radius = static_cast<int>(std::clamp(r, 0.0, kCoordinateLimit));
    return true;
}

int VLToolDrawCircle::HitTest(POINT p) const {
    if (radius_ == 0) return kNone;
    // While a part is dragged it stays the answer wherever the pointer goes, so the cursor does
    // not change under way.
    if (resizing_) return part_;
    // No part can be taken during placing, so the next press reaches the base and its click fixes
    // the circle.
    if (placing_) return kNone;
    POINT c;
    int r;
    if (!DeviceCircle(&c, &r)) return kNone;
    auto at = [&](int dx, int dy) {
        return std::abs(p.x - (c.x + dx)) <= kHandleHalf &&
               std::abs(p.y - (c.y + dy)) <= kHandleHalf;
    };
    if (at(0, 0)) return kCentre;
    if (at(r, 0)) return kEast;
    if (at(-r, 0)) return kWest;
    if (at(0, r)) return kSouth;
    if (at(0, -r)) return kNorth;
    return kLine;
}

RECT VLToolDrawCircle::Bounds() const {
    IVLScreen* screen = view_->GetScreen();
    if (radius_ == 0 || !screen) return RECT{0, 0, 0, 0};
    const double r = std::min(radius_, 1.0e9);
    auto coord = [](double v) {
        // The cast is undefined outside the int32 range: a centre at 2.0e9 with a radius of 1.0e9
        // would give 3.0e9, which becomes 2147483647.
        return static_cast<int32_t>(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
    };
    GeoRect square(coord(centre_.x - r), coord(centre_.y - r), coord(centre_.x + r),
                   coord(centre_.y + r));
    RECT d;
    screen->MapRectToDevice(square, &d);
    InflateRect(&d, kHandleHalf + 2, kHandleHalf + 2);
    return d;
}

void VLToolDrawCircle::Report() {
    TellToolValue(view_, radius_);
}

int VLToolDrawCircle::Activate(bool active) {
    TellToolActivation(view_, id_, active, radius_);
    placing_ = false;
    view_->Invalidate();
    return 1;
}

int VLToolDrawCircle::OnKeyDown(UINT key, UINT, UINT) {
    if (key != VK_ESCAPE) return 0;
    if (resizing_) {
        // Escape ends a handle's drag as its release would: the circle
        // stays as it was dragged.
        if (GetCapture() == view_->GetWindow()) ReleaseCapture();
        resizing_ = false;
        part_ = kNone;
        view_->Invalidate();
        return 0;
    }
    if (radius_ >= 0.001) {
        if (placing_) {
            ClearCircle();
        } else {
            placing_ = true;
            view_->Invalidate();
        }
    } else if (placing_) {
        ClearCircle();
    } else {
        view_->SelectDefaultTool();
    }
    return 0;
}

int VLToolDrawCircle::OnLButtonDown(POINT p, WPARAM keys) {
    int hit = HitTest(p);
    // Without a circle, or during placing, the base takes the press: a click comes back through
    // OnClick and a drag pans the map.
    if (hit == kNone) return VLToolShiftBase::OnLButtonDown(p, keys);
    HWND hwnd = view_->GetWindow();
    if (!hwnd || GetCapture()) return 0;
    SetCapture(hwnd);
    resizing_ = true;
    part_ = hit;
    return 1;
}

int VLToolDrawCircle::OnLButtonUp(POINT p, WPARAM keys) {
    if (resizing_) {
        if (GetCapture() == view_->GetWindow()) ReleaseCapture();
        resizing_ = false;
        part_ = kNone;
        view_->Invalidate();
    }
    return VLToolShiftBase::OnLButtonUp(p, keys);
}

void VLToolDrawCircle::OnClick(POINT p) {
    // The second click: the radius has followed the pointer through OnMouseMove and is simply
    // kept. Without a move it is still 0, and the next click starts a new circle.
    if (placing_) {
        placing_ = false;
        view_->Invalidate();
    } else if (radius_ == 0) {
        IVLScreen* screen = view_->GetScreen();
        if (!screen) return;
        screen->DeviceToMap(&p, &centre_, 1);
        radius_ = 0;
        placing_ = true;
        view_->Invalidate();
    } else {
        view_->Invalidate();
    }
}

int VLToolDrawCircle::OnMouseMove(POINT p, WPARAM keys) {
    // A held button goes to the base even during placing, so the map can be panned before the
    // circle is fixed.
    if (button_down_ || (!resizing_ && !placing_)) return VLToolShiftBase::OnMouseMove(p, keys);
    IVLScreen* screen = view_->GetScreen();
    if (!screen) return 1;
    // Taken before the change, since the old outline has to be repainted along with the new one.
    // An empty rectangle adds nothing to the union.
    RECT old = Bounds();
    GeoPoint m;
    screen->DeviceToMap(&p, &m, 1);
    const double distance = GeoPointDistance(m, centre_);
    if (resizing_) {
        POINT c;
        screen->MapToDevice(&centre_, &c, 1);
        switch (part_) {
            case kLine:
                radius_ = distance;
                break;
            case kCentre:
                centre_ = m;
                break;
            case kWest:
                // A side handle works only while the pointer is more than 10 pixels out on its own
                // side: with the centre at x = 300, the west handle keeps the last radius from x =
                // 290 on.
                if (p.x < c.x - 10) radius_ = distance;
                break;
            case kEast:
                if (p.x > c.x + 10) radius_ = distance;
                break;
            case kSouth:
                if (p.y > c.y + 10) radius_ = distance;
                break;
            case kNorth:
                if (p.y < c.y - 10) radius_ = distance;
                break;
            default:
                break;
        }
    } else {
        radius_ = distance;
    }
    RECT now = Bounds(), both;
    UnionRect(&both, &old, &now);
    if (!IsRectEmpty(&both)) view_->InvalidateArea(both, true);
    Report();
    return 1;
}

int VLToolDrawCircle::OnSetCursor(UINT hit_test, UINT message) {
    if (radius_ == 0) return VLToolShiftBase::OnSetCursor(hit_test, message);
    POINT p{0, 0};
    GetCursorPos(&p);
    if (HWND hwnd = view_->GetWindow()) ScreenToClient(hwnd, &p);
    switch (HitTest(p)) {
        case kCentre:
            SetStandardCursor(IDC_SIZEALL);
            return 1;
        case kWest:
        case kEast:
            SetStandardCursor(IDC_SIZEWE);
            return 1;
        case kSouth:
        case kNorth:
            SetStandardCursor(IDC_SIZENS);
            return 1;
        default:
            return VLToolShiftBase::OnSetCursor(hit_test, message);
    }
}

int VLToolDrawCircle::OnLButtonDblClk(POINT, WPARAM) {
    // The release that follows a double click finds button_down_ false, so it places no new
    // centre.
    ClearCircle();
    return 1;
}

int VLToolDrawCircle::Clear() {
    ClearCircle();
    return 1;
}

void VLToolDrawCircle::ClearCircle() {
    placing_ = false;
    if (resizing_) {
        if (GetCapture() == view_->GetWindow()) ReleaseCapture();
        resizing_ = false;
        part_ = kNone;
    }
    // Zeroed before Report(), which sends the current radius; the whole view is then repainted, as
    // Bounds() is now empty.
    radius_ = 0;
    Report();
    view_->Invalidate();
}

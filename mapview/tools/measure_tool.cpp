/*
 * Measures distances along a line of clicked map points and shows them on the map, in the cursor
 * and on printed maps. The tool holds the points in map units; mouse and key handlers change them,
 * invalidate the view and report the new total to the listener. The graphic reads the points back
 * when the view paints, and the label painter draws the boxes. Painting also records where the
 * delete button lies, and the graphic's message handler tests the mouse against that rectangle, so
 * the button answers only after a paint.
 */
#include "mapview/tools/measure_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/style/graph_library.h"
#include "map/view/listener.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

namespace {

constexpr COLORREF kLineOuter = 0x007F00;
constexpr COLORREF kLineMiddle = 0x00BF00;
constexpr COLORREF kLineInner = 0x00FF00;
constexpr COLORREF kLiveSegment = 0xFFFF00;

std::u16string ascii(const char* s) {
    std::u16string out;
    for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// Draws a polyline with a solid pen of a width and colour.
void polyline(HDC dc, const std::vector<POINT>& pts, int width, COLORREF colour,
              int style = PS_SOLID) {
    HPEN pen = CreatePen(style, width, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    Polyline(dc, pts.data(), static_cast<int>(pts.size()));
    // A pen cannot be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(pen);
}

void vertical(HDC dc, int x, int y1, int y2) {
    MoveToEx(dc, x, y1, nullptr);
    // LineTo leaves out its end point, so the pixel at y2 is not drawn.
    LineTo(dc, x, y2);
}

}  // namespace

double UnitsPerMetre(const IVLMapProject* project) {
    double k = project ? project->GetUnitFactor() : 0;
    // The negated test also catches NaN. A factor of 0.01 gives 100 units a metre, the same as the
    // fallback.
    if (!(k > 0) || !std::isfinite(k)) return 100;
    return 1 / k;
}

double UnitsPerMetre(IVLMapView* view) {
    return UnitsPerMetre(view ? view->GetProject() : nullptr);
}

void TellToolValue(IVLMapView* view, double value) {
    if (ILrdNotification* l = view->GetListener()) l->OnMeasureChanged(value, UnitsPerMetre(view));
}

void TellToolActivation(IVLMapView* view, int id, bool active, double value) {
    ILrdNotification* l = view->GetListener();
    if (!l) return;
    if (active) {
        // The listener hears of the tool before its value. Deactivation sends only the clearing
        // call, although the tool keeps its points.
        l->OnToolResult(id);
        TellToolValue(view, value);
    } else {
        l->OnMeasureCleared();
    }
}

std::u16string FormatDistance(double value, const std::u16string& prefix, double units_per_metre) {
    if (!(units_per_metre > 0) || !std::isfinite(units_per_metre)) units_per_metre = 100;
    // At 100 units a metre, 45670 units are 456.7 m and read "457 м", while 123456 units are
    // 1234.56 m and read "1.23 км". A length that is not finite reads as 0.
    double m = value / units_per_metre;
    char buf[64];
    if (!std::isfinite(m)) m = 0;
    if (m < 1000)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::floor(m + 0.5)));
    else
        std::snprintf(buf, sizeof buf, "%.2f", m / 1000);
    return prefix + ascii(buf) + (m < 1000 ? u" м" : u" км");
}

// ---- labels -----------------------------------------------------------------------------

MeasureLabels::MeasureLabels(IVLMapView* view) : view_(view) {
    pointer_.Load(view_, kPointerImage);
    // The description of the font is kept beside the screen font, so that printing can make the
    // same face in another height.
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font_, &font_);
    screen_font_ = CreateFontIndirectW(&font_);
    vertex_image_.Load(view_, kVertexImage, 16, 16);
    delete_image_.Load(view_, kDeleteImage, 11, 11);
}

MeasureLabels::~MeasureLabels() {
    if (cursor_) DestroyCursor(cursor_);
    if (screen_font_) DeleteObject(screen_font_);
}

void MeasureLabels::DrawVertexLabel(HDC dc, int x, int y, double value, bool last, bool print) {
    double unit = 1;
    // `p` scales sizes given in tenths of a millimetre when printing and leaves them as pixels on
    // the screen. With 2.5 device units to a tenth, p(28) is 70.
    if (print) unit = std::max(1.0, UnitsPerTenthMm(dc));
    auto p = [&](int v) { return static_cast<int>(v * unit); };
    HFONT print_font = nullptr;
    if (print) {
        LOGFONTW f = font_;
        // A negative height asks for the height of the characters and not of the whole cell.
        f.lfHeight = -p(28);
        print_font = CreateFontIndirectW(&f);
    }
    HGDIOBJ old_font = SelectObject(dc, print ? print_font : screen_font_);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old_colour = SetTextColor(dc, RGB(0, 0, 0));
    const std::u16string text = FormatDistance(value, u"", UnitsPerMetre(view_));
    RECT measured{0, 0, 100, 20};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    // Short texts still get a box 34 wide: on the screen a text of 20 would need 28 and gets 34,
    // one of 40 gets 48.
    int w = std::max<int>(measured.right - measured.left + p(8), 34);
    int h = measured.bottom - measured.top + p(4);
    RECT box{x - w / 2, 0, x + w / 2, y - p(18)};
    // The box grows upwards from a fixed gap above the vertex. On the screen, with y = 200 and h =
    // 20, it spans 162 to 182.
    box.top = box.bottom - h;
    const bool with_button = !print && last && HasImages();
    // The room for the button is added at the right only, so the text stays centred over the
    // vertex.
    const int extra = with_button ? delete_image_.Width() + 3 : 0;
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    RoundRect(dc, box.left, box.top, box.right + extra, box.bottom, 6, 6);
    RECT text_box = box;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_box,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    if (with_button) {
        int bx = box.right + 1;
        int by = box.top + (box.bottom - box.top - delete_image_.Height()) / 2;
        delete_image_.Draw(dc, bx, by);
        // Kept for ToolMeaserGraphic::ProcessMessage, which tests the mouse against it.
        delete_rect_ = RECT{bx, by, bx + delete_image_.Width(), by + delete_image_.Height()};
    }
    // The stem from the box down to the vertex, and the vertex's ring.
    vertical(dc, x - 2, box.bottom, y);
    vertical(dc, x + 1, box.bottom, y);
    const int r = p(5);
    Ellipse(dc, x - r, y - r, x + r, y + r);
    // The white lines fill the stem between its two black edges. They start one pixel higher to
    // cut through the lower border of the box, so that box and stem look like one shape.
    SelectObject(dc, GetStockObject(WHITE_PEN));
    vertical(dc, x, box.bottom - 1, y);
    vertical(dc, x - 1, box.bottom - 1, y);
    if (!print && !vertex_image_.IsEmpty())
        vertex_image_.Draw(dc, x - vertex_image_.Width() / 2, y - vertex_image_.Height() / 2);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_font);
    // The print font can go only now that the old font is selected again.
    if (print_font) DeleteObject(print_font);
}

HCURSOR MeasureLabels::GetCursor(double total, double segment) {
    // The cursor belongs to this object and is destroyed when another replaces it, so callers must
    // not keep the handle.
    if (cursor_ && total == cursor_total_ && segment == cursor_segment_) return cursor_;
    const double upm = UnitsPerMetre(view_);
    const std::u16string text =
        FormatDistance(total, u"Всего=", upm) + u"\n" + FormatDistance(segment, u"Сегмент=", upm);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old_font = SelectObject(dc, screen_font_);
    RECT measured{0, 0, 100, 20};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_NOPREFIX);
    const int tw = measured.right - measured.left, th = measured.bottom - measured.top;
    const int pw = pointer_.Width(), ph = pointer_.Height();
    // The 21 is a gap of 1 after the pointer picture and 10 of padding on each side of the text.
    // With a pointer 16 wide and a text of 80, the width is 117 and the box runs from 17 to 117.
    const int width = tw + pw + 21, height = std::max(th + 11, ph);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HCURSOR made = nullptr;
    if (bitmap && bits) {
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        HBRUSH key = CreateSolidBrush(KeyedImage::kKeyColour);
        FillRect(dc, &all, key);
        DeleteObject(key);
        if (!pointer_.IsEmpty()) {
            HDC src = CreateCompatibleDC(dc);
            HGDIOBJ old_src = SelectObject(src, pointer_.Bitmap());
            // Copied whole, key colour included, because the pixel pass below turns that colour
            // transparent.
            BitBlt(dc, 0, 0, pw, ph, src, 0, 0, SRCCOPY);
            SelectObject(src, old_src);
            DeleteDC(src);
        }
        RECT box{pw + 1, 1, pw + 1 + tw + 20, 1 + th + 10};
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        RoundRect(dc, box.left, box.top, box.right, box.bottom, 10, 10);
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        RECT at{box.left + 10, box.top + 5, box.left + 10 + tw, box.top + 5 + th};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &at, DT_NOPREFIX | DT_NOCLIP);
        // GDI may still hold drawing calls in its batch; they must be carried out before the bits
        // are read directly.
        GdiFlush();
        // The key colour becomes transparent.
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        const auto* src = static_cast<const uint32_t*>(bits);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The top byte is masked off because GDI drawing does not keep a usable alpha there.
            // Pixels other than the key colour then become fully opaque.
            uint32_t px = src[i] & 0xFFFFFFu;
            pixels[i] = px == 0xFF00FFu ? 0 : (px | 0xFF000000u);
        }
        made = create_cursor(width, height, 0, 0, pixels.data());
        SelectObject(dc, old_bitmap);
    }
    if (bitmap) DeleteObject(bitmap);
    SelectObject(dc, old_font);
    DeleteDC(dc);
    // On failure the previous cursor, possibly null, stays in use. Its values stay too, so the
    // next call with the new lengths tries again.
    if (!made) return cursor_;
    if (cursor_) DestroyCursor(cursor_);
    cursor_ = made;
    cursor_total_ = total, cursor_segment_ = segment;
    return cursor_;
}

// ---- the graphic ------------------------------------------------------------------------

bool ToolMeaserGraphic::ProcessMessage(UINT message, WPARAM, LPARAM lparam) {
    HWND hwnd = tool_->GetView()->GetWindow();
    if (!hwnd) return false;
    // This comes before the test for no points, since removing the only point leaves the list
    // empty while the release is still to come. The release is taken wherever the pointer is by
    // then.
    if (message == WM_LBUTTONUP && pressed_) {
        // The release of the press that removed a point: one click, one point.
        pressed_ = false;
        return true;
    }
    if (tool_->Points().empty()) return false;
    const RECT& button = tool_->Labels().DeleteButtonRect();
    if (IsRectEmpty(&button)) return false;
    POINT p;
    if (message == WM_SETCURSOR) {
        // WM_SETCURSOR carries no position in its lparam, so the pointer is asked for and
        // converted to client coordinates.
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
    } else if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
        p = PointOfLParam(lparam);
    } else {
        return false;
    }
    if (!PtInRect(&button, p)) return false;
    switch (message) {
        case WM_SETCURSOR:
            SetStandardCursor(IDC_HAND);
            return true;
        case WM_MOUSEMOVE:
            // Another selected tool still gets its moves over the button.
            return tool_->IsActive();
        case WM_LBUTTONDOWN:
            pressed_ = true;
            tool_->DeleteLastPoint();
            return true;
        case WM_LBUTTONUP:
            return true;
        default:
            return false;
    }
}

void ToolMeaserGraphic::Draw(const VLPaintContext& ctx) {
    IVLMapView* view = tool_->GetView();
    IVLScreen* screen = view->GetScreen();
    const std::vector<GeoPoint>& points = tool_->Points();
    // Done before the early return, so that an emptied line leaves no button rectangle that still
    // takes clicks.
    tool_->Labels().ForgetDeleteButton();
    if (!screen || points.empty()) return;
    HDC dc = ctx.dc;
    std::vector<POINT> device(points.size());
    screen->MapToDevice(points.data(), device.data(), static_cast<int>(points.size()));
    // Pens of 5, 3 and 1 over each other leave one pixel of each outer colour on either side of
    // the bright centre.
    polyline(dc, device, 5, kLineOuter);
    polyline(dc, device, 3, kLineMiddle);
    polyline(dc, device, 1, kLineInner);
    if (tool_->IsActive()) {
        GeoPoint c = tool_->CurrentPoint();
        POINT live[2];
        live[0] = device.back();
        screen->MapToDevice(&c, &live[1], 1);
        int old = SetROP2(dc, R2_XORPEN);
        polyline(dc, std::vector<POINT>{live[0], live[1]}, 3, kLiveSegment, PS_DASH);
        SetROP2(dc, old);
    }
    MeasureLabels& labels = tool_->Labels();
    const size_t n = points.size();
    // The first vertex is labelled 0 whatever the label setting is, and carries the button when it
    // is the only point.
    labels.DrawVertexLabel(dc, device[0].x, device[0].y, 0, n == 1, false);
    double sum = 0;
    for (size_t i = 1; i < n; ++i) {
        sum += GeoPointDistance(points[i - 1], points[i]);
        const bool last = i == n - 1;
        // Segments of 300 and 400 give the labels 0, 300 and 700, or just 0 and 700 when only the
        // ends are labelled.
        if (tool_->GetLabelEveryVertex() || last)
            labels.DrawVertexLabel(dc, device[i].x, device[i].y, sum, last, false);
    }
}

void ToolMeaserGraphic::DrawOnDevice(IVLScreen* screen) {
    const std::vector<GeoPoint>& points = tool_->Points();
    HDC dc = screen ? screen->GetDrawingDC() : nullptr;
    // A single point is not printed, though it is drawn on the screen.
    if (!dc || points.size() < 2) return;
    const double unit = UnitsPerTenthMm(dc);
    // Lines never get thinner than one device unit: at 0.4 units to a tenth, widths 5, 3 and 1
    // become 2, 1 and 1.
    auto width = [&](int tenths) { return std::max(1, static_cast<int>(tenths * unit)); };
    std::vector<POINT> device(points.size());
    screen->MapToDevice(points.data(), device.data(), static_cast<int>(points.size()));
    polyline(dc, device, width(5), kLineOuter);
    polyline(dc, device, width(3), kLineMiddle);
    polyline(dc, device, width(1), kLineInner);
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0) sum += GeoPointDistance(points[i - 1], points[i]);
        // On paper each vertex gets its label regardless of the label setting, and `last` is false
        // because a button has no use there.
        tool_->Labels().DrawVertexLabel(dc, device[i].x, device[i].y, sum, false, true);
    }
}

// ---- the tool ---------------------------------------------------------------------------

VLToolMeaser::VLToolMeaser(IVLMapView* view, int id)
    : VLToolShiftBase(view, id), labels_(view), graphic_(this) {
    view_->AddGraphic(&graphic_);
}

VLToolMeaser::~VLToolMeaser() {
    // The view was given the address of a member, so it must let go before that member is
    // destroyed. The view therefore has to outlive the tool.
    view_->RemoveGraphic(&graphic_);
}

double VLToolMeaser::Total() const {
    double t = 0;
    for (size_t i = 1; i < points_.size(); ++i) t += GeoPointDistance(points_[i - 1], points_[i]);
    return t;
}

double VLToolMeaser::LiveSegment() const {
    return points_.empty() ? 0 : GeoPointDistance(points_.back(), current_);
}

void VLToolMeaser::Report() {
    // Only the clicked segments are reported; the live one is shown in the cursor alone.
    TellToolValue(view_, Total());
}

int VLToolMeaser::Activate(bool active) {
    TellToolActivation(view_, id_, active, Total());
    // The points are left alone, so the line stays on the map and can be continued later.
    active_ = active;
    return 1;
}

int VLToolMeaser::OnKeyDown(UINT key, UINT, UINT) {
    if (key != VK_ESCAPE) return 0;
    if (!points_.empty()) {
        points_.pop_back();
        view_->Invalidate();
        Report();
    } else {
        view_->SelectDefaultTool();
    }
    return 0;
}

void VLToolMeaser::OnClick(POINT p) {
    IVLScreen* screen = view_->GetScreen();
    if (!screen) return;
    // The click also becomes the current point, so the live segment starts again from length zero.
    screen->DeviceToMap(&p, &current_, 1);
    points_.push_back(current_);
    view_->Invalidate();
    Report();
}

int VLToolMeaser::OnLButtonDblClk(POINT, WPARAM) {
    points_.clear();
    view_->Invalidate();
    Report();
    return 1;
}

int VLToolMeaser::OnMouseMove(POINT p, WPARAM keys) {
    if (SamePoint(p, start_)) return 1;
    // While the button is held, the base class handles the move and the live segment stays as it
    // was.
    if (button_down_) return VLToolShiftBase::OnMouseMove(p, keys);
    IVLScreen* screen = view_->GetScreen();
    if (!screen) return 1;
    GeoPoint m;
    screen->DeviceToMap(&p, &m, 1);
    if (points_.empty()) {
        current_ = m;
        return 1;
    }
    // Only the live segment's box is drawn again.
    POINT d[3];
    // These are the fixed end and the old and new free ends, so the box covers both the line to
    // erase and the line to draw. Device points (100,100), (150,120) and (140,160) give 97 to 153
    // across and 97 to 163 down after the margin of 3.
    GeoPoint g[3] = {points_.back(), current_, m};
    screen->MapToDevice(g, d, 3);
    RECT box{std::min({d[0].x, d[1].x, d[2].x}), std::min({d[0].y, d[1].y, d[2].y}),
             std::max({d[0].x, d[1].x, d[2].x}), std::max({d[0].y, d[1].y, d[2].y})};
    InflateRect(&box, 3, 3);
    // Must come after `g` has taken the old position and before OnSetCursor, which measures to the
    // new one.
    current_ = m;
    view_->InvalidateArea(box, true);
    // Called directly so that the lengths in the cursor follow each move.
    OnSetCursor(1, 0);
    return 1;
}

int VLToolMeaser::OnSetCursor(UINT hit_test, UINT message) {
    const double total = Total(), segment = LiveSegment();
    // With nothing measured yet, or during a drag, the base class chooses the cursor.
    if (total + segment == 0 || dragging_) return VLToolShiftBase::OnSetCursor(hit_test, message);
    // The total shown includes the live segment: 500 clicked and 120 live read as 620 and 120.
    if (HCURSOR c = labels_.GetCursor(total + segment, segment))
        SetCursor(c);
    else
        VLToolShiftBase::OnSetCursor(hit_test, message);
    return 1;
}

int VLToolMeaser::Clear() {
    points_.clear();
    view_->Invalidate();
    Report();
    return 1;
}

void VLToolMeaser::DeleteLastPoint() {
    if (points_.empty()) return;
    // The current point stays, so the live segment now runs from the new last point to the
    // pointer.
    points_.pop_back();
    view_->Invalidate();
    Report();
}

void VLToolMeaser::SetLabelEveryVertex(bool on) {
    if (on == label_every_vertex_) return;
    label_every_vertex_ = on;
    view_->Invalidate();
}

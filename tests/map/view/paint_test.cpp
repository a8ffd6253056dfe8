// Painting: the pane without a project, the composition of the cached map,
// the graphics, the tools and the panels straight onto the pixels of the
// target (the map copied once, nothing copied twice), through a picture of
// the paint's size for a target without pixels, the white margin of a
// device smaller than the window, and DrawTo and Scroll.
#include <gtest/gtest.h>

#include <algorithm>

#include "map/layers/map_project.h"
#include "platform/gdi/recorder.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/map/view/view_fixture.h"

using namespace view_test;

namespace {

class probe_overlay : public IGUIElement {
public:
    bool ProcessMessage(UINT, WPARAM, LPARAM) override { return takes; }
    void Draw(HDC dc) override {
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &rect, b);
        DeleteObject(b);
        ++draws;
    }
    void SetVisible(bool v) override { visible = v; }
    bool IsVisible() const override { return visible; }
    bool GetTooltip(POINT, VLTooltip*) const override { return false; }
    RECT rect{0, 0, 10, 10};
    bool takes = false, visible = true;
    int draws = 0;
};

COLORREF dc_pixel(HDC dc, int x, int y) {
    return GetPixel(dc, x, y);
}

bool white(COLORREF c) {
    return c == RGB(255, 255, 255);
}

using ViewPaint = view_fixture;

TEST_F(ViewPaint, WithoutAProjectShowsChooseAProjectCentredOnWhite) {
    open_empty(320, 200);
    UpdateWindow(hwnd);
    // Dark text pixels only in a band around the centre; white everywhere else.
    int dark = 0, min_x = 320, max_x = -1, min_y = 200, max_y = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            COLORREF c = pixel(x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) {
                ++dark;
                min_x = std::min(min_x, x), max_x = std::max(max_x, x);
                min_y = std::min(min_y, y), max_y = std::max(max_y, y);
            } else {
                EXPECT_TRUE(white(c) || (x > 60 && x < 260 && y > 80 && y < 120)) << x << "," << y;
            }
        }
    EXPECT_GT(dark, 40);
    // "Choose a project" is some eighty pixels long and one line high.
    EXPECT_GT(max_x - min_x, 60);
    EXPECT_LT(max_y - min_y, 20);
    EXPECT_NEAR((min_x + max_x) / 2.0, 160, 4);
    EXPECT_NEAR((min_y + max_y) / 2.0, 100, 4);
}

TEST_F(ViewPaint, ComposesMapGraphicsToolsAndPanelsStraightOnTheTarget) {
    open();
    auto* g = new probe_graphic(view, 100);
    g->fill = RECT{100, 100, 120, 120};
    view->AddGraphic(g);
    auto overlay = std::make_shared<probe_overlay>();
    overlay->rect = RECT{200, 100, 220, 120};
    view->AddOverlay(overlay);
    HDC target = gdi::CreateRecordingDC(640, 400);
    view->Paint(target);
    // The cached map copied on once, then the graphic and the panel drawn
    // over it on the target itself.
    const auto& calls = gdi::RecordedCalls(target);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].name, "BitBlt");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const gdi::gdi_call& c) { return c.name == "BitBlt"; }),
              1);
    ASSERT_EQ(g->paints.size(), 1u);
    EXPECT_EQ(g->paints[0].cx, 640);
    EXPECT_EQ(g->paints[0].cy, 400);
    EXPECT_EQ(dc_pixel(target, 110, 110), RGB(255, 0, 0));
    EXPECT_EQ(dc_pixel(target, 210, 110), RGB(0, 0, 255));
    // The map under them: a building and the street between two.
    POINT b = building_centre(3, 2);
    EXPECT_FALSE(white(dc_pixel(target, b.x, b.y)));
    EXPECT_TRUE(white(dc_pixel(target, b.x + 20, b.y)));
    EXPECT_EQ(overlay->draws, 1);
    EXPECT_EQ(g->paints.size(), 1u);
    DeleteDC(target);
}

TEST_F(ViewPaint, APartialPaintLetsTheGraphicsChangeThatPartOnly) {
    open();
    auto* g = new probe_graphic(view, 100);
    view->AddGraphic(g);
    drain();
    g->paints.clear();
    RECT part{50, 60, 90, 100};
    view->InvalidateArea(part, true);
    ASSERT_EQ(g->paints.size(), 1u);
    EXPECT_EQ(g->paints[0].cx, 40);
    EXPECT_EQ(g->paints[0].cy, 40);
}

// A graphic that writes the pixels itself (as the radius tool's circle
// does): every pixel it may change in its colour.
class pixel_graphic : public probe_graphic {
public:
    using probe_graphic::probe_graphic;
    void Draw(const VLPaintContext& ctx) override {
        probe_graphic::Draw(ctx);
        const RECT whole{0, 0, ctx.width, ctx.height};
        const RECT* parts = ctx.parts ? ctx.parts : &whole;
        const int count = ctx.parts ? ctx.part_count : 1;
        const uint32_t value =
            0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
        for (int i = 0; i < count; ++i)
            for (int y = parts[i].top; y < parts[i].bottom; ++y) {
                // ctx.bits is the bottom row; a row up lies stride bytes on.
                auto* row = reinterpret_cast<uint32_t*>(
                    ctx.bits + static_cast<std::ptrdiff_t>(ctx.height - 1 - y) * ctx.stride);
                std::fill(row + parts[i].left, row + parts[i].right, value);
            }
    }
};

LRESULT blue_child_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT c;
        GetClientRect(h, &c);
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(dc, &c, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST_F(ViewPaint, PixelsWrittenOnTheFrameStayInTheWindowsVisiblePart) {
    open();
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_CLIPCHILDREN);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &blue_child_proc;
    wc.lpszClassName = u"PaintTestBlueChild";
    RegisterClassExW(&wc);
    HWND child = CreateWindowExW(0, u"PaintTestBlueChild", u"", WS_CHILD | WS_VISIBLE, 300, 150, 60,
                                 40, hwnd, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    drain();
    UpdateWindow(child);
    ASSERT_EQ(pixel(330, 170), RGB(0, 0, 255));
    auto* g = new pixel_graphic(view, 100);
    g->colour = RGB(0, 200, 0);
    view->AddGraphic(g);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    ASSERT_FALSE(g->paints.empty());
    // The map's pixels around the child are the graphic's; the child's own
    // stay blue, its edges included.
    for (POINT p : {POINT{299, 170}, POINT{360, 170}, POINT{330, 149}, POINT{330, 190},
                    POINT{10, 10}, POINT{630, 390}})
        EXPECT_EQ(pixel(p.x, p.y), RGB(0, 200, 0)) << p.x << "," << p.y;
    for (POINT p :
         {POINT{300, 150}, POINT{359, 150}, POINT{300, 189}, POINT{359, 189}, POINT{330, 170}})
        EXPECT_EQ(pixel(p.x, p.y), RGB(0, 0, 255)) << p.x << "," << p.y;
    DestroyWindow(child);
}

TEST_F(ViewPaint, ATargetWhoseOriginIsMovedGetsTheComposedPictureCopiedOnce) {
    open();
    auto* g = new probe_graphic(view, 100);
    g->fill = RECT{100, 100, 120, 120};
    view->AddGraphic(g);
    HDC target = gdi::CreateRecordingDC(640, 400);
    SetWindowOrgEx(target, 10, 20, nullptr);  // client (10, 20) lands at the corner
    view->Paint(target);
    const auto& calls = gdi::RecordedCalls(target);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "BitBlt");
    SetWindowOrgEx(target, 0, 0, nullptr);
    // The graphic's client (100, 100)-(120, 120) at (90, 80)-(110, 100).
    EXPECT_EQ(dc_pixel(target, 90, 80), RGB(255, 0, 0));
    EXPECT_EQ(dc_pixel(target, 109, 99), RGB(255, 0, 0));
    EXPECT_NE(dc_pixel(target, 110, 100), RGB(255, 0, 0));
    EXPECT_NE(dc_pixel(target, 89, 79), RGB(255, 0, 0));
    POINT b = building_centre(3, 2);
    EXPECT_FALSE(white(dc_pixel(target, b.x - 10, b.y - 20)));
    EXPECT_TRUE(white(dc_pixel(target, b.x + 10, b.y - 20)));
    DeleteDC(target);
}

TEST_F(ViewPaint, TheWindowBeyondTheDeviceIsWhiteWhileResizingWaits) {
    open();
    // A building that reaches the device's right edge on a shifted view.
    view->SuspendResize(true);
    SetWindowPos(hwnd, nullptr, 0, 0, 700, 440, SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    RECT d;
    view->GetScreen()->GetDeviceRect(&d);
    EXPECT_EQ(d.right, 640);
    EXPECT_EQ(d.bottom, 400);
    for (int y = 0; y < 440; y += 23) EXPECT_TRUE(white(pixel(670, y))) << y;
    for (int x = 0; x < 700; x += 29) EXPECT_TRUE(white(pixel(x, 420))) << x;
    POINT b = building_centre(3, 2);
    EXPECT_FALSE(white(pixel(b.x, b.y)));
    view->SuspendResize(false);  // the device takes the window's size now
    view->GetScreen()->GetDeviceRect(&d);
    EXPECT_EQ(d.right, 700);
    EXPECT_EQ(d.bottom, 440);
}

TEST_F(ViewPaint, DrawToCopiesThePartAskedForWithGraphicsButNoPanels) {
    open();
    auto* g = new probe_graphic(view, 100);
    g->fill = RECT{100, 100, 120, 120};
    view->AddGraphic(g);
    auto overlay = std::make_shared<probe_overlay>();
    view->AddOverlay(overlay);
    HDC dc = gdi::CreateRecordingDC(100, 100);
    view->DrawTo(dc, 0, 0, 90, 90, 50, 50);  // the client's (90, 90) lands at (0, 0)
    EXPECT_EQ(dc_pixel(dc, 15, 15), RGB(255, 0, 0));
    EXPECT_TRUE(white(dc_pixel(dc, 60, 60)));  // outside the copied 50 x 50
    EXPECT_EQ(overlay->draws, 0);
    DeleteDC(dc);
}

TEST_F(ViewPaint, ScrollShiftsTheCachedMapAndBlanksTheUncoveredBand) {
    open();
    HDC dc = gdi::CreateRecordingDC(640, 400);
    HDC before = gdi::CreateRecordingDC(640, 400);
    view->Paint(before);
    view->Scroll(dc, 40, 0);
    // The map moved 40 pixels to the left; the right band is white.
    POINT b = building_centre(3, 2);
    EXPECT_EQ(dc_pixel(dc, b.x - 40, b.y), dc_pixel(before, b.x, b.y));
    for (int y = 0; y < 400; y += 37) EXPECT_TRUE(white(dc_pixel(dc, 620, y))) << y;
    view->Scroll(dc, -40, -80);
    EXPECT_EQ(dc_pixel(dc, b.x + 40, b.y + 80), dc_pixel(before, b.x, b.y));
    for (int x = 0; x < 640; x += 41) EXPECT_TRUE(white(dc_pixel(dc, x, 20))) << x;
    for (int y = 0; y < 400; y += 37) EXPECT_TRUE(white(dc_pixel(dc, 20, y))) << y;
    DeleteDC(dc);
    DeleteDC(before);
}

}  // namespace

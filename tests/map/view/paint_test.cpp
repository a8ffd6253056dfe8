// Painting: the pane without a project, the composition of the cached map,
// the graphics, the tools and the panels into one off-screen picture that is
// copied once, the white margin of a device smaller than the window, and
// DrawTo and Scroll.
#include <gtest/gtest.h>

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

TEST_F(ViewPaint, ComposesMapGraphicsToolsAndPanelsAndCopiesOnce) {
    open();
    auto* g = new probe_graphic(view, 100);
    g->fill = RECT{100, 100, 120, 120};
    view->AddGraphic(g);
    auto overlay = std::make_shared<probe_overlay>();
    overlay->rect = RECT{200, 100, 220, 120};
    view->AddOverlay(overlay);
    HDC target = gdi::CreateRecordingDC(640, 400);
    view->Paint(target);
    const auto& calls = gdi::RecordedCalls(target);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "BitBlt");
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

TEST_F(ViewPaint, APartialPaintHandsTheGraphicsASurfaceOfThatPart) {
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

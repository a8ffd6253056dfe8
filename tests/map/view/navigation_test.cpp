// Navigation: wheel steps about the cursor, the scale limits, the histories,
// pans kept in the extent, the keyboard, animated moves (parabola and
// linear), the flash of a shown point, and views too small to divide by.
#include <gtest/gtest.h>

#include <cmath>

#include "map/layers/map_project.h"
#include "map/view/animation.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/map/view/view_fixture.h"

using namespace view_test;

namespace {

using ViewNavigation = view_fixture;

int32_t scale_of(IVLMapView* v) {
    return v->GetScreen()->CalcScale();
}

GeoPoint map_at(IVLMapView* v, POINT p) {
    GeoPoint m;
    v->GetScreen()->DeviceToMap(&p, &m, 1);
    return m;
}

// A quarter of the extent around its centre: scale 1/4 of the full one.
void zoom_to_quarter(IVLMapView* v) {
    GeoRect r(24000, 15000, 40000, 25000);
    v->SetVisibleRect(&r, false, false, true);
}

void wheel(HWND hwnd, int delta, int x, int y) {
    win32_input::mouse_move(hwnd, x, y);
    win32_input::mouse_wheel(hwnd, delta, x, y);
}

TEST_F(ViewNavigation, ThreeNotchesZoomOutThreeStepsAboutTheCursorWithOneNotification) {
    open();
    zoom_to_quarter(view);
    int32_t before = scale_of(view);
    GeoPoint under = map_at(view, POINT{100, 100});
    auto* g = new probe_graphic(view, 1);
    view->AddGraphic(g);
    listener.extents.clear();
    wheel(hwnd, 360, 100, 100);
    drain();
    ASSERT_EQ(g->layouts.size(), 3u);
    // The first two steps draw fast and silently, the last fully.
    EXPECT_TRUE(g->layouts[0].animating);
    EXPECT_TRUE(g->layouts[1].animating);
    EXPECT_FALSE(g->layouts[2].animating);
    EXPECT_EQ(listener.extents.size(), 1u);
    EXPECT_NEAR(scale_of(view), before * 1.4 * 1.4 * 1.4, before * 0.02);
    // The map point under the cursor stays (within a pixel or two).
    GeoPoint now = map_at(view, POINT{100, 100});
    EXPECT_NEAR(now.x, under.x, 2.5 * units_per_pixel());
    EXPECT_NEAR(now.y, under.y, 2.5 * units_per_pixel());
    EXPECT_FALSE(project->IsAnimating());
}

TEST_F(ViewNavigation, OneNotchIsOneFullStepAndTheReversedWheelZoomsIn) {
    open();
    zoom_to_quarter(view);
    int32_t before = scale_of(view);
    listener.extents.clear();
    wheel(hwnd, 120, 320, 200);
    drain();
    EXPECT_EQ(listener.extents.size(), 1u);
    EXPECT_NEAR(scale_of(view), before * 1.4, before * 0.01);
    project->SetOption(kOptWheelReversed, 1);
    before = scale_of(view);
    wheel(hwnd, 120, 320, 200);
    drain();
    EXPECT_NEAR(scale_of(view), before * 0.6, before * 0.01);
    EXPECT_EQ(listener.extents.size(), 2u);
}

TEST_F(ViewNavigation, StepsPastTheScaleLimitsEndTheSequence) {
    open();
    auto* g = new probe_graphic(view, 1);
    view->AddGraphic(g);
    // Near the smallest scale: the first step would go below 1:250.
    GeoRect tiny(32000, 20000, 32000 + 2600, 20000 + 1625);
    view->SetVisibleRect(&tiny, false, false, true);
    ASSERT_LT(scale_of(view), 400);
    g->layouts.clear();
    wheel(hwnd, -360, 320, 200);
    drain();
    EXPECT_EQ(g->layouts.size(), 1u);
    EXPECT_NEAR(scale_of(view), 250, 2);
    // At the full extent a step out is still drawn, and it is the last.
    // (the step's rectangle is kept within the extent, so the scale stays).
    view->SetVisibleRect(nullptr, false, false, true);
    int32_t full = scale_of(view);
    g->layouts.clear();
    wheel(hwnd, 360, 320, 200);
    drain();
    EXPECT_EQ(g->layouts.size(), 1u);
    EXPECT_NEAR(scale_of(view), full, 2);
}

TEST_F(ViewNavigation, AStepLeftOverWhenTheSumIsSpentZoomsNothing) {
    open();
    zoom_to_quarter(view);
    GeoRect before = visible();
    view->ProcessMessage(kWheelStepMessage, 0, 0);
    EXPECT_EQ(visible().minX, before.minX);
    EXPECT_EQ(visible().maxX, before.maxX);
}

TEST_F(ViewNavigation, TheWheelOutsideTheClientDoesNothing) {
    open();
    GeoRect before = visible();
    EXPECT_FALSE(view->ProcessMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(900, 900)));
    EXPECT_EQ(visible().maxX, before.maxX);
}

TEST_F(ViewNavigation, HistoriesKeepTwentyAndGoBackAndForward) {
    open();
    zoom_to_quarter(view);
    std::vector<GeoRect> shown;
    for (int k = 0; k < 25; ++k) {
        GeoRect r(4000 + 1000 * k, 10000, 20000 + 1000 * k, 20000);
        view->SetVisibleRect(&r, false, true, true);
        shown.push_back(visible());
    }
    const std::deque<GeoRect>& back = view->History(true);
    ASSERT_EQ(back.size(), 20u);
    EXPECT_EQ(back.front().minX, shown[23].minX);  // the most recent first
    EXPECT_EQ(back.back().minX, shown[4].minX);
    EXPECT_FALSE(view->HasHistory(false));
    view->GoBackOrForward(true);
    view->GoBackOrForward(true);
    EXPECT_TRUE(view->HasHistory(false));
    view->GoBackOrForward(false);
    EXPECT_NEAR(visible().minX, shown[23].minX, 1);
    EXPECT_NEAR(visible().maxY, shown[23].maxY, 1);
    // A new navigation leaves the forward history alone.
    EXPECT_TRUE(view->HasHistory(false));
}

TEST_F(ViewNavigation, PansStopAtTheExtentAndDoNothingOnAWiderView) {
    open();
    zoom_to_quarter(view);
    // (the screen's map area of the device is truncated to whole units).
    view->Pan(10000000, 0, true);
    EXPECT_NEAR(visible().maxX, 64000, 1);
    view->Pan(0, -10000000, false);
    EXPECT_NEAR(visible().minY, 0, 1);
    EXPECT_EQ(listener.extents.size(), 1u);
    TearDown();
    open({}, 800, 400);  // 80000 map units across a 64000-wide extent
    GeoRect before = visible();
    ASSERT_GT(before.maxX - before.minX, 64000);
    view->Pan(5000, 0, true);
    EXPECT_EQ(visible().minX, before.minX);
}

TEST_F(ViewNavigation, AResizeAfterAPanKeepsThePannedAreaInView) {
    open();
    zoom_to_quarter(view);  // the area asked for: x 24000 .. 40000
    view->Pan(12000, 0, false);
    GeoRect panned = visible();
    SetWindowPos(hwnd, nullptr, 0, 0, 600, 380, SWP_NOMOVE | SWP_NOZORDER);
    drain();
    GeoRect after = visible();
    int32_t centre = panned.minX / 2 + panned.maxX / 2;
    EXPECT_LT(after.minX, centre);
    EXPECT_GT(after.maxX, centre);
    EXPECT_GT(after.minX, 30000);  // not back at the area asked for before the pan
}

TEST_F(ViewNavigation, ArrowKeysMoveThirtyPixelsAndPlusMinusZoomByTwo) {
    open();
    zoom_to_quarter(view);
    double u = units_per_pixel();
    GeoRect a = visible();
    key(VK_RIGHT);
    GeoRect b = visible();
    EXPECT_NEAR(b.minX - a.minX, 30 * u, 1.5 * u);
    EXPECT_NEAR(b.maxY, a.maxY, 1.5 * u);
    key(VK_UP);
    EXPECT_NEAR(visible().maxY - b.maxY, 30 * u, 1.5 * u);
    for (UINT k : {UINT(VK_ADD), UINT(VK_OEM_PLUS)}) {
        GeoRect c = visible();
        key(k);
        GeoRect d = visible();
        EXPECT_NEAR(d.maxX - d.minX, (c.maxX - c.minX) / 2.0, 2 * u) << k;
        EXPECT_NEAR(d.maxY - d.minY, (c.maxY - c.minY) / 2.0, 2 * u) << k;
        key(k == VK_ADD ? VK_SUBTRACT : VK_OEM_MINUS);
        GeoRect e = visible();
        EXPECT_NEAR(e.maxX - e.minX, (c.maxX - c.minX), 4 * u) << k;
    }
    // Doubling past the extent is limited to it.
    key(VK_SUBTRACT);
    key(VK_SUBTRACT);
    EXPECT_LE(visible().maxX - visible().minX, 64000);
    // 43 and 45 are VK_EXECUTE and VK_INSERT, not '+' and '-'.
    GeoRect e = visible();
    key(43);
    key(45);
    EXPECT_EQ(visible().maxX, e.maxX);
    EXPECT_EQ(visible().minX, e.minX);
}

TEST(AnimationPlan, QuadraticRootsInTheStableOrder) {
    double r[2];
    EXPECT_EQ(SolveQuadratic(0, 0, 5, r), 0);
    ASSERT_EQ(SolveQuadratic(0, 2, -4, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 2);
    ASSERT_EQ(SolveQuadratic(1, -2, 1, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 1);
    EXPECT_EQ(SolveQuadratic(1, 0, 1, r), 0);
    ASSERT_EQ(SolveQuadratic(1, -3, 2, r), 2);  // q = -3 - 1 = -4: 2 first, then 1
    EXPECT_DOUBLE_EQ(r[0], 2);
    EXPECT_DOUBLE_EQ(r[1], 1);
}

TEST(AnimationPlan, AFarMoveFollowsTheParabolaInTwentyFourFrames) {
    VLAnimationInput in;
    in.visible = GeoRect(0, 0, 60000, 40000);
    in.target = GeoRect(300000, 0, 360000, 40000);
    in.width = 600;
    in.units_per_pixel = 100;  // 3000 pixels between the centres
    in.start_scale = in.end_scale = 3779;
    in.both_scale = 22677;
    VLAnimation a = PlanAnimation(in);
    EXPECT_FALSE(a.linear);
    EXPECT_EQ(a.frames, 20);
    std::vector<double> scales, travel;
    double s;
    GeoPoint c;
    while (NextAnimationFrame(a, &s, &c)) scales.push_back(s), travel.push_back(c.x - 30000);
    ASSERT_EQ(scales.size(), 24u);
    const double step = 300000.0 / 20;
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(travel[i], i * step, 1) << i;
    EXPECT_NEAR(travel[20], 19.4 * step, 1);
    EXPECT_NEAR(travel[21], 19.7 * step, 1);
    EXPECT_NEAR(travel[22], 19.9 * step, 1);
    EXPECT_NEAR(travel[23], 20 * step, 1);
    // Out towards the scale that shows both ends, and back in.
    EXPECT_NEAR(scales[0], 3779, 1);
    EXPECT_GT(scales[10], 3779 * 2);
    EXPECT_NEAR(scales[23], 3779, 20);
}

TEST(AnimationPlan, ANearMoveIsLinearWithNPlusOneFramesAndNarrowViewsDoNotDivideByZero) {
    VLAnimationInput in;
    in.visible = GeoRect(0, 0, 60000, 40000);
    in.target = GeoRect(10000, 0, 70000, 40000);
    in.width = 600;
    in.units_per_pixel = 100;  // 100 pixels: n = 100 / (600 / 15) = 2
    in.start_scale = in.end_scale = in.both_scale = 3779;
    VLAnimation a = PlanAnimation(in);
    EXPECT_TRUE(a.linear);
    EXPECT_EQ(a.frames, 2);
    int frames = 0;
    double s;
    GeoPoint c;
    while (NextAnimationFrame(a, &s, &c)) ++frames;
    EXPECT_EQ(frames, 3);
    in.width = 10;  // less than 15 pixels
    a = PlanAnimation(in);
    EXPECT_EQ(a.frames, 20);
    in.width = 0;
    a = PlanAnimation(in);
    EXPECT_GT(a.frames, 0);
}

class ViewAnimation : public view_fixture {
protected:
    void SetUp() override {
        grid_spec big;
        big.width = 2000000, big.height = 1250000;
        big.cols = 10, big.rows = 5, big.cell = 40000, big.margin = 10000, big.side = 20000;
        open(big, 600, 400);
        GeoRect start(0, 0, 60000, 40000);
        view->SetVisibleRect(&start, false, false, true);
        project->SetOption(kOptAnimate, 1);
        probe = new probe_graphic(view, 1);
        view->AddGraphic(probe);
    }
    probe_graphic* probe = nullptr;
};

TEST_F(ViewAnimation, AFarMoveDrawsTwentyFourFastFramesThenTheTargetFully) {
    uint64_t t0 = GetTickCount64();
    GeoRect target(300000, 0, 360000, 40000);
    view->SetVisibleRect(&target, true, true, false);
    ASSERT_EQ(probe->layouts.size(), 25u);
    for (int i = 0; i < 24; ++i) EXPECT_TRUE(probe->layouts[i].animating) << i;
    EXPECT_FALSE(probe->layouts[24].animating);
    // It flies out and back in, and every frame takes its 70 ms.
    int32_t k = probe->layouts[0].scale;
    EXPECT_GT(probe->layouts[10].scale, 2 * k);
    EXPECT_NEAR(probe->layouts[24].scale, k, k * 0.01);
    EXPECT_NEAR(visible().minX, 300000, 200);
    EXPECT_GE(GetTickCount64() - t0, 24u * 70);
    EXPECT_EQ(listener.extents.size(), 1u);
    EXPECT_FALSE(project->IsAnimating());
}

TEST_F(ViewAnimation, ANearMoveIsLinear) {
    GeoRect target(10000, 0, 70000, 40000);
    view->SetVisibleRect(&target, true, true, false);
    ASSERT_EQ(probe->layouts.size(), 4u);  // three frames and the target
    EXPECT_LT(probe->layouts[0].visible.minX, probe->layouts[1].visible.minX);
    EXPECT_LT(probe->layouts[1].visible.minX, probe->layouts[2].visible.minX);
}

TEST_F(ViewAnimation, NarrowAndFlatWindowsAnimateWithoutDividingByZero) {
    SetWindowPos(hwnd, nullptr, 0, 0, 10, 400, SWP_NOMOVE | SWP_NOZORDER);
    drain();
    GeoRect target(300000, 0, 360000, 40000);
    view->SetVisibleRect(&target, true, true, false);
    EXPECT_GT(probe->layouts.size(), 1u);
    // The move ends on the target's centre, the target's width shown.
    auto centre_x = [&] { return (double(visible().minX) + visible().maxX) / 2; };
    auto centre_y = [&] { return (double(visible().minY) + visible().maxY) / 2; };
    EXPECT_NEAR(centre_x(), 330000, 2000);
    EXPECT_NEAR(centre_y(), 20000, 2000);
    EXPECT_FALSE(project->IsAnimating());
    SetWindowPos(hwnd, nullptr, 0, 0, 600, 0, SWP_NOMOVE | SWP_NOZORDER);
    drain();
    GeoRect back(0, 0, 60000, 40000);
    view->SetVisibleRect(&back, true, true, false);
    EXPECT_NEAR(centre_x(), 30000, 2000);
    const double width = double(visible().maxX) - visible().minX;
    EXPECT_GT(width, 0);
    EXPECT_LT(width, 200000);
    key(VK_LEFT);
    key(VK_ADD);
    view->Pan(1000, 1000, true);
    wheel(hwnd, 120, 5, 0);
    drain();
    // Still a view of the map, at a scale that is a number.
    const double after = double(visible().maxX) - visible().minX;
    EXPECT_GT(after, 0);
    EXPECT_LE(after, width);  // zoomed in twice
    const double upp = view->GetScreen()->GetUnitsPerPixel();
    EXPECT_TRUE(std::isfinite(upp) && upp > 0) << upp;
    EXPECT_FALSE(project->IsAnimating());
}

TEST_F(ViewNavigation, AFlashRedrawsTheBoxAroundThePointFiveTimes) {
    open();
    zoom_to_quarter(view);
    auto* g = new probe_graphic(view, 1);
    view->AddGraphic(g);
    drain();
    g->paints.clear();
    uint64_t t0 = GetTickCount64();
    view->ShowPoint(32000, 20000, false, 0, true, true);
    int boxes = 0;
    for (SIZE s : g->paints) boxes += s.cx == 40 && s.cy == 40;
    EXPECT_EQ(boxes, 5);
    EXPECT_GE(GetTickCount64() - t0, 5u * 400 + 4 * 100);
}

}  // namespace

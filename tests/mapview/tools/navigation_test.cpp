// The navigation tools on a view: the standard set, the click threshold,
// the zoom band (a click, narrow and wide bands, zooming out by a band's
// width, the default tool returning), the modifier keys, the pan loops and
// the step pans on the view's timer, Escape and the right button.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "map/layers/map_project.h"
#include "map/screen/screen.h"
#include "map/view/map_view_host.h"
#include "mapview/tools/navigation_tools.h"
#include "mapview/tools/rubber_band.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "tests/mapview/tools/tools_fixture.h"

using namespace tools_test;
using win32_input::button;

namespace {

using NavigationTools = tools_fixture;

double width_of(const GeoRect& r) {
    return double(r.maxX) - r.minX;
}
GeoPoint centre_of(const GeoRect& r) {
    return GeoPoint{int32_t((int64_t(r.minX) + r.maxX) / 2),
                    int32_t((int64_t(r.minY) + r.maxY) / 2)};
}
GeoPoint map_point(IVLMapView* v, POINT p) {
    GeoPoint m;
    v->GetScreen()->DeviceToMap(&p, &m, 1);
    return m;
}

TEST_F(NavigationTools, TheTableOfToolsHasTheProgramsClassesNamesAndCursors) {
    open();
    struct row {
        int id;
        const char16_t* name;
    };
    const row table[] = {{20, u"IDENTIFY"}, {2, u"ZOOMIN"},  {3, u"ZOOMOUT"}, {4, u"PAN"},
                         {22, u"PRINT"},    {11, u"RADIUS"}, {5, u"MEASURE"}, {24, u"PANL"},
                         {25, u"PANR"},     {26, u"PANT"},   {27, u"PANB"},   {28, u"PANLT"},
                         {29, u"PANLB"},    {30, u"PANRT"},  {31, u"PANRB"}};
    for (const row& r : table) {
        IVLTool* t = view->GetTool(r.id);
        ASSERT_NE(t, nullptr) << r.id;
        EXPECT_EQ(std::u16string(t->GetName()), r.name);
        EXPECT_FALSE(t->IsPrintable());
    }
    EXPECT_NE(tool<VLToolIdentifyAndDrag>(20), nullptr);
    EXPECT_NE(tool<VLToolZoom>(3), nullptr);
    EXPECT_TRUE(tool<VLToolShift>(4)->IsPan());
    EXPECT_FALSE(tool<VLToolShift>(24)->IsPan());
    VLToolShift unknown(view, 40, 0, 0);
    EXPECT_EQ(std::u16string(unknown.GetName()), u"PAN_UNKNOWN");
    for (int id : {5, 11, 2, 3}) EXPECT_TRUE(view->GetTool(id)->IsAlwaysDrawn()) << id;
    for (int id : {20, 4, 22, 24}) EXPECT_FALSE(view->GetTool(id)->IsAlwaysDrawn()) << id;
    EXPECT_EQ(view->GetCurrentToolId(), 20);
}

TEST_F(NavigationTools, ThreePixelsAreAClickThatIdentifiesAndFourPan) {
    open();
    zoom_to_quarter();
    GeoRect a = visible();
    // A building lies under (240, 120) at this zoom: the click identifies it.
    POINT b{240, 120};
    GeoPoint m = map_point(view, b);
    ASSERT_TRUE((m.x - 1000) % 4000 < 2000 && (m.y - 1000) % 4000 < 2000) << m.x << "," << m.y;
    drag({b, {b.x + 3, b.y}});
    EXPECT_EQ(visible().minX, a.minX);
    int32_t layer = 0, oid = 0;
    EXPECT_TRUE(view->GetHighlight(&layer, &oid));
    EXPECT_EQ(layer, 30);
    drag({b, {b.x + 4, b.y}});
    EXPECT_NEAR(a.minX - visible().minX, 4 * units_per_pixel(), 1.5 * units_per_pixel());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(NavigationTools, ShiftAndCtrlChooseTheEffectiveTool) {
    open();
    struct row {
        int current;
        UINT key;
        int expected;
    };
    const row rows[] = {{20, VK_SHIFT, 2},
                        {20, VK_CONTROL, 4},
                        {2, VK_SHIFT, 20},
                        {3, VK_CONTROL, 4},
                        {5, VK_SHIFT, 5}};
    for (const row& r : rows) {
        view->SetTool(r.current);
        win32_input::key(r.key, true);
        drain();
        EXPECT_EQ(effective(), r.expected) << r.current;
        win32_input::key(r.key, false);
        drain();
        EXPECT_EQ(effective(), r.current);
    }
}

// Zoom in by bands from the centre (project option 10 off): the band is
// twice the pointer's distance from the press point wide.
TEST_F(NavigationTools, AZoomInBandUpToTwentyPixelsZoomsByTwoAboutThePressPoint) {
    open();
    project->SetOption(kOptZoomAboutCursor, 0);
    zoom_to_quarter();
    const double u = units_per_pixel();
    GeoRect a = visible();
    GeoPoint p = map_point(view, POINT{200, 150});
    view->SetTool(2);
    drag({{200, 150}, {210, 155}});
    GeoRect b = visible();
    EXPECT_NEAR(width_of(b), width_of(a) / 2, 2 * u);
    EXPECT_NEAR(centre_of(b).x, p.x, 2 * u);
    EXPECT_NEAR(centre_of(b).y, p.y, 2 * u);
    EXPECT_EQ(view->GetCurrentToolId(), 20);
}

TEST_F(NavigationTools, AZoomInBandWiderThanTwentyPixelsShowsItsArea) {
    // A large city, so that the band's area is above the smallest scale.
    view_test::grid_spec big;
    big.width = 6400000, big.height = 4000000;
    big.cell = 400000, big.margin = 100000, big.side = 200000;
    open(big);
    project->SetOption(kOptZoomAboutCursor, 0);
    GeoRect a = visible();
    const double u = units_per_pixel();
    view->SetTool(2);
    drag({{300, 200}, {311, 203}});  // 22 x 12 about (300, 200)
    GeoRect c = visible();
    EXPECT_NEAR(width_of(c), 22 * u, 2 * u);
    EXPECT_NEAR(centre_of(c).x, a.minX + 300 * u, 2 * u);
    EXPECT_NEAR(centre_of(c).y, a.maxY - 200 * u, 2 * u);
    EXPECT_EQ(view->GetCurrentToolId(), 20);
}

TEST_F(NavigationTools, AZoomOutBandAQuarterOfTheWindowZoomsOutByFourAboutItsCentre) {
    open();
    GeoRect quarter(28000, 17500, 36000, 22500);  // 8000 x 5000: 12.5 units a pixel
    view->SetVisibleRect(&quarter, false, false, true);
    drain();
    GeoRect a = visible();
    // From the corner this time (option 10), so the band's centre differs
    // from the press point.
    project->SetOption(kOptZoomAboutCursor, 1);
    POINT from{100, 100};
    view->SetTool(3);
    drag({from, {260, 200}});
    GeoRect b = visible();
    EXPECT_NEAR(width_of(b) / width_of(a), 4.0, 0.02);
    // The band ran from (100, 100) 160 pixels right, at the window's aspect.
    POINT band_centre{180, 100 + int(160 / 1.6) / 2};
    GeoRect probe = a;
    view->SetVisibleRect(&probe, false, false, true);
    GeoPoint c = map_point(view, band_centre);
    EXPECT_NEAR(centre_of(b).x, c.x, 30);
    EXPECT_NEAR(centre_of(b).y, c.y, 30);
}

TEST_F(NavigationTools, AZoomClickZoomsByTwoAndTheBandIsXorDrawnWhileItIsTracked) {
    open();
    zoom_to_quarter();
    GeoRect a = visible();
    view->SetTool(3);
    click(320, 200);
    EXPECT_NEAR(width_of(visible()), 2 * width_of(a), 4 * 25.0);
    // The band shows while it is tracked (from the centre): probe the window from a timer of
    // the test's own that fires inside the band's loop.
    view->SetVisibleRect(&a, false, false, true);
    project->SetOption(kOptZoomAboutCursor, 0);
    drain();
    COLORREF before = pixel(300, 180);
    static COLORREF seen;
    static HWND probed;
    probed = hwnd;
    seen = CLR_INVALID;
    view->SetTool(2);
    move(320, 200);
    press(320, 200);
    move(340, 205);  // the band: (300, 188) - (340, 212)
    SetTimer(hwnd, 91, 20, [](HWND w, UINT, UINT_PTR id, DWORD) {
        KillTimer(w, id);
        frame_buffer_view f = window_frame_buffer(probed);
        uint32_t p = f.pixels[size_t(200) * f.stride + 300];
        seen = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        win32_input::key(VK_ESCAPE, true);
    });
    drain();
    win32_input::key(VK_ESCAPE, false);
    drain();
    // Escape cancelled it: no zoom, the band is gone from the window.
    EXPECT_EQ(width_of(visible()), width_of(a));
    COLORREF under = pixel(300, 200);
    EXPECT_EQ(seen, under ^ 0xFFFFFF) << std::hex << seen << " " << under;
    EXPECT_EQ(pixel(300, 180), before);
    EXPECT_FALSE(RubberBandRunning());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(NavigationTools, BandsKeepTheAspectFromTheCentreOrTheCorner) {
    struct row {
        POINT p;
        double aspect;
        bool centre;
        RECT expected;
    };
    const row rows[] = {
        {{110, 102}, 2.0, true, {90, 95, 110, 105}},   // width rules: W 10, H 5
        {{101, 140}, 2.0, true, {20, 60, 180, 140}},   // height rules: W 80, H 40
        {{130, 90}, 1.0, false, {100, 90, 130, 100}},  // free rectangle
        {{70, 120}, 2.0, false, {60, 100, 100, 120}},  // anchored left and down
        {{130, 70}, 0.5, false, {100, 40, 130, 100}},  // anchored up
        {{130, 70}, 0.0, false, {100, 70, 130, 100}},  // no aspect: as 1
    };
    for (const row& r : rows) {
        RECT got = RubberBandRect(100, 100, r.p.x, r.p.y, r.aspect, r.centre);
        EXPECT_TRUE(EqualRect(&got, &r.expected))
            << r.p.x << "," << r.p.y << ": " << got.left << " " << got.top << " " << got.right
            << " " << got.bottom;
    }
}

TEST_F(NavigationTools, TheRightButtonPansWhenMovedAndItsClickReachesTheWindow) {
    open();
    zoom_to_quarter();
    for (bool zooming : {false, true}) {
        // Under the zoom tool, which leaves the right button alone, too.
        view->SetTool(zooming ? 2 : 20);
        const double u = units_per_pixel();
        GeoRect a = visible();
        drag({{300, 200}, {260, 230}}, true);
        GeoRect b = visible();
        EXPECT_NEAR(b.minX - a.minX, 40 * u, 2 * u);
        EXPECT_NEAR(b.maxY - a.maxY, 30 * u, 2 * u);
        drag({{260, 230}}, true);
        EXPECT_EQ(visible().minX, b.minX);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(NavigationTools, BothPanLoopsFollowTheDragAndEscapeEndsThem) {
    for (int stepwise : {0, 1}) {
        open();
        zoom_to_quarter();
        project->SetOption(kOptImmediatePan, stepwise);
        view->SetTool(4);
        const double u = units_per_pixel();
        GeoRect a = visible();
        drag({{300, 200}, {280, 190}, {250, 180}});
        GeoRect b = visible();
        EXPECT_NEAR(b.minX - a.minX, 50 * u, 2 * u) << stepwise;
        EXPECT_NEAR(b.minY - a.minY, -20 * u, 2 * u) << stepwise;
        // Escape: the stepwise loop leaves the map; the smooth one keeps
        // what its ticks applied (here none: no tick came).
        move(300, 200);
        press(300, 200);
        move(250, 180);
        win32_input::key(VK_ESCAPE, true);
        win32_input::key(VK_ESCAPE, false);
        release(250, 180);
        drain();
        EXPECT_EQ(visible().minX, b.minX) << stepwise;
        EXPECT_EQ(GetCapture(), nullptr);
        TearDown();
        SetUp();
    }
}

// The step pans: a press on an edge moves the map by the tool's step on
// every tick of the view's timer until a timer of the test's own releases.
HWND release_window = nullptr;

TEST_F(NavigationTools, HoldingTheButtonOnAnEdgeMovesThirtyPixelsATick) {
    for (int stepwise : {1, 0}) {
        open();
        zoom_to_quarter();
        project->SetOption(kOptImmediatePan, stepwise);
        const double u = units_per_pixel();
        move(636, 5);  // the top-right corner
        drain();
        ASSERT_EQ(effective(), 30);
        EXPECT_EQ(view->GetCurrentToolId(), 20);
        GeoRect a = visible();
        release_window = hwnd;
        press(636, 5);
        SetTimer(hwnd, 77, 175, [](HWND w, UINT, UINT_PTR id, DWORD) {
            KillTimer(w, id);
            win32_input::mouse_button(release_window, win32_input::button::left, false, 636, 5);
        });
        uint64_t t0 = GetTickCount64();
        drain();
        EXPECT_GE(GetTickCount64() - t0, 175u);
        double dx = (visible().minX - a.minX) / u, dy = (visible().maxY - a.maxY) / u;
        EXPECT_GE(dx, 30 * 3 - 2) << stepwise;
        EXPECT_LE(dx, 30 * 4 + 2) << stepwise;
        EXPECT_NEAR(dx, dy, 2) << stepwise;  // right and up alike
        move(320, 200);
        drain();
        EXPECT_EQ(effective(), 20);
        TearDown();
        SetUp();
    }
}

// A drag whose window a dispatched message destroys: the loop ends and the
// view and its tools live until the drag's message returns.
HWND doomed_window = nullptr;

TEST_F(NavigationTools, AWindowDestroyedUnderADragOrABandEndsTheLoopSafely) {
    for (int kind : {0, 1, 2}) {  // smooth pan, stepwise pan, zoom band
        open();
        project->SetOption(kOptImmediatePan, kind == 1);
        DestroyWindow(hwnd);
        view->SetWindow(nullptr);
        hwnd = CreateMapViewHost(view, nullptr, RECT{0, 0, 640, 400}, WS_POPUP | WS_VISIBLE, true);
        view->SetProject(project.get());
        if (kind == 2) view->SetTool(2);
        bool deleted = false;
        auto* g = new view_test::probe_graphic(view, 1);
        g->deleted = &deleted;
        view->AddGraphic(g);
        drain();
        doomed_window = hwnd;
        SetTimer(nullptr, 0, 120, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            DestroyWindow(doomed_window);
        });
        move(300, 200);
        press(300, 200);
        move(280, 190);
        drain();
        EXPECT_FALSE(IsWindow(hwnd)) << kind;
        EXPECT_TRUE(deleted) << kind;
        EXPECT_FALSE(RubberBandRunning());
        view = nullptr;  // freed with its window
        hwnd = nullptr;
        TearDown();
        SetUp();
    }
}

// The smooth drag applies the pointer's moves on the ticks of the view's
// timer; the release then adds only what the ticks have not applied.
void release_where_moved(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    win32_input::mouse_button(release_window, button::left, false, 250, 180);
}

TEST_F(NavigationTools, ASmoothDragMovesTheMapByTheDragOnceWhateverTheTicksApplied) {
    open();
    zoom_to_quarter();
    project->SetOption(kOptImmediatePan, 0);
    view->SetTool(4);
    double u = units_per_pixel();
    GeoRect a = visible();
    release_window = hwnd;
    SetTimer(hwnd, 78, 180, release_where_moved);
    win32_input::mouse_move(hwnd, 300, 200);
    win32_input::mouse_button(hwnd, button::left, true, 300, 200);
    win32_input::mouse_move(hwnd, 250, 180);
    drain();
    GeoRect b = visible();
    EXPECT_NEAR(b.minX - a.minX, 50 * u, 2 * u);
    EXPECT_NEAR(b.minY - a.minY, -20 * u, 2 * u);
}

}  // namespace

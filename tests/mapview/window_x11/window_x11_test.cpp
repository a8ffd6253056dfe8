// What a user sees of the tools and callouts on the map window under a
// private Xvfb: a callout with two tabs, the measure line with its labels,
// the radius circle with its title and the overview mini-map, read back
// from the server with pixel probes, each kept as a screenshot.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "map/screen/screen.h"
#include "mapview/map_overview.h"
#include "mapview/tools/measure_tool.h"
#include "mapview/tools/radius_title.h"
#include "mapview/tools/radius_tool.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "tests/mapview/window/window_fixture.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"

using namespace window_test;

namespace {

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

class ToolsOnX11 : public window_fixture {
protected:
    void SetUp() override {
        if (!xvfb.start(1024, 768)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        window_fixture::SetUp();
        norv_test::window_city city;
        city.toolbar_banners = 2;
        open(city, 900, 640);
        zoom_to_middle();
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
        xw = win32_x11::x_window_of(frame);
        ASSERT_NE(xw, 0u);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        window_fixture::TearDown();
    }
    // What the server shows at a point of the map window (0xRRGGBB), -1
    // while the window is not viewable.
    long shown(POINT p) {
        POINT f = to_frame(p);
        return norv_test::x_pixel(x, xw, f.x, f.y);
    }
    static long rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
    bool shows(POINT p, COLORREF c) {
        return norv_test::pump_until([this] { idle(); }, [&] { return shown(p) == rgb(c); });
    }
    void keep(const std::string& name) { save_window_png(frame, norv_test::artefact_path(name)); }
    Display* x = nullptr;
    Window xw = 0;
};

TEST_F(ToolsOnX11, ACalloutWithTwoTabs) {
    int32_t layer = 0, oid = 0;
    VLCallout* c = identify_building(&layer, &oid);
    ASSERT_NE(c, nullptr);
    int second = c->AddTab(u"Второй");
    c->GetTab(second)->SetText(u"<p>Вторая вкладка</p>");
    idle();
    InvalidateRect(map->GetSafeHwnd(), nullptr, FALSE);
    RECT strip = c->TabControl().GetStripRect();
    ASSERT_FALSE(IsRectEmpty(&strip));
    // The tab band's face right of the headers, the content's white.
    RECT last = c->GetTab(second)->GetHeaderRect();
    POINT band{(last.right + c->GetMenuButtonRect().left) / 2, (strip.top + strip.bottom) / 2};
    EXPECT_TRUE(shows(band, RGB(228, 228, 228)));
    // The active tab's text in the content.
    RECT content = c->TabControl().GetContentRect();
    int dark = 0;
    for (int px = content.left; px < content.left + 120; px += 2)
        for (int py = content.top; py < content.top + 14; ++py)
            if (shown(POINT{px, py}) >= 0 && (shown(POINT{px, py}) & 0xFF) < 80) ++dark;
    EXPECT_GT(dark, 10);
    // The title band is not the map: the theme's green frame.
    RECT b = c->GetBoundsRect();
    long title = shown(POINT{(b.left + b.right) / 2, b.top + 3});
    EXPECT_NE(title, 0xFFFFFF);
    EXPECT_GT((title >> 8) & 0xFF, title & 0xFF);  // green over blue
    keep("callout_two_tabs_x11.png");
}

TEST_F(ToolsOnX11, TheMeasureLineWithItsLabels) {
    map->SetTool(5, true);
    idle();
    click(250, 400);
    click(550, 380);
    click(600, 250);
    idle();
    auto* m = tool<VLToolMeaser>(5);
    ASSERT_EQ(m->Points().size(), 3u);
    POINT d[3];
    map->GetEngineView()->GetScreen()->MapToDevice(m->Points().data(), d, 3);
    POINT mid{(d[0].x + d[1].x) / 2, (d[0].y + d[1].y) / 2};
    EXPECT_TRUE(shows(mid, RGB(0, 255, 0)));
    // The label of each vertex: a white box above it.
    for (const POINT& v : d) EXPECT_TRUE(shows(POINT{v.x - 14, v.y - 18 - 3}, RGB(255, 255, 255)));
    keep("measure_line_x11.png");
}

TEST_F(ToolsOnX11, TheRadiusCircleWithItsTitle) {
    map->SetTool(11, true);
    idle();
    click(450, 380);
    move(540, 380);
    drain();
    click(540, 380);
    idle();
    auto* c = tool<VLToolDrawCircle>(11);
    ASSERT_TRUE(c->HasCircle());
    // The green handle east of the centre.
    long handle = -1;
    norv_test::pump_until([this] { idle(); },
                          [&] {
                              handle = shown(POINT{540, 380});
                              return handle >= 0 && ((handle >> 8) & 0xFF) > 200 &&
                                     ((handle >> 16) & 0xFF) < 60;
                          });
    EXPECT_GT((handle >> 8) & 0xFF, 200);
    // The title: shown at the top, with its background picture.
    RECT t;
    c->Title()->GetBounds(&t);
    ASSERT_FALSE(IsRectEmpty(&t));
    EXPECT_EQ(t.top, 10);
    long back = shown(POINT{t.left + 3, t.top + (t.bottom - t.top) / 2});
    EXPECT_NE(back, -1);
    keep("radius_circle_x11.png");
}

TEST_F(ToolsOnX11, TheOverviewMiniMap) {
    map->SetOverviewVisible(true);
    idle();
    HWND o = map->GetOverviewWindow();
    ASSERT_NE(o, nullptr);
    RECT r;
    GetWindowRect(o, &r);
    RECT m;
    GetWindowRect(map->GetSafeHwnd(), &m);
    POINT edge{r.left - m.left, (r.top + r.bottom) / 2 - m.top};
    EXPECT_TRUE(shows(edge, NorvMap::MapOverview::kBorderColour));
    // The map picture inside it is not all white.
    int coloured = 0;
    for (int px = r.left + 4; px < r.right - 4; px += 6)
        for (int py = r.top + 4; py < r.bottom - 4; py += 6)
            if (shown(POINT{px - m.left, py - m.top}) != 0xFFFFFF) ++coloured;
    EXPECT_GT(coloured, 5);
    keep("overview_x11.png");
}

}  // namespace

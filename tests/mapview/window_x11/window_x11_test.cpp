// What a user sees of the tools and callouts on the map window under a
// private Xvfb: a callout with two tabs, the measure line with its labels,
// the radius circle with its title and the overview mini-map, read back
// from the server with pixel probes, each kept as a screenshot.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <set>

#include "data/address_lookup.h"
#include "data/tbl_address_elem.h"
#include "map/layers/map_project.h"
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
#include "tools/citywriter/demo_city.h"
#include "util/utf8.h"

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
    // Its background picture's face (radius_pageback.png: 237, 243, 232 inside
    // its rounded border), not the map under it.
    EXPECT_TRUE(shows(POINT{t.left + 3, t.top + (t.bottom - t.top) / 2}, RGB(237, 243, 232)));
    keep("radius_circle_x11.png");
}

// The overview's picture, as the server shows it, against the engine's own
// drawing of the whole map at the overview's size: a picture made on a
// one-bit bitmap keeps only black and white.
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
    NorvMap::MapOverview* ov = NorvMap::MapOverview::FromWindow(o);
    ASSERT_NE(ov, nullptr);
    SIZE size = ov->PictureSize();
    // The reference: the whole map drawn by the engine at that size.
    HDC ref = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(nullptr, size.cx, size.cy);  // true colour
    HGDIOBJ old = SelectObject(ref, bm);
    RECT all{0, 0, size.cx, size.cy};
    FillRect(ref, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    map->GetEngineView()->DrawToDC(ref, ov->FullExtent(), &all);
    // The picture sits inside the border the window paints round it.
    POINT origin{NorvMap::MapOverview::kBorder, NorvMap::MapOverview::kBorder};
    ClientToScreen(o, &origin);
    ScreenToClient(map->GetSafeHwnd(), &origin);
    ASSERT_TRUE(norv_test::pump_until([this] { idle(); },
                                      [&] { return shown(origin) == rgb(GetPixel(ref, 0, 0)); }));
    // Every probe off the frame shows the reference's colour; the map has
    // colours other than black and white.
    RECT frame = ov->Frame();
    InflateRect(&frame, 2, 2);
    int probes = 0, same = 0;
    std::set<long> colours;
    for (int px = 1; px < size.cx - 1; px += 3)
        for (int py = 1; py < size.cy - 1; py += 3) {
            POINT q{px, py};
            if (PtInRect(&frame, q) && (px - frame.left < 4 || frame.right - px < 4 ||
                                        py - frame.top < 4 || frame.bottom - py < 4))
                continue;
            long want = rgb(GetPixel(ref, px, py));
            colours.insert(want);
            ++probes;
            if (shown(POINT{origin.x + px, origin.y + py}) == want) ++same;
        }
    SelectObject(ref, old);
    DeleteObject(bm);
    DeleteDC(ref);
    colours.erase(0xFFFFFF);
    colours.erase(0);
    EXPECT_GE(colours.size(), 3u);
    EXPECT_GE(same, probes * 98 / 100) << same << " of " << probes;
    keep("overview_x11.png");
}

}  // namespace

// The demo city in the map window, as a user starts it for the first time.
namespace {

class DemoOnX11 : public window_fixture {
protected:
    void SetUp() override {
        if (!xvfb.start(1024, 768)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        window_fixture::SetUp();
        open_file(NORV_DEMO_CITY, 1000, 700);
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
        xw = win32_x11::x_window_of(frame);
        ASSERT_NE(xw, 0u);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        window_fixture::TearDown();
    }
    long shown(POINT p) {
        POINT f = to_frame(p);
        return norv_test::x_pixel(x, xw, f.x, f.y);
    }
    static long rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
    void keep(const std::string& name) { save_window_png(frame, norv_test::artefact_path(name)); }
    // A demo point given in metres from the town centre, x east, y north.
    static GeoPoint demo_point(double east, double north) {
        return GeoPoint{citywriter::kDemoCentre + int32_t(std::lround(east * 100)),
                        citywriter::kDemoCentre + int32_t(std::lround(north * 100))};
    }
    Display* x = nullptr;
    Window xw = 0;
};

// A first start shows the town (about 6 km across), not the 30 km region
// with the town a blob in its middle.
TEST_F(DemoOnX11, TheFirstViewShowsTheTown) {
    GeoRect full = map->GetFullExtent();
    GeoRect v = visible();
    double w = double(v.maxX) - v.minX, h = double(v.maxY) - v.minY;
    EXPECT_LT(w, 0.5 * (double(full.maxX) - full.minX));
    EXPECT_LT(h, 0.5 * (double(full.maxY) - full.minY));
    // The whole town in sight: its centre and points 2.3 km out each way.
    for (GeoPoint p : {demo_point(0, 0), demo_point(2300, 0), demo_point(-2300, 0),
                       demo_point(0, 2300), demo_point(0, -2300)})
        EXPECT_TRUE(p.x > v.minX && p.x < v.maxX && p.y > v.minY && p.y < v.maxY)
            << p.x << "," << p.y;
    EXPECT_NEAR((double(v.minX) + v.maxX) / 2, citywriter::kDemoCentre, 0.1 * w);
    EXPECT_NEAR((double(v.minY) + v.maxY) / 2, citywriter::kDemoCentre, 0.1 * h);
    idle();
    keep("demo_first_view_x11.png");
}

TEST_F(DemoOnX11, TheOverviewShowsTheRiverAndTheRoadsInColour) {
    map->SetOverviewVisible(true);
    idle();
    HWND o = map->GetOverviewWindow();
    ASSERT_NE(o, nullptr);
    NorvMap::MapOverview* ov = NorvMap::MapOverview::FromWindow(o);
    ASSERT_NE(ov, nullptr);
    POINT origin{NorvMap::MapOverview::kBorder, NorvMap::MapOverview::kBorder};
    ClientToScreen(o, &origin);
    ScreenToClient(map->GetSafeHwnd(), &origin);
    auto at = [&](GeoPoint p) {
        POINT q = ov->MapToPicture(p);
        return POINT{origin.x + q.x, origin.y + q.y};
    };
    ASSERT_TRUE(norv_test::pump_until([this] { idle(); }, [&] {
        return shown(at(demo_point(0, 0))) >= 0 && shown(at(demo_point(0, 0))) != 0xFFFFFF;
    }));
    // The river 9 km west of the centre: a blue line across a column of the
    // picture (water is 166, 206, 240).
    auto blue = [](long c) { return (c & 0xFF) > ((c >> 16) & 0xFF) + 40; };
    auto orange = [](long c) {
        long r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r > 200 && g > 120 && g < 235 && b < 170 && r > b + 60;
    };
    auto find_on = [&](GeoPoint from, GeoPoint to, auto is) {
        POINT a = at(from), b = at(to);
        int n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int i = 0; i <= n; ++i) {
            POINT q{a.x + (b.x - a.x) * i / std::max(n, 1), a.y + (b.y - a.y) * i / std::max(n, 1)};
            if (is(shown(q))) return true;
        }
        return false;
    };
    EXPECT_TRUE(find_on(demo_point(-9000, -1500), demo_point(-9000, 3000), blue));
    // The highway that goes on from проспект Ленина to the north, 7 km out:
    // the orange of the highways' fill and casing (255, 213, 128 and 196,
    // 146, 70) across a row.
    EXPECT_TRUE(find_on(demo_point(-2500, 7000), demo_point(2500, 7000), orange));
    // Not the river's blue there, nor the road's orange in the river's column.
    EXPECT_FALSE(find_on(demo_point(-2500, 7000), demo_point(2500, 7000), blue));
    keep("demo_overview_x11.png");
}

// A click on house 93 of Окружная улица identifies the house: its callout
// gives the address, not the district the house lies in.
TEST_F(DemoOnX11, AClickOnAHouseShowsItsAddress) {
    auto element = NorvData::find_address_elem(*file, u"", u"Окружная улица", u"93");
    ASSERT_NE(element, nullptr);
    auto* addresses = file->tables().get<NorvData::tbl_address_elem>();
    ASSERT_NE(addresses, nullptr);
    auto query = addresses->new_query_mapoid();
    uint32_t oid = query->map_oid(element->address_id);
    ASSERT_NE(oid, 0u);
    int32_t layer = map->GetLayerIdByTable("UMLRHOUS");
    std::unique_ptr<GeoObject> house(map->GetProject()->GetObject(layer, int32_t(oid), true));
    ASSERT_NE(house, nullptr);
    GeoPoint c;
    GeoObjectCenterPoint(*house, &c);
    ASSERT_TRUE(house->ContainsPoint(c));
    map->SetVisibleRect(GeoRect(c.x - 20000, c.y - 14000, c.x + 20000, c.y + 14000), false, true);
    idle();
    POINT p;
    map->GetEngineView()->GetScreen()->MapToDevice(&c, &p, 1);
    click(p.x, p.y);
    idle();
    int32_t hl = 0, ho = 0;
    ASSERT_TRUE(map->GetEngineView()->GetHighlight(&hl, &ho));
    // The house's layer or its sub-layer of that kind of building.
    IVLMapLayer* hit = map->GetProject()->GetLayerById(hl);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(map->GetProject()->GetLayerById(layer)->IsAncestorOf(hit)) << hl;
    EXPECT_EQ(ho, int32_t(oid));
    std::vector<VLCallout*> open = callouts();
    ASSERT_EQ(open.size(), 1u);
    auto* tab = dynamic_cast<CalloutTab*>(open[0]->GetTab(open[0]->GetDefaultTabId()).get());
    ASSERT_NE(tab, nullptr);
    std::u16string text = tab->GetText();
    EXPECT_NE(text.find(u"Окружная улица"), std::u16string::npos) << unicore::to_utf8(text);
    EXPECT_NE(text.find(u"93"), std::u16string::npos) << unicore::to_utf8(text);
    EXPECT_EQ(text.find(u"Район"), std::u16string::npos) << unicore::to_utf8(text);
    InvalidateRect(map->GetSafeHwnd(), nullptr, FALSE);
    idle();
    keep("demo_house_callout_x11.png");
}

}  // namespace

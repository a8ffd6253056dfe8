// What a user sees: the map window with its panels and banner in a window of
// the X11 backend under a private Xvfb, its pixels read back from the server.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "mapview/panels.h"
#include "mapview/toolbar_banner_control.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "tests/mapview/map_window_fixture.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"

using namespace mapview_test;

namespace {

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

class MapWindowOnX11 : public map_window_fixture {
protected:
    void SetUp() override {
        if (!xvfb.start(1024, 768)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        map_window_fixture::SetUp();
        norv_test::window_city city;
        city.toolbar_banners = 2;
        open(city, 900, 640);
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
        xw = win32_x11::x_window_of(frame);
        ASSERT_NE(xw, 0u);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        map_window_fixture::TearDown();
    }
    // The pixel the server shows at a point of the map window, as
    // 0xRRGGBB; -1 while the window is not viewable.
    long shown(POINT p) {
        POINT f = to_frame(p);
        return norv_test::x_pixel(x, xw, f.x, f.y);
    }
    static long rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
    bool pump_until(const std::function<bool()>& done) {
        return norv_test::pump_until([this] { idle(); }, done);
    }
    Display* x = nullptr;
    Window xw = 0;
};

TEST_F(MapWindowOnX11, TheServerShowsTheMapWithItsPanelsAndBanner) {
    RECT back = map->GetPanelRect(1);
    POINT edge{back.left, (back.top + back.bottom) / 2};
    const long frame_colour = rgb(theme_frame_edge(context->theme));
    EXPECT_TRUE(pump_until([&] { return shown(edge) == frame_colour; }));
    // The top-right tool panel too.
    RECT tools = map->GetPanelRect(0);
    EXPECT_EQ(shown(POINT{tools.right - 1, (tools.top + tools.bottom) / 2}), frame_colour);
    // The map itself is drawn between the panels: not all of it is white.
    int coloured = 0;
    for (int px = 200; px < 700; px += 25)
        for (int py = 150; py < 500; py += 25)
            if (shown(POINT{px, py}) != 0xFFFFFF) ++coloured;
    EXPECT_GT(coloured, 10);
    // The banner shows its picture in the lower right corner.
    NorvUI::ToolbarBanner& banner = map->GetToolbarBanner()->GetBanner();
    ASSERT_NE(banner.GetPicture(), nullptr);
    RECT br;
    GetWindowRect(banner.GetSafeHwnd(), &br);
    POINT in_banner{(br.left + br.right) / 2, (br.top + br.bottom) / 2};
    ScreenToClient(map->GetSafeHwnd(), &in_banner);
    const imaging::picture& pic = *banner.GetPicture();
    uint32_t argb = pic.at(pic.width / 2, pic.height / 2);
    EXPECT_TRUE(pump_until([&] { return shown(in_banner) == long(argb & 0xFFFFFF); }));
    save_window_png(frame, norv_test::artefact_path("map_window_x11.png"));
}

}  // namespace

// What a user sees: the map view in a window of the X11 backend under a
// private Xvfb, its pixels read back from the server, and an arrow key sent
// through the server moving the map.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "map/layers/map_project.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "tests/map/view/view_fixture.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"

using namespace view_test;

namespace {

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

class ViewOnX11 : public view_fixture {
protected:
    void SetUp() override {
        if (!xvfb.start(800, 600)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        // A grid larger than the view, so that the view can move in it: the
        // view shows its middle at 100 map units a pixel, where the buildings
        // stand as in the full view of the default grid.
        grid_spec grid;
        grid.width = 128000, grid.height = 80000, grid.cols = 32, grid.rows = 20;
        open(grid);
        GeoRect middle(32000, 20000, 96000, 60000);
        view->SetVisibleRect(&middle, false, false, true);
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
        xw = win32_x11::x_window_of(hwnd);
        ASSERT_NE(xw, 0u);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        view_fixture::TearDown();
    }
    // The pixel the server shows, as 0xRRGGBB; -1 while the window is not viewable.
    long shown(int px, int py) { return norv_test::x_pixel(x, xw, px, py); }
    static long rgb(COLORREF c) { return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
    bool pump_until(const std::function<bool()>& done) {
        return norv_test::pump_until([this] { drain(); }, done);
    }
    Display* x = nullptr;
    Window xw = 0;
};

TEST_F(ViewOnX11, TheServerShowsTheMapAndAnArrowKeyMovesIt) {
    POINT b = building_centre(5, 4);
    const long building = rgb(pixel(b.x, b.y));
    const long white = 0xFFFFFF;
    ASSERT_NE(building, white);
    EXPECT_TRUE(pump_until([&] { return shown(b.x, b.y) == building; }));
    EXPECT_EQ(shown(b.x + 20, b.y), white);  // the street beside it
    EXPECT_EQ(shown(b.x - 25, b.y), white);

    SetFocus(hwnd);
    XEvent ev{};
    ev.xkey.display = x;
    ev.xkey.window = xw;
    ev.xkey.root = DefaultRootWindow(x);
    ev.xkey.keycode = XKeysymToKeycode(x, XK_Right);
    ev.xkey.same_screen = True;
    for (int type : {KeyPress, KeyRelease}) {
        ev.xkey.type = type;
        XSendEvent(x, xw, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XFlush(x);
    // The map moved thirty pixels to the left: the building stands where the
    // street was.
    EXPECT_TRUE(pump_until([&] { return shown(b.x - 25, b.y) == building; }));
    EXPECT_EQ(shown(b.x - 25, b.y), rgb(pixel(b.x - 25, b.y)));
    save_window_png(hwnd, norv_test::artefact_path("map_view_x11.png"));
}

}  // namespace

// The toolkit's ribbon in the green theme under a private Xvfb: the window
// is shown, its pixels read back from the server where the theme's colours
// must be, and a screenshot is kept as a test artefact.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/ribbon.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/site_window.h"
#include "tests/support/xvfb.h"

namespace {

// Starts an X server of its own, installs the X11 backend on its display and builds a themed
// ribbon in a site window. A second connection to the same display then reads single pixels back
// while the message queue is pumped, until two probe points show the colours taken from the theme
// or the wait ends. The server object is shared: the test starts it, and the global environment
// stops it once the tests are over.
norv_test::private_xvfb xvfb;
struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
// Registered from a static initialiser, so before main runs the tests. The framework takes
// ownership of the object and deletes it.
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

TEST(RibbonX11, GreenRibbonIsShownWithTheThemeColours) {
    if (!xvfb.start(1280, 1024)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    std::string error;
    ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
    xvfb.leave_to_clients();

    HWND site = norv_test::make_site_window(u"RibbonX11Site", norv_test::white_site_proc, 800, 300);
    ASSERT_NE(site, nullptr);
    CXTPCommandBars bars(site);
    auto theme = std::make_unique<CXTPRibbonTheme>();
    ASSERT_TRUE(theme->SetThemeResource("NORVGREEN.INI"));
    theme->SetFontFace(u"DejaVu Sans", 11);
    // Both colours are read before the theme is moved into the bars; after the move the pointer is
    // null.
    COLORREF tab_row = theme->GetRibbonColor("TabRowFace");
    COLORREF caption = theme->GetRibbonColor("GroupCaptionFace");
    bars.SetPaintManager(std::move(theme));
    uint32_t small[] = {57670, 32815, 57665};
    bars.GetImageManager()->SetIcons(299, small, 3);
    uint32_t big[] = {277, 57670, 32815, 57665};
    bars.GetImageManager()->SetIcons(396, big, 4);
    auto* ribbon =
        static_cast<CXTPRibbonBar*>(bars.Add(std::make_unique<CXTPRibbonBar>(), u"MainBar"));
    ribbon->AddSystemButton(265)->SetIconId(277);
    CXTPRibbonTab* tab = ribbon->AddTab(u"Поиск", 1);
    ribbon->AddTab(u"Инструменты", 2);
    CXTPRibbonGroup* g = tab->AddGroup(u"Справка", 11);
    g->GetControls()->Add(XTPControlType::xtpControlButton, 57670, u"Справка");
    g->GetControls()->Add(XTPControlType::xtpControlButton, 32815, u"Открыть другой город");
    g->GetControls()->Add(XTPControlType::xtpControlButton, 57665, u"Выход");
    bars.RecalcFrameLayout();
    Window xw = win32_x11::x_window_of(site);
    ASSERT_NE(xw, 0u);

    // A connection apart from the backend's, so that the pixels come from the server and not from
    // memory on the client side.
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    auto pixel = [&](int x, int y, unsigned long* out) {
        XWindowAttributes attrs;
        // XGetImage on a window that is not viewable is a BadMatch error, which Xlib's default
        // handler answers by ending the process. The map state is asked first, and the probe is
        // simply tried again later.
        if (!XGetWindowAttributes(d, xw, &attrs) || attrs.map_state != IsViewable) return false;
        XImage* img = XGetImage(d, xw, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        *out = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return true;
    };
    // A COLORREF keeps red in its low byte; the pixel is compared as 0xRRGGBB.
    auto rgb = [](COLORREF c) {
        return (static_cast<unsigned long>(GetRValue(c)) << 16) | (GetGValue(c) << 8) |
               GetBValue(c);
    };
    // A point of the tab row right of the tabs, and one of the group's caption.
    RECT caption_rect = g->GetRect();
    POINT tab_probe{700, ribbon->GetTabRowRect().top + 5};
    POINT cap_probe{caption_rect.left + 4, caption_rect.bottom - 5};
    unsigned long p1 = 0, p2 = 0;
    bool ok = norv_test::pump_until(
        [&] {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            bars.OnIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] {
            // The second probe is read only once the first matches, so a p2 of 0 in the failure
            // text can mean that the tab row never got its colour.
            return pixel(tab_probe.x, tab_probe.y, &p1) && p1 == rgb(tab_row) &&
                   pixel(cap_probe.x, cap_probe.y, &p2) && p2 == rgb(caption);
        });
    EXPECT_TRUE(ok) << std::hex << p1 << " " << p2;
    save_window_png(site, norv_test::artefact_path("toolkit-ribbon-800.png"));
    XCloseDisplay(d);
}

}  // namespace

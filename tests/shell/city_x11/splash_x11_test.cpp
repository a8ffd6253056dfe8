// Both splashes as a user sees them, under a private Xvfb: their pixels are
// read back from the server (pictures in their slots, the frame, the shape
// of the shut-down splash against the screen behind it), screenshots are
// kept as test artefacts, and "Далее" is clicked with an X event.
#include <gtest/gtest.h>

#include <set>

#include "platform/image/picture.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/splash/shutdown_dlg.h"
#include "shell/splash/splash_controls.h"
#include "shell/splash/startup_dlg.h"
#include "shell/splash/startup_splash.h"
#include "tests/shell/city/city_fixture.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"

namespace {

using namespace city_test;

norv_test::private_xvfb xvfb;
Display* display = nullptr;

struct xvfb_env : ::testing::Environment {
    void TearDown() override {
        if (display) XCloseDisplay(display);
        xvfb.stop();
    }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

bool ready() {
    if (display) return true;
    if (!xvfb.start(1024, 768)) return false;
    std::string error;
    if (!win32_x11::install(xvfb.display(), &error)) return false;
    xvfb.leave_to_clients();
    display = XOpenDisplay(xvfb.display().c_str());
    return display != nullptr;
}

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// The screen's pixels in a rectangle (screen coordinates).
imaging::picture screen(int x, int y, int w, int h) {
    return norv_test::x_grab(display, DefaultRootWindow(display), x, y, w, h);
}
uint32_t at(const imaging::picture& p, int x, int y) {
    return p.empty() ? 0 : p.at(x, y) & 0xFFFFFF;
}
// Where the window is on the screen.
RECT on_screen(HWND w) {
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(display, win32_x11::x_window_of(w), DefaultRootWindow(display), 0, 0, &x,
                          &y, &child);
    RECT r;
    GetClientRect(w, &r);
    return RECT{x, y, x + r.right, y + r.bottom};
}

class SplashX11 : public CityWorld {
protected:
    void SetUp() override {
        if (!ready()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        CityWorld::SetUp();
    }
};

TEST_F(SplashX11, TheStartUpSplashWithFourAndWithOnePicture) {
    for (int n : {4, 1}) {
        std::string file = "prog/c" + std::to_string(n) + ".vldat";
        auto c = std::make_shared<NorvShell::BaseViewThreadContext>(
            reference(city(file, n == 4 ? u"Четырёхград" : u"Одноград", n)));
        auto splash = NorvShell::StartupSplash::Start(*c, true);
        HWND w = splash->Window();
        ASSERT_TRUE(w);
        NorvShell::StartUpProgressRecord step{40, u"Создание главного окна программы", 0};
        SendMessageW(w, NorvShell::StartUpDlg::kProgressMessage, reinterpret_cast<WPARAM>(&step),
                     0);
        // The pictures on the screen, each advertisement once.
        std::multiset<uint32_t> wanted;
        for (const auto& ad : norv_test::sample_front_ads(n)) wanted.insert(ad.accent);
        imaging::picture shot;
        RECT r{};
        bool seen = norv_test::pump_until(pump, [&] {
            r = on_screen(w);
            shot = screen(r.left, r.top, 558, 438);
            std::multiset<uint32_t> shown;
            for (int s = 0; s < n; ++s) {
                RECT slot = NorvShell::StartupPictureSlot(static_cast<std::size_t>(n),
                                                          static_cast<std::size_t>(s));
                shown.insert(at(shot, slot.left + 5, slot.top + 5));
            }
            // The progress bar filled to 40 percent of its width.
            return shown == wanted && at(shot, 163 + 2 + 40, 49) == 0x56A070u;
        });
        EXPECT_TRUE(seen) << n;
        EXPECT_EQ(at(shot, 0, 200), 0x36635Bu);  // the frame
        EXPECT_EQ(at(shot, 455 - 10, 49), 0xFFFFFFu);
        norv_test::save_artefact(shot, "startup-splash-" + std::to_string(n) + ".png");
        // Ready: "Далее" clicked on the display ends the splash.
        NorvShell::StartUpProgressRecord last{100, u"Загрузка завершена", 1};
        SendMessageW(w, NorvShell::StartUpDlg::kProgressMessage, reinterpret_cast<WPARAM>(&last),
                     0);
        norv_test::x_click(display, win32_x11::x_window_of(w), 505, 34);
        EXPECT_TRUE(norv_test::pump_until(pump, [&] { return splash->Window() == nullptr; })) << n;
        splash.reset();
        c.reset();
    }
}

TEST_F(SplashX11, TheDemoCityOpensAndClosesBehindItsOwnPictures) {
    auto c = std::make_shared<NorvShell::BaseViewThreadContext>(reference(NORV_DEMO_CITY));
    auto splash = NorvShell::StartupSplash::Start(*c, true);
    HWND w = splash->Window();
    ASSERT_TRUE(w) << "the demo has no start-up pictures";
    imaging::picture shot;
    RECT r{};
    // Each of the four slots shows a picture (its middle is not the splash's
    // background).
    EXPECT_TRUE(norv_test::pump_until(pump, [&] {
        r = on_screen(w);
        shot = screen(r.left, r.top, 558, 438);
        if (at(shot, 0, 200) != 0x36635Bu) return false;
        for (std::size_t s = 0; s < 4; ++s) {
            RECT slot = NorvShell::StartupPictureSlot(4, s);
            int x = (slot.left + slot.right) / 2, y = (slot.top + slot.bottom) / 2;
            uint32_t background = at(shot, slot.left - 3, y);
            if (at(shot, x, y) == background && at(shot, x - 40, y - 30) == background)
                return false;
        }
        return true;
    }));
    norv_test::save_artefact(shot, "startup-splash-demo.png");
    splash->End(2);
    splash->WaitEnd();
    splash.reset();
    auto p = NorvShell::ShutDownDlg::Start(*c);
    ASSERT_TRUE(p) << "the demo has no closing pictures";
    HWND sw = p->hwnd.load();
    EXPECT_TRUE(norv_test::pump_until(pump, [&] {
        r = on_screen(sw);
        shot = screen(r.left, r.top, r.right - r.left, r.bottom - r.top);
        return at(shot, 150, 60) != 0 && at(shot, 150, 190) != at(shot, 290, 190);
    }));
    norv_test::save_artefact(shot, "shutdown-splash-demo.png");
    SendMessageW(sw, WM_CLOSE, 0, 0);    // asked before the work is done
    NorvShell::ShutDownDlg::Finish(*p);  // then ends at once
    EXPECT_EQ(p->hwnd.load(), nullptr);
}

TEST_F(SplashX11, TheShutDownSplashTakesTheShapeOfItsPicture) {
    auto c = std::make_shared<NorvShell::BaseViewThreadContext>(
        reference(city("prog/a.vldat", u"Азов")));
    auto p = NorvShell::ShutDownDlg::Start(*c);
    ASSERT_TRUE(p);
    HWND w = p->hwnd.load();
    ASSERT_TRUE(w);
    imaging::picture shot;
    RECT r{};
    const uint32_t picture_colour = norv_test::sample_back_ads(3)[p->content.picture - 1].accent;
    EXPECT_TRUE(norv_test::pump_until(pump, [&] {
        r = on_screen(w);
        shot = screen(r.left, r.top, r.right - r.left, r.bottom - r.top);
        return at(shot, 20, 111) == picture_colour;
    }));
    // Cut away where the background has its corner colour: the screen
    // behind shows, not the key colour.
    EXPECT_NE(at(shot, 0, 0), 0xFF00FFu);
    EXPECT_NE(at(shot, r.right - r.left - 1, r.bottom - r.top - 1), 0xFF00FFu);
    EXPECT_NE(at(shot, 150, 20), at(shot, 0, 0));
    norv_test::save_artefact(shot, "shutdown-splash.png");
    // The work is done: the splash ends after its five seconds.
    auto t0 = std::chrono::steady_clock::now();
    NorvShell::ShutDownDlg::Finish(*p);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4500));
    EXPECT_EQ(p->hwnd.load(), nullptr);
}

}  // namespace

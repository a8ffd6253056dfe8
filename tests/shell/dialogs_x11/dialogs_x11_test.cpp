// The open-city and about dialogs on a real display (a private Xvfb): what
// the server shows is read back, kept as screenshots among the test
// artefacts and probed; clicks arrive as X events.  Skips when no X server
// starts.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/image/picture.h"
#include "platform/win32/x11_backend.h"
#include "shell/dialogs/about_dialog.h"
#include "shell/dialogs/open_base_dialog.h"
#include "tests/shell/dialogs/dialogs_fixture.h"
#include "tests/support/x11_display.h"
#include "tests/support/xvfb.h"
#include "ui/html/external_link.h"

namespace {

using namespace dialogs_test;

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

// The test's own connection to the server, to read back what it shows.
struct reader {
    Display* d = nullptr;
    reader() { d = XOpenDisplay(xvfb.display().c_str()); }
    ~reader() {
        if (d) XCloseDisplay(d);
    }
    // The window's pixels as the server shows them; empty while unmapped.
    imaging::picture grab(Window w) { return norv_test::x_grab(d, w); }
    void click(Window w, int x, int y) { norv_test::x_click(d, w, x, y); }
};

void pump_some() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    std::this_thread::yield();
}

int count(const imaging::picture& p, uint32_t rgb) {
    int n = 0;
    for (uint32_t v : p.pixels) n += (v & 0xFFFFFF) == rgb;
    return n;
}

class DialogsOnX : public DialogWorld {
protected:
    void SetUp() override {
        // One server for the program: the backend stays connected to it.
        static bool installed = false;
        static bool failed = false;
        if (failed) GTEST_SKIP() << "no X server could be started";
        if (!installed) {
            // The screen of the window system's metrics, so that centred
            // dialogs lie wholly on it.
            if (!xvfb.start(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))) {
                failed = true;
                GTEST_SKIP() << "no X server could be started";
            }
            std::string error;
            ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
            xvfb.leave_to_clients();
            installed = true;
        }
        DialogWorld::SetUp();
    }
};

TEST_F(DialogsOnX, OpenCityDialogShowsTheCollection) {
    city("prog/omsk-2008.vldat", u"Омск", 39500);
    city("prog/omsk-2007.vldat", u"Омск", 39200);
    city("prog/nsk.vldat", u"Новосибирск", 39400);
    city("prog/tver.vldat", u"Тверь", 39450);
    test_context context;
    NorvShell::OpenBaseDialog dialog(&context);
    ASSERT_TRUE(dialog.Create(nullptr));
    Window xw = win32_x11::x_window_of(dialog.GetHwnd());
    ASSERT_NE(xw, 0u);
    reader r;
    ASSERT_TRUE(r.d);
    imaging::picture shot;
    // Shown once the list's grey row and the button face are on the screen.
    bool shown = norv_test::pump_until(pump_some, [&] {
        shot = r.grab(xw);
        return !shot.empty() && count(shot, 0xE8E8E8) > 1000 &&
               count(shot, 0xECE9D8) + count(shot, 0xD4D0C8) + count(shot, 0xF0F0F0) > 1000;
    });
    EXPECT_TRUE(norv_test::save_artefact(shot, "open_city_dialog.png"));
    ASSERT_TRUE(shown) << shot.width << "x" << shot.height;
    // Two cities on white (the last one's row is grey): three rows.
    EXPECT_GT(count(shot, 0xFFFFFF), 1000);
    // A click on the first city's name opens it.
    ElementHTMLite& view = dialog.List()->View();
    html::element first = view.View().select("a").front();
    RECT link = view.View().element_rect(first);
    POINT p{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    POINT o = dialog.List()->ViewOrigin();
    p.x += o.x;
    p.y += o.y;
    MapWindowPoints(dialog.List()->GetHwnd(), dialog.GetHwnd(), &p, 1);
    r.click(xw, p.x, p.y);
    ASSERT_TRUE(norv_test::pump_until(pump_some, [&] { return dialog.IsEnded(); }));
    EXPECT_EQ(dialog.GetResult(), NorvShell::IDOK);
    EXPECT_EQ(root().requested.size(), 1u);
}

TEST_F(DialogsOnX, AboutDialogShowsProgramAndCity) {
    test_context context;
    auto about = about_omsk(context);
    ASSERT_TRUE(context.ref);
    NorvShell::CAboutDlg& dialog = *about;
    ASSERT_TRUE(dialog.Create(nullptr));
    Window xw = win32_x11::x_window_of(dialog.GetHwnd());
    ASSERT_NE(xw, 0u);
    reader r;
    imaging::picture shot;
    ASSERT_TRUE(norv_test::pump_until(pump_some, [&] {
        shot = r.grab(xw);
        return !shot.empty() && count(shot, 0x2060A0) == 32 * 32;
    }));
    EXPECT_TRUE(norv_test::save_artefact(shot, "about_dialog.png"));
    RECT client;
    GetClientRect(dialog.GetHwnd(), &client);
    EXPECT_EQ(shot.width, client.right);
    EXPECT_EQ(shot.height, client.bottom);
    // Text was drawn (dark pixels beside the icon).
    int dark = 0;
    for (uint32_t v : shot.pixels)
        dark += ((v >> 16) & 0xFF) < 80 && ((v >> 8) & 0xFF) < 80 && (v & 0xFF) < 80;
    EXPECT_GT(dark, 200);
    // The site link, clicked on the display, opens its address once.
    std::vector<std::u16string> opened;
    NorvUtil::SetExternalLinkOpener([&](const std::u16string& u) { opened.push_back(u); });
    html::element site;
    for (const auto& a : dialog.View().View().select("a"))
        if (a.attribute("href") == u"open_velmap_site") site = a;
    ASSERT_TRUE(site);
    RECT link = dialog.View().View().element_rect(site);
    r.click(xw, (link.left + link.right) / 2, (link.top + link.bottom) / 2);
    EXPECT_TRUE(norv_test::pump_until(pump_some, [&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://www.velloran.example/"}));
    EXPECT_TRUE(dialog.IsRunning());
    NorvUtil::SetExternalLinkOpener(nullptr);
    dialog.EndDialog(1);
}

}  // namespace

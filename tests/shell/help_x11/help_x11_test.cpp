// The demo city's advertising article opened from a card's link (the city
// window's action) in the help window on a private X server: the article's
// picture and its heading read back from the server, a screenshot kept as a
// test artefact.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "data/tbl_org.h"
#include "platform/image/picture.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "shell/city/help_service.h"
#include "shell/city/view_actions.h"
#include "storage/base_file.h"
#include "tests/support/pinned_font.h"
#include "tests/support/xvfb.h"
#include "util/utf8.h"

using namespace NorvShell;

namespace {

norv_test::private_xvfb xvfb;
bool installed = false;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

bool start_server() {
    if (installed) return true;
    if (!xvfb.start(1280, 900)) return false;
    std::string error;
    if (!win32_x11::install(xvfb.display(), &error)) return false;
    xvfb.leave_to_clients();
    installed = true;
    return true;
}

// The window's pixels as the server holds them.
struct ServerPixels {
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ~ServerPixels() {
        if (d) XCloseDisplay(d);
    }
    imaging::picture grab(Window w) {
        imaging::picture p;
        XWindowAttributes a;
        if (!d || !w || !XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return p;
        XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!img) return p;
        p.width = a.width;
        p.height = a.height;
        p.pixels.resize(static_cast<size_t>(a.width) * a.height);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                p.pixels[static_cast<size_t>(y) * a.width + x] =
                    0xFF000000u | (XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        return p;
    }
};

int count_colour(const imaging::picture& p, uint32_t rgb, RECT area) {
    int n = 0;
    for (int y = std::max<LONG>(0, area.top); y < std::min<LONG>(p.height, area.bottom); ++y)
        for (int x = std::max<LONG>(0, area.left); x < std::min<LONG>(p.width, area.right); ++x)
            n += (p.pixels[static_cast<size_t>(y) * p.width + x] & 0xFFFFFF) == rgb;
    return n;
}

// The city window as the actions see it: the demo city and the help service.
struct DemoWindow : ViewActionsHost {
    NorvData::base_file* file;
    std::shared_ptr<CHelpSvc> help = CHelpSvc::Instance();
    explicit DemoWindow(NorvData::base_file* f) : file(f) {}
    NorvData::base_file* GetBaseFile() override { return file; }
    std::shared_ptr<CHelpSvc> GetHelpService() override { return help; }
    ViewActionsMap* GetMapView() override { return nullptr; }
    ViewActionsDirectory* GetDirectoryPane() override { return nullptr; }
    std::optional<bool> GetOpenURLInNewWindow() override { return true; }
    NorvCore::IContextBase* GetExecutionContext() override { return nullptr; }
    CXTPImageManager* GetImageManager() override { return nullptr; }
    BusyIndicator* GetBusyIndicator() override { return nullptr; }
    void ApplyPickedStation(const std::u16string&) override {}
};

}  // namespace

TEST(HelpWindowX11, TheDemoCitysArticleShownWithItsPicture) {
    if (!start_server()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    ASSERT_TRUE(norv_test::pin_bundled_font());
    NorvData::base_file city(unicore::from_utf8(NORV_DEMO_CITY));
    auto* orgs = city.tables().get<NorvData::tbl_org>();
    ASSERT_NE(orgs, nullptr);
    uint32_t cafe = 0;
    orgs->search_by_name(
        [&](uint32_t row, const std::u16string& name) {
            if (name == u"Кафе «Уют»") cafe = row;
            return cafe == 0;
        },
        u"Уют");
    ASSERT_NE(cafe, 0u);
    // The card's link to the article: the window's action.
    DemoWindow window(&city);
    BaseViewActions actions(window);
    HWND w = actions.OpenAdArticle(cafe);
    ASSERT_NE(w, nullptr);
    ServerPixels screen;
    Window xw = win32_x11::x_window_of(w);
    ASSERT_NE(xw, 0u);
    // The article's picture (its main colour, 7a2e1b) at the top, the text
    // (dark pixels) below it.
    imaging::picture shot;
    bool shown = norv_test::pump_until(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); },
        [&] {
            shot = screen.grab(xw);
            return shot.width > 0 && count_colour(shot, 0x7A2E1B, RECT{0, 0, 400, 160}) > 200;
        });
    ASSERT_TRUE(shown);
    int dark = 0;
    for (int y = 130; y < std::min(shot.height, 260); ++y)
        for (int x = 0; x < std::min(shot.width, 500); ++x) {
            uint32_t c = shot.pixels[static_cast<size_t>(y) * shot.width + x] & 0xFFFFFF;
            dark += ((c >> 16) & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80;
        }
    EXPECT_GT(dark, 100) << "no heading text under the picture";
    std::vector<uint8_t> png = imaging::encode_png(shot);
    std::ofstream(norv_test::artefact_path("help-article-demo-city.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    window.help->CloseAll();
}

// The standard ribbon of a city window as a user sees it: shown on a private
// X server at 1280x800 and at 800x600 (where groups reduce), its pixels read
// back from the server where the theme's colours must be, and screenshots
// taken from the server kept as test artefacts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/image/picture.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/xvfb.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "util/utf8.h"

using namespace ribbon_test;

namespace {

// One server for the whole program: the first test that needs it starts it, and `installed` lets
// the later ones reuse it.
norv_test::private_xvfb xvfb;
bool installed = false;

// Stops the server after the last test. googletest takes ownership of the environment and deletes
// it.
struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
// The variable exists only so that the registration runs during static initialisation, before the
// tests start.
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

// Returns false if the server or the backend cannot be set up; the tests then skip themselves and
// do not fail.
bool start_server() {
    if (installed) return true;
    if (!xvfb.start(1400, 900)) return false;
    std::string error;
    if (!win32_x11::install(xvfb.display(), &error)) return false;
    xvfb.leave_to_clients();
    installed = true;
    return true;
}

// Turns a COLORREF, which has red in its low byte, into the server's 0xRRGGBB: RGB(255, 171, 63)
// is stored as 0x3FABFF and becomes 0xFFAB3F.
unsigned long rgb(COLORREF c) {
    return (static_cast<unsigned long>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The window's pixels as the server holds them.
struct server_view {
    Display* d = nullptr;
    Window xw = 0;
    server_view(HWND site) {
        // A connection of its own, apart from the backend's, so what is read is the server's
        // content and not the program's copy.
        d = XOpenDisplay(xvfb.display().c_str());
        xw = win32_x11::x_window_of(site);
    }
    ~server_view() {
        if (d) XCloseDisplay(d);
    }
    // XGetImage on a window that is not viewable raises a BadMatch error, and Xlib's default
    // handler then ends the process. Both readers ask here first.
    bool viewable() {
        XWindowAttributes a;
        return d && xw && XGetWindowAttributes(d, xw, &a) && a.map_state == IsViewable;
    }
    bool pixel(int x, int y, unsigned long* out) {
        if (!viewable()) return false;
        XImage* img = XGetImage(d, xw, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        *out = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return true;
    }
    // A PNG of the top `height` rows of the window, as the server shows them.
    bool save(int width, int height, const std::string& path) {
        if (!viewable()) return false;
        XImage* img = XGetImage(d, xw, 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!img) return false;
        imaging::picture p;
        p.width = width;
        p.height = height;
        p.pixels.resize(static_cast<size_t>(width) * height);
        // XGetPixel copes with the image's own layout. The top byte is set to opaque because the
        // server's pixel carries only 24 bits of colour here.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.pixels[static_cast<size_t>(y) * width + x] =
                    0xFF000000u | (XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        std::vector<uint8_t> png = imaging::encode_png(p);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
        // False if the file could not be opened or the write failed.
        return static_cast<bool>(out);
    }
};

// Pumps until every probe shows its colour on the server.
bool wait_for(window& w, server_view& view, const std::vector<std::pair<POINT, COLORREF>>& probes,
              std::string* last) {
    // The server paints in its own time, so the first function pumps and waits 5 ms and the second
    // checks all probes again. A single wrong probe means another round.
    return norv_test::pump_until(
        [&] {
            w.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] {
            for (const auto& [p, c] : probes) {
                // Stays 0 when the pixel cannot be read, so "000000" in the message can also mean
                // that the window is not yet viewable.
                unsigned long got = 0;
                if (!view.pixel(p.x, p.y, &got) || got != rgb(c)) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "(%d,%d) %06lx, want %06lx",
                                  static_cast<int>(p.x), static_cast<int>(p.y), got, rgb(c));
                    *last = buf;
                    return false;
                }
            }
            return true;
        });
}

void setup_cities(TestContext& c) {
    c.recent = {u"Северск", u"Велловск", u"Приозёрск"};
    c.known = {u"Северск", u"Велловск", u"Приозёрск"};
}

TEST(StandardRibbonX11, ShownAt1280x800WithEveryGroupAtFullSize) {
    if (!start_server()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    std::string got;
    // Group widths follow from text widths, so with another font the groups could reduce and the
    // checks below would mean nothing.
    ASSERT_TRUE(norv_test::test_font_is_pinned(&got)) << got;
    window w(1280, 800, true, setup_cities);
    auto* theme = static_cast<NorvPaintManager*>(w.bars->GetPaintManager());
    NorvRibbonTab* search = w.tab(u"Norv.SearchTab");
    for (NorvRibbonGroup* g : search->GetGroups())
        EXPECT_FALSE(g->IsReduced()) << unicore::to_utf8(g->GetCaption());
    NorvRibbonGroup* main = search->FindGroup(u"Norv.Search.Main");
    RECT gr = main->GetRect();
    RECT tabs = w.ribbon->GetTabRowRect();
    server_view view(w.site);
    std::string last;
    // Two probes: the tab row 3 pixels below its top, and the caption strip of the main group, 3
    // pixels in and 4 up from its lower left corner.
    ASSERT_TRUE(
        wait_for(w, view,
                 {{POINT{900, tabs.top + 3}, theme->GetRibbonColor("TabRowFace")},
                  {POINT{gr.left + 3, gr.bottom - 4}, theme->GetRibbonColor("GroupCaptionFace")}},
                 &last))
        << last;
    EXPECT_TRUE(view.save(1280, 800, norv_test::artefact_path("standard-ribbon-1280x800.png")));
    // The tools tab, by a click on its caption.
    w.click(centre(w.tab(u"Norv.ToolsTab")->GetRect()));
    ASSERT_EQ(w.ribbon->GetSelectedTab(), w.tab(u"Norv.ToolsTab"));
    NorvRibbonGroup* map = w.group(u"Norv.ToolsTab", u"Norv.Tools.Map");
    RECT mr = map->GetRect();
    // Waits again because the new tab has yet to reach the server; only then is the picture saved.
    ASSERT_TRUE(wait_for(
        w, view, {{POINT{mr.left + 3, mr.bottom - 4}, theme->GetRibbonColor("GroupCaptionFace")}},
        &last))
        << last;
    EXPECT_TRUE(
        view.save(1280, 200, norv_test::artefact_path("standard-ribbon-tools-1280x800.png")));
}

TEST(StandardRibbonX11, At800x600GroupsReduce) {
    if (!start_server()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    window w(800, 600, true, setup_cities);
    auto* theme = static_cast<NorvPaintManager*>(w.bars->GetPaintManager());
    NorvRibbonTab* search = w.tab(u"Norv.SearchTab");
    bool reduced = false;
    // One group with a reduction level above 0 is enough; which group gives way first is not fixed
    // here.
    for (NorvRibbonGroup* g : search->GetGroups()) reduced |= g->GetReductionLevel() > 0;
    EXPECT_TRUE(reduced);
    // The point of reducing: all the groups together must fit the window's 800 pixels.
    EXPECT_LE(w.ribbon->GetGroupsWidth(), 800);
    server_view view(w.site);
    std::string last;
    RECT tabs = w.ribbon->GetTabRowRect();
    NorvRibbonGroup* first = search->GetGroups().front();
    RECT gr = first->GetRect();
    ASSERT_TRUE(
        wait_for(w, view,
                 {{POINT{tabs.left + 300, tabs.top + 3}, theme->GetRibbonColor("TabRowFace")},
                  {POINT{gr.left + 3, gr.bottom - 4}, theme->GetRibbonColor("GroupCaptionFace")}},
                 &last))
        << last;
    EXPECT_TRUE(view.save(800, 600, norv_test::artefact_path("standard-ribbon-800x600.png")));
}

}  // namespace

// What a user sees: the city window on the X11 backend under a private Xvfb,
// its pixels read back from the server and probed against the theme and
// the map, a screenshot kept; and the program itself started as the demo
// starts it, taking its screenshot past the splash and closing the city.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "directory/criteria_set.h"
#include "directory/criteria_view.h"
#include "directory/directory_org.h"
#include "directory/directory_page.h"
#include "data/org_indexes.h"
#include "mapview/callouts/callout.h"
#include "platform/com/variant_t.h"
#include "storage/base_file.h"
#include "directory/directory_collection.h"
#include "directory/page_view.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/infolayers/map_info_block.h"
#include "mapview/infolayers/map_info_layers_window.h"
#include "mapview/infolayers/map_info_layer_data_storage.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "mapview/map_view.h"
#include "mapview/panels.h"
#include "mapview/resource_rasters.h"
#include "platform/com/bstr_t.h"
#include "platform/image/picture.h"
#include "platform/toolkit/paint_manager.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "print/print_preview.h"
#include "print/printer_settings.h"
#include "shell/city/base_view.h"
#include "shell/city/base_view_first_pane.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "shell/city/plugin_dialog.h"
#include "shell/help/help_service.h"
#include "tools/citywriter/chm_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/saved_environment.h"
#include "tests/support/xvfb.h"
#include "ui/banners/banner.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/registry.h"
#include "util/text.h"
#include "util/utf8.h"

// Last: Xlib's macros would change the names above.
#include "tests/support/x11_display.h"
#include <X11/keysym.h>

using namespace citywindow_test;

namespace {

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

long rgb(COLORREF c) {
    return GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
}

long image_pixel(const NorvPaintManager& theme, const char* name, int x, int y) {
    const CXTPResourceImage* img = theme.GetResourceTheme().GetImage(name);
    if (!img) return -2;
    uint32_t p = img->picture().at(x, y);
    return long(p & 0xFFFFFF);
}

class CityWindowOnX11 : public city_window_fixture {
protected:
    void SetUp() override {
        if (!xvfb.start(1280, 1024)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        city_window_fixture::SetUp();
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        city_window_fixture::TearDown();
    }
    // The pixel the server shows at a point of the frame's client area, as
    // 0xRRGGBB; -1 while the window is not viewable.
    long shown(POINT p) { return shown_in(frame_window(), p); }
    // The same in another top-level window (client coordinates).
    long shown_in(HWND top, POINT p) {
        return norv_test::x_pixel(x, win32_x11::x_window_of(top), p.x, p.y);
    }
    bool pump_until(const std::function<bool()>& done) {
        return norv_test::pump_until([this] { pump(); }, done);
    }
    // What the frame has drawn in the area (frame coordinates) of its frame
    // buffer, read afresh each time: a resize (the server's answer to a move
    // or a size included) gives the window a new buffer.  Empty when the
    // frame has none or the area is not all in it.
    std::vector<uint32_t> drawn_in(const RECT& area) {
        std::vector<uint32_t> px;
        RECT got{};
        if (!copy_frame_pixels(frame_window(), area, &px, &got) ||
            std::memcmp(&got, &area, sizeof got) != 0)
            return {};
        for (uint32_t& v : px) v = 0xFF000000u | (v & 0xFFFFFF);
        return px;
    }
    // The pixel drawn at a point of the frame, as 0xRRGGBB; -2 where there
    // is none (never what shown() answers).
    long drawn_at(POINT p) {
        std::vector<uint32_t> px = drawn_in(RECT{p.x, p.y, p.x + 1, p.y + 1});
        return px.empty() ? -2 : long(px[0] & 0xFFFFFF);
    }
    // What the server shows of an X window (the root: the whole screen);
    // empty when it cannot be read.
    imaging::picture grab(Window xw) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(x, xw, &a)) return {};
        return norv_test::x_grab(x, xw, 0, 0, a.width, a.height);
    }
    void save_screenshot(const std::string& name) {
        imaging::picture shot = grab(win32_x11::x_window_of(frame_window()));
        if (shot.width) norv_test::save_artefact(shot, name);
    }
    Display* x = nullptr;
};

TEST_F(CityWindowOnX11, TheServerShowsTheRibbonTheViewAndTheMapInTheTheme) {
    norv_test::window_city city;
    city.main_banners = 2;
    city.toolbar_banners = 2;
    open(city, 1200, 860);
    NorvPaintManager* theme = frame()->GetPaintManager();
    ASSERT_NE(theme, nullptr);
    // The ribbon's face, right of its tabs.
    RECT rb = rect_in_frame(ribbon()->GetSafeHwnd());
    const RECT& tabs = ribbon()->GetTabRowRect();
    POINT face{rb.right - 300, rb.top + tabs.bottom - 3};
    ASSERT_NE(window_frame_buffer(frame_window()).pixels, nullptr);
    EXPECT_TRUE(pump_until([&] { return shown(face) == drawn_at(face); }));
    // The criteria line's frame, from the theme's image.
    NorvDirectory::NorvCriteriaView* line = view()->GetCriteriaView();
    RECT lr = rect_in_frame(line->GetSafeHwnd());
    const CXTPResourceImage* frame_image = theme->GetResourceTheme().GetImage("VELMAPCRITERIALINE");
    ASSERT_NE(frame_image, nullptr);
    EXPECT_EQ(shown(POINT{lr.right - 2, lr.top}),
              image_pixel(*theme, "VELMAPCRITERIALINE", frame_image->GetWidth() - 2, 0));
    // A map panel's frame, from the theme's image.
    RECT back = map()->GetPanelRect(1);
    POINT edge = map_point(back.left, (back.top + back.bottom) / 2);
    const CXTPResourceImage* on_map = theme->GetResourceTheme().GetImage("VELMAPONMAPFRAME");
    ASSERT_NE(on_map, nullptr);
    EXPECT_EQ(shown(edge), image_pixel(*theme, "VELMAPONMAPFRAME", 0, on_map->GetHeight() / 2));
    // The map is drawn between the panels.
    RECT m = rect_in_frame(map()->GetSafeHwnd());
    int coloured = 0;
    for (int px = m.left + 100; px < m.right - 100; px += 25)
        for (int py = m.top + 100; py < m.bottom - 100; py += 25)
            if (long v = shown(POINT{px, py}); v >= 0 && v != 0xFFFFFF) ++coloured;
    EXPECT_GT(coloured, 20);
    // The main banner's picture below the directory.
    NorvUI::MainBanner* banner = view()->GetBanner();
    ASSERT_NE(banner->GetPicture(), nullptr);
    RECT br = rect_in_frame(banner->GetSafeHwnd());
    const imaging::picture& pic = *banner->GetPicture();
    POINT in_banner{br.left + pic.width / 2, br.top + pic.height / 2};
    EXPECT_EQ(shown(in_banner), long(pic.at(pic.width / 2, pic.height / 2) & 0xFFFFFF));
    save_screenshot("city-window-x11.png");
    // The smallest window: compact, the ribbon minimised, the map still shown.
    SetWindowPos(frame_window(), nullptr, 0, 0, 640, 480, SWP_NOZORDER);
    pump();
    EXPECT_TRUE(frame()->IsCompact());
    RECT small = rect_in_frame(map()->GetSafeHwnd());
    POINT mid{(small.left + small.right) / 2, (small.top + small.bottom) / 2};
    ASSERT_NE(window_frame_buffer(frame_window()).pixels, nullptr);
    EXPECT_TRUE(pump_until([&] { return shown(mid) == drawn_at(mid); }));
    save_screenshot("city-window-x11-640x480.png");
}

// The directory pane's page headers as the server shows them: each one,
// pixel for pixel, the theme's directory title with the page's caption and
// count, stacked in placement order with the active page's body below its
// header.
TEST_F(CityWindowOnX11, TheDirectoryPaneShowsItsPageHeadersInTheTheme) {
    open({}, 1200, 860);
    NorvPaintManager* theme = frame()->GetPaintManager();
    ASSERT_NE(theme, nullptr);
    NorvDirectory::DirectoryCollection* pane = view()->GetDirectoryCollection();
    const auto& pages = pane->GetPages();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front()->GetPage().GetTag(), u"Norv.DirPage.Org");
    EXPECT_EQ(pane->GetActivePage(), pages.front().get());
    RECT pr = rect_in_frame(pane->GetSafeHwnd());
    Window xw = win32_x11::x_window_of(frame_window());
    int previous_bottom = 0;
    for (const auto& page : pages) {
        ASSERT_TRUE(page->IsShown());
        const RECT h = page->GetHeaderRect();
        EXPECT_GE(h.top, previous_bottom);
        previous_bottom = page->GetPageRect().bottom;
        const int w = h.right - h.left, ht = h.bottom - h.top;
        ASSERT_GT(w, 0);
        ASSERT_GT(ht, 0);
        // The header drawn apart.
        HDC mem = CreateCompatibleDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(mem, w, ht);
        HGDIOBJ old = SelectObject(mem, bmp);
        auto results = page->GetPage().GetResults();
        theme->DrawDirectoryTitle(
            mem, RECT{0, 0, w, ht}, pane->GetActivePage() == page.get() ? 1 : 0,
            page->GetPage().GetCaption(), results ? results->GetCountableCount() : -1);
        std::vector<long> want(size_t(w) * ht);
        for (int yy = 0; yy < ht; ++yy)
            for (int xx = 0; xx < w; ++xx) want[size_t(yy) * w + xx] = rgb(GetPixel(mem, xx, yy));
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        auto differing = [&] {
            imaging::picture shot =
                norv_test::x_grab(x, xw, pr.left + h.left, pr.top + h.top, w, ht);
            if (shot.width != w || shot.height != ht) return w * ht;
            int n = 0;
            for (int yy = 0; yy < ht; ++yy)
                for (int xx = 0; xx < w; ++xx)
                    if (long(shot.at(xx, yy) & 0xFFFFFF) != want[size_t(yy) * w + xx]) ++n;
            return n;
        };
        EXPECT_TRUE(pump_until([&] { return differing() == 0; }))
            << unicore::to_utf8(page->GetPage().GetCaption()) << ": " << differing()
            << " pixels differ";
    }
    // The active page's body fills at least half the pane below the first
    // header.
    const auto& first = pages.front();
    EXPECT_GE(first->GetPageRect().bottom - first->GetHeaderRect().bottom,
              (pr.bottom - pr.top) / 2 - first->GetHeaderRect().bottom);
    save_screenshot("directory-pane-x11.png");
}

// Another client's window laid over the city window (across the ribbon,
// the criteria line, the directory and the map) and taken away: the server
// shows what the window had drawn there again, pixel for pixel, without the
// parts painting again.
TEST_F(CityWindowOnX11, AnAreaAnotherWindowUncoversShowsTheWindowAgain) {
    open({}, 1200, 860);
    Window xw = win32_x11::x_window_of(frame_window());
    ASSERT_NE(window_frame_buffer(frame_window()).pixels, nullptr);
    RECT rb = rect_in_frame(ribbon()->GetSafeHwnd());
    RECT m = rect_in_frame(map()->GetSafeHwnd());
    // Over the ribbon's foot, the line, the directory's top and the map's left.
    const RECT cover{150, rb.bottom - 40, m.left + 250, rb.bottom + 260};
    auto region = [&] {
        return norv_test::x_grab(x, xw, cover.left, cover.top, cover.right - cover.left,
                                 cover.bottom - cover.top);
    };
    // The server shows the window as drawn before anything covers it.
    ASSERT_TRUE(pump_until([&] {
        imaging::picture shown_now = region();
        return !shown_now.empty() && shown_now.pixels == drawn_in(cover);
    }));
    const imaging::picture before = region();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(x, DefaultScreen(x));
    Window other = XCreateWindow(x, DefaultRootWindow(x), cover.left, cover.top,
                                 cover.right - cover.left, cover.bottom - cover.top, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(x, other);
    XSync(x, False);
    ASSERT_TRUE(pump_until([&] { return norv_test::x_pixel(x, other, 5, 5) == 0; }));
    XDestroyWindow(x, other);
    XSync(x, False);
    bool back = pump_until([&] { return region().pixels == before.pixels; });
    save_screenshot("city-window-x11-uncovered.png");
    EXPECT_TRUE(back);
    // Not one pixel left of the other window's black or the X window's white
    // where the window had drawn something else.
    const imaging::picture after = region();
    int wrong = 0;
    for (size_t i = 0; i < after.pixels.size() && i < before.pixels.size(); ++i)
        if (after.pixels[i] != before.pixels[i]) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// A directory's balloons on the map and the layers window over it with the
// legend tree, as the server shows them; the whole screen kept.
TEST_F(CityWindowOnX11, TheLayersWindowStandsOverTheMarkedMapInTheTheme) {
    open({}, 1200, 860);
    NorvShell::CityWindowContext* w = window_context();
    NorvMap::NorvMapInfoLayer* layer = NorvMap::BuildingsInfoLayer(*w, true);
    ASSERT_NE(layer, nullptr);
    _com_ptr_t<IUnknown> icon(NorvMap::PngResourceRasterFactory().MakeRaster(342, u"PNG"), false);
    auto* b = NorvMap::MapInfoLayerBlockBase::create<NorvMap::MapInfoLayerBlockBase>(
        _bstr_t(u"Norv.DirOrg.ILBlockCommon"), _bstr_t(u"Организации"), _bstr_t(),
        icon.GetInterfacePtr(), _bstr_t(u"0001MapInfoLayerBlock:"), nullptr, nullptr);
    _com_ptr_t<NorvCore::IMapInfoLayerBlock> block(static_cast<NorvCore::IMapInfoLayerBlock*>(b),
                                                   false);
    layer->RegisterBlock(block, true);
    const int32_t houses = map()->GetLayerIdByTable("UMLRHOUS");
    int marked = 0;
    for (int32_t oid = 1; oid < 200000 && marked < 60; ++oid) {
        GeoPoint p;
        if (w->GetFeaturePoint(houses, oid, &p) && b->AddObject(oid) == S_OK) ++marked;
    }
    ASSERT_GT(marked, 20);
    pump();
    // The balloons' red on the map, read back from the server.
    auto red_balloons = [&] {
        int red = 0;
        for (const NorvMap::DrawnMarker& m :
             layer->GetDrawnMarkers(map()->GetEngineView()->GetScreen())) {
            long v = shown(map_point((m.rect.left + m.rect.right) / 2, m.rect.top + 2));
            if (v >= 0 && (v >> 16 & 0xFF) > 170 && (v >> 8 & 0xFF) < 90 && (v & 0xFF) < 90) ++red;
        }
        return red;
    };
    EXPECT_TRUE(pump_until([&] { return red_balloons() > 3; }));

    // The layers window, opened by its command, under the map's top-right
    // panel, its caption band in the theme's colour.
    NorvMap::MapInfoLayersWindow* layers = w->GetMapInfoLayersWindow(true);
    ASSERT_NE(layers, nullptr);
    layers->Show(true);
    pump();
    ASSERT_TRUE(layers->IsVisible());
    RECT lw, panel = map()->GetPanelRect(0);
    GetWindowRect(layers->Window(), &lw);
    POINT panel_bottom{panel.left, panel.bottom};
    ClientToScreen(map()->GetSafeHwnd(), &panel_bottom);
    EXPECT_GE(lw.top, panel_bottom.y);
    NorvMap::TreeContainer* tc = layers->Container();
    ASSERT_NE(tc, nullptr);
    ASSERT_EQ(tc->SectionCount(), 1u);
    NorvPaintManager* theme = frame()->GetPaintManager();
    ASSERT_NE(theme, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(mem, 200, NorvMap::TreeContainerLabel::kHeight);
    HGDIOBJ old = SelectObject(mem, bmp);
    theme->DrawPanelCaption(mem, u"", RECT{0, 0, 200, NorvMap::TreeContainerLabel::kHeight});
    const COLORREF face = GetPixel(mem, 30, 2);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    POINT band{30, 2};  // above the caption's text
    MapWindowPoints(tc->SectionLabel(0)->Window(), layers->Window(), &band, 1);
    EXPECT_TRUE(pump_until([&] { return shown_in(layers->Window(), band) == rgb(face); }));
    // The tree's item text is drawn dark on the window's light ground.
    NorvMap::PopupTreeCtrl& tree = *tc->SectionTree(0);
    NorvMap::PopupTreeCtrl::Item item = tree.FindItem(NorvMap::LegendKeyOf(block));
    ASSERT_NE(item, NorvMap::PopupTreeCtrl::kNoItem);
    RECT text = tree.GetItemRect(item, true);
    int dark = 0;
    for (int px = text.left; px < text.right; ++px) {
        POINT p{px, (text.top + text.bottom) / 2};
        MapWindowPoints(tree.Window(), layers->Window(), &p, 1);
        long v = shown_in(layers->Window(), p);
        if (v >= 0 && (v >> 16 & 0xFF) < 110 && (v >> 8 & 0xFF) < 110 && (v & 0xFF) < 110) ++dark;
    }
    EXPECT_GT(dark, 3);
    // The whole screen: the frame with the layers window over its map,
    // which stands where the server shows it.
    imaging::picture screen = grab(DefaultRootWindow(x));
    ASSERT_GT(screen.width, 0);
    EXPECT_EQ(long(screen.at(lw.left + band.x, lw.top + band.y) & 0xFFFFFF), rgb(face));
    norv_test::save_artefact(screen, "city-window-layers-x11.png");
    // Closed with the layers window open.
    HWND layers_hwnd = layers->Window();
    close();
    EXPECT_FALSE(IsWindow(layers_hwnd));
    EXPECT_EQ(context->GetFrame(), nullptr);
}

// Help from the city window: F1 pressed on the server shows the program's
// help topic in the help window (its heading's text read back), the window
// manager's close request closes it, and the city window goes on answering.
TEST_F(CityWindowOnX11, F1ShowsTheHelpWindowAndItClosesAgain) {
    std::string help = dir / "norv.chm";
    auto page = [](const std::string& s) { return citywriter::bytes(s.begin(), s.end()); };
    citywriter::write_file(
        help, citywriter::chm_file(
                  {{"/karto.htm", page("<html><body style='background:#FFFFFF'>"
                                       "<h1 style='color:#0000FF;font-size:40px'>Карта города</h1>"
                                       "</body></html>")}},
                  {}));
    NorvShell::CHelpSvc::SetProgramHelpFile(help);
    open({}, 1100, 800);
    Window frame_x = win32_x11::x_window_of(frame_window());
    ASSERT_TRUE(pump_until([&] { return norv_test::x_viewable(x, frame_x); }));
    auto service = NorvShell::CHelpSvc::Instance();
    auto help_window = [&] {
        HWND found = nullptr;
        EnumThreadWindows(
            service->worker_thread_id(),
            [](HWND w, LPARAM p) -> BOOL {
                if (IsWindowVisible(w)) *reinterpret_cast<HWND*>(p) = w;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    };
    ASSERT_EQ(help_window(), nullptr);
    norv_test::x_key(x, frame_x, XK_F1);
    HWND shown_help = nullptr;
    ASSERT_TRUE(pump_until([&] { return (shown_help = help_window()) != nullptr; }))
        << "F1 showed no help window";
    Window help_x = win32_x11::x_window_of(shown_help);
    ASSERT_NE(help_x, 0u);
    // The heading's blue on the server.
    imaging::picture shot;
    auto blue = [&] {
        shot = grab(help_x);
        int n = 0;
        for (int py = 0; py < std::min(shot.height, 200); ++py)
            for (int px = 0; px < std::min(shot.width, 600); ++px) {
                uint32_t c = shot.pixels[size_t(py) * shot.width + px] & 0xFFFFFF;
                n += (c >> 16 & 0xFF) < 60 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) > 190;
            }
        return n;
    };
    EXPECT_TRUE(pump_until([&] { return blue() > 150; })) << "the topic's heading is not shown";
    norv_test::save_artefact(shot, "help-window-from-city-window.png");
    // Closed by the window manager.
    norv_test::x_close(x, help_x);
    EXPECT_TRUE(pump_until([&] { return !IsWindow(shown_help); }));
    EXPECT_EQ(help_window(), nullptr);
    // The city window still answers: its title is read on its thread.
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(frame_window(), WM_GETTEXTLENGTH, 0, 0, 0, 10000, &answer), 0);
    EXPECT_GT(answer, 0u);
    service.reset();
    NorvShell::CHelpSvc::SetProgramHelpFile({});
}

// The program as the demo starts it: it presses past the splash, takes its
// screenshot once the window is shown and idle, and closes the city.
TEST(DemoScreenshot, TheProgramWritesItsWindowAndClosesTheCity) {
    if (!xvfb.start(1280, 1024)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    norv_test::temp_dir dir;
    for (const char* d : {"settings", "runtime", "data", "config"})
        std::filesystem::create_directories(dir / d);
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    std::string city = dir / "city.vldat",
                shot = norv_test::artefact_path("demo-screenshot-x11.png");
    std::filesystem::remove(shot);
    norv_test::write_window_city(city);
    std::string vars =
        "DISPLAY=" + xvfb.display() + " NORV_REGISTRY_DIR=" + std::string(dir / "settings") +
        " XDG_RUNTIME_DIR=" + std::string(dir / "runtime") +
        " XDG_DATA_HOME=" + std::string(dir / "data") +
        " XDG_CONFIG_HOME=" + std::string(dir / "config") + " NORV_DEMO_SCREENSHOT=" + shot;
    norv_test::tool_result r =
        norv_test::run_tool("env " + vars + " timeout 240 " NORV_PROGRAM, "/Separate " + city);
    EXPECT_EQ(r.status, 0) << r.out;
    std::ifstream in(shot, std::ios::binary);
    ASSERT_TRUE(in) << r.out;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    imaging::picture p;
    ASSERT_TRUE(imaging::decode(bytes.data(), bytes.size(), p));
    // The maximised window of the whole screen: its ribbon light at the top,
    // the map drawn below it.
    EXPECT_EQ(p.width, 1280);
    EXPECT_EQ(p.height, 1024);
    auto light = [](uint32_t c) {
        return ((c >> 16) & 0xFF) > 0x90 && ((c >> 8) & 0xFF) > 0x90 && (c & 0xFF) > 0x90;
    };
    int light_top = 0, drawn = 0;
    for (int xx = 0; xx < p.width; xx += 8) {
        if (light(p.at(xx, 60))) ++light_top;
        for (int yy = 300; yy < 800; yy += 50)
            if ((p.at(xx, yy) & 0xFFFFFF) != 0xFFFFFF) ++drawn;
    }
    EXPECT_GT(light_top, p.width / 8 * 3 / 4);
    EXPECT_GT(drawn, 100);
    // The city was closed as a user closes it: it is recorded as used.
    norv_test::saved_environment saved{{"NORV_REGISTRY_DIR"}};
    setenv("NORV_REGISTRY_DIR", (dir / "settings").c_str(), 1);
    std::vector<std::u16string> recent;
    NorvCommon::RegistryRead key(HKEY_CURRENT_USER, u"Software\\Velloran\\Norv\\RecentlyUsed");
    key.enum_string_values([&](const std::u16string& n, const std::u16string&) {
        recent.push_back(n);
        return false;
    });
    EXPECT_EQ(recent, std::vector<std::u16string>{u"Окноград"});
}

}  // namespace

namespace {

// The organisation rows of a result list, in order.
std::vector<uint32_t> card_rows(const NorvDirectory::DirectoryResultList* list) {
    std::vector<uint32_t> rows;
    for (size_t i = 0; list && i < list->GetCount(); ++i)
        rows.push_back(NorvDirectory::OrgCardRow(list->GetAt(i)));
    return rows;
}

// What the organisation directory answers on its own for the criteria.
std::vector<uint32_t> directory_rows(NorvData::base_file& file, NorvCore::ICriteriaSet* set) {
    NorvCore::IDirectoryPtr d = NorvDirectory::CreateDirectoryOrg(nullptr, &file);
    Private::IDirectoryInternalPtr internal(d);
    NorvCore::IDirectorySearchCursorPtr cursor;
    std::vector<uint32_t> rows;
    if (FAILED(internal->Search(set, &cursor)) || !cursor) return rows;
    for (;;) {
        NorvCore::IDirectoryViewCellControllerPtr card;
        if (cursor->Next(&card) != S_OK || !card) break;
        rows.push_back(NorvDirectory::OrgCardRow(card));
    }
    return rows;
}

}  // namespace

// The demo city's organisation page: the start list's cards drawn in the
// grid, the cards of a name search from the object model, and a click on a
// card's address that selects its building and shows it on the map.
TEST_F(CityWindowOnX11, TheDemoCitysOrganisationCardsShowTheirBuildingsOnTheMap) {
    std::filesystem::copy_file(NORV_DEMO_CITY, dir / "city.vldat",
                               std::filesystem::copy_options::overwrite_existing);
    open({}, 1200, 860, false);
    NorvDirectory::DirectoryCollection* pane = view()->GetDirectoryCollection();
    ASSERT_NE(pane, nullptr);
    NorvDirectory::IDirectoryPage& org = pane->GetPages().front()->GetPage();
    ASSERT_EQ(org.GetTag(), u"Norv.DirPage.Org");
    NorvData::base_file file(unicore::from_utf8(path));

    // Cards in the name colour, counted in the grid's part of a picture of
    // the frame.
    HWND grid = org.GetWindow();
    ASSERT_NE(grid, nullptr);
    auto find_colour = [&](COLORREF c, POINT* at) {
        imaging::picture shot = grab(win32_x11::x_window_of(frame_window()));
        const RECT g = rect_in_frame(grid);
        const uint32_t want = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
                              uint32_t(GetBValue(c));
        int n = 0;
        for (int yy = std::max<int>(g.top, 0); yy < g.bottom && yy < shot.height; ++yy)
            for (int xx = std::max<int>(g.left, 0); xx < g.right - 20 && xx < shot.width; ++xx)
                if ((shot.at(xx, yy) & 0xFFFFFF) == want && n++ == 0 && at) *at = POINT{xx, yy};
        return n;
    };

    // The start list: the directory's own answer; its cards show only their
    // banners, each drawn as the city file holds it.
    NorvCore::ICriteriaSetPtr start = NorvUtil::CreateCriteriaSet();
    start->put_Criterion(_bstr_t(u"norv_initial").raw(), _variant_t(true));
    std::vector<uint32_t> expected = directory_rows(file, start);
    ASSERT_FALSE(expected.empty());
    // The start list's order among equal list positions is new at every
    // search: compare as sets.
    std::vector<uint32_t> shown_rows = card_rows(org.GetResults().get());
    std::vector<uint32_t> sorted_rows = shown_rows;
    std::sort(sorted_rows.begin(), sorted_rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted_rows, expected);
    auto state = NorvDirectory::GetOrgDirectoryState(org.GetDirectory());
    ASSERT_TRUE(state && state->reader);
    std::shared_ptr<const imaging::picture> banner;
    for (uint32_t row : shown_rows) {
        auto info = state->reader->ListOrg(row);
        auto record = info ? state->reader->ReadOrg(*info) : std::nullopt;
        if (record && record->banner != 0) {
            banner = window_context()->GetOrgBanner(row);
            break;
        }
    }
    ASSERT_TRUE(banner && banner->width > 24 && banner->height > 4);
    let_time_pass(3000);  // the new rows' fades end
    // The banner's middle line, 24 pixels of it, somewhere in the grid.
    auto banner_shown = [&] {
        imaging::picture shot = grab(win32_x11::x_window_of(frame_window()));
        const RECT g = rect_in_frame(grid);
        const int by = banner->height / 2;
        for (int yy = std::max<int>(g.top, 0); yy < g.bottom && yy < shot.height; ++yy)
            for (int xx = std::max<int>(g.left, 0); xx + 24 <= g.right && xx + 24 <= shot.width; ++xx) {
                bool same = true;
                for (int k = 0; k < 24 && same; ++k)
                    same = (shot.at(xx + k, yy) & 0xFFFFFF) == (banner->at(k, by) & 0xFFFFFF);
                if (same) return true;
            }
        return false;
    };
    EXPECT_TRUE(pump_until(banner_shown));
    save_screenshot("org-directory-start-list.png");

    // A search by name from the object model.
    NorvCore::ICriteriaSetPtr byname = NorvUtil::CreateCriteriaSet();
    byname->put_Criterion(_bstr_t(u"norv_name").raw(), _variant_t(u"Аптека"));
    pane->Search(byname, u"Поиск", u"<description>Аптека</description>");
    pump();
    std::vector<uint32_t> found = card_rows(org.GetResults().get());
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found, directory_rows(file, byname));
    let_time_pass(3000);
    // Their titles in the name colour.
    EXPECT_TRUE(pump_until([&] { return find_colour(RGB(7, 97, 59), nullptr) > 0; }));

    // The first card expanded: its first branch's address link (the
    // address colour) clicked selects that building in close-up.
    NorvCore::IDirectoryViewCellController* first = org.GetResults()->GetAt(0);
    std::vector<uint32_t> branches = NorvDirectory::OrgCardBranches(first);
    ASSERT_FALSE(branches.empty());
    NorvDirectory::OrgBranchRecord b = state->reader->ReadBranch(branches.front());
    ASSERT_NE(b.building, 0u);
    ASSERT_TRUE(b.has_point);
    // The building of the attached card is marked on the buildings'
    // information layer, by one of the directory's two blocks.
    NorvMap::NorvMapInfoLayer* layer = NorvMap::BuildingsInfoLayer(*window_context(), false);
    ASSERT_NE(layer, nullptr);
    const int32_t common_key = layer->KeyOfBlock(state->common_block);
    const int32_t adv_key = layer->KeyOfBlock(state->advertiser_block);
    EXPECT_NE(common_key, 0);  // 0: not registered
    EXPECT_NE(adv_key, 0);
    EXPECT_NE(common_key, adv_key);
    EXPECT_FALSE(state->GetBranchesInBuilding(int32_t(b.building)).empty());
    const std::vector<int32_t>* keys = layer->GetDataStorage()->KeysAt(GeoPoint{b.x, b.y});
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(std::count(keys->begin(), keys->end(), common_key) +
                    std::count(keys->begin(), keys->end(), adv_key) ==
                1);
    NorvCore::IDirectoryExpandableViewCellControllerPtr(first)->Expand();
    let_time_pass(3000);
    POINT link{};
    EXPECT_TRUE(pump_until([&] { return find_colour(RGB(7, 98, 57), &link) > 0; }));
    save_screenshot("org-directory-expanded-card.png");
    EXPECT_FALSE(map()->HasSelection());
    click(link);
    EXPECT_TRUE(pump_until([&] { return map()->HasSelection(); }));
    EXPECT_TRUE(visible().ContainsPoint(GeoPoint{b.x, b.y}));
    save_screenshot("org-directory-building-on-map.png");
}

// The demo city's building callout: the organisations found by a name
// search through the object model, their building clicked on the map: its
// callout opens on the organisation tab, found organisations first with the
// first one's card shown in the pane, and the tab's footer link lists the
// whole building in the pane.
TEST_F(CityWindowOnX11, ABuildingsCalloutListsItsOrganisationsOnTheirTab) {
    std::filesystem::copy_file(NORV_DEMO_CITY, dir / "city.vldat",
                               std::filesystem::copy_options::overwrite_existing);
    open({}, 1200, 860, false);
    NorvDirectory::DirectoryCollection* pane = view()->GetDirectoryCollection();
    ASSERT_NE(pane, nullptr);
    NorvDirectory::IDirectoryPage& org = pane->GetPages().front()->GetPage();
    ASSERT_EQ(org.GetTag(), u"Norv.DirPage.Org");
    NorvData::base_file file(unicore::from_utf8(path));
    auto state = NorvDirectory::GetOrgDirectoryState(org.GetDirectory());
    ASSERT_TRUE(state && state->reader);

    // The search by name, as a plug-in runs it.
    NorvCore::IDirectoryCollectionPtr collection = pane->GetCOMObject();
    ASSERT_TRUE(collection);
    NorvCore::ICriteriaSetPtr byname = NorvUtil::CreateCriteriaSet();
    byname->put_Criterion(_bstr_t(u"norv_name").raw(), _variant_t(u"Аптека"));
    ASSERT_EQ(collection->Search(byname, _bstr_t(u"Поиск").raw(),
                                 _bstr_t(u"<description>Аптека</description>").raw()),
              S_OK);
    pump();
    std::vector<uint32_t> found = card_rows(org.GetResults().get());
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found, directory_rows(file, byname));

    // The first card's first building with a point, in close-up.
    NorvCore::IDirectoryViewCellController* first = org.GetResults()->GetAt(0);
    NorvDirectory::OrgBranchRecord b;
    for (uint32_t row : NorvDirectory::OrgCardBranches(first)) {
        b = state->reader->ReadBranch(row);
        if (b.building && b.has_point) break;
    }
    ASSERT_TRUE(b.building && b.has_point);
    map()->SelectAndShow("UMLRHOUS", int32_t(b.building), true);
    let_time_pass(3000);
    pump();

    // The building clicked where its organisations' marker stands.
    IVLMapView* engine = map()->GetEngineView();
    GeoPoint where{b.x, b.y};
    POINT device{};
    engine->GetScreen()->MapToDevice(&where, &device, 1);
    ASSERT_TRUE(visible().ContainsPoint(where));
    auto org_callout = [&]() -> VLCallout* {
        for (int i = 0; i < engine->GetGraphicCount(); ++i)
            if (auto* c = dynamic_cast<VLCallout*>(engine->GetGraphic(i)))
                for (int id = c->GetFirstTabId(); id; id = c->GetNextTabId(id))
                    if (c->GetTab(id)->GetTitle() == u"Организации") {
                        c->EndTabEnumeration();
                        return c;
                    }
        return nullptr;
    };
    click(map_point(device.x, device.y));
    ASSERT_TRUE(pump_until([&] { return org_callout() != nullptr; }));
    VLCallout* callout = org_callout();
    ASSERT_EQ(callout->GetTab(callout->GetActiveTabId())->GetTitle(), u"Организации");
    let_time_pass(1000);
    pump();

    // The idle pass after the fill showed the first found organisation's
    // card expanded in the pane.
    NorvCore::IDirectoryViewCellController* shown_card = nullptr;
    for (size_t i = 0; i < org.GetResults()->GetCount(); ++i) {
        NorvCore::IDirectoryViewCellController* c = org.GetResults()->GetAt(i);
        for (uint32_t row : NorvDirectory::OrgCardBranches(c))
            if (state->reader->ReadBranch(row).building == b.building && !shown_card) shown_card = c;
    }
    ASSERT_NE(shown_card, nullptr);
    VARIANT_BOOL can_collapse = VARIANT_FALSE;
    NorvCore::IDirectoryExpandableViewCellControllerPtr(shown_card)->get_CanCollapse(&can_collapse);
    EXPECT_EQ(can_collapse, VARIANT_TRUE);

    // What the server shows of the balloon: the section caption (grey),
    // then the found organisation's name (green), then the footer link
    // (blue) at the bottom.
    const RECT balloon = callout->GetBalloon();
    const POINT corner = map_point(balloon.left, balloon.top);
    const RECT area{corner.x, corner.y, corner.x + (balloon.right - balloon.left),
                    corner.y + (balloon.bottom - balloon.top)};
    auto rows_of = [&](uint32_t colour) {
        imaging::picture shot = grab(win32_x11::x_window_of(frame_window()));
        std::vector<int> rows;
        POINT last{};
        for (int yy = std::max<int>(area.top, 0); yy < area.bottom && yy < shot.height; ++yy)
            for (int xx = std::max<int>(area.left, 0); xx < area.right && xx < shot.width; ++xx)
                if ((shot.at(xx, yy) & 0xFFFFFF) == colour) {
                    if (rows.empty() || rows.back() != yy) rows.push_back(yy);
                    last = POINT{xx, yy};
                }
        return std::make_pair(rows, last);
    };
    std::pair<std::vector<int>, POINT> grey, green, blue;
    ASSERT_TRUE(pump_until([&] {
        grey = rows_of(0x999999);
        green = rows_of(0x076239);
        blue = rows_of(0x0066cc);
        return !grey.first.empty() && !green.first.empty() && !blue.first.empty();
    }));
    EXPECT_LT(grey.first.front(), green.first.front());
    EXPECT_LT(green.first.front(), blue.first.back());
    save_screenshot("org-building-callout.png");

    // The footer link: the building's organisations in the pane.
    std::unique_ptr<std::vector<uint32_t>> in_building =
        file.tables().get<NorvData::idx_map_to_org>()->find_all(b.building);
    ASSERT_TRUE(in_building);
    std::vector<uint32_t> want(in_building->begin(), in_building->end());
    std::sort(want.begin(), want.end());
    click(blue.second);
    ASSERT_TRUE(pump_until([&] {
        std::vector<uint32_t> rows = card_rows(org.GetResults().get());
        std::sort(rows.begin(), rows.end());
        return rows == want;
    }));
    let_time_pass(2000);
    save_screenshot("org-building-callout-all-in-pane.png");
}

namespace {

std::string base64_of(const std::vector<uint8_t>& in) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = in[i] << 16;
        if (i + 1 < in.size()) v |= in[i + 1] << 8;
        if (i + 2 < in.size()) v |= in[i + 2];
        out += a[(v >> 18) & 63];
        out += a[(v >> 12) & 63];
        out += i + 1 < in.size() ? a[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? a[v & 63] : '=';
    }
    return out;
}

}  // namespace

// The plug-ins dialog of the demo city: the test plug-in, running, with its
// icon, copyright and (selected by a click) its buttons and description,
// and a plug-in whose module is missing, in grey, on the last (grey) row.
TEST_F(CityWindowOnX11, ThePluginsDialogOfTheDemoCityListsTheTestPlugin) {
    norv_test::saved_environment more{{"XDG_DATA_HOME", "NORV_TEST_PLUGIN_LOG"}};
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("NORV_TEST_PLUGIN_LOG", (dir / "plugin.log").c_str(), 1);
    const std::string plugins = dir / "data/norv/Plugins";
    std::filesystem::create_directories(plugins);
    std::filesystem::copy_file(NORV_TEST_PLUGIN_MODULE, plugins + "/demo.so");
    std::ofstream(plugins + "/demo.so.behaviour")
        << "name=demo\noptions=1\nxml=<norv_plugin_info><requirements><requirement_api>API-1.0"
           "</requirement_api></requirements></norv_plugin_info>\n";
    imaging::picture icon;
    icon.width = icon.height = 32;
    icon.pixels.assign(32 * 32, 0xFF2060A0);
    {
        std::string page = "<html><body>demo</body></html>";
        citywriter::bytes chm = citywriter::chm_file(
            {{"/demo.htm", citywriter::bytes(page.begin(), page.end())}}, {"Demo", "demo.htm"});
        std::ofstream(plugins + "/demo.chm", std::ios::binary)
            .write(reinterpret_cast<const char*>(chm.data()),
                   static_cast<std::streamsize>(chm.size()));
    }
    std::ofstream(plugins + "/demo.vlxpi")
        << "<norv_plugin_info><module_dll path=\"demo.so\"/><tag>Norv.TestPlugin</tag>"
           "<name>Тестовый модуль</name><copyright>Веллоран, 2026</copyright>"
           "<description>Модуль для проверки дополнительных модулей &lt;без разметки&gt;"
           "</description><helpfile>demo.chm</helpfile><icon><icon_data>"
        << base64_of(imaging::encode_png(icon)) << "</icon_data></icon></norv_plugin_info>";
    std::ofstream(plugins + "/lost.vlxpi")
        << "<norv_plugin_info><module_dll path=\"lost.so\"/><tag>Norv.Lost</tag>"
           "<name>Потерянный модуль</name></norv_plugin_info>";
    std::filesystem::copy_file(NORV_DEMO_CITY, dir / "city.vldat",
                               std::filesystem::copy_options::overwrite_existing);
    open({}, 1200, 860, false);

    NorvShell::CPluginsDialog dialog(context.get());
    ASSERT_TRUE(dialog.Manager());
    ASSERT_TRUE(dialog.Create(frame_window()));
    pump();
    int demo = 0;
    const auto& all = dialog.Manager()->GetPlugins();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]->Info().tag == u"Norv.TestPlugin") demo = static_cast<int>(i + 1);
    ASSERT_GT(demo, 0);
    ASSERT_TRUE(all[static_cast<std::size_t>(demo - 1)]->initialized);

    Window xw = win32_x11::x_window_of(dialog.GetHwnd());
    ASSERT_NE(xw, 0u);
    auto count = [](const imaging::picture& p, uint32_t c) {
        int n = 0;
        for (uint32_t v : p.pixels) n += (v & 0xFFFFFF) == c;
        return n;
    };
    imaging::picture shot;
    // The icon whole, and the grey of the last row.
    ASSERT_TRUE(pump_until([&] {
        shot = grab(xw);
        return count(shot, 0x2060A0) == 32 * 32 && count(shot, 0xE1E1E1) > 500;
    })) << shot.width << "x" << shot.height;

    // A click on the test plug-in's row (left of its icon) selects it.
    NorvShell::CPluginsListBox& list = *dialog.List();
    RECT row = list.GetItemRect(list.FindStringExact(unicore::decimal_text(demo)));
    POINT at{row.left + 1, row.top + 1};
    MapWindowPoints(list.GetHwnd(), dialog.GetHwnd(), &at, 1);
    norv_test::x_click(x, xw, at.x, at.y);
    ASSERT_TRUE(pump_until([&] { return dialog.SelectedNumber() == demo; }));
    NorvShell::PluginInfoPresentationInDlg* item = dialog.Item(demo);
    ASSERT_TRUE(item && item->View());
    EXPECT_EQ(item->View()->View().select("button").size(), 2u);  // options, disable
    // The selected row grew by its buttons and description: more rows of
    // text than before, on the screen.
    const int before = count(shot, 0x000000);
    ASSERT_TRUE(pump_until([&] {
        shot = grab(xw);
        return count(shot, 0x2060A0) == 32 * 32 && count(shot, 0x000000) > before + 200;
    }));
    EXPECT_TRUE(norv_test::save_artefact(shot, "plugins_dialog.png"));

    // "Закрыть" ends it.
    RECT close{};
    GetWindowRect(GetDlgItem(dialog.GetHwnd(), NorvShell::CPluginsDialog::kClose), &close);
    POINT c{(close.left + close.right) / 2, (close.top + close.bottom) / 2};
    ScreenToClient(dialog.GetHwnd(), &c);
    norv_test::x_click(x, xw, c.x, c.y);
    EXPECT_TRUE(pump_until([&] { return dialog.IsEnded(); }));
    EXPECT_EQ(dialog.GetResult(), 0);
}

// The print preview of the demo city as the server shows it: the page of
// what the window shows (the map in its frame on a white sheet on the grey
// desk), a page at a time, on a landscape sheet after the orientation
// changed.
TEST_F(CityWindowOnX11, ThePrintPreviewShowsTheDemoCitysPagesOnTheDesk) {
    std::filesystem::copy_file(NORV_DEMO_CITY, dir / "city.vldat",
                               std::filesystem::copy_options::overwrite_existing);
    open({}, 1200, 860, false);
    NorvPrint::PrinterSettings& settings = NorvPrint::PrinterSettings::Get();
    ASSERT_TRUE(settings.EnsurePrinter());
    const platform_print::device_mode mode = settings.GetDeviceMode();
    const RECT margins = settings.GetMargins();
    settings.SetOrientation(1);
    NorvDirectory::DirectoryCollection* pane = view()->GetDirectoryCollection();
    ASSERT_NE(pane, nullptr);
    NorvCore::ICriteriaSetPtr byname = NorvUtil::CreateCriteriaSet();
    byname->put_Criterion(_bstr_t(u"norv_name").raw(), _variant_t(u"Аптека"));
    pane->Search(byname, u"Поиск", u"<description>Аптека</description>");
    pump();
    // The ribbon's print command enters the preview.
    CXTPControl* print = ribbon()->GetPrintMenuControl();
    ASSERT_NE(print, nullptr);
    SendMessageW(frame_window(), WM_COMMAND, print->GetID(), 0);
    pump();
    NorvPrint::NorvPrintPreviewView* pv = frame()->GetFirstPane()->GetPrintPreview()->GetPreviewView();
    ASSERT_NE(pv, nullptr);
    ASSERT_TRUE(pv->HasPage());
    ASSERT_GE(pv->GetPageCount(), 1);
    const RECT in_view = pv->GetPageRect();
    const RECT at = rect_in_frame(pv->GetSafeHwnd());
    RECT page = in_view;
    OffsetRect(&page, at.left, at.top);
    ASSERT_GT(page.right - page.left, 200);
    EXPECT_GT(page.bottom - page.top, page.right - page.left);  // portrait
    // What the server shows is what the window drew, over the whole page.
    frame_buffer_view f = window_frame_buffer(frame_window());
    ASSERT_NE(f.pixels, nullptr);
    auto drawn = [&](POINT p) { return long(f.pixels[size_t(p.y) * f.stride + p.x] & 0xFFFFFF); };
    POINT mid{(page.left + page.right) / 2, (page.top + page.bottom) / 2};
    EXPECT_TRUE(pump_until([&] { return shown(mid) == drawn(mid); }));
    imaging::picture shot = grab(win32_x11::x_window_of(frame_window()));
    ASSERT_GT(shot.width, 0);
    int same = 0, samples = 0, white = 0, coloured = 0;
    for (int py = page.top + 2; py < page.bottom - 2; py += 7)
        for (int px = page.left + 2; px < page.right - 2; px += 7) {
            const long s = long(shot.at(px, py) & 0xFFFFFF);
            ++samples;
            same += s == drawn(POINT{px, py});
            if (s == 0xFFFFFF)
                ++white;
            else if (((s >> 16) & 0xFF) != (s & 0xFF) || ((s >> 8) & 0xFF) != (s & 0xFF))
                ++coloured;  // the map's colours, not grey text
        }
    EXPECT_EQ(same, samples);
    EXPECT_GT(white, samples / 5);     // the sheet's margins and free space
    EXPECT_GT(coloured, samples / 10); // the map fragment
    // The desk left of the page and the page's shadow on its lower right.
    EXPECT_EQ(long(shot.at(page.left - 5, mid.y) & 0xFFFFFF), 0xA0A0A0);
    EXPECT_EQ(long(shot.at(page.right + 2, page.bottom + 2) & 0xFFFFFF), 0x606060);
    save_screenshot("print-preview-page1.png");
    // Landscape: the pages are laid out again on the wider sheet.
    settings.SetOrientation(2);
    pump();
    RECT wide = pv->GetPageRect();
    EXPECT_GT(wide.right - wide.left, wide.bottom - wide.top);
    EXPECT_EQ(pv->GetCurrentPage(), 1);
    if (pv->GetPageCount() >= 2) {
        SendMessageW(pv->GetSafeHwnd(), WM_KEYDOWN, VK_NEXT, 0);
        pump();
        EXPECT_EQ(pv->GetCurrentPage(), 2);
    }
    OffsetRect(&wide, at.left, at.top);
    POINT wmid{(wide.left + wide.right) / 2, (wide.top + wide.bottom) / 2};
    frame_buffer_view g = window_frame_buffer(frame_window());
    EXPECT_TRUE(pump_until([&] {
        return shown(wmid) == long(g.pixels[size_t(wmid.y) * g.stride + wmid.x] & 0xFFFFFF);
    }));
    save_screenshot("print-preview-landscape.png");
    settings.SetDeviceMode(mode);
    settings.SetMargins(margins);
}

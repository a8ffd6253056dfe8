// A plug-in's tab in the ribbon as a user sees it on a private X server: its
// button, its own (windowed) control painted by the plug-in inside the
// ribbon's host window beside the group's face; pixels read back from the
// server, a screenshot kept as a test artefact.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/com/inproc_module.h"
#include "platform/image/picture.h"
#include "platform/win32/x11_backend.h"
#include "tests/support/xvfb.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "tests/ui/ribbon_objects/plugin/test_ribbon_plugin.h"
#include "ui/ribbon/ribbon_com_objects.h"
#include "ui/ribbon/ribbon_control_ex.h"

using namespace ribbon_test;

namespace {

norv_test::private_xvfb xvfb;
bool installed = false;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

bool start_server() {
    if (installed) return true;
    if (!xvfb.start(1400, 900)) return false;
    std::string error;
    if (!win32_x11::install(xvfb.display(), &error)) return false;
    xvfb.leave_to_clients();
    installed = true;
    return true;
}

struct server_view {
    Display* d = nullptr;
    Window xw = 0;
    explicit server_view(HWND site) {
        d = XOpenDisplay(xvfb.display().c_str());
        xw = win32_x11::x_window_of(site);
    }
    ~server_view() {
        if (d) XCloseDisplay(d);
    }
    bool pixel(int x, int y, unsigned long* out) {
        XWindowAttributes a;
        if (!d || !xw || !XGetWindowAttributes(d, xw, &a) || a.map_state != IsViewable)
            return false;
        XImage* img = XGetImage(d, xw, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return false;
        *out = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return true;
    }
    bool save(int width, int height, const std::string& path) {
        XImage* img = XGetImage(d, xw, 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!img) return false;
        imaging::picture p;
        p.width = width;
        p.height = height;
        p.pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                p.pixels[static_cast<size_t>(y) * width + x] =
                    0xFF000000u | (XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        std::vector<uint8_t> png = imaging::encode_png(p);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
        return static_cast<bool>(out);
    }
};

NorvRibbonControlEx* plugin_control(NorvRibbonGroup* group) {
    for (int i = 0; group && i < group->GetCount(); ++i)
        if (auto* c = dynamic_cast<NorvRibbonControlEx*>(group->GetAt(i))) return c;
    return nullptr;
}

}  // namespace

TEST(PluginControlX11, ThePluginsTabShownWithItsOwnControls) {
    if (!start_server()) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    std::string error;
    inproc_module* m = inproc_module::load(NORV_TEST_RIBBON_PLUGIN, &error);
    ASSERT_NE(m, nullptr) << error;
    auto install =
        reinterpret_cast<NorvTestRibbonPluginInstall>(m->symbol("NorvTestRibbonPlugin_Install"));
    ASSERT_NE(install, nullptr);

    window w(1000, 400);
    NorvCore::IRibbonBarPtr bar(GetRibbonBarObject(w.ribbon), false);
    ASSERT_EQ(install(bar.GetInterfacePtr(), 1), S_OK);  // windowed, with a tooltip
    NorvRibbonTab* tab = w.tab(u"Test.PluginTab");
    ASSERT_NE(tab, nullptr);
    w.ribbon->SetCurSel(tab);
    w.pump();
    NorvRibbonGroup* group = tab->FindGroup(u"Test.Plugin.Group");
    NorvRibbonControlEx* control = plugin_control(group);
    ASSERT_NE(control, nullptr);
    RECT r = control->GetRect();
    POINT inside{r.left + 30, r.top + 11};
    MapWindowPoints(w.ribbon->GetSafeHwnd(), w.site, &inside, 1);
    RECT gr = group->GetRect();
    POINT face{gr.right - 4, r.top + 11};
    MapWindowPoints(w.ribbon->GetSafeHwnd(), w.site, &face, 1);

    server_view view(w.site);
    unsigned long got = 0, face_colour = 0;
    bool shown = norv_test::pump_until(
        [&] {
            w.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] { return view.pixel(inside.x, inside.y, &got) && got == 0x00A000; });
    EXPECT_TRUE(shown) << std::hex << got;
    ASSERT_TRUE(view.pixel(face.x, face.y, &face_colour));
    EXPECT_NE(face_colour, 0x00A000u);
    EXPECT_NE(face_colour, 0xFFFFFFu);
    EXPECT_TRUE(view.save(1000, 200, norv_test::artefact_path("plugin-ribbon-tab.png")));
}

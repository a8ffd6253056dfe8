// A plug-in's tab in the ribbon as a user sees it on a private X server: its
// button, its own (windowed) control painted by the plug-in inside the
// ribbon's host window beside the group's face; pixels read back from the
// server, a screenshot kept as a test artefact.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/com/inproc_module.h"
#include "tests/support/x11_screen.h"
#include "tests/ui/ribbon/ribbon_fixture.h"
#include "tests/ui/ribbon_objects/plugin/test_ribbon_plugin.h"
#include "ui/ribbon/ribbon_com_objects.h"
#include "ui/ribbon/ribbon_control_ex.h"

using namespace ribbon_test;

namespace {

NorvRibbonControlEx* plugin_control(NorvRibbonGroup* group) {
    for (int i = 0; group && i < group->GetCount(); ++i)
        if (auto* c = dynamic_cast<NorvRibbonControlEx*>(group->GetAt(i))) return c;
    return nullptr;
}

}  // namespace

TEST(PluginControlX11, ThePluginsTabShownWithItsOwnControls) {
    if (!norv_test::start_x11_backend(1400, 900))
        GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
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

    norv_test::server_pixels server;
    imaging::picture shot;
    bool shown = norv_test::pump_until(
        [&] {
            w.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] {
            shot = server.grab(w.site);
            return norv_test::rgb_at(shot, inside.x, inside.y) == 0x00A000;
        });
    EXPECT_TRUE(norv_test::save_artefact(shot, "plugin-ribbon-tab.png"));
    ASSERT_TRUE(shown) << std::hex << norv_test::rgb_at(shot, inside.x, inside.y);
    uint32_t face_colour = norv_test::rgb_at(shot, face.x, face.y);
    EXPECT_NE(face_colour, 0x00A000u);
    EXPECT_NE(face_colour, 0xFFFFFFu);
}

// The demo city's advertising article opened from a card's link (the city
// window's action) in the help window on a private X server: the article's
// picture and its heading read back from the server, a screenshot kept as a
// test artefact.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "data/tbl_org.h"
#include "platform/win32/window.h"
#include "shell/help/help_service.h"
#include "shell/services/view_actions.h"
#include "storage/base_file.h"
#include "tests/support/pinned_font.h"
#include "tests/support/x11_screen.h"
#include "util/utf8.h"

using namespace NorvShell;

namespace {

int count_colour(const imaging::picture& p, uint32_t rgb, RECT area) {
    return norv_test::count_rgb(p, rgb, area.left, area.top, area.right, area.bottom);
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
    if (!norv_test::start_x11_backend())
        GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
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
    norv_test::server_pixels screen;
    Window xw = win32_x11::x_window_of(w);
    ASSERT_NE(xw, 0u);
    // The article's picture (its main colour, 7a2e1b) at the top, the text
    // (dark pixels) below it; the two may reach the server in separate
    // paints, so both are waited for.
    imaging::picture shot;
    int dark = 0;
    auto heading_pixels = [&] {
        int n = 0;
        for (int y = 130; y < std::min(shot.height, 260); ++y)
            for (int x = 0; x < std::min(shot.width, 500); ++x) {
                uint32_t c = shot.pixels[static_cast<size_t>(y) * shot.width + x] & 0xFFFFFF;
                n += ((c >> 16) & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80;
            }
        return n;
    };
    bool shown = norv_test::pump_until(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); },
        [&] {
            shot = screen.grab(xw);
            if (shot.width <= 0 || count_colour(shot, 0x7A2E1B, RECT{0, 0, 400, 160}) <= 200)
                return false;
            dark = heading_pixels();
            return dark > 100;
        });
    EXPECT_TRUE(shown) << "the article did not show whole";
    EXPECT_GT(dark, 100) << "no heading text under the picture";
    EXPECT_TRUE(norv_test::save_artefact(shot, "help-article-demo-city.png"));
    window.help->CloseAll();
}

// What a user sees of the directory pane's periphery on a private Xvfb: the
// criteria line above the pane follows clicks on the tool bar's previous
// and next buttons after two searches, and a plug-in's own page shows its
// window in the pane and goes when its row of the directories drop-down is
// unchecked.  Pixels are read back from the server; a screenshot per step
// is kept as a test artefact.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "directory/criteria_set.h"
#include "directory/criteria_view.h"
#include "directory/custom_page.h"
#include "directory/directory_collection.h"
#include "directory/directory_toolbar.h"
#include "platform/com/variant_t.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "tests/directory/periphery_pages.h"
#include "tests/support/site_window.h"
#include "tests/support/x11_screen.h"

using namespace periphery_test;

namespace {

constexpr int kWidth = 420, kHeight = 420;
constexpr uint32_t kPluginGreen = 0x20A040;

struct pane_window {
    pane_context context;
    HWND top = nullptr;
    std::unique_ptr<NorvDirectory::NorvCriteriaView> line;
    std::unique_ptr<NorvDirectory::DirectoryCollection> pane;
    int line_height = 0;

    pane_window() {
        top = norv_test::make_site_window(u"Norv_PeripheryTestSite", norv_test::white_site_proc,
                                          kWidth, kHeight);
        context.loop = &loop;
        line = std::make_unique<NorvDirectory::NorvCriteriaView>(top, &context);
        context.line = line.get();
        pane = std::make_unique<NorvDirectory::DirectoryCollection>(top, &context);
        context.pane = pane.get();
        RECT client;
        GetClientRect(top, &client);
        line_height = line->GetHeight();
        SetWindowPos(line->GetSafeHwnd(), nullptr, 0, 0, client.right, line_height, SWP_NOZORDER);
        SetWindowPos(pane->GetSafeHwnd(), nullptr, 0, line_height, client.right,
                     client.bottom - line_height, SWP_NOZORDER);
    }
    ~pane_window() {
        pane.reset();
        line.reset();
        DestroyWindow(top);
    }
    void pump() {
        MSG m;
        for (int i = 0; i < 100000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (loop.pre_translate(m)) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    void search(const std::u16string& caption, const std::u16string& what) {
        NorvCore::ICriteriaSetPtr s = NorvUtil::CreateCriteriaSet();
        s->put_Criterion(_bstr_t(u"norv_org_idx").raw(), _variant_t(int32_t(1), VT_INT));
        pane->Search(s, caption,
                     u"<caption>" + caption + u"</caption><criterion>" + what + u"</criterion>");
    }
    // A control's centre in the top window's client coordinates.
    POINT centre_of(CXTPControl* control) {
        const RECT& r = control->GetRect();
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        MapWindowPoints(pane->GetToolBar()->GetSafeHwnd(), top, &p, 1);
        return p;
    }

    message_pump loop;
};

// The criteria line's strip of a shot.
imaging::picture strip(const imaging::picture& shot, int height) {
    imaging::picture p;
    p.width = shot.width;
    p.height = std::min(height, shot.height);
    p.pixels.assign(shot.pixels.begin(),
                    shot.pixels.begin() + static_cast<ptrdiff_t>(p.width) * p.height);
    return p;
}

// Whether the server shows the strip as the window has drawn it in its
// frame buffer: a picture read while a paint is still on its way (the line
// laid out again, a part put to the server and the rest not yet) is no
// picture of the line to compare later ones with.
bool settled(HWND top, const imaging::picture& strip) {
    std::vector<uint32_t> drawn;
    RECT got{};
    if (strip.empty() ||
        !copy_frame_pixels(top, RECT{0, 0, strip.width, strip.height}, &drawn, &got) ||
        got.right - got.left != strip.width || got.bottom - got.top != strip.height)
        return false;
    for (size_t i = 0; i < drawn.size(); ++i)
        if ((drawn[i] & 0xFFFFFF) != (strip.pixels[i] & 0xFFFFFF)) return false;
    return true;
}

// The line's text is light on the theme's dark frame.
int text_pixels(const imaging::picture& p) {
    int n = 0;
    for (uint32_t px : p.pixels) {
        const uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        n += r + g + b > 3 * 200;
    }
    return n;
}

class PeripheryOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!norv_test::start_x11_backend())
            GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
    }
};

TEST_F(PeripheryOnX11, BackAndForwardThroughTheToolBarChangeTheCriteriaLine) {
    pane_window w;
    auto org = std::make_shared<page>(&w.context, u"Организации", u"0000:0010DirOrg", 2, false);
    w.pane->AddPage(org);
    norv_test::server_pixels server;
    imaging::picture shot;
    w.search(u"Аптеки", u"аптека");
    w.search(u"Банки", u"банк на улице Ленина у центрального рынка, вокзала и старой пристани города");
    const std::u16string second = w.line->GetBody();
    // The line once drawn, with the second search's words.
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                      [&] {
                                          shot = server.grab(w.top);
                                          return !shot.empty() &&
                                                 settled(w.top, strip(shot, w.line_height)) &&
                                                 text_pixels(strip(shot, w.line_height)) > 50;
                                      }));
    const imaging::picture line_second = strip(shot, w.line_height);
    norv_test::save_artefact(shot, "periphery_x11_1_second_search.png");
    // The long line is cut to the window's width, with an ellipsis.
    EXPECT_TRUE(w.line->IsCutAt(kWidth));
    EXPECT_EQ(w.line->GetShownBody(kWidth).back(), u'…');
    Display* x = XOpenDisplay(norv_test::x11_test_server().display().c_str());
    ASSERT_NE(x, nullptr);
    const Window xw = win32_x11::x_window_of(w.top);
    NorvDirectory::DirectoryToolBar* bar = w.pane->GetToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->GetPreviousButton()->IsEnabled());
    ASSERT_FALSE(bar->GetNextButton()->IsEnabled());
    // The previous button: the first search's line.
    POINT back = w.centre_of(bar->GetPreviousButton());
    norv_test::x_move(x, xw, back.x, back.y);
    norv_test::x_click(x, xw, back.x, back.y);
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                      [&] { return w.pane->GetCurrentSearchCaption() == u"Аптеки"; }));
    EXPECT_EQ(w.line->GetBody(), u"Аптеки. <b>аптека</b>");
    imaging::picture line_first;
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                      [&] {
                                          shot = server.grab(w.top);
                                          line_first = strip(shot, w.line_height);
                                          return !shot.empty() && settled(w.top, line_first) &&
                                                 line_first.pixels != line_second.pixels &&
                                                 text_pixels(line_first) > 20;
                                      }));
    norv_test::save_artefact(shot, "periphery_x11_2_back.png");
    // The shorter line has less text than the long one.
    EXPECT_LT(text_pixels(line_first), text_pixels(line_second));
    EXPECT_TRUE(bar->GetNextButton()->IsEnabled());
    // The next button: the second search's line again, pixel for pixel.
    POINT next = w.centre_of(bar->GetNextButton());
    norv_test::x_move(x, xw, next.x, next.y);
    norv_test::x_click(x, xw, next.x, next.y);
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                      [&] { return w.pane->GetCurrentSearchCaption() == u"Банки"; }));
    EXPECT_EQ(w.line->GetBody(), second);
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                      [&] {
                                          shot = server.grab(w.top);
                                          return !shot.empty() &&
                                                 strip(shot, w.line_height).pixels ==
                                                     line_second.pixels;
                                      }));
    norv_test::save_artefact(shot, "periphery_x11_3_forward.png");
    EXPECT_FALSE(bar->GetNextButton()->IsEnabled());
    XCloseDisplay(x);
}

TEST_F(PeripheryOnX11, APluginsOwnPageShowsAndHides) {
    pane_window w;
    auto org = std::make_shared<page>(&w.context, u"Организации", u"0000:0010DirOrg", 2, false);
    w.pane->AddPage(org);
    NorvCore::ICustomPageCollectionPtr pages(w.pane->GetCOMObject().GetInterfacePtr());
    auto* raw = new plugin_page;
    NorvCore::ICustomPagePtr object(static_cast<NorvCore::ICustomPage*>(raw));
    ASSERT_EQ(pages->AddPage(object), S_OK);
    ASSERT_EQ(pages->ActivatePage(object), S_OK);
    ASSERT_NE(raw->window, nullptr);
    RECT body{};
    GetWindowRect(raw->window, &body);
    POINT origin{0, 0};
    ClientToScreen(w.top, &origin);
    OffsetRect(&body, -origin.x, -origin.y);
    const int area = (body.right - body.left) * (body.bottom - body.top);
    ASSERT_GT(area, 10000);
    norv_test::server_pixels server;
    imaging::picture shot;
    auto green = [&] {
        return norv_test::count_rgb(shot, kPluginGreen, 0, 0, shot.width, shot.height);
    };
    // The plug-in's window fills the page's body.
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                      [&] {
                                          shot = server.grab(w.top);
                                          return !shot.empty() && green() == area;
                                      }))
        << green() << " of " << area;
    EXPECT_EQ(norv_test::count_rgb(shot, kPluginGreen, body.left, body.top, body.right,
                                   body.bottom),
              area);
    norv_test::save_artefact(shot, "periphery_x11_4_plugin_page.png");
    // Unchecked in the directories drop-down: gone from the pane.
    auto rows = w.pane->GetToolBar()->GetDirectoriesFiller().GetRows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1]->Toggle(), NorvDirectory::DirectoryActivateAndEnableCmd::kDisabled);
    ASSERT_TRUE(norv_test::pump_until([&] { w.pump(); },
                                      [&] {
                                          shot = server.grab(w.top);
                                          return !shot.empty() && green() == 0;
                                      }));
    norv_test::save_artefact(shot, "periphery_x11_5_plugin_page_hidden.png");
    // Checked and chosen again: back.
    ASSERT_EQ(rows[1]->Toggle(), NorvDirectory::DirectoryActivateAndEnableCmd::kEnabled);
    rows[1]->Activate();
    const bool again = norv_test::pump_until([&] { w.pump(); },
                                             [&] {
                                                 shot = server.grab(w.top);
                                                 return !shot.empty() && green() == area;
                                             });
    norv_test::save_artefact(shot, "periphery_x11_6_plugin_page_again.png");
    ASSERT_TRUE(again) << green() << " of " << area;
    EXPECT_EQ(raw->control_calls, 1);
}

}  // namespace

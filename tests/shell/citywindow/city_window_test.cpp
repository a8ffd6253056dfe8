// The city window on the real window tree: the frame made through the
// start-up steps, its layout, size limits, delayed actions, commands,
// activation, print preview and closing; the map, its panels, the ribbon's
// map commands, the popup menu, the kept extent, selections and banners,
// driven by scripted input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "shell/stats/base_stat_collector.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "api/base_view.h"
#include "api/directory.h"
#include "directory/criteria_view.h"
#include "directory/delayed_search.h"
#include "directory/directory_collection.h"
#include "geometry/geo_object.h"
#include "map/layers/map_layer.h"
#include "map/layers/map_project.h"
#include "map/layers/selection.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/icon_button.h"
#include "mapview/map_view.h"
#include "mapview/panels.h"
#include "mapview/toolbar_banner_control.h"
#include "mapview/zoom_slider.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/control.h"
#include "platform/toolkit/tooltip.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"
#include "print/print_preview.h"
#include "shell/city/base_view.h"
#include "shell/city/base_view_first_pane.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/city/city_window_context.h"
#include "shell/help/help_service.h"
#include "shell/help/help_window.h"
#include "shell/city/view_mode_switcher.h"
#include "shell/collection/base_reference.h"
#include "shell/collection/known_bases.h"
#include "storage/base_file.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "tests/support/xvfb.h"
#include "tools/citywriter/chm_writer.h"
#include "tools/citywriter/city_file_writer.h"
#include "ui/banners/banner.h"
#include "ui/commands/action_container.h"
#include "ui/commands/command_base.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "ui/theme/norv_paint_manager.h"
#include "util/resource_string.h"
#include "util/utf8.h"

using namespace citywindow_test;
using NorvShell::NorvBaseViewFrame;

namespace {

// MulDiv's rounding for the non-negative values of the progress.
int mul_div(int a, int b, int c) {
    return static_cast<int>(std::floor(double(a) * b / c + 0.5));
}

bool shown(HWND w) {
    return w && IsWindowVisible(w);
}

// A command that counts its runs, with a state the test sets.
class counting_command : public NorvUtil::VisibleStateCommandBase {
public:
    counting_command() { Init(u"9000Test:0100", u"Norv.Test", u"Тест", u"", nullptr, 0); }
    HRESULT OnCommand() override {
        ++runs;
        if (fail) throw std::runtime_error("broken command");
        return S_OK;
    }
    HRESULT get_Enabled(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Checked(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = checked ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    int runs = 0;
    bool enabled = true, checked = false, fail = false;
};

// A command with no state at all.
class plain_command : public NorvUtil::VisibleCommandBase {
public:
    plain_command() { Init(u"9000Test:0200", u"Norv.Plain", u"Просто", u"", nullptr, 0); }
    HRESULT OnCommand() override { return S_OK; }
};

class recording_action : public NorvUtil::DelayedAction {
public:
    void Run(int32_t argument) override { runs.push_back(argument); }
    std::vector<int32_t> runs;
};

NorvMap::IconButtonEmbedded* panel_button(NorvMap::MapView* map, int type, size_t i) {
    NorvMap::STPanelBase* panel = map->GetPanel(type);
    if (!panel || i >= panel->GetControlCount()) return nullptr;
    return dynamic_cast<NorvMap::IconButtonEmbedded*>(panel->GetControl(i));
}

POINT centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The first building of the map.
int32_t first_building(NorvMap::MapView* map) {
    int32_t layer = map->GetLayerIdByTable("UMLRHOUS");
    for (int32_t oid = 1; oid < 100000; ++oid) {
        std::unique_ptr<GeoObject> o(map->GetProject()->GetObject(layer, oid, true));
        if (o) return oid;
    }
    return 0;
}

// The map pane's point (client coordinates) that shows a map point.
POINT device_of(NorvMap::MapView* map, GeoPoint p) {
    POINT d;
    map->GetEngineView()->GetScreen()->MapToDevice(&p, &d, 1);
    return d;
}

// The middle of the city's map, in the pane's client coordinates.
POINT city_middle(NorvMap::MapView* map) {
    GeoRect f = map->GetFullExtent();
    return device_of(map, GeoPoint{f.minX / 2 + f.maxX / 2, f.minY / 2 + f.maxY / 2});
}

}  // namespace

// ---- the frame --------------------------------------------------------------------------------

// F1 anywhere in the city window asks for the program's help (the help
// command), which the current frame answers with its help topic, shown in
// the help window.
TEST_F(city_window_fixture, F1ShowsTheFramesHelpTopic) {
    std::string help = dir / "norv.chm";
    auto page = [](const std::string& s) { return citywriter::bytes(s.begin(), s.end()); };
    citywriter::write_file(
        help, citywriter::chm_file({{"/karto.htm", page("<html><body><h1>Карта</h1></body></html>")},
                                    {"/other.htm", page("<html><body>x</body></html>")}},
                                   {}));
    NorvShell::CHelpSvc::SetProgramHelpFile(help);
    open();
    auto help_windows = [] {
        std::vector<HWND> found;
        auto svc = NorvShell::CHelpSvc::Instance();
        EnumThreadWindows(
            svc->worker_thread_id(),
            [](HWND w, LPARAM p) -> BOOL {
                if (IsWindowVisible(w)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    };
    ASSERT_TRUE(help_windows().empty());
    SetFocus(map()->GetSafeHwnd());
    win32_input::key(VK_F1, true);
    win32_input::key(VK_F1, false);
    pump();
    std::vector<HWND> shown = help_windows();
    ASSERT_EQ(shown.size(), 1u) << "F1 showed no help";
    std::string topic;
    EXPECT_TRUE(NorvShell::HelpWindow::Call(shown[0], [&](NorvShell::HelpWindow& w) {
        topic = w.topic();
    }));
    EXPECT_EQ(topic, "/karto.htm");
    NorvShell::CHelpSvc::Instance()->CloseAll();
    NorvShell::CHelpSvc::SetProgramHelpFile({});
}

TEST_F(city_window_fixture, StartUpReportsTheWindowsSubStepsAndTitlesIt) {
    open();
    // Sub-steps of the main-window step (30..67): string id, percent.
    struct step {
        uint32_t id;
        int percent;
    };
    const step steps[] = {{372, 10}, {373, 20}, {374, 30}, {376, 40},
                          {377, 50}, {378, 60}, {379, 80}};
    const std::u16string main = unicore::load_resource_string(367);
    for (const step& s : steps) {
        std::u16string text = main + u": " + unicore::load_resource_string(s.id);
        int percent = 30 + mul_div(s.percent, 37, 100);
        bool found = false;
        for (const auto& r : splash->reports)
            if (r.text == text) {
                found = true;
                EXPECT_EQ(r.percent, percent) << unicore::to_utf8(text);
            }
        EXPECT_TRUE(found) << unicore::to_utf8(text);
    }
    std::u16string title(GetWindowTextLengthW(frame_window()), u'\0');
    GetWindowTextW(frame_window(), title.data(), int(title.size()) + 1);
    EXPECT_EQ(title.rfind(u"Окноград", 0), 0u);
    EXPECT_EQ(title.substr(title.size() - 11), u" - Веллоран");
    EXPECT_TRUE(frame()->IsLoaded());
    EXPECT_TRUE(frame()->ShowShutDownSplash());
}

TEST_F(city_window_fixture, TheWindowHoldsTheRibbonAboveTheStandardView) {
    open(norv_test::window_city{}, 1100, 800);
    RECT client;
    GetClientRect(frame_window(), &client);
    ASSERT_NE(ribbon(), nullptr);
    RECT ribbon_rect = rect_in_frame(ribbon()->GetSafeHwnd());
    EXPECT_TRUE(shown(ribbon()->GetSafeHwnd()));
    EXPECT_EQ(ribbon_rect.top, 0);
    EXPECT_EQ(ribbon_rect.right, client.right);
    EXPECT_GT(ribbon_rect.bottom, 50);
    // The first pane fills the rest, the standard view all of it.
    HWND pane = GetDlgItem(frame_window(), NorvBaseViewFrame::kFirstPaneId);
    ASSERT_NE(pane, nullptr);
    RECT pane_rect = rect_in_frame(pane);
    EXPECT_EQ(pane_rect.top, ribbon_rect.bottom);
    EXPECT_EQ(pane_rect.bottom, client.bottom);
    RECT view_rect = rect_in_frame(view()->GetSafeHwnd());
    EXPECT_TRUE(EqualRect(&view_rect, &pane_rect));
    const int W = view_rect.right - view_rect.left, H = view_rect.bottom - view_rect.top;
    // The criteria line across the top.
    NorvDirectory::NorvCriteriaView* line = view()->GetCriteriaView();
    RECT line_rect = rect_in_frame(line->GetSafeHwnd());
    const int h = line->GetHeight();
    EXPECT_EQ(line_rect.left - view_rect.left, 1);
    EXPECT_EQ(line_rect.top - view_rect.top, 1);
    EXPECT_EQ(line_rect.right - line_rect.left, W - 2);
    EXPECT_EQ(line_rect.bottom - line_rect.top, h);
    // The directory column on the left: the banner at its foot, centred,
    // the directory pane above it.
    SIZE banner = view()->GetBanner()->GetPictureSize();
    const int column = std::max<int>(banner.cx, view()->GetDirectoryCollection()->GetMinWidth());
    RECT dir = rect_in_frame(view()->GetDirectoryCollection()->GetSafeHwnd());
    RECT ban = rect_in_frame(view()->GetBanner()->GetSafeHwnd());
    const int y = h + 3, banner_top = H - banner.cy - 1;
    EXPECT_EQ(dir.left - view_rect.left, 1);
    EXPECT_EQ(dir.top - view_rect.top, y);
    EXPECT_EQ(dir.right - dir.left, column);
    EXPECT_EQ(dir.bottom - view_rect.top, banner_top - 2);
    EXPECT_EQ(ban.left - view_rect.left, (column - banner.cx) / 2 + 1);
    EXPECT_EQ(ban.top - view_rect.top, banner_top);
    // The map beside it, to the right edge.
    RECT m = rect_in_frame(map()->GetSafeHwnd());
    EXPECT_EQ(m.left - view_rect.left, column + 1 + 2);
    EXPECT_EQ(m.right - view_rect.left, W - 1);
    EXPECT_EQ(m.top - view_rect.top, y);
    EXPECT_EQ(m.bottom - view_rect.top, H - 1);
}

// The first pane follows the ribbon's height: minimising the ribbon or
// moving the quick-access row below it and back leaves no band between the
// ribbon and the criteria line and never covers the line.
TEST_F(city_window_fixture, ThePaneFollowsTheRibbonsHeight) {
    open(norv_test::window_city{}, 1100, 800);
    HWND pane = GetDlgItem(frame_window(), NorvBaseViewFrame::kFirstPaneId);
    ASSERT_NE(pane, nullptr);
    RECT client;
    GetClientRect(frame_window(), &client);
    const COLORREF face = window_context()->GetPaintManager().GetRibbonColor("Face");
    struct step {
        const char* what;
        bool minimised, below;
    } steps[] = {
        {"minimised", true, false},
        {"restored", false, false},
        {"quick access below", false, true},
        {"minimised, quick access below", true, true},
        {"restored, quick access below", false, true},
        {"quick access above", false, false},
    };
    int last_height = rect_in_frame(ribbon()->GetSafeHwnd()).bottom;
    for (const step& s : steps) {
        ribbon()->SetRibbonMinimized(s.minimised);
        ribbon()->ShowQuickAccessBelowRibbon(s.below);
        pump();
        RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
        RECT p = rect_in_frame(pane);
        RECT line = rect_in_frame(view()->GetCriteriaView()->GetSafeHwnd());
        EXPECT_EQ(p.top, bar.bottom) << s.what;
        EXPECT_EQ(p.bottom, client.bottom) << s.what;
        EXPECT_EQ(line.top, bar.bottom + 1) << s.what;
        // The view's own face shows right below the ribbon and at the foot,
        // whatever the frame showed there before.
        EXPECT_EQ(pixel(POINT{0, bar.bottom}), face) << s.what;
        EXPECT_EQ(pixel(POINT{0, client.bottom - 1}), face) << s.what;
        EXPECT_NE(bar.bottom, last_height) << s.what << ": the step changes the ribbon's height";
        last_height = bar.bottom;
    }
}

// The minimised ribbon's tab opens its groups over the criteria line and
// the map; closing them again shows those parts as they were.
TEST_F(city_window_fixture, TheMinimisedRibbonsGroupsLeaveNothingBehind) {
    open(norv_test::window_city{}, 1100, 800);
    ribbon()->SetRibbonMinimized(true);
    pump();
    const RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
    RECT client;
    GetClientRect(frame_window(), &client);
    // The band the groups will cover: below the minimised ribbon.
    const RECT band{0, bar.bottom, client.right, bar.bottom + 80};
    auto picture = [&] {
        std::vector<COLORREF> px;
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = band.left; x < band.right; ++x) px.push_back(pixel(POINT{x, y}));
        return px;
    };
    const std::vector<COLORREF> before = picture();
    NorvRibbonTab* tab = ribbon()->GetNorvTabs().front();
    const RECT& t = tab->GetRect();
    click(in_frame(ribbon()->GetSafeHwnd(), POINT{(t.left + t.right) / 2, (t.top + t.bottom) / 2}));
    ASSERT_TRUE(ribbon()->IsMinimizedPopupShown());
    ASSERT_GT(rect_in_frame(ribbon()->GetSafeHwnd()).bottom, band.top + 40);
    EXPECT_NE(picture(), before) << "the groups stand over the band";
    // A layout pass of the bars while the groups are open (the pointer on
    // a control, a state update) keeps them over the view: the view stays.
    HWND pane = GetDlgItem(frame_window(), NorvBaseViewFrame::kFirstPaneId);
    ribbon()->DelayLayout();
    pump();
    ASSERT_TRUE(ribbon()->IsMinimizedPopupShown());
    EXPECT_GT(rect_in_frame(ribbon()->GetSafeHwnd()).bottom, band.top + 40);
    EXPECT_EQ(rect_in_frame(pane).top, bar.bottom);
    // A second click on the tab closes the groups.
    click(in_frame(ribbon()->GetSafeHwnd(), POINT{(t.left + t.right) / 2, (t.top + t.bottom) / 2}));
    ASSERT_FALSE(ribbon()->IsMinimizedPopupShown());
    EXPECT_EQ(rect_in_frame(ribbon()->GetSafeHwnd()).bottom, bar.bottom);
    const std::vector<COLORREF> after = picture();
    size_t wrong = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

// The option DirectoryLeft, changed as the options dialog changes it, moves
// the directory column (the directory pane and the banner) to the right of
// the map and back, with the window's pixels following.
TEST_F(city_window_fixture, TheDirectoryLeftOptionMovesTheColumnToTheOtherSide) {
    open(norv_test::window_city{}, 1100, 800);
    NorvShell::NorvBaseView* v = view();
    HWND dir = v->GetDirectoryCollection()->GetSafeHwnd();
    HWND ban = v->GetBanner()->GetSafeHwnd();
    RECT view_rect = rect_in_frame(v->GetSafeHwnd());
    const int W = view_rect.right - view_rect.left;
    const int column = std::max<int>(v->GetBanner()->GetPictureSize().cx,
                                     v->GetDirectoryCollection()->GetMinWidth());
    for (bool left : {false, true, false}) {
        set_directory_left(left);
        EXPECT_EQ(v->IsDirectoryLeft(), left);
        RECT d = rect_in_frame(dir), b = rect_in_frame(ban), m = rect_in_frame(map()->GetSafeHwnd());
        const int column_left = left ? 1 : W - 1 - column;
        EXPECT_EQ(d.left - view_rect.left, column_left) << left;
        EXPECT_EQ(b.left - view_rect.left, column_left + (column - (b.right - b.left)) / 2) << left;
        EXPECT_EQ(m.left - view_rect.left, left ? column + 3 : 1) << left;
        EXPECT_EQ(m.right - view_rect.left, left ? W - 1 : W - 1 - column - 2) << left;
        // The windows under the points where the user sees the parts.
        auto under = [&](const RECT& r) {
            return ChildWindowFromPoint(v->GetSafeHwnd(),
                                        POINT{(r.left + r.right) / 2 - view_rect.left,
                                              (r.top + r.bottom) / 2 - view_rect.top});
        };
        EXPECT_EQ(under(d), dir) << left;
        EXPECT_EQ(under(b), ban) << left;
        EXPECT_EQ(under(m), map()->GetSafeHwnd()) << left;
    }
    set_directory_left(true);
}

// The map's panel buttons and the zoom slider show their tooltips as the
// ribbon's controls do: after the pointer has rested on one, a tip with the
// command's caption over its description; it goes when the pointer moves
// to the bare map or leaves the map.
TEST_F(city_window_fixture, TheMapsPanelButtonsShowTheirTooltips) {
    open(norv_test::window_city{}, 1100, 800);
    CXTPToolTipContext* tips = ribbon()->GetCommandBars()->GetToolTipContext();
    ASSERT_NE(tips, nullptr);
    auto* back_button = dynamic_cast<NorvMap::IconButtonEmbedded*>(map()->GetPanel(1)->GetControl(0));
    ASSERT_NE(back_button, nullptr);
    const RECT back = back_button->GetRect();
    const RECT slider = map()->GetZoomSlider()->GetScaleRect();
    struct hover_case {
        const char* what;
        POINT at;  // in the map
        uint32_t title, text;
    } cases[] = {
        {"back", {(back.left + back.right) / 2, (back.top + back.bottom) / 2}, 150, 413},
        {"zoom slider", {(slider.left + slider.right) / 2, (slider.top + slider.bottom) / 2}, 323,
         322},
    };
    const RECT free = map()->GetFreeRect();
    const POINT bare{(free.left + free.right) / 2, (free.top + free.bottom) / 2};
    for (const hover_case& c : cases) {
        move_to(in_frame(map()->GetSafeHwnd(), bare));
        move_to(in_frame(map()->GetSafeHwnd(), c.at));
        let_time_pass(1500);
        ASSERT_TRUE(tips->IsVisible()) << c.what;
        EXPECT_EQ(tips->GetCurrentTool().title, unicore::load_resource_string(c.title)) << c.what;
        EXPECT_EQ(tips->GetCurrentTool().text, unicore::load_resource_string(c.text)) << c.what;
        // The tip stands by the pointer, over the map.
        RECT tip;
        GetWindowRect(tips->GetTipWindow(), &tip);
        RECT map_screen;
        GetWindowRect(map()->GetSafeHwnd(), &map_screen);
        EXPECT_GE(tip.top, map_screen.top) << c.what;
        EXPECT_LT(tip.top, map_screen.bottom) << c.what;
        // The bare map has no tip.
        move_to(in_frame(map()->GetSafeHwnd(), bare));
        EXPECT_FALSE(tips->IsVisible()) << c.what;
    }
    // Leaving the map for the directory ends a tip.
    move_to(in_frame(map()->GetSafeHwnd(), cases[0].at));
    let_time_pass(1500);
    ASSERT_TRUE(tips->IsVisible());
    RECT dir = rect_in_frame(view()->GetDirectoryCollection()->GetSafeHwnd());
    move_to(POINT{(dir.left + dir.right) / 2, (dir.top + dir.bottom) / 2});
    EXPECT_FALSE(tips->IsVisible());
}

TEST_F(city_window_fixture, TheColumnMovesRightAndPartsHideWhenThereIsNoRoom) {
    open();
    NorvShell::NorvBaseView* v = view();
    HWND line = v->GetCriteriaView()->GetSafeHwnd();
    HWND dir = v->GetDirectoryCollection()->GetSafeHwnd();
    HWND ban = v->GetBanner()->GetSafeHwnd();
    HWND m = map()->GetSafeHwnd();
    const int column = std::max<int>(v->GetBanner()->GetPictureSize().cx,
                                     v->GetDirectoryCollection()->GetMinWidth());
    const int h = v->GetCriteriaView()->GetHeight();
    const int banner_h = v->GetBanner()->GetPictureSize().cy;
    struct layout_case {
        const char* what;
        bool left;
        int width, height;
        bool line, directory, banner, map;
    };
    const layout_case cases[] = {
        {"roomy, left", true, 900, 600, true, true, true, true},
        {"roomy, right", false, 900, 600, true, true, true, true},
        // The map gets 149 pixels of width: hidden, the column stays.
        {"map too narrow", false, column + 1 + 2 + 149 + 1, 600, true, true, true, false},
        {"map just wide", false, column + 1 + 2 + 150 + 1, 600, true, true, true, true},
        // The map gets 149 pixels of height.
        {"map too low", true, 900, h + 3 + 149 + 1, true, true, true, false},
        // The column passes the right edge: everything goes.
        {"column too wide", true, column + 1, 600, false, false, false, false},
        // The banner does not fit below the criteria line.
        {"banner too tall", true, 900, h + 3 + banner_h, false, false, false, false},
    };
    for (const layout_case& c : cases) {
        set_directory_left(c.left);
        SetWindowPos(v->GetSafeHwnd(), nullptr, 0, 0, c.width, c.height, SWP_NOZORDER);
        v->Layout(c.width, c.height);
        EXPECT_EQ(shown(line), c.line) << c.what;
        EXPECT_EQ(shown(dir), c.directory) << c.what;
        EXPECT_EQ(shown(ban), c.banner) << c.what;
        EXPECT_EQ(shown(m), c.map) << c.what;
        if (c.directory) {
            RECT d;
            GetWindowRect(dir, &d);
            POINT at{d.left, d.top};
            ScreenToClient(v->GetSafeHwnd(), &at);
            EXPECT_EQ(at.x, c.left ? 1 : c.width - 1 - column) << c.what;
        }
        if (c.map) {
            RECT r;
            GetWindowRect(m, &r);
            POINT at{r.left, r.top};
            ScreenToClient(v->GetSafeHwnd(), &at);
            EXPECT_EQ(at.x, c.left ? column + 3 : 1) << c.what;
        }
    }
    set_directory_left(true);
}

TEST_F(city_window_fixture, CompactAtAHeightOf500OrLessWithTheRibbonMinimised) {
    open();
    EXPECT_FALSE(frame()->IsCompact());
    EXPECT_FALSE(ribbon()->IsRibbonMinimized());
    SetWindowPos(frame_window(), nullptr, 0, 0, 1024, 501, SWP_NOZORDER);
    pump();
    EXPECT_FALSE(frame()->IsCompact());
    SetWindowPos(frame_window(), nullptr, 0, 0, 1024, 500, SWP_NOZORDER);
    pump();
    EXPECT_TRUE(frame()->IsCompact());
    EXPECT_TRUE(ribbon()->IsRibbonMinimized());
    // The compact frame's map buttons know it: the overview is disabled.
    EXPECT_TRUE(window_context()->IsFrameCompact());
    // A minimised frame keeps its flag.
    SendMessageW(frame_window(), WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_TRUE(frame()->IsCompact());
    SetWindowPos(frame_window(), nullptr, 0, 0, 1024, 700, SWP_NOZORDER);
    pump();
    EXPECT_FALSE(frame()->IsCompact());
    SendMessageW(frame_window(), WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FALSE(frame()->IsCompact());
}

TEST_F(city_window_fixture, ResizingStopsAt640By480AndTheLayoutFollows) {
    open();
    struct sizing_case {
        WPARAM edge;
        RECT in, out;
    };
    const sizing_case cases[] = {
        // The bottom-right corner to 300 x 200: the top-left corner stays.
        {WMSZ_BOTTOMRIGHT, {100, 100, 400, 300}, {100, 100, 740, 580}},
        {WMSZ_TOPLEFT, {100, 100, 400, 300}, {-240, -180, 400, 300}},
        {WMSZ_BOTTOMLEFT, {100, 100, 400, 300}, {-240, 100, 400, 580}},
        {WMSZ_TOPRIGHT, {100, 100, 400, 300}, {100, -180, 740, 300}},
        // A plain side edge corrects the width only.
        {WMSZ_LEFT, {100, 100, 400, 300}, {-240, 100, 400, 300}},
        {WMSZ_RIGHT, {100, 100, 400, 300}, {100, 100, 740, 300}},
        {WMSZ_TOP, {100, 100, 800, 300}, {100, -180, 800, 300}},
        {WMSZ_BOTTOM, {100, 100, 800, 300}, {100, 100, 800, 580}},
        // Large enough: nothing changes.
        {WMSZ_BOTTOMRIGHT, {0, 0, 900, 700}, {0, 0, 900, 700}},
    };
    for (const sizing_case& c : cases) {
        RECT r = c.in;
        SendMessageW(frame_window(), WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&r));
        EXPECT_TRUE(EqualRect(&r, &c.out)) << "edge " << c.edge << ": " << r.left << "," << r.top
                                           << "," << r.right << "," << r.bottom;
    }
    MINMAXINFO info{};
    SendMessageW(frame_window(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 640);
    EXPECT_EQ(info.ptMinTrackSize.y, 480);
    // At the least size the window is compact and still shows its map with
    // the panels inside it.
    SetWindowPos(frame_window(), nullptr, 0, 0, 640, 480, SWP_NOZORDER);
    pump();
    EXPECT_TRUE(frame()->IsCompact());
    ASSERT_TRUE(shown(map()->GetSafeHwnd()));
    RECT m;
    GetClientRect(map()->GetSafeHwnd(), &m);
    for (int type = 0; type <= 5; ++type) {
        RECT p = map()->GetPanelRect(type);
        if (IsRectEmpty(&p)) continue;
        EXPECT_GE(p.left, 0) << type;
        EXPECT_LE(p.right, m.right) << type;
        EXPECT_LE(p.bottom, m.bottom) << type;
    }
    RECT view_rect = rect_in_frame(view()->GetSafeHwnd());
    RECT map_rect = rect_in_frame(map()->GetSafeHwnd());
    EXPECT_EQ(map_rect.right, view_rect.right - 1);
    EXPECT_EQ(map_rect.bottom, view_rect.bottom - 1);
}

TEST_F(city_window_fixture, OnlyTheLastDelayedActionRunsOnceAfterTheCurrentMessage) {
    open();
    recording_action first, second;
    frame()->PostDelayedAction(&first, 1);
    frame()->PostDelayedAction(&second, 2);
    EXPECT_TRUE(second.runs.empty());  // nothing runs before the idle pass
    pump();
    EXPECT_TRUE(first.runs.empty());
    ASSERT_EQ(second.runs.size(), 1u);
    EXPECT_EQ(second.runs[0], 2);
    pump();
    EXPECT_EQ(second.runs.size(), 1u);
    // The message itself, with no action, does nothing.
    EXPECT_EQ(SendMessageW(frame_window(), NorvBaseViewFrame::kDelayedActionMessage, 0, 5), 0);
}

// The window's delayed search: the last one posted runs once from the idle
// pass; one whose asker has gone, or posted to a window that closes
// before its idle pass, does nothing.
struct counting_search : NorvDirectory::DelayedSearch {
    void RunSearch() override { ++runs; }
    int runs = 0;
};

TEST_F(city_window_fixture, TheDelayedSearchRunsOnceAndNotForAGoneAskerOrWindow) {
    open();
    auto first = std::make_shared<counting_search>();
    auto second = std::make_shared<counting_search>();
    window_context()->PostDelayedSearch(first);
    window_context()->PostDelayedSearch(second);
    EXPECT_EQ(second->runs, 0);
    pump();
    EXPECT_EQ(first->runs, 0);
    EXPECT_EQ(second->runs, 1);
    pump();
    EXPECT_EQ(second->runs, 1);
    auto gone = std::make_shared<counting_search>();
    window_context()->PostDelayedSearch(gone);
    std::weak_ptr<counting_search> watch = gone;
    gone.reset();
    pump();
    EXPECT_TRUE(watch.expired());
    window_context()->PostDelayedSearch(second);
    close();
    pump();
    EXPECT_EQ(second->runs, 1);
}

// The view object's directory pane: the city's own pages, which cannot be
// removed, and nothing once the window has closed.
TEST_F(city_window_fixture, TheViewObjectAnswersWithTheDirectoryPane) {
    open();
    NorvCore::IBaseViewFramePtr view(context->GetBaseViewThread().GetInterfacePtr());
    ASSERT_TRUE(view);
    NorvCore::IDirectoryCollectionPtr pane;
    ASSERT_EQ(view->get_DirectoryCollection(&pane), S_OK);
    NorvCore::ICustomPageCollectionPtr pages;
    ASSERT_EQ(view->get_CustomPageCollection(&pages), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(_com_ptr_t<IUnknown>(pane.GetInterfacePtr())),
              static_cast<IUnknown*>(_com_ptr_t<IUnknown>(pages.GetInterfacePtr())));
    NorvCore::IDirectoryPtr org;
    ASSERT_EQ(pane->get_Directory(_bstr_t(u"Norv.DirPage.Org").raw(), &org), S_OK);
    EXPECT_EQ(pane->RemoveDirectory(org), S_FALSE);
    NorvCore::IDirectoryPtr active;
    ASSERT_EQ(pane->get_ActiveDirectory(&active), S_OK);
    EXPECT_EQ(active.GetInterfacePtr(), org.GetInterfacePtr());
    BSTR caption = nullptr;
    ASSERT_EQ(pane->get_CurrentSearchCaption(&caption), S_OK);
    EXPECT_EQ(std::u16string(bstr_view(caption)), unicore::load_resource_string(342));
    SysFreeString(caption);
    close();
    EXPECT_EQ(pane->get_CurrentSearchCaption(&caption), E_FAIL);
}

TEST_F(city_window_fixture, ContainerCommandsRunAndShowTheirState) {
    open();
    auto container = window_context()->GetActionContainer();
    counting_command* cmd = NorvUtil::MakeCommand<counting_command>();
    _com_ptr_t<IUnknown> keep(static_cast<NorvCore::ICommandAction*>(cmd), false);
    plain_command* plain = NorvUtil::MakeCommand<plain_command>();
    _com_ptr_t<IUnknown> keep_plain(static_cast<NorvCore::ICommandAction*>(plain), false);
    const uint16_t id = container->Register(keep);
    const uint16_t plain_id = container->Register(keep_plain);
    ASSERT_TRUE(id >= 0x8900 && id <= 0xD7FF);
    SendMessageW(frame_window(), WM_COMMAND, id, 0);
    EXPECT_EQ(cmd->runs, 1);
    // A failing command stays with itself.
    cmd->fail = true;
    SendMessageW(frame_window(), WM_COMMAND, id, 0);
    EXPECT_EQ(cmd->runs, 2);
    // An id of the range that names no command does nothing.
    SendMessageW(frame_window(), WM_COMMAND, 0xD7FF, 0);
    // Controls with those ids show what the commands answer.
    CXTPCommandBars* bars = frame()->GetCommandBars();
    CXTPControlButton button, other, none;
    button.SetID(id);
    other.SetID(plain_id);
    none.SetID(0xD7FE);
    struct state_case {
        bool enabled, checked;
    };
    for (state_case c : {state_case{true, false}, {false, false}, {true, true}}) {
        cmd->enabled = c.enabled;
        cmd->checked = c.checked;
        bars->UpdateControl(button);
        EXPECT_EQ(button.IsEnabled(), c.enabled);
        EXPECT_EQ(button.GetChecked(), c.checked);
    }
    other.SetChecked(true);
    other.SetEnabled(false);
    bars->UpdateControl(other);
    EXPECT_TRUE(other.IsEnabled());
    EXPECT_FALSE(other.GetChecked());
    bars->UpdateControl(none);
    EXPECT_FALSE(none.IsEnabled());
    container->UnregisterById(id);
    container->UnregisterById(plain_id);
}

TEST_F(city_window_fixture, ActivationMakesTheFrameTheCurrentOne) {
    open();
    SetActiveWindow(frame_window());
    pump();
    EXPECT_TRUE(frame()->IsActive());
    EXPECT_EQ(host.active, frame());
    SendMessageW(frame_window(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(frame()->IsActive());
    // While a start-up window holds the input, activation stops there.
    host.active = nullptr;
    host.allow_activation = false;
    SendMessageW(frame_window(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(frame()->IsActive());
    EXPECT_EQ(host.active, nullptr);
    host.allow_activation = true;
    // A minimised frame becomes current without becoming active.
    SendMessageW(frame_window(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
    EXPECT_EQ(host.active, frame());
    EXPECT_FALSE(frame()->IsActive());
    // The keyboard of an activated frame goes to the map.
    SetFocus(frame_window());
    EXPECT_EQ(GetFocus(), map()->GetSafeHwnd());
}

TEST_F(city_window_fixture, TheUsageStatisticsFollowTheFramesActivation) {
    open();
    SetActiveWindow(frame_window());
    pump();
    NorvShell::BaseStatCollector* stats = context->GetStatCollector();
    ASSERT_NE(stats, nullptr);
    EXPECT_TRUE(stats->active());
    // Input to the active window is activity: two minutes of it.  The clock
    // moves only as the test says: another thread of the window waiting on
    // its timer would otherwise move it on and add a minute now and then.
    win32_clock::set_auto_advance(false);
    for (int i = 0; i < 4; ++i) {
        click(map_point(100, 100));
        let_time_pass(30000);
    }
    click(map_point(100, 100));
    pump();
    SendMessageW(frame_window(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(stats->active());
    EXPECT_GE(stats->activity_seconds(), 120);
    SendMessageW(frame_window(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(stats->active());
    // The closing window writes them: one run of the city.  It closes
    // inactive: its shut-down window needs the clock to move, and time
    // that passes while the frame is active counts as activity up to the
    // close.
    SendMessageW(frame_window(), WM_ACTIVATE, WA_INACTIVE, 0);
    win32_clock::set_auto_advance(true);
    close();
    std::string folder = dir / "common/Velmap/Stat";
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(e.path());
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(all.find("run_count=\"1\""), std::string::npos) << all;
    EXPECT_NE(all.find("activity=\"2\""), std::string::npos) << all;
}

TEST_F(city_window_fixture, PrintPreviewShowsOnlyItsTabAndClosingReturnsFromIt) {
    open();
    NorvMainRibbonBar* rb = ribbon();
    NorvRibbonTab* tools = rb->FindTab(u"Norv.ToolsTab");
    NorvRibbonTab* preview_tab = rb->FindTab(u"Norv.PrintPreviewTab");
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(preview_tab, nullptr);
    EXPECT_FALSE(preview_tab->IsVisible());
    rb->SetCurSel(tools);
    // The ribbon's print command enters print preview.
    CXTPControl* print = rb->GetPrintMenuControl();
    ASSERT_NE(print, nullptr);
    SendMessageW(frame_window(), WM_COMMAND, print->GetID(), 0);
    pump();
    NorvShell::ViewModeSwitcher& switcher = window_context()->GetViewModeSwitcher();
    EXPECT_EQ(switcher.GetMode(), NorvShell::kViewModePrintPreview);
    NorvShell::NorvBaseViewFirstPane* pane = frame()->GetFirstPane();
    EXPECT_FALSE(shown(view()->GetSafeHwnd()));
    EXPECT_TRUE(shown(pane->GetPrintPreview()->GetSafeHwnd()));
    EXPECT_TRUE(pane->GetPrintPreview()->IsActive());
    RECT pane_client, preview_rect;
    GetClientRect(pane->GetSafeHwnd(), &pane_client);
    GetClientRect(pane->GetPrintPreview()->GetSafeHwnd(), &preview_rect);
    EXPECT_TRUE(EqualRect(&pane_client, &preview_rect));
    for (NorvRibbonTab* tab : rb->GetNorvTabs())
        EXPECT_EQ(tab->IsVisible(), tab == preview_tab) << unicore::to_utf8(tab->GetTag());
    EXPECT_EQ(rb->GetSelectedTab(), preview_tab);
    EXPECT_FALSE(rb->GetSystemButton()->IsVisible());
    EXPECT_FALSE(rb->GetSystemButton()->IsLaidOut());
    EXPECT_FALSE(rb->IsQuickAccessVisible());
    EXPECT_FALSE(rb->GetOptionsPopup()->IsVisible());
    // The first close only leaves print preview.
    PostMessageW(frame_window(), WM_CLOSE, 0, 0);
    pump();
    ASSERT_NE(frame_window(), nullptr);
    EXPECT_EQ(switcher.GetMode(), NorvShell::kViewModeStandard);
    EXPECT_TRUE(shown(view()->GetSafeHwnd()));
    EXPECT_FALSE(shown(pane->GetPrintPreview()->GetSafeHwnd()));
    EXPECT_FALSE(pane->GetPrintPreview()->IsActive());
    EXPECT_FALSE(preview_tab->IsVisible());
    EXPECT_TRUE(tools->IsVisible());
    EXPECT_EQ(rb->GetSelectedTab(), tools);
    EXPECT_TRUE(rb->GetSystemButton()->IsVisible());
    EXPECT_EQ(rb->GetSystemButton()->GetCaption(), unicore::load_resource_string(265));
    EXPECT_TRUE(rb->IsQuickAccessVisible());
    EXPECT_TRUE(rb->GetOptionsPopup()->IsVisible());
    EXPECT_TRUE(rb->GetOptionsPopup()->IsEnabled());
    // The preview's own close button returns too.
    switcher.SwitchTo(NorvShell::kViewModePrintPreview);
    window_context()->LeavePrintPreview();
    EXPECT_EQ(switcher.GetMode(), NorvShell::kViewModeStandard);
    // A mode that does not exist is refused and changes nothing.
    try {
        switcher.SwitchTo(3);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Bad mode to switch");
    }
    EXPECT_EQ(switcher.GetMode(), NorvShell::kViewModeStandard);
    // The second close closes the window and shuts the city down.
    close();
    EXPECT_EQ(frame_window(), nullptr);
    ASSERT_EQ(host.removed.size(), 1u);
    EXPECT_EQ(host.forgotten, 1);
    bool recorded = NorvShell::GetRecentBases().ForEachNewestFirst(
        [](const std::u16string& name) { return name == u"Окноград"; });
    EXPECT_TRUE(recorded);
}

TEST_F(city_window_fixture, AStartUpGivenUpWhileTheWindowIsMadeLeavesNoWindow) {
    // The reports before the window's first sub-step: the four steps of the
    // file and the main window.
    norv_test::window_city city;
    path = dir / "city.vldat";
    norv_test::write_window_city(path, city);
    for (int stop : {4, 6, 10}) {
        context = std::make_shared<NorvShell::BaseViewThreadContext>(
            NorvShell::CreateBaseReference(unicore::from_utf8(path)));
        splash = std::make_unique<scripted_splash>();
        splash->stop_after = stop;
        EXPECT_FALSE(context->RunStartUp(splash->window())) << stop;
        context->DiscardFrame();
        pump();
        EXPECT_EQ(context->GetFrame(), nullptr);
        context.reset();
        pump();
    }
    EXPECT_TRUE(host.removed.empty());
}

TEST_F(city_window_fixture, ACityWhoseMapCannotBeOpenedIsRefusedWithAClearError) {
    path = dir / "broken.vldat";
    {
        citywriter::city_file_writer w;
        w.header.name = u"Безкартово";
        w.header.bd = 39000;
        w.header.mpd = 39500;
        w.header.arch = 2;
        w.blocks.add("map", citywriter::bytes{1, 2, 3});
        w.blocks.add("data", citywriter::block_directory_writer().finish());
        w.blocks.add("opt", citywriter::option_keys().finish());
        w.write(path);
    }
    context = std::make_shared<NorvShell::BaseViewThreadContext>(
        NorvShell::CreateBaseReference(unicore::from_utf8(path)));
    splash = std::make_unique<scripted_splash>();
    try {
        context->RunStartUp(splash->window());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can't create base view first pane");
    }
    context->DiscardFrame();
    pump();
    EXPECT_EQ(context->GetFrame(), nullptr);
}

// ---- the map in the window
// -----------------------------------------------------------------------

TEST_F(city_window_fixture, TheWheelZoomsTheMapUnderThePointerWhereverTheKeyboardIs) {
    open();
    // The keyboard is in the directory pane; the wheel turns over the map.
    SetFocus(view()->GetDirectoryCollection()->GetSafeHwnd());
    // In from the whole city first (whose sides the map may not pass), then
    // a turn at a point of the city off its middle.
    POINT mid = city_middle(map());
    wheel(map_point(mid.x, mid.y), -120);
    wheel(map_point(mid.x, mid.y), -120);
    const size_t history = map()->GetBackCount();
    POINT at{mid.x - 60, mid.y + 40};
    GeoPoint before, after;
    IVLScreen* screen = map()->GetEngineView()->GetScreen();
    screen->DeviceToMap(&at, &before, 1);
    const int old_scale = scale();
    // Turned towards the user, the wheel zooms in (the option that reverses
    // it is off).
    wheel(map_point(at.x, at.y), -120);
    EXPECT_LT(scale(), old_scale);
    screen = map()->GetEngineView()->GetScreen();
    screen->DeviceToMap(&at, &after, 1);
    const double step = screen->GetUnitsPerPixel();
    EXPECT_LE(std::abs(double(after.x - before.x)), 3 * step);
    EXPECT_LE(std::abs(double(after.y - before.y)), 3 * step);
    // One wheel step is one entry of the back history.
    EXPECT_EQ(map()->GetBackCount(), history + 1);
}

TEST_F(city_window_fixture, ADragPansAndTheHistoryButtonsGoBackAndForth) {
    open();
    POINT mid = city_middle(map());
    // In, until the map is narrower than the city and can move either way.
    for (int i = 0; i < 3; ++i) wheel(map_point(mid.x, mid.y), -120);
    let_time_pass(3000);
    GeoRect start = visible();
    const double upp = map()->GetEngineView()->GetScreen()->GetUnitsPerPixel();
    drag(map_point(mid.x, mid.y), map_point(mid.x - 100, mid.y - 50));
    let_time_pass(3000);
    GeoRect moved = visible();
    EXPECT_NEAR(double(moved.minX - start.minX), 100 * upp, 3 * upp);
    EXPECT_NEAR(double(moved.maxY - start.maxY), -50 * upp, 3 * upp);
    // Back: the button of the top-left panel, as the user clicks it.
    NorvMap::IconButtonEmbedded* back = panel_button(map(), 1, 0);
    NorvMap::IconButtonEmbedded* forward = panel_button(map(), 1, 1);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(forward, nullptr);
    pump();
    EXPECT_TRUE(back->IsEnabled());
    EXPECT_FALSE(forward->IsEnabled());
    click(map_point(centre(back->GetRect()).x, centre(back->GetRect()).y));
    let_time_pass(1000);
    GeoRect back_there = visible();
    EXPECT_NEAR(double(back_there.minX), double(start.minX), 2 * upp);
    EXPECT_NEAR(double(back_there.minY), double(start.minY), 2 * upp);
    pump();
    EXPECT_TRUE(forward->IsEnabled());
    click(map_point(centre(forward->GetRect()).x, centre(forward->GetRect()).y));
    let_time_pass(1000);
    EXPECT_NEAR(double(visible().minX), double(moved.minX), 2 * upp);
}

TEST_F(city_window_fixture, TheSliderAndTheRibbonsButtonsChangeTheMap) {
    open();
    NorvMap::SliderEmbedded* slider = map()->GetZoomSlider();
    ASSERT_NE(slider, nullptr);
    const int whole = scale();
    // A short click on the slider's "+" zooms in by its step.
    RECT plus = slider->GetZoomInRect();
    click(map_point(centre(plus).x, centre(plus).y));
    let_time_pass(2000);
    EXPECT_LT(scale(), whole);
    // The ribbon's commands: the measure tool on and off, the pseudo-3D
    // buildings off.
    auto container = window_context()->GetActionContainer();
    auto id_of = [&](const char16_t* tag) -> uint16_t {
        for (uint16_t id = 0x8900; id <= 0xD7FF; ++id) {
            _com_ptr_t<IUnknown> c(container->GetCommand(id), false);
            NorvCore::IControlAppearancePtr a(c.GetInterfacePtr());
            _bstr_t t;
            if (a && SUCCEEDED(a->get_Tag(t.GetAddress())) && t.view() == tag) return id;
        }
        return 0;
    };
    uint16_t measure = id_of(u"Norv.MapCommandButtonMeasure");
    ASSERT_NE(measure, 0);
    SendMessageW(frame_window(), WM_COMMAND, measure, 0);
    EXPECT_EQ(map()->GetCurrentToolId(), 5);
    SendMessageW(frame_window(), WM_COMMAND, measure, 0);
    EXPECT_EQ(map()->GetCurrentToolId(), 20);
    uint16_t p3d = id_of(u"Norv.MapCommandButtonPseudo3D");
    ASSERT_NE(p3d, 0);
    EXPECT_TRUE(window_context()->GetPseudo3DOption());
    SendMessageW(frame_window(), WM_COMMAND, p3d, 0);
    EXPECT_FALSE(window_context()->GetPseudo3DOption());
    // The map's own icons are in the frame's image manager for the ribbon.
    EXPECT_TRUE(frame()->GetCommandBars()->GetImageManager()->IsIconPresent(measure));
    EXPECT_TRUE(frame()->GetCommandBars()->GetImageManager()->IsIconPresent(
        NorvMap::SliderEmbedded::kZoomInIcon));
}

// The map's menu is drawn in the theme of the ribbon's pop-ups (their menu
// face, the gutter beside the captions), not in the plain grey of menus.
TEST_F(city_window_fixture, TheMapsPopupMenuIsDrawnInTheThemeOfThePopups) {
    open();
    static COLORREF face, gutter;
    static bool seen;
    face = gutter = CLR_INVALID;
    seen = false;
    static WNDPROC original = nullptr;
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(frame_window(), GWLP_WNDPROC));
    SetWindowLongPtrW(frame_window(), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM w, LPARAM l) {
                          if (msg == WM_ENTERIDLE && w == MSGF_MENU) {
                              if (!seen) {
                                  seen = true;
                                  HWND level = reinterpret_cast<HWND>(l);
                                  frame_buffer_view f = window_frame_buffer(level);
                                  auto at = [&](int x, int y) {
                                      uint32_t v = f.pixels[static_cast<size_t>(y) * f.stride + x];
                                      return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
                                  };
                                  if (f.pixels && f.width > 10 && f.height > 20) {
                                      face = at(f.width - 3, 13);
                                      gutter = at(4, 13);
                                  }
                                  save_window_png(level,
                                                  norv_test::artefact_path("map_menu_theme.png"));
                              }
                              EndMenu();
                              return LRESULT(0);
                          }
                          return CallWindowProcW(original, h, msg, w, l);
                      }));
    right_click(map_point(200, 200));
    pump();
    SetWindowLongPtrW(frame_window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    ASSERT_TRUE(seen);
    const NorvPaintManager& theme = window_context()->GetPaintManager();
    const COLORREF themed_face = theme.GetXtremeColor(XTPColor::XPCOLOR_MENUBAR_FACE);
    const COLORREF themed_gutter = theme.GetXtremeColor(XTPColor::XPCOLOR_MENU_GUTTER);
    // The theme's menu differs from the plain one, so the probes tell them apart.
    ASSERT_NE(themed_gutter, GetSysColor(COLOR_MENU));
    EXPECT_EQ(face, themed_face);
    EXPECT_EQ(gutter, themed_gutter);
}

TEST_F(city_window_fixture, TheMapsPopupMenuRunsItsCommandThroughTheFrame) {
    open();
    const int whole = scale();
    POINT mid = city_middle(map());
    wheel(map_point(mid.x, mid.y), -120);
    wheel(map_point(mid.x, mid.y), -120);
    ASSERT_LT(scale(), whole);
    // The menu is tracked by the frame (its owner): the test chooses "Показать
    // всю карту" when the menu waits for input.
    static std::vector<std::u16string> items;
    static bool chosen = false;
    items.clear();
    chosen = false;
    static WNDPROC original = nullptr;
    original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(frame_window(), GWLP_WNDPROC));
    static HMENU menu = nullptr;
    menu = nullptr;
    SetWindowLongPtrW(frame_window(), GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM w, LPARAM l) {
                          if (msg == WM_INITMENUPOPUP && !menu) menu = reinterpret_cast<HMENU>(w);
                          if (msg == WM_ENTERIDLE && w == MSGF_MENU) {
                              if (chosen || !menu) {
                                  EndMenu();
                                  return LRESULT(0);
                              }
                              chosen = true;
                              HWND level = reinterpret_cast<HWND>(l);
                              for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                                  char16_t text[128] = {};
                                  GetMenuStringW(menu, UINT(i), text, 128, MF_BYPOSITION);
                                  items.push_back(text);
                                  if (std::u16string(text) == u"Показать всю карту") {
                                      RECT r;
                                      GetMenuItemRect(level, menu, UINT(i), &r);
                                      POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                                      RECT wr;
                                      GetWindowRect(level, &wr);
                                      win32_input::mouse_move(level, p.x - wr.left, p.y - wr.top);
                                      win32_input::mouse_button(level, win32_input::button::left,
                                                                true, p.x - wr.left, p.y - wr.top);
                                      win32_input::mouse_button(level, win32_input::button::left,
                                                                false, p.x - wr.left, p.y - wr.top);
                                  }
                              }
                              return LRESULT(0);
                          }
                          return CallWindowProcW(original, h, msg, w, l);
                      }));
    right_click(map_point(mid.x, mid.y));
    pump();
    SetWindowLongPtrW(frame_window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    ASSERT_TRUE(chosen);
    // The map's commands in the order of their groups.
    auto index = [&](const char16_t* t) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == t) return int(i);
        return -1;
    };
    EXPECT_GE(index(u"Показать всю карту"), 0);
    EXPECT_LT(index(u"Показать всю карту"), index(u"Снять выделение"));
    EXPECT_EQ(index(u"Получить информацию"), -1);  // the identify tool is on
    let_time_pass(2000);
    EXPECT_EQ(scale(), whole);
    GeoRect v = visible(), full = map()->GetFullExtent();
    EXPECT_LE(v.minY, full.minY);
    EXPECT_GE(v.maxY, full.maxY);
}

TEST_F(city_window_fixture, TheExtentIsKeptForTheNextStartOfTheCity) {
    open();
    // In far enough for the kept part to lie within the city.
    POINT mid = city_middle(map());
    for (int i = 0; i < 3; ++i) wheel(map_point(mid.x, mid.y), -120);
    drag(map_point(mid.x, mid.y), map_point(mid.x - 50, mid.y - 40));
    let_time_pass(2000);
    GeoRect kept = map()->GetStoredExtent();
    close();
    ASSERT_EQ(frame_window(), nullptr);
    // The next start of the same file shows the same part of the map.
    context.reset();
    open(norv_test::window_city{}, 1100, 800, false);
    GeoRect shown = map()->GetStoredExtent();
    EXPECT_EQ(shown.minX, kept.minX);
    EXPECT_EQ(shown.minY, kept.minY);
    EXPECT_EQ(shown.maxX, kept.maxX);
    EXPECT_EQ(shown.maxY, kept.maxY);
    GeoRect v = visible();
    const double upp = map()->GetEngineView()->GetScreen()->GetUnitsPerPixel();
    EXPECT_NEAR((v.minX + v.maxX) / 2.0, (kept.minX + kept.maxX) / 2.0, 2 * upp);
    EXPECT_NEAR((v.minY + v.maxY) / 2.0, (kept.minY + kept.maxY) / 2.0, 2 * upp);
}

TEST_F(city_window_fixture, SelectionsOfEachKindAreDrawnInTheColoursOfTheOptions) {
    open();
    IVLMapProject* project = map()->GetProject();
    ISelectionSet* set = project->GetSelectionSet();
    // The options' colours (their defaults): yellow, violet, red.
    EXPECT_EQ(set->GetSelection("default")->GetColour(), COLORREF(0xFFFF));
    EXPECT_EQ(set->GetSelection("tr")->GetColour(), COLORREF(0xFF0080));
    EXPECT_EQ(set->GetSelection("tr_sub")->GetColour(), COLORREF(0xFF));
    // A building selected and shown close up is drawn in the default
    // selection's colour at its middle.
    const int32_t oid = first_building(map());
    ASSERT_NE(oid, 0);
    map()->SelectAndShow("UMLRHOUS", oid, true);
    let_time_pass(2000);
    UpdateWindow(frame_window());
    std::unique_ptr<GeoObject> house(
        project->GetObject(map()->GetLayerIdByTable("UMLRHOUS"), oid, true));
    ASSERT_TRUE(house);
    GeoPoint c;
    GeoObjectCenterPoint(*house, &c);
    POINT device = device_of(map(), c);
    int yellow = 0;
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -3; dy <= 3; ++dy) {
            COLORREF px = pixel(map_point(device.x + dx, device.y + dy));
            if (GetRValue(px) > 200 && GetGValue(px) > 200 && GetBValue(px) < 80) ++yellow;
        }
    if (yellow <= 10) save_window_png(frame_window(), "/tmp/cw_selection.png");
    EXPECT_GT(yellow, 10);
    EXPECT_GE(scale(), 4950);  // computed back from the rounded extent
    EXPECT_LE(scale(), 5500);
}

TEST_F(city_window_fixture, BannerClicksStartTheAdvertisersSearchInTheDirectory) {
    norv_test::window_city city;
    city.main_banners = 3;
    city.toolbar_banners = 2;
    open(city);
    NorvUI::MainBanner* banner = view()->GetBanner();
    ASSERT_NE(banner->GetOrg(), 0u);
    NorvDirectory::DirectoryCollection* pane = view()->GetDirectoryCollection();
    EXPECT_EQ(pane->GetCurrentSearchCaption(), unicore::load_resource_string(342));
    RECT b = rect_in_frame(banner->GetSafeHwnd());
    click(centre(b));
    ASSERT_EQ(pane->GetSearchCount(), 1u);
    EXPECT_EQ(pane->GetCurrentSearchCaption(), unicore::load_resource_string(357));
    _variant_t org;
    ASSERT_EQ(pane->GetCurrentCriteria()->get_Criterion(_bstr_t(u"norv_org_idx").raw(), &org),
              S_OK);
    EXPECT_EQ(org.vt, VT_INT);
    EXPECT_EQ(uint32_t(org.intVal), banner->GetOrg());
    // The criteria are kept locked.
    _variant_t other(int32_t(5));
    EXPECT_EQ(pane->GetCurrentCriteria()->put_Criterion(_bstr_t(u"norv_name").raw(), other),
              E_FAIL);
    // The criteria line shows the search: "Показать" and the organisation.
    NorvDirectory::NorvCriteriaView* line = view()->GetCriteriaView();
    EXPECT_TRUE(line->HasContent());
    EXPECT_EQ(line->GetBody().rfind(u"Показать <b>", 0), 0u) << unicore::to_utf8(line->GetBody());
    // The map's banner searches the same way.
    NorvUI::ToolbarBanner& toolbar = map()->GetToolbarBanner()->GetBanner();
    ASSERT_NE(toolbar.GetOrg(), 0u);
    click(centre(rect_in_frame(toolbar.GetSafeHwnd())));
    ASSERT_EQ(pane->GetSearchCount(), 2u);
    EXPECT_EQ(pane->GetCurrentSearchCaption(), unicore::load_resource_string(358));
}

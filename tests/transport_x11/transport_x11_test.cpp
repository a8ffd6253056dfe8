// The transport searches of the demo city's window on the X11 backend under
// a private Xvfb.  The route calculation window shows the frames of its
// picture one after another while its worker runs, and Esc sent by xdotool
// stops the worker; two stops typed with xdotool into the route search
// group and Enter give journey cards; a click on a card's "Показать на
// карте" draws the journey's stops in the transport colour on the map; a
// stop clicked on the map opens its callout, whose "oт этой остановки" puts
// the stop into the route group's start field.
// Screenshots are kept as artefacts.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "directory/directory_collection.h"
#include "directory/directory_page.h"
#include "directory/directory_result_list.h"
#include "directory/page_view.h"
#include "map/screen/screen.h"
#include "map/view/graphic.h"
#include "map/view/map_view.h"
#include "mapview/callouts/callout.h"
#include "mapview/callouts/callout_tab.h"
#include "platform/html/view.h"
#include "ui/html/element_htmlite.h"
#include "mapview/map_view.h"
#include "platform/image/picture.h"
#include "platform/shell/message_box.h"
#include "platform/win32/clock.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "resources/builtin_resources.h"
#include "search/transport_search_groups.h"
#include "shell/city/city_window_context.h"
#include "shell/dialogs/find_route_dialog.h"
#include "storage/base_file.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "tests/support/inspect_tool.h"
#include "tests/support/xvfb.h"
#include "transport/network.h"
#include "transport/route_calculator.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "util/utf8.h"

// Last: Xlib's macros would change the names above.
#include "tests/support/x11_display.h"
#include "tests/support/x11_keymap.h"

extern char** environ;

using namespace citywindow_test;

namespace {

norv_test::private_xvfb xvfb;

struct xvfb_env : ::testing::Environment {
    void TearDown() override { xvfb.stop(); }
};
const auto* env = ::testing::AddGlobalTestEnvironment(new xvfb_env);

bool have_xdotool() { return access("/usr/bin/xdotool", X_OK) == 0; }

std::string demo_city() { return norv_test::tool_dir() + "/demo.vldat"; }

// The transport selection's colour (the window's MapColorSelectionTransport,
// 0xFF0080 as a COLORREF) as the grabbed pixels hold it.
constexpr uint32_t kTransportRgb = 0x8000FF;

bool near_colour(uint32_t pixel, uint32_t rgb, int tolerance) {
    for (int shift : {0, 8, 16}) {
        int a = (pixel >> shift) & 0xFF, b = (rgb >> shift) & 0xFF;
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// A calculation that runs until it is stopped.
class EndlessJob : public NorvShell::RouteJob {
public:
    std::shared_ptr<NorvRouter::CRouteAccumulator> Calculate() override {
        running = true;
        while (!aborted_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return nullptr;
    }
    void Abort() override { aborted_ = true; }
    bool IsAborted() const override { return aborted_; }
    std::atomic<bool> running{false};

private:
    std::atomic<bool> aborted_{false};
};

class TransportOnX11 : public city_window_fixture {
protected:
    void SetUp() override {
        if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
        if (!std::filesystem::exists(demo_city())) GTEST_SKIP() << "no demo city beside the tests";
        if (!xvfb.start(1600, 1024)) GTEST_SKIP() << "no X server could be started (Xvfb missing?)";
        std::string error;
        ASSERT_TRUE(win32_x11::install(xvfb.display(), &error)) << error;
        xvfb.leave_to_clients();
        city_window_fixture::SetUp();
        x = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(x, nullptr);
        platform::set_message_box_hook([this](const std::string&, const std::string& text,
                                              unsigned) { boxes.push_back(text); });
    }
    void TearDown() override {
        platform::set_message_box_hook(nullptr);
        if (x) XCloseDisplay(x);
        city_window_fixture::TearDown();
    }
    void open_demo() {
        path = dir / "city.vldat";
        std::filesystem::copy_file(demo_city(), path,
                                   std::filesystem::copy_options::overwrite_existing);
        // Wide enough for the route group to show its fields.
        open({}, 1560, 900, false);
        NorvRibbonTab* tab = ribbon()->FindTab(u"Norv.SearchTab");
        ASSERT_NE(tab, nullptr);
        group = dynamic_cast<NorvSearch::NorvRouteSearchRibbonGroup*>(
            tab->FindGroup(u"Norv.Search.Route"));
        ASSERT_NE(group, nullptr);
        network = NorvRouter::Network::Create(window_context()->GetBaseFile());
        boxes.clear();
    }
    bool xdotool(std::vector<std::string> args) {
        std::vector<char*> argv;
        std::string program = "/usr/bin/xdotool";
        argv.push_back(program.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) vars.push_back(*e);
        vars.push_back("DISPLAY=" + xvfb.display());
        std::vector<char*> envp;
        for (std::string& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            return false;
        int status = 0;
        bool ended = norv_test::pump_until([this] { pump(); },
                                           [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        pump();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    bool until(const std::function<bool()>& done) {
        return norv_test::pump_until([this] { pump(); }, done);
    }
    imaging::picture grab_frame() {
        return norv_test::x_grab(x, win32_x11::x_window_of(frame_window()));
    }
    // Clicks a point of the frame's client area.
    bool click_at(POINT p) {
        std::string window = std::to_string(win32_x11::x_window_of(frame_window()));
        return xdotool({"mousemove", "--window", window, std::to_string(p.x), std::to_string(p.y),
                        "click", "1"});
    }
    // Types a stop name into a field of the route group.
    void type_into(NorvSearch::RouteTrasportStation* field, const std::u16string& name) {
        RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
        RECT edit = field->GetEditRect();
        ASSERT_TRUE(click_at(
            POINT{bar.left + (edit.left + edit.right) / 2, bar.top + (edit.top + edit.bottom) / 2}));
        ASSERT_TRUE(until([&] { return field->HasFocus(); }));
        ASSERT_TRUE(xdotool({"type", "--delay", "40", unicore::to_utf8(name)}));
        ASSERT_TRUE(until([&] { return field->GetEditText() == name; }))
            << unicore::to_utf8(field->GetEditText());
    }
    std::shared_ptr<NorvDirectory::DirectoryResultList> transport_results(HWND* grid = nullptr) {
        for (const auto& page : window_context()->GetDirectoryCollection()->GetPages())
            if (page->GetPage().GetTag() == u"Norv.DirPage.Transport") {
                if (grid) *grid = page->GetPage().GetWindow();
                return page->GetPage().GetResults();
            }
        return nullptr;
    }

    Display* x = nullptr;
    NorvSearch::NorvRouteSearchRibbonGroup* group = nullptr;
    std::shared_ptr<const NorvRouter::Network> network;
    std::vector<std::string> boxes;
};

TEST_F(TransportOnX11, TheCalculationWindowAnimatesAndEscStopsIt) {
    open_demo();
    auto job = std::make_shared<EndlessJob>();
    NorvShell::FindRouteDlg dialog(job, u"от остановки \"Хлебная улица\"",
                                   u"до остановки \"Улица Урицкого\"");
    ASSERT_TRUE(dialog.Create(frame_window()));
    ASSERT_TRUE(until([&] { return job->running.load(); }));
    ASSERT_EQ(dialog.FrameCount(), 29u);
    // The decoded frames, to compare the server's picture with.
    std::vector<imaging::animation_frame> frames;
    norv_resources::resource gif = norv_resources::find("GIF", 210);
    ASSERT_TRUE(imaging::decode_gif_frames(gif.data, gif.size, frames));
    unsigned long w = win32_x11::x_window_of(dialog.GetHwnd());
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(until([&] { return norv_test::x_viewable(x, w); }));
    const RECT pr = dialog.PictureRect();
    // Which frame the server shows, -1 for none of them.
    auto shown_frame = [&]() {
        imaging::picture p = norv_test::x_grab(x, w, pr.left, pr.top, 48, 48);
        if (p.width != 48 || p.height != 48) return -1;
        for (size_t f = 0; f < frames.size(); ++f) {
            bool same = true;
            for (size_t i = 0; same && i < p.pixels.size(); ++i)
                same = (p.pixels[i] & 0xFFFFFF) == (frames[f].image.pixels[i] & 0xFFFFFF);
            if (same) return static_cast<int>(f);
        }
        return -1;
    };
    int first = -1;
    ASSERT_TRUE(until([&] { return (first = shown_frame()) >= 0; }));
    // The picture moves on while the worker is busy.
    // (The window's clock is the tests' virtual one: it moves as they say.)
    int later = -1;
    EXPECT_TRUE(until([&] {
        win32_clock::advance(10);
        pump();
        later = shown_frame();
        return later >= 0 && later != first;
    }));
    imaging::picture shot = norv_test::x_grab(x, w);
    if (shot.width) norv_test::save_artefact(shot, "transport-x11-dialog.png");
    // The bold first line is drawn beside the picture: dark pixels there.
    RECT l1 = dialog.LineRect(1);
    imaging::picture line = norv_test::x_grab(x, w, l1.left, l1.top, l1.right - l1.left,
                                              l1.bottom - l1.top);
    int dark = 0;
    for (uint32_t px : line.pixels) dark += near_colour(px, 0x000000, 60);
    EXPECT_GT(dark, (l1.right - l1.left));  // a line of text, not a stray pixel

    // A click gives the window the keyboard, then Esc.
    RECT dr{};
    GetWindowRect(dialog.GetHwnd(), &dr);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string((dr.left + dr.right) / 2),
                         std::to_string((dr.top + dr.bottom) / 2), "click", "1"}));
    EXPECT_TRUE(dialog.IsRunning());  // a click does not stop it
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(until([&] { return dialog.IsEnded(); }));
    NorvShell::RouteDialogOutcome o = dialog.Outcome();
    EXPECT_TRUE(o.aborted);
    EXPECT_FALSE(o.failed);
}

TEST_F(TransportOnX11, StopsTypedIntoTheRouteGroupGiveJourneysDrawnOnTheMap) {
    open_demo();
    ASSERT_TRUE(network);
    auto* start = dynamic_cast<NorvSearch::RouteTrasportStation*>(
        group->GetControls()->FindControl(group->kStart));
    auto* finish = dynamic_cast<NorvSearch::RouteTrasportStation*>(
        group->GetControls()->FindControl(group->kFinish));
    ASSERT_TRUE(start && finish);
    // Two stops of the demo city with a journey between them.
    const std::u16string from = network->StationByRow(1)->name, to = network->StationByRow(51)->name;
    norv_test::x_map_letters(x, from + to);
    pump();
    type_into(start, from);
    type_into(finish, to);
    ASSERT_TRUE(until([&] { return group->IsSearchEnabled(); }));
    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    size_t before = pane->GetHistory().GetCount();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(until([&] { return pane->GetHistory().GetCount() > before; }));
    for (const auto& b : boxes) ADD_FAILURE() << b;
    HWND grid = nullptr;
    auto results = transport_results(&grid);
    ASSERT_TRUE(results);
    auto expected = NorvRouter::RouteCalculator::Create(network, 1, 51)->Calculate();
    ASSERT_TRUE(expected);
    ASSERT_EQ(results->GetCount(), expected->journeys.size());
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(IsWindowVisible(grid));
    pump();
    imaging::picture searched = grab_frame();
    if (searched.width) norv_test::save_artefact(searched, "transport-x11-cards.png");

    // The first card's "Показать на карте": the first row of the grid with
    // a run of the link colour (#076239) as wide as a word is the card's
    // head line (its picture, a dot of that colour, is narrower).
    RECT g = rect_in_frame(grid);
    POINT link{-1, -1};
    for (int y = g.top; y < g.bottom && link.x < 0; ++y) {
        int first = -1, last = -1;
        for (int x0 = g.left; x0 <= g.right && link.x < 0; ++x0) {
            bool ink = x0 < g.right && near_colour(searched.at(x0, y), 0x076239, 40);
            if (ink && first >= 0 && x0 - last <= 8) {
                last = x0;
            } else if (ink) {
                first = last = x0;
            } else if (first >= 0 && x0 - last > 8) {
                if (last - first > 20) link = POINT{(first + last) / 2, y + 2};
                first = last = -1;
            }
        }
    }
    ASSERT_GE(link.x, 0) << "no link on the card";

    // Where the journey's stops are on the map before and after the click.
    const auto& journey = *expected->journeys.front();
    NorvMap::MapView* m = map();
    int32_t stops_layer = m->GetLayerIdByTable("UMLROSTP");
    ASSERT_NE(stops_layer, 0);
    std::vector<uint32_t> stops;
    for (const auto& part : journey.parts)
        if (auto* ride = dynamic_cast<const NorvRouter::CResultRouteDrive*>(part.get()))
            for (uint32_t s : ride->stops) stops.push_back(s);
    ASSERT_FALSE(stops.empty());

    ASSERT_TRUE(click_at(link));
    ASSERT_TRUE(until([&] { return m->HasSelection() && m->GetSelectionKind() == "tr"; }));
    let_time_pass(2000);
    pump();
    imaging::picture shown = grab_frame();
    if (shown.width) norv_test::save_artefact(shown, "transport-x11-journey.png");
    RECT mr = rect_in_frame(m->GetSafeHwnd());
    IVLScreen* screen = m->GetEngineView()->GetScreen();
    int probed = 0, coloured = 0, coloured_before = 0;
    for (uint32_t s : stops) {
        GeoPoint at{};
        if (!window_context()->GetFeaturePoint(stops_layer, static_cast<int32_t>(s), &at)) continue;
        POINT p{};
        screen->MapToDevice(&at, &p, 1);
        if (p.x < 4 || p.y < 4 || p.x >= mr.right - mr.left - 4 || p.y >= mr.bottom - mr.top - 4)
            continue;
        ++probed;
        auto has_colour = [&](const imaging::picture& pic) {
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (near_colour(pic.at(mr.left + p.x + dx, mr.top + p.y + dy), kTransportRgb, 40))
                        return true;
            return false;
        };
        coloured += has_colour(shown);
        coloured_before += has_colour(searched);
    }
    ASSERT_GT(probed, 0);
    EXPECT_EQ(coloured, probed);      // every stop of the journey is marked
    EXPECT_EQ(coloured_before, 0);    // and none was before the click
}

TEST_F(TransportOnX11, AStopClickedOnTheMapGoesToTheRouteGroupFromItsCallout) {
    open_demo();
    ASSERT_TRUE(network);
    auto* start = dynamic_cast<NorvSearch::RouteTrasportStation*>(
        group->GetControls()->FindControl(group->kStart));
    ASSERT_NE(start, nullptr);
    const uint32_t station = 1;
    const std::u16string name = network->StationByRow(station)->name;
    const int32_t bay = static_cast<int32_t>(network->StationByRow(station)->bays.at(0).map_object_id);
    NorvMap::MapView* m = map();
    const int32_t stops_layer = m->GetLayerIdByTable("UMLROSTP");
    ASSERT_NE(stops_layer, 0);
    // The stop close up in the middle of the map, the identify tool chosen.
    m->SelectOnLayer("UMLROSTP", {bay}, true);
    m->SetTool(group->kPickTool, false);
    let_time_pass(2000);
    pump();
    GeoPoint at{};
    ASSERT_TRUE(window_context()->GetFeaturePoint(stops_layer, bay, &at));
    IVLScreen* screen = m->GetEngineView()->GetScreen();
    POINT p{};
    screen->MapToDevice(&at, &p, 1);
    const RECT mr = rect_in_frame(m->GetSafeHwnd());
    ASSERT_TRUE(p.x > 0 && p.y > 0 && p.x < mr.right - mr.left && p.y < mr.bottom - mr.top);

    // The start field's rectangle in the frame, and its ink: the dark
    // pixels' leftmost and rightmost columns (-1: none).
    NorvRibbonTab* search_tab = ribbon()->FindTab(u"Norv.SearchTab");
    auto field_ink = [&](const imaging::picture& pic, int* first, int* last) {
        RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
        RECT edit = start->GetEditRect();
        OffsetRect(&edit, bar.left, bar.top);
        *first = *last = -1;
        for (int y = edit.top + 1; y < edit.bottom - 1; ++y)
            for (int x0 = edit.left + 1; x0 < edit.right - 1; ++x0)
                if (near_colour(pic.at(x0, y), 0x000000, 90)) {
                    if (*first < 0 || x0 < *first) *first = x0;
                    *last = std::max(*last, x0);
                }
        return edit.right - edit.left;
    };
    ASSERT_TRUE(ribbon()->SetCurSel(search_tab));
    pump();
    int first = -1, last = -1;
    field_ink(grab_frame(), &first, &last);
    EXPECT_EQ(first, -1) << "the empty start field shows ink";
    // Another tab is the current one while the callout is used.
    for (int i = 0; i < ribbon()->GetTabCount(); ++i)
        if (ribbon()->GetTab(i) != search_tab && ribbon()->GetTab(i)->IsVisible()) {
            ribbon()->SetCurSel(ribbon()->GetTab(i));
            break;
        }
    ASSERT_NE(ribbon()->GetSelectedTab(), search_tab);
    pump();

    ASSERT_TRUE(click_at(POINT{mr.left + p.x, mr.top + p.y}));
    // The callout the window's controllers fill, tagged with the object
    // and its layer's table.
    const std::string tag = "i_" + std::to_string(bay) + "Norv_Map_UMLROSTP";
    VLCallout* callout = nullptr;
    ASSERT_TRUE(until([&] {
        callout = dynamic_cast<VLCallout*>(m->GetEngineView()->FindGraphicByName(tag));
        return callout != nullptr;
    }));
    auto tab = callout->GetTab(callout->GetFirstTabId());
    callout->EndTabEnumeration();
    ASSERT_TRUE(tab);
    // Laid out at its first paint.
    RECT link{};
    ASSERT_TRUE(until([&] {
        ElementHTMLite* e = tab->GetElement();
        if (!e) return false;
        std::vector<html::element> links = e->View().select("a");
        auto from_here = std::find_if(links.begin(), links.end(), [](const html::element& a) {
            return a.attribute("href").rfind(u"start_st:", 0) == 0;
        });
        if (from_here == links.end()) return false;
        link = e->View().element_rect(*from_here);
        const RECT content = tab->GetContentRect();
        return !IsRectEmpty(&link) && !IsRectEmpty(&content);
    }));
    const RECT content = tab->GetContentRect();
    const POINT link_at{mr.left + content.left + (link.left + link.right) / 2,
                        mr.top + content.top + (link.top + link.bottom) / 2};
    pump();
    imaging::picture opened = grab_frame();
    if (opened.width) norv_test::save_artefact(opened, "transport-x11-stop-callout.png");
    // The link is drawn where it is clicked: ink under its middle row.
    int link_ink = 0;
    for (int x0 = mr.left + content.left + link.left; x0 < mr.left + content.left + link.right; ++x0)
        for (int dy = -2; dy <= 2; ++dy)
            link_ink += !near_colour(opened.at(x0, link_at.y + dy), 0xFFFFFF, 60);
    EXPECT_GT(link_ink, (link.right - link.left) / 2);

    ASSERT_TRUE(click_at(link_at));
    ASSERT_TRUE(until([&] { return start->GetEditText() == name; }))
        << unicore::to_utf8(start->GetEditText());
    EXPECT_EQ(start->GetSelectedItem(), station);
    EXPECT_EQ(ribbon()->GetSelectedTab(), search_tab);
    pump();
    imaging::picture sent = grab_frame();
    if (sent.width) norv_test::save_artefact(sent, "transport-x11-stop-sent.png");

    // The start field shows the name: dark ink along a run at least as wide
    // as a few letters of it, where the empty field showed none.
    const int width = field_ink(sent, &first, &last);
    ASSERT_GE(first, 0) << "no text in the start field";
    EXPECT_GT(last - first, std::min<int>(static_cast<int>(name.size()) * 3, width / 2));
}

}  // namespace

// A search from the ribbon as a user makes one: the city window on the X11
// backend under a private Xvfb, the first letters of an organisation's name
// typed into the name field by xdotool (real key events through the X
// server, Cyrillic included), the suggestions dropped under the field, Enter,
// and the search in the directory pane with the typed name, its cards painted
// there (probed in the name colour); a street and a house typed and Enter,
// the building drawn in the selection colour on the map; a circle drawn with
// the radius tool and "Найти", the found organisations marked on the map
// where the server shows it.  Screenshots are
// kept as artefacts.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/rubric_tables.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_street.h"
#include "data/tbl_org.h"
#include "directory/directory_collection.h"
#include "directory/directory_org.h"
#include "directory/directory_page.h"
#include "directory/directory_result_list.h"
#include "directory/org_card.h"
#include "directory/page_view.h"
#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "mapview/infolayers/map_info_layer_data_storage.h"
#include "mapview/infolayers/norv_map_info_layer.h"
#include "mapview/map_view.h"
#include "mapview/tools/radius_tool.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bar.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"
#include "platform/win32/x11_backend.h"
#include "search/main_search_group.h"
#include "search/rubric_tree.h"
#include "shell/city/base_view.h"
#include "shell/city/city_window_context.h"
#include "storage/base_file.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "tests/support/xvfb.h"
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

bool have_xdotool() {
    return access("/usr/bin/xdotool", X_OK) == 0;
}

class SearchOnX11 : public city_window_fixture {
protected:
    void SetUp() override {
        if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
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
    // Runs xdotool with the arguments on the private server, pumping the
    // window's messages until it has ended; false when it failed.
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
        bool ended = norv_test::pump_until([this] { pump(); }, [&] {
            return waitpid(pid, &status, WNOHANG) == pid;
        });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        pump();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Types the text into the window that has the keyboard, letter after
    // letter, by xdotool: each Cyrillic letter first gets a key of its own
    // (see x_map_letters), so that no letter is read with another's key map.
    bool type(const std::u16string& text) {
        norv_test::x_map_letters(x, text);
        pump();
        return xdotool({"type", "--delay", "60", unicore::to_utf8(text)});
    }
    void save_screenshot(const std::string& name) {
        imaging::picture shot = norv_test::x_grab(x, win32_x11::x_window_of(frame_window()));
        if (shot.width) norv_test::save_artefact(shot, name);
    }
    Display* x = nullptr;
};

// The pixels of a picture in a colour (RGB).
int count_colour(const imaging::picture& p, COLORREF c) {
    uint32_t want = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    int n = 0;
    for (uint32_t v : p.pixels) n += (v & 0xFFFFFF) == want;
    return n;
}

// The colour of an organisation's name in its card.
constexpr COLORREF kCardName = RGB(7, 97, 59);

TEST_F(SearchOnX11, ANameTypedIntoTheNameFieldAndEnterSearchTheDirectory) {
    // No start list: the pane shows no card before the search.
    norv_test::window_city city;
    city.first_page = false;
    open(city, 1200, 860);
    NorvRibbonTab* tab = ribbon()->FindTab(u"Norv.SearchTab");
    ASSERT_NE(tab, nullptr);
    auto* group = dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(
        tab->FindGroup(u"Norv.Search.Main"));
    ASSERT_NE(group, nullptr);
    auto* name = dynamic_cast<NorvSearch::MainSearchOrgname*>(
        group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kOrgName));
    ASSERT_NE(name, nullptr);
    // The first word of the first organisation's name.
    NorvData::tbl_org* orgs = window_context()->GetBaseFile()->tables().get<NorvData::tbl_org>();
    ASSERT_NE(orgs, nullptr);
    std::u16string full = orgs->name_of(1);
    std::u16string typed = full.substr(0, std::min<size_t>(full.find(u' '), 5));
    ASSERT_GE(typed.size(), 3u) << unicore::to_utf8(full);

    RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
    RECT edit = name->GetEditRect();
    POINT at{bar.left + (edit.left + edit.right) / 2, bar.top + (edit.top + edit.bottom) / 2};
    std::string window = std::to_string(win32_x11::x_window_of(frame_window()));
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, std::to_string(at.x),
                         std::to_string(at.y), "click", "1"}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return name->HasFocus(); }));
    ASSERT_TRUE(type(typed));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); },
                                      [&] { return name->GetEditText() == typed; }))
        << unicore::to_utf8(name->GetEditText());
    // The suggestions under the field, the first one the organisation's.
    EXPECT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return name->IsDroppedDown(); }));
    ASSERT_GT(name->GetCount(), 0);
    EXPECT_EQ(name->GetSuggestions().front().text, full);
    // The list as the server shows it: its first entry's row is painted.
    // The list is asked for each time: it is made afresh whenever the
    // suggestions are refreshed, which may still happen after the last letter.
    ASSERT_NE(name->GetListBar(), nullptr);
    EXPECT_TRUE(norv_test::pump_until([this] { pump(); }, [&] {
        CXTPPopupBar* list = name->GetListBar();
        if (!list) return false;
        long v = norv_test::x_pixel(x, win32_x11::x_window_of(list->GetSafeHwnd()), 4, 4);
        return v >= 0 && v != 0;
    }));
    imaging::picture screen = norv_test::x_grab(x, DefaultRootWindow(x));
    if (screen.width) norv_test::save_artefact(screen, "search-x11-suggestions.png");

    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    ASSERT_NE(pane, nullptr);
    // The pane as the server shows it.
    auto pane_pixels = [&] {
        RECT r = rect_in_frame(pane->GetSafeHwnd());
        return norv_test::x_grab(x, win32_x11::x_window_of(frame_window()), r.left, r.top,
                                 r.right - r.left, r.bottom - r.top);
    };
    imaging::picture empty = pane_pixels();
    ASSERT_GT(empty.width, 0u);
    EXPECT_EQ(count_colour(empty, kCardName), 0);
    size_t before = pane->GetHistory().GetCount();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); },
                                      [&] { return pane->GetHistory().GetCount() > before; }));
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Основной поиск: Название: " + typed);
    _bstr_t key(u"norv_name");
    _variant_t value;
    ASSERT_EQ(pane->GetCurrentCriteria()->get_Criterion(key.raw(), &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(bstr_view(value.bstrVal)), typed);
    EXPECT_FALSE(name->IsDroppedDown());
    // The cards painted in the pane: the organisations' names in their
    // colour, which the empty pane had none of.
    imaging::picture cards;
    EXPECT_TRUE(norv_test::pump_until([this] { pump(); }, [&] {
        cards = pane_pixels();
        return count_colour(cards, kCardName) > 20;
    }));
    if (cards.width) norv_test::save_artefact(cards, "search-x11-cards.png");
    save_screenshot("search-x11-searched.png");
}

// The colour of the map's selection (yellow).
constexpr COLORREF kMapSelection = RGB(255, 255, 0);

TEST_F(SearchOnX11, AStreetAndAHouseTypedAndEnterSelectTheBuildingOnTheMap) {
    open({}, 1200, 860);
    auto* group = dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(
        ribbon()->FindTab(u"Norv.SearchTab")->FindGroup(u"Norv.Search.Main"));
    ASSERT_NE(group, nullptr);
    auto* street = dynamic_cast<NorvSearch::MainSearchStreet*>(
        group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kStreet));
    auto* house = dynamic_cast<NorvSearch::MainSearchBuilding*>(
        group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kHouse));
    ASSERT_TRUE(street && house);
    // The first house with a map object, its street and number.
    NorvData::base_file* file = window_context()->GetBaseFile();
    auto* houses = file->tables().get<NorvData::tbl_address_elem>();
    ASSERT_NE(houses, nullptr);
    uint32_t address = 0;
    for (uint32_t a = 1; a <= houses->size() && !address; ++a)
        if (houses->map_oid_of(a)) address = a;
    ASSERT_NE(address, 0u);
    auto record = houses->new_query_address()->read(address);
    ASSERT_TRUE(record);
    const std::u16string street_name = record->street.text(), number = record->building;
    ASSERT_FALSE(street_name.empty() || number.empty());

    std::string window = std::to_string(win32_x11::x_window_of(frame_window()));
    RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
    auto click_into = [&](NorvSearch::SearchComboSubStrBase* f) {
        RECT e = f->GetEditRect();
        return xdotool({"mousemove", "--window", window,
                        std::to_string(bar.left + (e.left + e.right) / 2),
                        std::to_string(bar.top + (e.top + e.bottom) / 2), "click", "1"}) &&
               norv_test::pump_until([this] { pump(); }, [&] { return f->HasFocus(); });
    };
    ASSERT_TRUE(click_into(street));
    ASSERT_TRUE(type(street_name));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); },
                                      [&] { return street->GetEditText() == street_name; }))
        << unicore::to_utf8(street->GetEditText());
    ASSERT_TRUE(xdotool({"key", "Escape"}));  // the street's suggestions closed
    ASSERT_TRUE(click_into(house));
    ASSERT_TRUE(type(number));
    ASSERT_TRUE(norv_test::pump_until(
        [this] { pump(); },
        [&] { return house->GetEditText() == number && house->GetSelectedItem() != 0; }))
        << unicore::to_utf8(house->GetEditText());

    // The map as the server shows it, before and after the search.
    NorvMap::MapView* view = map();
    ASSERT_NE(view, nullptr);
    auto map_pixels = [&] {
        RECT r = rect_in_frame(view->GetSafeHwnd());
        return norv_test::x_grab(x, win32_x11::x_window_of(frame_window()), r.left, r.top,
                                 r.right - r.left, r.bottom - r.top);
    };
    ASSERT_FALSE(view->HasSelection());
    imaging::picture before = map_pixels();
    ASSERT_GT(before.width, 0u);
    EXPECT_EQ(count_colour(before, kMapSelection), 0);
    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    ASSERT_NE(pane, nullptr);
    size_t searches = pane->GetHistory().GetCount();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(norv_test::pump_until(
        [this] { pump(); }, [&] { return pane->GetHistory().GetCount() > searches; }));
    EXPECT_EQ(pane->GetCurrentSearchCaption(),
              u"Основной поиск: Адрес: " + street_name + u", " + number);
    EXPECT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return view->HasSelection(); }));
    // The building drawn in the selection's colour.
    imaging::picture after;
    EXPECT_TRUE(norv_test::pump_until([this] { pump(); }, [&] {
        after = map_pixels();
        return count_colour(after, kMapSelection) > 20;
    }));
    if (after.width) norv_test::save_artefact(after, "search-x11-building-selected.png");
    save_screenshot("search-x11-address-searched.png");
}

TEST_F(SearchOnX11, ACircleDrawnAndFindMarkTheOrganisationsInIt) {
    // No start list: nothing is marked on the map before the search.
    norv_test::window_city city;
    city.first_page = false;
    open(city, 1200, 860);
    auto* group = dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(
        ribbon()->FindTab(u"Norv.SearchTab")->FindGroup(u"Norv.Search.Main"));
    ASSERT_NE(group, nullptr);
    NorvMap::MapView* view = map();
    ASSERT_NE(view, nullptr);
    Window xw = win32_x11::x_window_of(frame_window());
    std::string window = std::to_string(xw);
    const RECT m = rect_in_frame(view->GetSafeHwnd());
    auto map_pixels = [&] {
        return norv_test::x_grab(x, xw, m.left, m.top, m.right - m.left, m.bottom - m.top);
    };
    // The radius tool, and a circle of 80 pixels drawn about the middle of
    // the map with two clicks.
    view->SetTool(VLToolDrawCircle::kId, true);
    pump();
    auto* tool = dynamic_cast<VLToolDrawCircle*>(view->GetEngineView()->GetTool(VLToolDrawCircle::kId));
    ASSERT_NE(tool, nullptr);
    const POINT c{(m.left + m.right) / 2, (m.top + m.bottom) / 2};
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, std::to_string(c.x),
                         std::to_string(c.y), "click", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, std::to_string(c.x + 80),
                         std::to_string(c.y)}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return tool->HasCircle(); }));
    ASSERT_GT(tool->Radius(), 0);
    ASSERT_TRUE(group->IsSearchEnabled());
    const GeoPoint centre = tool->Centre();
    const double radius = tool->Radius();
    imaging::picture before = map_pixels();
    ASSERT_GT(before.width, 0u);

    // "Найти".
    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    ASSERT_NE(pane, nullptr);
    size_t searches = pane->GetHistory().GetCount();
    group->RefreshControls();
    pump();
    CXTPControl* find = group->GetControls()->FindControl(group->GetSearchButtonId());
    ASSERT_TRUE(find && find->IsEnabled());
    RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
    RECT b = find->GetRect();
    ASSERT_TRUE(xdotool({"mousemove", "--window", window,
                         std::to_string(bar.left + (b.left + b.right) / 2),
                         std::to_string(bar.top + (b.top + b.bottom) / 2), "click", "1"}));
    ASSERT_TRUE(norv_test::pump_until(
        [this] { pump(); }, [&] { return pane->GetHistory().GetCount() > searches; }));
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Основной поиск: Поиск в заданном радиусе");
    EXPECT_NE(view->GetCurrentToolId(), VLToolDrawCircle::kId);

    // The organisations found, and the buildings of their cards marked on
    // the buildings' information layer: some of them in the circle.
    std::shared_ptr<NorvDirectory::DirectoryResultList> found;
    NorvDirectory::PageView* org_page = nullptr;
    for (const auto& page : pane->GetPages())
        if (auto list = page->GetPage().GetResults(); list && list->GetCount()) {
            found = list;
            org_page = page.get();
            break;
        }
    ASSERT_TRUE(found && org_page);
    auto state = NorvDirectory::GetOrgDirectoryState(org_page->GetPage().GetDirectory());
    ASSERT_TRUE(state);
    NorvMap::NorvMapInfoLayer* layer = NorvMap::BuildingsInfoLayer(*window_context(), false);
    ASSERT_NE(layer, nullptr);
    const int32_t common_key = layer->KeyOfBlock(state->common_block);
    const int32_t adv_key = layer->KeyOfBlock(state->advertiser_block);
    std::vector<GeoPoint> marked;
    for (const auto& [building, e] : state->buildings) {
        if (!e.has_point) continue;
        const std::vector<int32_t>* keys = layer->GetDataStorage()->KeysAt(GeoPoint{e.x, e.y});
        ASSERT_NE(keys, nullptr) << building;
        EXPECT_EQ(std::count(keys->begin(), keys->end(), common_key) +
                      std::count(keys->begin(), keys->end(), adv_key),
                  1)
            << building;
        double dx = double(e.x) - centre.x, dy = double(e.y) - centre.y;
        if (dx * dx + dy * dy <= radius * radius) marked.push_back(GeoPoint{e.x, e.y});
    }
    ASSERT_FALSE(marked.empty());
    // The marks as the server shows them: the map's pixels about each
    // marked building differ from those before the search.
    IVLScreen* screen = view->GetEngineView()->GetScreen();
    ASSERT_NE(screen, nullptr);
    auto changed_at = [&](const imaging::picture& now, POINT p) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                int px = p.x + dx, py = p.y + dy;
                if (px < 0 || py < 0 || px >= int(now.width) || py >= int(now.height)) continue;
                if ((now.at(px, py) & 0xFFFFFF) != (before.at(px, py) & 0xFFFFFF)) return true;
            }
        return false;
    };
    imaging::picture after;
    EXPECT_TRUE(norv_test::pump_until([this] { pump(); }, [&] {
        after = map_pixels();
        if (after.width != before.width || after.height != before.height) return false;
        for (const GeoPoint& g : marked) {
            POINT p{};
            screen->MapToDevice(&g, &p, 1);
            if (!changed_at(after, p)) return false;
        }
        return true;
    }));
    if (after.width) norv_test::save_artefact(after, "search-x11-radius-marks.png");
    save_screenshot("search-x11-radius-searched.png");
}

// The first rubric of the city without the mark of a featured one, and the
// first letters to type of it (its first word, at most five letters).
std::u16string first_rubric(NorvData::base_file* file, std::u16string* typed) {
    auto* rubrics = file->tables().get<NorvData::tbl_rub3>();
    std::u16string name = rubrics ? NorvSearch::RubricDisplayName(rubrics->name(1)) : u"";
    *typed = name.substr(0, std::min<size_t>(name.find(u' '), 5));
    return name;
}

TEST_F(SearchOnX11, ARubricTypedIntoTheRubricFieldIsClickedInItsTreeAndSearched) {
    open({}, 1200, 860);
    NorvRibbonTab* tab = ribbon()->FindTab(u"Norv.SearchTab");
    ASSERT_NE(tab, nullptr);
    auto* group =
        dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(tab->FindGroup(u"Norv.Search.Main"));
    ASSERT_NE(group, nullptr);
    auto* rubric = dynamic_cast<NorvSearch::MainSearchRub*>(
        group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kRubric));
    ASSERT_NE(rubric, nullptr);
    std::u16string typed;
    std::u16string name = first_rubric(window_context()->GetBaseFile(), &typed);
    ASSERT_GE(typed.size(), 3u) << unicore::to_utf8(name);

    RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
    RECT edit = rubric->GetEditRect();
    POINT at{bar.left + (edit.left + edit.right) / 2, bar.top + (edit.top + edit.bottom) / 2};
    std::string window = std::to_string(win32_x11::x_window_of(frame_window()));
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, std::to_string(at.x),
                         std::to_string(at.y), "click", "1"}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); }, [&] { return rubric->HasFocus(); }));
    ASSERT_TRUE(type(typed));
    ASSERT_TRUE(norv_test::pump_until(
        [this] { pump(); },
        [&] { return rubric->GetEditText() == typed && rubric->IsDroppedDown(); }))
        << unicore::to_utf8(rubric->GetEditText()) << " typed " << unicore::to_utf8(typed)
        << (rubric->IsDroppedDown() ? " dropped down" : " not dropped down");
    NorvSearch::NorvCustomTreeCtrl& tree = rubric->GetTreePopupWindow()->GetTree();
    HTREEITEM item = tree.FindItemByData(1 * 8 + 3);
    ASSERT_NE(item, nullptr);
    // The tree as the server shows it: the typed letters marked in green,
    // rubrics in blue, in the drop-down under the field.
    // The drop-down's window is asked for each time: the list is opened
    // afresh when the field's suggestions are refreshed after a letter, and
    // a refresh may still come after the last one.
    ASSERT_NE(rubric->GetDropDownBar(), nullptr);
    imaging::picture shown;
    EXPECT_TRUE(norv_test::pump_until(
        [this] { pump(); },
        [&] {
            CXTPPopupBar* drop = rubric->GetDropDownBar();
            shown = drop ? norv_test::x_grab(x, win32_x11::x_window_of(drop->GetSafeHwnd()))
                         : imaging::picture{};
            return count_colour(shown, NorvSearch::NorvCustomTreeCtrl::kHighlight) > 20 &&
                   count_colour(shown, NorvSearch::NorvCustomTreeCtrl::kRubric) > 20;
        }));
    if (shown.width) norv_test::save_artefact(shown, "search-x11-rubric-tree.png");
    imaging::picture screen = norv_test::x_grab(x, DefaultRootWindow(x));
    if (screen.width) norv_test::save_artefact(screen, "search-x11-rubric-drop-down.png");
    // A click on the rubric chooses it and searches.
    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    ASSERT_NE(pane, nullptr);
    size_t before = pane->GetHistory().GetCount();
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(item, &r, true));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree.GetSafeHwnd(), &p);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); },
                                      [&] { return pane->GetHistory().GetCount() > before; }));
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Основной поиск: Рубрика: " + name);
    EXPECT_EQ(rubric->GetEditText(), name);
    EXPECT_FALSE(rubric->IsDroppedDown());
    save_screenshot("search-x11-rubric-searched.png");
}

TEST_F(SearchOnX11, TheRubricatorDialogFiltersAndSearchesWithTheKeyboard) {
    open({}, 1200, 860);
    auto* group = dynamic_cast<NorvSearch::NorvMainSearchRibbonGroup*>(
        ribbon()->FindTab(u"Norv.SearchTab")->FindGroup(u"Norv.Search.Main"));
    ASSERT_NE(group, nullptr);
    CXTPControl* button =
        group->GetControls()->FindControl(NorvSearch::NorvMainSearchRibbonGroup::kRubricator);
    ASSERT_NE(button, nullptr);
    std::u16string typed;
    std::u16string name = first_rubric(window_context()->GetBaseFile(), &typed);
    ASSERT_GE(typed.size(), 3u);
    RECT bar = rect_in_frame(ribbon()->GetSafeHwnd());
    RECT b = button->GetRect();
    std::string window = std::to_string(win32_x11::x_window_of(frame_window()));
    ASSERT_TRUE(
        xdotool({"mousemove", "--window", window, std::to_string(bar.left + (b.left + b.right) / 2),
                 std::to_string(bar.top + (b.top + b.bottom) / 2), "click", "1"}));
    ASSERT_TRUE(
        norv_test::pump_until([this] { pump(); }, [&] { return group->IsRubricatorVisible(); }));
    NorvSearch::NorvRubricatorDlg* dlg = group->GetRubricator();
    ASSERT_NE(dlg, nullptr);
    unsigned long dlg_window = win32_x11::x_window_of(dlg->GetSafeHwnd());
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); },
                                      [&] { return norv_test::x_viewable(x, dlg_window); }));
    ASSERT_TRUE(norv_test::pump_until(
        [this] { pump(); }, [&] { return GetFocus() == dlg->GetFilterEdit().GetSafeHwnd(); }));
    ASSERT_TRUE(type(typed));
    ASSERT_TRUE(norv_test::pump_until(
        [this] { pump(); },
        [&] { return dlg->GetFilterEdit().GetText() == typed && dlg->GetTree().GetCount() > 0; }));
    imaging::picture shown;
    EXPECT_TRUE(norv_test::pump_until(
        [this] { pump(); },
        [&] {
            shown = norv_test::x_grab(x, dlg_window);
            return count_colour(shown, NorvSearch::NorvCustomTreeCtrl::kHighlight) > 20;
        }));
    if (shown.width) norv_test::save_artefact(shown, "search-x11-rubricator.png");
    NorvDirectory::DirectoryCollection* pane = window_context()->GetDirectoryCollection();
    size_t before = pane->GetHistory().GetCount();
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(norv_test::pump_until([this] { pump(); },
                                      [&] { return pane->GetHistory().GetCount() > before; }));
    // The first rubric found is the city's first.
    EXPECT_EQ(pane->GetCurrentSearchCaption(), u"Рубрика: " + name);
    EXPECT_EQ(dlg->GetFilterEdit().GetText(), name);
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(
        norv_test::pump_until([this] { pump(); }, [&] { return !group->IsRubricatorVisible(); }));
}

}  // namespace

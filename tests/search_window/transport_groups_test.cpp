// The route and transport search groups in their city window (headless):
// a journey search from the route group runs behind the route calculation
// window and fills the transport page with journey cards whose "show"
// link starts the map's transport selection; picked stops fill the pending
// field; a stop callout's journey links bring the route group forward and
// fill its start or finish field;
// the transport group searches routes by number and by stop; the fields'
// captions keep a stop's name as it is and their descriptions escape it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "directory/directory_collection.h"
#include "directory/directory_page.h"
#include "directory/directory_result_list.h"
#include "directory/page_view.h"
#include "directory/transport_cards.h"
#include "map/view/map_view.h"
#include "mapview/callouts/callout.h"
#include "mapview/callouts/callout_tab.h"
#include "mapview/map_notify_consumer.h"
#include "mapview/map_view.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/shell/message_box.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"
#include "search/transport_search_groups.h"
#include "shell/dialogs/find_route_dialog.h"
#include "shell/city/city_window_context.h"
#include "shell/services/view_actions.h"
#include "storage/base_file.h"
#include "tests/shell/citywindow/city_window_fixture.h"
#include "tests/support/inspect_tool.h"
#include "transport/network.h"
#include "transport/route_calculator.h"
#include "ui/ribbon/norv_main_ribbon_bar.h"
#include "ui/ribbon/norv_ribbon_tab.h"
#include "util/resource_string.h"
#include "util/text.h"
#include "util/utf8.h"

using namespace citywindow_test;

namespace {

class TransportGroups : public city_window_fixture {
protected:
    void SetUp() override {
        city_window_fixture::SetUp();
        platform::set_message_box_hook(
            [this](const std::string&, const std::string& text, unsigned) {
                boxes.push_back(unicore::from_utf8(text));
            });
    }
    void TearDown() override {
        platform::set_message_box_hook(nullptr);
        city_window_fixture::TearDown();
    }
    // The test city, or the demo city (whose map has the stop layer).
    void open_window(bool demo = false) {
        if (demo) {
            path = dir / "city.vldat";
            std::filesystem::copy_file(norv_test::tool_dir() + "/demo.vldat", path,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        open({}, 1200, 860, !demo);
        NorvRibbonTab* tab = ribbon()->FindTab(u"Norv.SearchTab");
        ASSERT_NE(tab, nullptr);
        route = dynamic_cast<NorvSearch::NorvRouteSearchRibbonGroup*>(
            tab->FindGroup(u"Norv.Search.Route"));
        transport = dynamic_cast<NorvSearch::NorvTransportSearchRibbonGroup*>(
            tab->FindGroup(u"Norv.Search.Transport"));
        ASSERT_NE(route, nullptr);
        ASSERT_NE(transport, nullptr);
        network = NorvRouter::Network::Create(window_context()->GetBaseFile());
        ASSERT_TRUE(network);
        boxes.clear();  // those of the start-up (no help file beside the tests)
    }
    template <class F>
    F* field(NorvSearch::NorvSearchGroup* g, int id) {
        return dynamic_cast<F*>(g->GetControls()->FindControl(id));
    }
    // Two stations with journeys between them (and not one walk apart).
    bool journey_stations(uint32_t& from, uint32_t& to) {
        const auto& stations = network->Stations();
        for (size_t i = 1; i < stations.size(); ++i) {
            auto calc = NorvRouter::RouteCalculator::Create(network, stations[0].id, stations[i].id);
            if (calc->StartAndEndOverlap()) continue;
            auto result = calc->Calculate();
            if (result && !result->journeys.empty()) {
                from = stations[0].id;
                to = stations[i].id;
                return true;
            }
        }
        return false;
    }
    std::shared_ptr<NorvDirectory::DirectoryResultList> transport_results() {
        for (const auto& page : window_context()->GetDirectoryCollection()->GetPages())
            if (page->GetPage().GetTag() == u"Norv.DirPage.Transport")
                return page->GetPage().GetResults();
        return nullptr;
    }
    uint32_t criterion(const char16_t* key) {
        _bstr_t name(key);
        _variant_t v;
        auto* set = window_context()->GetDirectoryCollection()->GetCurrentCriteria();
        if (!set || set->get_Criterion(name.raw(), &v) != S_OK) return 0;
        v.ChangeType(VT_UINT);
        return v.uintVal;
    }
    std::u16string name_of(uint32_t station) { return network->StationByRow(station)->name; }

    NorvSearch::NorvRouteSearchRibbonGroup* route = nullptr;
    NorvSearch::NorvTransportSearchRibbonGroup* transport = nullptr;
    std::shared_ptr<const NorvRouter::Network> network;
    std::vector<std::u16string> boxes;
};

TEST_F(TransportGroups, AJourneySearchFromTheRouteGroupGivesCardsThatDrawTheJourney) {
    open_window();
    uint32_t from = 0, to = 0;
    ASSERT_TRUE(journey_stations(from, to));
    EXPECT_FALSE(route->IsSearchEnabled());
    // A text that names no stop chooses nothing.
    EXPECT_FALSE(route->SetStartStationText(u"Нет такой остановки"));
    EXPECT_TRUE(route->SetStartStationText(name_of(from)));
    EXPECT_FALSE(route->IsSearchEnabled());  // the finish is still missing
    CXTPControl* find = route->GetControls()->FindControl(route->GetSearchButtonId());
    ASSERT_NE(find, nullptr);
    find->OnUpdate();
    EXPECT_FALSE(find->IsEnabled());
    EXPECT_EQ(find->GetDescription(), unicore::load_resource_string(284));
    EXPECT_TRUE(route->SetFinishStationText(name_of(to)));
    EXPECT_TRUE(route->IsSearchEnabled());
    find->OnUpdate();
    EXPECT_TRUE(find->IsEnabled());
    EXPECT_EQ(find->GetDescription(), unicore::load_resource_string(283));
    auto query = route->BuildQuery();
    ASSERT_TRUE(query);
    EXPECT_EQ(query->caption, u"Поиск проезда: Начальная остановка: " + name_of(from));

    route->StartSearch();
    pump();
    for (const auto& b : boxes) ADD_FAILURE() << unicore::to_utf8(b);
    EXPECT_EQ(criterion(u"norv_start_station:idx"), from);
    EXPECT_EQ(criterion(u"norv_end_station:idx"), to);
    auto results = transport_results();
    ASSERT_TRUE(results);
    ASSERT_GT(results->GetCount(), 0u);
    // The cards are the finder's journeys, in its order.
    auto expected = NorvRouter::RouteCalculator::Create(network, from, to)->Calculate();
    ASSERT_TRUE(expected);
    ASSERT_EQ(results->GetCount(), expected->journeys.size());
    NorvCore::IDirectoryViewCellController* card = results->GetAt(0);
    std::u16string html = NorvDirectory::TransportCardContent(card);
    EXPECT_NE(html.find(u"Показать на карте"), std::u16string::npos);

    // "Показать на карте" reaches the window's map (this city's map has no
    // route lines; the X11 test draws a journey of the demo city).
    NorvCore::IDirectoryHTMLViewCellControllerPtr h(card);
    ASSERT_TRUE(h);
    std::u16string link = u"norv_showroute_part:" +
                          unicore::from_utf8(std::to_string(NorvDirectory::JourneyCardNumber(card)));
    _bstr_t l(link);
    EXPECT_EQ(h->OnLink(l.raw()), S_OK);
    pump();
    EXPECT_EQ(map()->GetSelectionKind(), "tr");
}

TEST_F(TransportGroups, EachGroupShowsItsPictureAndItsRowsInOrder) {
    open_window();
    for (NorvSearch::NorvSearchGroup* g :
         std::initializer_list<NorvSearch::NorvSearchGroup*>{route, transport}) {
        // The group's picture at its own 48 pixels, left of the fields.
        CXTPControl* picture = g->GetControls()->FindControl(g->GetPictureId());
        ASSERT_NE(picture, nullptr);
        RECT p = picture->GetRect();
        EXPECT_EQ(p.right - p.left, 48);
        EXPECT_EQ(p.bottom - p.top, 48);
        int first = g == route ? route->kStart : transport->kRoute;
        int second = g == route ? route->kFinish : transport->kStation;
        RECT a = g->GetControls()->FindControl(first)->GetRect();
        RECT b = g->GetControls()->FindControl(second)->GetRect();
        EXPECT_GE(a.left, p.right);
        EXPECT_LT(a.top, b.top);  // start above finish, route above stop
        EXPECT_EQ(a.left, b.left);
    }
}

TEST_F(TransportGroups, TheSearchShowsTheCalculationWindowAndEscStopsIt) {
    open_window();
    uint32_t from = 0, to = 0;
    ASSERT_TRUE(journey_stations(from, to));
    ASSERT_TRUE(route->SetStartStationText(name_of(from)));
    ASSERT_TRUE(route->SetFinishStationText(name_of(to)));
    // The window shows the two stops while its worker runs; Esc then.
    std::vector<std::u16string> lines;
    bool escape = true;
    auto previous = NorvShell::SetRouteDialogObserver([&](NorvShell::FindRouteDlg& d, bool worker) {
        if (!worker) return;
        EXPECT_TRUE(d.IsRunning());
        EXPECT_TRUE(IsWindowVisible(d.GetHwnd()));
        lines = {d.Line(1), d.Line(2), d.Line(3)};
        if (escape) SendMessageW(d.GetHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    route->StartSearch();
    pump();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"Выполняется расчет маршрута");
    EXPECT_EQ(lines[1], u"от остановки \"" + name_of(from) + u"\"");
    EXPECT_EQ(lines[2], u"до остановки \"" + name_of(to) + u"\"");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], unicore::load_resource_string(239));
    // The window goes on: the same search again, not stopped, gives cards.
    escape = false;
    boxes.clear();
    lines.clear();
    route->StartSearch();
    pump();
    NorvShell::SetRouteDialogObserver(previous);
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_TRUE(boxes.empty());
    auto results = transport_results();
    ASSERT_TRUE(results);
    EXPECT_GT(results->GetCount(), 0u);
}

TEST_F(TransportGroups, EqualStopsAreRefusedWithTheirMessage) {
    open_window();
    uint32_t from = 0, to = 0;
    ASSERT_TRUE(journey_stations(from, to));
    ASSERT_TRUE(route->SetStartStationText(name_of(from)));
    ASSERT_TRUE(route->SetFinishStationText(name_of(from)));
    route->StartSearch();
    pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], unicore::load_resource_string(236));
}

TEST_F(TransportGroups, APickedStopGoesToThePendingField) {
    open_window();
    auto* start = field<NorvSearch::RouteTrasportStation>(route, route->kStart);
    auto* finish = field<NorvSearch::RouteTrasportStation>(route, route->kFinish);
    ASSERT_TRUE(start && finish);
    const std::u16string a = network->Stations()[0].name, b = network->Stations()[1].name;
    // Nothing pending: nothing changes.
    EXPECT_FALSE(route->ApplyPickedStation(a));
    EXPECT_TRUE(start->GetText().empty());
    // The start button, pressed twice, leaves no pick pending.
    route->PickStartStation();
    EXPECT_TRUE(route->IsStartPickPending());
    EXPECT_EQ(map()->GetCurrentToolId(), route->kPickTool);
    route->PickStartStation();
    EXPECT_FALSE(route->IsStartPickPending());
    // Start pressed, then the finish field takes the keyboard: the finish.
    route->PickStartStation();
    finish->OnFocusChanged(true);
    EXPECT_TRUE(route->IsFinishPickPending());
    EXPECT_FALSE(route->IsStartPickPending());
    EXPECT_TRUE(route->ApplyPickedStation(b));
    EXPECT_EQ(finish->GetText(), b);
    EXPECT_TRUE(start->GetText().empty());
    EXPECT_FALSE(route->IsFinishPickPending());
    // Through the window, as the map reports a picked bay.
    route->PickStartStation();
    window_context()->PickRouteStation(network->Stations()[0].bays.at(0).map_object_id);
    EXPECT_EQ(start->GetText(), a);
    EXPECT_NE(start->GetSelectedItem(), 0u);
}

// The texts a field lists.
std::vector<std::u16string> listed(NorvSearch::SearchComboBox* f) {
    std::vector<std::u16string> out;
    for (int i = 0; i < f->GetCount(); ++i) out.push_back(f->GetItemText(i));
    return out;
}

TEST_F(TransportGroups, TheRouteFieldSuggestsFromTheFirstLetterAndTheStopFieldFromTheSecond) {
    open_window();
    auto* number = field<NorvSearch::TransportSearchRoute>(transport, transport->kRoute);
    auto* stop = field<NorvSearch::TransportSearchStation>(transport, transport->kStation);
    ASSERT_TRUE(number && stop);
    ASSERT_FALSE(network->Routes().empty());
    auto put = [&](NorvSearch::SearchComboSubStrBase* f, const std::u16string& text) {
        f->SetEditText(text);
        f->OnEditChanged();
        pump();
    };
    auto has = [](const std::vector<std::u16string>& list, const std::u16string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    };
    // A route: nothing for an empty field, its number from its first letter.
    const std::u16string route_name = network->Routes()[0].name;
    ASSERT_FALSE(route_name.empty());
    put(number, u"");
    EXPECT_EQ(number->GetCount(), 0);
    put(number, route_name.substr(0, 1));
    std::vector<std::u16string> routes = listed(number);
    ASSERT_FALSE(routes.empty());
    ASSERT_LE(routes.size(), NorvSearch::SearchComboSubStrBase::kShownSuggestions + 1);
    if (routes.size() <= NorvSearch::SearchComboSubStrBase::kShownSuggestions) {
        EXPECT_TRUE(has(routes, route_name)) << unicore::to_utf8(route_name);
    }
    // The numbers of both directions are listed once.
    std::vector<std::u16string> sorted = routes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // A stop: nothing for one letter, its name from the second.
    const std::u16string stop_name = network->Stations()[0].name;
    ASSERT_GE(stop_name.size(), 2u);
    put(stop, stop_name.substr(0, 1));
    EXPECT_EQ(stop->GetCount(), 0);
    put(stop, stop_name.substr(0, 2));
    std::vector<std::u16string> stops = listed(stop);
    ASSERT_FALSE(stops.empty());
    ASSERT_LE(stops.size(), NorvSearch::SearchComboSubStrBase::kShownSuggestions + 1);
    if (stops.size() <= NorvSearch::SearchComboSubStrBase::kShownSuggestions) {
        EXPECT_TRUE(has(stops, stop_name)) << unicore::to_utf8(stop_name);
    }
    // Back to one letter: the list goes.
    put(stop, stop_name.substr(0, 1));
    EXPECT_EQ(stop->GetCount(), 0);
}

TEST_F(TransportGroups, AStopCalloutsJourneyLinksFillTheRouteGroup) {
    open_window(true);
    uint32_t from = 0, to = 0;
    ASSERT_TRUE(journey_stations(from, to));
    // The callout of each stop, and the links its text holds.
    auto links_of = [&](uint32_t station, std::u16string* start, std::u16string* finish) {
        const uint32_t bay = network->StationByRow(station)->bays.at(0).map_object_id;
        window_context()->GetViewActions().ShowStopCallout(station);
        IVLMapView* view = map()->GetEngineView();
        // The callout the window's controllers fill is tagged with the
        // object and its layer's table.
        auto* callout = dynamic_cast<VLCallout*>(
            view->FindGraphicByName("i_" + std::to_string(bay) + "Norv_Map_UMLROSTP"));
        if (!callout) return static_cast<VLCallout*>(nullptr);
        auto* tab = dynamic_cast<CalloutTab*>(callout->GetTab(callout->GetFirstTabId()).get());
        callout->EndTabEnumeration();
        if (!tab) return static_cast<VLCallout*>(nullptr);
        const std::u16string& html = tab->GetText();
        auto href = [&](const std::u16string& prefix) {
            size_t at = html.find(u"href=\"" + prefix);
            if (at == std::u16string::npos) return std::u16string();
            at += 6;
            return html.substr(at, html.find(u'"', at) - at);
        };
        *start = href(u"start_st:");
        *finish = href(u"finish_st:");
        EXPECT_NE(html.find(u"Проезд: "), std::u16string::npos) << unicore::to_utf8(html);
        return callout;
    };
    std::u16string start_link, finish_link, unused;
    VLCallout* callout = links_of(from, &start_link, &unused);
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(start_link, u"start_st:" + unicore::decimal_text(from));
    EXPECT_EQ(unused, u"finish_st:" + unicore::decimal_text(from));

    auto* start = field<NorvSearch::RouteTrasportStation>(route, route->kStart);
    auto* finish = field<NorvSearch::RouteTrasportStation>(route, route->kFinish);
    ASSERT_TRUE(start && finish);
    // Another tab is the current one: the link brings the search tab forward.
    NorvRibbonTab* search_tab = ribbon()->FindTab(u"Norv.SearchTab");
    for (int i = 0; i < ribbon()->GetTabCount(); ++i)
        if (ribbon()->GetTab(i) != search_tab && ribbon()->GetTab(i)->IsVisible()) {
            ribbon()->SetCurSel(ribbon()->GetTab(i));
            break;
        }
    ASSERT_NE(ribbon()->GetSelectedTab(), search_tab);

    // Clicked as the callout hears a click on its link.
    callout->OnLink(start_link);
    EXPECT_EQ(ribbon()->GetSelectedTab(), search_tab);
    EXPECT_EQ(start->GetText(), name_of(from));
    EXPECT_EQ(start->GetSelectedItem(), from);
    EXPECT_TRUE(finish->GetText().empty());
    EXPECT_TRUE(route->IsHighlighted());
    EXPECT_EQ(window_context()->GetHighlightedRouteGroup(), route);

    callout = links_of(to, &unused, &finish_link);
    ASSERT_NE(callout, nullptr);
    EXPECT_EQ(finish_link, u"finish_st:" + unicore::decimal_text(to));
    callout->OnLink(finish_link);
    EXPECT_EQ(finish->GetText(), name_of(to));
    EXPECT_EQ(start->GetText(), name_of(from));
    ASSERT_TRUE(route->IsSearchEnabled());
    route->StartSearch();
    pump();
    for (const auto& b : boxes) ADD_FAILURE() << unicore::to_utf8(b);
    EXPECT_EQ(criterion(u"norv_start_station:idx"), from);
    EXPECT_EQ(criterion(u"norv_end_station:idx"), to);

    // The light goes out at the first idle pass after 1200 ms.
    let_time_pass(NorvShell::CityWindowContext::kRouteGroupHighlightMs + 100);
    pump();
    EXPECT_FALSE(route->IsHighlighted());
    EXPECT_EQ(window_context()->GetHighlightedRouteGroup(), nullptr);

    // Links with no stop behind them change nothing and open nothing.
    for (const char16_t* bad : {u"start_st:", u"start_st:12x", u"start_st:-1", u"finish_st:0",
                                u"finish_st:99999999999", u"finish_st:4000000000",
                                u"start_st: 1", u"start_st:1:2"}) {
        callout->OnLink(bad);
        EXPECT_EQ(start->GetText(), name_of(from)) << unicore::to_utf8(bad);
        EXPECT_EQ(finish->GetText(), name_of(to)) << unicore::to_utf8(bad);
        EXPECT_FALSE(route->IsHighlighted()) << unicore::to_utf8(bad);
    }
}

TEST_F(TransportGroups, TheTransportGroupSearchesRoutesByNumberAndByStop) {
    open_window();
    auto* number = field<NorvSearch::TransportSearchRoute>(transport, transport->kRoute);
    auto* stop = field<NorvSearch::TransportSearchStation>(transport, transport->kStation);
    ASSERT_TRUE(number && stop);
    EXPECT_FALSE(transport->IsSearchEnabled());
    ASSERT_FALSE(network->Routes().empty());
    const std::u16string route_name = network->Routes()[0].name;
    number->SetEditText(route_name);
    number->OnEditChanged();
    auto q = transport->BuildQuery();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->caption, u"Поиск транспорта: Маршрут: " + route_name);
    transport->StartSearch();
    pump();
    auto results = transport_results();
    ASSERT_TRUE(results);
    size_t expected = 0;
    for (const auto& r : network->Routes())
        if (r.name.find(route_name) != std::u16string::npos) ++expected;
    EXPECT_EQ(results->GetCount(), expected);
    // Typing a stop empties the number, and back.
    const std::u16string stop_name = network->Stations()[0].name;
    stop->SetEditText(stop_name);
    stop->OnEditChanged();
    EXPECT_TRUE(number->GetText().empty());
    stop->EnsureFresh();
    EXPECT_EQ(stop->GetSelectedItem(), network->Stations()[0].id);
    transport->StartSearch();
    pump();
    EXPECT_EQ(criterion(u"norv_station:idx"), network->Stations()[0].id);
    results = transport_results();
    ASSERT_TRUE(results);
    EXPECT_GT(results->GetCount(), 0u);
    number->SetEditText(u"1");
    number->OnEditChanged();
    EXPECT_TRUE(stop->GetText().empty());
    EXPECT_EQ(number->GetText(), u"1");
    // Leaving the stop field with a text that names no stop empties it.
    stop->SetEditText(u"Нет такой остановки");
    stop->OnEditChanged();
    stop->OnFocusChanged(false);
    EXPECT_TRUE(stop->GetText().empty());
}

}  // namespace

namespace {

TEST(TransportFields, CaptionsKeepTheTextAndDescriptionsEscapeIt) {
    NorvSearch::RouteTrasportStation start(nullptr, true), finish(nullptr, false);
    start.SetEditText(u"Рынок & <Сад>");
    finish.SetEditText(u"Вокзал");
    EXPECT_EQ(start.GetSearchCaption(), u"Начальная остановка: Рынок & <Сад>");
    EXPECT_EQ(start.GetSearchDescription(),
              u"<criterion>от остановки Рынок &amp; &lt;Сад&gt;</criterion>");
    EXPECT_EQ(finish.GetSearchCaption(), u"Конечная остановка: Вокзал");
    EXPECT_EQ(finish.GetSearchDescription(), u"<criterion>до остановки Вокзал</criterion>");
    // An empty field gives neither.
    NorvSearch::RouteTrasportStation empty(nullptr, true);
    EXPECT_TRUE(empty.GetSearchCaption().empty());
    EXPECT_TRUE(empty.GetSearchDescription().empty());
    NorvSearch::TransportSearchRoute number;
    number.SetEditText(u"5&A");
    EXPECT_EQ(number.GetSearchCaption(), u"Маршрут: 5&A");
    EXPECT_EQ(number.GetSearchDescription(),
              u"<criterion>маршруты содержащие в номере 5&amp;A</criterion>");
}

}  // namespace

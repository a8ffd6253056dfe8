// Journey and route cards: their HTML against golden files (through
// norv-inspect journeycards and routecard), the direction blocks of route
// cards, and the cards' behaviour as cell controllers (expanding, clicks,
// links and what they ask of the map).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "directory/directory_transport.h"
#include "directory/transport_cards.h"
#include "platform/com/bstr_t.h"
#include "tests/directory_transport/cards_fixture.h"
#include "transport/route_calculator.h"
#include "util/utf8.h"

using namespace cards_test;
using namespace NorvDirectory;
using transport_test::inspect;
using transport_test::net_file;

namespace {

std::string golden_path(const std::string& name) {
    return std::string(NORV_TRANSPORT_GOLDEN) + "/" + name;
}

// The golden file's text; NORV_UPDATE_GOLDEN=1 rewrites it (and fails).
void expect_golden(const std::string& name, const std::string& actual) {
    if (const char* u = std::getenv("NORV_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        std::ofstream(golden_path(name), std::ios::binary) << actual;
        ADD_FAILURE() << "rewrote " << name;
        return;
    }
    std::ifstream in(golden_path(name), std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << name;
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(actual, s.str()) << name;
}

std::string run_ok(const std::string& args) {
    auto r = inspect(args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.out;
    return r.out;
}

// ---- golden cards ----------------------------------------------------------------------------

// One journey, so expanded: the bundle of two bus routes and a trolleybus
// over one ride (bus block first), the transfer at B, the walk from C
// indented to D, the metro; "2<b>" escaped; links numbered 1 (the card) and
// 2 to 5 (legs), never addresses.
TEST(TransportCardsGolden, OneJourneyExpanded) {
    net_file f(journey_net());
    const std::string out = run_ok("journeycards " + f.path() + " 1 5");
    EXPECT_NE(out.find("<div style=\"margin-left:0px;\"><b>пересадка </b>&nbsp;<a "
                       "href=\"norv_routestop:3\" style=\"color:#076239;\">C</a></div>"
                       "<div style=\"margin-left:16px;\"><b>  перейти на </b>"),
              std::string::npos);
    EXPECT_NE(out.find(">2&lt;b&gt;</a>"), std::string::npos);
    expect_golden("journey_net_1_5.txt", out);
}

// Three journeys, so collapsed: stop lines only, the direct ride without a
// summary (the line starts with &nbsp;).
TEST(TransportCardsGolden, ThreeJourneysCollapsed) {
    net_file f(three_journeys_net());
    const std::string out = run_ok("journeycards " + f.path() + " 1 2");
    EXPECT_EQ(out.rfind("journey 1\n", 0), 0u);
    EXPECT_NE(out.find("\njourney 3\n"), std::string::npos);
    expect_golden("three_journeys_1_2.txt", out);
}

TEST(TransportCardsGolden, RouteCards) {
    net_file j(journey_net());
    expect_golden("journey_net_route_4.txt", run_ok("routecard " + j.path() + " 4"));
    // The route number escaped in the head.
    EXPECT_NE(run_ok("routecard " + j.path() + " 2").find("&nbsp;2&lt;b&gt;, автобус</span>"),
              std::string::npos);
    net_file l(loop_net());
    // The terminal loop: direction 1 P..S ends at S's first bay (1004),
    // direction 2 starts at its second (1005).
    expect_golden("loop_net_route_1.txt", run_ok("routecard " + l.path() + " 1"));
    // The ring: one block "Кольцевой маршрут" closed by P again; the name
    // escaped.
    expect_golden("loop_net_route_2.txt", run_ok("routecard " + l.path() + " 2"));
}

TEST(TransportCardsInspect, NothingFoundAndErrors) {
    net_file f(three_journeys_net());
    EXPECT_EQ(run_ok("journeycards " + f.path() + " 1 1"), "");  // start and end sets meet
    net_file j(journey_net());
    auto r = inspect("journeycards " + j.path() + " 5 9");  // as route: no station 9
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, inspect("route " + j.path() + " 5 9").out);
    EXPECT_NE(r.out.find("no station 9"), std::string::npos) << r.out;
    auto bad = inspect("routecard " + j.path() + " 6");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("no route 6"), std::string::npos) << bad.out;
    EXPECT_EQ(inspect("routecard " + j.path() + " 0").status, 1);
    EXPECT_EQ(inspect("routecard " + j.path()).status, 1);
    EXPECT_EQ(inspect("journeycards " + j.path() + " 1").status, 1);
}

// ---- directions ------------------------------------------------------------------------------

std::vector<RouteStopEntry> seq(const std::vector<uint32_t>& stops) {
    std::vector<RouteStopEntry> s;
    uint32_t k = 0;
    for (uint32_t stop : stops) {
        ++k;
        s.push_back({1000 + k, stop, {5000 + k}});
    }
    return s;
}

// "stop/platform/lines" of each entry, e.g. "1/1001/-" or "2/1002/5002".
std::string text(const std::vector<RouteStopEntry>& d) {
    std::string out;
    for (const RouteStopEntry& e : d) {
        if (!out.empty()) out += ' ';
        out += std::to_string(e.stop) + '/' + std::to_string(e.platform) + '/';
        out += e.lines.empty() ? "-" : std::to_string(e.lines.front());
    }
    return out;
}

TEST(RouteDirections, Table) {
    struct Case {
        const char* what;
        std::vector<uint32_t> stops;  // the end stop of each hop
        uint32_t first, last;
        bool ok, circular;
        const char* d1;
        const char* d2;
    } cases[] = {
        {"there and back, ring starting after the first stop", {2, 3, 1}, 1, 3, true, false,
         "1/1003/- 2/1001/5001 3/1002/5002", "3/1002/- 1/1003/5003"},
        {"first stop at place 0 (no underflow)", {1, 2, 3, 2}, 1, 3, true, false,
         "1/1001/- 2/1002/5002 3/1003/5003", "3/1003/- 2/1004/5004 1/1001/5001"},
        {"last stop in two consecutive entries", {2, 3, 4, 4, 3, 2, 1}, 1, 4, true, false,
         "1/1007/- 2/1001/5001 3/1002/5002 4/1003/5003",
         "4/1004/- 3/1005/5005 2/1006/5006 1/1007/5007"},
        {"ring closed at place 0 (no underflow)", {1, 2, 3}, 1, 1, true, true,
         "1/1001/5001 2/1002/5002 3/1003/5003 1/1001/-", ""},
        {"ring whose first stop has two consecutive bays", {2, 1, 1, 3}, 1, 1, true, true,
         "1/1003/5003 3/1004/5004 2/1001/5001 1/1002/5002", ""},
        {"first stop passed again later: its second place counts", {1, 2, 1, 3}, 1, 3, true, false,
         "1/1003/- 3/1004/5004", "3/1004/- 1/1001/5001 2/1002/5002 1/1003/5003"},
        {"a route of one stop: a ring back to it", {1}, 1, 1, true, true, "1/1001/5001 1/1001/-",
         ""},
        {"a route of one stop between two terminals", {1}, 1, 2, false, false, "", ""},
        {"a terminal missing", {1, 2}, 1, 3, false, false, "", ""},
        {"no hops", {}, 1, 2, false, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = BuildRouteDirections(seq(c.stops), c.first, c.last);
        ASSERT_EQ(d.has_value(), c.ok);
        if (!d) continue;
        EXPECT_EQ(d->circular, c.circular);
        EXPECT_EQ(text(d->direction1), c.d1);
        EXPECT_EQ(text(d->direction2), c.d2);
    }
}

// ---- controllers -----------------------------------------------------------------------------

struct CardsWithMap {
    RecordingMap map;
    bool has_map = true;
    std::shared_ptr<TransportCardContext> context = std::make_shared<TransportCardContext>();
    CardsWithMap() {
        context->map = [this]() -> TransportMap* { return has_map ? &map : nullptr; };
    }
};

HRESULT link(NorvCore::IDirectoryViewCellController* card, std::u16string_view id) {
    NorvCore::IDirectoryHTMLViewCellControllerPtr html(card);
    _bstr_t b(id);
    return html->OnLink(b.raw());
}

std::shared_ptr<NorvRouter::CRouteAccumulator> search(net_file& f, uint32_t from, uint32_t to) {
    auto calc = NorvRouter::RouteCalculator::Create(f.network(), from, to);
    return calc->Calculate();
}

TEST(JourneyCard, ExpandCollapseAndClick) {
    net_file f(journey_net());
    auto result = search(f, 1, 5);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->journeys.size(), 1u);
    CardsWithMap w;
    auto card = MakeJourneyCard(w.context, result->journeys[0], false);
    NorvCore::IDirectoryExpandableViewCellControllerPtr ex(card);
    NorvCore::IDirectoryHTMLViewCellControllerPtr html(card);
    const std::u16string collapsed = TransportCardContent(card);
    EXPECT_EQ(collapsed.find(u"norv_routestop:"), std::u16string::npos);
    EXPECT_EQ(collapsed.find(u"Автобус"), std::u16string::npos);
    EXPECT_EQ(ex->Collapse(), S_FALSE);
    EXPECT_EQ(ex->Expand(), S_OK);
    EXPECT_EQ(ex->Expand(), S_FALSE);
    const std::u16string expanded = TransportCardContent(card);
    EXPECT_NE(expanded.find(u"<a href=\"norv_routestop:1\" style=\"color:#076239;\">A</a>"),
              std::u16string::npos);
    // Bus before trolleybus in the one section A -> B.
    EXPECT_LT(expanded.find(u"Автобус"), expanded.find(u"Троллейбус"));
    // A click anywhere toggles (no cell attached: only the flag).
    EXPECT_EQ(html->OnClick(nullptr), S_OK);
    EXPECT_EQ(TransportCardContent(card), collapsed);
    EXPECT_EQ(link(card, u""), E_INVALIDARG);
}

// Both card kinds print as they show, and only while expanded, with their
// pictures.
TEST(TransportCards, PrintOnlyWhileExpanded) {
    net_file f(journey_net());
    auto result = search(f, 1, 5);
    ASSERT_TRUE(result);
    CardsWithMap w;
    w.context->images = NorvDirectory::MakeTransportCardImages();
    ASSERT_TRUE(w.context->images);
    const NorvCore::IDirectoryViewCellControllerPtr cards[] = {
        MakeJourneyCard(w.context, result->journeys[0], false),
        MakeRouteCard(w.context, f.network(), 4)};
    for (const auto& card : cards) {
        ASSERT_TRUE(card);
        NorvCore::IDirectoryPrintableViewCellControllerPtr print(card);
        ASSERT_TRUE(print);
        NorvCore::IDirectoryExpandableViewCellControllerPtr ex(card);
        for (bool expanded : {false, true, false}) {
            if (expanded)
                ex->Expand();
            else
                ex->Collapse();
            VARIANT_BOOL can = VARIANT_TRUE;
            EXPECT_EQ(print->get_CanPrint(&can), S_OK);
            EXPECT_EQ(can == VARIANT_TRUE, expanded);
            BSTR raw = nullptr;
            ASSERT_EQ(print->MakePrintContent(&raw), S_OK);
            _bstr_t held(raw, false);
            EXPECT_EQ(std::u16string(held.view()), TransportCardContent(card));
        }
        NorvCore::IRasterSet* images = nullptr;
        EXPECT_EQ(print->get_PrintImages(&images), S_OK);
        EXPECT_EQ(images, w.context->images.GetInterfacePtr());
        if (images) images->Release();
        EXPECT_EQ(print->get_CanPrint(nullptr), E_POINTER);
    }
}

TEST(JourneyCard, LinksAskTheMap) {
    net_file f(journey_net());
    auto result = search(f, 1, 5);
    ASSERT_TRUE(result);
    CardsWithMap w;
    auto card = MakeJourneyCard(w.context, result->journeys[0], true);
    const uint32_t n = JourneyCardNumber(card);
    ASSERT_NE(n, 0u);
    const std::vector<std::string> whole = {
        "add UMLRZVEN 5003", "add UMLROSTP 1005", "add UMLROSTP 1006",  // metro, the end first
        "add UMLRZVEN 5002", "add UMLROSTP 1003", "add UMLROSTP 1004",  // tram
        "add UMLRZVEN 5001", "add UMLROSTP 1001", "add UMLROSTP 1002",  // bus (trolley: the same)
    };
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        head.push_back("show");
        return head;
    };

    EXPECT_EQ(link(card, u"norv_showroute_part:" + unicore::from_utf8(std::to_string(n))), S_OK);
    EXPECT_EQ(w.map.calls, with({"start 1"}, whole));

    // The tram leg: its number is in the card's HTML after its route link.
    const std::u16string html = TransportCardContent(card);
    const size_t tram = html.find(u"norv_showroute:4");
    ASSERT_NE(tram, std::u16string::npos);
    const size_t leg = html.rfind(u"norv_showroute_part:", tram);
    const std::u16string leg_link =
        html.substr(leg, html.find(u'"', leg) - leg);
    w.map.calls.clear();
    EXPECT_EQ(link(card, leg_link), S_OK);
    std::vector<std::string> expect = {"start 2", "add UMLRZVEN 5002", "add UMLROSTP 1003",
                                       "add UMLROSTP 1004", "kind 1"};
    EXPECT_EQ(w.map.calls, with(expect, whole));

    // A stop link: the stop in the sub-route selection, its callout, then
    // the whole journey.
    w.map.calls.clear();
    EXPECT_EQ(link(card, u"norv_routestop:3"), S_OK);
    EXPECT_EQ(w.map.calls, with({"stop 3 sub", "callout 3", "kind 1"}, whole));

    // A route number that does not read: handled, nothing but the journey.
    w.map.calls.clear();
    EXPECT_EQ(link(card, u"norv_showroute:x1"), S_OK);
    EXPECT_EQ(w.map.calls, with({"kind 1"}, whole));

    // An unreadable part number matches no card and no leg.
    w.map.calls.clear();
    EXPECT_EQ(link(card, u"norv_showroute_part:99999999999"), S_OK);
    EXPECT_EQ(w.map.calls, with({"kind 1"}, whole));

    // Without a map the link fails.
    w.has_map = false;
    EXPECT_EQ(link(card, u"norv_showroute_part:" + unicore::from_utf8(std::to_string(n))),
              E_FAIL);
}

TEST(JourneyCard, LayersTheMapLacksAreSkipped) {
    net_file f(journey_net());
    auto result = search(f, 1, 5);
    ASSERT_TRUE(result);
    CardsWithMap w;
    w.map.layers = {"UMLROSTP"};
    auto card = MakeJourneyCard(w.context, result->journeys[0], true);
    EXPECT_EQ(link(card, u"norv_showroute_part:" +
                             unicore::from_utf8(std::to_string(JourneyCardNumber(card)))),
              S_OK);
    for (const std::string& c : w.map.calls) EXPECT_EQ(c.find("UMLRZVEN"), std::string::npos) << c;
    EXPECT_EQ(w.map.calls.size(), 1u + 6u + 1u);  // start, the six bays once each, show
}

// Two cards, each numbered apart from the other and from every leg.
TEST(JourneyCard, NumbersAreCountersApart) {
    net_file f(three_journeys_net());
    auto result = search(f, 1, 2);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->journeys.size(), 3u);
    CardsWithMap w;
    auto a = MakeJourneyCard(w.context, result->journeys[1], true);
    auto b = MakeJourneyCard(w.context, result->journeys[1], true);
    const uint32_t na = JourneyCardNumber(a), nb = JourneyCardNumber(b);
    EXPECT_GT(nb, na + 2);  // a's two legs took the numbers between
    // a's card link is not b's: b answers it through the common road.
    EXPECT_EQ(link(b, u"norv_showroute_part:" + unicore::from_utf8(std::to_string(na))), S_OK);
    ASSERT_FALSE(w.map.calls.empty());
    EXPECT_EQ(w.map.calls.front(), "kind 1");
}

TEST(RouteCard, CollapsedShowsTheHeadOnly) {
    net_file f(loop_net());
    CardsWithMap w;
    auto card = MakeRouteCard(w.context, f.network(), 2);
    ASSERT_TRUE(card);
    EXPECT_EQ(TransportCardContent(card),
              u"<div style=\"vertical-align:text-top; margin-left:5px; margin-right:5px; "
              u"margin-top:4px; margin-bottom:5px;\"><img src=\"norv:taxi\" align=\"middle\" "
              u"border=\"0\"><span style=\"color:black;font-weight:bold;\">&nbsp;8 "
              u"«кольцо», маршрутное такси</span><br></div>");
    EXPECT_FALSE(MakeRouteCard(w.context, f.network(), 0));
    EXPECT_FALSE(MakeRouteCard(w.context, f.network(), 3));
}

TEST(RouteCard, BlocksAndLinks) {
    net_file f(loop_net());
    CardsWithMap w;
    auto card = MakeRouteCard(w.context, f.network(), 1);
    NorvCore::IDirectoryExpandableViewCellControllerPtr(card)->Expand();
    auto opened = [&](int block) {
        static constexpr std::u16string_view kBlock =
            u"id=\"norv_mic_expdatablock:othrs\" style=\"display:";
        const std::u16string html = TransportCardContent(card);
        size_t at = 0;
        for (int k = 0; k < block; ++k) {
            at = html.find(kBlock, at);
            if (at == std::u16string::npos) return false;
            at += kBlock.size();
        }
        return html.compare(at, 5, u"block") == 0;
    };
    EXPECT_FALSE(opened(1));
    EXPECT_FALSE(opened(2));
    EXPECT_EQ(link(card, u"norv_expand_button:2"), S_OK);
    EXPECT_FALSE(opened(1));
    EXPECT_TRUE(opened(2));
    EXPECT_EQ(link(card, u"norv_expand_button:1"), S_OK);
    EXPECT_TRUE(opened(1));
    EXPECT_TRUE(w.map.calls.empty());

    EXPECT_EQ(link(card, u"norv_show_bay:1003"), S_OK);
    EXPECT_EQ(w.map.calls, (std::vector<std::string>{"route 1", "kind 2", "add UMLROSTP 1003",
                                                     "show"}));
    // Direction 2: S' R Q P, the first without its line.
    w.map.calls.clear();
    EXPECT_EQ(link(card, u"norv_partial_route:2"), S_OK);
    EXPECT_EQ(w.map.calls,
              (std::vector<std::string>{"route 1", "kind 2", "add UMLRZVEN 5005",
                                        "add UMLRZVEN 5006", "add UMLRZVEN 5007",
                                        "add UMLROSTP 1005", "add UMLROSTP 1003",
                                        "add UMLROSTP 1002", "add UMLROSTP 1001", "show"}));
    w.map.calls.clear();
    EXPECT_EQ(link(card, u"norv_showroute:1"), S_OK);
    EXPECT_EQ(w.map.calls, (std::vector<std::string>{"route 1"}));
    // A zero number falls through to the common links, which do not know it.
    EXPECT_EQ(link(card, u"norv_show_bay:0"), S_FALSE);
    EXPECT_EQ(link(card, u"mailto:x"), S_FALSE);
    w.has_map = false;
    EXPECT_EQ(link(card, u"norv_show_bay:1003"), E_FAIL);
}

}  // namespace

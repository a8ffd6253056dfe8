// The transport page: which criteria give which cells (the start cell,
// route cards of a stop, a number or a bay, journey cards expanded or
// collapsed), the three messages that drop the cursor, and a city whose
// transport tables cannot be read (reported once).
#include <gtest/gtest.h>

#include "directory/criteria_set.h"
#include "directory/directory_page.h"
#include "directory/directory_transport.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "tests/directory_transport/cards_fixture.h"

using namespace cards_test;
using namespace NorvDirectory;
using transport_test::net_file;

namespace {

using criteria_list = std::vector<std::pair<const char16_t*, _variant_t>>;

// The cast to int32_t keeps the bits and VT_UI4 marks them as unsigned, the type in which these
// tests pass stop rows and bay numbers.
_variant_t u(uint32_t v) { return _variant_t(int32_t(v), VT_UI4); }

// Holds one page together with the messages it has reported, so a test can run several searches
// and see what they add up to. The callback captures this, so a Page has to stay at its address
// while the directory can still call it.
struct Page {
    explicit Page(NorvData::base_file* file) {
        TransportPageServices s;
        s.notify = [this](const std::u16string& text) { messages.push_back(text); };
        directory = CreateDirectoryTransport(file, s);
    }
    // "null" for no cursor, else one word per cell: "start", "route N" (its
    // head's number), "journey+" (expanded) or "journey-".
    std::string search(const criteria_list& items) {
        NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
        for (const auto& [key, value] : items)
            EXPECT_TRUE(SUCCEEDED(set->put_Criterion(_bstr_t(key).raw(), value)));
        // An empty cursor and no cursor are different answers: Search has to succeed in both
        // cases, but a null cursor gives "null", while a cursor without cells gives an empty
        // string.
        NorvCore::IDirectorySearchCursorPtr cursor;
        Private::IDirectoryInternalPtr internal(directory);
        EXPECT_TRUE(SUCCEEDED(internal->Search(set, &cursor)));
        if (!cursor) return "null";
        std::string out;
        NorvCore::IDirectoryViewCellController* c = nullptr;
        while (cursor->Next(&c) == S_OK) {
            // Next hands over a reference, and false attaches it without another AddRef, so the
            // cell is released at the end of each pass.
            NorvCore::IDirectoryViewCellControllerPtr cell(c, false);
            if (!out.empty()) out += ' ';
            NorvCore::IDirectoryViewCellControllerPropPtr prop(cell);
            int32_t flags = 0;
            // A flags value of 1 marks the start cell. It has to leave the loop body here, since
            // the code below relies on the expandable interface of the cards.
            if (prop && SUCCEEDED(prop->get_Flags(&flags)) && flags == 1) {
                out += "start";
                continue;
            }
            NorvCore::IDirectoryExpandableViewCellControllerPtr ex(cell);
            VARIANT_BOOL collapse = VARIANT_FALSE;
            ex->get_CanCollapse(&collapse);
            const std::u16string html = TransportCardContent(cell);
            // A journey number of 0 means a route card, which is how the two kinds of card are
            // told apart.
            if (JourneyCardNumber(cell) != 0) {
                out += collapse == VARIANT_TRUE ? "journey+" : "journey-";
            } else {
                // The route number runs from the first non-breaking space entity, whose text is 6
                // characters long, to the next comma. It is cut from the HTML as it stands, so
                // angle brackets in a number stay escaped in the result.
                const size_t at = html.find(u"&nbsp;") + 6;
                out += "route " + _bstr_t(std::u16string_view(html).substr(
                                              at, html.find(u',', at) - at))
                                      .utf8();
            }
        }
        return out;
    }
    NorvCore::IDirectoryPtr directory;
    std::vector<std::u16string> messages;
};

TEST(TransportPage, CellsByCriteria) {
    net_file f(journey_net());
    Page p(&f.base());
    EXPECT_EQ(p.search({{u"norv_initial", _variant_t(true)}}), "start");
    // A second key: no start cell; the number is found inside "M1" too.
    EXPECT_EQ(p.search({{u"norv_initial", _variant_t(true)}, {u"norv_route", _variant_t(u"1")}}),
              "route 1 route M1");
    // A false norv_initial does not ask for the start cell; with no other criterion the cursor
    // exists but is empty.
    EXPECT_EQ(p.search({{u"norv_initial", _variant_t(false)}}), "");
    // Stop B (row 2): the routes calling at either bay, ascending.
    EXPECT_EQ(p.search({{u"norv_station:idx", u(2)}}), "route 1 route 2&lt;b&gt; route 3 route 4");
    // Rows 0 and 99 give an empty cursor, not a null one, and the check at the end of the test
    // shows that they report nothing either.
    EXPECT_EQ(p.search({{u"norv_station:idx", u(0)}}), "");
    EXPECT_EQ(p.search({{u"norv_station:idx", u(99)}}), "");
    // Route 1 calls at stop B and also matches the number "1", yet the two keys together give no
    // cards.
    EXPECT_EQ(p.search({{u"norv_station:idx", u(2)}, {u"norv_route", _variant_t(u"1")}}), "");
    // A bay wins over the stop: B's second bay (1003) is tram 4's only.
    EXPECT_EQ(p.search({{u"norv_statiton:bay", u(1003)}, {u"norv_station:idx", u(1)}}), "route 4");
    EXPECT_EQ(p.search({{u"norv_route", _variant_t(u"M")}}), "route M1");
    // An empty number matches no route, although as a substring it would be found in every one.
    EXPECT_EQ(p.search({{u"norv_route", _variant_t(u"")}}), "");
    EXPECT_EQ(p.search({{u"norv_route", _variant_t(u"9")}}), "");
    // One journey: expanded.
    EXPECT_EQ(p.search({{u"norv_start_station:idx", u(1)}, {u"norv_end_station:idx", u(5)}}),
              "journey+");
    EXPECT_TRUE(p.messages.empty());
}

TEST(TransportPage, ThreeJourneysCollapsed) {
    net_file f(three_journeys_net());
    Page p(&f.base());
    EXPECT_EQ(p.search({{u"norv_start_station:idx", u(1)}, {u"norv_end_station:idx", u(2)}}),
              "journey- journey- journey-");
}

// Every case also asks for route "1", which alone would give two cards, so "null" shows that the
// whole cursor is dropped and not just the journeys.
TEST(TransportPage, MessagesDropTheCursor) {
    net_file f(journey_net());
    Page p(&f.base());
    // Row 0 stands for a stop that is not set. The pair 0, 0 is also a pair of equal stops, but
    // the message about the missing start comes first.
    struct Case {
        uint32_t from, to;
        const char16_t* message;
    } cases[] = {
        {0, 0, u"Не задана начальная остановка"},
        {0, 3, u"Не задана начальная остановка"},
        {3, 0, u"Не задана конечная остановка"},
        {3, 3, u"Начальная и конечная остановки совпадают"},
    };
    for (const Case& c : cases) {
        p.messages.clear();
        // The cards of the earlier steps go too.
        EXPECT_EQ(p.search({{u"norv_route", _variant_t(u"1")},
                            {u"norv_start_station:idx", u(c.from)},
                            {u"norv_end_station:idx", u(c.to)}}),
                  "null");
        // ASSERT stops the test here, so messages[0] is not read from an empty list.
        ASSERT_EQ(p.messages.size(), 1u);
        EXPECT_EQ(p.messages[0], c.message);
    }
}

TEST(TransportPage, UnreadableTablesReportedOnce) {
    net_file f(journey_net(), [](citywriter::named_sections& s) {
        transport_test::drop(s, "tr_segment");
    });
    Page p(&f.base());
    EXPECT_EQ(p.search({{u"norv_initial", _variant_t(true)}}), "start");  // needs no network
    EXPECT_TRUE(p.messages.empty());
    // Unlike a wrong pair of stops, unreadable tables leave an empty cursor. This search reports
    // the failure and the next one adds no second message.
    EXPECT_EQ(p.search({{u"norv_route", _variant_t(u"1")}}), "");
    EXPECT_EQ(p.search({{u"norv_start_station:idx", u(1)}, {u"norv_end_station:idx", u(5)}}), "");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_NE(p.messages[0].find(u"Справочник транспорта недоступен"), std::u16string::npos);
}

TEST(TransportPage, StartText) {
    net_file f(journey_net());
    Page p(&f.base());
    NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
    set->put_Criterion(_bstr_t(u"norv_initial").raw(), _variant_t(true));
    NorvCore::IDirectorySearchCursorPtr cursor;
    ASSERT_EQ(Private::IDirectoryInternalPtr(p.directory)->Search(set, &cursor), S_OK);
    NorvCore::IDirectoryViewCellController* c = nullptr;
    ASSERT_EQ(cursor->Next(&c), S_OK);
    NorvCore::IDirectoryViewCellControllerPtr cell(c, false);
    NorvCore::IDirectoryHTMLViewCellControllerPtr html(cell);
    BSTR b = nullptr;
    ASSERT_EQ(html->MakeContent(&b), S_OK);
    // MakeContent gives the caller the string to free; false makes text take it over without a
    // copy.
    _bstr_t text(b, false);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test and the rest of the text is left open.
    EXPECT_EQ(text.view().rfind(u"<div style=\"vertical-align:text-top; margin-left:5px; "
                                u"margin-right:5px; margin-top:4px; margin-bottom:5px;\">"
                                u"<b style=\"color:#0066CC;\">Справочник транспорта</b>",
                                0),
              0u);
    EXPECT_EQ(cursor->Next(&c), S_FALSE);
    EXPECT_EQ(html->OnLink(nullptr), E_NOTIMPL);
}

TEST(TransportPage, Appearance) {
    net_file f(journey_net());
    Page p(&f.base());
    NorvCore::IControlPlacementPtr place(p.directory);
    ASSERT_TRUE(place);
    BSTR code = nullptr;
    ASSERT_EQ(place->get_PlacementCode(&code), S_OK);
    EXPECT_EQ(_bstr_t(code, false).view(), u"0020DirTransport");
    BSTR tag = nullptr;
    NorvCore::IControlAppearancePtr look(p.directory);
    ASSERT_TRUE(look);
    ASSERT_EQ(look->get_Tag(&tag), S_OK);
    EXPECT_EQ(_bstr_t(tag, false).view(), u"Norv.DirPage.Transport");
}

}  // namespace

/*
 * Describes five kinds of map objects as HTML in a callout tab and carries out the links placed in
 * that HTML. Check looks only at the row type; Fill reads the row's index and name, and Describe
 * turns them into text by filling {key} places in resource strings. A clicked link comes back to
 * OnTabAction, which reads the number after the colon and calls the matching MapInfoActions
 * method. The actions object is locked anew for each call that needs it, so a closed window is
 * noticed there. A start or finish link also sets a highlight that OnIdle later ends.
 */
#include "data/objects/map_info_default_controller.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "data/address_lookup.h"
#include "data/geography_indexes.h"
#include "data/org_indexes.h"
#include "data/tbl_building.h"
#include "data/tbl_station_name.h"
#include "data/tbl_tr_route.h"
#include "data/transport_indexes.h"
#include "platform/com/bstr.h"
#include "platform/com/com_guard.h"
#include "platform/com/variant.h"
#include "storage/table_cache.h"
#include "util/markup.h"
#include "util/phrases.h"
#include "util/resource_string.h"

namespace NorvObjects {

namespace {

constexpr std::u16string_view kEmphasisStart =
    u"<span style = \"font-weight:bold; color:rgb(0, 110, 0);\">";
constexpr std::u16string_view kEmphasisEnd = u"</span>";
constexpr std::u16string_view kSeparator = u"<br><br><hr color=\"rgb(197, 217, 208)\" size=\"1px\">";

std::u16string text(uint32_t id) { return unicore::load_resource_string(id); }

// The text with every {key} replaced by value.
std::u16string fill(std::u16string s, std::u16string_view key, std::u16string_view value) {
    const std::u16string token = u"{" + std::u16string(key) + u"}";
    // The search goes on behind the inserted value, so a value that contains the token itself
    // cannot cause an endless loop. With "{n}-{n}" and 7, the first pass gives "7-{n}", the search
    // resumes at 1, finds the token at 2 and gives "7-7".
    for (std::size_t at = s.find(token); at != std::u16string::npos;
         at = s.find(token, at + value.size()))
        s.replace(at, token.size(), value);
    return s;
}

// Plain digits without grouping, so that a number written into a link can be read back by
// link_number.
std::u16string number(uint64_t n) {
    std::u16string out;
    for (const char c : std::to_string(n)) out.push_back(static_cast<char16_t>(c));
    return out;
}

std::u16string emphasis(const std::u16string& s) {
    return std::u16string(kEmphasisStart) + s + std::u16string(kEmphasisEnd);
}

// The first row of an index under the key; 0 when none or without the index.
template <class Index>
uint32_t first_of(NorvData::table_cache& tables, uint32_t key) {
    // Since 0 stands for "not found", callers treat it as no station.
    Index* index = tables.get<Index>();
    if (!index) return 0;
    std::unique_ptr<std::vector<uint32_t>> rows = index->find_all(key);
    return rows && !rows->empty() ? rows->front() : 0;
}

// The number after the first ':' of a link, unsigned decimal; throws when
// it is not one.
uint32_t link_number(std::u16string_view action) {
    // "show_tr_by_st:42" gives 42. "show_tr_by_st:", "show_tr_by_st:4a" and a second colon all
    // throw, and so does 4294967296, which from_chars reports as out of range for 32 bits.
    const std::size_t colon = action.find(u':');
    if (colon == std::u16string_view::npos) throw std::invalid_argument("no number");
    std::string digits;
    for (const char16_t c : action.substr(colon + 1)) {
        if (c < u'0' || c > u'9') throw std::invalid_argument("bad number");
        digits.push_back(static_cast<char>(c));
    }
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        throw std::invalid_argument("bad number");
    return n;
}

// The search caption of a station's routes; empty without the dictionary.
std::u16string station_caption(NorvData::table_cache& tables, uint32_t station) {
    // An empty result tells OnTabAction not to start a search.
    auto* names = tables.get<NorvData::tbl_station_name>();
    if (!names) return {};
    return u"<description>" + text(585) + u"</description>" +
           fill(text(560), u"name", unicore::html_escape(names->name(station)));
}

// The name arrives already escaped from Describe. Without a station for the object, only the
// heading is returned.
std::u16string describe_stop(NorvData::table_cache& tables, uint32_t oid,
                             const std::u16string& name) {
    std::u16string html = emphasis(fill(text(140), u"name", name));
    const uint32_t station = oid ? first_of<NorvData::idx_map_to_station>(tables, oid) : 0;
    if (!station) return html;
    html += kSeparator;
    html += fill(text(397), u"st_idx", number(station));
    if (auto* routes = tables.get<NorvData::tbl_tr_route>()) {
        const uint32_t at_station = routes->count_routes_of_station(station);
        if (at_station > 0) {
            html += fill(fill(text(398), u"st_tr_cnt", number(at_station)), u"st_idx",
                         number(station));
            const uint32_t at_bay = routes->count_routes_at_bay(oid);
            // The bay gets its own line only when it adds something: with 12 routes at the station
            // and 5 at the bay both lines appear, with 12 or 0 at the bay only the station's. This
            // line carries the map object's id, the one above the station's id.
            if (at_bay != 0 && at_bay != at_station)
                html += fill(fill(text(399), u"bay_tr_cnt", number(at_bay)), u"bay_idx",
                             number(oid));
        }
    }
    return html;
}

std::u16string describe_building(NorvData::table_cache& tables, uint32_t oid) {
    std::u16string address = NorvData::map_object_address_text(&tables, &oid, u"<br>", u"<br><t>");
    NorvData::tbl_building::building_info info;
    // Without the table, info keeps its empty fields and the lines for them are left out.
    if (auto* buildings = tables.get<NorvData::tbl_building>()) info = buildings->info_by_map_oid(oid);
    if (!info.post_index.empty() && !address.empty()) address = info.post_index + u", " + address;
    // A high of 0 means that no floors are known, and the floors line is then omitted.
    uint32_t low = 0, high = 0;
    if (auto* floors = tables.get<NorvData::tbl_bld_info>()) {
        std::unique_ptr<NorvData::tbl_bld_info::i_query_info> q = floors->new_query_info();
        if (q && q->find(oid)) {
            low = q->elev_min();
            high = q->elev_max();
        }
    }
    // The empty text makes Fill fail, upon which FillCallout removes the tab. Organisations are
    // not considered here, as they are counted only afterwards.
    if (address.empty() && info.name.empty() && info.purpose.empty() && high == 0) return {};

    auto* orgs_index = tables.get<NorvData::idx_map_to_org>();
    const uint32_t orgs = orgs_index ? orgs_index->count(oid) : 0;
    std::u16string html;
    // Opens a table, a cell and a div which the second block under the same condition closes; both
    // must change together.
    if (orgs)
        html += u"<table width=\"100%\" height=\"100%\"><tr><td>"
                u"<div style=\"width:100%; height:100%; overflow: auto;\">";
    bool first = true;
    // Puts a break between lines but not before the first, whichever of the optional lines comes
    // first.
    auto line = [&](const std::u16string& s) {
        if (!first) html += u"<br>";
        html += s;
        first = false;
    };
    if (!info.name.empty()) line(fill(text(143), u"name", unicore::html_escape(info.name)));
    // The address goes in unescaped because it already holds the <br> separators asked for above;
    // name and purpose are plain text and are escaped.
    if (!address.empty()) line(fill(text(144), u"addr", emphasis(address)));
    if (!info.purpose.empty()) line(fill(text(142), u"purpose", unicore::html_escape(info.purpose)));
    if (high != 0)
        line(unicore::floors_phrase(static_cast<int>(low), static_cast<int>(high), true));
    if (orgs) {
        html += u"</div></td></tr>"
                u"<tr height=\"1px\" style=\"color:#0066cc;\"><td width=\"100%\">"
                u"<hr color=\"#dfdfdf\" size=\"1px\">"
                u"<a style=\"color:#0066cc;\" href=\"show_org_in_dir:";
        // The link carries the building's map object id, which OnTabAction turns back into an
        // address for the search.
        html += number(oid) + u"\">" + text(321) + u"</a> (" + number(orgs) + u")";
        html += u"</td></tr></table>";
    }
    return html;
}

// The kind of a feature by its row type; empty for one the controller
// does not describe.
bool known_kind(const std::u16string& kind) {
    // Must agree with the branches of Describe: a kind listed only here gets a tab that Fill then
    // fails to fill, and one listed only there is never offered.
    return kind == u"norv_map_district" || kind == u"norv_map_street" ||
           kind == u"norv_map_stationbay" || kind == u"norv_map_rwstation" ||
           kind == u"norv_map_building";
}

// A failed call or a null type gives an empty string, which is no known kind. The text is copied
// before the BSTR is freed.
std::u16string row_type(NorvCore::IDataRow* row) {
    BSTR type = nullptr;
    if (FAILED(row->get_Type(&type))) return {};
    std::u16string out = type ? std::u16string(type, SysStringLen(type)) : u"";
    SysFreeString(type);
    return out;
}

}  // namespace

MapInfoDefaultController::MapInfoDefaultController(std::weak_ptr<MapInfoActions> actions,
                                                   IUnknown* title_icon)
    : actions_(std::move(actions)), icon_(title_icon) {}

MapInfoDefaultController::~MapInfoDefaultController() = default;

NorvCore::IMapInfoController* MapInfoDefaultController::Create(
    std::weak_ptr<MapInfoActions> actions, IUnknown* title_icon) {
    return create<NorvCore::IMapInfoController>(std::move(actions), title_icon);
}

// Accepting is no promise that Fill succeeds: a street without a name passes here but has no
// description.
HRESULT MapInfoDefaultController::Check(NorvCore::IFeature* feature, VARIANT_BOOL* out) {
    if (!feature) return E_INVALIDARG;
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    return com_guarded([&]() -> HRESULT {
        // A feature that offers no data row is simply not accepted; the call still returns S_OK.
        NorvCore::IDataRowPtr row(feature);
        if (row && known_kind(row_type(row.GetInterfacePtr()))) *out = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT MapInfoDefaultController::get_Title(BSTR* out) {
    if (!out) return E_POINTER;
    // Loaded once, at the first call, and kept from then on. Each caller gets its own BSTR and has
    // to free it.
    static const std::u16string title = text(337);
    *out = bstr_from(title);
    return S_OK;
}

std::u16string MapInfoDefaultController::Describe(MapInfoActions& actions,
                                                  const std::u16string& kind, uint32_t oid,
                                                  const std::u16string& name) {
    NorvData::table_cache* tables = actions.Tables();
    if (!tables) throw std::runtime_error("the city is closed");
    // Escaped once here for all kinds, so the helpers must not escape the name again.
    const std::u16string escaped = unicore::html_escape(name);
    if (kind == u"norv_map_district") return emphasis(fill(text(137), u"name", escaped));
    if (kind == u"norv_map_rwstation") return emphasis(fill(text(139), u"name", escaped));
    if (kind == u"norv_map_stationbay") return describe_stop(*tables, oid, escaped);
    if (kind == u"norv_map_street") {
        // Tests the raw name; an unnamed street has no description and so no tab.
        if (name.empty()) return {};
        std::u16string html = emphasis(fill(text(141), u"name", escaped));
        const uint32_t street = first_of<NorvData::idx_map_to_street>(*tables, oid);
        // The link to the houses is offered only when there are some to show.
        if (actions.StreetHasBuildings(street)) {
            html += kSeparator;
            html += fill(text(475), u"street_id", number(street));
        }
        return html;
    }
    if (kind == u"norv_map_building") return describe_building(*tables, oid);
    return {};
}

HRESULT MapInfoDefaultController::Fill(NorvCore::IFeature* feature, NorvCore::ICalloutTab* tab) {
    NorvCore::IDataRowPtr row(feature);
    if (!row || !tab) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        // The strong reference keeps the actions object alive until the tab is filled, even if the
        // window closes meanwhile.
        std::shared_ptr<MapInfoActions> actions = actions_.lock();
        if (!actions) return E_FAIL;
        // The row's index serves as the map object id in all the lookups of Describe.
        int32_t index = 0;
        check_hresult(row->get_Index(&index));
        std::u16string name;
        VARIANT value{};
        BSTR key = bstr_from(u"name");
        const HRESULT hr = row->get_Value(key, &value);
        SysFreeString(key);
        // A missing name or one that is not a string is no error: the name stays empty, and the
        // kind decides whether that matters.
        if (SUCCEEDED(hr) && value.vt == VT_BSTR && value.bstrVal)
            name.assign(value.bstrVal, SysStringLen(value.bstrVal));
        VariantClear(&value);
        const std::u16string html = Describe(*actions, row_type(row.GetInterfacePtr()),
                                             static_cast<uint32_t>(index), name);
        if (html.empty()) return E_FAIL;
        BSTR b = bstr_from(html);
        const HRESULT put = tab->put_Text(b);
        // Freed before the check, which may throw.
        SysFreeString(b);
        check_hresult(put);
        if (icon_) check_hresult(tab->putref_TitleIcon(icon_.GetInterfacePtr()));
        return S_OK;
    });
}

HRESULT MapInfoDefaultController::OnTabAction(NorvCore::ICalloutTab* tab, BSTR action) {
    if (!tab) return E_INVALIDARG;
    return com_guarded([&]() -> HRESULT {
        std::shared_ptr<MapInfoActions> actions = actions_.lock();
        NorvData::table_cache* tables = actions ? actions->Tables() : nullptr;
        if (!tables) return E_FAIL;
        // A null action becomes an empty view, matches no link and ends in S_OK.
        const std::u16string_view id =
            action ? std::u16string_view(action, SysStringLen(action)) : std::u16string_view();
        // Looks for the link name anywhere in the text. The colon is part of each name, which
        // keeps names with a common beginning apart.
        auto has = [&](std::u16string_view s) { return id.find(s) != std::u16string_view::npos; };
        if (has(u"show_houses_by_street:")) {
            actions->ShowBuildingsOnMap(link_number(id));
        } else if (has(u"show_tr_by_bay:")) {
            const uint32_t bay = link_number(id);
            // The station is needed only for the caption; the search itself is given the bay.
            const uint32_t station = first_of<NorvData::idx_map_to_station>(*tables, bay);
            if (station) {
                const std::u16string caption = station_caption(*tables, station);
                if (!caption.empty()) actions->SearchByStation(bay, caption);
            }
        } else if (has(u"show_tr_by_st:")) {
            // Here the number is already a station id, so no index lookup is needed.
            const uint32_t station = link_number(id);
            const std::u16string caption = station_caption(*tables, station);
            if (!caption.empty()) actions->SearchByStop(station, caption);
        } else if (has(u"show_org_in_dir:")) {
            uint32_t oid = link_number(id);
            std::u16string addr = NorvData::map_object_address_text(tables, &oid, nullptr, nullptr);
            // Turns each six-character "&nbsp;" into one space and resumes behind it: "5&nbsp;A"
            // becomes "5 A".
            for (std::size_t at = addr.find(u"&nbsp;"); at != std::u16string::npos;
                 at = addr.find(u"&nbsp;", at + 1))
                addr.replace(at, 6, u" ");
            actions->SearchAtAddress(oid, u"<description>" + text(557) + u"</description>" +
                                              fill(text(550), u"addr", addr));
        } else if (has(u"start_st:") || has(u"finish_st:")) {
            // "finish_st:" does not contain "start_st:", so this single test tells the two links
            // apart.
            const bool start = has(u"start_st:");
            const uint32_t station = link_number(id);
            auto* names = tables->get<NorvData::tbl_station_name>();
            // The name is passed unescaped, as it goes into a search field and not into HTML. The
            // highlight time starts only if the stop was really set; another stop link during the
            // highlight starts it afresh.
            if (names && actions->SetRouteStop(start, names->name(station))) {
                highlighted_ = true;
                highlight_time_ = actions->TickCount();
            }
        }
        return S_OK;
    });
}

bool MapInfoDefaultController::OnIdle() {
    if (!highlighted_) return false;
    std::shared_ptr<MapInfoActions> actions = actions_.lock();
    // With the window gone there is nothing left to clear, so the flag is just dropped.
    if (!actions) {
        highlighted_ = false;
        return false;
    }
    // The unsigned difference stays right when the clock wraps: set at 4294967040 and read at
    // 1024, it is 1280, above 1200, and the highlight ends. At exactly 1200 it still stays.
    if (actions->TickCount() - highlight_time_ > kHighlightMs) {
        // Reset before the call, so that a failing ClearRouteHighlight is not tried again at every
        // idle moment.
        highlighted_ = false;
        try {
            actions->ClearRouteHighlight();
        } catch (...) {
        }
    }
    return false;
}

}  // namespace NorvObjects

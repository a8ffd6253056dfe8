/*
 * Receives the map engine's notifications and passes them to the city's map window, its measure
 * dialog or the route and organisation searches. Handlers fetch the map window through the context
 * on each call and give up quietly when it is absent. Object texts are built from the city file:
 * the layer gives a table name, the table name picks the lookup, and the result is markup for the
 * callout. Stop texts carry a station number, and a clicked stop link is turned back into a
 * station name for the route search.
 */
#include "mapview/map_notify_consumer.h"

#include <stdexcept>

#include "data/address_lookup.h"
#include "data/geography_indexes.h"
#include "data/tbl_building.h"
#include "data/tbl_street.h"
#include "map/layers/map_layer.h"
#include "map/layers/map_project.h"
#include "map/view/map_view.h"
#include "mapview/map_city_context.h"
#include "mapview/map_view.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "storage/base_file.h"
#include "util/markup.h"
#include "util/phrases.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvMap {

namespace {

// The table of a layer's objects: its own, else its nearest ancestor's (the
// sub-layers of a table's layer draw that table's objects by kind).
std::string table_of(IVLMapLayer* layer) {
    // The nearest table wins; a layer without one anywhere up its chain gives an empty string,
    // which matches none of the tables tested by the callers.
    for (IVLMapLayer* l = layer; l; l = l->GetParent())
        if (!l->GetTable().empty()) return l->GetTable();
    return std::string();
}

// The name goes in as markup, so callers must escape it first.
std::u16string with_name(uint32_t string_id, const std::u16string& name_html) {
    std::u16string text = unicore::load_resource_string(string_id);
    unicore::replace_all(text, u"{name}", name_html);
    return text;
}

// The first dictionary row of a map object through an index, named.
template <class Index, class Dictionary>
std::u16string dictionary_text(NorvData::table_cache& tables, uint32_t oid, uint32_t string_id) {
    Index* index = tables.get<Index>();
    Dictionary* names = tables.get<Dictionary>();
    // A city file may lack either table; that, an object without rows and a row without a name all
    // give an empty text, never a phrase with a blank name.
    if (!index || !names) return std::u16string();
    auto rows = index->find_all(oid);
    if (!rows || rows->empty()) return std::u16string();
    std::u16string name = names->name(rows->front());
    if (name.empty()) return std::u16string();
    return with_name(string_id, unicore::html_escape(name));
}

// The rule between an object's name and its links.
constexpr const char16_t* kSeparator = u"<br><br><hr color=\"rgb(197, 217, 208)\" size=\"1px\">";

// The first stop of a stop platform (0: none).
uint32_t first_station(NorvData::table_cache& tables, uint32_t oid) {
    auto* index = tables.get<NorvData::idx_map_to_station>();
    if (!index) return 0;
    auto rows = index->find_all(oid);
    return rows && !rows->empty() ? rows->front() : 0;
}

// The number after the first ':' of a link: an unsigned decimal and nothing
// else; false for anything else.
bool link_number(const std::u16string& url, uint32_t* out) {
    // For example start_st:120 gives 120, while start_st: and start_st:12a fail. On failure the
    // output is left untouched.
    size_t colon = url.find(u':');
    if (colon == std::u16string::npos || colon + 1 == url.size()) return false;
    uint64_t n = 0;
    for (size_t i = colon + 1; i < url.size(); ++i) {
        if (url[i] < u'0' || url[i] > u'9') return false;
        n = n * 10 + uint64_t(url[i] - u'0');
        // Checked after each digit, so n is at most UINT32_MAX before the next multiplication and
        // the 64-bit value cannot overflow, however long the link.
        if (n > UINT32_MAX) return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

// The clock starts at construction, so an extent change soon afterwards already counts as quick.
MapNotifyConsumer::MapNotifyConsumer(MapCityContext* context)
    : context_(context), last_extent_time_(static_cast<uint32_t>(GetMessageTime())) {}

// Only the radius tool (11) and the measure tool (5) have results for the dialog. Both share one
// dialog, so its caption and tool are set again each time.
void MapNotifyConsumer::OnToolResult(int tool_id) {
    if (tool_id != 11 && tool_id != 5) return;
    MapView* map = context_ ? context_->GetMapView() : nullptr;
    if (!map) return;
    IMeasureDialog* dialog = map->GetMeasureDialog();
    if (!dialog) return;
    // The window is made on first need and must exist before it gets its caption and tool.
    if (!dialog->IsWindow()) dialog->Create(map->GetSafeHwnd());
    dialog->SetCaption(unicore::load_resource_string(tool_id == 11 ? 294 : 301));
    dialog->SetTool(map->GetEngineView()->GetTool(tool_id));
}

// Takes back the tool that OnToolResult gave the dialog; the dialog itself stays open.
void MapNotifyConsumer::OnMeasureCleared() {
    MapView* map = context_ ? context_->GetMapView() : nullptr;
    if (map && map->GetMeasureDialog()) map->GetMeasureDialog()->SetTool(nullptr);
}

// A hidden dialog is not updated, so values that arrive meanwhile are not kept for it here.
void MapNotifyConsumer::OnMeasureChanged(double value, double factor) {
    MapView* map = context_ ? context_->GetMapView() : nullptr;
    IMeasureDialog* dialog = map ? map->GetMeasureDialog() : nullptr;
    if (dialog && dialog->IsVisibleWindow()) dialog->Update(value, factor);
}

void MapNotifyConsumer::OnExtentChanged(int32_t min_x, int32_t min_y, int32_t max_x,
                                        int32_t max_y) {
    // A change is quick when it comes within twice the double-click time of the one before: with
    // 500 ms, a gap of 900 ms is quick and one of 1200 ms is not. The map window gets this as a
    // flag with the new extent.
    uint32_t now = static_cast<uint32_t>(GetMessageTime());
    // Unsigned difference: the message clock may wrap.
    bool quick = 2u * static_cast<uint32_t>(GetDoubleClickTime()) >= now - last_extent_time_;
    if (MapView* map = context_ ? context_->GetMapView() : nullptr) {
        GeoRect r;
        r.minX = min_x, r.minY = min_y, r.maxX = max_x, r.maxY = max_y;
        map->OnExtentChanged(r, quick);
    }
    // Stored even when there is no map window, so the next gap is measured from this change.
    last_extent_time_ = now;
}

void MapNotifyConsumer::OnHighlightChanged() {
    MapView* map = context_ ? context_->GetMapView() : nullptr;
    if (!map || !map->GetEngineView() || !map->GetProject()) return;
    int32_t layer_id = 0, oid = 0;
    // A zero layer or object id means there is nothing to act on.
    if (!map->GetEngineView()->GetHighlight(&layer_id, &oid) || layer_id == 0 || oid == 0) return;
    IVLMapLayer* layer = map->GetProject()->GetLayerById(layer_id);
    if (!layer) return;
    const std::string table = table_of(layer);
    NorvData::base_file* file = context_->GetBaseFile();
    if (!file) return;
    std::u16string description =
        u"<description>" + unicore::load_resource_string(559) + u"</description>";
    if (table == "LOGOALLR" || table == "LOGO") {
        const char* index = table == "LOGOALLR" ? "logoar_to_fil" : "logo_to_fil";
        // The search goes through this index by name, so it is started only when the city file's
        // directory has it.
        if (file->tables().directory().find(index))
            context_->SearchLogoOrganisation(static_cast<uint32_t>(oid), index, description);
    } else if (table == "UMLROSTP") {
        context_->PickRouteStation(static_cast<uint32_t>(oid));
    }
}

// Picks the lookup by table name; an unknown table or an absent city file gives an empty text.
// GetObjectText catches what the lookups throw.
std::u16string MapNotifyConsumer::ObjectText(const std::string& table, uint32_t oid) {
    NorvData::base_file* file = context_ ? context_->GetBaseFile() : nullptr;
    if (!file) return std::u16string();
    NorvData::table_cache& tables = file->tables();
    if (table == "UMLRADM0")
        return dictionary_text<NorvData::idx_map_to_district, NorvData::tbl_district>(tables, oid,
                                                                                      137);
    if (table == "UMLRJDST")
        return dictionary_text<NorvData::idx_map_to_jdstan, NorvData::tbl_jdstan>(tables, oid, 139);
    if (table == "UMLROSTP") {
        std::u16string text = dictionary_text<NorvData::idx_map_to_station,
                                               NorvData::tbl_station_name>(tables, oid, 140);
        // The journey links: the stop as the start or the finish of the
        // route search.
        const uint32_t station = oid ? first_station(tables, oid) : 0;
        // Links are added only when there is both a name and a station: OnCalloutLink ignores
        // station 0 and stops without a name.
        if (text.empty() || station == 0) return text;
        std::u16string links = unicore::load_resource_string(397);
        unicore::replace_all(links, u"{st_idx}", unicore::decimal_text(station));
        return text + kSeparator + links;
    }
    if (table == "UMLRULIC") {
        // Streets are found by map object directly, without a separate index table as for
        // districts and stops.
        NorvData::tbl_street* streets = tables.get<NorvData::tbl_street>();
        if (!streets) return std::u16string();
        std::u16string name = streets->street_of_map_oid(oid).text();
        if (name.empty()) return std::u16string();
        return with_name(141, unicore::html_escape(name));
    }
    if (table == "UMLRHOUS") {
        std::u16string address;
        try {
            // The separators make the address markup already, so it is not escaped again below;
            // that would show the breaks as text.
            address = NorvData::map_object_address_text(&tables, &oid, u"<br>", u"<br><t>");
        } catch (const std::exception&) {
            // A failed address costs only its own line; the name, purpose and floors are still
            // shown.
            address.clear();
        }
        NorvData::tbl_building::building_info info;
        if (auto* buildings = tables.get<NorvData::tbl_building>())
            info = buildings->info_by_map_oid(oid);
        // The index is only a prefix to the address and is dropped when there is no address.
        if (!info.post_index.empty() && !address.empty())
            address = unicore::html_escape(info.post_index) + u", " + address;
        // Both stay 0 when the table or the building's row is missing, and a high of 0 leaves out
        // the floors line.
        uint32_t low = 0, high = 0;
        if (auto* floors = tables.get<NorvData::tbl_bld_info>()) {
            auto q = floors->new_query_info();
            if (q->find(oid)) low = q->elev_min(), high = q->elev_max();
        }
        std::vector<std::u16string> lines;
        if (!info.name.empty()) lines.push_back(with_name(143, unicore::html_escape(info.name)));
        if (!address.empty()) {
            std::u16string line = unicore::load_resource_string(144);
            unicore::replace_all(line, u"{addr}", address);
            lines.push_back(line);
        }
        if (!info.purpose.empty()) {
            std::u16string line = unicore::load_resource_string(142);
            unicore::replace_all(line, u"{purpose}", unicore::html_escape(info.purpose));
            lines.push_back(line);
        }
        if (high != 0) lines.push_back(unicore::floors_phrase(int(low), int(high), true));
        std::u16string text;
        // Breaks go between lines only, so missing parts leave no gaps: a name and a purpose alone
        // give two lines with one break.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i) text += u"<br>";
            text += lines[i];
        }
        return text;
    }
    return std::u16string();
}

void MapNotifyConsumer::GetObjectText(int32_t layer_id, int32_t oid, IVLTextSink* sink) {
    std::u16string text;
    MapView* map = context_ ? context_->GetMapView() : nullptr;
    if (map && map->GetProject()) {
        if (IVLMapLayer* layer = map->GetProject()->GetLayerById(layer_id)) {
            const std::string table = table_of(layer);
            // A layer that answers for itself takes precedence; the city file is asked only when
            // it does not.
            if (layer->GetObjectInfo(oid, &text)) {
                // the layer's own text
            } else if (!table.empty()) {
                try {
                    text = ObjectText(table, static_cast<uint32_t>(oid));
                } catch (const std::exception&) {
                    // The callout then gets an empty text instead of the exception passing into
                    // the engine.
                    text.clear();
                }
            }
        }
    }
    // The sink is called on every path, with an empty string when nothing was found. The pointer
    // refers to a local string and is good only during the call.
    if (sink) sink->SetText(text.c_str());
}

void MapNotifyConsumer::OnGraphicAdded(IVLGraphic* graphic) {
    MapView* map = context_ ? context_->GetMapView() : nullptr;
    if (!map) return;
    const MapViewExtensions& ext = GetMapViewExtensions();
    // The hook is optional, so it is tested before the call.
    if (ext.on_graphic_added) ext.on_graphic_added(*map, graphic);
}

// True means the link was taken as a stop link, even when nothing could be done with it; false
// means it is not one.
bool MapNotifyConsumer::OnCalloutLink(VLCallout*, const std::u16string& url) {
    // Tested first, so a link with this mark is refused even if it also holds a stop mark.
    if (url.find(u"show_org_in_dir:") != std::u16string::npos) return false;
    const bool start = url.find(u"start_st:") != std::u16string::npos;
    if (!start && url.find(u"finish_st:") == std::u16string::npos) return false;
    // A journey link of a stop: its stop's name goes to the route search.
    // A malformed number or a stop without a name does nothing.
    uint32_t station = 0;
    NorvData::base_file* file = context_ ? context_->GetBaseFile() : nullptr;
    // From here on every exit returns true, because the link is known to be a stop link.
    if (!file || !link_number(url, &station) || station == 0) return true;
    auto* names = file->tables().get<NorvData::tbl_station_name>();
    if (!names) return true;
    std::u16string name;
    try {
        name = names->name(station);
    } catch (const std::exception&) {
        return true;
    }
    if (!name.empty()) context_->SendStopToRouteSearch(name, start);
    return true;
}

bool MapNotifyConsumer::OnIdentify(GeoPoint p, int32_t layer_id, int32_t oid) {
    MapView* map = context_ ? context_->GetMapView() : nullptr;
    if (!map) return false;
    // The map window's answer is passed on unchanged; without a map window the answer is false.
    return map->OpenLayerObjectCallout(p, layer_id, oid);
}

}  // namespace NorvMap

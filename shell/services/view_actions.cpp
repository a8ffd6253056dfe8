/*
 * Each action takes an id, looks it up in the tables of the data file, then either fills a
 * criteria set and runs it in the directory pane or hands map object ids to the map view. Articles
 * go from an organisation to an advertisement file and topic, then through a cache of help
 * references. The host is asked for its parts at each call, so a missing one mostly ends the
 * action quietly. Help references, live banners and the banner query are kept between calls.
 */
#include "shell/services/view_actions.h"

#include <iterator>
#include <memory>

#include "api/rasters.h"
#include "data/address_lookup.h"
#include "data/advertising_tables.h"
#include "data/geography_indexes.h"
#include "data/org_indexes.h"
#include "data/rubric_tables.h"
#include "data/tbl_address_elem.h"
#include "data/tbl_fil.h"
#include "data/tbl_org.h"
#include "data/tbl_station_name.h"
#include "data/tbl_tr_route.h"
#include "data/tbl_tr_segment.h"
#include "data/transport_indexes.h"
#include "mapview/resource_rasters.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/shell/shell_execute.h"
#include "platform/toolkit/image_manager.h"
#include "shell/services/busy_indicator.h"
#include "shell/help/help_service.h"
#include "shell/services/open_url.h"
#include "storage/base_file.h"
#include "util/exception.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/text.h"

namespace NorvShell {

const char16_t BaseViewActions::kAdArticleAutoOpenMark[] = u"Norv.DirOrg.AdArticleAutoOpenMark";
const char16_t BaseViewActions::kStatOpenCounterBlockMark[] =
    u"Norv.DirOrg.StatOpenCounterBlockMark";

namespace {

constexpr char kHouses[] = "UMLRHOUS";
constexpr char kStops[] = "UMLROSTP";
constexpr char kRouteLinks[] = "UMLRZVEN";

// A string of the table with its placeholder replaced.
std::u16string string_with(uint32_t id, std::u16string_view placeholder,
                           std::u16string_view value) {
    std::u16string s = unicore::load_resource_string(id);
    unicore::replace_all(s, placeholder, value);
    return s;
}

void put(NorvCore::ICriteriaSet* set, const char16_t* name, const _variant_t& value) {
    _bstr_t n(name);
    set->put_Criterion(n.raw(), value);
}

// The criteria carry unsigned ids as VT_INT, so an id above 2147483647 reads as negative:
// 4294967295 becomes -1.
_variant_t int_value(uint32_t v) {
    _variant_t out;
    out.vt = VT_INT;
    out.intVal = static_cast<int32_t>(v);
    return out;
}

// The stations of a map object of a stop (index map -> station).
std::vector<uint32_t> stations_of(NorvData::base_file& f, uint32_t map_object) {
    auto* idx = f.tables().get<NorvData::idx_map_to_station>();
    if (!idx) return {};
    auto found = idx->find_all(map_object);
    return found ? *found : std::vector<uint32_t>{};
}

std::u16string station_name(NorvData::base_file& f, uint32_t station) {
    auto* names = f.tables().get<NorvData::tbl_station_name>();
    return names ? names->name(station) : std::u16string();
}

}  // namespace

class BaseViewActions::Impl {
public:
    // The clock counts seconds, the unit of kHelpRefMaxAge. Purging needs at least two entries: at
    // 1000 an entry stamped 399 goes (399 < 1000 - 600), one stamped 400 stays, and a last
    // remaining entry stays however old it is.
    explicit Impl(ViewActionsHost& host)
        : host_(host), help_refs_(kHelpRefMinCount, kHelpRefMaxAge, [] {
              return static_cast<int64_t>(std::time(nullptr));
          }) {}

    ViewActionsHost& host_;
    TimedCache<uint32_t, std::shared_ptr<CHelpRef>> help_refs_;
    // The callers own the pictures; an entry only lets a later caller share one that is still in
    // use.
    std::map<uint32_t, std::weak_ptr<const imaging::picture>> banners_;
    std::unique_ptr<NorvData::tbl_org_banner::i_query_org> banner_query_;
    // Set at the first attempt, even when that finds no table, so the table is looked for once.
    bool banner_query_made_ = false;

    NorvData::base_file* file() { return host_.GetBaseFile(); }

    // A search over the directory pane with a new criteria set.
    template <class Fill>
    void search(const std::u16string& caption, const std::u16string& description, Fill&& fill) {
        // fill runs before this returns, which is why the callers' lambdas can capture their
        // locals by reference.
        ViewActionsDirectory* pane = host_.GetDirectoryPane();
        if (!pane) return;
        NorvCore::ICriteriaSetPtr set = NorvUtil::CreateCriteriaSet();
        fill(set.GetInterfacePtr());
        pane->Search(set, caption, description);
    }

    std::vector<uint32_t> buildings_at(uint32_t address) {
        NorvData::base_file* f = file();
        auto* elems = f ? f->tables().get<NorvData::tbl_address_elem>() : nullptr;
        // A missing data file ends here too. Where other lookups return nothing this one throws,
        // and HasBuildingsAtAddress and ShowBuildingsOnMap let it through to their callers.
        if (!elems) throw unicore::exception("Не могу получить таблицу домов");
        std::vector<uint32_t> ids;
        elems->search_on_map(
            [&](uint32_t element, const std::u16string&) {
                // Map id 0 stands for an element with no object on the map, which cannot be
                // selected.
                if (uint32_t oid = elems->map_oid_of(element)) ids.push_back(oid);
                return true;
            },
            address, u"");
        return ids;
    }

    // The map and the map objects of a station's stops (null when none are
    // known); the map is null when there is no map or no index of stops.
    struct station_stops {
        ViewActionsMap* map = nullptr;
        std::unique_ptr<std::vector<uint32_t>> ids;
    };
    station_stops stops_of(uint32_t station) {
        NorvData::base_file* f = file();
        ViewActionsMap* map = host_.GetMapView();
        auto* idx = f ? f->tables().get<NorvData::idx_station_to_map>() : nullptr;
        if (!map || !idx) return {};
        return {map, idx->find_all(station)};
    }

    NorvCore::IContextBase* context() { return host_.GetExecutionContext(); }

    // A missing context or a failure is swallowed, so setting a mark never stops the action around
    // it.
    void set_mark(const char16_t* name, bool on) {
        try {
            if (NorvCore::IContextBase* c = context()) {
                _bstr_t key(name);
                c->put_CustomInfo(key.raw(), _variant_t(on));
            }
        } catch (...) {
        }
    }
    // -1 unknown, else the mark.
    int get_mark(const char16_t* name) {
        try {
            NorvCore::IContextBase* c = context();
            if (!c) return -1;
            _bstr_t key(name);
            _variant_t v;
            // Anything but S_OK with a VT_BOOL is unknown rather than off, because the readers of
            // the two marks treat unknown differently.
            if (c->get_CustomInfo(key.raw(), &v) != S_OK || v.vt != VT_BOOL) return -1;
            return v.boolVal != VARIANT_FALSE ? 1 : 0;
        } catch (...) {
            return -1;
        }
    }
};

BaseViewActions::BaseViewActions(ViewActionsHost& host) : impl_(std::make_unique<Impl>(host)) {}

BaseViewActions::~BaseViewActions() {
    impl_->banner_query_.reset();
    impl_->help_refs_.clear();
    impl_->banners_.clear();
}

// ---- searches ----

void BaseViewActions::SearchAtAddress(uint32_t map_object, const std::u16string& description) {
    NorvData::base_file* f = impl_->file();
    if (!f || !impl_->host_.GetDirectoryPane()) return;
    std::u16string address =
        NorvData::map_object_address_text(&f->tables(), &map_object, u", ", u"; ");
    // The address text comes with HTML entities. Non-breaking spaces become plain ones before the
    // general unescape, so "Lenina&nbsp;5" gives a caption with an ordinary space.
    unicore::replace_all(address, u"&nbsp;", u" ");
    address = unicore::html_unescape(address);
    impl_->search(
        string_with(346, u"{addr}", address), description,
        [&](NorvCore::ICriteriaSet* s) { put(s, u"norv_addr:mapidx", int_value(map_object)); });
}

void BaseViewActions::SearchByRubric(uint32_t rubric, const std::u16string& description) {
    NorvData::base_file* f = impl_->file();
    auto* rub3 = f ? f->tables().get<NorvData::tbl_rub3>() : nullptr;
    if (!rub3) return;
    std::u16string caption = string_with(349, u"{rub}", rub3->name(rubric));
    impl_->search(caption, description, [&](NorvCore::ICriteriaSet* s) {
        put(s, u"norv_rub:idx", int_value(rubric));
        put(s, u"norv_rub:name", _variant_t(caption.c_str()));
    });
}

// Starts from a map object, where SearchByStop starts from a station id. An object may stand for
// several stations; the first in the index gives the name, and an object with none starts no
// search.
void BaseViewActions::SearchByStation(uint32_t map_object, const std::u16string& description) {
    NorvData::base_file* f = impl_->file();
    if (map_object == 0 || !f) return;
    std::vector<uint32_t> stations = stations_of(*f, map_object);
    if (stations.empty()) return;
    std::u16string name = unicore::html_escape(station_name(*f, stations.front()));
    impl_->search(string_with(345, u"{name}", name), description, [&](NorvCore::ICriteriaSet* s) {
        put(s, u"norv_statiton:bay", int_value(map_object));
        put(s, u"norv_station:name", _variant_t(name.c_str()));
    });
}

void BaseViewActions::SearchByStop(uint32_t station, const std::u16string& description) {
    NorvData::base_file* f = impl_->file();
    // The route table is not read here, only required: without it no search starts.
    if (station == 0 || !f || !f->tables().get<NorvData::tbl_tr_route>()) return;
    std::u16string name = unicore::html_escape(station_name(*f, station));
    impl_->search(string_with(345, u"{name}", name), description, [&](NorvCore::ICriteriaSet* s) {
        put(s, u"norv_station:idx", int_value(station));
        put(s, u"norv_station:name", _variant_t(name.c_str()));
    });
}

void BaseViewActions::SearchWithCriteria(uint32_t org, bool open_article,
                                         const std::u16string& caption,
                                         const std::u16string& description) {
    ViewActionsDirectory* pane = impl_->host_.GetDirectoryPane();
    // search would pass over a missing pane by itself; the test is here because the page change
    // and the article must not follow a search that did not run.
    if (!pane) return;
    impl_->search(caption, description,
                  [&](NorvCore::ICriteriaSet* s) { put(s, u"norv_org_idx", int_value(org)); });
    pane->ActivateDirectory(u"Norv.DirPage.Org");
    if (open_article) OpenAdArticle(org);
}

void BaseViewActions::SearchBranchOrganisation(uint32_t branch, const std::u16string& description) {
    NorvData::base_file* f = impl_->file();
    auto* fil = f ? f->tables().get<NorvData::tbl_fil>() : nullptr;
    auto* orgs = f ? f->tables().get<NorvData::tbl_org>() : nullptr;
    if (!fil || !orgs) return;
    uint32_t org = fil->org_of(branch);
    if (!org) return;
    // The name is escaped because the description is XML; the caller's part must already be valid
    // XML.
    std::u16string more =
        description + string_with(551, u"{name}", unicore::html_escape(orgs->name_of(org)));
    SearchWithCriteria(org, false, unicore::load_resource_string(356), more);
}

void BaseViewActions::SearchLogoOrganisation(uint32_t map_object, const std::string& index_table,
                                             const std::u16string& description) {
    NorvData::base_file* f = impl_->file();
    if (!f) return;
    // The logo indexes of the data file, by their section names.
    NorvData::srv_idx_impl* idx = nullptr;
    // The table name picks the index, and an unknown name starts nothing. The way is map object to
    // branch here, branch to organisation in SearchBranchOrganisation, then the search by
    // organisation; of several branches the first decides.
    if (index_table == NorvData::idx_logo_to_fil::section_name)
        idx = f->tables().get<NorvData::idx_logo_to_fil>();
    else if (index_table == NorvData::idx_logoar_to_fil::section_name)
        idx = f->tables().get<NorvData::idx_logoar_to_fil>();
    if (!idx) return;
    auto ids = idx->find_all(map_object);
    if (ids && !ids->empty()) SearchBranchOrganisation(ids->front(), description);
}

// ---- the map ----

bool BaseViewActions::HasBuildingsAtAddress(uint32_t address) {
    return !impl_->buildings_at(address).empty();
}

void BaseViewActions::ShowBuildingsOnMap(uint32_t address) {
    // Looked up before the map is asked for, so a missing table throws even in a window without a
    // map.
    std::vector<uint32_t> ids = impl_->buildings_at(address);
    if (ids.empty()) return;
    if (ViewActionsMap* map = impl_->host_.GetMapView()) map->SelectOnLayer(kHouses, ids, false);
}

void BaseViewActions::ShowStopOnMap(uint32_t station, bool flag) {
    BusyIndicatorScope busy(impl_->host_.GetBusyIndicator());
    Impl::station_stops stops = impl_->stops_of(station);
    if (!stops.map) return;
    // A station without known stops still reaches the map, as an empty list.
    stops.map->SelectObjects(kStops, stops.ids ? *stops.ids : std::vector<uint32_t>{}, flag ? 2 : 1,
                             false);
}

void BaseViewActions::ShowStopCallout(uint32_t station) {
    BusyIndicatorScope busy(impl_->host_.GetBusyIndicator());
    Impl::station_stops stops = impl_->stops_of(station);
    // A callout needs one object, so unlike ShowStopOnMap this does nothing for a station without
    // stops; of several the first is used.
    if (stops.map && stops.ids && !stops.ids->empty())
        stops.map->ShowObjectCallout(kStops, stops.ids->front());
}

void BaseViewActions::ShowRouteOnMap(uint32_t route, bool flag) {
    if (route == 0) return;
    BusyIndicatorScope busy(impl_->host_.GetBusyIndicator());
    ViewActionsMap* map = impl_->host_.GetMapView();
    if (!map) throw std::runtime_error("");
    // Objects can be added only after the selection is started. It is shown at the end whatever
    // was found, so a route without segments ends as an empty selection.
    map->StartSelection(flag ? 2 : 1);
    int32_t stops = map->GetLayerIdByTable(kStops);
    int32_t links = map->GetLayerIdByTable(kRouteLinks);
    NorvData::base_file* f = impl_->file();
    auto* segments = f ? f->tables().get<NorvData::tbl_tr_segment>() : nullptr;
    // Layer id 0 means the map has no such layer. One of the two is enough: with stops alone, the
    // links are skipped.
    if ((stops || links) && segments) {
        auto q = segments->new_query_route_segments();
        // select_route leaves the query on the first segment and start_map_objects on that
        // segment's first object, so both loops test at the end. The inner walk must finish before
        // next moves to another segment.
        if (q && q->select_route(route)) {
            do {
                if (stops) map->AddToSelection(stops, q->endbay());
                if (links && q->start_map_objects()) {
                    do {
                        map->AddToSelection(links, q->map_object());
                    } while (q->next_map_object());
                }
            } while (q->next());
        }
    }
    map->ShowSelectionAndFocus(0, 0);
}

void BaseViewActions::PickRouteStation(uint32_t map_object) {
    NorvData::base_file* f = impl_->file();
    if (!f) return;
    std::vector<uint32_t> stations = stations_of(*f, map_object);
    if (stations.empty()) return;
    impl_->host_.ApplyPickedStation(station_name(*f, stations.front()));
}

// ---- addresses and articles ----

void BaseViewActions::OpenWebSite(const std::u16string& address) {
    // The test below asks whether there is a value, not what it is: false still opens the address,
    // and only a missing option stops it.
    std::optional<bool> new_window = impl_->host_.GetOpenURLInNewWindow();
    if (!new_window) return;
    OpenURL(u"http://" + address, *new_window);
}

void BaseViewActions::OpenMailTo(const std::u16string& address) {
    std::u16string url = u"mailto:" + address;
    // Runs on the calling thread, unlike OpenWebSite, and a failure is not reported.
    ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, 10 /* SW_SHOWDEFAULT */);
}

HWND BaseViewActions::ShowChmTopic(uint32_t file, const std::u16string& topic) {
    if (file == 0 || topic.empty()) return nullptr;
    std::shared_ptr<CHelpSvc> service = impl_->host_.GetHelpService();
    // The service hears of the request first, even when making the reference then fails.
    if (service) service->NoteTopicRequest(file, topic);
    std::shared_ptr<CHelpRef> ref;
    try {
        // Find reports a miss by throwing, so the catch is the ordinary path for the first topic
        // of a file. A hit renews the entry's stamp; Insert purges old entries before adding. If
        // CreateHelpRef throws, nothing is cached and the exception goes to the caller.
        ref = impl_->help_refs_.Find(file);
    } catch (const std::runtime_error&) {
        NorvData::base_file* f = impl_->file();
        ref = CreateHelpRef(f ? &f->tables() : nullptr, file);
        impl_->help_refs_.Insert(file, ref);
    }
    return service ? ref->Show(*service, topic) : nullptr;
}

HWND BaseViewActions::OpenAdArticle(uint32_t org) {
    NorvData::base_file* f = impl_->file();
    auto* orgs = f ? f->tables().get<NorvData::tbl_org>() : nullptr;
    if (!orgs) return nullptr;
    // A null article ends here; an article with file 0 or an empty topic is turned away by
    // ShowChmTopic.
    auto article = orgs->article_of(org);
    if (!article) return nullptr;
    return ShowChmTopic(article->ad_file, article->ad_article);
}

// ---- marks ----

void BaseViewActions::SetAdArticleAutoOpenMark(bool on) {
    impl_->set_mark(kAdArticleAutoOpenMark, on);
}

bool BaseViewActions::GetAdArticleAutoOpenMark() {
    try {
        NorvData::base_file* f = impl_->file();
        // The data file's option aaao must be on as well, otherwise the mark has no effect. An
        // unknown mark counts as off.
        if (!f || !f->options().aaao) return false;
    } catch (...) {
        return false;
    }
    return impl_->get_mark(kAdArticleAutoOpenMark) == 1;
}

void BaseViewActions::SetStatOpenCounterBlockMark(bool on) {
    impl_->set_mark(kStatOpenCounterBlockMark, on);
}

bool BaseViewActions::CanCountOrgOpen() {
    // Only a mark known to be set blocks counting: off (0) and unknown (-1) both allow it.
    return impl_->get_mark(kStatOpenCounterBlockMark) != 1;
}

// ---- icons and banners ----

bool BaseViewActions::SetCommandIcon(uint16_t id, IUnknown* object) {
    CXTPImageManager* images = impl_->host_.GetImageManager();
    if (!images || !object) return false;
    // A raster or each raster of a bag; rasters without a picture of the
    // program's own are passed over.
    bool any = false;
    for (const auto& picture : NorvMap::PicturesOfIcon(object)) {
        images->SetIcon(id, *picture);
        any = true;
    }
    return any;
}

void BaseViewActions::RemoveCommandIcon(uint16_t id) {
    if (CXTPImageManager* images = impl_->host_.GetImageManager()) images->RemoveIcon(id);
}

std::shared_ptr<const imaging::picture> BaseViewActions::GetOrgBanner(uint32_t org) {
    auto it = impl_->banners_.find(org);
    if (it != impl_->banners_.end()) {
        // A picture some caller still holds is shared; a dead entry is erased and the banner is
        // decoded again.
        if (auto live = it->second.lock()) return live;
        impl_->banners_.erase(it);
    }
    if (!impl_->banner_query_made_) {
        impl_->banner_query_made_ = true;
        NorvData::base_file* f = impl_->file();
        auto* table = f ? f->tables().get<NorvData::tbl_org_banner>() : nullptr;
        if (table) impl_->banner_query_ = table->new_query_org();
    }
    if (!impl_->banner_query_ || !impl_->banner_query_->seek_org(org)) return nullptr;
    const auto& bytes = impl_->banner_query_->pict();
    auto image = std::make_shared<imaging::picture>();
    // Failures are not remembered, so a missing or unreadable banner is tried again at the next
    // call.
    if (bytes.empty() || !imaging::decode(bytes.data(), bytes.size(), *image)) return nullptr;
    impl_->banners_[org] = image;
    return image;
}

std::size_t BaseViewActions::HelpRefCount() const {
    // Includes entries past their age, since they are purged only at an insert.
    return impl_->help_refs_.size();
}

void BaseViewActions::SetClock(std::function<int64_t()> now) {
    // Replaces the whole cache, so the references held so far are dropped.
    impl_->help_refs_ = TimedCache<uint32_t, std::shared_ptr<CHelpRef>>(
        kHelpRefMinCount, kHelpRefMaxAge, std::move(now));
}

}  // namespace NorvShell

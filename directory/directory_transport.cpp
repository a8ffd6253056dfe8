/*
 * Answers a search given as a set of criteria with a queue of display cells for the transport
 * page. Search wraps the criteria in a typed reader, and Run tests them in turn, appending a start
 * cell, route cards or journey cards to one deque, which a cursor then hands out one by one. The
 * network is built once on first need and shared by later searches, while a single card context is
 * passed to each card. Exceptions raised during a search become E_FAIL before they reach the COM
 * caller. A separate factory builds the set of pictures looked up by tag.
 */
#include "directory/directory_transport.h"

#include <deque>
#include <exception>
#include <set>
#include <string>

#include "api/commands.h"
#include "directory/criteria_keys.h"
#include "directory/directory_page.h"
#include "mapview/resource_rasters.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "transport/route_calculator.h"
#include "util/resource_string.h"

namespace NorvDirectory {

namespace {

namespace keys = NorvUtil::CriterionKey;

// Detach passes ownership of the new string to the caller, who must free it. The catch keeps an
// allocation failure from crossing the COM boundary as an exception.
HRESULT text_out(BSTR* out, const std::u16string& value) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        *out = _bstr_t(std::u16string_view(value)).Detach();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// A forward-only pass over a finished result: each cell is given out once, and there is no way to
// rewind.
class Cursor : public com_object<Cursor, NorvCore::IDirectorySearchCursor> {
public:
    explicit Cursor(std::deque<NorvCore::IDirectoryViewCellControllerPtr> cells)
        : cells_(std::move(cells)) {}
    HRESULT Next(NorvCore::IDirectoryViewCellController** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The end of the list is S_FALSE with a null cell, and asking again gives the same answer.
        if (cells_.empty()) return S_FALSE;
        *out = cells_.front().Detach();
        // Detach has already moved the queue's reference to the caller, so the popped pointer is
        // null and releases nothing.
        cells_.pop_front();
        return S_OK;
    }

private:
    std::deque<NorvCore::IDirectoryViewCellControllerPtr> cells_;
};

// The fixed cell shown for the initial criteria. It has text only, so the handlers for links,
// clicks, menus and hit tests answer E_NOTIMPL.
class StartCell
    : public com_object<StartCell, NorvCore::IDirectoryViewCellController,
                        NorvCore::IDirectoryHTMLViewCellController,
                        NorvCore::IDirectoryViewCellControllerProp> {
public:
    HRESULT OnAttach(NorvCore::IDirectoryViewCell*) override { return S_OK; }
    HRESULT OnDetach() override { return S_OK; }
    HRESULT MakeContent(BSTR* out) override {
        // Put together on the first call and reused afterwards, so the resource string is loaded
        // once.
        static const std::u16string text =
            u"<div style=\"vertical-align:text-top; margin-left:5px; margin-right:5px; "
            u"margin-top:4px; margin-bottom:5px;\">" +
            unicore::load_resource_string(287) + u"</div>";
        return text_out(out, text);
    }
    HRESULT get_Images(NorvCore::IRasterSet**) override { return E_NOTIMPL; }
    HRESULT OnSetCursor(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT OnLink(BSTR) override { return E_NOTIMPL; }
    HRESULT OnClick(BSTR) override { return E_NOTIMPL; }
    HRESULT FillContextMenu(BSTR, NorvCore::IMenu*) override { return E_NOTIMPL; }
    HRESULT HitTest(BSTR, NorvCore::IHitTestFill*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_Flags(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = 1;  // not a result
        return S_OK;
    }
    HRESULT put_Flags(int32_t) override { return E_NOTIMPL; }
};

// The criteria as the page reads them.
class Criteria {
public:
    explicit Criteria(NorvCore::ICriteriaSet* set) : set_(set) {}
    // A null set or a failed call counts as a missing criterion.
    bool Exists(const char16_t* key) const {
        VARIANT_BOOL b = VARIANT_FALSE;
        _bstr_t k(key);
        return set_ && SUCCEEDED(set_->get_Exists(k.raw(), &b)) && b == VARIANT_TRUE;
    }
    // The result of get_Criterion is not checked: with a null set or a failed read, the variant is
    // returned as it was constructed, empty.
    _variant_t Value(const char16_t* key) const {
        _variant_t v;
        _bstr_t k(key);
        if (set_) set_->get_Criterion(k.raw(), &v);
        return v;
    }
    // An unsigned value; 0 when it does not convert.
    uint32_t Uint(const char16_t* key) const {
        try {
            _variant_t v = Value(key);
            v.ChangeType(VT_UINT);
            return v.uintVal;
        } catch (...) {
            return 0;
        }
    }
    // Text that cannot be converted comes back empty, which the route search treats as nothing to
    // look for.
    std::u16string Text(const char16_t* key) const {
        try {
            _variant_t v = Value(key);
            v.ChangeType(VT_BSTR);
            return std::u16string(bstr_view(v.bstrVal));
        } catch (...) {
            return {};
        }
    }
    // True only for a set holding exactly one criterion, the initial one, with a true value.
    // Initial together with a route gives a count of 2 and so no start cell.
    bool IsInitialOnly() const {
        if (!set_) return false;
        VARIANT_BOOL empty = VARIANT_TRUE;
        int32_t count = 0;
        if (FAILED(set_->get_Empty(&empty)) || empty == VARIANT_TRUE) return false;
        if (FAILED(set_->get_Count(&count)) || count != 1) return false;
        BSTR name = nullptr;
        if (FAILED(set_->get_CriterionName(0, &name))) return false;
        // The false argument takes over the string without copying it, so it is freed on every
        // return below.
        _bstr_t held(name, false);
        if (held.view() != keys::initial) return false;
        try {
            _variant_t v;
            if (FAILED(set_->get_CriterionValue(0, &v))) return false;
            v.ChangeType(VT_BOOL);
            return v.boolVal == VARIANT_TRUE;
        } catch (...) {
            return false;
        }
    }

private:
    NorvCore::ICriteriaSet* set_;
};

class DirectoryTransport
    : public com_object<DirectoryTransport, NorvCore::IDirectory, NorvCore::IControlAppearance,
                        NorvCore::IControlPlacement, Private::IDirectoryInternal> {
public:
    DirectoryTransport(NorvData::base_file* file, TransportPageServices services)
        : file_(file), services_(std::move(services)) {
        // Read from the member, because the parameter has already been moved from.
        cards_ = std::make_shared<TransportCardContext>();
        cards_->map = services_.map;
        cards_->images = services_.images;
    }
    bool query_extra(REFIID, void**) { return false; }

    HRESULT get_Tag(BSTR* out) override { return text_out(out, u"Norv.DirPage.Transport"); }
    HRESULT get_Caption(BSTR* out) override {
        return text_out(out, unicore::load_resource_string(224));
    }
    HRESULT get_Description(BSTR* out) override {
        return text_out(out, unicore::load_resource_string(412));
    }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            // Made on the first request and cached. If the factory gives null, the caller gets
            // S_FALSE and the next call tries again.
            if (!icon_) {
                static const uint32_t ids[] = {377, 378};
                NorvMap::PngResourceRasterFactory factory;
                icon_.Attach(factory.MakeRasterBag(ids, 2, u"PNG"));
            }
            *out = icon_;
            if (*out) (*out)->AddRef();
            return *out ? S_OK : S_FALSE;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_PlacementCode(BSTR* out) override { return text_out(out, u"0020DirTransport"); }
    HRESULT get_MinWidth(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = 0;
        return S_OK;
    }

    // S_OK does not mean that something was found: a search without matches returns a cursor whose
    // first Next gives S_FALSE. S_FALSE from here means Run refused the pair of journey stations.
    HRESULT Search(NorvCore::ICriteriaSet* set, NorvCore::IDirectorySearchCursor** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            std::deque<NorvCore::IDirectoryViewCellControllerPtr> cells;
            if (!Run(set, cells)) return S_FALSE;  // a message was shown
            *out = Cursor::create<NorvCore::IDirectorySearchCursor>(std::move(cells));
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    // False after a message box: the search gives no cursor.
    bool Run(NorvCore::ICriteriaSet* set, std::deque<NorvCore::IDirectoryViewCellControllerPtr>& cells) {
        const Criteria c(set);
        if (c.IsInitialOnly()) {
            NorvCore::IDirectoryViewCellControllerPtr start;
            start.Attach(StartCell::create<NorvCore::IDirectoryViewCellController>());
            cells.push_back(start);
        }
        // A bay overrides both other criteria, so station plus bay lists only the bay's routes.
        // Station plus route without a bay matches none of these branches and adds no cells.
        const bool station = c.Exists(keys::station_idx), route = c.Exists(keys::route),
                   bay = c.Exists(keys::station_bay);
        if (station && !route && !bay) {
            // Zero stands for a missing or unconvertible row, and is rejected before the network
            // is built for it.
            if (uint32_t row = c.Uint(keys::station_idx); row != 0)
                if (auto net = GetNetwork()) AddRoutesOfStation(*net, row, cells);
        }
        if (route && !station && !bay) {
            // Matches any part of the name, case-sensitively: "1" finds "1", "12" and "21". The
            // empty check matters because find would otherwise match every route.
            if (std::u16string text = c.Text(keys::route); !text.empty())
                if (auto net = GetNetwork())
                    for (const auto& r : net->Routes())
                        if (r.name.find(text) != std::u16string::npos) AddRoute(net, r.id, cells);
        }
        if (bay) {
            if (uint32_t id = c.Uint(keys::station_bay); id != 0)
                if (auto net = GetNetwork()) AddRoutesOfBay(*net, id, cells);
        }
        if (c.Exists(keys::start_station_idx) && c.Exists(keys::end_station_idx)) {
            const uint32_t from = c.Uint(keys::start_station_idx),
                           to = c.Uint(keys::end_station_idx);
            // The first failing test picks the message: 0 and 0 gives 234 rather than 236, 7 and 0
            // gives 235, 7 and 7 gives 236, and 7 and 9 gives 0, meaning the pair is accepted.
            uint32_t message = from == 0 ? 234 : to == 0 ? 235 : from == to ? 236 : 0;
            if (message != 0) {
                Notify(unicore::load_resource_string(message));
                // Cells gathered by the earlier branches are dropped along with the search.
                return false;
            }
            if (auto net = GetNetwork()) {
                auto result = Calculate(net, from, to);
                if (result) {
                    // Decided once for the whole list: with 2 journeys both cards open expanded,
                    // with 3 none does.
                    const bool expanded = result->journeys.size() < 3;
                    for (const auto& j : result->journeys)
                        if (auto card = MakeJourneyCard(cards_, j, expanded)) cells.push_back(card);
                }
            }
        }
        return true;
    }

    std::shared_ptr<NorvRouter::CRouteAccumulator> Calculate(
        const std::shared_ptr<const NorvRouter::Network>& net, uint32_t from, uint32_t to) {
        // A supplied calculation replaces the whole local path, including the overlap test below.
        if (services_.calculate) return services_.calculate(net, from, to);
        auto calc = NorvRouter::RouteCalculator::Create(net, from, to);
        if (calc->StartAndEndOverlap()) return nullptr;
        return calc->Calculate();
    }

    void AddRoute(const std::shared_ptr<const NorvRouter::Network>& net, uint32_t row,
                  std::deque<NorvCore::IDirectoryViewCellControllerPtr>& cells) {
        if (auto card = MakeRouteCard(cards_, net, row)) cells.push_back(card);
    }
    // Collects the routes whose segments arrive at any of the station's bays. The set removes
    // duplicates and orders cards by route id: arrivals of 5 and 3 at one bay and 5 at another
    // give cards 3, 5.
    void AddRoutesOfStation(const NorvRouter::Network& net, uint32_t row,
                            std::deque<NorvCore::IDirectoryViewCellControllerPtr>& cells) {
        const NorvRouter::DBRecStation* s = net.StationByRow(row);
        if (!s) return;
        std::set<uint32_t> routes;
        for (const NorvRouter::DBRecBay& b : s->bays)
            for (const NorvRouter::DBRecSegment* seg : b.arriving) routes.insert(seg->route->id);
        // AddRoute needs the shared pointer, and network_ is the object net refers to, since Run
        // got it from GetNetwork.
        for (uint32_t r : routes) AddRoute(network_, r, cells);
    }
    // Bays are looked up by map object id, so every station is scanned. Bays with the same id have
    // their routes merged.
    void AddRoutesOfBay(const NorvRouter::Network& net, uint32_t map_object,
                        std::deque<NorvCore::IDirectoryViewCellControllerPtr>& cells) {
        std::set<uint32_t> routes;
        for (const NorvRouter::DBRecStation& s : net.Stations())
            for (const NorvRouter::DBRecBay& b : s.bays)
                if (b.map_object_id == map_object)
                    for (const NorvRouter::DBRecSegment* seg : b.arriving)
                        routes.insert(seg->route->id);
        for (uint32_t r : routes) AddRoute(network_, r, cells);
    }

    // The network, built on first need; a file whose tables cannot be read
    // is reported once and then has none.
    std::shared_ptr<const NorvRouter::Network> GetNetwork() {
        // Success and failure are both remembered, so a failed build is neither retried nor
        // reported again.
        if (network_ || failed_) return network_;
        try {
            network_ = NorvRouter::Network::Create(file_);
        } catch (const std::exception& e) {
            failed_ = true;
            Notify(u"Справочник транспорта недоступен: " +
                   std::u16string(_bstr_t(e.what()).view()));
        }
        return network_;
    }
    void Notify(const std::u16string& text) {
        if (services_.notify) services_.notify(text);
    }

    // Not owned; it must stay valid at least until the network has been built.
    NorvData::base_file* file_;
    TransportPageServices services_;
    std::shared_ptr<TransportCardContext> cards_;
    std::shared_ptr<const NorvRouter::Network> network_;
    bool failed_ = false;
    _com_ptr_t<IUnknown> icon_;
};

}  // namespace

namespace {

// An unknown tag still returns S_OK, with a null picture, so callers must test the pointer and not
// just the result.
class NamedRasters : public com_object<NamedRasters, NorvCore::IRasterSet> {
public:
    std::vector<std::pair<std::u16string, NorvCore::IRasterPtr>> rasters;
    HRESULT get_Raster(BSTR tag, NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        for (auto& [name, r] : rasters)
            if (r && name == bstr_view(tag)) {
                *out = r;
                (*out)->AddRef();
                break;
            }
        return S_OK;
    }
};

}  // namespace

NorvCore::IRasterSetPtr MakeTransportCardImages() {
    static const struct {
        const char16_t* name;
        uint32_t png;
    } kImages[] = {
        {u"norv:show_route", 385}, {u"norv:autobus", 383},  {u"norv:trolley", 388},
        {u"norv:tramway", 387},    {u"norv:taxi", 386},     {u"norv:metro", 384},
        {u"norv:transport_point", 536}, {u"norv:expanded", 379}, {u"norv:collapsed", 382},
    };
    NorvCore::IRasterSetPtr set(NamedRasters::create<NorvCore::IRasterSet>(), false);
    // The list is not part of the interface, so it is reached through the concrete type, which is
    // known from the create call above.
    auto* named = static_cast<NamedRasters*>(set.GetInterfacePtr());
    NorvMap::PngResourceRasterFactory factory;
    for (const auto& i : kImages) {
        NorvCore::IRasterPtr r(factory.MakeRaster(i.png, u"PNG"), false);
        // A picture that could not be made is left out, and its tag then behaves like an unknown
        // one.
        if (r) named->rasters.emplace_back(i.name, r);
    }
    return set;
}

NorvCore::IDirectoryPtr CreateDirectoryTransport(NorvData::base_file* file,
                                                 TransportPageServices services) {
    return NorvCore::IDirectoryPtr(
        DirectoryTransport::create<NorvCore::IDirectory>(file, std::move(services)), false);
}

}  // namespace NorvDirectory

/*
 * Builds the HTML cards for whole journeys and for single routes, and answers the links clicked in
 * them. A factory function creates a COM cell controller, which is attached to a cell, supplies
 * its markup through MakeContent and receives clicked links in OnLink; the common base forwards
 * both to the derived card. A link is a text prefix followed by a decimal number, so what Content
 * writes and what Link parses must change together. Links act on the map fetched from the shared
 * context, while the expand states live in the card, so the cell is updated after they change.
 */
#include "directory/transport_cards.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/com/bstr_t.h"
#include "platform/com/com_object.h"
#include "util/markup.h"
#include "util/phrases.h"

namespace NorvDirectory {

namespace {

using NorvRouter::CResultRouteDrive;
using NorvRouter::CResultRouteStation;

// The opening of every transport card.
constexpr std::u16string_view kCardOpen =
    u"<div style=\"vertical-align:text-top; margin-left:5px; margin-right:5px; margin-top:4px; "
    u"margin-bottom:5px;\">";

// Numbers of journey cards and legs: one counter for both, from 1.
std::atomic<uint32_t> g_link_numbers{0};
// Because cards and legs draw from one counter, a norv_showroute_part link needs only its number:
// a journey card compares it with its own, then offers it to its parts. The increment is atomic,
// so two callers get different numbers.
uint32_t next_link_number() {
    uint32_t n = ++g_link_numbers;
    if (n == 0) n = ++g_link_numbers;  // 0 never names anything
    return n;
}

std::u16string num(uint32_t n) {
    std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The decimal of n appended to out.
void append_num(std::u16string& out, uint32_t n) {
    // Ten places hold the largest uint32_t, 4294967295. The digits come out lowest first and are
    // copied back in reverse, and the do loop runs at least once so that 0 is written as "0".
    char16_t digits[10];
    int k = 0;
    do {
        digits[k++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (k > 0) out += digits[--k];
}

// The pieces appended to out in order, without intermediate strings.
template <class... Pieces>
void append_pieces(std::u16string& out, const Pieces&... pieces) {
    (out.append(std::u16string_view(pieces)), ...);
}

// Asks for the map at the time of use instead of keeping a pointer. A missing callback or a null
// map throws, which OnLink of a card turns into E_FAIL; other callers of HandleCommonTransportLink
// must expect the exception.
TransportMap& map_of(TransportCardContext& context) {
    TransportMap* m = context.map ? context.map() : nullptr;
    if (!m) throw std::runtime_error("");
    return *m;
}

// An object is selected once per set, even when several legs share it, while the same id in
// another layer still counts as a different object. The set stores views of the layer name, not
// copies, so the name must outlive the set; the callers here pass the layer constants.
void add_objects(TransportMap& map, std::string_view layer, const NorvRouter::MapObjectSet& objects,
                 std::set<std::pair<std::string_view, uint32_t>>& added) {
    if (!map.HasLayer(layer)) return;
    for (uint32_t id : objects)
        if (added.insert({layer, id}).second) map.AddToSelection(layer, id);
}

// Shifts only the block from а to я, so автобус becomes Автобус, while a word that starts outside
// it, with ё for example, is returned unchanged. All the words of RouteTypeWord start inside the
// block.
std::u16string first_upper(std::u16string_view word) {
    std::u16string s(word);
    if (!s.empty() && s[0] >= u'а' && s[0] <= u'я') s[0] = char16_t(s[0] - (u'а' - u'А'));
    return s;
}

// Detach gives up ownership of the string, so the caller of the COM method has to free it, as
// TransportCardContent does with SysFreeString.
HRESULT to_bstr(const std::u16string& text, BSTR* out) {
    *out = _bstr_t(std::u16string_view(text)).Detach();
    return S_OK;
}

}  // namespace

// A type outside 1 to 5 gives an empty view here and in RouteTypePicture. The cards write the
// empty text as it is, so such a route still gets a card, only without a word or a picture name.
std::u16string_view RouteTypeWord(int32_t type) {
    switch (type) {
        case 1: return u"автобус";
        case 2: return u"троллейбус";
        case 3: return u"трамвай";
        case 4: return u"маршрутное такси";
        case 5: return u"метро";
        default: return {};
    }
}

std::u16string_view RouteTypePicture(int32_t type) {
    switch (type) {
        case 1: return u"norv:autobus";
        case 2: return u"norv:trolley";
        case 3: return u"norv:tramway";
        case 4: return u"norv:taxi";
        case 5: return u"norv:metro";
        default: return {};
    }
}

// Accepts the prefix followed by decimal digits and nothing else. At most ten digits are read, so
// the 64-bit sum cannot overflow, and the range is checked at the end: 4294967295 is accepted,
// 4294967296 is not. Zero is returned as a valid number, so callers for which it means nothing
// must test for it.
std::optional<uint32_t> LinkNumber(std::u16string_view link, std::u16string_view prefix) {
    if (link.size() < prefix.size() || link.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::u16string_view digits = link.substr(prefix.size());
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + uint64_t(c - u'0');
    }
    if (v > UINT32_MAX) return std::nullopt;
    return uint32_t(v);
}

// A link with one of the two prefixes counts as handled even if its number does not parse; the map
// is then left alone and the result is still true. False means that the prefix is foreign. Journey
// cards pass true for sub_selection and route cards false.
bool HandleCommonTransportLink(TransportCardContext& context, std::u16string_view link,
                               bool sub_selection) {
    // The colon belongs to the prefix: it keeps norv_showroute_part:7, which the journey card
    // handles itself, from being taken for a norv_showroute link.
    static constexpr std::u16string_view kStop = u"norv_routestop:", kRoute = u"norv_showroute:";
    if (link.substr(0, kStop.size()) == kStop) {
        if (auto n = LinkNumber(link, kStop)) {
            TransportMap& map = map_of(context);
            map.ShowStopOnMap(*n, sub_selection);
            map.ShowStopCallout(*n);
        }
        return true;
    }
    if (link.substr(0, kRoute.size()) == kRoute) {
        if (auto n = LinkNumber(link, kRoute)) map_of(context).ShowRouteOnMap(*n, sub_selection);
        return true;
    }
    return false;
}

// ---- journey cards ---------------------------------------------------------------------------

namespace {

// One row of a journey card, either a station or the legs of one transport type. OnPartLink
// answers true when the number belongs to the part, which ends the card's search.
// AddToMapSelection takes the set from outside so that all parts of a journey share it and no
// object is selected twice.
class JourneyPart {
public:
    virtual ~JourneyPart() = default;
    virtual bool IsStation() const = 0;
    virtual void WriteHTML(std::u16string& out, bool expanded) const = 0;
    virtual bool OnPartLink(uint32_t number) = 0;
    virtual void AddToMapSelection(std::set<std::pair<std::string_view, uint32_t>>& added,
                                   TransportMap& map) const = 0;
};

class StationPart : public JourneyPart {
public:
    explicit StationPart(std::shared_ptr<const CResultRouteStation> station)
        : station_(std::move(station)) {
        // The name is escaped once here, since WriteHTML inserts it unchanged at every redraw. A
        // part without a station keeps an empty name.
        if (station_->station) name_html_ = unicore::html_escape(station_->station->name);
        switch (station_->kind) {
            case CResultRouteStation::kStart: role_ = u"От "; break;
            case CResultRouteStation::kEnd: role_ = u"До "; break;
            case CResultRouteStation::kWalkTarget: role_ = u"  перейти на "; break;
            case CResultRouteStation::kWalkSource: role_ = u"пересадка "; break;
            case CResultRouteStation::kTransfer: role_ = u"пересадка "; break;
            default: break;
        }
    }
    bool IsStation() const override { return true; }
    void WriteHTML(std::u16string& out, bool expanded) const override {
        append_pieces(out, u"<b>", role_, u"</b>");
        if (expanded) {
            out += u"&nbsp;<a href=\"norv_routestop:";
            append_num(out, station_->station ? station_->station->id : 0);
            append_pieces(out, u"\" style=\"color:#076239;\">", name_html_, u"</a>");
        } else {
            append_pieces(out, u"<span style=\"color:#076239;\">&nbsp;", name_html_, u"</span>");
        }
    }
    bool OnPartLink(uint32_t) override { return false; }
    // Stations contribute nothing of their own; the stops of the journey reach the selection
    // through the stop sets of the legs.
    void AddToMapSelection(std::set<std::pair<std::string_view, uint32_t>>&,
                           TransportMap&) const override {}

private:
    std::shared_ptr<const CResultRouteStation> station_;
    std::u16string name_html_, role_;
};

// Gathers the legs of one transport type that lie between two neighbouring stations of a journey.
// Each leg lists the routes of that type found for its drive and has a number of its own, by which
// it can be shown separately.
class DrivePart : public JourneyPart {
public:
    struct Leg {
        std::shared_ptr<const CResultRouteDrive> drive;
        std::vector<std::pair<uint32_t, std::u16string>> routes;  // row, number (escaped)
        uint32_t number = 0;
    };

    DrivePart(TransportCardContext* context, std::function<void()> show_whole, int32_t type)
        : context_(context),
          show_whole_(std::move(show_whole)),
          type_(type),
          type_word_(first_upper(RouteTypeWord(type))) {}

    void AddLeg(const std::shared_ptr<const CResultRouteDrive>& drive) {
        auto it = drive->routes_by_type.find(type_);
        // A drive without routes of this type adds no leg and uses up no number, so a part can end
        // up with no legs at all; WriteHTML then writes nothing.
        if (it == drive->routes_by_type.end() || it->second.empty()) return;
        Leg leg;
        leg.drive = drive;
        for (const NorvRouter::DBRecRoute* r : it->second)
            leg.routes.emplace_back(r->id, unicore::html_escape(r->name));
        // The number is drawn once, when the leg is made, and not while writing, so links in
        // markup that is already displayed still find their leg after a redraw.
        leg.number = next_link_number();
        legs_.push_back(std::move(leg));
    }

    bool IsStation() const override { return false; }
    void WriteHTML(std::u16string& out, bool expanded) const override {
        // A collapsed card shows its stations only. The card writes the surrounding div all the
        // same, so the row stays in the markup with nothing in it.
        if (!expanded || legs_.empty()) return;
        append_pieces(out, u"<div style=\"color:black;\"><img src=\"", RouteTypePicture(type_),
               u"\" align=\"middle\" border=\"0\">&nbsp;", type_word_, u"</div>");
        for (const Leg& leg : legs_) {
            out += u"<div style=\"margin-left:16px;\"><a href=\"norv_showroute_part:";
            append_num(out, leg.number);
            out += u"\"><img src=\"norv:show_route\" align=\"middle\" border=\"0\"></a>&nbsp;";
            bool first = true;
            for (const auto& [row, name_html] : leg.routes) {
                if (!first) out += u", ";
                first = false;
                out += u"<a href=\"norv_showroute:";
                append_num(out, row);
                append_pieces(out, u"\" style=\"color:#996600;\">", name_html, u"</a>");
            }
            out += u"&nbsp;<a href=\"norv_showroute_part:";
            append_num(out, leg.number);
            out += u"\" style=\"color:#076239;\">Показать</a><br></div>";
        }
    }
    bool OnPartLink(uint32_t number) override {
        for (const Leg& leg : legs_) {
            if (leg.number != number) continue;
            TransportMap& map = map_of(*context_);
            // The leg's objects are added under selection kind 2, and show_whole_ then switches to
            // kind 1, adds the whole journey and makes the map show the selection. The set is
            // local to this step, so the leg's objects are added again with the whole journey
            // instead of being skipped as duplicates.
            map.StartSelection(2);
            std::set<std::pair<std::string_view, uint32_t>> added;
            add_leg(leg, added, map);
            show_whole_();
            return true;
        }
        return false;
    }
    void AddToMapSelection(std::set<std::pair<std::string_view, uint32_t>>& added,
                           TransportMap& map) const override {
        for (const Leg& leg : legs_) add_leg(leg, added, map);
    }

private:
    static void add_leg(const Leg& leg, std::set<std::pair<std::string_view, uint32_t>>& added,
                        TransportMap& map) {
        add_objects(map, kRouteLineLayer, leg.drive->map_objects, added);
        add_objects(map, kStopLayer, leg.drive->stops, added);
    }

    // Not owned. The card that holds this part keeps the context alive, and show_whole_ captures
    // that card's this pointer, so a part must not outlive its card.
    TransportCardContext* context_;
    std::function<void()> show_whole_;
    int32_t type_;
    std::u16string type_word_;
    std::vector<Leg> legs_;
};

// What QueryInterface hands out for kCardSelf: both card kinds, told apart
// by dynamic_cast.
class AnyTransportCard {
public:
    virtual ~AnyTransportCard() = default;
};
constexpr IID kCardSelf = make_guid("{6B1E2F40-93C7-4D58-A0E2-3F7C91D45B26}");

// Shared by both card kinds: the cell references and the expand state.
template <class Derived>
class TransportCardBase
    : public com_object<Derived, NorvCore::IDirectoryViewCellController,
                        NorvCore::IDirectoryExpandableViewCellController,
                        NorvCore::IDirectoryHTMLViewCellController,
                        NorvCore::IDirectoryPrintableViewCellController>,
      public AnyTransportCard {
public:

    explicit TransportCardBase(std::shared_ptr<TransportCardContext> context)
        : context_(std::move(context)) {}

    // The pointer is converted to AnyTransportCard before it becomes a void pointer, because
    // card_cast converts it back to exactly that type. With several base classes the address of
    // another base would lead to the wrong subobject.
    bool query_extra(REFIID riid, void** out) {
        if (riid != kCardSelf) return false;
        *out = static_cast<AnyTransportCard*>(this);
        return true;
    }

    // A card serves one cell at a time: a second attach fails until OnDetach has run. The cell
    // must also offer the HTML cell interface. Both members are set only after every check has
    // passed, so a refused attach leaves the card detached.
    HRESULT OnAttach(NorvCore::IDirectoryViewCell* cell) override {
        if (cell_) return E_FAIL;
        if (!cell) return E_INVALIDARG;
        NorvCore::IDirectoryHTMLViewCellPtr html(cell);
        if (!html) return E_INVALIDARG;
        cell_ = cell;
        html_ = html;
        return S_OK;
    }
    // Clearing both references allows a new attach. A detached card can still change its expand
    // state; the updates are skipped while html_ is null.
    HRESULT OnDetach() override {
        cell_.Release();
        html_.Release();
        return S_OK;
    }
    HRESULT get_CanExpand(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = expanded_ ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }
    HRESULT get_CanCollapse(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = expanded_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Expand() override { return set_expanded(true); }
    HRESULT Collapse() override { return set_expanded(false); }

    HRESULT MakeContent(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            return to_bstr(static_cast<Derived*>(this)->Content(), out);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT get_Images(NorvCore::IRasterSet** out) override {
        if (!out) return E_POINTER;
        *out = context_->images;
        // The caller receives a raw pointer and with it a reference of its own, to be released by
        // the caller. If the context has no images the call succeeds with null.
        if (*out) (*out)->AddRef();
        return S_OK;
    }
    HRESULT OnSetCursor(BSTR, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnLink(BSTR id) override {
        std::u16string link(bstr_view(id));
        if (link.empty()) return E_INVALIDARG;
        try {
            return static_cast<Derived*>(this)->Link(link);
        } catch (...) {
            return E_FAIL;
        }
    }
    // Unlike Expand and Collapse, a click also scrolls the card into view after the redraw. The
    // state is flipped first, so content made from then on has the new form.
    HRESULT OnClick(BSTR) override {
        try {
            expanded_ = !expanded_;
            Refresh(true);
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    // Printed as shown, and only while expanded.
    HRESULT get_CanPrint(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = expanded_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT MakePrintContent(BSTR* out) override { return MakeContent(out); }
    HRESULT get_PrintImages(NorvCore::IRasterSet** out) override { return get_Images(out); }
    HRESULT FillContextMenu(BSTR, NorvCore::IMenu*) override { return S_OK; }
    HRESULT HitTest(BSTR, NorvCore::IHitTestFill*, VARIANT_BOOL*) override { return E_NOTIMPL; }

    virtual std::u16string Content() = 0;

protected:
    HRESULT set_expanded(bool on) {
        // S_FALSE reports that nothing changed and spares the redraw. Otherwise the new state is
        // stored before Update and stays in force even if the update throws and E_FAIL is
        // returned.
        if (expanded_ == on) return S_FALSE;
        expanded_ = on;
        try {
            if (html_) html_->Update();
        } catch (...) {
            return E_FAIL;
        }
        return S_OK;
    }
    void Refresh(bool reveal) {
        if (!html_) return;
        // The update comes before EnsureVisible, so that the view is asked to reveal the cell with
        // its new content and not the old one.
        html_->Update();
        NorvCore::IDirectoryViewPtr view;
        if (reveal && cell_ && SUCCEEDED(cell_->get_View(&view)) && view)
            view->EnsureVisible(cell_);
    }

    std::shared_ptr<TransportCardContext> context_;
    NorvCore::IDirectoryViewCellPtr cell_;
    NorvCore::IDirectoryHTMLViewCellPtr html_;
    bool expanded_ = false;
};

class JourneyCard : public TransportCardBase<JourneyCard> {
public:
    JourneyCard(std::shared_ptr<TransportCardContext> context,
                std::shared_ptr<const NorvRouter::CRoute> journey, bool expanded)
        : TransportCardBase(std::move(context)), journey_(std::move(journey)) {
        expanded_ = expanded;
        number_ = next_link_number();
        BuildParts();
        const auto& l = journey_->label;
        // Walks are mentioned only beside transfers. A journey with no transfers keeps an empty
        // summary_ whatever its walks, and Content then leaves out the coloured text. Escaping
        // happens once, after both phrases are joined.
        if (l.transfers != 0) {
            summary_ = unicore::transfers_phrase(int(l.transfers), false);
            if (l.walks != 0) summary_ += u", " + unicore::passages_phrase(int(l.walks), false);
            summary_ = unicore::html_escape(summary_);
        }
    }

    uint32_t Number() const { return number_; }

    std::u16string Content() override {
        std::u16string out;
        out.reserve(content_size_);
        out += kCardOpen;
        out += u"<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">"
               u"<a href=\"norv_showroute_part:";
        append_num(out, number_);
        out += u"\"><img src=\"norv:transport_point\" align=\"middle\"></a></td><td>";
        if (!summary_.empty())
            append_pieces(out, u"<span style=\"color:navy;\">", summary_, u"</span><span>&nbsp;");
        else
            out += u"&nbsp;";
        out += u"<a href=\"norv_showroute_part:";
        append_num(out, number_);
        out += u"\" style=\"color:#076239;\">Показать на карте</a>";
        // With a summary, the text above opened a second span that has to be closed here; without
        // one there is nothing to close.
        out += summary_.empty() ? u"<br>" : u"</span><br>";
        // Stations that follow each other directly step 16 pixels to the right, and a drive goes
        // back to the margin. For drive, station, station, drive the value of c runs 0, 16, 32, 0
        // and the margins are 0, 0, 16, 0. The test for 0 below keeps the unsigned subtraction
        // from wrapping.
        uint32_t c = 0;
        // The parts are stored with the journey's end first, so the reverse walk prints them from
        // start to end.
        for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) {
            if ((*it)->IsStation())
                c += 16;
            else
                c = 0;
            out += u"<div style=\"margin-left:";
            append_num(out, c != 0 ? c - 16 : 0);
            out += u"px;\">";
            (*it)->WriteHTML(out, expanded_);
            out += u"</div>";
        }
        out += u"</td></tr></table></div>";
        content_size_ = std::max(content_size_, out.size());
        return out;
    }

    HRESULT Link(const std::u16string& link) {
        static constexpr std::u16string_view kPart = u"norv_showroute_part:";
        if (link.substr(0, kPart.size()) == kPart) {
            // A number that does not parse becomes 0, which next_link_number never hands out, so
            // it matches neither the card nor a leg.
            const uint32_t n = LinkNumber(link, kPart).value_or(0);
            if (n == number_) {
                TransportMap& map = map_of(*context_);
                map.StartSelection(1);
                std::set<std::pair<std::string_view, uint32_t>> added;
                for (const auto& p : parts_) p->AddToMapSelection(added, map);
                map.ShowSelectionAndFocus();
                return S_OK;
            }
            for (const auto& p : parts_)
                if (n != 0 && p->OnPartLink(n)) return S_OK;
        }
        // Stop and route links arrive here, as do part links whose number fits no leg. The result
        // is ignored on purpose of the flow below: the whole journey is shown in every case and
        // the answer is S_OK.
        HandleCommonTransportLink(*context_, link, true);
        ShowWholeRoute();
        return S_OK;
    }

    // Also called by the drive parts through show_whole_. It sets the selection kind with
    // SetSelectionKind, whereas the card's own link begins with StartSelection; here a leg, stop
    // or route may just have been put on the map by the caller.
    void ShowWholeRoute() {
        TransportMap& map = map_of(*context_);
        map.SetSelectionKind(1);
        std::set<std::pair<std::string_view, uint32_t>> added;
        for (const auto& p : parts_) p->AddToMapSelection(added, map);
        map.ShowSelectionAndFocus();
    }

private:
    // Collects the drives between two stations into one part per transport type and stores them
    // when the next station comes. The map is flushed in descending order of type because Content
    // walks the parts backwards: types 1 and 3 are stored as 3, 1 and displayed as 1, 3.
    void BuildParts() {
        std::map<int32_t, std::shared_ptr<DrivePart>> drives;
        auto flush = [&] {
            for (auto it = drives.rbegin(); it != drives.rend(); ++it) parts_.push_back(it->second);
            drives.clear();
        };
        for (const auto& part : journey_->parts) {
            if (auto s = std::dynamic_pointer_cast<const CResultRouteStation>(part)) {
                flush();
                parts_.push_back(std::make_shared<StationPart>(s));
            } else if (auto d = std::dynamic_pointer_cast<const CResultRouteDrive>(part)) {
                for (const auto& [type, routes] : d->routes_by_type) {
                    auto& drive = drives[type];
                    if (!drive)
                        drive = std::make_shared<DrivePart>(
                            context_.get(), [this] { ShowWholeRoute(); }, type);
                    drive->AddLeg(d);
                }
            }
        }
        flush();  // a journey always ends with its start station; nothing is left
    }

    std::shared_ptr<const NorvRouter::CRoute> journey_;
    std::vector<std::shared_ptr<JourneyPart>> parts_;  // the journey's end first
    std::u16string summary_;
    uint32_t number_ = 0;
    size_t content_size_ = 0;  // the longest content made, reserved for the next
};

// ---- route cards ---------------------------------------------------------------------------

class RouteCard : public TransportCardBase<RouteCard> {
public:
    RouteCard(std::shared_ptr<TransportCardContext> context,
              std::shared_ptr<const NorvRouter::Network> network, const NorvRouter::DBRecRoute* route)
        : TransportCardBase(std::move(context)), network_(std::move(network)), route_(route) {}

    std::u16string Content() override {
        std::u16string out(kCardOpen);
        out += u"<img src=\"" + std::u16string(RouteTypePicture(route_->type)) +
               u"\" align=\"middle\" border=\"0\"><span style=\"color:black;font-weight:bold;\">"
               u"&nbsp;" +
               unicore::html_escape(route_->name) + u", " +
               std::u16string(RouteTypeWord(route_->type)) + u"</span><br>";
        if (expanded_) {
            out += u"<div style=\"margin-left:3mm;\">" + stop_link(route_->first) + u" - " +
                   stop_link(route_->last) + u"</div>";
            out += u"<div style=\"margin-left:3mm;\"><a href=\"norv_showroute:" + num(route_->id) +
                   u"\" style=\"color:#0066cc;\">Показать маршрут</a></div>";
            WriteDirections(out);
        }
        out += u"</div>";
        return out;
    }

    HRESULT Link(const std::u16string& link) {
        // Button 1 belongs to the first block and any other nonzero number to the second. The open
        // flags are kept in the card, because the redraw writes both blocks from scratch. A number
        // that is 0 or does not parse falls through to the tests below.
        if (auto n = LinkNumber(link, u"norv_expand_button:"); n && *n != 0) {
            (*n == 1 ? open1_ : open2_) = !(*n == 1 ? open1_ : open2_);
            Refresh(true);
            return S_OK;
        }
        if (auto n = LinkNumber(link, u"norv_show_bay:"); n && *n != 0) {
            // A single stop is passed as a list of one. The stop row can be 0 and the lines empty
            // because ShowStopsOnMap reads only the platform and the lines.
            ShowStopsOnMap({RouteStopEntry{*n, 0, {}}});
            return S_OK;
        }
        if (auto n = LinkNumber(link, u"norv_partial_route:"); n && *n != 0) {
            // Until the directions have been built there is nothing to show, and the link still
            // counts as handled.
            if (dirs_) ShowStopsOnMap(*n == 1 ? dirs_->direction1 : dirs_->direction2);
            return S_OK;
        }
        return HandleCommonTransportLink(*context_, link, false) ? S_OK : S_FALSE;
    }

private:
    std::u16string stop_link(const NorvRouter::DBRecStation* s) const {
        if (!s) return {};
        return u"<a href=\"norv_routestop:" + num(s->id) + u"\" style=\"color:#076239;\">" +
               unicore::html_escape(s->name) + u"</a>";
    }
    std::u16string stop_name(uint32_t row) const {
        const NorvRouter::DBRecStation* s = network_->StationByRow(row);
        return s ? unicore::html_escape(s->name) : std::u16string();
    }
    std::u16string caption(const std::vector<RouteStopEntry>& d) const {
        if (d.empty()) return u"От  до ";
        return u"От " + stop_name(d.front().stop) + u" до " + stop_name(d.back().stop);
    }

    void WriteDirections(std::u16string& out) {
        // Both terminals are needed to split the route. When the build fails dirs_ stays empty, so
        // each further expanded display tries again and writes the message below once more.
        if (!dirs_ && route_->first && route_->last)
            dirs_ = BuildRouteDirections(RouteStopSequence(*route_), route_->first->id,
                                         route_->last->id);
        if (!dirs_) {
            out += u"<div style = \"color:red;\">Уважаемый пользователь! При построении списка "
                   u"остановок для маршрута " +
                   unicore::html_escape(route_->name) +
                   u" возникла ошибка. Пожалуйста, сообщите об этой ошибке с указанием номера "
                   u"маршрута и эта ошибка будет исправлена незамедлительно. </div>";
            return;
        }
        // A circular route has all its stops in direction1 and none in direction2, so a single
        // block with a fixed caption is written.
        if (dirs_->circular) {
            WriteBlock(out, u"Кольцевой маршрут", dirs_->direction1, 1, open1_);
        } else {
            WriteBlock(out, caption(dirs_->direction1), dirs_->direction1, 1, open1_);
            WriteBlock(out, caption(dirs_->direction2), dirs_->direction2, 2, open2_);
        }
    }

    // The number n is 1 or 2 and goes into both links, where Link reads it back to choose the flag
    // or the direction. The stops are written even for a closed block, which is only hidden by its
    // display style.
    void WriteBlock(std::u16string& out, const std::u16string& caption,
                    const std::vector<RouteStopEntry>& entries, uint32_t n, bool open) const {
        constexpr std::u16string_view kTable =
            u"<table border=0 cellspacing=0 cellpadding=0 width=100%>";
        out += std::u16string(kTable) +
               u"<tr><td width=\"16px\" align=\"center\"><a href=\"norv_expand_button:" + num(n) +
               u"\"><img id=\"norv_mic_expanddataimg:othrs\" src=\"" +
               (open ? u"norv:expanded" : u"norv:collapsed") +
               u"\" border=\"0\"></a></td><td><a href=\"norv_partial_route:" + num(n) +
               u"\" style=\"color:#0066cc;\">" + caption + u"</a></td></tr></table>";
        out += std::u16string(u"<div id=\"norv_mic_expdatablock:othrs\" style=\"display:") +
               (open ? u"block" : u"none") + u";margin-left:16px;\">" + std::u16string(kTable);
        for (const RouteStopEntry& e : entries) {
            out += u"<tr><td><a href=\"norv_show_bay:";
            // The link carries the platform, which is a map object id, while the name is looked up
            // by the stop's row. The two numberings must not be mixed.
            append_num(out, e.platform);
            append_pieces(out, u"\" style=\"color:#076239;\">ост. «", stop_name(e.stop),
                          u"»</a></td></tr>");
        }
        out += u"</table></div>";
    }

    // Puts the route on the map first, then selects the lines and stops of the entries under kind
    // 2. The set is needed because a list can name a platform twice: a circular direction ends at
    // the stop where it began.
    void ShowStopsOnMap(const std::vector<RouteStopEntry>& entries) {
        TransportMap& map = map_of(*context_);
        map.ShowRouteOnMap(route_->id, false);
        map.SetSelectionKind(2);
        std::set<std::pair<std::string_view, uint32_t>> added;
        if (map.HasLayer(kRouteLineLayer))
            for (const RouteStopEntry& e : entries)
                for (uint32_t id : e.lines)
                    if (added.insert({kRouteLineLayer, id}).second)
                        map.AddToSelection(kRouteLineLayer, id);
        if (map.HasLayer(kStopLayer))
            for (const RouteStopEntry& e : entries)
                if (added.insert({kStopLayer, e.platform}).second)
                    map.AddToSelection(kStopLayer, e.platform);
        map.ShowSelectionAndFocus();
    }

    std::shared_ptr<const NorvRouter::Network> network_;
    const NorvRouter::DBRecRoute* route_;
    std::optional<RouteDirections> dirs_;  // built on the first expanded display
    bool open1_ = false, open2_ = false;
};

// Gives null for a controller that is no transport card, which fails the QueryInterface, and for a
// card of the other kind, which passes it but is refused by the dynamic_cast. The result is
// borrowed and must not be released.
template <class T>
T* card_cast(NorvCore::IDirectoryViewCellController* c) {
    if (!c) return nullptr;
    void* self = nullptr;
    if (FAILED(c->QueryInterface(kCardSelf, &self))) return nullptr;
    c->Release();  // the caller's reference keeps it
    return dynamic_cast<T*>(static_cast<AnyTransportCard*>(self));
}

// The first two places of a stop in s as the terminal rule takes them: the
// second when it lies more than one place after the first; then q, the
// place after p when it holds the same stop.
std::optional<std::pair<size_t, size_t>> terminal_places(const std::vector<RouteStopEntry>& s,
                                                         uint32_t stop) {
    auto first = std::find_if(s.begin(), s.end(), [&](const auto& e) { return e.stop == stop; });
    if (first == s.end()) return std::nullopt;
    size_t p = size_t(first - s.begin());
    auto second =
        std::find_if(first + 1, s.end(), [&](const auto& e) { return e.stop == stop; });
    // For stop 7 in the sequence 7, 3, 7, 7 the first match is at 0 and the second at 2, so p is 2
    // and q is 3. In 7, 7, 3 the second match directly follows the first, so p stays 0 and q is 1.
    if (second != s.end() && size_t(second - s.begin()) > p + 1) p = size_t(second - s.begin());
    size_t q = p + 1 < s.size() && s[p + 1].stop == stop ? p + 1 : p;
    return std::make_pair(p, q);
}

// s[from, to) appended to d (half-open, so an empty range is simply empty).
void append(std::vector<RouteStopEntry>& d, const std::vector<RouteStopEntry>& s, size_t from,
            size_t to) {
    if (from < to) d.insert(d.end(), s.begin() + std::ptrdiff_t(from), s.begin() + std::ptrdiff_t(to));
}

}  // namespace

NorvCore::IDirectoryViewCellControllerPtr MakeJourneyCard(
    std::shared_ptr<TransportCardContext> context, std::shared_ptr<const NorvRouter::CRoute> journey,
    bool expanded) {
    if (!context || !journey) return nullptr;
    NorvCore::IDirectoryViewCellControllerPtr p;
    // Attach takes over the reference made by create without adding one.
    p.Attach(JourneyCard::create<NorvCore::IDirectoryViewCellController>(
        std::move(context), std::move(journey), expanded));
    return p;
}

uint32_t JourneyCardNumber(NorvCore::IDirectoryViewCellController* card) {
    JourneyCard* c = card_cast<JourneyCard>(card);
    return c ? c->Number() : 0;
}

// Each segment contributes the stop at its end, so the lines of an entry are those that lead to
// the stop, not away from it. The order of the segments is kept, and BuildRouteDirections relies
// on it.
std::vector<RouteStopEntry> RouteStopSequence(const NorvRouter::DBRecRoute& route) {
    std::vector<RouteStopEntry> s;
    s.reserve(route.segments.size());
    for (const NorvRouter::DBRecSegment& seg : route.segments) {
        if (!seg.end_bay || !seg.end_bay->station) continue;  // a bay of no stop
        s.push_back({seg.end_bay->map_object_id, seg.end_bay->station->id,
                     std::vector<uint32_t>(seg.map_objects.begin(), seg.map_objects.end())});
    }
    return s;
}

// Treats the sequence as a ring that may be cut anywhere and takes out the arc between the
// terminals in each direction, wrapping past the end where needed. It fails when the sequence is
// empty or a terminal does not occur in it.
std::optional<RouteDirections> BuildRouteDirections(const std::vector<RouteStopEntry>& s,
                                                    uint32_t first, uint32_t last) {
    if (s.empty()) return std::nullopt;
    auto f = terminal_places(s, first);
    auto l = terminal_places(s, last);
    if (!f || !l) return std::nullopt;
    const auto [pF, qF] = *f;
    const auto [pL, qL] = *l;
    const size_t n = s.size();
    RouteDirections d;
    if (first == last) {
        d.circular = true;
        // With B, A, C and the terminal A the result is A, C, B, A. The closing A is added without
        // lines because the first A already carries those leading to it. If A stands twice in a
        // row, as in B, A, A, C, the two entries serve as start and end and nothing is added.
        if (qF == pF) {
            append(d.direction1, s, pF, n);
            append(d.direction1, s, 0, pF);
            d.direction1.push_back({s[pF].platform, s[pF].stop, {}});
        } else {
            append(d.direction1, s, qF, n);
            append(d.direction1, s, 0, pF + 1);
        }
        return d;
    }
    // With A, B, D, C and terminals A and D, pF is 0 and pL is 2: the directions are A, B, D and
    // D, C, A. With B, C, D, E, A the start lies behind the end, so the first direction wraps to
    // A, B, C, D and the second is D, E, A.
    if (pF < pL) {
        append(d.direction1, s, pF, pL + 1);
        append(d.direction2, s, qL, n);
        append(d.direction2, s, 0, pF + 1);
    } else {
        append(d.direction1, s, qF, n);
        append(d.direction1, s, 0, pL + 1);
        append(d.direction2, s, qL, pF + 1);
    }
    // The lines of an entry lead to its stop, so those of the first stop lie before the start of
    // the direction and would show a stretch that is not part of it.
    if (!d.direction1.empty()) d.direction1.front().lines.clear();
    if (!d.direction2.empty()) d.direction2.front().lines.clear();
    if (d.direction2.empty()) d.circular = true;
    if (d.direction1.empty()) {
        d.circular = true;
        std::swap(d.direction1, d.direction2);
    }
    // Each terminal may stand in both directions, which allows two entries more than the sequence
    // has: the five stops of the second example above give 4 + 3 = 7.
    if (d.direction1.size() + d.direction2.size() > n + 2) return std::nullopt;
    return d;
}

NorvCore::IDirectoryViewCellControllerPtr MakeRouteCard(
    std::shared_ptr<TransportCardContext> context, std::shared_ptr<const NorvRouter::Network> network,
    uint32_t route_row) {
    // Rows count from 1, so row 1 is element 0 of the table and the last valid row equals its
    // size.
    if (!context || !network || route_row == 0 || route_row > network->Routes().size())
        return nullptr;
    // The card keeps this pointer into the network's table together with the shared network, which
    // has to live as long as the pointer is used. Moving the shared_ptr below does not move the
    // table.
    const NorvRouter::DBRecRoute* route = &network->Routes()[route_row - 1];
    NorvCore::IDirectoryViewCellControllerPtr p;
    p.Attach(RouteCard::create<NorvCore::IDirectoryViewCellController>(std::move(context),
                                                                       std::move(network), route));
    return p;
}

// Produces the markup a cell would get, without attaching the card. A controller without the HTML
// interface or a failed MakeContent gives an empty string.
std::u16string TransportCardContent(NorvCore::IDirectoryViewCellController* card) {
    NorvCore::IDirectoryHTMLViewCellControllerPtr html(card);
    if (!html) return {};
    BSTR b = nullptr;
    if (FAILED(html->MakeContent(&b))) return {};
    // The text has to be copied before the BSTR is freed, since the view only refers to its
    // characters.
    std::u16string out(bstr_view(b));
    SysFreeString(b);
    return out;
}

}  // namespace NorvDirectory

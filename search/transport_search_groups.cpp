/*
 * Turns stop names and route numbers typed into the ribbon into search criteria, and wires the
 * fields into their two groups. A field lists suggestions from the tables of the base file, and
 * for stops the number behind the matching name becomes the criterion, with 0 meaning that no stop
 * is chosen. The route and stop fields of one group hold plain pointers to each other so that
 * typing in one empties the other. The start and finish fields of the other group report their
 * focus to the group, which remembers which of them waits for a stop picked on the map. Each
 * group's Build makes the shared parts first, then the fields, then their positions.
 */
#include "search/transport_search_groups.h"

#include <exception>
#include <vector>

#include "data/tbl_station_name.h"
#include "data/tbl_tr_route.h"
#include "data/transport_indexes.h"
#include "directory/criteria_keys.h"
#include "mapview/map_view.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bars.h"
#include "ui/ribbon/ribbon_context.h"
#include "platform/win32/input.h"
#include "storage/base_file.h"
#include "util/markup.h"
#include "util/resource_string.h"

namespace NorvSearch {

namespace Key = NorvUtil::CriterionKey;

namespace {

std::u16string text(uint32_t id) {
    return unicore::load_resource_string(id);
}

// Gives null both without a base file and when the lookup throws, so a caller needs just one check
// and then simply offers or shows nothing.
template <class T>
T* table(NorvData::base_file* file) {
    if (!file) return nullptr;
    try {
        return file->tables().get<T>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

void put(NorvCore::ICriteriaSet* set, const char16_t* key, const _variant_t& value) {
    _bstr_t name(key);
    set->put_Criterion(name.raw(), value);
}

// The type tag and the union member are set by hand as a pair: a reader of the variant picks the
// member by the tag, so one must not change without the other.
_variant_t uint_value(uint32_t v) {
    _variant_t out;
    out.vt = VT_UINT;
    out.uintVal = v;
    return out;
}

// Equal lengths plus a matching prefix make a match of the whole text: "Mira" against "Mirage"
// fails on 4 and 6 characters before any letter is compared.
bool equal_no_case(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Sets the field up while the caller still owns it and hands the ownership back, so the result can
// go straight into the group's controls or be linked to a partner first.
template <class F>
std::unique_ptr<F> make_field(std::unique_ptr<F> f, NorvSearchGroup* group, uint32_t caption,
                              uint32_t description, uint32_t hint) {
    f->Setup(SearchFieldSetup{group, 129, caption, description, hint});
    return f;
}

}  // namespace

// ---- route number -----------------------------------------------------------------------------

void TransportSearchRoute::FillSuggestions() {
    std::u16string t = GetText();
    if (t.size() < kMinLength) return;
    auto* routes = table<NorvData::tbl_tr_route>(base_file());
    if (!routes) return;
    // A number that repeats in consecutive rows (the routes of both
    // directions) is listed once.
    routes->search_by_name(
        [this](uint32_t, const char16_t* name, uint32_t) {
            std::u16string n = name ? name : u"";
            // Only the last listed entry is compared, which is enough for neighbouring rows: 12,
            // 12, 14 gives 12 and 14. The number 0 goes in for each entry because a route is
            // searched for by its text, not by a row.
            if (all_.empty() || all_.back().text != n) add(std::move(n), 0);
            return true;
        },
        t.c_str());
}

// The text goes in as it stands, with no lookup in the route table, so a number that is not among
// the suggestions can be searched for too.
bool TransportSearchRoute::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    put(set, Key::route, _variant_t(_bstr_t(GetText().c_str())));
    return true;
}

std::u16string TransportSearchRoute::GetSearchCaption() {
    return FillPlaceholder(476, u"{name}", GetText());
}

std::u16string TransportSearchRoute::GetSearchDescription() {
    // Escaped here but not in the caption: the description becomes part of an XML text, and a
    // query whose description is not well-formed is dropped, so a bare ampersand in the text would
    // stop the search.
    return FillPlaceholder(555, u"{name}", unicore::html_escape(GetText()));
}

void TransportSearchRoute::OnChoose() {
    // Suggestions take the positions from 0 to kShownSuggestions - 1, so this position is the one
    // just past them and is left to the base class.
    if (GetCurSel() == static_cast<int>(kShownSuggestions)) {
        SearchComboSubStrBase::OnChoose();
        return;
    }
    if (GetText().empty()) return;
    close_drop_down();
    if (group_) group_->StartSearch();
}

void TransportSearchRoute::OnEditChanged() {
    // Emptying the partner must not come back to this field. With "12" typed here and a stop in
    // the other field, the stop field's ClearGuarded raises its own clearing_ and then reports the
    // change, and its handler leaves this field alone. Emptying this field by hand does not touch
    // the partner either.
    if (!clearing_ && station_ && !GetText().empty()) station_->ClearGuarded();
    SearchComboSubStrBase::OnEditChanged();
}

// The change is reported by an explicit OnEditChanged, so the base class handles it like an edit;
// the flag has to be up before the text changes and stay up until that call returns.
void TransportSearchRoute::ClearGuarded() {
    clearing_ = true;
    SetEditText(u"");
    OnEditChanged();
    clearing_ = false;
}

// The copy points to the same partner field as its source, which it does not own. The link has to
// be replaced if the copy is to work with a partner of its own.
void TransportSearchRoute::CopyFrom(const CXTPControl& src) {
    SearchComboSubStrBase::CopyFrom(src);
    if (auto* s = dynamic_cast<const TransportSearchRoute*>(&src)) station_ = s->station_;
}

std::unique_ptr<CXTPControl> TransportSearchRoute::CreateCopy() const {
    return std::make_unique<TransportSearchRoute>();
}

// ---- stop -------------------------------------------------------------------------------------

void TransportSearchStation::FillSuggestions() {
    std::u16string t = GetText();
    if (t.size() < kMinLength) return;
    auto* stations = table<NorvData::tbl_station_name>(base_file());
    if (!stations) return;
    // The row number is stored with the name: it is what later identifies the chosen stop in the
    // criteria and in the map index.
    stations->for_each(
        [this](uint32_t row, const std::u16string& name) {
            add(name, row);
            return true;
        },
        t);
}

// One full match hides the whole list, even when longer names remain: with "mira" typed and "Mira"
// and "Mira Square" found, nothing is shown, because the text already names a stop.
bool TransportSearchStation::ShouldShowSuggestions() {
    if (all_.empty()) return false;
    const std::u16string t = GetText();
    for (const Entry& e : all_)
        if (equal_no_case(e.text, t)) return false;
    return true;
}

bool TransportSearchStation::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    // Brings the suggestions in line with the current text before the selection is read; otherwise
    // the number could belong to an earlier text. Without a chosen stop the set is left untouched.
    EnsureFresh();
    uint32_t station = GetSelectedItem();
    if (station == 0) return false;
    put(set, Key::station_idx, uint_value(station));
    put(set, Key::station_name, _variant_t(_bstr_t(GetText().c_str())));
    return true;
}

std::u16string TransportSearchStation::GetSearchCaption() {
    return FillPlaceholder(345, u"{name}", GetText());
}

std::u16string TransportSearchStation::GetSearchDescription() {
    return FillPlaceholder(556, u"{name}", unicore::html_escape(GetText()));
}

void TransportSearchStation::OnChoose() {
    if (GetCurSel() == static_cast<int>(kShownSuggestions)) {
        SearchComboSubStrBase::OnChoose();
        return;
    }
    if (GetSelectedItem() == 0) return;
    close_drop_down();
    ShowStationOnMap();
}

// Does nothing without a chosen stop, a group with a context, the index or a map. These checks
// come before the cursor is changed, so an early return has nothing to restore.
void TransportSearchStation::ShowStationOnMap() {
    uint32_t station = GetSelectedItem();
    SearchContext* context = group_ ? group_->GetSearchContext() : nullptr;
    if (station == 0 || !context) return;
    auto* index = table<NorvData::idx_station_to_map>(base_file());
    NorvMap::MapView* map = context->GetMapView();
    if (!index || !map) return;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
    try {
        std::unique_ptr<std::vector<uint32_t>> oids = index->find_all(station);
        if (oids && !oids->empty())
            map->SelectObjects("UMLROSTP", 0, std::vector<int32_t>(oids->begin(), oids->end()),
                               true);
    } catch (const std::exception&) {
        // A damaged index selects nothing.
    }
    // Reached after a failed lookup as well, since the handler above ends the exception, so the
    // wait cursor does not stay.
    SetCursor(previous);
}

// The mirror of the route field's handler. The start and finish fields inherit it, but their group
// sets no route field, so route_ stays null there and typing a start stop leaves the finish stop
// as it is.
void TransportSearchStation::OnEditChanged() {
    if (!clearing_ && route_ && !GetText().empty()) route_->ClearGuarded();
    SearchComboSubStrBase::OnEditChanged();
}

// The order matters: completion may change the text, the list is then refreshed for that text, and
// only then is it known whether the text names a stop. A leftover such as "xyz" is emptied with
// the guard up, so the partner field keeps its text.
void TransportSearchStation::OnLeave() {
    CompleteFromSuggestions();
    EnsureFresh();
    if (!GetText().empty() && GetSelectedItem() == 0) ClearGuarded();
}

void TransportSearchStation::ClearGuarded() {
    clearing_ = true;
    SetEditText(u"");
    OnEditChanged();
    clearing_ = false;
}

void TransportSearchStation::CopyFrom(const CXTPControl& src) {
    SearchComboSubStrBase::CopyFrom(src);
    if (auto* s = dynamic_cast<const TransportSearchStation*>(&src)) route_ = s->route_;
}

std::unique_ptr<CXTPControl> TransportSearchStation::CreateCopy() const {
    return std::make_unique<TransportSearchStation>();
}

// ---- start and finish stops ---------------------------------------------------------------------

bool RouteTrasportStation::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    EnsureFresh();
    uint32_t station = GetSelectedItem();
    if (station == 0) return false;
    // Each end has its own pair of keys, so both fields can write into the same criteria set
    // without one overwriting the other.
    put(set, start_ ? Key::start_station_idx : Key::end_station_idx, uint_value(station));
    put(set, start_ ? Key::start_station_name : Key::end_station_name,
        _variant_t(_bstr_t(GetText().c_str())));
    return true;
}

std::u16string RouteTrasportStation::GetSearchCaption() {
    std::u16string t = GetText();
    // An empty field gives an empty caption instead of a template with a hole, so it cannot supply
    // the caption of the search.
    return t.empty() ? std::u16string() : FillPlaceholder(start_ ? 547 : 548, u"{st}", t);
}

std::u16string RouteTrasportStation::GetSearchDescription() {
    std::u16string t = GetText();
    return t.empty() ? std::u16string()
                     : FillPlaceholder(start_ ? 543 : 544, u"{st}", unicore::html_escape(t));
}

// Only gaining the keyboard is reported. Losing it leaves the pending pick alone, which is needed
// because the focus moves to the map before the stop is picked there.
void RouteTrasportStation::OnFocusChanged(bool focused) {
    if (focused && owner_) owner_->NoteFieldFocus(start_);
    TransportSearchStation::OnFocusChanged(focused);
}

void RouteTrasportStation::CopyFrom(const CXTPControl& src) {
    TransportSearchStation::CopyFrom(src);
    if (auto* s = dynamic_cast<const RouteTrasportStation*>(&src)) {
        owner_ = s->owner_;
        start_ = s->start_;
    }
}

std::unique_ptr<CXTPControl> RouteTrasportStation::CreateCopy() const {
    return std::make_unique<RouteTrasportStation>();
}

// ---- the route search group ---------------------------------------------------------------------

NorvRouteSearchRibbonGroup::~NorvRouteSearchRibbonGroup() = default;

void NorvRouteSearchRibbonGroup::Build(SearchContext* context) {
    // Has to come first, as the tooltips and the picture set below rely on the private data and
    // buttons it makes.
    BuildCommon(context);
    SetSearchButtonTooltips(text(283), text(284));
    SetClearButtonTooltips(text(401), text(401));
    SetStandardGroupImage(328);
    // Must follow the picture: setting this tooltip without one throws.
    SetGroupImageTooltip(text(572));

    // The order of adding is also the order in which a search visits the fields, so the start stop
    // comes before the finish stop and its caption names the search.
    CXTPControls* controls = GetControls();
    controls->Add(make_field(std::make_unique<RouteTrasportStation>(this, true), this, 226, 392, 496),
                  kStart);
    // Makes one pick button. Its checked state is read from the group's pending flag, so the
    // button shows by itself when a pick begins, is cancelled or is used up. The functions keep a
    // pointer to this group, which must outlive the button.
    auto pick = [this](bool start, uint32_t caption, uint32_t tip) {
        return std::make_unique<EmbeddedToolBarButton>(
            [this, start] { Pick(start); }, [] { return true; },
            [this, start] { return start ? start_pending_ : finish_pending_; }, text(caption),
            text(tip), text(tip), XTPButtonStyle::xtpButtonIcon);
    };
    controls->Add(pick(true, 226, 396), kPickStart);
    controls->Add(
        make_field(std::make_unique<RouteTrasportStation>(this, false), this, 227, 393, 496),
        kFinish);
    controls->Add(pick(false, 227, 400), kPickFinish);
    if (CXTPCommandBars* bars = GetContext() ? GetContext()->GetCommandBars() : nullptr) {
        bars->GetImageManager()->SetIconSet(kPickStart, {324});
        bars->GetImageManager()->SetIconSet(kPickFinish, {325});
    }

    RegisterPosInfo(kStart, panel_pos(u"100SearchGroup", u"200Start", u"100Combo", text(597),
                                      false, false));
    RegisterPosInfo(kPickStart,
                    panel_pos(u"100SearchGroup", u"200Start", u"200Button", false, false));
    RegisterPosInfo(kFinish, panel_pos(u"100SearchGroup", u"300Finish", u"100Combo", text(598),
                                       false, false));
    RegisterPosInfo(kPickFinish,
                    panel_pos(u"100SearchGroup", u"300Finish", u"200Button", false, false));
}

// Null when the group has no controls, the id is not there, or the control is of another type;
// callers have to check. The const_cast is there only to reach GetControls from a const method.
RouteTrasportStation* NorvRouteSearchRibbonGroup::Field(int id) const {
    CXTPControls* controls = const_cast<NorvRouteSearchRibbonGroup*>(this)->GetControls();
    return controls ? dynamic_cast<RouteTrasportStation*>(controls->FindControl(id)) : nullptr;
}

// With a start stop chosen and the finish field empty or naming no stop, the search stays
// disabled, since a journey needs both ends.
bool NorvRouteSearchRibbonGroup::IsSearchEnabled() {
    if (!NorvSearchGroup::IsSearchEnabled()) return false;
    RouteTrasportStation *start = Field(kStart), *finish = Field(kFinish);
    return start && finish && start->GetSelectedItem() != 0 && finish->GetSelectedItem() != 0;
}

void NorvRouteSearchRibbonGroup::OnBeforeSearch() {
    SetQueryDescription(text(546), text(545));
}

// False also when the name matches no stop; the text then stays in the field, and the search stays
// disabled until a stop is chosen.
bool NorvRouteSearchRibbonGroup::SetStationText(const std::u16string& name, int id) {
    RouteTrasportStation* field = Field(id);
    if (!field) return false;
    field->SetEditText(name);
    field->OnEditChanged();
    // The stop list of the new text, so that the stop counts as chosen now.
    field->EnsureFresh();
    return field->GetSelectedItem() != 0;
}

bool NorvRouteSearchRibbonGroup::SetStartStationText(const std::u16string& name) {
    return SetStationText(name, kStart);
}

bool NorvRouteSearchRibbonGroup::SetFinishStationText(const std::u16string& name) {
    return SetStationText(name, kFinish);
}

// At most one flag is set at a time, so one field at most is filled. Both flags are dropped even
// if the name was not found: a pick serves for one stop, and the next needs a new press or focus.
bool NorvRouteSearchRibbonGroup::ApplyPickedStation(const std::u16string& name) {
    bool result = false;
    if (start_pending_) result = SetStartStationText(name);
    if (finish_pending_) result = SetFinishStationText(name);
    start_pending_ = finish_pending_ = false;
    return result;
}

void NorvRouteSearchRibbonGroup::Pick(bool start) {
    // The references let one body serve both buttons. With the start pick pending, a press on the
    // finish button finds its own flag down, clears the start flag and raises its own.
    bool& mine = start ? start_pending_ : finish_pending_;
    bool& other = start ? finish_pending_ : start_pending_;
    if (mine) {
        // A second press cancels the pick.
        mine = false;
        return;
    }
    SearchContext* context = GetSearchContext();
    if (NorvMap::MapView* map = context ? context->GetMapView() : nullptr) {
        map->SetTool(kPickTool, true);
        if (HWND w = map->GetSafeHwnd()) SetFocus(w);
    }
    // Set after the focus has gone to the map, so the pressed button has the last word over any
    // focus change on the way.
    other = false;
    mine = true;
}

void NorvRouteSearchRibbonGroup::PickStartStation() { Pick(true); }

void NorvRouteSearchRibbonGroup::PickFinishStation() { Pick(false); }

// Exactly one pick is pending after this call. Unlike Pick, it neither switches the map's tool nor
// moves the focus, so the user can go on typing.
void NorvRouteSearchRibbonGroup::NoteFieldFocus(bool start) {
    start_pending_ = start;
    finish_pending_ = !start;
}

// A bare group without Build having run; no pick is pending in it, as the flags start cleared.
std::unique_ptr<CXTPRibbonGroup> NorvRouteSearchRibbonGroup::CreateCopy() const {
    return std::make_unique<NorvRouteSearchRibbonGroup>();
}

// ---- the transport search group -----------------------------------------------------------------

NorvTransportSearchRibbonGroup::~NorvTransportSearchRibbonGroup() = default;

void NorvTransportSearchRibbonGroup::Build(SearchContext* context) {
    BuildCommon(context);
    SetSearchButtonTooltips(text(599), text(425));
    SetClearButtonTooltips(text(391), text(391));
    SetStandardGroupImage(327);
    SetGroupImageTooltip(text(571));

    auto route = make_field(std::make_unique<TransportSearchRoute>(), this, 275, 389, 497);
    auto station = make_field(std::make_unique<TransportSearchStation>(), this, 231, 390, 496);
    // The links are made before the fields are moved into the controls, because afterwards route
    // and station are null here. The objects themselves do not move, so the stored pointers keep
    // naming the same fields.
    route->SetStationField(station.get());
    station->SetRouteField(route.get());
    CXTPControls* controls = GetControls();
    // The stop is added first and therefore visited first by a search, although the route is
    // registered first for the layout.
    controls->Add(std::move(station), kStation);
    controls->Add(std::move(route), kRoute);

    RegisterPosInfo(kRoute, panel_pos(u"100SearchGroup", u"200Route", u"100", text(275), false,
                                      false));
    RegisterPosInfo(kStation, panel_pos(u"100SearchGroup", u"300Station", u"100", text(231),
                                        false, false));
}

void NorvTransportSearchRibbonGroup::OnBeforeSearch() {
    SetQueryDescription(text(549), text(541));
}

std::unique_ptr<CXTPRibbonGroup> NorvTransportSearchRibbonGroup::CreateCopy() const {
    return std::make_unique<NorvTransportSearchRibbonGroup>();
}

}  // namespace NorvSearch

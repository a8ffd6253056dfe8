/*
 * Implements the organisation page of the directory pane, from search criteria to clickable cards
 * and marks on the map. Search turns the criteria into a table query, makes a card for each
 * accepted row and returns the cards through a cursor. The directory object, its cards and their
 * image sets share one OrgDirectoryState, which holds the filters, the index of attached cards and
 * the branches counted per building. Attaching a card enters it in that index and marks its
 * buildings, and detaching takes both back. Links in a card go through DispatchCardLink to the
 * window's context.
 */
#include "directory/directory_org.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <stdexcept>

#include "api/raster_objects.h"
#include "data/address_lookup.h"
#include "data/org_search.h"
#include "data/rubric_tables.h"
#include "data/tbl_org.h"
#include "directory/cell_info.h"
#include "directory/criteria_set.h"
#include "directory/directory_collection.h"
#include "directory/directory_context.h"
#include "directory/org_callout_tab.h"
#include "directory/directory_page.h"
#include "directory/spatial_filter.h"
#include "mapview/infolayers/map_info_block.h"
#include "ui/commands/command_base.h"
#include "mapview/resource_rasters.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/variant_t.h"
#include "storage/base_file.h"
#include "util/address_html.h"
#include "util/markup.h"
#include "util/resource_string.h"
#include "util/utf8.h"

namespace NorvDirectory {

using namespace NorvData;

namespace {

// ---- criteria -----------------------------------------------------------------------------

class Criteria {
public:
    // Each Criteria makes its own helper, so what one attempt at reading the set has used does not
    // count for the next. SearchOrgRows relies on this by making a new one for each way of
    // searching.
    explicit Criteria(NorvCore::ICriteriaSet* set) : helper_(NorvUtil::CreateDirectoryCriteriaHelper(set)) {
        if (!helper_) throw std::runtime_error("no criteria helper");
    }
    bool Exists(const char16_t* name) {
        VARIANT_BOOL yes = VARIANT_FALSE;
        check_hresult(helper_->get_Exists(_bstr_t(name).raw(), &yes));
        return yes != VARIANT_FALSE;
    }
    _variant_t Value(const char16_t* name) {
        _variant_t v;
        check_hresult(helper_->get_Criterion(_bstr_t(name).raw(), &v));
        return v;
    }
    uint32_t Unsigned(const char16_t* name) {
        _variant_t v = Value(name);
        // ulVal is one member of a union and may be read only when the variant really holds
        // VT_UI4, so the value is converted first.
        v.ChangeType(VT_UI4);
        return v.ulVal;
    }
    bool Boolean(const char16_t* name) { return static_cast<bool>(Value(name)); }
    std::u16string Text(const char16_t* name) {
        return std::u16string(static_cast<_bstr_t>(Value(name)).view());
    }
    bool UsedAll() {
        VARIANT_BOOL yes = VARIANT_FALSE;
        check_hresult(helper_->get_UsedAll(&yes));
        return yes != VARIANT_FALSE;
    }
    NorvCore::IDirectoryCriteriaHelper* Helper() const { return helper_; }

private:
    NorvCore::IDirectoryCriteriaHelperPtr helper_;
};

bool empty_set(NorvCore::ICriteriaSet* set) {
    // Starts as true so that a set which leaves the value untouched counts as empty and is not
    // searched.
    VARIANT_BOOL empty = VARIANT_TRUE;
    check_hresult(set->get_Empty(&empty));
    return empty != VARIANT_FALSE;
}

// A plug-in's quick filter inside the table query.
class QuickFilter : public tbl_org::i_external_index_filter {
public:
    explicit QuickFilter(NorvCore::IStdDirectoryQuickFilterPtr f) : f_(std::move(f)) {}
    // Passes on the plug-in's number only when the call returns S_OK and the number is not
    // negative; everything else becomes -1. For example, S_OK with 5 gives 5, while S_FALSE with
    // 5, S_OK with -3 and an exception all give -1.
    int32_t test(uint32_t row) override {
        int32_t value = -1;
        try {
            if (f_->SkipCount(static_cast<int32_t>(row), &value) != S_OK) return -1;
        } catch (...) {
            return -1;
        }
        return value < 0 ? -1 : value;
    }

private:
    NorvCore::IStdDirectoryQuickFilterPtr f_;
};

// What the filter controllers add to one parameter query.
class QueryCustomize : public com_object<QueryCustomize, NorvCore::IStdDirectoryQueryCustomize> {
public:
    tbl_org::i_list_by_params* query = nullptr;  // bound while the controllers run
    std::vector<NorvCore::IStdDirectoryDataRowFilterPtr> rows;
    // One object may be a quick filter, a row filter or both, so both interfaces are tried and
    // each one found is used. Quick filters go straight into the query; row filters are only
    // collected, for OrgDirectoryState::Accepts to ask later. An object that is neither gets
    // E_INVALIDARG.
    HRESULT AddFilter(IUnknown* filter) override {
        try {
            HRESULT hr = E_INVALIDARG;
            NorvCore::IStdDirectoryQuickFilterPtr quick(filter);
            // query is null again once the controllers have run, so a quick filter that arrives
            // later cannot reach a query that no longer exists.
            if (quick && query) {
                query->add_external_filter(std::make_shared<QuickFilter>(quick));
                hr = S_OK;
            }
            NorvCore::IStdDirectoryDataRowFilterPtr row(filter);
            if (row) {
                rows.push_back(row);
                hr = S_OK;
            }
            return hr;
        } catch (...) {
            return E_FAIL;
        }
    }
};

// The texts of a query: at least two characters.
bool text_criterion(Criteria& c, const char16_t* key, std::u16string* out) {
    // A missing criterion is acceptable and leaves the out text as it was, which is why the caller
    // clears its string between criteria. A text that is present but has fewer than two characters
    // returns false, and the caller then gives up the whole search.
    if (!c.Exists(key)) return true;
    *out = c.Text(key);
    return out->size() >= 2;
}

}  // namespace

// Tries three ways in turn: the start list, one organisation by its row, then a query by
// parameters. An empty optional means the criteria cannot be served here, which differs from a
// result for which no row was delivered. Rows go to the callback while this function runs, so
// whatever the callback needs must be ready before the query is executed.
std::optional<OrgSearchResult> SearchOrgRows(
    base_file* file, NorvCore::ICriteriaSet* criteria,
    const std::function<bool(const org_row_info&)>& row,
    const std::vector<NorvCore::IStdDirectoryCustomFilterControllerPtr>& filters,
    std::vector<NorvCore::IStdDirectoryDataRowFilterPtr>* row_filters) {
    const tbl_org* org = file ? file->tables().get<tbl_org>() : nullptr;
    if (!org || !criteria || empty_set(criteria)) return std::nullopt;
    OrgSearchResult result;
    {  // the start list
        Criteria c(criteria);
        // UsedAll is asked last, after the reads of norv_initial. If the set holds further
        // criteria, the start list is not shown and the later ways get their turn.
        if (c.Exists(u"norv_initial") && c.Boolean(u"norv_initial") && c.UsedAll()) {
            result.start_page = true;
            org->visit_firstpage(row);
            return result;
        }
    }
    {  // one organisation
        Criteria c(criteria);
        if (c.Exists(u"norv_org_idx")) {
            uint32_t idx = c.Unsigned(u"norv_org_idx");
            // Row 0 names no organisation. A row number combined with criteria that were not used
            // is refused, so the extra conditions are not silently ignored.
            if (idx == 0 || !c.UsedAll()) return std::nullopt;
            org->visit_row(row, idx);
            return result;
        }
    }
    // the query by parameters
    std::unique_ptr<tbl_org::i_list_by_params> query = org->new_list_by_params();
    if (!query) return std::nullopt;
    Criteria c(criteria);
    // The address element takes precedence. When it is present the street criterion is not read at
    // all, and the UsedAll test before execution decides whether the search may still go ahead.
    if (c.Exists(u"norv_addr:idx")) {
        uint32_t a = c.Unsigned(u"norv_addr:idx");
        if (a == 0) return std::nullopt;
        query->set_address_elem(a);
    } else if (c.Exists(u"norv_addr:street:idx")) {
        uint32_t s = c.Unsigned(u"norv_addr:street:idx");
        if (s == 0) return std::nullopt;
        query->set_street(s);
    }
    if (c.Exists(u"norv_rub:idx")) {
        uint32_t r = c.Unsigned(u"norv_rub:idx");
        if (r == 0) return std::nullopt;
        query->set_rubric(r);
        // Remembered for the caller, which shows this rubric's layer on the map after the search;
        // 0 stays for searches without a rubric.
        result.rubric = r;
    }
    std::u16string text;
    if (!text_criterion(c, u"norv_name", &text)) return std::nullopt;
    if (!text.empty()) query->set_name(text);
    text.clear();
    if (!text_criterion(c, u"norv_phone", &text)) return std::nullopt;
    if (!text.empty()) query->set_phone(text);
    text.clear();
    if (!text_criterion(c, u"norv_eaddr", &text)) return std::nullopt;
    if (!text.empty()) query->set_eaddr(text);
    if (c.Exists(u"norv_spatial")) {
        _variant_t v = c.Value(u"norv_spatial");
        NorvCore::ISpatialFilterPtr area;
        // The type is checked before punkVal is read, because other variant types keep different
        // data in the same union. VT_DISPATCH may be read this way since IDispatch derives from
        // IUnknown.
        if (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH) area = NorvCore::ISpatialFilterPtr(v.punkVal);
        if (!area) return std::nullopt;
        query->set_spatial_filter(std::make_unique<SpatialFilterWrapper>(area));
    }
    // Plug-in controllers are asked only when the criteria handled above leave something unused; a
    // search fully covered by them never reaches the controllers.
    if (!filters.empty() && !c.UsedAll()) {
        NorvCore::IStdDirectoryQueryCustomizePtr custom(
            QueryCustomize::create<NorvCore::IStdDirectoryQueryCustomize>(), false);
        // The cast back to the class is valid because the object was created just above. It gives
        // access to the two public fields that the interface does not show.
        auto* added = static_cast<QueryCustomize*>(custom.GetInterfacePtr());
        added->query = query.get();
        for (const auto& f : filters) {
            // Stops as soon as the controllers so far have used up the remaining criteria, so the
            // order of registration decides who gets to handle them.
            if (c.UsedAll()) break;
            try {
                f->CustomizeQuery(c.Helper(), custom);
            } catch (...) {
                // One controller's failure does not stop the others.
            }
        }
        // A controller may have kept a reference to the customize object, while the query dies
        // with this function. Clearing the pointer keeps a later AddFilter from touching freed
        // memory.
        added->query = nullptr;
        // Must happen before execute: the row callback makes cards during the query, and Accepts
        // looks for these filters at that moment.
        if (row_filters) *row_filters = added->rows;
    }
    // A criterion that nobody used would otherwise be dropped and the search would return too many
    // rows, so the whole search is declined instead.
    if (!c.UsedAll()) return std::nullopt;
    query->execute(row);
    return result;
}

namespace {

// An organisation or branch row as the plug-ins' row filters see it.
class PlainDataRow : public com_object<PlainDataRow, NorvCore::IDataRow> {
public:
    // Keeps the type as a bare pointer without copying, so the text must outlive the object.
    // MakeOrgDataRow passes string literals, which do.
    PlainDataRow(const char16_t* type, int32_t index) : type_(type), index_(index) {}
    HRESULT get_Type(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = _bstr_t(type_).Detach();
        return S_OK;
    }
    HRESULT get_Index(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = index_;
        return S_OK;
    }
    HRESULT get_Value(BSTR, VARIANT* out) override {
        if (!out) return E_POINTER;
        // The variant is made valid even though there is no value, so that the caller can clear it
        // without checking the result first.
        VariantInit(out);
        return S_FALSE;
    }

private:
    const char16_t* type_;
    int32_t index_;
};

}  // namespace

NorvCore::IDataRowPtr MakeOrgDataRow(bool org, uint32_t row) {
    // The false argument makes the smart pointer take over the reference that create returned;
    // adding another would leak the row.
    return NorvCore::IDataRowPtr(PlainDataRow::create<NorvCore::IDataRow>(
                                     org ? u"norv_org" : u"norv_fil", static_cast<int32_t>(row)),
                                 false);
}

// Asks the search's row filters first and then the state's own filters; one clear refusal is
// enough to hide the row. Filters fail open: if the first throws and the second answers
// VARIANT_FALSE, the row is hidden because of the second alone.
bool OrgDirectoryState::Accepts(bool org, uint32_t row) const {
    if (!row_filters.empty()) {
        // One record serves all row filters, and it is only made when there is at least one to
        // ask.
        NorvCore::IDataRowPtr record = MakeOrgDataRow(org, row);
        for (const auto& f : row_filters) {
            VARIANT_BOOL keep = VARIANT_TRUE;
            try {
                // Anything but S_OK means the filter gave no verdict, so its keep value is not
                // looked at.
                if (f->Check(record, &keep) != S_OK) continue;
            } catch (...) {
                continue;
            }
            if (keep == VARIANT_FALSE) return false;
        }
    }
    for (const auto& f : filters) {
        try {
            if (!(org ? f->AcceptOrg(row) : f->AcceptBranch(row))) return false;
        } catch (...) {
            // A failing filter does not hide the row.
        }
    }
    return true;
}

namespace {

NorvMap::MapInfoLayerBlockBase* block_of(const NorvCore::IMapInfoLayerBlockPtr& b) {
    // Valid because the blocks in the state are made by make_blocks as MapInfoLayerBlockBase
    // objects; a block of another class must not be put there.
    return static_cast<NorvMap::MapInfoLayerBlockBase*>(b.GetInterfacePtr());
}

void add_at(const NorvCore::IMapInfoLayerBlockPtr& b, int32_t id, const OrgDirectoryState::Building& e) {
    if (!b) return;
    if (e.has_point)
        block_of(b)->AddObjectAt(id, e.x, e.y);
    else
        block_of(b)->AddObject(id);
}

void remove_at(const NorvCore::IMapInfoLayerBlockPtr& b, int32_t id,
               const OrgDirectoryState::Building& e) {
    if (!b) return;
    if (e.has_point)
        block_of(b)->RemoveObjectAt(id, e.x, e.y);
    else
        block_of(b)->RemoveObject(id);
}

}  // namespace

void OrgDirectoryState::RegisterBlocks() {
    // Called from each AddBranch, so the blocks reach the map only when the first building needs
    // marking. Without a context the flag stays false and a later call can try again.
    if (blocks_registered || !context) return;
    // Set before the calls, so that a failure halfway is not followed by a second registration of
    // the same block.
    blocks_registered = true;
    try {
        // The advertisers' block first, then the common one.
        if (advertiser_block) context->RegisterBuildingBlock(advertiser_block);
        if (common_block) context->RegisterBuildingBlock(common_block);
    } catch (...) {
        // Buildings are then not marked.
    }
}

// Shows a building in the advertisers' block if any listed branch there belongs to an advertiser,
// and otherwise in the common one. Say building 40 gets an ordinary branch 7: it enters the common
// block. Then advertiser branch 3 arrives: the count goes from 0 to 1 and the building moves to
// the advertisers' block. A second advertiser branch only raises the count to 2.
void OrgDirectoryState::AddBranch(uint32_t branch, bool advertiser, int32_t building, int32_t x,
                                  int32_t y, bool has_point) {
    RegisterBlocks();
    Building& e = buildings[building];
    if (!e.has_point && has_point) {
        e.x = x;
        e.y = y;
        e.has_point = true;
    }
    const bool was_empty = e.branches.empty();
    // Keeps the list in ascending order, which the binary search in RemoveBranch depends on. The
    // same branch added twice is stored twice and needs two removals.
    e.branches.insert(std::lower_bound(e.branches.begin(), e.branches.end(), branch), branch);
    if (advertiser) {
        if (++e.advertisers == 1) {
            if (!was_empty) remove_at(common_block, building, e);
            add_at(advertiser_block, building, e);
        }
    } else if (was_empty) {
        add_at(common_block, building, e);
    }
}

// Undoes one AddBranch; an unknown building or branch changes nothing. With advertiser branch 3
// and ordinary branch 7 in building 40, removing 3 drops the count to 0 and moves the building
// back to the common block. Removing 7 then takes it off the map and erases the entry.
void OrgDirectoryState::RemoveBranch(uint32_t branch, bool advertiser, int32_t building) {
    auto it = buildings.find(building);
    if (it == buildings.end()) return;
    Building& e = it->second;
    auto at = std::lower_bound(e.branches.begin(), e.branches.end(), branch);
    if (at == e.branches.end() || *at != branch) return;
    e.branches.erase(at);
    // The caller must pass the same advertiser flag as when adding, or the count no longer matches
    // the branches and the building ends up in the wrong block.
    if (advertiser && e.advertisers > 0) {
        if (--e.advertisers == 0) {
            remove_at(advertiser_block, building, e);
            if (!e.branches.empty()) add_at(common_block, building, e);
        }
    } else if (e.branches.empty()) {
        remove_at(common_block, building, e);
    }
    // Comes last because e refers into this map entry and is invalid once the entry is erased.
    if (e.branches.empty()) buildings.erase(it);
}

std::vector<uint32_t> OrgDirectoryState::GetBranchesInBuilding(int32_t building) const {
    auto it = buildings.find(building);
    // Returns a copy in ascending row order, so the caller may keep it while cards come and go.
    return it == buildings.end() ? std::vector<uint32_t>() : it->second.branches;
}

// ---- the card's images ----------------------------------------------------------------------

namespace {

struct NamedImage {
    const char16_t* name;
    uint32_t resource;
};
// The names that cards can use for their pictures, each with its PNG resource. The banner is not
// among them: it differs per organisation and is handled by CardImageSet.
constexpr NamedImage kCardImages[] = {
    {u"norv:phone", 352}, {u"norv:fax", 349},     {u"norv:email", 350}, {u"norv:www", 345},
    {u"norv:article", 346}, {u"norv:comment", 347}, {u"norv:addr", 348},
    // the building callout's organisation tab: expand marks and row icons
    {u"norv:collapsed", 412}, {u"norv:markexpand", 413},
    {u"norv:mapinfo_a", 408}, {u"norv:mapinfo_n", 342},
};

class NamedRasterSet : public com_object<NamedRasterSet, NorvCore::IRasterSet> {
public:
    std::vector<std::pair<std::u16string, NorvCore::IRasterPtr>> rasters;
    HRESULT get_Raster(BSTR tag, NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // An unknown tag is not an error: the loop ends without a match and the caller gets S_OK
        // with null.
        for (auto& [name, r] : rasters)
            if (r && name == bstr_view(tag)) {
                *out = r;
                (*out)->AddRef();
                break;
            }
        return S_OK;
    }
};

NorvCore::IRasterSetPtr make_card_images() {
    NorvCore::IRasterSetPtr set(NamedRasterSet::create<NorvCore::IRasterSet>(), false);
    auto* named = static_cast<NamedRasterSet*>(set.GetInterfacePtr());
    NorvMap::PngResourceRasterFactory factory;
    for (const NamedImage& i : kCardImages) {
        NorvCore::IRasterPtr r(factory.MakeRaster(i.resource, u"PNG"), false);
        // A picture that cannot be made is left out of the set, so asking for its name later gives
        // null like any unknown name.
        if (r) named->rasters.emplace_back(i.name, r);
    }
    return set;
}

// The images of one card: the directory's named images and its banner.
class CardImageSet : public com_object<CardImageSet, NorvCore::IRasterSet> {
public:
    CardImageSet(std::shared_ptr<OrgDirectoryState> state, uint32_t org, uint32_t banner)
        : state_(std::move(state)), org_(org), banner_(banner) {}
    HRESULT get_Raster(BSTR tag, NorvCore::IRaster** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            // Every tag except the banner is passed to the set shared by all cards. If that set
            // could not be made, the answer is S_OK with null.
            if (bstr_view(tag) != std::u16string_view(u"norv:banner"))
                return state_->images ? state_->images->get_Raster(tag, out) : S_OK;
            // A banner number of 0 means the organisation has none, which is a normal case and not
            // a failure.
            if (banner_ == 0) return S_OK;
            // Loaded at the first request and then kept for the life of this set. A failed load
            // throws before anything is stored, so the next request tries again.
            if (!banner_raster_) {
                auto picture = state_->context ? state_->context->GetOrgBanner(org_) : nullptr;
                if (!picture) throw std::runtime_error("can't get banner image");
                banner_raster_.Attach(NorvUtil::MakePictureRaster(picture));
            }
            *out = banner_raster_;
            if (*out) (*out)->AddRef();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    std::shared_ptr<OrgDirectoryState> state_;
    uint32_t org_, banner_;
    NorvCore::IRasterPtr banner_raster_;
};

}  // namespace

// ---- the card --------------------------------------------------------------------------------

class OrgCardController
    : public com_object<OrgCardController, NorvCore::IDirectoryViewCellController,
                        NorvCore::IDirectoryExpandableViewCellController,
                        NorvCore::IDirectoryHTMLViewCellController,
                        NorvCore::IDirectoryClipboardViewCellController,
                        NorvCore::Private::IDirectoryViewCellControllerInternal> {
public:
    // A private identifier that only this class answers. card_of uses it to tell these cards from
    // other controllers and to get from an interface pointer back to the object.
    static constexpr IID kSelf = make_guid("{0F6C2B8E-5D3A-4E71-9B24-7A1C6E08D935}");

    OrgCardController(std::shared_ptr<OrgDirectoryState> state, OrgRecord org,
                      std::vector<OrgBranchRecord> branches, bool start_page)
        : state_(std::move(state)),
          org_(std::move(org)),
          branches_(std::move(branches)),
          start_page_(start_page) {
        // The card's info for the plug-ins, with a personal controller from
        // each registered cell controller.
        if (!state_->cell_controllers.empty()) {
            // info_ exists only when cell controllers were registered at the time the card was
            // made, which is why the other methods test it before use. Controllers registered
            // later do not affect cards that already exist.
            info_.Attach(StdDirectoryCellInfoImpl::Create(MakeOrgDataRow(true, org_.row)));
            for (const auto& [id, c] : state_->cell_controllers) {
                try {
                    NorvCore::IStdDirectoryCellCustomControllerPtr personal;
                    if (SUCCEEDED(c->MakeCellController(info_->GetCellInfo(), &personal)) &&
                        personal)
                        info_->AddController(id, personal);
                } catch (...) {
                    // That controller adds nothing to this card.
                }
            }
        }
    }
    ~OrgCardController() override {
        // A card must not leave its own address in the index when it dies, even if it was never
        // detached.
        forget();
        if (info_) info_->Clear();
    }

    bool query_extra(REFIID riid, void** out) {
        if (riid != kSelf) return false;
        *out = this;  // the object itself, with the reference of QueryInterface
        return true;
    }

    // IDirectoryViewCellController
    HRESULT OnAttach(NorvCore::IDirectoryViewCell* cell) override {
        // A card belongs to at most one cell at a time; OnDetach has to run before it can be
        // attached again.
        if (cell_) return E_FAIL;
        if (!cell) return E_INVALIDARG;
        // Content is rendered through the HTML interface, so a cell without it is refused before
        // any member changes.
        NorvCore::IDirectoryHTMLViewCellPtr html(cell);
        if (!html) return E_INVALIDARG;
        cell_ = cell;
        html_ = html;
        // emplace does not replace an existing entry: if another card of the same organisation is
        // already attached, that one stays in the index. forget() allows for this by comparing the
        // pointer.
        state_->cards.emplace(org_.row, this);
        for (const OrgBranchRecord& b : branches_) Register(b);
        if (info_) info_->AttachToView(html_);
        return S_OK;
    }
    HRESULT OnDetach() override {
        if (info_) info_->DetachFromView();
        // Buildings are unmarked only if the card was attached. Otherwise a stray call could take
        // away marks that another card of the same branches still needs.
        if (cell_)
            for (const OrgBranchRecord& b : branches_) Unregister(b);
        forget();
        cell_.Release();
        html_.Release();
        return S_OK;
    }

    // IDirectoryExpandableViewCellController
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
    HRESULT Expand() override {
        if (expanded_) return S_FALSE;
        // Set before Update, so that content made during the update already shows the expanded
        // form.
        expanded_ = true;
        if (html_) html_->Update();
        AutoOpenArticle();
        CountExpanded();
        return S_OK;
    }
    HRESULT Collapse() override {
        if (!expanded_) return S_FALSE;
        expanded_ = false;
        if (html_) html_->Update();
        return S_OK;
    }

    // IDirectoryHTMLViewCellController
    HRESULT MakeContent(BSTR* out) override {
        HRESULT hr = content(out, CardMode::Screen);
        // Only content that was really produced counts as shown, and only once per card however
        // often it is rendered again.
        if (SUCCEEDED(hr) && !shown_counted_) {
            shown_counted_ = true;
            Count(DirectoryCityContext::OrgUse::Shown);
        }
        return hr;
    }
    // Before the cell draws the card: the first draw counts it as opened.
    HRESULT OnBeforeDraw() override {
        if (!opened_counted_) {
            opened_counted_ = true;
            Count(DirectoryCityContext::OrgUse::Opened);
        }
        return S_OK;
    }
    HRESULT get_Images(NorvCore::IRasterSet** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            // Made at the first request and reused afterwards, so a banner that has been loaded
            // stays available to later redraws of this card.
            if (!images_)
                images_.Attach(CardImageSet::create<NorvCore::IRasterSet>(state_, org_.row,
                                                                          org_.banner));
            *out = images_;
            (*out)->AddRef();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT OnSetCursor(BSTR, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        return S_FALSE;
    }
    // Tries the card's own link first, then the table of known prefixes, and last the plug-ins;
    // S_FALSE means nobody knew the link. A known prefix with a bad argument fails: norv_ar:12x
    // throws while its number is parsed and comes back as E_FAIL.
    HRESULT OnLink(BSTR id) override {
        std::u16string link(bstr_view(id));
        if (link.empty()) return E_INVALIDARG;
        try {
            if (link == u"norv_allfils") {
                ShowAllBranches();
                RefreshAndReveal(true);
                return S_OK;
            }
            if (DispatchCardLink(*state_, link)) return S_OK;
            return info_ && info_->OnLink(link) ? S_OK : S_FALSE;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT OnClick(BSTR id) override {
        try {
            std::u16string element(bstr_view(id));
            // Plug-ins get the click first if it hit a named element. Only a click they do not
            // take switches the card between expanded and collapsed.
            if (!element.empty() && info_ && info_->OnClick(element)) return S_OK;
            expanded_ = !expanded_;
            RefreshAndReveal(true);
            // AutoOpenArticle acts only while this mark is on, so it is switched on for just that
            // one call. A click that collapses the card opens nothing, because expanded_ is false
            // by then.
            if (state_->context) state_->context->SetAdArticleAutoOpenMark(true);
            AutoOpenArticle();
            if (state_->context) state_->context->SetAdArticleAutoOpenMark(false);
            CountExpanded();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT FillContextMenu(BSTR, NorvCore::IMenu*) override { return S_OK; }
    HRESULT HitTest(BSTR, NorvCore::IHitTestFill*, VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        *out = VARIANT_FALSE;
        return S_FALSE;
    }

    // IDirectoryClipboardViewCellController
    HRESULT MakeClipboardContentText(BSTR* out) override { return content(out, CardMode::Text); }
    HRESULT MakeClipboardContentHTML(BSTR* out) override {
        return content(out, CardMode::ClipboardHTML);
    }

    // Gathers the card's data in a view and lets the text or HTML maker render it. The view holds
    // pointers to members and callbacks with a raw info pointer, so it is valid only during this
    // call and must not be stored.
    std::u16string Content(CardMode mode) const {
        OrgCardView v;
        v.org = &org_;
        v.branches = &branches_;
        v.expanded = expanded_;
        v.start_page = start_page_;
        if (info_) {
            IStdDirectoryCellInfoImplInternal* info = info_;
            const uint32_t row = org_.row;
            // Plug-in additions to the title appear in the HTML modes only; plain text gets an
            // empty string.
            v.title_additions = [info](CardMode m) {
                return m == CardMode::Text
                           ? std::u16string()
                           : info->MakeTitleContent(NorvCore::CellAdditionalContentType(int(m)));
            };
            // A null branch stands for the organisation itself, so the plug-ins receive either the
            // organisation's row or the row of the branch.
            v.additions = [info, row](CardMode m, const OrgBranchRecord* b) {
                return info->MakeAdditionalContent(NorvCore::CellAdditionalContentType(int(m)),
                                                   MakeOrgDataRow(b == nullptr, b ? b->row : row));
            };
        }
        return mode == CardMode::Text ? MakeOrgCardText(v) : MakeOrgCardHTML(v, mode);
    }
    // Changes the flag alone, without redrawing, counting or opening an article; Expand and
    // Collapse are the calls that also update the cell.
    void SetExpanded(bool on) { expanded_ = on; }
    void SetHighlighted(bool on) { org_.highlighted = on; }
    const OrgRecord& Org() const { return org_; }
    const std::vector<OrgBranchRecord>& Branches() const { return branches_; }

    // Adds the branches the card does not list yet, in ascending row order
    // with the listed ones at their places.
    void ShowAllBranches() {
        if (!state_->reader) return;
        std::vector<uint32_t> all = state_->reader->BranchRows(org_.row);
        // Equal or greater length is taken to mean that nothing is missing, and the card is left
        // as it is.
        if (branches_.size() >= all.size()) return;
        std::vector<OrgBranchRecord> merged;
        merged.reserve(all.size());
        // Walks the full list in its order, moving listed records and reading the others. With 5
        // and 9 listed and 3, 5 and 9 in the full list, branch 3 is read, 5 and 9 are moved, and
        // the result is 3, 5, 9.
        for (uint32_t row : all) {
            auto it = std::find_if(branches_.begin(), branches_.end(),
                                   [&](const OrgBranchRecord& b) { return b.row == row; });
            if (it != branches_.end()) {
                merged.push_back(std::move(*it));
            } else {
                merged.push_back(state_->reader->ReadBranch(row));
                // Branches listed before were registered by OnAttach, so only new ones are
                // registered here. On a card not yet attached this waits for OnAttach, since
                // registering now would count the branch twice.
                if (cell_) Register(merged.back());
            }
        }
        // Listed branches that the organisation no longer names stay, after.
        for (auto& b : branches_)
            if (!std::binary_search(all.begin(), all.end(), b.row) && b.row != 0)
                merged.push_back(std::move(b));
        branches_ = std::move(merged);
    }

    // Shows this attached card in the pane (the callout's "show card").
    bool ShowCard() {
        // Only an attached card has a place in the pane to be scrolled to.
        if (!cell_) return false;
        if (DirectoryCityContext* c = state_->context)
            if (DirectoryCollection* pane = c->GetDirectoryCollection()) try {
                    pane->ActivateDirectory(pane->GetDirectoryByTag(u"Norv.DirPage.Org"));
                } catch (const std::exception&) {
                    // A pane without the organisation page shows the card where it is.
                }
        // Expand does nothing on a card that is already open, so the refresh and the scrolling are
        // done separately for both cases.
        Expand();
        RefreshAndReveal(true);
        return true;
    }

private:
    // Leaves the card index (when this card stands there).
    void forget() {
        // The entry may belong to another card of the same organisation that was attached earlier,
        // and that card must stay findable.
        auto it = state_->cards.find(org_.row);
        if (it != state_->cards.end() && it->second == this) state_->cards.erase(it);
    }
    // The branch's building marked on the map while the card is attached.
    void Register(const OrgBranchRecord& b) {
        // Building 0 means the branch has none, so there is nothing to mark. Unregister makes the
        // same test and passes the same row and advertiser flag, which keeps the counts in the
        // state balanced.
        if (b.building != 0)
            state_->AddBranch(b.row, org_.advertiser, static_cast<int32_t>(b.building), b.x, b.y,
                              b.has_point);
    }
    void Unregister(const OrgBranchRecord& b) {
        if (b.building != 0)
            state_->RemoveBranch(b.row, org_.advertiser, static_cast<int32_t>(b.building));
    }
    HRESULT content(BSTR* out, CardMode mode) {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            *out = _bstr_t(std::u16string_view(Content(mode))).Detach();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    void RefreshAndReveal(bool update) {
        // Without a cell there is nothing to redraw or scroll, so cards that are not attached pass
        // through unharmed.
        if (!html_) return;
        if (update) html_->Update();
        NorvCore::IDirectoryViewPtr view;
        if (cell_ && SUCCEEDED(cell_->get_View(&view)) && view) view->EnsureVisible(cell_);
    }
    void Count(DirectoryCityContext::OrgUse use) {
        // Usage statistics must not make a card operation fail, so exceptions are dropped here.
        try {
            if (state_->context) state_->context->CountOrgUse(use, org_.id);
        } catch (...) {
        }
    }
    void CountExpanded() {
        DirectoryCityContext* c = state_->context;
        // Counts at most once per card, and only while it is expanded and the window allows
        // counting. The flag is set only after these tests, so an expansion during a blocked
        // period can still be counted by a later one.
        if (expanded_counted_ || !expanded_ || !c || !c->CanCountOrgOpen()) return;
        expanded_counted_ = true;
        Count(DirectoryCityContext::OrgUse::Expanded);
    }
    void AutoOpenArticle() {
        DirectoryCityContext* c = state_->context;
        // Needs three things together: the card is expanded, its advertisement is an article, and
        // the window's mark is on.
        if (c && expanded_ && org_.ad_kind == ad_content_article && c->GetAdArticleAutoOpenMark())
            c->OpenOrgArticle(org_.row);
    }

    std::shared_ptr<OrgDirectoryState> state_;
    OrgRecord org_;
    std::vector<OrgBranchRecord> branches_;
    bool start_page_;
    bool expanded_ = false;
    bool shown_counted_ = false, opened_counted_ = false, expanded_counted_ = false;
    NorvCore::IDirectoryViewCellPtr cell_;
    NorvCore::IDirectoryHTMLViewCellPtr html_;
    NorvCore::IRasterSetPtr images_;
    IStdDirectoryCellInfoImplInternalPtr info_;
};

namespace {

// Returns null for a null pointer and for controllers of other classes. The pointer returned
// carries no reference of its own, so it is valid only as long as the caller holds the controller.
OrgCardController* card_of(NorvCore::IDirectoryViewCellController* c) {
    if (!c) return nullptr;
    void* self = nullptr;
    if (FAILED(c->QueryInterface(OrgCardController::kSelf, &self))) return nullptr;
    auto* card = static_cast<OrgCardController*>(self);
    card->Release();  // the caller's reference keeps it
    return card;
}

}  // namespace

// Returns a new card with a reference for the caller, or null if the row should not be shown.
// Search treats null as a row to skip and goes on with the next one.
NorvCore::IDirectoryViewCellController* MakeOrgCard(const std::shared_ptr<OrgDirectoryState>& state,
                                                    const org_row_info& info, bool start_page,
                                                    bool apply_filters) {
    if (!state || !state->reader) return nullptr;
    // The filters run before the record is read, which saves reading organisations that will be
    // hidden anyway.
    if (apply_filters && !state->Accepts(true, info.row)) return nullptr;
    std::optional<OrgRecord> org = state->reader->ReadOrg(info);
    if (!org) return nullptr;
    std::vector<OrgBranchRecord> branches;
    for (const fil_row_info& f : info.fils) {
        if (apply_filters && !state->Accepts(false, f.row)) continue;
        branches.push_back(state->reader->ReadBranch(f.row));
    }
    // An organisation whose branches were all filtered out, or which came without any, gets no
    // card even if it passed the filters itself.
    if (branches.empty()) return nullptr;
    return OrgCardController::create<NorvCore::IDirectoryViewCellController>(
        state, std::move(*org), std::move(branches), start_page);
}

std::u16string OrgCardContent(NorvCore::IDirectoryViewCellController* card, CardMode mode) {
    OrgCardController* c = card_of(card);
    return c ? c->Content(mode) : std::u16string();
}

void SetOrgCardHighlighted(NorvCore::IDirectoryViewCellController* card, bool on) {
    // Changes only the stored record; the highlight appears when the content is next made.
    if (OrgCardController* c = card_of(card)) c->SetHighlighted(on);
}

std::vector<uint32_t> OrgCardBranches(NorvCore::IDirectoryViewCellController* card) {
    std::vector<uint32_t> rows;
    if (OrgCardController* c = card_of(card))
        for (const auto& b : c->Branches()) rows.push_back(b.row);
    return rows;
}

uint32_t OrgCardRow(NorvCore::IDirectoryViewCellController* card) {
    OrgCardController* c = card_of(card);
    // 0 tells the caller that this is not one of these cards.
    return c ? c->Org().row : 0;
}

// ---- links -----------------------------------------------------------------------------------

namespace {

// Accepts 1 to 10 decimal digits and nothing else, not even a sign or a space. Ten digits always
// fit in 64 bits, so the sum cannot overflow before the final test: 4294967295 passes and
// 4294967296 throws. Eleven digits are refused even if they begin with zeros.
uint32_t number_of(const std::u16string& text) {
    if (text.empty() || text.size() > 10) throw std::invalid_argument("not a number");
    uint64_t v = 0;
    for (char16_t ch : text) {
        if (ch < u'0' || ch > u'9') throw std::invalid_argument("not a number");
        v = v * 10 + (ch - u'0');
    }
    if (v > UINT32_MAX) throw std::invalid_argument("not a number");
    return static_cast<uint32_t>(v);
}

std::u16string replace_all(std::u16string text, std::u16string_view from, std::u16string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::u16string::npos) {
        text.replace(at, from.size(), to);
        // Continues after the inserted text, so a replacement that contains the searched text does
        // not loop forever. The searched text must not be empty, because an empty one is found at
        // every position.
        at += to.size();
    }
    return text;
}

void link_rubric(OrgDirectoryState& s, const std::u16string& arg) {
    uint32_t n = number_of(arg);
    std::u16string description =
        u"<description>" + unicore::load_resource_string(587) + u"</description>";
    // Without the rubric table no name can be looked up, and the link then does nothing. It still
    // counts as handled, since DispatchCardLink has already matched the prefix.
    if (!s.reader || !s.file || !s.file->tables().get<tbl_rub3>()) return;
    // The name is escaped before it goes into the markup, as characters such as an ampersand would
    // otherwise break the description.
    description += replace_all(unicore::load_resource_string(586), u"{rub}",
                               unicore::html_escape(s.reader->RubricName(n)));
    if (s.context) s.context->SearchByRubric(n, description);
}

void link_address(OrgDirectoryState& s, const std::u16string& arg) {
    uint32_t n = number_of(arg);
    std::u16string description =
        u"<description>" + unicore::load_resource_string(557) + u"</description>";
    std::u16string address;
    if (s.file) try {
            address = NorvData::map_object_address_text(&s.file->tables(), &n, u"&nbsp;/ ", nullptr);
        } catch (...) {
            // A failed address lookup does not stop the search: it runs by number with an empty
            // address in its description.
            address.clear();
        }
    // nbsp is an HTML entity that XML does not define by itself, so it is turned into an ordinary
    // space before the text becomes part of the description.
    description += replace_all(unicore::load_resource_string(550), u"{addr}",
                               replace_all(address, u"&nbsp;", u" "));
    if (s.context) s.context->SearchAtAddress(n, description);
}

}  // namespace

// Finds only cards that are attached at the moment, because the index lists no others. False tells
// the caller that the organisation has no card to show.
bool ShowOrgCard(OrgDirectoryState& s, uint32_t org_row) {
    auto it = s.cards.find(org_row);
    if (it == s.cards.end()) return false;
    OrgCardController* card = card_of(it->second);
    return card && card->ShowCard();
}

// Runs the handler whose prefix starts the link and gives it the rest as argument: norv_rb:15
// calls link_rubric with 15. True means that the prefix was known, not that something happened;
// without a context the handlers do nothing. Exceptions from number_of pass through to the caller.
bool DispatchCardLink(OrgDirectoryState& s, const std::u16string& link) {
    using handler = void (*)(OrgDirectoryState&, const std::u16string&);
    static const std::pair<std::u16string_view, handler> kTable[] = {
        {u"norv_ar:",
         [](OrgDirectoryState& st, const std::u16string& a) {
             uint32_t n = number_of(a);
             if (st.context) st.context->OpenOrgArticle(n);
         }},
        {u"norv_rb:", link_rubric},
        {u"norv_oh:",
         [](OrgDirectoryState& st, const std::u16string& a) {
             if (st.context) st.context->ShowBuildingOnMap(number_of(a));
         }},
        {u"norv_wb:",
         [](OrgDirectoryState& st, const std::u16string& a) {
             if (st.context) st.context->OpenWebSite(a);
         }},
        {u"norv_ml:",
         [](OrgDirectoryState& st, const std::u16string& a) {
             if (st.context) st.context->OpenMailTo(a);
         }},
        {u"norv_addrshowall:", link_address},
    };
    for (const auto& [prefix, run] : kTable)
        if (link.compare(0, prefix.size(), prefix) == 0) {
            run(s, link.substr(prefix.size()));
            return true;
        }
    return false;
}

// ---- the directory -----------------------------------------------------------------------------

namespace {

class OrgCursor : public com_object<OrgCursor, NorvCore::IDirectorySearchCursor> {
public:
    std::deque<NorvCore::IDirectoryViewCellControllerPtr> cards;
    HRESULT Next(NorvCore::IDirectoryViewCellController** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Detach moves the queue's reference to the caller, so each card is handed out once and
        // the emptied pointer can be dropped. An exhausted queue answers S_FALSE with null.
        if (cards.empty()) return S_FALSE;
        *out = cards.front().Detach();
        cards.pop_front();
        return S_OK;
    }
};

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

// The page as the pane and the plug-ins see it: its texts and icon, its search and the
// registration of controllers. The working data lives in the shared state, which cards also hold,
// so cards can outlive this object.
class DirectoryOrgObject
    : public com_object<DirectoryOrgObject, NorvCore::IDirectory, NorvCore::IControlAppearance,
                        NorvCore::IControlPlacement, Private::IDirectoryInternal,
                        NorvCore::IStdDirectoryCustomControllerContainer> {
public:
    static constexpr IID kSelf = make_guid("{6E2A9C14-3B7F-4D58-A0E6-91C5F2B8D473}");

    explicit DirectoryOrgObject(std::shared_ptr<OrgDirectoryState> state)
        : state_(std::move(state)) {}
    bool query_extra(REFIID riid, void** out) {
        if (riid != kSelf) return false;
        *out = this;
        return true;
    }
    const std::shared_ptr<OrgDirectoryState>& State() const { return state_; }

    HRESULT get_Tag(BSTR* out) override { return text_out(out, u"Norv.DirPage.Org"); }
    HRESULT get_Caption(BSTR* out) override {
        return text_out(out, unicore::load_resource_string(223));
    }
    HRESULT get_Description(BSTR* out) override {
        return text_out(out, unicore::load_resource_string(411));
    }
    HRESULT get_Icon(IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            // The icon is made at the first request and kept. If it cannot be made, the caller
            // gets S_FALSE with null and the next request tries again.
            if (!icon_) {
                static const uint32_t ids[] = {376, 375};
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
    HRESULT get_PlacementCode(BSTR* out) override { return text_out(out, u"0010DirOrg"); }
    HRESULT get_MinWidth(int32_t* out) override {
        if (!out) return E_POINTER;
        *out = 292;
        return S_OK;
    }
    HRESULT Search(NorvCore::ICriteriaSet* criteria,
                   NorvCore::IDirectorySearchCursor** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        try {
            NorvCore::IDirectorySearchCursorPtr cursor(OrgCursor::create<NorvCore::IDirectorySearchCursor>(),
                                                       false);
            auto* queue = static_cast<OrgCursor*>(cursor.GetInterfacePtr());
            // Cards of the start list are made as such (the road is known
            // from the criteria before the first row arrives).
            const bool start_page = IsStartList(criteria);
            // Row filters belong to a single search. They are cleared before it starts and again
            // by the guard below on every way out, exceptions included, so that later cards are
            // not tested against old filters.
            state_->row_filters.clear();
            struct clear_filters {
                OrgDirectoryState& s;
                ~clear_filters() { s.row_filters.clear(); }
            } clear{*state_};
            std::optional<OrgSearchResult> result = SearchOrgRows(
                state_->file, criteria,
                [&](const org_row_info& info) {
                    NorvCore::IDirectoryViewCellControllerPtr card(
                        MakeOrgCard(state_, info, start_page), false);
                    // Returning true continues with the next row, so a filtered organisation does
                    // not use up a place among the cards.
                    if (!card) return true;
                    queue->cards.push_back(card);
                    // The card is stored before the limit is tested: the one that brings the queue
                    // to kMaxCards is kept, and then the query is told to stop.
                    return queue->cards.size() < kMaxCards;
                },
                state_->filter_controllers, &state_->row_filters);
            // The criteria were not meant for this page, or could not be served. The cursor is
            // dropped and the caller sees null, not an empty list.
            if (!result) return S_FALSE;
            if (result->rubric != 0 && state_->context)
                state_->context->ShowRubricLayer(result->rubric);
            *out = cursor.Detach();
            return S_OK;
        } catch (const _com_error& e) {
            // COM errors keep their own code for the caller; other exceptions have none and become
            // E_FAIL.
            return e.Error();
        } catch (...) {
            return E_FAIL;
        }
    }

    // Plug-in controllers: cell controllers and filter controllers, an
    // object that is both in both lists.
    HRESULT RegisterController(IUnknown* controller) override {
        if (!controller) return S_FALSE;
        HRESULT hr = S_FALSE;
        try {
            NorvCore::IStdDirectoryCustomControllerPtr cell(identity(controller));
            if (cell) {
                for (const auto& [id, c] : state_->cell_controllers)
                    if (c == cell) throw std::runtime_error("controller already exists");
                // The id travels with the controller, and each card made later files its personal
                // controller under the same id.
                state_->cell_controllers.emplace_back(++next_id(), cell);
                hr = S_OK;
            }
            NorvCore::IStdDirectoryCustomFilterControllerPtr filter(identity(controller));
            if (filter) {
                for (const auto& f : state_->filter_controllers)
                    if (f == filter) throw std::runtime_error("controller already exists");
                state_->filter_controllers.push_back(filter);
                hr = S_OK;
            }
            return hr;
        } catch (...) {
            // Takes the object out of both lists again, so that a failure between the two steps
            // does not leave it registered in just one.
            UnregisterController(controller);
            return E_FAIL;
        }
    }
    HRESULT UnregisterController(IUnknown* controller) override {
        if (!controller) return S_FALSE;
        HRESULT hr = S_FALSE;
        try {
            NorvCore::IStdDirectoryCustomControllerPtr cell(identity(controller));
            if (cell) {
                auto& v = state_->cell_controllers;
                auto it = std::find_if(v.begin(), v.end(), [&](const auto& e) { return e.second == cell; });
                if (it != v.end()) {
                    // Affects only cards made from now on; existing cards keep the personal
                    // controllers they were given.
                    v.erase(it);
                    hr = S_OK;
                }
            }
            NorvCore::IStdDirectoryCustomFilterControllerPtr filter(identity(controller));
            if (filter) {
                auto& v = state_->filter_controllers;
                v.erase(std::remove(v.begin(), v.end(), filter), v.end());
                hr = S_OK;
            }
            return hr;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    static _com_ptr_t<IUnknown> identity(IUnknown* p) {
        // COM guarantees the same pointer for the same object only when IUnknown is asked for.
        // Starting from it lets a controller be recognised whichever of its interfaces the caller
        // passes.
        IUnknown* u = nullptr;
        if (FAILED(p->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&u))) || !u)
            return nullptr;
        return _com_ptr_t<IUnknown>(u, false);
    }
    // Registration ids, process-wide, never given twice.
    static std::atomic<int32_t>& next_id() {
        // Starts at 0 and is raised before use, so the first id handed out is 1.
        static std::atomic<int32_t> id{0};
        return id;
    }
    static bool IsStartList(NorvCore::ICriteriaSet* criteria) {
        try {
            // Repeats the test that SearchOrgRows makes for the start list, and the two must stay
            // the same, or cards would be made for the wrong kind of list. Its separate Criteria
            // keeps these reads out of the real search.
            Criteria c(criteria);
            return c.Exists(u"norv_initial") && c.Boolean(u"norv_initial") && c.UsedAll();
        } catch (...) {
            return false;
        }
    }
    std::shared_ptr<OrgDirectoryState> state_;
    _com_ptr_t<IUnknown> icon_;
};

// The map popup command that takes the organisation marks off the map.
class HideBlocksCommand : public NorvUtil::VisibleStateCommandBase {
public:
    // Holds the state weakly because the state itself holds this command in hide_command; a strong
    // pointer would make a cycle and neither would be freed. It also lets the map's menu keep the
    // command after the directory is gone.
    explicit HideBlocksCommand(std::weak_ptr<OrgDirectoryState> state)
        : VisibleStateCommandBase(_bstr_t(u"5500NorvMapInfo:1200"), _bstr_t(u"Norv.PMHideBlocks"),
                                  595, 0, nullptr, 0),
          state_(std::move(state)) {}
    HRESULT get_Enabled(VARIANT_BOOL* out) override {
        if (!out) return E_POINTER;
        try {
            *out = VARIANT_FALSE;
            // The command is enabled if at least one block has something to hide, and disabled
            // once the state no longer exists.
            if (auto s = state_.lock())
                for (auto* b : blocks(*s))
                    if (!hidden_or_empty(*s, b)) *out = VARIANT_TRUE;
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT OnCommand() override {
        try {
            auto s = state_.lock();
            if (!s) return S_OK;
            bool changed = false;
            for (auto* b : blocks(*s))
                if (!hidden_or_empty(*s, b)) {
                    b->SetHidden(true);
                    changed = true;
                }
            // One redraw covers both blocks, and none is made when nothing changed.
            if (changed && s->context) s->context->RedrawMap();
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    static std::vector<NorvMap::MapInfoLayerBlockBase*> blocks(OrgDirectoryState& s) {
        std::vector<NorvMap::MapInfoLayerBlockBase*> out;
        if (s.advertiser_block) out.push_back(block_of(s.advertiser_block));
        if (s.common_block) out.push_back(block_of(s.common_block));
        return out;
    }
    static bool hidden_or_empty(OrgDirectoryState& s, NorvMap::MapInfoLayerBlockBase* b) {
        VARIANT_BOOL visible = VARIANT_TRUE;
        // If the state cannot be read the block counts as visible, so the command stays available
        // when in doubt.
        if (FAILED(b->get_VisibleState(&visible))) visible = VARIANT_TRUE;
        return b->IsHidden() || s.buildings.empty() || visible == VARIANT_FALSE;
    }
    std::weak_ptr<OrgDirectoryState> state_;
};

// The group and the two blocks, with their appearance from the resources.
void make_blocks(const std::shared_ptr<OrgDirectoryState>& shared) {
    // The state owns the blocks and the blocks own the callout controller, so the controller gets
    // only a weak pointer to the state. A strong one would close the circle and keep all of them
    // alive.
    OrgDirectoryState& state = *shared;
    // The callout tab of both blocks (held only by them).
    NorvCore::IMapInfoControllerPtr controller(
        MakeOrgCalloutController(std::weak_ptr<OrgDirectoryState>(shared)), false);
    NorvMap::PngResourceRasterFactory factory;
    auto icon = [&](uint32_t id) {
        return _com_ptr_t<IUnknown>(factory.MakeRaster(id, u"PNG"), false);
    };
    auto text = [](uint32_t id) {
        return _bstr_t(std::u16string_view(unicore::load_resource_string(id)));
    };
    // The cast chooses the interface through which the group is held as IUnknown. Both blocks made
    // below receive this same group and the same callout controller.
    _com_ptr_t<IUnknown> group(
        static_cast<NorvCore::IControlPlacement*>(NorvMap::MapInfoLayerBlockGroup::create<
                                                  NorvMap::MapInfoLayerBlockGroup>(
            _bstr_t(u"Norv.DirOrg.ILBlockGroup"), text(417), text(418), icon(342),
            _bstr_t(u"0001MapInfoLayerBlockGroup:"))),
        false);
    auto block = [&](const char16_t* tag, uint32_t caption, uint32_t description, uint32_t id) {
        auto* b = NorvMap::MapInfoLayerBlockBase::create<NorvMap::MapInfoLayerBlockBase>(
            _bstr_t(tag), text(caption), text(description), icon(id),
            _bstr_t(u"0001MapInfoLayerBlock:"), group, controller);
        return NorvCore::IMapInfoLayerBlockPtr(static_cast<NorvCore::IMapInfoLayerBlock*>(b), false);
    };
    state.common_block = block(u"Norv.DirOrg.ILBlockCommon", 318, 319, 342);
    state.advertiser_block = block(u"Norv.DirOrg.ILBlockAdv", 415, 416, 408);
}

}  // namespace

NorvCore::IDirectoryPtr CreateDirectoryOrg(DirectoryCityContext* context, base_file* file) {
    auto state = std::make_shared<OrgDirectoryState>();
    state->context = context;
    state->file = file;
    // Without a file there is no reader: searches then answer that they cannot be served, and
    // MakeOrgCard returns null.
    if (file) state->reader = std::make_unique<OrgRowReader>(*file);
    try {
        state->images = make_card_images();
    } catch (...) {
        state->images = nullptr;  // cards without their pictures
    }
    try {
        // The blocks come before the command that hides them. If making them fails, the command is
        // not made either, and marking simply does nothing because the helpers skip null blocks.
        make_blocks(state);
        state->hide_command.Attach(static_cast<NorvCore::ICommandAction*>(
            NorvUtil::MakeCommand<HideBlocksCommand>(std::weak_ptr<OrgDirectoryState>(state))));
        if (context) context->AddMapPopupCommand(state->hide_command);
    } catch (...) {
        // The directory works without marking buildings.
    }
    return NorvCore::IDirectoryPtr(DirectoryOrgObject::create<NorvCore::IDirectory>(state), false);
}

// Returns null for a null pointer and for directories of other classes, which do not answer kSelf.
// The reference that QueryInterface added is released after the state has been copied; the shared
// pointer then keeps the state alive without the directory.
std::shared_ptr<OrgDirectoryState> GetOrgDirectoryState(IUnknown* directory) {
    if (!directory) return nullptr;
    void* self = nullptr;
    if (FAILED(directory->QueryInterface(DirectoryOrgObject::kSelf, &self))) return nullptr;
    auto* object = static_cast<DirectoryOrgObject*>(self);
    std::shared_ptr<OrgDirectoryState> state = object->State();
    object->Release();
    return state;
}

}  // namespace NorvDirectory

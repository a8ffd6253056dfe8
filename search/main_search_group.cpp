/*
 * Puts the search fields into the ribbon group, then after a search shows the found house or
 * street on the map. Build makes each field through make_field and links the street and house
 * fields to each other. OnAfterSearch reads the criteria back and turns the indexes found there
 * into map object ids through tables of the base file. The rubricator dialog is made on demand and
 * held by a shared pointer, which Copy passes to another group. RadiusSearchControl turns the
 * drawn circle into a spatial criterion. A lacking file, table, map or tool ends a step quietly,
 * without an error.
 */
#include "search/main_search_group.h"

#include <cmath>
#include <exception>
#include <vector>

#include "data/geography_indexes.h"
#include "data/tbl_address_elem.h"
#include "directory/criteria_keys.h"
#include "directory/spatial_filter.h"
#include "map/view/map_view.h"
#include "mapview/map_view.h"
#include "mapview/tools/radius_tool.h"
#include "platform/com/bstr_t.h"
#include "platform/com/variant_t.h"
#include "platform/toolkit/command_bars.h"
#include "platform/toolkit/image_manager.h"
#include "storage/base_file.h"
#include "storage/spatial_filter.h"
#include "ui/ribbon/clone_controller.h"
#include "ui/ribbon/ribbon_context.h"
#include "util/resource_string.h"

namespace NorvSearch {

namespace Key = NorvUtil::CriterionKey;

namespace {

std::u16string text(uint32_t id) {
    return unicore::load_resource_string(id);
}

// A null file, a failed lookup and a thrown exception all come out as null, so callers need one
// check only.
template <class T>
T* table(NorvData::base_file* file) {
    if (!file) return nullptr;
    try {
        return file->tables().get<T>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// True means the criterion is there, not that it holds a number: a value whose conversion throws
// gives true with out set to 0. On false, out keeps its former value.
bool int_criterion(NorvCore::ICriteriaSet* set, const char16_t* key, int32_t& out) {
    _bstr_t name(key);
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (FAILED(set->get_Exists(name.raw(), &exists)) || exists == VARIANT_FALSE) return false;
    _variant_t v;
    if (FAILED(set->get_Criterion(name.raw(), &v))) return false;
    try {
        out = static_cast<int32_t>(v);
    } catch (const std::exception&) {
        out = 0;
    }
    return true;
}

// Null when there is no map, no engine view, or the tool under this id is of another class.
VLToolDrawCircle* radius_tool(NorvMap::MapView* map) {
    IVLMapView* view = map ? map->GetEngineView() : nullptr;
    return view ? dynamic_cast<VLToolDrawCircle*>(view->GetTool(VLToolDrawCircle::kId)) : nullptr;
}

// Fields are made with clone controllers, so that the copies the ribbon
// makes of them (quick access, a collapsed group) stay linked to them.
template <class F>
std::unique_ptr<RibbonControlCloneController<F>> make_field(NorvSearchGroup* group, int width,
                                                            uint32_t caption, uint32_t description,
                                                            uint32_t hint) {
    auto f = std::make_unique<RibbonControlCloneController<F>>();
    f->Setup(SearchFieldSetup{group, width, caption, description, hint});
    return f;
}

}  // namespace

void NorvMainSearchRibbonGroup::Build(SearchContext* context) {
    BuildCommon(context);
    SetSearchButtonTooltips(text(281), text(282));
    SetClearButtonTooltips(text(388), text(388));
    SetStandardGroupImage(326);
    SetGroupImageTooltip(text(570));

    CXTPControls* controls = GetControls();
    controls->Add(make_field<MainSearchOrgname>(this, 185, 213, 381, 490), kOrgName);
    // The two fields hold plain pointers to each other, so they are linked before the moves below,
    // which leave street and house null. Moving a unique_ptr does not move the object, so the
    // links stay valid in the control list.
    auto street = make_field<MainSearchStreet>(this, 120, 203, 382, 491);
    auto house = make_field<MainSearchBuilding>(this, 50, 211, 383, 492);
    street->SetHouseField(house.get());
    house->SetStreetField(street.get());
    controls->Add(std::move(street), kStreet);
    controls->Add(std::move(house), kHouse);
    controls->Add(make_field<MainSearchRub>(this, 200, 216, 384, 493), kRubric);
    controls->Add(make_field<SearchPhone>(this, 85, 214, 385, 494), kPhone);
    controls->Add(make_field<MainSearchSite>(this, 85, 218, 386, 495), kSite);
    // Without a context or command bars only the icons are left out; the button is still added.
    if (CXTPCommandBars* bars = GetContext() ? GetContext()->GetCommandBars() : nullptr)
        bars->GetImageManager()->SetIconSet(kRubricator, {321, 363});
    controls->Add(
        std::make_unique<RibbonControlCloneController<EmbeddedToolBarButton>>(
            [this] { ToggleRubricator(); }, nullptr, [this] { return IsRubricatorVisible(); },
            text(262), text(387), text(387), XTPButtonStyle::xtpButtonIcon),
        kRubricator);

    AddExtraSearchControl(std::make_shared<RadiusSearchControl>(context));

    // Street and house share the middle code 300Address and differ in the last one, 100Street and
    // 200House; the rubric field and its button share 400Rubricator in the same way.
    RegisterPosInfo(kOrgName, panel_pos(u"100SearchGroup", u"200OrgName", u"100", text(213),
                                        false, false));
    RegisterPosInfo(kStreet, panel_pos(u"100SearchGroup", u"300Address", u"100Street", text(203),
                                       false, false));
    RegisterPosInfo(kHouse, panel_pos(u"100SearchGroup", u"300Address", u"200House", text(211),
                                      false, false));
    RegisterPosInfo(kRubric, panel_pos(u"100SearchGroup", u"400Rubricator", u"100RubCombo",
                                       text(216), false, false));
    RegisterPosInfo(kRubricator,
                    panel_pos(u"100SearchGroup", u"400Rubricator", u"200RubButton", true, false));
    RegisterPosInfo(kSite, panel_pos(u"100SearchGroup", u"500Site", u"100Site", text(218), false,
                                     false));
    RegisterPosInfo(kPhone, panel_pos(u"100SearchGroup", u"600Phone", u"100Phone", text(214),
                                      false, false));
}

void NorvMainSearchRibbonGroup::OnBeforeSearch() {
    SetQueryDescription(text(540), text(541));
}

// The house goes before the street: once address_idx exists, the street is not looked at, even if
// the house cannot be shown. With address_idx 0 and street_idx 42 the method returns at the first
// test and the map stays as it was.
void NorvMainSearchRibbonGroup::OnAfterSearch(NorvCore::ICriteriaSet* criteria) {
    SearchContext* context = GetSearchContext();
    if (!criteria || !context) return;
    int32_t value = 0;
    if (int_criterion(criteria, Key::address_idx, value)) {
        if (value <= 0) return;
        auto* houses = table<NorvData::tbl_address_elem>(context->GetBaseFile());
        if (!houses) return;
        // The criterion holds the base's own index, while the map wants its object id; 0 here ends
        // the method with nothing selected.
        uint32_t oid = houses->map_oid_of(static_cast<uint32_t>(value));
        NorvMap::MapView* map = context->GetMapView();
        if (!oid || !map) return;
        map->SelectAndShow("UMLRHOUS", static_cast<int32_t>(oid), true);
        map->ShowObjectCallout("UMLRHOUS", static_cast<int32_t>(oid));
    } else if (int_criterion(criteria, Key::street_idx, value)) {
        if (value > 0) ShowStreetOnMap(static_cast<uint32_t>(value));
    }
}

void NorvMainSearchRibbonGroup::ShowStreetOnMap(uint32_t street) {
    SearchContext* context = GetSearchContext();
    if (!street || !context) return;
    auto* index = table<NorvData::idx_street_to_map>(context->GetBaseFile());
    NorvMap::MapView* map = context->GetMapView();
    if (!index || !map) return;
    std::unique_ptr<std::vector<uint32_t>> oids = index->find_all(street);
    // A null and an empty result both leave the map's selection untouched.
    if (!oids || oids->empty()) return;
    map->SelectObjects("UMLRULIC", 0, std::vector<int32_t>(oids->begin(), oids->end()), true);
}

// Gives a bare group; the shared dialog comes over only with Copy.
std::unique_ptr<CXTPRibbonGroup> NorvMainSearchRibbonGroup::CreateCopy() const {
    return std::make_unique<NorvMainSearchRibbonGroup>();
}

NorvMainSearchRibbonGroup::~NorvMainSearchRibbonGroup() {
    // Copies may keep the dialog alive after this group is gone, so the group that the dialog
    // names as its own detaches it here. Other groups just drop their share.
    if (rubricator_ && rubricator_->GetGroup() == this) rubricator_->Detach();
}

void NorvMainSearchRibbonGroup::Copy(const CXTPRibbonGroup* src) {
    NorvSearchGroup::Copy(src);
    if (auto* s = dynamic_cast<const NorvMainSearchRibbonGroup*>(src)) rubricator_ = s->rubricator_;
}

void NorvMainSearchRibbonGroup::ToggleRubricator() {
    if (!rubricator_) {
        try {
            // If the constructor throws, rubricator_ stays null and the next press tries again.
            rubricator_ = std::make_shared<NorvRubricatorDlg>(this);
        } catch (const std::exception&) {
            return;
        }
    } else if (rubricator_->IsVisible()) {
        // The dialog object is kept, so a later press shows the same one.
        rubricator_->OnCancel();
        return;
    }
    if (CXTPCommandBars* bars = GetContext() ? GetContext()->GetCommandBars() : nullptr)
        bars->ClosePopups();
    rubricator_->Show();
}

bool NorvMainSearchRibbonGroup::IsRubricatorVisible() const {
    return rubricator_ && rubricator_->IsVisible();
}

// ---- the radius -----------------------------------------------------------------------------

bool RadiusSearchControl::IsSearchEnabled() {
    // The same conditions as in FillCriteriaSet, and they must stay so: the search is enabled only
    // for a circle that would be put. A radius of 0 counts as no circle.
    VLToolDrawCircle* tool = radius_tool(context_ ? context_->GetMapView() : nullptr);
    return tool && tool->HasCircle() && tool->Radius() > 0;
}

bool RadiusSearchControl::FillCriteriaSet(NorvCore::ICriteriaSet* set) {
    NorvMap::MapView* map = context_ ? context_->GetMapView() : nullptr;
    if (!map) return false;
    bool put = false;
    VLToolDrawCircle* tool = radius_tool(map);
    if (tool && tool->HasCircle() && tool->Radius() > 0) {
        GeoPoint c = tool->Centre();
        // The fraction is cut off before the conversion: a radius of 250.9 goes into MapUnitsOf as
        // 250.
        int32_t r = NorvDirectory::MapUnitsOf(std::trunc(tool->Radius()));
        std::unique_ptr<NorvData::i_filter_spatial> filter =
            NorvData::make_circle_filter(c.x, c.y, r);
        NorvCore::ISpatialFilterPtr object = NorvDirectory::CreateSpatialFilterObject(filter);
        _variant_t v(static_cast<IUnknown*>(object.GetInterfacePtr()));
        _bstr_t name(Key::spatial);
        put = SUCCEEDED(set->put_Criterion(name.raw(), v));
    }
    // Runs with or without a circle, but only if the radius tool is the current one; another tool
    // in use is left as it is.
    if (map->GetCurrentToolId() == VLToolDrawCircle::kId) map->SelectDefaultTool(true);
    return put;
}

std::u16string RadiusSearchControl::GetSearchCaption() {
    return text(325);
}

std::u16string RadiusSearchControl::GetSearchDescription() {
    return text(542);
}

}  // namespace NorvSearch

/*
 * Looks up one house by its address and hands it out as a feature row. Callers set the texts with
 * AddCriterion, run Execute, which turns the address into an object id and queues a row, and then
 * take the row with Fetch. The data file is a plain pointer, so Execute tests the lifetime token
 * before it touches the file. The map layer is asked for through a callback, which keeps the query
 * independent of the window.
 */
#include "shell/city/map_building_query.h"

#include <stdexcept>

#include "data/address_lookup.h"
#include "platform/com/bstr.h"
#include "platform/com/com_guard.h"
#include "shell/city/base_view_thread_context.h"
#include "shell/options/city_map_view.h"

namespace NorvShell {

NorvCore::IQueryPtr NorvCOMQueryMapBuilding::Create(BaseViewThreadContext* context) {
    if (!context) throw std::runtime_error("");
    std::weak_ptr<void> alive = context->Lifetime();
    return Create(context->GetBaseFile(), alive, [context, alive]() -> int32_t {
        // The token is tested before context is used, since the lambda holds context without
        // owning it.
        if (alive.expired()) return 0;
        try {
            CityMapView* map = context->OptionsMapView();
            return map ? map->GetLayerIdByTable("UMLRHOUS") : 0;
        } catch (const std::exception&) {
            return 0;  // a window without its map
        }
    });
}

NorvCore::IQueryPtr NorvCOMQueryMapBuilding::Create(NorvData::base_file* file,
                                                    std::weak_ptr<void> alive,
                                                    layer_id_source layer_id) {
    if (!file) throw std::runtime_error("");
    // The false attaches the pointer without AddRef, so the query's first reference passes to the
    // caller.
    return NorvCore::IQueryPtr(create(file, std::move(alive), std::move(layer_id)), false);
}

HRESULT NorvCOMQueryMapBuilding::AddCriterion(BSTR name, VARIANT value) {
    if (!name) return E_INVALIDARG;
    std::u16string_view n(name, SysStringLen(name));
    // Names are compared exactly, so "City" is refused. Setting a field again replaces its text.
    std::u16string* field = n == u"city"     ? &city_
                            : n == u"street" ? &street_
                            : n == u"number" ? &number_
                                             : nullptr;
    if (!field || value.vt != VT_BSTR) return E_INVALIDARG;
    // A null BSTR is a valid empty string in COM, so it clears the field.
    return com_guarded([&] {
        *field = value.bstrVal ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
                               : std::u16string();
        return S_OK;
    });
}

HRESULT NorvCOMQueryMapBuilding::Execute() {
    return com_guarded([&]() -> HRESULT {
        // Old rows go first, so a failed Execute leaves nothing for Fetch.
        results_.clear();
        if (alive_.expired()) return E_FAIL;  // its city window has closed
        // Number "5" with just a city or just a street passes; "5" alone does not.
        if (number_.empty() || (street_.empty() && city_.empty())) return E_FAIL;
        auto element = NorvData::find_address_elem(*file_, city_, street_, number_);
        if (!element) return S_FALSE;
        // Made at the first address found and kept, so running the query again reuses it.
        if (!mapoid_) {
            auto* table = file_->tables().get<NorvData::tbl_address_elem>();
            if (!table) return S_FALSE;
            mapoid_ = table->new_query_mapoid();
        }
        uint32_t oid = mapoid_->map_oid(element->address_id);
        if (oid == 0) return S_FALSE;
        bool has_point = mapoid_->has_point();
        // Without a layer source the row still comes out, with layer 0.
        int32_t layer = layer_id_ ? layer_id_() : 0;
        NorvCore::IDataRowPtr row(
            NorvCOMFeatureMapBuilding::create<NorvCore::IDataRow>(
                layer, static_cast<int32_t>(oid), has_point, has_point ? mapoid_->map_x() : 0.0,
                has_point ? mapoid_->map_y() : 0.0),
            false);
        results_.push_back(std::move(row));
        return S_OK;
    });
}

HRESULT NorvCOMQueryMapBuilding::Fetch(NorvCore::IDataRow** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (results_.empty()) return S_FALSE;
    *out = results_.front().Detach();
    // Detach has already given the row's reference to the caller, so this drops an empty pointer.
    results_.pop_front();
    return S_OK;
}

HRESULT NorvCOMFeatureMapBuilding::get_Type(BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(u"norv_map_building");
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT NorvCOMFeatureMapBuilding::get_Index(int32_t* out) {
    if (!out) return E_POINTER;
    *out = object_id_;
    return S_OK;
}

HRESULT NorvCOMFeatureMapBuilding::get_Value(BSTR name, VARIANT* out) {
    if (!out) return E_POINTER;
    VariantInit(out);
    return E_NOTIMPL;  // the building's values come with the object model
}

HRESULT NorvCOMFeatureMapBuilding::get_Layer(NorvCore::ILayer** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return E_NOTIMPL;  // the public layers come with the object model
}

HRESULT NorvCOMFeatureMapBuilding::get_CenterPoint(NorvCore::IMapPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!has_centre_) return S_FALSE;
    return com_guarded([&] {
        // The point is made on the first call and shared by later ones; AddRef below gives the
        // caller a reference besides the member's own.
        if (!centre_) centre_ = NorvCore::IMapPointPtr(NorvUtil::MapPointFromXY(x_, y_), false);
        *out = centre_;
        centre_->AddRef();
        return S_OK;
    });
}

HRESULT NorvCOMFeatureMapBuilding::get_BoundRect(NorvCore::IMapRect** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return E_NOTIMPL;
}

HRESULT NorvCOMFeatureMapBuilding::get_LayerId(int32_t* out) {
    if (!out) return E_POINTER;
    *out = layer_id_;
    return S_OK;
}

}  // namespace NorvShell

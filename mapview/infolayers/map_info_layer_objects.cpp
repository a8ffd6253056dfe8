/*
 * Translates COM calls into calls on the layer and its storage, and turns failures and exceptions
 * into HRESULTs, since no exception may cross a COM boundary. The layer object forwards to a raw
 * layer pointer that is cleared when the layer goes, so its methods test it first. The filler
 * reduces every way of naming an object, by id, feature or coordinates, to a point and then marks
 * or unmarks that point with its block's key.
 */
#include "mapview/infolayers/map_info_layer_objects.h"

#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/map_info_layer_data_storage.h"
#include "mapview/infolayers/norv_map_info_layer.h"

namespace NorvMap {

MapInfoLayerCOMObject::MapInfoLayerCOMObject(NorvMapInfoLayer* layer) : layer_(layer) {}

bool MapInfoLayerCOMObject::query_extra(REFIID iid, void** out) {
    // IControlAppearance comes from the second base, outside the interface list given to
    // com_object, so it is answered here through a cast by way of ControlAppearanceImpl.
    if (iid != NorvCore::IControlAppearance::iid) return false;
    *out = static_cast<NorvCore::IControlAppearance*>(static_cast<ControlAppearanceImpl*>(this));
    return true;
}

HRESULT MapInfoLayerCOMObject::do_register(NorvCore::IMapInfoLayerBlock* block, bool trusted) {
    // The argument is tested before the layer, so a null block answers E_INVALIDARG even when the
    // layer has gone.
    if (!block) return E_INVALIDARG;
    if (!layer_) return E_FAIL;
    try {
        layer_->RegisterBlock(block, trusted);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MapInfoLayerCOMObject::Register(NorvCore::IMapInfoLayerBlock* block) {
    return do_register(block, false);
}

HRESULT MapInfoLayerCOMObject::RegisterTrusted(NorvCore::IMapInfoLayerBlock* block) {
    return do_register(block, true);
}

HRESULT MapInfoLayerCOMObject::Unregister(NorvCore::IMapInfoLayerBlock* block) {
    if (!block) return E_INVALIDARG;
    if (!layer_) return E_FAIL;
    try {
        layer_->UnregisterBlock(block);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// Only a GetVisible result of 1 reads as VARIANT_TRUE; any other value reads as VARIANT_FALSE.
HRESULT MapInfoLayerCOMObject::get_VisibleState(VARIANT_BOOL* out) {
    if (!layer_) return E_FAIL;
    if (!out) return E_POINTER;
    *out = layer_->GetVisible(false) == 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT MapInfoLayerCOMObject::put_VisibleState(VARIANT_BOOL visible) {
    if (!layer_) return E_FAIL;
    try {
        // Any nonzero value counts as visible, 1 as well as VARIANT_TRUE, which is -1.
        layer_->SetVisible(visible != VARIANT_FALSE, false);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MapInfoLayerCOMObject::CheckVisible(int32_t scale, NorvCore::DeviceType type,
                                            VARIANT_BOOL* out) {
    if (!layer_) return E_FAIL;
    if (!out) return E_POINTER;
    const int device = static_cast<int>(type);
    if (device < 0 || device > 2) return E_INVALIDARG;
    try {
        *out = layer_->IsVisibleAtScale(scale, 0, device, false) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

MapInfoLayerFillerCOMObject::MapInfoLayerFillerCOMObject(
    int32_t key, std::shared_ptr<MapInfoLayerDataStorage> storage, int32_t layer_id)
    : key_(key), storage_(std::move(storage)), layer_id_(layer_id) {}

HRESULT MapInfoLayerFillerCOMObject::point_of(int32_t id, GeoPoint* out) {
    // The storage pointer is null after Disconnect, and its context is null after the layer has
    // gone; both end in E_FAIL.
    InfoLayerContext* context = storage_ ? storage_->Context() : nullptr;
    if (!context) return E_FAIL;
    return context->GetFeaturePoint(layer_id_, id, out) ? S_OK : E_INVALIDARG;
}

HRESULT MapInfoLayerFillerCOMObject::AddByID(int32_t id) {
    try {
        GeoPoint p;
        if (HRESULT hr = point_of(id, &p); hr != S_OK) return hr;
        // Success of point_of also proves that storage_ is set. Objects that share a point share
        // one entry, which keeps the id of the first.
        return storage_->AddKey(id, p, key_) ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MapInfoLayerFillerCOMObject::RemoveByID(int32_t id) {
    try {
        GeoPoint p;
        if (HRESULT hr = point_of(id, &p); hr != S_OK) return hr;
        // Unmarks the point, not the id: if two objects share it, removing either one takes this
        // block's mark away.
        storage_->RemoveKey(p, key_);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

namespace {

// The feature's centre point in integer map units (truncated toward zero).
// E_FAIL when the feature has none; E_INVALIDARG when it lies outside the
// map's coordinate range.
HRESULT centre_of(NorvCore::IFeature* feature, int32_t* x, int32_t* y) {
    NorvCore::IMapPointPtr centre;
    if (FAILED(feature->get_CenterPoint(&centre)) || !centre) return E_FAIL;
    double dx = 0, dy = 0;
    if (FAILED(centre->get_X(&dx)) || FAILED(centre->get_Y(&dy))) return E_FAIL;
    // Also false for NaN.
    auto fits = [](double v) { return v > -2147483649.0 && v < 2147483648.0; };
    // Converting a double outside the int32_t range is undefined, so the test comes before the
    // casts. The open bounds allow for truncation: 2147483647.9 passes and becomes 2147483647,
    // while 2147483648.0 is refused.
    if (!fits(dx) || !fits(dy)) return E_INVALIDARG;
    *x = static_cast<int32_t>(dx);
    *y = static_cast<int32_t>(dy);
    return S_OK;
}

}  // namespace

HRESULT MapInfoLayerFillerCOMObject::AddByFeature(NorvCore::IFeature* feature) {
    NorvCore::IDataRowPtr row(feature);
    // A null feature also ends here, as it yields a null row.
    if (!row) return E_INVALIDARG;
    try {
        int32_t x = 0, y = 0, id = 0;
        if (HRESULT hr = centre_of(feature, &x, &y); hr != S_OK) return hr;
        if (FAILED(row->get_Index(&id))) return E_FAIL;
        return AddFeature(id, x, y);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MapInfoLayerFillerCOMObject::RemoveByFeature(NorvCore::IFeature* feature) {
    if (!feature) return E_INVALIDARG;
    try {
        int32_t x = 0, y = 0;
        // No index is needed, since entries are found by position. The centre must still be the
        // one the feature was added with, or its mark is not found.
        if (HRESULT hr = centre_of(feature, &x, &y); hr != S_OK) return hr;
        return RemoveFeature(x, y);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MapInfoLayerFillerCOMObject::RemoveAll() {
    if (!storage_ || !storage_->Context()) return E_FAIL;
    try {
        // Marks of other blocks stay: a position with keys {3, 7} keeps 7 when the filler of key 3
        // is emptied.
        storage_->RemoveAllKeys(key_);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// Takes id and point as given, without looking the object up in the layer.
HRESULT MapInfoLayerFillerCOMObject::AddFeature(int32_t id, int32_t x, int32_t y) {
    if (!storage_ || !storage_->Context()) return E_FAIL;
    try {
        return storage_->AddKey(id, GeoPoint{x, y}, key_) ? S_OK : E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MapInfoLayerFillerCOMObject::RemoveFeature(int32_t x, int32_t y) {
    if (!storage_ || !storage_->Context()) return E_FAIL;
    try {
        // A point without a mark is no error: RemoveKey does nothing to the keys there and the
        // answer is still S_OK.
        storage_->RemoveKey(GeoPoint{x, y}, key_);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace NorvMap

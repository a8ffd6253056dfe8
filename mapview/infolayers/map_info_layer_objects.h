// The COM objects of an information layer: the public face of the layer
// (IMapInfoLayer for plug-ins, the trusted registration of the program's
// directories, the way back to the layer) and the filler each registered
// block gets to mark and unmark objects of the layer's data layer.
#pragma once

#include <cstdint>
#include <memory>

#include "api/map_info.h"
#include "geometry/geo_point.h"
#include "platform/com/com_object.h"
#include "platform/com/module_lock.h"
#include "ui/commands/control_appearance.h"

namespace NorvMap {
class NorvMapInfoLayer;
class MapInfoLayerDataStorage;
}  // namespace NorvMap

namespace Private {

// The layer behind its public object; null once the layer has gone.
struct IMapInfoLayerInternal : IUnknown {
    static constexpr IID iid = make_guid("{B37E0C94-5A1D-4E62-8F3B-91C4D7A0E25F}");
    using base = IUnknown;
    virtual NorvMap::NorvMapInfoLayer* GetContent() = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapInfoLayerInternal);

}  // namespace Private

namespace NorvMap {

// Every operation answers E_FAIL once the layer has gone, and for an
// exception of the layer; E_INVALIDARG for a null block.
class MapInfoLayerCOMObject
    : public com_object<MapInfoLayerCOMObject, NorvCore::IMapInfoLayer, NorvCore::ILayer,
                        NorvHidden::IMapInfoLayerPriv, ::Private::IMapInfoLayerInternal>,
      public NorvUtil::ControlAppearanceImpl {
public:
    explicit MapInfoLayerCOMObject(NorvMapInfoLayer* layer);

    // One count for both faces.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        return com_object::QueryInterface(iid, out);
    }
    ULONG AddRef() override { return com_object::AddRef(); }
    ULONG Release() override { return com_object::Release(); }

    HRESULT Register(NorvCore::IMapInfoLayerBlock* block) override;
    HRESULT Unregister(NorvCore::IMapInfoLayerBlock* block) override;
    HRESULT RegisterTrusted(NorvCore::IMapInfoLayerBlock* block) override;
    // ILayer: the information layer's own visibility (its markers), and
    // whether it is drawn at a scale on a kind of device (the map window,
    // the overview, the printer; another type answers E_INVALIDARG).
    HRESULT get_VisibleState(VARIANT_BOOL* out) override;
    HRESULT put_VisibleState(VARIANT_BOOL visible) override;
    HRESULT CheckVisible(int32_t scale, NorvCore::DeviceType type, VARIANT_BOOL* out) override;
    NorvMapInfoLayer* GetContent() override { return layer_; }
    void ClearContent() { layer_ = nullptr; }
    // IControlAppearance: tag, caption of the layer.
    bool query_extra(REFIID iid, void** out);

private:
    HRESULT do_register(NorvCore::IMapInfoLayerBlock* block, bool trusted);
    NorvMapInfoLayer* layer_;
    module_lock module_lock_;
};

// The filler of one block.  Objects are found by their representative
// point (the window's centroid cache); an id the layer does not have answers
// E_INVALIDARG, a new position beyond the storage's limit E_OUTOFMEMORY.
// Once its layer has gone, or its block was unregistered, every operation
// answers E_FAIL.
class MapInfoLayerFillerCOMObject
    : public com_object<MapInfoLayerFillerCOMObject, ::Private::IMapInfoLayerFillerInternal> {
public:
    MapInfoLayerFillerCOMObject(int32_t key, std::shared_ptr<MapInfoLayerDataStorage> storage,
                                int32_t layer_id);

    HRESULT AddByID(int32_t id) override;
    // A feature (a data row) is marked at its centre point under its index:
    // E_INVALIDARG for a feature that is not a data row, E_FAIL for one
    // without a centre point.
    HRESULT AddByFeature(NorvCore::IFeature* feature) override;
    HRESULT RemoveByID(int32_t id) override;
    HRESULT RemoveByFeature(NorvCore::IFeature* feature) override;
    HRESULT RemoveAll() override;
    HRESULT AddFeature(int32_t id, int32_t x, int32_t y) override;
    HRESULT RemoveFeature(int32_t x, int32_t y) override;

    // The block was unregistered: nothing more is marked for its key.
    void Disconnect() { storage_.reset(); }
    int32_t Key() const { return key_; }

private:
    HRESULT point_of(int32_t id, GeoPoint* out);
    int32_t key_;
    std::shared_ptr<MapInfoLayerDataStorage> storage_;
    int32_t layer_id_;
    module_lock module_lock_;
};

}  // namespace NorvMap

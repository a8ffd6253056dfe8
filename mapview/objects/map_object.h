// The public map object of one city view's map pane: its map, device,
// graphics, layer-collection and tools faces over the map window and its
// engine.
//
// The window side (MapObjectOwner) lives exactly as long as the map window
// it stands for: it makes the COM object on the first request and, when it
// goes, detaches it, so that a plug-in that keeps the object past the
// window's or city's end gets E_FAIL instead of touching freed state.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "api/com_wrapper.h"
#include "api/map_device.h"
#include "api/sdk/norv_core.h"
#include "mapview/infolayers/info_layer_context.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "mapview/map_view.h"
#include "mapview/objects/selection_object.h"

namespace NorvHidden {

struct IMapPriv : NorvCore::IMap {
    static constexpr IID iid = make_guid("{BA1295A2-9125-4278-BD2A-49FEF1119F22}");
    using base = NorvCore::IMap;
    virtual HRESULT get_LayerById(int32_t id, NorvCore::ILayer** out) = 0;
};
_COM_SMARTPTR_TYPEDEF(IMapPriv);

}  // namespace NorvHidden

namespace NorvMap {

class MapObjectOwner : public WrapperContentBase {
public:
    explicit MapObjectOwner(MapView& view) : view_(view) {}
    ~MapObjectOwner() override;

    // The map object (made on the first call), one reference for the caller.
    NorvCore::IMap* GetMapObject();
    MapView& View() const { return view_; }

    // Makes the features that the selection objects give for their members
    // (the city's data objects know them); without it members give null.
    void SetFeatureMaker(MapFeatureMaker maker) { feature_maker_ = std::move(maker); }
    const MapFeatureMaker& FeatureMaker() const { return feature_maker_; }
    // The city's database, whose buildings table the buildings layer's
    // object gives; without it the layer gives none.
    void SetDatabase(std::function<NorvCore::IDatabasePtr()> database) { database_ = std::move(database); }
    NorvCore::IDatabasePtr Database() const { return database_ ? database_() : NorvCore::IDatabasePtr(); }
    // The city window's side of the information layers (not held; it
    // outlives the map window): the buildings' information layer and the
    // map-information controllers come from it.
    void SetInfoLayerContext(InfoLayerContext* context) { info_context_ = context; }
    InfoLayerContext* GetInfoLayerContext() const { return info_context_; }
    // The map's legend tree, where plug-in layers get their items (not
    // held: without it, or once it is gone, they get none).
    void SetLegendTree(std::weak_ptr<MapInfoLayerDataTree> tree) { legend_tree_ = std::move(tree); }
    const std::weak_ptr<MapInfoLayerDataTree>& LegendTree() const { return legend_tree_; }

private:
    MapView& view_;
    MapFeatureMaker feature_maker_;
    std::weak_ptr<MapInfoLayerDataTree> legend_tree_;
    std::function<NorvCore::IDatabasePtr()> database_;
    InfoLayerContext* info_context_ = nullptr;
};

}  // namespace NorvMap

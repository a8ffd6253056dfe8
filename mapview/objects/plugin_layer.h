// A plug-in's layer inside the map engine: the shape object plug-ins fill
// for each of their shapes, and the engine layer that draws a plug-in layer
// (its shapes with the host's symbols, or its own drawing on a map device)
// and identifies its shapes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/sdk/norv_core.h"
#include "geometry/geo_point.h"
#include "map/layers/map_layer.h"
#include "mapview/infolayers/legend_item.h"
#include "mapview/infolayers/map_info_layer_data_tree.h"
#include "platform/com/bstr_t.h"
#include "platform/types/win32_types.h"

namespace NorvMap {

// One shape as a plug-in describes it: object id and parts of a kind.
struct PluginShape {
    struct Part {
        NorvCore::ComponentDimension kind;
        std::vector<GeoPoint> points;
    };
    int32_t oid = 0;
    std::vector<Part> parts;
};

namespace Private {

// The shape behind the program's own IShapeFill.
struct IShapeFillInternal : NorvCore::IShapeFill {
    static constexpr IID iid = make_guid("{A6C6FDB8-598E-48C4-9344-624226415D64}");
    using base = NorvCore::IShapeFill;
    virtual void Reset() = 0;
    // Finishes the part being built and gives the shape.
    virtual const PluginShape& GetShape() = 0;
};
_COM_SMARTPTR_TYPEDEF(IShapeFillInternal);

}  // namespace Private

// A new shape object, one reference for the caller.
Private::IShapeFillInternal* MakeShapeObject();

class VLWrpPluginLayer;

// The legend item of a plug-in layer under the root of the map's legend
// tree: its check box shows and hides the layer (and redraws the map), and
// shows whether the layer is visible.  The tree is not held: the item goes
// with the layer while the tree is there.
class PluginLayerLegendItemController final : public ILegendItemCallback {
public:
    PluginLayerLegendItemController(VLWrpPluginLayer* adapter, std::function<void()> redraw)
        : adapter_(adapter), redraw_(std::move(redraw)) {}
    ~PluginLayerLegendItemController() override { Unregister(); }
    PluginLayerLegendItemController(const PluginLayerLegendItemController&) = delete;
    PluginLayerLegendItemController& operator=(const PluginLayerLegendItemController&) = delete;

    // Adds the layer's item; a failure leaves none.
    void Register(const std::weak_ptr<MapInfoLayerDataTree>& tree, IUnknown* layer);
    void Unregister();
    const LegendItemPtr& Item() const { return item_; }

    void SetVisible(LegendKey key, bool visible) override;
    bool IsVisible(LegendKey key) override;

private:
    VLWrpPluginLayer* adapter_;
    std::function<void()> redraw_;
    std::weak_ptr<MapInfoLayerDataTree> tree_;
    LegendItemPtr item_;
};

class VLWrpPluginLayer final : public IVLMapLayer {
public:
    // Throws unicore::exception "Invalid plugin layer" (no appearance or
    // placement, or neither drawing face), "Invalid caption" (an empty
    // caption) or "can't initialize plugin layer wrapper".
    VLWrpPluginLayer(NorvCore::ILayer* layer, IVLMapProject* project);
    ~VLWrpPluginLayer() override;
    VLWrpPluginLayer(const VLWrpPluginLayer&) = delete;
    VLWrpPluginLayer& operator=(const VLWrpPluginLayer&) = delete;

    NorvCore::ILayer* GetPluginLayer() const { return layer_; }
    const std::u16string& GetTag() const { return tag_; }
    const _bstr_t& GetPlacementCode() const { return code_; }
    // The cursor's information text of a shape; empty when none.
    std::u16string GetShapeInfo(int32_t oid);
    // The layer's legend item, redrawing the map with `redraw` when its
    // check box changes the layer.
    void RegisterLegendItem(const std::weak_ptr<MapInfoLayerDataTree>& tree,
                            std::function<void()> redraw);
    void UnregisterLegendItem() { legend_.reset(); }
    const PluginLayerLegendItemController* GetLegendController() const { return legend_.get(); }

    void Load(const unicore::ElementNode*) override {}
    void Draw(IVLScreen* screen, intptr_t value, int mode, INotifyDrawing* progress) override;
    int DrawHighlighted(const GeoObject* object, IVLScreen* screen, int kind, bool shrink) override;
    // A copy of the shape's geometry (an identified or selected shape); none
    // to lend without copy, since the plug-in keeps its shapes itself.
    GeoObject* GetObject(int32_t oid, bool copy) override;
    int HitTest(IVLScreen* screen, GeoPoint p, double tolerance, HitResult* results, int capacity,
                int start, bool outline, bool first_hit) override;
    int32_t GetId() const override { return id_; }
    void AddChild(IVLMapLayer*) override {}
    void RemoveChild(IVLMapLayer*) override {}
    IVLMapLayer* GetParent() const override { return parent_; }
    const std::string& GetName() const override { return name_; }
    const std::string& GetTable() const override { return table_; }
    IMapLayerIterator* CreateChildIterator() override { return nullptr; }
    bool IsVisibleAtScale(int32_t scale, int32_t oid, int mode, bool recursive) override;
    bool AreTitlesVisibleAtScale(int32_t scale, int32_t oid, int mode, bool recursive) override;
    int GetVisible(bool recursive) const override;
    void SetVisible(bool visible, bool recursive) override;
    int32_t GetSymbol(int) const override { return 0; }
    double GetSymbolScale(int32_t scale) const override;
    bool HasSymbol(int) const override { return true; }
    bool IsSelectable() const override { return selectable_; }
    bool HasLabels() const override { return shapes_ != nullptr; }
    IVLMapProject* GetProject() const override { return project_; }
    void SetParent(IVLMapLayer* parent) override { parent_ = parent; }
    const char* GetTableOrNull() const override { return table_.c_str(); }
    IVLMapLayer* FindChildByTable(const std::string&, bool) override { return nullptr; }
    bool IsAncestorOf(const IVLMapLayer* layer) const override;
    bool DrawsAfterTitles() const override { return false; }
    bool IsPseudo3D() const override { return false; }
    void SetPseudo3D(bool, bool) override {}
    bool IsPseudo3DScale(const IVLScreen*) const override { return false; }
    void ReadAttributes(const unicore::ElementNode&) override {}
    // The cursor's information text; false (the map's texts) when the
    // plug-in gives none.
    bool GetObjectInfo(int32_t oid, std::u16string* out) override {
        std::u16string info = GetShapeInfo(oid);
        if (info.empty() || !out) return false;
        *out = std::move(info);
        return true;
    }

private:
    // Calls fn(shape, cursor) for each shape of a cursor.
    template <class Fn>
    void each_shape(NorvCore::IPluginShapeCursor* cursor, Fn&& fn);
    void draw_shape(const PluginShape& shape, IVLScreen* screen, HDC dc, int32_t scale,
                    NorvCore::IPluginShapeCursor* cursor, COLORREF* highlight, bool labels);
    int hit_part(const PluginShape& shape, IVLScreen* screen, GeoPoint p, int32_t e,
                 NorvCore::IPluginShapeCursor* cursor);

    NorvCore::ILayerPtr layer_;
    NorvCore::IPluginShapeLayerPtr shapes_;
    NorvCore::IPluginCustomDrawLayerPtr custom_;
    NorvCore::IControlAppearancePtr appearance_;
    std::string name_;
    std::u16string tag_;
    _bstr_t code_;
    int32_t id_ = 0;
    Private::IShapeFillInternalPtr shape_;
    IVLMapProject* project_;
    IVLMapLayer* parent_ = nullptr;
    bool scalable_ = false, selectable_ = false;
    int32_t reference_scale_ = 0;
    mutable bool visible_ = true;
    int marker_reach_ = 0;
    std::string table_ = "PLUGINLAYER";
    std::unique_ptr<PluginLayerLegendItemController> legend_;
};

}  // namespace NorvMap

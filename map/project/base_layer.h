// VLBaseObjLayerImpl: what every map layer shares: the attributes read from
// the project description (scale ranges, symbol scaling, labels, visibility,
// selectability), the sub-layers, the table lookup through the ancestors and
// the pseudo-3D switch with its building renderer.  Derived layers draw,
// highlight and hit-test.  MapLayerIteratorImpl walks a list of layers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/layers/map_layer.h"
#include "platform/gdi/gdi.h"

class BuildingRenderer;
class VLTable;

class VLBaseObjLayerImpl : public IVLMapLayer {
public:
    static constexpr uint32_t kNotSelectable = 0x400;
    static constexpr uint32_t kLabels = 0x20;
    static constexpr uint32_t kScaleSign = 0x100;
    static constexpr uint32_t kAlwaysDraw = 0x80;

    VLBaseObjLayerImpl(IVLMapProject* project, IVLMapLayer* parent);
    ~VLBaseObjLayerImpl() override;

    void Load(const unicore::ElementNode* element) override;
    GeoObject* GetObject(int32_t oid, bool copy) override;
    int32_t GetId() const override { return id_; }
    void AddChild(IVLMapLayer* layer) override;
    void RemoveChild(IVLMapLayer* layer) override;
    IVLMapLayer* GetParent() const override { return parent_; }
    const std::string& GetName() const override { return name_; }
    const std::string& GetTable() const override { return table_; }
    IMapLayerIterator* CreateChildIterator() override;
    bool IsVisibleAtScale(int32_t scale, int32_t oid, int mode, bool recursive) override;
    bool AreTitlesVisibleAtScale(int32_t, int32_t, int, bool) override { return false; }
    int GetVisible(bool recursive) const override;
    void SetVisible(bool visible, bool recursive) override;
    int32_t GetSymbol(int) const override { return 0; }
    double GetSymbolScale(int32_t scale) const override;
    bool HasSymbol(int) const override { return false; }
    bool IsSelectable() const override { return (flags_ & kNotSelectable) == 0; }
    bool HasLabels() const override { return (flags_ & kLabels) != 0; }
    IVLMapProject* GetProject() const override { return project_; }
    void SetParent(IVLMapLayer* parent) override { parent_ = parent; }
    const char* GetTableOrNull() const override {
        return table_.empty() ? nullptr : table_.c_str();
    }
    IVLMapLayer* FindChildByTable(const std::string& name, bool recursive) override;
    bool IsAncestorOf(const IVLMapLayer* layer) const override;
    bool DrawsAfterTitles() const override { return false; }
    bool IsPseudo3D() const override { return pseudo3d_; }
    void SetPseudo3D(bool on, bool recursive) override;
    bool IsPseudo3DScale(const IVLScreen* screen) const override;
    void ReadAttributes(const unicore::ElementNode& element) override;

    // The title fields (for the feature layer's label lookup).
    const std::string& TitleField() const { return title_field_; }
    const std::string& PrintTitleField() const { return print_title_field_; }
    bool AlwaysDraw() const { return (flags_ & kAlwaysDraw) != 0; }
    void SetId(int32_t id) { id_ = id; }
    void AddFlags(uint32_t flags) { flags_ |= flags; }
    const std::vector<IVLMapLayer*>& Children() const { return children_; }
    BuildingRenderer* Renderer() const { return renderer_.get(); }

protected:
    // The range test: false when a != 0 and s >= a, or b != 0 and b >= s.
    static bool InRange(int32_t s, int32_t a, int32_t b);

    IVLMapProject* project_;
    IVLMapLayer* parent_;
    uint32_t flags_ = 0;
    int32_t symbol_reference_scale_;
    int32_t start_scale_ = 0;
    int32_t end_scale_ = 0;
    int32_t print_start_scale_ = 0;
    int32_t print_end_scale_ = 0;
    bool visible_ = true;
    int32_t id_ = 0;
    std::string table_;
    std::string name_ = "Unnamed";
    std::string title_field_;
    std::string print_title_field_;
    std::string start_scale_field_;
    int start_scale_field_index_ = -1;
    bool pseudo3d_ = false;
    std::unique_ptr<BuildingRenderer> renderer_;
    std::vector<IVLMapLayer*> children_;  // owned
};

// The table of a layer: the first of it and its ancestors that names one,
// looked up in the project's database (null when none or absent); position,
// when given, receives the table's position in the database.
VLTable* LayerTableOf(const IVLMapLayer* layer, int* position = nullptr);

class MapLayerIteratorImpl : public IMapLayerIterator {
public:
    explicit MapLayerIteratorImpl(const std::vector<IVLMapLayer*>* list)
        : list_(list), count_(static_cast<int>(list->size())) {}
    void Reset() override { index_ = -1; }
    IVLMapLayer* Next() override;
    int Count() const override { return count_; }

private:
    const std::vector<IVLMapLayer*>* list_;
    int index_ = -1;
    int count_;
};

// Makes the object of a project element by its name ("layer", "logolayer",
// "table"; any case); null for other names.
IVLObject* LayerFactory(const std::string& element_name, IVLMapProject* project,
                        IVLMapLayer* parent);

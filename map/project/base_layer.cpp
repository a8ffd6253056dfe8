/*
 * Holds the state and tree handling that map layers share, and leaves drawing and hit testing to
 * derived classes. Load reads a layer's own attributes, has LayerFactory make an object for each
 * child element, loads that object in turn and hands layers to AddChild. The tree is therefore
 * built depth first, and a layer reaches the project with its attributes and sub-layers already in
 * place. Visibility, pseudo-3D and searches by table recurse down the children, while LayerTableOf
 * climbs the parents.
 */
#include "map/project/base_layer.h"

#include <cmath>
#include <cstdlib>

#include "map/buildings/building_renderer.h"
#include "map/layers/map_project.h"
#include "map/project/project_attributes.h"
#include "map/screen/screen.h"
#include "storage/mapdb/database.h"
#include "util/xml.h"

// The reference scale set here stands until ReadAttributes finds a StartScale; it is 10000 when
// there is no project to ask.
VLBaseObjLayerImpl::VLBaseObjLayerImpl(IVLMapProject* project, IVLMapLayer* parent)
    : project_(project),
      parent_(parent),
      symbol_reference_scale_(project ? project->GetStartScale() : 10000) {}

VLBaseObjLayerImpl::~VLBaseObjLayerImpl() {
    for (IVLMapLayer* child : children_) delete child;
    children_.clear();
    renderer_.reset();
}

void VLBaseObjLayerImpl::Load(const unicore::ElementNode* element) {
    if (!element || element->type() != 1) return;
    ReadAttributes(*element);
    const unicore::NodeList& children = element->children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        unicore::Node* node = children.item(i);
        if (node->type() != 1) continue;
        auto* child = static_cast<const unicore::ElementNode*>(node);
        IVLObject* object = LayerFactory(child->name(), project_, this);
        if (!object) continue;
        // The child is loaded before AddChild, so its id and table are known when the project
        // receives it.
        object->Load(child);
        if (auto* layer = dynamic_cast<IVLMapLayer*>(object)) {
            AddChild(layer);
        } else {
            delete object;  // a table description is kept only at the top level
        }
    }
}

void VLBaseObjLayerImpl::ReadAttributes(const unicore::ElementNode& e) {
    // The bit is set when the attribute equals set_when. "Selectable" is stored inverted: a
    // missing attribute counts as true, which differs from set_when = false, so kNotSelectable is
    // cleared.
    auto flag = [&](const char* name, uint32_t bit, bool fallback, bool set_when) {
        if (GetBoolAttribute(e, name, fallback) == set_when) {
            flags_ |= bit;
        } else {
            flags_ &= ~bit;
        }
    };
    flag("Selectable", kNotSelectable, true, false);
    flag("Label", kLabels, false, true);
    flag("ScaleSign", kScaleSign, false, true);
    flag("AlwaysDraw", kAlwaysDraw, false, true);
    ReadIntAttribute(e, "ID", &id_);
    ReadIntAttribute(e, "StartScale", &symbol_reference_scale_);
    ReadIntAttribute(e, "StartDrawObjScale", &start_scale_);
    ReadIntAttribute(e, "EndDrawObjScale", &end_scale_);
    int32_t ps = -1, pe = -1;
    ReadIntAttribute(e, "StartDrawObjScalePrint", &ps);
    ReadIntAttribute(e, "EndDrawObjScalePrint", &pe);
    // -1 marks a print limit as not given, and the screen limit is used instead. An explicit 0 is
    // kept and means no limit in print.
    print_start_scale_ = ps == -1 ? start_scale_ : ps;
    print_end_scale_ = pe == -1 ? end_scale_ : pe;
    ReadTextAttribute(e, "table", &table_);
    ReadTextAttribute(e, "Name", &name_);
    ReadTextAttribute(e, "titlefld", &title_field_);
    ReadTextAttribute(e, "printtitlefld", &print_title_field_);
    if (print_title_field_.empty()) print_title_field_ = title_field_;
    ReadTextAttribute(e, "StartDrawObjScaleField", &start_scale_field_);
    visible_ = GetBoolAttribute(e, "On", true);
}

void VLBaseObjLayerImpl::AddChild(IVLMapLayer* layer) {
    if (!layer) return;
    layer->SetParent(this);
    children_.push_back(layer);
    if (project_) project_->AddLayer(layer);
}

// Only a direct child is removed; any other layer is left untouched. The project is told while the
// layer still exists, and afterwards the caller's pointer is dead because the layer is deleted
// here.
void VLBaseObjLayerImpl::RemoveChild(IVLMapLayer* layer) {
    if (!layer) return;
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (*it != layer) continue;
        children_.erase(it);
        if (project_) project_->RemoveLayer(layer);
        layer->SetParent(nullptr);
        delete layer;
        return;
    }
}

IMapLayerIterator* VLBaseObjLayerImpl::CreateChildIterator() {
    return new MapLayerIteratorImpl(&children_);
}

// Both limits are exclusive and a is the upper one. With a = 10000 and b = 1000, scales 1001 to
// 9999 pass while 1000 and 10000 fail; a limit of 0 is not tested.
bool VLBaseObjLayerImpl::InRange(int32_t s, int32_t a, int32_t b) {
    if (a != 0 && s >= a) return false;
    if (b != 0 && b >= s) return false;
    return true;
}

// On screen, an object can carry its own limit in the field named by start_scale_field_. A
// non-zero value there replaces the layer's whole range, the lower limit included; null or 0 falls
// back to the layer's range. Children are not consulted on this path.
bool VLBaseObjLayerImpl::IsVisibleAtScale(int32_t s, int32_t oid, int mode, bool recursive) {
    if (oid != 0 && !start_scale_field_.empty() && mode == kDrawScreen) {
        if (AlwaysDraw()) return true;
        VLTable* table = LayerTableOf(this);
        // The index is cached once found. Only an integer field is accepted, which is what allows
        // the value to be read as int32_t below.
        if (start_scale_field_index_ == -1 && table) {
            int i = table->field_index(start_scale_field_.c_str(), false);
            if (i >= 0 && table->field(i).type == kFieldInteger) start_scale_field_index_ = i;
        }
        if (start_scale_field_index_ >= 0 && table) {
            bool is_null = true;
            const void* v = table->get_value(oid, start_scale_field_index_, &is_null);
            if (v && !is_null) {
                int32_t value = *static_cast<const int32_t*>(v);
                if (value != 0) return s < value;
            }
        }
        return InRange(s, start_scale_, end_scale_);
    }
    if (AlwaysDraw()) return true;
    bool visible = mode == kDrawPrinter ? InRange(s, print_start_scale_, print_end_scale_)
                                        : InRange(s, start_scale_, end_scale_);
    // A layer outside its own range still counts as visible if a descendant is visible, so that a
    // group is not skipped along with its contents.
    if (!visible && recursive) {
        for (IVLMapLayer* child : children_)
            if (child->IsVisibleAtScale(s, oid, mode, recursive)) return true;
    }
    return visible;
}

// Returns 0 or 1 when the whole subtree agrees and 2 when it is mixed; a child's 2 differs from
// either value and so carries upward.
int VLBaseObjLayerImpl::GetVisible(bool recursive) const {
    int own = visible_ ? 1 : 0;
    if (!recursive) return own;
    for (IVLMapLayer* child : children_)
        if (child->GetVisible(recursive) != own) return 2;
    return own;
}

void VLBaseObjLayerImpl::SetVisible(bool visible, bool recursive) {
    visible_ = visible;
    if (recursive)
        for (IVLMapLayer* child : children_) child->SetVisible(visible, recursive);
}

// A positive reference scales both ways: 10000 at scale 5000 gives 2, at 20000 gives 0.5. A
// negative one only enlarges: -10000 gives 2 at 5000 but 1 at 20000.
double VLBaseObjLayerImpl::GetSymbolScale(int32_t s) const {
    if ((flags_ & kScaleSign) == 0 || s == 0) return 1.0;
    double r = symbol_reference_scale_;
    if (r > 0) return r / s;
    double ar = std::fabs(r);
    return ar > s ? ar / s : 1.0;
}

// Searches in document order, each child before its own descendants and before the next sibling.
// The name must match exactly, case included.
IVLMapLayer* VLBaseObjLayerImpl::FindChildByTable(const std::string& name, bool recursive) {
    for (IVLMapLayer* child : children_) {
        if (child->GetTable() == name) return child;
        if (recursive)
            if (IVLMapLayer* found = child->FindChildByTable(name, recursive)) return found;
    }
    return nullptr;
}

// Compares ids, not pointers, and starts at the layer itself, so a layer counts as its own
// ancestor.
bool VLBaseObjLayerImpl::IsAncestorOf(const IVLMapLayer* layer) const {
    for (const IVLMapLayer* l = layer; l; l = l->GetParent())
        if (l->GetId() == id_) return true;
    return false;
}

void VLBaseObjLayerImpl::SetPseudo3D(bool on, bool recursive) {
    pseudo3d_ = on;
    if (recursive)
        for (IVLMapLayer* child : children_) child->SetPseudo3D(on, recursive);
    // The renderer is made when first needed and kept when the mode is switched off again.
    if (on && !renderer_) renderer_ = std::make_unique<BuildingRenderer>();
}

bool VLBaseObjLayerImpl::IsPseudo3DScale(const IVLScreen* screen) const {
    double u = screen->GetUnitsPerPixel();
    if (u <= 0) return true;
    // True when 1000 map units cover at least 4 whole pixels: 250 units per pixel gives 4 and
    // passes, 300 gives 3 and fails.
    return static_cast<int64_t>(1000 / u) > 3;
}

// With copy the caller owns the new object; without it the pointer leads to the table's own value
// and must not be deleted.
GeoObject* VLBaseObjLayerImpl::GetObject(int32_t oid, bool copy) {
    VLTable* table = LayerTableOf(this);
    if (!table) return nullptr;
    table->open();
    if (table->field_count() == 0) return nullptr;
    int shape = table->query_field();
    if (shape < 0) return nullptr;
    bool is_null = true;
    const void* v = table->get_value(static_cast<uint32_t>(oid), shape, &is_null);
    if (!v || is_null) return nullptr;
    auto* object = static_cast<GeoObject*>(const_cast<void*>(v));
    return copy ? new GeoObject(*object) : object;
}

// The nearest layer that names a table decides. If that table cannot be looked up the result is
// null, and the climb does not go on to a farther ancestor.
VLTable* LayerTableOf(const IVLMapLayer* layer, int* position) {
    for (const IVLMapLayer* l = layer; l; l = l->GetParent()) {
        const char* name = l->GetTableOrNull();
        if (!name) continue;
        VLDatabase* db = l->GetProject() ? l->GetProject()->Database() : nullptr;
        if (!db || !db->is_open()) return nullptr;
        return db->find_table(name, true, position);
    }
    return nullptr;
}

// The count is taken at construction, so layers appended later are not visited. The list must not
// shrink during a walk, since at() throws past its end.
IVLMapLayer* MapLayerIteratorImpl::Next() {
    ++index_;
    if (index_ >= count_) return nullptr;
    return list_->at(static_cast<std::size_t>(index_));
}

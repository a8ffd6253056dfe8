#include "sketch_map_layers.h"

#include <atomic>
#include <cmath>
#include <string>

using namespace NorvCore;

namespace sketch_map {
namespace {

// Placement codes of the plug-in's layers, counted across the module.
std::atomic<int> layer_counter{0};

const char kFallbackCaption[] = "Новый каталог";
const char kEditAction[] = "edit_AA00FFLL";

}  // namespace

template <class I, class From>
_com_ptr_t<I> query(From* from) {
    _com_ptr_t<I> p;
    if (from) from->QueryInterface(I::iid, reinterpret_cast<void**>(&p));
    return p;
}

std::unique_ptr<SketchMap> SketchMap::Attach(IMap* map, INorvObjectFactory* factory,
                                             std::vector<sketch_plugin::MapFolder> folders_in,
                                             std::function<void(const std::string&)> open_link,
                                             PlacedHandler on_placed) {
    if (!map || !factory) return nullptr;
    std::unique_ptr<SketchMap> self(new SketchMap(map, factory));
    self->folders_ = std::move(folders_in);
    const std::vector<sketch_plugin::MapFolder>& folders = self->folders_;
    for (std::size_t fi = 0; fi < folders.size(); ++fi) {
        const sketch_plugin::MapFolder& folder = folders[fi];
        const std::string code = "8990SKETCHLAYER:" + std::to_string(++layer_counter);
        TVLStdShapeLayer* layer = TVLStdShapeLayer::create<TVLStdShapeLayer>(
            NewGuidText(), folder.name.empty() ? std::string(kFallbackCaption) : folder.name, folder.description, code);
        layer->visibility.in_printer = layer->label_visibility.in_printer = true;
        layer->visibility.max_scale = folder.max_scale;
        layer->visibility.visible = folder.visible;
        for (std::size_t oi = 0; oi < folder.objects.size(); ++oi) {
            const sketch_plugin::MapObject& o = folder.objects[oi];
            if (o.address_mode && o.kind == sketch_plugin::MapObject::Kind::Point) {
                self->add_block(fi, oi, open_link, on_placed);
                continue;
            }
            auto shape = std::make_unique<TVLShape>();
            shape->visible = o.visible;
            shape->label = o.name;
            shape->show_label = o.show_label;
            bool placed = true;
            shape->points.reserve(o.lon_lat.size() * 2);
            for (const auto& [lon, lat] : o.lon_lat) {
                double x = 0, y = 0;
                if (!std::isfinite(lon) || !std::isfinite(lat) || FAILED(self->map_.GeoToMap(lon, lat, x, y)) ||
                    !std::isfinite(x) || !std::isfinite(y)) {
                    placed = false;
                    break;
                }
                shape->points.push_back(x);
                shape->points.push_back(y);
            }
            // A map without a geographic transformation places nothing; a
            // place that has no map point is left out.
            if (!placed) continue;
            TVLShapeStyle* style = nullptr;
            switch (o.kind) {
                case sketch_plugin::MapObject::Kind::Point:
                    shape->dimension = ComponentDimensionPoint;
                    style = self->styles_.Point(o.icon_path, o.hot_x, o.hot_y);
                    break;
                case sketch_plugin::MapObject::Kind::Line:
                    shape->dimension = ComponentDimensionLine;
                    style = self->styles_.Line(o.line_width, o.line_color);
                    break;
                case sketch_plugin::MapObject::Kind::Polygon:
                    shape->dimension = ComponentDimensionPolygon;
                    style = self->styles_.Polygon(o.line_width, o.line_color, o.fill_color, o.fill_type);
                    break;
            }
            shape->symbol = style->GetSymbol();
            shape->bounds = style->GetBounds(&self->map_, shape->points);
            // The name as the shape's label, in the object's font and colour.
            if (shape->show_label && !shape->label.empty())
                shape->text_symbol =
                    query<ITextSymbol>(self->styles_.Text(o.label_font, o.label_size, o.label_color)->GetSymbol());
            SketchMap* owner = self.get();
            const int folder_index = int(fi), object_index = int(oi);
            shape->on_info_request = [owner, folder_index, object_index] {
                owner->current_folder = folder_index;
                owner->current_object = object_index;
            };
            layer->AddShape(shape.get());
            self->shapes_.push_back(std::move(shape));
        }
        if (layer->AddToMap(map) != S_OK) {
            layer->Release();
            continue;
        }
        self->layers_.push_back(layer);
        self->layer_folder_.push_back(fi);
    }
    if (self->layers_.empty()) return nullptr;
    // The callouts of the user's objects: the host asks the controller about
    // a clicked feature after it asked the shape's information.  A host
    // without callout-tab controllers draws the layers all the same.
    self->controller_ = TVLMapInfoController::create<TVLMapInfoController>();
    SketchMap* owner = self.get();
    self->controller_->use_shell_actions = true;
    self->controller_->on_check = [owner](IFeature* feature) { return owner->check(feature); };
    self->controller_->on_fill = [owner](IFeature*, ICalloutTab* tab) { owner->fill(tab); };
    // The edit link belongs to the layers panel: never handed to the shell.
    self->controller_->on_action = [](ICalloutTab*, const std::string& id) { return id == kEditAction; };
    self->controller_->shell_open = std::move(open_link);
    self->controller_registered_ = self->controller_->AddToMap(map) == S_OK;
    self->map_.Invalidate(false);
    return self;
}

void SketchMap::add_block(std::size_t fi, std::size_t oi, const std::function<void(const std::string&)>& open_link,
                          const PlacedHandler& on_placed) {
    const sketch_plugin::MapFolder& folder = folders_[fi];
    const sketch_plugin::MapObject& o = folder.objects[oi];
    const std::string code = "8990LayerObject:" + std::to_string(folder.objects.size());
    TVLMapInfoLayerBlockEx* block = TVLMapInfoLayerBlockEx::create<TVLMapInfoLayerBlockEx>(
        NewGuidText(), o.name.empty() ? std::string(kFallbackCaption) : o.name, code);
    block->visibility.in_printer = true;
    // A hidden object, or one in a hidden folder, marks no building.
    block->visibility.visible = folder.visible && o.visible;
    block->info_text = o.callout_html;
    // The block's marker is the point's icon.
    if (auto* style = dynamic_cast<TVLShapeStylePoint*>(styles_.Point(o.icon_path, o.hot_x, o.hot_y)))
        block->icon = style->raster();
    AddressBlock entry{block, nullptr};
    if (block->Register(map_.map()) == S_OK) {
        map_.FindBuilding(o.city, o.street, o.house, entry.building);
        if (entry.building) {
            block->AddFeature(entry.building);
            // The building's centre is the point's place from now on.
            _com_ptr_t<IMapPoint> centre;
            double x = 0, y = 0, lon = 0, lat = 0;
            if (on_placed && entry.building->get_CenterPoint(&centre) == S_OK && centre &&
                SUCCEEDED(centre->get_X(&x)) && SUCCEEDED(centre->get_Y(&y)) &&
                SUCCEEDED(map_.MapToGeo(x, y, lon, lat)) && std::isfinite(lon) && std::isfinite(lat))
                on_placed(int(fi), int(oi), lon, lat);
        }
    }
    // Only the building of the point's address is the block's; a click on
    // it makes the point the object the callout is for.
    IFeature* building = entry.building.GetInterfacePtr();
    SketchMap* owner = this;
    const int folder_index = int(fi), object_index = int(oi);
    block->on_check = [owner, building, folder_index, object_index](IFeature* feature) {
        if (!building || !SameDataRow(feature, building)) return false;
        owner->current_folder = folder_index;
        owner->current_object = object_index;
        return true;
    };
    // The edit link belongs to the layers panel; web and mail links go to
    // the program's URL opening.
    block->on_action = [](ICalloutTab*, const std::string& id) { return id == kEditAction; };
    block->Controller()->use_shell_actions = true;
    block->Controller()->shell_open = open_link;
    blocks_.push_back(std::move(entry));
}

const sketch_plugin::MapObject* SketchMap::current() const {
    if (callout_folder_ < 0 || std::size_t(callout_folder_) >= folders_.size()) return nullptr;
    const auto& objects = folders_[std::size_t(callout_folder_)].objects;
    if (callout_object_ < 0 || std::size_t(callout_object_) >= objects.size()) return nullptr;
    return &objects[std::size_t(callout_object_)];
}

bool SketchMap::check(IFeature* feature) {
    // The object whose shape the host asked about last, taken once; only
    // for a feature of the layer that drew it.
    const int folder = current_folder, object = current_object;
    current_folder = current_object = -1;
    callout_folder_ = callout_object_ = -1;
    if (folder < 0 || !feature) return false;
    _com_ptr_t<ILayer> layer;
    if (FAILED(feature->get_Layer(&layer)) || !layer) return false;
    _com_ptr_t<IUnknown> identity = query<IUnknown>(layer.GetInterfacePtr());
    bool ours = false;
    for (std::size_t i = 0; i < layers_.size() && !ours; ++i)
        ours = layer_folder_[i] == std::size_t(folder) &&
               query<IUnknown>(static_cast<ILayer*>(layers_[i])).GetInterfacePtr() == identity.GetInterfacePtr();
    if (!ours) return false;
    callout_folder_ = folder;
    callout_object_ = object;
    const sketch_plugin::MapObject* o = current();
    if (!o) return false;
    controller_->default_title = o->name;
    return true;
}

void SketchMap::fill(ICalloutTab* tab) {
    const sketch_plugin::MapObject* o = current();
    if (!o || !tab) return;
    BSTR title = nullptr;
    if (SUCCEEDED(tab->get_Title(&title)) && SysStringLen(title) == 0 && !o->name.empty()) {
        BSTR name = bstr_of_utf8(o->name);
        tab->put_Title(name);
        SysFreeString(name);
    }
    SysFreeString(title);
    // The description is HTML shown as it is; the host's view of it fetches
    // nothing.
    BSTR text = bstr_of_utf8(o->callout_html);
    tab->put_Text(text);
    SysFreeString(text);
}

SketchMap::~SketchMap() {
    for (AddressBlock& b : blocks_) {
        b.block->ClearEvents();
        b.block->Unregister();
        b.block->Release();
    }
    blocks_.clear();
    if (controller_) {
        controller_->RemoveFromMap();
        controller_->ClearEvents();
        controller_->Release();
    }
    for (TVLStdShapeLayer* layer : layers_) {
        layer->RemoveFromMap();
        layer->ClearShapes();
        layer->Release();
    }
    layers_.clear();
    map_.Invalidate(false);
}

}  // namespace sketch_map

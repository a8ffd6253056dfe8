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
                                             std::function<void(const std::string&)> open_link) {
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

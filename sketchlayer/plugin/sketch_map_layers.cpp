#include "sketch_map_layers.h"

#include <atomic>
#include <string>

using namespace NorvCore;

namespace sketch_map {
namespace {

// Placement codes of the plug-in's layers, counted across the module.
std::atomic<int> layer_counter{0};

const char kFallbackCaption[] = "Новый каталог";

}  // namespace

std::unique_ptr<SketchMap> SketchMap::Attach(IMap* map, INorvObjectFactory* factory,
                                             const std::vector<sketch_plugin::MapFolder>& folders) {
    if (!map || !factory) return nullptr;
    std::unique_ptr<SketchMap> self(new SketchMap(map, factory));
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
            bool placed = true;
            shape->points.reserve(o.lon_lat.size() * 2);
            for (const auto& [lon, lat] : o.lon_lat) {
                double x = 0, y = 0;
                if (FAILED(self->map_.GeoToMap(lon, lat, x, y))) {
                    placed = false;
                    break;
                }
                shape->points.push_back(x);
                shape->points.push_back(y);
            }
            // A map without a geographic transformation places nothing.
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
    }
    if (self->layers_.empty()) return nullptr;
    self->map_.Invalidate(false);
    return self;
}

SketchMap::~SketchMap() {
    for (TVLStdShapeLayer* layer : layers_) {
        layer->RemoveFromMap();
        layer->ClearShapes();
        layer->Release();
    }
    layers_.clear();
    map_.Invalidate(false);
}

}  // namespace sketch_map

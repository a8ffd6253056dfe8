// The layers of a city window on its map: one shape layer of the host's map
// per folder of the layer document, a shape per point, line and polygon,
// drawn with styles shared by the shapes drawn alike.  This file sees the
// host only through the SDK's headers.
#pragma once

#include <memory>
#include <vector>

#include "sketch_layers.h"
#include "sketch_map_kit.h"

namespace sketch_map {

class SketchMap {
public:
    // The folders' shape layers added to the map; null when the map takes
    // none of them.
    static std::unique_ptr<SketchMap> Attach(NorvCore::IMap* map, NorvCore::INorvObjectFactory* factory,
                                             const std::vector<sketch_plugin::MapFolder>& folders);
    ~SketchMap();
    SketchMap(const SketchMap&) = delete;
    SketchMap& operator=(const SketchMap&) = delete;

    std::size_t LayerCount() const { return layers_.size(); }
    std::size_t ShapeCount() const { return shapes_.size(); }
    std::size_t StyleCount() const { return styles_.size(); }
    // The object the host asked about last (a click on its shape): its
    // folder's index and its index there; -1 before.
    int current_folder = -1, current_object = -1;

private:
    SketchMap(NorvCore::IMap* map, NorvCore::INorvObjectFactory* factory) : map_(map, factory), styles_(&map_) {}
    TVLMap map_;
    StyleCache styles_;
    std::vector<TVLStdShapeLayer*> layers_;  // one reference each
    std::vector<std::unique_ptr<TVLShape>> shapes_;
};

}  // namespace sketch_map

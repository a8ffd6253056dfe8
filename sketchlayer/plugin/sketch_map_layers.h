// The layers of a city window on its map: one shape layer of the host's map
// per folder of the layer document, a shape per point, line and polygon,
// drawn with styles shared by the shapes drawn alike.  This file sees the
// host only through the SDK's headers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sketch_layers.h"
#include "sketch_map_kit.h"

namespace sketch_map {

class SketchMap {
public:
    // The folders' shape layers added to the map; null when the map takes
    // none of them.
    // open_link opens a callout's link (the program's URL opening); the
    // folders' callouts ask the host through a callout-tab controller.
    // Points placed by address get no shape: each marks the building found
    // for its address on the buildings' information layer with its icon,
    // and its callout opens there; on_placed hears where that building is
    // (the folder's and the object's index, longitude, latitude).
    using PlacedHandler = std::function<void(int folder, int object, double lon, double lat)>;
    static std::unique_ptr<SketchMap> Attach(NorvCore::IMap* map, NorvCore::INorvObjectFactory* factory,
                                             std::vector<sketch_plugin::MapFolder> folders,
                                             std::function<void(const std::string&)> open_link = nullptr,
                                             PlacedHandler on_placed = nullptr);
    ~SketchMap();
    SketchMap(const SketchMap&) = delete;
    SketchMap& operator=(const SketchMap&) = delete;

    std::size_t LayerCount() const { return layers_.size(); }
    std::size_t ShapeCount() const { return shapes_.size(); }
    std::size_t StyleCount() const { return styles_.size(); }
    TVLStdShapeLayer* Layer(std::size_t i) const { return i < layers_.size() ? layers_[i] : nullptr; }
    TVLMapInfoController* Controller() const { return controller_; }
    // The information blocks of the points placed by address, in document
    // order, and the building each marks (null when none was found).
    std::size_t BlockCount() const { return blocks_.size(); }
    TVLMapInfoLayerBlockEx* Block(std::size_t i) const { return i < blocks_.size() ? blocks_[i].block : nullptr; }
    NorvCore::IFeature* Building(std::size_t i) const {
        return i < blocks_.size() ? blocks_[i].building.GetInterfacePtr() : nullptr;
    }
    // Whether the controller is registered with the host's map.
    bool ControllerRegistered() const { return controller_registered_; }
    // The object the host asked about last (a click on its shape): its
    // folder's index and its index there; -1 before.
    int current_folder = -1, current_object = -1;

private:
    SketchMap(NorvCore::IMap* map, NorvCore::INorvObjectFactory* factory) : map_(map, factory), styles_(&map_) {}
    bool check(NorvCore::IFeature* feature);
    void fill(NorvCore::ICalloutTab* tab);
    const sketch_plugin::MapObject* current() const;
    TVLMap map_;
    StyleCache styles_;
    std::vector<TVLStdShapeLayer*> layers_;  // one reference each
    std::vector<std::unique_ptr<TVLShape>> shapes_;
    std::vector<sketch_plugin::MapFolder> folders_;
    std::vector<std::size_t> layer_folder_;  // the folder each layer draws
    struct AddressBlock {
        TVLMapInfoLayerBlockEx* block;  // one reference
        _com_ptr_t<NorvCore::IFeature> building;
    };
    void add_block(std::size_t folder, std::size_t object, const std::function<void(const std::string&)>& open_link,
                   const PlacedHandler& on_placed);
    std::vector<AddressBlock> blocks_;
    TVLMapInfoController* controller_ = nullptr;  // one reference
    bool controller_registered_ = false;
    // The object the controller accepted last: the tab is filled for it.
    int callout_folder_ = -1, callout_object_ = -1;
};

}  // namespace sketch_map

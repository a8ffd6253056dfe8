#include "shell/city/city_services.h"

#include "map/layers/map_layer.h"
#include "map/layers/map_project.h"
#include "mapview/centroid_cache.h"
#include "mapview/map_view.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"
#include "directory/criteria_set.h"
#include "shell/options/city_map_view.h"

namespace NorvShell {

CentroidCaches::CentroidCaches(BaseViewThreadContext& context) : context_(context) {}

CentroidCaches::~CentroidCaches() = default;

NorvMap::CentroidCache* CentroidCaches::GetLayerCache(int32_t layer_id) {
    NorvBaseViewFrame* frame = context_.GetFrame();
    NorvMap::MapView* map = frame ? frame->GetMapViewWindow() : nullptr;
    IVLMapProject* project = map ? map->GetProject() : nullptr;
    if (!project) return nullptr;
    // The caches point into the project's layers: another project (a map
    // window made again) gets caches of its own.
    if (!registry_ || project != project_) {
        registry_ =
            std::make_unique<NorvMap::CentroidCacheRegistry>(context_.GetBaseFile(), project);
        project_ = project;
    }
    return registry_->GetLayerCache(layer_id);
}

void CentroidCaches::Clear() {
    registry_.reset();
    project_ = nullptr;
}

namespace {

// The map of the window as the data objects see it: the layer ids of its
// tables and the tables of its layers.  The engine's object counts are not
// reached from here yet, so the buildings table is not offered (its
// features come with addresses, or are made one by one).
class WindowMapSource : public NorvObjects::MapSource {
public:
    explicit WindowMapSource(BaseViewThreadContext& context)
        : context_(context), alive_(context.Lifetime()) {}
    int32_t LayerIdByTable(const char* tag) override {
        if (alive_.expired()) return 0;
        try {
            CityMapView* map = context_.OptionsMapView();
            return map ? map->GetLayerIdByTable(tag) : 0;
        } catch (const std::exception&) {
            return 0;  // a window without its map
        }
    }
    int32_t ObjectCount(int32_t) override { return -1; }
    std::string LayerTable(int32_t layer_id) override {
        if (alive_.expired()) return {};
        try {
            NorvBaseViewFrame* frame = context_.GetFrame();
            NorvMap::MapView* map = frame ? frame->GetMapViewWindow() : nullptr;
            IVLMapProject* project = map ? map->GetProject() : nullptr;
            IVLMapLayer* layer = project ? project->GetLayerById(layer_id) : nullptr;
            return layer ? layer->GetTable() : std::string();
        } catch (const std::exception&) {
            return {};
        }
    }

private:
    BaseViewThreadContext& context_;
    std::weak_ptr<void> alive_;
};

}  // namespace

DatabaseHolder::~DatabaseHolder() = default;

NorvObjects::NorvCOMDatabase& DatabaseHolder::Objects() {
    if (!database_) {
        database_ = std::make_unique<NorvObjects::NorvCOMDatabase>(
            *context_.GetBaseFile(), std::make_shared<WindowMapSource>(context_),
            [] { return NorvUtil::CreateCriteriaSet(); });
    }
    return *database_;
}

NorvCore::IDatabase* DatabaseHolder::GetDatabase() { return Objects().GetDatabase().Detach(); }

}  // namespace NorvShell

#include "shell/city/city_services.h"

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
// tables.  The engine's object counts are not reached from here yet, so the
// buildings table is not offered (its features come with addresses).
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
    // The table of a layer among those whose objects have features.
    std::string LayerTable(int32_t layer_id) override {
        if (layer_id == 0) return {};
        for (const char* tag : {"UMLRADM0", "UMLRJDST", "UMLROSTP", "UMLRULIC", "UMLRHOUS"})
            if (LayerIdByTable(tag) == layer_id) return tag;
        return {};
    }

private:
    BaseViewThreadContext& context_;
    std::weak_ptr<void> alive_;
};

}  // namespace

DatabaseHolder::~DatabaseHolder() = default;

NorvCore::IDatabase* DatabaseHolder::GetDatabase() {
    if (!database_) {
        database_ = std::make_unique<NorvObjects::NorvCOMDatabase>(
            *context_.GetBaseFile(), std::make_shared<WindowMapSource>(context_),
            [] { return NorvUtil::CreateCriteriaSet(); });
    }
    return database_->GetDatabase().Detach();
}

NorvCore::IDataRowPtr DatabaseHolder::CreateMapFeature(int32_t layer_id, uint32_t object_id) {
    NorvCore::IDatabasePtr keep(GetDatabase(), false);  // makes the database
    return database_ ? database_->CreateMapFeature(layer_id, object_id) : nullptr;
}

}  // namespace NorvShell

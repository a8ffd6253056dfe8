#include "shell/city/city_services.h"

#include "mapview/centroid_cache.h"
#include "mapview/map_view.h"
#include "shell/city/base_view_frame.h"
#include "shell/city/base_view_thread_context.h"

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

}  // namespace NorvShell

/*
 * Passes an engine option to the view's map project; without a project it is dropped.
 */
#include "shell/city/map_view_adapter.h"

#include "map/layers/map_project.h"

namespace NorvShell {

void MapViewAdapter::SetEngineOption(int id, uint32_t value) {
    if (IVLMapProject* project = view_.GetProject())
        project->SetOption(id, static_cast<int32_t>(value));
}

}  // namespace NorvShell

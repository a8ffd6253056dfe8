/*
 * Makes the tool and callout objects behind the view's factory interface.
 */
#include "mapview/callouts/map_view_objects.h"

#include <memory>

#include "mapview/callouts/callout.h"
#include "mapview/tools/standard_tools.h"

IVLTool* MapViewObjects::CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y) {
    // Without the :: the name would find this member, which would call itself without end.
    return ::CreateStandardTool(view, id, step_x, step_y);
}

IVLCallout* MapViewObjects::CreateCallout() {
    return new VLCallout();
}

void InstallMapViewObjects() {
    SetViewObjectFactory(std::make_shared<MapViewObjects>());
}

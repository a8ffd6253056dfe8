/*
 * Creates and frees the concrete map project and map view behind their interfaces.
 */
#include "map/view/engine_factory.h"

#include "map/project/map_project_impl.h"
#include "map/view/map_view_impl.h"

IVLMapProject* CreateMapProject() {
    return new VLMapProjectImpl();
}

IVLMapView* CreateMapView() {
    return new VLMapViewImpl();
}

void DestroyMapProject(IVLMapProject* project) {
    delete project;
}

void DestroyMapView(IVLMapView* view) {
    if (!view) return;
    // No delete for this class: Release does the freeing, which may have to wait.
    if (auto* impl = dynamic_cast<VLMapViewImpl*>(view)) {
        impl->Release();
        return;
    }
    view->Destroy();
    delete view;
}

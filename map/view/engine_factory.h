// The engine factory: the only way the map window obtains and releases the
// map project and the map view, so that it never depends on their classes.
#pragma once

class IVLMapProject;
class IVLMapView;

// A new, empty (closed) map project.
IVLMapProject* CreateMapProject();
// A new map view, to be created with Create.
IVLMapView* CreateMapView();
// Destroy and free; null is ignored.  A view destroyed while it handles a
// message of its window (a tool's drag loop dispatches messages) is freed
// when that message returns.
void DestroyMapProject(IVLMapProject* project);
void DestroyMapView(IVLMapView* view);

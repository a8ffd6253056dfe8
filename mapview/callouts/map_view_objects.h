// The program's tools and callouts for every map view: the view makes its
// standard tools and the callout of an identified object through this
// factory once it is installed.
#pragma once

#include "map/view/view_objects.h"

class MapViewObjects : public IVLViewObjectFactory {
public:
    IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y) override;
    IVLCallout* CreateCallout() override;
};

// Installs MapViewObjects as the factory of the views made from now on.
void InstallMapViewObjects();

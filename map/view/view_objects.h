// The objects a map view makes of its own accord: the standard tools (when
// it is created with them) and the callout of an identified object.  The
// program's tools and callouts (mapview/callouts/map_view_objects.h) are
// installed here; until they are, the engine makes none.
#pragma once

#include <memory>

#include "map/view/graphic.h"
#include "map/view/tool.h"

class IVLMapView;

class IVLViewObjectFactory {
public:
    virtual ~IVLViewObjectFactory() = default;
    // A standard tool of the view's tool table: id and step in pixels (the
    // step pans); null for an id the factory does not make.
    virtual IVLTool* CreateStandardTool(IVLMapView* view, int id, int step_x, int step_y) = 0;
    // An empty callout, initialised by the view with Create.
    virtual IVLCallout* CreateCallout() = 0;
};

// The factory of every view; never null.
IVLViewObjectFactory& ViewObjectFactory();
// Installs a factory (null restores the engine's own, which makes nothing);
// returns the previous one.  Views made earlier keep the tools they made.
std::shared_ptr<IVLViewObjectFactory> SetViewObjectFactory(
    std::shared_ptr<IVLViewObjectFactory> factory);

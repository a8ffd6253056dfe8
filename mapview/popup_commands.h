// The commands of the map's popup menu: identify tool, show the whole map,
// show and clear the selection, hide the logos and the callouts, clear the
// radius circle, delete the last measure segment and clear the measure.
// Each acts on the map window that made it.
#pragma once

#include <vector>

#include "api/commands.h"
#include "mapview/tools/tool_queries.h"

class IVLTool;

namespace NorvMap {

class MapView;

// What the radius and measure tools answer to the popup commands.
using ::IMeasureToolQuery;
using ::IRadiusToolQuery;

// The nine commands in the order the menu is filled, each with one
// reference for the caller (as ICommandAction).
std::vector<NorvCore::ICommandActionPtr> CreateMapPopupCommands(MapView* view);

}  // namespace NorvMap

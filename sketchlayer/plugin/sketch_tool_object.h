// The host's side of the drawing tools, seen through the SDK alone: the map
// of a city window as a ToolHost, whose tools reach the host as ITool
// objects.
#pragma once

#include <memory>

#include "api/sdk/norv_core.h"
#include "sketch_tools_face.h"

namespace sketch_plugin {

// The host object of a map; null for a null map or one without tools.
std::shared_ptr<ToolHost> MakeToolHost(NorvCore::IMap* map);

}  // namespace sketch_plugin

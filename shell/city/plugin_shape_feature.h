// The feature of a shape of a plug-in's shape layer, as the city window's
// callout controllers are asked about it: its layer is the plug-in's own
// layer object, its value "plugin_text" the information the plug-in gave
// the shape, its index the shape's identifier.
#pragma once

#include <cstdint>
#include <string>

#include "api/sdk/norv_core.h"

namespace NorvShell {

// A new feature with one reference for the caller (as its IDataRow).
NorvCore::IDataRow* MakePluginShapeFeature(NorvCore::ILayer* layer, int32_t oid, std::u16string text,
                                           NorvCore::IMapPoint* centre);

}  // namespace NorvShell

// The commands of the map's popup menu: identify tool, show the whole map,
// show and clear the selection, hide the logos and the callouts, clear the
// radius circle, delete the last measure segment and clear the measure.
// Each acts on the map window that made it.
#pragma once

#include <vector>

#include "api/commands.h"

class IVLTool;

namespace NorvMap {

class MapView;

// What the radius and measure tools answer to the popup commands (their
// classes implement these next to IVLTool).
class IRadiusToolQuery {
public:
    virtual ~IRadiusToolQuery() = default;
    // A circle of radius 0.001 or more that is not being dragged.
    virtual bool HasCircle() const = 0;
    virtual void Reset() = 0;
};

class IMeasureToolQuery {
public:
    virtual ~IMeasureToolQuery() = default;
    virtual int GetPointCount() const = 0;
    // Drops the last point (when there is one), invalidates the view and
    // computes the result again.
    virtual void DeleteLastPoint() = 0;
    virtual void Reset() = 0;
};

// The nine commands in the order the menu is filled, each with one
// reference for the caller (as ICommandAction).
std::vector<NorvCore::ICommandActionPtr> CreateMapPopupCommands(MapView* view);

}  // namespace NorvMap

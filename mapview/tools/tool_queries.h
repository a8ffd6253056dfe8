// What the radius and measure tools answer to the map's popup commands
// (clear the circle, delete the last segment, clear the measure), next to
// IVLTool.  Reset is the tool's Clear.
#pragma once

class IRadiusToolQuery {
public:
    virtual ~IRadiusToolQuery() = default;
    // A circle of radius 0.001 or more that is not being placed.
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

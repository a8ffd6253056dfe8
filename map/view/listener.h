// ILrdNotification: the map window's listener, which the map view and its
// tools tell what happens on the map.
#pragma once

#include <cstdint>

#include "geometry/geo_point.h"

class IVLGraphic;

// Where a listener puts the text of an object's callout.
class IVLTextSink {
public:
    // The HTML text, or none (null).
    virtual void SetText(const char16_t* text) = 0;

protected:
    ~IVLTextSink() = default;
};

class ILrdNotification {
public:
    virtual ~ILrdNotification() = default;
    // The measure and radius tools: a tool reports its result, its value
    // changed (value and the project's units per metre), or it was cleared.
    virtual void OnToolResult(int tool_id) = 0;
    virtual void OnMeasureCleared() = 0;
    virtual void OnMeasureChanged(double value, double factor) = 0;
    // The visible map rectangle after a change made with notification.
    virtual void OnExtentChanged(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) = 0;
    virtual void OnHighlightChanged() = 0;
    virtual void OnSelectionChanged() = 0;
    // The view needs the callout text of an object: the listener hands it to
    // the sink (or leaves the sink alone, and the view builds a text itself).
    virtual void GetObjectText(int32_t layer_id, int32_t oid, IVLTextSink* sink) = 0;
    virtual void OnGraphicRemoved(IVLGraphic* graphic) = 0;
    virtual void OnGraphicAdded(IVLGraphic* graphic) = 0;
    // An identify click on an object at a map point; true when the listener
    // showed it itself, so the view opens no callout.
    virtual bool OnIdentify(GeoPoint p, int32_t layer_id, int32_t oid) = 0;
    // The eleventh operation: nothing calls it.
    virtual void OnReserved() = 0;
};

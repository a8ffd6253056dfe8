// MapNotifyConsumer: the listener the map window gives the engine.  It feeds
// the measure dialog, keeps the map window's extent history, opens the
// callouts of identified objects, reacts to clicks on logos and stops,
// and builds the HTML texts of districts, stations, stops, streets and
// buildings, whose links it answers.  Every text of the city file that goes into HTML is escaped.
#pragma once

#include <cstdint>
#include <string>

#include "map/view/listener.h"
#include "mapview/callouts/callout.h"

namespace NorvMap {

class MapCityContext;

class MapNotifyConsumer : public ILrdNotification, public ICalloutLinkListener {
public:
    explicit MapNotifyConsumer(MapCityContext* context);

    void OnToolResult(int tool_id) override;
    void OnMeasureCleared() override;
    void OnMeasureChanged(double value, double factor) override;
    void OnExtentChanged(int32_t min_x, int32_t min_y, int32_t max_x, int32_t max_y) override;
    void OnHighlightChanged() override;
    void OnSelectionChanged() override {}
    void GetObjectText(int32_t layer_id, int32_t oid, IVLTextSink* sink) override;
    void OnGraphicRemoved(IVLGraphic* graphic) override {}
    void OnGraphicAdded(IVLGraphic* graphic) override;
    bool OnIdentify(GeoPoint p, int32_t layer_id, int32_t oid) override;
    void OnReserved() override {}
    // The links of the objects' texts: a stop's "start_st:" and "finish_st:"
    // (followed by the stop id) send the stop to the route search.
    bool OnCalloutLink(VLCallout* callout, const std::u16string& url) override;

    // The HTML text of an object of a table (empty when there is none).
    std::u16string ObjectText(const std::string& table, uint32_t oid);

private:
    MapCityContext* context_;
    uint32_t last_extent_time_;
};

}  // namespace NorvMap

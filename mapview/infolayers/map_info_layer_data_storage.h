// MapInfoLayerDataStorage: the map positions at which information blocks
// show a marker, each with the keys of the blocks that mark it.  A position
// is the point of one map object of the information layer's data layer;
// the entries are ordered by x alone (equal x in insertion order), so a
// drawing reads only the entries of the visible x range.  Every change asks
// the map window to redraw.
//
// Block keys order: a key with bit 31 set (a trusted block) before one
// without it, otherwise the smaller value first.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "geometry/geo_point.h"
#include "geometry/geo_rect.h"

namespace NorvMap {

class InfoLayerContext;

struct StoredPosition {
    int32_t feature_id = 0;  // the object marked first at this position
    int32_t x = 0, y = 0;
    std::vector<int32_t> keys;  // no duplicates, in block key order
};

// True when key a comes before key b.
bool BlockKeyLess(int32_t a, int32_t b);

class MapInfoLayerDataStorage {
public:
    // The most positions one layer keeps (about 100 MB), far above every
    // building of a city: a filler cannot make it grow without bound.
    static constexpr size_t kMaxPositions = size_t(1) << 20;

    explicit MapInfoLayerDataStorage(InfoLayerContext* context) : context_(context) {}
    MapInfoLayerDataStorage(const MapInfoLayerDataStorage&) = delete;
    MapInfoLayerDataStorage& operator=(const MapInfoLayerDataStorage&) = delete;

    // Marks the position for the key (a new entry keeps the feature id; an
    // existing one keeps its first).  A key the position holds already
    // changes nothing and draws nothing.  False when a new position would
    // pass kMaxPositions (nothing changes then).
    bool AddKey(int32_t feature_id, GeoPoint position, int32_t key);
    // Unmarks the position for the key; the entry goes with its last key.
    // Redraws whenever the position has an entry.
    void RemoveKey(GeoPoint position, int32_t key);
    // Unmarks every position for the key; always redraws.
    void RemoveAllKeys(int32_t key);
    // The feature id of the position's entry, 0 when there is none.
    int32_t FeatureIdAt(GeoPoint position) const;
    // The keys of the position's entry (null when there is none).
    const std::vector<int32_t>* KeysAt(GeoPoint position) const;
    // Calls f for every entry inside the rectangle (its edges included), in
    // x order; nothing for an empty rectangle.
    void QueryRect(const GeoRect& rect, const std::function<void(const StoredPosition&)>& f) const;
    bool IsEmpty() const { return entries_.empty(); }
    size_t Size() const { return entries_.size(); }

    // The city window the storage redraws and its fillers look objects up
    // in; null after the information layer has gone.
    InfoLayerContext* Context() const { return context_; }
    void DetachContext() { context_ = nullptr; }

private:
    using entry_map = std::multimap<int32_t, StoredPosition>;
    entry_map::iterator find(GeoPoint p);
    entry_map::const_iterator find(GeoPoint p) const;
    void redraw();

    InfoLayerContext* context_;
    entry_map entries_;  // by x
};

}  // namespace NorvMap

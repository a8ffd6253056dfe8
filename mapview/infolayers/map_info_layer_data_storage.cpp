/*
 * Keeps marked positions in a multimap keyed by x, so a lookup or a rectangle query narrows by x
 * through the map and then tests y by hand. Each change goes through find(), edits the sorted key
 * list of one entry and ends in redraw(). An entry lives only as long as it has a key.
 */
#include "mapview/infolayers/map_info_layer_data_storage.h"

#include <algorithm>

#include "mapview/infolayers/info_layer_context.h"

namespace NorvMap {

bool BlockKeyLess(int32_t a, int32_t b) {
    // For example 0x80000005 comes before 3, and 3 comes before 7.
    const bool ta = a < 0, tb = b < 0;  // bit 31: a trusted block
    if (ta != tb) return ta;
    return a < b;
}

MapInfoLayerDataStorage::entry_map::iterator MapInfoLayerDataStorage::find(GeoPoint p) {
    // Positions are unique, so the first entry of that x with that y is the
    // position's entry.
    auto [first, last] = entries_.equal_range(p.x);
    for (auto it = first; it != last; ++it)
        if (it->second.y == p.y) return it;
    return entries_.end();
}

MapInfoLayerDataStorage::entry_map::const_iterator MapInfoLayerDataStorage::find(GeoPoint p) const {
    auto [first, last] = entries_.equal_range(p.x);
    for (auto it = first; it != last; ++it)
        if (it->second.y == p.y) return it;
    return entries_.end();
}

void MapInfoLayerDataStorage::redraw() {
    if (context_) context_->RedrawMap();
}

bool MapInfoLayerDataStorage::AddKey(int32_t feature_id, GeoPoint position, int32_t key) {
    auto it = find(position);
    if (it == entries_.end()) {
        // The limit counts positions, not keys: when the map is full, an existing position can
        // still take further keys.
        if (entries_.size() >= kMaxPositions) return false;
        StoredPosition entry;
        entry.feature_id = feature_id;
        entry.x = position.x, entry.y = position.y;
        entry.keys.push_back(key);
        entries_.emplace(position.x, std::move(entry));
    } else {
        std::vector<int32_t>& keys = it->second.keys;
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return true;
        // upper_bound relies on the list being in BlockKeyLess order already: 3 added to
        // {0x80000005, 7} lands between the two.
        keys.insert(std::upper_bound(keys.begin(), keys.end(), key, BlockKeyLess), key);
    }
    redraw();
    return true;
}

void MapInfoLayerDataStorage::RemoveKey(GeoPoint position, int32_t key) {
    auto it = find(position);
    if (it == entries_.end()) return;
    std::vector<int32_t>& keys = it->second.keys;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty()) entries_.erase(it);
    redraw();
}

void MapInfoLayerDataStorage::RemoveAllKeys(int32_t key) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        std::vector<int32_t>& keys = it->second.keys;
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
        // erase() returns the following iterator, so the loop goes on without touching the erased
        // entry.
        it = keys.empty() ? entries_.erase(it) : std::next(it);
    }
    redraw();
}

int32_t MapInfoLayerDataStorage::FeatureIdAt(GeoPoint position) const {
    auto it = find(position);
    // An entry stored under feature id 0 looks the same as no entry here; KeysAt tells them apart.
    return it == entries_.end() ? 0 : it->second.feature_id;
}

const std::vector<int32_t>* MapInfoLayerDataStorage::KeysAt(GeoPoint position) const {
    auto it = find(position);
    // The pointer leads into the entry itself: later key changes show through it, and it dangles
    // once the entry is erased.
    return it == entries_.end() ? nullptr : &it->second.keys;
}

void MapInfoLayerDataStorage::QueryRect(const GeoRect& rect,
                                        const std::function<void(const StoredPosition&)>& f) const {
    if (rect.IsEmpty() || rect.minX > rect.maxX || rect.minY > rect.maxY) return;
    for (auto it = entries_.lower_bound(rect.minX); it != entries_.end() && it->first <= rect.maxX;
         ++it) {
        const StoredPosition& e = it->second;
        // f runs while the map is being walked, so it must not remove the entry it is given: the
        // loop still advances from it.
        if (e.y >= rect.minY && e.y <= rect.maxY) f(e);
    }
}

}  // namespace NorvMap

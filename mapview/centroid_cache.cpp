/*
 * Answers one representative point for an object id and remembers it, so the geometry is read once
 * per object. A registry turns a layer id into the cache of that layer's table; layers drawn from
 * the same table share one cache. The cache looks in its map first and calls the virtual
 * ComputeCentroid on a miss, which the building variant overrides to try the stored address point
 * before the geometry. The registry owns the caches and hands out plain pointers, which are valid
 * until Clear or its own end.
 */
#include "mapview/centroid_cache.h"

#include <stdexcept>

#include "data/geography_indexes.h"
#include "data/tbl_address_elem.h"
#include "geometry/geo_object.h"
#include "map/layers/map_layer.h"
#include "map/layers/map_project.h"
#include "storage/base_file.h"

namespace NorvMap {

CentroidCache::CentroidCache(IVLMapLayer* layer) : layer_(layer) {
    if (!layer) throw std::invalid_argument("layer is not specified");
}

bool CentroidCache::GetCentroid(uint32_t oid, GeoPoint* out, bool compute) {
    auto it = points_.find(oid);
    if (it != points_.end()) {
        *out = it->second;
        return true;
    }
    if (!compute) return false;
    // A throw here leaves both the map and the caller's point untouched, so a later call tries the
    // object again.
    GeoPoint p = ComputeCentroid(oid);
    points_.emplace(oid, p);
    *out = p;
    return true;
}

GeoPoint CentroidCache::ComputeCentroid(uint32_t oid) {
    std::unique_ptr<GeoObject> object(layer_->GetObject(static_cast<int32_t>(oid), true));
    if (!object) throw std::runtime_error("invalid OID");
    GeoPoint result{0, 0};
    if (object->PartCount() > 1) {
        // The median by y of the parts' points (a later part at a y already
        // taken is dropped).
        std::map<int32_t, GeoPoint> by_y;
        for (int i = 0; i < object->PartCount(); ++i) {
            GeoPoint p{0, 0};
            GeoComplexCenterPoint(*object->Part(i), &p);
            by_y.emplace(p.y, p);
        }
        // The map is sorted by y, so the middle entry is the median; an even count takes the upper
        // one. Parts at y 10, 20, 30 and 40 give index 2, the point at 30.
        auto it = by_y.begin();
        std::advance(it, by_y.size() / 2);
        result = it->second;
    } else {
        GeoObjectCenterPoint(*object, &result);
    }
    return result;
}

struct BuildingAddressPoints::impl {
    NorvData::idx_map_to_addrelem* index = nullptr;
    std::unique_ptr<NorvData::tbl_address_elem::i_query_mapoid> query;
};

BuildingAddressPoints::BuildingAddressPoints(NorvData::base_file* file)
    : impl_(std::make_unique<impl>()) {
    // With no file, index and query stay null and GetAddressPoint answers false for each object.
    if (!file) return;
    NorvData::table_cache& tables = file->tables();
    impl_->index = tables.get<NorvData::idx_map_to_addrelem>();
    if (auto* elems = tables.get<NorvData::tbl_address_elem>())
        if (elems->has_coordinates()) impl_->query = elems->new_query_mapoid();
}

BuildingAddressPoints::~BuildingAddressPoints() = default;

bool BuildingAddressPoints::Available(NorvData::base_file* file) {
    if (!file) return false;
    auto* elems = file->tables().get<NorvData::tbl_address_elem>();
    return elems && elems->has_coordinates();
}

bool BuildingAddressPoints::GetAddressPoint(uint32_t oid, GeoPoint* out) {
    if (!impl_->index || !impl_->query) return false;
    auto rows = impl_->index->find_all(oid);
    if (!rows || rows->empty()) return false;
    // An object may have several address rows; the first one alone decides, even when it has no
    // point and a later one might.
    impl_->query->map_oid(rows->front());
    if (!impl_->query->has_point()) return false;
    *out = GeoPoint{impl_->query->map_x(), impl_->query->map_y()};
    return true;
}

CentroidCacheBuilding::CentroidCacheBuilding(IVLMapLayer* layer,
                                             std::shared_ptr<BuildingAddressPoints> points)
    : CentroidCache(layer), points_(std::move(points)) {}

GeoPoint CentroidCacheBuilding::ComputeCentroid(uint32_t oid) {
    GeoPoint p;
    // A building without an address row or stored point falls back to its geometry.
    if (points_ && points_->GetAddressPoint(oid, &p)) return p;
    return CentroidCache::ComputeCentroid(oid);
}

CentroidCache* CentroidCacheRegistry::GetLayerCache(int32_t layer_id) {
    if (layer_id == 0 || !project_) return nullptr;
    if (auto it = by_layer_.find(layer_id); it != by_layer_.end()) return it->second.get();
    IVLMapLayer* layer = project_->GetLayerById(layer_id);
    if (!layer) return nullptr;
    const std::string& table = layer->GetTable();
    if (auto it = by_table_.find(table); it != by_table_.end()) {
        by_layer_[layer_id] = it->second;
        return it->second.get();
    }
    // The cache reads objects through the layer found by table, not the requested one, because
    // other layers of the table will use it too.
    IVLMapLayer* table_layer = project_->FindLayerByTable(table, true);
    if (!table_layer) return nullptr;
    std::shared_ptr<CentroidCache> cache;
    if (table == "UMLRHOUS" && BuildingAddressPoints::Available(file_)) {
        // The address points are made on the first need and shared with the building cache.
        if (!building_points_) building_points_ = std::make_shared<BuildingAddressPoints>(file_);
        cache = std::make_shared<CentroidCacheBuilding>(table_layer, building_points_);
    } else {
        cache = std::make_shared<CentroidCache>(table_layer);
    }
    by_table_[table] = cache;
    by_layer_[layer_id] = cache;
    return cache.get();
}

// Frees the caches, so pointers from GetLayerCache must not be used afterwards.
void CentroidCacheRegistry::Clear() {
    by_layer_.clear();
    by_table_.clear();
    building_points_.reset();
}

}  // namespace NorvMap

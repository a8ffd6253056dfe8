// Centroid caches: one representative point per map object, computed once
// per object and layer.  Objects of several parts answer the median by y of
// their parts' points; buildings answer the point of their address element
// when the city file stores one.  The registry (held by the per-city
// context) makes one cache per table on first use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "geometry/geo_point.h"

class IVLMapLayer;
class IVLMapProject;

namespace NorvData {
class base_file;
}

namespace NorvMap {

class CentroidCache {
public:
    // Throws std::invalid_argument "layer is not specified" for null.
    explicit CentroidCache(IVLMapLayer* layer);
    virtual ~CentroidCache() = default;
    // The cached point; with compute, a missing one is computed and kept
    // (false only without compute).  Throws std::runtime_error "invalid
    // OID" when the object does not exist (nothing is kept).
    bool GetCentroid(uint32_t oid, GeoPoint* out, bool compute);
    size_t size() const { return points_.size(); }

protected:
    virtual GeoPoint ComputeCentroid(uint32_t oid);
    IVLMapLayer* layer_;

private:
    std::unordered_map<uint32_t, GeoPoint> points_;
};

// The address points of buildings: the index "map_to_addrelem" and the
// coordinates of "address_elem", opened once per city window.
class BuildingAddressPoints {
public:
    explicit BuildingAddressPoints(NorvData::base_file* file);
    ~BuildingAddressPoints();
    bool GetAddressPoint(uint32_t oid, GeoPoint* out);
    // The city file's address elements carry both coordinates.
    static bool Available(NorvData::base_file* file);

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

class CentroidCacheBuilding : public CentroidCache {
public:
    CentroidCacheBuilding(IVLMapLayer* layer, std::shared_ptr<BuildingAddressPoints> points);

protected:
    GeoPoint ComputeCentroid(uint32_t oid) override;

private:
    std::shared_ptr<BuildingAddressPoints> points_;
};

class CentroidCacheRegistry {
public:
    CentroidCacheRegistry(NorvData::base_file* file, IVLMapProject* project)
        : file_(file), project_(project) {}
    // Null for layer 0 and for layers the project does not have.
    CentroidCache* GetLayerCache(int32_t layer_id);
    void Clear();

private:
    NorvData::base_file* file_;
    IVLMapProject* project_;
    std::shared_ptr<BuildingAddressPoints> building_points_;
    std::map<std::string, std::shared_ptr<CentroidCache>> by_table_;
    std::map<int32_t, std::shared_ptr<CentroidCache>> by_layer_;
};

}  // namespace NorvMap

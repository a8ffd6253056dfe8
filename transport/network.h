// The public-transport network of one city file, built once from its
// transport tables and then only read: stations with their stop bays and
// walking links, and routes as rings of segments from bay to bay.
//
// All records live in two arrays (stations, routes) that are never resized
// after the build; records point at each other with plain pointers into
// them.  Every set here is normalised at the end of the build, so the
// network can be read from several threads without locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transport/sorted_vector.h"

namespace NorvData {
class base_file;
}

namespace NorvRouter {

struct DBRecStation;
struct DBRecRoute;
struct DBRecSegment;
struct DBRecBay;

// Orders segments by their route's array position, then by their own row.
struct SegmentByRoute {
    bool operator()(const DBRecSegment* a, const DBRecSegment* b) const;
};

using MapObjectSet = sorted_vector<uint32_t, sorted_vector_data_unique>;
// Routes, stations and bays live in arrays, so pointer order is array order.
using RouteSet = sorted_vector<const DBRecRoute*, sorted_vector_data_unique>;
using StationSet = sorted_vector<const DBRecStation*, sorted_vector_data_unique>;
using ArrivingSegments = sorted_vector<const DBRecSegment*, sorted_vector_data, SegmentByRoute>;

// A walk between two stations.
struct WalkingLink {
    const DBRecStation* owner = nullptr;  // the station whose array holds the link
    const DBRecStation* other = nullptr;
    uint32_t weight = 0;
};

// A segment arriving at a bay, with what the search's tests of every
// segment arriving at a bay read, side by side in one array.
struct Arrival {
    const DBRecSegment* segment = nullptr;
    const DBRecBay* before = nullptr;  // the end bays of its previous and next segments
    const DBRecBay* after = nullptr;
    uint32_t route_index = 0;  // its route's position in the network's routes
    uint32_t position = 0;     // its own position in the route's segments
};

// One stop position of a station, a map object of its own.
struct DBRecBay {
    uint32_t map_object_id = 0;
    const DBRecStation* station = nullptr;
    ArrivingSegments arriving;     // segments ending here, by route
    std::vector<Arrival> arrivals;  // the same segments in the same order
    // The least weight_std and weight_avg of the segments arriving here (0
    // without any): what a ride to this bay costs at least.
    uint32_t least_std = 0, least_avg = 0;
    uint32_t key = 0;           // position among all bays: the frontier order of the search
};

struct DBRecStation {
    uint32_t id = 0;  // row of station_name, from 1
    std::u16string name;
    uint32_t av_weight = 0;          // cost of changing between two bays of the station
    std::vector<DBRecBay> bays;      // in the order station_to_map lists them
    std::vector<WalkingLink> links;  // by neighbour, one per neighbour, never to itself
};

// One hop of a route: from the end bay of the previous segment of the ring
// to its own end bay.
struct DBRecSegment {
    uint32_t id = 0;  // row of tr_segment, the key of segment_to_map
    const DBRecRoute* route = nullptr;
    const DBRecBay* end_bay = nullptr;
    uint32_t weight_std = 0;
    uint32_t weight_avg = 0;
    const DBRecSegment* previous = nullptr;  // the ring is closed both ways
    const DBRecSegment* next = nullptr;
    // The route's position in the network's routes, and the bays before and
    // after this hop's end (the end bays of previous and next), at hand for
    // the search's tests of every segment arriving at a bay.
    uint32_t route_index = 0;
    uint32_t index = 0;  // its position among all the network's segments
    const DBRecBay* bay_before = nullptr;
    const DBRecBay* bay_after = nullptr;
    // How far a vehicle at this segment's end bay rides on: the segments
    // after it up to the first one that ends at a terminal of the route (0
    // when this one does; the ring's length when none does).
    uint32_t run_left = 0;
    MapObjectSet map_objects;  // line pieces drawn for the hop
};

struct DBRecRoute {
    uint32_t id = 0;  // row of tr_route, from 1
    std::u16string name;
    int32_t type = 0;
    const DBRecStation* first = nullptr;  // the two terminals
    const DBRecStation* last = nullptr;
    std::vector<DBRecSegment> segments;  // in row order, linked into a ring
    RouteSet transfer_routes;            // routes one change away, never itself

    bool IsTerminal(const DBRecStation* s) const { return s == first || s == last; }
};

class Network {
public:
    // Builds the network of an open city file.  Throws std::runtime_error
    // "datafile not specified" (no file), "no db in database" (no table
    // block) or "insufficient route data" (a table or index is missing, or
    // the rows do not fit together); errors of the table layer (such as
    // "data corrupted") pass through.
    static std::shared_ptr<const Network> Create(NorvData::base_file* base);

    // The penalty for boarding after an earlier ride and the slack of every
    // label: the option "trchc", 5000 without it.
    uint32_t TransferCost() const { return transfer_cost_; }
    const std::vector<DBRecStation>& Stations() const { return stations_; }
    const std::vector<DBRecRoute>& Routes() const { return routes_; }
    // The station of a row (from 1); null out of range.
    const DBRecStation* StationByRow(uint32_t row) const {
        return row >= 1 && row <= stations_.size() ? &stations_[row - 1] : nullptr;
    }
    uint32_t BayCount() const { return bay_count_; }
    // Every bay by its key, every segment by its index.
    const DBRecBay* BayAt(uint32_t key) const { return bays_[key]; }
    uint32_t SegmentCount() const { return uint32_t(segments_.size()); }
    const DBRecSegment* SegmentAt(uint32_t index) const { return segments_[index]; }

    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

private:
    Network() = default;
    friend class NetworkBuilder;

    uint32_t transfer_cost_ = 5000;
    std::vector<DBRecStation> stations_;
    std::vector<DBRecRoute> routes_;
    uint32_t bay_count_ = 0;
    std::vector<const DBRecBay*> bays_;
    std::vector<const DBRecSegment*> segments_;
};

}  // namespace NorvRouter

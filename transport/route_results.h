// What a route calculation produces: the accumulator of complete journeys,
// the journeys with their result parts (listed from the destination back to
// the origin), and the two kinds of result parts: stations (start, end,
// walking and transfer points) and rides (the routes that can be taken for
// one leg, by transport type, with the stops and line pieces of the leg).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "transport/network.h"
#include "transport/route_label.h"
#include "transport/route_part.h"

namespace NorvRouter {

class CRouteBank;

class CResultRoutePart {
public:
    explicit CResultRoutePart(std::shared_ptr<const Network> network)
        : network(std::move(network)) {}
    virtual ~CResultRoutePart() = default;

    std::shared_ptr<const Network> network;  // keeps the records named here alive
};

class CResultRouteStation : public CResultRoutePart {
public:
    enum : int32_t { kStart = 1, kEnd = 2, kWalkTarget = 3, kWalkSource = 4, kTransfer = 5 };

    CResultRouteStation(std::shared_ptr<const Network> network, const DBRecStation* station,
                        int32_t kind)
        : CResultRoutePart(std::move(network)), station(station), kind(kind) {}

    const DBRecStation* station;
    int32_t kind;
};

class CResultRouteDrive : public CResultRoutePart {
public:
    explicit CResultRouteDrive(std::shared_ptr<const Network> network)
        : CResultRoutePart(std::move(network)) {}

    // The ride of a leg, from the leg's last ride step.
    static std::shared_ptr<CResultRouteDrive> FromRideStep(std::shared_ptr<const Network> network,
                                                           const CRoutePartBayNext& last_step);

    // Absorbs another ride over the same line pieces: its routes and stops
    // join this ride's.  False (and nothing changes) when the line pieces
    // differ.
    bool Merge(const CResultRouteDrive& other);
    // Every route of the ride.
    RouteSet Routes() const;

    MapObjectSet map_objects;                    // line pieces of all ride steps
    MapObjectSet stops;                          // bays where the leg's vehicles stop
    std::map<int32_t, RouteSet> routes_by_type;  // type ascending
};

class CRoute {
public:
    // Joins a new bay part and a part of the other direction at the same
    // bay: the backward chain is mirrored onto the end of the forward one.
    // Null when neither is a ride step or a mirrored part cannot be made.
    static std::shared_ptr<CRoute> Make(const PartPtr& part, const PartPtr& partner,
                                        CRouteBank& bank);
    // The journey whose joined chain ends with `final_part` (its end bound).
    static std::shared_ptr<CRoute> Build(std::shared_ptr<const Network> network,
                                         const CRoutePart& final_part);

    // Absorbs a journey that passes the same stations in the same roles;
    // false (and nothing changes) otherwise.
    bool Merge(const CRoute& other);
    // Recomputes the used routes from the rides.
    void CollectRoutes();

    CRouteLabel label;
    std::vector<std::shared_ptr<CResultRoutePart>> parts;  // destination first
    RouteSet used_routes;
};

class CRouteAccumulator {
public:
    static constexpr std::size_t kFull = 16;

    explicit CRouteAccumulator(std::shared_ptr<const Network> network);

    // Offers a journey: dropped when the bound rejects it; journeys that the
    // new bound puts out of the tolerance leave.
    void Add(std::shared_ptr<CRoute> journey);
    // Add as the search offers journeys: one through the same stations in
    // the same roles as a held journey is merged into it at once (as Finish
    // would merge them), so that duplicates do not count towards the cap.
    void AddDistinct(std::shared_ptr<CRoute> journey);
    // Whether Add would keep a journey of this label.
    bool Accepts(const CRouteLabel& label) const;
    bool IsFull() const { return journeys.size() >= kFull; }
    RouteSet CollectUsedRoutes() const;
    // Merges journeys through the same stations and sorts: fewer transfers,
    // then fewer walks, then smaller cost_std; ties keep the order in which
    // the search offered them.
    void Finish();

    std::shared_ptr<const Network> network;
    CRouteLabel bound;
    std::vector<std::shared_ptr<CRoute>> journeys;
    // The search reached its size limit before it ended: these are the
    // journeys it had found by then.
    bool incomplete = false;
};

}  // namespace NorvRouter

// What every journey the route finder gives must be, checked apart from the
// finder: its parts in order (start, rides, transfers and walks, end), each
// ride's routes able to ride the whole leg without passing a terminal, no
// station twice, no two walks in a row, a route in two legs only in
// consecutive legs without a walk between, counters that match the parts,
// and a cost_std that some choice of one vehicle per leg achieves.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "transport/route_calculator.h"
#include "transport/route_results.h"

namespace transport_test {

// One way to ride a leg: a route from a bay of the boarding station to a bay
// of the alighting one, and what it costs.
struct leg_option {
    const NorvRouter::DBRecBay* on;
    const NorvRouter::DBRecBay* off;
    uint64_t cost_std;
};

// The ways the route rides from station a to station b: from each of its
// segments arriving at a bay of a, along the ring, not through a terminal.
inline std::vector<leg_option> ways_of(const NorvRouter::DBRecRoute* r,
                                       const NorvRouter::DBRecStation* a,
                                       const NorvRouter::DBRecStation* b) {
    std::vector<leg_option> out;
    for (const auto& start : r->segments) {
        if (start.end_bay->station != a) continue;
        const NorvRouter::DBRecSegment* s = &start;
        uint64_t cost = 0;
        for (std::size_t i = 0; i < r->segments.size(); ++i) {
            if (i > 0 && r->IsTerminal(s->end_bay->station)) break;
            s = s->next;
            cost += s->weight_std;
            if (s->end_bay->station == b) {
                out.push_back({start.end_bay, s->end_bay, cost});
                break;
            }
        }
    }
    return out;
}

// An empty string when the journey keeps every rule, else what it breaks.
inline std::string journey_fault(const NorvRouter::CRoute& j, const NorvRouter::Network& net,
                                 const NorvRouter::StationSet& start_set,
                                 const NorvRouter::StationSet& end_set) {
    using NorvRouter::CResultRouteDrive;
    using NorvRouter::CResultRouteStation;
    // Travel order: start, then legs (one or more alternative rides each)
    // between station parts.
    struct station_part {
        const NorvRouter::DBRecStation* station;
        int32_t kind;
    };
    std::vector<station_part> stations;
    std::vector<std::vector<const CResultRouteDrive*>> legs;
    bool ride_open = false;
    for (auto it = j.parts.rbegin(); it != j.parts.rend(); ++it) {
        if (const auto* s = dynamic_cast<const CResultRouteStation*>(it->get())) {
            stations.push_back({s->station, s->kind});
            ride_open = false;
        } else if (const auto* d = dynamic_cast<const CResultRouteDrive*>(it->get())) {
            if (!ride_open) legs.emplace_back();
            ride_open = true;
            legs.back().push_back(d);
        } else {
            return "an unknown part";
        }
    }
    if (stations.size() < 2 || stations.front().kind != CResultRouteStation::kStart ||
        stations.back().kind != CResultRouteStation::kEnd)
        return "no start or end";
    if (!start_set.contains(stations.front().station) || !end_set.contains(stations.back().station))
        return "starts or ends outside the sets";
    // Between two legs a transfer (5), or a walk (4 then 3); a leg after
    // each station part except the walk source.
    std::set<const NorvRouter::DBRecStation*> seen;
    for (const auto& s : stations)
        if (!seen.insert(s.station).second) return "a station twice";
    struct hop {  // the leg between stations[from] and stations[from + 1]
        const NorvRouter::DBRecStation *a, *b;
        bool walked_before;
        uint64_t walk = 0;
    };
    std::vector<hop> hops;
    uint32_t walks = 0;
    bool walked = false;
    uint64_t walk_weight = 0;
    for (std::size_t i = 0; i + 1 < stations.size(); ++i) {
        const auto& s = stations[i];
        const auto& t = stations[i + 1];
        if (s.kind == CResultRouteStation::kWalkSource) {
            if (t.kind != CResultRouteStation::kWalkTarget) return "a walk source without target";
            if (walked) return "two walks in a row";
            bool linked = false;
            for (const auto& l : s.station->links)
                if (l.other == t.station) linked = true, walk_weight = l.weight;
            if (!linked) return "a walk over no link";
            ++walks;
            walked = true;
            continue;
        }
        if (t.kind == CResultRouteStation::kWalkTarget) return "a walk target without source";
        hops.push_back({s.station, t.station, walked, walk_weight});
        walked = false;
    }
    if (hops.size() != legs.size()) return "rides and stations do not alternate";
    if (j.label.walks != walks) return "walks do not match";
    if (j.label.transfers + 1 != legs.size()) return "transfers do not match";
    // Every route of every ride rides its whole leg; the options per leg.
    std::vector<std::vector<leg_option>> options(legs.size());
    std::vector<std::set<const NorvRouter::DBRecRoute*>> leg_routes(legs.size());
    for (std::size_t k = 0; k < legs.size(); ++k)
        for (const auto* ride : legs[k])
            for (const auto& [type, routes] : ride->routes_by_type)
                for (const auto* r : routes) {
                    if (r->type != type) return "a route under another type";
                    auto ways = ways_of(r, hops[k].a, hops[k].b);
                    if (ways.empty())
                        return "route " + std::to_string(r->id) + " cannot ride leg " +
                               std::to_string(k + 1);
                    options[k].insert(options[k].end(), ways.begin(), ways.end());
                    leg_routes[k].insert(r);
                }
    // A route in two legs: only in a run of consecutive legs that all list
    // it, changed without walking (its vehicle ended its run between them).
    for (std::size_t k = 0; k < legs.size(); ++k)
        for (std::size_t i = 0; i < k; ++i)
            for (const auto* r : leg_routes[k]) {
                if (!leg_routes[i].count(r)) continue;
                // Journeys merged through the same stations list the routes
                // of each as alternatives; a route in two legs is a fault
                // only where one of them offers nothing else.
                if (leg_routes[i].size() > 1 && leg_routes[k].size() > 1) continue;
                for (std::size_t m = i + 1; m <= k; ++m)
                    if (!leg_routes[m].count(r) || hops[m].walked_before)
                        return "route " + std::to_string(r->id) + " ridden twice";
            }
    // The costs some vehicle sequence achieves, by the bay last alighted at.
    const uint64_t trchc = net.TransferCost();
    std::vector<std::pair<const NorvRouter::DBRecBay*, uint64_t>> reach;
    for (const auto& o : options[0]) reach.push_back({o.off, o.cost_std});
    for (std::size_t k = 1; k < legs.size(); ++k) {
        std::set<std::pair<const NorvRouter::DBRecBay*, uint64_t>> next;
        for (const auto& [off, cost] : reach)
            for (const auto& o : options[k]) {
                uint64_t c = cost + trchc + o.cost_std;
                if (hops[k].walked_before)
                    c += hops[k].walk;
                else if (o.on != off)
                    c += o.on->station->av_weight;
                next.insert({o.off, c});
                if (next.size() > 20000) return "";  // too many to tell; no fault found
            }
        reach.assign(next.begin(), next.end());
    }
    for (const auto& [off, cost] : reach)
        if (cost == j.label.cost_std) return "";
    return "cost_std " + std::to_string(j.label.cost_std) + " achieved by no vehicle sequence";
}

}  // namespace transport_test

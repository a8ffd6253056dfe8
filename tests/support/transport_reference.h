// A plain shortest-path search over a transport network, written apart from
// the route finder: the yardstick the router tests compare journeys with,
// and the peer bench_router measures it against.
//
// The graph keeps the route finder's costs but drops most of its rules, so
// every journey the finder can make is a path here (its cost is at least
// this graph's best):
//   off(b, ridden)  standing at bay b; board any route whose segment starts
//                   at b: the next segment's weight, plus the transfer cost
//                   once a ride lies behind;
//   on(b)           in a vehicle that has arrived at b: ride on over any
//                   route's next segment (a vehicle of a route ends its run at
//                   a terminal of that route), get off at any bay of the
//                   station (another bay costs the station's av_weight), or
//                   walk a link to another station;
//   walked(s)       at station s after a walk: go to any of its bays.
// The journey begins off a bay of the start set with nothing ridden and ends
// on a vehicle at a bay of the end set.  Riding on over any route lets a
// ride take the cheapest route hop by hop, as a bundle of routes does.
//
// The fewest transfers come from the same graph with the vehicle kept: in
// on(segment) the traveller rides on only over that route's next segment,
// and a boarding after a ride counts one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <queue>
#include <vector>

#include "transport/network.h"

namespace norv_test {

struct reference_result {
    bool reachable = false;  // with one vehicle per ride
    uint64_t cost_std = 0;   // least cost_std of any journey
    uint32_t transfers = 0;  // fewest boardings after the first
    // The routes ridden, leg by leg, by one journey with the fewest transfers.
    std::vector<const NorvRouter::DBRecRoute*> legs;
    uint64_t settled = 0;  // states settled by the cost search
};

namespace detail {

// Dijkstra over the graph above; weight(kind, value) gives the cost of an
// edge: kind 0 a ride (value: segment weight), 1 a boarding after a ride
// (value: transfer cost), 2 a bay change (value: av_weight), 3 a walk.
template <class Weight>
inline bool reference_dijkstra(const NorvRouter::Network& net, const NorvRouter::StationSet& start,
                               const NorvRouter::StationSet& end, Weight weight, uint64_t& best,
                               uint64_t& settled) {
    using NorvRouter::DBRecBay;
    using NorvRouter::DBRecStation;
    const uint32_t nb = net.BayCount();
    const uint32_t ns = uint32_t(net.Stations().size());
    // States: on(b) = key, off(b, 0) = nb + key, off(b, 1) = 2 nb + key, walked(s) = 3 nb + s.
    std::vector<const DBRecBay*> bay_of(nb);
    for (const DBRecStation& s : net.Stations())
        for (const DBRecBay& b : s.bays) bay_of[b.key] = &b;
    std::vector<uint8_t> is_end(ns, 0);
    for (const DBRecStation* s : end) is_end[s->id - 1] = 1;
    const uint64_t unreached = UINT64_MAX;
    std::vector<uint64_t> dist(3 * std::size_t(nb) + ns, unreached);
    using item = std::pair<uint64_t, uint32_t>;
    std::priority_queue<item, std::vector<item>, std::greater<item>> heap;
    auto reach = [&](uint32_t state, uint64_t d) {
        if (d < dist[state]) {
            dist[state] = d;
            heap.push({d, state});
        }
    };
    for (const DBRecStation* s : start)
        for (const DBRecBay& b : s->bays) reach(nb + b.key, 0);
    settled = 0;
    while (!heap.empty()) {
        auto [d, state] = heap.top();
        heap.pop();
        if (d != dist[state]) continue;
        ++settled;
        if (state < nb) {
            const DBRecBay* b = bay_of[state];
            if (is_end[b->station->id - 1]) {
                best = d;
                return true;
            }
            for (const auto* s : b->arriving)
                if (!s->route->IsTerminal(b->station))
                    reach(s->next->end_bay->key, d + weight(0, s->next->weight_std));
            for (const DBRecBay& other : b->station->bays)
                reach(2 * nb + other.key, d + (&other == b ? 0 : weight(2, b->station->av_weight)));
            for (const auto& l : b->station->links)
                reach(3 * nb + (l.other->id - 1), d + weight(3, l.weight));
        } else if (state < 3 * nb) {
            const bool ridden = state >= 2 * nb;
            const DBRecBay* b = bay_of[state - (ridden ? 2 * nb : nb)];
            const uint64_t boarding = ridden ? weight(1, net.TransferCost()) : 0;
            for (const auto* s : b->arriving)
                reach(s->next->end_bay->key, d + boarding + weight(0, s->next->weight_std));
        } else {
            const DBRecStation& s = net.Stations()[state - 3 * nb];
            for (const DBRecBay& b : s.bays) reach(2 * nb + b.key, d);
        }
    }
    return false;
}

}  // namespace detail

namespace detail {

// 0-1 search over off(b, ridden), on(segment), walked(s) by boardings after
// a ride; false when the end set cannot be reached.
inline bool reference_transfers(const NorvRouter::Network& net, const NorvRouter::StationSet& start,
                                const NorvRouter::StationSet& end, uint32_t& fewest,
                                std::vector<const NorvRouter::DBRecRoute*>& legs) {
    using NorvRouter::DBRecBay;
    using NorvRouter::DBRecSegment;
    using NorvRouter::DBRecStation;
    const uint32_t nb = net.BayCount();
    const uint32_t ns = uint32_t(net.Stations().size());
    std::vector<uint32_t> base(net.Routes().size() + 1, 0);
    for (std::size_t r = 0; r < net.Routes().size(); ++r)
        base[r + 1] = base[r] + uint32_t(net.Routes()[r].segments.size());
    const uint32_t nseg = base.back();
    auto index_of = [&](const DBRecSegment* s) {
        const auto& r = *s->route;
        return base[r.id - 1] + uint32_t(s - r.segments.data());
    };
    std::vector<const DBRecSegment*> seg_of(nseg);
    for (const auto& r : net.Routes())
        for (const auto& s : r.segments) seg_of[index_of(&s)] = &s;
    std::vector<const DBRecBay*> bay_of(nb);
    for (const DBRecStation& s : net.Stations())
        for (const DBRecBay& b : s.bays) bay_of[b.key] = &b;
    std::vector<uint8_t> is_end(ns, 0);
    for (const DBRecStation* s : end) is_end[s->id - 1] = 1;
    // States: on(seg) = index, off(b, 0) = nseg + key, off(b, 1) = nseg + nb + key,
    // walked(s) = nseg + 2 nb + s.
    const std::size_t states = nseg + 2 * std::size_t(nb) + ns;
    std::vector<uint32_t> dist(states, UINT32_MAX), from(states, UINT32_MAX);
    std::deque<uint32_t> queue;
    auto reach = [&](uint32_t state, uint32_t d, bool far, uint32_t before) {
        if (d >= dist[state]) return;
        dist[state] = d;
        from[state] = before;
        if (far)
            queue.push_back(state);
        else
            queue.push_front(state);
    };
    for (const DBRecStation* s : start)
        for (const DBRecBay& b : s->bays) reach(nseg + b.key, 0, false, UINT32_MAX);
    while (!queue.empty()) {
        uint32_t state = queue.front();
        queue.pop_front();
        const uint32_t d = dist[state];
        if (state < nseg) {
            const DBRecSegment* seg = seg_of[state];
            const DBRecBay* b = seg->end_bay;
            if (is_end[b->station->id - 1]) {
                fewest = d;
                legs.clear();
                for (uint32_t x = state; x != UINT32_MAX; x = from[x]) {
                    // A boarding: the segment ridden after an off state.
                    if (x < nseg && (from[x] == UINT32_MAX || from[x] >= nseg))
                        legs.push_back(seg_of[x]->route);
                }
                std::reverse(legs.begin(), legs.end());
                return true;
            }
            if (!seg->route->IsTerminal(b->station)) reach(index_of(seg->next), d, false, state);
            for (const DBRecBay& other : b->station->bays)
                reach(nseg + nb + other.key, d, false, state);
            for (const auto& l : b->station->links)
                reach(nseg + 2 * nb + (l.other->id - 1), d, false, state);
        } else if (state < nseg + 2 * nb) {
            const bool ridden = state >= nseg + nb;
            const DBRecBay* b = bay_of[state - nseg - (ridden ? nb : 0)];
            for (const auto* s : b->arriving)
                reach(index_of(s->next), d + (ridden ? 1 : 0), ridden, state);
        } else {
            const DBRecStation& s = net.Stations()[state - nseg - 2 * nb];
            for (const DBRecBay& b : s.bays) reach(nseg + nb + b.key, d, false, state);
        }
    }
    return false;
}

}  // namespace detail

// The least cost_std and the fewest transfers of a journey between the sets.
inline reference_result reference_search(const NorvRouter::Network& net,
                                         const NorvRouter::StationSet& start,
                                         const NorvRouter::StationSet& end) {
    reference_result r;
    uint64_t best = 0, settled = 0;
    r.reachable = detail::reference_dijkstra(
        net, start, end, [](int, uint64_t v) { return v; }, best, settled);
    if (!r.reachable) return r;
    r.cost_std = best;
    r.settled = settled;
    uint32_t fewest = 0;
    r.reachable = detail::reference_transfers(net, start, end, fewest, r.legs);
    r.transfers = fewest;
    return r;
}

// The cost search alone (the benchmark's peer).
inline uint64_t reference_cost(const NorvRouter::Network& net, const NorvRouter::StationSet& start,
                               const NorvRouter::StationSet& end, uint64_t* settled = nullptr) {
    uint64_t best = 0, s = 0;
    bool ok = detail::reference_dijkstra(
        net, start, end, [](int, uint64_t v) { return v; }, best, s);
    if (settled) *settled = s;
    return ok ? best : UINT64_MAX;
}

}  // namespace norv_test

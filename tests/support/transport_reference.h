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

// ---------------------------------------------------------------------------
// A journey under the journey rules, found apart from the route finder.
//
// The rules: no station twice (riding through one counts), no ride through
// a terminal of its route, a route again only in the leg right after it
// with no walk between, after its vehicle ended its run at the station of
// the change (a terminal of the route), and no two walks in a row (walks
// only between two rides: the start and end sets already hold the
// stations one walk away).
//
// The search runs over the graph with the vehicle kept (on(segment),
// off(bay, ridden), walked(station)), which holds the rules of terminals
// and walks; the rules of stations and routes a path may still break, so
// each path found is checked, and a journey is reported only when one of
// the searches (fewest transfers, then walks, then cost; least cost) gives
// a path that keeps every rule.
struct rules_result {
    bool found = false;     // a journey under the rules
    bool searched = false;  // some path existed, none kept every rule
    uint32_t transfers = 0, walks = 0;
    uint64_t cost_std = 0;
    std::vector<const NorvRouter::DBRecRoute*> legs;
};

namespace detail {

struct rules_graph {
    const NorvRouter::Network& net;
    uint32_t nb = 0, ns = 0, nseg = 0;
    std::vector<uint32_t> base;
    std::vector<const NorvRouter::DBRecSegment*> seg_of;
    std::vector<const NorvRouter::DBRecBay*> bay_of;

    explicit rules_graph(const NorvRouter::Network& n) : net(n) {
        nb = net.BayCount();
        ns = uint32_t(net.Stations().size());
        base.assign(net.Routes().size() + 1, 0);
        for (std::size_t r = 0; r < net.Routes().size(); ++r)
            base[r + 1] = base[r] + uint32_t(net.Routes()[r].segments.size());
        nseg = base.back();
        seg_of.resize(nseg);
        for (const auto& r : net.Routes())
            for (const auto& s : r.segments) seg_of[index_of(&s)] = &s;
        bay_of.resize(nb);
        for (const auto& s : net.Stations())
            for (const auto& b : s.bays) bay_of[b.key] = &b;
    }
    uint32_t index_of(const NorvRouter::DBRecSegment* s) const {
        return base[s->route->id - 1] + uint32_t(s - s->route->segments.data());
    }
    // States: on(seg) = index, off(b, 0) = nseg + key, off(b, 1) = nseg + nb + key,
    // walked(s) = nseg + 2 nb + s.
    std::size_t states() const { return nseg + 2 * std::size_t(nb) + ns; }
};

// A path of the vehicle-kept graph: the states from the start on.
struct rules_key {
    uint64_t a = 0, b = 0, c = 0;
    bool operator<(const rules_key& o) const {
        return a != o.a ? a < o.a : b != o.b ? b < o.b : c < o.c;
    }
    bool operator>(const rules_key& o) const { return o < *this; }
};

// What a search may not use: stations, and boardings (by the first segment
// ridden after them).
struct rules_bans {
    std::vector<uint8_t> stations;
    std::vector<uint32_t> boardings;
    bool boarding(uint32_t seg) const {
        return std::find(boardings.begin(), boardings.end(), seg) != boardings.end();
    }
};

// Dijkstra by (transfers, walks, cost) when lexical, else by cost alone.
inline bool rules_path(const rules_graph& g, const NorvRouter::StationSet& start,
                       const NorvRouter::StationSet& end, bool lexical, const rules_bans& bans,
                       std::vector<uint32_t>& path) {
    const std::vector<uint8_t>& banned = bans.stations;
    const uint32_t nseg = g.nseg, nb = g.nb;
    std::vector<uint8_t> is_end(g.ns, 0);
    for (const auto* s : end) is_end[s->id - 1] = 1;
    const std::size_t n = g.states();
    const rules_key unreached{UINT64_MAX, UINT64_MAX, UINT64_MAX};
    std::vector<rules_key> dist(n, unreached);
    std::vector<uint32_t> from(n, UINT32_MAX);
    using item = std::pair<rules_key, uint32_t>;
    auto cmp = [](const item& x, const item& y) { return y.first < x.first; };
    std::priority_queue<item, std::vector<item>, decltype(cmp)> heap(cmp);
    auto key = [&](uint64_t t, uint64_t w, uint64_t c) {
        return lexical ? rules_key{t, w, c} : rules_key{c, 0, 0};
    };
    auto reach = [&](uint32_t state, rules_key d, uint32_t before) {
        if (d < dist[state]) {
            dist[state] = d;
            from[state] = before;
            heap.push({d, state});
        }
    };
    // Costs live in the key: lexical (t, w, c), else (c, 0, 0); the counters
    // are kept apart for the lexical key.
    std::vector<uint64_t> t_of(n, 0), w_of(n, 0), c_of(n, 0);
    auto go = [&](uint32_t to, uint32_t at, uint64_t dt, uint64_t dw, uint64_t dc) {
        if (to < nseg ? banned[g.seg_of[to]->end_bay->station->id - 1]
                      : (to >= nseg + 2 * nb ? banned[to - nseg - 2 * nb]
                                             : banned[g.bay_of[(to - nseg) % nb]->station->id - 1]))
            return;
        rules_key d = key(t_of[at] + dt, w_of[at] + dw, c_of[at] + dc);
        if (d < dist[to]) {
            t_of[to] = t_of[at] + dt;
            w_of[to] = w_of[at] + dw;
            c_of[to] = c_of[at] + dc;
            reach(to, d, at);
        }
    };
    for (const auto* s : start)
        for (const auto& b : s->bays)
            if (!banned[s->id - 1]) reach(nseg + b.key, key(0, 0, 0), UINT32_MAX);
    const uint64_t trchc = g.net.TransferCost();
    while (!heap.empty()) {
        auto [d, state] = heap.top();
        heap.pop();
        if (dist[state] < d) continue;
        if (state < nseg) {
            const auto* seg = g.seg_of[state];
            const auto* b = seg->end_bay;
            if (is_end[b->station->id - 1]) {
                path.clear();
                for (uint32_t x = state; x != UINT32_MAX; x = from[x]) path.push_back(x);
                std::reverse(path.begin(), path.end());
                return true;
            }
            if (!seg->route->IsTerminal(b->station))
                go(g.index_of(seg->next), state, 0, 0, seg->next->weight_std);
            for (const auto& other : b->station->bays)
                go(nseg + nb + other.key, state, 0, 0, &other == b ? 0 : b->station->av_weight);
            for (const auto& l : b->station->links)
                go(nseg + 2 * nb + (l.other->id - 1), state, 0, 1, l.weight);
        } else if (state < nseg + 2 * nb) {
            const bool ridden = state >= nseg + nb;
            const auto* b = g.bay_of[state - nseg - (ridden ? nb : 0)];
            for (const auto* s : b->arriving)
                if (!bans.boarding(g.index_of(s->next)))
                    go(g.index_of(s->next), state, ridden ? 1 : 0, 0,
                       (ridden ? trchc : 0) + s->next->weight_std);
        } else {
            const auto& s = g.net.Stations()[state - nseg - 2 * nb];
            for (const auto& b : s.bays) go(nseg + nb + b.key, state, 0, 0, 0);
        }
    }
    return false;
}

// Whether a path keeps the rules of stations and routes; fills the result.
inline bool rules_kept(const rules_graph& g, const std::vector<uint32_t>& path,
                       rules_result& r, const NorvRouter::DBRecStation** twice,
                       std::vector<uint32_t>& conflict) {
    const uint32_t nseg = g.nseg, nb = g.nb;
    std::vector<const NorvRouter::DBRecStation*> stations;
    auto visit = [&](const NorvRouter::DBRecStation* s) {
        if (stations.empty() || stations.back() != s) stations.push_back(s);
    };
    struct leg {
        const NorvRouter::DBRecRoute* route;
        bool walked_before;
        const NorvRouter::DBRecStation* boarded;
        uint32_t first;  // the first segment ridden
    };
    std::vector<leg> legs;
    r = rules_result{};
    bool walked = false;
    uint32_t prev = UINT32_MAX;
    const uint64_t trchc = g.net.TransferCost();
    for (uint32_t x : path) {
        if (x < nseg) {
            const auto* seg = g.seg_of[x];
            if (prev == UINT32_MAX || prev >= nseg) {
                const auto* on = seg->previous->end_bay->station;
                legs.push_back({seg->route, walked, on, x});
                if (legs.size() > 1) r.cost_std += trchc;
                walked = false;
            }
            r.cost_std += seg->weight_std;
            visit(seg->end_bay->station);
        } else if (x < nseg + 2 * nb) {
            const auto* b = g.bay_of[(x - nseg) % nb];
            if (prev != UINT32_MAX && prev < nseg && g.seg_of[prev]->end_bay != b)
                r.cost_std += b->station->av_weight;
            visit(b->station);
        } else {
            const auto* s = &g.net.Stations()[x - nseg - 2 * nb];
            const auto* at = g.seg_of[prev]->end_bay->station;
            for (const auto& l : at->links)
                if (l.other == s) r.cost_std += l.weight;
            ++r.walks;
            walked = true;
            visit(s);
        }
        prev = x;
    }
    // The station the first leg boards at is the path's first station.
    std::vector<const NorvRouter::DBRecStation*> sorted = stations;
    std::sort(sorted.begin(), sorted.end());
    auto dup = std::adjacent_find(sorted.begin(), sorted.end());
    if (dup != sorted.end()) {
        *twice = *dup;
        return false;
    }
    // A route again: only in a run of consecutive legs on it, each change
    // without a walk and at a terminal of it.
    for (std::size_t i = 0; i < legs.size(); ++i)
        for (std::size_t k = 0; k < i; ++k) {
            if (legs[k].route != legs[i].route) continue;
            for (std::size_t m = k + 1; m <= i; ++m)
                if (legs[m].route != legs[i].route || legs[m].walked_before ||
                    !legs[m].route->IsTerminal(legs[m].boarded)) {
                    conflict = {legs[i].first, legs[k].first};
                    return false;
                }
        }
    for (const auto& l : legs) r.legs.push_back(l.route);
    r.transfers = uint32_t(legs.size() - 1);
    r.found = true;
    return true;
}

}  // namespace detail

// A journey under the journey rules between the sets (see above).  A path
// that breaks a rule is searched again without what it broke on: without
// the station it visits twice, or without one of the two boardings of the
// route it rides twice (both are tried), a few times over.
inline rules_result rules_search(const NorvRouter::Network& net,
                                 const NorvRouter::StationSet& start,
                                 const NorvRouter::StationSet& end) {
    detail::rules_graph g(net);
    rules_result r;
    std::vector<uint32_t> path;
    for (bool lexical : {true, false}) {
        std::vector<detail::rules_bans> todo(1);
        todo[0].stations.assign(g.ns, 0);
        for (int attempt = 0; attempt < 16 && !todo.empty(); ++attempt) {
            detail::rules_bans bans = std::move(todo.front());
            todo.erase(todo.begin());
            if (!detail::rules_path(g, start, end, lexical, bans, path)) continue;
            r.searched = true;
            const NorvRouter::DBRecStation* twice = nullptr;
            std::vector<uint32_t> conflict;
            rules_result kept;
            if (detail::rules_kept(g, path, kept, &twice, conflict)) return kept;
            if (twice && !start.contains(twice) && !end.contains(twice)) {
                todo.push_back(bans);
                todo.back().stations[twice->id - 1] = 1;
            }
            for (uint32_t seg : conflict) {
                todo.push_back(bans);
                todo.back().boardings.push_back(seg);
            }
        }
    }
    return r;
}
}  // namespace norv_test

/*
 * Lower-bounds what a journey still costs to the far side of a search, using three shortest-path
 * runs over one graph of ride and stand states. Compute fills one distance table per measure, all
 * indexed alike, and for a backward pass folds the ride distances into a per-bay minimum. Boarding
 * and Ride then only look these tables up, reading them by the direction stored in the last
 * Compute. Until Compute has run, or after Clear, both answer true with zero costs.
 */
#include "transport/reach_bounds.h"

#include <algorithm>
#include <functional>

namespace NorvRouter {

ReachBounds::ReachBounds(const Network& network)
    : network_(network), segments_(network.SegmentCount()) {}

// The three runs share heap_ and so go one after another. They differ only in edge weights, never
// in which edges exist, so a state is reached in all three tables or in none.
void ReachBounds::Compute(const std::vector<uint8_t>& allowed, const StationSet& far_side,
                          bool forward, uint32_t transfer_cost) {
    forward_ = forward;
    Search<kStd>(std_, allowed, far_side, forward, transfer_cost);
    Search<kAvg>(avg_, allowed, far_side, forward, transfer_cost);
    // The final 1 replaces the transfer cost, so the distance is a plain count of changes.
    Search<kTransfers>(transfers_, allowed, far_side, forward, 1);
    if (!forward) {
        into_bay_.assign(network_.BayCount(), {kUnreached, kUnreached, kUnreached});
        for (uint32_t i = 0; i < segments_; ++i) {
            // Testing std_ alone is enough, as avg_ and transfers_ are unreached for the same
            // states.
            if (std_[i] == kUnreached) continue;
            CostBound& b = into_bay_[network_.SegmentAt(i)->end_bay->key];
            // Each minimum is taken on its own, so the three may come from different rides; the
            // result is a bound, not the cost of one real ride.
            b.cost_std = std::min(b.cost_std, std_[i]);
            b.cost_avg = std::min(b.cost_avg, avg_[i]);
            b.transfers = std::min(b.transfers, transfers_[i]);
        }
    }
    active_ = true;
}

namespace {

// Sums in 64 bits and caps one below kUnreached, so a huge cost still counts as reached:
// 4294967290 + 10 gives 4294967294.
uint32_t add(uint32_t a, uint64_t b) {
    const uint64_t s = uint64_t(a) + b;
    return s >= UINT32_MAX ? UINT32_MAX - 1 : uint32_t(s);
}

}  // namespace

// Dijkstra over the graph, from the end set backwards over its edges
// (forward) or from the start set along them (backward).
template <ReachBounds::Measure kMeasure>
void ReachBounds::Search(std::vector<uint32_t>& dist, const std::vector<uint8_t>& allowed,
                         const StationSet& far_side, bool forward, uint32_t transfer_cost) {
    // Ride states come first, by segment index, then stand states from segments_ on.
    dist.assign(std::size_t(segments_) + network_.BayCount(), kUnreached);
    auto& heap = heap_;
    heap.clear();
    const auto later = std::greater<std::pair<uint32_t, uint32_t>>();
    auto reach = [&](uint32_t state, uint32_t d) {
        // Only a strict improvement is queued, so cycles of zero-weight edges, common when
        // counting transfers, cannot loop forever.
        if (d >= dist[state]) return;
        dist[state] = d;
        heap.emplace_back(d, state);
        std::push_heap(heap.begin(), heap.end(), later);
    };
    // Counting transfers, the transfer cost is one and nothing else costs.
    auto weight = [](const DBRecSegment* s) -> uint32_t {
        return kMeasure == kStd ? s->weight_std : kMeasure == kAvg ? s->weight_avg : 0;
    };
    auto walk = [](const WalkingLink& l) -> uint32_t {
        return kMeasure == kTransfers ? 0 : l.weight;
    };
    auto change = [](const DBRecStation* s) -> uint32_t {
        return kMeasure == kTransfers ? 0 : s->av_weight;
    };
    if (forward) {
        for (const DBRecStation* s : far_side)
            for (const DBRecBay& b : s->bays)
                for (const Arrival& a : b.arrivals)
                    if (allowed[a.route_index]) reach(RideState(a.segment), 0);
    } else {
        // The first boarding is free, so standing at a start bay costs 0.
        for (const DBRecStation* s : far_side)
            for (const DBRecBay& b : s->bays) reach(StandState(&b), 0);
    }
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const auto [d, state] = heap.back();
        heap.pop_back();
        // Improved states are pushed again rather than updated in place. A state queued at 40 and
        // then at 25 is settled at 25, and the later 40 is skipped here.
        if (d != dist[state]) continue;
        if (state < segments_) {
            const DBRecSegment* q = network_.SegmentAt(state);
            const DBRecRoute& r = *q->route;
            if (forward) {
                // Into riding q: riding the segment before it on, or boarding
                // at the bay before it.
                const uint32_t via = add(d, weight(q));
                if (!r.IsTerminal(q->bay_before->station)) reach(RideState(q->previous), via);
                reach(StandState(q->bay_before), via);
            } else {
                const DBRecBay* t = q->end_bay;
                const DBRecStation* s = t->station;
                if (!r.IsTerminal(s)) reach(RideState(q->next), add(d, weight(q->next)));
                // With a transfer cost of 5 and an av_weight of 3, boarding again at t costs 5 and
                // at another bay of the station 8.
                for (const DBRecBay& b : s->bays)
                    reach(StandState(&b),
                          add(d, uint64_t(transfer_cost) + (&b != t ? change(s) : 0)));
                for (const WalkingLink& l : s->links) {
                    const DBRecStation* o = l.owner == s ? l.other : l.owner;
                    for (const DBRecBay& b : o->bays)
                        reach(StandState(&b), add(d, uint64_t(transfer_cost) + walk(l)));
                }
            }
        } else {
            const DBRecBay* b = network_.BayAt(state - segments_);
            if (forward) {
                // Into standing at b: every ride into a bay of its station
                // or of a neighbour.
                const DBRecStation* s = b->station;
                // The same change edges as in the backward branch, walked from the boarding to the
                // rides that could precede it.
                for (const DBRecBay& at : s->bays) {
                    const uint32_t via =
                        add(d, uint64_t(transfer_cost) + (&at != b ? change(s) : 0));
                    for (const Arrival& a : at.arrivals)
                        if (allowed[a.route_index]) reach(RideState(a.segment), via);
                }
                for (const WalkingLink& l : s->links) {
                    const DBRecStation* o = l.owner == s ? l.other : l.owner;
                    const uint32_t via = add(d, uint64_t(transfer_cost) + walk(l));
                    for (const DBRecBay& at : o->bays)
                        for (const Arrival& a : at.arrivals)
                            if (allowed[a.route_index]) reach(RideState(a.segment), via);
                }
            } else {
                // Boarding at b: the next hop of every allowed route there.
                for (const Arrival& a : b->arrivals)
                    if (allowed[a.route_index]) {
                        // a.segment ends at b, so the ride boarded here is the one after it.
                        // Terminals are not tested: they stop riding on, not boarding.
                        const DBRecSegment* next = a.segment->next;
                        reach(RideState(next), add(d, weight(next)));
                    }
            }
        }
    }
}

bool ReachBounds::Boarding(const DBRecBay* bay, CostBound& out) const {
    out = {};
    if (!active_) return true;
    if (forward_) {
        const uint32_t s = StandState(bay);
        if (std_[s] == kUnreached) return false;
        out = {std_[s], avg_[s], transfers_[s]};
        return true;
    }
    // In travel order the ride before ends here: the least of the rides
    // into the bay.
    out = into_bay_[bay->key];
    // On false, out is left holding kUnreached values, so it is meaningful only with true.
    return out.cost_std != kUnreached;
}

bool ReachBounds::Ride(const DBRecSegment* entry, CostBound& out) const {
    out = {};
    if (!active_) return true;
    const uint32_t s = RideState(entry);
    if (forward_) {
        if (std_[s] == kUnreached) return false;
        out = {std_[s], avg_[s], transfers_[s]};
        return true;
    }
    // Backward the traveller rides on from the entry's bay: boarded there,
    // or rode into it on the entry's route and stays on.
    const DBRecBay* t = entry->end_bay;
    const uint32_t stand = StandState(t);
    // kUnreached is the largest value, so an unreached stand state simply loses to the ride in the
    // minimum below.
    CostBound best{std_[stand], avg_[stand], transfers_[stand]};
    if (!entry->route->IsTerminal(t->station)) {
        best.cost_std = std::min(best.cost_std, std_[s]);
        best.cost_avg = std::min(best.cost_avg, avg_[s]);
        best.transfers = std::min(best.transfers, transfers_[s]);
    }
    if (best.cost_std == kUnreached) return false;
    out = best;
    return true;
}

}  // namespace NorvRouter

// What is left of a journey at least, from a part of one search direction
// to the other side: the least costs over a plain graph of the pass routes
// that every journey is a path of, so that a part whose label with them
// is outside the bound of the journeys known, or that cannot reach the
// other side at all, is dropped before it is made.
//
// The graph, in travel order, with the costs labels add:
//   standing at bay b (any boarding cost paid): ride the next hop of any
//     allowed route from b;
//   riding segment q into its bay: ride on over q's next segment unless the
//     bay's station is a terminal of q's route; get off and board at any
//     bay of the station (the transfer cost, and the station's av_weight
//     for another bay) or of a neighbour (the walk's weight and the
//     transfer cost).
// The journey begins standing at a bay of the start set (the first boarding
// is free) and ends riding into a bay of the end set.  The rules that only
// forbid (no station twice, no route twice, a leg priced by one route) are
// left out, so a path of the graph costs at most what the journey does.
//
// Forward the bounds are the costs from a part's state to the end set;
// backward, the costs from the start set to it.  Both costs and the
// transfers (a boarding after a ride counts one) are bounded apart, each by
// its own search.
#pragma once

#include <cstdint>
#include <vector>

#include "transport/network.h"

namespace NorvRouter {

struct CostBound {
    uint32_t cost_std = 0;
    uint32_t cost_avg = 0;
    uint32_t transfers = 0;
};

class ReachBounds {
public:
    explicit ReachBounds(const Network& network);

    // The bounds of a pass: `allowed` by route position, `far_side` the end
    // set (forward) or the start set (backward).
    void Compute(const std::vector<uint8_t>& allowed, const StationSet& far_side, bool forward,
                 uint32_t transfer_cost);
    // No bounds: every part may join a journey, at no cost.
    void Clear() { active_ = false; }
    bool active() const { return active_; }

    // A boarding at the bay (forward: standing there; backward: in travel
    // order, getting off there after a ride); false when no journey can
    // take it.
    bool Boarding(const DBRecBay* bay, CostBound& out) const;
    // Whether a boarding at any bay of the station can.
    bool AnyBoarding(const DBRecStation* station) const {
        CostBound unused;
        for (const DBRecBay& b : station->bays)
            if (Boarding(&b, unused)) return true;
        return false;
    }
    // A ride step whose bundle holds the segment (one arriving at the step's
    // bay); false when no journey can take it.
    bool Ride(const DBRecSegment* entry, CostBound& out) const;

private:
    static constexpr uint32_t kUnreached = UINT32_MAX;

    uint32_t RideState(const DBRecSegment* s) const { return s->index; }
    uint32_t StandState(const DBRecBay* b) const { return segments_ + b->key; }
    enum Measure { kStd, kAvg, kTransfers };
    template <Measure kMeasure>
    void Search(std::vector<uint32_t>& dist, const std::vector<uint8_t>& allowed,
                const StationSet& far_side, bool forward, uint32_t transfer_cost);

    const Network& network_;
    uint32_t segments_ = 0;
    bool active_ = false;
    bool forward_ = true;
    // By state: riding a segment (its index), standing at a bay (segments_
    // + key).
    std::vector<uint32_t> std_, avg_, transfers_;
    // Backward, by bay key: the least of the rides into the bay.
    std::vector<CostBound> into_bay_;
    std::vector<std::pair<uint32_t, uint32_t>> heap_;
};

}  // namespace NorvRouter

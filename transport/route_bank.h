// The state of one search direction: the routes the current pass allows,
// the frontier (the bay parts the next step expands, queued per bay), one
// merged label per bay reached in this direction, and the best label of the
// parts accepted since the current step began.
//
// The frontier is walked in ascending bay key (the bays' position in the
// network), each bay's queue first in, first out.  Two frontiers are kept
// and swapped by Step, so their storage is reused from step to step.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "transport/network.h"
#include "transport/part_pool.h"
#include "transport/reach_bounds.h"
#include "transport/route_label.h"
#include "transport/route_part.h"

namespace NorvRouter {

class CRouteAccumulator;

// A search that reached its size limit (parts made or memory taken).
class SearchTooLarge : public std::runtime_error {
public:
    SearchTooLarge() : std::runtime_error("route search too large") {}
};

class CRouteBank {
public:
    using BayPartPtr = PartRef<CRoutePartBay>;

    CRouteBank(std::shared_ptr<const Network> network, int32_t direction,
               CRouteAccumulator* accumulator);
    CRouteBank(const CRouteBank&) = delete;
    CRouteBank& operator=(const CRouteBank&) = delete;

    void SetPartner(CRouteBank* partner) { partner_ = partner; }

    // A new pass: an empty frontier, a fresh best label, the pass routes.
    // The node labels stay.
    void Reset(std::shared_ptr<const RouteSet> pass_routes);
    // Bounds this pass's new parts by what is left of a journey from them
    // to the other side (the end set forward, the start set backward; see
    // ReachBounds): a part that cannot get there is dropped, and with
    // journeys known, so is one whose label with the rest at least is
    // outside their bound.  Reset lifts the bounds.
    void BoundByReach(const StationSet& far_side);
    const ReachBounds& reach() const { return reach_; }
    // Takes a new part: a bound or a walk is expanded at once; a bay part is
    // checked against the bound and its bay's node label, queued, and joined
    // with the partner's parts at the same bay.
    void Push(const PartPtr& part);
    // Push of a bay part in two halves, so that a part the checks drop is
    // never made: Admit counts the part and checks its label (merging it
    // into the node label of its bay); Enqueue queues an admitted part and
    // joins it.
    // `least`: what the part's journey comes to at least (no more than its
    // label's counters and what is left at least), tested against the bound
    // of the journeys known.
    bool Admit(const DBRecBay* bay, const CRouteLabel& label, const CRoutePart* predecessor,
               const CRouteLabel* least = nullptr);
    void Enqueue(PartPtr part);
    // Expands every part of the frontier once, in frontier order; the parts
    // made meanwhile form the next frontier.
    void Step();

    bool IsRouteAllowed(const DBRecRoute* route) const { return allowed_[route->id - 1] != 0; }
    // Whether the segment's route is allowed.
    bool IsAllowed(const DBRecSegment* s) const { return allowed_[s->route_index] != 0; }
    bool IsAllowed(const Arrival& a) const { return allowed_[a.route_index] != 0; }
    CRouteLabel& NodeLabel(const DBRecBay* bay) { return node_labels_[bay->key]; }
    // Fetches what a push of a part at the bay reads: its node label and
    // the frontier queues of both directions there.
    void Prefetch(const DBRecBay* bay) const {
        __builtin_prefetch(&node_labels_[bay->key]);
        __builtin_prefetch(&current_->queues[bay->key]);
        __builtin_prefetch(&partner_->current_->queues[bay->key]);
    }
    bool FrontierEmpty() const { return current_->bays.empty(); }
    // The parts the frontier queues at a bay, in order.
    const std::vector<PartPtr>& FrontierAt(const DBRecBay* bay) const {
        return current_->queues[bay->key];
    }

    int32_t direction() const { return direction_; }
    const Network& network() const { return *network_; }
    const std::shared_ptr<const Network>& network_ptr() const { return network_; }
    const CRouteLabel& best_label() const { return best_; }
    const CRouteAccumulator& accumulator() const { return *accumulator_; }

    // The memory the bank's parts are made from (none: the general heap).
    void SetPool(PartPool* pool) { pool_ = pool; }
    PartPool* pool() const { return pool_; }

    void Abort() { abort_.store(true, std::memory_order_relaxed); }
    bool aborted() const { return abort_.load(std::memory_order_relaxed); }

    // Parts made in this direction since the calculation began; beyond the
    // limit, or with the pool grown beyond its limit, the search stops with
    // SearchTooLarge (a std::runtime_error "route search too large").
    uint64_t parts_made() const { return parts_made_; }
    void SetPartLimit(uint64_t limit) { part_limit_ = limit; }
    void SetMemoryLimit(std::size_t bytes) { memory_limit_ = bytes; }
    void CountPart();

private:
    struct Frontier {
        std::vector<uint32_t> bays;                   // keys with a queue, in first-push order
        std::vector<std::vector<PartPtr>> queues;     // by bay key, bay parts only
    };

    std::shared_ptr<const Network> network_;
    int32_t direction_;
    std::shared_ptr<const RouteSet> pass_routes_;
    std::vector<uint8_t> allowed_;  // by route position: in the pass routes
    ReachBounds reach_;
    CRouteBank* partner_ = nullptr;
    CRouteAccumulator* accumulator_;
    CRouteLabel best_;
    std::atomic<bool> abort_{false};
    std::unique_ptr<Frontier> current_, spare_;
    std::vector<CRouteLabel> node_labels_;  // by bay key
    uint64_t parts_made_ = 0;
    uint64_t part_limit_ = UINT64_MAX;
    std::size_t memory_limit_ = SIZE_MAX;
    PartPool* pool_ = nullptr;
};

}  // namespace NorvRouter

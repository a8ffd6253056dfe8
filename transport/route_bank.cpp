#include "transport/route_bank.h"

#include <algorithm>
#include <stdexcept>

#include "transport/route_results.h"

namespace NorvRouter {
CRouteBank::CRouteBank(std::shared_ptr<const Network> network, int32_t direction,
                       CRouteAccumulator* accumulator)
    : network_(std::move(network)),
      direction_(direction),
      reach_(*network_),
      accumulator_(accumulator),
      best_(network_->TransferCost()),
      current_(std::make_unique<Frontier>()),
      spare_(std::make_unique<Frontier>()) {
    const uint32_t bays = network_->BayCount();
    current_->queues.resize(bays);
    spare_->queues.resize(bays);
    node_labels_.assign(bays, CRouteLabel(network_->TransferCost()));
    allowed_.assign(network_->Routes().size(), 0);
}

void CRouteBank::CountPart() {
    if (++parts_made_ > part_limit_ || (pool_ && pool_->reserved() > memory_limit_))
        throw SearchTooLarge();
}

void CRouteBank::Reset(std::shared_ptr<const RouteSet> pass_routes) {
    for (Frontier* f : {current_.get(), spare_.get()}) {
        for (uint32_t key : f->bays) f->queues[key].clear();
        f->bays.clear();
    }
    best_ = CRouteLabel(network_->TransferCost());
    std::fill(allowed_.begin(), allowed_.end(), 0);
    pass_routes_ = std::move(pass_routes);
    if (pass_routes_)
        for (const DBRecRoute* r : *pass_routes_) allowed_[r->id - 1] = 1;
    reach_.Clear();
}

void CRouteBank::BoundByReach(const StationSet& far_side) {
    reach_.Compute(allowed_, far_side, direction_ > 0, network_->TransferCost());
}

void CRouteBank::Push(const PartPtr& part) {
    if (!part->IsBayPart()) {
        CountPart();
        part->Expand(part, *this);
        return;
    }
    const auto* bay_part = static_cast<const CRoutePartBay*>(part.get());
    if (Admit(bay_part->bay(), part->label(), part->predecessor().get())) Enqueue(part);
}

bool CRouteBank::Admit(const DBRecBay* bay, const CRouteLabel& label,
                       const CRoutePart* predecessor, const CRouteLabel* least) {
    CountPart();
    // With a journey known, a part that cannot lead to one within the bound
    // is dropped before it is stored.
    if (!accumulator_->journeys.empty()) {
        CRouteLabel sum = label;
        sum.Add(partner_->best_label());
        if (!CRouteLabel::WithinBound(accumulator_->bound, sum)) return false;
        if (least && !CRouteLabel::WithinBound(accumulator_->bound, *least)) return false;
    }
    if (!CRouteLabel::MergeAtNode(NodeLabel(bay), label)) {
        // A change to another route at the bay where the ride arrived stays.
        const CRoutePart* p = predecessor;
        if (!(p && p->IsBayPart() && static_cast<const CRoutePartBay*>(p)->bay() == bay))
            return false;
    }
    return true;
}

void CRouteBank::Enqueue(PartPtr part) {
    const DBRecBay* bay = static_cast<const CRoutePartBay*>(part.get())->bay();
    auto& queue = current_->queues[bay->key];
    if (queue.empty()) current_->bays.push_back(bay->key);
    CRouteLabel::MergeBound(best_, part->label());
    queue.push_back(std::move(part));

    const auto& theirs = partner_->FrontierAt(bay);
    const PartPtr& mine = queue.back();
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        if (auto journey = CRoute::Make(mine, theirs[i], *this))
            accumulator_->AddDistinct(std::move(journey));
    }
}

void CRouteBank::Step() {
    std::swap(current_, spare_);
    best_ = CRouteLabel(network_->TransferCost());
    Frontier& taken = *spare_;
    std::sort(taken.bays.begin(), taken.bays.end());
    bool stop = false;
    const std::vector<uint32_t>& bays = taken.bays;
    for (std::size_t k = 0; k < bays.size(); ++k) {
        auto& queue = taken.queues[bays[k]];
        // Most queues hold a part or two: the queue two bays ahead and the
        // first part of the next bay are fetched ahead as well.
        if (k + 2 < bays.size()) __builtin_prefetch(&taken.queues[bays[k + 2]]);
        if (k + 1 < bays.size() && !taken.queues[bays[k + 1]].empty()) {
            const char* next = reinterpret_cast<const char*>(taken.queues[bays[k + 1]][0].get());
            for (int line = 0; line < 4; ++line) __builtin_prefetch(next + 64 * line);
        }
        for (std::size_t i = 0; i < queue.size(); ++i) {
            if (aborted() || accumulator_->IsFull()) {
                stop = true;
                break;
            }
            // The taken frontier does not change while its parts expand.
            if (i + 1 < queue.size()) {
                // The lines of the next part its expansion reads.
                const char* next = reinterpret_cast<const char*>(queue[i + 1].get());
                for (int line = 0; line < 4; ++line) __builtin_prefetch(next + 64 * line);
            }
            queue[i]->Expand(queue[i], *this);
            // Let go of the part while it is still in the cache: nothing
            // reads the taken frontier but this loop.
            queue[i].reset();
        }
        if (stop) break;
    }
    for (uint32_t key : taken.bays) taken.queues[key].clear();
    taken.bays.clear();
}

}  // namespace NorvRouter

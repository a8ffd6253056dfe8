/*
 * Turns chains of route parts into result journeys and keeps those that fit a cost bound. Where
 * two searches meet, the backward chain is mirrored part by part onto the forward one, and the
 * finished chain is then read from its end back to its start to give stations and rides. The
 * accumulator shares one bound among its journeys: a new label can tighten it and push out
 * journeys already held. Journeys with the same station sequence can be merged, which unites the
 * routes of rides over equal line pieces. Finish comes last, as it merges what is left and sorts
 * it.
 */
#include "transport/route_results.h"

#include <algorithm>

#include "transport/route_bank.h"
#include "transport/route_part.h"

namespace NorvRouter {

// ---------------------------------------------------------------------------
// Rides

std::shared_ptr<CResultRouteDrive> CResultRouteDrive::FromRideStep(
    std::shared_ptr<const Network> network, const CRoutePartBayNext& last_step) {
    // Only the routes in the last step's bundle count, as these ride the whole leg; earlier steps
    // may hold routes that have since dropped out.
    auto drive = std::make_shared<CResultRouteDrive>(std::move(network));
    RouteSet routes;
    for (const BundleEntry& e : last_step.bundle()) {
        routes.insert(e.route);
        drive->routes_by_type[e.route->type].insert(e.route);
    }
    const CRoutePart* x = &last_step;
    for (; x && x->IsRideStep(); x = x->predecessor().get()) {
        const auto* step = static_cast<const CRoutePartBayNext*>(x);
        drive->stops.insert(step->bay()->map_object_id);
        // An intermediate stop counts only when a route that stays to the leg's end stops there:
        // with a last bundle of {A}, a stop made by B alone is left out.
        for (const IntermediateStop& s : step->intermediate_stops())
            if (s.routes.intersects(routes)) drive->stops.insert(s.bay->map_object_id);
        drive->map_objects.insert(step->map_objects().begin(), step->map_objects().end());
    }
    // The loop ends on the part before the first ride step, normally the boarding, whose bay is
    // the leg's first stop.
    if (x && x->IsBayPart())
        drive->stops.insert(static_cast<const CRoutePartBay*>(x)->bay()->map_object_id);
    drive->map_objects.normalize();
    drive->stops.normalize();
    for (auto& [type, set] : drive->routes_by_type) set.normalize();
    return drive;
}

bool CResultRouteDrive::Merge(const CResultRouteDrive& other) {
    // Rides are alternatives of each other only over identical line pieces. On a mismatch nothing
    // has been changed yet, so the caller can try another ride.
    if (!(map_objects == other.map_objects)) return false;
    for (const auto& [type, set] : other.routes_by_type) {
        RouteSet& mine = routes_by_type[type];
        mine = mine.unite(set);
    }
    stops = stops.unite(other.stops);
    return true;
}

RouteSet CResultRouteDrive::Routes() const {
    RouteSet all;
    for (const auto& [type, set] : routes_by_type) all = all.unite(set);
    return all;
}

// ---------------------------------------------------------------------------
// Journeys

std::shared_ptr<CRoute> CRoute::Make(const PartPtr& part, const PartPtr& partner,
                                     CRouteBank& bank) {
    // At least one of the two meeting parts must be a ride step. The parts may come in either
    // order, as the direction tells which chain is the forward one.
    if (!part->IsRideStep() && !partner->IsRideStep()) return nullptr;
    const PartPtr& forward = part->direction() > 0 ? part : partner;
    const PartPtr& backward = part->direction() > 0 ? partner : part;
    const CRouteAccumulator& accumulator = bank.accumulator();
    // Labels only grow along a forward chain (cost_avg from the leg's
    // boarding on, since the rest of a leg may price it by another route),
    // and the mirrored rest brings its walks and at least its transfers,
    // each of them paying the transfer cost, and at least its mirror costs
    // (every hop of a leg adds at least one segment to each of the leg's
    // routes): a journey whose chain is already out of the bound is given
    // up before it is mirrored to the end.
    auto hopeless = [&](const CRoutePart& tail, const CRoutePart& rest) {
        if (accumulator.journeys.empty()) return false;
        const CRouteLabel& more = rest.label();
        CRouteLabel least = tail.label();
        if (tail.IsRideStep())
            least.cost_avg =
                static_cast<const CRoutePartBayNext&>(tail).boarding()->label().cost_avg;
        least.transfers = CRouteLabel::Saturated(least.transfers, more.transfers);
        least.walks = CRouteLabel::Saturated(least.walks, more.walks);
        // The product is taken in 64 bits and capped, so it cannot wrap. With 2 transfers and a
        // slack of 300, boardings is 600; a mirror_std of 900 then adds 1500 to the standard cost.
        const uint32_t boardings =
            uint32_t(std::min<uint64_t>(uint64_t(more.transfers) * least.slack, UINT32_MAX));
        least.AddCost(CRouteLabel::Saturated(boardings, rest.mirror_std()),
                      CRouteLabel::Saturated(boardings, rest.mirror_avg()));
        return !accumulator.Accepts(least);
    };
    if (hopeless(*forward, *backward)) return nullptr;
    PartPtr tail = forward;
    // The backward chain's newest part is at the meeting point, so following its predecessors
    // leads on to the journey's end, and each mirrored part becomes the tail for the next.
    for (CRoutePart* b = backward.get(); b; b = b->predecessor().get()) {
        tail = b->Convert(tail, bank);
        if (!tail) return nullptr;
        // The rest still to be mirrored starts at b's predecessor. After the last part there is
        // none, and the Accepts below decides on the full label.
        if (b->predecessor() && hopeless(*tail, *b->predecessor())) return nullptr;
    }
    // The result parts are made only for a journey the accumulator keeps.
    if (!accumulator.Accepts(tail->label())) return nullptr;
    return Build(bank.network_ptr(), *tail);
}

std::shared_ptr<CRoute> CRoute::Build(std::shared_ptr<const Network> network,
                                      const CRoutePart& final_part) {
    // Parts are stored in the order of the walk, from the journey's end to its start. Two rides
    // with a change between them give end, second ride, transfer, first ride, start.
    auto journey = std::make_shared<CRoute>();
    journey->label = final_part.label();
    auto station = [&](const DBRecStation* s, int32_t kind) {
        journey->parts.push_back(std::make_shared<CResultRouteStation>(network, s, kind));
    };
    // A finished chain has a bound at both ends: the first one met is the journey's end, the
    // second its start, which stops the walk.
    int bounds = 0;
    const CRoutePart* x = &final_part;
    while (x) {
        switch (x->kind()) {
            case CRoutePart::Kind::Bound:
                if (++bounds == 1) {
                    station(x->station(), CResultRouteStation::kEnd);
                    x = x->predecessor().get();
                } else {
                    station(x->station(), CResultRouteStation::kStart);
                    x = nullptr;
                }
                break;
            case CRoutePart::Kind::Change:
                station(x->station(), CResultRouteStation::kWalkTarget);
                // The walk runs backwards, so the target is stored before the source.
                if (x->predecessor())
                    station(x->predecessor()->station(), CResultRouteStation::kWalkSource);
                x = x->predecessor().get();
                break;
            case CRoutePart::Kind::BayNext: {
                const auto* step = static_cast<const CRoutePartBayNext*>(x);
                journey->parts.push_back(CResultRouteDrive::FromRideStep(network, *step));
                // FromRideStep has gathered the whole leg, so the walk jumps over its steps and
                // boarding. A ride step right before the boarding means a change without walking,
                // which needs its own station; a walk supplies its stations itself.
                const CRoutePart* before = step->boarding()->predecessor().get();
                if (before && before->IsRideStep())
                    station(before->station(), CResultRouteStation::kTransfer);
                x = before;
                break;
            }
            // Met only when no ride step follows the boarding, since a ride step jumps over its
            // own; it adds nothing to the result.
            case CRoutePart::Kind::BayStart:
                x = x->predecessor().get();
                break;
        }
    }
    journey->CollectRoutes();
    return journey;
}

void CRoute::CollectRoutes() {
    // used_routes is derived from the parts, so it is rebuilt whenever they change.
    RouteSet all;
    for (const auto& p : parts)
        if (const auto* d = dynamic_cast<const CResultRouteDrive*>(p.get()))
            all = all.unite(d->Routes());
    used_routes = std::move(all);
}

bool CRoute::Merge(const CRoute& other) {
    auto stations_of = [](const CRoute& r) {
        std::vector<std::pair<const DBRecStation*, int32_t>> v;
        for (const auto& p : r.parts)
            if (const auto* s = dynamic_cast<const CResultRouteStation*>(p.get()))
                v.emplace_back(s->station, s->kind);
        return v;
    };
    // Both stations and their kinds must agree in order. This also lets the loop below pair the
    // stations by position alone.
    if (stations_of(*this) != stations_of(other)) return false;

    // i is the start of the current run of rides, just after the last paired station. Merging end,
    // X, start with end, Y, start, where X and Y differ in path, sets i to 1, tries X, stops at
    // the start station and inserts Y before it.
    std::size_t i = 0;
    for (const auto& o : other.parts) {
        auto* ride = dynamic_cast<CResultRouteDrive*>(o.get());
        if (!ride) {
            while (i < parts.size() && dynamic_cast<CResultRouteDrive*>(parts[i].get())) ++i;
            ++i;
            continue;
        }
        std::size_t k = i;
        bool absorbed = false;
        for (; k < parts.size(); ++k) {
            auto* mine = dynamic_cast<CResultRouteDrive*>(parts[k].get());
            if (!mine) break;
            if (mine->Merge(*ride)) {
                absorbed = true;
                break;
            }
        }
        // The insertion is never before i, so i still marks the run's start. The ride is shared
        // with `other`, not copied.
        if (!absorbed) parts.insert(parts.begin() + std::ptrdiff_t(k), o);
    }
    CRouteLabel::MergeBound(label, other.label);
    CollectRoutes();
    return true;
}

// ---------------------------------------------------------------------------
// The accumulator

CRouteAccumulator::CRouteAccumulator(std::shared_ptr<const Network> net)
    : network(std::move(net)), bound(network->TransferCost()) {}

// Tested on a copy, so asking leaves the bound as it was.
bool CRouteAccumulator::Accepts(const CRouteLabel& label) const {
    CRouteLabel b = bound;
    return CRouteLabel::MergeBound(b, label);
}

void CRouteAccumulator::Add(std::shared_ptr<CRoute> journey) {
    // The bound is updated first, so that the journeys it now excludes can be dropped before the
    // new one joins. Equal journeys are not looked for here; Finish merges them.
    if (!CRouteLabel::MergeBound(bound, journey->label)) return;
    std::erase_if(journeys, [&](const std::shared_ptr<CRoute>& j) {
        return !CRouteLabel::WithinBound(bound, j->label);
    });
    journeys.push_back(std::move(journey));
}

void CRouteAccumulator::AddDistinct(std::shared_ptr<CRoute> journey) {
    if (!CRouteLabel::MergeBound(bound, journey->label)) return;
    std::erase_if(journeys, [&](const std::shared_ptr<CRoute>& j) {
        return !CRouteLabel::WithinBound(bound, j->label);
    });
    // Runs after the erasing, so the journey is merged only into one that is still within the
    // bound.
    for (auto& held : journeys)
        if (held->Merge(*journey)) return;
    journeys.push_back(std::move(journey));
}

RouteSet CRouteAccumulator::CollectUsedRoutes() const {
    RouteSet all;
    for (const auto& j : journeys) all = all.unite(j->used_routes);
    return all;
}

void CRouteAccumulator::Finish() {
    std::vector<std::shared_ptr<CRoute>> kept;
    for (auto& j : journeys) {
        bool merged = false;
        for (auto& k : kept)
            if (k->Merge(*j)) {
                merged = true;
                break;
            }
        if (!merged) kept.push_back(std::move(j));
    }
    // Sorted after merging, because a merge can change a journey's label; journeys with equal
    // labels keep the order they were found in.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const std::shared_ptr<CRoute>& a, const std::shared_ptr<CRoute>& b) {
                         return CRouteLabel::Less(a->label, b->label);
                     });
    journeys = std::move(kept);
}

}  // namespace NorvRouter

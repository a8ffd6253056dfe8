#include "transport/route_calculator.h"

#include <stdexcept>
#include <string>

#include "transport/route_bank.h"
#include "transport/route_part.h"

namespace NorvRouter {
namespace {

const DBRecStation* station_of(const Network& network, uint32_t row) {
    const DBRecStation* s = network.StationByRow(row);
    if (!s) throw std::out_of_range("no station " + std::to_string(row));
    return s;
}

// A station and every station it has a walking link to.
StationSet with_neighbours(const DBRecStation* s) {
    StationSet set;
    set.insert(s);
    for (const WalkingLink& l : s->links) set.insert(l.owner == s ? l.other : l.owner);
    set.normalize();
    return set;
}

}  // namespace

RouteCalculator::RouteCalculator(std::shared_ptr<const Network> network, const DBRecStation* start,
                                 const DBRecStation* end)
    : network_(std::move(network)),
      start_set_(with_neighbours(start)),
      end_set_(with_neighbours(end)) {}

std::shared_ptr<RouteCalculator> RouteCalculator::Create(std::shared_ptr<const Network> network,
                                                         uint32_t start_row, uint32_t end_row) {
    if (!network) throw std::invalid_argument("no network");
    const DBRecStation* start = station_of(*network, start_row);
    const DBRecStation* end = station_of(*network, end_row);
    return std::make_shared<RouteCalculator>(std::move(network), start, end);
}

bool RouteCalculator::StartAndEndOverlap() const {
    return start_set_.intersects(end_set_);
}

RouteSet RouteCalculator::RoutesServing(const StationSet& stations) {
    RouteSet routes;
    for (const DBRecStation* s : stations)
        for (const DBRecBay& b : s->bays)
            for (const DBRecSegment* seg : b.arriving) routes.insert(seg->route);
    routes.normalize();
    return routes;
}

void RouteCalculator::Abort() {
    abort_.store(true, std::memory_order_relaxed);
    std::shared_ptr<CRouteBank> forward, backward;
    {
        std::lock_guard<std::mutex> lock(banks_lock_);
        forward = forward_;
        backward = backward_;
    }
    if (forward) forward->Abort();
    if (backward) backward->Abort();
}

// The routes that can stand at position i of a chain of n routes are those
// reachable with at most i transfers from the start and at most n - 1 - i
// from the end: the levels are first-reachable sets, so both sides are the
// union of their levels up to there (a route needed at position i is often
// reached earlier from one side).
//
// Once journeys are known, the passes that look for alternatives (without
// the routes already used) take each route at its own level only: a journey
// is found already, and the sets up to each position would open nearly the
// whole network to them (millions of parts on a city of 3,000 stations).
std::shared_ptr<const RouteSet> RouteCalculator::MakePassRoutes(bool cumulative) const {
    const std::size_t n = start_levels_.size();
    if (n == 0 || end_levels_.size() != n) return nullptr;
    std::vector<RouteSet> upto_start(n), upto_end(n);
    for (std::size_t i = 0; i < n; ++i) {
        upto_start[i] = i && cumulative ? upto_start[i - 1].unite(*start_levels_[i])
                                        : *start_levels_[i];
        upto_end[i] = i && cumulative ? upto_end[i - 1].unite(*end_levels_[i]) : *end_levels_[i];
    }
    auto pass = std::make_shared<RouteSet>();
    for (std::size_t i = 0; i < n; ++i) {
        RouteSet both = upto_start[i].intersect(upto_end[n - 1 - i]);
        if (both.empty()) return nullptr;
        *pass = pass->unite(both);
    }
    return pass;
}

std::size_t RouteCalculator::LastFilled(const Levels& levels) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (!levels[i]->empty()) last = i;
    return last;
}

// Appends the routes first reachable with one transfer more; false when the
// levels have lost every route to the exclusion.  An empty new level is no
// end of the search: a journey may need more routes than transfers separate
// the last route reached from the start (the transfer relation knows no
// direction and no terminal), so the passes go on with the levels held.
bool RouteCalculator::ExtendLevels(Levels& levels, const RouteSet& excluded, bool& grown) {
    bool any = false;
    for (auto& level : levels) {
        if (!excluded.empty() && level->intersects(excluded)) *level = level->subtract(excluded);
        any |= !level->empty();
    }
    grown = false;
    if (!any) return false;
    auto next = std::make_shared<RouteSet>();
    if (!levels.back()->empty()) {
        std::vector<uint8_t> known;
        for (const auto& level : levels)
            for (const DBRecRoute* r : *level) {
                if (known.size() < r->id) known.resize(r->id + 64, 0);
                known[r->id - 1] = 1;
            }
        for (const DBRecRoute* r : *levels.back())
            for (const DBRecRoute* t : r->transfer_routes) {
                if ((t->id <= known.size() && known[t->id - 1]) || excluded.contains(t)) continue;
                next->insert(t);
            }
        next->normalize();
    }
    grown = !next->empty();
    levels.push_back(next);
    return true;
}

std::shared_ptr<CRouteAccumulator> RouteCalculator::Calculate() {
    // Declared first, so that it goes last: every part is made from it.
    PartPool pool;
    auto accumulator = std::make_shared<CRouteAccumulator>(network_);
    auto forward = std::make_shared<CRouteBank>(network_, +1, accumulator.get());
    auto backward = std::make_shared<CRouteBank>(network_, -1, accumulator.get());
    forward->SetPartner(backward.get());
    backward->SetPartner(forward.get());
    forward->SetPool(&pool);
    backward->SetPool(&pool);
    // Both directions share the limit: each may make half of it.
    forward->SetPartLimit(part_limit_ / 2);
    backward->SetPartLimit(part_limit_ - part_limit_ / 2);
    forward->SetMemoryLimit(memory_limit_);
    backward->SetMemoryLimit(memory_limit_);
    {
        std::lock_guard<std::mutex> lock(banks_lock_);
        forward_ = forward;
        backward_ = backward;
    }
    // Whatever happens, the parts go with the calculation (before the pool:
    // an abort may still hold a bank a moment longer); the journeys keep
    // only what they name.
    struct release {
        RouteCalculator* self;
        CRouteBank& f;
        CRouteBank& b;
        ~release() {
            f.Reset(nullptr);
            b.Reset(nullptr);
            std::lock_guard<std::mutex> lock(self->banks_lock_);
            self->forward_.reset();
            self->backward_.reset();
        }
    } released{this, *forward, *backward};
    struct count {
        RouteCalculator* self;
        CRouteBank& f;
        CRouteBank& b;
        PartPool& pool;
        ~count() {
            self->parts_made_ = f.parts_made() + b.parts_made();
            self->part_bytes_ = pool.reserved();
        }
    } counted{this, *forward, *backward, pool};

    start_levels_ = {std::make_shared<RouteSet>(RoutesServing(start_set_))};
    end_levels_ = {std::make_shared<RouteSet>(RoutesServing(end_set_))};
    RouteSet excluded;
    int32_t budget = -1;
    const uint32_t transfer_cost = network_->TransferCost();

    std::shared_ptr<const RouteSet> last_pass;
    RouteSet last_excluded;
    try {
        for (;;) {
            if (IsAborted() || accumulator->IsFull()) break;
            auto pass = MakePassRoutes(budget < 0);
            // The same routes as the pass before, with the same exclusion,
            // find nothing new.
            if (pass && last_pass && *pass == *last_pass && excluded == last_excluded) pass = nullptr;
            if (pass) {
                last_pass = pass;
                last_excluded = excluded;
                forward->Reset(pass);
                backward->Reset(pass);
                // Parts that cannot reach the other side, or only beyond
                // the bound of the journeys known, are not made.
                forward->BoundByReach(end_set_);
                backward->BoundByReach(start_set_);
                for (const DBRecStation* s : start_set_)
                    forward->Push(MakePart<CRoutePartBound>(&pool, +1, s, transfer_cost));
                for (const DBRecStation* s : end_set_)
                    backward->Push(MakePart<CRoutePartBound>(&pool, -1, s, transfer_cost));
                if (!IsAborted())
                    for (;;) {
                        forward->Step();
                        if (IsAborted() || forward->FrontierEmpty()) break;
                        backward->Step();
                        if (IsAborted() || backward->FrontierEmpty()) break;
                    }
                if (!accumulator->journeys.empty()) {
                    if (budget < 0) budget = 3;
                    excluded = excluded.unite(accumulator->CollectUsedRoutes());
                }
            }
            bool start_grown = false, end_grown = false;
            if (!ExtendLevels(start_levels_, excluded, start_grown)) break;
            if (!ExtendLevels(end_levels_, excluded, end_grown)) break;
            // Once neither side grows, the pass routes stop changing when
            // the chain is longer than the last non-empty levels of both
            // sides together: every set up to a position is then complete.
            if (!start_grown && !end_grown && excluded == last_excluded &&
                start_levels_.size() > LastFilled(start_levels_) + LastFilled(end_levels_) + 2)
                break;
            if (budget > 0 && --budget == 0) break;
        }
    } catch (const SearchTooLarge&) {
        // The journeys found so far are kept, marked incomplete; with none
        // the failure is the answer.
        if (accumulator->journeys.empty()) throw;
        accumulator->incomplete = true;
    }
    if (accumulator->journeys.empty()) return nullptr;
    accumulator->Finish();
    return accumulator;
}

}  // namespace NorvRouter

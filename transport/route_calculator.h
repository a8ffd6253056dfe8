// One journey search between two stations: a bidirectional label search in
// passes.  Each pass allows the routes that can stand on a chain of routes,
// linked by transfers, one route longer than in the pass before (direct
// routes first); after the first pass that finds journeys, at most two more
// passes look for alternatives without the routes already used.
//
//   auto calc = RouteCalculator::Create(network, from_row, to_row);
//   if (!calc->StartAndEndOverlap()) result = calc->Calculate();  // worker thread
//   ...                                calc->Abort();               // any thread
//
// Calculate returns the finished accumulator, or null when nothing was
// found or the search was aborted before finding anything (IsAborted tells
// the two apart).  A failure (a damaged network, running out of memory, a
// search beyond its size limit before any journey) is an exception, never
// an empty answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "transport/network.h"
#include "transport/route_results.h"

namespace NorvRouter {

class CRouteBank;

class RouteCalculator {
public:
    // A calculator between two 1-based station rows; std::out_of_range
    // "no station N" for a row outside the network.
    static std::shared_ptr<RouteCalculator> Create(std::shared_ptr<const Network> network,
                                                   uint32_t start_row, uint32_t end_row);

    // True when the start set (the start station and its walking
    // neighbours) and the end set share a station: no search is needed.
    bool StartAndEndOverlap() const;
    // Runs the whole search on the calling thread; once per calculator.
    std::shared_ptr<CRouteAccumulator> Calculate();
    // Stops a running calculation from any thread; returns at once.
    void Abort();
    bool IsAborted() const { return abort_.load(std::memory_order_relaxed); }

    // The routes serving any bay of the stations.
    static RouteSet RoutesServing(const StationSet& stations);

    const StationSet& start_set() const { return start_set_; }
    const StationSet& end_set() const { return end_set_; }
    // Parts made by the last calculation, both directions, and the most
    // memory its parts took.
    uint64_t parts_made() const { return parts_made_; }
    std::size_t part_bytes() const { return part_bytes_; }

    // A calculation that makes more parts than this, or whose parts take
    // more memory, stops: with journeys found it returns them, the
    // accumulator marked incomplete; without, it fails with the error
    // "route search too large" (SearchTooLarge).  A network
    // only a damaged or hostile file describes (every cost zero, say) would
    // otherwise keep it going for hours or take all memory.  Real searches
    // stay far below (bench_router prints the counts): the most seen on
    // generated cities of 10,000 stations make about 16 million parts in a
    // quarter of the memory limit, in a few seconds.
    static constexpr uint64_t kDefaultPartLimit = uint64_t(1) << 26;
    static constexpr std::size_t kDefaultMemoryLimit = std::size_t(1) << 30;
    void SetPartLimit(uint64_t limit) { part_limit_ = limit; }
    void SetMemoryLimit(std::size_t bytes) { memory_limit_ = bytes; }

    RouteCalculator(std::shared_ptr<const Network> network, const DBRecStation* start,
                    const DBRecStation* end);

private:
    using Levels = std::vector<std::shared_ptr<RouteSet>>;

    std::shared_ptr<const RouteSet> MakePassRoutes(bool cumulative) const;
    static bool ExtendLevels(Levels& levels, const RouteSet& excluded, bool& grown);
    static std::size_t LastFilled(const Levels& levels);

    std::shared_ptr<const Network> network_;
    StationSet start_set_, end_set_;
    std::atomic<bool> abort_{false};
    std::mutex banks_lock_;  // guards installing and taking the two banks
    std::shared_ptr<CRouteBank> forward_, backward_;
    Levels start_levels_, end_levels_;
    uint64_t parts_made_ = 0;
    std::size_t part_bytes_ = 0;
    uint64_t part_limit_ = kDefaultPartLimit;
    std::size_t memory_limit_ = kDefaultMemoryLimit;
};

}  // namespace NorvRouter
